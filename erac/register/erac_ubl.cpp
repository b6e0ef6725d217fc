/*
 * Reads UBL Invoice and CreditNote XML into a header summary, amounts by tax rate, advances,
 * lines, references and attachments, and fills gaps in a register row from the summary. Each of
 * these readers parses the bytes into its own pugixml document, then searches by local name, so
 * namespace prefixes do not matter. Nodes are only handles into that document and must not outlive
 * it. There are two gates: load decodes leniently and lets a reader return an empty result, while
 * refusal is strict and words its reason. The summary passes both, and it gives a total only when
 * the strict gate has no objection.
 */
#include "erac/register/erac_ubl.h"

#include "erac/erac_encoding.h"
#include "platform/zuv_xml_depth.h"

#include <pugixml.hpp>

#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QStringDecoder>

#include <array>

#include <functional>

namespace zuv {

namespace {

using Node = pugi::xml_node;

// No e-invoice document is larger; a bigger one is not read.
constexpr qsizetype kMaxXmlBytes = 52428800;

// Both "cbc:ID" and "{urn:x}ID" give "ID". The brace part is cut first because the address inside
// it may hold colons of its own.
QString localName(const char* qualified)
{
    QString n = QString::fromUtf8(qualified);
    const qsizetype brace = n.indexOf(u'}');
    if (brace >= 0)
        n = n.mid(brace + 1);
    const qsizetype colon = n.lastIndexOf(u':');
    return colon >= 0 ? n.mid(colon + 1) : n;
}

// A null node and a text or comment node give false, so callers can pass the result of a failed
// search or any child without a check.
bool named(Node n, const QString& name)
{
    return n && n.type() == pugi::node_element && localName(n.name()) == name;
}

// Joins the text and CDATA of all levels in document order and trims only the ends:
// <a>1<b>2</b></a> gives "12". A null node gives an empty text, like an element without content.
QString textOf(Node n)
{
    if (!n)
        return {};
    QString out;
    // The lambda calls itself and so needs a named std::function. Its recursion is as deep as the
    // XML, which is one reason why loading checks the nesting depth first.
    std::function<void(Node)> walk = [&](Node x) {
        for (Node c = x.first_child(); c; c = c.next_sibling()) {
            if (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)
                out += QString::fromUtf8(c.value());
            else if (c.type() == pugi::node_element)
                walk(c);
        }
    };
    walk(n);
    return out.trimmed();
}

// Every element below n (not n itself) in document order, stopped early when visit returns false.
void eachBelow(Node n, const std::function<bool(Node)>& visit)
{
    std::function<bool(Node)> walk = [&](Node x) {
        for (Node c = x.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            // The visitor sees an element before its children. A false result from any depth
            // passes up through every level, so one match ends the whole walk and not just the
            // inner loop.
            if (!visit(c) || !walk(c))
                return false;
        }
        return true;
    };
    if (n)
        walk(n);
}

// Takes the first match at any depth, so a nested element can win over a later child of n. Where
// the level matters, use directElement or mainDescendant.
Node firstElement(Node n, const QString& name)
{
    Node found;
    eachBelow(n, [&](Node c) {
        if (named(c, name)) {
            found = c;
            return false;
        }
        return true;
    });
    return found;
}

// The walk goes on inside a match as well, so an element nested in another of the same name is
// listed too, after its parent.
QList<Node> allBelow(Node n, const QString& name)
{
    QList<Node> out;
    eachBelow(n, [&](Node c) {
        if (named(c, name))
            out.append(c);
        return true;
    });
    return out;
}

// Empty matches are passed over: with <ID/> first and <ID>7</ID> further on, the result is 7. The
// visitor returns true, which means go on, as long as the found text is empty.
QString text(Node n, const QString& name)
{
    QString found;
    eachBelow(n, [&](Node c) {
        if (named(c, name)) {
            found = textOf(c);
            return found.isEmpty();
        }
        return true;
    });
    return found;
}

// Looks at the children only. A null n has no children in pugixml, so calls can be chained and a
// missing parent simply ends as a null node or an empty text.
Node directElement(Node n, const QString& name)
{
    for (Node c = n.first_child(); c; c = c.next_sibling())
        if (named(c, name))
            return c;
    return {};
}

QList<Node> directElements(Node n, const QString& name)
{
    QList<Node> out;
    for (Node c = n.first_child(); c; c = c.next_sibling())
        if (named(c, name))
            out.append(c);
    return out;
}

// The first filled child of that name wins. Deeper elements are ignored, which keeps an ID of a
// nested part from passing for the element's own.
QString directText(Node n, const QString& name)
{
    for (Node c : directElements(n, name)) {
        const QString t = textOf(c);
        if (!t.isEmpty())
            return t;
    }
    return {};
}

// Compares local names, so a prefixed attribute matches too. The first match is returned even when
// its value is empty.
QString attribute(Node n, const QString& name)
{
    if (!n)
        return {};
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute())
        if (localName(a.name()) == name)
            return QString::fromUtf8(a.value()).trimmed();
    return {};
}

// The namespace of an element from the declarations on it and its ancestors.
QString namespaceOf(Node n)
{
    const QString qualified = QString::fromUtf8(n.name());
    const qsizetype colon = qualified.indexOf(u':');
    // For inv:Invoice the declaration sought is xmlns:inv, for a plain Invoice it is xmlns.
    const QByteArray declaration = colon < 0 ? QByteArray("xmlns") : ("xmlns:" + qualified.left(colon).toUtf8());
    // The walk starts at the element itself and goes outwards, so the nearest declaration wins, as
    // XML scoping demands. An undeclared prefix gives an empty text.
    for (Node p = n; p; p = p.parent())
        if (const pugi::xml_attribute a = p.attribute(declaration.constData()))
            return QString::fromUtf8(a.value());
    return {};
}

// Unlike joinReferenceIds, this keeps repeated texts, since two equal notes are still two notes.
QString joinDirectTexts(Node n, const QString& name)
{
    QStringList parts;
    for (Node c : directElements(n, name)) {
        const QString t = textOf(c);
        if (!t.isEmpty())
            parts.append(t);
    }
    return parts.join(QStringLiteral("; "));
}

std::optional<ZuvDecimal> decimal(const QString& value)
{
    return ubl::amountOf(value);
}

// Accepts the element itself or the first match below it, so an invoice wrapped in an envelope is
// found. The element is tested separately because eachBelow does not visit its starting node.
// Neither the namespace nor the number of invoices is checked here; refusal does that.
Node ublRoot(Node element)
{
    if (named(element, QStringLiteral("Invoice")) || named(element, QStringLiteral("CreditNote")))
        return element;
    Node found;
    eachBelow(element, [&](Node c) {
        if (named(c, QStringLiteral("Invoice")) || named(c, QStringLiteral("CreditNote"))) {
            found = c;
            return false;
        }
        return true;
    });
    return found;
}

// Parses leniently decoded UTF-8; DOCTYPE declarations and documents over 50 MiB are refused.
bool load(pugi::xml_document& doc, const QByteArray& xml)
{
    if (xml.isEmpty() || xml.size() > kMaxXmlBytes || xml.contains("<!DOCTYPE"))
        return false;
    // Decoding and encoding again turns invalid byte sequences into replacement characters, so one
    // bad byte spoils a single text and not the whole document.
    const QByteArray utf8 = QString::fromUtf8(xml).toUtf8();
    // pugixml parses a copy of the buffer, so the local bytes may go out of scope. The depth test
    // needs the parsed tree and runs only after a successful parse; the recursive walks of this
    // code rely on it.
    return doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8)
        && zuvXmlDepthWithin(doc);
}

