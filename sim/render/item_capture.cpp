#include "sim/render/item_capture.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "sim/platform/log_stream.h"

namespace Velmora::Sim {

const char* kindName(ItemKind kind) {
    switch (kind) {
        case ItemKind::Text: return "text";
        case ItemKind::Header: return "header";
        case ItemKind::TreeNode: return "tree";
        case ItemKind::Checkbox: return "checkbox";
        case ItemKind::RadioButton: return "radio";
        case ItemKind::Button: return "button";
        case ItemKind::Combo: return "combo";
        case ItemKind::Slider: return "slider";
        case ItemKind::Tab: return "tab";
        case ItemKind::Selectable: return "selectable";
    }
    return "text";
}

namespace {

// A line break in an item's texts.
const std::string kLineBreak = "\n";

// The widget being written to the log, and its texts so far.
struct PendingItem {
    ImGuiWindow* window = nullptr;
    ImGuiID id = 0;
    ImRect rect;
    ImRect navRect;
    ImGuiItemFlags flags = 0;
    ImGuiID scope = 0;  // the ID its label was hashed into
    bool isTab = false;
    bool open = false;
    std::vector<std::string> pieces;

    bool sameWidget(const ImGuiWindow* w, ImGuiID i, const ImRect& r) const {
        return window == w && id == i && rect.Min.x == r.Min.x && rect.Min.y == r.Min.y && rect.Max.x == r.Max.x &&
               rect.Max.y == r.Max.y;
    }
};

bool isSeparator(std::string_view text) {
    return text.find_first_not_of('-') == std::string_view::npos || text == "|";
}

std::string joined(const std::vector<std::string>& pieces, std::size_t from, std::size_t to) {
    std::string text;
    bool breakBefore = false;
    for (std::size_t i = from; i < to; ++i) {
        if (pieces[i] == kLineBreak) {
            breakBefore = !text.empty();
            continue;
        }
        if (!text.empty()) text += breakBefore ? '\n' : ' ';
        text += pieces[i];
        breakBefore = false;
    }
    return text;
}

struct Capture {
    ImGuiContext& g;
    ScreenCapture result;
    PendingItem pending;
    std::vector<ImGuiWindow*> itemWindows;  // the window of each item of result.items
    std::string tooltipLine;                // the tooltip's line being written
    bool finishing = false;

    void endTooltipLine() {
        if (!tooltipLine.empty()) result.tooltip.push_back(std::move(tooltipLine));
        tooltipLine.clear();
    }

    explicit Capture(ImGuiContext& context) : g(context) {}

    // One write of the log: a line break, or a text behind its indentation
    // (a tree level's four spaces at the start of a line, else one space).
    void take(std::string_view chunk) {
        if (chunk.empty()) return;
        ImGuiWindow* window = g.CurrentWindow;
        if (window == nullptr) return;
        const bool inTooltip = (window->RootWindow->Flags & ImGuiWindowFlags_Tooltip) != 0;
        if (chunk == "\n" || chunk == "\r\n") {
            if (inTooltip) endTooltipLine();
            if (!pending.pieces.empty()) pending.pieces.push_back(kLineBreak);
            return;
        }
        const int depth = std::max(0, window->DC.TreeDepth - g.LogDepthRef);
        std::size_t indentation = g.LogLineFirstItem ? static_cast<std::size_t>(depth) * 4 : 1;
        std::size_t spaces = 0;
        while (spaces < indentation && spaces < chunk.size() && chunk[spaces] == ' ') ++spaces;
        std::string_view text = chunk.substr(spaces);
        if (!text.empty() && text.back() == '\n') text.remove_suffix(1);
        if (text.find_first_not_of(' ') == std::string_view::npos || isSeparator(text)) return;
        if (inTooltip) {
            // A tooltip is read as lines, the texts of one line joined as the log joins them.
            if (window->Hidden) return;
            if (!tooltipLine.empty()) tooltipLine += ' ';
            tooltipLine += text;
            return;
        }

        const ImGuiLastItemData& item = g.LastItemData;
        if (!pending.sameWidget(window, item.ID, item.Rect)) {
            finishItem();
            pending.window = window;
            pending.id = item.ID;
            pending.rect = item.Rect;
            pending.navRect = item.NavRect;
            pending.flags = item.InFlags;
            pending.scope = window->IDStack.empty() ? window->ID : window->IDStack.back();
            pending.isTab = item.ID != 0 && g.CurrentTabBar != nullptr &&
                            ImGui::TabBarFindTabByID(g.CurrentTabBar, item.ID) != nullptr;
            const int stored = window->DC.StateStorage ? window->DC.StateStorage->GetInt(item.ID, 0) : 0;
            const bool listOpen = item.ID != 0 && ImGui::IsPopupOpen(ImHashStr("##ComboPopup", 0, item.ID),
                                                                     ImGuiPopupFlags_None);
            pending.open = stored != 0 || listOpen;
        }
        pending.pieces.emplace_back(text);
    }

