/*
 * Turns raw texts of receipts, warehouses and options into the values that planning and the
 * dialogs use. One table of payment kinds serves recognition, naming and the payment mapping, and
 * its row numbers double as the enum's values. The payment totals first check target and mapping,
 * then recognise each payment through that table, add it to the field mapped to its kind, and
 * round once at the end. The remaining functions are independent text rules: register identifiers,
 * units in article names, buyer ids and date selection. Nothing here keeps state between calls
 * except constant tables and patterns.
 */
#include "fiscal/sales/fiscal_sales_model.h"

#include "fiscal/sales_money/fiscal_sales_money.h"

#include <QRegularExpression>

namespace zuv {

namespace {

struct KindNames
{
    FiscalPaymentKind kind;
    const char16_t* name;
    const char16_t* display;
    // Spellings a receipt may carry, in Latin and Cyrillic, some also without diacritics. Each one
    // belongs to a single kind, because the first row that matches wins.
    std::initializer_list<const char16_t*> accepted;
};

// Row n must describe the enum value n: the name functions index the table with int(kind), and a
// type given as a number is matched against the row number, so "2" means Card. A new kind goes at
// the same position in both.
const KindNames kKinds[] = {
    {FiscalPaymentKind::Other, u"Other", u"Drugo bezgotovinsko plaćanje",
     {u"Other", u"Друго безготовинско плаћање", u"Drugo bezgotovinsko plaćanje", u"Drugo bezgotovinsko placanje", u"Друго", u"Drugo"}},
    {FiscalPaymentKind::Cash, u"Cash", u"Gotovina", {u"Cash", u"Готовина", u"Gotovina"}},
    {FiscalPaymentKind::Card, u"Card", u"Platna kartica", {u"Card", u"Платна картица", u"Platna kartica"}},
    {FiscalPaymentKind::Check, u"Check", u"Ček", {u"Check", u"Чек", u"Ček", u"Cek"}},
    {FiscalPaymentKind::WireTransfer, u"WireTransfer", u"Prenos na račun",
     {u"WireTransfer", u"Wire Transfer", u"Пренос на рачун", u"Prenos na račun", u"Prenos na racun"}},
    {FiscalPaymentKind::Voucher, u"Voucher", u"Vaučer", {u"Voucher", u"Ваучер", u"Vaučer", u"Vaucer"}},
    {FiscalPaymentKind::MobileMoney, u"MobileMoney", u"Instant plaćanje",
     {u"MobileMoney", u"Mobile Money", u"Инстант плаћање", u"Instant plaćanje", u"Instant placanje"}},
};

const QString kMappingMessage = QStringLiteral("Neispravno mapiranje opcija plaćanja.");

bool isCashIdentifier(const QString& piece)
{
    if (piece.size() != 8)
        return false;
    // Only ASCII letters and digits count, so a Cyrillic letter that looks like a Latin one
    // disqualifies the piece.
    for (QChar c : piece) {
        const char16_t u = c.unicode();
        if (!((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')))
            return false;
    }
    return true;
}

// The upper-case column wins as soon as it exists, even when its value is empty; the lower-case
// one is read only when the upper-case key is absent.
QString field(const QVariantMap& row, const QString& upper, const QString& lower)
{
    if (row.contains(upper))
        return row.value(upper).toString();
    return row.value(lower).toString();
}

} // namespace

std::optional<FiscalPaymentKind> fiscalPaymentKind(const QString& type)
{
    for (int number = 0; number < int(std::size(kKinds)); ++number) {
        // The number must be written exactly as QString::number writes it: "2" is Card, "02" is
        // nothing.
        if (type == QString::number(number))
            return kKinds[number].kind;
        for (const char16_t* name : kKinds[number].accepted) {
            if (type.compare(QString::fromUtf16(name), Qt::CaseInsensitive) == 0)
                return kKinds[number].kind;
        }
    }
    return std::nullopt;
}

QString fiscalPaymentKindName(FiscalPaymentKind kind)
{
    return QString::fromUtf16(kKinds[int(kind)].name);
}

QString fiscalPaymentKindDisplayName(FiscalPaymentKind kind)
{
    return QString::fromUtf16(kKinds[int(kind)].display);
}

QList<FiscalCashMapping> fiscalCashMappings(const QList<QVariantMap>& warehouses)
{
    static const QRegularExpression kSeparators(QStringLiteral("[;,]"));
    QList<FiscalCashMapping> mappings;
    // Holds an index into the list for each identifier, which stays right while the list grows.
    // The lookup is case-sensitive, so "ab12cd34" and "AB12CD34" are two registers.
    QHash<QString, qsizetype> positions;
    for (const QVariantMap& row : warehouses) {
        const QString code = field(row, QStringLiteral("SIFRA"), QStringLiteral("sifra"));
        const QString tel = field(row, QStringLiteral("TEL"), QStringLiteral("tel"));
        for (const QString& rawPiece : tel.split(kSeparators)) {
            const QString piece = rawPiece.trimmed();
            if (!isCashIdentifier(piece))
                continue;
            auto found = positions.find(piece);
            if (found == positions.end()) {
                found = positions.insert(piece, mappings.size());
                mappings.append({piece, {}});
            }
            // The code is added for every mention, without a check for repeats: a TEL of
            // "ZZ99ZZ99,ZZ99ZZ99" at warehouse 03 gives the list 03, 03.
            mappings[*found].warehouses.append(code);
        }
    }
    return mappings;
}

ZuvJsonMap fiscalSalesPaymentValues(const FiscalSalesOptions& options, const QList<FiscalReceipt>& receipts)
{
    const ZuvJsonValue* targetValue = options.value(QStringLiteral("payment_target"));
    const QString target = targetValue ? targetValue->text() : QStringLiteral("UNOS_S");
    if (targetValue && !targetValue->isText())
        throw FiscalSalesFormatError(kMappingMessage);
    if (target != u"UNOS" && target != u"UNOS_S")
        throw FiscalSalesFormatError(kMappingMessage);
    // The target decides how many fields exist: numbers up to 7 for UNOS, up to 3 for UNOS_S. Card
    // mapped to 5 is therefore valid only with UNOS.
    const int highest = target == u"UNOS" ? 7 : 3;
    const ZuvJsonValue* mappingValue = options.value(QStringLiteral("payment_mapping"));
    ZuvJsonMap mapping = mappingValue ? mappingValue->map() : ZuvJsonMap().set("Check", 1).set("Card", 2);
    if (mappingValue && !mappingValue->isMap())
        throw FiscalSalesFormatError(kMappingMessage);

    // Zero stands for "not transferred". Kinds the mapping leaves out keep it, and an entry may
    // also give it explicitly.
    int fieldOfKind[std::size(kKinds)] = {};
    for (const ZuvJsonMapEntry& entry : mapping.entries()) {
        int kindIndex = -1;
        for (int i = 0; i < int(std::size(kKinds)); ++i) {
            // Option keys must equal the table's name exactly, unlike receipt types: "card" as a
            // key leaves kindIndex at -1 and fails the mapping.
            if (entry.key == QString::fromUtf16(kKinds[i].name))
                kindIndex = i;
        }
        if (kindIndex < 0 || !entry.value.isInteger() || entry.value.toInteger() < 0 || entry.value.toInteger() > highest)
            throw FiscalSalesFormatError(kMappingMessage);
        fieldOfKind[kindIndex] = int(entry.value.toInteger());
    }
    // Leaving before the receipts are read means an unknown payment type raises no error while
    // copying is off.
    if (!options.flag(QStringLiteral("copy_card_cheque")))
        return {};

    // Fields in the order of the mapping's entries; two kinds may share one field.
    QList<int> fieldOrder;
    for (const ZuvJsonMapEntry& entry : mapping.entries()) {
        const int number = int(entry.value.toInteger());
        if (number != 0 && !fieldOrder.contains(number))
            fieldOrder.append(number);
    }
    QHash<int, ZuvNumber> totals;
    for (const FiscalReceipt& receipt : receipts) {
        for (const FiscalPayment& payment : receipt.payments) {
            const std::optional<FiscalPaymentKind> kind = fiscalPaymentKind(payment.type);
            // One unknown type stops the whole calculation, even if every other payment is known,
            // so no partial total is returned.
            if (!kind)
                throw FiscalSalesFormatError(QStringLiteral("Nepoznata opcija plaćanja: ") + payment.type + QStringLiteral(". Prenos nije izvršen."));
            const int number = fieldOfKind[int(*kind)];
            // Sums stay unrounded until salesMoney writes them: 10.005 and 1.10 add up to 11.105
            // and are written as 11.11. An empty amount counts as 0.
            if (number != 0)
                totals[number] = totals.value(number) + salesNumber(payment.amount.isEmpty() ? QStringLiteral("0") : payment.amount);
        }
    }
    ZuvJsonMap result;
    // Each mapped field appears in the result, also when no payment was added to it.
    for (int number : fieldOrder)
        result.set(QStringLiteral("NKP_%1").arg(number), salesMoney(totals.value(number)));
    return result;
}

std::pair<QString, QString> fiscalSalesNameUnit(const QString& name)
{
    // The first group is greedy, so only the last bracket is split off: "Voda (l)(m²)" gives "Voda
    // (l)" and "m²". The bracket must hold a unit alone; "(0.5 l)" does not match. The unit keeps
    // the case it was written in.
    static const QRegularExpression kUnit(QStringLiteral("^(.*)\\((kom|kg|g|mg|t|l|ml|cl|dl|m|cm|mm|m2|m3|m²|m³|pcs|pc|par|pak|set)\\)$"),
                                          QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = kUnit.match(name);
    if (!match.hasMatch())
        return {name, QString()};
    return {match.captured(1), match.captured(2)};
}

QString fiscalSalesBuyerKey(const QString& buyerId)
{
    // Nine digits, optionally followed by a colon and five more; the prefix may be missing.
    // "12:123456789:12345" gives "123456789:12345", while another prefix or another number of
    // digits gives an empty key.
    static const QRegularExpression kBuyer(QStringLiteral("^(?:(?:10|12):)?([0-9]{9})(?::([0-9]{5}))?$"));
    const QRegularExpressionMatch match = kBuyer.match(buyerId);
    if (!match.hasMatch())
        return {};
    return match.captured(2).isEmpty() ? match.captured(1) : match.captured(1) + u':' + match.captured(2);
}

QList<FiscalReceipt> fiscalSalesSelectedReceipts(const QList<FiscalReceipt>& receipts, const QSet<QString>& cashPrefixes,
                                                 const QString& first, const QString& last)
{
    QList<FiscalReceipt> chosen;
    for (const FiscalReceipt& receipt : receipts) {
        // Dates are compared as text, which follows the calendar only because yyyy-MM-dd has a
        // fixed width with the year first. Both ends belong to the period.
        if (cashPrefixes.contains(receipt.cashPrefix) && receipt.date >= first && receipt.date <= last)
            chosen.append(receipt);
    }
    return chosen;
}

} // namespace zuv
