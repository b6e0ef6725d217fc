/*
 * Reads table fields as decimals, formats them for display and keeps running sums. Parsing checks
 * the shape of a text before it calls the throwing parser, so unreadable input comes back as an
 * empty optional. ZuvDecimalSum holds its total in two parts, m_mantissa divided by ten to the
 * power m_scale, plus m_rest, and result adds the two. Plain integers and short decimal texts go
 * to the integer part; other footer values are read by zuvFooterNumber and go to m_rest.
 */
#include "ui/table/zuv_table_decimal.h"

#include "platform/decimal/zuv_decimal.h"

#include <QLocale>

#include <limits>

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
    // One digit on either side of the point is enough: "5." and ".5" pass, while "-" and "." fail.
    if (!digit)
        return std::nullopt;
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && text[i] >= u'0' && text[i] <= u'9')
            ++i;
        // An exponent needs one to four digits, counting leading zeros, so "1e9999" goes on to the
        // parser and "1e10000" is refused.
        if (i == start || i - start > 4)
            return std::nullopt;
    }
    // Blanks fail here too, which is why zuvMoneyText and zuvFooterNumber trim their text first.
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
        // Unsigned 64-bit values can exceed the signed range, so they are passed as digits instead
        // of through toLongLong.
        return ZuvNumber::fromMantissaText(std::to_string(value.toULongLong()), 0);
    case QMetaType::Double:
    case QMetaType::Float: {
        const double v = value.toDouble();
        // NaN and the infinities have no decimal value.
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
    // A whole number too large for 64 bits stays text, so no digits are lost.
    if (value.isInteger() && value.round(0).fitsInt64())
        return qlonglong(value.toInt());
    return value.toString();
}

QString zuvGroupedDecimalText(const ZuvNumber& value, int decimals)
{
    const ZuvNumber rounded = value.round(decimals);
    const QString grouped = zuvGroupedAmountText(rounded.abs().fixed(decimals));
    // The sign is taken after rounding, so -0.004 with two places shows no minus; grouping sees
    // only the absolute value.
    return rounded.sign() < 0 ? u'-' + grouped : grouped;
}

QString zuvMoneyText(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return {};
    const QString text = value.toString().trimmed();
    // Text is read with a point as the decimal mark: "1234.5" becomes "1.234,50", while "1.234,50"
    // does not parse and is shown unchanged.
    const std::optional<ZuvNumber> number = value.typeId() == QMetaType::QString ? zuvTryParseNumber(text) : zuvNumberFromVariant(value);
    return number ? zuvGroupedDecimalText(*number, 2) : text;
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

namespace {

// Also the last index of kPowers: ten to the 18th fits a signed 64-bit integer, ten to the 19th
// does not.
constexpr int kMaxScale = 18;

bool scaleUp(std::int64_t& v, int places)
{
    static constexpr std::int64_t kPowers[] = {1,
                                               10,
                                               100,
                                               1000,
                                               10000,
                                               100000,
                                               1000000,
                                               10000000,
                                               100000000,
                                               1000000000,
                                               10000000000,
                                               100000000000,
                                               1000000000000,
                                               10000000000000,
                                               100000000000000,
                                               1000000000000000,
                                               10000000000000000,
                                               100000000000000000,
                                               1000000000000000000};
    return !__builtin_mul_overflow(v, kPowers[places], &v);
}

} // namespace

// Moves the integer part into m_rest using the current m_scale, so it has to run before m_scale
// changes. The scale itself is kept for later values.
void ZuvDecimalSum::flush()
{
    m_rest = m_rest + ZuvNumber::fromInt(m_mantissa, m_scale);
    m_mantissa = 0;
}

void ZuvDecimalSum::addMantissa(std::int64_t mantissa, int scale)
{
    // The sum takes on the finer scale and never returns to a coarser one. Adding 2.25 (225, scale
    // 2) to 1.5 (15, scale 1) turns 15 into 150 and gives 375 at scale 2.
    if (scale > m_scale) {
        // Scaled in a copy because scaleUp overwrites its argument even on overflow, and flush
        // still needs the old mantissa.
        std::int64_t scaled = m_mantissa;
        if (!scaleUp(scaled, scale - m_scale)) {
            flush();
            scaled = 0;
        }
        m_mantissa = scaled;
        m_scale = scale;
    } else if (scale < m_scale && !scaleUp(mantissa, m_scale - scale)) {
        m_rest = m_rest + ZuvNumber::fromInt(mantissa, scale);
        return;
    }
    if (__builtin_add_overflow(m_mantissa, mantissa, &m_mantissa)) {
        // The wrapped sum is useless; take the two parts the exact way.
        m_mantissa -= mantissa;
        flush();
        m_mantissa = mantissa;
    }
}

bool ZuvDecimalSum::addText(QStringView text, bool negate)
{
    // The common shapes only: [+-]digits[.digits] with at most 18 digits; the rest goes the slow way.
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    std::int64_t m = 0;
    int digits = 0, scale = 0;
    bool point = false;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c >= u'0' && c <= u'9') {
            // Eighteen digits stay below the signed 64-bit limit, so building m cannot overflow.
            // Leading zeros count as well.
            if (++digits > 18)
                return false;
            m = m * 10 + (c - u'0');
            if (point)
                ++scale;
        } else if (c == u'.' && !point) {
            point = true;
        } else {
            return false;
        }
    }
    if (digits == 0 || scale > kMaxScale)
        return false;
    // Two minuses cancel: "-5" with negate adds 5. The sum is touched only here, after the whole
    // text has been accepted, so a false return leaves it unchanged.
    addMantissa(negative != negate ? -m : m, scale);
    return true;
}

