// The velmora-sim program: its command line, the info report, and the real
// binary with its default plug-in.
#include "sim/cli.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "scenario_runner.h"
#include "support/text_lines.h"
#include "support/fault_site.h"
#include "support/png_picture.h"

namespace {

// Shared fixture for every test in this file: each test gets a fresh temporary folder, and two
// strings that each runSim call replaces with the program's standard output and standard error.
// Tests call runSim many times over, so every assertion reads only the latest run's text.
class VelmoraSimTest : public ::testing::Test {
protected:
    // dir holds every file a test writes through dir.file(...), and also serves as the --workdir
    // given to play, so statistics files and screenshots land here and not in the folder the tests
    // start from.
    TempDir dir;
    std::string out;
    std::string err;
};

// info on the built plug-in must print exactly the expected report, line for line and in order.
// The one line that depends on the build, sourceFile, is checked only by its start and end and
// then removed before the full comparison.
TEST_F(VelmoraSimTest, InfoDescribesTheLoadedPlugin) {
    ASSERT_EQ(runSim({"info", quellixPluginPath()}, out, err), 0) << err;
    EXPECT_EQ(err, "");
    // Splitting the output into lines lets the comparison below name the one line that differs,
    // where a comparison of whole strings would not.
    const std::vector<std::string> lines = linesOf(out);
    // The report's lines, in this order (the build path of the source varies).
    const std::vector<std::string> expected{
        "plug-in " + quellixPluginPath(),
        "record:",
        "  hostApiVersion  95",
        "  reserved0       0",
        "  classLabel      \"Quellix\"",
        "  displayName     \"Tracks Boost\"",
        "  versionLabel    \"1.0.0.721\"",
        "  kindFlags       1",
        "  reserved1       0",
        "  createEntry     getPlugin",
        "  releaseEntry    deleteMe",
        "settings page: \"Quellix\"",
        "console (1):",
        "  Quellix loaded!!",
        "variables (8):",
        "  name                  value    default  min  max  searchable  saved  on change  description",
        "  overlayXPosition      \"1300\"   \"1300\"   -    -    yes         yes    0          "
        "\"Set the postion of the overlay on the x axis\"",
        "  overlayYPosition      \"900\"    \"900\"    -    -    yes         yes    0          "
        "\"Set the position of the overlay on the y axis\"",
        "  overlayScale          \"2\"      \"2\"      -    -    yes         yes    0          "
        "\"Sets the scale of the overlay\"",
        "  cool_distance         \"200.0\"  \"200.0\"  -    -    yes         yes    0          "
        "\"Distance to place the ball above\"",
        "  amountOfGamesToTrack  \"5\"      \"5\"      5    25   yes         yes    1          "
        "\"How many games to track\"",
        "  render_Enable         \"0\"      \"0\"      -    -    yes         yes    1          "
        "\"Enables on screen stats\"",
        "  boostStats_Enable     \"0\"      \"0\"      -    -    yes         yes    1          "
        "\"Enables on screen Boost stats\"",
        "  padStats_Enable       \"0\"      \"0\"      -    -    yes         yes    1          "
        "\"Enables on screen Boost Pad stats\"",
        "hooks (8):",
        "  1  HookEventWithCallerPost<ServerWrapper>  \"Function TAGame.GFxHUD_TA.HandleStatEvent\"",
        "  2  HookEvent                               \"Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState\"",
        "  3  HookEventWithCallerPost<ActorWrapper>   \"Function TAGame.VehiclePickup_TA.EventPickedUp\"",
        "  4  HookEvent                               \"Function TAGame.GameEvent_Soccar_TA.EventMatchEnded\"",
        "  5  HookEvent                               \"Function TAGame.GFxData_MainMenu_TA.MainMenuAdded\"",
        "  6  HookEvent                               "
        "\"Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged\"",
        "  7  HookEvent                               \"Function GameEvent_Soccar_TA.Countdown.BeginState\"",
        "  8  HookEvent                               \"Function TAGame.Car_TA.SetVehicleInput\"",
        "drawables (1):",
        "  1  by \"Tracks Boost\"",
        "exported symbols (15):",
        "  _ZN7Velmora6Plugin13VelmoraPlugin6onLoadEv    function  Velmora::Plugin::VelmoraPlugin::onLoad()",
        "  _ZN7Velmora6Plugin13VelmoraPlugin8onUnloadEv  function  Velmora::Plugin::VelmoraPlugin::onUnload()",
        "  _ZN7Velmora6Plugin13VelmoraPluginC1EOS1_      function  "
        "Velmora::Plugin::VelmoraPlugin::VelmoraPlugin(Velmora::Plugin::VelmoraPlugin&&)",
        "  _ZN7Velmora6Plugin13VelmoraPluginC1ERKS1_     function  "
        "Velmora::Plugin::VelmoraPlugin::VelmoraPlugin(Velmora::Plugin::VelmoraPlugin const&)",
        "  _ZN7Velmora6Plugin13VelmoraPluginC1Ev         function  Velmora::Plugin::VelmoraPlugin::VelmoraPlugin()",
        "  _ZN7Velmora6Plugin13VelmoraPluginC2EOS1_      function  "
        "Velmora::Plugin::VelmoraPlugin::VelmoraPlugin(Velmora::Plugin::VelmoraPlugin&&)",
        "  _ZN7Velmora6Plugin13VelmoraPluginC2ERKS1_     function  "
        "Velmora::Plugin::VelmoraPlugin::VelmoraPlugin(Velmora::Plugin::VelmoraPlugin const&)",
        "  _ZN7Velmora6Plugin13VelmoraPluginC2Ev         function  Velmora::Plugin::VelmoraPlugin::VelmoraPlugin()",
        "  _ZN7Velmora6Plugin13VelmoraPluginD1Ev         function  Velmora::Plugin::VelmoraPlugin::~VelmoraPlugin()",
        "  _ZN7Velmora6Plugin13VelmoraPluginD2Ev         function  Velmora::Plugin::VelmoraPlugin::~VelmoraPlugin()",
        "  _ZN7Velmora6Plugin13VelmoraPluginaSEOS1_      function  "
        "Velmora::Plugin::VelmoraPlugin::operator=(Velmora::Plugin::VelmoraPlugin&&)",
        "  _ZN7Velmora6Plugin13VelmoraPluginaSERKS1_     function  "
        "Velmora::Plugin::VelmoraPlugin::operator=(Velmora::Plugin::VelmoraPlugin const&)",
        "  deleteMe                                      function",
        "  exports                                       object",
        "  getPlugin                                     function",
        "console at unload (1):",
        "  Quellix Out!",
    };
    // The report has exactly one line more than expected, and that line is sourceFile. This is an
    // ASSERT and not an EXPECT so that reading index 4 below can never run past the end of a short
    // report.
    ASSERT_EQ(lines.size(), expected.size() + 1) << out;
    // sourceFile sits at index 4, between reserved0 and classLabel in the record section. Only its
    // opening and its file name are fixed, because the folder it was built in varies.
    EXPECT_TRUE(lines[4].starts_with("  sourceFile      \"") && lines[4].ends_with("Quellix.cpp\"")) << lines[4];
    std::vector<std::string> rest = lines;
    // With that line gone, rest must equal expected exactly: every field value, every variable's
    // row and the numbering of hooks and drawables.
    rest.erase(rest.begin() + 4);
    EXPECT_EQ(rest, expected);
}

// Each path that cannot serve as a plug-in, whether a text file named .so or one of four fixture
// libraries, must fail both info and play with status 1, leave standard output empty and give
// exactly one line on standard error.
TEST_F(VelmoraSimTest, RefusedLibrariesGiveOneLineAndStatusOne) {
    const std::string notALibrary = dir.file("notes.so");
    writeFileBytes(notALibrary, "plain text\n");
    for (const std::string& path :
         {notALibrary, std::string(FIXTURE_NO_EXPORTS), std::string(FIXTURE_EXPORTS_NOTHING),
          std::string(FIXTURE_WRONG_VERSION), std::string(FIXTURE_NO_OBJECT)}) {
        // info refuses the library before it writes any part of the report, so out stays empty.
        EXPECT_EQ(runSim({"info", path}, out, err), 1) << path;
        EXPECT_EQ(out, "") << path;
        EXPECT_EQ(linesOf(err).size(), 1u) << err;
        EXPECT_TRUE(err.starts_with("velmora-sim: ")) << err;

        // The scenario parses cleanly, so the status 1 from play can only come from the refused
        // library. Parse errors give status 2 elsewhere in this file.
        const std::string scenario = dir.file("short.scenario");
        writeFileBytes(scenario, "mode online\nmatch-start\n");
        EXPECT_EQ(runSim({"play", scenario, "--plugin", path, "--workdir", dir.path().string()}, out, err), 1) << path;
        EXPECT_EQ(out, "") << path;
        EXPECT_EQ(linesOf(err).size(), 1u) << err;
    }
}

// A file that starts like a Windows DLL gets its own message, which tells the user which build to
// use, instead of the system loader's reason.
TEST_F(VelmoraSimTest, AWindowsDllIsNamedForWhatItIs) {
    // A DLL's first bytes, whatever follows: the loader's own text ("invalid ELF header") names no system.
    const std::string dll = dir.file("MyPlugin.dll");
    // Eight leading bytes plus 120 zero bytes make a 128-byte file. The test relies only on those
    // first bytes being recognised as a DLL's start.
    writeFileBytes(dll, std::string("MZ\x90\0\3\0\0\0", 8) + std::string(120, '\0'));
    EXPECT_EQ(runSim({"info", dll}, out, err), 1);
    // The whole message is fixed. It names the path and points either to the plug-in's .so or to
    // the Windows build of the program.
    EXPECT_EQ(err, "velmora-sim: cannot load " + dll +
                       ": it is a Windows DLL, and this velmora-sim runs on Linux: load a plug-in's .so here, or this "
                       "DLL with velmora-sim.exe (under Wine)\n");
    // Text that merely starts so is still the loader's to describe.
    const std::string text = dir.file("notes.so");
    // A one-byte file holding "M" shares only the first byte with a DLL. It must not be called a
    // DLL, so its message is whatever the loader says.
    writeFileBytes(text, "M");
    EXPECT_EQ(runSim({"info", text}, out, err), 1);
    EXPECT_EQ(err.find("Windows DLL"), std::string::npos) << err;
}

// Every malformed command line exits with status 2, writes nothing to standard output and writes
// exactly two lines to standard error: first the specific complaint, then a fixed pointer to
// --help.
TEST_F(VelmoraSimTest, BadCommandLinesGiveUsageAndStatusTwo) {
    // The scenario exists and is valid, so each case below fails only because of its arguments.
    const std::string scenario = dir.file("a.scenario");
    writeFileBytes(scenario, "mode online\n");
    // The cases are: no command, an unknown command, info with no path, an empty --plugin= value,
    // two plug-ins sharing a file name (from two folders, or the same path twice), play with no
    // scenario or with two, options missing their value, an option play does not take, play with
    // only a plug-in, and new with too few or too many arguments.
    const std::vector<std::vector<std::string>> cases{
        {},
        {"replay", scenario},
        {"info"},
        {"play", scenario, "--plugin="},
        // Scenarios call a plug-in by its file name: two of one name could not be told apart.
        {"play", scenario, "--plugin", "a/Quellix.so", "--plugin", "b/Quellix.so"},
        {"play", scenario, "--plugin", quellixPluginPath(), "--plugin", quellixPluginPath()},
        {"play"},
        {"play", scenario, scenario},
        {"play", scenario, "--plugin"},
        {"play", scenario, "--workdir"},
        {"play", scenario, "--workdir="},
        {"play", scenario, "--speed", "2"},
        {"play", "--plugin", quellixPluginPath()},
        {"new"},
        {"new", "Name", "dir", "more"},
    };
    for (const auto& args : cases) {
        // PrintToString puts the failing argument list into the message, since the loop would
        // otherwise not show which case failed.
        EXPECT_EQ(runSim(args, out, err), 2) << ::testing::PrintToString(args);
        EXPECT_EQ(out, "");
        const std::vector<std::string> lines = linesOf(err);
        ASSERT_EQ(lines.size(), 2u) << err;
        EXPECT_TRUE(lines[0].starts_with("velmora-sim: ")) << err;
        // The second line is the same for every case, word for word.
        EXPECT_EQ(lines[1], "velmora-sim: velmora-sim --help lists the commands");
    }
    // The help names every command of the scenario language and the exit statuses.
    EXPECT_EQ(runSim({"--help"}, out, err), 0);
    EXPECT_EQ(err, "");
    // Help is not an error: it goes to standard output with status 0 and starts with the usage of
    // info.
    EXPECT_TRUE(out.starts_with("usage: velmora-sim info PATH...\n")) << out;
    // Each entry must appear somewhere in the help. Trailing spaces and quotes make a match
    // stricter: "expect file NAME \"" needs the form with quoted contents, and "\nexit status: "
    // needs that heading at the start of a line.
    for (const char* command : {"mode ", "car ", "boost-component ", "tank ", "rate ", "can-activate ", "clock ",
                                "wait ", "main-menu", "match-start", "countdown", "match-end", "input", "activation",
                                "boost ", "pickup ", "stat ", "fire ", "set ", "unload", "load", "frame", "show overlay",
                                "show page", "show items", "screenshot ", "mouse ", "click ", "tick ", "untick ",
                                "choose ", "slide ", "drag ", "scroll ", "expect console ", "expect no console ",
                                "expect value ", "expect missing ", "expect page ", "expect overlay ", "expect item ",
                                "expect file NAME \"", "expect file NAME same-as ", "expect no file ",
                                "velmora-sim test PATH", "\nexit status: "}) {
        EXPECT_NE(out.find(command), std::string::npos) << command;
    }
    // The version text starts with major version 1 and ends with host API version 95, the same
    // number the info report gives as hostApiVersion.
    EXPECT_EQ(runSim({"--version"}, out, err), 0);
    EXPECT_TRUE(out.starts_with("velmora-sim 1.")) << out;
    EXPECT_TRUE(out.ends_with(" (host API version 95)\n")) << out;
}

// A scenario path that is not a readable regular file gives status 2 and one fixed line naming the
// path and the reason, with nothing on standard output.
TEST_F(VelmoraSimTest, AScenarioThatIsNoReadableFileGivesOneLineAndStatusTwo) {
    struct Case {
        std::string name;
        std::string path;
        std::string reason;
    };
    // A directory with a .scenario name, so only its file type can make it fail.
    std::filesystem::create_directory(dir.path() / "folder.scenario");
    // The fifo is created with owner read and write only. The assertion stops the test if creation
    // failed, because the fifo case would otherwise be testing a missing file.
    ASSERT_EQ(::mkfifo(dir.file("fifo.scenario").c_str(), 0600), 0);
    // /dev/zero gives endless zero bytes when read, so the program has to refuse it by its type
    // before reading it.
    const std::vector<Case> cases{
        {"Missing", dir.file("missing.scenario"), "there is no such file"},
        {"Directory", dir.file("folder.scenario"), "it is a directory, not a regular file"},
        // Opening a fifo with no writer would wait forever: it is refused without waiting.
        {"Fifo", dir.file("fifo.scenario"), "it is a fifo, not a regular file"},
        {"Device", "/dev/zero", "it is a device, not a regular file"},
    };
    // Each case gives a valid plug-in and workdir, so the reason in the message can come only from
    // the scenario path.
    for (const Case& c : cases) {
        EXPECT_EQ(runSim({"play", c.path, "--plugin", quellixPluginPath(), "--workdir", dir.path().string()}, out, err),
                  2)
            << c.name;
        EXPECT_EQ(out, "") << c.name;
        EXPECT_EQ(err, "velmora-sim: cannot read the scenario " + c.path + ": " + c.reason + "\n") << c.name;
    }
}

// Counts the flushes of what it is written, and where in the text they fall.
class FlushCountingBuffer : public std::streambuf {
public:
    // text collects every character written. The buffer never sets up a put area, so each
    // character arrives through overflow, one at a time.
    std::string text;
    // Each entry is text.size() at the moment of a flush, that is, how many characters had been
    // written when the stream was flushed.
    std::vector<std::size_t> flushedAt;

protected:
    // overflow appends c unless it is eof and returns not_eof(c), so the stream never sees a write
    // failure.
    int overflow(int c) override {
        if (c != traits_type::eof()) text += traits_type::to_char_type(c);
        return traits_type::not_eof(c);
    }
    // sync runs on each flush of the ostream, from std::flush, std::endl or unitbuf. Returning 0
    // reports success.
    int sync() override {
        flushedAt.push_back(text.size());
        return 0;
    }
};

// Velmora::Sim::run is called in the test's own process. Its last argument says whether standard
// output is a terminal: with a terminal it must flush after every line, and otherwise it flushes
// once at the end.
TEST_F(VelmoraSimTest, StandardOutputIsFlushedPerLineOnlyForATerminal) {
    const std::string scenario = dir.file("a.scenario");
    writeFileBytes(scenario, "mode online\nmatch-start\nshow page\nmatch-end\n");
    // args[0] stands in the place of the program name, as in a real argv. The scenario's show page
    // supplies enough lines to pass the ten-line check below.
    const std::vector<std::string> args{"velmora-sim", "play", scenario, "--plugin", quellixPluginPath(),
                                        "--workdir", dir.path().string()};
    // argv points into the strings in args, which live until the test ends, so these pointers stay
    // valid for both runs.
    std::vector<const char*> argv;
    for (const std::string& arg : args) argv.push_back(arg.c_str());
    for (const bool terminal : {false, true}) {
        SCOPED_TRACE(terminal ? "terminal" : "file");
        FlushCountingBuffer buffer;
        std::ostream stream(&buffer);
        std::ostringstream errors;
        ASSERT_EQ(Velmora::Sim::run(static_cast<int>(argv.size()), argv.data(), stream, errors, terminal), 0)
            << errors.str();
        // The number of '\n' characters is the number of whole lines written.
        const auto lines = static_cast<std::size_t>(std::count(buffer.text.begin(), buffer.text.end(), '\n'));
        ASSERT_GE(lines, 10u) << buffer.text;
        if (terminal) {
            // Each line as soon as it is whole, never a part of one.
            ASSERT_EQ(buffer.flushedAt.size(), lines + 1);  // and once at the end
            // Every flush lands right after a newline, never in the middle of a line. The at - 1
            // index is safe because the first line is at least one character long.
            for (std::size_t at : buffer.flushedAt) EXPECT_EQ(buffer.text[at - 1], '\n');
        } else {
            // For a file or pipe there is a single flush, after all of the text.
            EXPECT_EQ(buffer.flushedAt, std::vector<std::size_t>{buffer.text.size()}) << "once, at the end";
        }
    }
}

// ---- the host's wall, through the whole program and the fault fixture

const std::string kMatchStartHook = "hook \"Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState\"";

// What the player prints: console lines, and lines of its own ("[page] ...") as they are.
std::string transcript(const std::vector<std::string>& lines) {
    // The player's own page lines keep their "[page] " prefix as they are. Every other line is a
    // console line and gets "[console] " in front. For example, {"fixture: onLoad"} becomes
    // "[console] fixture: onLoad\n".
    std::string text;
    for (const std::string& line : lines) text += (line.starts_with("[page] ") ? line : "[console] " + line) + "\n";
    return text;
}

// Builds the console line expected when the fault fixture reports a call. For example, fx("hook")
// is "fixture: hook".
std::string fx(const std::string& call) {
    return "fixture: " + call;
}

// Every registration of the fixture in turn, then each again, then the
// fixture loaded afresh.
const std::string kEveryCall = R"(frame
match-start
set fault_value 1
show page
frame
match-start
set fault_value 2
set fault_site none
unload
load
match-start
)";

