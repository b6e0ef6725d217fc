// Automatic posting on the server: the target orders of a batch from the firm's own order headers
// (the engine's rules, the same the workstation runs on its copy), the write of a batch in one
// transaction with each proposal written once, and the undo of the firm-year's last batch.
// A financial proposal becomes lines of a financial order; a goods proposal becomes a goods
// document with its items in a goods order, numbered as the goods ledger numbers its documents.
//
// Tables of the family in the firm-year database: ap_batches (one undo group each), ap_batch_orders
// and ap_batch_goods_orders (the financial and goods orders a batch touched, and whether it created
// them), fin_glk (the written order lines, ../ledger/), ap_batch_goods (the goods documents a batch
// wrote, with the revision they were written with), ap_posted (which source document went where)
// and ap_results (the first answer of every proposal revision, so that a repeated write answers the
// same and writes nothing).

#include "appserver/auto_posting/auto_posting_check.h"
#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/auto_posting/bank_source.h"
#include "appserver/erac/erac_register.h"
#include "appserver/goods/rob_schema.h"
#include "appserver/goods/rob_support.h"
#include "appserver/http/request_context.h"
#include "appserver/ledger/ledger.h"

#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "auto_posting/engine/auto_posting_local_targets.h"
#include "auto_posting/engine/auto_posting_numbering.h"
#include "bank/readers/bank_statement.h"
#include "legacy/interpreter/zuv_error.h"
#include "platform/sql/sqlite_db.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QJsonDocument>
#include <QSet>

#include <algorithm>
#include <map>

using namespace zuv;
using namespace zuv::appserver;

namespace {

using Engine = AutoPostingLocalEngine;

QString sourceLetter(const QString& source)
{
    return autoPostingSourceLetter(source);
}

// Writable firm first (a read-only operator is refused before anything else), then the source's
// letter.
QString checkedSource(RequestContext& ctx)
{
    ctx.requireWritable();
    const QString source = ctx.bodyString(QStringLiteral("source"));
    const QString letter = sourceLetter(source);
    if (!ctx.access.apl.contains(letter))
        throw HttpError(403, QStringLiteral("Nemate pravo na knjiženje dokumenata izvora ") + source + u'.');
    return source;
}

// The reads: the source's letter, and no write right needed.
QString readSource(RequestContext& ctx)
{
    const QString source = ctx.bodyString(QStringLiteral("source"));
    if (!ctx.access.apl.contains(sourceLetter(source)))
        throw HttpError(403, QStringLiteral("Nemate pravo na knjiženje dokumenata izvora ") + source + u'.');
    return source;
}

void ensureTables(sql::Database& db)
{
    ensureAutoPostingTables(db);
    ensureRobTables(db);
}

bool flagText(const QString& text)
{
    const QString t = text.trimmed().toUpper();
    return t == u"T" || t == u"1" || t == u"TRUE" || t == u"Y" || t == u"D";
}

QString orderTable(const QString& destination)
{
    return destination == u"F" ? QStringLiteral("f_nalog") : QStringLiteral("r_nalog");
}

// The order number of a header: its own five-character number, else the legacy BRNAL. Inside a
// subquery over a table with a `nalog` column of its own the header's alias must name it.
QString headerNumberSql(const QString& alias = {})
{
    const QString a = alias.isEmpty() ? QString() : alias + u'.';
    return QStringLiteral("TRIM(CASE WHEN TRIM(%1nalog) <> '' THEN %1nalog ELSE %1brnal END)").arg(a);
}

std::vector<PostingOrderHeader> readHeaders(sql::Database& db, const QString& destination)
{
    std::vector<PostingOrderHeader> headers;
    // A goods order is officialised in rob_nalog_stat and filled by its documents.
    const QString sql = destination == u"F"
        ? QStringLiteral("SELECT h.vnal, %1, h.datum, h.status, h.has_items, "
                         "EXISTS(SELECT 1 FROM fin_glk r WHERE TRIM(r.vnal) = TRIM(h.vnal) AND "
                         "TRIM(r.nalog) = %1) FROM f_nalog h")
              .arg(headerNumberSql(QStringLiteral("h")))
        : QStringLiteral("SELECT h.vnal, %1, h.datum, CASE WHEN TRIM(h.status) <> '' THEN h.status ELSE "
                         "COALESCE((SELECT s.status FROM rob_nalog_stat s WHERE s.vnal = TRIM(h.vnal) AND s.nalog = %1), '') END, "
                         "h.has_items, EXISTS(SELECT 1 FROM rob_dokumenti d WHERE d.vnal = TRIM(h.vnal) AND d.nalog = %1) "
                         "FROM r_nalog h")
              .arg(headerNumberSql(QStringLiteral("h")));
    for (const QStringList& row : db.query(sql)) {
        headers.push_back({row[0], row[1].rightJustified(5, u' '), postingDay(ZuvValue(row[2])), row[3],
                           flagText(row[4]) || row[5] == u"1"});
    }
    return headers;
}

QHash<QString, std::vector<PostingOrderHeader>> headersFor(sql::Database& db, const ZuvList& documents)
{
    QHash<QString, std::vector<PostingOrderHeader>> headers;
    for (const ZuvValue& document : documents) {
        const QString destination = Engine::s(apGet(document, u"destination")) == u"F" ? QStringLiteral("F") : QStringLiteral("R");
        if (!headers.contains(destination))
            headers.insert(destination, readHeaders(db, destination));
    }
    return headers;
}

ZuvList documentsOf(RequestContext& ctx, const QString& source)
{
    ZuvList documents;
    for (const QJsonValue& value : ctx.bodyArray(QStringLiteral("documents"))) {
        ZuvValue document = apFromJson(value);
        if (!document.isRecord())
            throw HttpError(400, QStringLiteral("Neispravan zahtev: dokument mora biti objekat."));
        document.record()->set(QStringLiteral("source"), source);
        documents.push_back(std::move(document));
    }
    return documents;
}

QString trimmedRight(const QString& text)
{
    qsizetype end = text.size();
    while (end > 0 && text.at(end - 1).isSpace())
        --end;
    return text.left(end);
}

bool codeExists(sql::Database& db, const QString& table, const QString& field, const QString& code)
{
    return !db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE RTRIM(%2) = ? LIMIT 1").arg(table, field), {trimmedRight(code)})
                .isNull();
}

struct WriteItem
{
    ZuvRecord proposal;
    QString revision;
    QString invoiceId;
    QString eserv;
    QString vnal;
    QString date;
    QString orderMethod;
    QString destination;  // "F" financial lines, "R" a goods document
    ZuvRecord target;     // as the request named it, or none
    QJsonObject result;   // filled when the item is answered
    bool answered = false;
    // A goods document as the firm's code lists store its codes.
    QString sifoj;
    QString vrsta;
    QString sifpp;
    // The partner the operator chose among those of the document's PIB, as the request names it,
    // and the firm's partner the lines are booked on once checked.
    QString chosenPartner;
    QString partnerCode;
};

// Whether the document's JBKJS is left out when its partner is looked for (a setting of the
// outgoing documents).
bool ignoresJbkjs(const QString& source, const QJsonObject& sourceSettings)
{
    return source == u"OUT" && sourceSettings.value(QStringLiteral("ignore_jbkjs")).toBool();
}

void refuseItem(WriteItem& item, const QString& message)
{
    item.result = QJsonObject{{"ok", false}, {"invoice_id", item.invoiceId}, {"error", message}};
    item.answered = true;
}

// The checks of a goods proposal: the operator's goods rights, the order kind, warehouse, document
// kind, partner and every article in the firm's code lists, and a date of the business year. The
// codes are kept as stored for the write.
QString goodsProblem(RequestContext& ctx, sql::Database& db, WriteItem& item, bool ignoreJbkjs)
{
    if (!ctx.access.apl.contains(u'R'))
        return QStringLiteral("Nemate pravo na robno poslovanje.");
    const ZuvRecord& p = item.proposal;
    if (!(apGet(p, u"can_post").isLogical() && apGet(p, u"can_post").logical())) {
        QStringList findings;
        for (const ZuvValue& finding : apItems(apGet(p, u"findings")))
            findings << Engine::s(finding);
        return findings.isEmpty() ? QStringLiteral("Robni predlog nije spreman za knjiženje.")
                                  : QStringLiteral("Kontrola: ") + findings.join(QStringLiteral("; "));
    }
    const ZuvList& rows = apItems(apGet(p, u"rows"));
    if (rows.empty() || rows.size() > 5000)
        return QStringLiteral("Broj stavki mora biti 1–5000.");
    if (item.vnal.trimmed().isEmpty() || !codeExists(db, QStringLiteral("r_vnal"), QStringLiteral("vnal"), item.vnal))
        return QStringLiteral("Robna vrsta naloga ") + item.vnal.trimmed() + QStringLiteral(" ne postoji u šifarniku firme.");
    if (const std::optional<QStringList> allowed = allowedKinds(ctx); allowed && !allowed->contains(item.vnal.trimmed()))
        return QStringLiteral("Nemate pravo na vrstu naloga ") + item.vnal.trimmed() + u'.';
    const QString warehouse = Engine::s(apGet(p, u"warehouse"));
    const std::optional<QString> sifoj = storedWarehouse(db, warehouse);
    if (!sifoj)
        return QStringLiteral("Magacin ") + warehouse.trimmed() + QStringLiteral(" ne postoji u šifarniku firme.");
    if (warehouseBanned(ctx, db, *sifoj))
        return QStringLiteral("Nemate pravo na magacin ") + sifoj->trimmed() + u'.';
    item.sifoj = *sifoj;
    item.vrsta = Engine::s(apGet(p, u"document_kind")).trimmed().toUpper();
    const QList<QStringList> kind = db.query(QStringLiteral("SELECT partner_mode FROM rob_vrste_dok WHERE vrsta = ?"), {item.vrsta});
    if (kind.isEmpty())
        return QStringLiteral("Vrsta robnog dokumenta ") + item.vrsta + QStringLiteral(" ne postoji.");
    const QString partnerMode = kind[0][0].trimmed();
    const QString partnerCode = Engine::s(apGet(p, u"partner_code"));
    if (!partnerMode.isEmpty()) {
        const std::optional<QString> stored = partnerMode == u"M" ? storedWarehouse(db, partnerCode) : storedPartner(db, partnerCode);
        if (!stored)
            return QStringLiteral("Partner ne postoji u šifarniku firme: ") + partnerCode.trimmed();
        // The partner the proposal names (the operator's choice when several share the document's
        // PIB) must carry the document's PIB and JBKJS.
        const ZuvValue& documentPartner = apGet(apGet(p, u"document"), u"partner");
        const QString documentPib = autoPostingDigits(Engine::s(documentPartner).section(u':', 0, 0));
        if (partnerMode == u"P" && !documentPib.isEmpty()) {
            QString problem;
            const QString chosen = item.chosenPartner.trimmed().isEmpty() ? *stored : item.chosenPartner;
            if (autoPostingPartnerCode(db, documentPartner, chosen, ignoreJbkjs, &problem).isEmpty())
                return QStringLiteral("Partner ") + stored->trimmed() + QStringLiteral(" nema PIB dokumenta ")
                       + postingPartnerKey(documentPartner) + u'.';
            if (!item.chosenPartner.trimmed().isEmpty() && stored->trimmed() != item.chosenPartner.trimmed())
                return QStringLiteral("Partner predloga nije izabrani partner ") + item.chosenPartner.trimmed() + u'.';
        }
        item.sifpp = *stored;
    }
    // An outgoing document's number came from the numbering command of that revision.
    const QString numbering = Engine::s(apGet(p, u"numbering_revision")).trimmed();
    if (!numbering.isEmpty() && numbering != db.scalar(QStringLiteral("SELECT revision FROM ap_numbering WHERE id = 1")))
        return QStringLiteral("Komanda numeracije je u međuvremenu promenjena. Ponovite pripremu knjiženja.");
    const QDate date = robParseDate(Engine::s(apGet(apGet(p, u"document"), u"date")));
    if (!date.isValid() || QString::number(date.year()) != ctx.posGod)
        return QStringLiteral("Datum robnog dokumenta nije u poslovnoj godini ") + ctx.posGod + u'.';
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString where = QStringLiteral("Stavka ") + QString::number(i + 1) + QStringLiteral(": ");
        const QString sifra = Engine::s(apGet(rows[i], u"sifra"));
        if (!storedCode(db, QStringLiteral("s_roba"), sifra))
            return where + QStringLiteral("roba ") + sifra.trimmed() + QStringLiteral(" ne postoji u šifarniku firme.");
        try {
            if (Engine::n(apGet(rows[i], u"quantity")).isZero())
                return where + QStringLiteral("nulta količina nije podržana.");
            for (const char16_t* amount : {u"before_discount", u"discount", u"base", u"tax", u"rate"})
                Engine::n(apGet(rows[i], amount));
        } catch (const ZuvNumberError&) {
            return where + QStringLiteral("neispravan iznos.");
        } catch (const ZuvError&) {
            return where + QStringLiteral("neispravan iznos.");
        }
    }
    return {};
}

