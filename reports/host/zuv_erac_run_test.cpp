// A legacy e-invoice program in a local report run against the real zuv_server: T_eRacun filled
// by the program, CREATE_XML through the run's document session, the invoice built on this side,
// the draft kept on the server and valid UBL 2.1.
#include "erac/erac_test_support.h"
#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "reports/host/zuv_report_host_test_support.h"
#include "reports/host/zuv_report_protocol.h"
#include "reports/host/zuv_report_runtime_host.h"
#include "reports/host/zuv_run_request.h"
#include "legacy/reports/zuv_local_control.h"
#include "legacy/reports/zuv_local_engine.h"
#include "legacy/reports/zuv_reports_test_support.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_test_support.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QElapsedTimer>
#include <QThread>
#include <QUrlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zuv {
namespace {

class EracRun : public test::DemoServerTest
{
protected:
    void SetUp() override
    {
        test::DemoServerTest::SetUp();
        ZuvLocalEngine::Options options;
        options.applicationRights = [] { return zuvDecode(QJsonObject{{"apl", "RFe"}, {"readonly", false}}); };
        engine = std::make_unique<ZuvLocalEngine>([](const QString&, const QStringList&) { return 0; }, nullptr, dir.path(),
            createZuvReportPdf(), sources, std::vector<std::pair<QString, ZuvValue>>{}, std::move(options));
        const QJsonObject common{{"firm_id", test::ZuvServerProcess::demoFirmId()}, {"pos_god", "2026"}, {"document", QJsonObject()},
            {"local_apl", true}};
        const ZuvRunRequest request(test::performHttp, server->url(), auth(), common, nullptr);
        host = std::make_unique<ZuvReportRuntimeHost>(
            *engine, [request](const QString& route, const QJsonObject& body) { return request(route, body); }, control,
            dir.filePath(QStringLiteral("USER")));
        const QJsonArray firms = test::performHttp("GET",
            server->url() + QStringLiteral("/admin/table/list?table=nvx_firme&firm_id=") + test::ZuvServerProcess::demoFirmId(),
            auth(), {})
                                     .object()
                                     .value("rows")
                                     .toArray();
        engine->runtime().context().setPublic(QStringLiteral("G_PIB"), ZuvValue(firms.at(0).toObject().value("pib").toString()));
    }
    QString run(const QString& text)
    {
        sources.add(QStringLiteral("ERAC.CMD"), text);
        try {
            return zuvDisplayText(engine->runtime().run(QStringLiteral("ERAC.CMD")));
        } catch (const ZuvError& e) {
            return QStringLiteral("ERR:") + e.message();
        }
    }
    QByteArray draft(const QString& name)
    {
        return test::performHttp("GET",
            server->url() + QStringLiteral("/erac/drafts/file?firm_id=%1&pos_god=2026&filename=%2").arg(test::ZuvServerProcess::demoFirmId(), name),
            auth(), {})
            .body;
    }

