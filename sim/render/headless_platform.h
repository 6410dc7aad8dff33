#pragma once

// Platform backend of the host's Dear ImGui for a screen with no window system:
// the display size and the pointer come from a plain state struct that the
// screen fills in, one pointer state per frame (Dear ImGui 1.86 has no input
// event queue). Same shape as Dear ImGui's own backends: Init once per context,
// NewFrame before ImGui::NewFrame, Shutdown before the context goes.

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
};

// Binds the state to the current context; the state must outlive the binding.
bool HeadlessPlatform_Init(HeadlessPlatformState* state);
void HeadlessPlatform_Shutdown();
// Hands the state's display size, time step and pointer to the current context.
void HeadlessPlatform_NewFrame();
