#include "plugin/Quellix.h"

void Quellix::renderOverlay(CanvasWrapper) {}
