#pragma once

#include <cstdint>

// Values of the settings page that belong to the library rather than to the
// plug-in object: they start afresh when the library is loaded, are never
// saved, and survive the page being hidden.

// The "Drag Mode" checkbox: while ticked, holding the left button outside every
// GUI window places the overlay at the pointer.
extern bool dragMode;

// Index into the games-to-track chooser ("5", "10", ... "25") of the entry the
// user picked last; the chooser's preview text.
extern std::int32_t gamesChoiceIndex;

// Whether gamesChoiceIndex has been lined up with the stored setting yet; done
// once, the first time the statistics section is drawn after load.
extern bool gamesChoiceLinedUp;

// The highlighted row of the statistics table, counted from 0; -1 for none.
extern std::int32_t selectedGameRow;
