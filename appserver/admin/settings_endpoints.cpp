// Settings of a firm and year, one JSON value per application and key, each with its revision;
// and the e-mail settings in force for the calling operator.

#include "appserver/admin/company_firms.h"
#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace {

constexpr qsizetype kMaxValueBytes = 256 * 1024;

void createSettingsTable(zuv::sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_settings(apl TEXT NOT NULL, kljuc TEXT NOT NULL, "
                              "opis TEXT NOT NULL DEFAULT '', vrednost TEXT NOT NULL DEFAULT 'null', "
                              "revizija INTEGER NOT NULL DEFAULT 0, changed_by TEXT NOT NULL DEFAULT '', "
                              "changed_at TEXT NOT NULL DEFAULT '', PRIMARY KEY(apl, kljuc))"));
}

QString checkedName(const QString& value, const QString& what)
{
    static const QRegularExpression pattern(QStringLiteral("^[a-z0-9_]{1,40}$"));
    const QString v = value.trimmed();
    if (!pattern.match(v).hasMatch())
        throw HttpError(400, what + QStringLiteral(" podešavanja nije ispravan."));
    return v;
}

QJsonValue decodeValue(const QString& stored)
{
    return QJsonDocument::fromJson("[" + stored.toUtf8() + "]").array().at(0);
}

// Every key of the table is the firm's own (its e-invoice environment, whose company its service
// keys are, the e-dispatch item columns, the storage limit): written by the right of the firm's
// row, the main operator of the user who owns the firm, never through another user's link.
void requireSettingsOwner(RequestContext& ctx)
{
    if (!ctx.isMainOperator() || company::firmOwner(ctx.server.central(), ctx.firmId) != ctx.userId)
        throw HttpError(403, QStringLiteral("Podešavanja firme menja samo glavni operater vlasnika firme."));
}

// The revision a save was made over, when it names one: a whole number.
std::optional<qint64> readRevision(const QJsonObject& body)
{
    const QJsonValue v = body.value(QStringLiteral("revizija"));
    if (v.isUndefined() || v.isNull())
        return std::nullopt;
    bool ok = v.isDouble() && v.toDouble() == double(v.toInteger());
    qint64 revision = v.toInteger();
    if (v.isString())
        revision = v.toString().trimmed().toLongLong(&ok);
    if (!ok || revision < 0)
        throw HttpError(400, QStringLiteral("Neispravan zahtev: polje revizija mora biti ceo broj."));
    return revision;
}

QString encodeValue(const QJsonValue& value)
{
    const QByteArray json = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
    return QString::fromUtf8(json.mid(1, json.size() - 2));
}

} // namespace

ZUV_SERVER_ROUTES(settings)
{
    routes.get(QStringLiteral("/settings/get"), Access::Firm, [](RequestContext& ctx) {
        const QString apl = checkedName(ctx.query(QStringLiteral("apl")), QStringLiteral("Naziv aplikacije"));
        const QString key = checkedName(ctx.query(QStringLiteral("kljuc")), QStringLiteral("Ključ"));
        zuv::sql::Database& db = ctx.firmDb();
        createSettingsTable(db);
        const auto rows = db.query(QStringLiteral("SELECT opis, vrednost, revizija, changed_at FROM _zuv_settings "
                                                  "WHERE apl = ? AND kljuc = ?"),
                                   {apl, key});
        if (rows.isEmpty())
            return Reply::ok({{"apl", apl}, {"kljuc", key}, {"vrednost", QJsonValue()}, {"revizija", 0}, {"exists", false}});
        return Reply::ok({{"apl", apl}, {"kljuc", key}, {"opis", rows[0][0]}, {"vrednost", decodeValue(rows[0][1])},
                          {"revizija", rows[0][2].toLongLong()}, {"changed_at", rows[0][3]}, {"exists", true}});
    });

    // Every save counts the setting's revision up, so that a reader sees whether it changed; a
    // save that names the revision it read is refused when another one came between.
    routes.post(QStringLiteral("/settings/set"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable();
        requireSettingsOwner(ctx);
        const QJsonObject& b = ctx.body();
        const std::optional<qint64> readAt = readRevision(b);
        const QString apl = checkedName(b.value(QStringLiteral("apl")).toString(), QStringLiteral("Naziv aplikacije"));
        const QString key = checkedName(b.value(QStringLiteral("kljuc")).toString(), QStringLiteral("Ključ"));
        if (!b.contains(QStringLiteral("vrednost")))
            throw HttpError(400, QStringLiteral("Nedostaje vrednost podešavanja."));
        const QString value = encodeValue(b.value(QStringLiteral("vrednost")));
        if (value.toUtf8().size() > kMaxValueBytes)
            throw HttpError(413, QStringLiteral("Vrednost podešavanja je prevelika."));
        zuv::sql::Database& db = ctx.firmDb();
        createSettingsTable(db);
        zuv::sql::Transaction tx(db);
        const QString current = db.scalar(QStringLiteral("SELECT revizija FROM _zuv_settings WHERE apl = ? AND kljuc = ?"), {apl, key});
        const qint64 revision = current.isNull() ? 0 : current.toLongLong();
        if (readAt && *readAt != revision)
            throw HttpError(409, QStringLiteral("Podešavanje je u međuvremenu izmenio neko drugi. Učitajte ga ponovo."));
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_settings(apl, kljuc, opis, vrednost, revizija, changed_by, changed_at) "
                                  "VALUES(?,?,?,?,?,?,?)"),
                   {apl, key, b.value(QStringLiteral("opis")).toString().trimmed(), value, revision + 1,
                    ctx.userId + u'/' + ctx.operId, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)});
        tx.commit();
        return Reply::ok({{"apl", apl}, {"kljuc", key}, {"vrednost", decodeValue(value)}, {"revizija", revision + 1}});
    });

    // The account the caller sends with (the operator's own or the user's) and the address it is
    // known by; the password goes only to the operator whose settings these are.
    routes.get(QStringLiteral("/email/effective-settings"), Access::Authenticated, [](RequestContext& ctx) {
        return Reply::ok(support::effectiveEmailSettings(ctx.server, ctx.userId, ctx.operId));
    });
}
