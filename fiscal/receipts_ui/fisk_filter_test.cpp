/*
 * Checks the filter without a database or a window: first the reading of typed dates, then the
 * matching over three handmade receipts, and last the summary text. Receipts are identified by
 * PFR, so each expectation names the rows that should remain.
 */
#include "fiscal/receipts_ui/fisk_filter.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

FiskReceipt receipt(const char* pfr, const char* datum, const char* fpib, const char* fnaziv)
{
    return FiskReceipt(QJsonObject{{"pfr", pfr}, {"datum", datum}, {"fpib", fpib}, {"fnaziv", QString::fromUtf8(fnaziv)}});
}

QStringList pfrs(const QList<FiskReceipt>& rows)
{
    QStringList out;
    for (const FiskReceipt& r : rows)
        out.append(r.pfr());
    return out;
}

TEST(FiskFilter, DatesAreReadInTheirSerbianForms)
{
    // Each case gives the typed text, its normalized form and its yyyymmdd form. Text that is no
    // full date, such as "01.06." without a year, keeps its form in the second column and yields
    // an empty third.
    const struct
    {
        const char* typed;
        const char* normalized;
        const char* ymd;
    } cases[] = {
        {"5/3/26.", "05.03.2026", "20260305"}, {"1-6-26", "01.06.2026", "20260601"}, {"13.13.2026", "13.13.2026", ""},
        {"2026-06-01", "2026-06-01", ""},      {"01.06.", "01.06.", ""},             {"20260601", "20260601", "20260601"},
        {"  ", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fiskNormalizeSerbianDate(QString::fromLatin1(c.typed)), QString::fromLatin1(c.normalized)) << c.typed;
        EXPECT_EQ(fiskDateToYmd(QString::fromLatin1(c.typed)), QString::fromLatin1(c.ymd)) << c.typed;
    }
}

TEST(FiskFilter, MatchesPeriodPibAndNameOverTheLoadedRows)
{
    const QList<FiskReceipt> rows{receipt("A-A-1", "20260601", "101012345", "MAXI d.o.o."), receipt("B-B-2", "20260602", "109071099", "Čačak"),
                                  receipt("C-C-3", "", "200000000", "Bez datuma")};
    // An empty filter lets through even the receipt without a date.
    EXPECT_EQ(pfrs(FiskFilter{}.apply(rows)), pfrs(rows));
    // The same day on both sides still finds that day's receipt, as both bounds are inclusive.
    EXPECT_EQ(pfrs(FiskFilter{"01.06.2026", "01.06.2026", {}, {}}.apply(rows)), QStringList{"A-A-1"});
    // Only a first date: receipts without a date are hidden.
    EXPECT_EQ(pfrs(FiskFilter{"1.6.26", {}, {}, {}}.apply(rows)), (QStringList{"A-A-1", "B-B-2"}));
    EXPECT_EQ(pfrs(FiskFilter{{}, {}, "10 12-3", {}}.apply(rows)), QStringList{"A-A-1"});
    EXPECT_EQ(pfrs(FiskFilter{{}, {}, {}, "maxi"}.apply(rows)), QStringList{"A-A-1"});
    // Case is ignored for letters with diacritics too, but the diacritics count: "cacak" in the
    // next check finds nothing.
    EXPECT_EQ(pfrs(FiskFilter{{}, {}, {}, "ČAČAK"}.apply(rows)), QStringList{"B-B-2"});
    EXPECT_TRUE(FiskFilter({}, {}, {}, "cacak").apply(rows).isEmpty());
    // A PIB without digits restricts nothing but is a filter all the same.
    const FiskFilter abc{{}, {}, "abc", {}};
    EXPECT_EQ(abc.apply(rows).size(), 3);
    // The summary repeats the typed text, not the digits used for matching.
    EXPECT_EQ(abc.displayText(), QStringLiteral("Filter: PIB: abc"));
}

TEST(FiskFilter, SummaryNamesWhatIsSet)
{
    EXPECT_EQ(FiskFilter{}.displayText(), QStringLiteral("Filter: nije postavljen"));
    EXPECT_EQ((FiskFilter{{}, "30.06.2026", {}, {}}.displayText()), QStringLiteral("Filter: Period: ... - 30.06.2026"));
    // Spaces around a part are not shown, and the open end of the period appears as three dots.
    EXPECT_EQ((FiskFilter{"01.06.2026", {}, " 101 ", "Maxi"}.displayText()),
              QStringLiteral("Filter: Period: 01.06.2026 - ... | PIB: 101 | Naziv: Maxi"));
}

} // namespace
} // namespace zuv
