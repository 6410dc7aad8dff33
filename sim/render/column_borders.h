#pragma once

struct ImDrawList;

// Dear ImGui's legacy columns (ImGui::Columns with borders) draw each border
// down to where the layout's cursor stands after the table: one item spacing
// below the rule that closes the last row, so the borders hang under the table.
// This ends each border that overshoots a rule crossing it by no more than
// `spacing` at that rule, in the part of the draw list from index
// `firstIndex` on (what the page drew). A border cut by the window's clip
// rectangle is left alone: the table goes on below it.
//
// Works on the one-pixel lines of a style without anti-aliased lines (see
// applyGuiStyle), as four vertices of one colour on one texel.
void endColumnBordersAtLastRule(ImDrawList& drawList, int firstIndex, float spacing);
