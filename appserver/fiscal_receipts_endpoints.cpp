// Received fiscal receipts of a firm and year: stored with their file, listed whole for the
// duplicate check, deleted, linked to the year's e-invoices; and the verification of a receipt's
// link with the parser of the tax authority's verification page.

#include "platform/sql/sifarnik_schema.h"
#include "appserver/demo_work_data.h"
#include "appserver/request_context.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUrl>
#include <QUrlQuery>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Columns of the receipt table, in the order /fisk/schema lists them.
const char* const kColumns[][2] = {{"pfr", "C"},          {"broj_racuna", "C"}, {"datum", "C"},
                                   {"pib_prodavca", "C"}, {"naziv_prodavca", "C"}, {"iznos", "N"},
                                   {"link", "C"},         {"file_type", "C"},    {"file_content", "M"},
                                   {"data", "M"},         {"created_by", "C"},   {"created_at", "C"}};

// Each route that reads or writes receipts calls this first, because any of them may be the first
// to touch that year's database. An existing table is left as it is, so a new column added here
// does not reach databases that already have the table.
void createReceiptTable(zuv::sql::Database& db)
{
    // The primary key on pfr allows one row per receipt number in a database. The amount is kept
    // as text, as it was sent, although /fisk/schema gives it type N. The _rev column is not in
    // kColumns, so no reply built from that list shows it.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS fisk_racuni(pfr TEXT PRIMARY KEY, broj_racuna TEXT NOT NULL DEFAULT '', "
        "datum TEXT NOT NULL DEFAULT '', pib_prodavca TEXT NOT NULL DEFAULT '', naziv_prodavca TEXT NOT NULL DEFAULT '', "
        "iznos TEXT NOT NULL DEFAULT '', link TEXT NOT NULL DEFAULT '', file_type TEXT NOT NULL DEFAULT '', "
        "file_content TEXT NOT NULL DEFAULT '', data TEXT NOT NULL DEFAULT '{}', created_by TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL DEFAULT '', _rev INTEGER NOT NULL DEFAULT 0)"));
}

// Guards the routes that only read receipts, /fisk/erac-state among them although it is a POST.
// Saving and deleting ask ctx.requireWritable for the same letter instead.
void requireFiscalApp(const RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'x'))
        throw HttpError(403, QStringLiteral("Nemate pravo na fiskalne račune ove firme."));
}

// Returns the trimmed number, and callers must go on with that result, since it is the key they
// store and look up. The form is wider than the one the page parser demands: "abc-1" passes here
// but would not be found on a page. Letter case is kept, so "abc-1" and "ABC-1" are two different
// receipts.
QString checkedPfr(const QString& pfr)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9-]{1,64}$"));
    const QString p = pfr.trimmed();
    if (p.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje broj fiskalnog računa (pfr)."));
    if (!pattern.match(p).hasMatch())
        throw HttpError(400, QStringLiteral("Broj fiskalnog računa nije ispravan."));
    return p;
}

// The values in r must come from a query over selectColumns(), because value i is named after
// kColumns[i] by position alone. The file_content column is selected but left out of the row;
// /fisk/file is the route that reads it.
QJsonObject receiptRow(RequestContext& ctx, const QStringList& r)
{
    QJsonObject row{{"firm_id", ctx.firmId}, {"pos_god", ctx.posGod}};
    for (int i = 0; i < r.size(); ++i) {
        const QString name = QString::fromLatin1(kColumns[i][0]);
        // The column holds JSON as text, so it is parsed back and the client gets an object, not a
        // quoted string. Text that is not a JSON object comes out as an empty object.
        if (name == u"data")
            row.insert(name, QJsonDocument::fromJson(r[i].toUtf8()).object());
        else if (name != u"file_content")
            row.insert(name, r[i]);
    }
    return row;
}

// The names come only from kColumns, so the text put into the SELECT holds nothing from the
// request. A column added to kColumns must also exist in the table, or every query built from this
// list fails.
QString selectColumns()
{
    QStringList names;
    for (const auto& c : kColumns)
        names.append(QString::fromLatin1(c[0]));
    return names.join(u',');
}

