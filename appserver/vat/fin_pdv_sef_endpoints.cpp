// The SEF side of the VAT module as the stand-in server plays it: the period's list of input
// invoices, made from the invoices the e-invoice register received (a download, "refresh", keeps a
// copy for the period; until then the stored copy, "optional", is not available); the VAT records
// PE, ZE, EPP and PPP with their analytics, templates, sends and corrections; the sending of a
// return to the tax administration; the PPPDV 2027 return XML.

#include "appserver/erac/erac_register.h"
#include "appserver/http/zuv_server_routes.h"
#include "appserver/vat/fin_pdv_return_rules.h"
#include "appserver/vat/fin_pdv_support.h"
#include "vat/workflow/pdv_form_schema.h"
#include "vat/workflow/pdv_record_totals.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <algorithm>
#include <functional>
#include <optional>

namespace zuv::appserver {

namespace {

// The finance right and a whole month or quarter of the business year: what every SEF action checks first.
pdv::Period sefPeriod(RequestContext& ctx)
{
    // The right is checked before the request's period is read, and the period must be readable
    // before its length can be judged.
    pdv::requireFinanceRight(ctx);
    const pdv::Period period = pdv::requestPeriod(ctx);
    pdv::requireSefPeriod(period);
    return period;
}

} // namespace

QJsonObject pdv::inputInvoices(RequestContext& ctx, const Period& period)
{
    sql::Database& db = ctx.firmDb();
    ensureEracTables(db);
    const QString service = pdv::sefService(db);
    QJsonArray rows;
    for (const QStringList& r : db.query(QStringLiteral("SELECT id, brdok, pib, naziv, datizd, iznos, osn_20, pdv_20, osn_10, pdv_10, status "
                                                        "FROM erac WHERE eserv = ? AND box = 'I' ORDER BY datizd, id"),
                                         {service})) {
        // The date is filtered here and not in the query because the register's text must first go
        // through registerDate. Both ends of the period count, and a row whose date cannot be read
        // is left out.
        const QDate issued = pdv::registerDate(r[4]);
        if (!issued.isValid() || issued < period.from || issued > period.to)
            continue;
        // A row is an array without names: its cells follow the order of the SELECT, trimmed. A
        // change in the column order changes the reply and also the index of the date read above.
        QJsonArray row;
        for (const QString& cell : r)
            row.append(cell.trimmed());
        rows.append(row);
    }
    return {{"pib", pdv::firmPib(ctx)},
            {"service", service},
            {"period", QJsonObject{{"date_from", period.dateFrom()}, {"date_to", period.dateTo()}}},
            {"rows", rows}};
}

namespace {

Reply inputCsvRoute(RequestContext& ctx)
{
    const pdv::Period period = sefPeriod(ctx);
    sql::Database& db = ctx.firmDb();
    ensureEracTables(db);
    const QString service = pdv::sefService(db);
    // The table holds one marker per service and period and no invoices. The list itself is built
    // from the register at each request, so it also shows invoices received after the refresh.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_input(eserv TEXT NOT NULL, date_from TEXT NOT NULL, "
                              "date_to TEXT NOT NULL, PRIMARY KEY(eserv, date_from, date_to))"));
    const QVariantList key{service, period.dateFrom(), period.dateTo()};
    if (ctx.bodyBool(QStringLiteral("refresh"))) {
        // A second refresh of the same period meets the primary key and is ignored, so it does not
        // fail.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO _zuv_pdv_input(eserv, date_from, date_to) VALUES(?, ?, ?)"), key);
    } else if (db.query(QStringLiteral("SELECT 1 FROM _zuv_pdv_input WHERE eserv = ? AND date_from = ? AND date_to = ?"), key)
                   .isEmpty()) {
        // No marker yet: the reply says just that the list is not available, without any rows,
        // even if the register already holds invoices of the period.
        return Reply::ok({{"available", false}});
    }
    QJsonObject list = pdv::inputInvoices(ctx, period);
    list.insert(QStringLiteral("available"), true);
    return Reply::ok(list);
}

// ---- The VAT records as SEF and the tax administration keep them for the stand-in ----
//
// The fixtures of resources/sef/vat (one file a kind: each record with the period it belongs to)
// seed the firm-year's table of records the first time a kind is asked; what a send or correction
// makes lives in the same table under a revision that grows with every change. A record sent
// enters the e-invoice register too (boxes S, T and Z), so the register and the recapitulation see
// it. Sends are idempotent by their request id.

const QStringList& recordKinds()
{
    static const QStringList kinds{QStringLiteral("PPP"), QStringLiteral("ZE"), QStringLiteral("EPP"), QStringLiteral("PE")};
    return kinds;
}

QString requestKind(RequestContext& ctx, bool admin = false)
{
    const QString kind = ctx.bodyString(QStringLiteral("kind")).trimmed().toUpper();
    // ADMIN is a kind of sending, not of record, so it passes only where the caller allows it:
    // sefSaveRoute does so for a new send and not for a correction.
    if (!recordKinds().contains(kind) && !(admin && kind == u"ADMIN"))
        throw HttpError(400, QStringLiteral("Nepoznata vrsta SEF evidencije."));
    return kind;
}

// PPP and EPP share the key "Id"; PE and ZE each have their own. Seeding reads the id under this
// key and a new record is given its id under it, so the two must agree.
QString idKey(const QString& kind)
{
    return kind == u"PE" ? QStringLiteral("IndividualVatId") : kind == u"ZE" ? QStringLiteral("GroupVatId") : QStringLiteral("Id");
}

// The firm's name as a JSON string's content: a saved record names the firm it was sent for.
QByteArray firmNameInJson(RequestContext& ctx)
{
    const auto firm = ctx.server.central().query(QStringLiteral("SELECT naziv FROM firms WHERE firm_id = ?"), {ctx.firmId});
    // A one-element array lets Qt do the escaping: the name A"B becomes ["A\"B"], and cutting two
    // bytes at each end leaves A\"B. An unknown firm gives empty text.
    const QByteArray quoted = QJsonDocument(QJsonArray{firm.isEmpty() ? QString() : firm[0][0].trimmed()}).toJson(QJsonDocument::Compact);
    return quoted.mid(2, quoted.size() - 4); // inside ["…"]
}

// Ids may stand in a document as numbers or as text; 17 and "17" both give "17". A boolean, null,
// an object or a missing value gives empty text.
QString jsonText(const QJsonValue& value)
{
    if (value.isString())
        return value.toString();
    if (value.isDouble())
        return QString::number(value.toInteger());
    return QString();
}

QString quarterName(const QDate& from, const QDate& to)
{
    // Tells a month from a quarter by the months of the two dates alone, so it expects a period
    // already checked as one of them. March gives M03; April to June gives (4 - 1) / 3 + 1 = 2, so
    // Q2.
    return from.month() == to.month() ? QStringLiteral("M%1").arg(from.month(), 2, 10, QChar(u'0'))
                                      : QStringLiteral("Q%1").arg((from.month() - 1) / 3 + 1);
}

QByteArray fixtureBytes(const QString& name, RequestContext& ctx, const pdv::Period* period = nullptr)
{
    QFile file(QStringLiteral(":/zuv_server/sef/vat/") + name);
    if (!file.open(QIODevice::ReadOnly))
        throw HttpError(500, QStringLiteral("Nedostaje SEF podatak %1.").arg(name));
    QByteArray text = file.readAll();
    // The marks are replaced in the raw text before it is parsed, so each replacement must be
    // valid inside a JSON string; that is why the firm's name comes already escaped.
    text.replace("%Y", ctx.posGod.trimmed().toUtf8());
    text.replace("%P", pdv::firmPib(ctx).toUtf8());
    text.replace("%N", firmNameInJson(ctx));
    // Seeding passes no period, so a %Q in a record fixture would stay as written; the templates
    // are read with one.
    if (period)
        text.replace("%Q", quarterName(period->from, period->to).toUtf8());
    return text;
}

// Each statement is harmless when the table exists, so any function that needs one of these tables
// can call this first without knowing who ran before it.
void ensureRecordTables(sql::Database& db)
{
    // The key is kind and id together, because ids are counted separately for each kind and the
    // same number may occur in several.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zuv_pdv_sef(kind TEXT NOT NULL, id TEXT NOT NULL, date_from TEXT NOT NULL, "
        "date_to TEXT NOT NULL, revision INTEGER NOT NULL, document TEXT NOT NULL, PRIMARY KEY(kind, id))"));
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_sef_seeded(kind TEXT PRIMARY KEY)"));
    // Holds when the list of a kind was last refreshed for a period, not the records in it. The
    // exact pair of dates is the key, so a quarter's refresh does not mark its months.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_sef_lists(kind TEXT NOT NULL, date_from TEXT NOT NULL, "
                              "date_to TEXT NOT NULL, saved_at TEXT NOT NULL, PRIMARY KEY(kind, date_from, date_to))"));
    // Holds the reply of each accepted send under its request id, for a repeated request to be
    // answered from.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_sef_requests(request_id TEXT PRIMARY KEY, reply TEXT NOT NULL)"));
    // Keeps what the user entered for a return's XML apart from the record itself, with a revision
    // of its own.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_xml2027(id TEXT PRIMARY KEY, revision INTEGER NOT NULL, "
                              "fields TEXT NOT NULL)"));
    // A return's Appendix 1 analytics that the firm-year keeps itself (Base64), before the shared ones.
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_sef_analytics(id TEXT PRIMARY KEY, format TEXT NOT NULL, "
                              "content TEXT NOT NULL)"));
}

