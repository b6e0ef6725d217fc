#pragma once

#include "ui/table/zuv_table_decimal.h"
#include "ui/table/zuv_table_row.h"

#include <QCoro/QCoroTask>
#include <functional>

namespace zuv {

// An amount in whole cents (an exact integer of any size), rounded half up on the magnitude; "1.234,56" and "1234.56" both read as
// 123456. Throws AppError "Neispravan iznos za saldo." or, for an exponent beyond 600,
// "Neispravan iznos.".
ZuvNumber zuvAmountCents(const QVariant& value);

// Exact debit ("DUG") and credit ("POT") sums of rows, in cents.
struct ZuvTableAmounts
{
    ZuvNumber debit;
    ZuvNumber credit;

    static ZuvTableAmounts fromRows(const QList<ZuvTableRow>& rows);
    ZuvNumber balance() const { return debit - credit; }
    // -1.234.567,89 for -123456789 cents.
    static QString format(const ZuvNumber& cents);
};

// Shift+Enter on the account or card cell fills the debit or credit that balances the document.
struct ZuvTableBalanceShortcut
{
    QString cardKey = QStringLiteral("VK");
    std::function<QCoro::Task<QVariant>(ZuvTableRow)> cardBalance;
    QString accountKey = QStringLiteral("KONTO");
    QString debitKey = QStringLiteral("DUG");
    QString creditKey = QStringLiteral("POT");

    bool isEmpty(const ZuvTableRow& row) const;
    ZuvFieldUpdates amountsBefore(const QList<ZuvTableRow>& rows) const;
    ZuvFieldUpdates amountsForBalance(const QVariant& value) const;
    ZuvFieldUpdates amounts(const ZuvNumber& balance) const;
};

// Two decimals grouped by "."; a negative sum that rounds to zero keeps its sign (-0,00).
QString zuvFooterAmountText(const ZuvNumber& sum);
// "Saldo: " and the two-decimal text; a saldo below half a cent shows as 0,00.
QString zuvSaldoText(const ZuvNumber& saldo);

} // namespace zuv
