// The whole calculation as the firm runs it: PDV_OBR.IO with its parameter reader and the seven
// sub-programs of vat/legacy, over a small ledger that reaches every book and every mark of the
// posting texts, with and without the compiled expressions: the result table, the diagnostics,
// the result INI and the ledger's marks alike.

#include "vat/generated/pdv_differential.h"
#include "vat/generated/pdv_firm_year.h"
#include "vat/generated/pdv_program_texts.h"
#include "vat/engine/pdv_legacy_reports.h"
#include "vat/engine/pdv_sources.h"
#include "legacy/layout/zuv_pdf_test_tools.h"
#include "vat/translator/pdv_translation.h"

#include "testing/zuv_test_support.h"
#include "vat/engine/pdv_calculation_test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_test;

namespace {

QString legacyText(const QString& name)
{
    QFile file(test::sourceDir() + u"/vat/legacy/"_qs + name);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return QString::fromUtf8(file.readAll());
}

const QDate kDay(2024, 3, 12);

ZuvRecord item(const char* vnal, const char* nalog, int rbr, const char* konto, const char* partner, const char* dug, const char* pot,
               const char* vk, const char* brdok, const char* popdv = "")
{
    return record({{"VNAL", ZuvValue(s(vnal))},       {"NALOG", ZuvValue(s(nalog))},     {"RBR", ZuvValue(rbr)},
                   {"KONTO", ZuvValue(s(konto))},     {"SUBANAL", ZuvValue(s(partner))}, {"DUG", number(dug)},
                   {"POT", number(pot)},              {"VK", ZuvValue(s(vk))},           {"BRDOK", ZuvValue(s(brdok))},
                   {"DATUM", ZuvValue(kDay)},         {"DATPRIJ", ZuvValue(QDate())},    {"VD_ROB", ZuvValue(QString())},
                   {"SIFOJ", ZuvValue(QString())},    {"NE_U_PDV", ZuvValue(false)},     {"IOS_DUG", number("0")},
                   {"POPDV_STAV", ZuvValue(s(popdv))}, {"OSN_POR", number("0")},         {"OSN_PORP", number("0")},
                   {"SEF", ZuvValue(QString())}});
}

// Every book and mark: the internal calculation (INT.OBR), domestic purchases (one with an
// "OSN18:" hint, one tagged "$O", a STORNO), a membership fee left out of VAT (NEUPDV) with its
// own position and a "#position", a purchase without VAT, a farmer's purchase, an import, retail, a sale and its STORNO, an export, both advances, a correction
// of the POPDV totals, VAT postings no book takes, a same-amount pair and an excluded order kind.
std::vector<ZuvRecord> fixtureLedger()
{
    return {
        item("20", "1", 1, "4360", "P7", "0", "1200.00", "INT.OBR usluga", "IO-1"),
        item("20", "1", 2, "2790", "", "200.00", "0", "INT.OBR usluga", "IO-1"),
        item("20", "1", 3, "4790", "", "0", "200.00", "INT.OBR usluga", "IO-1"),
        item("20", "2", 1, "4350", "P1", "0", "1200.00", "racun", "UR-2"),
        item("20", "2", 2, "2700", "", "200.00", "0", "racun", "UR-2"),
        item("20", "2", 3, "5120", "", "1000.00", "0", "racun", "UR-2"),
        item("20", "3", 1, "4350", "P2", "0", "610.00", "racun OSN18:500", "UR-3"),
        item("20", "3", 2, "2700", "", "100.00", "0", "racun OSN18:500", "UR-3"),
        item("20", "3", 3, "5120", "", "510.00", "0", "racun OSN18:500", "UR-3"),
        item("20", "4", 1, "4350", "P8", "0", "600.00", "racun [$O'7] Petrovic", "UR-4"),
        item("20", "4", 2, "2700", "", "100.00", "0", "racun [$O'7] Petrovic", "UR-4"),
        item("20", "4", 3, "5120", "", "500.00", "0", "racun [$O'7] Petrovic", "UR-4"),
        item("20", "5", 1, "4350", "P3", "0", "-240.00", "STORNO racun", "UR-5"),
        item("20", "5", 2, "2700", "", "-40.00", "0", "STORNO racun", "UR-5"),
        item("20", "5", 3, "5120", "", "-200.00", "0", "STORNO racun", "UR-5"),
        item("20", "6", 1, "4350", "P12", "0", "50.00", "clanarina NEUPDV #8g.1", "UR-6", "8g.1"),
        item("20", "6", 2, "5120", "", "50.00", "0", "clanarina NEUPDV #8g.1", "UR-6"),
        item("20", "7", 1, "4330", "P5", "0", "1000.00", "uvoz robe", "UV-7"),
        item("20", "7", 2, "2740", "", "200.00", "0", "uvoz robe", "UV-7"),
        item("20", "7", 3, "1320", "", "800.00", "0", "uvoz robe", "UV-7"),
        item("20", "8", 1, "2040", "", "1200.00", "0", "Pazar", "MP-8"),
        item("20", "8", 2, "4760", "", "0", "200.00", "Pazar", "MP-8"),
        item("20", "8", 3, "6040", "", "0", "1000.00", "Pazar", "MP-8"),
        item("20", "9", 1, "2041", "P6", "1310.00", "0", "racun", "IR-9"),
        item("20", "9", 2, "470", "", "0", "200.00", "racun", "IR-9"),
        item("20", "9", 3, "471", "", "0", "10.00", "racun", "IR-9"),
        item("20", "9", 4, "6140", "", "0", "1100.00", "racun", "IR-9"),
        item("20", "10", 1, "2041", "P6", "-120.00", "0", "STORNO racun", "IR-10"),
        item("20", "10", 2, "470", "", "0", "-20.00", "STORNO racun", "IR-10"),
        item("20", "10", 3, "6140", "", "0", "-100.00", "STORNO racun", "IR-10"),
        item("20", "11", 1, "2050", "P9", "1000.00", "0", "Izvoz", "IZ-11"),
        item("20", "11", 2, "6130", "", "0", "200.00", "Izvoz", "IZ-11"),
        item("20", "11", 3, "6140", "", "0", "800.00", "Izvoz", "IZ-11"),
        item("20", "12", 1, "1500", "P4", "1200.00", "0", "Avans 20%", "DA-12"),
        item("20", "12", 2, "272", "", "200.00", "0", "Avans 20%", "DA-12"),
        item("20", "12", 3, "2410", "", "0", "1400.00", "Avans 20%", "DA-12"),
        item("20", "13", 1, "4300", "P10", "0", "600.00", "Avans primljen", "PA-13"),
        item("20", "13", 2, "472", "", "0", "100.00", "Avans primljen", "PA-13"),
        item("20", "13", 3, "2410", "", "700.00", "0", "Avans primljen", "PA-13"),
        item("20", "14", 1, "8000", "", "0", "0", "$3.2=1500", "K-14"),
        item("20", "15", 1, "270", "", "50.00", "0", "samo pdv", "U-15"),
        item("20", "15", 2, "271", "", "30.00", "0", "bez oznake", "U-15"),
        item("20", "15", 3, "470", "", "0", "40.00", "INT.OBR", "U-15"),
        item("20", "16", 1, "4350", "P11", "0", "240.00", "racun 16", "UR-16"),
        item("20", "16", 2, "2700", "", "20.00", "0", "racun 16", "UR-16"),
        item("20", "16", 3, "2700", "", "20.00", "0", "racun 16", "UR-16"),
        item("20", "16", 4, "5120", "", "200.00", "0", "racun 16", "UR-16"),
        item("20", "17", 1, "4350", "P0", "0", "1080.00", "otkup POLJOPR", "PO-17"),
        item("20", "17", 2, "278", "", "80.00", "0", "otkup POLJOPR", "PO-17"),
        item("20", "17", 3, "5120", "", "1000.00", "0", "otkup POLJOPR", "PO-17"),
        item("20", "18", 1, "4350", "P2", "0", "300.00", "racun bez PDV", "U0-18"),
        item("20", "18", 2, "5120", "", "300.00", "0", "racun bez PDV", "U0-18"),
        item("99", "1", 1, "2040", "", "5.00", "0", "Pazar", "MP-99"),
    };
}

// POPDV definitions of every position the books give, with derived totals and PP-PDV fields.
QString popdvDefinitions()
{
    QStringList out;
    out << u"= {'1.1', 'Izvoz', 'PP', {{NIL, 'BEZ_PDV'}}}"_qs;
    for (const char* code : {"1.4", "1.6", "1.7", "2.1", "3.2", "3.5", "3.6", "3.9", "3a.1", "3a.2", "3a.3", "3a.5", "3a.6", "3a.8",
                             "6.1", "6.2.1", "7.1", "7.2", "8a.1", "8a.2", "8a.4", "8a.5", "8a.7", "8b.2", "8d.2", "8d.3", "8g.1", "8v.2"})
        out << u"= {'%1', 'Stav %1', 'PP', {{NIL, 'OSN18'}, {'%1:2', 'PDV18'}, {'%1:3', 'OSN8'}, {'%1:4', 'PDV8'}}}"_qs.arg(
            QString::fromLatin1(code));
    out << u"= {'3.10', 'Ukupno', 'PP', {{NIL, '[3.2:2]+[3.5:2]-[3.6:2]+[3.9:2]'}}}"_qs
        << u"= {'9a.4', 'Prethodni', 'PP', {{NIL, '[8a.2:2]+[8a.4:2]-[8a.5:2]+[8a.7:2]+[6.2.1:2]'}}}"_qs;
    return out.join(u'\n') + u'\n';
}

struct WholeCalculationTest : ::testing::Test, CalculationFixture
{
    WholeCalculationTest()
    {
        dir = temp.path();
        for (const char* name : {"PDV_OBR.IO", "PDV_GET.IO", "PDV_STSG.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD",
                                 "PDV_PPST.CMD", "PDV_SPOP.CMD", "PDV_ZBIR.CMD"})
            sources->files.insert(QString::fromLatin1(name), legacyText(QString::fromLatin1(name)));
    }

