#include "host/host_window.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

#ifdef Q_OS_WIN
#include <dwmapi.h>
#include <windows.h>
#endif

namespace zuv::host {

QPoint centeredOrigin(const QRect& workArea, const QSize& size)
{
    // Integer division truncates towards zero, as the native host does.
    const int x = workArea.left() + (workArea.width() - size.width()) / 2;
    const int y = workArea.top() + (workArea.height() - size.height()) / 2;
    return {x, y};
}

HostWindow::HostWindow(QWidget* parent)
    : QWidget(parent)
{
    setWindowTitle(QStringLiteral("ZUV eOtpremnice"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const QSize size(kMainWindowWidth, kMainWindowHeight);
    resize(size);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(centeredOrigin(screen->availableGeometry(), size));
}

void HostWindow::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content) {
        layout()->removeWidget(m_content);
        m_content->deleteLater();
    }
    m_content = content;
    if (m_content) {
        layout()->addWidget(m_content);
        m_content->setFocus();
    }
}

void HostWindow::showEvent(QShowEvent* event)
{
    applyTitleBarTheme();
    QWidget::showEvent(event);
}

bool HostWindow::event(QEvent* event)
{
    if (event->type() == QEvent::ThemeChange || event->type() == QEvent::ApplicationPaletteChange)
        applyTitleBarTheme();
    // Back from another window (help, a preview) the keys go where they were, a field of a dialog
    // among them; only a window whose keys were nowhere gives them to its content.
    if (event->type() == QEvent::WindowActivate && m_content) {
        const QWidget* last = focusWidget();
        if (!last || !last->isVisible() || !last->isEnabled())
            m_content->setFocus();
    }
    return QWidget::event(event);
}

void HostWindow::applyTitleBarTheme()
{
#ifdef Q_OS_WIN
    DWORD light = 1;
    DWORD size = sizeof(light);
    if (RegGetValueW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                     L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size) != ERROR_SUCCESS)
        return; // the title bar keeps the system default
    const BOOL dark = light == 0 ? TRUE : FALSE;
    DwmSetWindowAttribute(reinterpret_cast<HWND>(winId()), 20 /* immersive dark mode */, &dark, sizeof(dark));
#endif
}

} // namespace zuv::host
