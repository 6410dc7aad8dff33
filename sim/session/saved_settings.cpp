#include "sim/session/saved_settings.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

#include "sim/scenario/quoted_text.h"
#include "velmora/safe_file.h"

namespace Velmora::Sim {
namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (isBlank(text.front()) || text.front() == '\r')) text.remove_prefix(1);
    while (!text.empty() && (isBlank(text.back()) || text.back() == '\r')) text.remove_suffix(1);
    return text;
}

// What is wrong with the file, for its one console line: the first bad line and how many there were.
struct Unread {
    std::string first;  // empty: all was read
    int lines = 0;

    void line(int number, const std::string& problem) {
        if (first.empty()) first = "line " + std::to_string(number) + ": " + problem;
        ++lines;
    }
};

}  // namespace

std::string savedSettingLine(std::string_view name, std::string_view value) {
    std::string line(name);
    line += ' ';
    line += quotedText(value);
    line += '\n';
    return line;
}

bool isSavableName(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F || c == '"';
    });
}

std::optional<std::pair<std::string, std::string>> readSavedSettingLine(std::string_view line, std::string& problem) {
    line = trimmed(line);
    std::size_t end = 0;
    while (end < line.size() && !isBlank(line[end]) && line[end] != '"') ++end;
    const std::string_view name = line.substr(0, end);
    if (name.empty()) {
        problem = "it does not start with a name";
        return std::nullopt;
    }
    if (!isSavableName(name)) {
        problem = "the name has a control character";
        return std::nullopt;
    }
    const std::string_view rest = trimmed(line.substr(end));
    if (end == line.size() || !isBlank(line[end]) || !rest.starts_with('"')) {
        problem = "a value in double quotes must follow the name";
        return std::nullopt;
    }
    std::string_view after;
    std::optional<std::string> value = readQuotedText(rest, after, problem);
    if (!value) return std::nullopt;
    if (!trimmed(after).empty()) {
        problem = "nothing may follow the value's closing quote";
        return std::nullopt;
    }
    return std::make_pair(std::string(name), std::move(*value));
}

SavedSettings::SavedSettings(Host::HostState& host, std::string path) : host_(host), path_(std::move(path)) {
    read();
}

void SavedSettings::report(const std::string& line) {
    host_.console.write(line);
}

void SavedSettings::keep(const std::string& name, const std::string& value) {
    const auto [place, added] = places_.emplace(name, values_.size());
    if (added) {
        values_.emplace_back(name, value);
    } else {
        values_[place->second].second = value;
    }
}

namespace {

// A list of values in the file's order, each name once, the last of a name winning.
struct Values {
    std::vector<std::pair<std::string, std::string>> list;
    std::unordered_map<std::string, std::size_t> places;

    void keep(const std::string& name, const std::string& value) {
        const auto [place, added] = places.emplace(name, list.size());
        if (added) {
            list.emplace_back(name, value);
        } else {
            list[place->second].second = value;
        }
    }
    const std::string* find(const std::string& name) const {
        const auto place = places.find(name);
        return place == places.end() ? nullptr : &list[place->second].second;
    }
};

// What one reading of the file found.
struct Reading {
    SafeFile::Result opened;
    Values values;
    std::string text;  // the bytes read
    Unread unread;
    std::string stopped;  // why reading ended before the end of the file

    bool whole() const { return opened.ok() && unread.first.empty() && stopped.empty(); }
    // What was not read, for the console.
    std::string what() const {
        std::string said = stopped.empty() ? unread.first : stopped;
        if (!stopped.empty() && !unread.first.empty()) said += "; " + unread.first;
        if (unread.lines > 1) said += " (" + std::to_string(unread.lines) + " lines in all)";
        return said;
    }
};

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

Reading readFile(const std::string& path) {
    Reading reading;
    SafeFile::Reader file;
    reading.opened = file.open(path);
    if (!reading.opened.ok()) return reading;

    std::string line;
    bool lineTooLong = false;
    int number = 0;
    const auto endOfLine = [&] {
        ++number;
        std::string problem;
        const std::string_view text = line;
        if (lineTooLong) {
            reading.unread.line(number, "it is longer than " + std::to_string(SavedSettings::kLongestLine / 1024) +
                                            " KiB");
        } else if (!trimmed(text).empty()) {
            if (auto setting = readSavedSettingLine(text, problem)) {
                reading.values.keep(setting->first, setting->second);
            } else {
                reading.unread.line(number, problem);
            }
        }
        line.clear();
        lineTooLong = false;
    };
    std::vector<char> buffer(SavedSettings::kLongestLine);
    for (;;) {
        std::size_t count = 0;
        if (const SafeFile::Result result = file.read(buffer.data(), buffer.size(), count); !result.ok()) {
            reading.stopped = SafeFile::describe(result);
            break;
        }
        if (count == 0) break;
        // An editor's byte order mark is no part of the first setting's name.
        const std::size_t from =
            reading.text.empty() && std::string_view(buffer.data(), count).starts_with(kByteOrderMark)
                ? kByteOrderMark.size()
                : 0;
        if (reading.text.size() + count > SavedSettings::kLargestFile) {
            count = SavedSettings::kLargestFile - reading.text.size();
            reading.stopped = "it is larger than " + std::to_string(SavedSettings::kLargestFile >> 20) + " MiB";
        }
        reading.text.append(buffer.data(), count);
        for (std::size_t i = from; i < count; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                endOfLine();
            } else if (line.size() < SavedSettings::kLongestLine) {
                line += c;
            } else {
                lineTooLong = true;
            }
        }
        if (!reading.stopped.empty()) break;
    }
    // A last line without its line feed counts as one.
    if (!line.empty() || lineTooLong) endOfLine();
    return reading;
}

}  // namespace

