#include "goods/rob_report_decode.h"

#include "platform/zuv_json_number.h"
#include "ui/table/zuv_table_decimal.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <string_view>

namespace zuv {

namespace {

enum class Kind : quint8 { Text, Trimmed, Number, Integer };

// A key of a row: the field it fills, its rank among the field's keys (0 wins) and its reading.
struct Key
{
    std::string_view name;
    quint8 field;
    quint8 rank;
    Kind kind;
};

template <size_t N>
std::array<Key, N> sortedKeys(std::array<Key, N> k)
{
    std::sort(k.begin(), k.end(), [](const Key& a, const Key& b) { return a.name < b.name; });
    return k;
}

template <size_t N>
const Key* findKey(const std::array<Key, N>& k, std::string_view name)
{
    const auto it = std::lower_bound(k.begin(), k.end(), name, [](const Key& a, std::string_view n) { return a.name < n; });
    return it != k.end() && it->name == name ? &*it : nullptr;
}

// A movement of the stock card: the texts first, then the numbers, in RobKarticaRow's order; the
// keys RobKarticaRow::fromJson reads.
struct CardRecord
{
    using Row = RobKarticaRow;
    static constexpr int kTexts = 17;
    static constexpr int kFields = 28;
    static QString& text(Row& r, int field)
    {
        static QString Row::* const texts[kTexts] = {
            &Row::sifra,         &Row::vrsta,         &Row::magacin,    &Row::broj,      &Row::dokument,      &Row::datum,
            &Row::dtLast,        &Row::brojDok,       &Row::partner,    &Row::nalog,     &Row::eracInvoiceId, &Row::eracDirection,
            &Row::eracBrdok,     &Row::eracPartner,   &Row::eracPib,    &Row::eracEserv, &Row::eracStatus};
        return r.*texts[field];
    }
    static ZuvNumber& number(Row& r, int field)
    {
        static ZuvNumber Row::* const numbers[kFields - kTexts] = {&Row::ulaz,      &Row::izlaz,     &Row::stanje,    &Row::cena,
                                                                   &Row::duguje,    &Row::potrazuje, &Row::saldo,     &Row::rucUlaz,
                                                                   &Row::rucIzlaz,  &Row::rabatUlaz, &Row::rabatIzlaz};
        return r.*numbers[field - kTexts];
    }
    // The card has no whole-number field.
    static qint64& integer(Row&, int)
    {
        thread_local qint64 none = 0;
        return none;
    }
    static const Key* find(std::string_view name)
    {
        static const auto sorted = sortedKeys(std::array<Key, 38>{{
            {"sifra", 0, 0, Kind::Text},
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
            {"rab_i", 27, 1, Kind::Number}}});
        return findKey(sorted, name);
    }
};

// A row of the stock list, the keys RobLagerRow::fromJson reads.
struct ListRecord
{
    using Row = RobLagerRow;
    static constexpr int kTexts = 5;
    static constexpr int kFields = 15;
    static QString& text(Row& r, int field)
    {
        static QString Row::* const texts[kTexts] = {&Row::sifra, &Row::naziv, &Row::jm, &Row::acquisitionDate, &Row::activationDate};
        return r.*texts[field];
    }
    static ZuvNumber& number(Row& r, int field)
    {
        static ZuvNumber Row::* const numbers[] = {&Row::ulaz,      &Row::izlaz, &Row::stanje,           &Row::cena,   &Row::duguje,
                                                   &Row::potrazuje, &Row::saldo, &Row::amortizationRate, &Row::taxRate};
        return r.*numbers[field - kTexts];
    }
    static qint64& integer(Row& r, int) { return r.brojac; }
    static const Key* find(std::string_view name)
    {
        static const auto sorted = sortedKeys(std::array<Key, 15>{{{"sifra", 0, 0, Kind::Text},
                                                                   {"naziv", 1, 0, Kind::Trimmed},
                                                                   {"jm", 2, 0, Kind::Trimmed},
                                                                   {"acquisition_date", 3, 0, Kind::Text},
                                                                   {"activation_date", 4, 0, Kind::Text},
                                                                   {"ulaz", 5, 0, Kind::Number},
                                                                   {"izlaz", 6, 0, Kind::Number},
                                                                   {"stanje", 7, 0, Kind::Number},
                                                                   {"cena", 8, 0, Kind::Number},
                                                                   {"duguje", 9, 0, Kind::Number},
                                                                   {"potrazuje", 10, 0, Kind::Number},
                                                                   {"saldo", 11, 0, Kind::Number},
                                                                   {"amortization_rate", 12, 0, Kind::Number},
                                                                   {"tax_rate", 13, 0, Kind::Number},
                                                                   {"brojac", 14, 0, Kind::Integer}}});
        return findKey(sorted, name);
    }
};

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
    QString out;
    const char* run = b;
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

struct Span
{
    const char* begin = nullptr;
    const char* end = nullptr;
    bool escaped = false;
    QString text() const { return escaped ? decodeEscaped(begin, end) : QString::fromUtf8(begin, end - begin); }
};

// A strict reader of the JSON grammar over the bytes; every step says whether the text was
// well formed, so that anything doubtful goes to the general reader.
class Reader
{
public:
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
            if (c < 0x20)
                return false;
            if (c == '\\') {
                s.escaped = true;
                if (++p >= end)
                    return false;
                if (*p == 'u') {
                    if (end - p < 5)
                        return false;
                    for (int i = 1; i <= 4; ++i)
                        if (hexValue(p[i]) < 0)
                            return false;
                    p += 4;
                } else if (std::string_view("\"\\/bfnrt").find(*p) == std::string_view::npos) {
                    return false;
                }
            }
            ++p;
        }
        return false;
    }

