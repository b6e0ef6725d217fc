/*
 * Runs the financial orders window: three linked grids, for the order kinds, the orders of the
 * chosen kind and the items of the chosen order, with menus, keys and dialogs around them. The
 * state lives in m_data, which is handed to m_writes, m_grids and m_loads; a selection changes it,
 * a load fills the next grid and rebuild() brings the widgets into line. The busy and modal flags
 * keep actions from overlapping. The window can be deleted while a coroutine waits, so coroutines
 * test a QPointer before they touch members again. Postings from other modules wait on a timer
 * until the window is idle.
 */
#include "finance/finansijsko_app.h"
#include "finance/finansijsko_services.h"

#include "admin/data/zuv_transfer.h"

#include "app/desktop/zuv_module_menu.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_module_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/zuv_ini_repository.h"
#include "code_lists/common/zuv_sifarnik.h"
#include "code_lists/common/zuv_vnal_privileges_dialog.h"
#include "finance/fin_ai_assistant_dialog.h"
#include "finance/fin_periodic_page.h"
#include "finance/finansijsko_dialogs.h"
#include "finance/finansijsko_rows.h"
#include "goods/operations/zuv_business_operations.h"
#include "reports/screens/zuv_reports_menu.h"
#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/widgets/zuv_drop_down_button.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_balance.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/desktop/zuv_services.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"
#include "ui/widgets/zuv_busy_indicator.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QDebug>

