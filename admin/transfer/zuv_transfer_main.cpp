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
#include "admin/transfer/zuv_mdb_writer.h"

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QtEndian>

#include <libpq-fe.h>
#include <mdbtools.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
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

constexpr std::size_t kMaxRequestBytes = 8192;
constexpr int kCancelEveryRows = 500;
constexpr std::size_t kMemoLimit = std::size_t(4) * 1024 * 1024; // the longest text taken, in bytes

QString g_password; // masked wherever a text leaves this program

class Cancelled : public std::exception
{
};

QString masked(QString text)
{
    if (!g_password.isEmpty())
        text.replace(g_password, QStringLiteral("*****"));
    return text.trimmed();
}

void writeLine(const QJsonObject& line)
{
    const QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void progress(const QString& phase, const QString& message, qint64 done = -1, qint64 total = -1, bool canCancel = true)
{
    QJsonObject line{{QStringLiteral("phase"), phase}, {QStringLiteral("message"), masked(message)}};
    if (!canCancel)
        line.insert(QStringLiteral("can_cancel"), false);
    if (total >= 0) {
        line.insert(QStringLiteral("total"), double(total));
        line.insert(QStringLiteral("done"), double(qMax<qint64>(0, done)));
    }
    writeLine(line);
}

struct Request
{
    QString action;
    QString kind;
    QJsonObject config;
    QString schemaFile;
    QString cancelFile;
    QString output;
    QString input;

    bool cancelAsked() const { return !cancelFile.isEmpty() && QFile::exists(cancelFile); }
    void checkCancel() const
    {
        if (cancelAsked())
            throw Cancelled();
    }
};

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
        const auto text = [&](const char* key) { return config.value(QLatin1StringView(key)).toVariant().toString().toUtf8(); };
        const QByteArray host = text("host");
        const QByteArray port = text("port");
        const QByteArray dbname = database.isEmpty() ? text("database") : database.toUtf8();
        const QByteArray user = text("user");
        const QByteArray password = text("password");
        const QByteArray sslmode = text("sslmode").isEmpty() ? QByteArray("prefer") : text("sslmode");
        // Keywords and values apart: nothing of the settings is read as connection syntax.
        const char* keys[] = {"host", "port", "dbname", "user", "password", "sslmode", "connect_timeout", "application_name",
                              "client_encoding", nullptr};
        const char* values[] = {host.constData(), port.constData(), dbname.constData(), user.constData(), password.constData(),
                                sslmode.constData(), "15", "zuv_transfer", "UTF8", nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            throw AppError(QStringLiteral("PostgreSQL veza nije uspela: ") + masked(QString::fromUtf8(PQerrorMessage(m_conn))));
    }
    ~Connection() { PQfinish(m_conn); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    PGconn* handle() const { return m_conn; }

    // A statement with its parameters as texts; the rows as texts, a null value as a null QString.
    QList<QStringList> query(const QString& sql, const QStringList& params = {})
    {
        std::vector<QByteArray> bytes;
        std::vector<const char*> values;
        for (const QString& p : params)
            bytes.push_back(p.toUtf8());
        for (const QByteArray& b : bytes)
            values.push_back(b.constData());
        PGresult* result = PQexecParams(m_conn, sql.toUtf8().constData(), int(values.size()), nullptr, values.data(), nullptr,
                                        nullptr, 0);
        const std::unique_ptr<PGresult, decltype(&PQclear)> guard(result, &PQclear);
        const ExecStatusType status = PQresultStatus(result);
        if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQresultErrorMessage(result))));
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
    QHash<QString, QSet<QString>> present;
    for (const QStringList& row : c.query(QStringLiteral("SELECT table_name, column_name FROM information_schema.columns "
                                                         "WHERE table_schema = $1"),
                                          {schema}))
        present[row[0].toLower()].insert(row[1].toLower());
    qint64 total = 0;
    QList<const TableDef*> found;
    for (const TableDef& def : tables) {
        if (!present.contains(def.name))
            continue;
        found.append(&def);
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
        QString failure;
        while (PGresult* result = PQgetResult(c.handle())) {
            const std::unique_ptr<PGresult, decltype(&PQclear)> guard(result, &PQclear);
            const ExecStatusType status = PQresultStatus(result);
            if (status == PGRES_SINGLE_TUPLE) {
                QStringList values;
                for (int i = 0; i < PQnfields(result); ++i)
                    values.append(PQgetisnull(result, 0, i) ? QString() : QString::fromUtf8(PQgetvalue(result, 0, i)));
                writer.addRow(values);
                if (++done % kCancelEveryRows == 0) {
                    if (r.cancelAsked())
                        failure = QStringLiteral("cancel");
                    progress(QStringLiteral("export"), QStringLiteral("Čitanje tabele ") + def->name, done, total);
                }
            } else if (status != PGRES_TUPLES_OK) {
                failure = QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQresultErrorMessage(result)));
            }
        }
        if (failure == u"cancel")
            throw Cancelled();
        if (!failure.isEmpty())
            throw AppError(failure);
        writer.endTable();
    }
    return finishExport(writer, QStringLiteral("PostgreSQL"), int(found.size()), done, total, filled);
}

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
    c.exec(QStringLiteral("BEGIN"));
    c.exec(QStringLiteral("CREATE SCHEMA IF NOT EXISTS ") + quoted(schema));
    QSet<QString> existing;
    for (const QStringList& row : c.query(QStringLiteral("SELECT table_name FROM information_schema.tables WHERE table_schema = $1"), {schema}))
        existing.insert(row[0].toLower());
    QString backupSchema;
    const qint64 total = archiveRows(reader);
    qint64 done = 0;
    progress(QStringLiteral("import"), QStringLiteral("Upis u PostgreSQL bazu…"), 0, total);
    for (const TableDef& def : reader.tables()) {
        r.checkCancel();
        if (existing.contains(def.name)) {
            if (backupSchema.isEmpty()) {
                backupSchema = schema + QStringLiteral("_bak_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss"));
                c.exec(QStringLiteral("CREATE SCHEMA ") + quoted(backupSchema));
            }
            c.exec(QStringLiteral("ALTER TABLE ") + quoted(schema) + u'.' + quoted(def.name) + QStringLiteral(" SET SCHEMA ") + quoted(backupSchema));
        }
        QStringList columns;
        for (const FieldDef& f : def.fields)
            columns.append(quoted(f.name) + (numeric(f) ? QStringLiteral(" numeric") : QStringLiteral(" text")));
        c.exec(QStringLiteral("CREATE TABLE ") + quoted(schema) + u'.' + quoted(def.name) + QStringLiteral(" (") + columns.join(QStringLiteral(", "))
               + u')');
        PGresult* start = PQexec(c.handle(), (QStringLiteral("COPY ") + quoted(schema) + u'.' + quoted(def.name) + QStringLiteral(" FROM STDIN"))
                                                 .toUtf8()
                                                 .constData());
        const bool copying = PQresultStatus(start) == PGRES_COPY_IN;
        PQclear(start);
        if (!copying)
            throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQerrorMessage(c.handle()))));
        QByteArray batch;
        bool cancelled = false;
        const auto flush = [&] {
            if (!batch.isEmpty() && PQputCopyData(c.handle(), batch.constData(), int(batch.size())) != 1)
                throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQerrorMessage(c.handle()))));
            batch.clear();
        };
        reader.readRows(def.name, [&](const QStringList& values) {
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
                    cancelled = true;
                    return false;
                }
                progress(QStringLiteral("import"), QStringLiteral("Upis tabele ") + def.name, done, total);
            }
            return true;
        });
        flush();
        if (PQputCopyEnd(c.handle(), cancelled ? "prekinuto" : nullptr) != 1)
            throw AppError(QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQerrorMessage(c.handle()))));
        QString failure;
        while (PGresult* result = PQgetResult(c.handle())) {
            if (PQresultStatus(result) != PGRES_COMMAND_OK && failure.isEmpty())
                failure = QStringLiteral("PostgreSQL: ") + masked(QString::fromUtf8(PQresultErrorMessage(result)));
            PQclear(result);
        }
        if (cancelled)
            throw Cancelled();
        if (!failure.isEmpty())
            throw AppError(failure);
    }
    // From here the new tables stand: no cancel any more.
    progress(QStringLiteral("import"), QStringLiteral("Potvrda upisa…"), done, total, false);
    c.exec(QStringLiteral("COMMIT"));
    QJsonObject result{{QStringLiteral("table_count"), int(reader.tables().size())}, {QStringLiteral("rows"), double(done)}};
    if (!backupSchema.isEmpty())
        result.insert(QStringLiteral("backup_schema"), backupSchema);
    return result;
}

