#include "sim/live/window_renderer.h"

#include <cstdlib>

std::string WindowRenderer_Init(WindowRendererState* state, SDL_Window* window) {
    // The picture is made on the CPU: the window needs only a copy of it, which
    // SDL's software renderer makes straight into the window's own pixels (X11
    // shared memory). A GL renderer gains nothing here, and where the only GL
    // is Mesa's llvmpipe (Xvfb) its threads take the second core: measured
    // frames take twice as long. SDL_RENDER_DRIVER still chooses another.
    const char* chosen = std::getenv("SDL_RENDER_DRIVER");
    Uint32 flags = 0;
    if (chosen == nullptr || *chosen == '\0') {
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        flags = SDL_RENDERER_SOFTWARE;
    }
    state->renderer = SDL_CreateRenderer(window, -1, flags);
    if (state->renderer == nullptr) return SDL_GetError();
    SDL_RendererInfo info{};
    if (SDL_GetRendererInfo(state->renderer, &info) == 0 && info.name != nullptr) state->rendererName = info.name;
    return {};
}

std::string WindowRenderer_Present(WindowRendererState* state, const Velmora::Sim::WindowPicture& picture) {
    if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0) return {};
    if (state->texture == nullptr || state->textureWidth != picture.width || state->textureHeight != picture.height) {
        if (state->texture != nullptr) SDL_DestroyTexture(state->texture);
        // The pictures' bytes are red, green, blue, alpha in memory: SDL's ABGR8888 on this little-endian machine.
        state->texture = SDL_CreateTexture(state->renderer, SDL_PIXELFORMAT_ABGR8888, SDL_TEXTUREACCESS_STREAMING,
                                           picture.width, picture.height);
        if (state->texture == nullptr) {
            state->textureWidth = state->textureHeight = 0;
            return SDL_GetError();
        }
        state->textureWidth = picture.width;
        state->textureHeight = picture.height;
    }
    if (SDL_UpdateTexture(state->texture, nullptr, picture.pixels, picture.width * 4) != 0) return SDL_GetError();
    const SDL_Rect whole{0, 0, picture.width, picture.height};
    if (SDL_RenderCopy(state->renderer, state->texture, nullptr, &whole) != 0) return SDL_GetError();
    SDL_RenderPresent(state->renderer);
    return {};
}

void WindowRenderer_Shutdown(WindowRendererState* state) {
    if (state->texture != nullptr) SDL_DestroyTexture(state->texture);
    if (state->renderer != nullptr) SDL_DestroyRenderer(state->renderer);
    *state = WindowRendererState{};
}
