// zuv_transfer: the local transfer program. It takes one request line on its standard input and
// answers with progress lines and a final line on its standard output, one JSON object a line:
//
//     {"action": "probe"|"databases"|"export"|"import", "kind": "PostgreSQL"|"Access",
//      "config": {...}, "schema_file": PATH, "cancel_file": PATH, "output"|"input": PATH}
//
// PostgreSQL goes through libpq both ways; an Access MDB file is read through libmdb and written
// by zuv_mdb_writer. The password of the connection comes only in the request line and is masked
// in every text this program writes.

#include "admin/archive/zuv_portable_archive.h"
#include "admin/transfer/zuv_access_reader.h"
#include "admin/transfer/zuv_mdb_writer.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <libpq-fe.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

using zuv::AppError;
using zuv::FieldDef;
using zuv::TableDef;
using zuv::TableDefs;

// The longest request line accepted, in bytes without the newline: 8192 pass, 8193 are refused by
// main with exit code 2.
constexpr std::size_t kMaxRequestBytes = 8192;
// The step, in rows, at which the loops over rows look for the cancel file and write a progress
// line. Each look is a file system call, so doing it at every row would slow large tables.
constexpr int kCancelEveryRows = 500;

// Set once in main, before the action runs. While it is empty, masked() only trims.
QString g_password; // masked wherever a text leaves this program

// Thrown to leave an action when a cancel was asked. It carries no text: main catches it ahead of
// the other exceptions and reports "cancelled" with exit code 0, not an error.
class Cancelled : public std::exception
{
};

QString masked(QString text)
{
    // The test for empty is needed: replacing an empty string in a QString would put the asterisks
    // between all its characters.
    if (!g_password.isEmpty())
        text.replace(g_password, QStringLiteral("*****"));
    return text.trimmed();
}

void writeLine(const QJsonObject& line)
{
    // Compact JSON escapes line breaks inside its strings, so the newline added here is the only
    // one and a reader can split the output by lines.
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    // Standard output into a pipe is buffered in blocks; without the flush the progress lines
    // would reach the reader late, in bunches.
    std::fflush(stdout);
}

// A negative `total` means the amount is not known, and the line then carries neither "total" nor
// "done". "can_cancel" appears only when it is false, so its absence means that a cancel is still
// possible.
void progress(const QString& phase, const QString& message, qint64 done = -1, qint64 total = -1, bool canCancel = true)
{
    QJsonObject line{{QStringLiteral("phase"), phase}, {QStringLiteral("message"), masked(message)}};
    if (!canCancel)
        line.insert(QStringLiteral("can_cancel"), false);
    if (total >= 0) {
        // JSON numbers are doubles here, exact for whole numbers up to 2^53.
        line.insert(QStringLiteral("total"), double(total));
        line.insert(QStringLiteral("done"), double(qMax<qint64>(0, done)));
    }
    writeLine(line);
}

// The request line, taken apart. main fills it by position, so the order of the fields here must
// stay the same as the order of the values there.
struct Request
{
    QString action;
    QString kind;
    QJsonObject config;
    QString schemaFile;
    QString cancelFile;
    QString output;
    QString input;

    // A cancel is asked by the mere existence of the file; its content is not read. With no path
    // given the action cannot be cancelled.
    bool cancelAsked() const { return !cancelFile.isEmpty() && QFile::exists(cancelFile); }
    void checkCancel() const
    {
        if (cancelAsked())
            throw Cancelled();
    }
};

