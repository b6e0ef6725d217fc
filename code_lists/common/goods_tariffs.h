#pragma once

#include "ui/table/zuv_table_row.h"

#include <QFuture>
#include <QList>
#include <QMap>
#include <QString>
#include <QVariantMap>

namespace zuv {

struct AppSession;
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
// The firm's units of the session's server (unit code to label), held for the day; the built-in
// units when the server cannot be reached.
QFuture<QMap<QString, QString>> zuvGoodsUnitLabels(const AppSession& session);
// Whether a typed unit stands for one of the listed codes: a short label ("KOM") counts as its code
// ("H87"), anything else as itself trimmed and upper-cased.
bool zuvGoodsUnitListed(const QString& typed, const QMap<QString, QString>& units);

} // namespace zuv
