// The e-invoice side of a legacy report run: the document session its e-invoice functions open
// ("document-capability" with application "e"), the files it stages, the invoice it has the
// workstation build (the "invoice_generate" question) and the drafts that come of it. Sessions
// belong to the caller's token, firm and year and end after ten minutes without a keep-alive.

#include "appserver/erac/erac_document_session.h"
#include "appserver/erac/erac_draft_request.h"
#include "appserver/erac/erac_register.h"
#include "appserver/erac/erac_ubl_schema.h"

#include "appserver/http/endpoint_support.h"
#include "appserver/http/password_hash.h"
#include "erac/erac_encoding.h"
#include "erac/sef_invoice_figures.h"
#include "erac/sef_invoice_xml.h"
#include "legacy/data/zuv_codec.h"
#include "legacy/data/zuv_cmd_local_tables.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_number.h"
#include "reports/host/zuv_local_condition.h"
#include "platform/zuv_xml_depth.h"

#include <pugixml.hpp>

#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Nothing runs on a timer: idle sessions are removed when the next document request of the same
// firm database arrives. The limit counts from the last use, not from the opening.
constexpr qint64 kIdleSeconds = 600;
// The staging limits count decoded bytes, not the longer base64 text that is stored. 8388608 is 8
// * 1024 * 1024, the 8 MiB named in the refusal message, so the number and the message must change
// together.
constexpr qsizetype kMaxStagedFile = 8388608;
constexpr qsizetype kMaxStagedTotal = 16777216;
constexpr int kMaxStagedFiles = 64;
// Also a decoded size. answerQuestion derives the longest acceptable base64 text from it before
// decoding anything.
constexpr qsizetype kMaxXmlBytes = 52428800;

// The run variables createXml lets through to the preparation request. It upper-cases a name
// before looking it up here, so entries must be in upper case. A variable that is not listed is
// dropped without an error.
const QStringList kPreparationKeys{QStringLiteral("_LINO"), QStringLiteral("_NKURS"), QStringLiteral("_CVAL"),
    QStringLiteral("_CPRAVILA"), QStringLiteral("SP_USERNO"), QStringLiteral("G_MATBR"), QStringLiteral("PP_MB"),
    QStringLiteral("APORKAT"), QStringLiteral("_ARES_")};

void createTables(sql::Database& db)
{
    ensureEracDocumentTables(db);
}

} // namespace

// Runs at the start of document requests and of the draft routes, so it must stay repeatable. IF
// NOT EXISTS leaves an existing table as it is: a column added to this text does not reach a
// database that already has the table. An empty pending means no open question, staged bytes are
// base64 text beside their decoded size, and auto 0 marks a draft without a register record.
void zuv::appserver::ensureEracDocumentTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zuv_erac_sessions(session TEXT PRIMARY KEY, token_hash TEXT NOT NULL, "
        "pos_god TEXT NOT NULL, last_seen INTEGER NOT NULL, pending TEXT NOT NULL DEFAULT '');"
        "CREATE TABLE IF NOT EXISTS _zuv_erac_staged(session TEXT NOT NULL, name TEXT NOT NULL, "
        "bytes TEXT NOT NULL, size INTEGER NOT NULL, edited INTEGER NOT NULL DEFAULT 0, PRIMARY KEY(session, name));"
        "CREATE TABLE IF NOT EXISTS _zuv_erac_drafts(filename TEXT PRIMARY KEY, xml TEXT NOT NULL, "
        "sha256 TEXT NOT NULL, pib TEXT NOT NULL DEFAULT '', naziv TEXT NOT NULL DEFAULT '', "
        "created_at TEXT NOT NULL, created_by TEXT NOT NULL, auto INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS _zuv_erac_doc_terms(vrsta TEXT NOT NULL, sifoj TEXT NOT NULL, broj TEXT NOT NULL, "
        "cccode TEXT NOT NULL DEFAULT '380', valuta TEXT NOT NULL DEFAULT 'RSD', kurs TEXT NOT NULL DEFAULT '', "
        "avans_vrsta TEXT NOT NULL DEFAULT '', avans_sifoj TEXT NOT NULL DEFAULT '', avans_broj TEXT NOT NULL DEFAULT '', "
        "prilog TEXT NOT NULL DEFAULT '', prilog_bytes TEXT NOT NULL DEFAULT '', PRIMARY KEY(vrsta, sifoj, broj));"));
}

namespace {

qint64 now()
{
    return QDateTime::currentSecsSinceEpoch();
}

// Staged files go first, because the subquery finds them through the session rows that the second
// statement deletes. In the other order they would stay behind with no session to lead to them.
// Drafts are not tied to a session and are kept.
void dropIdleSessions(sql::Database& db)
{
    // Taken once so that both statements use the same cutoff. At 10000 the limit is 9400: a
    // session last seen at 9400 stays, one last seen at 9399 goes.
    const qint64 limit = now() - kIdleSeconds;
    db.execute(QStringLiteral("DELETE FROM _zuv_erac_staged WHERE session IN "
                              "(SELECT session FROM _zuv_erac_sessions WHERE last_seen < ?)"),
        {limit});
    db.execute(QStringLiteral("DELETE FROM _zuv_erac_sessions WHERE last_seen < ?"), {limit});
}

// Covers reading only. The calls that stage a file, ask for an invoice or accept an answer also
// demand write permission through ctx.requireWritable.
void requireEracRead(const RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'e'))
        throw HttpError(403, QStringLiteral("Operater nema pravo pristupa eRačuna"));
}

