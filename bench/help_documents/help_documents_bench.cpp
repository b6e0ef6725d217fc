// A long help document: fifty pages of text, ten pictures of about 800 KiB and a table of
// 1,000 rows by 20 columns. Writing it as RTF, reading its exact document back, reading 2 MiB of
// word-processor RTF and drawing it as PDF (peak memory reported).
#include "bench/bench_memory.h"
#include "ui/help/document/zuv_aop_rtf.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_json.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_help_table.h"

#include <QBuffer>
#include <QImage>
#include <QRandomGenerator>
#include <benchmark/benchmark.h>

namespace zuv {
namespace {

// Returns the picture as a data URI. Base64 writes three bytes as four characters, so the text is
// a third longer than the PNG.
QString picture(int seed)
{
    // Noise does not compress: 480 × 440 pixels of it make a PNG of about 800 KiB.
    QImage image(480, 440, QImage::Format_RGB32);
    // A fixed seed gives the same pixels in every run, which keeps results comparable, while a
    // different seed per page makes the pictures differ.
    QRandomGenerator random(quint32(seed + 1));
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(image.scanLine(y));
        // Format_RGB32 expects the top byte to be 0xff, so it is set over the random bits.
        for (int x = 0; x < image.width(); ++x)
            line[x] = random.generate() | 0xff000000u;
    }
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", 0);
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

// Arguments are taken by value and moved on, so a long picture text or table given as a temporary
// is not copied.
ZuvDocValue op(ZuvDocValue insert, ZuvDocMap attributes = {})
{
    return ZuvHelpDocument::operation(std::move(insert), std::move(attributes));
}

// The document is built on the first call and shared by reference afterwards. The benchmarks call
// this before their loops, so the building is never timed.
const ZuvDocList& longDocument()
{
    static const ZuvDocList delta = [] {
        ZuvDocList out;
        ZuvHelpTable table;
        // One width for each of the 20 columns; the count must match the cells added per row
        // below.
        for (int c = 0; c < 20; ++c)
            table.widths.append(450);
        for (int r = 0; r < 1000; ++r) {
            ZuvHelpTable::Row row;
            for (int c = 0; c < 20; ++c)
                row.push_back({op(QStringLiteral("%1/%2\n").arg(r).arg(c))});
            table.rows.push_back(std::move(row));
        }
        for (int page = 0; page < 50; ++page) {
            ZuvDocMap heading;
            heading.set(QStringLiteral("header"), 2);
            out.push_back(op(QStringLiteral("Poglavlje %1").arg(page + 1)));
            // The header attribute goes on the line break and not on the title text, since a delta
            // keeps line formats on the newline that ends the line.
            out.push_back(op(QStringLiteral("\n"), heading));
            for (int p = 0; p < 12; ++p) {
                ZuvDocMap bold;
                bold.set(QStringLiteral("bold"), true);
                out.push_back(op(QStringLiteral("Važno: "), bold));
                out.push_back(op(QStringLiteral("Knjiženje dokumenta u robnom i finansijskom knjigovodstvu, čšćžđ. ").repeated(4)
                                 + u'\n'));
            }
            // Pages 0, 5 and so on to 45 get a picture, ten in all. Page 25 has both a picture and
            // the table.
            if (page % 5 == 0)
                out.push_back(op(ZuvDocMap().set(QStringLiteral("image"), picture(page))));
            if (page == 25)
                out.push_back(op(table.embed()));
            out.push_back(op(QStringLiteral("\f")));
        }
        out.push_back(op(QStringLiteral("\n")));
        return out;
    }();
    return delta;
}

void writeRtf(benchmark::State& state)
{
    const ZuvDocList& delta = longDocument();
    qsizetype size = 0;
    for (auto _ : state)
        size = ZuvAopRtf::encode(delta).size();
    state.counters["MiB"] = double(size) / (1024 * 1024);
}
BENCHMARK(writeRtf)->Unit(benchmark::kMillisecond);

void readExactRtf(benchmark::State& state)
{
    // The input is the encoder's own output, made once outside the loop, so only decoding is
    // timed.
    const QString rtf = ZuvAopRtf::encode(longDocument());
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvAopRtf::decode(rtf).size());
}
BENCHMARK(readExactRtf)->Unit(benchmark::kMillisecond);

void readWordProcessorRtf(benchmark::State& state)
{
    QString rtf = QStringLiteral("{\\rtf1\\ansi{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl;\\red255\\green0\\blue0;}");
    int row = 0;
    while (rtf.size() < 2 * 1024 * 1024) {
        rtf += QStringLiteral("\\pard\\plain\\f0\\fs24 Obi\\u269?an tekst {\\b podebljano} i \\cf1 crveno\\cf0 .\\par\n");
        // After every 40th paragraph comes a table row of two cells, so the reader also has to
        // switch between text and tables.
        if (++row % 40 == 0)
            rtf += QStringLiteral("\\trowd\\cellx3000\\cellx9000 a\\cell b\\cell\\row\n");
    }
    // Closes the group opened by {\rtf1, after the loop has passed the size limit.
    rtf += u'}';
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvAopRtf::decode(rtf).size());
}
BENCHMARK(readWordProcessorRtf)->Unit(benchmark::kMillisecond);

void buildPdf(benchmark::State& state)
{
    ZuvDocMap document;
    document.set(QStringLiteral("title"), QStringLiteral("Dugačko uputstvo"));
    document.set(QStringLiteral("delta"), ZuvDocValue(longDocument()));
    const ZuvDocValue value(std::move(document));
    ZuvHelpPdf::build(value); // warm: faces read and measured once
    // Reset after the warming build, so the peak comes from the three measured ones.
    bench::resetPeak();
    qsizetype size = 0;
    for (auto _ : state)
        size = ZuvHelpPdf::build(value).size();
    state.counters["peak_MiB"] = bench::peakMegabytes();
    state.counters["MiB"] = double(size) / (1024 * 1024);
}
BENCHMARK(buildPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace zuv
