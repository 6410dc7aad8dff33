// The items a page draws, found by their texts in Dear ImGui's text log: each
// kind of widget, its label and value, what is out of sight, and an open list.
#include "sim/render/item_capture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include <imgui.h>

#include "sim/render/screen.h"
#include "sim/render/screen_driver.h"
#include "velmora/host.h"
#include "velmora/plugin.h"

namespace {

using Velmora::Sim::ItemKind;
using Velmora::Sim::ScreenCapture;
using Velmora::Sim::ScreenDriver;
using Velmora::Sim::ScreenItem;

// A page drawn by the test itself, with this program's own Dear ImGui.
class TestPage : public Velmora::Plugin::PluginSettingsWindow {
public:
    // drawSettingsPage runs the test's lambda, so the widgets each test draws make up the whole
    // page.
    explicit TestPage(std::function<void()> draw) : draw_(std::move(draw)) {}
    void drawSettingsPage() override { draw_(); }
    std::string settingsPageTitle() override { return "Test Page"; }
    // The handle is cast back to ImGuiContext* and made current, so the lambda's ImGui calls go
    // into the context the screen hands over.
    void useGuiContext(Velmora::Plugin::GuiContextHandle context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

private:
    std::function<void()> draw_;
};

// Keeps only the ScreenItem fields the expected lists compare, leaving out rect, layer and inList,
// so those lists can be written as literals.
struct Seen {
    std::string label;
    ItemKind kind;
    std::string value;
    bool checked;
    bool open;
};

// Compares all five fields. PrintTo below prints each with kindName, so a mismatch in EXPECT_EQ is
// readable.
bool operator==(const Seen& a, const Seen& b) {
    return a.label == b.label && a.kind == b.kind && a.value == b.value && a.checked == b.checked && a.open == b.open;
}

void PrintTo(const Seen& s, std::ostream* out) {
    *out << '"' << s.label << "\" " << Velmora::Sim::kindName(s.kind) << " value \"" << s.value << '"'
         << (s.checked ? " checked" : "") << (s.open ? " open" : "");
}

std::vector<Seen> seen(const ScreenCapture& capture) {
    std::vector<Seen> result;
    for (const ScreenItem& item : capture.items) {
        result.push_back(Seen{item.label, item.kind, item.value, item.checked, item.open});
    }
    return result;
}

class ItemCaptureTest : public ::testing::Test {
protected:
    // Draws one frame of the page on screen first, then a fresh ScreenDriver over the same screen
    // returns what it captures.
    ScreenCapture look(TestPage& page) {
        screen.frame(host, &page, page.settingsPageTitle());
        return ScreenDriver(screen, host, &page, page.settingsPageTitle()).look();
    }

