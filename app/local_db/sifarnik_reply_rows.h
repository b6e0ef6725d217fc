#pragma once

// Code-list rows of a server reply made ready for the local database: the reply's items cut out of
// its body, each normalised to the table's stored columns, and written in one go.

#include "app/local_db/local_db.h"
#include "platform/sql/sifarnik_schema.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

#include <optional>

namespace zuv::sifarnik_reply {

// The root object's array under one key, cut out of the body: the texts of its elements, and the
// body with that array emptied (the rest of the reply, small to decode). Nothing when the body is
// not an object, the key is missing or given twice, or the text cannot be cut.
struct CutArray
{
    QList<QByteArrayView> items;
    QByteArray envelope;
};

std::optional<CutArray> cutArray(const QByteArray& b, QByteArrayView key);

// One row ready for the database: the stored values in the table's column order.
struct PreparedRows
{
    QStringList columns;            // defined fields (lower case) then raw_json
    QVector<QString> cells;         // row after row
    QVector<QByteArrayView> bound;  // the same cells as UTF-8, in utf8 or in the reply body
    QList<QByteArray> utf8;         // owners of the bound bytes (moving them keeps their data)
    qsizetype rows = 0;
};

// Where the items of a reply come from: a decoded array, or the element texts cut out of the
// body, each decoded when it is prepared (side by side, and without one large document).
struct ReplyItems
{
    const QJsonArray* data = nullptr;
    const QList<QByteArrayView>* raw = nullptr; // with data: the element texts when they match it

    // The cut rows when there are, else the decoded ones.
    static ReplyItems of(const std::optional<CutArray>& cut, const QJsonArray& decoded)
    {
        ReplyItems items;
        if (cut)
            items.raw = &cut->items;
        else
            items.data = &decoded;
        return items;
    }

    qsizetype size() const { return data ? data->size() : (raw ? raw->size() : 0); }
    bool hasRaw() const { return raw && (!data || raw->size() == data->size()); }
    // The item; nothing for a cut text that is no JSON value at all.
    std::optional<QJsonValue> at(qsizetype i) const
    {
        if (data)
            return data->at(i);
        const QByteArrayView text = raw->at(i);
        // An element that is no object is read inside an array, the only way a scalar parses.
        const bool object = !text.isEmpty() && text.front() == '{';
        const QByteArray json = object ? QByteArray::fromRawData(text.data(), text.size()) : '[' + text.toByteArray() + ']';
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
        if (error.error != QJsonParseError::NoError)
            return std::nullopt;
        return object ? QJsonValue(doc.object()) : doc.array().at(0);
    }
};

PreparedRows prepareRows(const TableDef& def, const ReplyItems& items, bool skipBlankKey, bool objectsOnly);
PreparedRows prepareRows(const TableDef& def, const QJsonArray& data, bool skipBlankKey, bool objectsOnly,
                         const QList<QByteArrayView>& raw = {});

void insertRows(sql::Database& db, const QString& table, const PreparedRows& rows);
void replaceAllRows(sql::Database& db, const QString& table, const PreparedRows& rows);

} // namespace zuv::sifarnik_reply
