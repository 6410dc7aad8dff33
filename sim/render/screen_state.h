#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "sim/render/canvas_text.h"
#include "sim/render/game_view.h"
#include "sim/render/headless_platform.h"
#include "sim/render/letterbox.h"
#include "sim/render/screen.h"
#include "sim/render/software_renderer.h"

// What a Screen keeps, for the files that make it up; not for its users
// (screen.h). Each part is a plain struct kept by the file of its concern:
//   screen.cpp                  construction, input, frames, captures
//   screen_frame.cpp            one frame of Dear ImGui: the drawables, the settings window, its pages
//   screen_pixels.cpp           pictures: the renderer, fonts, the backdrop, PNG files, a window's frames
//   screen_window_platform.cpp  a window system's platform in the headless one's place
//   screen_lookup.cpp           what the last frame showed: items, tabs, sections, the tooltip, the cursor
//   screen_page_texts.cpp       a page's texts, from a context of its own
namespace Velmora::Sim {

// Pixels, set up at the first picture (screen_pixels.cpp).
struct ScreenPixels {
    SoftwareRendererState renderer;
    bool rendererReady = false;
    bool viewFontsAdded = false;
    CanvasFonts canvasFonts;
    GameViewFonts viewFonts;
    std::vector<int> hostFontsWanted;  // heights for Screen::hostFont, added before the next picture

    // The picture that windowFrame drew last is still in the renderer's
    // pixels, drawn from draw data with that fingerprint.
    bool windowPictureKept = false;
    std::uint64_t windowPictureFingerprint = 0;

    // How pictures place the screen: the renderer's pixels are the window's
    // (or the screen's), the screen scaled and moved into them.
    int pictureWidth = 0;
    int pictureHeight = 0;
    Letterbox pictureFit;
};

// A window system's platform in place of the headless one, when set (screen_window_platform.cpp).
struct ScreenWindowPlatform {
    std::function<void()> newFrame;
    std::function<void()> shutdown;
    Letterbox fit;                        // how the window shows the screen: pointers come through it
    std::optional<ImVec2> windowPointer;  // where the window last saw the pointer, in its pixels
};

// What the last frame showed of the pages (screen_frame.cpp writes it, screen_lookup.cpp reads it).
struct ShownPages {
    std::vector<std::string> titles;
    std::vector<std::string> labels;
    std::vector<ScreenRect> tabs;
    std::string shownTitle;  // the page drawn; it stays the chosen one when the tab bar reappears

    // The ID scope of the page with that title: as the last frame labelled it, else as a first page would be.
    std::string labelOf(const std::string& title) const;
};

struct ScreenState {
    int width = 0;
    int height = 0;
    bool openSectionsAtNextFrame = false;
    bool buttonSeen = false;   // the button as the last frame saw it
    bool listLaidOut = false;  // a list was laid out unseen in the last frame
    ImGuiMouseCursor lastCursor = ImGuiMouseCursor_Arrow;

    // What a person sees, and its input.
    ImGuiContext* context = nullptr;
    HeadlessPlatformState platform;

    ScreenPixels pixels;
    ScreenWindowPlatform window;
    ShownPages shown;

    // pageTexts' own context, made on first use, on the same font atlas.
    ImGuiContext* textContext = nullptr;
    HeadlessPlatformState textPlatform;
};

// What one frame does besides laying out the window.
struct FrameWork {
    ScreenCapture* capture = nullptr;  // the items the pages draw go here
    bool pixels = false;               // the frame is drawn (prepared by preparePixels)
    const std::function<void(ImDrawList&)>* hostLayer = nullptr;  // the host's own things, over all
};

// ---- screen_frame.cpp

// One frame of what a person sees: the drawables, then the settings window.
// `host` is for the game view of a drawn frame; the pages' own frames need none.
void runFrame(ScreenState& screen, Host::HostState* host, const std::vector<SettingsPage>& pages,
              const FrameWork& work);
// Lays out the font atlas of the current context when it is not (at the
// first frame, or after fonts were added): Dear ImGui measures text with it;
// a picture also draws from it (preparePixels).
void layOutFonts();

// ---- screen_pixels.cpp

// Between frames: the renderer, and the fonts that the view and the frame's
// canvas text need, in the atlas. False when there can be no pixels.
bool preparePixels(ScreenState& screen, const std::vector<Host::CanvasCall>& calls, int pixelsWide, int pixelsHigh,
                   const Letterbox& placed);
// The game's state and the overlay, behind every window of the frame under construction.
void drawGameView(ScreenState& screen, Host::HostState& host);
// The host's own things over everything, anywhere in the picture.
void drawHostLayer(const ScreenPixels& pixels, const std::function<void(ImDrawList&)>& hostLayer);

// ---- screen_window_platform.cpp

// The input of the next frame, from the platform in use. A window's pointer
// comes in window pixels: it is mapped onto the screen, and kept where
// Screen::pointer() tells it.
void platformNewFrame(ScreenState& screen);

}  // namespace Velmora::Sim
