#include "sim/render/open_gui_stacks.h"

#include <algorithm>
#include <cmath>

#include <imgui.h>
#include <imgui_internal.h>

namespace Velmora::Sim {
namespace {

// Where one window's stacks stood when whatever is being closed in it began:
// the mark for the mark's window, the window's Begin for one the page began.
struct WindowBase {
    int idStack = 1;
    int treeDepth = 0;
    int groupStack = 0;
    int colorStack = 0;
    int styleVarStack = 0;
    int fontStack = 0;
    int itemFlagsStack = 1;
    int disabledStack = 0;
    int focusScopeStack = 0;
    const void* columns = nullptr;
};

WindowBase baseOf(const GuiStacksMark& mark) {
    return WindowBase{mark.idStack,       mark.treeDepth, mark.groupStack,     mark.colorStack,
                      mark.styleVarStack, mark.fontStack, mark.itemFlagsStack, mark.disabledStack,
                      mark.focusScopeStack, mark.columns};
}

WindowBase baseOf(const ImGuiStackSizes& onBegin) {
    return WindowBase{onBegin.SizeOfIDStack,        0, onBegin.SizeOfGroupStack, onBegin.SizeOfColorStack,
                      onBegin.SizeOfStyleVarStack,  onBegin.SizeOfFontStack,  onBegin.SizeOfItemFlagsStack,
                      onBegin.SizeOfDisabledStack,  onBegin.SizeOfFocusScopeStack, nullptr};
}

// The kinds closed, each once, in the order first closed.
class Closed {
public:
    void add(const char* kind) {
        if (std::find(kinds_.begin(), kinds_.end(), kind) == kinds_.end()) kinds_.emplace_back(kind);
    }
    std::vector<std::string> take() { return std::move(kinds_); }

private:
    std::vector<std::string> kinds_;
};

// The topmost place at or above `from` in the window's ID stack that holds `id`; -1 for none.
int idPosition(const ImGuiWindow& window, int from, ImGuiID id) {
    for (int i = window.IDStack.Size - 1; i >= std::max(from, 0); --i) {
        if (window.IDStack[i] == id) return i;
    }
    return -1;
}

// The menu bar's ID: BeginMenuBar pushes "##menubar" on whatever the stack had.
int menuBarPosition(const ImGuiWindow& window, int from) {
    for (int i = window.IDStack.Size - 1; i >= std::max(from, 1); --i) {
        if (window.IDStack[i] == ImHashStr("##menubar", 0, window.IDStack[i - 1])) return i;
    }
    return -1;
}

enum class Nest { None, Table, TabBar, TabItem, MenuBar };

struct Innermost {
    Nest kind = Nest::None;
    int position = -1;  // of its ID in the window's ID stack
};

// What nests by an ID in `window` above `base`, innermost first: the open
// table, tab bar, tab item and menu bar whose ID lies highest.
Innermost innermostNest(const ImGuiWindow& window, const WindowBase& base, const GuiStacksMark& mark) {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    Innermost found;
    const auto consider = [&](Nest kind, int position) {
        if (position > found.position) found = Innermost{kind, position};
    };
    const ImGuiTable* table = g.CurrentTable;
    if (table != nullptr && table != mark.table && table->InnerWindow == &window) {
        consider(Nest::Table, idPosition(window, base.idStack, table->ID + table->InstanceCurrent));
    }
    if (g.CurrentTabBarStack.Size > mark.tabBarStack && g.CurrentTabBar != nullptr) {
        const ImGuiTabBar& bar = *g.CurrentTabBar;
        const int barAt = idPosition(window, base.idStack, bar.ID);
        consider(Nest::TabBar, barAt);
        if (barAt >= 0 && bar.LastTabItemIdx >= 0 && bar.LastTabItemIdx < bar.Tabs.Size) {
            const ImGuiTabItem& tab = bar.Tabs[bar.LastTabItemIdx];
            if ((tab.Flags & ImGuiTabItemFlags_NoPushId) == 0) {
                consider(Nest::TabItem, idPosition(window, barAt + 1, tab.ID));
            }
        }
    }
    if (window.DC.MenuBarAppending) consider(Nest::MenuBar, menuBarPosition(window, base.idStack));
    return found;
}

// Pops the window's IDs down to `size`: the topmost `treeNodes` of them as
// tree nodes' (TreePop), the rest as plain ones. (Dear ImGui does not tell
// which ID a tree node pushed: a wrong guess pops the same IDs, and the
// indent is set right where it matters.)
void popIdsTo(ImGuiWindow& window, int size, int treeNodes, Closed& closed) {
    while (window.IDStack.Size > std::max(size, 1)) {
        if (treeNodes-- > 0) {
            ImGui::TreePop();
            closed.add("tree node");
        } else {
            ImGui::PopID();
            closed.add("ID");
        }
    }
}

// (y, x): whether `a` comes after `b` in the order a window lays items out.
bool laidOutAfter(const ImVec2& a, const ImVec2& b) {
    return a.y > b.y || (a.y == b.y && a.x > b.x);
}

// Ends the groups begun in the window above `base` that began inside `table`
// (all of them when the table scrolls in a window of its own).
void endGroupsInside(const ImGuiWindow& window, const ImGuiTable& table, const WindowBase& base, Closed& closed) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    while (g.GroupStack.Size > base.groupStack && g.GroupStack.back().WindowID == window.ID &&
           (table.InnerWindow != table.OuterWindow ||
            laidOutAfter(g.GroupStack.back().BackupCursorPos, table.OuterRect.Min))) {
        ImGui::EndGroup();
        closed.add("group");
    }
}

// Ends the window's columns if they began inside `table` (below its top: a
// cell has padding above): they pop an item width that ending the table would
// take first.
void endColumnsInside(ImGuiWindow& window, const ImGuiTable& table, const WindowBase& base, Closed& closed) {
    const ImGuiOldColumns* columns = window.DC.CurrentColumns;
    if (columns == nullptr || columns == base.columns) return;
    if (table.InnerWindow != table.OuterWindow || columns->HostCursorPosY > table.OuterRect.Min.y) {
        ImGui::EndColumns();
        closed.add("columns");
    }
}

// The stacks that Dear ImGui keeps for the whole context, down to `base`:
// what a window's End checks. Disabled blocks share the item flags' stack
// with PushItemFlag: popped together, the alpha that the outermost disabled
// block dimmed comes back as EndDisabled brings it back.
void popContextStacks(const WindowBase& base, Closed& closed) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow& window = *g.CurrentWindow;
    while (g.GroupStack.Size > base.groupStack && g.GroupStack.back().WindowID == window.ID) {
        ImGui::EndGroup();
        closed.add("group");
    }
    if (window.DC.CurrentColumns != nullptr && window.DC.CurrentColumns != base.columns) {
        ImGui::EndColumns();
        closed.add("columns");
    }
    if (g.StyleVarStack.Size > base.styleVarStack) {
        ImGui::PopStyleVar(g.StyleVarStack.Size - base.styleVarStack);
        closed.add("style variable");
    }
    const bool wasDisabled = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    if (g.DisabledStackSize > base.disabledStack) closed.add("disabled block");
    while (g.ItemFlagsStack.Size > std::max(base.itemFlagsStack, 1)) {
        ImGui::PopItemFlag();
        if (g.DisabledStackSize > base.disabledStack) {
            --g.DisabledStackSize;
        } else {
            closed.add("item flag");
        }
    }
    g.DisabledStackSize = static_cast<short>(std::min<int>(g.DisabledStackSize, base.disabledStack));
    if (wasDisabled && (g.CurrentItemFlags & ImGuiItemFlags_Disabled) == 0) g.Style.Alpha = g.DisabledAlphaBackup;
    if (g.ColorStack.Size > base.colorStack) {
        ImGui::PopStyleColor(g.ColorStack.Size - base.colorStack);
        closed.add("style colour");
    }
    while (g.FontStack.Size > base.fontStack) {
        ImGui::PopFont();
        closed.add("font");
    }
    while (g.FocusScopeStack.Size > base.focusScopeStack) {
        ImGui::PopFocusScope();
        closed.add("focus scope");
    }
}

