/*
 * Keeps the window's three dependent lists in step: the kinds of order, the orders of the chosen
 * kind and the documents of the chosen order. All three live in the shared RobnoState by level 0,
 * 1 and 2; loads and selections change that state, and the host's redraw shows it, with
 * rebuildList turning one level into rows, rights and callbacks. A load clears the levels below it
 * and continues into them, while a selection by the user only clears them and starts a timer.
 * Replies can come late, so every load raises its level's generation counter and drops a reply
 * whose number is no longer current.
 */
#include "goods/robno_lists.h"

#include "goods/robno_app.h"
#include "goods/robno_app_detail.h"
#include "goods/robno_services.h"

#include "goods/rob_main_inline_table.h"
#include "goods/rob_panel.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <algorithm>
#include <QCoro/QCoroFuture>
#include <QDate>
#include <QKeyEvent>
#include <QTimer>

namespace zuv {

using namespace robno_app_detail;

// The host is held by reference and used by callbacks and coroutines long after this call, so it
// must outlive this object.
RobnoLists::RobnoLists(RobnoHost& host, RobnoState& state, QObject* parent)
    : QObject(parent)
    , m_host(host)
    , m_s(state)
{
}

// ---- rows ----

ZuvTableRow RobnoLists::kindRow(const RobVrstaNaloga& v)
{
    return {{"VNAL", v.vnal}, {"NAZIV", v.naziv}, {"VNAL_GLK", v.vnalGlk}};
}

ZuvTableRow RobnoLists::orderRow(const RobNalog& n)
{
    return {{"VNAL", n.vnal}, {"NALOG", n.nalog}, {"DATUM", zuvDateOnly(n.datum)}, {"STATUS", n.status}};
}

ZuvTableRow RobnoLists::documentRow(const RobDokument& d)
{
    // Keys with a leading underscore carry values beside the document's plain fields;
    // "_sefLinked", for one, decides later whether the row may be returned. "_search" joins three
    // fields without a separator, so "01", "OT" and "15" give "01OT15".
    return {{"VNAL", d.vnal},
            {"NALOG", d.nalog},
            {"SIFOJ", d.sifoj},
            {"VRSTA", d.vrsta},
            {"BROJ", d.broj},
            {"SIFPP", d.sifpp},
            {"DATUM", zuvDateOnly(d.datum)},
            {"BRDOK", d.brdok},
            {"STATUS", d.status},
            {"_sefLinked", d.sefLinked},
            {"_fiscalSalesId", d.fiscalSalesId},
            {"_search", d.sifoj + d.vrsta + d.broj},
            {"_eracMark", d.eracMark},
            {"_zevaMark", d.zevaMark},
            {"_fiscalMark", d.fiscalMark},
            {"_fiscalNumber", d.fiscalNumber},
            {"_display_SIFOJ", d.magacinDisplay()},
            {"_display_VRSTA", d.dokument},
            {"_display_SIFPP", d.partnerDisplay()},
            {"_accepted_mag", d.sifoj.trimmed()}};
}

// Builds the starting values of a new row from the current selection, so it is called when the row
// is made and not when the list is built. A missing kind or order gives empty text instead of
// failing.
ZuvTableRow RobnoLists::newRowTemplate(int level) const
{
    const int year = businessYear(m_s.session);
    const QDate today = QDate::currentDate();
    // Today is offered only when it falls in the session's business year. Working in 2024 during
    // 2025 gives 01.01.2024, so the default never leaves the business year.
    const QString defaultDate = (year == today.year() ? today : QDate(year, 1, 1)).toString(QStringLiteral("dd.MM.yyyy"));
    const auto kind = m_s.selectedVnal();
    const auto order = m_s.selectedNal();
    if (level == 0)
        return {{"VNAL", QString()}, {"NAZIV", QString()}, {"VNAL_GLK", QString()}, {"STATUS", QString()}, {"DATUM", defaultDate}};
    if (level == 1) {
        // The next order number is one above the largest listed. Text that is not a number counts
        // as 0, so "3", "A7" and "0012" give "13", without leading zeros, and an empty list gives
        // "1".
        qint64 largest = 0;
        for (const RobNalog& n : m_s.nalozi) {
            bool ok = false;
            const qint64 number = n.nalog.trimmed().toLongLong(&ok);
            largest = qMax(largest, ok ? number : 0);
        }
        return {{"VNAL", kind ? kind->vnal : QString()}, {"NALOG", QString::number(largest + 1)}, {"STATUS", QString()},
                {"DATUM", defaultDate}};
    }
    // A new document starts with its order's date; the default date serves only when no order is
    // selected.
    return {{"VNAL", kind ? kind->vnal : QString()},
            {"NALOG", order ? order->nalog : QString()},
            {"STATUS", QString()},
            {"DATUM", order ? zuvDateOnly(order->datum) : defaultDate}};
}

// ---- drawing ----

int RobnoLists::selectionAfterReload(int level, int count, int preferred) const
{
    // The row the window asks for wins over the grid's append rule (kinds and orders come back
    // sorted, so a new row need not be the last); a deletion keeps its neighbour.
    ZuvTableController* c = m_s.controllers[level];
    // The bound matters when the list came back shorter: row 7 wanted from 5 rows gives index 4.
    // An empty list, a wish of -1 and a pending deletion are left to the controller.
    if (count > 0 && preferred >= 0 && c->pending() != ZuvTableController::Pending::Delete)
        return qBound(0, preferred, count - 1);
    return c->selectionAfterReload(count, preferred);
}

// Works out what the user may do at this level from the state alone and hands the list a complete
// new setup. The rights are fixed at that moment, so a change of flags or selection reaches them
// only through another rebuild.
void RobnoLists::rebuildList(int level)
{
    const auto kind = m_s.selectedVnal();
    const auto order = m_s.selectedNal();
    const auto doc = m_s.selectedDok();
    const bool loadingLevel = level == 0 ? m_s.loadingVrste : level == 1 ? m_s.loadingNalozi : m_s.loadingDokumenti;
    // Only editors in the other lists count. The list being edited keeps its own rights, or a
    // redraw during the edit would take them away from the open row.
    bool otherEditor = false;
    for (int l = 0; l < 3; ++l)
        otherEditor = otherEditor || (l != level && m_s.editing[l]);
    const bool base = !m_s.inMainOperation && !m_s.busy && !loadingLevel && !otherEditor && m_s.canWrite();
    bool canAdd = false, editable = false, canDelete = false;
    if (level == 0) {
        // Kinds are open to supervisors only, and deleting one also needs its orders to have been
        // read and found empty.
        canAdd = base && RobnoApp::isSupervisor(m_s.session);
        editable = canAdd && kind.has_value();
        canDelete = editable && m_s.canDeleteVrsta();
    } else if (level == 1) {
        // A blank status means an open order. A closed one blocks its own editing and deletion but
        // not the adding of another order, and an order with a nonzero ozvCount can be edited but
        // not deleted.
        canAdd = base && kind.has_value();
        editable = canAdd && order && order->status.trimmed().isEmpty();
        canDelete = editable && order->ozvCount == 0;
    } else {
        // Documents follow their order: once it has a status nothing can be added, edited or
        // deleted, whatever the status of the document itself.
        canAdd = base && order && order->status.trimmed().isEmpty();
        editable = canAdd && doc && doc->status.trimmed().isEmpty();
        canDelete = editable;
    }
    RobMainInlineSetup s;
    s.level = level;
    s.controller = m_s.controllers[level];
    s.focusNode = m_s.focus[level];
    s.canAdd = canAdd;
    s.editable = editable;
    s.canDelete = canDelete;
    // The grid keeps these callbacks and may call them after this object is gone, so each one
    // holds a guarded pointer and tests it before use.
    QPointer<RobnoLists> self(this);
    s.newRow = [self, level] { return self ? self->newRowTemplate(level) : ZuvTableRow(); };
    s.onSave = [self, level](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->m_host.saveMainInline(level, stored, edited);
    };
    s.onDelete = [self, level](ZuvTableRow row) -> QCoro::Task<void> {
        if (self)
            co_await self->m_host.deleteMainInline(level, row);
    };
    s.onSelectIndex = [self, level](int index) {
        if (!self)
            return;
        if (level == 0)
            self->selectVrsta(index);
        else if (level == 1)
            self->selectNalog(index);
        else
            self->selectDok(index);
    };
    s.onNavigate = [self, level](int step) {
        if (self)
            self->navigateMain(level, step);
    };
    s.onSelectRow = [self, level](const std::optional<ZuvTableRow>& row) {
        if (!self)
            return;
        // A row that is merely selected is reported here too; only one that is open in the grid
        // counts as being edited.
        const bool editing = row.has_value() && self->m_s.lists[level]->table()->isRowEditing();
        // The draft follows the document row while it is edited and is dropped as soon as the edit
        // ends or no row is reported.
        if (level == 2)
            self->m_documentDraft = editing ? row : std::nullopt;
        if (self->m_s.editing[level] != editing) {
            self->m_s.editing[level] = editing;
            // The redraw waits for the next turn of the event loop, because it would otherwise
            // rebuild the grid from inside the grid's own callback. The flag itself is set at
            // once, so idle() and the selection guards already see it.
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->m_host.redraw();
            });
        }
    };
    s.onKey = [self, level](QKeyEvent* e) -> std::optional<bool> {
        if (!self)
            return std::nullopt;
        return self->m_host.mainKeys(level, e);
    };
    if (level == 0) {
        for (const RobVrstaNaloga& v : m_s.vrste)
            s.rows.append(kindRow(v));
        s.selectedIndex = m_s.vrstaIndex;
    } else if (level == 1) {
        for (const RobNalog& n : m_s.nalozi)
            s.rows.append(orderRow(n));
        s.selectedIndex = m_s.nalogIndex;
        s.scope = kind ? kind->vnal : QString();
    } else {
        for (const RobDokument& d : m_s.dokumenti)
            s.rows.append(documentRow(d));
        // The callback is set only when adding is allowed; new documents then go through the
        // host's addDocument.
        if (canAdd)
            s.onAdd = [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->m_host.addDocument();
            };
        // This callback is no coroutine and cannot await the operation. A QCoro task starts at
        // once and runs on after its handle is dropped.
        s.onOpen = [self] {
            if (self)
                self->m_host.mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->m_host.openDocument();
                });
        };
        s.onFiscalSales = [self](const QString& id) {
            if (self)
                self->openFiscalSales(id);
        };
        s.selectedIndex = m_s.dokIndex;
        // The scope names the parent of the rows: "OTP/2" for the documents of order 2 of kind
        // OTP, and just the kind for orders. It is empty while either is missing.
        s.scope = kind && order ? kind->vnal + u'/' + order->nalog : QString();
        s.orderDate = order ? zuvDateOnly(order->datum) : QString();
        ZuvTableOption one;
        one.label = QStringLiteral("Vrati dokument u kontejner");
        one.rowSpecific = true;
        // The row's own state decides, not the document selected when the list was built: the
        // order must be open to changes (canAdd) and the row linked and not officialized.
        one.enabled = [canAdd](const ZuvTableRow& row) {
            return std::optional<bool>(canAdd && row.value(QStringLiteral("_sefLinked")).toBool() && cell(row, QStringLiteral("STATUS")).isEmpty());
        };
        one.action = [self](ZuvTableRow row) -> QCoro::Task<void> {
            if (!self)
                co_return;
            // The question is asked before the main operation starts, so the window is not held as
            // busy while it waits for an answer. The window may close meanwhile, hence the second
            // test of the pointer.
            const bool yes = co_await self->m_host.confirm(QStringLiteral("Vrati dokument u kontejner"), QStringLiteral("Ukloniti povezani robni dokument?"));
            if (!self || !yes)
                co_return;
            // Named: this compiler destroys a closure handed over inside a co_await twice.
            std::function<QCoro::Task<void>()> returning = [self, row]() -> QCoro::Task<void> {
                if (self)
                    co_await self->m_host.deleteMainInline(2, row, true);
            };
            co_await self->m_host.mainOperation(std::move(returning));
        };
        // Counts the documents that could be returned: linked ones with a blank status. Three
        // linked documents, one of them with a status, count as 2.
        int linked = 0;
        for (const RobDokument& d : m_s.dokumenti)
            linked += d.sefLinked && d.status.trimmed().isEmpty();
        ZuvTableOption all;
        all.label = QStringLiteral("Vrati sva dokumenta u kontejner");
        // Offered, like the return of one, only where it may run: after it, past its own divider.
        all.rowSpecific = true;
        // Returning all is offered from two such documents up; for a single one the row's own
        // option is enough. The answer is the same for every row, as it depends on the order and
        // not on the row.
        const bool allowAll = m_s.canWrite() && order && order->status.trimmed().isEmpty() && linked >= 2;
        all.enabled = [allowAll](const ZuvTableRow&) { return std::optional<bool>(allowAll); };
        all.action = [self](ZuvTableRow) -> QCoro::Task<void> {
            if (self)
                co_await self->m_host.returnAllDocuments();
        };
        s.options = {one, all};
    }
    m_s.lists[level]->build(std::move(s));
}

