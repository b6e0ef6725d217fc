// Advances settled by a final invoice: gathered from UNOS_A or the e-invoice XML, checked against
// the document's NKP_2 and NKP_3, and posted per advance (and per tax rate) once the items are done.
// Also the e-invoice's own tax bases, which replace the calculated ones when they agree.

#include "goods/posting/posting_advances.h"

#include "goods/posting/posting_script.h"

#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_xml_depth.h"

#include <QRegularExpression>

#include <pugixml.hpp>

#include <algorithm>
#include <functional>

namespace zuv {

namespace {

// Counted in UTF-8 bytes, not characters. The error text repeats the figure, so change both
// together.
constexpr qsizetype kXmlLimit = 12 * 1024 * 1024;

// The XML of a goods document: refused with a declaration of its own or over the size limit.
pugi::xml_document parseXml(const QString& text)
{
    const QByteArray bytes = text.toUtf8();
    if (bytes.size() > kXmlLimit)
        throw ZuvError(QStringLiteral("XML dokumenta je veći od 12 MiB."));
    // Matched on the raw text before parsing, so the words are refused even inside a comment or
    // CDATA section. Blanks after "<!" and any letter case are covered.
    static const QRegularExpression declaration(QStringLiteral("<!\\s*(DOCTYPE|ENTITY)"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (declaration.match(text).hasMatch())
        throw ZuvError(QStringLiteral("XML dokumenta ne sme sadržati DOCTYPE ili ENTITY deklaraciju."));
    pugi::xml_document document;
    const pugi::xml_parse_result parsed = document.load_buffer(bytes.constData(), size_t(bytes.size()),
                                                               pugi::parse_default & ~pugi::parse_doctype);
    if (!parsed)
        throw ZuvError(QStringLiteral("Neispravan XML dokumenta: ") + QString::fromUtf8(parsed.description()));
    // PostingAdvances::read recurses once per level, so this limit also bounds its stack depth.
    if (!zuvXmlDepthWithin(document))
        throw ZuvError(QStringLiteral("Neispravan XML dokumenta: previše ugnježdenih elemenata (najviše %1).")
                           .arg(kZuvXmlMaxDepth));
    return document;
}

// Drops the prefix, so "cbc:ID" and "ID" both give "ID". The namespace behind the prefix is not
// compared.
QString localName(const pugi::xml_node& node)
{
    const QString name = QString::fromUtf8(node.name());
    const qsizetype colon = name.indexOf(u':');
    return colon < 0 ? name : name.mid(colon + 1);
}

// Looks at direct children only and returns the first. A missing element gives a null node, which
// pugixml lets callers search again, so nested calls need no check in between: the end result is
// an empty text.
pugi::xml_node child(const pugi::xml_node& node, QStringView name)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && localName(c) == name)
            return c;
    }
    return {};
}

// Like child, but returns all direct matches, in document order.
std::vector<pugi::xml_node> children(const pugi::xml_node& node, QStringView name)
{
    std::vector<pugi::xml_node> found;
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element && localName(c) == name)
            found.push_back(c);
    }
    return found;
}

// Takes the node's own first text, not that of nested elements; a null node gives an empty string.
QString innerText(const pugi::xml_node& node)
{
    return node ? QString::fromUtf8(node.child_value()).trimmed() : QString();
}

// Empty text counts as zero, so callers for whom a missing amount is an error must test the text
// first. A malformed number is rethrown as ZuvError.
ZuvNumber number(const QString& text)
{
    try {
        return text.isEmpty() ? ZuvNumber() : ZuvNumber::parse(text);
    } catch (const ZuvNumberError& e) {
        throw ZuvError(e.message());
    }
}

// The shape of one entry in TAXES, shared with the entries read makes from XML; postShare relies
// on these three names.
ZuvRecord part(const ZuvNumber& base, const ZuvNumber& tax, int rate)
{
    return zuvNewRecord({{QStringLiteral("BASE"), base},
                         {QStringLiteral("TAX"), tax},
                         {QStringLiteral("RATE"), ZuvNumber::fromInt(rate)}});
}

using Script = PostingScript;

const ZuvValue& f(const ZuvRecord& row, QStringView name)
{
    return Script::field(row, name);
}

ZuvNumber num(const ZuvRecord& row, QStringView name)
{
    return Script::n(f(row, name));
}

QString text(const ZuvRecord& row, QStringView name)
{
    return Script::s(f(row, name));
}

