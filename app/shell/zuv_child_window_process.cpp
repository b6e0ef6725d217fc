/*
 * Runs a process that shows one child window, and gives the main window its side of opening such
 * processes. zuvChildWindowMain queues coupleAndShow, which connects to the parent, takes over its
 * INI path, starts the watchdog, and only then builds ZuvChildWindowRoot and shows the window.
 * Closing goes from eventFilter through handleCloseRequest to closeNativePreview, which saves the
 * placement, and on to terminate; a close asked for by the parent goes to terminate directly.
 * m_closing marks a close that may still fail and m_exiting one that is final, and together they
 * keep a second close from starting.
 */
#include "app/shell/zuv_child_window_process.h"

#include "app/shell/zuv_app_entry.h"
#include "app/shell/zuv_help_install.h"
#include "app/shell/zuv_tools_overlay.h"
#include "app/shell/zuv_window_services.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_editor.h"

#include "app/assets/zuv_asset_trust.h"
#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_device_config.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/desktop/zuv_native_windows.h"
#include "reports/screens/zuv_document_pdf_page.h"
#include "platform/app_error.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/table_window_preferences.h"
#include "ui/desktop/zuv_child_window.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"
#include "ui/desktop/zuv_workspace_layout.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QJsonValue>
#include <QKeyEvent>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

using namespace std::chrono_literals;

// The size a window is fitted from when its payload brings no bounds.
constexpr QSize kDesignSize(1100, 760);

// The root of a child-window process once it is made; before, the parent's close request ends the
// process at once, after, the root ends it (and nothing once the root is gone).
struct ChildRootSlot
{
    // A null root alone could mean not made yet or already gone; this flag tells the two apart.
    bool made = false;
    QPointer<ZuvChildWindowRoot> root;
};

QCoro::Task<> closeAsParentAsks(std::shared_ptr<ChildRootSlot> slot)
{
    if (!slot->made) {
        QCoro::Task<> closing = AppSessionLifecycle::closeApplication();
        co_await closing;
        co_return;
    }
    if (QPointer<ZuvChildWindowRoot> root = slot->root) {
        QCoro::Task<> ending = root->terminate();
        co_await ending;
    }
}

// A child never opens children of its own; should it, every process hands its own INI path on (a
// child the one its parent gave it), the window server passes their user's activity on to this
// child's parent by itself, and their busy state stays here.
ZuvChildWindowsServices childAsParentServices()
{
    ZuvChildWindowsServices services;
    services.activity = [] {};
    services.busy = [](bool) {};
    services.iniPath = []() -> QCoro::Task<std::optional<QString>> { co_return ZuvNativeWindows::iniPath(); };
    return services;
}

// Takes its arguments by value: it goes on after the queued call that started it has returned, so
// references into that call would dangle.
QCoro::Task<> coupleAndShow(ZuvChildWindowStart start, std::shared_ptr<assets::ZuvAssetSync> sync)
{
    QVariantMap boot;
    auto slot = std::make_shared<ChildRootSlot>();
    try {
        new ZuvChildWindowsParent(childAsParentServices(), QCoreApplication::instance());
        QCoro::Task<QVariantMap> connecting = ZuvNativeWindows::connect(start.arguments);
        boot = co_await connecting;
        // The path is known only once connect has answered, so the device configuration and the
        // asset key are set here. With no path, or an empty one, both stay as they were.
        if (const auto ini = ZuvNativeWindows::iniPath(); ini && !ini->isEmpty()) {
            ZuvDeviceConfig::setActiveIniPath(*ini);
            zuvTrustTheDevicesAssetAuthority(*ini);
        }
        // Starts before the root exists, so the parent can end the process in between too; the
        // callback holds the slot and finds out at call time how far the start has come.
        ZuvNativeWindows::startWatchdog([slot] { return closeAsParentAsks(slot); });
    } catch (const std::exception& error) {
        // No parent to couple to: the process ends before any window shows.
        qWarning("Child window could not couple to its parent: %s", error.what());
        QCoreApplication::exit(1);
        co_return;
    }

    ZuvKeyboardState::ensureInstalled();
    // The services go on the window before the root is made, because the root's constructor looks
    // up the asset synchronisation there for its help page.
    QWidget* window = start.window;
    if (window) {
        ZuvServices* services = zuvGiveWindowServices(window);
        services->provide(assets::ZuvAssetSyncService{sync});
        // A child window has no help of its own: its F1 says so as it always has, and its screens
        // show no help buttons. Only the main window is given the program's help.
        services->provide(ZuvHelpServices{});
    }
    auto* root = new ZuvChildWindowRoot(boot, window, zuvChildSessionServices());
    // Nothing waits between these two assignments, so closeAsParentAsks cannot see made set
    // without its root.
    slot->root = root;
    slot->made = true;
    if (start.setContent)
        start.setContent(root);
    // Comes last, because it shows the window: by then the content is in place.
    ZuvChildWindowRoot::prepareWindow(window, boot.value(QStringLiteral("payload")).toMap(), start.fitWindow);
}

} // namespace