// The fixtures of a kind, once per firm-year.
void seedRecords(RequestContext& ctx, sql::Database& db, const QString& kind)
{
    ensureRecordTables(db);
    // The marker decides, not the presence of records, so a kind whose records were later changed
    // is not seeded again.
    if (!db.query(QStringLiteral("SELECT 1 FROM _zuv_pdv_sef_seeded WHERE kind = ?"), {kind}).isEmpty())
        return;
    const QJsonArray fixtures = QJsonDocument::fromJson(fixtureBytes(kind.toLower() + QStringLiteral(".json"), ctx)).array();
    // The records and their marker are committed together, so a kind is not marked without its
    // records. Since this opens its own transaction, the callers here run it before they begin
    // theirs.
    sql::Transaction tx(db);
    for (const QJsonValue& entry : fixtures) {
        const QJsonObject e = entry.toObject();
        QJsonObject record = e.value(QStringLiteral("record")).toObject();
        // A return is kept with every total of its form, as SEF makes them.
        if (kind == u"PPP")
            pdv::completeReturn(record);
        // An id already in the table is left as it is: a record stored by putSefRecord before the
        // first request of its kind wins over a fixture with the same id.
        db.execute(QStringLiteral("INSERT OR IGNORE INTO _zuv_pdv_sef(kind, id, date_from, date_to, revision, document) "
                                  "VALUES(?, ?, ?, ?, 1, ?)"),
                   {kind, jsonText(record.value(idKey(kind))), e.value(QStringLiteral("from")).toString(),
                    e.value(QStringLiteral("to")).toString(), QString::fromUtf8(QJsonDocument(record).toJson(QJsonDocument::Compact))});
    }
    db.execute(QStringLiteral("INSERT INTO _zuv_pdv_sef_seeded(kind) VALUES(?)"), {kind});
    tx.commit();
}

// One row of the record table. The dates are ISO text and state the record's own period; the
// revision is what a correction must quote to show that it started from the current state.
struct StoredRecord
{
    QString id;
    QString dateFrom, dateTo;
    qint64 revision = 0;
    QJsonObject document;
};

// Looks the record up by its full key and says nothing about the period; requireRecord adds that
// check.
std::optional<StoredRecord> storedRecord(sql::Database& db, const QString& kind, const QString& id)
{
    const auto rows = db.query(QStringLiteral("SELECT id, date_from, date_to, revision, document FROM _zuv_pdv_sef WHERE kind = ? AND id = ?"),
                               {kind, id});
    if (rows.isEmpty())
        return std::nullopt;
    return StoredRecord{rows[0][0], rows[0][1], rows[0][2], rows[0][3].toLongLong(),
                        QJsonDocument::fromJson(rows[0][4].toUtf8()).object()};
}

// The common gate of detail, correction, sending and XML: it seeds the kind, so a first request
// can already find a fixture, and gives the record or throws a 404.
StoredRecord requireRecord(RequestContext& ctx, sql::Database& db, const QString& kind, const QString& id, const pdv::Period& period)
{
    seedRecords(ctx, db, kind);
    const std::optional<StoredRecord> r = storedRecord(db, kind, id);
    const QDate from = QDate::fromString(r ? r->dateFrom : QString(), Qt::ISODate);
    const QDate to = QDate::fromString(r ? r->dateTo : QString(), Qt::ISODate);
    // The record's period must lie inside the asked one, ends included. A January record is found
    // when the first quarter is asked, but the quarter's record is not found for January. A
    // missing id and one outside the period get the same answer.
    if (!r || from < period.from || to > period.to)
        throw HttpError(404, QStringLiteral("SEF evidencija ID %1 ne postoji u izabranom periodu.").arg(id));
    return *r;
}

Reply sefListRoute(RequestContext& ctx)
{
    const pdv::Period period = sefPeriod(ctx);
    const QString kind = requestKind(ctx);
    const bool refresh = ctx.bodyBool(QStringLiteral("refresh"));
    // A prepared fault is looked up on a refresh alone, under a key with the kind in it, and
    // before anything is seeded or written.
    if (refresh)
        if (const std::optional<Fault> fault = ctx.server.takeFault(QStringLiteral("POST"), QStringLiteral("/fin/pdv/sef-list#") + kind))
            return Reply::raw(fault->status, fault->body, fault->contentType);
    sql::Database& db = ctx.firmDb();
    seedRecords(ctx, db, kind);
    const QVariantList key{kind, period.dateFrom(), period.dateTo()};
    // A refresh replaces the saved time of this kind and period; the records themselves are not
    // touched by it.
    if (refresh)
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_pdv_sef_lists(kind, date_from, date_to, saved_at) VALUES(?, ?, ?, ?)"),
                   {kind, period.dateFrom(), period.dateTo(), QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm:ss"))});
    // Read after the write above, so a refresh returns its own new time.
    const auto saved = db.query(QStringLiteral("SELECT saved_at FROM _zuv_pdv_sef_lists WHERE kind = ? AND date_from = ? AND date_to = ?"), key);
    QJsonArray rows;
    // A return belongs to its one tax period; the other records to every period that holds theirs.
    const QString within = kind == u"PPP" ? QStringLiteral("date_from = ? AND date_to = ?") : QStringLiteral("date_from >= ? AND date_to <= ?");
    // Ids are stored as text, so they are cast for sorting: as text "9" would come before "10" in
    // this descending list. Both forms of the condition take the start date and then the end date,
    // so one key serves them.
    for (const QStringList& r : db.query(QStringLiteral("SELECT document FROM _zuv_pdv_sef WHERE kind = ? AND %1 ORDER BY CAST(id AS INTEGER) DESC").arg(within),
                                         key))
        rows.append(QJsonDocument::fromJson(r[0].toUtf8()).object());
    // The rows are given even if the period was never refreshed; "checked" false and an empty
    // "saved_at" tell the client so.
    return Reply::ok({{"kind", kind},
                      {"service", pdv::sefService(db)},
                      {"rows", rows},
                      {"checked", !saved.isEmpty()},
                      {"source", refresh ? QStringLiteral("SEF") : QStringLiteral("ERAC")},
                      {"saved_at", saved.isEmpty() ? QString() : saved[0][0]}});
}

} // namespace

// Gives the raw bytes with their format, "zip" or "csv" for the shared ones, or no value if there
// are none. Routes that put them in JSON encode them as Base64 themselves.
std::optional<std::pair<QByteArray, QString>> pdv::returnAnalytics(sql::Database& db, const QString& id)
{
    ensureRecordTables(db);
    const auto own = db.query(QStringLiteral("SELECT content, format FROM _zuv_pdv_sef_analytics WHERE id = ?"), {id});
    // The firm-year's own analytics are stored as Base64 text and decoded here, so both sources
    // give the same kind of bytes.
    if (!own.isEmpty())
        return std::pair{QByteArray::fromBase64(own[0][0].toLatin1()), own[0][1]};
    // The order decides when both files exist for an id: the zip is taken.
    for (const char* format : {"zip", "csv"}) {
        QFile file(QStringLiteral(":/zuv_server/sef/vat/analytics_%1.%2").arg(id, QLatin1StringView(format)));
        if (file.open(QIODevice::ReadOnly))
            return std::pair{file.readAll(), QString::fromLatin1(format)};
    }
    return std::nullopt;
}

