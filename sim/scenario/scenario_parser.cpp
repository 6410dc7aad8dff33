/*
 * Turns a scenario's text into a ParseResult: a script of steps, each tagged with its line number,
 * plus error messages in the form "file:line: reason". parseScenario strips a leading byte-order
 * mark and cuts each line at commentStart. It splits off the first word and hands that word and
 * the rest of the line to Parser::command, which returns either a Command or the reason the line
 * is refused. The Parser carries two pieces of state from line to line: which plug-ins are loaded,
 * and the wall clock. As a result, load, unload, reload, hover, page, show page, clock and wait
 * are judged against what earlier lines did. A refused line adds an error and no step, leaves that
 * state as it was, and parsing goes on, so one pass reports every bad line.
 */
#include "sim/scenario/scenario_parser.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <optional>

#include "sim/scenario/civil_time.h"
#include "sim/scenario/quoted_text.h"
#include "velmora/host.h"

namespace Velmora::Sim::Scenario {
namespace {

// Used by waitOf: a wait of 0.5 seconds becomes llround(0.5 * 120) = 60 inputs.
constexpr double kInputsPerSecond = 120.0;
constexpr double kLongestWait = 86400.0;        // one day
// Bounds the size of a relative `clock +S` or `clock -S` shift, and so keeps `clock + shift`
// within int64 range.
constexpr double kLargestClockShift = 1.0e9;   // about 31 years either way

// The wall clock stays within the years 1970 to 9999, from
// 1970-01-01T00:00:00Z to the last tick before 10000-01-01T00:00:00Z.
constexpr std::int64_t kEarliestClock = 0;
// Both clock bounds are inclusive in moveClockTo.
constexpr std::int64_t kLatestClock = 2'534'023'007'999'999'999;

// The pointer stays within velmora-sim's 1920 x 1080 screen give or take its size.
constexpr double kScreenWidth = 1920.0;
// withinScreen accepts one screen's width or height beyond each edge, so X runs from -1920 to 3840
// and Y from -1080 to 2160.
constexpr double kScreenHeight = 1080.0;

// Boost consumption in full tanks per second: the game's own car drains 0.3333
// (a third of a tank a second); ten tanks a second is past any car.
constexpr double kFastestRate = 10.0;

// Wheel notches one scroll may turn, either way.
constexpr double kMostNotches = 100.0;

// Removed only once, and only at the very start of the text.
const std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// Leaves out '\n' because parseScenario has already split the text on it. Keeps '\r', so a line
// from a CRLF file loses its trailing '\r' when trimmed. Unlike std::isspace, it does not depend
// on the locale.
bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

// Returns a narrower view into the same characters without copying them. An all-space or empty
// text gives an empty view.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    return text;
}

// Splits off the first word; `rest` keeps everything after it, trimmed.
std::string_view firstWord(std::string_view text, std::string_view& rest) {
    // For "  wait 5  " the word is "wait" and `rest` is "5". For an all-space text, both are
    // empty.
    text = trimmed(text);
    std::size_t end = 0;
    while (end < text.size() && !isSpace(text[end])) ++end;
    rest = trimmed(text.substr(end));
    return text.substr(0, end);
}

// Splits on runs of spaces with no regard for quotes, so "\"Drag Mode\"" gives two words. Commands
// that take quoted text therefore read `rest` rather than these words.
std::vector<std::string_view> words(std::string_view text) {
    std::vector<std::string_view> result;
    std::string_view rest;
    while (!(text = trimmed(text)).empty()) {
        result.push_back(firstWord(text, rest));
        text = rest;
    }
    return result;
}

// A finite decimal number, the whole word, no locale: "12", "-0.5", "1e3".
std::optional<double> number(std::string_view word) {
    // std::from_chars does not accept a leading '+', so one '+' is stripped here. The next line
    // refuses a second one, so "++3" fails.
    if (!word.empty() && word.front() == '+') word.remove_prefix(1);
    if (word.empty() || word.front() == '+') return std::nullopt;
    double value = 0.0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    // Refuses a partly read word such as "3x", a value out of double range such as "1e400", and
    // the "inf" or "nan" that from_chars would otherwise accept.
    if (error != std::errc{} || end != word.data() + word.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

// A quoted text (sim/scenario/quoted_text.h) at the start of `text`; `rest` keeps what
// follows the closing quote, trimmed. Nothing when there is none, or it does not close.
std::optional<std::string> quotedText(std::string_view text, std::string_view& rest) {
    // The reason for a failure is discarded. `rest` is written only on success, so on failure the
    // caller's view stays as it was.
    std::string problem;
    std::string_view after;
    std::optional<std::string> quoted = readQuotedText(trimmed(text), after, problem);
    if (quoted) rest = trimmed(after);
    return quoted;
}

bool withinScreen(double x, double y) {
    // For example, (-1920, 2160) is accepted and (3840.5, 0) is refused.
    return x >= -kScreenWidth && x <= 2.0 * kScreenWidth && y >= -kScreenHeight && y <= 2.0 * kScreenHeight;
}

std::int64_t ticksOf(double seconds) {
    // Rounds to the nearest tick rather than truncating.
    return std::llround(seconds * static_cast<double>(kTicksPerSecond));
}

// Holds the state of one parse. fileName and events are references to parseScenario's arguments,
// so a Parser must not outlive that call.
struct Parser {
    const std::string& fileName;
    Host::EventBus& events;
    // Collects steps and errors as lines are read. parseScenario moves it out at the end.
    ParseResult result;
    // The plug-ins given, in load order, and whether each is loaded after the lines read so far.
    struct PluginState {
        std::string name;
        bool loaded = true;  // a scenario starts with every plug-in loaded
    };
    // Never empty during a parse: with no plug-ins given, parseScenario adds one nameless entry.
    // The name lookups skip empty names, so that entry cannot be named.
    std::vector<PluginState> plugins;
    std::int64_t clock = kDefaultStartTicks;  // the wall clock after the lines read so far

    void fail(int line, const std::string& reason) {
        // For example, "demo.scn:12: wait needs a number of seconds from 0 to 86400".
        result.errors.push_back(fileName + ":" + std::to_string(line) + ": " + reason);
    }

    // Follows the clock to `ticks` when that is within its years; a line that
    // would take it outside is refused and leaves it where it was.
    bool moveClockTo(std::int64_t ticks) {
        // An out-of-range target returns false before `clock` is written, so the caller can refuse
        // the line with the clock unchanged.
        if (ticks < kEarliestClock || ticks > kLatestClock) return false;
        clock = ticks;
        return true;
    }

    // Either a command, or a reason why the line is not one.
    using Outcome = std::variant<Command, std::string>;

    // The name that makes up the whole of `rest`: a quoted text (spaces and `#`
    // are part of it), or else the rest of the line as it stands. Nothing when
    // that is a name, else the reason.
    static std::optional<std::string> nameArgument(std::string_view rest, std::string_view command,
                                                   std::string_view what, std::string& name) {
        const std::string needed = std::string(command) + " needs " + std::string(what);
        // An unquoted name is the whole rest of the line, inner spaces included: `stat Goal
        // Scored` gives "Goal Scored". `rest` comes from firstWord, so it is already trimmed.
        if (!rest.starts_with('"')) {
            if (rest.empty()) return needed;
            name = rest;
            return std::nullopt;
        }
        std::string problem;
        std::string_view after;
        const auto quoted = readQuotedText(rest, after, problem);
        // Passes on readQuotedText's own reason, prefixed with the command's name.
        if (!quoted) return std::string(command) + ": " + problem;
        if (!trimmed(after).empty()) return std::string(command) + ": nothing may follow the quoted name";
        // An empty quoted name "" counts as no name at all.
        if (quoted->empty()) return needed;
        name = *quoted;
        return std::nullopt;
    }

    // The commands that name an item of the settings window by its label in
    // double quotes; `choose` and `slide` take a value after it.
    static Outcome labelCommand(std::string_view name, std::string_view rest) {
        // click, tick and untick take only the label. choose and slide also need a value after it.
        const bool takesValue = name == "choose" || name == "slide";
        const std::string usage = name == "choose" ? R"(choose needs a label in double quotes and an entry, e.g. choose "Amount Of Previous Games" 15)"
                                  : name == "slide" ? R"(slide needs a label in double quotes and a number, e.g. slide "X Location" 640)"
                                                    : std::string(name) + R"( needs a label in double quotes, e.g. )" +
                                                          std::string(name) + R"( "Drag Mode")";
        std::string_view after;
        // The label must be quoted, because item labels usually contain spaces.
        const std::optional<std::string> label = quotedText(rest, after);
        if (!label) return usage;
        if (label->empty()) return std::string(name) + ": the label is empty";
        if (!takesValue) {
            if (!after.empty()) return usage;
            if (name == "click") return Click{*label};
            // Both tick and untick build a Tick. Its flag is true for tick and false for untick.
            return Tick{*label, name == "tick"};
        }
        std::string value;
        std::string_view end;
        // The value may be quoted, for entries that contain spaces, or be one bare word. A bare
        // word that starts with '"' is a quote that did not close, so it is refused.
        if (const std::optional<std::string> quoted = quotedText(after, end)) {
            if (!end.empty()) return usage;
            value = *quoted;
        } else {
            std::string_view remaining;
            value = std::string(firstWord(after, remaining));
            if (!remaining.empty() || value.empty() || value.front() == '"') return usage;
        }
        // For choose, the entry is kept as text: choose "Amount Of Previous Games" 15 gives
        // Choose{label, "15"}.
        if (name == "choose") return Choose{*label, value};
        // For slide, the value must read as a number but is passed on as written, so "640" stays
        // "640". "+5" passes number() and is then cut to "5".
        const auto typed = number(value);
        if (!typed) return usage;
        // A leading "+" would make Dear ImGui add the number to the slider's value.
        if (value.front() == '+') value.erase(0, 1);
        return Slide{*label, value};
    }

    // A file's path: a word, or a quoted text (for spaces); `written` keeps it as
    // it stands. Nothing when there is none or its quote does not close.
    static std::optional<std::string> pathArgument(std::string_view text, std::string_view& rest,
                                                   std::string& written) {
        // `text` is a copy, so a caller may pass the same view as both `text` and `rest`, as
        // expect does, without this step disturbing the text being read.
        text = trimmed(text);
        std::string path;
        if (text.starts_with('"')) {
            std::string problem;
            const std::optional<std::string> quoted = readQuotedText(text, rest, problem);
            if (!quoted) return std::nullopt;
            path = *quoted;
            // `written` is the part of the text before `rest` begins, measured by the difference
            // in lengths, so it keeps the quotes the line used.
            written = std::string(text.substr(0, text.size() - rest.size()));
            rest = trimmed(rest);
        } else {
            path = std::string(firstWord(text, rest));
            written = path;
        }
        // An empty bare word and an empty quoted "" both count as no path.
        if (path.empty()) return std::nullopt;
        return path;
    }

    // Why `expect file` and `expect no file` refuse a name, or nothing: they
    // look in the working folder only, so that a scenario cannot read (nor
    // quote in a failure) a file elsewhere on the machine.
    static std::optional<std::string> outsideWorkingFolder(const std::string& name, const std::string& form) {
        const std::filesystem::path path(name);
        // has_root_name catches a drive prefix such as "C:", and has_root_directory catches a
        // leading slash.
        if (path.has_root_name() || path.has_root_directory()) {
            return "expect " + form + " takes a name in the working folder, not the absolute path " + Sim::quotedText(name);
        }
        // Checks every component, so a ".." anywhere is refused, as in "logs/../../x" and not only
        // at the start.
        for (const std::filesystem::path& part : path) {
            if (part == "..") return "expect " + form + " takes a name in the working folder; .. leaves it in " + Sim::quotedText(name);
        }
        return std::nullopt;
    }

    // The `expect` lines (Expect in scenario.h), e.g. expect console "Match Has Started".
    Outcome expect(std::string_view rest) {
        // The reason given for an unknown or missing kind after `expect`.
        const std::string usage =
            "expect needs console, value, missing, page, overlay, item, canvas or file (no before console, overlay, item, canvas or file)";
        // A pattern that makes up the rest of the line.
        const auto patternOf = [](std::string_view text, const std::string& form) -> std::variant<TextPattern, std::string> {
            std::string problem;
            std::string_view after;
            std::optional<TextPattern> pattern = readTextPattern(text, after, problem);
            if (!pattern || !trimmed(after).empty()) return "expect " + form;
            return std::move(*pattern);
        };
        std::string_view after;
        std::string_view kind = firstWord(rest, after);
        const bool no = kind == "no";
        // After "no", the kind is the next word. `after` serves as both input and output, which
        // works because firstWord takes its text by value.
        if (no) kind = firstWord(after, after);

        // Its kind, subject and path fields are filled in by the branches below. `expected` is
        // built up as a readable restatement of the line.
        Expect expect;
        std::string form;
        if (kind == "console") {
            expect.kind = no ? Expect::Kind::NoConsole : Expect::Kind::Console;
            form = std::string(no ? "no " : "") + R"(console needs a text in double quotes, e.g. expect console "Match Has Started")";
        } else if (kind == "file") {
            std::string written;
            const std::optional<std::string> file = pathArgument(after, after, written);
            if (no) {
                // `expect no file` takes exactly one path and nothing after it.
                if (!file || !after.empty()) return std::string("expect no file needs one file name");
                if (auto problem = outsideWorkingFolder(*file, "no file")) return *problem;
                expect.kind = Expect::Kind::NoFile;
                expect.subject = *file;
                expect.expected = "no file " + written;
                return expect;
            }
            form = "file needs a file name, then a text in double quotes or same-as PATH";
            if (!file) return "expect " + form;
            if (auto problem = outsideWorkingFolder(*file, "file")) return *problem;
            expect.subject = *file;
            std::string_view path = after;
            // Looks at the next word without consuming it: `after` is left as it was, so when the
            // word is not same-as the pattern is still read from `after` at the end.
            if (firstWord(after, path) == "same-as") {
                std::string writtenPath;
                const std::optional<std::string> other = pathArgument(path, path, writtenPath);
                if (!other || !path.empty()) return "expect " + form;
                // From the scenario's folder, whatever folder it then plays in.
                std::error_code error;
                // For example, with fileName "tests/a.scn" and same-as "golden.txt", the path
                // becomes "tests/golden.txt". That is then made absolute against the working
                // folder at parse time, and the relative form is kept if std::filesystem::absolute
                // fails.
                const std::filesystem::path from = std::filesystem::path(fileName).parent_path() / *other;
                const std::filesystem::path absolute = std::filesystem::absolute(from, error);
                expect.kind = Expect::Kind::SameFile;
                expect.path = (error ? from : absolute).string();
                expect.pathAsWritten = writtenPath;
                expect.expected = "file " + written + " same-as " + writtenPath;
                return expect;
            }
            // The expected text so far is "file NAME ". The pattern's written form is appended at
            // the end of the method.
            expect.kind = Expect::Kind::FileLine;
            expect.expected = "file " + written + " ";
        } else if (kind == "overlay" || kind == "item" || kind == "canvas") {
            using K = Expect::Kind;
            expect.kind = kind == "overlay" ? (no ? K::NoOverlay : K::Overlay)
                          : kind == "item"  ? (no ? K::NoItem : K::Item)
                                            : (no ? K::NoCanvas : K::Canvas);
            form = std::string(no ? "no " : "") + std::string(kind) + " needs a text in double quotes";
        } else if (no) {
            return std::string("expect no needs console, overlay, item, canvas or file");
        } else if (kind == "value" || kind == "missing") {
            const std::string_view variable = firstWord(after, after);
            if (kind == "missing") {
                // `expect missing` takes exactly one variable name and nothing after it.
                if (variable.empty() || !after.empty()) return std::string("expect missing needs one variable name");
                expect.kind = Expect::Kind::Missing;
                expect.subject = variable;
                expect.expected = "missing " + expect.subject;
                return expect;
            }
            form = R"(value needs a variable name and a text in double quotes, e.g. expect value render_Enable "1")";
            if (variable.empty()) return "expect " + form;
            expect.kind = Expect::Kind::Value;
            expect.subject = variable;
            expect.expected = "value " + expect.subject + " ";
        } else if (kind == "page") {
            expect.kind = Expect::Kind::Page;
            form = "page needs a text in double quotes";
        } else {
            return usage;
        }
        // A shared tail for console, file lines, overlay, item, canvas, value and page, each of
        // which ends with a pattern.
        auto pattern = patternOf(after, form);
        if (auto* problem = std::get_if<std::string>(&pattern)) return *problem;
        expect.text = std::move(std::get<TextPattern>(pattern));
        // file and value have already set their `expected` prefix. The others get "[no ]KIND ", so
        // expect no console "X" becomes "no console " plus the pattern as written.
        if (expect.expected.empty()) expect.expected = std::string(no ? "no " : "") + std::string(kind) + " ";
        expect.expected += expect.text.written;
        return expect;
    }

    bool anyLoaded() const {
        // True when at least one plug-in, including the nameless placeholder, is loaded.
        return std::any_of(plugins.begin(), plugins.end(), [](const PluginState& p) { return p.loaded; });
    }
    std::string noneLoaded() const {
        // The wording follows the count. With only the placeholder, the count is one.
        return plugins.size() == 1 ? "the plug-in is not loaded" : "no plug-in is loaded";
    }

    std::string pluginNames() const {
        std::string names;
        // Gives a comma-separated list in load order. With only the nameless placeholder, the list
        // is empty, and callers then leave the "the plug-ins are" part out.
        for (const PluginState& plugin : plugins) names += (names.empty() ? "" : ", ") + plugin.name;
        return names;
    }

    // `load` and `unload`, of every plug-in or of the one named.
    Outcome loadOrUnload(bool load, const std::vector<std::string_view>& args) {
        const std::string command = load ? "load" : "unload";
        if (args.size() > 1) return command + " takes at most one plug-in name";
        // With no name, the command acts on every plug-in, but only if at least one would change.
        // With plug-ins A (loaded) and B (unloaded), `unload` marks both unloaded and emits
        // Unload{}. When all are already loaded, `load` is refused. When none is loaded, `unload`
        // is refused.
        if (args.empty()) {
            const bool any = std::any_of(plugins.begin(), plugins.end(),
                                         [load](const PluginState& p) { return p.loaded != load; });
            if (!any && load) {
                return command + (plugins.size() == 1 ? ": the plug-in is already loaded"
                                                      : ": every plug-in is already loaded");
            }
            if (!any) return command + ": " + noneLoaded();
            for (PluginState& plugin : plugins) plugin.loaded = load;
            return load ? Command{Load{}} : Command{Unload{}};
        }
        const auto named = std::find_if(plugins.begin(), plugins.end(),
                                        [&](const PluginState& p) { return !p.name.empty() && p.name == args[0]; });
        if (named == plugins.end()) {
            return command + ": there is no plug-in named " + std::string(args[0]) +
                   (pluginNames().empty() ? std::string() : "; the plug-ins are " + pluginNames());
        }
        if (named->loaded == load) {
            return command + ": " + named->name + (load ? " is already loaded" : " is not loaded");
        }
        // Records the change before returning, so later lines such as hover or page see it.
        named->loaded = load;
        return load ? Command{Load{named->name}} : Command{Unload{named->name}};
    }

    // `reload` of every loaded plug-in, or of the one named: its state stays as it is.
    Outcome reload(const std::vector<std::string_view>& args) {
        if (args.size() > 1) return std::string("reload takes at most one plug-in name");
        if (args.empty()) {
            if (!anyLoaded()) return "reload: " + noneLoaded();
            return Reload{};
        }
        const auto named = std::find_if(plugins.begin(), plugins.end(),
                                        [&](const PluginState& p) { return !p.name.empty() && p.name == args[0]; });
        if (named == plugins.end()) {
            return "reload: there is no plug-in named " + std::string(args[0]) +
                   (pluginNames().empty() ? std::string() : "; the plug-ins are " + pluginNames());
        }
        if (!named->loaded) return "reload: " + named->name + " is not loaded";
        return Reload{named->name};
    }

    Outcome command(std::string_view name, std::string_view rest) {
        // Space-separated words for the commands that take plain arguments. Commands that read
        // quoted text or a whole rest of line use `rest` instead.
        const std::vector<std::string_view> args = words(rest);
        // Yields a bool only when there is exactly one argument and it is one of the two choices.
        // Anything else yields nothing, and the caller then gives its usage text.
        const auto onlyChoice = [&](std::string_view yes, std::string_view no) -> std::optional<bool> {
            if (args.size() == 1 && args[0] == yes) return true;
            if (args.size() == 1 && args[0] == no) return false;
            return std::nullopt;
        };
        const auto noArguments = [&](Command c) -> Outcome {
            if (!args.empty()) return std::string(name) + " takes no arguments";
            return c;
        };
        const auto fire = [&](std::string_view eventName) -> Outcome {
            if (!args.empty()) return std::string(name) + " takes no arguments";
            // Interns the event name in the bus, and the Fire step carries the resulting id.
            return Fire{events.intern(eventName)};
        };

        if (name == "mode") {
            if (args.size() == 1 && args[0] == "online") return SetMode{Host::GameMode::Online};
            if (args.size() == 1 && args[0] == "freeplay") return SetMode{Host::GameMode::Freeplay};
            if (args.size() == 1 && args[0] == "offline") return SetMode{Host::GameMode::Offline};
            return std::string("mode must be online, freeplay or offline");
        }
        if (name == "car") {
            if (const auto present = onlyChoice("present", "absent")) return SetCarPresent{*present};
            return std::string("car must be present or absent");
        }
        if (name == "boost-component") {
            if (const auto present = onlyChoice("present", "absent")) return SetBoostComponentPresent{*present};
            return std::string("boost-component must be present or absent");
        }
        if (name == "can-activate") {
            if (const auto yes = onlyChoice("yes", "no")) return SetCanActivate{*yes};
            return std::string("can-activate must be yes or no");
        }
        if (name == "tank") {
            const auto amount = args.size() == 1 ? number(args[0]) : std::nullopt;
            // The amount must be a single number within 0 to 100 inclusive.
            if (!amount || *amount < 0.0 || *amount > 100.0) return std::string("tank needs an amount from 0 to 100");
            return SetTank{static_cast<float>(*amount)};
        }
        if (name == "rate") {
            const auto rate = args.size() == 1 ? number(args[0]) : std::nullopt;
            // Accepts 0, which means no drain at all, up to kFastestRate.
            if (!rate || *rate < 0.0 || *rate > kFastestRate) {
                return std::string(
                    "rate needs full tanks per second from 0 to 10 (a boosting car drains rate x 100 a second; "
                    "the game's own rate is 0.3333)");
            }
            return SetRate{static_cast<float>(*rate)};
        }
        if (name == "clock") {
            const std::string usage = "clock needs a UTC time like 2026-03-01T20:00:00Z, or +S or -S seconds";
            const std::string outOfRange = "clock must stay within the years 1970 to 9999";
            if (args.size() != 1) return usage;
            const std::string_view arg = args[0];
            // Relative form: "+90" moves the clock forward 90 seconds and "-3600" moves it back an
            // hour.
            if (arg.front() == '+' || arg.front() == '-') {
                const auto seconds = number(arg.substr(1));
                // arg[1] is read only after number() has succeeded, so arg has at least two
                // characters. The check refuses "++5" and "-+5", which number() alone would read
                // as 5. It also refuses "+-5", so the seconds are never negative.
                if (!seconds || *seconds > kLargestClockShift || arg[1] == '+' || arg[1] == '-') return usage;
                const std::int64_t shift = (arg.front() == '-' ? -1 : 1) * ticksOf(*seconds);
                // No overflow: the clock is within its years and the shift within 1e9 seconds.
                if (!moveClockTo(clock + shift)) return outOfRange;
                return ShiftClock{shift};
            }
            // The absolute form becomes SetClock. Out-of-range and unreadable times are both
            // refused with the clock unchanged.
            if (const auto ticks = parseUtcTimestamp(arg)) {
                if (!moveClockTo(*ticks)) return outOfRange;
                return SetClock{*ticks};
            }
            return usage;
        }
        if (name == "wait") {
            const auto seconds = args.size() == 1 ? number(args[0]) : std::nullopt;
            if (!seconds || *seconds < 0.0 || *seconds > kLongestWait) {
                return std::string("wait needs a number of seconds from 0 to 86400");
            }
            // The clock moves forward by the wait's ticks, so a scenario whose clock is close to
            // the year 10000 cannot wait past it.
            const Wait wait = waitOf(*seconds);
            if (!moveClockTo(clock + wait.ticks)) return std::string("wait takes the clock past the year 9999");
            return wait;
        }
        if (name == "main-menu") return fire("Function TAGame.GFxData_MainMenu_TA.MainMenuAdded");
        if (name == "match-start") return fire("Function GameEvent_Soccar_TA.WaitingForPlayers.BeginState");
        if (name == "countdown") return fire("Function GameEvent_Soccar_TA.Countdown.BeginState");
        if (name == "match-end") return fire("Function TAGame.GameEvent_Soccar_TA.EventMatchEnded");
        if (name == "input") {
            // No argument gives VehicleInput{true}. `by-other` gives VehicleInput{false}.
            if (args.empty()) return VehicleInput{true};
            if (args.size() == 1 && args[0] == "by-other") return VehicleInput{false};
            return std::string("input takes nothing, or by-other");
        }
        if (name == "activation") return fire("Function TAGame.ProductStat_BoostTime_TA.HandleActivationChanged");
        if (name == "boost") {
            if (const auto on = onlyChoice("on", "off")) return Boost{*on};
            return std::string("boost must be on or off");
        }
        if (name == "pickup") {
            const std::string usage = "pickup needs small, big or an amount from 0 to 100, then optionally by-other";
            if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "by-other")) return usage;
            // The car is the local car unless `by-other` follows. `small` is a fixed 12 and `big`
            // a fixed 100.
            const bool byLocalCar = args.size() == 1;
            if (args[0] == "small") return Pickup{12.0f, byLocalCar};
            if (args[0] == "big") return Pickup{100.0f, byLocalCar};
            const auto amount = number(args[0]);
            if (!amount || *amount < 0.0 || *amount > 100.0) return usage;
            return Pickup{static_cast<float>(*amount), byLocalCar};
        }
        if (name == "stat") {
            std::string statName;
            // The stat's name is the whole rest of the line, or a quoted text, as nameArgument
            // reads it.
            if (auto problem = nameArgument(rest, "stat", "the stat event's name", statName)) return *problem;
            return Stat{std::move(statName)};
        }
        if (name == "fire") {
            std::string eventName;
            if (auto problem = nameArgument(rest, "fire", "an event name", eventName)) return *problem;
            return Fire{events.intern(eventName)};
        }
        if (name == "hover") {
            const std::string usage = "hover needs an item's label in double quotes, e.g. hover \"Drag Mode\"";
            std::string problem;
            std::string_view after;
            const auto label = readQuotedText(rest, after, problem);
            // The label must be quoted, non-empty and alone on the line. The line is also refused
            // when no plug-in is loaded.
            if (!label || label->empty() || !trimmed(after).empty()) return usage;
            if (!anyLoaded()) return "hover: " + noneLoaded();
            return Hover{*label};
        }
        if (name == "unset") {
            if (args.size() != 1) return std::string("unset needs one variable name");
            // Takes exactly one word. Names with spaces are not possible here.
            return UnsetVariable{std::string(args[0])};
        }
        if (name == "set") {
            std::string_view value;
            // The value is everything after the variable name, inner spaces included: `set a b c`
            // sets a to "b c".
            const std::string_view variable = firstWord(rest, value);
            if (variable.empty() || value.empty()) return std::string("set needs a variable name and a value");
            return SetVariable{std::string(variable), std::string(value)};
        }
        if (name == "unload" || name == "load") return loadOrUnload(name == "load", args);
        if (name == "reload") return reload(args);
        if (name == "page") {
            const std::string usage = R"(page needs a page's title in double quotes, e.g. page "Quellix")";
            std::string problem;
            std::string_view after;
            const auto title = readQuotedText(rest, after, problem);
            // The title must be quoted, non-empty and alone on the line, and at least one plug-in
            // must be loaded.
            if (!title || title->empty() || !trimmed(after).empty()) return usage;
            if (!anyLoaded()) return "page: " + noneLoaded();
            return ShowPageOf{*title};
        }
        if (name == "frame") return noArguments(Frame{});
        if (name == "show") {
            if (args.size() == 1 && args[0] == "overlay") return ShowOverlay{};
            if (args.size() == 1 && args[0] == "items") return ShowItems{};
            if (args.size() == 1 && args[0] == "page") {
                // Of the show targets, only page depends on a plug-in being loaded.
                if (!anyLoaded()) return "show page: " + noneLoaded();
                return ShowPage{};
            }
            if (args.size() == 1 && args[0] == "canvas") return ShowCanvas{};
            if (args.size() == 1 && args[0] == "hover") return ShowHover{};
            return std::string("show must be followed by overlay, page, items, canvas or hover");
        }
        if (name == "screenshot") {
            // Takes the whole rest of the line as the path, so a file name may contain spaces.
            std::string_view path = rest;
            bool gameViewOnly = false;
            // A trailing word "game", set off by a space or tab, asks for the game view only.
            // "shot.png game" leaves the path "shot.png". The four letters of "game" are cut off
            // and the separator is then trimmed away.
            if (path.ends_with(" game") || path.ends_with("\tgame")) {
                path = trimmed(path.substr(0, path.size() - 4));
                gameViewOnly = true;
            }
            // A path of just ".png", with no name before it, is refused.
            if (path.size() <= 4 || !path.ends_with(".png")) {
                return std::string("screenshot needs a file name ending in .png, then optionally game");
            }
            return Screenshot{std::string(path), gameViewOnly};
        }
        if (name == "mouse") {
            // `down` or `up` presses or releases the button. Anything else must be exactly two
            // numbers within the screen range.
            if (const auto down = onlyChoice("down", "up")) return PressButton{*down};
            const auto x = args.size() == 2 ? number(args[0]) : std::nullopt;
            const auto y = args.size() == 2 ? number(args[1]) : std::nullopt;
            if (!x || !y) return std::string("mouse needs X Y, down or up");
            if (!withinScreen(*x, *y)) return std::string("mouse needs X from -1920 to 3840 and Y from -1080 to 2160");
            return MovePointer{static_cast<float>(*x), static_cast<float>(*y)};
        }
        if (name == "drag") {
            std::optional<double> at[4];
            // The numbers are read only when there are exactly four arguments. Otherwise every
            // entry stays empty and the usage text is returned.
            for (std::size_t i = 0; i < 4 && args.size() == 4; ++i) at[i] = number(args[i]);
            if (!at[0] || !at[1] || !at[2] || !at[3]) return std::string("drag needs X Y X2 Y2");
            if (!withinScreen(*at[0], *at[1]) || !withinScreen(*at[2], *at[3])) {
                return std::string("drag needs each X from -1920 to 3840 and each Y from -1080 to 2160");
            }
            return Drag{static_cast<float>(*at[0]), static_cast<float>(*at[1]), static_cast<float>(*at[2]),
                        static_cast<float>(*at[3])};
        }
        if (name == "scroll") {
            const auto notches = args.size() == 1 ? number(args[0]) : std::nullopt;
            // Negative counts are allowed, for turning the wheel the other way, within ±100
            // notches.
            if (!notches || *notches < -kMostNotches || *notches > kMostNotches) {
                return std::string("scroll needs a number of wheel notches from -100 to 100");
            }
            return Scroll{static_cast<float>(*notches)};
        }
        if (name == "click" || name == "tick" || name == "untick" || name == "choose" || name == "slide") {
            return labelCommand(name, rest);
        }
        if (name == "expect") return expect(rest);
        // Every name listed in scenarioCommandNames is handled above, so only other words reach
        // this line.
        return "unknown command \"" + std::string(name) + "\"";
    }
};

}  // namespace