namespace zuv {

namespace {

// The wait between an announced posting and the refresh. schedulePosting() does not restart a
// running timer, so several postings within 200 ms lead to one refresh. While the window is busy,
// this is also the interval at which postingRefresh() tries again.
constexpr int kPostingDelayMs = 200;

// The order's reports through the work server's report menu of financial orders.
QCoro::Task<void> showFinNalogReports(QWidget* context, AppSession session, QString vnal, QString nalog)
{
    ZuvReportRequest request;
    // The kind and number are trimmed for the title alone; the query carries them with whatever
    // padding they were stored with.
    request.title = QStringLiteral("Finansijski nalog ") + vnal.trimmed() + u'/' + nalog.trimmed();
    // The report kind tells the server's report context that the key is a financial order's.
    request.query = {{QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}, {QStringLiteral("report_kind"), QStringLiteral("fin_nalog")}};
    request.menuPath = QStringLiteral("/fin/nalozi/reports/menu");
    request.jobsPath = QStringLiteral("/fin/nalozi/reports/jobs");
    request.startsWithChoice = true;
    auto showing = showZuvReports(context, std::move(session), std::move(request));
    co_await showing;
}

void defaultPrepareWindow(FinansijskoApp* app)
{
    QWidget* main = app->window();
    // A restored size ends the function. Otherwise 1100 x 700, fitted to the available desktop,
    // becomes the minimum size and the window is maximised, so that size limits how small it can
    // be made afterwards.
    if (TableWindowPreferences::restore(main, QStringLiteral("_FinansijskoAppState"), zuvDesktopSession(app->session())))
        return;
    const QSizeF size = TableWindowPreferences::fit(QSizeF(1100, 700), TableWindowPreferences::desktopAvailable());
    main->setMinimumSize(size.toSize());
    main->showMaximized();
}

QString text(const std::optional<QJsonObject>& row, const QString& field)
{
    return finText(row, field);
}

} // namespace


// reloads() and gridHandlers() are called while the object is still being built. That works
// because they only store lambdas that capture this; a version that touched a widget here would
// reach it before it exists.
FinansijskoApp::FinansijskoApp(AppSession session, bool exitOnBack, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session)
    , m_exitOnBack(exitOnBack)
    , m_writes(m_data, m_session, reloads())
    , m_grids(this, m_data, m_session, m_writes, gridHandlers())
    , m_loads(m_data, m_session, m_grids, [this] { rebuild(); })
{
    setObjectName(QStringLiteral("FinansijskoApp"));
    // Must come before the widgets: addStatusLines() connects m_flashTimer to the label it hides.
    createTimers();
    // The widgets are made top to bottom: their order is the keyboard's order through them.
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(8, 8, 8, 8);
    root->setSpacing(6);
    root->addWidget(buildTitleRow());
    root->addLayout(buildToolRow());
    addNotices(root);
    root->addWidget(buildWorkArea(), 1);
    addStatusLines(root);
    root->addWidget(buildBottomRow());
    joinPostingAndSettings();
    // The first rebuild writes to titles, buttons and loading bars of all three panels, so it has
    // to follow the build steps. The first load waits for the event loop, when the caller has had
    // the chance to place the page in its window.
    rebuild();
    QTimer::singleShot(0, this, &FinansijskoApp::startup);
}

QFont FinansijskoApp::boldFont() const
{
    QFont bold = font();
    bold.setBold(true);
    return bold;
}

// After a write the window reads its lists again; the server's warnings pass under the grids.
FinansijskoReloads FinansijskoApp::reloads()
{
    // Each callback hands back the task of the window's own load method, so a write can wait until
    // its reload is done. The optional value names the row that should be selected again, a code
    // for kinds and orders and a number for items.
    FinansijskoReloads loads;
    loads.types = [this](std::optional<QString> keep) { return loadTypes(std::move(keep)); };
    loads.headers = [this](std::optional<QString> keep) { return loadHeaders(std::move(keep)); };
    loads.items = [this](std::optional<qint64> keep, bool silent) { return loadItems(keep, silent); };
    loads.flash = [this](QString text) { flash(text); };
    return loads;
}

FinansijskoGridHandlers FinansijskoApp::gridHandlers()
{
    FinansijskoGridHandlers handlers;
    handlers.select = [this](int grid, int index) { select(grid, index); };
    handlers.editing = [this](int grid, const std::optional<ZuvTableRow>& working) { editing(grid, working); };
    handlers.keys = [this](int grid, QKeyEvent* event) { return keys(grid, event); };
    handlers.openBankPdf = [this](int index) { openBankPdf(index); };
    handlers.copyAcross = [this](ZuvTableRow row) { return copyAcrossItems(std::move(row)); };
    handlers.returnDocuments = [this](ZuvTableRow row, bool all) { return returnDocuments(std::move(row), all); };
    return handlers;
}

void FinansijskoApp::flash(const QString& text)
{
    m_flash->setText(text);
    m_flash->show();
    // Starting a timer that is already running restarts it, so a second message gets its full five
    // seconds instead of the rest of the first one's.
    m_flashTimer->start();
}

void FinansijskoApp::createTimers()
{
    m_postingTimer = new QTimer(this);
    m_postingTimer->setSingleShot(true);
    m_postingTimer->setInterval(kPostingDelayMs);
    connect(m_postingTimer, &QTimer::timeout, this, [this] { postingRefresh(); });
    m_flashTimer = new QTimer(this);
    m_flashTimer->setSingleShot(true);
    m_flashTimer->setInterval(5000);
}

QWidget* FinansijskoApp::buildTitleRow()
{
    // The page's own application bar; an inner window of the desktop has its caption instead.
    m_titleRow = new QWidget(this);
    auto* title = new QHBoxLayout(m_titleRow);
    title->setContentsMargins(0, 0, 0, 0);
    auto* back = new QToolButton(m_titleRow);
    back->setIcon(zuvIcon(ZuvIcon::Back));
    back->setToolTip(QStringLiteral("Nazad (Ctrl pamti veličinu)"));
    // The buttons around the grids take no focus, so a click leaves the keyboard where it was and
    // Tab does not stop on them.
    back->setFocusPolicy(Qt::NoFocus);
    connect(back, &QToolButton::clicked, this, [this] { requestExit(false); });
    title->addWidget(back);
    auto* caption = new QLabel(QStringLiteral("Finansijsko — ") + m_session.displayFirmName() + QStringLiteral(" • ")
                                   + m_session.displayPosGod(),
                               m_titleRow);
    caption->setFont(boldFont());
    title->addWidget(caption, 1);
    return m_titleRow;
}

QHBoxLayout* FinansijskoApp::buildToolRow()
{
    auto* tools = new QHBoxLayout();
    ZuvModuleMenuOptions menuOptions;
    // The menu's callbacks hold this guard and not a bare pointer. Once the page is gone, the page
    // makers fall back on the parent widget they were given, and the report context gives up.
    QPointer<FinansijskoApp> guard(this);
    menuOptions.showObjects = false;
    // The code-list menu opens each list on the code-list module's pages its window was given.
    menuOptions.dictionaryPage = [guard, session = m_session](const QString& name, const QString& title, QWidget* parent) {
        return zuvModuleDictionaryPage(guard ? static_cast<QObject*>(guard.data()) : parent, name, session, title, parent);
    };
    menuOptions.reportContext = [guard]() -> QCoro::Task<std::optional<ZuvReportContext>> {
        // No value means that the window is gone; an empty context, further down, means that there
        // is a window but no item to take an account from.
        if (!guard)
            co_return std::nullopt;
        std::optional<QJsonObject> item;
        // The row in edit goes before the selected one, so the context carries what the operator
        // has typed and not yet saved.
        if (guard->m_data.editingItem)
            item = QJsonObject::fromVariantMap(guard->m_data.editingItem->toMap());
        else
            item = guard->m_data.row(Items);
        if (!item)
            co_return ZuvReportContext{};
        // SUBANAL counts as missing when it holds blanks alone, and then SIFPP stands in. Trimming
        // serves the test only: with SUBANAL "   " and SIFPP "    3" the partner passed on is "
        // 3", padding included.
        const QString partner = finText(item, QStringLiteral("SUBANAL")).trimmed().isEmpty() ? finText(item, QStringLiteral("SIFPP"))
                                                                                            : finText(item, QStringLiteral("SUBANAL"));
        co_return ZuvReportContext{finText(item, QStringLiteral("KONTO")), partner, {}};
    };
    // "Obračun PDV-a" opens the VAT screen its window was given.
    menuOptions.pdvPage = [self = QPointer<FinansijskoApp>(this), session = m_session](const ZuvDesktopSession&, QWidget* parent) {
        return zuvModulePdvPage(self ? static_cast<const QObject*>(self.data()) : parent, session, parent);
    };
    m_menu = new ZuvModuleMenu(zuvDesktopSession(m_session), QStringLiteral("fin"), menuOptions, this);
    tools->addWidget(m_menu, 1);
    // The strip's shortcut bar and the operator's code-list rights come from the server: without
    // them its "Šifarnici" and "Izveštaji" drop down empty.
    QTimer::singleShot(0, m_menu, [menu = m_menu] { QCoro::Task<void> loading = menu->load(); Q_UNUSED(loading); });
    m_assistantButton = new QPushButton(QStringLiteral("AI pomoćnik"), this);
    m_assistantButton->setFocusPolicy(Qt::NoFocus);
    connect(m_assistantButton, &QPushButton::clicked, this, [this] { assistant(); });
    tools->addWidget(m_assistantButton);
    // Orders travel between firms as packages; the selected kind and order are the proposal.
    m_transfer = new admin::ZuvTransferButton(
        m_session, QStringLiteral("fin"),
        [guard]() -> QCoro::Task<void> {
            if (!guard)
                co_return;
            // The chosen kind is read when the transfer calls back, not when the button is made.
            // An empty code is turned into "nothing to keep", since an optional holding an empty
            // string would still count as a kind to look for.
            const QString kind = guard->m_data.selectedVnal();
            QCoro::Task<void> loading = guard->loadTypes(kind.isEmpty() ? std::nullopt : std::optional(kind));
            co_await loading;
        },
        this);
    m_transfer->setFocusPolicy(Qt::NoFocus);
    // The order is set each time the menu is about to drop down, so the proposal follows the
    // selection without select() having to know about this button.
    connect(m_transfer->menu(), &QMenu::aboutToShow, this, [this] { m_transfer->setOrder(m_data.selectedVnal(), m_data.selectedNalog()); });
    tools->addWidget(m_transfer);
    return tools;
}

void FinansijskoApp::addNotices(QVBoxLayout* root)
{
    m_busyBar = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_busyBar->setIndicatorSize(4);
    root->addWidget(m_busyBar);

    m_banner = new QFrame(this);
    m_banner->setObjectName(QStringLiteral("finNotice"));
    m_banner->setStyleSheet(QStringLiteral("#finNotice { background: #FFF3CD; border: 1px solid #E0C36A; border-radius: 4px; }"));
    auto* banner = new QHBoxLayout(m_banner);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setWordWrap(true);
    m_bannerText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    banner->addWidget(m_bannerText, 1);
    auto* retry = new QPushButton(QStringLiteral("Ponovi"), m_banner);
    connect(retry, &QPushButton::clicked, this, [this] {
        // The retry starts at the top of the chain, with the order kinds, and asks for the current
        // kind to be kept when there is one.
        const QString keep = m_data.selectedVnal();
        loadTypes(keep.isEmpty() ? std::nullopt : std::optional(keep));
    });
    banner->addWidget(retry);
    m_banner->hide();
    root->addWidget(m_banner);
}

// The three panels: a title bar (title, print, menu, the items' official box), a thin loading
// bar and the grid.
QFrame* FinansijskoApp::buildPanel(int grid, const QString& title)
{
    auto* panel = new QFrame(this);
    panel->setFrameShape(QFrame::StyledPanel);
    // A grid looks for its menu button no further than its own panel.
    panel->setProperty("zuvCard", true);
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QWidget(panel);
    bar->setObjectName(QStringLiteral("finPanelTitle"));
    zuvPaintTitleBar(bar);
    auto* barLayout = new QHBoxLayout(bar);
    barLayout->setContentsMargins(8, 2, 4, 2);
    m_titles[grid] = new QLabel(title, bar);
    m_titles[grid]->setFont(boldFont());
    m_titles[grid]->setMinimumWidth(40);
    barLayout->addWidget(m_titles[grid], 1);
    if (grid == Items) {
        m_officialBox = new QCheckBox(QStringLiteral("Ozvaničen"), bar);
        m_officialBox->setFocusPolicy(Qt::NoFocus);
        connect(m_officialBox, &QCheckBox::clicked, this, [this](bool checked) {
            // The click has already flipped the box, so it is first put back to the order's real
            // state; setChecked() does not emit clicked, so this does not call itself. On an
            // unofficial order the box goes back to unticked, setOfficial(true) asks for
            // confirmation, and the tick comes through updateChrome() once the change is loaded.
            // If the operator declines, nothing has to be undone.
            m_officialBox->setChecked(official());
            setOfficial(checked);
        });
        barLayout->addWidget(m_officialBox);
    }
    // The kinds panel gets no print button, which is why updateChrome() goes through grids 1 and 2
    // alone when it enables them. A loop over all three would reach a button that was not made
    // here.
    if (grid != Types) {
        m_printButtons[grid] = new QPushButton(zuvIcon(ZuvIcon::Print), QString(), bar);
        m_printButtons[grid]->setToolTip(QStringLiteral("Prikaz / štampa naloga (Alt+I)"));
        m_printButtons[grid]->setFocusPolicy(Qt::NoFocus);
        connect(m_printButtons[grid], &QPushButton::clicked, this, [this] { reports(); });
        barLayout->addWidget(m_printButtons[grid]);
    }
    m_menuButtons[grid] = new QToolButton(bar);
    m_menuButtons[grid]->setText(QStringLiteral("Meni"));
    // A grid's Alt+M opens the menu button of its own panel that carries this tooltip; the orders
    // menu opens only from its button, so it has none and its grid finds no menu.
    if (grid != Orders)
        m_menuButtons[grid]->setToolTip(QStringLiteral("Meni (Alt+M)"));
    m_menuButtons[grid]->setFocusPolicy(Qt::NoFocus);
    if (grid == Orders) {
        auto* menu = new QMenu(m_menuButtons[grid]);
        // The menu is filled afresh each time it opens, so its entries are enabled by the state of
        // that moment. When it closes, chosen from or not, the orders grid gets the keyboard back.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] { fillOrdersMenu(menu); });
        connect(menu, &QMenu::aboutToHide, this, [this, grid] { m_grids.focus(grid)->requestFocus(); });
        zuvMakeDropDownButton(m_menuButtons[grid], menu);
    } else {
        // The grid's own pop-up menu, with its numbered keyboard entries.
        zuvMakeDropDownButton(m_menuButtons[grid], nullptr);
        connect(m_menuButtons[grid], &QToolButton::clicked, this, [this, grid] { showPanelMenu(grid); });
    }
    barLayout->addWidget(m_menuButtons[grid]);
    layout->addWidget(bar);
    m_progress[grid] = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, panel);
    m_progress[grid]->setIndicatorSize(3);
    layout->addWidget(m_progress[grid]);
    auto* table = new ZuvTable(panel);
    table->setObjectName(QStringLiteral("fin-grid-") + QString::number(grid));
    m_grids.attach(grid, table);
    layout->addWidget(table, 1);
    return panel;
}

