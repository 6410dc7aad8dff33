#pragma once

#include <ostream>

namespace Velmora::Sim {

class Screen;

// F12 in the live window: the window's last picture, with the pointer drawn
// where the window saw it (Screen::writeLastPictureWithPointer), written as
// the next velmora-NNN.png that nothing stands at in the working folder (a
// link counts). Its name goes to `out` as "[picture] NAME"; why none was
// written, to `err`.
void takeLivePicture(const Screen& screen, std::ostream& out, std::ostream& err);

}  // namespace Velmora::Sim
