#pragma once

// Checks the VAT endpoint files share: the finance right, the period of a request in the business
// year, whole months or quarters for SEF, and the firm's SEF environment.

#include "appserver/http/endpoint_support.h"
#include "appserver/http/request_context.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>
#include <QJsonObject>
#include <QList>

#include <optional>
#include <utility>

namespace zuv::appserver::pdv {

struct Period
{
    QDate from;
    QDate to;
    QString dateFrom() const { return from.toString(Qt::ISODate); }
    QString dateTo() const { return to.toString(Qt::ISODate); }
};

inline void requireFinanceRight(const RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'F'))
        throw HttpError(403, QStringLiteral("Nemate pravo na finansijsko knjigovodstvo."));
}

// date_from and date_to of the body, both in the business year.
inline Period requestPeriod(RequestContext& ctx)
{
    const QDate from = QDate::fromString(ctx.bodyString(QStringLiteral("date_from")), Qt::ISODate);
    const QDate to = QDate::fromString(ctx.bodyString(QStringLiteral("date_to")), Qt::ISODate);
    if (!from.isValid() || !to.isValid() || to < from)
        throw HttpError(400, QStringLiteral("Neispravan period PDV obračuna."));
    if (QString::number(from.year()) != ctx.posGod.trimmed() || QString::number(to.year()) != ctx.posGod.trimmed())
        throw HttpError(400, QStringLiteral("Period mora pripadati izabranoj poslovnoj godini."));
    return {from, to};
}

// A whole month or a whole quarter.
inline void requireSefPeriod(const Period& p)
{
    const bool month = p.from.day() == 1 && p.to == p.from.addMonths(1).addDays(-1);
    const bool quarter = p.from.day() == 1 && (p.from.month() - 1) % 3 == 0 && p.to == p.from.addMonths(3).addDays(-1);
    if (!month && !quarter)
        throw HttpError(400, QStringLiteral("SEF kartice zahtevaju ceo mesec ili ceo kvartal. Izaberite redovan poreski period."));
}

// "D" when the firm works against SEF's demo environment, else "M".
inline QString sefService(sql::Database& db)
{
    if (db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_zuv_settings'")).isEmpty())
        return QStringLiteral("M");
    const QString value = db.scalar(QStringLiteral("SELECT vrednost FROM _zuv_settings WHERE apl = 'erac' AND kljuc = 'erac_demo'"));
    return value == u"\"1\"" || value == u"1" || value == u"true" ? QStringLiteral("D") : QStringLiteral("M");
}

// The firm's tax number as the central register keeps it; empty when the firm has none.
inline QString firmPib(RequestContext& ctx)
{
    const auto firm = ctx.server.central().query(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId});
    return firm.isEmpty() ? QString() : firm[0][0].trimmed();
}

// A register date as it is kept: yyyy-MM-dd (with a time after it) or dd.MM.yyyy.
inline QDate registerDate(const QString& text)
{
    const QString t = text.trimmed();
    QDate d = QDate::fromString(t.left(10), Qt::ISODate);
    if (!d.isValid())
        d = QDate::fromString(t.left(10), QStringLiteral("dd.MM.yyyy"));
    return d;
}

// A kept SEF record (PE, ZE, EPP or PPP) of the firm: its id, its own period and its document.
struct SefRecord
{
    QString kind, id;
    QDate from, to;
    QJsonObject document;
};

// The records of a kind whose own period lies within the period, the demo's seeded once.
QList<SefRecord> periodSefRecords(RequestContext& ctx, sql::Database& db, const QString& kind, const Period& period);

// A record the firm-year keeps as its own (a return with its Appendix 1 analytics file, "csv" or
// "zip"): the shared records seeded later leave a record of the same kind and id as it is.
void putSefRecord(sql::Database& db, const SefRecord& record, const QByteArray& analytics = {}, const QString& analyticsFormat = {});

// What SEF holds of a return's Appendix 1 analytics: the file and its format ("zip" or "csv"),
// none when SEF has not made it yet.
std::optional<std::pair<QByteArray, QString>> returnAnalytics(sql::Database& db, const QString& id);

// The firm's tax number, name and address from the central firm list.
struct FirmIdentity
{
    QString pib, naziv, adresa, mesto;
};

// The period's report context as the workstation's recapitulation reads it (`/fin/pdv/report-context`).
QJsonObject reportContext(RequestContext& ctx, const Period& period);

// The period's SEF input invoices as the recapitulation installs them (`/fin/pdv/sef-input-csv`):
// pib, service, period and rows.
QJsonObject inputInvoices(RequestContext& ctx, const Period& period);

// The VAT fields the ledger lacked in older firm years join it (lines are kept), and the table of
// the period's archives.
void ensureLedgerColumns(sql::Database& db);

} // namespace zuv::appserver::pdv
