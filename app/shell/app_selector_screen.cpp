#include "app/shell/app_selector_screen.h"

#include "app/desktop/zuv_module_services.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/login_http.h"
#include "platform/zuv_async.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/local_db/local_db.h"
#include "app/local_db/sifarnik_repository.h"
#include "app/server/database_schema_client.h"
#include "app/server/database_schema_monitor.h"
#include "app/server/sifarnici_api_client.h"
#include "app/shell/zuv_schema_panel.h"
#include "app/shell/app_code_list_refresh.h"
#include "app/shell/app_window_preferences.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/shell/zuv_startup_status.h"
#include "code_lists/common/zuv_sifarnik_pickers.h"
#include "code_lists/sif_sync_overlay.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_desktop_workspace.h"
#include "admin/company/firm_settings_dialog.h"
#include "admin/data/zuv_ini_editor.h"
#include "app/desktop/zuv_module_settings.h"
#include "ui/desktop/zuv_navigation_registry.h"
#include "tools/alati_tool_pages.h"
#include "ui/desktop/zuv_operator_preferences.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_window_fit.h"
#include "ui/desktop/zuv_workspace_layout.h"
#include "ui/help/zuv_help_topic.h"
#include "ui/table/zuv_table.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_card_delegate.h"
#include "ui/widgets/zuv_flow_layout.h"
#include "ui/widgets/zuv_icon.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFrame>
#include <QDebug>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMap>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QScopeGuard>
#include <QTimer>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

namespace zuv {
namespace {

QCoro::Task<QJsonObject> defaultCodeListRights(AppSession session)
{
    const server::SifarniciApiClient api(session.displayWorkServerUrl());
    QFuture<QJsonObject> asking = api.sifarniciPermissions(session.firmId(), session.displayPosGod(), session.token);
    const QJsonObject reply = co_await asking;
    co_return reply;
}

QCoro::Task<> defaultCodeListRefresh(AppSession session, std::function<bool()> mayApply,
                                     AppSelectorScreen::CodeListProgress progress)
{
    const SifarnikRepository repository(session);
    QFuture<void> refreshing = repository.checkVersionsAndRefresh(std::move(mayApply), progress.refreshed, progress.starting);
    co_await refreshing;
}

// A report of the refresh's worker, carried over to the selector's thread.
std::function<void(const QString&)> onSelectorThread(QPointer<AppSelectorScreen> self,
                                                    void (*apply)(AppSelectorScreen&, const QString&))
{
    return [self, apply](const QString& table) {
        QMetaObject::invokeMethod(
            qApp, [self, apply, table] {
                if (self)
                    apply(*self, table);
            },
            Qt::QueuedConnection);
    };
}

// One service of the window holding `selector`; when that window was not given it, the failure is
// logged and thrown.
template<class F>
F givenService(const QObject* selector, F AppSelectorScreen::Services::*member, const QString& name)
{
    const auto* services = ZuvServices::find<AppSelectorScreen::Services>(selector);
    if (!services || !(services->*member))
        throw ZuvServices::missing(selector, name);
    return services->*member;
}

const QString kRefreshService = QStringLiteral("Ažuriranje šifarnika");

} // namespace

// The background refresh follows the selector's session, which a year switch replaces.
QCoro::Task<> AppSelectorScreen::refreshCodeLists(QPointer<AppSelectorScreen> self, std::function<bool()> mayApply)
{
    if (!self)
        co_return;
    const AppSession session = self->session();
    CodeListRefresher refresher;
    try {
        refresher = givenService(self.data(), &Services::codeListRefresher, kRefreshService);
    } catch (const ZuvMissingService& missing) {
        // A refresh's failures show nothing; one that cannot ever run says so.
        self->showNotice(missing.message());
        throw;
    }
    AppSelectorScreen::CodeListProgress progress;
    progress.starting = onSelectorThread(self, [](AppSelectorScreen& s, const QString& table) { s.codeListTableStarting(table); });
    progress.refreshed = onSelectorThread(self, [](AppSelectorScreen& s, const QString& table) { s.codeListTableRefreshed(table); });
    // The overlay goes when the refresh ends, done or failed, after the reports sent before the end.
    const auto ended = [self] {
        QMetaObject::invokeMethod(
            qApp, [self] {
                if (self)
                    self->codeListRefreshEnded();
            },
            Qt::QueuedConnection);
    };
    try {
        QCoro::Task<> refreshing = refresher(session, std::move(mayApply), std::move(progress));
        co_await refreshing;
    } catch (...) {
        ended();
        throw;
    }
    ended();
}

namespace {

// The code-list table of a remembered "dictionary:" window.
QString dictionaryTable(const QString& name)
{
    static const QMap<QString, QString> tables{{QStringLiteral("konta"), QStringLiteral("s_kp")},
                                               {QStringLiteral("partneri"), QStringLiteral("s_pp")},
                                               {QStringLiteral("roba"), QStringLiteral("s_roba")},
                                               {QStringLiteral("magacini"), QStringLiteral("s_mag")},
                                               {QStringLiteral("komercijalisti"), QStringLiteral("s_kom")}};
    if (tables.contains(name))
        return tables.value(name);
    // The financial lists come back on their own page, under the right of their table.
    return zuvIsFinancialDictionary(name) ? zuvTableOfEntity(name).value_or(QString()) : QString();
}

QCoro::Task<> pause(std::chrono::milliseconds delay)
{
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(delay);
    co_await timer;
}

const ZuvHelpTopic kSelectorHelp{QStringLiteral("app.module_selection"), QStringLiteral("Izbor aplikacije")};

int& liveSelectors()
{
    static int count = 0;
    return count;
}

QCoro::Task<bool> defaultYearConfirmation(QWidget* context, QString year)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const ZuvDialogBuilder build = [year](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setTitle(QStringLiteral("Promena poslovne godine"));
        dialog->setText(QStringLiteral("Potvrdite promenu poslovne godine ") + year + QStringLiteral(" ?"));
        dialog->addCloseAction(QStringLiteral("Ne"), false, ZuvConfirmDialog::ActionStyle::Text, true);
        dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled);
        dialog->setKeyboardActions(true);
        return dialog;
    };
    ZuvDialogSurface* surface = showZuvDialog(context, build, options);
    QCoro::Task<QVariant> answer = awaitDialog(surface);
    const QVariant result = co_await answer;
    co_return result.toBool();
}

