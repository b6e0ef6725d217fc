#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace zuv {

struct AppSession;

// The archive of produced documents on the work server. A document goes first into a local outbox
// (one folder per server and firm, files named by their SHA-256, with no credentials beside them)
// and from there to /storage/archive-document; what the server took leaves the outbox, what it
// did not stays for the next hand-over. Failures are not the caller's concern.
class ZuvStorageArchive
{
public:
    // Starts archiving and returns at once; nothing is archived without a firm id or with empty
    // bytes. The future gives how many documents of the outbox the server took this time.
    static QFuture<int> enqueue(const AppSession& session, const QByteArray& bytes, const QString& fileName);
    // The outbox of a session's server and firm.
    static QString outboxFolder(const AppSession& session);
    // Where the outboxes live (the user's local data folder); tests point it elsewhere.
    static QString& outboxRoot();
};

} // namespace zuv
