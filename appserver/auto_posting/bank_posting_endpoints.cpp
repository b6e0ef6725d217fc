// Posting bank statements to the ledger on the server (source BANK of /auto-posting/post/preview,
// post/batch and documents; the automatic posting family's routes hand BANK here).
//
// A statement goes into the financial order of its own number on its own date, of the order kind
// its bank account is set up with. The write never takes the workstation's rows on trust: it
// prepares the statement again from what is stored, and writes only when the proposal the user saw
// (`proposal_revision`) is still what the rules, the answers and the statement give; another
// revision is refused with 409. One statement is posted at most once: the first result is kept
// with the statement, and every later post of it (a double click, a retry, another workstation)
// answers that result and writes nothing. A batch is one transaction and one posting group of the
// automatic posting, which "Poništi knjiženje" takes back: each statement's lines carry the
// statement as their posting, so the undo removes exactly them and marks the statement unposted.

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/auto_posting/bank_source.h"
#include "appserver/goods_posting/rob_kontiranje_schema.h"
#include "appserver/http/request_context.h"
#include "appserver/ledger/ledger.h"

#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_local_targets.h"
#include "bank/readers/bank_statement.h"
#include "platform/sql/sqlite_db.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using namespace zuv::appserver;

namespace {

using Engine = AutoPostingLocalEngine;

sql::Database& postingDb(RequestContext& ctx, bool writes)
{
    sql::Database& db = bankStatementsDb(ctx, writes);
    ensureAutoPostingTables(db);
    ensureRobPostingTables(db);
    return db;
}

QString compact(const QJsonObject& object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The order number of a header: its own five-character number, else the legacy BRNAL.
const QString kHeaderNumber = QStringLiteral("TRIM(CASE WHEN TRIM(nalog) <> '' THEN nalog ELSE brnal END)");

// The firm's financial order headers; an order counts as filled when its header says so or the
// ledger holds lines of it.
std::vector<PostingOrderHeader> financialHeaders(sql::Database& db)
{
    std::vector<PostingOrderHeader> headers;
    const QString sql = QStringLiteral("SELECT vnal, %1, datum, status, has_items, "
                                       "EXISTS(SELECT 1 FROM fin_glk g WHERE TRIM(g.vnal) = TRIM(h.vnal) AND TRIM(g.nalog) = %1) "
                                       "FROM f_nalog h")
                            .arg(kHeaderNumber);
    for (const QStringList& row : db.query(sql)) {
        const QString filled = row[4].trimmed().toUpper();
        headers.push_back({row[0], row[1].rightJustified(5, u' '), postingDay(ZuvValue(row[2])), row[3],
                           filled == u"T" || filled == u"1" || filled == u"TRUE" || row[5] == u"1"});
    }
    return headers;
}

ZuvList targetsOf(sql::Database& db, const ZuvList& documents)
{
    QHash<QString, std::vector<PostingOrderHeader>> headers;
    headers.insert(QStringLiteral("F"), financialHeaders(db));
    return localPostingTargets(documents, headers);
}

// A target query as BANK asks it: always the financial books, the statement's own number.
ZuvRecord bankQuery(const ZuvValue& sent)
{
    ZuvRecord query = apMap({{"destination", "F"}, {"source", "BANK"}});
    for (const char* key : {"vnal", "document_date", "statement_number", "target_vnal", "nalog", "datum"}) {
        const ZuvValue& value = apGet(sent, QString::fromLatin1(key));
        if (!value.isNil())
            query->set(QString::fromLatin1(key), value);
    }
    return query;
}

struct Stored
{
    qint64 id = 0;
    QString number;
    QString date;
    QString account;
    QString postedVnal;
    QString postedNalog;
    QString postedResult;
};

std::optional<Stored> storedStatement(sql::Database& db, qint64 id)
{
    const QList<QStringList> rows = db.query(QStringLiteral("SELECT number, statement_date, account, posted_vnal, posted_nalog, "
                                                            "posted_result FROM bank_statements WHERE id = ?"),
                                             {id});
    if (rows.isEmpty())
        return std::nullopt;
    return Stored{id, rows[0][0], rows[0][1], rows[0][2], rows[0][3].trimmed(), rows[0][4].trimmed(), rows[0][5]};
}

QJsonObject refusal(const QString& invoiceId, const QString& message)
{
    return {{"ok", false}, {"invoice_id", invoiceId}, {"destination", "F"}, {"error", message}};
}

// The first answer of a posted statement; a statement posted before answers were kept answers
// the order it names.
QJsonObject firstResult(const Stored& s, const QString& invoiceId)
{
    QJsonObject result = QJsonDocument::fromJson(s.postedResult.toUtf8()).object();
    if (result.isEmpty())
        result = {{"ok", true}, {"invoice_id", invoiceId}, {"destination", "F"}, {"vnal", s.postedVnal}, {"nalog", s.postedNalog}};
    result.insert(QStringLiteral("repeated"), true);
    return result;
}

// The rows the user saw must be the rows the server prepares: the same accounts, partners,
// documents and amounts, in the same order.
bool sameRows(const QJsonArray& sent, const QJsonArray& prepared)
{
    if (sent.size() != prepared.size())
        return false;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QJsonObject a = sent[i].toObject();
        const QJsonObject b = prepared[i].toObject();
        for (const char* key : {"account", "partner_code", "posting_document"}) {
            if (a.value(QString::fromLatin1(key)).toString() != b.value(QString::fromLatin1(key)).toString())
                return false;
        }
        for (const char* key : {"debit", "credit"}) {
            try {
                if (BankStatement::money(a.value(QString::fromLatin1(key)).toString())
                    != BankStatement::money(b.value(QString::fromLatin1(key)).toString()))
                    return false;
            } catch (const BankFormatError&) {
                return false;
            }
        }
    }
    return true;
}

bool codeExists(sql::Database& db, const QString& table, const QString& field, const QString& code)
{
    return !db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE TRIM(%2) = ? LIMIT 1").arg(table, field), {code.trimmed()}).isNull();
}

// What keeps a prepared proposal out of the ledger; empty when it may be written.
QString proposalProblem(sql::Database& db, const QJsonObject& proposal)
{
    if (!proposal.value(QStringLiteral("can_post")).toBool()) {
        QStringList findings;
        for (const QJsonValue& f : proposal.value(QStringLiteral("findings")).toArray())
            findings.append(f.toString());
        if (!proposal.value(QStringLiteral("bank_resolutions")).toArray().isEmpty())
            findings.prepend(QStringLiteral("Izvod ima otvorena pitanja."));
        return QStringLiteral("Kontrola: ") + findings.join(QStringLiteral("; "));
    }
    const QString vnal = proposal.value(QStringLiteral("vnal")).toString();
    if (vnal.trimmed().isEmpty() || !codeExists(db, QStringLiteral("f_vnal"), QStringLiteral("vnal"), vnal))
        return QStringLiteral("Finansijska vrsta naloga ") + vnal + QStringLiteral(" ne postoji u šifarniku firme.");
    qint64 debit = 0;
    qint64 credit = 0;
    for (const QJsonValue& value : proposal.value(QStringLiteral("rows")).toArray()) {
        const QJsonObject row = value.toObject();
        const QString account = row.value(QStringLiteral("account")).toString();
        if (!codeExists(db, QStringLiteral("s_kp"), QStringLiteral("sifra"), account))
            return QStringLiteral("Konto ne postoji u šifarniku firme: ") + account;
        const QString partner = row.value(QStringLiteral("partner_code")).toString();
        // An account with an AMG group takes a subanalytic of that group, any other a partner.
        const QString amg = bankLedgerAmg(db, account);
        if (!partner.trimmed().isEmpty() && !amg.isEmpty()
            && db.scalar(QStringLiteral("SELECT 1 FROM s_sub WHERE TRIM(sifra) = ? AND TRIM(tip) = ? LIMIT 1"), {partner.trimmed(), amg}).isNull())
            return QStringLiteral("Subanalitika ne postoji u grupi konta ") + account.trimmed() + QStringLiteral(": ") + partner.trimmed();
        if (!partner.trimmed().isEmpty() && amg.isEmpty() && !codeExists(db, QStringLiteral("s_pp"), QStringLiteral("sifra"), partner))
            return QStringLiteral("Partner ne postoji u šifarniku firme: ") + partner.trimmed();
        debit += BankStatement::money(row.value(QStringLiteral("debit")).toString());
        credit += BankStatement::money(row.value(QStringLiteral("credit")).toString());
    }
    if (debit != credit || debit == 0)
        return QStringLiteral("Nalog izvoda nije uravnotežen.");
    return {};
}

// The order header: opened with the statement's number and date, or marked as holding lines.
void writeHeader(sql::Database& db, const QString& vnal, const QString& nalog, const QString& date, const QString& number,
                 bool create, qint64 rev)
{
    if (create) {
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
        db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                  "VALUES(?,?,?,?,?,?,?,?,?)"),
                   {QString::number(next), vnal, nalog, nalog.rightJustified(5, u' '), date,
                    QStringLiteral("Izvod ") + number, QString(), QStringLiteral("T"), rev});
    } else {
        db.execute(QStringLiteral("UPDATE f_nalog SET has_items = 'T', _rev = ? WHERE TRIM(vnal) = ? AND %1 = ?").arg(kHeaderNumber),
                   {rev, vnal, nalog});
    }
}

