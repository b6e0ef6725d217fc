/*
 * Puts the Robno window together from three linked lists (order kinds, orders, documents) and
 * turns keys, buttons and timers into calls on three helpers. RobnoLists loads and selects rows,
 * RobnoOperations carries out the work on orders and documents, and RobnoReportMenu opens reports;
 * they share the state m_s, which redraw() puts on screen. After startup has loaded the kinds, the
 * kind timer loads the orders of the selected kind and the order timer the documents of the
 * selected order. Most key commands run through mainOperation(), which lets one run at a time, and
 * leaving goes through requestExit() or mayClose(), which share m_exiting. A wait can outlast the
 * window, so coroutines hold a QPointer and test it before they touch members again.
 */
#include "goods/robno_app.h"

#include "admin/data/zuv_transfer.h"
#include "goods/robno_app_detail.h"
#include "goods/robno_lists.h"
#include "goods/robno_operations.h"
#include "goods/robno_report_menu.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_module_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/auto_posting_stock_navigation.h"
#include "goods/rob_main_inline_table.h"
#include "goods/rob_panel.h"
#include "goods/rob_document_edit_dialog.h"
#include "goods/robno_document_page.h"
#include "goods/robno_services.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_vnal_privileges_dialog.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "app/desktop/zuv_module_menu.h"
#include "app/desktop/zuv_report_focus.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/desktop/zuv_services.h"
#include "platform/zuv_date_display.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/widgets/zuv_icon.h"

#include <algorithm>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDate>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QMenu>
#include <QVBoxLayout>

namespace zuv {

namespace {

// Wait of both the kind timer and the order timer. Starting a running QTimer begins its interval
// again, so starts less than 100 ms apart end in one load, for the row selected when the timer
// fires.
constexpr int kDependentLoadMs = 100;
// Interval of the stock timer, whose timeout calls followStockDocument() again.
constexpr int kStockRetryMs = 250;
// Below this width the window lays its lists out one under the other.
constexpr int kNarrowWidth = 800;

// Used by startup() when the services give no prepareWindow of their own. A remembered geometry
// that can be restored ends the work here; otherwise the window gets a minimum size and opens
// maximised.
void defaultPrepareWindow(RobnoApp* app)
{
    // window() is the top-level window around the page, so the size is set on that and not on the
    // RobnoApp widget.
    QWidget* main = app->window();
    if (TableWindowPreferences::restore(main, QStringLiteral("_RobnoAppState"), zuvDesktopSession(app->session())))
        return;
    const QSizeF size = TableWindowPreferences::fit(QSizeF(1100, 700), TableWindowPreferences::desktopAvailable());
    main->setMinimumSize(size.toSize());
    main->showMaximized();
}

} // namespace

// Looks the services up anew on each call, starting from this widget. Without any it returns one
// empty static set, so the reference stays valid but its members may be unset; a caller tests a
// member before use, as startup() does with prepareWindow.
const RobnoServices& RobnoApp::services() const
{
    static const RobnoServices none;
    const RobnoServices* given = ZuvServices::find<RobnoServices>(this);
    return given ? *given : none;
}

// Guard for an operation that needs an optional service: on false the caller should stop, because
// the reason is already in the error text.
bool RobnoApp::given(bool present, const char* service)
{
    if (present)
        return true;
    // This only stores the message; the strip shows it at the next updatePanels().
    setError(ZuvServices::missing(this, QString::fromUtf8(service)).message());
    return false;
}

bool RobnoApp::isSupervisor(const AppSession& session)
{
    // "0" counts as "00"; an empty id names no operator and "000" is another one.
    const QString id = session.effectiveOperId().trimmed();
    // Padding turns "0" into "00" and leaves "000" as it is, since rightJustified() does not cut
    // longer text. The empty test has to come first, because an empty id would also be padded to
    // "00".
    return !id.isEmpty() && id.rightJustified(2, u'0') == u"00";
}

// Builds the whole window once; later changes go through redraw(), showEvent() and resizeEvent().
// The order matters: timers, focus nodes and controllers go into m_s before the widgets that use
// them, and the first redraw() comes only when every button and panel it touches exists.
RobnoApp::RobnoApp(AppSession session, std::optional<QVariantMap> stockTarget, bool exitOnBack, QWidget* parent)
    : QWidget(parent)
    , m_s(std::move(session))
    , m_initialTarget(std::move(stockTarget))
    , m_exitOnBack(exitOnBack)
{
    setObjectName(QStringLiteral("RobnoApp"));
    // Makes a stopped single-shot timer owned by the window; each further timeout needs another
    // start().
    const auto timer = [this](int ms) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setInterval(ms);
        return t;
    };
    m_s.vrstaTimer = timer(kDependentLoadMs);
    m_s.nalogTimer = timer(kDependentLoadMs);
    m_s.stockTimer = timer(kStockRetryMs);
    m_noticeTimer = timer(4000);
    // The helpers are made while the lists, panels and buttons do not exist yet, so anything that
    // draws has to wait for the redraw() at the end of the constructor.
    m_lists = new RobnoLists(*this, m_s, this);
    m_operations = new RobnoOperations(*this, m_s, this);
    m_reports = new RobnoReportMenu(*this, m_s, this);
    const char* labels[] = {"robno-vnal", "robno-nalog", "robno-dokument"};
    // Level 0 is the order kinds, 1 the orders and 2 the documents. Focus nodes, controllers,
    // lists and panels all use this index, as does the level passed to mainKeys().
    for (int level = 0; level < 3; ++level) {
        m_s.focus[level] = new ZuvFocusNode(QString::fromLatin1(labels[level]), this);
        m_s.controllers[level] = new ZuvTableController(this);
    }