template <class Call>
void withItemsShown(ImGuiWindow& window, Call&& call) {
    const bool skipped = window.SkipItems;
    window.SkipItems = false;
    call();
    window.SkipItems = skipped;
}

// Closes what was opened in the current window above `base`, innermost
// first. Stops early when closing a table that scrolls in this window ended
// the window too.
void closeInWindow(const WindowBase& base, const GuiStacksMark& mark, Closed& closed) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow& window = *g.CurrentWindow;
    for (;;) {
        const Innermost nest = innermostNest(window, base, mark);
        if (nest.kind == Nest::None) break;
        int treeNodes = window.DC.TreeDepth - base.treeDepth;
        if (nest.kind == Nest::Table) {
            // Those a table holds, by how far they indented its cells (a tree node indents once).
            const float spacing = ImGui::GetStyle().IndentSpacing;
            const float indented = window.DC.Indent.x - g.CurrentTable->HostIndentX;
            const int inside = spacing > 0.0f ? static_cast<int>(std::lround(indented / spacing)) : 0;
            treeNodes = std::clamp(inside, 0, std::max(treeNodes, 0));
        }
        popIdsTo(window, nest.position + 1, treeNodes, closed);
        switch (nest.kind) {
            case Nest::Table: {
                ImGuiTable& table = *g.CurrentTable;
                endGroupsInside(window, table, base, closed);
                endColumnsInside(window, table, base, closed);
                // Ending a table that scrolls ends its window, which checks the context's stacks.
                if (table.InnerWindow != table.OuterWindow) popContextStacks(base, closed);
                window.DC.Indent.x = table.HostIndentX;
                ImGui::EndTable();
                closed.add("table");
                if (g.CurrentWindow != &window) return;
                break;
            }
            // These do nothing in a window that skips its items (a table's clipped column may have
            // made it one since): for the while, it skips none.
            case Nest::TabItem:
                withItemsShown(window, [] { ImGui::EndTabItem(); });
                closed.add("tab item");
                break;
            case Nest::TabBar:
                withItemsShown(window, [] { ImGui::EndTabBar(); });
                closed.add("tab bar");
                break;
            case Nest::MenuBar:
                withItemsShown(window, [] { ImGui::EndMenuBar(); });
                closed.add("menu bar");
                break;
            case Nest::None:
                break;
        }
        if (g.CurrentWindow != &window || window.IDStack.Size > nest.position) break;  // no progress: stop
    }
    popIdsTo(window, base.idStack, window.DC.TreeDepth - base.treeDepth, closed);
    // A table whose ID the page popped itself: its ID goes back for EndTable to pop.
    ImGuiTable* table = g.CurrentTable;
    if (table != nullptr && table != mark.table && table->InnerWindow == &window) {
        ImGui::PushOverrideID(table->ID + table->InstanceCurrent);
        endGroupsInside(window, *table, base, closed);
        endColumnsInside(window, *table, base, closed);
        if (table->InnerWindow != table->OuterWindow) popContextStacks(base, closed);
        window.DC.Indent.x = table->HostIndentX;
        ImGui::EndTable();
        closed.add("table");
        if (g.CurrentWindow != &window) return;
    }
    if (window.DC.TreeDepth > base.treeDepth) {
        window.DC.TreeDepth = base.treeDepth;
        closed.add("tree node");
    }
    popContextStacks(base, closed);
}

