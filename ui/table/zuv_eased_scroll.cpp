/*
 * Scrolls a bar to a row by a short animation that belongs to the bar and is found again by its
 * object name, so no other record of it is kept.
 */
#include "ui/table/zuv_eased_scroll.h"

#include <QPropertyAnimation>
#include <QScrollBar>

#include <algorithm>

namespace zuv {

QPropertyAnimation* ZuvEasedScroll::of(QScrollBar* bar)
{
    auto* glide = bar->findChild<QPropertyAnimation*>(QStringLiteral("zuvEasedScroll"), Qt::FindDirectChildrenOnly);
    if (!glide) {
        glide = new QPropertyAnimation(bar, "value", bar);
        glide->setObjectName(QStringLiteral("zuvEasedScroll"));
        glide->setDuration(kDuration);
        glide->setEasingCurve(QEasingCurve::OutCubic);
    }
    return glide;
}

int ZuvEasedScroll::destination(QScrollBar* bar)
{
    auto* glide = bar->findChild<QPropertyAnimation*>(QStringLiteral("zuvEasedScroll"), Qt::FindDirectChildrenOnly);
    return glide && glide->state() == QAbstractAnimation::Running ? glide->endValue().toInt() : bar->value();
}

void ZuvEasedScroll::reveal(QScrollBar* bar, int top, int extent, int view, bool eased)
{
    if (!bar)
        return;
    // Measured from the end of a running glide: with a view of 100 heading for 40, a row at 130 of
    // height 20 ends at 150, past 140, so the target becomes 50.
    const int now = destination(bar);
    int target = now;
    if (top < now)
        target = top;
    else if (top + extent > now + view)
        target = top + extent - view;
    target = std::clamp(target, bar->minimum(), bar->maximum());
    if (target == now)
        return;
    // A jump looks up an existing glide without making one. It must be stopped first, or it would
    // overwrite the value set below.
    auto* glide = eased ? of(bar) : bar->findChild<QPropertyAnimation*>(QStringLiteral("zuvEasedScroll"), Qt::FindDirectChildrenOnly);
    if (glide)
        glide->stop();
    if (!eased) {
        bar->setValue(target);
        return;
    }
    glide->setStartValue(bar->value());
    glide->setEndValue(target);
    glide->start();
}

} // namespace zuv
