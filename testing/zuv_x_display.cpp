/*
 * Starts an Xvfb server and a window manager on it, so that tests can show real X windows and grab
 * what is on the screen. The order is fixed: the server sets DISPLAY, the manager and the probes
 * connect through it, and only then does runXDisplayTests create the QApplication, which reads the
 * platform choice. One display object serves the whole process, and a failed start is remembered
 * rather than tried again. When either step fails, m_unavailable holds the reason. The probes talk
 * to the server over XCB connections of their own, since Qt is not yet running at that point.
 */
#include "testing/zuv_x_display.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>
#include <gmock/gmock.h>

#include <algorithm>
#include <unistd.h>
#include <xcb/xcb.h>

namespace zuv::test {

namespace {

// Returns a reference to the pointer, so start() can assign it; null means no start has been
// tried.
ZuvXDisplay*& current()
{
    static ZuvXDisplay* display = nullptr;
    return display;
}

// True once a window manager has announced itself on the root window (the EWMH check window);
// twm never does, so for it the first managed window is what tells.
bool managerAnnounced()
{
    // A null name makes XCB read DISPLAY, so startServer must have set it.
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // xcb_connect returns an object even on failure, and that object still has to be disconnected.
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const char name[] = "_NET_SUPPORTING_WM_CHECK";
    // The 1 asks for the atom only if it already exists, so looking does not create it; sizeof
    // name - 1 leaves out the terminating zero.
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, sizeof name - 1, name), nullptr);
    bool announced = false;
    if (atom && atom->atom != XCB_ATOM_NONE) {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr);
        // One window id is a 32-bit item, 4 bytes; a property that is not set has length 0.
        announced = reply && xcb_get_property_value_length(reply) == 4;
        free(reply);
    }
    free(atom);
    xcb_disconnect(c);
    return announced;
}

// True once the window manager manages new windows: it takes a mapped probe window into its own
// frame (reparents it). A manager that has announced itself may still be starting, and a window
// mapped then is never shown.
bool managerManages(int milliseconds)
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t probe = xcb_generate_id(c);
    // Without this mask the server would not report the reparenting to this connection.
    const uint32_t events = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, probe, screen->root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen->root_visual, XCB_CW_EVENT_MASK, &events);
    xcb_map_window(c, probe);
    // XCB buffers requests, so without the flush the server might not see the probe while the loop
    // below polls.
    xcb_flush(c);
    bool managed = false;
    const QDeadlineTimer deadline(milliseconds);
    while (!managed && !deadline.hasExpired() && !xcb_connection_has_error(c)) {
        // Polling does not block, so the deadline is checked even when no event arrives.
        xcb_generic_event_t* event = xcb_poll_for_event(c);
        if (!event) {
            QThread::msleep(20); // the pause between two looks at the X events: the loop waits for the frame itself
            continue;
        }
        // The top bit marks events sent by another client and is masked off before comparing.
        // Other events, such as the probe being mapped, are freed and the loop goes on.
        managed = (event->response_type & ~0x80) == XCB_REPARENT_NOTIFY;
        free(event);
    }
    xcb_destroy_window(c, probe);
    xcb_flush(c);
    xcb_disconnect(c);
    return managed;
}

} // namespace

// The size counts only in the first call; later calls return the same display whatever they ask
// for.
ZuvXDisplay& ZuvXDisplay::start(const QSize& size)
{
    static ZuvXDisplay display;
    if (current())
        return display;
    // Set before anything is started, so a failed attempt also counts as made and instance() does
    // not repeat it.
    current() = &display;
    // The manager inherits DISPLAY from this process, so it can start only after the server has.
    if (display.startServer(size))
        display.m_up = display.startWindowManager();
    return display;
}

ZuvXDisplay& ZuvXDisplay::instance()
{
    return current() ? *current() : start();
}

ZuvXDisplay::~ZuvXDisplay()
{
    // The manager goes first because it is a client of the server. Each process gets 3 seconds to
    // end by itself before it is killed.
    for (QProcess* p : {m_manager.get(), m_server.get()}) {
        if (p && p->state() != QProcess::NotRunning) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(1000);
        }
    }
}

