/*
 * Shows the sent or received documents in a sortable, filterable grid and runs their loading,
 * searching and opening. Rows go from the repository into one list per direction, shownRows()
 * filters and sorts the list of the current tab, and fillGrid() builds the grid from the result.
 * It keeps that result in m_gridRows, which gives meaning to the row numbers coming back from
 * keys, wheel and clicks. The selection is held as a copy of a row, so it outlives a filter that
 * hides it. Reading and dialogs are coroutines that check through a QPointer that the tab still
 * exists before touching it again.
 */
#include "erac/window/erac_document_tab.h"

#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_search_form.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/erac_window_support.h"
#include "erac/register/erac_background_sync.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_fixed_scroll_bar.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/table/zuv_table_config.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_focus_keeper.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFontMetrics>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QWheelEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <array>

namespace zuv {

using namespace erac_window;

// ---- search criteria ----

std::optional<QDate> EracSearchCriteria::parseDisplayDate(const QString& text)
{
    // Only the start is anchored, so a time after the date is ignored: "05.03.2024 14:30" gives 5
    // March 2024. Day and month need two digits, so "5.3.2024" gives no date.
    static const QRegularExpression pattern(QStringLiteral("^([0-9]{2})\\.([0-9]{2})\\.([0-9]{4})"));
    const auto m = pattern.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    // An impossible day is no date: 31.02.2024 does not pass as 2 March.
    const QDate d(m.captured(3).toInt(), m.captured(2).toInt(), m.captured(1).toInt());
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Tells whether the criteria narrow the list, which decides if the search button clears or opens
// the dialog. Text of blanks alone does not count, in step with matches(), which trims it to
// nothing. The date bounds count only while allDates is off.
bool EracSearchCriteria::filters() const
{
    if (!id.trimmed().isEmpty() || !number.trimmed().isEmpty() || !pib.trimmed().isEmpty() || !partner.trimmed().isEmpty()
        || !statuses.isEmpty())
        return true;
    return !allDates && (from || to);
}

// All given conditions must hold together. A status must equal one of the chosen ones, while the
// texts match anywhere in the field and in either case: "70" finds the id "7001".
bool EracSearchCriteria::matches(const EracRow& row) const
{
    if (!statuses.isEmpty() && !statuses.contains(row.status))
        return false;
    const auto contains = [](const QString& field, const QString& wanted) {
        const QString w = wanted.trimmed().toLower();
        return w.isEmpty() || field.toLower().contains(w);
    };
    if (!contains(row.invoiceId, id) || !contains(row.invoiceNo, number) || !contains(row.pib, pib) || !contains(row.partnerName, partner))
        return false;
    if (allDates)
        return true;
    // A row whose issue date cannot be read has no place in a range, so it is left out while
    // allDates is off.
    const auto date = parseDisplayDate(row.issueDate);
    if (!date)
        return false;
    // Both bounds are inclusive, so the same day in `from` and `to` shows the documents of that
    // day.
    if (from && *date < *from)
        return false;
    if (to && *date > *to)
        return false;
    return true;
}

// ---- the document tab ----

EracDocumentTab::EracDocumentTab(EracPageState& state, EracPageHost& host, QWidget* page)
    : QWidget(page)
    , m_state(state)
    , m_host(host)
    , m_page(page)
{
    // The constructor only builds and wires the widgets; titles, button states and rows come with
    // redraw(). The state and the host are kept as references and must outlive the tab.
    auto* documents = new QVBoxLayout(this);
    documents->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("eracTabTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight:bold;color:#1565C0;"));
    zuvSetDesignFont(m_title, 18);
    titleRow->addWidget(m_title, 1);
    m_busyMark = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, this);
    m_busyMark->setObjectName(QStringLiteral("eracBusy"));
    m_busyMark->setIndicatorSize(18);
    titleRow->addWidget(m_busyMark);
    m_syncButton = new QPushButton(zuvIcon(ZuvIcon::Sync), QStringLiteral("Sinhronizacija"), this);
    m_syncButton->setObjectName(QStringLiteral("eracSync"));
    connect(m_syncButton, &QPushButton::clicked, this, &EracDocumentTab::syncRequested);
    titleRow->addWidget(m_syncButton);
    documents->addLayout(titleRow);
    // Under the title: small, at most two lines; a longer text is cut with an ellipsis (its
    // tooltip has it whole).
    m_statusLine = new ZuvElidedLabel(QString(), this);
    m_statusLine->setMaximumLines(2);
    zuvSetDesignFont(m_statusLine, 12);
    m_statusLine->setObjectName(QStringLiteral("eracStatus"));
    m_statusLine->hide();
    documents->addWidget(m_statusLine);
    m_grid = new ZuvTable(this);
    m_grid->setObjectName(QStringLiteral("eracGrid"));
    documents->addWidget(m_grid, 1);
    // The wheel over the documents moves the selection a row per step instead of the list by pixels.
    m_grid->viewport()->installEventFilter(this);
    // The documents' own scrollbar, always shown, in the strip the grid keeps free at its right:
    // from under the header to above the sideways scrollbar.
    auto* rowsBar = new ZuvFixedScrollBar(ZuvFixedScrollBar::Style::List, m_grid->verticalScrollBar(), m_grid);
    rowsBar->setObjectName(QStringLiteral("eracScrollBar"));
    rowsBar->placeIn(m_grid, 36, 14, 0);
    // The label lies over the grid as its child and belongs to no layout, so redraw() has to size
    // it by hand.
    m_gridEmpty = new QLabel(QStringLiteral("Nema lokalnih podataka. Kliknite Sync za preuzimanje promena sa SEF-a."), m_grid);
    m_gridEmpty->setObjectName(QStringLiteral("eracGridEmpty"));
    m_gridEmpty->setAlignment(Qt::AlignCenter);
    m_gridEmpty->hide();
    auto* bottom = new QHBoxLayout();
    const auto makeButton = [&](ZuvIcon icon, const QString& text, const QString& name) {
        auto* b = new QPushButton(zuvIcon(icon), text, this);
        b->setObjectName(name);
        // Outside a QDialog a button is not auto-default by itself; with this on, Enter presses
        // the one that has the focus.
        b->setAutoDefault(true);
        return b;
    };
    m_settingsButton = makeButton(ZuvIcon::Settings, QStringLiteral("Podešavanja"), QStringLiteral("eracSettings"));
    m_searchButton = makeButton(ZuvIcon::Search, QStringLiteral("Pretraga / Filter"), QStringLiteral("eracSearch"));
    m_openButton = makeButton(ZuvIcon::Description, QStringLiteral("Uvid u dokument"), QStringLiteral("eracOpen"));
    m_postingButton = makeButton(ZuvIcon::Bank, QStringLiteral("eKnjiženje"), QStringLiteral("eracPosting"));
    m_backButton = makeButton(ZuvIcon::Back, QStringLiteral("Vrati se unazad"), QStringLiteral("eracBack"));
    connect(m_postingButton, &QPushButton::clicked, this, &EracDocumentTab::postingRequested);
    connect(m_settingsButton, &QPushButton::clicked, this, &EracDocumentTab::settingsRequested);
    // One button with two roles, chosen by the same filters() test that picks its text in
    // redraw(): an active filter is dropped at once, otherwise the dialog opens.
    connect(m_searchButton, &QPushButton::clicked, this, [this] {
        if (criteria().filters()) {
            criteria() = {};
            m_host.redraw();
        } else {
            openSearch();
        }
    });
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without its handle.
    connect(m_openButton, &QPushButton::clicked, this, [this] { openSelected(); });
    connect(m_backButton, &QPushButton::clicked, this, &EracDocumentTab::backRequested);
    bottom->addWidget(m_settingsButton);
    bottom->addWidget(m_searchButton);
    bottom->addStretch(1);
    bottom->addWidget(m_openButton);
    bottom->addStretch(1);
    bottom->addWidget(m_postingButton);
    bottom->addWidget(m_backButton);
    documents->addLayout(bottom);
}

