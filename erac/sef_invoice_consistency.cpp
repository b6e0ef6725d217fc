/*
 * Checks that the amounts of an invoice agree with one another and throws ZuvInvoiceFormatError at
 * the first that do not; returning normally is the passing result. Lines, VAT subtotals and
 * advances are summed into tables by tax category, which are then compared category by category at
 * two decimals. The full check runs the line check first and goes on to the advances only when
 * there is an extension.
 */
#include "erac/sef_invoice_consistency.h"

#include <QHash>
#include <QSet>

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
    // Kept beside the hashes because QHash iterates in no defined order.
    QList<QString> order;
    QHash<QString, Sums> sums;
    // Holds the first category seen for a key; its rate drives the VAT rule and its text goes into
    // the error message.
    QHash<QString, SefTaxCategory> categories;

    void add(const SefTaxCategory& category, const ZuvDecimal& taxable, const ZuvDecimal& tax)
    {
        // checkLines marks bad groups with the same key(4), and the two must stay alike or its
        // lookup would miss them.
        const QString key = category.key(4);
        auto it = sums.find(key);
        if (it == sums.end()) {
            order.append(key);
            it = sums.insert(key, {});
            categories.insert(key, category);
        }
        it->taxable = it->taxable + taxable;
        it->tax = it->tax + tax;
    }
    // A key this table lacks gives an empty Sums, so a category present on one side only is still
    // compared.
    Sums at(const QString& key) const { return sums.value(key); }
    ZuvDecimal total() const
    {
        // Adds bases and VAT together, giving a gross amount to set against the document's totals.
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

// Equality is that of the two-decimal text, so 10.001 and 10.00 agree.
void expectEqual(const ZuvDecimal& a, const ZuvDecimal& b, const char* message)
{
    if (a.toFixed(2) != b.toFixed(2))
        throw ZuvInvoiceFormatError(QString::fromUtf8(message));
}

// The union in order of first appearance: tables with A, B and then B, C give A, B, C.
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

QString categoryName(const SefTaxCategory& category)
{
    QString name = category.id() + QLatin1Char(' ') + category.percent().toFixed(2) + QLatin1String(" %");
    if (!category.reasonCode().isEmpty())
        name += QLatin1Char(' ') + category.reasonCode();
    return name;
}

// The bound is strict: a difference of 0.99 passes, 1.00 does not.
bool withinOneUnit(const ZuvDecimal& a, const ZuvDecimal& b)
{
    ZuvDecimal difference = a - b;
    if (difference.sign() < 0)
        difference = -difference;
    return difference.compareTo(ZuvDecimal::fromInteger(1)) < 0;
}

// A line's VAT may differ from its own base × rate by the cent its rounding takes, no more.
bool lineVatFits(const SefInvoiceLine& line)
{
    // With a base of 100.00 at 20 % the VAT is 20.00, so a line stating 20.01 fits and 20.02 does
    // not.
    const ZuvDecimal exact = (line.netAmount() * line.category.percent()).divide(ZuvDecimal::fromInteger(100));
    ZuvDecimal difference = line.vatAmount.rounded(2) - exact;
    if (difference.sign() < 0)
        difference = -difference;
    return difference.compareTo(ZuvDecimal::parse(QStringLiteral("0.01"))) <= 0;
}

} // namespace

