/*
 * Keeps local files equal to a signed manifest and hands out content only when its size and
 * SHA-256 match the manifest entry. A read tries the local file, then a content cache named by
 * digest, then the server, and readers of one path share one fetch. Lookups and reads begin with
 * load(), because the manifest accepted into m_state decides which paths exist; paths that only
 * the fallback store lists are passed on to it. synchronize() gets a manifest, compares local
 * files by stamp and digest, reads those that differ, and saves its records last.
 */
#include "app/assets/zuv_asset_store.h"

#include "app/assets/zuv_asset_trust.h"
#include "app/server/net_client.h"
#include "platform/app_error.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QUrl>

#include <QCoro/QCoroSignal>

#include <sodium.h>

#include <chrono>
#include <exception>
#include <filesystem>
#include <memory>
#include <system_error>

#ifdef Q_OS_LINUX
#include <sys/stat.h>
#endif

namespace zuv::assets {
namespace {

// Being noreturn lets functions such as readLocal() end with a call to it and no return statement.
[[noreturn]] void fail(const QString& message)
{
    throw AppError(message);
}

// A local file as the comparison sees it: whether it is there, its size, and its stamp (modification
// and change time in microseconds and the size, as the file system reports them).
struct LocalStamp
{
    bool exists = false;
    // An entry without a size also reads as -1, which is why matches() tests exists before it
    // compares sizes.
    qint64 size = -1;
    QString text;
};

// Builds "modified|changed|size". A modification time of 5 s and 250,000 ns becomes 5000250
// microseconds. The change time matters because install() sets the modification time to the
// manifest's, so a rewrite of equal size could otherwise look the same.
LocalStamp stampOf(const QString& path)
{
    LocalStamp stamp;
#ifdef Q_OS_LINUX
    // Microseconds: a file rewritten within the same millisecond still gets a new stamp.
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return stamp;
    const auto micros = [](const timespec& t) { return qint64(t.tv_sec) * 1'000'000 + t.tv_nsec / 1000; };
    stamp.size = qint64(st.st_size);
    stamp.text = QString::number(micros(st.st_mtim)) + QLatin1Char('|') + QString::number(micros(st.st_ctim)) + QLatin1Char('|')
        + QString::number(stamp.size);
#else
    const QFileInfo info(path);
    if (!info.exists())
        return stamp;
    stamp.size = info.size();
    // Milliseconds are multiplied by 1000 so that both branches write the same unit.
    stamp.text = QString::number(info.lastModified().toMSecsSinceEpoch() * 1000) + QLatin1Char('|')
        + QString::number(info.metadataChangeTime().toMSecsSinceEpoch() * 1000) + QLatin1Char('|') + QString::number(info.size());
#endif
    stamp.exists = true;
    return stamp;
}

// Files seen by any store of the process: lower-cased absolute path -> stamp, digest.
QHash<QString, QPair<QString, QString>>& observed()
{
    // Shared by the stores of the process and not locked, so the stores have to work on one
    // thread.
    static QHash<QString, QPair<QString, QString>> files;
    return files;
}

void observe(const QString& path, const QString& stamp, const QString& sha)
{
    // Dropping the whole table keeps memory bounded and costs only time: matches() then falls back
    // to the inventory or hashes the file again.
    if (observed().size() >= 50'000)
        observed().clear();
    observed().insert(QFileInfo(path).absoluteFilePath().toLower(), {stamp, sha});
}

// Hashes in a stream, so a large file is not held in memory. The result is empty when the file
// cannot be opened.
QString streamedSha(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return QString::fromLatin1(hash.result().toHex());
}

QString requestFailure(const AssetReply& reply)
{
    return QStringLiteral("Usklađivanje fajlova (") + QString::number(reply.status) + QStringLiteral("): ")
        + QString::fromUtf8(reply.body);
}

// Checks only that the bytes are a JSON object. Callers pass the result to acceptManifest, which
// judges the content.
QJsonObject parseEnvelope(const QByteArray& bytes)
{
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        fail(QStringLiteral("Potpisani manifest nije ispravnog oblika."));
    return doc.object();
}

// 24 random bytes become 32 Base64 characters with no padding, since 24 divides by 3.
// sodium_init() returns 1 when it has already run, so only a negative value is a failure.
QString nonce()
{
    QByteArray bytes(24, '\0');
    if (sodium_init() < 0)
        fail(QStringLiteral("Generator slučajnih brojeva nije dostupan."));
    randombytes_buf(bytes.data(), size_t(bytes.size()));
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding));
}

// Tells the readers waiting for a shared read that it has ended.
class ReadSettled : public QObject
{
    Q_OBJECT

signals:
    void settled();
};

} // namespace

// State of one fetch, shared by the reader that started it and those that joined it. Once finished
// is true, either error is set or bytes holds the content.
struct ZuvAssetStore::PendingRead
{
    ReadSettled signal;
    bool finished = false;
    QByteArray bytes;
    std::exception_ptr error;
};

