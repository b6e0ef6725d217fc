/*
 * Holds JSON values as a tree, parses that tree from UTF-8 bytes and writes it back without extra
 * spaces. A map keeps its entries in the order they were added, and past a size limit keeps an
 * index of positions beside them. Parsing runs through one reader whose methods share a byte
 * position and recurse for nested values; bad input ends it with an exception. Writing recurses
 * through write() and zuvAppendDocJson(), which call each other. Finite reals are written with a
 * point or an exponent, so they come back as reals and not as integers.
 */
#include "ui/help/document/zuv_help_json.h"

#include "platform/zuv_ordered_json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace zuv {

namespace {
// The const accessors return references, so a value of another type needs an empty object that
// outlives the call; these three serve for that.
const QString kEmptyText;
const ZuvDocList kEmptyList;
const ZuvDocMap kEmptyMap;
// Limits the recursion of the reader, so that deeply nested input ends in an error before it can
// use up the stack.
constexpr int kMaxDepth = 200;
thread_local qint64 tKeysCompared = 0;
} // namespace

// Gives the position in m_entries, or -1. Without an index the keys are scanned in order; with
// one, a lookup adds a single step to the counter, however large the map is.
qsizetype ZuvDocMap::indexOf(const QString& key) const
{
    if (!m_index.isEmpty()) {
        ++tKeysCompared;
        return m_index.value(key, -1);
    }
    for (size_t i = 0; i < m_entries.size(); ++i) {
        ++tKeysCompared;
        if (m_entries[i].first == key)
            return qsizetype(i);
    }
    return -1;
}

// The counter is per thread and is not reset here, so the cost of an operation is the difference
// between two readings taken on the same thread.
qint64 ZuvDocMap::keysCompared() { return tKeysCompared; }

// Keeps keys unique. A known key gets the new value in its old place, so setting a, b and then a
// again leaves the order a, b. A new key goes to the end, which can move the entries in memory and
// leave pointers from find() dangling.
ZuvDocMap& ZuvDocMap::set(const QString& key, ZuvDocValue value)
{
    if (const qsizetype at = indexOf(key); at >= 0) {
        m_entries[size_t(at)].second = std::move(value);
        return *this;
    }
    m_entries.emplace_back(key, std::move(value));
    if (!m_index.isEmpty()) {
        m_index.insert(key, qsizetype(m_entries.size()) - 1);
    } else if (m_entries.size() > size_t(kIndexedSize)) {
        // The entry that takes the map over the limit triggers indexing of all entries so far;
        // from then on each new key is added singly. An empty index is the sign that the scan must
        // be used, so a partly filled one would hide keys.
        m_index.reserve(qsizetype(m_entries.size()) * 2);
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].first, qsizetype(i));
    }
    return *this;
}

// Closes the gap, so the order of the other entries stays. Returns false and changes nothing when
// the key is absent.
bool ZuvDocMap::remove(const QString& key)
{
    const qsizetype at = indexOf(key);
    if (at < 0)
        return false;
    m_entries.erase(m_entries.begin() + at);
    // The keys after it moved one place up.
    if (!m_index.isEmpty()) {
        m_index.remove(key);
        // Inserting a key again overwrites its old position: with a, b, c and b removed, c goes
        // from 2 to 1. Entries before the gap keep their positions.
        for (size_t i = size_t(at); i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].first, qsizetype(i));
    }
    return true;
}

// The pointer leads into the map's own entries, so it is good only until entries are added or
// removed. Null means the key is absent, which differs from a key whose value is of type Null.
const ZuvDocValue* ZuvDocMap::find(const QString& key) const&
{
    const qsizetype at = indexOf(key);
    return at >= 0 ? &m_entries[size_t(at)].second : nullptr;
}

ZuvDocValue* ZuvDocMap::find(const QString& key) &
{
    const qsizetype at = indexOf(key);
    return at >= 0 ? &m_entries[size_t(at)].second : nullptr;
}

