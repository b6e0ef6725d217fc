// Bank statements on the server (POST /bank-statements/read|refresh|import|pdf), kept per firm
// year and keyed by account, year and number.
//
// Nothing the workstation says about a statement is taken on trust: the document is checked again
// with the readers' own rules (the account's control digits, item order and sides, totals and
// balances, the firm's PIB and the business year), and the PDF it came with must hash to the
// document's `pdf_sha256`. An import of a statement already held answers `duplicate` when the
// content is the same and is refused when it differs; a refresh replaces the reading only when
// the caller saw the current one (compare-and-swap on the content digest), never for a posted
// statement.

#include "appserver/bank/bank_statement_schema.h"
#include "appserver/http/request_context.h"

#include "bank/readers/bank_statement.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_ordered_json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv;
using namespace zuv::appserver;

namespace zuv::appserver {

void ensureBankStatementTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS bank_statements(id INTEGER PRIMARY KEY AUTOINCREMENT, account TEXT NOT NULL,"
        " year TEXT NOT NULL, number TEXT NOT NULL, statement_date TEXT NOT NULL, basename TEXT NOT NULL,"
        " document_json TEXT NOT NULL, content_sha256 TEXT NOT NULL, pdf_base64 TEXT NOT NULL, pdf_sha256 TEXT NOT NULL,"
        " source TEXT NOT NULL, erac_id TEXT NOT NULL DEFAULT '', created TEXT NOT NULL, changed TEXT NOT NULL,"
        " oper_id TEXT NOT NULL, device_id TEXT NOT NULL DEFAULT '', posted_vnal TEXT NOT NULL DEFAULT '',"
        " posted_nalog TEXT NOT NULL DEFAULT '', posted_result TEXT NOT NULL DEFAULT '', UNIQUE(account, year, number))"));
    // Databases made before a posting kept its first answer with the statement.
    if (!db.columns(QStringLiteral("bank_statements")).contains(QStringLiteral("posted_result")))
        db.execute(QStringLiteral("ALTER TABLE bank_statements ADD COLUMN posted_result TEXT NOT NULL DEFAULT ''"));
}

sql::Database& bankStatementsDb(RequestContext& ctx, bool writes)
{
    if (writes)
        ctx.requireWritable(QStringLiteral("F"));
    else if (!ctx.access.apl.contains(u'F'))
        throw HttpError(403, QStringLiteral("Nemate pravo na finansijsko knjigovodstvo."));
    sql::Database& db = ctx.firmDb();
    ensureBankStatementTables(db);
    return db;
}

} // namespace zuv::appserver

