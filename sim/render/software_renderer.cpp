#include "sim/render/software_renderer.h"

#include <SDL.h>
#include <imgui.h>
#include <imgui_impl_sdlrenderer.h>

#include "sim/render/png_file.h"

bool SoftwareRenderer_Init(SoftwareRendererState* state, int width, int height) {
    // The software renderer needs no SDL_Init: it draws into a surface of ours.
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
    if (surface == nullptr) {
        return false;
    }
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
    if (renderer == nullptr) {
        SDL_FreeSurface(surface);
        return false;
    }
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    if (!ImGui_ImplSDLRenderer_Init(renderer)) {
        SDL_DestroyRenderer(renderer);
        SDL_FreeSurface(surface);
        return false;
    }
    state->width = width;
    state->height = height;
    state->surface = surface;
    state->renderer = renderer;
    return true;
}

void SoftwareRenderer_Shutdown(SoftwareRendererState* state) {
    if (state->renderer == nullptr) {
        return;
    }
    ImGui_ImplSDLRenderer_Shutdown();
    SDL_DestroyRenderer(state->renderer);
    SDL_FreeSurface(state->surface);
    state->renderer = nullptr;
    state->surface = nullptr;
}

void SoftwareRenderer_NewFrame() {
    ImGui_ImplSDLRenderer_NewFrame();
}

void SoftwareRenderer_InvalidateFonts() {
    ImGui_ImplSDLRenderer_DestroyFontsTexture();
}

void SoftwareRenderer_RenderDrawData(SoftwareRendererState* state, ImDrawData* drawData) {
    SDL_SetRenderDrawColor(state->renderer, state->clearColor[0], state->clearColor[1], state->clearColor[2],
                           state->clearColor[3]);
    SDL_RenderClear(state->renderer);
    ImGui_ImplSDLRenderer_RenderDrawData(drawData);
    // The software renderer batches its commands: only a flush puts them into the surface.
    SDL_RenderFlush(state->renderer);
}

std::string SoftwareRenderer_WritePng(const SoftwareRendererState* state, const std::string& path) {
    if (state->surface == nullptr) {
        return "no picture has been made";
    }
    SDL_Surface* surface = state->surface;
    if (SDL_MUSTLOCK(surface)) {
        SDL_LockSurface(surface);
    }
    std::string error = writePngFile(path, surface->w, surface->h, static_cast<const unsigned char*>(surface->pixels),
                                     surface->pitch);
    if (SDL_MUSTLOCK(surface)) {
        SDL_UnlockSurface(surface);
    }
    return error;
}
