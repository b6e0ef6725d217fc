/*
 * Checks the text conversion letter by letter and around an e-mail address, then the accepted
 * spellings of a colour and the messages for refused ones.
 */
#include "legacy/layout/zuv_display.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_value.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

TEST(ZuvDisplay, ShowsLegacyLettersAsSerbianLatin)
{
    // The fifth case covers the five letters the words before it leave out; the last two contain
    // nothing to convert and must come back as they are.
    const struct { const char16_t* legacy; const char16_t* shown; } cases[] = {
        {u"~a{a", u"čaša"}, {u"ku}a", u"kuća"}, {u"@uto", u"Žuto"}, {u"me|u", u"među"},
        {u"^[]`\\", u"ČŠĆžĐ"}, {u"plain text 123", u"plain text 123"}, {u"", u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(zuvDisplay(QString::fromUtf16(c.legacy)), QString::fromUtf16(c.shown));
}

TEST(ZuvDisplay, KeepsEmailAddressesUnchanged)
{
    EXPECT_EQ(zuvDisplay(QStringLiteral("Pi{ite na pera.peric@firma.rs, @ivko")),
              QStringLiteral("Pišite na pera.peric@firma.rs, Živko"));
}

TEST(ZuvColor, ReadsNamesNumbersAndHex)
{
    // The name, the quoted name and the number 255 have to meet in the same red, since the lowest
    // byte is red.
    EXPECT_EQ(zuvColor(ZuvValue("clRed")), QColor(255, 0, 0));
    EXPECT_EQ(zuvColor(ZuvValue("'RED'")), QColor(255, 0, 0));
    EXPECT_EQ(zuvColor(ZuvValue(255)), QColor(255, 0, 0));
    EXPECT_EQ(zuvColor(ZuvValue(16711680)), QColor(0, 0, 255));
    EXPECT_EQ(zuvColor(ZuvValue("#ff8800")), QColor(0xFF, 0x88, 0x00));
    EXPECT_EQ(zuvColor(ZuvValue("clBrush2")), QColor(0xE3, 0xE3, 0xE3));
    EXPECT_EQ(zuvColor(ZuvValue(-16777186)), QColor(0xF0, 0xF0, 0xF0));
}

TEST(ZuvColor, RefusesUnknownColoursWithTheValueAsWritten)
{
    // Numbers outside 0 to 16777215 and unknown names have different messages. 'pink' keeps its
    // quotes and lower case, because the message uses the value from before the clean-up.
    const struct { ZuvValue value; const char16_t* message; } cases[] = {
        {ZuvValue(-1), u"Nepodržana sistemska FRP boja: -1"},
        {ZuvValue(16777216), u"Nepodržana sistemska FRP boja: 16777216"},
        {ZuvValue("PINK"), u"Nepoznata FRP boja: PINK"},
        {ZuvValue("'pink'"), u"Nepoznata FRP boja: 'pink'"},
    };
    for (const auto& c : cases) {
        try {
            zuvColor(c.value);
            ADD_FAILURE() << "no error";
        } catch (const ZuvError& e) {
            EXPECT_EQ(e.message(), QString::fromUtf16(c.message));
        }
    }
}

} // namespace
} // namespace zuv
