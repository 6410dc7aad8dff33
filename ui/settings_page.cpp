#include "plugin/Quellix.h"

void Quellix::drawSettingsPage() {}
void Quellix::drawOverlaySettings() {}