// Writes to a temporary name beside the target, such as "A.PDF.<microseconds>.download", so that
// the rename stays inside one folder. Missing parent folders are created first.
void replaceAssetFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    const qint64 micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    const QString temp = path + QLatin1Char('.') + QString::number(micros) + QStringLiteral(".download");
    QFile out(temp);
    // A short write, for example on a full disk, counts as a failure, so a truncated file does not
    // replace the target.
    bool ok = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.flush();
    // Closed before the rename because Windows does not let a file opened this way be renamed.
    out.close();
    // One rename over the target: a reader sees the old file or the new one, never none, and a
    // failed rename leaves the old file in place.
    std::error_code error;
    if (ok)
        std::filesystem::rename(QFileInfo(temp).filesystemFilePath(), QFileInfo(path).filesystemFilePath(), error);
    if (!ok || error) {
        QFile::remove(temp);
        fail(QStringLiteral("Fajl nije sačuvan: ") + path);
    }
}

ZuvAssetStore::ZuvAssetStore(Config config, Transport transport)
    : m_config(std::move(config))
    , m_transport(transport ? std::move(transport) : httpTransport(m_config.identity.server, m_config.token))
    , m_clock([] { return QDateTime::currentSecsSinceEpoch(); })
{
    // The server address is part of id(), so without this a trailing slash would give the same
    // server a second manifest file.
    while (m_config.identity.server.endsWith(QLatin1Char('/')))
        m_config.identity.server.chop(1);
}

ZuvAssetStore::Transport ZuvAssetStore::httpTransport(const QString& server, const QString& token)
{
    // One client for the store's lifetime, so that the downloads of a synchronisation reuse the
    // connection instead of opening one per file. It is made with the first request.
    auto client = std::make_shared<std::shared_ptr<server::NetClient>>();
    // Both arguments are taken by value so that they live in the coroutine frame and not in the
    // caller's.
    return [server, token, client](QString operation, QJsonObject body) -> QCoro::Task<AssetReply> {
        if (!*client)
            *client = server::NetClient::open();
        // Held by the request itself: the transport may go while the reply is on its way.
        const std::shared_ptr<server::NetClient> net = *client;
        if (!net)
            fail(server::NetClient::missingMessage());
        server::NetRequest request;
        request.method = "POST";
        request.asPost = true;
        request.url = QUrl(server + QStringLiteral("/rob/reports/local/assets/") + operation);
        request.transferTimeoutMs = 90'000;
        // The prefix is added only when the token lacks it, in whatever letter case it is written.
        const QString bearer = token.toLower().startsWith(QLatin1String("bearer ")) ? token : QStringLiteral("Bearer ") + token;
        request.headers = {{"Content-Type", "application/json"}, {"Authorization", bearer.toUtf8()}};
        request.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
        const std::unique_ptr<server::NetTransfer> transfer = net->start(request);
        server::NetTransfer::Finished finished = transfer->finished();
        // After this wait only locals of the coroutine are used. The captures belong to the
        // lambda, which may be gone by then, so do not read them below.
        const server::NetReply reply = co_await finished;
        // No status means that no HTTP answer came. Error statuses are returned as replies,
        // because callers treat 409 and 422 in their own way.
        if (!reply.status)
            fail(QStringLiteral("Server nije dostupan: ") + reply.errorText);
        AssetReply result{*reply.status, reply.body};
        co_return result;
    };
}

// Hashes the settings that tell one store's manifest from another's. The order, the empty fifth
// part and the word "null" for a missing root all keep the parts in place; changing any of them
// changes the ids, and manifests already on disk would no longer be found.
QString ZuvAssetStore::id() const
{
    const ZuvAssetIdentity& i = m_config.identity;
    QStringList parts = {i.server, QStringLiteral("login"), padId(i.user), i.oper, QString(), m_config.aplRoot};
    for (const char* area : {"SYS", "DOC", "TRANSFER", "TEMPLATE"})
        parts.append(m_config.roots.value(QLatin1String(area), QStringLiteral("null")));
    QString text = parts.join(QLatin1Char('|'));
    // "all" adds nothing, "firm" adds "|firm|" and the padded firm number, and another
    // distribution adds just its own name. Firms therefore get separate manifests.
    if (i.distribution != QLatin1String("all"))
        text += QLatin1Char('|') + i.distribution;
    if (i.distribution == QLatin1String("firm"))
        text += QLatin1Char('|') + padId(i.firm);
    return sha256Hex(text.toUtf8());
}

QString ZuvAssetStore::manifestFile() const
{
    return m_config.supportFolder + QStringLiteral("/zuv_manifests/") + id() + QStringLiteral(".json");
}

// The name is the digest, so files with equal content at different paths share one cached copy.
QString ZuvAssetStore::contentFile(const QString& sha) const
{
    return m_config.supportFolder + QStringLiteral("/zuv_asset_content/") + sha;
}