// The document number as the ledger holds it: the proposal's cut form, else the whole number when
// it fits.
QString ledgerDocument(const QJsonObject& row)
{
    const QString glk = row.value(QStringLiteral("glk_document")).toString();
    return glk.isEmpty() ? row.value(QStringLiteral("posting_document")).toString().left(kBankLedgerDocumentWidth) : glk;
}

void writeLines(sql::Database& db, const QString& invoiceId, const QString& vnal, const QString& nalog, const QString& date,
                const QJsonArray& rows)
{
    LedgerPosting posting{invoiceId, QString(), {}};
    for (const QJsonValue& value : rows) {
        const QJsonObject row = value.toObject();
        const QString valueDate = row.value(QStringLiteral("value_date")).toString();
        LedgerLine line;
        line.vnal = vnal;
        line.nalog = nalog;
        line.konto = row.value(QStringLiteral("account")).toString().trimmed();
        line.subanal = row.value(QStringLiteral("partner_code")).toString();
        line.brdok = ledgerDocument(row);
        line.datum = date;
        line.datval = valueDate.isEmpty() ? date : valueDate;
        line.dug = bankDecimalText(BankStatement::money(row.value(QStringLiteral("debit")).toString()));
        line.pot = bankDecimalText(BankStatement::money(row.value(QStringLiteral("credit")).toString()));
        line.izvor = QStringLiteral("BANK:") + invoiceId;
        posting.lines.push_back(std::move(line));
    }
    writeLedgerPosting(db, posting);
}

