#pragma once

#include "legacy/interpreter/zuv_number.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

// The arithmetic and field rules of the payment dialog. Every amount is an exact decimal.
namespace zuv::pos {

struct PosPaymentType
{
    const char* code;
    const char* label;
};

// The seven payment types in their fixed order; only "Cash" may give change.
const QList<PosPaymentType>& posPaymentTypes();

// The normalised decimal text of a typed amount ("1.234,50" gives "1234.5", "" gives "0");
// unreadable text fails with "Neispravan broj: " + the text (ZuvNumberError).
QString paymentNumber(const QString& typed);

// The message an amount field shows, or none when its text is valid (empty counts as 0).
std::optional<QString> posPaymentAmountError(const QString& typed);

struct PosPaymentBalance
{
    QString text;                 // the balance line, always set
    std::optional<QString> error; // what blocks a send; equal to text when set
};

// `amounts` maps a payment type code to its typed text; a missing code counts as "0".
PosPaymentBalance posPaymentBalance(const QString& total, const QMap<QString, QString>& amounts, const QString& advance);

// What the row of `type` can still take: total − advance − the six other rows, never below 0,
// with exactly two decimals; none when a value cannot be read.
std::optional<QString> posRemainingAmount(const QString& total, const QMap<QString, QString>& amounts,
                                          const QString& advance, const QString& type);

// HH:MM or HH:MM:SS with hours below 24, minutes and seconds below 60.
bool posValidReferenceTime(const QString& text);

// The time mask: digits only (typed colons ignored), at most six, shown as HH:MM:SS as they come;
// a text it refuses keeps `previous`.
QString posReferenceTimeMask(const QString& previous, const QString& typed);

// The field texts as they go to the server: dd.MM.yyyy becomes yyyy-MM-dd, HH:MM gets ":00";
// anything else goes unchanged.
QString posReferenceDateToServer(const QString& text);
QString posReferenceTimeToServer(const QString& text);

} // namespace zuv::pos
