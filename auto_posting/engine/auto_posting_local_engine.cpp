/*
 * Turns a Base64 encoded XML invoice or fiscal receipt into one document map and then checks that
 * map's arithmetic. Control runs through parse: the bytes are decoded under a size limit, turned
 * into guarded text, loaded into a tree of limited depth, and handed to the reader chosen by the
 * input's source. The guard has to come before the parser, and the depth check before the readers,
 * which walk the tree recursively. The map helpers at the top treat a null map or a missing key as
 * nil, so reading code needs no checks of its own. Later steps, such as controls and
 * stockAdvanceRows, work on the finished map alone, and defects leave as AutoPostingError.
 */
#include "auto_posting/engine/auto_posting_local_engine.h"

#include "erac/sef_ubl_config.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_xml_depth.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringDecoder>

#include <cstring>
#include <map>

namespace zuv {

// ---- ordered maps and lists

ZuvRecord apMap(std::initializer_list<std::pair<const char*, ZuvValue>> fields)
{
    ZuvRecord map = zuvNewRecord();
    for (const auto& [key, value] : fields)
        map->set(QString::fromLatin1(key), value);
    return map;
}

namespace {

// One shared nil, so that lookups can return a reference even when there is nothing to refer to.
const ZuvValue& nil()
{
    static const ZuvValue kNil;
    return kNil;
}

// The list counterpart of nil(): callers can loop over the result without first testing whether
// there was a list.
const ZuvList& noItems()
{
    static const ZuvList kEmpty;
    return kEmpty;
}

} // namespace

// The reference points into the map or at the shared nil, so it must not be kept beyond the map's
// life or across changes to it. A key that is absent and a key holding nil look the same to the
// caller.
const ZuvValue& apGet(const ZuvRecord& map, QStringView key)
{
    if (!map)
        return nil();
    const ZuvValue* value = std::as_const(*map).find(key);
    return value ? *value : nil();
}

// Accepts a value of another kind and answers nil, which lets callers read fields of list items
// without testing each item first.
const ZuvValue& apGet(const ZuvValue& map, QStringView key)
{
    return map.isRecord() ? apGet(map.record(), key) : nil();
}

// For rows whose keys may come in either case. The upper-case key wins whenever it is present,
// even if its value is nil; the lower-case one is tried only when the upper one is missing.
const ZuvValue& apField(const ZuvRecord& row, QStringView upper, QStringView lower)
{
    if (row) {
        if (const ZuvValue* value = std::as_const(*row).find(upper))
            return *value;
        if (const ZuvValue* value = std::as_const(*row).find(lower))
            return *value;
    }
    return nil();
}

ZuvValue apList(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

// The list is returned by reference, so it lives only as long as the value it came from. Non-lists
// and null lists read as empty.
const ZuvList& apItems(const ZuvValue& value)
{
    return value.isArray() && value.array() ? value.array()->items : noItems();
}

// Copies one level only: setting a field on the copy leaves the source alone, but nested records
// and lists are still shared. Use apDeepCopy when those will be changed too. A null map gives a
// new empty one.
ZuvRecord apCopy(const ZuvRecord& map)
{
    return map ? zuvNewRecord(map->fields()) : zuvNewRecord();
}

// Rebuilds records and lists at every depth, so no later change to the copy reaches the source. A
// null record or list comes back as an empty one, not as null.
ZuvValue apDeepCopy(const ZuvValue& value)
{
    if (value.isRecord()) {
        std::vector<ZuvRecordData::Field> fields;
        if (value.record()) {
            fields.reserve(value.record()->fields().size());
            for (const auto& [key, item] : value.record()->fields())
                fields.emplace_back(key, apDeepCopy(item));
        }
        return ZuvValue(zuvNewRecord(std::move(fields)));
    }
    if (value.isArray()) {
        ZuvList items;
        for (const ZuvValue& item : apItems(value))
            items.push_back(apDeepCopy(item));
        return apList(std::move(items));
    }
    if (value.isText())
        return ZuvValue(QString(value.text().constData(), value.text().size())); // no shared buffer
    return value;
}

// ---- value conversions

QString AutoPostingLocalEngine::s(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::Nil:
        return {};
    case ZuvKind::Text:
        return value.text();
    case ZuvKind::Number:
        return canonical(value.number());
    case ZuvKind::Logical:
        return value.logical() ? QStringLiteral("true") : QStringLiteral("false");
    case ZuvKind::Date:
        return value.date().toString(Qt::ISODate);
    case ZuvKind::EmptyDate:
        return {};
    default:
        return zuvDisplayText(value);
    }
}

// Nil counts as zero, which lets sums run over rows with missing amounts. Anything else that is
// not a number goes through zuvNumberFrom.
ZuvNumber AutoPostingLocalEngine::n(const ZuvValue& value)
{
    if (value.isNil())
        return zero();
    if (value.isNumber())
        return value.number();
    return zuvNumberFrom(value);
}

ZuvNumber AutoPostingLocalEngine::money(const ZuvValue& value)
{
    return n(value).round(2);
}

ZuvNumber AutoPostingLocalEngine::sum(const ZuvList& values)
{
    ZuvNumber total = zero();
    for (const ZuvValue& value : values)
        total = total + n(value);
    return total;
}

// Items that are not records are dropped, so the result can be shorter than the input. Each record
// is copied, and callers may set fields on the results without changing the source rows.
ZuvList AutoPostingLocalEngine::maps(const ZuvValue& value)
{
    ZuvList result;
    for (const ZuvValue& item : apItems(value)) {
        if (item.isRecord() && item.record())
            result.push_back(ZuvValue(apCopy(item.record())));
    }
    return result;
}

QString AutoPostingLocalEngine::canonical(const ZuvNumber& value)
{
    return value.toString();
}

// Created on first use, so it is ready even if another static initialiser asks for it.
const ZuvNumber& AutoPostingLocalEngine::zero()
{
    static const ZuvNumber kZero = ZuvNumber::fromInt(0);
    return kZero;
}

const ZuvNumber& AutoPostingLocalEngine::hundred()
{
    static const ZuvNumber kHundred = ZuvNumber::fromInt(100);
    return kHundred;
}

// ---- XML lookups

namespace {

// Matches with or without a namespace prefix. For "cbc:ID" and "ID" the character just before the
// last two must be the colon, so "cbc:ID" matches while "UUID" does not. The namespace itself is
// not tested here.
bool hasLocalName(const pugi::xml_node& node, std::string_view name)
{
    if (node.type() != pugi::node_element)
        return false;
    const std::string_view full(node.name());
    if (full.size() == name.size())
        return full == name;
    return full.size() > name.size() && full[full.size() - name.size() - 1] == ':' && full.ends_with(name);
}

// Collects text in document order from all depths, joining pieces that are split by child
// elements, comments or CDATA sections. The recursion depends on the depth limit set in parseXml.
void appendText(const pugi::xml_node& node, std::string& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out += child.value();
        else if (child.type() == pugi::node_element)
            appendText(child, out);
    }
}

// A missing node or attribute gives empty text.
QString attribute(const pugi::xml_node& node, const char* name)
{
    return node ? QString::fromUtf8(node.attribute(name).value()) : QString();
}

[[noreturn]] void fail(const QString& message)
{
    throw AutoPostingError(message);
}

// Used as a prefix, because the UBL namespaces of Invoice and CreditNote share this beginning and
// differ after it.
constexpr char kUblNamespacePrefix[] = "urn:oasis:names:specification:ubl:schema:xsd:";
constexpr char kXmlSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";

} // namespace

