// The point of sale against a running zuv_server on loopback: one line of a 200-line receipt
// saved and the receipt read again, as the line grid does after every line.

#include "bench/server/zuv_server_bench_support.h"
#include "pos/pos_http_transport.h"
#include "pos/pos_repository.h"
#include "testing/zuv_wait.h"

#include <benchmark/benchmark.h>

#include <QHash>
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

    // The price the register sells the article for, as the server offers it: the server refuses any
    // other price for an article that has one.
    QString price(const QString& code)
    {
        auto known = prices.constFind(code);
        if (known != prices.cend())
            return *known;
        const QJsonObject found = call(QStringLiteral("article"), {{"pos_id", posId}, {"sifra", code}, {"by_code", true}});
        return prices[code] = found.value(QStringLiteral("article")).toObject().value(QStringLiteral("cena")).toString();
    }

    QHash<QString, QString> prices;

    explicit Receipt(int lines)
    {
        const QJsonObject day = call(QStringLiteral("day/new"), {{"date", "2026-03-01"}});
        posId = call(QStringLiteral("receipt/new"), {{"day_auto", day.value(QStringLiteral("day_auto"))}, {"cash_auto", 1},
                                                     {"request_id", pos::posRequestId()}})
                    .value(QStringLiteral("pos_id"))
                    .toString();
        read();
        for (int i = 0; i < lines; ++i) {
            const QString code = QString::number(1001 + i % 300);
            call(QStringLiteral("receipt/line"), over({{"sifra", code}, {"kolicina", "1"}, {"cena", price(code)}}));
            read();
        }
    }
};

void BM_LineSaveAndRereadOf200LineReceipt(benchmark::State& state)
{
    // A refused call ends the benchmark with the server's message instead of a figure.
    try {
        Receipt receipt(200);
        const QJsonValue line = receipt.view.value(QStringLiteral("lines")).toArray().at(100).toObject().value(QStringLiteral("auto"));
        const QString price = receipt.price(QStringLiteral("1001"));
        int quantity = 1;
        for (auto _ : state) {
            receipt.call(QStringLiteral("receipt/line"),
                         receipt.over({{"line_auto", line}, {"sifra", "1001"}, {"kolicina", QString::number(++quantity)}, {"cena", price}}));
            receipt.read();
        }
        if (receipt.view.value(QStringLiteral("lines")).toArray().size() != 200)
            state.SkipWithError("the receipt lost lines");
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
    }
}
BENCHMARK(BM_LineSaveAndRereadOf200LineReceipt)->Unit(benchmark::kMillisecond)->Iterations(30)->UseRealTime();

} // namespace
