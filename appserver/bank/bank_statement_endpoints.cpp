// Bank statements on the server (POST /bank-statements/read|refresh|import|pdf), kept per firm
// year and keyed by account, year and number.
//
// Nothing the workstation says about a statement is taken on trust: the document is checked again
// with the readers' own rules (the account's control digits, item order and sides, totals and
// balances, the firm's PIB and the business year), the PDF it came with must hash to the
// document's `pdf_sha256`, and the server reads that PDF itself with the same readers: what is
// stored is what the file says, never only what the workstation says it says. An import of a statement already held answers `duplicate` when the
// content is the same and is refused when it differs; a refresh replaces the reading only when
// the caller saw the current one (compare-and-swap on the content digest), never for a posted
// statement.

#include "appserver/bank/bank_statement_schema.h"
#include "appserver/http/request_context.h"

#include "bank/bank_companion_checks.h"
#include "bank/bank_statement_repository.h"
#include "bank/readers/bank_intesa_ocr.h"
#include "bank/readers/bank_pdf_loader.h"
#include "bank/readers/bank_pdf_reader.h"
#include "bank/readers/bank_statement.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_ordered_json.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>
#include <optional>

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
        // answered below as a body that is no JSON object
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

// What the workstation adds to a reader's document: its checks of same-named exports, the owner's
// PIB (from the company register when the file names none) and where it came from, the digest of
// the PDF. Every other key is the reader's and must be what the server reads from the same file.
bool workstationKey(const QString& key)
{
    static const QStringList keys{QStringLiteral("companion_checks"), QStringLiteral("pib"), QStringLiteral("pib_source"),
                                  QStringLiteral("pdf_sha256")};
    return keys.contains(key);
}

std::vector<BankMapEntry> readerEntries(const BankMap& document)
{
    std::vector<BankMapEntry> out;
    for (const BankMapEntry& entry : document.entries()) {
        if (!workstationKey(entry.key))
            out.push_back(entry);
    }
    return out;
}

// The first place where two documents part, in words the user reads ("stavka 2, polje
// credit_minor"); empty when they agree. Keys are compared in order: the digest depends on it.
QString firstDifference(const std::vector<BankMapEntry>& sent, const std::vector<BankMapEntry>& read, const QString& prefix = {})
{
    const size_t count = std::max(sent.size(), read.size());
    for (size_t i = 0; i < count; ++i) {
        if (i >= sent.size() || i >= read.size() || sent[i].key != read[i].key)
            return prefix + QStringLiteral("polje ") + (i < read.size() ? read[i].key : sent[i].key);
        const BankValue& a = sent[i].value;
        const BankValue& b = read[i].value;
        if (a == b)
            continue;
        if (sent[i].key == u"items" && a.isList() && b.isList()) {
            if (a.list().size() != b.list().size())
                return QStringLiteral("broj stavki");
            for (size_t j = 0; j < a.list().size(); ++j) {
                const BankValue& x = a.list()[j];
                const BankValue& y = b.list()[j];
                if (x == y)
                    continue;
                if (!x.isMap() || !y.isMap())
                    return QStringLiteral("stavka %1").arg(j + 1);
                return firstDifference(x.map().entries(), y.map().entries(), QStringLiteral("stavka %1, ").arg(j + 1));
            }
        }
        return prefix + QStringLiteral("polje ") + sent[i].key;
    }
    return {};
}

HttpError differsFromFile(const QString& where)
{
    return HttpError(409, QStringLiteral("Poslati izvod se ne slaže sa svojim PDF-om (") + where
                              + QStringLiteral("). Ponovite očitavanje i uvoz."));
}

// A bank's export sent beside its PDF: the file's name and bytes.
struct Companion
{
    QString file;
    QByteArray bytes;
};

