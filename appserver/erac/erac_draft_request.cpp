/*
 * Holds an invoice XML to the request that ordered it. eracDraftRequest cuts a generator prompt
 * down to the values that are compared later, projecting a foreign-currency invoice into its
 * currency first. eracDraftMismatch then reads the same facts from the XML and compares header,
 * parties and totals in that order. eracPartyFormProblem needs no request and looks only at the
 * shape of both parties' identifiers. Both checks stop at their first finding and return it as a
 * sentence, with nullopt when they find nothing.
 */
#include "appserver/erac/erac_draft_request.h"

#include "erac/sef_invoice_xml.h"
#include "erac/zuv_currency_projection.h"
#include "erac/zuv_invoice_payload.h"
#include "platform/decimal/zuv_decimal.h"

#include <QJsonValue>
#include <QList>
#include <QRegularExpression>
#include <QStringList>

#include <cstring>
#include <initializer_list>

namespace zuv::appserver {

namespace {

// The fields copied out of the prompt. eracDraftMismatch reads its expectations from these names
// alone, so a field compared there has to be listed here, or it reads as empty and every XML that
// states it is refused.
const QStringList kRequestFields{QStringLiteral("CRACUN"), QStringLiteral("CCCODE"), QStringLiteral("CVALUTA"),
    QStringLiteral("DDATUM_IZD"), QStringLiteral("CPLACANJE_DATUM"), QStringLiteral("DATUM_PROMETA"),
    QStringLiteral("CDOB_PIB"), QStringLiteral("CDOB_MATBR"), QStringLiteral("CDOB_NAZIV"), QStringLiteral("CKUP_PIB"),
    QStringLiteral("CKUP_MATBR"), QStringLiteral("CKUP_NAZIV"), QStringLiteral("NTOTAL_NETO"), QStringLiteral("NTOTAL_RABAT"),
    QStringLiteral("NTOTAL_POREZ"), QStringLiteral("NTOTAL_AVANS")};

// A typed value's text: a text or a date as written, a number's decimal text; empty for nil, the
// empty date or another kind.
QString valueText(const QJsonObject& request, const QString& name)
{
    // A missing field, or one that is no object, becomes an empty object here, so its type is
    // empty too and the test below returns empty text.
    const QJsonObject typed = request.value(name).toObject();
    const QString type = typed.value(QStringLiteral("type")).toString();
    if (type != u"text" && type != u"date" && type != u"number")
        return {};
    return typed.value(QStringLiteral("value")).toString();
}

// Gives the default ZuvDecimal for a missing, blank or unreadable amount, so that
// eracDraftMismatch can add and subtract the totals without checking each operand.
ZuvDecimal number(const QJsonObject& request, const QString& name)
{
    const QString text = valueText(request, name).trimmed();
    if (text.isEmpty())
        return {};
    try {
        return ZuvDecimal::parse(text);
    } catch (const ZuvDecimalFormatError&) {
        return {}; // the generator refused the request already: it reads the same number
    } catch (const ZuvDecimalRangeError&) {
        return {}; // as above
    }
}

const char* localName(const pugi::xml_node& node)
{
    // pugixml gives an empty string, not a null pointer, for a null node, so strchr needs no
    // guard. "cbc:ID" gives "ID". The result points into the document's own memory and holds only
    // as long as the document does.
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// An amount of the XML as a decimal for the comparison; none when it is no decimal (the figures'
// own check refuses it first).
std::optional<ZuvDecimal> amountOf(const QString& text)
{
    try {
        return ZuvDecimal::parse(text);
    } catch (const ZuvDecimalFormatError&) {
        return std::nullopt;
    } catch (const ZuvDecimalRangeError&) {
        return std::nullopt;
    }
}

pugi::xml_node child(const pugi::xml_node& node, const char* name)
{
    // Only direct children are looked at and the first match wins. Without a match the null node
    // is returned, on which pugixml's reads give empty values, so callers may chain calls on the
    // result.
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(localName(c), name) == 0)
            return c;
    return {};
}

// The VAT total in the document's own currency.
QString documentVat(const pugi::xml_node& root)
{
    // A document may carry several TaxTotal elements, one for each currency. In a EUR invoice with
    // one VAT total in EUR and one in RSD, the currencyID equal to DocumentCurrencyCode picks the
    // EUR one.
    const QString currency = SefInvoiceXml::textAt(root, {"DocumentCurrencyCode"});
    for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(localName(c), "TaxTotal") == 0
            && QString::fromUtf8(child(c, "TaxAmount").attribute("currencyID").value()) == currency)
            return SefInvoiceXml::textAt(c, {"TaxAmount"});
    return {};
}

// One party under its three names: the UBL element that holds it, the prefix of its request
// fields, and the word for it in the messages. The prefix "CDOB" joined with "_" and "PIB" gives
// the field CDOB_PIB.
struct Party
{
    const char* element;
    const char* prefix;
    const char* who;
};

const Party kSupplier{"AccountingSupplierParty", "CDOB", "dobavljača"};
const Party kBuyer{"AccountingCustomerParty", "CKUP", "kupca"};

// The PIB is checked first because the VAT identifier is compared with a text built from it:
// 123456789 requires RS123456789. Values are cut to 40 characters in the messages only.
std::optional<QString> partyForm(const pugi::xml_node& root, const Party& party)
{
    // The patterns are anchored at both ends, so ten digits or digits with a prefix fail as well;
    // being static, they are compiled once.
    static const QRegularExpression pib(QStringLiteral("^[0-9]{9}$"));
    static const QRegularExpression mb(QStringLiteral("^[0-9]{8}$"));
    const QString endpoint = SefInvoiceXml::textAt(root, {party.element, "Party", "EndpointID"});
    if (!pib.match(endpoint).hasMatch())
        return QStringLiteral("PIB %1 mora imati 9 cifara, a glasi „%2”").arg(QLatin1String(party.who), endpoint.left(40));
    const QString vat = SefInvoiceXml::textAt(root, {party.element, "Party", "PartyTaxScheme", "CompanyID"});
    if (vat != QStringLiteral("RS") + endpoint)
        return QStringLiteral("PDV oznaka %1 mora biti RS i PIB (RS%2), a glasi „%3”")
            .arg(QLatin1String(party.who), endpoint, vat.left(40));
    const QString registration = SefInvoiceXml::textAt(root, {party.element, "Party", "PartyLegalEntity", "CompanyID"});
    if (!mb.match(registration).hasMatch())
        return QStringLiteral("Matični broj %1 mora imati 8 cifara, a glasi „%2”").arg(QLatin1String(party.who), registration.left(40));
    return std::nullopt;
}

// One line of a comparison: the label for the message, the text found in the XML and the text the
// request holds.
struct Compared
{
    QString what;
    QString written;
    QString asked;
};

// The request's text is trimmed before the comparison, while the XML's is taken as textAt gave it.
// Whole strings are compared and the cut to 80 characters touches only the message. Two empty
// texts are equal, so a fact missing on both sides is no difference.
std::optional<QString> firstDifference(const QList<Compared>& compared)
{
    for (const Compared& c : compared)
        if (c.written != c.asked.trimmed())
            return QStringLiteral("%1 u XML-u je „%2”, a u zahtevu „%3”").arg(c.what, c.written.left(80), c.asked.trimmed().left(80));
    return std::nullopt;
}

// Amounts are compared as texts of two decimals, so 900 in the request agrees with 900.00 in the
// XML. An XML amount that cannot be read counts as a difference.
std::optional<QString> amountDifference(const QString& what, const QString& written, const ZuvDecimal& asked)
{
    const std::optional<ZuvDecimal> amount = amountOf(written);
    if (!amount || amount->toFixed(2) != asked.toFixed(2))
        return QStringLiteral("%1 u XML-u je %2, a u zahtevu %3").arg(what, written.left(40), asked.toFixed(2));
    return std::nullopt;
}

} // namespace