// The checks of one proposal against the firm's code lists; an empty text when it may be written.
// The ledger's name of the lines an automatic batch wrote.
QString automaticPostingId(qint64 batch)
{
    return QStringLiteral("ap:") + QString::number(batch);
}

// A financial proposal's rows as ledger lines of its order. A row on an account kept by partner
// (analytics kind 2 or 4 of the chart) that names none is booked on the document's partner, the one
// the write checked.
LedgerPosting ledgerPostingOf(sql::Database& db, qint64 batch, const QString& source, const WriteItem& item, const QString& vnal,
                              const QString& nalog, const QString& datum)
{
    LedgerPosting posting{automaticPostingId(batch), QString(), {}};
    for (const ZuvValue& row : apItems(apGet(item.proposal, u"rows"))) {
        LedgerLine line;
        line.vnal = vnal;
        line.nalog = nalog;
        line.konto = Engine::s(apGet(row, u"account")).trimmed();
        line.subanal = autoPostingRowPartner(db, row, item.partnerCode);
        line.brdok = Engine::s(apGet(row, u"posting_document"));
        line.vk = Engine::s(apGet(row, u"description"));
        line.datum = datum;
        line.datval = datum;
        line.dug = Engine::canonical(Engine::n(apGet(row, u"debit")));
        line.pot = Engine::canonical(Engine::n(apGet(row, u"credit")));
        line.izvor = source + u':' + item.invoiceId;
        posting.lines.push_back(std::move(line));
    }
    return posting;
}

// What the write says when the stored document or the schemas changed after the proposal.
const QString kChangedSinceProposal = QStringLiteral("Dokument ili šema su promenjeni. Ponovite pripremu knjiženja.");

QString proposalProblem(RequestContext& ctx, sql::Database& db, WriteItem& item, const QString& source, bool ignoreJbkjs)
{
    if (item.revision.isEmpty())
        return QStringLiteral("Predlog nema reviziju.");
    if (item.invoiceId.isEmpty())
        return QStringLiteral("Nepoznat dokument.");
    if (!db.scalar(QStringLiteral("SELECT 1 FROM ap_posted WHERE source = ? AND invoice_id = ?"), {source, item.invoiceId})
             .isNull())
        return QStringLiteral("Dokument je već proknjižen.");
    if (item.destination == u"R")
        return goodsProblem(ctx, db, item, ignoreJbkjs);
    if (item.destination != u"F")
        return QStringLiteral("Nepoznato poslovanje predloga: ") + item.destination;
    const ZuvList& rows = apItems(apGet(item.proposal, u"rows"));
    if (rows.empty())
        return QStringLiteral("Predlog nema stavova.");
    ZuvNumber debit = Engine::zero();
    ZuvNumber credit = Engine::zero();
    // What is written must balance exactly as the ledger keeps it, in whole cents; the engine's
    // tolerance only matches a proposal against its source document's totals.
    for (size_t i = 0; i < rows.size(); ++i) {
        const ZuvValue& row = rows[i];
        const QString where = QStringLiteral("Stav ") + QString::number(i + 1) + QStringLiteral(": ");
        try {
            const ZuvNumber rowDebit = Engine::n(apGet(row, u"debit"));
            const ZuvNumber rowCredit = Engine::n(apGet(row, u"credit"));
            if (rowDebit.round(2) != rowDebit || rowCredit.round(2) != rowCredit)
                return where + QStringLiteral("iznos mora biti u dinarima i parama.");
            debit = debit + rowDebit;
            credit = credit + rowCredit;
        } catch (const ZuvNumberError&) {
            return where + QStringLiteral("neispravan iznos.");
        } catch (const ZuvError&) {
            return where + QStringLiteral("neispravan iznos.");
        }
        const QString account = Engine::s(apGet(row, u"account"));
        if (!codeExists(db, QStringLiteral("s_kp"), QStringLiteral("sifra"), account))
            return QStringLiteral("Konto ne postoji u šifarniku firme: ") + account;
        // A partner chosen for a row is booked on its card: it must be one of the firm's.
        const QString rowPartner = Engine::s(apGet(row, u"subanal"));
        if (!rowPartner.trimmed().isEmpty() && !storedPartner(db, rowPartner))
            return where + QStringLiteral("partner ne postoji u šifarniku firme: ") + rowPartner.trimmed();
    }
    if (debit != credit)
        return QStringLiteral("Predlog nije u ravnoteži D/P.");
    if (item.vnal.isEmpty() || !codeExists(db, QStringLiteral("f_vnal"), QStringLiteral("vnal"), item.vnal))
        return QStringLiteral("Finansijska vrsta naloga ") + item.vnal + QStringLiteral(" ne postoji u šifarniku firme.");
    return {};
}

// The register's box of an e-invoice source.
QString eracBox(const QString& source)
{
    return source == u"OUT" ? QStringLiteral("O") : QStringLiteral("I");
}

bool isEracSource(const QString& source)
{
    return source == u"SEF" || source == u"OUT";
}

QJsonObject receiptData(sql::Database& db, const QString& firmId, const QString& pfr, QString* type = nullptr,
                        QString* content = nullptr)
{
    const QStringList row = db.query(QStringLiteral("SELECT raw_json, file_type, file_content FROM fisk WHERE firm_id = ? AND pfr = ?"),
                                     {firmId, pfr})
                                .value(0);
    if (row.isEmpty())
        return {};
    if (type)
        *type = row[1];
    if (content)
        *content = row[2];
    QJsonObject data = QJsonDocument::fromJson(row[0].toUtf8()).object();
    data.insert(QStringLiteral("_stored"), true);
    return data;
}

// A member row's source amount as the engine copied it from a document row: empty text when the
// document row has none.
bool sameSourceAmount(const ZuvValue& stored, const ZuvValue& copied, const ZuvNumber& tolerance)
{
    const QString text = Engine::s(copied);
    if (stored.isNil() || text.isEmpty())
        return stored.isNil() && text.isEmpty();
    return (Engine::n(stored) - ZuvNumber::parse(text)).abs() <= tolerance;
}

// Each financial row names the source amounts it was made from: every member (the row itself when
// it merged none) must be a row of the stored document (category, rate, base and VAT within the
// engine's tolerance), and a merged row's amounts the sums of its members'.
QString rowSourceProblem(const ZuvRecord& stored, const ZuvRecord& proposal)
{
    const ZuvNumber tolerance = Engine::tolerance(apMap());
    std::vector<ZuvValue> documentRows;
    for (const char16_t* kind : {u"lines", u"taxes", u"advances"}) {
        for (const ZuvValue& row : apItems(apGet(stored, kind)))
            documentRows.push_back(row);
    }
    const ZuvList& rows = apItems(apGet(proposal, u"rows"));
    for (size_t i = 0; i < rows.size(); ++i) {
        const QString problem = QStringLiteral("Stav ") + QString::number(i + 1)
            + QStringLiteral(": iznosi izvora ne odgovaraju sačuvanom dokumentu. Ponovite pripremu knjiženja.");
        try {
            const ZuvList& members = apItems(apGet(rows[i], u"source_rows"));
            const std::vector<ZuvValue> own = members.empty() ? std::vector<ZuvValue>{rows[i]}
                                                              : std::vector<ZuvValue>(members.begin(), members.end());
            ZuvNumber base = Engine::zero();
            ZuvNumber tax = Engine::zero();
            for (const ZuvValue& member : own) {
                const bool found = std::any_of(documentRows.begin(), documentRows.end(), [&](const ZuvValue& row) {
                    return Engine::s(apGet(row, u"category")) == Engine::s(apGet(member, u"category"))
                        && sameSourceAmount(apGet(row, u"rate"), apGet(member, u"rate"), Engine::zero())
                        && sameSourceAmount(apGet(row, u"base"), apGet(member, u"source_base"), tolerance)
                        && sameSourceAmount(apGet(row, u"tax"), apGet(member, u"source_tax"), tolerance);
                });
                if (!found)
                    return problem;
                base = base + Engine::n(apGet(member, u"source_base"));
                tax = tax + Engine::n(apGet(member, u"source_tax"));
            }
            if (!members.empty()
                && ((base - Engine::n(apGet(rows[i], u"source_base"))).abs() > tolerance
                    || (tax - Engine::n(apGet(rows[i], u"source_tax"))).abs() > tolerance))
                return problem;
        } catch (const ZuvNumberError&) {
            return problem;
        } catch (const ZuvError&) {
            return problem;
        }
    }
    return {};
}

