// The storage of legacy report runs: POST /rob/reports/local/<route> for the routes "data",
// "file", "farr" and "document-vars", and the CMD document runs of "cmd-document/start", "state"
// and "answer". Everything is confined to the caller's firm (and, for the
// data, the business year): table and field names are checked against BASE_SQL.INI, values only
// reach SQL as parameters, free SQL of legacy programs runs read-only under an authorizer that
// admits the firm's own tables alone, and file names are resolved inside the firm's folder.

#include "platform/sql/sifarnik_schema.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "appserver/http/http_server.h"
#include "legacy/data/zuv_codec.h"
#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_report_host.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSaveFile>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <optional>

#include <cerrno>
#include <sys/stat.h>

using namespace zuv::appserver;
using zuv::FieldDef;
using zuv::TableDef;
namespace sql = zuv::sql;

namespace {

constexpr qint64 kFileLimit = 8388608;

// ---------------------------------------------------------------- data

// The application letters that may read a table of the firm: the registers and journals belong to
// their applications; the code lists and the firm's parameters are read by every application.
bool mayReadTable(const RequestContext& ctx, const QString& table)
{
    static const QHash<QString, QString> letters{
        {QStringLiteral("erac"), QStringLiteral("e")},     {QStringLiteral("zeva"), QStringLiteral("o")},
        {QStringLiteral("zeva_voz"), QStringLiteral("o")}, {QStringLiteral("f_vnal"), QStringLiteral("Ff")},
        {QStringLiteral("f_nalog"), QStringLiteral("Ff")}, {QStringLiteral("r_vnal"), QStringLiteral("Rr")},
        {QStringLiteral("r_nalog"), QStringLiteral("Rr")},
    };
    const QString apl = ctx.access.apl;
    const QString needed = letters.value(table.toLower());
    if (needed.isEmpty())
        return !apl.trimmed().isEmpty();
    return std::any_of(needed.begin(), needed.end(), [&apl](QChar letter) { return apl.contains(letter); });
}

QString tableRefusal(const QString& table)
{
    return QStringLiteral("Operater nema pravo čitanja tabele ") + table.toUpper() + u'.';
}

const TableDef& dataTable(RequestContext& ctx, const QString& name)
{
    const QString table = name.trimmed().toLower();
    const TableDef* def = zuv::sifarnik::isSafeName(table) ? ctx.server.schema().find(table) : nullptr;
    if (def == nullptr)
        throw HttpError(400, QStringLiteral("Nepoznata tabela: ") + name);
    if (!mayReadTable(ctx, def->name))
        throw HttpError(403, tableRefusal(def->name));
    return *def;
}

bool isNumericField(const FieldDef& f)
{
    return f.type == u"N" || f.type == u"F";
}

// A legacy value as the text the server tables store.
QString storedText(const zuv::ZuvValue& v)
{
    if (v.isText())
        return v.text();
    if (v.isNumber())
        return v.number().toString();
    if (v.isDate())
        return v.date().toString(Qt::ISODate);
    if (v.isLogical())
        return v.logical() ? QStringLiteral("T") : QStringLiteral("F");
    return QString();
}

// "FIELD", "FIELD >=", "FIELD LIKE" with a value, as SQL over the table's own columns.
void appendCondition(const TableDef& def, const QJsonValue& item, QStringList& where, QVariantList& args)
{
    static const QRegularExpression rule(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)\\s*(>=|<=|<>|!=|=|>|<|LIKE)?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QJsonArray pair = item.toArray();
    const QRegularExpressionMatch m = rule.match(pair.at(0).toString());
    const FieldDef* field = m.hasMatch() ? def.field(m.captured(1)) : nullptr;
    if (!item.isArray() || pair.size() != 2 || field == nullptr)
        throw HttpError(400, QStringLiteral("Neispravan uslov za tabelu ") + def.name);
    QString op = m.captured(2).toUpper();
    if (op.isEmpty())
        op = QStringLiteral("=");
    if (op == u"!=")
        op = QStringLiteral("<>");
    const zuv::ZuvValue value = zuv::zuvDecode(pair.at(1));
    if (value.isNil()) {
        where.append(field->name + (op == u"<>" ? QStringLiteral(" <> ''") : QStringLiteral(" = ''")));
        return;
    }
    if (op == u"LIKE") {
        where.append(field->name + QStringLiteral(" LIKE ?"));
    } else if (isNumericField(*field) && value.isNumber()) {
        where.append(QStringLiteral("CAST(%1 AS NUMERIC) %2 CAST(? AS NUMERIC)").arg(field->name, op));
    } else {
        where.append(field->name + u' ' + op + QStringLiteral(" ?"));
    }
    args.append(storedText(value));
}

QString orderSql(const TableDef& def, const QString& order)
{
    static const QRegularExpression rule(QStringLiteral("^\\s*([A-Za-z_][A-Za-z0-9_]*)(?:\\s+(ASC|DESC))?\\s*$"),
                                         QRegularExpression::CaseInsensitiveOption);
    QStringList items;
    for (const QString& item : order.split(u',', Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = rule.match(item);
        const FieldDef* field = m.hasMatch() ? def.field(m.captured(1)) : nullptr;
        if (field == nullptr)
            throw HttpError(400, QStringLiteral("Neispravan redosled za tabelu ") + def.name);
        const QString column = isNumericField(*field) ? QStringLiteral("CAST(%1 AS NUMERIC)").arg(field->name) : field->name;
        items.append(column + (m.captured(2).compare(QLatin1StringView("DESC"), Qt::CaseInsensitive) == 0
                                   ? QStringLiteral(" DESC")
                                   : QString()));
    }
    return items.join(QStringLiteral(", "));
}

QJsonArray tableRows(RequestContext& ctx, const TableDef& def, const QJsonValue& conditions, const QString& order,
                     int limit = 0)
{
    QStringList where;
    QVariantList args;
    if (!conditions.isUndefined() && !conditions.isNull()) {
        if (!conditions.isArray())
            throw HttpError(400, QStringLiteral("Neispravan uslov za tabelu ") + def.name);
        for (const QJsonValue& c : conditions.toArray())
            appendCondition(def, c, where, args);
    }
    QStringList names;
    for (const FieldDef& f : def.fields)
        names.append(f.name);
    QString text = QStringLiteral("SELECT ") + names.join(u',') + QStringLiteral(" FROM ") + def.name;
    if (!where.isEmpty())
        text += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    const QString orderBy = orderSql(def, order);
    text += QStringLiteral(" ORDER BY ") + (orderBy.isEmpty() ? QStringLiteral("rowid") : orderBy);
    if (limit > 0)
        text += QStringLiteral(" LIMIT %1").arg(limit);
    QJsonArray rows;
    for (const QStringList& r : ctx.firmDb().query(text, args)) {
        QJsonObject row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names[i], r[i].isNull() ? QString() : r[i]);
        rows.append(row);
    }
    return rows;
}

QJsonValue emptyValue(const FieldDef& f)
{
    if (isNumericField(f))
        return QJsonObject{{QStringLiteral("$number"), QStringLiteral("0")}};
    if (f.type == u"L")
        return false;
    if (f.type == u"D")
        return QJsonValue::Null;
    if (f.type == u"C")
        return QString(f.width, u' ');
    return QString();
}

struct AuthorizerScope
{
    QSet<QString> tables;     // of the firm
    QSet<QString> forbidden;  // of the firm, not for the caller's application letters
    QString refusedTable;     // the first of them the statement reads
    QStringList read; // the tables the statement reads, in order
    int refused = 0;
};

// Legacy SQL may read the firm's own tables and nothing else: no writes, no PRAGMA, no ATTACH,
// no internal tables of the server.
int legacySqlAuthorizer(void* user, int action, const char* a1, const char* a2, const char*, const char*)
{
    auto* scope = static_cast<AuthorizerScope*>(user);
    switch (action) {
    case SQLITE_SELECT:
    case SQLITE_RECURSIVE:
        return SQLITE_OK;
    case SQLITE_READ:
        if (a1 != nullptr && scope->forbidden.contains(QString::fromUtf8(a1).toLower())) {
            if (scope->refusedTable.isEmpty())
                scope->refusedTable = QString::fromUtf8(a1);
            break;
        }
        if (a1 != nullptr && scope->tables.contains(QString::fromUtf8(a1).toLower())) {
            const QString table = QString::fromUtf8(a1).toLower();
            if (!scope->read.contains(table))
                scope->read.append(table);
            return SQLITE_OK;
        }
        break;
    case SQLITE_FUNCTION: {
        // Ordinary scalar and aggregate functions; none that reaches files or extensions.
        static const QSet<QString> refusedFunctions{QStringLiteral("load_extension"), QStringLiteral("readfile"),
                                                    QStringLiteral("writefile"), QStringLiteral("edit"),
                                                    QStringLiteral("fts3_tokenizer")};
        if (a2 != nullptr && !refusedFunctions.contains(QString::fromUtf8(a2).toLower()))
            return SQLITE_OK;
        break;
    }
    default:
        break;
    }
    ++scope->refused;
    return SQLITE_DENY;
}

// The statements one operator runs at a time: a few slow ones of his do not fill the lane.
class OperatorSqlSlot
{
public:
    explicit OperatorSqlSlot(RequestContext& ctx)
        : m_key(ctx.userId + u'/' + ctx.operId)
    {
        QMutexLocker lock(&s_mutex);
        int& running = s_running[m_key];
        if (running >= qMax(1, ctx.server.settings().sqlPerOperator)) {
            if (running == 0)
                s_running.remove(m_key);
            throw HttpError(429, QStringLiteral("Previše istovremenih SQL upita. Sačekajte da se prethodni završe."));
        }
        ++running;
    }
    ~OperatorSqlSlot()
    {
        QMutexLocker lock(&s_mutex);
        if (--s_running[m_key] <= 0)
            s_running.remove(m_key);
    }
    OperatorSqlSlot(const OperatorSqlSlot&) = delete;
    OperatorSqlSlot& operator=(const OperatorSqlSlot&) = delete;

private:
    QString m_key;
    static inline QMutex s_mutex;
    static inline QHash<QString, int> s_running;
};

QJsonObject runLegacySql(RequestContext& ctx, const QString& statementText)
{
    const OperatorSqlSlot slot(ctx);
    sql::Database& db = ctx.firmDb();
    AuthorizerScope scope;
    for (const TableDef& def : ctx.server.schema())
        (mayReadTable(ctx, def.name) ? scope.tables : scope.forbidden).insert(def.name.toLower());
    sqlite3* handle = db.handle();
    // The memory ceiling: no text or blob of the statement grows beyond the value limit. The
    // connection is the worker's own, so the limit is put back for its other work afterwards.
    const ServerSettings& settings = ctx.server.settings();
    struct LengthLimit
    {
        sqlite3* h;
        int before;
        ~LengthLimit() { sqlite3_limit(h, SQLITE_LIMIT_LENGTH, before); }
    } lengthLimit{handle, sqlite3_limit(handle, SQLITE_LIMIT_LENGTH, int(qBound(qint64(1024), settings.sqlMaxValueBytes, qint64(1000000000))))};
    const QString ceiling = QStringLiteral("SQL upit je prekinut: vrednost je veća od %1 MiB.")
                                .arg(double(settings.sqlMaxValueBytes) / (1024 * 1024), 0, 'f',
                                     settings.sqlMaxValueBytes % (1024 * 1024) ? 1 : 0);
    const QByteArray utf8 = statementText.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    sqlite3_set_authorizer(handle, legacySqlAuthorizer, &scope);
    const int rc = sqlite3_prepare_v2(handle, utf8.constData(), int(utf8.size()), &stmt, &tail);
    sqlite3_set_authorizer(handle, nullptr, nullptr);
    const QString refused = QStringLiteral("SQL upit nije dozvoljen: dozvoljeno je samo čitanje tabela firme.");
    if (rc != SQLITE_OK || stmt == nullptr) {
        sqlite3_finalize(stmt);
        if (!scope.refusedTable.isEmpty())
            throw HttpError(403, tableRefusal(scope.refusedTable));
        if (scope.refused > 0)
            throw HttpError(403, refused);
        if (sqlite3_errcode(handle) == SQLITE_TOOBIG)
            throw HttpError(400, ceiling);
        throw HttpError(400, QStringLiteral("Neispravan SQL upit: ") + QString::fromUtf8(sqlite3_errmsg(handle)));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> guard(stmt, sqlite3_finalize);
    if (!QByteArray(tail).trimmed().isEmpty() && QByteArray(tail).trimmed() != ";")
        throw HttpError(400, QStringLiteral("Dozvoljen je jedan SQL upit."));
    if (!sqlite3_stmt_readonly(stmt))
        throw HttpError(403, refused);

    // A runaway statement is stopped at the time limit instead of holding a worker.
    const ServerSettings& limits = ctx.server.settings();
    struct Deadline
    {
        QElapsedTimer clock;
        qint64 limitMs;
    } deadline{{}, limits.sqlTimeLimitMs};
    deadline.clock.start();
    sqlite3_progress_handler(
        handle, 1000,
        [](void* d) {
            auto* dl = static_cast<Deadline*>(d);
            return dl->clock.elapsed() > dl->limitMs ? 1 : 0;
        },
        &deadline);
    struct ProgressOff
    {
        sqlite3* h;
        ~ProgressOff() { sqlite3_progress_handler(h, 0, nullptr, nullptr); }
    } progressOff{handle};

    const int columns = sqlite3_column_count(stmt);
    QStringList names;
    for (int c = 0; c < columns; ++c)
        names.append(QString::fromUtf8(sqlite3_column_name(stmt, c)).toUpper());
    // The reply is capped in rows and in bytes; a single huge value is refused before it is copied.
    const QString tooLarge = QStringLiteral("Rezultat SQL upita je prevelik (najviše %1 redova i %2 MiB).")
                                 .arg(limits.sqlRowLimit)
                                 .arg(double(limits.sqlReplyMaxBytes) / (1024 * 1024), 0, 'f',
                                      limits.sqlReplyMaxBytes % (1024 * 1024) ? 1 : 0);
    qint64 replyBytes = 0;
    QJsonArray rows;
    int step = SQLITE_ROW;
    while ((step = sqlite3_step(stmt)) == SQLITE_ROW) {
        if (rows.size() >= limits.sqlRowLimit)
            throw HttpError(400, tooLarge);
        QJsonObject row;
        for (int c = 0; c < columns; ++c) {
            replyBytes += names[c].size() + 24 + sqlite3_column_bytes(stmt, c);
            if (replyBytes > limits.sqlReplyMaxBytes)
                throw HttpError(400, tooLarge);
            switch (sqlite3_column_type(stmt, c)) {
            case SQLITE_NULL:
                row.insert(names[c], QJsonValue::Null);
                break;
            case SQLITE_INTEGER:
                row.insert(names[c], QJsonObject{{QStringLiteral("$number"), QString::number(sqlite3_column_int64(stmt, c))}});
                break;
            case SQLITE_FLOAT:
                row.insert(names[c], QJsonObject{{QStringLiteral("$number"),
                                                  QString::number(sqlite3_column_double(stmt, c), 'g',
                                                                  QLocale::FloatingPointShortest)}});
                break;
            default:
                row.insert(names[c], QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(stmt, c))));
                break;
            }
        }
        rows.append(row);
    }
    if (step == SQLITE_INTERRUPT)
        throw HttpError(400, QStringLiteral("SQL upit je prekinut: trajao je duže od %1 s.")
                                 .arg(double(limits.sqlTimeLimitMs) / 1000, 0, 'f', limits.sqlTimeLimitMs % 1000 ? 1 : 0));
    if (step == SQLITE_TOOBIG)
        throw HttpError(400, ceiling);
    if (step != SQLITE_DONE)
        throw HttpError(400, QStringLiteral("SQL upit nije izvršen: ") + QString::fromUtf8(sqlite3_errmsg(handle)));

