// An outgoing setup template of 4 × 1,000 entries filling the 8 MiB a template file may have,
// decoded and validated as the setup dialog loads it (goal: under 300 ms).
#include "auto_posting/engine/auto_posting_setup_template.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Times decodeOutgoingSetupTemplate on a text built once, before the loop. autoPostingTemplateText
// writes the rules as text, and largestTemplate then pads it up to kAutoPostingTemplateMaxBytes.
QByteArray largestTemplate()
{
    QJsonArray rules;
    for (const char* type : {"380", "381", "383", "386"}) {
        QJsonArray entries;
        for (int i = 0; i < 1000; ++i)
            entries.append(QJsonObject{{"mode", "L"}, {"category", "S"}, {"rate", "20"}, {"account", QString::number(2000 + i)},
                                       {"side", i % 2 ? "P" : "D"}, {"amount", QString(180, u'n')}, {"condition", QString(180, u'c')},
                                       {"description", "Opis stava"}});
        rules.append(QJsonObject{{"document_type", type}, {"destination", "F"}, {"vnal", "30"}, {"entries", entries}});
    }
    QByteArray text = autoPostingTemplateText(QJsonObject{{"version", 1}, {"rules", rules}}, true);
    // Blanks after the end of a JSON text do not change its content. The text has to be shorter
    // than the limit at this point: a negative difference would add nothing and leave it too long.
    text.append(QByteArray(kAutoPostingTemplateMaxBytes - text.size(), ' '));
    return text;
}

void BM_DecodeLargestOutgoingTemplate(benchmark::State& state)
{
    const QByteArray text = largestTemplate();
    for (auto _ : state) {
        const QVariantMap values = decodeOutgoingSetupTemplate(text);
        benchmark::DoNotOptimize(values);
    }
    // The reported rate counts the padding blanks as well as the rules.
    state.SetBytesProcessed(int64_t(state.iterations()) * text.size());
}
BENCHMARK(BM_DecodeLargestOutgoingTemplate)->Unit(benchmark::kMillisecond);

} // namespace
