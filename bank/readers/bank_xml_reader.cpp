/*
 * Turns the decoded text of one XML bank statement into a BankStatement. The text is first
 * screened for declarations and element count, then parsed with pugixml, checked for depth and for
 * a single root, and handed to one of three dialect readers picked by the root. Each dialect
 * reader walks the tree through the same small text and lookup helpers, fills a BankItemFields per
 * item, and keeps the raw fields beside it. The checks must stay in this order, since the
 * recursive text gathering relies on the depth limit and the item loops rely on the counts taken
 * before them. Bad input leaves as a BankFormatError.
 */
#include "bank/readers/bank_xml_reader.h"

#include "bank/readers/bank_fields.h"
#include "platform/zuv_xml_depth.h"

#include <QRegularExpression>
#include <pugixml.hpp>

#include <cstring>
#include <initializer_list>

namespace zuv {

namespace {

// What one statement can hold, far above any bank's daily file; a file beyond it is refused before
// its tree is built (elements) or before its items become documents (items, fields of one item).
constexpr qsizetype kMaxElements = 1000000;
constexpr qsizetype kMaxItems = 100000;
constexpr qsizetype kMaxItemFields = 200;

// Marked noreturn so that a function whose last path calls it, as read does, needs no return value
// there.
[[noreturn]] void fail(const char* message)
{
    throw BankFormatError(QString::fromUtf8(message));
}

QString fromUtf8(const char* text)
{
    return QString::fromUtf8(text);
}

// Drops everything up to the last colon, so "x:dodatak" gives "dodatak" and a name without a colon
// stays whole. It serves for the root name and the field keys; the lookups by name below compare
// the full name, prefix included.
QString localName(const char* name)
{
    const char* colon = std::strrchr(name, ':');
    return QString::fromUtf8(colon != nullptr ? colon + 1 : name);
}

// Recurses once per nested element, so the stack use follows the depth of the file. The depth
// check in read has to run before any dialect reader gets here.
void appendText(const pugi::xml_node& node, QByteArray& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        const pugi::xml_node_type type = child.type();
        if (type == pugi::node_pcdata || type == pugi::node_cdata)
            out.append(child.value());
        else if (type == pugi::node_element)
            appendText(child, out);
    }
}

// All text and CDATA inside the element, at any depth, in document order, untrimmed.
QString elementText(const pugi::xml_node& node)
{
    // Most elements hold one text node: no gathering needed.
    const pugi::xml_node first = node.first_child();
    // An element without children, such as <Racun></Racun>, gives an empty string, the same as a
    // missing one in childText.
    if (!first)
        return QString();
    // The shortcut holds just for a lone text node. With a sibling, or with an element as the sole
    // child, part of the text would be lost, so those go through appendText.
    if (!first.next_sibling() && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata))
        return QString::fromUtf8(first.value());
    // The pieces are joined as UTF-8 bytes and decoded once at the end.
    QByteArray out;
    appendText(node, out);
    return QString::fromUtf8(out);
}

// Gives the first child with exactly this name, or a null node when there is none. A null pugixml
// node can still be queried and acts as an empty one, so callers may go on without a test where
// absence is allowed.
pugi::xml_node childElement(const pugi::xml_node& node, const char* name)
{
    return node.child(name);
}

// The text of the first child element of that name, or "".
QString childText(const pugi::xml_node& node, const char* name)
{
    const pugi::xml_node child = childElement(node, name);
    return child ? elementText(child) : QString();
}

