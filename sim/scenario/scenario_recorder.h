#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Velmora::Sim {

// Writes what happens in a live session as a scenario that `play` plays back
// the same: one command a line, each commented with what made it
// ("match-start   # Return"). Time passes in whole steps of 1/40 s
// (LivePacer), written as `wait` lines of exact decimals (1/40 s is 0.025 s),
// each within the parser's longest wait; the steps between two commands are
// added up and written before the second. The pointer's frames are written as
// `mouse` lines (whole screen pixels) and a `frame`; a press or a release
// somewhere new is written as a frame there first, then the button's.
//
// The recording is kept in memory and saved whole (save) through a new file
// and a rename: a reader, or a crash, sees a whole file, never a torn one.
class ScenarioRecorder {
public:
    // Starts as a live session starts: the wall clock at `startTicks`, mode
    // online, the car present, the main menu.
    explicit ScenarioRecorder(std::int64_t startTicks);

    // `count` more steps of 1/40 s have passed.
    void steps(std::int64_t count) { pendingSteps_ += count; }
    // A command at this moment, and what made it.
    void command(const std::string& command, const std::string& cause);
    // A line of comment at this moment ("# TEXT"), for what no command can write.
    void comment(const std::string& text);
    // A frame with the pointer at (x, y) in screen pixels, the button as given.
    void pointerFrame(float x, float y, bool buttonDown);

    // The wheel turned `notches` (positive: down the page) with the pointer at
    // (x, y) over the settings window, the button up: a `scroll` line, after
    // the pointer's place when it moved.
    void scroll(float x, float y, float notches);

    // The scenario so far, the steps not yet followed by a command included.
    std::string text() const;
    // Saves text() at `path` through a new file and a rename. Empty on success, else the reason.
    std::string save(const std::string& path) const;

    // The `set` line that sets the variable to exactly `value`; nothing when
    // no line can (an empty value, blanks around it, a line feed, a `#` that
    // would start a comment).
    static std::optional<std::string> setLine(const std::string& name, const std::string& value);

    // `steps` of 1/40 s as wait lines, none for none.
    static std::string waitLines(std::int64_t steps);

private:
    void flushSteps();

    std::string text_;
    std::int64_t pendingSteps_ = 0;
    bool pointerKnown_ = false;
    float pointerX_ = 0.0f;
    float pointerY_ = 0.0f;
    bool buttonDown_ = false;
};

}  // namespace Velmora::Sim
