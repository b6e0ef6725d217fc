/*
 * Projects fiscal receipts into document lines and into the receipt, article and tax rows with
 * their totals. A receipt states its tax per label, so lineShares matches lines to labels and
 * fiscalAllocateTax splits each tax in whole cents without losing any. fiscalSalesLines and
 * fiscalSalesArticles use those shares, while the receipt rows and the tax summary take the tax
 * entries as they are. Document lines keep the signs of the receipt; the other projections take
 * absolute values and make refunds negative. Receipts that do not add up raise
 * FiscalSalesFormatError.
 */
#include "fiscal/sales/fiscal_sales_projection.h"

#include "fiscal/sales/fiscal_sales_model.h"
#include "fiscal/sales_money/fiscal_sales_money.h"

#include <QHash>
#include <algorithm>
#include <numeric>

namespace zuv {

namespace {

[[noreturn]] void fail(const QString& message)
{
    throw FiscalSalesFormatError(message);
}

// Tax times an amount in cents can pass 64 bits on a large receipt.
__extension__ typedef __int128 WideCents;

const QString kAllocationMessage = QStringLiteral("Porez nije usaglašen sa prometom stavki.");

// Whole cents of a money value, rounded half away from zero.
qint64 cents(const ZuvNumber& amount)
{
    // Rounding comes before the multiplication so that a whole number reaches toInt: 12.345
    // becomes 12.35 and then 1235.
    return (amount.round(2) * ZuvNumber::fromInt(100)).toInt();
}

// An empty amount reads as zero. Quantities do not pass through here.
ZuvNumber money(const QString& text)
{
    return salesNumber(text.isEmpty() ? QStringLiteral("0") : text);
}

// Callers take the absolute value before applying this sign, so a refund already written with a
// minus is not turned positive again.
int signOf(const FiscalReceipt& receipt)
{
    return receipt.transactionType == u"REFUNDACIJA" ? -1 : 1;
}

ZuvNumber signedValue(int sign, const ZuvNumber& value)
{
    return sign < 0 ? -value : value;
}

// The receipt's tax shares by line index: each tax entry spread over the lines of its label.
template<typename AmountOf>
QHash<int, ZuvNumber> lineShares(const FiscalReceipt& receipt, AmountOf amountOf, bool checkLines)
{
    // Lines and taxes meet by label. Lines whose label has no tax entry are left out of the
    // result, and callers read them as zero. If a label has several entries, their shares add up
    // on the same lines.
    QHash<int, ZuvNumber> shares;
    for (const FiscalTax& tax : receipt.taxes) {
        QList<int> indexes;
        QList<ZuvNumber> amounts;
        ZuvNumber sum;
        for (const FiscalLine& line : receipt.lines) {
            if (line.label == tax.label) {
                indexes.append(line.index);
                amounts.append(amountOf(line));
                sum = sum + amounts.constLast();
            }
        }
        const ZuvNumber taxAmount = money(tax.tax).abs();
        // These checks come first because their messages name the receipt. With them off, the
        // allocation below still refuses a tax above the sum of its lines, only with a general
        // message.
        if (checkLines) {
            // A zero tax entry without lines is accepted.
            if (indexes.isEmpty() && !taxAmount.isZero())
                fail(QStringLiteral("Porez nema odgovarajuće stavke: ") + receipt.pfr);
            if (taxAmount > sum)
                fail(QStringLiteral("Porez je veći od prometa: ") + receipt.pfr);
        }
        const QList<ZuvNumber> spread = fiscalAllocateTax(amounts, taxAmount);
        for (qsizetype i = 0; i < indexes.size(); ++i)
            shares[indexes[i]] = shares.value(indexes[i]) + spread[i];
    }
    return shares;
}

} // namespace

// Splits the tax in proportion to the amounts by largest remainder, so the shares add up to the
// tax exactly. For 5.00 over three lines of 10.00 each share is 500 x 1000 / 3000 = 166 cents with
// remainder 2000. That gives 498 cents, and the 2 left go to the first two lines: 1.67, 1.67,
// 1.66.
QList<ZuvNumber> fiscalAllocateTax(const QList<ZuvNumber>& amounts, const ZuvNumber& tax)
{
    QList<qint64> amountCents;
    amountCents.reserve(amounts.size());
    qint64 total = 0;
    for (const ZuvNumber& amount : amounts) {
        const qint64 c = cents(amount);
        if (c < 0)
            fail(kAllocationMessage);
        amountCents.append(c);
        total += c;
    }
    const qint64 taxCents = cents(tax);
    // With the tax no larger than the total, no share can exceed its own amount, so a base of
    // amount less share does not fall below zero.
    if (taxCents < 0 || taxCents > total)
        fail(kAllocationMessage);
    QList<qint64> shares(amounts.size(), 0);
    QList<qint64> remainders(amounts.size(), 0);
    qint64 given = 0;
    // If all amounts are zero the tax has to be zero too, and skipping the loop avoids dividing by
    // zero.
    if (total > 0) {
        for (qsizetype i = 0; i < amounts.size(); ++i) {
            // A tax of 20 million on a line of 100 million is 2 x 10^9 times 10^10 cents, or 2 x
            // 10^19, past the 64-bit limit of about 9.2 x 10^18. The quotient fits again, as it is
            // no larger than the amount.
            const WideCents product = WideCents(taxCents) * amountCents[i];
            shares[i] = qint64(product / total);
            remainders[i] = qint64(product % total);
            given += shares[i];
        }
    }
    // The cents lost by rounding down are fewer than the lines with a remainder, so one extra cent
    // per line is enough and exact shares get none.
    qint64 rest = taxCents - given;
    QList<qsizetype> order(amounts.size());
    std::iota(order.begin(), order.end(), 0);
    // The stable sort leaves equal remainders in line order, so the same receipt gives the same
    // split each time.
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) { return remainders[a] > remainders[b]; });
    for (qsizetype position : order) {
        if (rest <= 0)
            break;
        ++shares[position];
        --rest;
    }
    QList<ZuvNumber> result;
    result.reserve(amounts.size());
    for (qint64 share : shares)
        result.append(ZuvNumber::fromInt(share, 2));
    return result;
}

