#pragma once

#include <QList>
#include <QString>

namespace zuv {

// A SEF unit of measure as the goods keep it: its code, the short label of the goods list and a
// description.
struct SefUnit
{
    QString code;
    QString zuv;
    QString name;
};

// The units an e-dispatch note may carry, in the order the picker knows them.
const QList<SefUnit>& sefDispatchUnits();
// The unit of a code, or null.
const SefUnit* sefDispatchUnit(const QString& code);

// Whether a code is one of UN/ECE Recommendations 20 and 21 (the packaging codes with their X), the
// only unit codes SEF and the e-dispatch system accept on an invoice, a dispatch note or a receipt
// advice. Codes are compared exactly: no trimming, no other letter case.
bool isSefUnitCode(const QString& code);

// A legacy unit text as a SEF code ("kom" -> "H87"); a text the table does not know comes back
// trimmed and in capitals.
QString sefUnitCode(const QString& legacyUnit);

} // namespace zuv