// Shows the busy marks and names the parents of the lower two lists in their titles, falling back
// to general titles when nothing is selected. The documents panel is also marked busy while the
// window itself is.
void RobnoLists::updateTitles()
{
    const auto kind = m_s.selectedVnal();
    const auto order = m_s.selectedNal();
    m_s.panels[0]->setBusy(m_s.loadingVrste);
    m_s.panels[1]->setBusy(m_s.loadingNalozi);
    m_s.panels[2]->setBusy(m_s.loadingDokumenti || m_s.busy);
    m_s.panels[1]->setTitle(kind ? QStringLiteral("Vrsta naloga: ") + kind->vnal + QStringLiteral(", ") + kind->naziv : QStringLiteral("Nalozi"));
    m_s.panels[2]->setTitle(kind && order ? QStringLiteral("Vrsta naloga ") + kind->vnal + u':' + kind->naziv + QStringLiteral(",   Nalog br. ")
                                              + order->nalog + QStringLiteral(",   Datum: ") + zuvDateOnly(order->datum)
                                        : QStringLiteral("Dokumenti u nalogu"));
}

// ---- loading ----

QCoro::Task<void> RobnoLists::loadVrste(std::optional<QString> keep)
{
    QPointer<RobnoLists> self(this);
    // A timer left running from an earlier selection would start a load for a kind or order that
    // is about to be cleared.
    m_s.vrstaTimer->stop();
    m_s.nalogTimer->stop();
    // Raising the lower counters as well makes order and document replies still on their way
    // outdated, so they cannot fill the lists emptied here. The kinds' own number is kept to
    // compare after the wait: if it was 5 and another load made it 6, this one stops.
    ++m_s.naloziLoad;
    ++m_s.dokumentiLoad;
    const int generation = ++m_s.vrsteLoad;
    m_s.loadingVrste = true;
    m_s.loadingNalozi = false;
    m_s.loadingDokumenti = false;
    m_s.naloziVnal.reset();
    m_s.error.clear();
    m_s.vrste.clear();
    m_s.nalozi.clear();
    m_s.dokumenti.clear();
    m_s.vrstaIndex = m_s.nalogIndex = m_s.dokIndex = -1;
    m_host.redraw();
    try {
        auto vrsteNalogaReply = robAwait(m_s.api.vrsteNaloga(m_s.session.firmId(), m_s.session.displayPosGod(), m_s.session.bearerToken()));
        QList<RobVrstaNaloga> rows = co_await vrsteNalogaReply;
        if (!self || generation != m_s.vrsteLoad)
            co_return;
        // Stays -1 when nothing is to be kept or the kind is no longer there, which leaves the
        // choice to the controller. Codes are compared without surrounding spaces.
        int preferred = -1;
        for (int i = 0; keep && i < rows.size(); ++i) {
            if (rows[i].vnal.trimmed() == keep->trimmed()) {
                preferred = i;
                break;
            }
        }
        m_s.vrste = std::move(rows);
        m_s.vrstaIndex = selectionAfterReload(0, int(m_s.vrste.size()), preferred);
        // Only now, because selectionAfterReload has to see whether the reload follows a deletion.
        m_s.controllers[0]->clearPending();
        m_host.redraw();
        // The kinds are drawn before their orders are fetched, but loadingVrste stays set until
        // the nested loads end. Those loads catch their own errors, so a failure there does not
        // stop the focus request below.
        if (const auto kind = m_s.selectedVnal()) {
            co_await loadNalozi(kind->vnal);
            if (!self)
                co_return;
        }
        m_s.focus[0]->requestFocus();
    } catch (const std::exception& e) {
        if (self && generation == m_s.vrsteLoad)
            m_s.error = robErrorText(e);
    }
    // An overtaken load must leave the flag alone: it now belongs to the newer load, which is
    // still running, or was already cleared by cancelLoads.
    if (self && generation == m_s.vrsteLoad) {
        m_s.loadingVrste = false;
        m_host.redraw();
    }
}

