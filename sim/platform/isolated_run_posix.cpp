// The POSIX side of isolated_run.h: a fork, and a pipe that carries the
// work's notes and then its result to the program.
#include "sim/platform/isolated_run.h"
#include "sim/platform/isolated_report.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace Velmora::Sim::Platform {
namespace {

// A result larger than this is no report a person reads: the copy is ended.
constexpr std::size_t kLargestTransfer = std::size_t{256} << 20;

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

void send(int fd, const std::string& record) {
    if (!writeAll(fd, record.data(), record.size())) _exit(126);
}

[[noreturn]] void runInCopy(int fd, const std::function<IsolatedResult(const Note&)>& work) {
    // A fault ends this copy with its signal, for the program to name; no
    // handler of the program's (a sanitizer's) turns it into something else.
    for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP, SIGSYS}) {
        ::signal(fault, SIG_DFL);
    }
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    IsolatedResult result;
    try {
        result = work([fd](std::string_view text) { send(fd, noteRecord(text)); });
    } catch (...) {
        _exit(125);
    }
    send(fd, resultRecord(result));
    // What the libraries printed through stdio; the program's own buffers were emptied before the fork.
    std::fflush(nullptr);
    _exit(0);
}

std::string signalName(int signal) {
    const char* abbreviation = ::sigabbrev_np(signal);
    const char* description = ::sigdescr_np(signal);
    std::string name = abbreviation ? std::string("SIG") + abbreviation : "signal " + std::to_string(signal);
    return description ? name + " (" + description + ")" : name;
}

}  // namespace

IsolatedOutcome runIsolated(const std::function<IsolatedResult(const Note&)>& work) {
    IsolatedOutcome outcome;
    int channel[2] = {-1, -1};
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        outcome.ending = std::string("it could not be started: cannot make a pipe: ") + std::strerror(errno);
        return outcome;
    }
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) {
        outcome.ending = std::string("it could not be started: ") + std::strerror(errno);
        ::close(channel[0]);
        ::close(channel[1]);
        return outcome;
    }
    if (child == 0) {
        ::close(channel[0]);
        runInCopy(channel[1], work);
    }
    ::close(channel[1]);

    std::string received;
    bool tooLarge = false;
    char buffer[1 << 16];
    // One read of what is waiting; false at the pipe's end (or past the limit).
    const auto readSome = [&]() {
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count < 0) return errno == EINTR;
        if (count == 0) return false;
        if (received.size() + static_cast<std::size_t>(count) > kLargestTransfer) {
            tooLarge = true;
            ::kill(child, SIGKILL);
            return false;
        }
        received.append(buffer, static_cast<std::size_t>(count));
        return true;
    };
    int status = 0;
    bool reaped = false;
    for (;;) {
        pollfd watched{channel[0], POLLIN, 0};
        const int ready = ::poll(&watched, 1, 100);
        if (ready < 0 && errno != EINTR) break;
        if (ready > 0) {
            if (!readSome()) break;
            continue;
        }
        // A process the work started may hold the pipe open past the copy's end: the copy's end is what counts.
        if (ready == 0 && ::waitpid(child, &status, WNOHANG) == child) {
            reaped = true;
            while (::poll(&watched, 1, 0) > 0 && readSome()) {
            }
            break;
        }
    }
    ::close(channel[0]);
    while (!reaped && ::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.ending = std::string("it could not be waited for: ") + std::strerror(errno);
            return outcome;
        }
    }

    IsolatedOutcome report;
    readReport(received, report);
    outcome.lastNote = std::move(report.lastNote);
    std::optional<IsolatedResult>& result = report.result;
    if (tooLarge) {
        outcome.ending = "its report was larger than 256 MiB";
    } else if (WIFSIGNALED(status)) {
        outcome.ending = signalName(WTERMSIG(status));
    } else if (WIFEXITED(status) && (WEXITSTATUS(status) != 0 || !result)) {
        outcome.ending = "exit status " + std::to_string(WEXITSTATUS(status));
    } else {
        outcome.result = std::move(result);
    }
    return outcome;
}

}  // namespace Velmora::Sim::Platform
