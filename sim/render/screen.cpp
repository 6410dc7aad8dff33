#include "sim/render/screen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <imgui.h>
#include <imgui_internal.h>

#include "sim/render/canvas_text.h"
#include "sim/render/column_borders.h"
#include "sim/render/drawn_text.h"
#include "sim/render/game_view.h"
#include "sim/render/gui_look.h"
#include "sim/render/headless_platform.h"
#include "sim/render/item_capture.h"
#include "sim/render/open_gui_stacks.h"
#include "sim/render/software_renderer.h"
#include "sim/platform/wall_clock.h"

namespace Velmora::Sim {
namespace {

// pageTexts draws the window this tall, so that no line of the page is clipped away.
constexpr float kTextCaptureHeight = 8000.0f;

constexpr ImGuiWindowFlags kSettingsWindowFlags =
    ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings;

// Sections that openSections and text captures open, by the labels the page gives them.
constexpr const char* kOpenSections[] = {"Overlay Settings", "Stats", "Full Stats"};

// Makes a context current for one operation and puts the caller's back afterwards.
class ContextScope {
public:
    explicit ContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
        ImGui::SetCurrentContext(context);
    }
    ~ContextScope() { ImGui::SetCurrentContext(previous_); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    ImGuiContext* previous_;
};

// The settings window's Dear ImGui name: whatever its title shows, one window
// with one ID, so that what Dear ImGui keeps of it (its scroll, the sections
// open in it) stays as pages come and go.
constexpr const char* kSettingsWindowId = "###VelmoraSettings";

// What a page is called in the window: its title, "Settings" when it has none.
std::string displayTitle(const std::string& title) {
    return title.empty() ? "Settings" : title;
}

// Each page's label: its tab's, and the name of its ID scope. A title that an
// earlier page has too gets "##N" after it (N its place), unseen but making
// an ID of its own.
std::vector<std::string> pageLabels(const std::vector<SettingsPage>& pages) {
    std::vector<std::string> labels;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        std::string label = displayTitle(pages[i].title);
        if (std::find(labels.begin(), labels.end(), label) != labels.end()) label += "##" + std::to_string(i + 1);
        labels.push_back(std::move(label));
    }
    return labels;
}

// One page, or none when it is null.
std::vector<SettingsPage> pagesOf(Plugin::PluginSettingsWindow* page, const std::string& title) {
    if (page == nullptr) {
        return {};
    }
    return {SettingsPage{page, title}};
}

// Begins the host's settings window at its place, showing `title`; the pages draw into it.
void beginSettingsWindow(const std::string& title, float height) {
    const ScreenRect& place = Screen::kSettingsWindow;
    ImGui::SetNextWindowPos(ImVec2(place.minX, place.minY), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(place.maxX - place.minX, height), ImGuiCond_Always);
    ImGui::Begin((displayTitle(title) + kSettingsWindowId).c_str(), nullptr, kSettingsWindowFlags);
}

// The ID that Dear ImGui gives an item drawn in the window under those labels:
// each label is hashed into the ID of the scope around it.
ImGuiID idOf(const ImGuiWindow& window, const std::vector<std::string>& idPath) {
    ImGuiID id = window.ID;
    for (const std::string& label : idPath) {
        id = ImHashStr(label.c_str(), 0, id);
    }
    return id;
}

// A page that stops midway (the host's wall caught what it threw) or forgets a
// Pop or an End leaves Dear ImGui's stacks open, and Dear ImGui would assert
// at the next End of the host's: whatever the page opened is closed, down to
// the host's window as the page got it. A page that returned with something
// open hears of it (RepairedPage); one that threw is faulty, and heard of that.
// `beforeClosing` runs between the two.
template <class BeforeClosing = void (*)()>
void drawPage(Plugin::PluginSettingsWindow& page, BeforeClosing&& beforeClosing = [] {}) {
    const GuiStacksMark mark = markGuiStacks();
    page.useGuiContext(reinterpret_cast<Plugin::GuiContextHandle>(ImGui::GetCurrentContext()));
    page.drawSettingsPage();
    beforeClosing();
    const std::vector<std::string> leftOpen = closeGuiStacksSince(mark);
    if (!leftOpen.empty()) {
        if (auto* repaired = dynamic_cast<RepairedPage*>(&page)) repaired->leftOpen(leftOpen);
    }
}

// Opens the page's sections in the window under construction, the way a click
// on each would: their open state lives in the window's storage by their IDs.
void openAllSections() {
    ImGuiStorage* storage = ImGui::GetStateStorage();
    for (const char* label : kOpenSections) {
        storage->SetInt(ImGui::GetID(label), 1);
    }
}

// Draws into the window under construction, in the ID scope of the page
// labelled `label`, with its sections opened first when `openSections`.
template <class Draw>
void inPageScope(const std::string& label, bool openSections, Draw&& draw) {
    ImGuiWindow& window = *ImGui::GetCurrentWindow();
    const int depth = window.IDStack.Size;
    ImGui::PushID(label.c_str());
    if (openSections) {
        openAllSections();
    }
    draw();
    if (window.IDStack.Size > depth) {
        ImGui::PopID();
    }
}

// What a frame of the settings window drew.
struct WindowFrame {
    int shown = -1;                 // the page drawn, -1 for none
    std::vector<ScreenRect> tabs;   // each page's tab, with several pages
};

// Draws the host's settings window with the pages (the caller has begun it):
// one page straight into it; several as tabs, of which only the chosen one's
// page is drawn, below the tab bar and out of it, so that closing what a page
// left open never closes the host's tab bar. The chosen tab is Dear ImGui's
// choice (the one clicked last), `choose` when it is a page's index (then
// chosen for Dear ImGui's next frame too), and `fallback` in the frame where
// Dear ImGui has none yet (a tab bar's first).
template <class Draw>
WindowFrame drawPages(const std::vector<SettingsPage>& pages, const std::vector<std::string>& labels, int choose,
                      int fallback, bool openSections, Draw&& draw) {
    WindowFrame drawn;
    if (pages.size() == 1) {
        drawn.shown = 0;
    } else if (ImGui::BeginTabBar("##pages")) {
        for (std::size_t i = 0; i < pages.size(); ++i) {
            const int index = static_cast<int>(i);
            const bool chosen = ImGui::BeginTabItem(labels[i].c_str(), nullptr,
                                                    index == choose ? ImGuiTabItemFlags_SetSelected : 0);
            drawn.tabs.push_back(ScreenRect{ImGui::GetItemRectMin().x, ImGui::GetItemRectMin().y,
                                            ImGui::GetItemRectMax().x, ImGui::GetItemRectMax().y});
            if (chosen) {
                drawn.shown = index;
                ImGui::EndTabItem();
            }
        }
        ImGui::EndTabBar();
        if (drawn.shown < 0) {
            drawn.shown = choose >= 0 ? choose : fallback;
        }
    }
    if (drawn.shown >= 0) {
        auto& page = *pages[static_cast<std::size_t>(drawn.shown)].page;
        inPageScope(labels[static_cast<std::size_t>(drawn.shown)], openSections, [&] { draw(page); });
    }
    return drawn;
}

void keepLine(std::vector<std::string>& lines, std::string_view line) {
    const auto first = line.find_first_not_of(" \t\r");
    if (first == std::string_view::npos) {
        return;
    }
    line = line.substr(first, line.find_last_not_of(" \t\r") - first + 1);
    // Separators come out of the log as a row of dashes: not a text the page shows.
    if (line.find_first_not_of('-') == std::string_view::npos) {
        return;
    }
    lines.emplace_back(line);
}

// A text log, one entry per line (see keepLine).
void keepLines(std::vector<std::string>& lines, std::string_view log) {
    std::size_t start = 0;
    while (start <= log.size()) {
        const std::size_t end = std::min(log.find('\n', start), log.size());
        keepLine(lines, log.substr(start, end - start));
        start = end + 1;
    }
}

// A context with the host's look and the headless platform, sharing `atlas`
// when given. The caller's current context stays as it was.
ImGuiContext* makeContext(HeadlessPlatformState* platform, ImFontAtlas* atlas) {
    ImGuiContext* const previous = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext(atlas);
    ImGui::SetCurrentContext(previous);
    ContextScope scope(context);
    HeadlessPlatform_Init(platform);
    applyGuiStyle();
    return context;
}

// Draw data of one draw list, for a picture of that layer alone.
struct SingleListDrawData {
    ImDrawList* lists[1];
    ImDrawData data;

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

}  // namespace

struct Screen::State {
    int width = 0;
    int height = 0;
    bool openSectionsAtNextFrame = false;
    bool buttonSeen = false;  // the button as the last frame saw it
    bool listLaidOut = false; // a list was laid out unseen in the last frame
    ImGuiMouseCursor lastCursor = ImGuiMouseCursor_Arrow;

