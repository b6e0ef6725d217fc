/*
 * Stores each document as a file under documents, with a record beside it that holds its SHA-256
 * and size. read() returns bytes only when record and file agree. load() goes through read()
 * first, then joins a running download of the same name through m_pending, or fetches, checks and
 * writes the document itself. Sharing works because forSession() hands one object to callers with
 * the same identity and token. Files are written by atomicWrite(), which, like read() and load(),
 * refuses a closed store.
 */
#include "erac/register/erac_document_store.h"

#include "platform/app_error.h"
#include "platform/zuv_xml_depth.h"

#include <pugixml.hpp>

#include <QCoreApplication>
#include <QCoro/QCoroFuture>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPromise>
#include <QStandardPaths>
#include <QStringDecoder>

#include <atomic>
#include <cstdio>
#include <unistd.h>

namespace zuv {

namespace {

constexpr qint64 kMaxXmlBytes = 50ll * 1024 * 1024;

const QString kBadIdentity = QStringLiteral("Nedostaje identitet lokalnog SEF dokumenta.");
const QString kUnknownEnvironment = QStringLiteral("Nepoznato SEF okruženje.");
const QString kSessionChanged = QStringLiteral("Sesija je promenjena.");
const QString kStopped = QStringLiteral("Sinhronizacija ove sesije je zaustavljena.");

// The stores of every login of this process, by identity and token. Only the UI thread makes
// stores, but the lock keeps a stray caller from tearing the map.
QMutex& storesLock()
{
    static QMutex lock;
    return lock;
}

// An entry is replaced after its store was closed but is not removed, so the map holds one store
// for each login key.
QHash<QString, std::shared_ptr<EracDocumentStore>>& stores()
{
    static QHash<QString, std::shared_ptr<EracDocumentStore>> map;
    return map;
}

std::atomic<quint64>& temporarySequence()
{
    static std::atomic<quint64> sequence{0};
    return sequence;
}

// Hex leaves only 0-9 and a-f, so a slash or underscore in an invoice id cannot alter the path or
// the parts of the name.
QString hexOf(const QString& text)
{
    return QString::fromLatin1(text.toUtf8().toHex());
}

std::optional<QByteArray> readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

} // namespace

EracDocumentStore::EracDocumentStore(QString directory)
    : m_directory(std::move(directory))
{
}

// The JSON quoting keeps the borders of the parts: "1","23" and "12","3" give different texts,
// where plain joining would give the same one. The order of the parts decides the folder hash, so
// changing it would leave existing caches unfound.
QString EracDocumentStore::identityText(const QStringList& parts)
{
    QJsonArray array;
    for (const QString& p : parts)
        array.append(p);
    return QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact));
}

QString EracDocumentStore::sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

std::shared_ptr<EracDocumentStore> EracDocumentStore::forSession(const AppSession& session, const Overrides& overrides)
{
    const QStringList identity{overrides.server.value_or(session.workServerUrl), overrides.firm.value_or(session.firmId()),
                               overrides.year.value_or(session.posGod), session.userId, session.operId};
    const QString key = identityText(QStringList(identity) << session.token);
    const QMutexLocker locker(&storesLock());
    auto& map = stores();
    const auto found = map.constFind(key);
    if (found != map.constEnd() && !(*found)->closed())
        return *found;
    QString root = !session.zuvEracDir.isEmpty() ? session.zuvEracDir : session.eracXmlDir;
    if (root.isEmpty())
        root = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (root.isEmpty())
        throw AppError(QStringLiteral("Folder podataka aplikacije nije poznat."));
    const QString hash = sha256Hex(identityText(identity).toUtf8());
    auto store = std::make_shared<EracDocumentStore>(QDir(root).filePath(QStringLiteral("XML2_CACHE/") + hash));
    map.insert(key, store);
    return store;
}

QString EracDocumentStore::documentName(const QString& direction, const QString& environment, const QString& invoiceId,
                                        const QString& kind)
{
    if ((direction != u"IN" && direction != u"OUT") || (environment != u"D" && environment != u"M") || invoiceId.isEmpty()
        || kind.isEmpty())
        throw AppError(kBadIdentity);
    const bool own = kind == u"xml2" || kind == u"xml" || kind == u"pdf";
    return QStringList{hexOf(direction), hexOf(environment), hexOf(invoiceId), hexOf(kind)}.join(u'_') + u'.'
           + (own ? kind : QStringLiteral("bin"));
}

QString EracDocumentStore::attachmentKind(int index, const QString& fileName)
{
    // The digest gives the kind the same length for any file name: with index 0 it has 77
    // characters, 154 in hex.
    return QStringLiteral("attachment_%1_%2").arg(index).arg(sha256Hex(fileName.toUtf8()));
}

QString EracDocumentStore::file(const QString& name) const
{
    return m_directory + QStringLiteral("/documents/") + name;
}