// An identifier as PostgreSQL reads it between double quotes, inner quotes doubled: a"b becomes
// "a""b". Quoted names keep their letter case, so a name must match the one in the database
// exactly.
QString quoted(const QString& identifier)
{
    return u'"' + QString(identifier).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

// One connection, closed however the action ends.
class Connection
{
public:
    explicit Connection(const QJsonObject& config, const QString& database = {})
    {
        // Going through QVariant lets a setting be a JSON string or a number: port 5432 and port
        // "5432" both give the text 5432. A missing key gives an empty text, which libpq takes as
        // not set and replaces with its default.
        const auto text = [&](const char* key) { return config.value(QLatin1StringView(key)).toVariant().toString().toUtf8(); };
        // These named arrays own the bytes that `values` points to, so they have to live until
        // PQconnectdbParams returns.
        const QByteArray host = text("host");
        const QByteArray port = text("port");
        const QByteArray dbname = database.isEmpty() ? text("database") : database.toUtf8();
        const QByteArray user = text("user");
        const QByteArray password = text("password");
        const QByteArray sslmode = text("sslmode").isEmpty() ? QByteArray("prefer") : text("sslmode");
        // Keywords and values apart: nothing of the settings is read as connection syntax.
        const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "connect_timeout", "application_name",
                              "client_encoding", nullptr};
        // Matched to `keys` by position, both lists ended by a null pointer: a keyword added to
        // one needs its value at the same place in the other. The timeout is in seconds.
        const char* values[] = {host.constData(), port.constData(), dbname.constData(), user.constData(), password.constData(),
                                sslmode.constData(), "15", "zuv_transfer", "UTF8", nullptr};
        // The last argument, 0, keeps libpq from expanding the database name, so a name with "="
        // in it is taken as a name and not as a connection string.
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw AppError(QStringLiteral("PostgreSQL veza nije uspela: ") + masked(QString::fromUtf8(PQerrorMessage(m_conn))));
    }
    // Closing the connection makes the server roll back a transaction still open. importPostgres
    // relies on this: it has no ROLLBACK of its own.
    ~Connection() { PQfinish(m_conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* handle() const { return m_conn; }

    // A statement with its parameters as texts; the rows as texts, a null value as a null QString.
    QList<QStringList> query(const QString& sql, const QStringList& params = {})
    {
        // `bytes` owns the texts and `values` only points into them, so both must stay in place
        // until the call returns. No parameter types are given, so the server infers them from the
        // statement, and the results come back in text format.
        std::vector<QByteArray> bytes;
        std::vector<const char*> values;
        for (const QString& p : params)
            bytes.push_back(p.toUtf8());
        for (const QByteArray& b : bytes)
            values.push_back(b.constData());
        PGresult* result = PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr,
                                        nullptr, 0);
        // Frees the result on the throw below as well as on return.
        const std::unique_ptr<PGresult, decltype(&PQclear)> guard(result, &PQclear);
        // A null result, as when memory runs out, counts as a fatal error for PQresultStatus and
        // ends in the same throw. COPY states are refused too, which is why importPostgres starts
        // its COPY with PQexec directly.
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQresultErrorMessage(result))));
        // The whole result is gathered in memory, which suits the catalogue queries and counts;
        // the rows of a table are read in exportPostgres without this method.
        QList<QStringList> rows;
        for (int r = 0; r < PQntuples(result); ++r) {
            QStringList row;
            for (int c = 0; c < PQnfields(result); ++c)
                row.append(PQgetisnull(result, r, c) ? QString() : QString::fromUtf8(PQgetvalue(result, r, c)));
            rows.append(row);
        }
        return rows;
    }
    void exec(const QString& sql) { query(sql); }

private:
    PGconn* m_conn = nullptr;
};

QString schemaOf(const QJsonObject& config)
{
    const QString schema = config.value(QStringLiteral("schema")).toString().trimmed();
    return schema.isEmpty() ? QStringLiteral("public") : schema;
}

// Decides both the column type in CREATE TABLE and how importPostgres writes a value into COPY.
// The two must agree, or the server would be sent an empty text for a numeric column.
bool numeric(const FieldDef& f)
{
    return f.type == u"N" || f.type == u"F";
}

QJsonObject probe(const Request& r)
{
    Connection c(r.config);
    c.query(QStringLiteral("SELECT 1"));
    return {{QStringLiteral("connected"), true}};
}

QJsonObject databases(const Request& r)
{
    // A connection always goes to some database, and the configured one may be missing or not
    // chosen yet, so the list is asked of the "postgres" database.
    Connection c(r.config, QStringLiteral("postgres"));
    QJsonArray names;
    for (const QStringList& row :
         c.query(QStringLiteral("SELECT datname FROM pg_database WHERE datallowconn AND NOT datistemplate ORDER BY datname")))
        names.append(row.value(0));
    return {{QStringLiteral("databases"), names}};
}