// The first non-empty of: the attribute of a name, else the text of its first child element.
QString alias(const pugi::xml_node& node, std::initializer_list<const char*> names)
{
    // The order of names is the priority: an earlier name wins even if it is a child and a later
    // one an attribute. With PIB="" and <Pib>101</Pib> the empty attribute is passed over and the
    // result is 101. Nothing is trimmed, so a value of blanks counts as found.
    for (const char* name : names) {
        const pugi::xml_attribute attribute = node.attribute(name);
        QString value = attribute ? fromUtf8(attribute.value()) : QString();
        if (value.isEmpty())
            value = childText(node, name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// A partner account that does not reduce to 18 digits (IBAN form, foreign) stays as written.
QString counterpartyAccount(const QString& text)
{
    // Many items may name no partner account; returning here spares them an exception thrown and
    // caught.
    if (text.isEmpty())
        return text;
    try {
        return BankStatement::normalizeAccount(text);
    } catch (const BankFormatError&) {
        return text;
    }
}

// The limit itself is allowed: 100000 items pass and 100001 are refused. Callers run it before
// their item loop, so no item document is built for a refused file.
void checkItemCount(qsizetype count)
{
    if (count > kMaxItems)
        throw BankFormatError(QStringLiteral("Izvod ima previše stavki (najviše %1).").arg(kMaxItems));
}

// Attributes and child elements of one item together, counted before any of them is kept.
void checkItemFields(const pugi::xml_node& node)
{
    // Attributes and children are summed without regard to equal names, so the count can exceed
    // the number of keys that end up in source_fields.
    qsizetype count = 0;
    for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
        ++count;
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling())
        count += child.type() == pugi::node_element ? 1 : 0;
    if (count > kMaxItemFields)
        throw BankFormatError(QStringLiteral("Stavka izvoda ima previše polja (najviše %1).").arg(kMaxItemFields));
}

// Elements of the text, counted as their opening "<" followed by a name, without building anything.
qsizetype openingTags(const QString& text)
{
    // Closing tags, comments, CDATA openings and processing instructions start with "</", "<!" or
    // "<?" and are not counted. A "<b" inside a comment or CDATA is counted, so the result can be
    // above the real number of elements. For "<a><b/></a>" it is 2.
    qsizetype count = 0;
    const QChar* p = text.constData();
    const QChar* const end = p + text.size();
    // The loop stops one character early because p[1] is read; a text of zero or one character
    // gives 0.
    for (; p + 1 < end; ++p) {
        if (*p == u'<' && (p[1].isLetter() || p[1] == u'_'))
            ++count;
    }
    return count;
}

qsizetype countNamed(const pugi::xml_node& parent, const char* name)
{
    qsizetype count = 0;
    for (pugi::xml_node node = parent.child(name); node; node = node.next_sibling(name))
        ++count;
    return count;
}

// A repeated name keeps its last value here, while alias and childText take the first. With
// <Opis>prvi</Opis><Opis>ne</Opis> the description is "prvi" and the source field is "ne".
void addChildFields(const pugi::xml_node& node, BankMap& fields)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            fields.set(localName(child.name()), elementText(child));
    }
}

// Reads a file whose fields may be attributes or child elements under several names, which is why
// nearly everything goes through alias. The totals are taken as the file states them and are not
// compared with the items.
BankStatement readGeneric(const pugi::xml_node& root, const QString& rootName)
{
    const pugi::xml_node headerChild = childElement(root, "Zaglavlje");
    // Once a Zaglavlje exists, header fields placed directly under the root are no longer looked
    // at.
    const pugi::xml_node header = headerChild ? headerChild : root;
    // A missing account reaches normalizeAccount as an empty string and is refused there, so a
    // statement without an account never gets as far as its items.
    const QString account = BankStatement::normalizeAccount(alias(header, {"Racun", "Partija"}));
    const QString number = alias(header, {"BrojIzvoda", "IzvodID"});
    const QString date = BankStatement::parseDate(alias(header, {"DatumIzvoda"}));
    QString currency = alias(header, {"OznakaValute", "Valuta"});
    // Only a missing or empty currency gets the default; any other text is kept as written.
    if (currency.isEmpty())
        currency = QStringLiteral("RSD");
    const QString pib = alias(header, {"PIB", "Pib", "PoreskiBroj"});
    const QString companyName = alias(header, {"NazivUcesnikaPP", "KomitentNaziv", "NazivFirme"});
    // Amounts are integers in minor units, so "10,00" becomes 1000; an absent amount reads as 0.
    const qint64 opening = BankStatement::money(alias(header, {"PrethodnoStanje"}));
    const qint64 closing = BankStatement::money(alias(header, {"NovoStanje"}));
    const qint64 debit = BankStatement::money(alias(header, {"DugovniPromet", "UkupnoZaduzenje"}));
    const qint64 credit = BankStatement::money(alias(header, {"PotrazniPromet", "UkupnoOdobrenje"}));

    // Both item names share one limit: 50001 Stavke and 50000 Prom make 100001 and are refused.
    checkItemCount(countNamed(root, "Prom") + countNamed(root, "Stavke"));
    BankList items;
    // Two passes over the root put every Prom item before the Stavke items, and the sequence
    // numbers follow that order rather than the order in the file.
    for (const char* itemName : {"Prom", "Stavke"}) {
        for (pugi::xml_node node = root.child(itemName); node; node = node.next_sibling(itemName)) {
            // Has to precede the field copy below, whose cost grows with the number of fields
            // already in the map.
            checkItemFields(node);
            BankItemFields item;
            item.partnerName = alias(node, {"NazivNal", "NalogKorisnik", "Opis3"});
            item.partnerAccount = counterpartyAccount(alias(node, {"RacunNal", "BrojRacunaPrimaocaPosiljaoca", "Opis5"}));
            item.description = alias(node, {"Opis", "Opis1", "Opis9"});
            item.paymentCode = alias(node, {"SifraPlacanja", "Osnov", "Opis6"});
            item.reference = alias(node, {"Poziv", "PozivNaBrojZaduzenjaOdobrenja", "Opis8"});
            item.debitMinor = BankStatement::money(alias(node, {"IznosDug", "Duguje"}));
            item.creditMinor = BankStatement::money(alias(node, {"IznosPot", "Potrazuje"}));
            item.valueDate = alias(node, {"DatumValute"});
            BankMap fields;
            // Attributes go in before the children, so a child with the same local name replaces
            // the attribute's value. For the picked fields above it is the other way round: alias
            // prefers the attribute.
            for (pugi::xml_attribute attribute = node.first_attribute(); attribute; attribute = attribute.next_attribute())
                fields.set(localName(attribute.name()), fromUtf8(attribute.value()));
            addChildFields(node, fields);
            // Taking the size plus one before the push numbers the items from 1 without gaps
            // across both passes.
            BankMap map = bankItem(qint64(items.size() + 1), item, BankItemOrder::CodeReferenceAmountsDate);
            map.set(QStringLiteral("source_fields"), std::move(fields));
            items.push_back(std::move(map));
        }
    }

    // The root name becomes part of the parser id, so Izvod gives "xml-Izvod-1".
    BankMap document = bankDocumentHead(QStringLiteral("xml-") + rootName + QStringLiteral("-1"), account, number, date);
    document.set(QStringLiteral("currency"), currency);
    document.set(QStringLiteral("pib"), pib);
    document.set(QStringLiteral("company_name"), companyName);
    setBankTotals(document, opening, closing, debit, credit);
    document.set(QStringLiteral("items"), std::move(items));
    return BankStatement(std::move(document));
}

