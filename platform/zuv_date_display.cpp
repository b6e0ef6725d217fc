/*
 * Converts dates between stored forms and dd.MM.yyyy text, makes integer sort keys, and keeps a
 * date field's typing inside a fixed ten-place mask. Values arrive as QDate, QDateTime or text,
 * and text is recognised by its shape. The display and sort paths are lenient and may roll
 * impossible days over, while the parse and validate path accepts real calendar dates only. The
 * mask formatter holds no state: it rebuilds the text from the previous and proposed values on
 * each edit and hands back the previous value to refuse one.
 */
#include "platform/zuv_date_display.h"

#include "platform/app_error.h"

#include <QDateTime>
#include <QRegularExpression>

namespace zuv {

namespace {

const QString kEmptyLegacyDate = QStringLiteral("01.01.1900");

QString display(const QDate& d)
{
    return d.toString(QStringLiteral("dd.MM.yyyy"));
}

bool isDateValue(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime;
}

QDate dateOf(const QVariant& v)
{
    return v.typeId() == QMetaType::QDate ? v.toDate() : v.toDateTime().date();
}

// Day and month beyond their range roll over into the following months, as the legacy date
// arithmetic does (32.01.2024 is 01.02.2024).
QDate rolled(int year, int month, int day)
{
    // Year 0 does not exist for QDate, so it yields an invalid date that callers must test for.
    QDate d(year, 1, 1);
    if (!d.isValid())
        return {};
    // Months are added while the day is still 1, so no month end can clip the result. 31.02.2023
    // goes to 1 February, then 30 days on to 03.03.2023.
    return d.addMonths(month - 1).addDays(day - 1);
}

// After the year only whitespace may follow, with anything behind it, so "05.03.2024 10:15"
// matches and "05.03.2024." does not.
const QRegularExpression& displayPrefix()
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{2})\.(\d{2})\.(\d{4})(\s.*)?$)"),
                                       QRegularExpression::DotMatchesEverythingOption);
    return re;
}

const QRegularExpression& isoPrefix()
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2}))"));
    return re;
}

// Reads ISO 8601 text as a date; a time or zone after the day never shifts the day.
QDate readIso(const QString& text, bool roll)
{
    // The day is cut from the text itself, before any date-time parsing could apply a zone. With
    // roll, 2024-02-30 becomes 01.03.2024; without it the date is invalid.
    const auto m = isoPrefix().match(text);
    if (m.hasMatch()) {
        const int y = m.captured(1).toInt(), mo = m.captured(2).toInt(), d = m.captured(3).toInt();
        if (roll)
            return rolled(y, mo, d);
        return QDate(y, mo, d);
    }
    QDateTime dt = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (dt.isValid())
        return dt.date();
    return QDate::fromString(text, Qt::ISODate);
}

} // namespace

// Rearranges text by shape without checking the calendar: "2024-13-45" becomes "45.13.2024", and
// unrecognised text comes back trimmed. Use zuvValidatedDate where the date must exist.
QString zuvDateOnly(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (isDateValue(value))
        return display(dateOf(value));
    const QString text = value.toString().trimmed();
    if (text.isEmpty())
        return text;
    if (displayPrefix().match(text).hasMatch())
        return text.left(10);
    static const QRegularExpression iso(QStringLiteral(R"(^(\d{4})-(\d{2})-(\d{2})([T\s].*)?$)"),
                                        QRegularExpression::DotMatchesEverythingOption);
    const auto m = iso.match(text);
    if (m.hasMatch())
        return m.captured(3) + u'.' + m.captured(2) + u'.' + m.captured(1);
    return text;
}

