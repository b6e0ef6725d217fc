#pragma once

#include <QString>
#include <QVariant>

namespace zuv {

// Quantity text: d decimals with "." and an all-zero fraction dropped; "-0" becomes "0". Text
// that is no number comes back unchanged.
QString zuvQuantity(const QVariant& value, int decimals = 3);
// Quantity text in the grid's number format: "." between thousands, "," before `decimals` places,
// an all-zero fraction dropped (3.125 shows as 3,125; 1200 as 1.200; -0,0001 as 0). Text that is
// no number comes back unchanged.
QString zuvQuantityText(const QVariant& value, int decimals = 3);
// Drops a separator followed only by zeros: 12,000 shows as 12, 12,500 stays.
QString zuvTrimQuantityText(const QString& text);
// Whether a column shows quantities: by its key, or by a title that begins with "količina".
bool zuvIsQuantityColumn(const QString& key, const QString& title);

} // namespace zuv
