/*
 * Builds and tears down the screen's Dear ImGui context and feeds it input. The setters only store
 * the pointer, button, keys, typed text and wheel in the headless platform state, and the next
 * frame reads them. frame() and captureFrame() both let the host render its canvases first and
 * then hand over to runFrame; captureFrame also passes a capture to fill. captureFrame may hide
 * the pointer for that one frame and restores it afterwards. The destructor shuts down the text
 * context, when one exists, before the visible one, each with its own context current.
 */
#include "sim/render/screen.h"

#include "sim/render/gui_context.h"
#include "sim/render/gui_look.h"
#include "sim/render/screen_state.h"
#include "sim/render/settings_window.h"

// The screen's construction, its input and its frames; its other concerns
// live beside it (screen_state.h lists them).
namespace Velmora::Sim {

// Sizes below 1 are raised to 1, so the platform's display size is never zero, and the pointer
// starts off the screen.
Screen::Screen(int width, int height) : state_(new ScreenState) {
    state_->width = width > 0 ? width : 1;
    state_->height = height > 0 ? height : 1;
    state_->platform.displayWidth = static_cast<float>(state_->width);
    state_->platform.displayHeight = static_cast<float>(state_->height);
    state_->platform.pointerPresent = false;
    state_->context = makeScreenContext(&state_->platform, nullptr);
    // The scope makes the new context current, so GetIO and the font atlas below are that
    // context's.
    GuiContextScope scope(state_->context);
    ImGuiIO& io = ImGui::GetIO();
    // The pointer is part of what a person sees: Dear ImGui draws its shape.
    io.MouseDrawCursor = true;
    // Laid out at the first frame (layOutFonts): a session that draws none never pays for it.
    addGuiFont(*io.Fonts, kGuiFontPixels);
}

Screen::~Screen() {
    // The text context exists only once something has made it. It is shut down with itself current
    // and destroyed before the main context is touched.
    if (state_->textContext != nullptr) {
        {
            GuiContextScope scope(state_->textContext);
            HeadlessPlatform_Shutdown();
        }
        ImGui::DestroyContext(state_->textContext);
    }
    {
        GuiContextScope scope(state_->context);
        // The software renderer is shut down only when a drawing frame made it ready.
        if (state_->pixels.rendererReady) {
            SoftwareRenderer_Shutdown(&state_->pixels.renderer);
        }
        // A window system's backend, when one was put in place, is shut down instead of the
        // headless platform.
        if (state_->window.shutdown) {
            state_->window.shutdown();
        } else {
            HeadlessPlatform_Shutdown();
        }
    }
    // Destroyed outside the scope, and state_ deleted last, since the scopes above read it.
    ImGui::DestroyContext(state_->context);
    delete state_;
}

int Screen::width() const {
    return state_->width;
}

int Screen::height() const {
    return state_->height;
}

void Screen::setPointer(float x, float y) {
    state_->platform.pointerPresent = true;
    state_->platform.pointerX = x;
    state_->platform.pointerY = y;
}

std::optional<std::pair<float, float>> Screen::pointer() const {
    if (!state_->platform.pointerPresent) return std::nullopt;
    return std::make_pair(state_->platform.pointerX, state_->platform.pointerY);
}

void Screen::setButton(bool down) {
    state_->platform.leftButtonDown = down;
}

bool Screen::buttonDown() const {
    return state_->platform.leftButtonDown;
}

void Screen::setKey(Key key, bool down) {
    HeadlessPlatformState& platform = state_->platform;
    switch (key) {
        case Key::Ctrl: platform.ctrlDown = down; break;
        case Key::Enter: platform.keysDown[ImGuiKey_Enter] = down; break;
        case Key::Escape: platform.keysDown[ImGuiKey_Escape] = down; break;
        case Key::Backspace: platform.keysDown[ImGuiKey_Backspace] = down; break;
    }
}

void Screen::type(const std::string& text) {
    state_->platform.typed += text;
}

void Screen::turnWheel(float notches) {
    // Dear ImGui's wheel scrolls up for a positive turn.
    state_->platform.wheel -= notches;
}

void Screen::frame(Host::HostState& host, const std::vector<SettingsPage>& pages) {
    host.renderFrame();
    // renderFrame runs the host's drawables before runFrame draws the settings window; a default
    // FrameWork asks for no capture.
    runFrame(*state_, &host, pages, FrameWork{});
}

void Screen::frame(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title) {
    frame(host, pagesOf(page, title));
}

ScreenCapture Screen::captureFrame(Host::HostState& host, const std::vector<SettingsPage>& pages,
                                   CapturePointer pointer) {
    ScreenCapture capture;
    HeadlessPlatformState& platform = state_->platform;
    // Parked only when asked for, when the pointer is on the screen and when the button is up, so
    // a held button keeps its pointer for this frame.
    const bool parked = pointer == CapturePointer::Parked && platform.pointerPresent && !platform.leftButtonDown;
    if (parked) platform.pointerPresent = false;
    host.renderFrame();
    runFrame(*state_, &host, pages, FrameWork{&capture, false});
    // Put back after the frame, so the next frame sees the pointer where it was.
    if (parked) platform.pointerPresent = true;
    return capture;
}

ScreenCapture Screen::captureFrame(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title,
                                   CapturePointer pointer) {
    return captureFrame(host, pagesOf(page, title), pointer);
}

void Screen::openSections() {
    state_->openSectionsAtNextFrame = true;
}

}  // namespace Velmora::Sim
