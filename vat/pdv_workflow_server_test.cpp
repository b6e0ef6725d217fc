// The recapitulation's server calls against the running zuv_server: the report context read as the
// run's snapshot, the input-invoice list downloaded once for two steps, a list of another firm
// refused, and a failed download reported with its safe details.

#include "app/server/api_client.h"
#include "legacy/interpreter/zuv_error.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_calculation_test_support.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_sources.h"
#include "vat/generated/pdv_native_programs.h"
#include "legacy/data/dbf.h"
#include "reports/host/zuv_run_request.h"
#include "vat/pdv_api.h"
#include "vat/pdv_workflow_dialog.h"
#include "vat/pdv_workflow_factory.h"
#include "vat/pdv_workflow_text.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_workflow_inputs.h"
#include "vat/workflow/pdv_workflow_models.h"
#include "vat/workflow/pdv_workflow_state.h"
#include "vat/workflow/pdv_workflow_test_support.h"

#include <QDir>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace zuv;
using zuv::test::ZuvServerProcess;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

class PdvServer : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    PdvApi api() const
    {
        const PdvApi::Scope scope{ZuvServerProcess::demoFirmId(), s("2026"), s_server->url(), s_token};
        return PdvApi([scope] { return scope; });
    }
    static ZuvJsonMap quarter()
    {
        ZuvJsonMap body;
        body.set(s("date_from"), ZuvJsonValue(s("2026-01-01")));
        body.set(s("date_to"), ZuvJsonValue(s("2026-03-31")));
        return body;
    }
    struct Counted
    {
        std::atomic<int> refresh{0};
        bool failRefresh = false;
    };
    PdvWorkflowInputs inputs(PdvApi& client, Counted& counted, const QString& pib, QStringList& messages,
                             const char* from = "2026-01-01", const char* to = "2026-03-31")
    {
        PdvWorkflowInputs::Setup setup;
        setup.request = [&client, &counted](const QString& action, const ZuvJsonMap& body) {
            if (body.contains(s("refresh"))) {
                ++counted.refresh;
                if (counted.failRefresh)
                    zuv::test::call(s_server->url(), "POST", s("/__faults/set"),
                                    QJsonObject{{"method", "POST"}, {"path", "/fin/pdv/sef-input-csv"}, {"status", 502},
                                                {"body", R"({"ok": false, "detail": "SEF HTTP 502: {\"message\": \"tajna\"}"})"}},
                                    s_token);
            }
            return client.request(action, body);
        };
        const PdvReportSnapshot snapshot(client.request(s("report-context"), quarter()), s("2026-01-01"), s("2026-03-31"));
        setup.dateFrom = s(from);
        setup.dateTo = s(to);
        setup.pib = pib.isEmpty() ? snapshot.pib : pib;
        setup.service = snapshot.service;
        setup.install = [](const ZuvJsonList&) {};
        setup.checkCancelled = [] {};
        setup.onStatus = [](const QString&) {};
        setup.addMessage = [&messages](const QString& line) { messages.append(line); };
        setup.safeDetails = pdvSafeFailureDetails;
        return PdvWorkflowInputs(std::move(setup));
    }

    // The demo quarter's books as the VAT page calculates them: the server's ledger of the quarter,
    // the firm's PDV.INI and the calculation programs of the signed tree, run once for the suite.
    static std::shared_ptr<const PdvCalculationResult> demoQuarterBooks()
    {
        static std::shared_ptr<const PdvCalculationResult> books;
        if (books)
            return books;
        const PdvApi::Scope scope{ZuvServerProcess::demoFirmId(), s("2026"), s_server->url(), s_token};
        PdvApi client([scope] { return scope; });
        PdvCancellation token;
        const PdvSnapshot snapshot = client.downloadSnapshot(quarter(), token, {});
        ZuvJsonMap read;
        read.set(s("action"), s("read"));
        const ZuvJsonMap config = client.request(s("config"), read);
        const QString assets = QDir(s_server->dataDir()).filePath(s("assets"));
        auto text = [&assets](const QString& path) {
            QFile f(assets + u'/' + path);
            return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
        };
        auto programs = std::make_shared<pdv_test::MemorySources>();
        for (const char* name : {"PDV_OBR.IO", "PDV_GET.IO", "PDV_STSG.CMD", "PDV_USRC.CMD", "PDV_UTOT.CMD", "PDV_UBAL.CMD",
                                 "PDV_PPST.CMD", "PDV_SPOP.CMD", "PDV_ZBIR.CMD"})
            programs->files.insert(s(name), text(s("APL/") + s(name)));
        QTemporaryDir temp;
        const PdvInput from(snapshot);
        PdvCalculationInput in;
        in.tables = from.tables;
        in.emptyRecords = from.emptyRecords;
        in.variables = {{s("I_DOD"), ZuvValue(QDate(2026, 1, 1))}, {s("I_DDO"), ZuvValue(QDate(2026, 3, 31))},
                        {s("POS_GOD"), ZuvValue(s("2026"))},        {s("A_FNAL"), ZuvValue(s("F_NALOG"))},
                        {s("G_BRPPP"), ZuvValue(s("1"))},           {s("GLK_PSNAL"), ZuvValue(s("90"))}};
        in.configFile = config.find(s("file"))->text();
        in.configText = config.find(s("text"))->text();
        in.popdvIni = text(s("SYS/POPDV.INI"));
        in.systemFiles.insert(s("PPPDV.INI"), text(s("SYS/PPPDV.INI")));
        in.sources = std::make_shared<PdvSources>(programs);
        pdvInstallNativePrograms(in.native);
        in.tempFolder = temp.path();
        in.onQuestion = [](const QString&, bool defaultYes) { return defaultYes; };
        PdvCalculation calculation(std::move(in));
        books = std::make_shared<const PdvCalculationResult>(calculation.run());
        return books;
    }
};