QString AutoPostingLocalEngine::localName(const pugi::xml_node& element)
{
    const char* name = element.name();
    const char* colon = std::strrchr(name, ':');
    return QString::fromUtf8(colon ? colon + 1 : name);
}

// pugixml does not resolve namespaces, so the declaration is searched from the element outwards
// and the nearest one wins, as XML scoping requires. For "cbc:ID" it looks for "xmlns:cbc", for an
// unprefixed name for "xmlns". Without a declaration the result is empty.
QString AutoPostingLocalEngine::namespaceOf(const pugi::xml_node& element)
{
    const std::string_view name(element.name());
    const size_t colon = name.find(':');
    const std::string declaration = colon == std::string_view::npos
        ? std::string("xmlns")
        : "xmlns:" + std::string(name.substr(0, colon));
    for (pugi::xml_node node = element; node && node.type() == pugi::node_element; node = node.parent()) {
        if (const pugi::xml_attribute attr = node.attribute(declaration.c_str()))
            return QString::fromUtf8(attr.value());
    }
    return {};
}

// Each step takes the first child of that name and never goes back: if the first "Party" lacks the
// next step, a second "Party" is not tried. An empty path returns the element itself, which
// lineRow uses to read the quantity node directly. A missing step gives a null node.
pugi::xml_node AutoPostingLocalEngine::at(const pugi::xml_node& element, std::string_view path)
{
    pugi::xml_node node = element;
    while (node && !path.empty()) {
        const size_t slash = path.find('/');
        const std::string_view step = path.substr(0, slash);
        pugi::xml_node found;
        for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
            if (hasLocalName(child, step)) {
                found = child;
                break;
            }
        }
        node = found;
        path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    return node;
}

// Looks at direct children only, in document order. A null element gives an empty list, so a
// lookup with at() can be passed straight in.
std::vector<pugi::xml_node> AutoPostingLocalEngine::children(const pugi::xml_node& element, std::string_view name)
{
    std::vector<pugi::xml_node> result;
    if (!element)
        return result;
    for (pugi::xml_node child = element.first_child(); child; child = child.next_sibling()) {
        if (hasLocalName(child, name))
            result.push_back(child);
    }
    return result;
}