QJsonValue parsedJson(const QString& text);

// The schemas the window prepares with: the firm's own, and the agency's of a partner and
// document type the firm has none for (the firm's wins).
QJsonArray effectiveRules(sql::Database& db, QJsonArray* firmRules = nullptr, QJsonArray* userRules = nullptr)
{
    QJsonArray firm;
    QJsonArray user;
    for (const QStringList& row : db.query(QStringLiteral("SELECT id, scope, rule_json FROM ap_rules ORDER BY id"))) {
        QJsonObject rule = parsedJson(row[2]).toObject();
        rule.insert(QStringLiteral("id"), row[0]);
        rule.insert(QStringLiteral("scope"), row[1]);
        (row[1] == u"USER" ? user : firm).append(rule);
    }
    QJsonArray effective = firm;
    for (const QJsonValue& rule : user) {
        const bool shadowed = std::any_of(firm.begin(), firm.end(), [&](const QJsonValue& own) {
            return own["partner"] == rule["partner"] && own["document_type"] == rule["document_type"];
        });
        if (!shadowed)
            effective.append(rule);
    }
    if (firmRules)
        *firmRules = firm;
    if (userRules)
        *userRules = user;
    return effective;
}

// The firm's schema of the stored document (the effective one of its partner and type, as the
// workstation prepared with it) for the destination's application; none with the reason.
ZuvRecord documentRule(sql::Database& db, const QString& source, const ZuvRecord& settings, const ZuvRecord& stored,
                       const QString& application, QString* problem)
{
    ZuvList rules = apItems(apFromJson(effectiveRules(db)));
    if (source == u"OUT")
        rules = outgoingSetupRules(rules, settings, apGet(stored, u"partner"));
    const QString partner = postingPartnerKey(apGet(stored, u"partner"));
    const QString code = Engine::s(apGet(stored, u"code"));
    ZuvList candidates;
    for (const ZuvValue& rule : rules) {
        if (rule.isRecord() && rule.record() && postingPartnerKey(apGet(rule, u"partner")) == partner
            && Engine::s(apGet(rule, u"document_type")) == code)
            candidates.push_back(rule);
    }
    if (candidates.size() != 1) {
        *problem = QStringLiteral("Šema knjiženja dokumenta nije jednoznačna. Ponovite pripremu knjiženja.");
        return {};
    }
    ZuvRecord rule;
    try {
        rule = postingRuleForApplication(candidates.front().record(), application);
    } catch (const AppError& e) {
        *problem = e.message();
        return {};
    }
    const ZuvValue& noVat = apGet(settings, u"client_no_vat");
    if ((source == u"SEF" || source == u"FISK") && noVat.isLogical() && noVat.logical())
        rule->set(QStringLiteral("no_input_vat"), true);
    return rule;
}

ZuvRecord settingsRecord(const QJsonObject& sourceSettings)
{
    const ZuvValue settingsValue = apFromJson(sourceSettings);
    return settingsValue.isRecord() && settingsValue.record() ? settingsValue.record() : apMap();
}

// What the firm's schema makes of the stored document, computed here as the workstation computes
// it: each account's debit and credit per partner booked in the proposal must be that. Rows
// inflated alike on both sides keep their honest source amounts and balance, and a row moved to
// another partner keeps its account's sums, so only this tells them apart.
QString financialAmountsProblem(sql::Database& db, const QString& source, const QJsonObject& sourceSettings, const ZuvRecord& stored,
                                const WriteItem& item)
{
    // The same effective settings the workstation prepared with.
    const ZuvRecord settings = settingsRecord(sourceSettings);
    QString problem;
    const ZuvRecord rule = documentRule(db, source, settings, stored, QStringLiteral("F"), &problem);
    if (!rule)
        return problem;
    ZuvRecord made;
    try {
        made = Engine::financial(apMap({{"source", source}, {"stock_settings", ZuvValue(settings)}}), stored, rule, apMap());
    } catch (const AppError& e) {
        return e.message();
    } catch (const ZuvError&) {
        return QStringLiteral("Šema knjiženja se ne može izračunati. Ponovite pripremu knjiženja.");
    }
    // Debit and credit per account and the partner it is booked on, as the schema makes them and
    // as the proposal names them.
    const auto sums = [&](const ZuvValue& rows) {
        std::map<std::pair<QString, QString>, std::pair<ZuvNumber, ZuvNumber>> byAccount;
        for (const ZuvValue& row : apItems(rows)) {
            const std::pair<QString, QString> key{Engine::s(apGet(row, u"account")).trimmed(),
                                                  autoPostingRowPartner(db, row, item.partnerCode).trimmed()};
            auto& [debit, credit] = byAccount.try_emplace(key, Engine::zero(), Engine::zero()).first->second;
            debit = debit + Engine::n(apGet(row, u"debit"));
            credit = credit + Engine::n(apGet(row, u"credit"));
        }
        return byAccount;
    };
    try {
        if (sums(apGet(made, u"rows")) != sums(apGet(item.proposal, u"rows")))
            return QStringLiteral("Iznosi predloga ne odgovaraju šemi knjiženja i sačuvanom dokumentu. Ponovite pripremu knjiženja.");
    } catch (const ZuvError&) {
        return QStringLiteral("Iznosi predloga ne odgovaraju šemi knjiženja i sačuvanom dokumentu. Ponovite pripremu knjiženja.");
    }
    return {};
}

// A goods proposal's items and advances are the stored document's under the firm's schema; the
// proposal is left holding those figures for the write.
QString goodsAmountsProblem(sql::Database& db, const QString& source, const QJsonObject& sourceSettings, const ZuvRecord& stored,
                            WriteItem& item)
{
    QString problem;
    const ZuvRecord rule = documentRule(db, source, settingsRecord(sourceSettings), stored, QStringLiteral("R"), &problem);
    if (!rule)
        return problem;
    return autoPostingGoodsProblem(db, stored, rule, item.proposal);
}

// A proposal is written only for the document it was prepared from: the stored source must exist,
// be unposted, and give the same bytes (its hash), partner and document type.
QString storedSourceProblem(sql::Database& db, const QString& firmId, const QString& source, const QJsonObject& sourceSettings,
                            WriteItem& item)
{
    QByteArray bytes;
    // A receipt's XML is read against its row of the receipt list, as the workstation read it.
    ZuvValue fiscalRow;
    if (isEracSource(source)) {
        if (!db.tableExists(QStringLiteral("erac")))
            return QStringLiteral("Nepoznat dokument.");
        const QStringList row = db.query(QStringLiteral("SELECT TRIM(vnal), TRIM(nalog) FROM erac WHERE box = ? AND TRIM(id) = ?"),
                                         {eracBox(source), item.invoiceId})
                                    .value(0);
        if (row.isEmpty())
            return QStringLiteral("Nepoznat dokument.");
        if (!row[0].isEmpty() || !row[1].isEmpty())
            return QStringLiteral("Dokument je već proknjižen.");
        const QString xml = db.scalar(QStringLiteral("SELECT xml FROM _zuv_erac_sef WHERE box = ? AND id = ? "
                                                     "ORDER BY eserv = ? DESC LIMIT 1"),
                                      {eracBox(source), item.invoiceId, item.eserv});
        bytes = eracReducedDocument(xml.toUtf8(), source == u"OUT" ? QStringLiteral("OUT") : QStringLiteral("IN"), item.invoiceId);
    } else if (source == u"FISK") {
        if (!db.tableExists(QStringLiteral("fisk")))
            return QStringLiteral("Nepoznat dokument.");
        QString type;
        QString content;
        const QJsonObject data = receiptData(db, firmId, item.invoiceId, &type, &content);
        if (data.isEmpty())
            return QStringLiteral("Nepoznat dokument.");
        if (data.value(QStringLiteral("posted")).toBool() || !data.value(QStringLiteral("posting_links")).toArray().isEmpty())
            return QStringLiteral("Dokument je već proknjižen.");
        if (type != u"xml")
            return QStringLiteral("Račun nema sačuvan XML iz kog se priprema knjiženje.");
        bytes = content.toUtf8();
        const QStringList columns{"pfr", "firm_id", "fpib", "tip", "datum", "pib", "jbkjs", "iznos"};
        const QStringList values = db.query(QStringLiteral("SELECT %1 FROM fisk WHERE firm_id = ? AND pfr = ?").arg(columns.join(u',')),
                                            {firmId, item.invoiceId})
                                       .value(0);
        ZuvRecord row = apMap();
        for (qsizetype i = 0; i < columns.size() && i < values.size(); ++i)
            row->set(columns[i], values[i]);
        fiscalRow = ZuvValue(row);
    } else {
        return {};
    }
    if (bytes.isEmpty())
        return QStringLiteral("Nepoznat dokument.");
    const ZuvValue& summary = apGet(item.proposal, u"document");
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    if (hash != Engine::s(apGet(summary, u"hash")))
        return kChangedSinceProposal;
    ZuvRecord stored;
    try {
        ZuvRecord input = apMap({{"xml_base64", QString::fromLatin1(bytes.toBase64())}, {"source", source}});
        if (!fiscalRow.isNil())
            input->set(QStringLiteral("fiscal_row"), fiscalRow);
        stored = Engine::parse(input);
    } catch (const AppError& e) {
        return e.message();
    }
    if (postingPartnerKey(apGet(stored, u"partner")) != postingPartnerKey(apGet(summary, u"partner")))
        return QStringLiteral("Partner predloga ne odgovara sačuvanom dokumentu.");
    if (Engine::s(apGet(stored, u"code")) != Engine::s(apGet(summary, u"code")))
        return QStringLiteral("Vrsta predloga ne odgovara sačuvanom dokumentu.");
    if (item.destination == u"R")
        return goodsAmountsProblem(db, source, sourceSettings, stored, item);
    // Budget users share a PIB: the lines go to the partner chosen among them, never to the first.
    QString partnerProblem;
    item.partnerCode =
        autoPostingPartnerCode(db, apGet(stored, u"partner"), item.chosenPartner, ignoresJbkjs(source, sourceSettings), &partnerProblem);
    if (item.partnerCode.isEmpty())
        return partnerProblem;
    // A credit note books its partner on the other side than an invoice, whoever wrote the schema.
    if (const QString sides = Engine::sidesProblem(source, Engine::s(apGet(stored, u"code")), apItems(apGet(item.proposal, u"rows")));
        !sides.isEmpty())
        return sides;
    if (const QString problem = rowSourceProblem(stored, item.proposal); !problem.isEmpty())
        return problem;
    return financialAmountsProblem(db, source, sourceSettings, stored, item);
}