    // The stack holds two pages, the message for a narrow window and the working page.
    // resizeEvent() casts layout() back to QStackedLayout, so this must stay the widget's own
    // layout.
    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_narrow = new QWidget(this);
    auto* narrow = new QVBoxLayout(m_narrow);
    // A page of the main window keeps its way back also while it is too narrow to work in.
    m_narrowTitleRow = new QWidget(m_narrow);
    auto* narrowTitle = new QHBoxLayout(m_narrowTitleRow);
    narrowTitle->setContentsMargins(0, 0, 0, 0);
    m_narrowBack = robBackButton(m_narrowTitleRow);
    // The argument says that the request did not come from Esc; it matters only inside the desktop
    // workspace, where Esc alone asks before closing.
    connect(m_narrowBack, &QToolButton::clicked, this, [this] { requestExit(false); });
    narrowTitle->addWidget(m_narrowBack);
    auto* narrowCaption = new QLabel(QStringLiteral("Robno"), m_narrowTitleRow);
    QFont narrowBold = narrowCaption->font();
    narrowBold.setBold(true);
    narrowCaption->setFont(narrowBold);
    narrowTitle->addWidget(narrowCaption, 1);
    narrow->addWidget(m_narrowTitleRow);
    narrow->addStretch();
    for (const char* line : {"Robno je namenjeno Windows računarima i tabletima.", "Za rad je potrebna širina ekrana od najmanje 800 px."}) {
        auto* l = new QLabel(QString::fromUtf8(line), m_narrow);
        l->setAlignment(Qt::AlignCenter);
        narrow->addWidget(l);
    }
    narrow->addStretch();

    m_wide = new QWidget(this);
    auto* wide = new QVBoxLayout(m_wide);
    wide->setContentsMargins(8, 8, 8, 8);
    wide->setSpacing(6);
    // The page's own title bar; an inner window of the desktop has its caption instead.
    m_titleRow = new QWidget(m_wide);
    auto* title = new QHBoxLayout(m_titleRow);
    m_titleLayout = title;
    title->setContentsMargins(0, 0, 0, 0);
    m_back = robBackButton(m_titleRow);
    connect(m_back, &QToolButton::clicked, this, [this] { requestExit(false); });
    title->addWidget(m_back);
    m_titleBar = new QLabel(m_titleRow);
    m_titleBar->setText(QStringLiteral("Robno — ") + m_s.session.displayFirmName() + QStringLiteral(" — ") + m_s.session.displayPosGod());
    QFont bold = m_titleBar->font();
    bold.setBold(true);
    m_titleBar->setFont(bold);
    title->addWidget(m_titleBar, 1);
    wide->addWidget(m_titleRow);