    // The empty value of a column named like a field of a table the statement reads follows that
    // field's type; other columns are empty texts.
    QJsonObject defaults;
    QJsonArray columnList;
    for (const QString& name : std::as_const(names)) {
        QJsonValue empty = QString();
        for (const QString& table : std::as_const(scope.read)) {
            const TableDef* def = ctx.server.schema().find(table);
            if (const FieldDef* f = def ? def->field(name) : nullptr) {
                empty = emptyValue(*f);
                break;
            }
        }
        defaults.insert(name, empty);
        columnList.append(QJsonObject{{QStringLiteral("name"), name}});
    }
    return {{QStringLiteral("rows"), rows}, {QStringLiteral("defaults"), defaults}, {QStringLiteral("columns"), columnList}};
}

Reply dataRoute(RequestContext& ctx)
{
    const QJsonObject& body = ctx.body();
    const QString operation = body.value(QStringLiteral("operation")).toString();
    if (operation == u"sql")
        return Reply::ok(runLegacySql(ctx, body.value(QStringLiteral("sql")).toString()));
    const TableDef& def = dataTable(ctx, body.value(QStringLiteral("table")).toString());
    if (operation == u"select")
        return Reply::ok({{"rows", tableRows(ctx, def, body.value(QStringLiteral("where")),
                                             body.value(QStringLiteral("order")).toString())}});
    if (operation == u"dictionary")
        return Reply::ok({{"rows", tableRows(ctx, def, QJsonValue(), QString())}});
    if (operation == u"lookup") {
        const QJsonArray rows = tableRows(ctx, def, body.value(QStringLiteral("where")), QString(), 1);
        return Reply::ok({{"row", rows.isEmpty() ? QJsonValue(QJsonValue::Null) : rows.first()}});
    }
    if (operation == u"empty") {
        QJsonObject row;
        for (const FieldDef& f : def.fields)
            row.insert(f.name.toUpper(), emptyValue(f));
        return Reply::ok({{"row", row}});
    }
    throw HttpError(400, QStringLiteral("Nepodržana operacija: ") + operation);
}

