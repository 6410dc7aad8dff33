#include "sim/session/saved_settings.h"

#include <algorithm>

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

void SavedSettings::read() {
    SafeFile::Reader file;
    const SafeFile::Result opened = file.open(path_);
    if (opened.missing()) return;
    if (opened.notRegular()) {
        neverSave_ = true;
        report("cannot read " + path_ + ": " + SafeFile::describe(opened) +
               "; the settings start from their defaults and are not saved");
        return;
    }
    if (!opened.ok()) {
        keepBeforeSave_ = true;
        report("cannot read " + path_ + ": " + SafeFile::describe(opened) +
               "; the settings start from their defaults, and the file is kept as " + path_ +
               ".bak before it is saved over");
        return;
    }

    Unread unread;
    std::string stopped;  // why reading ended before the end of the file
    std::string text;     // the whole file, to tell whether a save changes it
    std::string line;
    bool lineTooLong = false;
    int number = 0;
    const auto endOfLine = [&] {
        ++number;
        std::string problem;
        if (lineTooLong) {
            unread.line(number, "it is longer than " + std::to_string(kLongestLine / 1024) + " KiB");
        } else if (!trimmed(line).empty()) {
            if (auto setting = readSavedSettingLine(line, problem)) {
                keep(setting->first, setting->second);
            } else {
                unread.line(number, problem);
            }
        }
        line.clear();
        lineTooLong = false;
    };
    std::vector<char> buffer(kLongestLine);
    for (;;) {
        std::size_t count = 0;
        if (const SafeFile::Result result = file.read(buffer.data(), buffer.size(), count); !result.ok()) {
            stopped = SafeFile::describe(result);
            break;
        }
        if (count == 0) break;
        if (text.size() + count > kLargestFile) {
            count = kLargestFile - text.size();
            stopped = "it is larger than " + std::to_string(kLargestFile >> 20) + " MiB";
        }
        text.append(buffer.data(), count);
        for (std::size_t i = 0; i < count; ++i) {
            const char c = buffer[i];
            if (c == '\n') {
                endOfLine();
            } else if (line.size() < kLongestLine) {
                line += c;
            } else {
                lineTooLong = true;
            }
        }
        if (!stopped.empty()) break;
    }
    // A last line without its line feed counts as one.
    if (!line.empty() || lineTooLong) endOfLine();

    if (unread.first.empty() && stopped.empty()) {
        onDisk_ = std::move(text);
        return;
    }
    keepBeforeSave_ = true;
    std::string what = stopped.empty() ? unread.first : stopped;
    if (!stopped.empty() && !unread.first.empty()) what += "; " + unread.first;
    if (unread.lines > 1) what += " (" + std::to_string(unread.lines) + " lines in all)";
    report("cannot read " + path_ + " whole: " + what + "; the lines read apply, and the file is kept as " + path_ +
           ".bak before it is saved over");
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
    for (const Host::CvarEntry* entry : host_.cvars.inOrder()) {
        if (entry->saveToConfig && isSavableName(entry->name)) keep(entry->name, entry->text);
    }
    std::string text;
    for (const auto& [name, value] : values_) text += savedSettingLine(name, value);
    if (onDisk_ && *onDisk_ == text) return;

    const auto failed = [&](const std::string& failure) {
        if (failure != lastFailure_) report(failure);
        lastFailure_ = failure;
    };
    if (keepBeforeSave_) {
        const std::string kept = path_ + ".bak";
        const SafeFile::Result result = SafeFile::keepOldVersion(path_, kept);
        // Gone since: there is nothing left to keep.
        if (!result.ok() && !result.missing()) {
            failed("cannot keep " + path_ + " as " + kept + ": " + SafeFile::describe(result) +
                   "; the settings are not saved over it");
            return;
        }
        keepBeforeSave_ = false;
    }
    if (const SafeFile::Result saved = SafeFile::replace(path_, text); !saved.ok()) {
        failed("cannot save the settings in " + path_ + ": " + SafeFile::describe(saved));
        return;
    }
    onDisk_ = std::move(text);
    lastFailure_.clear();
}

}  // namespace Velmora::Sim
