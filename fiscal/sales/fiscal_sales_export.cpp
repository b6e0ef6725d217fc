/*
 * Turns the XML text of a fiscal sales export into checked receipts, and converts receipts to and
 * from their JSON form. A read passes whole-text checks first (size, document type, syntax, depth,
 * root), then walks the root's children twice: once to count them and their numbers, once to check
 * each receipt. Failures are raised as FiscalSalesFormatError, and the second walk alone decides
 * whether a receipt's failure ends the read or is listed as an issue. The depth check has to
 * precede any field access, because joining a field's text recurses. The asynchronous forms run
 * the same functions on a worker over a copied text.
 */
#include "fiscal/sales/fiscal_sales_export.h"

#include "fiscal/sales/fiscal_sales_json.h"

#include "fiscal/sales_money/fiscal_sales_money.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/zuv_xml_bytes.h"
#include "platform/zuv_xml_depth.h"

#include <QCryptographicHash>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QtConcurrent/QtConcurrentRun>
#include <pugixml.hpp>

namespace zuv {

namespace {

const QString kSizeMessage = QStringLiteral("XML fiskalne prodaje je prevelik (30 MB).");
const QString kDtdMessage = QStringLiteral("XML sa spoljnim definicijama nije dozvoljen.");
const QString kRootMessage = QStringLiteral("Nije prepoznat poreski izvoz ArrayOfInvoice.");
const QString kCountMessage = QStringLiteral("XML mora sadržati 1–100000 računa.");
const QString kUnknownMessage = QStringLiteral("Nepoznat zapis u poreskom izvozu.");
const QString kDepthMessage = QStringLiteral("Neispravan XML: previše ugnježdenih elemenata (najviše %1).").arg(kZuvXmlMaxDepth);

// A fixed ASCII set, so the answer does not depend on the locale as isspace would.
bool isAsciiSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool isWordByte(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The word must be given in lower-case letters. Setting bit 0x20 turns 'D' (0x44) into 'd' (0x64)
// and leaves lower case as it is, so only the two cases of a letter match it.
bool startsWithNoCase(const char* p, const char* end, const char* word)
{
    for (; *word != 0; ++word, ++p) {
        if (p >= end || (*p | 0x20) != *word)
            return false;
    }
    // The word has to end here: "<!doctype>" matches, "<!doctypes" does not.
    return p >= end || !isWordByte(static_cast<unsigned char>(*p));
}

// "<!" with optional blanks and DOCTYPE or ENTITY as a whole word, in any case, anywhere (comments
// too): no document type definition may ever reach the parser.
bool declaresDtd(const QByteArray& utf8)
{
    const char* p = utf8.constData();
    const char* const end = p + utf8.size();
    while (true) {
        // With p at the end the length is 0, memchr finds nothing and the loop stops.
        p = static_cast<const char*>(memchr(p, '<', size_t(end - p)));
        if (!p)
            return false;
        ++p;
        // The search goes on from the byte after '<', so in "<<!DOCTYPE" the second bracket is
        // still examined.
        if (p >= end || *p != '!')
            continue;
        const char* q = p + 1;
        while (q < end && isAsciiSpace(*q))
            ++q;
        if (startsWithNoCase(q, end, "doctype") || startsWithNoCase(q, end, "entity"))
            return true;
    }
}

// Cuts everything up to the last colon: "a:Invoice" gives "Invoice". The root and the receipt
// elements are compared this way, while fieldText looks its fields up by their exact names.
QString localName(const char* name)
{
    const char* colon = strrchr(name, ':');
    return QString::fromUtf8(colon ? colon + 1 : name);
}

// Joins text and CDATA in document order through nested elements and passes over comments:
// "a<b>c</b><!--x-->d" gives "acd". It takes one stack frame per element level, which is bounded
// by the depth check read makes before it asks for any field.
void appendText(const pugi::xml_node& node, QByteArray& out)
{
    for (pugi::xml_node child = node.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_pcdata || child.type() == pugi::node_cdata)
            out.append(child.value());
        else if (child.type() == pugi::node_element)
            appendText(child, out);
    }
}

// The whole text content of the first child element of that name, as it stands.
QString fieldText(const pugi::xml_node& parent, const char* name)
{
    // A missing field and an empty one both come back as empty text, so callers test isEmpty and
    // need no separate check for presence.
    const pugi::xml_node field = parent.child(name);
    if (!field)
        return {};
    // The common case, one text node, without the recursive walk.
    const pugi::xml_node only = field.first_child();
    if (only && !only.next_sibling() && (only.type() == pugi::node_pcdata || only.type() == pugi::node_cdata))
        return QString::fromUtf8(only.value());
    QByteArray text;
    appendText(field, text);
    return QString::fromUtf8(text);
}

// The order of the names is their priority. An element that is present but empty does not end the
// search; the next name is tried.
QString firstNonEmpty(const pugi::xml_node& invoice, std::initializer_list<const char*> names)
{
    for (const char* name : names) {
        QString text = fieldText(invoice, name);
        if (!text.isEmpty())
            return text;
    }
    return {};
}

QString sourceXml(const pugi::xml_node& invoice)
{
    // The raw format adds no indentation or line breaks of its own. Together with the white space
    // kept by the parse in read, this preserves the receipt's layout.
    return QString::fromUtf8(zuvXmlPrint(invoice, "", pugi::format_raw));
}

const QHash<QString, QString>& typeTable()
{
    // Built once on first use and then only read. The language makes that first construction
    // thread-safe, which matters because reads can run on several workers at once.
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        const auto add = [&t](std::initializer_list<const char16_t*> names, const QString& normalised) {
            for (const char16_t* name : names)
                t.insert(QString::fromUtf16(name), normalised);
        };
        add({u"Промет", u"Promet", u"Normal"}, QStringLiteral("PROMET"));
        add({u"Аванс", u"Avans", u"Advance"}, QStringLiteral("AVANS"));
        add({u"Копија", u"Kopija", u"Copy"}, QStringLiteral("KOPIJA"));
        add({u"Предрачун", u"Predracun", u"Predračun", u"Proforma"}, QStringLiteral("PREDRACUN"));
        add({u"Обука", u"Obuka", u"Training"}, QStringLiteral("OBUKA"));
        add({u"Продаја", u"Prodaja", u"Sale"}, QStringLiteral("PRODAJA"));
        add({u"Рефундација", u"Refundacija", u"Refund"}, QStringLiteral("REFUNDACIJA"));
        return t;
    }();
    return table;
}

QString normalisedType(const QString& text)
{
    // The text is its own default: "Промет" and "Normal" both become "PROMET", while a type
    // outside the table passes unchanged and does not fail the receipt. The lookup is
    // case-sensitive.
    return typeTable().value(text, text);
}

// ASCII letters and digits only. QChar's own letter test would also accept Cyrillic letters that
// look the same in print.
bool isAlnum8(const QString& part)
{
    if (part.size() != 8)
        return false;
    for (QChar c : part) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// A count of -1 accepts any length except zero. Digits of other scripts are refused, so the toInt
// calls on checked date and time parts cannot fail.
bool isDigits(QStringView text, qsizetype count = -1)
{
    if (text.isEmpty() || (count >= 0 && text.size() != count))
        return false;
    for (QChar c : text) {
        if (c.unicode() < '0' || c.unicode() > '9')
            return false;
    }
    return true;
}

[[noreturn]] void fail(const QString& message)
{
    throw FiscalSalesFormatError(message);
}

// A decimal field; a text ZuvNumber cannot read fails the receipt with ZuvNumber's own message.
ZuvNumber decimal(const QString& text)
{
    // The number error has to become a FiscalSalesFormatError: read catches that type for each
    // receipt, and another type would end a reviewing read at the first unreadable number.
    try {
        return salesNumber(text);
    } catch (const ZuvNumberError& error) {
        fail(error.message());
    }
}

struct Moment
{
    QString dateTime;
    QString date;
};

// dd.MM.yyyy. H:mm:ss taken as a calendar date and clock time, with no zone: a receipt's time is
// what its register printed, so a time that a summer-time change skips on this workstation is
// still that receipt's time.
Moment moment(const QString& time, const QString& pfr)
{
    const QStringView t(time);
    const qsizetype blank = t.indexOf(u' ');
    // In "05.03.2024. 7:05:09" the dots stand at 2, 5 and 10 and the blank at 11; a one-digit hour
    // makes 19 characters, a two-digit hour 20. The length is tested before any index is used, so
    // short text is never read past its end.
    const bool shaped = blank == 11 && t.size() >= 19 && t.size() <= 20 && t[2] == u'.' && t[5] == u'.' && t[10] == u'.'
        && isDigits(t.mid(0, 2)) && isDigits(t.mid(3, 2)) && isDigits(t.mid(6, 4));
    QStringView clock = shaped ? t.mid(12) : QStringView();
    const qsizetype colon = clock.indexOf(u':');
    // Counted from the hour's colon: "7:05:09" has it at 1, so the length must be 7 and the second
    // colon at 4. "17:05:09" has it at 2, giving 8 and 5.
    const bool clockShaped = shaped && (colon == 1 || colon == 2) && clock.size() == colon + 6 && clock[colon + 3] == u':'
        && isDigits(clock.left(colon)) && isDigits(clock.mid(colon + 1, 2)) && isDigits(clock.mid(colon + 4, 2));
    if (!clockShaped)
        fail(QStringLiteral("Neispravno PFR vreme: ") + pfr);
    const int day = t.mid(0, 2).toInt();
    const int month = t.mid(3, 2).toInt();
    const int year = t.mid(6, 4).toInt();
    const int hour = clock.left(colon).toInt();
    const int minute = clock.mid(colon + 1, 2).toInt();
    const int second = clock.mid(colon + 4, 2).toInt();
    // Text of the right shape can still name no real moment, and it gets a different message:
    // "29.02.2023. 10:00:00" and hour 24 fail here, "5.3.2024. 07:05:09" already failed above.
    if (!QDate::isValid(year, month, day) || hour > 23 || minute > 59 || second > 59)
        fail(QStringLiteral("Neispravno vreme: ") + pfr);
    Moment m;
    // Zero padding keeps the width fixed, so these texts sort in time order: "05.03.2024. 7:05:09"
    // becomes "2024-03-05" and "2024-03-05T07:05:09.000".
    m.date = QStringLiteral("%1-%2-%3").arg(year, 4, 10, QChar(u'0')).arg(month, 2, 10, QChar(u'0')).arg(day, 2, 10, QChar(u'0'));
    m.dateTime = m.date + QStringLiteral("T%1:%2:%3.000").arg(hour, 2, 10, QChar(u'0')).arg(minute, 2, 10, QChar(u'0')).arg(second, 2, 10, QChar(u'0'));
    return m;
}

// Passes over comments and the white-space text nodes the parse keeps. A null parent has no
// children, so a missing TaxItems, Items or Payments reads as an empty list and visit is not
// called. Child elements are visited whatever their names.
template<typename Visit>
void forEachChildElement(const pugi::xml_node& parent, Visit visit)
{
    for (pugi::xml_node child = parent.first_child(); child; child = child.next_sibling()) {
        if (child.type() == pugi::node_element)
            visit(child);
    }
}

// The order of the checks decides which message a receipt with several errors gets: number,
// identifiers, tax number, time, taxes, lines, totals, payments. Taxes have to be read before
// lines, because each line takes its rate and category from them. The accepted set is only
// consulted here; read adds the number once the receipt has passed.
FiscalReceipt checkReceipt(const pugi::xml_node& invoice, const QString& pfr, bool strict, QSet<QString>& accepted)
{
    const QStringList parts = pfr.split(u'-');
    // A missing number arrives as empty text, splits into one part and fails here. The third part
    // may have any number of digits.
    if (parts.size() != 3 || !isAlnum8(parts[0]) || !isAlnum8(parts[1]) || !isDigits(parts[2]))
        fail(QStringLiteral("Neispravan PFR broj: ") + pfr);
    // A strict read stops at the second occurrence. Reviewing reads have had their repeats sorted
    // out by count before this call.
    if (strict && accepted.contains(pfr))
        fail(QStringLiteral("Ponovljen PFR broj u XML-u: ") + pfr);
    const QString requestedBy = fieldText(invoice, "RequestedBy");
    const QString signedBy = fieldText(invoice, "SignedBy");
    // Both identifiers are optional and compared only when present; the comparison is
    // case-sensitive.
    if ((!requestedBy.isEmpty() && requestedBy != parts[0]) || (!signedBy.isEmpty() && signedBy != parts[1]))
        fail(QStringLiteral("PFR broj i identifikatori nisu usaglašeni: ") + pfr);

    FiscalReceipt r;
    r.pfr = pfr;
    r.cashPrefix = parts[0];
    r.signedBy = parts[1];
    r.tin = fieldText(invoice, "TIN");
    if (!isDigits(r.tin, 9))
        fail(QStringLiteral("Nedostaje ispravan PIB prodavca za ") + pfr + u'.');
    r.time = fieldText(invoice, "SDCTime_ServerTimeZone");
    const Moment m = moment(r.time, pfr);
    r.dateTime = m.dateTime;
    r.date = m.date;

    static const ZuvNumber kHundred = ZuvNumber::fromInt(100);
    forEachChildElement(invoice.child("TaxItems"), [&](const pugi::xml_node& item) {
        const ZuvNumber rate = decimal(fieldText(item, "Rate"));
        const ZuvNumber amount = decimal(fieldText(item, "Amount"));
        // Both ends are allowed: 0 and exactly 100 pass, 100.01 fails.
        if (rate.sign() < 0 || rate > kHundred || amount.sign() < 0)
            fail(QStringLiteral("Neispravan porez: ") + pfr);
        r.taxes.append({fieldText(item, "Label"), rate.toString(), salesMoney(amount), fieldText(item, "CategoryName")});
    });

    ZuvNumber linesSum;
    int index = 0;
    forEachChildElement(invoice.child("Items"), [&](const pugi::xml_node& item) {
        // Counted before the checks, so the first item gets index 1.
        ++index;
        QStringList labels;
        forEachChildElement(item.child("Labels"), [&](const pugi::xml_node& label) {
            QByteArray text;
            appendText(label, text);
            labels.append(QString::fromUtf8(text));
        });
        if (labels.size() != 1)
            fail(QStringLiteral("Stavka ima više ili nema poreskih oznaka: ") + pfr + QStringLiteral(". Potreban je izbor."));
        const FiscalTax* tax = nullptr;
        int matches = 0;
        // All taxes are counted instead of stopping at the first match: a label listed twice could
        // mean two rates, and that is refused just like a label with no tax. The pointer stays
        // valid because r.taxes no longer grows at this point.
        for (const FiscalTax& candidate : r.taxes) {
            if (candidate.label == labels[0]) {
                tax = &candidate;
                ++matches;
            }
        }
        if (matches != 1)
            fail(QStringLiteral("Poreska oznaka stavke nije jednoznačna: ") + pfr);
        const ZuvNumber quantity = decimal(fieldText(item, "Quantity"));
        const ZuvNumber unitPrice = decimal(fieldText(item, "UnitPrice"));
        const ZuvNumber gross = decimal(fieldText(item, "TotalAmount"));
        // Zero is accepted for all three values.
        if (quantity.sign() < 0 || unitPrice.sign() < 0 || gross.sign() < 0)
            fail(QStringLiteral("Negativna količina, cena ili iznos: ") + pfr);
        FiscalLine line;
        line.index = index;
        line.gtin = fieldText(item, "GTIN");
        line.name = fieldText(item, "Name");
        line.quantity = quantity.toString();
        line.unitPrice = unitPrice.toString();
        line.gross = salesMoney(gross);
        line.label = labels[0];
        line.rate = tax->rate;
        line.category = tax->category;
        // The rounded amounts are added, not the raw ones. Three lines of 33.334 count as 33.33
        // each and give 99.99, though their raw sum would round to 100.00; such a receipt with a
        // total of 100.00 is refused.
        linesSum = linesSum + salesNumber(line.gross);
        r.lines.append(std::move(line));
    });
    if (r.lines.isEmpty())
        fail(QStringLiteral("Račun nema stavke: ") + pfr);
    r.gross = salesMoney(decimal(fieldText(invoice, "TotalAmount")));
    // Both sides have gone through salesMoney, so equal amounts have equal text: totals written
    // "100" and "100.00" compare alike.
    if (salesMoney(linesSum) != r.gross)
        fail(QStringLiteral("Zbir stavki ne odgovara računu: ") + pfr);

    ZuvNumber paid;
    forEachChildElement(invoice.child("Payments"), [&](const pugi::xml_node& payment) {
        FiscalPayment p{fieldText(payment, "Type"), salesMoney(decimal(fieldText(payment, "Amount")))};
        paid = paid + salesNumber(p.amount);
        r.payments.append(std::move(p));
    });
    // The payments are compared with PaymentsAmount, and only when the export gives it. Without it
    // any sum is accepted; the receipt's total plays no part in this check.
    const QString paymentsAmount = fieldText(invoice, "PaymentsAmount");
    if (!paymentsAmount.isEmpty() && salesMoney(paid) != salesMoney(decimal(paymentsAmount)))
        fail(QStringLiteral("Plaćanja nisu usaglašena: ") + pfr);

    // No check follows from here on: the remaining fields are descriptive, and missing ones stay
    // empty.
    r.location = fieldText(invoice, "LocationName");
    r.invoiceType = normalisedType(fieldText(invoice, "InvoiceType"));
    r.transactionType = normalisedType(fieldText(invoice, "TransactionType"));
    r.buyerId = fieldText(invoice, "BuyerTin");
    r.cashier = fieldText(invoice, "Cashier");
    r.posNumber = fieldText(invoice, "PosInvoiceNumber");
    r.counter = fieldText(invoice, "InvoiceCounter");
    r.sourceXml = sourceXml(invoice);
    r.verificationUrl = firstNonEmpty(invoice, {"VerificationUrl", "VerificationURL", "verificationUrl", "verification_url"});
    const QString qr = firstNonEmpty(invoice, {"VerificationQRCode", "VerificationQrCode", "verification_qr_code", "QRCode", "QrCode"});
    // A QR field may hold a link or other text. A link serves as the verification address only if
    // no address field was filled; otherwise it is dropped. Other text goes to verificationQrCode,
    // which stays unset when there is none, so that toJson can leave the key out.
    if (qr.startsWith(QLatin1String("https://")) || qr.startsWith(QLatin1String("http://"))) {
        if (r.verificationUrl.isEmpty())
            r.verificationUrl = qr;
    } else if (!qr.isEmpty()) {
        r.verificationQrCode = qr;
    }
    return r;
}

} // namespace

FiscalSalesExport FiscalSalesExport::read(const QString& xml, bool collectIssues)
{
    const QByteArray utf8 = xml.toUtf8();
    // Measured after conversion, because the limit is in bytes: a Cyrillic letter counts as two.
    if (utf8.size() > kFiscalSalesMaxBytes)
        fail(kSizeMessage);
    if (declaresDtd(utf8))
        fail(kDtdMessage);
    pugi::xml_document document;
    // White space is kept: each receipt's own XML travels on exactly as the portal wrote it.
    const pugi::xml_parse_result parsed =
        document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
    // The parser's offset counts from 0; the message counts bytes from 1.
    if (!parsed)
        fail(QStringLiteral("Neispravan XML (bajt %1): %2").arg(parsed.offset + 1).arg(QString::fromUtf8(parsed.description())));
    // This has to stay ahead of the counting pass below, which already calls fieldText and with it
    // the recursive appendText.
    if (!zuvXmlDepthWithin(document))
        fail(kDepthMessage);
    const pugi::xml_node root = document.document_element();
    if (localName(root.name()) != u"ArrayOfInvoice")
        fail(kRootMessage);

    // Numbers are counted ahead of the checks so that a reviewing read can leave out every receipt
    // sharing a number, the first included. For numbers A, A, B it keeps B alone; checking as it
    // went, it would already have accepted the first A.
    QHash<QString, int> seen;
    int elements = 0;
    forEachChildElement(root, [&](const pugi::xml_node& child) {
        ++elements;
        ++seen[fieldText(child, "InvoiceNumber")];
    });
    // The count takes in elements of any name and bounds both the reserve and the work that
    // follows. Exactly 100,000 still passes.
    if (elements == 0 || elements > kFiscalSalesMaxReceipts)
        fail(kCountMessage);

    FiscalSalesExport result;
    result.invoices.reserve(elements);
    QSet<QString> accepted;
    forEachChildElement(root, [&](const pugi::xml_node& invoice) {
        // Outside the try, so a foreign element ends a reviewing read too instead of becoming an
        // issue.
        if (localName(invoice.name()) != u"Invoice")
            fail(kUnknownMessage);
        const QString pfr = fieldText(invoice, "InvoiceNumber");
        try {
            if (collectIssues && seen.value(pfr) > 1)
                fail(QStringLiteral("Ponovljen PFR broj u XML-u: ") + pfr);
            result.invoices.append(checkReceipt(invoice, pfr, !collectIssues, accepted));
            // Added after checkReceipt returns: a receipt that failed does not occupy its number.
            accepted.insert(pfr);
        } catch (const FiscalSalesFormatError& error) {
            if (!collectIssues)
                throw;
            // The fields are read again from the XML as they stand, since the check may have
            // stopped before reaching them; a tax number or time listed here can be malformed.
            result.issues.append({pfr, fieldText(invoice, "SDCTime_ServerTimeZone"), fieldText(invoice, "TotalAmount"),
                                  fieldText(invoice, "LocationName"), fieldText(invoice, "TIN"), error.message(), sourceXml(invoice)});
        }
    });
    // A reviewing read may leave out all receipts and still return, with the reasons in issues.
    if ((!collectIssues && result.invoices.isEmpty()) || result.invoices.size() > kFiscalSalesMaxReceipts)
        fail(kCountMessage);
    // Hashes the same bytes that were parsed, so the digest identifies the input exactly, white
    // space included.
    result.xmlHash = QString::fromLatin1(QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex());
    return result;
}

QFuture<FiscalSalesRead> FiscalSalesExport::readAsync(const QString& xml)
{
    // The worker gets its own copy of the text; nothing of the caller's is shared.
    return QtConcurrent::run([text = QString(xml.constData(), xml.size())]() -> FiscalSalesRead {
        // A refusal is returned as a value: either result is set, or error holds the message.
        // Exceptions other than AppError are not turned into one.
        try {
            return {readReviewed(text), {}};
        } catch (const AppError& error) {
            return {std::nullopt, error.message()};
        }
    });
}

bool FiscalSalesExport::recognizes(const QString& text)
{
    // A quick bound in UTF-16 units, tested before any conversion. It is looser than read's byte
    // limit: 20,000,000 Cyrillic letters pass here but make 40,000,000 bytes there.
    if (text.size() > kFiscalSalesMaxBytes)
        return false;
    const QByteArray utf8 = text.toUtf8();
    if (declaresDtd(utf8))
        return false;
    pugi::xml_document document;
    // White space is not kept, since nothing but the depth and the root's name is looked at. An
    // empty ArrayOfInvoice is therefore recognised, although read refuses it for having no
    // receipts.
    if (!document.load_buffer(utf8.constData(), size_t(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return false;
    return zuvXmlDepthWithin(document) && localName(document.document_element().name()) == u"ArrayOfInvoice";
}

QFuture<bool> FiscalSalesExport::recognizesAsync(const QString& text)
{
    // Building from pointer and length copies the characters; a plain QString copy would share the
    // caller's buffer.
    return QtConcurrent::run([copy = QString(text.constData(), text.size())] { return recognizes(copy); });
}

// The list keeps the order of first appearance, and the set answers whether a prefix is already in
// it without searching the list.
QStringList FiscalSalesExport::cashPrefixes() const
{
    QStringList prefixes;
    QSet<QString> seen;
    for (const FiscalReceipt& receipt : invoices) {
        if (!seen.contains(receipt.cashPrefix)) {
            seen.insert(receipt.cashPrefix);
            prefixes.append(receipt.cashPrefix);
        }
    }
    return prefixes;
}

// The calls to set follow the order of the wire form, so moving one changes the output. Each key
// is repeated in fromJson, and a renamed or added key has to be changed in both.
ZuvJsonMap FiscalReceipt::toJson() const
{
    ZuvJsonList paymentList;
    for (const FiscalPayment& p : payments)
        paymentList.push_back(ZuvJsonMap().set("type", p.type).set("amount", p.amount));
    ZuvJsonList taxList;
    for (const FiscalTax& t : taxes)
        taxList.push_back(ZuvJsonMap().set("label", t.label).set("rate", t.rate).set("tax", t.tax).set("category", t.category));
    ZuvJsonList lineList;
    for (const FiscalLine& l : lines) {
        lineList.push_back(ZuvJsonMap()
                               .set("index", l.index)
                               .set("gtin", l.gtin)
                               .set("name", l.name)
                               .set("quantity", l.quantity)
                               .set("unit_price", l.unitPrice)
                               .set("gross", l.gross)
                               .set("label", l.label)
                               .set("rate", l.rate)
                               .set("category", l.category));
    }
    ZuvJsonMap map;
    map.set("pfr", pfr)
        .set("cash_prefix", cashPrefix)
        .set("signed_by", signedBy)
        .set("tin", tin)
        .set("location", location)
        .set("time", time)
        .set("date_time", dateTime)
        .set("date", date)
        .set("invoice_type", invoiceType)
        .set("transaction_type", transactionType)
        .set("buyer_id", buyerId)
        .set("cashier", cashier)
        .set("pos_number", posNumber)
        .set("counter", counter)
        .set("gross", gross)
        .set("payments", std::move(paymentList))
        .set("taxes", std::move(taxList))
        .set("lines", std::move(lineList))
        .set("source_xml", sourceXml)
        .set("verification_url", verificationUrl);
    // The key is left out when there is no QR text, which lets fromJson tell an absent value from
    // an empty one.
    if (verificationQrCode)
        map.set("verification_qr_code", *verificationQrCode);
    return map;
}

using fiscal_json::listOf;
using fiscal_json::textOf;

// Takes the values as they come and repeats none of checkReceipt's checks; amounts stay text and
// are not rounded again.
FiscalReceipt FiscalReceipt::fromJson(const ZuvJsonMap& map)
{
    FiscalReceipt r;
    r.pfr = textOf(map, "pfr");
    r.cashPrefix = textOf(map, "cash_prefix");
    r.signedBy = textOf(map, "signed_by");
    r.tin = textOf(map, "tin");
    r.location = textOf(map, "location");
    r.time = textOf(map, "time");
    r.dateTime = textOf(map, "date_time");
    r.date = textOf(map, "date");
    r.invoiceType = textOf(map, "invoice_type");
    r.transactionType = textOf(map, "transaction_type");
    r.buyerId = textOf(map, "buyer_id");
    r.cashier = textOf(map, "cashier");
    r.posNumber = textOf(map, "pos_number");
    r.counter = textOf(map, "counter");
    r.gross = textOf(map, "gross");
    // Payments, taxes and lines are filled by position, so the values must follow the member order
    // of their structs. Nearly all members are QString, and two swapped values would still
    // compile.
    for (const ZuvJsonValue& v : listOf(map, "payments"))
        r.payments.append({textOf(v.map(), "type"), textOf(v.map(), "amount")});
    for (const ZuvJsonValue& v : listOf(map, "taxes"))
        r.taxes.append({textOf(v.map(), "label"), textOf(v.map(), "rate"), textOf(v.map(), "tax"), textOf(v.map(), "category")});
    for (const ZuvJsonValue& v : listOf(map, "lines")) {
        const ZuvJsonMap& l = v.map();
        r.lines.append({fiscal_json::integerOf(l, "index"), textOf(l, "gtin"), textOf(l, "name"), textOf(l, "quantity"), textOf(l, "unit_price"),
                        textOf(l, "gross"), textOf(l, "label"), textOf(l, "rate"), textOf(l, "category")});
    }
    r.sourceXml = textOf(map, "source_xml");
    r.verificationUrl = textOf(map, "verification_url");
    if (map.contains(QStringLiteral("verification_qr_code")))
        r.verificationQrCode = textOf(map, "verification_qr_code");
    return r;
}

} // namespace zuv