// What the types and items panels' "Meni" offers, as the panel stands when it drops down.
QList<FinansijskoApp::PanelEntry> FinansijskoApp::panelEntries(int grid)
{
    // Whether an entry is enabled is fixed now, but its callback runs after the menu has closed.
    // For that reason privileges(), reports(), setOfficial() and accountCard() check the state
    // again themselves and do not rely on this list.
    const bool idle = !m_data.busy && !m_data.modal && !m_data.anyEditorOpen();
    if (grid == Types)
        return {{QStringLiteral("Privilegije pristupa (Ctrl+U)"), idle, [this] { privileges(); }}};
    return {
        {QStringLiteral("Prikaz / štampa naloga (Alt+I)"), m_data.row(Orders).has_value(), [this] { reports(); }},
        {QStringLiteral("Ozvaničenje naloga (ALT+O)"), statusAvailable() && !official(), [this] { setOfficial(true); }},
        {QStringLiteral("Izmena stavke (Enter)"), idle && editable() && m_data.row(Items).has_value(),
         [this] {
             // After the menu has given the keyboard back to the grid.
             QTimer::singleShot(0, m_grids.table(Items), [table = m_grids.table(Items)] { table->editSelectedRow(); });
         }},
        {QStringLiteral("Analitička kartica (Alt+K)"), m_data.row(Items).has_value(), [this] { accountCard(); }},
    };
}

QCoro::Task<void> FinansijskoApp::showPanelMenu(int grid)
{
    // The list is kept for the whole wait because the menu answers with an index. Labels are added
    // in the same order, disabled ones included, so entry 2 on the screen is entries[2] here;
    // leaving an entry out of one list alone would run the wrong action.
    const QList<PanelEntry> entries = panelEntries(grid);
    QList<ZuvTableMenu::DropDownEntry> shown;
    for (const PanelEntry& e : entries)
        shown.append({e.label, e.enabled});
    QPointer<FinansijskoApp> self(this);
    // The whole of the longest entry between the entries' paddings.
    auto choosing = ZuvTableMenu::dropDown(m_menuButtons[grid], m_panelMenuOpen, shown, {.minimumWidth = 260});
    const ZuvTableMenu::DropDownChoice choice = co_await std::move(choosing);
    if (!self || !choice.closed)
        co_return;
    // Focus goes back before the entry runs, so a dialog or an editor that the entry opens starts
    // from the grid. A negative index means the menu closed without a choice.
    m_grids.focus(grid)->requestFocus();
    if (choice.index >= 0)
        entries[choice.index].run();
}

// What the orders panel's "Meni" offers, as the panel stands when it drops down.
void FinansijskoApp::fillOrdersMenu(QMenu* menu)
{
    menu->clear();
    zuvPaintMenu(menu);
    const auto add = [menu](const QString& label, bool enabled, std::function<void()> run) {
        QAction* a = menu->addAction(label);
        a->setEnabled(enabled);
        QObject::connect(a, &QAction::triggered, menu, [run] { run(); });
        return a;
    };
    const bool header = m_data.row(Orders).has_value();
    const bool isOfficial = official();
    add(QStringLiteral("Promena broja naloga"), statusAvailable() && !isOfficial, [this] { orderOperation(QStringLiteral("order_rename")); });
    // Copying does not ask for an unofficial order, unlike renaming just above, so an official
    // order can be copied but not renamed.
    add(QStringLiteral("Kopiranje naloga"), header && !m_data.readonly && !m_data.busy && !m_data.anyEditorOpen(),
        [this] { orderOperation(QStringLiteral("order_copy")); });
    add(QStringLiteral("Prikaz / štampa naloga (Alt+I)"), header, [this] { reports(); });
    add(QStringLiteral("Ozvaničenje naloga (ALT+O)"), statusAvailable() && !isOfficial, [this] { setOfficial(true); });
    // Without the right to undo, the entry is left out altogether instead of being shown disabled.
    if (m_data.canUnpost)
        add(QStringLiteral("Razvaničenje naloga (CTRL+O)"), statusAvailable() && isOfficial, [this] { setOfficial(false); });
    QMenu* sub = menu->addMenu(QStringLiteral("Periodične obrade"));
    // Periodic processing needs an unofficial order with no items yet. periodic() tests the same
    // three conditions again before it opens its page.
    const bool periodicOk = statusAvailable() && !isOfficial && m_data.items.isEmpty();
    QAction* closing = sub->addAction(QStringLiteral("Zatvaranje klasa"));
    closing->setEnabled(periodicOk);
    connect(closing, &QAction::triggered, this, [this] { periodic(true); });
    QAction* balancing = sub->addAction(QStringLiteral("Bilansiranje"));
    balancing->setEnabled(periodicOk);
    connect(balancing, &QAction::triggered, this, [this] { periodic(false); });
}

QWidget* FinansijskoApp::buildWorkArea()
{
    const QStringList titles{QStringLiteral("Vrste naloga"), QStringLiteral("Nalozi"), QStringLiteral("Nalog")};
    // The grid numbers index the titles, these panels and the arrays in m_data alike, so 0, 1 and
    // 2 must stay kinds, orders and items everywhere.
    std::array<QFrame*, 3> panels{};
    for (int grid = 0; grid < 3; ++grid)
        panels[grid] = buildPanel(grid, titles[grid]);
    m_typesPanel = panels[Types];
    m_topRow = new QWidget(this);
    auto* top = new QHBoxLayout(m_topRow);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(8);
    top->addWidget(panels[Types]);
    top->addWidget(panels[Orders], 1);
    auto* work = new QWidget(this);
    m_work = work;
    // The filter catches this widget's resize events; eventFilter() then sets the width of the
    // kinds panel and the height of the top row.
    work->installEventFilter(this);
    auto* workLayout = new QVBoxLayout(work);
    workLayout->setContentsMargins(0, 0, 0, 0);
    workLayout->setSpacing(8);
    workLayout->addWidget(m_topRow);
    // Auto-posting documents dropped on the items go into the selected order, while it may take them.
    auto* drop = new ZuvPostingDropZone(zuvDesktopSession(m_session), QStringLiteral("F"),
                                        [this] { return ZuvPostingSelection::readOwner(this, zuvDesktopSession(m_session), QStringLiteral("F")); },
                                        panels[Items], work);
    workLayout->addWidget(drop, 1);
    return work;
}

void FinansijskoApp::addStatusLines(QVBoxLayout* root)
{
    // At most two lines, the rest cut with an ellipsis at any width of the window.
    m_account = new ZuvElidedLabel(QString(), this);
    m_account->setObjectName(QStringLiteral("finAccountLine"));
    m_account->setMaximumLines(2);
    root->addWidget(m_account);
    m_flash = new QLabel(this);
    m_flash->hide();
    root->addWidget(m_flash);
    connect(m_flashTimer, &QTimer::timeout, m_flash, &QLabel::hide);
}

QWidget* FinansijskoApp::buildBottomRow()
{
    m_bottomRow = new QWidget(this);
    auto* bottom = new QHBoxLayout(m_bottomRow);
    bottom->setContentsMargins(0, 0, 0, 0);
    bottom->addStretch();
    auto* exit = new QPushButton(QStringLiteral("Izlaz"), m_bottomRow);
    connect(exit, &QPushButton::clicked, this, [this] { requestExit(false); });
    bottom->addWidget(exit);
    return m_bottomRow;
}

