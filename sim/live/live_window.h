#pragma once

#include <string>

#include <SDL.h>

#include "sim/live/window_renderer.h"

namespace Velmora::Sim {

// The live session's window: SDL's video, the window and its renderer
// (window_renderer.h), gone in the reverse order.
struct LiveWindow {
    bool videoUp = false;
    SDL_Window* window = nullptr;
    WindowRendererState renderer;

    LiveWindow() = default;
    ~LiveWindow();
    LiveWindow(const LiveWindow&) = delete;
    LiveWindow& operator=(const LiveWindow&) = delete;
};

// Opens the window at width x height, or (either 0) at liveDefaultSize of the
// display's usable area less the window manager's frame; the person's own
// resizes stay within the bounds of --size. Empty on success, else the line
// to show (no display, no window, no way to draw in it).
std::string openLiveWindow(LiveWindow& window, int width, int height);

// Dear ImGui's SDL2 platform backend's frame, with the pointer as the window
// last saw it while the pointer is over it: the backend asks SDL for the
// pointer's place on the whole display, which SDL's X11 driver does not
// refresh while a held button keeps the pointer captured (the window's own
// motion events go on coming).
void newLivePlatformFrame(SDL_Window* window);

}  // namespace Velmora::Sim