// The session named by the body, when it belongs to this caller, firm and year; its keep-alive is
// renewed by every use.
QString requireSession(RequestContext& ctx, sql::Database& db, const QJsonObject& body)
{
    const QString session = body.value(QStringLiteral("session")).toString();
    const auto rows = db.query(QStringLiteral("SELECT token_hash, pos_god FROM _zuv_erac_sessions WHERE session = ?"),
        {session});
    // An unknown, expired or foreign session gets the same answer, so the caller learns nothing
    // about sessions of others. The emptiness test on rows must come before rows[0] is read. The
    // table holds the token's hash, so the caller's token is hashed for the comparison.
    if (session.isEmpty() || rows.isEmpty() || rows[0][0] != hashToken(ctx.token) || rows[0][1] != ctx.posGod)
        throw HttpError(410, QStringLiteral("Sesija servisa dokumenta je istekla. Pokrenite obradu ponovo."));
    db.execute(QStringLiteral("UPDATE _zuv_erac_sessions SET last_seen = ? WHERE session = ?"), {now(), session});
    return session;
}

// SEF's test environment for a firm that says so in its settings, else production.
QString serviceOf(RequestContext& ctx)
{
    sql::Database& db = ctx.firmDb();
    const bool table = !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = '_zuv_settings'"))
                            .isEmpty();
    // A firm database without the settings table counts as production. Without this test the query
    // below would fail on the missing table.
    if (!table)
        return QStringLiteral("SEF");
    const QString value = db.scalar(
        QStringLiteral("SELECT vrednost FROM _zuv_settings WHERE apl = 'erac' AND kljuc = 'erac_demo'"));
    // The setting is accepted as a JSON string "1" with its quotes, as a bare 1 or as true. Any
    // other value, or no row at all, means production.
    return value == u"\"1\"" || value == u"1" || value == u"true" ? QStringLiteral("SEFD") : QStringLiteral("SEF");
}

// Trimmed because answerQuestion compares it character for character with the supplier's
// EndpointID in the XML.
QString firmPib(RequestContext& ctx)
{
    return ctx.server.central().scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId}).trimmed();
}

// Key parts may arrive as JSON numbers or as texts: 12 and " 12 " both become "12". A missing part
// becomes an empty text, which then simply matches no ordinary document.
QString keyText(const QJsonObject& document, const char* name)
{
    const QJsonValue v = document.value(QLatin1String(name));
    return (v.isDouble() ? QString::number(v.toInteger()) : v.toString()).trimmed();
}

bool hasTable(sql::Database& db, const char* name)
{
    return !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?"), {QLatin1String(name)})
                .isEmpty();
}

// The number travels as text inside the object, so its decimals do not pass through a binary
// floating-point value.
QJsonObject numberValue(const ZuvNumber& n)
{
    return {{"$number", n.toString()}};
}

// An advance invoice as the final invoice names it: its number, its date and its tax bases per
// rate, worked out from its items as the goods document computes them.
QJsonArray advanceRow(sql::Database& db, const QString& vrsta, const QString& sifoj, const QString& broj)
{
    // An empty array is the answer for "no such advance", here and when the header is not found.
    // publishTerms tests for it and then leaves ERAC_AVANS as the empty list.
    if (!hasTable(db, "rob_dokumenti") || !hasTable(db, "rob_stavke"))
        return {};
    const auto head = db.query(QStringLiteral("SELECT brdok, datum FROM rob_dokumenti WHERE TRIM(vrsta) = ? AND TRIM(sifoj) = ? "
                                              "AND TRIM(broj) = ?"),
        {vrsta, sifoj, broj});
    if (head.isEmpty())
        return {};
    // A list rather than a map, so the rates keep the order in which the items first mention them.
    // The key is the rate as text with two decimals, which puts 20 and 20.00 in one group.
    QList<std::pair<QString, std::pair<ZuvNumber, ZuvNumber>>> bases;
    const ZuvNumber hundred = ZuvNumber::fromInt(100);
    for (const QStringList& item : db.query(QStringLiteral("SELECT kolicina, cena, rabat, porez FROM rob_stavke WHERE TRIM(vrsta) = ? "
                                                           "AND TRIM(sifoj) = ? AND TRIM(broj) = ? ORDER BY rbr"),
             {vrsta, sifoj, broj})) {
        // Each step is rounded to two places per item. Quantity 3 at price 40 gives gross 120.00,
        // a 10 percent discount takes off 12.00, net is 108.00, and at rate 20 the tax is 21.60.
        const ZuvNumber gross = (ZuvNumber::parse(item[0]) * ZuvNumber::parse(item[1])).round(2);
        const ZuvNumber net = gross - (gross * ZuvNumber::parse(item[2]) / hundred).round(2);
        const ZuvNumber rate = ZuvNumber::parse(item[3]);
        auto at = std::find_if(bases.begin(), bases.end(), [&](const auto& b) { return b.first == rate.fixed(2); });
        if (at == bases.end())
            at = bases.insert(bases.end(), {rate.fixed(2), {ZuvNumber(), ZuvNumber()}});
        at->second.first = at->second.first + net;
        // The tax is rounded per item and then summed, which can differ from the tax on the summed
        // base. Two items of net 0.12 at 20 percent give 0.02 + 0.02 = 0.04, while 0.24 taken at
        // once would give 0.05.
        at->second.second = at->second.second + (net * rate / hundred).round(2);
    }
    QJsonArray rows;
    for (const auto& [rate, amounts] : bases)
        rows.append(QJsonArray{numberValue(amounts.first), numberValue(ZuvNumber::parse(rate)), numberValue(amounts.second),
            QStringLiteral("S")});
    // Cutting to ten characters drops a time part, so "2024-03-05 00:00:00" reads as 2024-03-05. A
    // date that cannot be read is sent as null instead of failing the run.
    const QDate date = QDate::fromString(head[0][1].left(10), Qt::ISODate);
    return QJsonArray{head[0][0].trimmed(), QJsonObject{{"$date", date.isValid() ? QJsonValue(date.toString(Qt::ISODate)) : QJsonValue()}},
        rows};
}

