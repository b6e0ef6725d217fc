// zuv_server's code-list replies as a client meets them: the whole goods list of 100,000 rows and
// a delta of 1,000 changed rows, from the request to the last byte of the body.

#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

using namespace zuv;

namespace {

// Times the replies of the changes route, read over HTTP from a started server. A fixture starts
// the server with its demo rows, logs in and keeps the token; its changes method turns a row
// cursor into a request, an empty one asking for the whole list. The delta benchmark depends on an
// order: take the cursor from a whole reply, rename the goods, then ask with that cursor.
constexpr int kGoods = 100000;

struct Fixture
{
    Fixture()
    {
        test::ZuvServerProcess::Options options;
        options.demoRows = kGoods - 300;
        server = std::make_unique<test::ZuvServerProcess>(options);
        token = bench::demoLogin(*server);
    }
    server::HttpResponse changes(const QString& rowCursor) const
    {
        QUrl url(server->url() + QStringLiteral("/sifarnici/changes"));
        QUrlQuery q;
        q.addQueryItem(QStringLiteral("firm_id"), QStringLiteral("00123"));
        q.addQueryItem(QStringLiteral("pos_god"), QStringLiteral("2026"));
        q.addQueryItem(QStringLiteral("table"), QStringLiteral("s_roba"));
        // An empty cursor asks for a full reply and sends an empty delete cursor too; otherwise a
        // delta is asked for, with d:0 as the delete cursor.
        q.addQueryItem(QStringLiteral("full"), rowCursor.isEmpty() ? QStringLiteral("true") : QStringLiteral("false"));
        q.addQueryItem(QStringLiteral("row_cursor"), rowCursor);
        q.addQueryItem(QStringLiteral("delete_cursor"), rowCursor.isEmpty() ? QString() : QStringLiteral("d:0"));
        url.setQuery(q);
        server::HttpRequest r;
        r.url = url;
        r.timeoutMs = 120000;
        r.headers.append(qMakePair(QByteArray("Authorization"), ("Bearer " + token).toUtf8()));
        return server::HttpClient::perform(r);
    }
    std::unique_ptr<test::ZuvServerProcess> server;
    QString token;
};

Fixture& fixture()
{
    return bench::benchFixture<Fixture>();
}

void BM_WholeGoodsReply(benchmark::State& state)
{
    // Fetched before the loop, so starting the server and logging in are not timed.
    Fixture& f = fixture();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const server::HttpResponse r = f.changes({});
        if (r.status != 200)
            state.SkipWithError(("status " + std::to_string(r.status)).c_str());
        bytes = r.body.size();
    }
    state.counters["body_mb"] = double(bytes) / 1e6;
}
BENCHMARK(BM_WholeGoodsReply)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

void BM_DeltaReplyOf1000Rows(benchmark::State& state)
{
    Fixture& f = fixture();
    // The cursor is read before the renaming, so that the renamed rows count as changes after it.
    // A reply without row_cursor would give an empty string, and the loop would then ask for the
    // whole list.
    const QJsonObject whole = QJsonDocument::fromJson(f.changes({}).body).object();
    const QString cursor = whole.value(QStringLiteral("row_cursor")).toString();
    bench::renameThousandGoods(*f.server, 0);
    qsizetype rows = 0;
    for (auto _ : state) {
        const server::HttpResponse r = f.changes(cursor);
        if (r.status != 200)
            state.SkipWithError(("status " + std::to_string(r.status)).c_str());
        // Rows are counted by the text of their auto key, without parsing the body.
        rows = r.body.count("\"auto\":");
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_DeltaReplyOf1000Rows)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();

} // namespace