// ---- Access MDB, read only ----

struct MdbHandleCloser
{
    void operator()(MdbHandle* mdb) const { mdb_close(mdb); }
};
struct MdbTableCloser
{
    void operator()(MdbTableDef* table) const { mdb_free_tabledef(table); }
};
using MdbTablePtr = std::unique_ptr<MdbTableDef, MdbTableCloser>;

// libmdb walks the catalog's pages where their pointers lead, and a damaged file can lead it past a
// page's rows into a null pointer or round in a circle. The walk is tried first in a child process
// (this program is single-threaded), where a crash or a hang is the file's damage instead of the
// end of the transfer: true when the child read the catalog or found no MDB file at all, whose
// message the reading here then gives.
bool catalogWalkSurvives(const QByteArray& path)
{
    const pid_t child = ::fork();
    if (child < 0)
        return true; // no child to try in: read as before
    if (child == 0) {
        MdbHandle* mdb = mdb_open(path.constData(), MDB_NOFLAGS);
        ::_exit(mdb && mdb_read_catalog(mdb, MDB_TABLE) ? 0 : 1);
    }
    // A real catalog is read in milliseconds.
    constexpr int kWaitMs = 20000;
    int status = 0;
    for (int waited = 0; ::waitpid(child, &status, WNOHANG) == 0; waited += 5) {
        if (waited >= kWaitMs) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        ::usleep(5000);
    }
    return WIFEXITED(status);
}

