// A firm's business-year databases: the list of its years, a new year with every table and the
// firm's parameters, the code
// lists and order kinds of the previous year copied after a check, and the deletions of a year, of
// groups of its data or of the firm's web data. Only the main operator of the firm's owner
// manages them.

#include "appserver/admin/firm_database_support.h"
#include "platform/server_reason.h"

#include "appserver/admin/company_firms.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/ledger/ledger.h"
#include "platform/sql/sifarnik_schema.h"

#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QJsonArray>

#include <optional>

using namespace zuv;
using namespace zuv::appserver;

namespace zuv::appserver::firmdb {

void requireFirmOwner(RequestContext& ctx)
{
    // Never through another user's link, and never a user who only reaches the firm: the one the
    // firm names as its owner (else whose main operator was linked to it first).
    if (company::firmOwner(ctx.server.central(), ctx.firmId) != ctx.userId)
        throw HttpError(403, QStringLiteral("Bazama firme upravlja samo glavni operater vlasnika firme."));
    ctx.requireMainOperator();
}

bool yearExists(RequestContext& ctx, const QString& year)
{
    return ServerState::validYear(year)
           && !ctx.server.central()
                   .scalar(QStringLiteral("SELECT 1 FROM firm_years WHERE firm_id = ? AND year = ?"), {ctx.firmId, year})
                   .isNull();
}

void requireYearOfFirm(RequestContext& ctx, const QString& year)
{
    if (!yearExists(ctx, year))
        throw HttpError(404, QStringLiteral("Poslovna godina ") + year + QStringLiteral(" ne postoji za firmu ") + ctx.firmId + u'.',
                        kReasonNoBusinessYear);
}

QString tableGroup(const QString& table)
{
    if (table == u"erac" || table.startsWith(u"_zuv_erac"))
        return QStringLiteral("erac");
    if (table.startsWith(u"zeva") || table.startsWith(u"_zeva"))
        return QStringLiteral("zeva");
    if (table.startsWith(u"s_") || table.endsWith(u"_vnal") || table == u"roba_pp")
        return QStringLiteral("dictionaries");
    if (table.startsWith(u"f_") || table.startsWith(u"fin_"))
        return QStringLiteral("financial");
    if (table.startsWith(u"r_") || table.startsWith(u"rob_"))
        return QStringLiteral("goods");
    if (table.startsWith(u"pos_") || table.startsWith(u"kasa"))
        return QStringLiteral("pc_cash");
    if (table == u"fisk")
        return QStringLiteral("fisk");
    return QStringLiteral("other");
}

QStringList yearTables(sql::Database& db)
{
    QStringList names;
    for (const QStringList& r : db.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' "
                                                        "AND name NOT IN ('_zuv_meta', '_zuv_deleted') ORDER BY name")))
        names.append(r[0]);
    return names;
}

} // namespace zuv::appserver::firmdb

using namespace zuv::appserver::firmdb;