// The fixture's calls from the fresh load of kEveryCall on.
const std::vector<std::string> kFreshLoad{fx("onLoad"), fx("settingsPageTitle"), fx("hook"), fx("second hook"),
                                          fx("onUnload"), fx("releaseEntry")};

// lines is taken by value and returned with more appended, so the caller's vector is untouched and
// calls can nest: then(then(a, b), c) is a, then b, then c.
std::vector<std::string> then(std::vector<std::string> lines, const std::vector<std::string>& more) {
    lines.insert(lines.end(), more.begin(), more.end());
    return lines;
}

// One case of the fault test: the site the fixture throws at, the scenario to play, the whole
// expected console transcript, where the error line points, and the fault's console line.
struct PlayFault {
    std::string site;
    std::string scenario;
    std::vector<std::string> transcript;
    // Empty means the line starts "velmora-sim: ". Otherwise it holds the scenario line number,
    // and the prefix becomes the scenario path, a colon, that number and a colon.
    std::string where;  // how the player's line on standard error starts
    std::string fault;  // the console line of the fault
};

// gtest prints only the site when it describes a case, not every field of the transcript.
void PrintTo(const PlayFault& c, std::ostream* out) {
    *out << c.site;
}

// Joins the shared temporary folder and output strings with one PlayFault parameter per
// instantiation.
class PlayFaultTest : public VelmoraSimTest, public ::testing::WithParamInterface<PlayFault> {};