// The fallback stands for a missing element only. An element that is present but empty gives empty
// text, and callers that want a default for that case must test for it themselves.
QString AutoPostingLocalEngine::text(const pugi::xml_node& element, std::string_view path, const QString& fallback)
{
    if (!element)
        return fallback;
    const pugi::xml_node node = at(element, path);
    if (!node)
        return fallback;
    // The common leaf: one text child, read without building a joined copy.
    const pugi::xml_node first = node.first_child();
    // The shortcut holds only for a single text node. With a comment or a second piece beside it,
    // the first child would be just part of the text, so the joining path is taken.
    if (first && !first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return QString::fromUtf8(first.value());
    std::string joined;
    appendText(node, joined);
    return QString::fromStdString(joined);
}

// The strict form, for amounts a document cannot do without: a missing and an empty element are
// both refused, and the message names the path.
ZuvNumber AutoPostingLocalEngine::number(const pugi::xml_node& element, std::string_view path)
{
    const QString value = text(element, path);
    if (value.isEmpty())
        fail(QStringLiteral("U izvoru nedostaje ") + QString::fromUtf8(path.data(), qsizetype(path.size())));
    return ZuvNumber::parse(value);
}

// The lenient form uses the fallback for an empty element as well as a missing one, unlike text().
// Text that is present is still parsed, so a malformed number does not turn into the default.
ZuvNumber AutoPostingLocalEngine::number(const pugi::xml_node& element, std::string_view path, const ZuvNumber& fallback)
{
    const QString value = text(element, path);
    return value.isEmpty() ? fallback : ZuvNumber::parse(value);
}

// Reads the tax subtotals directly under the given element, so the same code serves the whole
// invoice and a single advance. Base and tax are required in each subtotal, while a missing
// percent counts as zero. An element without totals gives an empty list.
ZuvList AutoPostingLocalEngine::taxes(const pugi::xml_node& element, const QString& currency)
{
    ZuvList rows;
    for (const pugi::xml_node& total : children(element, "TaxTotal")) {
        const pugi::xml_node amount = at(total, "TaxAmount");
        // UBL allows a second total in the tax currency; only the document currency's counts.
        if (amount && amount.attribute("currencyID") && attribute(amount, "currencyID") != currency)
            continue;
        for (const pugi::xml_node& subtotal : children(total, "TaxSubtotal")) {
            ZuvRecord row = zuvNewRecord();
            row->set(QStringLiteral("base"), number(subtotal, "TaxableAmount"));
            row->set(QStringLiteral("tax"), number(subtotal, "TaxAmount"));
            row->set(QStringLiteral("rate"), number(subtotal, "TaxCategory/Percent", zero()));
            row->set(QStringLiteral("rate_text"), text(subtotal, "TaxCategory/Percent", QStringLiteral("0")));
            row->set(QStringLiteral("category"), text(subtotal, "TaxCategory/ID"));
            row->set(QStringLiteral("reason"), text(subtotal, "TaxCategory/TaxExemptionReasonCode"));
            rows.emplace_back(std::move(row));
        }
    }
    return rows;
}

// ---- the guard

QByteArray AutoPostingLocalEngine::decodedXmlBytes(const QString& base64)
{
    // The size follows from the length of the text: nothing is decoded when it is too large.
    qsizetype length = base64.size();
    // Trailing white space is left out of the estimate, since it stands for no bytes.
    while (length > 0 && base64.at(length - 1).isSpace())
        --length;
    qsizetype padding = 0;
    while (padding < 2 && length - padding > 0 && base64.at(length - padding - 1) == u'=')
        ++padding;
    // Four characters carry three bytes, less the padding. Eight characters ending in "==" give 8
    // / 4 * 3 + 0 - 2 = 4 bytes. Taking whole groups first also keeps the intermediate product
    // small.
    if (length / 4 * 3 + (length % 4) * 3 / 4 - padding > kMaxXmlBytes)
        fail(QStringLiteral("XML je prevelik."));
    // The strict option makes a foreign character an error; by default Qt would skip it and decode
    // the rest into different bytes.
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(base64.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        fail(QStringLiteral("XML nije ispravno Base64 kodiran."));
    // The limit is applied again to the real size, so it does not rest on the estimate alone.
    if (decoded.decoded.size() > kMaxXmlBytes)
        fail(QStringLiteral("XML je prevelik."));
    return decoded.decoded;
}

// Takes raw bytes and checks their size itself, so it also holds for callers that did not come
// through decodedXmlBytes.
QString AutoPostingLocalEngine::guardedXmlText(const QByteArray& bytes)
{
    if (bytes.size() > kMaxXmlBytes)
        fail(QStringLiteral("XML je prevelik."));
    // Stateless decoding treats the bytes as complete, so a character cut off at the end counts as
    // an error and is not held back for a next piece.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        fail(QStringLiteral("XML nije ispravan UTF-8 tekst."));
    // A byte order mark is not part of the content and is dropped before the text goes on to the
    // parser.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // On the raw text, so a declaration inside a comment or CDATA is refused too: no document type
    // ever reaches the parser, and no entity is ever expanded.
    if (text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive))
        fail(QStringLiteral("XML entiteti nisu podržani."));
    return text;
}

namespace {

// The parser's finding in the words of the rest of the program.
QString xmlProblemText(pugi::xml_parse_status status)
{
    switch (status) {
    case pugi::status_no_document_element:
        return QStringLiteral("dokument je prazan ili nema korenski element");
    case pugi::status_end_element_mismatch:
    case pugi::status_bad_end_element:
        return QStringLiteral("završna oznaka elementa ne odgovara početnoj");
    case pugi::status_bad_start_element:
    case pugi::status_unrecognized_tag:
        return QStringLiteral("neispravna oznaka elementa");
    case pugi::status_bad_attribute:
        return QStringLiteral("neispravan atribut");
    case pugi::status_bad_pcdata:
    case pugi::status_bad_cdata:
        return QStringLiteral("neispravan tekst elementa");
    case pugi::status_bad_comment:
        return QStringLiteral("neispravan komentar");
    case pugi::status_bad_pi:
    case pugi::status_bad_doctype:
        return QStringLiteral("neispravna deklaracija");
    case pugi::status_out_of_memory:
        return QStringLiteral("nema dovoljno memorije");
    default:
        return QStringLiteral("dokument se ne može pročitati");
    }
}

} // namespace

void AutoPostingLocalEngine::parseXml(pugi::xml_document& xml, const QString& text)
{
    // The text is encoded again as UTF-8 and the parser is told so, which keeps an encoding named
    // in the XML declaration from changing how the bytes are read. load_buffer makes its own copy,
    // so this buffer may end with the method.
    const QByteArray utf8 = text.toUtf8();
    // Blank text is kept: texts are taken as written.
    const unsigned options = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_doctype;
    const pugi::xml_parse_result parsed =
        xml.load_buffer(utf8.constData(), size_t(utf8.size()), options, pugi::encoding_utf8);
    if (!parsed) {
        // The parser counts its offset from zero; the message counts bytes from one.
        fail(QStringLiteral("XML nije ispravan: %1 (bajt %2).").arg(xmlProblemText(parsed.status)).arg(qint64(parsed.offset) + 1));
    }
    // The tree walks below, such as appendText and collectInvoices, call themselves once per
    // level, so the depth must be bounded before any of them runs.
    if (!zuvXmlDepthWithin(xml))
        fail(QStringLiteral("XML nije ispravan: previše ugnježdenih elemenata (najviše %1).").arg(kZuvXmlMaxDepth));
}

// ---- the e-invoice reader

namespace {

using Engine = AutoPostingLocalEngine;

bool isInvoiceName(const pugi::xml_node& node)
{
    return hasLocalName(node, "Invoice") || hasLocalName(node, "CreditNote");
}

// Searches the whole tree, because the invoice may sit inside an envelope. It continues below a
// match too, so an invoice nested in another is also found and makes the count differ from one.
void collectInvoices(const pugi::xml_node& node, std::vector<pugi::xml_node>& found)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        if (isInvoiceName(child) && Engine::namespaceOf(child).startsWith(QLatin1String(kUblNamespacePrefix)))
            found.push_back(child);
        collectInvoices(child, found);
    }
}