// One MDB file opened for reading, with its user tables by lower-case name.
class AccessFile
{
public:
    explicit AccessFile(const QString& path)
        : m_path(path)
    {
        const QString unopened = QStringLiteral("Access MDB fajl nije moguće otvoriti: ") + path;
        if (path.trimmed().isEmpty())
            throw AppError(QStringLiteral("Access MDB fajl nije zadat."));
        if (!QFileInfo(path).isFile() || !QFileInfo(path).isReadable())
            throw AppError(unopened);
        // An Access 97 file does not record the code page its texts were written in; the firms'
        // Windows wrote them in the Central European one, not libmdb's Western default.
        if (!qEnvironmentVariableIsSet("MDB_JET3_CHARSET"))
            qputenv("MDB_JET3_CHARSET", "CP1250");
        // libmdb opens and reads the catalog in one step: no handle means no MDB file.
        const QString damaged = unopened + QStringLiteral(" (nije Access MDB fajl ili je oštećen)");
        if (!catalogWalkSurvives(QFile::encodeName(path)))
            throw AppError(damaged);
        m_mdb.reset(mdb_open(QFile::encodeName(path).constData(), MDB_NOFLAGS));
        if (!m_mdb || !mdb_read_catalog(m_mdb.get(), MDB_TABLE))
            throw AppError(damaged);
        // Long texts reach the archive whole, not cut at libmdb's default buffer; a longer one is
        // refused (memoText), never cut.
        mdb_set_bind_size(m_mdb.get(), 2 * kMemoLimit); // a letter takes at most twice its stored bytes in UTF-8
        for (unsigned i = 0; i < m_mdb->num_catalog; ++i) {
            auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(m_mdb->catalog, i));
            if (entry->object_type == MDB_TABLE && !mdb_is_system_table(entry))
                m_tables.insert(QString::fromUtf8(entry->object_name).toLower(), entry);
        }
    }

    MdbHandle* handle() const { return m_mdb.get(); }
    int tableCount() const { return int(m_tables.size()); }

    // The table with its columns read, or null when the file has no table of that name.
    MdbTablePtr table(const QString& lowerName) const
    {
        MdbCatalogEntry* entry = m_tables.value(lowerName);
        if (!entry)
            return {};
        MdbTablePtr table(mdb_read_table(entry));
        if (!table || !mdb_read_columns(table.get()) || table->num_cols > MDB_MAX_COLS)
            throw AppError(QStringLiteral("Tabelu ") + lowerName + QStringLiteral(" iz Access MDB fajla nije moguće pročitati: ") + m_path);
        return table;
    }