// Ticks and inputs are each rounded on their own. A 0.5 second wait gives 60 inputs and
// ticksOf(0.5) ticks.
Wait waitOf(double seconds) {
    return Wait{ticksOf(seconds), static_cast<std::int64_t>(std::llround(seconds * kInputsPerSecond))};
}

const std::vector<std::string_view>& scenarioCommandNames() {
    // Built once, on the first call. These are the names that Parser::command dispatches on.
    static const std::vector<std::string_view> kNames{
        "mode", "car", "boost-component", "can-activate", "tank", "rate", "clock", "wait", "main-menu",
        "match-start", "countdown", "match-end", "input", "activation", "boost", "pickup", "stat", "fire", "set",
        "unset", "unload", "load", "reload", "page", "frame", "show", "screenshot", "mouse", "click", "tick", "untick", "choose",
        "slide", "drag", "scroll", "hover", "expect"};
    return kNames;
}

ParseResult parseScenario(std::string_view text, const std::string& fileName, Host::EventBus& events,
                          const std::vector<std::string>& plugins) {
    // A default ScriptStart as the starting point for the clock and the plug-in states.
    return parseScenario(text, fileName, events, plugins, ScriptStart{});
}

ParseResult parseScenario(std::string_view text, const std::string& fileName, Host::EventBus& events,
                          const std::vector<std::string>& plugins, const ScriptStart& start) {
    Parser parser{fileName, events, {}, {}};
    for (std::size_t i = 0; i < plugins.size(); ++i) {
        // An empty start.loaded means every plug-in starts loaded. Otherwise the i-th flag is
        // used, and plug-ins past its end start unloaded: with plug-ins {A, B, C} and loaded
        // {true}, only A is loaded.
        parser.plugins.push_back({plugins[i], start.loaded.empty() || (i < start.loaded.size() && start.loaded[i])});
    }
    // The placeholder lets the loaded checks work the same way when no plug-in is given.
    if (parser.plugins.empty()) parser.plugins.push_back({});
    // Overrides kDefaultStartTicks with the starting clock, so clock and wait lines are
    // range-checked from where the scenario really begins.
    parser.clock = start.clock;
    parser.result.script.fileName = fileName;
    parser.result.script.events = EventIds::internIn(events);

    // Editors on Windows start a UTF-8 file with a byte-order mark.
    if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
    int lineNumber = 0;
    // Line numbers start at 1. A last line with no '\n' is still read, and a final '\n' adds no
    // extra line.
    while (!text.empty()) {
        ++lineNumber;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        // Blank lines and lines holding only a comment end up with no first word and are skipped,
        // but they still count toward the line numbers.
        if (const std::size_t comment = commentStart(line); comment != std::string_view::npos) {
            line = line.substr(0, comment);
        }
        std::string_view rest;
        const std::string_view name = firstWord(line, rest);
        if (name.empty()) continue;

        // A refused line is reported and skipped, and reading goes on with the Parser's state as
        // it was before that line.
        auto outcome = parser.command(name, rest);
        if (auto* reason = std::get_if<std::string>(&outcome)) {
            parser.fail(lineNumber, *reason);
        } else {
            parser.result.script.steps.push_back(Step{lineNumber, std::move(std::get<Command>(outcome))});
        }
    }
    // Moves out the result so that its steps and errors are not copied.
    return std::move(parser.result);
}

}  // namespace Velmora::Sim::Scenario
