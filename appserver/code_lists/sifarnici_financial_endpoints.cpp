// The financial code lists' service (POST /sifarnici/financial/...): the six lists the finance
// screens pick codes from, page by page ("list"), and the AOP statements: the snapshot a
// workstation calculates a form from ("aop/snapshot"), the commit of its result ("aop/commit"),
// which the server calculates again and compares before anything is written, and the notes to the
// statements ("aop/notes"). Values reach SQL only as bound parameters; the form code and file names
// of the firm's folder are checked before they make a path.

#include "appserver/code_lists/aop_schema.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "finance/aop/zuv_aop_calculation.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/sql/sifarnik_schema.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <cmath>

using namespace zuv::appserver;
using zuv::FieldDef;
using zuv::TableDef;

namespace {

constexpr int kPageRows = 100;
const QString kAopRight = QStringLiteral("s_aop");

// ---- list

// The financial code lists by the names the finance screens use, and by their table names.
QString financialTable(const QString& entity)
{
    static const QHash<QString, QString> names{{QStringLiteral("konto"), QStringLiteral("s_kp")},
                                               {QStringLiteral("partner"), QStringLiteral("s_pp")},
                                               {QStringLiteral("aop"), QStringLiteral("s_aop")},
                                               {QStringLiteral("subanalitika"), QStringLiteral("s_sub")},
                                               {QStringLiteral("radni_nalog"), QStringLiteral("s_rn")},
                                               {QStringLiteral("sd"), QStringLiteral("s_sd")}};
    const QString e = entity.trimmed().toLower();
    if (names.contains(e))
        return names.value(e);
    return names.values().contains(e) ? e : QString();
}

Reply financialList(RequestContext& ctx)
{
    const QString entity = ctx.body().value(QStringLiteral("entity")).toString();
    const QString table = financialTable(entity);
    if (table.isEmpty())
        throw HttpError(400, QStringLiteral("Nepoznat finansijski šifarnik: ") + entity);
    const TableDef* def = ctx.server.schema().find(table);
    if (def == nullptr || !zuv::sifarnik::isSafeName(table))
        throw HttpError(400, QStringLiteral("Nepoznat šifarnik: ") + table);
    const QString code = zuv::sifarnik::safeName(def->field(QStringLiteral("sifra")) ? QStringLiteral("sifra")
                                                                                    : def->fields.value(0).name.toLower());
    const QString name = zuv::sifarnik::safeName(def->field(QStringLiteral("naziv")) ? QStringLiteral("naziv")
                                                                                    : def->fields.value(1).name.toLower());
    const qint64 offset = qMax<qint64>(0, ctx.body().value(QStringLiteral("offset")).toInteger());
    const QString parent = ctx.body().value(QStringLiteral("parent")).toString().trimmed();
    QString sql = QStringLiteral("SELECT %1, %2 FROM %3").arg(code, name, zuv::sifarnik::safeName(def->name));
    QVariantList args;
    QStringList where;
    // The AOP list of this route is its forms; positions and lines are the AOP routes' own.
    if (table == u"s_aop")
        where.append(QStringLiteral("TRIM(tip) = ''"));
    if (!parent.isEmpty()) {
        QString like = parent;
        like.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
        where.append(QStringLiteral("%1 LIKE ? ESCAPE '\\'").arg(code));
        args << like + u'%';
    }
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
    sql += QStringLiteral(" ORDER BY %1 LIMIT %2 OFFSET ?").arg(code).arg(kPageRows + 1);
    args << offset;
    const auto rows = ctx.firmDb().query(sql, args);
    QJsonArray data;
    for (qsizetype i = 0; i < rows.size() && i < kPageRows; ++i)
        data.append(QJsonObject{{"sifra", rows[i][0].trimmed()}, {"naziv", rows[i][1].trimmed()}});
    return Reply::ok({{"data", data}, {"more", rows.size() > kPageRows}, {"offset", offset}});
}

// ---- AOP

void ensureAopTables(zuv::sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zuv_aop_snapshots(id TEXT PRIMARY KEY, form TEXT NOT NULL, rev INTEGER NOT NULL, "
        " parameters TEXT NOT NULL, oper TEXT NOT NULL, created INTEGER NOT NULL, result TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS _zuv_aop_backup(snapshot TEXT NOT NULL, auto TEXT NOT NULL, cena1 TEXT NOT NULL, "
        " lkp_1 TEXT NOT NULL, saved INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS _zuv_aop_notes(id INTEGER PRIMARY KEY CHECK (id = 1), text TEXT NOT NULL, "
        " revision INTEGER NOT NULL);"));
}

