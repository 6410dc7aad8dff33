/*
 * Turns the command line into one of the commands (help, version, info, play, live, test, new,
 * check) and returns its exit status. Only `play` and `test` are worked out here: `test` checks
 * its options and leaves the playing to runScenarioTests. `play` reads the scenario whole, parses
 * it against the plug-in names and only then enters the working folder. It then sets up the
 * console sink, saved settings and loader, loads the plug-ins in order and runs the player.
 * Afterwards it unloads them, saves the settings and reports the faults the host collected. When
 * the caller asks for it, LineFlushingBuffer sits between play's output and the real stream, so
 * each line shows as soon as it ends.
 */
#include "sim/cli.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <streambuf>
#include <string>
#include <thread>
#include <vector>

#include "sim/check/check_command.h"
#include "sim/command_line.h"
#include "sim/platform/live_program.h"
#include "sim/platform/child_process.h"
#include "sim/testing/scenario_tests.h"
#include "sim/info/info_command.h"
#include "sim/loader/plugin_loader.h"
#include "sim/project/new_project.h"
#include "sim/render/screen.h"
#include "sim/scenario/scenario_parser.h"
#include "sim/scenario/scenario_player.h"
#include "sim/session/saved_settings.h"
#include "sim/session/scoped_virtual_clock.h"
#include "velmora/host.h"
#include "velmora/safe_file.h"

