// The detail's workflow steps (answer to a receipt advice, cancellation, start of drive, physical
// receipt, a new note from this one) and the status history dialog.

#include "zeva/zeva_detail_dialog.h"
#include "zeva/zeva_detail_parts.h"



#include "app/local_db/local_db.h"
#include "app/session/zuv_storage_archive.h"
#include "platform/app_error.h"
#include "platform/sql/sqlite_db.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "zeva/detail/zeva_status_history.h"
#include "zeva/detail/zeva_workflow_reply.h"
#include "zeva/zeva_async.h"
#include "zeva/zeva_detail_api.h"
#include "zeva/zeva_dialogs.h"
#include "zeva/zeva_broj_mask.h"
#include "zeva/zeva_repository.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QSaveFile>
#include <QSet>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <QCoro/QCoroTimer>

#include <cmath>


namespace zuv {

using namespace zevaDetailUi;

// ---- steps ----

QCoro::Task<void> ZevaXmlDetailDialog::respondReceipt(QString action)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const bool accept = action == u"accept";
    const ZevaWorkflowRules r = rules();
    if (accept ? !r.canAcceptReceipt() : !r.canRejectReceipt()) {
        const QString text = accept ? QStringLiteral("Prijemnica je već finalno obrađena i ne može ponovo da se prihvati.")
                                    : QStringLiteral("Prijemnica je već finalno obrađena i ne može ponovo da se odbije.");
        co_await message(text, QStringLiteral("Obaveštenje"));
        co_return;
    }
    const QString title = accept ? QStringLiteral("Prihvatanje prijemnice") : QStringLiteral("Odbijanje prijemnice");
    const QString question = accept ? QStringLiteral("Ovom opcijom šalje se zahtev za prihvatanje prijemnice na SEF.\n\nPotvrdite izbor ?")
                                    : QStringLiteral("Ovom opcijom šalje se zahtev za odbijanje prijemnice na SEF.\n\nPotvrdite izbor ?");
    const bool yes = co_await confirm(question, title);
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
        finish(true);
}

QCoro::Task<void> ZevaXmlDetailDialog::cancelDespatch()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    std::optional<QString> reason;
    if (dialogs().reason) {
        reason = co_await dialogs().reason(this);
    } else {
        auto text = std::make_shared<QString>();
        QPointer<ZuvDialogSurface> surface = showZuvDialog(
            this,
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
                QTimer::singleShot(0, edit, [edit] { edit->setFocus(); });
                return d;
            },
            ZuvDialogOptions{.barrierDismissible = false});
        co_await zuvDialogResult(surface);
        reason = *text;
    }
    if (!self || !reason || reason->trimmed().isEmpty())
        co_return;
    const QString why = reason->trimmed();
    const bool yes = co_await confirm(QStringLiteral("Ovom opcijom šalje se zahtev za storniranje na SEF.\n\nPotvrdite izbor ?"),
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
        finish(true);
}

QCoro::Task<bool> ZevaXmlDetailDialog::runPdfStep(ZevaStepRequest step, QString chooserMessage, QString question, QString failurePrefix)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const std::optional<QString> pdf = co_await choosePdf(chooserMessage, step.title);
    if (!self || !pdf || pdf->trimmed().isEmpty())
        co_return false;
    step.pdfPath = *pdf;
    const bool yes = co_await confirm(question, step.title);
    if (!self || !yes)
        co_return false;
    co_return co_await runStep(step, failurePrefix);
}

QCoro::Task<void> ZevaXmlDetailDialog::startDrive()
{
    QPointer<ZevaXmlDetailDialog> self(this);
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
    co_await message(QStringLiteral("Početak vožnje je poslat i SEF je potvrdio promenu statusa."), QStringLiteral("Početak vožnje"));
    if (self)
        finish(true);
}

QCoro::Task<void> ZevaXmlDetailDialog::physicalReceive()
{
    QPointer<ZevaXmlDetailDialog> self(this);
    ZevaStepRequest step;
    step.path = QStringLiteral("/zeva/workflow/physical-receive");
    step.title = QStringLiteral("Fizički prijem");
    step.busyMessage = QStringLiteral("Šaljem PDF prilog i zahtev za fizički prijem robe na SEF. Čekam do 60 sekundi da SEF vrati rezultat i promenu statusa...");
    step.sefAction = QStringLiteral("physical_receive");
    const bool done = co_await runPdfStep(step, QStringLiteral("Dodajte PDF prilog za fizički prijem robe."),
                                          QStringLiteral("Ovom opcijom šalje se PDF prilog i zahtev za fizički prijem robe na SEF.\n\nPotvrdite slanje?"),
                                          QStringLiteral("Fizički prijem nije poslat ili SEF nije vratio promenu statusa:\n"));
    if (!self || !done)
        co_return;
    // The dialog stays open; the receipt's PDF is one of the document's attachments from now on.
    const QVariantMap wf = R::asMap(m_detail.value(QStringLiteral("workflow")));
    if (wf.contains(QStringLiteral("physical_receive_pdf_name"))) {
        QVariantList prilozi = R::asList(m_detail.value(QStringLiteral("prilozi")));
        prilozi.append(physicalPrilog(wf));
        m_detail.insert(QStringLiteral("prilozi"), prilozi);
        redraw();
    }
}

