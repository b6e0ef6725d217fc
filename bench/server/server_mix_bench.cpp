// zuv_server under the module mix of a busy firm, 200 clients on loopback and no pause between
// requests: each client lists and opens goods documents, saves items of its own document, saves a
// new document's header and officialises it, looks an article up in the point of sale and a code in
// the goods list (20,000 generated articles), sends heartbeats and logs in again now and then.
// Reported per kind of request: p50, p95 and max in milliseconds; the requests per second of the
// whole mix; the server's processor time per code look-up measured alone, and the processor cores
// the server used meanwhile; failed requests.
//
// ZUV_BUILD_DIR chooses the build whose zuv_server is started (to compare two builds).

#include "bench/server/zuv_server_bench_support.h"
#include "testing/zuv_server_test_call.h"

#include <benchmark/benchmark.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QUuid>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace zuv;

namespace {

constexpr int kClients = 200;
constexpr int kSeconds = 20;
constexpr int kGoods = 20000;
constexpr int kLoginEveryMs = 15000; // a client logs in again after this long, as a workstation whose session ended
constexpr int kStartSpreadMs = 50; // client i starts i * this after the first: 200 logins over 10 s

enum Kind { Login, Heartbeat, List, Open, ItemSave, HeaderSave, Officialise, PosArticle, Lookup, KindCount };
constexpr std::array<const char*, KindCount> kKindNames{"login", "heartbeat", "list", "open", "item_save",
                                                        "header_save", "officialise", "pos_article", "lookup"};

struct Latencies
{
    std::mutex mutex;
    std::array<std::vector<double>, KindCount> lists;
    std::array<int, KindCount> failed{};
    std::atomic<int> failures{0};
    std::atomic<int> requests{0};
};

// Runs one request of a kind and keeps its time; a refusal or a broken connection is a failure.
void timed(Kind kind, const std::function<bool()>& request, Latencies& out)
{
    bool ok = false;
    const double ms = bench::timedRequest(request, ok);
    if (!ok)
        ++out.failures;
    ++out.requests;
    std::lock_guard lock(out.mutex);
    out.lists[size_t(kind)].push_back(ms);
    out.failed[size_t(kind)] += ok ? 0 : 1;
}

// The processor time the server has used so far, in milliseconds (from /proc).
double serverCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
    // utime and stime are the 14th and 15th fields of the line, the 12th and 13th after the name.
    return fields.size() > 12 ? (fields[11].toDouble() + fields[12].toDouble()) * 1000.0 / double(sysconf(_SC_CLK_TCK)) : 0;
}

struct Mix
{
    QString url;
    QStringList codes; // of the generated articles
    QString posId;
};

