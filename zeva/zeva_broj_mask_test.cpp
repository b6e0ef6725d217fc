// Document numbers by the device's mask: the INI reader, cutting and reading numbers, the year
// test, formatting and the proposal of the next number.

#include "zeva/zeva_broj_mask.h"

#include "platform/app_error.h"
#include "zeva/zeva_row.h"
#include "zeva/zeva_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Leaves raw empty, so in these tests a row's number comes from broj alone.
ZevaRow row(const QString& box, const QString& broj, const QString& sifoj = {})
{
    ZevaRow r;
    r.box = box;
    r.broj = broj;
    r.sifoj = sifoj;
    return r;
}

// Gives the AppError's message, or an empty string when nothing is thrown, so a missing failure
// shows up as a text mismatch. Other exceptions pass through to the test.
QString failure(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

} // namespace

TEST(ZevaBrojMask, TheIniReaderKeepsSectionsAndDropsComments)
{
    // The text mixes line breaks and starts with a byte order mark before a comment, and both must
    // go. "plain line" has no "=" and is ignored by default, while the "#" in "x=#kept" stays
    // because it does not start the line.
    const ZevaIni ini = zevaParseIni(QStringLiteral("\xFEFF; top\r\nloose=1\n[General]\nBROJ_MASK = BB-GG ; comment\n# note\nplain line\n"
                                                    "[other]\nx=#kept\n[GENERAL]\nextra=2"));
    EXPECT_EQ(zevaIniValue(ini, {QStringLiteral("GENERAL")}, {QStringLiteral("broj_mask")}), QStringLiteral("BB-GG"));
    EXPECT_EQ(zevaIniValue(ini, {QStringLiteral("general")}, {QStringLiteral("EXTRA")}), QStringLiteral("2")) << "a repeated section goes on";
    EXPECT_EQ(zevaIniValue(ini, {QStringLiteral("other")}, {QStringLiteral("x")}), QStringLiteral("#kept"));
    EXPECT_EQ(zevaIniValue(ini, {QString()}, {QStringLiteral("loose")}), QStringLiteral("1"));
    EXPECT_EQ(zevaIniValue(ini, {QStringLiteral("missing"), QStringLiteral("general")}, {QStringLiteral("none"), QStringLiteral("broj_mask")}),
              QStringLiteral("BB-GG"));
}

