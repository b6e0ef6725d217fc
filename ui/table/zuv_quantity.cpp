/*
 * Turns a cell's value into quantity text in two forms, one with a plain decimal point and one in
 * the grid's grouped format, and tells which columns hold quantities. Both forms read the value
 * through one helper, give an empty text for a null value and hand back text that is no number.
 * They differ in how a zero fraction goes: the first looks through the digits itself, the second
 * leaves it to the trimming function.
 */
#include "ui/table/zuv_quantity.h"

#include "ui/table/zuv_table_decimal.h"

#include <QRegularExpression>

namespace zuv {

namespace {

// A number as a field holds it, or a typed text with either decimal mark.
std::optional<ZuvNumber> quantityNumber(const QVariant& value)
{
    if (zuvIsNumberVariant(value))
        return zuvNumberFromVariant(value);
    return zuvTryParseNumber(QString(value.toString()).replace(u',', u'.').trimmed());
}

} // namespace

QString zuvQuantity(const QVariant& value, int decimals)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const std::optional<ZuvNumber> d = quantityNumber(value);
    if (!d)
        return value.toString();
    QString text = d->round(decimals).fixed(decimals);
    if (text.contains(u'.')) {
        const qsizetype point = text.indexOf(u'.');
        bool zeros = true;
        for (qsizetype i = point + 1; i < text.size(); ++i) {
            if (text[i] != u'0')
                zeros = false;
        }
        if (zeros)
            text.truncate(point);
    }
    if (text == u"-0")
        return QStringLiteral("0");
    return text;
}

QString zuvQuantityText(const QVariant& value, int decimals)
{
    if (!value.isValid() || value.isNull())
        return QString();
    const std::optional<ZuvNumber> d = quantityNumber(value);
    if (!d)
        return value.toString();
    return zuvTrimQuantityText(zuvGroupedDecimalText(*d, decimals));
}

QString zuvTrimQuantityText(const QString& text)
{
    // The zeros must run up to a space or the end: in 1.000,000 a comma follows the first zeros,
    // so only ,000 goes and 1.000 stays.
    static const QRegularExpression re(QStringLiteral(R"([.,]0+(?=\s|$))"));
    const auto m = re.match(text);
    if (!m.hasMatch())
        return text;
    return text.left(m.capturedStart()) + text.mid(m.capturedEnd());
}

bool zuvIsQuantityColumn(const QString& key, const QString& title)
{
    static const QStringList kKeys = {QStringLiteral("kolicina"), QStringLiteral("quantity"), QStringLiteral("kol"),
                                      QStringLiteral("kol1"), QStringLiteral("kol2"), QStringLiteral("product_qty"),
                                      QStringLiteral("material_qty")};
    return kKeys.contains(key.toLower()) || title.toLower().startsWith(QStringLiteral("količina"));
}

} // namespace zuv
