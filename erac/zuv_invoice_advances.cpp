/*
 * Reads the advances and attachments of an invoice payload and refuses whatever is incomplete or
 * does not add up. fromModel turns the advance rows into checked data; zuvAdvanceExtension takes
 * them off the invoice's tax subtotals, category by category, and returns what is left.
 * resolveZuvInvoiceArtifacts works apart from these and matches the delivered files against the
 * number of attachments the payload names. Nothing is kept between calls, and the first fault
 * found ends the work through refuseInvoice.
 */
#include "erac/zuv_invoice_advances.h"

#include "erac/erac_encoding.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

namespace zuv {

// A missing list means no advances, but a value of another type is refused. Each row holds the
// reference, the date and the list of tax bases.
QList<ZuvAdvanceData> ZuvAdvanceData::fromModel(const ZuvInvoicePayload& payload)
{
    const ZuvInvoiceValue& rows = payload.field(QStringLiteral("AAVANS"));
    if (rows.isNil())
        return {};
    if (!rows.isArray())
        refuseInvoice(QStringLiteral("Neispravan niz avansa"));
    const QString badMark = QStringLiteral("Neispravna oznaka avansa");
    const QString badAmount = QStringLiteral("Neispravan iznos avansa");
    const QString badReference = QStringLiteral("Neispravna referenca/datum avansa");
    QList<ZuvAdvanceData> advances;
    // References without surrounding spaces, used only to find duplicates.
    QSet<QString> numbers;
    for (const ZuvInvoiceValue& row : rows.items()) {
        if (!row.isArray() || row.size() < 3)
            refuseInvoice(QStringLiteral("Nepotpuni podaci avansa"));
        if (!row.at(0).isText())
            refuseInvoice(badMark);
        if (isBlank(row.at(0).string()))
            refuseInvoice(badReference);
        const ZuvInvoiceValue& date = row.at(1);
        // The date may be empty or missing; it is only checked here and not carried into the
        // result.
        if (!date.isDate() && !date.isEmptyDate() && !date.isNil())
            refuseInvoice(badReference);
        const ZuvInvoiceValue& bases = row.at(2);
        if (!bases.isArray() || bases.size() == 0)
            refuseInvoice(QStringLiteral("Nedostaju poreske osnovice avansa"));
        ZuvAdvanceData advance{row.at(0).string(), {}};
        // A base holds the taxable amount, the rate, the tax, the category and, if there is a
        // fifth cell, the reason code. The order of the checks decides which message a base with
        // several faults gets.
        for (const ZuvInvoiceValue& base : bases.items()) {
            if (!base.isArray() || base.size() < 4)
                refuseInvoice(QStringLiteral("Nepotpuna osnovica avansa"));
            if (!base.at(0).isNumber() || !base.at(2).isNumber())
                refuseInvoice(badAmount);
            if (!base.at(3).isText())
                refuseInvoice(badMark);
            if (!base.at(1).isNumber())
                refuseInvoice(badAmount);
            QString reasonCode;
            if (base.size() >= 5) {
                if (!base.at(4).isText())
                    refuseInvoice(badMark);
                reasonCode = base.at(4).string();
            }
            advance.subtotals.append({base.at(0).decimal(), base.at(2).decimal(),
                SefTaxCategory(base.at(3).string(), base.at(1).decimal(), reasonCode)});
        }
        // Inserted before the move below, which empties advance. "A-1" and " A-1" count as the
        // same reference, though each advance keeps its text as it was.
        numbers.insert(advance.reference.trimmed());
        advances.append(std::move(advance));
    }
    if (numbers.size() != advances.size())
        refuseInvoice(QStringLiteral("Avansni račun je naveden više puta"));
    return advances;
}

std::optional<SefAdvanceExtension> zuvAdvanceExtension(
    const ZuvInvoicePayload& payload, const QList<SefTaxSubtotal>& invoiceSubtotals, bool foreign)
{
    // Read before the check for a foreign invoice, so malformed advances are refused with their
    // own message in either case.
    const QList<ZuvAdvanceData> advances = ZuvAdvanceData::fromModel(payload);
    if (advances.isEmpty())
        return std::nullopt;
    if (foreign)
        refuseInvoice(QStringLiteral("Nedostaju istorijski RSD iznosi deviznih avansa"));

    // The hash has no order of its own; this list keeps the categories in the order the invoice
    // first names them.
    QList<QString> order;
    QHash<QString, SefTaxSubtotal> remaining;
    for (const SefTaxSubtotal& subtotal : invoiceSubtotals) {
        const QString key = subtotal.category.key(8);
        // Subtotals of the same category are merged, starting from zero, so that advances are
        // measured against the whole category.
        auto it = remaining.find(key);
        if (it == remaining.end()) {
            order.append(key);
            it = remaining.insert(key, {ZuvDecimal(), ZuvDecimal(), subtotal.category});
        }
        it->taxableAmount = it->taxableAmount + subtotal.taxableAmount;
        it->taxAmount = it->taxAmount + subtotal.taxAmount;
    }
    QList<SefAdvance> used;
    for (const ZuvAdvanceData& advance : advances) {
        for (const SefTaxSubtotal& subtotal : advance.subtotals) {
            const auto it = remaining.find(subtotal.category.key(8));
            if (it == remaining.end())
                refuseInvoice(QStringLiteral("Avans nema odgovarajuću kategoriju na konačnom računu"));
            // Taken off one after another, so the advances are limited together. With 300 net on
            // the invoice, advances of 200 and 150 leave 100 and then -50, and the second is
            // refused. Using up a category exactly is allowed.
            it->taxableAmount = it->taxableAmount - subtotal.taxableAmount;
            it->taxAmount = it->taxAmount - subtotal.taxAmount;
            if (it->taxableAmount.sign() < 0 || it->taxAmount.sign() < 0)
                refuseInvoice(QStringLiteral("Avans prelazi osnovicu/PDV konačnog računa"));
        }
        used.append(advance.resolve());
    }
    // The reduced totals are what is left after the advances, every one of them: the remaining net
    // and the remaining VAT add up to the remaining gross.
    QList<SefTaxSubtotal> rest;
    ZuvDecimal remainingNet;
    ZuvDecimal remainingTotal;
    for (const QString& key : order) {
        // A category used up completely stays in the list with zeros. The key is surely found, as
        // order and remaining were filled together.
        rest.append(*remaining.constFind(key));
        remainingNet = remainingNet + rest.last().taxableAmount;
        remainingTotal = remainingTotal + rest.last().taxableAmount + rest.last().taxAmount;
    }
    return SefAdvanceExtension(used, remainingNet, rest, remainingTotal, remainingTotal);
}

QList<SefAttachment> resolveZuvInvoiceArtifacts(const ZuvInvoicePayload& payload, const QJsonValue& artifacts)
{
    const ZuvInvoiceValue& names = payload.field(QStringLiteral("AATTACH"));
    const qsizetype n = names.isArray() ? names.size() : 0;
    // No names and no artifacts is the ordinary invoice without attachments. Once a name is there,
    // missing artifacts fail the next check, and so does a JSON null even without names.
    if (artifacts.isUndefined() && n == 0)
        return {};
    if (!artifacts.isArray() || artifacts.toArray().size() != n || n > kMaxInvoiceAttachments)
        refuseInvoice(QStringLiteral("Nisu dostavljeni svi autorizovani prilozi"));
    const QString unconfirmed = QStringLiteral("Otisak/veličina priloga nisu potvrđeni");
    QList<SefAttachment> attachments;
    qsizetype total = 0;
    const QJsonArray list = artifacts.toArray();
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QJsonObject descriptor = list[i].toObject();
        const QJsonValue index = descriptor.value(QLatin1String("index"));
        const QJsonValue encoded = descriptor.value(QLatin1String("bytes"));
        const QString text = encoded.toString();
        // The index counts from 1 and must follow the order of the list, so a gap, a repeat or a
        // swap is refused. The length of the text is limited here, before anything is decoded.
        const bool valid = list[i].isObject() && index.isDouble() && index.toDouble() == double(i + 1)
            && descriptor.value(QLatin1String("filename")).isString() && descriptor.value(QLatin1String("mime")).isString()
            && descriptor.value(QLatin1String("sha256")).isString() && encoded.isString()
            && text.size() <= kMaxAttachmentBase64;
        if (!valid)
            refuseInvoice(QStringLiteral("Neispravan descriptor priloga"));
        const std::optional<QByteArray> bytes = erac::fromBase64(text.toLatin1());
        if (!bytes)
            refuseInvoice(QStringLiteral("Neispravan zapis priloga"));
        // Added before the check, so the file that takes the total over the limit is itself
        // refused. The hash is compared as text and must match the letter case sha256Hex writes.
        total += bytes->size();
        if (bytes->size() > kMaxAttachmentBytes || total > kMaxAttachmentsTotal
            || erac::sha256Hex(*bytes) != descriptor.value(QLatin1String("sha256")).toString().toLatin1())
            refuseInvoice(unconfirmed);
        attachments.append(SefAttachment(*bytes, descriptor.value(QLatin1String("filename")).toString(),
            QString::number(i + 1), descriptor.value(QLatin1String("mime")).toString()));
    }
    return attachments;
}

} // namespace zuv
