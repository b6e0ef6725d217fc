/*
 * Holds a JSON document as a tree of typed values and insertion-ordered maps, turns it into
 * compact UTF-8 bytes and reads such bytes back. Writing goes down the tree: writeValue and
 * writeMap call each other and append to one byte array, while writeText puts out keys and texts.
 * Reading moves a single position forward through the input; each read method starts on the first
 * byte of its token and stops just behind it, and a failure throws with the position then held.
 * The map's vector holds the order and the data, and the hash beside it serves lookup alone.
 */
#include "platform/zuv_ordered_json.h"

#include <QStringDecoder>
#include <QStringList>
#include <algorithm>
#include <limits>

namespace zuv {

// These need the complete entry type, which holds a value and so comes after the map in the
// header; that is why they are defaulted here.
ZuvJsonMap::ZuvJsonMap() = default;
ZuvJsonMap::ZuvJsonMap(const ZuvJsonMap&) = default;
ZuvJsonMap::ZuvJsonMap(ZuvJsonMap&&) noexcept = default;
ZuvJsonMap& ZuvJsonMap::operator=(const ZuvJsonMap&) = default;
ZuvJsonMap& ZuvJsonMap::operator=(ZuvJsonMap&&) noexcept = default;
ZuvJsonMap::~ZuvJsonMap() = default;

qsizetype ZuvJsonMap::indexOf(const QString& key) const
{
    // An index that is not empty covers every entry, so a key it lacks is not in the map and needs
    // no scan.
    if (!m_index.isEmpty())
        return m_index.value(key, -1);
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key == key)
            return qsizetype(i);
    }
    return -1;
}

ZuvJsonMap& ZuvJsonMap::set(const QString& key, ZuvJsonValue value)
{
    const qsizetype at = indexOf(key);
    if (at >= 0) {
        m_entries[size_t(at)].value = std::move(value);
        return *this;
    }
    // The entry goes in before the index is touched: both branches below count on it being the
    // last one.
    m_entries.push_back(ZuvJsonMapEntry{key, std::move(value)});
    if (!m_index.isEmpty()) {
        m_index.insert(key, qsizetype(m_entries.size()) - 1);
    } else if (m_entries.size() > size_t(kIndexedSize)) {
        // Reached when the seventeenth key arrives. All entries so far, the new one included, are
        // indexed at once; entries are never removed or reordered, so the stored positions stay
        // right.
        m_index.reserve(qsizetype(m_entries.size()) * 2);
        for (size_t i = 0; i < m_entries.size(); ++i)
            m_index.insert(m_entries[i].key, qsizetype(i));
    }
    return *this;
}

bool ZuvJsonMap::contains(const QString& key) const
{
    return find(key) != nullptr;
}

// Setting a new key later can move the vector's storage, so the pointer must not be kept across
// such a call.
const ZuvJsonValue* ZuvJsonMap::find(const QString& key) const&
{
    const qsizetype at = indexOf(key);
    return at >= 0 ? &m_entries[size_t(at)].value : nullptr;
}

QStringList ZuvJsonMap::keys() const
{
    QStringList result;
    result.reserve(size());
    for (const ZuvJsonMapEntry& entry : m_entries)
        result.append(entry.key);
    return result;
}

// Order counts: {"a":1,"b":2} and {"b":2,"a":1} are unequal, just as their JSON texts differ. The
// index is left out because it follows from the entries.
bool ZuvJsonMap::operator==(const ZuvJsonMap& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key != other.m_entries[i].key || m_entries[i].value != other.m_entries[i].value)
            return false;
    }
    return true;
}

ZuvJsonValue::ZuvJsonValue(ZuvJsonList value) : m_type(Type::List), m_list(std::make_unique<ZuvJsonList>(std::move(value))) {}

ZuvJsonValue::ZuvJsonValue(ZuvJsonMap value) : m_type(Type::Map), m_map(std::make_unique<ZuvJsonMap>(std::move(value))) {}