// The Invoice or CreditNote of a document held by doc; nothing when it cannot be read.
Node loadRoot(pugi::xml_document& doc, const QByteArray& xml)
{
    // The node points into doc. The caller therefore owns the document and keeps it alive for as
    // long as it uses the node or anything found below it.
    return load(doc, xml) ? ublRoot(doc.document_element()) : Node();
}

// Gives "21000 Novi Sad" from the two elements, or just the one that is filled, without a stray
// space.
QString partyPlace(Node party)
{
    const Node address = firstElement(party, QStringLiteral("PostalAddress"));
    if (!address)
        return {};
    QStringList parts;
    for (const char* n : {"PostalZone", "CityName"}) {
        const QString t = directText(address, QString::fromLatin1(n));
        if (!t.isEmpty())
            parts.append(t);
    }
    return parts.join(u' ');
}

QString streetAndNumber(Node address)
{
    QStringList parts;
    for (const char* n : {"StreetName", "BuildingNumber"}) {
        const QString t = directText(address, QString::fromLatin1(n));
        if (!t.isEmpty())
            parts.append(t);
    }
    return parts.join(u' ');
}

// The free AddressLine is used only when street name and building number are both empty; a
// building number alone already counts as a street.
QString partyStreet(Node party)
{
    const Node address = firstElement(party, QStringLiteral("PostalAddress"));
    if (!address)
        return {};
    const QString street = streetAndNumber(address);
    return street.isEmpty() ? directText(directElement(address, QStringLiteral("AddressLine")), QStringLiteral("Line")) : street;
}

// Builds "11000 Beograd, Glavna 5" from place, street and free line, leaving out what is empty.
QString partyAddress(Node party)
{
    const Node address = firstElement(party, QStringLiteral("PostalAddress"));
    if (!address)
        return {};
    QStringList parts;
    const QString place = partyPlace(party);
    const QString street = streetAndNumber(address);
    QString line = directText(address, QStringLiteral("Line"));
    if (line.isEmpty())
        line = directText(directElement(address, QStringLiteral("AddressLine")), QStringLiteral("Line"));
    if (!place.isEmpty())
        parts.append(place);
    if (!street.isEmpty())
        parts.append(street);
    // Some documents may repeat the street or the place in the free line, and the check keeps such
    // an exact repeat from being shown twice.
    if (!line.isEmpty() && !parts.contains(line))
        parts.append(line);
    return parts.join(QStringLiteral(", "));
}

// Picks which of the document's dates counts for tax, by the period's code: 3 takes the issue
// date, 35 the delivery date and 432 the due date. The last two fall back to the tax point date
// when their own is empty, and any other code takes the tax point date. Without a code, or with 0,
// there is no date. The inputs are the raw XML texts; formatting comes afterwards.
QString taxObligationDate(const QString& code, const QString& delivery, const QString& due, const QString& issue,
                          const QString& taxPoint)
{
    const QString c = code.trimmed();
    if (c.isEmpty() || c == u"0")
        return {};
    if (c == u"3")
        return issue;
    if (c == u"35")
        return delivery.isEmpty() ? taxPoint : delivery;
    if (c == u"432")
        return due.isEmpty() ? taxPoint : due;
    return taxPoint;
}

// Tells whether an ancestor is a reduced-totals or prepayment block. The test starts at the
// parent, so a block is not inside itself, and both spellings of the prepayment element are
// accepted.
bool insideBlock(Node n)
{
    for (Node p = n.parent(); p; p = p.parent()) {
        const QString name = localName(p.name());
        if (name == u"ReducedTotals" || name == u"InvoicedPrepaymentAmount" || name == u"InvoicedPrepaymentAmmount")
            return true;
    }
    return false;
}

// Reduced totals and prepayments carry LegalMonetaryTotal and TaxTotal elements of their own. A
// plain search could return one of those as the invoice's total, so a direct child is preferred
// and anything inside such a block is passed over.
Node mainDescendant(Node root, const QString& name)
{
    if (const Node direct = directElement(root, name))
        return direct;
    Node found;
    eachBelow(root, [&](Node c) {
        if (named(c, name) && !insideBlock(c)) {
            found = c;
            return false;
        }
        return true;
    });
    return found;
}

// Sums the tax for 10 percent into slot 0 and for 20 percent into slot 1. Two subtotals at 20
// percent with 100 and 50 give 150 in slot 1. An empty slot means that no such subtotal was found,
// which differs from a tax of zero.
std::array<std::optional<ZuvDecimal>, 2> taxRates(Node taxTotal)
{
    static const ZuvDecimal ten = ZuvDecimal::fromInteger(10);
    static const ZuvDecimal twenty = ZuvDecimal::fromInteger(20);
    std::array<std::optional<ZuvDecimal>, 2> out;
    if (!taxTotal)
        return out;
    for (Node sub : allBelow(taxTotal, QStringLiteral("TaxSubtotal"))) {
        const auto percent = decimal(directText(firstElement(sub, QStringLiteral("TaxCategory")), QStringLiteral("Percent")));
        // The rate is compared as a number, not as text. Subtotals with a missing, unreadable or
        // different rate are left out.
        if (!percent || (percent->compareTo(ten) != 0 && percent->compareTo(twenty) != 0))
            continue;
        // The subtotal's own TaxAmount is preferred; one that lies deeper is used only when there
        // is none.
        QString taxText = directText(sub, QStringLiteral("TaxAmount"));
        if (taxText.isEmpty())
            taxText = textOf(firstElement(sub, QStringLiteral("TaxAmount")));
        const auto tax = decimal(taxText);
        if (!tax)
            continue;
        auto& slot = out[percent->compareTo(ten) == 0 ? 0 : 1];
        // The first amount starts from zero, so the slot becomes filled only once a tax has really
        // been read.
        slot = slot.value_or(ZuvDecimal()) + *tax;
    }
    return out;
}

