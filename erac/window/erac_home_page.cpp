#include "erac/window/erac_home_page.h"

#include <algorithm>
#include <array>


#include "app/local_db/sifarnik_repository.h"
#include "app/session/app_session_lifecycle.h"
#include "app/desktop/zuv_module_registry.h"
#include "app/desktop/zuv_module_services.h"
#include "erac/register/erac_background_sync.h"
#include "erac/window/erac_detail_dialog.h"
#include "erac/window/erac_document_posting.h"
#include "erac/window/service_key_status_banner.h"
#include "app/server/api_client.h"
#include "ui/desktop/zuv_window_fit.h"
#include "ui/desktop/zuv_posting_refresh.h"
#include "ui/desktop/zuv_services.h"
#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QShortcut>
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_textures.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/table/zuv_fixed_scroll_bar.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_config.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

#include "erac/window/erac_window_support.h"

namespace zuv {

using namespace erac_window;

// ---- the page ----

namespace {

const QString kWindowName = QStringLiteral("_EracHomePageState");

bool& sizesMainWindow()
{
    static bool sizes = true;
    return sizes;
}

int& preparedRefreshInterval()
{
    static int milliseconds = 15000;
    return milliseconds;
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

void EracHomePage::setPreparedRefreshInterval(int milliseconds)
{
    preparedRefreshInterval() = milliseconds;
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

void EracHomePage::setSizesMainWindow(bool sizes)
{
    sizesMainWindow() = sizes;
}

void EracHomePage::setOffersMissingSync(bool offers)
{
    offersMissingSync() = offers;
}

EracHomePage::EracHomePage(AppSession session, bool singleFirm, bool fromLegacyPrompt, QString focusPreparedXml, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_repository(m_session)
    , m_singleFirm(singleFirm)
    , m_fromLegacyPrompt(fromLegacyPrompt)
    , m_focusPreparedXml(std::move(focusPreparedXml))
{
    setObjectName(QStringLiteral("eracHomePage"));
    m_syncTo = QDate::currentDate().addDays(-1);
    m_syncFrom = m_syncTo.addDays(-30);
    buildUi();
    // The session's replication runs on after the page closes; the page shows what it reports
    // and reloads the list when a pass has brought changes.
    EracBackgroundSync& replica = EracBackgroundSync::instance();
    connect(&replica, &EracBackgroundSync::statusChanged, this, [this](const EracReplicaStatus& status) {
        if (status.contextKey != EracBackgroundSync::contextKey(m_session))
            return;
        m_replicaLine->setText(status.message);
        m_replicaLine->setVisible(!status.message.isEmpty());
        if (status.completed && status.changedRows > 0 && !m_busy && tab() != Prepared)
            load();
    });
    // Documents taken out of or returned to a posting order, or an invoice's posting links
    // changed: the lists show those links.
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::returns, this, [this](std::shared_ptr<const ZuvPostingEvent> event) {
        if (event && event->matches(zuvDesktopSession(m_session)))
            postingLinksChanged();
    });
    // A posting written from any window of the session (eKnjiženje's list or an invoice's own
    // posting window) gives the posted invoice its link here too.
    connect(&ZuvPostingRefresh::instance(), &ZuvPostingRefresh::changes, this, [this](std::shared_ptr<const ZuvPostingEvent> event) {
        if (event && event->matches(zuvDesktopSession(m_session)))
            postingLinksChanged();
    });
    if (m_fromLegacyPrompt && !m_session.firmReadOnly)
        m_tabs->setCurrentIndex(Prepared);
    loadEracDemoFlag();
    // The prepared list follows what the legacy programs prepare meanwhile; the document lists
    // have the replication for that.
    m_preparedTimer = new QTimer(this);
    m_preparedTimer->setInterval(preparedRefreshInterval());
    connect(m_preparedTimer, &QTimer::timeout, this, [this] {
        if (tab() == Prepared && !m_busy && !m_crfMenuOpen)
            loadPrepared();
    });
    m_preparedTimer->start();
    QPointer<EracHomePage> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        if (self->tab() == Prepared)
            self->loadPrepared();
        else
            self->initialLoad();
        EracBackgroundSync::instance().start(self->m_session);
        ZuvKeyboardState::ensureInstalled();
        if (sizesMainWindow() && !self->m_fromLegacyPrompt)
            expandMainWindow(self, self->m_session);
        // The keys go to the list at once.
        self->focusList();
    });
}

EracHomePage::~EracHomePage() = default;

void EracHomePage::rememberWindowSize()
{
    // The window keeps its size and maximised state for the next opening (Ctrl and Shift held
    // forget them); a desktop inner window and a legacy prompt's window are not the page's own.
    if (m_fromLegacyPrompt || !sizesMainWindow() || ZuvWorkspaceScope::active(this))
        return;
    if (!TableWindowPreferences::save(window(), kWindowName, zuvDesktopSession(m_session)))
        qWarning("eRačuni: veličina prozora nije zapamćena.");
}

void EracHomePage::closeEvent(QCloseEvent* event)
{
    // Closed by the window manager as well as by leaving.
    if (isWindow())
        rememberWindowSize();
    QWidget::closeEvent(event);
}

void EracHomePage::focusList()
{
    QWidget* list = tab() == Prepared ? static_cast<QWidget*>(m_preparedGrid) : m_grid;
    if (list && list->isVisible())
        list->setFocus(Qt::OtherFocusReason);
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

void EracHomePage::buildUi()
{
    auto* layout = new QVBoxLayout(this);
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
    title->setStyleSheet(QStringLiteral("font-weight:bold;color:#1565C0;font-size:19pt;"));
    headerRow->addWidget(title);
    m_demoMark = new QLabel(QStringLiteral("   (Demo)"), header);
    m_demoMark->setObjectName(QStringLiteral("eracDemoMark"));
    m_demoMark->setStyleSheet(QStringLiteral("font-weight:bold;color:#C62828;font-size:19pt;"));
    m_demoMark->hide();
    headerRow->addWidget(m_demoMark);
    auto* firm = new QLabel(QStringLiteral("Firma: %1, PIB: %2, Godina: %3")
                                .arg(m_session.displayFirmName(), m_session.displayFirmPib(), m_session.posGod),
                            header);
    firm->setObjectName(QStringLiteral("eracFirmLine"));
    firm->setStyleSheet(QStringLiteral("font-weight:600;"));
    headerRow->addWidget(firm, 1);
    layout->addWidget(header);
    m_keyBanner = new ServiceKeyStatusBanner(m_session, QStringLiteral("ERAC"), this);
    layout->addWidget(m_keyBanner);

    m_replicaLine = new QLabel(this);
    m_replicaLine->setObjectName(QStringLiteral("eracReplicaStatus"));
    m_replicaLine->setStyleSheet(QStringLiteral("font-size:9pt;color:#555555;"));
    m_replicaLine->hide();
    layout->addWidget(m_replicaLine);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("eracTabs"));
    m_tabs->addTab(QStringLiteral("Poslata dokumenta"));
    m_tabs->addTab(QStringLiteral("Primljena dokumenta"));
    if (!m_session.firmReadOnly)
        m_tabs->addTab(QStringLiteral("Slanje dokumenata"));
    layout->addWidget(m_tabs);
    // Beside the Tab cycle, the tabs turn with Ctrl+Tab and Ctrl+PgDn, back with Ctrl+Shift+Tab
    // and Ctrl+PgUp, wherever the focus is on the page (the lists leave Ctrl+PgUp/PgDn to them).
    // Ctrl+Shift+Tab comes as Backtab from some keyboards and as Tab with Shift from others.
    for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1}, std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
             std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
             std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
             std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto* shortcut = new QShortcut(keys, this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, step = step] { stepTab(step); });
    }
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        m_selected.reset();
        redraw();
        if (index == Prepared)
            loadPrepared();
        else
            load();
    });

    m_documentsPanel = new QWidget(this);
    auto* documents = new QVBoxLayout(m_documentsPanel);
    documents->setContentsMargins(0, 0, 0, 0);
    auto* titleRow = new QHBoxLayout();
    m_title = new QLabel(m_documentsPanel);
    m_title->setObjectName(QStringLiteral("eracTabTitle"));
    m_title->setStyleSheet(QStringLiteral("font-weight:bold;font-size:13pt;color:#1565C0;"));
    titleRow->addWidget(m_title, 1);
    m_syncButton = new QPushButton(QStringLiteral("Sinhronizacija"), m_documentsPanel);
    m_syncButton->setObjectName(QStringLiteral("eracSync"));
    connect(m_syncButton, &QPushButton::clicked, this, [this] { smartSync(); });
    titleRow->addWidget(m_syncButton);
    documents->addLayout(titleRow);
    m_statusLine = new QLabel(this);
    m_statusLine->setObjectName(QStringLiteral("eracStatus"));
    m_statusLine->setWordWrap(true);
    layout->addWidget(m_statusLine);
    m_grid = new ZuvTable(m_documentsPanel);
    m_grid->setObjectName(QStringLiteral("eracGrid"));
    documents->addWidget(m_grid, 1);
    // The documents' own scrollbar, always shown, in the strip the grid keeps free at its right:
    // from under the header to above the sideways scrollbar.
    auto* rowsBar = new ZuvFixedScrollBar(ZuvFixedScrollBar::Style::List, m_grid->verticalScrollBar(), m_grid);
    rowsBar->setObjectName(QStringLiteral("eracScrollBar"));
    rowsBar->placeIn(m_grid, 36, 14, 0);
    m_gridEmpty = new QLabel(QStringLiteral("Nema lokalnih podataka. Kliknite Sync za preuzimanje promena sa SEF-a."), m_grid);
    m_gridEmpty->setObjectName(QStringLiteral("eracGridEmpty"));
    m_gridEmpty->setAlignment(Qt::AlignCenter);
    m_gridEmpty->hide();
    auto* bottom = new QHBoxLayout();
    const auto makeButton = [&](const QString& text, const QString& name) {
        auto* b = new QPushButton(text, m_documentsPanel);
        b->setObjectName(name);
        b->setAutoDefault(true);
        return b;
    };
    m_settingsButton = makeButton(QStringLiteral("Podešavanja"), QStringLiteral("eracSettings"));
    m_searchButton = makeButton(QStringLiteral("Pretraga / Filter"), QStringLiteral("eracSearch"));
    m_openButton = makeButton(QStringLiteral("Uvid u dokument"), QStringLiteral("eracOpen"));
    m_postingButton = makeButton(QStringLiteral("eKnjiženje"), QStringLiteral("eracPosting"));
    m_backButton = makeButton(QStringLiteral("Vrati se unazad"), QStringLiteral("eracBack"));
    connect(m_postingButton, &QPushButton::clicked, this, [this] { openSelectedPosting(); });
    connect(m_settingsButton, &QPushButton::clicked, this, [this] { openSettings(); });
    connect(m_searchButton, &QPushButton::clicked, this, [this] {
        if (criteria().filters()) {
            criteria() = {};
            redraw();
        } else {
            openSearch();
        }
    });
    connect(m_openButton, &QPushButton::clicked, this, [this] { openSelected(); });
    connect(m_backButton, &QPushButton::clicked, this, [this] { exitPage(); });
    bottom->addWidget(m_settingsButton);
    bottom->addWidget(m_searchButton);
    bottom->addStretch(1);
    bottom->addWidget(m_openButton);
    bottom->addStretch(1);
    bottom->addWidget(m_postingButton);
    bottom->addWidget(m_backButton);
    documents->addLayout(bottom);
    layout->addWidget(m_documentsPanel, 1);

    m_preparedPanel = new QWidget(this);
    auto* prepared = new QVBoxLayout(m_preparedPanel);
    prepared->setContentsMargins(0, 0, 0, 0);
    auto* preparedTitleRow = new QHBoxLayout();
    m_preparedTitle = new QLabel(m_preparedPanel);
    m_preparedTitle->setObjectName(QStringLiteral("eracPreparedTitle"));
    m_preparedTitle->setStyleSheet(QStringLiteral("font-weight:bold;font-size:13pt;color:#1565C0;"));
    preparedTitleRow->addWidget(m_preparedTitle, 1);
    auto* refresh = new QPushButton(QStringLiteral("Osveži"), m_preparedPanel);
    refresh->setObjectName(QStringLiteral("eracPreparedRefresh"));
    connect(refresh, &QPushButton::clicked, this, [this] { loadPrepared(); });
    preparedTitleRow->addWidget(refresh);
    prepared->addLayout(preparedTitleRow);
    m_preparedGrid = new ZuvTable(m_preparedPanel);
    m_preparedGrid->setObjectName(QStringLiteral("eracPreparedGrid"));
    prepared->addWidget(m_preparedGrid, 1);
    m_preparedEmpty = new QLabel(QStringLiteral("Nema pripremljenih dokumenata za slanje."), m_preparedGrid);
    m_preparedEmpty->setObjectName(QStringLiteral("eracPreparedEmpty"));
    m_preparedEmpty->setAlignment(Qt::AlignCenter);
    m_preparedEmpty->hide();
    m_checkAll = new QCheckBox(m_preparedGrid);
    m_checkAll->setObjectName(QStringLiteral("eracPreparedCheckAll"));
    m_checkAll->setFocusPolicy(Qt::NoFocus);
    connect(m_checkAll, &QCheckBox::clicked, this, [this] { toggleAllPrepared(); });
    auto* preparedBottom = new QHBoxLayout();
    auto* send = new QPushButton(QStringLiteral("Pošalji na SEF"), m_preparedPanel);
    send->setObjectName(QStringLiteral("eracPreparedSend"));
    connect(send, &QPushButton::clicked, this, [this] { sendCheckedPrepared(); });
    auto* remove = new QPushButton(QStringLiteral("Obriši"), m_preparedPanel);
    remove->setObjectName(QStringLiteral("eracPreparedDelete"));
    connect(remove, &QPushButton::clicked, this, [this] { deleteCheckedPrepared(); });
    auto* leave = new QPushButton(QStringLiteral("Izlaz"), m_preparedPanel);
    leave->setObjectName(QStringLiteral("eracPreparedExit"));
    connect(leave, &QPushButton::clicked, this, [this] { exitPage(); });
    preparedBottom->addWidget(send);
    preparedBottom->addWidget(remove);
    preparedBottom->addStretch(1);
    auto* hint = new QLabel(QStringLiteral("Razmak: označi   Enter: pregled   Ctrl+D / Ctrl+N: CRF Da / Ne"), m_preparedPanel);
    preparedBottom->addWidget(hint);
    preparedBottom->addWidget(leave);
    prepared->addLayout(preparedBottom);
    m_preparedStatus = new QLabel(m_preparedPanel);
    m_preparedStatus->setObjectName(QStringLiteral("eracPreparedStatus"));
    m_preparedStatus->setWordWrap(true);
    m_preparedStatus->setStyleSheet(QStringLiteral("font-size:9pt;"));
    prepared->addWidget(m_preparedStatus);
    layout->addWidget(m_preparedPanel, 1);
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