// Reads items and totals from the Izvrseni block and the rest from the root. Values are child
// elements here, with one name each, so childText is enough and attributes are ignored.
BankStatement readAddiko(const pugi::xml_node& root)
{
    const pugi::xml_node done = childElement(root, "Izvrseni");
    // The payment code is taken from the start of the description: "289 Uplata" gives "289", while
    // "12 kratko" has no three leading digits and gives an empty code.
    static const QRegularExpression kCode(QStringLiteral("^\\d{3}"));
    // Blank text nodes are kept by the parser, so children must be filtered by type. All child
    // elements count towards the limit, including those the loop below skips.
    qsizetype children = 0;
    for (pugi::xml_node node = done.first_child(); node; node = node.next_sibling())
        children += node.type() == pugi::node_element ? 1 : 0;
    checkItemCount(children);
    BankList items;
    for (pugi::xml_node node = done.first_child(); node; node = node.next_sibling()) {
        if (node.type() != pugi::node_element)
            continue;
        const QString name = localName(node.name());
        const bool incoming = name == QLatin1String("Priliv");
        // Totals and other elements share this block with the items. They are passed over without
        // an error and take no sequence number.
        if (!incoming && name != QLatin1String("Odliv"))
            continue;
        checkItemFields(node);
        const qint64 amount = BankStatement::money(childText(node, "Iznos"));
        BankItemFields item;
        item.partnerName = childText(node, "Naziv");
        item.partnerAccount = counterpartyAccount(childText(node, "TekuciRacun"));
        item.description = childText(node, "Svrha");
        item.paymentCode = kCode.match(item.description).hasMatch() ? item.description.left(3) : QString();
        item.reference = childText(node, "PozivNaBrojOdobrenja");
        item.valueDate = childText(node, "DatumValute");
        (incoming ? item.creditMinor : item.debitMinor) = amount;
        BankMap fields;
        addChildFields(node, fields);
        BankMap map = bankItem(qint64(items.size() + 1), item);
        map.set(QStringLiteral("source_fields"), std::move(fields));
        items.push_back(std::move(map));
    }

    // The header is parsed after the items, so in a file with several errors the message names a
    // bad item amount before a bad account.
    const QString account = BankStatement::normalizeAccount(childText(root, "Racun"));
    const QString number = childText(root, "BrojIzvoda");
    const QString date = BankStatement::parseDate(childText(root, "DatumIzvoda"));
    BankMap document = bankDocumentHead(QStringLiteral("xml-addiko-1"), account, number, date);
    document.set(QStringLiteral("pib"), childText(root, "PIB"));
    document.set(QStringLiteral("company_name"), childText(root, "Naziv"));
    document.set(QStringLiteral("currency"), "RSD");
    // The order is opening, closing, debit, credit. Outflow is the debit side, matching the items,
    // where Odliv fills debitMinor.
    setBankTotals(document, BankStatement::money(childText(done, "PrethodniSaldo")),
                  BankStatement::money(childText(done, "SALDO")), BankStatement::money(childText(done, "SumaOdliva")),
                  BankStatement::money(childText(done, "SumaPriliva")));
    document.set(QStringLiteral("items"), std::move(items));
    return BankStatement(std::move(document));
}

