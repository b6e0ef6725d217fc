/*
 * Shows a turning circle in a button's icon while its work runs, then puts the button back as it
 * was. set() reaches the button's one child object through of(), and setBusy() saves the icon, the
 * enabled state and, when hidden, the label before changing them. A basic timer then advances
 * m_phase and repaints the icon, while the event filter stops and restarts that timer as the
 * button is hidden and shown. restore() writes the saved state back.
 */
#include "ui/widgets/zuv_button_busy.h"

#include "ui/widgets/zuv_busy_indicator.h"

#include <QAbstractButton>
#include <QEvent>
#include <QTimerEvent>

#include <cmath>

namespace zuv {

namespace {
const char* const kObjectName = "zuvButtonBusy";
} // namespace

ZuvButtonBusy::ZuvButtonBusy(QAbstractButton* button)
    : QObject(button)
    , m_button(button)
{
    setObjectName(QLatin1String(kObjectName));
    button->installEventFilter(this);
}

ZuvButtonBusy::~ZuvButtonBusy()
{
    if (m_busy)
        restore();
}

ZuvButtonBusy* ZuvButtonBusy::of(QAbstractButton* button)
{
    if (auto* existing = button->findChild<ZuvButtonBusy*>(QLatin1String(kObjectName), Qt::FindDirectChildrenOnly))
        return existing;
    return new ZuvButtonBusy(button);
}

void ZuvButtonBusy::set(QAbstractButton* button, bool busy, Label label)
{
    if (button)
        of(button)->setBusy(busy, label);
}

void ZuvButtonBusy::setBusy(bool busy, Label label)
{
    // A repeated call with the same state does nothing: a second setBusy(true) would otherwise
    // save the circle as the button's own icon and false as its enabled state.
    if (!m_button || busy == m_busy)
        return;
    m_busy = busy;
    if (busy) {
        m_icon = m_button->icon();
        m_wasEnabled = m_button->isEnabled();
        m_button->setEnabled(false);
        m_textHidden = label == Label::Hidden;
        if (m_textHidden) {
            // The label goes from sight only: a screen reader still hears what the button does.
            m_text = m_button->text();
            m_accessibleName = m_button->accessibleName();
            if (m_accessibleName.isEmpty())
                m_button->setAccessibleName(m_text);
            m_button->setText(QString());
        }
        // The first frame is painted here, as the timer brings the next one only after a tick.
        paintFrame();
    } else {
        restore();
    }
    updateTimer();
}

void ZuvButtonBusy::restore()
{
    if (!m_button)
        return;
    m_button->setIcon(m_icon);
    if (m_textHidden) {
        m_button->setText(m_text);
        m_button->setAccessibleName(m_accessibleName);
        m_textHidden = false;
    }
    m_button->setEnabled(m_wasEnabled);
}

bool ZuvButtonBusy::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button && (event->type() == QEvent::Show || event->type() == QEvent::Hide))
        updateTimer();
    return QObject::eventFilter(watched, event);
}

void ZuvButtonBusy::timerEvent(QTimerEvent* event)
{
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    // The phase wraps into 0 to 1: a step of 0.25 from 0.9 would give 0.15. It is not reset
    // between runs, so the next one goes on from here.
    m_phase = std::fmod(m_phase + ZuvBusyIndicator::kStep, 1.0);
    paintFrame();
}

void ZuvButtonBusy::paintFrame()
{
    const int side = m_button->iconSize().height();
    // The enabled palette's highlight: the button is disabled, the circle must still be seen.
    const QColor colour = m_button->palette().color(QPalette::Active, QPalette::Highlight);
    const QPixmap frame = ZuvBusyIndicator::circleFrame(side, m_phase, colour, m_button->devicePixelRatioF());
    QIcon icon;
    // Disabled is the mode the button draws it in while busy: the frame as it is, not greyed.
    icon.addPixmap(frame, QIcon::Disabled);
    icon.addPixmap(frame, QIcon::Normal);
    m_button->setIcon(icon);
}

void ZuvButtonBusy::updateTimer()
{
    if (m_busy && m_button && m_button->isVisible())
        m_timer.start(ZuvBusyIndicator::kTickMs, this);
    else
        m_timer.stop();
}

} // namespace zuv