// Collects the reasons for untaxed parts. It reads direct children only, whereas taxRates also
// takes nested subtotals.
QStringList exemptionReasons(Node taxTotal)
{
    QStringList out;
    if (!taxTotal)
        return out;
    for (Node sub : directElements(taxTotal, QStringLiteral("TaxSubtotal"))) {
        const Node category = directElement(sub, QStringLiteral("TaxCategory"));
        if (!category)
            continue;
        QString percent = directText(category, QStringLiteral("Percent"));
        // Rounding to a whole number makes "0.00" and "0" look the same to the test below. A
        // percent that cannot be read keeps its text.
        if (const auto p = decimal(percent))
            percent = p->toFixed(0);
        const auto tax = decimal(directText(sub, QStringLiteral("TaxAmount")));
        // Skips a subtotal that is really taxed: a rate other than zero and a tax other than zero.
        // A missing rate or a missing tax does not prove taxation, so its reason is kept.
        if (!percent.isEmpty() && percent != u"0" && tax && !tax->isZero())
            continue;
        const QString code = directText(category, QStringLiteral("TaxExemptionReasonCode"));
        const QString reason = directText(category, QStringLiteral("TaxExemptionReason"));
        if (code.isEmpty() && reason.isEmpty())
            continue;
        // With only one of the two filled, the plain concatenation gives that one without the
        // dash.
        const QString t = !code.isEmpty() && !reason.isEmpty() ? code + QStringLiteral(" - ") + reason : code + reason;
        if (!out.contains(t))
            out.append(t);
    }
    return out;
}

// Looks at the node's own currencyID first, then at the first filled one below it, since the
// attribute sits on the amounts and not on the totals element around them.
QString currencyOf(Node n, const QString& fallback)
{
    if (!n)
        return fallback;
    const QString own = QString::fromUtf8(n.attribute("currencyID").value()).trimmed();
    if (!own.isEmpty())
        return own;
    QString found;
    eachBelow(n, [&](Node c) {
        found = QString::fromUtf8(c.attribute("currencyID").value()).trimmed();
        return found.isEmpty();
    });
    return found.isEmpty() ? fallback : found;
}

// Zero becomes an empty text, so a line without VAT shows a blank and not 0.00.
QString fixed2(const ZuvDecimal& v)
{
    return v.isZero() ? QString() : v.toFixed(2);
}

// The references are sought at any depth, but only their own ID counts, and each number is listed
// once in the order of its first appearance.
QString joinReferenceIds(Node root, const QString& name)
{
    QStringList ids;
    for (Node n : allBelow(root, name)) {
        const QString id = directText(n, QStringLiteral("ID"));
        if (!id.isEmpty() && !ids.contains(id))
            ids.append(id);
    }
    return ids.join(QStringLiteral("; "));
}

} // namespace

// An unknown name and an empty field both give an empty text, so the result cannot tell them
// apart.
QString EracLine::value(const QString& name) const
{
    for (const auto& [key, v] : fields)
        if (key == name)
            return v.trimmed();
    return {};
}

// Works on a copy and leaves this line as it is. A name that is not among the fields changes
// nothing, because no field is added.
EracLine EracLine::withValue(const QString& name, const QString& value) const
{
    EracLine copy = *this;
    for (auto& field : copy.fields)
        if (field.first == name)
            field.second = value;
    return copy;
}

namespace ubl {

std::optional<ZuvDecimal> amountOf(const QString& text)
{
    QString t = text.trimmed();
    // A decimal comma is accepted, so "12,5" reads as 12.5. A text with a thousands dot as well,
    // such as "1.234,50", turns into "1.234.50", which is not a number.
    t.replace(u',', u'.');
    if (t.isEmpty())
        return std::nullopt;
    try {
        return ZuvDecimal::parse(t);
    } catch (const AppError&) {
        return std::nullopt; // tolerant by design: an unreadable amount is shown as none
    }
}

// Without an amount the result is empty even when a currency is given, so a currency never stands
// alone.
QString money(const std::optional<ZuvDecimal>& amount, const QString& currency)
{
    if (!amount)
        return {};
    QString t = zuvAmountText(*amount);
    if (!currency.trimmed().isEmpty())
        t += u' ' + currency.trimmed();
    return t;
}

// Expects at to be the position of a "<" and reads the name after it: "</cac:Item>" gives "Item"
// with closing set. A comment or declaration gives an empty name, as "!" is no name character. The
// returned view points into the given text and is valid only as long as that text.
QStringView tagLocalName(QStringView text, qsizetype at, bool* closing)
{
    qsizetype i = at + 1;
    *closing = i < text.size() && text[i] == u'/';
    if (*closing)
        ++i;
    const qsizetype begin = i;
    while (i < text.size() && (text[i].isLetterOrNumber() || text[i] == u'_' || text[i] == u':' || text[i] == u'.' || text[i] == u'-'))
        ++i;
    const QStringView name = text.mid(begin, i - begin);
    const qsizetype colon = name.lastIndexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// Cuts the attachment references out of the text without parsing it, and leaves everything else in
// the order it had. The variable copied marks the first character not yet written to the output.
QByteArray withoutAttachments(const QByteArray& xml)
{
    static const QString kName = QStringLiteral("AdditionalDocumentReference");
    const QString text = QString::fromUtf8(xml);
    QString out;
    qsizetype copied = 0;
    for (qsizetype at = text.indexOf(u'<'); at >= 0; at = text.indexOf(u'<', at + 1)) {
        bool closing = false;
        if (tagLocalName(text, at, &closing) != kName || closing)
            continue;
        qsizetype end = text.indexOf(u'<', at + 1);
        for (; end >= 0; end = text.indexOf(u'<', end + 1)) {
            bool isClosing = false;
            if (tagLocalName(text, end, &isClosing) == kName && isClosing)
                break;
        }
        const qsizetype endTag = end < 0 ? -1 : text.indexOf(u'>', end);
        // A reference without a complete end tag stops the cutting. The rest, beginning with that
        // reference, is then kept by the final append and nothing is lost.
        if (endTag < 0)
            break;
        out += QStringView(text).mid(copied, at - copied);
        // Both positions move past the end tag: copied leaves the reference out of the output, and
        // at makes the search for the next one start behind it.
        copied = endTag + 1;
        at = endTag;
    }
    out += QStringView(text).mid(copied);
    return out.toUtf8();
}

namespace {

// Posting's reason for refusing a document, and whether only its amount is at fault.
struct Refusal
{
    // The constructor is implicit so that refusal can return a bare text, a text with the flag, or
    // empty braces. An empty reason means that the document is accepted.
    Refusal(QString why = {}, bool amount = false) : reason(std::move(why)), amountOnly(amount) {}
    QString reason;
    bool amountOnly = false;
};

// The first failed check gives the reason. The payable amount is examined last, so amountOnly also
// tells the caller that the size, encoding, structure and invoice count were all found in order.
Refusal refusal(const QByteArray& xml)
{
    if (xml.isEmpty() || xml.size() > kMaxXmlBytes)
        return QStringLiteral("XML je prevelik.");
    // Stateless makes a sequence cut off at the end of the input an error; otherwise the decoder
    // would keep it and wait for more bytes. The error flag can be read only after decoding.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(xml);
    if (decoder.hasError())
        return QStringLiteral("XML nije ispravan UTF-8 tekst.");
    // The search covers the whole text in any case of letters, so these words are refused even
    // inside a comment or CDATA.
    if (text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive) || text.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive))
        return QStringLiteral("XML entiteti nisu podržani.");
    pugi::xml_document doc;
    const QByteArray utf8 = text.toUtf8();
    const pugi::xml_parse_result parsed = doc.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8);
    // pugixml counts the offset from zero, and the message counts bytes from one.
    if (!parsed)
        return QStringLiteral("XML nije ispravan: %1 (bajt %2).").arg(QString::fromUtf8(parsed.description())).arg(qint64(parsed.offset) + 1);
    if (!zuvXmlDepthWithin(doc))
        return QStringLiteral("XML nije ispravan: previše ugnježdenih elemenata (najviše %1).").arg(kZuvXmlMaxDepth);
    QList<Node> invoices;
    // Goes on below an invoice it has found, so one nested in another counts as a second and the
    // document is refused.
    std::function<void(Node)> collect = [&](Node n) {
        for (Node c = n.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            // Here the namespace must be a UBL one, unlike in ublRoot. Only the beginning is
            // compared, because invoices and credit notes have different schema names after it.
            if ((named(c, QStringLiteral("Invoice")) || named(c, QStringLiteral("CreditNote")))
                && namespaceOf(c).startsWith(QLatin1String("urn:oasis:names:specification:ubl:schema:xsd:")))
                invoices.append(c);
            collect(c);
        }
    };
    // Starting at the document node and not at its root element makes the root itself count.
    collect(doc);
    if (invoices.size() != 1)
        return QStringLiteral("XML ne sadrži jedan UBL račun.");
    const Node totals = mainDescendant(invoices.first(), QStringLiteral("LegalMonetaryTotal"));
    const QString payable = totals ? directText(totals, QStringLiteral("PayableAmount")) : QString();
    // From here on only the amount is at fault. The flag lets summary keep the other facts of the
    // document.
    if (payable.isEmpty())
        return {QStringLiteral("U izvoru nedostaje PayableAmount"), true};
    // Stricter than amountOf: only digits, one dot and a sign. "5.", ".5" and "+5" pass, while
    // "12,5" is refused although amountOf would read it.
    static const QRegularExpression number(QStringLiteral("^[+-]?([0-9]+([.][0-9]*)?|[.][0-9]+)$"));
    if (!number.match(payable).hasMatch())
        return {QStringLiteral("Neispravan broj: ") + payable, true};
    return {};
}

} // namespace