// Reads a bare stmtrs or a stmtrslist holding exactly one. This is the strictest dialect: an
// unknown direction, a wrong item count or a missing ledger balance is refused instead of passed
// over.
BankStatement readIntesa(const pugi::xml_node& root, const QString& rootName)
{
    pugi::xml_node statement;
    if (rootName == QLatin1String("stmtrs")) {
        statement = root;
    } else {
        int count = 0;
        // The loop leaves the last stmtrs in statement; the count check makes sure it was also the
        // first.
        for (pugi::xml_node node = root.child("stmtrs"); node; node = node.next_sibling("stmtrs")) {
            ++count;
            statement = node;
        }
        if (count != 1)
            fail("XML mora sadržati tačno jedan izvod.");
    }
    const pugi::xml_node list = childElement(statement, "trnlist");
    if (!list)
        fail("Nedostaju stavke izvoda.");

    checkItemCount(countNamed(list, "stmttrn"));
    BankList items;
    qint64 debitSum = 0;
    qint64 creditSum = 0;
    for (pugi::xml_node node = list.child("stmttrn"); node; node = node.next_sibling("stmttrn")) {
        checkItemFields(node);
        const QString benefit = childText(node, "benefit");
        // The comparison is exact, so "Credit" is refused as an unknown direction. Guessing a side
        // would put the amount into the wrong sum.
        const bool credit = benefit == QLatin1String("credit");
        if (!credit && benefit != QLatin1String("debit"))
            fail("Nepoznat smer stavke izvoda.");
        const qint64 amount = BankStatement::money(childText(node, "trnamt"));
        const pugi::xml_node accountChild = childElement(node, "payeeaccountinfo");
        const pugi::xml_node nameChild = childElement(node, "payeeinfo");
        // The partner's data may sit in blocks of their own or directly in the item. When a block
        // exists it alone is asked, even if it lacks the field.
        const pugi::xml_node accountBlock = accountChild ? accountChild : node;
        const pugi::xml_node nameBlock = nameChild ? nameChild : node;
        BankItemFields item;
        item.partnerName = childText(nameBlock, "name");
        item.partnerAccount = counterpartyAccount(childText(accountBlock, "acctid"));
        item.description = childText(node, "purpose");
        item.paymentCode = childText(node, "purposecode");
        item.reference = childText(node, "payeerefnumber");
        item.valueDate = childText(node, "dtavail");
        (credit ? item.creditMinor : item.debitMinor) = amount;
        BankMap fields;
        addChildFields(node, fields);
        BankMap map = bankItem(qint64(items.size() + 1), item);
        map.set(QStringLiteral("source_fields"), std::move(fields));
        items.push_back(std::move(map));
        (credit ? creditSum : debitSum) += amount;
    }
    // The pattern comes first because toLongLong would also accept a sign or surrounding blanks. A
    // digit string too long for 64 bits passes the pattern but clears countOk in the conversion.
    static const QRegularExpression kWhole(QStringLiteral("^[0-9]+$"));
    const pugi::xml_attribute countAttribute = list.attribute("count");
    const QString countText = countAttribute ? fromUtf8(countAttribute.value()) : QString();
    bool countOk = kWhole.match(countText).hasMatch();
    const qint64 count = countOk ? countText.toLongLong(&countOk) : -1;
    // A missing count attribute gives empty text, fails the pattern and ends here too; the
    // attribute is mandatory even for a list without items.
    if (!countOk || count != qint64(items.size()))
        fail("Broj XML stavki nije usaglašen.");
    const pugi::xml_node ledger = childElement(statement, "ledgerbal");
    if (!ledger)
        fail("Nedostaje završno stanje izvoda.");
    const qint64 closing = BankStatement::money(childText(ledger, "balamt"));

    const QString account = BankStatement::normalizeAccount(childText(statement, "acctid"));
    const QString number = childText(statement, "stmtnumber");
    const QString date = BankStatement::parseDate(childText(ledger, "dtasof"));
    // No default is filled in here, unlike in readGeneric: a missing curdef leaves the currency
    // empty.
    const QString currency = childText(statement, "curdef");
    const pugi::xml_node extensionChild = childElement(statement, "extension");
    const pugi::xml_node extension = extensionChild ? extensionChild : statement;

    BankMap document = bankDocumentHead(QStringLiteral("xml-intesa-1"), account, number, date);
    document.set(QStringLiteral("currency"), currency);
    document.set(QStringLiteral("pib"), childText(extension, "PID"));
    document.set(QStringLiteral("company_name"), childText(extension, "companyname"));
    // The opening balance is worked back from the closing one: 100.00 with 30.00 debit and 50.00
    // credit gives 10000 + 3000 - 5000 = 8000, that is 80.00.
    setBankTotals(document, closing + debitSum - creditSum, closing, debitSum, creditSum);
    document.set(QStringLiteral("items"), std::move(items));
    // Names the three totals computed here, so that a user of the document can tell them from the
    // closing balance, which the file states.
    document.set(QStringLiteral("derived_fields"),
                 BankList{BankValue("opening_minor"), BankValue("debit_minor"), BankValue("credit_minor")});
    return BankStatement(std::move(document));
}

} // namespace

