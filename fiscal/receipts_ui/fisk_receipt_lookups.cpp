/*
 * Pulls display fields out of a receipt that arrives either as JSON or as a string holding XML.
 * Two searches do the work: walk goes down objects and lists by key, and xmlFirst looks up element
 * names in the document that parseXml built. An empty string stands for "not found", which lets
 * callers chain one source after another. fiskReceiptGeneralInfo ties this together, reading its
 * fields by key first and by element second, then handing the type text to fiscalReceiptKinds and
 * fiskReceiptTypeForHuman. Nothing is kept between calls except constant tables, so the public
 * functions can be called in any order.
 */
#include "fiscal/receipts_ui/fisk_receipt_lookups.h"

#include "fiscal/receipts/fisk_receipt.h"
#include "platform/zuv_xml_depth.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

#include <pugixml.hpp>

#include <memory>
#include <sstream>

namespace zuv {

namespace {

// Leading whitespace stays, so plain receipt text shown by fiskReceiptTextForView keeps the indent
// of its first line.
QString rightTrimmed(QString t)
{
    while (!t.isEmpty() && t.back().isSpace())
        t.chop(1);
    return t;
}

QString scalarText(const QJsonValue& v)
{
    return fiskValueText(v);
}

// Returns null for a non-string, for text not starting with '<' after trimming, for malformed XML
// and for a document that fails the depth check. Callers pass the result on unchecked, because
// xmlFirst and documentLookup accept null.
std::unique_ptr<pugi::xml_document> parseXml(const QJsonValue& value)
{
    if (!value.isString())
        return nullptr;
    const QString t = value.toString().trimmed();
    if (!t.startsWith(u'<'))
        return nullptr;
    auto doc = std::make_unique<pugi::xml_document>();
    const QByteArray bytes = t.toUtf8();
    // The depth check comes before the document is handed out because nodeText recurses once per
    // nesting level. load_buffer copies its input, so the document may outlive the local byte
    // array.
    if (!doc->load_buffer(bytes.constData(), size_t(bytes.size())) || !zuvXmlDepthWithin(*doc))
        return nullptr;
    return doc;
}

// All text and character data inside the node, joined.
QString nodeText(const pugi::xml_node& node)
{
    QString out;
    for (pugi::xml_node n = node.first_child(); n; n = n.next_sibling()) {
        // Pieces are joined in document order with no separator: an element holding "1", then a
        // child holding "2", gives "12". Other node types add nothing.
        if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata)
            out += QString::fromUtf8(n.value());
        else if (n.type() == pugi::node_element)
            out += nodeText(n);
    }
    return out;
}

// Searches depth first, so the first match in document order wins. The comparison is
// case-sensitive and includes any namespace prefix. Without a match the returned node is null and
// tests false.
pugi::xml_node firstNamed(const pugi::xml_node& root, const QByteArray& name)
{
    return root.find_node([&name](const pugi::xml_node& n) { return n.type() == pugi::node_element && name == n.name(); });
}

// The order of names outranks document order. For each name just the first matching element is
// examined; if it gives no text, the search moves to the next name, not to a later element of the
// same name.
QString xmlFirst(const pugi::xml_document* doc, const QStringList& names)
{
    if (!doc)
        return {};
    for (const QString& name : names) {
        const pugi::xml_node e = firstNamed(*doc, name.toUtf8());
        if (!e)
            continue;
        for (const char* wrap : {"display", "raw", "value"})
            if (const pugi::xml_node child = e.child(wrap))
                if (const QString t = nodeText(child).trimmed(); !t.isEmpty())
                    return t;
        // An element's own text counts only when it has no child elements; otherwise the texts of
        // unrelated children would be glued together. A "tip" element with "PP" inside a "raw"
        // child was already answered above, while "PP" inside some other child gives nothing here.
        if (!e.find_child([](const pugi::xml_node& n) { return n.type() == pugi::node_element; }))
            if (const QString t = nodeText(e).trimmed(); !t.isEmpty())
                return t;
    }
    return {};
}

// A value under a key: the wrapped display/raw/value, or a scalar; never a list.
QString scalarAt(const QJsonValue& v)
{
    if (v.isObject()) {
        const QJsonObject o = v.toObject();
        // A blank or null wrapper falls through to the next one: an empty "display" beside a "raw"
        // of "5" gives "5".
        for (const char* wrap : {"display", "raw", "value"}) {
            const QJsonValue w = o.value(QLatin1StringView(wrap));
            if (!w.isUndefined() && !w.isNull())
                if (const QString t = scalarText(w).trimmed(); !t.isEmpty())
                    return t;
        }
        return {};
    }
    if (v.isArray() || v.isNull() || v.isUndefined())
        return {};
    return scalarText(v).trimmed();
}

// Depth-first search for the first key whose value makes test return non-empty text. An empty
// result does not end the search, so a blank field near the top can still be answered by a filled
// one further down. A bare scalar at the top has no keys and gives an empty string.
template <typename Test>
QString walk(const QJsonValue& value, const QStringList& keys, const Test& test)
{
    if (value.isObject()) {
        const QJsonObject o = value.toObject();
        for (const QString& key : keys)
            if (o.contains(key))
                if (const QString t = test(o.value(key)); !t.isEmpty())
                    return t;
        // Descending starts only after all keys failed on this object, so an outer "tip" of "PP"
        // beats a "tip" of "AP" nested in a member. Among members, the first branch with a hit
        // wins.
        for (auto it = o.begin(); it != o.end(); ++it)
            if (const QString t = walk(it.value(), keys, test); !t.isEmpty())
                return t;
        return {};
    }
    if (value.isArray()) {
        for (const QJsonValue& e : value.toArray())
            if (const QString t = walk(e, keys, test); !t.isEmpty())
                return t;
    }
    return {};
}

QString upper(const QString& t)
{
    return t.toUpper();
}

// Folds Cyrillic and English spellings into one Latin Serbian word, ignoring case: "Normal" and
// "Промет" both become "PROMET". An unknown word comes back in upper case. The target words map to
// themselves, so applying this twice is harmless; fiscalReceiptKinds relies on that.
QString wordEquivalent(const QString& word)
{
    static const QHash<QString, QString> words{
        {QStringLiteral("ПРОМЕТ"), QStringLiteral("PROMET")},         {QStringLiteral("NORMAL"), QStringLiteral("PROMET")},
        {QStringLiteral("АВАНС"), QStringLiteral("AVANS")},           {QStringLiteral("ADVANCE"), QStringLiteral("AVANS")},
        {QStringLiteral("ПРЕДРАЧУН"), QStringLiteral("PREDRAČUN")},   {QStringLiteral("PREDRACUN"), QStringLiteral("PREDRAČUN")},
        {QStringLiteral("PROFORMA"), QStringLiteral("PREDRAČUN")},    {QStringLiteral("КОПИЈА"), QStringLiteral("KOPIJA")},
        {QStringLiteral("COPY"), QStringLiteral("KOPIJA")},           {QStringLiteral("ОБУКА"), QStringLiteral("OBUKA")},
        {QStringLiteral("TRAINING"), QStringLiteral("OBUKA")},        {QStringLiteral("ПРОДАЈА"), QStringLiteral("PRODAJA")},
        {QStringLiteral("SALE"), QStringLiteral("PRODAJA")},          {QStringLiteral("РЕФУНДАЦИЈА"), QStringLiteral("REFUNDACIJA")},
        {QStringLiteral("REFUND"), QStringLiteral("REFUNDACIJA")}};
    const QString u = upper(word);
    return words.value(u, u);
}

// Unlike xmlFirst, the first element that exists settles the lookup, even when its text is empty.
QString documentLookup(const pugi::xml_document* doc, std::initializer_list<const char*> names)
{
    if (!doc)
        return {};
    for (const char* name : names)
        if (const pugi::xml_node e = firstNamed(*doc, QByteArray(name)))
            return nodeText(e);
    return {};
}

} // namespace

