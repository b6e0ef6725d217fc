#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_str_text.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QThread>

#include <array>
#include <cstring>

namespace zuv {

namespace {

[[noreturn]] void badDate(const ZuvValue& value)
{
    throw ZuvError(QStringLiteral("Neispravan datum: ") + zuvDisplayText(value));
}

struct IsoDate
{
    QDate written; // the date of the text's own fields, month and day rolled over
    QDate local;   // the calendar date in the runtime's zone (differs only for zoned time stamps)
};

// YYYY-MM-DD or YYYYMMDD, an optional time and an optional zone.
std::optional<IsoDate> parseIso(const QString& text, const QTimeZone& zone)
{
    static const QRegularExpression re(QStringLiteral(
        "^([+-]?\\d{4,6})-?(\\d\\d)-?(\\d\\d)(?:[T ](\\d\\d)(?::?(\\d\\d)(?::?(\\d\\d)(?:[.,](\\d+))?)?)?"
        "\\s*(Z|[+-]\\d\\d(?::?\\d\\d)?)?)?$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt();
    const int month = m.captured(2).toInt();
    const int day = m.captured(3).toInt();
    const QDate first(year, 1, 1);
    if (!first.isValid())
        return std::nullopt;
    const QDate written = first.addMonths(month - 1).addDays(day - 1);
    IsoDate result{written, written};
    const QString zoneText = m.captured(8);
    if (!zoneText.isEmpty()) {
        int offsetSeconds = 0;
        if (zoneText != u"Z") {
            const int sign = zoneText[0] == u'-' ? -1 : 1;
            const QString digits = QString(zoneText).remove(QLatin1Char(':'));
            offsetSeconds = sign * (digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60);
        }
        const int hour = m.captured(4).toInt();
        const int minute = m.captured(5).toInt();
        const int second = m.captured(6).toInt();
        const QDateTime moment = QDateTime(written, QTime(0, 0), QTimeZone::utc())
                                     .addSecs(static_cast<qint64>(hour) * 3600 + minute * 60 + second - offsetSeconds);
        result.local = moment.toTimeZone(zone).date();
    }
    return result;
}

// n units of the fill, four a store, the last store ending at the last unit: paddings are mostly
// a few blanks, and nothing past the n units is written.
[[gnu::always_inline]] inline void fillUnits(char16_t* o, qsizetype n, char16_t fill)
{
    if (n < 4) {
        for (qsizetype i = 0; i < n; ++i)
            o[i] = fill;
        return;
    }
    const std::uint64_t four = 0x0001000100010001ULL * fill;
    for (qsizetype i = 0; i < n - 4; i += 4)
        std::memcpy(o + i, &four, sizeof four);
    std::memcpy(o + n - 4, &four, sizeof four);
}

// memmove of n units: a text of up to sixteen, the most a padding or a trim moves, is read whole
// before any of it is written, so the two places may overlap.
[[gnu::always_inline]] inline void moveUnits(char16_t* to, const char16_t* from, qsizetype n)
{
    if (n > 16) {
        std::memmove(to, from, static_cast<size_t>(n) * sizeof(char16_t));
    } else if (n > 8) {
        std::uint64_t u[4];
        std::memcpy(&u[0], from, 16);
        std::memcpy(&u[2], from + n - 8, 16);
        std::memcpy(to, &u[0], 16);
        std::memcpy(to + n - 8, &u[2], 16);
    } else if (n >= 4) {
        std::uint64_t u[2];
        std::memcpy(&u[0], from, 8);
        std::memcpy(&u[1], from + n - 4, 8);
        std::memcpy(to, &u[0], 8);
        std::memcpy(to + n - 4, &u[1], 8);
    } else if (n >= 2) {
        std::uint32_t u[2];
        std::memcpy(&u[0], from, 4);
        std::memcpy(&u[1], from + n - 2, 4);
        std::memcpy(to, &u[0], 4);
        std::memcpy(to + n - 2, &u[1], 4);
    } else if (n == 1) {
        *to = *from;
    }
}

} // namespace

qsizetype zuvTextIndex(const QString& text, const QString& part)
{
    const qsizetype n = part.size();
    if (n == 0 || text.size() > 64)
        return text.indexOf(part);
    const char16_t* const at = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const p = reinterpret_cast<const char16_t*>(part.constData());
    for (qsizetype i = 0, last = text.size() - n; i <= last; ++i) {
        if (at[i] != p[0])
            continue;
        qsizetype k = 1;
        while (k < n && at[i + k] == p[k])
            ++k;
        if (k == n)
            return i;
    }
    return -1;
}

ZuvValue ZuvHelpers::arg(const ZuvArgs& args, size_t index, const ZuvValue& fallback)
{
    return args.arg(index, fallback);
}

ZuvValue ZuvHelpers::setting(ZuvRuntime& rt, const QString& name, const ZuvValue& fallback)
{
    // A plain lookup, not get(): formatting calls this for every number, and an undefined setting
    // (its default) is the common case, which must not cost a thrown error. Nor a lookup each
    // time: a name found nowhere stays so while the context's version and its count of changes
    // of names stay where they were (a version is never given to two views, and every name made
    // or shown again counts), so the last few misses, by the name's text, are remembered.
    struct Miss
    {
        const ZuvContext* context = nullptr;
        QString name;
        std::uint64_t version = 0;
        std::uint64_t structure = 0;
    };
    thread_local std::array<Miss, 4> misses;
    thread_local size_t nextMiss = 0;
    ZuvContext& context = rt.context();
    for (const Miss& miss : misses) {
        if (miss.context == &context && miss.version == context.version() && miss.structure == context.structure()
            && zuvSameName(miss.name, name))
            return fallback;
    }
    const ZuvValue* value = context.find(zuvUpperName(name));
    if (!value) {
        misses[nextMiss] = Miss{&context, name, context.version(), context.structure()};
        nextMiss = (nextMiss + 1) % misses.size();
    }
    return !value || value->isNil() ? fallback : *value;
}

QString ZuvHelpers::pad(const ZuvValue& value, std::int64_t width, const QString& fill, bool left, bool center)
{
    return padText(value.isText() ? value.text() : zuvDisplayText(value), width, fill, left, center);
}

QString ZuvHelpers::padText(QString text, std::int64_t width, const QString& fill, bool left, bool center)
{
    if (fill.size() != 1)
        throw ZuvError(QStringLiteral("PAD: širina ili znak popune nisu ispravni"));
    return padText(std::move(text), width, fill[0], left, center);
}

namespace {

// A copy of the part, as QString::mid makes it.
[[gnu::always_inline]] inline QString copiedPart(const QString& text, qsizetype from, qsizetype count)
{
    QString out = zuvUnwrittenText(count, count);
    moveUnits(out.data_ptr().data(), reinterpret_cast<const char16_t*>(text.constData()) + from, count);
    return out;
}

// part, done where the text is and inline in the functions that cut (LEFT, RIGHT, SUBSTR, a
// padding's cut): a call and a text handed over cost about as much as the cut, and a result made
// in its own value takes no copy of it.
[[gnu::always_inline]] inline void cutToPart(QString& text, qsizetype from, qsizetype count)
{
    const qsizetype size = text.size();
    if (from == 0 && count == size)
        return;
    if (count == 1 && text.constData()[from].unicode() < 256) {
        const QString& one = zuvCharText(text.constData()[from].unicode());
        zuvDropText(text);
        text = one;
        return;
    }
    if (from + count == size && count > 0) {
        ZuvHelpers::cutToSuffix(text, from);
        return;
    }
    if (count == 0) {
        text = text.mid(from, count);
        return;
    }
    if (!text.isDetached()) {
        QString out = copiedPart(text, from, count);
        zuvDropText(text);
        text = std::move(out);
        return;
    }
    if (from == 0) {
        // What QString::truncate does to a text nothing else shares, without its call.
        QString::DataPointer& d = text.data_ptr();
        d.size = count;
        d.data()[count] = u'\0';
        return;
    }
    text.truncate(from + count);
    text.remove(0, from);
}

[[gnu::always_inline]] inline QString partInline(QString text, qsizetype from, qsizetype count)
{
    cutToPart(text, from, count);
    return text;
}

// A text shorter than w with the fill around it, written straight into a buffer of its own.
template<bool kLeft, bool kCenter>
[[gnu::always_inline]] inline QString paddedCopy(const QString& text, qsizetype w, char16_t fill)
{
    const qsizetype size = text.size();
    const qsizetype missing = w - size;
    const qsizetype before = kCenter ? missing / 2 : (kLeft ? missing : 0);
    QString out = zuvUnwrittenText(w, w);
    char16_t* o = out.data_ptr().data();
    const char16_t* from = reinterpret_cast<const char16_t*>(text.constData());
    fillUnits(o, before, fill);
    moveUnits(o + before, from, size);
    fillUnits(o + before + size, w - before - size, fill);
    return out;
}

// Whether a text shorter than w is padded in its own buffer: only within it, since growing it
// would cost a copy as well.
[[gnu::always_inline]] inline bool roomToPad(const QString& text, qsizetype w)
{
    return text.isDetached() && text.data_ptr().freeSpaceAtEnd() >= w - text.size();
}

// A text shorter than w padded in its own buffer, which has the room (roomToPad).
template<bool kLeft, bool kCenter>
[[gnu::always_inline]] inline void padWithin(QString& text, qsizetype w, QChar f)
{
    const qsizetype size = text.size();
    const qsizetype missing = w - size;
    const qsizetype before = kCenter ? missing / 2 : (kLeft ? missing : 0);
    // The size set and the terminating zero written here, as QString::resize would, without its
    // call: every buffer has room for the zero past its capacity.
    QString::DataPointer& d = text.data_ptr();
    d.size = w;
    d.data()[w] = u'\0';
    char16_t* o = d.data();
    if (before > 0)
        moveUnits(o + before, o, size);
    fillUnits(o, before, f.unicode());
    fillUnits(o + before + size, w - before - size, f.unicode());
}

// padText for one side (or the centre), inline in PADL, PADR and PADC: their calls are short and
// many, a call and a text handed over cost about as much as the padding. The text is padded where
// it is, so a result made in its own value takes no copy of it.
template<bool kLeft, bool kCenter>
[[gnu::always_inline]] inline void padInPlace(QString& text, std::int64_t width, QChar f)
{
    if (width < 0 || width > 10000)
        throw ZuvError(QStringLiteral("PAD: širina ili znak popune nisu ispravni"));
    const qsizetype w = static_cast<qsizetype>(width);
    const qsizetype size = text.size();
    if (size >= w) {
        if (size != w)
            text = partInline(std::move(text), 0, w);
        return;
    }
    if (roomToPad(text, w)) {
        padWithin<kLeft, kCenter>(text, w, f);
        return;
    }
    // One allocation: the fill around the text written straight into the result. The old buffer
    // back on the shelf inline: a padded text is made by the thousand.
    zuvReplaceTextInline(text, paddedCopy<kLeft, kCenter>(text, w, f.unicode()));
}

} // namespace

QString ZuvHelpers::padText(QString text, std::int64_t width, QChar f, bool left, bool center)
{
    if (center)
        padInPlace<false, true>(text, width, f);
    else if (left)
        padInPlace<true, false>(text, width, f);
    else
        padInPlace<false, false>(text, width, f);
    return text;
}

QString ZuvHelpers::part(QString text, qsizetype from, qsizetype count)
{
    return partInline(std::move(text), from, count);
}

QString ZuvHelpers::trimmed(QString text)
{
    // The blanks QString::trimmed takes, found inline; a text nothing else shares is trimmed in its
    // own buffer, moved to its start as QString::trimmed does, so a padding that follows has the
    // room at the end.
    const QChar* data = text.constData();
    const qsizetype size = text.size();
    qsizetype begin = leadingSpaces(data, size);
    qsizetype end = size;
    while (end > begin && data[end - 1].isSpace())
        --end;
    if (begin == 0 && end == size)
        return text;
    const qsizetype length = end - begin;
    if (text.isDetached()) {
        QString::DataPointer& d = text.data_ptr();
        char16_t* o = d.data();
        if (begin > 0)
            moveUnits(o, o + begin, length);
        d.size = length;
        o[length] = u'\0';
        return text;
    }
    if (end == size && length > 0)
        return suffix(std::move(text), begin);
    return QString(data + begin, length); // empty, not null, for a text of blanks, as QString::trimmed
}

namespace {

// The number at the start of a text as the pattern finds it.
ZuvNumber numberByPattern(const QString& text)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return ZuvNumber::fromInt(0);
    return ZuvNumber::parse(m.captured(1));
}

bool asciiDigit(char16_t unit)
{
    return unit >= u'0' && unit <= u'9';
}

} // namespace

ZuvNumber ZuvHelpers::val(const ZuvValue& value)
{
    // The pattern's number read by hand where every unit it would look at is ASCII (white space
    // is then tab to carriage return and the blank, digits 0 to 9): matching the pattern costs
    // about a thousand instructions a call. A unit beyond ASCII there (a white space or a digit
    // of another script) is left to the pattern.
    const QString shown = value.isText() ? QString() : zuvDisplayText(value);
    const QString& text = value.isText() ? value.text() : shown;
    const char16_t* d = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && (d[i] == u' ' || (d[i] >= u'\t' && d[i] <= u'\r')))
        ++i;
    const qsizetype start = i;
    if (i < n && (d[i] == u'+' || d[i] == u'-'))
        ++i;
    const qsizetype digits = i;
    while (i < n && asciiDigit(d[i]))
        ++i;
    if (i > digits) {
        if (i < n && d[i] == u'.') {
            ++i;
            while (i < n && asciiDigit(d[i]))
                ++i;
        }
    } else if (i + 1 < n && d[i] == u'.' && asciiDigit(d[i + 1])) {
        i += 2;
        while (i < n && asciiDigit(d[i]))
            ++i;
    } else {
        if ((i < n && d[i] >= 0x80) || (i + 1 < n && d[i] == u'.' && d[i + 1] >= 0x80))
            return numberByPattern(text);
        return ZuvNumber::fromInt(0);
    }
    if (i < n && d[i] >= 0x80)
        return numberByPattern(text);
    return ZuvNumber::parse(QStringView(text).sliced(start, i - start));
}

std::optional<QDate> ZuvHelpers::date(ZuvRuntime& rt, const ZuvValue& value)
{
    if (value.isNil() || value.isEmptyDate())
        return std::nullopt;
    if (value.isDate())
        return value.date();
    const QString text = zuvDisplayText(value);
    bool meaningful = false;
    for (QChar c : text) {
        if (c != u' ' && c != u'.' && c != u'-' && c != u'/') {
            meaningful = true;
            break;
        }
    }
    if (!meaningful)
        return std::nullopt;
    static const QRegularExpression local(QStringLiteral("^(\\d{2})\\.(\\d{2})\\.(\\d{4})$"));
    const QRegularExpressionMatch m = local.match(text);
    if (m.hasMatch()) {
        const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        if (!d.isValid())
            badDate(value);
        return d;
    }
    const std::optional<IsoDate> iso = parseIso(text, rt.timeZone);
    if (!iso || !iso->local.isValid())
        badDate(value);
    return iso->local;
}

QDate ZuvLocalDay::at(qint64 msecsSinceEpoch, const QTimeZone& zone)
{
    if (msecsSinceEpoch >= m_from && msecsSinceEpoch < m_until && zone == m_zone)
        return m_date;
    m_date = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, zone).date();
    m_zone = zone;
    m_from = m_date.startOfDay(zone).toMSecsSinceEpoch();
    m_until = m_date.addDays(1).startOfDay(zone).toMSecsSinceEpoch();
    if (msecsSinceEpoch < m_from || msecsSinceEpoch >= m_until)
        m_until = m_from; // a day the zone cannot bound is not kept
    return m_date;
}