    auto* tools = new QHBoxLayout();
    m_toolsLayout = tools;
    ZuvModuleMenuOptions menuOptions;
    // The code-list menu opens each list on the code-list module's pages its window was given.
    menuOptions.dictionaryPage = [window = QPointer<RobnoApp>(this), session = m_s.session](const QString& name, const QString& title,
                                                                                     QWidget* parent) {
        // The menu may call this after the window is gone; the QPointer is then null and the
        // parent given by the menu takes its place.
        return zuvModuleDictionaryPage(window ? static_cast<QObject*>(window.data()) : parent, name, session, title, parent);
    };
    m_menu = new ZuvModuleMenu(zuvDesktopSession(m_s.session), QStringLiteral("rob"), menuOptions, m_wide);
    tools->addWidget(m_menu, 1);
    // The strip's shortcut bar and the operator's code-list rights come from the server: without
    // them its "Šifarnici" and "Izveštaji" drop down empty.
    QTimer::singleShot(0, m_menu, [menu = m_menu] { QCoro::Task<void> loading = menu->load(); Q_UNUSED(loading); });
    m_cancel = new QPushButton(QStringLiteral("Prekini učitavanje"), m_wide);
    m_cancel->setToolTip(QStringLiteral("Prestani da čekaš odgovor servera"));
    // Hidden until updatePanels() finds a list being loaded.
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &RobnoApp::cancelLoads);
    tools->addWidget(m_cancel);
    // A page carries the button in its title bar; an inner window of the desktop, which has no
    // title bar of its own, at the end of this row (placePilotButton).
    m_pilot = new QPushButton(zuvIcon(ZuvIcon::Pdf), QString(), m_titleRow);
    m_pilot->setToolTip(QStringLiteral("Probni CMD izveštaji"));
    m_pilot->setFocusPolicy(Qt::NoFocus);
    connect(m_pilot, &QPushButton::clicked, this, [this] { openReports(QStringLiteral("pilot")); });
    title->addWidget(m_pilot);
    // Orders travel between firms as packages; the selected kind and order are the proposal.
    QPointer<RobnoApp> guard(this);
    // The callback reloads the kinds and asks to keep the selected one. It holds a guarded
    // pointer, as the window may be closed before the callback runs.
    m_transfer = new admin::ZuvTransferButton(
        m_s.session, QStringLiteral("rob"),
        [guard]() -> QCoro::Task<void> {
            if (!guard)
                co_return;
            // The selection is read before the reload starts, because the reload replaces the list
            // it comes from. With nothing selected, nullopt is passed and no row is asked for.
            const std::optional<RobVrstaNaloga> kind = guard->m_s.selectedVnal();
            QCoro::Task<void> loading = guard->loadVrste(kind ? std::optional(kind->vnal) : std::nullopt);
            co_await loading;
        },
        m_wide);
    m_transfer->setFocusPolicy(Qt::NoFocus);
    // The proposal is set each time the menu opens, so it follows the present selection; a missing
    // kind or order is passed as an empty string.
    connect(m_transfer->menu(), &QMenu::aboutToShow, this, [this] {
        const std::optional<RobVrstaNaloga> kind = m_s.selectedVnal();
        const std::optional<RobNalog> order = m_s.selectedNal();
        m_transfer->setOrder(kind ? kind->vnal : QString(), order ? order->nalog : QString());
    });
    tools->addWidget(m_transfer);
    // Must agree with where the button was just placed, because placePilotButton() does nothing
    // when the flag already has the wanted value.
    m_pilotInTools = false;
    wide->addLayout(tools);

    m_errorStrip = robErrorStrip(m_wide, QStringLiteral("robnoErrorStrip"));
    wide->addWidget(m_errorStrip);

    auto* lists = new QWidget(m_wide);
    auto* rows = new QVBoxLayout(lists);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto* upper = new QHBoxLayout();
    upper->setSpacing(10);
    // Each panel wraps the list of its level. When a panel's menu closes, the keyboard goes back
    // to that level's focus node, so the keys go on working in the same list.
    for (int level = 0; level < 3; ++level) {
        m_s.lists[level] = new RobMainInlineTable(m_s.api, m_s.session, lists);
        m_s.panels[level] = new RobPanel(m_s.lists[level], lists);
        m_s.panels[level]->setOnMenuClosed([this, level] { m_s.focus[level]->requestFocus(); });
    }
    // The stretch factors share the upper row 3 to 2 between kinds and orders, and the height 5 to
    // 6 between that row and the documents, as far as minimum sizes allow.
    upper->addWidget(m_s.panels[0], 3);
    upper->addWidget(m_s.panels[1], 2);
    rows->addLayout(upper, 5);
    rows->addWidget(m_s.panels[2], 6);
    m_s.panels[0]->setTitle(QStringLiteral("Vrste naloga"));
    // The entry texts also serve as keys: mainKeys() chooses "Kontiranje naloga u GLK" by its text
    // for Alt+K, so a changed wording has to be changed there too.
    m_s.panels[1]->setEntries({QStringLiteral("Kontiranje naloga u GLK"), QStringLiteral("Ozvaničenje svih dokumenata u nalogu"),
                             QStringLiteral("Formiranje izveštaja"), QStringLiteral("Promena broja naloga"),
                             QStringLiteral("Promena statusa nalogu"), QStringLiteral("Obračun amortizacije"),
                             QStringLiteral("Rekapitulacija RI-ZUZ")});
    m_s.panels[1]->setPrintButton(true, QStringLiteral("Printer — Formiranje izveštaja (Alt+I)"));
    m_s.panels[2]->setEntries({QStringLiteral("Prikaz-štampa dokumenta"), QStringLiteral("Promena dokumenta u drugi"),
                             QStringLiteral("Kopiranje dokumenta"), QStringLiteral("Premeštaj dokumenta u drugi nalog"),
                             QStringLiteral("Kontiranje dokumenta Da/Ne"), QStringLiteral("Ozvaničenje dokumenta"),
                             QStringLiteral("Promena statusa dokumentu"), QStringLiteral("Uvid u stanje poslovnog partnera"),
                             QStringLiteral("Automatsko formiranje trebovanja"), QStringLiteral("Formiraj storno dokument")});
    m_s.panels[2]->setPrintButton(true, QStringLiteral("Prikaz-štampa dokumenta (Alt+I)"));
    // Each letter in the operator's string decides one argument of setDocumentButtons(). The
    // comparison respects case, so a "k" does not stand in for "K".
    const QString letters = m_s.session.operApl;
    m_s.panels[2]->setDocumentButtons(letters.contains(u'e'), letters.contains(u'K'), letters.contains(u'o'));
    // Auto-posting documents dropped on the window go into the selected order, while it may take them.
    auto* drop = new ZuvPostingDropZone(zuvDesktopSession(m_s.session), QStringLiteral("R"),
                                        [this] { return ZuvPostingSelection::readOwner(this, zuvDesktopSession(m_s.session), QStringLiteral("R")); },
                                        lists, m_wide);
    // The drop zone encloses the lists and finds its target order through the selection registered
    // below for this same window and "R"; both must use the same pair.
    wide->addWidget(drop, 1);
    m_notice = new QLabel(m_wide);
    m_notice->hide();
    wide->addWidget(m_notice);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QLabel::hide);

    // The window may be made narrower than its lists need: below 800 pixels it shows its message.
    m_wide->setMinimumSize(1, 1);
    m_narrow->setMinimumSize(1, 1);
    stack->addWidget(m_wide);
    stack->addWidget(m_narrow);

    // Offers the selected order as the target for posting. It gives nothing while the operator may
    // not write or the window is not idle, and the destructor takes the registration back.
    ZuvPostingSelection::add(this, zuvDesktopSession(m_s.session), QStringLiteral("R"), [self = QPointer<RobnoApp>(this)]() -> std::optional<ZuvSelectedOrder> {
        if (!self || !self->m_s.canWrite() || !self->m_s.idle())
            return std::nullopt;
        const auto kind = self->m_s.selectedVnal();
        const auto order = self->m_s.selectedNal();
        // Only an order whose status is blank, or holds nothing but spaces, can be a target.
        if (!kind || !order || !order->status.trimmed().isEmpty())
            return std::nullopt;
        // The order's own kind wins; the selected kind fills in only when the order's is blank.
        // With a selected kind "10", an order carrying "  " gives "10" and one carrying "12" gives
        // "12".
        return ZuvSelectedOrder{order->vnal.trimmed().isEmpty() ? kind->vnal : order->vnal, order->nalog};
    });
    // The sender is a program-wide instance that can outlive this window. The connection ends with
    // m_operations, which is a child of the window.
    connect(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes, m_operations, &RobnoOperations::onStockNavigation);
    // The kind is read when the timer fires, not when it was started, so the load is for the row
    // selected by then; with no kind selected nothing is loaded.
    connect(m_s.vrstaTimer, &QTimer::timeout, this, [this] {
        if (const auto kind = m_s.selectedVnal())
            loadNalozi(kind->vnal);
    });
    // Documents need both keys, so a missing kind or order ends the chain here without a request.
    connect(m_s.nalogTimer, &QTimer::timeout, this, [this] {
        const auto kind = m_s.selectedVnal();
        const auto order = m_s.selectedNal();
        if (kind && order)
            loadDokumenti(kind->vnal, order->nalog);
    });
    connect(m_s.stockTimer, &QTimer::timeout, this, [this] { m_operations->followStockDocument(); });
    // Draws the empty lists and sets the buttons before any data arrives.
    redraw();
    // Put off to the event loop so that the caller can place the widget first; startup() asks
    // whether it sits in a desktop workspace and which services it was given.
    QTimer::singleShot(0, this, &RobnoApp::startup);
}