TEST_F(PdvServer, ReportContextIsTheRunsSnapshot)
{
    const PdvApi client = api();
    const PdvReportSnapshot snapshot(client.request(s("report-context"), quarter()), s("2026-01-01"), s("2026-03-31"));
    EXPECT_FALSE(snapshot.pib.isEmpty());
    EXPECT_FALSE(snapshot.data->tables().value(s("GLK")).empty());
    EXPECT_FALSE(snapshot.data->tables().value(s("ERAC")).empty());
    try {
        ZuvJsonMap other = quarter();
        other.set(s("date_from"), ZuvJsonValue(s("2025-12-01")));
        client.request(s("report-context"), other);
        ADD_FAILURE() << "no failure";
    } catch (const server::ApiRequestError& e) {
        EXPECT_EQ(pdvSafeFailureDetails(std::current_exception()), s("Period mora pripadati izabranoj poslovnoj godini."));
    }
    // A writing action reaches the server, which checks it.
    EXPECT_THROW(client.request(s("approve"), quarter()), server::ApiRequestError);
    const PdvReturnList returns = pdvPreliminaryReturns(client, QDate(2026, 1, 1), QDate(2026, 3, 31));
    EXPECT_EQ(returns.ids, (QStringList{s("1017"), s("1009")}));
    EXPECT_FALSE(returns.service.isEmpty());
}

TEST_F(PdvServer, TwoStepsDownloadTheListOnce)
{
    PdvApi client = api();
    Counted counted;
    QStringList messages;
    PdvWorkflowInputs list = inputs(client, counted, {}, messages);
    std::thread other([&] { list.ensure(); });
    list.ensure();
    other.join();
    EXPECT_TRUE(list.installed());
    EXPECT_EQ(counted.refresh.load(), 1);
    // Kept on the server now: a new run takes the stored copy.
    Counted again;
    PdvWorkflowInputs next = inputs(client, again, {}, messages);
    EXPECT_TRUE(next.loadCached());
    EXPECT_EQ(again.refresh.load(), 0);
}

TEST_F(PdvServer, ListOfAnotherFirmIsRefused)
{
    PdvApi client = api();
    Counted counted;
    QStringList messages;
    PdvWorkflowInputs list = inputs(client, counted, s("999999999"), messages);
    try {
        list.ensure();
        ADD_FAILURE() << "no failure";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), s("Lista ulaznih računa ne odgovara izabranoj firmi, periodu ili SEF servisu."));
    }
    EXPECT_FALSE(list.installed());
}

