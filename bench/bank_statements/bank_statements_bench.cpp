// A 300-page statement PDF with its XML export beside it, against zuv_server on loopback: the
// reading (layout, companion check, owner at NBS, fingerprint) and the import (local cache, upload,
// the server's own checks). Peak memory is the process's largest resident size so far, in MiB.

#include "bank/bank_statement_repository.h"
#include "app/server/server_test_support.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/zuv_server_process.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int kItems = 5992; // 300 pages of the Raiffeisen layout

struct Fixture
{
    QTemporaryDir appData;
    QTemporaryDir files;
    std::unique_ptr<zuv::test::ZuvServerProcess> server;
    QString pdfPath;
    zuv::AppSession session;
};

Fixture& fixture()
{
    static Fixture* f = [] {
        auto* made = new Fixture;
        qputenv("LOCALAPPDATA", made->appData.path().toUtf8());
        made->server = std::make_unique<zuv::test::ZuvServerProcess>();
        zuv::test::BankSampleStatement sample = zuv::test::bankSampleStatement(kItems, 160);
        // An account the NBS register lists, so the owner is confirmed as a dropped PDF's would be.
        sample.account = QStringLiteral("160000000010000097");
        sample.number = QStringLiteral("300");
        sample.date = QStringLiteral("2026-03-05");
        made->pdfPath = QDir(made->files.path()).filePath(QStringLiteral("izvod.pdf"));
        QFile pdf(made->pdfPath);
        pdf.open(QIODevice::WriteOnly);
        pdf.write(zuv::test::bankSamplePdf(zuv::test::bankSampleRaiffeisen(sample, zuv::test::BankRaiffeisenBreak::None, 12, 20).pages));
        pdf.close();
        QFile xml(QDir(made->files.path()).filePath(QStringLiteral("izvod.xml")));
        xml.open(QIODevice::WriteOnly);
        xml.write(zuv::test::bankSampleGenericXml(sample).toUtf8());
        xml.close();
        zuv::AppSession& s = made->session;
        s.userId = zuv::test::ZuvServerProcess::demoUserId();
        s.operId = QStringLiteral("00");
        s.token = zuv::server::test::login(*made->server);
        s.masterServerUrl = made->server->url();
        s.workServerUrl = made->server->url();
        s.storedFirmId = zuv::test::ZuvServerProcess::demoFirmId();
        s.storedFirmPib = QStringLiteral("101234569");
        s.posGod = QStringLiteral("2026");
        s.deviceId = QStringLiteral("bench");
        return made;
    }();
    return *f;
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

} // namespace