void FinansijskoApp::joinPostingAndSettings()
{
    // Auto posting drops its documents into the selected order while it may take them.
    ZuvPostingSelection::add(this, zuvDesktopSession(m_session), QStringLiteral("F"),
                             [self = QPointer<FinansijskoApp>(this)]() -> std::optional<ZuvSelectedOrder> {
                                 // Evaluated whenever the posting side asks, so it answers for the
                                 // present state. It offers an order only while the window is
                                 // idle, writable and not loading, and only if the order's STATUS
                                 // is blank; otherwise there is no value and so no target for the
                                 // documents.
                                 if (!self || self->m_data.readonly || self->m_data.busy || self->m_data.modal || self->m_data.anyEditorOpen() || self->loading())
                                     return std::nullopt;
                                 const auto header = self->m_data.row(Orders);
                                 if (!header || !finText(header, QStringLiteral("STATUS")).trimmed().isEmpty())
                                     return std::nullopt;
                                 return ZuvSelectedOrder{finText(header, QStringLiteral("NALOG")), self->m_data.selectedVnal()};
                             });
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes, this, &FinansijskoApp::onPosting);
    // Esc with Ctrl (Ctrl+Shift) remembers (forgets) the size: the keys are read as the window saw them.
    ZuvKeyboardState::ensureInstalled();
    // Listeners are told on the application's thread.
    m_iniListener = ZuvIniRepository::listen([self = QPointer<FinansijskoApp>(this)] {
        if (self)
            self->m_loads.dictionaries();
    });
}

FinansijskoApp::~FinansijskoApp()
{
    // Set first, so that rebuild() and schedulePosting() return at once if anything still calls
    // them. The selection provider and the settings listener are registered outside the window and
    // must be removed here, or they would stay behind after it.
    m_closed = true;
    m_postingTimer->stop();
    ZuvPostingSelection::remove(this);
    ZuvIniRepository::unlisten(m_iniListener);
}

void FinansijskoApp::startup()
{
    // Asked here and not in the constructor: the module registry makes the page without a parent,
    // so its surroundings are known only after the caller has placed it. Inside the desktop the
    // page's own title row and exit row are hidden, and the window's size is left alone.
    const bool desktop = ZuvWorkspaceScope::active(this);
    m_titleRow->setVisible(!desktop);
    m_bottomRow->setVisible(!desktop);
    if (!desktop) {
        // A window whose remembered size cannot be restored still opens.
        try {
            const FinansijskoServices* given = ZuvServices::find<FinansijskoServices>(this);
            (given && given->prepareWindow ? given->prepareWindow : defaultPrepareWindow)(this);
        } catch (const std::exception&) {
            // the window opens at its standard size
        }
    }
    // The guard is passed as a parameter and not captured. A coroutine keeps its parameters until
    // it ends, but a lambda's captures live in the lambda object, and this one is a temporary that
    // is destroyed at the end of the statement, while the load is still waiting.
    [](QPointer<FinansijskoApp> self) -> QCoro::Task<void> {
        auto loading = self->loadTypes();
        co_await loading;
        if (self)
            self->m_grids.focus(Types)->requestFocus();
    }(this);
}

// ---- state ----

bool FinansijskoApp::statusAvailable() const
{
    // The common gate for anything that changes the order as a whole: making it official or not,
    // renaming it and the periodic runs. It is false while an action runs, because runAction()
    // sets busy, so code inside such an action cannot use it to check again.
    return !m_data.busy && !m_data.modal && !m_data.anyEditorOpen() && !m_data.readonly && !loading() && m_data.row(Orders).has_value();
}

QString FinansijskoApp::panelTitle(int grid) const
{
    return m_titles[grid]->text();
}

QString FinansijskoApp::accountLine() const
{
    return m_account->text();
}

void FinansijskoApp::updateChrome()
{
    const auto type = m_data.row(Types);
    m_titles[Orders]->setText(type ? QStringLiteral("Nalozi: ") + text(type, QStringLiteral("VNAL")) + QStringLiteral(" — ")
                                         + text(type, QStringLiteral("NAZIV"))
                                   : QStringLiteral("Nalozi: "));
    // Without a chosen order the title names the kind alone, not a number left open after "/".
    const QString nalog = m_data.selectedNalog().trimmed();
    m_titles[Items]->setText(QStringLiteral("Nalog ") + m_data.selectedVnal() + (nalog.isEmpty() ? QString() : u'/' + nalog));
    for (int grid = 0; grid < 3; ++grid)
        m_progress[grid]->setRunning(m_data.loading[grid]);
    for (int grid : {1, 2})
        m_printButtons[grid]->setEnabled(m_data.row(Orders).has_value() && !m_data.busy);
    // The only entry of this menu is the access rights dialog, which is for supervisors, so for
    // others the button is hidden.
    m_menuButtons[Types]->setVisible(m_data.supervisor);
    m_officialBox->setChecked(official());
    // An unofficial order needs the common gate alone. For an official one the operator must also
    // have the right to undo, or the box stays ticked and disabled.
    m_officialBox->setEnabled(statusAvailable() && (!official() || m_data.canUnpost));
    m_assistantButton->setEnabled(!m_data.busy && !m_data.modal && !m_data.anyEditorOpen() && m_data.row(Orders).has_value());
    m_menu->setEnabledActions(!m_data.busy && !m_data.modal);
    m_busyBar->setRunning(m_data.busy);
    m_bannerText->setText(m_data.notice);
    m_banner->setVisible(!m_data.notice.isEmpty());
    setAttribute(Qt::WA_TransparentForMouseEvents, false);
    updateAccountLine();
}

// The account line: the item in edit, else the selected one.
void FinansijskoApp::updateAccountLine()
{
    // The row in edit comes first, then the item at itemIndex, then the selected row. The index is
    // checked against the list because a reload can leave fewer items than there were when it was
    // set.
    std::optional<QJsonObject> item;
    if (m_data.editingItem)
        item = QJsonObject::fromVariantMap(m_data.editingItem->toMap());
    else if (m_data.itemIndex >= 0 && m_data.itemIndex < m_data.items.size())
        item = m_data.items[m_data.itemIndex];
    else
        item = m_data.row(Items);
    if (!item) {
        m_account->setText(QString());
        return;
    }
    const SifarnikRepository repository(m_session);
    const QString konto = text(item, QStringLiteral("KONTO"));
    const QString subanal = text(item, QStringLiteral("SUBANAL"));
    const auto selectedItem = m_data.row(Items);
    const auto nameOf = [](const QVariantMap& r) {
        // The first of these keys that the row contains decides, even if its value is empty; the
        // others are tried only when it is absent.
        for (const char* k : {"NAZIV", "naziv", "NAZ", "naz"}) {
            if (r.contains(QLatin1StringView(k)))
                return r.value(QLatin1StringView(k)).toString().trimmed();
        }
        return QString();
    };
    QString accountName;
    QString subanalName;
    const SifarnikRow account = repository.rowInRam(QStringLiteral("s_kp"), konto.trimmed());
    if (account) {
        accountName = nameOf(account.toMap());
        // The account decides which table its sub-accounts come from and which rows of it count,
        // so the sub-account can be looked up only after the account has been found.
        const ZuvAccountSubanalytic target = ZuvAccountSubanalytic::fromAccount(account.toMap());
        // Codes are kept right-aligned ("    3"): the item's code as stored, then as typed.
        for (const QString& code : {subanal, subanal.trimmed()}) {
            // The second round is skipped as soon as a name is found. For "    3" the code is
            // looked up with its padding first and as "3" only if that gave no name. A row that is
            // found must also be accepted for this account, or its name is not used.
            if (code.trimmed().isEmpty() || !subanalName.isEmpty())
                continue;
            const SifarnikRow sub = repository.rowInRam(target.table(), code);
            if (sub && target.accepts(sub.toMap(), ZuvSifarnik::rowCode(sub.toMap())))
                subanalName = nameOf(sub.toMap());
        }
    } else if (text(selectedItem, QStringLiteral("KONTO")) == konto) {
        accountName = text(selectedItem, QStringLiteral("KONTO_NAZIV"));
    }
    // The names stored with the selected item serve only while the codes still agree. If the
    // operator changes account 2020 to 4350 in the editor and 4350 is not found, the name is left
    // empty; without the comparison the line would show the name of 2020 beside 4350.
    if (subanalName.isEmpty() && text(selectedItem, QStringLiteral("SUBANAL")) == subanal)
        subanalName = text(selectedItem, QStringLiteral("SUBANAL_NAZIV"));
    const QString line = QStringLiteral("Konto: ") + konto.trimmed() + QStringLiteral(" — ") + accountName + QStringLiteral("    Suban: ")
                         + subanal.trimmed() + QStringLiteral(" — ") + subanalName;
    m_account->setText(line);
}

