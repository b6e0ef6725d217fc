/*
 * Runs the supervisor's console: it loads a user's operators, firms and links from the server,
 * shows the operators in an editable grid and writes the changed rows back. loadData() fills the
 * members, refresh() draws them, and edits travel from the grid through onCellChanged() into the
 * row objects, whose edited signal redraws the row, the summary row and the buttons. The longer
 * work is done in coroutines, so after a wait the code tests that the console still lives before
 * touching it. Three flags steer the rest: m_loading and m_saving block actions, and m_filling
 * tells the grid's handlers that the program, not the user, is changing cells.
 */
#include "admin/console/supervisor_apps_dialog.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_thin_scroll_bar.h"
#include "ui/widgets/zuv_button_style.h"
#include "ui/widgets/zuv_clear_action.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_busy_page.h"
#include "ui/widgets/zuv_icon.h"

#include "admin/console/supervisor_activation_code_dialog.h"
#include "admin/console/supervisor_apps_dialog_internal.h"
#include "admin/console/supervisor_console.h"
#include "admin/console/supervisor_operator_details_dialog.h"
#include "admin/console/supervisor_operator_devices_dialog.h"
#include "admin/console/supervisor_registry_panel.h"
#include "admin/console/supervisor_report.h"
#include "ui/desktop/zuv_services.h"
#include "app/server/sifarnici_api_client.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "app/server/customer_server_connection.h"
#include "app/session/login_http.h"
#include "mail/dialogs/email_reading_grant.h"
#include "platform/zuv_async.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QStackedWidget>
#include <QStyle>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>
#include <utility>

namespace zuv::admin {

namespace {

// Serves both as the grid's section height and as the factor moveOperatorSelection() multiplies a
// row number by to get pixels, so the rows have to keep exactly this height for the scrolling to
// land right.
constexpr int kRowHeight = 48;
constexpr int kDoublePressMs = 450;
// The fixed columns; the letters' columns start at FirstApp, which is 5, and their number varies.
// With two letters shown they take columns 5 and 6, "Samo pregled" is 7 and "Email očitavanje" is
// 8. Code reckons the last two from the letter count, so a new fixed column belongs before
// FirstApp.
enum Column { Oznaka, Naziv, Email, Aktivacija, Uredjaji, FirstApp };
// Holds the operator's id on the item in the first column of an operator's row. The summary row
// gets no such data, and that is how the mouse handling tells it from an operator.
constexpr int kOperIdRole = Qt::UserRole + 1;

using apps_detail::exceptionText;
using apps_detail::plainItem;

// Sets a cell in place: an item replaced while its own change signal runs would be freed under it.
QTableWidgetItem* cell(QTableWidget* grid, int row, int column)
{
    // An empty cell of a QTableWidget has no item and item() returns null, so the item is made on
    // first use and belongs to the table after setItem().
    QTableWidgetItem* item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        grid->setItem(row, column, item);
    }
    return item;
}

// Setting flags and text both make the table report a changed cell, so callers hold m_filling
// while they use this; otherwise onCellChanged() would take the program's own writing for an edit.
void setText(QTableWidget* grid, int row, int column, const QString& text, bool editable = false)
{
    QTableWidgetItem* item = cell(grid, row, column);
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | (editable ? Qt::ItemIsEditable : Qt::NoItemFlags));
    item->setText(text);
}

// A disabled box keeps its mark and can still be selected with the row, but the user cannot tick
// it. Like setText(), it has to run under m_filling.
void setCheck(QTableWidget* grid, int row, int column, Qt::CheckState state, bool enabled)
{
    QTableWidgetItem* item = cell(grid, row, column);
    item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | (enabled ? Qt::ItemIsEnabled : Qt::NoItemFlags));
    item->setCheckState(state);
}

} // namespace

// The operators grid: keys move the selection and open the details, the wheel moves the selection
// one row, and a second press on the same row within 450 ms opens the details.
class SupervisorOperatorsGrid : public QTableWidget
{
public:
    // The console is the parent at first and also the object the keys and the mouse are passed on
    // to; buildOperatorsPage() then moves the grid into its stack. The pointer to the console is
    // kept separately, so that change of parent does not affect it.
    explicit SupervisorOperatorsGrid(SupervisorAppsDialog* console)
        : QTableWidget(console)
        , m_console(console)
    {
        setObjectName(QStringLiteral("supervisor_operators_table"));
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        // Double click is left out of the triggers, as two presses on a row mean "open the
        // details". An e-mail cell is edited by the edit key, by typing, or by a click on a cell
        // that is already selected.
        setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::AnyKeyPressed | QAbstractItemView::SelectedClicked);
        verticalHeader()->hide();
        verticalHeader()->setDefaultSectionSize(kRowHeight);
        // One line a cell: a long name is cut with an ellipsis, not wrapped.
        setWordWrap(false);
        setTextElideMode(Qt::ElideRight);
        // The heading row in the tint the program's grids give theirs.
        horizontalHeader()->setStyleSheet(QStringLiteral("QHeaderView::section { background: %1; border: none; border-right: 1px solid #c4c7cc; "
                                                         "border-bottom: 1px solid #c4c7cc; padding: 4px; font-weight: 600; }")
                                              .arg(ZuvTableAppearance::current().tableColor(QStringLiteral("header")).name()));
        // Always shown and 12 across; a press or a drag puts the thumb's middle under the pointer,
        // and the thumb keeps 28 along the rows and 40 along the columns however long they get.
        for (const auto& [orientation, shortest] : {std::pair{Qt::Vertical, 28.0}, std::pair{Qt::Horizontal, 40.0}}) {
            // The table takes over the bars given to it and drops its former ones. This is done
            // here, in the constructor, so that placeEmailGrants(), which later connects to the
            // vertical bar, finds the one that stays.
            auto* bar = new ZuvThinScrollBar(orientation, this);
            bar->setThickness(8);
            bar->setMinimumThumb(shortest);
            bar->setPressJumps(true);
            if (orientation == Qt::Vertical)
                setVerticalScrollBar(bar);
            else
                setHorizontalScrollBar(bar);
        }
        setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        // Both ways by pixels: the bars' thumbs and jumps reckon in pixels of the content, and a
        // wide column is not skipped whole by a small drag.
        setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
        // Tab leaves the grid for the console's buttons; the arrows walk the cells.
        setTabKeyNavigation(false);
        // With the filter on the viewport the wheel and the presses are seen before the table acts
        // on them, which lets the wheel be taken whole and a press choose the operator first.
        viewport()->installEventFilter(this);
    }

protected:
    // Keys that change the row go through the console, which keeps the selected id, the current
    // cell and the scroll position together. While a cell is being edited, or when no operator is
    // visible, the table gets the key untouched; the second case also guards visible.first() and
    // visible.last() below, which need a list that is not empty.
    void keyPressEvent(QKeyEvent* event) override
    {
        if (state() == QAbstractItemView::EditingState || m_console->visibleOperators().isEmpty()) {
            QTableWidget::keyPressEvent(event);
            return;
        }
        // A held key moves the selection once: its repeats are taken, not left to the table,
        // whose own moves would run the selection on.
        if (event->isAutoRepeat()) {
            static constexpr int kGridKeys[] = {Qt::Key_Up, Qt::Key_Down, Qt::Key_PageUp, Qt::Key_PageDown,
                                                Qt::Key_Home, Qt::Key_End, Qt::Key_Return, Qt::Key_Enter};
            // Other repeated keys go on to the table, so a held Left or Right still walks the
            // cells.
            if (std::find(std::begin(kGridKeys), std::end(kGridKeys), event->key()) != std::end(kGridKeys)) {
                event->accept();
                return;
            }
            QTableWidget::keyPressEvent(event);
            return;
        }
        const bool ctrl = event->modifiers() & Qt::ControlModifier;
        const QList<SupervisorOperRow*> visible = m_console->visibleOperators();
        switch (event->key()) {
        case Qt::Key_Up:
            // The same row move the wheel uses: the console clamps it, so Up on the first row
            // stays there and Down never reaches the summary row.
            m_console->moveOperatorSelection(-1);
            return;
        case Qt::Key_Down:
            m_console->moveOperatorSelection(1);
            return;
        case Qt::Key_PageUp:
            if (ctrl)
                m_console->selectOperator(visible.first()->operId);
            // With Ctrl the row was already chosen above, and a move by 0 only brings it into
            // view. Without Ctrl the step is 8 rows, cut short at the ends: from the fourth row
            // Page Up goes to the first.
            m_console->moveOperatorSelection(ctrl ? 0 : -8);
            return;
        case Qt::Key_PageDown:
            if (ctrl)
                m_console->selectOperator(visible.last()->operId);
            m_console->moveOperatorSelection(ctrl ? 0 : 8);
            return;
        case Qt::Key_Home:
            m_console->selectOperator(visible.first()->operId);
            // selectOperator() sets the current cell without reckoning the bar; the move by 0 does
            // that part.
            m_console->moveOperatorSelection(0);
            return;
        case Qt::Key_End:
            m_console->selectOperator(visible.last()->operId);
            m_console->moveOperatorSelection(0);
            return;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The selected id can belong to an operator the search has filtered out, so the row
            // must also be among the visible ones before its details open.
            if (SupervisorOperRow* row = m_console->operatorById(m_console->selectedOperId());
                row && visible.contains(row)) {
                // A QCoro task starts running at once and goes on after its Task object is
                // destroyed, so the local is only there to hold the returned value. The other
                // places that name a task and mark it unused rely on the same.
                QCoro::Task<> opening = m_console->openOperatorDetails(row);
                Q_UNUSED(opening);
            }
            return;
        case Qt::Key_Space:
            // "Proveri" and the devices' count are pressed by Space where the arrows put the keys.
            if (currentColumn() == Aktivacija || currentColumn() == Uredjaji) {
                if (SupervisorOperRow* row = m_console->operatorById(m_console->selectedOperId()); row && visible.contains(row)) {
                    QCoro::Task<> opening = currentColumn() == Aktivacija ? m_console->openActivationCodeCheck(row)
                                                                           : m_console->openOperatorDevices(row);
                    Q_UNUSED(opening);
                }
                return;
            }
            // On the remaining columns Space is the table's own key, which ticks or clears the box
            // under the current cell.
            QTableWidget::keyPressEvent(event);
            return;
        case Qt::Key_Escape:
            // An ignored key passes on to the parent widgets, and so reaches the console's
            // keyPressEvent(), where Esc is decided.
            event->ignore();
            return;
        default:
            QTableWidget::keyPressEvent(event);
        }
    }

    // Sees the viewport's events first. Wheel events are consumed, so the table never scrolls by
    // them itself; a press selects the operator and is then still passed to the table, which needs
    // it for clicks, boxes and editing.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == viewport() && event->type() == QEvent::Wheel) {
            const auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->angleDelta().y() != 0) {
                // The size of the turn does not matter, just its sign: an angle of -120 and one of
                // -30 both move one row down. A purely sideways turn has y equal to 0 and is
                // swallowed without a move.
                m_console->moveOperatorSelection(wheel->angleDelta().y() < 0 ? 1 : -1);
                setFocus(Qt::MouseFocusReason);
            }
            return true;
        }
        if (watched == viewport() && event->type() == QEvent::MouseButtonPress) {
            const auto* press = static_cast<QMouseEvent*>(event);
            const QModelIndex index = indexAt(press->position().toPoint());
            // The id comes out empty for a press outside the cells, for a row with no item in the
            // first column, and for the summary row. An empty id leaves the selection and the
            // remembered press as they were.
            const QString operId = index.isValid() ? item(index.row(), 0) ? item(index.row(), 0)->data(kOperIdRole).toString() : QString()
                                                   : QString();
            if (!operId.isEmpty()) {
                // The two presses are matched by operator id and time, not by position, so a press
                // on one cell and a second on another cell of the same row also count as a pair.
                const bool second = operId == m_lastClickOperId && m_lastClick.isValid() && m_lastClick.elapsed() <= kDoublePressMs;
                m_console->selectOperator(operId);
                setFocus(Qt::MouseFocusReason);
                if (second) {
                    // Forgetting the pair makes a third quick press the start of a new one, so
                    // three presses open the details once.
                    m_lastClickOperId.clear();
                    m_lastClick.invalidate();
                    QPointer<SupervisorAppsDialog> console(m_console);
                    // Opening waits for the next turn of the event loop, so that the table
                    // finishes with this press first. The operator is looked up again by id then,
                    // because a reload in between would have deleted the row; an unknown id gives
                    // null, which openOperatorDetails() turns away.
                    QTimer::singleShot(0, m_console, [console, operId] {
                        if (console) {
                            QCoro::Task<> opening = console->openOperatorDetails(console->operatorById(operId));
                            Q_UNUSED(opening);
                        }
                    });
                } else {
                    m_lastClickOperId = operId;
                    m_lastClick.start();
                }
            }
        }
        if (watched == viewport() && event->type() == QEvent::MouseButtonDblClick)
            return true; // the press pair above decides; no editor opens on a double click
        return QTableWidget::eventFilter(watched, event);
    }