// A deep copy: the list or map is duplicated with everything below it, so two values never share a
// child.
ZuvJsonValue::ZuvJsonValue(const ZuvJsonValue& other)
    : m_type(other.m_type)
    , m_integer(other.m_integer)
    , m_text(other.m_text)
    , m_list(other.m_list ? std::make_unique<ZuvJsonList>(*other.m_list) : nullptr)
    , m_map(other.m_map ? std::make_unique<ZuvJsonMap>(*other.m_map) : nullptr)
{}

ZuvJsonValue& ZuvJsonValue::operator=(const ZuvJsonValue& other)
{
    // The copy is finished before the old content goes, so assigning a value from inside this
    // one's own list or map works, and a failed copy leaves this value as it was.
    if (this != &other)
        *this = ZuvJsonValue(other);
    return *this;
}

ZuvJsonValue::~ZuvJsonValue() = default;

const QString& ZuvJsonValue::text() const
{
    // Static, so that the reference returned for a value of another type outlives the call.
    static const QString empty;
    return m_type == Type::Text ? m_text : empty;
}

const ZuvJsonList& ZuvJsonValue::list() const&
{
    static const ZuvJsonList empty;
    return m_type == Type::List ? *m_list : empty;
}

// A value that was moved from keeps its type but has lost its list; the pointer test turns that
// case into an empty list.
ZuvJsonList ZuvJsonValue::list() && { return m_type == Type::List && m_list ? std::move(*m_list) : ZuvJsonList(); }

const ZuvJsonMap& ZuvJsonValue::map() const&
{
    static const ZuvJsonMap empty;
    return m_type == Type::Map ? *m_map : empty;
}

ZuvJsonMap ZuvJsonValue::map() && { return m_type == Type::Map && m_map ? std::move(*m_map) : ZuvJsonMap(); }

bool ZuvJsonValue::operator==(const ZuvJsonValue& other) const
{
    // Truth values and integers share m_integer, so without this test true would equal 1.
    if (m_type != other.m_type)
        return false;
    switch (m_type) {
    case Type::Null: return true;
    case Type::Bool:
    case Type::Integer: return m_integer == other.m_integer;
    case Type::Text: return m_text == other.m_text;
    case Type::List: return *m_list == *other.m_list;
    case Type::Map: return *m_map == *other.m_map;
    }
    return false;
}