namespace {

using pdv::returnAnalytics;

Reply sefDetailRoute(RequestContext& ctx)
{
    const pdv::Period period = sefPeriod(ctx);
    const QString kind = requestKind(ctx);
    const QString id = ctx.bodyString(QStringLiteral("id")).trimmed();
    const QString part = ctx.bodyString(QStringLiteral("part")).trimmed();
    sql::Database& db = ctx.firmDb();
    // The record is required before the part is looked at, so analytics too are refused with a 404
    // when the return is outside the asked period.
    const StoredRecord record = requireRecord(ctx, db, kind, id, period);
    if (part == u"analytics") {
        if (kind != u"PPP")
            throw HttpError(400, QStringLiteral("Analitika postoji samo za preliminarnu prijavu."));
        const auto analytics = returnAnalytics(db, id);
        if (!analytics)
            throw HttpError(404, QStringLiteral("SEF nema analitiku Priloga 1 za prijavu ID %1.").arg(id));
        return Reply::ok({{"id", id},
                          {"service", pdv::sefService(db)},
                          {"document", QJsonObject{{"content", QString::fromLatin1(analytics->first.toBase64())}, {"format", analytics->second}}}});
    }
    // An empty part means the record itself, so a client may leave it out.
    if (part != u"record" && !part.isEmpty())
        throw HttpError(400, QStringLiteral("Nepoznat deo SEF evidencije."));
    return Reply::ok({{"id", id}, {"service", pdv::sefService(db)}, {"document", record.document}});
}

// The period's saved SEF documents for its calculation archive: per kind the saved list (its
// download time and ids), each record as "<kind>-<id>-record.json", a return's analytics as
// "PPP-<id>-analytics.json"; a return whose analytics SEF has not made is listed in `missing`. A
// period that is not a whole month or quarter has no SEF records.
Reply archiveDataRoute(RequestContext& ctx)
{
    pdv::requireFinanceRight(ctx);
    const pdv::Period period = pdv::requestPeriod(ctx);
    // The right and the reading of the dates stay outside the try, so their refusals still reach
    // the client. A period of another length is no error here and gets an empty answer, which is
    // why sefPeriod is not used.
    try {
        pdv::requireSefPeriod(period);
    } catch (const HttpError&) {
        return Reply::ok({{"missing", QJsonArray()}, {"lists", QJsonValue::Null}, {"documents", QJsonObject()}});
    }
    sql::Database& db = ctx.firmDb();
    QJsonArray missing;
    QJsonObject lists;
    QJsonObject documents;
    const QVariantList key{period.dateFrom(), period.dateTo()};
    for (const char* k : {"PE", "ZE", "EPP", "PPP"}) {
        const QString kind = QString::fromLatin1(k);
        seedRecords(ctx, db, kind);
        const auto saved = db.query(QStringLiteral("SELECT saved_at FROM _zuv_pdv_sef_lists WHERE kind = ? AND date_from = ? AND date_to = ?"),
                                    {kind, period.dateFrom(), period.dateTo()});
        // The same rule as in sefListRoute: a return must match the period exactly, while the
        // other kinds may lie within it. The two places must change together, or the archive and
        // the list would differ.
        const QString within = kind == u"PPP" ? QStringLiteral("date_from = ? AND date_to = ?") : QStringLiteral("date_from >= ? AND date_to <= ?");
        QJsonArray ids;
        // The kind comes from the fixed list of the loop and can stand in the text, which leaves
        // the two dates as the bound values.
        for (const QStringList& r : db.query(
                 QStringLiteral("SELECT id, document FROM _zuv_pdv_sef WHERE kind = '%1' AND %2 ORDER BY CAST(id AS INTEGER)").arg(kind, within), key)) {
            ids.append(r[0]);
            const QString name = kind + u'-' + r[0];
            documents.insert(name + QStringLiteral("-record.json"), QJsonDocument::fromJson(r[1].toUtf8()).object());
            if (kind != u"PPP")
                continue;
            // A return without analytics does not stop the archive: its file name goes to
            // "missing" and the record is still delivered.
            if (const auto analytics = returnAnalytics(db, r[0]))
                documents.insert(name + QStringLiteral("-analytics.json"),
                                 QJsonObject{{"content", QString::fromLatin1(analytics->first.toBase64())}, {"format", analytics->second}});
            else
                missing.append(name + QStringLiteral("-analytics.json"));
        }
        // A list that was never refreshed has null as its time, where sefListRoute gives empty
        // text.
        lists.insert(kind, QJsonObject{{"saved_at", saved.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(saved[0][0])}, {"ids", ids}});
    }
    return Reply::ok({{"missing", missing}, {"lists", lists}, {"documents", documents}, {"service", pdv::sefService(db)}});
}

// The latest listed return of the period: its Appendix 1 stands for SEF's own calculation.
QJsonObject latestReturn(RequestContext& ctx, sql::Database& db, const pdv::Period& period)
{
    seedRecords(ctx, db, QStringLiteral("PPP"));
    const auto rows = db.query(QStringLiteral("SELECT document FROM _zuv_pdv_sef WHERE kind = 'PPP' AND date_from = ? AND date_to = ? "
                                              "ORDER BY CAST(id AS INTEGER) DESC LIMIT 1"),
                               {period.dateFrom(), period.dateTo()});
    return rows.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(rows[0][0].toUtf8()).object();
}

// Used for the form the client fills in and again by sefSaveRoute to check what comes back, so
// both work from the same fields. A kind the file lacks gives an empty list.
QJsonObject templateOf(RequestContext& ctx, const QString& kind, const pdv::Period& period)
{
    const QJsonObject all = QJsonDocument::fromJson(fixtureBytes(QStringLiteral("templates.json"), ctx, &period)).object();
    return QJsonObject{{"fields", all.value(kind).toArray()}};
}

Reply sefTemplateRoute(RequestContext& ctx)
{
    const pdv::Period period = sefPeriod(ctx);
    const QString kind = requestKind(ctx);
    sql::Database& db = ctx.firmDb();
    QJsonObject reply = templateOf(ctx, kind, period);
    reply.insert(QStringLiteral("kind"), kind);
    reply.insert(QStringLiteral("service"), pdv::sefService(db));
    reply.insert(QStringLiteral("pib"), pdv::firmPib(ctx));
    reply.insert(QStringLiteral("readonly"), ctx.access.readonly);
    if (kind == u"PPP") {
        // Appendix 1 of a new return is SEF's own calculation from the period's e-invoices: the
        // latest listed return's appendix stands for it.
        const QJsonObject latest = latestReturn(ctx, db, period);
        reply.insert(QStringLiteral("appendix1"), latest.value(QStringLiteral("Appendix1")).toObject());
        // "basis" is the id of the return whose appendix was taken; it is empty when the period
        // has no return yet.
        reply.insert(QStringLiteral("preparation"),
                     QJsonObject{{"period", period.dateFrom() + u'/' + period.dateTo()}, {"basis", jsonText(latest.value(QStringLiteral("Id")))}});
    }
    return Reply::ok(reply);
}

Reply sefUpdatePrepareRoute(RequestContext& ctx)
{
    const pdv::Period period = sefPeriod(ctx);
    const QString kind = requestKind(ctx);
    const QString id = ctx.bodyString(QStringLiteral("id")).trimmed();
    const StoredRecord record = requireRecord(ctx, ctx.firmDb(), kind, id, period);
    // The client must send this revision back as previous_revision. It is given as text because
    // sefSaveRoute compares it as text.
    return Reply::ok({{"id", id}, {"revision", QString::number(record.revision)}, {"document", record.document}});
}

// ---- sending ----

bool decimalText(const QString& text)
{
    // Up to fifteen digits, then optionally a dot and one to six decimals. "-1234.50" passes;
    // ".5", "+5", "1,5" and the empty string do not.
    static const QRegularExpression number(QStringLiteral("^-?[0-9]{1,15}(\\.[0-9]{1,6})?$"));
    return number.match(text).hasMatch();
}

// An amount's text with more decimals than dinars and paras have; as every other amount's refusal
// words it (the record form's check says the same), naming the field.
std::optional<QString> tooManyPlaces(const QString& text, const QString& field, int places = 2)
{
    // Counts the characters after the first dot: "12.345" has 6 - 2 - 1 = 3 and is refused at two
    // places, "12.50" has 2 and passes. Zeros at the end count too, so "1.000" is refused. Whether
    // the text is a number at all is left to decimalText.
    const qsizetype point = text.indexOf(u'.');
    if (point < 0 || text.size() - point - 1 <= places)
        return std::nullopt;
    return QStringLiteral("Iznos u polju %1 ima više decimala nego što polje prima (najviše %2): %3").arg(field).arg(places).arg(text);
}

// Every value of the document at a path of its template, of the field's type.
void checkAgainstTemplate(const QJsonObject& document, const QJsonArray& fields)
{
    // Paths are joined with a separator character and not with a dot, so a key that itself
    // contains a dot cannot be taken for a nested path.
    QHash<QString, QJsonObject> byPath;
    for (const QJsonValue& f : fields) {
        QStringList path;
        for (const QJsonValue& k : f.toObject().value(QStringLiteral("path")).toArray())
            path.append(k.toString());
        byPath.insert(path.join(u'\x1f'), f.toObject());
    }
    // A std::function, because the lambda calls itself for nested objects; the prefix carries the
    // keys passed on the way down.
    std::function<void(const QJsonObject&, const QStringList&)> walk = [&](const QJsonObject& object, const QStringList& prefix) {
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QStringList path = prefix + QStringList{it.key()};
            // An object is entered unless the template names its path as a field; then the object
            // is judged as one value.
            if (it.value().isObject() && !byPath.contains(path.join(u'\x1f'))) {
                walk(it.value().toObject(), path);
                continue;
            }
            const auto field = byPath.constFind(path.join(u'\x1f'));
            // A key unknown to the template refuses the document. The reverse is not checked: a
            // template field that the document lacks passes here.
            if (field == byPath.constEnd())
                throw HttpError(422, QStringLiteral("Polje %1 nije deo obrasca evidencije.").arg(path.join(u'.')));
            const QString label = field->value(QStringLiteral("label")).toString();
            const QString type = field->value(QStringLiteral("type")).toString();
            const QJsonValue v = it.value();
            if (field->value(QStringLiteral("readonly")).toBool())
                continue;
            // A date is read and written again and must come out the same, so 2027-02-30 is
            // refused and so is a date with a time after it. An empty date text passes.
            bool fits = true;
            // An amount may be decimal text, a whole JSON number, or null where the field allows
            // it. The number 12.5 is refused because toInteger cannot give it back, while the text
            // "12.5" passes.
            if (type == u"N")
                fits = (v.isNull() && field->value(QStringLiteral("nullable")).toBool())
                       || (v.isDouble() && v.toDouble() == double(v.toInteger())) || (v.isString() && decimalText(v.toString()));
            else if (type == u"D")
                fits = v.isString()
                       && (v.toString().isEmpty() || QDate::fromString(v.toString(), Qt::ISODate).toString(Qt::ISODate) == v.toString());
            else if (type == u"L")
                fits = v.isBool();
            else
                fits = v.isString();
            if (!fits)
                throw HttpError(422, QStringLiteral("Neispravna vrednost polja %1.").arg(label.isEmpty() ? path.join(u'.') : label));
            // decimalText lets up to six decimals through; an amount sent as text is held to two
            // here, with a message that says so in place of the general one.
            if (type == u"N" && v.isString())
                if (const std::optional<QString> refused = tooManyPlaces(v.toString(), label.isEmpty() ? path.join(u'.') : label))
                    throw HttpError(422, *refused);
        }
    };
    walk(document, {});
}