bool isSefExtension(const pugi::xml_node& node)
{
    return Engine::namespaceOf(node) == QLatin1String(sef::kExtensionNamespace);
}

// Starts at the parent, so the node itself never counts as its own container.
bool insideSrbDtExt(pugi::xml_node node)
{
    for (node = node.parent(); node && node.type() == pugi::node_element; node = node.parent()) {
        if (hasLocalName(node, "SrbDtExt") && isSefExtension(node))
            return true;
    }
    return false;
}

void collectAdvances(const pugi::xml_node& node, std::vector<pugi::xml_node>& found)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() != pugi::node_element)
            continue;
        // Two spellings of the element name are accepted. The namespace then decides: the
        // extension's own always counts, the XML Schema one only inside an SrbDtExt element.
        if (hasLocalName(child, "InvoicedPrepaymentAmount") || hasLocalName(child, "InvoicedPrepaymentAmmount")) {
            const QString ns = Engine::namespaceOf(child);
            if (ns == QLatin1String(sef::kExtensionNamespace)
                || (ns == QLatin1String(kXmlSchemaNamespace) && insideSrbDtExt(child)))
                found.push_back(child);
        }
        collectAdvances(child, found);
    }
}

// Builds one source line with the same keys the fiscal receipt reader uses, apart from its
// "fiscal_label". LineExtensionAmount is the one amount a line must have, together with the amount
// of each allowance; the other numbers have defaults.
ZuvRecord lineRow(const pugi::xml_node& line)
{
    const ZuvNumber base = Engine::number(line, "LineExtensionAmount");
    ZuvNumber discount = Engine::zero();
    ZuvNumber charges = Engine::zero();
    const std::vector<pugi::xml_node> allowances = Engine::children(line, "AllowanceCharge");
    for (const pugi::xml_node& allowance : allowances) {
        const QString indicator = Engine::text(allowance, "ChargeIndicator");
        const ZuvNumber amount = Engine::number(allowance, "Amount");
        // Compared as written: an indicator other than exactly "true" or "false" enters neither sum.
        if (indicator == QLatin1String("false"))
            discount = discount + amount;
        else if (indicator == QLatin1String("true"))
            charges = charges + amount;
    }
    // The line amount is already net of discounts, so they are added back: a base of 90 with a
    // discount of 10 gives 100. Charges are reported separately and do not enter this figure.
    const ZuvNumber beforeDiscount = base + discount;
    ZuvNumber discountBase = beforeDiscount;
    // A base amount stated by the first allowance replaces the computed one; base amounts of later
    // allowances are not read.
    if (!allowances.empty()) {
        const QString baseText = Engine::text(allowances.front(), "BaseAmount");
        if (!baseText.isEmpty())
            discountBase = ZuvNumber::parse(baseText);
    }
    const ZuvNumber rate = Engine::number(line, "Item/ClassifiedTaxCategory/Percent", Engine::zero());
    // Invoices and credit notes name the quantity differently. With neither present the node stays
    // null, and the quantity below falls back to zero and the unit to empty text.
    pugi::xml_node quantity = Engine::at(line, "InvoicedQuantity");
    if (!quantity)
        quantity = Engine::at(line, "CreditedQuantity");
    const pugi::xml_node priceQuantity = Engine::at(line, "Price/BaseQuantity");

    ZuvRecord row = zuvNewRecord();
    row->editFields().reserve(18);
    row->set(QStringLiteral("id"), Engine::text(line, "ID"));
    row->set(QStringLiteral("base"), base);
    row->set(QStringLiteral("before_discount"), beforeDiscount);
    row->set(QStringLiteral("discount_base"), discountBase);
    // A line's tax is computed here from its own rate: 100 at 20 gives 20.00. The document's tax
    // rows come from its recapitulation instead, so rounded line taxes need not add up exactly to
    // them.
    row->set(QStringLiteral("tax"), (base * rate / Engine::hundred()).round(2));
    row->set(QStringLiteral("rate"), rate);
    row->set(QStringLiteral("rate_text"), Engine::text(line, "Item/ClassifiedTaxCategory/Percent", QStringLiteral("0")));
    row->set(QStringLiteral("category"), Engine::text(line, "Item/ClassifiedTaxCategory/ID"));
    row->set(QStringLiteral("quantity"), Engine::number(quantity, "", Engine::zero()));
    row->set(QStringLiteral("description"), Engine::text(line, "Item/Name"));
    row->set(QStringLiteral("discount"), discount);
    row->set(QStringLiteral("seller_code"), Engine::text(line, "Item/SellersItemIdentification/ID"));
    row->set(QStringLiteral("barcode"), Engine::text(line, "Item/StandardItemIdentification/ID"));
    row->set(QStringLiteral("unit"), attribute(quantity, "unitCode"));
    row->set(QStringLiteral("unit_price"), Engine::number(line, "Price/PriceAmount", Engine::zero()));
    // A price without a base quantity is a price for one unit.
    row->set(QStringLiteral("price_quantity"), Engine::number(line, "Price/BaseQuantity", ZuvNumber::fromInt(1)));
    row->set(QStringLiteral("price_unit"), attribute(priceQuantity, "unitCode"));
    row->set(QStringLiteral("charges"), charges);
    return row;
}