BankStatement BankXmlReader::read(const QString& text)
{
    // A document type declaration is never handed to the parser: no entity of a statement file is
    // expanded, and a mention inside a comment is refused as well.
    static const QRegularExpression kDeclaration(QStringLiteral("<!\\s*(DOCTYPE|ENTITY)"),
                                                 QRegularExpression::CaseInsensitiveOption);
    if (kDeclaration.match(text).hasMatch())
        fail("XML entiteti nisu podržani.");

    // Counted on the raw text, before the UTF-8 copy and the tree take up memory.
    if (openingTags(text) > kMaxElements)
        throw BankFormatError(QStringLiteral("XML izvoda ima previše elemenata (najviše %1).").arg(kMaxElements));

    const QByteArray utf8 = text.toUtf8();
    // Nodes are handles into this document and stop being valid when it is destroyed, so the
    // readers copy every value into strings before read returns.
    pugi::xml_document xml;
    // Blank text nodes are kept: an element's text is taken untrimmed.
    const unsigned options = (pugi::parse_default | pugi::parse_ws_pcdata) & ~pugi::parse_doctype;
    // The encoding is fixed to UTF-8 because the buffer was just made from decoded text; an
    // encoding named in the XML prolog no longer applies.
    const pugi::xml_parse_result parsed = xml.load_buffer(utf8.constData(), size_t(utf8.size()), options,
                                                          pugi::encoding_utf8);
    // The parser's offset counts from 0 and the message from 1. It is a position in the UTF-8
    // bytes, so after letters such as "š" it runs ahead of the character position.
    if (!parsed) {
        throw BankFormatError(QStringLiteral("XML izvoda nije ispravan: %1 (bajt %2).")
                                  .arg(QString::fromUtf8(parsed.description()))
                                  .arg(qint64(parsed.offset) + 1));
    }
    // Must come before any call to elementText, which recurses per level.
    if (!zuvXmlDepthWithin(xml)) {
        throw BankFormatError(QStringLiteral("XML izvoda nije ispravan: previše ugnježdenih elemenata (najviše %1).")
                                  .arg(kZuvXmlMaxDepth));
    }
    // The parser accepts several top-level elements, so a single root is checked here.
    int elements = 0;
    for (pugi::xml_node node = xml.first_child(); node; node = node.next_sibling()) {
        if (node.type() == pugi::node_element)
            ++elements;
        else if (node.type() == pugi::node_pcdata || node.type() == pugi::node_cdata) {
            // Blank text around the root is harmless. Other text sets the count to 2, and as later
            // elements can only raise it, the check below must fail.
            if (!QString::fromUtf8(node.value()).trimmed().isEmpty())
                elements = 2;
        }
    }
    if (elements != 1)
        throw BankFormatError(QStringLiteral("XML izvoda nije ispravan: nema tačno jedan koreni element."));

    const pugi::xml_node root = xml.document_element();
    const QString rootName = localName(root.name());
    if (rootName == QLatin1String("stmtrslist") || rootName == QLatin1String("stmtrs"))
        return readIntesa(root, rootName);
    // Asked before the generic names, because an Addiko file can have the root Izvod as well and
    // differs by this child.
    if (childElement(root, "Izvrseni"))
        return readAddiko(root);
    if (rootName == QLatin1String("Izvod") || rootName == QLatin1String("TransakcioniRacunPrivredaIzvod"))
        return readGeneric(root, rootName);
    fail("Nepodržan XML format izvoda.");
}

} // namespace zuv