// The source itself carries where it was posted: the register row its order, the receipt its
// links, the fiscal-sales document its order; an undo (empty order) takes them back.
void markSource(sql::Database& db, const QString& firmId, const QString& source, const QString& invoiceId,
                const QString& destination, const QString& vnal, const QString& nalog, qint64 rev)
{
    if (isEracSource(source)) {
        if (db.tableExists(QStringLiteral("erac")))
            db.execute(QStringLiteral("UPDATE erac SET vnal = ?, nalog = ?, app = ?, dt_last = ? WHERE box = ? AND TRIM(id) = ?"),
                       {vnal, nalog, vnal.isEmpty() ? QString() : destination, eracNextChangeStamp(db), eracBox(source),
                        invoiceId});
        return;
    }
    if (source == u"BANK") {
        // The bank posting marks a statement itself, with its first answer; an undo frees both.
        if (vnal.isEmpty() && db.tableExists(QStringLiteral("bank_statements")))
            db.execute(QStringLiteral("UPDATE bank_statements SET posted_vnal = '', posted_nalog = '', posted_result = '', changed = ? WHERE id = ?"),
                       {QDateTime::currentDateTime().toString(Qt::ISODate), bankStatementId(invoiceId)});
        return;
    }
    if (source == u"RIZUZ") {
        // An imported fiscal-sales document keeps the order it went into; an undo frees it.
        if (db.tableExists(QStringLiteral("fs_documents")))
            db.execute(QStringLiteral("UPDATE fs_documents SET posted_vnal = ?, posted_nalog = ? WHERE id = ?"), {vnal, nalog, invoiceId});
        return;
    }
    if (source != u"FISK" || !db.tableExists(QStringLiteral("fisk")))
        return;
    QJsonObject data = receiptData(db, firmId, invoiceId);
    if (data.isEmpty())
        return;
    data.remove(QStringLiteral("_stored"));
    QJsonArray links;
    for (const QJsonValue& link : data.value(QStringLiteral("posting_links")).toArray()) {
        if (!vnal.isEmpty() || link[QStringLiteral("app")].toString() != destination)
            links.append(link);
    }
    if (!vnal.isEmpty())
        links.append(QJsonObject{{"app", destination}, {"vnal", vnal}, {"nalog", nalog}});
    data.insert(QStringLiteral("posting_links"), links);
    data.insert(QStringLiteral("posted"), !links.isEmpty());
    db.execute(QStringLiteral("UPDATE fisk SET raw_json = ?, _rev = ?, dt_last = ? WHERE firm_id = ? AND pfr = ?"),
               {QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact)), rev,
                QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")), firmId, invoiceId});
}

qint64 openBatch(sql::Database& db, RequestContext& ctx, const QString& source)
{
    return openAutoPostingBatch(db, ctx.operId, source);
}

// The batch's record of the orders it touched, per destination.
QString batchOrdersTable(const QString& destination)
{
    return destination == u"F" ? QStringLiteral("ap_batch_orders") : QStringLiteral("ap_batch_goods_orders");
}

void writeOrder(sql::Database& db, qint64 batch, const QString& destination, const ZuvRecord& target, qint64 rev)
{
    const QString table = orderTable(destination);
    const QString vnal = Engine::s(apGet(target, u"vnal"));
    const QString nalog = Engine::s(apGet(target, u"nalog"));
    const bool created = Engine::s(apGet(target, u"operation")) == u"new"
        && db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE TRIM(vnal) = ? AND %2 = ?").arg(table, headerNumberSql()),
                     {vnal.trimmed(), nalog.trimmed()})
               .isNull();
    if (created) {
        const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM %1").arg(table)).toLongLong();
        db.execute(QStringLiteral("INSERT INTO %1(auto, vnal, brnal, nalog, datum, opis, status, has_items, _rev) "
                                  "VALUES(?,?,?,?,?,?,?,?,?)")
                       .arg(table),
                   {QString::number(next), vnal, nalog.trimmed(), nalog.trimmed().rightJustified(5, u' '),
                    Engine::s(apGet(target, u"datum")), QStringLiteral("Automatsko knjiženje"), QString(),
                    QStringLiteral("T"), rev});
    } else {
        db.execute(QStringLiteral("UPDATE %1 SET has_items = 'T', _rev = ? WHERE TRIM(vnal) = ? AND %2 = ?")
                       .arg(table, headerNumberSql()),
                   {rev, vnal.trimmed(), nalog.trimmed()});
    }
    db.execute(QStringLiteral("INSERT OR IGNORE INTO %1(batch_id, vnal, nalog, created) VALUES(?,?,?,?)").arg(batchOrdersTable(destination)),
               {batch, vnal.trimmed(), nalog.trimmed(), created ? 1 : 0});
}

