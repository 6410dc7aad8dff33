/*
 * Gives program.h's answers on Windows through the system's wide-character calls, converted to
 * UTF-8 with windows_text.h: the command line, the module's own file name, a fonts folder beside
 * it, and the C runtime's streams.
 */
#include "sim/platform/program.h"

#include <fcntl.h>
#include <io.h>
#include <windows.h>
#include <shellapi.h>

#include <cstdio>

#include "sim/platform/windows_text.h"

namespace Velmora::Sim::Program {

std::vector<std::string> arguments(int argc, char** argv) {
    int count = 0;
    LPWSTR* wide = CommandLineToArgvW(GetCommandLineW(), &count);
    // When the system cannot split its command line, the narrow argv stands in as it is.
    if (wide == nullptr) return std::vector<std::string>(argv, argv + argc);
    std::vector<std::string> utf8;
    for (int i = 0; i < count; ++i) utf8.push_back(Windows::utf8(wide[i]));
    LocalFree(wide);
    return utf8;
}

std::string executablePath() {
    std::wstring path(MAX_PATH, L'\0');
    // GetModuleFileNameW fills the whole buffer when the path is longer, so a length equal to the
    // size doubles the buffer (260, 520, ...) and the call repeats.
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            return Windows::utf8(path);
        }
        path.resize(path.size() * 2);
    }
}

std::string fontFolder() {
    const std::string self = executablePath();
    const std::size_t slash = self.find_last_of("\\/");
    // With no separator in the path, "fonts\" is relative to the current folder.
    return (slash == std::string::npos ? std::string() : self.substr(0, slash + 1)) + "fonts\\";
}

void useBinaryStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

bool standardOutputIsTerminal() {
    return _isatty(_fileno(stdout)) != 0;
}

}  // namespace Velmora::Sim::Program
