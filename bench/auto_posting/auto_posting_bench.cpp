// The engine's hot paths: reading a large UBL invoice (a 12 MiB file of 5,000 lines) and evaluating
// a schema of 10 entries on an invoice of 200 lines (2,000 fresh sandboxed runtimes), and the goods
// proposal of the 5,000-line invoice against 50,000 articles; the decode of the goods table set; the
// targets of a batch over the local order headers.
#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/engine/auto_posting_local_stock.h"
#include "auto_posting/engine/auto_posting_local_targets.h"
#include "goods/posting/posting_data.h"

#include <QJsonArray>
#include <QJsonObject>

#include <QDate>

#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// Times five steps of invoice posting on generated data: parsing the XML, evaluating a financial
// rule, proposing a goods document, decoding JSON tables and resolving order targets. largeInvoice
// builds the XML for the first three; the second and third parse it before their loop and hand the
// parsed record on, so that only the step under test is timed. The codes in the invoice, the rule
// and the tables have to agree, since a changed code could make a lookup miss and the benchmark
// measure another path. Results go to DoNotOptimize so that the timed work is not removed.
QByteArray largeInvoice(int lines, qsizetype targetBytes)
{
    QByteArray head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Invoice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:Invoice-2\" "
        "xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\" "
        "xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\">"
        "<cbc:ID>UF-1</cbc:ID><cbc:IssueDate>2026-03-02</cbc:IssueDate><cbc:InvoiceTypeCode>380</cbc:InvoiceTypeCode>"
        "<cbc:DocumentCurrencyCode>RSD</cbc:DocumentCurrencyCode>"
        "<cac:AccountingSupplierParty><cac:Party><cbc:EndpointID>101234567</cbc:EndpointID></cac:Party>"
        "</cac:AccountingSupplierParty>";
    // The totals follow from the fixed line values of 100.00 net and 20% tax: 5,000 lines give a
    // base of 500000.00, a tax of 100000.00 and 600000.00 to pay. A change to the line amounts
    // below has to be carried into these products.
    const QByteArray base = QByteArray::number(lines * 100) + ".00";
    const QByteArray tax = QByteArray::number(lines * 20) + ".00";
    head += "<cac:TaxTotal><cbc:TaxAmount currencyID=\"RSD\">" + tax + "</cbc:TaxAmount><cac:TaxSubtotal>"
            "<cbc:TaxableAmount currencyID=\"RSD\">" + base + "</cbc:TaxableAmount><cbc:TaxAmount currencyID=\"RSD\">" + tax
            + "</cbc:TaxAmount><cac:TaxCategory><cbc:ID>S</cbc:ID><cbc:Percent>20</cbc:Percent></cac:TaxCategory>"
              "</cac:TaxSubtotal></cac:TaxTotal><cac:LegalMonetaryTotal><cbc:TaxExclusiveAmount currencyID=\"RSD\">"
            + base + "</cbc:TaxExclusiveAmount><cbc:TaxInclusiveAmount currencyID=\"RSD\">" + QByteArray::number(lines * 120)
            + ".00</cbc:TaxInclusiveAmount><cbc:PayableAmount currencyID=\"RSD\">" + QByteArray::number(lines * 120)
            + ".00</cbc:PayableAmount></cac:LegalMonetaryTotal>";
    // The 20 bytes set aside cover the 10 bytes of the closing Invoice tag, and the division
    // rounds down, so the padded document does not exceed targetBytes. That holds while one line's
    // own markup fits in perLine. lines must not be zero.
    const qsizetype perLine = (targetBytes - head.size() - 20) / lines;
    QByteArray xml = head;
    for (int i = 1; i <= lines; ++i) {
        // The line adds up: 2 pieces at 52.50 less the allowance of 5.00 give the 100.00 stated as
        // its net amount.
        QByteArray line = "<cac:InvoiceLine><cbc:ID>" + QByteArray::number(i)
                          + "</cbc:ID><cbc:InvoicedQuantity unitCode=\"H87\">2</cbc:InvoicedQuantity>"
                            "<cbc:LineExtensionAmount currencyID=\"RSD\">100.00</cbc:LineExtensionAmount>"
                            "<cac:AllowanceCharge><cbc:ChargeIndicator>false</cbc:ChargeIndicator>"
                            "<cbc:Amount currencyID=\"RSD\">5.00</cbc:Amount></cac:AllowanceCharge><cac:Item><cbc:Description>";
        // The seller's article code is A and the line number, such as A12. The goods benchmark
        // builds its partner links on the same codes, so the two have to change together.
        const QByteArray tail = "</cbc:Description><cbc:Name>Artikal " + QByteArray::number(i)
                                + "</cbc:Name><cac:SellersItemIdentification><cbc:ID>A" + QByteArray::number(i)
                                + "</cbc:ID></cac:SellersItemIdentification><cac:ClassifiedTaxCategory><cbc:ID>S</cbc:ID>"
                                  "<cbc:Percent>20</cbc:Percent></cac:ClassifiedTaxCategory></cac:Item><cac:Price>"
                                  "<cbc:PriceAmount currencyID=\"RSD\">52.50</cbc:PriceAmount></cac:Price></cac:InvoiceLine>";
        // Filler inside the description brings the line to perLine bytes. The tail is built first
        // because its length, which varies with the digits of i, has to be subtracted. When the
        // markup alone is longer, the filler is empty and the document outgrows its target.
        line += QByteArray(std::max<qsizetype>(0, perLine - line.size() - tail.size()), 'x') + tail;
        xml += line;
    }
    return xml + "</Invoice>";
}