// Any tab other than Received counts as sent. allRows(), criteria() and shownRows() make the same
// choice, and the four must stay in step or a list would be shown with the wrong filter.
QString EracDocumentTab::direction() const
{
    return m_host.tab() == EracPageHost::Received ? QStringLiteral("IN") : QStringLiteral("OUT");
}

// The reference is to a member that a reload replaces, so it must not be held across a co_await.
const QList<EracRow>& EracDocumentTab::allRows() const
{
    return m_host.tab() == EracPageHost::Received ? m_receivedRows : m_sentRows;
}

// Each direction has its own criteria, so a filter set on the received documents leaves the sent
// ones unfiltered. The reference is writable and changes take effect on the grid only with a
// redraw.
EracSearchCriteria& EracDocumentTab::criteria()
{
    return m_host.tab() == EracPageHost::Received ? m_receivedSearch : m_sentSearch;
}

// Title, buttons and status line are refreshed in any case, but the grid is rebuilt only when
// `shown` is true. The count in the title is that of the filtered rows, not of the whole list.
void EracDocumentTab::redraw(bool shown)
{
    const QList<EracRow> rows = shownRows();
    m_title->setText((m_host.tab() == EracPageHost::Received ? QStringLiteral("Primljena dokumenta") : QStringLiteral("Poslata dokumenta"))
                     + QStringLiteral(": (br.stavki: %1)").arg(rows.size()));
    m_syncButton->setEnabled(!m_state.busy);
    m_busyMark->setRunning(m_state.busy);
    m_settingsButton->setEnabled(!m_state.busy);
    m_searchButton->setEnabled(!m_state.busy);
    const bool filtered = criteria().filters();
    m_searchButton->setText(filtered ? QStringLiteral("Poništi filter") : QStringLiteral("Pretraga / Filter"));
    m_searchButton->setIcon(zuvIcon(filtered ? ZuvIcon::FilterOff : ZuvIcon::Search));
    m_openButton->setEnabled(m_selected.has_value());
    m_statusLine->setText(m_state.status);
    m_statusLine->setVisible(!m_state.status.isEmpty());
    if (shown)
        fillGrid(rows);
    // Held back while busy, so that the hint about missing data does not appear before the first
    // read has ended. It also shows when a filter leaves no row.
    m_gridEmpty->setVisible(rows.isEmpty() && !m_state.busy && shown);
    if (m_gridEmpty->isVisible())
        m_gridEmpty->setGeometry(m_grid->rect().adjusted(0, 40, 0, 0));
}

