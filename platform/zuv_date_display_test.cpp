/*
 * Pins the text forms of dates and the typing mask of date fields. The first half feeds single
 * texts or dates to the reading, validating, display and sort-key functions and compares the exact
 * result. The second half drives the overwrite formatter one keystroke at a time: a helper builds
 * the edit a line editor would propose, and the formatter's answer becomes the state for the next
 * key. A table of typed texts with the expected text and caret covers most of the mask rules, and
 * separate tests cover a caret in mid-mask and backspace.
 */
#include "platform/zuv_date_display.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

using namespace zuv;

TEST(DateOnly, RearrangesIsoAndKeepsOtherText)
{
    // ISO text is rearranged and loses its time. 5.3.2024 lacks the leading zeros, so it counts as
    // other text and is not padded.
    EXPECT_EQ(zuvDateOnly(QStringLiteral("2024-03-05T10:00:00Z")), "05.03.2024");
    EXPECT_EQ(zuvDateOnly(QStringLiteral("5.3.2024")), "5.3.2024");
    EXPECT_EQ(zuvDateOnly(QStringLiteral("05.03.2024 14:00")), "05.03.2024");
    EXPECT_EQ(zuvDateOnly(QDate(2024, 3, 5)), "05.03.2024");
    EXPECT_EQ(zuvDateOnly(QVariant()), "");
}

TEST(ParseDateOnly, AcceptsOnlyRealDays)
{
    // 2024 is a leap year and 2023 is not, so the same day and month pass once and fail once.
    // 1.03.2024 is a real day but is refused for its one-digit day.
    EXPECT_TRUE(zuvParseDateOnly(QStringLiteral("29.02.2024")));
    EXPECT_FALSE(zuvParseDateOnly(QStringLiteral("29.02.2023")));
    EXPECT_FALSE(zuvParseDateOnly(QStringLiteral("1.03.2024")));
    EXPECT_FALSE(zuvParseDateOnly(QStringLiteral("00.00.0000")));
    EXPECT_FALSE(zuvParseDateOnly(QStringLiteral("31.02.2024")));
}

TEST(ValidateOrEmptyDate, EmptyDateRules)
{
    // The allowance is decided before the key: DATVAL gives 01.01.1900 only when an empty date is
    // not allowed. A mask with no digits counts as empty, and the key matches in either letter
    // case.
    EXPECT_EQ(zuvValidateOrEmptyDate(true, QStringLiteral("DATVAL"), QString()), "");
    EXPECT_EQ(zuvValidateOrEmptyDate(true, QStringLiteral("DATUM"), QStringLiteral("  .  .    ")), "");
    EXPECT_EQ(zuvValidateOrEmptyDate(false, QStringLiteral("datval"), QString()), "01.01.1900");
    // ISO text is accepted here as well and comes back in the display form.
    EXPECT_EQ(zuvValidatedDate(QStringLiteral("2024-03-05")), "05.03.2024");
    try {
        zuvValidateOrEmptyDate(false, QStringLiteral("DATUM"), QString());
        // FAIL returns from the test without throwing, so the catch below cannot swallow it.
        FAIL() << "an empty date passed";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), "Datum nije ispravan (dd.MM.yyyy).");
    }
}

TEST(DateForField, HidesLegacyEmptyDateOfThreeFields)
{
    // The same text is hidden or shown depending on the key alone.
    EXPECT_EQ(zuvDateForField(QStringLiteral("DATPL"), QStringLiteral("01.01.1900")), "");
    EXPECT_EQ(zuvDateForField(QStringLiteral("DATUM"), QStringLiteral("01.01.1900")), "01.01.1900");
}