private:
    // Borrowed, not owned: the grid sits inside the console's own widgets.
    SupervisorAppsDialog* m_console;
    // Together with m_lastClick this is the first half of a possible double press. It is empty
    // when no press is waiting for its second, and an invalid timer says the same.
    QString m_lastClickOperId;
    QElapsedTimer m_lastClick;
};

// m_api is built from the member m_serverUrl, since the parameter has been moved from by then.
// Members are initialised in the order the class declares them, so m_serverUrl has to be declared
// before m_api.
SupervisorAppsDialog::SupervisorAppsDialog(QString serverUrl, QString token, QString userId, SupervisorConsoleServices services,
                                           ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_serverUrl(std::move(serverUrl))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_services(std::move(services))
    , m_surface(surface)
    , m_api(m_serverUrl)
{
    setObjectName(QStringLiteral("supervisorAppsDialog"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    buildFrame();
    QPointer<SupervisorAppsDialog> self(this);
    // The first load starts from the event loop, after the constructor has returned, so whoever
    // creates the console can still connect to loaded() and show it. The guard covers a console
    // destroyed before that turn comes.
    QTimer::singleShot(0, this, [self] {
        if (self) {
            QCoro::Task<> loading = self->loadData();
            Q_UNUSED(loading);
        }
    });
}

SupervisorAppsDialog::~SupervisorAppsDialog() = default;

// The content is the main window's size less 80 x 170, within 760..1680 x 480..760; the title and
// the tab row stand above it.
void SupervisorAppsDialog::followMainWindow()
{
    // Without a parent a main window of 1280 x 900 is assumed. That gives 1200 across, and 900 -
    // 170 = 730 plus 110 for what stands above the content, so 840 high. A window of 800 x 600
    // falls under both lower bounds and gives 760 x 590.
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize main = window ? window->size() : QSize(1280, 900);
    setFixedSize(std::clamp(main.width() - 80, 760, 1680), std::clamp(main.height() - 170, 480, 760) + 110);
}

// Watches the main window that buildFrame() put the filter on. The event is only observed and
// handed on, so the window still handles its own resize.
bool SupervisorAppsDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && parentWidget() && watched == parentWidget()->window())
        followMainWindow();
    return QFrame::eventFilter(watched, event);
}

// Builds the widgets once and leaves their content to refresh(). The order in which pages enter
// m_pages is fixed: 0 is loading, 1 the operators and 2 the firms, and refresh() picks them by
// these numbers.
void SupervisorAppsDialog::buildFrame()
{
    // The content follows the main window, also as it is resized while the console is open.
    followMainWindow();
    // Qt removes the filter by itself when the console or the window is destroyed, so there is no
    // matching call elsewhere.
    if (QWidget* window = parentWidget() ? parentWidget()->window() : nullptr)
        window->installEventFilter(this);

    auto* layout = new QVBoxLayout(this);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("supervisorTitle"));
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    // Scaled from the label's own font, so the title follows the size the application uses.
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    auto* top = new QHBoxLayout;
    m_operatorsTab = new QPushButton(zuvIcon(ZuvIcon::People), QStringLiteral("Operateri"), this);
    m_firmsTab = new QPushButton(zuvIcon(ZuvIcon::Business), QStringLiteral("Firme"), this);
    for (QPushButton* b : {m_operatorsTab, m_firmsTab}) {
        b->setCheckable(true);
        // Being exclusive applies to sibling buttons of one parent, so the two tabs release each
        // other. updateChrome() sets both again from m_tab, which is the value that counts.
        b->setAutoExclusive(true);
        top->addWidget(b);
    }
    m_operatorsTab->setObjectName(QStringLiteral("supervisorTabOperators"));
    m_firmsTab->setObjectName(QStringLiteral("supervisorTabFirms"));
    m_operatorsTab->setChecked(true);
    connect(m_operatorsTab, &QPushButton::clicked, this, [this] { setTab(0); });
    connect(m_firmsTab, &QPushButton::clicked, this, [this] { setTab(1); });
    top->addStretch();
    // The external operators and the local-server registry come with their own dialogs.
    m_external = new QPushButton(zuvIcon(ZuvIcon::Link), QStringLiteral("Eksterni operateri i pristupi"), this);
    m_registry = new QPushButton(zuvIcon(ZuvIcon::Settings), QStringLiteral("Uređivanje firmi, operatera i prenos iz ZUV-a"), this);
    m_registry->setObjectName(QStringLiteral("supervisorRegistry"));
    m_external->setObjectName(QStringLiteral("supervisorExternalLinks"));
    connect(m_external, &QPushButton::clicked, this, [this] {
        QCoro::Task<> opening = openExternalLinks();
        Q_UNUSED(opening);
    });
    connect(m_registry, &QPushButton::clicked, this, [this] {
        QCoro::Task<> opening = openRegistry();
        Q_UNUSED(opening);
    });
    top->addWidget(m_external);
    top->addWidget(m_registry);
    layout->addLayout(top);

    m_pages = new QStackedWidget(this);
    auto* loadingPage = new ZuvBusyPage(m_pages);
    m_loadingIndicator = loadingPage->indicator();
    m_loadingIndicator->setObjectName(QStringLiteral("supervisorLoading"));
    m_pages->addWidget(loadingPage);
    m_pages->addWidget(buildOperatorsPage());
    // The firms page receives the server access and the user's id as values of its own, and the
    // console itself for the data both pages share.
    m_firmsPage = new SupervisorFirmsTab(*this, SupervisorFirmsAccess{m_api, m_serverUrl, m_token, m_userId, m_services.firmTabs}, this, m_pages);
    // The firms page does not open this dialog or close the console itself; it asks through
    // signals, so both tabs share one way to the external links and one way out.
    connect(m_firmsPage, &SupervisorFirmsTab::externalLinksRequested, this, [this] {
        QCoro::Task<> opening = openExternalLinks();
        Q_UNUSED(opening);
    });
    connect(m_firmsPage, &SupervisorFirmsTab::exitRequested, this, [this] {
        if (m_surface)
            m_surface->finish(false);
    });
    m_pages->addWidget(m_firmsPage);
    layout->addWidget(m_pages, 1);

    m_transientLabel = new QLabel(this);
    m_transientLabel->setObjectName(QStringLiteral("supervisorTransient"));
    m_transientLabel->hide();
    layout->addWidget(m_transientLabel);
    // Comes last because refresh() reads the title, both pages and the buttons, and calls into the
    // firms page; run earlier it would meet widgets that have not been made.
    refresh();
}

// Shows the registry and reloads once it closes. The dialog returns nothing to tell whether
// something changed, so the reload is done in any case, and with it go the edits not yet saved in
// the grid.
QCoro::Task<> SupervisorAppsDialog::openRegistry()
{
    QPointer<SupervisorAppsDialog> self(this);
    QCoro::Task<> showing = showSupervisorRegistry(this, m_serverUrl, m_token, m_userId);
    co_await showing;
    // The registry may have changed the user's firms and operators.
    if (self) {
        QCoro::Task<> loading = loadData();
        co_await loading;
    }
}