// Reads the list of the current direction again, with busy set from before the first redraw until
// just before the last. An AppError ends up in the status line and the old rows stay. loaded() is
// emitted after such a failure too, so it means that the read is over, not that it succeeded.
QCoro::Task<void> EracDocumentTab::load()
{
    QPointer<EracDocumentTab> self(this);
    // Taken before the read, because the user may change tabs while it runs; the rows then still
    // go to the list they were read for.
    const QString dir = direction();
    // The reload greys the buttons under the list; the user's place comes back afterwards.
    ZuvFocusKeeper keys(this);
    m_state.busy = true;
    // Removes only the message that an earlier load left. A status that something else has set
    // since differs from m_loadFailure and stays.
    if (!m_loadFailure.isEmpty() && m_state.status == m_loadFailure)
        m_state.status.clear();
    m_loadFailure.clear();
    m_host.redraw();
    try {
        QCoro::Task<QList<EracRow>> reading = m_state.repository.list(dir);
        QList<EracRow> rows = co_await reading;
        if (!self)
            co_return;
        (dir == u"IN" ? m_receivedRows : m_sentRows) = std::move(rows);
        // The selection is a copy, so it is exchanged for the fresh row with the same id and
        // direction, or dropped when the list no longer has it.
        if (m_selected) {
            std::optional<EracRow> found;
            for (const EracRow& r : allRows())
                if (r.invoiceId == m_selected->invoiceId && r.direction == m_selected->direction)
                    found = r;
            m_selected = found;
        }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        m_loadFailure = QStringLiteral("Greška pri učitavanju: ") + e.message();
        m_state.status = m_loadFailure;
    }
    m_state.busy = false;
    m_host.redraw();
    // Comes after busy is off and the redraw is asked for, as a disabled button cannot take the
    // focus.
    keys.restore();
    emit loaded();
}

