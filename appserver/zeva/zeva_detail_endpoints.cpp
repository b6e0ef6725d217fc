// The detail of one e-dispatch document and its workflow on the state system: the whole document
// (register row, goods, attachments, workflow record, history), its XML, a rendered PDF, one
// attachment, and the steps start of drive, cancellation, physical receipt, receipt advice and
// the answer to a receipt advice. Every step checks the document's state, runs in one
// transaction and is refused with a Serbian detail when the state, the firm or the box forbid it.
// Values reach SQL only as parameters.

#include "appserver/http/endpoint_support.h"
#include "appserver/http/password_hash.h"
#include "appserver/http/request_context.h"
#include "appserver/zeva/zeva_receipt_lines.h"
#include "appserver/zeva/zeva_schema.h"
#include "platform/sef_units.h"
#include "platform/zuv_json_number.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

using namespace zuv::appserver;
namespace sql = zuv::sql;

namespace zuv::appserver {

// Adds the detail tables to the firm's database when they are missing and leaves existing ones as
// they are, so it can run at the start of a request. docById and docByAuto call it before they
// look a document up; the handlers behind them query these tables without creating them again.
void ensureZevaDetailTables(sql::Database& db)
{
    ensureZevaTables(db);
    // The defaults '{}' and '[]' let a row be inserted with only one of its two JSON texts. The
    // key (o_auto, number) allows one receipt request for a note and receipt number, which
    // createReceipt uses to recognise a repeat. Attachment content is kept as base64 text.
    db.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS _zeva_workflow(auto TEXT PRIMARY KEY, workflow TEXT NOT NULL DEFAULT '{}',"
        " history TEXT NOT NULL DEFAULT '[]');"
        "CREATE TABLE IF NOT EXISTS _zeva_attachments(auto TEXT NOT NULL, idx INTEGER NOT NULL, name TEXT NOT NULL,"
        " opis TEXT NOT NULL DEFAULT '', content TEXT NOT NULL, PRIMARY KEY(auto, idx));"
        "CREATE TABLE IF NOT EXISTS _zeva_receipt_requests(o_auto TEXT NOT NULL, number TEXT NOT NULL,"
        " request_id TEXT NOT NULL, p_auto TEXT NOT NULL, PRIMARY KEY(o_auto, number));"
        "CREATE TABLE IF NOT EXISTS _zeva_receipt_polls(request_id TEXT PRIMARY KEY, polls INTEGER NOT NULL DEFAULT 0);"));
}

// Turns the editor's payload into the layout the detail reads and keeps it under `dokument` in the
// workflow record. documentParts lays it over the register's data, and storedNoteForm turns it
// back into the editor's form for the XML, so a field renamed here must be renamed there too. It
// opens no transaction of its own.
void keepZevaSentNote(sql::Database& db, const QString& autoNo, const QJsonObject& payload)
{
    ensureZevaDetailTables(db);
    // A missing key, or a value that is not a JSON string, becomes empty text here.
    const auto text = [](const QJsonObject& o, const char* key) { return o.value(QLatin1String(key)).toString().trimmed(); };
    QJsonObject odrediste{{"napomena_o_isporuci", text(payload, "napomena_o_isporuci")}};
    // Both addresses go flat into one object, told apart by a suffix: `ulica` of `otprema` becomes
    // `ulica_otpreme`, `mesto` of `odrediste` becomes `mesto_odredista`. storedNoteForm rebuilds
    // the two addresses from the same suffixes.
    for (const char* role : {"otprema", "odrediste"}) {
        const QJsonObject a = payload.value(QLatin1String(role)).toObject();
        const QString suffix = QLatin1StringView(role) == QLatin1StringView("otprema") ? QStringLiteral("otpreme") : QStringLiteral("odredista");
        for (const char* k : {"ulica", "broj", "mesto", "postanski_broj", "sifra_objekta"})
            odrediste.insert(QString::fromLatin1(k) + u'_' + suffix, text(a, k));
    }
    // The header as entered, with the planned period as the detail shows it.
    QJsonObject osnovno{{"napomena", text(payload, "napomena_na_dokumentu")}};
    // A field that was not entered is kept as empty text, not left out. None of these names is
    // broj_dokumenta, datum_izdavanja or datum_otpreme, so the register's values for those still
    // show when xmlDetail merges this object over them.
    for (const char* k : {"broj_ugovora", "broj_narudzbenice", "broj_okvirnog_sporazuma", "broj_paketa", "jm_tezine", "tezina_bruto",
                          "jm_zapremine", "zapremina_bruto", "stvarni_datum_otpreme", "stvarno_vreme_otpreme", "planirani_datum_pocetka",
                          "planirano_vreme_pocetka", "planirani_datum_zavrsetka", "planirano_vreme_zavrsetka", "opasne_materije_naziv",
                          "opasne_materije_opis", "opasne_materije_komentar", "mesto_utovara", "mesto_isporuke"})
        osnovno.insert(QLatin1String(k), text(payload, k));
    // The flags are kept as the words "true" and "false", as text like the fields above; a flag
    // missing from the payload becomes "false".
    for (const char* k : {"povrat_robe", "opasne_materije", "roba_tudje_strane"})
        osnovno.insert(QLatin1String(k), payload.value(QLatin1String(k)).toBool() ? QStringLiteral("true") : QStringLiteral("false"));
    // The trim leaves the date alone when no time was entered, and empty text when both are
    // missing.
    const auto when = [&](const char* date, const char* time) { return (text(payload, date) + u' ' + text(payload, time)).trimmed(); };
    osnovno.insert(QStringLiteral("planirani_period_otpreme"),
                   QJsonObject{{"start", when("planirani_datum_pocetka", "planirano_vreme_pocetka")},
                               {"end", when("planirani_datum_zavrsetka", "planirano_vreme_zavrsetka")}});
    // A party missing from the payload becomes an empty object. Merged in documentParts it
    // replaces nothing, so the party drawn from the register stays.
    const QJsonObject dokument{
        {"osnovno", osnovno},
        {"posiljalac", payload.value(QStringLiteral("posiljalac")).toObject()},
        {"primalac", payload.value(QStringLiteral("primalac")).toObject()},
        {"prevoznik", payload.value(QStringLiteral("prevoznik")).toObject()},
        {"vozac", payload.value(QStringLiteral("vozac")).toObject()},
        {"vozilo", payload.value(QStringLiteral("vozilo")).toObject()},
        {"transport", QJsonObject{{"nacin_otpreme", text(payload, "nacin_otpreme")}}},
        {"odrediste", odrediste}};
    // The record is read first and only added to, so what other steps wrote in it, such as
    // drive_started, survives. Text that is not a JSON object reads as an empty record.
    QJsonObject wf = QJsonDocument::fromJson(db.scalar(QStringLiteral("SELECT workflow FROM _zeva_workflow WHERE auto = ?"), {autoNo}).toUtf8())
                         .object();
    wf.insert(QStringLiteral("dokument"), dokument);
    // A payload without a goods array leaves the goods already in the record untouched.
    if (payload.value(QStringLiteral("roba")).isArray()) {
        // The goods as sent, numbered in their order.
        QJsonArray goods;
        for (const QJsonValue& v : payload.value(QStringLiteral("roba")).toArray()) {
            QJsonObject item = v.toObject();
            // A row that brings its own `rb` keeps it; otherwise it gets its position counted from
            // 1, so the third row without one becomes 3.
            if (!item.contains(QStringLiteral("rb")))
                item.insert(QStringLiteral("rb"), goods.size() + 1);
            goods.append(item);
        }
        wf.insert(QStringLiteral("roba"), goods);
    }
    // On conflict only `workflow` is replaced. The history of an existing row stays, and a new row
    // starts with the table's empty list.
    db.execute(QStringLiteral("INSERT INTO _zeva_workflow(auto, workflow) VALUES(?, ?) ON CONFLICT(auto) DO UPDATE SET workflow = excluded.workflow"),
               {autoNo, QString::fromUtf8(QJsonDocument(wf).toJson(QJsonDocument::Compact))});
}

} // namespace zuv::appserver

namespace {
// Polls answered as pending before the receipt is looked up: with 2, the first and second poll say
// PENDING and the third gives the result.
constexpr int kReceiptPendingPolls = 2;
}

