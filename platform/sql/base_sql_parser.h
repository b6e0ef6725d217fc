#pragma once

#include "platform/app_error.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace zuv {

// One column of a table described in BASE_SQL.INI.
struct FieldDef
{
    QString name;     // lower case
    QString type;     // upper case, as written (C, N, D, L, ...; not checked)
    int width = 0;    // 0 when missing or not a whole number
    int decimals = 0; // 0 when missing or not a whole number

    bool operator==(const FieldDef&) const = default;
};

// One table of BASE_SQL.INI: its columns and indexes in the order of the text.
struct TableDef
{
    QString name; // lower case
    QList<FieldDef> fields;
    QList<QStringList> indexes; // each a list of lower-case field names

    // The first index that is not empty and does not contain the field auto; the local database
    // takes it as the primary key. Empty when there is none.
    QStringList firstIndexFields() const;
    bool hasDtLast() const;
    // The field of that name (compared in lower case), or nullptr.
    const FieldDef* field(const QString& name) const;
};

// The tables of one BASE_SQL.INI text by lower-case name, in the order their sections first appear.
// A table defined twice keeps the later definition at the place of the first.
class TableDefs
{
public:
    bool isEmpty() const { return m_tables.isEmpty(); }
    qsizetype size() const { return m_tables.size(); }
    bool contains(const QString& name) const { return m_byName.contains(name.toLower()); }
    // The table of that name (any case), or nullptr.
    const TableDef* find(const QString& name) const;
    QStringList names() const;
    void insert(TableDef table);

    QList<TableDef>::const_iterator begin() const { return m_tables.cbegin(); }
    QList<TableDef>::const_iterator end() const { return m_tables.cend(); }

private:
    QList<TableDef> m_tables;
    QHash<QString, qsizetype> m_byName;
};

// An index of BASE_SQL.INI that names an unknown or malformed field.
class BaseSqlFormatError : public AppError
{
public:
    using AppError::AppError;
};

// The one reader of BASE_SQL.INI in the program. A pure function of the text.
class BaseSqlParser
{
public:
    // Fails only with BaseSqlFormatError for an index that names a field the table lacks or that is
    // not a plain identifier; every other irregularity is skipped. Unrelated text gives no tables.
    static TableDefs parse(const QString& text);
};

} // namespace zuv