// Reads both directions whatever tab is open. It neither sets busy nor catches errors: a failed
// read reaches the caller that awaits this task.
QCoro::Task<void> EracDocumentTab::reloadBothLists()
{
    QPointer<EracDocumentTab> self(this);
    // After a synchronisation, a rebuild or a send the session's replication makes a pass now
    // (the documents' XML2 among them), unless one runs already.
    EracBackgroundSync::instance().refresh();
    QCoro::Task<QList<EracRow>> readingSent = m_state.repository.list(QStringLiteral("OUT"));
    QList<EracRow> sent = co_await readingSent;
    // The tab may have closed while the sent rows were read: its repository went with it.
    if (!self)
        co_return;
    QCoro::Task<QList<EracRow>> readingReceived = m_state.repository.list(QStringLiteral("IN"));
    QList<EracRow> received = co_await readingReceived;
    if (!self)
        co_return;
    // Stored only after both reads have succeeded, so a failure in the second leaves both old
    // lists in place instead of one new and one old.
    m_sentRows = std::move(sent);
    m_receivedRows = std::move(received);
    if (m_selected) {
        std::optional<EracRow> found;
        for (const EracRow& r : allRows())
            if (r.invoiceId == m_selected->invoiceId)
                found = r;
        m_selected = found;
    }
    m_host.redraw();
}

// Filters and sorts afresh on each call and returns a copy. Its row numbers fit the grid only as
// long as nothing has changed since the last build, which is why the grid's callbacks use
// m_gridRows.
QList<EracRow> EracDocumentTab::shownRows() const
{
    const EracSearchCriteria& c = m_host.tab() == EracPageHost::Received ? m_receivedSearch : m_sentSearch;
    QList<EracRow> out;
    for (const EracRow& r : allRows())
        if (c.matches(r))
            out.append(r);
    // Until a header has been clicked, the rows keep the order in which the repository gave them.
    if (!m_sortColumn)
        return out;
    const SortColumn column = *m_sortColumn;
    const auto compare = [column](const EracRow& a, const EracRow& b) {
        switch (column) {
        case SortColumn::Id:
            return compareIds(a.invoiceId, b.invoiceId);
        case SortColumn::Document:
            return naturalCompare(a.invoiceNo, b.invoiceNo);
        case SortColumn::LastStatusChange:
            return a.statusTimestamp.compare(b.statusTimestamp);
        }
        return 0;
    };
    const bool ascending = m_sortAscending;
    // Stable, so rows with equal keys keep the repository's order. Descending turns the comparison
    // round instead of reversing the list, which keeps that order for ties in both directions.
    // Both comparisons are strict, as the sort requires.
    std::stable_sort(out.begin(), out.end(), [&](const EracRow& a, const EracRow& b) {
        const int c = compare(a, b);
        return ascending ? c < 0 : c > 0;
    });
    return out;
}

// Compares texts with their numbers taken as numbers. "F-9/2024" splits into "F-", "9", "/",
// "2024" and "F-10/2024" likewise; the first runs are equal, then 9 < 10 gives -1, where plain
// text would put "10" first.
int EracDocumentTab::naturalCompare(const QString& a, const QString& b)
{
    const auto runs = [](const QString& t) {
        QStringList out;
        for (qsizetype i = 0; i < t.size();) {
            // Only 0 to 9 make a digit run; digits of other scripts stay in the text runs.
            const bool digit = t[i] >= u'0' && t[i] <= u'9';
            qsizetype j = i + 1;
            while (j < t.size() && ((t[j] >= u'0' && t[j] <= u'9') == digit))
                ++j;
            out.append(t.mid(i, j - i));
            i = j;
        }
        return out;
    };
    const QStringList x = runs(a);
    const QStringList y = runs(b);
    for (qsizetype i = 0; i < std::min(x.size(), y.size()); ++i) {
        bool okX = false;
        bool okY = false;
        const qint64 nx = x[i].toLongLong(&okX);
        const qint64 ny = y[i].toLongLong(&okY);
        // A digit run too long for 64 bits fails to convert, and that pair of runs is then
        // compared as text.
        const bool numbers = okX && okY && x[i][0].isDigit() && y[i][0].isDigit();
        const int c = numbers ? (nx < ny ? -1 : nx > ny ? 1 : 0) : x[i].toLower().compare(y[i].toLower());
        if (c != 0)
            return c;
    }
    // With all shared runs equal the text with fewer runs comes first: "F-1" before "F-1/A".
    // Leading zeros do not count, so "007" and "7" are equal here.
    return x.size() < y.size() ? -1 : x.size() > y.size() ? 1 : 0;
}