QCoro::Task<void> ZevaXmlDetailDialog::openNewDespatchFromCurrent(QString mode)
{
    QPointer<ZevaXmlDetailDialog> self(this);
    const QVariantMap initial = reply::newDespatchInitialData(m_detail, mode);
    ZevaEditResult result = ZevaEditResult::Cancelled;
    if (dialogs().editor)
        result = co_await dialogs().editor(this, m_session, initial);
    else
        result = co_await showZevaEditDialog(this, m_session, initial);
    if (self && result == ZevaEditResult::Sent)
        finish(false);
}

QFuture<QList<ZevaLocalStatus>> loadZevaLocalStatusHistory(QVariantMap detail, QString firmId, QString posGod, QString id,
                                                           bool forLinkedDespatch, QString statusRaw)
{
    return LocalDb::instance().run([detail, firmId, posGod, id, forLinkedDespatch, statusRaw](sql::Database& db) {
        const auto decoded = [](const QString& json) -> std::optional<QVariantMap> {
            if (json.trimmed().isEmpty())
                return std::nullopt;
            const QJsonDocument doc = QJsonDocument::fromJson(json.toUtf8());
            if (!doc.isObject())
                return std::nullopt;
            return doc.object().toVariantMap();
        };
        std::optional<ZevaReplicaRecord> own;
        try {
            const auto rows = db.query(QStringLiteral("SELECT raw_json, broj FROM zeva_cache WHERE firm_id = ? AND pos_god = ? AND sef_id = ? LIMIT 1"),
                                       {firmId, posGod, id});
            if (!rows.isEmpty()) {
                own = ZevaReplicaRecord{decoded(rows[0][0]).value_or(QVariantMap()), {}, {}, rows[0][1]};
            }
        } catch (const std::exception&) {
            // The document's own row only adds identifiers; the history goes on without it.
        }
        // Only the rows that mention an identifier of the document or of a row already taken
        // are read and decoded; a row mentioning one is a candidate, the exact linking follows.
        QStringList all = zevaStatusHistory::seedIdentifiers(detail, own, forLinkedDespatch);
        const bool ascii = std::all_of(all.begin(), all.end(), [](const QString& v) {
            // As JSON writes them unescaped: plain ASCII without quotes and backslashes.
            return std::all_of(v.begin(), v.end(), [](QChar c) { return c.unicode() >= 32 && c.unicode() < 128 && c != u'"' && c != u'\\'; });
        });
        struct Found
        {
            QString autoNo;
            ZevaReplicaRecord row;
        };
        QHash<qint64, Found> found;
        QSet<QString> known(all.begin(), all.end());
        QStringList pending = all;
        bool everything = !ascii;
        while (!pending.isEmpty() || everything) {
            QString where;
            QVariantList args{firmId, posGod};
            if (everything) {
                where = QStringLiteral("1");
            } else {
                QStringList tests;
                // LIKE compares ASCII letters in any case, without a lower-cased copy of each row.
                for (QString id : pending.mid(0, 400)) {
                    id.replace(u'\\', QStringLiteral("\\\\")).replace(u'%', QStringLiteral("\\%")).replace(u'_', QStringLiteral("\\_"));
                    tests.append(QStringLiteral("raw_json LIKE ? ESCAPE '\\'"));
                    args.append(u'%' + id + u'%');
                }
                pending = pending.mid(400);
                where = tests.join(QStringLiteral(" OR "));
            }
            everything = false;
            const auto rows = db.query(QStringLiteral("SELECT rowid, auto, raw_json, status_raw, dtime FROM zeva_cache WHERE firm_id = ? AND pos_god = ?"
                                                      " AND (") + where + u')',
                                       args);
            for (const QStringList& r : rows) {
                const qint64 rowid = r[0].toLongLong();
                if (found.contains(rowid))
                    continue;
                auto record = decoded(r[2]);
                if (!record)
                    continue;
                for (const QString& id : zevaStatusHistory::linkIdentifiers(*record)) {
                    if (!known.contains(id)) {
                        known.insert(id);
                        pending.append(id);
                    }
                }
                found.insert(rowid, {r[1], {std::move(*record), r[3], r[4], {}}});
            }
            if (!ascii)
                break;
        }
        // In the replica's order: oldest first, then by register number.
        QList<Found> ordered = found.values();
        std::sort(ordered.begin(), ordered.end(), [](const Found& a, const Found& b) {
            if (a.row.dtime != b.row.dtime)
                return a.row.dtime < b.row.dtime;
            bool na = false;
            bool nb = false;
            const qlonglong ia = a.autoNo.toLongLong(&na);
            const qlonglong ib = b.autoNo.toLongLong(&nb);
            return na && nb ? ia < ib : a.autoNo < b.autoNo;
        });
        QList<ZevaReplicaRecord> candidates;
        candidates.reserve(ordered.size());
        for (Found& f : ordered)
            candidates.append(std::move(f.row));
        return zevaStatusHistory::fromReplica(detail, own, candidates, forLinkedDespatch, statusRaw);
    });
}