// An empty text means that nothing stands against reading the document.
QString unreadable(const QByteArray& xml)
{
    return refusal(xml).reason;
}

QVariantMap summary(const QByteArray& xml, const QString& direction)
{
    // A total is shown only for what posting will read the same way; a document whose amount alone
    // posting refuses keeps its other facts and says why its amount is not read.
    const Refusal refused = refusal(xml);
    if (!refused.reason.isEmpty() && !refused.amountOnly)
        return {};
    pugi::xml_document doc;
    const Node root = loadRoot(doc, xml);
    if (!root)
        return {};
    // Anything other than OUT, an empty direction included, is read as a received invoice and so
    // takes the supplier.
    const bool sent = direction.trimmed().toUpper() == u"OUT";
    const Node party = firstElement(root, sent ? QStringLiteral("AccountingCustomerParty") : QStringLiteral("AccountingSupplierParty"));
    QVariantMap s;
    // Takes the first filled ID in document order, so it relies on the invoice's own number
    // standing before the IDs of its parts.
    s.insert(QStringLiteral("invoiceNo"), text(root, QStringLiteral("ID")));
    const Node means = firstElement(root, QStringLiteral("PaymentMeans"));
    s.insert(QStringLiteral("payment_reference"), means ? text(means, QStringLiteral("PaymentID")) : QString());
    s.insert(QStringLiteral("subject"), text(root, QStringLiteral("InvoiceTypeCode")));
    // The registered name is preferred, and the plain name is used only when there is none.
    QString partner = text(party, QStringLiteral("RegistrationName"));
    if (partner.isEmpty())
        partner = text(party, QStringLiteral("Name"));
    s.insert(QStringLiteral("partner"), partner);
    // The tax number comes from CompanyID, with any ID inside the party as a fallback.
    QString pib = text(party, QStringLiteral("CompanyID"));
    if (pib.isEmpty())
        pib = text(party, QStringLiteral("ID"));
    s.insert(QStringLiteral("pib"), pib);
    s.insert(QStringLiteral("partnerAddress"), partyAddress(party));
    s.insert(QStringLiteral("partnerStreet"), partyStreet(party));
    s.insert(QStringLiteral("partnerPlace"), partyPlace(party));
    const QString issue = text(root, QStringLiteral("IssueDate"));
    // An invoice has DueDate at the top, while a document without it may give the date as
    // PaymentDueDate among its payment means.
    QString due = text(root, QStringLiteral("DueDate"));
    if (due.isEmpty())
        due = text(root, QStringLiteral("PaymentDueDate"));
    const Node delivery = firstElement(root, QStringLiteral("Delivery"));
    const QString supply = delivery ? directText(delivery, QStringLiteral("ActualDeliveryDate")) : QString();
    const Node period = firstElement(root, QStringLiteral("InvoicePeriod"));
    const QString code = period ? directText(period, QStringLiteral("DescriptionCode")) : QString();
    s.insert(QStringLiteral("issueDate"), EracRow::formatDate(issue));
    s.insert(QStringLiteral("dueDate"), EracRow::formatDate(due));
    s.insert(QStringLiteral("supplyDate"), EracRow::formatDate(supply));
    s.insert(QStringLiteral("taxPointCode"), code);
    // The date is chosen from the raw texts and formatted last, so the choice does not depend on
    // the display form.
    s.insert(QStringLiteral("taxObligationDate"),
             EracRow::formatDate(taxObligationDate(code, supply, due, issue, text(root, QStringLiteral("TaxPointDate")))));
    s.insert(QStringLiteral("currency"), text(root, QStringLiteral("DocumentCurrencyCode")));
    // With only the amount refused, the reason takes the place of the total. The map therefore
    // holds totalAmount or amountUnreadable, never both.
    if (!refused.reason.isEmpty()) {
        s.insert(QStringLiteral("amountUnreadable"), refused.reason);
        return s;
    }
    const Node payable = firstElement(root, QStringLiteral("PayableAmount"));
    if (payable) {
        const QString stated = textOf(payable);
        // The number is stored as plain text, so that mergeSummary and withSummary can read it
        // back with amountOf.
        if (const auto amount = decimal(stated))
            s.insert(QStringLiteral("totalAmount"), amount->toString());
        else
            s.insert(QStringLiteral("amountUnreadable"), QStringLiteral("Neispravan broj: ") + stated);
    }
    return s;
}