// Two numeric ids compare by value, so "999" comes before "1000". If either is not a 64-bit
// number, both are compared as text without regard to case.
int EracDocumentTab::compareIds(const QString& a, const QString& b)
{
    bool okA = false;
    bool okB = false;
    const qint64 x = a.trimmed().toLongLong(&okA);
    const qint64 y = b.trimmed().toLongLong(&okB);
    if (okA && okB)
        return x < y ? -1 : x > y ? 1 : 0;
    return a.toLower().compare(b.toLower());
}

// A second click on the same header turns the order round. A new column starts ascending, except
// the last status change, which starts descending. Before the first click m_sortColumn is empty
// and equals no column, so that click takes the second branch.
void EracDocumentTab::changeSort(SortColumn column)
{
    if (m_sortColumn == column) {
        m_sortAscending = !m_sortAscending;
    } else {
        m_sortColumn = column;
        m_sortAscending = column != SortColumn::LastStatusChange;
    }
    m_host.redraw();
    m_grid->setFocus();
}

// Makes a grid row the selected document. It touches only the buttons and asks for no redraw,
// since a redraw would rebuild the grid for each step of the selection.
void EracDocumentTab::selectRow(int index)
{
    // The rows the grid was built from: a key in the grid must not filter and sort the list again.
    const QList<EracRow>& rows = m_gridRows;
    // The grid's -1 for no selection ends here as well, and the earlier document stays selected.
    if (index < 0 || index >= rows.size())
        return;
    m_selected = rows[index];
    m_openButton->setEnabled(true);
    updatePostingButton();
}