TEST_F(PdvServer, FailedDownloadGivesItsSafeDetails)
{
    PdvApi client = api();
    Counted counted;
    counted.failRefresh = true;
    QStringList messages;
    PdvWorkflowInputs list = inputs(client, counted, {}, messages, "2026-05-01", "2026-05-31");
    try {
        list.ensure();
        ADD_FAILURE() << "no failure";
    } catch (const PdvInputDownloadFailure& e) {
        EXPECT_EQ(e.message(), s("Za ovaj pregled potrebna je lista ulaznih računa sa SEF-a. Preuzimanje nije uspelo. "
                                 "Pogledajte detalje greške."));
        EXPECT_EQ(e.details(), s("Korak: preuzimanje liste ulaznih računa sa SEF-a.\nPoziv: /fin/pdv/sef-input-csv "
                                 "(čitanje).\nServer je odbio zahtev ili nije uspeo da ga obradi.\nHTTP 502"));
        EXPECT_EQ(messages.size(), 1);
    }
    EXPECT_FALSE(list.installed());
    // The next step that needs the list asks again.
    counted.failRefresh = false;
    list.ensure();
    EXPECT_TRUE(list.installed());
    EXPECT_EQ(counted.refresh.load(), 2);
}

// The demo firm's recapitulation prepared as the VAT page prepares it: the context from the
// server, the firm's programs and rules from the demo tree, the input list downloaded when the
// recapitulation needs it; a second preparation over the same books brings the result back, with
// what the recapitulation ran with (its options, no chosen return).
TEST_F(PdvServer, PreparedDemoRecapitulationEndsReadyAndComesBack)
{
    QTemporaryDir results;
    const QString assets = QDir(s_server->dataDir()).filePath(s("assets"));
    QList<ZuvField> fields{ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("OSN18"), s("N"), 15, 2),
                           ZuvField::from(s("SEF_VEZE"), s("C"), 40, 0)};
    std::vector<ZuvRecord> rows{zuvNewRecord({{s("TIP"), ZuvValue(s("IR"))},
                                              {s("OSN18"), ZuvValue(ZuvNumber::fromInt(120000, 2))},
                                              {s("SEF_VEZE"), ZuvValue(QString())}})};
    PdvWorkflowPreparation p;
    p.api = std::make_shared<const PdvApi>(api());
    p.result = std::make_shared<const PdvCalculationResult>(fields, rows, std::vector<ZuvRecord>{}, QStringList{},
                                                           QMap<QString, QString>{});
    p.isCancelled = [] { return false; };
    p.from = QDate(2026, 4, 1);
    p.to = QDate(2026, 6, 30);
    QStringList statuses;
    p.onStatus = [&statuses](const QString& t) { statuses.append(t); };
    p.aplFolder = assets + s("/APL");
    p.sysFolder = assets + s("/SYS");
    p.firmId = ZuvServerProcess::demoFirmId();
    p.userId = s("1");
    p.firmName = s("Demo");
    p.scope = {{s("database"), s("test")}, {s("firm"), p.firmId}, {s("year"), s("2026")}, {s("user"), s("1")},
               {s("operator"), s("00")}, {s("from"), s("2026-04-01")}, {s("to"), s("2026-06-30")}};
    p.storeFolder = results.filePath(s("pdv_workflow"));
    {
        const std::shared_ptr<PdvWorkflowRuntime> run = createPdvWorkflow(p);
        EXPECT_EQ(statuses.value(0), s("Učitavanje izvora knjiženja i SEF evidencija…"));
        EXPECT_EQ(run->period(), s("K02"));
        EXPECT_FALSE(run->recapDone.has_value());
        EXPECT_FALSE(run->recapChoices().has_value());
        run->recap({ZuvValue(false), ZuvValue(false), ZuvValue(true), ZuvValue(false), ZuvValue(false), ZuvValue(true),
                    ZuvValue(false)});
        ASSERT_TRUE(run->recapDone.has_value());
        EXPECT_EQ((*run->recapDone)->items[9], ZuvValue(s("READY")));
        EXPECT_NE(run->inputDigest(), s("none"));
        ASSERT_TRUE(run->recapChoices().has_value());
        EXPECT_EQ(zuvCompactJson(*run->recapChoices()), QByteArray(R"({"options":[false,false,true,false,false,true,false],"return_id":null})"));
        run->dispose();
    }
    const std::shared_ptr<PdvWorkflowRuntime> again = createPdvWorkflow(p);
    ASSERT_TRUE(again->recapDone.has_value());
    EXPECT_TRUE(again->recapPdf.has_value());
    ASSERT_TRUE(again->recapChoices().has_value());
    EXPECT_EQ(zuvCompactJson(*again->recapChoices()), QByteArray(R"({"options":[false,false,true,false,false,true,false],"return_id":null})"));
    again->dispose();
}

