// The floor of an idle live window: an SDL window of the given size, shown
// once, then only its events polled 60 times a second until it is closed or
// sent SIGTERM. What a window that answers within a frame cannot do without.
//   build/bench/live_idle_floor [WxH]
#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <thread>

int main(int argc, char** argv) {
    int width = 1920;
    int height = 1080;
    if (argc > 1 && std::sscanf(argv[1], "%dx%d", &width, &height) != 2) return 2;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    SDL_Window* window = SDL_CreateWindow("velmora-sim-floor", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width,
                                          height, 0);
    if (window == nullptr) return 1;
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    SDL_FillRect(surface, nullptr, 0);
    SDL_UpdateWindowSurface(window);
    const auto period = std::chrono::nanoseconds(16'666'667);
    for (bool running = true; running;) {
        const auto start = std::chrono::steady_clock::now();
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
            if (event.type == SDL_QUIT) running = false;
            if (event.type == SDL_KEYDOWN && event.key.keysym.sym == SDLK_ESCAPE) running = false;
        }
        std::this_thread::sleep_until(start + period);
    }
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