bool ZuvXDisplay::startServer(const QSize& size)
{
    const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
    if (xvfb.isEmpty()) {
        m_unavailable = QStringLiteral("Xvfb is not installed (package xvfb, scripts/packages.txt): no X display");
        return false;
    }
    int fds[2];
    // A plain pipe is inherited across exec, which lets Xvfb write to the descriptor number passed
    // on its command line.
    if (pipe(fds) != 0) {
        m_unavailable = QStringLiteral("no pipe for Xvfb's display number");
        return false;
    }
    m_server = std::make_unique<QProcess>();
    m_server->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Xvfb writes the display it chose to the descriptor, so no number is guessed.
    m_server->start(xvfb, {QStringLiteral("-displayfd"), QString::number(fds[1]), QStringLiteral("-nolisten"),
                           QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
                           QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height())});
    ::close(fds[1]);
    char buffer[16] = {};
    // Blocks until Xvfb reports its number. This process has closed its own writing end, so if
    // Xvfb exits without writing, read returns 0 instead of waiting forever.
    const ssize_t n = read(fds[0], buffer, sizeof buffer - 1);
    ::close(fds[0]);
    if (n <= 0) {
        m_unavailable = QStringLiteral("Xvfb did not start");
        return false;
    }
    // Xvfb writes the number and a newline: "99" and its line end become ":99".
    qputenv("DISPLAY", QByteArray(":") + QByteArray(buffer, int(n)).trimmed());
    return true;
}

bool ZuvXDisplay::startWindowManager()
{
    static const QStringList managers{QStringLiteral("openbox"), QStringLiteral("fluxbox"), QStringLiteral("icewm"),
                                      QStringLiteral("xfwm4"), QStringLiteral("twm")};
    // Tried in this order; a manager that is not installed or does not start is passed over for
    // the next.
    for (const QString& name : managers) {
        const QString program = QStandardPaths::findExecutable(name);
        if (program.isEmpty())
            continue;
        m_manager = std::make_unique<QProcess>();
        m_manager->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_manager->start(program, {});
        if (!m_manager->waitForStarted(5000))
            continue;
        m_windowManager = name;
        // The window manager takes the root window shortly after it starts.
        const QDeadlineTimer deadline(10000);
        // twm is not waited for here. The probe that follows gets what is left of the 10 seconds
        // but at least 2: if the announcement takes 9 seconds, the probe still has 2. Its answer
        // does not change the result.
        while (!deadline.hasExpired() && !managerAnnounced() && name != QLatin1String("twm"))
            QThread::msleep(50); // the pause between two looks at the root window: the loop waits for the manager itself
        (void)managerManages(int(std::max<qint64>(deadline.remainingTime(), 2000)));
        return true;
    }
    // Also reached when managers were found but none could be started.
    m_unavailable = QStringLiteral("no window manager installed (openbox, scripts/packages.txt): no real X display");
    return false;
}

QImage ZuvXDisplay::screen()
{
    // Null without a running QGuiApplication. Window 0 stands for the whole screen, so whatever
    // covers a window is in the picture too.
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->grabWindow(0).toImage() : QImage();
}

QImage ZuvXDisplay::shown(const QWidget* window)
{
    const QImage whole = screen();
    const qreal ratio = whole.isNull() ? 1.0 : whole.devicePixelRatio();
    // geometry() leaves out the manager's frame and is in screen coordinates only for a top-level
    // window, so pass one of those. It is logical, hence the scaling to the grab's pixels.
    const QRect frame = window->geometry();
    const QRect pixels(QPoint(int(frame.x() * ratio), int(frame.y() * ratio)),
                       QSize(int(frame.width() * ratio), int(frame.height() * ratio)));
    // Clipped to the screen: at ratio 1, a window 100 wide at x=-10 gives a picture 90 wide.
    return whole.copy(pixels.intersected(whole.rect()));
}

double ZuvXDisplay::blackShare(const QImage& image)
{
    // No picture counts as all black, so a failed grab cannot pass for a painted window.
    if (image.isNull() || image.width() == 0 || image.height() == 0)
        return 1.0;
    // This format has 32 bits per pixel, which is what allows a scan line to be read as QRgb
    // below.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    qint64 black = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x)
            black += qRed(line[x]) < 16 && qGreen(line[x]) < 16 && qBlue(line[x]) < 16;
    }
    // The product is taken in double, so a large picture cannot overflow int.
    return double(black) / (double(rgb.width()) * rgb.height());
}

int runXDisplayTests(int argc, char** argv)
{
    // Must come before the QApplication, which connects to DISPLAY as it is constructed. Without a
    // display the tests still run, on the offscreen platform.
    ZuvXDisplay& display = ZuvXDisplay::start();
    qputenv("QT_QPA_PLATFORM", display.isUp() ? "xcb" : "offscreen");
    qputenv("ZUV_CREDENTIAL_STORE", "file");
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("ZUVWEB-test"));
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}

} // namespace zuv::test