    PdvCalculationInput whole(std::vector<ZuvRecord> rows = fixtureLedger())
    {
        PdvCalculationInput in = input();
        in.tables.insert(s("GLK"), std::move(rows));
        std::vector<ZuvRecord> orders;
        for (int n = 1; n <= 18; ++n)
            orders.push_back(record({{"VNAL", ZuvValue(s("20"))}, {"NALOG", ZuvValue(QString::number(n))}, {"DATUM", ZuvValue(kDay)},
                                     {"STATUS", ZuvValue(s("P"))}}));
        orders.push_back(record({{"VNAL", ZuvValue(s("99"))}, {"NALOG", ZuvValue(s("1"))}, {"DATUM", ZuvValue(kDay)},
                                 {"STATUS", ZuvValue(s("P"))}}));
        in.tables.insert(s("F_NALOG"), orders);
        in.options.insert(s("lTestP"), true);
        // The parameter file: imports on 4330, sales on 2041 and retail on 2040, exports on 6130,
        // the internal calculation on 4360 with its VAT on 279 and 479, the excluded order kind 99
        // and the correction account 8000; every other line empty, so its default.
        QStringList config(35);
        config[8] = s("{'4330'}");
        config[14] = s("{'2041'}");
        config[17] = s("{'2040'}");
        config[25] = s("{'6130'}");
        config[26] = s("{'99'}");
        config[27] = s("{'4360'}");
        config[28] = s("{'279','479'}");
        config[29] = s("{}");
        config[33] = s("{'8000'}");
        in.configText = config.join(u'\n') + u'\n';
        in.popdvIni = popdvDefinitions();
        in.systemFiles.insert(s("PPPDV.INI"), s("* polja PP-PDV\n={'001', '[1.1:1]+[1.4:1]'}\n={'003', '[3.2:1]'}\n"
                                                "={'103', '[3.2:2]'}\n={'008', '[8a.2:2]+[6.2.1:2]'}\n"));
        std::vector<ZuvRecord> accounts;
        for (const char* konto : {"4350", "2040", "2041", "2050", "4330", "1500", "4300", "4360"})
            accounts.push_back(record({{"SIFRA", ZuvValue(s(konto))}, {"AMG", ZuvValue(s(""))}, {"NAZIV", ZuvValue(s("Konto ") + s(konto))}}));
        in.tables[s("S_KP")] = accounts;
        pdvUsePartners(in, 13);
        in.emptyRecords[s("GLK")] = item("", "", 0, "", "", "0", "0", "", "");
        return in;
    }

