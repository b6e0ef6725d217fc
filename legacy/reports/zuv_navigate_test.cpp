/*
 * Drives zuvNavigate over small menus held in memory and checks the records it answers with. The
 * fixture supplies a runtime with the public variables the macros read, plus sources that note
 * every batch request. The tests follow a path from the main menu through its ICH submenu to a
 * report, with and without an operator code, and then go through the refusals. Ids and line
 * numbers in the expectations depend on the exact menu text in the fixture, so a line added there
 * shifts them.
 */
#include "legacy/reports/zuv_navigate.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/reports/zuv_reports_test_support.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Counts the batch requests and what they asked.
class BatchSources : public test::MapSources, public ZuvBatchResolve
{
public:
    // Resolves nothing itself; the single lookups are still answered by MapSources, so a test sees
    // the requested names without any effect on the result.
    void resolveMany(const QStringList& names) override { batches.append(names.join(QLatin1Char(','))); }
    QStringList batches;
};

// A missing key gives a nil value and not a crash, but the value passed in must be a record.
ZuvValue field(const ZuvValue& record, const char* key)
{
    const ZuvValue* v = record.record()->find(QString::fromLatin1(key));
    return v ? *v : ZuvValue();
}

QStringList texts(const ZuvValue& array)
{
    QStringList list;
    for (const ZuvValue& v : array.array()->items)
        list.append(zuvValueText(v));
    return list;
}

