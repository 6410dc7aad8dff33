#include "sim/live/window_renderer.h"

#include <algorithm>
#include <cstring>

namespace {

// The pictures' bytes are red, green, blue, alpha in memory: SDL's ABGR8888 on
// a little-endian machine. X11's surfaces are most often XRGB8888 (blue,
// green, red in memory): red and blue swap places.
void swapRedAndBlue(const std::uint32_t* from, std::uint32_t* to, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t p = from[i];
        to[i] = (p & 0xff00ff00u) | ((p & 0xffu) << 16) | ((p >> 16) & 0xffu);
    }
}

}  // namespace

std::string WindowRenderer_Init(WindowRendererState* state, SDL_Window* window) {
    // The picture is made on the CPU: the window needs only a copy of it, made
    // straight into its own pixels. A GL renderer would gain nothing, and where
    // the only GL is Mesa's llvmpipe (Xvfb) its threads take the second core.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    *state = WindowRendererState{};
    state->window = window;
    if (SDL_GetWindowSurface(window) == nullptr) return SDL_GetError();
    return {};
}

bool WindowRenderer_Size(WindowRendererState* state, int* width, int* height) {
    SDL_Surface* surface = SDL_GetWindowSurface(state->window);
    if (surface == nullptr) return false;
    *width = surface->w;
    *height = surface->h;
    return true;
}

void WindowRenderer_Exposed(WindowRendererState* state) {
    state->wholeAgain = true;
}

std::string WindowRenderer_Present(WindowRendererState* state, const Velmora::Sim::WindowPicture& picture) {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return {};
    SDL_Surface* surface = SDL_GetWindowSurface(state->window);
    if (surface == nullptr) return SDL_GetError();
    if (surface != state->shown) {
        state->shown = surface;
        state->wholeAgain = true;
    }
    const int width = std::min(picture.width, surface->w);
    const int height = std::min(picture.height, surface->h);
    // What changed, or all of it when the window holds nothing of it yet.
    std::vector<SDL_Rect> rects;
    if (state->wholeAgain) {
        rects.push_back(SDL_Rect{0, 0, width, height});
    } else {
        for (const PictureRect& changed : picture.changedRects) {
            const PictureRect r{changed.x0, changed.y0, std::min(changed.x1, width), std::min(changed.y1, height)};
            if (!r.empty()) rects.push_back(SDL_Rect{r.x0, r.y0, r.x1 - r.x0, r.y1 - r.y0});
        }
    }
    if (rects.empty()) return {};
    const Uint32 format = surface->format->format;
    const bool swap = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    const bool same = format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_BGR888;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return SDL_GetError();
    for (const SDL_Rect& rect : rects) {
        for (int y = rect.y; y < rect.y + rect.h; ++y) {
            const std::uint32_t* from = picture.pixels + static_cast<std::size_t>(y) * picture.width + rect.x;
            auto* to = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                                        static_cast<std::ptrdiff_t>(y) * surface->pitch) + rect.x;
            if (swap) {
                swapRedAndBlue(from, to, rect.w);
            } else if (same) {
                std::memcpy(to, from, static_cast<std::size_t>(rect.w) * 4);
            } else {
                SDL_ConvertPixels(rect.w, 1, SDL_PIXELFORMAT_ABGR8888, from, picture.width * 4, format, to, surface->pitch);
            }
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    const bool whole = state->wholeAgain;
    state->wholeAgain = false;
    const int failed = whole ? SDL_UpdateWindowSurface(state->window)
                             : SDL_UpdateWindowSurfaceRects(state->window, rects.data(), static_cast<int>(rects.size()));
    return failed == 0 ? std::string() : std::string(SDL_GetError());
}

std::string WindowRenderer_ShowAgain(WindowRendererState* state) {
    state->wholeAgain = false;
    if (state->shown == nullptr || SDL_GetWindowSurface(state->window) != state->shown) return {};
    return SDL_UpdateWindowSurface(state->window) == 0 ? std::string() : std::string(SDL_GetError());
}

void WindowRenderer_Shutdown(WindowRendererState* state) {
    // The surface is the window's: it goes with the window.
    *state = WindowRendererState{};
}
