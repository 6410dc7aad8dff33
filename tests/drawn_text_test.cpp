// Text read back from a frame's draw lists: a tooltip's lines as drawn.
#include "sim/render/drawn_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "sim/render/gui_look.h"
#include "sim/render/headless_platform.h"

using Velmora::Sim::textDrawnIn;

namespace {

// A context of its own with the host's GUI font, a frame at a time.
class DrawnTextTest : public ::testing::Test {
protected:
    // Saves the current context so the destructor can restore it, leaving other tests' contexts
    // untouched. Font 0 is the GUI font and font 1 the 30-pixel heading that the tests push. The
    // atlas is built here because Dear ImGui needs a built atlas before the first NewFrame; the
    // pixels themselves are unused.
    DrawnTextTest() : previous_(ImGui::GetCurrentContext()), context_(ImGui::CreateContext()) {
        ImGui::SetCurrentContext(context_);
        HeadlessPlatform_Init(&platform_);
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        addGuiFont(atlas, kGuiFontPixels);
        addHeadingFont(atlas, 30.0f, nullptr);
        unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        atlas.GetTexDataAsAlpha8(&pixels, &width, &height);
    }
    // The platform shuts down while this context is still current; only then is the context
    // destroyed and the previous one restored.
    ~DrawnTextTest() override {
        HeadlessPlatform_Shutdown();
        ImGui::DestroyContext(context_);
        ImGui::SetCurrentContext(previous_);
    }

    // The lines a window of one frame shows, as `draw` fills it.
    template <class Draw>
    std::vector<std::string> shown(Draw&& draw) {
        // A fixed-position window with no title bar, so no title text joins the lines read back.
        // The draw list is taken before End and read only after Render has finished the frame.
        HeadlessPlatform_NewFrame();
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(10.0f, 10.0f));
        ImGui::SetNextWindowSize(ImVec2(900.0f, 500.0f));
        ImGui::Begin("window", nullptr, ImGuiWindowFlags_NoTitleBar);
        draw();
        const ImDrawList& list = *ImGui::GetWindowDrawList();
        ImGui::End();
        ImGui::Render();
        return textDrawnIn(list, *ImGui::GetIO().Fonts);
    }

private:
    ImGuiContext* previous_;
    ImGuiContext* context_;
    HeadlessPlatformState platform_;
};

// Multi-byte UTF-8 (é, ï) reads back as the same bytes, and inner double blanks are kept.
TEST_F(DrawnTextTest, LinesAsDrawnWithTheirBlanks) {
    EXPECT_EQ(shown([] {
                  ImGui::TextUnformatted("Toggles the on screen overlay");
                  ImGui::TextUnformatted("  two  blanks,  then  punctuation: (1/2) \"q\" #%!  ");
                  ImGui::TextUnformatted("caf\xC3\xA9 na\xC3\xAFve");
              }),
              (std::vector<std::string>{"Toggles the on screen overlay",
                                        "two  blanks,  then  punctuation: (1/2) \"q\" #%!",  // the ends' blanks unseen
                                        "caf\xC3\xA9 na\xC3\xAFve"}));
}

// The checkbox's box and the separator are shapes and give no text, though the checkbox label
// does. Text in the heading font and at twice the scale still reads back.
TEST_F(DrawnTextTest, ShapesAreNotTextAndAnotherFontOrScaleReadsToo) {
    EXPECT_EQ(shown([] {
                  bool ticked = true;
                  ImGui::Checkbox("Drag Mode", &ticked);
                  ImGui::Separator();
                  ImGui::PushFont(ImGui::GetIO().Fonts->Fonts[1]);
                  ImGui::TextUnformatted("Bold Heading");
                  ImGui::PopFont();
                  ImGui::SetWindowFontScale(2.0f);
                  ImGui::TextUnformatted("Twice as large");
              }),
              (std::vector<std::string>{"Drag Mode", "Bold Heading", "Twice as large"}));
    // A frame that draws nothing gives no lines at all, not an empty one.
    EXPECT_EQ(shown([] {}), std::vector<std::string>{});
}

}  // namespace
