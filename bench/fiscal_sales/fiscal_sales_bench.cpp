// The fiscal sales import on the largest exports it takes: reading a 30,000,000-byte export,
// refusing one receipt too many, planning 100,000 receipts into one document each, a period
// change over them, and shrinking a 30 MB export for the wire.
#include "fiscal/sales/fiscal_sales_export.h"
#include "fiscal/sales/fiscal_sales_model.h"
#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales/fiscal_sales_transport.h"

#include <QJsonObject>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

namespace {

// A small valid receipt; the smallest a register prints is about 420 bytes, so the 30,000,000-byte
// limit holds about 70,000 of them, never 100,000.
QString receipt(int number)
{
    // The number goes into the invoice number and also picks the day, 1 to 28, so that it is valid
    // in any month: receipt 30 gets 1 + 30 % 28 = 3, written 03.03.2024.
    return QStringLiteral("<Invoice><InvoiceNumber>AB12CD34-EF56GH78-%1</InvoiceNumber><TIN>100000001</TIN>"
                          "<SDCTime_ServerTimeZone>%2.03.2024. 7:05:09</SDCTime_ServerTimeZone><InvoiceType>Normal</InvoiceType>"
                          "<TransactionType>Sale</TransactionType><TotalAmount>120.00</TotalAmount><TaxItems><T><Label>A</Label>"
                          "<Rate>20</Rate><Amount>20.00</Amount></T></TaxItems><Items><I><Name>Hleb</Name><Quantity>1</Quantity>"
                          "<UnitPrice>120</UnitPrice><TotalAmount>120.00</TotalAmount><Labels><L>A</L></Labels></I></Items></Invoice>\n")
        .arg(number)
        .arg(1 + number % 28, 2, 10, QChar(u'0'));
}

// Receipts up to the byte limit.
const QString& fullExport()
{
    // Built on the first call and kept, so the reading and the gzip benchmark share one text and
    // neither builds it inside its loop.
    static const QString xml = [] {
        QString text = QStringLiteral("<ArrayOfInvoice>\n");
        const QString closing = QStringLiteral("</ArrayOfInvoice>\n");
        for (int i = 1;; ++i) {
            const QString next = receipt(i);
            // The closing tag is counted before a receipt is accepted, so the finished text never
            // passes the limit. QString counts UTF-16 units, which equal bytes here because the
            // text is pure ASCII. This break is the loop's one way out.
            if (text.size() + next.size() + closing.size() > zuv::kFiscalSalesMaxBytes)
                break;
            text += next;
        }
        return text + closing;
    }();
    return xml;
}

void ReadExportOf30MB(benchmark::State& state)
{
    const QString& xml = fullExport();
    qsizetype receipts = 0;
    for (auto _ : state) {
        const zuv::FiscalSalesExport e = zuv::FiscalSalesExport::readReviewed(xml);
        receipts = e.invoices.size();
        benchmark::DoNotOptimize(e.xmlHash);
    }
    rusage usage{};
    // The peak is that of the whole process since its start, so it includes the export text itself
    // and whatever benchmarks ran earlier. Linux gives ru_maxrss in KiB, hence the division by
    // 1024 for MiB.
    getrusage(RUSAGE_SELF, &usage);
    state.counters["receipts"] = double(receipts);
    state.counters["MB"] = double(xml.toUtf8().size()) / 1e6;
    state.counters["peak_MiB"] = double(usage.ru_maxrss) / 1024;
}
BENCHMARK(ReadExportOf30MB)->Unit(benchmark::kMillisecond)->Iterations(3);

void RefuseOneReceiptTooMany(benchmark::State& state)
{
    QString xml = QStringLiteral("<ArrayOfInvoice>");
    // The <= makes one receipt more than the limit. At about 73 characters each, 100,001 of them
    // take some 7.3 million, far below the byte limit, so it is the count that gets the export
    // refused.
    for (int i = 0; i <= zuv::kFiscalSalesMaxReceipts; ++i)
        xml += QStringLiteral("<Invoice><InvoiceNumber>AB12CD34-EF56GH78-%1</InvoiceNumber></Invoice>").arg(i);
    xml += QStringLiteral("</ArrayOfInvoice>");
    for (auto _ : state) {
        try {
            zuv::FiscalSalesExport::readReviewed(xml);
        } catch (const zuv::FiscalSalesFormatError& error) {
            // The refusal arrives as an exception, so its throwing and catching are part of the
            // measured time.
            benchmark::DoNotOptimize(error.message());
        }
    }
}
BENCHMARK(RefuseOneReceiptTooMany)->Unit(benchmark::kMillisecond);

// Makes the largest export by copying one parsed receipt, because a text with 100,000 full
// receipts would pass the byte limit. Amounts, items and taxes stay those of receipt(1); the
// number and the dates are set anew for each copy.
zuv::FiscalSalesExport hundredThousand()
{
    zuv::FiscalSalesExport e;
    // The export is assembled in memory, not read from a text, so the hash field is filled
    // directly with 64 characters.
    e.xmlHash = QString(64, u'a');
    const zuv::FiscalReceipt one = zuv::FiscalSalesExport::read(QStringLiteral("<ArrayOfInvoice>") + receipt(1) + QStringLiteral("</ArrayOfInvoice>")).invoices[0];
    e.invoices.reserve(zuv::kFiscalSalesMaxReceipts);
    for (int i = 0; i < zuv::kFiscalSalesMaxReceipts; ++i) {
        zuv::FiscalReceipt r = one;
        r.pfr = QStringLiteral("AB12CD34-EF56GH78-%1").arg(i);
        r.date = QStringLiteral("2024-03-%1").arg(1 + i % 28, 2, 10, QChar(u'0'));
        // The time stamp is derived from the date just set, so the two never name different days.
        // For i = 30 they are 2024-03-03 and 2024-03-03T07:05:09.000.
        r.dateTime = r.date + QStringLiteral("T07:05:09.000");
        e.invoices.append(std::move(r));
    }
    return e;
}

void PlanOneDocumentPerReceipt(benchmark::State& state)
{
    const zuv::FiscalSalesExport e = hundredThousand();
    zuv::ZuvJsonMap stored;
    // This option asks for a document per receipt, which gives the plan as many groups as it can
    // have.
    stored.set("by_receipt", true);
    const zuv::FiscalSalesOptions options(stored);
    for (auto _ : state) {
        // The arguments fit the receipts made above: AB12CD34 is the first part of every pfr,
        // 100000001 is their TIN and 2024 the year of their dates.
        const zuv::FiscalSalesPlan plan = zuv::FiscalSalesPlan::build(e, {{"AB12CD34", "01"}}, options, "100000001", std::nullopt, {},
                                                                      std::nullopt, "2024");
        benchmark::DoNotOptimize(plan.groups.size());
    }
    // Counting receipts as items lets the report show receipts per second next to the time per
    // plan.
    state.SetItemsProcessed(state.iterations() * e.invoices.size());
}
BENCHMARK(PlanOneDocumentPerReceipt)->Unit(benchmark::kMillisecond)->Iterations(3);

// What a keystroke in the period field recomputes: the receipts of the chosen registers and days.
void PeriodChange(benchmark::State& state)
{
    // The receipts lie on days 1 to 28 and all belong to the one chosen register, so here it is
    // the period, from the 5th to the 20th, that leaves some out.
    const zuv::FiscalSalesExport e = hundredThousand();
    for (auto _ : state)
        benchmark::DoNotOptimize(zuv::fiscalSalesSelectedReceipts(e.invoices, {QStringLiteral("AB12CD34")}, "2024-03-05", "2024-03-20").size());
}
BENCHMARK(PeriodChange)->Unit(benchmark::kMillisecond);

void GzipForTheWire(benchmark::State& state)
{
    // The arguments, and the export inside them, are ready before the loop, which leaves the
    // transport step as the timed work.
    const zuv::ZuvJsonMap arguments = zuv::ZuvJsonMap().set(QStringLiteral("xml"), fullExport());
    for (auto _ : state)
        benchmark::DoNotOptimize(zuv::fiscalSalesTransport(arguments));
}
BENCHMARK(GzipForTheWire)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