// Nothing rolls over here, so 29.02.2023 and year 0000 give nothing.
std::optional<QDate> zuvParseDateOnly(const QString& text)
{
    static const QRegularExpression re(QStringLiteral(R"(^(\d{2})\.(\d{2})\.(\d{4})$)"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int day = m.captured(1).toInt(), month = m.captured(2).toInt(), year = m.captured(3).toInt();
    if (year <= 0)
        return std::nullopt;
    const QDate d(year, month, day);
    if (!d.isValid())
        return std::nullopt;
    return d;
}

QString zuvValidatedDate(const QString& text)
{
    // Normalising first lets ISO text and text with a time through: "2024-03-05T10:00" is returned
    // as "05.03.2024". Empty text does not parse and therefore raises the error.
    const QString d = zuvDateOnly(text);
    if (!zuvParseDateOnly(d))
        throw AppError(QStringLiteral("Datum nije ispravan (dd.MM.yyyy)."));
    return d;
}

QString zuvValidateOrEmptyDate(bool allowEmptyDate, const QString& key, const QString& text)
{
    // Dropping the dots makes an untouched mask count as empty. This test comes first, so where
    // empty dates are allowed DATVAL stays empty too and does not get the legacy date.
    if (allowEmptyDate && QString(text).remove(u'.').trimmed().isEmpty())
        return QString();
    if (key.toUpper() == u"DATVAL" && text.trimmed().isEmpty())
        return kEmptyLegacyDate;
    return zuvValidatedDate(text);
}

// Reverses the placeholder on the way to the screen: in these three fields 01.01.1900 shows as
// empty, in others it shows as a date.
QString zuvDateForField(const QString& key, const QVariant& value)
{
    const QString t = zuvD2c(value);
    const QString upper = key.toUpper();
    if ((upper == u"DATVAL" || upper == u"DATPRIJ" || upper == u"DATPL") && t == kEmptyLegacyDate)
        return QString();
    return t;
}

// Dotted text rolls over, so "32.01.2024" shows as 01.02.2024, but an impossible ISO date such as
// "2024-02-30" is returned as it stands. 1 January 1901 counts as no date.
QString zuvD2c(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    QDate date;
    if (isDateValue(value)) {
        date = dateOf(value);
    } else {
        const QString text = value.toString();
        // Catches zero dates such as "0000-00-00" before they could be returned as unreadable
        // text.
        if (text.isEmpty() || text.startsWith(QStringLiteral("0000")))
            return QString();
        const auto m = displayPrefix().match(text);
        if (m.hasMatch()) {
            date = rolled(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
        } else {
            date = readIso(text, false);
            if (!date.isValid())
                return text;
        }
    }
    if (!date.isValid())
        return QString();
    if (date == QDate(1901, 1, 1))
        return QString();
    return display(date);
}

QString zuvDateTimeDisplay(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (value.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = value.toDateTime();
        return zuvD2c(dt.date()) + u' ' + dt.time().toString(QStringLiteral("HH:mm:ss"));
    }
    if (value.typeId() == QMetaType::QDate)
        return zuvD2c(value) + QStringLiteral(" 00:00:00");
    const QString text = value.toString();
    static const QRegularExpression compact(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})(\d{2})?(\d{2})?(\d{2})?$)"));
    auto m = compact.match(text);
    // The optional groups would also match 10 or 12 digits; the length test leaves just a date or
    // a date with full time. "20240305142530" becomes "05.03.2024 14:25:30".
    if (m.hasMatch() && (text.size() == 8 || text.size() == 14)) {
        QString out = zuvD2c(QString(m.captured(1) + u'-' + m.captured(2) + u'-' + m.captured(3)));
        if (text.size() == 14)
            out += u' ' + m.captured(4) + u':' + m.captured(5) + u':' + m.captured(6);
        return out;
    }
    // Fractions and zone are matched but dropped, with no conversion:
    // "2024-03-05T14:25:30.123+01:00" shows as "05.03.2024 14:25:30".
    static const QRegularExpression iso(QStringLiteral(
        R"(^(\d{4}-\d{2}-\d{2})(?:[T ](\d{2}:\d{2}(?::\d{2})?)(?:[.,]\d+)?(?:Z|[+-]\d{2}:?\d{2})?)?$)"));
    m = iso.match(text);
    if (m.hasMatch()) {
        QString out = zuvD2c(m.captured(1));
        if (!m.captured(2).isEmpty())
            out += u' ' + m.captured(2);
        return out;
    }
    return text;
}

// The key orders like the date itself: 5 March 2024 gives 2024 * 10000 + 3 * 100 + 5 = 20240305.
// Unreadable dates and years up to 1901, which include both placeholders, have no key.
std::optional<int> zuvDateSortKey(const QVariant& value)
{
    if (!value.isValid() || value.isNull())
        return std::nullopt;
    QDate date;
    if (isDateValue(value)) {
        date = dateOf(value);
    } else {
        QString text = value.toString();
        static const QRegularExpression dotted(QStringLiteral(R"(^(\d{2})\.(\d{2})\.(\d{4})(\..*|\s.*)?$)"),
                                               QRegularExpression::DotMatchesEverythingOption);
        static const QRegularExpression eight(QStringLiteral(R"(^(\d{4})(\d{2})(\d{2})$)"));
        // Both forms are rewritten as ISO so that readIso can roll them over, which sorts
        // "32.01.2024" as 20240201, in line with what zuvD2c shows.
        if (auto m = dotted.match(text); m.hasMatch())
            text = m.captured(3) + u'-' + m.captured(2) + u'-' + m.captured(1);
        else if (auto e = eight.match(text); e.hasMatch())
            text = e.captured(1) + u'-' + e.captured(2) + u'-' + e.captured(3);
        date = readIso(text, true);
        if (!date.isValid())
            return std::nullopt;
    }
    if (!date.isValid() || date.year() <= 1901)
        return std::nullopt;
    return date.year() * 10000 + date.month() * 100 + date.day();
}

// ---- the overwrite mask ----

namespace {

constexpr int kPlaces = 10;

// Places 2 and 5 hold the dots; digits are never written there.
bool isDigitPlace(int p)
{
    return p >= 0 && p < kPlaces && p != 2 && p != 5;
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Returns 0 for a part with a blank in it, so look at complete before using the value.
int partValue(const QString& places, int from, int count, bool* complete)
{
    int v = 0;
    *complete = true;
    for (int i = from; i < from + count; ++i) {
        if (!isAsciiDigit(places[i])) {
            *complete = false;
            return 0;
        }
        v = v * 10 + (places[i].unicode() - '0');
    }
    return v;
}

// Judges only parts that are fully typed, so a half-typed date passes. 30.02 is refused even
// before the year is known, and 29.02 once a complete year is not a leap year.
bool acceptable(const QString& places)
{
    bool dayComplete = false, monthComplete = false, yearComplete = false;
    const int day = partValue(places, 0, 2, &dayComplete);
    const int month = partValue(places, 3, 2, &monthComplete);
    const int year = partValue(places, 6, 4, &yearComplete);
    if (dayComplete && (day < 1 || day > 31))
        return false;
    if (monthComplete && (month < 1 || month > 12))
        return false;
    if (dayComplete && monthComplete) {
        // While the year is incomplete, 29.02 stays possible.
        const int y = yearComplete && year >= 1 ? year : 2000;
        // The month is already known to lie in 1 to 12 here, so the date asked for its length is
        // valid.
        if (day > QDate(y, month, 1).daysInMonth())
            return false;
    }
    if (yearComplete && year < 1)
        return false;
    return true;
}

// Where a typed "." (or blank) takes the caret. People type the dots themselves ("31.03.2026"),
// while the mask already stepped over the dot after a complete day or month: a dot typed just
// after that dot is the same dot and keeps the caret at the part's start. A dot after a single
// digit closes the part as written ("1.3.2026" is 01.03.2026).
int dotTarget(QString& places, int pos)
{
    for (int partStart : {3, 6}) {
        if (pos == partStart && isAsciiDigit(places[partStart - 2]) && isAsciiDigit(places[partStart - 3]))
            return pos;
    }
    // A lone 0 is not padded, since 00 is no day or month.
    for (int partStart : {0, 3}) {
        const QChar first = places[partStart];
        const bool onlyFirst = isAsciiDigit(first) && places[partStart + 1] == u' ';
        if (pos > partStart && pos < partStart + 3 && onlyFirst && first != u'0') {
            places[partStart + 1] = first;
            places[partStart] = u'0';
        }
    }
    return pos < 3 ? 3 : pos < 6 ? 6 : kPlaces;
}

} // namespace

// Works out what was typed from the old selection and the new caret, then writes it over the mask.
// With "01.  .    " and the caret at 3, typing 3 proposes "01.3  .    " with the caret at 4; the
// piece between is "3", and the result is "01.3 .    " at its normal length.
ZuvEditValue ZuvDateOverwriteFormatter::formatEditUpdate(const ZuvEditValue& previous, const ZuvEditValue& proposed)
{
    // Same text means that just the caret or selection moved.
    if (previous.text == proposed.text)
        return proposed;
    if (proposed.composing)
        return previous;
    const int a = previous.valid() ? previous.start() : 0;
    const int e = previous.valid() ? previous.end() : 0;
    const int c = proposed.valid() ? proposed.extent : 0;
    QString typed;
    if (a < c && c <= proposed.text.size())
        typed = proposed.text.mid(a, c - a);
    // One foreign character refuses the whole edit, so pasting "2024-03-05" changes nothing, while
    // "05.03.2024" is taken.
    for (QChar ch : typed) {
        if (!isAsciiDigit(ch) && ch != u'.' && !ch.isSpace())
            return previous;
    }

    QString places = QStringLiteral("  .  .    ");
    const QString& old = previous.text;
    // Text already in mask shape keeps its digits at their places, gaps included. Other text has
    // its digits poured in from the left, so "01032024" becomes "01.03.2024".
    if (old.size() == kPlaces && old[2] == u'.' && old[5] == u'.') {
        for (int p = 0; p < kPlaces; ++p) {
            if (isDigitPlace(p) && isAsciiDigit(old[p]))
                places[p] = old[p];
        }
    } else {
        int p = 0;
        for (QChar ch : old) {
            if (!isAsciiDigit(ch))
                continue;
            while (p < kPlaces && !isDigitPlace(p))
                ++p;
            if (p >= kPlaces)
                break;
            places[p++] = ch;
        }
    }
    // A replaced selection is blanked rather than cut out, so later digits do not shift and the
    // dots survive.
    if (a < e) {
        for (int p = a; p < e && p < kPlaces; ++p) {
            if (isDigitPlace(p))
                places[p] = u' ';
        }
    }

    int caret = 0;
    QString digits;
    for (QChar ch : typed) {
        if (isAsciiDigit(ch))
            digits += ch;
    }
    if (typed.isEmpty()) {
        if (a == e) {
            // A caret that moved back means Backspace, otherwise Delete. Both skip dots: Backspace
            // at 3 clears the day's second digit at place 1 and leaves the caret there.
            if (c < a) {
                int p = a - 1;
                while (p >= 0 && !isDigitPlace(p))
                    --p;
                if (p >= 0)
                    places[p] = u' ';
                caret = qBound(0, p, kPlaces);
            } else {
                int p = a;
                while (p < kPlaces && !isDigitPlace(p))
                    ++p;
                if (p < kPlaces)
                    places[p] = u' ';
                caret = qBound(0, p, kPlaces);
            }
        } else {
            caret = qBound(0, a, kPlaces);
        }
    } else {
        int pos = qBound(0, a, kPlaces);
        if (digits.isEmpty()) {
            pos = dotTarget(places, pos);
        } else {
            // Digits overwrite what stands there and step over dots; those beyond the tenth place
            // are dropped.
            for (QChar d : digits) {
                while (pos < kPlaces && !isDigitPlace(pos))
                    ++pos;
                if (pos >= kPlaces)
                    break;
                places[pos++] = d;
            }
            // Stepping over the dot at once puts the caret at 3 after a complete day, the position
            // where dotTarget ignores a dot typed by hand.
            while (pos < kPlaces && !isDigitPlace(pos))
                ++pos;
        }
        // The check waits until the part being typed is finished. Changing 31.12.2024 to
        // 31.03.2024 passes through 31.02.2024 after the 0, which must be tolerated; typing 32 as
        // a day is refused at the 2.
        const int partEnd = a < 3 ? 2 : a < 6 ? 5 : kPlaces;
        if (pos >= partEnd && !acceptable(places))
            return previous;
        caret = qBound(0, pos, kPlaces);
    }

    bool blank = true;
    for (int p = 0; p < kPlaces; ++p) {
        if (isDigitPlace(p) && places[p] != u' ')
            blank = false;
    }
    // A mask without digits becomes empty text, so clearing the last digit leaves no stray dots in
    // the field.
    if (blank)
        return ZuvEditValue{QString(), 0, 0, false};
    return ZuvEditValue{places, caret, caret, false};
}

} // namespace zuv