void checkLines(const QList<SefInvoiceLine>& lines, const QList<SefTaxSubtotal>& subtotals)
{
    GroupTable byLines;
    QSet<QString> lineOff; // groups with a line whose VAT is not its base × rate
    for (const SefInvoiceLine& line : lines) {
        // Each line is rounded before it is added, so three bases of 0.333 make 0.99 and not 1.00.
        byLines.add(line.category, line.netAmount().rounded(2), line.vatAmount.rounded(2));
        // One such line marks its whole category, even if another line's error would cancel it in
        // the sum.
        if (!lineVatFits(line))
            lineOff.insert(line.category.key(4));
    }
    const GroupTable recapitulation = group(subtotals);
    for (const QString& key : keysOf({&byLines, &recapitulation})) {
        const Sums fromLines = byLines.at(key);
        const Sums fromRows = recapitulation.at(key);
        expectEqual(fromLines.taxable, fromRows.taxable, "Osnovica stavki nije usaglašena po poreskoj kategoriji");
        const auto row = recapitulation.categories.constFind(key);
        // The key came from one of the two tables, so when the subtotals lack it the lines must
        // have it and the dereference is valid.
        const SefTaxCategory& category =
            row != recapitulation.categories.constEnd() ? *row : *byLines.categories.constFind(key);
        // One rule, exact to the cent: the category's VAT is its base × rate rounded once, or,
        // where the firm rounds line by line, exactly the sum of its lines' VAT, as long as that
        // stays within the less than one unit of base × rate that SEF's rules allow (BR-S-09,
        // BR-CO-17). Nothing in between passes, nor a line whose own VAT is not its base × rate.
        const QString tax = fromRows.tax.toFixed(2);
        const ZuvDecimal wholeVat = (fromRows.taxable.rounded(2) * category.percent()).divide(ZuvDecimal::fromInteger(100));
        const QString whole = wholeVat.toFixed(2);
        const QString ofLines = fromLines.tax.toFixed(2);
        // Three lines of 10.03 at 20 % carry 2.01 each, 6.03 together, while the base 30.09 gives
        // 6.02. A subtotal of 6.02 passes as the whole and 6.03 as the sum of lines; 6.04 matches
        // neither and is refused.
        const bool perLine = tax == ofLines && withinOneUnit(fromLines.tax.rounded(2), wholeVat.rounded(2));
        if ((tax == whole || perLine) && !lineOff.contains(key))
            continue;
        // The detailed message is for a subtotal that repeats its lines' sum but not base × rate.
        // Other failures, such as a subtotal matching the rate while one line is off, get the
        // general one.
        if (tax != whole && tax == ofLines)
            throw ZuvInvoiceFormatError(QStringLiteral("PDV kategorije %1 iznosi %2, a osnovica %3 × stopa daje %4")
                                            .arg(categoryName(category), tax, fromRows.taxable.toFixed(2), whole));
        throw ZuvInvoiceFormatError(QStringLiteral("PDV stavki nije usaglašen po poreskoj kategoriji"));
    }
}

void check(const SefAdvanceExtension* advances, const QList<SefInvoiceLine>& lines,
    const QList<SefTaxSubtotal>& subtotals, const SefDocumentTotals& totals)
{
    checkLines(lines, subtotals);
    if (!advances)
        return;

    // Subtotals of all advances go into one list, so a category used by several advances is summed
    // in one group.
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
        // With a base of 100, of which advances took 30, the remaining subtotal must state 70; VAT
        // follows the same subtraction.
        expectEqual(full.taxable - advance.taxable, rest.taxable, "Preostala osnovica avansa nije usaglašena po kategoriji");
        expectEqual(full.tax - advance.tax, rest.tax, "Preostali PDV avansa nije usaglašen po kategoriji");
    }
    // Both totals include VAT: an advance of 30 with 6 VAT needs a prepaid amount of 36.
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
    // Continuing that example, 30 from the advances and 70 remaining must give a line total of
    // 100.
    expectEqual(advanceNet + advances->netAmount(), totals.lineExtension, "Neto iznos u avansnoj ekstenziji nije usaglašen");
    // Gross and payable remainders are each held to the same payable total as the remaining
    // subtotals above, so all three must agree.
    expectEqual(advances->grossRemaining(), totals.payable, "Bruto preostali iznos nije usaglašen");
    expectEqual(advances->payableRemaining(), totals.payable, "Preostali iznos za uplatu nije usaglašen");
}

} // namespace zuv::SefInvoiceConsistency
