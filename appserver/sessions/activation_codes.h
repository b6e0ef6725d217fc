#pragma once

// The demo's pending activation codes. A code lives five minutes, so one made by --init-demo would
// be gone by the time the demo runs: --init-demo names the operators in the table demo_activation
// instead, and each server start asks a fresh code for them, as their device would. A server not
// made by --init-demo has no such table, and nothing happens.

#include <QString>

namespace zuv::appserver {

class ServerState;

void renewDemoActivationCodes(ServerState& server);

// A code this stand-in server would have mailed: written to DIR/mail/<fileName>, a file only the
// server's own user reads (0600, in a folder of 0700), where a tester or ./run reads it. Never into
// the log, which others read. The log says only where the code went.
void writeMailedCode(ServerState& server, const QString& fileName, const QString& code, const QString& what);

} // namespace zuv::appserver
