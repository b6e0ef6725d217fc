/*
 * Builds the UBL XML of an invoice or credit note for SEF as a tree in memory and then saves it to
 * bytes. The public entry point first checks the model's lists, totals, advances and payload
 * against one another, then passes the computed totals to a writer that lives for one document,
 * and last parses the saved bytes again. Small free functions make the recurring pieces, and the
 * order in which they are called is the order of elements in the document. The writer learns from
 * the header whether it is writing a credit note, so the header must come before the parts that
 * differ by kind. A failed rule ends the call, so no partial document is returned.
 */
#include "erac/sef_invoice_serializer.h"

#include "erac/erac_encoding.h"
#include "erac/sef_invoice_consistency.h"
#include "erac/sef_ubl_config.h"
#include "platform/zuv_xml_bytes.h"

#include <pugixml.hpp>

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <stdexcept>

namespace zuv {

namespace {

// Shared by the check of a single text in utf8() and the check of the finished document in
// generateDraft(). The size half of the message applies only to the second.
const QString kBadText = QStringLiteral("XML sadrži nedozvoljene znakove ili je prevelik");

// Every text and attribute goes through here: the XML library would write a control character
// as a reference that SEF refuses, so it is refused before it is written.
std::string utf8(const QString& text)
{
    if (zuvXmlHasControlCharacter(text))
        refuseInvoice(kBadText);
    // toStdString() gives UTF-8, the encoding pugixml expects for char strings.
    return text.toStdString();
}

// The new node becomes the last child of its parent. UBL fixes the order of child elements, so
// moving a call in the functions below changes the document's structure and can make it invalid.
pugi::xml_node element(pugi::xml_node parent, const char* name)
{
    return parent.append_child(name);
}

// Writes the element even when the text is empty; optionalText() is the variant that leaves it
// out. The node is returned so that a caller can hang attributes on it in the same expression.
pugi::xml_node textElement(pugi::xml_node parent, const char* name, const QString& text)
{
    pugi::xml_node node = parent.append_child(name);
    // pugixml copies the characters into its own document, so the temporary string may end with
    // this statement.
    node.text().set(utf8(text).c_str());
    return node;
}

// A blank value leaves no trace in the document. A value that is not blank is written as it came,
// without trimming.
void optionalText(pugi::xml_node parent, const char* name, const QString& text)
{
    if (!isBlank(text))
        textElement(parent, name, text);
}

void attribute(pugi::xml_node node, const char* name, const QString& value)
{
    node.append_attribute(name).set_value(utf8(value).c_str());
}

// Looks at the form alone: exactly 13 digits. The check digit is not calculated.
bool isGln(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9]{13}$"));
    return pattern.match(text).hasMatch();
}

// A party's address names its GLN as SEF always read it; a delivery location is an identifier of
// EN 16931, whose scheme is the ISO 6523 code of GLN, 0088 (BR-CL-26).
void glnElement(pugi::xml_node parent, const QString& gln, bool isoScheme = false)
{
    pugi::xml_node id = textElement(parent, "cbc:ID", gln);
    // The ID itself is written whatever its form. Only a value with the form of a GLN gets the
    // scheme attributes, so another kind of location number is not labelled as one.
    if (isGln(gln)) {
        attribute(id, "schemeID", isoScheme ? QStringLiteral("0088") : QStringLiteral("GLN"));
        attribute(id, "schemeAgencyID", QStringLiteral("9"));
    }
}

// The item scheme as the ISO 6523 code list has it (BR-CL-21): GTIN is 0160 there.
QString itemScheme(const QString& scheme)
{
    // The comparison ignores case, so "gtin" also becomes 0160. Another scheme name passes through
    // unchanged.
    return scheme.compare(QLatin1String("GTIN"), Qt::CaseInsensitive) == 0 ? QStringLiteral("0160") : scheme;
}

// The number of decimals decides the written text: 12.5 becomes 12.50 by default, while the unit
// price asks for 12 places. The currency is passed in because the tax currency total is written
// through here too.
void money(pugi::xml_node parent, const char* name, const ZuvDecimal& value, const QString& currency, int places = 2)
{
    pugi::xml_node node = textElement(parent, name, value.toFixed(places));
    attribute(node, "currencyID", currency);
}

// Only the amounts of the document currency go through here; any other element is a fault of
// the writer, not of the request.
void invoiceAmount(pugi::xml_node parent, const char* name, const ZuvDecimal& value, const SefCurrencyTotals& totals,
    int places = 2)
{
    // Names are compared whole, with prefix and exact case. A new amount element in the writer
    // must also be added to this set, or writing it throws.
    static const QSet<QString> allowed{QStringLiteral("cbc:LineExtensionAmount"), QStringLiteral("cbc:TaxExclusiveAmount"),
        QStringLiteral("cbc:TaxInclusiveAmount"), QStringLiteral("cbc:AllowanceTotalAmount"),
        QStringLiteral("cbc:ChargeTotalAmount"), QStringLiteral("cbc:PrepaidAmount"),
        QStringLiteral("cbc:PayableRoundingAmount"), QStringLiteral("cbc:PayableAmount"),
        QStringLiteral("cbc:TaxableAmount"), QStringLiteral("cbc:TaxAmount"), QStringLiteral("cbc:PriceAmount"),
        QStringLiteral("cbc:Amount"), QStringLiteral("cbc:BaseAmount")};
    if (!allowed.contains(QLatin1String(name)))
        throw std::invalid_argument("Nepodržan UBL iznos");
    money(parent, name, value, totals.currencyId(), places);
}

void taxScheme(pugi::xml_node parent)
{
    textElement(element(parent, "cac:TaxScheme"), "cbc:ID", QStringLiteral("VAT"));
}

// Serves both places where UBL wants a category: the item of a line (classified) and a subtotal of
// the breakdown. The two differ in element name and in whether the exemption reason is written.
void taxCategory(pugi::xml_node parent, const SefTaxCategory& category, bool classified)
{
    pugi::xml_node node = element(parent, classified ? "cac:ClassifiedTaxCategory" : "cac:TaxCategory");
    textElement(node, "cbc:ID", category.id());
    // A supply outside VAT has no rate at all, not a rate of 0.
    if (category.id() != QLatin1String("O"))
        textElement(node, "cbc:Percent", category.percent().toFixed(2));
    // The exemption reason belongs to the breakdown, so an invoice line shows only the category ID
    // and rate. Code and text are independent: either may appear without the other.
    if (!classified) {
        if (!category.reasonCode().isEmpty())
            textElement(node, "cbc:TaxExemptionReasonCode", category.reasonCode());
        if (!category.reason().isEmpty())
            textElement(node, "cbc:TaxExemptionReason", category.reason());
    }
    // TaxScheme closes the category in the UBL order, so it has to follow the percent and the
    // reasons.
    taxScheme(node);
}

void taxSubtotal(pugi::xml_node parent, const SefTaxSubtotal& subtotal, const QString& currency)
{
    pugi::xml_node node = element(parent, "cac:TaxSubtotal");
    money(node, "cbc:TaxableAmount", subtotal.taxableAmount, currency);
    money(node, "cbc:TaxAmount", subtotal.taxAmount, currency);
    taxCategory(node, subtotal.category, false);
}

// Gives the VAT total of the advance and remaining breakdowns, and the figure that generateDraft()
// compares with the stated RSD tax. Subtotals of 20.00 and 5.00 give 25.00.
ZuvDecimal taxSum(const QList<SefTaxSubtotal>& subtotals)
{
    ZuvDecimal sum;
    for (const SefTaxSubtotal& subtotal : subtotals)
        sum = sum + subtotal.taxAmount;
    return sum;
}

// The total comes from the caller and is not added up here: the invoice passes its stated tax
// amount, the advance parts pass taxSum() of the same subtotals.
void taxTotal(pugi::xml_node parent, const QList<SefTaxSubtotal>& subtotals, const ZuvDecimal& total,
    const QString& currency)
{
    pugi::xml_node node = element(parent, "cac:TaxTotal");
    money(node, "cbc:TaxAmount", total, currency);
    for (const SefTaxSubtotal& subtotal : subtotals)
        taxSubtotal(node, subtotal, currency);
}

void contact(pugi::xml_node parent, const char* name, const SefContact& value)
{
    // Without this a contact with three blank fields would leave an empty element. A partly filled
    // one is written with the fields it has.
    if (value.isEmpty())
        return;
    pugi::xml_node node = element(parent, name);
    optionalText(node, "cbc:Name", value.name);
    optionalText(node, "cbc:Telephone", value.telephone);
    optionalText(node, "cbc:ElectronicMail", value.email);
}

// Writes one side of the invoice; the supplier flag picks the outer element. The mandatory data is
// tested before the first element is appended, and the optional address fields are simply left out
// when blank.
void party(pugi::xml_node parent, const SefParty& party, bool supplier, const std::optional<SefContact>& accounting,
    const std::optional<SefContact>& seller)
{
    // The accounting and seller contacts come from the supplier's side of the payload, so write()
    // passes none for the customer.
    if (!supplier && (accounting || seller))
        refuseInvoice(QStringLiteral("Kontakti dobavljača nisu kontakti kupca"));
    // Two capital letters are required, so "rs" and "SRB" are both refused. Whether the code names
    // a real country is not tested.
    static const QRegularExpression country(QStringLiteral("^[A-Z]{2}$"));
    if (isBlank(party.endpointId) || isBlank(party.endpointScheme) || isBlank(party.name) || isBlank(party.companyId)
        || isBlank(party.vatId) || !country.match(party.countryCode).hasMatch())
        refuseInvoice(QStringLiteral("Nedostaju obavezni identifikacioni podaci partnera"));

    pugi::xml_node outer = element(parent, supplier ? "cac:AccountingSupplierParty" : "cac:AccountingCustomerParty");
    pugi::xml_node node = element(outer, "cac:Party");
    attribute(textElement(node, "cbc:EndpointID", party.endpointId), "schemeID", party.endpointScheme);
    if (!isBlank(party.partyIdentification))
        textElement(element(node, "cac:PartyIdentification"), "cbc:ID", party.partyIdentification);
    textElement(element(node, "cac:PartyName"), "cbc:Name", party.name);
    pugi::xml_node address = element(node, "cac:PostalAddress");
    // The GLN goes in as the address ID with the scheme name "GLN"; the delivery location uses the
    // same helper with the ISO code instead.
    if (!isBlank(party.gln))
        glnElement(address, party.gln);
    optionalText(address, "cbc:StreetName", party.street);
    optionalText(address, "cbc:CityName", party.city);
    optionalText(address, "cbc:PostalZone", party.postalZone);
    // The street is written twice, as StreetName above and as an address line here. The line has
    // to stand between the postal zone and the country.
    if (!isBlank(party.street))
        textElement(element(address, "cac:AddressLine"), "cbc:Line", party.street);
    textElement(element(address, "cac:Country"), "cbc:IdentificationCode", party.countryCode);
    pugi::xml_node tax = element(node, "cac:PartyTaxScheme");
    textElement(tax, "cbc:CompanyID", party.vatId);
    taxScheme(tax);
    pugi::xml_node legal = element(node, "cac:PartyLegalEntity");
    // The same name serves as PartyName and as the registered name, and the two company IDs
    // differ: the VAT number under the tax scheme, the company number here.
    textElement(legal, "cbc:RegistrationName", party.name);
    textElement(legal, "cbc:CompanyID", party.companyId);
    // The party's own contact sits inside cac:Party. The two contacts after it are siblings of
    // cac:Party, so they are attached to the outer element.
    contact(node, "cac:Contact", {party.contactName, party.contactPhone, party.contactEmail});
    if (accounting)
        contact(outer, "cac:AccountingContact", *accounting);
    if (seller)
        contact(outer, "cac:SellerContact", *seller);
}

// Writes one document and is then discarded. It keeps references to the serializer and its data,
// not copies, so the serializer must stay alive and unchanged until write() returns.
class Writer
{
public:
    explicit Writer(const SefInvoiceSerializer& model)
        : m_model(model)
        , m_payload(model.payload())
        , m_header(model.payload())
        , m_totals(model.currencyTotals())
    {}