// Gives a child's session its way out: activity and busy periods are reported through
// ZuvNativeWindows, where the main window's services in zuvInstallChildWindows use
// AppSessionLifecycle directly.
AppSessionChildServices zuvChildSessionServices(std::function<void(int)> exit)
{
    AppSessionChildServices session;
    session.exit = std::move(exit);
    session.activity = [] { ZuvNativeWindows::recordActivity(); };
    session.busy = [](bool busy) { busy ? ZuvNativeWindows::beginBusy() : ZuvNativeWindows::endBusy(); };
    return session;
}

bool zuvIsChildWindowProcess(const QStringList& arguments)
{
    return arguments.contains(ZuvNativeWindows::kSwitch);
}

void zuvInstallChildWindows(QWidget* mainWindow)
{
    ZuvChildWindowsServices children;
    children.activity = [] { AppSessionLifecycle::recordUserActivity(); };
    children.busy = [](bool busy) { busy ? AppSessionLifecycle::beginLongOperation() : AppSessionLifecycle::endLongOperation(); };
    // Read at each request, so an INI chosen later is the one handed on. The path is made absolute
    // because a relative one would depend on the working directory of the process that opens it:
    // zuv.ini under /opt/a goes out as /opt/a/zuv.ini. An empty path becomes no value.
    children.iniPath = []() -> QCoro::Task<std::optional<QString>> {
        const QString path = ZuvDeviceConfig::activeIniPath();
        co_return path.isEmpty() ? std::nullopt : std::optional<QString>(QFileInfo(path).absoluteFilePath());
    };
    new ZuvChildWindowsParent(std::move(children), mainWindow);
}

ZuvPdfDialog::DetachedOpener zuvDetachedPdfOpener(QWidget* mainWindow)
{
    // The QPointer lets the opener outlive the main window; main.data() is then null. The session
    // it is called with is ignored in favour of the active one.
    return [main = QPointer<QWidget>(mainWindow)](const ZuvDesktopSession&, const QVariantMap& payload) -> QCoro::Task<void> {
        // A child never opens children of its own; the window carries the session of this process.
        const std::optional<AppSession> session = AppSessionLifecycle::activeSession();
        // Thrown inside a coroutine, this reaches the caller when it awaits the task.
        if (!ZuvNativePreview::enabled() || !session)
            throw AppError(QStringLiteral("Prozor nije uspešno otvoren."));
        QCoro::Task<> opening = ZuvNativePreview::open(*session, payload, QStringLiteral("reports"), false, {}, main.data());
        co_await opening;
    };
}

void zuvTrustTheDevicesAssetAuthority(const QString& iniPath)
{
    assets::setCentralAssetKey(assets::decodeAssetKey(ZuvDeviceConfig::assetAuthorityKey(iniPath)));
}

std::shared_ptr<assets::ZuvAssetSync> zuvPrepareChildWindowProcess()
{
    return makeZuvAssetSync();
}

void zuvChildWindowMain(ZuvChildWindowStart start)
{
    std::shared_ptr<assets::ZuvAssetSync> sync = zuvPrepareChildWindowProcess();
    // Queued for the event loop, since QCoreApplication::exit, which a failed coupling calls, does
    // nothing before the loop runs. Dropping the task does not cancel it; the coroutine runs on by
    // itself.
    QTimer::singleShot(0, [start = std::move(start), sync = std::move(sync)] { auto running = coupleAndShow(start, sync); });
}

