#include "app/shell/zuv_root_view.h"

#include "app/session/app_session_lifecycle.h"
#include "app/login/login_screen.h"
#include "app/session/zuv_remote_support.h"
#include "app/login/zuv_dialog_wait.h"
#include "app/shell/app_display_scale.h"
#include "app/shell/zuv_after_first_frame.h"
#include "app/shell/app_selector_screen.h"
#include "app/shell/app_update_service.h"
#include "app/shell/app_window_preferences.h"
#include "app/desktop/zuv_report_focus.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/shell/zuv_diagnostics_log.h"
#include "app/shell/zuv_external_offers.h"
#include "app/shell/zuv_schema_panel.h"
#include "app/shell/zuv_tools_overlay.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

using namespace std::chrono_literals;

ZuvRootView::ZuvRootView(QWidget* window, AppSessionServices session, QWidget* parent, ZuvRootViewOptions options)
    : QWidget(parent)
    , m_window(window)
{
    // Decided before the root's services are in force (they are a main window's).
    const bool offerUpdate = options.offerUpdate && !AppSessionLifecycle::isChildProcess();
    QPointer<ZuvRootView> self(this);
    session.automaticLogout = [self] {
        if (self)
            self->returnToLoginAfterAutomaticLogout();
    };
    session.showEmptyPage = [self] {
        if (self)
            self->showEmptyPage();
    };
    m_session = std::make_unique<AppSessionServicesScope>(std::move(session));
    setObjectName(QStringLiteral("zuvRootView"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(this);
    layout->addWidget(m_stack);
    qApp->installEventFilter(this);
    if (m_window)
        m_window->installEventFilter(this);
    m_displayScale = new AppDisplayScaleController(this);
    try {
        m_displayScale->load();
    } catch (const std::exception& e) {
        ZuvDiagnosticsLog::write(QStringLiteral("Display scale: ") + QString::fromUtf8(e.what()));
    }
    AppSessionLifecycle::loadAutoLogoutPreference();
    // Around every page: offers of external access (idle in a child window, which has no token)
    // and the floating tools box, which the selector turns on.
    m_offers = new ExternalOfferNotifications(this, this);
    m_tools = new AlatiGlobalOverlay(this, m_displayScale);
    connect(qApp, &QCoreApplication::aboutToQuit, this, &ZuvRootView::releaseOnDetach);
    // A closing report gives the keyboard back to the table the user works in, on every screen.
    ZuvReportFocus::installIntoScreens();
    // Once per start, after the first frame, in a main-window or remote-support process.
    if (offerUpdate) {
        zuvAfterFirstFrame(this, this, [self] {
            if (self)
                AppUpdateService::checkForUpdates(self);
        });
    }
}

ZuvRootView::~ZuvRootView()
{
    qApp->removeEventFilter(this);
}

void ZuvRootView::focusInEvent(QFocusEvent* event)
{
    // The window gives its content the focus whenever it is activated again (the window manager
    // may take it away for a moment, as on Alt+F4): the keys go back to what is on top, the server
    // wait panel or the topmost dialog with the answer it had, else to the page.
    QWidget::focusInEvent(event);
    QWidget* const top = m_window ? m_window.data() : window();
    QWidget* layer = ZuvSchemaPanel::of(top);
    if (!layer)
        layer = ZuvDialogSurface::topmost(top);
    if (layer) {
        QWidget* last = layer->focusWidget();
        (last && layer->isAncestorOf(last) ? last : layer)->setFocus(Qt::OtherFocusReason);
        return;
    }
    // The page's control that had the keys gets them back (a tile of Šifarnici over the selector
    // after the help window closed); the page chooses only when none is left to take them.
    if (QWidget* page = m_stack->currentWidget()) {
        QWidget* last = page->focusWidget();
        const bool kept = last && page->isAncestorOf(last) && last->isVisible() && last->isEnabled();
        (kept ? last : page)->setFocus(Qt::OtherFocusReason);
    }
}

QWidget* ZuvRootView::currentPage() const { return m_stack->currentWidget(); }
LoginScreen* ZuvRootView::loginScreen() const { return qobject_cast<LoginScreen*>(m_stack->currentWidget()); }
AppSelectorScreen* ZuvRootView::selector() const { return qobject_cast<AppSelectorScreen*>(m_stack->currentWidget()); }

void ZuvRootView::setPage(QWidget* page)
{
    // The whole stack is replaced: nothing of the previous road stays behind.
    while (m_stack->count() > 0) {
        QWidget* old = m_stack->widget(0);
        m_stack->removeWidget(old);
        // A page on its way out no longer steers the window (a selector whose dialog was just
        // closed must not send the new login screen back to its firm choice).
        old->disconnect(this);
        old->deleteLater();
    }
    m_stack->addWidget(page);
    m_stack->setCurrentWidget(page);
    page->setFocus();
}

void ZuvRootView::closeOpenDialogs()
{
    // Newest first, as the screens above them go.
    QWidget* top = m_window ? m_window.data() : window();
    const QList<ZuvDialogSurface*> dialogs = ZuvDialogSurface::openOn(top);
    for (auto it = dialogs.rbegin(); it != dialogs.rend(); ++it)
        (*it)->finish();
}

void ZuvRootView::returnToLoginAfterAutomaticLogout()
{
    // Nothing of the released session stays over the fresh login screen: neither its dialogs nor
    // its pages.
    closeOpenDialogs();
    showLogin();
    // The user comes back to a login form and learns why the work has gone.
    if (LoginScreen* login = loginScreen())
        login->setMessage(automaticLogoutMessage(AppSessionLifecycle::autoLogoutMinutes()));
}

QString ZuvRootView::automaticLogoutMessage(int minutes)
{
    return QStringLiteral("Automatski ste odjavljeni posle %1 minuta bez rada. Prijavite se ponovo.").arg(minutes);
}

void ZuvRootView::releaseOnDetach()
{
    if (m_exiting)
        return; // the orderly end releases the session itself
    QCoro::Task<> releasing = AppSessionLifecycle::releaseActiveSession();
    Q_UNUSED(releasing);
}

void ZuvRootView::showEmptyPage()
{
    // Dialogs over the whole window go too.
    closeOpenDialogs();
    auto* page = new QWidget(m_stack);
    page->setObjectName(QStringLiteral("emptyPage"));
    setPage(page);
}

void ZuvRootView::applyWindowSize(const QSize& wanted, bool resizable)
{
    if (!m_window)
        return;
    const QScreen* screen = m_window->screen() ? m_window->screen() : QGuiApplication::primaryScreen();
    zuvDesiredDesktopWindowSize().setValue(wanted);
    const QSize fitted = zuvFitWindow(wanted);
    m_window->showNormal();
    if (resizable) {
        m_window->setMinimumSize(QSize(640, 600).boundedTo(fitted));
        m_window->setMaximumSize(10000, 10000);
    } else {
        m_window->setMinimumSize(fitted);
        m_window->setMaximumSize(fitted);
    }
    m_window->resize(fitted);
    if (screen)
        m_window->move(screen->availableGeometry().center() - QPoint(fitted.width() / 2, fitted.height() / 2));
}

void ZuvRootView::showLogin(std::optional<AppSession> previous)
{
    // Made in the stack it shows in: moving a built page into it would apply the style sheets to
    // all of its widgets again.
    // The login works with what the program gave the window; one given none fails at its first
    // step that needs a service.
    const LoginServices* services = ZuvServices::find<LoginServices>(this);
    auto* login = new LoginScreen(services ? *services : LoginServices(), std::move(previous), m_stack);
    connect(login, &LoginScreen::windowSizeWanted, this, &ZuvRootView::applyWindowSize);
    connect(login, &LoginScreen::windowTitleWanted, this, [this](const QString& title) {
        if (m_window)
            m_window->setWindowTitle(title);
    });
    connect(login, &LoginScreen::sessionOpened, this, &ZuvRootView::showSelector);
    connect(login, &LoginScreen::logoutCompleted, this, [this] { showLogin(); });
    connect(login, &LoginScreen::returnToFirmChoice, this, [this](const AppSession& s) { showLogin(s); });
    connect(login, &LoginScreen::exitRequested, this, [this] { m_exiting = true; });
    AlatiGlobalController::hide();
    setPage(login);
}

void ZuvRootView::showSelector(const AppSession& session, bool singleFirm)
{
    auto* selector = new AppSelectorScreen(session, singleFirm, m_stack);
    connect(selector, &AppSelectorScreen::returnToFirmChoice, this, [this](const AppSession& s) { showLogin(s); });
    setPage(selector);
    m_tools->setSession(zuvDesktopSession(session));
    AlatiGlobalController::show();
    if (m_window)
        AppWindowPreferences::applyDefaultOrKeepCurrent(m_window);
}

bool ZuvRootView::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        AppSessionLifecycle::recordUserActivity();
        break;
    case QEvent::Close:
        // The window never closes by itself: while the process ends (the session is being
        // released) a close request does nothing, so the release is never cut short.
        if (watched == m_window) {
            event->ignore();
            // While the server wait covers the window, its own close question answers, above it;
            // an exit question opened before it is out of sight under the panel.
            if (!m_exiting) {
                if (ZuvSchemaPanel* panel = ZuvSchemaPanel::of(m_window)) {
                    panel->askClose();
                    return true;
                }
            }
            if (!m_closing && !m_exiting) {
                QPointer<ZuvRootView> self(this);
                QTimer::singleShot(0, this, [self] {
                    if (self)
                        self->handleCloseRequest();
                });
            }
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

QCoro::Task<> ZuvRootView::handleCloseRequest()
{
    if (m_exiting || m_closing)
        co_return;
    QPointer<ZuvRootView> self(this);
    // An ended remote-support session closes at once; a running one is ended on the server first,
    // without a question, and the program closes also when that request fails.
    if (!AppSessionLifecycle::supportSessionEnded()) {
        if (const std::optional<AppSession> support = AppSessionLifecycle::activeSupportSession()) {
            m_exiting = true;
            QCoro::Task<> finishing = finishSupportSessionForToken(support->masterServerUrl, support->token);
            co_await finishing;
            co_return;
        }
        m_closing = true;
        bool yes = false;
        try {
            ZuvDialogOptions options;
            options.barrierDismissible = false;
            const ZuvDialogBuilder build = [](ZuvDialogSurface*) {
                auto* dialog = new ZuvConfirmDialog;
                dialog->setTitle(QStringLiteral("Izlaz iz aplikacije"));
                dialog->setText(QStringLiteral("Da li želite da zatvorite aplikaciju?"));
                dialog->addCloseAction(QStringLiteral("Ne"), false);
                dialog->addCloseAction(QStringLiteral("Da"), true, ZuvConfirmDialog::ActionStyle::Filled, true);
                dialog->setKeyboardActions(true);
                return dialog;
            };
            QWidget* const over = m_stack->currentWidget() ? m_stack->currentWidget() : this;
            ZuvDialogSurface* surface = showZuvDialog(over, build, options);
            QCoro::Task<QVariant> answer = awaitDialog(surface);
            const QVariant result = co_await answer;
            yes = result.toBool();
        } catch (const std::exception& e) {
            // The window stays open and can be closed again; the error goes to the log.
            ZuvDiagnosticsLog::write(QStringLiteral("Exit confirmation: ") + QString::fromUtf8(e.what()));
        }
        if (!self)
            co_return;
        if (!m_exiting)
            m_closing = false;
        if (!yes || m_exiting)
            co_return;
    }
    m_exiting = true;
    const std::chrono::milliseconds bound = 5s;
    QCoro::Task<> closing = AppSessionLifecycle::closeApplication(bound);
    co_await closing;
}

} // namespace zuv