// The e-invoice terms the firm keeps for the run's goods document (its invoice kind, currency and
// rate, the advance it uses up, its attachment): published to the run as its variables, the
// attachment handed over as a work file of the run.
void publishTerms(sql::Database& db, const QJsonObject& document, QJsonObject& published, QJsonArray& files)
{
    // The key columns are compared as stored, without TRIM, while keyText trims the document's
    // side. Rows of this table therefore need trimmed keys to be found.
    const auto rows = db.query(QStringLiteral("SELECT cccode, valuta, kurs, avans_vrsta, avans_sifoj, avans_broj, prilog, prilog_bytes "
                                              "FROM _zuv_erac_doc_terms WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
        {keyText(document, "vrsta"), keyText(document, "sifoj"), keyText(document, "broj")});
    // The currency choice is published only for a foreign-currency document: a session opened in
    // the middle of a run must not undo the choice its program made.
    published.insert(QStringLiteral("ERAC_CCCODE"), rows.isEmpty() ? QStringLiteral("380") : rows[0][0]);
    // Both are published even when the firm keeps no terms for the document, so the run finds them
    // defined and empty.
    published.insert(QStringLiteral("ERAC_AVANS"), QJsonArray());
    published.insert(QStringLiteral("ERAC_PRILOG"), QString());
    if (rows.isEmpty())
        return;
    const QStringList& terms = rows[0];
    // A foreign currency counts only together with a rate. EUR with an empty kurs publishes none
    // of the three variables, which leaves the run's own choice in place.
    if (terms[1] != u"RSD" && !terms[2].isEmpty()) {
        published.insert(QStringLiteral("_LINO"), true);
        published.insert(QStringLiteral("_CVAL"), terms[1]);
        published.insert(QStringLiteral("_NKURS"), QJsonObject{{"$number", terms[2]}});
    }
    // The advance is looked up only when its number is filled in; its kind and unit alone name no
    // document.
    if (!terms[5].isEmpty()) {
        const QJsonArray advance = advanceRow(db, terms[3], terms[4], terms[5]);
        // ERAC_AVANS is a list of advances, here with one element that is itself an array. The
        // explicit QJsonValue keeps that nesting: with a bare QJsonArray in the braces the
        // compiler could copy the array instead of wrapping it.
        if (!advance.isEmpty())
            published.insert(QStringLiteral("ERAC_AVANS"), QJsonArray{QJsonValue(advance)});
    }
    if (!terms[6].isEmpty()) {
        published.insert(QStringLiteral("ERAC_PRILOG"), terms[6]);
        files.append(QJsonObject{{"name", terms[6]}, {"bytes", terms[7]}});
    }
}

// The workspace is taken by value because its file list may gain the attachment from the
// document's terms. The caller's object stays unchanged.
Reply openSession(RequestContext& ctx, sql::Database& db, const QJsonObject& body, QJsonObject workspace)
{
    requireEracRead(ctx);
    const QString session = randomToken(16);
    // Only the hash of the token is written. requireSession later hashes the caller's token again
    // and compares, so a session cannot be used with another token even if its name is known.
    db.execute(QStringLiteral("INSERT INTO _zuv_erac_sessions(session, token_hash, pos_god, last_seen) VALUES(?,?,?,?)"),
        {session, hashToken(ctx.token), ctx.posGod, now()});
    const auto oper = ctx.server.central().query(
        QStringLiteral("SELECT fullname, email FROM operators WHERE user_id = ? AND oper_id = ?"), {ctx.userId, ctx.operId});
    // The folders are relative names per firm and year, for example ERAC/<firm>/<year>/XML. They
    // are only put in the reply; no folder is created here.
    const QString base = QStringLiteral("ERAC/%1/%2/").arg(ctx.firmId, ctx.posGod);
    QJsonArray paths;
    for (const char* folder : {"XML", "PDF", "PRILOZI", "ULAZ", "IZLAZ", "ARHIVA", "TEMP"})
        paths.append(base + QLatin1String(folder));
    // An operator who is not found in the central database does not stop the opening: the full
    // name and e-mail are sent as empty texts.
    const QJsonObject config{{"service", serviceOf(ctx)}, {"paths", paths},
        {"user_parameters", QJsonArray{oper.isEmpty() ? QString() : oper[0][0], ctx.operId, oper.isEmpty() ? QString() : oper[0][1]}},
        {"per_user_prepare", false}};
    const QString mb = ctx.server.central().scalar(QStringLiteral("SELECT mb FROM firms WHERE firm_id = ?"), {ctx.firmId});
    QJsonObject published{{"G_MATBR", mb.trimmed()}, {"G_PIB", firmPib(ctx)}};
    QJsonArray files = workspace.value(QStringLiteral("files")).toArray();
    publishTerms(db, body.value(QStringLiteral("document")).toObject(), published, files);
    // An empty workspace stays an empty object in the reply; a file list is written back only into
    // one that already has content.
    if (!workspace.isEmpty())
        workspace.insert(QStringLiteral("files"), files);
    return Reply::ok({{"session", session}, {"config", config}, {"public", published}, {"workspace", workspace}});
}

// A legacy value as a typed value of the preparation request; objects have no such form.
QJsonObject typedOf(const ZuvValue& value, const QString& name)
{
    // Arrays are converted by recursion, so an object nested at any depth ends in the 400 below.
    // The name is passed down only to say in that error which property was at fault.
    switch (value.kind()) {
    case ZuvKind::Nil:
        return {{"type", "nil"}};
    case ZuvKind::Logical:
        return {{"type", "bool"}, {"value", value.logical()}};
    case ZuvKind::Text:
        return {{"type", "text"}, {"value", value.text()}};
    case ZuvKind::Number:
        // The digits are taken from zuvEncode, so a number has the same text here as in every
        // other encoded legacy value.
        return {{"type", "number"}, {"value", zuvEncode(value).toObject().value(QStringLiteral("$number"))}};
    case ZuvKind::Date:
        return {{"type", "date"}, {"value", zuvEncode(value).toObject().value(QStringLiteral("$date"))}};
    // An empty date keeps the type "date" with a null value, which sets it apart from nil, where
    // no type is known.
    case ZuvKind::EmptyDate:
        return {{"type", "date"}, {"value", QJsonValue::Null}};
    case ZuvKind::Array: {
        QJsonArray items;
        for (const ZuvValue& item : value.array()->items)
            items.append(typedOf(item, name));
        return {{"type", "array"}, {"value", items}};
    }
    default:
        throw HttpError(400, QStringLiteral("Neispravan podatak eRačuna: ") + name);
    }
}

// Decided by the file name's ending alone, without regard to case; the content is not looked at. A
// name with none of the listed endings is declared a PDF.
QString mimeOf(const QString& name)
{
    const QString lower = name.toLower();
    if (lower.endsWith(u".png"))
        return QStringLiteral("image/png");
    if (lower.endsWith(u".jpg") || lower.endsWith(u".jpeg"))
        return QStringLiteral("image/jpeg");
    if (lower.endsWith(u".csv"))
        return QStringLiteral("text/csv");
    if (lower.endsWith(u".txt"))
        return QStringLiteral("text/plain");
    if (lower.endsWith(u".xlsx"))
        return QStringLiteral("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet");
    return QStringLiteral("application/pdf");
}

// The stored form of a staged name: its last path part only, never a path.
QString stagedName(const QString& name)
{
    QString last = name;
    // Names come from Windows workstations as well, so backslashes are turned first:
    // "C:\Docs\a.pdf" becomes "a.pdf". A name without a slash stays whole, since lastIndexOf gives
    // -1 and the cut starts at 0. "Docs/" leaves nothing and is refused below.
    last.replace(u'\\', u'/');
    last = last.mid(last.lastIndexOf(u'/') + 1).trimmed();
    if (last.isEmpty() || last.size() > 128 || last.contains(QChar(0)) || last == u"." || last == u"..")
        throw HttpError(400, QStringLiteral("Neispravan naziv priloga."));
    return last;
}

// The reply form of a finished call: a null prompt says there is no question to answer. With ok
// true and value false the call worked but the program is refused, and cerr carries the reason.
// createXml answers with a filled prompt instead.
QJsonObject callValue(const QJsonValue& value, const QString& cerr = {})
{
    QJsonObject reply{{"ok", true}, {"prompt", QJsonValue::Null}, {"value", value}};
    if (!cerr.isEmpty())
        reply.insert(QStringLiteral("cerr"), cerr);
    return reply;
}

Reply stageFile(RequestContext& ctx, sql::Database& db, const QString& session, const QJsonArray& args)
{
    // The arguments are the name, the base64 content and the edited flag, in that order. A missing
    // one reads as an empty text or false, so a call without a name ends in stagedName's 400.
    ctx.requireWritable(QStringLiteral("e"));
    const QString name = stagedName(args.at(0).toString());
    const std::optional<QByteArray> bytes = erac::fromBase64(args.at(1).toString().toLatin1());
    if (!bytes)
        throw HttpError(400, QStringLiteral("Prilog nije ispravno kodiran."));
    if (bytes->size() > kMaxStagedFile)
        throw HttpError(413, QStringLiteral("Prilog je prevelik (najviše 8 MiB)."));
    // The limits are read and the file is written in one transaction, so the totals checked belong
    // to the same state the insert goes into.
    sql::Transaction tx(db);
    // The file's own name is left out of the totals because the insert replaces a file of that
    // name. Staging a.pdf again therefore counts its new size once, not the old and new size
    // together.
    const auto totals = db.query(
        QStringLiteral("SELECT COUNT(*), COALESCE(SUM(size), 0) FROM _zuv_erac_staged WHERE session = ? AND name <> ?"),
        {session, name});
    // The count is of the other files: with 63 of them this one becomes the 64th and fits, with 64
    // it is refused.
    if (totals[0][0].toInt() >= kMaxStagedFiles)
        throw HttpError(413, QStringLiteral("Previše priloga (najviše 64)."));
    // The sum includes the new file. With 10 MiB already staged, 6 MiB more just fits and 7 MiB is
    // refused, although 7 MiB is within the limit for a single file.
    if (totals[0][1].toLongLong() + bytes->size() > kMaxStagedTotal)
        throw HttpError(413, QStringLiteral("Prilozi su preveliki (najviše 16 MiB ukupno)."));
    db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_staged(session, name, bytes, size, edited) VALUES(?,?,?,?,?)"),
        {session, name, QString::fromLatin1(bytes->toBase64()), bytes->size(), args.at(2).toBool() ? 1 : 0});
    tx.commit();
    return Reply::json(callValue(true));
}