// The server's own reading of the PDF it keeps must be the statement that was sent. A reading made
// from a same-named TXT or XML export is read again here from the copy the workstation sent, with
// the same readers, and confirmed by the PDF's own text as the workstation confirms it (account,
// number, date, balances and every item's amount); a document it cannot read whole is refused.
void requireStatementOfFile(const QByteArray& pdf, const BankStatement& sent, const std::optional<Companion>& companion)
{
    const QString name = sent.basename() + QStringLiteral(".PDF");
    QList<BankPdfPage> pages;
    bool anyWords = false;
    std::optional<BankStatement> read;
    try {
        pages = loadBankPdfBytes(pdf, name);
        anyWords = std::any_of(pages.begin(), pages.end(), [](const BankPdfPage& page) { return !page.words().isEmpty(); });
        if (!pages.isEmpty() && !anyWords)
            read = BankIntesaOcr::read(*bankPdfReading([&] { return ZuvPdfEngine::open(pdf, name); }));
        else
            read = BankPdfReader::read(pages);
    } catch (const BankFormatError& error) {
        const QString kind = textOf(sent.document(), "source_companion");
        if (!anyWords || kind.isEmpty())
            throw HttpError(422, QStringLiteral("U PDF-u izvoda nema izvoda koji server može da pročita: ") + error.message());
        if (!companion)
            throw HttpError(422, QStringLiteral("Izvod je očitan iz pratećeg fajla (") + kind
                                     + QStringLiteral("), a prateći fajl nije poslat uz PDF. Ponovite uvoz."));
        try {
            read = BankCompanionChecks::standInFrom(companion->bytes, kind == u"TXT", pages, error.message());
        } catch (const BankFormatError& unconfirmed) {
            throw HttpError(409, QStringLiteral("Prateći fajl ") + companion->file + QStringLiteral(": ") + unconfirmed.message());
        } catch (const BankTypeError& unreadable) {
            throw HttpError(422, QStringLiteral("Prateći fajl ") + companion->file + QStringLiteral(": ") + unreadable.message());
        }
    } catch (const BankTypeError& error) {
        throw HttpError(422, QStringLiteral("U PDF-u izvoda nema izvoda koji server može da pročita: ") + error.message());
    }
    const BankMap& document = read->document();
    const QString where = firstDifference(readerEntries(sent.document()), readerEntries(document));
    if (!where.isEmpty())
        throw differsFromFile(where);
    // The owner's PIB is the file's when it names one; otherwise the register confirmed it on the
    // workstation (and it is the firm's, which the checks above hold).
    const QString filePib = textOf(document, "pib");
    if (!filePib.isEmpty() && textOf(sent.document(), "pib") != filePib)
        throw differsFromFile(QStringLiteral("polje pib"));
    const QString source = filePib.isEmpty() ? QStringLiteral("NBS")
        : textOf(document, "parser_id").startsWith(QLatin1String("pdf-")) ? QStringLiteral("PDF")
                                                                            : QStringLiteral("COMPANION");
    if (textOf(sent.document(), "pib_source") != source)
        throw differsFromFile(QStringLiteral("polje pib_source"));
}

// The bank's export a request sends beside the PDF (`companion_file`, `companion_base64`); none
// when it sends none. Bytes that are no Base64 are refused.
std::optional<Companion> companionOf(const ZuvJsonMap& body)
{
    const QString encoded = textOf(body, "companion_base64");
    if (encoded.isEmpty())
        return std::nullopt;
    if (encoded.size() > kPdfLimit / 3 * 4 + 4)
        throw HttpError(413, QStringLiteral("Prateći fajl izvoda je prevelik (najviše 30 MB)."));
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw HttpError(400, QStringLiteral("Prateći fajl izvoda nije ispravno kodiran."));
    const QString file = textOf(body, "companion_file").trimmed();
    return Companion{file.isEmpty() ? QStringLiteral("izvoda") : file, decoded.decoded};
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
    QString source;
    QString encoded;
    std::optional<Companion> companion;
    // The parsed body lives only while the statement is read from it: its PDF text and the bank's
    // export beside it stay, the rest of the parse is gone before the PDF is decoded.
    const BankStatement statement = [&] {
        const ZuvJsonMap body = orderedBody(ctx);
        source = textOf(body, "source").isEmpty() ? QStringLiteral("DROP") : textOf(body, "source");
        if (source != u"DROP" && source != u"EMAIL")
            throw HttpError(400, QStringLiteral("Nepoznat izvor izvoda: ") + source);
        encoded = textOf(body, "pdf_base64");
        companion = companionOf(body);
        return checkedStatement(ctx, body);
    }();
    if (encoded.size() > kPdfLimit / 3 * 4 + 4)
        throw HttpError(413, QStringLiteral("PDF je prevelik (najviše 30 MB)."));
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || !decoded.decoded.startsWith("%PDF-"))
        throw HttpError(400, QStringLiteral("Izvod nema ispravan PDF."));
    const QString pdfSha = sha256(decoded.decoded);
    if (textOf(statement.document(), "pdf_sha256") != pdfSha)
        throw HttpError(400, QStringLiteral("PDF izvoda je promenjen posle očitavanja. Ponovite uvoz."));
    if (statement.companionHasDifferences())
        throw HttpError(422, statement.companionSummary());
    // Read before the write lock is taken: a scanned statement takes seconds.
    requireStatementOfFile(decoded.decoded, statement, companion);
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