// With the fixture throwing at one site, play must exit with 1 and print the whole expected
// transcript: the fixture is unloaded at its fault, the rest of the scenario plays, and any later
// load starts it afresh. The fault must also appear once on standard error.
TEST_P(PlayFaultTest, OneLineThePluginUnloadedTheRestPlayedStatusOne) {
    const PlayFault& c = GetParam();
    const std::string scenario = dir.file("test.scenario");
    writeFileBytes(scenario, c.scenario);
    // site stays in scope until the end of the test body, so it covers the whole runSim call.
    const FaultSite site(c.site);
    EXPECT_EQ(runSim({"play", scenario, "--plugin", FIXTURE_FAULTY, "--workdir", dir.path().string()}, out, err), 1);
    EXPECT_EQ(out, transcript(c.transcript));
    // A fault raised while a scenario line runs points at that line, for example "PATH:2: " for
    // the match-start of kEveryCall. Faults outside any line, as when the run starts, start with
    // "velmora-sim: ".
    const std::string where = c.where.empty() ? "velmora-sim: " : scenario + ":" + c.where + ": ";
    EXPECT_EQ(err, where + c.fault + "\n");
}

// The fault line for a throw from the hook registered on the match-start event. The first hook
// case uses it both as a transcript line and as the expected error.
const std::string kHookFault = fixtureFault(kMatchStartHook, "fixture fault in hook");