// The preparation request of an invoice object: every property a typed value, the run's
// preparation variables, the staged attachments in the order the invoice names them.
Reply createXml(RequestContext& ctx, sql::Database& db, const QString& session, const QJsonObject& body)
{
    ctx.requireWritable(QStringLiteral("e"));
    const QJsonArray args = body.value(QStringLiteral("args")).toArray();
    const ZuvValue snapshot = zuvDecode(args.at(0));
    if (!snapshot.isRecord())
        throw HttpError(400, QStringLiteral("CREATE_XML očekuje eRačun."));
    QJsonObject fields;
    static const QRegularExpression fieldName(QStringLiteral("^[A-Z][A-Z0-9_]*$"));
    // Names are upper-cased before the check, so the legacy program's case does not matter. One
    // property with a bad name or an object as its value refuses the whole invoice.
    for (const auto& [key, value] : snapshot.record()->fields()) {
        const QString name = key.toUpper();
        if (!fieldName.match(name).hasMatch())
            throw HttpError(400, QStringLiteral("Neispravno svojstvo eRačuna: ") + key);
        fields.insert(name, typedOf(value, name));
    }
    QJsonObject preparation;
    const QJsonObject published = body.value(QStringLiteral("public")).toObject();
    for (auto it = published.begin(); it != published.end(); ++it) {
        const QString name = it.key().toUpper();
        if (kPreparationKeys.contains(name))
            preparation.insert(name, typedOf(zuvDecode(it.value()), name));
    }
    QJsonArray artifacts;
    // AATTACH has already been turned into typed values, hence the two steps: the outer value is
    // the list, and each element is again an object with type and value.
    const QJsonArray attached = fields.value(QStringLiteral("AATTACH")).toObject().value(QStringLiteral("value")).toArray();
    for (int i = 0; i < attached.size(); ++i) {
        // The same reduction as at staging, so the invoice may name an attachment by its full path
        // and still find the file stored under its last part.
        const QString name = stagedName(attached[i].toObject().value(QStringLiteral("value")).toString());
        const auto rows = db.query(QStringLiteral("SELECT bytes FROM _zuv_erac_staged WHERE session = ? AND name = ?"),
            {session, name});
        // A forgotten attachment is reported to the program as a refusal and not as an HTTP error.
        // No question is stored by then, so an earlier pending one stays as it was.
        if (rows.isEmpty())
            return Reply::json(callValue(false, QStringLiteral("XML nije pripremljen: Prilog nije postavljen: ") + name));
        const QByteArray bytes = QByteArray::fromBase64(rows[0][0].toLatin1());
        // The index starts at 1 and follows the order in AATTACH. The digest is taken over the
        // decoded bytes, while the content is sent as the stored base64 text.
        artifacts.append(QJsonObject{{"index", i + 1}, {"filename", name}, {"mime", mimeOf(name)},
            {"sha256", QString::fromLatin1(erac::sha256Hex(bytes))}, {"bytes", rows[0][0]}});
    }
    QString target = fields.value(QStringLiteral("CRACUN")).toObject().value(QStringLiteral("value")).toString().trimmed();
    // The invoice number becomes a file name: "12/2024" gives "12_2024.xml", and an empty number
    // gives "racun.xml". The result is later the draft's primary key, so preparing the same
    // invoice again replaces its draft.
    target.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9._-]")), QStringLiteral("_"));
    target = (target.isEmpty() ? QStringLiteral("racun") : target) + QStringLiteral(".xml");

    const QJsonObject request{{"type", "invoice_generate"}, {"schema", "zuv.invoice.prepare/1"},
        {"service", serviceOf(ctx)}, {"target", target}, {"fields", fields}, {"preparation", preparation},
        {"artifacts", artifacts}};
    const QString question = randomToken(12);
    // A session holds one question at a time, so a new CREATE_XML overwrites an unanswered one.
    // The request is kept on the server in the form eracDraftRequest gives it, so that
    // answerQuestion can compare the built XML with what was asked and not with what the
    // workstation says was asked.
    db.execute(QStringLiteral("UPDATE _zuv_erac_sessions SET pending = ? WHERE session = ?"),
        {QString::fromUtf8(QJsonDocument(QJsonObject{{"question", question}, {"target", target},
                                              {"request", eracDraftRequest(request)}})
                               .toJson(QJsonDocument::Compact)),
            session});
    return Reply::ok({{"prompt", request}, {"question", question}});
}

