// The recapitulation's server calls against the running zuv_server: the report context read as the
// run's snapshot, the input-invoice list downloaded once for two steps, a list of another firm
// refused, and a failed download reported with its safe details.

#include "app/server/api_client.h"
#include "legacy/interpreter/zuv_error.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"
#include "vat/engine/pdv_input.h"
#include "legacy/data/dbf.h"
#include "reports/host/zuv_run_request.h"
#include "vat/pdv_api.h"
#include "vat/pdv_workflow_dialog.h"
#include "vat/pdv_workflow_factory.h"
#include "vat/pdv_workflow_text.h"
#include "vat/workflow/pdv_report_snapshot.h"
#include "vat/workflow/pdv_workflow_inputs.h"
#include "vat/workflow/pdv_workflow_models.h"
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
// recapitulation needs it; a second preparation over the same books brings the result back.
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
        run->recap({ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(false), ZuvValue(true),
                    ZuvValue(false)});
        ASSERT_TRUE(run->recapDone.has_value());
        EXPECT_EQ((*run->recapDone)->items[9], ZuvValue(s("READY")));
        EXPECT_NE(run->inputDigest(), s("none"));
        run->dispose();
    }
    const std::shared_ptr<PdvWorkflowRuntime> again = createPdvWorkflow(p);
    ASSERT_TRUE(again->recapDone.has_value());
    EXPECT_TRUE(again->recapPdf.has_value());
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

// The demo quarter's READ pass over what the server keeps: the register's invoices, the kept PE,
// ZE and EPP records and their documents from the report context, the saved return 1017 with its
// Appendix 1 and analytics bound as the workflow dialog binds it, the firm's programs from the
// signed tree. The compiled programs give the interpreter's result record.
TEST_F(PdvServer, DemoQuartersReadPassGivesTheInterpretersRecord)
{
    const PdvApi client = api();
    const QString apl = QDir(s_server->dataDir()).filePath(s("assets/APL"));
    const ZuvJsonMap context = client.request(s("report-context"), quarter());
    const PdvReturnBinding chosen = PdvSelectedReturn::load(client, s("1017"), QDate(2026, 1, 1), QDate(2026, 3, 31)).binding();
    ASSERT_FALSE(chosen.rows.empty()) << "the return's analytics";
    auto pass = [&](bool compiled) {
        PdvWorkflowSetup setup;
        // The quarter's book items that the kept records name (PE 3001 and 3002, the return's rows).
        setup.result = pdv_workflow_test::passBooks({{"IR", "1", 1, "13-2026", "", "", "3.2", 2000000, "V"},
                                                     {"IR", "2", 1, "27-2026", "", "", "3.2", 500000, "V"},
                                                     {"UR", "3", 1, "UR-3/26", "", "", "8a.2", 100000, "V"}});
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
        QStringList statuses;
        setup.onStatus = [&statuses](const QString& text) { statuses.append(text); };
        PdvWorkflowRuntime run(std::move(setup));
        run.initialize();
        PdvWorkflowModels(run).bindSelected(chosen);
        auto list = [](ZuvList values) { return ZuvValue(zuvNewArray(std::move(values))); };
        ZuvValue result = run.command(
            s("PDV_RKPA.CMD"), {ZuvValue(s("READ")), ZuvValue(s("PDV_FLOW")), ZuvValue(s("/pdv/period")), ZuvValue(run.period()),
                                list({}), list({}), list({}), ZuvValue(1), ZuvValue(s("SIG")), list({}), list({}), list({})});
        // The record but its time of making.
        if (result.isArray() && result.array()->items.size() > 10)
            result.array()->items[10] = ZuvValue();
        return std::pair{pdv_workflow_test::legacyText(result), statuses};
    };
    const auto [native, nativeSteps] = pass(true);
    const auto [interpreted, interpretedSteps] = pass(false);
    EXPECT_EQ(native, interpreted);
    EXPECT_EQ(nativeSteps, interpretedSteps);
    ASSERT_EQ(native.rfind("{\"RK_P1_LINKS_1\", ", 0), 0u) << native;
    // It read the kept records and the bound return.
    EXPECT_NE(native.find("\"1017\""), std::string::npos) << native;
    EXPECT_EQ(native.find("Kontrola prema preliminarnoj nije moguca"), std::string::npos) << native;
    // The recorded EPP and ZE records were read as sent.
    EXPECT_NE(native.find(R"({{.T., "EP", "701", {}}, {.T., "ZE", "501", {}}})"), std::string::npos) << native;
}

} // namespace
