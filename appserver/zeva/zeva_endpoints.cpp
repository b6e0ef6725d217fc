// The e-dispatch register: the confirmed environment, the period synchronisation with the state
// system (a real job: one day after another, progress, stop, counters), the state of that
// synchronisation and the warehouse of a document. The register itself goes out through
// /sifarnici with table "zeva". Values reach SQL only as parameters; job state lives in the
// central database, so that any worker thread can answer a progress poll.

#include "appserver/http/request_context.h"
#include "appserver/zeva/zeva_schema.h"
#include "appserver/http/password_hash.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QThread>

using namespace zuv::appserver;
namespace sql = zuv::sql;

namespace zuv::appserver {

// Safe to run repeatedly, because IF NOT EXISTS leaves existing tables and their rows alone; both
// meta accessors call it first, so neither depends on an earlier setup step. For the same reason,
// a column added to this text does not reach a database that already has the table.
void ensureZevaTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zeva_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS _zeva_state_store(eserv TEXT NOT NULL, box TEXT NOT NULL, ei TEXT NOT NULL,"
        " o_id TEXT NOT NULL, p_id TEXT NOT NULL DEFAULT '', o_brdok TEXT NOT NULL DEFAULT '',"
        " p_brdok TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', pib TEXT NOT NULL DEFAULT '',"
        " dt_izd TEXT NOT NULL, dt_sot TEXT NOT NULL DEFAULT '', dt_pot TEXT NOT NULL DEFAULT '',"
        " o_stat TEXT NOT NULL DEFAULT '', p_stat TEXT NOT NULL DEFAULT '', tip TEXT NOT NULL DEFAULT '',"
        " PRIMARY KEY(eserv, box, o_id, p_id));"));
}

// Callers treat an empty value as not set: zevaEnvironment falls back to its default and syncedTo
// to the business year.
QString zevaMeta(sql::Database& db, const QString& key)
{
    ensureZevaTables(db);
    return db.scalar(QStringLiteral("SELECT value FROM _zeva_meta WHERE key = ?"), {key});
}

// Inserts or overwrites in one statement. ON CONFLICT relies on key being the primary key, and
// excluded.value is the value that was just offered.
void setZevaMeta(sql::Database& db, const QString& key, const QString& value)
{
    ensureZevaTables(db);
    db.execute(QStringLiteral("INSERT INTO _zeva_meta(key, value) VALUES(?, ?) "
                              "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
               {key, value});
}

// Spaces and letter case in the stored value do not matter: " p " comes back as "P", and a blank
// one as "D".
QString zevaEnvironment(sql::Database& db)
{
    const QString value = zevaMeta(db, QStringLiteral("eserv")).trimmed().toUpper();
    return value.isEmpty() ? QStringLiteral("D") : value;
}

} // namespace zuv::appserver

namespace {

// A stop request is looked at before every day; the pause lets a screen follow the days.
constexpr int kDayMillis = 25;
// Both end days count. A span of 400 days has daysTo equal to 399 and passes, while 401 days is
// refused. A whole business year, at most 366 days, fits in one run.
constexpr int kMaxSyncDays = 400;

const QString kProcessedRefusal =
    QStringLiteral("Magacin nije moguće promeniti jer je dokument već obrađen. Izmenu može uraditi samo operater 00.");

// Local time of the server without a zone. The fixed width from year to second makes text order
// the same as time order.
QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Refuses by throwing, so a handler calls it before any work and has no result to check.
void requireZevaRight(RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'o'))
        throw HttpError(403, QStringLiteral("Nemate pravo na eOtpremnice."));
}

// cancel_requested is the wish set by syncCancel, while cancelled is the outcome written by the
// run itself. The row stays after the run, so a late poll can still read the result and the same
// job_id is refused a second time.
void ensureJobTable(sql::Database& central)
{
    central.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zeva_jobs(job_id TEXT PRIMARY KEY, user_id TEXT NOT NULL, firm_id TEXT NOT NULL,"
        " pos_god TEXT NOT NULL, total_days INTEGER NOT NULL DEFAULT 0, processed_days INTEGER NOT NULL DEFAULT 0,"
        " cur_day TEXT NOT NULL DEFAULT '', message TEXT NOT NULL DEFAULT '', finished INTEGER NOT NULL DEFAULT 0,"
        " cancelled INTEGER NOT NULL DEFAULT 0, cancel_requested INTEGER NOT NULL DEFAULT 0, started TEXT NOT NULL)"));
}