TableDefs definitionOf(const Request& r)
{
    QFile file(r.schemaFile);
    if (!file.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Fajl strukture nije moguće pročitati: ") + r.schemaFile);
    return zuv::admin::portableTables(QJsonDocument::fromJson(file.readAll()).object());
}

// The end every reading into the archive shares: the packing line (no cancel from here), the
// source in the manifest, the result line.
QJsonObject finishExport(zuv::admin::PortableArchiveWriter& writer, const QString& source, int tableCount, qint64 done, qint64 total,
                         const QJsonArray& filled)
{
    // Written before finish(), so that the reader of the lines knows a cancel no longer works
    // while the archive is being closed.
    progress(QStringLiteral("export"), QStringLiteral("Pakovanje arhive…"), done, total, false);
    writer.finish({{QStringLiteral("source"), source}});
    QJsonObject result{{QStringLiteral("table_count"), tableCount}, {QStringLiteral("rows"), double(done)}};
    if (!filled.isEmpty())
        result.insert(QStringLiteral("filled_fields"), filled);
    return result;
}

// PostgreSQL to the portable archive: every table of the definition that the schema holds; fields
// it lacks come as empty texts and are named in `filled_fields`.
QJsonObject exportPostgres(const Request& r)
{
    const TableDefs tables = definitionOf(r);
    Connection c(r.config);
    const QString schema = schemaOf(r.config);
    // Table name to the names of its columns, all in lower case, so that one query answers both
    // which tables exist and which fields each of them lacks.
    QHash<QString, QSet<QString>> present;
    for (const QStringList& row : c.query(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                                         "WHERE table_schema = $1"),
                                          {schema}))
        present[row[0].toLower()].insert(row[1].toLower());
    qint64 total = 0;
    // Points into `tables`, which therefore must not change or go away before the export ends.
    QList<const TableDef*> found;
    for (const TableDef& def : tables) {
        if (!present.contains(def.name))
            continue;
        found.append(&def);
        // Counted exactly, one query a table, before reading starts. The sum feeds only the
        // progress lines; the result reports the rows really read, which can differ if the
        // database changes meanwhile.
        total += c.query(QStringLiteral("SELECT count(*) FROM ") + quoted(schema) + u'.' + quoted(def.name)).value(0).value(0).toLongLong();
    }
    progress(QStringLiteral("export"), QStringLiteral("Čitanje PostgreSQL baze…"), 0, total);
    zuv::admin::PortableArchiveWriter writer(r.output);
    QJsonArray filled;
    qint64 done = 0;
    for (const TableDef* def : std::as_const(found)) {
        r.checkCancel();
        QStringList columns;
        for (const FieldDef& f : def->fields) {
            // The select list keeps one entry for each field of the definition, in its order,
            // since addRow takes values by position. With fields a, b, c and no column b it
            // becomes "a"::text, '', "c"::text.
            if (present[def->name].contains(f.name)) {
                columns.append(quoted(f.name) + QStringLiteral("::text"));
            } else {
                columns.append(QStringLiteral("''"));
                filled.append(def->name + u'.' + f.name);
            }
        }
        writer.beginTable(*def);
        const QString select = QStringLiteral("SELECT ") + columns.join(QStringLiteral(", ")) + QStringLiteral(" FROM ") + quoted(schema)
                               + u'.' + quoted(def->name);
        // Row by row: a large table never sits in memory.
        if (!PQsendQuery(c.handle(), select.toUtf8().constData()) || !PQsetSingleRowMode(c.handle()))
            throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQerrorMessage(c.handle()))));
        // The error to throw once the results are read out. The word "cancel" stands for a cancel;
        // it cannot be mistaken for a server error, as those texts begin with "PostgreSQL: ".
        QString failure;
        // In single row mode each row is a result of its own, followed by an empty
        // PGRES_TUPLES_OK, and a null pointer ends the query. The server can still fail after rows
        // were delivered, so a table counts as read only when the loop ends with no failure noted.
        while (PGresult* result = PQgetResult(c.handle())) {
            const std::unique_ptr<PGresult, decltype(&PQclear)> guard(result, &PQclear);
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                QStringList values;
                for (int i = 0; i < PQnfields(result); ++i)
                    values.append(PQgetisnull(result, 0, i) ? QString() : QString::fromUtf8(PQgetvalue(result, 0, i)));
                writer.addRow(values);
                // `done` runs on across tables: after a table of 300 rows, the next one writes its
                // first line at its own row 200.
                if (++done % kCancelEveryRows == 0) {
                    if (r.cancelAsked())
                        failure = QStringLiteral("cancel");
                    progress(QStringLiteral("export"), QStringLiteral("Čitanje tabele ") + def->name, done, total);
                }
            } else if (status != PGRES_TUPLES_OK) {
                failure = QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQresultErrorMessage(result)));
            }
        }
        // Thrown before endTable() and finishExport(), so an interrupted export never reaches the
        // finishing step.
        if (failure == u"cancel")
            throw Cancelled();
        if (!failure.isEmpty())
            throw AppError(failure);
        writer.endTable();
    }
    return finishExport(writer, QStringLiteral("PostgreSQL"), int(found.size()), done, total, filled);
}

