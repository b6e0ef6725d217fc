#pragma once

#include "ui/desktop/zuv_pdf_dialog.h"

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QVariantMap>
#include <QWidget>

#include "app/session/app_session_lifecycle.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zuv::assets {
class ZuvAssetSync;
}

namespace zuv {

class AlatiGlobalOverlay;
class ZuvChildWindowHome;

// What a child-window process starts from: its arguments and its one top-level window, which is not
// shown until the process has coupled to its parent.
struct ZuvChildWindowStart
{
    QStringList arguments;
    QWidget* window = nullptr;
    std::function<void(QWidget*)> setContent;
    // The display's fit rule for a design size (the window then never starts larger than the screen).
    std::function<QSize(const QSize&)> fitWindow;
};

bool zuvIsChildWindowProcess(const QStringList& arguments);

// What a child-window process builds before it couples: its asset synchronisation, given to its
// window, so that help in a window of its own reads the manifests the main window keeps.
std::shared_ptr<assets::ZuvAssetSync> zuvPrepareChildWindowProcess();

// The authority whose key signs this device's manifests, from the device file the parent handed
// on: a child verifies the signed files it reads (help) as the main window does.
void zuvTrustTheDevicesAssetAuthority(const QString& iniPath);

// Couples to the parent (boot, INI path, watchdog, whose close request the root answers once it is
// made), then shows the child-window home with the boot payload's page. A child that cannot couple ends with exit code 1 and shows nothing.
void zuvChildWindowMain(ZuvChildWindowStart start);

// The session lifecycle's services in a child-window process: its user's activity and busy state go
// to the parent, and `exit` ends the process.
AppSessionChildServices zuvChildSessionServices(std::function<void(int)> exit = [](int code) { QCoreApplication::exit(code); });

// The main process's side (the main window holds its services): its children's activity and busy
// state count for the session and they get this process's INI path (the session release closes
// them first: zuvAppSessionServices).
void zuvInstallChildWindows(QWidget* mainWindow);

// How the main window shows a PDF in a window of its own when the operator prefers that: a child
// process with this process's session, placed by the main window (its window services hold it).
ZuvPdfDialog::DetachedOpener zuvDetachedPdfOpener(QWidget* mainWindow);

// The root of a child-window process: the child-window home with the one page, the close button
// that stores (Ctrl) or forgets (Ctrl+Shift) the window's placement through the parent before the
// process ends, and the activity of its user reported to the parent. Its floating tools box stays
// hidden (nothing in a child turns it on) while the box's tick checks and alerts the reminders.
// The session's lifecycle works with `session` for as long as the root lives; throws
// AppSessionMissingService when one of them is not given. A help page reads through the
// window's asset synchronisation (assets::ZuvAssetSyncService), and says so when it has none.
class ZuvChildWindowRoot : public QWidget
{
    Q_OBJECT

public:
    ZuvChildWindowRoot(QVariantMap boot, QWidget* window, AppSessionChildServices session, QWidget* parent = nullptr);
    ~ZuvChildWindowRoot() override;

    ZuvChildWindowHome* home() const { return m_home; }
    AlatiGlobalOverlay* tools() const { return m_tools; }

    // Ends the child: stores or resets the placement as the held keys asked; when that fails, the
    // message "Položaj prozora" and the window stays.
    QCoro::Task<> closeNativePreview(std::optional<bool> remember = std::nullopt);
    // Releases the session (at most 5 s) and ends the process with code 0, once.
    QCoro::Task<> terminate();

    // Places and shows the window as the boot payload asks.
    static void prepareWindow(QWidget* window, const QVariantMap& payload,
                              const std::function<QSize(const QSize&)>& fitWindow);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handleCloseRequest();
    void takePdfView();

    QPointer<QWidget> m_window;
    ZuvChildWindowHome* m_home = nullptr;
    AlatiGlobalOverlay* m_tools = nullptr;
    bool m_closing = false;
    bool m_exiting = false;
    std::unique_ptr<AppSessionServicesScope> m_session;
};

} // namespace zuv