QString EracDocumentStore::meta(const QString& name) const
{
    return file(name) + QStringLiteral(".json");
}

std::optional<QByteArray> EracDocumentStore::read(const QString& direction, const QString& environment,
                                                  const QString& invoiceId, const QString& kind,
                                                  const QString& expectedHash) const
{
    if (m_closed)
        return std::nullopt;
    const QString name = documentName(direction, environment, invoiceId, kind);
    // The record is read first, since a document without one counts as missing; invalidate()
    // relies on this.
    const std::optional<QByteArray> record = readAll(meta(name));
    if (!record)
        return std::nullopt;
    const QJsonObject check = QJsonDocument::fromJson(*record).object();
    const QJsonValue sha = check.value(QStringLiteral("sha256"));
    const QJsonValue size = check.value(QStringLiteral("size"));
    if (!sha.isString() || !size.isDouble())
        return std::nullopt;
    // Compared before the document is opened, and letter for letter: the record holds lower-case
    // hex.
    if (!expectedHash.isEmpty() && expectedHash != sha.toString())
        return std::nullopt;
    std::optional<QByteArray> bytes = readAll(file(name));
    if (!bytes || bytes->size() != size.toInteger() || sha256Hex(*bytes) != sha.toString())
        return std::nullopt;
    return bytes;
}

// Runs before anything is written, so a rejected download leaves the stored copy as it was. Kinds
// other than XML and PDF are checked for emptiness, digest and size only.
void EracDocumentStore::checkFetched(const QByteArray& bytes, const QString& kind, const QString& expectedHash,
                                     std::optional<qint64> expectedSize)
{
    if (bytes.isEmpty())
        throw AppError(QStringLiteral("Preuzet je prazan dokument."));
    if (!expectedHash.isEmpty() && expectedHash != sha256Hex(bytes))
        throw AppError(QStringLiteral("XML2 kontrolni zbir nije ispravan."));
    if (expectedSize && *expectedSize != bytes.size())
        throw AppError(QStringLiteral("XML2 veličina nije ispravna."));
    if (kind == u"xml2" || kind == u"xml") {
        QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        // The decoder works only when its result is turned into a QString, so this line must come
        // before hasError(). Stateless makes a character cut off at the end an error too.
        const QString text = strict(bytes);
        if (strict.hasError())
            throw AppError(QStringLiteral("XML dokument nije ispravan UTF-8 tekst."));
        if (bytes.size() > kMaxXmlBytes)
            throw AppError(QStringLiteral("XML dokument je veći od 50 MiB."));
        // pugixml skips a DOCTYPE by default instead of failing, hence this search of the raw
        // bytes. It also refuses a document that has the text in a comment.
        if (bytes.contains("<!DOCTYPE"))
            throw AppError(QStringLiteral("XML dokument sa DOCTYPE deklaracijom nije dozvoljen."));
        pugi::xml_document doc;
        const pugi::xml_parse_result parsed =
            doc.load_buffer(bytes.constData(), size_t(bytes.size()), pugi::parse_default, pugi::encoding_utf8);
        if (!parsed || !doc.document_element())
            throw AppError(QStringLiteral("XML dokument nije ispravan: %1 (bajt %2).")
                               .arg(QString::fromUtf8(parsed ? "nema korenskog elementa" : parsed.description()))
                               .arg(parsed.offset));
        if (!zuvXmlDepthWithin(doc))
            throw AppError(QStringLiteral("XML dokument nije ispravan: previše ugnježdenih elemenata (najviše %1).")
                               .arg(kZuvXmlMaxDepth));
    } else if (kind == u"pdf") {
        if (!QString::fromUtf8(bytes.left(5)).startsWith(QStringLiteral("%PDF")))
            throw AppError(QStringLiteral("Server nije vratio PDF dokument."));
    }
}

// Writes a temporary file in the target's own folder, forces it to disk and renames it over the
// target; a rename cannot cross file systems. QFile::rename would refuse an existing target, so
// std::rename is used.
void EracDocumentStore::atomicWrite(const QString& target, const QByteArray& bytes) const
{
    if (m_closed)
        throw AppError(kStopped);
    if (!QDir().mkpath(QFileInfo(target).absolutePath()))
        throw AppError(QStringLiteral("Folder lokalnih SEF dokumenata ne može da se napravi."));
    const QString temporary = QStringLiteral("%1.part.%2.%3")
                                  .arg(target)
                                  .arg(QCoreApplication::applicationPid())
                                  .arg(temporarySequence().fetch_add(1));
    QFile f(temporary);
    // Throws on every call, so nothing after it runs. The error text is built by the caller before
    // close() can change it.
    const auto fail = [&](const QString& message) {
        f.close();
        QFile::remove(temporary);
        throw AppError(message);
    };
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        fail(QStringLiteral("Lokalni SEF dokument ne može da se upiše: %1").arg(f.errorString()));
    // flush() hands Qt's buffer to the system and fsync() puts it on disk; renaming earlier could
    // leave the target incomplete after a power loss.
    if (f.write(bytes) != bytes.size() || !f.flush() || ::fsync(f.handle()) != 0)
        fail(QStringLiteral("Lokalni SEF dokument ne može da se upiše: %1").arg(f.errorString()));
    f.close();
    if (m_closed)
        fail(kStopped);
    // rename(2) replaces the target in one step, so a reader sees the old file or the new one.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        fail(QStringLiteral("Lokalni SEF dokument ne može da se upiše."));
    QFile::remove(temporary);
}

