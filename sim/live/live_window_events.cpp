#include "sim/live/live_window_events.h"

#include <algorithm>

#include <imgui.h>
#include <imgui_impl_sdl.h>

namespace Velmora::Sim {
namespace {

// Whether the pointer is over the console, as the window last showed it.
bool pointerOverConsole(const Letterbox& fit) {
    int x = 0;
    int y = 0;
    SDL_GetMouseState(&x, &y);
    return overLiveConsole(fit, static_cast<float>(x), static_cast<float>(y));
}

// An event of the keyboard, or the wheel over the console, while the console is open.
void consoleEvent(const SDL_Event& event, LiveControls& controls, LiveConsole& console, const Letterbox& fit,
                  const ConsoleInput::Candidates& candidates) {
    const int shown = consolePaneLayout(fit).shownLines;
    if (event.type == SDL_TEXTINPUT) {
        // The backquote opens and closes the console: it is never typed into it.
        std::string typed = event.text.text;
        std::erase(typed, '`');
        console.input.insert(typed);
        return;
    }
    if (event.type == SDL_MOUSEWHEEL) {
        // Three lines a notch; turned away from the person, back towards older lines.
        console.pane.scroll(event.wheel.y > 0 ? 3 : event.wheel.y < 0 ? -3 : 0, shown);
        return;
    }
    ConsoleInput& input = console.input;
    const bool repeated = event.key.repeat != 0;
    switch (event.key.keysym.sym) {
        case SDLK_BACKQUOTE:
        case SDLK_ESCAPE:
            if (!repeated) controls.consoleOpen = false;
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER: console.typedLines.push_back(input.submit()); break;
        case SDLK_BACKSPACE: input.backspace(); break;
        case SDLK_DELETE: input.erase(); break;
        case SDLK_LEFT: input.left(); break;
        case SDLK_RIGHT: input.right(); break;
        case SDLK_HOME: input.home(); break;
        case SDLK_END: input.end(); break;
        case SDLK_UP: input.previous(); break;
        case SDLK_DOWN: input.next(); break;
        case SDLK_PAGEUP: console.pane.scroll(std::max(1, shown - 1), shown); break;
        case SDLK_PAGEDOWN: console.pane.scroll(-std::max(1, shown - 1), shown); break;
        case SDLK_TAB: {
            const std::vector<std::string> choices = input.complete(candidates);
            std::string listed;
            for (const std::string& choice : choices) listed += (listed.empty() ? "" : "   ") + choice;
            if (!listed.empty()) console.pane.add(listed, ConsoleLineKind::Output);
            break;
        }
        // The window's keys that type nothing act as ever.
        case SDLK_F2:
            if (!repeated) controls.settingsShown = !controls.settingsShown;
            break;
        case SDLK_F12:
            if (!repeated) controls.pictureAsked = true;
            break;
        default: break;
    }
}

}  // namespace

bool overLiveConsole(const Letterbox& fit, float windowX, float windowY) {
    return consolePaneLayout(fit).rect.contains(fit.screenX(windowX), fit.screenY(windowY));
}

std::vector<GameKey> takeWindowEvents(LiveControls& controls, LiveConsole& console, Screen& screen,
                                      WindowRendererState& renderer, const Letterbox& fit,
                                      const ConsoleInput::Candidates& candidates) {
    std::vector<GameKey> gameKeys;
    // Whether the page had the keys in the last frame: while it is typed into, they are its own.
    const bool pageHasKeys = screen.wantsKeyboard();
    // Dear ImGui 1.86 sees which keys are down at each frame, not the
    // presses between: a key let go in the frame it went down (a quick
    // tap, or a slow frame) would never reach the page. Its release waits
    // for the next frame.
    std::vector<SDL_Event> releases;
    std::swap(releases, controls.heldOverReleases);
    for (const SDL_Event& release : releases) {
        screen.inContext([&] { ImGui_ImplSDL2_ProcessEvent(&release); });
    }
    std::vector<SDL_Scancode> pressedNow;
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // While the console is open, what is typed is its own, and so is the wheel over it.
        if (controls.consoleOpen && (event.type == SDL_KEYDOWN || event.type == SDL_TEXTINPUT ||
                                     (event.type == SDL_MOUSEWHEEL && pointerOverConsole(fit)))) {
            consoleEvent(event, controls, console, fit, candidates);
            continue;
        }
        if (event.type == SDL_KEYDOWN) pressedNow.push_back(event.key.keysym.scancode);
        const bool tapped = event.type == SDL_KEYUP && std::find(pressedNow.begin(), pressedNow.end(),
                                                                 event.key.keysym.scancode) != pressedNow.end();
        if (tapped) {
            controls.heldOverReleases.push_back(event);
        } else {
            screen.inContext([&] { ImGui_ImplSDL2_ProcessEvent(&event); });
        }
        if (event.type == SDL_MOUSEWHEEL && event.wheel.y != 0) {
            // As Dear ImGui's backend counts it: a notch an event, positive down the page.
            controls.wheelNotches += event.wheel.y > 0 ? -1.0f : 1.0f;
        }
        if (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_EXPOSED) {
            WindowRenderer_Exposed(&renderer);
        }
        if (event.type == SDL_QUIT ||
            (event.type == SDL_WINDOWEVENT && event.window.event == SDL_WINDOWEVENT_CLOSE)) {
            controls.running = false;
            continue;
        }
        if (event.type != SDL_KEYDOWN && event.type != SDL_KEYUP) continue;
        const LiveKey key = liveKeyOf(event.key.keysym.sym);
        if (event.type == SDL_KEYUP) {
            // Letting go of Space stops the boost even while the page has the keyboard.
            if (key == LiveKey::Boost && controls.boostHeld) {
                controls.boostHeld = false;
                gameKeys.push_back({key, false});
            }
            continue;
        }
        if (event.key.repeat != 0 || key == LiveKey::None) continue;
        // A picture is no key a field can take: it is taken whoever has the keys.
        if (key == LiveKey::Picture) {
            controls.pictureAsked = true;
            continue;
        }
        // The console took its keys above, as of each key: an Escape that
        // follows the one that closed it, in the same frame, quits.
        if (pageHasKeys) continue;
        if (isGameKey(key)) {
            if (key == LiveKey::Boost) {
                if (controls.boostHeld) continue;
                controls.boostHeld = true;
            }
            gameKeys.push_back({key, true});
            continue;
        }
        switch (key) {
            case LiveKey::Settings: controls.settingsShown = !controls.settingsShown; break;
            case LiveKey::Pause: controls.paused = !controls.paused; break;
            case LiveKey::Help: controls.helpShown = !controls.helpShown; break;
            case LiveKey::Console: controls.consoleOpen = true; break;
            case LiveKey::Quit: controls.running = false; break;
            default: break;
        }
    }
    return gameKeys;
}

}  // namespace Velmora::Sim
