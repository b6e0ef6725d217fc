/*
 * Frames one inner window and turns what the user does to it into signals, so the code connected
 * to them decides what happens to the window. State comes back in through setActive, setMaximized
 * and setControlsEnabled.
 */
#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QFrame>
#include <QPointF>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

namespace zuv {

class ZuvWindowNavigator;
class ZuvWindowShadow;

// The frame of one inner window: title bar, title controls, resize handles and the window's own
// route stack.
class ZuvInnerWindowFrame : public QFrame
{
    Q_OBJECT

public:
    ZuvInnerWindowFrame(const QString& id, const QString& title, bool canMaximize, const ZuvDesktopSession& session,
                        QWidget* parent);
    ~ZuvInnerWindowFrame() override;

    ZuvWindowNavigator* navigator() const { return m_navigator; }
    // Typed as a plain QLabel, but the object is a ZuvElidedLabel: code that needs isCut or
    // shownText has to qobject_cast it.
    QLabel* titleLabel() const { return m_title; }
    QWidget* titleBar() const { return m_titleBar; }
    void setActive(bool active);
    void setMaximized(bool maximized);
    void setControlsEnabled(bool enabled);

signals:
    void moveRequested(const QPointF& delta);
    // Carries a change and not a new rectangle, as moveRequested does, so the receiver applies it
    // to the geometry it knows.
    void resizeRequested(const QPointF& delta, int sx, int sy);
    void minimizeRequested();
    void maximizeRequested();
    void closeRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutHandles();

    QString m_id;
    QWidget* m_titleBar = nullptr;
    QLabel* m_title = nullptr;
    QPushButton* m_min = nullptr;
    QPushButton* m_max = nullptr;
    QPushButton* m_close = nullptr;
    ZuvWindowNavigator* m_navigator = nullptr;
    // Deeper for the active window: 12 px, else 3.
    QPointer<ZuvWindowShadow> m_shadow;
    bool m_active = false;
    bool m_maximized = false;
};

} // namespace zuv