// The record's figures added up as the form adds them: each VAT beside its base, each total of its
// parts; the first that does not add up refuses the record, naming the field by its label.
void checkTotals(const QString& kind, const QJsonObject& document, const QJsonArray& fields)
{
    QHash<QString, QString> labels;
    for (const QJsonValue& f : fields) {
        QStringList path;
        for (const QJsonValue& k : f.toObject().value(QStringLiteral("path")).toArray())
            path.append(k.toString());
        // Joined with dots here, unlike in checkAgainstTemplate, because pdvRecordAmounts names
        // nested amounts that way and the labels must be found under the same names.
        labels.insert(path.join(u'.'), f.toObject().value(QStringLiteral("label")).toString());
    }
    const QList<PdvRecordProblem> problems = pdvRecordProblems(kind, pdvRecordAmounts(document), labels);
    // One problem is enough to refuse the record, and the first is the one the user sees.
    if (!problems.isEmpty())
        throw HttpError(422, problems.first().message);
}

// The text of a record's field, its key matched without regard to case as SEF's keys are.
QString recordField(const QJsonObject& document, const char* key)
{
    // Looks at the top level alone and takes the first key that matches. ZE documents may spell
    // the status vatRecordingStatus, which is why an exact lookup would not do.
    for (auto it = document.begin(); it != document.end(); ++it)
        if (it.key().compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return jsonText(it.value());
    return QString();
}

// One calculation has one individual VAT record: another PE of the firm-year with the same
// calculation number (blanks around it aside) refuses the record, unless SEF has cancelled or
// replaced that one.
void refuseRepeatedCalculation(sql::Database& db, const QString& id, const QJsonObject& document)
{
    const QString number = recordField(document, "CalculationNumber").trimmed();
    // A record without a number cannot repeat one, so two blank numbers do not clash here.
    if (number.isEmpty())
        return;
    // The record's own id is left out, so a correction that keeps its number is not refused by
    // itself. The search covers the whole firm-year and not just the period.
    for (const QStringList& r : db.query(QStringLiteral("SELECT id, document FROM _zuv_pdv_sef WHERE kind = 'PE' AND id <> ? ORDER BY CAST(id AS INTEGER)"), {id})) {
        const QJsonObject other = QJsonDocument::fromJson(r[1].toUtf8()).object();
        const QString status = recordField(other, "VatRecordingStatus");
        // With record 5 under number 12 and status Recorded, a new record with " 12 " is refused
        // and ID 5 is named. If record 5 is Cancelled or Replaced, the number is free again.
        if (recordField(other, "CalculationNumber").trimmed() == number && status != u"Cancelled" && status != u"Replaced")
            throw HttpError(409, QStringLiteral("Pojedinačna evidencija za broj obračuna %1 već postoji (ID %2).").arg(number, r[0]));
    }
}

void refuseSealedPeriod(RequestContext& ctx, sql::Database& db, const pdv::Period& period)
{
    // The archive table is not created in these functions, so its presence is asked first: a query
    // on a missing table would fail. Without the table nothing can be approved.
    if (db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_zuv_pdv_archives'")).isEmpty())
        return;
    // The dates must match exactly, so an approved quarter does not by itself close one of its
    // months.
    const auto sealed = db.query(QStringLiteral("SELECT id FROM _zuv_pdv_archives WHERE status = 'approved' AND date_from = ? AND date_to = ?"),
                                 {period.dateFrom(), period.dateTo()});
    // A request that names what it supersedes is let through although the period is approved.
    if (!sealed.isEmpty() && ctx.bodyString(QStringLiteral("supersedes")).trimmed().isEmpty())
        throw HttpError(409, QStringLiteral("PDV obračun ovog perioda je odobren: slanje na SEF nije dozvoljeno."));
}

QString requestId(RequestContext& ctx)
{
    // Confirmation is asked first, so an unconfirmed request is refused whatever its id looks
    // like.
    if (!ctx.bodyBool(QStringLiteral("confirmed")))
        throw HttpError(400, QStringLiteral("Slanje na SEF nije potvrđeno."));
    // Exactly 32 digits in lower case. Upper case and blanks around the id are refused and not
    // corrected, so one request cannot appear under two spellings.
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]{32}$"));
    const QString id = ctx.bodyString(QStringLiteral("request_id"));
    if (!hex.match(id).hasMatch())
        throw HttpError(400, QStringLiteral("Identifikator zahteva mora imati 32 heksadecimalne cifre."));
    return id;
}

std::optional<Reply> earlierAnswer(sql::Database& db, const QString& requestId)
{
    // Replies are stored for accepted sends alone. A request that was refused has no row, so the
    // same id can be sent again after the mistake is put right.
    const auto rows = db.query(QStringLiteral("SELECT reply FROM _zuv_pdv_sef_requests WHERE request_id = ?"), {requestId});
    if (rows.isEmpty())
        return std::nullopt;
    return Reply::ok(QJsonDocument::fromJson(rows[0][0].toUtf8()).object());
}

// The register's row of a sent record: box S (PE), T (EPP) or Z (ZE), the record's JSON as its file,
// dated on the period's last day so that the period's recapitulation finds it.
QJsonObject enterRegister(sql::Database& db, const QString& eserv, const QString& kind, const QString& id, const QJsonObject& document,
                          const QString& pib, const QDate& day)
{
    ensureEracTables(db);
    // Whatever is neither PE nor EPP goes to Z. The caller keeps PPP away, so that is ZE here.
    const QString box = kind == u"PE" ? QStringLiteral("S") : kind == u"EPP" ? QStringLiteral("T") : QStringLiteral("Z");
    const auto field = [&](const char* key) { return recordField(document, key); };
    // The number and the status stand under different keys in the kinds; the second key is tried
    // when the first gives no text.
    QString number = field("CalculationNumber");
    if (number.isEmpty())
        number = field("VatDeductionRecordNumber");
    QString status = field("VatRecordingStatus");
    if (status.isEmpty())
        status = field("Status");
    const QString stamp = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddHHmmss"));
    const QString changed = eracNextChangeStamp(db);
    QJsonObject row{{"eserv", eserv},
                    {"box", box},
                    {"id", id},
                    {"brdok", number},
                    {"status", status},
                    {"st_last", stamp},
                    {"predmet", QStringLiteral("PDV evidencija ") + kind},
                    {"tip", kind},
                    {"pib", field("RelatedPartyIdentifier").isEmpty() ? pib : field("RelatedPartyIdentifier")},
                    {"path", QStringLiteral("/pdv/sef/") + kind.toLower() + u'/'},
                    {"file", id + QStringLiteral(".json")},
                    {"datizd", day.toString(Qt::ISODate)},
                    {"dt_last", changed}};
    // Each rate's base and VAT in its own columns, as the record states them.
    const QHash<QString, QString> amounts = pdvRecordAmounts(document);
    // Filled with the rate and with Base or Vat. For 20 and Base it ends in
    // TurnoverAtRateOf20Percent.Total_Base.
    const QString epp = QStringLiteral("TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf%1Percent.Total_%2");
    for (const int rate : {20, 10}) {
        const QString r = QString::number(rate);
        // The names of PE and ZE differ in the case of the first letter and the amounts are looked
        // up exactly, so BaseAmount20 and baseAmount20 are not interchangeable. An amount the
        // record lacks gives empty text.
        const QString base = kind == u"PE" ? QStringLiteral("BaseAmount") + r
                             : kind == u"ZE" ? QStringLiteral("baseAmount") + r
                                             : epp.arg(r, QStringLiteral("Base"));
        const QString vat = kind == u"PE" ? QStringLiteral("Vat") + r
                            : kind == u"ZE" ? QStringLiteral("calculatedVat") + r
                                            : epp.arg(r, QStringLiteral("Vat"));
        row.insert(QStringLiteral("osn_") + r, amounts.value(base));
        row.insert(QStringLiteral("pdv_") + r, amounts.value(vat));
    }
    // The columns of the table are read at run time, and a value without a column there is left
    // out of the INSERT. The returned row still holds it.
    const QStringList have = db.columns(QStringLiteral("erac"));
    // Removing the old row first makes a correction replace its entry. The caller's transaction
    // holds both steps, so the register is not left without the row if the insert fails.
    db.execute(QStringLiteral("DELETE FROM erac WHERE eserv = ? AND box = ? AND id = ?"), {eserv, box, id});
    // The counter is taken after the delete. With rows 5, 6 and 7, correcting row 6 gives it 8,
    // while correcting row 7 gives it 7 again.
    const qint64 next = db.scalar(QStringLiteral("SELECT coalesce(max(CAST(auto AS INTEGER)), 0) + 1 FROM erac")).toLongLong();
    row.insert(QStringLiteral("auto"), QString::number(next));
    QStringList columns;
    QVariantList values;
    for (auto it = row.begin(); it != row.end(); ++it) {
        if (!have.contains(it.key()))
            continue;
        columns.append(it.key());
        values.append(it.value().toString());
    }
    // The names in the statement come from the row built above and were found in the table; the
    // values are bound, one question mark for each column.
    db.execute(QStringLiteral("INSERT INTO erac(%1) VALUES(%2)").arg(columns.join(u','), QStringList(columns.size(), QStringLiteral("?")).join(u',')),
               values);
    return row;
}

QJsonObject storeSend(sql::Database& db, const QString& requestId, const QJsonObject& reply)
{
    // A plain INSERT, so a second reply under the same id fails on the primary key and does not
    // overwrite the first. Callers run this in the transaction of the change, so a change and its
    // reply are stored together.
    db.execute(QStringLiteral("INSERT INTO _zuv_pdv_sef_requests(request_id, reply) VALUES(?, ?)"),
               {requestId, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))});
    return reply;
}