// A value in the text format of COPY, where a tab parts the columns, a newline ends the row and a
// backslash starts an escape. Escaping the backslash also keeps a text that reads \N from turning
// into a null: it is sent as \\N. Working byte by byte is sound because the bytes of multibyte
// UTF-8 characters are all above the ASCII range.
QByteArray copyText(const QString& value)
{
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size());
    for (const char ch : utf8) {
        switch (ch) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += ch;
        }
    }
    return out;
}

// The rows the archive's manifest counts, all tables together.
qint64 archiveRows(const zuv::admin::PortableArchiveReader& reader)
{
    qint64 total = 0;
    const QJsonObject counts = reader.manifest().value(QStringLiteral("rows")).toObject();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        total += qint64(it.value().toDouble());
    return total;
}

// The portable archive into PostgreSQL, in one transaction: the tables it replaces move to a
// backup schema of their own, new ones take their place.
QJsonObject importPostgres(const Request& r)
{
    zuv::admin::PortableArchiveReader reader(r.input);
    Connection c(r.config);
    const QString schema = schemaOf(r.config);
    // Creating schemas and tables is transactional in PostgreSQL, so everything up to COMMIT is
    // undone together when any step throws and the connection closes.
    c.exec(QStringLiteral("BEGIN"));
    c.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoted(schema));
    QSet<QString> existing;
    for (const QStringList& row : c.query(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = $1"), {schema}))
        existing.insert(row[0].toLower());
    // Stays empty until the first table that has to be replaced, so an import of new tables only
    // creates no backup schema and reports none.
    QString backupSchema;
    const qint64 total = archiveRows(reader);
    qint64 done = 0;
    progress(QStringLiteral("import"), QStringLiteral("Upis u PostgreSQL bazu…"), 0, total);
    for (const TableDef& def : reader.tables()) {
        r.checkCancel();
        if (existing.contains(def.name)) {
            if (backupSchema.isEmpty()) {
                // The target schema's name, "_bak_" and the local time to the second. CREATE
                // SCHEMA has no IF NOT EXISTS here: if the name is already taken the import fails
                // instead of mixing two backups.
                backupSchema = schema + QStringLiteral("_bak_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
                c.exec(QStringLiteral("CREATE SCHEMA ") + quoted(backupSchema));
            }
            // Must come before CREATE TABLE, as it frees the name. The old table is moved and not
            // copied, so its rows, indexes and constraints go along with it.
            c.exec(QStringLiteral("ALTER TABLE ") + quoted(schema) + u'.' + quoted(def.name) + QStringLiteral(" SET SCHEMA ") + quoted(backupSchema));
        }
        QStringList columns;
        // Numeric without precision or scale, so the server does not round the digits. Only names
        // and types are created: no keys, defaults or NOT NULL.
        for (const FieldDef& f : def.fields)
            columns.append(quoted(f.name) + (numeric(f) ? QStringLiteral(" numeric") : QStringLiteral(" text")));
        c.exec(QStringLiteral("CREATE TABLE ") + quoted(schema) + u'.' + quoted(def.name) + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
               + u')');
        PGresult* start = PQexec(c.handle(), (QStringLiteral("COPY ") + quoted(schema) + u'.' + quoted(def.name) + QStringLiteral(" FROM STDIN"))
                                                 .toUtf8()
                                                 .constData());
        // PGRES_COPY_IN means that the server now waits for data; until the copy is ended no other
        // command can run on this connection.
        const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
        PQclear(start);
        if (!copying)
            throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQerrorMessage(c.handle()))));
        // Rows ready to be sent. They go out once the batch passes 1 MiB, so it holds at most that
        // much and one more row, whatever the size of the table.
        QByteArray batch;
        bool cancelled = false;
        const auto flush = [&] {
            if (!batch.isEmpty() && PQputCopyData(c.handle(), batch.constData(), int(batch.size())) != 1)
                throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQerrorMessage(c.handle()))));
            batch.clear();
        };
        reader.readRows(def.name, [&](const QStringList& values) {
            // One line of COPY, its columns in the order of def.fields, the same order CREATE
            // TABLE used. A row must not hold more values than the table has fields, as the field
            // is looked up by the same index. For a numeric field " 12 " is sent as 12 and "" as
            // \N, while an empty text stays an empty text.
            for (int i = 0; i < values.size(); ++i) {
                if (i > 0)
                    batch += '\t';
                // An empty number is no number.
                if (values[i].isNull() || (numeric(def.fields[i]) && values[i].trimmed().isEmpty()))
                    batch += "\\N";
                else
                    batch += copyText(numeric(def.fields[i]) ? values[i].trimmed() : values[i]);
            }
            batch += '\n';
            if (batch.size() > 1024 * 1024)
                flush();
            if (++done % kCancelEveryRows == 0) {
                if (r.cancelAsked()) {
                    // Only noted here, because the open COPY has to be ended first; Cancelled is
                    // thrown after that, below.
                    cancelled = true;
                    return false;
                }
                progress(QStringLiteral("import"), QStringLiteral("Upis tabele ") + def.name, done, total);
            }
            return true;
        });
        // Sends the last rows, those that did not fill a batch.
        flush();
        // A message in place of the null pointer makes the server fail the COPY, so a cancelled
        // table is not taken as complete.
        if (PQputCopyEnd(c.handle(), cancelled ? "prekinuto" : nullptr) != 1)
            throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQerrorMessage(c.handle()))));
        QString failure;
        // The outcome of the COPY arrives only here, including values the server refused. The
        // results must be read to the null pointer before the connection accepts the next command;
        // the first error is the one kept.
        while (PGresult* result = PQgetResult(c.handle())) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.isEmpty())
                failure = QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQresultErrorMessage(result)));
            PQclear(result);
        }
        // Tested before `failure`, since a cancelled COPY always ends with an error from the
        // server and would otherwise be reported as one.
        if (cancelled)
            throw Cancelled();
        if (!failure.isEmpty())
            throw AppError(failure);
    }
    // From here the new tables stand: no cancel any more.
    progress(QStringLiteral("import"), QStringLiteral("Potvrda upisa…"), done, total, false);
    // Until this succeeds nothing of the import is lasting; a failure here throws like any other
    // statement.
    c.exec(QStringLiteral("COMMIT"));
    QJsonObject result{{QStringLiteral("table_count"), int(reader.tables().size())}, {QStringLiteral("rows"), double(done)}};
    if (!backupSchema.isEmpty())
        result.insert(QStringLiteral("backup_schema"), backupSchema);
    return result;
}

