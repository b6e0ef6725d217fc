/*
 * Turns one preparation request into UBL invoice XML and wraps it as a JSON answer. A request
 * whose preparation sets _LINO is first projected from RSD into the foreign currency, and the RSD
 * request then travels along as accounting context. Drafting parses the request it is given,
 * resolves it into a serializer model and generates the bytes that are encoded and hashed. The
 * steps of the resolution run in a fixed order, which decides the sentence a request with several
 * faults is refused with. Refusals travel as exceptions and become an error answer at the entry
 * point.
 */
#include "erac/zuv_invoice_generation.h"

#include "erac/erac_encoding.h"
#include "erac/sef_invoice_consistency.h"
#include "erac/sef_invoice_serializer.h"
#include "erac/zuv_currency_projection.h"
#include "erac/zuv_invoice_advances.h"
#include "erac/zuv_native_tax_resolver.h"

#include <QHash>

namespace zuv {

namespace {

// A value of another type, such as the text "true" or the number 1, counts as false and is not
// refused.
bool isTrue(const ZuvInvoiceValue& value)
{
    return value.isBool() && value.boolValue();
}

// Cells 0, 1 and 2 of a row are rate, VAT and base, while the subtotal takes the base first: 20,
// 180, 900 becomes base 900 with VAT 180. An APOREZ without rows passes here as an empty list.
QList<SefTaxSubtotal> taxSubtotals(
    const ZuvInvoicePayload& payload, const ZuvNativeTaxResolver& resolver)
{
    const ZuvInvoiceValue& rows = payload.field(QStringLiteral("APOREZ"));
    if (!rows.isArray())
        refuseInvoice(QStringLiteral("Nedostaje poreska rekapitulacija"));
    QList<SefTaxSubtotal> subtotals;
    for (const ZuvInvoiceValue& row : rows.items()) {
        if (!row.isArray() || row.size() < 3 || !row.at(1).isNumber() || !row.at(2).isNumber())
            refuseInvoice(QStringLiteral("Neispravna poreska rekapitulacija"));
        // The resolver gets the whole row to find the category; false marks a recapitulation row,
        // true an invoice line.
        subtotals.append({row.at(2).decimal(), row.at(1).decimal(), resolver(payload, row.items(), false)});
    }
    return subtotals;
}

// Two tariffs may share a category and rate; the invoice states one breakdown per category and
// rate (its base is the sum of that category's lines), so their rows are added up.
QList<SefTaxSubtotal> oneSubtotalPerCategory(const QList<SefTaxSubtotal>& rows)
{
    QList<SefTaxSubtotal> merged;
    // Maps a category key to its position in `merged`. A position stays valid when the list grows,
    // and the result keeps the order in which the categories first appear.
    QHash<QString, qsizetype> byKey;
    for (const SefTaxSubtotal& row : rows) {
        const QString key = row.category.key(4);
        const auto found = byKey.constFind(key);
        if (found == byKey.cend()) {
            byKey.insert(key, merged.size());
            merged.append(row);
            continue;
        }
        // Rows of 900 + 180 and 100 + 20 under one key end as a single 1000 + 200.
        SefTaxSubtotal& into = merged[*found];
        into.taxableAmount = into.taxableAmount + row.taxableAmount;
        into.taxAmount = into.taxAmount + row.taxAmount;
    }
    return merged;
}

// The fields that must be the same in the invoice-currency request and the RSD one.
void bindAccountingContext(const ZuvInvoicePayload& payload, const ZuvInvoicePayload& rsd)
{
    for (const char* field : {"CRACUN", "CCCODE", "DDATUM_IZD", "CDOB_PIB", "CKUP_PIB"})
        if (!payload.field(QLatin1String(field)).sameAs(rsd.field(QLatin1String(field))))
            refuseInvoice(QStringLiteral("RSD kontekst pripada drugoj CMD pripremi"));
    const ZuvInvoiceValue& lines = payload.field(QStringLiteral("AROBA"));
    const ZuvInvoiceValue& rsdLines = rsd.field(QStringLiteral("AROBA"));
    if (!lines.isArray() || !rsdLines.isArray() || lines.size() != rsdLines.size())
        refuseInvoice(QStringLiteral("RSD kontekst nema iste stavke"));
    // Rows are paired by position, so the same lines in another order are refused. The size checks
    // before each loop keep the indexes in range for both requests.
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const ZuvInvoiceValue& line = lines.at(i);
        const ZuvInvoiceValue& rsdLine = rsdLines.at(i);
        if (!line.isArray() || !rsdLine.isArray() || line.size() != rsdLine.size())
            refuseInvoice(QStringLiteral("RSD kontekst nema istu strukturu stavki"));
        for (qsizetype j = 0; j < line.size(); ++j) {
            // These cells, among them the VAT at 9 and the discount at 11, may differ between the
            // two currencies. Any other cell must match, including the rate at 8 and cells
            // appended after 12.
            if (j == 5 || j == 7 || j == 9 || j == 11 || j == 12)
                continue;
            if (!line.at(j).sameAs(rsdLine.at(j)))
                refuseInvoice(QStringLiteral("RSD kontekst nema iste artikle/količine/kategorije"));
        }
    }
}

// The number in the invoice's own field wins; a missing text or a blank one falls back to the
// preparation value. If that is no text either, an empty number goes on to SefParty::domestic.
SefParty nativeDomesticParty(const ZuvInvoicePayload& payload, bool supplier)
{
    const ZuvInvoiceValue& own = payload.field(supplier ? QStringLiteral("CDOB_MATBR") : QStringLiteral("CKUP_MATBR"));
    QString number;
    if (own.isText() && !isBlank(own.string())) {
        number = own.string();
    } else {
        const ZuvInvoiceValue& context = payload.preparation(supplier ? QStringLiteral("G_MATBR") : QStringLiteral("PP_MB"));
        number = context.isText() ? context.string() : QString();
    }
    return SefParty::domestic(payload, number, supplier);
}

// Returns at least one row, or refuses, so callers need no check for an empty list.
QList<QList<ZuvInvoiceValue>> sourceRows(const ZuvInvoicePayload& payload, const QString& field)
{
    const ZuvInvoiceValue& value = payload.field(field);
    QList<QList<ZuvInvoiceValue>> rows;
    if (value.isArray())
        for (const ZuvInvoiceValue& row : value.items()) {
            // Stopping here leaves `rows` shorter than the source, which the size comparison below
            // refuses: with text as the second of three rows, 1 is compared with 3.
            if (!row.isArray())
                break;
            rows.append(row.items());
        }
    if (!value.isArray() || rows.isEmpty() || rows.size() != value.size())
        refuseInvoice(QStringLiteral("Nedostaje izvorni CMD niz: ") + field);
    return rows;
}

// The RSD recapitulation is written as the tax-currency VAT: its categories must agree with the RSD
// lines as the invoice's own recapitulation agrees with its lines, not only with its own total.
void checkRsdRecapitulation(const ZuvInvoicePayload& rsd, const ZuvNativeTaxResolver& resolver,
    const QList<SefTaxSubtotal>& rsdSubtotals)
{
    const QList<QList<ZuvInvoiceValue>> rows = sourceRows(rsd, QStringLiteral("AROBA"));
    QList<SefInvoiceLine> rsdLines;
    for (qsizetype i = 0; i < rows.size(); ++i)
        rsdLines.append(SefInvoiceLine::fromZuv(rows[i], resolver(rsd, rows[i], true), int(i + 1)));
    // The prefix tells the reader that the RSD side disagrees. Errors met while building the RSD
    // lines above keep their own sentence.
    try {
        SefInvoiceConsistency::checkLines(rsdLines, rsdSubtotals);
    } catch (const ZuvInvoiceFormatError& error) {
        refuseInvoice(QStringLiteral("RSD poreska rekapitulacija nije usaglašena sa RSD stavkama: ") + error.message());
    }
}

// The SHA-256 covers the XML bytes before Base64, so a receiver must decode before comparing. An
// empty projection leaves its key out of the answer.
QJsonObject publicationRequest(const QJsonObject& request, const ZuvInvoicePayload* rsdPayload,
    const QJsonObject& projection = {})
{
    const ZuvInvoiceDraft draft = prepareZuvInvoiceDraft(request, rsdPayload);
    const QByteArray& bytes = draft.xml;
    QJsonObject answer{{QStringLiteral("ok"), true}, {QStringLiteral("target"), draft.target},
        {QStringLiteral("xml"), QString::fromLatin1(erac::base64(bytes))},
        {QStringLiteral("sha256"), QString::fromLatin1(erac::sha256Hex(bytes))}};
    if (!projection.isEmpty())
        answer.insert(QStringLiteral("projection"), projection);
    return answer;
}

} // namespace

