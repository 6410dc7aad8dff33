/*
 * Wraps an optional ScenarioRecorder so the session can call each method every frame: until
 * start() makes the recorder, they return at once. typing_ gates wheel and pointer, and both share
 * the last recorded pointer position, so neither writes a move the other already wrote.
 */
#include "sim/live/live_recording.h"

#include "sim/render/screen.h"
#include "sim/scenario/quoted_text.h"
#include "velmora/host.h"

namespace Velmora::Sim {

std::string LiveRecording::start(std::int64_t startTicks, const std::string& path) {
    // emplace replaces any earlier recorder, so a second start begins afresh; saving now reports
    // an unwritable path before the session runs.
    recorder_.emplace(startTicks);
    return recorder_->save(path);
}

std::string LiveRecording::save(const std::string& path) const {
    return recorder_ ? recorder_->save(path) : std::string();
}

void LiveRecording::steps(std::int64_t count) {
    if (recorder_) recorder_->steps(count);
}

void LiveRecording::command(const std::string& line, const std::string& cause) {
    if (recorder_) recorder_->command(line, cause);
}

void LiveRecording::applied(const std::string& name, const std::string& value) {
    if (!recorder_) return;
    if (const std::optional<std::string> line = ScenarioRecorder::setLine(name, value)) {
        recorder_->command(*line, "saved in velmora.cfg");
    } else {
        recorder_->comment("velmora.cfg set " + name + " to " + quotedText(value) + ", which no set line can write");
    }
}

void LiveRecording::typing(const Screen& screen, const Host::HostState& host) {
    if (!recorder_) return;
    const bool typing = screen.typingText();
    // Typing begins: snapshot each variable's text by name, to compare when it ends.
    if (typing && !typing_) {
        valuesBeforeTyping_.clear();
        for (const Host::CvarEntry* entry : host.cvars.inOrder()) valuesBeforeTyping_[entry->name] = entry->text;
    } else if (!typing && typing_) {
        for (const Host::CvarEntry* entry : host.cvars.inOrder()) {
            const auto before = valuesBeforeTyping_.find(entry->name);
            if (before != valuesBeforeTyping_.end() && before->second != entry->text) {
                recorder_->command("set " + entry->name + " " + entry->text, "typed into the page");
            }
        }
    }
    typing_ = typing;
}

void LiveRecording::wheel(const Screen& screen, bool pagesShown, float notches) {
    // Nothing while typing or with the button held, and only over the settings window.
    if (!recorder_ || !pagesShown || notches == 0.0f || typing_ || screen.buttonDown()) return;
    const std::optional<std::pair<float, float>> pointer = screen.pointer();
    if (!pointer || !Screen::kSettingsWindow.contains(pointer->first, pointer->second)) return;
    recorder_->scroll(pointer->first, pointer->second, notches);
    pointerRecorded_ = true;
    recordedPointer_ = *pointer;
}

void LiveRecording::pointer(const Screen& screen, bool pagesShown, bool ctrlHeld) {
    if (!recorder_ || !pagesShown) return;
    const std::optional<std::pair<float, float>> pointer = screen.pointer();
    if (!pointer) return;
    const bool down = screen.buttonDown();
    // A Ctrl+click starts typing into a slider, and the pointer does nothing
    // while the page is typed into: typing() writes what came of it.
    if (typing_ || (down && !recordedDown_ && ctrlHeld)) return;
    const bool moved = !pointerRecorded_ || *pointer != recordedPointer_;
    const bool pressed = down != recordedDown_;
    if (!moved && !pressed) return;
    // A move with the button up is written only while the page wants the pointer; presses and
    // releases pass.
    if (!pressed && !down && !screen.wantsPointer()) return;
    recorder_->pointerFrame(pointer->first, pointer->second, down);
    pointerRecorded_ = true;
    recordedPointer_ = *pointer;
    recordedDown_ = down;
}

}  // namespace Velmora::Sim
