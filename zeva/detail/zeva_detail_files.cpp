/*
 * Derives file paths and names for a document's detail reply and keeps two copies on disk: the
 * reply as JSON and its XML as a separate file. Most names pass through safePart, which can map
 * different inputs to one name, so the JSON also stores the unaltered identity from cacheContext
 * and readDetailCache compares it before accepting the file. The XML is taken out of the JSON
 * copy, so cacheXmlDocument must be given the original reply and not one read from the cache. The
 * last functions just propose names for PDF and XML downloads.
 */
#include "zeva/detail/zeva_detail_files.h"

#include "zeva/detail/zeva_workflow_rules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>

namespace zuv::zevaDetailFiles {

namespace {

QString text(const QVariant& v)
{
    return ZevaWorkflowRules::text(v);
}

QString folderPart(const QString& text, const QString& fallback = {})
{
    const QString part = safePart(text);
    return part.isEmpty() ? fallback : part;
}

// The first non-empty value of key in the register record (any letter case), then the reply's own.
QString lookup(const QVariantMap& reply, const QString& key)
{
    const QVariantMap zeva = ZevaWorkflowRules::asMap(reply.value(QStringLiteral("zeva")));
    // The map is walked in case-sensitive key order, so if both "ID" and "id" hold text, "ID"
    // wins.
    for (auto it = zeva.begin(); it != zeva.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0 && !text(it.value()).isEmpty())
            return text(it.value());
    }
    return text(reply.value(key));
}

// The first candidate that is present; a present empty value ends the search as empty.
std::optional<QString> firstPresent(const QList<QVariant>& candidates)
{
    for (const QVariant& v : candidates) {
        // A JSON null counts as absent and the search goes on, while an empty string stops it.
        if (v.isValid() && !v.isNull())
            return text(v);
    }
    return std::nullopt;
}

} // namespace

// Makes one path component of a text: " A/12  b_" becomes "A_12_b". The result is empty when
// nothing usable is left, and callers treat that as a missing value. Different inputs can meet:
// "A/1" and "A 1" both give "A_1".
QString safePart(const QString& input)
{
    static const QRegularExpression bad(QStringLiteral("[\\\\/:*?\"<>|]+"));
    static const QRegularExpression space(QStringLiteral("\\s+"));
    static const QRegularExpression unders(QStringLiteral("_+"));
    QString s = input.trimmed();
    if (s.isEmpty())
        return {};
    // Underscores are collapsed last because the first two steps create them: "a / b" becomes "a _
    // b", then "a___b", then "a_b".
    s.replace(bad, QStringLiteral("_")).replace(space, QStringLiteral("_")).replace(unders, QStringLiteral("_"));
    while (s.startsWith(u'_'))
        s.remove(0, 1);
    while (s.endsWith(u'_'))
        s.chop(1);
    // Tested after the underscores are stripped, since "/.." only becomes ".." at that point.
    // Either name would point to a folder instead of naming a file.
    if (s == u"." || s == u"..")
        return {};
    return s;
}

// Uses the raw values, before safePart, and JSON quoting keeps their borders, so "1","23" and
// "12","3" stay different. Changing the members or their order makes existing cache files
// unreadable as hits.
QString cacheContext(const ZevaDetailIdentity& who)
{
    const QJsonArray a{who.firmId, who.posGod, who.eserv, who.box, who.id};
    return QString::fromUtf8(QJsonDocument(a).toJson(QJsonDocument::Compact));
}

QString detailCacheFile(const ZevaDetailIdentity& who)
{
    const QString dir = who.xmlDir.trimmed();
    const QString id = safePart(who.id);
    const QString user = safePart(who.userId);
    const QString eserv = safePart(who.eserv);
    const QString box = safePart(who.box);
    const QString year = safePart(who.posGod);
    // Any missing part means no cache path at all, which readers take as a miss and the writer as
    // a failure. The firm is the exception and falls back to 00000.
    if (dir.isEmpty() || who.eserv.trimmed().isEmpty() || id.isEmpty() || user.isEmpty() || eserv.isEmpty() || box.isEmpty()
        || year.isEmpty())
        return {};
    // For user 5, firm 12, year 2026, eserv S, box B and id 7 the path under the folder is
    // 5/12/2026/S/B/ID_7.detail.json.
    return QDir(dir).filePath(QStringList{user, folderPart(who.firmId, QStringLiteral("00000")), year, eserv, box,
                                          QStringLiteral("ID_") + id + QStringLiteral(".detail.json")}
                                  .join(u'/'));
}

// A file that is missing, empty, damaged or of another identity gives the same nullopt, so the
// caller needs one path for all misses.
std::optional<QVariantMap> readDetailCache(const ZevaDetailIdentity& who)
{
    const QString path = detailCacheFile(who);
    if (path.isEmpty())
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (bytes.isEmpty())
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    // Needs the JSON boolean true; a 1 or the text "true" is refused. The context check catches
    // two identities whose cleaned names led to the same file.
    if (o.value(QStringLiteral("ok")) != QJsonValue(true)
        || o.value(QStringLiteral("_cache_context")).toString() != cacheContext(who))
        return std::nullopt;
    return o.toVariantMap();
}

