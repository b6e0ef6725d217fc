#pragma once

#include <QString>
#include <QtGlobal>

namespace zuv::appserver {

// The server's limits and timings. Defaults suit a firm's work server; a data folder may override
// any of them in DIR/server_settings.json (tests use short lock and time-out values that way).
struct ServerSettings
{
    // Request bodies: most routes take small JSON; the routes that carry documents and files ask
    // for what their largest document needs (RouteOptions::maxBody), within the document ceiling.
    qint64 maxBodyBytes = 4 * 1024 * 1024;
    qint64 maxDocumentBodyBytes = 64 * 1024 * 1024;
    // The bytes of all bodies being received at one time (counted as they arrive); beyond it a
    // request is refused with 503.
    qint64 maxBufferedBodyBytes = 512 * 1024 * 1024;
    // What the bodies in flight of one address may announce (Content-Length) together, and of them
    // the requests of callers that are not signed in (0: a quarter of the buffered budget; four
    // ordinary bodies, at most an eighth of the budget, so that signed-in callers keep room). Beyond it a request is refused with 503.
    qint64 maxAddressBodyBytes = 0;
    qint64 maxAnonymousBodyBytes = 0;
    // A body that arrives slower than this (after the first stall time) is answered 408 and closed.
    qint64 minBodyBytesPerSecond = 1024;
    int maxHeaderBytes = 32 * 1024;
    // A kept-alive connection with no request is closed after this long.
    int idleTimeoutMs = 120'000;
    // A request that has started but sends nothing for this long is answered 408 and closed.
    int stallTimeoutMs = 20'000;
    // The header of a request must be complete within this long, the whole request within the other.
    // A new connection's first header counts from the connection, so one that sends nothing is
    // closed after this long; a kept-alive connection's next one from its first byte.
    int headerTimeoutMs = 30'000;
    int requestTimeoutMs = 300'000;
    // Beyond the count per address, no address takes more than half of the connections still
    // free, so that a few addresses never hold them all.
    int maxConnections = 2000;
    int maxConnectionsPerAddress = 400;

    // Threads that read and write the connections, each with its own event loop (0: half of the
    // processor's threads, 2 to 8). They never wait for a handler.
    int ioThreads = 0;

    // Worker threads: ordinary handlers, long ones (free SQL, report data), password hashing (0:
    // a quarter of the processor's threads, 2 to 8; each hash takes 64 MiB and the memory bus while
    // it runs, so more of them at once make every login slower).
    int workers = 8;
    int longWorkers = 4;
    int passwordWorkers = 0;
    // Heartbeats and session checks; free SQL of report programs, and how many statements one
    // operator may run at the same time.
    int sessionWorkers = 2;
    int sqlWorkers = 4;
    int sqlPerOperator = 2;

    // Free SQL of legacy programs: time limit and reply size.
    int sqlTimeLimitMs = 20'000;
    int sqlRowLimit = 200'000;
    qint64 sqlReplyMaxBytes = 64 * 1024 * 1024;
    // The largest text or blob a statement may make (randomblob, replace, group_concat): the
    // statement's memory ceiling.
    qint64 sqlMaxValueBytes = 16 * 1024 * 1024;

    // Wrong passwords and activation codes: the first few go unanswered by any delay, then each
    // waits twice as long as the one before (up to the maximum), and after lockAfter failures the
    // name (or device) is locked for lockSeconds. One address gets addressFactor times as many.
    int throttleFreeAttempts = 3;
    int throttleDelayMs = 1000;
    int throttleMaxDelayMs = 60'000;
    int throttleLockAfter = 10;
    int throttleLockSeconds = 900;
    int throttleAddressFactor = 5;

    // Expired and released sessions are removed at start and then this often.
    int sessionSweepSeconds = 600;

    // Reads DIR/server_settings.json over the defaults; a missing file gives the defaults, an
    // unknown key or a wrong value is reported in *error.
    qint64 addressBodyBytes() const { return maxAddressBodyBytes > 0 ? maxAddressBodyBytes : maxBufferedBodyBytes / 4; }
    qint64 anonymousBodyBytes() const
    {
        return maxAnonymousBodyBytes > 0 ? maxAnonymousBodyBytes : qMin(4 * maxBodyBytes, maxBufferedBodyBytes / 8);
    }

    static ServerSettings load(const QString& dataDir, QString* error = nullptr);
};

} // namespace zuv::appserver
