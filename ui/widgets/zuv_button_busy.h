#pragma once

#include <QBasicTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>

class QAbstractButton;

namespace zuv {

// A button busy with its work: disabled, a spinning circle in place of its icon, its text kept.
// One per button, a child of it; the button gets back its icon and enabled state when the work
// ends (setBusy(false) or the object's end). The circle turns only while the button is shown.
class ZuvButtonBusy : public QObject
{
    Q_OBJECT

public:
    explicit ZuvButtonBusy(QAbstractButton* button);
    ~ZuvButtonBusy() override;

    // The button's busy object, made on first use.
    static ZuvButtonBusy* of(QAbstractButton* button);
    // Shorthand: of(button)->setBusy(busy).
    static void set(QAbstractButton* button, bool busy);

    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    bool isAnimating() const { return m_timer.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void paintFrame();
    void updateTimer();
    void restore();

    QPointer<QAbstractButton> m_button;
    bool m_busy = false;
    QIcon m_icon;
    bool m_wasEnabled = true;
    qreal m_phase = 0;
    QBasicTimer m_timer;
};

} // namespace zuv