INSTANTIATE_TEST_SUITE_P(
    Sites, PlayFaultTest,
    ::testing::Values(
        PlayFault{"hook", kEveryCall,
                  then({fx("onLoad"), fx("settingsPageTitle"), fx("drawable"), fx("useGuiContext"),
                        fx("drawSettingsPage"), fx("hook"), kHookFault, fx("onUnload"), fx("releaseEntry")},
                       kFreshLoad),
                  "2", kHookFault},
        PlayFault{"drawable", kEveryCall,
                  then({fx("onLoad"), fx("settingsPageTitle"), fx("drawable"),
                        fixtureFault("drawable", "fixture fault in drawable"), fx("onUnload"), fx("releaseEntry")},
                       kFreshLoad),
                  "1", fixtureFault("drawable", "fixture fault in drawable")},
        PlayFault{"change", kEveryCall,
                  then({fx("onLoad"), fx("settingsPageTitle"), fx("drawable"), fx("useGuiContext"),
                        fx("drawSettingsPage"), fx("hook"), fx("second hook"), fx("change"),
                        fixtureFault("change callback of \"fault_value\"", "fixture fault in change"),
                        fx("onUnload"), fx("releaseEntry")},
                       kFreshLoad),
                  "3", fixtureFault("change callback of \"fault_value\"", "fixture fault in change")},
        // Asked for when the run starts, before the first line.
        PlayFault{"settingsPageTitle", kEveryCall,
                  then({fx("onLoad"), fx("settingsPageTitle"),
                        fixtureFault("settingsPageTitle", "fixture fault in settingsPageTitle"), fx("onUnload"),
                        fx("releaseEntry")},
                       kFreshLoad),
                  "", fixtureFault("settingsPageTitle", "fixture fault in settingsPageTitle")},
        PlayFault{"useGuiContext", kEveryCall,
                  then({fx("onLoad"), fx("settingsPageTitle"), fx("drawable"), fx("useGuiContext"),
                        fixtureFault("useGuiContext", "fixture fault in useGuiContext"), fx("onUnload"),
                        fx("releaseEntry")},
                       kFreshLoad),
                  "1", fixtureFault("useGuiContext", "fixture fault in useGuiContext")},
        // Thrown with Dear ImGui's stacks open, inside a table in a child window: the frame completes.
        PlayFault{"drawSettingsPage", kEveryCall,
                  then({fx("onLoad"), fx("settingsPageTitle"), fx("drawable"), fx("useGuiContext"),
                        fx("drawSettingsPage"), fixtureFault("drawSettingsPage", "fixture fault in drawSettingsPage"),
                        fx("onUnload"), fx("releaseEntry")},
                       kFreshLoad),
                  "1", fixtureFault("drawSettingsPage", "fixture fault in drawSettingsPage")},
        PlayFault{"onLoad", "match-start\nset fault_site none\nunload\nload\nmatch-start\n",
                  then({fx("onLoad"), fixtureFault("onLoad", "fixture fault in onLoad"), fx("onUnload"),
                        fx("releaseEntry")},
                       kFreshLoad),
                  "", fixtureFault("onLoad", "fixture fault in onLoad")},
        PlayFault{"createEntry", "match-start\nframe\n", {fixtureFault("createEntry", "fixture fault in createEntry")},
                  "", fixtureFault("createEntry", "fixture fault in createEntry")},
        PlayFault{"onUnload", "unload\nload\nset fault_site none\nmatch-start\n",
                  then({fx("onLoad"), fx("settingsPageTitle"), fx("onUnload"),
                        fixtureFault("onUnload", "fixture fault in onUnload"), fx("releaseEntry")},
                       kFreshLoad),
                  "1", fixtureFault("onUnload", "fixture fault in onUnload")},
        PlayFault{"releaseEntry", "unload\nload\nset fault_site none\nmatch-start\n",
                  then({fx("onLoad"), fx("settingsPageTitle"), fx("onUnload"), fx("releaseEntry"),
                        fixtureFault("releaseEntry", "fixture fault in releaseEntry")},
                       kFreshLoad),
                  "1", fixtureFault("releaseEntry", "fixture fault in releaseEntry")},
        PlayFault{"hook", "set fault_kind other\nmatch-start\n",
                  {fx("onLoad"), fx("settingsPageTitle"), fx("hook"),
                   fixtureFault(kMatchStartHook, "an exception of type int, not a std::exception"), fx("onUnload"),
                   fx("releaseEntry")},
                  "2", fixtureFault(kMatchStartHook, "an exception of type int, not a std::exception")}),
    [](const auto& test) {
        // The site alone would name both hook cases alike, so the one whose scenario starts "set
        // fault_kind" gets the suffix NotAStdException.
        return test.param.site + (test.param.scenario.starts_with("set fault_kind") ? "NotAStdException" : "");
    });

