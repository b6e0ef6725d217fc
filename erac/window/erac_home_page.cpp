#include "erac/window/erac_home_page.h"

#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_module_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/api_client.h"
#include "app/session/app_session_lifecycle.h"
#include "erac/register/erac_background_sync.h"
#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/erac_prepared_tab.h"
#include "erac/window/erac_sync_flow.h"
#include "erac/window/service_key_status_banner.h"
#include "platform/app_error.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_desktop_textures.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_window_fit.h"
#include "ui/desktop/zuv_window_navigator.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_design_font.h"
#include "ui/widgets/zuv_elided_label.h"

#include <QApplication>
#include <QCoro/QCoroFuture>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QDebug>

namespace zuv {

// ---- the page ----

namespace {

const QString kWindowName = QStringLiteral("_EracHomePageState");

bool& sizesMainWindow()
{
    static bool sizes = true;
    return sizes;
}

bool& offersMissingSync()
{
    static bool offers = true;
    return offers;
}

// The window the page opened in, on the screen it opened on: as the user left it (its size, or
// maximised), else large and centred; never larger than that screen's free area. The page opened
// by the module selector is that window itself; a page in a desktop inner window or in a legacy
// program's prompt leaves the window alone.
void expandMainWindow(QWidget* page, const AppSession& session)
{
    QWidget* main = page->window();
    if (!main || ZuvWorkspaceScope::active(page))
        return;
    const ZuvDesktopSession desktop = zuvDesktopSession(session);
    const QStringList legacy = TableWindowPreferences::legacyKeys(kWindowName);
    const QString surface = QStringLiteral("window");
    const std::optional<QSizeF> remembered = TableWindowPreferences::loadSize(desktop, kWindowName, legacy.at(0), legacy.at(1), surface);
    const std::optional<QString> key = TableWindowPreferences::scopedKey(desktop, kWindowName, surface);
    const bool scoped = TableWindowPreferences::loadSize(desktop, kWindowName, {}, {}, surface).has_value();
    const bool maximized = remembered
        && TableWindowPreferences::flag(scoped && key ? *key + QStringLiteral(".maximized") : legacy.at(2));
    main->setMaximumSize(10000, 10000);
    // The fit lowers the least size where the screen is smaller.
    main->setMinimumSize(remembered ? QSize(640, 480) : QSize(1250, 720));
    if (maximized) {
        main->showMaximized();
    } else {
        main->showNormal();
        ZuvWindowFit::fitToScreen(main, remembered ? remembered->toSize() : QSize(1500, 860), ZuvWindowFit::Placement::Centre);
    }
    main->activateWindow();
}

} // namespace

ZuvScopedOverride EracHomePage::setPreparedRefreshInterval(int milliseconds)
{
    return EracPreparedTab::setRefreshInterval(milliseconds);
}

void EracHomePage::showMessage(const QString& text)
{
    m_notice->setText(text);
    m_notice->show();
    m_noticeTimer->start(4000);
}

QString EracHomePage::noticeText() const
{
    return m_notice->isVisible() ? m_notice->text() : QString();
}

ZuvScopedOverride EracHomePage::setSizesMainWindow(bool sizes)
{
    return ZuvScopedOverride::replace(sizesMainWindow(), sizes);
}

ZuvScopedOverride EracHomePage::setOffersMissingSync(bool offers)
{
    return ZuvScopedOverride::replace(offersMissingSync(), offers);
}

EracHomePage::EracHomePage(AppSession session, bool singleFirm, bool fromLegacyPrompt, QString focusPreparedXml, QWidget* parent)
    : QWidget(parent)
    , m_state(std::move(session))
    , m_singleFirm(singleFirm)
    , m_fromLegacyPrompt(fromLegacyPrompt)
{
    setObjectName(QStringLiteral("eracHomePage"));
    buildUi(std::move(focusPreparedXml));
    // The session's replication runs on after the page closes; the page shows what it reports
    // and reloads the list when a pass has brought changes.
    EracBackgroundSync& replica = EracBackgroundSync::instance();
    connect(&replica, &EracBackgroundSync::statusChanged, this, [this](const EracReplicaStatus& status) {
        if (status.contextKey != EracBackgroundSync::contextKey(m_state.session))
            return;
        m_replicaLine->setText(status.message);
        m_replicaLine->setVisible(!status.message.isEmpty());
        if (status.completed && status.changedRows > 0 && !m_state.busy && tab() != Prepared)
            m_documents->load();
    });
    // Documents taken out of or returned to a posting order, or an invoice's posting links
    // changed: the lists show those links.
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, this, [this](std::shared_ptr<const ZuvPostingEvent> event) {
        if (event && event->matches(zuvDesktopSession(m_state.session)))
            postingLinksChanged();
    });
    // A posting written from any window of the session (eKnjiženje's list or an invoice's own
    // posting window) gives the posted invoice its link here too.
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes, this, [this](std::shared_ptr<const ZuvPostingEvent> event) {
        if (event && event->matches(zuvDesktopSession(m_state.session)))
            postingLinksChanged();
    });
    if (m_fromLegacyPrompt && !m_state.session.firmReadOnly)
        m_tabs->setCurrentIndex(Prepared);
    loadEracDemoFlag();
    QPointer<EracHomePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->tab() == Prepared)
            self->m_prepared->load();
        else
            self->initialLoad();
        EracBackgroundSync::instance().start(self->m_state.session);
        ZuvKeyboardState::ensureInstalled();
        if (sizesMainWindow() && !self->m_fromLegacyPrompt)
            expandMainWindow(self, self->m_state.session);
        // The keys go to the list at once.
        self->focusList();
    });
}