// The arguments are taken by value because they are used after the wait, when the caller's own
// strings may be gone. The kinds and their generation are not touched, so this can run alone or as
// the second step of loadVrste.
QCoro::Task<void> RobnoLists::loadNalozi(QString vnal, std::optional<QString> keep, std::optional<RobDokument> keepDocument)
{
    QPointer<RobnoLists> self(this);
    m_s.vrstaTimer->stop();
    m_s.nalogTimer->stop();
    const int generation = ++m_s.naloziLoad;
    ++m_s.dokumentiLoad;
    m_s.loadingNalozi = true;
    // Unset until the rows arrive, so that canDeleteVrsta does not take a list that is merely
    // empty for now as proof that the kind has no orders.
    m_s.naloziVnal.reset();
    m_s.loadingDokumenti = false;
    m_s.error.clear();
    m_s.nalozi.clear();
    m_s.dokumenti.clear();
    m_s.nalogIndex = m_s.dokIndex = -1;
    m_host.redraw();
    try {
        auto naloziReply = robAwait(m_s.api.nalozi(m_s.session.firmId(), m_s.session.displayPosGod(), m_s.session.bearerToken(), vnal));
        QList<RobNalog> rows = co_await naloziReply;
        if (!self || generation != m_s.naloziLoad)
            co_return;
        int preferred = -1;
        for (int i = 0; keep && i < rows.size(); ++i) {
            if (rows[i].nalog == *keep) {
                preferred = i;
                break;
            }
        }
        m_s.naloziVnal = vnal;
        m_s.nalozi = std::move(rows);
        m_s.nalogIndex = selectionAfterReload(1, int(m_s.nalozi.size()), preferred);
        m_s.controllers[1]->clearPending();
        m_host.redraw();
        if (const auto order = m_s.selectedNal())
            co_await loadDokumenti(vnal, order->nalog, keepDocument);
    } catch (const std::exception& e) {
        if (self && generation == m_s.naloziLoad)
            m_s.error = robErrorText(e);
    }
    if (self && generation == m_s.naloziLoad) {
        m_s.loadingNalozi = false;
        m_host.redraw();
    }
}