TEST_F(VelmoraSimTest, APageThatThrowsInEveryKindOfFrameLetsTheFrameComplete) {
    // The live frame, the text capture and the picture each recover Dear ImGui's stacks.
    for (const std::string first : {"frame", "show page", "screenshot shot.png"}) {
        SCOPED_TRACE(first);
        // Removes the picture left by an earlier pass, so the check below sees only this pass.
        std::filesystem::remove(dir.file("shot.png"));
        const std::string scenario = dir.file("test.scenario");
        writeFileBytes(scenario, first + "\nframe\nshow page\nframe\n");
        const FaultSite site("drawSettingsPage");
        // Only one error line appears. The fixture is unloaded at its first fault, so the later
        // frame and show page lines have nothing of it to draw.
        EXPECT_EQ(runSim({"play", scenario, "--plugin", FIXTURE_FAULTY, "--workdir", dir.path().string()}, out, err), 1);
        EXPECT_EQ(err, scenario + ":1: " + fixtureFault("drawSettingsPage", "fixture fault in drawSettingsPage") + "\n");
        EXPECT_EQ(std::filesystem::exists(dir.file("shot.png")), first.starts_with("screenshot"));
    }
}

// At the leak site the page returns normally but leaves Dear ImGui's stacks open. The run still
// ends with status 0 and no error line. One console line, after the first frame's calls, lists the
// kinds of stack the host closed.
TEST_F(VelmoraSimTest, APageThatLeavesDearImGuiStacksOpenWithoutThrowingIsClosedByTheHostAndReportedOnce) {
    const std::string scenario = dir.file("test.scenario");
    writeFileBytes(scenario, "frame\nframe\nshow page\nscreenshot shot.png\nframe\n");
    const FaultSite site("leak");
    EXPECT_EQ(runSim({"play", scenario, "--plugin", FIXTURE_FAULTY, "--workdir", dir.path().string()}, out, err), 0);
    EXPECT_EQ(err, "");
    // The calls of one full frame: the drawable, then the page's context, then its drawing.
    const std::vector<std::string> drawn{fx("drawable"), fx("useGuiContext"), fx("drawSettingsPage")};
    std::vector<std::string> expected{fx("onLoad"), fx("settingsPageTitle")};
    // Innermost first, and once: the frames after it draw the page again, repaired as silently.
    expected = then(then(then(expected, drawn),
                         {"Plug-in \"Fault Fixture\" returned from drawSettingsPage with Dear ImGui's stacks open "
                          "(table, child window, tree node, ID, group, style variable, disabled block, item flag, "
                          "style colour, font); the host closes them after each call. Reported once."}),
                    drawn);
    // show page prints its heading, then calls the page and prints its text. The fixture's
    // drawable is not called here.
    expected = then(expected, {"[page] == Fault Fixture ==", fx("useGuiContext"), fx("drawSettingsPage"),
                               "[page] fixture page", "[page] > fixture section", "[page] | fixture cell |"});
    // The screenshot and the last frame each draw in full with no second report, and the fixture
    // is unloaded when the run ends.
    expected = then(then(then(expected, drawn), drawn), {fx("onUnload"), fx("releaseEntry")});
    EXPECT_EQ(out, transcript(expected));
    // The picture is still written after the host closes the page's open stacks.
    EXPECT_TRUE(std::filesystem::exists(dir.file("shot.png")));
}

// One case of the faulty-info test: where the fixture throws, the expected fault line, and whether
// a report still appears.
struct InfoFault {
    std::string site;
    std::string fault;
    // The report still appears when the fault comes after the plug-in started, at
    // settingsPageTitle or at onUnload. It does not appear for createEntry or onLoad.
    bool described;  // whether the report still comes, on standard output
};

// info on the fault fixture must put exactly the fault, prefixed "velmora-sim: ", on standard
// error and exit with 1, whether or not the report is printed.
TEST_F(VelmoraSimTest, InfoOfAFaultyPluginGivesOneLineOnStandardErrorAndStatusOne) {
    const std::vector<InfoFault> cases{
        {"createEntry", fixtureFault("createEntry", "fixture fault in createEntry"), false},
        {"onLoad", fixtureFault("onLoad", "fixture fault in onLoad"), false},
        {"settingsPageTitle", fixtureFault("settingsPageTitle", "fixture fault in settingsPageTitle"), true},
        {"onUnload", fixtureFault("onUnload", "fixture fault in onUnload"), true},
    };
    for (const InfoFault& c : cases) {
        SCOPED_TRACE(c.site);
        const FaultSite site(c.site);
        EXPECT_EQ(runSim({"info", FIXTURE_FAULTY}, out, err), 1);
        EXPECT_EQ(err, "velmora-sim: " + c.fault + "\n");
        EXPECT_EQ(out.starts_with("plug-in "), c.described) << out;
        // When the page title throws, the report marks the settings page as failed instead of
        // naming it.
        if (c.site == "settingsPageTitle") {
            EXPECT_NE(out.find("\nsettings page: unknown: the plug-in failed\n"), std::string::npos) << out;
        }
        // When onUnload throws, the unload section lists three lines: the call, its fault, and
        // then releaseEntry, which still runs after the failed onUnload.
        if (c.site == "onUnload") {
            EXPECT_TRUE(out.ends_with("console at unload (3):\n  fixture: onUnload\n  " + c.fault +
                                      "\n  fixture: releaseEntry\n"))
                << out;
        }
    }
    // With the site set to "none" the same library gives status 0 and no error, so the failures
    // above come from the site and nothing else.
    const FaultSite none("none");
    EXPECT_EQ(runSim({"info", FIXTURE_FAULTY}, out, err), 0);
    EXPECT_EQ(err, "");
}

// ---- several plug-ins: Quellix and the counter fixture, or the fault fixture

TEST_F(VelmoraSimTest, InfoOfSeveralPathsDescribesEachAsItIsAlone) {
    const std::string quellix = quellixPluginPath();
    const std::string counter = FIXTURE_COUNTER;
    // Each plug-in's report from a run by itself, kept as the reference for the combined runs.
    std::string alone[2];
    ASSERT_EQ(runSim({"info", quellix}, alone[0], err), 0) << err;
    ASSERT_EQ(runSim({"info", counter}, alone[1], err), 0) << err;
    ASSERT_TRUE(alone[1].starts_with("plug-in " + counter + "\n")) << alone[1];

    // Loaded together, each report shows only its own start, registrations and unloading, in load order.
    EXPECT_EQ(runSim({"info", quellix, counter}, out, err), 0);
    EXPECT_EQ(err, "");
    // The reports are joined by one blank line and follow the order of the arguments. Swapping the
    // arguments swaps the reports and leaves each one unchanged.
    EXPECT_EQ(out, alone[0] + "\n" + alone[1]);
    EXPECT_EQ(runSim({"info", counter, quellix}, out, err), 0);
    EXPECT_EQ(out, alone[1] + "\n" + alone[0]);
}

