#pragma once

#include <string>

#include <imgui.h>

// Platform backend of the host's Dear ImGui for a screen with no window system:
// the display size, the pointer and the keyboard come from a plain state struct
// that the screen fills in, one input state per frame (Dear ImGui 1.86 has no
// input event queue). Same shape as Dear ImGui's own backends: Init once per
// context, NewFrame before ImGui::NewFrame, Shutdown before the context goes.

struct HeadlessPlatformState {
    float displayWidth = 1920.0f;
    float displayHeight = 1080.0f;
    // Seconds between two frames: frames come at 60 Hz.
    float frameSeconds = 1.0f / 60.0f;
    // Screen pixels from the top-left corner; no pointer at all when absent.
    bool pointerPresent = true;
    float pointerX = 0.0f;
    float pointerY = 0.0f;
    bool leftButtonDown = false;
    // Keys held, by Dear ImGui's own key names (ImGuiKey_Enter...), and the modifiers.
    bool keysDown[ImGuiKey_COUNT] = {};
    bool ctrlDown = false;
    bool shiftDown = false;
    // What reaches the next frame only, then is spent, as a window system's
    // events between two frames: characters typed (UTF-8) and wheel notches
    // (positive: turned away from the user, which scrolls up).
    std::string typed;
    float wheel = 0.0f;
};

// Binds the state to the current context; the state must outlive the binding.
bool HeadlessPlatform_Init(HeadlessPlatformState* state);
void HeadlessPlatform_Shutdown();
// Hands the state's display size, time step, pointer and keyboard to the
// current context, and spends what was typed and the wheel's turn.
void HeadlessPlatform_NewFrame();