// Merges receipt lines with the same key into one document line, in order of first appearance.
// `lines`, `quantities`, `bases` and `taxes` run in parallel: `positions` maps a key to the index
// used in all four, so they must grow together.
QList<FiscalDocumentLine> fiscalSalesLines(const FiscalSalesDocument& document)
{
    const FiscalSalesOptions& options = document.options;
    const bool byRate = options.flag(QStringLiteral("by_tax_rate"));
    const bool checkEan = options.flag(QStringLiteral("check_ean"));
    const bool byName = options.flag(QStringLiteral("always_by_name"));
    QList<FiscalDocumentLine> lines;
    QList<ZuvNumber> quantities;
    QList<ZuvNumber> bases;
    QList<ZuvNumber> taxes;
    QHash<QString, qsizetype> positions;
    for (const FiscalReceipt& receipt : document.receipts) {
        // Amounts keep their sign here, so a negative line under a taxed label makes the
        // allocation fail. The strict checks are on.
        const QHash<int, ZuvNumber> shares = lineShares(receipt, [](const FiscalLine& line) { return money(line.gross); }, true);
        for (const FiscalLine& line : receipt.lines) {
            // Rates are compared as text, and the accepted ones also name the option that holds
            // the article code, such as goods_20.
            if (byRate && line.rate != u"20" && line.rate != u"10" && line.rate != u"0")
                fail(QStringLiteral("Za stopu ") + line.rate + QStringLiteral("% izaberite pojedinačne artikle."));
            const auto [articleName, unit] = fiscalSalesNameUnit(line.name);
            const QString code = byRate ? options.text(QStringLiteral("goods_") + line.rate) : line.gtin;
            QString key;
            if (byRate) {
                key = line.rate + u'\x1f' + line.category;
            } else {
                // A line is identified by its gtin, unless that is empty or the options ask for
                // names without the EAN check; then the full name is used. The unit price is part
                // of the key, so one article sold at 50.00 and at 55.00 gives two lines. The \x1f
                // separator keeps neighbouring fields from running together.
                const QString identity = (checkEan && !code.isEmpty()) ? code : ((byName || code.isEmpty()) ? line.name : code);
                key = identity + u'\x1f' + line.rate + u'\x1f' + line.category + u'\x1f' + line.unitPrice;
            }
            auto found = positions.find(key);
            if (found == positions.end()) {
                found = positions.insert(key, lines.size());
                FiscalDocumentLine created;
                created.id = QString::number(lines.size() + 1);
                // Descriptive fields come from the first receipt line with this key; later ones
                // add only amounts, the total mark and their source.
                created.description = byRate ? QStringLiteral("Promet po stopi ") + line.rate + u'%' : articleName;
                created.sellerCode = code;
                created.barcode = byRate ? QString() : line.gtin;
                created.unit = byRate ? QStringLiteral("kom") : unit;
                created.rate = line.rate;
                created.category = line.category;
                lines.append(std::move(created));
                quantities.append(ZuvNumber());
                bases.append(ZuvNumber());
                taxes.append(ZuvNumber());
            }
            const qsizetype at = *found;
            const ZuvNumber share = shares.value(line.index);
            const ZuvNumber gross = money(line.gross);
            quantities[at] = quantities[at] + salesNumber(line.quantity);
            // The base is what remains of the gross after its tax share: 10.00 with a share of
            // 1.67 leaves 8.33. Rounding after each step keeps both sums in whole cents.
            bases[at] = salesNumber(salesMoney(bases[at] + gross - share));
            taxes[at] = salesNumber(salesMoney(taxes[at] + share));
            // If quantity times unit price misses the gross, as 3 x 3.33 = 9.99 against 10.00, the
            // line must be priced by its total. One such receipt line marks the whole merged line,
            // and nothing clears the mark.
            if (!byRate && salesMoney(salesNumber(line.quantity) * salesNumber(line.unitPrice)) != salesMoney(gross))
                lines[at].forceTotal = true;
            lines[at].sourceItems.append({receipt.pfr, line.index});
        }
    }
    const bool advance = document.kind.startsWith(QLatin1String("AVANS-"));
    for (qsizetype i = 0; i < lines.size(); ++i) {
        FiscalDocumentLine& line = lines[i];
        ZuvNumber quantity = quantities[i];
        // By rate the sum mixes different goods, so it counts as one piece. A zero quantity in an
        // advance document becomes one as well; in other documents it is refused, also when
        // quantities cancel out, because the unit price below divides by it.
        if (byRate || (quantity.isZero() && advance))
            quantity = ZuvNumber::fromInt(1);
        if (quantity.isZero())
            fail(QStringLiteral("Nulta količina zahteva proveru izvorne stavke."));
        line.quantity = quantity.toString();
        line.base = salesMoney(bases[i]);
        line.tax = salesMoney(taxes[i]);
        // This unit price is without tax and is not rounded to cents.
        line.unitPrice = (bases[i] / quantity).toString();
        line.beforeDiscount = line.base;
    }
    return lines;
}

