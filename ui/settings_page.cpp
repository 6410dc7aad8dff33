#include <imgui.h>

#include "plugin/Quellix.h"
#include "ui/page_state.h"

bool dragMode = false;

namespace {

// A checkbox bound to an on/off setting. False when the host does not know the
// setting, which ends the section there.
bool settingCheckbox(CVarManagerWrapper& settings, const char* name, const char* label, const char* tooltip) {
    CVarWrapper setting = settings.getCvar(name);
    if (!setting) {
        return false;
    }
    bool value = setting.getBoolValue();
    // Written back only on a click: an untouched frame leaves the host alone.
    if (ImGui::Checkbox(label, &value)) {
        setting.setValue(value ? 1 : 0);
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("%s", tooltip);
    }
    return true;
}

// A slider bound to a number setting; the setting's wrapper is handed back
// (testing false when the host does not know it).
CVarWrapper settingSlider(CVarManagerWrapper& settings, const char* name, const char* label, float max) {
    CVarWrapper setting = settings.getCvar(name);
    if (!setting) {
        return setting;
    }
    float value = setting.getFloatValue();
    if (ImGui::SliderFloat(label, &value, 0.0f, max, "%.3f", ImGuiSliderFlags_None)) {
        setting.setValue(value);
    }
    return setting;
}

}  // namespace

void Quellix::drawSettingsPage() {
    ImGui::TextUnformatted("Plugin made by Orvendel Hit me up on Discord with any comments or concerns.");
    ImGui::Spacing();
    ImGui::Spacing();
    if (ImGui::CollapsingHeader("Overlay Settings")) {
        drawOverlaySettings();
    }
    if (ImGui::CollapsingHeader("Stats")) {
        drawStatsSummary();
        drawFullStats(gameHistory);
    }
}

void Quellix::drawOverlaySettings() {
    CVarManagerWrapper& settings = *cvarManagerPtr;
    if (!settingCheckbox(settings, "render_Enable", "Turn On Overlay", "Toggles the on screen overlay")) {
        return;
    }
    if (!settingCheckbox(settings, "boostStats_Enable", "Enable Boost Stats On Screen",
                         "Toggles on screen boost stats within a match.")) {
        return;
    }
    if (!settingCheckbox(settings, "padStats_Enable", "Enable Boost Pad Stats On Screen",
                         "Toggles on screen boost pad stats within a match.")) {
        return;
    }
    // The two position settings stay held to the end: drag mode writes through them.
    CVarWrapper xSetting = settingSlider(settings, "overlayXPosition", "X Location", 5000.0f);
    if (!xSetting) {
        return;
    }
    CVarWrapper ySetting = settingSlider(settings, "overlayYPosition", "Y Location", 5000.0f);
    if (!ySetting) {
        return;
    }
    if (!settingSlider(settings, "overlayScale", "Overlay Scale", 5.0f)) {
        return;
    }

    ImGui::Checkbox("Drag Mode", &dragMode);
    if (dragMode) {
        // Over any GUI window the pointer belongs to that window, not to the overlay.
        if (ImGui::IsWindowHovered(ImGuiHoveredFlags_AnyWindow) || ImGui::IsAnyItemHovered()) {
            return;
        }
        ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeAll);
        if (ImGui::IsMouseDown(0)) {
            // Unclamped: the pointer may place the overlay beyond the sliders' range.
            const ImVec2 pointer = ImGui::GetMousePos();
            xSetting.setValue(pointer.x);
            ySetting.setValue(pointer.y);
        }
    }
    if (ImGui::IsItemHovered()) {
        ImGui::SetTooltip("Allows you to drag the interface with your mouse");
    }
}
