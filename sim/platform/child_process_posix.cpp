// The POSIX side of child_process.h: posix_spawn, a pipe for standard error,
// poll() for the time limit.
#include "sim/platform/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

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

void closeQuietly(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

}  // namespace

std::string runningProgramPath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.string();
}

ChildOutcome runChild(const std::string& program, const std::vector<std::string>& arguments,
                      std::chrono::milliseconds timeout, std::size_t errorOutputLimit) {
    ChildOutcome outcome;
    // Close-on-exec: a child that another thread starts meanwhile must not
    // hold this pipe open, or this one's end of file would wait for it.
    int channel[2] = {-1, -1};
    if (::pipe2(channel, O_CLOEXEC) != 0) {
        outcome.startProblem = std::string("cannot make a pipe: ") + std::strerror(errno);
        return outcome;
    }
    FileActions actions;
    int problem = actions.ok() ? 0 : ENOMEM;
    if (problem == 0) problem = ::posix_spawn_file_actions_addopen(actions.get(), 0, "/dev/null", O_RDONLY, 0);
    if (problem == 0) problem = ::posix_spawn_file_actions_addopen(actions.get(), 1, "/dev/null", O_WRONLY, 0);
    if (problem == 0) problem = ::posix_spawn_file_actions_adddup2(actions.get(), channel[1], 2);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    if (problem == 0) problem = ::posix_spawn(&child, program.c_str(), actions.get(), nullptr, argv.data(), environ);
    closeQuietly(channel[1]);
    if (problem != 0) {
        closeQuietly(channel[0]);
        outcome.startProblem = "cannot start " + program + ": " + std::strerror(problem);
        return outcome;
    }

    const Clock::time_point deadline = Clock::now() + timeout;
    char buffer[4096];
    for (;;) {
        int wait = -1;
        if (timeout.count() > 0 && !outcome.timedOut) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) {
                // Killed, its end of the pipe closes with it and the reading below ends.
                ::kill(child, SIGKILL);
                outcome.timedOut = true;
            } else {
                wait = static_cast<int>(std::min<std::chrono::milliseconds::rep>(left.count(), 1 << 30));
            }
        }
        pollfd watched{channel[0], POLLIN, 0};
        const int ready = ::poll(&watched, 1, wait);
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (count <= 0) break;
        const std::size_t room = errorOutputLimit - std::min(errorOutputLimit, outcome.errorOutput.size());
        const std::size_t kept = std::min(room, static_cast<std::size_t>(count));
        outcome.errorOutput.append(buffer, kept);
        outcome.errorBytesDropped += static_cast<std::size_t>(count) - kept;
    }
    closeQuietly(channel[0]);

    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            outcome.endedBy = std::string("cannot wait for it: ") + std::strerror(errno);
            return outcome;
        }
    }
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