// Builds the operators' page from top to bottom: notes, error, search, grid or empty notice, count
// of changed rows, and the bar of actions. The caller places the returned widget into the stack;
// its parent is m_pages from the start.
QWidget* SupervisorAppsDialog::buildOperatorsPage()
{
    auto* page = new QWidget(m_pages);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    m_info = new QLabel(page);
    m_info->setObjectName(QStringLiteral("supervisorAllowedInfo"));
    m_info->setWordWrap(true);
    QFont infoFont = m_info->font();
    infoFont.setPointSizeF(12);
    m_info->setFont(infoFont);
    layout->addWidget(m_info);
    auto* hint = new QLabel(QStringLiteral("Dvostruki klik na red otvara detalje operatera."), page);
    hint->setObjectName(QStringLiteral("supervisorDoubleClickHint"));
    QFont italic = hint->font();
    italic.setItalic(true);
    italic.setPointSizeF(12);
    hint->setFont(italic);
    layout->addWidget(hint);
    m_errorLabel = new QLabel(page);
    m_errorLabel->setObjectName(QStringLiteral("supervisorError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("QLabel { background: #fdecea; color: #b3261e; font-weight: 600; "
                                               "border: 1px solid #f2b8b5; padding: 6px; }"));
    layout->addWidget(m_errorLabel);
    m_search = new QLineEdit(page);
    m_search->setObjectName(QStringLiteral("operator-search"));
    m_search->setPlaceholderText(QStringLiteral("Pretraga"));
    zuvAddClearAction(m_search);
    m_search->addAction(zuvIcon(ZuvIcon::Search), QLineEdit::LeadingPosition);
    // textEdited comes from the user's typing and not from the program's clear(), so loadData()
    // can empty the field without filling the grid halfway through a reload.
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_operatorSearch = text;
        // The selected operator may fall out of the filtered list, so a changed search drops the
        // selection, and the refilled grid shows none.
        m_selectedOperId.clear();
        fillOperatorsGrid();
        updateChrome();
    });
    layout->addWidget(m_search);

    m_gridOrEmpty = new QStackedWidget(page);
    m_grid = new SupervisorOperatorsGrid(this);
    // The constructor needs the console as its argument, so the grid is created under it and then
    // moved to the stack that shows it.
    m_grid->setParent(m_gridOrEmpty);
    // cellChanged also fires for changes the program makes; the handler relies on m_filling to
    // tell them from the user's.
    connect(m_grid, &QTableWidget::cellChanged, this, &SupervisorAppsDialog::onCellChanged);
    connect(m_grid, &QTableWidget::cellClicked, this, &SupervisorAppsDialog::onCellClicked);
    // Keeps the selected id in step when the table itself moves the current cell. The row equal to
    // m_shown.size() is the summary row, which has no operator, so it leaves the id as it was.
    connect(m_grid, &QTableWidget::currentCellChanged, this, [this](int row, int, int, int) {
        if (m_filling || row < 0 || row >= m_shown.size())
            return;
        m_selectedOperId = m_shown[row]->operId;
    });
    m_gridOrEmpty->addWidget(m_grid);
    // Second page of the small stack, shown when the user has no operators. A search that finds
    // nobody still shows the grid, with just its summary row.
    auto* empty = new QLabel(QStringLiteral("Nema operatera za prikaz."), m_gridOrEmpty);
    empty->setAlignment(Qt::AlignCenter);
    m_gridOrEmpty->addWidget(empty);
    layout->addWidget(m_gridOrEmpty, 1);

    m_changedLabel = new QLabel(page);
    m_changedLabel->setObjectName(QStringLiteral("supervisorChanged"));
    QFont bold = m_changedLabel->font();
    bold.setWeight(QFont::DemiBold);
    m_changedLabel->setFont(bold);
    layout->addWidget(m_changedLabel);

    auto* bar = new QHBoxLayout;
    m_report = new QPushButton(zuvIcon(ZuvIcon::Description), QStringLiteral("Izveštaj"), page);
    m_addAll = new QPushButton(zuvIcon(ZuvIcon::Checklist), QStringLiteral("Dodaj operatere svim firmama"), page);
    m_refresh = new QPushButton(QStringLiteral("Osveži"), page);
    m_save = new QPushButton(QStringLiteral("Sačuvaj promene"), page);
    m_exit = new QPushButton(QStringLiteral("Izlaz"), page);
    m_save->setObjectName(QStringLiteral("supervisorSave"));
    zuvStyleButton(m_save, ZuvActionLook::Filled);
    // While saving, an 18-pixel circle stands in place of the label.
    m_save->setIconSize(QSize(18, 18));
    m_refresh->setObjectName(QStringLiteral("supervisorRefresh"));
    m_exit->setObjectName(QStringLiteral("supervisorExit"));
    // The report and the batch of links come with their own parts of the console.
    m_report->setObjectName(QStringLiteral("supervisorReport"));
    connect(m_report, &QPushButton::clicked, this, [this] {
        QCoro::Task<> previewing = previewReport();
        Q_UNUSED(previewing);
    });
    m_addAll->setObjectName(QStringLiteral("supervisorAddAll"));
    connect(m_addAll, &QPushButton::clicked, this, [this] {
        QCoro::Task<> adding = addOperatorsToAllFirms();
        Q_UNUSED(adding);
    });
    bar->addWidget(m_report);
    bar->addWidget(m_addAll);
    bar->addWidget(m_refresh);
    bar->addStretch();
    bar->addWidget(m_save);
    bar->addStretch();
    bar->addWidget(m_exit);
    // The actions stand in a bar 48 high across the width.
    auto* barHolder = new QWidget(page);
    barHolder->setObjectName(QStringLiteral("supervisorActions"));
    barHolder->setFixedHeight(48);
    bar->setContentsMargins(0, 0, 0, 0);
    barHolder->setLayout(bar);
    layout->addWidget(barHolder);
    // Reloading throws the row objects away, and with them the edits that were not saved. It may
    // be pressed during a load: the newer load then replaces the running one.
    connect(m_refresh, &QPushButton::clicked, this, [this] {
        QCoro::Task<> loading = loadData();
        Q_UNUSED(loading);
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        QPointer<SupervisorAppsDialog> self(this);
        // saveChanges() yields true also when there was nothing to write, so in both cases the
        // surface closes with true. On a refusal or a failed write it yields false and the console
        // stays open with the error shown.
        QCoro::Task<bool> saving = saveChanges(true, true);
        QCoro::connect(std::move(saving), this, [self](bool ok) {
            if (self && ok && self->m_surface)
                self->m_surface->finish(true);
        });
    });
    connect(m_exit, &QPushButton::clicked, this, [this] {
        if (m_surface)
            m_surface->finish(false);
    });
    return page;
}

// Draws everything again, not just the label. loadData() clears m_error, so an error that should
// outlast a reload has to be set after it.
void SupervisorAppsDialog::setError(const QString& text)
{
    m_error = text;
    refresh();
}

QString SupervisorAppsDialog::textOf(const QJsonObject& row, const QStringList& keys)
{
    return supervisorText(row, keys);
}

// Describes the first firm of the sorted list. A firm shown as 12 named Alfa and without a PIB
// gives "Firma: (12) Alfa (PIB:-)"; with no firms, as during a load, the title is the bare word
// "Firma".
QString SupervisorAppsDialog::titleText() const
{
    if (m_firms.isEmpty())
        return QStringLiteral("Firma");
    const QJsonObject& firm = m_firms.first();
    const auto orDash = [](const QString& s) { return s.trimmed().isEmpty() ? QStringLiteral("-") : s.trimmed(); };
    return QStringLiteral("Firma: (") + orDash(server::CustomerServerConnection::shownFirmId(firm)) + QStringLiteral(") ")
           + orDash(rowValue(firm, QStringLiteral("naziv"))) + QStringLiteral(" (PIB:") + orDash(rowValue(firm, QStringLiteral("pib")))
           + QStringLiteral(")");
}

// Reports the message while its label is really on screen, so it gives an empty text once the
// label has hidden itself, and also while the console is not shown.
QString SupervisorAppsDialog::transientMessage() const { return m_transientLabel->isVisible() ? m_transient : QString(); }

// Gives the rows in the order of m_operators, narrowed by the search. The typed text is trimmed
// and put in lower case, so a search of blanks shows everyone. The pointers are borrowed and die
// at the next loadData(), so they must not be kept across a wait.
QList<SupervisorOperRow*> SupervisorAppsDialog::visibleOperators() const
{
    const QString needle = m_operatorSearch.trimmed().toLower();
    if (needle.isEmpty())
        return m_operators;
    QList<SupervisorOperRow*> out;
    for (SupervisorOperRow* r : m_operators) {
        if (r->searchText().contains(needle))
            out.append(r);
    }
    return out;
}

// Returns null for an unknown id, including the empty one, as loadData() keeps no row without an
// id. Callers test the result or pass it to a method that does.
SupervisorOperRow* SupervisorAppsDialog::operatorById(const QString& operId) const
{
    for (SupervisorOperRow* r : m_operators) {
        if (r->operId == operId)
            return r;
    }
    return nullptr;
}

QTableWidget* SupervisorAppsDialog::operatorsGrid() const { return m_grid; }

// Starts from the links and then picks the loaded operators, so a link to an operator who was not
// loaded adds nothing, and two links to one operator give him once. The order is that of text:
// "10" comes before "2".
QList<SupervisorOperRow*> SupervisorAppsDialog::operatorsForFirm(const QString& firmId) const
{
    QSet<QString> ids;
    for (const QJsonObject& link : m_links) {
        if (rowValue(link, QStringLiteral("firm_id")) == firmId.trimmed() && !rowValue(link, QStringLiteral("oper_id")).isEmpty())
            ids.insert(rowValue(link, QStringLiteral("oper_id")));
    }
    QList<SupervisorOperRow*> out;
    for (SupervisorOperRow* r : m_operators) {
        if (ids.contains(r->operId))
            out.append(r);
    }
    std::sort(out.begin(), out.end(), [](const SupervisorOperRow* a, const SupervisorOperRow* b) { return a->operId < b->operId; });
    return out;
}

// Gives a copy of the first link joining the two, or nothing. Changing the copy does not change
// m_links.
std::optional<QJsonObject> SupervisorAppsDialog::linkFor(const QString& firmId, const QString& operId) const
{
    for (const QJsonObject& link : m_links) {
        if (rowValue(link, QStringLiteral("firm_id")) == firmId.trimmed() && rowValue(link, QStringLiteral("oper_id")) == operId.trimmed())
            return link;
    }
    return std::nullopt;
}