ZuvRecord readInvoice(const pugi::xml_node& root, const ZuvRecord& input, const QString& hash)
{
    std::vector<pugi::xml_node> candidates;
    // collectInvoices looks only below the node it is given, so the root has to be considered
    // separately.
    if (isInvoiceName(root))
        candidates.push_back(root);
    collectInvoices(root, candidates);
    // None and several are refused alike, since with several there would be no rule for choosing
    // which one to post.
    if (candidates.size() != 1)
        fail(QStringLiteral("XML ne sadrži jedan UBL račun."));
    const pugi::xml_node invoice = candidates.front();

    const QString code = Engine::at(invoice, "InvoiceTypeCode") ? Engine::text(invoice, "InvoiceTypeCode")
                                                                 : Engine::text(invoice, "CreditNoteTypeCode");
    static const QStringList kCodes{QStringLiteral("380"), QStringLiteral("381"), QStringLiteral("383"),
                                    QStringLiteral("386")};
    if (!kCodes.contains(code))
        fail(QStringLiteral("Nepodržan tip računa: ") + code);

    // The partner is the other side of the document: the customer when the source is "OUT", the
    // supplier for any other source.
    const bool outgoing = Engine::s(apGet(input, u"source")) == QLatin1String("OUT");
    const pugi::xml_node party =
        Engine::at(invoice, outgoing ? "AccountingCustomerParty/Party" : "AccountingSupplierParty/Party");
    QString pib = Engine::text(party, "EndpointID");
    // The endpoint is preferred. The tax scheme's number is the substitute, with a leading "RS"
    // removed so that both forms give the same partner key.
    if (pib.isEmpty()) {
        pib = Engine::text(party, "PartyTaxScheme/CompanyID");
        if (pib.startsWith(QLatin1String("RS")))
            pib.remove(0, 2);
    }
    QString jbkjs;
    for (const pugi::xml_node& identification : Engine::children(party, "PartyIdentification")) {
        const pugi::xml_node id = Engine::at(identification, "ID");
        const QString value = Engine::text(identification, "ID");
        // The identifier is recognised either by its scheme attribute or by the prefix "JBKJS:",
        // whose six characters are cut off. If several match, the last one stays.
        if (attribute(id, "schemeID") == QLatin1String("JBKJS"))
            jbkjs = value;
        else if (value.startsWith(QLatin1String("JBKJS:")))
            jbkjs = value.mid(6);
    }
    if (pib.isEmpty())
        fail(QStringLiteral("Nedostaje PIB dobavljača."));
    const QString currency = Engine::text(invoice, "DocumentCurrencyCode");
    if (currency.isEmpty())
        fail(QStringLiteral("Nedostaje valuta."));
    QString partnerName = Engine::text(party, "PartyLegalEntity/RegistrationName");
    if (partnerName.isEmpty())
        partnerName = Engine::text(party, "PartyName/Name");

    ZuvList lines;
    // Both line names are tried whatever the document type, invoice lines first.
    for (const char* name : {"InvoiceLine", "CreditNoteLine"}) {
        for (const pugi::xml_node& line : Engine::children(invoice, name))
            lines.emplace_back(lineRow(line));
    }

    // Dates are gathered as a set per referenced document, so the same date repeated counts once,
    // while two different dates remain visible as a conflict.
    QHash<QString, QSet<QString>> referenceDates;
    for (const pugi::xml_node& reference : Engine::children(invoice, "BillingReference")) {
        for (const pugi::xml_node& document : Engine::children(reference, "InvoiceDocumentReference"))
            referenceDates[Engine::text(document, "ID")].insert(Engine::text(document, "IssueDate"));
    }
    std::vector<pugi::xml_node> advanceElements;
    collectAdvances(invoice, advanceElements);
    ZuvList advances;
    for (const pugi::xml_node& advance : advanceElements) {
        const QString id = Engine::text(advance, "ID");
        QString date = Engine::text(advance, "IssueDate");
        if (date.isEmpty()) {
            const auto dates = referenceDates.constFind(id);
            // The date is borrowed only when the references agree on a single one. With two
            // different dates it stays empty, and stockAdvanceRows later refuses the advance
            // instead of posting a guess.
            if (dates != referenceDates.constEnd() && dates->size() == 1)
                date = *dates->constBegin();
        }
        // Each tax subtotal of an advance becomes its own row carrying the advance's number and
        // date, so an advance with two rates gives two rows that are grouped again by those
        // fields.
        for (ZuvValue& tax : Engine::taxes(advance, currency)) {
            tax.record()->set(QStringLiteral("advance_id"), id);
            tax.record()->set(QStringLiteral("advance_date"), date);
            advances.push_back(std::move(tax));
        }
    }

    const pugi::xml_node totals = Engine::at(invoice, "LegalMonetaryTotal");
    ZuvRecord doc = zuvNewRecord();
    doc->editFields().reserve(17);
    doc->set(QStringLiteral("number"), Engine::text(invoice, "ID"));
    doc->set(QStringLiteral("date"), Engine::text(invoice, "IssueDate"));
    doc->set(QStringLiteral("due_date"), Engine::text(invoice, "DueDate"));
    const std::vector<pugi::xml_node> payments = Engine::children(invoice, "PaymentMeans");
    doc->set(QStringLiteral("payment_reference"),
             payments.empty() ? QString() : Engine::text(payments.front(), "PaymentID"));
    // The second identifier is appended after a colon, so partners that share a tax number but
    // differ in it keep different keys.
    doc->set(QStringLiteral("partner"), jbkjs.isEmpty() ? pib : pib + u':' + jbkjs);
    doc->set(QStringLiteral("partner_name"), partnerName);
    doc->set(QStringLiteral("code"), code);
    doc->set(QStringLiteral("currency"), currency);
    // Net, gross and payable must be stated in the document, while prepaid and rounding default to
    // zero when absent.
    doc->set(QStringLiteral("net"), Engine::number(totals, "TaxExclusiveAmount"));
    doc->set(QStringLiteral("gross"), Engine::number(totals, "TaxInclusiveAmount"));
    doc->set(QStringLiteral("prepaid"), Engine::number(totals, "PrepaidAmount", Engine::zero()));
    doc->set(QStringLiteral("payable"), Engine::number(totals, "PayableAmount"));
    doc->set(QStringLiteral("rounding"), Engine::number(totals, "PayableRoundingAmount", Engine::zero()));
    doc->set(QStringLiteral("taxes"), apList(Engine::taxes(invoice, currency)));
    doc->set(QStringLiteral("lines"), apList(std::move(lines)));
    doc->set(QStringLiteral("advances"), apList(std::move(advances)));
    doc->set(QStringLiteral("hash"), hash);
    return doc;
}

} // namespace

