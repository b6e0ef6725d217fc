/*
 * Pins the exact texts of the money functions in one table and their refusals in a second test.
 * Every row runs the same variant through the plain, the grouped and the unrounded form, so a
 * change in one of them shows beside the others.
 */
#include "fiscal/sales_money/fiscal_sales_money.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// One input with its three expected texts. An empty money field means that salesMoney is not
// called for that row, because it throws on the empty text, while the two display texts are
// compared in every row.
struct MoneyCase
{
    QVariant value;
    QString money;
    QString displayMoney;
    QString displayNumber;
};

TEST(SalesMoney, WritesMoneyAndNumbersAsEveryScreenShowsThem)
{
    const MoneyCase cases[] = {
        {QVariant(), "0.00", "", ""},
        {QString(""), "", "", ""},
        {QString("2.345"), "2.35", "2.35", "2.345"},
        {QString("-2.345"), "-2.35", "-2.35", "-2.345"},
        {QString("1e3"), "1000.00", "1 000.00", "1 000"},
        {QString("1234567.891"), "1234567.89", "1 234 567.89", "1 234 567.891"},
        {QString("-1234.5"), "-1234.50", "-1 234.50", "-1 234.5"},
        {QString("-0.5"), "-0.50", "-0.50", "-0.5"},
        {QString("-0.004"), "0.00", "0.00", "-0.004"},
        {QString("0"), "0.00", "0.00", "0"},
        {QString("999"), "999.00", "999.00", "999"},
        {QString("1234.500"), "1234.50", "1 234.50", "1 234.5"},
        {QString("1000000"), "1000000.00", "1 000 000.00", "1 000 000"},
        {QString("20.00"), "20.00", "20.00", "20"},
        {QString("0.000"), "0.00", "0.00", "0"},
        {QVariant(1234567), "1234567.00", "1 234 567.00", "1 234 567"},
        {QVariant::fromValue(ZuvNumber::fromInt(-123456, 3)), "-123.46", "-123.46", "-123.456"},
    };
    for (const MoneyCase& c : cases) {
        // Names the input in a failure, since all rows share the same expectations.
        SCOPED_TRACE(c.value.toString().toStdString());
        if (!c.money.isEmpty()) {
            EXPECT_EQ(salesMoney(c.value), c.money);
        }
        EXPECT_EQ(salesDisplayMoney(c.value), c.displayMoney);
        EXPECT_EQ(salesDisplayNumber(c.value), c.displayNumber);
    }
}

TEST(SalesMoney, RefusesWhatIsNoNumberWithTheNumberTypesMessages)
{
    // Returns a marker text when nothing is thrown, so a call that wrongly succeeds fails the
    // comparison readably.
    const auto message = [](auto&& call) {
        try {
            call();
        } catch (const ZuvNumberError& error) {
            return error.message();
        }
        return QStringLiteral("(no failure)");
    };
    // A decimal comma is not accepted; only the point is.
    EXPECT_EQ(message([] { salesNumber(QString("1,50")); }), "Neispravan broj: 1,50");
    EXPECT_EQ(message([] { salesNumber(QString("")); }), "Neispravan broj: ");
    EXPECT_EQ(message([] { salesMoney(QVariant(QString("abc"))); }), "Neispravan broj: abc");
    EXPECT_EQ(message([] { salesDisplayMoney(QVariant(QString("abc"))); }), "Neispravan broj: abc");
    // A bool must not slip through as 1.
    EXPECT_EQ(message([] { salesNumber(QVariant(true)); }), "Očekivan broj: true");
    // The grouping blank is an ordinary space, never a non-breaking one.
    EXPECT_FALSE(salesDisplayMoney(QString("1234567")).contains(QChar(0x00A0)));
}

} // namespace
} // namespace zuv
