/*
 * Runs each typed line as a one-line scenario. The parser is given a start state built from the
 * live session. Pointer commands are refused only after the line has parsed, and only the first
 * parsed step is performed, by a Player that writes into this object's own string streams. Those
 * streams are emptied into the outcome on every call, so nothing carries over from one line to the
 * next. Completions come from the scenario command names, the host's variable names, the plug-in
 * names and fixed tables of choices.
 */
#include "sim/live/console_commands.h"

#include <algorithm>
#include <array>
#include <map>

#include "sim/scenario/scenario_parser.h"

namespace Velmora::Sim {
namespace {

// What typed lines are called in the parser's and the player's messages, which lose it again.
constexpr const char* kFileName = "console";

// Checked against the line's first word after parsing succeeds, so a pointer command with bad
// arguments gets the parser's error rather than this refusal.
constexpr std::array<std::string_view, 10> kPointerCommands{"mouse", "click",  "tick",  "untick", "choose",
                                                            "slide", "drag",   "scroll", "hover", "page"};

std::vector<std::string> linesOf(std::ostringstream& stream) {
    std::vector<std::string> lines;
    std::istringstream in(stream.str());
    // A last line with no newline is still counted.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    // Emptying the stream and clearing its state lets the next call start from nothing.
    stream.str({});
    stream.clear();
    return lines;
}

// "console:1: reason" as the reason alone.
std::string reasonOf(const std::string& message) {
    const std::string prefix = std::string(kFileName) + ":";
    // "console:1: bad value" becomes "bad value". A message without the prefix, or with the prefix
    // but no ": " after it, is kept whole.
    if (!message.starts_with(prefix)) return message;
    const std::size_t colon = message.find(": ", prefix.size());
    return colon == std::string::npos ? message : message.substr(colon + 2);
}

std::vector<std::string_view> wordsOf(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
        const std::size_t start = i;
        while (i < text.size() && text[i] != ' ' && text[i] != '\t') ++i;
        if (i > start) words.push_back(text.substr(start, i - start));
    }
    return words;
}

}  // namespace

ConsoleCommands::ConsoleCommands(Host::HostState& host, PluginLoader& loader, GameDriver& game, Screen& screen,
                                 std::vector<std::string> pluginPaths)
    : host_(host), loader_(loader), game_(game), player_(host, game, screen, out_, err_) {
    // Only the library names are kept, in load order, because the parser and `loader_.find` work
    // by name.
    for (const std::string& path : pluginPaths) pluginNames_.push_back(libraryNameOf(path));
}

ConsoleOutcome ConsoleCommands::run(std::string_view line) {
    ConsoleOutcome outcome;
    Scenario::ScriptStart start;
    start.clock = game_.now();
    // One flag per plug-in name, in the same order as `pluginNames_`, so the parser knows which
    // plug-ins are loaded right now.
    for (const std::string& name : pluginNames_) start.loaded.push_back(loader_.find(name) != nullptr);
    // Without a plug-in given, the parser stands for one of no name.
    if (pluginNames_.empty()) start.loaded.push_back(loader_.isLoaded());

    const Scenario::ParseResult parsed = Scenario::parseScenario(line, kFileName, host_.events, pluginNames_, start);
    for (const std::string& error : parsed.errors) outcome.errors.push_back(reasonOf(error));
    // A line that parses to no steps returns with succeeded false and no errors.
    if (!outcome.errors.empty() || parsed.script.steps.empty()) return outcome;

    const std::vector<std::string_view> words = wordsOf(line);
    if (std::find(kPointerCommands.begin(), kPointerCommands.end(), words.front()) != kPointerCommands.end()) {
        outcome.errors.push_back(std::string(words.front()) +
                                 ": the pointer is the window's own here: use the mouse, or play a scenario");
        return outcome;
    }
    // Only the first step is performed: a typed line counts as one command.
    outcome.succeeded = player_.perform(parsed.script, parsed.script.steps.front());
    outcome.refused = player_.refused();
    outcome.output = linesOf(out_);
    // Both streams are emptied on each call, so an outcome holds only this line's messages.
    for (const std::string& error : linesOf(err_)) outcome.errors.push_back(reasonOf(error));
    return outcome;
}

std::vector<std::string> ConsoleCommands::candidates(std::string_view before) const {
    const std::vector<std::string_view> words = wordsOf(before);
    std::vector<std::string> result;
    // Nothing typed yet: every command name is offered.
    if (words.empty()) {
        for (const std::string_view name : Scenario::scenarioCommandNames()) result.emplace_back(name);
        return result;
    }
    const auto variables = [&] {
        // All of the host's variables are offered in the host's order, not just those of the
        // plug-ins.
        for (const Host::CvarEntry* entry : host_.cvars.inOrder()) result.push_back(entry->name);
        return result;
    };
    const std::string_view command = words.front();
    if (words.size() == 1) {
        if (command == "set" || command == "unset") return variables();
        // Plug-in names come from the command line, so names that are loaded and names that are
        // not are both offered.
        if (command == "load" || command == "unload" || command == "reload") return pluginNames_;
        // Built once. A command that is not in this table gets no completions for its second word.
        static const std::map<std::string_view, std::vector<std::string>> kChoices{
            {"mode", {"online", "freeplay", "offline"}},
            {"car", {"present", "absent"}},
            {"boost-component", {"present", "absent"}},
            {"can-activate", {"yes", "no"}},
            {"boost", {"on", "off"}},
            {"pickup", {"small", "big"}},
            {"input", {"by-other"}},
            {"stat", {"Win"}},
            {"show", {"overlay", "page", "items", "canvas", "hover"}},
            {"expect", {"console", "no", "value", "missing", "page", "overlay", "item", "canvas", "file"}},
        };
        if (const auto choices = kChoices.find(command); choices != kChoices.end()) return choices->second;
        return {};
    }
    // Only the third word of these `expect` forms and of `pickup` is completed. Every later word
    // gets nothing.
    if (command == "expect" && words.size() == 2 && (words[1] == "value" || words[1] == "missing")) return variables();
    if (command == "expect" && words.size() == 2 && words[1] == "no") return {"console", "overlay", "item", "canvas", "file"};
    if (command == "pickup" && words.size() == 2) return {"by-other"};
    return {};
}

}  // namespace Velmora::Sim