void ParseLargeInvoice(benchmark::State& state)
{
    // The size stays 1,024 bytes under the parser's own limit, close to the largest input.
    const QByteArray xml = largeInvoice(5000, AutoPostingLocalEngine::kMaxXmlBytes - 1024);
    // Base64 makes the text a third longer than the XML. Encoding it here keeps that cost out of
    // the timing.
    ZuvRecord input = apMap({{"xml_base64", QString::fromLatin1(xml.toBase64())}, {"source", "SEF"}});
    for (auto _ : state) {
        ZuvRecord doc = AutoPostingLocalEngine::parse(input);
        benchmark::DoNotOptimize(doc);
    }
    // The size of the XML before base64, reported as a plain figure and not as a rate.
    state.counters["bytes"] = double(xml.size());
}
BENCHMARK(ParseLargeInvoice)->Unit(benchmark::kMillisecond);

void EvaluateTenEntriesOnTwoHundredLines(benchmark::State& state)
{
    // The fixed markup of a line takes somewhat under 700 bytes, so 900 a line leaves room for
    // filler and the file comes close to 180,000 bytes.
    const QByteArray xml = largeInvoice(200, 200 * 900);
    const ZuvRecord doc =
        AutoPostingLocalEngine::parse(apMap({{"xml_base64", QString::fromLatin1(xml.toBase64())}, {"source", "SEF"}}));
    ZuvList entries;
    // Five debit entries on account 5400 and five credit entries on 4350. The formulas divide by 5
    // so that the five entries of a side share its sum, apart from rounding.
    for (int i = 0; i < 10; ++i) {
        const bool debit = i < 5;
        entries.emplace_back(apMap({{"account", debit ? "5400" : "4350"}, {"side", debit ? "D" : "P"},
                                    {"amount", debit ? "ROUND(nOsn / 5, 2)" : "INT_MP((nIzn + nPor - nRab) / 5)"},
                                    {"condition", "nOsn > 0 and cKat == 'S'"}, {"mode", "L"}}));
    }
    const ZuvRecord rule = apMap({{"id", 1}, {"vnal", "20"}, {"entries", apList(std::move(entries))}});
    // The tables hold just the codes the rule uses: both accounts and the vnal 20.
    const ZuvRecord tables = apMap({{"S_KP", apList({ZuvValue(apMap({{"SIFRA", "5400"}})), ZuvValue(apMap({{"SIFRA", "4350"}}))})},
                                    {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", "20"}}))})}});
    const ZuvRecord input = apMap({{"apl", "F"}});
    for (auto _ : state) {
        ZuvRecord body = AutoPostingLocalEngine::financial(input, doc, rule, tables);
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(EvaluateTenEntriesOnTwoHundredLines)->Unit(benchmark::kMillisecond);

void GoodsProposalOfALargeInvoice(benchmark::State& state)
{
    // As many lines as in the parse benchmark but a smaller file, since the parsing is not timed
    // here.
    const QByteArray xml = largeInvoice(5000, 5000 * 900);
    const ZuvRecord doc =
        AutoPostingLocalEngine::parse(apMap({{"xml_base64", QString::fromLatin1(xml.toBase64())}, {"source", "SEF"}}));
    ZuvList articles;
    // MATBR is 86 and the number padded to 11 digits, 13 characters in total: article 7 gets
    // 8600000000007. T20 is the code of the S_TBR rows below.
    for (int i = 1; i <= 50000; ++i)
        articles.emplace_back(apMap({{"SIFRA", QStringLiteral("R%1").arg(i)}, {"NAZIV", QStringLiteral("Roba %1").arg(i)},
                                     {"MATBR", QStringLiteral("86%1").arg(i, 11, 10, QChar(u'0'))}, {"FAX", "T20"},
                                     {"TEL", "KOM"}}));
    ZuvList links;
    // Line code A1 leads to article R7, A2 to R14 and A5000 to R35000, so the linked articles
    // exist among the 50,000 and lie spread over the list. SIFPP is written as in S_PP, with four
    // leading spaces.
    for (int i = 1; i <= 5000; ++i)
        links.emplace_back(apMap({{"SIFPP", "    7"}, {"SIFRA", QStringLiteral("R%1").arg(i * 7)}, {"SIFRA2", QStringLiteral("A%1").arg(i)}}));
    // The rows are tied together by their codes: PIB 101234567 is the supplier's EndpointID in the
    // XML, 01U joins the rule's warehouse 01 and document kind U, and the T20 row of type P has
    // the 20% of the invoice lines. The dates in 2024 lie before the invoice's issue date of
    // 2026-03-02.
    const ZuvRecord tables = apMap({
        {"S_PP", apList({ZuvValue(apMap({{"SIFRA", "    7"}, {"PIB", "101234567"}}))})},
        {"S_ROBA", apList(std::move(articles))},
        {"S_ROBA_PP", apList(std::move(links))},
        {"S_MAG", apList({ZuvValue(apMap({{"SIFRA", "01"}}))})},
        {"S_MAG_D", apList({ZuvValue(apMap({{"TIP", "D"}, {"SIFRA", "01U"}, {"FAX", "U  P     N"}, {"TEL", "            1"}}))})},
        {"S_TBR", apList({ZuvValue(apMap({{"TIP", "*"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}})),
                          ZuvValue(apMap({{"TIP", "P"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}, {"STOPA", 20}}))})},
        {"S_PO", apList({ZuvValue(apMap({{"TIP", "P"}, {"STATUS", ""}, {"DATUM", QDate(2024, 1, 1)}})),
                         ZuvValue(apMap({{"TIP", "P"}, {"STATUS", "*"}, {"DATUM", QDate(2024, 1, 1)}, {"RBR", 1}, {"ADRESA", "I_CENA1"}}))})},
        {"FGLOBAL", apList({ZuvValue(apMap({{"ID", "*"}, {"GSW_BARKOD", "T"}}))})},
    });
    const ZuvRecord rule = apMap({{"destination", "R"}, {"vnal", "KAL"}, {"warehouse", "01"}, {"document_kind", "U"}, {"stock_sign", "1"}});
    const ZuvRecord input = apMap({{"source", "SEF"}, {"apl", "R"}, {"stock_settings", ZuvValue(apMap())}});
    for (auto _ : state) {
        ZuvRecord body = AutoPostingLocalStock::prepare(input, doc, rule, tables, apMap());
        benchmark::DoNotOptimize(body);
    }
}
BENCHMARK(GoodsProposalOfALargeInvoice)->Unit(benchmark::kMillisecond);

// The code lists as they arrive for a goods proposal (tagged numbers and dates), decoded once.
void DecodeGoodsTableSet(benchmark::State& state)
{
    QJsonArray articles;
    // Three values of an article are tagged objects, so the 50,000 articles bring 150,000 of them
    // beside the plain strings. The price repeats every 900 articles, between 0.50 and 899.50.
    for (int i = 1; i <= 50000; ++i)
        articles.append(QJsonObject{{"sifra", QStringLiteral("R%1").arg(i)}, {"naziv", QStringLiteral("Roba %1").arg(i)},
                                    {"matbr", QStringLiteral("86%1").arg(i, 11, 10, QChar(u'0'))}, {"fax", "T20"},
                                    {"tel", "KOM"}, {"posta", QJsonObject{{"$number", "1.000"}}},
                                    {"cena", QJsonObject{{"$number", QStringLiteral("%1.50").arg(i % 900)}}},
                                    {"dt_last", QJsonObject{{"$date", "2026-01-05"}}}});
    QJsonArray partners;
    // The code is right-aligned in five characters and the PIB is 1 with eight digits: partner 7
    // gets four spaces and a 7, and 100000007. Partners hold plain strings only.
    for (int i = 1; i <= 20000; ++i)
        partners.append(QJsonObject{{"sifra", QStringLiteral("%1").arg(i, 5)}, {"naziv", QStringLiteral("Partner %1").arg(i)},
                                    {"pib", QStringLiteral("1%1").arg(i, 8, 10, QChar(u'0'))}, {"id", ""},
                                    {"konto_k", ""}});
    const QJsonObject tables{{"S_ROBA", articles}, {"S_PP", partners}};
    for (auto _ : state) {
        ZuvValue decoded = decodePosting(tables);
        benchmark::DoNotOptimize(decoded);
    }
}
BENCHMARK(DecodeGoodsTableSet)->Unit(benchmark::kMillisecond);

// The targets of a 200-document batch resolved over 20,000 local order headers of 20 order kinds.
void LocalTargetsOverTwentyThousandHeaders(benchmark::State& state)
{
    std::vector<PostingOrderHeader> headers;
    headers.reserve(20000);
    // The 20 kinds, 10 to 29, get the numbers 1 to 1000 each. The day wraps after 360 headers, so
    // a higher number does not mean a later day: kind 10 has number 18 on 2026-12-07 and number 19
    // back on 2026-01-01.
    for (int i = 0; i < 20000; ++i) {
        const QDate day = QDate(2026, 1, 1).addDays(i % 360);
        // The steps 7 and 3 share no factor with 20, so headers with Z and headers with false turn
        // up in all the kinds.
        headers.push_back({QString::number(10 + i % 20), QString::number(1 + i / 20).rightJustified(5, u' '),
                           day.toString(Qt::ISODate), i % 7 == 0 ? QStringLiteral("Z") : QString(), i % 3 != 0});
    }
    // The documents below all have destination F, so one key serves them.
    const QHash<QString, std::vector<PostingOrderHeader>> byDestination{{QStringLiteral("F"), headers}};
    ZuvList documents;
    // Ten documents fall on each kind. The method alternates in step with the kind, so even kinds
    // such as 10 are asked for by date and odd ones such as 11 by last.
    for (int i = 0; i < 200; ++i) {
        const QString day = QDate(2026, 3, 1).addDays(i % 60).toString(Qt::ISODate);
        documents.push_back(ZuvValue(apMap({{"destination", "F"}, {"vnal", QString::number(10 + i % 20)}, {"source", "SEF"},
                                            {"datum", day}, {"document_date", day},
                                            {"order_method", i % 2 ? "last" : "date"}})));
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(localPostingTargets(documents, byDestination));
}
BENCHMARK(LocalTargetsOverTwentyThousandHeaders)->Unit(benchmark::kMillisecond);

} // namespace