// Keeps the first ten characters, so "2024-03-05T10:20:00" gives 2024-03-05. Empty or malformed
// text gives an invalid date, which the callers test with isValid.
QDate isoDate(const QString& text)
{
    return QDate::fromString(text.trimmed().left(10), Qt::ISODate);
}

// The last day the register has been compared up to: the stored day, else the day before the
// business year.
QDate syncedTo(sql::Database& db, const QString& posGod)
{
    // For business year 2024 with nothing stored, this gives 2023-12-31, so the first day still to
    // compare is 2024-01-01.
    const QDate stored = isoDate(zevaMeta(db, QStringLiteral("synced_to")));
    return stored.isValid() ? stored : QDate(posGod.toInt(), 1, 1).addDays(-1);
}

// A past year ends at its 31 December and the current one at today. For a year that has not begun,
// today lies before the fallback of syncedTo, so syncState reports nothing to do.
QDate lastDayToCompare(const QString& posGod)
{
    const QDate yearEnd(posGod.toInt(), 12, 31);
    return std::min(QDate::currentDate(), yearEnd);
}

// Decides which of the two statuses isProcessed looks at first: p_stat for these boxes, o_stat for
// the others. The comparison is exact, including case.
bool isReceiptBox(const QString& box)
{
    return box == u"IP" || box == u"UP";
}

// Statuses after which the state system has acted on the document.
bool isProcessed(const QString& box, const QString& oStat, const QString& pStat, const QString& tip)
{
    // The event text is searched without regard to case and outranks the status codes: a match
    // settles the answer whatever the statuses say.
    const QString event = tip.trimmed().toLower();
    if (event.contains(u"deliveryconfirmed") || event.contains(u"transportationstarted"))
        return true;
    // The other side's status counts only when the leading one is blank. For box "IP", a blank
    // p_stat with o_stat "5" is processed, but p_stat "1" with o_stat "5" is not.
    QString status = (isReceiptBox(box) ? pStat : oStat).trimmed().toUpper();
    if (status.isEmpty())
        status = (isReceiptBox(box) ? oStat : pStat).trimmed().toUpper();
    static const QStringList processed{"3", "5", "6", "7", "8", "9"};
    return processed.contains(status);
}

// Each document read lands in exactly one of the other three counters, so read equals inserted +
// updated + skipped.
struct DayCounters
{
    int read = 0;
    int inserted = 0;
    int updated = 0;
    int skipped = 0;
};

// Brings one day of the state system's documents into the register.
DayCounters syncDay(sql::Database& db, const QDate& day, bool refreshChanges, const QString& oper)
{
    DayCounters c;
    // The column order matters, because the code below addresses the fields by position, d[0] to
    // d[14]. Sorting by issue time makes the numbers given to new rows follow the order of issue
    // within the day.
    const auto docs = db.query(QStringLiteral("SELECT eserv, box, ei, o_id, p_id, o_brdok, p_brdok, naziv, pib, dt_izd,"
                                              " dt_sot, dt_pot, o_stat, p_stat, tip FROM _zeva_state_store"
                                              " WHERE substr(dt_izd, 1, 10) = ? ORDER BY dt_izd, o_id"),
                               {day.toString(Qt::ISODate)});
    if (docs.isEmpty())
        return c;
    // One transaction covers the day. Stop requests are looked at only between days, so a stop
    // never cuts a day in half and the days already committed remain.
    sql::Transaction tx(db);
    for (const QStringList& d : docs) {
        ++c.read;
        // A document is identified by eserv, box, o_id and p_id together. The ei value, d[2], is
        // stored but takes no part in the match.
        const auto have = db.query(QStringLiteral("SELECT auto, o_stat, p_stat, tip FROM zeva WHERE eserv = ? AND box = ?"
                                                  " AND o_id = ? AND p_id = ?"),
                                   {d[0], d[1], d[3], d[4]});
        const QString stamp = nowStamp();
        if (have.isEmpty()) {
            // The cast makes the maximum numeric; as text, "9" would beat "10". An empty register
            // starts at 1, and the query runs for each insert so that it sees the rows added
            // earlier in this transaction.
            const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM zeva")).toLongLong();
            // sifoj starts empty and is filled through updateSifoj. The issue time d[9] is written
            // twice, to dt_izd and to dtime, while dt_last gets the time of this run.
            db.execute(QStringLiteral("INSERT INTO zeva(auto, eserv, box, ei, o_id, p_id, o_brdok, p_brdok, naziv, pib, dt_izd,"
                                      " dt_sot, dt_pot, o_stat, p_stat, tip, sifoj, oper, dt_last, dtime, _rev)"
                                      " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,'',?,?,?,?)"),
                       {QString::number(next), d[0], d[1], d[2], d[3], d[4], d[5], d[6], d[7], d[8], d[9], d[10], d[11], d[12],
                        d[13], d[14], oper, stamp, d[9], ServerState::nextRevision(db)});
            ++c.inserted;
        } else if (refreshChanges && (have[0][1] != d[12] || have[0][2] != d[13] || have[0][3] != d[14])) {
            // Only the statuses and the event are refreshed, so a warehouse already assigned to
            // the document survives. A difference in other columns alone does not lead here and
            // counts as skipped.
            db.execute(QStringLiteral("UPDATE zeva SET o_stat = ?, p_stat = ?, tip = ?, dt_last = ?, _rev = ? WHERE auto = ?"),
                       {d[12], d[13], d[14], stamp, ServerState::nextRevision(db), have[0][0]});
            ++c.updated;
        } else {
            ++c.skipped;
        }
    }
    tx.commit();
    return c;
}