// Answers a poll for a receipt sent by createReceipt. An empty or unknown request id gives
// nullopt, which leaves the answer to the caller; a known one is counted and answered as pending
// until the count passes kReceiptPendingPolls.
std::optional<QJsonObject> zuv::appserver::zevaReceiptSendStatus(RequestContext& ctx, const QString& requestId, const QString& originalAuto)
{
    if (requestId.isEmpty())
        return std::nullopt;
    sql::Database& db = ctx.firmDb();
    ensureZevaDetailTables(db);
    sql::Transaction tx(db);
    const auto rows = db.query(QStringLiteral("SELECT o_auto, number, p_auto FROM _zeva_receipt_requests WHERE request_id = ?"), {requestId});
    if (rows.isEmpty())
        return std::nullopt;
    // Checked before the count, so a poll naming the wrong note does not bring the receipt closer
    // to its answer. An empty originalAuto skips the check.
    if (!originalAuto.isEmpty() && originalAuto != rows[0][0])
        throw HttpError(409, QStringLiteral("Request ID ne pripada ovoj otpremnici."));
    // The first poll inserts the row with 1 and later ones add to it. The count is read back in
    // the same transaction, so it includes this poll.
    db.execute(QStringLiteral("INSERT INTO _zeva_receipt_polls(request_id, polls) VALUES(?, 1)"
                              " ON CONFLICT(request_id) DO UPDATE SET polls = polls + 1"),
               {requestId});
    const int polls = db.scalar(QStringLiteral("SELECT polls FROM _zeva_receipt_polls WHERE request_id = ?"), {requestId}).toInt();
    tx.commit();
    if (polls <= kReceiptPendingPolls)
        return QJsonObject{{"ok", true}, {"status", "PENDING"}, {"request_id", requestId},
                           {"message", QStringLiteral("SEF još nije vratio status za poslatu prijemnicu.")}};
    // The third column is p_auto, the register number of the receipt's own row, not that of the
    // note it answers.
    const auto receipt = db.query(QStringLiteral("SELECT p_id, p_brdok, p_stat FROM zeva WHERE auto = ?"), {rows[0][2]});
    if (receipt.isEmpty())
        return QJsonObject{{"ok", false}, {"status", "ERROR"}, {"request_id", requestId}, {"rows_count", 0}, {"saved_rows", 0},
                           {"message", QStringLiteral("Prijemnica nije upisana u eOtpremnice.")}};
    return QJsonObject{{"ok", true},          {"status", "FOUND"},        {"request_id", requestId}, {"found_role", "IP"},
                       {"sef_status", "Sent"}, {"p_id", receipt[0][0]},    {"p_brdok", receipt[0][1]}, {"p_stat", receipt[0][2]},
                       {"rows_count", 1},      {"saved_rows", 1},
                       {"message", QStringLiteral("ZEVA tabela je osvežena.")}};
}