void client(int index, const Mix& mix, const QString& password, const std::atomic<bool>& stop, Latencies& out)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(index * kStartSpreadMs));
    const QString device = QStringLiteral("mix-%1").arg(index);
    QString token;
    const auto login = [&] {
        token = server::test::login(mix.url, QStringLiteral("demo"), password, QStringLiteral("00"), device);
        return !token.isEmpty();
    };
    const auto get = [&](const QString& path, const test::QueryItems& query) {
        return test::firmGet(mix.url, path, query, token).status == 200;
    };
    const auto post = [&](const QString& path, const QJsonObject& body) {
        return test::firmPost(mix.url, path, body, token).status == 200;
    };
    timed(Login, login, out);
    // The client's own order and document, whose items it saves.
    const QString order = QString::number(1000 + index);
    post(QStringLiteral("/rob/nalozi/save"), {{"mode", "add"}, {"vnal", "OTP"}, {"nalog", order}, {"datum", "20.03.2026"}});
    const auto header = [&](const QString& broj) {
        return QJsonObject{{"mode", "add"}, {"vnal", "OTP"}, {"nalog", order}, {"sifoj", "1"}, {"vrsta", "FAK"},
                           {"broj", broj}, {"sifpp", "7"}, {"datum", "20.03.2026"}, {"brdok", "MIX"}};
    };
    // Document numbers are the warehouse's: each client has its own range.
    const QString ownNumber = QString::number(20000 + index);
    post(QStringLiteral("/rob/nalozi/dokument/save"), header(ownNumber));
    const QJsonObject own{{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", ownNumber}};
    QElapsedTimer signedIn;
    signedIn.start();
    for (int round = 1; !stop; ++round) {
        if (signedIn.elapsed() > kLoginEveryMs) {
            timed(Login, login, out);
            signedIn.restart();
        }
        timed(Heartbeat, [&] { return post(QStringLiteral("/session/heartbeat"), {}); }, out);
        timed(List, [&] { return get(QStringLiteral("/rob/nalozi/dokumenti"), {{"vnal", "OTP"}, {"nalog", "2"}}); }, out);
        timed(Open, [&] { return get(QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", "1"}}); }, out);
        const QString code = mix.codes.value((index * 131 + round * 17) % qMax(1, int(mix.codes.size())));
        timed(Lookup, [&] { return get(QStringLiteral("/sifarnici/check-code"), {{"entity", "roba"}, {"sifra", code}}); }, out);
        timed(PosArticle, [&] {
            return post(QStringLiteral("/auto-posting/pos/article"),
                        {{"source", "SEF"}, {"sifra", "1001"}, {"pos_id", mix.posId}, {"by_code", true}});
        }, out);
        if (round % 4 == 0) {
            QJsonObject item = own;
            item.insert(QStringLiteral("mode"), QStringLiteral("insert"));
            item.insert(QStringLiteral("rbr"), 0);
            item.insert(QStringLiteral("sifra"), QStringLiteral("1001"));
            item.insert(QStringLiteral("values"), QJsonObject{{"kolicina", "2"}, {"cena", "10,50"}});
            // Over the revision the client's page last read, as the document page sends it.
            item.insert(QStringLiteral("revision"),
                        test::firmGet(mix.url, QStringLiteral("/rob/dokument"), {{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", ownNumber}}, token)
                            .body["header"]
                            .toObject()["revision"]);
            timed(ItemSave, [&] { return post(QStringLiteral("/rob/dokument/stavka/save"), item); }, out);
        }
        if (round % 8 == 0 && round / 8 < 300) {
            const QString broj = QString::number(30000 + index * 300 + round / 8);
            timed(HeaderSave, [&] { return post(QStringLiteral("/rob/nalozi/dokument/save"), header(broj)); }, out);
            timed(Officialise, [&] {
                return post(QStringLiteral("/rob/dokument/obrada"),
                            {{"vrsta", "FAK"}, {"sifoj", "   1"}, {"broj", broj}, {"mode", "OZV"}});
            }, out);
        }
    }
}

void BM_ModuleMixOfTwoHundredClientsWithoutPause(benchmark::State& state)
{
    test::ZuvServerProcess::Options options;
    options.demoRows = kGoods;
    test::ZuvServerProcess server(options);
    if (!server.isRunning()) {
        state.SkipWithError(server.error().toStdString().c_str());
        return;
    }
    Mix mix;
    mix.url = server.url();
    {
        sql::Database db(QDir(server.dataDir()).filePath(QStringLiteral("firms/00123/2026.db")));
        for (const QStringList& r : db.query(QStringLiteral("SELECT trim(sifra) FROM s_roba ORDER BY rowid DESC LIMIT 500")))
            mix.codes.append(r[0]);
    }
    const QString password = server.demoPassword();
    const QString token = bench::demoLogin(server);
    const test::ServerAnswer day = test::firmPost(mix.url, QStringLiteral("/auto-posting/pos/day/new"), {{"source", "SEF"}, {"date", "2026-02-03"}}, token);
    const test::ServerAnswer receipt = test::firmPost(mix.url, QStringLiteral("/auto-posting/pos/receipt/new"),
                                                      {{"source", "SEF"}, {"day_auto", day.body.value(QStringLiteral("day_auto"))},
                                                       {"cash_auto", 1}, {"reservations", false}, {"fisk_tip", 0}, {"trans_tip", 0},
                                                       {"request_id", QUuid::createUuid().toString(QUuid::WithoutBraces)}},
                                                      token);
    mix.posId = receipt.body.value(QStringLiteral("pos_id")).toString();

    // The look-up alone: the server's processor time over 500 codes, one after another.
    const double before = serverCpuMs(server.processId());
    int found = 0;
    for (const QString& code : mix.codes)
        found += test::firmGet(mix.url, QStringLiteral("/sifarnici/check-code"), {{"entity", "roba"}, {"sifra", code}}, token)
                     .body.value(QStringLiteral("exists")).toBool();
    const double lookupCpuMs = (serverCpuMs(server.processId()) - before) / double(qMax(1, int(mix.codes.size())));

    for (auto _ : state) {
        Latencies out;
        std::atomic<bool> stop{false};
        std::vector<std::thread> clients;
        QElapsedTimer clock;
        clock.start();
        const double cpuBefore = serverCpuMs(server.processId());
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back(client, i, std::cref(mix), password, std::cref(stop), std::ref(out));
        std::this_thread::sleep_for(std::chrono::seconds(kSeconds));
        stop = true;
        for (std::thread& t : clients)
            t.join();
        const double seconds = double(clock.elapsed()) / 1000.0;
        for (size_t k = 0; k < KindCount; ++k) {
            const std::vector<double>& values = out.lists[k];
            const std::string name = kKindNames[k];
            state.counters[name + "_p50_ms"] = bench::percentile(values, 0.50);
            state.counters[name + "_p95_ms"] = bench::percentile(values, 0.95);
            state.counters[name + "_max_ms"] = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
            if (out.failed[k] > 0)
                state.counters[name + "_failed"] = out.failed[k];
        }
        state.counters["requests_per_s"] = double(out.requests.load()) / seconds;
        state.counters["server_cores"] = (serverCpuMs(server.processId()) - cpuBefore) / (seconds * 1000.0);
        state.counters["failures"] = out.failures.load();
    }
    state.counters["lookup_cpu_ms"] = lookupCpuMs;
    state.counters["lookup_found"] = found;
}
BENCHMARK(BM_ModuleMixOfTwoHundredClientsWithoutPause)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