void ZuvDecimalSum::addFooterValue(const QVariant& value, bool negate)
{
    switch (value.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: {
        const qlonglong v = value.toLongLong();
        // The smallest 64-bit integer has no positive counterpart to negate into, so it takes the
        // ZuvNumber path below.
        if (v != std::numeric_limits<qlonglong>::min()) {
            addMantissa(negate ? -v : v, 0);
            return;
        }
        break;
    }
    case QMetaType::QString: {
        // The type id has just been checked, which makes this cast valid and reads the string in
        // place without a copy.
        const QString& text = *static_cast<const QString*>(value.constData());
        const QStringView view = QStringView(text).trimmed();
        if (view.isEmpty())
            return;
        // Text with a comma needs its dots removed first, which addText does not do. When addText
        // refuses, the value is added once, below.
        if (!view.contains(u',') && addText(view, negate))
            return;
        break;
    }
    default:
        break;
    }
    m_rest = negate ? m_rest - zuvFooterNumber(value) : m_rest + zuvFooterNumber(value);
}

void ZuvDecimalSum::add(const ZuvNumber& value)
{
    m_rest = m_rest + value;
}

void ZuvDecimalSum::subtract(const ZuvNumber& value)
{
    m_rest = m_rest - value;
}

ZuvNumber ZuvDecimalSum::result() const
{
    // Neither part is changed, so adding may go on after a result has been read.
    return ZuvNumber::fromInt(m_mantissa, m_scale) + m_rest;
}

ZuvNumber zuvFooterNumber(const QVariant& value)
{
    // A non-finite real yields no number and therefore counts as zero.
    if (zuvIsNumberVariant(value))
        return zuvNumberFromVariant(value).value_or(ZuvNumber());
    if (!value.isValid() || value.isNull())
        return {};
    QString text = value.toString().trimmed();
    if (text.isEmpty())
        return {};
    if (text.contains(u',')) {
        // Dots must go before the comma becomes one, or the decimal point would be removed as
        // well: "1.234,50" becomes "1234,50", then "1234.50". Two commas leave two points, which
        // do not parse and count as zero.
        text.remove(u'.');
        text.replace(u',', u'.');
    }
    return zuvTryParseNumber(text).value_or(ZuvNumber());
}

} // namespace zuv