// What the workstation built: checked before it becomes a draft. An error answer of the generator
// is the program's refusal, not a failure of the call.
Reply answerQuestion(RequestContext& ctx, sql::Database& db, const QString& session, const QJsonObject& body)
{
    ctx.requireWritable(QStringLiteral("e"));
    const QString pendingText = db.scalar(QStringLiteral("SELECT pending FROM _zuv_erac_sessions WHERE session = ?"), {session});
    const QJsonObject pending = QJsonDocument::fromJson(pendingText.toUtf8()).object();
    // An empty pending text parses to an empty object, which catches both a question never asked
    // and one already answered.
    if (pending.isEmpty() || pending.value(QStringLiteral("question")).toString() != body.value(QStringLiteral("question")).toString())
        throw HttpError(409, QStringLiteral("Pitanje servisa dokumenta nije aktivno."));
    // Cleared before the answer is looked at, so a question can be answered once. After any
    // refusal below, the program must call CREATE_XML again to get a new question.
    db.execute(QStringLiteral("UPDATE _zuv_erac_sessions SET pending = '' WHERE session = ?"), {session});

    const QJsonObject answer = body.value(QStringLiteral("answer")).toObject();
    if (!answer.value(QStringLiteral("ok")).toBool()) {
        // The workstation's text is cut to 1000 characters before it is passed on. Without a text
        // the program gets the general message.
        const QString error = answer.value(QStringLiteral("error")).toString().left(1000);
        return Reply::json(callValue(false, error.isEmpty() ? QStringLiteral("XML nije pripremljen.") : error));
    }
    // Refusals of the XML are returned as a finished call with value false, so the legacy program
    // can show the reason and go on.
    const auto refuse = [](const QString& why) {
        return Reply::json(callValue(false, QStringLiteral("XML nije pripremljen: ") + why));
    };
    // The name comes from the stored question. The answer must repeat it exactly, so it cannot
    // choose which draft gets written.
    const QString target = pending.value(QStringLiteral("target")).toString();
    if (answer.value(QStringLiteral("target")).toString() != target)
        return refuse(QStringLiteral("Odgovor je za drugi fajl."));
    const QString encoded = answer.value(QStringLiteral("xml")).toString();
    // Checked on the text, before memory is spent on decoding. The bound is 52428800 / 3 * 4 + 4 =
    // 69905068 characters, just what 52428800 bytes need in base64.
    if (encoded.size() > kMaxXmlBytes / 3 * 4 + 4)
        return refuse(QStringLiteral("XML je prevelik."));
    const std::optional<QByteArray> xml = erac::fromBase64(encoded.toLatin1());
    if (!xml)
        return refuse(QStringLiteral("XML nije ispravno kodiran."));
    // Still needed after the check on the text: 69905068 characters without padding decode to
    // 52428801 bytes, one over the limit.
    if (xml->size() > kMaxXmlBytes)
        return refuse(QStringLiteral("XML je prevelik."));
    if (erac::sha256Hex(*xml) != answer.value(QStringLiteral("sha256")).toString().toLatin1())
        return refuse(QStringLiteral("Otisak XML-a se ne slaže."));
    // Read as strictly as SEF reads it, before anything is kept: one UBL root, no DOCTYPE or
    // entity, and every figure a decimal with the places the invoice rules allow.
    pugi::xml_document document;
    // Loading must come first, since the checks on root need a parsed document. The nodes point
    // into document, so it has to live until the last textAt below.
    if (const std::optional<QString> unreadable = SefInvoiceXml::load(document, *xml))
        return refuse(*unreadable + u'.');
    const pugi::xml_node root = document.document_element();
    if (const std::optional<QString> figure = SefInvoiceXml::decimalProblem(root))
        return refuse(*figure + u'.');
    if (const std::optional<QString> wrong = eracUblSchemaProblem(*xml))
        return refuse(*wrong);
    if (const std::optional<QString> wrong = eracPartyFormProblem(root))
        return refuse(*wrong + u'.');
    // The supplier in the XML must be the session's own firm, so one firm's session cannot leave a
    // draft in another firm's name.
    if (SefInvoiceXml::textAt(root, {"AccountingSupplierParty", "Party", "EndpointID"}) != firmPib(ctx))
        return refuse(QStringLiteral("PIB dobavljača nije PIB firme."));
    // The workstation's figures are recomputed here, not taken on its word.
    if (const std::optional<QString> wrong = SefInvoiceFigures::problem(root))
        return refuse(*wrong);
    // And the document is the one asked for.
    if (const std::optional<QString> wrong = eracDraftMismatch(root, pending.value(QStringLiteral("request")).toObject()))
        return refuse(*wrong + u'.');

    // The auto column is not named, so INSERT OR REPLACE sets it back to 0 even when the old draft
    // had a record number. The draft list then shows the new XML without buyer details. The
    // buyer's PIB and name are read from the checked XML, not from separate fields of the answer.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO _zuv_erac_drafts(filename, xml, sha256, pib, naziv, created_at, "
                              "created_by) VALUES(?,?,?,?,?,?,?)"),
        {target, encoded, answer.value(QStringLiteral("sha256")).toString(),
            SefInvoiceXml::textAt(root, {"AccountingCustomerParty", "Party", "EndpointID"}),
            SefInvoiceXml::textAt(root, {"AccountingCustomerParty", "Party", "PartyName", "Name"}),
            QDateTime::currentDateTimeUtc().toString(Qt::ISODate), ctx.userId + u'/' + ctx.operId});
    return Reply::json(callValue(true));
}