namespace Velmora::Sim {
namespace {

// The synopsis of every command; help prints it followed by kHelpText, so the two read as one
// text.
constexpr const char* kUsageText =
    "usage: velmora-sim info PATH...\n"
    "       velmora-sim play SCENARIO [--plugin PATH]... [--workdir DIR]\n"
    "       velmora-sim test PATH... [--plugin PATH]... [-j N] [--timeout S]\n"
    "       velmora-sim live [--plugin PATH]... [--workdir DIR] [--record FILE.scenario] [--size WxH]\n"
    "                        [--frame-stats] [--watch]\n"
    "       velmora-sim new NAME [DIR]\n"
    "       velmora-sim check [--plugin PATH]... [--seconds S] [--seed N] [--out DIR] [-j N]\n"
    "                         [--hang-seconds S] [--slow-ms MS] [--steps N] | --replay FILE\n"
    "       velmora-sim --help | --version\n";

// The whole reference is docs/velmora-sim.md and docs/scenarios.md; this is the reminder.
constexpr const char* kHelpText =
    "\n"
    "  info  loads the plug-in libraries PATH... together, in that order, describes each and\n"
    "        unloads them, the last first\n"
    "  play  plays SCENARIO with the plug-ins, loaded in the order given (default: Quellix.so\n"
    "        beside velmora-sim), on a virtual clock from 2026-01-01T00:00:00Z, in DIR when given;\n"
    "        console lines go to standard output as \"[console] LINE\"; the saved variables' values\n"
    "        are kept in velmora.cfg in the working folder, applied when their plug-in has loaded\n"
    "  test  plays each scenario PATH, and every *.scenario under each folder PATH, as play does,\n"
    "        each in a process of its own and a fresh temporary folder (NAME.files/ beside the\n"
    "        scenario copied in first, its links resolved inside it), N at once (default: the\n"
    "        cores); stops one still playing after S seconds (300, from 0.001; 0: never). A scenario\n"
    "        passes when its play reached its end. Prints ok NAME (T ms) or FAIL NAME and its\n"
    "        failing lines, then N passed, N failed; status 0 when none failed\n"
    "  check plays random sequences of scenario steps against the plug-ins, each in a process and\n"
    "        fresh folders of its own, N at once, for S seconds (60); a crash, hang, exception,\n"
    "        outside-write, gui-stack, slow or memory fault that shows again is shrunk and written as\n"
    "        DIR/KIND-N.scenario (check-failures); prints seed N, FAULT lines, N passed, N failed;\n"
    "        --replay FILE plays one again: status 1 while its fault shows\n"
    "  live  opens a window (as large as the display allows, up to the screen at full size, or WxH\n"
    "        from 320x180 to 7680x4320) where you play with the keyboard while the plug-ins work:\n"
    "        the game view, their overlay and settings pages, a status strip (what just happened,\n"
    "        also printed as \"[event] TEXT\") and a help strip.\n"
    "        Keys: Return match, Space (held) boost, 1/2 small/big pad, 3 another car's pad, W win,\n"
    "        E match end, M main menu, O/F/N online/freeplay/offline, C car, F2 settings window,\n"
    "        F12 picture (velmora-NNN.png, with the pointer; also while the page has the keys),\n"
    "        U unload/load, F5 reload from the files, P pause, H help strip, Escape quit;\n"
    "        ` (backquote) opens the console: its log, and a line where any scenario command runs\n"
    "        at once (Tab completes, Up/Down history, ` or Escape closes). velmora.cfg as in play.\n"
    "        --record writes the session as a scenario that play plays back the same;\n"
    "        --frame-stats prints the frames' work on exit (frames N, median X ms, p99 Y ms; drawn ...);\n"
    "        --watch reloads a plug-in whose library changed, once it has been still for 0.5 s\n"
    "  new   writes a plug-in project to start from into DIR (default NAME; new or empty):\n"
    "        CMakeLists.txt, src/NAME.cpp, two scenarios that test it and a README with the\n"
    "        commands that build and test it, on Linux and for Windows\n"
    "\n"
    "scenario commands, one a line (# starts a comment; * runs frames):\n"
    "  mode online|freeplay|offline       what the game reports (offline)\n"
    "  car present|absent                 the local car (present)\n"
    "  boost-component present|absent     its boost component (present)\n"
    "  tank A                             boost in the tank, 0 to 100 (33.3)\n"
    "  rate R                             full tanks a boost drains per second, 0 to 10 (0.3333)\n"
    "  can-activate yes|no                whether the boost can start (yes)\n"
    "  clock TIME | clock +S | clock -S   set the wall clock (UTC) or change the system time\n"
    "  wait S                             S seconds pass, 0 to 86400: 120 input events a second\n"
    "  main-menu, match-start, countdown, match-end, input, activation   raise that event\n"
    "  input by-other                     a vehicle-input event of another car\n"
    "  boost on|off                       start or stop boosting (two activation events)\n"
    "  pickup small|big|A [by-other]      a pad of 12, 100 or A is taken\n"
    "  stat NAME | stat \"NAME\"           a stat event, e.g. stat Win\n"
    "  fire EVENT NAME | fire \"NAME\"      any event by its exact name (the rest of the line)\n"
    "  set VARIABLE VALUE                 a console variable, as typed in the console\n"
    "  unset VARIABLE                     remove a console variable as if never registered\n"
    "  unload [NAME], load [NAME]         unload every plug-in (or NAME); load them (or NAME) again\n"
    "  reload [NAME]                      unload and load again from the file, settings kept\n"
    "  page \"TITLE\"                     * show the page of that title (its tab clicked, if it has one)\n"
    "  frame                            * one frame\n"
    "  show overlay                     * one frame, then the overlay's lines\n"
    "  show page                          the settings page's texts, every section open\n"
    "  show items                       * one frame, then the settings window's items on screen\n"
    "  screenshot FILE.png [game]       * one frame as a picture (game: without the settings window)\n"
    "  mouse X Y | mouse down | mouse up  the pointer as the next frame sees it\n"
    "  click \"LABEL\"                    * click the item labelled LABEL\n"
    "  tick \"LABEL\" | untick \"LABEL\"    * set a checkbox, unless it is so already\n"
    "  choose \"LABEL\" ENTRY             * open the list LABEL and click its ENTRY\n"
    "  slide \"LABEL\" NUMBER             * type NUMBER into the slider LABEL (Ctrl+click)\n"
    "  drag X Y X2 Y2                   * press at X Y, move to X2 Y2, let go\n"
    "  scroll N                         * turn the wheel N notches over the settings window (+ down)\n"
    "  hover \"LABEL\"                    * rest the pointer on the item labelled LABEL\n"
    "  show hover                         the last frame's tooltip and cursor shape\n"
    "  show canvas                        the last frame's canvas calls, in order\n"
    "\n"
    "expectations, checked at their line (a failure: FILE:LINE: expected ..., got ...; play goes on\n"
    "and ends with status 1); in TEXT * matches any run of characters and \\* is a star:\n"
    "  expect console \"TEXT\"              a console line TEXT, after the one the previous\n"
    "                                       expect console found (since the start, for the first)\n"
    "  expect no console \"TEXT\"           no such line since then\n"
    "  expect value VARIABLE \"TEXT\"       the variable's value, as the console shows it\n"
    "  expect missing VARIABLE            the host has no such variable\n"
    "  expect page \"TEXT\"                 a line of what show page prints, without \"[page] \"\n"
    "  expect overlay \"TEXT\"              the last frame drew TEXT on the canvas\n"
    "  expect canvas \"TEXT\"               a line of what show canvas prints, without \"[canvas] \"\n"
    "  expect item \"LABEL\"              * an item of that label is on screen\n"
    "  expect no overlay|canvas|item ...  none such\n"
    "  expect file NAME \"TEXT\"            the file NAME in the working folder has a line TEXT\n"
    "  expect file NAME same-as PATH      NAME has the bytes of PATH (from the scenario's folder)\n"
    "  expect no file NAME                nothing stands at NAME in the working folder\n"
    "\n"
    "exit status: 0 all went well; 1 a step failed (FILE:LINE: reason) or an expect did not hold,\n"
    "a plug-in could not be loaded or threw, or (test) a scenario failed; 2 a bad command line,\n"
    "or a scenario that cannot be read or has bad lines\n";

// A scenario larger than this is surely not one: it is refused rather than held in memory.
constexpr std::size_t kLargestScenario = 16u << 20;

// The whole scenario file. Only a regular file is read, and opening never
// waits: a fifo or a device is refused as a file that cannot be read.
std::optional<std::string> readScenarioFile(const std::string& path, std::string& problem) {
    // The scenario is read in 64 KiB chunks into a growing string, so a file's size is learned
    // only by reading it, and the limit is checked chunk by chunk.
    SafeFile::Reader file;
    if (const SafeFile::Result opened = file.open(path); !opened.ok()) {
        problem = SafeFile::describe(opened);
        return std::nullopt;
    }
    std::string text;
    char buffer[1 << 16];
    for (;;) {
        std::size_t count = 0;
        if (const SafeFile::Result read = file.read(buffer, sizeof buffer, count); !read.ok()) {
            problem = SafeFile::describe(read);
            return std::nullopt;
        }
        // A read of zero bytes is the end of the file: an empty file gives an empty text, not a
        // failure, and the parser decides what that means.
        if (count == 0) return text;
        // The check comes before the append, so the text never grows past the limit; 16u << 20 is
        // 16,777,216 bytes, so a file of exactly 16 MiB is kept and one byte more is refused.
        if (text.size() + count > kLargestScenario) {
            problem = "it is larger than 16 MiB";
            return std::nullopt;
        }
        text.append(buffer, count);
    }
}

// Hands everything on to another stream buffer and flushes it at the end of
// every line: a terminal shows each line as soon as it is whole.
class LineFlushingBuffer : public std::streambuf {
public:
    // The target is not owned and must outlive this buffer; in play it is the caller's stream
    // buffer, which outlives play's locals.
    explicit LineFlushingBuffer(std::streambuf* target) : target_(target) {}

protected:
    // No put area is ever set up, so every single character written through the ostream arrives
    // here; an eof passed in is answered with not_eof, which streambuf treats as success, and a
    // failed flush after a newline is reported as eof so the ostream sets badbit.
    int overflow(int c) override {
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        const char character = traits_type::to_char_type(c);
        if (traits_type::eq_int_type(target_->sputc(character), traits_type::eof())) return traits_type::eof();
        if (character == '\n' && target_->pubsync() != 0) return traits_type::eof();
        return c;
    }

