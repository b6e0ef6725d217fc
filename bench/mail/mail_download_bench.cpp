// The download at size from a real Dovecot, with the device asked of a real zuv_server: a period of
// 1,000 statements of a 300 KB PDF each, then the same period again without repeat (nothing is
// fetched, no row is added); and the peak memory while one message of 30,000,000 bytes comes down.

#include "bench/bench_memory.h"
#include "bench/zuv_bench_main.h"
#include "mail/email_operation.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/email_reading_store_worker.h"
#include "mail/mail_test_central.h"
#include "mail/mail_test_servers.h"
#include "platform/zuv_credential_store.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QTemporaryDir>

namespace zuv {
namespace {

using namespace zuv::mail;
using namespace zuv::test;

// Dovecot with the two periods filled once, and the central server that allows the device.
struct DownloadServers
{
    // Each step needs the one before it, so the first failure leaves its reason in skip and ends
    // the constructor. The benchmarks must look at skip before using the servers: after an early
    // return, dovecot or central may still be null.
    DownloadServers()
    {
        if (!certs.ok()) {
            skip = "openssl could not make the test certificates";
            return;
        }
        certs.trust();
        dovecot = std::make_unique<DovecotServer>(certs);
        if (!dovecot->ok()) {
            skip = dovecot->error().toStdString();
            return;
        }
        bool ok = false;
        const QByteArray out = dovecot->python({QStringLiteral("pdfs"), QStringLiteral("1000:300000")}, &ok);
        if (ok)
            dovecot->python({QStringLiteral("sized"), QStringLiteral("INBOX:30000000")}, &ok);
        if (!ok) {
            skip = "the mailbox could not be filled: " + out.toStdString();
            return;
        }
        central = std::make_unique<IntakeCentral>();
        skip = central->skip;
        // The device chosen here must be the one identity() names, as the central server is asked
        // about that name.
        if (skip.empty())
            central->chooseDevices(QJsonArray{"mail-device"});
        // The system credential store is replaced for the whole process by a file in dir, so the
        // test password doesn't reach the user's own store.
        credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(dir.filePath(QStringLiteral("credentials.json"))));
    }
    // Puts the process-wide settings back in the destructor's body, while dir, which holds the
    // credentials file, still exists.
    ~DownloadServers()
    {
        credentials.restore();
        server::HttpClient::setExtraCaBundle({});
    }

    // A store of its own in a new folder, set up for the mailbox.
    std::unique_ptr<EmailReadingStore> store(const QString& folder)
    {
        auto s = std::make_unique<EmailReadingStore>(central->server.url(), central->userId, QStringLiteral("01"), folder);
        const QJsonObject config{{"host", "127.0.0.1"}, {"username", DovecotServer::kUser}, {"port", dovecot->port()},
                                 {"folder", "INBOX"}, {"bank", true}, {"fiscal", false}, {"tls", true}};
        s->saveConfig(config);
        // The password is kept apart from the configuration, under a key made from the identity
        // and this same config. The download has to arrive at an equal key to find it, so a change
        // to either side must be made on both.
        ZuvCredentialStore::system().write(emailReadingSecretKey(identity(), config), QString::fromLatin1(DovecotServer::kPassword));
        return s;
    }
    // The server address, the user and "01" are repeated in store() and download(); the three
    // places must agree to mean the same mailbox.
    EmailReadingIdentity identity() const
    {
        return {central->server.url(), central->userId, QStringLiteral("01"), central->token01, QStringLiteral("mail-device")};
    }
    // Through the store's own thread, on the folder of store(folder).
    int download(const QString& folder, const QDate& day)
    {
        // The period runs from midnight of the day to midnight of the next. op and the worker are
        // declared before the service that uses them, so they outlive it, and runMailTask returns
        // the task's result before they go out of scope.
        EmailOperation op;
        EmailReadingStoreWorker s(central->server.url(), central->userId, QStringLiteral("01"), folder);
        EmailReadingService service(identity(), s);
        return runMailTask(service.download(QDateTime(day, QTime(0, 0)), QDateTime(day.addDays(1), QTime(0, 0)), op, {}, false));
    }

    MailCertificates certs;
    QTemporaryDir dir;
    std::unique_ptr<DovecotServer> dovecot;
    std::unique_ptr<IntakeCentral> central;
    std::string skip;
    ZuvScopedOverride credentials;
};

// Counts over a wider span than the download asked for: for 10 March it runs from 9 March 00:00 to
// 12 March 00:00. A row stored just outside the day is therefore still counted.
qsizetype rowsOf(EmailReadingStore& s, const QDate& day)
{
    return s.items(EmailReadingStore::dateTimeText(QDateTime(day, QTime(0, 0)).addDays(-1)),
                   EmailReadingStore::dateTimeText(QDateTime(day, QTime(0, 0)).addDays(2)))
        .size();
}

// Downloads the same day twice into one new folder. The first pass starts from an empty store; the
// second finds the evidence of the first and shows what a repeated request costs.
void BM_IntakeDownload(benchmark::State& state)
{
    DownloadServers& servers = bench::benchFixture<DownloadServers>();
    if (!servers.skip.empty()) {
        state.SkipWithError(servers.skip.c_str());
        return;
    }
    const QDate day(2025, 3, 10);
    for (auto _ : state) {
        QTemporaryDir folder;
        std::unique_ptr<EmailReadingStore> store = servers.store(folder.path());
        QElapsedTimer clock;
        clock.start();
        const int first = servers.download(folder.path(), day);
        const double firstSeconds = double(clock.nsecsElapsed()) / 1e9;
        // Counted between the two timed downloads, with the clock restarted afterwards, so this
        // query is in neither time.
        const qsizetype rows = rowsOf(*store, day);
        clock.restart();
        const int again = servers.download(folder.path(), day);
        const double againSeconds = double(clock.nsecsElapsed()) / 1e9;
        state.counters["messages"] = first;
        state.counters["first_s"] = firstSeconds;
        state.counters["again_s"] = againSeconds;
        state.counters["again_messages"] = again;
        // Rows after the second download less those after the first: 1,000 and 1,000 give 0, while
        // a message recorded twice would show as a positive number.
        state.counters["new_rows"] = double(rowsOf(*store, day) - rows);
        // The store is released while its folder still exists.
        store.reset();
    }
}
BENCHMARK(BM_IntakeDownload)->Unit(benchmark::kSecond)->Iterations(1);

// Measures memory rather than speed: one large message is downloaded into a new store, and the
// peak is compared with the level before it.
void BM_IntakeDownloadLargeMessage(benchmark::State& state)
{
    DownloadServers& servers = bench::benchFixture<DownloadServers>();
    if (!servers.skip.empty()) {
        state.SkipWithError(servers.skip.c_str());
        return;
    }
    // Two days after the period of the other benchmark, so its 1,000 statements stay out of this
    // download.
    const QDate day(2025, 3, 12);
    for (auto _ : state) {
        QTemporaryDir folder;
        std::unique_ptr<EmailReadingStore> store = servers.store(folder.path());
        // Reset only after the store is set up, so the setup doesn't raise the peak. With 80
        // before and 125 after, the rise is 45.
        bench::resetPeak();
        const double before = bench::peakMegabytes();
        state.counters["messages"] = servers.download(folder.path(), day);
        state.counters["peak_MiB"] = bench::peakMegabytes();
        state.counters["peak_rise_MiB"] = bench::peakMegabytes() - before;
        // Read after both peak figures, so loading the rows can't add to them.
        state.counters["rows"] = double(rowsOf(*store, day));
    }
}
BENCHMARK(BM_IntakeDownloadLargeMessage)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace zuv