namespace {

char* putHex4(char* out, uint unit)
{
    static const char digits[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'u';
    *out++ = digits[(unit >> 12) & 0xF];
    *out++ = digits[(unit >> 8) & 0xF];
    *out++ = digits[(unit >> 4) & 0xF];
    *out++ = digits[unit & 0xF];
    return out;
}

// Writes one to four bytes by the size of the code: 0x10D becomes C4 8D. Surrogates must be joined
// or escaped by the caller first, as they have no UTF-8 form.
char* putUtf8(char* out, char32_t code)
{
    if (code < 0x80) {
        *out++ = char(code);
    } else if (code < 0x800) {
        *out++ = char(0xC0 | (code >> 6));
        *out++ = char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = char(0xE0 | (code >> 12));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    } else {
        *out++ = char(0xF0 | (code >> 18));
        *out++ = char(0x80 | ((code >> 12) & 0x3F));
        *out++ = char(0x80 | ((code >> 6) & 0x3F));
        *out++ = char(0x80 | (code & 0x3F));
    }
    return out;
}

void writeText(QByteArray& out, QStringView text)
{
    const char16_t* units = text.utf16();
    const qsizetype size = text.size();
    // Most texts (codes, dates, a picture's Base64) need no escape: checked a block at a time,
    // without a branch per unit, and copied as they stand.
    bool plain = true;
    for (qsizetype i = 0; i < size && plain; i += 256) {
        const qsizetype end = std::min(size, i + 256);
        unsigned special = 0;
        for (qsizetype k = i; k < end; ++k) {
            const char16_t unit = units[k];
            // The subtraction wraps in 16 bits, so one comparison catches both ends: 0x0A becomes
            // 0xFFEA and 0x80 becomes 0x60, both at least 0x60, while 0x7F gives 0x5F and passes.
            special |= unsigned(char16_t(unit - 0x20) >= 0x60) | unsigned(unit == u'"') | unsigned(unit == u'\\');
        }
        plain = special == 0;
    }
    // Plain units are all below 0x80, one byte each, so the exact size is known: the text and its
    // two quotes. An empty text also comes this way and gives just the quotes.
    if (plain) {
        const qsizetype start = out.size();
        out.resize(start + size + 2);
        char* p = out.data() + start;
        p[0] = '"';
        for (qsizetype k = 0; k < size; ++k)
            p[k + 1] = char(units[k]);
        p[size + 1] = '"';
        return;
    }
    // Room for the worst case (six bytes for an escaped unit), written in place and cut back after.
    const qsizetype start = out.size();
    out.resize(start + 6 * size + 2);
    // Taken after the resize, which may move the buffer.
    char* const begin = out.data() + start;
    char* p = begin;
    *p++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\') {
            *p++ = char(unit);
            continue;
        }
        // Each continue goes on to the next unit of the loop, past the general cases below.
        switch (unit) {
        case u'"': *p++ = '\\'; *p++ = '"'; continue;
        case u'\\': *p++ = '\\'; *p++ = '\\'; continue;
        case u'\b': *p++ = '\\'; *p++ = 'b'; continue;
        case u'\f': *p++ = '\\'; *p++ = 'f'; continue;
        case u'\n': *p++ = '\\'; *p++ = 'n'; continue;
        case u'\r': *p++ = '\\'; *p++ = 'r'; continue;
        case u'\t': *p++ = '\\'; *p++ = 't'; continue;
        default: break;
        }
        if (unit < 0x20) {
            p = putHex4(p, unit);
        } else if (QChar::isHighSurrogate(unit) && i + 1 < size && QChar::isLowSurrogate(units[i + 1])) {
            // A pair becomes one four-byte character: D83D DE00 is U+1F600, written F0 9F 98 80.
            // The index then steps over the second half, which would otherwise be escaped as a
            // lone surrogate.
            p = putUtf8(p, QChar::surrogateToUcs4(unit, units[i + 1]));
            ++i;
        } else if (QChar::isSurrogate(unit)) {
            p = putHex4(p, unit);
        } else {
            p = putUtf8(p, unit);
        }
    }
    *p++ = '"';
    out.resize(start + (p - begin));
}

// Declared ahead because maps contain values and values contain maps.
void writeValue(QByteArray& out, const ZuvJsonValue& value);

void writeMap(QByteArray& out, const ZuvJsonMap& map)
{
    out.append('{');
    bool first = true;
    for (const ZuvJsonMapEntry& entry : map.entries()) {
        if (!first)
            out.append(',');
        first = false;
        writeText(out, entry.key);
        out.append(':');
        writeValue(out, entry.value);
    }
    out.append('}');
}

void writeValue(QByteArray& out, const ZuvJsonValue& value)
{
    switch (value.type()) {
    case ZuvJsonValue::Type::Null: out.append("null"); return;
    case ZuvJsonValue::Type::Bool: out.append(value.toBool() ? "true" : "false"); return;
    case ZuvJsonValue::Type::Integer: out.append(QByteArray::number(value.toInteger())); return;
    case ZuvJsonValue::Type::Text: writeText(out, value.text()); return;
    case ZuvJsonValue::Type::List: {
        out.append('[');
        bool first = true;
        for (const ZuvJsonValue& element : value.list()) {
            if (!first)
                out.append(',');
            first = false;
            writeValue(out, element);
        }
        out.append(']');
        return;
    }
    case ZuvJsonValue::Type::Map: writeMap(out, value.map()); return;
    }
}

// A recursive-descent reader over the UTF-8 bytes. Depth is limited so a hostile cache file cannot
// exhaust the stack.
class JsonReader
{
public:
    // Keeps a pointer to the bytes, not a copy, so the array must outlive the reader.
    explicit JsonReader(const QByteArray& json) : m_data(json.constData()), m_size(json.size()) {}

