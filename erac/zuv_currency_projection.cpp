#include "erac/zuv_currency_projection.h"

#include <QHash>
#include <QRegularExpression>

namespace zuv {

namespace {

const QString kNoAmount = QStringLiteral("Nedostaje izvorni RSD iznos");
constexpr int kLineAmounts[] = {5, 7, 9, 11, 12};

ZuvDecimal amountAt(const ZuvInvoiceValue& row, int index)
{
    if (!row.at(index).isNumber())
        refuseInvoice(kNoAmount);
    return row.at(index).decimal();
}

ZuvInvoiceValue number(const ZuvDecimal& value)
{
    return ZuvInvoiceValue::number(value.toFixed(2));
}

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

} // namespace

ZuvCurrencyProjection ZuvCurrencyProjection::fromRsd(const QJsonObject& request, const QString& currency, const ZuvDecimal& rate)
{
    const ZuvInvoicePayload payload = ZuvInvoicePayload::fromJson(request);
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    if (payload.text(QStringLiteral("CVALUTA")) != QLatin1String("RSD") || !code.match(currency).hasMatch()
        || currency == QLatin1String("RSD") || rate.sign() <= 0)
        refuseInvoice(QStringLiteral("Nedostaje eksplicitna RSD osnova ili devizni kurs"));
    const ZuvInvoiceValue& lino = payload.preparation(QStringLiteral("_LINO"));
    const ZuvInvoiceValue& cval = payload.preparation(QStringLiteral("_CVAL"));
    const ZuvInvoiceValue& nkurs = payload.preparation(QStringLiteral("_NKURS"));
    if (!(lino.isBool() && lino.boolValue()) || !cval.isText() || cval.string().trimmed() != currency
        || !nkurs.isNumber() || nkurs.decimal().compareTo(rate) != 0)
        refuseInvoice(QStringLiteral("Devizna projekcija nije usaglašena sa CMD izborom valute i kursa"));
    const ZuvInvoiceValue& advances = payload.field(QStringLiteral("AAVANS"));
    if ((advances.isArray() && advances.size() > 0) || !payload.decimal(QStringLiteral("NTOTAL_AVANS")).isZero())
        refuseInvoice(QStringLiteral("Devizni avansi zahtevaju izvorne devizne i istorijske RSD iznose"));

    static const char* const totals[] = {"NTOTAL_NETO", "NTOTAL_TROS", "NTOTAL_RABAT", "NTOTAL_POREZ", "NTOTAL_AVANS",
        "NTOTAL_PDV_AVANS", "NTOTAL_BRUTO", "NTOTAL_ZAUPL"};
    QHash<QString, ZuvDecimal> rsdTotals;
    for (const char* field : totals) {
        const ZuvInvoiceValue& value = payload.field(QLatin1String(field));
        if (!value.isNumber())
            refuseInvoice(kNoAmount);
        rsdTotals.insert(QLatin1String(field), value.decimal());
    }
    const auto project = [&rate](const ZuvDecimal& value) { return value.divide(rate).rounded(2); };

    // Lines first: every amount rounded on its own, as it is printed on the invoice.
    QList<ZuvInvoiceValue> lines;
    QHash<QString, std::pair<ZuvDecimal, ZuvDecimal>> byRate; // rate -> net, VAT of the projected lines
    ZuvDecimal gross;
    ZuvDecimal discount;
    for (const ZuvInvoiceValue& row : rows(payload, "AROBA").items()) {
        QList<ZuvInvoiceValue> items = row.items();
        for (const int index : kLineAmounts) {
            if (index >= items.size())
                refuseInvoice(kNoAmount);
            items[index] = number(project(amountAt(row, index)));
        }
        if (items.size() > 8 && items[8].isNumber()) {
            auto& sums = byRate[items[8].decimal().toFixed(8)];
            sums.first = sums.first + items[7].decimal() - items[11].decimal();
            sums.second = sums.second + items[9].decimal();
        }
        gross = gross + items[7].decimal();
        discount = discount + items[11].decimal();
        lines.append(ZuvInvoiceValue::array(std::move(items)));
    }

    // The recapitulation of a rate is the sum of its lines; a rate shared by several rows cannot
    // be split from the lines, so those rows are divided on their own.
    const ZuvInvoiceValue recapitulationRows = rows(payload, "APOREZ");
    QHash<QString, int> rowsPerRate;
    for (const ZuvInvoiceValue& row : recapitulationRows.items())
        if (row.at(0).isNumber())
            ++rowsPerRate[row.at(0).decimal().toFixed(8)];
    QList<ZuvInvoiceValue> recapitulation;
    ZuvDecimal tax;
    for (const ZuvInvoiceValue& row : recapitulationRows.items()) {
        QList<ZuvInvoiceValue> items = row.items();
        if (items.size() < 3)
            refuseInvoice(kNoAmount);
        const ZuvDecimal rsdTax = amountAt(row, 1);
        const ZuvDecimal rsdTaxable = amountAt(row, 2);
        const QString rateKey = row.at(0).isNumber() ? row.at(0).decimal().toFixed(8) : QString();
        if (!rateKey.isEmpty() && rowsPerRate.value(rateKey) == 1 && byRate.contains(rateKey)) {
            items[1] = number(byRate.value(rateKey).second);
            items[2] = number(byRate.value(rateKey).first);
        } else {
            items[1] = number(project(rsdTax));
            items[2] = number(project(rsdTaxable));
        }
        tax = tax + items[1].decimal();
        recapitulation.append(ZuvInvoiceValue::array(std::move(items)));
    }

    const ZuvDecimal costs = project(rsdTotals.value(QStringLiteral("NTOTAL_TROS")));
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
    for (const QString& name : payload.fieldNames())
        fields.insert(name, payload.field(name).toJson());
    for (auto it = projected.cbegin(); it != projected.cend(); ++it)
        fields.insert(it.key(), it.value().toJson());

    QJsonObject projectedRequest = request;
    projectedRequest.insert(QStringLiteral("fields"), fields);
    const QJsonObject summary{{QStringLiteral("sourceCurrency"), QStringLiteral("RSD")},
        {QStringLiteral("invoiceCurrency"), currency}, {QStringLiteral("rsdPerInvoiceUnit"), nkurs.string()}};
    return ZuvCurrencyProjection(projectedRequest, payload, summary);
}

} // namespace zuv