// Maps a manifest path to a place on disk and refuses symbolic links on the way. With aplRoot
// "/data/apl", "APL/X/Y.APL" becomes "/data/apl/X/Y.APL", and "DOC/A.PDF" with no DOC root set
// becomes "/data/DOC/A.PDF". The path must already have passed safeAssetPath, since the segments
// are joined here without a further look.
QString ZuvAssetStore::localFile(const QString& safePath) const
{
    const QStringList segments = safePath.split(QLatin1Char('/'));
    const QString area = segments.first();
    QString root = area == QLatin1String("APL") ? m_config.aplRoot : m_config.roots.value(area);
    if (root.isEmpty())
        root = QFileInfo(m_config.aplRoot).path() + QLatin1Char('/') + area;
    // The set of checked folders is consulted only during a scan. At other times the link tests
    // are repeated, because a folder may have been replaced since.
    if (!m_scanning || !m_checkedFolders.contains(root)) {
        if (QFileInfo(root).isSymLink())
            fail(QStringLiteral("Folder ne sme biti simbolička veza"));
        if (QFileInfo::exists(root))
            m_checkedFolders.insert(root);
    }
    QString path = root;
    for (qsizetype i = 1; i < segments.size(); ++i) {
        path += QLatin1Char('/') + segments[i];
        // During one scan a folder found to be a real folder is not tested again for each file in it.
        const bool folder = i + 1 < segments.size();
        if (m_scanning && folder && m_checkedFolders.contains(path))
            continue;
        const QFileInfo info(path);
        if (info.isSymLink())
            fail(QStringLiteral("Fajl ne sme biti simbolička veza"));
        // A folder that does not exist yet stays out of the set, so it is tested again once it has
        // been created.
        if (folder && info.isDir())
            m_checkedFolders.insert(path);
    }
    return path;
}

QString ZuvAssetStore::localPath(const QString& path) const
{
    return localFile(safeAssetPath(m_config.identity, m_state, path));
}

// The cheap size test comes first and saves hashing bytes of the wrong length. An entry without a
// size gives -1, which no byte array has.
bool ZuvAssetStore::valid(const QByteArray& bytes, const QJsonObject& entry) const
{
    return bytes.size() == entry.value(QLatin1String("size")).toInteger(-1)
        && sha256Hex(bytes) == entry.value(QLatin1String("sha256")).toString();
}

// The content is checked again on each use, so a damaged cache file counts as absent and
// putCache() writes it anew.
std::optional<QByteArray> ZuvAssetStore::cached(const QJsonObject& entry) const
{
    QFile file(contentFile(entry.value(QLatin1String("sha256")).toString()));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    return valid(bytes, entry) ? std::optional(bytes) : std::nullopt;
}

void ZuvAssetStore::putCache(const QByteArray& bytes, const QJsonObject& entry)
{
    if (!valid(bytes, entry))
        fail(QStringLiteral("Fajl je promenjen tokom provere: ") + entry.value(QLatin1String("path")).toString());
    if (!cached(entry))
        replaceAssetFile(contentFile(entry.value(QLatin1String("sha256")).toString()), bytes);
}

// Writes the file, gives it the manifest's modification time and records its digest. The stamp is
// taken last because setting the time changes it; an earlier stamp would make the next matches()
// hash the file again.
void ZuvAssetStore::install(const QByteArray& bytes, const QJsonObject& entry)
{
    const QString path = localPath(entry.value(QLatin1String("path")).toString());
    replaceAssetFile(path, bytes);
    QFile file(path);
    if (file.open(QIODevice::ReadWrite)) {
        const QDateTime modified = QDateTime::fromString(entry.value(QLatin1String("modified")).toString(), Qt::ISODateWithMs);
        if (modified.isValid())
            file.setFileTime(modified, QFileDevice::FileModificationTime);
    }
    file.close();
    // Must come before the insert below: loading later would put the older record from disk over
    // the new one.
    loadInventory();
    const QString stamp = stampOf(path).text;
    const QString sha = entry.value(QLatin1String("sha256")).toString();
    m_inventory.insert(entry.value(QLatin1String("path")).toString(), {stamp, sha});
    observe(path, stamp, sha);
}

void ZuvAssetStore::loadInventory()
{
    if (m_inventoryLoaded)
        return;
    // Set before the file is opened, so a missing inventory is looked for once. Unreadable JSON
    // gives an empty inventory, which costs extra hashing but no wrong answers.
    m_inventoryLoaded = true;
    QFile file(manifestFile() + QStringLiteral(".local"));
    if (!file.open(QIODevice::ReadOnly))
        return;
    const QJsonObject object = QJsonDocument::fromJson(file.readAll()).object();
    for (auto it = object.begin(); it != object.end(); ++it) {
        const QJsonObject r = it.value().toObject();
        m_inventory.insert(it.key(), {r.value(QLatin1String("stamp")).toString(), r.value(QLatin1String("sha256")).toString()});
    }
}

