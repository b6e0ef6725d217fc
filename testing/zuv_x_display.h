#pragma once

// A real X display for the tests that must see what a window system shows (dialogs that draw,
// windows that fit the screen): a private Xvfb with a window manager, started before the
// application object exists. Without Xvfb or a window manager the display stays off and says why,
// and the tests skip with that text.

#include <QImage>
#include <QRect>
#include <QString>

#include <memory>

class QProcess;
class QWidget;

namespace zuv::test {

class ZuvXDisplay
{
public:
    // Starts Xvfb (screen `size`, 24 bits) and the first window manager found of openbox, fluxbox,
    // icewm, xfwm4 and twm, and points DISPLAY at it.
    static ZuvXDisplay& start(const QSize& size = QSize(1366, 768));
    static ZuvXDisplay& instance();
    ~ZuvXDisplay();

    bool isUp() const { return m_up; }
    // Why the display is not up, as a test's skip message.
    QString unavailable() const { return m_unavailable; }
    QString windowManager() const { return m_windowManager; }

    // What the X server shows of the screen (the root window), in screen pixels.
    static QImage screen();
    // The widget's frame as the window system placed it, cut from the screen.
    static QImage shown(const QWidget* window);
    // The share of the image's pixels that are black or nearly so (a window that never drew).
    static double blackShare(const QImage& image);

private:
    ZuvXDisplay() = default;
    bool startServer(const QSize& size);
    bool startWindowManager();

    bool m_up = false;
    QString m_unavailable;
    QString m_windowManager;
    std::unique_ptr<QProcess> m_server;
    std::unique_ptr<QProcess> m_manager;
};

// The main of an X test program: the display first, then the application on the xcb platform
// (offscreen when the display could not start, where every test skips).
int runXDisplayTests(int argc, char** argv);

} // namespace zuv::test
