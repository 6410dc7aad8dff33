/*
 * Opens the live session's SDL window with its renderer, tears them down in the destructor, and
 * starts each Dear ImGui platform frame. openLiveWindow fills the LiveWindow one step at a time
 * (video, window, renderer), so whichever step fails, the destructor undoes only what was done.
 * newLivePlatformFrame replaces the backend's pointer position with the window's own while the
 * pointer is over it.
 */
#include "sim/live/live_window.h"

#include <tuple>

#include <imgui.h>
#include <imgui_impl_sdl.h>

#include "sim/live/live_command.h"
#include "sim/live/live_layout.h"

namespace Velmora::Sim {

LiveWindow::~LiveWindow() {
    // The renderer is reset before the window goes, since its surface belongs to the window.
    WindowRenderer_Shutdown(&renderer);
    if (window != nullptr) SDL_DestroyWindow(window);
    // SDL_Quit pairs only with an SDL_Init that succeeded.
    if (videoUp) SDL_Quit();
}

std::string openLiveWindow(LiveWindow& live, int width, int height) {
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        return "velmora-sim: live needs a display (set DISPLAY), or use play";
    }
    // Set as soon as init succeeds, so a later failure still quits SDL in the destructor.
    live.videoUp = true;
    // Either size zero or negative means fitting to the display.
    const bool fitDisplay = width <= 0 || height <= 0;
    SDL_Rect usable{};
    if (fitDisplay) {
        // On failure the bounds stay zero and liveDefaultSize decides from 0 x 0.
        if (SDL_GetDisplayUsableBounds(0, &usable) != 0) usable = SDL_Rect{};
        std::tie(width, height) = liveDefaultSize(usable.w, usable.h);
    }
    live.window = SDL_CreateWindow("velmora-sim", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height,
                                   SDL_WINDOW_RESIZABLE);
    if (live.window == nullptr) {
        return std::string("velmora-sim: cannot open the window: ") + SDL_GetError();
    }
    // A window manager's frame takes room of the usable area too, once it is known.
    int top = 0, left = 0, bottom = 0, right = 0;
    if (fitDisplay && SDL_GetWindowBordersSize(live.window, &top, &left, &bottom, &right) == 0) {
        const auto [fittedWidth, fittedHeight] = liveDefaultSize(usable.w - left - right, usable.h - top - bottom);
        // Only ever shrinks the window to leave room for the frame, never enlarges it.
        if (fittedWidth < width || fittedHeight < height) SDL_SetWindowSize(live.window, fittedWidth, fittedHeight);
    }
    // The window's own resizes stay within the bounds of --size.
    SDL_SetWindowMinimumSize(live.window, kLiveSmallestWidth, kLiveSmallestHeight);
    SDL_SetWindowMaximumSize(live.window, kLiveLargestWidth, kLiveLargestHeight);
    if (const std::string error = WindowRenderer_Init(&live.renderer, live.window); !error.empty()) {
        return "velmora-sim: cannot draw in the window: " + error;
    }
    return {};
}

void newLivePlatformFrame(SDL_Window* window) {
    ImGui_ImplSDL2_NewFrame();
    // Otherwise the backend's own pointer position stands.
    if (SDL_GetMouseFocus() == window) {
        int x = 0;
        int y = 0;
        SDL_GetMouseState(&x, &y);
        // Must come after NewFrame, which would overwrite it.
        ImGui::GetIO().MousePos = ImVec2(static_cast<float>(x), static_cast<float>(y));
    }
}

}  // namespace Velmora::Sim