QString ZuvHelpers::d2c(ZuvRuntime& rt, const ZuvValue& value, bool blankAsSpaces)
{
    const std::optional<QDate> d = date(rt, value);
    if (d && *d == QDate(1901, 1, 1))
        return QString();
    if (!d || *d == QDate(1900, 1, 1))
        return blankAsSpaces ? QString(10, QLatin1Char(' ')) : QStringLiteral("  .  .    ");
    return QStringLiteral("%1.%2.%3")
        .arg(d->day(), 2, 10, QLatin1Char('0'))
        .arg(d->month(), 2, 10, QLatin1Char('0'))
        .arg(d->year(), 4, 10, QLatin1Char('0'));
}

ZuvValue ZuvHelpers::ctod(ZuvRuntime& rt, const ZuvValue& value)
{
    if (!value.isText() && !value.isDateOrEmpty() && !value.isNil())
        throw ZuvError::argument(QStringLiteral("CTOD očekuje tekst datuma"));
    std::optional<QDate> d;
    try {
        d = date(rt, value);
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError&) {
        return ZuvValue(kZuvEmptyDate);
    }
    if (!d || d->year() < 1 || d->year() > 9999)
        return ZuvValue(kZuvEmptyDate);
    if (value.isText()) {
        static const QRegularExpression dashed(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})"));
        const QRegularExpressionMatch m = dashed.match(value.text());
        if (m.hasMatch()) {
            // Compare with the written fields: a rolled-over day or month is no date.
            const std::optional<IsoDate> iso = parseIso(value.text(), rt.timeZone);
            const QDate written = iso ? iso->written : *d;
            if (written.year() != m.captured(1).toInt() || written.month() != m.captured(2).toInt()
                || written.day() != m.captured(3).toInt())
                return ZuvValue(kZuvEmptyDate);
        }
    }
    return ZuvValue(*d);
}