// The parameters are taken by value because the coroutine outlives the call that made it.
// expectedSize is tested on downloaded bytes only; a stored copy is accepted without it.
QCoro::Task<QByteArray> EracDocumentStore::load(QString direction, QString environment, QString invoiceId, QString kind,
                                                Fetch fetch, QString expectedHash, std::optional<qint64> expectedSize)
{
    if (m_closed)
        throw AppError(kSessionChanged);
    const QString name = documentName(direction, environment, invoiceId, kind);
    if (std::optional<QByteArray> stored = read(direction, environment, invoiceId, kind, expectedHash))
        co_return *stored;
    // Someone else's download of the same document: wait for it, then look at the disk again,
    // since that download may have stored another digest than this caller expects.
    while (m_pending.contains(name)) {
        QFuture<Outcome> running = m_pending.value(name).done;
        co_await running;
        const Outcome other = running.result();
        // Another caller's failure is passed on only from a closed store. Otherwise the first
        // waiter to resume finds no entry and downloads for itself, while the rest find its entry
        // and wait again.
        if (!other.error.isEmpty() && m_closed)
            throw AppError(other.error);
        if (std::optional<QByteArray> stored = read(direction, environment, invoiceId, kind, expectedHash))
            co_return *stored;
    }
    // Nothing is awaited between the check of m_pending and the insert, so two callers on the UI
    // thread cannot both start a download.
    QPromise<Outcome> promise;
    promise.start();
    const QFuture<Outcome> mine = promise.future();
    const quint64 serial = ++m_downloads;
    m_pending.insert(name, Download{serial, mine});
    Outcome outcome;
    // Errors are held in outcome so that the entry is removed and the future finished in either
    // case; a stale entry would keep later loads of this document from downloading.
    try {
        QCoro::Task<QByteArray> download = fetch();
        const QByteArray bytes = co_await std::move(download);
        checkFetched(bytes, kind, expectedHash, expectedSize);
        // The document goes first: if writing stops before the record, a record of other bytes
        // does not fit and read() reports a miss.
        atomicWrite(file(name), bytes);
        const QJsonObject check{{"sha256", sha256Hex(bytes)}, {"size", bytes.size()}};
        atomicWrite(meta(name), QJsonDocument(check).toJson(QJsonDocument::Compact));
        outcome.bytes = bytes;
    } catch (const AppError& e) {
        outcome.error = e.message();
    } catch (const std::exception& e) {
        outcome.error = QString::fromUtf8(e.what());
    }
    // Removed before the promise finishes, so that a waiter does not meet the finished entry
    // again. An absent entry has serial 0, which no download has, as they count from 1.
    if (m_pending.value(name).serial == serial)
        m_pending.remove(name);
    promise.addResult(outcome);
    promise.finish();
    if (!outcome.error.isEmpty())
        throw AppError(outcome.error);
    co_return outcome.bytes;
}

void EracDocumentStore::setEnvironment(const QString& environment)
{
    if (environment != u"D" && environment != u"M")
        throw AppError(kUnknownEnvironment);
    atomicWrite(m_directory + QStringLiteral("/environment.json"),
                QJsonDocument(QJsonObject{{"eserv", environment}}).toJson(QJsonDocument::Compact));
}

QString EracDocumentStore::environment() const
{
    const std::optional<QByteArray> bytes = readAll(m_directory + QStringLiteral("/environment.json"));
    if (!bytes)
        return {};
    const QJsonValue v = QJsonDocument::fromJson(*bytes).object().value(QStringLiteral("eserv"));
    return v.isString() ? v.toString() : QString();
}

void EracDocumentStore::invalidate(const QString& direction, const QString& environment, const QString& invoiceId)
{
    // The document file stays and is overwritten by the next load; a record already absent is no
    // error.
    QFile::remove(meta(documentName(direction, environment, invoiceId, QStringLiteral("xml2"))));
}

QString EracDocumentStore::localPath(const QString& direction, const QString& environment, const QString& invoiceId) const
{
    const QString kind = QStringLiteral("xml2");
    if (!read(direction, environment, invoiceId, kind))
        return {};
    return file(documentName(direction, environment, invoiceId, kind));
}

} // namespace zuv