// Any path that is refused or throws fails the whole info with status 1 and one error line. A
// refused library stops every report, but a plug-in that throws while starting drops only its own
// report.
TEST_F(VelmoraSimTest, InfoOfSeveralPathsFailsWithOneLineWhenAnyIsRefusedOrThrows) {
    const std::string notALibrary = dir.file("notes.so");
    writeFileBytes(notALibrary, "plain text\n");
    std::string quellixAlone;
    ASSERT_EQ(runSim({"info", quellixPluginPath()}, quellixAlone, err), 0) << err;
    struct Case {
        std::vector<std::string> paths;
        std::string out;  // what is still described
        std::string err;
    };
    // Only the third case loads the fault fixture, so the site matters only there.
    const FaultSite site("onLoad");
    const std::vector<Case> cases{
        {{quellixPluginPath(), notALibrary}, "", "velmora-sim: cannot load " + notALibrary + ": "},
        {{quellixPluginPath(), quellixPluginPath()}, "",
         "velmora-sim: cannot load " + quellixPluginPath() + ": it is loaded already, as " + quellixPluginPath()},
        // The one that threw while starting is gone; the other is described.
        {{FIXTURE_FAULTY, quellixPluginPath()}, quellixAlone,
         "velmora-sim: " + fixtureFault("onLoad", "fixture fault in onLoad")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.err);
        // The command comes first, then the paths in the case's order.
        std::vector<std::string> args{"info"};
        args.insert(args.end(), c.paths.begin(), c.paths.end());
        EXPECT_EQ(runSim(args, out, err), 1);
        EXPECT_EQ(out, c.out);
        // Only the start is checked, because for the text file the reason after "cannot load PATH:
        // " comes from the system loader.
        EXPECT_TRUE(err.starts_with(c.err)) << err;
        EXPECT_EQ(linesOf(err).size(), 1u) << err;
    }
}

// The lines of Quellix's page under its heading, as `show page` prints them with Quellix alone.
std::vector<std::string> quellixPageAlone(const TempDir& dir) {
    // playScenario runs a scenario with show page as its only line. Only the "[page] " lines are
    // kept: more than ten, headed by the plug-in's title. Later tests splice them into expected
    // transcripts.
    const PlayOutcome alone = playScenario(dir, "show page\n");
    EXPECT_EQ(alone.status, 0) << alone.err;
    std::vector<std::string> lines;
    for (const std::string& line : linesOf(alone.out)) {
        if (line.starts_with("[page] ")) lines.push_back(line);
    }
    EXPECT_GT(lines.size(), 10u);
    EXPECT_EQ(lines.front(), "[page] == Quellix ==");
    return lines;
}

// Two plug-ins, loaded in argument order: each event reaches the first one before the counter.
// Unloading one by name leaves the other running, and loading it again places it after the
// counter.
TEST_F(VelmoraSimTest, PlayLoadsEveryPluginGivenInOrderAndTheirPagesEachUnderItsTitle) {
    const std::vector<std::string> quellixPage = quellixPageAlone(dir);
    const std::string scenario = dir.file("two.scenario");
    writeFileBytes(scenario, R"(mode online
match-start
wait 0.5
set counter_label Ticks
show overlay
show page
unload Quellix      # the counter goes on alone
match-start
show page
load Quellix        # after the counter now
match-start
)");
    ASSERT_EQ(runSim({"play", scenario, "--plugin", quellixPluginPath(), "--plugin", FIXTURE_COUNTER, "--workdir",
                      dir.path().string()},
                     out, err),
              0)
        << err;
    EXPECT_EQ(err, "");
    // At the first match start the default plug-in speaks first, then the counter. Then come the
    // overlay, the default plug-in's page and the counter's page.
    std::vector<std::string> expected{"[console] Quellix loaded!!",
                                      "[console] counter: loaded",
                                      "[console] Match Has Started",
                                      "[console] counter: match start after 0 inputs",
                                      "[console] counter: label Ticks",
                                      "[overlay] (100, 100) scale 2 \"Ticks: 60\""};
    expected.insert(expected.end(), quellixPage.begin(), quellixPage.end());
    const std::vector<std::string> counterPage{"[page] == Input Counter ==", "[page] Inputs since load: 60",
                                               "[page] ### Stats ###", "[page] [ Reset ]"};
    expected.insert(expected.end(), counterPage.begin(), counterPage.end());
    // After unload, only the default plug-in's goodbye appears. The next match start reaches the
    // counter alone, and show page shows only the counter's page.
    expected.insert(expected.end(), {"[console] Quellix Out!", "[console] counter: match start after 60 inputs"});
    expected.insert(expected.end(), counterPage.begin(), counterPage.end());
    // Once reloaded, the default plug-in hears the match start after the counter. When the run
    // ends it, the plug-in loaded last, unloads first.
    expected.insert(expected.end(), {"[console] Quellix loaded!!", "[console] counter: match start after 60 inputs",
                                     "[console] Match Has Started", "[console] Quellix Out!",
                                     "[console] counter: unloaded"});
    EXPECT_EQ(linesOf(out), expected);

    // The plug-ins' names are known before anything plays.
    writeFileBytes(scenario, "unload Quelix\nunload fixture_counter\nunload fixture_counter\n");
    EXPECT_EQ(runSim({"play", scenario, "--plugin", quellixPluginPath(), "--plugin", FIXTURE_COUNTER}, out, err), 2);
    EXPECT_EQ(out, "");
    // The unknown-name message lists the known plug-in names in argument order.
    EXPECT_EQ(err, scenario + ":1: unload: there is no plug-in named Quelix; the plug-ins are Quellix, " +
                       "fixture_counter\n" + scenario + ":3: unload: fixture_counter is not loaded\n");
}

TEST_F(VelmoraSimTest, AFaultInOneOfTwoPluginsUnloadsItAloneAndTheOtherPlaysOn) {
    const std::vector<std::string> quellixPage = quellixPageAlone(dir);
    const std::string scenario = dir.file("test.scenario");
    // The host unloaded the fixture at its fault: unloading it again by name is harmless; loading it starts it afresh.
    writeFileBytes(scenario,
                   "match-start\nframe\nmatch-start\nshow page\nunload fixture_faulty\nload fixture_faulty\n");
    // The hook throws at the first match-start and the fixture is unloaded there. The default
    // plug-in plays on, so the second match start and show page involve it alone.
    const FaultSite site("hook");
    EXPECT_EQ(runSim({"play", scenario, "--plugin", quellixPluginPath(), "--plugin", FIXTURE_FAULTY, "--workdir",
                      dir.path().string()},
                     out, err),
              1);
    const std::string fault = fixtureFault(kMatchStartHook, "fixture fault in hook");
    // There is only one error line: the later unload of the already unloaded fixture adds none.
    EXPECT_EQ(err, scenario + ":1: " + fault + "\n");
    std::vector<std::string> expected{"[console] Quellix loaded!!", "[console] " + fx("onLoad"),
                                      "[console] " + fx("settingsPageTitle"), "[console] Match Has Started",
                                      "[console] " + fx("hook"), "[console] " + fault,
                                      "[console] " + fx("onUnload"), "[console] " + fx("releaseEntry"),
                                      "[console] Match Has Started"};
    expected.insert(expected.end(), quellixPage.begin(), quellixPage.end());
    // load restarts the fixture with onLoad and settingsPageTitle. When the run ends it unloads
    // before the plug-in loaded earlier.
    expected.insert(expected.end(), {"[console] " + fx("onLoad"), "[console] " + fx("settingsPageTitle"),
                                     "[console] " + fx("onUnload"), "[console] " + fx("releaseEntry"),
                                     "[console] Quellix Out!"});
    EXPECT_EQ(linesOf(out), expected);
}