int EracHomePage::tab() const
{
    return m_tabs->currentIndex();
}

void EracHomePage::setTab(int index)
{
    m_tabs->setCurrentIndex(index);
}

QString EracHomePage::direction() const
{
    return tab() == Received ? QStringLiteral("IN") : QStringLiteral("OUT");
}

const QList<EracRow>& EracHomePage::allRows() const
{
    return tab() == Received ? m_receivedRows : m_sentRows;
}

EracSearchCriteria& EracHomePage::criteria()
{
    return tab() == Received ? m_receivedSearch : m_sentSearch;
}
QPushButton* EracHomePage::button(const QString& objectName) const
{
    return findChild<QPushButton*>(objectName);
}

void EracHomePage::setBusy(bool busy)
{
    m_busy = busy;
    redraw();
}

void EracHomePage::setStatus(const QString& text)
{
    m_status = text;
    redraw();
}

void EracHomePage::updatePostingButton()
{
    // Only a received invoice is posted, and only by an operator of the finance or goods application.
    const bool postable = m_selected && m_selected->direction == u"IN" && canOpenEracDocumentPosting(this, m_session);
    m_postingButton->setVisible(tab() != Prepared && postable);
    m_postingButton->setEnabled(!m_busy && postable);
}

void EracHomePage::redraw()
{
    const bool prepared = tab() == Prepared;
    m_documentsPanel->setVisible(!prepared);
    m_preparedPanel->setVisible(prepared);
    m_statusLine->setText(m_status);
    m_statusLine->setVisible(!m_status.isEmpty() && !prepared);
    m_preparedStatus->setText(m_status);
    m_preparedStatus->setVisible(!m_status.isEmpty() && prepared);
    const QList<EracRow> rows = shownRows();
    m_title->setText((tab() == Received ? QStringLiteral("Primljena dokumenta") : QStringLiteral("Poslata dokumenta"))
                     + QStringLiteral(": (br.stavki: %1)").arg(rows.size()));
    m_syncButton->setEnabled(!m_busy);
    m_settingsButton->setEnabled(!m_busy);
    m_searchButton->setEnabled(!m_busy);
    m_searchButton->setText(criteria().filters() ? QStringLiteral("Poništi filter") : QStringLiteral("Pretraga / Filter"));
    m_openButton->setEnabled(m_selected.has_value());
    const bool anyChecked = !m_checkedPrepared.isEmpty();
    const bool writable = !m_session.firmReadOnly;
    button(QStringLiteral("eracPreparedRefresh"))->setEnabled(!m_busy);
    button(QStringLiteral("eracPreparedSend"))->setEnabled(!m_busy && m_preparedSendingEnabled && writable && anyChecked);
    button(QStringLiteral("eracPreparedDelete"))->setEnabled(!m_busy && writable && anyChecked);
    if (prepared)
        fillPreparedGrid();
    else
        fillGrid(rows);
    m_gridEmpty->setVisible(rows.isEmpty() && !m_busy && !prepared);
    if (m_gridEmpty->isVisible())
        m_gridEmpty->setGeometry(m_grid->rect().adjusted(0, 40, 0, 0));
}