// The single entry from input to document map. The hash is taken over the decoded bytes, before
// the byte order mark is removed, so it identifies the source exactly as received.
ZuvRecord AutoPostingLocalEngine::parse(const ZuvRecord& input)
{
    try {
        const QByteArray bytes = decodedXmlBytes(s(apGet(input, u"xml_base64")));
        const QString text = guardedXmlText(bytes);
        pugi::xml_document xml;
        parseXml(xml, text);
        const QString hash =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
        const pugi::xml_node root = xml.document_element();
        if (s(apGet(input, u"source")) == QLatin1String("FISK"))
            return fiscal(root, input, hash);
        return readInvoice(root, input, hash);
    } catch (const ZuvNumberError& e) {
        throw AutoPostingError(e.message());
    }
}

// Reduces a document to its header fields as text. A key the document lacks stays out of the
// summary instead of appearing empty, so an e-invoice has no "pfr"; a null document gives an empty
// map.
ZuvRecord AutoPostingLocalEngine::document(const ZuvRecord& document)
{
    static const char* const kKeys[] = {"number", "date",  "due_date", "partner", "code",   "currency",
                                        "net",    "gross", "prepaid",  "payable", "hash",   "source",
                                        "pfr",    "cash_prefix", "payment_reference"};
    ZuvRecord summary = zuvNewRecord();
    for (const char* key : kKeys) {
        const QString name = QString::fromLatin1(key);
        if (const ZuvValue* value = document ? std::as_const(*document).find(name) : nullptr)
            summary->set(name, s(*value));
    }
    return summary;
}

