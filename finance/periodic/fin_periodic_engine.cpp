/*
 * Turns preview groups into booking items and picks the account range for closing a class. Each
 * group's sides are rounded to cents first and then subtracted, so the running total is a sum of
 * whole cents and the transfer item offsets the others exactly. Dates and texts are stamped in a
 * last pass, after the transfer is appended, so it gets them too. The class proposal is separate:
 * it matches codes trimmed but orders them as stored.
 */
#include "finance/periodic/fin_periodic_engine.h"

#include "platform/app_error.h"
#include "platform/decimal/zuv_decimal.h"

#include <algorithm>

namespace zuv::finance {

namespace {

constexpr int kPlaces = 2;

// An amount of a group rounded to cents, halves away from zero, as the ledger keeps it.
ZuvDecimal groupAmount(const QJsonValue& value)
{
    if (value.isUndefined() || value.isNull())
        return {};
    // A number in its shortest exact form, as it was written.
    const QString text = value.isString() ? value.toString() : value.toVariant().toString();
    // The first parse throws on text that is no decimal, which ends the whole call. Rounding
    // happens per side: 100.005 becomes 100.01 before the other side is subtracted.
    return ZuvDecimal::parse(ZuvDecimal::parse(text).toFixed(kPlaces));
}

QString text(const QJsonObject& object, const char* key)
{
    // Any other kind of value, or a missing key, gives an empty text instead of an error.
    const QJsonValue v = object.value(QLatin1StringView(key));
    return v.isString() ? v.toString() : v.isDouble() ? v.toVariant().toString() : QString();
}

const QString& zero()
{
    static const QString z = QStringLiteral("0.00");
    return z;
}

// The two sides of an item whose amount is `amount` on the debit side when positive.
void setSides(FinPeriodicItem& item, const ZuvDecimal& debitWhenPositive)
{
    // Callers pass a non-zero amount, so one side is always positive.
    if (debitWhenPositive.sign() > 0) {
        item.dug = debitWhenPositive.toFixed(kPlaces);
        item.pot = zero();
    } else {
        item.dug = zero();
        item.pot = (-debitWhenPositive).toFixed(kPlaces);
    }
}

} // namespace

QJsonObject FinPeriodicItem::toRow() const
{
    return {{"KONTO", konto}, {"SIFOJ", sifoj}, {"SUBANAL", subanal}, {"DUG", dug}, {"POT", pot},
            {"DATUM", datum}, {"DATVAL", datval}, {"BRDOK", brdok}, {"VK", vk}};
}

std::vector<FinPeriodicItem> finPeriodicRows(const QJsonArray& groups, const QJsonObject& parameters)
{
    std::vector<FinPeriodicItem> items;
    ZuvDecimal total;
    for (const QJsonValue& value : groups) {
        const QJsonObject group = value.toObject();
        const ZuvDecimal balance = groupAmount(group.value(QStringLiteral("dug"))) - groupAmount(group.value(QStringLiteral("pot")));
        if (balance.isZero())
            continue;
        // Only the signed balances are summed: debit 100 and credit 30 leave 70, and the transfer
        // is debited 70.00 against items of 100.00 credit and 30.00 debit.
        total = total + balance;
        FinPeriodicItem item{text(group, "konto"), text(group, "sifoj"), text(group, "subanal"), {}, {}, {}, {}, {}, {}};
        // The item reverses the balance: a debit balance is credited.
        setSides(item, -balance);
        items.push_back(std::move(item));
    }
    if (text(parameters, "mode") == u"closing" && !total.isZero()) {
        FinPeriodicItem transfer{text(parameters, "transfer_account"), QString(), QString(), {}, {}, {}, {}, {}, {}};
        setSides(transfer, total);
        items.push_back(std::move(transfer));
    }
    const QString date = text(parameters, "date");
    for (FinPeriodicItem& item : items) {
        item.datum = date;
        item.datval = date;
        item.brdok = text(parameters, "reference");
        item.vk = text(parameters, "description");
    }
    return items;
}

FinClassProposal finClassProposal(const QJsonArray& accounts, const QString& classDigit)
{
    if (classDigit != u"5" && classDigit != u"6")
        throw AppError(QStringLiteral("Izaberite klasu 5 ili 6."));
    QStringList codes;
    for (const QJsonValue& value : accounts) {
        const QJsonObject row = value.toObject();
        codes << (row.contains(QStringLiteral("sifra")) ? text(row, "sifra") : text(row, "SIFRA"));
    }
    const QString transferCode = classDigit + QStringLiteral("990");
    QStringList classAccount, transferAccount;
    for (const QString& code : codes) {
        if (code.trimmed() == classDigit)
            classAccount << code;
        if (code.trimmed() == transferCode)
            transferAccount << code;
    }
    // Codes that differ only in surrounding spaces count as duplicates here, so the [0] reads
    // below have exactly one entry.
    if (classAccount.size() != 1 || transferAccount.size() != 1)
        throw AppError(QStringLiteral("U kontnom planu nedostaje jedinstven konto %1 ili %2.").arg(classDigit, transferCode));
    // Texts compared by their character codes, untrimmed.
    QStringList candidates;
    // The class account itself qualifies, so the list is empty only when that account does not
    // sort before the transfer account, as with "6 " and " 6990", where the leading space sorts
    // first.
    for (const QString& code : codes) {
        if (code.trimmed().startsWith(classDigit) && QString::compare(code, classAccount[0]) >= 0
            && QString::compare(code, transferAccount[0]) < 0)
            candidates << code;
    }
    std::sort(candidates.begin(), candidates.end(), [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
    if (candidates.isEmpty())
        throw AppError(QStringLiteral("Nema konta koji prethodi kontu %1.").arg(transferCode));
    return {classAccount[0], candidates.last(), transferAccount[0], QStringLiteral("Zatvaranje klase ") + classDigit};
}

} // namespace zuv::finance
