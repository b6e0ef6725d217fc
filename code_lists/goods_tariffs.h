#pragma once

#include "ui/table/zuv_table_row.h"

#include <QList>
#include <QString>
#include <QVariantMap>

namespace zuv {

class SifarnikRamTable;

// The tariff numbers of the first tariff table (rows whose "tip" is blank), code to
// "code — name", in row order; a later row with the same code replaces the label in place.
ZuvOrderedTexts zuvGoodsTariffChoices(const QList<QVariantMap>& rows);
ZuvOrderedTexts zuvGoodsTariffChoices(const SifarnikRamTable& table);
// The stored tariff code a typed one stands for: equal, else equal once blanks are trimmed, else
// equal as a number ("01" for "1"); none when no listed tariff matches.
std::optional<QString> zuvResolveTariff(const ZuvOrderedTexts& choices, const QString& typed);
// The finished-product flag: "N" and blank give the empty text, anything else upper-cased.
QString zuvGoodsGpValue(const QString& text);

// Units of measure as goods keep them: the short label ("kom") and the electronic-invoice unit
// code it stands for ("H87").
struct ZuvGoodsUnit
{
    QString code;
    QString label;
};
const QList<ZuvGoodsUnit>& zuvGoodsUnits();
// The unit code of a typed unit (label or code, any case); empty when none matches.
QString zuvGoodsUnitCode(const QString& typed);

} // namespace zuv