Reply sendAdministration(RequestContext& ctx, sql::Database& db, const pdv::Period& period, const QString& requestId)
{
    const QString id = ctx.bodyString(QStringLiteral("id")).trimmed();
    StoredRecord record = requireRecord(ctx, db, QStringLiteral("PPP"), id, period);
    // Any text in this field counts as sent. A repeat of the same request does not get here:
    // sefSaveRoute has already answered it with the stored reply.
    const QString sent = record.document.value(QStringLiteral("NvxAdministrationStatus")).toString().trimmed();
    if (!sent.isEmpty())
        throw HttpError(409, QStringLiteral("Prijava ID %1 je već poslata poreskoj administraciji.").arg(id));
    // Recorded is the status that sefSaveRoute writes when it accepts a return; a fixture with
    // another status cannot be sent.
    if (record.document.value(QStringLiteral("Status")).toString() != u"Recorded")
        throw HttpError(409, QStringLiteral("Poreskoj administraciji se šalje samo sačuvana prijava (status Snimljen)."));
    const QString at = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    record.document.insert(QStringLiteral("NvxAdministrationStatus"), QStringLiteral("Poslato ") + at);
    sql::Transaction tx(db);
    // The revision grows although just the status text was added. An open correction with the old
    // revision, or an XML export with the old digest, is then refused and must be opened again.
    db.execute(QStringLiteral("UPDATE _zuv_pdv_sef SET document = ?, revision = revision + 1 WHERE kind = 'PPP' AND id = ?"),
               {QString::fromUtf8(QJsonDocument(record.document).toJson(QJsonDocument::Compact)), id});
    const QJsonObject reply = storeSend(
        db, requestId,
        {{"id", id},
         {"request_id", requestId},
         {"result", QJsonObject{{"Id", id}, {"Status", QStringLiteral("Poslato")}, {"ReceivedAt", at},
                                {"Message", QStringLiteral("Poreska administracija je primila prijavu.")}}}});
    tx.commit();
    return Reply::ok(reply);
}

Reply sefSaveRoute(RequestContext& ctx, bool update)
{
    // Handles a new record and a correction alike, and the sending of a return to the
    // administration. The checks run on the finished document before the transaction opens, so a
    // refusal leaves the records and the register as they were.
    ctx.requireWritable(QStringLiteral("F"));
    const pdv::Period period = sefPeriod(ctx);
    const QString kind = requestKind(ctx, !update);
    const QString rid = requestId(ctx);
    sql::Database& db = ctx.firmDb();
    ensureRecordTables(db);
    // Comes before the seal, the revision and the content checks: a repeated request gets its
    // first reply even if the period was approved or the record changed in the meantime.
    if (std::optional<Reply> earlier = earlierAnswer(db, rid))
        return *earlier;
    refuseSealedPeriod(ctx, db, period);
    if (kind == u"ADMIN")
        return sendAdministration(ctx, db, period, rid);
    // The key says sef-save for corrections as well, so one prepared fault serves both routes.
    if (const std::optional<Fault> fault = ctx.server.takeFault(QStringLiteral("POST"), QStringLiteral("/fin/pdv/sef-save#") + kind))
        return Reply::raw(fault->status, fault->body, fault->contentType);
    const QJsonObject sentDocument = ctx.bodyObject(QStringLiteral("document"));
    const QJsonArray templateFields = templateOf(ctx, kind, period).value(QStringLiteral("fields")).toArray();
    // Checked as sent, before merging, because the stored record may hold keys the template does
    // not have.
    checkAgainstTemplate(sentDocument, templateFields);
    if (kind == u"PPP" && !ctx.bodyBool(QStringLiteral("appendix1_reviewed")))
        throw HttpError(400, QStringLiteral("Prilog 1 nije pregledan."));
    // Must come before the next id is taken: without the fixtures the count would start at 1 and
    // could meet their ids later.
    seedRecords(ctx, db, kind);
    const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    QString id;
    qint64 revision = 1;
    QJsonObject document;
    if (update) {
        id = ctx.bodyString(QStringLiteral("id")).trimmed();
        const StoredRecord record = requireRecord(ctx, db, kind, id, period);
        // Refuses a correction that started from an older state. If the client read revision 3 and
        // another save made it 4, "3" no longer matches and the other change is not overwritten.
        if (ctx.bodyString(QStringLiteral("previous_revision")) != QString::number(record.revision))
            throw HttpError(409, QStringLiteral("Evidencija ID %1 je u međuvremenu izmenjena. Osvežite listu na SEF-u.").arg(id));
        document = record.document;
        // Changes just what was sent: {"A":{"x":1,"y":2}} with {"A":{"x":5}} gives
        // {"A":{"x":5,"y":2}}. Arrays and single values are replaced whole.
        std::function<void(QJsonObject&, const QJsonObject&)> merge = [&](QJsonObject& into, const QJsonObject& from) {
            for (auto it = from.begin(); it != from.end(); ++it) {
                if (it.value().isObject() && into.value(it.key()).isObject()) {
                    // QJsonObject hands out nested objects as copies, so the merged one must be
                    // put back; otherwise the changes would be lost.
                    QJsonObject nested = into.value(it.key()).toObject();
                    merge(nested, it.value().toObject());
                    into.insert(it.key(), nested);
                } else {
                    into.insert(it.key(), it.value());
                }
            }
        };
        merge(document, sentDocument);
        // Written further down with the document, so the next correction must quote the new
        // number.
        revision = record.revision + 1;
    } else {
        // The next id of this kind, counted as a number: after "9" and "10" comes 11, where a
        // comparison of text would take "9" for the largest.
        id = QString::number(db.scalar(QStringLiteral("SELECT coalesce(max(CAST(id AS INTEGER)), 0) + 1 FROM _zuv_pdv_sef WHERE kind = ?"), {kind})
                                 .toLongLong());
        document = sentDocument;
        // From here on the server's values are set over the sent document, so the id, tax number
        // and dates do not depend on what the client wrote in them.
        document.insert(idKey(kind), id.toLongLong());
        document.insert(QStringLiteral("TaxId"), pdv::firmPib(ctx));
        document.insert(QStringLiteral("CreationDate"), QDate::currentDate().toString(Qt::ISODate));
        if (kind == u"PPP") {
            document.insert(QStringLiteral("VatPeriodStart"), period.dateFrom());
            document.insert(QStringLiteral("VatPeriodEnd"), period.dateTo());
            document.insert(QStringLiteral("DataDate"), period.dateTo());
            // Taken from the period's latest return and not from the request, as sefTemplateRoute
            // showed it to the client. The current record is not stored yet, so it cannot be its
            // own source.
            document.insert(QStringLiteral("Appendix1"), latestReturn(ctx, db, period).value(QStringLiteral("Appendix1")).toObject());
        }
    }
    if (kind == u"PPP") {
        // 9.5 takes Appendix 2's total away: it follows the appendix sent, as every total the
        // return lacks follows its positions.
        if (sentDocument.contains(QStringLiteral("Appendix2")))
            document.remove(QStringLiteral("_9_5_Amount"));
        // Runs before checkTotals, so totals left out by the client are there when the sums are
        // checked.
        pdv::completeReturn(document);
    }
    // Looks at the merged document: a correction that does not mention the number is judged by the
    // one the record keeps.
    if (kind == u"PE")
        if (const std::optional<QString> problem = pdv::calculationNumberProblem(recordField(document, "CalculationNumber")))
            throw HttpError(422, *problem);
    // What is recorded is added up, a correction with the figures it keeps; then what the sums
    // cannot tell of Appendix 2.
    checkTotals(kind, document, templateFields);
    if (kind == u"PPP")
        if (const std::optional<PdvRecordProblem> problem = pdv::appendixTwoProblem(document))
            throw HttpError(422, problem->message);
    // Comes last of the checks because it reads the other PE records of the firm-year; it needs
    // the id settled above to leave this record out.
    if (kind == u"PE")
        refuseRepeatedCalculation(db, id, document);
    document.insert(kind == u"PE" || kind == u"ZE" ? QStringLiteral("VatRecordingStatus") : QStringLiteral("Status"), QStringLiteral("Recorded"));
    // The status was just written with a capital V. The other spelling is removed so that
    // recordField, which ignores case, has one status to find.
    if (kind == u"ZE")
        document.remove(QStringLiteral("vatRecordingStatus"));
    document.insert(QStringLiteral("StatusChangeDate"), now);
    sql::Transaction tx(db);
    // Serves both cases: a new id adds a row and an existing one is replaced with its raised
    // revision.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_pdv_sef(kind, id, date_from, date_to, revision, document) VALUES(?, ?, ?, ?, ?, ?)"),
               {kind, id, period.dateFrom(), period.dateTo(), revision, QString::fromUtf8(QJsonDocument(document).toJson(QJsonDocument::Compact))});
    QJsonObject reply{{"id", id},
                      {"revision", QString::number(revision)},
                      {"request_id", rid},
                      {"result", QJsonObject{{"Id", id}, {"Kind", kind}, {"Status", QStringLiteral("Recorded")}, {"StatusChangeDate", now},
                                             {"Message", update ? QStringLiteral("SEF je prihvatio izmenu evidencije.")
                                                                : QStringLiteral("SEF je prihvatio evidenciju.")}}}};
    // A return is not entered in the register; the other kinds are, dated on the period's last
    // day. The row becomes part of the reply.
    if (kind != u"PPP")
        reply.insert(QStringLiteral("erac"), enterRegister(db, pdv::sefService(db), kind, id, document, pdv::firmPib(ctx), period.to));
    // Stored after the register's row was added to it, so a repeated request gets the same row
    // back, and before the commit, so an accepted record has its reply.
    storeSend(db, rid, reply);
    tx.commit();
    return Reply::ok(reply);
}