// Empties the console, reads everything again and fills it. Each wait is followed by a test that
// this load is still the newest and that the console lives. loaded() is emitted also when a
// reading failed; an overtaken load leaves without it, and the load that replaced it emits its
// own.
QCoro::Task<> SupervisorAppsDialog::loadData()
{
    QPointer<SupervisorAppsDialog> self(this);
    // A newer load overtakes this one: whatever this one reads afterwards is dropped.
    const quint64 generation = ++m_generation;
    const auto current = [self, generation] { return self && self->m_generation == generation; };
    m_loading = true;
    m_saving = false;
    m_error.clear();
    m_selectedOperId.clear();
    m_operatorSearch.clear();
    m_search->clear();
    // The rows are deleted here, so m_operators and m_shown, which point to them, are emptied in
    // the same stretch without a wait between. A save still in progress holds guarded pointers and
    // finds them null.
    qDeleteAll(m_operators);
    m_operators.clear();
    m_shown.clear();
    m_firms.clear();
    m_links.clear();
    m_usersById.clear();
    m_userRow = {};
    m_allowedApl = QString::fromUtf16(kDefaultAllowedApl);
    m_allowedAplDefaulted = false;
    m_local = false;
    // m_loading is already set, so this shows the loading page and leaves the old grid unfilled
    // behind it.
    refresh();
    // Copies for the coroutine's own use, so the requests do not depend on the console's members
    // once it may have been destroyed.
    const server::ApiClient api = m_api;
    const QString token = m_token;
    const QString userId = m_userId.trimmed();
    const QString url = m_serverUrl;
    std::exception_ptr failure;
    try {
        // No reading needs another's answer: all are asked at once and taken in this order, so that
        // the server reads the operators, firms and links side by side.
        QFuture<QList<QJsonObject>> usersOfUser = api.adminTableList(QStringLiteral("nvx_user"), token, {}, userId);
        QFuture<QList<QJsonObject>> operReading = api.adminTableList(QStringLiteral("nvx_oper"), token, {}, userId);
        QFuture<QList<QJsonObject>> firmReading = api.adminTableList(QStringLiteral("nvx_firme"), token);
        QFuture<QList<QJsonObject>> ulinkReading = api.adminTableList(QStringLiteral("nvx_ulink"), token, {}, userId);
        QFuture<QList<QJsonObject>> olinkReading = api.adminTableList(QStringLiteral("nvx_olink"), token, {}, userId);
        QFuture<QList<QJsonObject>> allUsersReading = api.adminTableList(QStringLiteral("nvx_user"), token);
        QFuture<QJsonObject> stateReading = runAsync([url, token] { return server::CustomerServerConnection::registryState(url, token); });
        // Waiting on a future throws again whatever its request threw, which brings any failed
        // reading to the one catch below. The rows taken before it stay in the members, so a
        // console with an error can show a part of the data.
        const QList<QJsonObject> users = co_await usersOfUser;
        if (!current())
            co_return;
        // The row with the user's own id is preferred; if there is none, the first row returned
        // stands in. With no rows m_userRow is an empty object and the letters fall back to the
        // default.
        std::optional<QJsonObject> userRow;
        for (const QJsonObject& u : users) {
            if (rowValue(u, QStringLiteral("user_id")) == userId) {
                userRow = u;
                break;
            }
        }
        if (!userRow && !users.isEmpty())
            userRow = users.first();
        m_userRow = userRow.value_or(QJsonObject());
        // A missing field and an empty one differ: without "apl" the default letters apply and
        // updateChrome() colours the note, while an existing field is used as it is after
        // normalizing, even if it holds no letters.
        if (!userRow || !userRow->contains(QStringLiteral("apl"))) {
            m_allowedApl = QString::fromUtf16(kDefaultAllowedApl);
            m_allowedAplDefaulted = true;
        } else {
            m_allowedApl = normalizeApl(userRow->value(QStringLiteral("apl")));
        }

        // Has to follow the user's row, since each operator's row is built against m_allowedApl.
        const QList<QJsonObject> opers = co_await operReading;
        if (!current())
            co_return;
        for (const QJsonObject& o : opers) {
            SupervisorOperRow* row = SupervisorOperRow::fromAdminRow(o, m_allowedApl, this);
            // Without an id an operator could not be selected, linked or saved, so the row is
            // dropped.
            if (row->operId.isEmpty()) {
                delete row;
                continue;
            }
            // Any reported edit redraws the operator's own row, the summary boxes and the count of
            // changed rows, without filling the whole grid again. It can run inside the grid's
            // cellChanged, and so the cells are updated in place.
            connect(row, &SupervisorOperRow::edited, this, [this, row] {
                updateOperatorRow(row);
                updateSummaryRow();
                updateChrome();
            });
            m_operators.append(row);
        }

        const QList<QJsonObject> allFirms = co_await firmReading;
        if (!current())
            co_return;
        const QList<QJsonObject> ulinks = co_await ulinkReading;
        if (!current())
            co_return;
        const QList<QJsonObject> olinks = co_await olinkReading;
        if (!current())
            co_return;
        const QList<QJsonObject> allUsers = co_await allUsersReading;
        if (!current())
            co_return;

        // Collects the ids of the firms to show from three sources: the user's links, the
        // operators' links and ownership. As a set it takes a firm found in two of them once.
        QSet<QString> firmSet;
        for (const QJsonObject& l : ulinks)
            firmSet.insert(rowValue(l, QStringLiteral("firm_id")));
        for (const QJsonObject& l : olinks)
            firmSet.insert(rowValue(l, QStringLiteral("firm_id")));
        for (const QJsonObject& f : allFirms) {
            // "vlasnik_id" decides the owner when it is there and not null, otherwise "user_id"
            // does. A firm with "vlasnik_id" null and "user_id" 7 belongs to 7; one with
            // "vlasnik_id" 9 and "user_id" 7 belongs to 9.
            const QString owner = f.contains(QStringLiteral("vlasnik_id")) && !f.value(QStringLiteral("vlasnik_id")).isNull()
                                      ? rowValue(f, QStringLiteral("vlasnik_id"))
                                      : rowValue(f, QStringLiteral("user_id"));
            if (owner == userId)
                firmSet.insert(rowValue(f, QStringLiteral("firm_id")));
        }
        // A link without a firm leaves an empty id in the set. A null and an empty QString compare
        // equal, so this takes it out, and a firm without an id cannot match it.
        firmSet.remove(QString());
        for (const QJsonObject& f : allFirms) {
            if (firmSet.contains(rowValue(f, QStringLiteral("firm_id"))))
                m_firms.append(f);
        }

        const QJsonObject state = co_await stateReading;
        if (!current())
            co_return;
        m_local = state.value(QStringLiteral("local")).toBool();
        // On a local server the list is narrowed to the firms the registry state names for this
        // address, and each one kept gets its "local_number". A firm absent from that state is
        // left out even if links point to it.
        if (m_local) {
            QMap<QString, QJsonObject> entries;
            for (const QJsonValue& v : server::CustomerServerConnection::localSupervisorFirms(state, url))
                entries.insert(server::ApiClient::valueText(v.toObject().value(QStringLiteral("firm_id"))), v.toObject());
            QList<QJsonObject> kept;
            for (QJsonObject f : m_firms) {
                const auto entry = entries.constFind(server::ApiClient::valueText(f.value(QStringLiteral("firm_id"))));
                if (entry == entries.constEnd())
                    continue;
                f.insert(QStringLiteral("local_number"), entry->value(QStringLiteral("local_number")));
                kept.append(f);
            }
            m_firms = kept;
        }
        // Ordered by id as text, so "10" stands before "2". The title takes its firm from the head
        // of this list.
        std::stable_sort(m_firms.begin(), m_firms.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return rowValue(a, QStringLiteral("firm_id")) < rowValue(b, QStringLiteral("firm_id"));
        });
        m_links = olinks;
        // Users without an id are skipped; if an id comes twice, the later row replaces the
        // earlier one.
        for (const QJsonObject& u : allUsers) {
            const QString id = rowValue(u, QStringLiteral("user_id"));
            if (!id.isEmpty())
                m_usersById.insert(id, u);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested again because the catch can be reached after the console was destroyed or a newer
    // load began, and then even the error must not be shown.
    if (!current())
        co_return;
    if (failure)
        m_error = exceptionText(failure);
    m_loading = false;
    // Runs before refresh(), as the grid takes its current row from the selected id.
    if (m_selectedOperId.isEmpty() && !m_operators.isEmpty())
        m_selectedOperId = m_operators.first()->operId;
    refresh();
    // Focus is given a turn later, when the operators' page has replaced the loading page, and
    // just if that tab is still the one in front and no other load has started.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_tab == 0 && !self->m_loading)
            self->m_grid->setFocus(Qt::OtherFocusReason);
    });
    emit loaded();
}

// Writes the changed rows one after another and stops at the first that is refused or fails. With
// three changed rows and a failure on the second, the first is saved and no longer counts as
// changed, while the other two keep their edits. Returns true when there was nothing to write or
// when the save went through.
QCoro::Task<bool> SupervisorAppsDialog::saveChanges(bool showNoChangesMessage, bool showSuccessMessage)
{
    QPointer<SupervisorAppsDialog> self(this);
    // Guarded pointers, because a reload during a wait deletes the rows this list points to.
    QList<QPointer<SupervisorOperRow>> pending;
    for (SupervisorOperRow* r : m_operators) {
        if (r->changed())
            pending.append(r);
    }
    if (pending.isEmpty()) {
        if (showNoChangesMessage)
            showTransient(QStringLiteral("Nema promena za čuvanje."));
        co_return true;
    }
    m_saving = true;
    m_error.clear();
    updateChrome();
    const server::ApiClient api = m_api;
    const QString token = m_token;
    const QString userId = m_userId;
    const QString allowed = m_allowedApl;
    std::exception_ptr failure;
    QString refusal;
    for (const QPointer<SupervisorOperRow>& row : pending) {
        if (!row)
            continue; // a reload replaced the rows: nothing of this save is left to write
        // Checked before the write, so nothing of this row is sent, not even its letters. Rows
        // before it in the list have already been written by then.
        if (row->emailChanged() && !row->registeredDevices().isEmpty()) {
            refusal = QStringLiteral("Operater ") + row->operId
                      + QStringLiteral(": eMail se ne može menjati dok postoje registrovani uređaji. Prvo odjavite uređaj dvostrukim klikom na red operatera.");
            break;
        }
        // What is sent is copied before the wait. The letters are first cut to those the user may
        // give, then merged with the letters the row came with from the server.
        const QString kept = filterAllowedApl(row->apl, allowed);
        const QString merged = mergeManagedApl(row->sourceApl, kept);
        const QString email = row->email.trimmed();
        const bool readonly = row->readonly;
        try {
            QFuture<QJsonObject> writing = api.adminTableSave(
                QJsonObject{{"user_id", userId}, {"oper_id", row->operId}},
                QJsonObject{{"email", email}, {"apl", merged}, {"readonly", readonly ? QStringLiteral("1") : QStringLiteral("0")}},
                QStringLiteral("nvx_oper"), token);
            co_await writing;
        } catch (...) {
            failure = std::current_exception();
            break;
        }
        // The write itself has succeeded, but the row was deleted meanwhile, so there is no object
        // whose saved state could be brought up to date.
        if (!row)
            continue;
        // The values sent become the row's saved state, not whatever the row may hold after the
        // wait. The merged letters become the new source, so the next save starts from what the
        // server now has.
        row->apl = row->savedApl = kept;
        row->sourceApl = merged;
        row->email = row->savedEmail = email;
        row->savedReadonly = readonly;
        row->touch();
    }
    if (!self)
        co_return false;
    // Ended before the drawing below, as refresh() decides from m_saving whether the cells and
    // buttons are enabled.
    m_saving = false;
    if (failure || !refusal.isEmpty()) {
        // Both outcomes end in the same error label. refresh() also redraws the rows that did get
        // written.
        m_error = failure ? exceptionText(failure) : refusal;
        refresh();
        emit saved(false);
        co_return false;
    }
    refresh();
    if (showSuccessMessage)
        showTransient(QStringLiteral("Promene su sačuvane."));
    emit saved(true);
    co_return true;
}

