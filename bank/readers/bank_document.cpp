#include "bank/readers/bank_document.h"

#include <QStringDecoder>
#include <QStringList>
#include <limits>

namespace zuv {

BankMap::BankMap() = default;
BankMap::BankMap(const BankMap&) = default;
BankMap::BankMap(BankMap&&) noexcept = default;
BankMap& BankMap::operator=(const BankMap&) = default;
BankMap& BankMap::operator=(BankMap&&) noexcept = default;
BankMap::~BankMap() = default;

BankMap& BankMap::set(const QString& key, BankValue value)
{
    for (BankMapEntry& entry : m_entries) {
        if (entry.key == key) {
            entry.value = std::move(value);
            return *this;
        }
    }
    m_entries.push_back(BankMapEntry{key, std::move(value)});
    return *this;
}

bool BankMap::contains(const QString& key) const
{
    return find(key) != nullptr;
}

const BankValue* BankMap::find(const QString& key) const
{
    for (const BankMapEntry& entry : m_entries) {
        if (entry.key == key)
            return &entry.value;
    }
    return nullptr;
}

QStringList BankMap::keys() const
{
    QStringList result;
    result.reserve(size());
    for (const BankMapEntry& entry : m_entries)
        result.append(entry.key);
    return result;
}

bool BankMap::operator==(const BankMap& other) const
{
    if (m_entries.size() != other.m_entries.size())
        return false;
    for (size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].key != other.m_entries[i].key || m_entries[i].value != other.m_entries[i].value)
            return false;
    }
    return true;
}

BankValue::BankValue(BankList value) : m_type(Type::List), m_list(std::make_unique<BankList>(std::move(value))) {}

BankValue::BankValue(BankMap value) : m_type(Type::Map), m_map(std::make_unique<BankMap>(std::move(value))) {}

BankValue::BankValue(const BankValue& other)
    : m_type(other.m_type)
    , m_integer(other.m_integer)
    , m_text(other.m_text)
    , m_list(other.m_list ? std::make_unique<BankList>(*other.m_list) : nullptr)
    , m_map(other.m_map ? std::make_unique<BankMap>(*other.m_map) : nullptr)
{}

BankValue& BankValue::operator=(const BankValue& other)
{
    if (this != &other)
        *this = BankValue(other);
    return *this;
}

BankValue::~BankValue() = default;

const QString& BankValue::text() const
{
    static const QString empty;
    return m_type == Type::Text ? m_text : empty;
}

const BankList& BankValue::list() const
{
    static const BankList empty;
    return m_type == Type::List ? *m_list : empty;
}

const BankMap& BankValue::map() const
{
    static const BankMap empty;
    return m_type == Type::Map ? *m_map : empty;
}