TEST_F(VelmoraSimTest, AWorkdirThatDoesNotExistIsMadeAndOneInTheWayIsRefused) {
    const std::string scenario = dir.file("a.scenario");
    writeFileBytes(scenario, "mode online\nmatch-start\n");
    // Made with its parents, and the run's files land in it.
    const std::string nested = dir.file("runs/first");
    // nested lies two levels below dir, and neither level exists yet. play creates both and works
    // there.
    ASSERT_EQ(runSim({"play", scenario, "--plugin", quellixPluginPath(), "--workdir", nested}, out, err), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_TRUE(std::filesystem::is_directory(nested));
    EXPECT_FALSE(std::filesystem::is_empty(nested));

    // A file where the folder would be is no folder to work in.
    writeFileBytes(dir.file("taken"), "a file");
    // The status is 1, not 2: the command line is well formed, and the failure lies in the file
    // system.
    EXPECT_EQ(runSim({"play", scenario, "--plugin", quellixPluginPath(), "--workdir", dir.file("taken")}, out, err), 1);
    EXPECT_EQ(out, "");
    EXPECT_TRUE(err.starts_with("velmora-sim: cannot work in " + dir.file("taken") + ": ")) << err;
    // The refused run leaves the file that stood in the way unchanged.
    EXPECT_EQ(readFileBytes(dir.file("taken")), "a file");
}

TEST_F(VelmoraSimTest, NewWritesAProjectOnlyWhereNothingStands) {
    const std::string project = dir.file("projects/Counter");
    // The parent folder "projects" does not exist either, and new creates it along with the
    // project.
    ASSERT_EQ(runSim({"new", "MyCounter", project}, out, err), 0) << err;
    EXPECT_EQ(err, "");
    const std::vector<std::string> files{"CMakeLists.txt", "src/MyCounter.cpp", "scenarios/counts_matches.scenario",
                                         "scenarios/greets_on_screen.scenario", "README.md"};
    for (const std::string& file : files) {
        // Each file gets one "wrote PATH" line on standard output and exists on disk as a regular
        // file.
        EXPECT_NE(out.find("wrote " + project + "/" + file + "\n"), std::string::npos) << out;
        EXPECT_TRUE(std::filesystem::is_regular_file(project + "/" + file)) << file;
    }
    // The name is the class, the target, the file and its variables' prefix.
    const std::string cmake = readFileBytes(project + "/CMakeLists.txt");
    // The generated CMake file requires SDK API version 95, the same number that --version and
    // info report.
    EXPECT_NE(cmake.find("find_package(VelmoraSDK 95 REQUIRED)"), std::string::npos) << cmake;
    EXPECT_NE(cmake.find("velmora_add_plugin(MyCounter VERSION ${PROJECT_VERSION} SOURCES src/MyCounter.cpp)"),
              std::string::npos);
    EXPECT_NE(cmake.find("\nvelmora_add_scenario_tests(MyCounter scenarios)"), std::string::npos);
    const std::string source = readFileBytes(project + "/src/MyCounter.cpp");
    EXPECT_NE(source.find("class MyCounter final"), std::string::npos);
    EXPECT_NE(source.find("\"mycounter_greeting\""), std::string::npos);
    EXPECT_NE(source.find("VELMORA_PLUGIN(MyCounter, \"MyCounter\");"), std::string::npos);
    EXPECT_EQ(source.find('@'), std::string::npos) << "every field filled in";

    // Never over something that stands there: the same folder again, a file, or a planted link.
    const std::string before = readFileBytes(project + "/README.md");
    writeFileBytes(dir.file("a-file"), "mine");
    std::filesystem::create_directory(dir.file("elsewhere"));
    // link is a symlink to an empty folder. new must refuse it rather than follow it, which is why
    // elsewhere is checked as still empty afterwards.
    std::filesystem::create_directory_symlink(dir.file("elsewhere"), dir.file("link"));
    // Each taken place gives status 1, no output and the same fixed message naming the path.
    for (const std::string& taken : {project, dir.file("a-file"), dir.file("link")}) {
        EXPECT_EQ(runSim({"new", "MyCounter", taken}, out, err), 1) << taken;
        EXPECT_EQ(out, "");
        EXPECT_EQ(err, "velmora-sim: cannot make the project in " + taken +
                           ": something stands there already (give a new or an empty folder)\n");
    }
    EXPECT_EQ(readFileBytes(project + "/README.md"), before);
    EXPECT_EQ(readFileBytes(dir.file("a-file")), "mine");
    EXPECT_TRUE(std::filesystem::is_empty(dir.file("elsewhere")));

    // A name that cannot be a class, a target and a file at once.
    for (const std::string name : {"", "9lives", "my-plugin", "two words", "Plug/in"}) {
        EXPECT_EQ(runSim({"new", name, dir.file("bad")}, out, err), 1) << name;
        EXPECT_TRUE(err.starts_with("velmora-sim: cannot make a project named \"" + name + "\": ")) << err;
        EXPECT_FALSE(std::filesystem::exists(dir.file("bad")));
    }
}

// The built program, run as a user runs it.
class VelmoraSimBinaryTest : public VelmoraSimTest {
protected:
    // The VELMORA_SIM environment variable, when set, chooses the binary to run. Otherwise the
    // build's BUILT_VELMORA_SIM is used.
    void SetUp() override {
        VelmoraSimTest::SetUp();
        const char* sim = std::getenv("VELMORA_SIM");
        program = sim ? sim : BUILT_VELMORA_SIM;
    }

    // Runs the program from `cwd` with its output in files; the exit status.
    // `faultSite`, when given, is where the fault fixture throws.
    int runProgram(const std::string& cwd, const std::string& arguments, const std::string& faultSite = "",
                   const std::string& moreEnvironment = "") {
        // FAULT_SITE is set only for this one command, and only when a site is given.
        // moreEnvironment is pasted in as it is, so it must end with a space, as in "LD_DEBUG=libs
        // ".
        const std::string environment = (faultSite.empty() ? "" : "FAULT_SITE='" + faultSite + "' ") + moreEnvironment;
        // The shell changes to cwd first, so relative paths in arguments resolve from there.
        // Output goes to files in dir. Every path is wrapped in single quotes, so none may contain
        // one.
        const std::string command = "cd '" + cwd + "' && " + environment + "'" + program + "' " + arguments + " >'" +
                                    dir.file("stdout") + "' 2>'" + dir.file("stderr") + "'";
        // std::system returns a wait status. WIFEXITED and WEXITSTATUS turn it into the exit code,
        // and -1 stands for an ending by signal, such as an abort.
        const int status = std::system(command.c_str());
        out = readFileBytes(dir.file("stdout"));
        err = readFileBytes(dir.file("stderr"));
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // The binary to run. A test may point it at a copy, as the window-system test does.
    std::string program;
};

TEST_F(VelmoraSimBinaryTest, PlaysWithTheQuellixBesideItAndRelativePaths) {
    // The scenario is found from where the program starts; the statistics file lands in the workdir.
    std::filesystem::create_directory(dir.path() / "season");
    writeFileBytes(dir.file("one.scenario"), R"(main-menu
mode online
rate 0.5
tank 100
match-start
countdown
boost on
wait 0.25
boost off
pickup big
stat Win
match-end
)");
    // Started in dir with a relative scenario and a relative workdir. The season folder exists
    // beforehand.
    ASSERT_EQ(runProgram(dir.path().string(), "play one.scenario --workdir season"), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_EQ(out, consoleTranscript({"Quellix loaded!!",
                                      "Could not open requested file..... Usually means first time startup so file "
                                      "hasn't been made yet",
                                      "Match Has Started", "Boosting.....", "Not Boosting/ Boosting has ended....",
                                      "YOU WON THE GAME!", "Game Stats Saved", "Quellix Out!"}));
    // The statistics file is written inside season, and no copy appears in the folder the program
    // started in.
    EXPECT_EQ(readFileBytes(dir.file("season/QuellixStats.txt")), "12.5\r\n1\r\n0\r\nW\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir.file("QuellixStats.txt")));
}

TEST_F(VelmoraSimBinaryTest, ExitStatusTellsWhatWentWrong) {
    writeFileBytes(dir.file("bad.scenario"), "mode online\n\nboost maybe\n");
    EXPECT_EQ(runProgram(dir.path().string(), "play bad.scenario"), 2);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "bad.scenario:3: boost must be on or off\n");

    writeFileBytes(dir.file("good.scenario"), "mode online\n");
    // A scenario file passed as a plug-in is a refused library: status 1, with one line.
    EXPECT_EQ(runProgram(dir.path().string(), "play good.scenario --plugin good.scenario"), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(linesOf(err).size(), 1u) << err;

    // A library built for another host API version is refused with a message that names both
    // versions.
    EXPECT_EQ(runProgram(dir.path().string(), "info '" + std::string(FIXTURE_WRONG_VERSION) + "'"), 1);
    EXPECT_EQ(err, "velmora-sim: " + std::string(FIXTURE_WRONG_VERSION) +
                       " is built for host API version 94, this host runs version 95\n");

    // A plug-in that throws ends nothing through std::terminate: status 1, not an abort.
    const std::string unnamed = std::filesystem::path(FIXTURE_FAULTY_UNNAMED).filename().string();
    EXPECT_EQ(runProgram(dir.path().string(), "info '" + std::string(FIXTURE_FAULTY_UNNAMED) + "'", "onLoad"), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "velmora-sim: " + fixtureFault("onLoad", "fixture fault in onLoad", unnamed) + "\n");
    // The scenario has no unload line, so onUnload runs when the run ends, outside any line, and
    // its fault starts with "velmora-sim: ".
    EXPECT_EQ(runProgram(dir.path().string(),
                         "play good.scenario --plugin '" + std::string(FIXTURE_FAULTY_UNNAMED) + "'", "onUnload"),
              1);
    EXPECT_EQ(err, "velmora-sim: " + fixtureFault("onUnload", "fixture fault in onUnload", unnamed) + "\n");

    // The clock starts one second before the scenario's limit, so wait 2 goes past it. Both bad
    // lines are reported, in order, because parsing goes on after the first error.
    writeFileBytes(dir.file("late.scenario"), "clock 9999-12-31T23:59:59Z\nwait 2\nmouse 4000 0\n");
    EXPECT_EQ(runProgram(dir.path().string(), "play late.scenario"), 2);
    EXPECT_EQ(err, "late.scenario:2: wait takes the clock past the year 9999\n"
                   "late.scenario:3: mouse needs X from -1920 to 3840 and Y from -1080 to 2160\n");
}

// A plug-in path is a path: a bare file name is the file in the working folder,
// never a library found along the system's library paths.
TEST_F(VelmoraSimBinaryTest, ABareFileNameIsTheFileInTheWorkingFolder) {
    const std::filesystem::path plugin(quellixPluginPath());
    // Run from the plug-in's own folder with only its file name, which loads the file found there.
    ASSERT_EQ(runProgram(plugin.parent_path().string(), "info " + plugin.filename().string()), 0) << err;
    EXPECT_EQ(err, "");
    EXPECT_NE(out.find("Quellix loaded!!"), std::string::npos) << out;

    // libm.so.6 would be found along the system's library paths, but as a bare name it means a
    // file in dir, which does not exist there, so loading fails.
    EXPECT_EQ(runProgram(dir.path().string(), "info libm.so.6"), 1);
    EXPECT_EQ(err, "velmora-sim: cannot load libm.so.6: cannot open shared object file: No such file or directory\n");
}

// Only the live window loads a window system: info and play start without
// SDL, and run where there is no live program at all (as velmora-sim.exe will),
// where live says so in one line.
TEST_F(VelmoraSimBinaryTest, InfoAndPlayLoadNoWindowSystemAndNeedNoLiveProgram) {
    // A copy in dir has no live program beside it, and runs with no window system.
    const std::string alone = dir.file("velmora-sim");
    std::filesystem::copy_file(program, alone);
    program = alone;
    writeFileBytes(dir.file("shot.scenario"), "mode online\nmain-menu\nscreenshot shot.png\n");
    // Its run path is relative to where it was built ($ORIGIN/../host): the copy is told where pluginsdk is.
    const std::string sdk = (std::filesystem::path(quellixPluginPath()).parent_path().parent_path() / "host").string();
    // glibc's loader names each library it looks for on standard error.
    for (const std::string& arguments : {std::string("--version"), "info '" + quellixPluginPath() + "'",
                                         "play shot.scenario --plugin '" + quellixPluginPath() + "'"}) {
        SCOPED_TRACE(arguments);
        // LD_DEBUG=libs makes glibc's loader print each library it searches for on standard error.
        // That output is the proof of which libraries loaded.
        EXPECT_EQ(runProgram(dir.path().string(), arguments, "", "LD_LIBRARY_PATH='" + sdk + "' LD_DEBUG=libs "), 0);
        // If the loader printed nothing, the missing SDL below would prove nothing. libfmt is a
        // library the program is seen to load.
        ASSERT_NE(err.find("find library=libfmt"), std::string::npos) << "the loader said nothing";
        EXPECT_EQ(err.find("SDL"), std::string::npos) << err;
    }
    // The screenshot was drawn without a window system and is 1920 pixels wide.
    EXPECT_EQ(PngPicture::load(dir.file("shot.png")).width, 1920);

    // live alone needs the separate program. The copy reports the missing velmora-sim-live beside
    // it in one line, with status 1.
    EXPECT_EQ(runProgram(dir.path().string(), "live --size 1280x720", "", "LD_LIBRARY_PATH='" + sdk + "' "), 1);
    EXPECT_EQ(out, "");
    EXPECT_EQ(err, "velmora-sim: live is not part of this build: there is no " + dir.file("velmora-sim-live") + "\n");
}

}  // namespace
