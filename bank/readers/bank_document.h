#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QString>
#include <memory>
#include <vector>

namespace zuv {

// A statement file that cannot be read: the message is the Serbian text the caller shows unchanged.
class BankFormatError : public AppError
{
public:
    using AppError::AppError;
};

// A document value of the wrong type where a reader always writes the right one (a programming or
// storage fault, not a bad file).
class BankTypeError : public AppError
{
public:
    using AppError::AppError;
};

class BankValue;
struct BankMapEntry;
using BankList = std::vector<BankValue>;

// A JSON object whose keys keep the order in which they were first set. The order reaches the JSON
// text and so the statement digest; a sorted map would change every digest.
class BankMap
{
public:
    BankMap();
    BankMap(const BankMap&);
    BankMap(BankMap&&) noexcept;
    BankMap& operator=(const BankMap&);
    BankMap& operator=(BankMap&&) noexcept;
    ~BankMap();

    // Sets the key: a new key goes to the end, an existing one keeps its place.
    BankMap& set(const QString& key, BankValue value);
    bool contains(const QString& key) const;
    void reserve(int count) { m_entries.reserve(size_t(count)); }
    // The value of the key, or nullptr.
    const BankValue* find(const QString& key) const;
    int size() const { return int(m_entries.size()); }
    bool isEmpty() const { return m_entries.empty(); }
    const std::vector<BankMapEntry>& entries() const { return m_entries; }
    QStringList keys() const;

    bool operator==(const BankMap& other) const;
    bool operator!=(const BankMap& other) const { return !(*this == other); }

private:
    std::vector<BankMapEntry> m_entries;
};

// One JSON value: null, a truth value, a whole number, a text, a list or an ordered map. There is
// no fractional number: every amount is an integer in minor units.
class BankValue
{
public:
    enum class Type { Null, Bool, Integer, Text, List, Map };

    BankValue() = default;
    BankValue(bool value) : m_type(Type::Bool), m_integer(value ? 1 : 0) {}
    BankValue(int value) : m_type(Type::Integer), m_integer(value) {}
    BankValue(qint64 value) : m_type(Type::Integer), m_integer(value) {}
    BankValue(const char* value) : m_type(Type::Text), m_text(QString::fromUtf8(value)) {}
    BankValue(QString value) : m_type(Type::Text), m_text(std::move(value)) {}
    BankValue(BankList value);
    BankValue(BankMap value);
    BankValue(const BankValue& other);
    BankValue(BankValue&& other) noexcept = default;
    BankValue& operator=(const BankValue& other);
    BankValue& operator=(BankValue&& other) noexcept = default;
    ~BankValue();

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
    const BankList& list() const;
    const BankMap& map() const;

    bool operator==(const BankValue& other) const;
    bool operator!=(const BankValue& other) const { return !(*this == other); }

private:
    // A list or map sits behind a pointer so that a value stays small: a statement holds hundreds
    // of thousands of them.
    Type m_type = Type::Null;
    qint64 m_integer = 0;
    QString m_text;
    std::unique_ptr<BankList> m_list;
    std::unique_ptr<BankMap> m_map;
};

struct BankMapEntry
{
    QString key;
    BankValue value;
};

// Compact JSON (no white space between tokens, keys in map order) in UTF-8. Texts escape only '"',
// '\\' and the control characters (\b \f \n \r \t, else \u00xx), as Python's json.dumps with
// ensure_ascii=False does; a lone surrogate is written as its \uXXXX escape so the text stays UTF-8.
QByteArray bankJson(const BankValue& value);
QByteArray bankJson(const BankMap& map);

// Reads JSON back with its key order and its integers. A repeated key keeps its first place and its
// last value (as Python reads it); a number with a fraction or an exponent, a whole number outside
// 64 bits or anything malformed fails with BankFormatError.
BankValue parseBankJson(const QByteArray& json);

} // namespace zuv
