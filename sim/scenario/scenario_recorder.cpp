#include "sim/scenario/scenario_recorder.h"

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "sim/scenario/civil_time.h"
#include "sim/scenario/scenario_parser.h"
#include "velmora/safe_file.h"

namespace Velmora::Sim {
namespace {

// The parser's longest wait is a day: 3456000 steps of 1/40 s.
constexpr std::int64_t kMostStepsAWait = 86400 * 40;

// Commands line up their comments in one column.
std::string commented(const std::string& command, const std::string& cause) {
    return fmt::format("{:<15}  # {}\n", command, cause);
}

}  // namespace

ScenarioRecorder::ScenarioRecorder(std::int64_t startTicks) {
    text_ = "# recorded by velmora-sim live; velmora-sim play plays it back\n";
    command("clock " + formatUtcTimestamp(startTicks), "the session starts");
    command("mode online", "as the game starts");
    command("car present", "as the game starts");
    command("main-menu", "as the game starts");
}

std::string ScenarioRecorder::waitLines(std::int64_t steps) {
    std::string lines;
    while (steps > 0) {
        const std::int64_t now = std::min(steps, kMostStepsAWait);
        steps -= now;
        // A step is 25 ms: the seconds are exact with three decimals at most.
        const std::int64_t milliseconds = now * 25;
        std::string seconds = fmt::format("{}.{:03}", milliseconds / 1000, milliseconds % 1000);
        while (seconds.back() == '0') seconds.pop_back();
        if (seconds.back() == '.') seconds.pop_back();
        lines += "wait " + seconds + '\n';
    }
    return lines;
}

void ScenarioRecorder::flushSteps() {
    text_ += waitLines(pendingSteps_);
    pendingSteps_ = 0;
}

void ScenarioRecorder::command(const std::string& command, const std::string& cause) {
    flushSteps();
    text_ += commented(command, cause);
}

std::optional<std::string> ScenarioRecorder::setLine(const std::string& name, const std::string& value) {
    // What the parser reads back is what the line carries.
    std::string line = "set " + name + " " + value;
    Host::EventBus events;
    const Scenario::ParseResult parsed = Scenario::parseScenario(line, "set", events);
    const auto* set = parsed.script.steps.size() == 1
                          ? std::get_if<Scenario::SetVariable>(&parsed.script.steps.front().command)
                          : nullptr;
    if (set == nullptr || set->name != name || set->value != value) return std::nullopt;
    return line;
}

void ScenarioRecorder::comment(const std::string& text) {
    flushSteps();
    text_ += "# " + text + "\n";
}

void ScenarioRecorder::pointerFrame(float x, float y, bool buttonDown) {
    flushSteps();
    const bool moved = !pointerKnown_ || x != pointerX_ || y != pointerY_;
    if (moved) {
        text_ += commented(fmt::format("mouse {} {}", x, y), "pointer");
    }
    if (moved && buttonDown != buttonDown_) {
        // A hand comes to rest before it presses or lets go: Dear ImGui tells
        // what the pointer is over from the frame before, so the pointer's
        // new place gets a frame of its own first.
        text_ += commented("frame", "pointer");
    }
    if (buttonDown != buttonDown_) {
        text_ += commented(buttonDown ? "mouse down" : "mouse up", "pointer");
    }
    text_ += commented("frame", "pointer");
    pointerKnown_ = true;
    pointerX_ = x;
    pointerY_ = y;
    buttonDown_ = buttonDown;
}

void ScenarioRecorder::scroll(float x, float y, float notches) {
    flushSteps();
    if (!pointerKnown_ || x != pointerX_ || y != pointerY_) {
        text_ += commented(fmt::format("mouse {} {}", x, y), "pointer");
    }
    text_ += commented(fmt::format("scroll {}", notches), "wheel");
    pointerKnown_ = true;
    pointerX_ = x;
    pointerY_ = y;
}

std::string ScenarioRecorder::text() const {
    return text_ + waitLines(pendingSteps_);
}

std::string ScenarioRecorder::save(const std::string& path) const {
    const SafeFile::Result saved = SafeFile::replace(path, text());
    return saved.ok() ? std::string() : SafeFile::describe(saved);
}

}  // namespace Velmora::Sim
