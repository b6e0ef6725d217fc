#include "erac/sef_invoice_consistency.h"

#include <QHash>

#include <algorithm>

namespace zuv::SefInvoiceConsistency {

namespace {

struct Sums
{
    ZuvDecimal taxable;
    ZuvDecimal tax;
    int count = 0; // lines or rows added
};

// Insertion-ordered: the first key that fails decides the message.
struct GroupTable
{
    QList<QString> order;
    QHash<QString, Sums> sums;
    QHash<QString, SefTaxCategory> categories;

    void add(const SefTaxCategory& category, const ZuvDecimal& taxable, const ZuvDecimal& tax)
    {
        const QString key = category.key(4);
        auto it = sums.find(key);
        if (it == sums.end()) {
            order.append(key);
            it = sums.insert(key, {});
            categories.insert(key, category);
        }
        it->taxable = it->taxable + taxable;
        it->tax = it->tax + tax;
        ++it->count;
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

// Each line's VAT is rounded to the cent on its own, so a category's VAT may differ from its base
// times its rate by up to a cent a line; SEF itself allows less than one currency unit.
ZuvDecimal roundingAllowance(int lines)
{
    const ZuvDecimal allowance = ZuvDecimal::fromInteger(lines) * ZuvDecimal::parse(QStringLiteral("0.01"));
    const ZuvDecimal ceiling = ZuvDecimal::parse(QStringLiteral("0.99"));
    return allowance.compareTo(ceiling) > 0 ? ceiling : allowance;
}

bool withinAllowance(const ZuvDecimal& a, const ZuvDecimal& b, int lines)
{
    ZuvDecimal difference = a.rounded(2) - b.rounded(2);
    if (difference.sign() < 0)
        difference = -difference;
    return difference.compareTo(roundingAllowance(lines)) <= 0;
}

QString categoryName(const SefTaxCategory& category)
{
    QString name = category.id() + QLatin1Char(' ') + category.percent().toFixed(2) + QLatin1String(" %");
    if (!category.reasonCode().isEmpty())
        name += QLatin1Char(' ') + category.reasonCode();
    return name;
}

} // namespace

void checkLines(const QList<SefInvoiceLine>& lines, const QList<SefTaxSubtotal>& subtotals)
{
    GroupTable byLines;
    for (const SefInvoiceLine& line : lines)
        byLines.add(line.category, line.netAmount().rounded(2), line.vatAmount.rounded(2));
    const GroupTable recapitulation = group(subtotals);
    for (const QString& key : keysOf({&byLines, &recapitulation})) {
        const Sums fromLines = byLines.at(key);
        const Sums fromRows = recapitulation.at(key);
        expectEqual(fromLines.taxable, fromRows.taxable, "Osnovica stavki nije usaglašena po poreskoj kategoriji");
        // The recapitulation may state the category's own VAT (base × rate) instead of the sum
        // of the lines' rounded amounts.
        if (!withinAllowance(fromLines.tax, fromRows.tax, std::max(fromLines.count, 1)))
            throw ZuvInvoiceFormatError(QStringLiteral("PDV stavki nije usaglašen po poreskoj kategoriji"));
        const auto row = recapitulation.categories.constFind(key);
        const SefTaxCategory& category =
            row != recapitulation.categories.constEnd() ? *row : *byLines.categories.constFind(key);
        const ZuvDecimal expected =
            (fromRows.taxable.rounded(2) * category.percent()).divide(ZuvDecimal::fromInteger(100)).rounded(2);
        if (!withinAllowance(fromRows.tax, expected, std::max(fromLines.count, 1)))
            throw ZuvInvoiceFormatError(QStringLiteral("PDV kategorije %1 iznosi %2, a osnovica %3 × stopa daje %4")
                                            .arg(categoryName(category), fromRows.tax.toFixed(2),
                                                fromRows.taxable.toFixed(2), expected.toFixed(2)));
    }
}

void check(const SefAdvanceExtension* advances, const QList<SefInvoiceLine>& lines,
    const QList<SefTaxSubtotal>& subtotals, const SefDocumentTotals& totals)
{
    checkLines(lines, subtotals);
    if (!advances)
        return;

    QList<SefTaxSubtotal> used;
    for (const SefAdvance& advance : advances->advances())
        used += advance.subtotals();
    const GroupTable recapitulation = group(subtotals);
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
    // The extension's net is what remains after the advances: with their bases it makes the whole.
    ZuvDecimal advanceNet;
    for (const SefTaxSubtotal& subtotal : used)
        advanceNet = advanceNet + subtotal.taxableAmount;
    ZuvDecimal remainingNet;
    for (const SefTaxSubtotal& subtotal : advances->remainingSubtotals())
        remainingNet = remainingNet + subtotal.taxableAmount;
    expectEqual(advances->netAmount(), remainingNet, "Neto iznos u avansnoj ekstenziji nije usaglašen");
    expectEqual(advanceNet + advances->netAmount(), totals.lineExtension, "Neto iznos u avansnoj ekstenziji nije usaglašen");
    expectEqual(advances->grossRemaining(), totals.payable, "Bruto preostali iznos nije usaglašen");
    expectEqual(advances->payableRemaining(), totals.payable, "Preostali iznos za uplatu nije usaglašen");
}

} // namespace zuv::SefInvoiceConsistency