namespace {

// 10 * 1024 * 1024 is 10,485,760 bytes. The check in stepPdf is "greater than", so a file of
// exactly this size is accepted.
constexpr qsizetype kMaxPdfBytes = 10 * 1024 * 1024;


// Local time of the server, with the date first, so that the first ten characters of a stamp are
// its date; the XML and the PDF cut dt_izd that way.
QString nowStamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// The check for endpoints that only read. The workflow steps call ctx.requireWritable with the
// same letter instead.
void requireZevaRead(RequestContext& ctx)
{
    if (!ctx.access.apl.contains(u'o'))
        throw HttpError(403, QStringLiteral("Nemate pravo na eOtpremnice."));
}

// The box decides which half of a register row identifies the document: the p_ columns for a
// receipt advice, the o_ columns for a despatch note. Code that picks an id, a number or a status
// goes through this test.
bool isReceiptBox(const QString& box)
{
    return box == u"IP" || box == u"UP";
}

// These names serve both as the SELECT list and as the keys of Doc::row, matched by position in
// docWhere. A column added here also goes out in the `zeva` member of the detail.
const QStringList kColumns{"auto", "eserv", "box", "ei", "o_id", "p_id", "o_brdok", "p_brdok", "naziv", "pib",
                           "dt_izd", "dt_sot", "dt_pot", "o_stat", "p_stat", "tip", "sifoj"};

// One register row as it was when read. It does not follow later updates, so code that needs the
// new status after a step has to read the row again, as stepReply does.
struct Doc
{
    QJsonObject row;
    QString autoNo() const { return row.value(QStringLiteral("auto")).toString(); }
    QString box() const { return row.value(QStringLiteral("box")).toString(); }
    // Gives the value trimmed, while autoNo and box give it as stored; autoNo serves as the key in
    // the other tables and has to match exactly.
    QString col(const char* key) const { return row.value(QLatin1String(key)).toString().trimmed(); }
};

// Returns the first match without any ordering, so the condition should name one document or be
// used only to ask whether one exists. `where` becomes part of the SQL text and must come from the
// code; request values belong in `args`.
std::optional<Doc> docWhere(sql::Database& db, const QString& where, const QVariantList& args)
{
    const auto rows = db.query(QStringLiteral("SELECT ") + kColumns.join(u',') + QStringLiteral(" FROM zeva WHERE ") + where, args);
    if (rows.isEmpty())
        return std::nullopt;
    Doc d;
    for (int i = 0; i < kColumns.size(); ++i)
        d.row.insert(kColumns[i], rows[0].value(i));
    return d;
}

// The two refusals tell apart a document that is not there (404) from one that is there under
// another box or id than the request says (409), where refreshing the list helps.
const QString kNotFound = QStringLiteral("Dokument nije pronađen u eOtpremnicama ove firme i godine.");
const QString kWrongBox = QStringLiteral("Dokument ne odgovara izabranom smeru. Osvežite listu.");

// The value is trimmed and put in upper case before the test, so " io " is taken as IO. A missing
// box fails like an unknown one, with 400.
QString checkedBox(RequestContext& ctx)
{
    const QString box = ctx.query(QStringLiteral("box")).trimmed().toUpper();
    static const QStringList boxes{"IO", "UO", "IP", "UP"};
    if (!boxes.contains(box))
        throw HttpError(400, QStringLiteral("Neispravan smer dokumenta (box)."));
    return box;
}

// The document named by id and box (the detail and the file addresses).
Doc docById(RequestContext& ctx)
{
    const QString box = checkedBox(ctx);
    const QString id = ctx.query(QStringLiteral("id")).trimmed();
    if (id.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje id dokumenta."));
    sql::Database& db = ctx.firmDb();
    ensureZevaDetailTables(db);
    // The id alone is not enough: a receipt made by createReceipt carries the o_id of its note,
    // and the note gets the p_id of the receipt. Box and matching id column together pick the
    // right one of the two rows.
    const QString idColumn = isReceiptBox(box) ? QStringLiteral("p_id") : QStringLiteral("o_id");
    if (auto d = docWhere(db, QStringLiteral("box = ? AND ") + idColumn + QStringLiteral(" = ?"), {box, id}))
        return *d;
    // A second search without the box, made only to choose the refusal: 409 when the id exists in
    // another direction, 404 when it does not exist at all.
    if (docWhere(db, QStringLiteral("o_id = ? OR p_id = ?"), {id, id}))
        throw HttpError(409, kWrongBox);
    throw HttpError(404, kNotFound);
}

// The document named by its register number; the box, when given, must be the document's.
Doc docByAuto(RequestContext& ctx, const QString& expectedBox)
{
    const QString autoNo = ctx.query(QStringLiteral("auto")).trimmed();
    if (autoNo.isEmpty())
        throw HttpError(400, QStringLiteral("Nedostaje broj dokumenta (auto)."));
    sql::Database& db = ctx.firmDb();
    ensureZevaDetailTables(db);
    const auto d = docWhere(db, QStringLiteral("auto = ?"), {autoNo});
    if (!d)
        throw HttpError(404, kNotFound);
    // A `box` that is present but empty or unknown is refused with 400 by checkedBox; a valid one
    // that differs from the row gives 409.
    if (ctx.hasQuery(QStringLiteral("box")) && checkedBox(ctx) != d->box())
        throw HttpError(409, kWrongBox);
    // Unlike the box, an empty id is ignored. A filled one must match the id column that belongs
    // to the document's own box.
    if (ctx.hasQuery(QStringLiteral("id"))) {
        const QString id = ctx.query(QStringLiteral("id")).trimmed();
        if (!id.isEmpty() && id != d->col(isReceiptBox(d->box()) ? "p_id" : "o_id"))
            throw HttpError(409, kWrongBox);
    }
    // Comes last, so a request that disagrees with the register is told to refresh its list before
    // it is told that the step does not fit this direction.
    if (d->box() != expectedBox)
        throw HttpError(409, QStringLiteral("Ovaj korak nije dozvoljen za ovaj smer dokumenta."));
    return *d;
}

// The record as kept, without the permissions workflowOf adds. Steps change and store this one, so
// that computed values such as can_start_drive are not saved and left to go stale. A missing or
// unreadable record reads as an empty object.
QJsonObject storedWorkflow(sql::Database& db, const QString& autoNo)
{
    return QJsonDocument::fromJson(db.scalar(QStringLiteral("SELECT workflow FROM _zeva_workflow WHERE auto = ?"), {autoNo}).toUtf8())
        .object();
}

// The history lies beside the record in its own column. Text that is not a JSON array reads as an
// empty history.
QJsonArray storedHistory(sql::Database& db, const QString& autoNo)
{
    return QJsonDocument::fromJson(db.scalar(QStringLiteral("SELECT history FROM _zeva_workflow WHERE auto = ?"), {autoNo}).toUtf8())
        .array();
}

// event: what the history says; type: the state system's event type of the step.
void storeWorkflow(sql::Database& db, const QString& autoNo, const QJsonObject& workflow, const QString& event, const QString& type = {})
{
    // The history is read, extended and written back whole, so the steps call this inside their
    // transaction; otherwise two steps at once could lose an entry. `workflow` also replaces the
    // stored record whole, so for an existing document it has to start from storedWorkflow.
    QJsonArray history = storedHistory(db, autoNo);
    const QString stamp = nowStamp();
    // The same stamp goes in under two names, `vreme` and `dtime`.
    QJsonObject entry{{"vreme", stamp}, {"dogadjaj", event}, {"dtime", stamp}};
    if (!type.isEmpty())
        entry.insert(QStringLiteral("tip"), type);
    history.append(entry);
    db.execute(QStringLiteral("INSERT INTO _zeva_workflow(auto, workflow, history) VALUES(?, ?, ?) ON CONFLICT(auto) DO UPDATE"
                              " SET workflow = excluded.workflow, history = excluded.history"),
               {autoNo, QString::fromUtf8(QJsonDocument(workflow).toJson(QJsonDocument::Compact)),
                QString::fromUtf8(QJsonDocument(history).toJson(QJsonDocument::Compact))});
}

// Only a JSON true counts; a missing key, a number or the text "true" reads as false.
bool flag(const QJsonObject& o, const char* key)
{
    return o.value(QLatin1String(key)).toBool();
}

// The o_stat values from which a note can be started or cancelled. startDrive sets 9 and
// cancelDespatch sets 5, so either step closes both.
bool isSent(const QString& oStat)
{
    return oStat == u"1" || oStat == u"2";
}

// The p_stat values after which a receipt advice takes no further answer. receiptResponse writes 3
// or 6, both in this set, so its first answer closes the document.
bool receiptFinal(const QString& pStat)
{
    return pStat == u"3" || pStat == u"6" || pStat == u"8" || pStat == u"9";
}

// Either sign is enough: the flag physicalReceive keeps in the record, or the register status F in
// upper or lower case. A row that has the status without a workflow record therefore counts as
// received.
bool physicallyReceived(const Doc& d, const QJsonObject& wf)
{
    return flag(wf, "physical_received") || d.col("o_stat").compare(u"F", Qt::CaseInsensitive) == 0;
}

// The permissions and the state the detail reports, from the register row and the workflow record.
QJsonObject workflowOf(sql::Database& db, const Doc& d)
{
    // Starts from the stored record and overwrites the computed members, so the caller sees both
    // together. The same result feeds the detail and the checks of the steps, which keeps what the
    // screen offers in line with what a step accepts. It is meant for reading, not for storing.
    QJsonObject wf = storedWorkflow(db, d.autoNo());
    const QString box = d.box();
    const QString oStat = d.col("o_stat");
    const QString pStat = d.col("p_stat");
    // As with physical receipt, the kept flag or the register status alone is enough.
    const bool cancelled = flag(wf, "cancelled") || oStat == u"5";
    wf.insert(QStringLiteral("o_stat"), oStat);
    wf.insert(QStringLiteral("p_stat"), pStat);
    wf.insert(QStringLiteral("p_stat_code"), pStat);
    wf.insert(QStringLiteral("cancelled"), cancelled);
    wf.insert(QStringLiteral("can_start_drive"), box == u"IO" && !cancelled && isSent(oStat) && !flag(wf, "drive_started"));
    // The o_stat values that allow physical receipt. Among them is 9, the value startDrive gives a
    // started note; 5, the cancelled one, is not.
    static const QStringList receivable{"1", "2", "4", "7", "9"};
    const bool received = physicallyReceived(d, wf);
    // A receipt can be created once the goods are physically received and while the note has no
    // p_id. createReceipt fills p_id, so the permission goes away with the first receipt.
    if (box == u"UO") {
        wf.insert(QStringLiteral("physical_received"), received);
        wf.insert(QStringLiteral("can_physical_receive"), !received && receivable.contains(oStat));
        wf.insert(QStringLiteral("can_create_receipt"), received && d.col("p_id").isEmpty());
    } else {
        // Written as false for the other boxes too, which also overrides anything the stored
        // record might hold under these names.
        wf.insert(QStringLiteral("can_physical_receive"), false);
        wf.insert(QStringLiteral("can_create_receipt"), false);
    }
    // Accepting and rejecting depend on the same condition, so the three permissions below carry
    // one value. Only a receipt advice in box UP can be answered.
    const bool respond = box == u"UP" && !cancelled && !receiptFinal(pStat);
    wf.insert(QStringLiteral("can_receipt_response"), respond);
    wf.insert(QStringLiteral("can_accept_receipt"), respond);
    wf.insert(QStringLiteral("can_reject_receipt"), respond);
    wf.insert(QStringLiteral("receipt_final"), isReceiptBox(box) && receiptFinal(pStat));
    return wf;
}

// Goods of a document: stored with its workflow record when a step wrote them, otherwise a
// fixed set drawn from the register number, so that every document shows the same goods.
QJsonArray goodsOf(const Doc& d, const QJsonObject& wf)
{
    // A stored empty array counts as stored: the document then shows no goods, and the fixed set
    // is not used.
    if (wf.value(QStringLiteral("roba")).isArray())
        return wf.value(QStringLiteral("roba")).toArray();
    static const char* const names[] = {"Brašno T-400 25 kg", "Šećer kristal 1 kg", "Ulje suncokretovo 1 l",
                                        "Testenina 500 g", "Pirinač 1 kg"};
    // Register number 7 gives 2 + 7 % 3 = 3 lines. The first has k = 7 % 5 = 2, so ART-102, and
    // quantity 10 + 49 % 40 = 19; the next are ART-103 with 10 + 52 % 40 = 22 and ART-104 with 10
    // + 55 % 40 = 25. A number that does not parse counts as 0.
    const int seed = d.autoNo().toInt();
    const int count = 2 + seed % 3;
    QJsonArray goods;
    for (int i = 0; i < count; ++i) {
        const int k = (seed + i) % 5;
        const QString qty = QString::number(10 + (seed * 7 + i * 3) % 40);
        QJsonObject item{{"rb", i + 1}, {"sifra", QStringLiteral("ART-%1").arg(100 + k)},
                         {"naziv", QString::fromUtf8(names[k])}, {"jm", "kom"}, {"kolicina", qty}};
        // On a receipt the arrived and received quantities equal the sent one and nothing is
        // returned, so the fixed set shows no difference from the note.
        if (isReceiptBox(d.box())) {
            item.insert(QStringLiteral("pristigla_kolicina"), qty);
            item.insert(QStringLiteral("primljena_kolicina"), qty);
            item.insert(QStringLiteral("vraceno"), QStringLiteral("0"));
        }
        goods.append(item);
    }
    return goods;
}

// Lists the attachments without their content. `index` is the stored idx, which xmlAttachment
// takes to fetch the file, and not the position in this list.
QJsonArray attachmentsOf(sql::Database& db, const QString& autoNo)
{
    QJsonArray list;
    for (const QStringList& r : db.query(QStringLiteral("SELECT idx, name, opis FROM _zeva_attachments WHERE auto = ? ORDER BY idx"),
                                         {autoNo}))
        list.append(QJsonObject{{"index", r[0].toInt()}, {"naziv", r[1]}, {"opis", r[2]}, {"mime", "application/pdf"}});
    return list;
}

// Replaces the characters <, >, & and the double quote. That covers element text and attributes in
// double quotes, such as unitCode; the apostrophe stays, so the result does not suit an attribute
// in single quotes.
QString xmlEscape(const QString& s)
{
    return s.toHtmlEscaped();
}

// The element name is written as given and must be a literal of the code; only the party name is
// escaped. Both values go in with one arg call, so a "%1" inside a name stays plain text.
QString partyXml(const char* element, const QString& name)
{
    return QStringLiteral("<cac:%1><cac:Party><cac:PartyName><cbc:Name>%2</cbc:Name></cac:PartyName></cac:Party></cac:%1>\n")
        .arg(QLatin1String(element), xmlEscape(name));
}

// Declared ahead because storedNoteForm needs it, while its definition follows the party helpers
// further down.
QJsonObject documentParts(sql::Database& db, const Doc& d, const QJsonObject& wf);

// The editor's form of a stored note: its number, the register's issue date, the parties and
// transport of its detail and what it was made with, so that the XML says what the firm entered.
QJsonObject storedNoteForm(sql::Database& db, const Doc& d, const QJsonObject& wf, const QJsonArray& goods)
{
    // The reverse of keepZevaSentNote. It starts from documentParts rather than from the stored
    // record, so a note without a kept form still gets its parties from the register.
    const QJsonObject parts = documentParts(db, d, wf);
    const QJsonObject osnovno = parts.value(QStringLiteral("osnovno")).toObject();
    const QJsonObject places = parts.value(QStringLiteral("odrediste")).toObject();
    // The header fields lie at the top level of the editor's form, so `osnovno` itself becomes the
    // start of it. The two members removed next exist only in the detail's layout: the note text
    // returns below under the form's own name, and the planned period is still there as its
    // separate dates and times.
    QJsonObject form = osnovno;
    form.remove(QStringLiteral("napomena"));
    form.remove(QStringLiteral("planirani_period_otpreme"));
    form.insert(QStringLiteral("broj_otpremnice"), d.col("o_brdok"));
    form.insert(QStringLiteral("datum_izdavanja"), d.col("dt_izd"));
    form.insert(QStringLiteral("tip_otpremnice"), d.col("ei") == u"I" ? QStringLiteral("Interna") : QStringLiteral("Eksterna"));
    form.insert(QStringLiteral("napomena_na_dokumentu"), osnovno.value(QStringLiteral("napomena")).toString());
    form.insert(QStringLiteral("napomena_o_isporuci"), places.value(QStringLiteral("napomena_o_isporuci")).toString());
    for (const char* key : {"posiljalac", "primalac", "prevoznik", "vozac", "vozilo"})
        form.insert(QLatin1String(key), parts.value(QLatin1String(key)).toObject());
    // Rebuilds the two address objects from the flat names: `ulica_otpreme` becomes `ulica` of
    // `otprema`, and `mesto_odredista` becomes `mesto` of `odrediste`.
    for (const auto& [role, suffix] : {std::pair{"otprema", "_otpreme"}, std::pair{"odrediste", "_odredista"}}) {
        QJsonObject address;
        for (const char* k : {"ulica", "broj", "mesto", "postanski_broj", "sifra_objekta"})
            address.insert(QLatin1String(k), places.value(QLatin1String(k) + QLatin1String(suffix)).toString().trimmed());
        form.insert(QLatin1String(role), address);
    }
    // The goods come from the caller, so the XML lists the same lines as the detail built around
    // it.
    form.insert(QStringLiteral("roba"), goods);
    return form;
}

// A despatch note is turned back into the editor's form and written by zevaDespatchAdviceXml; a
// receipt advice is composed here. The call can end in an HttpError when the stored data does not
// fit, which xmlDetail and xmlSource handle each in its own way.
QByteArray documentXml(sql::Database& db, const Doc& d, const QJsonObject& wf, const QJsonArray& goods)
{
    if (!isReceiptBox(d.box()))
        return zevaDespatchAdviceXml(storedNoteForm(db, d, wf, goods)).toUtf8();
    // IssueDate holds a date only, hence the first ten characters of dt_izd. The reference carries
    // the number of the note this receipt answers.
    QString x = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<ReceiptAdvice xmlns=\"urn:oasis:names:specification:ubl:schema:xsd:ReceiptAdvice-2\""
                               " xmlns:cac=\"urn:oasis:names:specification:ubl:schema:xsd:CommonAggregateComponents-2\""
                               " xmlns:cbc=\"urn:oasis:names:specification:ubl:schema:xsd:CommonBasicComponents-2\">\n"
                               "<cbc:UBLVersionID>2.1</cbc:UBLVersionID>\n<cbc:ID>%1</cbc:ID>\n<cbc:IssueDate>%2</cbc:IssueDate>\n"
                               "<cac:DespatchDocumentReference><cbc:ID>%3</cbc:ID></cac:DespatchDocumentReference>\n")
                    .arg(xmlEscape(d.col("p_brdok")), xmlEscape(d.col("dt_izd").left(10)), xmlEscape(d.col("o_brdok")));
    // An outgoing receipt advice is the firm's own: it received the goods from the partner.
    const QString firm = db.scalar(QStringLiteral("SELECT gnaziv FROM fglobal LIMIT 1"));
    // For box UP the roles turn round: the partner received the goods and the firm sent them.
    const bool ours = d.box() == u"IP";
    x += partyXml("DeliveryCustomerParty", ours ? firm : d.col("naziv"));
    x += partyXml("DespatchSupplierParty", ours ? d.col("naziv") : firm);
    // The XML numbers its lines itself from 1 in the order of the goods, whatever `rb` they carry.
    int line = 0;
    for (const QJsonValue& v : goods) {
        const QJsonObject item = v.toObject();
        // The unit is the note's: kilograms received are kilograms (KGM), not pieces.
        const QString unit = item.value(QStringLiteral("jm")).toString().trimmed();
        // A line without a unit is counted in pieces (H87).
        const QString code = xmlEscape(unit.isEmpty() ? QStringLiteral("H87") : zuv::sefUnitCode(unit));
        // The figures are worked out from the row in one place; an empty one means there is
        // nothing to state.
        const ZevaReceiptFigures figures = zevaReceiptFigures(item);
        // An empty figure leaves its element out altogether instead of writing a quantity without
        // a value.
        const auto quantity = [&code](const char* element, const QString& value) {
            return value.isEmpty() ? QString()
                                   : QStringLiteral("<cbc:%1 unitCode=\"%2\">%3</cbc:%1>").arg(QLatin1String(element), code, value);
        };
        // The line number goes in first and the four texts together in one pass, so a percent sign
        // with a digit in the name of an article is not taken for a placeholder.
        x += QStringLiteral("<cac:ReceiptLine><cbc:ID>%1</cbc:ID>%2%3%4<cac:Item><cbc:Name>%5</cbc:Name></cac:Item></cac:ReceiptLine>\n")
                 .arg(++line)
                 .arg(quantity("ReceivedQuantity", figures.received), quantity("ShortQuantity", figures.shortage),
                      quantity("RejectedQuantity", figures.rejected), xmlEscape(item.value(QStringLiteral("naziv")).toString()));
    }
    x += QStringLiteral("</ReceiptAdvice>\n");
    return x.toUtf8();
}

// A note in box UO can hold both numbers once its receipt has been created, so the box decides and
// not which number is filled.
QString documentNumber(const Doc& d)
{
    return isReceiptBox(d.box()) ? d.col("p_brdok") : d.col("o_brdok");
}

// "21000 Novi Sad" as its postal code and place.
std::pair<QString, QString> postalAndPlace(const QString& posta)
{
    const QString t = posta.trimmed();
    const qsizetype blank = t.indexOf(u' ');
    // The part before the first blank must be a positive number to be taken as the postal code.
    // "Novi Sad" therefore stays whole as the place, and so does "21000" without a place after it.
    if (blank > 0 && t.left(blank).toInt() > 0)
        return {t.left(blank), t.mid(blank + 1).trimmed()};
    return {QString(), t};
}

// Gives every party the same keys, with empty text where the source has nothing, so readers of the
// detail find them all. The address goes whole into `ulica`.
QJsonObject partyOf(const QString& naziv, const QString& pib, const QString& maticni, const QString& adresa, const QString& posta)
{
    const auto [postal, place] = postalAndPlace(posta);
    return {{"naziv", naziv}, {"ulica", adresa}, {"mesto", place}, {"postanski_broj", postal},
            {"pib", pib},     {"maticni_broj", maticni}, {"jbkjs", ""}, {"kontakt", ""}, {"telefon", ""}, {"email", ""}};
}

// The firm itself as a party of its documents.
QJsonObject firmParty(sql::Database& db)
{
    // Without the table or without a row in it the firm is an empty object, and the party then
    // holds only what a stored note brings.
    if (!db.tableExists(QStringLiteral("fglobal")))
        return {};
    const auto rows = db.query(QStringLiteral("SELECT gnaziv, gpib, gmatbr, gadresa, gposta FROM fglobal LIMIT 1"));
    return rows.isEmpty() ? QJsonObject{} : partyOf(rows[0][0], rows[0][1], rows[0][2], rows[0][3], rows[0][4]);
}

// The other party of a document: its partner card when the register's PIB names one, else what
// the register row holds.
QJsonObject partnerParty(sql::Database& db, const Doc& d)
{
    // Several cards may share one tax number; the order by `sifra` makes the choice the same each
    // time. The stored number is trimmed for the comparison, as col does with the register's.
    if (!d.col("pib").isEmpty() && db.tableExists(QStringLiteral("s_pp"))) {
        const auto rows = db.query(QStringLiteral("SELECT naziv, pib, matbr, adresa, posta FROM s_pp WHERE trim(pib) = ? ORDER BY sifra LIMIT 1"),
                                   {d.col("pib")});
        if (!rows.isEmpty())
            return partyOf(rows[0][0].trimmed(), rows[0][1].trimmed(), rows[0][2].trimmed(), rows[0][3].trimmed(), rows[0][4]);
    }
    // The register row knows only the name and the tax number; the other members stay empty.
    return partyOf(d.col("naziv"), d.col("pib"), {}, {}, {});
}

// Members of `over` replace those of `base`, one level deep for objects.
// A date and a time of the form as one text the detail reads its time from ("05.03.2026 09:05"):
// an hour of one digit gets its leading zero; without a time, the date alone.
QString detailDateTime(const QString& date, const QString& time)
{
    // A colon at position 1 means an hour of one digit: "9:05" becomes "09:05", while "12:30" has
    // its colon at position 2 and stays.
    QString t = time.trimmed();
    if (t.indexOf(u':') == 1)
        t.prepend(u'0');
    return (date.trimmed() + u' ' + t).trimmed();
}

// `base` is a copy, so the object passed in does not change. An empty text in `over` replaces a
// filled one too, and an object inside it replaces the whole member of that name.
QJsonObject mergedObject(QJsonObject base, const QJsonObject& over)
{
    for (auto it = over.begin(); it != over.end(); ++it)
        base.insert(it.key(), it.value());
    return base;
}

// The parties, transport and addresses of a document. The goods go from the sender (the firm for
// its outgoing notes and for the receipt advices it gets back) to the receiver; a receipt advice
// keeps the parties of its note. What the workflow record keeps under `dokument` (the note as it
// was made) replaces the members it names.
QJsonObject documentParts(sql::Database& db, const Doc& d, const QJsonObject& wf)
{
    // In box UP the partner's receipt answers goods the firm sent, so the firm is the sender there
    // just as in IO. In UO and IP the partner is.
    const bool ours = d.box() == u"IO" || d.box() == u"UP";
    const QJsonObject firm = firmParty(db);
    // An internal document (`ei` is I) has the firm at both ends, so no partner card is looked up.
    const QJsonObject partner = d.col("ei") == u"I" ? firm : partnerParty(db, d);
    QJsonObject parts{{"posiljalac", ours ? firm : partner},
                      {"primalac", ours ? partner : firm},
                      {"prevoznik", QJsonObject{}},
                      {"vozac", QJsonObject{}},
                      {"vozilo", QJsonObject{}},
                      {"transport", QJsonObject{}},
                      {"odrediste", QJsonObject{}}};
    // An object is merged member by member, so a stored party that names only some fields keeps
    // the rest from the register; any other value replaces the part whole. `osnovno` has no
    // counterpart above and comes only from the stored note.
    const QJsonObject stored = wf.value(QStringLiteral("dokument")).toObject();
    for (auto it = stored.begin(); it != stored.end(); ++it)
        parts.insert(it.key(), it.value().isObject() ? QJsonValue(mergedObject(parts.value(it.key()).toObject(), it.value().toObject()))
                                                     : QJsonValue(it.value()));
    return parts;
}

Reply xmlDetail(RequestContext& ctx)
{
    requireZevaRead(ctx);
    const Doc d = docById(ctx);
    sql::Database& db = ctx.firmDb();
    // The full record stays in `wf`, because the goods, the parts and the XML are drawn from it.
    // The copy made below for the reply loses its goods and its kept note, which the reply carries
    // as members of their own.
    const QJsonObject wf = workflowOf(db, d);
    const QJsonArray goods = goodsOf(d, wf);
    QJsonObject zeva = d.row;
    // The register row goes out with this one key in capitals, and the lower-case key is dropped
    // so that the value does not appear twice.
    zeva.insert(QStringLiteral("ESERV"), d.col("eserv"));
    zeva.remove(QStringLiteral("eserv"));
    QJsonObject workflow = wf;
    workflow.remove(QStringLiteral("roba"));
    workflow.insert(QStringLiteral("history"), storedHistory(db, d.autoNo()));
    workflow.remove(QStringLiteral("dokument"));
    const bool receipt = isReceiptBox(d.box());
    const QJsonObject parts = documentParts(db, d, wf);
    // A stored note whose XML cannot be written still shows its detail; the refusal is said beside it.
    QByteArray xml;
    QString xmlError;
    // After an HttpError `xml` stays empty, so xml_base64 is empty and xml_error holds the reason.
    // Other exceptions are not caught here.
    try {
        xml = documentXml(db, d, wf, goods);
    } catch (const HttpError& e) {
        xmlError = e.detail();
    }
    // The detail shows the date and time as the register keeps them, and the actual
    // despatch with the time it was entered with; the note's own form keeps its parts apart.
    QJsonObject osnovno = mergedObject(QJsonObject{{"broj_dokumenta", documentNumber(d)}, {"datum_izdavanja", d.col("dt_izd")},
                                                   {"datum_otpreme", d.col("dt_sot").left(10)}},
                                       parts.value(QStringLiteral("osnovno")).toObject());
    // The join happens in the reply's own copy of `osnovno`. The stored note keeps date and time
    // apart, which is how documentXml has already read them.
    osnovno.insert(QStringLiteral("stvarni_datum_otpreme"),
                   detailDateTime(osnovno.value(QStringLiteral("stvarni_datum_otpreme")).toString(),
                                  osnovno.value(QStringLiteral("stvarno_vreme_otpreme")).toString()));
    // Members without a prefix, such as sef_id, brdok and status, take the p_ or the o_ value
    // according to the box, so a reader need not make that choice; both statuses and both ids are
    // there as well.
    return Reply::ok({{"box", d.box()},
                      {"kind", receipt ? "receipt" : "despatch"},
                      {"doc_type", receipt ? "ReceiptAdvice" : "DespatchAdvice"},
                      {"source", "server"},
                      {"zeva", zeva},
                      {"ei", d.col("ei")},
                      {"o_id", d.col("o_id")},
                      {"p_id", d.col("p_id")},
                      {"sef_id", receipt ? d.col("p_id") : d.col("o_id")},
                      {"brdok", documentNumber(d)},
                      {"osnovno", osnovno},
                      {"posiljalac", parts.value(QStringLiteral("posiljalac"))},
                      {"primalac", parts.value(QStringLiteral("primalac"))},
                      {"prevoznik", parts.value(QStringLiteral("prevoznik"))},
                      {"vozac", parts.value(QStringLiteral("vozac"))},
                      {"vozilo", parts.value(QStringLiteral("vozilo"))},
                      {"transport", parts.value(QStringLiteral("transport"))},
                      {"odrediste", parts.value(QStringLiteral("odrediste"))},
                      {"roba", goods},
                      {"prilozi", attachmentsOf(db, d.autoNo())},
                      {"workflow", workflow},
                      {"o_stat", d.col("o_stat")},
                      {"p_stat", d.col("p_stat")},
                      {"status", receipt ? d.col("p_stat") : d.col("o_stat")},
                      {"workflow_history", storedHistory(db, d.autoNo())},
                      {"xml_error", xmlError},
                      {"xml_base64", QString::fromLatin1(xml.toBase64())}});
}

Reply xmlSource(RequestContext& ctx)
{
    requireZevaRead(ctx);
    const Doc d = docById(ctx);
    sql::Database& db = ctx.firmDb();
    const QJsonObject wf = workflowOf(db, d);
    try {
        // Uses the same record and goods as xmlDetail, so the file matches what the detail shows.
        // Here the XML is the whole answer, so a refusal ends the request instead of standing
        // beside it.
        return Reply::raw(200, documentXml(db, d, wf, goodsOf(d, wf)), "application/xml; charset=utf-8");
    } catch (const HttpError& e) {
        // The stored note, not the request, is what does not fit.
        throw HttpError(409, QStringLiteral("XML otpremnice nije moguće napraviti: ") + e.detail());
    }
}

// The document rendered as a one-page PDF: number, partner, date and goods.
QByteArray renderedPdf(sql::Database& db, const Doc& d)
{
    const QString noun = isReceiptBox(d.box()) ? QStringLiteral("Prijemnica ") : QStringLiteral("Otpremnica ");
    // The empty last entry separates the heading from the goods.
    QStringList lines{noun + documentNumber(d), QStringLiteral("Partner: ") + d.col("naziv"),
                      QStringLiteral("Datum: ") + d.col("dt_izd").left(10), {}};
    // The goods come from goodsOf as in the detail, so the PDF lists stored goods when there are
    // some and the fixed set otherwise.
    for (const QJsonValue& v : goodsOf(d, workflowOf(db, d))) {
        const QJsonObject item = v.toObject();
        lines.append(QStringLiteral("%1  %2  %3 %4")
                         .arg(item.value(QStringLiteral("sifra")).toString(), item.value(QStringLiteral("naziv")).toString(),
                              item.value(QStringLiteral("kolicina")).toString(), item.value(QStringLiteral("jm")).toString()));
    }
    return support::onePageTextPdf(lines);
}

// This PDF is drawn anew from the register for each request, whereas workflowPdf hands back the
// file that was uploaded with a step.
Reply xmlPdf(RequestContext& ctx)
{
    requireZevaRead(ctx);
    const Doc d = docById(ctx);
    return Reply::raw(200, renderedPdf(ctx.firmDb(), d), "application/pdf");
}

// The PDF a workflow step kept (start of drive of an outgoing note, physical receipt of an
// incoming one), by register number.
Reply workflowPdf(RequestContext& ctx)
{
    requireZevaRead(ctx);
    const QString action = ctx.query(QStringLiteral("action")).trimmed();
    // Checked first, because the action decides both the box the document must have and the record
    // key that points to its PDF.
    if (action != u"start_drive" && action != u"physical_receive")
        throw HttpError(400, QStringLiteral("Neispravna radnja (start_drive ili physical_receive)."));
    const bool start = action == u"start_drive";
    const Doc d = docByAuto(ctx, start ? QStringLiteral("IO") : QStringLiteral("UO"));
    sql::Database& db = ctx.firmDb();
    const QJsonValue index = storedWorkflow(db, d.autoNo())
                                 .value(start ? QStringLiteral("start_drive_attachment_index")
                                              : QStringLiteral("physical_receive_attachment_index"));
    // A step not yet taken has no index in the record. Without the isDouble test a missing value
    // would read as 0 and hand out the document's first attachment; with it the list stays empty
    // and the answer is 404.
    const auto rows = index.isDouble() ? db.query(QStringLiteral("SELECT content FROM _zeva_attachments WHERE auto = ? AND idx = ?"),
                                                  {d.autoNo(), index.toInt()})
                                       : QList<QStringList>{};
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("PDF ovog koraka nije pronađen."));
    return Reply::raw(200, QByteArray::fromBase64(rows[0][0].toLatin1()), "application/pdf");
}

