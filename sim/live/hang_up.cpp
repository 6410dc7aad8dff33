/*
 * Installs a SIGHUP handler that only sets a sig_atomic_t flag, which hungUp() reads later from
 * ordinary code.
 */
#include "sim/live/hang_up.h"

#include <signal.h>

#include <csignal>

namespace Velmora::Sim {
namespace {

// A volatile sig_atomic_t is what a handler may write and ordinary code read.
volatile std::sig_atomic_t hangUpCame = 0;

extern "C" void onHangUp(int) {
    hangUpCame = 1;
}

}  // namespace

void endOnHangUp() {
    struct sigaction action {};
    action.sa_handler = onHangUp;
    sigemptyset(&action.sa_mask);
    ::sigaction(SIGHUP, &action, nullptr);
}

bool hungUp() {
    return hangUpCame != 0;
}

}  // namespace Velmora::Sim