// Shows a message for 4 seconds. The timer hides the label just if it still carries the same text,
// so the timer of an older message does not cut short a different, newer one.
void SupervisorAppsDialog::showTransient(const QString& text)
{
    m_transient = text;
    m_transientLabel->setText(text);
    m_transientLabel->show();
    QPointer<QLabel> label(m_transientLabel);
    QTimer::singleShot(4000, m_transientLabel, [label, text] {
        if (label && label->text() == text)
            label->hide();
    });
}

// 0 is the operators and 1 the firms. During a save the call does nothing, so the page in front
// stays. During a load the tab is remembered and appears when the load ends.
void SupervisorAppsDialog::setTab(int tab)
{
    if (m_saving)
        return;
    m_tab = tab;
    refresh();
    QPointer<SupervisorAppsDialog> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_loading)
            return;
        if (self->m_tab == 1)
            self->m_firmsPage->grid()->setFocus(Qt::OtherFocusReason);
        else
            self->m_grid->setFocus(Qt::OtherFocusReason);
    });
}

// Remembers the id even when its operator is filtered out; the grid is touched only if the row is
// shown.
void SupervisorAppsDialog::selectOperator(const QString& operId)
{
    m_selectedOperId = operId;
    const int at = static_cast<int>(std::find_if(m_shown.begin(), m_shown.end(), [&](const SupervisorOperRow* r) { return r->operId == operId; })
                                    - m_shown.begin());
    if (at < m_shown.size()) {
        // Keeps the grid's currentCellChanged handler from answering a change that comes from
        // here. The column is kept, so moving between rows stays on "Proveri" or a letter; with no
        // current cell currentColumn() is -1 and the first column is taken.
        m_filling = true;
        m_grid->setCurrentCell(at, std::max(0, m_grid->currentColumn()));
        m_filling = false;
    }
}

// Moves by a number of visible rows, stops at either end and scrolls the row into view; 0 does
// just the scrolling. If the selected operator is not among the visible ones, the first visible
// row is taken as the starting point.
void SupervisorAppsDialog::moveOperatorSelection(int delta)
{
    const QList<SupervisorOperRow*> visible = visibleOperators();
    if (visible.isEmpty())
        return;
    qsizetype current = std::find_if(visible.begin(), visible.end(), [this](const SupervisorOperRow* r) { return r->operId == m_selectedOperId; })
                        - visible.begin();
    if (current >= visible.size())
        current = 0;
    const qsizetype next = std::clamp<qsizetype>(current + delta, 0, visible.size() - 1);
    selectOperator(visible[next]->operId);
    // The row is brought into view: its top when above, its bottom when below the viewport.
    QScrollBar* bar = m_grid->verticalScrollBar();
    // Holds because the rows are equally high and the bar counts pixels. Row index 9 spans 432 to
    // 480; with the bar at 0 and a viewport of 400, its bottom is below the edge, so the bar goes
    // to 480 - 400 = 80. A row already whole in view leaves the bar where it was.
    const int top = static_cast<int>(next) * kRowHeight;
    const int bottom = top + kRowHeight;
    const int viewport = m_grid->viewport()->height();
    int target = bar->value();
    if (top < bar->value())
        target = top;
    else if (bottom > bar->value() + viewport)
        target = bottom - viewport;
    bar->setValue(std::clamp(target, 0, bar->maximum()));
}

// Changes one letter of one operator. A letter the user was not allowed himself is ignored, so it
// cannot be handed out from here.
void SupervisorAppsDialog::toggleApp(SupervisorOperRow* row, QChar letter, bool on)
{
    if (!row || !m_allowedApl.contains(letter))
        return;
    row->apl = toggledApl(row->apl, letter, on, m_allowedApl);
    row->touch();
}

// Goes over m_operators, not the rows shown: operators hidden by the search get the letter or lose
// it too.
void SupervisorAppsDialog::toggleApplicationColumn(QChar letter, bool on)
{
    if (m_saving || !m_allowedApl.contains(letter))
        return;
    for (SupervisorOperRow* r : m_operators) {
        r->apl = toggledApl(r->apl, letter, on, m_allowedApl);
        r->touch();
    }
}

void SupervisorAppsDialog::toggleReadonly(SupervisorOperRow* row, bool value)
{
    if (!row)
        return;
    row->readonly = value;
    row->touch();
}

// As with the letters' columns, this reaches every operator, also those the search hides.
void SupervisorAppsDialog::toggleReadonlyColumn(bool value)
{
    if (m_saving)
        return;
    for (SupervisorOperRow* r : m_operators) {
        r->readonly = value;
        r->touch();
    }
}

// Gives every operator all the letters the user may give, and leaves "Samo pregled" as it stands.
// The new state is in the rows only; it is written by the next save.
void SupervisorAppsDialog::checkAllApplications()
{
    if (m_saving || m_loading)
        return;
    for (SupervisorOperRow* r : m_operators) {
        r->apl = filterAllowedApl(m_allowedApl, m_allowedApl);
        r->touch();
    }
}

// The counterpart of checkAllApplications(): it empties the letters held in the rows. What the
// save sends is still merged with the row's source letters.
void SupervisorAppsDialog::uncheckAllApplications()
{
    if (m_saving || m_loading)
        return;
    for (SupervisorOperRow* r : m_operators) {
        r->apl.clear();
        r->touch();
    }
}

// Counts over all operators, the same set toggleApplicationColumn() changes, so the summary box
// does not depend on the search.
Qt::CheckState SupervisorAppsDialog::applicationColumnValue(QChar letter) const
{
    const auto having = std::count_if(m_operators.begin(), m_operators.end(), [letter](const SupervisorOperRow* r) { return r->apl.contains(letter); });
    return columnState(static_cast<int>(having), static_cast<int>(m_operators.size()));
}

Qt::CheckState SupervisorAppsDialog::readonlyColumnValue() const
{
    const auto having = std::count_if(m_operators.begin(), m_operators.end(), [](const SupervisorOperRow* r) { return r->readonly; });
    return columnState(static_cast<int>(having), static_cast<int>(m_operators.size()));
}

// Opens the details for one row and draws again afterwards whatever the dialog returned, since the
// dialog works on the row object itself. Null, a load or a save turn the call away; the callers
// that pass operatorById() directly lean on the null test.
QCoro::Task<> SupervisorAppsDialog::openOperatorDetails(SupervisorOperRow* row)
{
    if (!row || m_loading || m_saving)
        co_return;
    QPointer<SupervisorAppsDialog> self(this);
    QCoro::Task<bool> showing = showSupervisorOperatorDetails(this, m_api, m_token, m_userId, row);
    co_await showing;
    if (!self)
        co_return;
    refresh();
    // Gives the keys back to the grid once the dialog is gone, so the arrows go on from the same
    // operator.
    QTimer::singleShot(0, this, [self] {
        if (self && self->m_tab == 0)
            self->m_grid->setFocus(Qt::OtherFocusReason);
    });
}

QCoro::Task<> SupervisorAppsDialog::openActivationCodeCheck(SupervisorOperRow* row)
{
    if (!row || m_loading || m_saving)
        co_return;
    QPointer<SupervisorAppsDialog> self(this);
    QCoro::Task<> showing = showSupervisorActivationCode(this, m_api, m_token, m_userId, row);
    co_await showing;
    if (self)
        refresh();
}

// The redraw afterwards brings the device count in the grid up to date, as devices can be signed
// off in the dialog.
QCoro::Task<> SupervisorAppsDialog::openOperatorDevices(SupervisorOperRow* row)
{
    if (!row || m_loading || m_saving)
        co_return;
    QPointer<SupervisorAppsDialog> self(this);
    QCoro::Task<bool> showing = showSupervisorOperatorDevices(this, m_api, m_token, m_userId, row);
    co_await showing;
    if (self)
        refresh();
}

// The one source for the order of the letters' columns: the order of supervisorApps(), not that of
// m_allowedApl. If the list runs A, B, C and "CA" is allowed, the result is "AC", with A in column
// 5 and C in 6. An allowed letter missing from the list gets no column. Headers, boxes and the
// reading of clicks all depend on this order.
QString SupervisorAppsDialog::appLettersShown() const
{
    QString letters;
    for (const SupervisorAppDef& app : supervisorApps()) {
        if (m_allowedApl.contains(app.letter))
            letters += app.letter;
    }
    return letters;
}

// Gives -1 for a letter that has no column, so the result has to be tested before it is used as an
// index.
int SupervisorAppsDialog::appColumn(QChar letter) const
{
    const qsizetype at = appLettersShown().indexOf(letter);
    return at < 0 ? -1 : FirstApp + static_cast<int>(at);
}

