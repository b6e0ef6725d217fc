/*
 * Turns the amounts of table rows into exact whole cents and back into the text and field values
 * shown to the user. Debit and credit cells go through one parser, their sums give a balance of
 * debit minus credit, and the shortcut puts that balance on the opposite side so the two sides
 * meet. Amounts stay whole cents until the last step, where the same mantissa is read again with
 * two decimals; the footer texts at the end take sums in whole units instead. Unreadable text
 * leaves the parser as an AppError, which the callers here pass on.
 */
#include "ui/table/zuv_table_balance.h"

#include "platform/app_error.h"

#include <QLocale>

namespace zuv {

namespace {

const QString kBadAmount = QStringLiteral("Neispravan iznos za saldo.");

} // namespace

ZuvNumber zuvAmountCents(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    QString text;
    // The shortest text that reads back as the same double turns 0.1 into "0.1", which keeps
    // binary noise out of the rounding.
    if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
        text = QString::number(value.toDouble(), 'g', QLocale::FloatingPointShortest);
    else
        text = value.toString();
    text = text.trimmed();
    if (text.isEmpty())
        return {};
    text.remove(u' ');
    // With a comma present, points are grouping and go; without one a point is the decimal mark,
    // so "1.234" gives 123 cents. A second comma becomes a second point and is refused as leftover
    // text.
    if (text.contains(u',')) {
        text.remove(u'.');
        text.replace(u',', u'.');
    }
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::string digits;
    int fraction = 0;
    bool before = false, after = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        digits.push_back(char(text[i++].unicode()));
        before = true;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            digits.push_back(char(text[i++].unicode()));
            ++fraction;
            after = true;
        }
    }
    if (!before && !after)
        throw AppError(kBadAmount);
    long long exponent = 0;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        bool expNegative = false;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
            expNegative = text[i] == u'-';
            ++i;
        }
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        if (i == start)
            throw AppError(kBadAmount);
        // Six digits fit a long long with ease, so the conversion cannot overflow before the limit
        // of 600 is checked.
        if (i - start > 6)
            throw AppError(QStringLiteral("Neispravan iznos."));
        exponent = text.mid(start, i - start).toLongLong();
        if (expNegative)
            exponent = -exponent;
    }
    if (i != text.size())
        throw AppError(kBadAmount);
    // The limit also bounds how many zeros are appended below.
    if (exponent > 600 || exponent < -600)
        throw AppError(QStringLiteral("Neispravan iznos."));
    // m × 10^s cents, with s = exponent + 2 − digits after the point; a fraction of a cent rounds
    // half up on the magnitude.
    const long long s = exponent + 2 - fraction;
    ZuvNumber cents;
    // "1e3" has s = 5 and becomes 100000; "12,345" has s = -1 and becomes 1234.5, rounded to 1235.
    if (s >= 0)
        cents = ZuvNumber::fromMantissaText(digits + std::string(size_t(s), '0'), 0);
    else
        cents = ZuvNumber::fromMantissaText(digits, int(-s)).round(0);
    // The sign returns after rounding: -0,005 goes through 0.5 and 1 to -1.
    return negative ? -cents : cents;
}

ZuvTableAmounts ZuvTableAmounts::fromRows(const QList<ZuvTableRow>& rows)
{
    ZuvTableAmounts a;
    for (const ZuvTableRow& row : rows) {
        // A missing or blank cell adds zero, while a bad one throws, so no partial sum is
        // returned.
        a.debit = a.debit + zuvAmountCents(row.value(QStringLiteral("DUG")));
        a.credit = a.credit + zuvAmountCents(row.value(QStringLiteral("POT")));
    }
    return a;
}

QString ZuvTableAmounts::format(const ZuvNumber& cents)
{
    return zuvGroupedDecimalText(ZuvNumber::fromMantissaText(cents.mantissaText(), 2), 2);
}

bool ZuvTableBalanceShortcut::isEmpty(const ZuvTableRow& row) const
{
    return zuvAmountCents(row.value(QStringLiteral("DUG"))).isZero() &&
           zuvAmountCents(row.value(QStringLiteral("POT"))).isZero();
}

ZuvFieldUpdates ZuvTableBalanceShortcut::amountsBefore(const QList<ZuvTableRow>& rows) const
{
    return amounts(ZuvTableAmounts::fromRows(rows).balance());
}

ZuvFieldUpdates ZuvTableBalanceShortcut::amountsForBalance(const QVariant& value) const
{
    return amounts(zuvAmountCents(value));
}

ZuvFieldUpdates ZuvTableBalanceShortcut::amounts(const ZuvNumber& balance) const
{
    // More debit than credit fills the credit side: a balance of 60000 cents gives debit 0 and
    // credit 600. Both keys are returned, so the other side is set to zero.
    const ZuvNumber amount = ZuvNumber::fromMantissaText(balance.abs().mantissaText(), 2);
    const QVariant zero = qlonglong(0);
    return {{debitKey, balance.sign() < 0 ? zuvNumberVariant(amount) : zero},
            {creditKey, balance.sign() > 0 ? zuvNumberVariant(amount) : zero}};
}

QString zuvFooterAmountText(const ZuvNumber& sum)
{
    if (sum.sign() < 0 && sum.round(2).isZero())
        return QStringLiteral("-0,00");
    return zuvGroupedDecimalText(sum, 2);
}

QString zuvSaldoText(const ZuvNumber& saldo)
{
    // Below half a cent the saldo is balanced and shows no sign.
    const ZuvNumber rounded = saldo.round(2);
    return QStringLiteral("Saldo: ") + zuvGroupedDecimalText(rounded.isZero() ? ZuvNumber() : rounded, 2);
}

} // namespace zuv
