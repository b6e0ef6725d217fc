#pragma once

// The calculation archive "obracun.zip" as bytes: its entries written with Deflate and read back
// with every name checked (no absolute names, no "..", no links) and the inflated bytes capped, and
// its manifest ("manifest.json": the calculation's DBF digest and the SHA-256 of every other
// entry), which both the workstation and the server check before they trust an archive.

#include <QByteArray>
#include <QList>
#include <QString>

#include <utility>

namespace zuv {

using PdvBundleEntries = QList<std::pair<QString, QByteArray>>;

// The entries and "manifest.json" ({"calculation_sha256", "files": {name: sha256}}) after them.
// `calculationSha256`: the lower-case hex SHA-256 of the DBF.
QByteArray pdvWriteBundle(const PdvBundleEntries& entries, const QString& calculationSha256);

// Every entry but the manifest, checked against it. Fails (std::runtime_error with the text) with
// "Arhiva obračuna nije ispravna." for a damaged archive, a bad name or a link, "Arhiva obračuna je
// prevelika." above `maxInflated` bytes in all, and "Arhiva obračuna ne odgovara manifestu." when
// an entry or the DBF digest differs from the manifest.
PdvBundleEntries pdvReadBundle(const QByteArray& zip, const QString& calculationSha256,
                               qint64 maxInflated = qint64(512) * 1024 * 1024);

// Lower-case hex SHA-256.
QString pdvSha256(const QByteArray& bytes);

} // namespace zuv