// Waits until the server's database schema is ready for the firm and year, passing its messages on;
// the operator's "Prekini" or a closed selector end the wait. The readiness reads are the schema
// client's, on a worker.
QCoro::Task<> waitUntilSchemaReady(AppSession session, ZuvStartupStatus* status, QPointer<QWidget> mounted)
{
    using namespace std::chrono_literals;
    server::SchemaTarget target;
    target.workServerUrl = session.displayWorkServerUrl();
    target.token = session.bearerToken();
    target.firmId = session.firmId();
    target.posGod = session.displayPosGod();
    target.hasYearDatabase = session.hasYearDatabase;
    const server::DatabaseSchemaClient client(target, 30s);
    while (true) {
        if (!mounted || status->cancelled() || status->disposed())
            throw AppError(QStringLiteral("Otvaranje baze je prekinuto."));
        QFuture<QJsonObject> reading = runAsync([client] { return client.readReady(); });
        QJsonObject reply;
        try {
            reply = co_await reading;
        } catch (...) {
            // A server out of reach is told as the login tells it.
            std::rethrow_exception(asLoginConnectionError(std::current_exception()));
        }
        const QString message = reply.value(QLatin1String("message")).toString();
        status->update(message.isEmpty() ? QStringLiteral("Provera strukture baze…") : message);
        if (reply.value(QLatin1String("failed")) == QJsonValue(true))
            throw AppError(message.isEmpty() ? QStringLiteral("Nadogradnja baze nije završena. Potrebna je provera supervizora.") : message);
        if (reply.value(QLatin1String("ready")) == QJsonValue(true))
            co_return;
        const std::chrono::milliseconds pause = 2s;
        QCoro::Task<> sleeping = zuvSleep(pause);
        co_await sleeping;
    }
}

} // namespace

AppSelectorScreen::Services AppSelectorScreen::programServices()
{
    Services services;
    services.yearConfirmation = defaultYearConfirmation;
    services.codeListRights = defaultCodeListRights;
    services.codeListRefresher = defaultCodeListRefresh;
    return services;
}

AppSelectorScreen::AppSelectorScreen(AppSession session, bool exitOnBack, QWidget* parent)
    : QWidget(parent)
    , m_session(std::move(session))
    , m_exitOnBack(exitOnBack)
{
    setObjectName(QStringLiteral("appSelector"));
    ++liveSelectors();
    m_session.registerFirmIdentity();
    // A module's page lies over its selector: the settings its bar opens find the selector's.
    (new ZuvServices(this))->provide(unifiedSettingsHooks());
    auto* outer = new QVBoxLayout(this);
    // The classic list of cards; in desktop mode the workspace takes its place.
    m_classic = new QWidget(this);
    // F1 on the selector's own controls opens its help; a module page over it and the desktop in
    // its place name their own.
    ZuvHelpScope::set(m_classic, kSelectorHelp, 0);
    auto* classic = new QVBoxLayout(m_classic);
    classic->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_classic, 1);
    auto* title = new QLabel(QStringLiteral("Izbor aplikacije"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.3);
    titleFont.setBold(true);
    title->setFont(titleFont);
    classic->addWidget(title);
    auto* column = new QWidget(this);
    column->setMaximumWidth(720);
    auto* layout = new QVBoxLayout(column);
    // As wide as the window allows up to 720 px (an alignment would hold it to what its contents
    // ask), the room beyond shared evenly on both sides; the whole height down: the module list
    // below takes what the window leaves.
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(column, 1000);
    centred->addStretch(1);
    classic->addLayout(centred, 1);

    m_firm = new QLabel(column);
    m_firm->setObjectName(QStringLiteral("selectorFirmName"));
    QFont bold = m_firm->font();
    bold.setBold(true);
    m_firm->setFont(bold);
    m_firm->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_firm);
    m_operator = new QLabel(column);
    m_operator->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_operator);

    // The gaps are the row's own: 8 px after the label, 10 px before the spinner while it turns.
    auto* yearRow = new QHBoxLayout;
    yearRow->setSpacing(0);
    yearRow->addStretch();
    m_yearLabel = new QLabel(QStringLiteral("Poslovna godina: "), column);
    yearRow->addWidget(m_yearLabel);
    yearRow->addSpacing(8);
    m_year = new QComboBox(column);
    m_year->setObjectName(QStringLiteral("yearSelector"));
    m_year->setFixedWidth(110);
    m_year->setToolTip(QStringLiteral("Izbor poslovne godine"));
    // A list delegate takes each row's own height (the menu look of the style sets its own).
    m_year->setItemDelegate(new QStyledItemDelegate(m_year));
    yearRow->addWidget(m_year);
    m_yearField = new QLineEdit(column);
    m_yearField->setObjectName(QStringLiteral("yearField"));
    m_yearField->setFixedWidth(110);
    m_yearField->setAlignment(Qt::AlignCenter);
    m_yearField->setMaxLength(4);
    m_yearField->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), m_yearField));
    connect(m_yearField, &QLineEdit::returnPressed, this, [this] { setYear(m_yearField->text()); });
    yearRow->addWidget(m_yearField);
    // Turns while a year switch runs; its gap stands and goes with it, so the row stays centred.
    m_yearSpinnerBox = new QWidget(column);
    auto* spinnerRow = new QHBoxLayout(m_yearSpinnerBox);
    spinnerRow->setContentsMargins(10, 0, 0, 0);
    m_yearSpinner = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Circle, m_yearSpinnerBox);
    m_yearSpinner->setObjectName(QStringLiteral("yearSwitchSpinner"));
    m_yearSpinner->setIndicatorSize(16);
    spinnerRow->addWidget(m_yearSpinner);
    m_yearSpinnerBox->hide();
    yearRow->addWidget(m_yearSpinnerBox);
    yearRow->addStretch();
    layout->addLayout(yearRow);
    m_noYears = new QLabel(QStringLiteral("Za izabranu firmu ne postoji nijedna poslovna baza."), column);
    m_noYears->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    m_noYears->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_noYears);
    m_yearErrorLabel = new QLabel(column);
    m_yearErrorLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    m_yearErrorLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_yearErrorLabel);
    connect(m_year, &QComboBox::activated, this, [this](int index) { setYear(m_year->itemText(index)); });

    m_modules = new QListWidget(column);
    m_modules->setObjectName(QStringLiteral("moduleList"));
    m_modules->setSpacing(12);
    m_modules->setItemDelegate(new ZuvCardDelegate(m_modules));
    m_modules->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_modules->setMinimumHeight(300);
    // The list takes the height the window leaves, so a taller window shows more cards.
    layout->addWidget(m_modules, 1);
    m_empty = new QLabel(QStringLiteral("U ovoj verziji još nema modula za izabrane dozvole."), column);
    m_empty->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_empty);
    layout->addStretch();
    connect(m_modules, &QListWidget::itemActivated, this, [this](QListWidgetItem* item) { openModule(item->data(Qt::UserRole).toString()); });
    connect(m_modules, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) { openModule(item->data(Qt::UserRole).toString()); });

    // From 430 px one row, the settings left and the way back right; narrower the way back wraps
    // under it, right-aligned.
    ZuvFlowLayout* buttons = ZuvFlowLayout::inNewBox(column, 8);
    QWidget* buttonBox = buttons->parentWidget();
    buttons->setLineAlignment(Qt::AlignRight);
    column->setMinimumWidth(560);
    if (m_session.permissionOperId().trimmed() == QLatin1String("00")) {
        auto* settings = new QPushButton(zuvIcon(ZuvIcon::Settings), QStringLiteral("Podešavanja firme"), buttonBox);
        settings->setObjectName(QStringLiteral("firmSettings"));
        connect(settings, &QPushButton::clicked, this, [this] {
            QCoro::Task<> opening = openFirmSettings(this);
            Q_UNUSED(opening);
        });
        buttons->addWidget(settings);
    }
    auto* back = new QPushButton(zuvIcon(ZuvIcon::Back), QStringLiteral("Vrati se unazad"), buttonBox);
    back->setObjectName(QStringLiteral("backToFirmChoice"));
    connect(back, &QPushButton::clicked, this, [this] { leaveToFirmChoice(); });
    buttons->addWidget(back);
    buttons->setPushedToLineEnd(back);
    buttons->setLineBreakBefore(back, 430);
    layout->addWidget(buttonBox);
    rebuild();

    QPointer<AppSelectorScreen> self(this);
    m_refresh = std::make_shared<AppCodeListRefresh>(
        [self](AppCodeListRefresh::MayApply mayApply) { return refreshCodeLists(self, std::move(mayApply)); },
        [self] { return self && self->quietForRefresh(); });
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(std::chrono::seconds(std::clamp(m_session.sifSyncSeconds, 1, 3600)));
    connect(m_refreshTimer, &QTimer::timeout, this, [this] { refreshTick(); });
    m_refreshTimer->start();
    // The first checks are due from the moment the selector exists: until they end, the selector
    // reads as starting and the background refresh stays off.
    m_startupRunning = true;
    m_startupHoldsRefresh = true;
    m_refresh->setBusy(true);
    connect(&ZuvOperatorPreferences::instance(), &ZuvOperatorPreferences::changed, this, [this] { reloadDesktopMode(); });

    QTimer::singleShot(0, this, [self] {
        if (!self)
            return;
        offerFirmChoiceWithoutYears(self);
        self->prepareStartup(true);
    });
}

