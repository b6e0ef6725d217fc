// A hit of the compiled VAT expressions beside a hit of the interpreter's parse cache, on short
// keys of the base derivation (the aim: a compiled hit, with its trim, lookup, counters and clock,
// under 150 ns).

#include "vat/engine/pdv_native_expressions.h"

#include "legacy/interpreter/zuv_value_helpers.h"

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

ZuvValue pair(std::int64_t a, std::int64_t b)
{
    return ZuvValue(zuvNewArray({ZuvValue(ZuvNumber::fromInt(a)), ZuvValue(ZuvNumber::fromInt(b))}));
}

const char* const kKeys[] = {
    "__utP[__utI] := __utExpected",
    "__utP[__utI] := 0",
    "__utCheckTax := __utP[__utI]",
    "__utB[__utI]!=0 .and. __utRates[__utI]<=0",
    "!__utKnown[__utI] .and. __utBooked[__utI]!=0 .and. __utRates[__utI]>0",
};

struct Run
{
    explicit Run(bool compiled)
        : rt({}, {{QStringLiteral("__UTI"), ZuvValue(ZuvNumber::fromInt(1))},
                  {QStringLiteral("__UTEXPECTED"), ZuvValue(ZuvNumber::fromInt(40))},
                  {QStringLiteral("__UTP"), pair(0, 0)},
                  {QStringLiteral("__UTB"), pair(200, 0)},
                  {QStringLiteral("__UTRATES"), pair(20, 10)},
                  {QStringLiteral("__UTBOOKED"), pair(40, 0)},
                  {QStringLiteral("__UTKNOWN"), ZuvValue(zuvNewArray({ZuvValue(false), ZuvValue(false)}))},
                  {QStringLiteral("__UTCHECKTAX"), ZuvValue(ZuvNumber::fromInt(0))}})
        , helpers(rt)
        , context(rt)
    {
        rt.configureExecutionLimits(std::int64_t(1) << 60, std::int64_t(1) << 60);
        if (compiled)
            rt.compiledExpressions = pdvNativeExpressions(context);
    }
    ZuvRuntime rt;
    ZuvValueHelpers helpers;
    PdvNativeContext context;
};

void BM_Expression(benchmark::State& state, bool compiled)
{
    Run run(compiled);
    const QString key = QString::fromLatin1(kKeys[state.range(0)]);
    run.rt.expression(key); // the parse cache filled, the literals made
    for (auto _ : state)
        benchmark::DoNotOptimize(run.rt.expression(key));
    state.counters["compiled_hits"] = double(run.rt.compiledExpressionCount);
    state.SetLabel(key.toStdString());
}

void BM_CompiledHit(benchmark::State& state)
{
    BM_Expression(state, true);
}
BENCHMARK(BM_CompiledHit)->DenseRange(0, 4)->Unit(benchmark::kNanosecond);

void BM_ParseCacheHit(benchmark::State& state)
{
    BM_Expression(state, false);
}
BENCHMARK(BM_ParseCacheHit)->DenseRange(0, 4)->Unit(benchmark::kNanosecond);

} // namespace
