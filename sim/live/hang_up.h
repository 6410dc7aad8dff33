#pragma once

namespace Velmora::Sim {

// SDL turns SIGINT and SIGTERM into a quit event; a terminal that closes
// sends SIGHUP, which would end the process before the live session's
// recording is saved. From endOnHangUp() on, SIGHUP only marks that it came,
// and the session ends as for the others.
void endOnHangUp();
// Whether SIGHUP came since endOnHangUp().
bool hungUp();

}  // namespace Velmora::Sim