// Only the artifacts are read from `request`, the rest from `payload`, so both must come from the
// same request. `rsdPayload` is read for a foreign currency alone and ignored for RSD.
SefInvoiceSerializer resolveZuvInvoice(const QJsonObject& request, const ZuvInvoicePayload& payload,
    const ZuvInvoicePayload* rsdPayload)
{
    const ZuvInvoiceValue& tariffRows = payload.preparation(QStringLiteral("APORKAT"));
    const ZuvInvoiceValue& reasonRows = payload.preparation(QStringLiteral("_ARES_"));
    // A table that is not an array counts as empty. The same resolver later serves the RSD rows
    // too, so both requests are resolved with the reasons and tariffs of `payload`.
    const ZuvNativeTaxResolver taxResolver(
        reasonRows.isArray() && reasonRows.size() > 0 ? ZuvNativeTaxResolver::nativeReasons(reasonRows)
                                                      : QList<ZuvNativeTaxResolver::Reason>{},
        tariffRows.isArray() ? ZuvNativeTaxResolver::nativeTariffs(tariffRows)
                             : QHash<QString, ZuvNativeTaxResolver::Tariff>{});

    const QString currency = payload.text(QStringLiteral("CVALUTA"));
    const bool foreign = currency != QLatin1String("RSD");
    // Catches a caller that drafts directly, without the projection that handle makes for such a
    // preparation.
    if (!foreign && isTrue(payload.preparation(QStringLiteral("_LINO"))))
        refuseInvoice(QStringLiteral("INO priprema zahteva eksplicitnu valutnu projekciju"));
    if (foreign) {
        const QString noContext = QStringLiteral("Nedostaje odgovarajući RSD računovodstveni kontekst");
        // The null test must come first, as the comparisons after it dereference the pointer.
        // Number and date are compared before bindAccountingContext, so a mismatch in them gets
        // this sentence and not the one about another preparation.
        if (!rsdPayload || !rsdPayload->field(QStringLiteral("CVALUTA")).sameAs(ZuvInvoiceValue::text(QStringLiteral("RSD")))
            || !rsdPayload->field(QStringLiteral("CRACUN")).sameAs(payload.field(QStringLiteral("CRACUN"))))
            refuseInvoice(noContext);
        const ZuvInvoiceValue& date = payload.field(QStringLiteral("DDATUM_IZD"));
        const ZuvInvoiceValue& rsdDate = rsdPayload->field(QStringLiteral("DDATUM_IZD"));
        if (!date.isDate() || !rsdDate.isDate())
            refuseInvoice(QStringLiteral("Nedostaje datum konteksta"));
        if (date.string() != rsdDate.string())
            refuseInvoice(noContext);
        bindAccountingContext(payload, *rsdPayload);
    }
    // Runs before the lines are read, so a malformed recapitulation is reported first. These
    // unmerged rows are also what the advances are later deducted from.
    const QList<SefTaxSubtotal> invoiceSubtotals = taxSubtotals(payload, taxResolver);

    // The model, in the order the checks must meet the request.
    const QList<QList<ZuvInvoiceValue>> lineRows = sourceRows(payload, QStringLiteral("AROBA"));
    // Refuses the empty recapitulation that taxSubtotals lets through.
    const QList<QList<ZuvInvoiceValue>> recapitulationRows = sourceRows(payload, QStringLiteral("APOREZ"));
    QList<SefInvoiceLine> lines;
    // Numbers lines from 1 by position; a row that carries its own number in cell 13 uses that
    // instead.
    for (qsizetype i = 0; i < lineRows.size(); ++i)
        lines.append(SefInvoiceLine::fromZuv(lineRows[i], taxResolver(payload, lineRows[i], true), int(i + 1)));
    QList<SefTaxSubtotal> rows;
    // Cells 1 and 2 can be indexed without a check because taxSubtotals has already refused
    // shorter rows of this same field.
    for (const QList<ZuvInvoiceValue>& row : recapitulationRows)
        rows.append({row[2].decimal(), row[1].decimal(), taxResolver(payload, row, false)});
    QList<SefTaxSubtotal> subtotals = oneSubtotalPerCategory(rows);
    SefParty supplier = nativeDomesticParty(payload, true);
    SefParty customer = nativeDomesticParty(payload, false);
    SefCurrencyTotals currencyTotals = foreign
        ? SefCurrencyTotals(currency, payload.decimal(QStringLiteral("NTOTAL_POREZ")), QStringLiteral("RSD"),
              rsdPayload->decimal(QStringLiteral("NTOTAL_POREZ")))
        : SefCurrencyTotals(currency, payload.decimal(QStringLiteral("NTOTAL_POREZ")));
    QList<SefTaxSubtotal> taxCurrencySubtotals =
        foreign ? oneSubtotalPerCategory(taxSubtotals(*rsdPayload, taxResolver)) : QList<SefTaxSubtotal>{};
    // Compares after merging, as the lines are summed per category too.
    if (foreign)
        checkRsdRecapitulation(*rsdPayload, taxResolver, taxCurrencySubtotals);
    std::optional<SefAdvanceExtension> advances = zuvAdvanceExtension(payload, invoiceSubtotals, foreign);
    QList<SefAttachment> attachments = resolveZuvInvoiceArtifacts(payload, request.value(QLatin1String("artifacts")));
    return SefInvoiceSerializer(payload, std::move(supplier), std::move(customer), std::move(currencyTotals),
        std::move(lines), std::move(subtotals), std::move(taxCurrencySubtotals), std::move(attachments),
        std::move(advances));
}