QCoro::Task<> AppSelectorScreen::offerFirmChoiceWithoutYears(QPointer<AppSelectorScreen> self)
{
    QCoro::Task<> preference = self->reloadDesktopMode();
    co_await preference;
    if (!self || self->m_leaving || !self->m_session.hasYearDatabase || !self->m_session.availableYears.isEmpty())
        co_return;
    // A firm without any business database: nothing can be worked on, the only way is back.
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    const QString text = QStringLiteral("Za firmu ") + self->m_session.firmId().trimmed()
                         + QStringLiteral(" ne postoji nijedna poslovna baza.\n\nVratite se na izbor firme.");
    const ZuvDialogBuilder build = [text](ZuvDialogSurface*) {
        auto* dialog = new ZuvConfirmDialog;
        dialog->setObjectName(QStringLiteral("noYearDatabase"));
        dialog->setTitle(QStringLiteral("Poslovna baza ne postoji"));
        dialog->setText(text);
        dialog->addCloseAction(QStringLiteral("Vrati se na izbor firme"), true, ZuvConfirmDialog::ActionStyle::Filled, true)
            ->setIcon(zuvIcon(ZuvIcon::Back));
        return dialog;
    };
    ZuvDialogSurface* surface = showZuvDialog(self.data(), build, options);
    QCoro::Task<QVariant> answering = awaitDialog(surface);
    co_await answering;
    // However it was closed, the dialog's only way is back.
    if (self) {
        QCoro::Task<> leaving = self->leaveToFirmChoice();
        co_await leaving;
    }
}

void AppSelectorScreen::codeListTableStarting(const QString& table)
{
    if (!m_syncOverlay)
        m_syncOverlay = std::make_unique<SifSyncOverlay>(this);
    m_syncOverlay->show(QStringLiteral("Usklađivanje ") + table + QStringLiteral(" sa WEB serverom..."));
}

void AppSelectorScreen::codeListTableRefreshed(const QString& table)
{
    if (m_syncOverlay)
        m_syncOverlay->update(table + QStringLiteral(" — završeno"));
}

void AppSelectorScreen::codeListRefreshEnded()
{
    if (m_syncOverlay)
        m_syncOverlay->hide();
}

AppSelectorScreen::~AppSelectorScreen()
{
    // The pages of its modules end with the selector (an automatic logout replaces it), without
    // bringing the window back to the selector's place.
    // The list is taken first: a page's end takes itself out of m_modulePages, which must not
    // change under this loop.
    m_leaving = true;
    const QList<QPointer<QWidget>> pages = std::exchange(m_modulePages, {});
    for (const QPointer<QWidget>& page : pages)
        delete page.data();
    stopSchemaMonitor();
    // A selector that replaces this one keeps what its own checks loaded.
    if (--liveSelectors() == 0)
        SifarnikRepository::resetRam();
}

void AppSelectorScreen::startSchemaMonitor()
{
    stopSchemaMonitor();
    server::SchemaTarget target{m_session.displayWorkServerUrl(), m_session.token, m_session.firmId(),
                                m_session.displayPosGod(), m_session.hasYearDatabase};
    m_schemaMonitor = std::make_unique<server::DatabaseSchemaMonitor>(std::move(target), m_session.permissionOperId().trimmed());
    connect(m_schemaMonitor.get(), &server::DatabaseSchemaMonitor::stateChanged, this,
            [this](const server::SchemaPanelState& state) { showSchemaPanel(state); });
    m_schemaMonitor->start();
}

void AppSelectorScreen::stopSchemaMonitor()
{
    if (m_schemaMonitor) {
        m_schemaMonitor->disconnect(this);
        m_schemaMonitor->dispose();
        m_schemaMonitor.reset();
    }
    delete m_schemaPanel.data();
}

void AppSelectorScreen::showSchemaPanel(const server::SchemaPanelState& state)
{
    if (!state.shown) {
        delete m_schemaPanel.data();
        return;
    }
    // Over the whole main window: no work goes on while the server cannot take it.
    if (!m_schemaPanel)
        m_schemaPanel = new ZuvSchemaPanel(window(), m_schemaMonitor.get());
    m_schemaPanel->setState(state);
}