// ---------------------------------------------------------------- file

// The firm's file folder; every legacy file name is resolved inside it.
QString firmFolder(RequestContext& ctx)
{
    const QString dir = QDir(ctx.server.config().dataDir).filePath(QStringLiteral("firms/") + ctx.firmId + QStringLiteral("/files"));
    QDir().mkpath(dir);
    return QFileInfo(dir).canonicalFilePath();
}

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

// A legacy name ("DOC\\Racun.txt") as a path inside the folder. Parts are matched without regard
// to case, as the legacy programs expect; "..", ":", NUL, absolute names and links are refused.
// Names written "PATH_APL/...", "PATH_SYS/..." or "PATH_DOC/..." lie in the firm's program,
// system and document folders beside the work folder; no other root is reachable.
QString resolvedPath(const QString& workRoot, const QString& name, bool allowRoot = false)
{
    const QString refused = QStringLiteral("Nedozvoljena putanja fajla: ") + name;
    QString text = name;
    text.replace(u'\\', u'/');
    if (text.startsWith(u'/') || text.contains(QChar(0)))
        throw HttpError(400, refused);
    QString root = workRoot;
    if (text.startsWith(u"PATH_", Qt::CaseInsensitive)) {
        const QString prefix = text.section(u'/', 0, 0).toUpper();
        static const QStringList roots{QStringLiteral("PATH_APL"), QStringLiteral("PATH_SYS"), QStringLiteral("PATH_DOC")};
        if (!roots.contains(prefix))
            throw HttpError(400, refused);
        root = QFileInfo(workRoot).dir().filePath(prefix.mid(5));
        QDir().mkpath(root);
        text = text.mid(prefix.size() + 1);
    }
    QStringList parts;
    for (const QString& p : text.split(u'/', Qt::SkipEmptyParts)) {
        if (p == u".")
            continue;
        if (p == u".." || p.contains(u':'))
            throw HttpError(400, refused);
        parts.append(p);
    }
    if (parts.isEmpty() && !allowRoot)
        throw HttpError(400, refused);
    QString current = root;
    for (const QString& part : std::as_const(parts)) {
        QString match;
        const QStringList entries = QDir(current).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& e : entries) {
            if (e.compare(part, Qt::CaseInsensitive) == 0) {
                if (!match.isEmpty())
                    throw HttpError(400, QStringLiteral("Dupli nazivi fajlova: ") + name);
                match = e;
            }
        }
        current = QDir(current).filePath(match.isEmpty() ? part : match);
        if (isLink(current))
            throw HttpError(400, refused);
    }
    return current;
}