// Rebuilds the grid from m_operators and the search. The order counts: m_shown is set before
// updateOperatorRow(), which finds its row there, and the row count before updateSummaryRow(),
// which does nothing if it is not one more than the operators. At the end m_filling is set to
// false, not to its former value, so this must not be called from inside another filling.
void SupervisorAppsDialog::fillOperatorsGrid()
{
    m_filling = true;
    const QString letters = appLettersShown();
    QStringList headers{QStringLiteral("Oznaka"), QStringLiteral("Naziv operatera"), QStringLiteral("eMail"),
                        QStringLiteral("Aktivacija"), QStringLiteral("Uređaji")};
    // Walks the same list in the same order as appLettersShown(), so each heading stands above its
    // own letter's boxes.
    for (const SupervisorAppDef& app : supervisorApps()) {
        if (letters.contains(app.letter))
            headers.append(app.name);
    }
    headers.append(QStringLiteral("Samo pregled"));
    headers.append(QStringLiteral("Email očitavanje"));
    m_grid->clear();
    m_grid->setColumnCount(static_cast<int>(headers.size()));
    m_grid->setHorizontalHeaderLabels(headers);
    m_shown = visibleOperators();
    // One row more than the operators: the last is the summary row, whose index is therefore
    // m_shown.size().
    m_grid->setRowCount(static_cast<int>(m_shown.size()) + 1);
    for (int i = 0; i < m_shown.size(); ++i)
        updateOperatorRow(m_shown[i]);
    m_grid->setColumnWidth(static_cast<int>(headers.size()) - 1, 130);
    updateSummaryRow();
    m_grid->setColumnWidth(Naziv, 220);
    m_grid->setColumnWidth(Email, 230);
    // A heading longer than its column's default ("Finansijski izveštaji") widens it rather than
    // being cut.
    QHeaderView* heading = m_grid->horizontalHeader();
    const int margins = 2 * heading->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, heading) + 12;
    // Widths only grow here, so the values set above act as minimums.
    for (int c = 0; c < headers.size(); ++c)
        m_grid->setColumnWidth(c, std::max(m_grid->columnWidth(c), heading->fontMetrics().horizontalAdvance(headers[c]) + margins));
    // The summary row's "Čekiraj sve" and "Dečekiraj sve" stand whole on one line beside their marks.
    for (const int c : {static_cast<int>(Aktivacija), static_cast<int>(Uredjaji)}) {
        if (const QTableWidgetItem* action = m_grid->item(static_cast<int>(m_shown.size()), c))
            m_grid->setColumnWidth(c, std::max(m_grid->columnWidth(c), m_grid->fontMetrics().horizontalAdvance(action->text())
                                                                        + m_grid->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, m_grid) + margins + 8));
    }
    // The rows were made anew, so the current one is found again by id. If the search hid it,
    // nothing stays selected.
    const qsizetype at = std::find_if(m_shown.begin(), m_shown.end(), [this](const SupervisorOperRow* r) { return r->operId == m_selectedOperId; })
                         - m_shown.begin();
    if (at < m_shown.size())
        m_grid->setCurrentCell(static_cast<int>(at), 0);
    else
        m_grid->clearSelection();
    m_filling = false;
    // Called when the columns and rows stand, as it asks the grid which rows are in sight.
    placeEmailGrants();
}

// Each operator's e-mail intake switch, saved on the central server at once; made for the rows in
// sight only, so that a long list fills and refilters as fast without them.
void SupervisorAppsDialog::placeEmailGrants()
{
    // The exchange makes the connections on the first call and skips them afterwards; without it
    // each refill would add one more call per scroll.
    if (!std::exchange(m_grantsFollowScrolling, true)) {
        connect(m_grid->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeEmailGrants(); });
        // A resized view shows other rows without a scroll.
        connect(m_grid->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { placeEmailGrants(); });
    }
    const int column = m_grid->columnCount() - 1;
    // rowAt() gives -1 where there is no row. At the top that becomes 0; at the bottom, when the
    // rows end above the edge of the view, 40 rows past the first are taken, and the loop's own
    // limit stops at the last operator.
    const int first = std::max(0, m_grid->rowAt(0));
    int last = m_grid->rowAt(m_grid->viewport()->height() - 1);
    if (last < 0)
        last = first + 40;
    // One row beyond the last in sight is prepared too: with rows 3 to 10 visible, switches are
    // made for 3 to 11. The limit of m_shown.size() keeps the summary row without one.
    for (int r = first; r <= last + 1 && r < m_shown.size(); ++r) {
        // A switch already made is kept, so scrolling back and forth does not build it again or
        // lose its state. The table owns the widget once it is set.
        if (!m_grid->cellWidget(r, column))
            m_grid->setCellWidget(r, column, new mail::EmailReadingGrant(mail::EmailReadingAccess(m_serverUrl, m_token), m_shown[r]->operId));
    }
    // The switches are made after the console's buttons; Tab reaches them where they stand, row by
    // row after the grid and before "Izveštaj".
    QWidget* previous = m_grid;
    // The whole chain is laid again on each call, since a scroll upward can add a switch in front
    // of those that were already linked.
    for (int r = 0; r < m_grid->rowCount(); ++r) {
        if (auto* grant = qobject_cast<mail::EmailReadingGrant*>(m_grid->cellWidget(r, column))) {
            for (QWidget* stop : {static_cast<QWidget*>(grant->refreshButton()), static_cast<QWidget*>(grant->box())}) {
                setTabOrder(previous, stop);
                previous = stop;
            }
        }
    }
    if (previous != m_grid)
        setTabOrder(previous, m_report);
}

// Writes one operator's values into its cells. A row the search has filtered out is not in m_shown
// and is skipped; its object keeps the edit and shows it at the next fill.
void SupervisorAppsDialog::updateOperatorRow(SupervisorOperRow* row)
{
    const int at = static_cast<int>(m_shown.indexOf(row));
    if (at < 0)
        return;
    // The former value is put back at the end, because this also runs inside fillOperatorsGrid(),
    // where the flag is already true and has to stay so for the rows that follow.
    const bool wasFilling = std::exchange(m_filling, true);
    const bool enabled = !m_saving;
    setText(m_grid, at, Oznaka, row->operId);
    m_grid->item(at, Oznaka)->setData(kOperIdRole, row->operId);
    setText(m_grid, at, Naziv, row->fullName.isEmpty() ? QStringLiteral("-") : row->fullName);
    // An unchanged text is not written again, as the cell may be the very one whose edit led here.
    // Its flags are set separately below, because they follow m_saving even when the text stays
    // the same.
    if (m_grid->item(at, Email) == nullptr || m_grid->item(at, Email)->text() != row->email)
        setText(m_grid, at, Email, row->email, enabled);
    m_grid->item(at, Email)->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled | (enabled ? Qt::ItemIsEditable : Qt::NoItemFlags));
    m_grid->item(at, Email)->setToolTip(QStringLiteral("eMail operatera"));
    setText(m_grid, at, Aktivacija, QStringLiteral("Proveri"));
    m_grid->item(at, Aktivacija)->setIcon(zuvIcon(ZuvIcon::Shield));
    const qsizetype devices = row->registeredDevices().size();
    setText(m_grid, at, Uredjaji, devices == 0 ? QStringLiteral("Nema") : QString::number(devices));
    m_grid->item(at, Uredjaji)->setToolTip(devices == 0 ? QStringLiteral("Nema prijavljenih uređaja") : QStringLiteral("Prikaži i odjavi prijavljene uređaje"));
    const QString letters = appLettersShown();
    for (int i = 0; i < letters.size(); ++i)
        setCheck(m_grid, at, FirstApp + i, row->apl.contains(letters[i]) ? Qt::Checked : Qt::Unchecked, enabled);
    // The read-only box stands right after the last letter. The column after it holds a widget,
    // not an item, and is left to placeEmailGrants().
    setCheck(m_grid, at, FirstApp + static_cast<int>(letters.size()), row->readonly ? Qt::Checked : Qt::Unchecked, enabled);
    m_filling = wasFilling;
}

// Draws the last row, whose boxes stand for whole columns and whose two action cells tick or clear
// all letters.
void SupervisorAppsDialog::updateSummaryRow()
{
    const int at = static_cast<int>(m_shown.size());
    // Row count and m_shown differ while a load has emptied m_shown and the grid still has its old
    // rows; writing then would overwrite an operator's row.
    if (m_grid->rowCount() != at + 1)
        return;
    const bool wasFilling = std::exchange(m_filling, true);
    setText(m_grid, at, Oznaka, {});
    setText(m_grid, at, Naziv, {});
    setText(m_grid, at, Email, QStringLiteral("Primeni na celu kolonu:"));
    QFont semiBold = m_grid->font();
    semiBold.setWeight(QFont::DemiBold);
    m_grid->item(at, Email)->setFont(semiBold);
    setText(m_grid, at, Aktivacija, QStringLiteral("Čekiraj sve"));
    m_grid->item(at, Aktivacija)->setIcon(zuvIcon(ZuvIcon::DoneAll));
    setText(m_grid, at, Uredjaji, QStringLiteral("Dečekiraj sve"));
    m_grid->item(at, Uredjaji)->setIcon(zuvIcon(ZuvIcon::RemoveDone));
    const QString letters = appLettersShown();
    for (int i = 0; i < letters.size(); ++i)
        setCheck(m_grid, at, FirstApp + i, applicationColumnValue(letters[i]), !m_saving);
    setCheck(m_grid, at, FirstApp + static_cast<int>(letters.size()), readonlyColumnValue(), !m_saving);
    for (int c = 0; c < m_grid->columnCount(); ++c) {
        // Takes away just the selecting. The boxes stay enabled and can be ticked, but the row is
        // not highlighted like an operator's.
        if (QTableWidgetItem* item = m_grid->item(at, c))
            item->setFlags(item->flags() & ~Qt::ItemIsSelectable);
    }
    m_filling = wasFilling;
}