// Has two modes. Without keepDocument the list is emptied first; with it the old rows stay visible
// during the reload and the selection returns to the same document, or near its old place if it is
// gone.
QCoro::Task<void> RobnoLists::loadDokumenti(QString vnal, QString nalog, std::optional<RobDokument> keepDocument,
                                          bool refreshCounters)
{
    QPointer<RobnoLists> self(this);
    m_s.nalogTimer->stop();
    // Read before the index may be reset below.
    const int remembered = m_s.dokIndex;
    const int generation = ++m_s.dokumentiLoad;
    m_s.loadingDokumenti = true;
    m_s.error.clear();
    if (!keepDocument) {
        m_s.dokumenti.clear();
        m_s.dokIndex = -1;
    }
    m_host.redraw();
    try {
        auto dokumentiNalogaReply = robAwait(m_s.api.dokumentiNaloga(m_s.session.firmId(), m_s.session.displayPosGod(), m_s.session.bearerToken(), vnal, nalog));
        QList<RobDokument> rows = co_await dokumentiNalogaReply;
        if (!self || generation != m_s.dokumentiLoad)
            co_return;
        int preferred = -1;
        if (keepDocument) {
            for (int i = 0; i < rows.size(); ++i) {
                if (rows[i].sameKey(keepDocument->vrsta, keepDocument->sifoj, keepDocument->broj)) {
                    preferred = i;
                    break;
                }
            }
            // The document is gone, so its old position is used: index 3 with three rows left
            // gives 2. After loadNalozi the remembered index is -1, which gives the first row.
            if (preferred < 0)
                preferred = rows.isEmpty() ? 0 : qBound(0, remembered, int(rows.size()) - 1);
        }
        m_s.dokumenti = std::move(rows);
        m_s.dokIndex = selectionAfterReload(2, int(m_s.dokumenti.size()), preferred);
        m_s.controllers[2]->clearPending();
        m_host.redraw();
        // The documents are already drawn by now, but the list counts as loading until the
        // counters are in too.
        if (refreshCounters)
            co_await refreshOrderCounters(vnal);
    } catch (const std::exception& e) {
        if (self && generation == m_s.dokumentiLoad)
            m_s.error = robErrorText(e);
    }
    if (self && generation == m_s.dokumentiLoad) {
        m_s.loadingDokumenti = false;
        m_host.redraw();
    }
}