// The despatch note a receipt advice answers, rendered as PDF.
Reply linkedDespatchPdf(RequestContext& ctx)
{
    requireZevaRead(ctx);
    const Doc receipt = docById(ctx);
    if (!isReceiptBox(receipt.box()))
        throw HttpError(409, QStringLiteral("Povezana otpremnica postoji samo za prijemnicu."));
    sql::Database& db = ctx.firmDb();
    // A receipt row carries the o_id and eserv of its note, copied by createReceipt. Both are
    // compared, and the box list keeps the receipt itself, which has the same o_id, out of the
    // result.
    const auto note = docWhere(db, QStringLiteral("box IN ('IO', 'UO') AND o_id = ? AND eserv = ?"),
                               {receipt.col("o_id"), receipt.col("eserv")});
    if (!note)
        throw HttpError(404, QStringLiteral("Povezana otpremnica nije pronađena u eOtpremnicama."));
    return Reply::raw(200, renderedPdf(db, *note), "application/pdf");
}

Reply xmlAttachment(RequestContext& ctx)
{
    requireZevaRead(ctx);
    const Doc d = docById(ctx);
    // toInt gives 0 for text that is no number, and 0 is also the index of the first attachment;
    // `ok` tells the two apart.
    bool ok = false;
    const int index = ctx.query(QStringLiteral("index")).trimmed().toInt(&ok);
    if (!ok || index < 0)
        throw HttpError(400, QStringLiteral("Neispravan redni broj priloga."));
    const auto rows = ctx.firmDb().query(QStringLiteral("SELECT content FROM _zeva_attachments WHERE auto = ? AND idx = ?"),
                                         {d.autoNo(), index});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Prilog nije pronađen."));
    return Reply::raw(200, QByteArray::fromBase64(rows[0][0].toLatin1()), "application/pdf");
}

