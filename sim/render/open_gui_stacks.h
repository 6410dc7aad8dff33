#pragma once

#include <string>
#include <vector>

struct ImGuiTable;

namespace Velmora::Sim {

// Where Dear ImGui's stacks stood in the current window at one moment: taken
// before a settings page draws, so that whatever the page opens after it and
// leaves open (by returning early or by throwing) can be closed again.
struct GuiStacksMark {
    int windowDepth = 0;  // the window's place in the context's window stack
    // The window's own stacks.
    int idStack = 0;
    int treeDepth = 0;
    float indent = 0.0f;
    int itemWidthStack = 0;
    int textWrapPosStack = 0;
    int clipRectStack = 0;
    const void* columns = nullptr;
    // The context's.
    int groupStack = 0;
    int colorStack = 0;
    int styleVarStack = 0;
    int fontStack = 0;
    int itemFlagsStack = 0;
    int disabledStack = 0;
    int focusScopeStack = 0;
    int tabBarStack = 0;
    const ImGuiTable* table = nullptr;
    float alpha = 1.0f;
};

// The current context's stacks now (a window must be current).
GuiStacksMark markGuiStacks();

// Closes everything opened since `mark` and still open, innermost first, the
// way the code that opened it would have closed it: windows the page began
// (children, popups, combos, menus, tooltips) are unwound and ended from the
// innermost; in each window, what nests by an ID (tables, tab bars, tab
// items, menu bars) is closed when everything pushed inside it is (IDs and
// tree nodes pushed within a table are popped before the table ends, those
// pushed before it after); groups begun inside a table end before it;
// then the window's own groups, columns, disabled blocks, item flags, style
// colours and variables, fonts and focus scopes. In the mark's window item
// widths, text wrap positions, clip rects, the indent and the tree depth go
// back to the mark as well. Nothing here trips one of Dear ImGui's
// assertions for what a page can open. Returns the kinds of thing closed
// ("table", "ID", "tree node", ...), each once, in the order first closed;
// empty when nothing was left open.
std::vector<std::string> closeGuiStacksSince(const GuiStacksMark& mark);

}  // namespace Velmora::Sim