bool canEditAop(RequestContext& ctx)
{
    try {
        ctx.requireCodeListWrite(kAopRight, QStringLiteral("edit"));
        ctx.requireWritable();
        return true;
    } catch (const HttpError&) {
        return false;
    }
}

QString aopForm(RequestContext& ctx)
{
    const QString form = ctx.bodyString(QStringLiteral("form")).trimmed();
    static const QRegularExpression code(QStringLiteral("^[A-Z0-9]{2}$"));
    if (!code.match(form).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravan AOP obrazac: ") + form.left(20));
    return form;
}

// Every change of the list moves it: a row written (its _rev) or deleted.
qint64 aopRevision(zuv::sql::Database& db)
{
    const qint64 rows = db.scalar(QStringLiteral("SELECT COALESCE(MAX(_rev), 0) FROM s_aop")).toLongLong();
    const qint64 deleted =
        db.scalar(QStringLiteral("SELECT COALESCE(MAX(rev), 0) FROM _zuv_deleted WHERE tab = 's_aop'")).toLongLong();
    return qMax(rows, deleted);
}

const QStringList& aopColumns()
{
    static const QStringList columns{"auto", "tip",   "sifra",   "naziv", "rbr",   "tel",   "fax",  "regbr",
                                     "matbr", "adresa", "zirorac", "cena1", "cenap", "cena2", "lkp_1"};
    return columns;
}

QJsonArray aopRows(zuv::sql::Database& db)
{
    QJsonArray out;
    for (const QStringList& r :
         db.query(QStringLiteral("SELECT %1 FROM s_aop ORDER BY CAST(auto AS INTEGER)").arg(aopColumns().join(u',')))) {
        QJsonObject row;
        for (qsizetype i = 0; i < aopColumns().size(); ++i) {
            const QString& name = aopColumns()[i];
            const QString value = r.value(i);
            if (name == u"auto")
                row.insert(name, value.toLongLong());
            else if (name == u"lkp_1")
                row.insert(name, value.trimmed().toUpper() == u"T");
            else if ((name.startsWith(u"cena") || name == u"rbr") && value.trimmed().isEmpty())
                row.insert(name, QStringLiteral("0"));
            else
                row.insert(name, value);
        }
        out.append(row);
    }
    return out;
}

// A text file of the firm's APL folder, empty when there is none.
QString firmFile(RequestContext& ctx, const QString& name)
{
    QFile file(QDir(ctx.server.config().dataDir).filePath(QStringLiteral("firms/") + ctx.firmId + QStringLiteral("/APL/") + name));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll());
}

QJsonObject firmGlobals(zuv::sql::Database& db)
{
    QJsonObject globals;
    if (!db.tableExists(QStringLiteral("fglobal")))
        return globals;
    const QStringList columns = db.columns(QStringLiteral("fglobal"));
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT * FROM fglobal WHERE TRIM(id) = '*' LIMIT 1"));
    if (rows.isEmpty())
        return globals;
    for (qsizetype i = 0; i < columns.size(); ++i) {
        if (!columns[i].startsWith(u'_') && columns[i] != u"id")
            globals.insert(columns[i], rows[0].value(i).trimmed());
    }
    return globals;
}