QCoro::Task<> AppSelectorScreen::leaveToFirmChoice()
{
    if (m_leaving)
        co_return;
    QPointer<AppSelectorScreen> self(this);
    m_leaving = true;
    QString failure;
    try {
        if (m_workspace) {
            // Every inner window closes through its own guards first; one that stays keeps the selector.
            QCoro::Task<bool> closing = m_workspace->closeAll();
            const bool closed = co_await closing;
            if (!self)
                co_return;
            if (!closed) {
                m_leaving = false;
                co_return;
            }
        }
        // The firm's documents and help in their own windows close with it.
        QCoro::Task<> children = ZuvNativeWindows::closeAll();
        co_await children;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what()); // an AppError's what() is its text
    }
    if (!self)
        co_return;
    if (!failure.isEmpty()) {
        m_leaving = false;
        showNotice(QStringLiteral("Zatvaranje prozora nije završeno: ") + failure);
        co_return;
    }
    if (QWidget* focused = QApplication::focusWidget(); focused && (focused == this || isAncestorOf(focused)))
        focused->clearFocus();
    stopSchemaMonitor();
    emit returnToFirmChoice(m_session);
}

void AppSelectorScreen::showNotice(const QString& text)
{
    // A short message at the foot of the selector; it goes by itself.
    if (!m_notice) {
        m_notice = new QLabel(this);
        m_notice->setObjectName(QStringLiteral("selectorNotice"));
        m_notice->setWordWrap(true);
        m_notice->setAlignment(Qt::AlignCenter);
        m_notice->setStyleSheet(QStringLiteral("background: #323232; color: white; padding: 10px; border-radius: 4px;"));
        m_noticeTimer = new QTimer(this);
        m_noticeTimer->setSingleShot(true);
        connect(m_noticeTimer, &QTimer::timeout, m_notice, &QWidget::hide);
    }
    m_notice->setText(text);
    const int width = std::min(560, std::max(200, this->width() - 24));
    m_notice->setFixedWidth(width);
    m_notice->adjustSize();
    m_notice->move((this->width() - width) / 2, std::max(0, this->height() - m_notice->height() - 16));
    m_notice->raise();
    m_notice->show();
    m_noticeTimer->start(std::chrono::seconds(5));
}

QString AppSelectorScreen::noticeText() const { return m_notice && m_notice->isVisible() ? m_notice->text() : QString(); }

QCoro::Task<> AppSelectorScreen::reloadDesktopMode()
{
    if (m_desktopReloading)
        co_return;
    m_desktopReloading = true;
    QPointer<AppSelectorScreen> self(this);
    try {
        const bool wanted = ZuvOperatorPreferences::windowOptions(desktopSession()).value(QStringLiteral("applications"));
        if (!m_desktopLoaded) {
            m_desktopLoaded = true;
            m_desktopMode = wanted;
            if (wanted)
                showDesktop();
        } else if (wanted != m_desktopMode && !m_leaving) {
            // The change comes from a dialog over the selector: it takes effect once that is closed.
            while (self && (ZuvDialogSurface::topmost(window()) || m_openModulePages > 0)) {
                QCoro::Task<> waiting = pause(std::chrono::milliseconds(80));
                co_await waiting;
            }
            QCoro::Task<> frame = pause(std::chrono::milliseconds(0));
            co_await frame;
            if (self && !m_leaving) {
                QCoro::Task<> leaving = leaveToFirmChoice();
                co_await leaving;
                // Refused or failed: the preference again matches what the screen shows.
                if (self && !m_leaving)
                    ZuvOperatorPreferences::setWindowOptions(desktopSession(), m_desktopMode);
            }
        }
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Desktop preference: ") + QString::fromUtf8(e.what());
    }
    if (self)
        m_desktopReloading = false;
}

bool AppSelectorScreen::canRememberDesktopPage(const QString& id)
{
    if (id.startsWith(QLatin1String("dictionary:")))
        return !dictionaryTable(id.mid(11)).isEmpty();
    if (id.startsWith(QLatin1String("report:"))) {
        const QString report = id.mid(7);
        for (const QList<ZuvReportDestination>& list : {ZuvNavigationRegistry::financial(), ZuvNavigationRegistry::warehouse()}) {
            for (const ZuvReportDestination& d : list) {
                if (d.id == report)
                    return true;
            }
        }
    }
    return false;
}

QCoro::Task<std::optional<std::function<QWidget*(QWidget*)>>> AppSelectorScreen::restoreDesktopPage(QString id, QString title)
{
    using Builder = std::function<QWidget*(QWidget*)>;
    const AppSession session = m_session;
    const QList<AppModuleInfo> allowed = ZuvModuleRegistry::allowedModules(session);
    auto offered = [&allowed](const char* code) {
        return std::any_of(allowed.begin(), allowed.end(), [code](const AppModuleInfo& m) { return m.code == QLatin1String(code); });
    };
    if (id.startsWith(QLatin1String("dictionary:"))) {
        const QString name = id.mid(11);
        const QString table = dictionaryTable(name);
        if (table.isEmpty() || !offered("sifarnici"))
            co_return std::nullopt;
        if (name == u"konta" && !offered("F") && !offered("f"))
            co_return std::nullopt;
        const CodeListRights codeListRights = givenService(this, &Services::codeListRights, QStringLiteral("Prava šifarnika"));
        QCoro::Task<QJsonObject> asking = codeListRights(session);
        const QJsonObject rights = co_await asking; // a failure fails this window's restore
        const QJsonValue all = rights.value(QLatin1String("sif_prava"));
        if (all.isObject()) {
            const QJsonValue entry = all.toObject().value(table);
            if (entry.isObject() && entry.toObject().value(QLatin1String("active")) != QJsonValue(true))
                co_return std::nullopt;
        }
        if (name == u"komercijalisti" && rights.value(QLatin1String("is_supervisor")) != QJsonValue(true))
            co_return std::nullopt;
        co_return Builder([selector = QPointer<AppSelectorScreen>(this), name, session, title](QWidget* parent) {
            return zuvModuleDictionaryPage(selector ? static_cast<QObject*>(selector.data()) : parent, name, session, title, parent);
        });
    }
    if (id.startsWith(QLatin1String("report:"))) {
        const QString report = id.mid(7);
        QList<ZuvReportDestination> candidates;
        if (offered("f"))
            candidates += ZuvNavigationRegistry::financial();
        if (offered("r"))
            candidates += ZuvNavigationRegistry::warehouse();
        for (const ZuvReportDestination& d : candidates) {
            if (d.id == report && d.builder) {
                const ZuvDesktopSession desktop = desktopSession();
                const auto build = d.builder;
                co_return Builder([build, desktop](QWidget* parent) { return build(desktop, parent); });
            }
        }
    }
    co_return std::nullopt;
}

namespace {
int g_startupWaits = 0; // UI thread only
} // namespace