TEST(D2c, ReadsLegacyAndIsoTexts)
{
    // Only 1901 is blank here; 01.01.1900 is shown, and hiding it is left to zuvDateForField.
    EXPECT_EQ(zuvD2c(QStringLiteral("01.01.1901")), "");
    EXPECT_EQ(zuvD2c(QStringLiteral("01.01.1900")), "01.01.1900");
    EXPECT_EQ(zuvD2c(QStringLiteral("0000-00-00")), "");
    EXPECT_EQ(zuvD2c(QStringLiteral("2024-03-05 10:15:00")), "05.03.2024");
    // Day 32 of January rolls over to 1 February, whereas zuvParseDateOnly refuses days that do
    // not exist. Text that is no date is passed through.
    EXPECT_EQ(zuvD2c(QStringLiteral("32.01.2024")), "01.02.2024");
    EXPECT_EQ(zuvD2c(QStringLiteral("nije datum")), "nije datum");
}

TEST(DateTimeDisplay, CompactAndIsoForms)
{
    // The time is shown only as far as the input gives it: none for eight digits, no seconds for
    // 10:15. The fraction and the offset are dropped without converting, so 10:15:30.123+01:00
    // stays 10:15:30.
    EXPECT_EQ(zuvDateTimeDisplay(QStringLiteral("20240305")), "05.03.2024");
    EXPECT_EQ(zuvDateTimeDisplay(QStringLiteral("20240305101500")), "05.03.2024 10:15:00");
    EXPECT_EQ(zuvDateTimeDisplay(QStringLiteral("2024-03-05T10:15")), "05.03.2024 10:15");
    EXPECT_EQ(zuvDateTimeDisplay(QStringLiteral("2024-03-05T10:15:30.123+01:00")), "05.03.2024 10:15:30");
}

TEST(DateSortKey, LegacyBlanksHaveNoKey)
{
    // A trailing dot does not hinder reading. The key is year, month and day in one number, so
    // 01.01.1902 gives 19020101 and keys sort by date.
    EXPECT_EQ(zuvDateSortKey(QStringLiteral("05.03.2024.")), 20240305);
    EXPECT_EQ(zuvDateSortKey(QStringLiteral("01.01.1901")), std::nullopt);
    EXPECT_EQ(zuvDateSortKey(QStringLiteral("01.01.1902")), 19020101);
    EXPECT_EQ(zuvDateSortKey(QStringLiteral("20240305")), 20240305);
    EXPECT_EQ(zuvDateSortKey(QStringLiteral("abc")), std::nullopt);
}

namespace {

// Types characters into the mask the way a line editor proposes them: inserted at the caret.
ZuvEditValue typeInto(ZuvEditValue v, const QString& keys)
{
    // Each round passes the last accepted state as the previous one, so a refused key leaves the
    // next key to be typed at the unchanged caret.
    for (QChar k : keys) {
        ZuvEditValue proposed = v;
        const int a = v.start(), e = v.end();
        // The key replaces the selection, or is inserted when there is none. With a full mask the
        // proposed text is then one character too long, and the formatter has to bring it back to
        // ten.
        proposed.text = v.text.left(a) + k + v.text.mid(e);
        proposed.base = proposed.extent = a + 1;
        v = ZuvDateOverwriteFormatter::formatEditUpdate(v, proposed);
    }
    return v;
}

// Proposes deleting the one character before the caret. The caret must be at least 1, and a
// selection is not taken into account.
ZuvEditValue backspace(const ZuvEditValue& v)
{
    ZuvEditValue proposed = v;
    proposed.text = v.text.left(v.extent - 1) + v.text.mid(v.extent);
    proposed.base = proposed.extent = v.extent - 1;
    return ZuvDateOverwriteFormatter::formatEditUpdate(v, proposed);
}

} // namespace

struct MaskCase
{
    // Becomes the last part of the test name, so it must be unique and hold only letters and
    // digits.
    const char* name;
    QString start;
    // Caret before the first key, with nothing selected.
    int caret;
    QString keys;
    QString text;
    int caretAfter;
};

class DateMask : public ::testing::TestWithParam<MaskCase>
{};

