#pragma once

#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

namespace zuv::pos {

// A typed cash register code as it is stored: one to four digits above 0, padded to four
// ("7" is "0007"); none for anything else.
std::optional<QString> posCashCode(const QString& typed);

// The device's answer time-out in seconds, 15 to 120; anything else gets "Dozvoljeno: 15–120.".
std::optional<QString> posDeviceTimeoutError(const QString& typed);

// A register's barcode settings as typed in the "Barkod" dialog.
struct PosBarcodeTexts
{
    QString threshold;
    QString suggestedQuantity;
    QString prefixes;
    QString quantityDigits;
    QString decimals;
};

// The typed barcode settings checked together: the map "barcode/save" sends ("threshold",
// "suggested_quantity" with three decimals, "prefixes", "quantity_digits", "decimals"), or the
// message of every field that fails, keyed like the map.
struct PosBarcodeCheck
{
    QJsonObject settings;
    QMap<QString, QString> errors;
};
PosBarcodeCheck posCheckBarcode(const PosBarcodeTexts& typed);

} // namespace zuv::pos
