/*
 * Takes an open document through its workflow steps: answering a receipt, cancelling a despatch,
 * starting the drive, physical receipt, and opening a new despatch from the current one. A server
 * step gathers what it needs from the user, asks for confirmation, fills a ZevaStepRequest and
 * passes it to runStep; the two PDF steps get there through runPdfStep. postStep sends the request
 * and throws on failure, and runStep turns that into a message, or merges the reply into the
 * host's detail and redraws. The methods are coroutines that share the host, and the object may be
 * destroyed while one waits, so they check a QPointer to themselves before touching the host
 * again.
 */
#include "zeva/zeva_detail_steps.h"

#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_separate_dialog.h"
#include "ui/widgets/zuv_icon.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/detail/zeva_workflow_rules.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_detail_host.h"
#include "zeva/zeva_detail_pdf_drop_zone.h"
#include "zeva/zeva_edit_dialog.h"
#include "zeva/zeva_attachment_drop_box.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv {

using namespace zevaDetailUi;

namespace {

using R = ZevaWorkflowRules;
namespace reply = zevaWorkflowReply;

// Built outside the coroutines: this compiler cannot keep braced string literals in their frames.
QJsonObject oneField(const QString& key, const QString& value)
{
    QJsonObject o;
    o.insert(key, value);
    return o;
}

// Gives the physical receipt's PDF the shape of an entry in the detail's "prilozi" list. Index and
// name come from the workflow map; a key missing there leaves an invalid QVariant under its field,
// so physicalReceive checks for the name first.
QVariantMap physicalPrilog(const QVariantMap& wf)
{
    return {{"index", wf.value(QStringLiteral("physical_receive_attachment_index"))},
            {"naziv", wf.value(QStringLiteral("physical_receive_pdf_name"))},
            {"opis", QStringLiteral("Fizički prijem")},
            {"mime", QStringLiteral("application/pdf")}};
}

} // namespace

