#pragma once

#include "platform/zuv_ini_text.h"

#include <QByteArray>
#include <QList>
#include <QString>

namespace zuv {

// One firm of a legacy installation's firm list: its three-digit code and its name.
struct ZuvFirmEntry
{
    QString code;
    QString name;
    bool operator==(const ZuvFirmEntry&) const = default;
};

// The firms of FIRME.INI, sorted by code. Fails with the line that does not read, a code
// given twice, or a list without a single named firm.
QList<ZuvFirmEntry> parseZuvFirmCatalog(const QString& text);

// Reads folder/SYS/FIRME.INI and parses it; a missing or unreadable file fails with its path.
QList<ZuvFirmEntry> readZuvFirmCatalog(const QString& folder);

} // namespace zuv