QJsonObject readFileReply(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {{QStringLiteral("found"), false}, {QStringLiteral("bytes"), QString()}, {QStringLiteral("error"), 2}};
    if (info.size() > kFileLimit)
        throw HttpError(413, QStringLiteral("Fajl prelazi ograničenje od 8 MiB."));
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {{QStringLiteral("found"), false}, {QStringLiteral("bytes"), QString()}, {QStringLiteral("error"), 5}};
    return {{QStringLiteral("found"), true}, {QStringLiteral("bytes"), QString::fromLatin1(f.readAll().toBase64())},
            {QStringLiteral("error"), 0}};
}

// Legacy masks: "*" any run, "?" any one character, compared without regard to case.
QRegularExpression maskPattern(const QString& mask)
{
    return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask.isEmpty() ? QStringLiteral("*") : mask,
                                                                              QRegularExpression::UnanchoredWildcardConversion)
                                  .prepend(u'^')
                                  .append(u'$'),
                              QRegularExpression::CaseInsensitiveOption);
}

// DIRECTORY entries {name, size, date, time, attributes} of the files a mask names.
QJsonArray directoryEntries(const QString& root, const QString& maskName, bool withFolders, const QStringList& extensions)
{
    QString text = maskName;
    text.replace(u'\\', u'/');
    const qsizetype slash = text.lastIndexOf(u'/');
    const QString folder = resolvedPath(root, slash < 0 ? QString() : text.left(slash), true);
    const QRegularExpression pattern = maskPattern(slash < 0 ? text : text.mid(slash + 1));
    QJsonArray entries;
    const QFileInfoList infos = QDir(folder).entryInfoList(QDir::Files | (withFolders ? QDir::Dirs : QDir::Filters())
                                                               | QDir::NoDotAndDotDot,
                                                           QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& info : infos) {
        if (info.isSymLink() || !pattern.match(info.fileName()).hasMatch())
            continue;
        if (!extensions.isEmpty() && !extensions.contains(info.suffix(), Qt::CaseInsensitive))
            continue;
        const QDateTime modified = info.lastModified();
        entries.append(zuv::zuvEncode(zuv::zuvNewArray({info.fileName(), zuv::ZuvValue(std::int64_t(info.size())),
                                                        modified.date(), modified.time().toString(QStringLiteral("HH:mm:ss")),
                                                        info.isDir() ? QStringLiteral("D") : QStringLiteral("A")})));
    }
    return entries;
}

// The firm's program folder holds the report programs and menus: only an operator with the editor
// right (the main operator of a firm that is not read-only) changes them. Of the files a run
// writes there, the workstation's own settings are open to everybody who may write: the user
// INI files and the bank-statement and e-invoice INI files.
bool isProgramFileName(const QString& name, bool folder, bool* settingsFile)
{
    QString text = name;
    text.replace(u'\\', u'/');
    if (text.section(u'/', 0, 0).compare(QLatin1StringView("PATH_APL"), Qt::CaseInsensitive) != 0)
        return false;
    QStringList parts;
    for (const QString& p : text.section(u'/', 1).split(u'/', Qt::SkipEmptyParts))
        if (p != u".")
            parts.append(p);
    static const QRegularExpression settings(QStringLiteral("^(USER/[^/]+\\.INI|B_V[^/]*\\.INI|ERAC[^/]*\\.INI)$"),
                                             QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression settingsFolder(QStringLiteral("^USER$"), QRegularExpression::CaseInsensitiveOption);
    *settingsFile = (folder ? settingsFolder : settings).match(parts.join(u'/')).hasMatch();
    return true;
}

void requireProgramFileWrite(RequestContext& ctx, const QString& name, bool folder = false)
{
    bool settingsFile = false;
    if (!isProgramFileName(name, folder, &settingsFile) || settingsFile)
        return;
    if (!ctx.access.readonly && ctx.isMainOperator())
        return;
    throw HttpError(403, QStringLiteral("Operater nema pravo izmene izveštaja"));
}

Reply fileRoute(RequestContext& ctx)
{
    const QJsonObject& body = ctx.body();
    const QString operation = body.value(QStringLiteral("operation")).toString();
    const QString name = body.value(QStringLiteral("name")).toString();
    const QString root = firmFolder(ctx);

    if (operation == u"exists" || operation == u"isdir") {
        if (name.trimmed().isEmpty())
            return Reply::ok({{"value", false}});
        const QFileInfo info(resolvedPath(root, name));
        return Reply::ok({{"value", operation == u"exists" ? info.isFile() : info.isDir()}});
    }
    if (operation == u"read")
        return Reply::ok(readFileReply(resolvedPath(root, name)));
    if (operation == u"write" || operation == u"erase" || operation == u"copy" || operation == u"mkdir") {
        ctx.requireWritable();
        // A copy changes only its target; erasing, writing and making folders change the name itself.
        requireProgramFileWrite(ctx, operation == u"copy" ? body.value(QStringLiteral("target")).toString() : name,
                                operation == u"mkdir");
    }
    if (operation == u"write") {
        const QString path = resolvedPath(root, name);
        const QByteArray bytes = QByteArray::fromBase64(body.value(QStringLiteral("bytes")).toString().toLatin1());
        if (bytes.size() > kFileLimit)
            throw HttpError(413, QStringLiteral("Fajl prelazi ograničenje od 8 MiB."));
        // The INI writer says what it read; somebody else's change in between is not overwritten.
        if (body.contains(QStringLiteral("expected_bytes"))) {
            const QJsonValue expected = body.value(QStringLiteral("expected_bytes"));
            QFile current(path);
            const bool exists = QFileInfo(path).isFile();
            const bool same = expected.isNull()
                                  ? !exists
                                  : exists && current.open(QIODevice::ReadOnly)
                                        && current.readAll() == QByteArray::fromBase64(expected.toString().toLatin1());
            if (!same)
                throw HttpError(409, QStringLiteral("Fajl je promenjen u međuvremenu: ") + name);
        }
        if (!QFileInfo(QFileInfo(path).path()).isDir())
            throw HttpError(400, QStringLiteral("Folder ne postoji: ") + name);
        QSaveFile out(path);
        const bool written = out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
        return Reply::ok({{"value", written}});
    }
    if (operation == u"erase") {
        const QString path = resolvedPath(root, name);
        if (!QFileInfo(path).isFile())
            return Reply::ok({{"value", -1}, {"error", 2}});
        return Reply::ok(QFile::remove(path) ? QJsonObject{{"value", 0}, {"error", 0}} : QJsonObject{{"value", -1}, {"error", 5}});
    }
    if (operation == u"copy") {
        const QString from = resolvedPath(root, name);
        const QString to = resolvedPath(root, body.value(QStringLiteral("target")).toString());
        if (!QFileInfo(from).isFile())
            return Reply::ok({{"value", false}, {"error", 2}});
        if (QFileInfo(from).size() > kFileLimit)
            throw HttpError(413, QStringLiteral("Fajl prelazi ograničenje od 8 MiB."));
        QFile::remove(to);
        return Reply::ok({{"value", QFile::copy(from, to)}});
    }
    if (operation == u"mkdir") {
        const QString path = resolvedPath(root, name);
        const bool parents = body.value(QStringLiteral("parents")).toBool();
        const bool made = QFileInfo(path).isDir() || (parents ? QDir().mkpath(path) : QDir().mkdir(path));
        return Reply::ok({{"value", made}});
    }
    if (operation == u"directory" || operation == u"dirfull") {
        QStringList extensions;
        for (const QJsonValue& e : body.value(QStringLiteral("extensions")).toArray())
            extensions.append(e.toString().remove(u'.'));
        const bool folders = body.value(QStringLiteral("attributes")).toString().contains(u'D', Qt::CaseInsensitive);
        return Reply::ok({{"value", directoryEntries(root, name, folders, extensions)}});
    }
    if (operation == u"dirlist") {
        const QString folder = resolvedPath(root, name, true);
        const QRegularExpression pattern = maskPattern(body.value(QStringLiteral("mask")).toString(QStringLiteral("*.*")));
        const bool full = body.value(QStringLiteral("full")).toBool();
        QJsonArray names;
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
            if (!info.isSymLink() && pattern.match(info.fileName()).hasMatch())
                names.append(full ? name + u'/' + info.fileName() : info.fileName());
        }
        return Reply::ok({{"value", names}});
    }
    throw HttpError(400, QStringLiteral("Nepodržana operacija: ") + operation);
}

