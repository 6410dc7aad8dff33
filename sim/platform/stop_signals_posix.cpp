// The POSIX side of stop_signals.h: a handler that notes the signal.
#include "sim/platform/stop_signals.h"

#include <signal.h>

#include <atomic>

namespace Velmora::Sim::Platform {
namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Written by the handler, so lock-free. One StopSignals at a time.
std::atomic<int> noted{0};
static_assert(std::atomic<int>::is_always_lock_free);

struct sigaction before[3];

extern "C" void noteSignal(int signal) {
    int none = 0;
    noted.compare_exchange_strong(none, signal);
}

}  // namespace

StopSignals::StopSignals() {
    noted = 0;
    struct sigaction action {};
    action.sa_handler = noteSignal;
    action.sa_flags = SA_RESTART;  // the other threads' calls go on; the runner looks for a stop itself
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &action, &before[i]);
}

StopSignals::~StopSignals() {
    for (int i = 0; i < 3; ++i) ::sigaction(kStopSignals[i], &before[i], nullptr);
}

bool StopSignals::requested() const {
    return noted.load() != 0;
}

std::string StopSignals::name() const {
    switch (noted.load()) {
        case 0: return {};
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
        case SIGHUP: return "SIGHUP";
        default: return "signal " + std::to_string(noted.load());
    }
}

int StopSignals::exitStatus() const {
    return 128 + noted.load();
}

}  // namespace Velmora::Sim::Platform
