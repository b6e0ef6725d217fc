// The text statement readers on a 10,000-item statement, from the file's bytes to the digest, and
// a 300-page statement PDF from its bytes through the layout dispatch.
#include "bank/readers/bank_intesa_ocr.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "bank/readers/bank_text_decoding.h"
#include "bank/readers/bank_txt_reader.h"
#include "bank/readers/bank_xml_reader.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_text_samples.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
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

// A scanned 50-item Intesa statement read through Tesseract, against the bare Tesseract runs on
// the same cells (kept by a wrapper during an untimed first reading): the counters give both times
// and the reader's share on top of the bare runs.
void OcrScan50Items(benchmark::State& state)
{
    if (QProcess::execute(QStringLiteral("tesseract"), {QStringLiteral("--version")}) != 0) {
        state.SkipWithError("tesseract is not installed");
        return;
    }
    zuv::test::BankSampleStatement statement;
    statement.account = zuv::test::bankSampleAccount(160, 5160);
    statement.number = QStringLiteral("15");
    statement.date = QStringLiteral("2024-03-05");
    statement.pib = QStringLiteral("101234567");
    statement.companyName = QStringLiteral("PREDUZECE SIPAK DOO");
    statement.openingMinor = 12'345'678;
    for (int i = 0; i < 50; ++i) {
        zuv::test::BankSampleItem item;
        item.partnerName = QStringLiteral("KUPAC %1").arg(i + 1);
        item.partnerAccount = zuv::test::bankSampleAccount(205, 1000 + i);
        item.description = QStringLiteral("UPLATA RACUNA %1").arg(i + 1);
        item.paymentCode = QString::number(221 + i % 70);
        item.reference = QStringLiteral("97-%1").arg(1234 + i);
        item.valueDate = statement.date;
        (i % 3 == 0 ? item.debitMinor : item.creditMinor) = 10'000 + 137 * i;
        statement.items.append(item);
    }
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("scan.pdf"));
    {
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(zuv::test::bankSampleImagePdf(zuv::test::bankSampleIntesaScan(statement).pages));
    }
    const QString kept = dir.filePath(QStringLiteral("cells"));
    QDir().mkpath(kept);
    const QString wrapper = dir.filePath(QStringLiteral("keep"));
    {
        QFile script(wrapper);
        script.open(QIODevice::WriteOnly);
        script.write("#!/bin/sh\nname=$(basename \"$1\")\ncp \"$1\" \"" + kept.toUtf8() + "/$name\"\nshift\n"
                     "printf '%s\\n' \"$@\" > \"" + kept.toUtf8() + "/$name.args\"\nexec tesseract \"" + kept.toUtf8()
                     + "/$name\" \"$@\"\n");
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("NVX_TESSERACT_EXE", wrapper.toUtf8());
    zuv::readImageBankPdf(path);
    qunsetenv("NVX_TESSERACT_EXE");

    // The bare runs: the same cells and arguments, straight to Tesseract.
    QElapsedTimer bare;
    bare.start();
    const QStringList cells = QDir(kept).entryList({QStringLiteral("*.bmp")}, QDir::Files);
    for (const QString& cell : cells) {
        QFile args(kept + u'/' + cell + QStringLiteral(".args"));
        args.open(QIODevice::ReadOnly);
        QProcess process;
        process.start(QStringLiteral("tesseract"),
                      QStringList{kept + u'/' + cell} + QString::fromUtf8(args.readAll()).split(u'\n', Qt::SkipEmptyParts));
        process.waitForFinished(-1);
    }
    const double bareMs = double(bare.elapsed());

    double readerMs = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        benchmark::DoNotOptimize(zuv::readImageBankPdf(path).digest());
        readerMs = double(timer.elapsed());
    }
    state.counters["cells"] = double(cells.size());
    state.counters["bare_tesseract_ms"] = bareMs;
    state.counters["reader_ms"] = readerMs;
    state.counters["reader_share_pct"] = 100.0 * (readerMs - bareMs) / bareMs;
}
BENCHMARK(OcrScan50Items)->Unit(benchmark::kMillisecond)->Iterations(1);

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
