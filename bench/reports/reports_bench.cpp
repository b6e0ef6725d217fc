// Report output speed: an FRP report over a DBF table compiled and drawn to PDF, and an XPR table
// of 10,000 rows fitted to its page.

#include "legacy/data/dbf.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp.h"
#include "legacy/layout/zuv_report_fonts.h"

#include <QFile>
#include <QGuiApplication>
#include <benchmark/benchmark.h>

namespace {

using namespace zuv;

// Measures FRP reports in three cuts, the whole way from DBF bytes to PDF, preparing alone and
// rendering alone, and then the fitting of an XPR table. The DBF bytes and the layout text are
// generated and must agree on the column names. A runtime gets the helpers, the number settings
// and a selected PROMET area before ZuvFrp prepares the layout, and the PDF renderer works from
// the prepared report. The XPR cases skip the runtime and fill a prepared report's settings by
// hand.
constexpr int kRows = 10000;
// Columns whose index leaves 2 when divided by 3 are numeric, so of the ten, 2, 5 and 8 become N2,
// N5 and N8 and the rest are text. dbfBytes and layout both apply this rule and have to change
// together.
constexpr int kColumns = 10;

QByteArray dbfBytes()
{
    QList<ZuvField> fields;
    for (int c = 0; c < kColumns; ++c) {
        if (c % 3 == 2)
            fields.append(ZuvField::from(QStringLiteral("N%1").arg(c), QStringLiteral("N"), 12, 2));
        else
            fields.append(ZuvField::from(QStringLiteral("C%1").arg(c), QStringLiteral("C"), 14, 0));
    }
    std::vector<ZuvRecord> rows;
    rows.reserve(kRows);
    for (int r = 0; r < kRows; ++r) {
        std::vector<ZuvRecordData::Field> values;
        for (int c = 0; c < kColumns; ++c) {
            const ZuvField& f = fields[c];
            // The field decides the kind of value. The numbers go up to 9999 * 100 + 8 = 999908
            // and the longest text, such as Red9999 ~a{9, has 12 characters, so both fit the field
            // widths of 12 and 14.
            if (f.isNumeric())
                values.emplace_back(f.name(), ZuvValue(ZuvNumber::fromInt(r * 100 + c, 2)));
            else
                values.emplace_back(f.name(), ZuvValue(QStringLiteral("Red%1 ~a{%2").arg(r).arg(c)));
        }
        rows.push_back(zuvNewRecord(std::move(values)));
    }
    return ZuvDbfFile::encode(fields, rows);
}

QString layout()
{
    // Four lists in step, one entry per column. Text columns put an empty '' into trans and
    // totals, since leaving it out would shift the entries after it: column 2 gets 'STR_Z(N2, 12,
    // , 2)' and column 3 gets ''.
    QStringList columns, names, trans, totals;
    for (int c = 0; c < kColumns; ++c) {
        const QString name = c % 3 == 2 ? QStringLiteral("N%1").arg(c) : QStringLiteral("C%1").arg(c);
        columns.append(QStringLiteral("'Kolona %1'").arg(c + 1));
        names.append(QLatin1Char('\'') + name + QLatin1Char('\''));
        trans.append(c % 3 == 2 ? QStringLiteral("'STR_Z(%1, 12, , 2)'").arg(name) : QStringLiteral("''"));
        totals.append(c % 3 == 2 ? QLatin1Char('\'') + name + QLatin1Char('\'') : QStringLiteral("''"));
    }
    return QStringLiteral("FONTS={'12.Arial','12.Arial Bold'}\nFONT=0\nTITLE\nTEXT=Pregled #CENTER #F1\nHEADER\n"
                          "TEXT=Strana #[Page] od #[TotalPages] #RIGHT\nBFOOTER\nTEXT=Podno`je\n"
                          "COLUMNS={%1}\nFIELDS={%2}\nTRANS={%3}\nTOTAL={%4}\nBODY=VLINE\n")
        .arg(columns.join(QLatin1Char(',')), names.join(QLatin1Char(',')), trans.join(QLatin1Char(',')),
             totals.join(QLatin1Char(',')));
}

// The number settings a firm's environment defines; a run without them pays for the lookups of
// missing variables in every STR_Z call.
void defineNumberSettings(ZuvRuntime& rt)
{
    rt.context().setPublic(QStringLiteral("FIX_DEC"), ZuvValue(2));
    rt.context().setPublic(QStringLiteral("__CSEP"), ZuvValue("."));
    rt.context().setPublic(QStringLiteral("__CCOMA"), ZuvValue(","));
}

void FrpReportOverDbfToPdf(benchmark::State& state)
{
    const QByteArray bytes = dbfBytes();
    const QString text = layout();
    const ZuvFrpPdf pdf = createZuvReportPdf();
    qint64 pages = 0;
    for (auto _ : state) {
        ZuvRuntime rt;
        ZuvHelpers(rt).registerAll();
        defineNumberSettings(rt);
        // Decoded in the loop, unlike in the two benchmarks below, so reading the table is part of
        // this figure.
        const ZuvDbfTable table = ZuvDbfFile::decode(bytes);
        rt.openArea(QStringLiteral("PROMET"), table.rows);
        rt.select(ZuvValue("PROMET"));
        ZuvFrp frp(rt);
        const ZuvFrpPrepared report = frp.prepare(ZuvValue(text), QStringLiteral("PROMET.FRP"));
        int last = 0;
        // A copy takes the callback, because the callback refers to last, which lives for one
        // pass; a renderer kept across passes would be left with a dangling reference.
        ZuvFrpPdf renderer = pdf;
        renderer.pageProgress = [&last](int page) { last = page; };
        const QByteArray out = renderer.render({report});
        benchmark::DoNotOptimize(out.data());
        pages += last;
    }
    // As a rate, the pages of all passes are divided by the measured time; the counter below is
    // the mean for one pass.
    state.counters["pages/s"] = benchmark::Counter(double(pages), benchmark::Counter::kIsRate);
    state.counters["pages"] = benchmark::Counter(double(pages) / double(state.iterations()));
}
BENCHMARK(FrpReportOverDbfToPdf)->Unit(benchmark::kMillisecond)->MinTime(3.0);

void FrpCompileOnly(benchmark::State& state)
{
    const QByteArray bytes = dbfBytes();
    const ZuvDbfTable table = ZuvDbfFile::decode(bytes);
    const QString text = layout();
    for (auto _ : state) {
        // A fresh runtime for each pass, so its set-up and the helpers' registration are counted
        // with the preparation.
        ZuvRuntime rt;
        ZuvHelpers(rt).registerAll();
        defineNumberSettings(rt);
        rt.openArea(QStringLiteral("PROMET"), table.rows);
        rt.select(ZuvValue("PROMET"));
        ZuvFrp frp(rt);
        const ZuvFrpPrepared report = frp.prepare(ZuvValue(text), QStringLiteral("PROMET.FRP"));
        benchmark::DoNotOptimize(report.rows.size());
    }
}
BENCHMARK(FrpCompileOnly)->Unit(benchmark::kMillisecond);

void FrpRenderOnly(benchmark::State& state)
{
    const QByteArray bytes = dbfBytes();
    ZuvRuntime rt;
    ZuvHelpers(rt).registerAll();
    defineNumberSettings(rt);
    const ZuvDbfTable table = ZuvDbfFile::decode(bytes);
    rt.openArea(QStringLiteral("PROMET"), table.rows);
    rt.select(ZuvValue("PROMET"));
    ZuvFrp frp(rt);
    // Prepared once: the loop renders this same report again and again, with the runtime and frp
    // kept alive around it.
    const ZuvFrpPrepared report = frp.prepare(ZuvValue(layout()), QStringLiteral("PROMET.FRP"));
    const ZuvFrpPdf pdf = createZuvReportPdf();
    for (auto _ : state) {
        const QByteArray out = pdf.render({report});
        benchmark::DoNotOptimize(out.data());
        // ZUV_BENCH_PDF names a file that receives one rendered report, for looking at its pages.
        if (const QString target = qEnvironmentVariable("ZUV_BENCH_PDF"); !target.isEmpty()) {
            // This runs inside the timed loop: with the variable set, the figure includes writing
            // the file, which is replaced in each pass.
            QFile file(target);
            if (file.open(QIODevice::WriteOnly))
                file.write(out);
        }
    }
}
BENCHMARK(FrpRenderOnly)->Unit(benchmark::kMillisecond)->MinTime(3.0);

ZuvValue number(double v)
{
    return ZuvValue(ZuvNumber::fromDouble(v));
}

// A table item of 10,000 rows in a box of the given height: fitting lays it out at falling
// scales until it fits (or, at the smallest scale, gives up).
ZuvFrpPrepared xprTable(double height)
{
    ZuvList rows;
    // The headings are the first row as well as the header entry below, so rows holds 10,001
    // entries.
    rows.push_back(ZuvValue(zuvNewArray({ZuvValue("Šifra"), ZuvValue("Naziv"), ZuvValue("Iznos")})));
    for (int r = 0; r < kRows; ++r)
        rows.push_back(ZuvValue(zuvNewArray({ZuvValue(QString::number(r)), ZuvValue(QStringLiteral("Stavka %1").arg(r)),
                                             ZuvValue(QStringLiteral("%1,00").arg(r))})));
    const ZuvValue item(zuvNewRecord({{"kind", ZuvValue("TABLE")}, {"x", number(0)}, {"y", number(0)}, {"w", number(527)},
                                      {"h", number(height)},
                                      {"cols", ZuvValue(zuvNewArray({ZuvValue(1), ZuvValue(3), ZuvValue(1)}))},
                                      {"rows", ZuvValue(zuvNewArray(rows))}, {"font", ZuvValue("10.Arial")},
                                      {"header", ZuvValue(zuvNewArray({ZuvValue("Šifra"), ZuvValue("Naziv"), ZuvValue("Iznos")}))},
                                      {"fillHeight", ZuvValue(false)}, {"headerFont", ZuvValue()},
                                      {"bodyFont", ZuvValue()}, {"legacy", ZuvValue(false)},
                                      {"headerAlign", ZuvValue(zuvNewArray())}, {"align", ZuvValue(zuvNewArray())}}));
    ZuvFrpPrepared report;
    report.settings.insert(QStringLiteral("_XPR"), ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({item}))})));
    report.settings.insert(QStringLiteral("_FORMAT"), ZuvValue(zuvNewArray({number(595.275590551181), number(841.8897637795275)})));
    report.settings.insert(QStringLiteral("_MARGINS"), ZuvValue(zuvNewArray({ZuvValue(12), ZuvValue(12), ZuvValue(8), ZuvValue(8)})));
    return report;
}