// The one PDF of a step, checked to be a PDF of a sane size.
QPair<QString, QByteArray> stepPdf(RequestContext& ctx)
{
    const support::MultipartForm form = support::parseMultipart(ctx);
    // Goes by the first bytes of the content and not by the file name. An empty file fails here as
    // well.
    if (!form.file.startsWith("%PDF"))
        throw HttpError(400, QStringLiteral("Prilog mora biti PDF fajl."));
    if (form.file.size() > kMaxPdfBytes)
        throw HttpError(413, QStringLiteral("PDF prilog je veći od 10 MB."));
    // Keeps only the last part of a path, whichever slash it uses: "docs/cmr.pdf" becomes
    // "cmr.pdf". A name that is then empty or begins with a dot is replaced by a plain default.
    QString name = form.fileName.section(u'/', -1).section(u'\\', -1).trimmed();
    if (name.isEmpty() || name.startsWith(u'.'))
        name = QStringLiteral("prilog.pdf");
    return {name, form.file};
}

// Indexes run from 0 for each document: the first attachment gets 0, and after 0 and 1 comes 2.
// The callers hold a transaction, so the number stays free between the query and the insert. The
// steps keep the returned index in their record, where workflowPdf finds it.
int addAttachment(sql::Database& db, const QString& autoNo, const QString& name, const QString& opis, const QByteArray& bytes)
{
    const int idx = db.scalar(QStringLiteral("SELECT COALESCE(MAX(idx) + 1, 0) FROM _zeva_attachments WHERE auto = ?"), {autoNo}).toInt();
    db.execute(QStringLiteral("INSERT INTO _zeva_attachments(auto, idx, name, opis, content) VALUES(?,?,?,?,?)"),
               {autoNo, idx, name, opis, QString::fromLatin1(bytes.toBase64())});
    return idx;
}

