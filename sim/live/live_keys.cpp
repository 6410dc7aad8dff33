/*
 * Maps SDL key codes to LiveKey, names each LiveKey as the help writes it, and tells game keys
 * from the window's own. Keypad Enter and keypad digits map as the main keys do. Letters are
 * matched by their lowercase key codes, which SDL gives whether or not Shift is held.
 */
#include "sim/live/live_keys.h"

namespace Velmora::Sim {

// Any other key becomes None, which isGameKey rejects.
LiveKey liveKeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_RETURN:
        case SDLK_KP_ENTER: return LiveKey::MatchStart;
        case SDLK_SPACE: return LiveKey::Boost;
        case SDLK_1:
        case SDLK_KP_1: return LiveKey::SmallPad;
        case SDLK_2:
        case SDLK_KP_2: return LiveKey::BigPad;
        case SDLK_3:
        case SDLK_KP_3: return LiveKey::OtherCarsPad;
        case SDLK_w: return LiveKey::Win;
        case SDLK_e: return LiveKey::MatchEnd;
        case SDLK_m: return LiveKey::MainMenu;
        case SDLK_o: return LiveKey::ModeOnline;
        case SDLK_f: return LiveKey::ModeFreeplay;
        case SDLK_n: return LiveKey::ModeOffline;
        case SDLK_c: return LiveKey::Car;
        case SDLK_F2: return LiveKey::Settings;
        case SDLK_F12: return LiveKey::Picture;
        case SDLK_u: return LiveKey::Plugins;
        case SDLK_F5: return LiveKey::Reload;
        case SDLK_p: return LiveKey::Pause;
        case SDLK_h: return LiveKey::Help;
        case SDLK_BACKQUOTE: return LiveKey::Console;
        case SDLK_ESCAPE: return LiveKey::Quit;
        default: return LiveKey::None;
    }
}

std::string liveKeyName(LiveKey key) {
    switch (key) {
        // None has no name, so it shows as an empty string.
        case LiveKey::None: return "";
        case LiveKey::MatchStart: return "Return";
        case LiveKey::Boost: return "Space";
        case LiveKey::SmallPad: return "1";
        case LiveKey::BigPad: return "2";
        case LiveKey::OtherCarsPad: return "3";
        case LiveKey::Win: return "W";
        case LiveKey::MatchEnd: return "E";
        case LiveKey::MainMenu: return "M";
        case LiveKey::ModeOnline: return "O";
        case LiveKey::ModeFreeplay: return "F";
        case LiveKey::ModeOffline: return "N";
        case LiveKey::Car: return "C";
        case LiveKey::Settings: return "F2";
        case LiveKey::Picture: return "F12";
        case LiveKey::Plugins: return "U";
        case LiveKey::Reload: return "F5";
        case LiveKey::Pause: return "P";
        case LiveKey::Help: return "H";
        case LiveKey::Console: return "`";
        case LiveKey::Quit: return "Escape";
    }
    // Reached only for a value outside the enum.
    return "";
}

// Every key but those listed counts as a game key, Reload included, though actOnGameKey does
// nothing for it.
bool isGameKey(LiveKey key) {
    switch (key) {
        case LiveKey::None:
        case LiveKey::Settings:
        case LiveKey::Picture:
        case LiveKey::Pause:
        case LiveKey::Help:
        case LiveKey::Console:
        case LiveKey::Quit: return false;
        default: return true;
    }
}

const char* liveHelpText() {
    // Short enough to fit a 1280-pixel window at the strips' smallest text.
    return "Return match  Space boost  1/2 pads  3 other's pad  W win  E end  M menu  O/F/N mode  C car  "
           "F2 settings  F12 picture  U plug-ins  F5 reload  P pause  H help  ` console  Esc quit";
}

}  // namespace Velmora::Sim
