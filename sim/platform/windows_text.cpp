/*
 * Converts text between UTF-8 and UTF-16 with the system's calls, each asked twice: once for the
 * length, then to fill a string of that length. It also turns an error code into the system's
 * message on one line.
 */
#include "sim/platform/windows_text.h"

#include <windows.h>

namespace Velmora::Sim::Windows {

std::wstring wide(const std::string& utf8) {
    // Empty in, empty out, without asking the system.
    if (utf8.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), text.data(), length);
    return text;
}

std::string utf8(const std::wstring& wide) {
    if (wide.empty()) return {};
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), length, nullptr, nullptr);
    return text;
}

std::string messageOf(unsigned long code) {
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                        nullptr, code, 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    // Without a message from the system, the code's number stands in, as in "error 5".
    std::string text = length ? utf8(std::wstring(buffer, length)) : "error " + std::to_string(code);
    LocalFree(buffer);
    // System messages end in a full stop and a line break, as in "Access is denied.\r\n", which
    // becomes "Access is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.')) {
        text.pop_back();
    }
    return text;
}

}  // namespace Velmora::Sim::Windows