// ---------------------------------------------------------------- farr and document-vars

void ensureStoreTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS zuv_farr(firm_id TEXT NOT NULL, owner TEXT NOT NULL, mode TEXT NOT NULL, "
        "name TEXT NOT NULL, value TEXT NOT NULL, revision INTEGER NOT NULL, PRIMARY KEY(firm_id, owner, mode, name));"
        "CREATE TABLE IF NOT EXISTS zuv_document_vars(firm_id TEXT NOT NULL, pos_god TEXT NOT NULL, doc_key TEXT NOT NULL, "
        "rows TEXT NOT NULL, revision INTEGER NOT NULL, PRIMARY KEY(firm_id, pos_god, doc_key));"));
}

QJsonValue revisionValue(const QString& stored)
{
    return stored.isNull() ? QJsonValue(QJsonValue::Null) : QJsonValue(stored);
}

// A save carries the revision the client last saw; anything else means a change in between.
void checkRevision(const QString& stored, const QJsonValue& sent, const QString& what)
{
    const QString given = sent.isString() ? sent.toString() : (sent.isDouble() ? QString::number(sent.toInteger()) : QString());
    if (stored.isNull() ? !given.isEmpty() : given != stored)
        throw HttpError(409, what + QStringLiteral(" je u međuvremenu promenjen. Ponovite obradu."));
}

Reply farrRoute(RequestContext& ctx)
{
    const QJsonObject& body = ctx.body();
    const QString operation = body.value(QStringLiteral("operation")).toString();
    const QString name = body.value(QStringLiteral("name")).toString();
    const QString mode = body.value(QStringLiteral("mode")).toString();
    if (name.isEmpty() || name.size() > 200 || (mode != u"FIRM" && mode != u"USER"))
        throw HttpError(400, QStringLiteral("Load_FArr/Save_FArr: potreban je naziv i obuhvat FIRM ili USER"));
    const QString owner = mode == u"USER" ? ctx.userId + u'/' + ctx.operId : QString();
    if (operation == u"save")
        ctx.requireWritable();
    sql::Database& db = ctx.server.central();
    ensureStoreTables(db);
    // A save reads the revision and writes in one transaction: two saves of one revision never both pass.
    std::optional<sql::Transaction> tx;
    if (operation == u"save")
        tx.emplace(db);
    const auto rows = db.query(QStringLiteral("SELECT value, revision FROM zuv_farr WHERE firm_id = ? AND owner = ? AND mode = ? AND name = ?"),
                               {ctx.firmId, owner, mode, name});
    const QString stored = rows.isEmpty() ? QString() : rows[0][1];
    if (operation == u"load") {
        if (rows.isEmpty())
            return Reply::ok({{"found", false}, {"value", QJsonValue::Null}, {"revision", QJsonValue::Null}});
        return Reply::ok({{"found", true},
                          {"value", QJsonDocument::fromJson(rows[0][0].toUtf8()).array()},
                          {"revision", stored}});
    }
    if (operation != u"save")
        throw HttpError(400, QStringLiteral("Nepodržana operacija: ") + operation);
    checkRevision(stored, body.value(QStringLiteral("revision")), QStringLiteral("Niz ") + name);
    const QJsonValue value = body.value(QStringLiteral("value"));
    if (!value.isArray() && !value.isNull())
        throw HttpError(400, QStringLiteral("Save_FArr: vrednost mora biti niz ili NIL"));
    zuv::zuvDecode(value); // a malformed tagged value is refused before anything is stored
    const QString next = QString::number(stored.isNull() ? 1 : stored.toLongLong() + 1);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO zuv_farr(firm_id, owner, mode, name, value, revision) VALUES(?,?,?,?,?,?)"),
               {ctx.firmId, owner, mode, name,
                QString::fromUtf8(QJsonDocument(value.isArray() ? value.toArray() : QJsonArray()).toJson(QJsonDocument::Compact)),
                next.toLongLong()});
    tx->commit();
    return Reply::ok({{"revision", next}});
}

