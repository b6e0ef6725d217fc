// A legacy e-invoice program in a local report run against the real zuv_server: T_eRacun filled
// by the program, CREATE_XML through the run's document session, the invoice built on this side,
// the draft kept on the server and valid UBL 2.1.
#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/report_host/zuv_report_host_test_support.h"
#include "legacy/report_host/zuv_report_runtime_host.h"
#include "legacy/report_host/zuv_run_request.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Members are destroyed in reverse order: host goes before the engine it refers to, and the
// temporary folder goes last.
class EracRun : public test::DemoServerTest
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the requests below use its server address and
        // login.
        test::DemoServerTest::SetUp();
        ZuvLocalEngine::Options options;
        options.applicationRights = [] { return zuvDecode(QJsonObject{{"apl", "RFe"}, {"readonly", false}}); };
        // The engine is built while sources is still empty. run() adds the program text later to
        // the same object, which the engine then reads.
        engine = std::make_unique<ZuvLocalEngine>([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(),
            createZuvReportPdf(), sources, std::vector<std::pair<QString, ZuvValue>>{}, std::move(options));
        const QJsonObject common{{"firm_id", test::ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"document", QJsonObject()},
            {"local_apl", true}};
        const ZuvRunRequest request(test::performHttp, server->url(), auth(), common, nullptr);
        // The lambda holds its own copy of request, so the host can go on sending after SetUp has
        // returned and the local is gone.
        host = std::make_unique<ZuvReportRuntimeHost>(
            *engine, [request](const QString& route, const QJsonObject& body) { return request(route, body); }, control,
            dir.filePath(QStringLiteral("USER")));
        const QJsonArray firms = test::performHttp("GET",
            server->url() + QStringLiteral("/admin/table/list?table=nvx_firme&firm_id=") + test::ZuvServerProcess::demoFirmId(),
            auth(), {})
                                     .object()
                                     .value("rows")
                                     .toArray();
        // The program reads G_PIB as the supplier's tax number but never sets it. Taking it from
        // the server's own record of the demo firm makes the invoice's supplier match the firm
        // that is logged in.
        engine->runtime().context().setPublic(QStringLiteral("G_PIB"), ZuvValue(firms.at(0).toObject().value("pib").toString()));
    }
    QString run(const QString& text)
    {
        sources.add(QStringLiteral("ERAC.CMD"), text);
        try {
            return zuvDisplayText(engine->runtime().run(QStringLiteral("ERAC.CMD")));
        } catch (const ZuvError& e) {
            // The prefix separates an error raised by the run from a refusal the program itself
            // reports as "NE|...".
            return QStringLiteral("ERR:") + e.message();
        }
    }
    QByteArray draft(const QString& name)
    {
        // Returns the body whatever the server answered, so a caller has to look at the content to
        // tell a draft from an error reply.
        return test::performHttp("GET",
            server->url() + QStringLiteral("/erac/drafts/file?firm_id=%1&pos_god=2026&filename=%2").arg(test::ZuvServerProcess::demoFirmId(), name),
            auth(), {})
            .body;
    }

    // The program a firm writes: one line of 10 kg at 100 less 10 %, VAT 20 %.
    static QString invoiceProgram(const QString& number, const QString& recapitulation, const QString& extra = {})
    {
        // The amounts must agree with one another: 10 x 100 = 1000, less 10 % leaves 900, 20 % VAT
        // on that is 180, and 900 + 180 = 1080. The extra lines run just before CREATE_XML, so
        // they can still change the object. All three texts are filled in by one arg() call, so a
        // percent sign inside one of them is not taken for a placeholder.
        return QStringLiteral(R"(
o := T_eRacun():New()
o:CRACUN := "%1"
o:DDATUM_IZD := CTOD("2026-03-02")
o:DATUM_PROMETA := CTOD("2026-03-02")
o:CDOB_PIB := G_PIB
o:CDOB_NAZIV := "Demo firma"
o:CDOB_MATBR := "07654321"
o:CKUP_PIB := "100200300"
o:CKUP_NAZIV := "Kupac a.d."
o:CKUP_MATBR := "12345678"
o:CKUP_ZEMLJA := "RS"
o:AROBA := {{"A1", "Brašno T-400", "kg", "", 10, 0, 0, 1000, 20, 180, 10, 100, 1000}}
o:APOREZ := {%2}
o:NTOTAL_NETO := 1000
o:NTOTAL_RABAT := 100
o:NTOTAL_POREZ := 180
o:NTOTAL_BRUTO := 1080
%3
lOk := o:CREATE_XML()
RETURN IIF(lOk, "DA", "NE") + "|" + o:CERR
)").arg(number, recapitulation, extra);
    }

    QTemporaryDir dir;
    test::MapSources sources;
    ZuvLocalControl control;
    std::unique_ptr<ZuvLocalEngine> engine;
    std::unique_ptr<ZuvReportRuntimeHost> host;
};

