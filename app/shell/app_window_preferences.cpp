/*
 * Reads and stores the operator's default window size as two numeric preferences, and moves a
 * given window between the compact size, the maximised state and the rectangle it had before. A
 * size for the selector goes through compactSelectorSize and is published as the desired desktop
 * size before a window is touched, so it changes even when there is none. keep takes a snapshot
 * before an action and one of the two putBack functions uses it afterwards. leaveMaximized
 * precedes the resizing, because it also replaces the window's size limits.
 */
#include "app/shell/app_window_preferences.h"

#include "app/shell/app_display_scale.h"
#include "ui/desktop/zuv_preferences.h"
#include "ui/desktop/zuv_services.h"

#include <QGuiApplication>
#include <QScreen>

namespace zuv {

namespace {

const QString kWidth = QStringLiteral("app_default_window_width");
const QString kHeight = QStringLiteral("app_default_window_height");

} // namespace

QWidget* AppWindowPreferences::windowOf(const QObject* asking)
{
    const AppMainWindow* main = ZuvServices::find<AppMainWindow>(asking);
    return main ? main->window.data() : nullptr;
}

QWidget* AppWindowPreferences::requireWindowOf(const QObject* asking, QString* failure)
{
    if (QWidget* w = windowOf(asking))
        return w;
    const QString text = ZuvServices::missing(asking, QStringLiteral("Glavni prozor")).message();
    if (failure)
        *failure = text;
    return nullptr;
}

// Both numbers must be present and reach the minimum, otherwise there is no default: a stored 700
// x 599 gives nullopt, not a height raised to 600.
std::optional<QSize> AppWindowPreferences::loadDefaultSize()
{
    const std::optional<double> w = ZuvPreferences::number(kWidth);
    const std::optional<double> h = ZuvPreferences::number(kHeight);
    if (!w || !h || *w < kMinimumSize.width() || *h < kMinimumSize.height())
        return std::nullopt;
    return QSize(int(*w), int(*h));
}

// Each side is capped separately and never raised: 1400 x 650 becomes 820 x 650 before
// zuvFitWindow.
QSize AppWindowPreferences::compactSelectorSize(std::optional<QSize> size)
{
    const int w = size ? qMin(kCompactSize.width(), size->width()) : kCompactSize.width();
    const int h = size ? qMin(kCompactSize.height(), size->height()) : kCompactSize.height();
    return zuvFitWindow(QSize(w, h));
}

void AppWindowPreferences::leaveMaximized(QWidget* w, const QSize& minimum)
{
    if (w->isMaximized() || w->isFullScreen())
        w->showNormal();
    w->setMaximumSize(kMaximumSize);
    w->setMinimumSize(minimum);
}

void AppWindowPreferences::centre(QWidget* w)
{
    const QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    w->move(area.center() - QPoint(w->width() / 2, w->height() / 2));
}

QRect AppWindowPreferences::applyDefaultOrKeepCurrent(QWidget* w)
{
    const QSize size = compactSelectorSize(loadDefaultSize());
    zuvDesiredDesktopWindowSize().setValue(size);
    if (!w)
        return {};
    leaveMaximized(w);
    w->resize(size);
    centre(w);
    return w->geometry();
}

void AppWindowPreferences::restoreBounds(QWidget* w, std::optional<QRect> rect)
{
    // An empty rectangle at the origin, such as QRect(), counts as nothing remembered.
    if (!rect || (rect->isEmpty() && rect->topLeft() == QPoint(0, 0)))
        return;
    const QSize size = compactSelectorSize(rect->size());
    zuvDesiredDesktopWindowSize().setValue(size);
    if (!w)
        return;
    leaveMaximized(w);
    w->setGeometry(QRect(rect->topLeft(), size));
}

bool AppWindowPreferences::saveCurrentSize(QWidget* w)
{
    if (!w)
        return false;
    return ZuvPreferences::setValue(kWidth, double(w->width())) && ZuvPreferences::setValue(kHeight, double(w->height()));
}

bool AppWindowPreferences::resetDefaultSize(QWidget* w)
{
    // The window is reset whether or not the removal worked; the result speaks of the store alone.
    const bool removed = ZuvPreferences::remove({kWidth, kHeight});
    if (w) {
        leaveMaximized(w);
        w->resize(kResetSize);
        centre(w);
    }
    return removed;
}

AppWindowPreferences::Kept AppWindowPreferences::keep(QWidget* w)
{
    Kept kept;
    kept.desired = zuvDesiredDesktopWindowSize().value();
    if (w) {
        // A maximised window's geometry is the maximised one, so the rectangle it would return to
        // is kept.
        kept.rect = w->isMaximized() ? w->normalGeometry() : w->geometry();
        kept.maximized = w->isMaximized();
    }
    return kept;
}

void AppWindowPreferences::putBackAfterMaximized(QWidget* w, const Kept& kept)
{
    if (!w)
        return;
    if (kept.maximized) {
        if (!w->isMaximized())
            w->showMaximized();
        return;
    }
    leaveMaximized(w);
    w->setGeometry(kept.rect);
}

void AppWindowPreferences::putBackAfterKeeping(QWidget* w, const Kept& kept)
{
    // Restored first and without a window too, as the action may have changed it or closed the
    // window.
    zuvDesiredDesktopWindowSize().setValue(kept.desired);
    if (!w)
        return;
    if (!kept.maximized) {
        // Returning before leaveMaximized spares an untouched window its own size limits.
        if (!w->isMaximized() && w->geometry() == kept.rect)
            return;
        leaveMaximized(w, zuvFitWindow(kMinimumSize));
        w->setGeometry(kept.rect);
    } else if (!w->isMaximized()) {
        w->showMaximized();
    }
}

} // namespace zuv
