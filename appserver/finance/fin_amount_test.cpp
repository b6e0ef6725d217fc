// Amounts typed into the finance window's items on the real server: plain decimal text with at most
// the two places of the ledger is stored as typed; anything else is refused with the field named,
// and nothing is stored rounded.

#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv;

namespace zuv::test {
namespace {

class FinanceAmounts : public ZuvServerOperatorsSuite
{
protected:
    // Reads the order's current revision just before saving and sends it along, so several saves
    // in a row need not carry one over from the previous answer. The answer is returned unchecked,
    // because callers expect refusals as well as successes.
    static ServerAnswer saveItem(const QJsonObject& values, const QString& nalog = QStringLiteral("870"))
    {
        const QString revision = get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", nalog}}).body["revision"].toString();
        return post(QStringLiteral("/fin/nalozi/stavka/save"),
                    {{"vnal", "20"}, {"nalog", nalog}, {"mode", "append"}, {"rbr", 0}, {"revision", revision}, {"values", values}});
    }
};

TEST_F(FinanceAmounts, AnItemAmountWithMorePlacesOrNotPlainDecimalIsRefused)
{
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/save"), {{"mode", "add"}, {"vnal", "20"}, {"nalog", "870"}, {"datum", "15.03.2026"}}).status, 200);
    // The amount is a QJsonValue so that JSON numbers and texts go through the same check: 100.004
    // is refused in both forms with the same message. The number 1e21 is reported as 1e+21, an
    // exponent form like the typed 1e2.
    const struct
    {
        const char* field;
        QJsonValue amount;
        const char* detail;
    } refused[] = {
        {"DUG", "100.004", "Iznos u polju DUG ima više decimala nego što polje prima (najviše 2): 100.004"},
        {"POT", "100.004", "Iznos u polju POT ima više decimala nego što polje prima (najviše 2): 100.004"},
        {"DUG", 100.004, "Iznos u polju DUG ima više decimala nego što polje prima (najviše 2): 100.004"},
        {"DUG", "1e2", "Neispravan iznos u polju DUG: 1e2"},
        {"POT", "1E+2", "Neispravan iznos u polju POT: 1E+2"},
        {"DUG", 1e21, "Neispravan iznos u polju DUG: 1e+21"},
        {"DUG", "0x10", "Neispravan iznos u polju DUG: 0x10"},
        {"DUG", "1,5", "Neispravan iznos u polju DUG: 1,5"},
    };
    for (const auto& r : refused) {
        // Account 3400 is also used by the accepted saves below, so the amount is what causes the
        // refusal.
        const ServerAnswer a = saveItem({{"KONTO", "3400"}, {QString::fromLatin1(r.field), r.amount}});
        EXPECT_EQ(a.status, 400) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
    // A refusal must leave no item behind, neither rounded nor with an empty amount.
    EXPECT_TRUE(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "870"}}).body["rows"].toArray().isEmpty());

    // Fewer than two places and a negative JSON number are accepted; they read back filled up to
    // two places, 100.5 as 100.50 and -12 as -12.00.
    ASSERT_EQ(saveItem({{"KONTO", "3400"}, {"DUG", "100.5"}}).status, 200);
    ASSERT_EQ(saveItem({{"KONTO", "3400"}, {"POT", -12}}).status, 200);
    const QJsonArray rows = get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "870"}}).body["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["DUG"].toString(), QStringLiteral("100.50"));
    EXPECT_EQ(rows[1].toObject()["POT"].toString(), QStringLiteral("-12.00"));
}

// The ledger's amount field holds 14 digits before the point, 13 beside a minus sign: an amount
// with more is refused, not cut, and one that fits is kept as typed.
TEST_F(FinanceAmounts, AnItemAmountHoldsNoMoreDigitsThanTheLedgersField)
{
    // A number other than 870 keeps the first test's items out of the list compared at the end.
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/save"), {{"mode", "add"}, {"vnal", "20"}, {"nalog", "871"}, {"datum", "15.03.2026"}}).status, 200);
    // The limits are tried from both sides: 100000000000000 has 15 digits and is refused,
    // 99999999999999.99 has 14 before the point and is kept. With a minus, 14 digits are refused
    // and 13 kept. The amounts are texts because a double near 1e14 moves in steps of about 0.016
    // and could not carry .99 exactly.
    const struct
    {
        const char* field;
        QJsonValue amount;
        const char* detail; // empty: kept as typed
    } cases[] = {
        {"DUG", "123456789012345678", "Iznos u polju DUG ima više cifara nego što polje prima (najviše 14 pre decimala): 123456789012345678"},
        {"DUG", "100000000000000", "Iznos u polju DUG ima više cifara nego što polje prima (najviše 14 pre decimala): 100000000000000"},
        {"POT", "-10000000000000.00", "Iznos u polju POT ima više cifara nego što polje prima (najviše 13 pre decimala): -10000000000000.00"},
        {"DUG", "99999999999999.99", ""},
        {"POT", "-9999999999999.99", ""},
    };
    QStringList kept;
    for (const auto& c : cases) {
        const ServerAnswer a = saveItem({{"KONTO", "3400"}, {QString::fromLatin1(c.field), c.amount}}, QStringLiteral("871"));
        if (QByteArrayView(c.detail).isEmpty()) {
            EXPECT_EQ(a.status, 200) << a.detail().toStdString();
            kept.append(c.amount.toString());
            continue;
        }
        EXPECT_EQ(a.status, 400) << c.detail;
        EXPECT_EQ(a.detail().toStdString(), c.detail);
    }
    QStringList stored;
    // Each item was saved with one side only and the other reads 0.00, so a DUG of 0.00 means the
    // amount stands in POT.
    for (const QJsonValue& r : get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "871"}}).body["rows"].toArray())
        stored.append(r.toObject()["DUG"].toString() == u"0.00" ? r.toObject()["POT"].toString() : r.toObject()["DUG"].toString());
    // Comparing whole lists also catches a refused amount that was stored anyway, a lost item or a
    // changed order. The texts can match exactly because both kept amounts already have two
    // places.
    EXPECT_EQ(stored, kept);
}

} // namespace
} // namespace zuv::test