    // What a person sees, and its input.
    ImGuiContext* context = nullptr;
    HeadlessPlatformState platform;

    // Pixels, set up at the first picture.
    SoftwareRendererState renderer;
    bool rendererReady = false;
    bool viewFontsAdded = false;
    CanvasFonts canvasFonts;
    GameViewFonts viewFonts;

    // A window system's platform in place of the headless one, when set.
    std::function<void()> windowNewFrame;
    std::function<void()> windowShutdown;
    Letterbox fit;  // how the window shows the screen: pointers come through it
    std::optional<ImVec2> windowPointer;  // where the window last saw the pointer, in its pixels
    std::vector<int> hostFontsWanted;     // heights for hostFont, added before the next picture

    // The picture that windowFrame drew last is still in the renderer's
    // pixels, drawn from draw data with that fingerprint.
    bool windowPictureKept = false;
    std::uint64_t windowPictureFingerprint = 0;

    // How pictures place the screen: the renderer's pixels are the window's
    // (or the screen's), the screen scaled and moved into them.
    int pictureWidth = 0;
    int pictureHeight = 0;
    Letterbox pictureFit;

    // pageTexts' own context, made on first use, on the same font atlas.
    ImGuiContext* textContext = nullptr;
    HeadlessPlatformState textPlatform;

