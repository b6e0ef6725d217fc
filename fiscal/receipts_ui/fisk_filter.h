#pragma once

// What the received-receipts list is narrowed by: a period of receipt dates, a part of the
// seller's PIB and a part of the seller's name. Matching works over the loaded rows only.

#include "fiscal/receipts/fisk_receipt.h"

#include <QList>
#include <QString>

namespace zuv {

struct FiskFilter
{
    QString dateFrom;
    QString dateTo;
    QString pibPart;
    QString namePart;

    bool isEmpty() const;
    FiskFilter normalized() const;
    QString displayText() const;
    QList<FiskReceipt> apply(const QList<FiskReceipt>& rows) const;
    bool operator==(const FiskFilter&) const = default;
};

// d.m.yy, d-m-yyyy, d/m/yyyy. (with an optional closing dot) as dd.mm.yyyy; other text trimmed.
QString fiskNormalizeSerbianDate(const QString& text);
// yyyymmdd of a typed date; eight digits stand as they are; "" for text that is no date.
QString fiskDateToYmd(const QString& text);

} // namespace zuv