// With the session's signed store, programs, SYS texts and binary files come from it alone: a
// broken program left in the disk folder is never read.
TEST_F(PdvServer, SignedStoreServesTheRunAlone)
{
    QTemporaryDir results, disk;
    const QString tree = QDir(s_server->dataDir()).filePath(s("assets"));
    {
        QFile broken(disk.filePath(s("PDV_REK.CMD")));
        ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
        broken.write("RETURN NEMA_TAKVE_FUNKCIJE()\n");
    }
    auto assets = std::make_shared<ZuvSignedAssets>();
    QStringList asked;
    auto inTree = [tree](const QString& root, const QString& name) -> std::optional<QString> {
        for (const QString& folder : {s("/FIRMA_00123/"), s("/")}) {
            const QString path = tree + u'/' + root + folder + QString(name).section(u'/', -1);
            if (QFile::exists(path))
                return root + folder + QString(name).section(u'/', -1);
        }
        return std::nullopt;
    };
    // The verified local file of a program name, and its bytes.
    assets->lookupApl = [inTree, tree, &asked](const QString& name) -> std::optional<QString> {
        asked.append(name);
        const std::optional<QString> found = inTree(s("APL"), name);
        return found ? std::optional<QString>(tree + u'/' + *found) : std::nullopt;
    };
    assets->readApl = [tree, inTree](const QString& name) {
        QFile f(tree + u'/' + inTree(s("APL"), name).value_or(QString()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    assets->resolve = [inTree](const QString& root, const QString& name) { return inTree(root, name); };
    assets->read = [tree, inTree](const QString& root, const QString& name) {
        QFile f(tree + u'/' + inTree(root, name).value_or(QString()));
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    };
    QList<ZuvField> fields{ZuvField::from(s("TIP"), s("C"), 2, 0), ZuvField::from(s("SEF_VEZE"), s("C"), 40, 0)};
    PdvWorkflowPreparation p;
    p.api = std::make_shared<const PdvApi>(api());
    p.result = std::make_shared<const PdvCalculationResult>(
        fields, std::vector<ZuvRecord>{zuvNewRecord({{s("TIP"), ZuvValue(s("UR"))}, {s("SEF_VEZE"), ZuvValue(QString())}})},
        std::vector<ZuvRecord>{}, QStringList{}, QMap<QString, QString>{});
    p.from = QDate(2026, 1, 1);
    p.to = QDate(2026, 3, 31);
    p.aplFolder = disk.path();
    p.sysFolder = disk.path();
    p.firmId = ZuvServerProcess::demoFirmId();
    p.userId = s("1");
    p.scope = {{s("firm"), p.firmId}, {s("from"), s("2026-01-01")}};
    p.storeFolder = results.filePath(s("pdv_workflow"));
    p.assets = assets;
    const std::shared_ptr<PdvWorkflowRuntime> run = createPdvWorkflow(p);
    run->recap({ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(true),
                ZuvValue(false)});
    ASSERT_TRUE(run->recapDone.has_value());
    EXPECT_EQ((*run->recapDone)->items[9], ZuvValue(s("READY")));
    EXPECT_FALSE(asked.isEmpty());
    run->dispose();
}

// The demo quarter's READ pass over what the server keeps: the quarter's books as the page
// calculates them, the register's invoices, the kept PE, ZE and EPP records and their documents
// from the report context, the saved return 1017 with its Appendix 1 and analytics bound as the
// workflow dialog binds it, the firm's programs from the signed tree. The compiled programs give
// the interpreter's result record, and the listing by state shows the items as the checks left them;
// the EPP and summary-record traces, final proposals and EPP confirmations are the demo's own
// (PDV_RKTR), as the recapitulation's print passes them.
TEST_F(PdvServer, DemoQuartersReadPassGivesTheInterpretersRecord)
{
    const PdvApi client = api();
    const QString apl = QDir(s_server->dataDir()).filePath(s("assets/APL"));
    const ZuvJsonMap context = client.request(s("report-context"), quarter());
    const PdvReturnBinding chosen = PdvSelectedReturn::load(client, s("1017"), QDate(2026, 1, 1), QDate(2026, 3, 31)).binding();
    ASSERT_FALSE(chosen.rows.empty()) << "the return's analytics";
    const std::shared_ptr<const PdvCalculationResult> books = demoQuarterBooks();
    ASSERT_FALSE(books->rows().empty());
    struct Pass
    {
        std::string record;
        QStringList statuses;
        std::string listing;
        // The listing's state of each item by its document (the first of equal ones), and of each
        // finding no item accounts for by its document.
        QMap<QString, QString> states;
        // Each EPP or summary group: kind, field, category, status, sent record and whether the
        // chosen return's analytics show it.
        QStringList groups;
        // The inner invoice's PE document as the pass's PE loop reads it.
        std::string innerInvoice;
    };
    auto pass = [&](bool compiled) {
        PdvWorkflowSetup setup;
        setup.result = books;
        // Each run its own snapshot: a run fills the snapshot's tables once.
        const auto snapshot = std::make_shared<PdvReportSnapshot>(context, s("2026-01-01"), s("2026-03-31"));
        setup.snapshot = snapshot;
        // The tree's programs by file name, the firm's folder over the common one (X2CCC has no extension).
        auto programs = std::make_shared<pdv_workflow_test::MemorySources>();
        for (const QString& folder : {apl, apl + s("/FIRMA_00123")})
            for (const QString& name : QDir(folder).entryList(QDir::Files)) {
                QFile f(folder + u'/' + name);
                if (f.open(QIODevice::ReadOnly))
                    programs->files.insert(name.toUpper(), QString::fromUtf8(f.readAll()));
            }
        setup.sources = std::make_shared<PdvProgramSources>(programs, false);
        setup.readBinary = [apl](const QString& name) -> std::optional<QByteArray> {
            QFile f(apl + u'/' + name);
            if (!f.open(QIODevice::ReadOnly))
                return std::nullopt;
            return f.readAll();
        };
        setup.readSystem = [](const QString& name) -> QString { throw ZuvError(s("Nedostaje SYS/") + name); };
        setup.variables = {{s("I_DOD"), ZuvValue(QDate(2026, 1, 1))}, {s("I_DDO"), ZuvValue(QDate(2026, 3, 31))},
                           {s("G_PIB"), ZuvValue(snapshot->pib)}, {s("POS_GOD"), ZuvValue(s("2026"))}};
        setup.compiledWorkflow = compiled;
        Pass out;
        setup.onStatus = [&out](const QString& text) { out.statuses.append(text); };
        PdvWorkflowRuntime run(std::move(setup));
        run.initialize();
        PdvWorkflowModels(run).bindSelected(chosen);
        // Within the recapitulation's budget, as its print runs the pass, and then the listing.
        PdvWorkflowRuntime::configureBudget(run.rt(), std::int64_t(books->rows().size()), true);
        const QString wrapper = s("PARAM __wa1\nLOCAL aTr := RunCMD('PDV_RKTR.CMD')\nLOCAL aRk := RunCMD('PDV_RKPA.CMD', 'READ', 'PDV_FLOW', "
                                  "'/pdv/period', __wa1, aTr[5], aTr[1], aTr[2], 1, 'SIG', NIL, aTr[3], aTr[4])\nIF ValType(aRk) != 'A'\n  RETURN {aRk, NIL}\nENDIF\n"
                                  "LOCAL aPe := IIF(FILE('/sef/pe/3005.json'), AGETRESPONSE('/sef/pe/3005.json'), NIL)\n"
                                  "LOCAL aVeza := IIF(ValType(aPe) == 'A', TAG_AGET(aPe, 'RelatedVatRecords', 'A'), {})\n"
                                  "RETURN {aRk, RunCMD('PDV_RKLS.CMD', aRk[12][10], aRk[9][1], .F., .F.), IIF(ValType(aPe) != 'A', {}, "
                                  "{TAG_AGET(aPe, 'DocumentDirection', 'C'), TAG_AGET(aPe, 'InternalInvoiceOption', 'C'), "
                                  "TAG_AGET(aPe, 'RelatedInternalInvoiceOption', 'C'), TAG_AGET(aPe, 'Year', 'C'), TAG_AGET(aPe, 'VatPeriod', 'C'), "
                                  "TAG_AGET(aPe, 'RelatedPartyIdentifier', 'C'), Len(aVeza), "
                                  "IIF(Len(aVeza) > 0, TAG_AGET(aVeza[1], 'RelatedIndividualVatRecordId', 'C'), ''), "
                                  "IIF(Len(aVeza) > 0, TAG_AGET(aVeza[1], 'InternalInvoiceNumber', 'C'), '')})}\n")
                                + pdvWorkflowSupportFirst() + u'\n' + pdvWorkflowSupportSecond();
        const ZuvValue both = run.rt().run(s("NVX_WORKFLOW.CMD"), {ZuvValue(run.period())}, wrapper);
        ZuvValue result = both.array()->items[0];
        const ZuvValue listing = both.array()->items[1];
        out.innerInvoice = pdv_workflow_test::legacyText(both.array()->items[2]);
        if (!result.isArray() || result.array()->items.size() != 12)
            return out;
        out.listing = pdv_workflow_test::legacyText(listing);
        if (listing.isArray())
            for (const ZuvValue& row : listing.array()->items[0].array()->items) {
                const QString document = row.array()->items[1].text().section(u'\n', 0, 0).trimmed();
                if (!out.states.contains(document))
                    out.states.insert(document, row.array()->items[0].text());
            }
        for (const ZuvValue& group : result.array()->items[11].array()->items[5].array()->items) {
            const ZuvList& g = group.array()->items;
            out.groups.append(QStringList{g[0].text(), g[1].text(), g[2].text(), g[9].text(), g[11].text(),
                                          g[13].array()->items[1].logical() ? s("u analitici") : s("van analitike")}
                                  .join(u'|'));
        }
        // The record but its time of making.
        result.array()->items[10] = ZuvValue();
        out.record = pdv_workflow_test::legacyText(result);
        return out;
    };
    const Pass native = pass(true);
    const Pass interpreted = pass(false);
    EXPECT_EQ(native.record, interpreted.record);
    EXPECT_EQ(native.statuses, interpreted.statuses);
    EXPECT_EQ(native.listing, interpreted.listing);
    ASSERT_EQ(native.record.rfind("{\"RK_P1_LINKS_1\", ", 0), 0u) << native.record.substr(0, 2000);
    // It read the kept records and the bound return.
    EXPECT_NE(native.record.find("\"1017\""), std::string::npos);
    EXPECT_EQ(native.record.find("Kontrola prema preliminarnoj nije moguca"), std::string::npos);
    // The recorded EPP and ZE records were read as sent, with the amounts their saved documents give
    // on the trace's positions (a part the record leaves out is a known zero).
    EXPECT_NE(native.record.find(R"({{.T., "EP", "701", {{"1.1.3", 1, 36534.6, .T.}, {"1.1.3", 2, 7306.92, .T.}, {"1.1.3", 3, 0, .T.}, )"
                                 R"({"1.1.3", 4, 0, .T.}, {"1.1.3", 5, 7306.92, .T.}, )"),
              std::string::npos);
    EXPECT_NE(native.record.find(R"({.T., "ZE", "501", {{"2.b", 1, 3932126.05, .T.}, {"2.b", 2, 786425.21, .T.}, )"), std::string::npos);
    // Paired with the chosen return's analytics by number and PIB: proven (the purchase), proven
    // while the book lacks the SEF mark the analytics give (the sale at 20 %), or with another
    // amount (the sale at 10 %).
    EXPECT_EQ(native.states.value(s("UF-501/2026")), s("USAGLASENO SA PRELIMINARNOM"));
    EXPECT_EQ(native.states.value(s("IF-201/2026")), s("POVEZANO - DOPUNITI SEF OZNAKU"));
    EXPECT_EQ(native.states.value(s("IF-301/2026")), s("POVEZANO - PROVERITI RAZLIKU"));
    // In the register only (a received e-invoice): a candidate whose link the book does not name.
    EXPECT_EQ(native.states.value(s("UF-701/2026")), s("NEPOTVRDJENA SEF VEZA"));
    // Only in the books, and only at SEF (the sent e-invoice not booked yet).
    EXPECT_EQ(native.states.value(s("UF-401/2026")), s("NIJE PRONADJENO U EVIDENCIJAMA"));
    EXPECT_EQ(native.states.value(s("IR-2026/00101")), s("SMERNICA"));
    EXPECT_NE(native.listing.find("Za IR:70020001 nema povezanog knjizenja u ovom periodu."), std::string::npos);
    // The EPP and summary groups: the traced items, the final proposals, the one recorded version
    // of each and the return's analytics. The EPP agrees along the whole path; the summary record
    // that was sent (the whole period's turnover) differs from the final proposal.
    EXPECT_EQ(native.groups, (QStringList{s("EP|6a.1|drugi racuni|ZBIRNO POTVRDJENO|701|u analitici"),
                                          s("ZE|1.2|zbirna|PROVERITI POSLATU EVIDENCIJU|501|u analitici")}));
    EXPECT_NE(native.record.find("\"ZBIRNO POTVRDJENO\", \"Clanovi knjiga, konacan predlog, poslata evidencija i analitika "
                                 "izabranog ID-a odgovaraju.\", \"701\", .T., {.T., .T., {1, 1, 1, 1}}"),
              std::string::npos);
    EXPECT_NE(native.record.find("\"PROVERITI POSLATU EVIDENCIJU\", \"Konacan predlog se razlikuje od sacuvane poslate "
                                 "evidencije. Proveriti verziju pre novog slanja.\", \"501\", .T."),
              std::string::npos);
    EXPECT_EQ(native.states.value(s("UF-14/2026")), s("POVEZANO - PROVERITI RAZLIKU"));
    EXPECT_EQ(native.states.value(s("27-2026")), s("POVEZANO - PROVERITI RAZLIKU"));
    // Traced into EPP parts that form no group: the import's tax only proposed, the farmer's
    // compensation a derived deduction.
    EXPECT_EQ(native.states.value(s("JCI-01/2026")), s("POSTOJI SAMO PREDLOG PUTANJE"));
    EXPECT_EQ(native.states.value(s("PO-01/2026")), s("DELIMICNA PUTANJA - SAMO ODBITAK"));
    EXPECT_NE(native.listing.find("Nema preuzete liste ulaznih racuna za ovaj period."), std::string::npos);
    // The recorded EPP confirmation of the purchase's cancellation applies to its book row, which
    // carries the mark of a confirmed reversal of deduction.
    const size_t cancellation = native.record.find("{\"UR\", \"  \", \"            \", \"OD-01/2026");
    ASSERT_NE(cancellation, std::string::npos);
    EXPECT_EQ(native.record.find("\"STORNO_ODBITAK\""), native.record.find("\"STORNO_ODBITAK\"", cancellation));
    EXPECT_NE(native.record.find("\"STORNO_ODBITAK\""), std::string::npos);
    // The register's PE of the inner invoice (direction 0, options 1 and 2, a month of the
    // quarter) names its advance's record and internal invoice: what makes a PE link row.
    EXPECT_EQ(native.innerInvoice, R"({"0", "1", "2", "2026", "3", "101134702", 1, "3004", "UR-3/26"})");
}

} // namespace