// Ends the current window, one that the page began.
void endWindow(Closed& closed) {
    const ImGuiWindow& window = *ImGui::GetCurrentWindow();
    if (window.Flags & ImGuiWindowFlags_Popup) {
        ImGui::EndPopup();
        closed.add((window.Flags & ImGuiWindowFlags_ChildMenu) ? "menu" : "popup");
    } else if (window.Flags & ImGuiWindowFlags_ChildWindow) {
        ImGui::EndChild();
        closed.add("child window");
    } else {
        ImGui::End();
        closed.add((window.Flags & ImGuiWindowFlags_Tooltip) ? "tooltip" : "window");
    }
}

// What an entry of the context's tab bar stack refers to (as Dear ImGui's own EndTabBar finds it).
ImGuiTabBar* tabBarOf(const ImGuiPtrOrIndex& ref) {
    if (ref.Ptr != nullptr) return static_cast<ImGuiTabBar*>(ref.Ptr);
    return ImGui::GetCurrentContext()->TabBars.GetByIndex(ref.Index);
}

}  // namespace

GuiStacksMark markGuiStacks() {
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow& window = *g.CurrentWindow;
    GuiStacksMark mark;
    mark.windowDepth = g.CurrentWindowStack.Size;
    mark.idStack = window.IDStack.Size;
    mark.treeDepth = window.DC.TreeDepth;
    mark.indent = window.DC.Indent.x;
    mark.itemWidthStack = window.DC.ItemWidthStack.Size;
    mark.textWrapPosStack = window.DC.TextWrapPosStack.Size;
    mark.clipRectStack = window.DrawList->_ClipRectStack.Size;
    mark.columns = window.DC.CurrentColumns;
    mark.groupStack = g.GroupStack.Size;
    mark.colorStack = g.ColorStack.Size;
    mark.styleVarStack = g.StyleVarStack.Size;
    mark.fontStack = g.FontStack.Size;
    mark.itemFlagsStack = g.ItemFlagsStack.Size;
    mark.disabledStack = g.DisabledStackSize;
    mark.focusScopeStack = g.FocusScopeStack.Size;
    mark.tabBarStack = g.CurrentTabBarStack.Size;
    mark.table = g.CurrentTable;
    mark.alpha = g.Style.Alpha;
    return mark;
}

