#include "ui/desktop/zuv_window_shadow.h"

#include <QEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace zuv {

namespace {

// The window's corner radius; the shadow's rings round off from it.
constexpr double kRadius = 6;
// The darkest the shadow gets, next to the window's edge.
constexpr int kDarkest = 70;

} // namespace

ZuvWindowShadow::ZuvWindowShadow(QWidget* window)
    : QWidget(window->parentWidget())
    , m_window(window)
{
    setObjectName(QStringLiteral("zuvWindowShadow:") + window->objectName());
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    m_animation = new QVariantAnimation(this);
    m_animation->setDuration(kAnimationMs);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        m_elevation = value.toDouble();
        follow();
        update();
    });
    window->installEventFilter(this);
    follow();
}

void ZuvWindowShadow::setElevation(double elevation, bool animate)
{
    m_animation->stop();
    if (!animate || !isVisible()) {
        m_elevation = elevation;
        follow();
        update();
        return;
    }
    m_animation->setStartValue(m_elevation);
    m_animation->setEndValue(elevation);
    m_animation->start();
}

void ZuvWindowShadow::setSuppressed(bool suppressed)
{
    m_suppressed = suppressed;
    follow();
}

int ZuvWindowShadow::reach() const
{
    return int(std::ceil(m_elevation));
}

int ZuvWindowShadow::drop() const
{
    return int(std::lround(m_elevation / 3));
}

bool ZuvWindowShadow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ZOrderChange:
            follow();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ZuvWindowShadow::follow()
{
    if (!m_window || m_suppressed || !m_window->isVisibleTo(parentWidget()) || reach() <= 0) {
        hide();
        return;
    }
    const int r = reach();
    setGeometry(m_window->geometry().adjusted(-r, -r + drop(), r, r + drop()));
    stackUnder(m_window);
    show();
}

void ZuvWindowShadow::paintEvent(QPaintEvent*)
{
    const int r = reach();
    if (r <= 0)
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Rings from the outside in, each a little darker: a soft edge that fades into the desktop.
    // Under the window itself it is darkest; the window covers that but for the strip it falls below.
    const QRectF window = QRectF(rect()).adjusted(r, r, -r, -r);
    for (int i = r; i >= 0; --i) {
        const double share = 1.0 - double(i) / (r + 1);
        painter.setBrush(QColor(0, 0, 0, int(std::lround(kDarkest * share * share / (r + 1) * 2))));
        painter.drawRoundedRect(window.adjusted(-i, -i, i, i), kRadius + i, kRadius + i);
    }
}

} // namespace zuv
