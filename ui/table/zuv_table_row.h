#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <initializer_list>
#include <iterator>
#include <utility>

namespace zuv {

// One row of a grid: field key to value, owned by the screen that shows it. The fields keep the
// order they were given in (a row copied field by field keeps its column order); the interface is
// that of a QVariantMap, and a row converts to and from one.
class ZuvTableRow
{
    using Field = std::pair<QString, QVariant>;
    using Fields = QList<Field>;

    template<typename Base, typename Value>
    class Iterator
    {
    public:
        using iterator_category = std::bidirectional_iterator_tag;
        using difference_type = qsizetype;
        using value_type = QVariant;
        using pointer = Value*;
        using reference = Value&;

        Iterator() = default;
        explicit Iterator(Base it)
            : m_it(it)
        {}
        const QString& key() const { return m_it->first; }
        Value& value() const { return m_it->second; }
        Value& operator*() const { return m_it->second; }
        Value* operator->() const { return &m_it->second; }
        Iterator& operator++()
        {
            ++m_it;
            return *this;
        }
        Iterator operator++(int)
        {
            Iterator was = *this;
            ++m_it;
            return was;
        }
        Iterator& operator--()
        {
            --m_it;
            return *this;
        }
        bool operator==(const Iterator& other) const { return m_it == other.m_it; }
        bool operator!=(const Iterator& other) const { return m_it != other.m_it; }
        Base base() const { return m_it; }

    private:
        Base m_it{};
    };

public:
    using key_type = QString;
    using mapped_type = QVariant;
    using iterator = Iterator<Fields::iterator, QVariant>;
    using const_iterator = Iterator<Fields::const_iterator, const QVariant>;

    ZuvTableRow() = default;
    ZuvTableRow(std::initializer_list<std::pair<QString, QVariant>> fields)
    {
        for (const auto& [key, value] : fields)
            insert(key, value);
    }
    // A map's fields come in the map's (sorted) order.
    ZuvTableRow(const QVariantMap& map)
    {
        m_fields.reserve(map.size());
        for (auto it = map.constBegin(); it != map.constEnd(); ++it)
            m_fields.append({it.key(), it.value()});
    }
    operator QVariantMap() const { return toMap(); }
    QVariantMap toMap() const
    {
        QVariantMap map;
        for (const Field& field : m_fields)
            map.insert(field.first, field.second);
        return map;
    }

    bool isEmpty() const { return m_fields.isEmpty(); }
    qsizetype size() const { return m_fields.size(); }
    qsizetype count() const { return m_fields.size(); }
    bool contains(const QString& key) const { return indexOf(key) >= 0; }
    QVariant value(const QString& key, const QVariant& fallback = QVariant()) const
    {
        const qsizetype i = indexOf(key);
        return i >= 0 ? m_fields.at(i).second : fallback;
    }
    // A missing key is added after the others.
    QVariant& operator[](const QString& key)
    {
        qsizetype i = indexOf(key);
        if (i < 0) {
            m_fields.append({key, QVariant()});
            i = m_fields.size() - 1;
        }
        return m_fields[i].second;
    }
    QVariant operator[](const QString& key) const { return value(key); }
    // Replaces the value in its place, or adds the field after the others.
    iterator insert(const QString& key, const QVariant& value)
    {
        qsizetype i = indexOf(key);
        if (i >= 0) {
            m_fields[i].second = value;
        } else {
            m_fields.append({key, value});
            i = m_fields.size() - 1;
        }
        return iterator(m_fields.begin() + i);
    }
    void insert(const ZuvTableRow& other)
    {
        for (const Field& field : other.m_fields)
            insert(field.first, field.second);
    }
    qsizetype remove(const QString& key)
    {
        const qsizetype i = indexOf(key);
        if (i < 0)
            return 0;
        m_fields.removeAt(i);
        return 1;
    }
    QVariant take(const QString& key)
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? QVariant() : m_fields.takeAt(i).second;
    }
    QStringList keys() const
    {
        QStringList out;
        out.reserve(m_fields.size());
        for (const Field& field : m_fields)
            out.append(field.first);
        return out;
    }
    QVariantList values() const
    {
        QVariantList out;
        out.reserve(m_fields.size());
        for (const Field& field : m_fields)
            out.append(field.second);
        return out;
    }
    void clear() { m_fields.clear(); }
    void detach() { m_fields.detach(); }
    // Whether both rows still share one copy of their fields (neither changed since one was copied).
    bool isSharedWith(const ZuvTableRow& other) const { return m_fields.isSharedWith(other.m_fields); }
    // The same fields with the same values, whatever their order.
    bool operator==(const ZuvTableRow& other) const
    {
        if (m_fields.size() != other.m_fields.size())
            return false;
        for (const Field& field : m_fields) {
            const qsizetype i = other.indexOf(field.first);
            if (i < 0 || !(other.m_fields.at(i).second == field.second))
                return false;
        }
        return true;
    }
    bool operator!=(const ZuvTableRow& other) const { return !(*this == other); }

    iterator begin() { return iterator(m_fields.begin()); }
    iterator end() { return iterator(m_fields.end()); }
    const_iterator begin() const { return const_iterator(m_fields.cbegin()); }
    const_iterator end() const { return const_iterator(m_fields.cend()); }
    const_iterator cbegin() const { return begin(); }
    const_iterator cend() const { return end(); }
    const_iterator constBegin() const { return begin(); }
    const_iterator constEnd() const { return end(); }
    iterator find(const QString& key)
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? end() : iterator(m_fields.begin() + i);
    }
    const_iterator find(const QString& key) const { return constFind(key); }
    const_iterator constFind(const QString& key) const
    {
        const qsizetype i = indexOf(key);
        return i < 0 ? end() : const_iterator(m_fields.cbegin() + i);
    }
    iterator erase(iterator it) { return iterator(m_fields.erase(it.base())); }
    iterator erase(const_iterator it) { return iterator(m_fields.erase(it.base())); }

private:
    qsizetype indexOf(const QString& key) const
    {
        for (qsizetype i = 0; i < m_fields.size(); ++i) {
            if (m_fields.at(i).first == key)
                return i;
        }
        return -1;
    }

    Fields m_fields;
};
// Codes and labels, or field updates, in the order they are given.
using ZuvOrderedTexts = QList<QPair<QString, QString>>;
using ZuvFieldUpdates = QList<QPair<QString, QVariant>>;

// Markers a new row carries until its owner stores it.
inline const QString kZuvCreateMode = QStringLiteral("__ZUV_CREATE_MODE");
inline const QString kZuvCreateRbr = QStringLiteral("__ZUV_CREATE_RBR");
inline const QString kZuvMarkerPrefix = QStringLiteral("__ZUV_");

// Text of a field value as the grid compares and shows it: the empty text for none.
inline QString zuvFieldText(const QVariant& v)
{
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::Bool)
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return v.toString();
}

} // namespace zuv