EracHomePage::~EracHomePage() = default;

void EracHomePage::rememberWindowSize()
{
    // Left with Ctrl held, the window keeps its size and maximised state for the next opening
    // (Ctrl and Shift forget them); a desktop inner window and a legacy prompt's window are not the
    // page's own.
    if (!ZuvKeyboardState::ctrlHeld() || m_fromLegacyPrompt || !sizesMainWindow() || ZuvWorkspaceScope::active(this))
        return;
    if (!TableWindowPreferences::save(window(), kWindowName, zuvDesktopSession(m_state.session)))
        qWarning("eRačuni: veličina prozora nije zapamćena.");
}

void EracHomePage::focusList()
{
    QWidget* list = tab() == Prepared ? static_cast<QWidget*>(m_prepared->grid()) : m_documents->grid();
    if (list && list->isVisible())
        list->setFocus(Qt::OtherFocusReason);
}

// An empty grid passes its keys on: Enter over it tells the user what to do first (or opens a
// selected document that the filter hides).
void EracHomePage::keyPressEvent(QKeyEvent* event)
{
    if (tab() != Prepared && !m_state.busy && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && m_documents->gridRows().isEmpty()) {
        m_documents->openSelected();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void EracHomePage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // In a window of the desktop an Esc the page leaves alone (on its buttons, its list) closes
    // the window through its own guards, as it leaves the page elsewhere.
    if (ZuvWorkspaceScope::maybeOf(this) && ZuvWindowNavigator::of(this))
        ZuvWindowNavigator::setEscapeCloses(this);
}

void EracHomePage::stepTab(int step)
{
    // Only while the page itself has the keys, never under one of its dialogs.
    QWidget* focus = QApplication::focusWidget();
    if (!focus || !(focus == this || isAncestorOf(focus)) || QApplication::activePopupWidget() || QApplication::activeModalWidget())
        return;
    for (QWidget* w = focus; w && w != this; w = w->parentWidget())
        if (qobject_cast<ZuvDialogSurface*>(w))
            return;
    const int count = m_tabs->count();
    m_tabs->setCurrentIndex((tab() + step + count) % count);
    focusList();
}

void EracHomePage::buildUi(QString focusPreparedXml)
{
    auto* layout = new QVBoxLayout(this);
    buildHeader(layout);
    buildTabs(layout);
    m_sync = new EracSyncFlow(m_state, *this, this);
    m_documents = new EracDocumentTab(m_state, *this, this);
    layout->addWidget(m_documents, 1);
    m_prepared = new EracPreparedTab(m_state, *this, std::move(focusPreparedXml), this);
    layout->addWidget(m_prepared, 1);
    connectParts();
    m_notice = new QLabel(this);
    m_notice->setObjectName(QStringLiteral("eracNotice"));
    m_notice->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:6px 12px;border-radius:4px;"));
    m_notice->hide();
    layout->addWidget(m_notice, 0, Qt::AlignHCenter);
    m_noticeTimer = new QTimer(this);
    m_noticeTimer->setSingleShot(true);
    connect(m_noticeTimer, &QTimer::timeout, m_notice, &QLabel::hide);
    redraw();
}

void EracHomePage::buildHeader(QVBoxLayout* layout)
{
    auto* header = new QFrame(this);
    header->setObjectName(QStringLiteral("eracHeader"));
    header->setStyleSheet(QStringLiteral("#eracHeader{background:#f2f2f2;border-bottom:1px solid #c8c8c8;}"));
    auto* headerRow = new QHBoxLayout(header);
    auto* logo = new QLabel(header);
    logo->setObjectName(QStringLiteral("eracLogo"));
    logo->setAccessibleName(QStringLiteral("ZUV logo"));
    logo->setFixedSize(108, 48);
    logo->setPixmap(desktopProductLogoFitted(QSize(108, 48), devicePixelRatioF()));
    headerRow->addWidget(logo);
    auto* title = new QLabel(QStringLiteral("eRačuni"), header);
    title->setStyleSheet(QStringLiteral("font-weight:bold;color:#1565C0;"));
    zuvSetDesignFont(title, 19);
    headerRow->addWidget(title);
    m_demoMark = new QLabel(QStringLiteral("   (Demo)"), header);
    m_demoMark->setObjectName(QStringLiteral("eracDemoMark"));
    m_demoMark->setStyleSheet(QStringLiteral("font-weight:bold;color:#C62828;"));
    zuvSetDesignFont(m_demoMark, 19);
    m_demoMark->hide();
    headerRow->addWidget(m_demoMark);
    // A long firm name is cut where the header ends instead of widening the window.
    auto* firm = new ZuvElidedLabel(QStringLiteral("Firma: %1, PIB: %2, Godina: %3")
                                        .arg(m_state.session.displayFirmName(), m_state.session.displayFirmPib(), m_state.session.posGod),
                                    header);
    firm->setObjectName(QStringLiteral("eracFirmLine"));
    firm->setStyleSheet(QStringLiteral("font-weight:600;"));
    headerRow->addWidget(firm, 1);
    layout->addWidget(header);
    m_keyBanner = new ServiceKeyStatusBanner(m_state.session, QStringLiteral("ERAC"), this);
    layout->addWidget(m_keyBanner);

    m_replicaLine = new QLabel(this);
    m_replicaLine->setObjectName(QStringLiteral("eracReplicaStatus"));
    m_replicaLine->setStyleSheet(QStringLiteral("color:#555555;"));
    zuvSetDesignFont(m_replicaLine, 12);
    m_replicaLine->hide();
    layout->addWidget(m_replicaLine);
}

void EracHomePage::buildTabs(QVBoxLayout* layout)
{
    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("eracTabs"));
    m_tabs->addTab(QStringLiteral("Poslata dokumenta"));
    m_tabs->addTab(QStringLiteral("Primljena dokumenta"));
    if (!m_state.session.firmReadOnly)
        m_tabs->addTab(QStringLiteral("Slanje dokumenata"));
    layout->addWidget(m_tabs);
    // Beside the Tab cycle, the tabs turn with Ctrl+Tab, back with Ctrl+Shift+Tab, wherever the
    // focus is on the page. Ctrl+PgDn and Ctrl+PgUp are the lists' own: the last and first row.
    // Ctrl+Shift+Tab comes as Backtab from some keyboards and as Tab with Shift from others.
    for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
             std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
             std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { stepTab(step); });
    }
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_documents->clearSelection();
        redraw();
        if (index == Prepared)
            m_prepared->load();
        else
            m_documents->load();
    });
}

