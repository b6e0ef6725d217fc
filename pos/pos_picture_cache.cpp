/*
 * Serves article pictures from a firm's folder on disk, or fetches them and keeps a copy. A
 * request passes the name and digest checks, then tries the stored file, and only then awaits the
 * fetch; fetched bytes must match the requested digest before they are returned or written. Disk
 * trouble merely costs another fetch, while a fetched picture that fails its checks raises an
 * error. The object holds only the folder, so the files themselves are the shared state.
 */
#include "pos/pos_picture_cache.h"

#include "platform/app_error.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sodium.h>

namespace zuv::pos {

namespace {

// The same SHA-256 as everywhere, at twice the speed of QCryptographicHash: a page of cards checks
// up to 4 MiB per picture each time it opens.
QString digestOf(const QByteArray& bytes)
{
    // A local static is initialised once even when several threads arrive together, so the library
    // is set up before the first hash.
    static const bool ready = sodium_init() >= 0;
    (void)ready;
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.constData()), static_cast<unsigned long long>(bytes.size()));
    // Two hex digits per byte plus the terminator; the returned string takes only the 64 digits.
    char hex[crypto_hash_sha256_BYTES * 2 + 1];
    sodium_bin2hex(hex, sizeof hex, digest, sizeof digest);
    return QString::fromLatin1(hex, crypto_hash_sha256_BYTES * 2);
}

bool acceptableName(const QString& name)
{
    // "." and ".." would name the folder itself or its parent.
    return !name.isEmpty() && name.size() <= 40 && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(u':')
        && name != u"." && name != u"..";
}

const QString kUnconfirmed = QStringLiteral("Slika nije potvrđena. Ponovo otvorite stranicu.");

} // namespace

PosPictureCache::PosPictureCache(std::optional<QString> folder)
    : m_folder(std::move(folder))
{}

QString posPictureFolder(const QString& aplFolder, const QString& firmId)
{
    // The ".." is resolved in the text, without touching the disk: "/zuv/ZUVSQL/APL" and "00123"
    // give "/zuv/ZUVSQL/SLIKE_ROB/00123".
    return QDir::cleanPath(aplFolder + QStringLiteral("/../SLIKE_ROB/") + firmId);
}

// Compares paths with links resolved, so a link that leads elsewhere does not count as inside. A
// path that does not exist resolves to empty and fails. The added slash keeps a sibling such as
// "00123x" from matching "00123". Callers must have a folder set, since it is dereferenced here.
bool PosPictureCache::inside(const QString& path) const
{
    const QString folder = QFileInfo(*m_folder).canonicalFilePath();
    const QString real = QFileInfo(path).canonicalFilePath();
    return !folder.isEmpty() && !real.isEmpty() && real.startsWith(folder + u'/');
}

std::optional<QByteArray> PosPictureCache::stored(const QString& path, const QString& sha256) const
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kLimit || !inside(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte beyond the limit is asked for, so a file that grew after the size check is still
    // noticed.
    const QByteArray bytes = file.read(kLimit + 1);
    if (bytes.size() > kLimit || digestOf(bytes) != sha256)
        return std::nullopt;
    return bytes;
}

void PosPictureCache::store(const QString& path, const QByteArray& bytes) const
{
    // Disk failures leave the picture unstored; it is fetched again next time.
    if (!QDir().mkpath(*m_folder))
        return;
    // The temporary file sits beside its target, so the rename stays within one folder; NewOnly
    // refuses a name already in use.
    const QString temporary = path + u'.' + QString::number(QDateTime::currentMSecsSinceEpoch() * 1000) + QStringLiteral(".tmp");
    QFile file(temporary);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return;
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // The place can be checked only now, because a file must exist for its path to resolve.
    if (!written || !inside(temporary)) {
        QFile::remove(temporary);
        return;
    }
    // A rename over the old copy: a reader sees the old picture or the new one, never half.
    if (!QFile::exists(path) || inside(path)) {
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) == 0)
            return;
    }
    // Reached when the rename failed or the existing target resolves outside the folder; that
    // target is left as it is.
    QFile::remove(temporary);
}

// Lowercase only, because digestOf produces lowercase and the digests are compared as exact
// strings.
bool acceptableDigest(const QString& sha256)
{
    static const QRegularExpression digest(QStringLiteral("^[a-f0-9]{64}$"));
    return digest.match(sha256).hasMatch();
}

std::optional<QByteArray> PosPictureCache::kept(const QString& fileName, const QString& sha256) const
{
    if (!m_folder || !acceptableName(fileName) || !acceptableDigest(sha256))
        return std::nullopt;
    return stored(QDir(*m_folder).filePath(fileName), sha256);
}

QCoro::Task<std::optional<QByteArray>> PosPictureCache::load(QString fileName, QString sha256, Fetch fetch) const
{
    if (!acceptableName(fileName) || !acceptableDigest(sha256))
        co_return std::nullopt;
    const QString path = m_folder ? QDir(*m_folder).filePath(fileName) : QString();
    if (m_folder) {
        if (auto bytes = stored(path, sha256))
            co_return bytes;
    }
    // The folder member is used again after this suspension, so the cache must outlive the task.
    const QJsonObject reply = co_await fetch();
    const QJsonValue image = reply.value(QStringLiteral("image"));
    if (!image.isString())
        co_return std::nullopt;
    // Strict decoding: a stray character raises the error instead of being skipped.
    const auto decoded = QByteArray::fromBase64Encoding(image.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw AppError(kUnconfirmed);
    const QByteArray bytes = *decoded;
    // The reply must name the digest that was asked for, and the bytes must hash to it; either
    // alone is not enough.
    if (bytes.size() > kLimit || reply.value(QStringLiteral("sha256")).toString() != sha256 || digestOf(bytes) != sha256)
        throw AppError(kUnconfirmed);
    if (m_folder)
        store(path, bytes);
    co_return bytes;
}

} // namespace zuv::pos
