#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/png_picture.h"
#include "support/temp_dir.h"
#include "support/ui_fixture.h"

namespace quellix_test {
namespace {

// The settings window's background and the table's lines (half-transparent
// separator colour over it), as the host's style draws them.
bool isWindowBackground(Rgba p) {
    return p.r == 20 && p.g == 23 && p.b == 31;
}
bool isLine(Rgba p) {
    return p.r >= 55 && p.r <= 100 && p.b >= 70 && p.b <= 115 && p.b > p.r;
}

// The "Full Stats" table of the settings page in a picture of the screen.
class TablePictureTest : public UiFixture {
protected:
    static constexpr int kRowPitch = 27;  // pixels from one row of the table to the next
    TempDir dir;

    PngPicture pictureWithGames(int games) {
        for (int i = 1; i <= games; ++i) plugin->appendGame(game(i, i % 4, 10.0 * i, i % 3 == 0 ? 'W' : 'L'));
        plugin->refreshAverages();
        set("amountOfGamesToTrack", std::to_string(games));
        screen.openSections();
        frame();
        firstRow = rectOf("1");
        const std::string path = dir.file("table.png");
        EXPECT_EQ(screen.screenshot(host, plugin.get(), title, path), "");
        return PngPicture::load(path);
    }

    // The x of each column border: the pixel columns that are a line all
    // through the first three rows (no column of glyph edges is).
    std::vector<int> borders(const PngPicture& picture) const {
        std::vector<int> xs;
        for (int x = static_cast<int>(firstRow.minX); x < static_cast<int>(firstRow.maxX); ++x) {
            bool line = true;
            for (int y = static_cast<int>(firstRow.minY); y < static_cast<int>(firstRow.maxY) + 2 * kRowPitch; ++y) {
                line = line && !isWindowBackground(picture.at(x, y));
            }
            if (line && isLine(picture.at(x, static_cast<int>(firstRow.centerY())))) xs.push_back(x);
        }
        return xs;
    }

    // The unbroken run of line pixels through (x, y): its first and last row.
    static std::pair<int, int> runThrough(const PngPicture& picture, int x, int y) {
        int top = y;
        while (top > 0 && isLine(picture.at(x, top - 1))) --top;
        int bottom = y;
        while (bottom + 1 < picture.height && isLine(picture.at(x, bottom + 1))) ++bottom;
        return {top, bottom};
    }

    // Whether pixel row y is a rule across the table, from its left end to its right end.
    bool isRule(const PngPicture& picture, int y) const {
        return picture.count(static_cast<int>(firstRow.minX), y, static_cast<int>(firstRow.maxX), y + 1, isLine) ==
               static_cast<int>(firstRow.maxX - firstRow.minX);
    }

    Velmora::Sim::ScreenRect firstRow;
};

TEST_F(TablePictureTest, BordersRunUnbrokenFromTheTopRuleToTheLastRuleAndStopThere) {
    const PngPicture picture = pictureWithGames(10);
    ASSERT_FALSE(picture.empty());
    const std::vector<int> xs = borders(picture);
    ASSERT_EQ(xs.size(), 4u) << "five columns, four borders";
    for (const int x : xs) {
        SCOPED_TRACE(x);
        const auto [top, bottom] = runThrough(picture, x, static_cast<int>(firstRow.centerY()));
        EXPECT_TRUE(isRule(picture, top)) << "the border starts on the rule above the header, row " << top;
        EXPECT_LT(top, static_cast<int>(firstRow.minY) - 15) << "above the header";
        EXPECT_TRUE(isRule(picture, bottom)) << "the border ends on a rule, row " << bottom;
        EXPECT_NEAR(bottom, firstRow.maxY + 9 * kRowPitch, 6) << "the rule under the tenth row";
        EXPECT_TRUE(isWindowBackground(picture.at(x, bottom + 1))) << "nothing hangs below it";
    }
    // Every rule of the table spans its whole width: one above and one below the
    // header, and one under each of the ten rows.
    int rules = 0;
    for (int y = static_cast<int>(firstRow.minY) - 40; y < static_cast<int>(firstRow.maxY) + 10 * kRowPitch; ++y) {
        rules += isRule(picture, y) ? 1 : 0;
    }
    EXPECT_EQ(rules, 12);
}

TEST_F(TablePictureTest, ATableCutByTheWindowKeepsItsBordersDownToTheWindowsEdge) {
    const PngPicture picture = pictureWithGames(25);
    ASSERT_FALSE(picture.empty());
    const std::vector<int> xs = borders(picture);
    ASSERT_EQ(xs.size(), 4u);
    const int windowBottom = static_cast<int>(Velmora::Sim::Screen::kSettingsWindow.maxY);
    for (const int x : xs) {
        SCOPED_TRACE(x);
        const auto [top, bottom] = runThrough(picture, x, static_cast<int>(firstRow.centerY()));
        EXPECT_TRUE(isRule(picture, top));
        EXPECT_GE(bottom, windowBottom - 6) << "the table goes on below the window's edge";
        EXPECT_LT(bottom, windowBottom);
    }
}

}  // namespace
}  // namespace quellix_test
