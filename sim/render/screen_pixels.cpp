/*
 * Turns Dear ImGui frames into pictures with a software renderer. `preparePixels` runs between
 * frames: it rebuilds the renderer when the picture's size changes, clears the backdrop when the
 * letterbox moves, and adds the view's and canvas fonts to the atlas. The frame that follows must
 * draw pixels, because `runFrame` then calls `drawGameView` and `drawHostLayer` to fill the
 * background and foreground lists. `screenshot` and `windowFrame` follow the same order (host
 * frame, `preparePixels`, `runFrame`) and then render the draw data into the renderer's pixels.
 * `windowFrame` skips the render when the frame's fingerprint matches the picture it kept.
 */
#include <algorithm>

#include <imgui_internal.h>

#include "sim/platform/wall_clock.h"
#include "sim/render/gui_context.h"
#include "sim/render/gui_look.h"
#include "sim/render/screen_state.h"
#include "sim/render/settings_window.h"

namespace Velmora::Sim {
namespace {

// Draw data of one draw list, for a picture of that layer alone.
struct SingleListDrawData {
    // `data.CmdLists` points into this array, so `data` holds only while this object lives where
    // it was built.
    ImDrawList* lists[1];
    ImDrawData data;

    // Display position, size and scale come from `frame`, so a mapping that `placeInPicture`
    // applied to the frame carries over to this one list.
    SingleListDrawData(ImDrawList& list, const ImDrawData& frame) : lists{&list} {
        data.Valid = true;
        data.CmdLists = lists;
        data.CmdListsCount = 1;
        data.TotalVtxCount = list.VtxBuffer.Size;
        data.TotalIdxCount = list.IdxBuffer.Size;
        data.DisplayPos = frame.DisplayPos;
        data.DisplaySize = frame.DisplaySize;
        data.FramebufferScale = frame.FramebufferScale;
    }
};

// Screen pixels to the picture's.
void placeInPicture(const ScreenPixels& pixels, ImDrawData& data) {
    const Letterbox& fit = pixels.pictureFit;
    // With scale 2 and offset (10, 20), DisplayPos is (-5, -10); the renderer maps a screen point
    // p to (p - DisplayPos) × 2, which is p × 2 + (10, 20).
    data.DisplayPos = ImVec2(-fit.offsetX / fit.scale, -fit.offsetY / fit.scale);
    data.FramebufferScale = ImVec2(fit.scale, fit.scale);
}

// The game view's backdrop, rasterised at the first picture and copied into
// every picture after it. Inside a frame: the draw list takes the frame's
// shared data and the atlas's white texel.
void ensureBackdrop(ScreenState& screen) {
    ScreenPixels& pixels = screen.pixels;
    // `preparePixels` clears the backdrop when the fit changes, so the next picture rasterises it
    // again at its new place.
    if (SoftwareRenderer_HasBackdrop(&pixels.renderer)) {
        return;
    }
    const auto w = static_cast<float>(screen.width);
    const auto h = static_cast<float>(screen.height);
    // The shared data is the current context's, which is why this must run inside a frame. The
    // texture is pushed so that solid fills sample the atlas's white texel.
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.Flags = ImDrawListFlags_AntiAliasedLines | ImDrawListFlags_AntiAliasedFill | ImDrawListFlags_AllowVtxOffset;
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(w, h));
    drawGameViewBackdrop(list, w, h);
    ImDrawList* lists[] = {&list};
    ImDrawData data;
    data.Valid = true;
    data.CmdLists = lists;
    data.CmdListsCount = 1;
    data.TotalVtxCount = list.VtxBuffer.Size;
    data.TotalIdxCount = list.IdxBuffer.Size;
    // Only the size is set here; `placeInPicture` adds the position and scale that put the screen
    // inside the picture.
    data.DisplaySize = ImVec2(w, h);
    placeInPicture(pixels, data);
    SoftwareRenderer_SetBackdrop(&pixels.renderer, &data);
}

// Draws the frame just rendered into the picture.
void renderPicture(ScreenState& screen, PictureLayers layers) {
    GuiContextScope scope(screen.context);
    ScreenPixels& pixels = screen.pixels;
    // The pixels are about to change, so the next `windowFrame` cannot rely on the fingerprint it
    // kept.
    pixels.windowPictureKept = false;
    ImDrawData* frame = ImGui::GetDrawData();
    placeInPicture(pixels, *frame);
    // The game view alone is the background list, where `drawGameView` draws; the settings
    // window's lists are left out.
    if (layers == PictureLayers::GameView) {
        SingleListDrawData view(*ImGui::GetBackgroundDrawList(), *frame);
        SoftwareRenderer_RenderDrawData(&pixels.renderer, &view.data);
    } else {
        // What the last picture showed already is not drawn again.
        SoftwareRenderer_RenderDrawDataIn(&pixels.renderer, frame, SoftwareRenderer_ChangedRects(&pixels.renderer, frame));
    }
}

}  // namespace

