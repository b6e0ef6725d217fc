#include "erac/sef_invoice_consistency.h"

#include <QHash>

namespace zuv::SefInvoiceConsistency {

namespace {

struct Sums
{
    ZuvDecimal taxable;
    ZuvDecimal tax;
};

// Insertion-ordered: the first key that fails decides the message.
struct GroupTable
{
    QList<QString> order;
    QHash<QString, Sums> sums;

    void add(const SefTaxCategory& category, const ZuvDecimal& taxable, const ZuvDecimal& tax)
    {
        const QString key = category.key(4);
        auto it = sums.find(key);
        if (it == sums.end()) {
            order.append(key);
            it = sums.insert(key, {});
        }
        it->taxable = it->taxable + taxable;
        it->tax = it->tax + tax;
    }
    Sums at(const QString& key) const { return sums.value(key); }
    ZuvDecimal total() const
    {
        ZuvDecimal sum;
        for (const Sums& entry : sums)
            sum = sum + entry.taxable + entry.tax;
        return sum;
    }
};

GroupTable group(const QList<SefTaxSubtotal>& subtotals)
{
    GroupTable table;
    for (const SefTaxSubtotal& subtotal : subtotals)
        table.add(subtotal.category, subtotal.taxableAmount, subtotal.taxAmount);
    return table;
}

void expectEqual(const ZuvDecimal& a, const ZuvDecimal& b, const char* message)
{
    if (a.toFixed(2) != b.toFixed(2))
        throw ZuvInvoiceFormatError(QString::fromUtf8(message));
}

QList<QString> keysOf(std::initializer_list<const GroupTable*> tables)
{
    QList<QString> keys;
    QSet<QString> seen;
    for (const GroupTable* table : tables)
        for (const QString& key : table->order)
            if (!seen.contains(key)) {
                seen.insert(key);
                keys.append(key);
            }
    return keys;
}

} // namespace

void check(const SefAdvanceExtension* advances, const QList<SefInvoiceLine>& lines,
    const QList<SefTaxSubtotal>& subtotals, const SefDocumentTotals& totals)
{
    GroupTable byLines;
    for (const SefInvoiceLine& line : lines)
        byLines.add(line.category, line.netAmount().rounded(2), line.vatAmount.rounded(2));
    const GroupTable recapitulation = group(subtotals);
    for (const QString& key : keysOf({&byLines, &recapitulation})) {
        expectEqual(byLines.at(key).taxable, recapitulation.at(key).taxable,
            "Osnovica stavki nije usaglašena po poreskoj kategoriji");
        expectEqual(byLines.at(key).tax, recapitulation.at(key).tax, "PDV stavki nije usaglašen po poreskoj kategoriji");
    }
    if (!advances)
        return;

    QList<SefTaxSubtotal> used;
    for (const SefAdvance& advance : advances->advances())
        used += advance.subtotals();
    const GroupTable advanceGroups = group(used);
    const GroupTable remaining = group(advances->remainingSubtotals());
    for (const QString& key : keysOf({&recapitulation, &advanceGroups, &remaining})) {
        const Sums full = recapitulation.at(key);
        const Sums advance = advanceGroups.at(key);
        const Sums rest = remaining.at(key);
        expectEqual(full.taxable - advance.taxable, rest.taxable, "Preostala osnovica avansa nije usaglašena po kategoriji");
        expectEqual(full.tax - advance.tax, rest.tax, "Preostali PDV avansa nije usaglašen po kategoriji");
    }
    expectEqual(advanceGroups.total(), totals.prepaid, "Iskorišćeni avansi se ne slažu sa plaćenim iznosom računa");
    expectEqual(remaining.total(), totals.payable, "Preostali avansni međuzbirovi se ne slažu sa iznosom za uplatu");
    expectEqual(advances->netAmount(), totals.lineExtension, "Neto iznos u avansnoj ekstenziji nije usaglašen");
    expectEqual(advances->grossRemaining(), totals.payable, "Bruto preostali iznos nije usaglašen");
    expectEqual(advances->payableRemaining(), totals.payable, "Preostali iznos za uplatu nije usaglašen");
}

} // namespace zuv::SefInvoiceConsistency
