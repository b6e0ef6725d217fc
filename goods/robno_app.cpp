#include "goods/robno_app.h"

#include "app/local_db/sifarnik_repository.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_native_preview.h"
#include "goods/auto_posting_stock_navigation.h"
#include "goods/rob_main_inline_table.h"
#include "goods/rob_panel.h"
#include "goods/rob_document_edit_dialog.h"
#include "goods/robno_document_page.h"
#include "platform/app_error.h"
#include "code_lists/common/zuv_vnal_privileges_dialog.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "app/desktop/zuv_module_menu.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_focus_node.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_controller.h"

#include <algorithm>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDate>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zuv {

namespace {

constexpr int kDependentLoadMs = 100;
constexpr int kStockRetryMs = 250;
constexpr int kNarrowWidth = 800;

using ReportsOpener = std::function<void(QWidget*, const AppSession&, const RobReportRequest&)>;
ReportsOpener& reportsOpener()
{
    static ReportsOpener opener;
    return opener;
}

void defaultPrepareWindow(RobnoApp* app)
{
    QWidget* main = app->window();
    if (TableWindowPreferences::restore(main, QStringLiteral("_RobnoAppState"), zuvDesktopSession(app->session())))
        return;
    const QSizeF size = TableWindowPreferences::fit(QSizeF(1100, 700), TableWindowPreferences::desktopAvailable());
    main->setMinimumSize(size.toSize());
    main->showMaximized();
}

std::function<void(RobnoApp*)>& prepareWindow()
{
    static std::function<void(RobnoApp*)> prepare = defaultPrepareWindow;
    return prepare;
}

QString cell(const ZuvTableRow& row, const QString& key)
{
    return zuvFieldText(row.value(key)).trimmed();
}

QString rawCell(const ZuvTableRow& row, const QString& key)
{
    return zuvFieldText(row.value(key));
}

// The business year as a number; the current year when it is none.
int businessYear(const AppSession& session)
{
    bool ok = false;
    const int year = session.displayPosGod().trimmed().toInt(&ok);
    return ok ? year : QDate::currentDate().year();
}

} // namespace

void RobnoApp::setReportsOpener(ReportsOpener opener)
{
    reportsOpener() = std::move(opener);
}

static RobnoApp::PostingOpener& postingOpener()
{
    static RobnoApp::PostingOpener opener;
    return opener;
}

static RobWindowOperations& windowOperations()
{
    static RobWindowOperations operations;
    return operations;
}

static RobnoApp::FiscalSalesRecap& fiscalSalesRecapSlot()
{
    static RobnoApp::FiscalSalesRecap report;
    return report;
}

void RobnoApp::setFiscalSalesRecap(FiscalSalesRecap report)
{
    fiscalSalesRecapSlot() = std::move(report);
}

void RobnoApp::setOperations(RobWindowOperations operations)
{
    windowOperations() = std::move(operations);
}

const RobWindowOperations& RobnoApp::operations()
{
    return windowOperations();
}

void RobnoApp::setPostingOpener(PostingOpener opener)
{
    postingOpener() = std::move(opener);
}

void RobnoApp::setPrepareWindow(std::function<void(RobnoApp*)> prepare)
{
    prepareWindow() = prepare ? std::move(prepare) : defaultPrepareWindow;
}

bool RobnoApp::isSupervisor(const AppSession& session)
{
    // "0" counts as "00"; an empty id names no operator and "000" is another one.
    const QString id = session.effectiveOperId().trimmed();
    return !id.isEmpty() && id.rightJustified(2, u'0') == u"00";
}

