/*
 * Registers text, number, date and array functions with the runtime and holds the conversion
 * routines behind them. The constructor runs the base helpers' registration first, then adds its
 * own functions as small lambdas; the longer conversions go on to static members or to the local
 * functions above them. Those routines recurse through nested arrays and lean on ZuvHelpers for
 * number formatting, padding and parsing. Arrays are shared, so some functions change the caller's
 * array in place while others build a new one. Bad input ends in a thrown error, except where a
 * function has a defined empty, nil or fallback result.
 */
#include "legacy/interpreter/zuv_value_helpers.h"

#include "legacy/interpreter/zuv_cp852.h"

#include <QDateTime>
#include <QRegularExpression>

#include <array>

namespace zuv {

namespace {

// In UTF-16 units, and inclusive: REPLICATE and NULL refuse a longer text before allocating it.
constexpr qsizetype kMaxBuiltText = 1000000;

// x2c with named parts of its argument list.
struct X2cOptions
{
    // Used for arrays only. Nil selects the "< 1, 2 >" form; any other value is put around each
    // item that is not an array, inside { }.
    ZuvValue quote;
    bool trim = true;
    // Empty means no padding, which is different from a width of 0.
    std::optional<std::int64_t> width;
    bool trimRight = false;
    bool bracesOnlyForSeveral = false;
    std::optional<std::int64_t> decimals;
    // Longest array text in the "< ... >" form; zero or less lifts the limit.
    std::int64_t max = 70;
};

// Writes one value as text and calls itself for array items. Records, references and objects have
// no text here and raise ZuvError, also when they sit inside an array.
QString x2cValue(ZuvRuntime& rt, const ZuvValue& v, const X2cOptions& o)
{
    QString result;
    switch (v.kind()) {
    case ZuvKind::Nil:
        break;
    case ZuvKind::Text:
        result = o.trimRight ? zuvTrimRight(v.text()) : v.text();
        break;
    case ZuvKind::Number:
        // Without a decimals option the number is written with none, so a fraction is lost; the
        // leading blanks of the field stay only when trim is off.
        result = o.decimals ? ZuvHelpers::xstr(v, 16, *o.decimals) : ZuvHelpers::xstr(v, 10, 0);
        if (o.trim)
            result = result.trimmed();
        break;
    case ZuvKind::Date:
    case ZuvKind::EmptyDate:
        result = ZuvHelpers::d2c(rt, v);
        break;
    case ZuvKind::Logical:
        result = v.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
        break;
    case ZuvKind::Block:
        result = QStringLiteral("Block");
        break;
    case ZuvKind::Array: {
        const auto& items = v.array()->items;
        // With bracesOnlyForSeveral an array of one item is written as the item alone, and an
        // empty array as empty text.
        const bool braces = o.bracesOnlyForSeveral ? items.size() > 1 : true;
        const bool quoted = !o.quote.isNil();
        const QString quote = quoted ? zuvDisplayText(o.quote) : QString();
        QStringList parts;
        for (const ZuvValue& item : items) {
            // Items start from default options: width, decimals and bracesOnlyForSeveral hold for
            // the outermost value only, so a nested array is always written with its braces.
            X2cOptions inner;
            inner.trimRight = o.trimRight;
            inner.max = o.max;
            if (!quoted) {
                parts.append(x2cValue(rt, item, inner));
            } else if (item.isArray()) {
                // The quote goes down to the nested array's own items; the array itself is not
                // quoted, giving {"a", {"b"}} for a double quote.
                inner.quote = o.quote;
                parts.append(x2cValue(rt, item, inner));
            } else {
                parts.append(quote + x2cValue(rt, item, inner) + quote);
            }
        }
        const QString joined = parts.join(QStringLiteral(", "));
        if (!braces) {
            result = joined;
        } else if (quoted) {
            result = QLatin1Char('{') + joined + QLatin1Char('}');
        } else {
            result = QStringLiteral("< ") + joined + QStringLiteral(" >");
            // A joined text that is too long shrinks to its index range: 40 items running past 70
            // characters become "< 1..40 >". The quoted form is never shortened, since its items
            // would be lost.
            if (o.max > 0 && o.max < result.size())
                result = QStringLiteral("< 1..") + QString::number(items.size()) + QStringLiteral(" >");
        }
        break;
    }
    default:
        throw ZuvError(QStringLiteral("X2C: nepodržan tip objekta"));
    }
    // Padding comes after the switch, so it applies to every kind, nil included.
    if (o.width)
        result = ZuvHelpers::pad(ZuvValue(result), *o.width);
    return result;
}

// Reads the options by position; argument 0 is the value itself. Width, decimals and max are read
// only when given, so a missing one keeps the struct's default.
X2cOptions x2cOptions(const ZuvArgs& a)
{
    X2cOptions o;
    o.quote = a.arg(1);
    o.trim = a.flag(2, true);
    if (a.has(3))
        o.width = a.integer(3);
    o.trimRight = a.flag(4, false);
    o.bracesOnlyForSeveral = a.flag(5, false);
    if (a.has(6))
        o.decimals = a.integer(6);
    if (a.has(7))
        o.max = a.integer(7);
    return o;
}

// This table and the two below are indexed by the digit itself, hence the empty entry for 0.
const char16_t* const kUnits[] = {u"", u"jedan", u"dva", u"tri", u"četri", u"pet", u"šest", u"sedam", u"osam", u"devet"};
// The entry for 1 is empty because fnBrsl sends 10 to 19 to teen().
const char16_t* const kTens[] = {u"", u"", u"dvadeset", u"trideset", u"četrdeset", u"pedeset", u"šesdeset",
                                 u"sedamdeset", u"osamdeset", u"devedeset"};
const char16_t* const kHundreds[] = {u"", u"sto", u"dvesta", u"trista", u"četristo", u"petsto", u"šesto",
                                     u"sedamsto", u"osamsto", u"devetsto"};

// Anything but an ASCII digit counts as 0, so the blanks that brsl pads with are passed over like
// zeros.
int digitOf(QChar c)
{
    return c >= u'0' && c <= u'9' ? c.unicode() - u'0' : 0;
}

// Spells 10 to 19 from the units digit. It checks the character itself instead of using digitOf,
// which would turn a wrong one into "deset".
QString teen(QChar unitsDigit)
{
    if (unitsDigit < u'0' || unitsDigit > u'9')
        throw ZuvNumberError(ZuvNumberError::Kind::Format, QStringLiteral("Neispravan broj: ") + unitsDigit);
    const int d = unitsDigit.unicode() - u'0';
    if (d == 0)
        return QStringLiteral("deset");
    if (d == 1)
        return QStringLiteral("jedanaest");
    // The regular rule, unit plus "naest", does not fit 0, 1 and 4; 5 gives "petnaest" by it.
    if (d == 4)
        return QStringLiteral("četrnaest");
    return QString::fromUtf16(kUnits[d]) + QStringLiteral("naest");
}

// Replaces characters by plain letters, pairing each source string with `targets` by position, so
// all of them must keep the same length and order. For example "{" at place 5 becomes "s" and "~"
// at place 9 becomes "c". Characters not in the map stay as they are.
QString bezyu(const QString& text, bool latin, bool keepBrackets)
{
    static const QString targets = QStringLiteral("SCZDCsczdc");
    QHash<QChar, QChar> map;
    const QString seven = QStringLiteral("[]@\\^{}`|~");
    for (int i = 0; i < 10; ++i) {
        // The first three places are "[", "]" and "@"; these stay in the text when keepBrackets is
        // set.
        if (keepBrackets && i < 3)
            continue;
        map.insert(seven[i], targets[i]);
    }
    if (latin) {
        const QString rows[] = {QStringLiteral("ćŹ¦Ń¬ç†§Đź"), QStringLiteral("ŠČŽĐĆšćžđč")};
        // The order of the rows matters: "ć" and "Đ" stand in both, and a later insert replaces
        // the earlier one, so they end as "c" and "D" by the second row.
        for (const QString& row : rows) {
            for (int i = 0; i < 10; ++i)
                map.insert(row[i], targets[i]);
        }
    }
    QString out = text;
    for (QChar& c : out) {
        auto it = map.constFind(c);
        if (it != map.constEnd())
            c = it.value();
    }
    return out;
}

} // namespace

QString ZuvValueHelpers::x2c(ZuvRuntime& rt, const ZuvArgs& a)
{
    return x2cValue(rt, a.arg(0), x2cOptions(a));
}

// Splits seconds into HH:MM:SS by truncating: 3725 gives 1 hour, 125 left, 2 minutes and 5
// seconds, "01:02:05". Hours are not wrapped at 24.
QString ZuvValueHelpers::secTime(const ZuvNumber& n)
{
    const ZuvNumber h = (n / ZuvNumber::fromInt(3600)).truncated();
    const ZuvNumber rest = n - ZuvNumber::fromInt(3600) * h;
    const ZuvNumber m = (rest / ZuvNumber::fromInt(60)).truncated();
    const ZuvNumber s = n - (ZuvNumber::fromInt(3600) * h + ZuvNumber::fromInt(60) * m);
    // The number is written two places wide and its leading blank turned into a zero, 5 to " 5" to
    // "05".
    auto part = [](const ZuvNumber& x) { return ZuvHelpers::xstr(ZuvValue(x), 2).replace(QLatin1Char(' '), QLatin1Char('0')); };
    return part(h) + QLatin1Char(':') + part(m) + QLatin1Char(':') + part(s);
}

// Text not starting with "{" comes back trimmed; braced text becomes an array whose pieces go
// through the same conversion. Leaves are always texts: nothing is turned into a number, date or
// logical.
ZuvValue ZuvValueHelpers::conv2a(const QString& text)
{
    const QString t = text.trimmed();
    if (!t.startsWith(QLatin1Char('{')))
        return ZuvValue(t);
    if (!t.endsWith(QLatin1Char('}')))
        throw ZuvError(QStringLiteral("cConv2a: nedostaje }"));
    // Answered before splitting, so that "{}" has no items rather than going through zuvSplit as
    // an empty text.
    if (t == u"{}")
        return ZuvValue(zuvNewArray());
    ZuvList items;
    for (const QString& piece : zuvSplit(t.mid(1, t.size() - 2)))
        items.push_back(conv2a(piece));
    return ZuvValue(zuvNewArray(std::move(items)));
}

// Writes an array as source-like text, such as {1,"a",.T.}. The value must be an array, since
// array() does not check the kind.
QString ZuvValueHelpers::arrtoc(ZuvRuntime& rt, const ZuvValue& array)
{
    // Counts this level for as long as the call runs; an array that holds itself then ends in a
    // ZuvError instead of endless recursion.
    const ZuvValueNesting nesting;
    QStringList parts;
    for (const ZuvValue& v : array.array()->items) {
        switch (v.kind()) {
        case ZuvKind::Number:
            parts.append(zuvTrimLeft(ZuvHelpers::xstr(v)));
            break;
        case ZuvKind::Text: {
            const QString t = zuvTrimRight(v.text());
            // Double quotes by default, single ones when the text has a double quote inside.
            parts.append(t.contains(QLatin1Char('"')) ? QLatin1Char('\'') + t + QLatin1Char('\'')
                                                      : QLatin1Char('"') + t + QLatin1Char('"'));
            break;
        }
        case ZuvKind::Logical:
            parts.append(v.logical() ? QStringLiteral(".T.") : QStringLiteral(".F."));
            break;
        case ZuvKind::Date:
        case ZuvKind::EmptyDate:
            parts.append(QLatin1Char('\'') + ZuvHelpers::d2c(rt, v) + QLatin1Char('\''));
            break;
        case ZuvKind::Array:
            parts.append(arrtoc(rt, v));
            break;
        default:
            // Nil and the other kinds leave an empty place, so later items keep their position: 1,
            // nil, 3 gives {1,,3}.
            parts.append(QString());
            break;
        }
    }
    return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

// Spells a group of up to three digits, taking each digit's rank from the number of characters
// left. "115" gives "sto", then "petnaest"; "105" gives "sto pet". Digits further left than the
// hundreds add no word, so brsl calls it once for each group.
QString ZuvValueHelpers::fnBrsl(const QString& t)
{
    QStringList words;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const qsizetype n = t.size() - i;
        const int x = digitOf(t[i]);
        if (x == 0)
            continue;
        if (n == 1) {
            words.append(QString::fromUtf16(kUnits[x]));
        } else if (n == 2 && x == 1) {
            words.append(teen(t[i + 1]));
            // teen() has used the units digit too; without this step "15" would end in a second
            // "pet".
            ++i;
        } else if (n == 2) {
            words.append(QString::fromUtf16(kTens[x]));
        } else if (n == 3) {
            words.append(QString::fromUtf16(kHundreds[x]));
        }
    }
    return words.join(QLatin1Char(' '));
}

// Spells an amount in words: sign and hundredths are set aside, the whole part is cut into
// millions, thousands and units, and each group is spelled by fnBrsl and given its noun form.
QString ZuvValueHelpers::brsl(const ZuvArgs& a)
{
    const ZuvValue amount = a.arg(0);
    bool negative = false;
    QString digits;
    if (amount.isNumber()) {
        // A number is spelled in whole dinars, rounded half away from zero as XSTR writes it; only
        // an amount given as text carries its hundredths ("i 56/100").
        negative = amount.number().sign() < 0;
        digits = ZuvHelpers::xstr(ZuvValue(amount.number().abs())).trimmed();
    } else {
        digits = zuvDisplayText(amount).trimmed();
        if (digits.startsWith(QLatin1Char('-'))) {
            negative = true;
            digits.remove(0, 1);
        }
    }
    const QStringList parts = digits.split(QLatin1Char('.'));
    const QString whole = parts[0];
    const QString fraction = parts.size() > 1 ? parts[1] : QString();
    // At most nine digits, so the padded text below is exactly three groups of three; the largest
    // amount is 999999999.
    static const QRegularExpression wholeRe(QStringLiteral("^[0-9]{1,9}$"));
    if (amount.isNil() || !wholeRe.match(whole).hasMatch())
        throw ZuvError(QStringLiteral("BrSl: iznos van podržanog opsega"));
    QString hundredths;
    // "1234.56" gives " i 56/100" and "1234.00" nothing. Digits after the second are cut off, not
    // rounded.
    if (ZuvHelpers::val(ZuvValue(fraction)).sign() > 0)
        hundredths = QStringLiteral(" i ") + fraction.left(2) + QStringLiteral("/100");
    // "1234" becomes five blanks and the digits, which makes the groups "   ", "  1" and "234".
    const QString padded = whole.rightJustified(9, QLatin1Char(' '));
    const QString millions = padded.mid(0, 3);
    const QString thousands = padded.mid(3, 3);
    const QString units = padded.mid(6, 3);
    QString words;
    if (ZuvHelpers::val(ZuvValue(millions)).sign() > 0) {
        const QString w = fnBrsl(millions);
        if (w == u"jedan")
            words += QStringLiteral("milion ");
        else if (w.endsWith(QStringLiteral("jedan")))
            words += w + QStringLiteral(" milion ");
        else
            words += w + QStringLiteral(" miliona ");
    }
    if (ZuvHelpers::val(ZuvValue(thousands)).sign() > 0) {
        const QString w = fnBrsl(thousands);
        // The thousands noun is feminine, so the last word changes: 1 gives "hiljadu", 21 turns
        // "dvadeset jedan" into "dvadeset jedna hiljada", and 2 turns "dva" into "dve hiljade".
        // Cutting two letters leaves the stem in both cases.
        if (w.endsWith(QStringLiteral("jedan"))) {
            words += w == u"jedan" ? QStringLiteral("hiljadu ") : w.left(w.size() - 2) + QStringLiteral("na hiljada ");
        } else if (w.endsWith(QStringLiteral("dva"))) {
            words += w.left(w.size() - 2) + QStringLiteral("ve hiljade ");
        } else if (w.endsWith(QStringLiteral("tri"))) {
            // The ending also matches the word for 4 in kUnits, which takes the same noun form. 12
            // to 14 end in "naest" and fall to the last branch.
            words += w + QStringLiteral(" hiljade ");
        } else {
            words += w + QStringLiteral(" hiljada ");
        }
    }
    if (ZuvHelpers::val(ZuvValue(units)).sign() > 0)
        words += fnBrsl(units);
    // A group's noun ends in a blank, which would stay when the units are zero, as in 2000; the
    // tests on the last word below need it gone.
    words = zuvTrimRight(words);
    if (words.isEmpty())
        words = QStringLiteral("nula");
    const QString currency = a.has(1) ? a.text(1) : QStringLiteral("dinar");
    const bool dinar = currency.toUpper() == u"DINAR";
    // Only a last word "jedan" ends in "an", so 1 and 21 take "dinar", while 11 ("jedanaest")
    // takes "dinara".
    QString result = dinar ? words + (words.endsWith(QStringLiteral("an")) ? QStringLiteral(" dinar ") : QStringLiteral(" dinara ")) + hundredths
                           : words + QLatin1Char(' ') + currency + hundredths;
    // On by default, and it takes the blanks out of the currency and hundredths as well: 5 gives
    // "petdinara".
    if (a.flag(2, true))
        result.remove(QLatin1Char(' '));
    // The characters written here are ones that bezyu turns back into plain "c" and "s".
    if (a.flag(3, false)) {
        result.replace(u'č', u'~');
        result.replace(u'š', u'{');
    }
    if (negative && dinar)
        result.prepend(QStringLiteral("minus"));
    return result;
}

// Turns an ISO date or date-time into an array of a date and a time text. Fewer than ten
// characters or an invalid date raise ZuvError; a missing time gives a blank one.
ZuvValue ZuvValueHelpers::adatetime(ZuvRuntime& rt, const QString& t)
{
    if (t.size() < 10)
        throw ZuvError(QStringLiteral("ADATETIME: neispravan datum"));
    QDate date = QDate::fromString(t.left(10), QStringLiteral("yyyy-MM-dd"));
    if (!date.isValid())
        throw ZuvError(QStringLiteral("Neispravan datum: ") + t.left(10));
    if (t.size() < 19 || t[10] != u'T')
        return ZuvValue(zuvNewArray({ZuvValue(date), ZuvValue(QStringLiteral("  :  :  "))}));
    QString timeText = t.mid(11, 8);
    const QTime time = QTime::fromString(timeText, QStringLiteral("HH:mm:ss"));
    // The zone follows the seconds and an optional fraction: Z, +HH:MM or -HH:MM.
    static const QRegularExpression zoneRe(QStringLiteral("^(?:[.,]\\d+)?(Z|[+-]\\d\\d:?\\d\\d|[+-]\\d\\d)$"));
    const QRegularExpressionMatch zone = zoneRe.match(t.mid(19));
    // Only a valid time with a recognised zone is converted; otherwise date and time stay as
    // written.
    if (time.isValid() && zone.hasMatch()) {
        const QString z = zone.captured(1);
        int offset = 0;
        if (z != u"Z") {
            const QString digits = QString(z).remove(QLatin1Char(':'));
            // The digits keep their sign at place 0, so hours start at 1 and minutes at 3:
            // "+01:30" gives 5400 seconds. For "+01" the minutes are empty text, which toInt reads
            // as 0.
            offset = (z[0] == u'-' ? -1 : 1) * (digits.mid(1, 2).toInt() * 3600 + digits.mid(3, 2).toInt() * 60);
        }
        // Local time is UTC plus the offset, so the offset is subtracted to get back to UTC.
        const QDateTime utc = QDateTime(date, time, QTimeZone::utc()).addSecs(-offset);
        const QDateTime local = utc.toTimeZone(rt.timeZone);
        // The date must be taken again with the time, since the shift can cross midnight: 23:30Z
        // on 31 January is 00:30 on 1 February in a zone one hour ahead.
        date = local.date();
        timeText = local.time().toString(QStringLiteral("HH:mm:ss"));
    }
    return ZuvValue(zuvNewArray({ZuvValue(date), ZuvValue(timeText)}));
}

ZuvValueHelpers::ZuvValueHelpers(ZuvRuntime& runtime)
    : m_helpers(runtime)
{
    m_helpers.registerAll();
    // The functions passed in capture nothing and get the runtime as an argument at each call, so
    // they do not depend on this object.
    auto reg = [&runtime](const char* name, auto fn) { runtime.registerFunction(QString::fromLatin1(name), std::move(fn)); };

    reg("REPLICATE", [](ZuvRuntime&, const ZuvArgs& a) {
        if (a.size() != 2 || !a[0].isText() || !a[1].isNumber())
            throw ZuvError::argument(QStringLiteral("Replicate: očekivani su string i broj ponavljanja"));
        const std::int64_t n = zuvInteger(a[1]);
        // Zero and negative counts give empty text, not an error.
        if (n < 1)
            return ZuvValue(QString());
        if (a[0].text().size() * n > kMaxBuiltText)
            throw ZuvError(QStringLiteral("Replicate: prevelik rezultat"));
        return ZuvValue(a[0].text().repeated(static_cast<qsizetype>(n)));
    });
    reg("ADATETIME", [](ZuvRuntime& rt, const ZuvArgs& a) { return adatetime(rt, a.text(0)); });
    reg("CHR", [](ZuvRuntime&, const ZuvArgs& a) {
        const std::int64_t n = a.integer(0);
        // Also keeps the index into the table of letters in range.
        if (n < 0 || n > 255)
            throw ZuvError::argument(QStringLiteral("CHR: očekivan bajt"));
        // Report programs end every line with CHR(13) + CHR(10): each of the 256 one-letter texts
        // is kept once, and a result points at it instead of allocating.
        static const std::array<char16_t, 256> letters = [] {
            std::array<char16_t, 256> all{};
            for (int b = 0; b < 256; ++b)
                all[static_cast<size_t>(b)] = cp852ToUnicode(static_cast<quint8>(b));
            return all;
        }();
        // fromRawData does not copy: the text points into the static table, which has to outlive
        // every result. QString makes its own copy before such a text is changed.
        return ZuvValue(QString::fromRawData(reinterpret_cast<const QChar*>(&letters[static_cast<size_t>(n)]), 1));
    });
    reg("ASC", [](ZuvRuntime&, const ZuvArgs& a) {
        const QString& t = a.text(0);
        // The cast keeps bytes from 128 up positive where char is signed. Empty text gives 0, the
        // same as CHR(0).
        return zuvInt(t.isEmpty() ? 0 : static_cast<unsigned char>(encode852(QStringView(t).left(1)).at(0)));
    });
    reg("ARRTOC", [](ZuvRuntime& rt, const ZuvArgs& a) {
        // Called for its own handling of the argument, with the result dropped, because arrtoc
        // reads the value as an array without testing it.
        a.array(0);
        return ZuvValue(arrtoc(rt, a[0]));
    });
    reg("CCONV2A", [](ZuvRuntime&, const ZuvArgs& a) { return conv2a(a.text(0)); });
    reg("X2C", [](ZuvRuntime& rt, const ZuvArgs& a) { return ZuvValue(x2c(rt, a)); });
    // Converts text to the type named by a letter in either case. "L" and "A" evaluate the text as
    // an expression, and "A" hands back whatever kind that gives; an unknown or missing letter
    // returns the text unchanged.
    reg("C2X", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const QString& t = a.text(0);
        const QString type = a.has(1) ? zuvDisplayText(a[1]).toUpper() : QString();
        if (type == u"N")
            return ZuvValue(ZuvHelpers::val(ZuvValue(t)));
        if (type == u"L")
            return ZuvValue(zuvTruth(rt.expression(t)));
        if (type == u"D") {
            const std::optional<QDate> d = ZuvHelpers::date(rt, ZuvValue(t));
            // Text that gives no date becomes nil, not the empty date.
            return d ? ZuvValue(*d) : ZuvValue();
        }
        if (type == u"A")
            return rt.expression(t);
        return ZuvValue(t);
    });
    reg("BRSL", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(brsl(a)); });
    reg("FN_BRSL", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(fnBrsl(a.text(0))); });
    reg("SECTOTIME", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(secTime(a.number(0))); });
    reg("SEC2TIME", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvNumber n = a.number(0);
        // One day is added to a negative value, so -60 becomes 86340, "23:59:00".
        return ZuvValue(secTime(n.sign() < 0 ? n + ZuvNumber::fromInt(86400) : n));
    });
    reg("TIME2SEC", [](ZuvRuntime&, const ZuvArgs& a) {
        // Padding to eight places lets a short text be cut at fixed positions. The separators at
        // places 2 and 5 are not looked at; "01:02:05" gives 3725.
        const QString t = a.text(0).leftJustified(8, QLatin1Char(' '));
        const ZuvNumber h = ZuvHelpers::val(ZuvValue(t.mid(0, 2)));
        const ZuvNumber m = ZuvHelpers::val(ZuvValue(t.mid(3, 2)));
        const ZuvNumber s = ZuvHelpers::val(ZuvValue(t.mid(6, 2)));
        return ZuvValue(h * ZuvNumber::fromInt(3600) + m * ZuvNumber::fromInt(60) + s);
    });
    reg("A_ADD", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvArray& target = a.array(0);
        // The list is copied first because both arguments may be the same array, and inserting a
        // vector's own range into itself is not allowed.
        const ZuvList copy = a.array(1)->items;
        target->items.insert(target->items.end(), copy.begin(), copy.end());
        // The result is the first array itself, not a copy; every holder sees the added items.
        return ZuvValue(target);
    });
    reg("A_INS", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvArray& target = a.array(0);
        const std::int64_t p = a.integer(1);
        // Positions count from 1, and size + 1 appends: an array of two items accepts 1 to 3.
        if (p < 1 || p > static_cast<std::int64_t>(target->items.size()) + 1)
            throw ZuvError::argument(QStringLiteral("A_INS indeks van opsega"));
        target->items.insert(target->items.begin() + (p - 1), a.arg(2));
        return ZuvValue();
    });
    // Builds a new array by deletions, insertions, replacements and moves, in that order; the
    // source's own list is left alone. From {a,b,c}, deleting 2 gives {a,c}, inserting {1,x} gives
    // {x,a,c}, replacing {3,y} gives {x,a,y}, and moving {1,3} gives {a,y,x}.
    reg("ADI", [](ZuvRuntime&, const ZuvArgs& a) {
        const ZuvArray& source = a.array(0);
        auto list = [&](size_t i) { return a.has(i) ? a.array(i)->items : ZuvList(); };
        // Deletions use the source's numbering, so their order and repeats do not matter; entries
        // that are not numbers or match no position are ignored. The later steps count positions
        // in the result as it stands at that moment.
        const ZuvList deletions = list(1);
        ZuvList r;
        for (size_t i = 0; i < source->items.size(); ++i) {
            bool deleted = false;
            for (const ZuvValue& d : deletions)
                deleted = deleted || (d.isNumber() && d.number() == ZuvNumber::fromInt(static_cast<std::int64_t>(i + 1)));
            if (!deleted)
                r.push_back(source->items[i]);
        }
        // Returns a reference into the pair's own list, good while the pair is held. Items past
        // the second are ignored.
        auto pairOf = [](const ZuvValue& pair) -> const ZuvList& {
            if (!pair.isArray() || pair.array()->items.size() < 2)
                throw ZuvTypeFailure();
            return pair.array()->items;
        };
        for (const ZuvValue& pair : list(2)) {
            const ZuvList& items = pairOf(pair);
            const std::int64_t p = zuvInteger(items[0]);
            if (p < 1 || p > static_cast<std::int64_t>(r.size()) + 1)
                throw ZuvRangeFailure();
            r.insert(r.begin() + (p - 1), items[1]);
        }
        for (const ZuvValue& pair : list(3)) {
            const ZuvList& items = pairOf(pair);
            const std::int64_t p = zuvInteger(items[0]);
            if (p < 1 || p > static_cast<std::int64_t>(r.size()))
                throw ZuvRangeFailure();
            r[static_cast<size_t>(p - 1)] = items[1];
        }
        for (const ZuvValue& pair : list(4)) {
            const ZuvList& items = pairOf(pair);
            const std::int64_t p = zuvInteger(items[0]);
            if (p < 1 || p > static_cast<std::int64_t>(r.size()))
                throw ZuvRangeFailure();
            // Copied before the erase, which destroys the element.
            ZuvValue moved = r[static_cast<size_t>(p - 1)];
            r.erase(r.begin() + (p - 1));
            const std::int64_t q = zuvInteger(items[1]);
            // Checked against the shortened list, so the highest target is the length before the
            // move.
            if (q < 1 || q > static_cast<std::int64_t>(r.size()) + 1)
                throw ZuvRangeFailure();
            r.insert(r.begin() + (q - 1), moved);
        }
        return ZuvValue(zuvNewArray(std::move(r)));
    });
    // Gives the blank value of a type letter; the length counts only for "C" and "M". Letters not
    // handled here give nil.
    reg("NULL", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const QString type = zuvDisplayText(a.at(0)).toUpper();
        const std::int64_t n = a.has(1) ? a.integer(1) : 0;
        if (type == u"C" || type == u"M") {
            if (n < 0 || n > kMaxBuiltText)
                throw ZuvError::argument(QStringLiteral("NULL: dužina van opsega"));
            return ZuvValue(QString(static_cast<qsizetype>(n), QLatin1Char(' ')));
        }
        if (type == u"N" || type == u"V" || type == u"F")
            return zuvInt(0);
        if (type == u"L")
            return ZuvValue(false);
        // A new array for each call: a shared one would carry one caller's changes to the next.
        if (type == u"A")
            return ZuvValue(zuvNewArray());
        if (type == u"B")
            return rt.expression(QStringLiteral("{|| NIL}"));
        return ZuvValue();
    });
    reg("ISFNEXEC", [](ZuvRuntime& rt, const ZuvArgs& a) {
        // Read before the call, so it is ready for each handler; .F. when not given.
        const ZuvValue fallback = a.arg(1, ZuvValue(false));
        try {
            return rt.call(QStringLiteral("CBEVAL"), {a.arg(0)});
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            // Step, depth and nesting limits pass on: they end the work, not the expression.
            if (e.kind() == ZuvError::Kind::Budget)
                throw;
            return fallback;
        } catch (const ZuvNumberError& e) {
            // A number that could not be parsed passes on; other number errors give the fallback.
            if (e.kind() == ZuvNumberError::Kind::Format)
                throw;
            return fallback;
        } catch (const ZuvTypeFailure&) {
            return fallback;
        } catch (const ZuvRangeFailure&) {
            return fallback;
        }
    });
    // Shows the place in the current area. Record 5 of 20 gives "(5/20)" when the first flag is
    // off, "( 25.0 % )" by default and "( 25.0 % - 5/20 )" with the third argument set.
    reg("STAT_DO", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvArea& area = rt.area();
        const std::int64_t k = area.recno;
        const std::int64_t c = area.rowCount();
        if (!a.flag(0, true)) {
            const QString t = QStringLiteral("(%1/%2)").arg(k).arg(c);
            return ZuvValue(a.has(1) ? ZuvHelpers::pad(ZuvValue(t), a.integer(1)) : t);
        }
        // An area without rows shows 0 percent instead of dividing by zero.
        const ZuvNumber q = c == 0 ? ZuvNumber::fromInt(0) : ZuvNumber::fromInt(k * 100) / ZuvNumber::fromInt(c);
        const QString t = QStringLiteral("( ") + zuvTrimLeft(ZuvHelpers::xstr(ZuvValue(q), 6, 1)) + QStringLiteral(" %");
        if (a.flag(2, false))
            return ZuvValue(ZuvHelpers::pad(ZuvValue(t + QStringLiteral(" - %1/%2 )").arg(k).arg(c)), 30));
        return ZuvValue(ZuvHelpers::pad(ZuvValue(t + QStringLiteral(" )")), 12));
    });
    reg("RET_XVAL", [](ZuvRuntime& rt, const ZuvArgs& a) {
        const ZuvValue v = a.arg(0);
        // Tested here first, because x2cValue would write a block as "Block".
        if (v.isBlock())
            return ZuvValue(QStringLiteral("<code block>"));
        if (v.isArray()) {
            X2cOptions o;
            // The limit follows the NCOL_MAX setting, less 4: with the default of 80, an array
            // text longer than 76 shrinks to its index range.
            o.max = zuvInteger(ZuvHelpers::setting(rt, QStringLiteral("NCOL_MAX"), zuvInt(80))) - 4;
            return ZuvValue(x2cValue(rt, v, o));
        }
        if (v.isNumber())
            return ZuvValue(ZuvHelpers::xstr(v));
        return ZuvValue(x2cValue(rt, v, X2cOptions()));
    });
    reg("BEZYU", [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(bezyu(a.text(0), a.flag(1, true), a.flag(2, false))); });

    // These three read nothing but their arguments and change nothing. Functions that use the
    // area, settings or time zone, or that return a new array, do not belong in this list.
    runtime.markConstantFunctions({"CHR", "ASC", "REPLICATE"});
}

} // namespace zuv
