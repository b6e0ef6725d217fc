#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;

namespace zuv {

class ZuvBusyIndicator;
class ZuvWindowNavigator;

// The first and only screen of a child-window process: it decodes the payload handed over at boot,
// shows that one PDF, document or help page, tells the main window it is ready, and ends the
// process (the close callback) when the page closes or cannot be shown.
class ZuvChildWindowHome : public QWidget
{
    Q_OBJECT

public:
    struct Hooks
    {
        std::optional<ZuvDesktopSession> session;
        std::function<void()> ready;
        // Pages of the neighbours; none means the kind cannot be shown in this build.
        std::function<QWidget*(const QVariantMap& payload, QWidget* parent)> documentPage;
        std::function<QWidget*(const QVariantMap& payload, bool editor, QWidget* parent)> helpPage;
        // Remembers, at every press, whether Ctrl (or Ctrl and Shift) is held for the close.
        std::function<void()> captureCloseModifiers;
    };

    ZuvChildWindowHome(QVariantMap payload, std::function<void()> close, Hooks hooks, QWidget* parent = nullptr);

    QString message() const;
    QWidget* page() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void open();
    void fail(const QString& message);

    QVariantMap m_payload;
    std::function<void()> m_close;
    Hooks m_hooks;
    QLabel* m_message = nullptr;
    ZuvBusyIndicator* m_busy = nullptr;
    ZuvWindowNavigator* m_navigator = nullptr;
    bool m_closed = false;
};

} // namespace zuv
