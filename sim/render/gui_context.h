#pragma once

struct ImGuiContext;
struct ImFontAtlas;
struct HeadlessPlatformState;

namespace Velmora::Sim {

// Makes a Dear ImGui context current for one operation and puts the caller's
// back afterwards: the screen keeps contexts of its own beside whatever
// context its caller has current.
class GuiContextScope {
public:
    explicit GuiContextScope(ImGuiContext* context);
    ~GuiContextScope();
    GuiContextScope(const GuiContextScope&) = delete;
    GuiContextScope& operator=(const GuiContextScope&) = delete;

private:
    ImGuiContext* previous_;
};

// A context with the host's look (gui_look.h) and the headless platform bound
// to `platform`, sharing `atlas` when given. The caller's current context
// stays as it was.
ImGuiContext* makeScreenContext(HeadlessPlatformState* platform, ImFontAtlas* atlas);

}  // namespace Velmora::Sim
