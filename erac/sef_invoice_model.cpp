/*
 * Turns the values of an invoice payload into the typed parts of an electronic invoice and refuses
 * input that breaks their rules. Constructors and factories check while they copy, so a part built
 * through them has passed its checks. The order of building follows from the arguments: a tax
 * category comes before its line, and lines and subtotals before the document totals, which are
 * compared with the payload's own sums. Refusals go through refuseInvoice(), and the code after
 * such a call relies on it not returning.
 */
#include "erac/sef_invoice_model.h"

#include "platform/sef_units.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

namespace zuv {

namespace {

// Compares without rounding, so a rate of 20.004 is not 20, while the two-decimal comparison used
// for the document totals would let them pass as equal.
bool sameValue(const ZuvDecimal& a, const ZuvDecimal& b)
{
    return a.compareTo(b) == 0;
}

const QString kIncompleteLine = QStringLiteral("Nepotpuna stavka eRačuna");
const QString kLineNumber = QStringLiteral("Očekivan broj stavke eRačuna");

// Does not check the index: the row must already be known to be long enough.
// SefInvoiceLine::fromZuv makes sure of 13 cells before it calls this, and 12 is the highest index
// it passes.
ZuvDecimal lineNumber(const QList<ZuvInvoiceValue>& row, int index)
{
    if (!row[index].isNumber())
        refuseInvoice(kLineNumber);
    return row[index].decimal();
}

// A cell beyond the end of the row and a nil cell both read as empty text, so optional trailing
// cells need no length check. A value of another type is refused, not converted.
QString lineText(const QList<ZuvInvoiceValue>& row, int index)
{
    if (index >= row.size() || row[index].isNil())
        return {};
    if (!row[index].isText())
        refuseInvoice(QStringLiteral("Očekivan tekst stavke eRačuna"));
    return row[index].string();
}

} // namespace

// Ties the rate to the category where the code fixes it: S takes 20 or 10, AE10 takes 10 and AE20
// takes 20. For the other codes just a negative rate is refused here; that E, Z, AE and O carry no
// rate is checked per line in SefInvoiceLine::fromZuv.
SefTaxCategory::SefTaxCategory(const QString& id, const ZuvDecimal& percent, const QString& reasonCode,
    const QString& reason)
    : m_id(id)
    , m_percent(percent)
    , m_reasonCode(reasonCode)
    , m_reason(reason)
{
    static const QStringList ids{QStringLiteral("S"), QStringLiteral("Z"), QStringLiteral("E"), QStringLiteral("AE"),
        QStringLiteral("AE10"), QStringLiteral("AE20"), QStringLiteral("R"), QStringLiteral("O"), QStringLiteral("OE"),
        QStringLiteral("SS"), QStringLiteral("N"), QStringLiteral("G")};
    const QString unresolved = QStringLiteral("Neispravna ili nerazrešena poreska kategorija");
    if (!ids.contains(id) || percent.sign() < 0)
        refuseInvoice(unresolved);
    if (id == QLatin1String("S") && percent.isZero())
        refuseInvoice(unresolved);
    // The standard rate and the reduced one are the only rates of VAT charged in the country.
    if (id == QLatin1String("S") && !isVatRate(percent))
        refuseInvoice(QStringLiteral("Kategorija S nosi stopu PDV-a od 20 % ili 10 %, a data je %1 %").arg(percent.toFixed(2)));
    if ((id == QLatin1String("AE10") && !sameValue(percent, ZuvDecimal::fromInteger(10)))
        || (id == QLatin1String("AE20") && !sameValue(percent, ZuvDecimal::fromInteger(20))))
        refuseInvoice(QStringLiteral("Stopa ne odgovara poreskoj kategoriji"));
}

bool SefTaxCategory::isVatRate(const ZuvDecimal& percent)
{
    return sameValue(percent, ZuvDecimal::fromInteger(20)) || sameValue(percent, ZuvDecimal::fromInteger(10));
}

std::optional<ZuvDecimal> SefInvoiceLine::discountApart(const ZuvDecimal& percent, const ZuvDecimal& amount, const ZuvDecimal& base)
{
    if (percent.isZero())
        return std::nullopt;
    const ZuvDecimal expected = (base * percent).divide(ZuvDecimal::fromInteger(100)).rounded(2);
    ZuvDecimal apart = amount.rounded(2) - expected;
    if (apart.sign() < 0)
        apart = -apart;
    // A cent either way: the amount may have been rounded at another step than the base.
    if (apart.compareTo(ZuvDecimal::parse(QStringLiteral("0.01"))) <= 0)
        return std::nullopt;
    return expected;
}

// AE10 and AE20 must stay out of this list: their constructor check demands a rate of 10 or 20,
// and fromZuv would then refuse each such line for having one.
bool SefTaxCategory::carriesNoVat(const QString& id)
{
    return id == QLatin1String("E") || id == QLatin1String("Z") || id == QLatin1String("AE") || id == QLatin1String("O");
}

// Categories with equal keys fall together when grouped. The number of places sets how finely
// rates are told apart, and the reason code keeps two exemptions of one category separate. With 2
// places, S at 20 without a reason gives "S|20.00|".
QString SefTaxCategory::key(int places) const
{
    return m_id + QLatin1Char('|') + m_percent.toFixed(places) + QLatin1Char('|') + m_reasonCode;
}

SefInvoiceLine SefInvoiceLine::fromZuv(const QList<ZuvInvoiceValue>& row, const SefTaxCategory& category, int position)
{
    // The cells up to index 12 are read by position below, some without a further length check, so
    // a shorter row has to stop here. Cells 13 and 14 are optional.
    if (row.size() < 13 || position < 1)
        refuseInvoice(kIncompleteLine);
    if (!row[8].isNumber())
        refuseInvoice(kLineNumber);
    // The row and the category each bring a rate. Were they to differ, the line's VAT would be
    // counted under a rate it was not computed with.
    if (!sameValue(row[8].decimal(), category.percent()))
        refuseInvoice(QStringLiteral("Stopa stavke i poreske kategorije se razlikuju"));

    SefInvoiceLine line;
    line.category = category;
    line.name = lineText(row, 1);
    if (isBlank(line.name))
        refuseInvoice(QStringLiteral("Nedostaje naziv stavke"));

    // The position, counted from 1, is the line's number unless the row brings its own. The number
    // is settled before the unit and VAT checks because their messages name it.
    line.id = QString::number(position);
    if (row.size() >= 14 && !row[13].isNil()) {
        if (!row[13].isNumber())
            refuseInvoice(QStringLiteral("Neispravan redni broj stavke"));
        const ZuvDecimal number = row[13].decimal();
        // Comparing with the value rounded to no decimals finds fractions: 3.00 is accepted and
        // becomes "3", while 2.5, 0 and -1 are refused.
        if (number.sign() <= 0 || number.compareTo(number.rounded(0)) != 0)
            refuseInvoice(QStringLiteral("Redni broj stavke mora biti pozitivan ceo broj"));
        line.id = number.toFixed(0);
    }

    if (!row[4].isNumber())
        refuseInvoice(kLineNumber);
    line.sellerItemId = lineText(row, 0);
    line.unitCode = unit(lineText(row, 2), line.id);
    line.standardItemId = lineText(row, 3);
    line.buyerItemId = row.size() >= 15 ? lineText(row, 14) : QString();

    line.quantity = row[4].decimal();
    // A zero quantity becomes 1. The line's amounts come from their own cells and are not
    // recomputed from this.
    if (line.quantity.isZero())
        line.quantity = ZuvDecimal::fromInteger(1);
    line.grossAmount = lineNumber(row, 7);
    line.discountPercent = lineNumber(row, 10);
    line.discountAmount = lineNumber(row, 11);
    line.discountBase = lineNumber(row, 12);
    line.vatAmount = lineNumber(row, 9);
    // The rate and the VAT amount are tested separately, so a line in category E at 0 % with a VAT
    // of 0.01 is refused as well.
    if (SefTaxCategory::carriesNoVat(category.id()) && (!category.percent().isZero() || !line.vatAmount.isZero()))
        refuseInvoice(QStringLiteral("Stavka %1 (%2): kategorija %3 ne nosi PDV, a data je stopa %4 % i PDV %5")
                          .arg(line.id, line.name.trimmed(), category.id(), category.percent().toFixed(2),
                              line.vatAmount.toFixed(2)));
    return line;
}

// A blank unit falls back to H87. Any other is first translated and then tested, so the refusal
// quotes the unit as it was entered, with the line number when the caller gave one.
QString SefInvoiceLine::unit(const QString& legacyUnit, const QString& lineId)
{
    if (isBlank(legacyUnit))
        return QStringLiteral("H87");
    // SEF reads only the codes of the UN/ECE list: PAK or KUT would be refused there.
    const QString code = sefUnitCode(legacyUnit);
    if (!isSefUnitCode(code))
        refuseInvoice(QStringLiteral("Nerazrešena jedinica mere: ") + legacyUnit
            + (lineId.isEmpty() ? QString() : QStringLiteral(" (stavka ") + lineId + QLatin1Char(')')));
    return code;
}

// Nil means that there is no contact, which is allowed. Otherwise the value must be an array
// starting with three texts; further elements are ignored, and any other shape is refused rather
// than treated as absent.
std::optional<SefContact> SefContact::fromNative(const ZuvInvoicePayload& payload, const QString& field)
{
    const ZuvInvoiceValue& value = payload.field(field);
    if (value.isNil())
        return std::nullopt;
    if (value.isArray() && value.size() >= 3 && value.at(0).isText() && value.at(1).isText() && value.at(2).isText())
        return SefContact{value.at(0).string(), value.at(1).string(), value.at(2).string()};
    refuseInvoice(QStringLiteral("Neispravan kontakt: ") + field);
}

SefParty SefParty::domestic(const ZuvInvoicePayload& payload, const QString& registrationNumber, bool supplier)
{
    const QString prefix = supplier ? QStringLiteral("CDOB") : QStringLiteral("CKUP");
    // Builds the field name from the side and the key, such as CDOB_PIB for a supplier and
    // CKUP_PIB for a buyer. Nil reads as empty text; a number is refused, so an identifier has to
    // arrive as text.
    const auto read = [&](const char* key) {
        const QString name = prefix + QLatin1Char('_') + QLatin1String(key);
        const ZuvInvoiceValue& value = payload.field(name);
        if (value.isNil())
            return QString();
        if (!value.isText())
            refuseInvoice(QStringLiteral("Neispravan podatak partnera: ") + name);
        return value.string();
    };
    // A missing country reads as empty and is refused too. This has to hold before the rest, since
    // the country code and the VAT prefix below are fixed to RS.
    if (read("ZEMLJA") != QLatin1String("RS"))
        refuseInvoice(QStringLiteral("Za drugu zemlju potrebno je izričito zadati poresku i elektronsku identifikaciju."));
    SefParty party;
    const QString jbkjs = read("JBKJS");
    static const QRegularExpression fiveDigits(QStringLiteral("^[0-9]{5}$"));
    if (!isBlank(jbkjs) && !fiveDigits.match(jbkjs).hasMatch())
        refuseInvoice(QStringLiteral("JBKJS mora imati 5 cifara: ") + jbkjs);
    // JBKJS comes first for either side, as in "JBKJS:12345". Without it a supplier falls back to
    // its SIF, and a buyer gets no identification here.
    party.partyIdentification = !isBlank(jbkjs) ? QStringLiteral("JBKJS:") + jbkjs
        : supplier                               ? read("SIF")
                                                 : QString();
    // A blank one is refused with the other missing identifiers when the party is written.
    const QString who = supplier ? QStringLiteral("dobavljača") : QStringLiteral("kupca");
    static const QRegularExpression nineDigits(QStringLiteral("^[0-9]{9}$"));
    static const QRegularExpression eightDigits(QStringLiteral("^[0-9]{8}$"));
    if (const QString pib = read("PIB"); !isBlank(pib) && !nineDigits.match(pib).hasMatch())
        refuseInvoice(QStringLiteral("PIB %1 mora imati 9 cifara: %2").arg(who, pib));
    if (!isBlank(registrationNumber) && !eightDigits.match(registrationNumber).hasMatch())
        refuseInvoice(QStringLiteral("Matični broj %1 mora imati 8 cifara: %2").arg(who, registrationNumber));
    party.endpointId = read("PIB");
    party.endpointScheme = QStringLiteral("9948");
    party.name = read("NAZIV");
    party.companyId = registrationNumber;
    party.countryCode = QStringLiteral("RS");
    // Built from the endpoint set above, so that assignment has to come first.
    party.vatId = QStringLiteral("RS") + party.endpointId;
    party.street = read("ADRESA");
    party.city = read("MESTO");
    party.postalZone = read("POSTA");
    party.gln = read("GLN");
    party.contactEmail = read("EMAIL");
    return party;
}

SefCurrencyTotals::SefCurrencyTotals(const QString& currencyId, const ZuvDecimal& taxAmount,
    const std::optional<QString>& taxCurrencyId, const std::optional<ZuvDecimal>& taxCurrencyTaxAmount)
    : m_currencyId(currencyId)
    , m_taxAmount(taxAmount)
    , m_taxCurrencyId(taxCurrencyId)
    , m_taxCurrencyTaxAmount(taxCurrencyTaxAmount)
{
    static const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    // Codes are three capital letters, so "RSD" passes and "rsd" does not. The second currency and
    // its VAT amount come together or not at all, and it must differ from the first, or one
    // currency would have two VAT totals.
    const bool bad = !code.match(currencyId).hasMatch()
        || (taxCurrencyId && !code.match(*taxCurrencyId).hasMatch())
        || taxCurrencyId.has_value() != taxCurrencyTaxAmount.has_value()
        || (taxCurrencyId && *taxCurrencyId == currencyId);
    if (bad)
        refuseInvoice(QStringLiteral("Neispravne valute poreskih totala"));
}

SefDocumentTotals SefDocumentTotals::fromZuv(const ZuvInvoicePayload& payload, const QList<SefInvoiceLine>& lines,
    const QList<SefTaxSubtotal>& subtotals)
{
    const auto equal2 = [](const ZuvDecimal& a, const ZuvDecimal& b) { return a.toFixed(2) == b.toFixed(2); };
    SefDocumentTotals totals;
    // Each line is rounded before it is added, so the total is the sum of the two-decimal amounts:
    // two lines of 1.004 give 2.00, where rounding the sum would give 2.01. The subtotals below
    // are added the same way.
    for (const SefInvoiceLine& line : lines)
        totals.lineExtension = totals.lineExtension + line.netAmount().rounded(2);
    ZuvDecimal taxable;
    for (const SefTaxSubtotal& subtotal : subtotals) {
        totals.taxAmount = totals.taxAmount + subtotal.taxAmount.rounded(2);
        taxable = taxable + subtotal.taxableAmount.rounded(2);
    }
    // Costs are in neither the lines nor the subtotals, so any amount other than zero is refused
    // instead of being left out of the totals.
    if (!payload.decimal(QStringLiteral("NTOTAL_TROS")).isZero())
        refuseInvoice(QStringLiteral("Troškovi zahtevaju razrešene dokumentne doplate i poreske kategorije"));
    // The payload's net is before the rebate while the line amounts are after it, so the rebate
    // comes off before the two are compared.
    const ZuvDecimal net = payload.decimal(QStringLiteral("NTOTAL_NETO")) - payload.decimal(QStringLiteral("NTOTAL_RABAT"));
    if (!equal2(net, totals.lineExtension))
        refuseInvoice(QStringLiteral("Zbir stavki se ne slaže sa neto iznosom pripreme"));
    if (!equal2(taxable, totals.lineExtension))
        refuseInvoice(QStringLiteral("Zbir poreskih osnovica se ne slaže sa stavkama"));
    if (!equal2(payload.decimal(QStringLiteral("NTOTAL_POREZ")), totals.taxAmount))
        refuseInvoice(QStringLiteral("Zbir poreskih međuzbirova se ne slaže sa ukupnim PDV-om"));
    totals.taxInclusive = totals.lineExtension + totals.taxAmount;
    const ZuvDecimal gross = payload.decimal(QStringLiteral("NTOTAL_BRUTO"));
    // A gross of zero is taken as not given and skips the comparison; the total used from here on
    // is the computed one.
    if (!gross.isZero() && !equal2(gross, totals.taxInclusive))
        refuseInvoice(QStringLiteral("Bruto iznos se ne slaže sa osnovicom i PDV-om"));
    totals.prepaid = payload.decimal(QStringLiteral("NTOTAL_AVANS"));
    totals.payable = totals.taxInclusive - totals.prepaid;
    // A credit note's amounts may be negative; only an advance may not exceed what it pays.
    if (totals.prepaid.sign() < 0 || (totals.prepaid.sign() > 0 && totals.payable.sign() < 0))
        refuseInvoice(QStringLiteral("Avans je negativan ili premašuje bruto iznos računa"));
    return totals;
}

SefAdvance::SefAdvance(const QString& number, const QList<SefTaxSubtotal>& subtotals)
    : m_number(number)
    , m_subtotals(subtotals)
{
    if (isBlank(number) || subtotals.isEmpty())
        refuseInvoice(QStringLiteral("Nepotpuni podaci iskorišćenog avansa"));
}

SefAdvanceExtension::SefAdvanceExtension(const QList<SefAdvance>& advances, const ZuvDecimal& netAmount,
    const QList<SefTaxSubtotal>& remainingSubtotals, const ZuvDecimal& payableRemaining,
    const ZuvDecimal& grossRemaining)
    : m_advances(advances)
    , m_netAmount(netAmount)
    , m_remainingSubtotals(remainingSubtotals)
    , m_payableRemaining(payableRemaining)
    , m_grossRemaining(grossRemaining)
{
    // A set drops repeats, so fewer numbers than advances means that one was listed twice and
    // would be deducted twice. Trimming makes "A-1" and "A-1 " count as the same advance.
    QSet<QString> numbers;
    for (const SefAdvance& advance : advances)
        numbers.insert(advance.number().trimmed());
    if (advances.isEmpty() || remainingSubtotals.isEmpty() || numbers.size() != advances.size())
        refuseInvoice(QStringLiteral("Nedostaju avansi ili preostala poreska rekapitulacija"));
}

SefAttachment::SefAttachment(const QByteArray& bytes, const QString& filename, const QString& id,
    const QString& mimeCode)
    : m_bytes(bytes)
    , m_filename(filename)
    , m_id(id)
    , m_mimeCode(mimeCode)
{
    static const QStringList mimes{QStringLiteral("application/pdf"), QStringLiteral("image/png"),
        QStringLiteral("image/jpeg"), QStringLiteral("text/csv"), QStringLiteral("text/plain"),
        QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet")};
    // The name must be a bare file name: both kinds of path separator and the null character are
    // refused, whatever the platform.
    const bool badName = filename.isEmpty() || filename.contains(QLatin1Char('/'))
        || filename.contains(QLatin1Char('\\')) || filename.contains(QChar(0));
    if (id.isEmpty() || badName || bytes.isEmpty() || bytes.size() > kMaxBytes || !mimes.contains(mimeCode))
        refuseInvoice(QStringLiteral("Neispravan prilog eRačuna"));
}

QString SefInvoiceHeader::code() const
{
    const QString value = text(QStringLiteral("CCCODE"));
    static const QStringList codes{QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"), QStringLiteral("386")};
    // Nil reads as empty text and so ends here too. The comparison is on the exact text, so a code
    // with a space around it is refused.
    if (!codes.contains(value))
        refuseInvoice(QStringLiteral("Nepodržana oznaka SEF dokumenta"));
    return value;
}

QString SefInvoiceHeader::text(const QString& field) const
{
    const ZuvInvoiceValue& value = m_payload.field(field);
    if (value.isNil())
        return {};
    if (!value.isText())
        refuseInvoice(QStringLiteral("Očekivan tekst zaglavlja: ") + field);
    return value.string();
}

// There are three outcomes: a date gives its text, while nil, an empty date and an empty text all
// mean that no date was given. Any other value is refused, including text that merely looks like a
// date or holds just a space.
std::optional<QString> SefInvoiceHeader::date(const QString& field) const
{
    const ZuvInvoiceValue& value = m_payload.field(field);
    if (value.isDate())
        return value.string();
    if (value.isNil() || value.isEmptyDate() || (value.isText() && value.string().isEmpty()))
        return std::nullopt;
    refuseInvoice(QStringLiteral("Očekivan datum zaglavlja: ") + field);
}

} // namespace zuv
