#include "erac/sef_invoice_xml.h"

#include "platform/zuv_xml_depth.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace zuv::SefInvoiceXml {

namespace {

const char* localName(const pugi::xml_node& node)
{
    const char* name = node.name();
    const char* colon = std::strchr(name, ':');
    return colon ? colon + 1 : name;
}

// The namespace an element's name is in: the xmlns of its prefix, from itself or an ancestor.
QString namespaceOf(const pugi::xml_node& element)
{
    const QString name = QString::fromUtf8(element.name());
    const qsizetype colon = name.indexOf(u':');
    const QByteArray attribute = colon < 0 ? QByteArray("xmlns") : ("xmlns:" + name.left(colon).toUtf8());
    for (pugi::xml_node n = element; n && n.type() == pugi::node_element; n = n.parent())
        if (const pugi::xml_attribute a = n.attribute(attribute.constData()))
            return QString::fromUtf8(a.value());
    return {};
}

// An entity reference other than the five XML predefines and character references: without a
// declaration (which is refused) it cannot stand, and pugixml would keep it as text.
bool hasUndeclaredEntity(QString text)
{
    static const QRegularExpression cdata(QStringLiteral("<!\\[CDATA\\[.*?\\]\\]>"), QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression entity(QStringLiteral("&(?!(?:lt|gt|amp|apos|quot|#[0-9]+|#x[0-9A-Fa-f]+);)"));
    return entity.match(text.remove(cdata)).hasMatch();
}

// The field of a figure as the message names it: its path below the document, and on a line the
// line's number with the path below the line.
QString fieldOf(const pugi::xml_node& node)
{
    QStringList path;
    pugi::xml_node n = node;
    for (; n.parent() && n.parent().type() == pugi::node_element; n = n.parent()) {
        const char* name = localName(n);
        if (std::strcmp(name, "InvoiceLine") == 0 || std::strcmp(name, "CreditNoteLine") == 0) {
            QString id;
            for (pugi::xml_node c = n.first_child(); c && id.isEmpty(); c = c.next_sibling())
                if (c.type() == pugi::node_element && std::strcmp(localName(c), "ID") == 0)
                    id = QString::fromUtf8(c.child_value()).trimmed();
            return QStringLiteral("stavka %1, polje %2").arg(id.isEmpty() ? QStringLiteral("?") : id, path.join(u'/'));
        }
        path.prepend(QString::fromUtf8(name));
    }
    return QStringLiteral("polje ") + path.join(u'/');
}

// Whether the node lies in a line's price (its net price, gross price and price discount), whose
// amounts the invoice rules let carry more than two decimals.
bool inPrice(const pugi::xml_node& node)
{
    for (pugi::xml_node n = node.parent(); n && n.type() == pugi::node_element; n = n.parent())
        if (std::strcmp(localName(n), "Price") == 0)
            return true;
    return false;
}

bool isFigure(const pugi::xml_node& node, bool& amount)
{
    amount = bool(node.attribute("currencyID"));
    return amount || node.attribute("unitCode") || std::strcmp(localName(node), "Percent") == 0;
}

std::optional<QString> figureProblem(const pugi::xml_node& node)
{
    bool amount = false;
    if (!isFigure(node, amount))
        return std::nullopt;
    // xs:decimal: a sign, digits and one point; no exponent, no comma, no blank inside.
    static const QRegularExpression decimal(QStringLiteral("^[+-]?(?:[0-9]+(?:\\.([0-9]*))?|\\.([0-9]+))$"));
    const QString text = QString::fromUtf8(node.child_value()).trimmed();
    const QRegularExpressionMatch m = decimal.match(text);
    if (!m.hasMatch())
        return QStringLiteral("%1: %2 „%3” nije decimalni broj")
            .arg(fieldOf(node), amount ? QStringLiteral("iznos") : QStringLiteral("vrednost"), text.left(40));
    const qsizetype places = std::max(m.capturedLength(1), m.capturedLength(2));
    if (amount && places > 2 && !inPrice(node))
        return QStringLiteral("%1: iznos %2 ima više od dve decimale").arg(fieldOf(node), text);
    return std::nullopt;
}

// A text an element carries in pieces: a CDATA section, or a comment or processing instruction
// beside its text. Readers take an element's first piece, so "8200<!-- -->0.00" would be read as
// 8200 while another reader sees 82000.00; no such text is taken.
std::optional<QString> splitText(const pugi::xml_node& element)
{
    bool text = false;
    bool breaks = false;
    for (pugi::xml_node c = element.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_cdata)
            return QStringLiteral("%1: tekst u CDATA odeljku nije dozvoljen").arg(fieldOf(element));
        if (c.type() == pugi::node_pcdata && !QString::fromUtf8(c.value()).trimmed().isEmpty())
            text = true;
        if (c.type() == pugi::node_comment || c.type() == pugi::node_pi)
            breaks = true;
    }
    if (text && breaks)
        return QStringLiteral("%1: tekst je prekinut komentarom ili instrukcijom obrade").arg(fieldOf(element));
    return std::nullopt;
}

std::optional<QString> splitTextWithin(const pugi::xml_node& node)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (std::optional<QString> wrong = splitText(c))
            return wrong;
        if (std::optional<QString> wrong = splitTextWithin(c))
            return wrong;
    }
    return std::nullopt;
}