void FinansijskoApp::rebuild()
{
    // Answers and zero timers can still arrive after the window has agreed to close, and they end
    // here without touching the grids.
    if (m_closed)
        return;
    for (int grid = 0; grid < 3; ++grid)
        m_grids.rebuild(grid);
    updateChrome();
}

// ---- loads ----

QCoro::Task<void> FinansijskoApp::loadTypes(std::optional<QString> keep)
{
    return m_loads.types(std::move(keep));
}

QCoro::Task<void> FinansijskoApp::loadHeaders(std::optional<QString> keep, bool selectPreviousIfMissing)
{
    return m_loads.headers(std::move(keep), selectPreviousIfMissing);
}

QCoro::Task<void> FinansijskoApp::loadItems(std::optional<qint64> keep, bool silent)
{
    return m_loads.items(keep, silent);
}

// ---- selection ----

void FinansijskoApp::select(int grid, int index)
{
    // Nothing is selected while an action or dialog is open. A row that is already selected is
    // ignored too, so a repeated report of the same row does not start another load.
    if (m_data.busy || m_data.modal || index < 0)
        return;
    const QList<QJsonObject>& list = grid == Types ? m_data.types : grid == Orders ? m_data.headers : m_data.items;
    if (index >= list.size() || index == m_data.selected[grid])
        return;
    m_data.selected[grid] = index;
    if (grid == Items) {
        // Items are the end of the chain, so nothing has to be loaded; the account line and the
        // titles are enough.
        m_data.itemIndex = index;
        updateChrome();
        return;
    }
    // After the grid's own key handling: a rebuild inside it would pull the rows away.
    QTimer::singleShot(0, this, [self = QPointer<FinansijskoApp>(this), grid] {
        if (!self)
            return;
        if (grid == Types)
            self->loadHeaders();
        else
            self->loadItems();
    });
}

void FinansijskoApp::editing(int grid, const std::optional<ZuvTableRow>& working)
{
    // A working row alone does not prove that the editor is open, so the grid is asked as well.
    // Both must hold before the row counts as being in edit.
    const bool open = working.has_value() && m_grids.table(grid)->isRowEditing();
    if (grid == Items) {
        m_data.editingItem = open ? working : std::nullopt;
    }
    // A full rebuild follows only when the editor opens or closes, and it waits for the event loop
    // because this call comes from inside the grid. While the operator types in an item the flag
    // stays the same, so only the account line and the controls are refreshed and the grid is left
    // alone under its editor.
    if (m_data.editorOpen[grid] != open) {
        m_data.editorOpen[grid] = open;
        QTimer::singleShot(0, this, [self = QPointer<FinansijskoApp>(this)] {
            if (self)
                self->rebuild();
        });
    } else if (grid == Items) {
        updateChrome();
    }
}

// ---- keys ----

std::optional<bool> FinansijskoApp::keys(int grid, QKeyEvent* e)
{
    // No value leaves the event to the grid, while true means it has been dealt with here. While
    // an action or dialog is open, key presses are answered with true and have no effect.
    if (e->type() != QEvent::KeyPress)
        return std::nullopt;
    if (m_data.busy || m_data.modal)
        return true;
    const Qt::KeyboardModifiers mods = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool ctrl = mods == Qt::ControlModifier;
    const bool alt = mods == Qt::AltModifier;
    const bool repeat = e->isAutoRepeat();
    const int key = e->key();
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        // A key held down sends repeats; without this test a held Esc could ask to leave again as
        // soon as the first question is answered.
        if (!repeat)
            requestExit(true);
        return true;
    }
    if (ctrl && (key == Qt::Key_I || key == Qt::Key_S)) {
        if (!repeat)
            m_menu->openShortcut(Qt::Key(key));
        return true;
    }
    if (ctrl && key == Qt::Key_U) {
        if (!repeat && grid == Types && m_data.supervisor)
            privileges();
        return true;
    }
    if (alt && key == Qt::Key_I && grid != Types) {
        // Repeats need no test here: reports() sets modal before it first waits, and the check at
        // the top then swallows further presses.
        reports();
        return true;
    }
    if (alt && key == Qt::Key_O && grid != Types) {
        setOfficial(true);
        return true;
    }
    // The same keys mean different things by grid: Alt+K makes the order official in the orders
    // grid, but opens the account card in the items grid, further down.
    if (grid == Orders && alt && key == Qt::Key_K) {
        setOfficial(true);
        return true;
    }
    if (grid == Orders && ((ctrl && key == Qt::Key_O) || (alt && key == Qt::Key_R))) {
        setOfficial(false);
        return true;
    }
    if (grid == Items && alt && key == Qt::Key_T) {
        showTotal();
        return true;
    }
    if (grid == Items && alt && key == Qt::Key_K) {
        accountCard();
        return true;
    }
    // The other combinations of these letters do nothing here.
    if ((mods & (Qt::ControlModifier | Qt::AltModifier))
        && (key == Qt::Key_O || key == Qt::Key_T || (grid == Orders && (key == Qt::Key_K || key == Qt::Key_R))))
        return true;
    return std::nullopt;
}

void FinansijskoApp::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        // Reached when Esc is pressed outside a grid that handles it. Accepting the event keeps it
        // from going on to the parent widget, which might act on the same key press.
        event->accept();
        if (!event->isAutoRepeat())
            requestExit(true);
        return;
    }
    QWidget::keyPressEvent(event);
}

// ---- dialogs and actions ----

void FinansijskoApp::runAction(std::function<QCoro::Task<void>()> body)
{
    // A request made while something else runs is dropped, not queued. A caller that has set modal
    // for its own question must clear it before it comes here, as copyAcrossItems() does, or its
    // action would silently not run.
    if (m_data.busy || m_data.modal)
        return;
    m_data.busy = true;
    rebuild();
    // The body is a parameter for the same reason as the guard: the coroutine keeps it alive, and
    // with it everything the action captured, until the action has finished.
    [](QPointer<FinansijskoApp> self, std::function<QCoro::Task<void>()> body) -> QCoro::Task<void> {
        // The text is kept for later because co_await is not allowed inside a catch block. Busy
        // stays set while the message is on the screen, so no other action starts behind it.
        QString failure;
        try {
            auto running = body();
            co_await running;
        } catch (const std::exception& e) {
            failure = finErrorText(e);
        }
        if (!self)
            co_return;
        if (!failure.isEmpty()) {
            auto showing = self->message(failure);
            co_await showing;
        }
        if (!self)
            co_return;
        self->m_data.busy = false;
        self->rebuild();
    }(this, std::move(body));
}

QCoro::Task<void> FinansijskoApp::message(QString textToShow)
{
    QCoro::Task<void> showing = finMessage(this, textToShow);
    co_await showing;
}

QCoro::Task<bool> FinansijskoApp::confirm(QString title, QString textToShow, QString cancelText)
{
    QCoro::Task<bool> asking = finConfirm(this, title, textToShow, cancelText);
    co_return co_await asking;
}

