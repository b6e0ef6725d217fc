#pragma once

// The calculation archive "obracun.zip" as bytes: its entries written with Deflate, the manifest
// ("manifest.json", last) naming the firm, its tax number, the period, the calculation's DBF digest
// and every entry's SHA-256 and size; and read back with every name checked (no folder entries,
// no "\", no absolute names, no ".." segments, no links), the inflated bytes capped and every entry
// compared with the manifest. The workstation and the server both check an archive this way
// before they trust it.

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <utility>

namespace zuv {

using PdvBundleEntries = QList<std::pair<QString, QByteArray>>;

struct PdvBundleIdentity
{
    QString firmId;
    QString pib;
    QString dateFrom; // ISO dates
    QString dateTo;
    QString calculationSha256;
};

// The entries (a repeated name keeps its first place and its last content), then the manifest.
// std::runtime_error "Neispravna putanja u arhivi." for a bad name.
QByteArray pdvWriteBundle(const PdvBundleEntries& entries, const PdvBundleIdentity& identity);

struct PdvBundle
{
    PdvBundleEntries entries; // the manifest not among them
    QJsonObject manifest;
    QByteArray manifestBytes;
};

// Fails (std::runtime_error with the text) with "Arhiva obračuna nije ispravna." for a damaged
// archive, "Arhiva nema manifest.", "Arhiva ima neočekivane fajlove.", "Neispravna putanja u
// arhivi.", "Otisak fajla se ne slaže: " + name, and "Arhiva obračuna je prevelika." above
// `maxInflated` bytes in all, counted by what is really inflated.
PdvBundle pdvReadBundle(const QByteArray& zip, qint64 maxInflated = qint64(512) * 1024 * 1024);

// Whether the manifest names this firm, period and calculation; an empty `pib` of the identity is
// not compared.
bool pdvBundleBelongsTo(const QJsonObject& manifest, const PdvBundleIdentity& identity);

// Lower-case hex SHA-256.
QString pdvSha256(const QByteArray& bytes);

} // namespace zuv
