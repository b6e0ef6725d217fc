#pragma once

// Helpers shared by the desktop's widget tests: a shown top-level window, a session, the
// preferences in a temporary folder, and key and drag input sent to real widgets.

#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>
#include <memory>
#include <exception>
#include <optional>
#include <ostream>

#include <qcoro/qcorotask.h>

namespace zuv::test {

inline ZuvDesktopSession demoSession(const QString& oper = QStringLiteral("01"))
{
    ZuvDesktopSession session;
    session.masterServerUrl = QStringLiteral("https://central.example/");
    session.userId = QStringLiteral("00042");
    session.operId = oper;
    session.deviceId = QStringLiteral("DEV-1");
    session.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    session.firmId = QStringLiteral("7");
    session.posGod = QStringLiteral("2026");
    session.token = QStringLiteral("t0k3n");
    return session;
}

// Runs what was scheduled "after the frame".
inline void settle()
{
    for (int i = 0; i < 4; ++i)
        QCoreApplication::processEvents();
}

// Preferences and standard folders in a temporary folder for one test.
class TempFolders
{
public:
    TempFolders()
        : m_appData("APPDATA", m_dir.path() + QStringLiteral("/appdata"))
        , m_local("LOCALAPPDATA", m_dir.path() + QStringLiteral("/local"))
        , m_program("PROGRAMDATA", m_dir.path() + QStringLiteral("/program"))
    {}
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    ScopedEnv m_appData;
    ScopedEnv m_local;
    ScopedEnv m_program;
};

// A shown, active top-level window standing in for the main view.
inline std::unique_ptr<QWidget> shownWindow(const QSize& size = QSize(1100, 760))
{
    auto window = std::make_unique<QWidget>();
    window->resize(size);
    window->move(0, 0);
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window.get());
    (void)QTest::qWaitForWindowExposed(window.get());
    settle();
    return window;
}

inline void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
{
    QWidget* target = QApplication::focusWidget();
    if (!target)
        target = QApplication::activeWindow();
    QKeyEvent down(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(target, &down);
    QKeyEvent up(QEvent::KeyRelease, key, modifiers, QString(), autoRepeat);
    QApplication::sendEvent(QApplication::focusWidget() ? QApplication::focusWidget() : target, &up);
    settle();
}

inline void mouseTo(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
                    Qt::MouseButtons buttons, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QMouseEvent event(type, QPointF(local), QPointF(widget->mapToGlobal(local)), button, buttons, modifiers);
    QApplication::sendEvent(widget, &event);
}

// A left-button drag on a widget by a delta, as the pointer would make it.
inline void drag(QWidget* widget, const QPoint& delta, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    const QPoint start = widget->rect().center();
    mouseTo(widget, QEvent::MouseButtonPress, start, Qt::LeftButton, Qt::LeftButton, modifiers);
    mouseTo(widget, QEvent::MouseMove, start + delta, Qt::NoButton, Qt::LeftButton, modifiers);
    mouseTo(widget, QEvent::MouseButtonRelease, start + delta, Qt::LeftButton, Qt::NoButton, modifiers);
    settle();
}

inline void click(QWidget* widget, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    ZuvKeyboardState::ensureInstalled();
    const QPoint at = widget->rect().center();
    mouseTo(widget, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, modifiers);
    mouseTo(widget, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, modifiers);
    settle();
}

// Runs a task to its end on a local event loop and hands back its value or rethrows its failure
// (QCoro::waitFor does not come back from a task that failed before its first suspension).
template<typename T>
T runTask(QCoro::Task<T> task)
{
    QEventLoop loop;
    std::optional<T> value;
    std::exception_ptr failure;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            value = co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
    return std::move(*value);
}

inline void runTask(QCoro::Task<void> task)
{
    QEventLoop loop;
    std::exception_ptr failure;
    bool done = false;
    auto wrapper = [&]() -> QCoro::Task<void> {
        try {
            co_await std::move(task);
        } catch (...) {
            failure = std::current_exception();
        }
        done = true;
        loop.quit();
    };
    auto running = wrapper();
    if (!done)
        loop.exec();
    if (failure)
        std::rethrow_exception(failure);
}

template<typename Widget>
Widget* dialogContent(const QWidget* navigator)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(navigator);
    return surface ? qobject_cast<Widget*>(surface->content()) : nullptr;
}

} // namespace zuv::test

QT_BEGIN_NAMESPACE
inline void PrintTo(const QRectF& r, std::ostream* os)
{
    *os << "QRectF(" << r.x() << ", " << r.y() << ", " << r.width() << " x " << r.height() << ")";
}
inline void PrintTo(const QPointF& p, std::ostream* os) { *os << "QPointF(" << p.x() << ", " << p.y() << ")"; }
inline void PrintTo(const QRect& r, std::ostream* os) { PrintTo(QRectF(r), os); }
inline void PrintTo(const QSizeF& s, std::ostream* os) { *os << "QSizeF(" << s.width() << " x " << s.height() << ")"; }
QT_END_NAMESPACE