// The list is built on the first call and lives in a static, so callers may hold on to the
// reference.
const QStringList& fiskQrRecordKeys()
{
    static const QStringList keys{QStringLiteral("verification_qr_code"), QStringLiteral("VerificationQRCode"),
                                  QStringLiteral("VerificationQrCode")};
    return keys;
}

QString fiskStringValue(const QJsonValue& value)
{
    return scalarText(value).trimmed();
}

// A list, or an object without a usable display/raw/value, counts as no match under a key, and
// walk then continues inside it.
QString fiskMapScalar(const QJsonValue& value, const QStringList& keys)
{
    return walk(value, keys, scalarAt);
}

// Differs from fiskMapScalar in not unwrapping: whatever sits under the key goes straight to
// fiskValueText, which decides what an object or a list yields.
QString fiskFindStringKey(const QJsonValue& value, const QStringList& keys)
{
    return walk(value, keys, [](const QJsonValue& v) { return scalarText(v).trimmed(); });
}

QString fiskXmlFirstText(const QString& xml, const QStringList& names)
{
    const auto doc = parseXml(xml);
    return xmlFirst(doc.get(), names);
}

// Accepts the XML string itself or an object carrying it under "raw". Text that starts with '<'
// but does not parse is returned trimmed instead of being dropped, so there is still something to
// show; anything else gives an empty string.
QString fiskRawXmlForView(const QJsonValue& value)
{
    QJsonValue text = value;
    if (value.isObject())
        text = value.toObject().value(QStringLiteral("raw"));
    if (!text.isString())
        return {};
    const QString t = text.toString().trimmed();
    if (!t.startsWith(u'<'))
        return {};
    const auto doc = parseXml(t);
    if (!doc)
        return t;
    std::ostringstream out;
    // Default parsing leaves the XML declaration out of the tree and save would write a new one,
    // so it is suppressed unless the input began with one. The result is a re-indented rendering,
    // not the source bytes.
    doc->save(out, "  ", pugi::format_indent | (t.startsWith(QStringLiteral("<?xml")) ? 0u : pugi::format_no_declaration));
    return rightTrimmed(QString::fromStdString(out.str()));
}

