// The POSIX side of child_process.h: posix_spawn into a process group of the
// child's own, pipes for standard error and output, and poll() on a pidfd (the
// child's end) with them; Linux without pidfds polls the child's end instead.
#include "sim/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>

extern char** environ;

namespace Velmora::Sim::Platform {
namespace {

using Clock = std::chrono::steady_clock;

// posix_spawn's file actions, destroyed with it.
class FileActions {
public:
    FileActions() { ok_ = ::posix_spawn_file_actions_init(&actions_) == 0; }
    ~FileActions() {
        if (ok_) ::posix_spawn_file_actions_destroy(&actions_);
    }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    bool ok() const { return ok_; }
    posix_spawn_file_actions_t* get() { return &actions_; }

private:
    posix_spawn_file_actions_t actions_{};
    bool ok_ = false;
};

// posix_spawn's attributes, destroyed with them.
class SpawnAttributes {
public:
    SpawnAttributes() { ok_ = ::posix_spawnattr_init(&attributes_) == 0; }
    ~SpawnAttributes() {
        if (ok_) ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnAttributes(const SpawnAttributes&) = delete;
    SpawnAttributes& operator=(const SpawnAttributes&) = delete;
    bool ok() const { return ok_; }
    posix_spawnattr_t* get() { return &attributes_; }

private:
    posix_spawnattr_t attributes_{};
    bool ok_ = false;
};

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// How often a wait looks at stopRequested.
constexpr int kStopCheckMilliseconds = 100;
// What is read from the streams once the child has ended: all it wrote is in
// the pipes by then; a helper that escaped its group may write on for ever.
constexpr std::size_t kMostReadAfterEnd = 1u << 20;

// The child's two streams as they are read.
class Streams {
public:
    Streams(const ChildRun& run, ChildOutcome& outcome) : run_(run), outcome_(outcome) {}

    enum class Read { Some, NothingNow, End };

    // Reads what `fd` has (one read); End at its end or on an error.
    Read readError(int fd) {
        const ssize_t count = readSome(fd);
        if (count <= 0) return ended(count);
        const std::size_t room =
            run_.errorOutputLimit - std::min(run_.errorOutputLimit, outcome_.errorOutput.size());
        const std::size_t kept = std::min(room, static_cast<std::size_t>(count));
        outcome_.errorOutput.append(buffer_, kept);
        outcome_.errorBytesDropped += static_cast<std::size_t>(count) - kept;
        return Read::Some;
    }

    Read readOutput(int fd) {
        const ssize_t count = readSome(fd);
        if (count <= 0) return ended(count);
        if (!run_.outputMarker.empty() && !outcome_.markerSeen) {
            // The marker may straddle two reads: the end of the one before is kept.
            outputTail_.append(buffer_, static_cast<std::size_t>(count));
            if (outputTail_.find(run_.outputMarker) != std::string::npos) outcome_.markerSeen = true;
            const std::size_t keep = run_.outputMarker.size() - 1;
            if (outputTail_.size() > keep) outputTail_.erase(0, outputTail_.size() - keep);
        }
        return Read::Some;
    }

    std::size_t total() const { return total_; }

private:
    static Read ended(ssize_t count) {
        return count < 0 && (errno == EINTR || errno == EAGAIN) ? Read::NothingNow : Read::End;
    }

    ssize_t readSome(int fd) {
        const ssize_t count = ::read(fd, buffer_, sizeof buffer_);
        if (count > 0) total_ += static_cast<std::size_t>(count);
        return count;
    }