// Order counts: the same keys and values added in another order compare unequal. The index is left
// out because it follows from the entries.
bool ZuvDocMap::operator==(const ZuvDocMap& other) const { return m_entries == other.m_entries; }

ZuvDocValue::ZuvDocValue(ZuvDocList value)
    : m_type(Type::List)
    , m_list(std::make_unique<ZuvDocList>(std::move(value)))
{}

ZuvDocValue::ZuvDocValue(ZuvDocMap value)
    : m_type(Type::Map)
    , m_map(std::make_unique<ZuvDocMap>(std::move(value)))
{}

// Copies deeply: the nested list or map is cloned, so the two values share no children.
ZuvDocValue::ZuvDocValue(const ZuvDocValue& other)
    : m_type(other.m_type)
    , m_integer(other.m_integer)
    , m_real(other.m_real)
    , m_text(other.m_text)
    , m_list(other.m_list ? std::make_unique<ZuvDocList>(*other.m_list) : nullptr)
    , m_map(other.m_map ? std::make_unique<ZuvDocMap>(*other.m_map) : nullptr)
{}

ZuvDocValue& ZuvDocValue::operator=(const ZuvDocValue& other)
{
    if (this != &other) {
        // The full copy is made before the old content is released, so a value can be assigned
        // from one of its own children, which would otherwise be destroyed while being read.
        ZuvDocValue copy(other);
        *this = std::move(copy);
    }
    return *this;
}

ZuvDocValue::~ZuvDocValue() = default;

// Integers beyond 2^53 may be rounded here. Types other than Integer and Real give 0, Bool
// included, although it keeps its state in m_integer.
double ZuvDocValue::number() const
{
    if (m_type == Type::Integer)
        return double(m_integer);
    return m_type == Type::Real ? m_real : 0;
}

const QString& ZuvDocValue::text() const { return m_type == Type::Text ? m_text : kEmptyText; }
const ZuvDocList& ZuvDocValue::list() const& { return m_list ? *m_list : kEmptyList; }
const ZuvDocMap& ZuvDocValue::map() const& { return m_map ? *m_map : kEmptyMap; }
// On a temporary the content is moved out and returned by value, since a reference into it would
// dangle once the temporary is gone.
ZuvDocList ZuvDocValue::list() && { return m_list ? std::move(*m_list) : ZuvDocList(); }
ZuvDocMap ZuvDocValue::map() && { return m_map ? std::move(*m_map) : ZuvDocMap(); }

// Access for writing: a value that holds no list is first replaced by an empty one, so its earlier
// text, number or map is lost. Calling this on a non-const value merely to look inside can
// therefore change it.
ZuvDocList& ZuvDocValue::list() &
{
    if (!m_list) {
        *this = ZuvDocValue(ZuvDocList{});
    }
    return *m_list;
}

ZuvDocMap& ZuvDocValue::map() &
{
    if (!m_map) {
        *this = ZuvDocValue(ZuvDocMap{});
    }
    return *m_map;
}

QString ZuvDocValue::textForm() const
{
    switch (m_type) {
    case Type::Text: return m_text;
    case Type::Null: return QStringLiteral("null");
    case Type::Bool: return m_integer ? QStringLiteral("true") : QStringLiteral("false");
    case Type::Integer: return QString::number(m_integer);
    case Type::Real: return QString::fromLatin1(zuvPythonReal(m_real));
    case Type::List:
    case Type::Map: return QString::fromUtf8(zuvDocJson(*this));
    }
    return {};
}

// Types must match first, so integer 1 and real 1.0 differ, as do true and 1. A real NaN is
// unequal even to itself.
bool ZuvDocValue::operator==(const ZuvDocValue& other) const
{
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null: return true;
    case Type::Bool:
    case Type::Integer: return m_integer == other.m_integer;
    case Type::Real: return m_real == other.m_real;
    case Type::Text: return m_text == other.m_text;
    case Type::List: return *m_list == *other.m_list;
    case Type::Map: return *m_map == *other.m_map;
    }
    return false;
}