void setStatus(sql::Database& db, const QString& autoNo, const char* column, const QString& value, const QString& tip = {})
{
    // The column name cannot be a bound parameter and is written into the SQL text, so `column`
    // must be a literal of the code; the steps pass o_stat or p_stat. The row also gets a new
    // change time and revision.
    const QString sql = QStringLiteral("UPDATE zeva SET %1 = ?, tip = CASE WHEN ? = '' THEN tip ELSE ? END, dt_last = ?, _rev = ?"
                                       " WHERE auto = ?")
                            .arg(QLatin1String(column));
    db.execute(sql, {value, tip, tip, nowStamp(), ServerState::nextRevision(db), autoNo});
}

// The reply of a step: the new workflow record and statuses, confirmed by the state system.
Reply stepReply(sql::Database& db, const QString& autoNo, QJsonObject extra = {})
{
    // The row is read again, since the caller's Doc still holds the statuses from before the step.
    // The document must exist, as the result is used without a test. Members of `extra` with the
    // same names as those set here are replaced.
    const auto d = docWhere(db, QStringLiteral("auto = ?"), {autoNo});
    const QJsonObject wf = workflowOf(db, *d);
    extra.insert(QStringLiteral("workflow"), wf);
    extra.insert(QStringLiteral("o_stat"), d->col("o_stat"));
    extra.insert(QStringLiteral("p_stat"), d->col("p_stat"));
    extra.insert(QStringLiteral("sef_confirmed"), true);
    return Reply::ok(extra);
}

// The stand-in state system may be told (meta key "sef_test_answer") to leave a step
// unconfirmed ("unconfirmed": the server answers from its own record and changes nothing) or
// to fail it ("error"), so that the screens' handling of both can be shown and tested.
std::optional<Reply> sefTestAnswer(sql::Database& db, const QString& autoNo)
{
    // Called after the step's permission check and before its first write, so either outcome
    // leaves the document as it was. Any other value of the key gives nullopt and the step goes
    // on. The unconfirmed reply carries no sef_confirmed, unlike that of stepReply.
    const QString mode = zevaMeta(db, QStringLiteral("sef_test_answer")).trimmed().toLower();
    if (mode == u"error")
        throw HttpError(502, QStringLiteral("SEF je vratio grešku: servis trenutno nije dostupan."));
    if (mode != u"unconfirmed")
        return std::nullopt;
    const auto d = docWhere(db, QStringLiteral("auto = ?"), {autoNo});
    return Reply::ok({{"workflow", workflowOf(db, *d)}, {"o_stat", d->col("o_stat")}, {"p_stat", d->col("p_stat")},
                      {"source", "cache"}});
}

const QString kStepNotAllowed = QStringLiteral("Ovaj korak nije dozvoljen u trenutnom statusu dokumenta.");