    // What the last frame showed of the pages.
    std::vector<std::string> liveTitles;
    std::vector<std::string> liveLabels;
    std::vector<ScreenRect> liveTabs;
    std::string shownTitle;  // the page drawn; it stays the chosen one when the tab bar reappears

    // The ID scope of the page with that title: as the last frame labelled it, else as a first page would be.
    std::string labelOf(const std::string& title) const {
        const auto it = std::find(liveTitles.begin(), liveTitles.end(), title);
        if (it == liveTitles.end()) {
            return displayTitle(title);
        }
        return liveLabels[static_cast<std::size_t>(it - liveTitles.begin())];
    }

    struct FrameWork {
        ScreenCapture* capture = nullptr;  // the items the pages draw go here
        bool pixels = false;               // the frame is drawn (prepared by preparePixels)
        const std::function<void(ImDrawList&)>* hostLayer = nullptr;  // the host's own things, over all
    };

    // The input of the next frame, from the platform in use. A window's
    // pointer comes in window pixels: it is mapped onto the screen, and kept
    // where pointer() tells it.
    void platformNewFrame() {
        if (!windowNewFrame) {
            HeadlessPlatform_NewFrame();
            return;
        }
        windowNewFrame();
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(static_cast<float>(width), static_cast<float>(height));
        io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
        platform.pointerPresent = ImGui::IsMousePosValid(&io.MousePos);
        windowPointer.reset();
        if (platform.pointerPresent) {
            windowPointer = io.MousePos;
            platform.pointerX = std::round(fit.screenX(io.MousePos.x));
            platform.pointerY = std::round(fit.screenY(io.MousePos.y));
            io.MousePos = ImVec2(platform.pointerX, platform.pointerY);
        }
        platform.leftButtonDown = io.MouseDown[0];
    }

    // The host's own things over everything, anywhere in the picture.
    void drawHostLayer(const std::function<void(ImDrawList&)>& hostLayer) {
        ImDrawList& list = *ImGui::GetForegroundDrawList();
        const Letterbox& f = pictureFit;
        list.PushClipRect(ImVec2(f.screenX(0.0f), f.screenY(0.0f)),
                          ImVec2(f.screenX(static_cast<float>(pictureWidth)), f.screenY(static_cast<float>(pictureHeight))));
        hostLayer(list);
        list.PopClipRect();
    }

    // Lays out the font atlas when it is not (at the first frame, or after
    // fonts were added): Dear ImGui measures text with it; a picture also
    // draws from it (preparePixels).
    static void layOutFonts() {
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        if (atlas.IsBuilt()) return;
        unsigned char* pixels = nullptr;
        int atlasWidth = 0;
        int atlasHeight = 0;
        atlas.GetTexDataAsAlpha8(&pixels, &atlasWidth, &atlasHeight);
    }

    // One frame of what a person sees: the drawables, then the settings window.
    // `host` is for the game view of a drawn frame; the pages' own frames need none.
    void runFrame(Host::HostState* host, const std::vector<SettingsPage>& pages, const FrameWork& work) {
        ContextScope scope(context);
        layOutFonts();
        const std::vector<std::string> labels = pageLabels(pages);
        if (!pages.empty()) {
            letTheWindowAppear(pages, labels);
            letTheListShow(pages, labels);
        }
        platformNewFrame();
        ImGui::NewFrame();
        buttonSeen = platform.pointerPresent && platform.leftButtonDown;
        liveTitles.clear();
        for (const SettingsPage& page : pages) liveTitles.push_back(page.title);
        liveLabels = labels;
        liveTabs.clear();
        if (work.pixels && host != nullptr) {
            drawGameView(*host);
        }
        if (!pages.empty()) {
            drawSettingsWindow(pages, labels, work, true);
        } else {
            shownTitle.clear();
        }
        if (work.hostLayer != nullptr && *work.hostLayer) {
            drawHostLayer(*work.hostLayer);
        }
        ImGui::Render();
        lastCursor = ImGui::GetMouseCursor();
        listLaidOut = aListIsBeingLaidOut();
    }

