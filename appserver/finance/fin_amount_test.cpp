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
    static ServerAnswer saveItem(const QJsonObject& values)
    {
        return post(QStringLiteral("/fin/nalozi/stavka/save"), {{"vnal", "20"}, {"nalog", "870"}, {"mode", "append"}, {"rbr", 0}, {"values", values}});
    }
};

TEST_F(FinanceAmounts, AnItemAmountWithMorePlacesOrNotPlainDecimalIsRefused)
{
    ASSERT_EQ(post(QStringLiteral("/fin/nalozi/save"), {{"mode", "add"}, {"vnal", "20"}, {"nalog", "870"}, {"datum", "15.03.2026"}}).status, 200);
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
        const ServerAnswer a = saveItem({{"KONTO", "3400"}, {QString::fromLatin1(r.field), r.amount}});
        EXPECT_EQ(a.status, 400) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }
    EXPECT_TRUE(get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "870"}}).body["rows"].toArray().isEmpty());

    ASSERT_EQ(saveItem({{"KONTO", "3400"}, {"DUG", "100.5"}}).status, 200);
    ASSERT_EQ(saveItem({{"KONTO", "3400"}, {"POT", -12}}).status, 200);
    const QJsonArray rows = get(QStringLiteral("/fin/nalozi/stavke"), {{"vnal", "20"}, {"nalog", "870"}}).body["rows"].toArray();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].toObject()["DUG"].toString(), QStringLiteral("100.50"));
    EXPECT_EQ(rows[1].toObject()["POT"].toString(), QStringLiteral("-12.00"));
}

} // namespace
} // namespace zuv::test
