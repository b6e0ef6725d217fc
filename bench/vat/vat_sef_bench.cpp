// The SEF record screens: a 30 MiB UTF-16LE analytics CSV decoded (the aim: under 1.5 s, peak
// memory reported), a position filter over 200,000 rows (under 50 ms), one return's three form
// PDFs (under 300 ms) and 5,000 individual records sorted, made into list rows and shown in the
// grid (under 300 ms).

#include "bench/bench_memory.h"
#include "vat/workflow/pdv_position_analytics.h"
#include "vat/pdv_prescribed_form.h"
#include "ui/table/zuv_table.h"
#include "vat/pdv_sef_page.h"
#include "vat/pdv_sef_record_view.h"
#include "vat/pdv_sef_records.h"


#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// A UTF-16LE file just under the limit: header, then rows of a dozen positions.
const QByteArray& largeCsv()
{
    // The static is filled by the first call and then reused, so later calls return the same bytes
    // without building the text again.
    static const QByteArray bytes = [] {
        QString text = QStringLiteral("Pozicija u Prilogu 1;Broj dokumenta;PIB;Datum;Osnovica;PDV 20;Napomena\r\n");
        // The limit is in bytes and a UTF-16 unit takes two, hence the half; 200 units are kept
        // spare.
        const qint64 limit = PdvPositionAnalytics::kLimit / 2 - 200;
        // The margin of 80 covers one more row: with a six-digit i the longest row is 77
        // characters, so the text stays below the limit. The note is quoted and holds a semicolon,
        // which the decoder must not take for a separator, and a letter outside ASCII.
        for (int i = 0; (text.size() + 80) < limit; ++i)
            text += QStringLiteral("1.%1;IR-%2/26;10113470%3;15.01.2026;%4.50;%5.10;\"Račun; deo %2\"\r\n")
                        .arg(i % 12 + 1)
                        .arg(i)
                        .arg(i % 10)
                        .arg(1000 + i % 9000)
                        .arg(200 + i % 1800);
        // The byte order mark of little-endian UTF-16. The units appended next are in the
        // machine's own order, so the mark is right on little-endian machines.
        QByteArray out("\xff\xfe");
        out.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        return out;
    }();
    return bytes;
}

void BM_DecodeUtf16Analytics(benchmark::State& state)
{
    // Fetched before the peak is reset, so the memory used only while building the text is left
    // out of the reported peak.
    const QByteArray& bytes = largeCsv();
    bench::resetPeak();
    qsizetype rows = 0;
    for (auto _ : state)
        rows = PdvPositionAnalytics::decode(QStringLiteral("1017"), bytes).rows().size();
    state.counters["MiB"] = double(bytes.size()) / (1024.0 * 1024.0);
    state.counters["rows"] = double(rows);
    state.counters["peak_MiB"] = bench::peakMegabytes();
}
BENCHMARK(BM_DecodeUtf16Analytics)->Unit(benchmark::kMillisecond)->Iterations(3);

