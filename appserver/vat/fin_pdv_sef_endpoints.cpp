// The SEF side of the VAT recapitulation as the stand-in server plays it: the period's list of
// input invoices, made from the invoices the e-invoice register received. A download ("refresh")
// keeps a copy for the period; until then the stored copy ("optional") is not available.

#include "appserver/erac/erac_register.h"
#include "appserver/http/zuv_server_routes.h"
#include "appserver/vat/fin_pdv_support.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace zuv::appserver {

namespace {

Reply inputCsvRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    const pdv::Period period = pdv::requestPeriod(ctx);
    pdv::requireSefPeriod(period);
    sql::Database& db = ctx.firmDb();
    ensureEracTables(db);
    const QString service = pdv::sefService(db);
    const auto firm = ctx.server.central().query(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId});
    const QString pib = firm.isEmpty() ? QString() : firm[0][0].trimmed();
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_input(eserv TEXT NOT NULL, date_from TEXT NOT NULL, "
                              "date_to TEXT NOT NULL, PRIMARY KEY(eserv, date_from, date_to))"));
    const QVariantList key{service, period.dateFrom(), period.dateTo()};
    if (ctx.bodyBool(QStringLiteral("refresh"))) {
        db.execute(QStringLiteral("INSERT OR IGNORE INTO _zuv_pdv_input(eserv, date_from, date_to) VALUES(?, ?, ?)"), key);
    } else if (db.query(QStringLiteral("SELECT 1 FROM _zuv_pdv_input WHERE eserv = ? AND date_from = ? AND date_to = ?"), key)
                   .isEmpty()) {
        return Reply::ok({{"available", false}});
    }

    QJsonArray rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT id, brdok, pib, naziv, datizd, iznos, osn_20, pdv_20, osn_10, pdv_10, status "
                                                        "FROM erac WHERE eserv = ? AND box = 'I' ORDER BY datizd, id"),
                                         {service})) {
        const QDate issued = pdv::registerDate(r[4]);
        if (!issued.isValid() || issued < period.from || issued > period.to)
            continue;
        QJsonArray row;
        for (const QString& cell : r)
            row.append(cell.trimmed());
        rows.append(row);
    }
    return Reply::ok({{"available", true},
                      {"pib", pib},
                      {"service", service},
                      {"period", QJsonObject{{"date_from", period.dateFrom()}, {"date_to", period.dateTo()}}},
                      {"rows", rows}});
}

// The period's saved records of one kind as SEF keeps them for the stand-in: the fixtures of
// resources/sef/vat, their dates in the business year, the firm's PIB as their tax number.
Reply listRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    const pdv::Period period = pdv::requestPeriod(ctx);
    pdv::requireSefPeriod(period);
    const QString kind = ctx.bodyString(QStringLiteral("kind")).trimmed().toUpper();
    static const QStringList kinds{QStringLiteral("PPP"), QStringLiteral("ZE"), QStringLiteral("EPP"), QStringLiteral("PE")};
    if (!kinds.contains(kind))
        throw HttpError(400, QStringLiteral("Nepoznata vrsta SEF evidencije."));
    sql::Database& db = ctx.firmDb();
    const QString service = pdv::sefService(db);
    const auto firm = ctx.server.central().query(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId});
    const QString pib = firm.isEmpty() ? QString() : firm[0][0].trimmed();
    QJsonArray rows;
    QFile fixture(QStringLiteral(":/zuv_server/sef/vat/") + kind.toLower() + QStringLiteral(".json"));
    if (fixture.open(QIODevice::ReadOnly)) {
        QByteArray text = fixture.readAll();
        text.replace("%Y", ctx.posGod.trimmed().toUtf8());
        text.replace("%P", pib.toUtf8());
        for (const QJsonValue& record : QJsonDocument::fromJson(text).array()) {
            const QJsonObject r = record.toObject();
            const QDate from = QDate::fromString(r.value(QStringLiteral("DateFrom")).toString(), Qt::ISODate);
            const QDate to = QDate::fromString(r.value(QStringLiteral("DateTo")).toString(), Qt::ISODate);
            if (from >= period.from && to <= period.to)
                rows.append(r);
        }
    }
    return Reply::ok({{"kind", kind}, {"service", service}, {"rows", rows}});
}

} // namespace

ZUV_SERVER_ROUTES(fin_pdv_sef)
{
    routes.post(QStringLiteral("/fin/pdv/sef-input-csv"), Access::Firm, inputCsvRoute);
    routes.post(QStringLiteral("/fin/pdv/sef-list"), Access::Firm, listRoute);
}

} // namespace zuv::appserver