// Builds columns, key handling and rows anew from the already filtered and sorted `rows`. Only the
// header buttons survive from one build to the next.
void EracDocumentTab::fillGrid(const QList<EracRow>& rows)
{
    const bool inbound = m_host.tab() == EracPageHost::Received;
    ZuvTableConfig config;
    // The three sortable headers are buttons that show the order: an arrow up or down on the
    // sort column, a grey two-way arrow on the others.
    const std::array<std::pair<SortColumn, QString>, 3> sortable{{{SortColumn::Id, QStringLiteral("ID")},
        {SortColumn::Document, QStringLiteral("Broj dokumenta")}, {SortColumn::LastStatusChange, QStringLiteral("Poslednja promena")}}};
    // Made once and reused, so their connections are not doubled. Their places in m_sortHeaders
    // follow `sortable`, and the indexes 0, 1 and 2 given to sortableColumn below rely on that
    // order.
    if (m_sortHeaders.isEmpty()) {
        QPointer<EracDocumentTab> self(this);
        for (const auto& [column, title] : sortable) {
            auto* header = new QPushButton(m_grid);
            header->setObjectName(QStringLiteral("eracSort%1").arg(int(column)));
            header->setFlat(true);
            header->setFocusPolicy(Qt::NoFocus);
            header->setCursor(Qt::PointingHandCursor);
            connect(header, &QPushButton::clicked, this, [self, column = column] {
                if (self)
                    self->changeSort(column);
            });
            m_sortHeaders.append(header);
        }
    }
    for (int i = 0; i < int(sortable.size()); ++i) {
        const bool current = m_sortColumn == sortable[size_t(i)].first;
        QPushButton* header = m_sortHeaders[i];
        header->setText(sortable[size_t(i)].second);
        // The arrow stands right of the title; the other columns' two-way arrow is smaller and greyer.
        zuvShowSortMark(header, !current ? ZuvSortMark::Unsorted : m_sortAscending ? ZuvSortMark::Ascending : ZuvSortMark::Descending,
                        sortTitleLook());
        header->setStyleSheet(current ? QStringLiteral("QPushButton { font-weight: bold; border: none; }")
                                      : QStringLiteral("QPushButton { font-weight: bold; border: none; color: #333; }"));
    }
    const auto sortableColumn = [this](const char* key, int index, double width) {
        // Never narrower than its header with the arrow ("Poslednja promena" and its mark in bold),
        // with the room the program's look gives a button around its text.
        QFont bold = m_sortHeaders[index]->font();
        bold.setBold(true);
        // With a title of 120 pixels and a mark of 12 this gives 120 + 12 + 4 + 16 = 152, so a
        // column asked to be 125 wide becomes 152, or wider if the button's size hint is larger.
        const int header = std::max(QFontMetrics(bold).horizontalAdvance(m_sortHeaders[index]->text())
                                        + m_sortHeaders[index]->iconSize().width() + 4 + 16,
                                    m_sortHeaders[index]->sizeHint().width());
        ZuvTableColumn c = gridColumn(key, m_sortHeaders[index]->text(), std::max(width, double(header)));
        c.header = m_sortHeaders[index];
        return c;
    };
    // The keys given here are the ones under which the row values are stored further down; a key
    // changed in one place must be changed in both.
    config.columns = {sortableColumn("id", 0, 100), sortableColumn("broj", 1, 155),
        gridColumn("predmet", QStringLiteral("(Ozn) Predmet"), 165), gridColumn("status", QStringLiteral("Status"), 120),
        sortableColumn("promena", 2, 125),
        gridColumn("partner", inbound ? QStringLiteral("PIB, dobavljač") : QStringLiteral("PIB, kupac"), 210),
        gridColumn("iznos", QStringLiteral("Iznos"), 105, true), gridColumn("poziv", QStringLiteral("Poziv na broj"), 170)};
    config.rowActions = {};
    config.rowHeight = 34;
    config.wholeRows = true;
    config.gutterWidth = 14;
    config.hostScrollBar = true;
    // The sideways bar stays under the documents, its track shown also while the columns fit.
    config.horizontalBarAlwaysShown = true;
    // The list glides to a row a key takes out of view rather than jumping to it.
    config.easedScroll = true;
    // Only a key's first press moves: a held key's repeats do nothing, so holding Down moves one row.
    // With no row selected, or the selected one filtered out, the first key picks where to start.
    QPointer<EracDocumentTab> keysOwner(this);
    // True means that the key is used up, false leaves it to the grid. Keys outside the list and
    // events other than a press pass through; a repeat of a listed key is swallowed.
    config.scanKeyHandler = [keysOwner](QKeyEvent* key) {
        static const QList<int> gridKeys{Qt::Key_Down, Qt::Key_Up, Qt::Key_PageDown, Qt::Key_PageUp, Qt::Key_Home, Qt::Key_End, Qt::Key_Return, Qt::Key_Enter};
        if (key->type() != QEvent::KeyPress || !gridKeys.contains(key->key()))
            return false;
        if (key->isAutoRepeat())
            return true;
        return keysOwner && keysOwner->startFromNoSelection(key);
    };
    QList<ZuvTableRow> tableRows;
    tableRows.reserve(rows.size());
    int selectedIndex = -1;
    for (int i = 0; i < rows.size(); ++i) {
        const EracRow& r = rows[i];
        // Compared by id and direction together, as sent and received documents are separate
        // lists. The index stays -1 when the filter hides the selected document, though m_selected
        // still holds it.
        if (m_selected && m_selected->invoiceId == r.invoiceId && m_selected->direction == r.direction)
            selectedIndex = i;
        tableRows.append(ZuvTableRow{{QStringLiteral("id"), r.invoiceId}, {QStringLiteral("broj"), r.invoiceNo},
            {QStringLiteral("predmet"), r.subjectDisplay()}, {QStringLiteral("status"), r.statusText.isEmpty() ? r.status : r.statusText},
            {QStringLiteral("promena"), r.statusTimestampText}, {QStringLiteral("partner"), r.partnerPibText()},
            {QStringLiteral("iznos"), r.amountText()}, {QStringLiteral("poziv"), r.paymentReference()}});
    }
    ZuvTableParams params;
    params.editable = false;
    params.selectedIndex = selectedIndex;
    QPointer<EracDocumentTab> self(this);
    params.onSelectionChanged = [self](int index) {
        if (self)
            self->selectRow(index);
    };
    params.onActivate = [self](int index) {
        if (!self)
            return;
        // The row must be selected first, because openSelected() opens m_selected and takes no
        // index.
        self->selectRow(index);
        self->openSelected();
    };
    // Stored before the build, so that a selection callback arriving from it would find the new
    // rows and not the old ones.
    m_gridRows = rows;
    m_grid->build(std::move(tableRows), config, std::move(params));
    m_openButton->setEnabled(m_selected.has_value());
    m_statusLine->setText(m_state.status);
    m_statusLine->setVisible(!m_state.status.isEmpty());
    updatePostingButton();
}