// ---- the PPPDV 2027 return XML ----

QJsonObject descriptor(const QString& path, const QString& label, const QJsonValue& value, bool editable, bool required,
                       const QString& type = QString(), const QJsonArray& options = {})
{
    QJsonObject d{{"path", path}, {"label", label}, {"value", value}, {"editable", editable}, {"required", required}};
    if (!type.isEmpty())
        d.insert(QStringLiteral("type"), type);
    if (!options.isEmpty())
        d.insert(QStringLiteral("options"), options);
    return d;
}

// The submitter's details belong to the firm and not to a year, so they are kept in the central
// database. Revision 0 means that nothing was saved yet.
struct Submitter
{
    qint64 revision = 0;
    QJsonObject values;
};

Submitter storedSubmitter(RequestContext& ctx)
{
    sql::Database& central = ctx.server.central();
    central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS _zuv_pdv_submitter(firm_id TEXT PRIMARY KEY, revision INTEGER NOT NULL, "
                                   "fields TEXT NOT NULL)"));
    const auto rows = central.query(QStringLiteral("SELECT revision, fields FROM _zuv_pdv_submitter WHERE firm_id = ?"), {ctx.firmId});
    // A firm without a row gets revision 0 and no values. The client must quote that 0 on its
    // first save, which then stores revision 1.
    if (rows.isEmpty())
        return {};
    return {rows[0][0].toLongLong(), QJsonDocument::fromJson(rows[0][1].toUtf8()).object()};
}

QJsonArray profileFields(RequestContext& ctx, const Submitter& s)
{
    const auto firm = ctx.server.central().query(QStringLiteral("SELECT naziv FROM firms WHERE firm_id = ?"), {ctx.firmId});
    const QString name = firm.isEmpty() ? QString() : firm[0][0].trimmed();
    const auto v = [&](const char* key, const QString& fallback = {}) {
        // Asks whether the key exists and not whether it has text: a telephone saved blank stays
        // blank, and the firm's name is offered just until a first save.
        return s.values.contains(QLatin1String(key)) ? s.values.value(QLatin1String(key)) : QJsonValue(fallback);
    };
    // The tax number is not editable, so checkValues passes over it and it is not saved with the
    // profile. Uloga offers pairs of code and label, of which the code is stored.
    return {descriptor(QStringLiteral("PIB"), QStringLiteral("PIB"), pdv::firmPib(ctx), false, true),
            descriptor(QStringLiteral("Naziv"), QStringLiteral("Naziv podnosioca"), v("Naziv", name), true, true),
            descriptor(QStringLiteral("Mesto"), QStringLiteral("Mesto"), v("Mesto"), true, true),
            descriptor(QStringLiteral("Adresa"), QStringLiteral("Adresa"), v("Adresa"), true, true),
            descriptor(QStringLiteral("Email"), QStringLiteral("E-pošta"), v("Email"), true, true),
            descriptor(QStringLiteral("Telefon"), QStringLiteral("Telefon"), v("Telefon"), true, false),
            descriptor(QStringLiteral("OdgovornoLice"), QStringLiteral("Odgovorno lice"), v("OdgovornoLice"), true, true),
            descriptor(QStringLiteral("JMBG"), QStringLiteral("JMBG odgovornog lica"), v("JMBG"), true, true),
            descriptor(QStringLiteral("Uloga"), QStringLiteral("Svojstvo podnosioca"), v("Uloga", QStringLiteral("1")), true, true, QString(),
                       {QJsonArray{"1", "Poreski obveznik"}, QJsonArray{"2", "Poreski punomoćnik"}})};
}

// A top-level key of a return that carries a position amount, as the form reads its keys.
bool positionKey(const QString& key)
{
    const std::optional<PdvFormCell> cell = pdvReturnCell(key);
    return cell && cell->kind == u"PPP";
}

QString recordHash(const StoredRecord& r)
{
    // The digest covers the document and its revision, so a change of either gives another one.
    // QJsonObject keeps its keys sorted, so the same content gives the same text.
    return QString::fromLatin1(QCryptographicHash::hash(QJsonDocument(r.document).toJson(QJsonDocument::Compact) + QByteArray::number(r.revision),
                                                        QCryptographicHash::Sha256)
                                   .toHex());
}

// The entries saved for one return's XML. They start at revision 1, before any row exists, so the
// first accepted save stores 2.
struct ReturnData
{
    qint64 revision = 1;
    QJsonObject values;
};

ReturnData storedReturnData(sql::Database& db, const QString& id)
{
    const auto rows = db.query(QStringLiteral("SELECT revision, fields FROM _zuv_pdv_xml2027 WHERE id = ?"), {id});
    if (rows.isEmpty())
        return {};
    return {rows[0][0].toLongLong(), QJsonDocument::fromJson(rows[0][1].toUtf8()).object()};
}

QJsonArray returnFields(RequestContext& ctx, const StoredRecord& r, const ReturnData& data, const Submitter& s)
{
    // A saved entry comes before the record's own value, so what the user typed last time is
    // offered again.
    const auto v = [&](const QString& key, const QJsonValue& fallback) { return data.values.contains(key) ? data.values.value(key) : fallback; };
    QJsonArray fields{descriptor(QStringLiteral("PIB"), QStringLiteral("PIB"), pdv::firmPib(ctx), false, true),
                      descriptor(QStringLiteral("IdPrijave"), QStringLiteral("ID prijave"), r.id, false, true),
                      descriptor(QStringLiteral("PeriodOd"), QStringLiteral("Period od"), r.document.value(QStringLiteral("VatPeriodStart")), false, true),
                      descriptor(QStringLiteral("PeriodDo"), QStringLiteral("Period do"), r.document.value(QStringLiteral("VatPeriodEnd")), false, true),
                      descriptor(QStringLiteral("VrstaPrijave"), QStringLiteral("Vrsta prijave"), v(QStringLiteral("VrstaPrijave"), "1"), true, true,
                                 QString(), {QJsonArray{"1", "Redovna"}, QJsonArray{"2", "Izmenjena"}})};
    // A field is made for each position key the record has, so the caller must complete the totals
    // first or they would be absent from the form. The prefix "Pozicija." keeps these paths apart
    // from the other fields.
    for (auto it = r.document.begin(); it != r.document.end(); ++it)
        if (positionKey(it.key())) {
            const QString path = QStringLiteral("Pozicija.") + it.key();
            fields.append(descriptor(path, QStringLiteral("Polje ") + it.key(), v(path, it.value()), true, true, QStringLiteral("Decimal(15,2)")));
        }
    fields.append(descriptor(QStringLiteral("OdgovornoLice"), QStringLiteral("Odgovorno lice"),
                             v(QStringLiteral("OdgovornoLice"), s.values.value(QStringLiteral("OdgovornoLice"))), true, true));
    fields.append(descriptor(QStringLiteral("@PRILOG3"), QStringLiteral("Opcioni XML prilog"), v(QStringLiteral("@PRILOG3"), ""), true, false,
                             QStringLiteral("file")));
    // No date is proposed: the field starts empty and is required, so validation names it until
    // the user enters one.
    fields.append(descriptor(QStringLiteral("DatumPodnosenja"), QStringLiteral("Datum podnošenja (GGGG-MM-DD)"),
                             v(QStringLiteral("DatumPodnosenja"), ""), true, true, QStringLiteral("Date")));
    return fields;
}

