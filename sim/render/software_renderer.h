#pragma once

#include <string>

struct ImDrawData;
struct SDL_Surface;
struct SDL_Renderer;

// Renderer backend of the host's Dear ImGui for pictures without a display:
// SDL2's software renderer draws into an RGBA surface in memory through Dear
// ImGui's SDL_Renderer backend. Same shape as Dear ImGui's own backends: Init
// once per context, NewFrame before ImGui::NewFrame, RenderDrawData after
// ImGui::Render, Shutdown before the context goes.

struct SoftwareRendererState {
    int width = 0;
    int height = 0;
    SDL_Surface* surface = nullptr;  // RGBA, 8 bits a channel, in this byte order
    SDL_Renderer* renderer = nullptr;
    // Background of the picture where nothing else is drawn.
    unsigned char clearColor[4] = {0, 0, 0, 255};
};

// Makes the surface and the renderer and binds Dear ImGui's SDL_Renderer
// backend to the current context. False (and nothing held) when SDL fails.
bool SoftwareRenderer_Init(SoftwareRendererState* state, int width, int height);
void SoftwareRenderer_Shutdown(SoftwareRendererState* state);
// Uploads the font atlas when it is not on the renderer yet.
void SoftwareRenderer_NewFrame();
// The atlas has changed (fonts added): uploads it again at the next NewFrame.
void SoftwareRenderer_InvalidateFonts();
// Clears the picture and draws the frame's draw data into it; the pixels are
// complete when this returns.
void SoftwareRenderer_RenderDrawData(SoftwareRendererState* state, ImDrawData* drawData);
// Writes the picture as PNG. Empty on success, else the reason.
std::string SoftwareRenderer_WritePng(const SoftwareRendererState* state, const std::string& path);