// ---- Access MDB ----

// Access MDB to the portable archive exactly as PostgreSQL goes: every table of the definition the
// file holds, names compared without letter case, the fields it lacks as empty texts.
QJsonObject exportAccess(const Request& r)
{
    const TableDefs tables = definitionOf(r);
    const zuv::admin::AccessFile file(r.config.value(QStringLiteral("file")).toString());
    std::vector<zuv::admin::AccessTable> found = zuv::admin::accessTables(file, tables);
    qint64 total = 0;
    // The row count libmdb took from the table's definition, used only for the progress lines; the
    // result reports the rows handed to the writer.
    for (const zuv::admin::AccessTable& one : found)
        total += one.table->num_rows;
    progress(QStringLiteral("export"), QStringLiteral("Čitanje Access MDB fajla…"), 0, total);
    zuv::admin::PortableArchiveWriter writer(r.output);
    QJsonArray filled;
    qint64 done = 0;
    for (zuv::admin::AccessTable& one : found) {
        r.checkCancel();
        const TableDef& def = *one.def;
        // A negative column index marks a field the file does not have. These are listed before
        // reading, so they are reported for a table without rows too.
        for (int i = 0; i < def.fields.size(); ++i)
            if (one.columns[std::size_t(i)] < 0)
                filled.append(def.name + u'.' + def.fields[i].name);
        writer.beginTable(def);
        // Both callbacks may leave by throwing Cancelled. Unlike the PostgreSQL export there is no
        // server query to read out first, so the cancel takes effect at once.
        zuv::admin::readAccessRows(
            file, one,
            [&](const QStringList& values) {
                writer.addRow(values);
                if (++done % kCancelEveryRows == 0) {
                    r.checkCancel();
                    progress(QStringLiteral("export"), QStringLiteral("Čitanje tabele ") + def.name, done, total);
                }
            },
            [&] { r.checkCancel(); });
        writer.endTable();
    }
    return finishExport(writer, QStringLiteral("Access"), int(found.size()), done, total, filled);
}

