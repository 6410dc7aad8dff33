#include "plugin/Quellix.h"

void Quellix::drawStatsSummary() {}
void Quellix::drawFullStats(GameHistory) {}
