#include "plugin/Quellix.h"
