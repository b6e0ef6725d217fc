#pragma once

#include "platform/decimal/zuv_decimal.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace zuv {

// The arithmetic of an inventory count, shared by the inventory page and the server, which books
// the differences it derives with this same code.
//
// An item row carries `rbr`, `sifra`, `naziv`, `kol` (counted quantity), `cena` (counted price,
// the line's total when `tip_cen` is "T"), `k_kol` and `k_cena` with `tip_kcen` (the book side);
// any other key is carried along.

// A value as an exact decimal: missing, null or an empty text read as 0 (a count not yet typed);
// any other text must be a decimal ("Neispravan decimalni broj").
ZuvDecimal inventoryNumber(const QJsonValue& value);

// One line of the levelling documents: "+" surplus, "-" shortage, "N" levelling.
struct RobInventoryDifference
{
    QString kind;
    QString sifra;
    QString naziv;
    QString quantity; // 3 decimals
    QString price;    // 2 decimals; the whole levelling amount on an "N" line
    QJsonObject toJson() const;
    bool operator==(const RobInventoryDifference&) const = default;
};

// Per item in order: its surplus or shortage line at the price of the difference, then the
// levelling line of what is left of counted minus book value.
QList<RobInventoryDifference> inventoryDifferences(const QList<QJsonObject>& items);

// The item with `value`, `book_value`, `surplus_value`, `shortage_value` (2 decimals) and
// `surplus_qty`, `shortage_qty` (3 decimals) added.
QJsonObject inventoryReportRow(const QJsonObject& item);

enum class RobInventoryFormat { Text, Money, Number };

struct RobInventoryColumn
{
    QString key;
    QString title;
    RobInventoryFormat format = RobInventoryFormat::Text;
    bool rightAligned = false;
};

// The columns of a count list: "full", "blank" or "prices".
QList<RobInventoryColumn> inventoryReportColumns(const QString& listKind);

} // namespace zuv