// Turns a user's edit of a cell into a change of the row object. Changes made by the program are
// turned away by m_filling, otherwise drawing a row would count as editing it.
void SupervisorAppsDialog::onCellChanged(int rowIndex, int column)
{
    if (m_filling)
        return;
    QTableWidgetItem* item = m_grid->item(rowIndex, column);
    if (!item)
        return;
    const QString letters = appLettersShown();
    const int readonlyColumn = FirstApp + static_cast<int>(letters.size());
    if (rowIndex == m_shown.size()) {
        // The column boxes set a column nobody has and clear one that all or some have.
        if (column >= FirstApp && column < readonlyColumn) {
            const QChar letter = letters[column - FirstApp];
            // The table has already flipped the box, so the decision rests on the operators and
            // not on the item. If 3 of 5 have the letter, the click clears it for all 5, and the
            // next click, finding 0, sets it for all 5.
            toggleApplicationColumn(letter, applicationColumnValue(letter) == Qt::Unchecked);
        } else if (column == readonlyColumn) {
            toggleReadonlyColumn(readonlyColumnValue() == Qt::Unchecked);
        }
        // Puts the boxes back to what the rows hold, also when the change was not carried out
        // because a save is running.
        updateSummaryRow();
        return;
    }
    if (rowIndex < 0 || rowIndex >= m_shown.size())
        return;
    SupervisorOperRow* row = m_shown[rowIndex];
    m_selectedOperId = row->operId;
    if (column == Email) {
        // Kept as typed; blanks at the ends are cut off when the row is saved.
        row->email = item->text();
        row->touch();
    } else if (column >= FirstApp && column < readonlyColumn) {
        toggleApp(row, letters[column - FirstApp], item->checkState() == Qt::Checked);
    } else if (column == readonlyColumn) {
        toggleReadonly(row, item->checkState() == Qt::Checked);
    }
}

// Handles the cells that act as buttons. The same two columns mean different things by row: in an
// operator's row they open the code check and the devices, in the summary row they tick and clear
// all letters.
void SupervisorAppsDialog::onCellClicked(int rowIndex, int column)
{
    if (rowIndex >= 0 && rowIndex < m_shown.size() && column == Aktivacija) {
        QCoro::Task<> opening = openActivationCodeCheck(m_shown[rowIndex]);
        Q_UNUSED(opening);
        return;
    }
    if (rowIndex >= 0 && rowIndex < m_shown.size() && column == Uredjaji) {
        QCoro::Task<> opening = openOperatorDevices(m_shown[rowIndex]);
        Q_UNUSED(opening);
        return;
    }
    if (rowIndex == m_shown.size()) {
        // Without operators there is nothing to tick, so the cells of a lone summary row do
        // nothing.
        if (column == Aktivacija && !m_operators.isEmpty())
            checkAllApplications();
        else if (column == Uredjaji && !m_operators.isEmpty())
            uncheckAllApplications();
    }
}

// Brings the buttons, labels and notes into line with the members without touching the grid's
// cells, so it can run after each edit, even from within a cell's change signal.
void SupervisorAppsDialog::updateChrome()
{
    m_operatorsTab->setEnabled(!m_saving);
    m_firmsTab->setEnabled(!m_saving);
    m_operatorsTab->setChecked(m_tab == 0);
    m_firmsTab->setChecked(m_tab == 1);
    m_info->setText(allowedInfoText(m_allowedApl));
    m_info->setStyleSheet(m_allowedAplDefaulted ? QStringLiteral("color: #c25e00;") : QString());
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    // The search appears from the eighth operator on. The count is of all operators, so a narrow
    // search does not make its own field vanish.
    m_search->setVisible(m_operators.size() > 7);
    m_gridOrEmpty->setCurrentIndex(m_operators.isEmpty() ? 1 : 0);
    // Counts over all operators, so changed rows hidden by the search are included, just as
    // saveChanges() writes them.
    const auto changed = std::count_if(m_operators.begin(), m_operators.end(), [](const SupervisorOperRow* r) { return r->changed(); });
    m_changedLabel->setText(QStringLiteral("Izmenjeno redova: ") + QString::number(changed));
    m_changedLabel->setVisible(changed > 0);
    m_report->setEnabled(!m_saving && !m_loading);
    m_addAll->setEnabled(!m_saving && !m_loading);
    // Unlike the other actions this one stays enabled during a load, where pressing it starts a
    // newer load that replaces the running one.
    m_refresh->setEnabled(!m_saving);
    // The circle first: it gives back the enabled state it found, which the next line then sets.
    ZuvButtonBusy::set(m_save, m_saving, ZuvButtonBusy::Label::Hidden);
    m_save->setEnabled(!m_saving && !m_loading);
    m_exit->setEnabled(!m_saving);
    m_external->setEnabled(!m_saving && !m_loading);
    m_firmsPage->showSaving(m_saving);
}

// The full redraw. During a load just the page and the surroundings change, as the data is
// incomplete; both pages are filled when m_loading has ended.
void SupervisorAppsDialog::refresh()
{
    m_title->setText(titleText());
    m_pages->setCurrentIndex(m_loading ? 0 : (m_tab == 0 ? 1 : 2));
    m_loadingIndicator->setRunning(m_loading);
    if (!m_loading) {
        fillOperatorsGrid();
        m_firmsPage->fill();
    }
    updateChrome();
}

// Shows a note on a local server and otherwise hands over to the dialog given with the services. A
// reload follows only if that dialog reports a change, so unsaved edits survive a visit that
// changed nothing.
QCoro::Task<> SupervisorAppsDialog::openExternalLinks()
{
    if (m_saving)
        co_return;
    QPointer<SupervisorAppsDialog> self(this);
    if (m_local) {
        ZuvDialogSurface* note = showSupervisorDialog(this, [](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("externalLinksLocal"));
            dialog->setKeyboardActions(true);
            dialog->setTitle(QStringLiteral("Eksterni operateri — lokalni server"));
            dialog->setText(QStringLiteral("Povezivanje eksternog operatera trenutno radi za firme na centralnom serveru. Za lokalne firme još "
                                           "nije podržano. Operateri ove lokalne instalacije dodaju se kroz „Uređivanje firmi, operatera i "
                                           "prenos iz ZUV-a“."));
            dialog->setMaximumDialogWidth(500);
            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant(), ZuvConfirmDialog::ActionStyle::Filled, true);
            return dialog;
        });
        QCoro::Task<QVariant> closing = zuvDialogResult(note);
        co_await closing;
        co_return;
    }
    // The opener is supplied from outside and can be empty; calling an empty one would throw, so a
    // message is shown in its place.
    if (!m_services.externalLinks) {
        setError(ZuvServices::missing(this, QStringLiteral("SupervisorConsoleServices.externalLinks")).message());
        co_return;
    }
    QCoro::Task<bool> showing = m_services.externalLinks(this, m_serverUrl, m_token, m_userId);
    const bool changed = co_await showing;
    if (changed && self) {
        QCoro::Task<> reloading = loadData();
        co_await reloading;
    }
}

namespace {

// The firms "Dodaj operatere svim firmama" visits: the user's own, and with `others` those of
// other owners too; a firm without an owner never.
QList<QJsonObject> firmsToVisit(const QList<QJsonObject>& firms, const QString& userId, bool others)
{
    QList<QJsonObject> out;
    for (const QJsonObject& f : firms) {
        // With user 7 and firms owned by 7, by 9 and by nobody, the result is one firm without
        // `others` and two with it. The order of the input is kept.
        const QString owner = firmOwnerId(f);
        if (!owner.isEmpty() && (owner == userId || others))
            out.append(f);
    }
    return out;
}

} // namespace

