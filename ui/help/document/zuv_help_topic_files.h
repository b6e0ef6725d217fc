#pragma once

// Where a help topic's document lives: a raw topic id reduces to its canonical id, and that id to
// the base name of its files under "DOC/Help/" (<base>.pdf, <base>.rtf). The workstation and the
// server name the same files by the same rule.

#include <QList>
#include <QString>

namespace zuv {

QString zuvHelpCanonicalId(const QString& rawId);
QString zuvHelpBaseName(const QString& canonicalId);

// The rows of the constant topic file table: key, canonical id, file base name.
struct ZuvHelpFileRow
{
    QString key;
    QString canonicalId;
    QString baseName;
};
QList<ZuvHelpFileRow> zuvHelpFileTable();

} // namespace zuv
