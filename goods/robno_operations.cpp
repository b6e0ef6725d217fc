/*
 * Carries out what the user does to order kinds, orders and documents in the goods window: inline
 * saves and deletions, officializing and its reversal, the operations on orders and documents, and
 * jumps to a document named by a stock request. A typical path checks the selection and flags in
 * the shared state, sends a request or hands over to a dialog or service, then reloads the lists
 * through the host, passing the key of the row to keep. The menus are built from the same state,
 * and several of their actions run inside the host's main operation. The busy and main-operation
 * flags in the state keep operations from overlapping, so a path that sets one has to clear it
 * after a failure as well. Much of this suspends while the window may be closing, so the object is
 * tested for existence after a wait before its members are touched.
 */
#include "goods/robno_operations.h"

#include "goods/robno_app.h"
#include "goods/robno_app_detail.h"
#include "goods/robno_services.h"

#include "app/local_db/sifarnik_repository.h"
#include "goods/auto_posting_stock_navigation.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/rob_main_inline_table.h"
#include "goods/rob_panel.h"
#include "goods/rob_document_edit_dialog.h"
#include "goods/robno_document_page.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_vnal_privileges_dialog.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <algorithm>
#include <QCoro/QCoroFuture>
#include <QDate>
#include <QTimer>

namespace zuv {

using namespace robno_app_detail;

RobnoOperations::RobnoOperations(RobnoHost& host, RobnoState& state, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_s(state)
{
}

// ---- saving ----

QCoro::Task<void> RobnoOperations::saveMainInline(int level, ZuvTableRow stored, ZuvTableRow edited)
{
    // Being thrown inside a coroutine, this refusal reaches the caller when the task is awaited.
    // The inline saves and deletions report by exception, so that the grid's caller learns the row
    // was not stored, whereas menu operations such as processDocument return quietly.
    if (!m_s.canWrite())
        throw AppError(QStringLiteral("Dozvoljen je samo pregled."));
    // The object can be deleted while a request is under way. The guarded pointer then turns null,
    // and a member may be read after a co_await only once it has been tested; the coroutine's own
    // locals and parameters stay valid.
    QPointer<RobnoOperations> self(this);
    // The marker is looked for in the stored row, not the edited one: a row being created carries
    // it there, and its absence means an edit.
    const bool adding = stored.contains(kZuvCreateMode);
    const QString mode = adding ? QStringLiteral("add") : QStringLiteral("edit");
    // Taken as copies before the first wait, so the save goes out under one firm, year and token.
    const QString firm = m_s.session.firmId(), year = m_s.session.displayPosGod(), token = m_s.session.bearerToken();
    if (level == 0) {
        // Order kinds need the supervisor right on top of the write right tested above.
        if (!RobnoApp::isSupervisor(m_s.session))
            throw AppError(QStringLiteral("Samo supervizor može menjati vrste naloga."));
        // On an edit the code comes from the stored row, so typing over the key does not rename
        // the kind. With "10" stored and "11" typed, the request still goes out for "10", with the
        // new name beside it.
        const QString code = adding ? cell(edited, QStringLiteral("VNAL")) : cell(stored, QStringLiteral("VNAL"));
        auto saveVrstaNalogaReply = robAwait(m_s.api.saveVrstaNaloga(firm, year, token, mode, code, cell(edited, QStringLiteral("NAZIV")),
                                               cell(edited, QStringLiteral("VNAL_GLK"))));
        co_await saveVrstaNalogaReply;
        if (!self)
            co_return;
        // The kind is already saved on the server here, so the refresh of the local code list has
        // its own try. A failure in it becomes a notice and does not turn the finished save into
        // an error; the list below is reloaded either way.
        try {
            auto refreshing = robAwait(SifarnikRepository(m_s.session).refreshOrderTypesAfterWrite(QStringLiteral("r_vnal")));
            const QString text = co_await refreshing;
            if (self && !text.isEmpty())
                m_host.showNotice(text);
        } catch (const std::exception& e) {
            if (self)
                m_host.showNotice(robErrorText(e));
        }
        if (self)
            co_await m_host.loadVrste(code);
        co_return;
    }
    if (level == 1) {
        // The kind is read from the edited row in both modes, while the number of an existing
        // order comes from the stored row and so cannot be changed here. Renumbering goes through
        // orderOperation with "order_rename".
        const QString kind = cell(edited, QStringLiteral("VNAL"));
        const QString number = adding ? cell(edited, QStringLiteral("NALOG")) : cell(stored, QStringLiteral("NALOG"));
        // A non-empty status marks an officialized order. The test is made for edits only, since a
        // row being added has no stored order behind it.
        if (!adding && !cell(stored, QStringLiteral("STATUS")).isEmpty())
            throw AppError(QStringLiteral("Ozvaničen nalog se ne može menjati."));
        // An edit goes on over the header's revision this list read; the server refuses it once
        // another workstation has saved the header since.
        std::optional<qint64> revision;
        if (!adding) {
            // Both sides are compared trimmed, because the list's records may carry blanks that
            // the cells have lost. If no order matches, the revision stays empty and the save is
            // sent without one.
            for (const RobNalog& n : m_s.nalozi) {
                if (n.vnal.trimmed() == kind && n.nalog.trimmed() == number)
                    revision = n.revision;
            }
        }
        auto saveNalogReply = robAwait(m_s.api.saveNalog(firm, year, token, mode, kind, number,
                                                         zuvDateOnly(edited.value(QStringLiteral("DATUM"))), revision));
        co_await saveNalogReply;
        // The kind and number just saved are passed on, so the reloaded list can keep that order
        // selected.
        if (self)
            co_await m_host.loadNalozi(kind, number);
        co_return;
    }
    // The levels below the order share this path. The selected order must be open even when a
    // document is added, and on an edit the document itself must have an empty status too.
    const auto order = m_s.selectedNal();
    if (!order || !order->status.trimmed().isEmpty() || (!adding && !cell(stored, QStringLiteral("STATUS")).isEmpty()))
        throw AppError(QStringLiteral("Ozvaničen nalog ili dokument se ne može menjati."));
    JsonFields body{{QStringLiteral("mode"), mode}};
    // The lower-case name is the request's field and its upper-case form the row's cell. SIFOJ and
    // SIFPP are read with rawCell, so blanks at their ends reach the server; trimming them would
    // send a different code from the one in the row.
    for (const char* key : {"vnal", "nalog", "sifoj", "vrsta", "broj", "sifpp", "brdok"}) {
        const QString upper = QString::fromLatin1(key).toUpper();
        const bool untrimmed = upper == u"SIFOJ" || upper == u"SIFPP";
        body.append({QString::fromLatin1(key), untrimmed ? rawCell(edited, upper) : cell(edited, upper)});
    }
    body.append({QStringLiteral("datum"), zuvDateOnly(edited.value(QStringLiteral("DATUM")))});
    // An edit may change the document's key, so the request carries the key before and after.
    // Changing BROJ from 12 to 15 sends broj 15 together with old_broj 12.
    if (!adding) {
        body.append({QStringLiteral("old_vrsta"), cell(stored, QStringLiteral("VRSTA"))});
        body.append({QStringLiteral("old_sifoj"), rawCell(stored, QStringLiteral("SIFOJ"))});
        body.append({QStringLiteral("old_broj"), cell(stored, QStringLiteral("BROJ"))});
    }
    auto saveDokumentReply = robAwait(m_s.api.saveDokument(firm, year, token, body));
    // The server answers with the key the document was stored under. The reload and the selection
    // below go by that key and not by the typed cells.
    const RobDokumentKey key = co_await saveDokumentReply;
    if (!self)
        co_return;
    const RobDokument kept = key.document();
    const QString kind = cell(edited, QStringLiteral("VNAL"));
    const QString number = cell(edited, QStringLiteral("NALOG"));
    // The last argument asks for the order counters as well, since an added document changes its
    // order's count.
    co_await m_host.loadDokumenti(kind, number, kept, true);
    if (!self)
        co_return;
    // The selection is set again by key after the reload. It stays at -1, no document selected,
    // when the saved one is not among the loaded rows.
    m_s.dokIndex = -1;
    for (int i = 0; i < m_s.dokumenti.size(); ++i) {
        const RobDokument& d = m_s.dokumenti[i];
        if (d.vrsta.trimmed() == key.vrsta.trimmed() && d.sifoj.trimmed() == key.sifoj.trimmed() && d.broj.trimmed() == key.broj.trimmed())
            m_s.dokIndex = i;
    }
    m_host.redraw();
}

QCoro::Task<void> RobnoOperations::deleteMainInline(int level, ZuvTableRow row, bool returnErac)
{
    // The deletion follows the same levels as saveMainInline: 0 for kinds, 1 for orders, anything
    // else for documents. The returnErac flag matters to documents alone and is handed to the
    // server unchanged.
    if (!m_s.canWrite())
        throw AppError(QStringLiteral("Dozvoljen je samo pregled."));
    QPointer<RobnoOperations> self(this);
    const QString firm = m_s.session.firmId(), year = m_s.session.displayPosGod(), token = m_s.session.bearerToken();
    if (level == 0) {
        // Besides the supervisor right, canDeleteVrsta decides from the shared state whether the
        // kind may go; either one failing stops the deletion before a request is sent.
        if (!RobnoApp::isSupervisor(m_s.session) || !m_s.canDeleteVrsta())
            throw AppError(QStringLiteral("Vrsta naloga nije prazna."));
        auto deleteVrstaNalogaReply = robAwait(m_s.api.deleteVrstaNaloga(firm, year, token, cell(row, QStringLiteral("VNAL"))));
        co_await deleteVrstaNalogaReply;
        if (self)
            co_await m_host.loadVrste();
        co_return;
    }
    if (level == 1) {
        const QString kind = cell(row, QStringLiteral("VNAL"));
        const QString number = cell(row, QStringLiteral("NALOG"));
        // The server is asked first, because the order's rows on this screen may be older than its
        // state there. An empty status with ozv_count 0 goes on to the deletion, while a status or
        // an ozv_count of 1 stops it.
        auto checkDeleteNalogReply = robAwait(m_s.api.checkDeleteNalog(firm, year, token, kind, number));
        const QJsonObject check = co_await checkDeleteNalogReply;
        if (!self)
            co_return;
        if (!robText(check.value(QStringLiteral("status"))).trimmed().isEmpty() || robInteger(check.value(QStringLiteral("ozv_count"))) >= 1)
            throw AppError(QStringLiteral("Nalog sadrži ozvaničene podatke i ne može se obrisati."));
        auto deleteNalogReply = robAwait(m_s.api.deleteNalog(firm, year, token, kind, number));
        co_await deleteNalogReply;
        if (!self)
            co_return;
        // Reported only after the server has accepted the deletion; a refused request throws above
        // and this line is not reached. The reload then names the kind alone, as the number no
        // longer exists.
        ZuvPostingRefresh::returned(zuvDesktopSession(m_s.session), kind, number);
        co_await m_host.loadNalozi(kind);
        co_return;
    }
    const auto order = m_s.selectedNal();
    if (!order || !order->status.trimmed().isEmpty() || !cell(row, QStringLiteral("STATUS")).isEmpty())
        throw AppError(QStringLiteral("Ozvaničen nalog ili dokument se ne može obrisati."));
    std::optional<RobDokument> document;
    // The grid row holds cells, while the request needs the full record, so it is looked up by its
    // three-part key. The cells are read raw to match the record's untrimmed fields. The result is
    // a copy and stays usable after the row leaves the list.
    for (const RobDokument& d : m_s.dokumenti) {
        if (d.sameKey(rawCell(row, QStringLiteral("VRSTA")), rawCell(row, QStringLiteral("SIFOJ")), rawCell(row, QStringLiteral("BROJ"))))
            document = d;
    }
    if (!document)
        throw AppError(QStringLiteral("Dokument nije pronađen u listi."));
    auto deleteDokumentReply = robAwait(m_s.api.deleteDokument(firm, year, token, *document, returnErac));
    co_await deleteDokumentReply;
    if (!self)
        co_return;
    ZuvPostingRefresh::returned(zuvDesktopSession(m_s.session), document->vnal, document->nalog);
    // The row is taken out locally instead of reloading the documents. It is searched again by key
    // because its position may have changed during the request; if a reload has already dropped
    // it, nothing is removed.
    for (qsizetype i = 0; i < m_s.dokumenti.size(); ++i) {
        if (m_s.dokumenti[i].sameKey(document->vrsta, document->sifoj, document->broj)) {
            m_s.dokumenti.removeAt(i);
            break;
        }
    }
    // The grid clears its pending deletion itself and selects the same neighbour.
    m_s.dokIndex = m_s.controllers[2]->selectionAfterReload(int(m_s.dokumenti.size()));
    m_host.redraw();
    // An order record may come without its own kind; the counters are then refreshed for the
    // selected kind.
    const QString counted = order->vnal.trimmed().isEmpty() ? m_s.selectedVnal()->vnal : order->vnal;
    co_await m_host.refreshOrderCounters(counted);
}

QCoro::Task<void> RobnoOperations::returnAllDocuments()
{
    QPointer<RobnoOperations> self(this);
    const auto order = m_s.selectedNal();
    const auto kind = m_s.selectedVnal();
    // Counts the documents that are linked to SEF and not yet officialized, each test adding 0 or
    // 1. Of three linked documents with one officialized, 2 remain and the question is asked; with
    // fewer than two this ends without a word.
    int linked = 0;
    for (const RobDokument& d : m_s.dokumenti)
        linked += d.sefLinked && d.status.trimmed().isEmpty();
    if (!order || !kind || linked < 2)
        co_return;
    const QString question = QStringLiteral("Vratiti ") + QString::number(linked) + QStringLiteral(" dokumenata iz ovog naloga?");
    const bool yes = co_await m_host.confirm(QStringLiteral("Vrati sva dokumenta u kontejner"), question);
    if (!self || !yes)
        co_return;
    const QString vnal = kind->vnal, nalog = order->nalog;
    // Named: this compiler destroys a closure handed over inside a co_await twice.
    std::function<QCoro::Task<void>()> returning = [self, vnal, nalog]() -> QCoro::Task<void> {
        // Tested again at the start of the closure, as the host decides when the operation runs
        // and the object may be gone by then.
        if (!self)
            co_return;
        try {
            auto returnDocumentsReply = robAwait(self->m_s.api.returnDocuments(self->m_s.session.firmId(), self->m_s.session.displayPosGod(),
                                                         self->m_s.session.bearerToken(), vnal, nalog));
            co_await returnDocumentsReply;
        } catch (const std::exception& e) {
            // The failure is left in the shared state for the window to show and is not thrown on;
            // the documents are then not reloaded.
            if (self)
                self->m_s.error = robErrorText(e);
            co_return;
        }
        if (!self)
            co_return;
        ZuvPostingRefresh::returned(zuvDesktopSession(self->m_s.session), vnal, nalog);
        co_await self->m_host.loadDokumenti(vnal, nalog, std::nullopt, true);
    };
    co_await m_host.mainOperation(std::move(returning));
}

QCoro::Task<void> RobnoOperations::processDocument(QString mode)
{
    // Takes a document to officialized with "OZV" and back with "REOZV". The reversal needs the
    // document's canUnpost and a non-empty status, officializing an empty one. A call that doesn't
    // fit returns quietly, so the menu may offer "OZV" without testing the status itself.
    const auto doc = m_s.selectedDok();
    if (!doc || m_s.busy || !m_s.canWrite())
        co_return;
    if (mode == u"REOZV" && (!doc->canUnpost || doc->status.trimmed().isEmpty()))
        co_return;
    if (mode == u"OZV" && !doc->status.trimmed().isEmpty())
        co_return;
    QPointer<RobnoOperations> self(this);
    // Set before the first wait, so that a second call made during the request stops at the guard
    // above.
    m_s.busy = true;
    m_s.error.clear();
    m_host.redraw();
    try {
        auto processDocumentReply = robAwait(m_s.api.processDocument(m_s.session.firmId(), m_s.session.displayPosGod(), m_s.session.bearerToken(), *doc, mode));
        co_await processDocumentReply;
        if (!self)
            co_return;
        // The user may have moved to another order during the request. The reload runs only if the
        // document's order is still the selected one; otherwise it would fill the list with
        // documents of an order that is not chosen.
        const auto kind = m_s.selectedVnal();
        const auto order = m_s.selectedNal();
        if (kind && order && kind->vnal == doc->vnal && order->nalog == doc->nalog) {
            m_s.busy = false; // the reload runs as a load, not as the operation
            co_await m_host.loadDokumenti(doc->vnal, doc->nalog, doc, true);
        }
    } catch (const std::exception& e) {
        if (self)
            m_s.error = robErrorText(e);
    }
    // Reached after success, after a failure and when the reload was skipped, so the window does
    // not stay busy. The reload path has already cleared the flag, and clearing it twice does no
    // harm.
    if (self) {
        m_s.busy = false;
        m_host.redraw();
        m_s.focus[2]->requestFocus();
    }
}

QCoro::Task<void> RobnoOperations::addDocument()
{
    const auto kind = m_s.selectedVnal();
    const auto order = m_s.selectedNal();
    if (!m_s.canWrite() || m_documentEditor || m_s.loading() || !kind || !order || !order->status.trimmed().isEmpty())
        co_return;
    QPointer<RobnoOperations> self(this);
    // Holds off a second editor while this one is open. It is cleared as soon as the dialog ends,
    // before the answer is looked at, so that cancelling frees it too.
    m_documentEditor = true;
    RobDocumentEditorInput input;
    input.session = m_s.session;
    input.vnal = kind->vnal;
    input.nalog = order->nalog;
    input.orderDate = zuvDateOnly(order->datum);
    // An empty result means the editor was left without saving, and nothing is sent. Otherwise it
    // is the finished request body, passed on unchanged.
    const std::optional<JsonFields> body = co_await showRobDocumentEditor(m_host.hostWidget(), input);
    if (!self)
        co_return;
    m_documentEditor = false;
    if (!body)
        co_return;
    try {
        auto saveDokumentReply = robAwait(m_s.api.saveDokument(m_s.session.firmId(), m_s.session.displayPosGod(), m_s.session.bearerToken(), *body));
        const RobDokumentKey key = co_await saveDokumentReply;
        if (!self)
            co_return;
        // The new document's key comes from the server, and the reload goes to the order the
        // editor was opened for, not to whatever is selected by now.
        const RobDokument kept = key.document();
        co_await m_host.loadDokumenti(kind->vnal, order->nalog, kept, true);
    } catch (const std::exception& e) {
        if (self) {
            m_s.error = robErrorText(e);
            m_host.redraw();
        }
    }
}

QCoro::Task<void> RobnoOperations::openDocument()
{
    const auto doc = m_s.selectedDok();
    const auto kind = m_s.selectedVnal();
    const auto order = m_s.selectedNal();
    if (!doc || !kind || !order || m_s.busy || m_s.loadingDokumenti || m_documentOpen)
        co_return;
    QPointer<RobnoOperations> self(this);
    // Keeps one document page open at a time; the guard above reads it and it is cleared when the
    // page closes.
    m_documentOpen = true;
    const QString vnal = kind->vnal, nalog = order->nalog;
    // The page holds this callback while it is open, so it tests the object each time it is
    // called.
    const std::function<void()> print = [self] {
        if (self)
            self->m_host.openReports(QStringLiteral("document"));
    };
    co_await showRobnoItemsDialog(m_host.hostWidget(), m_s.session, *doc, print);
    if (!self)
        co_return;
    m_documentOpen = false;
    // The page may have changed the document's state: its order's documents come again.
    const auto kindNow = m_s.selectedVnal();
    const auto orderNow = m_s.selectedNal();
    if (kindNow && orderNow && kindNow->vnal == vnal && orderNow->nalog == nalog) {
        // The flag is put back to what it was, not simply cleared, as the page may have been
        // opened from inside a main operation that is still running.
        const bool wasInOperation = m_s.inMainOperation;
        m_s.inMainOperation = false; // the reload runs as a load, not as the operation
        co_await m_host.loadDokumenti(vnal, nalog, doc, true);
        if (!self)
            co_return;
        m_s.inMainOperation = wasInOperation;
    }
    if (self)
        m_s.focus[2]->requestFocus();
}

// ---- stock navigation ----

void RobnoOperations::onStockNavigation()
{
    // A request meant for another session is ignored. An accepted target replaces one still
    // waiting, so only the latest is followed.
    const auto request = AutoPostingStockNavigation::instance().current();
    if (!request || !request->matches(m_s.session))
        return;
    m_stockTarget = request->target;
    scheduleStockNavigation();
}

void RobnoOperations::followStock(QVariantMap target)
{
    m_stockTarget = std::move(target);
    scheduleStockNavigation();
}

void RobnoOperations::scheduleStockNavigation()
{
    // Starting a running QTimer begins its interval afresh, so a stream of requests could put the
    // jump off again and again. The test lets the wait already under way run out, and the target
    // stored last is the one then used.
    if (!m_s.stockTimer->isActive())
        m_s.stockTimer->start();
}

bool RobnoOperations::quiet() const
{
    // True when no grid has a pending change and no operation, editor or load is active. The jump
    // reloads the lists, which would pull the rows from under whatever the user is working on.
    for (ZuvTableController* c : m_s.controllers) {
        if (c->pending() != ZuvTableController::Pending::None)
            return false;
    }
    return !m_s.inMainOperation && !m_s.busy && !m_s.hasMainEditor() && !m_s.loading();
}

QCoro::Task<void> RobnoOperations::followStockDocument()
{
    // A target arriving while another is being followed stays stored and is picked up at the end
    // of that run.
    if (!m_stockTarget || m_followingStock)
        co_return;
    // The target is kept and the timer set once more, so the jump is put off until the window is
    // free, not dropped.
    if (!quiet()) {
        scheduleStockNavigation();
        co_return;
    }
    QPointer<RobnoOperations> self(this);
    // Copied and cleared before the first wait. Clearing it at the end would also erase a newer
    // target that arrived during the loads.
    const QVariantMap target = *m_stockTarget;
    m_stockTarget.reset();
    m_followingStock = true;
    // From here quiet() answers false, and paths that test the main-operation flag hold back while
    // the lists change level by level.
    m_s.inMainOperation = true;
    m_host.redraw();
    const QString vnal = target.value(QStringLiteral("vnal")).toString();
    const QString nalog = target.value(QStringLiteral("nalog")).toString();
    try {
        // The walk goes from kinds to orders to documents. Each load is followed by a search for
        // the key and by setting the index, because the next level belongs to the row selected
        // above it.
        co_await m_host.loadVrste(vnal);
        if (!self)
            co_return;
        int kind = -1;
        for (int i = 0; i < m_s.vrste.size(); ++i) {
            if (m_s.vrste[i].vnal == vnal)
                kind = i;
        }
        if (kind < 0)
            throw AppError(QStringLiteral("Tražena vrsta naloga nije dostupna."));
        m_s.vrstaIndex = kind;
        m_host.redraw();
        co_await m_host.loadNalozi(vnal, nalog);
        if (!self)
            co_return;
        // With refresh_only the run ends after the kinds and orders are read afresh; no document
        // is looked for and the focus stays where it is.
        if (!target.value(QStringLiteral("refresh_only")).toBool()) {
            int order = -1;
            for (int i = 0; i < m_s.nalozi.size(); ++i) {
                if (m_s.nalozi[i].nalog == nalog)
                    order = i;
            }
            if (order < 0)
                throw AppError(QStringLiteral("Traženi nalog nije dostupan."));
            m_s.nalogIndex = order;
            m_host.redraw();
            co_await m_host.loadDokumenti(vnal, nalog);
            if (!self)
                co_return;
            int document = -1;
            for (int i = 0; i < m_s.dokumenti.size(); ++i) {
                // The three parts together identify the document within the order. An index left
                // at -1 means it is not in the loaded list, and the error below is shown instead
                // of selecting a wrong row.
                if (m_s.dokumenti[i].sameKey(target.value(QStringLiteral("vrsta")).toString(), target.value(QStringLiteral("sifoj")).toString(),
                                           target.value(QStringLiteral("broj")).toString()))
                    document = i;
            }
            if (document < 0)
                throw AppError(QStringLiteral("Upisani robni dokument nije dostupan."));
            m_s.dokIndex = document;
            m_host.redraw();
            m_s.focus[2]->requestFocus();
        }
    } catch (const std::exception& e) {
        if (self)
            m_s.error = robErrorText(e);
    }
    if (!self)
        co_return;
    m_followingStock = false;
    m_s.inMainOperation = false;
    m_host.redraw();
    // Follows a target that was stored while this run was busy; it goes through the timer and the
    // quiet() test like the first one.
    if (m_stockTarget)
        scheduleStockNavigation();
}

// ---- order and document operations ----

QCoro::Task<void> RobnoOperations::orderOperation(QString code)
{
    // The table gives each operation its title and also sets which codes are accepted: the guard
    // below returns on a code that has no entry here.
    static const QMap<QString, QString> kTitles{{QStringLiteral("order_rename"), QStringLiteral("Promena broja naloga")},
                                                {QStringLiteral("document_convert"), QStringLiteral("Promena dokumenta u drugi")},
                                                {QStringLiteral("document_copy"), QStringLiteral("Kopiranje dokumenta")},
                                                {QStringLiteral("document_move"), QStringLiteral("Premeštaj dokumenta u drugi nalog")}};
    const auto order = m_s.selectedNal();
    const auto doc = m_s.selectedDok();
    // Renumbering works on the order alone; the other three operations need a selected document as
    // well.
    const bool orderOnly = code == u"order_rename";
    if (!order || !m_s.canWrite() || !m_s.idle() || (!orderOnly && !doc) || !kTitles.contains(code))
        co_return;
    const auto business = m_host.services().operations.business;
    if (!m_host.given(bool(business), kTitles.value(code).toUtf8().constData()))
        co_return;
    QPointer<RobnoOperations> self(this);
    // The service gets the source by key: two fields for renumbering, five when a document is
    // involved.
    QVariantMap source{{QStringLiteral("VNAL"), order->vnal}, {QStringLiteral("NALOG"), order->nalog}};
    if (!orderOnly) {
        source.insert(QStringLiteral("VRSTA"), doc->vrsta);
        source.insert(QStringLiteral("SIFOJ"), doc->sifoj);
        source.insert(QStringLiteral("BROJ"), doc->broj);
    }
    const int focusLevel = orderOnly ? 1 : 2;
    m_s.busy = true;
    m_host.redraw();
    // The failure is held back until the busy flag, the drawing and the focus have been restored,
    // and only then thrown on. Letting it escape at once would leave the window busy. If the
    // object is gone by then, the failure is dropped.
    std::exception_ptr failure;
    try {
        auto businessTask = business(m_host.hostWidget(), m_s.session, code, source, kTitles.value(code));
        const std::optional<QJsonObject> reply = co_await businessTask;
        if (self && reply) {
            // Copying is the one operation here that does not report the source order as returned.
            if (code != u"document_copy")
                ZuvPostingRefresh::returned(zuvDesktopSession(m_s.session), order->vnal, order->nalog);
            // A copy or move may stay on the source order; renumbering and conversion follow the target.
            const bool stay = reply->contains(QStringLiteral("move_to_target")) && !reply->value(QStringLiteral("move_to_target")).toBool();
            // Staying needs the flag to be present and false. With move_to_target false the source
            // order's kind and number are used; with true, or with no flag at all, those of the
            // reply's target are.
            const QJsonObject target = reply->value(QStringLiteral("target")).toObject();
            const QString vnal = stay ? order->vnal : robText(target.value(QStringLiteral("VNAL"))).trimmed();
            const QString nalog = stay ? order->nalog : robText(target.value(QStringLiteral("NALOG"))).trimmed();
            std::optional<RobDokument> keep;
            if (stay && doc) {
                keep = *doc;
            } else if (reply->value(QStringLiteral("document")).isObject()) {
                // The reply names its fields in another letter case than RobDokument::fromJson is
                // given here, so the names are lowered first: VRSTA becomes vrsta. A reply without
                // a document object leaves nothing to keep.
                QJsonObject lower;
                const QJsonObject named = reply->value(QStringLiteral("document")).toObject();
                for (auto it = named.begin(); it != named.end(); ++it)
                    lower.insert(it.key().toLower(), it.value());
                keep = RobDokument::fromJson(lower);
            }
            // The lists are read afresh where the result landed, each keeping its row by key.
            co_await m_host.loadVrste(vnal);
            if (self)
                co_await m_host.loadNalozi(vnal, nalog, keep);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_s.busy = false;
    m_host.redraw();
    m_s.focus[focusLevel]->requestFocus();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> RobnoOperations::formStorno()
{
    // The order must be open, because the storno document is written into it. The status of the
    // source document is not looked at.
    const auto order = m_s.selectedNal();
    const auto doc = m_s.selectedDok();
    if (!m_s.canWrite() || !order || !doc || !order->status.trimmed().isEmpty())
        co_return;
    const auto storno = m_host.services().operations.storno;
    if (!m_host.given(bool(storno), "Formiraj storno dokument"))
        co_return;
    QPointer<RobnoOperations> self(this);
    // The target is the selected order itself, and the source is the three-part key of the
    // document being reversed.
    const QVariantMap target{{QStringLiteral("VNAL"), order->vnal}, {QStringLiteral("NALOG"), order->nalog}};
    const QVariantMap source{{QStringLiteral("VRSTA"), doc->vrsta}, {QStringLiteral("SIFOJ"), doc->sifoj},
                             {QStringLiteral("BROJ"), doc->broj}};
    const std::optional<QJsonObject> reply = co_await storno(m_host.hostWidget(), m_s.session, target, source);
    if (!self || !reply)
        co_return;
    const QJsonObject formed = reply->value(QStringLiteral("document")).toObject();
    // Only the key fields are filled, which is what the reload needs to find the new row; the kind
    // and order number travel as separate arguments.
    RobDokument keep;
    keep.vrsta = robText(formed.value(QStringLiteral("VRSTA")));
    keep.sifoj = robText(formed.value(QStringLiteral("SIFOJ")));
    keep.broj = robText(formed.value(QStringLiteral("BROJ")));
    co_await m_host.loadDokumenti(order->vnal, order->nalog, keep, true);
    if (self)
        m_s.focus[2]->requestFocus();
}

QCoro::Task<void> RobnoOperations::unpostOrder()
{
    const auto kind = m_s.selectedVnal();
    const auto order = m_s.selectedNal();
    // The order's kind must match the selected one, so an order left from another kind's list is
    // not touched. The status is compared exactly against the two marks; an empty status or
    // another mark ends here.
    if (!m_s.canWrite() || m_s.loadingNalozi || !kind || !order || order->vnal.trimmed() != kind->vnal.trimmed()
        || (order->status != u"*" && order->status != u"û"))
        co_return;
    const auto unpostQuestion = m_host.services().operations.unpostQuestion;
    if (!m_host.given(bool(unpostQuestion), "Promena statusa nalogu"))
        co_return;
    QPointer<RobnoOperations> self(this);
    const QString vnal = kind->vnal;
    const QString nalog = order->nalog;
    m_s.error.clear();
    m_host.redraw();
    QString failure;
    try {
        QJsonObject request{{QStringLiteral("firm_id"), m_s.session.firmId()}, {QStringLiteral("pos_god"), m_s.session.displayPosGod()},
                            {QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}};
        // The order is changed in two requests: a preview that supplies the question, then the
        // real one. The preview flag goes into a copy, so it cannot slip into the second request.
        QJsonObject previewRequest = request;
        previewRequest.insert(QStringLiteral("preview"), true);
        auto unpostOrderReply = robAwait(m_s.api.unpostOrder(m_s.session.bearerToken(), previewRequest));
        const QJsonObject preview = co_await unpostOrderReply;
        if (!self)
            co_return;
        const QString reason = robText(preview.value(QStringLiteral("document_reason")));
        const bool canDocuments = preview.value(QStringLiteral("can_documents")).toBool();
        QCoro::Task<std::optional<bool>> asking = unpostQuestion(m_host.hostWidget(), vnal, nalog, reason, canDocuments);
        // The answer has three states: empty means cancelled and nothing further is sent, while
        // false and true are passed to the server as the choice about the documents.
        const std::optional<bool> documents = co_await std::move(asking);
        if (self && documents) {
            m_s.busy = true;
            m_host.redraw();
            request.insert(QStringLiteral("documents"), *documents);
            // Sends back the fin_vnal the preview reported, so the server can compare it with its
            // present state. A missing value is turned into an explicit null, because inserting an
            // undefined value into a QJsonObject leaves the key out altogether.
            request.insert(QStringLiteral("expected_fin_vnal"), preview.value(QStringLiteral("fin_vnal")).isUndefined()
                                                                      ? QJsonValue(QJsonValue::Null)
                                                                      : preview.value(QStringLiteral("fin_vnal")));
            auto unpostOrderReply = robAwait(m_s.api.unpostOrder(m_s.session.bearerToken(), request));
            const QJsonObject done = co_await unpostOrderReply;
            if (self && done.value(QStringLiteral("ok")).toBool()) {
                // The posting refresh is sent only when the reply says the financial part was
                // deleted, and it goes to the kind named in this reply, not in the preview.
                if (done.value(QStringLiteral("financial_deleted")).toBool())
                    ZuvPostingRefresh::committed(zuvDesktopSession(m_s.session), robText(done.value(QStringLiteral("fin_vnal"))), nalog);
                co_await m_host.loadNalozi(vnal, nalog);
            }
        }
    } catch (const std::exception& e) {
        failure = robErrorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        m_s.error = failure;
    m_s.busy = false;
    m_host.redraw();
    m_s.focus[1]->requestFocus();
}

bool RobnoOperations::canOfficializeOrder() const
{
    // The order must be open and still have documents to officialize: 3 of 5 passes, 5 of 5 does
    // not, and neither does an order with no documents.
    const auto order = m_s.selectedNal();
    // While the window itself runs the officialization, the main-operation flag is its own.
    return m_s.canWrite() && !m_s.busy && !m_s.hasMainEditor() && !m_s.loadingNalozi && !m_s.loadingDokumenti && order
           && order->status.trimmed().isEmpty() && order->ozvCount < order->docCount;
}

QCoro::Task<void> RobnoOperations::officializeOrder()
{
    const auto order = m_s.selectedNal();
    if (!order || !m_s.canWrite() || !order->status.trimmed().isEmpty())
        co_return;
    QPointer<RobnoOperations> self(this);
    // The order and the chosen document are held as copies, since the selection can change during
    // the requests and the questions; the final reload returns to these.
    const RobNalog kept = *order;
    const std::optional<RobDokument> keptDocument = m_s.selectedDok();
    // Carries a failure past the closing reload; it is written to the shared state only after
    // that.
    QString pending;
    m_s.busy = true;
    m_host.redraw();
    try {
        // The documents are read from the server and not taken from the list on screen, which may
        // be out of date.
        auto dokumentiNalogaReply = robAwait(m_s.api.dokumentiNaloga(m_s.session.firmId(), m_s.session.displayPosGod(), m_s.session.bearerToken(), kept.vnal, kept.nalog));
        const QList<RobDokument> documents = co_await dokumentiNalogaReply;
        if (!self)
            co_return;
        // Fewer documents than the order's count means some are not visible to this user. With a
        // count of 5 and 4 received, it stops here, before a single one has been processed.
        if (documents.size() < kept.docCount)
            throw AppError(QStringLiteral("Nisu dostupni svi dokumenti naloga. Proverite prava pristupa i osvežite nalog pre grupnog ozvaničenja."));
        QList<RobDokument> open;
        for (const RobDokument& d : documents)
            if (d.status.trimmed().isEmpty())
                open.append(d);
        if (!open.isEmpty()) {
            const QString title = QStringLiteral("Ozvaničenje svih dokumenata u nalogu");
            const QString question = QStringLiteral("Ozvaničiti ") + QString::number(open.size()) + QStringLiteral(" neozvaničenih dokumenata iz naloga ")
                                     + kept.vnal + u'/' + kept.nalog + u'?';
            const bool yes = co_await m_host.confirm(title, question);
            if (!self)
                co_return;
            if (yes) {
                int done = 0;
                QString stopped;
                const QJsonObject expected{{QStringLiteral("VNAL"), kept.vnal}, {QStringLiteral("NALOG"), kept.nalog}};
                // The documents go one by one and the first failure ends the run; those already
                // done stay officialized. If the third of five fails, the report says 2 and names
                // the third, and the last two are not sent.
                for (const RobDokument& d : std::as_const(open)) {
                    try {
                        auto processDocumentReply = robAwait(m_s.api.processDocument(m_s.session.firmId(), m_s.session.displayPosGod(), m_s.session.bearerToken(), d,
                                                                QStringLiteral("OZV"), expected));
                        co_await processDocumentReply;
                    } catch (const std::exception& e) {
                        // Only the text is noted in the handler, and the loop ends after the test
                        // of the object below. C++ does not allow co_await inside a catch block,
                        // so the report has to wait until later.
                        stopped = QStringLiteral("Dokument ") + d.vrsta + u' ' + d.sifoj + u'/' + d.broj + QStringLiteral(": ") + robErrorText(e);
                    }
                    if (!self)
                        co_return;
                    if (!stopped.isEmpty())
                        break;
                    ++done;
                }
                QString report = QStringLiteral("Ozvaničeno dokumenata: ") + QString::number(done) + u'.';
                if (!stopped.isEmpty())
                    report += QStringLiteral("\nObrada je zaustavljena.\n") + stopped;
                const QString reportTitle = QStringLiteral("Ozvaničenje naloga");
                // The confirmation dialog serves as a plain message here, and its answer is not
                // used.
                co_await m_host.confirm(reportTitle, report);
                if (!self)
                    co_return;
                pending = stopped;
            }
        }
    } catch (const std::exception& e) {
        pending = robErrorText(e);
    }
    if (!self)
        co_return;
    // Runs after a failure and after a declined question too, because some documents may have been
    // officialized before the stop and the counters must show it.
    co_await m_host.loadNalozi(kept.vnal, kept.nalog, keptDocument);
    if (!self)
        co_return;
    m_s.busy = false;
    if (!pending.isEmpty())
        m_s.error = pending;
    m_host.redraw();
    m_s.focus[1]->requestFocus();
}

QCoro::Task<void> RobnoOperations::formTrebovanje()
{
    const auto order = m_s.selectedNal();
    const auto doc = m_s.selectedDok();
    if (!m_s.canWrite() || !order || !doc || !order->status.trimmed().isEmpty())
        co_return;
    const auto requisitionChoice = m_host.services().operations.requisitionChoice;
    if (!m_host.given(bool(requisitionChoice), "Automatsko formiranje trebovanja"))
        co_return;
    QPointer<RobnoOperations> self(this);
    // Copied before the dialog opens, so that the requests and the final reload speak of the same
    // order and document whatever is selected later.
    const RobNalog keptOrder = *order;
    const RobDokument keptDocument = *doc;
    QCoro::Task<std::optional<QJsonObject>> asking = requisitionChoice(m_host.hostWidget(), m_s.session, keptDocument);
    const std::optional<QJsonObject> choice = co_await std::move(asking);
    if (!self)
        co_return;
    // Without a choice no request is made, but the reload at the end still runs.
    if (choice) {
        m_s.busy = true;
        m_host.redraw();
        try {
            // The common part of up to three requests: saving the template, the preview and the
            // forming itself. Each works on its own copy, so the revision and the preview flag of
            // one do not reach the next.
            QJsonObject body{{QStringLiteral("firm_id"), m_s.session.firmId()},
                             {QStringLiteral("pos_god"), m_s.session.displayPosGod()},
                             {QStringLiteral("source"), QJsonObject{{QStringLiteral("VNAL"), keptOrder.vnal}, {QStringLiteral("NALOG"), keptOrder.nalog},
                                                                    {QStringLiteral("VRSTA"), keptDocument.vrsta}, {QStringLiteral("SIFOJ"), keptDocument.sifoj},
                                                                    {QStringLiteral("BROJ"), keptDocument.broj}}},
                             {QStringLiteral("single"), choice->value(QStringLiteral("single"))},
                             {QStringLiteral("parameters"), choice->value(QStringLiteral("parameters"))}};
            // The template is saved before the preview. A failure there throws, so neither the
            // preview nor the forming follows.
            if (choice->value(QStringLiteral("save_template")).toBool()) {
                QJsonObject templ = body;
                templ.insert(QStringLiteral("revision"), choice->value(QStringLiteral("revision")));
                auto trebovanjeReply = robAwait(m_s.api.trebovanje(m_s.session.bearerToken(), templ, true));
                co_await trebovanjeReply;
                if (!self)
                    co_return;
            }
            QJsonObject previewBody = body;
            previewBody.insert(QStringLiteral("preview"), true);
            auto trebovanjeReply = robAwait(m_s.api.trebovanje(m_s.session.bearerToken(), previewBody));
            const QJsonObject preview = co_await trebovanjeReply;
            if (!self)
                co_return;
            // Without a list of proposed documents there is nothing to confirm, so the forming is
            // not offered.
            if (!preview.value(QStringLiteral("documents")).isArray())
                throw AppError(QStringLiteral("Server nije vratio predlog dokumenata."));
            QStringList lines{QStringLiteral("Izvornih dokumenata: ") + robText(preview.value(QStringLiteral("source_count"))),
                              QStringLiteral("Formirati sledeće dokumente?")};
            // One line for each proposed document: its type, its warehouse and the number of its
            // items.
            for (const QJsonValue& v : preview.value(QStringLiteral("documents")).toArray()) {
                const QJsonObject d = v.toObject();
                lines.append(robText(d.value(QStringLiteral("vrsta"))) + QStringLiteral(" — magacin ") + robText(d.value(QStringLiteral("sifoj")))
                             + QStringLiteral(", stavki: ") + robText(d.value(QStringLiteral("count"))));
            }
            const QString title = QStringLiteral("Potvrda formiranja");
            const QString question = lines.join(u'\n');
            const bool yes = co_await m_host.confirm(title, question);
            if (!self)
                co_return;
            if (yes) {
                QJsonObject apply = body;
                apply.insert(QStringLiteral("preview"), false);
                // Hands back the token that came with the preview, which ties this request to the
                // proposal the user has just confirmed.
                apply.insert(QStringLiteral("preview_token"), preview.value(QStringLiteral("preview_token")));
                auto trebovanjeReply = robAwait(m_s.api.trebovanje(m_s.session.bearerToken(), apply));
                const QJsonObject formed = co_await trebovanjeReply;
                if (!self)
                    co_return;
                QStringList names{QStringLiteral("Formirani su neozvaničeni dokumenti:")};
                for (const QJsonValue& v : formed.value(QStringLiteral("documents")).toArray()) {
                    const QJsonObject d = v.toObject();
                    names.append(robText(d.value(QStringLiteral("VRSTA"))) + u' ' + robText(d.value(QStringLiteral("SIFOJ"))) + u'/'
                                 + robText(d.value(QStringLiteral("BROJ"))));
                }
                const QString doneTitle = QStringLiteral("Formiranje je završeno");
                const QString doneText = names.join(u'\n');
                co_await m_host.confirm(doneTitle, doneText);
                if (!self)
                    co_return;
            }
        } catch (const std::exception& e) {
            m_s.error = robErrorText(e);
        }
    }
    if (!self)
        co_return;
    // The error text is copied before the reload and put back after it, so a message from the
    // steps above outlasts the loading.
    const QString remembered = m_s.error;
    co_await m_host.loadNalozi(keptOrder.vnal, keptOrder.nalog, keptDocument);
    if (!self)
        co_return;
    m_s.busy = false;
    if (!remembered.isEmpty())
        m_s.error = remembered;
    m_host.redraw();
    m_s.focus[2]->requestFocus();
}

QCoro::Task<void> RobnoOperations::runElectronicCmd(QString letter)
{
    const auto doc = m_s.selectedDok();
    if (!doc)
        co_return;
    const auto electronic = m_host.services().operations.electronic;
    if (!m_host.given(bool(electronic), letter == u"o" ? "eOtpremnica" : "eRačun"))
        co_return;
    QPointer<RobnoOperations> self(this);
    const RobDokument kept = *doc;
    // The electronic and fiscal services get the key under lower-case names, while the balance
    // service gets upper-case ones; the two forms are not interchangeable in a map lookup.
    const QVariantMap key{{QStringLiteral("vrsta"), doc->vrsta}, {QStringLiteral("sifoj"), doc->sifoj}, {QStringLiteral("broj"), doc->broj}};
    QCoro::Task<bool> running = electronic(m_host.hostWidget(), m_s.session, letter, key);
    // The service answers whether it changed something; only then are the documents and counters
    // read again.
    const bool changed = co_await std::move(running);
    if (self && changed)
        co_await m_host.loadDokumenti(kept.vnal, kept.nalog, kept, true);
}

QCoro::Task<void> RobnoOperations::runFiscal()
{
    const auto doc = m_s.selectedDok();
    if (!doc)
        co_return;
    const auto fiscalReceipt = m_host.services().operations.fiscalReceipt;
    if (!m_host.given(bool(fiscalReceipt), "Fiskalni račun"))
        co_return;
    QPointer<RobnoOperations> self(this);
    const RobDokument kept = *doc;
    const QVariantMap key{{QStringLiteral("vrsta"), doc->vrsta}, {QStringLiteral("sifoj"), doc->sifoj}, {QStringLiteral("broj"), doc->broj}};
    QCoro::Task<void> handing = fiscalReceipt(m_host.hostWidget(), m_s.session, key);
    co_await std::move(handing);
    // The receipt service returns no result, so the documents are reloaded in any case. The
    // counters are left alone, since the last argument keeps its default of false.
    if (self)
        co_await m_host.loadDokumenti(kept.vnal, kept.nalog, kept);
}

QCoro::Task<void> RobnoOperations::showPartnerBalance()
{
    const auto doc = m_s.selectedDok();
    if (!doc)
        co_return;
    const auto partnerBalance = m_host.services().operations.partnerBalance;
    if (!m_host.given(bool(partnerBalance), "Uvid u stanje poslovnog partnera"))
        co_return;
    QPointer<RobnoOperations> self(this);
    const QVariantMap source{{QStringLiteral("VRSTA"), doc->vrsta}, {QStringLiteral("SIFOJ"), doc->sifoj}, {QStringLiteral("BROJ"), doc->broj}};
    // The text is kept outside the try because the dialog below has to be awaited, and that is not
    // possible inside a catch block.
    QString failure;
    try {
        QCoro::Task<void> showing = partnerBalance(m_host.hostWidget(), m_s.session, source);
        co_await std::move(showing);
    } catch (const std::exception& e) {
        failure = robErrorText(e);
    }
    if (!self || failure.isEmpty())
        co_return;
    // The factory takes its own copy of the text. Nothing is reloaded on this path, as it only
    // shows a balance.
    QPointer<ZuvDialogSurface> surface = showZuvDialog(m_host.hostWidget(), [failure](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(QStringLiteral("Stanje poslovnog partnera"));
        dialog->setText(failure);
        dialog->setKeyboardActions(true);
        dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Text, true);
        return dialog;
    });
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await std::move(closing);
}

// ---- the panels' menus ----

void RobnoOperations::updateMenus()
{
    // Builds the three panels' actions afresh from the present selection and flags. Each set
    // starts empty and gets an action only where its conditions hold now, so this has to run again
    // whenever the selection, the busy flags or the loads change.
    const auto kind = m_s.selectedVnal();
    const auto order = m_s.selectedNal();
    const auto doc = m_s.selectedDok();
    // The closures below stay with the panels after this method ends, so each tests this pointer
    // before it acts.
    QPointer<RobnoOperations> self(this);
    const bool supervisor = RobnoApp::isSupervisor(m_s.session);
    m_s.panels[0]->setEntries(supervisor ? QStringList{QStringLiteral("Privilegije pristupa")} : QStringList{});
    RobPanelActions kinds;
    if (supervisor)
        kinds.privileges = [self] {
            if (self)
                self->showVnalPrivileges();
        };
    m_s.panels[0]->setActions(kinds);

    RobPanelActions orders;
    if (order && !m_s.inMainOperation && !m_s.busy)
        orders.print = [self] {
            if (self)
                self->m_host.openReports(QStringLiteral("order"));
        };
    // An officialized order is not posted again from here.
    if (kind && order && order->status.trimmed().isEmpty() && m_s.idle() && !m_s.loadingNalozi && m_s.canWrite()) {
        // Captured by value: the action works on the order for which the menu was drawn, even if
        // the selection has moved since.
        const QString vnal = kind->vnal;
        const QString nalog = order->nalog;
        orders.postOrder = [self, vnal, nalog] {
            if (!self)
                return;
            // The service is looked up at the click, not when the menu is built. The last argument
            // is called back by the opener, and the order is then reloaded with its row kept.
            const RobnoApp::PostingOpener open = self->m_host.services().posting;
            if (self->m_host.given(bool(open), "Kontiranje naloga u GLK"))
                open(self->m_host.hostWidget(), self->m_s.session, vnal, nalog, [self, vnal, nalog] {
                    if (self)
                        self->m_host.loadNalozi(vnal, nalog);
                });
        };
    }
    const bool unofficialOrder = order && order->status.trimmed().isEmpty();
    if (kind && order && unofficialOrder && m_s.idle() && m_s.canWrite()) {
        const QString vnal = kind->vnal;
        const QString nalog = order->nalog;
        const QString date = zuvDateOnly(order->datum);
        orders.depreciation = [self, vnal, nalog, date] {
            // The same conditions again: the window may have changed since the menu was drawn.
            if (!self || !self->m_s.idle() || !self->m_s.canWrite())
                return;
            const RobnoApp::DepreciationOpener open = self->m_host.services().depreciation;
            if (self->m_host.given(bool(open), "Obračun amortizacije"))
                open(self->m_host.hostWidget(), self->m_s.session, date, nalog, vnal, [self, vnal, nalog] {
                    if (self)
                        self->m_host.loadNalozi(vnal, nalog);
                });
        };
    }
    if (m_s.canWrite()) {
        // The returned task is not kept. A QCoro task starts at the call and runs on without its
        // handle.
        const auto run = [self](const QString& code) {
            if (self)
                self->orderOperation(code);
        };
        orders.operation = run;
        // The order and its open state are those of the moment the menu was built, while idle() is
        // read when the panel asks. The code makes no difference on this panel.
        orders.operationEnabled = [this, order, unofficialOrder](const QString&) -> std::optional<bool> {
            return order && m_s.idle() && unofficialOrder;
        };
    }
    // The main-operation flag is tested here because canOfficializeOrder leaves it out. The
    // closure calls that method again inside the operation, where the flag is already set; a test
    // of the flag there would block its own run.
    if (!m_s.inMainOperation && canOfficializeOrder())
        orders.officializeAll = [self] {
            if (self)
                self->m_host.mainOperation([self]() -> QCoro::Task<void> {
                    if (self && self->canOfficializeOrder())
                        co_await self->officializeOrder();
                });
        };
    // The same two marks that unpostOrder accepts; an order with another status is not offered the
    // reversal.
    const bool officialized = order && (order->status == u"*" || order->status == u"û");
    if (m_s.canWrite() && m_s.idle() && !m_s.loadingNalozi && officialized)
        orders.unofficializeOrder = [self] {
            if (self)
                self->m_host.mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->unpostOrder();
                });
        };
    // One document with a fiscal-sales id is enough to offer the recapitulation for the whole
    // order.
    const bool fromFiscalSales = std::any_of(m_s.dokumenti.begin(), m_s.dokumenti.end(),
                                             [](const RobDokument& d) { return !d.fiscalSalesId.trimmed().isEmpty(); });
    // While the documents load, the list may still belong to the previous order, so the answer
    // above would not fit this one.
    if (order && fromFiscalSales && !m_s.loadingDokumenti && m_s.idle()) {
        const QString recapVnal = order->vnal.trimmed();
        const QString recapNalog = order->nalog.trimmed();
        orders.fiscalSalesRecap = [self, recapVnal, recapNalog] {
            if (!self)
                return;
            self->m_host.mainOperation([self, recapVnal, recapNalog]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                const RobnoApp::FiscalSalesRecap report = self->m_host.services().fiscalSalesRecap;
                if (!self->m_host.given(bool(report), "Rekapitulacija RI-ZUZ"))
                    co_return;
                QCoro::Task<void> showing = report(self->m_host.hostWidget(), self->m_s.session, recapVnal, recapNalog);
                co_await std::move(showing);
            });
        };
    }
    m_s.panels[1]->setActions(orders);

    RobPanelActions docs;
    if (doc && !m_s.loadingDokumenti && !m_s.busy)
        docs.print = [self] {
            if (self)
                self->m_host.openReports(QStringLiteral("document"));
        };
    // The status is not tested here; processDocument returns quietly when the document is already
    // officialized.
    if (doc && !m_s.busy && m_s.canWrite())
        docs.officializeDocument = [self] {
            if (self)
                self->processDocument(QStringLiteral("OZV"));
        };
    // Mirrors the guard for "REOZV" in processDocument, so the two have to be changed together.
    if (doc && doc->canUnpost && !doc->status.trimmed().isEmpty() && !m_s.busy && m_s.canWrite())
        docs.unofficializeDocument = [self] {
            if (self)
                self->processDocument(QStringLiteral("REOZV"));
        };
    if (m_s.canWrite()) {
        docs.operation = [self](const QString& code) {
            if (self)
                self->orderOperation(code);
        };
        const bool unofficialDocument = doc && doc->status.trimmed().isEmpty();
        // The answer depends on the operation. In an officialized order only copying is allowed.
        // In an open order with an officialized document, copying and moving are allowed and
        // converting is not.
        docs.operationEnabled = [this, doc, unofficialOrder, unofficialDocument](const QString& code) -> std::optional<bool> {
            if (!doc || !m_s.idle())
                return false;
            if (code == u"document_copy")
                return true;
            // Converting changes the document itself; moving writes into both orders.
            return code == u"document_convert" ? unofficialOrder && unofficialDocument : unofficialOrder;
        };
    }
    if (doc && doc->links.value(QStringLiteral("fiscal")).toBool() && !m_s.loadingDokumenti && m_s.idle())
        docs.fiscal = [self] {
            if (self)
                self->m_host.mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->runFiscal();
                });
        };
    // "eRačun" and "eOtpremnica" start the e-invoice and the e-dispatch note of the chosen document.
    for (const auto& [letter, action] : {std::pair{u'e', &RobPanelActions::eInvoice}, std::pair{u'o', &RobPanelActions::eDispatch}}) {
        // The letter does double duty: it names the application right asked of the session and
        // tells runElectronicCmd which service to start. The member pointer picks the action the
        // closure is stored in.
        if (doc && !m_s.loadingDokumenti && m_s.idle() && m_s.session.allowsApplication(QString(letter)))
            docs.*action = [self, letter] {
                if (self)
                    self->m_host.mainOperation([self, letter]() -> QCoro::Task<void> {
                        if (self)
                            co_await self->runElectronicCmd(QString(letter));
                    });
            };
    }
    // Showing the balance changes nothing in the goods records, so the write right is not asked
    // for.
    if (doc && m_s.idle())
        docs.partnerBalance = [self] {
            if (self)
                self->m_host.mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->showPartnerBalance();
                });
        };
    // These conditions are stricter than the guard inside formTrebovanje, which does not test for
    // idleness; inside the main operation such a test would read the operation's own flag.
    if (m_s.canWrite() && doc && unofficialOrder && m_s.idle() && !m_s.loadingDokumenti)
        docs.requisition = [self] {
            if (self)
                self->m_host.mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->formTrebovanje();
                });
        };
    if (m_s.canWrite() && doc && unofficialOrder && m_s.idle() && !m_s.loadingDokumenti)
        docs.storno = [self] {
            if (self)
                self->m_host.mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->formStorno();
                });
        };
    m_s.panels[2]->setActions(docs);
}

void RobnoOperations::showVnalPrivileges()
{
    ZuvVnalPrivilegesDialog::show(m_host.hostWidget(), m_s.session, false, zuvDesktopSession(m_s.session));
}

} // namespace zuv
