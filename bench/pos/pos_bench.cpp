// The point of sale against a running zuv_server on loopback: one line of a 200-line receipt
// saved and the receipt read again, as the line grid does after every line.

#include "bench/server/zuv_server_bench_support.h"
#include "pos/pos_http_transport.h"
#include "pos/pos_repository.h"
#include "testing/zuv_wait.h"

#include <benchmark/benchmark.h>

#include <QJsonArray>

namespace {

using namespace zuv;

struct Receipt
{
    test::ZuvServerProcess server;
    pos::PosHttpTransport transport{server.url(), bench::demoLogin(server)};
    pos::PosRepository repository{transport, test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026")};
    QString posId;
    QJsonObject view;

    QJsonObject call(const QString& operation, const QJsonObject& arguments)
    {
        return ZUV_WAIT(repository.call(operation, arguments));
    }

    QJsonObject over(QJsonObject arguments) const
    {
        arguments.insert(QStringLiteral("pos_id"), posId);
        arguments.insert(QStringLiteral("revision"), view.value(QStringLiteral("document")).toObject().value(QStringLiteral("revizija")));
        arguments.insert(QStringLiteral("snapshot"), view.value(QStringLiteral("snapshot")));
        return arguments;
    }

    void read() { view = call(QStringLiteral("receipt/read"), {{"pos_id", posId}}); }

    explicit Receipt(int lines)
    {
        const QJsonObject day = call(QStringLiteral("day/new"), {{"date", "2026-03-01"}});
        posId = call(QStringLiteral("receipt/new"), {{"day_auto", day.value(QStringLiteral("day_auto"))}, {"cash_auto", 1},
                                                     {"request_id", pos::posRequestId()}})
                    .value(QStringLiteral("pos_id"))
                    .toString();
        read();
        for (int i = 0; i < lines; ++i) {
            call(QStringLiteral("receipt/line"), over({{"sifra", QString::number(1001 + i % 300)}, {"kolicina", "1"}, {"cena", "10.50"}}));
            read();
        }
    }
};

void BM_LineSaveAndRereadOf200LineReceipt(benchmark::State& state)
{
    Receipt receipt(200);
    const QJsonValue line = receipt.view.value(QStringLiteral("lines")).toArray().at(100).toObject().value(QStringLiteral("auto"));
    int quantity = 1;
    for (auto _ : state) {
        receipt.call(QStringLiteral("receipt/line"),
                     receipt.over({{"line_auto", line}, {"sifra", "1001"}, {"kolicina", QString::number(++quantity)}, {"cena", "10.50"}}));
        receipt.read();
    }
    if (receipt.view.value(QStringLiteral("lines")).toArray().size() != 200)
        state.SkipWithError("the receipt lost lines");
}
BENCHMARK(BM_LineSaveAndRereadOf200LineReceipt)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

} // namespace
