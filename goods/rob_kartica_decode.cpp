/*
 * Turns the bytes of a reply straight into movement rows, without building a JSON tree. The bytes
 * are checked as UTF-8, then a Reader walks the outer object, its lists and their rows, and a
 * sorted key table says which field each key fills and how it is read. Spans point into the
 * caller's bytes and become strings or numbers only when a field is set. A cache that lives for
 * one list spares that work for repeated texts and key names. Any step that returns false ends the
 * reading, and the reply as a whole then gives no result.
 */
#include "goods/rob_kartica_decode.h"

#include "platform/zuv_json_number.h"
#include "ui/table/zuv_table_decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace zuv {

namespace {

// How a field takes its value: the text as it stands, the text without blanks at its ends, or a
// decimal number.
enum class Kind : quint8 { Text, Trimmed, Number };

// The fields of a movement: the texts first, then the numbers, in RobKarticaRow's order.
constexpr int kTextCount = 17;
// Fields 0 to 16 are texts and 17 to 27 numbers. The split at kTextCount picks the member table,
// so a new text field moves the index of every number field.
constexpr int kFieldCount = 28;

// Indexed by Key::field, so the order here must match the field numbers in keys().
QString RobKarticaRow::* const kTexts[kTextCount] = {
    &RobKarticaRow::sifra,         &RobKarticaRow::vrsta,         &RobKarticaRow::magacin,    &RobKarticaRow::broj,
    &RobKarticaRow::dokument,      &RobKarticaRow::datum,         &RobKarticaRow::dtLast,     &RobKarticaRow::brojDok,
    &RobKarticaRow::partner,       &RobKarticaRow::nalog,         &RobKarticaRow::eracInvoiceId, &RobKarticaRow::eracDirection,
    &RobKarticaRow::eracBrdok,     &RobKarticaRow::eracPartner,   &RobKarticaRow::eracPib,    &RobKarticaRow::eracEserv,
    &RobKarticaRow::eracStatus};
// Indexed by Key::field less kTextCount: "cena" is field 20, and 20 - 17 = 3 is its place here.
ZuvNumber RobKarticaRow::* const kNumbers[kFieldCount - kTextCount] = {
    &RobKarticaRow::ulaz,      &RobKarticaRow::izlaz,    &RobKarticaRow::stanje,    &RobKarticaRow::cena,
    &RobKarticaRow::duguje,    &RobKarticaRow::potrazuje, &RobKarticaRow::saldo,    &RobKarticaRow::rucUlaz,
    &RobKarticaRow::rucIzlaz,  &RobKarticaRow::rabatUlaz, &RobKarticaRow::rabatIzlaz};

// A key of a row: the field it fills, its rank among the field's keys (0 wins) and its reading.
struct Key
{
    // Lower case, since readRow lowers a key before it asks for it.
    std::string_view name;
    quint8 field;
    // With "duguje" at 0 and "dug" at 1, "duguje" wins whichever of the two comes first in the
    // row.
    quint8 rank;
    Kind kind;
};

// The keys RobKarticaRow::fromJson reads, sorted by name for the look-up.
const std::array<Key, 38>& keys()
{
    // Built and sorted once, at the first call; later calls share the same table.
    static const std::array<Key, 38> sorted = [] {
        // The size 38 must equal the number of entries. A larger one would still compile and leave
        // nameless keys that point at field 0.
        std::array<Key, 38> k{{{"sifra", 0, 0, Kind::Text},
                               {"vrsta", 1, 0, Kind::Text},
                               {"magacin", 2, 0, Kind::Text},
                               {"sifoj", 2, 1, Kind::Text},
                               {"broj", 3, 0, Kind::Text},
                               {"dokument", 4, 0, Kind::Trimmed},
                               {"dok", 4, 1, Kind::Trimmed},
                               {"datum", 5, 0, Kind::Trimmed},
                               {"dt_last", 6, 0, Kind::Text},
                               {"broj_dok", 7, 0, Kind::Trimmed},
                               {"brdok", 7, 1, Kind::Trimmed},
                               {"partner", 8, 0, Kind::Text},
                               {"pospar", 8, 1, Kind::Text},
                               {"nalog", 9, 0, Kind::Text},
                               {"erac_invoice_id", 10, 0, Kind::Trimmed},
                               {"erac_direction", 11, 0, Kind::Trimmed},
                               {"erac_brdok", 12, 0, Kind::Trimmed},
                               {"erac_partner", 13, 0, Kind::Trimmed},
                               {"erac_pib", 14, 0, Kind::Trimmed},
                               {"erac_eserv", 15, 0, Kind::Trimmed},
                               {"erac_status", 16, 0, Kind::Trimmed},
                               {"ulaz", 17, 0, Kind::Number},
                               {"izlaz", 18, 0, Kind::Number},
                               {"stanje", 19, 0, Kind::Number},
                               {"cena", 20, 0, Kind::Number},
                               {"duguje", 21, 0, Kind::Number},
                               {"dug", 21, 1, Kind::Number},
                               {"potrazuje", 22, 0, Kind::Number},
                               {"pot", 22, 1, Kind::Number},
                               {"saldo", 23, 0, Kind::Number},
                               {"ruc_ulaz", 24, 0, Kind::Number},
                               {"ruc_u", 24, 1, Kind::Number},
                               {"ruc_izlaz", 25, 0, Kind::Number},
                               {"ruc_i", 25, 1, Kind::Number},
                               {"rabat_ulaz", 26, 0, Kind::Number},
                               {"rab_u", 26, 1, Kind::Number},
                               {"rabat_izlaz", 27, 0, Kind::Number},
                               {"rab_i", 27, 1, Kind::Number}}};
        // findKey searches by halves, so this order is a must; the list above is kept by field
        // only for reading.
        std::sort(k.begin(), k.end(), [](const Key& a, const Key& b) { return a.name < b.name; });
        return k;
    }();
    return sorted;
}

// Gives the key's entry, or null for a name that fills no field. The entry belongs to the static
// table, so the pointer may be kept, as TextCache does.
const Key* findKey(std::string_view name)
{
    const auto& k = keys();
    const auto it = std::lower_bound(k.begin(), k.end(), name, [](const Key& a, std::string_view n) { return a.name < n; });
    // lower_bound stops at the first name not below the wanted one, so equality has to be tested:
    // "do" would stop at "dok".
    return it != k.end() && it->name == name ? &*it : nullptr;
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// A JSON string's text between its quotes, escapes resolved.
QString decodeEscaped(const char* b, const char* e)
{
    // Relies on Reader::string having checked every escape: nothing here tests for a cut-off or
    // unknown one.
    QString out;
    const char* run = b;
    // Text between escapes is copied in one piece, from the end of the last escape up to the given
    // place.
    const auto flush = [&](const char* to) {
        if (to > run)
            out += QString::fromUtf8(run, to - run);
    };
    for (const char* q = b; q < e;) {
        if (*q != '\\') {
            ++q;
            continue;
        }
        flush(q);
        const char c = q[1];
        q += 2;
        switch (c) {
        case 'b': out += u'\b'; break;
        case 'f': out += u'\f'; break;
        case 'n': out += u'\n'; break;
        case 'r': out += u'\r'; break;
        case 't': out += u'\t'; break;
        case 'u':
            out += QChar(char16_t((hexValue(q[0]) << 12) | (hexValue(q[1]) << 8) | (hexValue(q[2]) << 4) | hexValue(q[3])));
            q += 4;
            break;
        default: out += QLatin1Char(c); break; // '"', '\\', '/'
        }
        run = q;
    }
    flush(e);
    return out;
}

// A piece of the reply's bytes, without its quotes when it is a string. It owns nothing, so it is
// good only while those bytes live.
struct Span
{
    const char* begin = nullptr;
    const char* end = nullptr;
    // Set when a backslash was met; without one the bytes are plain UTF-8 and need no unescaping.
    bool escaped = false;
    QString text() const { return escaped ? decodeEscaped(begin, end) : QString::fromUtf8(begin, end - begin); }
};

// A strict reader of the JSON grammar over the bytes; every step says whether the text was
// well formed, so that anything doubtful goes to the general reader.
class Reader
{
public:
    // After a failed step the position is not put back, so a caller must give up and not try
    // another reading from there.
    Reader(const char* b, const char* e)
        : p(b)
        , end(e)
    {}

    void ws()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }
    bool eat(char c)
    {
        ws();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    // Looks at the next byte after blanks without taking it. The end gives a zero character, which
    // begins no value, so number() then refuses it.
    char next()
    {
        ws();
        return p < end ? *p : '\0';
    }
    bool atEnd()
    {
        ws();
        return p == end;
    }

    // Reads a string and leaves the position after its closing quote. It only checks the escapes;
    // Span::text resolves them later, if the value is wanted at all.
    bool string(Span& s)
    {
        if (!eat('"'))
            return false;
        s.begin = p;
        s.escaped = false;
        while (p < end) {
            const unsigned char c = static_cast<unsigned char>(*p);
            if (c == '"') {
                s.end = p++;
                return true;
            }
            // JSON allows control characters in a string only as escapes.
            if (c < 0x20)
                return false;
            if (c == '\\') {
                s.escaped = true;
                if (++p >= end)
                    return false;
                if (*p == 'u') {
                    // The position is on the "u", so five bytes must be left: the letter and its
                    // four digits.
                    if (end - p < 5)
                        return false;
                    for (int i = 1; i <= 4; ++i)
                        if (hexValue(p[i]) < 0)
                            return false;
                    // Moves to the last hex digit; the common step at the loop's end then goes
                    // past it.
                    p += 4;
                } else if (std::string_view("\"\\/bfnrt").find(*p) == std::string_view::npos) {
                    return false;
                }
            }
            ++p;
        }
        return false;
    }

    // Follows JSON's number form: no plus sign in front, no leading zeros, a digit on both sides
    // of the point.
    bool number(Span& s)
    {
        ws();
        s.begin = p;
        if (p < end && *p == '-')
            ++p;
        // A leading zero stands alone. Of "012" only "0" is taken, and the caller then fails on
        // the "1" where it needs a comma or a bracket.
        if (p < end && *p == '0') {
            ++p;
        } else if (p < end && *p >= '1' && *p <= '9') {
            while (p < end && isDigit(*p))
                ++p;
        } else {
            return false;
        }
        if (p < end && *p == '.') {
            ++p;
            if (!(p < end && isDigit(*p)))
                return false;
            while (p < end && isDigit(*p))
                ++p;
        }
        if (p < end && (*p == 'e' || *p == 'E')) {
            ++p;
            if (p < end && (*p == '+' || *p == '-'))
                ++p;
            if (!(p < end && isDigit(*p)))
                return false;
            while (p < end && isDigit(*p))
                ++p;
        }
        s.end = p;
        return true;
    }

    bool literal(std::string_view word)
    {
        ws();
        // The length is cut to what is left, so a word broken off at the end compares unequal and
        // nothing is read past it.
        if (std::string_view(p, std::min<size_t>(end - p, word.size())) != word)
            return false;
        p += word.size();
        return true;
    }

    // Checks a value in full while passing over it, so a fault in a part nobody wants still
    // refuses the reply.
    bool skipValue(int depth = 0)
    {
        // The method calls itself for each level, so the limit bounds the stack: a value more than
        // 64 levels inside the skipped one is refused.
        if (depth > 64)
            return false;
        Span s;
        switch (next()) {
        case '"': return string(s);
        case 't': return literal("true");
        case 'f': return literal("false");
        case 'n': return literal("null");
        case '[':
            ++p;
            if (eat(']'))
                return true;
            // A comma must be followed by another value. In "[1,]" the next call meets "]", which
            // begins no value, and returns false.
            do {
                if (!skipValue(depth + 1))
                    return false;
            } while (eat(','));
            return eat(']');
        case '{':
            ++p;
            if (eat('}'))
                return true;
            do {
                if (!string(s) || !eat(':') || !skipValue(depth + 1))
                    return false;
            } while (eat(','));
            return eat('}');
        default: return number(s);
        }
    }

    const char* p;
    const char* end;
};

// Well-formed UTF-8 throughout (no overlong forms, surrogates or values above U+10FFFF), as the
// general reader demands.
bool validUtf8(const unsigned char* p, const unsigned char* end)
{
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        int more = 0;
        char32_t c = 0;
        // The top bits of the lead byte tell how many bytes follow; a stray continuation byte fits
        // none of the forms and is refused.
        if ((*p & 0xE0) == 0xC0) {
            more = 1;
            c = *p & 0x1F;
        } else if ((*p & 0xF0) == 0xE0) {
            more = 2;
            c = *p & 0x0F;
        } else if ((*p & 0xF8) == 0xF0) {
            more = 3;
            c = *p & 0x07;
        } else {
            return false;
        }
        // The lead byte and its followers must all lie before the end.
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            // Each follower adds six bits: C4 8D gives 4, then 4 * 64 + 13 = 269, which is U+010D.
            c = (c << 6) | (p[i] & 0x3F);
        }
        // The least value each length may carry, indexed by the number of followers. C0 AF would
        // give 0x2F in two bytes, below 0x80, and is refused as overlong.
        static constexpr char32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
        if (c < kLeast[more] || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
            return false;
        p += more + 1;
    }
    return true;
}

double toDouble(const Span& s)
{
    double d = 0;
    // from_chars ignores the locale, so the point is the decimal mark on every system.
    std::from_chars(s.begin, s.end, d);
    return d;
}

// A number written as text: blanks around it left out, "," read as ".", else 0.
ZuvNumber textNumber(const Span& s)
{
    constexpr qsizetype kShort = 64;
    const char* b = s.begin;
    const char* e = s.end;
    // The usual case, short plain ASCII, is handled in a buffer on the stack without making a
    // string. The length test also keeps the loop below inside that buffer.
    if (!s.escaped && e - b <= kShort && std::all_of(b, e, [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        const auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
        while (b < e && blank(*b))
            ++b;
        while (e > b && blank(e[-1]))
            --e;
        char16_t buffer[kShort];
        qsizetype n = 0;
        for (const char* q = b; q < e; ++q)
            buffer[n++] = *q == ',' ? u'.' : char16_t(*q);
        // Text that is no number, an empty one included, gives 0 and does not refuse the row. For
        // " 12,5 " the parser is given "12.5".
        return zuvTryParseNumber(QStringView(buffer, n)).value_or(ZuvNumber::fromInt(0));
    }
    // Escaped, long or non-ASCII text takes the same steps through a QString, whose trimmed() also
    // knows the blanks outside ASCII.
    QString t = s.text().trimmed();
    t.replace(u',', u'.');
    return zuvTryParseNumber(t).value_or(ZuvNumber::fromInt(0));
}

// What stood in the JSON, as against Kind, which is what the field wants.
enum class Value { String, Number, True, False, Null };

// The text last read for each text field: a card repeats its article, kind, warehouse, document
// name and date on row after row, and those rows then share one string.
struct TextCache
{
    struct Entry
    {
        // Points into the reply's bytes, so the cache must not outlive them.
        const char* begin = nullptr;
        // No text has size -1, so an unused entry matches nothing, not even an empty string.
        qsizetype size = -1;
        quint8 kind = 0xFF;
        QString text;
    };
    std::array<Entry, kTextCount> entries;
    // The keys of the row before, by their place: rows mostly repeat them in the same order.
    struct Name
    {
        std::string lowered;
        // Null for a name that fills no field. That answer is remembered too, so unwanted keys are
        // not searched for again in each row.
        const Key* key = nullptr;
    };
    // Keys past the 48th place of a row are still read, each by its own search.
    std::array<Name, 48> names;
};

// Puts one value into the field its key names. The value is never null here, as readRow passes
// nulls over.
void assign(RobKarticaRow& row, const Key& key, Value kind, const Span& s, TextCache& cache)
{
    if (key.kind == Kind::Number) {
        ZuvNumber& n = row.*kNumbers[key.field - kTextCount];
        switch (kind) {
        case Value::String: n = textNumber(s); break;
        case Value::Number: n = ZuvNumber::fromDouble(toDouble(s)); break;
        default: n = ZuvNumber::fromInt(0); break; // true or false is no number
        }
        return;
    }
    QString& t = row.*kTexts[key.field];
    TextCache::Entry& last = cache.entries[key.field];
    const qsizetype size = s.end - s.begin;
    // Compares the raw bytes, before any decoding. Equal bytes read the same way give equal text,
    // and the copy then shares the earlier string's data.
    if (kind == Value::String && last.size == size && last.kind == quint8(key.kind) && std::equal(s.begin, s.end, last.begin)) {
        t = last.text;
        return;
    }
    switch (kind) {
    case Value::String: t = s.text(); break;
    // A text field may come as a bare number, which is then written out as text.
    case Value::Number: t = zuvJsonNumberText(toDouble(s)); break;
    case Value::True: t = QStringLiteral("true"); break;
    default: t = QStringLiteral("false"); break;
    }
    if (key.kind == Kind::Trimmed)
        t = t.trimmed();
    // Only strings are remembered: a bare number could have the same bytes as a quoted text and
    // yet give a different one.
    if (kind == Value::String)
        last = {s.begin, size, quint8(key.kind), t};
}

// Reads one object into the row. Fields whose keys are missing or null keep the values the row
// came with.
bool readRow(Reader& r, RobKarticaRow& row, TextCache& cache)
{
    if (!r.eat('{'))
        return false;
    if (r.eat('}'))
        return true;
    // The best rank met so far for each field; 0xFF stands for none, so a first key of any rank
    // gets in.
    std::array<quint8, kFieldCount> best;
    best.fill(0xFF);
    char lowered[32];
    size_t place = 0;
    do {
        Span name;
        if (!r.string(name) || !r.eat(':'))
            return false;
        // The keys lower-cased, as the general reader does for every row.
        const Key* key = nullptr;
        const qsizetype length = name.end - name.begin;
        // Names that are escaped, outside ASCII or longer than the buffer take the slower way
        // through QString.
        bool plain = !name.escaped && length <= qsizetype(sizeof lowered);
        for (qsizetype i = 0; plain && i < length; ++i) {
            const char c = name.begin[i];
            plain = static_cast<unsigned char>(c) < 0x80;
            lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        if (plain) {
            const std::string_view name(lowered, size_t(length));
            TextCache::Name* before = place < cache.names.size() ? &cache.names[place] : nullptr;
            // An empty name equals an unused place, whose key is null, and that is right since no
            // key in the table has an empty name.
            if (before && before->lowered == name) {
                key = before->key;
            } else {
                key = findKey(name);
                if (before)
                    *before = {std::string(name), key};
            }
        } else {
            const QByteArray utf8 = name.text().toLower().toUtf8();
            key = findKey(std::string_view(utf8.constData(), size_t(utf8.size())));
        }
        // Counts every key, also unknown and null ones, so that a place means the same in the next
        // row.
        ++place;
        Span value;
        Value kind = Value::Null;
        switch (r.next()) {
        case '"':
            if (!r.string(value))
                return false;
            kind = Value::String;
            break;
        case 't':
            if (!r.literal("true"))
                return false;
            kind = Value::True;
            break;
        case 'f':
            if (!r.literal("false"))
                return false;
            kind = Value::False;
            break;
        case 'n':
            if (!r.literal("null"))
                return false;
            break;
        case '{':
        case '[':
            // A nested value of a field is left to the general reader's text of it.
            if (key || !r.skipValue())
                return false;
            // Goes to the loop's condition, which still takes the comma before the next key.
            continue;
        default:
            if (!r.number(value))
                return false;
            kind = Value::Number;
            break;
        }
        // A null is no value: the field's next key may give it one.
        if (!key || kind == Value::Null || key->rank > best[key->field])
            continue;
        // Set only for a value that is really taken: with "duguje" null and "dug" 5, the field
        // gets 5.
        best[key->field] = key->rank;
        assign(row, *key, kind, value, cache);
    } while (r.eat(','));
    return r.eat('}');
}

bool readRows(Reader& r, QList<RobKarticaRow>& rows)
{
    // The list may hold rows from an earlier key of the same name; the later list replaces them.
    rows.clear();
    // At most one row per opening brace that follows.
    rows.reserve(std::count(r.p, r.end, '{'));
    TextCache cache;
    if (!r.eat('['))
        return false;
    if (r.eat(']'))
        return true;
    do {
        // An element that is not an object is checked and passed over, and gives no row.
        if (r.next() == '{') {
            RobKarticaRow row;
            if (!readRow(r, row, cache))
                return false;
            rows.append(std::move(row));
        } else if (!r.skipValue()) {
            return false;
        }
    } while (r.eat(','));
    return r.eat(']');
}

} // namespace

// No value means the reply could not be read here; an empty list means it was read and holds no
// rows.
std::optional<QList<RobKarticaRow>> robKarticaRowsFromReply(QByteArrayView body)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    // Has to come first: the Reader looks only at ASCII bytes, and QString::fromUtf8 would quietly
    // replace malformed ones.
    if (!validUtf8(bytes, bytes + body.size()))
        return std::nullopt;
    Reader r(body.data(), body.data() + body.size());
    if (!r.eat('{'))
        return std::nullopt;
    // "rows", "data" and "result": whether each holds a value, and its rows when it is a list.
    struct Found
    {
        bool present = false;
        QList<RobKarticaRow> rows;
    };
    std::array<Found, 3> found;
    if (!r.eat('}')) {
        do {
            Span name;
            // The name is compared below as raw bytes, so an escaped spelling of "rows" would be
            // missed; such a reply is refused instead.
            if (!r.string(name) || name.escaped || !r.eat(':'))
                return std::nullopt;
            const std::string_view key(name.begin, size_t(name.end - name.begin));
            // Exact case here, unlike the keys inside a row.
            const int slot = key == "rows" ? 0 : key == "data" ? 1 : key == "result" ? 2 : -1;
            if (slot < 0) {
                if (!r.skipValue())
                    return std::nullopt;
                continue;
            }
            Found& f = found[size_t(slot)];
            const char next = r.next();
            if (next == '[') {
                if (!readRows(r, f.rows))
                    return std::nullopt;
                f.present = true;
            } else if (next == 'n') {
                if (!r.literal("null"))
                    return std::nullopt;
                // A null counts as absent and also drops what an earlier key of the same name
                // gave, so "data" may still serve after a null "rows".
                f = Found{};
            } else {
                // Anything but a list gives no rows.
                if (!r.skipValue())
                    return std::nullopt;
                // The name still counts as present: with "rows" 5 and a filled "data" the answer
                // is an empty list.
                f = Found{true, {}};
            }
        } while (r.eat(','));
        if (!r.eat('}'))
            return std::nullopt;
    }
    if (!r.atEnd())
        return std::nullopt;
    // The order is "rows", "data", "result", whatever their order in the reply.
    for (Found& f : found)
        if (f.present)
            return std::move(f.rows);
    return QList<RobKarticaRow>();
}

} // namespace zuv
