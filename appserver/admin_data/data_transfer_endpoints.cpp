// Data packages between firms: the workstation asks what may travel (catalog), takes the chosen
// tables out (export), lets the server plan their addition (preview) and, after the user saw the
// plan, has exactly that plan added (commit) behind a backup copy of the year's database. The
// server keeps every plan it made: a commit names one by id and digest, and a plan that is not the
// server's, or whose ground has moved since (the rows it skips or adds changed), is refused.
//
// Kind "sif" carries AOP forms (table s_aop); "rob" and "fin" carry goods and finance orders with
// the code-list rows they refer to (order_package_endpoints.cpp).

#include "appserver/admin_data/order_packages.h"
#include "appserver/http/request_context.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSet>
#include <QUuid>

#include <optional>

using namespace zuv::appserver;

namespace {

constexpr int kMaxPlans = 64;
constexpr qint64 kPlanSeconds = 3600;
constexpr int kCodeWidth = 6;
constexpr int kNameWidth = 60;

struct Plan
{
    QString firmId;
    QString year;
    QString userId;
    QString digest;
    QList<QPair<QString, QString>> rows; // sifra, naziv to add
    QStringList skipped;
    qint64 made = 0;
    std::optional<orderpkg::OrderPlan> orders;
};

QMutex& plansLock()
{
    static QMutex m;
    return m;
}
QHash<QString, Plan>& plans()
{
    static QHash<QString, Plan> p;
    return p;
}

// The kind of the request: "sif", "rob" or "fin".
QString requireKind(RequestContext& ctx)
{
    const QString kind = ctx.bodyString(QStringLiteral("kind"));
    if (kind != u"sif" && !orderpkg::isOrderKind(kind))
        throw HttpError(400, QStringLiteral("Nepoznata vrsta prenosa."));
    return kind;
}

QList<QPair<QString, QString>> forms(RequestContext& ctx)
{
    QList<QPair<QString, QString>> out;
    // The list also holds the forms' positions and definition lines (tip "*" and "Z").
    for (const QStringList& r : ctx.firmDb().query(QStringLiteral("SELECT sifra, naziv FROM s_aop WHERE TRIM(tip) = '' ORDER BY sifra"), {}))
        out.append({r.value(0), r.value(1)});
    return out;
}

QString digestOf(const QList<QPair<QString, QString>>& rows, const QStringList& skipped)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    for (const auto& [code, name] : rows)
        h.addData((u'+' + code + u'\x1f' + name + u'\x1e').toUtf8());
    for (const QString& code : skipped)
        h.addData((u'-' + code + u'\x1e').toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

// What adding the package's forms would do now: new codes are added, codes the firm has are skipped.
void planOf(RequestContext& ctx, const QJsonArray& rows, QList<QPair<QString, QString>>& add, QStringList& skip)
{
    QSet<QString> present;
    for (const auto& [code, name] : forms(ctx))
        present.insert(code.trimmed());
    QSet<QString> seen;
    for (const QJsonValue& v : rows) {
        const QJsonObject row = v.toObject();
        const QString code = row.value(QStringLiteral("sifra")).toVariant().toString().trimmed();
        const QString name = row.value(QStringLiteral("naziv")).toVariant().toString().trimmed();
        if (code.isEmpty() || code.size() > kCodeWidth)
            throw HttpError(400, QStringLiteral("Šifra AOP obrasca nije ispravna: ") + code.left(20));
        if (name.size() > kNameWidth || name.contains(u'\n') || name.contains(u'\r'))
            throw HttpError(400, QStringLiteral("Naziv AOP obrasca nije ispravan: ") + code);
        if (present.contains(code) || seen.contains(code)) {
            skip.append(code);
            continue;
        }
        seen.insert(code);
        add.append({code, name});
    }
}

// Keeps a plan the server made; returns its id.
QString keep(const Plan& plan)
{
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    QMutexLocker lock(&plansLock());
    // Old plans go first; a busy server keeps the newest.
    for (auto it = plans().begin(); it != plans().end();)
        it = plan.made - it->made > kPlanSeconds ? plans().erase(it) : std::next(it);
    while (plans().size() >= kMaxPlans) {
        auto oldest = plans().begin();
        for (auto it = plans().begin(); it != plans().end(); ++it)
            if (it->made < oldest->made)
                oldest = it;
        plans().erase(oldest);
    }
    plans().insert(id, plan);
    return id;
}

Reply catalog(RequestContext& ctx)
{
    const QString kind = requireKind(ctx);
    if (orderpkg::isOrderKind(kind))
        return Reply::ok({{"types", orderpkg::orderTypes(ctx, kind)}, {"forms", QJsonArray()}});
    QJsonArray list;
    for (const auto& [code, name] : forms(ctx))
        list.append(QJsonObject{{"sifra", code.trimmed()}, {"naziv", name.trimmed()}});
    return Reply::ok({{"types", QJsonArray()}, {"forms", list}});
}

Reply exportTables(RequestContext& ctx)
{
    const QString kind = requireKind(ctx);
    if (orderpkg::isOrderKind(kind))
        return Reply::ok({{"tables", orderpkg::exportOrders(ctx, kind, ctx.bodyObject(QStringLiteral("parameters")))}});
    QSet<QString> wanted;
    for (const QJsonValue& v : ctx.bodyObject(QStringLiteral("parameters")).value(QStringLiteral("forms")).toArray())
        wanted.insert(v.toVariant().toString().trimmed());
    if (wanted.isEmpty())
        throw HttpError(400, QStringLiteral("Odaberite najmanje jedan obrazac"));
    QJsonArray rows;
    for (const auto& [code, name] : forms(ctx))
        if (wanted.contains(code.trimmed()))
            rows.append(QJsonObject{{"sifra", code}, {"naziv", name}});
    const QJsonArray fields{QJsonArray{"SIFRA", "C", kCodeWidth, 0}, QJsonArray{"NAZIV", "C", kNameWidth, 0}};
    return Reply::ok({{"tables", QJsonObject{{"s_aop", QJsonObject{{"fields", fields}, {"rows", rows}}}}}});
}

void requireTransferWriter(RequestContext& ctx)
{
    ctx.requireWritable();
    if (!ctx.isMainOperator())
        throw HttpError(403, QStringLiteral("Podatke iz paketa dodaje samo glavni operater."));
}

Reply preview(RequestContext& ctx)
{
    requireTransferWriter(ctx);
    const QString kind = requireKind(ctx);
    const QJsonObject tables = ctx.bodyObject(QStringLiteral("tables"));
    if (orderpkg::isOrderKind(kind)) {
        orderpkg::OrderPlan orders = orderpkg::planOrders(ctx, kind, ctx.bodyObject(QStringLiteral("parameters")), tables);
        Plan plan{ctx.firmId, ctx.posGod, ctx.userId, orders.digest, {}, {}, QDateTime::currentSecsSinceEpoch(), orders};
        const QString id = keep(plan);
        return Reply::ok({{"add", orders.add},
                          {"skip", orders.skip},
                          {"mapping", orders.mapping},
                          {"plan", QJsonObject{{"id", id}, {"digest", orders.digest}, {"kind", kind}}}});
    }
    for (auto it = tables.begin(); it != tables.end(); ++it)
        if (it.key() != u"s_aop")
            throw HttpError(400, QStringLiteral("Nedozvoljena tabela ") + it.key());
    QList<QPair<QString, QString>> add;
    QStringList skip;
    planOf(ctx, tables.value(QStringLiteral("s_aop")).toObject().value(QStringLiteral("rows")).toArray(), add, skip);
    Plan plan{ctx.firmId, ctx.posGod, ctx.userId, digestOf(add, skip), add, skip, QDateTime::currentSecsSinceEpoch()};
    const QString id = keep(plan);
    QJsonArray codes;
    for (const auto& [code, name] : add)
        codes.append(code);
    return Reply::ok({{"add", QJsonObject{{"s_aop", add.size()}}},
                      {"skip", QJsonObject{{"s_aop", skip.size()}}},
                      {"mapping", QJsonArray()},
                      {"plan", QJsonObject{{"id", id}, {"digest", plan.digest}, {"kind", "sif"}, {"codes", codes}}}});
}

Reply commit(RequestContext& ctx)
{
    requireTransferWriter(ctx);
    const QString kind = requireKind(ctx);
    const QJsonObject given = ctx.bodyObject(QStringLiteral("plan"));
    const QString id = given.value(QStringLiteral("id")).toString();
    Plan plan;
    {
        QMutexLocker lock(&plansLock());
        const auto it = plans().constFind(id);
        if (it == plans().constEnd() || it->firmId != ctx.firmId || it->year != ctx.posGod || it->userId != ctx.userId)
            throw HttpError(409, QStringLiteral("Plan dodavanja nije poznat ili je istekao. Ponovite pregled."));
        plan = *it;
    }
    if (given.value(QStringLiteral("digest")).toString() != plan.digest || (plan.orders ? plan.orders->kind : QStringLiteral("sif")) != kind)
        throw HttpError(409, QStringLiteral("Plan dodavanja je izmenjen. Ponovite pregled."));
    // The ground of the plan: the codes it adds are still free and those it skips still there.
    // An order plan is made again from its package and must come out the same.
    if (plan.orders) {
        if (orderpkg::planOrders(ctx, kind, plan.orders->parameters, plan.orders->tables).digest != plan.digest)
            throw HttpError(409, QStringLiteral("Podaci su se u međuvremenu promenili. Ponovite pregled."));
    } else {
        QSet<QString> present;
        for (const auto& [code, name] : forms(ctx))
            present.insert(code.trimmed());
        for (const auto& [code, name] : plan.rows)
            if (present.contains(code))
                throw HttpError(409, QStringLiteral("Podaci su se u međuvremenu promenili. Ponovite pregled."));
    }

    int added = 0;
    const QString livePath = ctx.server.firmDbPath(ctx.firmId, ctx.posGod);
    const QString backupDir = QFileInfo(livePath).absolutePath() + QStringLiteral("/backups");
    QDir().mkpath(backupDir);
    const QString backupName = ctx.posGod + QStringLiteral("_paket_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_HHmmss_zzz"))
                               + QStringLiteral(".db");
    {
        zuv::sql::Database copy(QDir(backupDir).filePath(backupName));
        if (!ctx.firmDb().copyInto(copy))
            throw HttpError(500, QStringLiteral("Rezervnu kopiju baze nije moguće napraviti; ništa nije dodato."));
        copy.execute(QStringLiteral("PRAGMA journal_mode=DELETE"));
    }
    if (plan.orders) {
        // Planned again inside the transaction: what is written is what the user saw.
        zuv::sql::Transaction tx(ctx.firmDb());
        added = orderpkg::applyOrders(ctx, *plan.orders);
        tx.commit();
    } else {
        zuv::sql::Transaction tx(ctx.firmDb());
        // The rows carry the change of this addition, so workstations take them with their next sync.
        const qint64 rev = ServerState::nextRevision(ctx.firmDb());
        const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        for (const auto& [code, name] : plan.rows)
            ctx.firmDb().execute(QStringLiteral("INSERT INTO s_aop(sifra, naziv, dt_last, _rev) VALUES(?, ?, ?, ?)"),
                                 {code.leftJustified(kCodeWidth, u' '), name, stamp, rev});
        tx.commit();
        added = int(plan.rows.size());
    }
    {
        QMutexLocker lock(&plansLock());
        plans().remove(id);
    }
    return Reply::ok({{"added", added}, {"backup", QStringLiteral("backups/") + backupName}});
}

} // namespace

ZUV_SERVER_ROUTES(data_transfer)
{
    routes.post(QStringLiteral("/sifarnici/transfer/catalog"), Access::Firm, catalog);
    routes.post(QStringLiteral("/sifarnici/transfer/export"), Access::Firm, exportTables);
    routes.post(QStringLiteral("/sifarnici/transfer/preview"), Access::Firm, preview, RouteOptions{.maxBody = mebibytes(64)});
    routes.post(QStringLiteral("/sifarnici/transfer/commit"), Access::Firm, commit, RouteOptions{.lane = Lane::Long});
}