    // The small ledger with a synthetic firm-year's documents besides it, every option turned
    // from its default.
    PdvCalculationInput withFirmYear()
    {
        PdvCalculationInput in = whole();
        for (const char* option : {"lTestUP", "lBrisiPOPDV"})
            in.options.insert(QString::fromLatin1(option), true);
        in.options.insert(s("lSayNeuPDV"), false);
        std::vector<ZuvRecord>& glk = in.tables[s("GLK")];
        const PdvFirmYear year = pdvSyntheticFirmYear(700);
        glk.insert(glk.end(), year.items.begin(), year.items.end());
        std::vector<ZuvRecord>& orders = in.tables[s("F_NALOG")];
        orders.insert(orders.end(), year.orders.begin(), year.orders.end());
        pdvUsePartners(in, 97);
        // The whole year.
        for (auto& [name, value] : in.variables) {
            if (name == u"I_DOD")
                value = ZuvValue(QDate(2024, 1, 1));
            if (name == u"I_DDO")
                value = ZuvValue(QDate(2024, 12, 31));
        }
        return in;
    }

    QTemporaryDir temp;
};

} // namespace

// The named fields of the first result row of document `brdok` in book `tip`, "NAME=value" with
// texts trimmed.
QString fieldsOf(const PdvCalculationOutcome& outcome, const QString& tip, const QString& brdok, const QStringList& names)
{
    for (const QString& row : outcome.rows) {
        QHash<QString, QString> fields;
        for (const QString& field : row.split(u'|')) {
            QString value = field.section(u'=', 1);
            if (value.startsWith(u"C:'"_qs))
                value = value.mid(3, value.size() - 4).trimmed();
            fields.insert(field.section(u'=', 0, 0), value);
        }
        if (fields.value(u"TIP"_qs) != tip || fields.value(u"BRDOK"_qs) != brdok)
            continue;
        QStringList out;
        for (const QString& name : names)
            out << name + u'=' + fields.value(name);
        return out.join(u' ');
    }
    return u"(none)"_qs;
}

