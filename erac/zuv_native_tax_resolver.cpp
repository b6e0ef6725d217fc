/*
 * Decides the tax category, rate and exemption reason of an invoice row. A recapitulation row
 * takes its category from its own cell, a tariff or the zero-rate note, and a reason, where one is
 * needed, must match exactly one catalogue entry valid on the invoice date. An invoice line is
 * resolved through the recapitulation rows of the same rate, which must all lead to one result.
 * The two static parsers check the raw rows and build the tables for the constructor; resolving
 * only reads them. A failed check throws through refuseInvoice, so the code after it can rely on
 * what was checked.
 */
#include "erac/zuv_native_tax_resolver.h"

#include <QDate>

namespace zuv {

namespace {

const QString kNoRate = QStringLiteral("Nedostaje poreska stopa");

// A validity bound: blank skips it; longer texts are cut to the date.
bool withinBound(const QString& bound, const QDate& invoiceDate, bool from)
{
    // A blank bound leaves that end open.
    if (isBlank(bound))
        return true;
    // A bound such as "2026-03-02T00:00:00" is read as "2026-03-02". The date must also write back
    // to the same text; a bound that cannot be read counts as not met, so the reason is refused.
    const QString text = bound.left(10);
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!date.isValid() || date.toString(Qt::ISODate) != text)
        return false;
    // Both ends are inclusive: a reason valid until 2026-03-02 still holds for an invoice of that
    // day.
    return from ? date <= invoiceDate : invoiceDate <= date;
}

// The refusal of a rate whose category has no matching reason names the items of that rate and
// what the operator sets so that the invoice can go.
QString unmatchedReason(const ZuvInvoicePayload& payload, const ZuvDecimal& rate, const QString& category)
{
    QStringList items;
    const ZuvInvoiceValue& lines = payload.field(QStringLiteral("AROBA"));
    if (lines.isArray()) {
        int position = 0;
        for (const ZuvInvoiceValue& line : lines.items()) {
            // Counted before the filter, so the number is the row's place in AROBA: if only the
            // third row has this rate, the text says "stavka 3".
            ++position;
            if (!line.isArray() || line.size() < 9 || !line.at(8).isNumber() || line.at(8).decimal().compareTo(rate) != 0)
                continue;
            const QString name = line.at(1).isText() ? line.at(1).string().trimmed() : QString();
            items.append(name.isEmpty() ? QStringLiteral("stavka %1").arg(position)
                                        : QStringLiteral("stavka %1 (%2)").arg(position).arg(name));
        }
    }
    QString text = QStringLiteral("Poreski razlog nije usaglašen sa kategorijom");
    const QString where = items.isEmpty() ? QString() : items.join(QStringLiteral(", ")) + QStringLiteral(", ");
    QString percent = rate.toString();
    // Zeros are cut only after a decimal point: "10.50" becomes "10.5" and "10.00" becomes "10".
    // Without this test "10" would become "1".
    if (percent.contains(u'.')) {
        while (percent.endsWith(u'0'))
            percent.chop(1);
        if (percent.endsWith(u'.'))
            percent.chop(1);
    }
    text += QStringLiteral(": ") + where + QStringLiteral("stopa ") + percent + QStringLiteral(" %, kategorija ")
            + (category.isEmpty() ? QStringLiteral("nije data") : category) + QStringLiteral(". ");
    text += QStringLiteral("Stavci dodelite tarifu oslobođenja koja nosi poresku kategoriju (E, O, Z...) i razlog oslobođenja iz SEF "
                           "šifarnika, ili u napomeni o PDV 0 % navedite razlog i njegovu kategoriju.");
    return text;
}

} // namespace