// ---- document controls

ZuvNumber AutoPostingLocalEngine::tolerance(const ZuvRecord& input)
{
    const ZuvValue& value = apGet(input, u"tolerance");
    // Nil and empty text both mean that no tolerance was set and take the default. A zero that is
    // set explicitly is respected and demands exact amounts.
    if (value.isNil() || (value.isText() && value.text().isEmpty()))
        return ZuvNumber::fromInt(5, 2);
    return n(value);
}

// Mismatches are collected, so the user sees them all together; only an unusable tolerance is an
// exception. A difference equal to the tolerance still passes.
QStringList AutoPostingLocalEngine::controls(const ZuvRecord& document, const ZuvNumber& tolerance)
{
    if (tolerance < zero() || tolerance > ZuvNumber::fromInt(1))
        fail(QStringLiteral("Tolerancija mora biti od 0 do 1."));
    QStringList findings;
    const ZuvList& taxRows = apItems(apGet(document, u"taxes"));
    ZuvNumber bases = zero();
    ZuvNumber tax = zero();
    for (const ZuvValue& row : taxRows) {
        bases = bases + n(apGet(row, u"base"));
        tax = tax + n(apGet(row, u"tax"));
    }
    const ZuvNumber net = n(apGet(document, u"net"));
    const ZuvNumber gross = n(apGet(document, u"gross"));
    const ZuvNumber prepaid = n(apGet(document, u"prepaid"));
    const ZuvNumber rounding = n(apGet(document, u"rounding"));
    const ZuvNumber payable = n(apGet(document, u"payable"));
    if (s(apGet(document, u"currency")) != QLatin1String("RSD"))
        findings << QStringLiteral("Devizni dokument zahteva preračunavanje.");
    if (taxRows.empty())
        findings << QStringLiteral("Nedostaje poreska rekapitulacija.");
    if ((bases - net).abs() > tolerance)
        findings << QStringLiteral("Zbir osnovica nije jednak neto iznosu.");
    if ((net + tax - gross).abs() > tolerance)
        findings << QStringLiteral("Osnovice + PDV nisu jednaki bruto iznosu.");
    // What remains to be paid is the gross less advances, plus rounding: 120 - 50 + 0 must equal a
    // payable of 70.
    if ((gross - prepaid + rounding - payable).abs() > tolerance)
        findings << QStringLiteral("Bruto, avansi i plaćanje nisu usaglašeni.");
    return findings;
}

