/*
 * Drives the plug-in's Stats page through UiFixture and checks the text it draws. That text covers
 * three averages lines, the Full Stats table listed newest first, the chooser for how many past
 * games count, and row selection. Tests add games with appendGame and call refreshAverages before
 * reading the page. texts() gives the drawn lines, which the helpers slice into the averages
 * block, the chooser line and the numbered table rows. The chooser preview, gamesChoiceIndex and
 * selectedGameRow persist between frames, and some tests clear them with resetPageState.
 */
#include <algorithm>
#include <string>
#include <vector>

#include "support/ui_fixture.h"

namespace quellix_test {
namespace {

// The chooser's label; chooserLine and choose find the chooser by this text.
const char* const kChooser = "Amount Of Previous Games";

class StatsPageTest : public UiFixture {
protected:
    // Finished games, oldest first: game i has i small pads, i % 4 big pads and
    // 10 * i boost, and every third one is won.
    void holdGames(int count) {
        // For example, game 6 has 6 small pads, 2 big pads and boost 60, and is won.
        for (int i = 1; i <= count; ++i) {
            plugin->appendGame(game(i, i % 4, 10.0 * i, i % 3 == 0 ? 'W' : 'L'));
        }
        plugin->refreshAverages();
    }

    // The lines of the page from the first averages line on.
    std::vector<std::string> statsLines() {
        std::vector<std::string> lines = texts();
        // rfind with position 0 matches only at the start, so it tests for a prefix.
        const auto first = std::find_if(lines.begin(), lines.end(),
                                        [](const std::string& l) { return l.rfind("Averages From Past", 0) == 0; });
        // EXPECT, not ASSERT, because ASSERT cannot be used in a function returning a value. When
        // the line is missing, the result is empty.
        EXPECT_NE(first, lines.end());
        return std::vector<std::string>(first, lines.end());
    }

    std::string chooserLine() {
        for (const std::string& line : texts()) {
            if (line.find(kChooser) != std::string::npos) return line;
        }
        return "(no chooser)";
    }

    // Table rows: the lines that start with a row number.
    std::vector<std::string> rows() {
        std::vector<std::string> found;
        for (const std::string& line : texts()) {
            // Row numbers start at 1, so the header and averages lines never pass this test.
            if (!line.empty() && line[0] >= '1' && line[0] <= '9') found.push_back(line);
        }
        return found;
    }