// The messages of the entries, by path, in the fields' order; the editable fields' entries taken.
QJsonArray checkValues(const QJsonArray& fields, const QJsonObject& values, const QJsonObject& attachments, QJsonObject& accepted)
{
    QJsonArray errors;
    const auto error = [&](const QString& path, const QString& message) { errors.append(QJsonObject{{"path", path}, {"message", message}}); };
    for (const QJsonValue& f : fields) {
        const QJsonObject d = f.toObject();
        const QString path = d.value(QStringLiteral("path")).toString();
        // A fixed field is neither checked nor taken over, whatever the request says about it.
        if (!d.value(QStringLiteral("editable")).toBool())
            continue;
        const QString text = values.value(path).toString().trimmed();
        const QString type = d.value(QStringLiteral("type")).toString();
        // Taken before it is judged, so refused entries are in the result too. The callers must
        // look at the errors before they store it.
        accepted.insert(path, text);
        // An empty entry needs no further check: it is an error if required and fine otherwise. An
        // entry missing from the request counts as empty.
        if (text.isEmpty()) {
            if (d.value(QStringLiteral("required")).toBool())
                error(path, d.value(QStringLiteral("label")).toString() + QStringLiteral(": obavezan podatak."));
            continue;
        }
        static const QRegularExpression scale(QStringLiteral("^Decimal\\(\\d+,(\\d+)\\)$"));
        // Reads the allowed decimals from the type itself: Decimal(15,2) gives 2. A type of
        // another form has no limit and no check of places.
        const QRegularExpressionMatch places = scale.match(type);
        const std::optional<QString> tooPrecise =
            places.hasMatch() ? tooManyPlaces(text, d.value(QStringLiteral("label")).toString(), places.captured(1).toInt()) : std::nullopt;
        // The chain gives each field one message at most. The form of the number is judged before
        // its decimals, so "abc.def" is called no amount and not too precise.
        if (type.startsWith(u"Decimal") && !decimalText(text))
            error(path, d.value(QStringLiteral("label")).toString() + QStringLiteral(": iznos se piše ciframa, sa tačkom pre decimala."));
        else if (tooPrecise)
            error(path, *tooPrecise);
        else if (type == u"Date" && QDate::fromString(text, Qt::ISODate).toString(Qt::ISODate) != text)
            error(path, d.value(QStringLiteral("label")).toString() + QStringLiteral(": datum mora biti GGGG-MM-DD."));
        else if (path == u"Email" && !text.contains(u'@'))
            error(path, QStringLiteral("E-pošta nije ispravna."));
        else if (path == u"JMBG" && !QRegularExpression(QStringLiteral("^\\d{13}$")).match(text).hasMatch())
            error(path, QStringLiteral("JMBG ima 13 cifara."));
        else if (const QJsonArray options = d.value(QStringLiteral("options")).toArray(); !options.isEmpty()
                 && std::none_of(options.begin(), options.end(), [&](const QJsonValue& o) { return o.toArray().at(0).toString() == text; }))
            error(path, d.value(QStringLiteral("label")).toString() + QStringLiteral(": izaberite jednu od ponuđenih vrednosti."));
        else if (type == u"file") {
            // The attachment is sent under another spelling of the field: @PRILOG3 loses its first
            // character, then the six letters PRILOG become Prilog, which gives Prilog3.
            const QString key = path.mid(1).replace(path.mid(1).indexOf(QLatin1String("PRILOG")), 6, QStringLiteral("Prilog"));
            const QByteArray xml = QByteArray::fromBase64(attachments.value(key).toString().toLatin1());
            QXmlStreamReader reader(xml);
            // The text must be read to its end, because the reader reports an error just when it
            // reaches it. An error also ends the loop.
            while (!reader.atEnd())
                reader.readNext();
            // The size is that of the decoded XML and not of its Base64 text, which is about a
            // third longer.
            if (xml.isEmpty() || xml.size() > 4 * 1024 * 1024 || reader.hasError())
                error(path, QStringLiteral("Prilog nije ispravan XML do 4 MiB."));
        }
    }
    return errors;
}

QByteArray returnXml(const QString& pib, const StoredRecord& r, const QJsonObject& values, const Submitter& s, const QJsonObject& attachments)
{
    QByteArray out;
    QXmlStreamWriter w(&out);
    w.setAutoFormatting(true);
    w.writeStartDocument();
    w.writeStartElement(QStringLiteral("PPPDV2027"));
    w.writeAttribute(QStringLiteral("verzija"), QStringLiteral("1.0"));
    w.writeStartElement(QStringLiteral("Zaglavlje"));
    w.writeTextElement(QStringLiteral("PIB"), pib);
    w.writeTextElement(QStringLiteral("IdPrijave"), r.id);
    w.writeTextElement(QStringLiteral("PeriodOd"), r.document.value(QStringLiteral("VatPeriodStart")).toString());
    w.writeTextElement(QStringLiteral("PeriodDo"), r.document.value(QStringLiteral("VatPeriodEnd")).toString());
    // The type and date of the return come from the entries accepted for it, while the period
    // above comes from the record.
    w.writeTextElement(QStringLiteral("VrstaPrijave"), values.value(QStringLiteral("VrstaPrijave")).toString());
    w.writeTextElement(QStringLiteral("DatumPodnosenja"), values.value(QStringLiteral("DatumPodnosenja")).toString());
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Podnosilac"));
    // These come from the stored profile, so a change of the submitter must be saved there before
    // the export. The responsible person below is the exception and comes from the return's own
    // entries.
    for (const char* key : {"Naziv", "Mesto", "Adresa", "Email", "Telefon", "JMBG", "Uloga"})
        w.writeTextElement(QLatin1String(key), s.values.value(QLatin1String(key)).toString());
    w.writeTextElement(QStringLiteral("OdgovornoLice"), values.value(QStringLiteral("OdgovornoLice")).toString());
    w.writeEndElement();
    w.writeStartElement(QStringLiteral("Pozicije"));
    // The accepted entries are in the key order of QJsonObject, so the positions follow that order
    // in the XML and not the order of the form.
    for (auto it = values.begin(); it != values.end(); ++it)
        if (it.key().startsWith(QLatin1String("Pozicija."))) {
            w.writeStartElement(QStringLiteral("Polje"));
            // Cuts the nine characters of "Pozicija.", so Pozicija.1_7 is written as 1_7.
            w.writeAttribute(QStringLiteral("oznaka"), it.key().mid(9));
            w.writeCharacters(it.value().toString());
            w.writeEndElement();
        }
    w.writeEndElement();
    // The attachment stands in the XML as the Base64 text the request brought; it is not decoded
    // here.
    for (auto it = attachments.begin(); it != attachments.end(); ++it) {
        w.writeStartElement(QStringLiteral("Prilog"));
        w.writeAttribute(QStringLiteral("naziv"), it.key());
        w.writeCharacters(it.value().toString());
        w.writeEndElement();
    }
    w.writeEndElement();
    w.writeEndDocument();
    return out;
}

