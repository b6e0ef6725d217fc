#pragma once

#include "appserver/server_state.h"

#include <memory>

class QHttpServer;

namespace zuv::appserver {

struct TlsFiles
{
    QString certificate; // PEM, the chain the server presents
    QString key;         // PEM private key
};

// The HTTP server: every registered endpoint family over one ServerState.
class ZuvServer
{
public:
    explicit ZuvServer(ServerConfig config);
    ~ZuvServer();

    // Listens on the loopback address (or the given one); port 0 picks a free port. Returns the
    // port, 0 on failure.
    quint16 listen(const QString& address, quint16 port, const TlsFiles& tls);
    ServerState& state() { return *m_state; }

private:
    std::unique_ptr<ServerState> m_state;
    std::unique_ptr<QHttpServer> m_http;
};

} // namespace zuv::appserver
