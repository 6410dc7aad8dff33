// The Windows side of isolated_run.h. Windows cannot copy a process, so the
// copy is the program started again: its own file, its own command line, and
// an environment variable that holds the write end of a pipe it inherits.
// The started program parses the same arguments, comes to the same
// runIsolated, finds the variable, and runs the work there, sending its notes
// and its result up the pipe as the POSIX side's fork does; the program waits
// on the copy's process, not on the pipe, and names how it ended.
#include "sim/platform/isolated_run.h"
#include "sim/platform/isolated_report.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "sim/platform/program.h"
#include "sim/platform/windows_text.h"

namespace Velmora::Sim::Platform {
namespace {

// Set only in the copy: the pipe's handle, in decimal.
constexpr wchar_t kCopyVariable[] = L"VELMORA_SIM_ISOLATED_RUN";

// A result larger than this is no report a person reads: the copy is ended.
constexpr std::size_t kLargestTransfer = std::size_t{256} << 20;

// What the copy's exit code is when it ended other than by returning.
constexpr UINT kWorkThrew = 125;
constexpr UINT kPipeBroken = 126;

bool writeAll(HANDLE pipe, const char* data, std::size_t size) {
    while (size > 0) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(size, 1u << 20));
        DWORD written = 0;
        if (!WriteFile(pipe, data, chunk, &written, nullptr) || written == 0) return false;
        data += written;
        size -= written;
    }
    return true;
}

void send(HANDLE pipe, const std::string& record) {
    if (!writeAll(pipe, record.data(), record.size())) TerminateProcess(GetCurrentProcess(), kPipeBroken);
}

// An exception nothing handled ends the copy with its code, for the program
// to name: no error report, no debugger started, nothing more on the streams.
LONG WINAPI endWithException(EXCEPTION_POINTERS* exception) {
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The pipe this process is the copy's end of; null in the program itself.
HANDLE copysPipe() {
    wchar_t value[32];
    const DWORD length = GetEnvironmentVariableW(kCopyVariable, value, 32);
    if (length == 0 || length >= 32) return nullptr;
    // Nothing this copy starts is a copy too.
    SetEnvironmentVariableW(kCopyVariable, nullptr);
    wchar_t* end = nullptr;
    const unsigned long long number = std::wcstoull(value, &end, 10);
    if (end == value || *end != L'\0') return nullptr;
    const HANDLE pipe = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(number));
    // A variable someone set by hand names no pipe of ours.
    return GetFileType(pipe) == FILE_TYPE_PIPE ? pipe : nullptr;
}

[[noreturn]] void runInCopy(HANDLE pipe, const std::function<IsolatedResult(const Note&)>& work) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithException);
    IsolatedResult result;
    try {
        result = work([pipe](std::string_view text) { send(pipe, noteRecord(text)); });
    } catch (...) {
        TerminateProcess(GetCurrentProcess(), kWorkThrew);
    }
    send(pipe, resultRecord(result));
    // What the libraries printed through stdio; no library is left to detach.
    std::fflush(nullptr);
    TerminateProcess(GetCurrentProcess(), 0);
    std::_Exit(0);
}

// How the copy's exit code reads: an exception's code in words for the
// common ones, otherwise the exit status ExitProcess or exit was given.
std::string endingOf(DWORD code) {
    struct Named {
        DWORD code;
        const char* words;
    };
    static constexpr Named kExceptions[] = {
        {0xC0000005, "access violation"},
        {0xC000001D, "illegal instruction"},
        {0xC00000FD, "stack overflow"},
        {0xC0000094, "integer division by zero"},
        {0xC0000096, "privileged instruction"},
        {0xC0000006, "in-page error"},
        {0xC0000374, "heap corruption"},
        {0xC0000409, "fast fail (abort, or a stack buffer overrun)"},
        {0x80000003, "breakpoint"},
    };
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08lX", static_cast<unsigned long>(code));
    for (const Named& known : kExceptions) {
        if (known.code == code) return std::string(known.words) + " (exception " + hex + ")";
    }
    if (code >= 0xC0000000) return std::string("exception ") + hex;
    // abort in the C runtime ends the process with 3, which exit(3) gives too.
    if (code == 3) return "exit status 3 (abort ends a program so)";
    return "exit status " + std::to_string(code);
}