// Records the start of the drive for an outgoing note: the PDF becomes an attachment, the record
// points to it, and the register gets its new status and time. The steps share one order: right,
// document, input, then a transaction with the state check ahead of the writes.
Reply startDrive(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    const Doc d = docByAuto(ctx, QStringLiteral("IO"));
    sql::Database& db = ctx.firmDb();
    // The upload is read and checked before the transaction begins, so an unusable file is refused
    // without holding the database.
    const auto [name, bytes] = stepPdf(ctx);
    sql::Transaction tx(db);
    QJsonObject wf = storedWorkflow(db, d.autoNo());
    // The record is read inside the transaction, so a second request after a finished one finds
    // drive_started set and gets 409 instead of a second attachment.
    if (!workflowOf(db, d).value(QStringLiteral("can_start_drive")).toBool())
        throw HttpError(409, kStepNotAllowed);
    if (auto answer = sefTestAnswer(db, d.autoNo()))
        return *answer;
    // Stored ahead of the record, because the record needs the index it returns.
    const int idx = addAttachment(db, d.autoNo(), name, QStringLiteral("Početak vožnje"), bytes);
    wf.insert(QStringLiteral("drive_started"), true);
    wf.insert(QStringLiteral("start_drive_confirmed"), true);
    wf.insert(QStringLiteral("start_drive_pdf_source"), QStringLiteral("xml_attachment"));
    wf.insert(QStringLiteral("start_drive_attachment_index"), idx);
    wf.insert(QStringLiteral("start_drive_pdf_name"), name);
    storeWorkflow(db, d.autoNo(), wf, QStringLiteral("Početak vožnje"), QStringLiteral("DespatchAdvice.TransportationStarted"));
    // The note now reads as started, and its start has the time it was taken.
    setStatus(db, d.autoNo(), "o_stat", QStringLiteral("9"), QStringLiteral("TransportationStarted"));
    db.execute(QStringLiteral("UPDATE zeva SET dt_sot = ? WHERE auto = ?"), {nowStamp(), d.autoNo()});
    tx.commit();
    return stepReply(db, d.autoNo(), {{"start_drive_pdf_source", "xml_attachment"}, {"start_drive_attachment_index", idx}});
}

// Cancels an outgoing note that has not been started. The reason is required and is kept both in
// the record and in the text of the history entry.
Reply cancelDespatch(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    const Doc d = docByAuto(ctx, QStringLiteral("IO"));
    const QString reason = ctx.bodyString(QStringLiteral("reason")).trimmed();
    if (reason.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite razlog storniranja."));
    sql::Database& db = ctx.firmDb();
    sql::Transaction tx(db);
    QJsonObject wf = storedWorkflow(db, d.autoNo());
    // workflowOf offers no permission for cancelling, so the step tests the status and the flag
    // itself. A started note has o_stat 9 and is refused here.
    if (!isSent(d.col("o_stat")) || flag(wf, "cancelled"))
        throw HttpError(409, kStepNotAllowed);
    wf.insert(QStringLiteral("cancelled"), true);
    wf.insert(QStringLiteral("cancel_reason"), reason);
    storeWorkflow(db, d.autoNo(), wf, QStringLiteral("Otkazano: ") + reason, QStringLiteral("DespatchAdvice.DespatchAdviceCancelled"));
    // The value that workflowOf also reads as cancelled, so register and record say the same.
    setStatus(db, d.autoNo(), "o_stat", QStringLiteral("5"));
    tx.commit();
    return stepReply(db, d.autoNo());
}

// Confirms that the goods of an incoming note have arrived, with the signed steps of startDrive:
// PDF first, then check, attachment, record and status in one transaction.
Reply physicalReceive(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    const Doc d = docByAuto(ctx, QStringLiteral("UO"));
    sql::Database& db = ctx.firmDb();
    const auto [name, bytes] = stepPdf(ctx);
    sql::Transaction tx(db);
    QJsonObject wf = storedWorkflow(db, d.autoNo());
    if (!workflowOf(db, d).value(QStringLiteral("can_physical_receive")).toBool())
        throw HttpError(409, kStepNotAllowed);
    if (auto answer = sefTestAnswer(db, d.autoNo()))
        return *answer;
    const int idx = addAttachment(db, d.autoNo(), name, QStringLiteral("Fizički prijem"), bytes);
    // Opens the next step: workflowOf allows a receipt to be created once this flag or the status
    // F is there.
    wf.insert(QStringLiteral("physical_received"), true);
    wf.insert(QStringLiteral("physical_receive_confirmed"), true);
    wf.insert(QStringLiteral("physical_receive_status"), QStringLiteral("Fizički prijem"));
    wf.insert(QStringLiteral("physical_receive_pdf_source"), QStringLiteral("xml_attachment"));
    wf.insert(QStringLiteral("physical_receive_attachment_index"), idx);
    wf.insert(QStringLiteral("physical_receive_pdf_name"), name);
    storeWorkflow(db, d.autoNo(), wf, QStringLiteral("Fizički prijem"), QStringLiteral("DespatchAdvice.DeliveryConfirmed"));
    setStatus(db, d.autoNo(), "o_stat", QStringLiteral("F"), QStringLiteral("DeliveryConfirmed"));
    tx.commit();
    return stepReply(db, d.autoNo(), {{"physical_receive_confirmed", true}});
}

// Stores the firm's one answer to a receipt advice it got back. After accept or reject p_stat is
// final, so a second answer gets 409, even if it is the same one.
Reply receiptResponse(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    const Doc d = docByAuto(ctx, QStringLiteral("UP"));
    const QString action = ctx.bodyString(QStringLiteral("action")).trimmed().toLower();
    if (action != u"accept" && action != u"reject")
        throw HttpError(400, QStringLiteral("Neispravan odgovor na prijemnicu (accept ili reject)."));
    sql::Database& db = ctx.firmDb();
    sql::Transaction tx(db);
    QJsonObject wf = storedWorkflow(db, d.autoNo());
    if (!workflowOf(db, d).value(QStringLiteral("can_receipt_response")).toBool())
        throw HttpError(409, QStringLiteral("Prijemnica je već finalno obrađena."));
    const bool accept = action == u"accept";
    // Only the flag of the chosen answer is set; the other one is not written as false.
    wf.insert(accept ? QStringLiteral("receipt_accepted") : QStringLiteral("receipt_rejected"), true);
    storeWorkflow(db, d.autoNo(), wf, accept ? QStringLiteral("Prihvaćeno") : QStringLiteral("Odbijeno"),
                  accept ? QStringLiteral("ReceiptAdvice.ReceiptAdviceAccepted") : QStringLiteral("ReceiptAdvice.ReceiptAdviceRejected"));
    setStatus(db, d.autoNo(), "p_stat", accept ? QStringLiteral("3") : QStringLiteral("6"));
    tx.commit();
    return stepReply(db, d.autoNo());
}

QString valueText(const QJsonValue& value)
{
    // A JSON number by its shortest form: 0.1 is 0.1, not the double's 17 digits.
    if (value.isDouble())
        return zuv::zuvJsonNumberText(value.toDouble());
    // Text comes back trimmed; null, a boolean, an object or a missing member gives empty text,
    // which the checks treat as not entered.
    return value.toString().trimmed();
}

// What the receipt advice will say of its goods: every quantity a figure that is not negative and
// every unit one that the state system reads, each refusal naming its line.
void checkReceiptGoods(const QJsonArray& goods)
{
    // The first of each pair is the member's key, the second the Serbian name used in the refusal.
    // The names hold letters outside Latin-1 and are therefore read as UTF-8.
    static const std::pair<const char*, const char*> quantities[] = {
        {"pristigla_kolicina", "pristigla količina"}, {"primljena_kolicina", "primljena količina"}, {"vraceno", "vraćena količina"}};
    for (qsizetype i = 0; i < goods.size(); ++i) {
        const QJsonObject row = goods[i].toObject();
        const QString rb = valueText(row.value(QStringLiteral("rb")));
        const QString line = rb.isEmpty() ? QString::number(i + 1) : rb;
        for (const auto& [key, label] : quantities) {
            const QString typed = valueText(row.value(QLatin1String(key)));
            // An empty quantity is accepted here; only what was typed has to be a figure.
            if (typed.isEmpty() || zevaUblDecimal(typed))
                continue;
            // With "-5" the part after the sign is a figure, so the message says it must not be
            // negative. With "-x" it is not, and the line below reports an invalid number.
            if (typed.startsWith(u'-') && zevaUblDecimal(typed.mid(1)))
                throw HttpError(400, QStringLiteral("Stavka %1: %2 ne može biti negativna (%3).").arg(line, QString::fromUtf8(label), typed));
            throw HttpError(400, QStringLiteral("Stavka %1: %2 \"%3\" nije ispravan broj.").arg(line, QString::fromUtf8(label), typed));
        }
        // The units a receipt advice counts in are those of the note it answers: the dispatch list.
        const QString unit = valueText(row.value(QStringLiteral("jm")));
        // A missing unit passes. A given one is first turned into its code, and that code must be
        // one the dispatch list knows.
        if (!unit.isEmpty() && !zuv::sefDispatchUnit(zuv::sefUnitCode(unit)))
            throw HttpError(400, QStringLiteral("Nerazrešena jedinica mere: %1 (stavka %2)").arg(unit, line));
    }
}

// Makes the firm's receipt advice (IP) for an incoming note: a new register row with its goods and
// attachments, the request by which its sending is polled, and the link back in the note. All of
// it is committed together, so a failure leaves neither a receipt without its note nor a note
// pointing to nothing.
Reply createReceipt(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("o"));
    const Doc d = docByAuto(ctx, QStringLiteral("UO"));
    const support::MultipartForm form = support::parseMultipart(ctx, false);
    const QJsonDocument dataDoc = QJsonDocument::fromJson(form.fields.value(QStringLiteral("data_json")).toUtf8());
    if (!dataDoc.isObject())
        throw HttpError(400, QStringLiteral("Podaci prijemnice (data_json) nisu ispravni."));
    const QJsonObject data = dataDoc.object();
    // A control character would make the receipt advice XML that no reader takes.
    zevaRefuseControlCharacters(data, {});
    // The number may come under three names; the first that is not empty after trimming is used.
    QString number = data.value(QStringLiteral("receipt_no")).toString().trimmed();
    if (number.isEmpty())
        number = data.value(QStringLiteral("broj_prijemnice")).toString().trimmed();
    if (number.isEmpty())
        number = data.value(QStringLiteral("broj_dokumenta")).toString().trimmed();
    if (number.isEmpty())
        throw HttpError(400, QStringLiteral("Unesite broj prijemnice."));
    sql::Database& db = ctx.firmDb();
    sql::Transaction tx(db);
    // A repeated request for the same note and number answers with the first one.
    const auto earlier = db.query(QStringLiteral("SELECT request_id, p_auto FROM _zeva_receipt_requests WHERE o_auto = ? AND number = ?"),
                                  {d.autoNo(), number});
    // Has to stand before the permission check: the first request filled the note's p_id, so
    // can_create_receipt is false by now and a repeat would get 409 instead of the first answer.
    // The goods of a repeated request are not looked at.
    if (!earlier.isEmpty())
        return stepReply(db, d.autoNo(), {{"request_id", earlier[0][0]}, {"receipt_auto", earlier[0][1]}, {"repeated", true}});
    if (!workflowOf(db, d).value(QStringLiteral("can_create_receipt")).toBool())
        throw HttpError(409, kStepNotAllowed);
    QJsonArray goods;
    // The detail's receipt editor sends `items` with the quantities as typed; the note's goods
    // keep the names the detail shows.
    for (const QJsonValue& v : data.value(QStringLiteral("roba")).toArray())
        goods.append(v);
    // These are the lines the receipt is compared with. goodsOf reads only the goods from the
    // record, so the stored one is enough here.
    const QJsonArray noteGoods = goodsOf(d, storedWorkflow(db, d.autoNo()));
    const QJsonArray items = data.value(QStringLiteral("items")).toArray();
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QJsonObject item = items[i].toObject();
        // The editor's names differ from those kept: `rbr` becomes `rb`, `kolicina_otpremnice`
        // becomes `kolicina`, and `primljeno` becomes `primljena_kolicina`. goodsOf, the checks
        // and the XML know only the kept names.
        QJsonObject row{{"rb", item.value(QStringLiteral("rbr"))},        {"sifra", item.value(QStringLiteral("sifra"))},
                        {"naziv", item.value(QStringLiteral("naziv"))},   {"jm", item.value(QStringLiteral("jm")).toString().trimmed()},
                        {"kolicina", item.value(QStringLiteral("kolicina_otpremnice"))},
                        {"pristigla_kolicina", item.value(QStringLiteral("pristigla_kolicina"))},
                        {"primljena_kolicina", item.value(QStringLiteral("primljeno"))},
                        {"vraceno", item.value(QStringLiteral("vraceno"))}};
        goods.append(row);
    }
    // The rows are first checked on their own, then against the note, and only then changed to its
    // units and quantities. All three come before the first insert.
    checkReceiptGoods(goods);
    zevaCheckReceiptAgainstNote(goods, noteGoods);
    // What is kept counts in the note line's unit and from its sent quantity, so that the advice's
    // XML says what was short of the note.
    zevaTakeNoteUnitsAndQuantities(goods, noteGoods);
    // The receipt's id is derived from the note's: "A-UO-7" becomes "A-IP-7", and an id without
    // that part, such as "77", becomes "IP-77".
    QString pId = d.col("o_id");
    pId = pId.contains(QStringLiteral("-UO-")) ? pId.replace(QStringLiteral("-UO-"), QStringLiteral("-IP-")) : QStringLiteral("IP-") + pId;
    // `auto` is compared as a number; as text "9" would come after "10", and the next number would
    // already be taken. An empty register starts at 1.
    const QString pAuto = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM zeva"));
    const QString stamp = nowStamp();
    // The receipt copies the note's o_id and eserv, by which linkedDespatchPdf finds the note
    // again. Issue and receipt time are the moment of creation, and p_stat starts at 1, which
    // receiptFinal does not count as final.
    db.execute(QStringLiteral("INSERT INTO zeva(auto, eserv, box, ei, o_id, p_id, o_brdok, p_brdok, naziv, pib, dt_izd, dt_sot,"
                              " dt_pot, o_stat, p_stat, tip, sifoj, oper, dt_last, dtime, _rev)"
                              " VALUES(?,?,'IP',?,?,?,?,?,?,?,?,?,?,?,'1','',?,?,?,?,?)"),
               {pAuto, d.col("eserv"), d.col("ei"), d.col("o_id"), pId, d.col("o_brdok"), number, d.col("naziv"), d.col("pib"),
                stamp, d.col("dt_sot"), stamp, d.col("o_stat"), d.col("sifoj"), ctx.operId, stamp, stamp,
                ServerState::nextRevision(db)});
    // Without goods no record is written for the receipt: its history starts empty and goodsOf
    // draws the fixed set for it.
    if (!goods.isEmpty())
        storeWorkflow(db, pAuto, {{"roba", goods}}, QStringLiteral("Poslato"), QStringLiteral("ReceiptAdvice.ReceiptAdviceCreated"));
    for (int i = 0; i < form.files.size(); ++i)
        addAttachment(db, pAuto, form.files[i].first, QStringLiteral("Prilog prijemnice"), form.files[i].second);
    // The id the client polls with. zevaReceiptSendStatus finds through this row both the note, to
    // check it against, and the receipt to report.
    const QString requestId = randomToken(12);
    db.execute(QStringLiteral("INSERT INTO _zeva_receipt_requests(o_auto, number, request_id, p_auto) VALUES(?,?,?,?)"),
               {d.autoNo(), number, requestId, pAuto});
    // From here on the note itself is changed, not the receipt. Its record is extended rather than
    // replaced, so the marks of the physical receipt stay.
    QJsonObject wf = storedWorkflow(db, d.autoNo());
    wf.insert(QStringLiteral("receipt_created"), true);
    wf.insert(QStringLiteral("receipt_id"), pId);
    wf.insert(QStringLiteral("receipt_no"), number);
    wf.insert(QStringLiteral("linked_receipt_auto"), pAuto);
    storeWorkflow(db, d.autoNo(), wf, QStringLiteral("Kreirana prijemnica ") + number, QStringLiteral("ReceiptAdvice.ReceiptAdviceCreated"));
    // Filling p_id is what closes can_create_receipt for this note. The row takes a revision of
    // its own, apart from the one given to the receipt.
    db.execute(QStringLiteral("UPDATE zeva SET p_id = ?, p_brdok = ?, p_stat = '1', dt_last = ?, _rev = ? WHERE auto = ?"),
               {pId, number, stamp, ServerState::nextRevision(db), d.autoNo()});
    tx.commit();
    return stepReply(db, d.autoNo(), {{"request_id", requestId}, {"receipt_auto", pAuto}, {"xml_file", pId + QStringLiteral(".xml")}});
}

} // namespace