    ZuvJsonValue readDocument()
    {
        skipBlanks();
        ZuvJsonValue value = readValue(0);
        skipBlanks();
        // A document is one value with blanks around it: "1 2" fails at byte 2.
        if (m_pos != m_size)
            fail();
        return value;
    }

private:
    // The outermost value has depth 0 and depth 64 is still read, so 65 nested lists pass if the
    // innermost is empty; even a plain number inside it would fail.
    static constexpr int kMaxDepth = 64;

    [[noreturn]] void fail() const
    {
        throw ZuvJsonFormatError(m_pos);
    }

    void skipBlanks()
    {
        while (m_pos < m_size) {
            const char c = m_data[m_pos];
            if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
                return;
            ++m_pos;
        }
    }

    // Moves on only after a full match, so the next word can be tried from the same place. What
    // follows is left to the caller: in "truex" the x fails there.
    bool consume(const char* word)
    {
        qsizetype i = 0;
        while (word[i] != 0) {
            if (m_pos + i >= m_size || m_data[m_pos + i] != word[i])
                return false;
            ++i;
        }
        m_pos += i;
        return true;
    }

    ZuvJsonValue readValue(int depth)
    {
        // Callers skip blanks first but may be at the end of the input, so this test must precede
        // the read below.
        if (depth > kMaxDepth || m_pos >= m_size)
            fail();
        const char c = m_data[m_pos];
        if (c == '{')
            return readMap(depth);
        if (c == '[')
            return readList(depth);
        if (c == '"')
            return ZuvJsonValue(readText());
        if (c == '-' || (c >= '0' && c <= '9'))
            return ZuvJsonValue(readInteger());
        if (consume("true"))
            return ZuvJsonValue(true);
        if (consume("false"))
            return ZuvJsonValue(false);
        if (consume("null"))
            return ZuvJsonValue();
        fail();
    }