namespace {

// The content of "Statusi dokumenta": the lines newest first, the loading and failure notices.
class StatusesView : public QWidget
{
public:
    StatusesView()
    {
        setObjectName(QStringLiteral("zevaStatuses"));
        setFixedWidth(600);
        auto* v = new QVBoxLayout(this);
        m_notice = new QLabel;
        m_notice->setObjectName(QStringLiteral("zevaStatusesNotice"));
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setWordWrap(true);
        v->addWidget(m_notice);
        m_list = new QListWidget;
        m_list->setObjectName(QStringLiteral("zevaStatusHistory"));
        m_list->setMinimumHeight(300);
        v->addWidget(m_list, 1);
    }
    void show(const QList<ZevaLocalStatus>& lines, bool loading, const QString& error)
    {
        m_list->clear();
        for (int i = 0; i < lines.size(); ++i) {
            auto* item = new QListWidgetItem(QStringLiteral("✓ ") + lines[i].title
                                             + (lines[i].timeText.isEmpty() ? QString() : QStringLiteral("\n    ") + lines[i].timeText));
            if (i == 0) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
            }
            m_list->addItem(item);
        }
        QString notice;
        QString style;
        if (loading) {
            notice = lines.isEmpty() ? QStringLiteral("Učitavanje istorije statusa...")
                                     : QStringLiteral("Prikazan je lokalni status. Učitavam istoriju sa WEB servera...");
        } else if (lines.isEmpty()) {
            notice = error.isEmpty() ? QStringLiteral("Nema sačuvanih statusa za ovaj dokument.")
                                     : QStringLiteral("Ne mogu da učitam statuse sa WEB servera:\n") + error;
        } else if (!error.isEmpty()) {
            notice = QStringLiteral("WEB istorija trenutno nije dostupna. Prikazan je lokalni status.");
            style = QStringLiteral("color: #e65100;");
        }
        m_notice->setText(notice);
        m_notice->setStyleSheet(style);
        m_notice->setVisible(!notice.isEmpty());
        m_list->setVisible(!lines.isEmpty());
    }

private:
    QLabel* m_notice;
    QListWidget* m_list;
};

} // namespace

QCoro::Task<void> ZevaXmlDetailDialog::showStatuses(bool forLinkedDespatch)
{
    if (m_statusesLoading)
        co_return;
    QPointer<ZevaXmlDetailDialog> self(this);
    m_statusesLoading = true;
    redraw();
    QList<ZevaLocalStatus> lines;
    try {
        QFuture<QList<ZevaLocalStatus>> local = loadZevaLocalStatusHistory(m_detail, m_params.firmId, m_params.posGod, m_params.id,
                                                                          forLinkedDespatch, m_params.statusRaw);
        lines = co_await zeva::awaited(std::move(local));
    } catch (const std::exception&) {
        // No replica: the detail in view and the server tell the history.
    }
    if (!self)
        co_return;
    const bool askServer = lines.isEmpty();
    if (askServer)
        lines = zevaStatusHistory::fromDetail(m_detail, forLinkedDespatch);
    const QString title = QStringLiteral("Statusi dokumenta\n") + zevaStatusHistory::documentTitle(m_detail, forLinkedDespatch);
    QPointer<StatusesView> view;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, &view, lines, askServer](ZuvDialogSurface*) -> QWidget* {
        auto* d = new ZuvConfirmDialog();
        d->setTitle(title);
        auto* content = new StatusesView;
        content->show(lines, askServer, {});
        view = content;
        d->setContent(content);
        d->addCloseAction(QStringLiteral("Zatvori"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        d->setKeyboardActions(true);
        return d;
    });
    if (askServer) {
        QString error;
        QList<ZevaLocalStatus> fresh;
        try {
            const ZevaDetailApi api(m_params.server, m_session.bearerToken());
            const server::ApiQuery query = documentQuery();
            auto getReply = zeva::awaited(api.get(QStringLiteral("/zeva/xml-detail"), query));
            const ZevaHttpReply answer = co_await getReply;
            if (!self)
                co_return;
            // Only a reply for this box and environment replaces the detail and its copy.
            const ZevaReplyOutcome outcome = reply::detailReply(answer.status, answer.body, m_params.box, m_params.eserv);
            if (!outcome.ok())
                throw AppError(outcome.error);
            m_detail = outcome.reply;
            zevaDetailFiles::writeDetailCache(identity(), outcome.reply);
            fresh = zevaStatusHistory::fromDetail(outcome.reply, forLinkedDespatch);
        } catch (const std::exception& e) {
            error = zeva::failureText(e);
        }
        if (!self)
            co_return;
        if (!fresh.isEmpty())
            lines = fresh;
        if (view)
            view->show(lines, false, error);
        m_statusesLoading = false;
        redraw();
    }
    co_await zuvDialogResult(surface);
    if (self && m_statusesLoading) {
        m_statusesLoading = false;
        redraw();
    }
}

} // namespace zuv