QCoro::Task<void> EracHomePage::load()
{
    QPointer<EracHomePage> self(this);
    const QString dir = direction();
    m_busy = true;
    m_status.clear();
    redraw();
    try {
        QList<EracRow> rows = co_await m_repository.list(dir);
        if (!self)
            co_return;
        (dir == u"IN" ? m_receivedRows : m_sentRows) = std::move(rows);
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
        m_status = QStringLiteral("Greška pri učitavanju: ") + e.message();
    }
    m_busy = false;
    redraw();
    if (m_postingLinksPending && !m_postingLinksRefreshing)
        refreshPostingLinks();
}

QCoro::Task<void> EracHomePage::reloadBothLists()
{
    QPointer<EracHomePage> self(this);
    // After a synchronisation, a rebuild or a send the session's replication makes a pass now
    // (the documents' XML2 among them), unless one runs already.
    EracBackgroundSync::instance().refresh();
    QList<EracRow> sent = co_await m_repository.list(QStringLiteral("OUT"));
    QList<EracRow> received = co_await m_repository.list(QStringLiteral("IN"));
    if (!self)
        co_return;
    m_sentRows = std::move(sent);
    m_receivedRows = std::move(received);
    if (m_selected) {
        std::optional<EracRow> found;
        for (const EracRow& r : allRows())
            if (r.invoiceId == m_selected->invoiceId)
                found = r;
        m_selected = found;
    }
    redraw();
}