// The SEF reason catalogue of this server, in SEF's own map form: one reason per category the
// firms use, and one that no longer applies.
QJsonArray reasonCatalogue()
{
    // Every value is a text, the numbers of article, paragraph and point included, because some
    // are empty. An empty ActiveTo means the reason has no end date.
    const auto reason = [](const char* id, const char* key, const char* article, const char* paragraph, const char* point,
                            const char* text, const char* category, const char* from, const char* to) {
        return QJsonObject{{"ReasonId", id}, {"Key", key}, {"Law", "Zakon o PDV"}, {"Article", article},
            {"Paragraph", paragraph}, {"Point", point}, {"Text", QString::fromUtf8(text)}, {"Category", category},
            {"ActiveFrom", from}, {"ActiveTo", to}};
    };
    return {reason("11", "PDV-RS-24-1-16", "24", "1", "16", "Promet knjiga i udžbenika", "E", "2022-01-01", ""),
        reason("12", "PDV-RS-25-2-3", "25", "2", "3", "Promet usluga kredita", "E", "2022-01-01", ""),
        reason("13", "PDV-RS-24-1-9", "24", "1", "9", "Promet koji je prestao da bude oslobođen", "E", "2020-01-01",
            "2023-12-31"),
        reason("21", "PDV-RS-24-1-2", "24", "1", "2", "Izvoz dobara", "Z", "2022-01-01", ""),
        reason("31", "PDV-RS-O", "", "", "", "Promet van sistema PDV", "O", "2022-01-01", ""),
        reason("41", "PDV-RS-10-2-3", "10", "2", "3", "Obrnuto obračunavanje, promet objekata", "AE", "2022-01-01", ""),
        reason("51", "PDV-RS-35", "35", "", "", "Posebni postupci oporezivanja", "SS", "2022-01-01", "")};
}

