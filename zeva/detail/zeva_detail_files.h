#pragma once

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zuv {

// Who a detail is shown for and where its copies live. The offline copy of a detail is kept per
// user of the device, so that one operator's copies never show for another.
struct ZevaDetailIdentity
{
    QString xmlDir;  // the device's e-dispatch XML folder; blank: no copies at all
    QString userId;
    QString firmId;
    QString posGod;
    QString eserv;
    QString box;
    QString id;
    QString autoNo;
};

// The names and the two on-disk copies of one e-dispatch document's detail. Pure file work, no
// network: the dialog decides when to read and write.
namespace zevaDetailFiles {

// A file-name part: trimmed; runs of \ / : * ? " < > | and of white space become one "_",
// underscores collapse and are cut at both ends. "." and ".." give the empty text, so that no
// part can climb out of its folder.
QString safePart(const QString& text);
// The identity text an offline copy must carry: ["firm","year","eserv","box","id"].
QString cacheContext(const ZevaDetailIdentity& who);
// <xmlDir>/<user>/<firm>/<year>/<eserv>/<box>/ID_<id>.detail.json, or empty when there is none.
QString detailCacheFile(const ZevaDetailIdentity& who);
// The offline copy, when one exists for exactly this identity and says ok.
std::optional<QVariantMap> readDetailCache(const ZevaDetailIdentity& who);
// Writes the reply without its XML and with the identity, to a temporary file then renamed over
// the old copy. False when nothing was written (no place, or a file error).
bool writeDetailCache(const ZevaDetailIdentity& who, const QVariantMap& reply);
// <xmlDir>/<firm>/<eserv>_<box>_<ei>_<document id>.xml from the reply, empty when no name.
QString xmlCopyFile(const ZevaDetailIdentity& who, const QVariantMap& reply);
// Writes the reply's XML once (a copy with bytes is kept). False on bad Base64 or a file error.
bool cacheXmlDocument(const ZevaDetailIdentity& who, const QVariantMap& reply);

// "Otpremnica_12_2025.pdf" / "Prijemnica_15.pdf".
QString pdfDocumentName(const QVariantMap& detail, bool receipt, const QString& autoNo);
// "12_2025_xml.xml", else by SEF id, else "zeva_<auto>_xml.xml", else "zeva_xml.xml".
QString suggestXmlFileName(const QVariantMap& detail, const QString& autoNo);
// The value under key, else under the first key equal to it in any letter case; invalid when none.
QVariant ciValue(const QVariantMap& map, const QString& key);

} // namespace zevaDetailFiles
} // namespace zuv
