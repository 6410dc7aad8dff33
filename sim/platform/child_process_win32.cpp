// Starting another program and waiting for it, on Windows (child_process.h).
#include "sim/platform/child_process.h"

#include <windows.h>

#include <algorithm>
#include <thread>

#include "sim/platform/program.h"
#include "sim/platform/windows_text.h"

namespace Velmora::Sim::Platform {
namespace {

// One argument as CommandLineToArgvW reads it back: quoted, with backslashes
// before a quote doubled.
std::wstring quoted(const std::wstring& argument) {
    std::wstring text = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        text.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        text += c;
    }
    text.append(backslashes * 2, L'\\');
    return text + L"\"";
}

}  // namespace

std::string runningProgramPath() {
    return Program::executablePath();
}

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout, std::size_t errorOutputLimit) {
    ChildOutcome outcome;
    try {
        std::wstring command = quoted(Windows::wide(program));
        for (const std::string& argument : arguments) command += L" " + quoted(Windows::wide(argument));
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE errorRead = nullptr;
        HANDLE errorWrite = nullptr;
        if (!CreatePipe(&errorRead, &errorWrite, &inherit, 0)) {
            outcome.startProblem = Windows::messageOf(GetLastError());
            return outcome;
        }
        SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
        // Standard input reads nothing, standard output is discarded.
        HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                                     OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing;
        startup.hStdOutput = nothing;
        startup.hStdError = errorWrite;
        PROCESS_INFORMATION child{};
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                                           nullptr, &startup, &child);
        const DWORD startError = GetLastError();
        CloseHandle(errorWrite);
        if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
        if (!started) {
            CloseHandle(errorRead);
            outcome.startProblem = Windows::messageOf(startError);
            return outcome;
        }
        CloseHandle(child.hThread);
        // The pipe is read on a thread of its own, so that a child that fills it never waits on us.
        std::thread reader([&] {
            char buffer[4096];
            DWORD got = 0;
            while (ReadFile(errorRead, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                const std::size_t room = errorOutputLimit - std::min(errorOutputLimit, outcome.errorOutput.size());
                const std::size_t kept = std::min<std::size_t>(room, got);
                outcome.errorOutput.append(buffer, kept);
                outcome.errorBytesDropped += got - kept;
            }
        });
        const DWORD wait = timeout.count() > 0 ? static_cast<DWORD>(timeout.count()) : INFINITE;
        if (WaitForSingleObject(child.hProcess, wait) == WAIT_TIMEOUT) {
            outcome.timedOut = true;
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, INFINITE);
        }
        reader.join();
        CloseHandle(errorRead);
        DWORD status = 0;
        GetExitCodeProcess(child.hProcess, &status);
        CloseHandle(child.hProcess);
        if (outcome.timedOut) {
            outcome.endedBy = "being ended";
        } else {
            outcome.exited = true;
            outcome.status = static_cast<int>(status);
        }
    } catch (...) {
        outcome.startProblem = "out of memory";
    }
    return outcome;
}

}  // namespace Velmora::Sim::Platform