QString fiskExtractSourceUrl(const QJsonValue& value)
{
    // Specific keys come before the generic "url", but that order holds within one object: a "url"
    // on an outer object still beats a "source_url" nested below it.
    const QString found = fiskFindStringKey(value, {QStringLiteral("source_url"), QStringLiteral("sourceUrl"), QStringLiteral("verification_url"),
                                                     QStringLiteral("VerificationUrl"), QStringLiteral("VerificationURL"), QStringLiteral("url"),
                                                     QStringLiteral("URL")});
    if (!found.isEmpty())
        return found;
    // Matters for string input alone: walk finds no keys in a string, and parseXml returns null
    // for an object or a list.
    const auto doc = parseXml(value);
    return xmlFirst(doc.get(), {QStringLiteral("source_url"), QStringLiteral("url"), QStringLiteral("VerificationUrl"),
                                QStringLiteral("VerificationURL")});
}

QString fiskExtractReceiptJournal(const QJsonValue& value)
{
    QString journal = fiskFindStringKey(value, {QStringLiteral("journal"), QStringLiteral("Journal"), QStringLiteral("journal_text"),
                                                QStringLiteral("journalText"), QStringLiteral("receipt_journal"),
                                                QStringLiteral("receiptJournal")});
    if (journal.isEmpty()) {
        const auto doc = parseXml(value);
        journal = xmlFirst(doc.get(), {QStringLiteral("journal")});
    }
    journal.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return rightTrimmed(journal);
}

// The journal wins over the whole string, so XML with a journal element shows just the journal,
// while a string without one is shown as it stands. Blank text counts as missing and leads to the
// fallback.
QString fiskReceiptTextForView(const QJsonValue& value, const QString& fallback)
{
    if (const QString journal = fiskExtractReceiptJournal(value); !journal.isEmpty())
        return journal;
    if (value.isString())
        if (const QString t = rightTrimmed(value.toString()); !t.isEmpty())
            return t;
    return rightTrimmed(fallback);
}

