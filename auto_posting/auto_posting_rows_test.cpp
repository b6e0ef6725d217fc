// The window's document list on its own: which rows are shown, their order, and the addresses the
// partner list gives them.

#include "auto_posting/auto_posting_rows.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Builds a row with the keys the list functions read. A `raw` map given here ends up nested under
// its own key, where postingRowPosted looks for it.
QVariantMap row(const char* source, const char* id, const char* date, const char* pib = "", QVariantMap raw = {})
{
    return {{"source", source}, {"id", id}, {"date", date}, {"pib", pib}, {"raw", raw}};
}

// Reduces rows to their ids, so that one comparison checks both which rows came back and their
// order.
QStringList ids(const QList<QVariantMap>& rows)
{
    QStringList out;
    for (const QVariantMap& r : rows)
        out.append(r.value("id").toString());
    return out;
}

} // namespace

TEST(AutoPostingRows, ShownRowsAreTheChosenUnpostedOnesNewestFirst)
{
    // Three rows drop out whatever their date: "posted" has both VNAL and NALOG, "linked" has a
    // posting link, and "sales" has a source that is not chosen. The three rows of 3 February are
    // written in two date forms and must keep their load order.
    const QList<QVariantMap> loaded{
        row("SEF", "old", "01.02.2026"),
        row("SEF", "posted", "05.02.2026", "", {{"VNAL", "20"}, {"NALOG", "7"}}),
        row("FISK", "receipt", "2026-02-03", "101234567"),
        row("FISK", "linked", "2026-02-09", "", {{"posting_links", QVariantList{QVariantMap{{"vnal", "20"}}}}}),
        row("BANK", "statement", "2026-02-03", "101234567"),
        row("SEF", "new", "10.02.2026"),
        row("RIZUZ", "sales", "2026-02-20"),
        row("SEF", "undated", ""),
        row("SEF", "same day", "2026-02-03"),
    };
    EXPECT_EQ(ids(postingShownRows(loaded, {"SEF", "FISK", "BANK"}, {})),
              (QStringList{"new", "receipt", "statement", "same day", "old", "undated"}));
    // An exception keeps the partner's invoices and receipts out, never its statements.
    const QList<QVariantMap> exceptions{{{"pib", "RS101234567"}, {"name", "Dobavljač"}}};
    // The exception is written with the RS prefix and the rows without it, so this also checks
    // that both reduce to the same key. Only "receipt" disappears.
    EXPECT_EQ(ids(postingShownRows(loaded, {"SEF", "FISK", "BANK"}, exceptions)),
              (QStringList{"new", "statement", "same day", "old", "undated"}));
}

TEST(AutoPostingRows, AnAddressIsFilledOnlyWhenThePartnersAgreeOnIt)
{
    // The two partners with 101 differ in the case of their keys but give the same pair, so they
    // agree. Those with 202 share the place and differ in the address, which is enough to make the
    // pair ambiguous.
    const QList<QVariantMap> partners{
        {{"PIB", "101"}, {"ADRESA", "Glavna 1"}, {"MESTO", "Novi Sad"}},
        {{"pib", "101"}, {"adresa", "Glavna 1"}, {"mesto", "Novi Sad"}},
        {{"PIB", "202"}, {"ADRESA", "Prva 2"}, {"MESTO", "Niš"}},
        {{"PIB", "202"}, {"ADRESA", "Druga 3"}, {"MESTO", "Niš"}},
        {{"pib", "303"}, {"adresa", "Treća 4"}, {"posta", "Subotica"}},
    };
    // The items reach the PIB through each of its three keys, and also cover a row with an address
    // of its own, a row with no usable PIB and a `row` that is not a map.
    QVariantList items{
        QVariantMap{{"row", QVariantMap{{"PIB", "101"}}}},
        QVariantMap{{"row", QVariantMap{{"pib", "101"}, {"ADRESA", "Stara 9"}}}},
        QVariantMap{{"row", QVariantMap{{"fpib", "202"}}}},
        QVariantMap{{"row", QVariantMap{{"PIB", ""}}}},
        QVariantMap{{"row", "not a map"}},
        QVariantMap{{"row", QVariantMap{{"PIB", "303"}}}},
    };
    postingCompleteAddresses(items, partners);
    EXPECT_EQ(items[0].toMap()["row"].toMap()["ADRESA"].toString(), "Glavna 1");
    EXPECT_EQ(items[0].toMap()["row"].toMap()["MESTO"].toString(), "Novi Sad");
    EXPECT_EQ(items[1].toMap()["row"].toMap()["ADRESA"].toString(), "Stara 9") << "an address of its own stays";
    EXPECT_EQ(items[1].toMap()["row"].toMap()["MESTO"].toString(), "Novi Sad");
    EXPECT_FALSE(items[2].toMap()["row"].toMap().contains("ADRESA")) << "two addresses of one PIB fill nothing";
    EXPECT_FALSE(items[3].toMap()["row"].toMap().contains("ADRESA"));
    EXPECT_EQ(items[4].toMap()["row"].toString(), "not a map");
    // A row of the partner code list names the place "posta".
    EXPECT_EQ(items[5].toMap()["row"].toMap()["ADRESA"].toString(), "Treća 4");
    EXPECT_EQ(items[5].toMap()["row"].toMap()["MESTO"].toString(), "Subotica");
}