RobnoApp::RobnoApp(AppSession session, std::optional<QVariantMap> stockTarget, bool exitOnBack, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_api(m_session.displayWorkServerUrl())
    , m_initialTarget(std::move(stockTarget))
    , m_exitOnBack(exitOnBack)
{
    setObjectName(QStringLiteral("RobnoApp"));
    const auto timer = [this](int ms) {
        auto* t = new QTimer(this);
        t->setSingleShot(true);
        t->setInterval(ms);
        return t;
    };
    m_vrstaTimer = timer(kDependentLoadMs);
    m_nalogTimer = timer(kDependentLoadMs);
    m_stockTimer = timer(kStockRetryMs);
    m_noticeTimer = timer(4000);
    const char* labels[] = {"robno-vnal", "robno-nalog", "robno-dokument"};
    for (int level = 0; level < 3; ++level) {
        m_focus[level] = new ZuvFocusNode(QString::fromLatin1(labels[level]), this);
        m_controllers[level] = new ZuvTableController(this);
    }

    auto* stack = new QStackedLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_narrow = new QWidget(this);
    auto* narrow = new QVBoxLayout(m_narrow);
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
    title->setContentsMargins(0, 0, 0, 0);
    m_back = new QToolButton(m_titleRow);
    m_back->setIcon(style()->standardIcon(QStyle::SP_ArrowBack));
    m_back->setToolTip(QStringLiteral("Nazad (Ctrl + klik: zapamti veličinu)"));
    m_back->setFocusPolicy(Qt::NoFocus);
    connect(m_back, &QToolButton::clicked, this, [this] { requestExit(false); });
    title->addWidget(m_back);
    m_titleBar = new QLabel(m_titleRow);
    m_titleBar->setText(QStringLiteral("Robno — ") + m_session.displayFirmName() + QStringLiteral(" — ") + m_session.displayPosGod());
    QFont bold = m_titleBar->font();
    bold.setBold(true);
    m_titleBar->setFont(bold);
    title->addWidget(m_titleBar, 1);
    wide->addWidget(m_titleRow);

    auto* tools = new QHBoxLayout();
    m_menu = new ZuvModuleMenu(zuvDesktopSession(m_session), QStringLiteral("rob"), {}, m_wide);
    tools->addWidget(m_menu, 1);
    m_cancel = new QPushButton(QStringLiteral("Prekini učitavanje"), m_wide);
    m_cancel->setToolTip(QStringLiteral("Prestani da čekaš odgovor servera"));
    m_cancel->hide();
    connect(m_cancel, &QPushButton::clicked, this, &RobnoApp::cancelLoads);
    tools->addWidget(m_cancel);
    m_pilot = new QPushButton(style()->standardIcon(QStyle::SP_FileIcon), QString(), m_wide);
    m_pilot->setToolTip(QStringLiteral("Probni CMD izveštaji"));
    m_pilot->setFocusPolicy(Qt::NoFocus);
    connect(m_pilot, &QPushButton::clicked, this, [this] { openReports(QStringLiteral("pilot")); });
    tools->addWidget(m_pilot);
    wide->addLayout(tools);

    m_errorStrip = robErrorStrip(m_wide, QStringLiteral("robnoErrorStrip"));
    wide->addWidget(m_errorStrip);

    auto* lists = new QWidget(m_wide);
    auto* rows = new QVBoxLayout(lists);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(10);
    auto* upper = new QHBoxLayout();
    upper->setSpacing(10);
    for (int level = 0; level < 3; ++level) {
        m_lists[level] = new RobMainInlineTable(m_api, m_session, lists);
        m_panels[level] = new RobPanel(m_lists[level], lists);
        m_panels[level]->setOnMenuClosed([this, level] { m_focus[level]->requestFocus(); });
    }
    upper->addWidget(m_panels[0], 3);
    upper->addWidget(m_panels[1], 2);
    rows->addLayout(upper, 5);
    rows->addWidget(m_panels[2], 6);
    m_panels[0]->setTitle(QStringLiteral("Vrste naloga"));
    m_panels[1]->setEntries({QStringLiteral("Kontiranje naloga u GLK"), QStringLiteral("Ozvaničenje svih dokumenata u nalogu"),
                             QStringLiteral("Formiranje izveštaja"), QStringLiteral("Promena broja naloga"),
                             QStringLiteral("Promena statusa nalogu"), QStringLiteral("Obračun amortizacije"),
                             QStringLiteral("Rekapitulacija RI-ZUZ")});
    m_panels[1]->setPrintButton(true, QStringLiteral("Printer — Formiranje izveštaja (Alt+I)"));
    m_panels[2]->setEntries({QStringLiteral("Prikaz-štampa dokumenta"), QStringLiteral("Promena dokumenta u drugi"),
                             QStringLiteral("Kopiranje dokumenta"), QStringLiteral("Premeštaj dokumenta u drugi nalog"),
                             QStringLiteral("Kontiranje dokumenta Da/Ne"), QStringLiteral("Ozvaničenje dokumenta"),
                             QStringLiteral("Promena statusa dokumentu"), QStringLiteral("Uvid u stanje poslovnog partnera"),
                             QStringLiteral("Automatsko formiranje trebovanja"), QStringLiteral("Formiraj storno dokument")});
    m_panels[2]->setPrintButton(true, QStringLiteral("Prikaz-štampa dokumenta (Alt+I)"));
    const QString letters = m_session.operApl;
    m_panels[2]->setDocumentButtons(letters.contains(u'e'), letters.contains(u'K'), letters.contains(u'o'));
    // Auto-posting documents dropped on the window go into the selected order, while it may take them.
    auto* drop = new ZuvPostingDropZone(zuvDesktopSession(m_session), QStringLiteral("R"),
                                        [this] { return ZuvPostingSelection::readOwner(this, zuvDesktopSession(m_session), QStringLiteral("R")); },
                                        lists, m_wide);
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

    ZuvPostingSelection::add(this, zuvDesktopSession(m_session), QStringLiteral("R"), [self = QPointer<RobnoApp>(this)]() -> std::optional<ZuvSelectedOrder> {
        if (!self || !self->canWrite() || !self->idle())
            return std::nullopt;
        const auto kind = self->selectedVnal();
        const auto order = self->selectedNal();
        if (!kind || !order || !order->status.trimmed().isEmpty())
            return std::nullopt;
        return ZuvSelectedOrder{order->vnal.trimmed().isEmpty() ? kind->vnal : order->vnal, order->nalog};
    });
    connect(&AutoPostingStockNavigation::instance(), &AutoPostingStockNavigation::changes, this, &RobnoApp::onStockNavigation);
    connect(m_vrstaTimer, &QTimer::timeout, this, [this] {
        if (const auto kind = selectedVnal())
            loadNalozi(kind->vnal);
    });
    connect(m_nalogTimer, &QTimer::timeout, this, [this] {
        const auto kind = selectedVnal();
        const auto order = selectedNal();
        if (kind && order)
            loadDokumenti(kind->vnal, order->nalog);
    });
    connect(m_stockTimer, &QTimer::timeout, this, [this] { followStockDocument(); });
    redraw();
    QTimer::singleShot(0, this, &RobnoApp::startup);
}

RobnoApp::~RobnoApp()
{
    ZuvPostingSelection::remove(this);
    m_vrstaTimer->stop();
    m_nalogTimer->stop();
    m_stockTimer->stop();
}

bool RobnoApp::canWrite() const
{
    return !m_session.firmReadOnly;
}

std::optional<RobVrstaNaloga> RobnoApp::selectedVnal() const
{
    if (m_vrstaIndex < 0 || m_vrstaIndex >= m_vrste.size())
        return std::nullopt;
    return m_vrste[m_vrstaIndex];
}

std::optional<RobNalog> RobnoApp::selectedNal() const
{
    if (m_nalogIndex < 0 || m_nalogIndex >= m_nalozi.size())
        return std::nullopt;
    return m_nalozi[m_nalogIndex];
}

std::optional<RobDokument> RobnoApp::selectedDok() const
{
    if (m_dokIndex < 0 || m_dokIndex >= m_dokumenti.size())
        return std::nullopt;
    return m_dokumenti[m_dokIndex];
}

QString RobnoApp::notice() const
{
    return m_notice->isVisible() ? m_notice->text() : QString();
}

void RobnoApp::setError(const QString& text)
{
    m_error = text;
}

void RobnoApp::showNotice(const QString& text)
{
    m_notice->setText(text);
    m_notice->show();
    m_noticeTimer->start();
}

void RobnoApp::startup()
{
    QPointer<RobnoApp> self(this);
    [](QPointer<RobnoApp> self) -> QCoro::Task<void> {
        if (!ZuvWorkspaceScope::active(self)) {
            // A window whose remembered size cannot be restored still opens.
            try {
                prepareWindow()(self);
            } catch (const std::exception&) {
            }
        }
        try {
            auto refreshing = robAwait(SifarnikRepository(self->m_session).refreshOrderTypesAfterWrite(QStringLiteral("r_vnal")));
            const QString text = co_await refreshing;
            if (self && !text.isEmpty())
                self->showNotice(text);
        } catch (const std::exception& e) {
            if (self)
                self->showNotice(robErrorText(e));
        }
        if (!self)
            co_return;
        co_await self->loadVrste();
        if (self && self->m_initialTarget) {
            self->m_stockTarget = self->m_initialTarget;
            self->m_initialTarget.reset();
            self->scheduleStockNavigation();
        }
    }(self);
}

// ---- rows ----

ZuvTableRow RobnoApp::kindRow(const RobVrstaNaloga& v)
{
    return {{"VNAL", v.vnal}, {"NAZIV", v.naziv}, {"VNAL_GLK", v.vnalGlk}};
}

ZuvTableRow RobnoApp::orderRow(const RobNalog& n)
{
    return {{"VNAL", n.vnal}, {"NALOG", n.nalog}, {"DATUM", zuvDateOnly(n.datum)}, {"STATUS", n.status}};
}

ZuvTableRow RobnoApp::documentRow(const RobDokument& d)
{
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

ZuvTableRow RobnoApp::newRowTemplate(int level) const
{
    const int year = businessYear(m_session);
    const QDate today = QDate::currentDate();
    const QString defaultDate = (year == today.year() ? today : QDate(year, 1, 1)).toString(QStringLiteral("dd.MM.yyyy"));
    const auto kind = selectedVnal();
    const auto order = selectedNal();
    if (level == 0)
        return {{"VNAL", QString()}, {"NAZIV", QString()}, {"VNAL_GLK", QString()}, {"STATUS", QString()}, {"DATUM", defaultDate}};
    if (level == 1) {
        qint64 largest = 0;
        for (const RobNalog& n : m_nalozi) {
            bool ok = false;
            const qint64 number = n.nalog.trimmed().toLongLong(&ok);
            largest = qMax(largest, ok ? number : 0);
        }
        return {{"VNAL", kind ? kind->vnal : QString()}, {"NALOG", QString::number(largest + 1)}, {"STATUS", QString()},
                {"DATUM", defaultDate}};
    }
    return {{"VNAL", kind ? kind->vnal : QString()},
            {"NALOG", order ? order->nalog : QString()},
            {"STATUS", QString()},
            {"DATUM", order ? zuvDateOnly(order->datum) : defaultDate}};
}

// ---- drawing ----

int RobnoApp::selectionAfterReload(int level, int count, int preferred) const
{
    // The row the window asks for wins over the grid's append rule (kinds and orders come back
    // sorted, so a new row need not be the last); a deletion keeps its neighbour.
    ZuvTableController* c = m_controllers[level];
    if (count > 0 && preferred >= 0 && c->pending() != ZuvTableController::Pending::Delete)
        return qBound(0, preferred, count - 1);
    return c->selectionAfterReload(count, preferred);
}

bool RobnoApp::canDeleteVrsta() const
{
    const auto kind = selectedVnal();
    return !m_loadingVrste && !m_loadingNalozi && kind && kind->nalogCount == 0 && m_naloziVnal == kind->vnal && m_nalozi.isEmpty();
}

void RobnoApp::rebuildList(int level)
{
    const auto kind = selectedVnal();
    const auto order = selectedNal();
    const auto doc = selectedDok();
    const bool loadingLevel = level == 0 ? m_loadingVrste : level == 1 ? m_loadingNalozi : m_loadingDokumenti;
    bool otherEditor = false;
    for (int l = 0; l < 3; ++l)
        otherEditor = otherEditor || (l != level && m_editing[l]);
    const bool base = !m_inMainOperation && !m_busy && !loadingLevel && !otherEditor && canWrite();
    bool canAdd = false, editable = false, canDelete = false;
    if (level == 0) {
        canAdd = base && isSupervisor(m_session);
        editable = canAdd && kind.has_value();
        canDelete = editable && canDeleteVrsta();
    } else if (level == 1) {
        canAdd = base && kind.has_value();
        editable = canAdd && order && order->status.trimmed().isEmpty();
        canDelete = editable && order->ozvCount == 0;
    } else {
        canAdd = base && order && order->status.trimmed().isEmpty();
        editable = canAdd && doc && doc->status.trimmed().isEmpty();
        canDelete = editable;
    }
    RobMainInlineSetup s;
    s.level = level;
    s.controller = m_controllers[level];
    s.focusNode = m_focus[level];
    s.canAdd = canAdd;
    s.editable = editable;
    s.canDelete = canDelete;
    QPointer<RobnoApp> self(this);
    s.newRow = [self, level] { return self ? self->newRowTemplate(level) : ZuvTableRow(); };
    s.onSave = [self, level](ZuvTableRow stored, ZuvTableRow edited) -> QCoro::Task<void> {
        if (self)
            co_await self->saveMainInline(level, stored, edited);
    };
    s.onDelete = [self, level](ZuvTableRow row) -> QCoro::Task<void> {
        if (self)
            co_await self->deleteMainInline(level, row);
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
        const bool editing = row.has_value() && self->m_lists[level]->table()->isRowEditing();
        if (level == 2)
            self->m_documentDraft = editing ? row : std::nullopt;
        if (self->m_editing[level] != editing) {
            self->m_editing[level] = editing;
            QTimer::singleShot(0, self, [self] {
                if (self)
                    self->redraw();
            });
        }
    };
    s.onKey = [self, level](QKeyEvent* e) -> std::optional<bool> {
        if (!self)
            return std::nullopt;
        return self->mainKeys(level, e);
    };
    if (level == 0) {
        for (const RobVrstaNaloga& v : m_vrste)
            s.rows.append(kindRow(v));
        s.selectedIndex = m_vrstaIndex;
    } else if (level == 1) {
        for (const RobNalog& n : m_nalozi)
            s.rows.append(orderRow(n));
        s.selectedIndex = m_nalogIndex;
        s.scope = kind ? kind->vnal : QString();
    } else {
        for (const RobDokument& d : m_dokumenti)
            s.rows.append(documentRow(d));
        if (canAdd)
            s.onAdd = [self]() -> QCoro::Task<void> {
                if (self)
                    co_await self->addDocument();
            };
        s.onOpen = [self] {
            if (self)
                self->mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->openDocument();
                });
        };
        s.selectedIndex = m_dokIndex;
        s.scope = kind && order ? kind->vnal + u'/' + order->nalog : QString();
        s.orderDate = order ? zuvDateOnly(order->datum) : QString();
        ZuvTableOption one;
        one.label = QStringLiteral("Vrati dokument u kontejner");
        one.afterStandard = true;
        one.rowSpecific = true;
        // The row's own state decides, not the document selected when the list was built: the
        // order must be open to changes (canAdd) and the row linked and not officialized.
        one.enabled = [canAdd](const ZuvTableRow& row) {
            return std::optional<bool>(canAdd && row.value(QStringLiteral("_sefLinked")).toBool() && cell(row, QStringLiteral("STATUS")).isEmpty());
        };
        one.action = [self](ZuvTableRow row) -> QCoro::Task<void> {
            if (!self)
                co_return;
            const bool yes = co_await self->confirm(QStringLiteral("Vrati dokument u kontejner"), QStringLiteral("Ukloniti povezani robni dokument?"));
            if (!self || !yes)
                co_return;
            // Named: this compiler destroys a closure handed over inside a co_await twice.
            std::function<QCoro::Task<void>()> returning = [self, row]() -> QCoro::Task<void> {
                if (self)
                    co_await self->deleteMainInline(2, row, true);
            };
            co_await self->mainOperation(std::move(returning));
        };
        int linked = 0;
        for (const RobDokument& d : m_dokumenti)
            linked += d.sefLinked && d.status.trimmed().isEmpty();
        ZuvTableOption all;
        all.label = QStringLiteral("Vrati sva dokumenta u kontejner");
        all.afterStandard = true;
        const bool allowAll = canWrite() && order && order->status.trimmed().isEmpty() && linked >= 2;
        all.enabled = [allowAll](const ZuvTableRow&) { return std::optional<bool>(allowAll); };
        all.action = [self](ZuvTableRow) -> QCoro::Task<void> {
            if (self)
                co_await self->returnAllDocuments();
        };
        s.options = {one, all};
    }
    m_lists[level]->build(std::move(s));
}