QJsonArray unitCatalogue()
{
    // Read from the program's built-in resources on every call. If it cannot be opened or parsed
    // the answer is an empty list, not an error. The keys are renamed on the way: code to Code and
    // label to NameSrbLtn.
    QFile file(QStringLiteral(":/zuv_server/unit_measures.json"));
    QJsonArray units;
    if (file.open(QIODevice::ReadOnly))
        for (const QJsonValue& unit : QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("units")).toArray())
            units.append(QJsonObject{{"Code", unit.toObject().value(QStringLiteral("code"))},
                {"NameSrbLtn", unit.toObject().value(QStringLiteral("label"))}});
    return units;
}

// SEF's registry of recipients as this server knows it: every valid PIB is registered, and the
// PIBs of the budget users (partners with a JBKJS) are answered as such by FIRM_EXIST2.
QJsonValue firmExists(RequestContext& ctx, const QString& pib, bool second)
{
    // The check is on the number's form alone; no outside registry is asked. FIRM_EXIST is
    // answered from this without touching the database.
    if (!support::validPib(pib.trimmed()))
        return false;
    if (!second)
        return true;
    sql::Database& db = ctx.firmDb();
    const bool partners = !db.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 's_pp'")).isEmpty();
    // The answer here is a text where the other cases give true or false, so a caller of
    // FIRM_EXIST2 has to expect both types. A partner counts as a budget user when its id column
    // is not blank. Without a partner table the plain true applies.
    if (partners
        && !db.query(QStringLiteral("SELECT 1 FROM s_pp WHERE TRIM(pib) = ? AND TRIM(COALESCE(id, '')) <> ''"), {pib.trimmed()})
                .isEmpty())
        return QStringLiteral("Budzet");
    return true;
}

Reply callFunction(RequestContext& ctx, sql::Database& db, const QString& session, const QJsonObject& body)
{
    // Function names are matched exactly, in upper case. The two functions that work with staged
    // files get the session; the others answer at once from fixed data or the firm's database.
    const QString function = body.value(QStringLiteral("function")).toString();
    const QJsonArray args = body.value(QStringLiteral("args")).toArray();
    if (function == u"STAGE_FILE")
        return stageFile(ctx, db, session, args);
    if (function == u"CREATE_XML")
        return createXml(ctx, db, session, body);
    // A constant answer, as is the empty list for ERAC_STAT below: neither looks at its arguments.
    if (function == u"ISLOCKREPL")
        return Reply::json(callValue(false));
    if (function == u"ERAC_STAT")
        return Reply::json(callValue(QJsonArray{}));
    if (function == u"MOJ_ERACUN") {
        // The first argument is the command and the rest belong to it, as in FIRM_EXIST followed
        // by the PIB.
        const QString command = args.at(0).toString();
        if (command == u"REASONS")
            return Reply::json(callValue(reasonCatalogue()));
        if (command == u"JM")
            return Reply::json(callValue(unitCatalogue()));
        if (command == u"FIRM_EXIST" || command == u"FIRM_EXIST2")
            return Reply::json(callValue(firmExists(ctx, args.at(1).toString(), command == u"FIRM_EXIST2")));
        throw HttpError(400, QStringLiteral("Moj_eRacun komanda nije podržana na serveru: ") + command);
    }
    throw HttpError(400, QStringLiteral("Nepodržana funkcija servisa dokumenta: ") + function);
}

// The firm year's e-invoice register as a legacy run reads it (route "local-data" of a
// workstation that keeps no copy of its own): a text is a legacy condition met row by row in a
// sandboxed interpreter, never turned into SQL; a list of field and value pairs, or one value
// meaning the ID, is compared field by field; one field orders the rows.
Reply localRegister(RequestContext& ctx)
{
    requireEracRead(ctx);
    const QJsonObject& body = ctx.body();
    const QString operation = body.value(QStringLiteral("operation")).toString(QStringLiteral("select"));
    if (operation != u"select")
        throw HttpError(400, QStringLiteral("Nepodržana operacija: ") + operation);
    if (body.value(QStringLiteral("table")).toString().trimmed().toUpper() != u"ERAC")
        throw HttpError(400, QStringLiteral("Nepodržana lokalna CMD tabela"));
    sql::Database& db = ctx.firmDb();
    const TableDef* def = ctx.server.schema().find(QStringLiteral("erac"));
    std::vector<ZuvRecord> rows;
    // A schema without the table, or a firm year without it, gives an empty result and not an
    // error.
    if (def != nullptr && hasTable(db, "erac")) {
        // The register's own columns, by the schema: nothing of the request names one.
        QSet<QString> present;
        for (const QStringList& column : db.query(QStringLiteral("SELECT name FROM pragma_table_info('erac')")))
            present.insert(column[0].toLower());
        QList<FieldDef> fields;
        QStringList names;
        // Takes the columns that both the schema and the actual table have, so an older table
        // lacking a newer column can still be read. The two lists grow together, and the loop
        // below relies on names[i] and fields[i] being the same column.
        for (const FieldDef& f : def->fields)
            if (present.contains(f.name))
                fields.append(f), names.append(f.name);
        // With no common column the SELECT would have an empty column list and fail. Rows come in
        // the order of auto, which stands unless the request names an order of its own.
        if (!names.isEmpty())
            for (const QStringList& stored : db.query(QStringLiteral("SELECT %1 FROM erac ORDER BY auto").arg(names.join(u',')))) {
                ZuvRecord row = zuvNewRecord();
                for (qsizetype i = 0; i < fields.size(); ++i) {
                    const bool number = fields[i].type == u"N" || fields[i].type == u"F";
                    ZuvValue value(stored[i]);
                    if (number) {
                        try {
                            // A blank amount becomes the number 0, so that a condition comparing
                            // it with a number has a number to work on.
                            value = ZuvValue(ZuvNumber::parse(stored[i].trimmed().isEmpty() ? QStringLiteral("0") : stored[i].trimmed()));
                        } catch (const ZuvNumberError&) {
                            // a damaged amount stays the text it is
                        }
                    }
                    // Field names are stored in upper case on the record, while the schema and the
                    // table are matched in lower case.
                    row->set(fields[i].name.toUpper(), value);
                }
                rows.push_back(row);
            }
    }
    std::vector<ZuvRecord> kept;
    try {
        const ZuvValue where = zuvDecode(body.value(QStringLiteral("where")));
        kept = where.isText() ? zuvRowsMeetingCondition(rows, where.text()) : filterLocalDocumentRows(rows, where, ZuvValue());
        // A second pass with an empty condition: it drops nothing and only sorts. The text branch
        // above has not applied the order, so the sorting is done here for both branches.
        kept = filterLocalDocumentRows(kept, zuvNewArray(), zuvDecode(body.value(QStringLiteral("order"))));
    } catch (const ZuvError& e) {
        // The condition comes from the request, so an error in decoding or evaluating it is
        // reported as a bad request with the interpreter's own message.
        throw HttpError(400, e.message());
    }
    ZuvList list;
    for (const ZuvRecord& row : kept)
        list.push_back(ZuvValue(row));
    return Reply::json({{"rows", zuvEncode(zuvNewArray(std::move(list)))}});
}

} // namespace

