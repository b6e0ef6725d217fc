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

} // namespace
} // namespace zuv
