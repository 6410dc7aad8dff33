#pragma once

#include <vector>

#include <imgui.h>

// The host's text and colours, the same in every Dear ImGui context of the
// screen so that a picture shows exactly the layout that input frames use.

// DejaVu Sans and its bold face, from fonts-dejavu-core, in the system's
// font folder (Program::fontFolder()).
inline constexpr const char* kGuiFontFile = "DejaVuSans.ttf";
inline constexpr const char* kHeadingFontFile = "DejaVuSans-Bold.ttf";
// Height of the settings window's text.
inline constexpr float kGuiFontPixels = 15.0f;
// Height of canvas text drawn at scale 1.
inline constexpr float kCanvasFontPixels = 15.0f;

// Adds the font at that height, drawn pixel for pixel (the software renderer
// samples glyphs without filtering). Dear ImGui's built-in font stands in when
// the font file is missing.
ImFont* addGuiFont(ImFontAtlas& atlas, float pixels);
// The same for the bold face, with only the characters of `ranges` (Dear
// ImGui's pairs of first and last, ending in 0; null: basic Latin).
ImFont* addHeadingFont(ImFontAtlas& atlas, float pixels, const ImWchar* ranges);

// The settings window's colours and spacing, on the current context.
void applyGuiStyle();

// Canvas text comes at any scale; each height it needs is rasterised once, as
// its own font of the atlas, so that large text stays sharp.
struct CanvasFonts {
    struct Entry {
        int pixels;
        ImFont* font;
    };
    std::vector<Entry> entries;
};

// The whole-pixel height at which canvas text of that scale is drawn; 0 for
// text too small to see.
int canvasTextPixels(float scale);
// The font for that height, or null when it is not in the atlas yet.
ImFont* findCanvasFont(const CanvasFonts& fonts, int pixels);
// Adds the fonts for the heights not in the atlas yet; true when any was added
// (the atlas must then be uploaded again). Only between frames.
bool addCanvasFonts(CanvasFonts& fonts, ImFontAtlas& atlas, const std::vector<int>& pixels);