// The firm's name and tax number are in the central database, not in the firm's own. An unknown
// firm gives an empty object, and the list route then adds nothing to its rows.
QJsonObject firmIdentity(RequestContext& ctx)
{
    const auto f = ctx.server.central().query(QStringLiteral("SELECT naziv, pib FROM firms WHERE firm_id = ?"), {ctx.firmId});
    return f.isEmpty() ? QJsonObject{} : QJsonObject{{"firm_naziv", f[0][0]}, {"firm_pib", f[0][1]}};
}

// E-invoices of the year whose number is the receipt's invoice number.
QJsonArray eracRowsOf(zuv::sql::Database& db, const QString& invoiceNumber)
{
    // An empty number must stop here, since the query would otherwise match every e-invoice whose
    // brdok is blank. Only the column is trimmed in the query, so the caller has to pass a number
    // that is already trimmed.
    QJsonArray out;
    if (invoiceNumber.isEmpty())
        return out;
    for (const QStringList& r : db.query(QStringLiteral("SELECT id, brdok, naziv, iznos, status FROM erac WHERE trim(brdok) = ?"),
                                         {invoiceNumber}))
        out.append(QJsonObject{{"sef_id", r[0]}, {"broj", r[1]}, {"partner", r[2]}, {"iznos", r[3]}, {"status", r[4]}});
    return out;
}

// What the tax authority's verification page shows: every element with an id and its text up to
// the next tag. One pass over the page, so that no page can make the parser slow.
QJsonObject parseVerificationPage(const QString& html)
{
    // Two groups of eight capitals or digits and then a run of digits, as in
    // X7K2M9P4-X7K2M9P4-1021. The anchors make the whole text of an element match, so a number
    // inside a longer sentence does not count.
    static const QRegularExpression pfrPattern(QStringLiteral("^[A-Z0-9]{8}-[A-Z0-9]{8}-[0-9]+$"));
    QJsonObject data;
    QString pfr;
    qsizetype at = html.indexOf(u'<');
    // For <span id="total">100,00</span> the tag starts at 0 and ends at 16, the id is read from
    // 10 to 15 and the value from 17 up to the next tag at 23, which stores total = 100,00. Each
    // turn continues at a '<' behind the current '>', so the position only moves forward and the
    // loop must end.
    while (at >= 0) {
        const qsizetype end = html.indexOf(u'>', at);
        // A tag that is never closed ends the scan, and what was collected before it is kept.
        if (end < 0)
            break;
        const QStringView tag = QStringView(html).mid(at, end - at);
        const qsizetype next = html.indexOf(u'<', end);
        // The leading space keeps data-id=" from being taken for an id. Only lower-case id with
        // double quotes is recognised.
        qsizetype idAt = tag.indexOf(u" id=\"");
        if (idAt >= 0) {
            idAt += 5;
            const qsizetype idEnd = tag.indexOf(u'"', idAt);
            // The text runs to the next tag of any kind, or to the end of the page when none
            // follows. In <p id="a">x<b>y</b></p> the value is therefore just x. Entities such as
            // &amp; are not decoded.
            const QString value = html.mid(end + 1, (next < 0 ? html.size() : next) - end - 1).trimmed();
            // idEnd is -1 when the closing quote is missing and equals idAt when the id is empty;
            // both are skipped. Skipping empty texts keeps a later empty element from wiping out a
            // value already read under the same id, while a later element with text does replace
            // it.
            if (idEnd > idAt && !value.isEmpty()) {
                data.insert(tag.mid(idAt, idEnd - idAt).toString(), value);
                // The number is recognised by its form, whatever the element's id is, and the
                // first match on the page is kept.
                if (pfr.isEmpty() && pfrPattern.match(value).hasMatch())
                    pfr = value;
            }
        }
        at = next;
    }
    // Finding a number is the only test for a receipt. The texts collected under "data" are
    // returned in either case, and broj_racuna repeats the number.
    const bool exists = !pfr.isEmpty();
    QJsonObject reply{{"ok", exists}, {"exists", exists}, {"data", data}, {"pfr", pfr}, {"broj_racuna", pfr}};
    if (!exists)
        reply.insert(QStringLiteral("error"), QStringLiteral("Stranica ne sadrži podatke fiskalnog računa."));
    return reply;
}

