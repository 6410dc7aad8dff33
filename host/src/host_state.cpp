#include "velmora/host.h"

namespace Velmora::Host {

HostState::HostState() = default;
HostState::~HostState() = default;

std::shared_ptr<CVarManagerWrapper> HostState::cvarManagerFor(OwnerId owner) {
    return std::make_shared<CVarManagerWrapper>(this, owner);
}

std::shared_ptr<GameWrapper> HostState::gameWrapperFor(OwnerId owner) {
    return std::make_shared<GameWrapper>(this, owner);
}

void HostState::removeRegistrationsOf(OwnerId owner) {
    events.removeHooksOf(owner);
    drawables.removeOf(owner);
    cvars.removeChangeCallbacksOf(owner);
}

void HostState::renderFrame() {
    canvas.clear();
    drawables.drawAll(canvas);
}

}  // namespace Velmora::Host