// Parses the request itself, so it can be called without handle; refusals then reach the caller as
// exceptions. The profile is checked before anything is resolved.
ZuvInvoiceDraft prepareZuvInvoiceDraft(const QJsonObject& request, const ZuvInvoicePayload* rsdPayload)
{
    const ZuvInvoicePayload payload = ZuvInvoicePayload::fromJson(request);
    if (payload.service() != QLatin1String("SEF") && payload.service() != QLatin1String("SEFD"))
        refuseInvoice(QStringLiteral("Ovaj generator podržava samo SEF profil"));
    return {payload.target(), resolveZuvInvoice(request, payload, rsdPayload).generateDraft()};
}

QJsonObject ZuvInvoiceGeneration::handle(const QJsonObject& request)
{
    const ZuvInvoicePayload payload = ZuvInvoicePayload::fromJson(request); // unanswered when it fails
    try {
        // Without _LINO no RSD context is passed, so a request already in another currency is
        // refused in resolveZuvInvoice.
        if (!isTrue(payload.preparation(QStringLiteral("_LINO"))))
            return publicationRequest(request, nullptr);
        const ZuvInvoiceValue& cval = payload.preparation(QStringLiteral("_CVAL"));
        const ZuvInvoiceValue& nkurs = payload.preparation(QStringLiteral("_NKURS"));
        if (!cval.isText() || !nkurs.isNumber())
            refuseInvoice(QStringLiteral("Nedostaju izvorna valuta i kurs deviznog računa"));
        // `projection` must outlive the call below, which receives a pointer to the RSD payload it
        // holds. Building it inside the try block turns its refusals into answers as well.
        const ZuvCurrencyProjection projection =
            ZuvCurrencyProjection::fromRsd(request, cval.string().trimmed(), ZuvDecimal::parse(nkurs.string()));
        return publicationRequest(projection.request(), &projection.rsdPayload(), projection.summary());
    } catch (const ZuvInvoiceFormatError& error) {
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("XML nije pripremljen: ") + error.message()}};
    } catch (const ZuvDecimalFormatError& error) {
        return {{QStringLiteral("ok"), false}, {QStringLiteral("error"), QStringLiteral("XML nije pripremljen: ") + error.message()}};
    }
}

} // namespace zuv