// Looks only at the form of the link and fetches nothing. It must be https with a host and a
// query, and without a user name or password before the host.
bool verificationLink(const QString& link)
{
    const QUrl url(link.trimmed(), QUrl::StrictMode);
    return url.isValid() && url.scheme() == u"https" && !url.host().isEmpty() && url.hasQuery() && url.userInfo().isEmpty();
}

} // namespace

// Can be run again on the same database: INSERT OR IGNORE leaves a receipt whose number is already
// there unchanged, including any edits to it.
void zuv::appserver::addDemoFiscalReceipts(sql::Database& db)
{
    createReceiptTable(db);
    const char* const receipts[][5] = {
        {"X7K2M9P4-X7K2M9P4-1021", "2026-01-14", "108200006", "Agro Bačka d.o.o.", "3480.00"},
        {"Q3W8E5R1-Q3W8E5R1-2210", "2026-02-03", "109071099", "IT Rešenja d.o.o.", "12600.00"},
    };
    sql::Transaction tx(db);
    // Both rows carry one revision, taken inside the transaction that inserts them.
    const qint64 rev = ServerState::nextRevision(db);
    for (const auto& r : receipts) {
        const QJsonObject data{{"pfr", r[0]}, {"datum", r[1]}, {"pib_prodavca", r[2]}, {"naziv_prodavca", r[3]}, {"iznos", r[4]}};
        db.execute(QStringLiteral("INSERT OR IGNORE INTO fisk_racuni(pfr, broj_racuna, datum, pib_prodavca, naziv_prodavca, iznos, "
                                  "file_type, file_content, data, created_by, created_at, _rev) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {QString::fromUtf8(r[0]), QString::fromUtf8(r[0]), QString::fromUtf8(r[1]), QString::fromUtf8(r[2]),
                    QString::fromUtf8(r[3]), QString::fromUtf8(r[4]), QStringLiteral("text"),
                    QStringLiteral("Ukupan iznos: ") + QString::fromUtf8(r[4]),
                    QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)), QStringLiteral("demo"),
                    QString::fromUtf8(r[1]) + QStringLiteral("T09:00:00Z"), rev});
    }
    tx.commit();
}

