#pragma once

#include <QPoint>
#include <QRect>
#include <QSize>
#include <QWidget>

namespace zuv::host {

inline constexpr int kMainWindowWidth = 1100;
inline constexpr int kMainWindowHeight = 760;
// The window class of every top-level window of the program, by which the main process finds the
// windows of its child processes.
inline constexpr char kWindowClass[] = "ZUV_HOST_WINDOW";

// The origin that centres a window in a work area, in signed arithmetic: a work area smaller than the
// window gives an origin before it, never a far-away one.
QPoint centeredOrigin(const QRect& workArea, const QSize& size);

// The one top-level window of a process. The application puts its root view in it as the content,
// which always fills the client area.
class HostWindow : public QWidget
{
    Q_OBJECT

public:
    explicit HostWindow(QWidget* parent = nullptr);

    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }

protected:
    void showEvent(QShowEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyTitleBarTheme();

    QWidget* m_content = nullptr;
};

} // namespace zuv::host