private:
    QString m_path;
    std::unique_ptr<MdbHandle, MdbHandleCloser> m_mdb;
    QHash<QString, MdbCatalogEntry*> m_tables;
};

// A Jet 4 text: UCS-2, or its compressed form (after FF FE, a zero byte switches between one byte
// and two bytes a character).
QString jetText(const unsigned char* bytes, int size)
{
    // An empty text is a text, not a missing one.
    QString text = QStringLiteral("");
    const auto wide = [&](int i) { return QChar(char16_t(bytes[i] | (bytes[i + 1] << 8))); };
    if (size >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bool compressed = true;
        for (int i = 2; i < size;) {
            if (bytes[i] == 0) {
                compressed = !compressed;
                ++i;
            } else if (compressed) {
                text.append(QChar(char16_t(bytes[i++])));
            } else if (i + 1 < size) {
                text.append(wide(i));
                i += 2;
            } else {
                break;
            }
        }
        return text;
    }
    text.reserve(size / 2);
    for (int i = 0; i + 1 < size; i += 2)
        text.append(wide(i));
    return text;
}

// A Jet decimal holds up to 28 digits: beyond 64 bits.
__extension__ typedef unsigned __int128 Magnitude;

// An integer count of units of 10^-scale as its exact decimal text.
QString scaledText(Magnitude magnitude, bool negative, int scale)
{
    std::string digits;
    do {
        digits.insert(digits.begin(), char('0' + int(magnitude % 10)));
        magnitude /= 10;
    } while (magnitude != 0);
    if (scale > 0) {
        if (digits.size() <= std::size_t(scale))
            digits.insert(0, std::size_t(scale) + 1 - digits.size(), '0');
        digits.insert(digits.size() - std::size_t(scale), 1, '.');
    }
    if (negative && digits.find_first_not_of("0.") != std::string::npos)
        digits.insert(0, 1, '-');
    return QString::fromLatin1(digits);
}

// The shortest text that reads back as the same binary value, never in exponent form.
template <typename T>
QString shortestText(T value)
{
    if (!std::isfinite(value))
        return {};
    char buffer[512];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
    return ec == std::errc() ? QString::fromLatin1(buffer, int(end - buffer)) : QString();
}

// A date and time of Access (days since 1899-12-30, the time of day as the fraction's magnitude) as
// the archive carries it: "yyyy-MM-dd" for a date field, else with the time to the second.
QString accessDateText(double serial, bool dateOnly)
{
    if (!std::isfinite(serial) || std::fabs(serial) > 3e6)
        return {};
    double whole = std::trunc(serial);
    qint64 seconds = std::llround(std::fabs(serial - whole) * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        whole += serial < 0 ? -1 : 1;
    }
    const QString day = QDate(1899, 12, 30).addDays(qint64(whole)).toString(u"yyyy-MM-dd");
    if (dateOnly)
        return day;
    return day + u' ' + QTime::fromMSecsSinceStartOfDay(int(seconds * 1000)).toString(u"HH:mm:ss");
}

template <typename T>
T littleEndian(const MdbField& field)
{
    T value;
    std::memcpy(&value, field.value, sizeof value);
    return qFromLittleEndian(value);
}