// Every line of the firm year's one ledger, whatever module posted it, with its order's date.
QJsonArray aopJournal(zuv::sql::Database& db)
{
    QHash<QString, QString> orderDates;
    if (db.tableExists(QStringLiteral("f_nalog"))) {
        for (const QStringList& r : db.query(QStringLiteral(
                 "SELECT TRIM(vnal), TRIM(CASE WHEN TRIM(nalog) <> '' THEN nalog ELSE brnal END), datum FROM f_nalog")))
            orderDates.insert(r[0] + u'\x1f' + r[1], r[2]);
    }
    QJsonArray out;
    if (!db.tableExists(QStringLiteral("fin_glk")))
        return out;
    for (const QStringList& r : db.query(QStringLiteral("SELECT konto, sifoj, subanal, vnal, dug, pot, datum, datval, vdug, vpot, "
                                                        "TRIM(vnal), TRIM(nalog) FROM fin_glk ORDER BY id"))) {
        out.append(QJsonObject{{"konto", r[0].trimmed()}, {"sifoj", r[1]}, {"subanal", r[2]}, {"vnal", r[3]},
                               {"dug", r[4].trimmed().isEmpty() ? QStringLiteral("0") : r[4].trimmed()},
                               {"pot", r[5].trimmed().isEmpty() ? QStringLiteral("0") : r[5].trimmed()},
                               {"datum", r[6]}, {"datval", r[7]},
                               {"vdug", r[8].trimmed().isEmpty() ? QStringLiteral("0") : r[8].trimmed()},
                               {"vpot", r[9].trimmed().isEmpty() ? QStringLiteral("0") : r[9].trimmed()},
                               {"aop_datnal", orderDates.value(r[10] + u'\x1f' + r[11])}});
    }
    return out;
}

