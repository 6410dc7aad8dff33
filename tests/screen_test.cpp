#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <imgui.h>

#include "sim/loader/plugin_loader.h"
#include "sim/render/screen_driver.h"
#include "scenario_runner.h"
#include "support/build_paths.h"
#include "support/png_picture.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"

namespace quellix_test {
namespace {

using Velmora::Host::GameMode;

bool isYellow(Rgba p) {
    return p.r > 200 && p.g > 200 && p.b < 90;
}
bool isPureBlue(Rgba p) {
    return p.r < 40 && p.g < 40 && p.b > 220;
}

class ScreenTest : public UiFixture {
protected:
    TempDir dir;

    PngPicture shoot(const std::string& name, Velmora::Plugin::PluginSettingsWindow* page) {
        const std::string path = dir.file(name);
        const std::string error = screen.screenshot(host, page, title, path);
        EXPECT_EQ(error, "");
        return PngPicture::load(path);
    }

    void overlayOn() {
        host.game.mode = GameMode::Online;
        set("render_Enable", "1");
        set("boostStats_Enable", "1");
        set("padStats_Enable", "1");
    }
};

TEST_F(ScreenTest, ScreenshotShowsTheOverlayInYellowWhereItIsPlaced) {
    PngPicture before = shoot("before.png", plugin.get());
    ASSERT_EQ(before.width, 1920);
    ASSERT_EQ(before.height, 1080);
    int yellowBefore = 0;
    before.box(1200, 850, 1920, 1080, isYellow, &yellowBefore);
    EXPECT_EQ(yellowBefore, 0) << "the game view itself has no overlay yellow";

    overlayOn();
    const PngPicture after = shoot("after.png", plugin.get());
    // Line 1 at (1300, 900), 30 pixels tall at scale 2; line 4 starts at y 1050.
    int count = 0;
    const auto first = after.box(1250, 880, 1920, 945, isYellow, &count);
    EXPECT_GT(count, 500);
    EXPECT_NEAR(first.minX, 1300.0f, 4.0f);
    EXPECT_GE(first.minY, 900.0f);
    EXPECT_LE(first.maxY, 931.0f);
    const auto last = after.box(1250, 1040, 1920, 1080, isYellow, &count);
    EXPECT_GT(count, 300);
    EXPECT_GE(last.minY, 1050.0f);
    // Nothing yellow left of the overlay or above it.
    after.box(0, 700, 1290, 1080, isYellow, &count);
    EXPECT_EQ(count, 0);
    after.box(1200, 700, 1920, 895, isYellow, &count);
    EXPECT_EQ(count, 0);
}

// A window's frame draws again only what changed since the last one, and then
// exactly the pixels a whole picture of the same frame has.
TEST_F(ScreenTest, AWindowFrameDrawsOnlyWhatChangedAndTheWholePicturesPixels) {
    using Velmora::Sim::Screen;
    Screen whole;  // fed the same, each frame a whole picture
    const std::vector<Velmora::Sim::SettingsPage> pages{{plugin.get(), title}};
    const auto both = [&](const std::function<void(Screen&)>& input) {
        input(screen);
        input(whole);
    };
    const struct {
        const char* what;
        std::function<void()> change;
        bool changes;
        double mostDrawn;  // the share of the picture drawn again, at most
    } steps[] = {
        {"the first frame", [] {}, true, 1.0},
        {"nothing", [] {}, false, 0.0},
        {"the pointer onto the game view", [&] { both([](Screen& s) { s.setPointer(1500, 300); }); }, true, 0.02},
        {"the pointer a little further", [&] { both([](Screen& s) { s.setPointer(1540, 320); }); }, true, 0.02},
        {"nothing again", [] {}, false, 0.0},
        // Its text's size joins the font atlas: a new atlas, a whole new picture.
        {"the overlay turned on", [&] { overlayOn(); }, true, 1.0},
        {"the car boosting, the tank lower",
         [&] {
             host.game.boost().boostAmount = 40.0f;
             host.game.boost().boosting = true;
         },
         true, 0.3},
        {"the pointer onto the first header", [&] { both([](Screen& s) { s.setPointer(300, 117); }); }, true, 0.3},
        {"the button down on it", [&] { both([](Screen& s) { s.setButton(true); }); }, true, 1.0},
        {"and up: the section opens", [&] { both([](Screen& s) { s.setButton(false); }); }, true, 1.0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.change();
        const Velmora::Sim::WindowPicture picture =
            screen.windowFrame(host, pages, 1920, 1080, Velmora::Sim::Letterbox{});
        ASSERT_EQ(whole.screenshot(host, pages, dir.file("whole.png")), "");
        const PngPicture expected = PngPicture::load(dir.file("whole.png"));
        ASSERT_EQ(picture.width, expected.width);
        ASSERT_EQ(picture.height, expected.height);
        EXPECT_EQ(picture.changed, step.changes);
        double drawn = 0;
        for (const PictureRect& rect : picture.changedRects) drawn += double(rect.x1 - rect.x0) * (rect.y1 - rect.y0);
        EXPECT_LE(drawn, step.mostDrawn * 1920 * 1080);
        int wrong = 0;
        for (int y = 0; y < expected.height; ++y) {
            for (int x = 0; x < expected.width; ++x) {
                const std::uint32_t p = picture.pixels[static_cast<std::size_t>(y) * picture.width + x];
                wrong += expected.at(x, y).sameColour(Rgba{int(p & 0xff), int((p >> 8) & 0xff), int((p >> 16) & 0xff), 255})
                             ? 0
                             : 1;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}

TEST_F(ScreenTest, CanvasTextFollowsItsScaleColourAndShadow) {
    // A drawable of the host's own: blue text at two scales over the bright
    // pitch, the second without shadow.
    host.gameWrapperFor(Velmora::Host::kHostOwner)->RegisterDrawable([](CanvasWrapper canvas) {
        canvas.SetColor(LinearColor{0.0f, 0.0f, 255.0f, 255.0f});
        canvas.SetPosition(Vector2F{1300.0f, 740.0f});
        canvas.DrawString("HHHH", 1.0f, 1.0f, true, false);
        canvas.SetPosition(Vector2F{1300.0f, 800.0f});
        canvas.DrawString("HHHH", 3.0f, 3.0f, false, false);
    });
    const PngPicture picture = shoot("canvas.png", nullptr);
    const auto small = picture.box(1250, 720, 1920, 790, isPureBlue);
    const auto large = picture.box(1250, 795, 1920, 900, isPureBlue);
    const float smallHeight = small.maxY - small.minY;
    const float largeHeight = large.maxY - large.minY;
    EXPECT_GE(smallHeight, 9.0f);
    EXPECT_LE(smallHeight, 16.0f);
    EXPECT_NEAR(largeHeight / smallHeight, 3.0f, 0.35f);
    // Glyphs are fitted to whole pixels at each height, so widths scale less exactly.
    EXPECT_NEAR((large.maxX - large.minX) / (small.maxX - small.minX), 3.0f, 0.6f);

    // The shadowed text has dark, unblue pixels along it; the other has none.
    const auto shadowPixels = [&](const Velmora::Sim::ScreenRect& r) {
        int count = 0;
        picture.box(static_cast<int>(r.minX), static_cast<int>(r.minY), static_cast<int>(r.maxX) + 2,
                    static_cast<int>(r.maxY) + 2,
                    [](Rgba p) { return p.r + p.g + p.b < 110 && p.b < 100; }, &count);
        return count;
    };
    EXPECT_GT(shadowPixels(small), 5);
    EXPECT_EQ(shadowPixels(large), 0);
}

TEST_F(ScreenTest, ScreenshotHasTheScreensSizeAndShowsTheSettingsWindow) {
    Velmora::Sim::Screen small(1280, 720);
    const std::string withPage = dir.file("page.png");
    const std::string withoutPage = dir.file("nopage.png");
    ASSERT_EQ(small.screenshot(host, plugin.get(), title, withPage), "");
    ASSERT_EQ(small.screenshot(host, nullptr, title, withoutPage), "");
    const PngPicture page = PngPicture::load(withPage);
    const PngPicture game = PngPicture::load(withoutPage);
    ASSERT_EQ(page.width, 1280);
    ASSERT_EQ(page.height, 720);
    // Inside the window the pictures differ; well outside it they are the same.
    EXPECT_GT(page.differing(game, 60, 60, 1100, 660), 100000);
    EXPECT_EQ(page.differing(game, 1200, 0, 1280, 720), 0);
}

TEST_F(ScreenTest, PicturesAndTextsLeaveTheLiveFramesAlone) {
    frame();
    EXPECT_FALSE(isOpen("Overlay Settings"));
    EXPECT_FALSE(find("Turn On Overlay").has_value()) << "a closed section's items are not on the page";
    EXPECT_FALSE(texts().empty());
    EXPECT_EQ(screen.screenshot(host, plugin.get(), title, dir.file("shot.png")), "");
    frame();
    EXPECT_FALSE(isOpen("Overlay Settings"));
    EXPECT_FALSE(isOpen("Stats"));

    screen.openSections();
    frame();
    EXPECT_TRUE(isOpen("Overlay Settings"));
    EXPECT_TRUE(isOpen("Stats"));
    EXPECT_TRUE(isOpen("Full Stats"));
    const auto checkbox = rectOf("Turn On Overlay");
    EXPECT_TRUE(Velmora::Sim::Screen::kSettingsWindow.contains(checkbox.minX, checkbox.minY));
    EXPECT_TRUE(Velmora::Sim::Screen::kSettingsWindow.contains(checkbox.maxX - 1, checkbox.maxY - 1));
}

// A second page beside Quellix's, with a header of a label Quellix's page has too.
class SecondPage : public Velmora::Plugin::PluginSettingsWindow {
public:
    void drawSettingsPage() override {
        ++draws;
        ImGui::TextUnformatted("second page");
        if (ImGui::CollapsingHeader("Stats")) {
            ImGui::TextUnformatted("second stats");
        }
    }
    std::string settingsPageTitle() override { return "Second"; }
    void useGuiContext(Velmora::Plugin::GuiContextHandle context) override {
        ImGui::SetCurrentContext(reinterpret_cast<ImGuiContext*>(context));
    }

    int draws = 0;
};

class TwoPagesTest : public ScreenTest {
protected:
    SecondPage second;
    std::vector<Velmora::Sim::SettingsPage> pages{{plugin.get(), "Quellix"}, {&second, "Second"}};

    void frameBoth() { screen.frame(host, pages); }
    std::optional<Velmora::Sim::ScreenRect> findIn(const std::string& page, const std::vector<std::string>& idPath) {
        return screen.itemRect(pages, page, idPath);
    }
    // A click at the centre of the box, seen by the frames of both pages.
    void clickBoth(const Velmora::Sim::ScreenRect& box) {
        screen.setPointer(box.centerX(), box.centerY());
        frameBoth();
        screen.setButton(true);
        frameBoth();
        screen.setButton(false);
        frameBoth();
    }
    Velmora::Sim::ScreenRect tab(const std::string& pageTitle) {
        const auto rect = screen.tabRect(pageTitle);
        EXPECT_TRUE(rect.has_value()) << pageTitle;
        return rect.value_or(Velmora::Sim::ScreenRect{});
    }
};

TEST_F(TwoPagesTest, EachPageHasATabAndItsOwnItemsAndOnlyTheChosenOneIsDrawn) {
    frameBoth();
    EXPECT_EQ(screen.shownPage(), "Quellix") << "the first tab, until another is clicked";
    // Dear ImGui draws a tab bar's tabs from its second frame: the window's first
    // frame on screen is its second, so that the tabs are there to be clicked.
    EXPECT_TRUE(screen.tabRect("Quellix").has_value());
    frameBoth();
    const auto quellixTab = tab("Quellix");
    const auto secondTab = tab("Second");
    EXPECT_FALSE(screen.tabRect("Third").has_value());
    EXPECT_TRUE(Velmora::Sim::Screen::kSettingsWindow.contains(quellixTab.minX, quellixTab.minY));
    EXPECT_LE(quellixTab.maxX, secondTab.minX) << "in the order given";
    EXPECT_EQ(quellixTab.minY, secondTab.minY);

    // Quellix's page below the tab bar; the other page is not called.
    const auto stats = findIn("Quellix", {"Stats"});
    ASSERT_TRUE(stats.has_value());
    EXPECT_GE(stats->minY, quellixTab.maxY);
    EXPECT_FALSE(findIn("Second", {"Stats"}).has_value());
    EXPECT_EQ(second.draws, 0);

    clickBoth(secondTab);
    EXPECT_EQ(screen.shownPage(), "Second");
    EXPECT_GT(second.draws, 0);
    EXPECT_FALSE(findIn("Quellix", {"Stats"}).has_value());
    const auto secondStats = findIn("Second", {"Stats"});
    ASSERT_TRUE(secondStats.has_value());
    // One label, two headers: opening the second page's leaves Quellix's closed.
    clickBoth(*secondStats);
    EXPECT_TRUE(screen.isOpen("Second", {"Stats"}));
    EXPECT_FALSE(screen.isOpen("Quellix", {"Stats"}));

    clickBoth(quellixTab);
    EXPECT_EQ(screen.shownPage(), "Quellix");
    const int draws = second.draws;
    frameBoth();
    EXPECT_EQ(second.draws, draws) << "the page of a tab not chosen is not called";

    // Alone again, Quellix's page has no tab bar and its items are where they always are.
    frame();
    EXPECT_FALSE(screen.tabRect("Quellix").has_value());
    const auto alone = rectOf({"Stats"});
    EXPECT_EQ(alone.minY, 135.0f);
    EXPECT_FALSE(isOpen({"Stats"}));
}

TEST_F(TwoPagesTest, APictureShowsTheTabsAndTheChosenTabsPage) {
    frameBoth();
    frameBoth();
    const auto quellixTab = tab("Quellix");
    const auto secondTab = tab("Second");
    // A point of each tab's own colour, left of its label.
    const float y = quellixTab.centerY();
    const float quellixX = quellixTab.minX + 3.0f;
    const float secondX = secondTab.minX + 3.0f;

    const PngPicture alone = shoot("alone.png", plugin.get());
    ASSERT_EQ(screen.screenshot(host, pages, dir.file("first.png")), "");
    const PngPicture first = PngPicture::load(dir.file("first.png"));
    EXPECT_EQ(second.draws, 0) << "the picture draws the chosen page only";
    clickBoth(secondTab);
    screen.setPointer(1000.0f, 780.0f);  // off the tab (a tab under the pointer is lit), low in the window
    ASSERT_EQ(screen.screenshot(host, pages, dir.file("second.png")), "");
    const PngPicture chosenSecond = PngPicture::load(dir.file("second.png"));
    ASSERT_EQ(chosenSecond.width, 1920);

    // The chosen tab stands out, and the other takes the colour it had.
    const Rgba chosen = first.at(static_cast<int>(quellixX), static_cast<int>(y));
    const Rgba other = first.at(static_cast<int>(secondX), static_cast<int>(y));
    EXPECT_FALSE(chosen.sameColour(other)) << "the chosen tab has a colour of its own";
    EXPECT_TRUE(chosen == chosenSecond.at(static_cast<int>(secondX), static_cast<int>(y)));
    EXPECT_TRUE(other == chosenSecond.at(static_cast<int>(quellixX), static_cast<int>(y)));

    // Below the tab bar, the two pictures show two pages; outside the window, the same game.
    const int top = static_cast<int>(quellixTab.maxY) + 4;
    EXPECT_GT(first.differing(chosenSecond, 60, top, 1100, 500), 20000);
    EXPECT_EQ(first.differing(chosenSecond, 1200, 0, 1920, 1080), 0);
    // Quellix's page alone starts higher than under the tab bar.
    EXPECT_GT(alone.differing(first, 60, 60, 1100, 500), 20000);
}

TEST_F(ScreenTest, DrivesThePageOfTheBuiltLibraryThroughItsOwnDearImGui) {
    const std::string path = builtPluginPath();
    Velmora::Host::HostState loadedHost;
    Velmora::Sim::PluginLoader loader(loadedHost);
    ASSERT_EQ(loader.load(path), "");
    auto page = loader.plugin().settingsWindow;
    ASSERT_NE(page, nullptr);
    const std::string pageTitle = page->settingsPageTitle();

    Velmora::Sim::Screen hostScreen;
    hostScreen.openSections();
    hostScreen.frame(loadedHost, page.get(), pageTitle);
    Velmora::Sim::ScreenDriver person(hostScreen, loadedHost, page.get(), pageTitle);
    const Velmora::Sim::ScreenCapture seen = person.look();
    const Velmora::Sim::ScreenItem* checkbox = Velmora::Sim::ScreenDriver::find(seen, "Turn On Overlay");
    ASSERT_NE(checkbox, nullptr);
    EXPECT_EQ(checkbox->kind, Velmora::Sim::ItemKind::Checkbox);
    EXPECT_EQ(person.click("Turn On Overlay"), "");
    EXPECT_EQ(loadedHost.cvars.find("render_Enable")->intValue, 1);

    const std::vector<std::string> lines = hostScreen.pageTexts(*page, pageTitle);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[2], "[x] Turn On Overlay");
    page.reset();
    loader.unload();
}

// Pictures show what a person sees: a click that opens a section changes the
// picture there, and nowhere else.
TEST(ScreenPictures, AClickThatOpensASectionChangesThePictureOnlyWhereItOpened) {
    TempDir dir;
    const PlayOutcome outcome = playScenario(dir, "screenshot before.png\nclick \"Stats\"\nscreenshot after.png\n");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const PngPicture before = PngPicture::load(dir.file("before.png"));
    const PngPicture after = PngPicture::load(dir.file("after.png"));
    ASSERT_EQ(before.width, 1920);
    ASSERT_EQ(after.width, 1920);

    // The section's content: the chooser and the averages below the header (y 135..158).
    EXPECT_GT(before.differing(after, 48, 160, 1170, 290), 20000);
    // The header under the pointer, lit as hovered, and the pointer itself at its middle (610, 146).
    EXPECT_GT(before.differing(after, 48, 135, 1170, 158), 1000);
    int pointerWhite = 0;
    after.box(610, 146, 624, 166, [](Rgba p) { return p.r > 240 && p.g > 240 && p.b > 240; },
              &pointerWhite);
    EXPECT_GT(pointerWhite, 20);
    before.box(610, 146, 624, 166, [](Rgba p) { return p.r > 240 && p.g > 240 && p.b > 240; },
               &pointerWhite);
    EXPECT_EQ(pointerWhite, 0) << "no pointer before it ever moved";

    // Everything else is as it was: above the header, below the section, beside the window.
    EXPECT_EQ(before.differing(after, 0, 0, 1920, 134), 0);
    EXPECT_EQ(before.differing(after, 0, 300, 1920, 1080), 0);
    EXPECT_EQ(before.differing(after, 1181, 0, 1920, 1080), 0);
}

// The game view alone shows what the window hides, the overlay under it included.
TEST(ScreenPictures, TheGameViewAloneShowsWhatTheWindowHides) {
    TempDir dir;
    const PlayOutcome outcome = playScenario(dir,
                                             "mode online\nset render_Enable 1\nset padStats_Enable 1\n"
                                             "set overlayXPosition 300\nset overlayYPosition 300\n"
                                             "screenshot all.png\nscreenshot view.png game\n");
    ASSERT_EQ(outcome.status, 0) << outcome.err;
    const PngPicture all = PngPicture::load(dir.file("all.png"));
    const PngPicture view = PngPicture::load(dir.file("view.png"));
    int yellow = 0;
    all.box(40, 40, 1180, 820, isYellow, &yellow);
    EXPECT_EQ(yellow, 0) << "the overlay's lines are under the window";
    view.box(290, 390, 900, 520, isYellow, &yellow);
    EXPECT_GT(yellow, 500);
    EXPECT_GT(all.differing(view, 40, 40, 1180, 820), 500000);
    EXPECT_EQ(all.differing(view, 1181, 0, 1920, 1080), 0);
    EXPECT_EQ(all.differing(view, 0, 821, 1920, 1080), 0);
}

}  // namespace
}  // namespace quellix_test
