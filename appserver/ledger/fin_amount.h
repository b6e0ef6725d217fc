#pragma once

// An amount as the finance routes take it from the workstation: plain decimal text, never rounded
// on its way in.

#include "appserver/http/zuv_server_routes.h"

#include <QJsonValue>
#include <QRegularExpression>
#include <QString>

namespace zuv::appserver {

// The ledger keeps an amount in a numeric field 19 wide with 4 places (as its order packages
// write it): 14 digits before the point, 13 beside a minus sign.
inline constexpr int kFinAmountWidth = 19;
inline constexpr int kFinAmountPlaces = 4;

// The text of an amount typed into a field of `places` decimals: an optional minus, digits and at
// most `places` digits after a point (with `comma`, a comma may stand for it); an empty text is
// zero ("0"). A JSON number is read by its shortest form. Anything else (an exponent, a blank
// inside, more places or more digits than the field has) is refused with 400 naming the field, so
// that nothing is stored other than typed; `notNumber`, when given, is the refusal of a text that
// is no number.
inline QString finTypedAmount(const QJsonValue& value, const QString& field, int places = 2, bool comma = false,
                              const QString& notNumber = {})
{
    QString text;
    if (value.isString())
        text = value.toString().trimmed();
    else if (value.isDouble())
        text = value.toVariant().toString();
    else if (!value.isUndefined() && !value.isNull())
        text = QStringLiteral("?");
    if (text.isEmpty())
        return QStringLiteral("0");
    static const QRegularExpression withPoint(QStringLiteral("^(-?)([0-9]+)(?:\\.([0-9]+))?$"));
    static const QRegularExpression withComma(QStringLiteral("^(-?)([0-9]+)(?:[.,]([0-9]+))?$"));
    const QRegularExpressionMatch m = (comma ? withComma : withPoint).match(text);
    if (!m.hasMatch())
        throw HttpError(400, notNumber.isEmpty() ? QStringLiteral("Neispravan iznos u polju %1: %2").arg(field, text.left(40)) : notNumber);
    if (m.capturedLength(3) > places)
        throw HttpError(400, QStringLiteral("Iznos u polju %1 ima više decimala nego što polje prima (najviše %2): %3").arg(field).arg(places).arg(text));
    const int wholeDigits = kFinAmountWidth - 1 - kFinAmountPlaces - int(m.capturedLength(1));
    if (m.capturedLength(2) > wholeDigits)
        throw HttpError(400, QStringLiteral("Iznos u polju %1 ima više cifara nego što polje prima (najviše %2 pre decimala): %3")
                                 .arg(field)
                                 .arg(wholeDigits)
                                 .arg(text.left(40)));
    return comma ? QString(text).replace(u',', u'.') : text;
}

} // namespace zuv::appserver
