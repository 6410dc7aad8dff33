#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace Velmora::Sim {

// The command line of live's console: the text being typed with its cursor,
// the session's history of lines run (Up and Down walk it), and Tab's
// completion. Text is UTF-8; the cursor moves over whole characters. Plain
// state, no window: the session hands it the window's keys.
class ConsoleInput {
public:
    // The history keeps the newest lines, so that a long session's memory stays flat.
    static constexpr std::size_t kKeptHistory = 1000;
    // A line holds at most this many bytes: what is typed past it is dropped.
    static constexpr std::size_t kLongestLine = 4096;

    const std::string& text() const { return text_; }
    std::size_t cursor() const { return cursor_; }  // in bytes, at a character's start
    const std::vector<std::string>& history() const { return history_; }

    // Text typed at the cursor; line feeds, tabs and other control bytes are dropped.
    void insert(std::string_view typed);
    void backspace();  // the character before the cursor goes
    void erase();      // the character at the cursor goes (Delete)
    void left();
    void right();
    void home();
    void end();

    // Return: the line as typed, which goes into the history (unless it is
    // blank, or the newest line there already); the line empties.
    std::string submit();

    // Up: the line before in the history (the one being typed is kept);
    // Down: the next, and past the newest the line that was being typed.
    void previous();
    void next();

    // The words that may stand where a word starts, given the text before it
    // (e.g. "" for the command's name, "set " for a variable).
    using Candidates = std::function<std::vector<std::string>(std::string_view before)>;
    // Tab: completes the word before the cursor among the candidates that
    // start with it (exactly; when none does, regardless of case). One: the
    // word becomes it, followed by a space. Several: the word grows to what
    // they all start with; when it cannot grow, they are returned, for the
    // console to list. Nothing is returned otherwise.
    std::vector<std::string> complete(const Candidates& candidates);

private:
    void replace(std::string text);

    std::string text_;
    std::size_t cursor_ = 0;
    std::vector<std::string> history_;
    std::size_t historyPlace_ = 0;  // history_.size(): the line being typed
    std::string draft_;             // the line being typed while the history is walked
};

}  // namespace Velmora::Sim
