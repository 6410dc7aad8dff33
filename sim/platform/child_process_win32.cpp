// Starting another program and waiting for it, on Windows (child_process.h):
// the child in a job object, which its helpers join and which is ended with
// it; its two streams read on threads of their own, which are not waited for
// beyond a moment once the child has ended.
#include "sim/platform/child_process.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <functional>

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

// How often a wait looks at stopRequested.
constexpr DWORD kStopCheckMilliseconds = 100;

// A stream of the child read to its end on a thread of its own (a system
// thread, whose handle CancelSynchronousIo takes); `take` is given each chunk.
class StreamReader {
public:
    StreamReader(HANDLE pipe, std::function<void(const char*, DWORD)> take) : pipe_(pipe), take_(std::move(take)) {
        thread_ = CreateThread(nullptr, 0, &StreamReader::main, this, 0, nullptr);
        if (thread_ == nullptr) done_ = true;  // nothing read: the child may block on a full pipe until it is ended
    }
    ~StreamReader() { finish(); }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // Once the child has ended: what it wrote is read, then a helper that
    // still holds the pipe is not waited for.
    void finish() {
        if (thread_ != nullptr) {
            if (WaitForSingleObject(thread_, 1000) == WAIT_TIMEOUT) {
                while (WaitForSingleObject(thread_, 10) == WAIT_TIMEOUT) CancelSynchronousIo(thread_);
            }
            CloseHandle(thread_);
            thread_ = nullptr;
        }
        if (pipe_ != nullptr) CloseHandle(pipe_);
        pipe_ = nullptr;
    }

private:
    static DWORD WINAPI main(void* self) {
        auto& reader = *static_cast<StreamReader*>(self);
        char buffer[4096];
        DWORD got = 0;
        while (ReadFile(reader.pipe_, buffer, sizeof buffer, &got, nullptr) && got > 0) reader.take_(buffer, got);
        reader.done_ = true;
        return 0;
    }

    HANDLE pipe_;
    std::function<void(const char*, DWORD)> take_;
    std::atomic<bool> done_{false};
    HANDLE thread_ = nullptr;
};

}  // namespace

std::string runningProgramPath() {
    return Program::executablePath();
}

ChildOutcome runChild(const ChildRun& run) {
    ChildOutcome outcome;
    if (run.stopRequested && run.stopRequested()) {
        outcome.stopped = true;
        outcome.endedBy = "being stopped before it started";
        return outcome;
    }
    try {
        std::wstring command = quoted(Windows::wide(run.program));
        for (const std::string& argument : run.arguments) command += L" " + quoted(Windows::wide(argument));
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        HANDLE errorRead = nullptr;
        HANDLE errorWrite = nullptr;
        HANDLE outputRead = nullptr;
        HANDLE outputWrite = nullptr;
        if (!CreatePipe(&errorRead, &errorWrite, &inherit, 0)) {
            outcome.startProblem = Windows::messageOf(GetLastError());
            return outcome;
        }
        if (!CreatePipe(&outputRead, &outputWrite, &inherit, 0)) {
            outcome.startProblem = Windows::messageOf(GetLastError());
            CloseHandle(errorRead);
            CloseHandle(errorWrite);
            return outcome;
        }
        SetHandleInformation(errorRead, HANDLE_FLAG_INHERIT, 0);
        SetHandleInformation(outputRead, HANDLE_FLAG_INHERIT, 0);
        // Standard input reads nothing.
        HANDLE nothing = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING,
                                     0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = nothing;
        startup.hStdOutput = outputWrite;
        startup.hStdError = errorWrite;
        // The job ends everything in it when its last handle closes, so that
        // not even this program's own end leaves a helper behind.
        HANDLE job = CreateJobObjectW(nullptr, nullptr);
        if (job != nullptr) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        PROCESS_INFORMATION child{};
        const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE,
                                           CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup, &child);
        const DWORD startError = GetLastError();
        CloseHandle(errorWrite);
        CloseHandle(outputWrite);
        if (nothing != INVALID_HANDLE_VALUE) CloseHandle(nothing);
        if (!started) {
            CloseHandle(errorRead);
            CloseHandle(outputRead);
            if (job != nullptr) CloseHandle(job);
            outcome.startProblem = Windows::messageOf(startError);
            return outcome;
        }
        // Without a job (a system that refuses one inside its own), the child alone is ended.
        if (job != nullptr && !AssignProcessToJobObject(job, child.hProcess)) {
            CloseHandle(job);
            job = nullptr;
        }
        ResumeThread(child.hThread);
        CloseHandle(child.hThread);
        const auto endAll = [&] {
            if (job != nullptr) TerminateJobObject(job, 1);
            TerminateProcess(child.hProcess, 1);
        };

        {
            // The pipes are read on threads of their own, so that a child that fills one never waits on us.
            StreamReader errors(errorRead, [&](const char* bytes, DWORD got) {
                const std::size_t room =
                    run.errorOutputLimit - std::min(run.errorOutputLimit, outcome.errorOutput.size());
                const std::size_t kept = std::min<std::size_t>(room, got);
                outcome.errorOutput.append(bytes, kept);
                outcome.errorBytesDropped += got - kept;
            });
            std::string outputTail;
            StreamReader output(outputRead, [&](const char* bytes, DWORD got) {
                if (run.outputMarker.empty() || outcome.markerSeen) return;
                outputTail.append(bytes, got);
                if (outputTail.find(run.outputMarker) != std::string::npos) outcome.markerSeen = true;
                const std::size_t keep = run.outputMarker.size() - 1;
                if (outputTail.size() > keep) outputTail.erase(0, outputTail.size() - keep);
            });
            const ULONGLONG deadline = GetTickCount64() + static_cast<ULONGLONG>(run.timeout.count());
            for (;;) {
                DWORD wait = kStopCheckMilliseconds;
                if (run.timeout.count() > 0) {
                    const ULONGLONG now = GetTickCount64();
                    if (now >= deadline) {
                        outcome.timedOut = true;
                        endAll();
                        break;
                    }
                    wait = static_cast<DWORD>(std::min<ULONGLONG>(deadline - now, wait));
                }
                if (WaitForSingleObject(child.hProcess, wait) != WAIT_TIMEOUT) break;
                if (run.stopRequested && run.stopRequested()) {
                    outcome.stopped = true;
                    endAll();
                    break;
                }
            }
            WaitForSingleObject(child.hProcess, INFINITE);
            // Its helpers end with it: the play is over, and so is its working folder.
            if (job != nullptr) TerminateJobObject(job, 1);
            errors.finish();
            output.finish();
        }
        if (job != nullptr) CloseHandle(job);
        DWORD status = 0;
        GetExitCodeProcess(child.hProcess, &status);
        CloseHandle(child.hProcess);
        if (outcome.timedOut || outcome.stopped) {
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
