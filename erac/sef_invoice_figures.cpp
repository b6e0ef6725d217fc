/*
 * Recomputes the amounts of an invoice or credit note from its XML and returns the first one that
 * does not follow from the others. Control enters at problem(), which runs check(); that sends
 * each line through lineProblem(), sums the lines into one Group per category code and rate, sets
 * the tax breakdown against those groups, and ends with the VAT and document totals. The order of
 * the checks decides which sentence the caller gets. A malformed number anywhere is thrown as
 * Unreadable and becomes a sentence in problem().
 */
#include "erac/sef_invoice_figures.h"

#include "erac/sef_invoice_model.h"
#include "platform/decimal/zuv_decimal.h"
#include "platform/sef_units.h"

#include <QHash>
#include <QList>

#include <cstring>

namespace zuv::SefInvoiceFigures {

namespace {

// A figure the XML does not hold as a decimal ends the check with its own sentence.
struct Unreadable
{
};

// Drops the namespace prefix, so "cbc:ID" and "ID" both give "ID" and lookups do not depend on the
// prefixes a document chose. The pointer leads into the node's own name and lives as long as the
// document.
const char* localName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// Looks at direct children and takes the first match. A missing element gives an empty node, which
// has no children either, so nested calls can run through absent elements without a check at each
// step.
pugi::xml_node child(const pugi::xml_node& node, const char* name)
{
    for (pugi::xml_node c : node.children())
        if (std::strcmp(localName(c), name) == 0)
            return c;
    return {};
}

QList<pugi::xml_node> children(const pugi::xml_node& node, const char* name)
{
    QList<pugi::xml_node> found;
    for (pugi::xml_node c : node.children())
        if (std::strcmp(localName(c), name) == 0)
            found.append(c);
    return found;
}

QString text(const pugi::xml_node& node)
{
    return QString::fromUtf8(node.child_value()).trimmed();
}

// An absent element counts as zero, which lets optional amounts enter the sums below. An element
// that is present must parse, and both parse errors become Unreadable so that callers need no
// error path of their own.
ZuvDecimal amount(const pugi::xml_node& node)
{
    if (!node)
        return {};
    try {
        return ZuvDecimal::parse(text(node));
    } catch (const ZuvDecimalFormatError&) {
        throw Unreadable{};
    } catch (const ZuvDecimalRangeError&) {
        throw Unreadable{};
    }
}

bool equal(const ZuvDecimal& a, const ZuvDecimal& b)
{
    return a.toFixed(2) == b.toFixed(2);
}

// Multiplies first and rounds once at the end: 33.33 at 20 % is 666.60 / 100 = 6.666, giving 6.67.
ZuvDecimal ofRate(const ZuvDecimal& base, const ZuvDecimal& percent)
{
    return (base * percent).divide(ZuvDecimal::fromInteger(100)).rounded(2);
}

// A category as the lines and the breakdown both name it: its code and its rate.
QString keyOf(const pugi::xml_node& category)
{
    // Four fixed decimals make a rate written as 20 and one written as 20.00 the same key,
    // "S|20.0000".
    return text(child(category, "ID")) + QLatin1Char('|') + amount(child(category, "Percent")).toFixed(4);
}

// The lines fill the first two sums, the breakdown the rest. A category that only one side names
// keeps zero on the other, so the base comparison in check() catches it unless its amount is zero
// too.
struct Group
{
    ZuvDecimal lineNet;
    ZuvDecimal lineVat; // each line's base × rate, rounded on its own
    ZuvDecimal taxable;
    int breakdowns = 0;
};

// One line as its own figures give it: a unit SEF knows, no rate in a category without VAT, and
// its amount the quantity times the price, less its discounts and with its charges.
std::optional<QString> lineProblem(const pugi::xml_node& line, bool credit)
{
    const QString id = text(child(line, "ID"));
    const pugi::xml_node quantityNode = child(line, credit ? "CreditedQuantity" : "InvoicedQuantity");
    const QString unit = QString::fromUtf8(quantityNode.attribute("unitCode").value()).trimmed();
    if (!isSefUnitCode(unit))
        return QStringLiteral("Stavka %1: jedinica mere %2 nije iz SEF šifarnika jedinica mere").arg(id, unit);
    const pugi::xml_node category = child(child(line, "Item"), "ClassifiedTaxCategory");
    const ZuvDecimal percent = amount(child(category, "Percent"));
    if (SefTaxCategory::carriesNoVat(text(child(category, "ID"))) && !percent.isZero())
        return QStringLiteral("Stavka %1: kategorija %2 ne nosi PDV, a data je stopa %3 %")
            .arg(id, text(child(category, "ID")), percent.toFixed(2));
    if (text(child(category, "ID")) == QLatin1String("S") && !SefTaxCategory::isVatRate(percent))
        return QStringLiteral("Stavka %1: kategorija S nosi stopu PDV-a od 20 % ili 10 %, a data je %2 %").arg(id, percent.toFixed(2));
    const pugi::xml_node price = child(line, "Price");
    ZuvDecimal base = amount(child(price, "BaseQuantity"));
    // The price may hold for several units: 10 pieces at 50 per 100 give 5.00. An absent or zero
    // base quantity becomes 1, which also keeps the division below from dividing by zero.
    if (base.isZero())
        base = ZuvDecimal::fromInteger(1);
    ZuvDecimal expected = (amount(quantityNode) * amount(child(price, "PriceAmount"))).divide(base).rounded(2);
    for (const pugi::xml_node& change : children(line, "AllowanceCharge")) {
        const ZuvDecimal value = amount(child(change, "Amount"));
        const bool charge = text(child(change, "ChargeIndicator")) == QLatin1String("true");
        expected = charge ? expected + value : expected - value;
        // A percent of a base, where both are stated, gives the amount.
        const pugi::xml_node factor = child(change, "MultiplierFactorNumeric");
        const pugi::xml_node of = child(change, "BaseAmount");
        // The amount is already in the expected sum by now; without both a percent and a base
        // there is just nothing to recompute it from.
        if (!factor || !of)
            continue;
        // This is the discount's or charge's own percent and hides the line's VAT rate of the same
        // name until the loop body ends.
        const ZuvDecimal percent = amount(factor);
        if (const std::optional<ZuvDecimal> given = SefInvoiceLine::discountApart(percent, value, amount(of)))
            return QStringLiteral("Stavka %1: %2 %3 nije %4 % od %5 (%6)")
                .arg(id, charge ? QStringLiteral("doplata") : QStringLiteral("popust"), value.toFixed(2), percent.toFixed(2),
                    amount(of).toFixed(2), given->toFixed(2));
    }
    const ZuvDecimal net = amount(child(line, "LineExtensionAmount"));
    if (!equal(net, expected))
        return QStringLiteral("Stavka %1: iznos %2 nije količina × cena − popust (%3)").arg(id, net.toFixed(2), expected.toFixed(2));
    return std::nullopt;
}

std::optional<QString> check(const pugi::xml_node& root)
{
    const bool credit = std::strcmp(localName(root), "CreditNote") == 0;
    const QString currency = text(child(root, "DocumentCurrencyCode"));
    QHash<QString, Group> groups;
    ZuvDecimal lineTotal;
    for (const pugi::xml_node& line : children(root, credit ? "CreditNoteLine" : "InvoiceLine")) {
        const ZuvDecimal net = amount(child(line, "LineExtensionAmount"));
        const pugi::xml_node category = child(child(line, "Item"), "ClassifiedTaxCategory");
        if (const std::optional<QString> wrong = lineProblem(line, credit))
            return wrong;
        Group& group = groups[keyOf(category)];
        group.lineNet = group.lineNet + net;
        // Rounded per line, so it can differ from the VAT of the summed base: three lines of 0.33
        // at 20 % give 3 × 0.07 = 0.21, while 0.99 gives 0.20.
        group.lineVat = group.lineVat + ofRate(net, amount(child(category, "Percent")));
        lineTotal = lineTotal + net;
    }
    pugi::xml_node taxTotal;
    // A document may state its VAT in a second currency as well; the total in the document
    // currency is the one compared. If none matches, the node stays empty and reads as no
    // subtotals and zero VAT.
    for (const pugi::xml_node& total : children(root, "TaxTotal"))
        if (QString::fromUtf8(child(total, "TaxAmount").attribute("currencyID").value()) == currency)
            taxTotal = total;
    const QList<pugi::xml_node> subtotals = children(taxTotal, "TaxSubtotal");
    // A full pass before any comparison, because two subtotals may share a key and the base and
    // count of a group are complete only after the last one.
    for (const pugi::xml_node& subtotal : subtotals) {
        Group& group = groups[keyOf(child(subtotal, "TaxCategory"))];
        group.taxable = group.taxable + amount(child(subtotal, "TaxableAmount"));
        ++group.breakdowns;
    }
    for (const pugi::xml_node& subtotal : subtotals) {
        const pugi::xml_node category = child(subtotal, "TaxCategory");
        const ZuvDecimal tax = amount(child(subtotal, "TaxAmount"));
        if (SefTaxCategory::carriesNoVat(text(child(category, "ID")))
            && (!tax.isZero() || !amount(child(category, "Percent")).isZero()))
            return QStringLiteral("PDV kategorije %1 mora biti 0, a iznosi %2 po stopi %3 %")
                .arg(text(child(category, "ID")), tax.toFixed(2), amount(child(category, "Percent")).toFixed(2));
    }
    for (const Group& group : groups)
        if (!equal(group.lineNet, group.taxable))
            return QStringLiteral("Osnovica stavki nije usaglašena po poreskoj kategoriji");
    ZuvDecimal vat;
    for (const pugi::xml_node& subtotal : subtotals) {
        const pugi::xml_node category = child(subtotal, "TaxCategory");
        const Group& group = groups[keyOf(category)];
        const ZuvDecimal taxable = amount(child(subtotal, "TaxableAmount"));
        const ZuvDecimal tax = amount(child(subtotal, "TaxAmount"));
        const ZuvDecimal percent = amount(child(category, "Percent"));
        const ZuvDecimal whole = ofRate(taxable, percent);
        // Adds the VAT as stated, not as recomputed, so a category accepted on its lines' VAT also
        // agrees with the document's VAT total.
        vat = vat + tax;
        // The lines' own VAT only within the less than one unit of base × rate SEF's rules allow.
        ZuvDecimal apart = group.lineVat - whole;
        if (apart.sign() < 0)
            apart = -apart;
        // With the 0.21 and 0.20 from three lines of 0.33, a stated 0.21 passes here, being 0.01
        // apart. Where several subtotals share the key, the group's line VAT cannot be split among
        // them, so each must equal its own base × rate.
        const bool perLine = group.breakdowns == 1 && equal(tax, group.lineVat) && apart.compareTo(ZuvDecimal::fromInteger(1)) < 0;
        if (equal(tax, whole) || perLine)
            continue;
        QString name = text(child(category, "ID")) + QLatin1Char(' ') + percent.toFixed(2) + QStringLiteral(" %");
        if (const QString reason = text(child(category, "TaxExemptionReasonCode")); !reason.isEmpty())
            name += QLatin1Char(' ') + reason;
        return QStringLiteral("PDV kategorije %1 iznosi %2, a osnovica %3 × stopa daje %4")
            .arg(name, tax.toFixed(2), taxable.toFixed(2), whole.toFixed(2));
    }
    if (!equal(amount(child(taxTotal, "TaxAmount")), vat))
        return QStringLiteral("PDV valute računa nije usaglašen");
    const pugi::xml_node totals = child(root, "LegalMonetaryTotal");
    const ZuvDecimal exclusive = amount(child(totals, "TaxExclusiveAmount"));
    const ZuvDecimal inclusive = amount(child(totals, "TaxInclusiveAmount"));
    // Both amounts must equal the sum of the lines; no document-level discount or charge enters
    // this comparison.
    if (!equal(amount(child(totals, "LineExtensionAmount")), lineTotal) || !equal(exclusive, lineTotal))
        return QStringLiteral("Zbir stavki se ne slaže sa neto iznosom računa");
    if (!equal(inclusive, exclusive + vat))
        return QStringLiteral("Bruto iznos se ne slaže sa osnovicom i PDV-om");
    // Absent prepaid and rounding amounts are zero here: 120.00 less 50.00 prepaid leaves 70.00 to
    // pay.
    const ZuvDecimal payable = inclusive - amount(child(totals, "PrepaidAmount")) + amount(child(totals, "PayableRoundingAmount"));
    if (!equal(amount(child(totals, "PayableAmount")), payable))
        return QStringLiteral("Iznos za uplatu se ne slaže sa bruto iznosom i avansima");
    return std::nullopt;
}

} // namespace

std::optional<QString> problem(const pugi::xml_node& root)
{
    try {
        return check(root);
    } catch (const Unreadable&) {
        return QStringLiteral("Iznos u XML-u nije ispravan decimalni broj");
    }
}

} // namespace zuv::SefInvoiceFigures