void RobnoApp::updatePanels()
{
    const auto kind = selectedVnal();
    const auto order = selectedNal();
    const auto doc = selectedDok();
    m_panels[0]->setBusy(m_loadingVrste);
    m_panels[1]->setBusy(m_loadingNalozi);
    m_panels[2]->setBusy(m_loadingDokumenti || m_busy);
    m_panels[1]->setTitle(kind ? QStringLiteral("Vrsta naloga: ") + kind->vnal + QStringLiteral(", ") + kind->naziv : QStringLiteral("Nalozi"));
    m_panels[2]->setTitle(kind && order ? QStringLiteral("Vrsta naloga ") + kind->vnal + u':' + kind->naziv + QStringLiteral(",   Nalog br. ")
                                              + order->nalog + QStringLiteral(",   Datum: ") + zuvDateOnly(order->datum)
                                        : QStringLiteral("Dokumenti u nalogu"));
    QPointer<RobnoApp> self(this);
    const bool supervisor = isSupervisor(m_session);
    m_panels[0]->setEntries(supervisor ? QStringList{QStringLiteral("Privilegije pristupa")} : QStringList{});
    RobPanelActions kinds;
    if (supervisor)
        kinds.privileges = [self] {
            if (self)
                self->showVnalPrivileges();
        };
    m_panels[0]->setActions(kinds);

    RobPanelActions orders;
    if (order && !m_inMainOperation && !m_busy && reportsOpener())
        orders.print = [self] {
            if (self)
                self->openReports(QStringLiteral("order"));
        };
    if (kind && order && !m_busy && canWrite() && postingOpener()) {
        const QString vnal = kind->vnal;
        const QString nalog = order->nalog;
        orders.postOrder = [self, vnal, nalog] {
            if (self)
                postingOpener()(self, self->m_session, vnal, nalog, [self, vnal, nalog] {
                    if (self)
                        self->loadNalozi(vnal, nalog);
                });
        };
    }
    const bool unofficialOrder = order && order->status.trimmed().isEmpty();
    if (operations().business && canWrite()) {
        const auto run = [self](const QString& code) {
            if (self)
                self->orderOperation(code);
        };
        orders.operation = run;
        orders.operationEnabled = [this, order, unofficialOrder](const QString&) -> std::optional<bool> {
            return order && idle() && unofficialOrder;
        };
    }
    if (!m_inMainOperation && canOfficializeOrder())
        orders.officializeAll = [self] {
            if (self)
                self->mainOperation([self]() -> QCoro::Task<void> {
                    if (self && self->canOfficializeOrder())
                        co_await self->officializeOrder();
                });
        };
    const bool officialized = order && (order->status == u"*" || order->status == u"û");
    if (operations().unpostQuestion && canWrite() && idle() && !m_loadingNalozi && officialized)
        orders.unofficializeOrder = [self] {
            if (self)
                self->mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->unpostOrder();
                });
        };
    const bool fromFiscalSales = std::any_of(m_dokumenti.begin(), m_dokumenti.end(),
                                             [](const RobDokument& d) { return !d.fiscalSalesId.trimmed().isEmpty(); });
    if (fiscalSalesRecapSlot() && order && fromFiscalSales && !m_loadingDokumenti && idle()) {
        const QString recapVnal = order->vnal.trimmed();
        const QString recapNalog = order->nalog.trimmed();
        orders.fiscalSalesRecap = [self, recapVnal, recapNalog] {
            if (!self)
                return;
            self->mainOperation([self, recapVnal, recapNalog]() -> QCoro::Task<void> {
                if (!self)
                    co_return;
                const RobnoApp::FiscalSalesRecap report = fiscalSalesRecapSlot();
                QCoro::Task<void> showing = report(self, self->m_session, recapVnal, recapNalog);
                co_await std::move(showing);
            });
        };
    }
    m_panels[1]->setActions(orders);

    RobPanelActions docs;
    if (doc && !m_loadingDokumenti && !m_busy && reportsOpener())
        docs.print = [self] {
            if (self)
                self->openReports(QStringLiteral("document"));
        };
    if (doc && !m_busy && canWrite())
        docs.officializeDocument = [self] {
            if (self)
                self->processDocument(QStringLiteral("OZV"));
        };
    if (doc && doc->canUnpost && !doc->status.trimmed().isEmpty() && !m_busy && canWrite())
        docs.unofficializeDocument = [self] {
            if (self)
                self->processDocument(QStringLiteral("REOZV"));
        };
    if (operations().business && canWrite()) {
        docs.operation = [self](const QString& code) {
            if (self)
                self->orderOperation(code);
        };
        const bool unofficialDocument = doc && doc->status.trimmed().isEmpty();
        docs.operationEnabled = [this, doc, unofficialOrder, unofficialDocument](const QString& code) -> std::optional<bool> {
            if (!doc || !idle())
                return false;
            if (code == u"document_copy")
                return true;
            // Converting changes the document itself; moving writes into both orders.
            return code == u"document_convert" ? unofficialOrder && unofficialDocument : unofficialOrder;
        };
    }
    if (operations().fiscalReceipt && doc && doc->links.value(QStringLiteral("fiscal")).toBool() && !m_loadingDokumenti && idle())
        docs.fiscal = [self] {
            if (self)
                self->mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->runFiscal();
                });
        };
    // "eRačun" and "eOtpremnica" start the e-invoice and the e-dispatch note of the chosen document.
    for (const auto& [letter, action] : {std::pair{u'e', &RobPanelActions::eInvoice}, std::pair{u'o', &RobPanelActions::eDispatch}}) {
        if (operations().electronic && doc && !m_loadingDokumenti && idle() && m_session.allowsApplication(QString(letter)))
            docs.*action = [self, letter] {
                if (self)
                    self->mainOperation([self, letter]() -> QCoro::Task<void> {
                        if (self)
                            co_await self->runElectronicCmd(QString(letter));
                    });
            };
    }
    if (operations().partnerBalance && doc && idle())
        docs.partnerBalance = [self] {
            if (self)
                self->mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->showPartnerBalance();
                });
        };
    if (operations().requisitionChoice && canWrite() && doc && unofficialOrder && idle() && !m_loadingDokumenti)
        docs.requisition = [self] {
            if (self)
                self->mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->formTrebovanje();
                });
        };
    if (operations().storno && canWrite() && doc && unofficialOrder && idle() && !m_loadingDokumenti)
        docs.storno = [self] {
            if (self)
                self->mainOperation([self]() -> QCoro::Task<void> {
                    if (self)
                        co_await self->formStorno();
                });
        };
    m_panels[2]->setActions(docs);
    m_pilot->setEnabled(doc.has_value() && !m_loadingDokumenti && !m_busy && reportsOpener());
    // Only a wait for a list can be given up; a write runs to its answer or its time-out.
    m_cancel->setVisible(loading());
    m_errorStrip->setText(m_error);
    m_errorStrip->setVisible(!m_error.isEmpty());
}

