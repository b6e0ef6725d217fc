#pragma once

#include "app/session/app_session.h"
#include "app/session/app_session_lifecycle.h"

#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <memory>

class QStackedWidget;

namespace zuv {

class LoginScreen;
class AppSelectorScreen;
class AppDisplayScaleController;
class AlatiGlobalOverlay;
class ExternalOfferNotifications;

struct ZuvRootViewOptions
{
    // The update check is offered once after the first frame (not in a child-window process);
    // tests switch it off.
    bool offerUpdate = true;
};

// The root of the main window: the login screen, then the module selector; every key and pointer
// event counts as activity for the automatic logout, and the window's close button asks first.
// The session's lifecycle works with `session` for as long as the root view lives; what the
// automatic logout and the end of a remote-support session show is the root view's own (a fresh
// login, an empty page). Throws AppSessionMissingService
// when one of the services is not given.
class ZuvRootView : public QWidget
{
    Q_OBJECT
public:
    ZuvRootView(QWidget* window, AppSessionServices session, QWidget* parent = nullptr, ZuvRootViewOptions options = {});
    ~ZuvRootView() override;

    void showLogin(std::optional<AppSession> previous = std::nullopt);
    // What the fresh login screen says after an automatic logout.
    static QString automaticLogoutMessage(int minutes);
    void showSelector(const AppSession& session, bool singleFirm);
    QWidget* currentPage() const;
    LoginScreen* loginScreen() const;
    AppSelectorScreen* selector() const;
    AppDisplayScaleController* displayScale() const { return m_displayScale; }
    // The layers over every page: offers of external access and the floating tools box.
    ExternalOfferNotifications* offers() const { return m_offers; }
    AlatiGlobalOverlay* tools() const { return m_tools; }
    // The window's close request: "Izlaz iz aplikacije", then release and exit.
    QCoro::Task<> handleCloseRequest();

    // Every screen and dialog of the window gives way to one empty page (an ended support session).
    void showEmptyPage();
    // After the automatic logout has released the session: a fresh login screen and nothing of
    // the session over it.
    void returnToLoginAfterAutomaticLogout();
    // The application is detaching from its window (the event loop is ending): the session's
    // release is started without waiting for it.
    void releaseOnDetach();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;

private:
    void setPage(QWidget* page);
    void closeOpenDialogs();
    void applyWindowSize(const QSize& wanted, bool resizable);

    QPointer<QWidget> m_window;
    QStackedWidget* m_stack = nullptr;
    AppDisplayScaleController* m_displayScale = nullptr;
    ExternalOfferNotifications* m_offers = nullptr;
    AlatiGlobalOverlay* m_tools = nullptr;
    bool m_closing = false;
    bool m_exiting = false;
    std::unique_ptr<AppSessionServicesScope> m_session;
};

} // namespace zuv