TEST_F(EracRun, ALegacyProgramLeavesAValidDraftOnTheServer)
{
    // Nothing after the bar means that CERR stayed empty, as a success should leave it.
    ASSERT_EQ(run(invoiceProgram(QStringLiteral("F-7/2026"), QStringLiteral(R"({20, 180, 900, "PDV", "S"})"))), QStringLiteral("DA|"));
    // The slash of the invoice number cannot stand in a file name, so F-7/2026 is kept as
    // F-7_2026.xml.
    const QByteArray xml = draft(QStringLiteral("F-7_2026.xml"));
    ASSERT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << xml.left(200).toStdString();
    EXPECT_TRUE(xml.contains("<cbc:PayableAmount currencyID=\"RSD\">1080.00</cbc:PayableAmount>"));
    // The unit price is the one before the 10 % discount, written with twelve decimals, while the
    // totals have two.
    EXPECT_TRUE(xml.contains("<cbc:PriceAmount currencyID=\"RSD\">100.000000000000</cbc:PriceAmount>"));

    QTemporaryDir check;
    const QString path = check.filePath(QStringLiteral("draft.xml"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(xml);
    // Closing flushes the buffered bytes; xmllint, a separate process, could otherwise read an
    // incomplete file.
    file.close();
    const QString schema =
        QDir(test::sourceDir()).absoluteFilePath(QStringLiteral("../shared/ubl-2.1/maindoc/UBL-Invoice-2.1.xsd"));
    // A schema that is not in place stops the test here, so it is not mistaken for an invalid
    // invoice.
    ASSERT_TRUE(QFile::exists(schema)) << schema.toStdString();
    QProcess xmllint;
    // xmllint writes its findings to the error channel; merging the channels lets readAll() show
    // them when the check fails.
    xmllint.setProcessChannelMode(QProcess::MergedChannels);
    xmllint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), QStringLiteral("--schema"), schema, path});
    // This also fails when xmllint could not be started, so the tool has to be installed where the
    // tests run.
    ASSERT_TRUE(xmllint.waitForFinished(60000));
    EXPECT_EQ(xmllint.exitCode(), 0) << xmllint.readAll().toStdString();
}

// The invoice is dated 2 March 2026. Its second recapitulation row has rate 0 and zero amounts, so
// the totals stay right and the exemption reason is what gets refused.
TEST_F(EracRun, AReasonNoLongerValidLeavesItsSentenceInCerr)
{
    // The exemption of the server's catalogue that ended in 2023, on an invoice of 2026.
    const QString result = run(invoiceProgram(QStringLiteral("F-8/2026"),
        QStringLiteral(R"({20, 180, 900, "PDV", "S"}, {0, 0, 0, "PDV", ""})"),
        QStringLiteral(R"(PUBLIC _ARES_ := MOJ_ERACUN("REASONS")
o:CNAPOMENA_PDV0 := {"PDV-RS-24-1-9", "E", "Promet koji je prestao da bude oslobođen"})")));
    // "NE" instead of "ERR:" shows that CREATE_XML returned false and left its sentence in CERR,
    // and that the program ran on to its end.
    EXPECT_EQ(result, QStringLiteral("NE|XML nije pripremljen: Poreski razlog ne važi na datum računa")) << result.toStdString();
    // The reply for an absent draft may be empty or an error text; either will do as long as it is
    // not an XML document.
    EXPECT_TRUE(draft(QStringLiteral("F-8_2026.xml")).isEmpty() || !draft(QStringLiteral("F-8_2026.xml")).startsWith("<?xml"));
}

} // namespace
} // namespace zuv