QCoro::Task<void> FinansijskoApp::setOfficial(bool wanted)
{
    // Asking for the state the order already has does nothing, so Ctrl+O on an unofficial order is
    // ignored without a question.
    if (!statusAvailable() || wanted == official())
        co_return;
    if (!wanted && !m_data.canUnpost)
        co_return;
    runAction([self = QPointer<FinansijskoApp>(this), wanted]() -> QCoro::Task<void> {
        // statusAvailable() would be false here because busy is now set, so the conditions that
        // still matter are tested one by one.
        if (!self || self->m_data.anyEditorOpen() || !self->m_data.row(Orders) || self->official() == wanted)
            co_return;
        const bool yes = wanted ? co_await self->confirm(QStringLiteral("Ozvaničenje"), QStringLiteral("Potvrdite ozvaničenje finansijskog naloga."))
                                : co_await self->confirm(QStringLiteral("Razvaničenje"),
                                                         QStringLiteral("Potvrdite razvaničenje. Prethodna verzija naloga biće arhivirana."));
        if (!self || !yes)
            co_return;
        const server::JsonFields key{{QStringLiteral("vnal"), self->m_data.selectedVnal()},
                                     {QStringLiteral("nalog"), self->m_data.selectedNalog()},
                                     {QStringLiteral("official"), wanted}};
        auto request = self->m_api.request(QStringLiteral("/status"), true, key);
        QJsonObject reply = co_await request;
        if (!self)
            co_return;
        // Instead of making the change, the server can answer with a list of duplicates. The
        // operator sees the list and can stop, which leaves the order without a second request.
        if (reply.value(u"erac_duplicates").isArray()) {
            const QJsonArray duplicates = reply.value(u"erac_duplicates").toArray();
            QStringList lines;
            // Strings are shown as they are; other values go through a variant, so the number 12
            // becomes "12" and not an empty line.
            for (const QJsonValue& v : duplicates)
                lines << (v.isString() ? v.toString() : v.toVariant().toString());
            QCoro::Task<bool> asking = confirmFinEracDuplicates(self, lines);
            const bool goOn = co_await asking;
            if (!self || !goOn)
                co_return;
            // The second request repeats the first and adds the very list the operator agreed to.
            // If duplicates come back again the agreement no longer fits, so the action stops with
            // an exception, which runAction() turns into a message.
            server::JsonFields again = key;
            again.append({QStringLiteral("confirmed_erac_duplicates"), duplicates});
            auto confirmed = self->m_api.request(QStringLiteral("/status"), true, again);
            reply = co_await confirmed;
            if (reply.value(u"erac_duplicates").isArray())
                throw AppError(QStringLiteral("ERAC veze su promenjene. Ponovite ozvaničenje."));
            if (!self)
                co_return;
        }
        auto reload = self->loadItems(std::nullopt, false);
        co_await reload;
    });
}

QCoro::Task<void> FinansijskoApp::requestExit(bool fromEscape)
{
    // Modal is set before the first wait, so a second Esc or click cannot open a second question,
    // and postingRefresh() holds back while this one is open.
    if (m_data.busy || m_data.modal)
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    // The keys as they were when the window was asked to close: they are let go while the question
    // is open. Ctrl remembers the size, Ctrl+Shift forgets it.
    const bool remember = ZuvKeyboardState::ctrlHeld();
    const bool forget = ZuvKeyboardState::resetRequested();
    const bool desktop = ZuvWorkspaceScope::active(this);
    bool leave = true;
    if (desktop) {
        // The editors are closed one after another and the first that refuses keeps the window
        // open. Inside the desktop the question follows for Esc only; outside it the operator is
        // always asked.
        for (int grid = 0; leave && grid < 3; ++grid) {
            leave = co_await m_grids.controller(grid)->finishEditing();
            if (!self)
                co_return;
        }
        if (leave && fromEscape)
            leave = co_await confirm(QStringLiteral("Zatvaranje prozora"), QStringLiteral("Zatvori finansijsko poslovanje?"));
    } else {
        leave = co_await confirm(QStringLiteral("Izlazak iz aplikacije Finansijsko"), QStringLiteral("Izlazak iz aplikacije Finansijsko?"),
                                 QStringLiteral("Odustani"));
    }
    if (!self)
        co_return;
    m_data.modal = false;
    if (!leave) {
        rebuild();
        co_return;
    }
    // Forgetting is a branch of remembering because Ctrl is held in both cases. If the surrounding
    // dialog scope can remember its own geometry, that is used in place of the stored window
    // preferences.
    if (remember) {
        const QString name = QStringLiteral("_FinansijskoAppState");
        if (ZuvDialogScope* scope = ZuvDialogScope::maybeOf(this); scope && scope->rememberGeometry)
            scope->rememberGeometry();
        else if (forget)
            (void)TableWindowPreferences::clear(zuvDesktopSession(m_session), name, TableWindowPreferences::legacyKeys(name), QStringLiteral("window"));
        else
            (void)TableWindowPreferences::save(window(), name, zuvDesktopSession(m_session));
    }
    // Set before the closing starts, so that mayClose() answers yes at once if it is asked on the
    // way and does not go through the editors a second time.
    m_closed = true;
    // An inner window goes by popping its page; the page mode's owner deletes a closed page.
    if (desktop)
        zuvClosePage(this);
    else
        close();
}

QCoro::Task<bool> FinansijskoApp::mayClose()
{
    // Already agreed to close means yes; a running action or an open dialog means no. Otherwise
    // the open editors decide.
    if (m_closed)
        co_return true;
    if (m_data.busy || m_data.modal)
        co_return false;
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    bool leave = true;
    for (int grid = 0; leave && grid < 3; ++grid) {
        leave = co_await m_grids.controller(grid)->finishEditing();
        // A window that disappeared during the wait has nothing left to hold back, so the answer
        // is yes.
        if (!self)
            co_return true;
    }
    m_data.modal = false;
    if (!leave) {
        rebuild();
        co_return false;
    }
    // From here on rebuild() does nothing, so a yes from this method is final: the caller has to
    // go on and close the window.
    m_closed = true;
    co_return true;
}

QCoro::Task<void> FinansijskoApp::privileges()
{
    if (!m_data.supervisor || m_data.busy || m_data.modal || m_data.anyEditorOpen())
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    rebuild();
    try {
        auto showing = ZuvVnalPrivilegesDialog::show(this, m_session, true, zuvDesktopSession(m_session));
        co_await showing;
    } catch (const std::exception& e) {
        // The exception can arrive after the window is gone, so the notice is written only if it
        // still exists. It shows up in the banner with the next updateChrome().
        if (self)
            m_data.notice = finErrorText(e);
    }
    if (!self)
        co_return;
    m_data.modal = false;
    // The kinds are read again however the dialog ended, and the current kind is asked for so that
    // the operator stays in place.
    const QString keep = m_data.selectedVnal();
    auto reload = loadTypes(keep.isEmpty() ? std::nullopt : std::optional(keep));
    co_await reload;
    if (self)
        m_grids.focus(Types)->requestFocus();
}

QCoro::Task<void> FinansijskoApp::orderOperation(QString op)
{
    if (!m_data.row(Orders) || m_data.busy || m_data.modal || m_data.anyEditorOpen())
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    rebuild();
    // The key is taken before the dialog opens and is what the code below falls back on, so it
    // does not depend on what is selected afterwards.
    const QVariantMap source{{QStringLiteral("VNAL"), m_data.selectedVnal()}, {QStringLiteral("NALOG"), m_data.selectedNalog()}};
    std::optional<QJsonObject> answer;
    try {
        auto showing = showZuvBusinessOperation(this, m_session, op, source,
                                                op == u"order_rename" ? QStringLiteral("Promena broja naloga") : QStringLiteral("Kopiranje naloga"),
                                                true);
        answer = co_await showing;
    } catch (const std::exception& e) {
        if (self)
            m_data.notice = finErrorText(e);
    }
    if (!self)
        co_return;
    m_data.modal = false;
    if (answer) {
        QString vnal = source.value(QStringLiteral("VNAL")).toString();
        QString nalog = source.value(QStringLiteral("NALOG")).toString();
        // The window moves to the target unless this was a copy whose answer says move_to_target
        // is false; a missing value does not equal false and so counts as a move. Copying 10/25 to
        // 10/31 selects 31, or stays on 25 with false. A key missing from the target keeps the
        // source's value.
        if (!(op == u"order_copy" && answer->value(u"move_to_target") == QJsonValue(false))) {
            const QJsonObject target = answer->value(u"target").toObject();
            vnal = target.value(u"VNAL").toString(vnal);
            nalog = target.value(u"NALOG").toString(nalog);
        }
        // The order matters: the kind has to be selected before its orders are read, and only then
        // can the number be looked for among them.
        auto types = loadTypes(vnal);
        co_await types;
        if (!self)
            co_return;
        auto headers = loadHeaders(nalog);
        co_await headers;
    }
    if (!self)
        co_return;
    rebuild();
    m_grids.focus(Orders)->requestFocus();
}

QCoro::Task<void> FinansijskoApp::reports()
{
    // The orders must not be loading, since the selection that names the report's order could
    // change under it.
    if (!m_data.row(Orders) || m_data.loading[1] || m_data.busy || m_data.modal)
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    // The grid the reports were asked from gets the keyboard back afterwards.
    for (ZuvTable* grid : {m_grids.table(Orders), m_grids.table(Items)}) {
        if (grid->hasFocus() && ZuvTable::reportFocus().tableFocused)
            ZuvTable::reportFocus().tableFocused(grid);
    }
    try {
        auto opening = showFinNalogReports(this, m_session, m_data.selectedVnal(), m_data.selectedNalog());
        co_await opening;
    } catch (const std::exception& e) {
        // A failure goes to the log only. The window stays usable because modal is cleared below
        // whether the reports opened or not.
        qCritical().noquote() << QStringLiteral("Order reports failed: ") << e.what();
    }
    if (self)
        m_data.modal = false;
}