    // Bulk writes are cut after each newline so the flush comes right after the line ends: "a\nbc"
    // goes out as "a\n", a flush, then "bc" without one; a short write or a failed flush stops
    // early, and the count returned is what the target took.
    std::streamsize xsputn(const char* text, std::streamsize count) override {
        std::streamsize done = 0;
        while (done < count) {
            const auto* newline = static_cast<const char*>(std::memchr(text + done, '\n', count - done));
            const std::streamsize chunk = newline ? newline - (text + done) + 1 : count - done;
            const std::streamsize put = target_->sputn(text + done, chunk);
            done += put;
            if (put != chunk || (newline && target_->pubsync() != 0)) break;
        }
        return done;
    }

    // Forwarding sync lets an explicit flush of the wrapping ostream reach the real stream even in
    // the middle of a line.
    int sync() override { return target_->pubsync(); }

private:
    std::streambuf* target_;
};

// What `run` gathers for play from the command line; every path is kept as typed, and play itself
// makes the plug-in paths absolute.
struct PlayArguments {
    std::string scenario;
    std::vector<std::string> plugins;  // in load order
    std::string workdir;
    // Printed after the player has run, whatever the outcome, but not on any of the early returns
    // before it. A missing marker therefore means the play stopped before its end.
    std::string endMarker;  // printed last when the scenario was played to its end (test's)
};

// The order matters: read and parse first (errors give the usage status), enter the work folder,
// then loaders and player. Locals are destroyed in reverse order, so the loader and settings go
// before the clock.
int play(const PlayArguments& arguments, std::ostream& plainOut, std::ostream& err, bool flushEachLine) {
    std::string problem;
    // An unreadable scenario returns the usage status, like bad lines, while the failures further
    // on return kFailure.
    const std::optional<std::string> text = readScenarioFile(arguments.scenario, problem);
    if (!text) {
        err << "velmora-sim: cannot read the scenario " << arguments.scenario << ": " << problem << '\n';
        return kUsage;
    }

    // Every path given on the command line means what it meant before the change of directory.
    std::vector<std::string> pluginPaths;
    // The library names, taken from the paths as given, go to the parser along with the host's
    // events, so scenario lines that name a plug-in are checked before anything runs.
    std::vector<std::string> pluginNames;
    // Without --plugin, the single default path from defaultPluginPath is used, exactly as if it
    // had been given once.
    for (const std::string& path : arguments.plugins.empty() ? std::vector{defaultPluginPath()} : arguments.plugins) {
        pluginPaths.push_back(std::filesystem::absolute(path).string());
        pluginNames.push_back(libraryNameOf(path));
    }

    // The host is created before parsing because the parser needs its event list.
    Host::HostState host;
    Scenario::ParseResult parsed = Scenario::parseScenario(*text, arguments.scenario, host.events, pluginNames);
    if (!parsed.errors.empty()) {
        for (const std::string& error : parsed.errors) err << error << '\n';
        return kUsage;
    }
    // The folder is entered only when --workdir was given; a folder that cannot be entered is a
    // failure of the run (kFailure), not a usage error.
    WorkingDirectory workingDirectory;
    if (!arguments.workdir.empty()) {
        if (const std::string error = workingDirectory.enter(arguments.workdir); !error.empty()) {
            err << "velmora-sim: cannot work in " << arguments.workdir << ": " << error << '\n';
            return kFailure;
        }
    }

    // Flushing every line is for a person watching; a file or a pipe gets whole buffers.
    LineFlushingBuffer lineFlushing(plainOut.rdbuf());
    std::ostream flushingOut(&lineFlushing);
    std::ostream& out = flushEachLine ? flushingOut : plainOut;

    // Created before the settings and the loader, so it is destroyed after them when play returns.
    ScopedVirtualClock clock(Scenario::kDefaultStartTicks);
    // The sink captures `out` by reference; both live until play returns, and every console line
    // is printed with the "[console] " prefix.
    host.console.setSink([&out](const std::string& line) { out << "[console] " << line << '\n'; });
    Screen screen;
    // The settings of the last run in this folder (none in a fresh one), before any plug-in loads.
    SavedSettings settings(host);
    PluginLoader loader(host);
    // The loader is told of the saved settings before the first load, so each plug-in's saved
    // values can be applied as it loads.
    loader.useSavedSettings(&settings);
    // Plug-ins load in the order given; the first that fails ends play with kFailure, before the
    // scenario runs and without saving the settings.
    for (const std::string& path : pluginPaths) {
        if (const std::string error = loader.load(path); !error.empty()) {
            err << "velmora-sim: " << error << '\n';
            return kFailure;
        }
    }
    // The player gets the absolute plug-in paths, which still name the same files after the change
    // of folder.
    Scenario::Player player(host, loader, screen, pluginPaths, out, err);
    bool allWell = player.run(parsed.script);
    // Every plug-in is unloaded before the settings are saved.
    loader.unload();
    settings.save();
    // Faults the host collected during the run are reported only now, and any one of them makes
    // the status kFailure even when every step passed.
    for (const std::string& fault : host.takeFaults()) {
        err << "velmora-sim: " << fault << '\n';
        allWell = false;
    }
    if (!arguments.endMarker.empty()) out << arguments.endMarker << '\n';
    // The explicit flush makes sure the end marker and the last lines reach a file or a pipe,
    // which gets no flush per line.
    out.flush();
    return allWell ? kSuccess : kFailure;
}

// velmora-sim test PATH... [--plugin PATH]... [-j N] [--timeout S]
int test(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    ScenarioTestOptions options;
    // hardware_concurrency may return 0 when it cannot tell, so the default is at least one job.
    options.jobs = std::max(1u, std::thread::hardware_concurrency());
    for (std::size_t i = 1; i < args.size(); ++i) {
        CommandArgument argument = splitCommandArgument(args[i]);
        const std::string& arg = argument.name;
        if (arg != "--plugin" && arg != "-j" && arg != "--jobs" && arg != "--timeout") {
            // A lone "-" is taken as a path; any other word starting with "-" that is not one of
            // the four options is refused.
            if (arg.starts_with("-") && arg != "-") return usage(err, "unknown option " + args[i]);
            options.paths.push_back(args[i]);
            continue;
        }
        if (std::string problem = takeOptionValue(args, i, argument); !problem.empty()) return usage(err, problem);
        const std::string& value = argument.value;
        if (arg == "--plugin") {
            // Plug-in paths are made absolute at once, because each scenario plays in a temporary
            // folder of its own.
            options.pluginPaths.push_back(std::filesystem::absolute(value).string());
        } else if (arg == "--timeout") {
            double seconds = -1.0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), seconds);
            // A limit under a millisecond cannot be kept: it is refused, not rounded to none.
            if (error != std::errc{} || end != value.data() + value.size() ||
                !(seconds == 0.0 || (seconds >= 0.001 && seconds <= 1e6))) {
                return usage(err, "--timeout needs 0 (no limit) or seconds from 0.001 to 1000000");
            }
            // Rounded to whole milliseconds: 2.5 gives 2500 ms, and 0.0015 gives llround(1.5),
            // which is 2 ms.
            options.timeout = std::chrono::milliseconds(std::llround(seconds * 1000.0));
        } else {
            unsigned jobs = 0;
            const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), jobs);
            // The number must be a whole unsigned value with nothing after it, from 1 to 1024;
            // "4x" and "0" are both refused.
            if (error != std::errc{} || end != value.data() + value.size() || jobs < 1 || jobs > 1024) {
                return usage(err, "-j needs a number of scenarios to play at once, from 1 to 1024");
            }
            options.jobs = jobs;
        }
    }
    if (options.paths.empty()) return usage(err, "test needs a scenario or a folder of scenarios");
    // Two plug-ins with the same library name are a usage error, caught before any scenario plays.
    if (const std::string problem = samePluginNames(options.pluginPaths); !problem.empty()) return usage(err, problem);
    return runScenarioTests(options, out, err);
}

}  // namespace