TEST(AutoPostingRows, DatesOfEveryFormShowAndSortAsDays)
{
    struct Case
    {
        const char* value;
        const char* shown;
    };
    // Besides the accepted forms, the cases cover surrounding blanks, a time after the ISO date,
    // legacy blanks in all three forms, plain words, and eight digits with month 13, which must
    // come back unchanged.
    const QList<Case> cases{
        {"31.12.2024", "31.12.2024"},   {"2025-01-15", "15.01.2025"}, {"2025-01-15T10:20:00", "15.01.2025"},
        {"20260109", "09.01.2026"},     {" 20260109 ", "09.01.2026"}, {"", ""},
        {"01.01.1900", ""},             {"1901-01-01", ""},           {"19000101", ""},
        {"nije datum", "nije datum"},   {"20261399", "20261399"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(postingDateText(QString::fromUtf8(c.value)), QString::fromUtf8(c.shown)) << c.value;
    EXPECT_EQ(postingDateText(QVariant()), QString());

    // A receipt's yyyymmdd date sorts among the others by its day; the legacy blank goes last.
    const QList<QVariantMap> loaded{row("FISK", "receipt", "20260203"), row("SEF", "blank", "01.01.1900"),
                                    row("SEF", "january", "2026-01-20"), row("FISK", "march", "20260301")};
    // By day the order is 1 March, 3 February, 20 January; 01.01.1900 counts as undated.
    EXPECT_EQ(ids(postingShownRows(loaded, {"SEF", "FISK"}, {})), (QStringList{"march", "receipt", "january", "blank"}));
}

TEST(AutoPostingRows, SortedByDayEitherWayUndatedLastOrByTextByCharacterCodes)
{
    // The two dated rows use different forms on purpose. Compared as text, "2025-01-15" would come
    // before "31.12.2024", the reverse of their order by day.
    QList<QVariantMap> rows{row("SEF", "december", "31.12.2024"), row("SEF", "undated", ""), row("FISK", "january", "2025-01-15")};
    postingSortRows(rows, QStringLiteral("date"), true);
    EXPECT_EQ(ids(rows), (QStringList{"january", "december", "undated"}));
    // Sorts the result of the previous call, so the undated row already stands last and must not
    // move to the front.
    postingSortRows(rows, QStringLiteral("date"), false);
    EXPECT_EQ(ids(rows), (QStringList{"december", "january", "undated"})) << "undated rows stay last ascending too";

    // The row "none" lacks the partner key and sorts as an empty text: first ascending, last
    // descending.
    QList<QVariantMap> partners{{{"id", "b"}, {"partner", "beta"}}, {{"id", "A"}, {"partner", "Alfa"}},
                                {{"id", "none"}},                   {{"id", "s"}, {"partner", "Šuma"}},
                                {{"id", "a2"}, {"partner", "Alfa"}}};
    postingSortRows(partners, QStringLiteral("partner"), false);
    // Character codes, no locale: capitals before small letters, Š after every ASCII letter;
    // rows of one partner keep their order.
    EXPECT_EQ(ids(partners), (QStringList{"none", "A", "a2", "b", "s"}));
    postingSortRows(partners, QStringLiteral("partner"), true);
    // Not a plain reversal of the ascending result: "A" still precedes "a2", because their texts
    // are equal and the sort is stable in both directions.
    EXPECT_EQ(ids(partners), (QStringList{"s", "b", "A", "a2", "none"}));
}