void RobnoApp::redraw()
{
    for (int level = 0; level < 3; ++level)
        rebuildList(level);
    updatePanels();
}

void RobnoApp::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_titleRow->setVisible(!ZuvWorkspaceScope::active(this));
}

void RobnoApp::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    auto* stack = static_cast<QStackedLayout*>(layout());
    stack->setCurrentWidget(width() < kNarrowWidth ? m_narrow : m_wide);
}

// ---- loading ----

QCoro::Task<void> RobnoApp::loadVrste(std::optional<QString> keep)
{
    QPointer<RobnoApp> self(this);
    m_vrstaTimer->stop();
    m_nalogTimer->stop();
    ++m_naloziLoad;
    ++m_dokumentiLoad;
    const int generation = ++m_vrsteLoad;
    m_loadingVrste = true;
    m_loadingNalozi = false;
    m_loadingDokumenti = false;
    m_naloziVnal.reset();
    m_error.clear();
    m_vrste.clear();
    m_nalozi.clear();
    m_dokumenti.clear();
    m_vrstaIndex = m_nalogIndex = m_dokIndex = -1;
    redraw();
    try {
        auto vrsteNalogaReply = robAwait(m_api.vrsteNaloga(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken()));
        QList<RobVrstaNaloga> rows = co_await vrsteNalogaReply;
        if (!self || generation != m_vrsteLoad)
            co_return;
        int preferred = -1;
        for (int i = 0; keep && i < rows.size(); ++i) {
            if (rows[i].vnal.trimmed() == keep->trimmed()) {
                preferred = i;
                break;
            }
        }
        m_vrste = std::move(rows);
        m_vrstaIndex = selectionAfterReload(0, int(m_vrste.size()), preferred);
        m_controllers[0]->clearPending();
        redraw();
        if (const auto kind = selectedVnal()) {
            co_await loadNalozi(kind->vnal);
            if (!self)
                co_return;
        }
        m_focus[0]->requestFocus();
    } catch (const std::exception& e) {
        if (self && generation == m_vrsteLoad)
            m_error = robErrorText(e);
    }
    if (self && generation == m_vrsteLoad) {
        m_loadingVrste = false;
        redraw();
    }
}

QCoro::Task<void> RobnoApp::loadNalozi(QString vnal, std::optional<QString> keep, std::optional<RobDokument> keepDocument)
{
    QPointer<RobnoApp> self(this);
    m_vrstaTimer->stop();
    m_nalogTimer->stop();
    const int generation = ++m_naloziLoad;
    ++m_dokumentiLoad;
    m_loadingNalozi = true;
    m_naloziVnal.reset();
    m_loadingDokumenti = false;
    m_error.clear();
    m_nalozi.clear();
    m_dokumenti.clear();
    m_nalogIndex = m_dokIndex = -1;
    redraw();
    try {
        auto naloziReply = robAwait(m_api.nalozi(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), vnal));
        QList<RobNalog> rows = co_await naloziReply;
        if (!self || generation != m_naloziLoad)
            co_return;
        int preferred = -1;
        for (int i = 0; keep && i < rows.size(); ++i) {
            if (rows[i].nalog == *keep) {
                preferred = i;
                break;
            }
        }
        m_naloziVnal = vnal;
        m_nalozi = std::move(rows);
        m_nalogIndex = selectionAfterReload(1, int(m_nalozi.size()), preferred);
        m_controllers[1]->clearPending();
        redraw();
        if (const auto order = selectedNal())
            co_await loadDokumenti(vnal, order->nalog, keepDocument);
    } catch (const std::exception& e) {
        if (self && generation == m_naloziLoad)
            m_error = robErrorText(e);
    }
    if (self && generation == m_naloziLoad) {
        m_loadingNalozi = false;
        redraw();
    }
}

QCoro::Task<void> RobnoApp::loadDokumenti(QString vnal, QString nalog, std::optional<RobDokument> keepDocument,
                                          bool refreshCounters)
{
    QPointer<RobnoApp> self(this);
    m_nalogTimer->stop();
    const int remembered = m_dokIndex;
    const int generation = ++m_dokumentiLoad;
    m_loadingDokumenti = true;
    m_error.clear();
    if (!keepDocument) {
        m_dokumenti.clear();
        m_dokIndex = -1;
    }
    redraw();
    try {
        auto dokumentiNalogaReply = robAwait(m_api.dokumentiNaloga(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), vnal, nalog));
        QList<RobDokument> rows = co_await dokumentiNalogaReply;
        if (!self || generation != m_dokumentiLoad)
            co_return;
        int preferred = -1;
        if (keepDocument) {
            for (int i = 0; i < rows.size(); ++i) {
                if (rows[i].sameKey(keepDocument->vrsta, keepDocument->sifoj, keepDocument->broj)) {
                    preferred = i;
                    break;
                }
            }
            if (preferred < 0)
                preferred = rows.isEmpty() ? 0 : qBound(0, remembered, int(rows.size()) - 1);
        }
        m_dokumenti = std::move(rows);
        m_dokIndex = selectionAfterReload(2, int(m_dokumenti.size()), preferred);
        m_controllers[2]->clearPending();
        redraw();
        if (refreshCounters)
            co_await refreshOrderCounters(vnal);
    } catch (const std::exception& e) {
        if (self && generation == m_dokumentiLoad)
            m_error = robErrorText(e);
    }
    if (self && generation == m_dokumentiLoad) {
        m_loadingDokumenti = false;
        redraw();
    }
}

QCoro::Task<void> RobnoApp::refreshOrderCounters(QString vnal)
{
    QPointer<RobnoApp> self(this);
    const int generation = m_naloziLoad;
    try {
        auto naloziReply = robAwait(m_api.nalozi(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), vnal));
        const QList<RobNalog> fresh = co_await naloziReply;
        if (!self || generation != m_naloziLoad || m_naloziVnal != vnal)
            co_return;
        for (RobNalog& listed : m_nalozi) {
            for (const RobNalog& f : fresh) {
                if (f.nalog == listed.nalog)
                    listed = f;
            }
        }
        redraw();
    } catch (const std::exception& e) {
        if (self && generation == m_naloziLoad && m_naloziVnal == vnal) {
            m_error = QStringLiteral("Brojači naloga nisu osveženi: ") + robErrorText(e);
            redraw();
        }
    }
}

void RobnoApp::cancelLoads()
{
    if (!loading())
        return;
    m_vrstaTimer->stop();
    m_nalogTimer->stop();
    // A reply that comes after this finds its generation gone and changes nothing.
    ++m_vrsteLoad;
    ++m_naloziLoad;
    ++m_dokumentiLoad;
    m_loadingVrste = m_loadingNalozi = m_loadingDokumenti = false;
    m_error = QStringLiteral("Učitavanje je prekinuto. Izaberite vrstu naloga ili nalog da biste učitali ponovo.");
    redraw();
}

// ---- selection ----

void RobnoApp::selectVrsta(int index)
{
    if (hasMainEditor() || m_inMainOperation || index < 0 || index >= m_vrste.size() || index == m_vrstaIndex)
        return;
    m_vrstaIndex = index;
    m_vrstaTimer->stop();
    m_nalogTimer->stop();
    ++m_naloziLoad;
    ++m_dokumentiLoad;
    m_loadingNalozi = true;
    m_loadingDokumenti = false;
    m_naloziVnal.reset();
    m_nalozi.clear();
    m_dokumenti.clear();
    m_nalogIndex = m_dokIndex = -1;
    redraw();
    m_vrstaTimer->start();
}