QHash<QString, ZuvNativeTaxResolver::Tariff> ZuvNativeTaxResolver::nativeTariffs(const ZuvInvoiceValue& rows)
{
    // A value that is not an array has no items and gives an empty table, not a refusal.
    QHash<QString, Tariff> tariffs;
    for (const ZuvInvoiceValue& row : rows.items()) {
        const bool fourTexts = row.isArray() && row.size() == 4 && row.at(0).isText() && row.at(1).isText()
            && row.at(2).isText() && row.at(3).isText();
        if (!fourTexts)
            refuseInvoice(QStringLiteral("Neispravan native aPorKat kontekst"));
        // The code is the lookup key and is kept exactly as given, while the other cells are
        // trimmed.
        const QString code = row.at(0).string();
        if (code.isEmpty() || tariffs.contains(code))
            refuseInvoice(QStringLiteral("Dupla ili prazna native tarifa"));
        // The cells come as code, key, category, description, but Tariff is filled as category,
        // description, key. The row "0120", "PDV-RS-10-2-3", "AE", "Obrnuto" is therefore stored
        // from its cells 2, 3 and 1.
        tariffs.insert(code, {row.at(2).string().trimmed(), row.at(3).string().trimmed(), row.at(1).string().trimmed()});
    }
    return tariffs;
}

QList<ZuvNativeTaxResolver::Reason> ZuvNativeTaxResolver::nativeReasons(const ZuvInvoiceValue& rows)
{
    QList<Reason> reasons;
    for (const ZuvInvoiceValue& row : rows.items()) {
        if (!row.isArray() || row.size() != 7)
            refuseInvoice(QStringLiteral("Neispravan native niz poreskih razloga"));
        for (int i = 0; i < 5; ++i)
            if (!row.at(i).isText())
                refuseInvoice(QStringLiteral("Neispravan native poreski razlog"));
        // A bound is nil or a real date; a date written as plain text is refused. Nil then reads
        // as an empty string, which withinBound takes as no bound.
        for (int i = 5; i < 7; ++i)
            if (!row.at(i).isNil() && !row.at(i).isDate())
                refuseInvoice(QStringLiteral("Neispravan datum native poreskog razloga"));
        reasons.append({row.at(0).string(), row.at(1).string(), row.at(2).string(), row.at(3).string(),
            row.at(4).string(), row.at(5).string(), row.at(6).string()});
    }
    return reasons;
}

ZuvNativeTaxResolver::ZuvNativeTaxResolver(QList<Reason> reasons, QHash<QString, Tariff> tariffs)
    : m_reasons(std::move(reasons))
    , m_tariffs(std::move(tariffs))
{}

SefTaxCategory ZuvNativeTaxResolver::operator()(
    const ZuvInvoicePayload& payload, const QList<ZuvInvoiceValue>& row, bool isLine) const
{
    return isLine ? line(payload, row) : recapitulation(payload, row);
}

SefTaxCategory ZuvNativeTaxResolver::recapitulation(const ZuvInvoicePayload& payload, const QList<ZuvInvoiceValue>& row) const
{
    if (row.size() < 5)
        refuseInvoice(QStringLiteral("Nedostaje izvorna poreska kategorija"));
    if (!row[0].isNumber())
        refuseInvoice(kNoRate);
    const ZuvDecimal rate = row[0].decimal();
    QString category = invoiceCellText(row[4]);
    const QString label = row[3].isText() ? row[3].string() : QString();
    const Tariff* tariff = nullptr;
    // The label carries the tariff code after "PDV": "PDV0120" gives "0120", and a bare "PDV"
    // gives none. An unknown code is not refused here; the row goes on without a tariff.
    if (label.startsWith(QLatin1String("PDV")) && label.size() > 3) {
        const auto it = m_tariffs.constFind(label.mid(3));
        if (it != m_tariffs.constEnd())
            tariff = &*it;
    }
    // A tariff may fill an empty category but may not contradict one that is given.
    if (tariff) {
        if (!category.isEmpty() && category != tariff->category)
            refuseInvoice(QStringLiteral("Native tarifa i rekapitulacija imaju različite kategorije"));
        category = tariff->category;
    }
    const ZuvInvoiceValue& note = payload.field(QStringLiteral("CNAPOMENA_PDV0"));
    // The note comes last, and only for a zero rate whose category is still empty. Two cells are
    // enough for the category; taking a reason from it needs three.
    if (category.isEmpty() && rate.isZero() && note.isArray() && note.size() >= 2)
        category = invoiceCellText(note.at(1));
    const bool note3 = note.isArray() && note.size() >= 3;
    // Ordinary S rows leave here without a reason, so they need neither the catalogue nor the
    // invoice date.
    if (category == QLatin1String("S") && !tariff && !(note3 && invoiceCellText(note.at(1)) == QLatin1String("S")))
        return SefTaxCategory(category, rate);

    // Code, category and text all come from one source, the tariff first and otherwise the note,
    // so they cannot be mixed.
    const QString reasonCode = tariff ? tariff->key : note3 ? invoiceCellText(note.at(0)) : QString();
    const QString reasonCategory = tariff ? tariff->category : note3 ? invoiceCellText(note.at(1)) : QString();
    const QString reasonText = tariff ? tariff->description : note3 ? invoiceCellText(note.at(2)) : QString();
    if (category == QLatin1String("S") && reasonCode.isEmpty())
        return SefTaxCategory(category, rate);
    // Stops a note written for E from lending its reason to a row of category O.
    if (reasonCode.isEmpty() || reasonCategory != category)
        refuseInvoice(unmatchedReason(payload, rate, category));
    // Counts all matches instead of stopping at the first, because a duplicate entry is refused
    // just like a missing one. After the check "match" is not null.
    const Reason* match = nullptr;
    int matches = 0;
    for (const Reason& reason : m_reasons)
        if (reason.key.trimmed() == reasonCode && reason.category.trimmed() == category) {
            match = &reason;
            ++matches;
        }
    if (matches != 1)
        refuseInvoice(QStringLiteral("Poreski razlog nije potvrđen u SEF šifarniku"));
    const ZuvInvoiceValue& issued = payload.field(QStringLiteral("DDATUM_IZD"));
    if (!issued.isDate())
        refuseInvoice(QStringLiteral("Nedostaje datum za proveru poreskog razloga"));
    const QDate invoiceDate = QDate::fromString(issued.string(), Qt::ISODate);
    if (!withinBound(match->activeFrom, invoiceDate, true) || !withinBound(match->activeTo, invoiceDate, false))
        refuseInvoice(QStringLiteral("Poreski razlog ne važi na datum računa"));
    return SefTaxCategory(category, rate, reasonCode, reasonText);
}