// Installed on the grid's viewport alone. With no rows the wheel event goes the ordinary way;
// otherwise the table's wheel helper decides which of the two steps to make and whether the event
// is used up.
bool EracDocumentTab::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && m_grid && watched == m_grid->viewport() && !m_gridRows.isEmpty()) {
        return zuvResolveTableWheel(static_cast<QWheelEvent*>(event), m_grid, [this] { moveSelection(1); },
                                    [this] { moveSelection(-1); });
    }
    return QWidget::eventFilter(watched, event);
}

// Moves the selection by `delta` rows and stops at the ends: on row 2 of three rows, +1 gives 3,
// which is clamped back to 2.
void EracDocumentTab::moveSelection(int delta)
{
    if (m_gridRows.isEmpty())
        return;
    int current = -1;
    for (int i = 0; i < m_gridRows.size(); ++i)
        if (m_selected && m_gridRows[i].invoiceId == m_selected->invoiceId && m_gridRows[i].direction == m_selected->direction)
            current = i;
    // Without a shown selection +1 gives -1 + 1 = 0, while -1 gives 0 - 1 = -1, clamped to 0.
    if (current < 0)
        current = delta > 0 ? -1 : 0; // either way the first row
    const int target = std::clamp(current + delta, 0, int(m_gridRows.size()) - 1);
    // Two steps that belong together: the first moves the grid's mark, the second sets the
    // document that the buttons act on.
    m_grid->selectShownRow(target);
    selectRow(target);
}

// Handles a navigation key while the grid shows no selected row, and returns true when it has used
// the key. The caller lets through only first presses of the listed keys, so the default branch
// stands for Down, Home and PageUp.
bool EracDocumentTab::startFromNoSelection(QKeyEvent* key)
{
    if (m_gridRows.isEmpty())
        return false;
    for (const EracRow& r : std::as_const(m_gridRows))
        if (m_selected && r.invoiceId == m_selected->invoiceId && r.direction == m_selected->direction)
            return false; // the grid moves on from the shown selected row
    const bool ctrl = key->modifiers() & Qt::ControlModifier;
    const int last = int(m_gridRows.size()) - 1;
    int target = 0;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // A selected row that the filter hides still opens; without one nothing happens.
        if (m_selected)
            openSelected();
        return true;
    case Qt::Key_Up:
    case Qt::Key_End:
        target = last;
        break;
    case Qt::Key_PageDown:
        target = ctrl ? last : 0;
        break;
    default:
        target = 0;
    }
    m_grid->selectShownRow(target);
    selectRow(target);
    return true;
}

void EracDocumentTab::updatePostingButton()
{
    // Only a received invoice is posted, and only by an operator of the finance or goods application.
    const bool postable = m_selected && m_selected->direction == u"IN" && canOpenEracDocumentPosting(m_page, m_state.session);
    // An invoice that cannot be posted hides the button; a postable one keeps it in place while
    // busy and only greys it.
    m_postingButton->setVisible(m_host.tab() != EracPageHost::Prepared && postable);
    m_postingButton->setEnabled(!m_state.busy && postable);
}