// The host is held by reference and not owned, so it has to live at least as long as this object.
// The QPointer checks in the coroutines rely on that: while self is alive, m_host is taken to be
// alive too.
ZevaDetailSteps::ZevaDetailSteps(ZevaDetailHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

// Returns the chosen path, or nullopt when the user leaves without choosing. The title does double
// duty: it heads the dialog and, by an exact match with "Fizički prijem", selects the file
// chooser's title. Any other title gets the text for the start of the drive, so a reworded step
// title must be changed here as well.
QCoro::Task<std::optional<QString>> ZevaDetailSteps::choosePdf(QString message, QString title)
{
    // The chooser's title names the step: "Izaberite PDF prilog za početak vožnje".
    const QString pickerTitle = title == u"Fizički prijem" ? QStringLiteral("Izaberite PDF prilog za fizički prijem")
                                                           : QStringLiteral("Izaberite PDF prilog za početak vožnje");
    // A chooser installed in dialogs() replaces the whole dialog below, and its answer is returned
    // as it is.
    if (ZevaXmlDetailDialog::dialogs().choosePdf)
        co_return co_await ZevaXmlDetailDialog::dialogs().choosePdf(m_host.hostWidget(), message, title);
    // Shared between this coroutine and the dialog's handlers, so the value stays valid whichever
    // of them goes first. It stays nullopt until a PDF is accepted.
    auto chosen = std::make_shared<std::optional<QString>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(m_host.hostWidget(), [message, title, pickerTitle, chosen](ZuvDialogSurface*) -> QWidget* {
        auto* d = new ZuvConfirmDialog();
        d->setTitle(title);
        auto* content = new QWidget;
        content->setFixedWidth(520);
        auto* v = new QVBoxLayout(content);
        auto* text = new QLabel(message + (zevaWindowsDragHints() ? QStringLiteral("\n\nNa Windowsu možete prevući PDF u okvir ili kliknuti na dugme Odaberi PDF.") : QString()));
        text->setWordWrap(true);
        v->addWidget(text);
        auto* zone = new PdfDropZone;
        v->addWidget(zone);
        auto* error = new QLabel;
        error->setStyleSheet(QStringLiteral("color: #b71c1c;"));
        v->addWidget(error);
        d->setContent(content);
        zone->onDropped = [d, error, chosen](QStringList paths) {
            // A drop without a PDF leaves the dialog open with the error shown, so the user can
            // try again.
            if (const auto pdf = firstPdf(paths)) {
                *chosen = pdf;
                d->closeWith(true);
            } else {
                error->setText(QStringLiteral("Mora se prevući PDF fajl."));
            }
        };
        d->addCloseAction(QStringLiteral("Odustani"), false);
        QPushButton* pick = d->addAction(QStringLiteral("Odaberi PDF"), ZuvConfirmDialog::ActionStyle::Filled, true);
        pick->setIcon(zuvIcon(ZuvIcon::Pdf, Qt::white));
        QObject::connect(pick, &QPushButton::clicked, d, [d, error, chosen, pickerTitle] {
            const QString path = zuvAskOpenFileName(d, pickerTitle, QStringLiteral("PDF dokument (*.pdf)"));
            // Cancelling the file chooser returns to this dialog with nothing chosen and no error.
            if (path.trimmed().isEmpty())
                return;
            // Judged by the end of the name, in either case: "prijem.PDF" passes, "prijem.pdf.txt"
            // does not and keeps the dialog open.
            if (!path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)) {
                error->setText(QStringLiteral("Mora se odabrati PDF fajl."));
                return;
            }
            *chosen = path;
            d->closeWith(true);
        });
        d->setKeyboardActions(true);
        return d;
    });
    // Waits for the dialog to close and drops its result; the answer is whatever the handlers left
    // in chosen, so "Odustani" yields nullopt.
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

// Sends one step and returns the server's reply. Failures are thrown as AppError; nullopt means
// that this object was destroyed during the wait, and the caller must then leave the host alone.
QCoro::Task<std::optional<QVariantMap>> ZevaDetailSteps::postStep(ZevaStepRequest step)
{
    // Checked before the busy state is set, so a refusal here has nothing to undo.
    if (!m_host.fresh())
        throw AppError(QStringLiteral("Sačekajte uspešnu proveru dokumenta sa servera."));
    QPointer<ZevaDetailSteps> self(this);
    m_host.setWorkflowBusy(true, step.title, step.busyMessage);
    // The presence of a path decides the whole form of the request: with one, step.pdfPath goes
    // out as a file and step.body is not sent; without one, step.body is posted as JSON.
    const bool withFile = !step.pdfPath.isEmpty();
    ZevaReplyOutcome outcome;
    try {
        const ZevaDetailApi api(m_host.params().server, m_host.session().bearerToken());
        // The PDF steps name the document by its register number alone.
        const server::ApiQuery query = zevaStepQuery(m_host.params(), !withFile);
        const QList<QPair<QString, QString>> files{{QStringLiteral("pdf_file"), step.pdfPath}};
        ZevaHttpReply answer;
        if (withFile) {
            QFuture<ZevaHttpReply> sent = api.postFiles(step.path, query, {}, files);
            answer = co_await zeva::awaited(std::move(sent));
        } else {
            QFuture<ZevaHttpReply> sent = api.postJson(step.path, query, step.body);
            answer = co_await zeva::awaited(std::move(sent));
        }
        outcome = reply::stepReply(answer.status, answer.body, withFile);
    } catch (const std::exception& e) {
        // The error is kept rather than rethrown, so that success and failure both pass through
        // the lifetime check and the clearing of the busy state below.
        outcome.error = zeva::failureText(e);
    }
    if (!self)
        co_return std::nullopt;
    // Must come before the throw, or a failed step would leave the detail busy while its error
    // message is shown.
    m_host.setWorkflowBusy(false);
    if (!outcome.ok())
        throw AppError(outcome.error);
    co_return outcome.reply;
}

// Returns true once the reply is merged into the detail. On false the user has already been told
// why, or this object is gone, so callers just stop without a message of their own.
QCoro::Task<bool> ZevaDetailSteps::runStep(ZevaStepRequest step, QString failurePrefix)
{
    QPointer<ZevaDetailSteps> self(this);
    QString failure;
    try {
        const std::optional<QVariantMap> answer = co_await postStep(step);
        if (!self || !answer)
            co_return false;
        // A step the state system did not confirm must not show as done.
        if (!step.sefAction.isEmpty()) {
            // Thrown inside the try, so an unconfirmed step is reported like a failed one. For
            // "start_drive", a non-empty text here is shown after "Početak vožnje nije poslat...",
            // the detail is not merged, and startDrive ends without closing it. Steps that leave
            // sefAction empty, the receipt answer and the cancellation, skip this check.
            const QString unconfirmed = reply::unconfirmedText(*answer, step.sefAction, step.title);
            if (!unconfirmed.isEmpty())
                throw AppError(unconfirmed);
        }
        // The detail is read after the wait, so the reply is merged into what the host holds now,
        // not into what it held when the step was sent.
        m_host.setDetail(reply::merged(m_host.detail(), *answer));
        m_host.redraw();
        co_return true;
    } catch (const std::exception& e) {
        // C++ does not allow co_await inside a catch block, so the text is carried out of it and
        // shown below.
        failure = zeva::failureText(e);
    }
    if (self) {
        const QString text = failurePrefix + failure;
        co_await m_host.message(text, QStringLiteral("Greška"));
    }
    co_return false;
}

// "accept" selects the acceptance rule and texts; any other value selects those for rejection,
// while the body carries the action unchanged. The rules are asked before the confirmation, so a
// receipt already settled gets a notice and nothing is sent.
QCoro::Task<void> ZevaDetailSteps::respondReceipt(QString action)
{
    QPointer<ZevaDetailSteps> self(this);
    const bool accept = action == u"accept";
    const ZevaWorkflowRules r = m_host.rules();
    if (accept ? !r.canAcceptReceipt() : !r.canRejectReceipt()) {
        const QString text = accept ? QStringLiteral("Prijemnica je već finalno obrađena i ne može ponovo da se prihvati.")
                                    : QStringLiteral("Prijemnica je već finalno obrađena i ne može ponovo da se odbije.");
        co_await m_host.message(text, QStringLiteral("Obaveštenje"));
        co_return;
    }
    const QString title = accept ? QStringLiteral("Prihvatanje prijemnice") : QStringLiteral("Odbijanje prijemnice");
    const QString question = accept ? QStringLiteral("Ovom opcijom šalje se zahtev za prihvatanje prijemnice na SEF.\n\nPotvrdite izbor ?")
                                    : QStringLiteral("Ovom opcijom šalje se zahtev za odbijanje prijemnice na SEF.\n\nPotvrdite izbor ?");
    const bool yes = co_await m_host.confirm(question, title);
    if (!self || !yes)
        co_return;
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/receipt-response");
    step.body = oneField(QStringLiteral("action"), action);
    step.title = title;
    step.busyMessage = QStringLiteral("Šaljem zahtev za %1 prijemnice na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...")
                           .arg(accept ? QStringLiteral("prihvatanje") : QStringLiteral("odbijanje"));
    const bool done = co_await runStep(step, QStringLiteral("Odgovor na prijemnicu nije poslat ili SEF nije vratio promenu statusa:\n"));
    if (self && done)
        m_host.finish(true);
}

// Asks for the reason first and the confirmation second; giving up at either point ends the step
// silently, with nothing sent.
QCoro::Task<void> ZevaDetailSteps::cancelDespatch()
{
    QPointer<ZevaDetailSteps> self(this);
    std::optional<QString> reason;
    if (ZevaXmlDetailDialog::dialogs().reason) {
        reason = co_await ZevaXmlDetailDialog::dialogs().reason(m_host.hostWidget());
    } else {
        // Stays empty unless "Pošalji" is pressed, so "Odustani" and an empty reason look the same
        // to the check below.
        auto text = std::make_shared<QString>();
        QPointer<ZuvDialogSurface> surface = showZuvDialog(
            m_host.hostWidget(),
            [text](ZuvDialogSurface*) -> QWidget* {
                auto* d = new ZuvConfirmDialog();
                d->setTitle(QStringLiteral("Razlog storniranja"));
                auto* content = new QWidget;
                content->setFixedWidth(520);
                auto* v = new QVBoxLayout(content);
                v->addWidget(new QLabel(QStringLiteral("Razlog storniranja")));
                auto* edit = new QPlainTextEdit;
                edit->setFixedHeight(110);
                v->addWidget(edit);
                d->setContent(content);
                d->addCloseAction(QStringLiteral("Odustani"), false);
                QPushButton* send = d->addAction(QStringLiteral("Pošalji"), ZuvConfirmDialog::ActionStyle::Filled);
                QObject::connect(send, &QPushButton::clicked, d, [d, edit, text] {
                    *text = edit->toPlainText().trimmed();
                    d->closeWith(true);
                });
                d->setInitialFocus(edit);
                return d;
            },
            ZuvDialogOptions{.barrierDismissible = false});
        co_await zuvDialogResult(surface);
        reason = *text;
    }
    if (!self || !reason || reason->trimmed().isEmpty())
        co_return;
    // A reason from the dialogs() hook may still have spaces around it: "  greška " is sent as
    // "greška", and one of spaces alone has already ended the step above.
    const QString why = reason->trimmed();
    const bool yes = co_await m_host.confirm(QStringLiteral("Ovom opcijom šalje se zahtev za storniranje na SEF.\n\nPotvrdite izbor ?"),
                                      QStringLiteral("Storniranje otpremnice"));
    if (!self || !yes)
        co_return;
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/cancel");
    step.body = oneField(QStringLiteral("reason"), why);
    step.title = QStringLiteral("Storniranje otpremnice");
    step.busyMessage = QStringLiteral("Šaljem zahtev za storniranje na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...");
    const bool done = co_await runStep(step, QStringLiteral("Storniranje nije poslato ili SEF nije vratio promenu statusa:\n"));
    if (self && done)
        m_host.finish(true);
}

// The common path of the two PDF steps: choose the file, confirm, send. The step arrives with its
// path, title, busy message and sefAction set; pdfPath is filled here, and that makes postStep
// send a file.
QCoro::Task<bool> ZevaDetailSteps::runPdfStep(ZevaStepRequest step, QString chooserMessage, QString question, QString failurePrefix)
{
    QPointer<ZevaDetailSteps> self(this);
    const std::optional<QString> pdf = co_await choosePdf(chooserMessage, step.title);
    if (!self || !pdf || pdf->trimmed().isEmpty())
        co_return false;
    step.pdfPath = *pdf;
    const bool yes = co_await m_host.confirm(question, step.title);
    if (!self || !yes)
        co_return false;
    co_return co_await runStep(step, failurePrefix);
}

QCoro::Task<void> ZevaDetailSteps::startDrive()
{
    QPointer<ZevaDetailSteps> self(this);
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/start-drive");
    step.title = QStringLiteral("Početak vožnje");
    step.busyMessage = QStringLiteral("Šaljem PDF prilog i zahtev za početak vožnje na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...");
    step.sefAction = QStringLiteral("start_drive");
    const bool done = co_await runPdfStep(
        step, QStringLiteral("Pošaljite potpisanu otpremnicu kao PDF prilog."),
        QStringLiteral("Ovom opcijom šalje se potpisana otpremnica kao PDF prilog i zahtev za početak vožnje na SEF.\n\nPotvrdite slanje?"),
        QStringLiteral("Početak vožnje nije poslat ili SEF nije vratio promenu statusa:\n"));
    if (!self || !done)
        co_return;
    // The user hears that the state system took the start before the detail closes.
    co_await m_host.message(QStringLiteral("Početak vožnje je poslat i SEF je potvrdio promenu statusa."), QStringLiteral("Početak vožnje"));
    // Checked again because the object may have been destroyed while the message was open.
    if (self)
        m_host.finish(true);
}

QCoro::Task<void> ZevaDetailSteps::physicalReceive()
{
    QPointer<ZevaDetailSteps> self(this);
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/physical-receive");
    // choosePdf compares this title literally to pick the file chooser's title.
    step.title = QStringLiteral("Fizički prijem");
    step.busyMessage = QStringLiteral("Šaljem PDF prilog i zahtev za fizički prijem robe na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...");
    step.sefAction = QStringLiteral("physical_receive");
    const bool done = co_await runPdfStep(step, QStringLiteral("Dodajte PDF prilog za fizički prijem robe."),
                                          QStringLiteral("Ovom opcijom šalje se PDF prilog i zahtev za fizički prijem robe na SEF.\n\nPotvrdite slanje?"),
                                          QStringLiteral("Fizički prijem nije poslat ili SEF nije vratio promenu statusa:\n"));
    if (!self || !done)
        co_return;
    // The dialog stays open; the receipt's PDF is one of the document's attachments from now on.
    QVariantMap detail = m_host.detail();
    // Read after runPdfStep, so the workflow already includes the merged reply. With two
    // attachments in "prilozi" and a PDF name in the workflow, the list grows to three; without
    // the name it is left alone. The map is a local copy, so the change shows only after setDetail
    // and redraw.
    const QVariantMap wf = R::asMap(detail.value(QStringLiteral("workflow")));
    if (wf.contains(QStringLiteral("physical_receive_pdf_name"))) {
        QVariantList prilozi = R::asList(detail.value(QStringLiteral("prilozi")));
        prilozi.append(physicalPrilog(wf));
        detail.insert(QStringLiteral("prilozi"), prilozi);
        m_host.setDetail(detail);
        m_host.redraw();
    }
}

// Sends no workflow step itself: the editor gets initial data built from the current detail and
// the mode. Unless it reports Sent, the detail stays open as it was; on Sent it finishes with
// false, where the server steps that close the detail pass true.
QCoro::Task<void> ZevaDetailSteps::openNewDespatchFromCurrent(QString mode)
{
    QPointer<ZevaDetailSteps> self(this);
    const QVariantMap initial = reply::newDespatchInitialData(m_host.detail(), mode);
    ZevaEditResult result = ZevaEditResult::Cancelled;
    if (ZevaXmlDetailDialog::dialogs().editor)
        result = co_await ZevaXmlDetailDialog::dialogs().editor(m_host.hostWidget(), m_host.session(), initial);
    else
        result = co_await showZevaEditDialog(m_host.hostWidget(), m_host.session(), initial);
    if (self && result == ZevaEditResult::Sent)
        m_host.finish(false);
}

} // namespace zuv