// Condenses the advance tax rows into one row per advance number and date, in order of first
// appearance. An advance invoice itself (386) and a document with nothing prepaid give no rows.
ZuvList AutoPostingLocalEngine::stockAdvanceRows(const ZuvRecord& document)
{
    if (s(apGet(document, u"code")) == QLatin1String("386") || n(apGet(document, u"prepaid")).isZero())
        return {};
    struct Group
    {
        QString number;
        QString date;
        QString reason;
        ZuvNumber amounts[5]; // OSN_O, PDV_O, OSN_P, PDV_P, BEZPOR
    };
    std::vector<Group> groups;
    for (const ZuvValue& row : apItems(apGet(document, u"advances"))) {
        const QString number = s(apGet(row, u"advance_id"));
        if (number.trimmed().isEmpty() || number.size() > 25)
            fail(QStringLiteral("Avans nema ispravan izvorni broj za UNOS_A."));
        const QString date = s(apGet(row, u"advance_date"));
        const QDate parsed = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
        // The date is written back and compared with the text, so only the exact form yyyy-MM-dd
        // of a real calendar day gets through; an empty date fails here too.
        if (!parsed.isValid() || parsed.toString(QStringLiteral("yyyy-MM-dd")) != date)
            fail(QStringLiteral("Avans ") + number + QStringLiteral(": nedostaje jednoznačan datum iz izvornog računa."));
        auto group = std::find_if(groups.begin(), groups.end(),
                                  [&](const Group& g) { return g.number == number && g.date == date; });
        if (group == groups.end()) {
            groups.push_back(Group{number, date, {}, {zero(), zero(), zero(), zero(), zero()}});
            // Appending may move the vector's storage, which makes the earlier iterator invalid,
            // so it is taken anew.
            group = groups.end() - 1;
        }
        const ZuvNumber base = n(apGet(row, u"base"));
        const ZuvNumber tax = n(apGet(row, u"tax"));
        const ZuvNumber rate = n(apGet(row, u"rate"));
        // The slots hold base and tax at 20, base and tax at 10, and the untaxed base. Two rows of
        // one advance, 100 + 20 at 20 and 50 + 5 at 10, end as 100, 20, 50, 5 and 0.
        const bool standard = s(apGet(row, u"category")) == QLatin1String("S");
        if (standard && rate == ZuvNumber::fromInt(20)) {
            group->amounts[0] = group->amounts[0] + base;
            group->amounts[1] = group->amounts[1] + tax;
        } else if (standard && rate == ZuvNumber::fromInt(10)) {
            group->amounts[2] = group->amounts[2] + base;
            group->amounts[3] = group->amounts[3] + tax;
        } else {
            // What is left has to be wholly untaxed. Another rate, or tax under another category,
            // has no slot and is refused so that it is not lost.
            if (!tax.isZero() || !rate.isZero())
                fail(QStringLiteral("Avans ") + number + QStringLiteral(": nepodržana poreska kategorija ili stopa za UNOS_A."));
            const QString reason = s(apGet(row, u"reason"));
            if (!base.isZero() && reason.isEmpty())
                fail(QStringLiteral("Avans ") + number + QStringLiteral(": nedostaje rezon oslobođenja."));
            // A row has space for one exemption reason, so once an untaxed base is recorded,
            // further untaxed rows of that advance must carry the same reason.
            if (!group->amounts[4].isZero() && group->reason != reason)
                fail(QStringLiteral("Avans ") + number + QStringLiteral(" ima više različitih rezona."));
            group->amounts[4] = group->amounts[4] + base;
            // A zero base does not set the reason, since there is no amount for it to explain.
            if (!base.isZero())
                group->reason = reason;
        }
    }
    static const ZuvNumber kLimit = ZuvNumber::fromInt(10000000000LL);
    static const char* const kAmountKeys[] = {"OSN_O", "PDV_O", "OSN_P", "PDV_P", "BEZPOR"};
    ZuvList result;
    for (const Group& group : groups) {
        ZuvRecord row = zuvNewRecord();
        row->set(QStringLiteral("BRAV"), group.number);
        row->set(QStringLiteral("DATUM"), group.date);
        row->set(QStringLiteral("REASON_CODE"), group.reason);
        for (int i = 0; i < 5; ++i) {
            const ZuvNumber& amount = group.amounts[i];
            // Amounts are refused, not rounded: 12.345 fails for its third decimal, and the
            // absolute value must stay below the limit, so 9999999999.99 is still accepted. The
            // test runs on the sums, after grouping.
            if (amount.round(2) != amount || amount.abs() >= kLimit)
                fail(QStringLiteral("Iznos avansa ne staje u UNOS_A."));
            row->set(QString::fromLatin1(kAmountKeys[i]), canonical(amount));
        }
        result.emplace_back(std::move(row));
    }
    return result;
}

} // namespace zuv