class Navigate : public ::testing::Test
{
protected:
    // GLAVNI.MNU has one item for each state: plain, hidden, separator, code block, condition of
    // the wrong type, macro target and continued label. Its first line ends in CRLF and the rest
    // in LF, so both endings are read.
    Navigate()
    {
        ZuvHelpers(rt).registerAll();
        // Read by the macros &NASLOV and &PROG, the title and the target of the Lager item.
        rt.context().setPublic(QStringLiteral("NASLOV"), ZuvValue(QStringLiteral("Izvestaji firme")));
        rt.context().setPublic(QStringLiteral("PROG"), ZuvValue(QStringLiteral("LAGER.IO")));
        sources.add(QStringLiteral("GLAVNI.MNU"),
                    QStringLiteral("# glavni meni\r\nTITLE = &NASLOV\nPROMPT = Promet artikala\nCALL = PROMET.CMD\n"
                                   "PROMPT = Skriveno\nIF = .F.\nCALL = PROMET.CMD\nPROMPT = ------\nPROMPT = Blok\nCALL = {|| 1}\n"
                                   "PROMPT = Los uslov\nIF = 1\nCALL = PROMET.CMD\nPROMPT = Lager\nCALL = &PROG\n"
                                   "PROMPT = Dokumenti ;\n// komentar u nastavku\n  za kupce\nCALL = DOK.ICH\n"));
        // The two items use the two spellings of each keyword, FAJL with OPIS and FILE with TEXT.
        sources.add(QStringLiteral("DOK.ICH"),
                    QStringLiteral("TITLE = Dokumenti\nFAJL = REP.CMD\nOPIS = Racun\nPARM = {{'D', 'Datum'}}\n"
                                   "FILE = OTP.FRP\nTEXT = Otpremnica\n"));
        sources.add(QStringLiteral("PROMET.CMD"), QStringLiteral("x := 1"));
        sources.add(QStringLiteral("LAGER.IO"), QStringLiteral("<FN>=1"));
        sources.add(QStringLiteral("REP.CMD"), QStringLiteral("x := 1"));
        // Operator 05 has its own REP.CMD but no OTP.FRP, so one submenu shows both the preferred
        // variant and the fallback.
        sources.add(QStringLiteral("05_REP.CMD"), QStringLiteral("x := 1"));
        sources.add(QStringLiteral("OTP.FRP"), QStringLiteral(""));
        sources.add(QStringLiteral("SLIKA.XPR"), QStringLiteral(""));
        // Calls itself, which makes the shortest possible circle.
        sources.add(QStringLiteral("KRUG.MNU"), QStringLiteral("PROMPT = Opet\nCALL = KRUG.MNU\n"));
        sources.add(QStringLiteral("LOS.MNU"), QStringLiteral("PROMPT = Pola;\n"));
    }
    ZuvValue navigate(const QString& entry, const QList<qint64>& choices = {}, const QString& op = {})
    {
        return zuvNavigate(rt, sources, entry, choices, op);
    }
    // Turns the outcome into text so that the cases fit in a table. The placeholder matches no
    // expected message, so a call that wrongly succeeds fails its comparison.
    QString error(const QString& entry, const QList<qint64>& choices)
    {
        try {
            navigate(entry, choices);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    ZuvRuntime rt;
    BatchSources sources;
};

TEST_F(Navigate, MenuListsItemsWithTheirStateAndResolvedFiles)
{
    // Lower case and no extension on purpose: the answer must carry the resolved name GLAVNI.MNU.
    const ZuvValue menu = navigate(QStringLiteral("glavni"));
    EXPECT_EQ(field(menu, "kind").text(), QStringLiteral("menu"));
    EXPECT_EQ(field(menu, "title").text(), QStringLiteral("Izvestaji firme"));
    EXPECT_EQ(field(menu, "file").text(), QStringLiteral("GLAVNI.MNU"));
    const ZuvList& entries = field(menu, "entries").array()->items;
    // Seven prompts less the hidden one. It is an ASSERT because the loop below indexes the
    // expected table by the number of entries.
    ASSERT_EQ(entries.size(), 6u);
    // The hidden item keeps its place in the numbering.
    const struct { int id; const char16_t* label; bool enabled; bool separator; const char16_t* reason; const char16_t* file; } expected[] = {
        {0, u"Promet artikala", true, false, u"", u"PROMET.CMD"},
        {2, u"------", false, true, u"Nije naveden fajl ili poziv bloka nije podržan u ovom meniju.", u""},
        {3, u"Blok", false, false, u"Nije naveden fajl ili poziv bloka nije podržan u ovom meniju.", u"{|| 1}"},
        {4, u"Los uslov", false, false, u"IF u meniju nije logički izraz", u"PROMET.CMD"},
        {5, u"Lager", true, false, u"", u"LAGER.IO"},
        {6, u"Dokumenti za kupce", true, false, u"", u"DOK.ICH"},
    };
    for (size_t i = 0; i < entries.size(); ++i) {
        const ZuvValue& e = entries[i];
        EXPECT_EQ(zuvInteger(field(e, "id")), expected[i].id) << i;
        EXPECT_EQ(field(e, "label").text(), QString::fromUtf16(expected[i].label)) << i;
        EXPECT_EQ(field(e, "enabled").logical(), expected[i].enabled) << i;
        EXPECT_EQ(field(e, "separator").logical(), expected[i].separator) << i;
        EXPECT_EQ(field(e, "reason").text(), QString::fromUtf16(expected[i].reason)) << i;
        EXPECT_EQ(field(e, "resolved_file").text(), QString::fromUtf16(expected[i].file)) << i;
    }
    EXPECT_EQ(zuvInteger(field(entries[0], "line")), 3);
    EXPECT_EQ(zuvInteger(field(entries[5], "line")), 18);
    // All names of the answer are resolved in one batch.
    ASSERT_EQ(sources.batches.size(), 1);
    // The gap between two commas is the separator's empty target. PROMET.CMD comes twice because
    // repeated targets are not merged, and the hidden item's target is not asked for at all.
    EXPECT_EQ(sources.batches[0], QStringLiteral("PROMET.CMD,,{|| 1},PROMET.CMD,LAGER.IO,DOK.ICH"));
}

TEST_F(Navigate, ChoicesLeadThroughMenusToTheOperatorsOwnReport)
{
    // Id 6 is the sixth visible entry, as the hidden item with id 1 still takes a number.
    const ZuvValue sub = navigate(QStringLiteral("GLAVNI.MNU"), {6}, QStringLiteral("05"));
    EXPECT_EQ(texts(field(sub, "chain")), QStringList({"GLAVNI.MNU", "DOK.ICH"}));
    const ZuvList& entries = field(sub, "entries").array()->items;
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(field(entries[0], "label").text(), QStringLiteral("Racun"));
    EXPECT_EQ(field(entries[0], "resolved_file").text(), QStringLiteral("05_REP.CMD"));
    EXPECT_EQ(field(entries[1], "resolved_file").text(), QStringLiteral("OTP.FRP"));
    // Each target is followed by its operator variant, also for 05_OTP.FRP, which does not exist;
    // the menu above it, being an MNU, gets no variants.
    EXPECT_EQ(sources.batches.last(), QStringLiteral("REP.CMD,05_REP.CMD,OTP.FRP,05_OTP.FRP"));

    // The first id picks the submenu and the second its first item. REP.CMD is then replaced by
    // 05_REP.CMD, and the chain ends with that name and not with the one in the menu.
    const ZuvValue report = navigate(QStringLiteral("GLAVNI.MNU"), {6, 0}, QStringLiteral("05"));
    EXPECT_EQ(field(report, "kind").text(), QStringLiteral("report"));
    EXPECT_EQ(field(report, "file").text(), QStringLiteral("05_REP.CMD"));
    EXPECT_EQ(texts(field(report, "chain")), QStringList({"GLAVNI.MNU", "DOK.ICH", "05_REP.CMD"}));
    // The parameter definition comes back exactly as written in the menu, not evaluated.
    EXPECT_EQ(texts(field(report, "parameters")), QStringList({"{{'D', 'Datum'}}"}));
    EXPECT_TRUE(field(report, "pdf_available").logical());
    EXPECT_EQ(field(report, "message").text(), QStringLiteral("Izabrana forma: 05_REP.CMD"));
    // Without an operator code the common report is taken.
    EXPECT_EQ(field(navigate(QStringLiteral("GLAVNI.MNU"), {6, 0}), "file").text(), QStringLiteral("REP.CMD"));
}

TEST_F(Navigate, ReportEntriesAnswerAtOnce)
{
    // With a report as the entry and no choices the walk ends in its first round. The extension
    // decides about the PDF: CMD has one, XPR does not.
    EXPECT_TRUE(field(navigate(QStringLiteral("PROMET.CMD")), "pdf_available").logical());
    const ZuvValue other = navigate(QStringLiteral("SLIKA.XPR"));
    EXPECT_EQ(field(other, "kind").text(), QStringLiteral("report"));
    EXPECT_FALSE(field(other, "pdf_available").logical());
}

TEST_F(Navigate, Errors)
{
    // The first case names a missing file yet expects the nesting message, which shows that the
    // limit is checked before any lookup. Of the three refused ids in GLAVNI.MNU, 1 is hidden, 3
    // is a disabled code block and 99 does not exist; all get the same message.
    const struct { const char* entry; QList<qint64> choices; const char16_t* message; } cases[] = {
        {"NEMA.MNU", QList<qint64>(17, 0), u"Previše ugnježdenih menija"},
        {"NEMA.MNU", {}, u"Nije pronađen izveštaj: NEMA.MNU"},
        {"KRUG.MNU", {0}, u"Kružni poziv menija: KRUG.MNU"},
        {"PROMET.CMD", {0}, u"Izbor više ne odgovara meniju"},
        {"GLAVNI.MNU", {1}, u"Izabrana opcija nije dostupna"},
        {"GLAVNI.MNU", {3}, u"Izabrana opcija nije dostupna"},
        {"GLAVNI.MNU", {99}, u"Izabrana opcija nije dostupna"},
        {"LOS.MNU", {}, u"Nedovršen nastavak reda u meniju"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error(QString::fromUtf8(c.entry), c.choices), QString::fromUtf16(c.message)) << c.entry;
}

} // namespace
} // namespace zuv
