// Quellix Trends' settings page, drawn by the built library through real Dear
// ImGui: the games and metric choosers, the chart's bars and their rows, the
// session line, the match in progress and the overlay's switch.
#include <cstdio>
#include <string>
#include <vector>

#include "support/png_picture.h"
#include "support/trends_page_fixture.h"

namespace {

const std::string kHeader =
    "ended_utc,mode,result,duration_s,boost_used,bpm,collected,overfill,empty_pct,full_pct,avg_boost,big_pads,"
    "small_pads\n";

// Stored game n (1..30): two a day from 2026-03-01, every third one won,
// boost per minute 100 n and overfill n.
std::string storedGame(int n) {
    char row[200];
    std::snprintf(row, sizeof row,
                  "2026-03-%02dT%02d:00:00Z,online,%c,300.000,%d.000,%d.000,%d.000,%d.000,%d.500,2.000,40.000,%d,%d\n",
                  1 + (n - 1) / 2, 18 + (n - 1) % 2, n % 3 == 0 ? 'W' : 'L', 5 * n, 100 * n, 4 * n, n, n % 10,
                  n % 4, n % 7);
    return row;
}

std::string season(int games) {
    std::string file = kHeader;
    for (int n = 1; n <= games; ++n) file += storedGame(n);
    return file;
}

std::string barName(int n) {
    return "bar " + std::to_string(n);
}

class TrendsPageTest : public TrendsPageFixture {
protected:
    // The bars drawn: "bar 1" to "bar N", and none after.
    int barCount() {
        int count = 0;
        while (find({barName(count + 1)})) ++count;
        return count;
    }
};

TEST_F(TrendsPageTest, GamesChooserSetsHowManyNewestGamesAreCharted) {
    loadWith(season(30));
    const struct {
        const char* choice;
        int bars;
        const char* line;
    } cases[] = {
        {nullptr, 25, "Boost Per Minute: newest 25 of 30 games"},
        {"10", 10, "Boost Per Minute: newest 10 of 30 games"},
        {"100", 30, "Boost Per Minute: newest 30 of 30 games"},
        {"50", 30, "Boost Per Minute: newest 30 of 30 games"},
        {"25", 25, "Boost Per Minute: newest 25 of 30 games"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice ? c.choice : "at load");
        if (c.choice) choose("Games", c.choice);
        EXPECT_TRUE(hasLine(c.line));
        EXPECT_EQ(barCount(), c.bars);
    }
    // Oldest on the left, in equal steps.
    const auto first = rectOf({"bar 1"});
    const auto second = rectOf({"bar 2"});
    const auto last = rectOf({"bar 25"});
    EXPECT_LT(first.maxX, last.minX);
    EXPECT_NEAR(second.minX - first.minX, (last.minX - first.minX) / 24.0f, 0.5f);
}

TEST_F(TrendsPageTest, MetricChooserSetsTheChartedFigure) {
    loadWith(season(30));
    EXPECT_TRUE(hasLine("Boost Per Minute - this session: no games yet - all time: 1550.0 over 30 games"));
    choose("Metric", "Overfill");
    EXPECT_TRUE(hasLine("Overfill: newest 25 of 30 games"));
    EXPECT_TRUE(hasLine("Overfill - this session: no games yet - all time: 15.5 over 30 games"));
    choose("Metric", "Time On Empty (%)");
    EXPECT_TRUE(hasLine("Time On Empty (%) - this session: no games yet - all time: 5.0% over 30 games"));
}

TEST_F(TrendsPageTest, HoveringABarShowsThatGamesRow) {
    loadWith(season(30));
    choose("Games", "10");
    const auto bar = rectOf({"bar 3"});  // the third of the newest ten: game 23
    // Anywhere in the bar's column, above the bar too.
    hover(bar.centerX(), bar.minY + 5.0f);
    std::vector<std::string> lines =
        screen.captureFrame(host, page, title, Velmora::Sim::Screen::CapturePointer::AsItIs).tooltip;
    const std::vector<std::string> row{
        "Game 23 of 30: Loss",       "ended_utc 2026-03-12T18:00:00Z", "mode online",       "result L",
        "duration_s 300.000",        "boost_used 115.000",            "bpm 2300.000",      "collected 92.000",
        "overfill 23.000",           "empty_pct 3.500",               "full_pct 2.000",    "avg_boost 40.000",
        "big_pads 3",                "small_pads 2",
    };
    EXPECT_EQ(lines, row);

    const auto newest = rectOf({"bar 10"});
    hover(newest.centerX(), newest.maxY - 2.0f);
    lines = screen.captureFrame(host, page, title, Velmora::Sim::Screen::CapturePointer::AsItIs).tooltip;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Game 30 of 30: Win"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "ended_utc 2026-03-15T19:00:00Z"), lines.end());
}

// In the picture: a green bar for each win and a red one for each loss.
TEST_F(TrendsPageTest, BarsAreGreenForWinsAndRedForLosses) {
    loadWith(season(30));
    choose("Games", "10");
    std::vector<Velmora::Sim::ScreenRect> bars;
    for (int n = 1; n <= 10; ++n) bars.push_back(rectOf({barName(n)}));
    const std::string path = dir.file("page.png");
    ASSERT_EQ(screen.screenshot(host, page, title, path), "");
    const PngPicture picture = PngPicture::load(path);
    ASSERT_FALSE(picture.empty());
    for (int n = 1; n <= 10; ++n) {
        const int game = 20 + n;
        const auto& bar = bars[static_cast<std::size_t>(n - 1)];
        const int x = static_cast<int>(bar.centerX());
        const int y = static_cast<int>(bar.maxY) - 3;  // just above the axis: every bar reaches it
        const Rgba p = picture.at(x, y);
        const bool green = p.g > 150 && p.r < 120 && p.b < 140;
        const bool red = p.r > 180 && p.g < 110 && p.b < 110;
        EXPECT_TRUE(game % 3 == 0 ? green : red)
            << "game " << game << " at (" << x << ", " << y << "): " << p.r << "," << p.g << "," << p.b;
    }
}

// A game whose value is 0 keeps a mark at the axis, and its row on hover: its
// slot does not look like the empty slot after the newest game.
TEST_F(TrendsPageTest, AGameOfValueZeroShowsAMarkAtTheAxis) {
    // Nine games, the last with no boost used at all (boost per minute 0), lost.
    std::string file = season(8);
    file += "2026-03-05T18:00:00Z,online,L,300.000,0.000,0.000,0.000,0.000,100.000,0.000,0.000,0,0\n";
    loadWith(file);
    const auto zeroSlot = rectOf({barName(9)});
    const auto before = rectOf({barName(8)});
    const float slotWidth = zeroSlot.minX - before.minX;
    const std::string path = dir.file("page.png");
    ASSERT_EQ(screen.screenshot(host, page, title, path), "");
    const PngPicture picture = PngPicture::load(path);
    ASSERT_FALSE(picture.empty());
    const int y = static_cast<int>(zeroSlot.maxY) - 2;  // just above the axis
    const Rgba zero = picture.at(static_cast<int>(zeroSlot.centerX()), y);
    const Rgba empty = picture.at(static_cast<int>(zeroSlot.centerX() + slotWidth), y);
    EXPECT_TRUE(zero.r > 180 && zero.g < 110 && zero.b < 110) << zero.r << "," << zero.g << "," << zero.b;
    EXPECT_TRUE(empty.r < 60 && empty.g < 60 && empty.b < 60) << empty.r << "," << empty.g << "," << empty.b;

    hover(zeroSlot.centerX(), zeroSlot.maxY - 2.0f);
    const auto lines = screen.captureFrame(host, page, title, Velmora::Sim::Screen::CapturePointer::AsItIs).tooltip;
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Game 9 of 9: Loss"), lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "bpm 0.000"), lines.end());
}

// The session's average beside all time's, and the match in progress live.
TEST_F(TrendsPageTest, SessionLineAndTheMatchInProgress) {
    loadWith(season(30));
    host.game.mode = Velmora::Host::GameMode::Online;
    EXPECT_TRUE(hasLine("No match in progress."));

    // 100 used in the first second, then a second on empty.
    matchStart();
    inputAfter(0.0, 100.0f);
    inputAfter(1.0, 0.0f);
    inputAfter(1.0, 0.0f);
    EXPECT_TRUE(hasLine("Match in progress: 2.0 s played - Boost Used 100.0 - Boost Per Minute 3000.0 - "
                        "Average Boost 50.0"));
    EXPECT_TRUE(hasLine("Collected 0.0 - Overfill 0.0 - Time On Empty 50.0% - Time Full 50.0% - Big Pads 0 - "
                        "Small Pads 0"));
    matchEnd();
    EXPECT_TRUE(hasLine("No match in progress."));
    // All time: (30 x 1550 + 3000) / 31 = 1596.8; the session is 87.9% above it.
    EXPECT_TRUE(hasLine("Boost Per Minute - this session: 3000.0 over 1 game - all time: 1596.8 over 31 games "
                        "(+87.9%)"));
    EXPECT_TRUE(hasLine("Boost Per Minute: newest 25 of 31 games"));
}

// Averages at the largest values the file holds, over every row it keeps:
// the sums neither overflow nor lose a digit (the sanitizer build checks the
// arithmetic too). The three oldest rows fall off the end as they are read.
TEST_F(TrendsPageTest, AveragesHoldAtTheLargestValuesAndTheFullRowCount) {
    const std::string largest =
        "2026-02-01T10:00:00Z,online,W,999999999999.999,999999999999.999,999999999999.999,999999999999.999,"
        "999999999999.999,999999999999.999,999999999999.999,999999999999.999,999999999999,999999999999\n";
    std::string file = "ended_utc,mode,result,duration_s,boost_used,bpm,collected,overfill,empty_pct,full_pct,avg_boost,"
                       "big_pads,small_pads\n";
    for (int i = 0; i < 10'003; ++i) file += largest;
    loadWith(file);
    EXPECT_TRUE(hasLine("Boost Per Minute - this session: no games yet - all time: 1000000000000.0 over 10000 games"));

    host.game.mode = Velmora::Host::GameMode::Online;
    matchStart();
    matchEnd();
    // (9,999 x 999999999999.999 + 0) / 10,000
    EXPECT_TRUE(hasLine("Boost Per Minute - this session: 0.0 over 1 game - all time: 999900000000.0 over 10000 games "
                        "(-100.0%)"));
}

TEST_F(TrendsPageTest, NoGamesYet) {
    loadWith(std::nullopt);
    EXPECT_TRUE(hasLine("Boost Per Minute: newest 0 of 0 games"));
    EXPECT_TRUE(hasLine("Boost Per Minute - this session: no games yet - all time: no games yet"));
    EXPECT_FALSE(find({"bar 1"}).has_value());
}

TEST_F(TrendsPageTest, OverlaySwitchWritesItsSetting) {
    loadWith(std::nullopt);
    click({"Show Trends Overlay"});
    EXPECT_EQ(host.cvars.find("trends_overlay_enable")->intValue, 1);
    EXPECT_TRUE(hasLine("[x] Show Trends Overlay"));
    click({"Show Trends Overlay"});
    EXPECT_EQ(host.cvars.find("trends_overlay_enable")->intValue, 0);
}

}  // namespace
