#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Velmora::Sim {

// A rectangle on the screen, in pixels from the top-left corner.
struct ScreenRect {
    float minX = 0.0f;
    float minY = 0.0f;
    float maxX = 0.0f;
    float maxY = 0.0f;

    float centerX() const { return (minX + maxX) / 2.0f; }
    float centerY() const { return (minY + maxY) / 2.0f; }
    bool contains(float x, float y) const { return x >= minX && x < maxX && y >= minY && y < maxY; }
    bool empty() const { return !(minX < maxX && minY < maxY); }
};

// What an item of the settings window is, as a person tells it by its look.
enum class ItemKind {
    Text,        // plain text: nothing happens when it is clicked
    Header,      // a section's header (a collapsing header, or a framed tree node)
    TreeNode,    // a tree node, such as "Full Stats"
    Checkbox,
    RadioButton,
    Button,
    Combo,       // a chooser that opens a list
    Slider,      // a slider or a field that also takes a typed value
    Tab,         // a tab of a tab bar
    Selectable,  // an entry of a list, a table row, anything else that answers a click
};

// The word `show items` prints for the kind: "text", "header", "tree",
// "checkbox", "radio", "button", "combo", "slider", "tab", "selectable".
const char* kindName(ItemKind kind);

// One item that a frame drew where a person sees it.
struct ScreenItem {
    // The text a person reads as its name: a checkbox's, a slider's or a
    // chooser's label (not its value), a header's title, a row's number, the
    // text itself. Dear ImGui's hidden "##" part of a label is not in it.
    std::string label;
    ItemKind kind = ItemKind::Text;
    // Where it answers the pointer, as much of it as shows in its window (a
    // text: where the text stands); clicking its middle clicks the item.
    ScreenRect rect;
    // A slider's value and a chooser's choice, as they read; empty otherwise.
    std::string value;
    bool checked = false;  // a checkbox ticked, a radio button on
    bool open = false;     // a header or tree node open, a chooser's list open
    bool inList = false;   // an entry of a list that is open over the window
    // The window's place from the back: an item with a higher layer is drawn
    // over one with a lower layer.
    int layer = 0;
    std::uint32_t id = 0;  // Dear ImGui's ID; 0 for plain text
};

// The items of one frame, in the order they were drawn.
struct ScreenCapture {
    std::vector<ScreenItem> items;
    // The lines of the tooltip shown in that frame; empty when none was.
    std::vector<std::string> tooltip;
    // False when a window (a list that has just opened) was still being laid
    // out in that frame: its items come in the next frame.
    bool settled = true;
    // Dear ImGui's text log, which finds the items, ends at the end of every
    // window that is not a child: the items drawn after an open list (or a
    // tooltip) in the same frame are missing. True when an open list ended it.
    bool endedAtList = false;
    bool endedEarly = false;
};

}  // namespace Velmora::Sim