// For an unreadable document the result holds only the fallback currency. Otherwise each amount
// that is missing or unreadable stays empty and does not become zero.
EracAmounts amounts(const QByteArray& xml, const QString& fallbackCurrency)
{
    EracAmounts a;
    a.currency = fallbackCurrency;
    pugi::xml_document doc;
    const Node root = loadRoot(doc, xml);
    if (!root)
        return a;
    const QString currency = directText(root, QStringLiteral("DocumentCurrencyCode"));
    if (!currency.isEmpty())
        a.currency = currency;
    // Both main totals are sought outside the reduced and prepayment blocks, so the figures of a
    // deducted advance do not replace those of the invoice.
    const Node totals = mainDescendant(root, QStringLiteral("LegalMonetaryTotal"));
    const Node taxTotal = mainDescendant(root, QStringLiteral("TaxTotal"));
    const Node reduced = firstElement(root, QStringLiteral("ReducedTotals"));
    const Node reducedTotals = reduced ? directElement(reduced, QStringLiteral("LegalMonetaryTotal")) : Node();
    const Node reducedTax = reduced ? directElement(reduced, QStringLiteral("TaxTotal")) : Node();
    if (totals)
        a.taxInclusiveAmount = decimal(directText(totals, QStringLiteral("TaxInclusiveAmount")));
    const auto rates = taxRates(taxTotal);
    a.vat10 = rates[0];
    a.vat20 = rates[1];
    // The amount to pay comes from the reduced totals whenever they exist, since the advance is
    // already deducted there. taxInclusiveAmount stays that of the full invoice. An empty amount
    // in the reduced totals is not replaced by the main one.
    if (reducedTotals)
        a.payableAmount = decimal(directText(reducedTotals, QStringLiteral("PayableAmount")));
    else if (totals)
        a.payableAmount = decimal(directText(totals, QStringLiteral("PayableAmount")));
    if (reducedTax) {
        const auto r = taxRates(reducedTax);
        a.reducedVat10 = r[0];
        a.reducedVat20 = r[1];
    }
    a.exemptionReasons = exemptionReasons(taxTotal);
    a.reducedExemptionReasons = exemptionReasons(reducedTax);
    // Tells that the block exists, even when it holds neither totals nor tax.
    a.hasReducedTotals = bool(reduced);
    return a;
}

// Works in three steps: collects the references that may be advances, reads the prepayment blocks
// with their amounts, then joins the two by ID or by position. A block that no reference leads to
// does not appear in the result.
QList<EracAdvance> advances(const QByteArray& xml)
{
    pugi::xml_document doc;
    const Node root = loadRoot(doc, xml);
    if (!root)
        return {};
    const QString documentCurrency = directText(root, QStringLiteral("DocumentCurrencyCode"));
    // A reference is an advance when it names an advance invoice (386); on an invoice a reference
    // without a type code may still be one. A credit or debit note's other references are the
    // invoice it corrects, never an advance.
    const QString typeCode = directText(root, QStringLiteral("InvoiceTypeCode"));
    const bool note = named(root, QStringLiteral("CreditNote")) || typeCode == u"381" || typeCode == u"383";
    QList<QPair<QString, QString>> refs;
    for (Node billing : allBelow(root, QStringLiteral("BillingReference")))
        for (Node ref : allBelow(billing, QStringLiteral("InvoiceDocumentReference"))) {
            const QString id = directText(ref, QStringLiteral("ID"));
            const QString referenced = directText(ref, QStringLiteral("DocumentTypeCode"));
            // A reference without a type is skipped on a note and kept on an invoice. One with a
            // type is kept only for 386, so a reference to a 380 is skipped on both.
            if (referenced.isEmpty() ? note : referenced != u"386")
                continue;
            // Starting from an empty ID drops references without a number, and the loop drops
            // numbers already listed, so the first date given for a number stays.
            bool listed = id.isEmpty();
            for (const auto& r : refs)
                listed = listed || r.first == id;
            if (!listed)
                refs.append({id, EracRow::formatDate(directText(ref, QStringLiteral("IssueDate")))});
        }
    struct Block
    {
        QString currency;
        std::optional<ZuvDecimal> gross;
        QList<EracAdvanceTax> taxes;
    };
    QList<Block> blocks;
    // Maps a block's ID to its position in blocks. If two blocks share an ID, the later one
    // replaces the earlier.
    QHash<QString, int> byId;
    eachBelow(root, [&](Node n) {
        const QString name = localName(n.name());
        if (name != u"InvoicedPrepaymentAmount" && name != u"InvoicedPrepaymentAmmount")
            return true;
        Block b;
        const Node totals = directElement(n, QStringLiteral("LegalMonetaryTotal"));
        const Node tax = directElement(n, QStringLiteral("TaxTotal"));
        // The currency is taken from the amounts of the block, as an advance may have been paid in
        // another one than the document's.
        b.currency = currencyOf(totals ? totals : tax, documentCurrency);
        if (totals) {
            b.gross = decimal(directText(totals, QStringLiteral("TaxInclusiveAmount")));
        } else if (tax) {
            // Without totals the gross is built up from the subtotals, base plus tax: 100 and 20
            // give 120. The tax amount of the whole is used only when no subtotal has a readable
            // number.
            std::optional<ZuvDecimal> sum;
            for (Node sub : directElements(tax, QStringLiteral("TaxSubtotal")))
                for (const char* k : {"TaxableAmount", "TaxAmount"})
                    if (const auto v = decimal(directText(sub, QString::fromLatin1(k))))
                        sum = sum.value_or(ZuvDecimal()) + *v;
            b.gross = sum ? sum : decimal(directText(tax, QStringLiteral("TaxAmount")));
        }
        for (Node sub : directElements(tax, QStringLiteral("TaxSubtotal"))) {
            const Node cat = directElement(sub, QStringLiteral("TaxCategory"));
            EracAdvanceTax t;
            // Missing figures of a subtotal become zero here, while the gross of the block stays
            // empty when it is unknown.
            t.taxableAmount = decimal(directText(sub, QStringLiteral("TaxableAmount"))).value_or(ZuvDecimal());
            t.taxAmount = decimal(directText(sub, QStringLiteral("TaxAmount"))).value_or(ZuvDecimal());
            t.percent = decimal(directText(cat, QStringLiteral("Percent"))).value_or(ZuvDecimal());
            t.categoryId = directText(cat, QStringLiteral("ID"));
            QStringList ex;
            for (const char* k : {"TaxExemptionReasonCode", "TaxExemptionReason"}) {
                const QString v = directText(cat, QString::fromLatin1(k));
                if (!v.isEmpty())
                    ex.append(v);
            }
            t.exemption = ex.join(QStringLiteral(" - "));
            b.taxes.append(t);
        }
        blocks.append(b);
        // A block without an ID is still kept in the list, because it may be matched by its
        // position below.
        const QString id = directText(n, QStringLiteral("ID"));
        if (!id.isEmpty())
            byId.insert(id, int(blocks.size() - 1));
        return true;
    });
    QList<EracAdvance> out;
    for (int i = 0; i < refs.size(); ++i) {
        int block = byId.value(refs[i].first, -1);
        // Position stands in for a missing ID only when it is plausible: as many blocks as
        // references, or a single reference. With two references and two blocks without IDs the
        // second takes the second; with two references and three blocks neither is matched.
        if (block < 0 && (blocks.size() == refs.size() || refs.size() == 1) && i < blocks.size())
            block = i;
        EracAdvance a;
        a.number = refs[i].first;
        a.date = refs[i].second;
        a.currency = documentCurrency;
        // A reference without a block still gives an advance, with number, date and the document's
        // currency but no amounts.
        if (block >= 0) {
            a.taxes = blocks[block].taxes;
            if (!blocks[block].currency.isEmpty())
                a.currency = blocks[block].currency;
            a.grossAmount = blocks[block].gross;
        }
        out.append(a);
    }
    return out;
}