// Asks for the two options and returns them, or nothing if the dialog was given up. The firms are
// taken by value, so the list lives in the coroutine while it waits and a reference to the
// caller's list is not needed.
QCoro::Task<std::optional<SupervisorAppsDialog::AddAllOptions>> SupervisorAppsDialog::askAddAllOptions(QList<QJsonObject> firms)
{
    const QString userId = m_userId.trimmed();
    // The options: change the letters of existing links, and visit the firms of other owners too.
    auto* options = new ZuvConfirmDialog;
    options->setObjectName(QStringLiteral("addAllFirmsOptions"));
    options->setTitle(QStringLiteral("Dodaj operatere svim firmama"));
    options->setMaximumDialogWidth(620);
    auto* content = new QWidget(options);
    auto* layout = new QVBoxLayout(content);
    auto* changeApl = new QCheckBox(QStringLiteral("Promeni aplikacije postojećim operaterima"), content);
    auto* others = new QCheckBox(QStringLiteral("Proveri operatere i kod firmi koje imaju drugog vlasnika"), content);
    changeApl->setObjectName(QStringLiteral("addAllChangeApl"));
    others->setObjectName(QStringLiteral("addAllOtherOwners"));
    auto* count = new QLabel(content);
    count->setObjectName(QStringLiteral("addAllCount"));
    auto* onlyNew = new QLabel(QStringLiteral("Operater će biti dodat samo firmi sa kojom još nije povezan."), content);
    auto* aplNote = new QLabel(content);
    for (QLabel* l : {count, onlyNew, aplNote})
        l->setWordWrap(true);
    layout->addWidget(changeApl);
    layout->addWidget(others);
    layout->addSpacing(12);
    layout->addWidget(count);
    layout->addSpacing(8);
    layout->addWidget(onlyNew);
    layout->addSpacing(8);
    layout->addWidget(aplNote);
    options->setContent(content);
    options->addCloseAction(QStringLiteral("Odustani"), false);
    QPushButton* go = options->addCloseAction(QStringLiteral("Nastavi"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
    // Enter goes on, Esc stops; Tab reaches the two switches.
    options->setKeyboardActions(true);
    const int operatorCount = static_cast<int>(m_operators.size());
    // Copies what it needs, so it can run at each toggle as long as the dialog lives. It counts
    // through firmsToVisit(), the same choice the work itself uses, so the number shown is the
    // number of firms chosen.
    const auto redraw = [=] {
        const qsizetype n = firmsToVisit(firms, userId, others->isChecked()).size();
        count->setText(QStringLiteral("Za ") + QString::number(n) + QStringLiteral(" firmi biće provereno svih ") + QString::number(operatorCount)
                       + QStringLiteral(" operatera."));
        aplNote->setText(changeApl->isChecked()
                             ? QStringLiteral("Postojećim operaterima biće promenjene aplikacije prema trenutno čekiranim aplikacijama sa ovog ekrana.")
                             : QStringLiteral("Postojeće aplikacije i ostale dozvole operatera na firmama neće biti menjane."));
        // With no firm to visit there is nothing to go on with, for instance when all firms have
        // other owners and the second box is clear.
        go->setEnabled(n > 0);
    };
    connect(changeApl, &QCheckBox::toggled, options, redraw);
    connect(others, &QCheckBox::toggled, options, redraw);
    // Run once by hand, since toggled comes only with a change and the labels would otherwise
    // start out empty.
    redraw();
    ZuvDialogSurface* asking = showSupervisorDialog(this, [options](ZuvDialogSurface*) { return options; }, false);
    QPointer<QCheckBox> changeAplBox(changeApl);
    QPointer<QCheckBox> othersBox(others);
    bool change = false;
    bool includeOthers = false;
    // The boxes are read while the surface is closing, as the dialog's widgets may be gone when
    // the wait ends. The two variables captured by reference live in the coroutine, which stays
    // suspended until the surface has given its result.
    connect(asking, &ZuvDialogSurface::aboutToClose, this, [&change, &includeOthers, changeAplBox, othersBox] {
        change = changeAplBox && changeAplBox->isChecked();
        includeOthers = othersBox && othersBox->isChecked();
    });
    QCoro::Task<QVariant> answering = zuvDialogResult(asking);
    const QVariant answer = co_await answering;
    // A surface closed without one of the buttons gives a value that reads as false, the same as
    // "Odustani".
    if (!answer.toBool())
        co_return std::nullopt;
    const AddAllOptions chosen{change, includeOthers};
    co_return chosen;
}

// Links every operator to every chosen firm where the link is missing, and on request gives
// existing links the letters on the screen. The order is: ask, save pending edits, then go firm by
// firm with one request at a time. It stops at the first failure, and what was written before
// stays.
QCoro::Task<> SupervisorAppsDialog::addOperatorsToAllFirms()
{
    if (m_loading || m_saving)
        co_return;
    QPointer<SupervisorAppsDialog> self(this);
    QList<QJsonObject> firms = m_firms;
    std::stable_sort(firms.begin(), firms.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return server::ApiClient::valueText(a.value(QStringLiteral("firm_id"))) < server::ApiClient::valueText(b.value(QStringLiteral("firm_id")));
    });
    if (firms.isEmpty()) {
        setError(QStringLiteral("Korisnik nema evidentiranih firmi."));
        co_return;
    }
    if (m_operators.isEmpty()) {
        setError(QStringLiteral("Korisnik nema evidentiranih operatera."));
        co_return;
    }
    QCoro::Task<std::optional<AddAllOptions>> asking = askAddAllOptions(firms);
    const std::optional<AddAllOptions> options = co_await asking;
    if (!self || !options)
        co_return;
    const bool change = options->changeApl;
    const QString userId = m_userId.trimmed();
    // The links get the letters and the read-only mark from the rows, so pending edits are saved
    // first. If that save fails or is refused, no link is written, and the error it set stays on
    // the screen.
    QCoro::Task<bool> savingFirst = saveChanges(false, false);
    const bool savedFirst = co_await savingFirst;
    if (!self || !savedFirst)
        co_return;
    const QList<QJsonObject> visit = firmsToVisit(firms, userId, options->otherOwners);
    m_saving = true;
    m_error.clear();
    // A full refresh and not just updateChrome(), because the grid's cells take their enabled
    // state from m_saving when they are filled.
    refresh();
    int added = 0;
    int changedApl = 0;
    int existing = 0;
    // Tells whether the server's links differ from what the console loaded, and so whether a
    // reload is needed, after a failure as well.
    bool wrote = false;
    std::exception_ptr failure;
    const server::ApiClient api = m_api;
    const QString token = m_token;
    const QString allowed = m_allowedApl;
    QList<QPointer<SupervisorOperRow>> operators(m_operators.begin(), m_operators.end());
    try {
        for (const QJsonObject& firm : visit) {
            const QString firmId = rowValue(firm, QStringLiteral("firm_id"));
            if (firmId.isEmpty())
                continue;
            // The firm's links are asked for afresh, not taken from m_links, so a link made since
            // the last load is found and not added a second time.
            QFuture<QList<QJsonObject>> listing = api.adminTableList(QStringLiteral("nvx_olink"), token, firmId, userId);
            const QList<QJsonObject> links = co_await listing;
            QMap<QString, QJsonObject> byOper;
            for (const QJsonObject& l : links) {
                if (!rowValue(l, QStringLiteral("oper_id")).isEmpty())
                    byOper.insert(rowValue(l, QStringLiteral("oper_id")), l);
            }
            const bool hasYear = boolFromValue(firm.value(QStringLiteral("db_has_year")));
            for (const QPointer<SupervisorOperRow>& row : operators) {
                // A row deleted during a wait is passed over.
                if (!row)
                    continue;
                const QString letters = filterAllowedApl(row->apl, allowed);
                const QString operId = row->operId;
                if (!byOper.contains(operId)) {
                    const QJsonObject link = newOperatorLinkRow(userId, firmId, operId, letters, row->readonly, hasYear);
                    // The key object is empty, as there is no existing link to point at; the whole
                    // new row goes in the second one.
                    QFuture<QJsonObject> inserting = api.adminTableSave({}, link, QStringLiteral("nvx_olink"), token);
                    co_await inserting;
                    wrote = true;
                    // Recorded at once, so a second row with the same operator id counts as an
                    // existing link and is not inserted again.
                    byOper.insert(operId, QJsonObject{{"user_id", userId}, {"firm_id", firmId}, {"oper_id", operId}, {"apl", letters}});
                    ++added;
                } else {
                    ++existing;
                    // An equal set of letters is not written again. For two firms and three
                    // operators with four links already there, 2 are added and 4 counted as
                    // existing; if one of the four has other letters, 1 is counted as changed.
                    // Only the letters of an existing link are changed, not its read-only mark.
                    if (change && normalizeApl(byOper.value(operId).value(QStringLiteral("apl"))) != letters) {
                        QFuture<QJsonObject> updating = api.adminTableSave(
                            QJsonObject{{"user_id", userId}, {"firm_id", firmId}, {"oper_id", operId}}, QJsonObject{{"apl", letters}},
                            QStringLiteral("nvx_olink"), token);
                        co_await updating;
                        wrote = true;
                        ++changedApl;
                    }
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_saving = false;
    if (failure) {
        const QString text = QStringLiteral("Dodavanje operatera svim firmama nije uspelo: ") + exceptionText(failure);
        // What was written stays written: the console shows it as the server holds it.
        if (wrote) {
            QCoro::Task<> reloading = loadData();
            co_await reloading;
            if (!self)
                co_return;
        }
        // Set after the reload, because loadData() clears the error as it starts and the message
        // would be lost.
        setError(text);
        co_return;
    }
    refresh();
    const QString summary = QStringLiteral("Dodato veza operater–firma: ") + QString::number(added) + QStringLiteral(".\n")
                            + QStringLiteral("Promenjene aplikacije postojećim operaterima: ") + QString::number(changedApl) + QStringLiteral(".\n")
                            + QStringLiteral("Već postojeće veze: ") + QString::number(existing) + u'.';
    ZuvDialogSurface* done = showSupervisorDialog(this, [summary](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("addAllFirmsDone"));
        dialog->setTitle(QStringLiteral("Dodavanje završeno"));
        dialog->setText(summary);
        dialog->addCloseAction(QStringLiteral("U redu"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    QCoro::Task<QVariant> closing = zuvDialogResult(done);
    co_await closing;
    // The reload waits until the summary is closed, and is skipped when no link was written, which
    // keeps the grid and its selection as they were.
    if (self && wrote) {
        QCoro::Task<> reloading = loadData();
        co_await reloading;
    }
}

// Gathers copies for the report, so the preview does not hold pointers to rows a reload could
// delete. Operators hidden by the search are included, and an e-mail edited but not saved appears
// as typed.
SupervisorReportData SupervisorAppsDialog::reportData() const
{
    SupervisorReportData data;
    data.userId = m_userId;
    data.userRow = m_userRow;
    data.firms = m_firms;
    // The user name stands in for an operator without a full name.
    for (const SupervisorOperRow* r : m_operators)
        data.operators.append({r->operId, r->fullName.isEmpty() ? r->userName : r->fullName, r->email});
    data.links = m_links;
    data.usersById = m_usersById;
    data.allowedApl = m_allowedApl;
    return data;
}

// Clears an old error first, then passes the data as it is at this moment; later edits do not
// reach a preview that is already open.
QCoro::Task<> SupervisorAppsDialog::previewReport()
{
    if (m_loading || m_saving)
        co_return;
    m_error.clear();
    updateChrome();
    QCoro::Task<> showing = showSupervisorReportPreview(this, reportData());
    co_await showing;
}

// Hands back the firms page's own task without waiting on it here, so the caller is the one who
// awaits it.
QCoro::Task<> SupervisorAppsDialog::openFirmDialog(QJsonObject firm)
{
    return m_firmsPage->openFirmDialog(std::move(firm));
}

bool SupervisorAppsDialog::showFirmOwnerColumn() const
{
    return m_firmsPage->showOwnerColumn();
}

// Gets Esc also from the grid, which ignores that key on purpose.
void SupervisorAppsDialog::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the console from the firms tab only; on the operators tab it does nothing.
    if (event->key() == Qt::Key_Escape && !event->isAutoRepeat()) {
        // isCurrent() is asked so that Esc does not close the console when it is not the surface
        // in front. The key is accepted in either case and goes no further up.
        if (m_tab == 1 && !m_saving && m_surface && m_surface->isCurrent())
            m_surface->finish(false);
        event->accept();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Opens the console and waits for it to close. The result is true after a save, false after an
// exit, and empty when the surface closed without an answer, so a caller can tell leaving from a
// mere closing.
QCoro::Task<std::optional<bool>> showSupervisorAppsDialog(QWidget* context, QString serverUrl, QString token, QString userId,
                                                          SupervisorConsoleServices services)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context,
        [serverUrl, token, userId, services](ZuvDialogSurface* s) {
            // The surface is given twice: as the object the console finishes with a result, and as
            // its parent, through which it finds the window whose size it follows. The strings are
            // captured by value, since the function building the console may run after the call
            // that passed them.
            return new SupervisorAppsDialog(serverUrl, token, userId, services, s, s);
        },
        false, QStringLiteral("table.supervisor_apps"));
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    if (!result.isValid())
        co_return std::nullopt;
    co_return result.toBool();
}

} // namespace zuv::admin
