// The text statement readers on a 10,000-item statement, from the file's bytes to the digest.
#include "bank/readers/bank_text_decoding.h"
#include "bank/readers/bank_txt_reader.h"
#include "bank/readers/bank_xml_reader.h"
#include "testing/bank/bank_text_samples.h"

#include <benchmark/benchmark.h>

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

} // namespace

BENCHMARK_MAIN();