Reply zuv::appserver::eracDocumentCapability(RequestContext& ctx, const QJsonObject& body, const QJsonObject& workspace)
{
    sql::Database& db = ctx.firmDb();
    createTables(db);
    // Runs before the session is looked up, so a session idle for too long is already gone and
    // gets the 410. The tables must exist by then, which is why createTables comes first.
    dropIdleSessions(db);
    const QString operation = body.value(QStringLiteral("operation")).toString();
    if (operation == u"open")
        return openSession(ctx, db, body, workspace);
    // Every operation except open passes here, and passing renews last_seen. That is why keepalive
    // below has nothing left to do.
    const QString session = requireSession(ctx, db, body);
    if (operation == u"keepalive")
        return Reply::ok();
    if (operation == u"close") {
        // Closing removes the staged files and the session, but not the drafts: they are listed by
        // /erac/drafts after the run has ended.
        db.execute(QStringLiteral("DELETE FROM _zuv_erac_staged WHERE session = ?"), {session});
        db.execute(QStringLiteral("DELETE FROM _zuv_erac_sessions WHERE session = ?"), {session});
        return Reply::ok();
    }
    if (operation == u"call")
        return callFunction(ctx, db, session, body);
    if (operation == u"answer")
        return answerQuestion(ctx, db, session, body);
    throw HttpError(400, QStringLiteral("Nepodržana operacija servisa dokumenta: ") + operation);
}

ZUV_SERVER_ROUTES(erac_drafts)
{
    // Conditions over the whole register may take their time.
    routes.post(QStringLiteral("/rob/reports/local/local-data"), Access::Firm, localRegister, {Lane::Long});
    // The prepared invoices waiting to be sent: what the document sessions left.
    routes.get(QStringLiteral("/erac/drafts"), Access::Firm, [](RequestContext& ctx) {
        requireEracRead(ctx);
        sql::Database& db = ctx.firmDb();
        createTables(db);
        // The query below reads _zuv_erac_draft_crf, a table that createTables does not make.
        ensureEracTables(db);
        // Loaded once into a map by file name, so the loop over the drafts needs no query of its
        // own for each.
        QHash<QString, QString> crf;
        for (const QStringList& r : db.query(QStringLiteral("SELECT filename, crf FROM _zuv_erac_draft_crf")))
            crf.insert(r[0], r[1]);
        QJsonArray drafts;
        // The digest lets a workstation download only the drafts that are new or changed; a draft
        // the server keeps a record of carries its buyer, so the workstation need not guess it
        // from its own partner list.
        for (const QStringList& r : db.query(QStringLiteral("SELECT filename, sha256, pib, naziv, auto, xml FROM _zuv_erac_drafts ORDER BY filename"))) {
            QJsonObject entry{{"filename", r[0]}, {"sha256", r[1]}};
            // A draft fresh from a document session has auto 0 and is listed with its name and
            // digest only. The XML is decoded here just for drafts with a record, to read the
            // buyer's JBKJS from it.
            if (const int record = r[4].toInt(); record > 0)
                entry.insert(QStringLiteral("erac"), QJsonObject{{"auto", record}, {"pib", r[2]}, {"naziv", r[3]},
                                                          {"jbkjs", eracBuyerJbkjs(QByteArray::fromBase64(r[5].toLatin1()))},
                                                          {"crf", crf.value(r[0])}});
            drafts.append(entry);
        }
        return Reply::ok({{"drafts", drafts}});
    });
    routes.get(QStringLiteral("/erac/drafts/file"), Access::Firm, [](RequestContext& ctx) {
        requireEracRead(ctx);
        const QString filename = support::checkedFileName(ctx.query(QStringLiteral("filename")));
        sql::Database& db = ctx.firmDb();
        createTables(db);
        const QString xml = db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_drafts WHERE filename = ?"), {filename});
        // The xml column is NOT NULL, so a null text can only mean that no draft has this name.
        if (xml.isNull())
            throw HttpError(404, QStringLiteral("Pripremljeni XML ne postoji: ") + filename);
        // The stored base64 is decoded, so the workstation receives the XML bytes that the listed
        // digest was checked against.
        return Reply::raw(200, QByteArray::fromBase64(xml.toLatin1()), "application/xml");
    });
}