    bool number(Span& s)
    {
        ws();
        s.begin = p;
        if (p < end && *p == '-')
            ++p;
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
        if (std::string_view(p, std::min<size_t>(end - p, word.size())) != word)
            return false;
        p += word.size();
        return true;
    }

    bool skipValue(int depth = 0)
    {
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
        if (end - p <= more)
            return false;
        for (int i = 1; i <= more; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            c = (c << 6) | (p[i] & 0x3F);
        }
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
    std::from_chars(s.begin, s.end, d);
    return d;
}

// A number written as text: blanks around it left out, "," read as ".", else 0.
ZuvNumber textNumber(const Span& s)
{
    constexpr qsizetype kShort = 64;
    const char* b = s.begin;
    const char* e = s.end;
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
        return zuvTryParseNumber(QStringView(buffer, n)).value_or(ZuvNumber::fromInt(0));
    }
    QString t = s.text().trimmed();
    t.replace(u',', u'.');
    return zuvTryParseNumber(t).value_or(ZuvNumber::fromInt(0));
}

enum class Value { String, Number, True, False, Null };

// The text last read for each text field: a card repeats its article, kind, warehouse, document
// name and date on row after row, and those rows then share one string.
template <int Texts>
struct TextCache
{
    struct Entry
    {
        const char* begin = nullptr;
        qsizetype size = -1;
        quint8 kind = 0xFF;
        QString text;
    };
    std::array<Entry, Texts> entries;
    // The keys of the row before, by their place: rows mostly repeat them in the same order.
    struct Name
    {
        std::string lowered;
        const Key* key = nullptr;
    };
    std::array<Name, 48> names;
};

// A whole number as robInteger reads it: a JSON number cut to its integer part, a text read as
// an integer, anything else 0.
qint64 integerOf(Value kind, const Span& s)
{
    if (kind == Value::Number) {
        const double d = toDouble(s);
        return d > -9.2e18 && d < 9.2e18 ? qint64(d) : 0;
    }
    if (kind != Value::String)
        return 0;
    bool ok = false;
    const qint64 n = s.text().trimmed().toLongLong(&ok);
    return ok ? n : 0;
}

template <typename Record>
void assign(typename Record::Row& row, const Key& key, Value kind, const Span& s, TextCache<Record::kTexts>& cache)
{
    if (key.kind == Kind::Integer) {
        Record::integer(row, key.field) = integerOf(kind, s);
        return;
    }
    if (key.kind == Kind::Number) {
        ZuvNumber& n = Record::number(row, key.field);
        switch (kind) {
        case Value::String: n = textNumber(s); break;
        case Value::Number: n = ZuvNumber::fromDouble(toDouble(s)); break;
        default: n = ZuvNumber::fromInt(0); break; // true or false is no number
        }
        return;
    }
    QString& t = Record::text(row, key.field);
    auto& last = cache.entries[key.field];
    const qsizetype size = s.end - s.begin;
    if (kind == Value::String && last.size == size && last.kind == quint8(key.kind) && std::equal(s.begin, s.end, last.begin)) {
        t = last.text;
        return;
    }
    switch (kind) {
    case Value::String: t = s.text(); break;
    case Value::Number: t = zuvJsonNumberText(toDouble(s)); break;
    case Value::True: t = QStringLiteral("true"); break;
    default: t = QStringLiteral("false"); break;
    }
    if (key.kind == Kind::Trimmed)
        t = t.trimmed();
    if (kind == Value::String)
        last = {s.begin, size, quint8(key.kind), t};
}

