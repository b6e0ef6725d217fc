#include "reports/editor/zuv_report_window_frame.h"

#include "ui/desktop/zuv_parent_dialog.h"

#include <QDialog>
#include <QPointer>

namespace zuv {

namespace {

// The window decides whether it closes: the frame itself never lets go, it finishes when the
// window has finished.
QCoro::Task<bool> closeThroughWindow(QPointer<QDialog> window)
{
    if (window)
        window->reject();
    co_return false;
}

} // namespace

ZuvDialogSurface* showZuvReportWindowFrame(QWidget* context, const ZuvResizableDialogConfig& config,
                                           const std::optional<QString>& helpId,
                                           const std::function<QDialog*(QWidget* box)>& build)
{
    QPointer<QDialog> window;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.useRootNavigator = true;
    options.constrainToParent = false;
    options.helpId = helpId;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            return new ZuvResizableDialog(parent, config, [&](QWidget* box) {
                window = build(box);
                window->setWindowFlags(Qt::Widget);
                // The frame holds the smallest size; the window takes what the frame gives it.
                window->setMinimumSize(0, 0);
                return window.data();
            });
        },
        options);
    if (!surface || !window)
        return surface;
    surface->setCloseGuard([window] { return closeThroughWindow(window); });
    QObject::connect(window, &QDialog::finished, surface, [surface] {
        if (surface)
            surface->finish();
    });
    return surface;
}

} // namespace zuv