// The order of the names is the order of the fields in every line. A name that lines does not
// fill, such as zuv_sifra, still gets an empty field, which withValue needs in order to set it.
// The list is built once, at the first call.
const QStringList& lineKeys()
{
    static const QStringList keys = QStringLiteral(
        "rbr napomena objekat_stavke sema_objekta_stavke kolicina jm osnovica neto_iznos osnovica_pdv valuta "
        "ref_stavke_narudzbenice mesto_troska period_od period_do popust osnovica_popusta procenat_popusta razlog_popusta "
        "sifra_razloga_popusta dodatak osnovica_dodatka procenat_dodatka razlog_dodatka sifra_razloga_dodatka naziv opis "
        "sifra zuv_sifra sifra_kupca standardna_sifra sema_standardne_sifre klasifikacija sema_klasifikacije poreklo "
        "dodatna_svojstva cena valuta_cene osnovna_kolicina jm_osnovne_kolicine pdv_sifra pdv_stopa pdv_shema pdv_iznos "
        "ukupno_sa_pdv proizvodjacka_sifra kataloska_sifra barkod brend model pakovanje")
                                        .split(u' ');
    return keys;
}

QList<EracLine> lines(const QByteArray& xml)
{
    pugi::xml_document doc;
    const Node root = loadRoot(doc, xml);
    if (!root)
        return {};
    QList<EracLine> out;
    int ordinal = 0;
    // Only direct children of the root are lines, so line elements inside other blocks are not
    // counted.
    for (Node line = root.first_child(); line; line = line.next_sibling()) {
        if (!named(line, QStringLiteral("InvoiceLine")) && !named(line, QStringLiteral("CreditNoteLine")))
            continue;
        ++ordinal;
        QHash<QString, QString> f;
        const Node item = firstElement(line, QStringLiteral("Item"));
        const Node price = firstElement(line, QStringLiteral("Price"));
        Node quantity = firstElement(line, QStringLiteral("InvoicedQuantity"));
        // A credit note states its quantity under another name; everything after this works alike
        // for both kinds.
        if (!quantity)
            quantity = firstElement(line, QStringLiteral("CreditedQuantity"));
        const Node extension = firstElement(line, QStringLiteral("LineExtensionAmount"));
        const Node priceAmount = firstElement(price, QStringLiteral("PriceAmount"));
        const Node baseQuantity = firstElement(price, QStringLiteral("BaseQuantity"));
        const Node docRef = firstElement(line, QStringLiteral("DocumentReference"));
        const Node period = firstElement(line, QStringLiteral("InvoicePeriod"));
        const Node category = firstElement(item, QStringLiteral("ClassifiedTaxCategory"));
        const Node standard = firstElement(firstElement(item, QStringLiteral("StandardItemIdentification")), QStringLiteral("ID"));
        const QString id = directText(line, QStringLiteral("ID"));
        // A line without an ID is numbered by its place, counted from one, whereas ordinal is the
        // place in every case.
        f[QStringLiteral("rbr")] = id.isEmpty() ? QString::number(ordinal) : id;
        f[QStringLiteral("napomena")] = joinDirectTexts(line, QStringLiteral("Note"));
        f[QStringLiteral("objekat_stavke")] = directText(docRef, QStringLiteral("ID"));
        f[QStringLiteral("sema_objekta_stavke")] = attribute(firstElement(docRef, QStringLiteral("ID")), QStringLiteral("schemeID"));
        f[QStringLiteral("kolicina")] = textOf(quantity);
        f[QStringLiteral("jm")] = attribute(quantity, QStringLiteral("unitCode"));
        // All three fields hold the same net amount of the line.
        for (const char* k : {"osnovica", "neto_iznos", "osnovica_pdv"})
            f[QString::fromLatin1(k)] = textOf(extension);
        f[QStringLiteral("valuta")] = attribute(extension, QStringLiteral("currencyID"));
        f[QStringLiteral("ref_stavke_narudzbenice")] = directText(firstElement(line, QStringLiteral("OrderLineReference")), QStringLiteral("LineID"));
        f[QStringLiteral("mesto_troska")] = directText(line, QStringLiteral("AccountingCost"));
        f[QStringLiteral("period_od")] = directText(period, QStringLiteral("StartDate"));
        f[QStringLiteral("period_do")] = directText(period, QStringLiteral("EndDate"));
        QStringList allowance[5], charge[5];
        // The position in this list ties together the collected texts and the two lists of keys
        // below. A change in one of the three needs the same change in the others.
        const char* parts[5] = {"Amount", "BaseAmount", "MultiplierFactorNumeric", "AllowanceChargeReason", "AllowanceChargeReasonCode"};
        for (Node ac : directElements(line, QStringLiteral("AllowanceCharge"))) {
            // A missing indicator counts as an allowance, that is, a discount.
            const bool isCharge = directText(ac, QStringLiteral("ChargeIndicator")).toLower() == u"true";
            for (int i = 0; i < 5; ++i) {
                const QString v = directText(ac, QString::fromLatin1(parts[i]));
                // Empty texts are not collected. With two discounts and a reason only on the
                // second, popust has two entries and razlog_popusta one, so entries of different
                // keys do not match by position.
                if (!v.isEmpty())
                    (isCharge ? charge : allowance)[i].append(v);
            }
        }
        const char* allowanceKeys[5] = {"popust", "osnovica_popusta", "procenat_popusta", "razlog_popusta", "sifra_razloga_popusta"};
        const char* chargeKeys[5] = {"dodatak", "osnovica_dodatka", "procenat_dodatka", "razlog_dodatka", "sifra_razloga_dodatka"};
        for (int i = 0; i < 5; ++i) {
            f[QString::fromLatin1(allowanceKeys[i])] = allowance[i].join(QStringLiteral("; "));
            f[QString::fromLatin1(chargeKeys[i])] = charge[i].join(QStringLiteral("; "));
        }
        f[QStringLiteral("naziv")] = directText(item, QStringLiteral("Name"));
        f[QStringLiteral("opis")] = joinDirectTexts(item, QStringLiteral("Description"));
        f[QStringLiteral("sifra")] = directText(firstElement(item, QStringLiteral("SellersItemIdentification")), QStringLiteral("ID"));
        f[QStringLiteral("sifra_kupca")] = directText(firstElement(item, QStringLiteral("BuyersItemIdentification")), QStringLiteral("ID"));
        f[QStringLiteral("standardna_sifra")] = textOf(standard);
        f[QStringLiteral("sema_standardne_sifre")] = attribute(standard, QStringLiteral("schemeID"));
        QStringList classes, schemes, properties;
        for (Node cc : directElements(item, QStringLiteral("CommodityClassification"))) {
            const Node code = firstElement(cc, QStringLiteral("ItemClassificationCode"));
            if (!textOf(code).isEmpty())
                classes.append(textOf(code));
            if (!attribute(code, QStringLiteral("listID")).isEmpty())
                schemes.append(attribute(code, QStringLiteral("listID")));
        }
        for (Node p : directElements(item, QStringLiteral("AdditionalItemProperty"))) {
            QStringList pair;
            for (const char* k : {"Name", "Value"})
                if (!directText(p, QString::fromLatin1(k)).isEmpty())
                    pair.append(directText(p, QString::fromLatin1(k)));
            // A property with both parts reads "Name: Value"; with one part only that part is
            // shown.
            if (!pair.isEmpty())
                properties.append(pair.join(QStringLiteral(": ")));
        }
        f[QStringLiteral("klasifikacija")] = classes.join(QStringLiteral("; "));
        f[QStringLiteral("sema_klasifikacije")] = schemes.join(QStringLiteral("; "));
        f[QStringLiteral("poreklo")] = directText(firstElement(item, QStringLiteral("OriginCountry")), QStringLiteral("IdentificationCode"));
        f[QStringLiteral("dodatna_svojstva")] = properties.join(QStringLiteral("; "));
        f[QStringLiteral("cena")] = textOf(priceAmount);
        f[QStringLiteral("valuta_cene")] = attribute(priceAmount, QStringLiteral("currencyID"));
        f[QStringLiteral("osnovna_kolicina")] = textOf(baseQuantity);
        f[QStringLiteral("jm_osnovne_kolicine")] = attribute(baseQuantity, QStringLiteral("unitCode"));
        f[QStringLiteral("pdv_sifra")] = directText(category, QStringLiteral("ID"));
        f[QStringLiteral("pdv_stopa")] = directText(category, QStringLiteral("Percent"));
        f[QStringLiteral("pdv_shema")] = directText(firstElement(category, QStringLiteral("TaxScheme")), QStringLiteral("ID"));
        // The line's VAT is calculated from net amount and rate: 1000 at 20 percent gives 200.00
        // and a total of 1200.00. An unreadable amount or rate counts as zero, so a line without a
        // rate has a blank VAT and a total equal to its net amount.
        const ZuvDecimal base = decimal(textOf(extension)).value_or(ZuvDecimal());
        const ZuvDecimal rate = decimal(f.value(QStringLiteral("pdv_stopa"))).value_or(ZuvDecimal());
        const ZuvDecimal tax = (base * rate).divide(ZuvDecimal::fromInteger(100));
        f[QStringLiteral("pdv_iznos")] = fixed2(tax);
        f[QStringLiteral("ukupno_sa_pdv")] = fixed2(base + tax);
        f[QStringLiteral("proizvodjacka_sifra")] = directText(firstElement(item, QStringLiteral("ManufacturersItemIdentification")), QStringLiteral("ID"));
        f[QStringLiteral("kataloska_sifra")] = directText(firstElement(item, QStringLiteral("CatalogueItemIdentification")), QStringLiteral("ID"));
        f[QStringLiteral("barkod")] = directText(firstElement(item, QStringLiteral("ItemInstance")), QStringLiteral("ID"));
        f[QStringLiteral("brend")] = directText(item, QStringLiteral("BrandName"));
        f[QStringLiteral("model")] = directText(item, QStringLiteral("ModelName"));
        f[QStringLiteral("pakovanje")] = directText(item, QStringLiteral("PackSizeNumeric"));
        EracLine l;
        l.ordinal = ordinal;
        // Going through lineKeys and not the hash fixes the order and the number of fields, as a
        // hash has no order of its own. A key that was not set gives an empty value.
        for (const QString& key : lineKeys())
            l.fields.append({key, f.value(key)});
        out.append(l);
    }
    return out;
}

