/*
 * Holds the line being typed as UTF-8 bytes, with a byte cursor and the history of submitted
 * lines. It also keeps a draft, saved while Up and Down walk the history. left() and right() step
 * over continuation bytes, and backspace() and erase() remove the span they cross, so one key
 * takes one whole character. historyPlace_ counts from the oldest entry, and history_.size()
 * stands for the line being typed. insert(), submit() and complete() set it back there, so the
 * next Up starts again from the newest line. complete() asks the caller's Candidates for words,
 * given the text before the word under the cursor.
 */
#include "sim/live/console_input.h"

#include <algorithm>

namespace Velmora::Sim {
namespace {

bool continuationByte(char c) {
    // A UTF-8 continuation byte has the bits 10xxxxxx, so masking the top two bits and comparing
    // with 0x80 finds it.
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

char lower(char c) {
    // Folds only ASCII A to Z; bytes of multi-byte characters pass unchanged, so case-blind
    // matching ignores case for ASCII letters alone.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool startsWith(std::string_view text, std::string_view prefix, bool anyCase) {
    // Checked first so that std::equal never reads past the end of text.
    if (text.size() < prefix.size()) return false;
    if (!anyCase) return text.starts_with(prefix);
    return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return lower(a) == lower(b); });
}

}  // namespace

void ConsoleInput::insert(std::string_view typed) {
    std::string kept;
    for (const char c : typed) {
        const auto byte = static_cast<unsigned char>(c);
        // Drops bytes below 0x20 (tab and line feed among them) and DEL, and keeps bytes from 0x80
        // up, so multi-byte characters survive.
        if (byte >= 0x20 && byte != 0x7F) kept += c;
    }
    // Whole characters only: a cut would leave half of one.
    std::size_t room = kLongestLine - std::min(kLongestLine, text_.size());
    // kept[room] is the first byte to be dropped: if it continues a character, room backs to that
    // character's lead byte so the character is dropped whole, e.g. room 6 with a two-byte
    // character at 5 and 6 becomes 5.
    if (kept.size() > room) {
        while (room > 0 && continuationByte(kept[room])) --room;
        kept.resize(room);
    }
    text_.insert(cursor_, kept);
    cursor_ += kept.size();
    historyPlace_ = history_.size();
}

// left() finds where the previous character starts, and the bytes from there to the old cursor go.
void ConsoleInput::backspace() {
    if (cursor_ == 0) return;
    const std::size_t end = cursor_;
    left();
    text_.erase(cursor_, end - cursor_);
}

void ConsoleInput::erase() {
    if (cursor_ == text_.size()) return;
    const std::size_t start = cursor_;
    right();
    // right() found the next character's end; the cursor returns to where it stood.
    text_.erase(start, cursor_ - start);
    cursor_ = start;
}

void ConsoleInput::left() {
    // Steps back at least one byte, and on over continuation bytes until it reaches a lead byte or
    // 0.
    while (cursor_ > 0) {
        --cursor_;
        if (!continuationByte(text_[cursor_])) break;
    }
}

void ConsoleInput::right() {
    if (cursor_ == text_.size()) return;
    ++cursor_;
    while (cursor_ < text_.size() && continuationByte(text_[cursor_])) ++cursor_;
}

void ConsoleInput::home() {
    cursor_ = 0;
}

void ConsoleInput::end() {
    cursor_ = text_.size();
}

void ConsoleInput::replace(std::string text) {
    text_ = std::move(text);
    cursor_ = text_.size();
}

// The line is moved out; replace({}) then sets an empty line and cursor 0, whatever the move left
// in text_.
std::string ConsoleInput::submit() {
    std::string line = std::move(text_);
    replace({});
    draft_.clear();
    // Only spaces and tabs count as blank, and an empty line is blank too.
    const bool blank = std::all_of(line.begin(), line.end(), isBlank);
    // Only a repeat of the newest entry is skipped; an older identical line is added again.
    if (!blank && (history_.empty() || history_.back() != line)) {
        history_.push_back(line);
        // The 1001st line pushes the oldest out, keeping kKeptHistory entries.
        if (history_.size() > kKeptHistory) history_.erase(history_.begin());
    }
    historyPlace_ = history_.size();
    return line;
}

void ConsoleInput::previous() {
    if (historyPlace_ == 0) return;
    // Leaving the typed line for the first time saves it as the draft, which next() gives back
    // past the newest entry.
    if (historyPlace_ == history_.size()) draft_ = text_;
    --historyPlace_;
    replace(history_[historyPlace_]);
}

void ConsoleInput::next() {
    if (historyPlace_ >= history_.size()) return;
    ++historyPlace_;
    replace(historyPlace_ == history_.size() ? draft_ : history_[historyPlace_]);
}

std::vector<std::string> ConsoleInput::complete(const Candidates& candidates) {
    std::size_t start = cursor_;
    while (start > 0 && !isBlank(text_[start - 1])) --start;
    const std::string_view word = std::string_view(text_).substr(start, cursor_ - start);
    const std::vector<std::string> all = candidates(std::string_view(text_).substr(0, start));
    std::vector<std::string> matches;
    // Exact-case matches win; the case-blind pass runs only when the exact one found none.
    for (const bool anyCase : {false, true}) {
        for (const std::string& candidate : all) {
            if (startsWith(candidate, word, anyCase)) matches.push_back(candidate);
        }
        if (!matches.empty()) break;
    }
    if (matches.empty()) return {};
    // Sorted and without duplicates, the list is ordered for the console to show, and front() is
    // the first alphabetically.
    std::sort(matches.begin(), matches.end());
    matches.erase(std::unique(matches.begin(), matches.end()), matches.end());

    std::string completed = matches.front();
    if (matches.size() > 1) {
        // What they all start with, as the first writes it.
        std::size_t common = completed.size();
        for (const std::string& match : matches) {
            std::size_t same = 0;
            while (same < common && same < match.size() && lower(match[same]) == lower(completed[same])) ++same;
            common = same;
        }
        completed.resize(common);
        // A word that cannot grow stays as typed, in its own case.
        if (completed.size() <= word.size()) return matches;
    } else if (cursor_ == text_.size() || !isBlank(text_[cursor_])) {
        // One match gets a trailing space, unless the cursor already stands before a space or tab.
        completed += ' ';
    }
    // Only the word, from its start to the cursor, is replaced; text after the cursor stays.
    text_.replace(start, word.size(), completed);
    cursor_ = start + completed.size();
    historyPlace_ = history_.size();
    return {};
}

}  // namespace Velmora::Sim