TEST_F(WholeCalculationTest, EveryBookAndMarkAlikeWithAndWithoutTheMap)
{
    const PdvCalculationComparison r = pdvCompareCalculations([this] { return whole(); });
    EXPECT_EQ(r.difference, QString());
    ASSERT_EQ(r.interpreted.failure, QString()) << r.interpreted.diagnostics.join(u'\n').toStdString();
    ASSERT_EQ(r.compiled.failure, QString());
    EXPECT_GT(r.compiled.compiledHits, 1000);
    const QStringList amounts = {u"SA_PDV"_qs, u"BEZ_PDV"_qs, u"OSN18"_qs, u"OSN8"_qs, u"PDV18"_qs, u"PDV8"_qs, u"POPDV_STAV"_qs};
    const struct
    {
        const char* tip;
        const char* brdok;
        const char* fields;
    } books[] = {
        {"IO", "IO-1", "SA_PDV=N:1200(2) BEZ_PDV=N:1200(2) OSN18=N:200(2) OSN8=N:0(2) PDV18=N:200(2) PDV8=N:0(2) POPDV_STAV=3a.2"},
        {"UR", "UR-2", "SA_PDV=N:1200(2) BEZ_PDV=N:0(0) OSN18=N:1000(2) OSN8=N:0(2) PDV18=N:200(2) PDV8=N:0(2) POPDV_STAV=8a.2"},
        // The hinted base stands, though base and VAT do not make the amount.
        {"UR", "UR-3", "SA_PDV=N:610(2) BEZ_PDV=N:0(0) OSN18=N:500(2) OSN8=N:0(2) PDV18=N:100(2) PDV8=N:0(2) POPDV_STAV=8a.2"},
        {"UR", "UR-4", "SA_PDV=N:600(2) BEZ_PDV=N:0(0) OSN18=N:500(2) OSN8=N:0(2) PDV18=N:100(2) PDV8=N:0(2) POPDV_STAV=8a.4"},
        {"UR", "UR-5", "SA_PDV=N:-240(2) BEZ_PDV=N:0(0) OSN18=N:-200(2) OSN8=N:0(2) PDV18=N:-40(2) PDV8=N:0(2) POPDV_STAV=8a.5"},
        {"UR", "UR-16", "SA_PDV=N:240(2) BEZ_PDV=N:0(0) OSN18=N:200(2) OSN8=N:0(2) PDV18=N:40(2) PDV8=N:0(2) POPDV_STAV=8a.2"},
        {"PO", "PO-17", "SA_PDV=N:1080(2) BEZ_PDV=N:0(0) OSN18=N:0(2) OSN8=N:1000(2) PDV18=N:0(2) PDV8=N:80(2) POPDV_STAV=7.1"},
        {"UV", "UV-7", "SA_PDV=N:1000(2) BEZ_PDV=N:0(0) OSN18=N:1000(2) OSN8=N:0(2) PDV18=N:200(2) PDV8=N:0(2) POPDV_STAV=6.2.1"},
        {"MP", "MP-8", "SA_PDV=N:1200(2) BEZ_PDV=N:0(0) OSN18=N:1000(2) OSN8=N:0(2) PDV18=N:200(2) PDV8=N:0(2) POPDV_STAV=3.2"},
        {"IR", "IR-9", "SA_PDV=N:1310(2) BEZ_PDV=N:0(2) OSN18=N:1000(2) OSN8=N:100(2) PDV18=N:200(2) PDV8=N:10(2) POPDV_STAV=3.2"},
        {"IR", "IR-10", "SA_PDV=N:-120(2) BEZ_PDV=N:0(2) OSN18=N:-100(2) OSN8=N:0(2) PDV18=N:-20(2) PDV8=N:0(2) POPDV_STAV=3.6"},
        {"IZ", "IZ-11", "SA_PDV=N:0(0) BEZ_PDV=N:800(2) OSN18=N:0(0) OSN8=N:0(0) PDV18=N:0(0) PDV8=N:0(0) POPDV_STAV=1.1"},
        {"DA", "DA-12", "SA_PDV=N:1200(2) BEZ_PDV=N:0(0) OSN18=N:1000(2) OSN8=N:0(2) PDV18=N:200(2) PDV8=N:0(2) POPDV_STAV=8a.7"},
        {"PA", "PA-13", "SA_PDV=N:600(2) BEZ_PDV=N:0(0) OSN18=N:500(2) OSN8=N:0(2) PDV18=N:100(2) PDV8=N:0(2) POPDV_STAV=3.9"},
        {"TT", "K-14", "SA_PDV=N:0(0) BEZ_PDV=N:1500(2) OSN18=N:0(0) OSN8=N:0(0) PDV18=N:0(0) PDV8=N:0(0) POPDV_STAV=3.2"},
        // The VAT postings no book took: input VAT into UR, output VAT marked INT.OBR into IO.
        {"UR", "U-15", "SA_PDV=N:0(0) BEZ_PDV=N:0(0) OSN18=N:0(0) OSN8=N:0(0) PDV18=N:50(2) PDV8=N:0(0) POPDV_STAV=8a.2"},
        {"IO", "U-15", "SA_PDV=N:0(0) BEZ_PDV=N:0(0) OSN18=N:40(2) OSN8=N:0(0) PDV18=N:0(0) PDV8=N:0(0) POPDV_STAV=3a.6"},
    };
    for (const auto& b : books)
        EXPECT_EQ(fieldsOf(r.compiled, s(b.tip), s(b.brdok), amounts), s(b.fields)) << b.tip << " " << b.brdok;
    // The row left out of VAT with its own position: a record of that position outside the books.
    EXPECT_EQ(fieldsOf(r.compiled, s("XX"), s("UR-6"), {s("SA_PDV"), s("BEZ_PDV"), s("POPDV_STAV")}),
              s("SA_PDV=N:0(2) BEZ_PDV=N:50(2) POPDV_STAV=8g.1"));
    EXPECT_EQ(fieldsOf(r.compiled, s("UR"), s("UR-4"), {s("OZNDOK")}), s("OZNDOK=O"));
    EXPECT_EQ(fieldsOf(r.compiled, s("IO"), s("IO-1"), {s("USTAT"), s("UERR")}),
              s("USTAT=E UERR=Osnovica i PDV se ne slazu za stopu 20%."));
    // The POPDV totals: the books' items, the derived statements and the PP-PDV fields.
    const QStringList totals = {s("PDV_STI_1"), s("PDV_STI_2")};
    const struct
    {
        const char* position;
        const char* fields;
    } sums[] = {
        {"3.2", "PDV_STI_1=N:3500(2) PDV_STI_2=N:400(2)"},   // retail, sale, correction
        {"3.6", "PDV_STI_1=N:-100(2) PDV_STI_2=N:-20(2)"},   // the sale's STORNO
        {"8a.2", "PDV_STI_1=N:1700(2) PDV_STI_2=N:390(2)"},  // purchases and the VAT no book took
        {"8a.5", "PDV_STI_1=N:-200(2) PDV_STI_2=N:-40(2)"},
        {"8v.2", "PDV_STI_1=N:300(2) PDV_STI_2=N:0(2)"},
        {"1.1", "PDV_STI_1=N:800(2) PDV_STI_2=N:0(2)"},
        {"3.10", "PDV_STI_1=N:520(2) PDV_STI_2=N:0(2)"},     // 400 + 0 - (-20) + 100
        {"9a.4", "PDV_STI_1=N:930(2) PDV_STI_2=N:0(2)"},     // 390 + 100 - (-40) + 200 + 200
        {"001", "PDV_STI_1=N:800(2) PDV_STI_2=N:0(0)"},
        {"003", "PDV_STI_1=N:3500(2) PDV_STI_2=N:0(0)"},
        {"103", "PDV_STI_1=N:400(2) PDV_STI_2=N:0(0)"},
        {"008", "PDV_STI_1=N:590(2) PDV_STI_2=N:0(0)"},
    };
    for (const auto& t : sums) {
        QString found = u"(none)"_qs;
        for (const QString& row : pdvBookRows(r.compiled, s("**")))
            if (row.contains(u"|POPDV_STAV=C:'"_qs + QString::fromLatin1(t.position) + u' '))
                found = row;
        QStringList fields;
        for (const QString& name : totals)
            for (const QString& field : found.split(u'|'))
                if (field.startsWith(name + u'='))
                    fields << field;
        EXPECT_EQ(fields.join(u' '), s(t.fields)) << t.position;
    }
    // The result INI: 43 lines; every book has records but the two of returned goods, which the
    // program never writes.
    ASSERT_EQ(r.compiled.companions.size(), 1);
    const QStringList ini = r.compiled.companions[0].split(u'\n');
    EXPECT_EQ(ini.value(0), s("PDV_RESULT.INI:"));
    EXPECT_EQ(ini.size(), 1 + 43 + 1) << r.compiled.companions[0].toStdString();
    EXPECT_EQ(ini.value(9), s("{.T.,.T.,.T.,.T.,.T.,.T.,.T.,.T.,.T.,.T.,.F.,.F.,.T.}"));
    // The ledger: the partner rows taken and their positions written back; the VAT row of the
    // same-amount pair, the one left out and the excluded order kind untouched.
    const std::vector<ZuvRecord> ledger = fixtureLedger();
    auto marks = [&](const char* nalog, int rbr) {
        for (size_t n = 0; n < ledger.size(); ++n)
            if (ledger[n]->find(u"NALOG")->text() == QString::fromLatin1(nalog) && ledger[n]->find(u"RBR")->number().toInt() == rbr
                && ledger[n]->find(u"VNAL")->text() == u"20")
                return r.compiled.ledger.value(qsizetype(n));
        return QString();
    };
    EXPECT_EQ(marks("2", 1), s("N:-1(0)|C:'8a.2'|N:0(0)|N:0(0)|C:''"));
    EXPECT_EQ(marks("9", 1), s("N:-1(0)|C:'3.2'|N:0(0)|N:0(0)|C:''"));
    EXPECT_EQ(marks("1", 1), s("N:-1(0)|C:'3a.2'|N:0(0)|N:0(0)|C:''"));
    EXPECT_EQ(marks("6", 1), s("N:-1(0)|C:'8g.1'|N:0(0)|N:0(0)|C:''"));
    EXPECT_EQ(r.compiled.ledger.last(), s("N:0(0)|C:''|N:0(0)|N:0(0)|C:''"));
    // The notices: the same amount twice, the VAT posting no book took, the row left out.
    const QString shown = r.compiled.diagnostics.join(u'\n');
    for (const char* line : {"> Nalog:20-16, Na kontu:2700 postoje knji`enja istog iznosa pod rbr.2 i rbr.3",
                             "Nisu obuhva}ena slede}a knji`enja poreze:", " 20-15    2 271   12.03.2024          30,00           0,00",
                             " Stavovi koji ne ulaze u PDV (isklju~eni su od strane korisnika)",
                             " 20-6    1 4350 P12  12.03.2024           0,00          50,00", "PDV SYS izvor: PPPDV.INI"})
        EXPECT_TRUE(r.compiled.diagnostics.contains(QString::fromUtf8(line))) << line << "\n" << shown.toStdString();
}

