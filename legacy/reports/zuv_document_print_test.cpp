#include "legacy/reports/zuv_document_print.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_sources.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace zuv {
namespace {

class DocumentPrint : public ::testing::Test
{
protected:
    DocumentPrint()
        : engine([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(), createZuvReportPdf(), sources, {})
    {
        zuvDocument(engine, zuvNewRecord({{QStringLiteral("memo"), ZuvValue("prvi red\ndrugi red")},
                                          {QStringLiteral("bank_text"), ZuvValue("160-123-45")}}));
    }
    QString eval(const QString& text)
    {
        try {
            return zuvValueText(engine.runtime().expression(text));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }

    QTemporaryDir dir;
    test::MapSources sources;
    ZuvLocalEngine engine;
};

TEST_F(DocumentPrint, CbdExtractLeavesNoneOfALongEndMarker)
{
    EXPECT_EQ(eval(QStringLiteral("CBDEXTRACT('ab[cd]ef', '[', ']')")), QStringLiteral("abef"));
    EXPECT_EQ(eval(QStringLiteral("CBDEXTRACT('ab<<cd>>ef', '<<', '>>')")), QStringLiteral("abef"));
    EXPECT_EQ(eval(QStringLiteral("CBDEXTRACT('abcdef', '[', ']')")), QStringLiteral("abcdef"));
    EXPECT_EQ(eval(QStringLiteral("CBDEXTRACT('ab[cd', '[', ']')")), QStringLiteral("abab[cd"));
    EXPECT_TRUE(eval(QStringLiteral("CBDEXTRACT('a', '[')")).endsWith(QStringLiteral("cBDExtract zahteva tekstualne parametre")));
}

TEST_F(DocumentPrint, ContextTextsAndTokens)
{
    EXPECT_EQ(eval(QStringLiteral("MEMO_TRAN()")), QStringLiteral("prvi red\ndrugi red"));
    EXPECT_EQ(eval(QStringLiteral("MEMO_LINE()")), QStringLiteral("2"));
    EXPECT_EQ(eval(QStringLiteral("GETZR()")), QStringLiteral("160-123-45"));
    EXPECT_EQ(eval(QStringLiteral("CDMPROM()")), QString());
    EXPECT_EQ(eval(QStringLiteral("TIP_OJ()")), QString());
    EXPECT_EQ(eval(QStringLiteral("CNT_TOKEN('a;b;', ';')")), QStringLiteral("3"));
    EXPECT_EQ(eval(QStringLiteral("CNT_TOKEN('')")), QStringLiteral("0"));
    EXPECT_EQ(eval(QStringLiteral("CNT_TOKEN('abc', '')")), QStringLiteral("3"));
}

TEST_F(DocumentPrint, NameColumnExpressions)
{
    EXPECT_EQ(eval(QStringLiteral("SET_NAZIV()")), QStringLiteral("0"));
    EXPECT_EQ(eval(QStringLiteral("APRIKAZ[2]")), QStringLiteral("LEFT(&a_RUS->SIFRA,13)"));
    EXPECT_EQ(eval(QStringLiteral("RET_NAZIVI(2, 10, 40, 'SIFRA')")), QStringLiteral("PADR(LEFT(SIFRA,10)+\", \"+RNS(SIFRA),40)"));
    EXPECT_EQ(eval(QStringLiteral("RET_NAZIVI(5)")), QString());
    EXPECT_TRUE(eval(QStringLiteral("SET_NAZIV(1, 13, 30, 'SIFRA', 21)")).endsWith(QStringLiteral("Set_Naziv: pozicija van opsega")));
    EXPECT_TRUE(eval(QStringLiteral("SET_NAZIV(1, 13, 30, 'SIFRA', 0)")).endsWith(QStringLiteral("Set_Naziv: pozicija van opsega")));
    // No open header area: the unit prints article names.
    EXPECT_EQ(eval(QStringLiteral("RETOJ_OPIS()")), QStringLiteral("false"));
}

TEST_F(DocumentPrint, DocumentBranch)
{
    ZuvRuntime& rt = engine.runtime();
    QStringList lookups;
    rt.registerFunction(QStringLiteral("SRCH_FLD"), [&lookups](ZuvRuntime&, const ZuvArgs& a) {
        lookups.append(zuvDisplayText(a.at(1)) + QLatin1Char(' ') + zuvDisplayText(a.at(2)));
        return ZuvValue("Poslovnica Niš   ");
    });
    auto header = [&rt](const ZuvValue& partner, const ZuvValue& branch) {
        if (rt.hasArea(QStringLiteral("UNOS")))
            rt.close(ZuvValue("UNOS"));
        rt.openArea(QStringLiteral("UNOS"), {zuvNewRecord({{QStringLiteral("SIFPP"), partner}, {QStringLiteral("SIF_POSL"), branch}})});
    };
    header(ZuvValue("00010"), ZuvValue("02"));
    EXPECT_EQ(eval(QStringLiteral("DOCUMENTBRANCH()")), QStringLiteral("Poslovnica Niš"));
    EXPECT_EQ(eval(QStringLiteral("DOCUMENTBRANCH('adresa')")), QStringLiteral("Poslovnica Niš"));
    EXPECT_EQ(lookups, QStringList({"[[SIFPP, 00010], [SIFRA, 02]] NAZIV", "[[SIFPP, 00010], [SIFRA, 02]] ADRESA"}));
    EXPECT_TRUE(eval(QStringLiteral("DOCUMENTBRANCH('PIB')")).endsWith(QStringLiteral("DocumentBranch: nepodržano polje poslovnice")));
    EXPECT_TRUE(eval(QStringLiteral("DOCUMENTBRANCH('NAZIV', 1)")).endsWith(QStringLiteral("DocumentBranch: očekivan naziv polja")));
    header(ZuvValue("00010"), ZuvValue("  "));
    EXPECT_EQ(eval(QStringLiteral("DOCUMENTBRANCH()")), QString());
    header(ZuvValue(10), ZuvValue("02"));
    EXPECT_TRUE(eval(QStringLiteral("DOCUMENTBRANCH()")).endsWith(QStringLiteral("DocumentBranch: neispravan ključ poslovnice")));
}

} // namespace
} // namespace zuv