// The timers are children and are deleted only by the base class, after m_s itself is gone. They
// are stopped here while m_s can still be used, so no load starts during the teardown.
RobnoApp::~RobnoApp()
{
    ZuvPostingSelection::remove(this);
    m_s.vrstaTimer->stop();
    m_s.nalogTimer->stop();
    m_s.stockTimer->stop();
}

// True from the moment a selection has started a timer until its load begins. During that time the
// lists below may still show rows of the earlier selection. The stock timer does not count.
bool RobnoApp::dependentLoadDue() const
{
    return m_s.vrstaTimer->isActive() || m_s.nalogTimer->isActive();
}

// ---- the operations, as the window offers them ----

// ---- the lists, as the window offers them ----

ZuvTableRow RobnoApp::kindRow(const RobVrstaNaloga& v)
{
    return RobnoLists::kindRow(v);
}

ZuvTableRow RobnoApp::orderRow(const RobNalog& n)
{
    return RobnoLists::orderRow(n);
}

ZuvTableRow RobnoApp::documentRow(const RobDokument& d)
{
    return RobnoLists::documentRow(d);
}

ZuvTableRow RobnoApp::newRowTemplate(int level) const
{
    return m_lists->newRowTemplate(level);
}

// Like the other forwarding methods that return a task, this is no coroutine itself: it hands on
// the helper's task, so a failure there reaches whoever awaits this one.
QCoro::Task<void> RobnoApp::loadVrste(std::optional<QString> keep)
{
    return m_lists->loadVrste(std::move(keep));
}