QString ZuvHelpers::xstr(const ZuvValue& value, std::int64_t width, std::int64_t decimals)
{
    return zuvNumber(value).fixedInWidth(static_cast<int>(decimals), static_cast<qsizetype>(width));
}

QString ZuvHelpers::strZ(ZuvRuntime& rt, const ZuvArgs& a)
{
    const std::int64_t w = a.has(1) ? a.integer(1) : 16;
    const bool blankZero = a.flag(2, false);
    std::int64_t d = a.has(3) ? a.integer(3) : 2;
    if (a.flag(7, true))
        d = zuvInteger(setting(rt, QStringLiteral("FIX_DEC"), zuvInt(d)));
    if (w < 1 || w > 1000 || d < 0 || d > 10)
        throw ZuvError::argument(QStringLiteral("Str_z: širina/decimale van opsega"));
    const QString blanks(static_cast<qsizetype>(w), QLatin1Char(' '));
    if (a.empty() || !a[0].isNumber() || !a.flag(5, true))
        return blanks;
    const ZuvNumber n = a[0].number();
    if (blankZero && n.isZero())
        return blanks;
    if (n.compareTo(ZuvNumber::fromInt(10000000000LL)) >= 0)
        return xstr(ZuvValue(n), w, d);
    const ZuvNumber r = n.round(static_cast<int>(d));
    if (a.flag(4, false) && n.truncated().compareTo(r) == 0)
        d = 0;
    QString fixed = r.fixed(static_cast<int>(d));
    const bool negative = fixed.startsWith(QLatin1Char('-'));
    if (negative)
        fixed.remove(0, 1);
    const qsizetype point = fixed.indexOf(QLatin1Char('.'));
    const QString whole = point >= 0 ? fixed.left(point) : fixed;
    const QString fraction = point >= 0 ? fixed.mid(point + 1) : QString();
    const ZuvValue sepValue = setting(rt, QStringLiteral("__CSEP"), ZuvValue(QStringLiteral(".")));
    const ZuvValue commaValue = setting(rt, QStringLiteral("__CCOMA"), ZuvValue(QStringLiteral(",")));
    if (!sepValue.isText() || !commaValue.isText())
        throw ZuvTypeFailure();
    const QString& sep = sepValue.text();
    QString grouped;
    for (qsizetype i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0)
            grouped += sep;
        grouped += whole[i];
    }
    QString s = (negative ? QStringLiteral("-") : QString()) + grouped + (d >= 1 ? commaValue.text() + fraction : QString());
    if (s.size() > w && !sep.isEmpty())
        s.remove(sep);
    if (a.flag(6, false))
        s.prepend(QLatin1Char('='));
    return pad(ZuvValue(s), w, QStringLiteral(" "), true);
}