// Gives pairs of label and value for display, in the fixed order of the calls below. A kind of
// reference that the document lacks leaves no pair.
QList<QPair<QString, QString>> references(const QByteArray& xml)
{
    pugi::xml_document doc;
    const Node root = loadRoot(doc, xml);
    if (!root)
        return {};
    QList<QPair<QString, QString>> out;
    const auto add = [&](const char* label, const QString& value) {
        if (!value.trimmed().isEmpty())
            out.append({QString::fromUtf8(label), value.trimmed()});
    };
    add("Broj ugovora", joinReferenceIds(root, QStringLiteral("ContractDocumentReference")));
    add("Broj narudžbenice / ponude", joinReferenceIds(root, QStringLiteral("OrderReference")));
    QStringList sales;
    // The sales order number sits under its own name inside the same order references, so
    // joinReferenceIds, which reads ID, cannot be used for it.
    for (Node n : allBelow(root, QStringLiteral("OrderReference"))) {
        const QString v = directText(n, QStringLiteral("SalesOrderID"));
        if (!v.isEmpty() && !sales.contains(v))
            sales.append(v);
    }
    add("Broj prodajnog naloga", sales.join(QStringLiteral("; ")));
    add("Broj prijemnice", joinReferenceIds(root, QStringLiteral("ReceiptDocumentReference")));
    add("Broj otpremnice", joinReferenceIds(root, QStringLiteral("DespatchDocumentReference")));
    add("Broj tendera / sporazuma", joinReferenceIds(root, QStringLiteral("OriginatorDocumentReference")));
    QStringList objects;
    for (Node n : allBelow(root, QStringLiteral("AdditionalDocumentReference"))) {
        // Of the additional references only those of type 130 without an embedded file name an
        // object. The ones that carry files belong to attachments.
        if (firstElement(n, QStringLiteral("EmbeddedDocumentBinaryObject")) || directText(n, QStringLiteral("DocumentTypeCode")) != u"130")
            continue;
        const QString id = directText(n, QStringLiteral("ID"));
        if (!id.isEmpty() && !objects.contains(id))
            objects.append(id);
    }
    add("Šifra objekta", objects.join(QStringLiteral("; ")));
    return out;
}