QCoro::Task<void> FinansijskoApp::periodic(bool closing)
{
    if (!statusAvailable() || official() || !m_data.items.isEmpty())
        co_return;
    QPointer<FinansijskoApp> self(this);
    // Copied, not referred to: the list can be replaced while the page is open. The copy's number
    // then finds the same order again after the reload.
    const QJsonObject header = *m_data.row(Orders);
    const QString vnal = m_data.selectedVnal();
    m_data.modal = true;
    rebuild();
    try {
        auto opening = showFinPeriodicPage(this, m_session, closing, header, vnal);
        co_await opening;
    } catch (const std::exception& e) {
        if (self)
            m_data.notice = finErrorText(e);
    }
    if (!self)
        co_return;
    m_data.modal = false;
    auto reload = loadHeaders(finText(header, QStringLiteral("NALOG")));
    co_await reload;
    if (self)
        m_grids.focus(Orders)->requestFocus();
}

QCoro::Task<void> FinansijskoApp::assistant()
{
    if (!m_data.row(Types) || !m_data.row(Orders) || m_data.anyEditorOpen() || m_data.busy || m_data.modal)
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    rebuild();
    try {
        auto opening = showFinAiAssistant(this, m_api, m_data.selectedVnal(), m_data.selectedNalog());
        co_await opening;
    } catch (const std::exception& e) {
        qCritical().noquote() << QStringLiteral("The assistant failed: ") << e.what();
    }
    if (!self)
        co_return;
    m_data.modal = false;
    rebuild();
}

QCoro::Task<void> FinansijskoApp::accountCard()
{
    if (m_data.busy || m_data.modal)
        co_return;
    std::optional<QJsonObject> item;
    // The same order of choice as in updateAccountLine(), so the card opens for the account that
    // the line under the grids names.
    if (m_data.editingItem)
        item = QJsonObject::fromVariantMap(m_data.editingItem->toMap());
    else if (m_data.itemIndex >= 0 && m_data.itemIndex < m_data.items.size())
        item = m_data.items[m_data.itemIndex];
    else
        item = m_data.row(Items);
    const QString konto = finText(item, QStringLiteral("KONTO")).trimmed();
    if (konto.isEmpty())
        co_return;
    QString partner = finText(item, QStringLiteral("SUBANAL")).trimmed();
    // The partner may still be empty after this and is passed on that way; only a missing account
    // stops the method.
    if (partner.isEmpty())
        partner = finText(item, QStringLiteral("SIFPP")).trimmed();
    const FinansijskoServices* given = ZuvServices::find<FinansijskoServices>(this);
    const AccountCardOpener open = given ? given->accountCard : AccountCardOpener();
    // The card is opened through a function that the window's services provide. Without one the
    // notice is set, and rebuild() is what puts it into the banner.
    if (!open) {
        m_data.notice = ZuvServices::missing(this, QStringLiteral("Kartica konta")).message();
        rebuild();
        co_return;
    }
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    try {
        auto opening = open(this, m_session, konto, partner);
        co_await opening;
    } catch (const std::exception& e) {
        qCritical().noquote() << QStringLiteral("The account card failed: ") << e.what();
    }
    if (self)
        m_data.modal = false;
}

QCoro::Task<void> FinansijskoApp::openBankPdf(int index)
{
    // The index is that of the row whose PDF was asked for, which need not be the selected one, so
    // it is checked against the list and used directly.
    if (m_data.busy || m_data.modal || m_data.anyEditorOpen() || index < 0 || index >= m_data.headers.size())
        co_return;
    const QList<QJsonObject> pdfs = finRows(m_data.headers[index].value(u"BANK_PDFS"));
    if (pdfs.isEmpty())
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    QString failure;
    try {
        std::optional<QJsonObject> chosen;
        // A single statement opens without a question. With several, the labels are built in the
        // order of the list, so the answer serves as an index into it; no answer leaves chosen
        // empty and the rest is passed over.
        if (pdfs.size() == 1) {
            chosen = pdfs.first();
        } else {
            QStringList labels;
            for (const QJsonObject& d : pdfs)
                labels << QStringLiteral("Izvod ") + finText(d, QStringLiteral("number"));
            QCoro::Task<std::optional<int>> choosing = chooseFinBankPdf(this, labels);
            const std::optional<int> at = co_await choosing;
            if (at)
                chosen = pdfs[*at];
        }
        if (self && chosen) {
            const QString number = finText(chosen, QStringLiteral("number"));
            auto bytes = m_api.bankStatementPdf(finText(chosen, QStringLiteral("id")), *chosen);
            const QByteArray pdf = co_await bytes;
            // Tested again because the download is a wait of its own, and the PDF dialog needs a
            // living window as its parent.
            if (self) {
                ZuvPdfOpenOptions options;
                options.session = zuvDesktopSession(m_session);
                auto opening = ZuvPdfDialog::open(pdf, this, QStringLiteral("Izvod_") + number + QStringLiteral(".pdf"),
                                                  QStringLiteral("Izvod ") + number, options);
                co_await opening;
            }
        }
    } catch (const std::exception& e) {
        failure = finErrorText(e);
    }
    if (self && !failure.isEmpty()) {
        auto showing = message(failure);
        co_await showing;
    }
    if (self)
        m_data.modal = false;
}

// ---- item operations ----

QCoro::Task<void> FinansijskoApp::showTotal()
{
    if (m_data.busy || m_data.modal || m_data.anyEditorOpen() || m_data.loading[2] || !m_data.row(Orders))
        co_return;
    const int index = m_data.selected[Items];
    if (index < 0 || index >= m_data.items.size())
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_data.modal = true;
    QString failure;
    try {
        QList<ZuvTableRow> upTo;
        // The selected item is included and the rows count in the order of the list. With the
        // third row selected (index 2) and amounts of 100 debit, 40 credit and 10 debit, the sums
        // are 110 debit and 40 credit, whatever follows below.
        for (int i = 0; i <= index; ++i)
            upTo.append(finTableRow(m_data.items[i]));
        const ZuvTableAmounts sums = ZuvTableAmounts::fromRows(upTo);
        const QString title = QStringLiteral("Kumulativni total do stavke ") + finText(m_data.items[index], QStringLiteral("RBR"));
        const QStringList amounts{ZuvTableAmounts::format(sums.debit), ZuvTableAmounts::format(sums.credit),
                                  ZuvTableAmounts::format(sums.balance())};
        QCoro::Task<void> showing = showFinItemTotal(this, title, amounts);
        co_await showing;
    } catch (const std::exception& e) {
        failure = QString::fromStdString(e.what());
    }
    if (self && !failure.isEmpty()) {
        auto showing = message(failure);
        co_await showing;
    }
    if (!self)
        co_return;
    m_data.modal = false;
    m_grids.focus(Items)->requestFocus();
}

QCoro::Task<void> FinansijskoApp::copyAcrossItems(ZuvTableRow r)
{
    if (!editable() || m_data.busy || m_data.modal || m_data.anyEditorOpen())
        co_return;
    QPointer<FinansijskoApp> self(this);
    // The order and the item number are read before the question, so the request concerns the row
    // the copy was started from even if the selection has moved since.
    const QString vnal = m_data.selectedVnal();
    const QString nalog = m_data.selectedNalog();
    const QVariant rbr = r.value(QStringLiteral("RBR"));
    m_data.modal = true;
    QCoro::Task<QStringList> asking = askFinCopyFields(this);
    const QStringList choice = co_await asking;
    if (!self)
        co_return;
    // Has to be cleared before runAction(), which would otherwise see a dialog still open and drop
    // the copy.
    m_data.modal = false;
    if (!choice.isEmpty()) {
        QJsonArray fields;
        QJsonObject source;
        for (const QString& key : choice) {
            fields.append(key);
            // Only the chosen fields are sent, with the values of the row as it was given to this
            // method.
            source.insert(key, finWireValue(r.value(key)));
        }
        runAction([self, vnal, nalog, rbr, fields, source]() -> QCoro::Task<void> {
            if (!self)
                co_return;
            auto copying = self->m_api.request(QStringLiteral("/stavke/kopiranje"), true,
                                               {{QStringLiteral("vnal"), vnal},
                                                {QStringLiteral("nalog"), nalog},
                                                {QStringLiteral("rbr"), QJsonValue::fromVariant(rbr)},
                                                {QStringLiteral("fields"), fields},
                                                {QStringLiteral("source"), source}});
            co_await copying;
            if (!self)
                co_return;
            // The item that was copied from is kept selected, so the operator finds the same row
            // after the reload.
            auto reload = self->loadItems(rbr.toLongLong(), false);
            co_await reload;
        });
    }
    // runAction() comes back at its first wait, so this can run while the copy is still under way;
    // the window then shows itself busy. With an empty choice nothing was started and this only
    // refreshes the window.
    rebuild();
    m_grids.focus(Items)->requestFocus();
}