// The portable archive into a new Access file, written beside the target and put in its place
// only when whole; the file it replaces stays as a ".bak" copy beside it.
QJsonObject importAccess(const Request& r)
{
    const QString target = r.config.value(QStringLiteral("file")).toString();
    if (target.trimmed().isEmpty())
        throw AppError(QStringLiteral("Access MDB fajl nije zadat."));
    zuv::admin::PortableArchiveReader reader(r.input);
    // One stamp serves both the ".part" and the ".bak" name, so the files of one run can be
    // matched and runs at different times do not meet.
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    // In the same directory as the target, because a rename cannot go from one file system to
    // another.
    const QString partial = target + u'.' + stamp + QStringLiteral(".part");
    const qint64 total = archiveRows(reader);
    progress(QStringLiteral("import"), QStringLiteral("Upis u Access MDB fajl…"), 0, total);
    zuv::admin::MdbWritten written;
    QString backup;
    try {
        // The writer calls this before each table and at every kMdbProgressRows rows, which are
        // the moments a cancel can stop it. Its own total is left unnamed: the lines keep to the
        // manifest's total, as in the opening line.
        written = zuv::admin::writeZuvMdb(reader, partial, [&](const QString& table, qint64 done, qint64) {
            r.checkCancel();
            progress(QStringLiteral("import"), QStringLiteral("Upis tabele ") + table, done, total);
        });
        r.checkCancel();
        // From here the new file takes the place: no cancel any more.
        progress(QStringLiteral("import"), QStringLiteral("Zamena Access MDB fajla…"), written.rows, total, false);
        // The copy is made before the rename, since afterwards the old content is gone from this
        // path. QFile::copy does not overwrite, so an earlier backup is never replaced; if the
        // copy fails the target is left as it was.
        if (QFileInfo::exists(target)) {
            backup = target + u'.' + stamp + QStringLiteral(".bak");
            if (!QFile::copy(target, backup))
                throw AppError(QStringLiteral("Postojeći Access MDB fajl nije moguće sačuvati kao rezervnu kopiju: ") + target);
        }
        // One rename over the old file: it stays whole until the new one is in its place.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
            throw AppError(QStringLiteral("Access MDB fajl nije moguće upisati: ") + target);
    } catch (...) {
        // Runs for a cancel as well as for errors, then passes the same exception on to main. A
        // backup already made is not removed.
        QFile::remove(partial);
        throw;
    }
    QJsonObject result{{QStringLiteral("table_count"), int(written.tables.size())},
                       {QStringLiteral("tables"), QJsonArray::fromStringList(written.tables)},
                       {QStringLiteral("rows"), double(written.rows)}};
    if (!backup.isEmpty())
        result.insert(QStringLiteral("backup"), backup);
    return result;
}

