/*
 * Turns texts, variants and exact numbers into the amounts shown on screen. Each overload goes
 * through salesNumber to a ZuvNumber, which is then rounded or printed, and the display forms
 * group the result last. The display forms let an empty value through as empty text, while
 * salesNumber refuses an empty text.
 */
#include "fiscal/sales_money/fiscal_sales_money.h"

#include "legacy/interpreter/zuv_error.h"

namespace zuv {

namespace {

// Blanks between groups of three digits of the integer part; the sign and the decimals stay.
QString grouped(const QString& text)
{
    const qsizetype digitsStart = text.startsWith(u'-') ? 1 : 0;
    qsizetype digitsEnd = text.indexOf(u'.');
    if (digitsEnd < 0)
        digitsEnd = text.size();
    const qsizetype count = digitsEnd - digitsStart;
    if (count <= 3)
        return text;
    QString out;
    out.reserve(text.size() + count / 3);
    out.append(text.left(digitsStart));
    for (qsizetype i = 0; i < count; ++i) {
        // A blank goes in wherever the digits left are a multiple of three: 1234567.89 has seven,
        // so blanks fall before the second and fifth, giving 1 234 567.89.
        if (i > 0 && (count - i) % 3 == 0)
            out.append(u' ');
        out.append(text[digitsStart + i]);
    }
    out.append(text.mid(digitsEnd));
    return out;
}

bool isNoValue(const QVariant& value)
{
    return !value.isValid() || value.isNull();
}

} // namespace

ZuvNumber salesNumber(const QString& text)
{
    return ZuvNumber::parse(text);
}

ZuvNumber salesNumber(const QVariant& value)
{
    if (isNoValue(value))
        return ZuvNumber();
    // Tested ahead of the switch, which covers only built-in types; an exact number passes through
    // without a detour over text or double.
    if (value.metaType() == QMetaType::fromType<ZuvNumber>())
        return value.value<ZuvNumber>();
    switch (value.metaType().id()) {
    case QMetaType::QString: return ZuvNumber::parse(value.toString());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt: return ZuvNumber::fromInt(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float: return ZuvNumber::fromDouble(value.toDouble());
    // Other kinds, a bool among them, are refused and not converted to a number.
    default: break;
    }
    throw ZuvNumberError(ZuvNumberError::Kind::Argument, QStringLiteral("Očekivan broj: ") + value.toString());
}

QString salesMoney(const ZuvNumber& number)
{
    QString text = number.round(2).fixed(2);
    // A negative amount that rounds to zero has no sign.
    if (text == u"-0.00")
        text = QStringLiteral("0.00");
    return text;
}

QString salesMoney(const QString& text)
{
    return salesMoney(salesNumber(text));
}

QString salesMoney(const QVariant& value)
{
    return salesMoney(salesNumber(value));
}

QString salesDisplayMoney(const ZuvNumber& number)
{
    return grouped(salesMoney(number));
}

QString salesDisplayMoney(const QString& text)
{
    return text.isEmpty() ? QString() : salesDisplayMoney(salesNumber(text));
}

QString salesDisplayMoney(const QVariant& value)
{
    // The empty text is caught here because salesNumber would throw on it.
    if (isNoValue(value) || (value.metaType().id() == QMetaType::QString && value.toString().isEmpty()))
        return {};
    return salesDisplayMoney(salesNumber(value));
}

QString salesDisplayNumber(const ZuvNumber& number)
{
    // No rounding here: 1234567.891 keeps all three decimals.
    return grouped(number.toString());
}

QString salesDisplayNumber(const QString& text)
{
    return text.isEmpty() ? QString() : salesDisplayNumber(salesNumber(text));
}

QString salesDisplayNumber(const QVariant& value)
{
    if (isNoValue(value) || (value.metaType().id() == QMetaType::QString && value.toString().isEmpty()))
        return {};
    return salesDisplayNumber(salesNumber(value));
}

} // namespace zuv