// Finds NKP_2, NKP_D2 and NNKP_D2, and the same with 3. The digit lands in group 1 for the forms
// with D and in group 2 for the plain one. The word boundaries keep longer names such as NKP_25
// out.
const QRegularExpression& advanceWords()
{
    static const QRegularExpression words(QStringLiteral("\\b(?:N?NKP_D([23])|NKP_([23]))\\b"),
                                          QRegularExpression::CaseInsensitiveOption);
    return words;
}

// Leading blanks of the account are ignored, so " 2700" begins with "27".
bool beginsWith(const QString& account, const QString& prefix)
{
    return zuvTrimLeft(account).startsWith(prefix);
}

// The document's e-invoice XML row, when there is one.
ZuvRecord invoiceXml(const std::vector<ZuvRecord>& rows, const ZuvRecord& document)
{
    for (const ZuvRecord& r : rows) {
        if (Script::sameDocument(r, document))
            return r;
    }
    return {};
}

} // namespace

// Rewrites the words to the variables postShare sets: "NKP_2-nkp_d3" becomes "NNKP_D2-NNKP_D3". A
// formula already in that form comes back unchanged, so a repeated call does no harm.
QString PostingAdvances::formula(const QString& formula)
{
    QString result;
    qsizetype from = 0;
    auto it = advanceWords().globalMatch(formula);
    while (it.hasNext()) {
        const auto m = it.next();
        result += formula.mid(from, m.capturedStart() - from);
        result += QStringLiteral("NNKP_D") + (m.captured(1).isEmpty() ? m.captured(2) : m.captured(1));
        from = m.capturedEnd();
    }
    return result + formula.mid(from);
}

// Collects the advances from any depth of the XML, one record per RSD TaxTotal, so an advance with
// two such totals gives two records with the same ID. The records carry no DATE, unlike those from
// UNOS_A.
std::vector<ZuvRecord> PostingAdvances::read(const QString& xml)
{
    const pugi::xml_document document = parseXml(xml);
    std::vector<ZuvRecord> records;
    std::function<void(const pugi::xml_node&)> walk = [&](const pugi::xml_node& node) {
        for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
            if (c.type() != pugi::node_element)
                continue;
            const QString name = localName(c);
            // Both spellings of the element are accepted.
            if (name == u"InvoicedPrepaymentAmount" || name == u"InvoicedPrepaymentAmmount") {
                const QString id = innerText(child(c, u"ID"));
                if (id.isEmpty())
                    throw ZuvError(QStringLiteral("XML avans nema broj racuna."));
                for (const pugi::xml_node& total : children(c, u"TaxTotal")) {
                    // The currency is that of the total's own TaxAmount. A total without one is
                    // taken as RSD; one in another currency is skipped.
                    const QString currency = QString::fromUtf8(child(total, u"TaxAmount").attribute("currencyID").value());
                    if (!currency.trimmed().isEmpty() && currency.trimmed() != u"RSD")
                        continue;
                    const auto subtotals = children(total, u"TaxSubtotal");
                    if (subtotals.empty())
                        throw ZuvError(QStringLiteral("XML avans %1 nema poreske osnovice.").arg(id));
                    ZuvNumber base, p20, p10;
                    ZuvList parts;
                    for (const pugi::xml_node& sub : subtotals) {
                        const QString baseText = innerText(child(sub, u"TaxableAmount"));
                        const QString taxText = innerText(child(sub, u"TaxAmount"));
                        const pugi::xml_node category = child(sub, u"TaxCategory");
                        // Missing amounts are refused here because number would turn them into
                        // zero. A missing Percent does count as rate 0, which then passes only
                        // with zero tax.
                        if (!category || baseText.isEmpty() || taxText.isEmpty())
                            throw ZuvError(QStringLiteral("XML avans %1 ima nepotpunu poresku raspodelu.").arg(id));
                        const ZuvNumber rate = number(innerText(child(category, u"Percent")));
                        const ZuvNumber partBase = number(baseText);
                        const ZuvNumber tax = number(taxText);
                        parts.emplace_back(zuvNewRecord({{QStringLiteral("BASE"), partBase},
                                                         {QStringLiteral("TAX"), tax},
                                                         {QStringLiteral("RATE"), rate}}));
                        base = base + partBase;
                        // P20 and P10 hold tax, while BASE sums the bases of all rates: 100 with
                        // tax 20 at 20% and 50 with tax 5 at 10% give BASE 150, P20 20 and P10 5.
                        // Other rates have no field for their tax, so they may only carry a base.
                        if (rate == ZuvNumber::fromInt(20))
                            p20 = p20 + tax;
                        else if (rate == ZuvNumber::fromInt(10))
                            p10 = p10 + tax;
                        else if (!tax.isZero())
                            throw ZuvError(QStringLiteral("XML avans %1: nepodrzana stopa %2.").arg(id, rate.toString()));
                    }
                    records.push_back(zuvNewRecord({{QStringLiteral("ID"), id},
                                                    {QStringLiteral("BASE"), base},
                                                    {QStringLiteral("P20"), p20},
                                                    {QStringLiteral("P10"), p10},
                                                    {QStringLiteral("TAXES"), zuvNewArray(std::move(parts))}}));
                }
            }
            walk(c);
        }
    };
    walk(document);
    // Also reached when advances exist but all their totals are in another currency.
    if (records.empty())
        throw ZuvError(QStringLiteral("XML nema raspodelu avansa u RSD."));
    return records;
}

