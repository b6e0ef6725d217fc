#include "ui/table/zuv_table_decimal.h"

#include <QLocale>

namespace zuv {

std::optional<ZuvNumber> zuvTryParseNumber(QStringView text)
{
    // The legacy number parser throws on anything it cannot read; the grid's readings only ask.
    qsizetype i = 0;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    bool digit = false;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        digit = true;
        ++i;
    }
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
            digit = true;
            ++i;
        }
    }
    if (!digit)
        return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        if (i == start || i - start > 4)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    try {
        return ZuvNumber::parse(text);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<ZuvNumber> zuvNumberFromVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long:
    case QMetaType::UInt:
        return ZuvNumber::fromInt(value.toLongLong());
    case QMetaType::ULongLong:
    case QMetaType::ULong:
        return ZuvNumber::fromMantissaText(std::to_string(value.toULongLong()), 0);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        if (!qIsFinite(v))
            return std::nullopt;
        return ZuvNumber::fromDouble(v);
    }
    case QMetaType::Bool:
        return std::nullopt;
    default:
        if (value.canConvert<QString>())
            return zuvTryParseNumber(value.toString());
        return std::nullopt;
    }
}

QVariant zuvNumberVariant(const ZuvNumber& value)
{
    if (value.isInteger() && value.round(0).fitsInt64())
        return qlonglong(value.toInt());
    return value.toString();
}

QString zuvGroupedDecimalText(const ZuvNumber& value, int decimals)
{
    const ZuvNumber rounded = value.round(decimals);
    QString digits = rounded.abs().fixed(decimals);
    const qsizetype point = digits.indexOf(u'.');
    const QString whole = point < 0 ? digits : digits.left(point);
    const QString part = point < 0 ? QString() : digits.mid(point + 1);
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += u'.';
        grouped += whole[i];
    }
    if (decimals > 0)
        grouped += u',' + part;
    return rounded.sign() < 0 ? u'-' + grouped : grouped;
}

bool zuvIsNumberVariant(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

} // namespace zuv