    // A frame of the settings window alone, with the button as the last frame
    // saw it and no typing or wheel: what the frames below need before the
    // input of the frame to come.
    void quietFrame(const std::vector<SettingsPage>& pages, const std::vector<std::string>& labels, bool drawThePages) {
        const bool held = platform.leftButtonDown;
        std::string typed;
        std::swap(typed, platform.typed);
        const float wheel = platform.wheel;
        platform.leftButtonDown = buttonSeen;
        platform.wheel = 0.0f;
        platformNewFrame();
        ImGui::NewFrame();
        drawSettingsWindow(pages, labels, FrameWork{}, drawThePages);
        ImGui::EndFrame();
        platform.leftButtonDown = held;
        platform.typed = std::move(typed);
        platform.wheel = wheel;
    }

    // Dear ImGui finds the window under the pointer among the windows of the
    // frame before: a window that appears in the frame that presses on it
    // misses the press, and a tab bar draws its tabs from its second frame. A
    // window that was not on screen in the last frame is let appear in a frame
    // of its own first, with its tab bar but not its page (the window's place
    // and the tabs' are all that frame is for).
    void letTheWindowAppear(const std::vector<SettingsPage>& pages, const std::vector<std::string>& labels) {
        const ImGuiWindow* window = ImGui::FindWindowByName(kSettingsWindowId);
        if (window != nullptr && window->LastFrameActive == ImGui::GetFrameCount()) {
            return;
        }
        quietFrame(pages, labels, false);
    }

    // A list (a popup) that opens is laid out, unseen, in its first frame: a
    // press or release in the next frame would miss the list and close it. A
    // person cannot click that fast; the screen lets such a frame pass, the
    // page drawn, before one that changes the button.
    void letTheListShow(const std::vector<SettingsPage>& pages, const std::vector<std::string>& labels) {
        const bool button = platform.pointerPresent && platform.leftButtonDown;
        if (!listLaidOut || button == buttonSeen) {
            return;
        }
        quietFrame(pages, labels, true);
        listLaidOut = false;
    }

    static bool aListIsBeingLaidOut() {
        for (const ImGuiWindow* window : ImGui::GetCurrentContext()->Windows) {
            const bool list = (window->Flags & ImGuiWindowFlags_Popup) != 0 && (window->Flags & ImGuiWindowFlags_Tooltip) == 0;
            if (list && window->Active && window->Hidden) return true;
        }
        return false;
    }

    // The settings window with the pages in it (their tab bar alone unless
    // `drawThePages`), the page's items captured and its table's lines mended
    // as the frame's work asks.
    void drawSettingsWindow(const std::vector<SettingsPage>& pages, const std::vector<std::string>& labels,
                            const FrameWork& work, bool drawThePages) {
        beginSettingsWindow(pages.size() == 1 ? pages.front().title : std::string(),
                            kSettingsWindow.maxY - kSettingsWindow.minY);
        if (openSectionsAtNextFrame && drawThePages) {
            openSectionsAtNextFrame = false;
            for (const std::string& label : labels) inPageScope(label, true, [] {});
        }
        ImDrawList& window = *ImGui::GetWindowDrawList();
        const auto remembered = std::find_if(pages.begin(), pages.end(),
                                             [&](const SettingsPage& page) { return page.title == shownTitle; });
        const int fallback = remembered == pages.end() ? 0 : static_cast<int>(remembered - pages.begin());
        const auto draw = [&](Plugin::PluginSettingsWindow& page) {
            if (!drawThePages) return;
            const int pageStart = window.IdxBuffer.Size;
            drawPage(page);
            if (work.pixels) {
                endColumnBordersAtLastRule(window, pageStart, ImGui::GetStyle().ItemSpacing.y);
            }
        };
        // The tab bar and the page, so that a tab is found by its title as any item by its label.
        const auto content = [&] {
            const WindowFrame drawn = drawPages(pages, labels, -1, fallback, false, draw);
            if (drawThePages) {
                liveTabs = drawn.tabs;
                shownTitle = drawn.shown >= 0 ? pages[static_cast<std::size_t>(drawn.shown)].title : std::string();
            }
        };
        if (work.capture != nullptr) {
            *work.capture = captureItems(content);
        } else {
            content();
        }
        ImGui::End();
    }