QString ZuvHelpers::strK(ZuvRuntime& rt, const ZuvArgs& a)
{
    const ZuvValue frameFlag = setting(rt, QStringLiteral("_LCALLFRP"), ZuvValue(false));
    const bool inFrame = frameFlag.isLogical() && frameFlag.logical();
    std::int64_t w0 = zuvInteger(setting(rt, QStringLiteral("NKOL_LEN"), zuvInt(10)));
    if (inFrame)
        w0 = std::max<std::int64_t>(w0, 12);
    const std::int64_t w = a.has(1) ? a.integer(1) : w0;
    ZuvValue z = a.arg(2, ZuvValue(false));
    std::int64_t d = a.has(3) ? a.integer(3) : zuvInteger(setting(rt, QStringLiteral("NKOL_DEC"), zuvInt(3)));
    if (z.isNumber()) {
        d = zuvInteger(z);
        z = ZuvValue(false);
    }
    if (d < 0 || d > 10 || d + 1 >= w || w > 1000)
        throw ZuvError::argument(QStringLiteral("Str_k: širina/decimale van opsega"));
    const ZuvValue& n = a.at(0);
    if (z.isLogical() && z.logical() && xstr(n, 16, 3) == xstr(zuvInt(0), 16, 3))
        return QString(static_cast<qsizetype>(w), QLatin1Char(' '));
    QString t = zuvNumber(n).isInteger() ? xstr(n, w - d - 1) + QString(static_cast<qsizetype>(d + 1), QLatin1Char(' '))
                                         : xstr(n, w, d);
    static const QRegularExpression zeros(QStringLiteral("\\.0+$"));
    t.remove(zeros);
    t = t.rightJustified(static_cast<qsizetype>(w), QLatin1Char(' '));
    if (t.contains(QLatin1Char('*')))
        t = xstr(n, w);
    return inFrame ? QStringLiteral(" ") + t : t;
}

namespace {

bool same(const QString& a, const QString& b)
{
    auto blank = [](QStringView s) {
        for (QChar c : s) {
            if (c != u' ')
                return false;
        }
        return true;
    };
    if (a == b)
        return true;
    if (a.startsWith(b) && blank(QStringView(a).mid(b.size())))
        return true;
    return b.startsWith(a) && blank(QStringView(b).mid(a.size()));
}

} // namespace

ZuvValue ZuvHelpers::getPp(ZuvRuntime& rt, const ZuvArgs& a)
{
    const ZuvValue type = a.arg(0, ZuvValue(QStringLiteral(" ")));
    const ZuvValue code = a.arg(1, ZuvValue(QStringLiteral("     ")));
    const ZuvValue field = a.arg(2, ZuvValue(QStringLiteral("NAZIV")));
    const bool noType = zuvEmpty(type);
    const ZuvValue table = rt.context().get(noType ? QStringLiteral("A_PP_SIF") : QStringLiteral("A_SUB_SIF"));
    ZuvList keys;
    if (!noType)
        keys.push_back(ZuvValue(zuvNewArray({ZuvValue(QStringLiteral("TIP")), type})));
    keys.push_back(ZuvValue(zuvNewArray({ZuvValue(QStringLiteral("SIFRA")), code})));
    return rt.call(QStringLiteral("SRCH_FLD"), {table, ZuvValue(zuvNewArray(std::move(keys))), field});
}

ZuvValue ZuvHelpers::ggs(ZuvRuntime& rt, const ZuvArgs& a)
{
    const ZuvValue account = a.has(0) ? a[0] : rt.expression(QStringLiteral("&a_GLK->KONTO"));
    ZuvValue group(QStringLiteral(" "));
    if (!zuvEmpty(account)) {
        group = rt.call(QStringLiteral("SRCH_FLD"), {rt.context().get(QStringLiteral("A_K_SIF")),
                                                     ZuvValue(QStringLiteral("K ") + zuvDisplayText(account)),
                                                     ZuvValue(QStringLiteral("AMG"))});
    }
    rt.context().put(QStringLiteral("I_GS"), group);
    return group;
}

ZuvValue ZuvHelpers::sayPp(ZuvRuntime& rt, const ZuvArgs& a)
{
    const std::int64_t w = a.has(0) ? a.integer(0) : 0;
    const ZuvValue code = a.has(1) ? a[1] : rt.expression(QStringLiteral("SUBANAL"));
    const ZuvValue account = a.has(3) ? a[3] : rt.expression(QStringLiteral("KONTO"));
    if (zuvEmpty(code))
        return ZuvValue(QString(static_cast<qsizetype>(std::max<std::int64_t>(w, 0)), QLatin1Char(' ')));
    ZuvValue group = a.arg(5, ZuvValue(QString()));
    if (group.isText() && group.text().isEmpty())
        group = ggs(rt, ZuvArgs({account}));
    const ZuvList ppArgs{group, code, ZuvValue(QStringLiteral("NAZIV"))};
    const ZuvValue name = getPp(rt, ZuvArgs(ppArgs));
    const std::int64_t mode = a.has(4) ? a.integer(4) : 0;
    QString codeText = zuvDisplayText(code);
    QString nameText = zuvDisplayText(name);
    if (mode == 2) {
        codeText = codeText.trimmed();
        nameText = zuvTrimRight(nameText);
    } else if (a.flag(2, false)) {
        codeText = codeText.trimmed();
    }
    QString t = codeText + QStringLiteral(", ") + nameText;
    if (mode == 1)
        t = zuvTrimRight(t);
    if (w > 0)
        t = pad(ZuvValue(t), w);
    return ZuvValue(t);
}