int AppSelectorScreen::startupWaitsRunning()
{
    return g_startupWaits;
}

QCoro::Task<> AppSelectorScreen::waitUntilStartupEnds(QPointer<AppSelectorScreen> self)
{
    ++g_startupWaits;
    const auto counted = qScopeGuard([] { --g_startupWaits; });
    while (self && !self->m_startupDone) {
        QCoro::Task<> waiting = pause(std::chrono::milliseconds(100));
        co_await waiting;
    }
}

// "Podešavanja firme" of the open firm; the selector redraws when it closes, whatever the result.
QCoro::Task<> AppSelectorScreen::openFirmSettings(QWidget* context)
{
    QPointer<AppSelectorScreen> self(this);
    QCoro::Task<bool> showing = admin::showFirmSettingsDialog(context, m_session);
    co_await showing;
    // A saved name shows in the header at once.
    if (self)
        self->m_firm->setText(self->m_session.displayFirmName());
}

ZuvUnifiedSettingsHooks AppSelectorScreen::unifiedSettingsHooks()
{
    ZuvUnifiedSettingsHooks hooks;
    hooks.firmSettings = [self = QPointer<AppSelectorScreen>(this)](QWidget* context) {
        if (self) {
            QCoro::Task<> opening = self->openFirmSettings(context);
            Q_UNUSED(opening);
        }
    };
    // The session as it is when pressed: a year switch replaces it.
    hooks.iniEditor = [self = QPointer<AppSelectorScreen>(this)](QWidget* context) {
        if (self) {
            QCoro::Task<void> editing = admin::showZuvIniEditor(context, self->m_session);
            Q_UNUSED(editing);
        }
    };
    return hooks;
}

QCoro::Task<> AppSelectorScreen::showSettingsAndRebuild(QPointer<AppSelectorScreen> self, ZuvDesktopSession desktop)
{
    const ZuvUnifiedSettingsHooks hooks = self ? self->unifiedSettingsHooks() : ZuvUnifiedSettingsHooks{};
    QCoro::Task<> settings = showZuvUnifiedSettings(self.data(), desktop, hooks);
    co_await settings;
    if (self)
        self->rebuild();
}

void AppSelectorScreen::showDesktop()
{
    if (m_workspace)
        return;
    ZuvDesktopConfig config;
    config.title = m_session.displayFirmName();
    config.subtitle = QStringLiteral("Operater: ") + m_session.displayOperName();
    const QList<AppModuleInfo> allowed = ZuvModuleRegistry::allowedModules(m_session);
    auto offered = [&allowed](const QString& code) {
        return std::any_of(allowed.begin(), allowed.end(), [&code](const AppModuleInfo& m) { return m.code == code; });
    };
    QPointer<AppSelectorScreen> self(this);
    // Every window is built with the session of the moment: a business year changed on the desktop
    // reaches the modules opened after it.
    auto inWindow = [self](const ZuvModuleRegistry::PageBuilder& build) {
        return [build, self](QWidget* parent) -> QWidget* {
            if (!self)
                return nullptr;
            QWidget* page = build(self->m_session, false);
            if (page)
                page->setParent(parent);
            return page;
        };
    };
    for (const AppModuleInfo& m : ZuvModuleRegistry::offeredModules(m_session)) {
        if (m.code == u"sifarnici" || m.code == u"f" || m.code == u"r")
            continue;
        config.modules.append({m.code, m.title, zuvIcon(m.icon), inWindow(ZuvModuleRegistry::page(m.code))});
    }
    // The auto-posting window belongs to the desktop only: for e-invoices or fiscal receipts with
    // a ledger module to post them into.
    const bool posting = (m_session.operApl.contains(QLatin1Char('e')) || m_session.operApl.contains(QLatin1Char('x')))
        && (offered(QStringLiteral("F")) || offered(QStringLiteral("R")));
    if (const auto build = ZuvModuleRegistry::page(QStringLiteral("eknjizenje")); posting && build)
        config.modules.append({QStringLiteral("eknjizenje"), QStringLiteral("eKnjiženje"), zuvIcon(ZuvIcon::Cards), inWindow(build)});
    const ZuvDesktopSession desktop = desktopSession();
    auto group = [self](const QList<ZuvReportDestination>& list) {
        QList<ZuvDesktopModule> entries;
        for (const ZuvReportDestination& d : list) {
            const auto build = d.builder;
            entries.append({QStringLiteral("report:") + d.id, d.title, zuvIcon(ZuvIcon::Chart), [build, self](QWidget* parent) {
                                return build && self ? build(self->desktopSession(), parent) : nullptr;
                            }});
        }
        return entries;
    };
    if (offered(QStringLiteral("f")) && !offered(QStringLiteral("F")))
        config.reportGroups.append({QStringLiteral("Finansijski izveštaji"), group(ZuvNavigationRegistry::financial())});
    if (offered(QStringLiteral("r")) && !offered(QStringLiteral("R")))
        config.reportGroups.append({QStringLiteral("Robni izveštaji"), group(ZuvNavigationRegistry::warehouse())});
    // The saved layout is restored once the start-up checks have ended.
    config.ready = [self]() { return waitUntilStartupEnds(self); };
    config.onBack = [self] {
        if (self)
            self->leaveToFirmChoice();
    };
    config.onSettings = [self] {
        if (!self)
            return;
        showSettingsAndRebuild(self, self->desktopSession());
    };
    config.yearSelector = m_year;
    config.session = desktop;
    config.restorePage = [self](const QString& id, const QString& title) -> QCoro::Task<std::optional<ZuvPageBuilder>> {
        if (!self)
            co_return std::nullopt;
        QCoro::Task<std::optional<std::function<QWidget*(QWidget*)>>> restoring = self->restoreDesktopPage(id, title);
        const auto builder = co_await restoring;
        co_return builder;
    };
    config.canRememberPage = [](const QString& id) { return canRememberDesktopPage(id); };
    config.toolBuilder = [](const QString& id) { return alatiToolPage(id); };
    // The desktop draws its own caption bar while it is shown.
    if (QWidget* main = AppWindowPreferences::windowOf(this)) {
        config.captionStyle = [style = zuvFramelessCaptionStyle(main), window = QPointer<QWidget>(main)](bool hidden) {
            if (hidden) {
                style(true);
                return;
            }
            // Given back once the desktop has gone, and only to a main window that stays: the
            // desktop also goes when the main window itself is being destroyed.
            if (window)
                QTimer::singleShot(0, window.data(), [style] { style(false); });
        };
    }
    config.backgroundClickFocus = [](QWidget* stack, const QPoint& globalPosition, QWidget* root, bool checkOnly) {
        return ZuvTable::focusFirstAfterBackgroundClick(stack, globalPosition, root, checkOnly);
    };
    m_workspace = new ZuvDesktopWorkspace(std::move(config), this);
    m_workspace->setObjectName(QStringLiteral("selectorDesktop"));
    // The selector itself holds the keys until the first Tab: F1 there opens the desktop's help.
    const ZuvHelpTopic desktopHelp{m_workspace->property("zuvHelpTopic").toString(), m_workspace->property("zuvHelpTitle").toString()};
    ZuvHelpScope::set(this, desktopHelp, 0);
    m_classic->hide();
    layout()->addWidget(m_workspace);
    // The desktop may span every display and starts maximised.
    if (QWidget* main = AppWindowPreferences::windowOf(this)) {
        ZuvWorkspaceLayout::allowSpanning(main);
        main->showMaximized();
    }
}