// Fills two blanks, kind and transaction, from sources in falling priority: the arguments, the XML
// elements, then words decoded from receiptType. A value already present is never replaced by a
// later source, and whatever stays unknown is returned empty.
QPair<QString, QString> fiscalReceiptKinds(QString invoiceType, QString transactionType, QString receiptType, const QString& xml)
{
    const auto doc = parseXml(xml);
    if (invoiceType.isEmpty())
        invoiceType = documentLookup(doc.get(), {"InvoiceType", "invoice_type"});
    if (transactionType.isEmpty())
        transactionType = documentLookup(doc.get(), {"TransactionType", "transaction_type", "transakcija"});
    if (receiptType.isEmpty())
        receiptType = documentLookup(doc.get(), {"vrsta_racuna", "tip"});
    static const QStringList kinds{QStringLiteral("PROMET"), QStringLiteral("AVANS"), QStringLiteral("PREDRAČUN"),
                                   QStringLiteral("KOPIJA"), QStringLiteral("OBUKA")};
    static const QStringList transactions{QStringLiteral("PRODAJA"), QStringLiteral("REFUNDACIJA")};
    if (invoiceType.isEmpty() || transactionType.isEmpty()) {
        static const QHash<QString, QString> combined{
            {QStringLiteral("PP"), QStringLiteral("PROMET-PRODAJA")},    {QStringLiteral("PR"), QStringLiteral("PROMET-REFUNDACIJA")},
            {QStringLiteral("AP"), QStringLiteral("AVANS-PRODAJA")},     {QStringLiteral("AR"), QStringLiteral("AVANS-REFUNDACIJA")},
            {QStringLiteral("KP"), QStringLiteral("KOPIJA-PRODAJA")},    {QStringLiteral("KR"), QStringLiteral("KOPIJA-REFUNDACIJA")},
            {QStringLiteral("RP"), QStringLiteral("PREDRAČUN-PRODAJA")}, {QStringLiteral("RR"), QStringLiteral("PREDRAČUN-REFUNDACIJA")},
            {QStringLiteral("OP"), QStringLiteral("OBUKA-PRODAJA")}};
        const QString code = upper(receiptType);
        static const QRegularExpression separators(QStringLiteral("[\\s·—\\-]+"));
        // A known code expands first, so "PR" becomes "PROMET-REFUNDACIJA" and splits into two
        // words. Other text is split directly: "Avans · refundacija" gives AVANS and REFUNDACIJA.
        for (const QString& piece : combined.value(code, code).split(separators, Qt::SkipEmptyParts)) {
            // Pieces must be normalized before the comparison, since kinds and transactions list
            // the Latin spellings only. The first fitting word wins, because a filled blank is no
            // longer empty.
            const QString word = wordEquivalent(piece);
            if (invoiceType.isEmpty() && kinds.contains(word))
                invoiceType = word;
            else if (transactionType.isEmpty() && transactions.contains(word))
                transactionType = word;
        }
    }
    // Values that came from the arguments or the XML have not been normalized yet; here "Sale"
    // becomes "PRODAJA".
    return {wordEquivalent(invoiceType), wordEquivalent(transactionType)};
}

QString fiskReceiptTypeForHuman(const QString& code)
{
    const QString trimmed = code.trimmed();
    const QString c = upper(trimmed);
    if (c.isEmpty())
        return {};
    static const QStringList codes{QStringLiteral("PP"), QStringLiteral("PR"), QStringLiteral("AP"), QStringLiteral("AR"), QStringLiteral("KP"),
                                   QStringLiteral("KR"), QStringLiteral("RP"), QStringLiteral("RR"), QStringLiteral("OP")};
    // Exact codes have to be settled before the looser tests below, or "AR" would be caught by the
    // check for a leading 'A' and lose its refund meaning.
    if (codes.contains(c))
        return fiskTipText(c);
    // Refunds are tested before advances because "AVANS-REFUNDACIJA" contains both words.
    if (c.contains(u"REFUNDACIJA"))
        return c.contains(u"AVANS") ? QStringLiteral("Avans refundacija") : QStringLiteral("Promet refundacija");
    if (c.startsWith(u'A') || c.contains(u"AVANS"))
        return QStringLiteral("Avansni račun");
    if (c.contains(u"PROMET") || c.contains(u"PRODAJA"))
        return QStringLiteral("Račun");
    // Unrecognized text is returned in its original case, not the upper-cased copy used for
    // matching.
    return trimmed;
}