// Starts the copy: this program's own file and command line, the pipe's
// write end and the standard streams inherited. False, with `problem`, when it cannot.
bool startCopy(HANDLE pipeWrite, PROCESS_INFORMATION& copy, std::string& problem) {
    const std::wstring self = Windows::wide(Program::executablePath());
    if (self.empty()) {
        problem = "the program's own file is unknown";
        return false;
    }
    std::wstring commandLine = GetCommandLineW();
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    // The copy writes where the program does: inheritable twins of its standard handles.
    const HANDLE thisProcess = GetCurrentProcess();
    HANDLE* const slots[] = {&startup.hStdInput, &startup.hStdOutput, &startup.hStdError};
    const DWORD which[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
    for (int i = 0; i < 3; ++i) {
        const HANDLE standard = GetStdHandle(which[i]);
        *slots[i] = nullptr;
        if (standard != nullptr && standard != INVALID_HANDLE_VALUE) {
            DuplicateHandle(thisProcess, standard, thisProcess, slots[i], 0, TRUE, DUPLICATE_SAME_ACCESS);
        }
    }
    const std::wstring handleText = std::to_wstring(reinterpret_cast<std::uintptr_t>(pipeWrite));
    SetEnvironmentVariableW(kCopyVariable, handleText.c_str());
    const BOOL started = CreateProcessW(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                        &startup, &copy);
    const DWORD startError = GetLastError();
    SetEnvironmentVariableW(kCopyVariable, nullptr);
    for (HANDLE* slot : slots) {
        if (*slot != nullptr) CloseHandle(*slot);
    }
    if (!started) {
        problem = Windows::messageOf(startError);
        return false;
    }
    CloseHandle(copy.hThread);
    return true;
}

}  // namespace

IsolatedOutcome runIsolated(const std::function<IsolatedResult(const Note&)>& work) {
    if (const HANDLE pipe = copysPipe()) runInCopy(pipe, work);

    IsolatedOutcome outcome;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE pipeRead = nullptr;
    HANDLE pipeWrite = nullptr;
    if (!CreatePipe(&pipeRead, &pipeWrite, &inherit, 1 << 16)) {
        outcome.ending = "it could not be started: cannot make a pipe: " + Windows::messageOf(GetLastError());
        return outcome;
    }
    SetHandleInformation(pipeRead, HANDLE_FLAG_INHERIT, 0);
    std::fflush(nullptr);
    PROCESS_INFORMATION copy{};
    std::string problem;
    const bool started = startCopy(pipeWrite, copy, problem);
    CloseHandle(pipeWrite);
    if (!started) {
        CloseHandle(pipeRead);
        outcome.ending = "it could not be started: " + problem;
        return outcome;
    }

    std::string received;
    bool tooLarge = false;
    char buffer[1 << 16];
    // Reads what is waiting in the pipe without blocking; false when nothing
    // is (or the writers are gone, or past the limit).
    const auto readWaiting = [&]() {
        DWORD waiting = 0;
        if (!PeekNamedPipe(pipeRead, nullptr, 0, nullptr, &waiting, nullptr) || waiting == 0) return false;
        DWORD got = 0;
        if (!ReadFile(pipeRead, buffer, std::min<DWORD>(waiting, sizeof buffer), &got, nullptr) || got == 0) {
            return false;
        }
        if (received.size() + got > kLargestTransfer) {
            tooLarge = true;
            TerminateProcess(copy.hProcess, 1);
            return false;
        }
        received.append(buffer, got);
        return true;
    };
    // A process the work started may hold the pipe open past the copy's end:
    // the copy's end is what counts, so the pipe is only ever read when it holds something.
    for (;;) {
        if (readWaiting()) continue;
        if (tooLarge || WaitForSingleObject(copy.hProcess, 10) != WAIT_TIMEOUT) break;
    }
    WaitForSingleObject(copy.hProcess, INFINITE);
    while (!tooLarge && readWaiting()) {
    }
    CloseHandle(pipeRead);
    DWORD code = 0;
    GetExitCodeProcess(copy.hProcess, &code);
    CloseHandle(copy.hProcess);

    IsolatedOutcome report;
    readReport(received, report);
    outcome.lastNote = std::move(report.lastNote);
    std::optional<IsolatedResult>& result = report.result;
    if (tooLarge) {
        outcome.ending = "its report was larger than 256 MiB";
    } else if (code != 0 || !result) {
        outcome.ending = endingOf(code);
    } else {
        outcome.result = std::move(result);
    }
    return outcome;
}

}  // namespace Velmora::Sim::Platform