bool hasEmbeddedAttachments(const QByteArray& xml)
{
    pugi::xml_document doc;
    if (!load(doc, xml))
        return false;
    // Searches the whole document and not just the invoice, so files placed in an envelope around
    // it are found as well. A reference with only a link counts too.
    for (Node ref : allBelow(doc, QStringLiteral("AdditionalDocumentReference")))
        if (!textOf(firstElement(ref, QStringLiteral("EmbeddedDocumentBinaryObject"))).isEmpty()
            || !textOf(firstElement(ref, QStringLiteral("URI"))).isEmpty())
            return true;
    return false;
}

QList<EracAttachment> attachments(const QByteArray& xml)
{
    pugi::xml_document doc;
    if (!load(doc, xml))
        return {};
    QList<EracAttachment> out;
    for (Node ref : allBelow(doc, QStringLiteral("AdditionalDocumentReference"))) {
        const Node embedded = firstElement(ref, QStringLiteral("EmbeddedDocumentBinaryObject"));
        const QString uri = textOf(firstElement(ref, QStringLiteral("URI")));
        // A reference with neither a file element nor a link is not an attachment, just a document
        // number.
        if (!embedded && uri.isEmpty())
            continue;
        EracAttachment a;
        // Counts the attachments returned, not the references in the XML, so it equals the
        // position in this list.
        a.index = int(out.size());
        a.name = attribute(embedded, QStringLiteral("filename"));
        // Without a file name the last part of the link is used: "docs/a.pdf" gives "a.pdf".
        if (a.name.isEmpty())
            a.name = uri.section(u'/', -1);
        a.mime = attribute(embedded, QStringLiteral("mimeCode"));
        if (embedded) {
            // Content that cannot be decoded leaves bytes unset but keeps the entry, so the
            // attachment is still listed with its name and type. The same holds for one given only
            // by a link.
            if (const auto bytes = erac::fromBase64(textOf(embedded).toLatin1())) {
                a.bytes = *bytes;
                a.size = bytes->size();
            }
        }
        out.append(a);
    }
    return out;
}

// Completes a row from a summary. What the row already has wins, and the summary fills blanks,
// apart from the tax point fields and the payment reference, where the summary comes first.
EracRow mergeSummary(const EracRow& row, const QVariantMap& s)
{
    const auto sv = [&](const char* key) { return s.value(QString::fromLatin1(key)).toString().trimmed(); };
    // Blank means empty or spaces only. A filled value is returned as it is, untrimmed.
    const auto pick = [](const QString& own, const QString& fallback) { return own.trimmed().isEmpty() ? fallback : own; };
    EracRow::Changes c;
    QString subject = row.subject;
    if (subject.trimmed().isEmpty())
        subject = sv("subject").isEmpty() ? QString() : EracRow::typeCodeSubject(sv("subject"));
    c.subject = subject;
    c.invoiceNo = pick(row.invoiceNo, sv("invoiceNo"));
    c.partnerName = pick(row.partnerName, sv("partner"));
    c.pib = pick(row.pib, sv("pib"));
    c.issueDate = pick(row.issueDate, sv("issueDate"));
    c.dueDate = pick(row.dueDate, sv("dueDate"));
    c.supplyDate = pick(row.supplyDate, sv("supplyDate"));
    c.currency = pick(row.currency, sv("currency"));
    // These two follow the summary whenever it has the key, even with an empty value, so a
    // document without a tax point code clears what the row held.
    if (s.contains(QStringLiteral("taxPointCode")))
        c.taxPointCode = sv("taxPointCode");
    if (s.contains(QStringLiteral("taxObligationDate")))
        c.taxObligationDate = sv("taxObligationDate");
    // A total already in the row is not overwritten, and in that case the reason for an unreadable
    // amount below is not carried over either.
    if (!row.totalAmount && s.contains(QStringLiteral("totalAmount")))
        c.totalAmount = amountOf(s.value(QStringLiteral("totalAmount")).toString());
    if (!row.totalAmount)
        c.amountUnreadable = sv("amountUnreadable");
    // Starts from a copy of the row's raw record, so its other entries stay.
    QVariantMap raw = row.raw;
    // An empty reference in the summary falls back to the row's own.
    raw.insert(QStringLiteral("payment_reference"), sv("payment_reference").isEmpty() ? row.paymentReference() : sv("payment_reference"));
    c.raw = raw;
    return row.copyWith(c);
}

// A narrower completion than mergeSummary: only partner, tax number, address, total and payment
// reference are touched, and the number, dates, currency and subject stay as they are. An empty
// summary, which is what an unreadable document gives, returns the row unchanged.
EracRow withSummary(const EracRow& row, const QVariantMap& s)
{
    if (s.isEmpty())
        return row;
    const auto sv = [&](const char* key) { return s.value(QString::fromLatin1(key)).toString().trimmed(); };
    EracRow::Changes c;
    if (row.partnerName.trimmed().isEmpty() && !sv("partner").isEmpty())
        c.partnerName = sv("partner");
    if (row.pib.trimmed().isEmpty() && !sv("pib").isEmpty())
        c.pib = sv("pib");
    // The address field gets only the place; the street goes to ADRESA in the raw record below.
    if (row.partnerAddress.trimmed().isEmpty() && !sv("partnerPlace").isEmpty())
        c.partnerAddress = sv("partnerPlace");
    if (!row.totalAmount) {
        // Without a total in the summary the text is empty and amountOf gives none, so the amount
        // stays missing and the reason, if there is one, goes with it.
        c.totalAmount = amountOf(s.value(QStringLiteral("totalAmount")).toString());
        c.amountUnreadable = sv("amountUnreadable");
    }
    QVariantMap raw = row.raw;
    const QString street = raw.value(QStringLiteral("ADRESA")).toString();
    // The row's own street and place win, and the summary is used only where they are empty. The
    // keys are sought in exactly this spelling.
    raw.insert(QStringLiteral("ADRESA"), street.isEmpty() ? sv("partnerStreet") : street);
    const QString place = raw.value(QStringLiteral("MESTO")).toString();
    raw.insert(QStringLiteral("MESTO"), place.isEmpty() ? sv("partnerPlace") : place);
    // Unlike in mergeSummary, an empty reference in the summary replaces the row's own. The
    // fallback applies only when the summary lacks the key.
    raw.insert(QStringLiteral("payment_reference"),
               s.contains(QStringLiteral("payment_reference")) ? sv("payment_reference") : row.paymentReference());
    c.raw = raw;
    return row.copyWith(c);
}

} // namespace ubl

} // namespace zuv
