#pragma once

#include <QByteArray>
#include <QFuture>
#include <QString>

namespace zuv {

struct AppSession;

// Where a produced document goes: the work server, user, firm and business year of the session
// that produced it, with the session's token for the hand-over.
struct ZuvArchiveTarget
{
    QString workServerUrl; // as stored; the outbox is named by it
    QString userId;
    QString firmId;
    QString posGod;
    QString token;

    static ZuvArchiveTarget of(const AppSession& session);
};

// The archive of produced documents on the work server. A document goes first into a local outbox
// (one folder per server, user, firm and year, readable by this user only; files named by the
// SHA-256 of their content and a safe form of their name, with no credentials beside them) and
// from there, one by one, to /storage/archive-document; what the server took leaves the outbox.
// A document the server refuses as such is set aside (the "odbijeno" folder of the outbox) with
// its reason in the diagnostics log, and the hand-over goes on; when the server cannot be reached
// or does not take documents now, they wait for the next hand-over: the next document archived, the
// start of a session, or the retry every kRetrySeconds.
class ZuvStorageArchive
{
public:
    static constexpr int kRetrySeconds = 300;
    static constexpr int kTimeoutSeconds = 45;

    // Stores the document and hands the outbox over unless a hand-over of it already runs. The
    // future gives how many documents the server took this time, or fails with the error that
    // stopped the hand-over (the documents not taken stay). Nothing at all without a firm id or
    // with empty bytes.
    static QFuture<int> save(const ZuvArchiveTarget& target, const QByteArray& bytes, const QString& fileName);
    // save, started and not waited for: a failure is one debug line, never a message.
    static QFuture<int> enqueue(const ZuvArchiveTarget& target, const QByteArray& bytes, const QString& fileName);
    static QFuture<int> enqueue(const AppSession& session, const QByteArray& bytes, const QString& fileName);
    // Whether a document saved for the target's outbox is still being stored or handed over.
    static bool saving(const ZuvArchiveTarget& target);
    // A hand-over of what waits in the session's outbox, as enqueue without a new document.
    static QFuture<int> resume(const ZuvArchiveTarget& target);
    // The session that now works: its outbox is handed over at once and every kRetrySeconds
    // (an empty target stops the retries).
    static void watch(const ZuvArchiveTarget& target);

    static QString outboxKey(const ZuvArchiveTarget& target);
    static QString outboxFolder(const ZuvArchiveTarget& target);
    static QString outboxFolder(const AppSession& session);
    // The caller's name with every character but ASCII letters, digits, "_", ".", " ", "(", ")"
    // and "-" as "_".
    static QString safeName(const QString& fileName);
    // Where the outboxes live (ZUVWEB/storage-outbox in the user's local application data); tests
    // point it elsewhere.
    static QString& outboxRoot();
};

} // namespace zuv
