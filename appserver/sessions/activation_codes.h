#pragma once

// The demo's pending activation codes. A code lives five minutes, so one made by --init-demo would
// be gone by the time the demo runs: --init-demo names the operators in the table demo_activation
// instead, and each server start asks a fresh code for them, as their device would. A server not
// made by --init-demo has no such table, and nothing happens.

namespace zuv::appserver {

class ServerState;

void renewDemoActivationCodes(ServerState& server);

} // namespace zuv::appserver