bool preparePixels(ScreenState& screen, const std::vector<Host::CanvasCall>& calls, int pixelsWide, int pixelsHigh,
                   const Letterbox& placed) {
    GuiContextScope scope(screen.context);
    ScreenPixels& pixels = screen.pixels;
    // A new picture size needs a renderer of that size: the old one is shut down before a new one
    // is made below.
    if (pixels.rendererReady && (pixelsWide != pixels.pictureWidth || pixelsHigh != pixels.pictureHeight)) {
        SoftwareRenderer_Shutdown(&pixels.renderer);
        pixels.rendererReady = false;
    }
    if (!pixels.rendererReady) {
        // A new renderer holds none of the picture that `windowFrame` kept.
        pixels.windowPictureKept = false;
        pixels.rendererReady = SoftwareRenderer_Init(&pixels.renderer, pixelsWide, pixelsHigh);
        // On failure `rendererReady` stays false, so the next call tries to set it up again.
        if (!pixels.rendererReady) return false;
        pixels.pictureWidth = pixelsWide;
        pixels.pictureHeight = pixelsHigh;
    }
    // Any change of scale or offset, however small, counts as a move.
    if (placed.scale != pixels.pictureFit.scale || placed.offsetX != pixels.pictureFit.offsetX ||
        placed.offsetY != pixels.pictureFit.offsetY) {
        pixels.pictureFit = placed;
        pixels.renderer.backdrop.clear();  // drawn again where the screen now lies
    }
    ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
    // The view's fonts are added once per Screen; the renderer's font texture is invalidated
    // because the atlas grew.
    if (!pixels.viewFontsAdded) {
        pixels.viewFontsAdded = true;
        pixels.viewFonts = addGameViewFonts(atlas);
        SoftwareRenderer_InvalidateFonts();
    }
    // The heights come from this frame's canvas calls plus those that `hostFont` missed since the
    // last picture. The wanted list is emptied once handed over. `addCanvasFonts` returns true
    // only when it added a font.
    std::vector<int> heights = canvasTextHeights(calls);
    heights.insert(heights.end(), pixels.hostFontsWanted.begin(), pixels.hostFontsWanted.end());
    pixels.hostFontsWanted.clear();
    if (addCanvasFonts(pixels.canvasFonts, atlas, heights)) {
        SoftwareRenderer_InvalidateFonts();
    }
    SoftwareRenderer_NewFrame();  // builds the atlas again when fonts were added
    return true;
}

void drawGameView(ScreenState& screen, Host::HostState& host) {
    ensureBackdrop(screen);
    const auto w = static_cast<float>(screen.width);
    const auto h = static_cast<float>(screen.height);
    ImDrawList& background = *ImGui::GetBackgroundDrawList();
    // The view's round shapes are smoothed (by geometry: the renderer samples
    // textures without filtering); the page's one-pixel lines are not (applyGuiStyle).
    background.Flags = (background.Flags | ImDrawListFlags_AntiAliasedLines) & ~ImDrawListFlags_AntiAliasedLinesUseTex;
    // The state is taken at the wall clock's present time, so two frames of the same game state
    // can differ.
    drawGameViewState(background, w, h, gameViewStateOf(host.game, Velmora::Sim::WallClock::now()),
                      screen.pixels.viewFonts);
    drawCanvasText(background, screen.pixels.canvasFonts, host.canvas.calls());
}

void drawHostLayer(const ScreenPixels& pixels, const std::function<void(ImDrawList&)>& hostLayer) {
    ImDrawList& list = *ImGui::GetForegroundDrawList();
    const Letterbox& f = pixels.pictureFit;
    // The clip is the whole picture, from pixel 0 to its width and height, put back into screen
    // coordinates through the fit.
    list.PushClipRect(ImVec2(f.screenX(0.0f), f.screenY(0.0f)),
                      ImVec2(f.screenX(static_cast<float>(pixels.pictureWidth)),
                             f.screenY(static_cast<float>(pixels.pictureHeight))));
    hostLayer(list);
    list.PopClipRect();
}