// Makes one row per receipt, whatever its invoice type. A refund of 120.00 with 20.00 tax becomes
// base -100.00, tax -20.00 and gross -120.00.
QList<FiscalReceiptRow> fiscalSalesReceiptRows(const QList<FiscalReceipt>& receipts)
{
    QList<FiscalReceiptRow> rows;
    rows.reserve(receipts.size());
    for (const FiscalReceipt& receipt : receipts) {
        const int sign = signOf(receipt);
        ZuvNumber tax;
        for (const FiscalTax& entry : receipt.taxes)
            tax = tax + money(entry.tax).abs();
        tax = signedValue(sign, tax);
        const ZuvNumber gross = signedValue(sign, money(receipt.gross).abs());
        FiscalReceiptRow row{receipt, salesMoney(gross - tax), salesMoney(tax), salesMoney(gross)};
        // The receipt copy inside the row takes the signed gross as well, so that both show the
        // same amount.
        row.receipt.gross = row.gross;
        rows.append(std::move(row));
    }
    return rows;
}

// Sums sales per article over all receipts, less refunds. Unit price is not in the key, unlike in
// fiscalSalesLines, so one article sold at several prices stays one row.
QList<FiscalArticleRow> fiscalSalesArticles(const QList<FiscalReceipt>& receipts)
{
    struct Sum
    {
        FiscalArticleRow row;
        ZuvNumber quantity, gross, tax;
    };
    QList<Sum> sums;
    QHash<QString, qsizetype> positions;
    for (const FiscalReceipt& receipt : receipts) {
        // KOPIJA and OBUKA receipts are left out so that they do not add to the sums.
        if (receipt.invoiceType == u"KOPIJA" || receipt.invoiceType == u"OBUKA")
            continue;
        const int sign = signOf(receipt);
        // Absolute amounts are used because the allocation refuses negative ones; the refund sign
        // is applied to the shares afterwards.
        const QHash<int, ZuvNumber> shares = lineShares(receipt, [](const FiscalLine& line) { return money(line.gross).abs(); }, false);
        for (const FiscalLine& line : receipt.lines) {
            const auto [name, unit] = fiscalSalesNameUnit(line.name);
            const QString key = name + u'\x1f' + line.gtin + u'\x1f' + line.rate + u'\x1f' + unit;
            auto found = positions.find(key);
            if (found == positions.end()) {
                found = positions.insert(key, sums.size());
                Sum sum;
                sum.row.name = name;
                sum.row.ean = line.gtin;
                sum.row.unit = unit;
                sum.row.rate = line.rate;
                sums.append(std::move(sum));
            }
            // The reference is taken only after a possible append, which may move the list's
            // elements.
            Sum& sum = sums[*found];
            sum.quantity = sum.quantity + signedValue(sign, salesNumber(line.quantity).abs());
            sum.gross = sum.gross + signedValue(sign, money(line.gross).abs());
            sum.tax = sum.tax + signedValue(sign, shares.value(line.index));
        }
    }
    QList<FiscalArticleRow> rows;
    rows.reserve(sums.size());
    for (Sum& sum : sums) {
        sum.row.quantity = sum.quantity.toString();
        sum.row.gross = salesMoney(sum.gross);
        sum.row.tax = salesMoney(sum.tax);
        // The base comes from the two rounded figures, so each row adds up as shown: 100.00 less
        // 16.67 is 83.33.
        sum.row.base = salesMoney(salesNumber(sum.row.gross) - salesNumber(sum.row.tax));
        rows.append(std::move(sum.row));
    }
    return rows;
}

