// The e-mail intake's evidence at size: a period of 5,000 messages of one item each read back and
// grouped as the list shows it, and the report of 3,000 documents.

#include "bench/bench_memory.h"
#include "mail/email_messages.h"
#include "mail/email_reading_report.h"
#include "mail/email_reading_store.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QTemporaryDir>

namespace zuv {
namespace {

// Makes a row from its number alone, so each run sees the same data. uid and item_key differ for
// each i, which keeps the rows from replacing one another. The day stays within 1 to 28: i = 4999
// gives 16 May at 08:19, from sender izvodi1, kind BANK and status CONTAINER.
QVariantMap itemRow(int i)
{
    return {{"mailbox_key", "mb"},
            {"uid_validity", "1"},
            {"uid", i + 1},
            {"item_key", QStringLiteral("attachment:Izvod %1.pdf").arg(i)},
            {"received_at", QStringLiteral("2026-05-%1T08:%2:00.000").arg(1 + i % 28, 2, 10, QLatin1Char('0')).arg(i % 60, 2, 10, QLatin1Char('0'))},
            {"sender", QStringLiteral("izvodi%1@banka.example").arg(i % 7)},
            {"subject", QStringLiteral("Izvod broj %1 za račun 160-0000600000123-92").arg(i)},
            {"kind", i % 3 ? "BANK" : "FISK"},
            {"candidate_kind", i % 3 ? "BANK" : "FISK"},
            {"status", i % 5 ? "CONTAINER" : "FAILED"},
            {"detail", QStringLiteral("Izvod %1 · 160-0000600000123-92 · prethodno stanje i promet se slažu").arg(i)},
            {"local_path", QStringLiteral("/tmp/izvod-%1.pdf").arg(i)},
            {"filename", QStringLiteral("Izvod %1.pdf").arg(i)},
            {"document_number", QString::number(i)},
            {"firm_id", "00123"},
            {"is_document", 1}};
}

void BM_IntakePeriodReload(benchmark::State& state)
{
    QTemporaryDir dir;
    mail::EmailReadingStore store(QStringLiteral("http://127.0.0.1:1"), QStringLiteral("10001"), QStringLiteral("01"), dir.path());
    const int n = int(state.range(0));
    // The store is filled before the loop, so writing the rows isn't timed.
    for (int i = 0; i < n; ++i)
        store.remember(itemRow(i));
    qsizetype messages = 0;
    qint64 readNs = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        // The bounds take in the whole of May, and itemRow() dates its rows within that month, so
        // each reload reads all n rows.
        QList<mail::EmailItem> rows = store.itemRows(QStringLiteral("2026-05-01T00:00:00.000"), QStringLiteral("2026-06-01T00:00:00.000"));
        readNs += clock.nsecsElapsed();
        // The list is moved because it isn't needed again; copying it would add to the grouping
        // time.
        messages = mail::emailMessages(std::move(rows), QStringLiteral("2026")).size();
    }
    state.counters["messages"] = double(messages);
    // The share of the evidence's read in each reload, the rest being the grouping.
    state.counters["read_ms"] = double(readNs) / 1e6 / double(state.iterations());
}
BENCHMARK(BM_IntakePeriodReload)->Arg(5000)->Unit(benchmark::kMillisecond);

void BM_IntakeReport(benchmark::State& state)
{
    QList<QVariantMap> messages;
    for (int i = 0; i < int(state.range(0)); ++i) {
        QVariantMap row = itemRow(i);
        // itemRow() marks each third row FISK, which would be 1,000 of 3,000. Setting the kind
        // here makes the report one of bank documents only.
        row["kind"] = "BANK";
        QVariantMap message{{"received_at", row["received_at"]}, {"sender", row["sender"]}, {"subject", row["subject"]}, {"children", QVariantList{row}}};
        messages.append(message);
    }
    qint64 bytes = 0;
    // The messages are already built, so the peak that follows belongs to forming the report on
    // top of them.
    bench::resetPeak();
    for (auto _ : state)
        bytes = mail::emailReadingReport(messages, QStringLiteral("01.05.2026 — 31.05.2026")).size();
    state.counters["peak_MiB"] = bench::peakMegabytes();
    state.counters["file_MiB"] = double(bytes) / (1024 * 1024);
}
BENCHMARK(BM_IntakeReport)->Arg(3000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace zuv
