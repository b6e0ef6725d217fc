/*
 * Checks how the typed texts of the point-of-sale settings are read: the cash code, the device
 * timeout and the barcode fields. The first two are tested as single texts, with accepted and
 * refused inputs side by side. The barcode tests start from one set of valid texts, change what
 * the case is about and pass the whole set to posCheckBarcode, which answers with either built
 * settings or messages keyed by field.
 */
#include "pos/pos_settings.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace zuv::pos {
namespace {

TEST(PosSettings, CashCodesArePaddedToFourDigits)
{
    // Spaces around the digits are dropped before padding, so " 42 " gives "0042" and not a
    // refusal.
    EXPECT_EQ(posCashCode(QStringLiteral("7")), QStringLiteral("0007"));
    EXPECT_EQ(posCashCode(QStringLiteral(" 42 ")), QStringLiteral("0042"));
    EXPECT_EQ(posCashCode(QStringLiteral("0001")), QStringLiteral("0001"));
    EXPECT_EQ(posCashCode(QStringLiteral("9999")), QStringLiteral("9999"));
    // The range is 1 to 9999: zero is refused even when already written as four digits, and
    // "10000" is not cut to fit.
    for (const char* refused : {"0", "0000", "10000", "", "-1", "7a", "1.5"})
        EXPECT_EQ(posCashCode(QString::fromLatin1(refused)), std::nullopt) << refused;
}

TEST(PosSettings, DeviceTimeoutTakesFifteenToOneHundredTwenty)
{
    for (const char* valid : {"15", "60", "120", " 30 "})
        EXPECT_EQ(posDeviceTimeoutError(QString::fromLatin1(valid)), std::nullopt) << valid;
    // "1e2" would be 100 and so in range, but the timeout takes plain whole digits; the suggested
    // quantity below does accept an exponent.
    for (const char* refused : {"14", "121", "0", "", "abc", "1e2", "60.5"})
        EXPECT_EQ(posDeviceTimeoutError(QString::fromLatin1(refused)), QStringLiteral("Dozvoljeno: 15–120.")) << refused;
}

PosBarcodeTexts barcodeTexts()
{
    return {QStringLiteral("12"), QStringLiteral("1"), QStringLiteral("27"), QStringLiteral("5"), QStringLiteral("3")};
}

TEST(PosSettings, BarcodeSettingsAreBuiltWhenEveryFieldHolds)
{
    PosBarcodeTexts typed = barcodeTexts();
    // The empty entry between the two commas is dropped, spaces are trimmed and a leading # stays
    // part of the prefix.
    typed.prefixes = QStringLiteral("20, 21,,#29 ");
    typed.suggestedQuantity = QStringLiteral("1e1");
    const PosBarcodeCheck check = posCheckBarcode(typed);
    ASSERT_TRUE(check.errors.isEmpty()) << check.errors.first().toStdString();
    EXPECT_EQ(check.settings, (QJsonObject{{"threshold", 12}, {"suggested_quantity", "10.000"}, {"prefixes", QJsonArray{"20", "21", "#29"}},
                                           {"quantity_digits", 5}, {"decimals", 3}}));
    // Four decimals are typed, but the last is zero, so the value fits three and is stored as
    // "1.250"; "1.0005" in the next test does not fit and is refused.
    typed.suggestedQuantity = QStringLiteral("1.2500");
    EXPECT_EQ(posCheckBarcode(typed).settings.value("suggested_quantity").toString(), QStringLiteral("1.250"));
    // Zero is the lower bound of the threshold, and an empty prefix list is valid.
    typed.threshold = QStringLiteral("0");
    typed.prefixes.clear();
    EXPECT_TRUE(posCheckBarcode(typed).errors.isEmpty());
}

TEST(PosSettings, EachBarcodeFieldIsRefusedWithItsOwnMessage)
{
    struct Case
    {
        void (*set)(PosBarcodeTexts&);
        const char* key;
        const char* message;
    };
    // The upper bound for the decimals follows the quantity digits: with 3 digits it is 3, and
    // with the unreadable "x" it drops to 0, so even "1" is refused. A quantity that cannot be
    // read, such as "1,5", has a different message from one that reads but is out of range.
    const Case cases[] = {
        {[](PosBarcodeTexts& t) { t.threshold = "81"; }, "threshold", "Dozvoljeno: 0–80."},
        {[](PosBarcodeTexts& t) { t.quantityDigits = "0"; }, "quantity_digits", "Dozvoljeno: 1–12."},
        {[](PosBarcodeTexts& t) { t.quantityDigits = "13"; }, "quantity_digits", "Dozvoljeno: 1–12."},
        {[](PosBarcodeTexts& t) { t.quantityDigits = "3"; t.decimals = "4"; }, "decimals", "Dozvoljeno: 0–3."},
        {[](PosBarcodeTexts& t) { t.quantityDigits = "x"; t.decimals = "1"; }, "decimals", "Dozvoljeno: 0–0."},
        {[](PosBarcodeTexts& t) { t.suggestedQuantity = "1,5"; }, "suggested_quantity", "Neispravna količina."},
        {[](PosBarcodeTexts& t) { t.suggestedQuantity = "0"; }, "suggested_quantity", "Unesite pozitivnu količinu, najviše tri decimale."},
        {[](PosBarcodeTexts& t) { t.suggestedQuantity = "1.0005"; }, "suggested_quantity", "Unesite pozitivnu količinu, najviše tri decimale."},
        {[](PosBarcodeTexts& t) { t.prefixes = "2a"; }, "prefixes", "Unesite prefikse kao cifre; opciono # na početku."},
        {[](PosBarcodeTexts& t) { t.prefixes = "##2"; }, "prefixes", "Unesite prefikse kao cifre; opciono # na početku."},
    };
    for (const Case& c : cases) {
        PosBarcodeTexts typed = barcodeTexts();
        c.set(typed);
        const PosBarcodeCheck check = posCheckBarcode(typed);
        EXPECT_EQ(check.errors.value(QLatin1String(c.key)), QString::fromUtf8(c.message)) << c.key;
        // One refused field is enough to leave the settings empty; no partly filled object comes
        // back.
        EXPECT_TRUE(check.settings.isEmpty());
    }
    // Thirty prefixes are the most allowed. Equal ones count separately, so the 31st "2" is
    // refused although it adds nothing new.
    PosBarcodeTexts thirty = barcodeTexts();
    thirty.prefixes = QStringList(30, QStringLiteral("2")).join(u',');
    EXPECT_TRUE(posCheckBarcode(thirty).errors.isEmpty());
    thirty.prefixes += QStringLiteral(",2");
    EXPECT_TRUE(posCheckBarcode(thirty).errors.contains(QStringLiteral("prefixes")));
}

} // namespace
} // namespace zuv::pos