TEST_F(WholeCalculationTest, AFirmYearWithEveryOptionTurnedAlikeWithAndWithoutTheMap)
{
    const PdvCalculationComparison r = pdvCompareCalculations([this] { return withFirmYear(); });
    EXPECT_EQ(r.difference, QString());
    ASSERT_EQ(r.compiled.failure, QString()) << r.compiled.diagnostics.join(u'\n').toStdString();
    EXPECT_GT(r.compiled.compiledHits, 10000);
    // The positions were cleared and proposed again: the supplier's line left out of VAT has none
    // of its own any more and gets no record; the books hold the year's documents (the year's
    // internal calculations carry no "INT.OBR", so they stay outside book IO).
    EXPECT_TRUE(pdvBookRows(r.compiled, s("XX")).isEmpty());
    for (const char* book : {"UR", "UV", "IR", "MP", "DA", "PA"})
        EXPECT_GT(pdvBookRows(r.compiled, QString::fromLatin1(book)).size(), 10) << book;
    // Without the listing of the rows left out of VAT.
    EXPECT_FALSE(r.compiled.diagnostics.contains(s(" Stavovi koji ne ulaze u PDV (isklju~eni su od strane korisnika)")));
}

namespace {

std::vector<PdvKey> keyList()
{
    QFile file(test::sourceDir() + u"/vat/generated/pdv_expression_keys.txt"_qs);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    return pdvReadKeys(QString::fromUtf8(file.readAll()), &error);
}

} // namespace