QCoro::Task<void> FinansijskoApp::returnDocuments(ZuvTableRow r, bool all)
{
    QPointer<FinansijskoApp> self(this);
    // With one document or none, returning all of them adds nothing to returning one, so the
    // method ends without a question. With three, the question reads "Vratiti 3 dokumenata iz ovog
    // naloga?".
    const int count = int(m_grids.returnableDocuments().size());
    if (all && count <= 1)
        co_return;
    const bool yes = all ? co_await confirm(QStringLiteral("Vrati sva dokumenta u kontejner"),
                                            QStringLiteral("Vratiti ") + QString::number(count) + QStringLiteral(" dokumenata iz ovog naloga?"))
                         : co_await confirm(QStringLiteral("Vrati dokument u kontejner"), QStringLiteral("Ukloniti stavove ovog računa iz naloga?"));
    if (!self || !yes)
        co_return;
    // These two are for the announcement after the return. For a single document they come from
    // the row itself, while the request always names the selected order.
    const QString vnal = all ? m_data.selectedVnal() : finCell(r, QStringLiteral("VNAL"));
    const QString nalog = all ? m_data.selectedNalog() : finCell(r, QStringLiteral("NALOG"));
    server::JsonFields values{{QStringLiteral("vnal"), m_data.selectedVnal()}, {QStringLiteral("nalog"), m_data.selectedNalog()}};
    // The request carries either the flag for the whole order or the number of one item, never
    // both.
    if (all)
        values.append({QStringLiteral("all_documents"), true});
    else
        values.append({QStringLiteral("rbr"), finCell(r, QStringLiteral("RBR"))});
    runAction([self, values, vnal, nalog]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        auto returning = self->m_api.request(QStringLiteral("/stavke/return-erac"), true, values);
        co_await returning;
        if (!self)
            co_return;
        // Announced only after the server has answered without an error, and before the reload, so
        // a failing reload does not hold the announcement back.
        ZuvPostingRefresh::returned(zuvDesktopSession(self->m_session), vnal, nalog);
        auto reload = self->loadItems();
        co_await reload;
    });
}

// ---- postings of other modules ----

void FinansijskoApp::onPosting(std::shared_ptr<const ZuvPostingEvent> event)
{
    if (!event || !event->matches(zuvDesktopSession(m_session)))
        return;
    // A newer posting replaces one that is still waiting, so the window goes to the latest order
    // and does not step through each of them.
    m_pendingPosting = std::move(event);
    schedulePosting();
}

void FinansijskoApp::schedulePosting()
{
    // While a refresh runs no timer is started; postingRefresh() looks at its end whether another
    // posting has come in and schedules it then.
    if (m_closed || m_postingTimer->isActive() || m_postingRefreshing)
        return;
    m_postingTimer->start();
}

QCoro::Task<void> FinansijskoApp::postingRefresh()
{
    if (m_closed || !m_pendingPosting || m_postingRefreshing)
        co_return;
    bool pending = false;
    // A controller can have something pending although no editor is open, so the three are asked
    // as well. In either case the refresh is put off by another 200 ms, because reloading now
    // could pull the rows away from work in progress.
    for (int grid = 0; grid < 3; ++grid)
        pending = pending || m_grids.controller(grid)->pending() != ZuvTableController::Pending::None;
    if (m_data.busy || m_data.modal || m_data.anyEditorOpen() || loading() || pending) {
        schedulePosting();
        co_return;
    }
    // Taken out before the first wait. A posting that arrives during the refresh fills the member
    // again and is picked up at the end, instead of being lost when this one finishes.
    const std::shared_ptr<const ZuvPostingEvent> event = std::exchange(m_pendingPosting, nullptr);
    if (!event->matches(zuvDesktopSession(m_session)))
        co_return;
    QPointer<FinansijskoApp> self(this);
    m_postingRefreshing = true;
    m_data.busy = true;
    rebuild();
    try {
        auto request = m_api.request(QStringLiteral("/vrste"));
        const QJsonObject reply = co_await request;
        if (!self)
            co_return;
        const QList<QJsonObject> types = finRows(reply.value(u"rows"));
        int index = -1;
        // Codes are compared without their padding, so " 10" and "10" are the same kind. The
        // search does not stop at a match, so if two rows agreed the last would be taken.
        for (int i = 0; i < types.size(); ++i) {
            if (finText(types[i], QStringLiteral("VNAL")).trimmed() == event->orderKind.trimmed())
                index = i;
        }
        // Thrown before anything in m_data is replaced, so the lists on the screen stay as they
        // were and only the notice tells of the failure.
        if (index < 0)
            throw AppError(QStringLiteral("Kontirana vrsta naloga nije dostupna: ") + event->orderKind);
        m_data.types = types;
        m_data.fields = finRows(reply.value(u"fields"));
        m_data.supervisor = reply.value(u"supervisor").toBool();
        m_data.readonly = reply.value(u"readonly").toBool();
        // The kind must be selected before loadHeaders() is called, as the orders are those of the
        // selected kind. The second argument asks for the previous order if the posted one is not
        // in the list.
        m_data.selected[0] = index;
        auto headers = loadHeaders(event->orderNumber.trimmed(), true);
        co_await headers;
    } catch (const std::exception& e) {
        if (self)
            m_data.notice = QStringLiteral("Osvežavanje posle kontiranja: ") + finErrorText(e);
    }
    if (!self)
        co_return;
    // Reached after a failure too. If this flag stayed set, schedulePosting() would refuse from
    // then on and later postings would no longer refresh the window.
    m_postingRefreshing = false;
    m_data.busy = false;
    rebuild();
    if (m_pendingPosting)
        schedulePosting();
}

namespace {

// The module joins the selector ("F") as soon as the program's library is loaded.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("F"),
                                                          [](const AppSession& session, bool exitOnBack) -> QWidget* {
                                                              // Runs each time the selector asks for the module,
                                                              // and the page gets no parent here. The comma
                                                              // expression around the registration yields true,
                                                              // which lets the call serve as the initial value of
                                                              // a constant and so run at load time.
                                                              return new FinansijskoApp(session, exitOnBack);
                                                          }),
                          true);

} // namespace

QSize FinansijskoApp::panelSizes(int width, int height)
{
    // A work area 1200 wide uses one third: 400 + (400 - 8) * 250 / 320 * 0.25 is 476.56, so 476.
    // At 700 the share is 0.4: 280 + 53.125 gives 333. The top row takes 34% of the height within
    // 180 to 300: a height of 400 gives 136, raised to 180, and 1000 gives 340, cut to 300.
    const double share = width >= 800 ? 1.0 / 3 : 0.4;
    const double types = width * share + (width * share - 8) * 250 / 320 * 0.25;
    return {int(types), std::clamp(int(height * 0.34), 180, 300)};
}

bool FinansijskoApp::eventFilter(QObject* watched, QEvent* event)
{
    // The top row and the types panel follow the work area's size; the items take the rest.
    if (watched == m_work && event->type() == QEvent::Resize) {
        // Only the resize of the work area is used here, and the event is still passed on below,
        // so the widget handles it as usual.
        const QSize sizes = panelSizes(m_work->width(), m_work->height());
        m_typesPanel->setFixedWidth(sizes.width());
        m_topRow->setFixedHeight(sizes.height());
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace zuv