// The calculation parameters as the workstation sent them, checked: the period's dates and a
// scale the decimal arithmetic can carry.
QJsonObject aopParameters(const QJsonObject& given, const QString& form)
{
    QJsonObject p = given;
    p.insert(QStringLiteral("form"), form);
    for (const char* key : {"datum_od", "datum_do"}) {
        const QString text = p.value(QLatin1String(key)).toString();
        if (!QDate::fromString(text.left(10), Qt::ISODate).isValid() || text.size() < 10)
            throw HttpError(400, QStringLiteral("Neispravan datum perioda: ") + text.left(20));
    }
    auto whole = [&](const char* key, int low, int high) {
        const QJsonValue v = p.value(QLatin1String(key));
        if (v.isUndefined() || v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
            return;
        bool ok = false;
        int n = -1;
        if (v.isDouble()) {
            ok = v.toDouble() == std::floor(v.toDouble()) && std::abs(v.toDouble()) < 1000;
            n = static_cast<int>(v.toDouble());
        } else if (v.isString()) {
            n = v.toString().trimmed().toInt(&ok);
        }
        if (!ok || n < low || n > high)
            throw HttpError(400, QStringLiteral("Neispravan parametar AOP obračuna: ") + QLatin1String(key));
    };
    whole("digits", 0, 12);
    whole("decimals", 0, 6);
    return p;
}

QJsonObject calculationSnapshot(RequestContext& ctx, const QJsonObject& parameters)
{
    zuv::sql::Database& db = ctx.firmDb();
    return {{"rows", aopRows(db)},
            {"journal", aopJournal(db)},
            {"centers", QJsonArray()},
            {"parameters", parameters},
            {"globals", QJsonObject{{"*", firmGlobals(db)}}}};
}

Reply aopSnapshot(RequestContext& ctx)
{
    ctx.requireCodeListRead(kAopRight);
    const QString form = aopForm(ctx);
    const bool calculate = ctx.bodyBool(QStringLiteral("calculate"));
    zuv::sql::Database& db = ctx.firmDb();
    ensureAopTables(db);
    const QString id = randomToken(24);
    QJsonObject reply{{"rows", aopRows(db)},
                      {"configs", QJsonObject{{"mapping", firmFile(ctx, QStringLiteral("AOP.INI"))},
                                              {"control", firmFile(ctx, QStringLiteral("AOP_") + form + QStringLiteral(".KTR"))}}},
                      {"globals", QJsonObject{{"*", firmGlobals(db)}}},
                      {"can_edit", canEditAop(ctx)},
                      {"snapshot", id}};
    if (calculate) {
        const QJsonObject parameters = aopParameters(ctx.bodyObject(QStringLiteral("parameters")), form);
        const QJsonObject data = calculationSnapshot(ctx, parameters);
        reply.insert(QStringLiteral("rows"), data.value(QStringLiteral("rows")));
        reply.insert(QStringLiteral("journal"), data.value(QStringLiteral("journal")));
        reply.insert(QStringLiteral("centers"), data.value(QStringLiteral("centers")));
        reply.insert(QStringLiteral("parameters"), parameters);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        zuv::sql::Transaction tx(db);
        // A snapshot serves one calculation; those of past days are of no use to anyone.
        db.execute(QStringLiteral("DELETE FROM _zuv_aop_snapshots WHERE created < ?"), {now - 86400});
        db.execute(QStringLiteral("INSERT INTO _zuv_aop_snapshots(id, form, rev, parameters, oper, created) VALUES(?,?,?,?,?,?)"),
                   {id, form, aopRevision(db), QString::fromUtf8(QJsonDocument(parameters).toJson(QJsonDocument::Compact)),
                    ctx.operId, now});
        tx.commit();
    }
    return Reply::ok(reply);
}

QString autoText(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toString().trimmed();
}

Reply aopCommit(RequestContext& ctx)
{
    ctx.requireWritable();
    if (!canEditAop(ctx))
        throw HttpError(403, QStringLiteral("Nemate pravo obračuna u ovoj bazi"));
    const QString id = ctx.bodyString(QStringLiteral("snapshot"));
    const QJsonArray changes = ctx.bodyArray(QStringLiteral("changes"));
    zuv::sql::Database& db = ctx.firmDb();
    ensureAopTables(db);
    zuv::sql::Transaction tx(db);
    const auto found = db.query(QStringLiteral("SELECT form, rev, parameters, result FROM _zuv_aop_snapshots WHERE id = ?"), {id});
    if (found.isEmpty())
        throw HttpError(409, QStringLiteral("AOP obračun ne pripada ovoj firmi i godini; ponovite obračun."));
    // The same commit again (a retry after a lost answer) gets the first one's answer.
    if (!found[0][3].isEmpty())
        return Reply::ok(QJsonDocument::fromJson(found[0][3].toUtf8()).object());
    if (found[0][1].toLongLong() != aopRevision(db))
        throw HttpError(409, QStringLiteral("AOP podaci su promenjeni posle pripreme obračuna; ponovite obračun."));
    const QString form = found[0][0];
    const QJsonObject parameters = QJsonDocument::fromJson(found[0][2].toUtf8()).object();

    // The server's own figures, from the same data the snapshot gave.
    QHash<QString, QString> own;
    QHash<QString, bool> marks;
    try {
        zuv::aop::ZuvAopCalculation calculation(calculationSnapshot(ctx, parameters));
        for (const QJsonValue& c : calculation.run())
            own.insert(autoText(c[QStringLiteral("auto")]), c[QStringLiteral("cena1")].toString());
        for (const QJsonObject& r : calculation.rows())
            marks.insert(autoText(r.value(QStringLiteral("auto"))), r.value(QStringLiteral("lkp_1")).toBool());
    } catch (const zuv::ZuvError& e) {
        throw HttpError(400, QStringLiteral("Obračun AOP nije uspeo: ") + e.message());
    } catch (const zuv::ZuvNumberError& e) {
        throw HttpError(400, QStringLiteral("Obračun AOP nije uspeo: ") + e.message());
    }

    static const QRegularExpression decimal(QStringLiteral("^-?[0-9]{1,20}(\\.[0-9]{1,8})?$"));
    QSet<QString> seen;
    for (const QJsonValue& v : changes) {
        const QJsonObject change = v.toObject();
        const QString key = autoText(change.value(QStringLiteral("auto")));
        const QJsonValue value = change.value(QStringLiteral("cena1"));
        if (!own.contains(key))
            throw HttpError(400, QStringLiteral("AOP red ") + key.left(20) + QStringLiteral(" nije u obrascu ") + form);
        if (!value.isString() || !decimal.match(value.toString()).hasMatch())
            throw HttpError(400, QStringLiteral("Neispravna vrednost AOP obračuna za red ") + key);
        if (zuv::ZuvNumber::parse(value.toString()) != zuv::ZuvNumber::parse(own.value(key)))
            throw HttpError(409, QStringLiteral("Obračun AOP reda ") + key
                                     + QStringLiteral(" se ne slaže sa obračunom servera; ponovite obračun."));
        seen.insert(key);
    }
    if (seen.size() != own.size())
        throw HttpError(409, QStringLiteral("Obračun AOP ne sadrži sve redove obrasca; ponovite obračun."));

    const qint64 now = QDateTime::currentSecsSinceEpoch();
    db.execute(QStringLiteral("INSERT INTO _zuv_aop_backup(snapshot, auto, cena1, lkp_1, saved) "
                              "SELECT ?, auto, cena1, lkp_1, ? FROM s_aop WHERE TRIM(tip) IN ('*', 'Z') AND sifra LIKE ? ESCAPE '\\'"),
               {id, now, form + u'%'});
    const qint64 rev = ServerState::nextRevision(db);
    for (auto it = own.constBegin(); it != own.constEnd(); ++it)
        db.execute(QStringLiteral("UPDATE s_aop SET cena1 = ?, lkp_1 = ?, _rev = ? WHERE auto = ?"),
                   {it.value(), marks.value(it.key()) ? QStringLiteral("T") : QStringLiteral("F"), rev, it.key()});
    const QJsonObject result{{"written", static_cast<qint64>(own.size())}, {"revision", rev}};
    db.execute(QStringLiteral("UPDATE _zuv_aop_snapshots SET result = ? WHERE id = ?"),
               {QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)), id});
    tx.commit();
    return Reply::ok(result);
}