QJsonObject eracDraftRequest(const QJsonObject& prompt)
{
    QJsonObject asked = prompt;
    const QJsonObject published = prompt.value(QStringLiteral("preparation")).toObject();
    // An absent name gives an empty object, so a prompt without _LINO fails the type test below
    // and is kept as an RSD request.
    const auto typed = [&](const char* name) { return published.value(QLatin1String(name)).toObject(); };
    // A foreign-currency invoice is written from the RSD request projected as the generator projects it.
    if (typed("_LINO").value(QStringLiteral("type")).toString() == u"bool" && typed("_LINO").value(QStringLiteral("value")).toBool()) {
        try {
            asked = ZuvCurrencyProjection::fromRsd(prompt, typed("_CVAL").value(QStringLiteral("value")).toString().trimmed(),
                ZuvDecimal::parse(typed("_NKURS").value(QStringLiteral("value")).toString()))
                        .request();
        } catch (const ZuvInvoiceFormatError&) {
            // The generator refuses the same request, so no XML of it is kept; held to the RSD request
        } catch (const ZuvDecimalFormatError&) {
            // as above
        } catch (const ZuvDecimalRangeError&) {
            // as above
        }
    }
    // Both objects come from the projected request, not from the prompt, so the totals copied
    // below are already in the invoice's currency.
    const QJsonObject fields = asked.value(QStringLiteral("fields")).toObject();
    const QJsonObject preparation = asked.value(QStringLiteral("preparation")).toObject();
    QJsonObject request;
    for (const QString& name : kRequestFields)
        if (fields.contains(name))
            request.insert(name, fields.value(name));
    // The registration numbers the generator takes when the invoice names none.
    for (const auto& [own, published] : {std::pair{"CDOB_MATBR", "G_MATBR"}, std::pair{"CKUP_MATBR", "PP_MB"}}) {
        // A number that is not of type text, or is only blanks, counts as not given: a blank
        // CDOB_MATBR is replaced by G_MATBR. When the preparation has none either, inserting the
        // undefined value removes the key and the field reads as empty.
        const QJsonObject given = request.value(QLatin1String(own)).toObject();
        if (given.value(QStringLiteral("type")).toString() != u"text" || given.value(QStringLiteral("value")).toString().trimmed().isEmpty())
            request.insert(QLatin1String(own), preparation.value(QLatin1String(published)));
    }
    return request;
}