template <typename Record>
bool readRow(Reader& r, typename Record::Row& row, TextCache<Record::kTexts>& cache)
{
    if (!r.eat('{'))
        return false;
    if (r.eat('}'))
        return true;
    std::array<quint8, Record::kFields> best;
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
        bool plain = !name.escaped && length <= qsizetype(sizeof lowered);
        for (qsizetype i = 0; plain && i < length; ++i) {
            const char c = name.begin[i];
            plain = static_cast<unsigned char>(c) < 0x80;
            lowered[i] = c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
        }
        if (plain) {
            const std::string_view name(lowered, size_t(length));
            auto* before = place < cache.names.size() ? &cache.names[place] : nullptr;
            if (before && before->lowered == name) {
                key = before->key;
            } else {
                key = Record::find(name);
                if (before)
                    *before = {std::string(name), key};
            }
        } else {
            const QByteArray utf8 = name.text().toLower().toUtf8();
            key = Record::find(std::string_view(utf8.constData(), size_t(utf8.size())));
        }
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
        best[key->field] = key->rank;
        assign<Record>(row, *key, kind, value, cache);
    } while (r.eat(','));
    return r.eat('}');
}

template <typename Record>
bool readRows(Reader& r, QList<typename Record::Row>& rows)
{
    rows.clear();
    // At most one row per opening brace that follows.
    rows.reserve(std::count(r.p, r.end, '{'));
    TextCache<Record::kTexts> cache;
    if (!r.eat('['))
        return false;
    if (r.eat(']'))
        return true;
    do {
        if (r.next() == '{') {
            typename Record::Row row;
            if (!readRow<Record>(r, row, cache))
                return false;
            rows.append(std::move(row));
        } else if (!r.skipValue()) {
            return false;
        }
    } while (r.eat(','));
    return r.eat(']');
}

// The reply's object, its keys handed to `onKey` with the reader at their value; false from
// `onKey`, or anything ill-formed, gives up.
bool readEnvelope(QByteArrayView body, const std::function<bool(Reader&, std::string_view)>& onKey)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(body.data());
    if (!validUtf8(bytes, bytes + body.size()))
        return false;
    Reader r(body.data(), body.data() + body.size());
    if (!r.eat('{'))
        return false;
    if (!r.eat('}')) {
        do {
            Span name;
            if (!r.string(name) || name.escaped || !r.eat(':'))
                return false;
            if (!onKey(r, std::string_view(name.begin, size_t(name.end - name.begin))))
                return false;
        } while (r.eat(','));
        if (!r.eat('}'))
            return false;
    }
    return r.atEnd();
}

} // namespace

std::optional<QList<RobKarticaRow>> robKarticaRowsFromReply(QByteArrayView body)
{
    // "rows", "data" and "result": whether each holds a value, and its rows when it is a list.
    struct Found
    {
        bool present = false;
        QList<RobKarticaRow> rows;
    };
    std::array<Found, 3> found;
    const bool read = readEnvelope(body, [&found](Reader& r, std::string_view key) {
        const int slot = key == "rows" ? 0 : key == "data" ? 1 : key == "result" ? 2 : -1;
        if (slot < 0)
            return r.skipValue();
        Found& f = found[size_t(slot)];
        const char next = r.next();
        if (next == '[') {
            if (!readRows<CardRecord>(r, f.rows))
                return false;
            f.present = true;
        } else if (next == 'n') {
            if (!r.literal("null"))
                return false;
            f = Found{};
        } else {
            // Anything but a list gives no rows.
            if (!r.skipValue())
                return false;
            f = Found{true, {}};
        }
        return true;
    });
    if (!read)
        return std::nullopt;
    for (Found& f : found)
        if (f.present)
            return std::move(f.rows);
    return QList<RobKarticaRow>();
}

std::optional<RobLagerReport> robLagerReportFromReply(QByteArrayView body)
{
    RobLagerReport report;
    const bool read = readEnvelope(body, [&report](Reader& r, std::string_view key) {
        if (key == "rows") {
            // Anything but a list gives no rows.
            if (r.next() == '[')
                return readRows<ListRecord>(r, report.rows);
            report.rows.clear();
            return r.skipValue();
        }
        if (key == "layout") {
            Span value;
            if (r.next() != '"') {
                report.assets = false;
                return r.skipValue();
            }
            if (!r.string(value))
                return false;
            report.assets = value.text() == u"assets";
            return true;
        }
        return r.skipValue();
    });
    if (!read)
        return std::nullopt;
    return report;
}

} // namespace zuv
