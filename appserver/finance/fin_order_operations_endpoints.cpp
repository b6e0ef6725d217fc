// What the finance window runs on whole orders and on the documents behind its items: renumbering
// and copying an order in two phases, returning automatically posted documents to the container,
// the individual VAT records of items, and the assistant, which answers from the order's stored
// items here and sends nothing out. Every figure is computed here from what is stored.

#include "appserver/auto_posting/auto_posting_schema.h"
#include "appserver/finance/fin_support.h"
#include "appserver/http/two_phase.h"
#include "appserver/ledger/ledger.h"
#include "platform/decimal/zuv_decimal.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <set>

using namespace zuv;
using namespace zuv::appserver;

namespace {

// Compared with QString::size() after trimming, so it counts UTF-16 units, and exactly 2000 still
// passes. The refusal texts in aiAsk spell out this limit and the history limit, so they have to
// be changed along with the constants.
constexpr int kMaxQuestion = 2000;
constexpr int kMaxHistory = 6;

// ---- renumbering and copying ----

QString refText(const QJsonObject& ref, const char* key)
{
    // Trimmed because the queries below compare against TRIM(vnal) and TRIM(nalog); a key with
    // padding left on it would match no row.
    return finValueText(ref.value(QLatin1StringView(key))).trimmed();
}

// The order an operation goes to: the source's kind unless another is named, one the operator may
// use, with a valid number.
FinOrderRef targetOrder(RequestContext& ctx, sql::Database& db, const FinOrderRef& src, const QJsonObject& targetRef)
{
    // Only the kind may be left out. An empty number is not filled in from the source and fails
    // the pattern below.
    FinOrderRef target{refText(targetRef, "VNAL"), refText(targetRef, "NALOG")};
    if (target.vnal.isEmpty())
        target.vnal = src.vnal;
    // Checked after the default is filled in, so an inherited kind goes through the same
    // permission check as a named one.
    finRequireKind(ctx, target.vnal);
    if (db.query(QStringLiteral("SELECT 1 FROM f_vnal WHERE TRIM(vnal) = ?"), {target.vnal}).isEmpty())
        throw HttpError(404, QStringLiteral("Vrsta naloga ") + target.vnal + QStringLiteral(" ne postoji."));
    // One to five characters: ASCII letters, digits, slash or hyphen. Five is also the width to
    // which f_nalog.nalog is padded when a header is written.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z/-]{1,5}$"));
    if (!pattern.match(target.nalog).hasMatch())
        throw HttpError(400, QStringLiteral("Broj naloga mora imati 1–5 slova ili cifara."));
    // Whether the target order exists is left to the callers, because a rename needs it free while
    // a copy may add to it.
    return target;
}

// What an apply must find unchanged: the header and every line as stored.
QStringList orderState(sql::Database& db, const FinOrderRef& o)
{
    // The first entry stands for the header and each further entry for one ledger line. A missing
    // header is written as "|none", so an order that appears or disappears between the two phases
    // changes the state too.
    QStringList state;
    if (const auto h = findFinOrderHeader(db, o.vnal, o.nalog))
        state << o.vnal + u'/' + h->number + u'|' + h->datum + u'|' + h->status;
    else
        state << o.vnal + u'/' + o.nalog + QStringLiteral("|none");
    // Ordering by id keeps the list stable: the same rows give the same strings in the same order,
    // and only a real change makes two states differ.
    for (const QStringList& r : db.query(QStringLiteral("SELECT id, rbr, konto, subanal, dug, pot, datum, priprema FROM fin_glk "
                                                        "WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY id"),
                                         {o.vnal, o.nalog}))
        state << r.join(u'|');
    // Both plans join the state of the source and of the target, so a change on either side
    // counts.
    return state;
}

// Checks and counts come first and the writes wait in the apply closure. That closure holds copies
// of the references and the header but only a reference to the database, so the plan must not
// outlive db.
two_phase::Plan orderRename(RequestContext& ctx, sql::Database& db, const FinOrderRef& src, const QJsonObject& targetRef)
{
    // A rename changes the source itself, so its header must be writable; orderCopy only asks that
    // the source exists.
    const FinOrderHeader h = finWritableHeader(db, src);
    const FinOrderRef target = targetOrder(ctx, db, src, targetRef);
    // This also refuses renaming an order to its own kind and number, since the lookup then finds
    // the source.
    if (findFinOrderHeader(db, target.vnal, target.nalog))
        throw HttpError(409, QStringLiteral("Nalog ") + target.vnal + u'/' + target.nalog + QStringLiteral(" već postoji."));
    // Taken for the preview and repeated in the result; zero is accepted, so an order without
    // items can be renumbered.
    const int count = db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"), {src.vnal, src.nalog})
                          .toInt();
    const QJsonObject key{{"VNAL", target.vnal}, {"NALOG", target.nalog}};
    two_phase::Plan plan;
    plan.preview = {{"count", count}, {"target", key}};
    // The target is expected to be absent here, so its part of the state holds the "|none" entry,
    // and an order created under that number in the meantime is noticed.
    plan.state = orderState(db, src) + orderState(db, target);
    plan.apply = [&db, src, target, h, count, key] {
        // One revision is drawn for the whole rename and stamped on the header.
        const qint64 rev = ServerState::nextRevision(db);
        // The row is found by its auto key, not by the number being changed. The number is stored
        // twice, plain in brnal and padded on the left to five characters in nalog: "12" becomes
        // three spaces and "12".
        db.execute(QStringLiteral("UPDATE f_nalog SET vnal = ?, brnal = ?, nalog = ?, _rev = ? WHERE auto = ?"),
                   {target.vnal, target.nalog, target.nalog.rightJustified(5, u' '), rev, h.autoId});
        // The ledger lines carry the order's kind and number themselves, so they have to move with
        // the header or the renamed order would show no items.
        moveLedgerOrder(db, src.vnal, src.nalog, target.vnal, target.nalog);
        // What points at the order follows it: the statements it holds and the e-invoices it books.
        if (db.tableExists(QStringLiteral("bank_statements")))
            db.execute(QStringLiteral("UPDATE bank_statements SET posted_vnal = ?, posted_nalog = ? WHERE TRIM(posted_vnal) = ? "
                                      "AND TRIM(posted_nalog) = ?"),
                       {target.vnal, target.nalog, src.vnal, src.nalog});
        // Each of these tables is updated only if it exists, since a firm's database may lack it
        // and the UPDATE would then fail the whole rename.
        if (db.tableExists(QStringLiteral("ap_posted")))
            db.execute(QStringLiteral("UPDATE ap_posted SET vnal = ?, nalog = ? WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                       {target.vnal, target.nalog, src.vnal, src.nalog});
        if (db.tableExists(QStringLiteral("erac")))
            db.execute(QStringLiteral("UPDATE erac SET vnal = ?, nalog = ? WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                       {target.vnal, target.nalog, src.vnal, src.nalog});
        // individualRecord looks a record up by kind, number and line, so without this update the
        // records of the renamed order would no longer be found.
        if (db.tableExists(QStringLiteral("fin_sef_pe")))
            db.execute(QStringLiteral("UPDATE fin_sef_pe SET vnal = ?, nalog = ? WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                       {target.vnal, target.nalog, src.vnal, src.nalog});
        return QJsonObject{{"count", count}, {"target", key}};
    };
    return plan;
}

// Copies the lines into a new order or adds them to an open one. With storno the copied amounts
// are negated. The lines are fully prepared while planning, and the apply closure only writes
// them.
two_phase::Plan orderCopy(RequestContext& ctx, sql::Database& db, const FinOrderRef& src, const QJsonObject& targetRef, bool storno,
                          bool appendConfirmed)
{
    // The source is only read, so an order that may no longer be changed can still be copied.
    const FinOrderHeader sh = finExistingHeader(db, src);
    const FinOrderRef target = targetOrder(ctx, db, src, targetRef);
    // Copying an order onto itself would append its own lines to it, doubling the order, or
    // cancelling it out with storno.
    if (target.vnal == src.vnal && target.nalog == src.nalog)
        throw HttpError(409, QStringLiteral("Ciljni nalog mora biti drugi nalog."));
    const std::optional<FinOrderHeader> th = findFinOrderHeader(db, target.vnal, target.nalog);
    // An empty status means the target is still open; any other value refuses the copy, even with
    // append_confirmed.
    if (th && !th->status.isEmpty())
        throw HttpError(409, QStringLiteral("Ozvaničen nalog se ne može menjati."));
    // Lines are counted only when the target has a header; for a target still to be created the
    // count is zero and no confirmation is needed.
    const int existing = th ? db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                        {target.vnal, target.nalog})
                                  .toInt()
                            : 0;
    if (existing > 0 && !appendConfirmed)
        throw HttpError(409, QStringLiteral("Ciljni nalog već ima stavke. Dozvolite dodavanje postojećim stavkama ciljnog naloga."));
    std::vector<LedgerLine> lines = readLedgerOrder(db, src.vnal, src.nalog);
    if (lines.empty())
        throw HttpError(409, QStringLiteral("Nalog nema stavki za kopiranje."));
    // An existing target keeps its own date, and a new one takes the source's. left(10) keeps the
    // date part and drops anything stored after it.
    const QString targetDate = th ? th->datum.left(10) : sh.datum.left(10);
    // The loop works on lines held in memory, so a refusal on a later line leaves nothing half
    // copied.
    for (LedgerLine& line : lines) {
        if (line.datum > targetDate)
            throw HttpError(409, QStringLiteral("Datum stavke ne moze biti posle datuma naloga."));
        // Each line gets the target's key and gives up its own line number. Dropping izvor also
        // matters to returnDocuments, which would otherwise take the copied line for one posted
        // from a container document.
        line.vnal = target.vnal;
        line.nalog = target.nalog;
        line.rbr = 0;
        // A copy is typed, not posted from a document: it keeps no source.
        line.izvor.clear();
        if (storno) {
            // Both sides are negated and not swapped: a debit of 100.00 becomes a debit of
            // -100.00, so source and copy together add up to zero on the same side.
            for (QString* amount : {&line.dug, &line.pot, &line.vdug, &line.vpot}) {
                // Amounts are stored as text and may be blank; a blank one is read as zero before
                // parsing.
                const ZuvDecimal value = ZuvDecimal::parse(amount->trimmed().isEmpty() ? QStringLiteral("0") : amount->trimmed());
                *amount = (-value).toFixed(2);
            }
        }
    }
    const QJsonObject key{{"VNAL", target.vnal}, {"NALOG", target.nalog}};
    const int count = int(lines.size());
    two_phase::Plan plan;
    // The "creates" flag tells the operator whether applying will open a new order or add to one
    // that is already there.
    plan.preview = {{"count", count}, {"target", key}, {"creates", !th.has_value()}};
    plan.state = orderState(db, src) + orderState(db, target);
    // The lines and the target header are captured by value, so the apply follows the plan's
    // decision between creating and appending. The target's part of the state is what ties that
    // decision to the stored data.
    plan.apply = [&db, lines, target, th, sh, key, count] {
        const qint64 rev = ServerState::nextRevision(db);
        if (!th) {
            // The cast makes MAX numeric: as text, "9" would rank above "10" and the next key
            // would repeat an existing one. In an empty table COALESCE gives 0, so the first key
            // is 1.
            const qint64 next = db.scalar(QStringLiteral("SELECT COALESCE(MAX(CAST(auto AS INTEGER)), 0) + 1 FROM f_nalog")).toLongLong();
            db.execute(QStringLiteral("INSERT INTO f_nalog(auto, vnal, brnal, nalog, datum, opis, status, has_items, datobr, _rev) "
                                      "VALUES(?,?,?,?,?,?,'','T','',?)"),
                       {QString::number(next), target.vnal, target.nalog, target.nalog.rightJustified(5, u' '), sh.datum.left(10), sh.opis, rev});
        } else {
            // An existing target may have had no items until now, so the flag is set along with
            // the new revision.
            db.execute(QStringLiteral("UPDATE f_nalog SET has_items = 'T', _rev = ? WHERE auto = ?"), {rev, th->autoId});
        }
        // The header is written before the lines. The balance requirement is switched off because
        // the copy takes over whatever the source holds, and an order may be out of balance while
        // it is being worked on.
        LedgerPosting posting{QStringLiteral("fin"), QString(), lines};
        posting.requireBalance = false;
        writeLedgerPosting(db, posting);
        return QJsonObject{{"count", count}, {"target", key}};
    };
    return plan;
}

// Both operations share the access checks and the source reference; the lambda picks the plan by
// the action name, and two_phase::run gets that plan with its preview, state and apply.
Reply orderOperation(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    sql::Database& db = financeDb(ctx);
    // The plan is built on the database handed to the lambda, which hides the outer db of the same
    // name.
    return two_phase::run(ctx, db, [&ctx](sql::Database& db) {
        const QString action = ctx.bodyString(QStringLiteral("action")).trimmed();
        const QJsonObject sourceRef = ctx.bodyObject(QStringLiteral("source"));
        const FinOrderRef src{refText(sourceRef, "VNAL"), refText(sourceRef, "NALOG")};
        // The operator must be allowed the source's kind here and the target's kind in
        // targetOrder, so an order cannot be moved or copied out of a kind closed to them.
        finRequireKind(ctx, src.vnal);
        const QJsonObject target = ctx.bodyObject(QStringLiteral("target"));
        if (action == u"order_rename")
            return orderRename(ctx, db, src, target);
        if (action == u"order_copy")
            return orderCopy(ctx, db, src, target, ctx.bodyBool(QStringLiteral("storno")), ctx.bodyBool(QStringLiteral("append_confirmed")));
        // Reached for any other action, an empty one included, before a plan exists.
        throw HttpError(400, QStringLiteral("Nepoznata operacija: ") + action + u'.');
    });
}

// ---- documents back to the container ----

Reply returnDocuments(RequestContext& ctx)
{
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, true);
    const bool all = ctx.bodyBool(QStringLiteral("all_documents"));
    sql::Database& db = financeDb(ctx);
    // Opened before the header is checked, so the checks, returns and deletes belong together. If
    // the third of three documents is refused, the throw skips the commit for the first two as
    // well.
    sql::Transaction tx(db);
    finWritableHeader(db, o);
    QStringList sources;
    if (all) {
        // One document may be booked on several lines that share its izvor. DISTINCT brings it up
        // once, so it is not returned a second time after its lines are gone. The prefixes leave
        // out typed items and bank statements.
        for (const QStringList& r : db.query(QStringLiteral("SELECT DISTINCT izvor FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? "
                                                            "AND (izvor LIKE 'SEF:%' OR izvor LIKE 'OUT:%' OR izvor LIKE 'FISK:%') ORDER BY izvor"),
                                             {o.vnal, o.nalog}))
            sources << r[0];
    } else {
        // A missing or non-numeric value leaves the flag false, and zero or a negative number is
        // refused as well.
        bool numeric = false;
        const qint64 rbr = finValueText(ctx.body().value(QStringLiteral("rbr"))).trimmed().toLongLong(&numeric);
        if (!numeric || rbr <= 0)
            throw HttpError(400, QStringLiteral("Neispravan redni broj stavke."));
        const auto rows = db.query(QStringLiteral("SELECT izvor FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? AND rbr = ?"),
                                   {o.vnal, o.nalog, rbr});
        if (rows.isEmpty())
            throw HttpError(404, QStringLiteral("Stavka ") + QString::number(rbr) + QStringLiteral(" ne postoji."));
        // The line only serves to find its document: what follows works by izvor, not by line
        // number, so the document goes back as a whole.
        sources << rows[0][0];
    }
    int returned = 0;
    for (const QString& izvor : sources) {
        // The text is split at the first colon: "SEF:123" gives the source "SEF" and the id "123",
        // and a further colon would stay in the id. No colon, or one at the very start, is
        // refused.
        const qsizetype colon = izvor.indexOf(u':');
        const QString source = colon > 0 ? izvor.left(colon) : QString();
        // Only a document the automatic posting put into this order goes back; a typed item or a
        // bank statement has no container to go to.
        if (colon <= 0 || !autoPostingReturnSource(db, ctx.firmId, source, izvor.mid(colon + 1), o.vnal, o.nalog))
            throw HttpError(409, QStringLiteral("Stavka nije knjižena iz dokumenta kontejnera."));
        // The lines are deleted only after the container has taken the document back, so a refusal
        // never costs the order its posting.
        deleteLedgerSource(db, o.vnal, o.nalog, izvor);
        ++returned;
    }
    // Only the all_documents path can get here with zero, since the single-line path has either
    // returned its document or thrown by now.
    if (returned == 0)
        throw HttpError(409, QStringLiteral("Nalog nema dokumenata za vraćanje u kontejner."));
    // Runs after the deletes so that the count sees what is left: the flag turns to 'F' only when
    // the last line has gone. The %1 takes the SQL expression for the header number, while all
    // values stay bound.
    db.execute(QStringLiteral("UPDATE f_nalog SET has_items = CASE WHEN (SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?) > 0 "
                              "THEN 'T' ELSE 'F' END, _rev = ? WHERE TRIM(vnal) = ? AND %1 = ?")
                   .arg(finHeaderNumber()),
               {o.vnal, o.nalog, ServerState::nextRevision(db), o.vnal, o.nalog});
    tx.commit();
    return Reply::ok({{"returned", returned}});
}

// ---- individual VAT records ----

// The record kept for the item, only through the item that names it.
Reply individualRecord(RequestContext& ctx)
{
    // The record is returned only when its id, the order and the line number all match one row;
    // knowing the id alone is not enough.
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, false);
    const QString evidence = ctx.query(QStringLiteral("evidence_id")).trimmed();
    bool numeric = false;
    const qint64 rbr = ctx.query(QStringLiteral("rbr")).trimmed().toLongLong(&numeric);
    if (evidence.isEmpty() || !numeric)
        throw HttpError(400, QStringLiteral("Nedostaje stavka ili oznaka evidencije."));
    sql::Database& db = financeDb(ctx);
    // Creates the table if needed, so a firm that has kept no such record gets the 404 below and
    // not an SQL error.
    ensureFinSefPeTable(db);
    finExistingHeader(db, o);
    const auto rows = db.query(QStringLiteral("SELECT evidence_json FROM fin_sef_pe WHERE evidence_id = ? AND TRIM(vnal) = ? AND TRIM(nalog) = ? "
                                              "AND rbr = ?"),
                               {evidence, o.vnal, o.nalog, rbr});
    if (rows.isEmpty())
        throw HttpError(404, QStringLiteral("Pojedinačna evidencija ") + evidence + QStringLiteral(" nije vezana za ovu stavku."));
    // The stored JSON may be an object or an array, and either is passed on as it is. Text that
    // does not parse gives a null document, which comes out as an empty array.
    const QJsonDocument document = QJsonDocument::fromJson(rows[0][0].toUtf8());
    return Reply::ok({{"evidence", document.isObject() ? QJsonValue(document.object()) : QJsonValue(document.array())}});
}

// ---- the assistant ----

const QString kModel = QStringLiteral("gpt-4o-mini");
const QString kMonthlyLimit = QStringLiteral("5.00");
// USD per million tokens, in and out.
const QString kInputPrice = QStringLiteral("0.15");
// Prices are kept as text and parsed into ZuvDecimal, so 0.15 and 0.60 enter the cost exactly,
// without binary rounding.
const QString kOutputPrice = QStringLiteral("0.60");

// Called by both assistant endpoints, so either may come first. The UNIQUE request_id is what
// limits a request to one log row and one charge, and charged is text so that its six decimals
// survive as written.
void ensureAiTable(sql::Database& db)
{
    db.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS fin_ai_log(id INTEGER PRIMARY KEY AUTOINCREMENT, request_id TEXT NOT NULL UNIQUE, "
                              "oper_id TEXT NOT NULL, vnal TEXT NOT NULL, nalog TEXT NOT NULL, question TEXT NOT NULL, created TEXT NOT NULL, "
                              "model TEXT NOT NULL, status TEXT NOT NULL, charged TEXT NOT NULL, input_tokens INTEGER NOT NULL, "
                              "output_tokens INTEGER NOT NULL, answer_json TEXT NOT NULL)"));
}

Reply aiStatus(RequestContext& ctx)
{
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, false);
    sql::Database& db = financeDb(ctx);
    ensureAiTable(db);
    QJsonArray rows;
    // Ordered by id, which follows the order of asking; created is day-first display text and
    // would not sort by time.
    for (const QStringList& r : db.query(QStringLiteral("SELECT question, created, model, status, charged, input_tokens, output_tokens FROM fin_ai_log "
                                                        "WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY id"),
                                         {o.vnal, o.nalog}))
        rows.append(QJsonObject{{"question", r[0]}, {"created", r[1]}, {"model", r[2]}, {"status", r[3]}, {"charged", r[4]},
                                {"input_tokens", r[5].toLongLong()}, {"output_tokens", r[6].toLongLong()}});
    return Reply::ok({{"enabled", true}, {"model", kModel}, {"monthly_limit_usd", kMonthlyLimit}, {"message", QString()}, {"rows", rows}});
}

// A token is about four characters of text.
qint64 tokensOf(qsizetype characters)
{
    // Rounds up: 0 characters give 0 tokens, 1 to 4 give 1, and 5 give (5 + 3) / 4 = 2.
    return (qint64(characters) + 3) / 4;
}

// What the assistant makes of the order's stored items: their sums and what is out of balance.
QString orderAnalysis(sql::Database& db, const FinOrderRef& o, const QString& question)
{
    // Sums are kept in ZuvDecimal, so the balance test below is exact and needs no tolerance.
    ZuvDecimal debit, credit;
    int count = 0;
    QStringList withoutDocument;
    for (const QStringList& r : db.query(QStringLiteral("SELECT rbr, dug, pot, TRIM(brdok) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ? ORDER BY rbr"),
                                         {o.vnal, o.nalog})) {
        ++count;
        // A blank debit or credit counts as zero, as in the storno copy.
        debit = debit + ZuvDecimal::parse(r[1].trimmed().isEmpty() ? QStringLiteral("0") : r[1].trimmed());
        credit = credit + ZuvDecimal::parse(r[2].trimmed().isEmpty() ? QStringLiteral("0") : r[2].trimmed());
        if (r[3].isEmpty())
            withoutDocument << r[0];
    }
    QString answer = QStringLiteral("Nalog %1/%2 ima %3 stavki: duguje %4, potražuje %5.")
                         .arg(o.vnal, o.nalog, QString::number(count), debit.toFixed(2), credit.toFixed(2));
    // The sign picks the side and the amount is shown without it: debit 1000.00 against credit
    // 1200.00 gives -200.00, reported as 200.00 on "potražuje".
    const ZuvDecimal difference = debit - credit;
    if (difference.isZero())
        answer += QStringLiteral(" Nalog je u ravnoteži.");
    else
        answer += QStringLiteral(" Razlika je %1 na strani %2.").arg((difference.sign() < 0 ? -difference : difference).toFixed(2),
                                                                    difference.sign() > 0 ? QStringLiteral("duguje") : QStringLiteral("potražuje"));
    if (!withoutDocument.isEmpty())
        answer += QStringLiteral(" Stavke bez broja dokumenta: ") + withoutDocument.join(QStringLiteral(", ")) + u'.';
    // At most 200 characters of the question are echoed, which bounds its share of the charged
    // output. It is appended and not passed through arg(), so a "%1" typed by the operator stays
    // as typed.
    if (!question.isEmpty())
        answer += QStringLiteral(" (Pitanje: ") + question.left(200) + u')';
    return answer;
}

// Input is checked in full before the database is opened, so a refused question is neither logged
// nor charged.
Reply aiAsk(RequestContext& ctx)
{
    // Every question is logged and charged: a firm open for viewing only asks none.
    ctx.requireWritable(QStringLiteral("F"));
    requireFinance(ctx);
    const FinOrderRef o = finRequestedOrder(ctx, true);
    if (!ctx.bodyBool(QStringLiteral("consent")))
        throw HttpError(400, QStringLiteral("Bez saglasnosti se stavke naloga ne šalju na analizu."));
    const QString question = ctx.bodyString(QStringLiteral("question")).trimmed();
    if (question.isEmpty() || question.size() > kMaxQuestion)
        throw HttpError(400, QStringLiteral("Pitanje mora imati 1–2000 znakova."));
    const QJsonArray history = ctx.bodyArray(QStringLiteral("history"));
    if (history.size() > kMaxHistory)
        throw HttpError(400, QStringLiteral("Istorija razgovora može imati najviše 6 poruka."));
    qsizetype historyLength = 0;
    for (const QJsonValue& v : history) {
        // toObject() gives an empty object for anything else, so the role check fails on a message
        // of the wrong type without a special case.
        const QJsonObject m = v.toObject();
        const QString role = m.value(u"role").toString();
        if (!v.isObject() || (role != u"user" && role != u"assistant") || !m.value(u"content").isString())
            throw HttpError(400, QStringLiteral("Neispravna poruka u istoriji razgovora."));
        // Of the history only the length is used, and it goes into the input tokens; the answer
        // itself is computed from the stored items and the question.
        historyLength += m.value(u"content").toString().size();
    }
    const QString requestId = ctx.bodyString(QStringLiteral("request_id")).trimmed();
    // A version 4 UUID in lower case: the third group starts with 4 and the fourth with 8, 9, a or
    // b. Allowing one spelling keeps the same id from passing as two different requests.
    static const QRegularExpression uuid(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    if (!uuid.match(requestId).hasMatch())
        throw HttpError(400, QStringLiteral("Neispravna oznaka zahteva."));
    sql::Database& db = financeDb(ctx);
    ensureAiTable(db);
    // The lookup of an earlier request and the insert of a new one share this transaction, so the
    // answer and its charge are recorded together or not at all.
    sql::Transaction tx(db);
    finExistingHeader(db, o);
    // A repeated request gets its first answer, and is charged once.
    const auto earlier = db.query(QStringLiteral("SELECT answer_json, oper_id, vnal, nalog FROM fin_ai_log WHERE request_id = ?"), {requestId});
    if (!earlier.isEmpty()) {
        // The stored answer goes only to the operator who asked, and only for the same order; the
        // id reused by someone else or on another order is a conflict.
        if (earlier[0][1] != ctx.operId || earlier[0][2] != o.vnal || earlier[0][3] != o.nalog)
            throw HttpError(409, QStringLiteral("Oznaka zahteva je već upotrebljena."));
        // Leaves without a commit, as nothing new is logged or charged.
        return Reply::ok(QJsonDocument::fromJson(earlier[0][0].toUtf8()).object());
    }
    const QString answer = orderAnalysis(db, o, question);
    // Question and history are added up before rounding, and each stored item counts as 20 tokens:
    // 400 characters and 5 items give 100 + 100 = 200.
    const qint64 input = tokensOf(question.size() + historyLength) + 20 * db.scalar(QStringLiteral("SELECT COUNT(*) FROM fin_glk WHERE TRIM(vnal) = ? AND TRIM(nalog) = ?"),
                                                                                    {o.vnal, o.nalog})
                                                                              .toLongLong();
    const qint64 output = tokensOf(answer.size());
    // cost = (input * in + output * out) / 1,000,000, kept to six decimals.
    const ZuvDecimal perMillion = ZuvDecimal::fromInteger(input) * ZuvDecimal::parse(kInputPrice) + ZuvDecimal::fromInteger(output) * ZuvDecimal::parse(kOutputPrice);
    // Multiplying by 0.000001 stands in for dividing by a million. With 200 tokens in and 100 out,
    // 200 * 0.15 + 100 * 0.60 = 90, so the charge is 0.000090.
    const ZuvDecimal cost = perMillion * ZuvDecimal::parse(QStringLiteral("0.000001"));
    const QString charged = cost.toFixed(6);
    // This same object is stored as answer_json and sent back, so a repeated request gets the same
    // fields and the same cost as the first.
    const QJsonObject reply{{"answer", answer},
                            {"cost_usd", charged},
                            {"usage", QJsonObject{{"input_tokens", input}, {"output_tokens", output}}},
                            {"incomplete", false},
                            {"model", kModel}};
    db.execute(QStringLiteral("INSERT INTO fin_ai_log(request_id, oper_id, vnal, nalog, question, created, model, status, charged, input_tokens, "
                              "output_tokens, answer_json) VALUES(?,?,?,?,?,?,?,?,?,?,?,?)"),
               {requestId, ctx.operId, o.vnal, o.nalog, question, QDateTime::currentDateTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")), kModel,
                QStringLiteral("odgovoreno"), charged, input, output, QString::fromUtf8(QJsonDocument(reply).toJson(QJsonDocument::Compact))});
    tx.commit();
    return Reply::ok(reply);
}

} // namespace

// All five routes ask for firm access only; the finance right, and for the three POST routes a
// writable firm, are checked inside the handlers. A new handler has to make those checks itself.
ZUV_SERVER_ROUTES(fin_order_operations)
{
    routes.post(QStringLiteral("/fin/nalozi/operation"), Access::Firm, orderOperation);
    routes.post(QStringLiteral("/fin/nalozi/stavke/return-erac"), Access::Firm, returnDocuments);
    routes.get(QStringLiteral("/fin/nalozi/sef-pe"), Access::Firm, individualRecord);
    routes.get(QStringLiteral("/fin/nalozi/ai/status"), Access::Firm, aiStatus);
    routes.post(QStringLiteral("/fin/nalozi/ai/ask"), Access::Firm, aiAsk);
}