// The number the goods document gets: the outgoing numbering's own number when it brought one,
// else the next of its kind in its warehouse; an empty text with the reason when there is none.
// Goods documents are numbered with whole numbers: a command's "00103" is document 103, the same
// document as a stored 103, never a second one beside it.
QString goodsNumber(sql::Database& db, const WriteItem& item, QString* problem)
{
    QString requested = Engine::s(apGet(item.proposal, u"requested_number")).trimmed();
    while (requested.size() > 1 && requested.front() == u'0')
        requested.remove(0, 1);
    const QString number = requested.isEmpty() ? nextNumber(db, item.vrsta, item.sifoj) : requested;
    if (requested.isEmpty() && number.toLongLong() > 99999) {
        *problem = QStringLiteral("Nema slobodnog broja robnog dokumenta: sledeći broj bi bio veći od 99999.");
        return {};
    }
    if (number.size() > 5) {
        *problem = QStringLiteral("Broj dokumenta mora imati 1–5 znakova.");
        return {};
    }
    if (!db.query(QStringLiteral("SELECT 1 FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {item.vrsta, item.sifoj, number})
             .isEmpty()) {
        *problem = QStringLiteral("Robni dokument ") + item.vrsta + u'/' + item.sifoj.trimmed() + u'/' + number
            + QStringLiteral(" već postoji.");
        return {};
    }
    return number;
}

// The goods advance rows as the goods document keeps them.
QString goodsAdvanceRows(const ZuvList& rows)
{
    QJsonArray stored;
    int rbr = 0;
    for (const ZuvValue& row : rows) {
        stored.append(QJsonObject{{"rbr", ++rbr},
                                  {"brav", Engine::s(apGet(row, u"BRAV"))},
                                  {"datum", Engine::s(apGet(row, u"DATUM"))},
                                  {"osn_o", Engine::n(apGet(row, u"OSN_O")).fixed(2)},
                                  {"pdv_o", Engine::n(apGet(row, u"PDV_O")).fixed(2)},
                                  {"osn_p", Engine::n(apGet(row, u"OSN_P")).fixed(2)},
                                  {"pdv_p", Engine::n(apGet(row, u"PDV_P")).fixed(2)},
                                  {"bezpor", Engine::n(apGet(row, u"BEZPOR")).fixed(2)},
                                  {"rezon", Engine::s(apGet(row, u"REASON_CODE"))}});
    }
    return QString::fromUtf8(QJsonDocument(stored).toJson(QJsonDocument::Compact));
}

// The goods document of a proposal and its items, with the figures the write checked against the
// stored source. An item keeps its totals as a unit price and a discount percentage, as the goods
// page stores them, and the source's amounts beside.
void writeGoodsDocument(sql::Database& db, qint64 batch, const WriteItem& item, const QString& broj, const QString& vnal,
                        const QString& nalog)
{
    const ZuvValue& summary = apGet(item.proposal, u"document");
    const QString date = robParseDate(Engine::s(apGet(summary, u"date"))).toString(Qt::ISODate);
    const QDate due = robParseDate(Engine::s(apGet(summary, u"due_date")));
    const ZuvList& advances = apItems(apGet(item.proposal, u"advance_rows"));
    db.execute(QStringLiteral("INSERT INTO rob_dokumenti(vrsta, sifoj, broj, vnal, nalog, sifpp, datum, brdok, datval, advance_rows, "
                              "nkp_2, nkp_3) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
               {item.vrsta, item.sifoj, broj, vnal, nalog, item.sifpp, date, Engine::s(apGet(summary, u"number")).left(20),
                due.isValid() ? due.toString(Qt::ISODate) : date, goodsAdvanceRows(advances),
                advances.empty() ? QString() : Engine::n(apGet(item.proposal, u"advance_gross")).fixed(2),
                advances.empty() ? QString() : Engine::n(apGet(item.proposal, u"advance_tax")).fixed(2)});
    sql::Statement insert(db, QStringLiteral("INSERT INTO rob_stavke(vrsta, sifoj, broj, rbr, sifra, naziv, jm, kolicina, cena, rabat, "
                                             "porez, tbr, extra) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)"));
    int rbr = 0;
    for (const ZuvValue& row : apItems(apGet(item.proposal, u"rows"))) {
        const QString sifra = *storedCode(db, QStringLiteral("s_roba"), Engine::s(apGet(row, u"sifra")));
        const QStringList article = db.query(QStringLiteral("SELECT naziv, jm, fax FROM s_roba WHERE sifra = ?"), {sifra}).value(0);
        const ZuvNumber quantity = Engine::n(apGet(row, u"quantity"));
        const ZuvNumber gross = Engine::n(apGet(row, u"before_discount"));
        const ZuvNumber discount = Engine::n(apGet(row, u"discount"));
        const ZuvNumber price = (gross / quantity).round(6);
        // The percentage gives the source's discount back to the cent whatever the item's size.
        const ZuvNumber percent = ZuvNumber::parse(robDiscountPercent(gross, discount, 0));
        QJsonObject extra;
        for (const char* key : {"source_id", "source_name", "base", "tax", "calculated_base", "calculated_tax"}) {
            const ZuvValue& value = apGet(row, QString::fromLatin1(key));
            if (!value.isNil())
                extra.insert(QString::fromLatin1(key), Engine::s(value));
        }
        insert.bindAll({item.vrsta, item.sifoj, broj, ++rbr, sifra, article.value(0).trimmed(), article.value(1).trimmed(),
                        Engine::canonical(quantity), Engine::canonical(price), Engine::canonical(percent),
                        Engine::canonical(Engine::n(apGet(row, u"rate"))), article.value(2).trimmed(),
                        QString::fromUtf8(QJsonDocument(extra).toJson(QJsonDocument::Compact))});
        insert.exec();
    }
    // A number the operator freed by deleting an earlier batch's document belongs to this one now.
    db.execute(QStringLiteral("INSERT OR REPLACE INTO ap_batch_goods(batch_id, vrsta, sifoj, broj, revision) "
                              "SELECT ?, vrsta, sifoj, broj, revision FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"),
               {batch, item.vrsta, item.sifoj, broj});
}

QString revisionOf(sql::Database& db, const QString& name);

Reply postPreview(RequestContext& ctx)
{
    if (ctx.bodyString(QStringLiteral("source")) == u"BANK")
        return bankPostPreview(ctx);
    const QString source = checkedSource(ctx);
    sql::Database& db = ctx.firmDb();
    ensureTables(db);
    const ZuvList documents = documentsOf(ctx, source);
    QJsonArray results;
    for (const ZuvValue& entry : localPostingTargets(documents, headersFor(db, documents)))
        results.append(apToJson(entry));
    return Reply::ok({{"results", results}});
}

// A statement is posted only as it is stored: the proposal must name the stored statement's
// account, number and date. Its content and the answers it was made with are in the proposal's
// revision, which the bank family's write checks itself. Empty when the write may go on; a posted
// statement goes on, for the write answers its first result.
QString bankSourceProblem(sql::Database& db, const QJsonObject& item)
{
    QJsonObject local = item.value(QStringLiteral("local_proposal")).toObject();
    if (local.isEmpty())
        local = item.value(QStringLiteral("proposal")).toObject();
    QString invoiceId = item.value(QStringLiteral("invoice_id")).toString();
    if (invoiceId.isEmpty())
        invoiceId = local.value(QStringLiteral("invoice_id")).toString();
    qint64 id = 0;
    try {
        id = bankStatementId(invoiceId);
    } catch (const HttpError& e) {
        return QString::fromUtf8(e.what());
    }
    const QStringList stored =
        db.query(QStringLiteral("SELECT account, number, statement_date, posted_nalog FROM bank_statements WHERE id = ?"), {id}).value(0);
    if (stored.isEmpty())
        return QStringLiteral("Izvod ne postoji.");
    if (!stored[3].trimmed().isEmpty())
        return {};
    // Accounts compare in their full form, so a short and a long spelling of one account agree.
    const auto accountKey = [](const QString& account) {
        try {
            return BankStatement::normalizeAccount(account);
        } catch (const BankFormatError&) {
            return autoPostingDigits(account);
        }
    };
    const QString account = item.value(QStringLiteral("bank_account")).toString();
    if (!account.trimmed().isEmpty() && accountKey(account) != accountKey(stored[0]))
        return QStringLiteral("Račun predloga ne odgovara sačuvanom izvodu.");
    const QJsonObject document = local.value(QStringLiteral("document")).toObject();
    for (const QJsonValue& number : {document.value(QStringLiteral("number")), item.value(QStringLiteral("statement_number"))}) {
        const QString text = number.isDouble() ? QString::number(number.toInteger()) : number.toString().trimmed();
        if (!text.isEmpty() && text.toLongLong() != stored[1].trimmed().toLongLong())
            return QStringLiteral("Broj predloga ne odgovara sačuvanom izvodu.");
    }
    const QString date = document.value(QStringLiteral("date")).toString().trimmed();
    if (!date.isEmpty() && date != stored[2].trimmed())
        return QStringLiteral("Datum predloga ne odgovara sačuvanom izvodu.");
    return {};
}

// BANK's post/batch: the statements that do not match what is stored are answered here, the rest
// are written by the bank family in one transaction; the answer keeps the order of the request.
Reply bankBatch(RequestContext& ctx)
{
    sql::Database& db = bankStatementsDb(ctx, true);
    const QString key = ctx.body().contains(QStringLiteral("documents")) ? QStringLiteral("documents") : QStringLiteral("items");
    const QJsonArray sent = ctx.bodyArray(key);
    if (sent.size() > 200)
        return bankPostBatch(ctx);
    std::vector<QJsonObject> refused(size_t(sent.size()));
    QJsonArray passed;
    for (qsizetype i = 0; i < sent.size(); ++i) {
        const QJsonObject item = sent[i].toObject();
        if (const QString problem = bankSourceProblem(db, item); !problem.isEmpty()) {
            QString invoiceId = item.value(QStringLiteral("invoice_id")).toString();
            if (invoiceId.isEmpty())
                invoiceId = item.value(QStringLiteral("local_proposal")).toObject().value(QStringLiteral("invoice_id")).toString();
            refused[size_t(i)] = {{"ok", false}, {"invoice_id", invoiceId}, {"destination", "F"}, {"error", problem}};
        } else {
            passed.append(sent[i]);
        }
    }
    if (passed.size() == sent.size())
        return bankPostBatch(ctx);
    QJsonArray written;
    QJsonValue batch(QJsonValue::Null);
    if (!passed.isEmpty()) {
        // The same caller's request with only the statements that passed.
        QJsonObject body = ctx.body();
        body.remove(QStringLiteral("items"));
        body.insert(QStringLiteral("documents"), passed);
        HttpRequest request = ctx.request;
        request.bodyBytes = QJsonDocument(body).toJson(QJsonDocument::Compact);
        RequestContext inner(ctx.server, request);
        inner.token = ctx.token;
        inner.userId = ctx.userId;
        inner.operId = ctx.operId;
        inner.deviceId = ctx.deviceId;
        inner.firmId = ctx.firmId;
        inner.posGod = ctx.posGod;
        inner.access = ctx.access;
        const Reply reply = bankPostBatch(inner);
        if (reply.status >= 300)
            return reply;
        const QJsonObject answer = QJsonDocument::fromJson(reply.body).object();
        written = answer.value(QStringLiteral("results")).toArray();
        batch = answer.value(QStringLiteral("batch_id"));
    }
    QJsonArray results;
    qsizetype next = 0;
    for (const QJsonObject& refusal : refused)
        results.append(refusal.isEmpty() ? written.at(next++) : QJsonValue(refusal));
    return Reply::ok({{"results", results}, {"batch_id", batch}});
}

// The schemas a proposal was prepared with, by the revisions it names: a save of the firm's or the
// agency's schemas since then means the proposal may no longer be what they give.
bool schemasChangedSince(sql::Database& db, const WriteItem& item)
{
    const ZuvValue& named = apGet(item.proposal, u"rules_revision");
    if (!named.isRecord() || !named.record())
        return false;
    for (const char* scope : {"FIRM", "USER"}) {
        const ZuvValue& revision = apGet(named, QString::fromLatin1(scope));
        if (!revision.isNil() && Engine::s(revision) != revisionOf(db, QStringLiteral("rules:") + QLatin1String(scope)))
            return true;
    }
    return false;
}

Reply postBatch(RequestContext& ctx)
{
    if (ctx.bodyString(QStringLiteral("source")) == u"BANK")
        return bankBatch(ctx);
    const QString source = checkedSource(ctx);
    sql::Database& db = ctx.firmDb();
    ensureTables(db);
    std::vector<WriteItem> items;
    // The window sends "documents" (each with its local proposal and its mode); "items" with a
    // proposal and a target is the older form.
    const bool windowForm = ctx.body().contains(QStringLiteral("documents"));
    for (const QJsonValue& value : ctx.bodyArray(windowForm ? QStringLiteral("documents") : QStringLiteral("items"))) {
        const ZuvValue item = apFromJson(value);
        const ZuvValue& proposal = apGet(item, windowForm ? u"local_proposal" : u"proposal");
        WriteItem w;
        w.proposal = proposal.isRecord() && proposal.record() ? proposal.record() : apMap();
        w.revision = Engine::s(apGet(item, u"proposal_revision"));
        if (w.revision.isEmpty())
            w.revision = Engine::s(apGet(w.proposal, u"proposal_revision"));
        w.invoiceId = Engine::s(apGet(w.proposal, u"invoice_id"));
        const QString named = Engine::s(apGet(item, u"invoice_id"));
        if (windowForm && !named.isEmpty() && named != w.invoiceId)
            w.invoiceId.clear(); // an item naming one document with another's proposal is refused below
        w.eserv = Engine::s(apGet(w.proposal, u"eserv"));
        w.chosenPartner = Engine::s(apGet(item, u"selected_partner_code"));
        if (w.chosenPartner.trimmed().isEmpty())
            w.chosenPartner = Engine::s(apGet(w.proposal, u"selected_partner_code"));
        w.destination = Engine::s(apGet(w.proposal, u"destination"));
        if (windowForm) {
            if (Engine::s(apGet(item, u"mode")) == u"selected")
                w.target = apMap({{"vnal", apGet(item, u"target_vnal")}, {"nalog", apGet(item, u"nalog")}});
            w.orderMethod = Engine::s(apGet(item, u"order_method"));
        } else if (apGet(item, u"target").isRecord()) {
            w.target = apGet(item, u"target").record();
        }
        w.vnal = w.target ? Engine::s(apGet(w.target, u"vnal")) : Engine::s(apGet(w.proposal, u"vnal"));
        w.date = Engine::s(apGet(item, u"datum"));
        if (w.date.isEmpty())
            w.date = Engine::s(apGet(apGet(w.proposal, u"document"), u"date"));
        items.push_back(std::move(w));
    }
    if (items.empty())
        throw HttpError(400, QStringLiteral("Nema dokumenata za knjiženje."));
    if (items.size() > 200)
        throw HttpError(400, QStringLiteral("U jednom knjiženju može biti najviše 200 dokumenata."));

    // The proposals were prepared with the settings of the revisions the window names (the firm's
    // and the user's); another one means they may no longer be what the settings would give.
    const QJsonObject sourceSettings = autoPostingEffectiveSettings(ctx).value(source).toObject();
    const QJsonValue named = ctx.body().value(QStringLiteral("settings_revision"));
    const auto revisionText = [](const QJsonValue& value) {
        return value.isDouble() ? QString::number(value.toInteger()) : value.toString().trimmed();
    };
    const auto stale = [&](const QJsonValue& sent, const QJsonObject& document) {
        const QString text = revisionText(sent);
        return !text.isEmpty() && text != QString::number(document.value(QStringLiteral("revision")).toInteger());
    };
    if (stale(named.isObject() ? named.toObject().value(QStringLiteral("FIRM")) : named, autoPostingFirmDocument(ctx))
        || (named.isObject() && stale(named.toObject().value(QStringLiteral("USER")), autoPostingUserDocument(ctx))))
        throw HttpError(409, QStringLiteral("Podešavanja knjiženja su promenjena. Osvežite pregled i pokušajte ponovo."));
    sql::Transaction tx(db);
    // A repeated revision answers its first result; nothing is written for it again. A document
    // (or a proposal) named twice in one batch is written once, for its first item.
    QSet<QString> seenDocuments;
    QSet<QString> seenRevisions;
    for (WriteItem& item : items) {
        const QString stored = db.scalar(QStringLiteral("SELECT result_json FROM ap_results WHERE proposal_revision = ?"),
                                         {item.revision});
        const bool twice = (!item.invoiceId.isEmpty() && seenDocuments.contains(item.invoiceId))
            || (!item.revision.isEmpty() && seenRevisions.contains(item.revision));
        seenDocuments.insert(item.invoiceId);
        seenRevisions.insert(item.revision);
        if (twice) {
            refuseItem(item, QStringLiteral("Dokument je dva puta u istom knjiženju."));
        } else if (!item.revision.isEmpty() && !stored.isNull()) {
            item.result = QJsonDocument::fromJson(stored.toUtf8()).object();
            item.result.insert(QStringLiteral("repeated"), true);
            item.answered = true;
        } else if (schemasChangedSince(db, item)) {
            refuseItem(item, kChangedSinceProposal);
        } else if (const QString problem = proposalProblem(ctx, db, item, source, ignoresJbkjs(source, sourceSettings));
                   !problem.isEmpty()) {
            refuseItem(item, problem);
        } else if (const QString stored = storedSourceProblem(db, ctx.firmId, source, sourceSettings, item); !stored.isEmpty()) {
            refuseItem(item, stored);
        }
    }
    // The targets of what is left, resolved here on the server's headers, in the batch's order.
    ZuvList documents;
    std::vector<WriteItem*> pending;
    for (WriteItem& item : items) {
        if (item.answered)
            continue;
        ZuvRecord document = apMap({{"destination", item.destination}, {"vnal", item.vnal}, {"source", source}, {"datum", item.date},
                                    {"document_date", Engine::s(apGet(apGet(item.proposal, u"document"), u"date"))},
                                    {"order_method", item.orderMethod.isEmpty() ? QStringLiteral("last") : item.orderMethod}});
        if (item.target && !Engine::s(apGet(item.target, u"nalog")).isEmpty()) {
            document->set(QStringLiteral("mode"), QStringLiteral("selected"));
            document->set(QStringLiteral("target_vnal"), item.vnal);
            document->set(QStringLiteral("nalog"), Engine::s(apGet(item.target, u"nalog")));
            if (Engine::s(apGet(item.target, u"datum")).size())
                document->set(QStringLiteral("document_date"), Engine::s(apGet(item.target, u"datum")));
        }
        documents.emplace_back(std::move(document));
        pending.push_back(&item);
    }
    const ZuvList targets = localPostingTargets(documents, headersFor(db, documents));
    qint64 batch = 0;
    for (size_t i = 0; i < pending.size(); ++i) {
        WriteItem& item = *pending[i];
        if (!apGet(targets[i], u"ok").logical()) {
            refuseItem(item, Engine::s(apGet(targets[i], u"error")));
            continue;
        }
        const ZuvRecord target = apGet(targets[i], u"target").record();
        const bool goods = item.destination == u"R";
        // A goods document's number is taken over what the batch has written so far.
        QString broj;
        if (goods) {
            QString problem;
            broj = goodsNumber(db, item, &problem);
            if (broj.isEmpty()) {
                refuseItem(item, problem);
                continue;
            }
        }
        if (!batch)
            batch = openBatch(db, ctx, source);
        const qint64 rev = ServerState::nextRevision(db);
        writeOrder(db, batch, item.destination, target, rev);
        const QString vnal = Engine::s(apGet(target, u"vnal")).trimmed();
        const QString nalog = Engine::s(apGet(target, u"nalog")).trimmed();
        if (goods) {
            writeGoodsDocument(db, batch, item, broj, vnal, nalog);
        } else {
            writeLedgerPosting(db, ledgerPostingOf(db, batch, source, item, vnal, nalog, Engine::s(apGet(target, u"datum"))));
        }
        markSource(db, ctx.firmId, source, item.invoiceId, item.destination, vnal, nalog, rev);
        const ZuvValue& summary = apGet(item.proposal, u"document");
        db.execute(QStringLiteral("INSERT INTO ap_posted(source, invoice_id, batch_id, vnal, nalog, document, partner, destination) "
                                  "VALUES(?,?,?,?,?,?,?,?)"),
                   {source, item.invoiceId, batch, vnal, nalog, Engine::s(apGet(summary, u"number")),
                    Engine::s(apGet(summary, u"partner")), item.destination});
        item.result = QJsonObject{{"ok", true},       {"invoice_id", item.invoiceId}, {"vnal", vnal}, {"destination", item.destination},
                                  {"nalog", nalog},   {"operation", Engine::s(apGet(target, u"operation"))},
                                  {"batch_id", batch}, {"proposal_revision", item.revision}};
        if (goods) {
            // The goods window finds the written document by these.
            item.result.insert(QStringLiteral("vrsta"), item.vrsta);
            item.result.insert(QStringLiteral("sifoj"), item.sifoj);
            item.result.insert(QStringLiteral("broj"), broj);
            item.result.insert(QStringLiteral("datum"), Engine::s(apGet(target, u"datum")));
        }
        db.execute(QStringLiteral("INSERT INTO ap_results(proposal_revision, batch_id, result_json) VALUES(?,?,?)"),
                   {item.revision, batch, QString::fromUtf8(QJsonDocument(item.result).toJson(QJsonDocument::Compact))});
    }
    if (batch)
        keepLedgerPostingPrint(db, automaticPostingId(batch));
    tx.commit();
    QJsonArray results;
    for (const WriteItem& item : items)
        results.append(item.result);
    QJsonObject answer{{"results", results}};
    answer.insert(QStringLiteral("batch_id"), batch ? QJsonValue(batch) : QJsonValue(QJsonValue::Null));
    return Reply::ok(answer);
}

// The firm-year's last batch that is not undone, or 0.
qint64 lastBatch(sql::Database& db)
{
    return db.scalar(QStringLiteral("SELECT COALESCE(MAX(batch_id), 0) FROM ap_batches WHERE undone = 0 AND finished = 1")).toLongLong();
}

// What taking a group back needs, whatever source the request names: the letter of every source
// its documents came from, and the goods application when it wrote goods documents.
void requireGroupRights(RequestContext& ctx, sql::Database& db, qint64 batch)
{
    QStringList sources{db.scalar(QStringLiteral("SELECT source FROM ap_batches WHERE batch_id = ?"), {batch})};
    for (const QStringList& r : db.query(QStringLiteral("SELECT DISTINCT source FROM ap_deleted_docs WHERE batch_id = ?"), {batch}))
        sources.append(r[0]);
    for (const QString& source : sources) {
        if (!ctx.access.apl.contains(sourceLetter(source)))
            throw HttpError(403, QStringLiteral("Nemate pravo na knjiženje dokumenata izvora ") + source + u'.');
    }
    const bool goods = !db.scalar(QStringLiteral("SELECT 1 FROM ap_posted WHERE batch_id = ?1 AND destination = 'R' "
                                                 "UNION ALL SELECT 1 FROM ap_batch_goods WHERE batch_id = ?1 LIMIT 1"),
                                  {batch})
                            .isNull();
    if (goods && !ctx.access.apl.contains(u'R'))
        throw HttpError(403, QStringLiteral("Nemate pravo na robno poslovanje."));
}

bool isDeletionGroup(sql::Database& db, qint64 batch)
{
    return db.scalar(QStringLiteral("SELECT action FROM ap_batches WHERE batch_id = ?"), {batch}) == u"delete";
}

// The documents of a group as the undo preview lists them.
QJsonArray batchDocuments(sql::Database& db, qint64 batch)
{
    QJsonArray documents;
    for (const QStringList& row :
         db.query(QStringLiteral("SELECT invoice_id, document, partner, vnal, nalog, destination FROM ap_posted WHERE batch_id = ? "
                                 "ORDER BY rowid"),
                  {batch}))
        documents.append(QJsonObject{{"invoice_id", row[0]}, {"document", row[1]}, {"partner", row[2]},
                                     {"destination", row[5]}, {"vnal", row[3]},    {"nalog", row[4]}});
    return documents;
}

Reply undoPreview(RequestContext& ctx)
{
    checkedSource(ctx);
    sql::Database& db = ctx.firmDb();
    ensureTables(db);
    const qint64 batch = lastBatch(db);
    if (!batch)
        return Reply::ok({{"available", false}, {"message", QStringLiteral("Nema knjiženja koje se može vratiti.")}});
    requireGroupRights(ctx, db, batch);
    if (isDeletionGroup(db, batch))
        return Reply::ok(deletionUndoPreview(db, batch));
    return Reply::ok({{"available", true},
                      {"action", "post"},
                      {"batch_id", batch},
                      {"revision", QString::number(batch)},
                      {"results", batchDocuments(db, batch)}});
}

// Takes back the goods documents of a batch, and the goods orders it created once they are empty.
// A document officialised or changed since the write is the operator's work now: the whole undo is
// refused rather than lose it.
void undoGoods(sql::Database& db, qint64 batch, qint64 rev, QJsonArray& changed)
{
    const QList<QStringList> documents = db.query(
        QStringLiteral("SELECT g.vrsta, g.sifoj, g.broj, d.revision, g.revision, d.status, COALESCE(s.status, ''), d.vnal, d.nalog "
                       "FROM ap_batch_goods g LEFT JOIN rob_dokumenti d ON d.vrsta = g.vrsta AND d.sifoj = g.sifoj AND d.broj = g.broj "
                       "LEFT JOIN rob_nalog_stat s ON s.vnal = d.vnal AND s.nalog = d.nalog WHERE g.batch_id = ? ORDER BY g.rowid"),
        {batch});
    for (const QStringList& d : documents) {
        const QString name = d[0] + u'/' + d[1].trimmed() + u'/' + d[2];
        if (!d[5].trimmed().isEmpty() || !d[6].trimmed().isEmpty())
            throw HttpError(409, QStringLiteral("Robni dokument ") + name + QStringLiteral(" je ozvaničen; knjiženje se ne može poništiti."));
        if (!d[3].isEmpty() && d[3] != d[4])
            throw HttpError(409, QStringLiteral("Robni dokument ") + name
                                     + QStringLiteral(" je menjan posle knjiženja; obrišite ga u Robnom poslovanju."));
    }
    for (const QStringList& d : documents) {
        db.execute(QStringLiteral("DELETE FROM rob_stavke WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {d[0], d[1], d[2]});
        db.execute(QStringLiteral("DELETE FROM rob_dokumenti WHERE vrsta = ? AND sifoj = ? AND broj = ?"), {d[0], d[1], d[2]});
    }
    db.execute(QStringLiteral("DELETE FROM ap_batch_goods WHERE batch_id = ?"), {batch});
    for (const QStringList& order :
         db.query(QStringLiteral("SELECT vnal, nalog, created FROM ap_batch_goods_orders WHERE batch_id = ? ORDER BY vnal, nalog"),
                  {batch})) {
        changed.append(QJsonObject{{"destination", "R"}, {"vnal", order[0]}, {"nalog", order[1]}});
        const bool documentsLeft =
            !db.scalar(QStringLiteral("SELECT 1 FROM rob_dokumenti WHERE vnal = ? AND nalog = ? LIMIT 1"), {order[0], order[1]}).isNull();
        if (order[2] == u"1" && !documentsLeft) {
            for (const QStringList& header :
                 db.query(QStringLiteral("SELECT auto FROM r_nalog WHERE TRIM(vnal) = ? AND %1 = ?").arg(headerNumberSql()),
                          {order[0], order[1]}))
                logDeleted(db, QStringLiteral("r_nalog"), rev, QJsonObject{{"auto", header[0]}});
            db.execute(QStringLiteral("DELETE FROM r_nalog WHERE TRIM(vnal) = ? AND %1 = ?").arg(headerNumberSql()), {order[0], order[1]});
            db.execute(QStringLiteral("DELETE FROM rob_nalog_stat WHERE vnal = ? AND nalog = ?"), {order[0], order[1]});
        } else {
            db.execute(QStringLiteral("UPDATE r_nalog SET has_items = ?, _rev = ? WHERE TRIM(vnal) = ? AND %1 = ?").arg(headerNumberSql()),
                       {documentsLeft ? QStringLiteral("T") : QStringLiteral("F"), rev, order[0], order[1]});
        }
    }
}

// Applies once: the request names the group and its revision as the preview gave them.
Reply undoApply(RequestContext& ctx)
{
    checkedSource(ctx);
    sql::Database& db = ctx.firmDb();
    ensureTables(db);
    if (!ctx.bodyBool(QStringLiteral("confirmed")))
        throw HttpError(400, QStringLiteral("Vraćanje nije potvrđeno."));
    const QString revision = ctx.bodyString(QStringLiteral("revision"));
    const QString named = ctx.param(QStringLiteral("batch_id"));
    sql::Transaction tx(db);
    const qint64 batch = lastBatch(db);
    if (revision.isEmpty() || revision != QString::number(batch) || (!named.isEmpty() && named != revision)) {
        if (!revision.isEmpty()
            && db.scalar(QStringLiteral("SELECT undone FROM ap_batches WHERE batch_id = ?"), {revision.toLongLong()}) == u"1")
            throw HttpError(409, QStringLiteral("Ovo knjiženje je već poništeno."));
        throw HttpError(409, QStringLiteral("Poništiti se može samo poslednje knjiženje. Osvežite pregled."));
    }
    requireGroupRights(ctx, db, batch);
    if (isDeletionGroup(db, batch)) {
        const QJsonObject answer = deletionUndoApply(db, batch);
        tx.commit();
        return Reply::ok(answer);
    }
    // An order officialised or edited in finance since is the operator's work now: the undo would
    // take lines out from under it.
    for (const QStringList& order : db.query(QStringLiteral("SELECT vnal, nalog FROM ap_batch_orders WHERE batch_id = ? ORDER BY vnal, nalog"), {batch})) {
        const QString name = order[0].trimmed() + u'/' + order[1].trimmed();
        for (const QString& posting : autoPostingBatchPostings(db, batch, order[0], order[1])) {
            switch (ledgerOrderSincePosting(db, posting, order[0], order[1])) {
            case LedgerOrderState::Official:
                throw HttpError(409, QStringLiteral("Nalog ") + name + QStringLiteral(" je ozvaničen u finansijskom knjigovodstvu; knjiženje se ne može poništiti."));
            case LedgerOrderState::Changed:
                throw HttpError(409, QStringLiteral("Nalog ") + name
                                         + QStringLiteral(" je menjan u finansijskom knjigovodstvu posle knjiženja; knjiženje se ne može poništiti."));
            case LedgerOrderState::AsPosted:
                break;
            }
        }
    }
    const qint64 rev = ServerState::nextRevision(db);
    QJsonArray changed;
    undoGoods(db, batch, rev, changed);
    for (const QStringList& order :
         db.query(QStringLiteral("SELECT vnal, nalog, created FROM ap_batch_orders WHERE batch_id = ? ORDER BY vnal, nalog"),
                  {batch})) {
        changed.append(QJsonObject{{"destination", "F"}, {"vnal", order[0]}, {"nalog", order[1]}});
        for (const QString& posting : autoPostingBatchPostings(db, batch, order[0], order[1]))
            deleteLedgerPosting(db, posting, order[0], order[1]);
        const bool rowsLeft = !db.scalar(QStringLiteral("SELECT 1 FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? LIMIT 1"),
                                         {order[0].trimmed(), order[1].trimmed()})
                                   .isNull();
        if (order[2] == u"1" && !rowsLeft) {
            deleteEmptyLedgerOrder(db, order[0], order[1], rev);
        } else {
            db.execute(QStringLiteral("UPDATE f_nalog SET has_items = ?, _rev = ? WHERE TRIM(vnal) = ? AND %1 = ?")
                           .arg(headerNumberSql()),
                       {rowsLeft ? QStringLiteral("T") : QStringLiteral("F"), rev, order[0], order[1]});
        }
    }
    for (const QStringList& posted :
         db.query(QStringLiteral("SELECT source, invoice_id, destination FROM ap_posted WHERE batch_id = ?"), {batch}))
        markSource(db, ctx.firmId, posted[0], posted[1], posted[2], QString(), QString(), rev);
    db.execute(QStringLiteral("DELETE FROM ap_posted WHERE batch_id = ?"), {batch});
    db.execute(QStringLiteral("DELETE FROM ap_results WHERE batch_id = ?"), {batch});
    db.execute(QStringLiteral("UPDATE ap_batches SET undone = 1 WHERE batch_id = ?"), {batch});
    tx.commit();
    return Reply::ok({{"action", "post"}, {"batch_id", batch}, {"results", changed}});
}

QString revisionOf(sql::Database& db, const QString& name)
{
    return autoPostingRevision(db, name);
}

QJsonValue parsedJson(const QString& text)
{
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8());
    return document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array());
}

Reply rulesRead(RequestContext& ctx)
{
    readSource(ctx);
    sql::Database& db = ctx.firmDb();
    ensureTables(db);
    QJsonArray firm;
    QJsonArray user;
    const QJsonArray effective = effectiveRules(db, &firm, &user);
    const bool canSave = !ctx.access.readonly && (ctx.access.apl.contains(u'e') || ctx.access.apl.contains(u'F'));
    return Reply::ok({{"effective", effective},
                      {"firm", QJsonObject{{"rules", firm}, {"revision", revisionOf(db, QStringLiteral("rules:FIRM"))}}},
                      {"user", QJsonObject{{"rules", user}, {"revision", revisionOf(db, QStringLiteral("rules:USER"))}}},
                      {"can_save_firm", canSave},
                      {"can_save_user", canSave && ctx.isMainOperator()},
                      {"agency_user", ctx.userId}});
}

Reply settingsRead(RequestContext& ctx)
{
    if (ctx.bodyString(QStringLiteral("source")) == u"BANK")
        return bankSettingsRead(ctx);
    readSource(ctx);
    ensureTables(ctx.firmDb());
    // The user's standard values of a section hold where the firm stores none of its own; BANK is
    // read with its own source.
    QJsonObject effective = autoPostingEffectiveSettings(ctx);
    effective.insert(QStringLiteral("BANK"), QJsonObject());
    return Reply::ok({{"can_save_firm", autoPostingCanSaveFirm(ctx)},
                      {"can_save_user", autoPostingCanSaveUser(ctx)},
                      {"firm", autoPostingFirmSettings(autoPostingFirmDocument(ctx))},
                      {"user", autoPostingUserDocument(ctx)},
                      {"effective", effective}});
}

Reply outNumberingRead(RequestContext& ctx)
{
    readSource(ctx);
    sql::Database& db = ctx.firmDb();
    ensureTables(db);
    const QStringList row = db.query(QStringLiteral("SELECT file, text, variables_json, revision FROM ap_numbering")).value(0);
    if (row.isEmpty())
        return Reply::ok({{"exists", false}, {"file", "USER/IR_BRDOK_#####.CMD"}, {"text", ""}, {"variables", QJsonObject{}},
                          {"revision", ""}});
    // The workstation opens the named file in the editor: only a plain file of the user's folder,
    // never a path that leaves it.
    static const QRegularExpression userFile(QStringLiteral("^USER/[A-Za-z0-9_#][A-Za-z0-9_#.-]*\\.CMD$"),
                                             QRegularExpression::CaseInsensitiveOption);
    const QString file = userFile.match(row[0]).hasMatch() && !row[0].contains(QStringLiteral("..")) ? row[0]
                                                                                                    : QStringLiteral("USER/IR_BRDOK_#####.CMD");
    return Reply::ok({{"exists", !row[1].isEmpty()}, {"file", file}, {"text", row[1]},
                      {"variables", parsedJson(row[2]).toObject()}, {"revision", row[3]}});
}

// Unposted received receipts, a page of the receipt list at a time: a page whose receipts are all
// posted answers empty, with the offset of the next one.
Reply documents(RequestContext& ctx)
{
    if (ctx.bodyString(QStringLiteral("source")) == u"BANK")
        return bankDocuments(ctx);
    const QString source = readSource(ctx);
    sql::Database& db = ctx.firmDb();
    ensureTables(db);
    const qint64 offset = std::max<qint64>(0, ctx.body().value(QStringLiteral("offset")).toInteger(0));
    const qint64 limit = std::clamp<qint64>(ctx.body().value(QStringLiteral("limit")).toInteger(50), 1, 500);
    QJsonArray items;
    qint64 total = 0;
    if (source == u"FISK" && db.tableExists(QStringLiteral("fisk"))) {
        total = db.scalar(QStringLiteral("SELECT COUNT(*) FROM fisk WHERE firm_id = ?"), {ctx.firmId}).toLongLong();
        for (const QStringList& row : db.query(QStringLiteral("SELECT pfr, brojac, datum, fpib, fnaziv, iznos, firm_id, tip, pib, jbkjs "
                                                              "FROM fisk WHERE firm_id = ? ORDER BY pfr LIMIT ? OFFSET ?"),
                                               {ctx.firmId, limit, offset})) {
            if (!db.scalar(QStringLiteral("SELECT 1 FROM ap_posted WHERE source = 'FISK' AND invoice_id = ?"), {row[0]}).isNull())
                continue;
            // The receipt's own row goes along: a workstation prepares the receipt against it.
            const QJsonObject receipt{{"pfr", row[0]},     {"brojac", row[1]}, {"datum", row[2]}, {"fpib", row[3]},
                                      {"fnaziv", row[4]},  {"iznos", row[5]},  {"firm_id", row[6]}, {"tip", row[7]},
                                      {"pib", row[8]},     {"jbkjs", row[9]}};
            items.append(QJsonObject{{"id", row[0]}, {"pfr", row[0]}, {"number", row[1]}, {"date", row[2]},
                                     {"pib", row[3]}, {"partner_name", row[4]}, {"gross", row[5]}, {"receipt", receipt}});
        }
    } else if (source != u"FISK") {
        throw HttpError(400, QStringLiteral("Dokumente izvora ") + source + QStringLiteral(" daje registar e-faktura."));
    }
    return Reply::ok({{"items", items}, {"has_more", offset + limit < total}, {"next_offset", offset + limit}});
}

} // namespace

namespace zuv::appserver {

void ensureAutoPostingTables(sql::Database& db)
{
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS ap_batches(batch_id INTEGER PRIMARY KEY AUTOINCREMENT, created TEXT NOT NULL,"
        " oper_id TEXT NOT NULL, source TEXT NOT NULL, undone INTEGER NOT NULL DEFAULT 0);"
        "CREATE TABLE IF NOT EXISTS ap_batch_orders(batch_id INTEGER NOT NULL, vnal TEXT NOT NULL, nalog TEXT NOT NULL,"
        " created INTEGER NOT NULL, PRIMARY KEY(batch_id, vnal, nalog));"
        "CREATE TABLE IF NOT EXISTS ap_batch_goods_orders(batch_id INTEGER NOT NULL, vnal TEXT NOT NULL, nalog TEXT NOT NULL,"
        " created INTEGER NOT NULL, PRIMARY KEY(batch_id, vnal, nalog));"
        "CREATE TABLE IF NOT EXISTS ap_batch_goods(batch_id INTEGER NOT NULL, vrsta TEXT NOT NULL, sifoj TEXT NOT NULL,"
        " broj TEXT NOT NULL, revision TEXT NOT NULL, PRIMARY KEY(vrsta, sifoj, broj));"
        "CREATE TABLE IF NOT EXISTS ap_posted(source TEXT NOT NULL, invoice_id TEXT NOT NULL, batch_id INTEGER NOT NULL,"
        " vnal TEXT NOT NULL, nalog TEXT NOT NULL, document TEXT NOT NULL, partner TEXT NOT NULL,"
        " PRIMARY KEY(source, invoice_id));"
        "CREATE TABLE IF NOT EXISTS ap_results(proposal_revision TEXT PRIMARY KEY, batch_id INTEGER NOT NULL,"
        " result_json TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS ap_rules(id INTEGER PRIMARY KEY AUTOINCREMENT, scope TEXT NOT NULL, rule_json TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS ap_settings(section TEXT PRIMARY KEY, settings_json TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS ap_revisions(name TEXT PRIMARY KEY, revision INTEGER NOT NULL);"
        "CREATE TABLE IF NOT EXISTS ap_numbering(id INTEGER PRIMARY KEY CHECK (id = 1), file TEXT NOT NULL, text TEXT NOT NULL,"
        " variables_json TEXT NOT NULL, revision INTEGER NOT NULL);"));
    ensureAutoPostingDeletionTables(db);
    ensureLedgerTables(db);
    if (!db.columns(QStringLiteral("ap_posted")).contains(QLatin1String("destination")))
        db.execute(QStringLiteral("ALTER TABLE ap_posted ADD COLUMN destination TEXT NOT NULL DEFAULT 'F'"));
    // Headers of databases made before the headers carried their number, state and items flag.
    for (const char* table : {"f_nalog", "r_nalog"}) {
        const QStringList have = db.columns(QString::fromLatin1(table));
        for (const char* column : {"nalog", "status", "has_items"}) {
            if (!have.isEmpty() && !have.contains(QLatin1String(column)))
                db.execute(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 TEXT NOT NULL DEFAULT ''")
                               .arg(QLatin1String(table), QLatin1String(column)));
        }
    }
    // A financial order header says whether it holds ledger lines ("T" or "F") as the goods ones
    // do: the workstation picks orders by it. A header written without it gets it from the ledger;
    // one of older data gets it here, with a new revision so that the copies learn it.
    if (!db.columns(QStringLiteral("f_nalog")).isEmpty()
        && db.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'trigger' AND name = 'fin_nalog_filled_header'")).toInt() == 0) {
        const QString lines = QStringLiteral("EXISTS(SELECT 1 FROM fin_glk g WHERE TRIM(g.vnal) = TRIM(f_nalog.vnal) AND TRIM(g.nalog) = "
                                             "TRIM(CASE WHEN TRIM(f_nalog.nalog) <> '' THEN f_nalog.nalog ELSE f_nalog.brnal END))");
        db.execute(QStringLiteral("UPDATE _zuv_meta SET value = value + 1 WHERE key = 'rev' AND EXISTS(SELECT 1 FROM f_nalog "
                                  "WHERE has_items IS NULL OR TRIM(has_items) = '');"
                                  "UPDATE f_nalog SET has_items = CASE WHEN %1 THEN 'T' ELSE 'F' END, "
                                  "_rev = (SELECT value FROM _zuv_meta WHERE key = 'rev') WHERE has_items IS NULL OR TRIM(has_items) = '';"
                                  "CREATE TRIGGER IF NOT EXISTS fin_nalog_filled_header AFTER INSERT ON f_nalog "
                                  "WHEN NEW.has_items IS NULL OR TRIM(NEW.has_items) NOT IN ('T', 'F') BEGIN "
                                  "UPDATE f_nalog SET has_items = CASE WHEN %1 THEN 'T' ELSE 'F' END WHERE rowid = NEW.rowid; END;")
                       .arg(lines));
    }
}

QString autoPostingGoodsWarehouse(sql::Database& db, const QString& source, const ZuvRecord& stored)
{
    if (!db.tableExists(QStringLiteral("ap_rules")))
        return {};
    QString problem;
    const ZuvRecord rule = documentRule(db, source, apMap(), stored, QStringLiteral("R"), &problem);
    return rule ? Engine::s(apGet(rule, u"warehouse")) : QString();
}

bool autoPostingReturnSource(sql::Database& db, const QString& firmId, const QString& source, const QString& id, const QString& vnal,
                             const QString& nalog)
{
    ensureAutoPostingTables(db);
    const auto posted = db.query(QStringLiteral("SELECT destination FROM ap_posted WHERE source = ? AND invoice_id = ? "
                                                "AND TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                 {source, id, vnal.trimmed(), nalog.trimmed()});
    if (posted.isEmpty())
        return false;
    markSource(db, firmId, source, id, posted[0][0], QString(), QString(), ServerState::nextRevision(db));
    db.execute(QStringLiteral("DELETE FROM ap_posted WHERE source = ? AND invoice_id = ?"), {source, id});
    return true;
}

} // namespace zuv::appserver

ZUV_SERVER_ROUTES(auto_posting)
{
    routes.post(QStringLiteral("/auto-posting/rules/read"), Access::Firm, rulesRead);
    routes.post(QStringLiteral("/auto-posting/settings/read"), Access::Firm, settingsRead);
    routes.post(QStringLiteral("/auto-posting/out-numbering/read"), Access::Firm, outNumberingRead);
    routes.post(QStringLiteral("/auto-posting/documents"), Access::Firm, documents);
    routes.post(QStringLiteral("/auto-posting/post/preview"), Access::Firm, postPreview);
    routes.post(QStringLiteral("/auto-posting/post/batch"), Access::Firm, postBatch);
    routes.post(QStringLiteral("/auto-posting/undo/preview"), Access::Firm, undoPreview);
    routes.post(QStringLiteral("/auto-posting/undo/apply"), Access::Firm, undoApply);
}

QString zuv::appserver::autoPostingSourceLetter(const QString& source)
{
    if (source == u"SEF" || source == u"OUT")
        return QStringLiteral("e");
    if (source == u"FISK")
        return QStringLiteral("x");
    if (source == u"BANK")
        return QStringLiteral("F");
    if (source == u"RIZUZ")
        return QStringLiteral("R");
    throw HttpError(400, QStringLiteral("Nepoznat izvor knjiženja: ") + source);
}
