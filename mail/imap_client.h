#pragma once

#include "mail/mail_error.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>

namespace zuv::mail {

// One folder as LIST gives it: the path decoded from IMAP's modified UTF-7 and as the server wrote it.
struct ImapFolder
{
    QString path;
    QByteArray encoded;
    QByteArray delimiter;
    QList<QByteArray> flags;
};

// The attributes of one message in a FETCH reply, by upper-case name ("UID", "RFC822.SIZE",
// "INTERNALDATE", "BODY[]"); a literal's bytes as they came.
using ImapFetchItem = QMap<QByteArray, QByteArray>;

// A read-only IMAP4rev1 client over TLS from the first byte: libcurl makes the connection (the
// certificate checked against the system's roots and the program's extra ones), our own command
// layer speaks over it. Blocking: it runs on a worker thread, one command at a time; abort() may be
// called from any thread and ends a wait at once.
class ImapClient
{
public:
    struct Options
    {
        QString host;
        int port = 993;
        int connectTimeoutMs = 20000; // the socket and TLS, then the greeting, each
        int commandTimeoutMs = 60000; // from sending a command to its tagged reply
        qint64 maxMessageBytes = 30000000;
    };

    explicit ImapClient(Options options);
    ~ImapClient();
    ImapClient(const ImapClient&) = delete;
    ImapClient& operator=(const ImapClient&) = delete;

    void connect();
    void login(const QString& user, const QString& password);
    QList<ImapFolder> list();
    // EXAMINE: the folder opened read-only; its UIDVALIDITY, none when the server gave none.
    std::optional<quint32> examine(const QByteArray& encodedFolder);
    QList<quint32> uidSearch(const QByteArray& criteria);
    // UID FETCH uid (items): one entry per message the reply carries.
    QList<ImapFetchItem> uidFetch(quint32 uid, const QByteArray& items);
    // Closes the socket without LOGOUT; safe to call twice.
    void close();
    // From any thread: the command in progress fails with MailError::Aborted and the client is closed.
    void abort();
    bool isConnected() const;

    // Modified UTF-7 of mailbox names (RFC 3501 5.1.3).
    static QString decodeFolderName(const QByteArray& encoded);
    static QByteArray encodeFolderName(const QString& name);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace zuv::mail