bool AppSelectorScreen::quietForRefresh() const
{
    if (!isVisible() || ZuvDialogSurface::topmost(window()))
        return false;
    // Classic mode: a module page covers the selector. Desktop mode: inner windows may be open.
    if (!m_desktopMode && m_openModulePages > 0)
        return false;
    if (ZuvTable::anyEditing() || AppSessionLifecycle::longOperationCount() > 0)
        return false;
    for (const QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget()) {
        if (auto* line = qobject_cast<const QLineEdit*>(w); line && !line->isReadOnly())
            return false;
        if (auto* text = qobject_cast<const QTextEdit*>(w); text && !text->isReadOnly())
            return false;
        if (auto* plain = qobject_cast<const QPlainTextEdit*>(w); plain && !plain->isReadOnly())
            return false;
    }
    return true;
}

QCoro::Task<> AppSelectorScreen::refreshTick()
{
    const std::shared_ptr<AppCodeListRefresh> refresh = m_refresh;
    QCoro::Task<> ticking = refresh->tick(m_startupFailed || m_leaving);
    co_await ticking;
}

QCoro::Task<> AppSelectorScreen::loadFirmIdentityAndRebuild(QPointer<AppSelectorScreen> self, AppSession session)
{
    QCoro::Task<> loading = zuvLoadFirmIdentity(session);
    co_await loading;
    // The firm name shown follows the identity just read.
    if (self)
        self->rebuild();
}

namespace {

// The checks, and then, when the server answered (its structure, the first step, is ready) but a
// required step of the year failed, the offer of another year, which sets `chosen`.
QCoro::Task<> runChecksOfferingOtherYear(ZuvStartupStatus* status, ZuvSelectorStartupChecks run, std::shared_ptr<bool> chosen)
{
    QCoro::Task<> running = runZuvSelectorStartupChecks(status, std::move(run));
    co_await running;
    if (chosen && status->hasBlockingErrors() && !status->steps().isEmpty() && !status->steps().first().error)
        status->offerOtherYear([chosen] { *chosen = true; });
}

} // namespace

QCoro::Task<bool> AppSelectorScreen::prepareStartup(bool loadIdentity)
{
    QPointer<AppSelectorScreen> self(this);
    stopSchemaMonitor();
    m_startupRunning = true;
    m_startupDone = false;
    // The checks and the background refresh never run at the same time.
    const std::shared_ptr<AppCodeListRefresh> refresh = m_refresh;
    if (!m_startupHoldsRefresh) {
        while (refresh->busy()) {
            QCoro::Task<> waiting = pause(std::chrono::milliseconds(50));
            co_await waiting;
        }
        if (!self)
            co_return false;
        refresh->setBusy(true);
        m_startupHoldsRefresh = true;
    }
    const AppSession session = m_session;
    ZuvSelectorStartupChecks checks;
    checks.mounted = self.data();
    if (loadIdentity)
        checks.loadIdentity = [self, session]() { return loadFirmIdentityAndRebuild(self, session); };
    // The code lists go through the repository of this session; the local database of its firm
    // and year is open by now (the firm opening or the year switch opened it).
    checks.loadFglobal = [session](bool forceRefresh) { return SifarnikRepository(session).loadFglobal(forceRefresh); };
    checks.ensureStartupCaches = [session](std::function<void(const QString&, const QString&)> progress) {
        return SifarnikRepository(session).ensureStartupCaches(std::move(progress));
    };
    checks.checkVersionsAndRefresh = [session](std::function<bool()> mayApply, std::function<void(const QString&)> refreshed) {
        return SifarnikRepository(session).checkVersionsAndRefresh(std::move(mayApply), std::move(refreshed));
    };
    // A year whose required data are missing is not opened again by the way back (the firm opens
    // on the same year): with other years the operator stays and picks one.
    QStringList otherYears = session.hasYearDatabase ? session.availableYears : QStringList();
    otherYears.removeAll(session.posGod);
    const auto otherYearChosen = std::make_shared<bool>(false);
    const std::function<QCoro::Task<>(ZuvStartupStatus*)> routine = [checks, session, otherYears,
                                                                     otherYearChosen](ZuvStartupStatus* status) {
        ZuvSelectorStartupChecks run = checks;
        const QPointer<QWidget> mounted = checks.mounted;
        run.schema = [session, status, mounted]() { return waitUntilSchemaReady(session, status, mounted); };
        return runChecksOfferingOtherYear(status, run, otherYears.isEmpty() ? nullptr : otherYearChosen);
    };
    const QString title = QStringLiteral("Početna provera i sinhronizacija");
    bool ok = false;
    try {
        QCoro::Task<bool> running = showZuvStartupStatus(this, routine, title);
        ok = co_await running;
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Start-up checks: ") + QString::fromUtf8(e.what());
    }
    refresh->setBusy(false);
    if (!self)
        co_return ok;
    m_startupHoldsRefresh = false;
    if (ok)
        startSchemaMonitor();
    m_startupRunning = false;
    const bool wasFailed = m_startupFailed;
    m_startupFailed = !ok;
    // The modules of a year that failed are disabled, and enabled again once another one opens.
    if (wasFailed != m_startupFailed)
        rebuild();
    // After the way back the ready mark stays unset: waiting module openings and year switches never run.
    m_startupDone = ok;
    // Once the checks let the operator work, the keyboard is on the module list (Enter opens the
    // first module), unless one of the selector's controls has it already (the selector itself
    // holds it while the checks run).
    if (ok && !m_desktopMode && m_openModulePages == 0) {
        QWidget* focused = QApplication::focusWidget();
        if (!focused || focused == this || !isAncestorOf(focused))
            focusModuleList();
    }
    if (!ok && !m_leaving && *otherYearChosen) {
        m_yearError = QStringLiteral("Poslovna godina ") + m_session.posGod
            + QStringLiteral(" nije otvorena: nedostaju obavezni parametri firme. Izaberite drugu poslovnu godinu.");
        rebuild();
        if (yearControl()->isVisible() && yearControl()->isEnabled())
            yearControl()->setFocus(Qt::OtherFocusReason);
        co_return ok;
    }
    if (!ok && !m_leaving) {
        QCoro::Task<> leaving = leaveToFirmChoice();
        co_await leaving;
    }
    co_return ok;
}