// Writes the shortest digits that read back as the same double, in plain form for exponents from
// -4 to 15 and in exponent form outside that. NaN and infinity become null, as JSON has no
// notation for them.
QByteArray zuvPythonReal(double value)
{
    if (!std::isfinite(value))
        return "null";
    // Minus zero compares equal to zero, so its sign has to be asked for separately.
    if (value == 0)
        return std::signbit(value) ? "-0.0" : "0.0";
    char buffer[64];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    QByteArray sci(buffer, int(result.ptr - buffer));
    // "d.ddde+XX": split the digits and the exponent.
    const bool negative = sci.startsWith('-');
    if (negative)
        sci.remove(0, 1);
    const int e = sci.indexOf('e');
    QByteArray digits = sci.left(e);
    digits.replace(".", "");
    const int exponent = sci.mid(e + 1).toInt();
    QByteArray out = negative ? "-" : "";
    // For 1.5e-7 the digits are "15" and the exponent -7, giving "1.5e-07"; 1e16 has one digit, so
    // no point, and gives "1e+16". The power is padded to two digits.
    if (exponent < -4 || exponent >= 16) {
        out += digits.left(1);
        if (digits.size() > 1)
            out += "." + digits.mid(1);
        out += exponent < 0 ? "e-" : "e+";
        QByteArray power = QByteArray::number(std::abs(exponent));
        if (power.size() < 2)
            power.prepend('0');
        return out + power;
    }
    // For 0.00012 the digits are "12" and the exponent -4, so three zeros go after the point.
    if (exponent < 0)
        return out + "0." + QByteArray(-exponent - 1, '0') + digits;
    // Number of digits before the point. 1234.5 has digits "12345" and exponent 3, so four go in
    // front. 100 has the single digit "1", gets two zeros and then ".0", which marks it as a real.
    const int whole = exponent + 1;
    if (digits.size() <= whole)
        return out + digits + QByteArray(whole - digits.size(), '0') + ".0";
    return out + digits.left(whole) + "." + digits.mid(whole);
}

namespace {

// Appends to one shared buffer, so nested values need no temporary strings. Map entries come out
// in their stored order.
void write(QByteArray& out, const ZuvDocValue& value)
{
    switch (value.type()) {
    case ZuvDocValue::Type::Null: out.append("null"); return;
    case ZuvDocValue::Type::Bool: out.append(value.isTrue() ? "true" : "false"); return;
    case ZuvDocValue::Type::Integer: out.append(QByteArray::number(value.integer())); return;
    case ZuvDocValue::Type::Real: out.append(zuvPythonReal(value.number())); return;
    case ZuvDocValue::Type::Text: zuvAppendJsonText(out, value.text()); return;
    case ZuvDocValue::Type::List: zuvAppendDocJson(out, value.list()); return;
    case ZuvDocValue::Type::Map: {
        out.append('{');
        bool first = true;
        for (const auto& [key, item] : value.map().entries()) {
            if (!first)
                out.append(',');
            first = false;
            zuvAppendJsonText(out, key);
            out.append(':');
            write(out, item);
        }
        out.append('}');
        return;
    }
    }
}

// Recursive descent over the bytes. Each read method starts with m_pos on the first byte of its
// value and leaves it just past the last one. The JSON is held by reference and must outlive the
// reader.
class Reader
{
public:
    explicit Reader(const QByteArray& json) : m_json(json) {}

    ZuvDocValue document()
    {
        skipSpace();
        ZuvDocValue value = read(0);
        skipSpace();
        // Anything but white space after the value is an error, so "1 2" is rejected.
        if (m_pos != m_json.size())
            fail();
        return value;
    }

private:
    [[noreturn]] void fail() const
    {
        // The position reported counts bytes from 1, so letters outside ASCII before it count more
        // than once.
        throw AppError(QStringLiteral("Neispravan JSON zapis (znak %1).").arg(m_pos + 1));
    }