    void choose(const std::string& entry) {
        open("Stats");
        click(kChooser);
        click(entry);
    }
};

TEST_F(StatsPageTest, AveragesLinesReadExactly) {
    plugin->appendGame(game(7, 3, 100.5, 'W'));
    plugin->appendGame(game(4, 2, 50.25, 'L'));
    plugin->appendGame(game(9, 0, 10.0, 'L'));
    plugin->refreshAverages();

    const std::vector<std::string> lines = statsLines();
    ASSERT_GE(lines.size(), 3u);
    // Boosts 100.5, 50.25 and 10.0 average 160.75 / 3 = 53.583333. Pad averages are truncated to
    // whole numbers: big pads 5 / 3 gives 1, small pads 20 / 3 gives 6.
    EXPECT_EQ(lines[0], "Averages From Past 3 Games - Boost Used: 53.583333 - Big Pads: 1 - Small Pads: 6");
    // Only the 100.5 game is a win. The losses average (50.25 + 10) / 2 = 30.125, big pads 2 / 2 =
    // 1, and small pads 13 / 2 truncated to 6.
    EXPECT_EQ(lines[1], "Averages From Wins - Games 1 - Boost Used: 100.500000 - Big Pads: 3 - Small Pads: 7");
    // No " - " between "Losses" and "Games" on this one.
    EXPECT_EQ(lines[2], "Averages From Losses Games 2 - Boost Used: 30.125000 - Big Pads: 1 - Small Pads: 6");
}

TEST_F(StatsPageTest, TableListsTheTrackedGamesNewestFirst) {
    plugin->appendGame(game(7, 3, 100.5, 'W'));
    plugin->appendGame(game(4, 2, 50.25, 'L'));
    plugin->appendGame(game(9, 0, 10.0, 'X'));  // edited file: neither won nor lost
    plugin->refreshAverages();

    std::vector<std::string> lines = statsLines();
    // Drops the three averages lines, leaving the table's link, header and rows.
    const std::vector<std::string> table(lines.begin() + 3, lines.end());
    // Row 1 is the newest game, and the 'X' game shows as "Loss".
    EXPECT_EQ(table, (std::vector<std::string>{
                         "> Full Stats",
                         "Game (Recent -> Least Recent) Game Result Total Boost Used Big Pads Small Pads",
                         "1 Loss 10.000000 0 9",
                         "2 Loss 50.250000 2 4",
                         "3 Win 100.500000 3 7",
                     }));
    EXPECT_EQ(plugin->gameHistory.size(), 3u) << "the table walks a copy";
}

TEST_F(StatsPageTest, TracksOnlyTheNewestGamesToTrack) {
    holdGames(25);
    set("amountOfGamesToTrack", "10");
    const std::vector<std::string> lines = statsLines();
    // The 10 newest are games 16 to 25. Boosts 160 to 250 average 205, small pads 205 / 10
    // truncate to 20, and big pads 13 / 10 give 1.
    EXPECT_EQ(lines[0].rfind("Averages From Past 10 Games - Boost Used: 205.000000 - Big Pads: 1 - Small Pads: 20", 0),
              0u)
        << lines[0];
    const std::vector<std::string> table = rows();
    ASSERT_EQ(table.size(), 10u);
    // Row 1 is game 25: boost 250, 25 % 4 = 1 big pad, 25 small pads, and a loss because 25 is not
    // a multiple of 3. Row 10 is game 16.
    EXPECT_EQ(table.front(), "1 Loss 250.000000 1 25");
    EXPECT_EQ(table.back(), "10 Loss 160.000000 0 16");
}

TEST_F(StatsPageTest, EmptyHistoryShowsZerosAndABareTable) {
    // With no games, every count and average shows 0, and the table has only its header.
    const std::vector<std::string> lines = statsLines();
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "Averages From Past 0 Games - Boost Used: 0.000000 - Big Pads: 0 - Small Pads: 0",
                         "Averages From Wins - Games 0 - Boost Used: 0.000000 - Big Pads: 0 - Small Pads: 0",
                         "Averages From Losses Games 0 - Boost Used: 0.000000 - Big Pads: 0 - Small Pads: 0",
                         "> Full Stats",
                         "Game (Recent -> Least Recent) Game Result Total Boost Used Big Pads Small Pads",
                     }));
}

TEST_F(StatsPageTest, ChoosingFifteenWritesItAndMovesThePreview) {
    holdGames(20);
    // Before any choice, the preview reads 5.
    EXPECT_EQ(chooserLine(), "{ 5 } Amount Of Previous Games");
    // A counter of writes to the setting, so the test can see that each choice writes it once.
    const auto sets = countSets("amountOfGamesToTrack");

    choose("15");
    EXPECT_EQ(*sets, 1);
    EXPECT_EQ(setting("amountOfGamesToTrack").getStringValue(), "15");
    EXPECT_EQ(plugin->gamesToTrack, 15);
    // "15" is the chooser's third entry.
    EXPECT_EQ(gamesChoiceIndex, 2);
    EXPECT_EQ(chooserLine(), "{ 15 } Amount Of Previous Games");
    // The table now shows 15 of the 20 games held.
    EXPECT_EQ(rows().size(), 15u);

    // Choosing the current entry writes it again.
    choose("15");
    EXPECT_EQ(*sets, 2);
}

TEST_F(StatsPageTest, PreviewFollowsTheUsersChoiceNotTheSetting) {
    choose("10");
    set("amountOfGamesToTrack", "25");
    // The preview keeps the user's 10 while gamesToTrack follows the setting to 25.
    EXPECT_EQ(chooserLine(), "{ 10 } Amount Of Previous Games");
    EXPECT_EQ(plugin->gamesToTrack, 25);
}