QCoro::Task<void> RobnoApp::loadNalozi(QString vnal, std::optional<QString> keep, std::optional<RobDokument> keepDocument)
{
    return m_lists->loadNalozi(std::move(vnal), std::move(keep), std::move(keepDocument));
}

QCoro::Task<void> RobnoApp::loadDokumenti(QString vnal, QString nalog, std::optional<RobDokument> keepDocument, bool refreshCounters)
{
    return m_lists->loadDokumenti(std::move(vnal), std::move(nalog), std::move(keepDocument), refreshCounters);
}

QCoro::Task<void> RobnoApp::refreshOrderCounters(QString vnal)
{
    return m_lists->refreshOrderCounters(std::move(vnal));
}

void RobnoApp::selectVrsta(int index)
{
    m_lists->selectVrsta(index);
}

void RobnoApp::selectNalog(int index)
{
    m_lists->selectNalog(index);
}

void RobnoApp::selectDok(int index)
{
    m_lists->selectDok(index);
}

void RobnoApp::navigateMain(int level, int step)
{
    m_lists->navigateMain(level, step);
}

void RobnoApp::cancelLoads()
{
    m_lists->cancelLoads();
}

QCoro::Task<void> RobnoApp::saveMainInline(int level, ZuvTableRow stored, ZuvTableRow edited)
{
    return m_operations->saveMainInline(level, std::move(stored), std::move(edited));
}

QCoro::Task<void> RobnoApp::deleteMainInline(int level, ZuvTableRow row, bool returnErac)
{
    return m_operations->deleteMainInline(level, std::move(row), returnErac);
}

QCoro::Task<void> RobnoApp::returnAllDocuments()
{
    return m_operations->returnAllDocuments();
}

ZuvReportRequest RobnoApp::orderReportRequest(const QString& vnal, const QString& nalog)
{
    return robnoOrderReportRequest(vnal, nalog);
}

QCoro::Task<void> RobnoApp::processDocument(QString mode)
{
    return m_operations->processDocument(std::move(mode));
}

QCoro::Task<void> RobnoApp::openDocument()
{
    return m_operations->openDocument();
}

QCoro::Task<void> RobnoApp::addDocument()
{
    return m_operations->addDocument();
}

bool RobnoApp::documentOpen() const
{
    return m_operations->documentOpen();
}

QCoro::Task<void> RobnoApp::orderOperation(QString code)
{
    return m_operations->orderOperation(std::move(code));
}

QCoro::Task<void> RobnoApp::formStorno()
{
    return m_operations->formStorno();
}

QCoro::Task<void> RobnoApp::unpostOrder()
{
    return m_operations->unpostOrder();
}

QCoro::Task<void> RobnoApp::showPartnerBalance()
{
    return m_operations->showPartnerBalance();
}

QCoro::Task<void> RobnoApp::runFiscal()
{
    return m_operations->runFiscal();
}

QCoro::Task<void> RobnoApp::runElectronicCmd(QString letter)
{
    return m_operations->runElectronicCmd(std::move(letter));
}

bool RobnoApp::canOfficializeOrder() const
{
    return m_operations->canOfficializeOrder();
}

QCoro::Task<void> RobnoApp::officializeOrder()
{
    return m_operations->officializeOrder();
}

QCoro::Task<void> RobnoApp::formTrebovanje()
{
    return m_operations->formTrebovanje();
}

// isVisible() is also false while the window is hidden or shows its narrow page, so the result is
// empty then even if the four seconds have not run out.
QString RobnoApp::notice() const
{
    return m_notice->isVisible() ? m_notice->text() : QString();
}

// Stores the text without drawing it; callers outside an operation need a redraw() for the strip
// to change. An empty text hides the strip.
void RobnoApp::setError(const QString& text)
{
    m_s.error = text;
}

void RobnoApp::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->show();
    // Starting again restarts the four seconds, so a second notice is not cut short by the first
    // one's timer.
    m_noticeTimer->start();
}