std::vector<std::string> closeGuiStacksSince(const GuiStacksMark& mark) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    Closed closed;
    // Style variables and disabled blocks both set the alpha back as they end;
    // interleaved, no one order of ending them gives the alpha they began with.
    const bool alphaMoved = g.StyleVarStack.Size > mark.styleVarStack || g.DisabledStackSize > mark.disabledStack;
    while (g.CurrentWindowStack.Size > mark.windowDepth) {
        const int depth = g.CurrentWindowStack.Size;
        closeInWindow(baseOf(g.CurrentWindowStack.back().StackSizesOnBegin), mark, closed);
        // Unless ending a table that scrolls in it ended it already.
        if (g.CurrentWindowStack.Size == depth) endWindow(closed);
    }
    ImGuiWindow& window = *g.CurrentWindow;
    const WindowBase base = baseOf(mark);
    closeInWindow(base, mark, closed);
    if (alphaMoved) g.Style.Alpha = mark.alpha;
    // A tab bar found in no window's IDs (the page popped them itself) is let go.
    while (g.CurrentTabBarStack.Size > mark.tabBarStack) {
        g.CurrentTabBarStack.pop_back();
        g.CurrentTabBar = g.CurrentTabBarStack.empty() ? nullptr : tabBarOf(g.CurrentTabBarStack.back());
        closed.add("tab bar");
    }
    while (window.DC.ItemWidthStack.Size > mark.itemWidthStack) {
        ImGui::PopItemWidth();
        closed.add("item width");
    }
    while (window.DC.TextWrapPosStack.Size > mark.textWrapPosStack) {
        ImGui::PopTextWrapPos();
        closed.add("text wrap position");
    }
    while (window.DrawList->_ClipRectStack.Size > std::max(mark.clipRectStack, 1)) {
        ImGui::PopClipRect();
        closed.add("clip rect");
    }
    if (window.DC.Indent.x != mark.indent) {
        window.DC.Indent.x = mark.indent;
        closed.add("indent");
    }
    return closed.take();
}

}  // namespace Velmora::Sim