QJsonObject runAccess(const Request& r)
{
    if (r.action == u"import")
        return importAccess(r);
    if (r.action == u"export")
        return exportAccess(r);
    if (r.action == u"probe") {
        // Opening the file is the whole probe: if that fails, the exception replaces the
        // "connected" answer.
        const zuv::admin::AccessFile file(r.config.value(QStringLiteral("file")).toString());
        return {{QStringLiteral("connected"), true}, {QStringLiteral("table_count"), file.tableCount()}};
    }
    if (r.action == u"databases")
        throw AppError(QStringLiteral("Access MDB fajl je sam jedna baza: spisak baza za njega ne postoji."));
    throw AppError(QStringLiteral("Nepoznata radnja: ") + r.action);
}

// Kinds and actions are compared exactly, letter case included, and an unknown one is an error.
// The kind is settled first, as each has its own set of actions.
QJsonObject run(const Request& r)
{
    if (r.kind == u"Access")
        return runAccess(r);
    if (r.kind != u"PostgreSQL")
        throw AppError(QStringLiteral("Nepoznata vrsta baze: ") + r.kind);
    if (r.action == u"probe")
        return probe(r);
    if (r.action == u"databases")
        return databases(r);
    if (r.action == u"export")
        return exportPostgres(r);
    if (r.action == u"import")
        return importPostgres(r);
    throw AppError(QStringLiteral("Nepoznata radnja: ") + r.action);
}

} // namespace

// Exit codes: 0 for a finished or cancelled action, 1 for one that failed, 2 for a request that
// was not accepted. Each of these returns is preceded by a line with "done": true, which tells the
// reader that no more lines follow.
int main()
{
    progress(QStringLiteral("prepare"), QStringLiteral("Priprema lokalnog prenosa…"));
    std::string line;
    std::getline(std::cin, line);
    if (line.size() > kMaxRequestBytes) {
        writeLine({{QStringLiteral("done"), true}, {QStringLiteral("error"), QStringLiteral("Zahtev lokalnog prenosa je prevelik.")}});
        return 2;
    }
    const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    // Text that is not JSON gives a null document and fails this test, just as a JSON array does.
    if (!doc.isObject()) {
        writeLine({{QStringLiteral("done"), true}, {QStringLiteral("error"), QStringLiteral("Zahtev lokalnog prenosa nije ispravan.")}});
        return 2;
    }
    const QJsonObject o = doc.object();
    // A missing field, or one of another type, becomes an empty text or an empty object; the
    // action that needs it deals with that.
    Request r{o.value(QStringLiteral("action")).toString(),
              o.value(QStringLiteral("kind")).toString(),
              o.value(QStringLiteral("config")).toObject(),
              o.value(QStringLiteral("schema_file")).toString(),
              o.value(QStringLiteral("cancel_file")).toString(),
              o.value(QStringLiteral("output")).toString(),
              o.value(QStringLiteral("input")).toString()};
    // Has to be set before run(), because connection errors from libpq pass through masked().
    g_password = r.config.value(QStringLiteral("password")).toString();
    progress(QStringLiteral("connect"), QStringLiteral("Povezivanje…"));
    try {
        const QJsonObject result = run(r);
        writeLine({{QStringLiteral("done"), true}, {QStringLiteral("result"), result}});
        return 0;
    } catch (const Cancelled&) {
        writeLine({{QStringLiteral("done"), true}, {QStringLiteral("cancelled"), true}});
        return 0;
    } catch (const AppError& e) {
        writeLine({{QStringLiteral("done"), true}, {QStringLiteral("error"), masked(e.message())}});
        return 1;
    } catch (const std::exception& e) {
        writeLine({{QStringLiteral("done"), true}, {QStringLiteral("error"), masked(QString::fromUtf8(e.what()))}});
        return 1;
    }
}