Reply xml2027Route(RequestContext& ctx)
{
    const QString operation = ctx.bodyString(QStringLiteral("operation")).trimmed();
    // Just the two operations that store something need a writable firm; the profile and the
    // prepared fields can also be read without it.
    if (operation == u"save-profile" || operation == u"validate")
        ctx.requireWritable(QStringLiteral("F"));
    const pdv::Period period = sefPeriod(ctx);
    Submitter submitter = storedSubmitter(ctx);
    const QJsonObject values = ctx.bodyObject(QStringLiteral("values"));
    const QJsonObject attachments = ctx.bodyObject(QStringLiteral("attachments"));
    const QString profileHash = QString::fromLatin1(
        QCryptographicHash::hash(QJsonDocument(submitter.values).toJson(QJsonDocument::Compact), QCryptographicHash::Sha256).toHex());
    if (operation == u"profile")
        return Reply::ok({{"fields", profileFields(ctx, submitter)}, {"revision", QString::number(submitter.revision)}, {"source_hash", profileHash}});
    if (operation == u"save-profile") {
        // Both the revision and the digest must be those the client was given, so a profile saved
        // by someone else in between is not overwritten.
        if (ctx.bodyString(QStringLiteral("revision")) != QString::number(submitter.revision)
            || ctx.bodyString(QStringLiteral("source_hash")) != profileHash)
            throw HttpError(409, QStringLiteral("Podaci podnosioca su u međuvremenu izmenjeni. Otvorite ih ponovo."));
        QJsonObject accepted;
        const QJsonArray errors = checkValues(profileFields(ctx, submitter), values, attachments, accepted);
        // An invalid profile is not kept: the reply names the fields and brings no new revision.
        if (!errors.isEmpty())
            return Reply::ok({{"valid", false}, {"errors", errors}});
        // Stored as a whole and not merged: an editable field missing from the request was taken
        // as empty and replaces the old value.
        sql::Database& central = ctx.server.central();
        central.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_pdv_submitter(firm_id, revision, fields) VALUES(?, ?, ?)"),
                        {ctx.firmId, submitter.revision + 1, QString::fromUtf8(QJsonDocument(accepted).toJson(QJsonDocument::Compact))});
        return Reply::ok({{"valid", true}, {"errors", QJsonArray()}, {"revision", QString::number(submitter.revision + 1)}});
    }
    if (operation != u"prepare" && operation != u"validate")
        throw HttpError(400, QStringLiteral("Nepoznata operacija PPPDV2027 XML-a."));
    sql::Database& db = ctx.firmDb();
    ensureRecordTables(db);
    const QString id = ctx.bodyString(QStringLiteral("id")).trimmed();
    const StoredRecord record = requireRecord(ctx, db, QStringLiteral("PPP"), id, period);
    const ReturnData data = storedReturnData(db, id);
    // Every total of the form is a field of the data and of the XML, a return kept before its
    // totals were all written made whole from its positions (its digest stays the stored one's).
    StoredRecord whole = record;
    pdv::completeReturn(whole.document);
    const QJsonArray fields = returnFields(ctx, whole, data, submitter);
    // Gives the client the two values it must return to validate: the digest stands for the record
    // and the revision for the entries saved for its XML.
    if (operation == u"prepare")
        return Reply::ok({{"fields", fields}, {"revision", QString::number(data.revision)}, {"source_hash", recordHash(record)}});
    // The two refusals have different causes: here the return itself changed after the export was
    // opened, below someone saved other entries for the same return.
    if (ctx.bodyString(QStringLiteral("source_hash")) != recordHash(record))
        throw HttpError(409, QStringLiteral("Prijava ID %1 je u međuvremenu izmenjena na SEF-u. Otvorite izvoz ponovo.").arg(id));
    if (ctx.bodyString(QStringLiteral("revision")) != QString::number(data.revision))
        throw HttpError(409, QStringLiteral("Podaci prijave su u međuvremenu izmenjeni. Otvorite izvoz ponovo."));
    QJsonObject accepted;
    QJsonArray errors = checkValues(fields, values, attachments, accepted);
    // The positions are added up too: a base changed alone no longer matches its VAT or 1.7.
    QHash<QString, QString> positions;
    QHash<QString, QString> labels;
    const QString prefix = QStringLiteral("Pozicija.");
    for (const QJsonValue& f : fields) {
        const QString path = f.toObject().value(QStringLiteral("path")).toString();
        if (path.startsWith(prefix)) {
            // The entry is used where the user could type one, otherwise the field's own value.
            // The prefix is cut because the sums know the positions by their bare names.
            positions.insert(path.mid(prefix.size()), accepted.contains(path) ? accepted.value(path).toString()
                                                                              : jsonText(f.toObject().value(QStringLiteral("value"))));
            labels.insert(path.mid(prefix.size()), f.toObject().value(QStringLiteral("label")).toString());
        }
    }
    // 9.5 takes Appendix 2's total away: the record's own, which the return's data does not edit.
    const QHash<QString, QString> appendix =
        pdvRecordAmounts(record.document.value(QStringLiteral("Appendix2")).toObject(), QStringLiteral("Appendix2."));
    // The amounts of the appendix keep "Appendix2." in front of their names, so they join the
    // positions without replacing any of them.
    positions.insert(appendix);
    if (const std::optional<PdvRecordProblem> problem = pdv::appendixTwoProblem(whole.document))
        errors.append(QJsonObject{{"path", problem->path}, {"message", problem->message}});
    // The date is judged against the end of the return's own stored period, not the period asked
    // for.
    if (const std::optional<QString> problem =
            pdv::submissionDateProblem(accepted.value(QStringLiteral("DatumPodnosenja")).toString(), QDate::fromString(record.dateTo, Qt::ISODate)))
        errors.append(QJsonObject{{"path", "DatumPodnosenja"}, {"message", *problem}});
    QSet<QString> named; // a field whose entry is refused already is not named again
    for (const QJsonValue& e : errors)
        named.insert(e.toObject().value(QStringLiteral("path")).toString());
    // The prefix is put back so that a problem is shown at the form's field, and so that it can be
    // compared with the paths already named.
    for (const PdvRecordProblem& problem : pdvRecordProblems(QStringLiteral("PPPDV"), positions, labels))
        if (!named.contains(prefix + problem.path))
            errors.append(QJsonObject{{"path", prefix + problem.path}, {"message", problem.message}});
    // Errors are an ordinary reply with "valid" false. Nothing has been stored at this point, so
    // the client can try again with the same revision and digest.
    if (!errors.isEmpty())
        return Reply::ok({{"valid", false}, {"errors", errors}});
    // Stored just when every check has passed; the raised revision in the reply is the one to
    // quote next time.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_pdv_xml2027(id, revision, fields) VALUES(?, ?, ?)"),
               {id, data.revision + 1, QString::fromUtf8(QJsonDocument(accepted).toJson(QJsonDocument::Compact))});
    const QString pib = pdv::firmPib(ctx);
    // Built from the entries just accepted and from the record with its totals completed, so the
    // XML holds what was checked above.
    const QByteArray xml = returnXml(pib, whole, accepted, submitter, attachments);
    return Reply::ok({{"valid", true},
                      {"errors", QJsonArray()},
                      {"revision", QString::number(data.revision + 1)},
                      {"xml", QString::fromLatin1(xml.toBase64())},
                      {"filename", QStringLiteral("PPPDV2027_%1_%2_%3.xml").arg(pib, record.document.value(QStringLiteral("VatPeriodEnd")).toString(), id)}});
}

} // namespace

// Stores a record directly, without the checks of a send. It does not mark the kind as seeded, so
// the fixtures still come at the first request and leave this id alone.
void pdv::putSefRecord(sql::Database& db, const SefRecord& given, const QByteArray& analytics, const QString& analyticsFormat)
{
    // A copy, because completing the totals changes the document and the caller's record must stay
    // as it was.
    SefRecord record = given;
    if (record.kind == u"PPP")
        completeReturn(record.document);
    ensureRecordTables(db);
    sql::Transaction tx(db);
    // A record with the same kind and id is replaced and starts again at revision 1.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_pdv_sef(kind, id, date_from, date_to, revision, document) VALUES(?, ?, ?, ?, 1, ?)"),
               {record.kind, record.id, record.from.toString(Qt::ISODate), record.to.toString(Qt::ISODate),
                QString::fromUtf8(QJsonDocument(record.document).toJson(QJsonDocument::Compact))});
    // Empty analytics write nothing, and returnAnalytics then looks where it would have looked
    // before.
    if (!analytics.isEmpty())
        db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_pdv_sef_analytics(id, format, content) VALUES(?, ?, ?)"),
                   {record.id, analyticsFormat, QString::fromLatin1(analytics.toBase64())});
    tx.commit();
}

// Returns too are matched by lying within the period here, where sefListRoute asks for the exact
// dates. A caller that needs one period's return must compare the dates, as chosenReturn does.
QList<pdv::SefRecord> pdv::periodSefRecords(RequestContext& ctx, sql::Database& db, const QString& kind, const Period& period)
{
    seedRecords(ctx, db, kind);
    QList<SefRecord> out;
    // As the list gives them: every record whose own period lies within the asked one.
    for (const QStringList& r : db.query(QStringLiteral("SELECT id, date_from, date_to, document FROM _zuv_pdv_sef WHERE kind = ? "
                                                        "AND date_from >= ? AND date_to <= ? ORDER BY CAST(id AS INTEGER)"),
                                         {kind, period.dateFrom(), period.dateTo()}))
        out.append({kind, r[0], QDate::fromString(r[1], Qt::ISODate), QDate::fromString(r[2], Qt::ISODate),
                    QJsonDocument::fromJson(r[3].toUtf8()).object()});
    return out;
}

ZUV_SERVER_ROUTES(fin_pdv_sef)
{
    routes.post(QStringLiteral("/fin/pdv/sef-input-csv"), Access::Firm, inputCsvRoute);
    routes.post(QStringLiteral("/fin/pdv/sef-list"), Access::Firm, sefListRoute);
    routes.post(QStringLiteral("/fin/pdv/sef-detail"), Access::Firm, sefDetailRoute);
    routes.post(QStringLiteral("/fin/pdv/sef-template"), Access::Firm, sefTemplateRoute);
    routes.post(QStringLiteral("/fin/pdv/sef-update-prepare"), Access::Firm, sefUpdatePrepareRoute);
    // A new record and a correction share one handler; the flag decides between taking a new id
    // and merging into a stored record.
    routes.post(QStringLiteral("/fin/pdv/sef-save"), Access::Firm, [](RequestContext& ctx) { return sefSaveRoute(ctx, false); });
    routes.post(QStringLiteral("/fin/pdv/sef-update"), Access::Firm, [](RequestContext& ctx) { return sefSaveRoute(ctx, true); });
    routes.post(QStringLiteral("/fin/pdv/xml2027"), Access::Firm, xml2027Route);
    routes.post(QStringLiteral("/fin/pdv/archive-data"), Access::Firm, archiveDataRoute);
}

} // namespace zuv::appserver