std::string Screen::screenshot(Host::HostState& host, const std::vector<SettingsPage>& pages,
                               const std::string& pngPath, PictureLayers layers) {
    // The host draws first, so its canvas calls exist when `preparePixels` reads their text
    // heights.
    host.renderFrame();
    if (!preparePixels(*state_, host.canvas.calls(), state_->width, state_->height, Letterbox{})) {
        return "the software renderer could not be set up";
    }
    // No capture, and pixels on: the game view is drawn and fonts are taken from the atlas
    // prepared just above.
    runFrame(*state_, &host, pages, FrameWork{nullptr, true});
    renderPicture(*state_, layers);
    return SoftwareRenderer_WritePng(&state_->pixels.renderer, pngPath);
}

std::string Screen::screenshot(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title,
                               const std::string& pngPath, PictureLayers layers) {
    return screenshot(host, pagesOf(page, title), pngPath, layers);
}

WindowPicture Screen::windowFrame(Host::HostState& host, const std::vector<SettingsPage>& pages, int width, int height,
                                  const Letterbox& fit, const std::function<void(ImDrawList&)>& hostLayer) {
    host.renderFrame();
    // The fit is stored before the frame, because `platformNewFrame` maps the window's pointer
    // through it.
    state_->window.fit = fit;
    if (!preparePixels(*state_, host.canvas.calls(), width, height, fit)) {
        return {};
    }
    runFrame(*state_, &host, pages, FrameWork{nullptr, true, &hostLayer});
    GuiContextScope scope(state_->context);
    ScreenPixels& pixels = state_->pixels;
    ImDrawData* frame = ImGui::GetDrawData();
    // The placement is applied before fingerprinting and rendering, so both see the draw data as
    // it lies in the picture.
    placeInPicture(pixels, *frame);
    const std::uint64_t fingerprint = SoftwareRenderer_Fingerprint(&pixels.renderer, frame);
    WindowPicture picture{pixels.renderer.width, pixels.renderer.height, pixels.renderer.pixels.data(), false, {}};
    // When nothing changed, the caller gets the kept pixels with `changed` false and no
    // rectangles.
    if (pixels.windowPictureKept && fingerprint == pixels.windowPictureFingerprint) return picture;
    picture.changed = true;
    // Only the rectangles that differ from the last picture are redrawn, and they are handed to
    // the caller.
    picture.changedRects = SoftwareRenderer_ChangedRects(&pixels.renderer, frame);
    SoftwareRenderer_RenderDrawDataIn(&pixels.renderer, frame, picture.changedRects);
    pixels.windowPictureKept = true;
    pixels.windowPictureFingerprint = fingerprint;
    return picture;
}

ImFont* Screen::hostFont(int pixels) {
    // A height not yet in the atlas yields null this time. It is queued once, duplicates skipped,
    // and `preparePixels` adds it before the next picture.
    if (ImFont* font = findCanvasFont(state_->pixels.canvasFonts, pixels)) return font;
    std::vector<int>& wanted = state_->pixels.hostFontsWanted;
    if (std::find(wanted.begin(), wanted.end(), pixels) == wanted.end()) wanted.push_back(pixels);
    return nullptr;
}

std::string Screen::writeLastPicture(const std::string& pngPath) const {
    return SoftwareRenderer_WritePng(&state_->pixels.renderer, pngPath);
}

std::string Screen::writeLastPictureWithPointer(const std::string& pngPath) const {
    const std::optional<ImVec2>& pointer = state_->window.windowPointer;
    // A pointer that the page hides is not drawn, as in a screenshot.
    if (!pointer || state_->lastCursor == ImGuiMouseCursor_None) return writeLastPicture(pngPath);
    GuiContextScope scope(state_->context);
    SoftwareRendererState& renderer = state_->pixels.renderer;
    const auto w = static_cast<float>(renderer.width);
    const auto h = static_cast<float>(renderer.height);
    // The pointer is in the window's pixels, so it is drawn with scale 1 and no letterbox
    // placement, over the last picture.
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(w, h));
    // As Dear ImGui draws it when it draws the pointer itself (io.MouseDrawCursor).
    ImGui::RenderMouseCursor(&list, *pointer, 1.0f, state_->lastCursor, IM_COL32_WHITE, IM_COL32_BLACK,
                             IM_COL32(0, 0, 0, 48));
    ImDrawData picture;
    picture.DisplaySize = ImVec2(w, h);
    picture.FramebufferScale = ImVec2(1.0f, 1.0f);
    SingleListDrawData drawn(list, picture);
    return SoftwareRenderer_WritePngWith(&renderer, &drawn.data, pngPath);
}

}  // namespace Velmora::Sim