ZUV_SERVER_ROUTES(fiscal_receipts)
{
    routes.get(QStringLiteral("/fisk/list"), Access::Firm, [](RequestContext& ctx) {
        requireFiscalApp(ctx);
        zuv::sql::Database& db = ctx.firmDb();
        createReceiptTable(db);
        // This number is a filter and does not go through checkedPfr. An empty text makes the
        // first condition of the query true for every row and lists the whole year; any other text
        // returns the one receipt with that key, or an empty list instead of an error.
        const QString pfr = ctx.query(QStringLiteral("pfr")).trimmed();
        const QJsonObject firm = firmIdentity(ctx);
        QJsonArray rows;
        // The whole answer in one reply: the duplicate check must see every receipt.
        for (const QStringList& r : db.query(QStringLiteral("SELECT %1 FROM fisk_racuni WHERE ? = '' OR pfr = ? ORDER BY datum, pfr")
                                                 .arg(selectColumns()),
                                             {pfr, pfr})) {
            QJsonObject row = receiptRow(ctx, r);
            // The firm's data is the same for the whole list, so it is read once before the loop
            // and copied into each row.
            for (auto it = firm.begin(); it != firm.end(); ++it)
                row.insert(it.key(), it.value());
            rows.append(row);
        }
        return Reply::ok({{"rows", rows}, {"count", rows.size()}, {"complete", true}});
    });

    routes.post(QStringLiteral("/fisk/save"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("x"));
        const QJsonObject data = ctx.body().value(QStringLiteral("data")).toObject();
        const QString pfr = checkedPfr(zuv::sifarnik::jsonText(data.value(QStringLiteral("pfr"))));
        zuv::sql::Database& db = ctx.firmDb();
        createReceiptTable(db);
        // Checked beforehand so that the client gets a 409 naming the receipt. The primary key
        // still refuses a second row if another save comes in between.
        if (!db.scalar(QStringLiteral("SELECT 1 FROM fisk_racuni WHERE pfr = ?"), {pfr}).isNull())
            throw HttpError(409, QStringLiteral("Fiskalni račun ") + pfr + QStringLiteral(" je već sačuvan u ovoj firmi."));
        // The separate columns are trimmed, while the data column stores the client's object
        // whole. The trimming matters for broj_racuna, which eracRowsOf compares exactly as
        // passed.
        const auto field = [&](const char* key) { return zuv::sifarnik::jsonText(data.value(QLatin1StringView(key))).trimmed(); };
        const QString content = zuv::sifarnik::jsonText(data.value(QStringLiteral("file_content")));
        // The first non-blank character decides: "  <Racun/>" is stored as xml, while "Ukupan
        // iznos: 3480.00" and an empty file are text. /fisk/file depends on this value when it
        // chooses its kind of answer.
        const QString type = content.trimmed().startsWith(u'<') ? QStringLiteral("xml") : QStringLiteral("text");
        // Without an invoice number of its own the receipt goes under its pfr, so the column is
        // not left empty and the e-invoice lookup has something to compare.
        const QString number = field("broj_racuna").isEmpty() ? pfr : field("broj_racuna");
        zuv::sql::Transaction tx(db);
        const qint64 rev = ServerState::nextRevision(db);
        db.execute(QStringLiteral("INSERT INTO fisk_racuni(pfr, broj_racuna, datum, pib_prodavca, naziv_prodavca, iznos, link, "
                                  "file_type, file_content, data, created_by, created_at, _rev) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"),
                   {pfr, number, field("datum"), field("pib_prodavca"), field("naziv_prodavca"), field("iznos"), field("link"),
                    type, content, QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)),
                    ctx.userId + u'/' + ctx.operId, QDateTime::currentDateTimeUtc().toString(Qt::ISODate), rev});
        tx.commit();
        // The row is read back after the commit so that the client gets it in the form /fisk/list
        // builds, only without the firm's name and tax number. The insert has succeeded by now, so
        // stored[0] exists.
        const auto stored = db.query(QStringLiteral("SELECT %1 FROM fisk_racuni WHERE pfr = ?").arg(selectColumns()), {pfr});
        return Reply::ok({{"row", receiptRow(ctx, stored[0])}, {"erac_rows", eracRowsOf(db, number)},
                          {"file_content", content}, {"pfr", pfr}, {"broj_racuna", number}});
    });

    routes.post(QStringLiteral("/fisk/delete"), Access::Firm, [](RequestContext& ctx) {
        ctx.requireWritable(QStringLiteral("x"));
        // A pfr sent as a JSON number reads as empty text here and is refused with 400.
        const QString pfr = checkedPfr(ctx.body().value(QStringLiteral("pfr")).toString());
        zuv::sql::Database& db = ctx.firmDb();
        createReceiptTable(db);
        // The number of deleted rows tells whether the receipt existed, so no query is needed
        // beforehand. Deleting the same receipt twice answers 404 the second time.
        if (db.execute(QStringLiteral("DELETE FROM fisk_racuni WHERE pfr = ?"), {pfr}) == 0)
            throw HttpError(404, QStringLiteral("Fiskalni račun ") + pfr + QStringLiteral(" ne postoji."));
        return Reply::ok({{"pfr", pfr}, {"deleted", true}});
    });

    routes.get(QStringLiteral("/fisk/file"), Access::Firm, [](RequestContext& ctx) {
        requireFiscalApp(ctx);
        const QString pfr = checkedPfr(ctx.query(QStringLiteral("pfr")));
        zuv::sql::Database& db = ctx.firmDb();
        createReceiptTable(db);
        const auto rows = db.query(QStringLiteral("SELECT file_type, file_content FROM fisk_racuni WHERE pfr = ?"), {pfr});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Fiskalni račun ") + pfr + QStringLiteral(" ne postoji."));
        // Only the literal text "true" asks for the raw file; "1" does not. A receipt stored as
        // text is answered as JSON even then.
        if (ctx.query(QStringLiteral("prefer_xml")) == u"true" && rows[0][0] == u"xml")
            return Reply::raw(200, rows[0][1].toUtf8(), "application/xml; charset=utf-8");
        return Reply::ok({{"pfr", pfr}, {"type", rows[0][0]}, {"content", rows[0][1]}});
    });

    // Answers from kColumns alone and opens no database, so it does not need the receipt table to
    // exist.
    routes.get(QStringLiteral("/fisk/schema"), Access::FirmAnyYear, [](RequestContext& ctx) {
        requireFiscalApp(ctx);
        QJsonArray columns;
        for (const auto& c : kColumns)
            columns.append(QJsonObject{{"name", QString::fromLatin1(c[0])}, {"type", QString::fromLatin1(c[1])}});
        return Reply::ok({{"table", "fisk_racuni"}, {"columns", columns}});
    });

    // Which receipts of the year have an e-invoice: the whole state at once.
    routes.post(QStringLiteral("/fisk/erac-state"), Access::Firm, [](RequestContext& ctx) {
        requireFiscalApp(ctx);
        zuv::sql::Database& db = ctx.firmDb();
        createReceiptTable(db);
        QJsonArray rows;
        int receipts = 0;
        for (const QStringList& r : db.query(QStringLiteral("SELECT pfr, broj_racuna FROM fisk_racuni ORDER BY pfr"))) {
            // Counts every receipt, also those without an e-invoice. With two receipts of which
            // one is matched, fisk_rows is 2 and rows has one entry.
            ++receipts;
            const QJsonArray erac = eracRowsOf(db, r[1]);
            if (!erac.isEmpty())
                rows.append(QJsonObject{{"pfr", r[0]}, {"broj_racuna", r[1]}, {"erac", erac}});
        }
        // The answer is a full state and not a list of changes, which is why "deleted" is always
        // empty.
        return Reply::ok({{"complete", true}, {"rows", rows}, {"fisk_rows", receipts}, {"deleted", QJsonArray()}});
    });

    // The stand-in server has no way to the tax authority's system: a well-formed link is answered
    // as unreachable, so that the client reads the page itself and sends it to the parser below.
    routes.get(QStringLiteral("/utility/fisk/verify"), Access::Public, [](RequestContext& ctx) {
        const QString link = ctx.query(QStringLiteral("url"));
        if (!verificationLink(link))
            return Reply::json({{"ok", false}, {"exists", false}, {"error", "Link nije ispravan link za proveru fiskalnog računa."}});
        return Reply::json({{"ok", false}, {"exists", false}, {"error", "TaxCore sistem nije dostupan (connection timed out)."}});
    });

    routes.post(QStringLiteral("/utility/fisk/parse-html"), Access::Public, [](RequestContext& ctx) {
        const QJsonObject& b = ctx.body();
        const QString html = b.value(QStringLiteral("html")).toString();
        // The limit counts the UTF-16 units of the decoded text, not the bytes of the request.
        // Exactly 2,097,152 still passes.
        if (html.size() > 2 * 1024 * 1024)
            throw HttpError(413, QStringLiteral("Stranica računa je prevelika."));
        // The page is only read here; its link is the client's and comes back as it was sent.
        if (b.value(QStringLiteral("url")).toString().trimmed().isEmpty())
            throw HttpError(400, QStringLiteral("Nedostaje link računa."));
        QJsonObject reply = parseVerificationPage(html);
        // The page's own ids lie under "data", so an element with the id "url" cannot collide with
        // this member.
        reply.insert(QStringLiteral("url"), b.value(QStringLiteral("url")).toString().trimmed());
        return Reply::json(reply);
    });
}
