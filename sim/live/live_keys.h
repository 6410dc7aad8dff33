#pragma once

#include <string>

#include <SDL.h>

namespace Velmora::Sim {

// What a key does in the live session.
enum class LiveKey {
    None,
    MatchStart,     // Return: match-start, then its countdown
    Boost,          // Space, held: boost on while down, off when let go
    SmallPad,       // 1
    BigPad,         // 2
    OtherCarsPad,   // 3: another car takes a pad
    Win,            // W: the "Win" stat event
    MatchEnd,       // E
    MainMenu,       // M
    ModeOnline,     // O
    ModeFreeplay,   // F
    ModeOffline,    // N
    Car,            // C: the car leaves / comes back
    Settings,       // F2: the settings window shows / hides
    Picture,        // F12: a picture of the window
    Plugins,        // U: the plug-ins unloaded / loaded again
    Reload,         // F5: the plug-ins loaded again from their files
    Pause,          // P
    Help,           // H: the help strip hides / shows
    Console,        // ` (backquote): the console opens / closes
    Quit,           // Escape
};

// The key's meaning, by SDL's key code (the letter printed on it, whatever the layout).
LiveKey liveKeyOf(SDL_Keycode key);
// The key's name, as recordings comment their lines ("Return", "Space", "2", "W"...).
std::string liveKeyName(LiveKey key);
// Whether the game acts on it (the rest belong to the window: settings, picture, help, pause, console, quit).
bool isGameKey(LiveKey key);
// The help strip's text: each key and what it does.
const char* liveHelpText();

}  // namespace Velmora::Sim
