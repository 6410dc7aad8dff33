#pragma once

#include <string>
#include <vector>

#include <imgui.h>

namespace Velmora::Sim {

// The text that a draw list shows, read back from what was drawn: Dear ImGui
// draws each visible glyph as one quad whose corners carry that glyph's place
// in the font atlas, so every quad of the list whose corners match a glyph of
// one of `atlas`'s fonts is that character. A host reads this way what a
// plug-in's own copy of Dear ImGui drew (a tooltip's text) without any hook in
// it, and after the frame, from the frame's own draw lists.
//
// One string per line of text, top to bottom as drawn: a new line begins where
// the glyphs' line moves down. The blanks between glyphs of a line are told
// from the gaps (each the width of a space of that font), those before the
// first glyph and after the last are not seen at all; what is drawn with no
// glyph (a tab, a shape) reads as blanks or not at all, and a glyph cut by a
// clip rectangle is left out. Characters come out as UTF-8.
std::vector<std::string> textDrawnIn(const ImDrawList& list, const ImFontAtlas& atlas);

}  // namespace Velmora::Sim
