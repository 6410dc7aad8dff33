#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>

#include "sim/scenario/scenario_recorder.h"

namespace Velmora::Host {
class HostState;
}

namespace Velmora::Sim {

class Screen;

// What `live --record` writes down of a person's session, as a scenario that
// plays it back (scenario_recorder.h): the commands of the keys and of the
// console, the values velmora.cfg applied, and what typing, the wheel and the
// pointer did to the settings window. Without a recording, each call does
// nothing.
class LiveRecording {
public:
    // Records from now on, the session's wall clock starting at
    // `startTicks`, and saves at `path` once at once: better told now than
    // after a whole session. Empty on success, else the reason.
    std::string start(std::int64_t startTicks, const std::string& path);
    bool active() const { return recorder_.has_value(); }
    // Saves what was recorded at `path`. Empty on success, else the reason.
    std::string save(const std::string& path) const;

    // Steps of the game's clock that passed.
    void steps(std::int64_t count);
    // A command line, with what caused it (a key's name, "console"...).
    void command(const std::string& line, const std::string& cause);
    // A value velmora.cfg applied, as the `set` line that sets it. A value
    // that no `set` line can carry (empty, spaces around it, a line feed, a
    // `#` that would start a comment) is written as a comment: the recording
    // then plays from the variable's value in the folder it plays in.
    void applied(const std::string& name, const std::string& value);

    // After each frame, in this order:
    //
    // Values typed into the page (Ctrl+click on a slider, then the number):
    // the scenario has no keys, so what the typing changed is written down as
    // `set` lines once it ends, the variables as they stood when it began
    // against what they are.
    void typing(const Screen& screen, const Host::HostState& host);
    // The wheel turned `notches` over the settings window (shown when
    // `pagesShown`) scrolls it: a `scroll` line, which plays back as a frame
    // with that turn where the pointer is.
    void wheel(const Screen& screen, bool pagesShown, float notches);
    // A frame where the pointer did something to the page is written down
    // with where it was: a press, a release, a move with the button held (a
    // slider, drag mode) or over the settings window. `ctrlHeld`: Ctrl is
    // down, so that a press starts typing into a slider instead.
    void pointer(const Screen& screen, bool pagesShown, bool ctrlHeld);

private:
    std::optional<ScenarioRecorder> recorder_;
    bool pointerRecorded_ = false;
    std::pair<float, float> recordedPointer_;
    bool recordedDown_ = false;
    bool typing_ = false;  // the page had a text field open in the last frame
    std::map<std::string, std::string> valuesBeforeTyping_;
};

}  // namespace Velmora::Sim