// Rows of 10 points with padding need about 140,000 points at full size; a box of 100,000
// points is reached after some reductions.
void XprTableOf10000RowsFitted(benchmark::State& state)
{
    // The height must be one that the table can be fitted to: render throws when it gives up, and
    // this loop has no handler.
    const ZuvFrpPrepared report = xprTable(100000);
    const ZuvFrpPdf pdf = createZuvReportPdf();
    for (auto _ : state) {
        const QByteArray out = pdf.render({report});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(XprTableOf10000RowsFitted)->Unit(benchmark::kMillisecond);

// The worst case: a box of one page, tried at all thirteen scales before it is refused.
void XprTableOf10000RowsThatCannotFit(benchmark::State& state)
{
    // The 140,000 points needed at full size are some 176 times this box.
    const ZuvFrpPrepared report = xprTable(796);
    const ZuvFrpPdf pdf = createZuvReportPdf();
    for (auto _ : state) {
        try {
            // The throw is the expected result and leads to the next pass. Getting past the
            // handler means the table was drawn, so the run is marked as failed and left with
            // break, as SkipWithError does not leave the loop itself.
            pdf.render({report});
        } catch (const ZuvError&) {
            continue;
        }
        state.SkipWithError("the table fitted");
        break;
    }
}
BENCHMARK(XprTableOf10000RowsThatCannotFit)->Unit(benchmark::kMillisecond);

} // namespace