void RobnoApp::startup()
{
    QPointer<RobnoApp> self(this);
    // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
    // frame, while captures would die with this temporary lambda at the first wait.
    [](QPointer<RobnoApp> self) -> QCoro::Task<void> {
        // Inside the desktop workspace the top-level window belongs to the whole desktop, so its
        // size is left alone.
        if (!ZuvWorkspaceScope::active(self)) {
            // A window whose remembered size cannot be restored still opens.
            try {
                const auto& prepare = self->services().prepareWindow;
                (prepare ? prepare : defaultPrepareWindow)(self);
            } catch (const std::exception&) {
                // the window opens at its standard size
            }
        }
        try {
            // The local order types are refreshed before loadVrste(). A returned text or a failure
            // becomes a notice only, and the kinds are loaded in either case.
            auto refreshing = robAwait(SifarnikRepository(self->m_s.session).refreshOrderTypesAfterWrite(QStringLiteral("r_vnal")));
            const QString text = co_await refreshing;
            if (self && !text.isEmpty())
                self->showNotice(text);
        } catch (const std::exception& e) {
            if (self)
                self->showNotice(robErrorText(e));
        }
        // The window may have been closed during the refresh; nothing after this may touch it
        // then.
        if (!self)
            co_return;
        // This has to finish before the stock target is followed, so that the kinds are loaded
        // when the search for the document starts.
        co_await self->loadVrste();
        if (self && self->m_initialTarget) {
            // The target is copied out and cleared before it is used, so it is followed once only.
            QVariantMap target = *self->m_initialTarget;
            self->m_initialTarget.reset();
            self->m_operations->followStock(std::move(target));
        }
    }(self);
}

// ---- keys ----

std::optional<bool> RobnoApp::mainKeys(int level, QKeyEvent* e)
{
    // A result of true means the key is used up and nullopt that the window has no use for it.
    // While an operation, a write or a row editor is active every key is used up here, Esc
    // included.
    if (m_s.inMainOperation || m_s.busy || m_s.hasMainEditor())
        return true;
    // Other key events, such as the release, pass on; otherwise a command would run again when the
    // key is let go.
    if (e->type() != QEvent::KeyPress)
        return std::nullopt;
    // Esc that the list itself did not use asks to leave the window.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // The returned task is dropped on purpose: a QCoro task starts at once and runs on without
        // its handle. The mainOperation() calls below rely on the same.
        requestExit(true);
        return true;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    // Windows reports AltGr as Ctrl+Alt, so Alt counts here only without Ctrl; a character typed
    // with AltGr then does not start an Alt command.
    const bool alt = (mods & Qt::AltModifier) && !ctrl;
    const bool shift = mods & Qt::ShiftModifier;
    const int key = e->key();
    if (ctrl && !(mods & Qt::AltModifier) && !shift && (key == Qt::Key_I || key == Qt::Key_S))
        return m_menu->openShortcut(Qt::Key(key));
    // For any other operator Ctrl+U matches no branch below either and ends as an unused key.
    if (ctrl && key == Qt::Key_U && isSupervisor(m_s.session)) {
        QPointer<RobnoApp> self(this);
        mainOperation([self]() -> QCoro::Task<void> {
            if (self) {
                auto showTask = ZuvVnalPrivilegesDialog::show(self, self->m_s.session, false, zuvDesktopSession(self->m_s.session));
                co_await showTask;
            }
        });
        return true;
    }
    if (level == 2 && alt && key == Qt::Key_D) {
        QPointer<RobnoApp> self(this);
        mainOperation([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->formStorno();
        });
        return true;
    }
    if (level == 1 && alt && key == Qt::Key_R) {
        QPointer<RobnoApp> self(this);
        mainOperation([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->unpostOrder();
        });
        return true;
    }
    if (level == 2 && ctrl && key == Qt::Key_K) {
        QPointer<RobnoApp> self(this);
        mainOperation([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->showPartnerBalance();
        });
        return true;
    }
    if (level == 1 && alt && key == Qt::Key_O) {
        QPointer<RobnoApp> self(this);
        // The key is used up even when the order cannot be made official now; only the operation
        // is left out.
        if (canOfficializeOrder())
            mainOperation([self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->officializeOrder();
            });
        return true;
    }
    if (level == 2 && alt && key == Qt::Key_T) {
        QPointer<RobnoApp> self(this);
        mainOperation([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->formTrebovanje();
        });
        return true;
    }
    // Alt+K is the entry "Kontiranje naloga u GLK"; where it may not run now the key does nothing.
    if (level == 1 && alt && key == Qt::Key_K) {
        m_s.panels[1]->chooseEntry(QStringLiteral("Kontiranje naloga u GLK"));
        return true;
    }
    if (level == 2 && ctrl && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        QPointer<RobnoApp> self(this);
        mainOperation([self]() -> QCoro::Task<void> {
            if (self)
                co_await self->openDocument();
        });
        return true;
    }
    if (alt && key == Qt::Key_I && level == 1) {
        openReports(QStringLiteral("order"));
        return true;
    }
    if ((mods & Qt::AltModifier) && key == Qt::Key_I && level == 2) {
        openReports(QStringLiteral("document"));
        return true;
    }
    if (level == 2 && key == Qt::Key_O && (ctrl || (mods & Qt::AltModifier))) {
        // Ctrl+O gives REOZV and Alt+O gives OZV; with both held Ctrl decides, so Ctrl+Alt+O gives
        // REOZV.
        const QString mode = ctrl ? QStringLiteral("REOZV") : QStringLiteral("OZV");
        QPointer<RobnoApp> self(this);
        mainOperation([self, mode]() -> QCoro::Task<void> {
            if (self)
                co_await self->processDocument(mode);
        });
        return true;
    }
    return std::nullopt;
}

