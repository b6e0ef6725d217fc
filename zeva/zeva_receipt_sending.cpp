/*
 * Sends one receipt advice: it has the operator confirm, posts the request with its attachments,
 * checks the status for up to a minute and writes the registered outcome into the document's
 * detail. send() runs the steps in that order, and a step hands its result on, ends the run
 * quietly or throws an error whose text send() shows. The open request m_open outlives a run: it
 * is set once a request id is known and emptied on a final outcome, and in between the same number
 * resumes it. The object may be destroyed during a wait, so a QPointer guards later use of its
 * members.
 */
#include "zeva/zeva_receipt_sending.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_detail_host.h"
#include "zeva/zeva_detail_widgets.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTimer>

namespace zuv {

using namespace zevaDetailUi;

namespace {

using R = ZevaWorkflowRules;
namespace reply = zevaWorkflowReply;

// The record polling starts from. Its ok is true so that isRefused() does not take it for a
// refusal, while its PENDING status still makes requireRegistered() report an open outcome.
QVariantMap pendingReceiptRecord()
{
    return {{"ok", true}, {"status", "PENDING"}, {"message", QStringLiteral("SEF još nije vratio status za poslatu prijemnicu.")}};
}

// A body that is not a JSON object, such as plain text or nothing at all, becomes an ERROR record
// with the raw body as its message. That status ends the polling, and the message reaches the
// operator through the same path as a regular answer.
QVariantMap statusRecord(const QByteArray& body)
{
    const QJsonDocument doc = QJsonDocument::fromJson(body);
    if (doc.isObject())
        return doc.object().toVariantMap();
    return {{"ok", false}, {"status", "ERROR"}, {"message", QString::fromUtf8(body)}};
}

// The question of one status check of a sent receipt advice.
server::ApiQuery statusQuery(const ZevaDetailParams& p, const QString& number, const QString& requestId)
{
    // Here broj_otpremnice carries the number of the receipt advice being sent, while
    // original_auto points to the document it answers.
    return {{QStringLiteral("firm_id"), p.firmId},
            {QStringLiteral("pos_god"), p.posGod},
            {QStringLiteral("request_id"), requestId},
            {QStringLiteral("broj_otpremnice"), number},
            {QStringLiteral("original_auto"), p.autoNo},
            {QStringLiteral("max_pages"), QStringLiteral("20")},
            {QStringLiteral("all_dl"), QStringLiteral("false")}};
}

// The reason is the first non-empty text among detail, message and the raw body. A plain "Bad
// gateway" with status 502 arrives here as the record's message and ends up as "HTTP 502: Bad
// gateway".
QString statusCheckFailure(const QVariantMap& record, const ZevaHttpReply& check, const QString& requestId)
{
    QString why = s(record.value("detail"));
    if (why.isEmpty())
        why = s(record.value("message"));
    if (why.isEmpty())
        why = QString::fromUtf8(check.body);
    // Only the fixed text passes through arg(), so a percent sign in the server's own text stays
    // as it came.
    return QStringLiteral("Provera statusa nije uspela. Request ID: ") + requestId + QStringLiteral("\nHTTP %1: ").arg(check.status) + why;
}

// May return an empty text; both callers then put a sentence of their own in its place.
QString outcomeMessage(const QVariantMap& record)
{
    QString m = s(record.value("message"));
    if (m.isEmpty())
        m = s(record.value("error_message"));
    return m;
}

// The state system said no, or the local write of its answer failed.
bool isRefused(const QVariantMap& record)
{
    // The type is tested first because a missing ok would also read as false through toBool().
    // Only a real boolean false counts as a refusal.
    const bool okFalse = record.value("ok").typeId() == QMetaType::Bool && !record.value("ok").toBool();
    return s(record.value("status")).toUpper() == u"ERROR" || okFalse;
}

// A non-empty list becomes one line per entry, so ["A", "B"] is shown as A above B; any other
// value is shown as its plain text.
QString errorDetails(const QVariantMap& record)
{
    const QVariant errors = record.value("errors");
    if (errors.typeId() == QMetaType::QVariantList && !errors.toList().isEmpty()) {
        QStringList parts;
        for (const QVariant& e : errors.toList())
            parts.append(s(e));
        return parts.join(u'\n');
    }
    return s(errors);
}

// A refusal, an outcome that stayed open and an answer that wrote no register row each stop the
// sending with everything the operator needs to ask about it.
void requireRegistered(const QVariantMap& record, const QString& requestId, const QString& xmlLine)
{
    const QString status = s(record.value("status")).toUpper();
    const QString m = outcomeMessage(record);
    // Refusal is tested before the status, because a record can say FOUND and still carry ok =
    // false.
    if (isRefused(record)) {
        const QString e = errorDetails(record);
        throw AppError((m.isEmpty() ? QStringLiteral("SEF je vratio grešku ili lokalni upis nije uspeo.") : m) + QStringLiteral("\n\nRequest ID: ")
                       + requestId + QStringLiteral("\nSEF status: ") + s(record.value("sef_status")) + QStringLiteral("\nFound role: ")
                       + s(record.value("found_role")) + QStringLiteral("\nRows count: ") + s(record.value("rows_count"))
                       + QStringLiteral("\nSaved rows: ") + s(record.value("saved_rows"))
                       + (e.isEmpty() ? QString() : QStringLiteral("\n\nDetalj greške:\n") + e) + QStringLiteral("\n") + xmlLine);
    }
    // What gets here is neither refused nor found. Its request stays in m_open, so sending the
    // same number again asks about it. A record without a status is shown as PENDING.
    if (status != u"FOUND")
        throw AppError(QStringLiteral("XML prijemnice je poslat na SEF, ali u roku od 60 sekundi status nije pronađen.\n\nRequest ID: ") + requestId
                       + QStringLiteral("\nStatus: ") + (s(record.value("status")).isEmpty() ? QStringLiteral("PENDING") : s(record.value("status")))
                       + QStringLiteral("\n") + xmlLine);
    // FOUND alone is not enough: both counts must be positive and both register keys filled. A
    // missing or non-numeric count reads as 0, so rows_count 1 with no saved_rows still fails.
    const int rowsCount = s(record.value("rows_count")).toInt();
    const int saved = s(record.value("saved_rows")).toInt();
    const QString pId = s(record.value("p_id"));
    const QString pBrdok = s(record.value("p_brdok"));
    if (rowsCount <= 0 || saved <= 0 || pId.isEmpty() || pBrdok.isEmpty())
        throw AppError(QStringLiteral("SEF je vratio odgovor, ali nije upisan nijedan red u ZEVA tabelu.\n\nRequest ID: %1\nStatus: %2\nFound role: %3\nRows count: %4\nSaved rows: %5\nP_ID: %6\nP_BRDOK: %7\n")
                           .arg(requestId, s(record.value("status")), s(record.value("found_role")))
                           .arg(rowsCount)
                           .arg(saved)
                           .arg(pId, pBrdok)
                       + xmlLine);
}

// The news of a registered receipt advice closes by itself after a few seconds.
QCoro::Task<void> showSentMessage(QWidget* host, QString text)
{
    // A handler set here replaces the dialog altogether, including its timer.
    if (ZevaXmlDetailDialog::dialogs().autoCloseMessage) {
        QCoro::Task<void> shown = ZevaXmlDetailDialog::dialogs().autoCloseMessage(host, text);
        co_await shown;
        co_return;
    }
    QPointer<ZuvDialogSurface> surface = showZuvDialog(host, [text](ZuvDialogSurface*) -> QWidget* {
        auto* d = new ZuvConfirmDialog();
        d->setTitle(QStringLiteral("Kreiranje prijemnice"));
        d->setText(text);
        d->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        d->setKeyboardActions(true);
        QPointer<ZuvConfirmDialog> guard(d);
        // The dialog is the timer's context object, so the callback is dropped if the operator
        // closes the dialog and it is destroyed before the three seconds are up.
        QTimer::singleShot(3000, d, [guard] {
            if (guard)
                guard->closeWith(true);
        });
        return d;
    });
    // Waits for the button or the timer, so send() reports success only after the news is gone.
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    co_await closed;
}

} // namespace

ZevaReceiptSending::ZevaReceiptSending(ZevaDetailHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

// Turns the editor's rows into the request body. The keys with a leading underscore hold the
// quantities entered for the receipt; the others come from the goods item. No rows give an empty
// items array.
QJsonObject ZevaReceiptSending::request(const QString& number, const QString& note, const QVariantList& rows)
{
    QJsonArray items;
    for (const QVariant& v : rows) {
        const QVariantMap r = v.toMap();
        QJsonObject item;
        item.insert(QStringLiteral("rbr"), rowText(r, {"rbr", "rb"}));
        item.insert(QStringLiteral("sifra"), s(r.value("sifra")));
        item.insert(QStringLiteral("gtin"), rowText(r, {"barkod", "gtin"}));
        item.insert(QStringLiteral("naziv"), s(r.value("naziv")));
        // Every quantity goes out one way, a decimal point and no grouping, whichever
        // separator was typed ("1,5" and "1.5" both send 1.5).
        const auto qty = [](const QString& typed) { return typed.trimmed().isEmpty() ? QString() : R::formatQuantity(R::quantity(typed)); };
        // A blank quantity goes out as empty text and not as a number, so "not entered" stays
        // distinct from a typed 0.
        item.insert(QStringLiteral("kolicina_otpremnice"), qty(rowText(r, kShipped)));
        item.insert(QStringLiteral("pristigla_kolicina"), qty(s(r.value("_arrived"))));
        item.insert(QStringLiteral("primljeno"), qty(s(r.value("_received"))));
        // The returned quantity skips the blank test and is formatted in every case.
        item.insert(QStringLiteral("vraceno"), R::formatQuantity(R::quantity(s(r.value("_returned")))));
        item.insert(QStringLiteral("jm"), s(r.value("jm")));
        item.insert(QStringLiteral("akcizna_kategorija"), s(r.value("akcizna_kategorija")));
        item.insert(QStringLiteral("tip_pakovanja_gramaza"), s(r.value("tip_pakovanja_gramaza")));
        item.insert(QStringLiteral("sifra_robne_marke"), s(r.value("sifra_robne_marke")));
        item.insert(QStringLiteral("sifra_kupca"), s(r.value("sifra_kupca")));
        items.append(item);
    }
    // The attachments array stays empty because createReceipt() passes the files beside this JSON.
    // The server is told not to wait for the status, since pollOutcome() does the waiting.
    return {{"receipt_no", number.trimmed()}, {"note", note.trimmed()}, {"items", items}, {"attachments", QJsonArray()}, {"wait_for_status", false}};
}

// True means that the number is filled, the operator agreed and the document is fresh. Nothing has
// been posted before that.
QCoro::Task<bool> ZevaReceiptSending::confirmSending(QString number)
{
    QPointer<ZevaReceiptSending> self(this);
    // send() passes the number already trimmed, so one made of spaces stops here too.
    if (number.isEmpty()) {
        QCoro::Task<void> told = m_host.message(QStringLiteral("Unesite broj prijemnice."), QStringLiteral("Greška"));
        co_await told;
        co_return false;
    }
    const QString question = QStringLiteral("Ovom opcijom kreira se i šalje e-prijemnica za otpremnicu ")
                             + s(mapOf(m_host.detail(), "osnovno").value(QStringLiteral("broj_dokumenta")))
                             + QStringLiteral(".\n\nProverite broj prijemnice, opis, priloge i količine robe: Pristigla količina, Primljeno i Vraćeno.\n\nPotvrdite izbor ?");
    QCoro::Task<bool> asked = m_host.confirm(question, QStringLiteral("Kreiranje prijemnice"));
    const bool yes = co_await asked;
    // The object may be gone by the time the question is answered, so self is tested before m_host
    // is used again.
    if (!self || !yes)
        co_return false;
    // Freshness is read after the answer, because the document's state can change while the
    // question is open.
    if (!m_host.fresh()) {
        QCoro::Task<void> told = m_host.message(QStringLiteral("Prijemnica nije potvrđena kao poslata na SEF.\n\nSačekajte uspešnu proveru dokumenta sa servera."),
                                                QStringLiteral("Kreiranje prijemnice"));
        co_await told;
        co_return false;
    }
    co_return true;
}

// Returns nothing when the object was destroyed during the upload, throws on a failed reply, and
// otherwise returns a request whose id is not empty. The parameters are taken by value so that the
// coroutine owns them across its waits.
QCoro::Task<std::optional<ZevaReceiptSending::SentRequest>> ZevaReceiptSending::createReceipt(QString number, QString note, QVariantList rows,
                                                                                              QStringList attachmentPaths)
{
    QPointer<ZevaReceiptSending> self(this);
    const QJsonObject data = request(number, note, rows);
    // The busy state set here lasts through the polling; send() clears it on success and on
    // failure.
    m_host.setWorkflowBusy(true, QStringLiteral("Kreiranje prijemnice"), QStringLiteral("Šaljem prijemnicu na SEF..."));
    const ZevaDetailApi api(m_host.params().server, m_host.session().bearerToken());
    QList<QPair<QString, QString>> files;
    for (const QString& p : attachmentPaths) {
        // Blank paths are skipped, and all files share one field name.
        if (!p.trimmed().isEmpty())
            files.append({QStringLiteral("attachments"), p.trimmed()});
    }
    const QList<QPair<QString, QString>> fields{
        {QStringLiteral("data_json"), QString::fromUtf8(QJsonDocument(data).toJson(QJsonDocument::Compact))}};
    const server::ApiQuery query = zevaStepQuery(m_host.params(), true);
    auto postFilesReply = zeva::awaited(api.postFiles(QStringLiteral("/zeva/workflow/create-receipt"), query, fields, files));
    const ZevaHttpReply created = co_await postFilesReply;
    if (!self)
        co_return std::nullopt;
    const ZevaReplyOutcome createdOutcome = reply::stepReply(created.status, created.body, true);
    if (!createdOutcome.ok())
        throw AppError(createdOutcome.error);
    const SentRequest sent{s(createdOutcome.reply.value("request_id")), s(createdOutcome.reply.value("xml_file"))};
    // Without an id the status cannot be asked about, so the sending stops here and m_open is left
    // unchanged.
    if (sent.requestId.isEmpty())
        throw AppError(QStringLiteral("XML je poslat, ali API nije vratio request_id. XML: ") + sent.xmlFile);
    // Stored before the first status check, so a failed check leaves the request open. If number
    // 15 is posted and its check fails, sending 15 again asks about the same id, while sending 16
    // posts a new request that takes its place.
    m_open = {sent.requestId, number, sent.xmlFile};
    co_return sent;
}

// Returns the last record received, whether final or still open, or nothing when the object was
// destroyed meanwhile. A failed HTTP check throws at once and is not retried within this run.
QCoro::Task<std::optional<QVariantMap>> ZevaReceiptSending::pollOutcome(QString number, QString requestId)
{
    QPointer<ZevaReceiptSending> self(this);
    const QString title = QStringLiteral("Kreiranje prijemnice");
    const ZevaDetailApi api(m_host.params().server, m_host.session().bearerToken());
    QVariantMap record = pendingReceiptRecord();
    // The whole wait keeps to the 60 s the message counts down, however long one check takes.
    QElapsedTimer waited;
    // The clock starts after the upload, so the time spent posting files does not shorten the
    // wait.
    waited.start();
    for (int k = 0; k < ZevaXmlDetailDialog::kReceiptPolls; ++k) {
        // Whole seconds are dropped from 60: after 12,900 ms the message says 48, and from 60,000
        // ms on the loop ends. The poll count is a second limit, and whichever is reached first
        // wins.
        const qint64 left = 60 - waited.elapsed() / 1000;
        if (left <= 0)
            break;
        m_host.setWorkflowBusy(true, title, QStringLiteral("Prijemnica je poslata na SEF. Proveravam status... preostalo %1 s").arg(left));
        const server::ApiQuery query = statusQuery(m_host.params(), number, requestId);
        auto postJsonReply = zeva::awaited(api.postJson(QStringLiteral("/zeva/check-send-status"), query, {}, ZevaDetailApi::kStatusCheckSeconds));
        const ZevaHttpReply check = co_await postJsonReply;
        if (!self)
            co_return std::nullopt;
        // Parsed before the HTTP status is judged, because the failure text takes its reason from
        // the record.
        record = statusRecord(check.body);
        if (check.status < 200 || check.status > 299)
            throw AppError(statusCheckFailure(record, check, requestId));
        const QString st = s(record.value("status")).toUpper();
        if (st == u"FOUND" || st == u"ERROR")
            break;
        // No pause is started that would end at or past the minute. With an interval of 5,000 ms,
        // a check finished at 54,000 ms is followed by another, one finished at 55,000 ms is the
        // last.
        if (waited.elapsed() + ZevaXmlDetailDialog::receiptPollIntervalMs() >= 60000)
            break;
        const std::chrono::milliseconds interval(ZevaXmlDetailDialog::receiptPollIntervalMs());
        QCoro::Task<> pause = QCoro::sleepFor(interval);
        co_await pause;
        if (!self)
            co_return std::nullopt;
    }
    co_return record;
}

// An outcome the state system gave, either way, closes the sending: the next one is a new receipt.
void ZevaReceiptSending::settleOpenReceipt(const QVariantMap& record)
{
    // An open outcome such as PENDING leaves m_open as it is, which is what lets the next sending
    // resume it.
    if (s(record.value("status")).toUpper() == u"FOUND" || isRefused(record))
        m_open = {};
}

// The document shows the register row and remembers the receipt advice it now has.
void ZevaReceiptSending::recordReceipt(const QVariantMap& record, const QString& number, const SentRequest& sent)
{
    // Works on copies of the detail and its nested maps, so the changes take effect only through
    // the inserts back and the final setDetail().
    QVariantMap detail = m_host.detail();
    QVariantMap zeva = mapOf(detail, "zeva");
    const QStringList keys{QStringLiteral("p_id"), QStringLiteral("p_brdok"), QStringLiteral("p_stat")};
    for (const QString& key : keys) {
        // An empty answer does not overwrite a value the detail already holds.
        if (const QString t = s(record.value(key)); !t.isEmpty())
            zeva.insert(key, t);
    }
    detail.insert(QStringLiteral("zeva"), zeva);
    QVariantMap wf = mapOf(detail, "workflow");
    wf.insert(QStringLiteral("receipt_created"), true);
    wf.insert(QStringLiteral("receipt_no"), number);
    wf.insert(QStringLiteral("receipt_request_id"), sent.requestId);
    wf.insert(QStringLiteral("receipt_xml_file"), sent.xmlFile);
    detail.insert(QStringLiteral("workflow"), wf);
    m_host.setDetail(detail);
}

// Returns true only for a registered receipt, after its message has closed. A declined question, a
// destroyed object and a failure already shown to the operator all give false.
QCoro::Task<bool> ZevaReceiptSending::send(QString number, QString note, QVariantList rows, QStringList attachmentPaths)
{
    QPointer<ZevaReceiptSending> self(this);
    const QString n = number.trimmed();
    QCoro::Task<bool> confirming = confirmSending(n);
    const bool confirmed = co_await confirming;
    if (!confirmed)
        co_return false;
    // The error text is carried out of the handler because co_await is not allowed inside a catch
    // block, and showing the message has to be awaited.
    QString failure;
    try {
        SentRequest sent;
        // On this path nothing is posted: the note, rows and attachments of this call are not
        // used, only the stored id and file name.
        if (m_open.number == n && !m_open.id.isEmpty()) {
            // The last sending of this number has no outcome yet: its request is asked about,
            // so that the same receipt advice is never created twice.
            sent = {m_open.id, m_open.xmlFile};
        } else {
            QCoro::Task<std::optional<SentRequest>> creating = createReceipt(n, note, rows, attachmentPaths);
            const std::optional<SentRequest> created = co_await creating;
            if (!created)
                co_return false;
            sent = *created;
        }
        const QString xmlLine = sent.xmlFile.isEmpty() ? QString() : QStringLiteral("\nXML: ") + sent.xmlFile;
        QCoro::Task<std::optional<QVariantMap>> polling = pollOutcome(n, sent.requestId);
        const std::optional<QVariantMap> record = co_await polling;
        if (!record)
            co_return false;
        // Must come before requireRegistered(), which throws on a refusal; otherwise the refused
        // request would stay open and be asked about again.
        settleOpenReceipt(*record);
        requireRegistered(*record, sent.requestId, xmlLine);
        recordReceipt(*record, n, sent);
        m_host.setWorkflowBusy(false);
        const QString m = outcomeMessage(*record);
        const QString text = QStringLiteral("Prijemnica je poslata na SEF i status je pronađen.\n\nBroj prijemnice: ") + n + QStringLiteral("\nRequest ID: ")
                             + sent.requestId + QStringLiteral("\nIshod provere: FOUND\n") + (m.isEmpty() ? QStringLiteral("ZEVA tabela je osvežena.") : m);
        QCoro::Task<void> shown = showSentMessage(m_host.hostWidget(), text);
        co_await shown;
        co_return true;
    } catch (const std::exception& e) {
        failure = zeva::failureText(e);
    }
    // A step may have failed after the object was destroyed; the host is then left alone and no
    // message is shown.
    if (!self)
        co_return false;
    m_host.setWorkflowBusy(false);
    const QString text = QStringLiteral("Prijemnica nije potvrđena kao poslata na SEF.\n\n") + failure;
    QCoro::Task<void> told = m_host.message(text, QStringLiteral("Kreiranje prijemnice"));
    co_await told;
    co_return false;
}

} // namespace zuv