// Must run before each document's gather, which appends to m_advances and would otherwise add to
// the previous document's advances.
void PostingAdvances::startDocument()
{
    m_deferred.clear();
    m_advances.clear();
}

// Rows of UNOS_A for this document take precedence; the e-invoice XML is read only when there are
// none. Whatever the source, the sums must then agree with the document's header.
void PostingAdvances::gather()
{
    const ZuvRecord& doc = m_run.doc;
    for (const ZuvRecord& r : m_run.data.rows(QStringLiteral("UNOS_A"))) {
        if (!Script::sameDocument(r, doc))
            continue;
        const ZuvNumber osnO = num(r, u"OSN_O"), pdvO = num(r, u"PDV_O");
        const ZuvNumber osnP = num(r, u"OSN_P"), pdvP = num(r, u"PDV_P");
        const ZuvNumber bezpor = num(r, u"BEZPOR");
        ZuvList parts;
        // A rate is kept when either its base or its tax is not zero, so a correction of the tax
        // alone still gets a part.
        if (!osnO.isZero() || !pdvO.isZero())
            parts.emplace_back(part(osnO, pdvO, 20));
        if (!osnP.isZero() || !pdvP.isZero())
            parts.emplace_back(part(osnP, pdvP, 10));
        if (!bezpor.isZero()) {
            ZuvRecord exempt = part(bezpor, ZuvNumber(), 0);
            // Only the exempt part carries REZON.
            exempt->set(QStringLiteral("REZON"), f(r, u"REZON"));
            parts.emplace_back(exempt);
        }
        // BASE is without tax; the gross is BASE + P20 + P10, as the check at the end computes it.
        m_advances.push_back(zuvNewRecord({{QStringLiteral("ID"), f(r, u"BRAV")},
                                           {QStringLiteral("DATE"), f(r, u"DATUM")},
                                           {QStringLiteral("BASE"), osnO + osnP + bezpor},
                                           {QStringLiteral("P20"), pdvO},
                                           {QStringLiteral("P10"), pdvP},
                                           {QStringLiteral("TAXES"), zuvNewArray(std::move(parts))}}));
    }
    if (m_advances.empty()) {
        // The XML is needed only if the switch allows it, the document has an e-invoice reference
        // and NKP_2 is not zero. Otherwise the document has no advances, and the method returns
        // without the comparison below.
        const bool fromXml = Script::flag(f(m_run.global, u"SW_LPUNAVANS"), true)
                             && (!Script::empty(f(doc, u"ERAC")) || !Script::empty(f(doc, u"SEF_ID")))
                             && !num(doc, u"NKP_2").isZero();
        if (!fromXml)
            return;
        const ZuvRecord xml = invoiceXml(m_run.data.rows(QStringLiteral("ERAC_XML")), doc);
        if (!xml)
            throw ZuvError(QStringLiteral("Nedostaje XML dokumenta za raspodelu avansa."));
        m_advances = read(text(xml, u"SOURCE"));
    }
    // NKP_2 is compared with the gross and NKP_3 with the tax, as totals over all advances. A
    // single advance of base 150 with taxes 20 and 5 needs 175 and 25; a difference of exactly
    // 0.05 still passes.
    ZuvNumber gross, tax;
    for (const ZuvRecord& a : m_advances) {
        gross = gross + num(a, u"BASE") + num(a, u"P20") + num(a, u"P10");
        tax = tax + num(a, u"P20") + num(a, u"P10");
    }
    const ZuvNumber tolerance = ZuvNumber::parse(u"0.05");
    if ((gross - num(doc, u"NKP_2")).abs() > tolerance || (tax - num(doc, u"NKP_3")).abs() > tolerance)
        throw ZuvError(QStringLiteral("Analitika avansa nije usaglašena sa NKP_2/NKP_3 dokumenta."));
}

