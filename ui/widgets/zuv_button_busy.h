#pragma once

#include <QBasicTimer>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class QAbstractButton;

namespace zuv {

// A button busy with its work: disabled, a spinning circle in place of its icon, its text kept
// (or, with Label::Hidden, the circle alone in place of its label). One per button, a child of it;
// the button gets back its icon, label and enabled state when the work ends (setBusy(false) or the
// object's end). The circle turns only while the button is shown.
class ZuvButtonBusy : public QObject
{
    Q_OBJECT

public:
    // Whether the label stays beside the circle or gives the circle its place.
    enum class Label { Kept, Hidden };

    explicit ZuvButtonBusy(QAbstractButton* button);
    ~ZuvButtonBusy() override;

    // The button's busy object, made on first use.
    static ZuvButtonBusy* of(QAbstractButton* button);
    // Shorthand: of(button)->setBusy(busy, label).
    static void set(QAbstractButton* button, bool busy, Label label = Label::Kept);

    // The label is given back as it stood when the work began.
    void setBusy(bool busy, Label label = Label::Kept);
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
    QString m_text;
    QString m_accessibleName;
    bool m_textHidden = false;
    bool m_wasEnabled = true;
    qreal m_phase = 0;
    QBasicTimer m_timer;
};

} // namespace zuv