QString AppSelectorScreen::yearError() const { return m_yearError; }

ZuvDesktopSession AppSelectorScreen::desktopSession() const
{
    return zuvDesktopSession(m_session);
}

void AppSelectorScreen::rebuild()
{
    const AppSession& s = m_session;
    m_firm->setText(s.displayFirmName());
    QString oper = QStringLiteral("Operater: ") + s.displayOperName() + QStringLiteral("  |  ") + s.operId.trimmed();
    if (s.externalAccess())
        oper += QStringLiteral("  |  ") + (s.supportAccess() ? QStringLiteral("Podrška") : QStringLiteral("Eksterni pristup"))
            + QStringLiteral(": ") + s.effectiveOperId();
    m_operator->setText(oper);
    const bool noYears = s.hasYearDatabase && s.availableYears.isEmpty();
    m_year->blockSignals(true);
    m_year->clear();
    m_year->addItems(s.availableYears);
    // Each year of the drop-down's list is a 24 px row.
    for (int i = 0; i < m_year->count(); ++i)
        m_year->setItemData(i, QSize(m_year->fontMetrics().horizontalAdvance(m_year->itemText(i)) + 24, 24), Qt::SizeHintRole);
    m_year->setCurrentIndex(std::max<qsizetype>(0, s.availableYears.indexOf(s.posGod)));
    m_year->setEditable(!s.hasYearDatabase);
    if (!s.hasYearDatabase) {
        // A year is typed: digits only, at most four.
        if (!m_year->validator())
            m_year->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,4}")), m_year));
        m_year->setEditText(s.posGod);
    }
    m_year->blockSignals(false);
    // Without a business database the sentence that says so stands in place of the whole row.
    m_yearLabel->setVisible(!noYears);
    // Classic mode without business databases takes the year as typed, in a plain field.
    const bool typed = !s.hasYearDatabase && !m_desktopMode;
    m_yearField->setVisible(typed);
    m_yearField->setEnabled(!m_switching);
    if (typed && m_yearField->text() != s.posGod)
        m_yearField->setText(s.posGod);
    m_year->setVisible(!noYears && !typed);
    m_year->setEnabled(!m_switching);
    m_yearSpinner->setRunning(m_switching && !noYears);
    m_yearSpinnerBox->setVisible(m_switching && !noYears);
    m_noYears->setVisible(noYears);
    m_yearErrorLabel->setText(m_yearError);
    m_yearErrorLabel->setVisible(!m_yearError.isEmpty());
    m_modules->clear();
    for (const AppModuleInfo& m : ZuvModuleRegistry::offeredModules(s)) {
        auto* item = new QListWidgetItem(zuvIcon(m.icon), m.title + QLatin1Char('\n') + m.subtitle, m_modules);
        item->setData(Qt::UserRole, m.code);
        if (m_switching || noYears || m_startupFailed)
            item->setFlags(item->flags() & ~Qt::ItemIsEnabled);
    }
    m_modules->setVisible(m_modules->count() > 0);
    m_empty->setVisible(m_modules->count() == 0);
}

void AppSelectorScreen::openModule(const QString& code)
{
    if (m_leaving || m_switching)
        return;
    openModuleWhenReady(QPointer<AppSelectorScreen>(this), code);
}

QCoro::Task<> AppSelectorScreen::openModuleWhenReady(QPointer<AppSelectorScreen> self, QString code)
{
    // A card chosen during the start-up checks opens its module after them.
    QCoro::Task<> waiting = waitUntilStartupEnds(self);
    co_await waiting;
    if (self && !self->m_leaving && !self->m_switching)
        self->openModuleNow(code);
}

