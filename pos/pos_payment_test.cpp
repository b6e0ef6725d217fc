/*
 * Exercises the payment dialog's rules without any dialog: amount texts, the balance line, the
 * remainder offered to a row, and the reference date and time. The balance cases run from a table
 * that gives the inputs, the expected line and whether sending is blocked. Expected texts are
 * compared whole, so a change of wording or number formatting fails here too.
 */
#include "pos/pos_payment.h"

#include "legacy/interpreter/zuv_error.h"

#include <gtest/gtest.h>

namespace zuv::pos {
namespace {

using Amounts = QMap<QString, QString>;

TEST(PosPayment, TypedAmountsAndTheirValidator)
{
    // Blanks and grouping points vanish, the comma becomes a point, and trailing zeros go:
    // "1.234,50" ends as "1234.5".
    EXPECT_EQ(paymentNumber(QStringLiteral(" 1 000,5 ")), QStringLiteral("1000.5"));
    EXPECT_EQ(paymentNumber(QStringLiteral("1.234,50")), QStringLiteral("1234.5"));
    EXPECT_EQ(paymentNumber(QStringLiteral("1,5")), QStringLiteral("1.5"));
    EXPECT_EQ(paymentNumber(QStringLiteral("12.50")), QStringLiteral("12.5"));
    EXPECT_EQ(paymentNumber(QString()), QStringLiteral("0"));
    // An amount is digits with one decimal separator: an exponent is not a cashier's amount.
    EXPECT_THROW(paymentNumber(QStringLiteral("1e3")), ZuvNumberError);
    EXPECT_EQ(posPaymentAmountError(QStringLiteral("1e3")), QStringLiteral("Neispravan iznos."));
    EXPECT_EQ(posPaymentAmountError(QStringLiteral("1,5e3")), QStringLiteral("Neispravan iznos."));
    // Thirteen whole digits exceed the register's limit; the field shows the same message as for
    // text that is no number at all.
    EXPECT_EQ(posPaymentAmountError(QStringLiteral("1000000000000")), QStringLiteral("Neispravan iznos."));
    // An untouched field is a valid zero, so it must not show an error.
    EXPECT_EQ(posPaymentAmountError(QString()), std::nullopt);
    EXPECT_EQ(posPaymentAmountError(QStringLiteral("12,30")), std::nullopt);
    EXPECT_EQ(posPaymentAmountError(QStringLiteral("abc")), QStringLiteral("Neispravan iznos."));
    EXPECT_EQ(posPaymentAmountError(QStringLiteral("1,234.5")), QStringLiteral("Neispravan iznos."));
    // A negative number is readable, so it gets its own message rather than the unreadable one.
    EXPECT_EQ(posPaymentAmountError(QStringLiteral("-1")), QStringLiteral("Iznos ne može biti negativan."));
}

TEST(PosPayment, Balance)
{
    struct Case
    {
        const char* total;
        Amounts amounts;
        const char* advance;
        const char* text;
        // Whether the error must be set; the balance text is expected in either case.
        bool blocks;
    };
    // The rows follow the order of the checks: nothing paid, too little paid, change allowed or
    // refused, then unreadable and negative input. With 765,5 against 2000 the shortfall is
    // 1234.50. The 0.1 + 0.2 row against 0.3 would leave a remainder in binary floating point;
    // exact decimals must leave zero.
    const Case cases[] = {
        {"100", {}, "100", "Morate naznačiti način plaćanja.", true},
        {"100", {{"Cash", "0,00"}, {"Card", ""}}, "", "Morate naznačiti način plaćanja.", true},
        {"100", {{"Cash", "50"}, {"Card", "30"}}, "", "Nedostaje: 20.00", true},
        {"2000", {{"Cash", "765,5"}}, "", "Nedostaje: 1 234.50", true},
        {"100", {{"Cash", "120"}}, "", "Povraćaj: 20.00", false},
        {"100", {{"Card", "120"}}, "",
         "Povraćaj je dozvoljen samo iz gotovine. Bezgotovinsko plaćanje premašuje iznos računa.", true},
        {"100", {{"Card", "60"}, {"Cash", "50"}}, "", "Povraćaj: 10.00", false},
        {"100", {{"Card", "70"}}, "30", "Preostalo: 0.00", false},
        {"100", {{"Voucher", "x"}}, "", "Neispravan iznos.", true},
        {"100", {{"Cash", "200"}, {"Other", "-1"}}, "", "Iznos ne može biti negativan.", true},
        {"abc", {{"Cash", "1"}}, "", "Neispravan iznos.", true},
        {"0.10", {{"Cash", "0.1"}}, "", "Preostalo: 0.00", false},
        {"0.3", {{"Cash", "0.1"}, {"Card", "0.2"}}, "", "Preostalo: 0.00", false},
    };
    for (const Case& c : cases) {
        const PosPaymentBalance balance =
            posPaymentBalance(QString::fromLatin1(c.total), c.amounts, QString::fromLatin1(c.advance));
        EXPECT_EQ(balance.text, QString::fromUtf8(c.text)) << c.text;
        EXPECT_EQ(balance.error.has_value(), c.blocks) << c.text;
        // A blocking error has to repeat the balance line word for word.
        if (balance.error) {
            EXPECT_EQ(*balance.error, balance.text);
        }
    }
}

TEST(PosPayment, RemainingAmountOfARow)
{
    // 100 less the advance of 30 less the card's 20 leaves 50 for cash.
    EXPECT_EQ(posRemainingAmount(QStringLiteral("100"), {{"Card", "20"}}, QStringLiteral("30"), QStringLiteral("Cash")),
              QStringLiteral("50.00"));
    // Cash 120 and advance 30 exceed 100 by 50, so the card row is offered zero, not -50. Its own
    // 20 is left out of the sum.
    EXPECT_EQ(posRemainingAmount(QStringLiteral("100"), {{"Card", "20"}, {"Cash", "120"}}, QStringLiteral("30"),
                                 QStringLiteral("Card")),
              QStringLiteral("0.00"));
    // An empty total and advance count as zero, and the result still carries two decimals.
    EXPECT_EQ(posRemainingAmount(QString(), {}, QString(), QStringLiteral("Cash")), QStringLiteral("0.00"));
    // Another row's unreadable text makes the remainder unknown, so none is returned instead of a
    // guess.
    EXPECT_EQ(posRemainingAmount(QStringLiteral("100"), {{"Card", "x"}}, QString(), QStringLiteral("Cash")),
              std::nullopt);
    // The row's own unreadable text does not matter: it is replaced.
    EXPECT_EQ(posRemainingAmount(QStringLiteral("10"), {{"Cash", "x"}}, QString(), QStringLiteral("Cash")),
              QStringLiteral("10.00"));
}

TEST(PosPayment, ReferenceTimeAndDate)
{
    for (const char* valid : {"23:59:59", "00:00", "12:30", "09:05:00"})
        EXPECT_TRUE(posValidReferenceTime(QString::fromLatin1(valid))) << valid;
    // Covers each upper bound, single-digit parts, empty text and a dangling colon.
    for (const char* invalid : {"24:00", "12:60", "12:00:60", "1:00", "12:3", "", "12:30:"})
        EXPECT_FALSE(posValidReferenceTime(QString::fromLatin1(invalid))) << invalid;

    // The colon appears as soon as a third digit needs it.
    EXPECT_EQ(posReferenceTimeMask(QString(), QStringLiteral("123")), QStringLiteral("12:3"));
    // The typed colon is dropped and both are placed anew: digits 12304 become "12:30:4".
    EXPECT_EQ(posReferenceTimeMask(QString(), QStringLiteral("12:304")), QStringLiteral("12:30:4"));
    // A seventh digit refuses the whole text, so the previous value stays instead of a shortened
    // one.
    EXPECT_EQ(posReferenceTimeMask(QStringLiteral("12:30:45"), QStringLiteral("12:30:456")), QStringLiteral("12:30:45"));
    // One letter likewise restores the previous text.
    EXPECT_EQ(posReferenceTimeMask(QStringLiteral("12"), QStringLiteral("12a")), QStringLiteral("12"));
    EXPECT_EQ(posReferenceTimeMask(QString(), QStringLiteral("1")), QStringLiteral("1"));

    EXPECT_EQ(posReferenceTimeToServer(QStringLiteral("12:30")), QStringLiteral("12:30:00"));
    EXPECT_EQ(posReferenceTimeToServer(QStringLiteral("12:30:15")), QStringLiteral("12:30:15"));
    // Day and year swap places around the month, with hyphens for the points.
    EXPECT_EQ(posReferenceDateToServer(QStringLiteral("29.02.2024")), QStringLiteral("2024-02-29"));
    // An empty date does not match the date form and passes through empty.
    EXPECT_EQ(posReferenceDateToServer(QString()), QString());
}

} // namespace
} // namespace zuv::pos
