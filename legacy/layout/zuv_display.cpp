/*
 * Turns legacy text and legacy colour values into what is drawn. Text goes through a cheap scan
 * first and is converted letter by letter, with e-mail addresses found beforehand and stepped
 * around. A colour is reduced to a bare upper-case word, then tried as a name, as a decimal number
 * and as hex digits, in that order; what fits none of them is an error that quotes the value as it
 * was written.
 */
#include "legacy/layout/zuv_display.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_value.h"

#include <QHash>
#include <QRegularExpression>

namespace zuv {

namespace {

// The two tables are paired by position: index 0 turns ~ into č, index 7 turns @ into Ž. A change
// to one needs the same change in the other, and in the length 10 used by both searches.
constexpr char16_t kLegacy[] = u"~^{[}]`@|\\";
constexpr char16_t kShown[] = u"čČšŠćĆžŽđĐ";

bool mayNeedConversion(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() < 128 && std::char_traits<char16_t>::find(kLegacy, 10, c.unicode()))
            return true;
    return false;
}

// Replaces one UTF-16 unit by one, so positions found in the original text stay valid in the
// converted copy.
void convertRange(QString& text, qsizetype from, qsizetype to)
{
    for (qsizetype i = from; i < to; ++i) {
        const char16_t c = text[i].unicode();
        if (const char16_t* hit = std::char_traits<char16_t>::find(kLegacy, 10, c))
            text[i] = QChar(kShown[hit - kLegacy]);
    }
}

} // namespace

QString zuvDisplay(const QString& text)
{
    if (!mayNeedConversion(text))
        return text;
    QString result = text;
    if (!text.contains(QLatin1Char('@'))) {
        convertRange(result, 0, result.size());
        return result;
    }
    // Something must stand before the @ and a dotted ending after it, so "@ivko" is no address and
    // becomes "Živko".
    static const QRegularExpression kMail(QStringLiteral("[\\w.+-]+@[\\w.-]+\\.[A-Za-z]{2,}"),
                                          QRegularExpression::UseUnicodePropertiesOption);
    qsizetype from = 0;
    auto it = kMail.globalMatch(text);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        convertRange(result, from, m.capturedStart());
        from = m.capturedEnd();
    }
    convertRange(result, from, result.size());
    return result;
}

QColor zuvColor(const ZuvValue& value)
{
    const QString written = zuvDisplayText(value);
    QString text = written;
    text.remove(QLatin1Char('\'')).remove(QLatin1Char('"'));
    text = text.toUpper();
    if (text.startsWith(QLatin1String("CL")))
        text = text.mid(2);
    static const QHash<QString, qint64> kNames = {
        {QStringLiteral("BLACK"), 0},           {QStringLiteral("MAROON"), 128},
        {QStringLiteral("GREEN"), 32768},       {QStringLiteral("OLIVE"), 32896},
        {QStringLiteral("NAVY"), 8388608},      {QStringLiteral("PURPLE"), 8388736},
        {QStringLiteral("TEAL"), 8421376},      {QStringLiteral("GRAY"), 8421504},
        {QStringLiteral("SILVER"), 12632256},   {QStringLiteral("RED"), 255},
        {QStringLiteral("LIME"), 65280},        {QStringLiteral("YELLOW"), 65535},
        {QStringLiteral("BLUE"), 16711680},     {QStringLiteral("AQUA"), 16776960},
        {QStringLiteral("WHITE"), 16777215},    {QStringLiteral("SKYBLUE"), 15780518},
        {QStringLiteral("BRUSH1"), -16777186},  {QStringLiteral("BRUSH2"), -16777194},
        {QStringLiteral("BRUSH3"), -16777211},
    };
    std::optional<qint64> number;
    if (auto it = kNames.constFind(text); it != kNames.constEnd()) {
        number = *it;
    } else {
        static const QRegularExpression kWhole(QStringLiteral("^[+-]?\\d+$"));
        if (kWhole.match(text).hasMatch()) {
            // Digits too long for 64 bits get the same error as a number out of range.
            bool ok = false;
            const qint64 n = text.toLongLong(&ok);
            if (!ok)
                throw ZuvError(QStringLiteral("Nepodržana sistemska FRP boja: ") + written);
            number = n;
        }
    }
    if (number) {
        // These three are negative and must be picked out before the range test, which would
        // refuse them.
        switch (*number) {
        case -16777186: return QColor(0xF0, 0xF0, 0xF0);
        case -16777194: return QColor(0xE3, 0xE3, 0xE3);
        case -16777211: return QColor(0xFF, 0xFF, 0xFF);
        default: break;
        }
        if (*number < 0 || *number > 16777215)
            throw ZuvError(QStringLiteral("Nepodržana sistemska FRP boja: ") + written);
        // Red sits in the lowest byte: 15780518 is 0xF0CAA6, which gives red 166, green 202, blue
        // 240.
        const int n = int(*number);
        return QColor(n & 0xFF, (n >> 8) & 0xFF, (n >> 16) & 0xFF);
    }
    // The text is upper case by now, so A-F also covers "#ff8800". The digits here run red, green,
    // blue, the reverse of the numbers above.
    static const QRegularExpression kHex(QStringLiteral("^#[0-9A-F]{6}$"));
    if (kHex.match(text).hasMatch())
        return QColor(text);
    throw ZuvError(QStringLiteral("Nepoznata FRP boja: ") + written);
}

} // namespace zuv