QString documentKey(const QJsonValue& document)
{
    const QJsonObject d = document.toObject();
    if (!document.isObject())
        throw HttpError(400, QStringLiteral("Dokument VAR: nedostaje dokument"));
    const QJsonArray key{d.value(QStringLiteral("vrsta")), d.value(QStringLiteral("sifoj")), d.value(QStringLiteral("broj"))};
    return QString::fromUtf8(QJsonDocument(key).toJson(QJsonDocument::Compact));
}

Reply documentVarsRoute(RequestContext& ctx)
{
    const QJsonObject& body = ctx.body();
    const QString operation = body.value(QStringLiteral("operation")).toString();
    if (operation == u"read")
        return Reply::ok(zuv::appserver::support::documentVariables(ctx, body.value(QStringLiteral("document"))));
    const QString key = documentKey(body.value(QStringLiteral("document")));
    if (operation == u"save")
        ctx.requireWritable();
    sql::Database& db = ctx.server.central();
    ensureStoreTables(db);
    std::optional<sql::Transaction> tx;
    if (operation == u"save")
        tx.emplace(db);
    const auto rows = db.query(
        QStringLiteral("SELECT rows, revision FROM zuv_document_vars WHERE firm_id = ? AND pos_god = ? AND doc_key = ?"),
        {ctx.firmId, ctx.posGod, key});
    const QString stored = rows.isEmpty() ? QString() : rows[0][1];
    if (operation != u"save")
        throw HttpError(400, QStringLiteral("Nepodržana operacija: ") + operation);
    checkRevision(stored, body.value(QStringLiteral("revision")), QStringLiteral("Dokument"));
    const QJsonValue list = body.value(QStringLiteral("rows"));
    if (!list.isArray())
        throw HttpError(400, QStringLiteral("Dokument VAR: neispravan odgovor"));
    for (const QJsonValue& r : list.toArray()) {
        if (!r.isObject() || !r.toObject().value(QStringLiteral("name")).isString())
            throw HttpError(400, QStringLiteral("Dokument VAR: neispravan red"));
    }
    const QString next = QString::number(stored.isNull() ? 1 : stored.toLongLong() + 1);
    db.execute(QStringLiteral("INSERT OR REPLACE INTO zuv_document_vars(firm_id, pos_god, doc_key, rows, revision) VALUES(?,?,?,?,?)"),
               {ctx.firmId, ctx.posGod, key, QString::fromUtf8(QJsonDocument(list.toArray()).toJson(QJsonDocument::Compact)),
                next.toLongLong()});
    tx->commit();
    return Reply::ok({{"rows", list}, {"revision", next}});
}

} // namespace

QJsonObject zuv::appserver::support::documentVariables(RequestContext& ctx, const QJsonValue& document)
{
    const QString key = documentKey(document);
    sql::Database& db = ctx.server.central();
    ensureStoreTables(db);
    const auto rows = db.query(
        QStringLiteral("SELECT rows, revision FROM zuv_document_vars WHERE firm_id = ? AND pos_god = ? AND doc_key = ?"),
        {ctx.firmId, ctx.posGod, key});
    const QJsonArray list = rows.isEmpty() ? QJsonArray() : QJsonDocument::fromJson(rows[0][0].toUtf8()).array();
    return {{"rows", list}, {"revision", revisionValue(rows.isEmpty() ? QString() : rows[0][1])}};
}