// Sums per category, label and rate. The receipt already states tax per label, so nothing is
// allocated and no check compares the tax with the turnover.
QList<FiscalTaxSummaryRow> fiscalSalesTaxSummary(const QList<FiscalReceipt>& receipts)
{
    struct Sum
    {
        FiscalTaxSummaryRow row;
        ZuvNumber base, tax, gross;
    };
    QList<Sum> sums;
    QHash<QString, qsizetype> positions;
    for (const FiscalReceipt& receipt : receipts) {
        if (receipt.invoiceType == u"KOPIJA" || receipt.invoiceType == u"OBUKA")
            continue;
        const int sign = signOf(receipt);
        for (const FiscalTax& entry : receipt.taxes) {
            const QString key = entry.category + u'\x1f' + entry.label + u'\x1f' + entry.rate;
            auto found = positions.find(key);
            if (found == positions.end()) {
                found = positions.insert(key, sums.size());
                Sum sum;
                sum.row.category = entry.category;
                sum.row.label = entry.label;
                sum.row.rate = entry.rate;
                sums.append(std::move(sum));
            }
            // Turnover is not part of a tax entry, so it is collected from the lines with the same
            // label.
            ZuvNumber g;
            for (const FiscalLine& line : receipt.lines) {
                if (line.label == entry.label)
                    g = g + money(line.gross).abs();
            }
            const ZuvNumber t = money(entry.tax).abs();
            Sum& sum = sums[*found];
            sum.gross = sum.gross + signedValue(sign, g);
            sum.tax = sum.tax + signedValue(sign, t);
            sum.base = sum.base + signedValue(sign, g - t);
        }
    }
    QList<FiscalTaxSummaryRow> rows;
    rows.reserve(sums.size());
    for (Sum& sum : sums) {
        sum.row.base = salesMoney(sum.base);
        sum.row.tax = salesMoney(sum.tax);
        sum.row.gross = salesMoney(sum.gross);
        rows.append(std::move(sum.row));
    }
    return rows;
}

namespace {

// Adds the rounded texts of the rows, not the exact sums behind them, so a total matches what the
// rows show. It works for a row type with base, tax and gross texts, and an empty list gives zero
// totals.
template<typename Row>
FiscalAmountTotals totalsOf(const QList<Row>& rows)
{
    ZuvNumber base, tax, gross;
    for (const Row& row : rows) {
        base = base + money(row.base);
        tax = tax + money(row.tax);
        gross = gross + money(row.gross);
    }
    return {salesMoney(base), salesMoney(tax), salesMoney(gross)};
}

} // namespace

// Refund rows are already negative here, so the totals come out net of refunds.
FiscalAmountTotals fiscalSalesAmountTotals(const QList<FiscalReceiptRow>& rows)
{
    return totalsOf(rows);
}

FiscalAmountTotals fiscalSalesAmountTotals(const QList<FiscalArticleRow>& rows)
{
    return totalsOf(rows);
}

} // namespace zuv