ZuvChildWindowRoot::ZuvChildWindowRoot(QVariantMap boot, QWidget* window, AppSessionChildServices session, QWidget* parent)
    : QWidget(parent)
    , m_window(window)
    , m_session(std::make_unique<AppSessionServicesScope>(std::move(session)))
{
    setObjectName(QStringLiteral("zuvChildWindowRoot"));
    const QVariantMap payload = boot.value(QStringLiteral("payload")).toMap();
    const QVariant view = payload.value(QStringLiteral("pdf_view"));
    // Anything but a map is ignored, and the PDF view then stays as ZuvNativePreview has it.
    if (view.typeId() == QMetaType::QVariantMap) {
        const QVariantMap map = view.toMap();
        ZuvNativePreview::setCurrentPdfView(ZuvNativePreview::validPdfZoom(map.value(QStringLiteral("zoom"))),
                                            map.value(QStringLiteral("fitWholePage")).toBool());
    }

    ZuvChildWindowHome::Hooks hooks;
    // Without a child session the home gets no session, document or help hook; the ready and
    // modifier hooks below are set either way.
    if (const auto& session = ZuvNativeWindows::childSession()) {
        hooks.session = zuvDesktopSession(*session);
        hooks.documentPage = [session = *session](const QVariantMap& page, QWidget* parent) -> QWidget* {
            return zuvDocumentPdfPage(session, page, parent);
        };
        // Help reads through the window's synchronisation; a window given none says so in its page.
        const auto* assets = window ? ZuvServices::find<assets::ZuvAssetSyncService>(window) : nullptr;
        // The synchronisation is captured now, but its absence throws only when a help page is
        // asked for, so other windows open without it.
        hooks.helpPage = [sync = assets ? assets->sync : nullptr](const QVariantMap& page, bool editor, QWidget* parent) {
            if (!sync)
                throw ZuvServices::missing(parent, QStringLiteral("sinhronizacija potpisanih fajlova"));
            return zuvHelpWindowPage(sync, page, editor, parent);
        };
    }
    // The inner lambda captures nothing on purpose to keep: its closure is gone once the call
    // returns, while the coroutine may still be waiting. Errors are caught inside because nobody
    // awaits the task.
    hooks.ready = [] {
        auto running = []() -> QCoro::Task<> {
            try {
                QCoro::Task<> sending = ZuvNativeWindows::ready();
                co_await sending;
            } catch (const std::exception& error) {
                // A parent that does not hear it stops answering polls too; the watchdog ends us.
                qWarning("Child window could not report ready: %s", error.what());
            }
        }();
    };
    hooks.captureCloseModifiers = [] { ZuvNativePreview::captureCloseModifiers(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_home = new ZuvChildWindowHome(payload, [this] { auto running = closeNativePreview(); }, std::move(hooks), this);
    layout->addWidget(m_home);
    // Every process has the one overlay around its content: here for the reminders, the bar hidden.
    m_tools = new AlatiGlobalOverlay(this, nullptr);

    // Installed on the application to see keys, clicks and wheel turns whichever widget gets them;
    // eventFilter then keeps those that belong to m_window.
    qApp->installEventFilter(this);
    if (m_window) {
        m_window->installEventFilter(this);
        ZuvHelp::installKey(m_window);
    }
}

ZuvChildWindowRoot::~ZuvChildWindowRoot() = default;

void ZuvChildWindowRoot::prepareWindow(QWidget* window, const QVariantMap& payload,
                                       const std::function<QSize(const QSize&)>& fitWindow)
{
    if (!window)
        return;
    window->setWindowTitle(QStringLiteral("ZUV-WEB — ") + payload.value(QStringLiteral("title")).toString());
    const std::optional<QRectF> bounds =
        ZuvWorkspaceLayout::rect(QJsonValue::fromVariant(payload.value(QStringLiteral("initial_bounds"))));
    const QSize fitted = fitWindow ? fitWindow(kDesignSize)
                                   : TableWindowPreferences::fit(kDesignSize, TableWindowPreferences::desktopAvailable(),
                                                                 QSizeF(320, 350))
                                         .toSize();
    // Set before the resize, which Qt holds within these limits: stored bounds of 500 x 300 open
    // at 640 x 480.
    window->setMinimumSize(640, 480);
    window->setMaximumSize(10000, 10000);
    if (bounds) {
        window->resize(bounds->size().toSize());
        window->move(bounds->topLeft().toPoint());
    } else {
        window->resize(fitted);
        // Centres on the area free of panels: 1100 x 760 on a free 1920 x 1040 at the origin lands
        // at (410, 140).
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame(QPoint(), fitted);
            frame.moveCenter(screen->availableGeometry().center());
            window->move(frame.topLeft());
        }
    }
    // Only a real boolean counts; the text "true" or a 1 opens the window normally. The size and
    // place set above remain what a maximised window returns to.
    const QVariant maximized = payload.value(QStringLiteral("initial_maximized"));
    if (maximized.typeId() == QMetaType::Bool && maximized.toBool())
        window->showMaximized();
    else
        window->show();
    window->activateWindow();
}

bool ZuvChildWindowRoot::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window && event->type() == QEvent::Close) {
        // The close button never closes by itself: the placement may have to be stored first.
        event->ignore();
        // While a close is under way the event is still swallowed, but starts nothing. The
        // modifiers are captured now because the keys may be up by the time the queued call runs;
        // the call itself is dropped if the root is deleted first.
        if (!m_exiting && !m_closing) {
            ZuvNativePreview::captureCloseModifiers();
            QTimer::singleShot(0, this, [this] { handleCloseRequest(); });
        }
        return true;
    }
    // The application filter also sees events sent to objects that are not widgets, and to other
    // windows; neither counts here. Keys and clicks are only noted, and go on to their receiver.
    if (event->type() == QEvent::KeyPress) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == m_window) {
            AppSessionLifecycle::recordUserActivity();
            ZuvNativePreview::captureCloseModifiers();
        }
    } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::Wheel) {
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && widget->window() == m_window)
            AppSessionLifecycle::recordUserActivity();
    }
    return QWidget::eventFilter(watched, event);
}

