// zuv_server under a firm's working day at once: 200 clients on loopback log in (again every
// few seconds), send heartbeats and save code-list records, while one more client keeps a free
// SQL query running into its 20 s time limit. Reported: p50, p95 and max of each kind of request,
// in milliseconds, and the number of failed requests.
//
// ZUV_BUILD_DIR chooses the build whose zuv_server is started (to compare two builds).

#include "bench/server/zuv_server_bench_support.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace zuv;

namespace {

constexpr int kClients = 200;
constexpr int kSeconds = 30;
constexpr int kRestMs = 250;       // between two requests of one client
constexpr int kLoginEvery = 20;    // a client logs in again after this many rounds
constexpr int kStartSpreadMs = 50; // client i starts i * this after the first: 200 logins over 10 s

struct Latencies
{
    std::mutex mutex;
    std::vector<double> login, heartbeat, save;
    std::atomic<int> failures{0};

    void add(std::vector<double>& list, double ms)
    {
        std::lock_guard lock(mutex);
        list.push_back(ms);
    }
};

server::HttpResponse post(const QString& url, const QString& path, const QJsonObject& body, const QString& token = {})
{
    server::HttpRequest r;
    r.method = "POST";
    r.url = QUrl(url + path);
    r.timeoutMs = 120000;
    r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    if (!token.isEmpty())
        r.headers.append(qMakePair(QByteArray("Authorization"), ("Bearer " + token).toUtf8()));
    r.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    return server::HttpClient::perform(r);
}

double timed(const std::function<bool()>& request, Latencies& out, std::vector<double>& list)
{
    bool ok = false;
    const double ms = bench::timedRequest(request, ok);
    if (!ok)
        ++out.failures;
    out.add(list, ms);
    return ms;
}

void client(int index, const QString& url, const QString& password, const std::atomic<bool>& stop, Latencies& out)
{
    QThread::msleep(ulong(index * kStartSpreadMs));
    QString token;
    const QString device = QStringLiteral("bench-%1").arg(index);
    const auto login = [&] {
        const server::HttpResponse r = post(url, QStringLiteral("/login"),
                                            {{"user_name", "demo"}, {"password", password}, {"oper_id", "00"}, {"device_id", device}});
        token = QJsonDocument::fromJson(r.body).object().value(QStringLiteral("token")).toString();
        return r.status == 200 && !token.isEmpty();
    };
    const QJsonObject firm{{"firm_id", "00123"}, {"pos_god", "2026"}};
    const QString code = QStringLiteral("%1").arg(index % 300 + 1, 5);
    for (int round = 0; !stop; ++round) {
        if (round % kLoginEvery == 0)
            timed(login, out, out.login);
        QThread::msleep(kRestMs);
        timed([&] { return post(url, QStringLiteral("/session/heartbeat"), firm, token).status == 200; }, out, out.heartbeat);
        QThread::msleep(kRestMs);
        QJsonObject save = firm;
        save.insert(QStringLiteral("entity"), QStringLiteral("partneri"));
        save.insert(QStringLiteral("key"), QJsonObject{{"sifra", code}});
        save.insert(QStringLiteral("row"), QJsonObject{{"naziv", QStringLiteral("Kupac %1 krug %2").arg(index).arg(round)}});
        timed([&] { return post(url, QStringLiteral("/sifarnici/save"), save, token).status == 200; }, out, out.save);
    }
}

void report(benchmark::State& state, const char* name, const std::vector<double>& values)
{
    state.counters[std::string(name) + "_p50_ms"] = bench::percentile(values, 0.50);
    state.counters[std::string(name) + "_p95_ms"] = bench::percentile(values, 0.95);
    state.counters[std::string(name) + "_max_ms"] = values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    state.counters[std::string(name) + "_count"] = double(values.size());
}

void BM_TwoHundredClientsBesideALongQuery(benchmark::State& state)
{
    test::ZuvServerProcess server;
    if (!server.isRunning()) {
        state.SkipWithError(server.error().toStdString().c_str());
        return;
    }
    const QString url = server.url();
    const QString password = server.demoPassword();
    const QString queryToken = bench::demoLogin(server);
    for (auto _ : state) {
        Latencies out;
        std::atomic<bool> stop{false};
        std::atomic<int> queries{0};
        // The never-ending query: cut off by the server at its time limit, then started again.
        std::thread longQuery([&] {
            while (!stop) {
                post(url, QStringLiteral("/rob/reports/local/data"),
                     {{"firm_id", "00123"}, {"pos_god", "2026"}, {"operation", "sql"},
                      {"sql", "SELECT count(*) FROM s_roba a, s_roba b, s_roba c, s_roba d, s_roba e, s_roba f"}},
                     queryToken);
                ++queries;
            }
        });
        QThread::msleep(200);
        std::vector<std::thread> clients;
        for (int i = 0; i < kClients; ++i)
            clients.emplace_back(client, i, url, password, std::cref(stop), std::ref(out));
        QThread::sleep(kSeconds);
        stop = true;
        for (std::thread& t : clients)
            t.join();
        longQuery.join();
        report(state, "login", out.login);
        report(state, "heartbeat", out.heartbeat);
        report(state, "save", out.save);
        state.counters["failures"] = out.failures.load();
        state.counters["long_queries"] = queries.load();
    }
}
BENCHMARK(BM_TwoHundredClientsBesideALongQuery)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
