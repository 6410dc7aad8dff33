#pragma once

#include <string>

#include "velmora/host.h"

namespace Velmora::Sim {

// One canvas call as `show canvas` prints it after "[canvas] ", with the
// arguments the plug-in passed, in order:
//   SetColor R G B A
//   SetPosition X Y
//   DrawString TEXT XSCALE YSCALE SHADOW WRAP
// Numbers are the shortest text that reads back to the same float ("255",
// "1300", "0.1", "1e+30", "-0", "inf", "nan"); the text is quoted as
// quotedText writes it; the two flags are "true" or "false".
std::string canvasCallText(const Host::CanvasCall& call);

}  // namespace Velmora::Sim