namespace {

void focusFirstControl(QWidget* page)
{
    const QWidget* focused = QApplication::focusWidget();
    if (focused && page->isAncestorOf(focused))
        return;
    for (QWidget* w = page->nextInFocusChain(); w && w != page; w = w->nextInFocusChain()) {
        if (page->isAncestorOf(w) && w->isVisible() && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) {
            w->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    // A page without a control of its own (a notice) still takes the keyboard, so that Escape
    // reaches the selector and leads back.
    if (page->focusPolicy() == Qt::NoFocus)
        page->setFocusPolicy(Qt::StrongFocus);
    page->setFocus(Qt::OtherFocusReason);
}

// The help topic of a module's page: the id its desktop window names, the title the help knows
// it by or else the selector's.
ZuvHelpTopic moduleHelpTopic(const QString& code, const AppSession& session)
{
    const QString id = QStringLiteral("module:") + code;
    for (const ZuvHelpTopic& known : ZuvHelpTopic::registry()) {
        if (known.rawId == id)
            return known;
    }
    for (const AppModuleInfo& module : ZuvModuleRegistry::allowedModules(session)) {
        if (module.code == code)
            return ZuvHelpTopic{id, module.title};
    }
    return ZuvHelpTopic{id, QString()};
}

} // namespace

void AppSelectorScreen::keyPressEvent(QKeyEvent* event)
{
    m_modulePages.removeAll(nullptr);
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && !m_desktopMode && !m_modulePages.isEmpty()
        && !event->isAutoRepeat()) {
        // The page's own close guards still decide (a page with unsaved work asks or stays).
        if (QWidget* page = m_modulePages.constLast(); page->isVisible() && !ZuvDialogSurface::topmost(window()))
            page->close();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool AppSelectorScreen::focusNextPrevChild(bool next)
{
    m_modulePages.removeAll(nullptr);
    if (!m_desktopMode && !m_modulePages.isEmpty()) {
        QWidget* page = m_modulePages.constLast();
        const QWidget* focus = QApplication::focusWidget();
        if (page->isVisible() && focus && page->isAncestorOf(focus))
            return zuvCycleFocusWithin(page, next);
    }
    return QWidget::focusNextPrevChild(next);
}

void AppSelectorScreen::focusModuleList()
{
    if (!m_modules->isVisible() || !m_modules->isEnabled())
        return;
    if (!m_modules->currentItem() && m_modules->count() > 0)
        m_modules->setCurrentRow(0);
    m_modules->setFocus(Qt::OtherFocusReason);
}

void AppSelectorScreen::openModuleNow(const QString& code)
{
    const auto builder = ZuvModuleRegistry::page(code);
    if (!builder)
        return;
    // Only the report, e-document and fiscal pages end the application from their own back action;
    // the other modules always come back to the selector.
    static const QStringList exitingPages{QStringLiteral("r"), QStringLiteral("f"), QStringLiteral("o"), QStringLiteral("x"),
                                          QStringLiteral("e")};
    QWidget* page = builder(m_session, m_exitOnBack && exitingPages.contains(code));
    if (!page)
        return;
    page->setAttribute(Qt::WA_DeleteOnClose);
    // F1 inside the page opens the module's help, as its window on the desktop does; a page that
    // names its own topic keeps it.
    if (!ZuvHelpScope::on(page))
        ZuvHelpScope::set(page, moduleHelpTopic(code, m_session), 0);
    // The page lies over the selector in the same window (kept alive while covered); the window
    // grows to the module's size, at least 900 x 760 within the screen, or the size the user gave
    // the module's window last time.
    QWidget* main = AppWindowPreferences::windowOf(this);
    if (main)
        m_savedBounds = main->geometry();
    layout()->addWidget(page);
    m_classic->hide();
    if (main && !m_desktopMode) {
        main->setMinimumSize(kModuleMinimumSize);
        main->setMaximumSize(AppWindowPreferences::kMaximumSize);
        // The page's own wish counts too (a wide list); the fit keeps it inside the screen.
        const QSize wanted = main->size().expandedTo(kModuleWindowSize).expandedTo(page->sizeHint());
        ZuvWindowFit::keep(main, QStringLiteral("module.") + code, wanted);
    }
    ++m_openModulePages;
    m_modulePages.removeAll(nullptr);
    m_modulePages.append(page);
    QPointer<AppSelectorScreen> self(this);
    connect(page, &QObject::destroyed, this, [self] {
        if (!self)
            return;
        --self->m_openModulePages;
        if (self->m_leaving)
            return;
        self->m_modulePages.removeAll(nullptr);
        if (self->m_desktopMode)
            return;
        if (QWidget* window = AppWindowPreferences::windowOf(self))
            ZuvWindowFit::stopKeeping(window);
        if (self->m_openModulePages > 0)
            return;
        // Back from a module: the selector's compact size at the place it had, and the keyboard on
        // the module list (never on the year, where an arrow would ask to change it).
        self->m_classic->show();
        AppWindowPreferences::restoreBounds(AppWindowPreferences::windowOf(self), self->m_savedBounds);
        self->focusModuleList();
    });
    page->show();
    // The module's own focus wins; a page that sets none gets the keyboard on its first control
    // (the selector's list, hidden now, must not keep it).
    QTimer::singleShot(0, page, [guard = QPointer<QWidget>(page)] {
        if (guard)
            focusFirstControl(guard);
    });
    emit moduleOpened(code);
}

QCoro::Task<> AppSelectorScreen::setYear(QString text)
{
    if (m_switching)
        co_return;
    QPointer<AppSelectorScreen> self(this);
    const QString year = text.trimmed();
    static const QRegularExpression fourDigits(QStringLiteral("^\\d{4}$"));
    if (!fourDigits.match(year).hasMatch()) {
        m_yearError = QStringLiteral("Poslovna godina mora imati četiri cifre.");
        rebuild();
        co_return;
    }
    if (m_session.hasYearDatabase && !m_session.availableYears.contains(year)) {
        m_yearError = QStringLiteral("Za izabranu firmu ne postoji baza za godinu ") + year + QLatin1Char('.');
        rebuild();
        co_return;
    }
    if (year == m_session.posGod) {
        m_yearError.clear();
        rebuild();
        co_return;
    }
    // The switch waits until the start-up checks of the current year have ended; a year whose
    // checks failed is left for another at once.
    if (!m_startupFailed) {
        QCoro::Task<> ready = waitUntilStartupEnds(self);
        co_await ready;
    }
    if (!self || m_switching || m_leaving)
        co_return;
    m_switching = true;
    m_yearError.clear();
    rebuild();
    bool switched = false;
    QString failure;
    try {
        const YearConfirmation confirmation =
            givenService(this, &Services::yearConfirmation, QStringLiteral("Potvrda promene poslovne godine"));
        QCoro::Task<bool> asked = confirmation(this, year);
        const bool confirmed = co_await asked;
        if (!self)
            co_return;
        bool closed = confirmed;
        if (closed && m_workspace && m_workspace->hasOpenTabs()) {
            // Every inner window closes through its own guards; one that stays keeps the year.
            QCoro::Task<bool> closing = m_workspace->closeAll();
            closed = co_await closing;
            if (!self)
                co_return;
        }
        if (closed) {
            QCoro::Task<> children = ZuvNativeWindows::closeAll();
            co_await children;
            if (!self)
                co_return;
            // The new year's local database is the one open before its session becomes current.
            const AppSession next = m_session.copyWith(year);
            std::exception_ptr openFailure;
            try {
                QFuture<void> opening = LocalDb::instance().initForSession(next);
                co_await opening; // rethrows the failure of the opening
            } catch (...) {
                openFailure = std::current_exception();
            }
            if (!self)
                co_return;
            if (openFailure) {
                // The opening closed the old year's file first: the year that stays gets it back.
                try {
                    QFuture<void> reopening = LocalDb::instance().initForSession(m_session);
                    co_await reopening;
                } catch (const std::exception& e) {
                    qDebug().noquote() << QStringLiteral("Local database of the year kept: ") + QString::fromUtf8(e.what());
                }
                std::rethrow_exception(openFailure);
            }
            SifarnikRepository::resetRam();
            m_session = next;
            AppSessionLifecycle::activate(m_session);
            // The desktop's windows are closed by now; those opened next work in the new year.
            if (m_workspace)
                m_workspace->setSession(desktopSession());
            m_startupDone = false; // the new year's checks have yet to run
            switched = true;
        }
    } catch (const AppError& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    m_switching = false;
    m_yearError = failure;
    rebuild();
    if (switched) {
        QCoro::Task<> frame = pause(std::chrono::milliseconds(0));
        co_await frame;
        if (!self)
            co_return;
        QCoro::Task<bool> checks = prepareStartup(false);
        co_await checks;
        if (!self || m_leaving)
            co_return;
    }
    // The year choice was disabled while the switch ran and the focus went on, often to the way
    // back; it returns to the year, switched or not.
    for (const ZuvDialogSurface* open : window()->findChildren<ZuvDialogSurface*>()) {
        if (open->isVisible() && !open->isFinished())
            co_return; // a dialog over the selector keeps its own focus
    }
    if (yearControl()->isVisible() && yearControl()->isEnabled())
        yearControl()->setFocus(Qt::OtherFocusReason);
}

QWidget* AppSelectorScreen::yearControl() const
{
    if (m_yearField->isVisibleTo(m_yearField->parentWidget()))
        return m_yearField;
    return m_year;
}

} // namespace zuv
