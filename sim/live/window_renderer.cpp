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

// A band of rows that changed, for the window system.
struct Band {
    int first = 0;
    int end = 0;
};

// Bands closer than this are given as one: each costs the window system a request.
constexpr int kRowsBetweenBands = 32;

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
    const Uint32 format = surface->format->format;
    const bool swap = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    const bool same = format == SDL_PIXELFORMAT_ABGR8888 || format == SDL_PIXELFORMAT_BGR888;
    state->row.resize(static_cast<std::size_t>(width));
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return SDL_GetError();
    // Each row in the surface's format, compared with what the surface holds:
    // only the rows that differ are written and handed to the window system.
    std::vector<Band> bands;
    for (int y = 0; y < height; ++y) {
        const std::uint32_t* from = picture.pixels + static_cast<std::size_t>(y) * picture.width;
        auto* to = reinterpret_cast<std::uint32_t*>(static_cast<unsigned char*>(surface->pixels) +
                                                    static_cast<std::ptrdiff_t>(y) * surface->pitch);
        const std::uint32_t* converted = from;
        if (swap) {
            swapRedAndBlue(from, state->row.data(), width);
            converted = state->row.data();
        } else if (!same) {
            SDL_ConvertPixels(width, 1, SDL_PIXELFORMAT_ABGR8888, from, picture.width * 4, format, state->row.data(),
                              width * 4);
            converted = state->row.data();
        }
        const std::size_t bytes = static_cast<std::size_t>(width) * 4;
        if (!state->wholeAgain && std::memcmp(to, converted, bytes) == 0) continue;
        std::memcpy(to, converted, bytes);
        if (!bands.empty() && y - bands.back().end <= kRowsBetweenBands) {
            bands.back().end = y + 1;
        } else {
            bands.push_back({y, y + 1});
        }
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    if (state->wholeAgain) {
        state->wholeAgain = false;
        return SDL_UpdateWindowSurface(state->window) == 0 ? std::string() : std::string(SDL_GetError());
    }
    if (bands.empty()) return {};
    std::vector<SDL_Rect> rects;
    for (const Band& band : bands) rects.push_back(SDL_Rect{0, band.first, width, band.end - band.first});
    if (SDL_UpdateWindowSurfaceRects(state->window, rects.data(), static_cast<int>(rects.size())) != 0) {
        return SDL_GetError();
    }
    return {};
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