namespace {

constexpr qsizetype kPdfLimit = 30'000'000;

QString sha256(const QByteArray& bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

QString now()
{
    return QDateTime::currentDateTime().toString(Qt::ISODate);
}


// The body with its key order kept: the content digest is taken over the document as sent.
ZuvJsonMap orderedBody(RequestContext& ctx)
{
    try {
        const ZuvJsonValue body = parseBankJson(ctx.request.body());
        if (body.isMap())
            return body.map();
    } catch (const BankFormatError&) {
    }
    throw HttpError(400, QStringLiteral("Zahtev nije ispravan JSON objekat."));
}

QString textOf(const ZuvJsonMap& map, const char* key)
{
    const ZuvJsonValue* value = map.find(QString::fromLatin1(key));
    return value && value->isText() ? value->text() : QString();
}

// The statement of the request, checked as an import into this firm and year.
BankStatement checkedStatement(RequestContext& ctx, const ZuvJsonMap& body)
{
    const ZuvJsonValue* document = body.find(QStringLiteral("document"));
    if (!document || !document->isMap())
        throw HttpError(400, QStringLiteral("Nedostaje izvod."));
    BankStatement statement(document->map());
    const QString firmPib =
        ctx.server.central().scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {ctx.firmId}).trimmed();
    try {
        statement.validate(ctx.posGod, firmPib);
    } catch (const BankFormatError& error) {
        throw HttpError(400, error.message());
    } catch (const BankTypeError& error) {
        throw HttpError(400, error.message());
    }
    return statement;
}

// "B12" or "12": the row id of a stored statement.
qint64 statementId(const QString& id)
{
    return bankStatementId(id);
}

QString wireId(const QString& rowId)
{
    return u'B' + rowId;
}

struct StoredStatement
{
    QString id, account, year, number, basename, documentJson, contentSha, pdfSha, source, eracId, postedVnal, postedNalog;
};

StoredStatement stored(sql::Database& db, const QString& where, const QVariantList& args)
{
    const QList<QStringList> rows = db.query(
        QStringLiteral("SELECT id, account, year, number, basename, document_json, content_sha256, pdf_sha256, source, erac_id,"
                       " posted_vnal, posted_nalog FROM bank_statements WHERE ")
            + where,
        args);
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Izvod ne postoji."));
    const QStringList& r = rows[0];
    return {r[0], r[1], r[2], r[3], r[4], r[5], r[6], r[7], r[8], r[9], r[10], r[11]};
}

// The record as the workstation's repository reads it: a statement reference with its document.
Reply recordReply(const StoredStatement& s, const QJsonObject& extra = {})
{
    QJsonObject reply{{"id", wireId(s.id)},
                      {"account", s.account},
                      {"year", s.year},
                      {"number", s.number},
                      {"file", s.basename},
                      {"cache_file", s.basename + QStringLiteral(".PDF")},
                      {"pdf_sha256", s.pdfSha},
                      {"content_sha256", s.contentSha},
                      {"source", s.source},
                      {"posted", !s.postedNalog.isEmpty()},
                      {"posted_vnal", s.postedVnal},
                      {"posted_nalog", s.postedNalog}};
    if (!s.eracId.isEmpty())
        reply.insert(QStringLiteral("erac_id"), s.eracId);
    for (auto it = extra.begin(); it != extra.end(); ++it)
        reply.insert(it.key(), it.value());
    reply.insert(QStringLiteral("ok"), true);
    // The document goes out as stored, its key order kept (its digest depends on it).
    QByteArray head = QJsonDocument(reply).toJson(QJsonDocument::Compact);
    head.chop(1);
    Reply r;
    r.body = head + ",\"document\":" + s.documentJson.toUtf8() + '}';
    return r;
}

Reply readStatement(RequestContext& ctx)
{
    sql::Database& db = bankStatementsDb(ctx, false);
    return recordReply(stored(db, QStringLiteral("id = ?"), {statementId(ctx.param(QStringLiteral("id")))}));
}

Reply importStatement(RequestContext& ctx)
{
    sql::Database& db = bankStatementsDb(ctx, true);
    const ZuvJsonMap body = orderedBody(ctx);
    const QString source = textOf(body, "source").isEmpty() ? QStringLiteral("DROP") : textOf(body, "source");
    if (source != u"DROP" && source != u"EMAIL")
        throw HttpError(400, QStringLiteral("Nepoznat izvor izvoda: ") + source);
    const BankStatement statement = checkedStatement(ctx, body);
    const QString encoded = textOf(body, "pdf_base64");
    if (encoded.size() > kPdfLimit / 3 * 4 + 4)
        throw HttpError(413, QStringLiteral("PDF je prevelik (najviše 30 MB)."));
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !decoded.decoded.startsWith("%PDF-"))
        throw HttpError(400, QStringLiteral("Izvod nema ispravan PDF."));
    const QString pdfSha = sha256(decoded.decoded);
    if (textOf(statement.document(), "pdf_sha256") != pdfSha)
        throw HttpError(400, QStringLiteral("PDF izvoda je promenjen posle očitavanja. Ponovite uvoz."));
    const QString content = statement.digest();
    const QString account = statement.account();
    const QString year = statement.year();
    const QString number = statement.number();

    sql::Transaction tx(db);
    const QList<QStringList> existing = db.query(
        QStringLiteral("SELECT id FROM bank_statements WHERE account = ? AND year = ? AND number = ?"), {account, year, number});
    if (!existing.isEmpty()) {
        const StoredStatement s = stored(db, QStringLiteral("id = ?"), {existing[0][0]});
        if (s.contentSha != content || s.pdfSha != pdfSha)
            throw HttpError(409, QStringLiteral("Izvod ") + number + QStringLiteral(" računa ") + account
                                     + QStringLiteral(" već postoji sa drugačijim sadržajem."));
        return recordReply(s, {{"duplicate", true}});
    }
    const QString at = now();
    db.execute(QStringLiteral("INSERT INTO bank_statements(account, year, number, statement_date, basename, document_json,"
                              " content_sha256, pdf_base64, pdf_sha256, source, created, changed, oper_id, device_id)"
                              " VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?)"),
               {account, year, number, statement.date(), statement.basename(), QString::fromUtf8(bankJson(statement.document())),
                content, encoded, pdfSha, source, at, at, ctx.operId, ctx.deviceId});
    const qint64 id = db.lastInsertRowId();
    tx.commit();
    return recordReply(stored(db, QStringLiteral("id = ?"), {id}), {{"duplicate", false}});
}