void SavedSettings::read() {
    Reading reading = readFile(path_);
    if (reading.opened.missing()) return;
    if (reading.opened.notRegular()) {
        neverSave_ = true;
        report("cannot read " + path_ + ": " + SafeFile::describe(reading.opened) +
               "; the settings start from their defaults and are not saved");
        return;
    }
    if (!reading.opened.ok()) {
        report("cannot read " + path_ + ": " + SafeFile::describe(reading.opened) +
               "; the settings start from their defaults, and the file is kept as " + path_ +
               ".bak before it is saved over");
        return;
    }
    for (const auto& [name, value] : reading.values.list) {
        keep(name, value);
        known_[name] = value;
    }
    if (reading.whole()) return;
    report("cannot read " + path_ + " whole: " + reading.what() +
           "; the lines read apply, and the file is kept as " + path_ + ".bak before it is saved over");
}

void SavedSettings::apply(Host::OwnerId owner) {
    // By name, afresh for each: a change callback may register or remove variables.
    std::vector<std::string> names;
    for (const Host::CvarEntry* entry : host_.cvars.inOrder()) {
        if (entry->registeredBy == owner && entry->saveToConfig && places_.count(entry->name) != 0) {
            names.push_back(entry->name);
        }
    }
    for (const std::string& name : names) {
        Host::CvarEntry* entry = host_.cvars.find(name);
        const auto place = places_.find(name);
        if (entry == nullptr || place == places_.end()) continue;
        // A copy: what the callbacks do may move the values.
        const std::string value = values_[place->second].second;
        host_.cvars.set(*entry, value);
        if (applied_) applied_(name, value);
    }
}

void SavedSettings::save() {
    if (neverSave_) return;
    const auto failed = [&](const std::string& failure) {
        if (failure != lastFailure_) report(failure);
        lastFailure_ = failure;
    };
    // This run's values, and which of them it changed: a value another run
    // saved since this one read the file stays unless this run changed the
    // same setting.
    std::vector<std::pair<std::string, std::string>> changed;
    std::vector<std::pair<std::string, std::string>> held;
    for (const Host::CvarEntry* entry : host_.cvars.inOrder()) {
        if (!entry->saveToConfig || !isSavableName(entry->name)) continue;
        const auto known = known_.find(entry->name);
        if (known != known_.end() && known->second == entry->text) continue;
        // A line the reader could not read back is never written: the file keeps what it has.
        if (savedSettingLine(entry->name, entry->text).size() - 1 > kLongestLine) {
            if (tooLong_.insert(entry->name).second) {
                report("the value of " + entry->name + " is too long to save in " + path_ + " (more than " +
                       std::to_string(kLongestLine / 1024) + " KiB as saved): it holds for this run only");
            }
            continue;
        }
        (known == known_.end() ? held : changed).emplace_back(entry->name, entry->text);
    }

    // Saves by other runs take turns with this one from their read to their
    // rename; a file that another run makes first is read again.
    for (int attempt = 0; attempt < 3; ++attempt) {
        SafeFile::Turn turn;
        const SafeFile::Result took = turn.take(path_);
        if (took.notRegular()) {
            failed("cannot save the settings in " + path_ + ": " + SafeFile::describe(took));
            return;
        }
        Reading now = readFile(path_);
        if (now.opened.notRegular()) {
            failed("cannot save the settings in " + path_ + ": " + SafeFile::describe(now.opened));
            return;
        }
        Values merged = std::move(now.values);
        for (const auto& [name, value] : changed) merged.keep(name, value);
        // A setting this run did not find in the file: its value goes in unless another run saved one since.
        for (const auto& [name, value] : held) {
            const std::string* there = merged.find(name);
            const Host::CvarEntry* entry = host_.cvars.find(name);
            if (there == nullptr || (entry != nullptr && value != entry->defaultValue)) merged.keep(name, value);
        }
        std::string text;
        for (const auto& [name, value] : merged.list) text += savedSettingLine(name, value);
        // What the file holds now, and each variable's value as of this save:
        // a later save writes only what changes after it. A value another run
        // saved stays in the file though this run's variable holds another.
        const auto remember = [&] {
            values_.clear();
            places_.clear();
            for (const auto& [name, value] : merged.list) keep(name, value);
            for (const auto& [name, value] : changed) known_[name] = value;
            for (const auto& [name, value] : held) known_[name] = value;
            lastFailure_.clear();
        };
        if (now.whole() && now.text == text) {
            remember();
            return;
        }
        if (!now.whole() && !now.opened.missing()) {
            // What could not be read is kept before it is saved over; no
            // more of it is copied than the reader reads.
            const std::string kept = path_ + ".bak";
            const SafeFile::Result result = SafeFile::keepOldVersion(path_, kept, kLargestFile);
            // Gone since: there is nothing left to keep.
            if (!result.ok() && !result.missing()) {
                failed("cannot keep " + path_ + " as " + kept + ": " + SafeFile::describe(result) +
                       "; the settings are not saved over it");
                return;
            }
        }
        if (now.opened.missing()) {
            bool created = false;
            const SafeFile::Result made = SafeFile::createNew(path_, text, created);
            if (!made.ok()) {
                failed("cannot save the settings in " + path_ + ": " + SafeFile::describe(made));
                return;
            }
            if (!created) continue;  // another run made it first: read again, under its turn
        } else if (const SafeFile::Result saved = SafeFile::replace(path_, text); !saved.ok()) {
            failed("cannot save the settings in " + path_ + ": " + SafeFile::describe(saved));
            return;
        }
        remember();
        return;
    }
}

}  // namespace Velmora::Sim