bool writeDetailCache(const ZevaDetailIdentity& who, const QVariantMap& reply)
{
    const QString path = detailCacheFile(who);
    // The folders are made first because QSaveFile does not create them.
    if (path.isEmpty() || !QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QJsonObject copy = QJsonObject::fromVariantMap(reply);
    // Works on the copy, so the caller's reply keeps its XML.
    copy.remove(QStringLiteral("xml_base64"));
    copy.insert(QStringLiteral("_cache_context"), cacheContext(who));
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QJsonDocument(copy).toJson(QJsonDocument::Compact));
    // QSaveFile replaces the old file only here, and commit also reports an earlier failed write,
    // so a failure leaves the previous cache in place.
    return f.commit();
}

QString xmlCopyFile(const ZevaDetailIdentity& who, const QVariantMap& reply)
{
    const QString dir = who.xmlDir.trimmed();
    if (dir.isEmpty())
        return {};
    QString docId;
    // Each key is tried in the register record and then in the reply before the next key, so an
    // o_id in the reply beats a p_id in the record.
    for (const char* key : {"o_id", "p_id", "sef_id", "id"}) {
        docId = lookup(reply, QString::fromLatin1(key));
        if (!docId.isEmpty())
            break;
    }
    if (docId.isEmpty())
        docId = who.autoNo.trimmed();
    QStringList parts;
    for (const QString& v : {lookup(reply, QStringLiteral("eserv")), lookup(reply, QStringLiteral("box")), lookup(reply, QStringLiteral("ei")), docId}) {
        // Empty parts are skipped with their separator: eserv S, no box, ei 1 and id 55 give
        // S_1_55.xml.
        if (const QString p = safePart(v); !p.isEmpty())
            parts.append(p);
    }
    if (parts.isEmpty())
        return {};
    return QDir(dir).filePath(folderPart(who.firmId, QStringLiteral("00000")) + u'/' + parts.join(u'_') + QStringLiteral(".xml"));
}

// True means that nothing failed, not that a file exists: no path, no XML in the reply and an
// existing copy all return true.
bool cacheXmlDocument(const ZevaDetailIdentity& who, const QVariantMap& reply)
{
    const QString path = xmlCopyFile(who, reply);
    if (path.isEmpty())
        return true;
    // A copy with content is never overwritten; one of zero length is written again.
    if (QFileInfo(path).exists() && QFileInfo(path).size() > 0)
        return true;
    const QByteArray encoded = text(reply.value(QStringLiteral("xml_base64"))).toLatin1();
    if (encoded.isEmpty())
        return true;
    // Strict decoding rejects the whole text on an illegal character instead of skipping it. This
    // happens before any folder or file is created.
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return false;
    if (decoded.decoded.isEmpty())
        return true;
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(decoded.decoded);
    return f.commit();
}

// An exact match comes first, then any letter case. Unlike lookup, it returns a found value even
// if empty; a missing key gives an invalid QVariant, which firstPresent passes over.
QVariant ciValue(const QVariantMap& map, const QString& key)
{
    if (map.contains(key))
        return map.value(key);
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

QString pdfDocumentName(const QVariantMap& detail, bool receipt, const QString& autoNo)
{
    static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9_.-]+"));
    QString number = text(ZevaWorkflowRules::asMap(detail.value(QStringLiteral("osnovno"))).value(QStringLiteral("broj_dokumenta")));
    // A run of other characters becomes one underscore, so "12/24" gives Otpremnica_12_24.pdf, or
    // Prijemnica_12_24.pdf for a receipt.
    number.replace(other, QStringLiteral("_"));
    if (number.isEmpty())
        number = autoNo;
    return (receipt ? QStringLiteral("Prijemnica_") : QStringLiteral("Otpremnica_")) + number + QStringLiteral(".pdf");
}

QString suggestXmlFileName(const QVariantMap& detail, const QString& autoNo)
{
    const QVariantMap zeva = ZevaWorkflowRules::asMap(detail.value(QStringLiteral("zeva")));
    // If the first present number is empty, the remaining number keys are not tried and the name
    // falls to the identifiers below.
    const QString number = safePart(firstPresent({ciValue(zeva, QStringLiteral("brdok")), ciValue(zeva, QStringLiteral("o_brdok")),
                                                  ciValue(zeva, QStringLiteral("p_brdok")), detail.value(QStringLiteral("brdok"))})
                                        .value_or(QString()));
    if (!number.isEmpty())
        return number + QStringLiteral("_xml.xml");
    // Here the reply's own sef_id comes before the register record's, the reverse of the order for
    // brdok.
    const QString sefId = safePart(firstPresent({detail.value(QStringLiteral("sef_id")), ciValue(zeva, QStringLiteral("sef_id")),
                                                 ciValue(zeva, QStringLiteral("o_id")), ciValue(zeva, QStringLiteral("p_id"))})
                                       .value_or(QString()));
    if (!sefId.isEmpty())
        return sefId + QStringLiteral("_xml.xml");
    const QString a = safePart(autoNo);
    return a.isEmpty() ? QStringLiteral("zeva_xml.xml") : QStringLiteral("zeva_") + a + QStringLiteral("_xml.xml");
}

} // namespace zuv::zevaDetailFiles
