#pragma once

#include "app/session/app_session.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QFuture>
#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zuv {

// The workstation's verified cache of one login's SEF documents (XML2, full XML, PDF,
// attachments). Every document sits next to a check record of its SHA-256 and size and is handed
// out only while its bytes still match it; a missing or damaged one is fetched again through the
// caller's download, and callers asking for the same document at once share one download.
// The folder is named by server, firm, year, user and operator, so a later login finds the same
// cache; the object is per login token, and once closed it reads and writes nothing.
class EracDocumentStore
{
public:
    struct Overrides
    {
        std::optional<QString> server;
        std::optional<QString> firm;
        std::optional<QString> year;
    };
    using Fetch = std::function<QCoro::Task<QByteArray>()>;

    // The store of the session's identity and token; a closed one is replaced by a fresh object
    // over the same folder.
    static std::shared_ptr<EracDocumentStore> forSession(const AppSession& session, const Overrides& overrides = {});
    // The five identity texts (server, firm, year, user, operator) as a compact JSON array.
    static QString identityText(const QStringList& parts);
    static QString sha256Hex(const QByteArray& bytes);
    // The file name of one document; throws for a bad identity.
    static QString documentName(const QString& direction, const QString& environment, const QString& invoiceId,
                                const QString& kind);
    // The kind of one attachment: its index and the digest of its file name.
    static QString attachmentKind(int index, const QString& fileName);

    const QString& directory() const { return m_directory; }
    bool closed() const { return m_closed; }
    // Marks the store closed for good: reads give nothing, loads and writes fail.
    void close() { m_closed = true; }

    // The verified bytes of a document, or nothing (missing, damaged, another digest expected).
    std::optional<QByteArray> read(const QString& direction, const QString& environment, const QString& invoiceId,
                                   const QString& kind, const QString& expectedHash = {}) const;
    // The verified bytes, downloaded with fetch and stored when the store has no good copy.
    QCoro::Task<QByteArray> load(QString direction, QString environment, QString invoiceId, QString kind, Fetch fetch,
                                 QString expectedHash = {}, std::optional<qint64> expectedSize = {});
    void setEnvironment(const QString& environment);
    QString environment() const;
    // Forgets the check record of the invoice's XML2 so that the next load downloads it again.
    void invalidate(const QString& direction, const QString& environment, const QString& invoiceId);
    // The path of the invoice's XML2 while it is present and intact, else empty.
    QString localPath(const QString& direction, const QString& environment, const QString& invoiceId) const;

    explicit EracDocumentStore(QString directory);

private:
    struct Outcome
    {
        QByteArray bytes;
        QString error;
    };
    QString file(const QString& name) const;
    QString meta(const QString& name) const;
    void atomicWrite(const QString& target, const QByteArray& bytes) const;
    static void checkFetched(const QByteArray& bytes, const QString& kind, const QString& expectedHash,
                             std::optional<qint64> expectedSize);

    QString m_directory;
    bool m_closed = false;
    struct Download
    {
        quint64 serial = 0;
        QFuture<Outcome> done;
    };
    QHash<QString, Download> m_pending;
    quint64 m_downloads = 0;
};

} // namespace zuv