void RobnoApp::selectNalog(int index)
{
    if (hasMainEditor() || m_inMainOperation || index < 0 || index >= m_nalozi.size() || index == m_nalogIndex)
        return;
    m_nalogIndex = index;
    m_nalogTimer->stop();
    ++m_dokumentiLoad;
    m_loadingDokumenti = true;
    m_dokumenti.clear();
    m_dokIndex = -1;
    redraw();
    if (selectedVnal())
        m_nalogTimer->start();
}

void RobnoApp::selectDok(int index)
{
    if (hasMainEditor() || m_inMainOperation || index < 0 || index >= m_dokumenti.size() || index == m_dokIndex)
        return;
    m_dokIndex = index;
    updatePanels();
}

void RobnoApp::navigateMain(int level, int step)
{
    const int target = level + step;
    if (target >= 0 && target <= 2)
        m_focus[target]->requestFocus();
}

// ---- keys ----

std::optional<bool> RobnoApp::mainKeys(int level, QKeyEvent* e)
{
    if (m_inMainOperation || m_busy || hasMainEditor())
        return true;
    if (e->type() != QEvent::KeyPress)
        return std::nullopt;
    // Esc that the list itself did not use asks to leave the window.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        requestExit(true);
        return true;
    }
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier;
    const bool alt = (mods & Qt::AltModifier) && !ctrl;
    const bool shift = mods & Qt::ShiftModifier;
    const int key = e->key();
    if (ctrl && !(mods & Qt::AltModifier) && !shift && (key == Qt::Key_I || key == Qt::Key_S))
        return m_menu->openShortcut(Qt::Key(key));
    if (ctrl && key == Qt::Key_U && isSupervisor(m_session)) {
        QPointer<RobnoApp> self(this);
        mainOperation([self]() -> QCoro::Task<void> {
            if (self) {
                auto showTask = ZuvVnalPrivilegesDialog::show(self, self->m_session, false, zuvDesktopSession(self->m_session));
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
        m_panels[1]->chooseEntry(QStringLiteral("Kontiranje naloga u GLK"));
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

QCoro::Task<void> RobnoApp::requestExit(bool fromEscape)
{
    if (m_exiting)
        co_return;
    QPointer<RobnoApp> self(this);
    m_exiting = true;
    const bool remember = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    const bool desktop = ZuvWorkspaceScope::active(this);
    bool leave = false;
    try {
        if (desktop) {
            leave = !m_busy;
            for (int level = 0; leave && level < 3; ++level) {
                leave = co_await m_controllers[level]->finishEditing();
                if (!self)
                    co_return;
            }
            if (leave && fromEscape)
                leave = co_await confirm(QStringLiteral("Zatvaranje prozora"), QStringLiteral("Zatvori robno poslovanje?"), QStringLiteral("Ne"));
        } else {
            leave = co_await confirm(QStringLiteral("Izlazak iz aplikacije Robno"), QStringLiteral("Izlazak iz aplikacije Robno?"));
        }
    } catch (...) {
        if (self)
            m_exiting = false;
        throw;
    }
    if (!self)
        co_return;
    m_exiting = false;
    if (!leave)
        co_return;
    if (remember && !desktop)
        (void)TableWindowPreferences::save(window(), QStringLiteral("_RobnoAppState"), zuvDesktopSession(m_session));
    close();
}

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
    co_return answer.isValid() && answer.toBool();
}

QCoro::Task<void> RobnoApp::mainOperation(std::function<QCoro::Task<void>()> action)
{
    if (m_inMainOperation || m_busy || hasMainEditor())
        co_return;
    QPointer<RobnoApp> self(this);
    m_inMainOperation = true;
    redraw();
    try {
        co_await action();
    } catch (...) {
        if (self) {
            m_inMainOperation = false;
            redraw();
        }
        throw;
    }
    if (self) {
        m_inMainOperation = false;
        redraw();
    }
}

void RobnoApp::showVnalPrivileges()
{
    ZuvVnalPrivilegesDialog::show(this, m_session, false, zuvDesktopSession(m_session));
}

void RobnoApp::openReports(const QString& kind)
{
    const auto& open = reportsOpener();
    if (!open)
        return;
    const auto order = selectedNal();
    const auto kindRow = selectedVnal();
    RobReportRequest request{kind, kindRow ? kindRow->vnal : QString(), order ? order->nalog : QString(), selectedDok()};
    if (kind == u"order" && !order)
        return;
    if (kind != u"order" && !request.document)
        return;
    open(this, m_session, request);
}

// ---- saving ----

QCoro::Task<void> RobnoApp::saveMainInline(int level, ZuvTableRow stored, ZuvTableRow edited)
{
    if (!canWrite())
        throw AppError(QStringLiteral("Dozvoljen je samo pregled."));
    QPointer<RobnoApp> self(this);
    const bool adding = stored.contains(kZuvCreateMode);
    const QString mode = adding ? QStringLiteral("add") : QStringLiteral("edit");
    const QString firm = m_session.firmId(), year = m_session.displayPosGod(), token = m_session.bearerToken();
    if (level == 0) {
        if (!isSupervisor(m_session))
            throw AppError(QStringLiteral("Samo supervizor može menjati vrste naloga."));
        const QString code = adding ? cell(edited, QStringLiteral("VNAL")) : cell(stored, QStringLiteral("VNAL"));
        auto saveVrstaNalogaReply = robAwait(m_api.saveVrstaNaloga(firm, year, token, mode, code, cell(edited, QStringLiteral("NAZIV")),
                                               cell(edited, QStringLiteral("VNAL_GLK"))));
        co_await saveVrstaNalogaReply;
        if (!self)
            co_return;
        try {
            auto refreshing = robAwait(SifarnikRepository(m_session).refreshOrderTypesAfterWrite(QStringLiteral("r_vnal")));
            const QString text = co_await refreshing;
            if (self && !text.isEmpty())
                showNotice(text);
        } catch (const std::exception& e) {
            if (self)
                showNotice(robErrorText(e));
        }
        if (self)
            co_await loadVrste(code);
        co_return;
    }
    if (level == 1) {
        const QString kind = cell(edited, QStringLiteral("VNAL"));
        const QString number = adding ? cell(edited, QStringLiteral("NALOG")) : cell(stored, QStringLiteral("NALOG"));
        if (!adding && !cell(stored, QStringLiteral("STATUS")).isEmpty())
            throw AppError(QStringLiteral("Ozvaničen nalog se ne može menjati."));
        auto saveNalogReply = robAwait(m_api.saveNalog(firm, year, token, mode, kind, number, zuvDateOnly(edited.value(QStringLiteral("DATUM")))));
        co_await saveNalogReply;
        if (self)
            co_await loadNalozi(kind, number);
        co_return;
    }
    const auto order = selectedNal();
    if (!order || !order->status.trimmed().isEmpty() || (!adding && !cell(stored, QStringLiteral("STATUS")).isEmpty()))
        throw AppError(QStringLiteral("Ozvaničen nalog ili dokument se ne može menjati."));
    JsonFields body{{QStringLiteral("mode"), mode}};
    for (const char* key : {"vnal", "nalog", "sifoj", "vrsta", "broj", "sifpp", "brdok"}) {
        const QString upper = QString::fromLatin1(key).toUpper();
        const bool untrimmed = upper == u"SIFOJ" || upper == u"SIFPP";
        body.append({QString::fromLatin1(key), untrimmed ? rawCell(edited, upper) : cell(edited, upper)});
    }
    body.append({QStringLiteral("datum"), zuvDateOnly(edited.value(QStringLiteral("DATUM")))});
    if (!adding) {
        body.append({QStringLiteral("old_vrsta"), cell(stored, QStringLiteral("VRSTA"))});
        body.append({QStringLiteral("old_sifoj"), rawCell(stored, QStringLiteral("SIFOJ"))});
        body.append({QStringLiteral("old_broj"), cell(stored, QStringLiteral("BROJ"))});
    }
    auto saveDokumentReply = robAwait(m_api.saveDokument(firm, year, token, body));
    const RobDokumentKey key = co_await saveDokumentReply;
    if (!self)
        co_return;
    const RobDokument kept = key.document();
    const QString kind = cell(edited, QStringLiteral("VNAL"));
    const QString number = cell(edited, QStringLiteral("NALOG"));
    co_await loadDokumenti(kind, number, kept, true);
    if (!self)
        co_return;
    m_dokIndex = -1;
    for (int i = 0; i < m_dokumenti.size(); ++i) {
        const RobDokument& d = m_dokumenti[i];
        if (d.vrsta.trimmed() == key.vrsta.trimmed() && d.sifoj.trimmed() == key.sifoj.trimmed() && d.broj.trimmed() == key.broj.trimmed())
            m_dokIndex = i;
    }
    redraw();
}

QCoro::Task<void> RobnoApp::deleteMainInline(int level, ZuvTableRow row, bool returnErac)
{
    if (!canWrite())
        throw AppError(QStringLiteral("Dozvoljen je samo pregled."));
    QPointer<RobnoApp> self(this);
    const QString firm = m_session.firmId(), year = m_session.displayPosGod(), token = m_session.bearerToken();
    if (level == 0) {
        if (!isSupervisor(m_session) || !canDeleteVrsta())
            throw AppError(QStringLiteral("Vrsta naloga nije prazna."));
        auto deleteVrstaNalogaReply = robAwait(m_api.deleteVrstaNaloga(firm, year, token, cell(row, QStringLiteral("VNAL"))));
        co_await deleteVrstaNalogaReply;
        if (self)
            co_await loadVrste();
        co_return;
    }
    if (level == 1) {
        const QString kind = cell(row, QStringLiteral("VNAL"));
        const QString number = cell(row, QStringLiteral("NALOG"));
        auto checkDeleteNalogReply = robAwait(m_api.checkDeleteNalog(firm, year, token, kind, number));
        const QJsonObject check = co_await checkDeleteNalogReply;
        if (!self)
            co_return;
        if (!robText(check.value(QStringLiteral("status"))).trimmed().isEmpty() || robInteger(check.value(QStringLiteral("ozv_count"))) >= 1)
            throw AppError(QStringLiteral("Nalog sadrži ozvaničene podatke i ne može se obrisati."));
        auto deleteNalogReply = robAwait(m_api.deleteNalog(firm, year, token, kind, number));
        co_await deleteNalogReply;
        if (!self)
            co_return;
        ZuvPostingRefresh::returned(zuvDesktopSession(m_session), kind, number);
        co_await loadNalozi(kind);
        co_return;
    }
    const auto order = selectedNal();
    if (!order || !order->status.trimmed().isEmpty() || !cell(row, QStringLiteral("STATUS")).isEmpty())
        throw AppError(QStringLiteral("Ozvaničen nalog ili dokument se ne može obrisati."));
    std::optional<RobDokument> document;
    for (const RobDokument& d : m_dokumenti) {
        if (d.sameKey(rawCell(row, QStringLiteral("VRSTA")), rawCell(row, QStringLiteral("SIFOJ")), rawCell(row, QStringLiteral("BROJ"))))
            document = d;
    }
    if (!document)
        throw AppError(QStringLiteral("Dokument nije pronađen u listi."));
    auto deleteDokumentReply = robAwait(m_api.deleteDokument(firm, year, token, *document, returnErac));
    co_await deleteDokumentReply;
    if (!self)
        co_return;
    ZuvPostingRefresh::returned(zuvDesktopSession(m_session), document->vnal, document->nalog);
    for (qsizetype i = 0; i < m_dokumenti.size(); ++i) {
        if (m_dokumenti[i].sameKey(document->vrsta, document->sifoj, document->broj)) {
            m_dokumenti.removeAt(i);
            break;
        }
    }
    // The grid clears its pending deletion itself and selects the same neighbour.
    m_dokIndex = m_controllers[2]->selectionAfterReload(int(m_dokumenti.size()));
    redraw();
    const QString counted = order->vnal.trimmed().isEmpty() ? selectedVnal()->vnal : order->vnal;
    co_await refreshOrderCounters(counted);
}

QCoro::Task<void> RobnoApp::returnAllDocuments()
{
    QPointer<RobnoApp> self(this);
    const auto order = selectedNal();
    const auto kind = selectedVnal();
    int linked = 0;
    for (const RobDokument& d : m_dokumenti)
        linked += d.sefLinked && d.status.trimmed().isEmpty();
    if (!order || !kind || linked < 2)
        co_return;
    const QString question = QStringLiteral("Vratiti ") + QString::number(linked) + QStringLiteral(" dokumenata iz ovog naloga?");
    const bool yes = co_await confirm(QStringLiteral("Vrati sva dokumenta u kontejner"), question);
    if (!self || !yes)
        co_return;
    const QString vnal = kind->vnal, nalog = order->nalog;
    // Named: this compiler destroys a closure handed over inside a co_await twice.
    std::function<QCoro::Task<void>()> returning = [self, vnal, nalog]() -> QCoro::Task<void> {
        if (!self)
            co_return;
        try {
            auto returnDocumentsReply = robAwait(self->m_api.returnDocuments(self->m_session.firmId(), self->m_session.displayPosGod(),
                                                         self->m_session.bearerToken(), vnal, nalog));
            co_await returnDocumentsReply;
        } catch (const std::exception& e) {
            if (self)
                self->m_error = robErrorText(e);
            co_return;
        }
        if (!self)
            co_return;
        ZuvPostingRefresh::returned(zuvDesktopSession(self->m_session), vnal, nalog);
        co_await self->loadDokumenti(vnal, nalog, std::nullopt, true);
    };
    co_await mainOperation(std::move(returning));
}

QCoro::Task<void> RobnoApp::processDocument(QString mode)
{
    const auto doc = selectedDok();
    if (!doc || m_busy || !canWrite())
        co_return;
    if (mode == u"REOZV" && (!doc->canUnpost || doc->status.trimmed().isEmpty()))
        co_return;
    if (mode == u"OZV" && !doc->status.trimmed().isEmpty())
        co_return;
    QPointer<RobnoApp> self(this);
    m_busy = true;
    m_error.clear();
    redraw();
    try {
        auto processDocumentReply = robAwait(m_api.processDocument(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), *doc, mode));
        co_await processDocumentReply;
        if (!self)
            co_return;
        const auto kind = selectedVnal();
        const auto order = selectedNal();
        if (kind && order && kind->vnal == doc->vnal && order->nalog == doc->nalog) {
            m_busy = false; // the reload runs as a load, not as the operation
            co_await loadDokumenti(doc->vnal, doc->nalog, doc, true);
        }
    } catch (const std::exception& e) {
        if (self)
            m_error = robErrorText(e);
    }
    if (self) {
        m_busy = false;
        redraw();
        m_focus[2]->requestFocus();
    }
}

QCoro::Task<void> RobnoApp::addDocument()
{
    const auto kind = selectedVnal();
    const auto order = selectedNal();
    if (!canWrite() || m_documentEditor || loading() || !kind || !order || !order->status.trimmed().isEmpty())
        co_return;
    QPointer<RobnoApp> self(this);
    m_documentEditor = true;
    RobDocumentEditorInput input;
    input.session = m_session;
    input.vnal = kind->vnal;
    input.nalog = order->nalog;
    input.orderDate = zuvDateOnly(order->datum);
    const std::optional<JsonFields> body = co_await showRobDocumentEditor(this, input);
    if (!self)
        co_return;
    m_documentEditor = false;
    if (!body)
        co_return;
    try {
        auto saveDokumentReply = robAwait(m_api.saveDokument(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), *body));
        const RobDokumentKey key = co_await saveDokumentReply;
        if (!self)
            co_return;
        const RobDokument kept = key.document();
        co_await loadDokumenti(kind->vnal, order->nalog, kept, true);
    } catch (const std::exception& e) {
        if (self) {
            m_error = robErrorText(e);
            redraw();
        }
    }
}

QCoro::Task<void> RobnoApp::openDocument()
{
    const auto doc = selectedDok();
    const auto kind = selectedVnal();
    const auto order = selectedNal();
    if (!doc || !kind || !order || m_busy || m_loadingDokumenti || m_documentOpen)
        co_return;
    QPointer<RobnoApp> self(this);
    m_documentOpen = true;
    const QString vnal = kind->vnal, nalog = order->nalog;
    std::function<void()> print;
    if (reportsOpener())
        print = [self] {
            if (self)
                self->openReports(QStringLiteral("document"));
        };
    co_await showRobnoItemsDialog(this, m_session, *doc, print);
    if (!self)
        co_return;
    m_documentOpen = false;
    // The page may have changed the document's state: its order's documents come again.
    const auto kindNow = selectedVnal();
    const auto orderNow = selectedNal();
    if (kindNow && orderNow && kindNow->vnal == vnal && orderNow->nalog == nalog) {
        const bool wasInOperation = m_inMainOperation;
        m_inMainOperation = false; // the reload runs as a load, not as the operation
        co_await loadDokumenti(vnal, nalog, doc, true);
        if (!self)
            co_return;
        m_inMainOperation = wasInOperation;
    }
    if (self)
        m_focus[2]->requestFocus();
}

// ---- stock navigation ----

void RobnoApp::onStockNavigation()
{
    const auto request = AutoPostingStockNavigation::instance().current();
    if (!request || !request->matches(m_session))
        return;
    m_stockTarget = request->target;
    scheduleStockNavigation();
}

void RobnoApp::scheduleStockNavigation()
{
    if (!m_stockTimer->isActive())
        m_stockTimer->start();
}

bool RobnoApp::quiet() const
{
    for (ZuvTableController* c : m_controllers) {
        if (c->pending() != ZuvTableController::Pending::None)
            return false;
    }
    return !m_inMainOperation && !m_busy && !hasMainEditor() && !loading();
}

QCoro::Task<void> RobnoApp::followStockDocument()
{
    if (!m_stockTarget || m_followingStock)
        co_return;
    if (!quiet()) {
        scheduleStockNavigation();
        co_return;
    }
    QPointer<RobnoApp> self(this);
    const QVariantMap target = *m_stockTarget;
    m_stockTarget.reset();
    m_followingStock = true;
    m_inMainOperation = true;
    redraw();
    const QString vnal = target.value(QStringLiteral("vnal")).toString();
    const QString nalog = target.value(QStringLiteral("nalog")).toString();
    try {
        co_await loadVrste(vnal);
        if (!self)
            co_return;
        int kind = -1;
        for (int i = 0; i < m_vrste.size(); ++i) {
            if (m_vrste[i].vnal == vnal)
                kind = i;
        }
        if (kind < 0)
            throw AppError(QStringLiteral("Tražena vrsta naloga nije dostupna."));
        m_vrstaIndex = kind;
        redraw();
        co_await loadNalozi(vnal, nalog);
        if (!self)
            co_return;
        if (!target.value(QStringLiteral("refresh_only")).toBool()) {
            int order = -1;
            for (int i = 0; i < m_nalozi.size(); ++i) {
                if (m_nalozi[i].nalog == nalog)
                    order = i;
            }
            if (order < 0)
                throw AppError(QStringLiteral("Traženi nalog nije dostupan."));
            m_nalogIndex = order;
            redraw();
            co_await loadDokumenti(vnal, nalog);
            if (!self)
                co_return;
            int document = -1;
            for (int i = 0; i < m_dokumenti.size(); ++i) {
                if (m_dokumenti[i].sameKey(target.value(QStringLiteral("vrsta")).toString(), target.value(QStringLiteral("sifoj")).toString(),
                                           target.value(QStringLiteral("broj")).toString()))
                    document = i;
            }
            if (document < 0)
                throw AppError(QStringLiteral("Upisani robni dokument nije dostupan."));
            m_dokIndex = document;
            redraw();
            m_focus[2]->requestFocus();
        }
    } catch (const std::exception& e) {
        if (self)
            m_error = robErrorText(e);
    }
    if (!self)
        co_return;
    m_followingStock = false;
    m_inMainOperation = false;
    redraw();
    if (m_stockTarget)
        scheduleStockNavigation();
}

// ---- order and document operations ----

QCoro::Task<void> RobnoApp::orderOperation(QString code)
{
    static const QMap<QString, QString> kTitles{{QStringLiteral("order_rename"), QStringLiteral("Promena broja naloga")},
                                                {QStringLiteral("document_convert"), QStringLiteral("Promena dokumenta u drugi")},
                                                {QStringLiteral("document_copy"), QStringLiteral("Kopiranje dokumenta")},
                                                {QStringLiteral("document_move"), QStringLiteral("Premeštaj dokumenta u drugi nalog")}};
    const auto order = selectedNal();
    const auto doc = selectedDok();
    const bool orderOnly = code == u"order_rename";
    if (!order || !canWrite() || !idle() || (!orderOnly && !doc) || !kTitles.contains(code) || !operations().business)
        co_return;
    QPointer<RobnoApp> self(this);
    QVariantMap source{{QStringLiteral("VNAL"), order->vnal}, {QStringLiteral("NALOG"), order->nalog}};
    if (!orderOnly) {
        source.insert(QStringLiteral("VRSTA"), doc->vrsta);
        source.insert(QStringLiteral("SIFOJ"), doc->sifoj);
        source.insert(QStringLiteral("BROJ"), doc->broj);
    }
    const int focusLevel = orderOnly ? 1 : 2;
    m_busy = true;
    redraw();
    std::exception_ptr failure;
    try {
        auto businessTask = operations().business(this, m_session, code, source, kTitles.value(code));
        const std::optional<QJsonObject> reply = co_await businessTask;
        if (self && reply) {
            if (code != u"document_copy")
                ZuvPostingRefresh::returned(zuvDesktopSession(m_session), order->vnal, order->nalog);
            // A copy or move may stay on the source order; renumbering and conversion follow the target.
            const bool stay = reply->contains(QStringLiteral("move_to_target")) && !reply->value(QStringLiteral("move_to_target")).toBool();
            const QJsonObject target = reply->value(QStringLiteral("target")).toObject();
            const QString vnal = stay ? order->vnal : robText(target.value(QStringLiteral("VNAL"))).trimmed();
            const QString nalog = stay ? order->nalog : robText(target.value(QStringLiteral("NALOG"))).trimmed();
            std::optional<RobDokument> keep;
            if (stay && doc) {
                keep = *doc;
            } else if (reply->value(QStringLiteral("document")).isObject()) {
                QJsonObject lower;
                const QJsonObject named = reply->value(QStringLiteral("document")).toObject();
                for (auto it = named.begin(); it != named.end(); ++it)
                    lower.insert(it.key().toLower(), it.value());
                keep = RobDokument::fromJson(lower);
            }
            // The lists are read afresh where the result landed, each keeping its row by key.
            co_await loadVrste(vnal);
            if (self)
                co_await loadNalozi(vnal, nalog, keep);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    m_busy = false;
    redraw();
    m_focus[focusLevel]->requestFocus();
    if (failure)
        std::rethrow_exception(failure);
}

QCoro::Task<void> RobnoApp::formStorno()
{
    const auto order = selectedNal();
    const auto doc = selectedDok();
    if (!canWrite() || !order || !doc || !order->status.trimmed().isEmpty() || !operations().storno)
        co_return;
    QPointer<RobnoApp> self(this);
    const QVariantMap target{{QStringLiteral("VNAL"), order->vnal}, {QStringLiteral("NALOG"), order->nalog}};
    const QVariantMap source{{QStringLiteral("VRSTA"), doc->vrsta}, {QStringLiteral("SIFOJ"), doc->sifoj},
                             {QStringLiteral("BROJ"), doc->broj}};
    const std::optional<QJsonObject> reply = co_await operations().storno(this, m_session, target, source);
    if (!self || !reply)
        co_return;
    const QJsonObject formed = reply->value(QStringLiteral("document")).toObject();
    RobDokument keep;
    keep.vrsta = robText(formed.value(QStringLiteral("VRSTA")));
    keep.sifoj = robText(formed.value(QStringLiteral("SIFOJ")));
    keep.broj = robText(formed.value(QStringLiteral("BROJ")));
    co_await loadDokumenti(order->vnal, order->nalog, keep, true);
    if (self)
        m_focus[2]->requestFocus();
}

QCoro::Task<void> RobnoApp::unpostOrder()
{
    const auto kind = selectedVnal();
    const auto order = selectedNal();
    if (!canWrite() || m_loadingNalozi || !kind || !order || order->vnal.trimmed() != kind->vnal.trimmed()
        || (order->status != u"*" && order->status != u"û") || !operations().unpostQuestion)
        co_return;
    QPointer<RobnoApp> self(this);
    const QString vnal = kind->vnal;
    const QString nalog = order->nalog;
    m_error.clear();
    redraw();
    QString failure;
    try {
        QJsonObject request{{QStringLiteral("firm_id"), m_session.firmId()}, {QStringLiteral("pos_god"), m_session.displayPosGod()},
                            {QStringLiteral("vnal"), vnal}, {QStringLiteral("nalog"), nalog}};
        QJsonObject previewRequest = request;
        previewRequest.insert(QStringLiteral("preview"), true);
        auto unpostOrderReply = robAwait(m_api.unpostOrder(m_session.bearerToken(), previewRequest));
        const QJsonObject preview = co_await unpostOrderReply;
        if (!self)
            co_return;
        const QString reason = robText(preview.value(QStringLiteral("document_reason")));
        const bool canDocuments = preview.value(QStringLiteral("can_documents")).toBool();
        QCoro::Task<std::optional<bool>> asking = operations().unpostQuestion(this, vnal, nalog, reason, canDocuments);
        const std::optional<bool> documents = co_await std::move(asking);
        if (self && documents) {
            m_busy = true;
            redraw();
            request.insert(QStringLiteral("documents"), *documents);
            request.insert(QStringLiteral("expected_fin_vnal"), preview.value(QStringLiteral("fin_vnal")).isUndefined()
                                                                      ? QJsonValue(QJsonValue::Null)
                                                                      : preview.value(QStringLiteral("fin_vnal")));
            auto unpostOrderReply = robAwait(m_api.unpostOrder(m_session.bearerToken(), request));
            const QJsonObject done = co_await unpostOrderReply;
            if (self && done.value(QStringLiteral("ok")).toBool()) {
                if (done.value(QStringLiteral("financial_deleted")).toBool())
                    ZuvPostingRefresh::committed(zuvDesktopSession(m_session), robText(done.value(QStringLiteral("fin_vnal"))), nalog);
                co_await loadNalozi(vnal, nalog);
            }
        }
    } catch (const std::exception& e) {
        failure = robErrorText(e);
    }
    if (!self)
        co_return;
    if (!failure.isEmpty())
        m_error = failure;
    m_busy = false;
    redraw();
    m_focus[1]->requestFocus();
}

bool RobnoApp::canOfficializeOrder() const
{
    const auto order = selectedNal();
    // While the window itself runs the officialization, the main-operation flag is its own.
    return canWrite() && !m_busy && !hasMainEditor() && !m_loadingNalozi && !m_loadingDokumenti && order
           && order->status.trimmed().isEmpty() && order->ozvCount < order->docCount;
}

QCoro::Task<void> RobnoApp::officializeOrder()
{
    const auto order = selectedNal();
    if (!order || !canWrite() || !order->status.trimmed().isEmpty())
        co_return;
    QPointer<RobnoApp> self(this);
    const RobNalog kept = *order;
    const std::optional<RobDokument> keptDocument = selectedDok();
    QString pending;
    m_busy = true;
    redraw();
    try {
        auto dokumentiNalogaReply = robAwait(m_api.dokumentiNaloga(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), kept.vnal, kept.nalog));
        const QList<RobDokument> documents = co_await dokumentiNalogaReply;
        if (!self)
            co_return;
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
            const bool yes = co_await confirm(title, question);
            if (!self)
                co_return;
            if (yes) {
                int done = 0;
                QString stopped;
                const QJsonObject expected{{QStringLiteral("VNAL"), kept.vnal}, {QStringLiteral("NALOG"), kept.nalog}};
                for (const RobDokument& d : std::as_const(open)) {
                    try {
                        auto processDocumentReply = robAwait(m_api.processDocument(m_session.firmId(), m_session.displayPosGod(), m_session.bearerToken(), d,
                                                                QStringLiteral("OZV"), expected));
                        co_await processDocumentReply;
                    } catch (const std::exception& e) {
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
                co_await confirm(reportTitle, report);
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
    co_await loadNalozi(kept.vnal, kept.nalog, keptDocument);
    if (!self)
        co_return;
    m_busy = false;
    if (!pending.isEmpty())
        m_error = pending;
    redraw();
    m_focus[1]->requestFocus();
}

QCoro::Task<void> RobnoApp::formTrebovanje()
{
    const auto order = selectedNal();
    const auto doc = selectedDok();
    if (!canWrite() || !order || !doc || !order->status.trimmed().isEmpty() || !operations().requisitionChoice)
        co_return;
    QPointer<RobnoApp> self(this);
    const RobNalog keptOrder = *order;
    const RobDokument keptDocument = *doc;
    QCoro::Task<std::optional<QJsonObject>> asking = operations().requisitionChoice(this, m_session, keptDocument);
    const std::optional<QJsonObject> choice = co_await std::move(asking);
    if (!self)
        co_return;
    if (choice) {
        m_busy = true;
        redraw();
        try {
            QJsonObject body{{QStringLiteral("firm_id"), m_session.firmId()},
                             {QStringLiteral("pos_god"), m_session.displayPosGod()},
                             {QStringLiteral("source"), QJsonObject{{QStringLiteral("VNAL"), keptOrder.vnal}, {QStringLiteral("NALOG"), keptOrder.nalog},
                                                                    {QStringLiteral("VRSTA"), keptDocument.vrsta}, {QStringLiteral("SIFOJ"), keptDocument.sifoj},
                                                                    {QStringLiteral("BROJ"), keptDocument.broj}}},
                             {QStringLiteral("single"), choice->value(QStringLiteral("single"))},
                             {QStringLiteral("parameters"), choice->value(QStringLiteral("parameters"))}};
            if (choice->value(QStringLiteral("save_template")).toBool()) {
                QJsonObject templ = body;
                templ.insert(QStringLiteral("revision"), choice->value(QStringLiteral("revision")));
                auto trebovanjeReply = robAwait(m_api.trebovanje(m_session.bearerToken(), templ, true));
                co_await trebovanjeReply;
                if (!self)
                    co_return;
            }
            QJsonObject previewBody = body;
            previewBody.insert(QStringLiteral("preview"), true);
            auto trebovanjeReply = robAwait(m_api.trebovanje(m_session.bearerToken(), previewBody));
            const QJsonObject preview = co_await trebovanjeReply;
            if (!self)
                co_return;
            if (!preview.value(QStringLiteral("documents")).isArray())
                throw AppError(QStringLiteral("Server nije vratio predlog dokumenata."));
            QStringList lines{QStringLiteral("Izvornih dokumenata: ") + robText(preview.value(QStringLiteral("source_count"))),
                              QStringLiteral("Formirati sledeće dokumente?")};
            for (const QJsonValue& v : preview.value(QStringLiteral("documents")).toArray()) {
                const QJsonObject d = v.toObject();
                lines.append(robText(d.value(QStringLiteral("vrsta"))) + QStringLiteral(" — magacin ") + robText(d.value(QStringLiteral("sifoj")))
                             + QStringLiteral(", stavki: ") + robText(d.value(QStringLiteral("count"))));
            }
            const QString title = QStringLiteral("Potvrda formiranja");
            const QString question = lines.join(u'\n');
            const bool yes = co_await confirm(title, question);
            if (!self)
                co_return;
            if (yes) {
                QJsonObject apply = body;
                apply.insert(QStringLiteral("preview"), false);
                apply.insert(QStringLiteral("preview_token"), preview.value(QStringLiteral("preview_token")));
                auto trebovanjeReply = robAwait(m_api.trebovanje(m_session.bearerToken(), apply));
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
                co_await confirm(doneTitle, doneText);
                if (!self)
                    co_return;
            }
        } catch (const std::exception& e) {
            m_error = robErrorText(e);
        }
    }
    if (!self)
        co_return;
    const QString remembered = m_error;
    co_await loadNalozi(keptOrder.vnal, keptOrder.nalog, keptDocument);
    if (!self)
        co_return;
    m_busy = false;
    if (!remembered.isEmpty())
        m_error = remembered;
    redraw();
    m_focus[2]->requestFocus();
}

QCoro::Task<void> RobnoApp::runElectronicCmd(QString letter)
{
    const auto doc = selectedDok();
    if (!doc || !operations().electronic)
        co_return;
    QPointer<RobnoApp> self(this);
    const RobDokument kept = *doc;
    const QVariantMap key{{QStringLiteral("vrsta"), doc->vrsta}, {QStringLiteral("sifoj"), doc->sifoj}, {QStringLiteral("broj"), doc->broj}};
    QCoro::Task<bool> running = operations().electronic(this, m_session, letter, key);
    const bool changed = co_await std::move(running);
    if (self && changed)
        co_await loadDokumenti(kept.vnal, kept.nalog, kept, true);
}

QCoro::Task<void> RobnoApp::runFiscal()
{
    const auto doc = selectedDok();
    if (!doc || !operations().fiscalReceipt)
        co_return;
    QPointer<RobnoApp> self(this);
    const RobDokument kept = *doc;
    const QVariantMap key{{QStringLiteral("vrsta"), doc->vrsta}, {QStringLiteral("sifoj"), doc->sifoj}, {QStringLiteral("broj"), doc->broj}};
    QCoro::Task<void> handing = operations().fiscalReceipt(this, m_session, key);
    co_await std::move(handing);
    if (self)
        co_await loadDokumenti(kept.vnal, kept.nalog, kept);
}

QCoro::Task<void> RobnoApp::showPartnerBalance()
{
    const auto doc = selectedDok();
    if (!doc || !operations().partnerBalance)
        co_return;
    QPointer<RobnoApp> self(this);
    const QVariantMap source{{QStringLiteral("VRSTA"), doc->vrsta}, {QStringLiteral("SIFOJ"), doc->sifoj}, {QStringLiteral("BROJ"), doc->broj}};
    QString failure;
    try {
        QCoro::Task<void> showing = operations().partnerBalance(this, m_session, source);
        co_await std::move(showing);
    } catch (const std::exception& e) {
        failure = robErrorText(e);
    }
    if (!self || failure.isEmpty())
        co_return;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(this, [failure](ZuvDialogSurface*) -> QWidget* {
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

namespace {

// The module joins the selector ("R") as soon as the program's library is loaded.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("R"),
                                                          [](const AppSession& session, bool exitOnBack) -> QWidget* {
                                                              return new RobnoApp(session, std::nullopt, exitOnBack);
                                                          }),
                          true);

} // namespace

} // namespace zuv
