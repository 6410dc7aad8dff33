/*
 * Creates screen contexts and switches the current Dear ImGui context for a scope, putting the
 * caller's back on destruction; makeScreenContext sets up each new context inside such a scope.
 */
#include "sim/render/gui_context.h"

#include <imgui.h>

#include "sim/render/gui_look.h"
#include "sim/render/headless_platform.h"

namespace Velmora::Sim {

GuiContextScope::GuiContextScope(ImGuiContext* context) : previous_(ImGui::GetCurrentContext()) {
    ImGui::SetCurrentContext(context);
}

GuiContextScope::~GuiContextScope() {
    ImGui::SetCurrentContext(previous_);
}

ImGuiContext* makeScreenContext(HeadlessPlatformState* platform, ImFontAtlas* atlas) {
    ImGuiContext* const previous = ImGui::GetCurrentContext();
    ImGuiContext* context = ImGui::CreateContext(atlas);
    // CreateContext makes the new context current when none was, so the caller's context is
    // restored first and the scope below puts it back again.
    ImGui::SetCurrentContext(previous);
    GuiContextScope scope(context);
    HeadlessPlatform_Init(platform);
    applyGuiStyle();
    return context;
}

}  // namespace Velmora::Sim
