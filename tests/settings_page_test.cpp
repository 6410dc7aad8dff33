/*
 * Drives the plug-in's settings page through the UiFixture's simulated screen. Clicks, hovers and
 * presses go in as frames, and the tests then read back setting values, how often each was set,
 * the plug-in's mirror fields, the pointer shape and the drawn texts. Set counters come from
 * countSets, and each count keeps rising as the page writes; totalSets sums only the counters
 * added by countAllSets. The last test draws the page for a bare host that lacks one setting, to
 * show where the Overlay Settings section stops.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "support/ui_fixture.h"

namespace quellix_test {
namespace {

using Velmora::Host::CanvasCall;
using Velmora::Host::GameMode;

// pageWithout registers all of these but one, amountOfGamesToTrack as 5 and the rest as 0.
const std::vector<std::string> kAllSettings = {"overlayXPosition",     "overlayYPosition", "overlayScale",
                                               "cool_distance",        "amountOfGamesToTrack",
                                               "render_Enable",        "boostStats_Enable", "padStats_Enable"};

// A point on the default screen outside every GUI window.
constexpr float kOutsideX = 1500.0f;
constexpr float kOutsideY = 500.0f;

class SettingsPageTest : public UiFixture {
protected:
    void SetUp() override {
        // The drag-mode tests rely on this point being off the window, where a press moves the
        // overlay; over the window a press moves nothing.
        ASSERT_FALSE(Velmora::Sim::Screen::kSettingsWindow.contains(kOutsideX, kOutsideY));
        // Every test starts with Overlay Settings open, because its controls are drawn only then
        // and drag mode acts only while it is open.
        open("Overlay Settings");
    }

    // Counts the sets of every setting from now on.
    int totalSets() {
        // Stays zero unless countAllSets ran first, since counts_ holds only the counters it adds.
        int total = 0;
        for (const auto& count : counts_) total += *count;
        return total;
    }
    void countAllSets() {
        for (const std::string& name : kAllSettings) counts_.push_back(countSets(name));
    }

    // Moves the pointer first, then puts the button down on a fresh frame, so the page sees the
    // press at (x, y).
    void pressAt(float x, float y) {
        hover(x, y);
        screen.setButton(true);
        frame();
    }
    void release() {
        screen.setButton(false);
        frame();
    }

private:
    std::vector<std::shared_ptr<int>> counts_;
};

TEST_F(SettingsPageTest, TickingTheOverlaySwitchWritesOneAndTheOverlayShows) {
    // Online mode with boost stats on gives the overlay something to draw once the switch is
    // ticked.
    host.game.mode = GameMode::Online;
    set("boostStats_Enable", "1");
    const auto sets = countSets("render_Enable");

    click("Turn On Overlay");
    EXPECT_EQ(*sets, 1);
    EXPECT_EQ(setting("render_Enable").getStringValue(), "1");
    EXPECT_TRUE(plugin->renderEnabled);
    host.renderFrame();
    EXPECT_EQ(host.canvas.calls().size(), 5u) << "colour and the two boost lines";

    // A second click toggles back to 0 and counts as a second set.
    click("Turn On Overlay");
    EXPECT_EQ(*sets, 2);
    EXPECT_EQ(setting("render_Enable").getStringValue(), "0");
    EXPECT_FALSE(plugin->renderEnabled);
}

// Each checkbox writes only its own setting, so render_Enable stays off after the other two are
// ticked.
TEST_F(SettingsPageTest, EachSwitchWritesItsOwnSettingAndMirror) {
    click("Enable Boost Stats On Screen");
    EXPECT_TRUE(plugin->boostStatsEnabled);
    EXPECT_FALSE(plugin->padStatsEnabled);
    click("Enable Boost Pad Stats On Screen");
    EXPECT_TRUE(plugin->padStatsEnabled);
    EXPECT_EQ(setting("boostStats_Enable").getIntValue(), 1);
    EXPECT_EQ(setting("padStats_Enable").getIntValue(), 1);
    EXPECT_FALSE(plugin->renderEnabled);
}

TEST_F(SettingsPageTest, MirrorsFollowOnlyTheChangeCallbacks) {
    // A host that has dropped the plug-in's callbacks: the setting changes, the mirror does not.
    host.removeRegistrationsOf(owner);
    // With the callbacks dropped, the click still writes render_Enable, so renderEnabled staying
    // false shows that the mirror changes only through them.
    click("Turn On Overlay");
    EXPECT_EQ(setting("render_Enable").getIntValue(), 1);
    EXPECT_FALSE(plugin->renderEnabled);
}

TEST_F(SettingsPageTest, FramesWithoutAClickWriteNothing) {
    open("Stats");
    open("Full Stats");
    // Drag Mode is not among the eight settings, so ticking it must leave the count at zero.
    countAllSets();
    const auto slider = rectOf("X Location");
    const auto checkbox = rectOf("Turn On Overlay");
    hover(slider.centerX(), slider.centerY());
    hover(checkbox.centerX(), checkbox.centerY());
    hover(kOutsideX, kOutsideY);
    // Drag mode on, but the button stays up.
    click("Drag Mode");
    ASSERT_TRUE(dragMode);
    hover(kOutsideX, kOutsideY);
    frame();
    // Drag mode alone shows the move pointer away from every window; moving the overlay also needs
    // the button down.
    EXPECT_EQ(screen.pointerShape(), "move");
    EXPECT_EQ(totalSets(), 0);
}

TEST_F(SettingsPageTest, XLocationDraggedToItsRightEndWrites5000) {
    const auto slider = rectOf("X Location");
    // Dragged 300 past the slider's end, X clamps at 5000, and Y keeps its default of 900.
    dragItemTo("X Location", slider.maxX + 300.0f, slider.centerY());
    EXPECT_EQ(floatOf("overlayXPosition"), 5000.0f);
    EXPECT_EQ(floatOf("overlayYPosition"), 900.0f);
}

TEST_F(SettingsPageTest, OverlayScaleStaysWithinZeroAndFive) {
    const auto slider = rectOf("Overlay Scale");
    // Going 500 beyond either end clamps the scale to 5, then to 0.
    dragItemTo("Overlay Scale", slider.maxX + 500.0f, slider.centerY());
    EXPECT_EQ(floatOf("overlayScale"), 5.0f);
    dragItemTo("Overlay Scale", slider.minX - 500.0f, slider.centerY());
    EXPECT_EQ(floatOf("overlayScale"), 0.0f);
}

TEST_F(SettingsPageTest, DragModeOverNoWindowPutsTheOverlayAtThePointer) {
    click("Drag Mode");
    // A press away from any window puts the overlay at the pointer, here (1500, 500).
    pressAt(kOutsideX, kOutsideY);
    EXPECT_EQ(floatOf("overlayXPosition"), kOutsideX);
    EXPECT_EQ(floatOf("overlayYPosition"), kOutsideY);
    EXPECT_EQ(screen.pointerShape(), "move");

    // Every frame while the button stays down, unclamped (Dear ImGui keeps the pointer on whole pixels).
    screen.setPointer(5500.0f, -20.0f);
    // While the button is held, each frame follows the pointer past the slider's range: 5500 is
    // beyond the 5000 a slider drag stops at, and -20 is below zero.
    frame();
    EXPECT_EQ(floatOf("overlayXPosition"), 5500.0f);
    EXPECT_EQ(floatOf("overlayYPosition"), -20.0f);

    // After release, hovering elsewhere leaves X at 5500.
    release();
    hover(1700.0f, 300.0f);
    EXPECT_EQ(floatOf("overlayXPosition"), 5500.0f);
}

TEST_F(SettingsPageTest, DragModeOverTheSettingsWindowMovesNothing) {
    click("Drag Mode");
    const auto& window = Velmora::Sim::Screen::kSettingsWindow;
    const auto sets = countSets("overlayXPosition");
    // Over the window's empty lower part, and over one of its items.
    pressAt(window.centerX(), window.maxY - 20.0f);
    frame();
    EXPECT_NE(screen.pointerShape(), "move");
    release();
    const auto checkbox = rectOf("Turn On Overlay");
    pressAt(checkbox.maxX + 200.0f, checkbox.centerY());
    release();
    EXPECT_EQ(*sets, 0);
    // 1300 is the X default: neither press moved it, and no set happened.
    EXPECT_EQ(floatOf("overlayXPosition"), 1300.0f);
}

TEST_F(SettingsPageTest, DragModeActsOnlyWhileTheSectionIsOpen) {
    click("Drag Mode");
    // Clicking the header collapses the section. Drag mode stays ticked, but a press outside moves
    // nothing and the pointer stays an arrow.
    click("Overlay Settings");
    ASSERT_FALSE(isOpen("Overlay Settings"));
    pressAt(kOutsideX, kOutsideY);
    release();
    EXPECT_EQ(floatOf("overlayXPosition"), 1300.0f);
    EXPECT_EQ(screen.pointerShape(), "arrow");

    // Opening it again resumes without ticking the box again.
    open("Overlay Settings");
    pressAt(kOutsideX, kOutsideY);
    EXPECT_EQ(floatOf("overlayXPosition"), kOutsideX);
}

TEST_F(SettingsPageTest, SwitchesExplainThemselvesWhileHovered) {
    const struct {
        const char* control;
        const char* tooltip;
    } cases[] = {{"Turn On Overlay", "Toggles the on screen overlay"},
                 {"Enable Boost Stats On Screen", "Toggles on screen boost stats within a match."},
                 {"Enable Boost Pad Stats On Screen", "Toggles on screen boost pad stats within a match."},
                 {"Drag Mode", "Allows you to drag the interface with your mouse"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.control);
        // Each hovered switch shows exactly one tooltip line.
        EXPECT_EQ(hovering(c.control).tooltip, std::vector<std::string>{c.tooltip});
    }
    // A slider has none, and the page goes on below it as ever.
    const Velmora::Sim::ScreenCapture overSlider = hovering("X Location");
    EXPECT_TRUE(overSlider.tooltip.empty());
    // Drag Mode is still in the capture taken over the slider, and it is unchecked.
    const Velmora::Sim::ScreenItem* dragBox = Velmora::Sim::ScreenDriver::find(overSlider, "Drag Mode");
    ASSERT_NE(dragBox, nullptr);
    EXPECT_FALSE(dragBox->checked);

    // In drag mode the pointer over the window belongs to the window: no tooltip for the box.
    click("Drag Mode");
    EXPECT_TRUE(hovering("Drag Mode").tooltip.empty());
}

TEST_F(SettingsPageTest, PageShowsTheSectionsControlsInOrder) {
    const std::vector<std::string> lines = texts();
    // The first ten lines are the banner, the Overlay Settings controls with defaults 1300, 900
    // and 2, and the Stats header; lines after these are not checked.
    const std::vector<std::string> head(lines.begin(), lines.begin() + 10);
    EXPECT_EQ(head, (std::vector<std::string>{
                        "Plugin made by Orvendel Hit me up on Discord with any comments or concerns.",
                        "### Overlay Settings ###",
                        "[ ] Turn On Overlay",
                        "[ ] Enable Boost Stats On Screen",
                        "[ ] Enable Boost Pad Stats On Screen",
                        "{ 1300.000 } X Location",
                        "{ 900.000 } Y Location",
                        "{ 2.000 } Overlay Scale",
                        "[ ] Drag Mode",
                        "### Stats ###",
                    }));
}

// The page drawn for a host that knows every setting but one; the plug-in
// registered nothing itself.
std::vector<std::string> pageWithout(const std::string& missing) {
    // Called both before and after, so whatever page state it clears neither leaks in from earlier
    // tests nor out to later ones.
    resetPageState();
    Velmora::Host::HostState bare;
    auto settings = bare.cvarManagerFor(bare.newOwner());
    for (const std::string& name : kAllSettings) {
        if (name != missing) settings->registerCvar(name, name == "amountOfGamesToTrack" ? "5" : "0");
    }
    // onLoad is never called, so the only settings are the ones registered just above.
    auto page = std::make_shared<Quellix>();
    page->cvarManagerPtr = settings;
    page->gameWrapperPtr = bare.gameWrapperFor(settings->owner());
    // A fresh Screen of its own, separate from any fixture's.
    Velmora::Sim::Screen screen;
    auto lines = screen.pageTexts(*page, "Quellix");
    resetPageState();
    return lines;
}

TEST(SettingsPageMissingSetting, EndsTheSectionAtItsControlAndStillDrawsStats) {
    const std::vector<std::string> controls = {"[ ] Turn On Overlay",     "[ ] Enable Boost Stats On Screen",
                                               "[ ] Enable Boost Pad Stats On Screen", "{ 0.000 } X Location",
                                               "{ 0.000 } Y Location",   "{ 0.000 } Overlay Scale",
                                               "[ ] Drag Mode"};
    const struct {
        const char* missing;
        std::size_t controlsShown;
    } cases[] = {{"render_Enable", 0},    {"boostStats_Enable", 1}, {"padStats_Enable", 2},
                 {"overlayXPosition", 3}, {"overlayYPosition", 4},  {"overlayScale", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.missing);
        std::vector<std::string> expected = {
            "Plugin made by Orvendel Hit me up on Discord with any comments or concerns.",
            "### Overlay Settings ###"};
        // The cast gives a signed count for the iterator arithmetic.
        expected.insert(expected.end(), controls.begin(), controls.begin() + static_cast<long>(c.controlsShown));
        expected.push_back("### Stats ###");
        // Stats still follows, and its first control shows the 5 registered for
        // amountOfGamesToTrack.
        expected.push_back("{ 5 } Amount Of Previous Games");
        const std::vector<std::string> lines = pageWithout(c.missing);
        ASSERT_GE(lines.size(), expected.size());
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + static_cast<long>(expected.size())),
                  expected);
    }
}

}  // namespace
}  // namespace quellix_test