namespace {

// ---------------------------------------------------------------- cmd-document

// A CMD document run: the document program prints its document through one FRP report, which
// the server does not draw; it asks the client to draw it from a snapshot ("report_generate") and
// waits for the PDF. Runs live in memory, belong to the firm, year and operator that started
// them, and are forgotten an hour after they end. A run prints and records its document: starting
// and answering one needs a writable firm and the run's application letter.
//
// An e-invoice run ("e") is the firm's ERAC_DOK.CMD itself, run here by a report host of its own
// (see startInvoiceRun): the job's questions, the invoice to build among them, go to the caller.
struct CmdRun
{
    QString owner; // user, operator, firm and year
    QString application;
    QString state = QStringLiteral("question");
    QString error;
    QJsonObject prompt;
    QJsonObject variables;
    qsizetype pdfSize = 0;
    QDateTime ended;
    // An e-invoice run: its host, the host's job and who owns it there.
    std::shared_ptr<zuv::ZuvReportHost> host;
    QString hostJob;
    zuv::ZuvReportOwner hostOwner;
};

struct CmdRuns
{
    QMutex mutex;
    QHash<QString, CmdRun> runs;
};

QString runOwner(const RequestContext& ctx)
{
    return QStringList{ctx.userId, ctx.operId, ctx.firmId, ctx.posGod}.join(QLatin1Char('/'));
}

QJsonObject typedText(const QString& text)
{
    return {{"type", "text"}, {"value", text}};
}

// The snapshot of the printed document: its header, its lines and the values the report gives back.
QJsonObject documentSnapshot(RequestContext& ctx, const QString& promptId)
{
    const QJsonObject document = ctx.body().value(QStringLiteral("document")).toObject();
    auto key = [&document](const char* name) {
        const QJsonValue v = document.value(QLatin1String(name));
        return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
    };
    if (!ctx.body().value(QStringLiteral("document")).isObject() || key("vrsta").isEmpty() || key("broj").isEmpty())
        throw HttpError(400, QStringLiteral("CMD dokument: nedostaje dokument"));
    const auto firm = ctx.server.central().query(QStringLiteral("SELECT naziv FROM firms WHERE firm_id = ?"), {ctx.firmId});
    QJsonArray lines;
    const auto goods = ctx.firmDb().query(QStringLiteral("SELECT sifra, naziv, jm, cena FROM s_roba ORDER BY sifra LIMIT 40"));
    for (const QStringList& row : goods)
        lines.append(QJsonObject{{"type", "object"},
                                 {"value", QJsonObject{{"SIFRA", typedText(row[0])},
                                                       {"NAZIV", typedText(row[1])},
                                                       {"JM", typedText(row[2])},
                                                       {"KOLICINA", QJsonObject{{"type", "number"}, {"value", "1"}}},
                                                       {"CENA", QJsonObject{{"type", "number"}, {"value", row[3].isEmpty() ? "0" : row[3]}}}}}});
    const QJsonObject header{{"VRSTA", typedText(key("vrsta"))}, {"SIFOJ", typedText(key("sifoj"))}, {"BROJ", typedText(key("broj"))}};
    const QString application = ctx.body().value(QStringLiteral("application")).toString();
    return {{"id", promptId},
            {"type", "report_generate"},
            {"schema", "zuv.cmd.report/1"},
            {"report", application == u"e" ? QStringLiteral("ERAC_DOK.FRP") : QStringLiteral("EOTP_DOK.FRP")},
            {"variables", QJsonObject{{"FIRMA", typedText(firm.isEmpty() ? QString() : firm[0][0])},
                                      {"DOK_BROJ", typedText(key("broj"))},
                                      {"BROJ_STAMPE", QJsonObject{{"type", "number"}, {"value", "0"}}}}},
            {"areas", QJsonObject{{"UNOS", QJsonObject{{"rows", QJsonObject{{"type", "array"},
                                                                               {"value", QJsonArray{QJsonObject{{"type", "object"}, {"value", header}}}}}},
                                                        {"position", 1}}},
                                  {"UNOS_S", QJsonObject{{"rows", QJsonObject{{"type", "array"}, {"value", lines}}}, {"position", 1}}}}},
            {"active_area", "UNOS_S"},
            {"return_variables", QJsonArray{"BROJ_STAMPE"}}};
}

// The state of an e-invoice run as its host's job reports it, in the runner's terms: a question
// of the job is the run's prompt. A job its host no longer knows (dropped after it was left
// unasked) has ended.
QJsonObject hostRunState(CmdRun& run)
{
    const zuv::ZuvReportReply reply = run.host->jobs().status(run.hostJob, run.hostOwner);
    const QJsonObject status = reply.object();
    const QString state = reply.status == 200 ? status.value(QStringLiteral("state")).toString() : QStringLiteral("error");
    QJsonObject answer{{"state", state}};
    if (state == u"question")
        answer.insert(QStringLiteral("prompt"), status.value(QStringLiteral("question")));
    if (state == u"error")
        answer.insert(QStringLiteral("error"), reply.status == 200 ? status.value(QStringLiteral("error")).toString()
                                                                   : QStringLiteral("CMD obrada nije pronađena"));
    if ((state == u"done" || state == u"error" || state == u"cancelled") && !run.ended.isValid())
        run.ended = QDateTime::currentDateTimeUtc();
    return answer;
}

void forgetEndedRuns(CmdRuns& all)
{
    const QDateTime limit = QDateTime::currentDateTimeUtc().addSecs(-3600);
    for (auto it = all.runs.begin(); it != all.runs.end();) {
        if (it->host && !it->ended.isValid())
            hostRunState(*it);
        it = it->ended.isValid() && it->ended < limit ? all.runs.erase(it) : std::next(it);
    }
}

CmdRun& heldRun(CmdRuns& all, RequestContext& ctx)
{
    auto it = all.runs.find(ctx.body().value(QStringLiteral("job")).toString());
    // Another operator's run is answered like a run that does not exist.
    if (it == all.runs.end() || it->owner != runOwner(ctx))
        throw HttpError(404, QStringLiteral("CMD obrada nije pronađena"));
    return *it;
}

QJsonObject runState(const CmdRun& run)
{
    QJsonObject state{{"state", run.state}};
    if (run.state == u"question")
        state.insert(QStringLiteral("prompt"), run.prompt);
    if (run.state == u"error")
        state.insert(QStringLiteral("error"), run.error);
    if (run.state == u"done")
        state.insert(QStringLiteral("pdf_size"), run.pdfSize), state.insert(QStringLiteral("variables"), run.variables);
    return state;
}

void endRun(CmdRun& run, const QString& state, const QString& error = {})
{
    run.state = state;
    run.error = error;
    run.prompt = {};
    run.ended = QDateTime::currentDateTimeUtc();
}

// The application letters a CMD document may run for.
const QString kCmdApplications = QStringLiteral("RFKZrfeox");

// A request of a run the server performs, answered by this server's own routes as the caller
// would be answered, from the caller's address.
zuv::ZuvReportReply answeredHere(ServerState& server, const QHostAddress& peer, const QByteArray& method, const QString& address,
                                 const zuv::ZuvReportHost::Headers& headers, const QByteArray& body)
{
    const QUrl url(address);
    HttpRequest request;
    request.method = method;
    request.target = url.path(QUrl::FullyEncoded).toUtf8();
    if (url.hasQuery())
        request.target += '?' + url.query(QUrl::FullyEncoded).toUtf8();
    for (auto it = headers.begin(); it != headers.end(); ++it)
        request.headers.append({it.key().toUtf8(), it.value().toUtf8()});
    request.headers.append({QByteArray("Host"), QByteArray("localhost")});
    request.bodyBytes = body;
    request.peer = peer;
    const Reply reply = server.localCall(request);
    zuv::ZuvReportReply answer;
    answer.status = reply.status;
    answer.contentType = reply.contentType;
    answer.body = reply.body;
    return answer;
}

// An e-invoice run of a goods document on the server: the firm's ERAC_DOK.CMD from its program
// folder in a report host of the run's own, whose every request (context, data, files, the
// document session) this server answers with the caller's token, so that it meets the caller's
// rights. The host asks the caller for the invoice of CREATE_XML: the CMD runner builds it, and
// the document session checks and keeps the draft as for a workstation's run.
CmdRun startInvoiceRun(RequestContext& ctx)
{
    const QJsonObject document = ctx.body().value(QStringLiteral("document")).toObject();
    auto key = [&document](const char* name) {
        const QJsonValue v = document.value(QLatin1String(name));
        return v.isDouble() ? QString::number(v.toInteger()) : v.toString();
    };
    if (key("vrsta").trimmed().isEmpty() || key("broj").trimmed().isEmpty())
        throw HttpError(400, QStringLiteral("CMD dokument: nedostaje dokument"));
    ServerState* server = &ctx.server;
    const QHostAddress peer = ctx.request.peer;
    const QString folder = QDir(ctx.server.config().dataDir).filePath(QStringLiteral("firms/") + ctx.firmId + QStringLiteral("/APL"));
    auto host = std::make_shared<zuv::ZuvReportHost>(
        [server, peer](const QByteArray& method, const QString& address, const zuv::ZuvReportHost::Headers& headers,
                       const QByteArray& body) { return answeredHere(*server, peer, method, address, headers, body); },
        [folder] { return folder; });
    host->setAskForInvoices(true);
    // Every value encoded, "+" too: the host reads a "+" of the query as a blank.
    QStringList query;
    for (const auto& [name, value] : {std::pair{"firm_id", ctx.firmId}, std::pair{"pos_god", ctx.posGod}, std::pair{"vrsta", key("vrsta")},
                                      std::pair{"sifoj", key("sifoj")}, std::pair{"broj", key("broj")},
                                      std::pair{"report_entry", QStringLiteral("ERAC_DOK.CMD")}})
        query.append(QLatin1String(name) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    const QString authorization = QStringLiteral("Bearer ") + ctx.token;
    const zuv::ZuvReportReply started = host->post(QStringLiteral("http://localhost") + zuv::report::kDocumentJobs + u'?' + query.join(u'&'),
                                                   {{QStringLiteral("Authorization"), authorization}});
    const QString job = started.object().value(QStringLiteral("job_id")).toString();
    if (started.status != 200 || job.isEmpty())
        throw HttpError(started.status == 200 ? 500 : started.status,
                        started.detail().isEmpty() ? QStringLiteral("eRačun nije pokrenut.") : started.detail());
    CmdRun run;
    run.owner = runOwner(ctx);
    run.application = QStringLiteral("e");
    run.state = QStringLiteral("running");
    run.host = std::move(host);
    run.hostJob = job;
    run.hostOwner = {authorization, ctx.firmId, ctx.posGod};
    return run;
}

Reply cmdStartRoute(RequestContext& ctx, CmdRuns& all)
{
    const QString application = ctx.bodyString(QStringLiteral("application"));
    if (application.size() != 1 || !kCmdApplications.contains(application))
        throw HttpError(400, QStringLiteral("CMD dokument: nepoznata aplikacija"));
    ctx.requireWritable(application);
    const QString job = randomToken(18);
    CmdRun run;
    if (application == u"e") {
        run = startInvoiceRun(ctx);
    } else {
        run.owner = runOwner(ctx);
        run.application = application;
        run.prompt = documentSnapshot(ctx, QStringLiteral("report-1"));
    }
    QMutexLocker lock(&all.mutex);
    forgetEndedRuns(all);
    all.runs.insert(job, run);
    return Reply::ok({{"job", job}});
}

Reply cmdStateRoute(RequestContext& ctx, CmdRuns& all)
{
    QMutexLocker lock(&all.mutex);
    CmdRun& run = heldRun(all, ctx);
    if (run.host) {
        if (ctx.body().value(QStringLiteral("cancel")).toBool() && !run.ended.isValid())
            run.host->jobs().signal(run.hostJob, run.hostOwner, {zuv::report::kCancel, {}, {}, std::nullopt});
        return Reply::json(hostRunState(run));
    }
    if (ctx.body().value(QStringLiteral("cancel")).toBool() && !run.ended.isValid())
        endRun(run, QStringLiteral("cancelled"));
    return Reply::json(runState(run));
}

// The client's answer to the open prompt: the drawn PDF and the values asked back. A reply that
// is not a PDF ends the run with an error instead of passing as printed.
Reply cmdAnswerRoute(RequestContext& ctx, CmdRuns& all)
{
    QMutexLocker lock(&all.mutex);
    CmdRun& run = heldRun(all, ctx);
    ctx.requireWritable(run.application);
    if (run.host) {
        // The answer reaches the host's job as the payload of its question; the job checks that
        // the question is the open one.
        QByteArray payload = QJsonDocument(QJsonArray{ctx.body().value(QStringLiteral("answer"))}).toJson(QJsonDocument::Compact);
        payload = payload.mid(1, payload.size() - 2);
        const zuv::ZuvReportReply taken = run.host->jobs().signal(
            run.hostJob, run.hostOwner, {zuv::report::kAnswer, ctx.body().value(QStringLiteral("question")).toString(), {}, payload});
        if (taken.status != 200)
            throw HttpError(409, QStringLiteral("CMD obrada ne čeka taj odgovor"));
        return Reply::ok();
    }
    if (run.state != u"question" || ctx.body().value(QStringLiteral("question")).toString() != run.prompt.value(QStringLiteral("id")).toString())
        throw HttpError(409, QStringLiteral("CMD obrada ne čeka taj odgovor"));
    const QJsonObject answer = ctx.body().value(QStringLiteral("answer")).toObject();
    const QByteArray pdf = QByteArray::fromBase64(answer.value(QStringLiteral("pdf")).toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    const QJsonValue variables = answer.value(QStringLiteral("variables"));
    if (answer.value(QStringLiteral("ok")).toBool() != true || !pdf.startsWith("%PDF-") || !variables.isObject()) {
        endRun(run, QStringLiteral("error"), QStringLiteral("Lokalni PDF izveštaja nije ispravan"));
        return Reply::ok();
    }
    run.pdfSize = pdf.size();
    run.variables = variables.toObject();
    endRun(run, QStringLiteral("done"));
    return Reply::ok();
}

// Legacy value decoding errors are the caller's mistake, not the server's.
template <typename F>
Reply guarded(F f, RequestContext& ctx)
{
    try {
        return f(ctx);
    } catch (const zuv::ZuvError& e) {
        throw HttpError(400, e.message());
    }
}

} // namespace

ZUV_SERVER_ROUTES(reports_local)
{
    // Free SQL and table reads may run for seconds: a lane of their own keeps them from the others,
    // the long work of bank statements and postings included.
    routes.post(QStringLiteral("/rob/reports/local/data"), Access::Firm,
                [](RequestContext& ctx) { return guarded(dataRoute, ctx); }, {Lane::Sql});
    routes.post(QStringLiteral("/rob/reports/local/file"), Access::Firm,
                [](RequestContext& ctx) { return guarded(fileRoute, ctx); }, {Lane::Quick, mebibytes(16)});
    routes.post(QStringLiteral("/rob/reports/local/farr"), Access::Firm,
                [](RequestContext& ctx) { return guarded(farrRoute, ctx); }, {Lane::Quick, mebibytes(16)});
    routes.post(QStringLiteral("/rob/reports/local/document-vars"), Access::Firm,
                [](RequestContext& ctx) { return guarded(documentVarsRoute, ctx); }, {Lane::Quick, mebibytes(16)});
    // One table of CMD document runs per server, owned by its routes.
    auto runs = std::make_shared<CmdRuns>();
    routes.post(QStringLiteral("/rob/reports/local/cmd-document/start"), Access::Firm,
                [runs](RequestContext& ctx) { return cmdStartRoute(ctx, *runs); });
    routes.post(QStringLiteral("/rob/reports/local/cmd-document/state"), Access::Firm,
                [runs](RequestContext& ctx) { return cmdStateRoute(ctx, *runs); });
    routes.post(QStringLiteral("/rob/reports/local/cmd-document/answer"), Access::Firm,
                [runs](RequestContext& ctx) { return cmdAnswerRoute(ctx, *runs); }, {Lane::Quick, mebibytes(16)});
}
