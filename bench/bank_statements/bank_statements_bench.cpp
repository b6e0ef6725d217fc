// A 300-page statement PDF with its XML export beside it, against zuv_server on loopback: the
// reading (layout, companion check, owner at NBS, fingerprint) and the import (local cache, upload,
// the server's own checks); the prepare of a 500-item statement over 2,000 rules, and the
// statement dialog showing it. Peak memory is the process's largest resident size so far, in MiB.

#include "bank/dialogs/bank_statement_dialog.h"
#include "bank/bank_statement_repository.h"
#include "app/server/server_test_support.h"
#include "bench/zuv_bench_main.h"
#include "platform/zuv_ordered_json.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/zuv_server_process.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QPointer>
#include <QWidget>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int kItems = 5992; // 300 pages of the Raiffeisen layout

struct Fixture
{
    Fixture()
    {
        qputenv("LOCALAPPDATA", appData.path().toUtf8());
        server = std::make_unique<zuv::test::ZuvServerProcess>();
        zuv::test::BankSampleStatement sample = zuv::test::bankSampleStatement(kItems, 160);
        // An account the NBS register lists, so the owner is confirmed as a dropped PDF's would be.
        sample.account = QStringLiteral("160000000010000097");
        sample.number = QStringLiteral("300");
        sample.date = QStringLiteral("2026-03-05");
        pdfPath = QDir(files.path()).filePath(QStringLiteral("izvod.pdf"));
        QFile pdf(pdfPath);
        pdf.open(QIODevice::WriteOnly);
        pdf.write(zuv::test::bankSamplePdf(zuv::test::bankSampleRaiffeisen(sample, zuv::test::BankRaiffeisenBreak::None, 12, 20).pages));
        pdf.close();
        QFile xml(QDir(files.path()).filePath(QStringLiteral("izvod.xml")));
        xml.open(QIODevice::WriteOnly);
        xml.write(zuv::test::bankSampleGenericXml(sample).toUtf8());
        xml.close();
        session.userId = zuv::test::ZuvServerProcess::demoUserId();
        session.operId = QStringLiteral("00");
        session.token = zuv::server::test::login(*server);
        session.masterServerUrl = server->url();
        session.workServerUrl = server->url();
        session.storedFirmId = zuv::test::ZuvServerProcess::demoFirmId();
        session.storedFirmPib = QStringLiteral("101234569");
        session.posGod = QStringLiteral("2026");
        session.deviceId = QStringLiteral("bench");
    }
    QTemporaryDir appData;
    QTemporaryDir files;
    std::unique_ptr<zuv::test::ZuvServerProcess> server;
    QString pdfPath;
    zuv::AppSession session;
};

// Ended after the last benchmark: its server stopped and both folders removed.
Fixture& fixture()
{
    return zuv::bench::benchFixture<Fixture>();
}

void peak(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
}

void ReadPdfWithXmlCompanion300Pages(benchmark::State& state)
{
    Fixture& f = fixture();
    const zuv::BankStatementRepository repository(f.session);
    for (auto _ : state) {
        const zuv::BankStatement read = repository.readPdf(f.pdfPath).result();
        if (read.companionChecks().front().map().find(QStringLiteral("status"))->text() != u"MATCH")
            state.SkipWithError("the companion does not match");
        benchmark::DoNotOptimize(read.digest());
    }
    peak(state);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(ReadPdfWithXmlCompanion300Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// The whole road of a dropped file: read, check, import. The statement belongs to the demo firm
// (its PIB set as the owner's); the first iteration stores it, the others are answered as
// duplicates after the same checks.
void ReadAndImportPdf300Pages(benchmark::State& state)
{
    Fixture& f = fixture();
    const zuv::BankStatementRepository repository(f.session);
    for (auto _ : state) {
        zuv::BankMap document = repository.readPdf(f.pdfPath).result().document();
        document.set(QStringLiteral("pib"), f.session.storedFirmPib);
        const zuv::BankMap reply = repository.importPdf(f.pdfPath, zuv::BankStatement(document)).result();
        benchmark::DoNotOptimize(reply.size());
    }
    peak(state);
    state.SetItemsProcessed(state.iterations() * kItems);
}
BENCHMARK(ReadAndImportPdf300Pages)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

// One POST of the work server's API in the fixture's session, the firm and year added.
zuv::server::HttpResponse post(Fixture& f, const QString& path, const QJsonObject& body)
{
    zuv::server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(f.server->url() + path);
    r.timeoutMs = 60000;
    r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + f.session.token.toUtf8()));
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    QJsonObject full = body;
    full.insert("firm_id", f.session.storedFirmId);
    full.insert("pos_god", f.session.posGod);
    r.body = QJsonDocument(full).toJson(QJsonDocument::Compact);
    return zuv::server::HttpClient::perform(r);
}