// An IEEE value kept little-endian, whatever the machine's order.
template <typename Float, typename Bits>
Float littleEndianFloat(const MdbField& field)
{
    const Bits bits = littleEndian<Bits>(field);
    Float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

[[noreturn]] void damagedRow(const QString& table)
{
    throw AppError(QStringLiteral("Red tabele ") + table + QStringLiteral(" u Access MDB fajlu je oštećen."));
}

// A text as libmdb converts it (to UTF-8), read from the page in the handle.
QString libmdbText(MdbHandle* mdb, const MdbField& field, int type)
{
    const std::unique_ptr<char, decltype(&g_free)> text(mdb_col_to_string(mdb, mdb->pg_buf, field.start, type, field.siz), &g_free);
    return text ? QString::fromUtf8(text.get()) : QString();
}

// A memo through libmdb once its header has been checked: libmdb cuts a text longer than its buffer
// without a word, and follows a chain of pages that leads back into itself for ever.
QString memoText(MdbHandle* mdb, const MdbField& field, const FieldDef& def, const QString& table)
{
    if (field.siz < MDB_MEMO_OVERHEAD)
        damagedRow(table);
    const auto* header = static_cast<const unsigned char*>(field.value);
    const quint32 word = qFromLittleEndian<quint32>(header);
    const quint32 length = word & 0x3FFFFFFF;
    if (length > kMemoLimit)
        throw AppError(QStringLiteral("Polje ") + table + u'.' + def.name
                       + QStringLiteral(" u Access MDB fajlu je duže od 4 MiB i ne prenosi se."));
    if ((word & 0xC0000000) == 0) { // the text in pieces over pages, each pointing to the next
        QSet<quint32> seen;
        quint64 collected = 0;
        for (quint32 pageRow = qFromLittleEndian<quint32>(header + 4); pageRow != 0 && collected < length;) {
            void* page = nullptr;
            int offset = 0;
            std::size_t size = 0;
            if (seen.contains(pageRow) || mdb_find_pg_row(mdb, int(pageRow), &page, &offset, &size) != 0 || size < 4
                || std::size_t(offset) + size > std::size_t(mdb->fmt->pg_size))
                damagedRow(table);
            seen.insert(pageRow);
            const auto* piece = static_cast<const unsigned char*>(page) + offset;
            collected += size - 4;
            pageRow = qFromLittleEndian<quint32>(piece);
        }
    }
    return libmdbText(mdb, field, MDB_MEMO);
}

// One value of the row just cracked, as text; null stays a null QString.
QString accessValue(MdbHandle* mdb, const MdbColumn& col, const MdbField& field, const FieldDef& def, const QString& table)
{
    // Kept in the null mask, a set bit is true. A logical field holds "T"/"F" as on the server;
    // elsewhere the text PostgreSQL gives a boolean.
    if (col.col_type == MDB_BOOL) {
        if (def.type == u"L")
            return field.is_null ? QStringLiteral("F") : QStringLiteral("T");
        return field.is_null ? QStringLiteral("false") : QStringLiteral("true");
    }
    if (field.is_null || !field.value)
        return {};
    // libmdb hands over what a damaged row's offsets say, a negative size or bytes past the page
    // included.
    if (field.siz < 0 || field.start < 0 || std::size_t(field.start) + std::size_t(field.siz) > std::size_t(mdb->fmt->pg_size))
        damagedRow(table);
    const auto fits = [&](int size) { return field.siz >= size; };
    switch (col.col_type) {
    case MDB_BYTE:
        return fits(1) ? QString::number(*static_cast<const unsigned char*>(field.value)) : QString();
    case MDB_INT:
        return fits(2) ? QString::number(littleEndian<qint16>(field)) : QString();
    case MDB_LONGINT:
        return fits(4) ? QString::number(littleEndian<qint32>(field)) : QString();
    case MDB_MONEY: { // a count of ten-thousandths
        if (!fits(8))
            return {};
        const qint64 units = littleEndian<qint64>(field);
        const Magnitude magnitude = units < 0 ? -static_cast<Magnitude>(units) : static_cast<Magnitude>(units);
        return scaledText(magnitude, units < 0, 4);
    }
    case MDB_NUMERIC: { // a sign byte, then four 32-bit words of the magnitude, the highest first
        if (!fits(17))
            return {};
        const auto* bytes = static_cast<const unsigned char*>(field.value);
        Magnitude magnitude = 0;
        for (int word = 0; word < 4; ++word) {
            quint32 part;
            std::memcpy(&part, bytes + 1 + 4 * word, 4);
            magnitude = (magnitude << 32) | qFromLittleEndian(part);
        }
        // libmdb's two names are crossed: the scale byte of the column lands in col_prec.
        return scaledText(magnitude, (bytes[0] & 0x80) != 0, qBound(0, col.col_prec, 38));
    }
    case MDB_FLOAT:
        return fits(4) ? shortestText(littleEndianFloat<float, quint32>(field)) : QString();
    case MDB_DOUBLE:
        return fits(8) ? shortestText(littleEndianFloat<double, quint64>(field)) : QString();
    case MDB_DATETIME:
        return fits(8) ? accessDateText(littleEndianFloat<double, quint64>(field), def.type == u"D") : QString();
    case MDB_TEXT:
        if (IS_JET3(mdb)) // a code page of the machine that wrote it: libmdb's conversion knows it
            return libmdbText(mdb, field, MDB_TEXT);
        return jetText(static_cast<const unsigned char*>(field.value), field.siz);
    case MDB_MEMO:
        return memoText(mdb, field, def, table);
    case MDB_BINARY:
    case MDB_REPID:
        return QStringLiteral("\\x") + QString::fromLatin1(QByteArray(static_cast<const char*>(field.value), field.siz).toHex());
    default:
        throw AppError(QStringLiteral("Polje ") + table + u'.' + def.name + QStringLiteral(" u Access MDB fajlu je vrste koja se ne prenosi (")
                       + (col.col_type == MDB_OLE ? QStringLiteral("OLE objekat") : QStringLiteral("vrsta ") + QString::number(col.col_type))
                       + u')');
    }
}

// Access MDB to the portable archive exactly as PostgreSQL goes: every table of the definition the
// file holds, names compared without letter case, the fields it lacks as empty texts.
QJsonObject exportAccess(const Request& r)
{
    const TableDefs tables = definitionOf(r);
    const AccessFile file(r.config.value(QStringLiteral("file")).toString());
    MdbHandle* mdb = file.handle();
    struct Found
    {
        const TableDef* def;
        MdbTablePtr table;
        std::vector<int> columns; // per field of the definition, the MDB column or -1
    };
    std::vector<Found> found;
    qint64 total = 0;
    for (const TableDef& def : tables) {
        MdbTablePtr table = file.table(def.name);
        if (!table)
            continue;
        QHash<QString, int> byName;
        for (unsigned i = 0; i < table->num_cols; ++i)
            byName.insert(QString::fromUtf8(static_cast<MdbColumn*>(g_ptr_array_index(table->columns, i))->name).toLower(), int(i));
        std::vector<int> columns;
        for (const FieldDef& f : def.fields)
            columns.push_back(byName.value(f.name, -1));
        total += table->num_rows;
        found.push_back({&def, std::move(table), std::move(columns)});
    }
    progress(QStringLiteral("export"), QStringLiteral("Čitanje Access MDB fajla…"), 0, total);
    zuv::admin::PortableArchiveWriter writer(r.output);
    QJsonArray filled;
    qint64 done = 0;
    std::vector<MdbField> fields(MDB_MAX_COLS);
    for (Found& one : found) {
        r.checkCancel();
        const TableDef& def = *one.def;
        MdbTableDef* table = one.table.get();
        for (int i = 0; i < def.fields.size(); ++i)
            if (one.columns[std::size_t(i)] < 0)
                filled.append(def.name + u'.' + def.fields[i].name);
        writer.beginTable(def);
        mdb_rewind_table(table);
        qint64 rows = 0;
        while (mdb_fetch_row(table)) {
            // The row just fetched is still on the page in the handle: cracked again here, its
            // values are read from their bytes, never through a rounding text form.
            int start = 0;
            std::size_t size = 0;
            if (mdb_find_row(mdb, int(table->cur_row) - 1, &start, &size) != 0 || size == 0
                || std::size_t(start & 0x1FFF) + size > std::size_t(mdb->fmt->pg_size))
                damagedRow(def.name);
            // A deleted row stays on its page, its offset flagged, until the file is compacted;
            // libmdb hands it over all the same.
            if (start & 0x8000)
                continue;
            if (mdb_crack_row(table, start & 0x1FFF, size, fields.data()) == 0)
                damagedRow(def.name);
            ++rows;
            QStringList values;
            values.reserve(def.fields.size());
            for (int i = 0; i < def.fields.size(); ++i) {
                const int c = one.columns[std::size_t(i)];
                if (c < 0) {
                    values.append(QStringLiteral(""));
                    continue;
                }
                const auto* col = static_cast<const MdbColumn*>(g_ptr_array_index(table->columns, unsigned(c)));
                values.append(accessValue(mdb, *col, fields[std::size_t(c)], def.fields[i], def.name));
            }
            writer.addRow(values);
            if (++done % kCancelEveryRows == 0) {
                r.checkCancel();
                progress(QStringLiteral("export"), QStringLiteral("Čitanje tabele ") + def.name, done, total);
            }
        }
        // libmdb passes over a row it cannot find or crack without a word: the table's own count
        // tells that one is missing.
        if (rows != qint64(table->num_rows))
            throw AppError(QStringLiteral("Tabela ") + def.name + QStringLiteral(" u Access MDB fajlu je oštećena: od ")
                           + QString::number(table->num_rows) + QStringLiteral(" redova pročitano je ") + QString::number(rows) + u'.');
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
    const QString stamp = QString::number(QDateTime::currentMSecsSinceEpoch() * 1000);
    const QString partial = target + u'.' + stamp + QStringLiteral(".part");
    const qint64 total = archiveRows(reader);
    progress(QStringLiteral("import"), QStringLiteral("Upis u Access MDB fajl…"), 0, total);
    zuv::admin::MdbWritten written;
    QString backup;
    try {
        written = zuv::admin::writeZuvMdb(reader, partial, [&](const QString& table, qint64 done, qint64) {
            r.checkCancel();
            progress(QStringLiteral("import"), QStringLiteral("Upis tabele ") + table, done, total);
        });
        r.checkCancel();
        // From here the new file takes the place: no cancel any more.
        progress(QStringLiteral("import"), QStringLiteral("Zamena Access MDB fajla…"), written.rows, total, false);
        if (QFileInfo::exists(target)) {
            backup = target + u'.' + stamp + QStringLiteral(".bak");
            if (!QFile::copy(target, backup))
                throw AppError(QStringLiteral("Postojeći Access MDB fajl nije moguće sačuvati kao rezervnu kopiju: ") + target);
        }
        // One rename over the old file: it stays whole until the new one is in its place.
        if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) != 0)
            throw AppError(QStringLiteral("Access MDB fajl nije moguće upisati: ") + target);
    } catch (...) {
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
        const AccessFile file(r.config.value(QStringLiteral("file")).toString());
        return {{QStringLiteral("connected"), true}, {QStringLiteral("table_count"), file.tableCount()}};
    }
    if (r.action == u"databases")
        throw AppError(QStringLiteral("Access MDB fajl je sam jedna baza: spisak baza za njega ne postoji."));
    throw AppError(QStringLiteral("Nepoznata radnja: ") + r.action);
}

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
    if (!doc.isObject()) {
        writeLine({{QStringLiteral("done"), true}, {QStringLiteral("error"), QStringLiteral("Zahtev lokalnog prenosa nije ispravan.")}});
        return 2;
    }
    const QJsonObject o = doc.object();
    Request r{o.value(QStringLiteral("action")).toString(),
              o.value(QStringLiteral("kind")).toString(),
              o.value(QStringLiteral("config")).toObject(),
              o.value(QStringLiteral("schema_file")).toString(),
              o.value(QStringLiteral("cancel_file")).toString(),
              o.value(QStringLiteral("output")).toString(),
              o.value(QStringLiteral("input")).toString()};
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