namespace {
// Marks a formula as a tax line, posted once per rate. The search is case-sensitive and expects
// the spelling that PostingAdvances::formula writes.
const QString kTaxWord = QStringLiteral("NNKP_D3");
} // namespace

// Tells which account classes close the advance: a deferred tax line on 27 makes 4 a closing
// prefix, one on 47 makes it 2. Both may be present, and without tax lines the list is empty.
QStringList PostingAdvances::closingPrefixes() const
{
    QStringList closing;
    auto anyTaxLine = [&](const QString& prefix) {
        return std::any_of(m_deferred.begin(), m_deferred.end(), [&](const ZuvRecord& r) {
            return text(r, u"FORMULA").contains(kTaxWord) && beginsWith(text(r, u"KONTO_DIRECT"), prefix);
        });
    };
    if (anyTaxLine(QStringLiteral("27")))
        closing << QStringLiteral("4");
    if (anyTaxLine(QStringLiteral("47")))
        closing << QStringLiteral("2");
    return closing;
}

void PostingAdvances::apply(const QString& documentText)
{
    // Without deferred lines there is nothing to share out, whatever advances were gathered.
    if (m_deferred.empty())
        return;
    const QStringList closing = closingPrefixes();
    // The loop runs over a copy, so a change to m_deferred during m_post cannot upset it. The
    // closing prefixes are likewise worked out once, from the full set of lines.
    const std::vector<ZuvRecord> deferred = m_deferred;
    for (const ZuvRecord& advance : m_advances) {
        m_run.script.tick();
        for (const ZuvRecord& r : deferred)
            postShare(advance, r, closing, documentText);
    }
}

// Posts one deferred line for one advance. A formula with the tax word is evaluated for each rate
// in TAXES, any other once for the whole advance, and every result that is not zero goes to
// m_post.
void PostingAdvances::postShare(const ZuvRecord& advance, const ZuvRecord& r, const QStringList& closing,
                                const QString& documentText)
{
    // Matches only four-digit accounts on 27 or 47 and captures the blanks around them, so they
    // survive the replacement below.
    static const QRegularExpression taxAccount(QStringLiteral("^(\\s*(?:27|47))[0-9]{2}(\\s*)$"));
    PostingScript& script = m_run.script;
    const QString formula = text(r, u"FORMULA");
    const bool byRate = formula.contains(kTaxWord);
    ZuvList parts;
    if (byRate && f(advance, u"TAXES").isArray())
        parts = f(advance, u"TAXES").array()->items;
    else if (!byRate)
        parts.emplace_back(part(num(advance, u"BASE"), num(advance, u"P20") + num(advance, u"P10"), 0));
    const QString own = text(r, u"KONTO_DIRECT");
    // Accounts on 27 and 47 are tax accounts and never close, although 47 begins with the closing
    // prefix 4 and 27 with 2. With a tax line on 27, account 4350 closes and 4700 does not.
    const bool closes = !beginsWith(own, QStringLiteral("27")) && !beginsWith(own, QStringLiteral("47"))
                        && std::any_of(closing.begin(), closing.end(), [&](const QString& p) { return beginsWith(own, p); });
    for (const ZuvValue& p : parts) {
        if (!p.isRecord())
            continue;
        const ZuvRecord taxPart = p.record();
        // When the e-invoice's own bases are in use, NNKP_D3 is zero, so a formula of that word
        // alone posts nothing. NNKP_D2 still includes the tax: base 100 and tax 20 give 120 in
        // either case.
        const ZuvNumber tax = m_xml.given ? ZuvNumber() : num(taxPart, u"TAX");
        script.vars({{QStringLiteral("NNKP_D2"), num(taxPart, u"BASE") + num(taxPart, u"TAX")},
                     {QStringLiteral("NNKP_D3"), tax}});
        const ZuvNumber value = script.amount(formula);
        if (value.isZero())
            continue;
        QString account = own;
        const ZuvNumber rate = num(taxPart, u"RATE");
        const auto m = taxAccount.match(account);
        // The last two digits follow the rate: 2700 becomes 2720 at 20% and 2730 at 10%. Other
        // rates and longer accounts keep the account as it stands.
        if (byRate && m.hasMatch() && (rate == ZuvNumber::fromInt(20) || rate == ZuvNumber::fromInt(10)))
            account = m.captured(1) + (rate == ZuvNumber::fromInt(20) ? QStringLiteral("20") : QStringLiteral("30")) + m.captured(2);
        // The deferred line is used again for the next rate and the next advance, so the changes
        // go to a copy.
        ZuvRecord copy = zuvNewRecord(r->fields());
        copy->set(QStringLiteral("KONTO_DIRECT"), account);
        copy->set(QStringLiteral("AMOUNT_DIRECT"), value);
        // A closing line keeps its own document number and description and gets no advance date.
        // Any other line points to the advance: its ID as the document, its date, and the posting
        // document's text in square brackets.
        copy->set(QStringLiteral("DOCUMENT_DIRECT"), closes ? f(r, u"DOCUMENT_DIRECT") : f(advance, u"ID"));
        copy->set(QStringLiteral("DESCRIPTION_DIRECT"),
                  closes ? ZuvValue(text(r, u"DESCRIPTION_DIRECT")) : ZuvValue(u'[' + documentText + u']'));
        copy->set(QStringLiteral("KEEP_ADVANCE_LINK"), true);
        copy->set(QStringLiteral("ADVANCE_DATE"), closes ? ZuvValue() : f(advance, u"DATE"));
        m_post(copy);
    }
}

