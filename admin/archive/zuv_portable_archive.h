#pragma once

// The portable archive of a firm year's tables, the one format the server's export and restore and
// the local transfer program share: a ZIP holding `manifest.json`, `definition.json` (the tables and
// their fields as BASE_SQL.INI gives them) and `tables/<name>.jsonl`, one JSON array of texts a row
// in field order, null for a missing value. Numbers travel as their exact text, never as binary
// floating point. Tables are written and read row by row: no archive is held in memory.

#include "platform/app_error.h"
#include "platform/sql/base_sql_parser.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace zuv::admin {

// The definition as JSON ({"tables": [{name, fields: [{name, type, width, decimals}]}]}) and back.
// Names must be plain identifiers, so that whoever builds SQL from them meets nothing else.
QJsonObject portableDefinition(const TableDefs& tables);
TableDefs portableTables(const QJsonObject& definition);

class PortableArchiveWriter
{
public:
    // The archive appears at `path` only when finish() succeeds (written beside it, then renamed).
    explicit PortableArchiveWriter(QString path);
    ~PortableArchiveWriter();
    PortableArchiveWriter(const PortableArchiveWriter&) = delete;
    PortableArchiveWriter& operator=(const PortableArchiveWriter&) = delete;

    void beginTable(const TableDef& table);
    // One row, a value per field of the table in its order; a null QString stays null.
    void addRow(const QStringList& values);
    void endTable();
    // `manifest` gets "format", "version" and the row count of every table.
    void finish(QJsonObject manifest = {});

private:
    struct State;
    std::unique_ptr<State> m_state;
};

// What unpacking may cost, counted by the bytes really read, whatever the archive declares.
struct PortableArchiveLimits
{
    qint64 maxEntryBytes = qint64(8) * 1024 * 1024 * 1024;
    qint64 maxTotalBytes = qint64(32) * 1024 * 1024 * 1024;
    qint64 maxLineBytes = 64 * 1024 * 1024;
};

class PortableArchiveReader
{
public:
    explicit PortableArchiveReader(const QString& path, PortableArchiveLimits limits = {});
    ~PortableArchiveReader();
    PortableArchiveReader(const PortableArchiveReader&) = delete;
    PortableArchiveReader& operator=(const PortableArchiveReader&) = delete;

    const TableDefs& tables() const;
    const QJsonObject& manifest() const;
    // Hands every row of the table to `row` in order (false stops); rows of the wrong width or
    // with values other than texts and null fail.
    void readRows(const QString& table, const std::function<bool(const QStringList& values)>& row);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace zuv::admin