    // The program a firm writes: one line of 10 kg at 100 less 10 %, VAT 20 %.
    static QString invoiceProgram(const QString& number, const QString& recapitulation, const QString& extra = {})
    {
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
    ASSERT_EQ(run(invoiceProgram(QStringLiteral("F-7/2026"), QStringLiteral(R"({20, 180, 900, "PDV", "S"})"))), QStringLiteral("DA|"));
    const QByteArray xml = draft(QStringLiteral("F-7_2026.xml"));
    ASSERT_TRUE(xml.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>")) << xml.left(200).toStdString();
    EXPECT_TRUE(xml.contains("<cbc:PayableAmount currencyID=\"RSD\">1080.00</cbc:PayableAmount>"));
    EXPECT_TRUE(xml.contains("<cbc:PriceAmount currencyID=\"RSD\">100.000000000000</cbc:PriceAmount>"));

    EXPECT_EQ(erac_test::ublSchemaErrors(xml), QString());
}

TEST_F(EracRun, AReasonNoLongerValidLeavesItsSentenceInCerr)
{
    // The exemption of the server's catalogue that ended in 2023, on an invoice of 2026.
    const QString result = run(invoiceProgram(QStringLiteral("F-8/2026"),
        QStringLiteral(R"({20, 180, 900, "PDV", "S"}, {0, 0, 0, "PDV", ""})"),
        QStringLiteral(R"(PUBLIC _ARES_ := MOJ_ERACUN("REASONS")
o:CNAPOMENA_PDV0 := {"PDV-RS-24-1-9", "E", "Promet koji je prestao da bude oslobođen"})")));
    EXPECT_EQ(result, QStringLiteral("NE|XML nije pripremljen: Poreski razlog ne važi na datum računa")) << result.toStdString();
    EXPECT_TRUE(draft(QStringLiteral("F-8_2026.xml")).isEmpty() || !draft(QStringLiteral("F-8_2026.xml")).startsWith("<?xml"));
}


TEST_F(EracRun, ASessionOpenedDuringTheRunKeepsTheProgramsCurrencyChoice)
{
    // The document terms of a run without a document: no currency choice is published over the
    // program's own.
    EXPECT_EQ(run(QStringLiteral("PUBLIC _LINO := .T.\nPUBLIC _CVAL := \"EUR\"\ns := MOJ_ERACUN(\"SERVICE\")\n"
                                 "RETURN IIF(_LINO, _CVAL, \"RSD\") + \"|\" + ERAC_CCCODE + \"|\" + AllTrim(Str(Len(ERAC_AVANS)))")),
              QStringLiteral("EUR|380|0"));
}

TEST_F(EracRun, TheStatusOfAConditionComesFromTheServersRegisterWhenTheWorkstationKeepsNone)
{
    {
        // Two sent invoices and a received one in the firm year's register.
        sql::Database db(server->dataDir() + QStringLiteral("/firms/%1/2026.db").arg(test::ZuvServerProcess::demoFirmId()));
        for (const QStringList& row : {QStringList{"1", "O", "s-1", "PO-2/2026", "30"}, QStringList{"2", "I", "s-2", "UF-2", "50"},
                                       QStringList{"3", "O", "s-3", "PO-2/2026", "50"}})
            db.execute(QStringLiteral("INSERT OR REPLACE INTO erac(auto, box, id, broj, status, _rev) VALUES(?,?,?,?,?,1)"),
                       {row[0], row[1], row[2], row[3], row[4]});
    }
    const char* const program = R"(
a := ERAC_STAT("BOX == 'O' .AND. 'PO-2' $ BROJ")
n := ERAC_STAT("BOX == 'X'")
RETURN a[1] + "|" + a[8] + "|" + a[5] + "|" + a[17] + "|" + n[17]
)";
    // The latest of the two sent ones; no row gives empty texts.
    const std::string status = run(QString::fromLatin1(program)).toStdString();
    EXPECT_EQ(status, "O|PO-2/2026|50|Odobren|") << status;
    // The condition is the legacy program's, not SQL: nothing of it reaches the database.
    EXPECT_EQ(run(QStringLiteral("RETURN ERAC_STAT(\"USE_SQL('DELETE FROM erac')\")")).toStdString(), "ERR:ERAC.CMD:1: Nepodržana funkcija: USE_SQL");
    EXPECT_EQ(run(QStringLiteral("RETURN ERAC_STAT(\"BROJ + '1 = 1'\")")).toStdString(), "ERR:ERAC.CMD:1: Uslov lokalne CMD tabele nije logički");
    // The register's SEF id (ID) and number of the received invoice.
    EXPECT_EQ(run(QStringLiteral("a := ERAC_STAT({{'BOX', 'I'}, {'BROJ', 'UF-2'}})\nRETURN a[2] + a[8]")), QStringLiteral("s-2UF-2"))
        << "field and value pairs compare as on the workstation";
}

// The firm's own ERAC_DOK.CMD of the demo program folder, run by the local report host for a
// demo sales invoice as the goods window starts it: every question the run asks is answered as a
// user would (an information closed), and what the run leaves on the server is read back.
struct DemoInvoice
{
    const char* name;
    const char* broj;
    const char* lastMessage;
    std::vector<std::pair<const char*, const char*>> expected; // UBL path -> text
};

class DemoInvoiceRun : public test::DemoServerTest, public ::testing::WithParamInterface<DemoInvoice>
{
protected:
    static QString scope() { return QStringLiteral("firm_id=%1&pos_god=2025").arg(test::ZuvServerProcess::demoFirmId()); }

    // Runs the program to its end; the messages it showed, in order, and its end state.
    std::pair<QStringList, ZuvReportStatus> runFor(const QString& broj)
    {
        const QString apl = server->dataDir() + QStringLiteral("/firms/%1/APL").arg(test::ZuvServerProcess::demoFirmId());
        ZuvReportHost host(test::performHttp, [apl] { return apl; }, {});
        QUrlQuery query(scope());
        query.addQueryItem(QStringLiteral("vrsta"), QStringLiteral("FAK"));
        query.addQueryItem(QStringLiteral("sifoj"), QStringLiteral("   1"));
        query.addQueryItem(QStringLiteral("broj"), broj);
        query.addQueryItem(QStringLiteral("report_entry"), QStringLiteral("ERAC_DOK.CMD"));
        const ZuvReportReply started =
            host.post(server->url() + report::kDocumentJobs + u'?' + query.toString(QUrl::FullyEncoded), auth());
        EXPECT_EQ(started.status, 200) << started.detail().toStdString();
        const QString job = started.object().value("job_id").toString();
        QStringList messages;
        ZuvReportStatus status;
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 60000) {
            status = ZuvReportStatus::fromJson(host.get(server->url() + report::kJobPrefix + job + u'?' + scope(), auth()).object());
            if (status.state != report::kRunning && status.state != report::kQuestion)
                break;
            if (status.question) {
                const QString id = status.question->value("id").toString();
                messages.append(status.question->value("message").toString());
                host.post(server->url() + report::kJobPrefix + job + QStringLiteral("/signal?") + scope()
                              + QStringLiteral("&action=answer&question_id=") + id + QStringLiteral("&answer=true"),
                    auth());
            }
            QThread::msleep(20); // the pause between two looks at the job's state: the loop waits for the state itself
        }
        return {messages, status};
    }
    QByteArray draft(const QString& name)
    {
        const ZuvReportReply reply = test::performHttp("GET",
            server->url() + QStringLiteral("/erac/drafts/file?%1&filename=%2").arg(scope(), name), auth(), {});
        return reply.status == 200 ? reply.body : QByteArray();
    }
};

TEST_P(DemoInvoiceRun, TheFirmsProgramPreparesTheInvoiceOfItsDocument)
{
    const DemoInvoice& c = GetParam();
    const auto [messages, status] = runFor(QString::fromLatin1(c.broj));
    EXPECT_EQ(status.state, report::kDone) << status.error.toStdString();
    ASSERT_FALSE(messages.isEmpty());
    EXPECT_EQ(messages.last().toStdString(), c.lastMessage) << messages.join(u'|').toStdString();
    const QByteArray xml = draft(QStringLiteral("PO-%1_2025.xml").arg(QString::fromLatin1(c.broj)));
    if (c.expected.empty()) {
        EXPECT_TRUE(xml.isEmpty()) << "no draft is left";
        return;
    }
    ASSERT_FALSE(xml.isEmpty());
    EXPECT_EQ(erac_test::ublSchemaErrors(xml), QString());
    pugi::xml_document document;
    ASSERT_TRUE(document.load_buffer(xml.constData(), size_t(xml.size())));
    // The attachment of the document travels embedded, as the workstation staged it.
    EXPECT_EQ(xml.contains("<cbc:EmbeddedDocumentBinaryObject"), QString::fromLatin1(c.broj) == u"10");
    for (const auto& [path, text] : c.expected) {
        const QString found = erac_test::textAt(document, QString::fromLatin1(path));
        EXPECT_EQ(found, QString::fromUtf8(text)) << path << ": " << found.toStdString();
    }
}

// Worked by hand from the demo documents: 10 is 2 x 1000 less 10 % at 20 %, 3 x 550 at 10 % and
// 2 x 1250 exempt (5950 + 360 + 165); 11 is 3 x 100 RSD at 117.2345 RSD for a euro; 13 is
// 1000 + 20 % less the advance 12 of 400 + 80.
INSTANTIATE_TEST_SUITE_P(DemoInvoices, DemoInvoiceRun,
    ::testing::Values(
        DemoInvoice{"DomesticWithAttachment", "10", "eRačun PO-10/2025 je pripremljen za slanje na SEF.",
            {{"LegalMonetaryTotal/LineExtensionAmount", "5950.00"}, {"LegalMonetaryTotal/TaxExclusiveAmount", "5950.00"},
                {"LegalMonetaryTotal/TaxInclusiveAmount", "6475.00"}, {"LegalMonetaryTotal/PayableAmount", "6475.00"},
                {"TaxTotal/TaxAmount", "525.00"}, {"TaxTotal/TaxSubtotal[0]/TaxableAmount", "1800.00"},
                {"TaxTotal/TaxSubtotal[0]/TaxAmount", "360.00"}, {"TaxTotal/TaxSubtotal[1]/TaxCategory/ID", "S"},
                {"TaxTotal/TaxSubtotal[1]/TaxableAmount", "1650.00"}, {"TaxTotal/TaxSubtotal[1]/TaxAmount", "165.00"},
                {"TaxTotal/TaxSubtotal[2]/TaxCategory/ID", "E"}, {"TaxTotal/TaxSubtotal[2]/TaxableAmount", "2500.00"},
                {"TaxTotal/TaxSubtotal[2]/TaxCategory/TaxExemptionReasonCode", "PDV-RS-24-1-16"},
                {"AdditionalDocumentReference/ID", "1"}}},
        DemoInvoice{"InEuros", "11", "eRačun PO-11/2025 je pripremljen za slanje na SEF.",
            {{"DocumentCurrencyCode", "EUR"}, {"TaxCurrencyCode", "RSD"}, {"LegalMonetaryTotal/LineExtensionAmount", "2.56"},
                {"TaxTotal[1]/TaxAmount", "60.00"}}},
        DemoInvoice{"Advance", "12", "eRačun PO-12/2025 je pripremljen za slanje na SEF.",
            {{"InvoiceTypeCode", "386"}, {"LegalMonetaryTotal/PayableAmount", "480.00"}}},
        DemoInvoice{"FinalUsingTheAdvance", "13", "eRačun PO-13/2025 je pripremljen za slanje na SEF.",
            {{"LegalMonetaryTotal/PrepaidAmount", "480.00"}, {"LegalMonetaryTotal/PayableAmount", "720.00"},
                {"LegalMonetaryTotal/TaxInclusiveAmount", "1200.00"}}},
        DemoInvoice{"BudgetUser", "14",
            "SEF prepoznaje partnera kao budž" "etskog korisnika. Unesite ili proverite ispravan JBKJS u š" "ifarniku "
            "poslovnih partnera. Priprema ovog eRačuna je prekinuta.",
            {}},
        DemoInvoice{"ExemptionNoLongerValid", "15", "XML nije pripremljen: Poreski razlog ne važi na datum računa", {}}),
    [](const ::testing::TestParamInfo<DemoInvoice>& info) { return std::string(info.param.name); });

} // namespace
} // namespace zuv