Reply aopNotes(RequestContext& ctx)
{
    ctx.requireCodeListRead(kAopRight);
    zuv::sql::Database& db = ctx.firmDb();
    ensureAopTables(db);
    const bool write = ctx.bodyString(QStringLiteral("action")) == u"write";
    if (!write) {
        const auto rows = db.query(QStringLiteral("SELECT text, revision FROM _zuv_aop_notes WHERE id = 1"));
        return Reply::ok({{"text", rows.isEmpty() ? QString() : rows[0][0]},
                          {"revision", rows.isEmpty() ? 0 : rows[0][1].toLongLong()}});
    }
    ctx.requireWritable();
    if (!canEditAop(ctx))
        throw HttpError(403, QStringLiteral("Nemate pravo izmene AOP napomena u ovoj bazi"));
    const QJsonValue revisionValue = ctx.body().value(QStringLiteral("revision"));
    if (!revisionValue.isDouble())
        throw HttpError(400, QStringLiteral("Nedostaje verzija napomena"));
    const QString text = ctx.bodyString(QStringLiteral("text"));
    zuv::sql::Transaction tx(db);
    const qint64 current = db.scalar(QStringLiteral("SELECT COALESCE(MAX(revision), 0) FROM _zuv_aop_notes")).toLongLong();
    if (revisionValue.toInteger() != current)
        throw HttpError(409, QStringLiteral("Napomene su u međuvremenu izmenjene; učitajte ih ponovo."));
    db.execute(QStringLiteral("INSERT INTO _zuv_aop_notes(id, text, revision) VALUES(1, ?, ?) "
                              "ON CONFLICT(id) DO UPDATE SET text = excluded.text, revision = excluded.revision"),
               {text, current + 1});
    tx.commit();
    return Reply::ok({{"text", text}, {"revision", current + 1}});
}

} // namespace

ZUV_SERVER_ROUTES(sifarnici_financial)
{
    routes.post(QStringLiteral("/sifarnici/financial/list"), Access::Firm, financialList);
    routes.post(QStringLiteral("/sifarnici/financial/aop/snapshot"), Access::Firm, aopSnapshot);
    routes.post(QStringLiteral("/sifarnici/financial/aop/commit"), Access::Firm, aopCommit);
    routes.post(QStringLiteral("/sifarnici/financial/aop/notes"), Access::Firm, aopNotes);
}
