/*
 * Turns the style text of an embed into placement numbers and back again. Reading goes through
 * valid() first, and parse() then picks out the fields without further checks, so a rule changed
 * in one has to be matched in the other. The left edge stays optional in the stored form:
 * resolvedX() works it out from width, alignment and side texts when it is needed, and style()
 * writes one when it was set. Two helpers take the bytes and the proportions of a picture from its
 * data URL.
 */
#include "ui/help/document/zuv_help_layout.h"

#include <QRegularExpression>
#include <QtEndian>
#include <algorithm>
#include <cmath>

namespace zuv {

namespace {

// Ends in \z because $ would also accept a line break after the alignment.
// "width:62.5%;align:right" gives the captures 62.5 and right. The pattern lets 999 through, so
// valid() tests the range itself.
const QRegularExpression& shortForm()
{
    static const QRegularExpression re(
        QStringLiteral("^width:(\\d{1,3}(?:\\.\\d{1,2})?)%;align:(left|center|right)\\z"));
    return re;
}

bool finiteNumber(const ZuvDocValue* value)
{
    return value && value->isNumber() && std::isfinite(value->number());
}

double twoDecimals(double value) { return std::round(value * 100) / 100; }

} // namespace

bool ZuvHelpImageLayout::valid(const ZuvDocValue& style)
{
    if (!style.isText())
        return false;
    const QString& text = style.text();
    if (!text.startsWith(u'{')) {
        const auto match = shortForm().match(text);
        if (!match.hasMatch())
            return false;
        const double width = match.captured(1).toDouble();
        return width >= 10 && width <= 100;
    }
    ZuvDocValue json;
    try {
        // Malformed JSON is an ordinary "no" here, so the exception must not leave this function.
        json = zuvParseDocJson(text.toUtf8());
    } catch (const AppError&) {
        return false;
    }
    if (!json.isMap())
        return false;
    const ZuvDocMap& map = json.map();
    static const QStringList keys{"width", "align", "text", "left", "right", "x", "y"};
    for (const auto& entry : map.entries())
        if (!keys.contains(entry.first))
            return false;
    for (const char* key : {"x", "y"}) {
        const ZuvDocValue* value = map.find(QString::fromLatin1(key));
        if (value && (!finiteNumber(value) || value->number() < 0 || value->number() > 100))
            return false;
    }
    const ZuvDocValue* width = map.find(QStringLiteral("width"));
    const ZuvDocValue* x = map.find(QStringLiteral("x"));
    // The thousandth of slack absorbs floating-point error in the sum: with a width of 30, x may
    // reach 70.001. The width is tested for being a number here because its own checks come
    // further down.
    if (width && width->isNumber() && x && x->number() > 100.001 - width->number())
        return false;
    const ZuvDocValue* mode = map.find(QStringLiteral("text"));
    const ZuvDocValue* align = map.find(QStringLiteral("align"));
    if (!mode || !mode->isText() || !QStringList{"none", "left", "right", "both"}.contains(mode->text()))
        return false;
    if (!align || !align->isText() || !QStringList{"left", "center", "right"}.contains(align->text()))
        return false;
    // Beside a side text 80 is the limit, which leaves room for both gutters of 8 (80 + 16 = 96).
    const double maxWidth = mode->text() == u"none" ? 100 : 80;
    if (!finiteNumber(width) || width->number() < 10 || width->number() > maxWidth)
        return false;
    for (const char* key : {"left", "right"}) {
        const ZuvDocValue* side = map.find(QString::fromLatin1(key));
        if (!side || !side->isText() || side->text().size() > 10000)
            return false;
    }
    return true;
}

ZuvHelpImageLayout ZuvHelpImageLayout::parse(const ZuvDocValue& style)
{
    ZuvHelpImageLayout layout;
    if (!valid(style))
        return layout;
    const QString& text = style.text();
    if (!text.startsWith(u'{')) {
        const auto match = shortForm().match(text);
        layout.width = match.captured(1).toDouble();
        layout.align = match.captured(2);
        return layout;
    }
    // The parsed value needs a name, as the map is a reference into it. The five fields read first
    // are used without a null test because valid() refuses a map lacking one; x and y may be
    // absent.
    const ZuvDocValue json = zuvParseDocJson(text.toUtf8());
    const ZuvDocMap& map = json.map();
    layout.width = map.find(QStringLiteral("width"))->number();
    layout.align = map.find(QStringLiteral("align"))->text();
    layout.text = map.find(QStringLiteral("text"))->text();
    layout.left = map.find(QStringLiteral("left"))->text();
    layout.right = map.find(QStringLiteral("right"))->text();
    if (const ZuvDocValue* x = map.find(QStringLiteral("x")))
        layout.x = x->number();
    if (const ZuvDocValue* y = map.find(QStringLiteral("y")))
        layout.y = y->number();
    return layout;
}

// An x that was set wins; otherwise the side texts and the alignment decide. At width 40 without
// side texts, center gives 30 and right gives 60. A text on the left alone pushes the embed to the
// right edge, also 60.
double ZuvHelpImageLayout::resolvedX() const
{
    double value = 0;
    if (x) {
        value = *x;
    } else if (text == u"both" || (text == u"none" && align == u"center")) {
        value = (100 - width) / 2;
    } else if (text == u"left" || (text == u"none" && align == u"right")) {
        value = 100 - width;
    }
    const double low = minX();
    const double high = maxX();
    // std::clamp is undefined when its bounds are crossed, hence the separate branch. With both
    // texts, width 90 has the bounds 8 and 2 and gives 8; width 100 gives 0.
    if (low > high) {
        // The gutters do not both fit (a table as wide as the text, say): keep the embed inside
        // the text width and give the left gutter what is left, so no side box gets a negative width.
        return std::clamp(low, 0.0, std::max(0.0, 100 - width));
    }
    return std::clamp(value, low, high);
}

QString ZuvHelpImageLayout::style() const
{
    if (text == u"none" && left.isEmpty() && right.isEmpty() && !x && y == 0) {
        // Two decimals are the most that the short form's pattern reads back.
        return QStringLiteral("width:%1%;align:%2")
            .arg(std::clamp(width, 10.0, 100.0), 0, 'f', 2)
            .arg(align);
    }
    // The order of these calls is the key order of the stored text, so moving one changes the text
    // of an unchanged layout.
    ZuvDocMap map;
    map.set(QStringLiteral("width"), twoDecimals(std::clamp(width, 10.0, maxWidth())));
    map.set(QStringLiteral("align"), align);
    map.set(QStringLiteral("text"), text);
    map.set(QStringLiteral("left"), left);
    map.set(QStringLiteral("right"), right);
    if (x)
        map.set(QStringLiteral("x"), twoDecimals(resolvedX()));
    if (y != 0)
        map.set(QStringLiteral("y"), twoDecimals(std::clamp(y, 0.0, 100.0)));
    return QString::fromUtf8(zuvDocJson(ZuvDocValue(std::move(map))));
}

QByteArray ZuvHelpImageLayout::bytes(const QString& dataUrl)
{
    // Base64 has no comma, so the last one ends the URL's header. Without a comma the index is -1
    // and the whole string is decoded.
    const qsizetype comma = dataUrl.lastIndexOf(u',');
    return QByteArray::fromBase64(dataUrl.mid(comma + 1).toLatin1());
}

double ZuvHelpImageLayout::aspectRatio(const QString& dataUrl)
{
    const QByteArray png = bytes(dataUrl);
    // A PNG holds its width at byte 16 and its height at byte 20, both big-endian, so 24 bytes are
    // enough.
    if (png.size() < 24)
        return 1;
    const quint32 w = qFromBigEndian<quint32>(png.constData() + 16);
    const quint32 h = qFromBigEndian<quint32>(png.constData() + 20);
    return w && h ? double(w) / double(h) : 1;
}

ZuvHelpImageLayout ZuvHelpImageLayout::copyWith(const Changes& changes) const
{
    ZuvHelpImageLayout copy = *this;
    if (changes.align)
        copy.align = *changes.align;
    if (changes.left)
        copy.left = *changes.left;
    if (changes.right)
        copy.right = *changes.right;
    if (changes.text)
        copy.text = *changes.text;
    if (changes.width)
        copy.width = *changes.width;
    if (changes.y)
        copy.y = *changes.y;
    if (changes.resetX)
        copy.x.reset();
    else if (changes.x)
        copy.x = changes.x;
    return copy;
}

} // namespace zuv