QString jobIdOf(RequestContext& ctx, bool required)
{
    static const QRegularExpression valid(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    const QString id = ctx.query(QStringLiteral("job_id")).trimmed();
    if (id.isEmpty() && !required)
        return {};
    // An empty id gets this far only when it is required, and then fails too, since the pattern
    // wants 1 to 64 characters.
    if (!valid.match(id).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan job_id."));
    return id;
}

Reply syncStatus(RequestContext& ctx)
{
    // Rights, period and job_id are all checked before the job row is inserted, so a refused
    // request leaves no job behind.
    ctx.requireWritable(QStringLiteral("o"));
    requireZevaRight(ctx);
    const QDate from = isoDate(ctx.query(QStringLiteral("date_from")));
    const QDate to = isoDate(ctx.query(QStringLiteral("date_to")));
    if (!from.isValid() || !to.isValid() || from > to)
        throw HttpError(400, QStringLiteral("Neispravan period sinhronizacije."));
    if (from.daysTo(to) >= kMaxSyncDays)
        throw HttpError(400, QStringLiteral("Period sinhronizacije je duži od %1 dana.").arg(kMaxSyncDays));
    // Only the exact text "false" turns refreshing off; a missing parameter or any other value
    // leaves it on.
    const bool refreshChanges = ctx.query(QStringLiteral("refresh_changes")) != u"false";
    // The reply comes only after the last day, so a client that wants to poll or stop the run must
    // choose the job_id itself. A generated one is first seen in the final reply.
    QString jobId = jobIdOf(ctx, false);
    if (jobId.isEmpty())
        jobId = randomToken(12);
    sql::Database& central = ctx.server.central();
    ensureJobTable(central);
    // Both ends are included: 1 March to 3 March is 2 + 1 = 3 days.
    const int total = int(from.daysTo(to)) + 1;
    // The insert itself claims the job_id. If the id exists, the row is ignored, the count is 0
    // and the request ends with 409, with no gap between a check and a write.
    if (central.execute(QStringLiteral("INSERT OR IGNORE INTO _zeva_jobs(job_id, user_id, firm_id, pos_god, total_days, started)"
                                       " VALUES(?,?,?,?,?,?)"),
                        {jobId, ctx.userId, ctx.firmId, ctx.posGod, total, nowStamp()})
        == 0)
        throw HttpError(409, QStringLiteral("Sinhronizacija sa tim job_id već postoji."));

    sql::Database& db = ctx.firmDb();
    ensureZevaTables(db);
    DayCounters sum;
    bool cancelled = false;
    int processed = 0;
    for (QDate day = from; day <= to; day = day.addDays(1)) {
        // Read again from the central database each day, because the flag is set by another
        // request while this loop runs.
        if (central.scalar(QStringLiteral("SELECT cancel_requested FROM _zeva_jobs WHERE job_id = ?"), {jobId}) == u"1") {
            cancelled = true;
            break;
        }
        // Written before the day is processed, so a poll shows the day in work; processed_days
        // follows only after syncDay has committed it.
        central.execute(QStringLiteral("UPDATE _zeva_jobs SET cur_day = ?, message = ? WHERE job_id = ?"),
                        {day.toString(Qt::ISODate), QStringLiteral("Provera dana ") + day.toString(QStringLiteral("dd.MM.yyyy")),
                         jobId});
        const DayCounters c = syncDay(db, day, refreshChanges, ctx.operId);
        sum.read += c.read;
        sum.inserted += c.inserted;
        sum.updated += c.updated;
        sum.skipped += c.skipped;
        ++processed;
        central.execute(QStringLiteral("UPDATE _zeva_jobs SET processed_days = ? WHERE job_id = ?"), {processed, jobId});
        // A single day skips the pause. The longest period pays 400 × 25 ms, or 10 seconds, in
        // pauses.
        if (total > 1)
            QThread::msleep(kDayMillis);
    }
    // finished is set after a stop as well, so it tells a poll that the run is over, and cancelled
    // tells how it ended.
    central.execute(QStringLiteral("UPDATE _zeva_jobs SET finished = 1, cancelled = ?, message = ? WHERE job_id = ?"),
                    {cancelled ? 1 : 0, cancelled ? QStringLiteral("Prekinuto.") : QStringLiteral("Završeno."), jobId});
    // With synced_to at 10 March, a run over 11 to 15 March moves it to 15 March. A run from 13
    // March would leave a gap and one ending on 5 March adds nothing, so both leave it alone. A
    // stopped run changes neither marker, though its finished days stay in the register.
    if (!cancelled) {
        // The compared period only grows when this run joins it without a gap.
        if (from <= syncedTo(db, ctx.posGod).addDays(1) && to > syncedTo(db, ctx.posGod))
            setZevaMeta(db, QStringLiteral("synced_to"), to.toString(Qt::ISODate));
        setZevaMeta(db, QStringLiteral("last_success_at"), QDateTime::currentDateTime().toString(Qt::ISODate));
    }
    return Reply::ok({{"job_id", jobId},
                      {"cancelled", cancelled},
                      {"read_items", sum.read},
                      {"saved_rows", sum.inserted + sum.updated},
                      {"inserted", sum.inserted},
                      {"updated", sum.updated},
                      {"skipped", sum.skipped},
                      {"processed_days", processed},
                      {"total_days", total},
                      {"errors", QJsonArray{}}});
}

// Filtered by user, so another user's job looks the same as an unknown one. found = false is a
// normal reply, not an error, because a poll can arrive before syncStatus has inserted the row.
Reply syncProgress(RequestContext& ctx)
{
    const QString jobId = jobIdOf(ctx, true);
    sql::Database& central = ctx.server.central();
    ensureJobTable(central);
    const auto rows = central.query(QStringLiteral("SELECT total_days, processed_days, cur_day, message, finished,"
                                                   " cancelled, cancel_requested FROM _zeva_jobs WHERE job_id = ? AND user_id = ?"),
                                    {jobId, ctx.userId});
    if (rows.isEmpty())
        return Reply::ok({{"found", false}, {"job_id", jobId}});
    const QStringList& r = rows[0];
    const int total = r[0].toInt();
    // percent is a fraction from 0 to 1: 3 of 12 days gives 0.25. A stopped run stays below 1, so
    // the end must be read from finished.
    const int done = r[1].toInt();
    return Reply::ok({{"found", true},
                      {"job_id", jobId},
                      {"percent", total > 0 ? double(done) / total : 0.0},
                      {"processed_days", done},
                      {"total_days", total},
                      {"current_date", r[2]},
                      {"message", r[3]},
                      {"finished", r[4] == u"1"},
                      {"cancelled", r[5] == u"1"},
                      {"cancel_requested", r[6] == u"1"}});
}

// Only leaves a request; the loop in syncStatus notices it before its next day, and the day in
// work is completed. found = true means the job exists for this user and firm, not that it is
// still running.
Reply syncCancel(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    const QString jobId = jobIdOf(ctx, true);
    sql::Database& central = ctx.server.central();
    ensureJobTable(central);
    const int changed = central.execute(QStringLiteral("UPDATE _zeva_jobs SET cancel_requested = 1 WHERE job_id = ? AND user_id = ?"
                                                       " AND firm_id = ?"),
                                        {jobId, ctx.userId, ctx.firmId});
    return Reply::ok({{"job_id", jobId}, {"found", changed > 0}});
}

Reply syncState(RequestContext& ctx)
{
    requireZevaRight(ctx);
    sql::Database& db = ctx.firmDb();
    const QDate done = syncedTo(db, ctx.posGod);
    const QDate last = lastDayToCompare(ctx.posGod);
    // synced_to is the stored text and stays empty until a run has set it, even though the
    // comparison with last then uses the fallback day.
    QJsonObject extra{{"up_to_date_today", done >= last}, {"last_success_at", zevaMeta(db, QStringLiteral("last_success_at"))},
                      {"synced_to", zevaMeta(db, QStringLiteral("synced_to"))}};
    // The proposed period starts the day after the last compared one, so running it as given meets
    // the no-gap condition in syncStatus and moves synced_to forward.
    if (done < last) {
        extra.insert(QStringLiteral("date_from"), done.addDays(1).toString(Qt::ISODate));
        extra.insert(QStringLiteral("date_to"), last.toString(Qt::ISODate));
    }
    return Reply::ok(extra);
}

Reply updateSifoj(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    requireZevaRight(ctx);
    const QJsonObject key = ctx.bodyObject(QStringLiteral("key"));
    // The warehouse the client last saw. It is compared with the stored one below, so that a
    // change made meanwhile by someone else is not overwritten.
    const QString source = ctx.bodyString(QStringLiteral("source_sifoj")).trimmed();
    // Stored as sent (codes keep the width of the warehouse list), compared trimmed.
    const QString stored = ctx.bodyString(QStringLiteral("sifoj"));
    const QString target = stored.trimmed();
    QStringList values;
    for (const char* field : {"eserv", "box", "o_id", "p_id"}) {
        // p_id may be blank but must be present as a string; the other three must hold text. The
        // values are kept untrimmed and in this order because they become the query parameters
        // below.
        const QJsonValue v = key.value(QString::fromLatin1(field));
        if (!v.isString() || (v.toString().trimmed().isEmpty() && qstrcmp(field, "p_id") != 0))
            throw HttpError(400, QStringLiteral("Nepotpun ključ dokumenta."));
        values.append(v.toString());
    }
    sql::Database& db = ctx.firmDb();
    // A blank target means removing the warehouse, so it skips the lookup.
    if (!target.isEmpty() && db.scalar(QStringLiteral("SELECT 1 FROM s_mag WHERE trim(sifra) = ?"), {target}).isEmpty())
        throw HttpError(400, QStringLiteral("Nepoznat magacin: ") + target);
    sql::Transaction tx(db);
    const auto rows = db.query(QStringLiteral("SELECT auto, sifoj, box, o_stat, p_stat, tip FROM zeva WHERE eserv = ? AND box = ?"
                                              " AND o_id = ? AND p_id = ?"),
                               {values[0], values[1], values[2], values[3]});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Dokument nije pronađen u eOtpremnicama."));
    const QStringList& r = rows[0];
    if (r[1].trimmed() != source)
        throw HttpError(409, QStringLiteral("Magacin dokumenta je u međuvremenu promenjen. Osvežite listu."));
    // The lock protects a warehouse already assigned. A processed document without one can still
    // get its first from any operator with the right, and the main operator may change it at any
    // time.
    if (!source.isEmpty() && isProcessed(r[2], r[3], r[4], r[5]) && !ctx.isMainOperator())
        throw HttpError(403, kProcessedRefusal);
    // A code made only of spaces is stored as empty; otherwise the original width is kept.
    db.execute(QStringLiteral("UPDATE zeva SET sifoj = ?, dt_last = ?, _rev = ? WHERE auto = ?"),
               {target.isEmpty() ? QString() : stored, nowStamp(), ServerState::nextRevision(db), r[0]});
    tx.commit();
    return Reply::ok({{"auto", r[0]}, {"sifoj", target.isEmpty() ? QString() : stored}});
}

} // namespace

ZUV_SERVER_ROUTES(zeva)
{
    routes.get(QStringLiteral("/zeva/context"), Access::Firm, [](RequestContext& ctx) {
        requireZevaRight(ctx);
        return Reply::ok({{"eserv", zevaEnvironment(ctx.firmDb())}, {"firm_id", ctx.firmId}, {"pos_god", ctx.posGod}});
    });
    // Takes the long lane because the handler keeps its thread until the whole period is done.
    routes.post(QStringLiteral("/zeva/sync-status"), Access::Firm, syncStatus, {Lane::Long});
    // Needs only a signed-in user: the handler reads the central database by user id and never
    // opens the firm's own.
    routes.get(QStringLiteral("/zeva/sync-progress"), Access::Authenticated, syncProgress);
    routes.post(QStringLiteral("/zeva/sync-cancel"), Access::Firm, syncCancel);
    routes.get(QStringLiteral("/zeva/sync-state"), Access::Firm, syncState);
    routes.post(QStringLiteral("/zeva/update-sifoj"), Access::Firm, updateSifoj);
}
