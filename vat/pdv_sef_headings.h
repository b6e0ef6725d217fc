#pragma once

// The headings of the official structure of the input-VAT record (EPP) and the summary record
// (ZE): a field's key, the kind, ":" and its path joined by ".", names its group; every other
// field (all of PE and PPP) is under "Osnovni podaci".

#include <QHash>
#include <QString>
#include <QStringList>

namespace zuv {

// Key ("EPP:TurnoverAsSupplier....", letter case included) to heading.
const QHash<QString, QString>& pdvHeadingTable();
// The headings in the table's order.
const QStringList& pdvHeadings();
QString pdvFieldHeading(const QString& kind, const QStringList& path);

} // namespace zuv
