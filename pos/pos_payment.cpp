/*
 * Decides whether the amounts entered for a receipt cover its total, and checks and converts the
 * reference date and time texts. Amount texts go through posParseNumber, and the balance and
 * remaining-amount calculations share the fixed type list, so a code outside it has no effect.
 * Nothing here keeps state between calls: each result follows from the texts passed in.
 */
#include "pos/pos_payment.h"

#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "pos/pos_numbers.h"

#include <QRegularExpression>

namespace zuv::pos {

// "Cash" must stay first: posPaymentBalance takes the first amount it read as the cash one when it
// decides about change.
const QList<PosPaymentType>& posPaymentTypes()
{
    static const QList<PosPaymentType> types = {
        {"Cash", "Gotovina"},       {"Card", "Kartica"},   {"Check", "Ček"},
        {"WireTransfer", "Bankovni transfer (virman)"},    {"Voucher", "Vaučer"},
        {"MobileMoney", "Mobilni novac"},                  {"Other", "Ostalo"},
    };
    return types;
}

QString paymentNumber(const QString& typed)
{
    return posParseNumber(typed).toString();
}

namespace {

const QString kUnreadable = QStringLiteral("Neispravan iznos.");
const QString kNegative = QStringLiteral("Iznos ne može biti negativan.");

// Turns the parser's exception into an empty result, so malformed text and a number beyond the
// register's limits look the same to callers. Blank text is a zero, not a failure.
std::optional<ZuvNumber> readAmount(const QString& typed)
{
    try {
        return posParseNumber(typed);
    } catch (const ZuvNumberError&) {
        return std::nullopt;
    }
}

PosPaymentBalance blocked(const QString& text)
{
    return {text, text};
}

} // namespace

std::optional<QString> posPaymentAmountError(const QString& typed)
{
    const auto amount = readAmount(typed);
    if (!amount)
        return kUnreadable;
    if (amount->sign() < 0)
        return kNegative;
    return std::nullopt;
}

PosPaymentBalance posPaymentBalance(const QString& total, const QMap<QString, QString>& amounts, const QString& advance)
{
    QList<ZuvNumber> read;
    // All rows are read before any sign is checked, so an unreadable row outranks a negative one.
    // A missing code yields an empty string, which reads as 0.
    for (const PosPaymentType& type : posPaymentTypes()) {
        const auto amount = readAmount(amounts.value(QString::fromLatin1(type.code)));
        if (!amount)
            return blocked(kUnreadable);
        read.append(*amount);
    }
    ZuvNumber sum;
    for (const ZuvNumber& amount : read) {
        if (amount.sign() < 0)
            return blocked(kNegative);
        sum = sum + amount;
    }
    // Holds even when the advance covers everything: total 100 with advance 100 and no amounts is
    // still refused.
    if (sum.isZero())
        return blocked(QStringLiteral("Morate naznačiti način plaćanja."));
    const auto totalNumber = readAmount(total);
    const auto advanceNumber = readAmount(advance);
    if (!totalNumber || !advanceNumber)
        return blocked(kUnreadable);
    // Positive means still owed, negative means overpaid: 100 - 30 - 70 gives 0, and 100 - 0 - 120
    // gives -20.
    const ZuvNumber missing = *totalNumber - *advanceNumber - sum;
    if (missing.sign() > 0)
        return blocked(QStringLiteral("Nedostaje: ") + salesDisplayMoney(missing));
    const ZuvNumber change = -missing;
    // Change may not exceed the cash handed over. For a total of 100, Card 60 with Cash 50 leaves
    // change 10, within the 50; Card 120 alone leaves 20 against cash 0 and is blocked.
    if (read.first() < change)
        return blocked(QStringLiteral("Povraćaj je dozvoljen samo iz gotovine. Bezgotovinsko plaćanje premašuje iznos računa."));
    if (change.isZero())
        return {QStringLiteral("Preostalo: 0.00"), std::nullopt};
    return {QStringLiteral("Povraćaj: ") + salesDisplayMoney(change), std::nullopt};
}

std::optional<QString> posRemainingAmount(const QString& total, const QMap<QString, QString>& amounts,
                                          const QString& advance, const QString& type)
{
    auto remaining = readAmount(total);
    const auto advanceNumber = readAmount(advance);
    if (!remaining || !advanceNumber)
        return std::nullopt;
    *remaining = *remaining - *advanceNumber;
    for (const PosPaymentType& other : posPaymentTypes()) {
        const QString code = QString::fromLatin1(other.code);
        // Skipped before reading, so the row's own text can be unreadable without spoiling the
        // result.
        if (code == type)
            continue;
        const auto amount = readAmount(amounts.value(code));
        if (!amount)
            return std::nullopt;
        *remaining = *remaining - *amount;
    }
    // The other rows may already overpay: 100 - 30 - 120 is -50, which is offered as 0.00.
    if (remaining->sign() < 0)
        *remaining = ZuvNumber();
    return remaining->fixed(2);
}

bool posValidReferenceTime(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^([0-9]{2}):([0-9]{2})(?::([0-9]{2}))?$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return false;
    // The seconds group is optional and captures nothing for HH:MM, which counts as zero seconds.
    const int seconds = match.captured(3).isEmpty() ? 0 : match.captured(3).toInt();
    return match.captured(1).toInt() < 24 && match.captured(2).toInt() < 60 && seconds < 60;
}

QString posReferenceTimeMask(const QString& previous, const QString& typed)
{
    QString digits;
    for (const QChar c : typed) {
        if (c == QLatin1Char(':'))
            continue;
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return previous;
        digits.append(c);
    }
    if (digits.size() > 6)
        return previous;
    // The later colon goes in first so that the earlier one does not shift its position: "123045"
    // becomes "1230:45", then "12:30:45".
    if (digits.size() >= 5)
        digits.insert(4, QLatin1Char(':'));
    if (digits.size() >= 3)
        digits.insert(2, QLatin1Char(':'));
    return digits;
}

QString posReferenceDateToServer(const QString& text)
{
    // Only the shape is matched, not the calendar: "31.02.2024" would become "2024-02-31".
    static const QRegularExpression form(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})$"));
    const auto match = form.match(text);
    if (!match.hasMatch())
        return text;
    return match.captured(3) + QLatin1Char('-') + match.captured(2) + QLatin1Char('-') + match.captured(1);
}

QString posReferenceTimeToServer(const QString& text)
{
    // The length alone decides: "12:30" has five characters and is extended, "12:30:15" has eight
    // and stays.
    return text.size() == 5 ? text + QStringLiteral(":00") : text;
}

} // namespace zuv::pos
