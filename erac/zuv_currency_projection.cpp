/*
 * Turns an RSD invoice request into one in a foreign currency whose lines, recapitulation and
 * totals agree to the cent. fromRsd first refuses a request without a usable RSD basis, then
 * converts the lines, evens out the rounding within each group, builds the recapitulation from the
 * finished lines and takes the totals from both. The order matters, because each step sums what
 * the step before it left. The helpers share no state beyond their arguments, and a refusal leaves
 * through refuseInvoice before there is any result.
 */
#include "erac/zuv_currency_projection.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

namespace zuv {

namespace {

const QString kNoAmount = QStringLiteral("Nedostaje izvorni RSD iznos");
// Columns of a line that hold money and are divided by the exchange rate; the others, such as the
// quantity in 4 or the tax rate in 8, pass through as they came. An amount's position in this list
// is also its position in rsdAmounts, so a new column needs no other change there.
constexpr int kLineAmounts[] = {5, 7, 9, 11, 12};

// Callers check that the row is long enough before asking for a cell.
ZuvDecimal amountAt(const ZuvInvoiceValue& row, int index)
{
    if (!row.at(index).isNumber())
        refuseInvoice(kNoAmount);
    return row.at(index).decimal();
}

// Always writes two places, so 1 becomes 1.00 and zero 0.00.
ZuvInvoiceValue number(const ZuvDecimal& value)
{
    return ZuvInvoiceValue::number(value.toFixed(2));
}

struct Sums
{
    ZuvDecimal net;
    ZuvDecimal tax;
};

// The projected lines of one rate: all of them and those of each tariff.
struct RateSums
{
    // Includes the lines without a tariff, so it can be more than byTariff adds up to.
    Sums all;
    QHash<QString, Sums> byTariff;