FiskGeneralInfo fiskReceiptGeneralInfo(const QJsonValue& value)
{
    const auto doc = parseXml(value);
    // Takes JSON keys and element names separately, as the two forms do not share all spellings.
    // The element lookup runs only when the keys gave nothing.
    const auto find = [&](const QStringList& keys, const QStringList& elements) {
        const QString t = fiskMapScalar(value, keys);
        return t.isEmpty() ? xmlFirst(doc.get(), elements) : t;
    };
    FiskGeneralInfo info;
    info.sellerId = find({"id_prodavca", "seller_id", "prodavac_id"}, {"id_prodavca"});
    info.sellerName = find({"naziv_prodavca", "seller_name", "fnaziv"}, {"naziv_prodavca", "fnaziv"});
    info.sellerPib = find({"pib_prodavca", "seller_pib", "fpib"}, {"pib_prodavca", "fpib"});
    const QString type = find({"vrsta_racuna", "tip", "receipt_type"}, {"vrsta_racuna", "tip"});
    info.number = find({"pfr", "broj_racuna", "invoice_number"}, {"pfr", "broj_racuna"});
    info.counter = find({"brojac", "invoice_counter"}, {"brojac"});
    info.dateTime = find({"pfr_vreme", "vreme", "datum", "date_time"}, {"pfr_vreme", "vreme", "datum"});
    // A receipt read from its link keeps the day ("datum", 20260305) and the time ("vreme") apart.
    static const QRegularExpression timeOnly(QStringLiteral("^\\d{1,2}:\\d{2}(:\\d{2})?$"));
    // A full timestamp fails this pattern and is left untouched. With "14:05" and a day of
    // "20260305" the result is "2026-03-05 14:05:00".
    if (timeOnly.match(info.dateTime.trimmed()).hasMatch()) {
        const QString day = find({"datum"}, {"datum"}).trimmed();
        static const QRegularExpression compactDay(QStringLiteral("^\\d{8}$"));
        static const QRegularExpression isoDay(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        const QString time = info.dateTime.trimmed().size() == 5 ? info.dateTime.trimmed() + QStringLiteral(":00") : info.dateTime.trimmed();
        // If the day is missing or in another format, neither branch applies and dateTime keeps
        // the bare time.
        if (compactDay.match(day).hasMatch())
            info.dateTime = day.left(4) + u'-' + day.mid(4, 2) + u'-' + day.mid(6, 2) + u' ' + time;
        else if (isoDay.match(day).hasMatch())
            info.dateTime = day + u' ' + time;
    }
    const QString amount = find({"za_uplatu", "iznos", "total_amount"}, {"za_uplatu", "iznos"});
    info.sourceUrl = fiskExtractSourceUrl(value);
    if (info.sourceUrl.isEmpty())
        info.sourceUrl = xmlFirst(doc.get(), {"source_url", "url"});
    // The XML argument is filled for string input only; for an object, the kinds come from its
    // keys and from type, the same text that typeText is made from.
    const auto kinds = fiscalReceiptKinds(fiskMapScalar(value, {"invoice_type", "invoiceType", "InvoiceType"}),
                                          fiskMapScalar(value, {"transaction_type", "transactionType", "TransactionType"}), type,
                                          value.isString() ? value.toString() : QString());
    info.kind = kinds.first;
    info.transaction = kinds.second;
    info.typeText = fiskReceiptTypeForHuman(type);
    info.amount = formatFiscalAmount(amount);
    return info;
}

} // namespace zuv
