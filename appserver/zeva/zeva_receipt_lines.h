#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

namespace zuv::appserver {

// Holds a receipt advice's goods to the note it answers, each refusal (HttpError 400) naming its
// line: every line is one of the note's and is there once, its unit (when it names one) is the
// note line's, the note's quantity is the one sent, arrived and received are at most what was sent
// and received at most what arrived, and returned is what arrived and was not received
// (max(0, arrived − received), an empty field counting as nothing, as the receipt editor reckons
// it), so received and returned together never pass what arrived. Quantities must already read as
// figures.
void zevaCheckReceiptAgainstNote(const QJsonArray& goods, const QJsonArray& noteGoods);

// Each line of goods zevaCheckReceiptAgainstNote accepted given its note line's unit, and its sent
// quantity where it states none.
void zevaTakeNoteUnitsAndQuantities(QJsonArray& goods, const QJsonArray& noteGoods);

// What a stored receipt line says to the state system, as plain decimals: received, short (sent
// less arrived, when both are known and less arrived) and rejected (the returned quantity); short
// and rejected empty when there is none.
struct ZevaReceiptFigures
{
    QString received;
    QString shortage;
    QString rejected;
};
ZevaReceiptFigures zevaReceiptFigures(const QJsonObject& row);

} // namespace zuv::appserver