void EracHomePage::connectParts()
{
    connect(m_documents, &EracDocumentTab::syncRequested, this, [this] { m_sync->smartSync(); });
    connect(m_documents, &EracDocumentTab::settingsRequested, this, [this] { m_sync->openSettings(); });
    connect(m_documents, &EracDocumentTab::postingRequested, this, [this] { openSelectedPosting(); });
    connect(m_documents, &EracDocumentTab::backRequested, this, [this] { exitPage(); });
    connect(m_prepared, &EracPreparedTab::exitRequested, this, [this] { exitPage(); });
    // A posting event that came while the list was read is taken up once it has been read.
    connect(m_documents, &EracDocumentTab::loaded, this, [this] {
        if (m_postingLinksPending && !m_postingLinksRefreshing)
            refreshPostingLinks();
    });
}

int EracHomePage::tab() const
{
    return m_tabs->currentIndex();
}

void EracHomePage::setTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

QPushButton* EracHomePage::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void EracHomePage::setStatus(const QString& text)
{
    m_state.status = text;
    redraw();
}

void EracHomePage::redraw()
{
    const bool prepared = tab() == Prepared;
    m_documents->setVisible(!prepared);
    m_prepared->setVisible(prepared);
    m_prepared->redraw(prepared);
    m_documents->redraw(!prepared);
}