TEST_P(DateMask, TypedKeysGiveText)
{
    const MaskCase& c = GetParam();
    const ZuvEditValue v = typeInto(ZuvEditValue{c.start, c.caret, c.caret, false}, c.keys);
    EXPECT_EQ(v.text, c.text);
    EXPECT_EQ(v.extent, c.caretAfter);
}

// In 3002 the keys 3, 0 and 0 are taken, but 2 would make 30.02, so it is dropped and the caret
// stays at 4. 29022023 loses only its last digit, since the year is not known to be a common one
// before that. In 31.02.2026 the 2 of the month is refused, the dot then closes the month with its
// lone 0 unpadded, and the year still lands in its place: 31.0 .2026.
INSTANTIATE_TEST_SUITE_P(
    Keys, DateMask,
    ::testing::Values(MaskCase{"FullDateStepsOverDots", "", 0, "05032024", "05.03.2024", 10},
                      MaskCase{"DigitOverwritesDay", "05.03.2024", 0, "1", "15.03.2024", 1},
                      MaskCase{"ImpossibleDayRefused", "", 0, "35", "3 .  .    ", 1},
                      MaskCase{"ThirtiethOfFebruaryRefused", "", 0, "3002", "30.0 .    ", 4},
                      MaskCase{"NonLeapYearRefusedAtLastDigit", "", 0, "29022023", "29.02.202 ", 9},
                      MaskCase{"DotJumpsToMonth", "", 0, ".", "", 0},
                      MaskCase{"LetterChangesNothing", "05.03.2024", 0, "a", "05.03.2024", 0},
                      // Dates as people type them, dots and all.
                      MaskCase{"TypedDotsAreTheMasksDots", "", 0, "31.03.2026", "31.03.2026", 10},
                      MaskCase{"SingleDigitsClosedByDots", "", 0, "1.3.2026", "01.03.2026", 10},
                      MaskCase{"SingleDayThenFullMonth", "", 0, "7.12.2025", "07.12.2025", 10},
                      MaskCase{"FullDayThenSingleMonth", "", 0, "15.4.2026", "15.04.2026", 10},
                      MaskCase{"DotsOverAFullDate", "05.03.2024", 0, "28.02.2026", "28.02.2026", 10},
                      MaskCase{"TrailingDotAfterYear", "", 0, "31.03.2026.", "31.03.2026", 10},
                      MaskCase{"DotAfterDayOnly", "", 0, "31.", "31.  .    ", 3},
                      MaskCase{"DotAfterMonthOnly", "", 0, "31.03.", "31.03.    ", 6},
                      MaskCase{"ZeroDayNotPadded", "", 0, "0.", "0 .  .    ", 3},
                      MaskCase{"ImpossibleDayWithDotsRefused", "", 0, "31.02.2026", "31.0 .2026", 10}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DateMask, DotInDayPartMovesCaretToMonth)
{
    const ZuvEditValue v = typeInto(ZuvEditValue{QStringLiteral("1 .  .    "), 1, 1, false}, QStringLiteral("."));
    // The dot closes the day as typed: 1 is the first.
    EXPECT_EQ(v.text, "01.  .    ");
    EXPECT_EQ(v.extent, 3);
}

TEST(DateMask, BackspaceClearsDigitBeforeDot)
{
    // The character before caret 3 is the dot at index 2. The mask keeps it and clears the digit
    // at index 1 instead, leaving the caret there.
    const ZuvEditValue v = backspace(ZuvEditValue{QStringLiteral("05.03.2024"), 3, 3, false});
    EXPECT_EQ(v.text, "0 .03.2024");
    EXPECT_EQ(v.extent, 1);
}

TEST(DateMask, BackspaceOnLastDigitEmptiesField)
{
    // Once no digit is left the result is the empty text, not the bare mask, and the caret returns
    // to 0.
    const ZuvEditValue v = backspace(ZuvEditValue{QStringLiteral("5 .  .    "), 1, 1, false});
    EXPECT_EQ(v.text, "");
    EXPECT_EQ(v.extent, 0);
}