// Opens the detail dialog for the selected document, and asks for a selection when there is none.
// The dialog's result is not looked at: the list is read again after closing either way, so
// changes made from inside it show up.
QCoro::Task<void> EracDocumentTab::openSelected()
{
    if (!m_selected) {
        m_host.showMessage(QStringLiteral("Prvo označite dokument u tabeli."));
        co_return;
    }
    QPointer<EracDocumentTab> self(this);
    QCoro::Task<bool> showing = showEracDetailDialog(m_page, m_state.repository, *m_selected);
    co_await showing;
    if (self) {
        QCoro::Task<void> reading = load();
        co_await reading;
    }
}

// Runs the search dialog and applies what it ended with. It does nothing while the tab is busy or
// another search is open, so a second call cannot stack a second dialog.
QCoro::Task<void> EracDocumentTab::openSearch()
{
    if (m_state.busy || m_searchOpen)
        co_return;
    QPointer<EracDocumentTab> self(this);
    m_searchOpen = true;
    // What the dialog ended with: the criteria to apply, a reset, or nothing (cancelled).
    struct Outcome
    {
        std::optional<EracSearchCriteria> applied;
        bool cleared = false;
    };
    // Shared between this coroutine and the dialog's handlers, as the handlers may still run after
    // the coroutine has ended or the tab has gone.
    auto outcome = std::make_shared<Outcome>();
    // The form starts from a copy, so typing in it changes nothing in the list until the outcome
    // is applied.
    const EracSearchCriteria current = criteria();
    const bool inbound = m_host.tab() == EracPageHost::Received;
    const int width = int(responsiveDialogWidth(m_page, 780));
    QPointer<ZuvDialogSurface> surface = showZuvDialog(m_page, [current, inbound, width, outcome](ZuvDialogSurface* shown) -> QWidget* {
        // Esc still closes it, also from a text field, as "Odustani" does.
        shown->setEscapeCloses(true);
        auto* dialog = new ZuvConfirmDialog();
        dialog->setObjectName(QStringLiteral("eracSearchDialog"));
        dialog->setTitle(QStringLiteral("Pretraga dokumenata"));
        dialog->setMaximumDialogWidth(width);
        // The content takes the dialog's width less its side margins.
        auto* form = new EracSearchForm(current, inbound, width - 48);
        dialog->setContent(form);
        // Closing this way writes nothing into the outcome, and that is how cancelling is told
        // apart below.
        dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
        QPushButton* clear = dialog->addAction(QStringLiteral("Poništi filter"));
        QObject::connect(clear, &QPushButton::clicked, dialog, [dialog, outcome] {
            // The outcome is filled before the dialog closes, because closing is what lets the
            // waiting coroutine go on and read it.
            outcome->cleared = true;
            dialog->closeWith(true);
        });
        QPushButton* search = dialog->addAction(QStringLiteral("Pretraga"), ZuvConfirmDialog::ActionStyle::Filled, true);
        const auto apply = [dialog, form, outcome] {
            outcome->applied = form->criteria();
            dialog->closeWith(true);
        };
        QObject::connect(search, &QPushButton::clicked, dialog, apply);
        // Applying from within the form takes the same path as the "Pretraga" button.
        form->onApply = apply;
        dialog->setKeyboardActions(true);
        return dialog;
    }, ZuvDialogOptions{.barrierDismissible = false}); // a click beside it must not lose what was typed
    QCoro::Task<QVariant> closing = zuvDialogResult(surface);
    co_await closing;
    if (!self)
        co_return;
    // Reset before the early return below, otherwise a cancelled search would block all later
    // ones.
    m_searchOpen = false;
    if (outcome->cleared)
        criteria() = {};
    else if (outcome->applied)
        criteria() = *outcome->applied;
    else
        co_return;
    // The selection stays: a row the filter hides can still be opened with Enter or "Uvid u dokument".
    m_host.redraw();
    // Gives the keys to the documents, so Enter can open the kept selection straight after the
    // search.
    m_grid->setFocus();
}

} // namespace zuv