    // Between frames: the renderer, and the fonts that the view and the
    // frame's canvas text need, in the atlas. False when there can be no pixels.
    bool preparePixels(const std::vector<Host::CanvasCall>& calls, int pixelsWide, int pixelsHigh,
                       const Letterbox& placed) {
        ContextScope scope(context);
        if (rendererReady && (pixelsWide != pictureWidth || pixelsHigh != pictureHeight)) {
            SoftwareRenderer_Shutdown(&renderer);
            rendererReady = false;
        }
        if (!rendererReady) {
            windowPictureKept = false;
            rendererReady = SoftwareRenderer_Init(&renderer, pixelsWide, pixelsHigh);
            if (!rendererReady) return false;
            pictureWidth = pixelsWide;
            pictureHeight = pixelsHigh;
        }
        if (placed.scale != pictureFit.scale || placed.offsetX != pictureFit.offsetX ||
            placed.offsetY != pictureFit.offsetY) {
            pictureFit = placed;
            renderer.backdrop.clear();  // drawn again where the screen now lies
        }
        ImFontAtlas& atlas = *ImGui::GetIO().Fonts;
        if (!viewFontsAdded) {
            viewFontsAdded = true;
            viewFonts = addGameViewFonts(atlas);
            SoftwareRenderer_InvalidateFonts();
        }
        std::vector<int> heights = canvasTextHeights(calls);
        heights.insert(heights.end(), hostFontsWanted.begin(), hostFontsWanted.end());
        hostFontsWanted.clear();
        if (addCanvasFonts(canvasFonts, atlas, heights)) {
            SoftwareRenderer_InvalidateFonts();
        }
        SoftwareRenderer_NewFrame();  // builds the atlas again when fonts were added
        return true;
    }

    // The game view's backdrop, rasterised at the first picture and copied
    // into every picture after it. Inside a frame: the draw list takes the
    // frame's shared data and the atlas's white texel.
    void ensureBackdrop() {
        if (SoftwareRenderer_HasBackdrop(&renderer)) {
            return;
        }
        const auto w = static_cast<float>(width);
        const auto h = static_cast<float>(height);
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
        data.DisplaySize = ImVec2(w, h);
        placeInPicture(data);
        SoftwareRenderer_SetBackdrop(&renderer, &data);
    }

    // The game's state and the overlay, behind every window of the frame.
    void drawGameView(Host::HostState& host) {
        ensureBackdrop();
        const auto w = static_cast<float>(width);
        const auto h = static_cast<float>(height);
        ImDrawList& background = *ImGui::GetBackgroundDrawList();
        // The view's round shapes are smoothed (by geometry: the renderer samples
        // textures without filtering); the page's one-pixel lines are not (applyGuiStyle).
        background.Flags = (background.Flags | ImDrawListFlags_AntiAliasedLines) & ~ImDrawListFlags_AntiAliasedLinesUseTex;
        drawGameViewState(background, w, h, gameViewStateOf(host.game, Velmora::Sim::WallClock::now()), viewFonts);
        drawCanvasText(background, canvasFonts, host.canvas.calls());
    }

    // Screen pixels to the picture's.
    void placeInPicture(ImDrawData& data) const {
        data.DisplayPos = ImVec2(-pictureFit.offsetX / pictureFit.scale, -pictureFit.offsetY / pictureFit.scale);
        data.FramebufferScale = ImVec2(pictureFit.scale, pictureFit.scale);
    }