    const ChildRun& run_;
    ChildOutcome& outcome_;
    char buffer_[4096];
    std::string outputTail_;
    std::size_t total_ = 0;
};

}  // namespace

std::string runningProgramPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

ChildOutcome runChild(const ChildRun& run) {
    ChildOutcome outcome;
    if (run.stopRequested && run.stopRequested()) {
        outcome.stopped = true;
        outcome.endedBy = "being stopped before it started";
        return outcome;
    }
    // Close-on-exec: a child that another thread starts meanwhile must not
    // hold these pipes open. Our ends never block: the child's end is what is waited on.
    int errorPipe[2] = {-1, -1};
    int outputPipe[2] = {-1, -1};
    if (::pipe2(errorPipe, O_CLOEXEC) != 0 || ::pipe2(outputPipe, O_CLOEXEC) != 0) {
        outcome.startProblem = std::string("cannot make a pipe: ") + std::strerror(errno);
        closeQuietly(errorPipe[0]);
        closeQuietly(errorPipe[1]);
        return outcome;
    }
    ::fcntl(errorPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(outputPipe[0], F_SETFL, O_NONBLOCK);
    FileActions actions;
    SpawnAttributes attributes;
    int problem = actions.ok() && attributes.ok() ? 0 : ENOMEM;
    if (problem == 0) problem = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (problem == 0) problem = ::posix_spawn_file_actions_adddup2(actions.get(), outputPipe[1], 1);
    if (problem == 0) problem = ::posix_spawn_file_actions_adddup2(actions.get(), errorPipe[1], 2);
    // A group of its own, which its helpers join, so that all of them can be
    // killed at once; and the signals that stop this program as they are by default.
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    sigemptyset(&none);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, signal);
    if (problem == 0) problem = ::posix_spawnattr_setpgroup(attributes.get(), 0);
    if (problem == 0) problem = ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    if (problem == 0) problem = ::posix_spawnattr_setsigmask(attributes.get(), &none);
    if (problem == 0) {
        problem = ::posix_spawnattr_setflags(attributes.get(),
                                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(run.program.c_str()));
    for (const std::string& argument : run.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    if (problem == 0) {
        problem = ::posix_spawn(&child, run.program.c_str(), actions.get(), attributes.get(), argv.data(), environ);
    }
    closeQuietly(errorPipe[1]);
    closeQuietly(outputPipe[1]);
    if (problem != 0) {
        closeQuietly(errorPipe[0]);
        closeQuietly(outputPipe[0]);
        outcome.startProblem = "cannot start " + run.program + ": " + std::strerror(problem);
        return outcome;
    }

    int ended = static_cast<int>(::syscall(SYS_pidfd_open, child, 0));
    const Clock::time_point deadline = Clock::now() + run.timeout;
    Streams streams(run, outcome);
    bool killed = false;
    const auto killAll = [&] {
        // The group's id is the child's, which stays taken until it is waited for.
        if (!killed) ::kill(-child, SIGKILL);
        killed = true;
    };
    for (;;) {
        siginfo_t info{};
        if (::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == child) {
            break;
        }
        if (run.stopRequested && run.stopRequested() && !outcome.stopped) {
            outcome.stopped = true;
            killAll();
        }
        int wait = ended >= 0 ? kStopCheckMilliseconds : 10;
        if (run.timeout.count() > 0 && !outcome.timedOut) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                outcome.timedOut = true;
                killAll();
            } else {
                wait = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), wait));
            }
        }
        pollfd watched[3] = {{errorPipe[0], POLLIN, 0}, {outputPipe[0], POLLIN, 0}, {ended, POLLIN, 0}};
        const int ready = ::poll(watched, 3, wait);
        if (ready <= 0) continue;
        if (watched[0].revents != 0 && streams.readError(errorPipe[0]) == Streams::Read::End) {
            closeQuietly(errorPipe[0]);
        }
        if (watched[1].revents != 0 && streams.readOutput(outputPipe[0]) == Streams::Read::End) {
            closeQuietly(outputPipe[0]);
        }
    }
    // Its helpers end with it: the play is over, and so is its working folder.
    killAll();
    closeQuietly(ended);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.endedBy = std::string("cannot wait for it: ") + std::strerror(errno);
            status = -1;
            break;
        }
    }
    // What it wrote before it ended, without waiting for anyone else's end of the pipes.
    const std::size_t before = streams.total();
    while (errorPipe[0] >= 0 && streams.total() - before < kMostReadAfterEnd &&
           streams.readError(errorPipe[0]) == Streams::Read::Some) {
    }
    const std::size_t between = streams.total();
    while (outputPipe[0] >= 0 && streams.total() - between < kMostReadAfterEnd &&
           streams.readOutput(outputPipe[0]) == Streams::Read::Some) {
    }
    closeQuietly(errorPipe[0]);
    closeQuietly(outputPipe[0]);
    if (status == -1) return outcome;

    if (WIFEXITED(status)) {
        outcome.exited = true;
        outcome.status = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        const int signal = WTERMSIG(status);
        // sigdescr_np, unlike strsignal, is safe while other threads run.
        const char* name = ::sigdescr_np(signal);
        outcome.endedBy = "signal " + std::to_string(signal) + (name != nullptr ? std::string(" (") + name + ")" : "");
    }
    return outcome;
}

}  // namespace Velmora::Sim::Platform