QJsonObject objectOf(const QJsonValue& value)
{
    return value.isObject() ? value.toObject() : QJsonObject();
}

} // namespace

Reply zuv::appserver::bankPostPreview(RequestContext& ctx)
{
    sql::Database& db = postingDb(ctx, true);
    ZuvList queries;
    for (const QJsonValue& value : ctx.bodyArray(QStringLiteral("documents"))) {
        if (!value.isObject())
            throw HttpError(400, QStringLiteral("Neispravan zahtev: dokument mora biti objekat."));
        queries.emplace_back(bankQuery(apFromJson(value)));
    }
    QJsonArray results;
    for (const ZuvValue& entry : targetsOf(db, queries))
        results.append(apToJson(entry));
    return Reply::ok({{"results", results}});
}

Reply zuv::appserver::bankPostBatch(RequestContext& ctx)
{
    sql::Database& db = postingDb(ctx, true);
    // The window sends `documents`, each with its `local_proposal`; an older request names them
    // `items` and `proposal`.
    QJsonArray sent = ctx.bodyArray(QStringLiteral("documents"));
    if (sent.isEmpty())
        sent = ctx.bodyArray(QStringLiteral("items"));
    if (sent.isEmpty())
        throw HttpError(400, QStringLiteral("Nema dokumenata za knjiženje."));
    if (sent.size() > 200)
        throw HttpError(400, QStringLiteral("U jednom knjiženju može biti najviše 200 dokumenata."));

    sql::Transaction tx(db);
    QJsonArray results;
    QList<qint64> seen;
    qint64 batch = 0;
    QStringList written;
    // Each statement's target is found over the headers as the batch has left them so far.
    for (const QJsonValue& value : sent) {
        const QJsonObject item = objectOf(value);
        QJsonObject local = objectOf(item.value(QStringLiteral("local_proposal")));
        if (local.isEmpty())
            local = objectOf(item.value(QStringLiteral("proposal")));
        QString invoiceId = item.value(QStringLiteral("invoice_id")).toString();
        if (invoiceId.isEmpty())
            invoiceId = local.value(QStringLiteral("invoice_id")).toString();
        const qint64 id = bankStatementId(invoiceId);
        const std::optional<Stored> stored = storedStatement(db, id);
        if (!stored) {
            results.append(refusal(invoiceId, QStringLiteral("Izvod ne postoji.")));
            continue;
        }
        if (!stored->postedNalog.isEmpty()) {
            results.append(firstResult(*stored, invoiceId));
            continue;
        }
        if (seen.contains(id)) {
            results.append(refusal(invoiceId, QStringLiteral("Izvod je dva puta u istom knjiženju.")));
            continue;
        }
        seen.append(id);
        QJsonObject choices = objectOf(item.value(QStringLiteral("bank_choices")));
        if (!item.contains(QStringLiteral("bank_choices")))
            choices = objectOf(local.value(QStringLiteral("bank_choices")));
        QString revision = item.value(QStringLiteral("proposal_revision")).toString();
        if (revision.isEmpty())
            revision = local.value(QStringLiteral("proposal_revision")).toString();
        const QJsonObject proposal = bankProposal(ctx, id, choices);
        if (revision != proposal.value(QStringLiteral("proposal_revision")).toString())
            throw HttpError(409, QStringLiteral("Predlog knjiženja izvoda ") + stored->number
                                     + QStringLiteral(" je zastareo. Ponovite predlog knjiženja."));
        const QJsonArray rows = proposal.value(QStringLiteral("rows")).toArray();
        if (local.contains(QStringLiteral("rows")) && !sameRows(local.value(QStringLiteral("rows")).toArray(), rows)) {
            results.append(refusal(invoiceId, QStringLiteral("Predlog knjiženja ne odgovara izvodu. Ponovite predlog knjiženja.")));
            continue;
        }
        if (const QString problem = proposalProblem(db, proposal); !problem.isEmpty()) {
            results.append(refusal(invoiceId, problem));
            continue;
        }

        ZuvRecord query = apMap({{"destination", "F"},
                                 {"source", "BANK"},
                                 {"vnal", proposal.value(QStringLiteral("vnal")).toString()},
                                 {"document_date", stored->date},
                                 {"statement_number", stored->number.trimmed()}});
        for (const char* key : {"target_vnal", "nalog"}) {
            if (item.value(QString::fromLatin1(key)).isString())
                query->set(QString::fromLatin1(key), item.value(QString::fromLatin1(key)).toString());
        }
        const ZuvList targets = targetsOf(db, ZuvList{ZuvValue(query)});
        if (!apGet(targets[0], u"ok").logical()) {
            results.append(refusal(invoiceId, Engine::s(apGet(targets[0], u"error"))));
            continue;
        }
        const ZuvValue& target = apGet(targets[0], u"target");
        const QString vnal = Engine::s(apGet(target, u"vnal")).trimmed();
        const QString nalog = Engine::s(apGet(target, u"nalog")).trimmed();
        const QString operation = Engine::s(apGet(target, u"operation"));
        const qint64 rev = ServerState::nextRevision(db);
        const QString posting = u'B' + QString::number(id);
        if (!batch)
            batch = openAutoPostingBatch(db, ctx.operId, QStringLiteral("BANK"));
        writeHeader(db, vnal, nalog, stored->date, stored->number, operation == u"new", rev);
        writeLines(db, posting, vnal, nalog, stored->date, rows);
        recordAutoPostingBatchOrder(db, batch, vnal, nalog, operation == u"new");
        recordAutoPostingPosted(db, batch,
                                {QStringLiteral("BANK"), posting, vnal, nalog, QStringLiteral("IZVOD ") + stored->number.trimmed(),
                                 db.scalar(QStringLiteral("SELECT json_extract(document_json, '$.company_name') FROM bank_statements "
                                                          "WHERE id = ?"),
                                           {id}),
                                 QStringLiteral("F")});
        written.append(posting);
        const QJsonObject result{{"ok", true},
                                 {"invoice_id", posting},
                                 {"destination", "F"},
                                 {"vnal", vnal},
                                 {"nalog", nalog},
                                 {"datum", stored->date},
                                 {"operation", operation},
                                 {"batch_id", batch},
                                 {"proposal_revision", revision}};
        db.execute(QStringLiteral("UPDATE bank_statements SET posted_vnal = ?, posted_nalog = ?, posted_result = ?, changed = ? "
                                  "WHERE id = ?"),
                   {vnal, nalog, compact(result), QDateTime::currentDateTime().toString(Qt::ISODate), id});
        results.append(result);
    }
    // What each order holds once the whole batch is written: an order edited in finance since
    // keeps the undo out.
    for (const QString& posting : written)
        keepLedgerPostingPrint(db, posting);
    tx.commit();
    return Reply::ok({{"results", results}, {"batch_id", batch ? QJsonValue(batch) : QJsonValue(QJsonValue::Null)}});
}

