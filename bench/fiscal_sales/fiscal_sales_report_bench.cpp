// The RI-ZUZ tables report over the most receipts an export holds: 100,000 source receipts, one row
// each, every page's footer numbered against all pages.
#include "fiscal/sales/fiscal_sales_export.h"
#include "fiscal/sales_import/fiscal_sales_report.h"

#include <benchmark/benchmark.h>

namespace {

// Times the making of one PDF report from the largest number of receipts an export may hold. One
// receipt, with its tax, item and payment, is parsed from a short text and then copied, each copy
// getting its own number from 1 upwards, so the amounts and dates are the same throughout. The
// list is made once before the loop, and the loop covers the building of the report alone.
QList<zuv::FiscalReceipt> hundredThousandReceipts()
{
    const QString xml = QStringLiteral(
        "<ArrayOfInvoice><Invoice><InvoiceNumber>AB12CD34-EF56GH78-1</InvoiceNumber><TIN>100000001</TIN>"
        "<SDCTime_ServerTimeZone>05.03.2024. 7:05:09</SDCTime_ServerTimeZone><InvoiceType>Normal</InvoiceType>"
        "<TransactionType>Sale</TransactionType><TotalAmount>120.00</TotalAmount><TaxItems><T><Label>A</Label><Rate>20</Rate>"
        "<Amount>20.00</Amount></T></TaxItems><Items><I><Name>Hleb</Name><Quantity>1</Quantity><UnitPrice>120</UnitPrice>"
        "<TotalAmount>120.00</TotalAmount><Labels><L>A</L></Labels></I></Items><Payments><P><Amount>120.00</Amount>"
        "<PaymentType>Cash</PaymentType></P></Payments></Invoice></ArrayOfInvoice>");
    const zuv::FiscalReceipt one = zuv::FiscalSalesExport::read(xml).invoices.value(0);
    QList<zuv::FiscalReceipt> receipts;
    receipts.reserve(zuv::kFiscalSalesMaxReceipts);
    for (int i = 0; i < zuv::kFiscalSalesMaxReceipts; ++i) {
        zuv::FiscalReceipt r = one;
        r.pfr = QStringLiteral("AB12CD34-EF56GH78-%1").arg(i + 1);
        receipts.append(std::move(r));
    }
    return receipts;
}

void TablesReportOf100000Receipts(benchmark::State& state)
{
    // The copies are made here, outside the loop, so the time per run does not include them.
    const QList<zuv::FiscalReceipt> receipts = hundredThousandReceipts();
    qsizetype bytes = 0;
    for (auto _ : state) {
        const QByteArray pdf = zuv::buildFiscalSalesTablesReport(false, QStringLiteral("Demo firma d.o.o."), QStringLiteral("01.03.2024 — 31.03.2024"),
                                                                 receipts);
        // The size is kept from run to run, and the last one is reported as MB of 1,000,000 bytes,
        // beside the time.
        bytes = pdf.size();
        benchmark::DoNotOptimize(pdf.constData());
    }
    state.counters["MB"] = double(bytes) / 1e6;
}
BENCHMARK(TablesReportOf100000Receipts)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