    void add(const QString& tariff, const ZuvDecimal& net, const ZuvDecimal& tax)
    {
        all.net = all.net + net;
        all.tax = all.tax + tax;
        if (tariff.isEmpty())
            return;
        Sums& ofTariff = byTariff[tariff];
        ofTariff.net = ofTariff.net + net;
        ofTariff.tax = ofTariff.tax + tax;
    }
};

ZuvInvoiceValue rows(const ZuvInvoicePayload& payload, const char* field)
{
    const ZuvInvoiceValue& value = payload.field(QLatin1String(field));
    if (!value.isArray())
        refuseInvoice(QStringLiteral("Nedostaje izvorni devizni niz"));
    for (const ZuvInvoiceValue& row : value.items())
        if (!row.isArray())
            refuseInvoice(QStringLiteral("Neispravan devizni red"));
    return value;
}

// The lines that add up together: those of one rate and tariff.
QString groupOf(const QList<ZuvInvoiceValue>& items)
{
    // Eight fixed places make 20 and 20.00 the same key, "20.00000000|" when there is no tariff.
    // Lines without a rate still form a group, with that half of the key empty.
    const QString rate = items.size() > 8 && items[8].isNumber() ? items[8].decimal().toFixed(8) : QString();
    const QString tariff = items.size() > 15 && items[15].isText() ? items[15].string() : QString();
    return rate + QLatin1Char('|') + tariff;
}

// Rounded one by one, the lines of a group need not add up to their sum converted: 50 lines of
// 5.00 RSD at 117.2345 are 0.04 EUR each, 2.00 in all, where 250.00 RSD is 2.13. The cents
// left over go one each to the lines of the largest amounts first, so that every line keeps two
// places and the group its converted sum.
template<typename Project>
void spreadRemainder(QList<QList<ZuvInvoiceValue>>& lines, const QList<QList<ZuvDecimal>>& rsd,
    const QList<qsizetype>& group, qsizetype amount, const Project& project)
{
    const int index = kLineAmounts[amount];
    ZuvDecimal rsdSum;
    ZuvDecimal projected;
    for (const qsizetype line : group) {
        rsdSum = rsdSum + rsd[line][amount];
        projected = projected + lines[line][index].decimal();
    }
    // Both sides have two places, so this is a whole number of cents. Three lines of 100 RSD at
    // 117.2345 give 2.56 - 3 × 0.85 = 0.01, one cent to hand out; it is negative when the lines
    // were rounded up too far.
    const ZuvDecimal cents = (project(rsdSum) - projected) * ZuvDecimal::fromInteger(100);
    const int sign = cents.sign();
    qint64 left = sign < 0 ? -cents.toFixed(0).toLongLong() : cents.toFixed(0).toLongLong();
    if (left == 0)
        return;
    QList<qsizetype> order = group;
    const auto size = [&](qsizetype line) {
        const ZuvDecimal& value = rsd[line][amount];
        return value.sign() < 0 ? -value : value;
    };
    // Sizes are compared without their sign, in RSD, where rounding has not yet made different
    // lines equal. The stable sort keeps equal lines in invoice order, so the same invoice always
    // gives the same cents to the same lines.
    std::stable_sort(order.begin(), order.end(),
        [&](qsizetype a, qsizetype b) { return size(a).compareTo(size(b)) > 0; });
    const ZuvDecimal cent = ZuvDecimal::parse(sign < 0 ? QStringLiteral("-0.01") : QStringLiteral("0.01"));
    // The modulo starts again at the largest line should the cents outnumber the lines.
    for (qsizetype i = 0; left > 0; ++i, --left) {
        ZuvInvoiceValue& value = lines[order[i % order.size()]][index];
        value = number(value.decimal() + cent);
    }
}

} // namespace

ZuvCurrencyProjection ZuvCurrencyProjection::fromRsd(const QJsonObject& request, const QString& currency, const ZuvDecimal& rate)
{
    const ZuvInvoicePayload payload = ZuvInvoicePayload::fromJson(request);
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    // The rate must be above zero because every amount is divided by it.
    if (payload.text(QStringLiteral("CVALUTA")) != QLatin1String("RSD") || !code.match(currency).hasMatch()
        || currency == QLatin1String("RSD") || rate.sign() <= 0)
        refuseInvoice(QStringLiteral("Nedostaje eksplicitna RSD osnova ili devizni kurs"));
    const ZuvInvoiceValue& lino = payload.preparation(QStringLiteral("_LINO"));
    const ZuvInvoiceValue& cval = payload.preparation(QStringLiteral("_CVAL"));
    const ZuvInvoiceValue& nkurs = payload.preparation(QStringLiteral("_NKURS"));
    // The arguments must match what the preparation chose. The currency is compared without
    // surrounding spaces and the rate by value, so 117.23450 agrees with 117.2345.
    if (!(lino.isBool() && lino.boolValue()) || !cval.isText() || cval.string().trimmed() != currency
        || !nkurs.isNumber() || nkurs.decimal().compareTo(rate) != 0)
        refuseInvoice(QStringLiteral("Devizna projekcija nije usaglašena sa CMD izborom valute i kursa"));
    const ZuvInvoiceValue& advances = payload.field(QStringLiteral("AAVANS"));
    // Either sign of an advance is enough to refuse: a row in the list, or a total other than zero
    // with no rows at all. This is why NTOTAL_AVANS can be written as zero below.
    if ((advances.isArray() && advances.size() > 0) || !payload.decimal(QStringLiteral("NTOTAL_AVANS")).isZero())
        refuseInvoice(QStringLiteral("Devizni avansi zahtevaju izvorne devizne i istorijske RSD iznose"));

    static const char* const totals[] = {"NTOTAL_NETO", "NTOTAL_TROS", "NTOTAL_RABAT", "NTOTAL_POREZ", "NTOTAL_AVANS",
        "NTOTAL_PDV_AVANS", "NTOTAL_BRUTO", "NTOTAL_ZAUPL"};
    QHash<QString, ZuvDecimal> rsdTotals;
    // All eight must be numbers, even those later summed anew from the lines, so an incomplete RSD
    // invoice is refused and not quietly filled in.
    for (const char* field : totals) {
        const ZuvInvoiceValue& value = payload.field(QLatin1String(field));
        if (!value.isNumber())
            refuseInvoice(kNoAmount);
        rsdTotals.insert(QLatin1String(field), value.decimal());
    }
    const auto project = [&rate](const ZuvDecimal& value) { return value.divide(rate).rounded(2); };

    // Lines first: every amount rounded on its own, as it is printed on the invoice, and then the
    // lines of one rate and tariff made to add up to their converted sum.
    QList<QList<ZuvInvoiceValue>> lineItems;
    QList<QList<ZuvDecimal>> rsdAmounts; // per line, in the order of kLineAmounts
    QHash<QString, QList<qsizetype>> linesOfGroup;
    for (const ZuvInvoiceValue& row : rows(payload, "AROBA").items()) {
        QList<ZuvInvoiceValue> items = row.items();
        QList<ZuvDecimal> rsd;
        for (const int index : kLineAmounts) {
            if (index >= items.size())
                refuseInvoice(kNoAmount);
            rsd.append(amountAt(row, index));
            items[index] = number(project(rsd.last()));
        }
        // The size before the append is the index this line is about to get. The key can be read
        // from the converted items because columns 8 and 15 are not among the amounts.
        linesOfGroup[groupOf(items)].append(lineItems.size());
        lineItems.append(std::move(items));
        rsdAmounts.append(std::move(rsd));
    }
    for (const QList<qsizetype>& group : std::as_const(linesOfGroup))
        for (qsizetype a = 0; a < qsizetype(std::size(kLineAmounts)); ++a)
            spreadRemainder(lineItems, rsdAmounts, group, a, project);

    QList<ZuvInvoiceValue> lines;
    QHash<QString, RateSums> byRate; // rate -> the projected lines, by their tariff
    ZuvDecimal gross;
    ZuvDecimal discount;
    for (QList<ZuvInvoiceValue>& items : lineItems) {
        if (items.size() > 8 && items[8].isNumber()) {
            const QString tariff = items.size() > 15 && items[15].isText() ? items[15].string() : QString();
            // The taxable amount is column 7 less the discount in 11, taken after the cents were
            // spread.
            byRate[items[8].decimal().toFixed(8)].add(tariff, items[7].decimal() - items[11].decimal(), items[9].decimal());
        }
        gross = gross + items[7].decimal();
        discount = discount + items[11].decimal();
        lines.append(ZuvInvoiceValue::array(std::move(items)));
    }

    // The recapitulation of a rate is the sum of its lines. Rows of one rate are projected
    // together: a row of a tariff takes its tariff's lines, and the other rows of the rate share
    // what is left, each divided on its own and the last taking the rounding, so that the rate
    // still adds up to its lines.
    const ZuvInvoiceValue recapitulationRows = rows(payload, "APOREZ");
    QList<QList<ZuvInvoiceValue>> recapitulationItems;
    QHash<QString, QList<qsizetype>> rowsOfRate;
    for (const ZuvInvoiceValue& row : recapitulationRows.items()) {
        QList<ZuvInvoiceValue> items = row.items();
        if (items.size() < 3)
            refuseInvoice(kNoAmount);
        const ZuvDecimal rsdTax = amountAt(row, 1);
        const ZuvDecimal rsdTaxable = amountAt(row, 2);
        // A first value for each row, converted on its own. It stays as it is when the row has no
        // numeric rate or no line has that rate.
        items[1] = number(project(rsdTax));
        items[2] = number(project(rsdTaxable));
        if (row.at(0).isNumber())
            rowsOfRate[row.at(0).decimal().toFixed(8)].append(recapitulationItems.size());
        recapitulationItems.append(std::move(items));
    }
    // Inside this loop rate is the iterator over tax rates and hides the exchange rate. The order
    // of the hash does not matter, as each tax rate touches only its own rows.
    for (auto rate = rowsOfRate.cbegin(); rate != rowsOfRate.cend(); ++rate) {
        const auto sums = byRate.constFind(rate.key());
        if (sums == byRate.cend())
            continue;
        Sums rest = sums->all;
        QList<qsizetype> shared;
        for (const qsizetype index : rate.value()) {
            QList<ZuvInvoiceValue>& items = recapitulationItems[index];
            // A label of "PDV10" names tariff "10"; a plain "PDV" names none.
            const QString label = items.size() > 3 && items[3].isText() ? items[3].string() : QString();
            const auto tariff = label.startsWith(QLatin1String("PDV")) && label.size() > 3
                ? sums->byTariff.constFind(label.mid(3))
                : sums->byTariff.cend();
            // With a single row for the rate the tariff is ignored: the row goes to shared and
            // takes the whole rate, lines without a tariff included.
            if (rate.value().size() > 1 && tariff != sums->byTariff.cend()) {
                items[1] = number(tariff->tax);
                items[2] = number(tariff->net);
                rest.net = rest.net - tariff->net;
                rest.tax = rest.tax - tariff->tax;
            } else {
                shared.append(index);
            }
        }
        for (qsizetype i = 0; i < shared.size(); ++i) {
            QList<ZuvInvoiceValue>& items = recapitulationItems[shared[i]];
            // With 2.56 net left and two rows to share it, a first row converted to 0.85 keeps
            // that and the last gets 1.71, whatever its own conversion gave.
            if (i + 1 == shared.size()) {
                items[1] = number(rest.tax);
                items[2] = number(rest.net);
            } else {
                rest.net = rest.net - items[2].decimal();
                rest.tax = rest.tax - items[1].decimal();
            }
        }
    }
    QList<ZuvInvoiceValue> recapitulation;
    ZuvDecimal tax;
    for (QList<ZuvInvoiceValue>& items : recapitulationItems) {
        // Summed from the rows just written, so NTOTAL_POREZ agrees with APOREZ.
        tax = tax + items[1].decimal();
        recapitulation.append(ZuvInvoiceValue::array(std::move(items)));
    }

    const ZuvDecimal costs = project(rsdTotals.value(QStringLiteral("NTOTAL_TROS")));
    // An RSD total of zero stays zero. Otherwise it is rebuilt from the projected parts, as in
    // 2.56 - 0 + 0 + 0.51 = 3.07, since dividing the RSD total could land a cent away from them.
    const ZuvDecimal grossTotal = rsdTotals.value(QStringLiteral("NTOTAL_BRUTO")).isZero()
        ? ZuvDecimal()
        : gross - discount + costs + tax;
    QHash<QString, ZuvInvoiceValue> projected{
        {QStringLiteral("NTOTAL_NETO"), number(gross)},
        {QStringLiteral("NTOTAL_TROS"), number(costs)},
        {QStringLiteral("NTOTAL_RABAT"), number(discount)},
        {QStringLiteral("NTOTAL_POREZ"), number(tax)},
        {QStringLiteral("NTOTAL_AVANS"), number(ZuvDecimal())},
        {QStringLiteral("NTOTAL_PDV_AVANS"), number(project(rsdTotals.value(QStringLiteral("NTOTAL_PDV_AVANS"))))},
        {QStringLiteral("NTOTAL_BRUTO"), number(grossTotal)},
        {QStringLiteral("NTOTAL_ZAUPL"), number(grossTotal)},
        {QStringLiteral("AROBA"), ZuvInvoiceValue::array(std::move(lines))},
        {QStringLiteral("APOREZ"), ZuvInvoiceValue::array(std::move(recapitulation))},
        {QStringLiteral("CVALUTA"), ZuvInvoiceValue::text(currency)},
        {QStringLiteral("CPLACANJE_VALUTA"), ZuvInvoiceValue::text(currency)},
    };
    QJsonObject fields;
    // Copy first, overwrite after: fields that are not projected keep their RSD request values.
    for (const QString& name : payload.fieldNames())
        fields.insert(name, payload.field(name).toJson());
    for (auto it = projected.cbegin(); it != projected.cend(); ++it)
        fields.insert(it.key(), it.value().toJson());

    QJsonObject projectedRequest = request;
    projectedRequest.insert(QStringLiteral("fields"), fields);
    // The rate is given as the preparation wrote it, trailing zeros included.
    const QJsonObject summary{{QStringLiteral("sourceCurrency"), QStringLiteral("RSD")},
        {QStringLiteral("invoiceCurrency"), currency}, {QStringLiteral("rsdPerInvoiceUnit"), nkurs.string()}};
    return ZuvCurrencyProjection(projectedRequest, payload, summary);
}

} // namespace zuv