// The stored statements not yet posted, a page at a time, newest date first.
Reply zuv::appserver::bankDocuments(RequestContext& ctx)
{
    sql::Database& db = postingDb(ctx, false);
    const qint64 offset = std::max<qint64>(0, ctx.body().value(QStringLiteral("offset")).toInteger(0));
    const qint64 limit = std::clamp<qint64>(ctx.body().value(QStringLiteral("limit")).toInteger(50), 1, 500);
    const qint64 total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM bank_statements WHERE TRIM(posted_nalog) = ''")).toLongLong();
    QJsonArray items;
    for (const QStringList& row :
         db.query(QStringLiteral("SELECT id, number, statement_date, account, document_json FROM bank_statements "
                                 "WHERE TRIM(posted_nalog) = '' ORDER BY statement_date DESC, id DESC LIMIT ? OFFSET ?"),
                  {limit, offset})) {
        const QJsonObject document = QJsonDocument::fromJson(row[4].toUtf8()).object();
        const QString date = QDate::fromString(row[2], Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy"));
        items.append(QJsonObject{{"id", u'B' + row[0]},
                                 {"eserv", ""},
                                 {"available", true},
                                 {"row", QJsonObject{{"BRDOK", row[1]},
                                                     {"NAZIV", document.value(QStringLiteral("company_name")).toString()},
                                                     {"PIB", document.value(QStringLiteral("pib")).toString()},
                                                     {"ID_PARENT", row[3]},
                                                     {"DATIZD", date}}}});
    }
    return Reply::ok({{"items", items}, {"has_more", offset + limit < total}, {"next_offset", offset + limit}});
}