TEST(ZevaBrojMask, MasksReadAndWriteNumbers)
{
    // A null broj marks a text the mask must refuse; "" stands for a part the mask does not have.
    struct Case
    {
        const char* mask;
        const char* text;
        const char* magacin;
        const char* broj;
        const char* godina;
    };
    // The refused ones: fixed text is matched with its case, a B run takes digits only, and a mask
    // without B yields no number though "01-2025" fits it.
    const Case cases[] = {
        {"MMMM/BBBBB-GGGG", "01/00041-2025", "01", "00041", "2025"},
        {"MMMM/BBBBB-GGGG", "  01/7-2025 ", "01", "7", "2025"},
        {"BBBB/GG", "0012/26", "", "0012", "26"},
        {"OTP-BBBB", "OTP-0005", "", "0005", ""},
        {"otp-BBBB", "OTP-0005", nullptr, nullptr, nullptr},
        {"MMMM/BBBBB-GGGG", "01/ABC-2025", nullptr, nullptr, nullptr},
        {"MMMM-GGGG", "01-2025", nullptr, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto n = ZevaBrojMask(QString::fromLatin1(c.mask)).parse(QString::fromLatin1(c.text));
        if (!c.broj) {
            EXPECT_FALSE(n.has_value()) << c.mask << " " << c.text;
            continue;
        }
        // Stops the test before an empty optional is read.
        ASSERT_TRUE(n.has_value()) << c.mask << " " << c.text;
        EXPECT_EQ(n->magacin, QString::fromLatin1(c.magacin));
        EXPECT_EQ(n->broj, QString::fromLatin1(c.broj));
        EXPECT_EQ(n->godina, QString::fromLatin1(c.godina));
    }
    const ZevaBrojMask standard(QStringLiteral("MMMM/BBBBB-GGGG"));
    // format() does not fill up the number, so 7 stays "7".
    EXPECT_EQ(standard.format(QStringLiteral("7"), QStringLiteral("01"), QStringLiteral("2025")), QStringLiteral("01/7-2025"));
    EXPECT_EQ(ZevaBrojMask(QStringLiteral("BB/GG")).format(QStringLiteral("3"), {}, QStringLiteral("2025")), QStringLiteral("3/25"));
    // Six digits against BBBBB, then five characters against MMMM: each message names the value
    // and the limit.
    EXPECT_EQ(failure([&] { standard.format(QStringLiteral("123456"), QStringLiteral("01"), QStringLiteral("2025")); }),
              QStringLiteral("Sledeći broj \"123456\" je duži od dozvoljene dužine u broj_mask (5)."));
    EXPECT_EQ(failure([&] { standard.format(QStringLiteral("1"), QStringLiteral("12345"), QStringLiteral("2025")); }),
              QStringLiteral("Šifra magacina \"12345\" je duža od dozvoljene dužine u broj_mask (4)."));
    // The width of the G run decides: "25" is 2025 under GG but not under GGGG, and a mask without
    // G accepts a number that has no year.
    EXPECT_TRUE(ZevaBrojMask(QStringLiteral("BB-GG")).yearMatches(QStringLiteral("25"), QStringLiteral("2025")));
    EXPECT_FALSE(standard.yearMatches(QStringLiteral("25"), QStringLiteral("2025")));
    EXPECT_TRUE(ZevaBrojMask(QStringLiteral("BBB")).yearMatches(QString(), QStringLiteral("2025")));
}

TEST(ZevaBrojMask, TheNextNumberFollowsTheHighestAndKeepsItsWidth)
{
    const ZevaBrojMask standard(QStringLiteral("MMMM/BBBBB-GGGG"));
    // For 2025 and no receipt, 41, 9 and 30 remain: 100 belongs to 2024, the IP row is a receipt
    // and "bez broja" does not fit the mask.
    const QList<ZevaRow> rows{row("IO", "01/00041-2025"), row("IO", "01/00009-2025"), row("IO", "01/00100-2024"),
                              row("UO", "02/00030-2025"), row("IP", "01/00077-2025"), row("IO", "bez broja")};
    EXPECT_EQ(zevaSuggestNextNumber(standard, rows, QStringLiteral("2025"), {}), QStringLiteral("01/00042-2025"));
    // Limited to warehouse 02 the highest is 30, so the lower series goes on by itself.
    EXPECT_EQ(zevaSuggestNextNumber(standard, rows, QStringLiteral("2025"), QStringLiteral("02")), QStringLiteral("02/00031-2025"));
    EXPECT_EQ(zevaSuggestNextNumber(standard, rows, QStringLiteral("2025"), {}, true), QStringLiteral("01/00078-2025"));
    // With no rows there is no width to keep, hence a bare 1, and the wanted code goes in as
    // given.
    EXPECT_EQ(zevaSuggestNextNumber(standard, {}, QStringLiteral("2026"), QStringLiteral("3")), QStringLiteral("3/1-2026"));
    EXPECT_EQ(failure([&] { zevaSuggestNextNumber(standard, {}, QStringLiteral("2026"), {}); }),
              QStringLiteral("Maska broj_mask sadrži M za magacin. Izaberite magacin pre predloga broja."));
    EXPECT_EQ(failure([&] { zevaSuggestNextNumber(ZevaBrojMask(QStringLiteral("MM-GG")), rows, QStringLiteral("2025"), {}); }),
              QStringLiteral("ROZERAD.INI [GENERAL] broj_mask mora da sadrži bar slovo B za broj dokumenta."));
    // Without a warehouse in the mask the row's own warehouse is of no account.
    EXPECT_EQ(zevaSuggestNextNumber(ZevaBrojMask(QStringLiteral("OTP-BBBB")), {row("IO", "OTP-0099", "2")}, QStringLiteral("2025"), {}),
              QStringLiteral("OTP-0100"));
}

TEST(ZevaBrojMask, TheWantedWarehouseIsTheNotesOwnAndMatchedAsACode)
{
    const ZevaBrojMask standard(QStringLiteral("MMMM/BBBBB-GGGG"));
    // The third value is the register's blank-filled code, the first part of the number the code
    // as written; the two differ in form but name the same warehouse.
    const QList<ZevaRow> rows{row("IO", "01/00041-2026", "   1"), row("IO", "02/00090-2026", "   2"), row("UO", "03/00007-2026", "   3"),
                              row("IO", "7/00012-2026", "   7")};
    struct Case
    {
        const char* wanted;
        const char* next;
    };
    // The highest number of the whole register (02/00090) counts only for its own warehouse.
    const Case cases[] = {{"01", "01/00042-2026"}, {"1", "01/00042-2026"}, {"   1", "01/00042-2026"}, {"2", "02/00091-2026"},
                          {"03", "03/00008-2026"}, {"007", "7/00013-2026"}, {"4", "4/1-2026"}, {"A1", "A1/1-2026"}};
    // "007" reads as 7 and continues "7/00012", written as that series is. "4" and "A1" find no
    // series and start at 1 under the code asked for.
    for (const Case& c : cases)
        EXPECT_EQ(zevaSuggestNextNumber(standard, rows, QStringLiteral("2026"), QString::fromLatin1(c.wanted)), QString::fromLatin1(c.next))
            << c.wanted;
}