    ZuvJsonValue readMap(int depth)
    {
        ++m_pos;
        ZuvJsonMap map;
        skipBlanks();
        // The empty map is handled only here; after a comma the loop demands a key, so {"a":1,}
        // fails.
        if (m_pos < m_size && m_data[m_pos] == '}') {
            ++m_pos;
            return ZuvJsonValue(std::move(map));
        }
        for (;;) {
            skipBlanks();
            if (m_pos >= m_size || m_data[m_pos] != '"')
                fail();
            QString key = readText();
            skipBlanks();
            if (m_pos >= m_size || m_data[m_pos] != ':')
                fail();
            ++m_pos;
            skipBlanks();
            map.set(key, readValue(depth + 1));
            skipBlanks();
            if (m_pos < m_size && m_data[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_size && m_data[m_pos] == '}') {
                ++m_pos;
                return ZuvJsonValue(std::move(map));
            }
            fail();
        }
    }

    ZuvJsonValue readList(int depth)
    {
        ++m_pos;
        ZuvJsonList list;
        skipBlanks();
        if (m_pos < m_size && m_data[m_pos] == ']') {
            ++m_pos;
            return ZuvJsonValue(std::move(list));
        }
        for (;;) {
            skipBlanks();
            // After a comma this meets the bracket in [1,] and fails, so a trailing comma is
            // refused.
            list.push_back(readValue(depth + 1));
            skipBlanks();
            if (m_pos < m_size && m_data[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_size && m_data[m_pos] == ']') {
                ++m_pos;
                return ZuvJsonValue(std::move(list));
            }
            fail();
        }
    }

    qint64 readInteger()
    {
        const qsizetype start = m_pos;
        bool negative = false;
        if (m_data[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        if (m_pos >= m_size || m_data[m_pos] < '0' || m_data[m_pos] > '9')
            fail();
        // A leading zero is refused, as in 01 or -01; 0 and -0 both give 0.
        if (m_data[m_pos] == '0' && m_pos + 1 < m_size && m_data[m_pos + 1] >= '0' && m_data[m_pos + 1] <= '9')
            fail();
        // Accumulated as a negative number so that the smallest 64-bit value fits too.
        qint64 value = 0;
        while (m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
            const int digit = m_data[m_pos] - '0';
            // Tested before multiplying, as signed overflow is undefined. With -922337203685477580
            // so far, the digit 8 just reaches the minimum, while 9 makes the limit
            // -922337203685477579 and fails.
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
                fail();
            value = value * 10 - digit;
            ++m_pos;
        }
        if (m_pos < m_size && (m_data[m_pos] == '.' || m_data[m_pos] == 'e' || m_data[m_pos] == 'E')) {
            // The error then points at the start of the number, not at the dot or exponent.
            m_pos = start;
            fail();
        }
        if (!negative) {
            // The minimum has no positive counterpart: 9223372036854775808 is accepted only with a
            // minus sign.
            if (value == std::numeric_limits<qint64>::min())
                fail();
            value = -value;
        }
        return value;
    }

    uint readHex4()
    {
        // One check covers the four reads below.
        if (m_pos + 4 > m_size)
            fail();
        uint unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_data[m_pos++];
            unit <<= 4;
            if (c >= '0' && c <= '9')
                unit |= uint(c - '0');
            else if (c >= 'a' && c <= 'f')
                unit |= uint(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                unit |= uint(c - 'A' + 10);
            else
                fail();
        }
        return unit;
    }

    QString readText()
    {
        ++m_pos;
        QString text;
        // Bytes between escapes are decoded a run at a time: ab\ncd gives the run ab, a line feed,
        // then the run cd.
        qsizetype runStart = m_pos;
        auto flushRun = [&] {
            if (m_pos > runStart) {
                const QByteArray run = QByteArray::fromRawData(m_data + runStart, m_pos - runStart);
                // Every run is decoded on its own: a mark at the start of one is a character of
                // the text, not a mark of the file, and must not be dropped.
                QStringDecoder decoder(QStringDecoder::Utf8,
                                       QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
                text.append(decoder.decode(run));
                // Asked after the append, which makes the decoder do its work; invalid UTF-8 is
                // refused rather than kept as replacement characters.
                if (decoder.hasError())
                    fail();
            }
        };
        while (m_pos < m_size) {
            // Unsigned, since a byte from 0x80 up could otherwise be negative and be taken for a
            // control character.
            const unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
            if (c == '"') {
                // Flushed before stepping over the quote, because a run ends at the current
                // position.
                flushRun();
                ++m_pos;
                return text;
            }
            if (c < 0x20)
                fail();
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flushRun();
            ++m_pos;
            if (m_pos >= m_size)
                fail();
            const char escape = m_data[m_pos++];
            switch (escape) {
            case '"': text.append(u'"'); break;
            case '\\': text.append(u'\\'); break;
            case '/': text.append(u'/'); break;
            case 'b': text.append(u'\b'); break;
            case 'f': text.append(u'\f'); break;
            case 'n': text.append(u'\n'); break;
            case 'r': text.append(u'\r'); break;
            case 't': text.append(u'\t'); break;
            case 'u': text.append(QChar(char16_t(readHex4()))); break;
            default: fail();
            }
            runStart = m_pos;
        }
        // The input ended before the closing quote.
        fail();
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray zuvCompactJson(const ZuvJsonValue& value)
{
    QByteArray out;
    out.reserve(4096);
    writeValue(out, value);
    return out;
}

QByteArray zuvCompactJson(const ZuvJsonMap& map)
{
    // Written straight from the map: wrapping it in a value would copy the whole document.
    QByteArray out;
    out.reserve(4096);
    writeMap(out, map);
    return out;
}

// The quotes are included, and what `out` already holds stays in front.
void zuvAppendJsonText(QByteArray& out, QStringView text)
{
    writeText(out, text);
}

ZuvJsonValue zuvParseJson(const QByteArray& json)
{
    // The result owns its texts, so it does not depend on the input bytes afterwards.
    return JsonReader(json).readDocument();
}

} // namespace zuv
