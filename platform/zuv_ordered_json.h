#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace zuv {

// Malformed JSON: `position` is the 0-based byte where reading stopped; callers put it in a text of
// their own.
class ZuvJsonFormatError : public AppError
{
public:
    explicit ZuvJsonFormatError(qsizetype position)
        : AppError(QStringLiteral("Neispravan JSON zapis (znak %1).").arg(position + 1))
        , m_position(position)
    {}
    qsizetype position() const { return m_position; }

private:
    qsizetype m_position;
};

class ZuvJsonValue;
struct ZuvJsonMapEntry;
using ZuvJsonList = std::vector<ZuvJsonValue>;

// A JSON object whose keys keep the order in which they were first set. The order reaches the JSON
// text and so every digest taken of it; a sorted map would change them.
class ZuvJsonMap
{
public:
    ZuvJsonMap();
    ZuvJsonMap(const ZuvJsonMap&);
    ZuvJsonMap(ZuvJsonMap&&) noexcept;
    ZuvJsonMap& operator=(const ZuvJsonMap&);
    ZuvJsonMap& operator=(ZuvJsonMap&&) noexcept;
    ~ZuvJsonMap();

    // Sets the key: a new key goes to the end, an existing one keeps its place.
    ZuvJsonMap& set(const QString& key, ZuvJsonValue value);
    bool contains(const QString& key) const;
    void reserve(int count);
    // The value of the key, or nullptr: a pointer into this map, so never taken from a map about to
    // go (a temporary), as it would dangle.
    const ZuvJsonValue* find(const QString& key) const&;
    const ZuvJsonValue* find(const QString& key) const&& = delete;
    int size() const;
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<ZuvJsonMapEntry>& entries() const { return m_entries; }
    QStringList keys() const;

    bool operator==(const ZuvJsonMap& other) const;
    bool operator!=(const ZuvJsonMap& other) const { return !(*this == other); }

private:
    // Small maps, the usual ones, are scanned; from kIndexedSize keys on, every key also has its
    // place in m_index, so setting and finding stay quick when a hostile file brings thousands.
    static constexpr int kIndexedSize = 16;
    qsizetype indexOf(const QString& key) const;

    std::vector<ZuvJsonMapEntry> m_entries;
    QHash<QString, qsizetype> m_index;
};

// One JSON value: null, a truth value, a whole number, a text, a list or an ordered map. There is
// no fractional number: every amount is an integer in minor units.
class ZuvJsonValue
{
public:
    enum class Type { Null, Bool, Integer, Text, List, Map };

    ZuvJsonValue() = default;
    ZuvJsonValue(bool value) : m_type(Type::Bool), m_integer(value ? 1 : 0) {}
    ZuvJsonValue(int value) : m_type(Type::Integer), m_integer(value) {}
    ZuvJsonValue(qint64 value) : m_type(Type::Integer), m_integer(value) {}
    ZuvJsonValue(const char* value) : m_type(Type::Text), m_text(QString::fromUtf8(value)) {}
    ZuvJsonValue(QString value) : m_type(Type::Text), m_text(std::move(value)) {}
    ZuvJsonValue(ZuvJsonList value);
    ZuvJsonValue(ZuvJsonMap value);
    ZuvJsonValue(const ZuvJsonValue& other);
    ZuvJsonValue(ZuvJsonValue&& other) noexcept = default;
    ZuvJsonValue& operator=(const ZuvJsonValue& other);
    ZuvJsonValue& operator=(ZuvJsonValue&& other) noexcept = default;
    ~ZuvJsonValue();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isInteger() const { return m_type == Type::Integer; }
    bool isText() const { return m_type == Type::Text; }
    bool isList() const { return m_type == Type::List; }
    bool isMap() const { return m_type == Type::Map; }

    // The value itself; any other type gives the empty value of the asked type.
    bool toBool() const { return m_type == Type::Bool && m_integer != 0; }
    qint64 toInteger() const { return m_type == Type::Integer ? m_integer : 0; }
    const QString& text() const;
    // A temporary value hands its list or map over whole, so nothing points into it once it goes.
    const ZuvJsonList& list() const&;
    ZuvJsonList list() &&;
    const ZuvJsonMap& map() const&;
    ZuvJsonMap map() &&;

    bool operator==(const ZuvJsonValue& other) const;
    bool operator!=(const ZuvJsonValue& other) const { return !(*this == other); }

private:
    // A list or map sits behind a pointer so that a value stays small: a document can hold hundreds
    // of thousands of them.
    Type m_type = Type::Null;
    qint64 m_integer = 0;
    QString m_text;
    std::unique_ptr<ZuvJsonList> m_list;
    std::unique_ptr<ZuvJsonMap> m_map;
};

struct ZuvJsonMapEntry
{
    QString key;
    ZuvJsonValue value;
};

// Defined here, where the entry type is complete.
inline void ZuvJsonMap::reserve(int count) { m_entries.reserve(size_t(count)); }
inline int ZuvJsonMap::size() const { return int(m_entries.size()); }

// Compact JSON (no white space between tokens, keys in map order) in UTF-8. Texts escape only '"',
// '\\' and the control characters (\b \f \n \r \t, else \u00xx), as Python's json.dumps with
// ensure_ascii=False does; a lone surrogate is written as its \uXXXX escape so the text stays UTF-8.
QByteArray zuvCompactJson(const ZuvJsonValue& value);
QByteArray zuvCompactJson(const ZuvJsonMap& map);
// One text as zuvCompactJson writes it, appended to `out`: for JSON written straight as bytes.
void zuvAppendJsonText(QByteArray& out, QStringView text);

// Reads JSON back with its key order and its integers. A repeated key keeps its first place and its
// last value (as Python reads it); a number with a fraction or an exponent, a whole number outside
// 64 bits or anything malformed fails with ZuvJsonFormatError.
ZuvJsonValue zuvParseJson(const QByteArray& json);

} // namespace zuv