// The coverage report: every key runs in a whole calculation or in a key case of its own; the
// keys no run of the programs can reach are listed once as such, and no whole run reached them.
TEST_F(WholeCalculationTest, TheCoverageReportNamesNoKeyLeftUnrun)
{
    PdvKeyCoverage coverage;
    // Whole runs: the small ledger with every option, and a synthetic firm-year besides it.
    for (const bool options : {false, true}) {
        const PdvCalculationOutcome o = pdvRunCalculationCase(
            [&] {
                PdvCalculationInput in = options ? withFirmYear() : whole();
                in.native.expressions = coverage.map();
                return in;
            },
            true);
        EXPECT_EQ(o.failure, QString()) << options;
    }
    const QSet<QString> wholeRuns = coverage.ran();

    // The keys no run of the programs reaches: a text is live when any program has it where a
    // run can reach it.
    QStringList dead;
    QSet<QString> live;
    for (const char* name : {"PDV_OBR.IO", "PDV_GET.IO", "PDV_STSG.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD",
                             "PDV_PPST.CMD", "PDV_SPOP.CMD", "PDV_ZBIR.CMD"}) {
        const QString file = QString::fromLatin1(name);
        const QString text = file == u"PDV_OBR.IO" ? PdvProgramSources(nullptr, false).prepare(file, legacyText(file)) : legacyText(file);
        const QStringList never = pdvNeverRunExpressions(file, text);
        for (const QString& key : file.endsWith(u".CMD") ? pdvCmdExpressions(text) : pdvIoExpressions(text))
            if (!never.contains(key))
                live.insert(key);
        for (const QString& key : never)
            dead << file + u": "_qs + key;
    }
    // The four questions of the calculation program as the run's preset options read them.
    const QString preset = PdvProgramSources(nullptr, true).prepare(u"PDV_OBR.IO"_qs, legacyText(u"PDV_OBR.IO"_qs));
    const QStringList presetNever = pdvNeverRunExpressions(u"PDV_OBR.IO"_qs, preset);
    for (const QString& key : pdvIoExpressions(preset))
        if (!presetNever.contains(key))
            live.insert(key);
    QStringList never;
    for (const QString& entry : dead)
        if (!live.contains(entry.section(u": "_qs, 1)))
            never << entry;

    const std::vector<PdvKey> keys = keyList();
    ASSERT_EQ(keys.size(), 1681u);
    QStringList all;
    QStringList elsewhere;
    int byCases = 0;
    for (const PdvKey& key : keys) {
        all << key.text;
        if (!live.contains(key.text) && !std::any_of(never.begin(), never.end(), [&](const QString& e) { return e.section(u": "_qs, 1) == key.text; }))
            elsewhere << key.text;
        if (wholeRuns.contains(key.text))
            continue;
        pdvCompareKeyCase(pdvAutomaticCase(key.text), coverage.map());
        ++byCases;
    }
    const QStringList unrun = coverage.unrun(all);
    EXPECT_TRUE(unrun.isEmpty()) << "keys no run reached:\n" << unrun.join(u'\n').toStdString();
    for (const QString& entry : never)
        EXPECT_FALSE(wholeRuns.contains(entry.section(u": "_qs, 1))) << "reached, though it can never run: " << entry.toStdString();
    std::cout << "Ključevi: " << keys.size() << "; u celim obračunima: " << wholeRuns.size() << "; sami: " << byCases
              << "; nikad ne mogu da se izvrše (" << never.size() << "):\n"
              << never.join(u'\n').toStdString() << "\nključevi programa van sistema (" << elsewhere.size() << "):\n"
              << elsewhere.join(u'\n').toStdString() << "\n";
    // The trace statements around the firm's own sub-program PDV_KST.CMD, which the system does
    // not ship.
    EXPECT_EQ(elsewhere.size(), 17);
    EXPECT_EQ(never.size(), 55);
}