// Reached when the focused child leaves the key unused. Esc counts here with any modifiers, while
// mainKeys() takes it only without them.
void RobnoApp::keyPressEvent(QKeyEvent* event)
{
    // Esc that no list used asks to leave the window.
    if (event->key() == Qt::Key_Escape) {
        requestExit(true);
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Leaves the window after the checks its place calls for. In the desktop workspace open rows are
// finished first and only Esc adds a question; elsewhere the question is always asked.
QCoro::Task<void> RobnoApp::requestExit(bool fromEscape)
{
    // A second Esc or click while the question is open, or while rows are being saved, is ignored.
    if (m_exiting)
        co_return;
    QPointer<RobnoApp> self(this);
    m_exiting = true;
    // Ctrl is read before the first wait, because the user will have let go of it by the time the
    // question is answered.
    const bool remember = ZuvKeyboardState::ctrlHeld();
    const bool desktop = ZuvWorkspaceScope::active(this);
    bool leave = false;
    try {
        if (desktop) {
            leave = co_await editsFinished();
            if (!self)
                co_return;
            // The rows are already saved at this point, so answering "Ne" keeps the window open
            // but does not undo them.
            if (leave && fromEscape)
                leave = co_await confirm(QStringLiteral("Zatvaranje prozora"), QStringLiteral("Zatvori robno poslovanje?"), QStringLiteral("Ne"));
        } else {
            leave = co_await confirm(QStringLiteral("Izlazak iz aplikacije Robno"), QStringLiteral("Izlazak iz aplikacije Robno?"));
        }
    } catch (...) {
        // Without this reset a failed save would block every later attempt to leave. The exception
        // still goes on to the caller.
        if (self)
            m_exiting = false;
        throw;
    }
    if (!self)
        co_return;
    // Cleared before close(), because mayClose() answers false while the flag is set.
    m_exiting = false;
    if (!leave)
        co_return;
    // A dialog or inner window remembers its own geometry; a page that of the main window.
    if (remember) {
        if (ZuvDialogScope* scope = ZuvDialogScope::maybeOf(this); scope && scope->rememberGeometry)
            scope->rememberGeometry();
        else if (!desktop) // a size not stored only lets the next opening start maximised
            (void)TableWindowPreferences::save(window(), QStringLiteral("_RobnoAppState"), zuvDesktopSession(m_s.session));
    }
    close();
}

// Saves the rows still open for editing and tells whether the window may go. A write in progress
// answers false at once, without waiting for it.
QCoro::Task<bool> RobnoApp::editsFinished()
{
    if (m_s.busy)
        co_return false;
    QPointer<RobnoApp> self(this);
    // Kinds first: each open row is saved, and the first that cannot be keeps the window.
    for (int level = 0; level < 3; ++level) {
        // The levels are finished one after another, not together: if the order cannot be saved,
        // the kind before it already is, and the document is not tried.
        const bool saved = co_await m_s.controllers[level]->finishEditing();
        // A window destroyed during the save also gives false, so callers test their own pointer
        // before they use the answer.
        if (!self || !saved)
            co_return false;
    }
    co_return true;
}

// Asked from outside whether the window may close. Outside the desktop workspace the answer is yes
// at once; inside it open rows must be finished first.
QCoro::Task<bool> RobnoApp::mayClose()
{
    if (!ZuvWorkspaceScope::active(this))
        co_return true;
    // An exit already under way decides for itself, so a second request is refused meanwhile.
    if (m_exiting)
        co_return false;
    QPointer<RobnoApp> self(this);
    m_exiting = true;
    bool leave = false;
    try {
        leave = co_await editsFinished();
    } catch (...) {
        if (self)
            m_exiting = false;
        throw;
    }
    // The window is already gone, so there is nothing left to keep open. This has to come before
    // the result is used, since editsFinished() gives false in that case.
    if (!self)
        co_return true;
    m_exiting = false;
    co_return leave;
}

// Shows a yes-or-no question and waits for it. The texts are taken by value because the coroutine
// outlives the caller's strings.
QCoro::Task<bool> RobnoApp::confirm(QString title, QString text, QString cancelText)
{
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [title, text, cancelText](ZuvDialogSurface*) -> QWidget* {
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        dialog->setText(text);
        dialog->addCloseAction(cancelText, false);
        dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
        dialog->setKeyboardActions(true);
        return dialog;
    });
    const QVariant answer = co_await zuvDialogResult(surface);
    // A dialog closed without either button gives an invalid value, which counts as no.
    co_return answer.isValid() && answer.toBool();
}

// Runs one command with the window marked as occupied. The action is held by value in the
// coroutine's frame, so what its lambda captured lives until the command ends.
QCoro::Task<void> RobnoApp::mainOperation(std::function<QCoro::Task<void>()> action)
{
    // The same test as in mainKeys(), repeated for callers that do not come from a key; the action
    // is then dropped without a message.
    if (m_s.inMainOperation || m_s.busy || m_s.hasMainEditor())
        co_return;
    QPointer<RobnoApp> self(this);
    // Set before redraw(), so that the panels are drawn in the occupied state.
    m_s.inMainOperation = true;
    redraw();
    try {
        co_await action();
    } catch (...) {
        if (self) {
            // If the flag stayed set after a failure, mainKeys() would use up every key from then
            // on and no further command could start.
            m_s.inMainOperation = false;
            redraw();
        }
        throw;
    }
    // The action may have closed the window, so the flag is cleared only if it still exists.
    if (self) {
        m_s.inMainOperation = false;
        redraw();
    }
}

void RobnoApp::openReports(const QString& kind)
{
    m_reports->open(kind);
}

// ---- drawing ----

void RobnoApp::redraw()
{
    for (int level = 0; level < 3; ++level)
        m_lists->rebuildList(level);
    // Comes after the rows are rebuilt, so that titles, menus and buttons are set against the
    // lists as now shown.
    updatePanels();
}

void RobnoApp::updatePanels()
{
    m_lists->updateTitles();
    m_operations->updateMenus();
    const auto doc = m_s.selectedDok();
    // A trial report needs a document, so the button waits for a selection and for the end of a
    // document load.
    m_pilot->setEnabled(doc.has_value() && !m_s.loadingDokumenti && !m_s.busy);
    m_menu->setEnabled(!m_s.busy);
    // A package of orders comes in only while nothing else changes them.
    m_transfer->setAllowed(m_s.idle());
    // Only a wait for a list can be given up; a write runs to its answer or its time-out.
    m_cancel->setVisible(m_s.loading());
    m_errorStrip->setText(m_s.error);
    // Hiding the strip when there is no error gives its room back to the lists.
    m_errorStrip->setVisible(!m_s.error.isEmpty());
}

// Whether the window is a page or an inner window is known only once it has been placed, so the
// title rows and the report button are arranged at each show and not in the constructor.
void RobnoApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    const bool desktop = ZuvWorkspaceScope::active(this);
    m_titleRow->setVisible(!desktop);
    m_narrowTitleRow->setVisible(!desktop);
    placePilotButton(desktop);
}