int run(int argc, const char* const* argv, std::ostream& out, std::ostream& err, bool flushEachLine) {
    // argv[0] is skipped; with argc of 0, min(argc, 1) is 0 and the list is simply empty, which is
    // reported as no command.
    const std::vector<std::string> args(argv + std::min(argc, 1), argv + argc);
    if (args.empty()) return usage(err, "no command given");
    const std::string& command = args[0];

    if (command == "help" || command == "--help" || command == "-h") {
        out << kUsageText << kHelpText;
        return kSuccess;
    }
    if (command == "--version" || command == "version") {
        // The version line also names the host API version the plug-ins are built against.
        out << "velmora-sim " << VELMORA_SIM_VERSION << " (host API version " << Plugin::kHostApiVersion << ")\n";
        return kSuccess;
    }
    if (command == "info") {
        if (args.size() < 2) return usage(err, "info needs a PATH");
        // Every word after info is passed on as a path, in order.
        return runInfo({args.begin() + 1, args.end()}, out, err);
    }
    if (command == "play") {
        PlayArguments arguments;
        for (std::size_t i = 1; i < args.size(); ++i) {
            CommandArgument argument = splitCommandArgument(args[i]);
            const std::string& arg = argument.name;
            // These three options take a value; any other word that starts with "-" is refused,
            // and the first plain word is the scenario.
            if (arg == "--plugin" || arg == "--workdir" || arg == "--end-marker") {
                if (std::string problem = takeOptionValue(args, i, argument); !problem.empty()) return usage(err, problem);
                if (arg == "--plugin") {
                    arguments.plugins.push_back(argument.value);
                } else if (arg == "--workdir") {
                    arguments.workdir = argument.value;
                } else {
                    arguments.endMarker = argument.value;
                }
            } else if (arg.starts_with("-") && arg != "-") {
                return usage(err, "unknown option " + args[i]);
            } else if (arguments.scenario.empty()) {
                arguments.scenario = args[i];
            } else {
                // A second plain word is a usage error, not a second scenario.
                return usage(err, "play takes one SCENARIO");
            }
        }
        if (arguments.scenario.empty()) return usage(err, "play needs a SCENARIO");
        // The same duplicate-name check as test, made before anything is read or loaded.
        if (const std::string problem = samePluginNames(arguments.plugins); !problem.empty()) {
            return usage(err, problem);
        }
        return play(arguments, out, err, flushEachLine);
    }
    if (command == "live") {
        // The window is another program's: velmora-sim itself never loads a window system.
        out.flush();
        // The whole argument list, "live" included, goes to the other program; the flush just
        // before puts anything already written ahead of that program's output.
        return Platform::runLiveProgram(args, err);
    }
    if (command == "test") {
        return test(args, out, err);
    }
    if (command == "new") {
        // Without DIR, writeNewProject gets an empty string in its place.
        if (args.size() < 2 || args.size() > 3) return usage(err, "new takes a NAME and, when given, a DIR");
        return writeNewProject(args[1], args.size() == 3 ? args[2] : std::string(), out, err);
    }
    if (command == "check") {
        // check reads all of its own options, --replay included, and gets the same flushEachLine
        // choice as play.
        return Check::runCheckCommand(args, out, err, flushEachLine);
    }
    // Any other first word, an option such as "--foo" included, is an unknown command.
    return usage(err, "unknown command " + command);
}

}  // namespace Velmora::Sim
