#pragma once

#include "platform/sql/base_sql_parser.h"

#include <QJsonValue>
#include <QString>

namespace zuv::sifarnik {

// The record key of a code-list table: the field that names one row on the server and in the
// local copy. The local table is keyed on it (never on the first legacy index, which need not be
// unique), deltas replace and delete by it. Empty when the table has none of the key fields.
QString recordKeyField(const TableDef& def);

// The stored text of one field value as the code-list copies keep it: null becomes "", codes and
// order-kind values keep their blanks, every other value is trimmed.
QString fieldValue(const QString& table, const QString& field, const QJsonValue& value);
// Whether fieldValue keeps the blanks of this field's text (table and field in lower case).
bool keepsBlanks(QStringView table, QStringView field);

// The text form of a JSON value: numbers as their digits (whole numbers exactly, others in the
// shortest form that reads back the same, never with an exponent), true/false, "" for null.
QString jsonText(const QJsonValue& value);

// Table and column names that may reach SQL: trimmed, lower case, ^[a-z_][a-z0-9_]*$; anything
// else fails with "Neispravan naziv SQL identifikatora: " and the name as given.
QString safeName(const QString& name);
bool isSafeName(const QString& name);

} // namespace zuv::sifarnik
