#include "sim/render/gui_look.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <imgui.h>

#include "sim/platform/program.h"

namespace {

// Canvas heights are kept within what the atlas can hold.
constexpr int kSmallestCanvasPixels = 4;
constexpr int kLargestCanvasPixels = 160;

ImFont* addFontFile(ImFontAtlas& atlas, const char* name, float pixels, const ImWchar* ranges) {
    const std::string file = Velmora::Sim::Program::fontFolder() + name;
    const char* path = file.c_str();
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        ImFontConfig fallback;
        fallback.SizePixels = pixels;
        return atlas.AddFontDefault(&fallback);
    }
    ImFontConfig config;
    config.OversampleH = 1;
    config.OversampleV = 1;
    config.PixelSnapH = true;
    return atlas.AddFontFromFileTTF(path, pixels, &config, ranges);
}

}  // namespace

ImFont* addGuiFont(ImFontAtlas& atlas, float pixels) {
    return addFontFile(atlas, kGuiFontFile, pixels, nullptr);
}

ImFont* addHeadingFont(ImFontAtlas& atlas, float pixels, const ImWchar* ranges) {
    return addFontFile(atlas, kHeadingFontFile, pixels, ranges);
}

void applyGuiStyle() {
    ImGui::StyleColorsDark();
    ImGuiStyle& style = ImGui::GetStyle();
    style.WindowRounding = 6.0f;
    style.FrameRounding = 3.0f;
    style.GrabRounding = 3.0f;
    style.PopupRounding = 4.0f;
    style.WindowPadding = ImVec2(12.0f, 10.0f);
    style.FramePadding = ImVec2(6.0f, 4.0f);
    style.ItemSpacing = ImVec2(8.0f, 6.0f);
    style.WindowTitleAlign = ImVec2(0.5f, 0.5f);
    // The page's lines (separators, the table's borders) are one pixel wide and
    // lie on pixel edges: drawn as plain one-pixel quads they stay whole and
    // crisp, where a renderer without filtering breaks the anti-aliased,
    // texture-sampled kind along its triangles' diagonal.
    style.AntiAliasedLines = false;
    ImVec4* colors = style.Colors;
    colors[ImGuiCol_WindowBg] = ImVec4(0.08f, 0.09f, 0.12f, 1.00f);
    colors[ImGuiCol_TitleBg] = ImVec4(0.12f, 0.20f, 0.36f, 1.00f);
    colors[ImGuiCol_TitleBgActive] = ImVec4(0.16f, 0.29f, 0.52f, 1.00f);
    // An open list hides what lies under it: see-through, its entries would mix with the page's lines.
    colors[ImGuiCol_PopupBg] = ImVec4(0.10f, 0.11f, 0.14f, 1.00f);
}

int canvasTextPixels(float scale) {
    const float pixels = kCanvasFontPixels * scale;
    if (!(pixels >= 1.0f)) {  // also NaN
        return 0;
    }
    return std::clamp(static_cast<int>(std::lround(std::min(pixels, 1.0e6f))), kSmallestCanvasPixels,
                      kLargestCanvasPixels);
}

ImFont* findCanvasFont(const CanvasFonts& fonts, int pixels) {
    for (const CanvasFonts::Entry& entry : fonts.entries) {
        if (entry.pixels == pixels) {
            return entry.font;
        }
    }
    return nullptr;
}

bool addCanvasFonts(CanvasFonts& fonts, ImFontAtlas& atlas, const std::vector<int>& pixels) {
    bool added = false;
    for (const int height : pixels) {
        if (height > 0 && findCanvasFont(fonts, height) == nullptr) {
            if (ImFont* font = addGuiFont(atlas, static_cast<float>(height))) {
                fonts.entries.push_back({height, font});
                added = true;
            }
        }
    }
    if (added) {
        atlas.Build();
    }
    return added;
}