// A stored 500-item statement against 2,000 recognition rules of the firm (every item's account
// has a rule whose conditions fail, then one that holds); its id ("B" and digits), made once.
QString statementOver2000Rules(Fixture& f, benchmark::State& state)
{
    static QString id;
    if (!id.isEmpty())
        return id;
    // Stored as a dropped PDF is: the server reads the file itself and takes only the statement it
    // holds. The register's account of the fixture, another statement number.
    zuv::test::BankSampleStatement sample = zuv::test::bankSampleStatement(500, 160);
    sample.account = QStringLiteral("160000000010000097");
    sample.number = QStringLiteral("500");
    sample.date = QStringLiteral("2026-04-01");
    const QString path = QDir(f.files.path()).filePath(QStringLiteral("izvod500.pdf"));
    QFile pdf(path);
    if (!pdf.open(QIODevice::WriteOnly)) {
        state.SkipWithError("the statement's PDF could not be written");
        return {};
    }
    pdf.write(zuv::test::bankSamplePdf(zuv::test::bankSampleRaiffeisen(sample, zuv::test::BankRaiffeisenBreak::None, 12, 20).pages));
    pdf.close();
    QString stored;
    try {
        const zuv::BankStatementRepository repository(f.session);
        zuv::BankMap document = repository.readPdf(path).result().document();
        document.set(QStringLiteral("pib"), f.session.storedFirmPib);
        const zuv::BankMap reply = repository.importPdf(path, zuv::BankStatement(document)).result();
        if (const zuv::ZuvJsonValue* id = reply.find(QStringLiteral("id")))
            stored = id->text();
    } catch (const std::exception& e) {
        state.SkipWithError((std::string("the statement was not stored: ") + e.what()).c_str());
        return {};
    }
    QJsonArray rules;
    for (int i = 0; i < 2000; ++i) {
        const zuv::test::BankSampleItem& item = sample.items[i % 500];
        const QString account = item.partnerAccount.isEmpty() ? zuv::test::bankSampleHyphenated(zuv::test::bankSampleAccount(170, i))
                                                               : zuv::test::bankSampleHyphenated(item.partnerAccount);
        rules.append(QJsonObject{{"account", account}, {"ledger", "2020"}, {"partner", QStringLiteral("%1").arg(i % 300 + 1, 5)},
                                 {"payment_code", i < 1500 ? "999" : ""}, {"reference", i < 1000 ? "97 *-0" : ""},
                                 {"description", ""}, {"collective", ""}, {"comment", ""}});
    }
    const QJsonArray accounts{QJsonObject{{"account", zuv::test::bankSampleHyphenated(sample.account)}, {"vnal", "10"}, {"ledger", "2410"}}};
    const qint64 revision = QJsonDocument::fromJson(post(f, "/auto-posting/settings/read", {{"source", "BANK"}}).body)
                                .object().value("firm").toObject().value("revision").toInteger();
    const auto saved = post(f, "/auto-posting/settings/save", {{"source", "BANK"}, {"scope", "FIRM"}, {"section", "BANK"},
                                                             {"values", QJsonObject{{"accounts", accounts}, {"recognition", rules}}},
                                                             {"revision", revision}});
    // The server's own answer says why, and the benchmark's line carries it.
    if (stored.isEmpty())
        state.SkipWithError("the statement was stored without an id");
    else if (saved.status != 200)
        state.SkipWithError(("the rules were not stored: " + QByteArray::number(saved.status) + ' ' + saved.body).constData());
    id = stored;
    return id;
}

// The server's prepare of that statement on loopback.
void Prepare500ItemsOver2000Rules(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString id = statementOver2000Rules(f, state);
    for (auto _ : state) {
        const auto reply = post(f, "/auto-posting/prepare", {{"source", "BANK"}, {"invoice_id", id}});
        if (reply.status != 200)
            state.SkipWithError(reply.body.constData());
        benchmark::DoNotOptimize(reply.body.size());
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(Prepare500ItemsOver2000Rules)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

// "Predloži knjiženje" in the statement dialog on that statement: from the press to the proposal
// shown in its grid (prerequisites and prepare on loopback, then the grid of 501 rows); server_ms
// is the same two calls made straight to the server, for comparison.
void DialogShowsProposalOf500Items(benchmark::State& state)
{
    Fixture& f = fixture();
    const QString id = statementOver2000Rules(f, state);
    QWidget window;
    window.resize(1500, 900);
    window.show();
    double shown = 0;
    double server = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QPointer<zuv::BankStatementDialog> dialog = zuv::openBankStatement(&window, f.session, id, true);
        const auto idle = [&] {
            QElapsedTimer waited;
            waited.start();
            while (dialog->isBusy() && waited.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        };
        idle();
        QElapsedTimer direct;
        direct.start();
        for (const char* prerequisites : {"true", "false"}) {
            const auto reply = post(f, "/auto-posting/prepare",
                                    {{"source", "BANK"}, {"invoice_id", id}, {"eserv", "I"}, {"bank_choices", QJsonObject{}},
                                     {"inspect_prerequisites", QLatin1String(prerequisites) == u"true"}});
            benchmark::DoNotOptimize(reply.body.size());
        }
        server += double(direct.nsecsElapsed()) / 1e6;
        state.ResumeTiming();
        QElapsedTimer clock;
        clock.start();
        dialog->prepare();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        idle();
        shown += double(clock.nsecsElapsed()) / 1e6;
        state.PauseTiming();
        if (dialog->proposal().value("rows").toArray().size() != 501 || !dialog->messageText().isEmpty())
            state.SkipWithError(dialog->messageText().isEmpty() ? "no proposal of 501 rows" : dialog->messageText().toUtf8().constData());
        // Closed as the user closes it; the dialog goes with the next turn of the loop.
        dialog->leave();
        while (dialog)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        state.ResumeTiming();
    }
    const double n = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["shown_ms"] = shown / n;
    state.counters["server_ms"] = server / n;
    peak(state);
}
BENCHMARK(DialogShowsProposalOf500Items)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

} // namespace