namespace {

QStringList firmYears(RequestContext& ctx)
{
    QStringList years;
    for (const QStringList& r : ctx.server.central().query(
             QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? ORDER BY CAST(year AS INTEGER)"), {ctx.firmId}))
        years.append(r[0]);
    return years;
}

QString databaseName(const QString& firmId, const QString& year)
{
    return QStringLiteral("arvenrs_") + firmId + (year.isEmpty() ? QString() : u'_' + year);
}

// ---- previous-year code lists ----

struct CopyPlan
{
    QString source;
    QString target;
    QStringList tables;
    qint64 rows = 0;
};

// The code lists and order kinds of the source year, checked against the target: every table must
// exist in both years with the same columns, and the target's must be empty. A refusal names the
// tables in the way.
CopyPlan checkCopy(RequestContext& ctx, sql::Database& from, sql::Database& to, const QString& source, const QString& target)
{
    CopyPlan plan{source, target, {}, 0};
    QStringList missing, different, notEmpty;
    for (const TableDef& def : ctx.server.schema()) {
        if (tableGroup(def.name) != u"dictionaries")
            continue;
        const QStringList fromColumns = from.columns(def.name);
        const QStringList toColumns = to.columns(def.name);
        if (fromColumns.isEmpty() || toColumns.isEmpty()) {
            missing.append(def.name);
            continue;
        }
        QStringList a = fromColumns, b = toColumns;
        a.sort();
        b.sort();
        if (a != b) {
            different.append(def.name);
            continue;
        }
        if (to.scalar(QStringLiteral("SELECT count(*) FROM ") + zuv::sifarnik::safeName(def.name)).toLongLong() > 0)
            notEmpty.append(def.name);
        plan.tables.append(def.name);
        plan.rows += from.scalar(QStringLiteral("SELECT count(*) FROM ") + zuv::sifarnik::safeName(def.name)).toLongLong();
    }
    const QString head = QStringLiteral("Kopiranje iz ") + source + QStringLiteral(" u ") + target + QStringLiteral(" nije moguće, ");
    if (!missing.isEmpty())
        throw HttpError(409, head + QStringLiteral("ne postoje tabele: ") + missing.join(QStringLiteral(", ")), kReasonYearTablesMissing);
    if (!different.isEmpty())
        throw HttpError(409, head + QStringLiteral("struktura tabela se razlikuje između godina: ") + different.join(QStringLiteral(", ")),
                        kReasonYearTablesDiffer);
    if (!notEmpty.isEmpty())
        throw HttpError(409, head + QStringLiteral("tabele u godini ") + target + QStringLiteral(" nisu prazne: ")
                                 + notEmpty.join(QStringLiteral(", ")),
                        kReasonYearNotEmpty);
    return plan;
}

// Every row of one table into the same table of another year, the given columns under a new
// revision; the count of rows.
qint64 copyRows(sql::Database& from, sql::Database& to, const QString& name, const QStringList& names, qint64 rev)
{
    QStringList columns;
    for (const QString& c : names) {
        if (c != u"_rev")
            columns.append(zuv::sifarnik::safeName(c));
    }
    if (columns.isEmpty())
        return 0;
    const QString table = zuv::sifarnik::safeName(name);
    sql::Statement insert(to, QStringLiteral("INSERT INTO %1(%2, _rev) VALUES(%3?)")
                                  .arg(table, columns.join(u','), QStringLiteral("?,").repeated(columns.size())));
    qint64 rows = 0;
    for (const QStringList& r : from.query(QStringLiteral("SELECT %1 FROM %2").arg(columns.join(u','), table))) {
        for (int i = 0; i < r.size(); ++i)
            r[i].isNull() ? insert.bindNull(i + 1) : insert.bind(i + 1, r[i]);
        insert.bind(int(r.size()) + 1, rev);
        insert.exec();
        ++rows;
    }
    return rows;
}

// Checks again and copies inside the transaction the caller holds on the target year, so that
// nothing written meanwhile is overwritten and a failure leaves the target as it was.
QJsonObject copyCodeListsLocked(RequestContext& ctx, sql::Database& from, sql::Database& to, const QString& source, const QString& target)
{
    const CopyPlan plan = checkCopy(ctx, from, to, source, target);
    const qint64 rev = ServerState::nextRevision(to);
    qint64 rows = 0;
    for (const QString& name : plan.tables)
        rows += copyRows(from, to, name, from.columns(name), rev);
    return {{"source_year", source}, {"target_year", target}, {"table_count", plan.tables.size()}, {"rows", rows}};
}

QJsonObject copyCodeLists(RequestContext& ctx, const QString& source, const QString& target, bool checkOnly)
{
    sql::Database& from = ctx.server.firmDb(ctx.firmId, source);
    sql::Database& to = ctx.server.firmDb(ctx.firmId, target);
    if (checkOnly) {
        const CopyPlan plan = checkCopy(ctx, from, to, source, target);
        return {{"source_year", source}, {"target_year", target}, {"table_count", plan.tables.size()}, {"rows", plan.rows},
                {"check_only", true}};
    }
    sql::Transaction tx(to);
    QJsonObject done = copyCodeListsLocked(ctx, from, to, source, target);
    tx.commit();
    return done;
}

// The year a new year's database was opened from ("" for none), written when its opening was
// complete; nothing for a database opened before this was kept, or whose opening was cut short.
std::optional<QString> openedFrom(sql::Database& db)
{
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT value FROM _zuv_meta WHERE key = 'opened_from'"));
    if (rows.isEmpty())
        return std::nullopt;
    return rows[0][0] == u"0" ? QString() : rows[0][0];
}

void markOpened(sql::Database& db, const QString& source)
{
    db.execute(QStringLiteral("INSERT OR IGNORE INTO _zuv_meta(key, value) VALUES('opened_from', ?)"), {source.isEmpty() ? 0 : source.toLongLong()});
}

// The copy of an opening, in one transaction with the mark that the opening is complete: a second
// request (a retry, or one sent at the same time) finds the mark and answers with the copy made.
// A year listed before without the mark takes the copy only into empty code lists; otherwise it
// stays as it is and nothing is answered as copied.
std::optional<QJsonObject> copyIntoNewYear(RequestContext& ctx, const QString& source, const QString& target, bool listed)
{
    sql::Database& from = ctx.server.firmDb(ctx.firmId, source);
    sql::Database& to = ctx.server.firmDb(ctx.firmId, target);
    sql::Transaction tx(to);
    if (const std::optional<QString> opened = openedFrom(to)) {
        if (*opened != source)
            return std::nullopt;
        qint64 rows = 0;
        int tables = 0;
        for (const TableDef& def : ctx.server.schema()) {
            if (tableGroup(def.name) != u"dictionaries")
                continue;
            rows += to.scalar(QStringLiteral("SELECT count(*) FROM ") + zuv::sifarnik::safeName(def.name)).toLongLong();
            ++tables;
        }
        return QJsonObject{{"source_year", source}, {"target_year", target}, {"table_count", tables}, {"rows", rows}};
    }
    std::optional<QJsonObject> done;
    try {
        done = copyCodeListsLocked(ctx, from, to, source, target);
    } catch (const HttpError&) {
        if (!listed)
            throw;
    }
    markOpened(to, done ? source : QString());
    tx.commit();
    return done;
}

QString previousYear(RequestContext& ctx, const QString& year)
{
    return ctx.server.central().scalar(
        QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? AND CAST(year AS INTEGER) < CAST(? AS INTEGER) "
                       "ORDER BY CAST(year AS INTEGER) DESC LIMIT 1"),
        {ctx.firmId, year});
}

// ---- deletions ----

struct Cleared
{
    int tables = 0;
    qint64 rows = 0;
};

// Empties the chosen tables of one year in one transaction; every removed key goes to the deletion
// log, so that synchronised copies drop the rows too.
Cleared clearTables(RequestContext& ctx, sql::Database& db, const std::function<bool(const QString&)>& chosen)
{
    sql::Transaction tx(db);
    const qint64 rev = ServerState::nextRevision(db);
    Cleared done;
    for (const QString& name : yearTables(db)) {
        if (!chosen(name))
            continue;
        const TableDef* def = ctx.server.schema().find(name);
        const QString keyField = def ? zuv::sifarnik::recordKeyField(*def) : QString();
        if (!keyField.isEmpty())
            db.execute(QStringLiteral("INSERT INTO _zuv_deleted(tab, rev, key_json) SELECT ?, ?, json_object(?, %1) FROM %2")
                           .arg(zuv::sifarnik::safeName(keyField), zuv::sifarnik::safeName(name)),
                       {name, rev, keyField});
        done.rows += db.execute(QStringLiteral("DELETE FROM ") + zuv::sifarnik::safeName(name), {});
        ++done.tables;
    }
    tx.commit();
    return done;
}

// The firm's stored files of one storage group (ERAC, ZEVA, FISK), removed when asked; the count
// of files either way.
int storageFiles(RequestContext& ctx, const QString& group, bool remove)
{
    const QString folder = QDir(ctx.server.config().dataDir).filePath(QStringLiteral("storage/") + ctx.firmId + u'/' + group);
    int files = 0;
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (QFileInfo(path).isSymLink())
            continue;
        if (!remove || QFile::remove(path))
            ++files;
    }
    return files;
}

// Every request of a year is refused while its data go.
class YearHold
{
public:
    YearHold(ServerState& server, QString firmId, QString year)
        : m_server(server), m_firmId(std::move(firmId)), m_year(std::move(year))
    {
        m_server.holdYear(m_firmId, m_year);
    }
    ~YearHold() { m_server.releaseYear(m_firmId, m_year); }
    YearHold(const YearHold&) = delete;
    YearHold& operator=(const YearHold&) = delete;

private:
    ServerState& m_server;
    QString m_firmId;
    QString m_year;
};

Reply deleteYearData(RequestContext& ctx)
{
    requireFirmOwner(ctx);
    ctx.requireWritable();
    const QJsonObject& b = ctx.body();
    const bool dropYear = b.value(QStringLiteral("delete_business_year")).toBool();
    const bool all = dropYear || b.value(QStringLiteral("all_data")).toBool();
    if (dropYear
        && ctx.server.central().scalar(QStringLiteral("SELECT count(*) FROM firm_years WHERE firm_id = ?"), {ctx.firmId}).toInt() <= 1)
        throw HttpError(409, QStringLiteral("Poslednja poslovna godina firme se ne može obrisati."));
    QStringList groups;
    for (const char* g : {"financial", "goods", "pc_cash", "erac", "zeva", "dictionaries"}) {
        if (b.value(QLatin1StringView(g)).toBool())
            groups.append(QString::fromLatin1(g));
    }
    if (!all && groups.isEmpty())
        throw HttpError(400, QStringLiteral("Izaberite podatke za brisanje."));
    sql::Database& db = ctx.firmDb();
    Cleared done;
    {
        YearHold hold(ctx.server, ctx.firmId, ctx.posGod);
        done = clearTables(ctx, db, [&](const QString& t) { return all || groups.contains(tableGroup(t)); });
        if (dropYear) {
            ctx.server.central().execute(QStringLiteral("DELETE FROM firm_years WHERE firm_id = ? AND year = ?"),
                                         {ctx.firmId, ctx.posGod});
            // The year's whole database goes, its file included; its rows were counted above.
            ctx.server.removeFirmDb(ctx.firmId, ctx.posGod);
        }
    }
    return Reply::ok({{"table_count", done.tables}, {"rows", done.rows}, {"database_deleted", dropYear},
                      {"db_name", databaseName(ctx.firmId, ctx.posGod)}});
}

Reply deleteWebData(RequestContext& ctx)
{
    requireFirmOwner(ctx);
    ctx.requireWritable();
    const QJsonObject& b = ctx.body();
    const bool clearYear = b.value(QStringLiteral("clear_year_database")).toBool();
    const bool erac = clearYear || b.value(QStringLiteral("erac")).toBool();
    const bool zeva = clearYear || b.value(QStringLiteral("zeva")).toBool();
    const bool fisk = clearYear || b.value(QStringLiteral("fisk")).toBool();
    if (!erac && !zeva && !fisk)
        throw HttpError(400, QStringLiteral("Izaberite podatke za brisanje."));
    // A firm with year databases names the year; one without keeps its data in its first year.
    QString year = ctx.param(QStringLiteral("pos_god")).trimmed();
    if (year.isEmpty())
        year = ctx.server.central().scalar(
            QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? ORDER BY CAST(year AS INTEGER) LIMIT 1"), {ctx.firmId});
    requireYearOfFirm(ctx, year);
    sql::Database& db = ctx.server.firmDb(ctx.firmId, year);
    QJsonObject reply{{"pos_god", year}};
    YearHold hold(ctx.server, ctx.firmId, year);
    if (clearYear) {
        const Cleared all = clearTables(ctx, db, [](const QString&) { return true; });
        reply.insert(QStringLiteral("table_count"), all.tables);
        reply.insert(QStringLiteral("rows"), all.rows);
    }
    const struct
    {
        bool on;
        const char* key;
        const char* group;
        const char* filesFlag;
    } parts[] = {{erac, "erac", "ERAC", "erac_files"}, {zeva, "zeva", "ZEVA", "zeva_files"}, {fisk, "fisk", "FISK", "fisk_files"}};
    for (const auto& p : parts) {
        if (!p.on)
            continue;
        const QString key = QString::fromLatin1(p.key);
        const Cleared c = clearYear ? Cleared{} : clearTables(ctx, db, [&](const QString& t) { return tableGroup(t) == key; });
        const bool removeFiles = b.value(QLatin1StringView(p.filesFlag)).toBool();
        reply.insert(key, QJsonObject{{"rows", c.rows}, {"tables", c.tables},
                                      {"files", storageFiles(ctx, QString::fromLatin1(p.group), removeFiles)},
                                      {"files_deleted", removeFiles}});
    }
    return Reply::ok(reply);
}

} // namespace

// The firm's parameters, which a year's start reads before anything else (its name, PIB and
// numbering switches): a new year takes them from the nearest year before it, else after it, so
// that it can be entered at once, with or without the code lists copied.
void carryParameters(RequestContext& ctx, const QString& year, sql::Database& to)
{
    QString source = previousYear(ctx, year);
    if (source.isEmpty())
        source = ctx.server.central().scalar(
            QStringLiteral("SELECT year FROM firm_years WHERE firm_id = ? AND CAST(year AS INTEGER) > CAST(? AS INTEGER) "
                           "ORDER BY CAST(year AS INTEGER) LIMIT 1"),
            {ctx.firmId, year});
    if (source.isEmpty())
        return;
    sql::Database& from = ctx.server.firmDb(ctx.firmId, source);
    sql::Transaction tx(to);
    const qint64 rev = ServerState::nextRevision(to);
    for (const QString& name : {QStringLiteral("fglobal")}) {
        const QStringList targetColumns = to.columns(name);
        if (targetColumns.isEmpty() || to.scalar(QStringLiteral("SELECT count(*) FROM ") + zuv::sifarnik::safeName(name)).toLongLong() > 0)
            continue;
        QStringList columns;
        for (const QString& c : from.columns(name)) {
            if (targetColumns.contains(c))
                columns.append(c);
        }
        copyRows(from, to, name, columns, rev);
    }
    tx.commit();
}

ZUV_SERVER_ROUTES(firm_databases)
{
    routes.get(QStringLiteral("/firm/database-info"), Access::FirmAnyYear, [](RequestContext& ctx) {
        const QStringList list = firmYears(ctx);
        QJsonArray years;
        for (const QString& y : list)
            years.append(y);
        // The next year after the last one, and the coming calendar year when that is later.
        int next = QDate::currentDate().year() + 1;
        if (!list.isEmpty())
            next = std::max(next, list.last().toInt() + 1);
        QJsonArray candidates;
        for (int y = list.isEmpty() ? next : list.last().toInt() + 1; y <= next && y <= 9999; ++y)
            candidates.append(QString::number(y));
        return Reply::ok({{"firm_id", ctx.firmId}, {"years", years}, {"has_year_database", !list.isEmpty()},
                          {"default_new_year", candidates.isEmpty() ? QString() : candidates.first().toString()},
                          {"new_year_candidates", candidates}, {"local_server", false},
                          // As the opening route decides it.
                          {"can_create_year", ctx.isMainOperator() && !ctx.access.readonly
                                                  && company::firmOwner(ctx.server.central(), ctx.firmId) == ctx.userId}});
    });

    // A new business year with every table of the server's definitions and of the module families,
    // and, when asked, the code lists of an earlier year. The year is listed only once its
    // database is complete: an opening cut short (a crash, a kill) leaves it unlisted, and the same
    // request finishes it. Requests that race for one year make it once.
    routes.post(QStringLiteral("/admin/firm-databases/create"), Access::FirmAnyYear, [](RequestContext& ctx) {
        requireFirmOwner(ctx);
        ctx.requireWritable();
        const QString year = ctx.bodyString(QStringLiteral("business_year")).trimmed();
        if (!ServerState::validYear(year))
            throw HttpError(400, QStringLiteral("Neispravna poslovna godina."));
        const QString source = ctx.bodyString(QStringLiteral("source_year")).trimmed();
        const bool copy = ctx.bodyBool(QStringLiteral("copy_catalogs")) && !source.isEmpty();
        if (copy)
            requireYearOfFirm(ctx, source);
        sql::Database& db = ctx.server.firmDb(ctx.firmId, year);
        // A year that exists stays as it is (the login asks for the current year of a firm it
        // believes has none): said by `created` false, nothing copied into it. A year listed by an
        // opening of before, cut short before its copy, is finished when its code lists are empty.
        const bool listed = yearExists(ctx, year);
        const bool opened = openedFrom(db).has_value();
        std::optional<QJsonObject> copied;
        if (!listed || !opened) {
            {
                sql::Transaction tx(db);
                ensureRobTables(db);
                ensureLedgerTables(db);
                tx.commit();
            }
            carryParameters(ctx, year, db);
            if (copy)
                copied = copyIntoNewYear(ctx, source, year, listed);
            else
                markOpened(db, {});
        }
        const bool created = ctx.server.central().execute(QStringLiteral("INSERT OR IGNORE INTO firm_years(firm_id, year) VALUES(?, ?)"),
                                                          {ctx.firmId, year})
                             > 0;
        QJsonObject reply{{"firm_id", ctx.firmId},
                          {"business_year", year},
                          {"created", created},
                          {"db_name", databaseName(ctx.firmId, year)},
                          {"created_tables", yearTables(db).size()}};
        if (copied)
            reply.insert(QStringLiteral("copied"), *copied);
        return Reply::ok(reply);
    });

    routes.post(QStringLiteral("/admin/copy-previous-year-dictionaries"), Access::Firm, [](RequestContext& ctx) {
        requireFirmOwner(ctx);
        const bool checkOnly = ctx.bodyBool(QStringLiteral("check_only"));
        if (!checkOnly)
            ctx.requireWritable();
        const QString source = previousYear(ctx, ctx.posGod);
        if (source.isEmpty())
            throw HttpError(404, QStringLiteral("Firma nema poslovnu godinu pre ") + ctx.posGod + u'.');
        return Reply::ok(copyCodeLists(ctx, source, ctx.posGod, checkOnly));
    });

    routes.post(QStringLiteral("/admin/delete-business-year-data"), Access::Firm, deleteYearData);
    routes.post(QStringLiteral("/admin/delete-firm-web-data"), Access::FirmAnyYear, deleteWebData);
}