TEST_F(StatsPageTest, ChooserStartsAtTheStoredSettingsEntry) {
    const struct {
        const char* stored;
        const char* preview;
    } cases[] = {{"20", "{ 20 } Amount Of Previous Games"},
                 {"5", "{ 5 } Amount Of Previous Games"},
                 {"7", "{ 5 } Amount Of Previous Games"},
                 {"25", "{ 25 } Amount Of Previous Games"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // Clears the page state so the chooser reads the stored setting afresh.
        resetPageState();
        set("amountOfGamesToTrack", c.stored);
        EXPECT_EQ(chooserLine(), c.preview);
        // Read once: later changes of the setting leave it alone.
        set("amountOfGamesToTrack", "15");
        EXPECT_EQ(chooserLine(), c.preview);
    }
}

TEST_F(StatsPageTest, GamesToTrackWidensAndNarrowsWithoutLosingGames) {
    holdGames(3);
    choose("10");
    EXPECT_EQ(plugin->gamesToTrack, 10);
    // gamesToTrack is 10 but only 3 games are held, so the line says "Past 3". Boosts 10, 20, 30
    // average 20, and big and small pads 1, 2, 3 average 2.
    EXPECT_EQ(statsLines()[0], "Averages From Past 3 Games - Boost Used: 20.000000 - Big Pads: 2 - Small Pads: 2");

    holdGames(25);  // 28 appended, the oldest dropped: games 4..25 of the second run are the newest
    ASSERT_EQ(plugin->gameHistory.size(), 25u);
    choose("25");
    choose("5");
    EXPECT_EQ(plugin->gameHistory.size(), 25u);
    // The newest five are games 21 to 25: boosts average 230, small pads 23, big pads (1 + 2 + 3 +
    // 0 + 1) / 5 truncated to 1.
    EXPECT_EQ(statsLines()[0],
              "Averages From Past 5 Games - Boost Used: 230.000000 - Big Pads: 1 - Small Pads: 23");
    // Games 21 and 24 are wins and the other three are losses, counted only over the five tracked
    // out of the 25 held.
    EXPECT_EQ(plugin->winCount + plugin->lossCount, 5);
}

TEST_F(StatsPageTest, ClickingARowHighlightsItAcrossTheRow) {
    holdGames(5);
    open("Stats");
    open("Full Stats");
    // -1 means no row is selected.
    EXPECT_EQ(selectedGameRow, -1);

    click("2");
    // Labels start at 1 and selectedGameRow at 0, so clicking "2" selects 1.
    EXPECT_EQ(selectedGameRow, 1);
    click("2");
    EXPECT_EQ(selectedGameRow, 1) << "a second click keeps the row";

    // The whole row answers, not only its number.
    const auto row3 = rectOf("3");
    // A point near the right edge of row 3, away from its number.
    clickAt(row3.maxX - 10.0f, row3.centerY());
    EXPECT_EQ(selectedGameRow, 2);

    // The highlight belongs to the row number: a new game moves under it.
    plugin->appendGame(game(1, 1, 1.0, 'W'));
    frame();
    EXPECT_EQ(selectedGameRow, 2);
}

// Built without the fixture, so no amountOfGamesToTrack setting exists, and the page leaves out
// the averages and the chooser.
TEST(StatsPageMissingSetting, WithoutGamesToTrackOnlyTheTableIsDrawn) {
    resetPageState();
    Velmora::Host::HostState bare;
    auto settings = bare.cvarManagerFor(bare.newOwner());
    auto page = std::make_shared<Quellix>();
    page->cvarManagerPtr = settings;
    page->gameWrapperPtr = bare.gameWrapperFor(settings->owner());
    page->appendGame(game(1, 2, 3.0, 'W'));
    Velmora::Sim::Screen screen;
    // The row "1 Win 3.000000 2 1" shows boost 3, 2 big pads and 1 small pad.
    EXPECT_EQ(screen.pageTexts(*page, "Quellix"),
              (std::vector<std::string>{
                  "Plugin made by Orvendel Hit me up on Discord with any comments or concerns.",
                  "### Overlay Settings ###",
                  "### Stats ###",
                  "> Full Stats",
                  "Game (Recent -> Least Recent) Game Result Total Boost Used Big Pads Small Pads",
                  "1 Win 3.000000 2 1",
              }));
    // Cleared again so this page's state does not carry into later tests.
    resetPageState();
}

}  // namespace
}  // namespace quellix_test
