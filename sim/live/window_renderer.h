#pragma once

#include <string>

#include <SDL.h>

#include "sim/render/screen.h"

// Renderer backend of the host's window: shows the screen's pictures
// (Screen::windowFrame, drawn by the software renderer at the window's size)
// in an SDL window by copying them into the window's own surface (X11 shared
// memory): only what the frame drew anew (WindowPicture::changedRects) is
// copied and handed to the window system. Same shape as Dear ImGui's own backends: Init once, Present after
// each frame that drew, Shutdown before the window goes; the state is one
// plain struct.

struct WindowRendererState {
    SDL_Window* window = nullptr;
    SDL_Surface* shown = nullptr;  // the surface the last picture went to: a new one holds nothing yet
    bool wholeAgain = true;        // the window must be given every row at the next Present
};

// Binds the renderer to the window. Empty on success, else SDL's reason.
std::string WindowRenderer_Init(WindowRendererState* state, SDL_Window* window);
// The window's size in pixels, as Present needs pictures; false when SDL cannot tell.
bool WindowRenderer_Size(WindowRendererState* state, int* width, int* height);
// The window was uncovered, or its contents lost: the next Present gives it every row.
void WindowRenderer_Exposed(WindowRendererState* state);
// Shows the picture in the window, from its top-left corner (the window's
// own size clips it). Empty on success, else SDL's reason.
std::string WindowRenderer_Present(WindowRendererState* state, const Velmora::Sim::WindowPicture& picture);
// Hands the window what it shows again, nothing drawn anew (after Exposed).
std::string WindowRenderer_ShowAgain(WindowRendererState* state);
void WindowRenderer_Shutdown(WindowRendererState* state);
