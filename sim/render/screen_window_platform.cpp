/*
 * Feeds Dear ImGui each frame's display size and pointer, and lets a Screen swap the platform
 * layer that does it. Without a window newFrame callback the headless platform runs instead; with
 * one, the callback runs first and then the pointer is moved from window coordinates into screen
 * pixels. Screen's queries each run under a GuiContextScope of the screen's own context.
 */
#include <cmath>

#include "sim/render/gui_context.h"
#include "sim/render/screen_state.h"

namespace Velmora::Sim {

void platformNewFrame(ScreenState& screen) {
    ScreenWindowPlatform& window = screen.window;
    if (!window.newFrame) {
        HeadlessPlatform_NewFrame();
        return;
    }
    window.newFrame();
    HeadlessPlatformState& platform = screen.platform;
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(static_cast<float>(screen.width), static_cast<float>(screen.height));
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    // The pointer is mapped only when Dear ImGui holds a valid position; otherwise windowPointer
    // stays empty and pointerX and pointerY keep their last values.
    platform.pointerPresent = ImGui::IsMousePosValid(&io.MousePos);
    window.windowPointer.reset();
    if (platform.pointerPresent) {
        window.windowPointer = io.MousePos;
        // Window coordinates go through the fit into screen pixels and are rounded, then replace
        // io.MousePos so the GUI hit-tests in screen pixels; the unmapped position is kept in
        // windowPointer.
        platform.pointerX = std::round(window.fit.screenX(io.MousePos.x));
        platform.pointerY = std::round(window.fit.screenY(io.MousePos.y));
        io.MousePos = ImVec2(platform.pointerX, platform.pointerY);
    }
    platform.leftButtonDown = io.MouseDown[0];
}

bool Screen::usePlatform(const std::function<bool()>& init, std::function<void()> newFrame,
                         std::function<void()> shutdown) {
    GuiContextScope scope(state_->context);
    ScreenWindowPlatform& window = state_->window;
    // The platform being replaced is shut down first: the headless one when no window callback was
    // installed, else the window's own shutdown when it has one.
    if (!window.newFrame) {
        HeadlessPlatform_Shutdown();
    } else if (window.shutdown) {
        window.shutdown();
    }
    window.newFrame = std::move(newFrame);
    window.shutdown = std::move(shutdown);
    // The window system draws the pointer, at the window's own pace.
    ImGui::GetIO().MouseDrawCursor = false;
    state_->platform.pointerPresent = false;
    if (!init()) {
        // A failed init drops the new shutdown callback, so a later usePlatform does not call it;
        // the new newFrame stays installed.
        window.shutdown = nullptr;
        return false;
    }
    return true;
}

void Screen::inContext(const std::function<void()>& work) {
    GuiContextScope scope(state_->context);
    work();
}

bool Screen::wantsKeyboard() const {
    GuiContextScope scope(state_->context);
    const ImGuiIO& io = ImGui::GetIO();
    return io.WantCaptureKeyboard || io.WantTextInput;
}

bool Screen::typingText() const {
    GuiContextScope scope(state_->context);
    return ImGui::GetIO().WantTextInput;
}

bool Screen::wantsPointer() const {
    GuiContextScope scope(state_->context);
    return ImGui::GetIO().WantCaptureMouse;
}

}  // namespace Velmora::Sim
