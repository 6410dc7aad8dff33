#pragma once

#include <string>

#include <SDL.h>

#include "sim/render/screen.h"

// Renderer backend of the host's window: shows the screen's pictures
// (Screen::windowFrame, drawn by the software renderer at the window's size)
// in an SDL window, through one streaming texture of the window's size that
// each frame uploads and copies pixel for pixel. SDL's software renderer,
// which copies into the window's own pixels, unless the SDL_RENDER_DRIVER
// variable names another (e.g. opengl). Same shape as Dear ImGui's own
// backends: Init once, Present after each frame, Shutdown before the window
// goes; the state is one plain struct.

struct WindowRendererState {
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
    std::string rendererName;  // SDL's name of the renderer in use
};

// Makes the window's renderer. Empty on success, else SDL's reason.
std::string WindowRenderer_Init(WindowRendererState* state, SDL_Window* window);
// Shows the picture in the window, from its top-left corner; the texture
// follows the picture's size. Empty on success, else SDL's reason.
std::string WindowRenderer_Present(WindowRendererState* state, const Velmora::Sim::WindowPicture& picture);
void WindowRenderer_Shutdown(WindowRendererState* state);