    // Draws the frame just rendered into the picture.
    void renderPicture(PictureLayers layers) {
        ContextScope scope(context);
        windowPictureKept = false;
        ImDrawData* frame = ImGui::GetDrawData();
        placeInPicture(*frame);
        if (layers == PictureLayers::GameView) {
            SingleListDrawData view(*ImGui::GetBackgroundDrawList(), *frame);
            SoftwareRenderer_RenderDrawData(&renderer, &view.data);
        } else {
            // What the last picture showed already is not drawn again.
            SoftwareRenderer_RenderDrawDataIn(&renderer, frame, SoftwareRenderer_ChangedRects(&renderer, frame));
        }
    }
};

Screen::Screen(int width, int height) : state_(new State) {
    state_->width = width > 0 ? width : 1;
    state_->height = height > 0 ? height : 1;
    state_->platform.displayWidth = static_cast<float>(state_->width);
    state_->platform.displayHeight = static_cast<float>(state_->height);
    state_->platform.pointerPresent = false;
    state_->context = makeContext(&state_->platform, nullptr);
    ContextScope scope(state_->context);
    ImGuiIO& io = ImGui::GetIO();
    // The pointer is part of what a person sees: Dear ImGui draws its shape.
    io.MouseDrawCursor = true;
    // Laid out at the first frame (layOutFonts): a session that draws none never pays for it.
    addGuiFont(*io.Fonts, kGuiFontPixels);
}

Screen::~Screen() {
    if (state_->textContext != nullptr) {
        {
            ContextScope scope(state_->textContext);
            HeadlessPlatform_Shutdown();
        }
        ImGui::DestroyContext(state_->textContext);
    }
    {
        ContextScope scope(state_->context);
        if (state_->rendererReady) {
            SoftwareRenderer_Shutdown(&state_->renderer);
        }
        if (state_->windowShutdown) {
            state_->windowShutdown();
        } else {
            HeadlessPlatform_Shutdown();
        }
    }
    ImGui::DestroyContext(state_->context);
    delete state_;
}

int Screen::width() const {
    return state_->width;
}

int Screen::height() const {
    return state_->height;
}

void Screen::setPointer(float x, float y) {
    state_->platform.pointerPresent = true;
    state_->platform.pointerX = x;
    state_->platform.pointerY = y;
}

std::optional<std::pair<float, float>> Screen::pointer() const {
    if (!state_->platform.pointerPresent) return std::nullopt;
    return std::make_pair(state_->platform.pointerX, state_->platform.pointerY);
}

void Screen::setButton(bool down) {
    state_->platform.leftButtonDown = down;
}

bool Screen::buttonDown() const {
    return state_->platform.leftButtonDown;
}

void Screen::setKey(Key key, bool down) {
    HeadlessPlatformState& platform = state_->platform;
    switch (key) {
        case Key::Ctrl: platform.ctrlDown = down; break;
        case Key::Enter: platform.keysDown[ImGuiKey_Enter] = down; break;
        case Key::Escape: platform.keysDown[ImGuiKey_Escape] = down; break;
        case Key::Backspace: platform.keysDown[ImGuiKey_Backspace] = down; break;
    }
}

void Screen::type(const std::string& text) {
    state_->platform.typed += text;
}

void Screen::turnWheel(float notches) {
    // Dear ImGui's wheel scrolls up for a positive turn.
    state_->platform.wheel -= notches;
}

void Screen::frame(Host::HostState& host, const std::vector<SettingsPage>& pages) {
    host.renderFrame();
    state_->runFrame(&host, pages, State::FrameWork{});
}

void Screen::frame(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title) {
    frame(host, pagesOf(page, title));
}

ScreenCapture Screen::captureFrame(Host::HostState& host, const std::vector<SettingsPage>& pages,
                                   CapturePointer pointer) {
    ScreenCapture capture;
    HeadlessPlatformState& platform = state_->platform;
    const bool parked = pointer == CapturePointer::Parked && platform.pointerPresent && !platform.leftButtonDown;
    if (parked) platform.pointerPresent = false;
    host.renderFrame();
    state_->runFrame(&host, pages, State::FrameWork{&capture, false});
    if (parked) platform.pointerPresent = true;
    return capture;
}

ScreenCapture Screen::captureFrame(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title,
                                   CapturePointer pointer) {
    return captureFrame(host, pagesOf(page, title), pointer);
}

std::string Screen::pointerShape() const {
    switch (state_->lastCursor) {
        case ImGuiMouseCursor_None: return "none";
        case ImGuiMouseCursor_Arrow: return "arrow";
        case ImGuiMouseCursor_TextInput: return "text";
        case ImGuiMouseCursor_ResizeAll: return "move";
        case ImGuiMouseCursor_ResizeNS:
        case ImGuiMouseCursor_ResizeEW:
        case ImGuiMouseCursor_ResizeNESW:
        case ImGuiMouseCursor_ResizeNWSE: return "resize";
        case ImGuiMouseCursor_Hand: return "hand";
        default: return "other";
    }
}

std::string Screen::cursorName() const {
    switch (state_->lastCursor) {
        case ImGuiMouseCursor_None: return "none";
        case ImGuiMouseCursor_Arrow: return "arrow";
        case ImGuiMouseCursor_TextInput: return "text-input";
        case ImGuiMouseCursor_ResizeAll: return "resize-all";
        case ImGuiMouseCursor_ResizeNS: return "resize-ns";
        case ImGuiMouseCursor_ResizeEW: return "resize-ew";
        case ImGuiMouseCursor_ResizeNESW: return "resize-nesw";
        case ImGuiMouseCursor_ResizeNWSE: return "resize-nwse";
        case ImGuiMouseCursor_Hand: return "hand";
        case ImGuiMouseCursor_NotAllowed: return "not-allowed";
        default: return "arrow";
    }
}

std::vector<std::string> Screen::tooltipLines() const {
    ContextScope scope(state_->context);
    const ImGuiContext& g = *ImGui::GetCurrentContext();
    // The frame's windows stay as drawn until the next frame begins. A tooltip
    // that another replaced in the same frame, or that is still laid out unseen, is hidden.
    for (const ImGuiWindow* window : g.Windows) {
        if ((window->Flags & ImGuiWindowFlags_Tooltip) != 0 && window->Active && !window->Hidden &&
            window->LastFrameActive == g.FrameCount) {
            return textDrawnIn(*window->DrawList, *g.IO.Fonts);
        }
    }
    return {};
}

std::optional<ScreenRect> Screen::itemRect(Plugin::PluginSettingsWindow& page, const std::string& title,
                                           const std::vector<std::string>& idPath, const std::string& window) {
    return itemRect(pagesOf(&page, title), title, idPath, window);
}

std::optional<ScreenRect> Screen::itemRect(const std::vector<SettingsPage>& pages, const std::string& title,
                                           const std::vector<std::string>& idPath, const std::string& window) {
    ContextScope scope(state_->context);
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* target = ImGui::FindWindowByName(window.empty() ? kSettingsWindowId : window.c_str());
    if (target == nullptr || idPath.empty()) {
        return std::nullopt;
    }
    // The settings window's items are in their page's scope; an open list's are in a window of its own.
    std::vector<std::string> path = idPath;
    if (window.empty()) {
        path.insert(path.begin(), state_->labelOf(title));
    }
    const ImGuiID id = idOf(*target, path);
    // Dear ImGui refreshes the rectangle of the focused item every frame it is
    // drawn: focus the item for one frame and read where it went.
    const ImGuiID previousFocus = g.NavId;
    ImGuiWindow* const previousFocusWindow = g.NavWindow;
    const ImRect unseen(FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX);
    // A window or list that has just appeared asks for its first item to be
    // focused at the next frame; that would take the focus from the item sought.
    g.NavInitRequest = false;
    g.NavInitRequestFromMove = false;
    g.NavInitResultId = 0;
    g.NavWindow = target;
    g.NavId = id;
    g.NavLayer = ImGuiNavLayer_Main;
    target->NavRectRel[ImGuiNavLayer_Main] = unseen;
    state_->runFrame(nullptr, pages, State::FrameWork{});
    const ImRect found = target->NavRectRel[ImGuiNavLayer_Main];
    // Dear ImGui moves the focus elsewhere when the item was not drawn.
    const bool seen = g.NavId == id && found.Min.x != unseen.Min.x;
    g.NavId = previousFocus;
    g.NavWindow = previousFocusWindow;
    if (!seen) {
        return std::nullopt;
    }
    const ImRect onScreen = ImGui::WindowRectRelToAbs(target, found);
    return ScreenRect{onScreen.Min.x, onScreen.Min.y, onScreen.Max.x, onScreen.Max.y};
}

void Screen::openSections() {
    state_->openSectionsAtNextFrame = true;
}

std::optional<ScreenRect> Screen::tabRect(const std::string& title) const {
    const auto it = std::find(state_->liveTitles.begin(), state_->liveTitles.end(), title);
    const auto index = static_cast<std::size_t>(it - state_->liveTitles.begin());
    // Dear ImGui draws no tab in a tab bar's first frame: it has no box then.
    if (index >= state_->liveTabs.size() || state_->liveTabs[index].maxX <= state_->liveTabs[index].minX) {
        return std::nullopt;
    }
    return state_->liveTabs[index];
}

std::string Screen::shownPage() const {
    return state_->shownTitle;
}

bool Screen::isOpen(const std::string& title, const std::vector<std::string>& idPath) const {
    ContextScope scope(state_->context);
    ImGuiWindow* window = ImGui::FindWindowByName(kSettingsWindowId);
    if (window == nullptr || idPath.empty()) {
        return false;
    }
    std::vector<std::string> path = idPath;
    path.insert(path.begin(), state_->labelOf(title));
    return window->StateStorage.GetInt(idOf(*window, path), 0) != 0;
}

std::vector<std::string> Screen::pageTexts(Plugin::PluginSettingsWindow& page, const std::string& title) {
    std::vector<std::string> lines;
    if (state_->textContext == nullptr) {
        ImFontAtlas* atlas = nullptr;
        {
            ContextScope scope(state_->context);
            atlas = ImGui::GetIO().Fonts;
        }
        state_->textContext = makeContext(&state_->textPlatform, atlas);
    }
    ContextScope scope(state_->textContext);
    State::layOutFonts();
    state_->textPlatform.displayWidth = static_cast<float>(state_->width);
    state_->textPlatform.displayHeight = kTextCaptureHeight;
    state_->textPlatform.pointerPresent = false;
    HeadlessPlatform_NewFrame();
    ImGui::NewFrame();
    beginSettingsWindow(title, kTextCaptureHeight - kSettingsWindow.minY);
    inPageScope(displayTitle(title), true, [&] {
        ImGui::LogToBuffer();
        // Ending a window that the page left open (a popup, a combo's list, a
        // window of its own) finishes the log and empties it: what was logged
        // up to there is kept.
        const ImGuiContext& g = *ImGui::GetCurrentContext();
        std::string logged;
        drawPage(page, [&] { logged = g.LogBuffer.c_str(); });
        if (g.LogEnabled) logged = g.LogBuffer.c_str();
        keepLines(lines, logged);
        ImGui::LogFinish();
    });
    ImGui::End();
    ImGui::EndFrame();
    return lines;
}

std::string Screen::screenshot(Host::HostState& host, const std::vector<SettingsPage>& pages,
                               const std::string& pngPath, PictureLayers layers) {
    host.renderFrame();
    if (!state_->preparePixels(host.canvas.calls(), state_->width, state_->height, Letterbox{})) {
        return "the software renderer could not be set up";
    }
    state_->runFrame(&host, pages, State::FrameWork{nullptr, true});
    state_->renderPicture(layers);
    return SoftwareRenderer_WritePng(&state_->renderer, pngPath);
}

std::string Screen::screenshot(Host::HostState& host, Plugin::PluginSettingsWindow* page, const std::string& title,
                               const std::string& pngPath, PictureLayers layers) {
    return screenshot(host, pagesOf(page, title), pngPath, layers);
}

bool Screen::usePlatform(const std::function<bool()>& init, std::function<void()> newFrame,
                         std::function<void()> shutdown) {
    ContextScope scope(state_->context);
    if (!state_->windowNewFrame) {
        HeadlessPlatform_Shutdown();
    } else if (state_->windowShutdown) {
        state_->windowShutdown();
    }
    state_->windowNewFrame = std::move(newFrame);
    state_->windowShutdown = std::move(shutdown);
    // The window system draws the pointer, at the window's own pace.
    ImGui::GetIO().MouseDrawCursor = false;
    state_->platform.pointerPresent = false;
    if (!init()) {
        state_->windowShutdown = nullptr;
        return false;
    }
    return true;
}

void Screen::inContext(const std::function<void()>& work) {
    ContextScope scope(state_->context);
    work();
}

bool Screen::wantsKeyboard() const {
    ContextScope scope(state_->context);
    const ImGuiIO& io = ImGui::GetIO();
    return io.WantCaptureKeyboard || io.WantTextInput;
}

bool Screen::typingText() const {
    ContextScope scope(state_->context);
    return ImGui::GetIO().WantTextInput;
}

bool Screen::wantsPointer() const {
    ContextScope scope(state_->context);
    return ImGui::GetIO().WantCaptureMouse;
}

WindowPicture Screen::windowFrame(Host::HostState& host, const std::vector<SettingsPage>& pages, int width, int height,
                                  const Letterbox& fit, const std::function<void(ImDrawList&)>& hostLayer) {
    host.renderFrame();
    state_->fit = fit;
    if (!state_->preparePixels(host.canvas.calls(), width, height, fit)) {
        return {};
    }
    state_->runFrame(&host, pages, State::FrameWork{nullptr, true, &hostLayer});
    ContextScope scope(state_->context);
    ImDrawData* frame = ImGui::GetDrawData();
    state_->placeInPicture(*frame);
    const std::uint64_t fingerprint = SoftwareRenderer_Fingerprint(&state_->renderer, frame);
    WindowPicture picture{state_->renderer.width, state_->renderer.height, state_->renderer.pixels.data(), false, {}};
    if (state_->windowPictureKept && fingerprint == state_->windowPictureFingerprint) return picture;
    picture.changed = true;
    picture.changedRects = SoftwareRenderer_ChangedRects(&state_->renderer, frame);
    SoftwareRenderer_RenderDrawDataIn(&state_->renderer, frame, picture.changedRects);
    state_->windowPictureKept = true;
    state_->windowPictureFingerprint = fingerprint;
    return picture;
}

std::string Screen::writeLastPicture(const std::string& pngPath) const {
    return SoftwareRenderer_WritePng(&state_->renderer, pngPath);
}

ImFont* Screen::hostFont(int pixels) {
    if (ImFont* font = findCanvasFont(state_->canvasFonts, pixels)) return font;
    std::vector<int>& wanted = state_->hostFontsWanted;
    if (std::find(wanted.begin(), wanted.end(), pixels) == wanted.end()) wanted.push_back(pixels);
    return nullptr;
}

std::string Screen::writeLastPictureWithPointer(const std::string& pngPath) const {
    // A pointer that the page hides is not drawn, as in a screenshot.
    if (!state_->windowPointer || state_->lastCursor == ImGuiMouseCursor_None) return writeLastPicture(pngPath);
    ContextScope scope(state_->context);
    const auto w = static_cast<float>(state_->renderer.width);
    const auto h = static_cast<float>(state_->renderer.height);
    ImDrawList list(ImGui::GetDrawListSharedData());
    list._ResetForNewFrame();
    list.PushTextureID(ImGui::GetIO().Fonts->TexID);
    list.PushClipRect(ImVec2(0.0f, 0.0f), ImVec2(w, h));
    // As Dear ImGui draws it when it draws the pointer itself (io.MouseDrawCursor).
    ImGui::RenderMouseCursor(&list, *state_->windowPointer, 1.0f, state_->lastCursor, IM_COL32_WHITE, IM_COL32_BLACK,
                             IM_COL32(0, 0, 0, 48));
    ImDrawData picture;
    picture.DisplaySize = ImVec2(w, h);
    picture.FramebufferScale = ImVec2(1.0f, 1.0f);
    SingleListDrawData pointer(list, picture);
    return SoftwareRenderer_WritePngWith(&state_->renderer, &pointer.data, pngPath);
}

}  // namespace Velmora::Sim