// Decodes once outside the loop and times only the filter. This input is UTF-8 with plain line
// feeds and three columns, unlike the UTF-16 file above.
void BM_PositionFilterOf200000Rows(benchmark::State& state)
{
    QString text = QStringLiteral("Pozicija;Broj;Osnovica\n");
    for (int i = 0; i < 200000; ++i)
        text += QStringLiteral("1.%1;IR-%2;%3\n").arg(i % 12 + 1).arg(i).arg(i % 997);
    const PdvPositionAnalytics analytics = PdvPositionAnalytics::decode(QStringLiteral("1"), text.toUtf8());
    qsizetype found = 0;
    // Position 1.3 belongs to the rows where i % 12 is 2, which is 16,667 of the 200,000; the
    // found counter should show that number.
    for (auto _ : state)
        found = analytics.forPosition(QStringLiteral("1.3")).size();
    state.counters["rows"] = 200000;
    state.counters["found"] = double(found);
}
BENCHMARK(BM_PositionFilterOf200000Rows)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_ThreeFormPdfsOfAReturn(benchmark::State& state)
{
    ZuvJsonMap record;
    for (const QString& position : pdvReturnPositions()) {
        // Turns a position into the key prefix of a saved return: 3.2 becomes _3_2_, giving
        // _3_2_Vat20. The position is copied first because replace changes the string it is called
        // on.
        const QString key = u'_' + QString(position).replace(u'.', u'_') + u'_';
        record.set(key + QStringLiteral("TaxableAmount20"), QStringLiteral("1234567.89"));
        // Twenty percent of the base above, rounded to two decimals: 246913.578 becomes 246913.58.
        record.set(key + QStringLiteral("Vat20"), QStringLiteral("246913.58"));
        record.set(key + QStringLiteral("Amount"), QStringLiteral("9876.5"));
    }
    const QList<ZuvJsonMap> rows = pdvSavedPositionRows(record);
    QList<ZuvJsonMap> appendix2;
    for (int n = 1; n <= 4; ++n) {
        ZuvJsonMap r;
        r.set(QStringLiteral("POS"), QString::number(n));
        r.set(QStringLiteral("AMOUNT"), QStringLiteral("15000.00"));
        appendix2.append(r);
    }
    const QHash<QString, QString> identity{{QStringLiteral("id"), QStringLiteral("1017")}, {QStringLiteral("period"), QStringLiteral("01.01.2026 — 31.03.2026")}};
    qsizetype bytes = 0;
    for (auto _ : state) {
        // Each form is constructed inside the loop, so its layout input is prepared anew every
        // time. PPP and P1 share the rows of the record, while P2 takes its own four. The sum is
        // assigned, not accumulated, so the counter is the size of one set of three.
        bytes = pdvPrescribedPdf(PdvPrescribedForm(QStringLiteral("PPP"), rows, identity)).size()
                + pdvPrescribedPdf(PdvPrescribedForm(QStringLiteral("P1"), rows, identity)).size()
                + pdvPrescribedPdf(PdvPrescribedForm(QStringLiteral("P2"), appendix2, identity)).size();
    }
    state.counters["KiB"] = double(bytes) / 1024.0;
}
BENCHMARK(BM_ThreeFormPdfsOfAReturn)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FiveThousandIndividualRecordsListed(benchmark::State& state)
{
    QList<ZuvJsonMap> records;
    for (int i = 0; i < 5000; ++i) {
        ZuvJsonMap r;
        // Scatters the ids so that the sort has work to do: 0, 7919, 15838, and for i = 13 the
        // value 2947. 7919 shares no factor with 100000, so no id repeats among the 5,000.
        r.set(QStringLiteral("IndividualVatId"), qint64((i * 7919) % 100000));
        r.set(QStringLiteral("CalculationNumber"), QStringLiteral("IR-%1/26").arg(i));
        r.set(QStringLiteral("VatRecordingStatus"), i % 3 ? QStringLiteral("Recorded") : QStringLiteral("Draft"));
        r.set(QStringLiteral("StatusChangeDate"), QStringLiteral("2026-03-%1T09:30:00Z").arg(i % 28 + 1, 2, 10, QChar(u'0')));
        r.set(QStringLiteral("DocumentType"), i % 2 ? QStringLiteral("Invoice") : QStringLiteral("381"));
        r.set(QStringLiteral("TotalCalculatedVat"), QStringLiteral("%1.20").arg(i * 13));
        records.append(r);
    }
    PdvSefOptions options;
    options.from = QDate(2026, 1, 1);
    options.to = QDate(2026, 3, 31);
    // Stands in for a lookup in the books: it answers from the last character of the id alone, so
    // no search cost enters the time.
    options.booksOf = [](const QString& id) { return id.endsWith(u'7') ? QStringLiteral("IR") : QString(); };
    // One grid serves all iterations, so every fill after the first replaces rows that are already
    // there.
    ZuvTable grid;
    const std::vector<PdvGridColumn> columns{{QStringLiteral("DATE_STATUS"), QStringLiteral("Datum - Status"), 230, false, {}},
                                             {QStringLiteral("NUMBER"), QStringLiteral("Broj evidencije"), 220, false, {}},
                                             {QStringLiteral("TYPE"), QStringLiteral("Tip dokumenta"), 260, false, {}},
                                             {QStringLiteral("BOOK"), QStringLiteral("Knjiga"), 120, false, {}},
                                             {QStringLiteral("VAT"), QStringLiteral("PDV"), 130, true, {}}};
    for (auto _ : state) {
        // Sorting works in place, so each iteration starts from a copy; sorting records itself
        // would hand later iterations a list already in order. The QList copy is shared until the
        // sort changes it, so the real copying falls within the measured time.
        QList<ZuvJsonMap> copy = records;
        pdvSortEvidence(QStringLiteral("PE"), copy);
        pdvFillTable(&grid, columns, pdvEvidenceRows(QStringLiteral("PE"), copy, options, false), {});
    }
    state.counters["records"] = 5000;
}
BENCHMARK(BM_FiveThousandIndividualRecordsListed)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