// Reading goes by GET and the steps that change a document by POST. The routes ask only for access
// to a firm; the right to e-dispatch is checked inside each handler, so a new handler has to begin
// with requireZevaRead or ctx.requireWritable.
ZUV_SERVER_ROUTES(zeva_detail)
{
    routes.get(QStringLiteral("/zeva/xml-detail"), Access::Firm, xmlDetail);
    routes.get(QStringLiteral("/zeva/xml-source"), Access::Firm, xmlSource);
    routes.get(QStringLiteral("/zeva/xml-pdf"), Access::Firm, xmlPdf);
    routes.get(QStringLiteral("/zeva/xml-attachment"), Access::Firm, xmlAttachment);
    routes.get(QStringLiteral("/zeva/workflow-pdf"), Access::Firm, workflowPdf);
    routes.get(QStringLiteral("/zeva/linked-despatch-pdf"), Access::Firm, linkedDespatchPdf);
    routes.post(QStringLiteral("/zeva/workflow/start-drive"), Access::Firm, startDrive);
    routes.post(QStringLiteral("/zeva/workflow/cancel"), Access::Firm, cancelDespatch);
    routes.post(QStringLiteral("/zeva/workflow/physical-receive"), Access::Firm, physicalReceive);
    routes.post(QStringLiteral("/zeva/workflow/receipt-response"), Access::Firm, receiptResponse);
    routes.post(QStringLiteral("/zeva/workflow/create-receipt"), Access::Firm, createReceipt);
}
