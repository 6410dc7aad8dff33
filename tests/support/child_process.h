#pragma once

// Runs part of a test in a forked child: for what may block if the code under
// test regresses (a fifo opened for reading), for process-wide settings (the
// umask, privileges, resource limits), and for measuring a process's memory.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>

struct ChildOutcome {
    bool exited = false;   // ended on its own, not by the alarm or another signal
    int status = -1;       // its exit status when it exited
    int signal = 0;        // the signal that ended it otherwise (SIGALRM: it ran out of time)
    std::string output;    // what `body` returned
};

// Runs `body` in a child that SIGALRM ends after `seconds`, so that a blocked
// call fails the test instead of hanging it. The child exits with `status`
// (1 when `body` throws) and sends back the text `body` returns.
inline ChildOutcome runInChild(unsigned seconds, const std::function<std::string(int& status)>& body) {
    int channel[2];
    if (::pipe(channel) != 0) return {};
    const pid_t child = ::fork();
    if (child < 0) return {};
    if (child == 0) {
        ::close(channel[0]);
        ::alarm(seconds);
        int status = 0;
        std::string output;
        try {
            output = body(status);
        } catch (...) {
            status = 1;
        }
        for (std::size_t sent = 0; sent < output.size();) {
            const ssize_t n = ::write(channel[1], output.data() + sent, output.size() - sent);
            if (n <= 0) break;
            sent += static_cast<std::size_t>(n);
        }
        ::_exit(status);
    }
    ::close(channel[1]);
    ChildOutcome outcome;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n > 0) {
            outcome.output.append(buffer, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int wstatus = 0;
    while (::waitpid(child, &wstatus, 0) < 0 && errno == EINTR) {
    }
    outcome.exited = WIFEXITED(wstatus);
    outcome.status = outcome.exited ? WEXITSTATUS(wstatus) : -1;
    outcome.signal = WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0;
    return outcome;
}