std::optional<QString> eracPartyFormProblem(const pugi::xml_node& root)
{
    for (const Party& party : {kSupplier, kBuyer})
        if (std::optional<QString> wrong = partyForm(root, party))
            return wrong;
    return std::nullopt;
}

std::optional<QString> eracDraftMismatch(const pugi::xml_node& root, const QJsonObject& request)
{
    // The root's name decides which type code element is read and where the due date is looked
    // for; a root other than CreditNote is read as an invoice.
    const bool credit = std::strcmp(localName(root), "CreditNote") == 0;
    const auto field = [&](const char* name) { return valueText(request, QLatin1String(name)); };
    QList<Compared> header{
        {QStringLiteral("Broj dokumenta"), SefInvoiceXml::textAt(root, {"ID"}), field("CRACUN")},
        {QStringLiteral("Vrsta dokumenta"), SefInvoiceXml::textAt(root, {credit ? "CreditNoteTypeCode" : "InvoiceTypeCode"}),
            field("CCCODE")},
        {QStringLiteral("Datum izdavanja"), SefInvoiceXml::textAt(root, {"IssueDate"}), field("DDATUM_IZD")},
        {QStringLiteral("Datum prometa"), SefInvoiceXml::textAt(root, {"Delivery", "ActualDeliveryDate"}), field("DATUM_PROMETA")},
        {QStringLiteral("Valuta"), SefInvoiceXml::textAt(root, {"DocumentCurrencyCode"}), field("CVALUTA")},
    };
    // A credit note states its due date in its payment means, and only where it names an account.
    if (!credit)
        header.append({QStringLiteral("Datum dospeća"), SefInvoiceXml::textAt(root, {"DueDate"}), field("CPLACANJE_DATUM")});
    else if (child(root, "PaymentMeans"))
        header.append({QStringLiteral("Datum dospeća"), SefInvoiceXml::textAt(root, {"PaymentMeans", "PaymentDueDate"}),
            field("CPLACANJE_DATUM")});
    // The header goes before the parties and the amounts, so an XML of another document is
    // reported by its number and not by a consequent difference in a total.
    if (std::optional<QString> wrong = firstDifference(header))
        return wrong;
    for (const Party& party : {kSupplier, kBuyer}) {
        const QString prefix = QLatin1String(party.prefix) + u'_';
        const QString who = QLatin1String(party.who);
        if (std::optional<QString> wrong = firstDifference({
                {QStringLiteral("PIB ") + who, SefInvoiceXml::textAt(root, {party.element, "Party", "EndpointID"}),
                    valueText(request, prefix + QStringLiteral("PIB"))},
                {QStringLiteral("Matični broj ") + who,
                    SefInvoiceXml::textAt(root, {party.element, "Party", "PartyLegalEntity", "CompanyID"}),
                    valueText(request, prefix + QStringLiteral("MATBR"))},
                {QStringLiteral("Naziv ") + who,
                    SefInvoiceXml::textAt(root, {party.element, "Party", "PartyLegalEntity", "RegistrationName"}),
                    valueText(request, prefix + QStringLiteral("NAZIV"))},
            }))
            return wrong;
    }
    // With NTOTAL_NETO 1000, NTOTAL_RABAT 100, NTOTAL_POREZ 180 and NTOTAL_AVANS 80, net is 900
    // and payable is 900 + 180 - 80 = 1000. The XML then has to state 900.00 as
    // TaxExclusiveAmount, 180.00 as VAT and 1000.00 as PayableAmount.
    const ZuvDecimal net = number(request, QStringLiteral("NTOTAL_NETO")) - number(request, QStringLiteral("NTOTAL_RABAT"));
    const ZuvDecimal vat = number(request, QStringLiteral("NTOTAL_POREZ"));
    const ZuvDecimal payable = net + vat - number(request, QStringLiteral("NTOTAL_AVANS"));
    if (std::optional<QString> wrong = amountDifference(QStringLiteral("Neto iznos"),
            SefInvoiceXml::textAt(root, {"LegalMonetaryTotal", "TaxExclusiveAmount"}), net))
        return wrong;
    if (std::optional<QString> wrong = amountDifference(QStringLiteral("PDV"), documentVat(root), vat))
        return wrong;
    return amountDifference(QStringLiteral("Iznos za uplatu"), SefInvoiceXml::textAt(root, {"LegalMonetaryTotal", "PayableAmount"}), payable);
}

} // namespace zuv::appserver