void ZuvChildWindowRoot::handleCloseRequest()
{
    // A help editor filling the window decides first: its question, then its own close.
    if (ZuvHelpEditor* editor = ZuvHelpEditor::embeddedEditor()) {
        QCoro::Task<void> closing = editor->close();
        return;
    }
    auto running = closeNativePreview();
}

// Must run before saveOnExit, so that the zoom and fit on screen at closing replace those the
// window was opened with. It does nothing while no zoom is held or when the page is not a PDF.
void ZuvChildWindowRoot::takePdfView()
{
    if (!ZuvNativePreview::currentPdfZoom())
        return;
    if (auto* pdf = qobject_cast<ZuvPdfPage*>(m_home->page()))
        ZuvNativePreview::setCurrentPdfView(pdf->viewer()->scale(), pdf->viewer()->fitWholePage());
}

// remember overrides whether the placement is kept; left empty, it leaves that choice alone.
QCoro::Task<> ZuvChildWindowRoot::closeNativePreview(std::optional<bool> remember)
{
    if (m_exiting || m_closing)
        co_return;
    if (remember)
        ZuvNativePreview::setRememberPlacement(*remember);
    m_closing = true;
    // The root may be deleted while a wait below is pending, so the guard is checked before
    // members are touched again.
    QPointer<ZuvChildWindowRoot> guard(this);
    takePdfView();
    QString failure;
    try {
        QCoro::Task<> saving = ZuvNativePreview::saveOnExit(m_window);
        co_await saving;
    } catch (const AppError& error) {
        // Only the text is kept here, because C++ does not allow co_await inside a catch block;
        // the message is shown further down.
        failure = error.message();
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!guard)
        co_return;
    // A failed save keeps the window open. m_closing stays set until the message is dismissed, so
    // no second close starts behind it; after that the operator can try again.
    if (!failure.isEmpty()) {
        QCoro::Task<void> informing =
            ZuvConfirmDialog::inform(this, QStringLiteral("Položaj nije sačuvan: ") + failure, QStringLiteral("Položaj prozora"));
        co_await informing;
        if (guard)
            m_closing = false;
        co_return;
    }
    // Cleared only just before terminate, which sets m_exiting before its first wait, so no close
    // request can slip in between.
    m_closing = false;
    QCoro::Task<> ending = terminate();
    co_await ending;
}

QCoro::Task<> ZuvChildWindowRoot::terminate()
{
    if (m_exiting)
        co_return;
    // Never cleared again: the window's own close and the parent's request may both arrive here,
    // and the later one returns at once without waiting for the first. The watchdog is stopped
    // before the wait, so it does not go on running while the process ends.
    m_exiting = true;
    ZuvNativeWindows::stopWatchdog();
    QCoro::Task<> closing = AppSessionLifecycle::closeApplication(5s);
    co_await closing;
}

} // namespace zuv