Reply refreshStatement(RequestContext& ctx)
{
    sql::Database& db = bankStatementsDb(ctx, true);
    const ZuvJsonMap body = orderedBody(ctx);
    const qint64 id = statementId(textOf(body, "id"));
    const BankStatement statement = checkedStatement(ctx, body);
    const QString content = statement.digest();

    sql::Transaction tx(db);
    const StoredStatement s = stored(db, QStringLiteral("id = ?"), {id});
    if (statement.account() != s.account || statement.year() != s.year || statement.number() != s.number)
        throw HttpError(400, QStringLiteral("Novo očitavanje ne odgovara sačuvanom izvodu ") + s.number + u'.');
    // The new reading must be of the stored PDF itself.
    if (textOf(body, "pdf_sha256") != s.pdfSha || textOf(statement.document(), "pdf_sha256") != s.pdfSha)
        throw HttpError(400, QStringLiteral("Novo očitavanje nije napravljeno iz sačuvanog PDF-a izvoda."));
    if (content == s.contentSha)
        return recordReply(s, {{"unchanged", true}});
    if (textOf(body, "expected_content_sha256") != s.contentSha)
        throw HttpError(409, QStringLiteral("Izvod ") + s.number
                                 + QStringLiteral(" je u međuvremenu promenjen. Osvežite pregled i pokušajte ponovo."));
    if (!s.postedNalog.isEmpty())
        throw HttpError(409, QStringLiteral("Izvod ") + s.number + QStringLiteral(" je proknjižen; njegov sadržaj se ne menja."));
    db.execute(QStringLiteral("UPDATE bank_statements SET document_json = ?, content_sha256 = ?, changed = ?, oper_id = ?,"
                              " device_id = ? WHERE id = ?"),
               {QString::fromUtf8(bankJson(statement.document())), content, now(), ctx.operId, ctx.deviceId, id});
    tx.commit();
    return recordReply(stored(db, QStringLiteral("id = ?"), {id}), {{"unchanged", false}});
}

Reply statementPdf(RequestContext& ctx)
{
    sql::Database& db = bankStatementsDb(ctx, false);
    const QString eracId = ctx.param(QStringLiteral("erac_id")).trimmed();
    QList<QStringList> rows;
    if (!ctx.param(QStringLiteral("id")).trimmed().isEmpty()) {
        rows = db.query(QStringLiteral("SELECT pdf_base64 FROM bank_statements WHERE id = ?"),
                        {statementId(ctx.param(QStringLiteral("id")))});
    } else if (!eracId.isEmpty()) {
        QString account;
        try {
            account = BankStatement::normalizeAccount(ctx.param(QStringLiteral("account")));
        } catch (const BankFormatError& error) {
            throw HttpError(400, error.message());
        }
        rows = db.query(QStringLiteral("SELECT pdf_base64 FROM bank_statements WHERE erac_id = ? AND account = ?"), {eracId, account});
    } else {
        throw HttpError(400, QStringLiteral("Nedostaje oznaka izvoda."));
    }
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Izvod ne postoji."));
    return Reply::raw(200, QByteArray::fromBase64(rows[0][0].toLatin1()), "application/pdf");
}

} // namespace

ZUV_SERVER_ROUTES(bank_statements)
{
    const RouteOptions documentsIn{Lane::Long, true};
    routes.post(QStringLiteral("/bank-statements/read"), Access::Firm, readStatement);
    routes.post(QStringLiteral("/bank-statements/import"), Access::Firm, importStatement, documentsIn);
    routes.post(QStringLiteral("/bank-statements/refresh"), Access::Firm, refreshStatement, documentsIn);
    routes.post(QStringLiteral("/bank-statements/pdf"), Access::Firm, statementPdf, RouteOptions{Lane::Long, false});
}