// ---- the parts' own, as the page's callers and tests reach them ----

QList<EracRow> EracHomePage::shownRows() const
{
    return m_documents->shownRows();
}

const QList<EracRow>& EracHomePage::sentRows() const
{
    return m_documents->sentRows();
}

const QList<EracRow>& EracHomePage::receivedRows() const
{
    return m_documents->receivedRows();
}

ZuvTable* EracHomePage::grid() const
{
    return m_documents->grid();
}

EracSearchCriteria& EracHomePage::criteria()
{
    return m_documents->criteria();
}

std::optional<EracRow> EracHomePage::selected() const
{
    return m_documents->selected();
}

void EracHomePage::changeSort(SortColumn column)
{
    m_documents->changeSort(column);
}

void EracHomePage::selectRow(int index)
{
    m_documents->selectRow(index);
}

QCoro::Task<void> EracHomePage::load()
{
    return m_documents->load();
}

QCoro::Task<void> EracHomePage::reloadBothLists()
{
    return m_documents->reloadBothLists();
}

QCoro::Task<void> EracHomePage::openSelected()
{
    return m_documents->openSelected();
}

QCoro::Task<void> EracHomePage::openSearch()
{
    return m_documents->openSearch();
}

QCoro::Task<void> EracHomePage::syncPeriod(QDate from, QDate to)
{
    return m_sync->syncPeriod(from, to);
}

QCoro::Task<void> EracHomePage::rebuildPeriod(QDate from, QDate to)
{
    return m_sync->rebuildPeriod(from, to);
}

const QList<EracPreparedRow>& EracHomePage::preparedRows() const
{
    return m_prepared->rows();
}

void EracHomePage::setPreparedChecked(const QString& fileName, bool checked)
{
    m_prepared->setChecked(fileName, checked);
}

void EracHomePage::setCurrentPrepared(int index)
{
    m_prepared->setCurrent(index);
}

bool EracHomePage::crfMenuOpen() const
{
    return m_prepared->crfMenuOpen();
}

// ---- the first load ----

QCoro::Task<void> EracHomePage::initialLoad()
{
    QPointer<EracHomePage> self(this);
    QCoro::Task<void> reading = m_documents->load();
    co_await reading;
    if (!self)
        co_return;
    // The commercialist filter reads the local partner list; a failure leaves it as it is.
    try {
        QFuture<SifarnikSyncResult> partners = SifarnikRepository(m_state.session).syncPartneriForEracKomer();
        co_await partners;
        partners.waitForFinished();
    } catch (const AppError& e) {
        // the register goes on with the local copy of the partners; why the sync failed goes to the log
        qCritical().noquote() << QStringLiteral("Partner code list sync failed: ") << e.message();
    }
    if (!self)
        co_return;
    // A copy: the window may close while the changes come, and its own repository with it.
    const EracRepository repository = m_state.repository;
    try {
        QCoro::Task<QList<EracRow>> pullingSent = repository.pullChanges(QStringLiteral("OUT"));
        const QList<EracRow> out = co_await pullingSent;
        if (!self)
            co_return;
        QCoro::Task<QList<EracRow>> pullingReceived = repository.pullChanges(QStringLiteral("IN"));
        const QList<EracRow> in = co_await pullingReceived;
        if (!self)
            co_return;
        // The session's replication may have written the changes first: the list is read again
        // either way.
        QCoro::Task<void> rereading = m_documents->load();
        co_await rereading;
        if (!self)
            co_return;
        if (!out.isEmpty() || !in.isEmpty()) {
            setStatus(QStringLiteral("Lokalna ERAC baza osvežena sa WEB-a: poslata %1, primljena %2.").arg(out.size()).arg(in.size()));
        }
    } catch (const AppError& e) {
        if (!self)
            co_return;
        setStatus(QStringLiteral("Greška pri WEB/SQLite DT_LAST osvežavanju: ") + e.message());
    }
    if (!self)
        co_return;
    m_firstLoadDone = true;
    if (offersMissingSync()) {
        QCoro::Task<void> offering = m_sync->offerMissingSync();
        co_await offering;
    }
}

