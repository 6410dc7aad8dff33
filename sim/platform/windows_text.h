#pragma once

// Text between the host's UTF-8 and Windows' UTF-16, and the system's words
// for an error. Windows only.

#include <string>

namespace Velmora::Sim::Windows {

std::wstring wide(const std::string& utf8);
std::string utf8(const std::wstring& wide);
// The system's message for a GetLastError() code, on one line.
std::string messageOf(unsigned long code);

}  // namespace Velmora::Sim::Windows