bool BankValue::operator==(const BankValue& other) const
{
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

void writeText(QByteArray& out, const QString& text)
{
    const char16_t* units = reinterpret_cast<const char16_t*>(text.utf16());
    const qsizetype size = text.size();
    // Room for the worst case (six bytes for an escaped unit), written in place and cut back after.
    const qsizetype start = out.size();
    out.resize(start + 6 * size + 2);
    char* const begin = out.data() + start;
    char* p = begin;
    *p++ = '"';
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t unit = units[i];
        if (unit >= 0x20 && unit < 0x80 && unit != u'"' && unit != u'\\') {
            *p++ = char(unit);
            continue;
        }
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

void writeValue(QByteArray& out, const BankValue& value);

void writeMap(QByteArray& out, const BankMap& map)
{
    out.append('{');
    bool first = true;
    for (const BankMapEntry& entry : map.entries()) {
        if (!first)
            out.append(',');
        first = false;
        writeText(out, entry.key);
        out.append(':');
        writeValue(out, entry.value);
    }
    out.append('}');
}

void writeValue(QByteArray& out, const BankValue& value)
{
    switch (value.type()) {
    case BankValue::Type::Null: out.append("null"); return;
    case BankValue::Type::Bool: out.append(value.toBool() ? "true" : "false"); return;
    case BankValue::Type::Integer: out.append(QByteArray::number(value.toInteger())); return;
    case BankValue::Type::Text: writeText(out, value.text()); return;
    case BankValue::Type::List: {
        out.append('[');
        bool first = true;
        for (const BankValue& element : value.list()) {
            if (!first)
                out.append(',');
            first = false;
            writeValue(out, element);
        }
        out.append(']');
        return;
    }
    case BankValue::Type::Map: writeMap(out, value.map()); return;
    }
}

// A recursive-descent reader over the UTF-8 bytes. Depth is limited so a hostile cache file cannot
// exhaust the stack.
class JsonReader
{
public:
    explicit JsonReader(const QByteArray& json) : m_data(json.constData()), m_size(json.size()) {}

    BankValue readDocument()
    {
        skipBlanks();
        BankValue value = readValue(0);
        skipBlanks();
        if (m_pos != m_size)
            fail();
        return value;
    }

private:
    static constexpr int kMaxDepth = 64;

    [[noreturn]] void fail() const
    {
        throw BankFormatError(QStringLiteral("Neispravan JSON zapis izvoda (znak %1).").arg(m_pos + 1));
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

    BankValue readValue(int depth)
    {
        if (depth > kMaxDepth || m_pos >= m_size)
            fail();
        const char c = m_data[m_pos];
        if (c == '{')
            return readMap(depth);
        if (c == '[')
            return readList(depth);
        if (c == '"')
            return BankValue(readText());
        if (c == '-' || (c >= '0' && c <= '9'))
            return BankValue(readInteger());
        if (consume("true"))
            return BankValue(true);
        if (consume("false"))
            return BankValue(false);
        if (consume("null"))
            return BankValue();
        fail();
    }

    BankValue readMap(int depth)
    {
        ++m_pos;
        BankMap map;
        skipBlanks();
        if (m_pos < m_size && m_data[m_pos] == '}') {
            ++m_pos;
            return BankValue(std::move(map));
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
                return BankValue(std::move(map));
            }
            fail();
        }
    }

    BankValue readList(int depth)
    {
        ++m_pos;
        BankList list;
        skipBlanks();
        if (m_pos < m_size && m_data[m_pos] == ']') {
            ++m_pos;
            return BankValue(std::move(list));
        }
        for (;;) {
            skipBlanks();
            list.push_back(readValue(depth + 1));
            skipBlanks();
            if (m_pos < m_size && m_data[m_pos] == ',') {
                ++m_pos;
                continue;
            }
            if (m_pos < m_size && m_data[m_pos] == ']') {
                ++m_pos;
                return BankValue(std::move(list));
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
        if (m_data[m_pos] == '0' && m_pos + 1 < m_size && m_data[m_pos + 1] >= '0' && m_data[m_pos + 1] <= '9')
            fail();
        // Accumulated as a negative number so that the smallest 64-bit value fits too.
        qint64 value = 0;
        while (m_pos < m_size && m_data[m_pos] >= '0' && m_data[m_pos] <= '9') {
            const int digit = m_data[m_pos] - '0';
            if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
                fail();
            value = value * 10 - digit;
            ++m_pos;
        }
        if (m_pos < m_size && (m_data[m_pos] == '.' || m_data[m_pos] == 'e' || m_data[m_pos] == 'E')) {
            m_pos = start;
            fail();
        }
        if (!negative) {
            if (value == std::numeric_limits<qint64>::min())
                fail();
            value = -value;
        }
        return value;
    }

    uint readHex4()
    {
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
        qsizetype runStart = m_pos;
        auto flushRun = [&] {
            if (m_pos > runStart) {
                const QByteArray run = QByteArray::fromRawData(m_data + runStart, m_pos - runStart);
                QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
                text.append(decoder.decode(run));
                if (decoder.hasError())
                    fail();
            }
        };
        while (m_pos < m_size) {
            const unsigned char c = static_cast<unsigned char>(m_data[m_pos]);
            if (c == '"') {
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
        fail();
    }

    const char* m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace

QByteArray bankJson(const BankValue& value)
{
    QByteArray out;
    out.reserve(4096);
    writeValue(out, value);
    return out;
}

QByteArray bankJson(const BankMap& map)
{
    // Written straight from the map: wrapping it in a value would copy the whole document.
    QByteArray out;
    out.reserve(4096);
    writeMap(out, map);
    return out;
}

BankValue parseBankJson(const QByteArray& json)
{
    return JsonReader(json).readDocument();
}

} // namespace zuv
