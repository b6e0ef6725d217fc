#pragma once

// Addresses as the firm, the partners and the warehouses write them, cut into the parts an
// e-dispatch note carries. No widgets: the editor's tabs and their tests share these rules.

#include <QString>

#include <optional>
#include <utility>

namespace zuv {

struct ZevaAddressParts
{
    QString street;
    QString number;
    QString city;
    QString postal;
};

// Trimmed, every run of white space inside as one blank.
QString zevaNormalized(const QString& text);
// "21000 Novi Sad": the five-digit postal code and the place after it; a text without the code is
// all place.
std::pair<QString, QString> zevaPostalCityParts(const QString& text);
// The parts of an address given as a whole line and as whatever fields it was already cut into
// (any of them empty): "Bulevar oslobođenja 12, 21000 Novi Sad" gives the street, the number 12,
// the postal code and the place.
ZevaAddressParts zevaParseAddressParts(const QString& whole, const QString& place, const QString& number, const QString& postal,
                                       const QString& street);
// A street that ends in a house number, when the number field is still empty: the street without it
// and the number. "Industrijska zona bb" stays whole (its last word holds no digit).
std::optional<std::pair<QString, QString>> zevaSplitStreetNumber(const QString& street, const QString& number);

} // namespace zuv