ZuvValue ZuvHelpers::getAop(ZuvRuntime& rt, const ZuvArgs& a)
{
    QString s = zuvDisplayText(a.at(0));
    const ZuvValue current = setting(rt, QStringLiteral("I_AOP"), ZuvValue(QString()));
    QString g = zuvDisplayText(current);
    if (s.size() > 3 && s[2] == u':') {
        g = s.left(2);
        rt.context().put(QStringLiteral("I_AOP"), ZuvValue(g));
        s = s.mid(3);
    }
    if (s.size() < 2)
        return ZuvValue(s);
    const QString prefix = s.left(2);
    QString column;
    if (prefix == u"$:")
        column = QStringLiteral("CENA1");
    else if (prefix == u"$.")
        column = QStringLiteral("CENAP");
    else if (prefix == u"$%")
        column = QStringLiteral("CENA2");
    else if (prefix == u"$#")
        column = QStringLiteral("NAZIV");
    else
        return ZuvValue(s);
    QString p = s.mid(2);
    if (p.size() < 5 && !(p.size() == 4 && p[3] == u'-'))
        p = p.leftJustified(4, QLatin1Char(' ')) + QStringLiteral("- ");
    if (!rt.hasArea(QStringLiteral("S_AOP")))
        return ZuvValue(QString());
    const ZuvArea& area = rt.area(ZuvValue(QStringLiteral("S_AOP")));
    for (const ZuvRecord& row : area.rows) {
        const ZuvValue* sifra = row->find(u"SIFRA");
        const QString c = sifra && !sifra->isNil() ? zuvDisplayText(*sifra) : QString();
        const ZuvValue* tip = row->find(u"TIP");
        if (!tip || !tip->isText() || tip->text() != u"*" || c.size() < 2)
            continue;
        if (g != u"##" && !same(c.left(2), g))
            continue;
        if (!same(c.mid(2), p))
            continue;
        const ZuvValue* v = row->find(column);
        const ZuvValue value = v ? *v : ZuvValue();
        if (column == u"NAZIV")
            return ZuvValue(zuvDisplayText(value).trimmed());
        const ZuvNumber x = value.isNil() ? ZuvNumber::fromInt(0) : zuvNumberFrom(value);
        if (!a.flag(2, false) && x.isZero())
            return ZuvValue(QString());
        return ZuvValue(x.fixed(static_cast<int>(a.has(1) ? a.integer(1) : 0)));
    }
    return ZuvValue(QString());
}

