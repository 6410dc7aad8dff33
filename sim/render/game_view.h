#pragma once

struct ImDrawList;

// The game as the host's screen shows it behind the overlay: a car-soccer
// arena seen from behind one goal, under a night sky. Drawn to fill a screen
// of that size, scaled from the 1920x1080 layout.
void drawGameView(ImDrawList& drawList, float width, float height);