// The encoding the XML declaration names, empty when it names none.
QString declaredEncoding(const QString& text)
{
    static const QRegularExpression declaration(QStringLiteral("^\\s*<\\?xml\\s[^>]*?\\bencoding\\s*=\\s*[\"']([^\"']*)[\"']"));
    return declaration.match(text).captured(1);
}

std::optional<QString> walk(const pugi::xml_node& node)
{
    for (pugi::xml_node c = node.first_child(); c; c = c.next_sibling()) {
        if (c.type() != pugi::node_element)
            continue;
        if (std::optional<QString> wrong = figureProblem(c))
            return wrong;
        if (std::optional<QString> wrong = walk(c))
            return wrong;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> load(pugi::xml_document& doc, const QByteArray& xml)
{
    if (xml.isEmpty())
        return QStringLiteral("XML je prazan");
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(xml);
    if (decoder.hasError())
        return QStringLiteral("XML nije ispravan UTF-8 tekst");
    if (text.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive) || text.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive))
        return QStringLiteral("XML sadrži DOCTYPE ili deklaraciju entiteta, a eRačun ih ne sme imati");
    if (hasUndeclaredEntity(text))
        return QStringLiteral("XML sadrži nepoznat entitet");
    // The bytes are read as UTF-8 whatever the declaration says; SEF would read them as declared.
    if (const QString encoding = declaredEncoding(text); !encoding.isEmpty() && encoding.compare(u"UTF-8", Qt::CaseInsensitive) != 0)
        return QStringLiteral("XML mora biti u kodiranju UTF-8, a deklarisano je „%1”").arg(encoding.left(40));
    // Comments and instructions are kept so that a text they split is seen and refused.
    const pugi::xml_parse_result parsed = doc.load_buffer(xml.constData(), size_t(xml.size()),
        pugi::parse_default | pugi::parse_comments | pugi::parse_pi, pugi::encoding_utf8);
    if (!parsed)
        return QStringLiteral("XML nije ispravan: %1 (bajt %2)").arg(QString::fromUtf8(parsed.description())).arg(qint64(parsed.offset) + 1);
    if (!zuvXmlDepthWithin(doc))
        return QStringLiteral("XML nije ispravan: previše ugnježdenih elemenata (najviše %1)").arg(kZuvXmlMaxDepth);
    int roots = 0;
    for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
        if (c.type() == pugi::node_element)
            ++roots;
        // pugixml keeps text beside the root that a well-formed document cannot have.
        if ((c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata) && !QString::fromUtf8(c.value()).trimmed().isEmpty())
            return QStringLiteral("XML ima tekst van korenskog elementa");
    }
    if (roots != 1)
        return QStringLiteral("XML mora imati tačno jedan korenski element, a ima ih %1").arg(roots);
    const pugi::xml_node root = doc.document_element();
    const QString name = QString::fromUtf8(localName(root));
    if ((name != u"Invoice" && name != u"CreditNote")
        || namespaceOf(root) != QStringLiteral("urn:oasis:names:specification:ubl:schema:xsd:%1-2").arg(name))
        return QStringLiteral("XML nije eRačun (UBL 2.1 Invoice ili CreditNote)");
    return splitTextWithin(root);
}

std::optional<QString> decimalProblem(const pugi::xml_node& root)
{
    return walk(root);
}

QString textAt(const pugi::xml_node& node, std::initializer_list<const char*> path)
{
    pugi::xml_node at = node;
    for (const char* step : path) {
        pugi::xml_node found;
        for (pugi::xml_node c = at.first_child(); c && !found; c = c.next_sibling())
            if (c.type() == pugi::node_element && std::strcmp(localName(c), step) == 0)
                found = c;
        if (!found)
            return {};
        at = found;
    }
    return QString::fromUtf8(at.child_value()).trimmed();
}

} // namespace zuv::SefInvoiceXml