void ZuvHelpers::registerAll()
{
    ZuvRuntime& rt0 = m_runtime;
    auto reg = [&rt0](const char* name, auto fn) { rt0.registerFunction(QString::fromLatin1(name), std::move(fn)); };

    // ---- texts, numbers, arrays, code blocks
    reg("VAL", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(val(a.arg(0))); });
    reg("INT", [](ZuvRuntime&, const ZuvArgs& a) {
        // A number is cut where it is held: no copy of it first.
        const ZuvValue& v = a.at(0);
        return ZuvValue(v.isNumber() ? v.number().truncated() : a.number(0).truncated());
    });
    reg("ABS", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(a.number(0).abs()); });
    reg("LEFT", [](ZuvRuntime&, const ZuvArgs& a) {
        const std::int64_t len = a.text(0).size();
        const std::int64_t c = a.integer(1);
        if (c <= 0)
            return ZuvValue(QString());
        const auto count = static_cast<qsizetype>(std::min(c, len));
        // A lent text (c := LEFT(c, n)) would be taken as a shared copy and its part copied out:
        // copied out of it at once, without that copy's reference taken and let go.
        if (!a.owns(0) && count > 1 && count < len)
            return ZuvValue(copiedPart(a.text(0), 0, count));
        // One unit of a longer text is the unit's shared text, as cutToPart gives it, without the
        // text taken first (nor a copy of a lent one made and let go).
        if (count == 1 && len > 1 && a.text(0).constData()[0].unicode() < 256)
            return ZuvValue(zuvCharText(a.text(0).constData()[0].unicode()));
        ZuvValue out(a.takeText(0));
        cutToPart(out.mutableText(), 0, count);
        return out;
    });
    reg("RIGHT", [](ZuvRuntime&, const ZuvArgs& a) {
        const std::int64_t len = a.text(0).size();
        const std::int64_t c = a.integer(1);
        if (c <= 0)
            return ZuvValue(QString());
        const std::int64_t n = std::min(c, len);
        if (n > 1 && n < len) {
            // A short lent text would be taken as a shared copy and its suffix would share the
            // buffer: copied out of it at once instead, without the references taken and let go.
            if (!a.owns(0) && len <= kSharedSuffixLimit)
                return ZuvValue(copiedPart(a.text(0), static_cast<qsizetype>(len - n), static_cast<qsizetype>(n)));
            // The suffix cutToPart would cut, without its tests for the other cases.
            ZuvValue out(a.takeText(0));
            cutToSuffix(out.mutableText(), static_cast<qsizetype>(len - n));
            return out;
        }
        if (n == 1 && len > 1 && a.text(0).constData()[len - 1].unicode() < 256)
            return ZuvValue(zuvCharText(a.text(0).constData()[len - 1].unicode())); // as LEFT's one unit
        ZuvValue out(a.takeText(0));
        cutToPart(out.mutableText(), static_cast<qsizetype>(len - n), static_cast<qsizetype>(n));
        return out;
    });
    reg("SUBSTR", [](ZuvRuntime&, const ZuvArgs& a) {
        const QString& text = a.text(0);
        const std::int64_t len = text.size();
        const std::int64_t s = std::clamp<std::int64_t>(a.integer(1) - 1, 0, len);
        const std::int64_t end = a.has(2) ? std::clamp<std::int64_t>(s + a.integer(2), s, len) : len;
        // One character of a longer text, the part a loop over a text takes, is the character's
        // shared text as part gives it, without taking the argument first.
        if (end - s == 1 && len > 1 && text.constData()[s].unicode() < 256)
            return ZuvValue(zuvCharText(text.constData()[s].unicode()));
        ZuvValue out(a.takeText(0));
        cutToPart(out.mutableText(), static_cast<qsizetype>(s), static_cast<qsizetype>(end - s));
        return out;
    });
    reg("AT", [](ZuvRuntime&, const ZuvArgs& a) {
        const QString& search = a.text(0);
        const QString& t = a.text(1);
        return zuvInt(search.isEmpty() ? 1 : zuvTextIndex(t, search) + 1);
    });
    reg("RAT", [](ZuvRuntime&, const ZuvArgs& a) {
        const QString& search = a.text(0);
        const QString& t = a.text(1);
        return zuvInt(search.isEmpty() ? t.size() + 1 : t.lastIndexOf(search) + 1);
    });
    reg("STRTRAN", [](ZuvRuntime&, const ZuvArgs& a) {
        const QString& t = a.text(0);
        const QString& search = a.text(1);
        const QString replace = a.has(2) ? a.text(2) : QString();
        const std::int64_t first = a.has(3) ? a.integer(3) : 1;
        if (first < 1)
            throw ZuvError(QStringLiteral("StrTran: neispravan početak"));
        if (search.isEmpty())
            return ZuvValue(t);
        // Without a count, every occurrence from the first one replaced on.
        const bool counted = a.has(4);
        const std::int64_t count = counted ? a.integer(4) : 0;
        // The occurrences, each looked for after the one before, are those splitting the text at
        // the search finds; the text is written once around them, no list of its pieces made. A
        // text without one is the text (empty, not null, as its one piece would be).
        qsizetype at = t.indexOf(search);
        if (at < 0)
            return ZuvValue(t.isNull() ? QString(t.constData(), 0) : t);
        QString out;
        out.reserve(t.size());
        qsizetype from = 0;
        for (std::int64_t i = 1; at >= 0; ++i) {
            out.append(QStringView(t).sliced(from, at - from));
            out.append(i >= first && (!counted || i < first + count) ? replace : search);
            from = at + search.size();
            at = t.indexOf(search, from);
        }
        out.append(QStringView(t).sliced(from));
        return ZuvValue(std::move(out));
    });
    // The side and centring are the function's own constants: the handlers stay plain functions.
    auto padFunction = []<bool left, bool center>() {
        return [](ZuvRuntime&, const ZuvArgs& a) {
            // The fill read as one unit: no copy of its text.
            QChar fill = u' ';
            bool fillValid = true;
            if (a.has(2)) {
                const QString& given = a.text(2);
                fillValid = given.size() == 1;
                if (fillValid)
                    fill = given[0];
            }
            const ZuvValue& value = a.at(0);
            const std::int64_t width = a.integer(1);
            if (!fillValid) {
                if (!value.isText())
                    zuvDisplayText(value); // its own failure (a value nested too deep) comes first
                throw ZuvError(QStringLiteral("PAD: širina ili znak popune nisu ispravni"));
            }
            // A text that the fill lengthens and that has no room of its own for it (a lent one: a
            // literal, a variable; a shared one: IIF's literal; one of a short buffer) is written
            // into the result's own buffer at once, without taking it and letting it go here.
            if (value.isText() && width <= 10000 && value.text().size() < width) {
                const auto w = static_cast<qsizetype>(width);
                if (!a.owns(0) || !roomToPad(value.text(), w))
                    return ZuvValue(paddedCopy<left, center>(value.text(), w, fill.unicode()));
                ZuvValue out(a.takeText(0));
                padWithin<left, center>(out.mutableText(), w, fill);
                return out;
            }
            ZuvValue out(value.isText() ? a.takeText(0) : zuvDisplayText(value));
            padInPlace<left, center>(out.mutableText(), width, fill);
            return out;
        };
    };
    reg("PADL", padFunction.operator()<true, false>());
    reg("PADR", padFunction.operator()<false, false>());
    reg("PADC", padFunction.operator()<false, true>());
    reg("INT_MP", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const std::int64_t d = a.has(1) ? a.integer(1) : zuvInteger(setting(rt, QStringLiteral("SW_INTMPDEC"), zuvInt(2)));
        if (d > 10 || d < -10)
            throw ZuvError::argument(QStringLiteral("Int_MP: decimale van opsega"));
        return ZuvValue(a.number(0).round(static_cast<int>(d)));
    });
    reg("J_CENAK", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvNumber n = a.number(0);
        if (n.isZero())
            return zuvInt(0);
        return rt.call(QStringLiteral("INT_MP"), {ZuvValue(n / a.number(1))});
    });
    reg("ADDNAVOD", [](ZuvRuntime&, const ZuvArgs& a) {
        const QString& t = a.text(0);
        return ZuvValue(t.contains(QLatin1Char('\'')) ? QLatin1Char('"') + t + QLatin1Char('"')
                                                      : QLatin1Char('\'') + t + QLatin1Char('\''));
    });
    reg("_TABLE", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const QString& t = a.text(0);
        const ZuvValue server = setting(rt, QStringLiteral("CSERVER"), ZuvValue(QStringLiteral("MYSQL")));
        QString name = server.isText() && server.text() == u"MYSQL" ? t.toUpper() : t;
        if (t == u"S_S1" || t == u"S_S2" || t == u"S_S3")
            return ZuvValue(name);
        qsizetype end = name.size();
        while (end > 0 && name[end - 1].isDigit())
            --end;
        if (end > 0 && name[end - 1] == u'_')
            --end;
        return ZuvValue(name.left(end));
    });
    reg("MILLISEC", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const std::int64_t ms = a.integer(0);
        if (ms < 0 || ms > 60000)
            throw ZuvError(QStringLiteral("MilliSec: 0–60000 ms"));
        QElapsedTimer timer;
        timer.start();
        // Slices keep a stop noticed while the run waits.
        while (timer.elapsed() < ms) {
            rt.throwIfCancelled();
            QThread::msleep(static_cast<unsigned long>(std::min<std::int64_t>(10, ms - timer.elapsed())));
        }
        return ZuvValue();
    });
    reg("ARRAY", [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.empty())
            throw ZuvError(QStringLiteral("ARRAY: nedostaje dimenzija"));
        std::vector<std::int64_t> dims;
        std::int64_t product = 1;
        for (size_t i = 0; i < a.size(); ++i) {
            const std::int64_t d = a.integer(i);
            if (d < 0)
                throw ZuvError(QStringLiteral("ARRAY: negativna dimenzija"));
            product *= d;
            if (product > 10000)
                throw ZuvError(QStringLiteral("ARRAY: preveliki niz"));
            dims.push_back(d);
        }
        std::function<ZuvValue(size_t)> build = [&](size_t level) {
            ZuvList items(static_cast<size_t>(dims[level]));
            if (level + 1 < dims.size()) {
                for (ZuvValue& item : items)
                    item = build(level + 1);
            }
            return ZuvValue(zuvNewArray(std::move(items)));
        };
        return build(0);
    });
    reg("ASIZE", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvArray& array = a.array(0);
        const std::int64_t c = a.integer(1);
        if (c < 0 || c > 10000)
            throw ZuvError::argument(QStringLiteral("ASize: dužina van opsega"));
        array->items.resize(static_cast<size_t>(c));
        return ZuvValue(array);
    });
    reg("AFILL", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvArray& array = a.array(0);
        const ZuvValue value = a.arg(1);
        const std::int64_t first = a.has(2) ? a.integer(2) : 1;
        const std::int64_t count = a.has(3) ? a.integer(3) : static_cast<std::int64_t>(array->items.size());
        if (first < 1)
            throw ZuvRangeFailure();
        for (std::int64_t i = first - 1; i < static_cast<std::int64_t>(array->items.size()) && i < first + count - 1; ++i)
            array->items[static_cast<size_t>(i)] = value;
        return ZuvValue(array);
    });
    reg("AINS", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvArray& array = a.array(0);
        const std::int64_t p = a.integer(1);
        if (p < 1 || p > static_cast<std::int64_t>(array->items.size()))
            throw ZuvError::argument(QStringLiteral("AIns: indeks van opsega"));
        array->items.insert(array->items.begin() + (p - 1), ZuvValue());
        array->items.pop_back();
        return ZuvValue(array);
    });
    reg("ADEL", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvArray& array = a.array(0);
        const std::int64_t p = a.integer(1);
        if (p < 1 || p > static_cast<std::int64_t>(array->items.size()))
            throw ZuvError::argument(QStringLiteral("ADel: indeks van opsega"));
        array->items.erase(array->items.begin() + (p - 1));
        array->items.push_back(ZuvValue());
        return ZuvValue(array);
    });
    reg("AEVAL", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvArray array = a.array(0);
        const ZuvValue block = a.at(1);
        const std::int64_t first = a.has(2) ? a.integer(2) : 1;
        const std::int64_t count = a.has(3) ? a.integer(3) : static_cast<std::int64_t>(array->items.size());
        if (first < 1)
            throw ZuvRangeFailure();
        ZuvValue pair[2];
        rt.evalBlockEach(
            block,
            [&](size_t call, ZuvArgs& args) {
                const std::int64_t i = first - 1 + static_cast<std::int64_t>(call);
                if (i >= static_cast<std::int64_t>(array->items.size()) || i >= first + count - 1)
                    return false;
                pair[0] = array->items[static_cast<size_t>(i)];
                pair[1] = zuvInt(i + 1);
                args = ZuvArgs(pair, 2);
                return true;
            },
            [](const ZuvValue&) { return true; });
        return ZuvValue(array);
    });
    reg("CBEVAL", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvValue& x = a.at(0);
        if (x.isBlock())
            return rt.evalBlock(x, a.list(1));
        if (x.isText())
            return rt.expression(x.text());
        return x;
    });
    reg("ISFIELD", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvRecord& record = rt.area().currentRecord();
        return ZuvValue(record && record->contains(zuvUpperName(a.text(0))));
    });

    // ---- dates
    reg("CTOD", [](ZuvRuntime& rt, const ZuvArgs& a) { return ctod(rt, a.arg(0)); });
    reg("D2C", [](ZuvRuntime& rt, const ZuvArgs& a) { return ZuvValue(d2c(rt, a.arg(0), a.flag(1, false))); });
    reg("DTOC", [](ZuvRuntime& rt, const ZuvArgs& a) { return ZuvValue(d2c(rt, a.arg(0))); });
    // Each copy of the handler keeps its own day: a copy wrapped into another runtime shares nothing.
    reg("DATE", [day = ZuvLocalDay()](ZuvRuntime& rt, const ZuvArgs&) mutable {
        return ZuvValue(day.at(QDateTime::currentMSecsSinceEpoch(), rt.timeZone));
    });
    reg("TIME", [](ZuvRuntime& rt, const ZuvArgs&) {
        return ZuvValue(QDateTime::currentDateTimeUtc().toTimeZone(rt.timeZone).time().toString(QStringLiteral("HH:mm")));
    });
    reg("SECONDS", [](ZuvRuntime& rt, const ZuvArgs&) {
        const QTime t = QDateTime::currentDateTimeUtc().toTimeZone(rt.timeZone).time();
        return ZuvValue(ZuvNumber::fromInt(t.msecsSinceStartOfDay(), 3));
    });
    auto datePart = [](int (*part)(const QDate&)) {
        return [part](ZuvRuntime& rt, const ZuvArgs& a) {
            const std::optional<QDate> d = date(rt, a.arg(0));
            return zuvInt(d ? part(*d) : 0);
        };
    };
    reg("YEAR", datePart([](const QDate& d) { return d.year(); }));
    reg("MONTH", datePart([](const QDate& d) { return d.month(); }));
    reg("DAY", datePart([](const QDate& d) { return d.day(); }));
    reg("DOY", datePart([](const QDate& d) { return d.daysInYear(); }));
    reg("LASTDAYOM", datePart([](const QDate& d) { return d.daysInMonth(); }));
    reg("EOM", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const std::optional<QDate> d = date(rt, a.arg(0));
        return d ? ZuvValue(QDate(d->year(), d->month(), d->daysInMonth())) : ZuvValue(kZuvEmptyDate);
    });
    reg("EOY", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const std::optional<QDate> d = date(rt, a.arg(0));
        return d ? ZuvValue(QDate(d->year(), 12, 31)) : ZuvValue(kZuvEmptyDate);
    });
    auto businessYear = [](ZuvRuntime& rt) {
        const QString text = zuvDisplayText(rt.context().get(QStringLiteral("POS_GOD")));
        return static_cast<int>(ZuvNumber::parse(text).toInt());
    };
    reg("DATYEARFIRST", [businessYear](ZuvRuntime& rt, const ZuvArgs&) { return ZuvValue(QDate(businessYear(rt), 1, 1)); });
    reg("DATYEARLAST", [businessYear](ZuvRuntime& rt, const ZuvArgs&) { return ZuvValue(QDate(businessYear(rt), 12, 31)); });
    reg("EMPTYD", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvValue v = a.arg(0);
        if (zuvEmpty(v))
            return ZuvValue(true);
        const std::optional<QDate> d = date(rt, v);
        return ZuvValue(!d || *d <= QDate(1990, 1, 2));
    });
    reg("EMPTY2", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue v = a.arg(0);
        if (v.isDate())
            return ZuvValue(v.date() <= QDate(1990, 1, 1));
        if (zuvEmpty(v))
            return ZuvValue(true);
        return ZuvValue(v.isText() && (v.text().contains(QChar(0xFF)) || v.text().contains(QChar(0xFE))));
    });

    // ---- number formats
    // A plain function, so its calls are made as a built-in's: the site of its STR is the thread's
    // (a site answers only the runtime it was found in, and is found again for another).
    reg("STRZERO", [](ZuvRuntime& rt, const ZuvArgs& a) {
        thread_local ZuvCallSite str(QStringLiteral("STR"));
        const ZuvArgs strArgs(a.begin(), std::min<size_t>(a.size(), 3));
        const ZuvPlainFunction fn = rt.inlineFunction(str);
        // The built-in STR's text is made with its zeros in place of its blanks.
        if (fn == &zuvStr)
            return rt.callInline(str, [](ZuvRuntime&, const ZuvArgs& b) { return zuvStrText<ZuvStrForm::Zeroed>(b); }, strArgs);
        ZuvValue shown = fn ? rt.callInline(str, fn, strArgs) : rt.call(str, strArgs);
        // A program's own STR may give anything: only a text is padded with zeros.
        if (!shown.isText())
            throw ZuvTypeFailure();
        QString s = std::move(shown.mutableText());
        // The trimmed digits with zeros in place of the blanks (after a minus), built in one go:
        // in STR's own text when nothing else shares it; a text with a star (too wide) as it is.
        const QChar* data = s.constData();
        qsizetype begin = leadingSpaces(data, s.size());
        qsizetype end = s.size();
        while (end > begin && data[end - 1].isSpace())
            --end;
        for (qsizetype i = begin; i < end; ++i) {
            if (data[i] == u'*')
                return ZuvValue(std::move(s));
        }
        const bool negative = begin < end && data[begin] == u'-';
        const qsizetype sign = negative ? 1 : 0;
        const qsizetype digits = end - begin - sign;
        const qsizetype zeros = std::max<qsizetype>(s.size() - sign - digits, 0);
        if (s.isDetached()) {
            // STR's own text has its digits at the end already: only the blanks are written over.
            char16_t* o = s.data_ptr().data();
            if (end != s.size())
                std::memmove(o + s.size() - digits, o + begin + sign, size_t(digits) * sizeof(char16_t));
            if (negative)
                *o++ = u'-';
            qsizetype i = 0;
            static constexpr std::uint64_t kFourZeros = 0x0030003000300030ULL;
            for (; i + 4 <= zeros; i += 4)
                std::memcpy(o + i, &kFourZeros, sizeof kFourZeros);
            for (; i < zeros; ++i)
                o[i] = u'0';
            return ZuvValue(std::move(s));
        }
        QString out = zuvUnwrittenText(sign + zeros + digits, sign + zeros + digits);
        QChar* o = out.data();
        if (negative)
            *o++ = QLatin1Char('-');
        o = std::fill_n(o, zeros, QLatin1Char('0'));
        std::copy_n(data + begin + sign, digits, o);
        return ZuvValue(std::move(out));
    });
    reg("STR_Z", [](ZuvRuntime& rt, const ZuvArgs& a) { return ZuvValue(strZ(rt, a)); });
    reg("STR_K", [](ZuvRuntime& rt, const ZuvArgs& a) { return ZuvValue(strK(rt, a)); });
    reg("STR_0", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvValue& n = a.at(0);
        const std::int64_t w = a.has(1) ? a.integer(1) : 16;
        const std::int64_t d = a.has(2) ? a.integer(2) : 2;
        if (zuvNumber(n).isZero())
            return ZuvValue(QString(static_cast<qsizetype>(std::max<std::int64_t>(w, 0)), QLatin1Char(' ')));
        if (zuvTrimLeft(xstr(n, 20, d)).size() > w)
            return ZuvValue(xstr(n, w, 0));
        return ZuvValue(xstr(n, w, d));
    });
    reg("STR_D", [str = ZuvCallSite(QStringLiteral("STR"))](ZuvRuntime& rt, const ZuvArgs& a) mutable {
        const std::int64_t w = a.has(1) ? a.integer(1) : 16;
        const ZuvValue strArgs[] = {a.at(0), zuvInt(10), zuvInt(0)};
        QString s = rt.call(str, ZuvArgs(strArgs, 3)).text();
        s.remove(QLatin1Char(' '));
        return ZuvValue(pad(ZuvValue(s), w, QStringLiteral(" "), true));
    });

    // ---- code-list and AOP lookups
    reg("GET_PP", [](ZuvRuntime& rt, const ZuvArgs& a) { return getPp(rt, a); });
    reg("GGS", [](ZuvRuntime& rt, const ZuvArgs& a) { return ggs(rt, a); });
    reg("SAY_PP", [](ZuvRuntime& rt, const ZuvArgs& a) { return sayPp(rt, a); });
    reg("GET_AOP", [](ZuvRuntime& rt, const ZuvArgs& a) { return getAop(rt, a); });

    rt0.markConstantFunctions({"LEFT", "RIGHT", "SUBSTR", "AT", "RAT", "PADL", "PADR", "PADC", "INT"});
    rt0.markTextPartFunctions();
}

} // namespace zuv