// The firm's hook PDV_STSU.CMD gives a row its position when the run's tree holds it, shared or
// the firm's own; one in a user's folder is never run.
TEST_F(WholeCalculationTest, TheFirmsHookRunsOnlyFromTheTree)
{
    const struct
    {
        const char* file;
        const char* position;
    } cases[] = {{"", "8a.2"}, {"PDV_STSU.CMD", "8b.2"}, {"FIRME/PDV_STSU.CMD", "8b.2"}, {"USER/PDV_STSU.CMD", "8a.2"}};
    for (const auto& c : cases) {
        for (const char* name : {"PDV_STSU.CMD", "FIRME/PDV_STSU.CMD", "USER/PDV_STSU.CMD"})
            sources->files.remove(QString::fromLatin1(name));
        if (*c.file)
            sources->files.insert(QString::fromLatin1(c.file), s("IF _Kn_ == '4350' .and. _cBr_Dok_ = 'UR-2'\n   cPOPDV_Stav := '8b.2'\nENDIF\n"));
        const PdvCalculationComparison r = pdvCompareCalculations([this] { return whole(); });
        EXPECT_EQ(r.difference, QString()) << c.file;
        ASSERT_EQ(r.compiled.failure, QString()) << c.file;
        EXPECT_EQ(fieldsOf(r.compiled, s("UR"), s("UR-2"), {s("POPDV_STAV")}), u"POPDV_STAV="_qs + QString::fromLatin1(c.position)) << c.file;
        EXPECT_EQ(fieldsOf(r.compiled, s("UR"), s("UR-3"), {s("POPDV_STAV")}), s("POPDV_STAV=8a.2")) << c.file;
    }
}

