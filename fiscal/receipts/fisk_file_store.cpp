/*
 * Keeps each receipt as two files named after the hash of its PFR: the content as .xml or .json,
 * and a .meta.json with the PFR, the kind and the content's SHA-256. Writing checks the receipt
 * before it touches the disk, then stores the content and after it the meta file. Reading goes
 * from the meta file to the content and returns nothing at the first thing that does not fit. Each
 * file is first written under a temporary name and then renamed.
 */
#include "fiscal/receipts/fisk_file_store.h"

#include "platform/app_error.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QXmlStreamReader>

#include <atomic>

namespace zuv {

namespace {

// Temporary files of writes in progress are told apart by process and by this number.
std::atomic<quint64> g_writeSequence{0};

QString sha256Hex(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The parser's error, or an empty text for a well-formed document.
QString xmlError(const QString& text)
{
    QXmlStreamReader reader(text);
    bool root = false;
    while (!reader.atEnd()) {
        // The reader finds errors only as it advances, so the whole text has to be walked before
        // hasError() can be trusted to cover it.
        reader.readNext();
        root = root || reader.isStartElement();
    }
    if (reader.hasError())
        return reader.errorString();
    return root ? QString() : QStringLiteral("XML nema korenski element.");
}

// The meta object with its members in the order pfr, kind, sha256 (a QJsonObject would sort them).
QByteArray metaBytes(const QString& pfr, const QString& kind, const QString& sha)
{
    // QJsonDocument takes only an array or an object, so the text is wrapped in an array and the
    // brackets are cut off: ["xml"] becomes "xml", with its quotes and escapes kept.
    const auto encoded = [](const QString& text) {
        const QByteArray list = QJsonDocument(QJsonArray{text}).toJson(QJsonDocument::Compact);
        return list.mid(1, list.size() - 2);
    };
    return "{\"pfr\":" + encoded(pfr) + ",\"kind\":" + encoded(kind) + ",\"sha256\":" + encoded(sha) + "}";
}

void writeReplacing(const QString& target, const QByteArray& bytes, quint64 sequence)
{
    // Process number and sequence keep writers of the same receipt apart, as in
    // "<key>.xml.part.4711.3".
    const QString part = target + QStringLiteral(".part.") + QString::number(QCoreApplication::applicationPid()) + u'.'
                         + QString::number(sequence);
    QFile file(part);
    // A short write shows in the returned count; flush() brings out errors that the buffer of
    // QFile would otherwise hold back until close.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() || !file.flush())
        throw AppError(QStringLiteral("Fiskalni fajl nije upisan: ") + file.errorString());
    file.close();
    // QFile::rename() does not overwrite, so the old file has to go first. A reader that comes in
    // between finds no file and takes it as a miss.
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        QFile::remove(part);
        throw AppError(QStringLiteral("Fiskalni fajl nije upisan: ") + target);
    }
}

} // namespace

FiskFileStore::FiskFileStore(QString folder)
    : m_folder(std::move(folder))
{
}

// The hash gives a file name of fixed length without path separators, whatever characters the PFR
// has.
QString FiskFileStore::key(const QString& pfr)
{
    return sha256Hex(pfr.toUtf8());
}

void FiskFileStore::write(const QString& pfr, const QJsonObject& file) const
{
    const QJsonValue rawValue = file.value(QStringLiteral("raw"));
    // A raw value that is not a string counts as empty, and is then accepted only beside a "data"
    // key.
    const QString raw = rawValue.isString() ? rawValue.toString() : QString();
    const bool xml = raw.trimmed().startsWith(u'<');
    if (xml) {
        if (const QString error = xmlError(raw); !error.isEmpty())
            throw AppError(error);
    } else if (!file.contains(QStringLiteral("data")) && raw.isEmpty()) {
        throw AppError(QStringLiteral("Prazan fiskalni fajl."));
    }
    const QString kind = xml ? QStringLiteral("xml") : QStringLiteral("json");
    const QByteArray content = xml ? raw.toUtf8() : QJsonDocument(file).toJson(QJsonDocument::Compact);
    if (!QDir().mkpath(m_folder))
        throw AppError(QStringLiteral("Folder fiskalnih fajlova nije napravljen: ") + m_folder);
    const quint64 sequence = ++g_writeSequence;
    const QString base = QDir(m_folder).filePath(key(pfr));
    writeReplacing(base + u'.' + kind, content, sequence);
    // The meta file last: until it names this content, the older content fails its checksum.
    writeReplacing(base + QStringLiteral(".meta.json"), metaBytes(pfr, kind, sha256Hex(content)), sequence);
}

std::optional<QJsonObject> FiskFileStore::read(const QString& pfr) const
{
    const QString base = QDir(m_folder).filePath(key(pfr));
    QFile metaFile(base + QStringLiteral(".meta.json"));
    if (!metaFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QJsonDocument metaDoc = QJsonDocument::fromJson(metaFile.readAll());
    const QJsonObject meta = metaDoc.object();
    const QString kind = meta.value(QStringLiteral("kind")).toString();
    // The PFR has to match so that a meta file of another receipt is not served, and the kind is
    // limited to two words because it becomes the ending of the file opened next.
    if (!metaDoc.isObject() || meta.value(QStringLiteral("pfr")) != QJsonValue(pfr) || (kind != u"xml" && kind != u"json"))
        return std::nullopt;
    QFile contentFile(base + u'.' + kind);
    if (!contentFile.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = contentFile.readAll();
    // A missing sha256 reads as an empty text, which equals no hash, so it is a miss too.
    if (sha256Hex(bytes) != meta.value(QStringLiteral("sha256")).toString())
        return std::nullopt;
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder reports bad bytes through hasError() after the conversion, so the text is made
    // first and tested next.
    const QString text = utf8(bytes);
    if (utf8.hasError())
        return std::nullopt;
    if (kind == u"xml") {
        if (!xmlError(text).isEmpty())
            return std::nullopt;
        // Only the text was stored for XML, so the reply is built anew with type "raw"; other
        // members given to write() do not come back, while a JSON file returns whole.
        return QJsonObject{{"ok", true}, {"pfr", pfr}, {"type", "raw"}, {"raw", text}};
    }
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject())
        return std::nullopt;
    return doc.object();
}

} // namespace zuv