// ---- posting a received invoice ----

QCoro::Task<void> EracHomePage::openSelectedPosting()
{
    const std::optional<EracRow> selected = m_documents->selected();
    if (!selected || selected->direction != u"IN" || !canOpenEracDocumentPosting(this, m_state.session))
        co_return;
    const EracDocumentPosting* given = eracDocumentPosting(this);
    if (!given || !given->show) {
        setStatus(ZuvServices::missing(this, QStringLiteral("eKnjiženje")).message());
        co_return;
    }
    // A copy: the window's services may be given anew while the posting window is open.
    const EracDocumentPosting posting = *given;
    QPointer<EracHomePage> self(this);
    const EracRow row = *selected;
    const EracRepository repository = m_state.repository;
    // The posting window's "Pregled eRačuna" opens the invoice's detail over that window.
    const EracDocumentPosting::Preview preview = [repository, row](QWidget* context) {
        return [](QWidget* over, EracRepository repo, EracRow invoice) -> QCoro::Task<void> {
            QCoro::Task<bool> showing = showEracDetailDialog(over, repo, invoice);
            co_await showing;
        }(context, repository, row);
    };
    QCoro::Task<bool> showing = posting.show(this, eracPostingDocument(row), preview, m_state.session, QStringLiteral("SEF"), row, repository);
    const bool posted = co_await showing;
    if (!self)
        co_return;
    // The keys go back to the list: left on "eKnjiženje", they would pass on to "Vrati se unazad"
    // when the reload disables it, and the next Enter would leave the window.
    focusList();
    // A posted invoice's link is the server's: it is fetched, not only the local list read again.
    if (posted) {
        m_postingLinksPending = true;
        QCoro::Task<void> refreshing = refreshPostingLinks();
        co_await refreshing;
    } else {
        QCoro::Task<void> reading = m_documents->load();
        co_await reading;
    }
    if (self && QApplication::focusWidget() == button(QStringLiteral("eracBack")))
        focusList();
}

void EracHomePage::postingLinksChanged()
{
    m_postingLinksPending = true;
    refreshPostingLinks();
}

QCoro::Task<void> EracHomePage::refreshPostingLinks()
{
    if (m_state.busy || m_postingLinksRefreshing || !m_postingLinksPending)
        co_return;
    QPointer<EracHomePage> self(this);
    m_postingLinksRefreshing = true;
    m_postingLinksPending = false;
    const EracRepository repository = m_state.repository;
    try {
        QCoro::Task<QList<EracRow>> pullingReceived = repository.pullChanges(QStringLiteral("IN"));
        co_await pullingReceived;
        QCoro::Task<QList<EracRow>> pullingSent = repository.pullChanges(QStringLiteral("OUT"));
        co_await pullingSent;
        if (self && tab() != Prepared) {
            QCoro::Task<void> reading = m_documents->load();
            co_await reading;
        }
    } catch (const AppError& e) {
        if (self)
            setStatus(QStringLiteral("Veze sa ZUV-om nisu osvežene: ") + e.message());
    }
    if (!self)
        co_return;
    m_postingLinksRefreshing = false;
    if (m_postingLinksPending)
        refreshPostingLinks();
}

// ---- the demo mark ----

