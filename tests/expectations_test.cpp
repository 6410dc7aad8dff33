// `expect` lines through the real player and Quellix.so: each kind holding and
// failing, what a failure says at its line, and that the scenario goes on.
#include "sim/scenario/expectations.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "scenario_runner.h"

namespace {

// One case of the suite. name becomes the test's name through the lambda at the end of the
// instantiation, so it must keep to letters, digits and underscores as gtest names require.
// scenario is the text that play writes to s.scenario. An empty err means the run must exit 0 with
// nothing on standard error.
struct ExpectCase {
    std::string name;
    std::string scenario;
    std::string err;  // standard error: every failure, in line order
};

// Replaces each occurrence of from and resumes the search just past the inserted text, so a to
// that contains from is never scanned again. With folder F, "s.scenario:5: x" becomes
// "F/s.scenario:5: x", and the next search starts after that prefix rather than finding the
// s.scenario: inside it. Both calls here pass a non-empty from.
std::string replaceAll(std::string text, const std::string& from, const std::string& to) {
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// gtest finds this by argument-dependent lookup and calls it to print a parameter in its messages;
// printing the name alone keeps the many-line scenario and error text out of them.
void PrintTo(const ExpectCase& c, std::ostream* out) {
    *out << c.name;
}

// A scenario in its own folder (scenarios/, with the files it compares with)
// played in another (work/, where QuellixStats.txt lands).
class ExpectationsTest : public ::testing::TestWithParam<ExpectCase> {
protected:
    // Builds what the FilesInTheWorkingFolder case meets. Under work/, where the player runs,
    // there is a directory and a named pipe. Under scenarios/ there are three files that same-as
    // reads relative to the scenario's folder. want/absent.stats is never made, so the same-as
    // that names it can only fail as unreadable.
    void SetUp() override {
        std::filesystem::create_directories(dir.path() / "scenarios");
        std::filesystem::create_directories(dir.path() / "work/folder");
        // A fifo, not a plain file: an expect file on it has to report the kind without reading
        // it, because opening an empty pipe for reading could wait for a writer. ASSERT_EQ in
        // SetUp stops this test if mkfifo fails.
        ASSERT_EQ(::mkfifo(dir.file("work/fifo").c_str(), 0600), 0);
        // A line longer than a read's chunk, and a line after it.
        writeFileBytes(dir.file("work/long.txt"), std::string(100'000, 'x') + "\r\nend");
        std::filesystem::create_directories(dir.path() / "scenarios/want");
        // Twelve bytes in four CRLF lines, the same as QuellixStats.txt after the scenario's one
        // win. That is why same-as holds here and expect no file reports a file of 12 bytes.
        writeFileBytes(dir.file("scenarios/want/won.stats"), "0\r\n1\r\n0\r\nW\r\n");
        writeFileBytes(dir.file("scenarios/want/won-lf.stats"), "0\n1\n0\nW\n");
        writeFileBytes(dir.file("scenarios/want/won-twice.stats"), "0\r\n1\r\n0\r\nW\r\n0\r\n1\r\n0\r\nW\r\n");
    }

    // Writes the scenario to scenarios/s.scenario and runs the player on it with the Quellix
    // plug-in and work/ as its working folder. expect file paths resolve in work/, and same-as
    // paths resolve beside the scenario. Standard output, standard error and exit status come back
    // together.
    PlayOutcome play(const std::string& scenario) {
        const std::string path = dir.file("scenarios/s.scenario");
        writeFileBytes(path, scenario);
        PlayOutcome outcome;
        outcome.status = runSim({"play", path, "--plugin", quellixPluginPath(), "--workdir", dir.file("work")},
                                outcome.out, outcome.err);
        return outcome;
    }

    // gtest builds a new fixture for each test, so each case gets its own folders and never sees
    // another case's files.
    TempDir dir;
};

// Each case is judged on all of standard error at once, so a message's wording, the order of
// messages and any extra line all count.
TEST_P(ExpectationsTest, HoldOrSayWhatWasThereInstead) {
    const PlayOutcome outcome = play(GetParam().scenario);
    // Failures name the scenario as given, and a file it compares with from its folder.
    const std::string folder = dir.file("scenarios");
    // The player is given the scenario's full path, so each s.scenario: prefix in the wanted text
    // gets the folder put before it. SCENARIOS is replaced by the same folder, as in the message
    // for the unreadable want/absent.stats.
    std::string err = replaceAll(replaceAll(GetParam().err, "s.scenario:", folder + "/s.scenario:"), "SCENARIOS", folder);
    EXPECT_EQ(outcome.err, err);
    // The wanted status comes from the case, not from what was printed: any wanted failure means
    // exit 1, and none means exit 0.
    EXPECT_EQ(outcome.status, GetParam().err.empty() ? 0 : 1);
    // A failure is of its step alone: the scenario plays on to its end.
    EXPECT_TRUE(outcome.out.ends_with("[console] Quellix Out!\n")) << outcome.out;
}

// One test per case, named from ExpectCase::name by the lambda, as in
// EachKind/ExpectationsTest.HoldOrSayWhatWasThereInstead/ItemsOnScreen. In the wanted messages, a
// count such as "the nearest of 18 lines of the pages" is how many lines, texts, calls or items
// the failed expect looked through.
INSTANTIATE_TEST_SUITE_P(
    EachKind, ExpectationsTest,
    ::testing::Values(
        ExpectCase{"ConsoleLinesInTheOrderLogged", R"(expect console "Quellix loaded!!"   # logged while loading
mode online
match-start
expect console "Match *"
expect console "Match Has Started"   # line 4 found it
expect no console "Match*"
match-start
expect no console "Match Has Started"
stat Win
match-end
expect console "YOU WON THE GAME!"   # several lines, in the order logged
expect console "Game Stats Saved"
expect console "Match Has Started"   # logged before what line 12 found
match-start
stat Win
expect console "Game Stats Saved"    # a failure finds nothing: the next looks where it looked
expect console "YOU WON THE GAME!"
)",
                   "s.scenario:5: expected console \"Match Has Started\", got no console line after the one line 4 "
                   "found\n"
                   "s.scenario:8: expected no console \"Match Has Started\", got \"Match Has Started\"\n"
                   "s.scenario:13: expected console \"Match Has Started\", got no console line after the one line "
                   "12 found\n"
                   "s.scenario:16: expected console \"Game Stats Saved\", got \"Match Has Started\", the nearest of "
                   "2 console lines after the one line 12 found\n"},
        ExpectCase{"ValuesAsTheConsoleShowsThem", R"(expect value render_Enable "0"
expect value overlayXPosition "1300"
set overlayScale 1.50
expect value overlayScale "1.50"     # the text as set
expect value overlayScale "1.5"
expect value amountOfGamesToTrack "*"
set amountOfGamesToTrack 40
expect value amountOfGamesToTrack "25"  # clamped to its limit
unset render_Enable
expect missing render_Enable
expect value render_Enable "0"
expect missing overlayScale
expect missing trends_overlay_x
)",
                   "s.scenario:5: expected value overlayScale \"1.5\", got \"1.50\"\n"
                   "s.scenario:11: expected value render_Enable \"0\", got no variable render_Enable\n"
                   "s.scenario:12: expected missing overlayScale, got \"1.50\"\n"},
        ExpectCase{"PageLinesTitlesIncluded", R"(mode online
main-menu
expect page "Averages From Past 0 Games - Boost Used: 0.000000 - Big Pads: 0 - Small Pads: 0"
match-start
pickup big
stat Win
match-end
expect page "== Quellix =="
expect page "Averages From Past 1 Games - Boost Used: 0.000000 - Big Pads: 1 - Small Pads: 0"
expect page "Averages From Wins - Games 1 - *"
expect page "{ 5 } Amount Of Previous Games"
expect page "Averages From Past 2 Games*"
)",
                   "s.scenario:12: expected page \"Averages From Past 2 Games*\", got \"Averages From Past 1 Games - "
                   "Boost Used: 0.000000 - Big Pads: 1 - Small Pads: 0\", the nearest of 18 lines of the pages\n"},
        ExpectCase{"OverlayOfTheLastFrame", R"(mode online
set render_Enable 1
set padStats_Enable 1
expect overlay "Total Big Pads: 0"   # no frame yet
frame
expect overlay "Total Big Pads: 0"
expect overlay "Total * Pads: 0"
pickup big
expect overlay "Total Big Pads: 1"   # the frame drew before the pad
frame
expect overlay "Total Big Pads: 1"
)",
                   "s.scenario:4: expected overlay \"Total Big Pads: 0\", got no text drawn in the last frame\n"
                   "s.scenario:9: expected overlay \"Total Big Pads: 1\", got \"Total Big Pads: 0\", the nearest of "
                   "2 texts of the last frame\n"},
        ExpectCase{"NothingDrawnThatMatches", R"(mode online
set render_Enable 1
expect no overlay "Total * Pads: *"  # no frame yet: nothing drawn at all
set padStats_Enable 1
frame
expect no overlay "Total Boost*"     # that line is off
expect no overlay "Total * Pads: *"
expect no item "Full Stats"          # in the closed section
expect no item "Stats"
)",
                   "s.scenario:7: expected no overlay \"Total * Pads: *\", got \"Total Big Pads: 0\"\n"
                   "s.scenario:9: expected no item \"Stats\", got \"Stats\"\n"},
        ExpectCase{"CanvasCallsOfTheLastFrame", R"(mode online
set render_Enable 1
set padStats_Enable 1
expect no canvas "*"                 # no frame yet
frame
expect canvas "SetColor 255 255 0 255"
expect canvas "SetPosition 1300 1050"
expect canvas "DrawString \"Total Big Pads: 0\" 2 2 true false"
set overlayXPosition 640
set overlayScale 3
frame
expect canvas "SetPosition 640 1125"      # the lines spread with the scale
expect canvas "DrawString \"Total Small Pads: *\" 3 3 * false"
expect no canvas "SetPosition 1300 *"
expect canvas "SetPosition 1300 1000"
set render_Enable 0
frame
expect no canvas "*"
expect canvas "DrawString *"
)",
                   "s.scenario:15: expected canvas \"SetPosition 1300 1000\", got \"SetPosition 640 1050\", the "
                   "nearest of 5 canvas calls of the last frame\n"
                   "s.scenario:19: expected canvas \"DrawString *\", got no canvas call in the last frame\n"},
        ExpectCase{"PagesDrawnAgainAfterEachChange", R"(expect page "[ ] Turn On Overlay"
expect page "{ 5 } Amount Of Previous Games"  # the same state: drawn once for both
set render_Enable 1
expect page "[x] Turn On Overlay"
click "Overlay Settings"
tick "Turn On Overlay"                # what the page itself changed
expect page "[x] Turn On Overlay"
untick "Turn On Overlay"
expect page "[ ] Turn On Overlay"
expect page "[x] Turn On Overlay"
)",
                   "s.scenario:10: expected page \"[x] Turn On Overlay\", got \"[ ] Turn On Overlay\", the nearest "
                   "of 17 lines of the pages\n"},
        ExpectCase{"ItemsOnScreen", R"(expect item "Stats"
expect item "Full Stats"             # its section is closed
click "Stats"
expect item "Full Stats"
expect item "Amount Of Previous Games"
expect item "Averages From Past * Games*"
)",
                   "s.scenario:2: expected item \"Full Stats\", got \"Stats\", the nearest of 3 items on screen\n"},
        ExpectCase{"FilesInTheWorkingFolder", R"(mode online
match-start
pickup big
stat Win
match-end
expect file QuellixStats.txt "W"     # a carriage return before the line feed is not part of the line
expect file QuellixStats.txt "W\r"
expect file QuellixStats.txt same-as want/won.stats
expect file QuellixStats.txt same-as want/won-lf.stats
expect file QuellixStats.txt same-as want/won-twice.stats
expect file QuellixStats.txt same-as want/absent.stats
expect no file QuellixStats.txt.bak
expect no file QuellixStats.txt
expect no file folder
expect file absent.txt "W"
expect file folder "W"
expect file fifo "W"                 # never waited on
expect file long.txt "x*x"           # read whole across chunks, the carriage return dropped
expect file long.txt "end"           # the last line needs no line feed
)",
                   "s.scenario:7: expected file QuellixStats.txt \"W\\r\", got \"W\", the nearest of 4 lines\n"
                   "s.scenario:9: expected file QuellixStats.txt same-as want/won-lf.stats, got \"0\\r\\n\" at line 1 "
                   "where want/won-lf.stats has \"0\\n\"\n"
                   "s.scenario:10: expected file QuellixStats.txt same-as want/won-twice.stats, got the end of the file "
                   "before line 5 where want/won-twice.stats has \"0\\r\\n\"\n"
                   "s.scenario:11: expected file QuellixStats.txt same-as want/absent.stats, but cannot read SCENARIOS/want/absent.stats: there is no such file\n"
                   "s.scenario:13: expected no file QuellixStats.txt, got a file of 12 bytes\n"
                   "s.scenario:14: expected no file folder, got a directory\n"
                   "s.scenario:15: expected file absent.txt \"W\", got no file absent.txt\n"
                   "s.scenario:16: expected file folder \"W\", got a directory\n"
                   "s.scenario:17: expected file fifo \"W\", got a fifo\n"}),
    [](const auto& test) { return test.param.name; });

}  // namespace
