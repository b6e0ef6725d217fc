#pragma once

// The two computations of a periodic closing of a financial order, pure and exact: the items that
// reverse the balances of a preview's groups (with the transfer item of a class closing), and the
// accounts proposed for closing class 5 or 6. The workstation shows the items before they are
// written; the server writes the same items on apply.

#include <QJsonArray>
#include <QJsonObject>
#include <QString>

#include <vector>

namespace zuv::finance {

// One item as it will be booked. Amounts have two decimals and a point; one side is 0.00.
struct FinPeriodicItem
{
    QString konto;
    QString sifoj;
    QString subanal;
    QString dug;
    QString pot;
    QString datum;  // yyyy-MM-dd, as the parameters give it
    QString datval;
    QString brdok;
    QString vk;

    // The item as a row of the preview grid: KONTO, SIFOJ, SUBANAL, DUG, POT, DATUM, DATVAL, BRDOK, VK.
    QJsonObject toRow() const;
    bool operator==(const FinPeriodicItem&) const = default;
};

// The items that reverse each group's balance ({konto, sifoj, subanal, dug, pot}; amounts are JSON
// numbers or decimal texts, absent or null is 0) in the groups' order; in the mode "closing" a
// transfer item on `transfer_account` carries their total last. The parameters' `date`,
// `reference` and `description` go into every item. Fails with the decimal type's message when an
// amount is not a decimal, and produces nothing then.
std::vector<FinPeriodicItem> finPeriodicRows(const QJsonArray& groups, const QJsonObject& parameters);

struct FinClassProposal
{
    QString accountFrom;
    QString accountTo;
    QString transferAccount;
    QString description;
};

// The range of class `classDigit` ("5" or "6") up to its transfer account (5990, 6990) in the chart
// of accounts (rows with `sifra` or `SIFRA`); the codes as stored. Fails with AppError.
FinClassProposal finClassProposal(const QJsonArray& accounts, const QString& classDigit);

} // namespace zuv::finance
