// zuv_server's memory while four large bodies arrive at once on a document route: its peak and
// its resting size after them, beside the body's size. A body beyond the route's need is refused
// from its length; one within it but of many small objects, or of one long array of numbers,
// before it is parsed; a body of one long text (a statement's PDF) is parsed. Each shape runs on a
// server of its own; the arrays of numbers go to each document route that bounds its values.

#include "app/server/http_client.h"
#include "bench/server/zuv_server_bench_support.h"
#include "bench/zuv_bench_main.h"

#include <benchmark/benchmark.h>

#include <QFile>
#include <QFuture>
#include <QThread>

#include <vector>

using namespace zuv;

namespace {

// A line of /proc/PID/status in MiB (VmHWM: the peak since the reset, VmRSS: now).
double statusMegabytes(qint64 pid, const char* key)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qstrlen(key)).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

void resetPeak(qint64 pid)
{
    QFile clear(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

QByteArray firmFields()
{
    return R"("firm_id":")" + test::ZuvServerProcess::demoFirmId().toUtf8() + R"(","pos_god":"2026")";
}

// Small objects up to `target` bytes: 300,000 of them in 41 MB (the route takes 42 MiB).
QByteArray manyObjects(qint64 target)
{
    QByteArray body = "{" + firmFields() + R"(,"source":"DROP","document":{"items":[)";
    const QByteArray item = R"({"name":"Agro Bačka d.o.o.","account":"160000000000001234","debit":"0.00","credit":"1500.00","description":"Uplata po računu 12/2026 za robu i usluge, poziv na broj 97 12-345-678"},)";
    body.reserve(target + item.size() + 64);
    while (body.size() + item.size() < target)
        body += item;
    body.chop(1);
    return body + "]}}";
}

// One long text: what a statement's PDF is in the body.
QByteArray oneLongText()
{
    return "{" + firmFields() + R"(,"source":"DROP","pdf_base64":")" + QByteArray(40 * 1024 * 1024, 'A') + R"("})";
}

// One array of 20 million bare numbers in 41 MB: no object in it, each number two bytes.
QByteArray oneArrayOfNumbers()
{
    QByteArray body = "{" + firmFields() + R"(,"document":[)";
    body.reserve(41 * 1000 * 1000 + 64);
    while (body.size() < 41 * 1000 * 1000)
        body += "1,1,1,1,1,1,1,1,1,1,";
    return body + "1]}";
}

const QString kStatementImport = QStringLiteral("/bank-statements/import");

// Sends the body four times at once to the route and waits for the four answers.
void sendFourAtOnce(benchmark::State& state, const test::ZuvServerProcess& server, const QString& token,
                    const QByteArray& body, const QString& path = kStatementImport)
{
    std::vector<QFuture<server::HttpResponse>> replies;
    for (int i = 0; i < 4; ++i) {
        server::HttpRequest r;
        r.method = "POST";
        r.url = QUrl(server.url() + path);
        r.timeoutMs = 300000;
        r.headers.append(qMakePair(QByteArray("Authorization"), QByteArray("Bearer ") + token.toUtf8()));
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
        r.body = body;
        replies.push_back(server::HttpClient::send(r));
    }
    for (QFuture<server::HttpResponse>& reply : replies) {
        try {
            if (reply.result().status < 400)
                state.SkipWithError("a hostile body was taken");
        } catch (const server::HttpError&) {
            state.SkipWithError("a body was answered by a broken connection, not a refusal");
        }
    }
}

// The resting size once it stops falling: the memory is given back after the answers are sent
// (a benchmark's reading, no test waits on it).
double restingMegabytes(qint64 pid)
{
    double after = statusMegabytes(pid, "VmRSS:");
    for (int i = 0; i < 50; ++i) {
        QThread::msleep(100);
        const double now = statusMegabytes(pid, "VmRSS:");
        if (now >= after && i >= 5)
            break;
        after = qMin(after, now);
    }
    return after;
}

void fourAtOnce(benchmark::State& state, const QByteArray& body, const QString& path = kStatementImport)
{
    test::ZuvServerProcess server;
    const QString token = bench::demoLogin(server);
    const qint64 pid = server.processId();
    const double atStart = statusMegabytes(pid, "VmRSS:");
    // Four small bodies first, as a server that has run a while has had: the route's worker
    // threads and their database connections exist before the resting size is read, and what they
    // hold for good is not counted as the large bodies' (rest_at_start_MB shows it).
    sendFourAtOnce(state, server, token, manyObjects(2 * 1024 * 1024));
    double resting = 0, peak = 0, after = 0;
    for (auto _ : state) {
        state.PauseTiming();
        resting = restingMegabytes(pid);
        resetPeak(pid);
        state.ResumeTiming();
        sendFourAtOnce(state, server, token, body, path);
        peak = statusMegabytes(pid, "VmHWM:");
        after = restingMegabytes(pid);
    }
    state.counters["body_MB"] = double(body.size()) / (1024 * 1024);
    state.counters["rest_at_start_MB"] = atStart;
    state.counters["rest_before_MB"] = resting;
    state.counters["peak_MB"] = peak;
    state.counters["rest_after_MB"] = after;
}

void BM_FourBodiesBeyondTheRoutesNeed(benchmark::State& state)
{
    fourAtOnce(state, manyObjects(qint64(44) * 1024 * 1024));
}
BENCHMARK(BM_FourBodiesBeyondTheRoutesNeed)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FourBodiesOfManySmallObjects(benchmark::State& state)
{
    fourAtOnce(state, manyObjects(qint64(40) * 1024 * 1024));
}
BENCHMARK(BM_FourBodiesOfManySmallObjects)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_FourBodiesOfOneLongText(benchmark::State& state)
{
    fourAtOnce(state, oneLongText());
}
BENCHMARK(BM_FourBodiesOfOneLongText)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

// Refused from their count, the four bodies cost what receiving them costs: the peak stays within
// a few times the four bodies together, on every document route.
void BM_FourArraysOfNumbers(benchmark::State& state, const QString& path)
{
    const QByteArray body = oneArrayOfNumbers();
    fourAtOnce(state, body, path);
    state.counters["peak_per_body"] = state.counters["peak_MB"] / state.counters["body_MB"];
    state.counters["peak_per_body_max"] = 16;
}
BENCHMARK_CAPTURE(BM_FourArraysOfNumbers, statement_import, kStatementImport)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_FourArraysOfNumbers, vat_approval, QStringLiteral("/fin/pdv/approve"))
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();
BENCHMARK_CAPTURE(BM_FourArraysOfNumbers, fiscal_sales_import, QStringLiteral("/auto-posting/fiscal-sales/import"))
    ->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