bool EracHomePage::eracDemoOf(const QList<QJsonObject>& firms, const QString& firmId)
{
    const auto text = [](const QJsonValue& v) {
        if (v.isString())
            return v.toString();
        if (v.isDouble())
            return QString::number(v.toDouble());
        if (v.isBool())
            return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        return QString();
    };
    if (firms.isEmpty())
        return false;
    const QJsonObject* row = &firms.first();
    for (const QJsonObject& firm : firms)
        if (text(firm.value(QStringLiteral("firm_id"))).trimmed() == firmId.trimmed()) {
            row = &firm;
            break;
        }
    static const QStringList yes{QStringLiteral("1"), QStringLiteral("true"), QStringLiteral("t"), QStringLiteral("y"),
                                 QStringLiteral("yes"), QStringLiteral("d"), QStringLiteral("da")};
    return yes.contains(text(row->value(QStringLiteral("erac_demo"))).trimmed().toLower());
}

QCoro::Task<void> EracHomePage::loadEracDemoFlag()
{
    QPointer<EracHomePage> self(this);
    const AppSession session = m_state.session;
    bool demo = false;
    try {
        const server::ApiClient api(session.displayWorkServerUrl());
        QFuture<QList<QJsonObject>> reading = api.adminTableList(QStringLiteral("nvx_firme"), session.token, session.firmId());
        co_await reading;
        demo = eracDemoOf(reading.result(), session.firmId());
    } catch (const std::exception&) {
        co_return; // the mark stays off
    }
    if (!self || demo == m_eracDemo)
        co_return;
    m_eracDemo = demo;
    m_demoMark->setVisible(demo);
}

QCoro::Task<void> EracHomePage::exitPage()
{
    if (m_exiting)
        co_return;
    m_exiting = true;
    rememberWindowSize();
    const QString letters = m_state.session.operApl;
    int documentApps = 0;
    for (QChar c : {u'o', u'e', u'x'})
        documentApps += letters.contains(c) ? 1 : 0;
    const bool onlyAllowed = documentApps == 1 && letters.contains(u'e');
    // A user with one firm, or with e-invoices as the only e-document application, leaves the
    // program from here; everyone else goes back to the module selector.
    if (!m_fromLegacyPrompt && (m_singleFirm || onlyAllowed)) {
        QPointer<EracHomePage> self(this);
        QCoro::Task<QString> closing = zuvCloseApplication(this);
        const QString failure = co_await closing;
        if (self && !failure.isEmpty()) {
            m_exiting = false;
            setStatus(failure);
        }
        co_return;
    }
    emit closed();
    close();
    m_exiting = false;
}

QCoro::Task<void> showEracPreparedWindow(QWidget* topLevel, AppSession session, QString focusXml)
{
    QPointer<EracHomePage> page;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(topLevel, [&](ZuvDialogSurface* s) -> QWidget* {
        auto* p = new EracHomePage(session, false, true, focusXml);
        p->setProperty("zuvFillsArea", true);
        QObject::connect(p, &EracHomePage::closed, s, [s] { s->finish(true); });
        page = p;
        return p;
    }, ZuvDialogOptions{.barrierDismissible = false, .constrainToParent = false});
    co_await zuvDialogResult(surface);
}

namespace {

// The module joins the selector ("e") as soon as the program's library is loaded.
const bool kRegistered = (ZuvModuleRegistry::registerPage(QStringLiteral("e"),
                                                          [](const AppSession& session, bool exitOnBack) -> QWidget* {
                                                              return new EracHomePage(session, exitOnBack);
                                                          }),
                          true);

} // namespace

QCoro::Task<void> startEracSessionReplication(AppSession session)
{
    if (!session.canUseEracuni())
        co_return;
    const EracRepository repository(session);
    try {
        QCoro::Task<QJsonObject> reading = repository.permissionSnapshot();
        co_await reading;
    } catch (const AppError& e) {
        // the actions keep the rights read before; why the reading failed goes to the log
        qCritical().noquote() << QStringLiteral("E-invoice rights could not be read: ") << e.message();
    }
    EracBackgroundSync::instance().start(session);
}

void stopEracSessionReplication() { EracBackgroundSync::instance().stop(); }

} // namespace zuv