    // Reads the pending widget's texts as a person reads the widget.
    void finishItem() {
        PendingItem item = std::move(pending);
        pending = PendingItem{};
        while (!item.pieces.empty() && item.pieces.back() == kLineBreak) item.pieces.pop_back();
        if (item.window == nullptr || item.pieces.empty()) return;
        ImGuiWindow& window = *item.window;
        if (window.Hidden) {
            // Being laid out (a list just opened): it shows from the next frame on.
            result.settled = false;
            return;
        }

        ScreenItem screenItem;
        screenItem.id = item.id;
        screenItem.open = item.open;
        const std::vector<std::string>& p = item.pieces;
        std::size_t labelFrom = 0;
        std::size_t labelTo = p.size();
        if (item.id == 0) {
            screenItem.kind = ItemKind::Text;
        } else if (item.isTab) {
            screenItem.kind = ItemKind::Tab;
        } else if (p.front() == "###") {
            screenItem.kind = ItemKind::Header;
            labelFrom = 1;
            if (labelTo > labelFrom && p.back() == "###") --labelTo;
        } else if (p.front() == ">") {
            screenItem.kind = ItemKind::TreeNode;
            labelFrom = 1;
        } else if (p.front() == "[x]" || p.front() == "[ ]" || p.front() == "[~]") {
            screenItem.kind = ItemKind::Checkbox;
            screenItem.checked = p.front() == "[x]";
            labelFrom = 1;
        } else if (p.front() == "(x)" || p.front() == "( )") {
            screenItem.kind = ItemKind::RadioButton;
            screenItem.checked = p.front() == "(x)";
            labelFrom = 1;
        } else if (p.front() == "[" && p.size() >= 3 && p[2] == "]") {
            screenItem.kind = ItemKind::Button;
            labelFrom = 1;
            labelTo = 2;
        } else if (p.front() == "{") {
            const auto close = std::find(p.begin() + 1, p.end(), "}");
            const auto valueEnd = static_cast<std::size_t>(close - p.begin());
            screenItem.value = joined(p, 1, valueEnd);
            screenItem.kind = (item.flags & ImGuiItemFlags_Inputable) != 0 ? ItemKind::Slider : ItemKind::Combo;
            labelFrom = std::min(valueEnd + 1, p.size());
        } else {
            screenItem.kind = ItemKind::Selectable;
        }
        // The label is the text whose hash gives the ID; with a hidden "##" part, what shows of it.
        screenItem.label = joined(p, labelFrom, labelTo);
        for (std::size_t i = labelFrom; i < labelTo && item.id != 0; ++i) {
            if (ImHashStr(p[i].c_str(), p[i].size(), item.scope) == item.id) {
                screenItem.label = p[i];
                break;
            }
        }

        ImRect shown = item.id != 0 ? item.navRect : item.rect;
        shown.ClipWithFull(window.InnerClipRect);
        if (!(shown.Min.x < shown.Max.x && shown.Min.y < shown.Max.y)) return;  // scrolled out of sight
        screenItem.rect = ScreenRect{shown.Min.x, shown.Min.y, shown.Max.x, shown.Max.y};
        screenItem.inList = (window.RootWindow->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0;
        result.items.push_back(std::move(screenItem));
        itemWindows.push_back(item.window);
    }

    void finish() {
        finishItem();
        endTooltipLine();
        for (std::size_t i = 0; i < result.items.size(); ++i) {
            result.items[i].layer = ImGui::FindWindowDisplayIndex(itemWindows[i]->RootWindow);
        }
    }
};

// The log's stream hands each write to the capture at once (it has no buffer).
void writeToCapture(void* context, std::string_view text) {
    try {
        static_cast<Capture*>(context)->take(text);
    } catch (...) {
        // Out of memory: this text is not found; the frame goes on.
    }
}

void closeCapture(void* context) {
    auto* capture = static_cast<Capture*>(context);
    if (!capture->finishing) {
        // A window ended the log in the middle of the frame.
        capture->result.endedEarly = true;
        const ImGuiWindow* window = capture->g.CurrentWindow;
        capture->result.endedAtList =
            window != nullptr && (window->Flags & (ImGuiWindowFlags_Popup | ImGuiWindowFlags_ChildMenu)) != 0 &&
            (window->Flags & ImGuiWindowFlags_Tooltip) == 0;
    }
}

}  // namespace

ScreenCapture captureItems(const std::function<void()>& draw) {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    Capture capture(g);
    const ImFileHandle stream = g.LogEnabled ? nullptr : LogStream::open({&capture, writeToCapture, closeCapture});
    if (stream == nullptr) {
        draw();
        capture.result.endedEarly = true;
        return std::move(capture.result);
    }
    // Sections as they are: none is opened for the log.
    ImGui::LogBegin(ImGuiLogType_File, 0);
    g.LogFile = stream;
    draw();
    capture.finishing = true;
    if (g.LogEnabled) {
        ImGui::LogFinish();  // closes the stream
    }
    capture.finish();
    return std::move(capture.result);
}

}  // namespace Velmora::Sim
