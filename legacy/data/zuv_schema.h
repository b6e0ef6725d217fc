#pragma once

#include "platform/sql/base_sql_parser.h"
#include "legacy/interpreter/zuv_value.h"

#include <QHash>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zuv {

// The legacy field types of the firm's server tables, read from BASE_SQL.INI, by which rows from
// the server and from the local database become legacy values. Immutable; one per run, shared by
// the server and the local source.
class ZuvSchema
{
public:
    struct Field
    {
        QString name; // upper case
        QChar type;   // C, N, F, D, L or M
        int width = 0;
        int places = 0;
    };
    struct Table
    {
        QString name; // upper case
        QList<Field> fields;
        QHash<QString, qsizetype> byName;
        const Field* field(const QString& upperName) const;
    };

    ZuvSchema() = default;
    // Tables and fields of the one BASE_SQL.INI parser; fields of other types are left out.
    explicit ZuvSchema(const TableDefs& tables);
    // Parses the text; its format error becomes a ZuvError with the same message.
    static std::shared_ptr<const ZuvSchema> fromText(const QString& baseSqlIni);

    const Table* table(const QString& name) const; // any case
    bool knows(const QString& name) const { return table(name) != nullptr; }

    // A raw row (member names in any case) as legacy values: raw_json left out, names upper-cased,
    // values converted by their field's type; unknown tables and fields pass unchanged.
    ZuvRecord row(const QString& table, const ZuvRecord& raw) const;
    // One value of a field, converted as row() does.
    ZuvValue convert(const QString& table, const QString& upperField, const ZuvValue& value) const;
    // Every field's empty value in field order, or nothing for an unknown table.
    std::optional<ZuvRecord> empty(const QString& table) const;

private:
    QHash<QString, Table> m_tables;
};

} // namespace zuv