    Velmora::Host::HostState host;
    Velmora::Sim::Screen screen;
};

TEST_F(ItemCaptureTest, EachKindOfWidgetWithItsLabelAndValue) {
    bool box = true;
    int radio = 1;
    float slider = 2.5f;
    char field[16] = "typed";
    TestPage page([&] {
        ImGui::Text("plain %d", 7);
        // The capture reports the shown text "Apply", without the "##first" part of the label.
        ImGui::Button("Apply##first");
        ImGui::Checkbox("Box", &box);
        ImGui::RadioButton("One", &radio, 1);
        ImGui::SameLine();
        ImGui::RadioButton("Two", &radio, 2);
        ImGui::SliderFloat("Slide", &slider, 0.0f, 5.0f, "%.1f");
        ImGui::InputText("Field", field, sizeof field);
        if (ImGui::BeginCombo("Pick", "b")) ImGui::EndCombo();
        ImGui::CollapsingHeader("Header");
        // ImGuiCond_Once opens the node on its first frame, so "Node" is captured as open and
        // "Row" inside it appears.
        ImGui::SetNextItemOpen(true, ImGuiCond_Once);
        if (ImGui::TreeNode("Node")) {
            ImGui::Selectable("Row");
            ImGui::TreePop();
        }
        if (ImGui::BeginTabBar("tabs")) {
            if (ImGui::BeginTabItem("First")) {
                ImGui::Checkbox("Inside", &box);
                ImGui::EndTabItem();
            }
            // Only the selected first tab draws its contents, so "Inside" comes between "First"
            // and "Second" in the capture.
            if (ImGui::BeginTabItem("Second")) ImGui::EndTabItem();
            ImGui::EndTabBar();
        }
    });
    const ScreenCapture capture = look(page);
    EXPECT_TRUE(capture.settled);
    EXPECT_FALSE(capture.endedEarly);
    EXPECT_EQ(seen(capture), (std::vector<Seen>{
                                 {"plain 7", ItemKind::Text, "", false, false},
                                 {"Apply", ItemKind::Button, "", false, false},
                                 {"Box", ItemKind::Checkbox, "", true, false},
                                 {"One", ItemKind::RadioButton, "", true, false},
                                 {"Two", ItemKind::RadioButton, "", false, false},
                                 {"Slide", ItemKind::Slider, "2.5", false, false},
                                 {"Field", ItemKind::Slider, "typed", false, false},
                                 {"Pick", ItemKind::Combo, "b", false, false},
                                 {"Header", ItemKind::Header, "", false, false},
                                 {"Node", ItemKind::TreeNode, "", false, true},
                                 {"Row", ItemKind::Selectable, "", false, false},
                                 {"First", ItemKind::Tab, "", false, false},
                                 {"Inside", ItemKind::Checkbox, "", true, false},
                                 {"Second", ItemKind::Tab, "", false, false},
                             }));
    // The box that answers the pointer: a chooser's frame, without its label beside it.
    const ScreenItem* pick = ScreenDriver::find(capture, "Pick");
    ASSERT_NE(pick, nullptr);
    // A width between 500 and 800 separates the chooser's frame from a rect that would also
    // include the label.
    EXPECT_LT(pick->rect.maxX - pick->rect.minX, 800.0f);
    EXPECT_GT(pick->rect.maxX - pick->rect.minX, 500.0f);
}

// A tab is clicked by its title, and the items inside it are found in its ID scope.
TEST_F(ItemCaptureTest, TabsAreClickedByTheirTitles) {
    bool first = false;
    bool second = false;
    TestPage page([&] {
        if (ImGui::BeginTabBar("pages")) {
            if (ImGui::BeginTabItem("Alpha")) {
                ImGui::Checkbox("Same Label", &first);
                ImGui::EndTabItem();
            }
            if (ImGui::BeginTabItem("Beta")) {
                ImGui::Checkbox("Same Label", &second);
                ImGui::EndTabItem();
            }
            ImGui::EndTabBar();
        }
    });
    look(page);
    ScreenDriver person(screen, host, &page, page.settingsPageTitle());
    // Each driver action here is expected to return an empty string. With "Beta" selected, ticking
    // "Same Label" sets only second, and first stays false until "Alpha" is clicked.
    EXPECT_EQ(person.click("Beta"), "");
    EXPECT_EQ(person.tick("Same Label", true), "");
    EXPECT_FALSE(first);
    EXPECT_TRUE(second);
    EXPECT_EQ(person.click("Alpha"), "");
    EXPECT_EQ(person.tick("Same Label", true), "");
    EXPECT_TRUE(first);
}

TEST_F(ItemCaptureTest, WhatIsOutOfSightIsNotOnScreen) {
    TestPage page([] {
        ImGui::Text("near");
        // The 2000-high dummy pushes "far" out of sight, so the first look holds only "near".
        // After scroll(100.0f) the look holds only "far".
        ImGui::Dummy(ImVec2(10.0f, 2000.0f));
        ImGui::Text("far");
    });
    const ScreenCapture top = look(page);
    EXPECT_EQ(seen(top), (std::vector<Seen>{{"near", ItemKind::Text, "", false, false}}));
    ScreenDriver person(screen, host, &page, page.settingsPageTitle());
    person.scroll(100.0f);
    const ScreenCapture bottom = person.look();
    EXPECT_EQ(seen(bottom), (std::vector<Seen>{{"far", ItemKind::Text, "", false, false}}));
}

// An open list is a window of its own: Dear ImGui's log ends with it, so what
// the page draws after it in that frame is missing, and the capture says so.
TEST_F(ItemCaptureTest, AnOpenListEndsTheCaptureWithItsEntries) {
    int chosen = 0;
    TestPage page([&] {
        ImGui::Text("before");
        // The preview text follows chosen, so the captured combo value shows which entry was last
        // picked.
        if (ImGui::BeginCombo("Pick", chosen == 0 ? "a" : "b")) {
            if (ImGui::Selectable("a")) chosen = 0;
            if (ImGui::Selectable("b")) chosen = 1;
            ImGui::EndCombo();
        }
        ImGui::Text("after");
    });
    look(page);
    ScreenDriver person(screen, host, &page, page.settingsPageTitle());
    EXPECT_EQ(person.click("Pick"), "");
    const ScreenCapture open = person.look();
    // Once the list is open, the capture ends with the list's entries and never reaches "after".
    EXPECT_TRUE(open.endedAtList);
    const std::vector<Seen> expected{{"before", ItemKind::Text, "", false, false},
                                     {"Pick", ItemKind::Combo, "a", false, true},
                                     {"a", ItemKind::Selectable, "", false, false},
                                     {"b", ItemKind::Selectable, "", false, false}};
    EXPECT_EQ(seen(open), expected);
    // Item 2 is "a": it is marked as part of the list and lies on a higher layer than the combo at
    // index 1.
    EXPECT_TRUE(open.items[2].inList);
    EXPECT_GT(open.items[2].layer, open.items[1].layer) << "the list is drawn over the page";

    // Clicking an item outside the list closes the list first.
    EXPECT_EQ(person.click("after"), "");
    const ScreenCapture closed = person.look();
    EXPECT_FALSE(closed.endedEarly);
    // After the click on "after" the list is closed, the capture runs to the end of the page, and
    // "after" is its last item.
    EXPECT_EQ(seen(closed).back(), (Seen{"after", ItemKind::Text, "", false, false}));
    // choose picks "b" from the "Pick" list in one call and sets chosen to 1.
    EXPECT_EQ(person.choose("Pick", "b"), "");
    EXPECT_EQ(chosen, 1);
}

}  // namespace
