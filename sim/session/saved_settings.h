#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "velmora/host.h"

namespace Velmora::Sim {

// The file in the working folder where the host keeps the settings between runs.
inline constexpr const char* kSavedSettingsFile = "velmora.cfg";

// One line of that file: NAME "VALUE", the value a quoted text
// (quoted_text.h: quotes and backslashes escaped, control bytes too, so that
// every value stays on its one line), then a line feed.
std::string savedSettingLine(std::string_view name, std::string_view value);

// A name that such a line can hold: one word, no double quote, no control byte.
bool isSavableName(std::string_view name);

// Reads one line of the file (without its line feed; a carriage return before
// it and spaces around are allowed): the name and the value, or nothing with
// `problem` saying why not.
std::optional<std::pair<std::string, std::string>> readSavedSettingLine(std::string_view line, std::string& problem);

// The values of the host's variables that were registered to be saved (the
// registration's last flag, CvarEntry::saveToConfig), kept from one run to
// the next in velmora.cfg in the working folder, as `play` and `live` keep
// them.
//
// Reading: the file is read when this is made, streamed, through the safe
// files (velmora/safe_file.h): only a regular file is read, and nothing at
// the name blocks. No file is no settings. A byte order mark at the start is
// passed over. A file that is not a regular one, that cannot be read
// (permission denied), or that has lines that cannot be read (lines of more
// than 64 KiB and the bytes past its first 16 MiB included) is reported in
// one console line; the lines that can be read still count, the last one of
// a name winning.
//
// Applying (apply): once a plug-in's onLoad has returned, the saved values of
// the variables it registered anew are set as the console's `set` sets them
// (CvarRegistry::set: clamped, change callbacks run), in registration order.
// A variable that outlived an unload (a variable stays when its plug-in goes)
// keeps the value it has.
//
// Saving (save): another run of the host may have saved the file since this
// one read it (two games in one folder). So a save takes the file's turn
// (SafeFile::Turn, which other runs' saves take too), reads it again, and
// writes back what it holds now with the values this run changed on top: a
// variable whose value differs from what this run last found in the file or
// saved, and a variable the file does not name yet. A name another run added
// since keeps its value unless this run's is not the variable's default. The
// file's other lines are kept (a plug-in not loaded this time keeps its
// settings), in the file's order, new names after it in registration order.
// Through SafeFile::replace (SafeFile::createNew when there is no file): a
// reader or a crash sees the old file or the new one, whole. Nothing is
// written when the file would not change. A value whose line would be longer
// than the reader reads (kLongestLine) is never written: it holds for the run
// only, said in one console line, and the file keeps what it had for it. A
// file that could not be read whole is first kept as velmora.cfg.bak
// (SafeFile::keepOldVersion, no more than kLargestFile copied), and is not
// saved over when that fails; one that is not a regular file is never saved
// over. A save that fails is reported in one console line (the same failure
// once).
//
// One thread, the host's; the host outlives this.
class SavedSettings {
public:
    // Reads `path` (relative paths from the working folder).
    explicit SavedSettings(Host::HostState& host, std::string path = kSavedSettingsFile);

    using AppliedListener = std::function<void(const std::string& name, const std::string& value)>;
    // Told each value that apply() sets, as it was saved: a recording writes
    // them down as `set` lines.
    void onApplied(AppliedListener listener) { applied_ = std::move(listener); }

    // The plug-in `owner` has loaded: sets the saved values of the variables it registered anew.
    void apply(Host::OwnerId owner);
    // Saves the values now held (after an unload, and when the program ends).
    void save();

    // The values kept, in the file's order: what the file held, and what the last save wrote.
    const std::vector<std::pair<std::string, std::string>>& values() const { return values_; }

    // The file is read in chunks of this size; a line may be at most this long.
    static constexpr std::size_t kLongestLine = 64 * 1024;
    // What is read of a larger file.
    static constexpr std::size_t kLargestFile = 16u << 20;

private:
    void read();
    void keep(const std::string& name, const std::string& value);
    void report(const std::string& line);

    Host::HostState& host_;
    std::string path_;
    std::vector<std::pair<std::string, std::string>> values_;
    std::unordered_map<std::string, std::size_t> places_;  // each name's place in values_
    AppliedListener applied_;
    bool neverSave_ = false;       // something other than a regular file stands at the name
    // Each variable's value as this run last took it: as the file held it
    // when read, or as the variable held it at the last save. A variable
    // whose value differs now was changed by this run since.
    std::unordered_map<std::string, std::string> known_;
    std::unordered_set<std::string> tooLong_;  // values too long to save, reported once each
    std::string lastFailure_;      // the last save failure reported
};

}  // namespace Velmora::Sim
