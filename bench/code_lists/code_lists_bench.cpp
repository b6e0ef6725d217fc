// A typed code resolved over 100,000 memory rows (found by its padded form, and not found at all),
// and the row picker filtering 50,000 rows for one typed key.
#include "app/local_db/local_db.h"
#include "code_lists/common/zuv_row_picker.h"
#include "code_lists/common/zuv_sifarnik.h"

#include <QApplication>
#include <QLineEdit>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

const char* const kIni = R"(
[TABLE]
TABLE=S_GR
STRUC={{"SIFRA","C",8,0},{"NAZIV","C",60,0},{"DT_LAST","C",19,0}}
INDEX={"SIFRA"}

[TABLE]
TABLE=ERAC
STRUC={{"AUTO","N",10,0},{"SEF_ID","C",40,0}}
INDEX={"SEF_ID"}
)";

AppSession benchSession()
{
    AppSession s;
    s.userId = QStringLiteral("12345");
    s.operId = QStringLiteral("01");
    s.token = QStringLiteral("bench");
    s.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    s.storedFirmId = QStringLiteral("00123");
    s.posGod = QStringLiteral("2026");
    return s;
}

// Left-aligned codes of a list without numbering rules, 100,000 of them.
std::shared_ptr<const SifarnikRamTable> goods()
{
    static const std::shared_ptr<const SifarnikRamTable> table = [] {
        QVector<QStringList> rows;
        rows.reserve(100000);
        for (int i = 0; i < 100000; ++i)
            rows.append({QString::number(i + 1).leftJustified(8, u' '), QStringLiteral("Artikal %1").arg(i + 1), QString()});
        return std::make_shared<const SifarnikRamTable>(
            QStringList{QStringLiteral("sifra"), QStringLiteral("naziv"), QStringLiteral("dt_last")}, std::move(rows),
            QStringLiteral("sifra"));
    }();
    return table;
}

void resolveTyped(benchmark::State& state, const QString& typed)
{
    LocalDb::instance().rememberServerSchema(QStringLiteral("00123"), QString::fromUtf8(kIni));
    const SifarnikRepository repository(benchSession());
    const auto table = goods();
    // The count of codes is made once per loaded table, at its first resolution.
    (void)ZuvSifarnik::resolveRam(repository, QStringLiteral("s_gr"), table, typed);
    for (auto _ : state)
        benchmark::DoNotOptimize(ZuvSifarnik::resolveRam(repository, QStringLiteral("s_gr"), table, typed));
}

void BM_ResolveTypedCodePadded(benchmark::State& state)
{
    resolveTyped(state, QStringLiteral("54321"));
}
BENCHMARK(BM_ResolveTypedCodePadded)->Unit(benchmark::kMicrosecond);

void BM_ResolveUnknownCode(benchmark::State& state)
{
    resolveTyped(state, QStringLiteral("X12"));
}
BENCHMARK(BM_ResolveUnknownCode)->Unit(benchmark::kMicrosecond);

void BM_RowPickerFilterPerKey(benchmark::State& state)
{
    ZuvSifarnikRowsOptions options;
    options.title = QStringLiteral("S_GR");
    options.geometryId = QStringLiteral("sifarnik.s_gr.picker");
    for (int i = 0; i < 50000; ++i)
        options.rows.append({{"sifra", QString::number(i + 1)},
                             {"naziv", QStringLiteral("Artikal broj %1").arg(i + 1)},
                             {"jm", QStringLiteral("kom")}});
    ZuvSifarnikRowsDialog picker(std::move(options));
    picker.resize(760, 624);
    picker.show();
    QApplication::processEvents();
    // Each typed key changes the filter: a text that narrows and one that widens again.
    const QStringList texts{QStringLiteral("broj 4"), QStringLiteral("broj 45"), QStringLiteral("broj 4"),
                            QStringLiteral("roj")};
    int n = 0;
    for (auto _ : state) {
        picker.searchField()->setText(texts[n++ % texts.size()]);
        benchmark::DoNotOptimize(picker.visibleCount());
    }
}
BENCHMARK(BM_RowPickerFilterPerKey)->Unit(benchmark::kMillisecond);

} // namespace
