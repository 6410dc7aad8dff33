/*
 * Feeds a HeadlessPlatformState to Dear ImGui as its platform backend. Init stores the state's
 * pointer in the current context's IO, NewFrame reads it back through boundState and copies
 * display, time step, pointer and keys into IO, and Shutdown unbinds it. The binding lives in one
 * context, so each context needs its own Init.
 */
#include "sim/render/headless_platform.h"

#include <cfloat>

namespace {

HeadlessPlatformState* boundState() {
    // Null when no context is current, tested before GetIO, which needs one.
    return ImGui::GetCurrentContext() ? static_cast<HeadlessPlatformState*>(ImGui::GetIO().BackendPlatformUserData)
                                      : nullptr;
}

}  // namespace

bool HeadlessPlatform_Init(HeadlessPlatformState* state) {
    ImGuiIO& io = ImGui::GetIO();
    IM_ASSERT(io.BackendPlatformUserData == nullptr && "a platform backend is already bound");
    io.BackendPlatformUserData = state;
    io.BackendPlatformName = "velmora_headless";
    // No files: the settings window's place is fixed and nothing is remembered between runs.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    // Each key is held at the index of its own name.
    for (int key = 0; key < ImGuiKey_COUNT; ++key) {
        io.KeyMap[key] = key;
    }
    return true;
}

void HeadlessPlatform_Shutdown() {
    ImGuiIO& io = ImGui::GetIO();
    io.BackendPlatformUserData = nullptr;
    io.BackendPlatformName = nullptr;
}

void HeadlessPlatform_NewFrame() {
    HeadlessPlatformState* state = boundState();
    IM_ASSERT(state != nullptr && "HeadlessPlatform_Init was not called");
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(state->displayWidth, state->displayHeight);
    io.DisplayFramebufferScale = ImVec2(1.0f, 1.0f);
    // Zero, negative or NaN steps fall back to 1/60 s, since Dear ImGui needs a positive
    // DeltaTime.
    io.DeltaTime = state->frameSeconds > 0.0f ? state->frameSeconds : 1.0f / 60.0f;
    // Dear ImGui reads -FLT_MAX on both axes as no mouse, so nothing is hovered or clicked.
    io.MousePos = state->pointerPresent ? ImVec2(state->pointerX, state->pointerY) : ImVec2(-FLT_MAX, -FLT_MAX);
    io.MouseDown[0] = state->pointerPresent && state->leftButtonDown;
    for (int button = 1; button < IM_ARRAYSIZE(io.MouseDown); ++button) {
        io.MouseDown[button] = false;
    }
    for (int key = 0; key < ImGuiKey_COUNT; ++key) {
        io.KeysDown[key] = state->keysDown[key];
    }
    io.KeyCtrl = state->ctrlDown;
    io.KeyShift = state->shiftDown;
    io.KeyAlt = false;
    io.KeySuper = false;
    io.MouseWheel = state->pointerPresent ? state->wheel : 0.0f;
    io.MouseWheelH = 0.0f;
    if (!state->typed.empty()) {
        io.AddInputCharactersUTF8(state->typed.c_str());
    }
    // Cleared after being handed over, so typed text and wheel turns reach one frame only.
    state->typed.clear();
    state->wheel = 0.0f;
}