void ZuvAssetStore::writeInventory()
{
    QJsonObject object;
    for (auto it = m_inventory.constBegin(); it != m_inventory.constEnd(); ++it)
        object.insert(it.key(), QJsonObject{{"stamp", it.value().first}, {"sha256", it.value().second}});
    replaceAssetFile(manifestFile() + QStringLiteral(".local"), QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Tells whether the local file has the manifest's content, hashing only when it must. A 10-byte
// file listed with 12 bytes fails on size alone. A digest known for the same stamp is reused,
// first from the process-wide table and then from this store's inventory.
bool ZuvAssetStore::matches(const QJsonObject& entry)
{
    loadInventory();
    const QString path = localPath(entry.value(QLatin1String("path")).toString());
    const LocalStamp local = stampOf(path);
    if (!local.exists || local.size != entry.value(QLatin1String("size")).toInteger(-1))
        return false;
    const QString& stamp = local.text;
    const QString key = QFileInfo(path).absoluteFilePath().toLower();
    QString digest;
    if (const auto seen = observed().constFind(key); seen != observed().constEnd() && seen->first == stamp)
        digest = seen->second;
    else if (const auto known = m_inventory.constFind(entry.value(QLatin1String("path")).toString());
             known != m_inventory.constEnd() && known->first == stamp)
        digest = known->second;
    if (digest.isEmpty()) {
        digest = streamedSha(path);
        // Adds only to counters that already exist; synchronize() creates them before its scan.
        for (auto& [name, value] : m_stats) {
            if (name == QLatin1String("hashed_files"))
                ++value;
            else if (name == QLatin1String("hashed_bytes"))
                value += local.size;
        }
        // If the file changed while it was being hashed, the digest may fit neither version. It is
        // then reported as different and nothing is recorded.
        if (stampOf(path).text != stamp)
            return false;
    }
    // Recorded even when the digest differs from the manifest, because the record describes the
    // local file. An unchanged file then need not be hashed again.
    m_inventory.insert(entry.value(QLatin1String("path")).toString(), {stamp, digest});
    observe(path, stamp, digest);
    return digest == entry.value(QLatin1String("sha256")).toString();
}

// The first call reads the manifest from disk, and later calls only check that its confirmation
// has not expired. The fallback is loaded first because lookups may go on to it.
void ZuvAssetStore::load()
{
    if (m_config.fallback)
        m_config.fallback->load();
    if (!m_state.envelope) {
        QFile file(manifestFile());
        if (!file.open(QIODevice::ReadOnly))
            fail(QStringLiteral("Nema potpisanog manifesta. Ponovite prijavu i usklađivanje fajlova."));
        // A manifest from disk goes through the same acceptManifest as one from the server.
        acceptManifest(m_config.identity, m_state, parseEnvelope(file.readAll()), m_clock());
    } else if (m_state.expiry && m_clock() >= *m_state.expiry) {
        fail(QStringLiteral("Potvrda ključa lokalnog servera je istekla. Ponovite prijavu."));
    }
}

// Keys are upper-cased, while the result is the spelling in the manifest entry, so a request in
// another letter case can still find its file. This store's own entry wins over the fallback's.
std::optional<QString> ZuvAssetStore::canonical(const QString& path)
{
    load();
    const QString key = safeAssetPath(m_config.identity, m_state, path).toUpper();
    const auto it = m_state.files.constFind(key);
    if (it == m_state.files.constEnd())
        return m_config.fallback ? m_config.fallback->canonical(path) : std::nullopt;
    return it->value(QLatin1String("path")).toString();
}

// False when neither store lists the path, so the caller then reports it missing itself. Callers
// run load() first, since this reads m_state directly.
bool ZuvAssetStore::listedOnlyInFallback(const QString& path)
{
    return m_config.fallback && !m_state.files.contains(safeAssetPath(m_config.identity, m_state, path).toUpper())
        && m_config.fallback->canonical(path);
}

// Finds the most specific copy of a name. For area DOC, name "a\b.pdf" and a firm, it tries
// "DOC/FIRMA_<firm>/a/b.pdf", then "DOC/USER_<user>/a/b.pdf", then "DOC/a/b.pdf", with padded ids.
// Each try includes the fallback, so a firm copy there wins over a common copy here.
std::optional<QString> ZuvAssetStore::resolve(const QString& area, const QString& rawName, const QString& firmId)
{
    load();
    QString name = rawName;
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList candidates;
    // A name that already says whose copy it is gets no substitute from another folder.
    if (name.startsWith(QLatin1String("FIRMA_"), Qt::CaseInsensitive) || name.startsWith(QLatin1String("USER_"), Qt::CaseInsensitive)) {
        candidates = {name};
    } else {
        // A firm passed by the caller takes precedence over the store's own; with neither, the
        // firm step is left out.
        const QString firm = firmId.isEmpty() ? m_config.identity.firm : firmId;
        if (!firm.isEmpty())
            candidates.append(QStringLiteral("FIRMA_") + padId(firm) + QLatin1Char('/') + name);
        candidates.append(QStringLiteral("USER_") + padId(m_config.identity.user) + QLatin1Char('/') + name);
        candidates.append(name);
    }
    for (const QString& c : candidates) {
        if (const auto found = canonical(area + QLatin1Char('/') + c))
            return found;
    }
    return std::nullopt;
}

// The common part of the manifest and file requests. The fields follow the same distribution cases
// as id(), so a manifest is stored under the scope it was requested for.
QJsonObject ZuvAssetStore::requestBody() const
{
    QJsonObject body{{"login_scope", true}};
    if (m_config.identity.distribution != QLatin1String("all"))
        body.insert(QStringLiteral("distribution"), m_config.identity.distribution);
    if (m_config.identity.distribution == QLatin1String("firm"))
        body.insert(QStringLiteral("asset_firm"), m_config.identity.firm);
    return body;
}

QCoro::Task<QByteArray> ZuvAssetStore::read(QString path)
{
    load();
    if (listedOnlyInFallback(path)) {
        QCoro::Task<QByteArray> reading = m_config.fallback->read(path);
        QByteArray bytes = co_await reading;
        co_return bytes;
    }
    const QString key = safeAssetPath(m_config.identity, m_state, path).toUpper();
    const auto it = m_state.files.constFind(key);
    if (it == m_state.files.constEnd())
        fail(QStringLiteral("Fajl nije u potpisanom manifestu: ") + path);
    // The entry is handed over as a copy, because a manifest accepted during the wait may replace
    // m_state.files and end this iterator.
    QCoro::Task<QByteArray> reading = sharedRead(key, *it);
    QByteArray bytes = co_await reading;
    co_return bytes;
}

// The first reader of a path does the fetch, and later ones wait for its bytes or its exception.
// The key must be the upper-cased path, or readers of one file would not meet.
QCoro::Task<QByteArray> ZuvAssetStore::sharedRead(QString key, QJsonObject entry)
{
    // Readers of a path that is being read wait for that read instead of fetching it again.
    if (const auto it = m_pending.constFind(key); it != m_pending.constEnd()) {
        // The local shared pointer keeps the signal and the result alive after the fetching reader
        // has removed the map entry.
        const std::shared_ptr<PendingRead> pending = *it;
        if (!pending->finished) {
            auto waiting = qCoro(&pending->signal, &ReadSettled::settled);
            co_await waiting;
        }
        if (pending->error)
            std::rethrow_exception(pending->error);
        // A copy: QCoro's Task moves from a non-const value handed to co_return.
        QByteArray bytes = pending->bytes;
        co_return bytes;
    }
    const auto pending = std::make_shared<PendingRead>();
    // Entered before the first wait, so that a reader arriving during the fetch finds it.
    m_pending.insert(key, pending);
    try {
        QCoro::Task<QByteArray> reading = readEntry(std::move(entry), true);
        pending->bytes = co_await reading;
    } catch (...) {
        // Kept instead of thrown at once, so that the entry is still removed and the waiting
        // readers are woken with the same error.
        pending->error = std::current_exception();
    }
    // The entry goes before the signal is sent. A reader that wakes up to an error and tries again
    // then starts a new fetch and does not join the ended one.
    if (m_pending.value(key) == pending)
        m_pending.remove(key);
    pending->finished = true;
    emit pending->signal.settled();
    if (pending->error)
        std::rethrow_exception(pending->error);
    QByteArray bytes = pending->bytes;
    co_return bytes;
}

QCoro::Task<QByteArray> ZuvAssetStore::readApl(QString name)
{
    QCoro::Task<QByteArray> reading = read(QStringLiteral("APL/") + name);
    QByteArray bytes = co_await reading;
    co_return bytes;
}

// Returns the path of a local copy, or nothing when the name is not listed. The bytes from read()
// are dropped: it is called to put a valid file at that path first. A name listed only in the
// fallback gets a path from that store's folders.
QCoro::Task<std::optional<QString>> ZuvAssetStore::lookupApl(QString name)
{
    load();
    const QString path = QStringLiteral("APL/") + name;
    if (listedOnlyInFallback(path)) {
        QCoro::Task<std::optional<QString>> looking = m_config.fallback->lookupApl(name);
        std::optional<QString> found = co_await looking;
        co_return found;
    }
    const std::optional<QString> listed = canonical(path);
    if (!listed)
        co_return std::nullopt;
    QCoro::Task<QByteArray> reading = read(*listed);
    co_await reading;
    co_return localPath(*listed);
}

QCoro::Task<> ZuvAssetStore::refreshFiles(QStringList paths)
{
    if (m_config.fallback) {
        // The fallback holds the common files; this store only its firm's APL and SYS copies.
        QStringList common;
        QStringList own;
        // The prefixes are compared with case, so "APL/x" stays here while "apl/x" would go to the
        // fallback.
        for (const QString& path : std::as_const(paths))
            (path.startsWith(QLatin1String("APL/")) || path.startsWith(QLatin1String("SYS/")) ? own : common).append(path);
        if (!common.isEmpty()) {
            QCoro::Task<> refreshing = m_config.fallback->refreshFiles(common);
            co_await refreshing;
        }
        // With nothing of its own to refresh, the store skips the manifest request.
        if (own.isEmpty())
            co_return;
        paths = own;
    }
    const QString operation = QStringLiteral("manifest");
    QCoro::Task<AssetReply> sending = m_transport(operation, requestBody());
    const AssetReply reply = co_await sending;
    if (reply.status != 200)
        fail(requestFailure(reply));
    // The new manifest must be accepted before the reads, which check files against its entries.
    acceptManifest(m_config.identity, m_state, parseEnvelope(reply.body), m_clock());
    for (const QString& path : std::as_const(paths)) {
        QCoro::Task<QByteArray> reading = read(path);
        co_await reading;
    }
    // Written only after all the reads succeed. If one fails, the manifest on disk remains the
    // earlier one.
    replaceAssetFile(manifestFile(), QJsonDocument(*m_state.envelope).toJson(QJsonDocument::Compact));
}

// Tries the local file, the cache and the server in that order. mayRefresh allows one new manifest
// if the server answers 409.
QCoro::Task<QByteArray> ZuvAssetStore::readEntry(QJsonObject entry, bool mayRefresh)
{
    const QString path = localPath(entry.value(QLatin1String("path")).toString());
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        if (valid(bytes, entry)) {
            // A valid local file also fills the cache, so it can be restored later without a
            // download.
            putCache(bytes, entry);
            co_return bytes;
        }
    }
    if (const auto copy = cached(entry)) {
        install(*copy, entry);
        co_return *copy;
    }
    // Tested only once a download is needed, so valid local and cached files can be read under a
    // manifest without this protocol.
    if (!m_state.envelope || m_state.envelope->value(QLatin1String("file_protocol")).toInt() != 2)
        fail(QStringLiteral("API treba ažurirati za preuzimanje fajlova preko kratkog zahteva. Lokalni ispravni fajlovi ostaju dostupni."));
    QJsonObject body = requestBody();
    // Names the manifest that the entry came from. A 409 reply to this is handled below by
    // fetching a newer one.
    body.insert(QStringLiteral("manifest_id"), m_state.manifestId);
    body.insert(QStringLiteral("manifest_issued"), m_state.issued);
    if (!m_state.revision.isEmpty())
        body.insert(QStringLiteral("revision"), m_state.revision);
    body.insert(QStringLiteral("path"), entry.value(QLatin1String("path")));
    stat(QStringLiteral("downloads"), 1);
    const QString operation = QStringLiteral("file");
    QCoro::Task<AssetReply> sending = m_transport(operation, body);
    const AssetReply reply = co_await sending;
    if (reply.status == 409 && mayRefresh) {
        QJsonObject refresh = requestBody();
        refresh.insert(QStringLiteral("revision_protocol"), 1);
        refresh.insert(QStringLiteral("refresh"), true);
        const QString manifestOperation = QStringLiteral("manifest");
        QCoro::Task<AssetReply> refreshing = m_transport(manifestOperation, refresh);
        const AssetReply fresh = co_await refreshing;
        if (fresh.status != 200)
            fail(requestFailure(fresh));
        acceptManifest(m_config.identity, m_state, parseEnvelope(fresh.body), m_clock());
        // The entry is looked up again because its size and digest may have changed, and checking
        // new content against the old ones would reject it.
        const QString key = safeAssetPath(m_config.identity, m_state, entry.value(QLatin1String("path")).toString()).toUpper();
        if (!m_state.files.contains(key))
            fail(QStringLiteral("Fajl je uklonjen sa servera"));
        const QJsonObject newEntry = m_state.files.value(key);
        // Passing false ends the recursion: a second 409 is reported as an ordinary request
        // failure.
        QCoro::Task<QByteArray> again = readEntry(newEntry, false);
        const QByteArray bytes = co_await again;
        replaceAssetFile(manifestFile(), QJsonDocument(*m_state.envelope).toJson(QJsonDocument::Compact));
        co_return bytes;
    }
    if (reply.status != 200)
        fail(requestFailure(reply));
    if (!valid(reply.body, entry))
        fail(QStringLiteral("Preuzeti fajl nije ispravan: ") + entry.value(QLatin1String("path")).toString());
    // The cache is filled before the file is installed. If installing fails, for example because
    // the target cannot be replaced, the next read can use the cache without another download.
    putCache(reply.body, entry);
    install(reply.body, entry);
    co_return reply.body;
}

// The counterpart of read() for callers that cannot wait: it uses the local file or the cache and
// makes no request. When neither is valid it fails.
QByteArray ZuvAssetStore::readLocal(const QString& path)
{
    load();
    if (listedOnlyInFallback(path))
        return m_config.fallback->readLocal(path);
    const QString safe = safeAssetPath(m_config.identity, m_state, path);
    const QString file = localFile(safe);
    const auto it = m_state.files.constFind(safe.toUpper());
    if (it == m_state.files.constEnd())
        fail(QStringLiteral("Tema pomoći nije navedena u sinhronizovanoj listi: ") + path
             + QStringLiteral(". Proverite naziv teme povezan sa dijalogom."));
    QFile local(file);
    if (local.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = local.readAll();
        if (valid(bytes, *it))
            return bytes;
    }
    if (const auto copy = cached(*it)) {
        install(*copy, *it);
        return *copy;
    }
    fail(QStringLiteral("Lokalni Help fajl nije ispravan ili nije preuzet: ") + file + QStringLiteral(". Ponovite Update pri prijavi."));
}

// Adds to a counter or creates it at the end of the list, so the log fields keep the order in
// which they were first used.
void ZuvAssetStore::stat(const QString& name, qint64 value)
{
    for (auto& [key, v] : m_stats) {
        if (key == name) {
            v += value;
            return;
        }
    }
    m_stats.append({name, value});
}

// Appends one JSON object per line. Counter names are written without escaping, so a new one must
// not contain quotes or backslashes. When the log cannot be opened, the line is dropped and the
// synchronisation goes on.
void ZuvAssetStore::appendLog()
{
    const QUrl server(m_config.identity.server);
    QString line = QStringLiteral("{\"at\":\"") + QDateTime::currentDateTime().toString(Qt::ISODateWithMs) + QStringLiteral("\",\"server\":\"")
        + server.host() + (server.port() != -1 ? QLatin1Char(':') + QString::number(server.port()) : QString())
        + QStringLiteral("\",\"distribution\":\"") + m_config.identity.distribution + QStringLiteral("\",\"firm\":\"")
        + m_config.identity.firm + QLatin1Char('"');
    for (const auto& [name, value] : m_stats)
        line += QStringLiteral(",\"") + name + QStringLiteral("\":") + QString::number(value);
    line += QStringLiteral("}\n");
    QDir().mkpath(m_config.supportFolder + QStringLiteral("/zuv_manifests"));
    QFile file(m_config.supportFolder + QStringLiteral("/zuv_manifests/asset_sync.log"));
    if (file.open(QIODevice::Append))
        file.write(line.toUtf8());
}

// Brings the local files in line with the server's manifest. It asks for the manifest, leaves
// early when a recent run already covered the same revision, and otherwise scans, reads the
// differing files and saves its records. An empty status callback is allowed.
QCoro::Task<> ZuvAssetStore::synchronize(Status status)
{
    auto say = [&status](const QString& message, const QString& path, int done, int total) {
        if (status)
            status(message, path, done, total);
    };
    QElapsedTimer watch;
    watch.start();
    // Starts the counters at zero, both because matches() adds only to existing ones and so that
    // the log shows them when nothing was hashed.
    m_stats = {{QStringLiteral("hashed_files"), 0}, {QStringLiteral("hashed_bytes"), 0}, {QStringLiteral("downloads"), 0}};
    say(QStringLiteral("Provera serverske liste fajlova"), {}, 0, 0);
    try {
        load();
    } catch (const AppError&) {
        // No usable earlier manifest: the server sends the whole list.
        m_state.envelope.reset();
        // An empty revision keeps that field out of the request below. This path also serves an
        // expired confirmation and a fallback that fails to load; the fallback must be loadable by
        // the time files are read, since read() calls load() again.
        m_state.revision.clear();
        m_state.files.clear();
        m_state.order.clear();
    }
    m_state.requestNonce = nonce();
    QJsonObject body = requestBody();
    body.insert(QStringLiteral("revision_protocol"), 1);
    if (!m_state.revision.isEmpty())
        body.insert(QStringLiteral("revision"), m_state.revision);
    body.insert(QStringLiteral("request_nonce"), m_state.requestNonce);
    const QString operation = QStringLiteral("manifest");
    QCoro::Task<AssetReply> sending = m_transport(operation, body);
    const AssetReply reply = co_await sending;
    m_stats.append({QStringLiteral("manifest_ms"), watch.elapsed()});
    if (reply.status == 422)
        fail(QStringLiteral("API treba ažurirati za nadogradnju pre izbora firme."));
    if (reply.status != 200)
        fail(requestFailure(reply));
    say(QStringLiteral("Provera potpisa manifesta"), {}, 0, 0);
    const qint64 beforeSignature = watch.elapsed();
    acceptManifest(m_config.identity, m_state, parseEnvelope(reply.body), m_clock());
    m_stats.append({QStringLiteral("signature_ms"), watch.elapsed() - beforeSignature});

    bool markerCounts = false;
    QFile marker(manifestFile() + QStringLiteral(".ready"));
    if (marker.open(QIODevice::ReadOnly)) {
        const QJsonObject m = QJsonDocument::fromJson(marker.readAll()).object();
        const QDateTime checked = QDateTime::fromString(m.value(QLatin1String("checked")).toString(), Qt::ISODateWithMs);
        // An unreadable date gives -1, which fails the test below just as a date in the future
        // does.
        const qint64 age = checked.isValid() ? checked.msecsTo(QDateTime::currentDateTimeUtc()) : -1;
        // The marker counts for 24 hours and for its own revision only. Checked 23 hours ago
        // (82,800,000 ms) it still counts; after 25 hours (90,000,000 ms) the files are scanned
        // again.
        markerCounts = !m_state.revision.isEmpty() && m.value(QLatin1String("revision")).toString() == m_state.revision && age >= 0
            && age < 86'400'000;
    }
    // Skips the scan, so local changes are not looked for here, though a later read still checks
    // the file it opens. The folder test forces a scan when the APL folder has been deleted. The
    // marker is not renewed, so a full scan still comes round.
    if (m_state.unchanged && markerCounts && QFileInfo::exists(m_config.aplRoot)) {
        m_stats.append({QStringLiteral("revision_unchanged"), 1});
        m_stats.append({QStringLiteral("files"), m_state.order.size()});
        m_stats.append({QStringLiteral("changed"), 0});
        m_stats.append({QStringLiteral("scan_ms"), 0});
        m_stats.append({QStringLiteral("total_ms"), watch.elapsed()});
        appendLog();
        say(QStringLiteral("Fajlovi su usklađeni — revizija nije promenjena"), {}, 1, 1);
        co_return;
    }

    const qint64 scanStart = watch.elapsed();
    m_scanning = true;
    // Starts empty so that folders noted before this scan are tested for links again.
    m_checkedFolders.clear();
    QList<QJsonObject> changes;
    int compared = 0;
    const int total = int(m_state.order.size());
    for (int i = 0; i < total; ++i) {
        const QJsonObject entry = m_state.files.value(m_state.order[i]);
        const QString path = entry.value(QLatin1String("path")).toString();
        const QString upper = m_state.order[i];
        // Other DOC files are left to be fetched when they are read: "DOC/A.TXT" is skipped and
        // "DOC/A.PDF" compared. The test uses the upper-cased key, so the letter case of the
        // extension does not matter.
        if (upper.startsWith(QLatin1String("DOC/")) && !upper.endsWith(QLatin1String(".PDF")) && !upper.endsWith(QLatin1String(".JSON")))
            continue;
        // Reports at 0, 100, 200 and so on. Skipped DOC files are part of total but not of
        // compared, so the count may end below the total.
        if (compared % 100 == 0)
            say(QStringLiteral("Provera lokalnih fajlova"), path, compared, total);
        ++compared;
        if (!matches(entry))
            changes.append(entry);
    }
    m_scanning = false;
    m_checkedFolders.clear();
    m_stats.append({QStringLiteral("scan_ms"), watch.elapsed() - scanStart});
    m_stats.append({QStringLiteral("files"), compared});
    m_stats.append({QStringLiteral("changed"), changes.size()});
    say(QStringLiteral("Provera lokalnih fajlova"), {}, compared, total);
    for (int j = 0; j < changes.size(); ++j) {
        const QString path = changes[j].value(QLatin1String("path")).toString();
        // One message for both reports of a file: after a download the cache holds it, but it was
        // still a download.
        const QString message =
            cached(changes[j]) ? QStringLiteral("Vraćanje proverenih fajlova") : QStringLiteral("Preuzimanje fajlova");
        say(message, path, j, int(changes.size()));
        // read() looks the path up in the current manifest, so a manifest renewed by an earlier
        // file in this loop is respected. It also updates the inventory when it installs a file.
        QCoro::Task<QByteArray> reading = read(path);
        co_await reading;
        say(message, path, j + 1, int(changes.size()));
    }
    say(QStringLiteral("Čuvanje potpisane liste"), {}, 0, 0);
    // Reached only when all the changed files were read. The ready marker is written last, so a
    // failure before it leaves no new marker that would let the next run skip its scan.
    replaceAssetFile(manifestFile(), QJsonDocument(*m_state.envelope).toJson(QJsonDocument::Compact));
    writeInventory();
    // Without a revision there is nothing for the next run to compare, so no marker is written.
    if (!m_state.revision.isEmpty())
        replaceAssetFile(manifestFile() + QStringLiteral(".ready"),
                         QJsonDocument(QJsonObject{{"revision", m_state.revision},
                                                   {"checked", QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}})
                             .toJson(QJsonDocument::Compact));
    m_stats.append({QStringLiteral("total_ms"), watch.elapsed()});
    appendLog();
    say(changes.isEmpty() ? QStringLiteral("Nema razlika u fajlovima") : QStringLiteral("Lokalni fajlovi su usklađeni"), {}, 1, 1);
}

} // namespace zuv::assets

#include "zuv_asset_store.moc"
