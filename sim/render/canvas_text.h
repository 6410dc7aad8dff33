#pragma once

#include <vector>

#include "sim/render/gui_look.h"
#include "velmora/host.h"

struct ImDrawList;

// The heights (gui_look.h) that the frame's DrawString calls need.
std::vector<int> canvasTextHeights(const std::vector<Velmora::Host::CanvasCall>& calls);

// Draws the frame's DrawString calls as the game would: each text's top-left
// corner at its position, at its scale and colour (channels 0 to 255), with a
// dark shadow one pixel down and right when asked for. The fonts must be in
// the atlas already (addCanvasFonts).
void drawCanvasText(ImDrawList& drawList, const CanvasFonts& fonts,
                    const std::vector<Velmora::Host::CanvasCall>& calls);