    QByteArray write(const SefDocumentTotals& totals);

private:
    QString text(const char* field) const;
    bool isTwoDateParent() const;
    void header(pugi::xml_node root);
    void reference(pugi::xml_node parent, const char* name, const QString& id, const std::optional<QString>& date = {});
    void references(pugi::xml_node root, const char* name, const char* idsField, const char* dateField);
    void attachments(pugi::xml_node root);
    void delivery(pugi::xml_node root);
    void payment(pugi::xml_node root);
    void taxTotals(pugi::xml_node root);
    void documentTotals(pugi::xml_node root, const SefDocumentTotals& totals);
    void line(pugi::xml_node root, const SefInvoiceLine& line);
    void advances(pugi::xml_node root);

    const SefInvoiceSerializer& m_model;
    const ZuvInvoicePayload& m_payload;
    SefInvoiceHeader m_header;
    const SefCurrencyTotals& m_totals;
    // Empty until header() has run, as is the meaning of the flag below: a part written earlier
    // would take the invoice form even for a credit note.
    QString m_code;
    bool m_credit = false;
};

// A nil field reads as empty text, so callers handle missing and blank alike. A value of another
// type is refused with the name of the field rather than converted.
QString Writer::text(const char* field) const
{
    const QString name = QLatin1String(field);
    const ZuvInvoiceValue& value = m_payload.field(name);
    if (value.isNil())
        return {};
    if (!value.isText())
        refuseInvoice(QStringLiteral("Očekivan tekst: ") + name);
    return value.string();
}

// CID_PARENT carries two different things. An array of exactly two dates is a period; an array
// whose entries are themselves arrays is a list of earlier invoices. header() uses this test to
// keep the two apart.
bool Writer::isTwoDateParent() const
{
    const ZuvInvoiceValue& parent = m_payload.field(QStringLiteral("CID_PARENT"));
    return parent.isArray() && parent.size() == 2 && parent.at(0).isDate() && parent.at(1).isDate();
}

void Writer::reference(pugi::xml_node parent, const char* name, const QString& id, const std::optional<QString>& date)
{
    // Callers may pass an unset field directly: a blank ID writes nothing, not even the date.
    if (isBlank(id))
        return;
    pugi::xml_node node = element(parent, name);
    textElement(node, "cbc:ID", id);
    if (date)
        textElement(node, "cbc:IssueDate", *date);
}

// Several IDs may share one field, parted by semicolons. "12;15" gives two elements, both with the
// single date of dateField; an empty part, as after a trailing semicolon, is passed over.
void Writer::references(pugi::xml_node root, const char* name, const char* idsField, const char* dateField)
{
    const QStringList parts = m_header.text(QLatin1String(idsField)).split(QLatin1Char(';'));
    for (const QString& part : parts) {
        if (isBlank(part))
            continue;
        std::optional<QString> date = m_header.date(QLatin1String(dateField));
        // A year up to 1901 counts as no date, and the reference is then written with its ID
        // alone. The date text has to begin with a four-digit year; a start that is not a number
        // converts to 0 and drops the date as well.
        if (date && date->left(4).toInt() <= 1901)
            date.reset();
        reference(root, name, part, date);
    }
}

// Writes everything from the customization ID to the contract reference, and sets m_code and
// m_credit for the parts that follow.
void Writer::header(pugi::xml_node root)
{
    m_code = m_header.code();
    m_credit = m_code == QLatin1String("381");
    const std::optional<QString> issueDate = m_header.date(QStringLiteral("DDATUM_IZD"));
    // The issue date is dereferenced further down without another test, so this check has to stay
    // ahead of it.
    if (isBlank(m_header.text(QStringLiteral("CRACUN"))) || !issueDate)
        refuseInvoice(QStringLiteral("Nedostaje broj ili datum eRačuna"));
    // The currency reaches the writer from two sources, the payload and the computed totals.
    // Amounts are labelled from the totals, so a difference would put the wrong currency on the
    // payload's figures.
    if (m_header.text(QStringLiteral("CVALUTA")) != m_totals.currencyId())
        refuseInvoice(QStringLiteral("Valuta pripreme i XML totala se razlikuju"));

    textElement(root, "cbc:CustomizationID", QString::fromLatin1(sef::kCustomizationId));
    textElement(root, "cbc:ID", m_header.text(QStringLiteral("CRACUN")));
    textElement(root, "cbc:IssueDate", *issueDate);
    const std::optional<QString> due = m_header.date(QStringLiteral("CPLACANJE_DATUM"));
    // A credit note has no DueDate at this level in UBL. payment() writes the same field as
    // PaymentDueDate for it.
    if (!m_credit && due)
        textElement(root, "cbc:DueDate", *due);
    textElement(root, m_credit ? "cbc:CreditNoteTypeCode" : "cbc:InvoiceTypeCode", m_code);
    // Note may repeat, so the remark and the second text become separate elements, each left out
    // when blank.
    optionalText(root, "cbc:Note", m_header.text(QStringLiteral("CNAPOMENA")));
    optionalText(root, "cbc:Note", m_header.text(QStringLiteral("CDOB_LICE_NAZIV")));
    textElement(root, "cbc:DocumentCurrencyCode", m_totals.currencyId());
    if (m_totals.taxCurrencyId())
        textElement(root, "cbc:TaxCurrencyCode", *m_totals.taxCurrencyId());

    const QString jbkjs = m_header.text(QStringLiteral("CKUP_JBKJS2"));
    const QString contractNumber = m_header.text(QStringLiteral("CINT_BRRUT"));
    // The buyer's number takes the prefix and the contract number is appended to it: 12345 and 77
    // give "JN-JBKJS:12345-77", 12345 alone gives "JN-JBKJS:12345". With only a contract number,
    // that number stands by itself as "77"; with neither, the element is left out.
    if (!isBlank(jbkjs))
        textElement(root, "cbc:BuyerReference",
            QStringLiteral("JN-JBKJS:") + jbkjs + (isBlank(contractNumber) ? QString() : QLatin1Char('-') + contractNumber));
    else if (!isBlank(contractNumber))
        textElement(root, "cbc:BuyerReference", contractNumber);

    const QString obligation = m_header.text(QStringLiteral("CPOR_OBAVEZA"));
    // "0" means that no code was chosen, the same as a blank field, so it must not reach the list
    // check below.
    const bool hasObligation = !isBlank(obligation) && obligation != QLatin1String("0");
    // SEF knows three tax point codes: the issue date (3), the delivery date (35), the payment (432).
    static const QStringList taxPointCodes{QStringLiteral("3"), QStringLiteral("35"), QStringLiteral("432")};
    if (hasObligation && !taxPointCodes.contains(obligation))
        refuseInvoice(QStringLiteral("Neispravna oznaka datuma nastanka poreske obaveze (CPOR_OBAVEZA): %1; dozvoljene su 3, 35 i 432")
                          .arg(obligation));
    // Only a credit note (381) or document type 383 takes its period from the two dates. For other
    // types the two dates are not written at all, because the reference branch below also skips
    // them.
    const bool periodFromParent = isTwoDateParent() && (m_code == QLatin1String("381") || m_code == QLatin1String("383"));
    // The period dates and the tax point code share one InvoicePeriod, so the element is opened
    // when either is present and the dates come first.
    if (hasObligation || periodFromParent) {
        pugi::xml_node period = element(root, "cac:InvoicePeriod");
        if (periodFromParent) {
            const ZuvInvoiceValue& parent = m_payload.field(QStringLiteral("CID_PARENT"));
            textElement(period, "cbc:StartDate", parent.at(0).string());
            textElement(period, "cbc:EndDate", parent.at(1).string());
        }
        if (hasObligation)
            textElement(period, "cbc:DescriptionCode", obligation);
    }

    const QString order = m_header.text(QStringLiteral("COZNAKA_NARUDZB"));
    if (!isBlank(order))
        textElement(element(root, "cac:OrderReference"), "cbc:ID", order);

    const ZuvInvoiceValue& parents = m_payload.field(QStringLiteral("CID_PARENT"));
    // Here CID_PARENT is the list of earlier invoices. Each entry is an array of number, date and
    // type code and gets its own BillingReference.
    if (!isTwoDateParent() && parents.isArray()) {
        for (const ZuvInvoiceValue& parent : parents.items()) {
            // The number is the one part that must be there. A malformed entry refuses the whole
            // invoice instead of dropping a reference unnoticed.
            if (!parent.isArray() || parent.size() < 1 || !parent.at(0).isText())
                refuseInvoice(QStringLiteral("Neispravna veza sa prethodnim računom"));
            pugi::xml_node document = element(element(root, "cac:BillingReference"), "cac:InvoiceDocumentReference");
            textElement(document, "cbc:ID", parent.at(0).string());
            // Date and type code are written only when they have the expected kind; otherwise the
            // reference stands with its number alone.
            if (parent.at(1).isDate())
                textElement(document, "cbc:IssueDate", parent.at(1).string());
            if (parent.at(2).isText() && !isBlank(parent.at(2).string()))
                textElement(document, "cbc:DocumentTypeCode", parent.at(2).string());
        }
    }

    references(root, "cac:DespatchDocumentReference", "COZNAKA_OTPREM", "DDATUM_OTPREM");
    references(root, "cac:ReceiptDocumentReference", "COZNAKA_PRIJEM", "DDATUM_PRIJEM");
    // UBL places this reference differently in the two documents. In an invoice it comes before
    // the contract reference; in a credit note it follows the attachments, so write() adds it
    // there.
    if (!m_credit)
        reference(root, "cac:OriginatorDocumentReference", m_header.text(QStringLiteral("COZNAKA_TENDERA")));
    reference(root, "cac:ContractDocumentReference", m_header.text(QStringLiteral("COZNAKA_UGOVORA")));
}

void Writer::attachments(pugi::xml_node root)
{
    for (const SefAttachment& attachment : m_model.attachments()) {
        pugi::xml_node reference = element(root, "cac:AdditionalDocumentReference");
        textElement(reference, "cbc:ID", attachment.id());
        pugi::xml_node object = element(element(reference, "cac:Attachment"), "cbc:EmbeddedDocumentBinaryObject");
        attribute(object, "mimeCode", attachment.mimeCode());
        attribute(object, "filename", attachment.filename());
        // Base64 text is plain ASCII, so it skips utf8(). pugixml copies it, so the temporary
        // buffer need not outlive the statement.
        object.text().set(erac::base64(attachment.bytes()).constData());
    }
}

// The supply date decides whether there is a delivery at all: when it is nil, the location and the
// recipient's name are not written either.
void Writer::delivery(pugi::xml_node root)
{
    const ZuvInvoiceValue& date = m_payload.field(QStringLiteral("DATUM_PROMETA"));
    if (date.isNil())
        return;
    if (!date.isDate())
        refuseInvoice(QStringLiteral("Neispravan datum prometa"));
    pugi::xml_node node = element(root, "cac:Delivery");
    textElement(node, "cbc:ActualDeliveryDate", date.string());
    const QString gln = text("CISPORUKA_GLN");
    // The address hangs under the location, and the location exists only with a GLN. Address
    // fields without a GLN are therefore not written.
    if (!isBlank(gln)) {
        pugi::xml_node location = element(node, "cac:DeliveryLocation");
        glnElement(location, gln, true);
        const QString street = text("CISPORUKA_ADRESA");
        const QString city = text("CISPORUKA_MESTO");
        const QString postal = text("CISPORUKA_POSTA");
        const QString streetName = text("CISPORUKA_ULICA");
        const QString number = text("CISPORUKA_BROJ");
        // One filled field among these five is enough to open the address. The country is not
        // among them, so a country alone gives no address.
        if (!isBlank(street + city + postal + streetName + number)) {
            pugi::xml_node address = element(location, "cac:Address");
            // The address can arrive whole or in parts. "Glavna 5" in CISPORUKA_ADRESA is written
            // as the street name and the separate number is ignored; when that field is blank,
            // "Glavna" and "5" from the other two become StreetName and BuildingNumber.
            optionalText(address, "cbc:StreetName", isBlank(street) ? streetName : street);
            if (isBlank(street))
                optionalText(address, "cbc:BuildingNumber", number);
            optionalText(address, "cbc:CityName", city);
            optionalText(address, "cbc:PostalZone", postal);
            const QString country = text("CISPORUKA_ZEMLJA");
            if (!isBlank(country))
                textElement(element(address, "cac:Country"), "cbc:IdentificationCode", country);
        }
    }
    // The recipient's name does not depend on the GLN, so it is written even when there is no
    // location.
    const QString name = text("CISPORUKA_NAZIV");
    if (!isBlank(name))
        textElement(element(element(node, "cac:DeliveryParty"), "cac:PartyName"), "cbc:Name", name);
}

// Writes one PaymentMeans for each account that is not blank, all with the same payment code and
// reference number.
void Writer::payment(pugi::xml_node root)
{
    const ZuvInvoiceValue& accounts = m_payload.field(QStringLiteral("CPLACANJE_TEKUCI"));
    QList<ZuvInvoiceValue> entries;
    // A single value is wrapped so that the loop sees one shape, and nil leaves the list empty and
    // writes nothing.
    if (accounts.isArray())
        entries = accounts.items();
    else if (!accounts.isNil())
        entries.append(accounts);
    for (const ZuvInvoiceValue& entry : entries) {
        // An entry is either an account or an array of account and name. So ["A", "B"] holds two
        // accounts, while [["A", "B"]] holds one account A named B.
        const QList<ZuvInvoiceValue> parts = entry.isArray() ? entry.items() : QList<ZuvInvoiceValue>{entry};
        if (parts.isEmpty() || !parts[0].isText())
            refuseInvoice(QStringLiteral("Neispravan tekući račun"));
        // Blank accounts are skipped before the payment code is demanded, so a missing code is
        // refused only when there is an account to pay to.
        if (isBlank(parts[0].string()))
            continue;
        const QString code = text("CPLACANJE_SIFRA");
        if (isBlank(code))
            refuseInvoice(QStringLiteral("Nedostaje način plaćanja"));
        pugi::xml_node means = element(root, "cac:PaymentMeans");
        textElement(means, "cbc:PaymentMeansCode", code);
        if (m_credit) {
            if (const std::optional<QString> due = m_header.date(QStringLiteral("CPLACANJE_DATUM")))
                textElement(means, "cbc:PaymentDueDate", *due);
        }
        optionalText(means, "cbc:PaymentID", text("CPLACANJE_BROJ"));
        pugi::xml_node account = element(means, "cac:PayeeFinancialAccount");
        textElement(account, "cbc:ID", parts[0].string());
        if (parts.size() > 1 && parts[1].isText())
            textElement(account, "cbc:Name", parts[1].string());
    }
}

void Writer::taxTotals(pugi::xml_node root)
{
    // The main total carries the breakdown. The stated amount is used here, which generateDraft()
    // has already compared with the computed one.
    taxTotal(root, m_model.taxSubtotals(), m_totals.taxAmount(), m_totals.currencyId());
    // The breakdown is the invoice currency's alone: subtotals in the tax currency would be read
    // as a second breakdown of the invoice (BR-S-08). The RSD subtotals are checked, not written.
    if (m_totals.taxCurrencyId())
        money(element(root, "cac:TaxTotal"), "cbc:TaxAmount", *m_totals.taxCurrencyTaxAmount(), *m_totals.taxCurrencyId());
}

// Discounts are already taken off in the lines' net amounts and none is written at document level.
// That is why the line total also serves as the amount without tax and the allowance total is
// 0.00.
void Writer::documentTotals(pugi::xml_node root, const SefDocumentTotals& totals)
{
    pugi::xml_node node = element(root, "cac:LegalMonetaryTotal");
    invoiceAmount(node, "cbc:LineExtensionAmount", totals.lineExtension, m_totals);
    invoiceAmount(node, "cbc:TaxExclusiveAmount", totals.lineExtension, m_totals);
    invoiceAmount(node, "cbc:TaxInclusiveAmount", totals.taxInclusive, m_totals);
    invoiceAmount(node, "cbc:AllowanceTotalAmount", ZuvDecimal(), m_totals);
    // Left out when nothing was paid in advance. A prepaid amount other than zero can only get
    // here with an advance extension, as generateDraft() refuses it otherwise.
    if (!totals.prepaid.isZero())
        invoiceAmount(node, "cbc:PrepaidAmount", totals.prepaid, m_totals);
    invoiceAmount(node, "cbc:PayableAmount", totals.payable, m_totals);
}

void Writer::line(pugi::xml_node root, const SefInvoiceLine& line)
{
    // The unit price comes from the gross amount, before the discount, because the discount is
    // written separately. For 10 pieces, 1000.00 gross and 100.00 off, the price is 100 and the
    // line amount 900.00, which is 10 × 100 − 100.
    const ZuvDecimal price = line.grossAmount.divide(line.quantity);
    // The sign of the quotient is tested, not that of the amount: −200.00 for −2 pieces gives a
    // price of 100 and passes, while −200.00 for 2 pieces is refused.
    if (price.sign() < 0)
        refuseInvoice(QStringLiteral("Jedinična cena stavke ne sme biti negativna"));
    pugi::xml_node node = element(root, m_credit ? "cac:CreditNoteLine" : "cac:InvoiceLine");
    textElement(node, "cbc:ID", line.id);
    // The kind is read from the item name: a name containing "ambala" in any letter case gives RC,
    // every other name gives CU. Renaming an item can thus change the note.
    textElement(node, "cbc:Note",
        QStringLiteral("P_VRSTA=") + (line.name.toLower().contains(QLatin1String("ambala")) ? QLatin1String("RC") : QLatin1String("CU")));
    pugi::xml_node quantity = textElement(node, m_credit ? "cbc:CreditedQuantity" : "cbc:InvoicedQuantity",
        line.quantity.toString());
    attribute(quantity, "unitCode", line.unitCode);
    attribute(quantity, "unitCodeListID", QStringLiteral("UN/ECE rec 20 8e"));
    attribute(quantity, "unitCodeListAgencyID", QStringLiteral("6"));
    invoiceAmount(node, "cbc:LineExtensionAmount", line.netAmount(), m_totals);
    if (!line.discountAmount.isZero()) {
        // The block below writes an allowance, with ChargeIndicator false. A negative amount would
        // be a charge in disguise, so it is refused.
        if (line.discountAmount.sign() < 0)
            refuseInvoice(QStringLiteral("Negativan popust zahteva eksplicitnu doplatu"));
        // The percent as written, so that the document reads as a whole: its amount that percent of its base.
        const ZuvDecimal percent = line.discountPercent.rounded(2);
        // The percent is rounded first, so the check uses the figure the reader will see. With
        // 10.00 % of 1000.00 the expected discount is 100.00: a stated 100.01 is within a cent and
        // passes, 100.02 is refused and the message names 100.00.
        if (const std::optional<ZuvDecimal> expected = SefInvoiceLine::discountApart(percent, line.discountAmount, line.discountBase))
            refuseInvoice(QStringLiteral("Stavka %1 (%2): popust %3 nije %4 % od %5 (%6)")
                              .arg(line.id, line.name.trimmed(), line.discountAmount.toFixed(2), percent.toFixed(2),
                                  line.discountBase.toFixed(2), expected->toFixed(2)));
        pugi::xml_node allowance = element(node, "cac:AllowanceCharge");
        textElement(allowance, "cbc:ChargeIndicator", QStringLiteral("false"));
        textElement(allowance, "cbc:AllowanceChargeReason", QStringLiteral("Popust"));
        textElement(allowance, "cbc:MultiplierFactorNumeric", line.discountPercent.toFixed(2));
        invoiceAmount(allowance, "cbc:Amount", line.discountAmount, m_totals);
        invoiceAmount(allowance, "cbc:BaseAmount", line.discountBase, m_totals);
    }
    pugi::xml_node item = element(node, "cac:Item");
    textElement(item, "cbc:Name", line.name);
    // UBL wants the buyer's, the seller's and the standard identification in this order, followed
    // by the classification and the tax category.
    if (!line.buyerItemId.isEmpty())
        textElement(element(item, "cac:BuyersItemIdentification"), "cbc:ID", line.buyerItemId);
    if (!line.sellerItemId.isEmpty())
        textElement(element(item, "cac:SellersItemIdentification"), "cbc:ID", line.sellerItemId);
    if (!line.standardItemId.isEmpty()) {
        // The standard ID may carry its scheme after "#ID:". In "860123#ID:SKU" the marker is at
        // 6, so the ID is the first 6 characters and the scheme starts at 10, giving "SKU".
        // Without the marker the whole text is a GTIN. An empty half, as in "860123#ID:", is
        // refused.
        const qsizetype split = line.standardItemId.indexOf(QLatin1String("#ID:"));
        const QString id = split < 0 ? line.standardItemId : line.standardItemId.left(split);
        const QString scheme = split < 0 ? QStringLiteral("GTIN") : line.standardItemId.mid(split + 4);
        if (id.isEmpty() || scheme.isEmpty())
            refuseInvoice(QStringLiteral("Neispravna standardna oznaka artikla"));
        attribute(textElement(element(item, "cac:StandardItemIdentification"), "cbc:ID", id), "schemeID", itemScheme(scheme));
    }
    // The line's own tax category leaves out the reason code, so this one reaches the line only as
    // an item classification.
    if (line.category.reasonCode() == QLatin1String("PDV-RS-OBJ"))
        attribute(textElement(element(item, "cac:CommodityClassification"), "cbc:ItemClassificationCode",
                      line.category.reasonCode()),
            "listID", QStringLiteral("GN"));
    taxCategory(item, line.category, true);
    pugi::xml_node price_ = element(node, "cac:Price");
    // Twelve decimals keep price times quantity in step with the line amount. For 100.00 over 3
    // pieces, 33.33 × 3 would give 99.99, a cent short, while 33.333333333333 × 3 still rounds to
    // 100.00.
    invoiceAmount(price_, "cbc:PriceAmount", price, m_totals, 12);
    // The price applies to one unit, and the unit code must be the one used on the quantity above.
    attribute(textElement(price_, "cbc:BaseQuantity", QStringLiteral("1")), "unitCode", line.unitCode);
}

// Writes the SEF extension that lists each advance used and what remains after them. UBLExtensions
// must be the first child of the root, so write() calls this before header(); it does not use the
// credit note flag.
void Writer::advances(pugi::xml_node root)
{
    const std::optional<SefAdvanceExtension>& extension = m_model.advanceExtension();
    if (!extension)
        return;
    // The advances hold one set of subtotals each, in the invoice currency, so there are no
    // figures from which a second currency's tax could be shown.
    if (m_totals.taxCurrencyId())
        refuseInvoice(QStringLiteral("Devizni avansi zahtevaju posebne RSD osnovice i PDV po avansu i za preostali iznos"));
    pugi::xml_node content = element(element(element(root, "cec:UBLExtensions"), "cec:UBLExtension"), "cec:ExtensionContent");
    pugi::xml_node ext = element(content, "sbt:SrbDtExt");
    const QString currency = m_totals.currencyId();
    for (const SefAdvance& advance : extension->advances()) {
        // SEF's own invoices carry the advance under this name in the XML Schema namespace, and so
        // the readers look for it; the name does not end in "Amount", so it is no amount element.
        pugi::xml_node used = element(ext, "xsd:InvoicedPrepaymentAmmount");
        textElement(used, "cbc:ID", advance.number());
        taxTotal(used, advance.subtotals(), taxSum(advance.subtotals()), currency);
    }
    // The remaining amounts come ready from the extension. Only the tax total is added up here,
    // from the remaining subtotals.
    pugi::xml_node reduced = element(ext, "sbt:ReducedTotals");
    taxTotal(reduced, extension->remainingSubtotals(), taxSum(extension->remainingSubtotals()), currency);
    pugi::xml_node total = element(reduced, "cac:LegalMonetaryTotal");
    invoiceAmount(total, "cbc:TaxExclusiveAmount", extension->netAmount(), m_totals);
    invoiceAmount(total, "cbc:TaxInclusiveAmount", extension->grossRemaining(), m_totals);
    invoiceAmount(total, "cbc:PayableAmount", extension->payableRemaining(), m_totals);
}

// The order of the calls below is the order of the document. The advances go first because of the
// UBL schema, and the header comes next because it sets the flag that later parts read.
QByteArray Writer::write(const SefDocumentTotals& totals)
{
    pugi::xml_document document;
    const QString rootName = m_header.rootName();
    pugi::xml_node root = document.append_child(rootName.toLatin1().constData());
    // The default namespace follows the root name, so a credit note gets one ending in
    // "CreditNote-2" and an invoice one ending in "Invoice-2". The prefixes declared after it have
    // to match those written in the element names above.
    attribute(root, "xmlns", QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:%1-2").arg(rootName));
    attribute(root, "xmlns:cbc", QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2"));
    attribute(root, "xmlns:cac", QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2"));
    attribute(root, "xmlns:cec", QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:CommonExtensionComponents-2"));
    attribute(root, "xmlns:sbt", QString::fromLatin1(sef::kExtensionNamespace));
    attribute(root, "xmlns:xsd", QStringLiteral("http://www.w3.org/2001/XMLSchema"));

    advances(root);
    header(root);
    attachments(root);
    // The credit note's counterpart of the branch in header(): here the reference follows the
    // attachments.
    if (m_credit)
        reference(root, "cac:OriginatorDocumentReference", m_header.text(QStringLiteral("COZNAKA_TENDERA")));
    party(root, m_model.supplier(), true, SefContact::fromNative(m_payload, QStringLiteral("AACCCONTACT")),
        SefContact::fromNative(m_payload, QStringLiteral("ASALERCONTACT")));
    party(root, m_model.customer(), false, std::nullopt, std::nullopt);
    delivery(root);
    payment(root);
    taxTotals(root);
    documentTotals(root, totals);
    for (const SefInvoiceLine& item : m_model.lines())
        line(root, item);

    // The declaration stays exactly as invoices were always sent with it.
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n")
        + zuvXmlSave(document, "  ", pugi::format_indent | pugi::format_no_declaration);
}

} // namespace

// Only stores the parts. Whether they fit together is tested in generateDraft(), so an object can
// exist whose invoice is then refused.
SefInvoiceSerializer::SefInvoiceSerializer(ZuvInvoicePayload payload, SefParty supplier, SefParty customer,
    SefCurrencyTotals currencyTotals, QList<SefInvoiceLine> lines, QList<SefTaxSubtotal> taxSubtotals,
    QList<SefTaxSubtotal> taxCurrencySubtotals, QList<SefAttachment> attachments,
    std::optional<SefAdvanceExtension> advanceExtension)
    : m_payload(std::move(payload))
    , m_supplier(std::move(supplier))
    , m_customer(std::move(customer))
    , m_currencyTotals(std::move(currencyTotals))
    , m_lines(std::move(lines))
    , m_taxSubtotals(std::move(taxSubtotals))
    , m_taxCurrencySubtotals(std::move(taxCurrencySubtotals))
    , m_attachments(std::move(attachments))
    , m_advanceExtension(std::move(advanceExtension))
{}

// Checks first and writes afterwards, so the writer can rely on present lines, paired currencies
// and matching totals. The object is not changed, so the call can be repeated.
QByteArray SefInvoiceSerializer::generateDraft() const
{
    QSet<QString> lineIds;
    for (const SefInvoiceLine& line : m_lines)
        lineIds.insert(line.id);
    // A set drops duplicates, so a smaller size than the list reveals a repeated line ID: 1, 2, 2
    // leaves two IDs for three lines.
    if (m_lines.isEmpty() || m_taxSubtotals.isEmpty() || lineIds.size() != m_lines.size())
        refuseInvoice(QStringLiteral("Nedostaju stavke/poreska rekapitulacija ili redni brojevi nisu jedinstveni"));
    // The tax currency and its subtotals come together or not at all; this test and the next
    // refuse either one alone.
    if (m_currencyTotals.taxCurrencyId() && m_taxCurrencySubtotals.isEmpty())
        refuseInvoice(QStringLiteral("Nedostaje RSD poreska rekapitulacija"));
    if (!m_currencyTotals.taxCurrencyId() && !m_taxCurrencySubtotals.isEmpty())
        refuseInvoice(QStringLiteral("Druga poreska rekapitulacija nema zadatu valutu"));
    QSet<QString> attachmentIds;
    // IDs are trimmed before they are compared, so "1" and "1 " count as the same attachment.
    for (const SefAttachment& attachment : m_attachments)
        attachmentIds.insert(attachment.id().trimmed());
    if (attachmentIds.size() != m_attachments.size())
        refuseInvoice(QStringLiteral("Oznake priloga nisu jedinstvene"));

    // The totals are computed once, and the same object is checked here and later written, so the
    // document cannot show figures that were not checked.
    const SefDocumentTotals totals = SefDocumentTotals::fromZuv(m_payload, m_lines, m_taxSubtotals);
    SefInvoiceConsistency::check(m_advanceExtension ? &*m_advanceExtension : nullptr, m_lines, m_taxSubtotals, totals);
    // Both sides are compared as text with two decimals, so a difference in scale does not matter:
    // 20.5 and 20.50 both read "20.50".
    if (totals.taxAmount.toFixed(2) != m_currencyTotals.taxAmount().toFixed(2))
        refuseInvoice(QStringLiteral("PDV valute računa nije usaglašen"));
    // The RSD subtotals are not written to the document. This comparison is where they are used,
    // to confirm the RSD tax total that is written.
    if (m_currencyTotals.taxCurrencyId()
        && taxSum(m_taxCurrencySubtotals).toFixed(2) != m_currencyTotals.taxCurrencyTaxAmount()->toFixed(2))
        refuseInvoice(QStringLiteral("RSD poreski međuzbirovi nisu usaglašeni"));
    if (!totals.prepaid.isZero() && !m_advanceExtension)
        refuseInvoice(QStringLiteral("Nedostaje razrešena avansna ekstenzija"));
    // Each advance used must also appear among the earlier invoices in CID_PARENT. Numbers are
    // trimmed on both sides. When the field holds a two-date period no number is collected, so an
    // advance is then refused.
    if (m_advanceExtension) {
        QSet<QString> referenced;
        const ZuvInvoiceValue& parents = m_payload.field(QStringLiteral("CID_PARENT"));
        for (const ZuvInvoiceValue& parent : parents.items())
            if (parent.isArray() && parent.size() >= 1 && parent.at(0).isText())
                referenced.insert(parent.at(0).string().trimmed());
        for (const SefAdvance& advance : m_advanceExtension->advances())
            if (!referenced.contains(advance.number().trimmed()))
                refuseInvoice(QStringLiteral("Iskorišćeni avans nema odgovarajuću referencu na avansni račun"));
    }
    // Compares the rows the payload announces with the attachments handed in, so that an invoice
    // does not go out with one missing. A field that is absent or empty asks for nothing.
    const ZuvInvoiceValue& attached = m_payload.field(QStringLiteral("AATTACH"));
    if (attached.isArray() && attached.size() > 0 && attached.size() != m_attachments.size())
        refuseInvoice(QStringLiteral("Nisu učitani svi podaci: AATTACH"));
    // The same guard for advances: rows in the payload without an extension would leave the
    // deduction out of the document.
    const ZuvInvoiceValue& advanceRows = m_payload.field(QStringLiteral("AAVANS"));
    if (advanceRows.isArray() && advanceRows.size() > 0 && !m_advanceExtension)
        refuseInvoice(QStringLiteral("Nisu učitani svi podaci: AAVANS"));

    const QByteArray xml = Writer(*this).write(totals);
    // A second look at the finished bytes, which also covers text that did not pass through
    // utf8(), and the one place where the size limit is applied.
    if (zuvXmlHasControlCharacter(xml) || xml.size() > kMaxXmlBytes)
        refuseInvoice(kBadText);
    // Reading the bytes back shows that they parse as XML; it does not test them against the UBL
    // schema. The parsed tree is dropped and the original bytes are returned.
    pugi::xml_document check;
    const pugi::xml_parse_result parsed = check.load_buffer(xml.constData(), size_t(xml.size()));
    if (!parsed)
        throw ZuvInvoiceFormatError(QString::fromUtf8(parsed.description()));
    return xml;
}

} // namespace zuv
