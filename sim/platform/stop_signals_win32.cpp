// The Windows side of stop_signals.h: a console control handler that notes
// the event (it runs on a thread of its own, so it may do more; it need not).
#include "sim/platform/stop_signals.h"

#include <windows.h>

#include <atomic>

namespace Velmora::Sim::Platform {
namespace {

// As a shell names what ends a program: SIGINT for Ctrl+C, SIGTERM for the rest.
std::atomic<int> noted{0};

BOOL WINAPI noteEvent(DWORD event) {
    int none = 0;
    noted.compare_exchange_strong(none, event == CTRL_C_EVENT ? 2 : 15);
    // The console closing ends the program when this returns: give the
    // threads a moment to end the plays and remove their folders.
    if (event == CTRL_CLOSE_EVENT) Sleep(2000);
    return TRUE;
}

}  // namespace

StopSignals::StopSignals() {
    noted = 0;
    SetConsoleCtrlHandler(noteEvent, TRUE);
}

StopSignals::~StopSignals() {
    SetConsoleCtrlHandler(noteEvent, FALSE);
}

bool StopSignals::requested() const {
    return noted.load() != 0;
}

std::string StopSignals::name() const {
    switch (noted.load()) {
        case 0: return {};
        case 2: return "Ctrl+C";
        default: return "a request to close";
    }
}

int StopSignals::exitStatus() const {
    return 128 + noted.load();
}

}  // namespace Velmora::Sim::Platform
