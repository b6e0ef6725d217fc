/*
 * Compares the counted side of an inventory item with its book side, in two forms. One splits the
 * difference into document lines, a quantity line at a unit price and a levelling line for the
 * remaining value; the other adds values, surpluses and shortages to the item for the report. Both
 * read numbers through inventoryNumber and treat a price as the line's total when its type is "T".
 * The report's column list uses the keys that the report row writes, so the two must change
 * together.
 */
#include "goods/reports/engine/rob_inventory_engine.h"

#include "goods/reports/engine/rob_decimal_value.h"

#include <QJsonValue>

namespace zuv {

namespace {

ZuvDecimal field(const QJsonObject& row, const char* key)
{
    return inventoryNumber(row.value(QLatin1String(key)));
}

// Only a capital "T" marks a total; "t", an empty text or a missing key means a unit price.
bool isTotal(const QJsonObject& row, const char* key)
{
    return row.value(QLatin1String(key)).toString() == u"T";
}

QString text(const QJsonObject& row, const char* key)
{
    const QJsonValue value = row.value(QLatin1String(key));
    if (value.isString())
        return value.toString();
    // A code stored as a JSON number still appears on the lines as text; other types give an empty
    // text.
    if (value.isDouble())
        return value.toVariant().toString();
    return QString();
}

// A quotient of the count: 12 places, then the price's 2.
ZuvDecimal unitPrice(const ZuvDecimal& amount, const ZuvDecimal& quantity)
{
    return amount.divide(quantity, 12).rounded(2);
}

ZuvDecimal notBelowZero(const ZuvDecimal& value)
{
    return value.sign() < 0 ? ZuvDecimal() : value;
}

} // namespace

ZuvDecimal inventoryNumber(const QJsonValue& value)
{
    // Blank text is caught before parsing, because an untyped count means 0 rather than an error.
    if (value.isString() && value.toString().trimmed().isEmpty())
        return ZuvDecimal();
    if (value.isString())
        return ZuvDecimal::parse(value.toString().trimmed());
    return robDecimalValue(value);
}

QJsonObject RobInventoryDifference::toJson() const
{
    return QJsonObject{{QStringLiteral("kind"), kind},
                       {QStringLiteral("sifra"), sifra},
                       {QStringLiteral("naziv"), naziv},
                       {QStringLiteral("quantity"), quantity},
                       {QStringLiteral("price"), price}};
}

QList<RobInventoryDifference> inventoryDifferences(const QList<QJsonObject>& items)
{
    QList<RobInventoryDifference> lines;
    for (const QJsonObject& item : items) {
        const ZuvDecimal book = field(item, "k_kol");
        const ZuvDecimal counted = field(item, "kol");
        const ZuvDecimal bookPrice = field(item, "k_cena");
        const ZuvDecimal price = field(item, "cena");
        const bool countedTotal = isTotal(item, "tip_cen");
        const bool bookTotal = isTotal(item, "tip_kcen");

        const ZuvDecimal bookValue = bookTotal ? bookPrice : bookPrice * book;
        const ZuvDecimal countedValue = countedTotal ? price : price * counted;
        // A counted total must first become a unit price: 100 for 8 pieces gives 12.50. With
        // nothing counted there is no quantity to divide by, so the book price is used; at a price
        // of 0 the whole book value would turn into levelling. With both quantities 0 the total
        // itself stays as the price.
        ZuvDecimal differencePrice = price;
        if (countedTotal && !counted.isZero())
            differencePrice = unitPrice(price, counted);
        else if (countedTotal && !book.isZero())
            differencePrice = bookTotal ? unitPrice(bookPrice, book) : bookPrice;

        const ZuvDecimal difference = counted - book;
        // What the quantity line does not explain. With 8 counted for a total of 100 against 10 at
        // 5, the line is -2 at 12.50, and 100 + 25 - 50 leaves 75.00. It also takes up the
        // rounding of a unit price: 3 pieces for 10 against an empty book go at 3.33 and leave
        // 0.01.
        const ZuvDecimal levelling = (countedValue - differencePrice * difference - bookValue).rounded(2);
        const QString sifra = text(item, "sifra");
        const QString naziv = text(item, "naziv");
        if (!difference.isZero()) {
            // The kind carries the direction, so the quantity is written without a sign.
            const ZuvDecimal size = difference.sign() < 0 ? -difference : difference;
            lines.append({difference.sign() > 0 ? QStringLiteral("+") : QStringLiteral("-"), sifra, naziv, size.toFixed(3),
                          differencePrice.toFixed(2)});
        }
        // This line carries the book quantity, and its amount keeps its sign: 3 booked at 2 with
        // an empty count and price gives -6.00.
        if (!levelling.isZero())
            lines.append({QStringLiteral("N"), sifra, naziv, book.toFixed(3), levelling.toFixed(2)});
    }
    return lines;
}

QJsonObject inventoryReportRow(const QJsonObject& item)
{
    const ZuvDecimal counted = field(item, "kol");
    const ZuvDecimal book = field(item, "k_kol");
    const ZuvDecimal price = field(item, "cena");
    const ZuvDecimal bookPrice = field(item, "k_cena");
    const ZuvDecimal value = isTotal(item, "tip_cen") ? price : price * counted;
    const ZuvDecimal bookValue = isTotal(item, "tip_kcen") ? bookPrice : bookPrice * book;
    const ZuvDecimal difference = counted - book;
    // Whole values are compared here, without the split into price and quantity. Quantity and
    // value can therefore fall on opposite sides: 8 counted at 10 against 10 at 5 is a shortage of
    // 2.000 and a surplus of 30.00.
    const ZuvDecimal valueDifference = value - bookValue;

    QJsonObject row = item;
    row.insert(QStringLiteral("value"), value.toFixed(2));
    row.insert(QStringLiteral("book_value"), bookValue.toFixed(2));
    // Both columns of a pair are written each time; the side that does not apply reads 0.000 or
    // 0.00.
    row.insert(QStringLiteral("surplus_qty"), notBelowZero(difference).toFixed(3));
    row.insert(QStringLiteral("shortage_qty"), notBelowZero(-difference).toFixed(3));
    row.insert(QStringLiteral("surplus_value"), notBelowZero(valueDifference).toFixed(2));
    row.insert(QStringLiteral("shortage_value"), notBelowZero(-valueDifference).toFixed(2));
    return row;
}

// The order of appending is the order of the columns. An unknown kind is no error and gets just
// the three leading columns.
QList<RobInventoryColumn> inventoryReportColumns(const QString& listKind)
{
    using F = RobInventoryFormat;
    const bool full = listKind == u"full";
    const bool blank = listKind == u"blank";
    const bool prices = listKind == u"prices";
    QList<RobInventoryColumn> columns{{QStringLiteral("rbr"), QStringLiteral("R.br."), F::Text, true},
                                      {QStringLiteral("sifra"), QStringLiteral("Šifra"), F::Text, false},
                                      {QStringLiteral("naziv"), QStringLiteral("Naziv"), F::Text, false}};
    if (blank)
        columns.append({QStringLiteral("empty_quantity"), QStringLiteral("Popisana količina"), F::Text, false});
    if (full || prices) {
        columns.append({QStringLiteral("cena"), QStringLiteral("Cena / iznos"), F::Money, true});
        columns.append({QStringLiteral("tip_cen"), QStringLiteral("Tip"), F::Text, false});
    }
    if (full) {
        columns.append({
            {QStringLiteral("kol"), QStringLiteral("Popisna kol."), F::Number, true},
            {QStringLiteral("value"), QStringLiteral("Popisna vrednost"), F::Money, true},
            {QStringLiteral("k_kol"), QStringLiteral("Knjig. kol."), F::Number, true},
            {QStringLiteral("book_value"), QStringLiteral("Knjig. vrednost"), F::Money, true},
            {QStringLiteral("surplus_qty"), QStringLiteral("Višak kol."), F::Number, true},
            {QStringLiteral("shortage_qty"), QStringLiteral("Manjak kol."), F::Number, true},
            {QStringLiteral("surplus_value"), QStringLiteral("Višak vred."), F::Money, true},
            {QStringLiteral("shortage_value"), QStringLiteral("Manjak vred."), F::Money, true},
        });
    }
    return columns;
}

} // namespace zuv