SefTaxCategory ZuvNativeTaxResolver::line(const ZuvInvoicePayload& payload, const QList<ZuvInvoiceValue>& row) const
{
    if (row.size() < 9)
        refuseInvoice(QStringLiteral("Nepotpuna poreska stavka"));
    if (!row[8].isNumber())
        refuseInvoice(kNoRate);
    const ZuvDecimal rate = row[8].decimal();
    const ZuvInvoiceValue& recapitulationRows = payload.field(QStringLiteral("APOREZ"));
    if (!recapitulationRows.isArray())
        refuseInvoice(QStringLiteral("Nedostaje poreska rekapitulacija"));
    const Tariff* tariff = nullptr;
    if (row.size() >= 16 && row[15].isText()) {
        const auto it = m_tariffs.constFind(row[15].string());
        if (it != m_tariffs.constEnd())
            tariff = &*it;
    }
    QList<SefTaxCategory> candidates;
    QSet<QString> distinct;
    for (const ZuvInvoiceValue& recapitulationRow : recapitulationRows.items()) {
        if (!recapitulationRow.isArray() || recapitulationRow.size() == 0)
            refuseInvoice(QStringLiteral("Neispravna poreska rekapitulacija"));
        if (!recapitulationRow.at(0).isNumber())
            refuseInvoice(kNoRate);
        // Compared by value, so 10.00 meets 10. Rows of other rates are skipped before they are
        // resolved, so a missing reason there does not stop this line.
        if (recapitulationRow.at(0).decimal().compareTo(rate) != 0)
            continue;
        const SefTaxCategory category = recapitulation(payload, recapitulationRow.items());
        // With a known tariff, only the rows that resolved to its category and reason code remain.
        if (tariff && (category.id() != tariff->category || category.reasonCode() != tariff->key))
            continue;
        candidates.append(category);
        // Rows with the same outcome count once, so a rate split over several equal rows is still
        // unambiguous.
        distinct.insert(category.key(8) + QLatin1Char('|') + category.reason());
    }
    // Refuses both none and several: S and E both at 10 % give two entries, and a rate absent from
    // the recapitulation gives zero.
    if (distinct.size() != 1)
        refuseInvoice(QStringLiteral("Stopa stavke nema jednoznačnu poresku kategoriju"));
    return candidates.first();
}

} // namespace zuv