// Reads the orders again and replaces the listed ones in place, matched by number. No row is
// added, removed or moved, so nalogIndex stays valid and the documents need no reload.
QCoro::Task<void> RobnoLists::refreshOrderCounters(QString vnal)
{
    QPointer<RobnoLists> self(this);
    // The counter is read, not raised: this refresh must give way to a real load of orders, never
    // cancel one.
    const int generation = m_s.naloziLoad;
    try {
        auto naloziReply = robAwait(m_s.api.nalozi(m_s.session.firmId(), m_s.session.displayPosGod(), m_s.session.bearerToken(), vnal));
        const QList<RobNalog> fresh = co_await naloziReply;
        if (!self || generation != m_s.naloziLoad || m_s.naloziVnal != vnal)
            co_return;
        for (RobNalog& listed : m_s.nalozi) {
            for (const RobNalog& f : fresh) {
                if (f.nalog == listed.nalog)
                    listed = f;
            }
        }
        m_host.redraw();
    } catch (const std::exception& e) {
        // The error ends here, so a failed refresh does not make the document load that awaited it
        // fail. It is reported only while the same orders are still listed.
        if (self && generation == m_s.naloziLoad && m_s.naloziVnal == vnal) {
            m_s.error = QStringLiteral("Brojači naloga nisu osveženi: ") + robErrorText(e);
            m_host.redraw();
        }
    }
}

// Gives up all running and waiting loads at once. Rows already read stay, and with nothing loading
// it returns early, so no message about a cancelled load appears.
void RobnoLists::cancelLoads()
{
    if (!m_s.loading())
        return;
    m_s.vrstaTimer->stop();
    m_s.nalogTimer->stop();
    // A reply that comes after this finds its generation gone and changes nothing.
    ++m_s.vrsteLoad;
    ++m_s.naloziLoad;
    ++m_s.dokumentiLoad;
    m_s.loadingVrste = m_s.loadingNalozi = m_s.loadingDokumenti = false;
    m_s.error = QStringLiteral("Učitavanje je prekinuto. Izaberite vrstu naloga ili nalog da biste učitali ponovo.");
    m_host.redraw();
}

// ---- selection ----

void RobnoLists::selectVrsta(int index)
{
    // An open editor or a running operation holds the selection still, as changing it would clear
    // the lists under them. Choosing the current row again does nothing, so it does not throw away
    // loaded orders.
    if (m_s.hasMainEditor() || m_s.inMainOperation || index < 0 || index >= m_s.vrste.size() || index == m_s.vrstaIndex)
        return;
    m_s.vrstaIndex = index;
    m_s.vrstaTimer->stop();
    m_s.nalogTimer->stop();
    ++m_s.naloziLoad;
    ++m_s.dokumentiLoad;
    // Set although no request has gone out yet, so the wait for the timer already counts as
    // loading and the empty list is not taken for a result.
    m_s.loadingNalozi = true;
    m_s.loadingDokumenti = false;
    m_s.naloziVnal.reset();
    m_s.nalozi.clear();
    m_s.dokumenti.clear();
    m_s.nalogIndex = m_s.dokIndex = -1;
    m_host.redraw();
    // Each selection stops and restarts the timer, so stepping quickly through the kinds does not
    // start a load for every kind passed.
    m_s.vrstaTimer->start();
}

void RobnoLists::selectNalog(int index)
{
    // The same guards as for kinds; here only the documents are dropped, and the orders and their
    // generation stay as they are.
    if (m_s.hasMainEditor() || m_s.inMainOperation || index < 0 || index >= m_s.nalozi.size() || index == m_s.nalogIndex)
        return;
    m_s.nalogIndex = index;
    m_s.nalogTimer->stop();
    ++m_s.dokumentiLoad;
    m_s.loadingDokumenti = true;
    m_s.dokumenti.clear();
    m_s.dokIndex = -1;
    m_host.redraw();
    if (m_s.selectedVnal())
        m_s.nalogTimer->start();
}

void RobnoLists::selectDok(int index)
{
    if (m_s.hasMainEditor() || m_s.inMainOperation || index < 0 || index >= m_s.dokumenti.size() || index == m_s.dokIndex)
        return;
    m_s.dokIndex = index;
    // No list depends on the document, so nothing is loaded and the lists are not rebuilt.
    m_host.updatePanels();
}

void RobnoLists::navigateMain(int level, int step)
{
    // Moves the focus only: a step of 1 from the orders goes to the documents, and a step past the
    // first or last list is ignored.
    const int target = level + step;
    if (target >= 0 && target <= 2)
        m_s.focus[target]->requestFocus();
}

void RobnoLists::openFiscalSales(const QString& id)
{
    auto open = m_host.services().fiscalSalesDocument;
    if (!m_host.given(bool(open), "SEF"))
        return;
    // Everything is passed as parameters, which the coroutine keeps in its own frame. Captures
    // would live in the closure, and that is gone at the end of this statement while the coroutine
    // may still be waiting.
    [](QPointer<RobnoLists> self, decltype(open) open, QString id) -> QCoro::Task<void> {
        QString failure;
        try {
            QCoro::Task<void> showing = open(self->m_host.hostWidget(), self->m_s.session, id);
            co_await std::move(showing);
        } catch (const std::exception& e) {
            failure = robErrorText(e);
        }
        // The window may have closed while the document was shown, so the failure is reported only
        // if this object still exists.
        if (self && !failure.isEmpty())
            self->m_host.showNotice(failure);
    }(QPointer<RobnoLists>(this), std::move(open), id);
}

} // namespace zuv