// The demo's book prints over the full program's books: each book prints its rows on the result's
// own amounts, its footer the book's VAT at both rates.
TEST_F(WholeCalculationTest, EveryBookPrintsOnTheDemosForms)
{
    PdvCalculation calculation(whole());
    std::optional<PdvCalculationResult> result;
    try {
        result.emplace(calculation.run());
    } catch (const ZuvError& e) {
        FAIL() << e.message().toStdString() << "\n" << calculation.diagnostics().join(u'\n').toStdString();
    }
    auto forms = std::make_shared<MemorySources>();
    for (const QFileInfo& file : QDir(test::sourceDir() + u"/appserver/resources/demo_vat/APL"_qs).entryInfoList({u"*.FRP"_qs})) {
        QFile f(file.filePath());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        forms->files.insert(file.fileName().toUpper(), QString::fromUtf8(f.readAll()));
    }
    PdvLegacyReports reports({forms, [](const QString& name) -> QString { throw ZuvError(u"Nema SYS fajla "_qs + name); },
                              {{s("I_DOD"), ZuvValue(QDate(2024, 3, 1))}, {s("I_DDO"), ZuvValue(QDate(2024, 3, 31))},
                               {s("G_FNAME"), ZuvValue(s("Demo firma"))}},
                              [](const QStringList&) { return 0; }, [] { return false; }});
    const struct
    {
        const char* book;
        const char* tax; // the footer's "PDV ukupno"
    } books[] = {{"UR", "450,00"}, {"IR", "190,00"}, {"IO", "200,00"}, {"UV", "200,00"}, {"PO", "80,00"},
                 {"MP", "200,00"}, {"DA", "200,00"}, {"PA", "100,00"}, {"IZ", "0,00"},  {"TT", "0,00"}};
    for (const auto& b : books) {
        try {
            const test::PdfFile pdf(reports.render(*result, s(b.book)));
            const QString shown = pdf.text();
            EXPECT_TRUE(shown.contains(u"PDV ukupno"_qs)) << b.book;
            EXPECT_TRUE(shown.contains(s(b.tax))) << b.book << " " << b.tax << "\n" << shown.toStdString();
        } catch (const ZuvError& e) {
            ADD_FAILURE() << b.book << ": " << e.message().toStdString();
        }
    }
}
