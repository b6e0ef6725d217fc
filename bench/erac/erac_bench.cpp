// The invoice generator end to end: a preparation request decoded, the model built and checked,
// the UBL written, parsed back, encoded and hashed; for 10,000 lines and for 64 attachments.
#include "erac/erac_encoding.h"
#include "erac/erac_test_support.h"
#include "erac/zuv_invoice_generation.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

using namespace zuv;
using namespace zuv::erac_test;

namespace {

// Replaces the rows of the one-invoice sample with equal lines and rewrites the totals to match.
// Each line has 1000 less a discount of 100, so 900 is taxed at 20% (180) and 1080 is due; 10,000
// lines come to 10,800,000.
QJsonObject manyLines(int count)
{
    QJsonObject compact = domesticInvoice();
    QJsonObject fields = compact.value("fields").toObject();
    QJsonArray rows;
    for (int i = 0; i < count; ++i)
        rows.append(line("A1", "Brašno T-400", "kg", "10", "1000", "20", "180", "10", "100"));
    fields.insert("AROBA", rows);
    const auto total = [count](int each) { return QJsonObject{{"n", QString::number(qint64(each) * count)}}; };
    // The QJsonValue wrapper keeps the inner array as one element; a brace list holding a lone
    // QJsonArray could be taken as a copy of it and lose a level of nesting.
    fields.insert("APOREZ", QJsonArray{QJsonValue(QJsonArray{n("20"), total(180), total(900), "PDV", "S"})});
    fields.insert("NTOTAL_NETO", total(1000));
    fields.insert("NTOTAL_RABAT", total(100));
    fields.insert("NTOTAL_POREZ", total(180));
    fields.insert("NTOTAL_BRUTO", total(1080));
    compact.insert("fields", fields);
    return request(compact);
}

// Linux gives ru_maxrss in KiB. It is the highest value since the process started, so it never
// falls from one benchmark to the next.
void reportPeakMemory(benchmark::State& state)
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MB"] = double(usage.ru_maxrss) / 1024.0;
}

} // namespace

static void BM_InvoiceOf10000Lines(benchmark::State& state)
{
    const QJsonObject request = manyLines(10000);
    for (auto _ : state) {
        const QJsonObject answer = ZuvInvoiceGeneration::handle(request);
        // A refused request comes back as an answer with its error text, and its short run must
        // not pass for a measured generation.
        if (!answer.value("ok").toBool())
            state.SkipWithError(qPrintable(answer.value("error").toString()));
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_InvoiceOf10000Lines)->Unit(benchmark::kMillisecond);

// 64 attachments of 256 KiB (16 MiB in all) on a one-line invoice; compare with the plain one.
static void BM_InvoiceWith64Attachments(benchmark::State& state)
{
    const bool withAttachments = state.range(0) != 0;
    QJsonObject compact = domesticInvoice();
    if (withAttachments) {
        // One content serves all the attachments, so its digest and base64 text (349,528
        // characters) are made once, outside the measured loop.
        const QByteArray bytes(256 * 1024, 'p');
        const QString sha = QString::fromLatin1(erac::sha256Hex(bytes));
        const QString base64 = QString::fromLatin1(erac::base64(bytes));
        QJsonArray names;
        QJsonArray artifacts;
        // Indexes start at 1, and entry i carries the same file name as the i-th entry of AATTACH.
        for (int i = 1; i <= 64; ++i) {
            names.append(QStringLiteral("prilog%1.pdf").arg(i));
            artifacts.append(QJsonObject{{"index", i}, {"filename", QStringLiteral("prilog%1.pdf").arg(i)},
                {"mime", "application/pdf"}, {"sha256", sha}, {"bytes", base64}});
        }
        QJsonObject fields = compact.value("fields").toObject();
        fields.insert("AATTACH", names);
        compact.insert("fields", fields);
        compact.insert("artifacts", artifacts);
    }
    // The qualified name is needed: the variable being declared already hides the function
    // request() in its own initializer.
    const QJsonObject request = erac_test::request(compact);
    for (auto _ : state) {
        const QJsonObject answer = ZuvInvoiceGeneration::handle(request);
        if (!answer.value("ok").toBool())
            state.SkipWithError(qPrintable(answer.value("error").toString()));
    }
    reportPeakMemory(state);
}
BENCHMARK(BM_InvoiceWith64Attachments)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
