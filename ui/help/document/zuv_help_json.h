#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QHash>
#include <QString>
#include <memory>
#include <utility>
#include <vector>

namespace zuv {

class ZuvDocValue;
using ZuvDocList = std::vector<ZuvDocValue>;

// A JSON object of a rich document: keys keep the order in which they were first set, because the
// document's JSON text is stored byte for byte inside its RTF and compared as text.
class ZuvDocMap
{
public:
    ZuvDocMap& set(const QString& key, ZuvDocValue value);
    bool remove(const QString& key);
    bool contains(const QString& key) const { return find(key) != nullptr; }
    // A pointer into this map: never taken from a map about to go (a temporary), as it would dangle.
    const ZuvDocValue* find(const QString& key) const&;
    ZuvDocValue* find(const QString& key) &;
    const ZuvDocValue* find(const QString& key) const&& = delete;
    bool isEmpty() const;
    int size() const;
    const std::vector<std::pair<QString, ZuvDocValue>>& entries() const { return m_entries; }
    bool operator==(const ZuvDocMap& other) const;
    // The keys compared in this thread, since it began, to find or set one (a look-up in the index
    // counts one): a test's measure of what a hostile document's maps cost.
    static qint64 keysCompared();

private:
    // Small maps, the usual ones, are scanned; from kIndexedSize keys on, every key also has its
    // place in m_index, so that a hostile document of thousands of keys is read in linear time.
    static constexpr int kIndexedSize = 16;
    qsizetype indexOf(const QString& key) const;

    std::vector<std::pair<QString, ZuvDocValue>> m_entries;
    QHash<QString, qsizetype> m_index;
};

// One JSON value of a document. Unlike the business JSON of the platform it keeps real numbers
// (column widths, layout percentages), and it keeps them apart from whole numbers: 50.0 is written
// back as 50.0 and 50 as 50.
class ZuvDocValue
{
public:
    enum class Type { Null, Bool, Integer, Real, Text, List, Map };

    ZuvDocValue() = default;
    ZuvDocValue(bool value) : m_type(Type::Bool), m_integer(value ? 1 : 0) {}
    ZuvDocValue(int value) : m_type(Type::Integer), m_integer(value) {}
    ZuvDocValue(qint64 value) : m_type(Type::Integer), m_integer(value) {}
    ZuvDocValue(double value) : m_type(Type::Real), m_real(value) {}
    ZuvDocValue(const char* value) : m_type(Type::Text), m_text(QString::fromUtf8(value)) {}
    ZuvDocValue(QString value) : m_type(Type::Text), m_text(std::move(value)) {}
    ZuvDocValue(ZuvDocList value);
    ZuvDocValue(ZuvDocMap value);
    ZuvDocValue(const ZuvDocValue& other);
    ZuvDocValue(ZuvDocValue&&) noexcept = default;
    ZuvDocValue& operator=(const ZuvDocValue& other);
    ZuvDocValue& operator=(ZuvDocValue&&) noexcept = default;
    ~ZuvDocValue();

    Type type() const { return m_type; }
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isNumber() const { return m_type == Type::Integer || m_type == Type::Real; }
    bool isText() const { return m_type == Type::Text; }
    bool isList() const { return m_type == Type::List; }
    bool isMap() const { return m_type == Type::Map; }
    // True only for the value true.
    bool isTrue() const { return m_type == Type::Bool && m_integer != 0; }

    double number() const;
    qint64 integer() const { return m_type == Type::Integer ? m_integer : 0; }
    const QString& text() const;
    // Appends to a text value in place (long texts grow piece by piece).
    void appendText(const QString& more) { m_text += more; }
    // A temporary value hands its list or map over whole, so nothing points into it once it goes.
    const ZuvDocList& list() const&;
    ZuvDocList& list() &;
    ZuvDocList list() &&;
    const ZuvDocMap& map() const&;
    ZuvDocMap& map() &;
    ZuvDocMap map() &&;

    // The value as a text: a text itself, a number as JSON writes it, true/false/null.
    QString textForm() const;

    bool operator==(const ZuvDocValue& other) const;
    bool operator!=(const ZuvDocValue& other) const { return !(*this == other); }

private:
    Type m_type = Type::Null;
    qint64 m_integer = 0;
    double m_real = 0;
    QString m_text;
    std::unique_ptr<ZuvDocList> m_list;
    std::unique_ptr<ZuvDocMap> m_map;
};

// Defined here, where the entry type is complete.
inline bool ZuvDocMap::isEmpty() const { return m_entries.empty(); }
inline int ZuvDocMap::size() const { return int(m_entries.size()); }

// A real number as Python's repr writes it: the shortest digits that read back to the same
// number, "50.0" for a whole one, exponent form below 1e-4 and from 1e16.
QByteArray zuvPythonReal(double value);

// Compact JSON in UTF-8 (no white space, keys in map order); texts escape '"', '\\' and the
// control characters only. Non-finite reals cannot occur in a document and are written as null.
QByteArray zuvDocJson(const ZuvDocValue& value);
// The same text for a list, appended to `out` (no copy of the list is made).
void zuvAppendDocJson(QByteArray& out, const ZuvDocList& list);

// Reads JSON with its key order, whole numbers as Integer and numbers with a fraction or an
// exponent as Real. Malformed text (nesting deeper than 200 included) raises AppError.
ZuvDocValue zuvParseDocJson(const QByteArray& json);

} // namespace zuv
