#pragma once

#include <functional>

#include "sim/render/screen_items.h"

namespace Velmora::Sim {

// Runs `draw` inside the Dear ImGui window under construction of the current
// context and returns the items it drew on screen (screen_items.h).
//
// A plug-in draws its page through its own copy of Dear ImGui that shares only
// the context, so the host cannot hook the plug-in's widgets; but every widget
// writes its texts to Dear ImGui's text log when one is open, and the log
// writes to a stream of the host's. While `draw` runs, the log goes to a
// stream that hands each text to the host at once: at that moment the
// context's last item is the widget that writes it, so the text, the widget's
// ID, its rectangle, its ID scope and its window come together. The log's own
// marks tell the kind (a header's "###", a tree node's ">", a checkbox's
// "[x]", a value's "{ }"); a text whose hash in the ID scope gives the item's
// ID is its label. Nothing of the frame changes but for Dear ImGui's clipping
// (a log draws every item, seen or not; only what shows is returned).
//
// Dear ImGui ends the log at the end of every window that is not a child
// window, a list's or a tooltip's included: the items after it are not found
// (ScreenCapture::endedEarly and endedAtList tell).
ScreenCapture captureItems(const std::function<void()>& draw);

}  // namespace Velmora::Sim
