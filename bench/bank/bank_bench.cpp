// The text statement readers on a 10,000-item statement, from the file's bytes to the digest, and
// a 300-page statement PDF from its bytes through the layout dispatch.
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "bank/readers/bank_text_decoding.h"
#include "bank/readers/bank_txt_reader.h"
#include "bank/readers/bank_xml_reader.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_text_samples.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

constexpr int kItems = 10'000;

const zuv::test::BankSampleStatement& statement()
{
    static const zuv::test::BankSampleStatement sample = zuv::test::bankSampleStatement(kItems);
    return sample;
}

void TxtReadWithDigest(benchmark::State& state)
{
    const QByteArray bytes = zuv::test::bankSampleEncode(zuv::test::bankSampleTxt(statement()),
                                                         zuv::test::BankSampleEncoding::Windows1250);
    for (auto _ : state) {
        const zuv::BankStatement read = zuv::BankTxtReader::read(zuv::decodeBankText(bytes));
        benchmark::DoNotOptimize(read.digest());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(TxtReadWithDigest)->Unit(benchmark::kMillisecond);

template <QString (*Xml)(const zuv::test::BankSampleStatement&)>
void XmlReadWithDigest(benchmark::State& state)
{
    const QByteArray bytes = zuv::test::bankSampleEncode(Xml(statement()), zuv::test::BankSampleEncoding::Utf8);
    for (auto _ : state) {
        const zuv::BankStatement read = zuv::BankXmlReader::read(zuv::decodeBankText(bytes));
        read.validateArithmetic();
        benchmark::DoNotOptimize(read.digest());
    }
    state.SetItemsProcessed(state.iterations() * kItems);
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK_TEMPLATE(XmlReadWithDigest, &zuv::test::bankSampleGenericXml)->Name("XmlGenericReadWithDigest")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(XmlReadWithDigest, &zuv::test::bankSampleAddikoXml)->Name("XmlAddikoReadWithDigest")->Unit(benchmark::kMillisecond);
BENCHMARK_TEMPLATE(XmlReadWithDigest, &zuv::test::bankSampleIntesaXml)->Name("XmlIntesaReadWithDigest")->Unit(benchmark::kMillisecond);

// 5,992 items on 300 pages of the Raiffeisen layout (12 rows on the first page, 20 on the others). Peak memory is the process's
// largest resident size so far, in MiB.
void PdfLoadAndDispatch300Pages(benchmark::State& state)
{
    const zuv::test::BankSampleStatement sample = zuv::test::bankSampleStatement(5992, 265);
    const QByteArray pdf = zuv::test::bankSamplePdf(zuv::test::bankSampleRaiffeisen(sample, zuv::test::BankRaiffeisenBreak::None, 12, 20).pages);
    for (auto _ : state) {
        const QList<zuv::BankPdfPage> pages = zuv::loadBankPdfBytes(pdf, QStringLiteral("izvod.pdf"));
        const zuv::BankStatement statement = zuv::BankPdfReader::read(pages);
        benchmark::DoNotOptimize(statement.digest());
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
    state.counters["pdf_MiB"] = double(pdf.size()) / (1 << 20);
    state.SetItemsProcessed(state.iterations() * 5992);
    state.counters["pages"] = double(zuv::loadBankPdfBytes(pdf, QStringLiteral("izvod.pdf")).size());
}
BENCHMARK(PdfLoadAndDispatch300Pages)->Unit(benchmark::kMillisecond)->Iterations(3);

// The MT940 layout joins every page's body into one tall page: the same load and dispatch on about
// 300 pages must stay within twice the time of the Raiffeisen statement, not grow quadratically.
void PdfMt940LoadAndDispatch300Pages(benchmark::State& state)
{
    const zuv::test::BankSampleStatement sample = zuv::test::bankSampleStatement(int(state.range(0)), 170);
    const QByteArray pdf = zuv::test::bankSamplePdf(zuv::test::bankSampleMt940(sample).pages);
    qsizetype pages = 0;
    for (auto _ : state) {
        const QList<zuv::BankPdfPage> loaded = zuv::loadBankPdfBytes(pdf, QStringLiteral("izvod.pdf"));
        pages = loaded.size();
        const zuv::BankStatement statement = zuv::BankPdfReader::read(loaded);
        benchmark::DoNotOptimize(statement.digest());
    }
    state.counters["pages"] = double(pages);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(PdfMt940LoadAndDispatch300Pages)->Arg(1200)->Arg(4800)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

// The PDF writer of the synthetic statements draws with Qt's fonts, which need an application.
int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