    // The zero returned at the end matches none of the characters the callers look for, so
    // truncated input falls into their error branches without separate length checks.
    char peek() const { return m_pos < m_json.size() ? m_json[m_pos] : '\0'; }

    void skipSpace()
    {
        while (m_pos < m_json.size()) {
            const char c = m_json[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                break;
            ++m_pos;
        }
    }

    void expectWord(const char* word)
    {
        const QByteArray w(word);
        if (m_json.mid(m_pos, w.size()) != w)
            fail();
        m_pos += w.size();
    }

    ZuvDocValue read(int depth)
    {
        if (depth > kMaxDepth)
            fail();
        const char c = peek();
        if (c == '{')
            return readMap(depth);
        if (c == '[')
            return readList(depth);
        if (c == '"')
            return ZuvDocValue(readText());
        if (c == 't') {
            expectWord("true");
            return ZuvDocValue(true);
        }
        if (c == 'f') {
            expectWord("false");
            return ZuvDocValue(false);
        }
        if (c == 'n') {
            expectWord("null");
            return {};
        }
        // Whatever is left must be a number; readNumber() rejects the rest, including the end of
        // input and a bracket after a trailing comma.
        return readNumber();
    }

    ZuvDocValue readMap(int depth)
    {
        ++m_pos;
        ZuvDocMap map;
        skipSpace();
        if (peek() == '}') {
            ++m_pos;
            return ZuvDocValue(std::move(map));
        }
        for (;;) {
            skipSpace();
            if (peek() != '"')
                fail();
            QString key = readText();
            skipSpace();
            if (peek() != ':')
                fail();
            ++m_pos;
            skipSpace();
            // A repeated key keeps its first place but takes the last value: {"a":1,"b":2,"a":3}
            // gives a=3, b=2.
            map.set(key, read(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return ZuvDocValue(std::move(map));
            }
            fail();
        }
    }

    ZuvDocValue readList(int depth)
    {
        ++m_pos;
        ZuvDocList list;
        skipSpace();
        if (peek() == ']') {
            ++m_pos;
            return ZuvDocValue(std::move(list));
        }
        for (;;) {
            skipSpace();
            list.push_back(read(depth + 1));
            skipSpace();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return ZuvDocValue(std::move(list));
            }
            fail();
        }
    }

    // Reads one UTF-16 unit. A character written as a surrogate pair takes two escapes, and its
    // halves meet again in the QString.
    int hex4()
    {
        if (m_pos + 4 > m_json.size())
            fail();
        bool ok = false;
        const int unit = m_json.mid(m_pos, 4).toInt(&ok, 16);
        if (!ok)
            fail();
        m_pos += 4;
        return unit;
    }

    // Past the bytes of a text that need no escape, sixteen at a time while none of them is
    // special (checked without a branch per byte).
    void skipPlain()
    {
        // Unsigned bytes matter here: as signed chars, the bytes of UTF-8 letters would be
        // negative and count as control characters.
        const auto* data = reinterpret_cast<const unsigned char*>(m_json.constData());
        const qsizetype size = m_json.size();
        const auto special = [](unsigned char u) { return unsigned(u == '"') | unsigned(u == '\\') | unsigned(u < 0x20); };
        while (m_pos + 16 <= size) {
            unsigned any = 0;
            for (int k = 0; k < 16; ++k)
                any |= special(data[m_pos + k]);
            if (any)
                break;
            m_pos += 16;
        }
        // Finds the exact stop inside the last block and covers a tail shorter than sixteen bytes.
        while (m_pos < size && !special(data[m_pos]))
            ++m_pos;
    }

    // Text gathers as UTF-8 in bytes and moves to out, already decoded, when flushed. Whole runs
    // are joined before decoding, so no multi-byte letter is cut.
    QString readText()
    {
        ++m_pos;
        QByteArray bytes;
        QString out;
        auto flush = [&] {
            if (!bytes.isEmpty()) {
                out += QString::fromUtf8(bytes);
                bytes.clear();
            }
        };
        for (;;) {
            // A run without quotes, escapes or control characters is taken whole (pictures are
            // megabytes of Base64 inside one text).
            const qsizetype start = m_pos;
            skipPlain();
            if (m_pos < m_json.size() && m_json[m_pos] == '"' && bytes.isEmpty() && out.isEmpty()) {
                // The whole text is one run: read straight from the JSON.
                ++m_pos;
                if (m_pos - 1 == start)
                    return {}; // as an empty text has always been read: a null one
                return QString::fromUtf8(m_json.constData() + start, m_pos - 1 - start);
            }
            bytes.append(m_json.constData() + start, m_pos - start);
            if (m_pos >= m_json.size())
                fail();
            const char c = m_json[m_pos++];
            if (c == '"')
                break;
            // The run stopped at something other than a quote or backslash, so this is a raw
            // control character, such as a line break, which JSON allows only as an escape.
            if (c != '\\')
                fail();
            if (m_pos >= m_json.size())
                fail();
            const char e = m_json[m_pos++];
            switch (e) {
            case '"': bytes.append('"'); break;
            case '\\': bytes.append('\\'); break;
            case '/': bytes.append('/'); break;
            case 'b': bytes.append('\b'); break;
            case 'f': bytes.append('\f'); break;
            case 'n': bytes.append('\n'); break;
            case 'r': bytes.append('\r'); break;
            case 't': bytes.append('\t'); break;
            case 'u':
                // The bytes gathered so far stand before this character, so they must reach out
                // first.
                flush();
                out += QChar(char16_t(hex4()));
                break;
            default: fail();
            }
        }
        flush();
        return out;
    }

    // Takes a sign, digits, fraction and exponent by the JSON grammar. After a leading 0 no more
    // digits are read, so "012" stops at the 1 and the caller rejects it.
    ZuvDocValue readNumber()
    {
        const qsizetype start = m_pos;
        if (peek() == '-')
            ++m_pos;
        if (peek() == '0') {
            ++m_pos;
        } else if (peek() >= '1' && peek() <= '9') {
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        } else {
            fail();
        }
        bool real = false;
        if (peek() == '.') {
            real = true;
            ++m_pos;
            if (!(peek() >= '0' && peek() <= '9'))
                fail();
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            real = true;
            ++m_pos;
            if (peek() == '+' || peek() == '-')
                ++m_pos;
            if (!(peek() >= '0' && peek() <= '9'))
                fail();
            while (peek() >= '0' && peek() <= '9')
                ++m_pos;
        }
        const QByteArray text = m_json.mid(start, m_pos - start);
        bool ok = false;
        // A point or exponent makes a real even when the value is whole, as in 1.0. A whole number
        // too large for 64 bits, such as 9223372036854775808, falls through and is kept as a
        // rounded real.
        if (!real) {
            const qint64 whole = text.toLongLong(&ok);
            if (ok)
                return ZuvDocValue(whole);
        }
        const double value = text.toDouble(&ok);
        // Numbers beyond the range of a double, such as 1e999, are refused instead of becoming
        // infinity.
        if (!ok || !std::isfinite(value))
            fail();
        return ZuvDocValue(value);
    }

    const QByteArray& m_json;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray zuvDocJson(const ZuvDocValue& value)
{
    QByteArray out;
    write(out, value);
    return out;
}

// Takes a bare list, so a caller can append it to a buffer without wrapping it in a value first.
void zuvAppendDocJson(QByteArray& out, const ZuvDocList& list)
{
    out.append('[');
    bool first = true;
    for (const ZuvDocValue& item : list) {
        if (!first)
            out.append(',');
        first = false;
        write(out, item);
    }
    out.append(']');
}

ZuvDocValue zuvParseDocJson(const QByteArray& json) { return Reader(json).document(); }

} // namespace zuv