void RobnoApp::placePilotButton(bool inTools)
{
    // The window can be shown many times; without a change of place the button stays untouched.
    if (inTools == m_pilotInTools)
        return;
    m_pilotInTools = inTools;
    // Removed from both rows without asking which holds it; for the other row the call does
    // nothing.
    m_titleLayout->removeWidget(m_pilot);
    m_toolsLayout->removeWidget(m_pilot);
    if (inTools) {
        m_pilot->setParent(m_wide);
        m_toolsLayout->addWidget(m_pilot);
    } else {
        m_pilot->setParent(m_titleRow);
        m_titleLayout->addWidget(m_pilot);
    }
    // setParent() hides a widget, so the button has to be shown again after the move.
    m_pilot->show();
}

void RobnoApp::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    auto* stack = static_cast<QStackedLayout*>(layout());
    // At 799 pixels the message is shown and at 800 the lists. Both pages stay alive, so
    // selections and open rows survive a narrow spell.
    stack->setCurrentWidget(width() < kNarrowWidth ? m_narrow : m_wide);
}

namespace {

// The module joins the selector ("R") as soon as the program's library is loaded.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("R"),
                                                          [](const AppSession& session, bool exitOnBack) -> QWidget* {
                                                              // Opened from the selector the window has no stock
                                                              // document to follow, so startup() ends once the
                                                              // kinds are loaded.
                                                              return new RobnoApp(session, std::nullopt, exitOnBack);
                                                          }),
                          true);

} // namespace

} // namespace zuv