// Decides whether the e-invoice's tax bases replace the calculated ones. postShare reads the
// outcome, so this must run for the current document before apply does.
void PostingAdvances::readXmlTaxSource(const std::vector<ZuvRecord>& items)
{
    // Reset first, so each early return below leaves the source off instead of keeping the
    // previous document's bases.
    m_xml.given = false;
    m_xml.base20 = ZuvNumber();
    m_xml.base10 = ZuvNumber();
    const ZuvRecord xml = invoiceXml(m_run.data.rows(QStringLiteral("ERAC_XML")), m_run.doc);
    if (!xml)
        return;
    const QString source = text(xml, u"SOURCE");
    // A plain text test before parsing: XML without any of these marks is passed over silently,
    // not reported as an error.
    static const QRegularExpression invoice(QStringLiteral("InvoiceTypeCode|CreditNoteTypeCode|<Code>"));
    if (!invoice.match(source).hasMatch())
        return;
    // One item with a tax of its own is enough to keep the calculated bases.
    if (std::any_of(items.begin(), items.end(), [](const ZuvRecord& i) { return !num(i, u"POREZ").isZero(); }))
        return;

    const pugi::xml_document document = parseXml(source);
    const pugi::xml_node root = document.document_element();
    ZuvNumber tax, base20, base10;
    // Only totals directly under the root count, so those nested in an advance's element are left
    // out. Tax is summed over all rates, bases only for 20 and 10.
    for (const pugi::xml_node& total : children(root, u"TaxTotal")) {
        for (const pugi::xml_node& sub : children(total, u"TaxSubtotal")) {
            const ZuvNumber rate = number(innerText(child(child(sub, u"TaxCategory"), u"Percent")));
            tax = tax + number(innerText(child(sub, u"TaxAmount")));
            if (rate == ZuvNumber::fromInt(20))
                base20 = base20 + number(innerText(child(sub, u"TaxableAmount")));
            else if (rate == ZuvNumber::fromInt(10))
                base10 = base10 + number(innerText(child(sub, u"TaxableAmount")));
        }
    }
    // Despite its name, this is the invoice total without tax, to be compared with the items' net
    // value.
    const ZuvNumber gross = number(innerText(child(child(root, u"LegalMonetaryTotal"), u"TaxExclusiveAmount")));
    ZuvNumber net;
    for (const ZuvRecord& i : items) {
        // With TIP_CEN "T" the price is already the line's total; otherwise it is per unit.
        const ZuvNumber price = text(i, u"TIP_CEN") == u"T" ? num(i, u"CENA") : num(i, u"CENA") * num(i, u"KOLICINA");
        const QString mode = text(i, u"TIP_RAB");
        // RABAT is a line total for "T", a percentage for "%" and an amount per unit otherwise.
        // With CENA 10 per unit, KOLICINA 5 and RABAT 2, the net is 48, 49 or 40.
        const ZuvNumber discount = mode == u"T"   ? num(i, u"RABAT")
                                   : mode == u"%" ? price * num(i, u"RABAT") / ZuvNumber::fromInt(100)
                                                  : num(i, u"RABAT") * num(i, u"KOLICINA");
        net = net + price - discount;
    }
    // Signs are dropped on both sides, so a credit note matches whether its amounts are written
    // negative or not. An invoice without tax never qualifies, even when the totals agree.
    m_xml.given = !tax.isZero() && (net.abs() - gross.abs()).abs() <= ZuvNumber::parse(u"0.05");
    // Unless the totals agree, both bases stay at the zero set above.
    if (m_xml.given) {
        m_xml.base20 = base20;
        m_xml.base10 = base10;
    }
}

} // namespace zuv
