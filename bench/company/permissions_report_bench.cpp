// "Izveštaj" of "Dozvole operaterima" for 100 linked operators: the A4 document built and every
// page rendered at the preview's 110 dpi, with the peak memory. The limit is 3 s.

#include "../bench_memory.h"
#include "admin/company/operator_permissions_report.h"

#include <QBuffer>
#include <QImage>
#include <QPdfDocument>
#include <benchmark/benchmark.h>

using namespace zuv;
using namespace zuv::admin;

namespace {

// Ids run from 00 to 99, which exactly fills the two-digit width. Operators and links carry the
// same oper_id, so each operator has one link. The rights vary by row: even and odd numbers get
// different apl texts, and the 34 numbers divisible by 3 get a komer value.
OperatorPermissionsData hundredOperators()
{
    OperatorPermissionsData data;
    data.firmId = QStringLiteral("00123");
    data.firm = {{"naziv", "Demo Trgovina d.o.o."}, {"pib", "100000001"}, {"mesto", "Beograd"}};
    for (int i = 0; i < 100; ++i) {
        const QString id = QStringLiteral("%1").arg(i, 2, 10, QChar(u'0'));
        data.operators.append({{"oper_id", id}, {"fullname", QStringLiteral("Operater %1").arg(i)}, {"email", id + "@firma.rs"}});
        data.links.append({{"oper_id", id},
                           {"apl", i % 2 ? "RFe" : "Rrx"},
                           {"komer", i % 3 ? "" : " 1"},
                           {"sif_prava", OperatorLinkRow::forNewLink(id, "RFKZrfeox", "RFe", false, i % 2 == 0).codeListRightsText()}});
    }
    return data;
}

void BM_PermissionsReportOf100Operators(benchmark::State& state)
{
    const OperatorPermissionsData data = hundredOperators();
    int pages = 0;
    // Reset after the data is ready, so that a peak reached while building it does not enter
    // peak_MiB.
    bench::resetPeak();
    for (auto _ : state) {
        const QByteArray pdf = buildOperatorPermissionsPdf(data, state.range(0) != 0);
        // Declared before the document that reads from it, so it is destroyed after the document.
        QBuffer buffer;
        buffer.setData(pdf);
        buffer.open(QIODevice::ReadOnly);
        QPdfDocument document;
        document.load(&buffer);
        pages = document.pageCount();
        for (int p = 0; p < pages; ++p) {
            const QSizeF points = document.pagePointSize(p);
            // A PDF point is 1/72 inch, so an A4 page of about 595 by 842 points becomes 909 by
            // 1286 pixels.
            const QImage image = document.render(p, (points * 110.0 / 72.0).toSize());
            benchmark::DoNotOptimize(image.constBits());
        }
    }
    state.counters["pages"] = pages;
    state.counters["peak_MiB"] = bench::peakMegabytes();
    state.SetLabel(state.range(0) ? "a page per operator; limit 3 s" : "blocks one after another; limit 3 s");
}

BENCHMARK(BM_PermissionsReportOf100Operators)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace
