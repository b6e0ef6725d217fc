/*
 * Shows the prepared invoice drafts in a grid and lets the user check them, change their CRF mark,
 * open one, send the checked ones to SEF or delete them. The page's shared state carries the busy
 * flag and the status text; a change here is followed by a redraw through the host, which comes
 * back to redraw() and refills the grid. load() replaces the list and carries the checks over by
 * file name. Sending and deleting both begin with startRun(), which raises the busy flag and hands
 * out copies of the checked drafts, and drop() removes each finished draft. The long operations
 * are coroutines, so after a wait they test a guarded pointer to the tab before touching its
 * members.
 */
#include "erac/window/erac_prepared_tab.h"

#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_send_result.h"
#include "erac/window/erac_window_support.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_table_check_cell.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_config.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_focus_keeper.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QProgressBar>
#include <QPainter>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace zuv {

using namespace erac_window;

namespace {

// Handed out by reference so that setRefreshInterval() can replace the value in place; 15000 is a
// refresh every 15 seconds.
int& refreshInterval()
{
    static int milliseconds = 15000;
    return milliseconds;
}

} // namespace

// A tab reads the interval once, in its constructor, so a replacement reaches only tabs made after
// this call; a running timer keeps its old pace.
ZuvScopedOverride EracPreparedTab::setRefreshInterval(int milliseconds)
{
    return ZuvScopedOverride::replace(refreshInterval(), milliseconds);
}

// The state and the host are kept as references, so both must outlive the tab. The page widget is
// the parent and is also remembered separately, since menus and dialogs are opened over the page
// and not over the tab.
EracPreparedTab::EracPreparedTab(EracPageState& state, EracPageHost& host, QString focusXml, QWidget* page)
    : QWidget(page)
    , m_state(state)
    , m_host(host)
    , m_page(page)
    , m_focusXml(std::move(focusXml))
{
    auto* prepared = new QVBoxLayout(this);
    prepared->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("eracPreparedTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight:bold;color:#1565C0;"));
    zuvSetDesignFont(m_title, 18);
    titleRow->addWidget(m_title, 1);
    m_busyMark = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, this);
    m_busyMark->setObjectName(QStringLiteral("eracPreparedBusy"));
    m_busyMark->setIndicatorSize(18);
    titleRow->addWidget(m_busyMark);
    m_refreshButton = new QPushButton(zuvIcon(ZuvIcon::Refresh), QStringLiteral("Osveži"), this);
    m_refreshButton->setObjectName(QStringLiteral("eracPreparedRefresh"));
    // A QCoro task starts at once and runs on when its returned object is dropped, so the slots
    // here can start load(), sendChecked() and deleteChecked() without keeping anything.
    connect(m_refreshButton, &QPushButton::clicked, this, [this] { load(); });
    titleRow->addWidget(m_refreshButton);
    prepared->addLayout(titleRow);
    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("eracPreparedGrid"));
    prepared->addWidget(m_grid, 1);
    // A child of the grid and in no layout, so it lies over the table; fillGrid() decides when it
    // shows and gives it its place.
    m_empty = new QLabel(QStringLiteral("Nema pripremljenih dokumenata za slanje."), m_grid);
    m_empty->setObjectName(QStringLiteral("eracPreparedEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->hide();
    // One box lives as long as the tab and is handed to each new table configuration as the header
    // of the check column.
    m_checkAll = new QCheckBox(m_grid);
    m_checkAll->setObjectName(QStringLiteral("eracPreparedCheckAll"));
    m_checkAll->setFocusPolicy(Qt::NoFocus);
    // Bound to clicked and not to toggled: fillGrid() sets the box from the list, and toggled
    // would turn that into another toggleAll().
    connect(m_checkAll, &QCheckBox::clicked, this, [this] { toggleAll(); });
    auto* bottom = new QHBoxLayout();
    m_sendButton = new QPushButton(zuvIcon(ZuvIcon::Send), QStringLiteral("Pošalji na SEF"), this);
    m_sendButton->setObjectName(QStringLiteral("eracPreparedSend"));
    // The page's main action stands out, filled.
    setButtonLook(m_sendButton, EracButtonLook::Filled);
    connect(m_sendButton, &QPushButton::clicked, this, [this] { sendChecked(); });
    m_deleteButton = new QPushButton(zuvIcon(ZuvIcon::Delete), QStringLiteral("Obriši"), this);
    m_deleteButton->setObjectName(QStringLiteral("eracPreparedDelete"));
    connect(m_deleteButton, &QPushButton::clicked, this, [this] { deleteChecked(); });
    auto* leave = new QPushButton(zuvIcon(ZuvIcon::Exit), QStringLiteral("Izlaz"), this);
    leave->setObjectName(QStringLiteral("eracPreparedExit"));
    connect(leave, &QPushButton::clicked, this, &EracPreparedTab::exitRequested);
    bottom->addWidget(m_sendButton);
    bottom->addWidget(m_deleteButton);
    bottom->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("Razmak: označi   Enter: pregled   Ctrl+D / Ctrl+N: CRF Da / Ne"), this);
    bottom->addWidget(hint);
    bottom->addWidget(leave);
    prepared->addLayout(bottom);
    // Small, at most two lines; a longer text is cut with an ellipsis (its tooltip has it whole).
    m_status = new ZuvElidedLabel(QString(), this);
    m_status->setMaximumLines(2);
    zuvSetDesignFont(m_status, 12);
    m_status->setObjectName(QStringLiteral("eracPreparedStatus"));
    prepared->addWidget(m_status);
    // The list follows what the legacy programs prepare meanwhile; the document lists have the
    // replication for that.
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(refreshInterval());
    // A tick that meets another tab, a busy page or an open CRF menu is skipped and not queued;
    // the next one comes a full interval later. Loading during a send or delete would clear the
    // busy flag that the run relies on.
    connect(m_refreshTimer, &QTimer::timeout, this, [this] {
        if (m_host.tab() == EracPageHost::Prepared && !m_state.busy && !m_crfMenuOpen)
            load();
    });
    m_refreshTimer->start();
}

// The buttons and the status follow the state even while another tab is shown, but the grid is
// rebuilt only when this one is. The grid's rows can therefore be older than m_prepared while the
// tab is hidden.
void EracPreparedTab::redraw(bool shown)
{
    m_status->setText(m_state.status);
    m_status->setVisible(!m_state.status.isEmpty() && shown);
    const bool anyChecked = !m_checked.isEmpty();
    const bool writable = !m_state.session.firmReadOnly;
    m_refreshButton->setEnabled(!m_state.busy);
    m_busyMark->setRunning(m_state.busy);
    // Sending needs the server's confirmation from load() as well as a writable firm and a checked
    // draft; deleting needs only the last two.
    m_sendButton->setEnabled(!m_state.busy && m_sendingEnabled && writable && anyChecked);
    m_deleteButton->setEnabled(!m_state.busy && writable && anyChecked);
    if (shown)
        fillGrid();
}

// ---- the list ----

QCoro::Task<void> EracPreparedTab::load()
{
    // A CRF menu that is open keeps its row; a load already running is enough.
    if (m_crfMenuOpen || m_loading)
        co_return;
    // The tab can be destroyed while a request is awaited. The coroutine still resumes then, with
    // `this` dangling, so each wait is followed by a test of this pointer before a member is used.
    QPointer<EracPreparedTab> self(this);
    m_loading = true;
    // Holds only a failure to read the list, apart from the status text, which later steps
    // overwrite; sendChecked() reads it to add the failure to its report.
    m_failure.clear();
    // The reload greys the tab's buttons; the user's place comes back afterwards.
    ZuvFocusKeeper keys(this);
    m_state.busy = true;
    m_state.status.clear();
    m_host.redraw();
    try {
        QCoro::Task<QList<EracPreparedRow>> reading = m_state.repository.preparedRows();
        QList<EracPreparedRow> rows = co_await reading;
        if (!self)
            co_return;
        m_prepared = std::move(rows);
        // Checks are kept by file name, so they survive a changed order. With a.xml and b.xml
        // checked and a reload that lists b.xml and c.xml, only b.xml stays checked. A name left
        // behind would keep the send and delete buttons enabled with nothing to act on.
        QSet<QString> still;
        for (const EracPreparedRow& r : m_prepared)
            if (m_checked.contains(r.fileName))
                still.insert(r.fileName);
        m_checked = still;
        // Keeps the cursor inside a list that became shorter: at index 4 with three drafts left it
        // moves to 2. An empty list gives 0, because the inner max stops the upper bound from
        // becoming -1, which std::clamp does not allow.
        m_current = std::clamp(m_current, 0, std::max(0, int(m_prepared.size()) - 1));
        // The draft a legacy prompt named is looked for until it is listed, then never again.
        if (!m_focusXml.isEmpty() && m_host.tab() == EracPageHost::Prepared)
            for (int i = 0; i < m_prepared.size(); ++i)
                if (m_prepared[i].fileName.compare(m_focusXml, Qt::CaseInsensitive) == 0) {
                    m_current = i;
                    m_focusXml.clear();
                    break;
                }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_failure = e.message();
        m_state.status = QStringLiteral("Greška pri učitavanju pripremljenih dokumenata: ") + e.message();
    }
    // Asked even when the list could not be read, since it is a separate answer. The notice about
    // unavailable sending is written only over an empty status, so it does not hide a reading
    // error; a failure of this question does replace the text, while m_failure still holds the
    // first one.
    try {
        QCoro::Task<bool> asking = m_state.repository.preparedSendingEnabled();
        const bool enabled = co_await asking;
        if (!self)
            co_return;
        m_sendingEnabled = enabled;
        if (!enabled && m_state.status.isEmpty())
            m_state.status = QStringLiteral("Pregled je dostupan; API nije potvrdio mogućnost slanja.");
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_state.status = QStringLiteral("Provera slanja nije uspela: ") + e.message();
    }
    // Both flags go down before the redraw, which enables the buttons again; the focus is restored
    // last because a disabled widget cannot take it.
    m_loading = false;
    m_state.busy = false;
    m_host.redraw();
    keys.restore();
}

// Takes the mark as given, without looking at the draft; the grid's handlers test that the draft
// is readable before they call it.
void EracPreparedTab::setChecked(const QString& fileName, bool checked)
{
    if (checked)
        m_checked.insert(fileName);
    else
        m_checked.remove(fileName);
    m_host.redraw();
}

// Decides from the list and not from the box's own tick. With three readable drafts of which two
// are checked, the first call checks all three and the next one clears them.
void EracPreparedTab::toggleAll()
{
    if (m_state.busy)
        return;
    const bool all = allChecked();
    m_checked.clear();
    // A draft that cannot be read is never sent or deleted, so it is never checked either.
    if (!all)
        for (const EracPreparedRow& r : std::as_const(m_prepared))
            if (r.readable)
                m_checked.insert(r.fileName);
    m_host.redraw();
}

// An index outside the list is ignored, so the cursor stays where it was.
void EracPreparedTab::setCurrent(int index)
{
    if (index < 0 || index >= m_prepared.size())
        return;
    m_current = index;
    m_host.redraw();
}

// True when as many listed drafts are checked as can be read. The test for more than zero keeps
// the header box unticked on an empty list, where 0 would equal 0.
bool EracPreparedTab::allChecked() const
{
    qsizetype readable = 0;
    for (const EracPreparedRow& r : m_prepared)
        readable += r.readable ? 1 : 0;
    return readable > 0 && checkedRows().size() == readable;
}

// Goes through the list and not through the set, so a run takes the drafts in the order the grid
// shows them.
QList<EracPreparedRow> EracPreparedTab::checkedRows() const
{
    QList<EracPreparedRow> checked;
    for (const EracPreparedRow& r : m_prepared)
        if (m_checked.contains(r.fileName))
            checked.append(r);
    return checked;
}

// Returns copies, so a run can walk its drafts while drop() shortens m_prepared. The busy flag is
// raised only when something is checked; a caller that gets a non-empty list must lower it again,
// while an empty result needs no cleaning up.
QList<EracPreparedRow> EracPreparedTab::startRun()
{
    const QList<EracPreparedRow> checked = checkedRows();
    if (!checked.isEmpty()) {
        m_state.busy = true;
        m_host.redraw();
    }
    return checked;
}

// Removes the check together with the row, so the buttons do not stay enabled for a draft that is
// gone.
void EracPreparedTab::drop(const QString& fileName)
{
    m_checked.remove(fileName);
    m_prepared.removeIf([&](const EracPreparedRow& r) { return r.fileName == fileName; });
    m_host.redraw();
}

// Builds the whole table anew from m_prepared. Each row carries its position as "index", and the
// handlers use it to look the draft up again when they run. They use QList::value, which returns a
// default draft for a position past the end, as a grid left over from before a change could ask
// for.
void EracPreparedTab::fillGrid()
{
    m_title->setText(QStringLiteral("Slanje dokumenata: (br.stavki: %1)").arg(m_prepared.size()));
    m_checkAll->setChecked(allChecked());
    m_checkAll->setEnabled(!m_state.busy);
    ZuvTableConfig config;
    ZuvTableColumn check = gridColumn("izbor", QString(), 44);
    check.header = m_checkAll;
    QPointer<EracPreparedTab> self(this);
    // Each readable draft's own check box, greyed while busy; a click turns it.
    const ZuvTableCellPainter box = zuvCheckBoxCell(
        m_grid, [](const ZuvTableRow& row) { return row.value(QStringLiteral("izbor")).toBool(); },
        [self](const ZuvTableRow&) { return self && !self->m_state.busy; });
    check.cellPainter = [self, box](QPainter* painter, const QRect& cell, const ZuvTableRow& row) {
        // A draft that cannot be read offers no box.
        if (self && self->m_prepared.value(row.value(QStringLiteral("index")).toInt()).readable)
            box(painter, cell, row);
    };
    check.onTap = [self](const ZuvTableRow& row) {
        const int index = row.value(QStringLiteral("index")).toInt();
        // After the grid has finished with the click: the change rebuilds it.
        QTimer::singleShot(0, self, [self, index] {
            if (!self || self->m_state.busy)
                return;
            // Looked up only now, with the busy flag tested again, because the list or the flag
            // may have changed between the click and this deferred call.
            const EracPreparedRow r = self->m_prepared.value(index);
            if (r.readable)
                self->setChecked(r.fileName, !self->m_checked.contains(r.fileName));
        });
    };
    ZuvTableColumn crf = gridColumn("crf", QStringLiteral("CRF"), 70);
    crf.align = Qt::AlignCenter;
    // The cell opens the CRF choice: it carries the drop-down mark.
    crf.cellMark = [](const ZuvTableRow& row) {
        // An unreadable draft's row has no choice to open.
        return row.contains(QStringLiteral("crf")) ? std::optional<ZuvIcon>(ZuvIcon::ArrowDropDown) : std::nullopt;
    };
    crf.cellMarkAtEnd = true;
    crf.tooltip = [self](const ZuvTableRow& row) -> std::optional<QString> {
        if (!self)
            return std::nullopt;
        const int index = row.value(QStringLiteral("index")).toInt();
        const bool available = !self->m_prepared.value(index).jbkjs.trimmed().isEmpty();
        return available ? QStringLiteral("Izaberite Da, Ne ili ? nedefinisano") : QStringLiteral("CRF nije dostupan za izmenu");
    };
    // A cell that cannot be changed now shows its value greyed.
    crf.richText = [self](const ZuvTableRow& row) -> std::optional<ZuvTextSpans> {
        // The table can outlast the moment of its building, so its callbacks hold a guarded
        // pointer to the tab and fall back to no answer when it is gone.
        if (!self)
            return std::nullopt;
        const EracPreparedRow r = self->m_prepared.value(row.value(QStringLiteral("index")).toInt());
        const bool enabled = !self->m_state.busy && !self->m_state.session.firmReadOnly && !r.jbkjs.trimmed().isEmpty();
        if (enabled || !r.readable)
            return std::nullopt;
        ZuvTextSpan span{row.value(QStringLiteral("crf")).toString(), {}};
        span.style.color = QColor(0x9e, 0x9e, 0x9e);
        return ZuvTextSpans{span};
    };
    crf.onTap = [self](const ZuvTableRow& row) {
        if (self)
            self->openCrfMenu(row.value(QStringLiteral("index")).toInt());
    };
    config.columns = {check, gridColumn("broj", QStringLiteral("Broj dokumenta"), 165), gridColumn("predmet", QStringLiteral("Predmet"), 155), crf,
        gridColumn("datum", QStringLiteral("Datum prometa"), 115), gridColumn("kupac", QStringLiteral("PIB, kupac"), 250),
        gridColumn("mesto", QStringLiteral("Mesto"), 125), gridColumn("iznos", QStringLiteral("Iznos"), 117, true)};
    config.rowActions = {};
    config.rowHeight = 34;
    config.headerHeight = 36;
    config.wholeRows = true;
    QList<ZuvTableRow> rows;
    for (int i = 0; i < m_prepared.size(); ++i) {
        const EracPreparedRow& r = m_prepared[i];
        if (!r.readable) {
            // The file name stands in for the missing number and the reading error goes under the
            // place column. The "crf" key is left out on purpose: its absence is what cellMark
            // tests to omit the drop-down mark.
            rows.append(ZuvTableRow{{QStringLiteral("index"), i}, {QStringLiteral("izbor"), QVariant()},
                {QStringLiteral("broj"), r.fileName}, {QStringLiteral("kupac"), QStringLiteral("Neispravan XML")},
                {QStringLiteral("mesto"), r.error}});
            continue;
        }
        const bool available = !r.jbkjs.trimmed().isEmpty();
        // CRF shows a question mark in two cases: the draft has no jbkjs, or its value is
        // undefined. The amount prefers the draft's own text and is formatted from the number only
        // when that text is empty.
        rows.append(ZuvTableRow{{QStringLiteral("index"), i},
            {QStringLiteral("izbor"), m_checked.contains(r.fileName)},
            {QStringLiteral("broj"), r.number}, {QStringLiteral("predmet"), r.subject()},
            {QStringLiteral("crf"), available && !crfValue(r.crf).isEmpty() ? crfLabel(r.crf) : QStringLiteral("?")},
            {QStringLiteral("datum"), r.supplyDate}, {QStringLiteral("kupac"), r.partnerDisplay()}, {QStringLiteral("mesto"), r.place},
            {QStringLiteral("iznos"), r.payableText.isEmpty() ? ubl::money(r.payableAmount, r.currency) : r.payableText}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = m_current;
    // Only remembers the position. A redraw here would rebuild the table in the middle of its own
    // selection change; the next build takes the position back through selectedIndex.
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->m_current = index;
    };
    // Space checks or unchecks the current draft; Enter opens it; Ctrl+D and Ctrl+N choose its CRF.
    params.onMark = [self](int index) {
        if (!self || self->m_state.busy)
            return;
        self->m_current = index;
        const EracPreparedRow row = self->m_prepared.value(index);
        if (row.readable)
            self->setChecked(row.fileName, !self->m_checked.contains(row.fileName));
    };
    params.onActivate = [self](int index) {
        if (!self || self->m_state.busy)
            return;
        self->m_current = index;
        self->openDraft(index);
    };
    // The modifiers must be exactly Ctrl, so Ctrl+Shift+D is not taken. The change applies to
    // m_current, which onSelectionChanged keeps in step with the grid.
    params.onKey = [self](QKeyEvent* event) -> std::optional<bool> {
        if (!self || self->m_state.busy || event->modifiers() != Qt::ControlModifier)
            return std::nullopt;
        if (event->key() == Qt::Key_D || event->key() == Qt::Key_N) {
            self->setCrf(event->key() == Qt::Key_D ? QStringLiteral("D") : QStringLiteral("N"));
            return true;
        }
        return std::nullopt;
    };
    m_grid->build(std::move(rows), config, std::move(params));
    // Hidden while busy, so that an empty list is not reported before the reading has ended. The
    // text starts 40 pixels down, which leaves the 36 pixel header uncovered.
    m_empty->setVisible(m_prepared.isEmpty() && !m_state.busy);
    if (m_empty->isVisible())
        m_empty->setGeometry(m_grid->rect().adjusted(0, 40, 0, 0));
}

// The value is "D", "N" or empty for undefined, and is taken by value because the coroutine
// outlives the caller's expression. The size test also covers an empty list, where m_current is 0
// but names no draft.
QCoro::Task<void> EracPreparedTab::setCrf(QString crf)
{
    if (m_state.busy || m_current >= m_prepared.size())
        co_return;
    QPointer<EracPreparedTab> self(this);
    const EracPreparedRow row = m_prepared.value(m_current);
    try {
        QCoro::Task<EracPreparedRow> changing = m_state.repository.updatePreparedCrf(row, crf);
        const EracPreparedRow changed = co_await changing;
        if (!self)
            co_return;
        // Found again by file name, not by position, since a reload may have replaced the list
        // during the wait. If the draft is no longer listed, nothing is changed.
        for (EracPreparedRow& r : m_prepared)
            if (r.fileName == changed.fileName)
                r = changed;
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_host.showMessage(QStringLiteral("CRF nije izmenjen: ") + e.message());
    }
    m_host.redraw();
}

// Offers the three choices for one draft and passes the chosen one to setCrf(), which works on
// m_current; the cursor is therefore moved to this row first.
QCoro::Task<void> EracPreparedTab::openCrfMenu(int index)
{
    const EracPreparedRow row = m_prepared.value(index);
    if (m_state.busy || m_crfMenuOpen || m_state.session.firmReadOnly || !row.readable || row.jbkjs.trimmed().isEmpty())
        co_return;
    QPointer<EracPreparedTab> self(this);
    m_current = index;
    // Stays set until the change is stored, not just until the menu closes. It holds back the
    // timer, load() and sendChecked(), so the list is not replaced under the row being changed.
    m_crfMenuOpen = true;
    auto* menu = new QMenu(m_page);
    menu->setObjectName(QStringLiteral("eracCrfMenu"));
    const QString current = crfValue(row.crf);
    for (const auto& [label, value] : {std::pair{QStringLiteral("Da"), QStringLiteral("D")}, std::pair{QStringLiteral("Ne"), QStringLiteral("N")},
             std::pair{QStringLiteral("? nedefinisano"), QString()}}) {
        QAction* action = menu->addAction(label);
        action->setData(value);
        action->setCheckable(true);
        action->setChecked(value == current);
    }
    // The menu opens beside the cursor's row without blocking: its answer comes as a signal.
    auto chosen = std::make_shared<std::optional<QString>>();
    connect(menu, &QMenu::triggered, menu, [chosen](QAction* a) { *chosen = a->data().toString(); });
    // For the row at index 2 the menu opens 40 + 34 * 2 = 108 pixels below the grid's top; the 34
    // has to match the row height set in fillGrid().
    menu->popup(m_grid->mapToGlobal(QPoint(m_grid->width() / 3, 40 + 34 * index)));
    co_await qCoro(menu, &QMenu::aboutToHide);
    // The chosen entry is reported after the menu has hidden.
    co_await pause(0);
    if (!self)
        co_return;
    menu->deleteLater();
    // Tests whether an entry was picked, not whether its text is empty, so that choosing undefined
    // also reaches setCrf().
    if (*chosen) {
        QCoro::Task<void> changing = setCrf(**chosen);
        co_await changing;
    }
    if (!self)
        co_return;
    m_crfMenuOpen = false;
    m_host.redraw();
}

QCoro::Task<void> EracPreparedTab::openDraft(int index)
{
    const EracPreparedRow row = m_prepared.value(index);
    if (!row.readable)
        co_return;
    QPointer<EracPreparedTab> self(this);
    // A copy, because the dialog and the callback for the original XML use it after the wait, when
    // the tab and the page's state may be gone.
    const EracRepository repository = m_state.repository;
    // Filled by the catch and shown once after it, so a failed request, an unreadable file and an
    // error from the dialog end in the same notice.
    QString failure;
    try {
        QCoro::Task<EracDetail> reading = repository.preparedDetail(row);
        EracDetail detail = co_await reading;
        if (!self)
            co_return;
        // The file the list was read from: the copy without the attached files, as the list's copy
        // of a sent invoice is.
        QFile listed(row.file);
        if (!listed.open(QIODevice::ReadOnly))
            throw AppError(QStringLiteral("Fajl %1 ne može da se pročita: %2").arg(row.file, listed.errorString()));
        EracPreparedView view;
        view.xml = listed.readAll();
        view.originalXml = [repository, row]() { return repository.preparedOriginalXmlBytes(row); };
        // Copied out before the next line moves the detail into the view, as the dialog needs
        // both.
        const EracRow shown = detail.row;
        view.detail = std::move(detail);
        QCoro::Task<bool> showing = showEracDetailDialog(m_page, repository, shown, std::move(view));
        co_await showing;
    } catch (const AppError& e) {
        failure = e.message();
    }
    if (self && !failure.isEmpty())
        m_host.showMessage(QStringLiteral("Ne mogu da otvorim pripremljeni XML: ") + failure);
}

namespace {

QString preparedLabel(const EracPreparedRow& row)
{
    return row.number.isEmpty() ? row.fileName : row.number;
}

// The progress of a send: the draft going, a bar and "done / total"; no action, it closes itself.
struct EracSendProgress
{
    // Guarded pointers, since the dialog's widgets belong to the dialog and may be deleted while
    // drafts are still being sent; updates then simply do nothing.
    QPointer<ZuvDialogSurface> surface;
    QPointer<QLabel> text;
    QPointer<QProgressBar> bar;
    QPointer<QLabel> counter;
    int total = 0;

    void showDone(int done) const
    {
        if (counter)
            counter->setText(QStringLiteral("%1 / %2").arg(done).arg(total));
        if (bar)
            bar->setValue(done);
    }
};

EracSendProgress openSendProgress(QWidget* page, int total)
{
    EracSendProgress progress;
    progress.total = total;
    // The builder fills `progress` by reference to a local variable, so it has to run before this
    // function returns; sendChecked() uses the label right afterwards.
    progress.surface = zuvParentDialogRoute(page, [&](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSendProgress"));
        dialog->setTitle(QStringLiteral("Slanje na SEF"));
        // On the desktop the dialog keeps its designed width of 410 logical pixels.
        auto* content = new QWidget();
        content->setMinimumWidth(410);
        auto* column = new QVBoxLayout(content);
        column->setContentsMargins(0, 0, 0, 0);
        auto* label = new QLabel(QStringLiteral("Priprema slanja..."), content);
        label->setObjectName(QStringLiteral("eracSendProgressText"));
        auto* bar = new QProgressBar(content);
        bar->setObjectName(QStringLiteral("eracSendProgressBar"));
        // The total is at least 1 here, because sendChecked() stops on an empty selection; a range
        // of 0 to 0 would turn the bar into an endless busy indicator.
        bar->setRange(0, total);
        bar->setValue(0);
        bar->setTextVisible(false);
        auto* counter = new QLabel(QStringLiteral("0 / %1").arg(total), content);
        counter->setObjectName(QStringLiteral("eracSendProgressCounter"));
        column->addWidget(label);
        column->addWidget(bar);
        column->addWidget(counter, 0, Qt::AlignRight);
        dialog->setContent(content);
        progress.text = label;
        progress.bar = bar;
        progress.counter = counter;
        return dialog;
    }, false);
    return progress;
}

} // namespace

// Sends the checked drafts one after another, then reloads the drafts, pulls the sent documents
// and shows one report. The conditions are tested here again because the call need not come from
// an enabled button.
QCoro::Task<void> EracPreparedTab::sendChecked()
{
    if (!m_sendingEnabled || m_state.session.firmReadOnly || m_state.busy || m_crfMenuOpen)
        co_return;
    const QList<EracPreparedRow> checked = startRun();
    if (checked.isEmpty())
        co_return;
    QPointer<EracPreparedTab> self(this);
    const EracSendProgress progress = openSendProgress(m_page, int(checked.size()));
    // The dialog is on screen before the first draft goes.
    QCoro::Task<void> painting = afterPainted(progress.text.data());
    co_await painting;
    if (!self)
        co_return;
    QStringList results;
    QStringList warnings;
    int accepted = 0;
    int done = 0;
    for (const EracPreparedRow& row : checked) {
        const QString label = preparedLabel(row);
        if (progress.text)
            progress.text->setText(QStringLiteral("Slanje: ") + label);
        // A failure is noted and the run goes on with the next draft. The failed one is not
        // dropped, so it keeps its check if the reload still lists it and can be sent again.
        try {
            QCoro::Task<QJsonObject> sending = m_state.repository.sendPrepared(row);
            const QJsonObject reply = co_await sending;
            ++accepted;
            results.append(label + QStringLiteral(" — prihvaćen na SEF-u, ID: ") + reply.value(QStringLiteral("invoice_id")).toString());
            for (const QJsonValue& w : reply.value(QStringLiteral("warnings")).toArray())
                warnings.append(label + QStringLiteral(": ") + w.toString());
            // Removed at once and not left to the reload: should the reload fail, an accepted
            // draft is still no longer offered for sending.
            if (self)
                drop(row.fileName);
        } catch (const AppError& e) {
            results.append(label + QStringLiteral(" — slanje nije potvrđeno: ") + e.message());
        }
        ++done;
        if (!self)
            co_return;
        progress.showDone(done);
    }
    m_state.busy = false;
    QCoro::Task<void> reading = load();
    co_await reading;
    if (!self)
        co_return;
    // load() ends by clearing the flag, so it is raised again: pulling the sent documents still
    // belongs to this run, and no other action may start meanwhile.
    m_state.busy = true;
    if (!m_failure.isEmpty())
        warnings.append(QStringLiteral("Osvežavanje pripremljenih dokumenata: ") + m_failure);
    // With no draft accepted there is nothing new among the sent documents. A failure here becomes
    // only a warning, because the acceptance already happened and must still be reported. The
    // pulled rows themselves are not used; the page reads its lists again instead.
    if (accepted > 0) {
        try {
            QCoro::Task<QList<EracRow>> pulling = m_state.repository.pullChanges(QStringLiteral("OUT"));
            co_await pulling;
            // The lists are the tab's: read again only while it is open.
            if (self) {
                QCoro::Task<void> reloading = m_host.reloadBothLists();
                co_await reloading;
            }
        } catch (const AppError& e) {
            warnings.append(QStringLiteral("Računi su prihvaćeni, ali osvežavanje poslatih dokumenata nije uspelo: ") + e.message());
        }
    }
    // Closed before the test of the tab, so the progress also disappears when the tab went away
    // during the pull.
    if (progress.surface)
        progress.surface->finish();
    if (!self)
        co_return;
    // Lowered before setStatus(), whose redraw then enables the buttons. With three drafts checked
    // and one failure the summary reads 2 of 3.
    m_state.busy = false;
    const QString summary = QStringLiteral("SEF je prihvatio %1 od %2 dokumenata.").arg(accepted).arg(checked.size());
    m_host.setStatus(summary);
    QString report = summary + QStringLiteral("\n\n") + results.join(u'\n');
    if (!warnings.isEmpty())
        report += QStringLiteral("\n\nNaknadne operacije:\n") + warnings.join(u'\n');
    QCoro::Task<void> reporting = showEracSendResult(m_page, report);
    co_await reporting;
}

QCoro::Task<void> EracPreparedTab::deleteChecked()
{
    if (m_state.busy || m_state.session.firmReadOnly)
        co_return;
    // The page is busy from here on, also while the question is open, so the timer cannot change
    // the list the user is being asked about.
    const QList<EracPreparedRow> checked = startRun();
    if (checked.isEmpty())
        co_return;
    QPointer<EracPreparedTab> self(this);
    const int count = int(checked.size());
    QPointer<ZuvDialogSurface> ask = showZuvDialog(m_page, [count](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracDeleteQuestion"));
        dialog->setTitle(QStringLiteral("Brisanje pripremljenih dokumenata"));
        dialog->setText(QStringLiteral("Obrisati %1 označenih dokumenata i njihove XML fajlove?").arg(count));
        dialog->addCloseAction(QStringLiteral("Ne"), false);
        dialog->addCloseAction(QStringLiteral("Da, obriši"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false});
    const QVariant answer = co_await zuvDialogResult(ask);
    if (!self)
        co_return;
    // A question that ends without a value gives an invalid QVariant, which converts to false and
    // so counts as a refusal. The flag raised by startRun() must be lowered on this way out too.
    if (!answer.toBool()) {
        m_state.busy = false;
        m_host.redraw();
        co_return;
    }
    m_host.setStatus(QStringLiteral("Brisanje XML fajlova je u toku…"));
    int deleted = 0;
    QString failure;
    // Unlike sending, deleting stops at the first failure. If the third of five fails, two rows
    // are gone, the message says 2, and the other three stay listed and checked.
    for (const EracPreparedRow& row : checked) {
        try {
            QCoro::Task<void> deleting = m_state.repository.deletePrepared(row);
            co_await deleting;
        } catch (const AppError& e) {
            // Only noted here, since C++ does not allow co_await inside a catch handler and the
            // message box below is awaited.
            failure = e.message();
            break;
        }
        ++deleted;
        if (!self)
            co_return;
        drop(row.fileName);
    }
    if (!self)
        co_return;
    if (failure.isEmpty()) {
        m_host.setStatus(QStringLiteral("Obrisano dokumenata i XML fajlova: %1.").arg(deleted));
    } else {
        const QString message = QStringLiteral("Brisanje je prekinuto nakon %1 dokumenata: ").arg(deleted) + failure;
        m_host.setStatus(message);
        const QString title = QStringLiteral("Brisanje nije završeno");
        co_await ZuvConfirmDialog::inform(m_page, message, title);
        if (!self)
            co_return;
    }
    // Lowered only after the message box has been closed, so the page stays held until then. No
    // reload follows; drop() has already brought the list up to date.
    m_state.busy = false;
    m_host.redraw();
}

} // namespace zuv