// The answer a refresh gets from the stored record alone: a refusal, `unchanged`, or nothing when
// the new reading may replace the stored one.
std::optional<Reply> refreshAnswer(const StoredStatement& s, const BankStatement& statement, const ZuvJsonMap& body)
{
    if (statement.account() != s.account || statement.year() != s.year || statement.number() != s.number)
        throw HttpError(400, QStringLiteral("Novo očitavanje ne odgovara sačuvanom izvodu ") + s.number + u'.');
    // The new reading must be of the stored PDF itself.
    if (textOf(body, "pdf_sha256") != s.pdfSha || textOf(statement.document(), "pdf_sha256") != s.pdfSha)
        throw HttpError(400, QStringLiteral("Novo očitavanje nije napravljeno iz sačuvanog PDF-a izvoda."));
    if (statement.digest() == s.contentSha)
        return recordReply(s, {{"unchanged", true}});
    if (textOf(body, "expected_content_sha256") != s.contentSha)
        throw HttpError(409, QStringLiteral("Izvod ") + s.number
                                 + QStringLiteral(" je u međuvremenu promenjen. Osvežite pregled i pokušajte ponovo."));
    if (!s.postedNalog.isEmpty())
        throw HttpError(409, QStringLiteral("Izvod ") + s.number + QStringLiteral(" je proknjižen; njegov sadržaj se ne menja."));
    return std::nullopt;
}

Reply refreshStatement(RequestContext& ctx)
{
    sql::Database& db = bankStatementsDb(ctx, true);
    const ZuvJsonMap body = orderedBody(ctx);
    const qint64 id = statementId(textOf(body, "id"));
    const BankStatement statement = checkedStatement(ctx, body);
    if (std::optional<Reply> answer = refreshAnswer(stored(db, QStringLiteral("id = ?"), {id}), statement, body))
        return *answer;
    // The stored PDF is read outside the write lock; a row's PDF never changes, and what the
    // record says is checked again under the lock.
    const QString encoded = db.scalar(QStringLiteral("SELECT pdf_base64 FROM bank_statements WHERE id = ?"), {id});
    requireStatementOfFile(QByteArray::fromBase64(encoded.toLatin1()), statement, companionOf(body));

    sql::Transaction tx(db);
    if (std::optional<Reply> answer = refreshAnswer(stored(db, QStringLiteral("id = ?"), {id}), statement, body))
        return *answer;
    db.execute(QStringLiteral("UPDATE bank_statements SET document_json = ?, content_sha256 = ?, changed = ?, oper_id = ?,"
                              " device_id = ? WHERE id = ?"),
               {QString::fromUtf8(bankJson(statement.document())), statement.digest(), now(), ctx.operId, ctx.deviceId, id});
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
    // A statement with its PDF of up to 30 MB in Base64; its items are counted before it is parsed.
    const RouteOptions documentsIn{Lane::Long, mebibytes(42), 50'000};
    routes.post(QStringLiteral("/bank-statements/read"), Access::Firm, readStatement);
    routes.post(QStringLiteral("/bank-statements/import"), Access::Firm, importStatement, documentsIn);
    routes.post(QStringLiteral("/bank-statements/refresh"), Access::Firm, refreshStatement, documentsIn);
    routes.post(QStringLiteral("/bank-statements/pdf"), Access::Firm, statementPdf, RouteOptions{Lane::Long});
}
