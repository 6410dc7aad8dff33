#pragma once

// What the safe-file library's file for each system gives its neutral part.

#include <string>

namespace Velmora::SafeFile {

// The system's own words for one of its error codes (errno on POSIX), as it
// gives them ("Input/output error"). May throw std::bad_alloc.
std::string systemErrorText(int code);

}  // namespace Velmora::SafeFile
