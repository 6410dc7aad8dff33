#include <gtest/gtest.h>

#include <filesystem>

#include "stats/stats_format.h"
#include "support/plugin_fixture.h"

namespace {

const std::string kMissingFile =
    "Could not open requested file..... Usually means first time startup so file hasn't been made yet";

using MatchCommitTest = PluginFixture;

TEST_F(MatchCommitTest, FirstStartWithoutAFile) {
    mainMenu();
    mainMenu();
    EXPECT_EQ(console(), std::vector<std::string>{kMissingFile});
    EXPECT_TRUE(plugin->gameHistory.empty());
    EXPECT_EQ(plugin->overallAverages, GameRecord{});

    matchStart();
    matchEnd();
    EXPECT_EQ(readFileBytes(statsFile()), "0\r\n0\r\n0\r\nL\r\n");
    EXPECT_EQ(console().back(), "Game Stats Saved");
}

TEST_F(MatchCommitTest, ResultIsWonOnlyAfterAWin) {
    struct Case {
        char before;
        char committed;
    };
    for (const Case c : {Case{' ', 'L'}, Case{'\0', 'L'}, Case{'W', 'W'}, Case{'X', 'L'}}) {
        plugin->currentGame.result = c.before;
        matchEnd();
        EXPECT_EQ(plugin->gameHistory.back().result, c.committed) << int(c.before);
        EXPECT_EQ(plugin->currentGame.result, c.committed) << "the game in progress keeps its final result";
    }
}

TEST_F(MatchCommitTest, TheFileIsReadAtTheFirstMainMenuOnly) {
    writeFileBytes(statsFile(), "10\r\n1\r\n2\r\nW\r\n");
    mainMenu();
    writeFileBytes(statsFile(), "20\r\n1\r\n2\r\nL\r\n20\r\n1\r\n2\r\nL\r\n");
    mainMenu();
    mainMenu();
    ASSERT_EQ(plugin->gameHistory.size(), 1u);
    EXPECT_EQ(plugin->gameHistory[0], (GameRecord{2, 1, 10.0, 'W'}));
    EXPECT_EQ(plugin->winCount, 1);
    EXPECT_EQ(plugin->overallAverages, (GameRecord{2, 1, 10.0, '\0'}));
    EXPECT_TRUE(console().empty());
}

TEST_F(MatchCommitTest, AnEmptyFileReadsNothingSilently) {
    writeFileBytes(statsFile(), "");
    mainMenu();
    EXPECT_TRUE(plugin->gameHistory.empty());
    EXPECT_TRUE(console().empty());
}

TEST_F(MatchCommitTest, ALongFileIsCutTo25AtTheNextMatch) {
    std::string text;
    for (int i = 0; i < 40; ++i) text += std::to_string(i) + "\r\n1\r\n1\r\nL\r\n";
    writeFileBytes(statsFile(), text);
    mainMenu();
    EXPECT_EQ(plugin->gameHistory.size(), 40u);
    matchStart();
    stat("Win");
    matchEnd();
    ASSERT_EQ(plugin->gameHistory.size(), 25u);
    EXPECT_EQ(plugin->gameHistory.front().boostUsed, 16.0);
    GameHistory saved;
    parseStatsRecords(readFileBytes(statsFile()), saved);
    EXPECT_EQ(saved, plugin->gameHistory);
    EXPECT_EQ(saved.back().result, 'W');
}

TEST_F(MatchCommitTest, AMatchEndingBeforeTheFirstMainMenuKeepsTheStoredGames) {
    writeFileBytes(statsFile(), "10\r\n1\r\n2\r\nW\r\n20\r\n3\r\n4\r\nL\r\n");
    matchStart();
    matchEnd();
    EXPECT_EQ(readFileBytes(statsFile()), "10\r\n1\r\n2\r\nW\r\n20\r\n3\r\n4\r\nL\r\n0\r\n0\r\n0\r\nL\r\n");
    EXPECT_TRUE(plugin->statsLoaded);
    mainMenu();  // the reading is done: nothing is added twice
    EXPECT_EQ(plugin->gameHistory.size(), 3u);
    EXPECT_EQ(plugin->lossCount, 2);
}

TEST_F(MatchCommitTest, ASaveThatFailsKeepsTheOldFileAndStillReportsSaved) {
    writeFileBytes(statsFile(), "10\r\n1\r\n2\r\nW\r\n");
    mainMenu();
    // The temporary file cannot be made where a folder of that name stands.
    std::filesystem::create_directory(statsFile() + ".tmp");
    host.console.clear();
    matchStart();
    matchEnd();
    EXPECT_EQ(console(), (std::vector<std::string>{"Match Has Started", "Could not open requested file.....",
                                                    "Game Stats Saved"}));
    EXPECT_EQ(readFileBytes(statsFile()), "10\r\n1\r\n2\r\nW\r\n");
    EXPECT_EQ(plugin->gameHistory.size(), 2u) << "the game stays in memory for the next save";

    std::filesystem::remove(statsFile() + ".tmp");
    matchStart();
    matchEnd();
    EXPECT_EQ(readFileBytes(statsFile()), "10\r\n1\r\n2\r\nW\r\n0\r\n0\r\n0\r\nL\r\n0\r\n0\r\n0\r\nL\r\n");
}

TEST_F(MatchCommitTest, AFileInAMissingFolderCannotBeOpened) {
    plugin->statsFileName = dir.file("no-such-folder/QuellixStats.txt");
    mainMenu();
    matchEnd();
    EXPECT_EQ(console(), (std::vector<std::string>{kMissingFile, "Could not open requested file.....",
                                                    "Game Stats Saved"}));
}

TEST_F(MatchCommitTest, ASecondMatchEndCommitsTheSameGameAgain) {
    matchStart();
    stat("Win");
    matchEnd();
    matchEnd();
    ASSERT_EQ(plugin->gameHistory.size(), 2u);
    EXPECT_EQ(plugin->gameHistory[0], plugin->gameHistory[1]);
}

}  // namespace