QCoro::Task<void> EracHomePage::initialLoad()
{
    QPointer<EracHomePage> self(this);
    co_await load();
    if (!self)
        co_return;
    // The commercialist filter reads the local partner list; a failure leaves it as it is.
    try {
        QFuture<SifarnikSyncResult> partners = SifarnikRepository(m_session).syncPartneriForEracKomer();
        co_await partners;
        partners.waitForFinished();
    } catch (const AppError&) {
    }
    if (!self)
        co_return;
    try {
        const QList<EracRow> out = co_await m_repository.pullChanges(QStringLiteral("OUT"));
        const QList<EracRow> in = co_await m_repository.pullChanges(QStringLiteral("IN"));
        if (!self)
            co_return;
        // The session's replication may have written the changes first: the list is read again
        // either way.
        co_await load();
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
    if (offersMissingSync())
        co_await offerMissingSync();
}

// ---- posting a received invoice ----

QCoro::Task<void> EracHomePage::openSelectedPosting()
{
    if (!m_selected || m_selected->direction != u"IN" || !canOpenEracDocumentPosting(this, m_session))
        co_return;
    const EracDocumentPosting* given = eracDocumentPosting(this);
    if (!given || !given->show) {
        setStatus(ZuvServices::missing(this, QStringLiteral("eKnjiženje")).message());
        co_return;
    }
    // A copy: the window's services may be given anew while the posting window is open.
    const EracDocumentPosting posting = *given;
    QPointer<EracHomePage> self(this);
    const EracRow row = *m_selected;
    const EracRepository repository = m_repository;
    // The posting window's "Pregled eRačuna" opens the invoice's detail over that window.
    const EracDocumentPosting::Preview preview = [repository, row](QWidget* context) {
        return [](QWidget* over, EracRepository repo, EracRow invoice) -> QCoro::Task<void> {
            co_await showEracDetailDialog(over, repo, invoice);
        }(context, repository, row);
    };
    const bool posted = co_await posting.show(this, eracPostingDocument(row), preview, m_session, QStringLiteral("SEF"), row, repository);
    if (!self)
        co_return;
    // A posted invoice's link is the server's: it is fetched, not only the local list read again.
    if (posted)
        postingLinksChanged();
    else
        co_await load();
}

void EracHomePage::postingLinksChanged()
{
    m_postingLinksPending = true;
    refreshPostingLinks();
}

QCoro::Task<void> EracHomePage::refreshPostingLinks()
{
    if (m_busy || m_postingLinksRefreshing || !m_postingLinksPending)
        co_return;
    QPointer<EracHomePage> self(this);
    m_postingLinksRefreshing = true;
    m_postingLinksPending = false;
    const EracRepository repository = m_repository;
    try {
        co_await repository.pullChanges(QStringLiteral("IN"));
        co_await repository.pullChanges(QStringLiteral("OUT"));
        if (self && tab() != Prepared)
            co_await load();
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
    const AppSession session = m_session;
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
    const QString letters = m_session.operApl;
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
    } catch (const AppError&) {
    }
    EracBackgroundSync::instance().start(session);
}

void stopEracSessionReplication() { EracBackgroundSync::instance().stop(); }

} // namespace zuv
