#pragma once

// The larger dialogs of the finance window in their movable, resizable frame: the content is
// built with a `done` callback that closes the dialog with its answer; a press beside it does not
// close it. Completes with the answer, or nothing when the dialog went away without one.

#include "app/desktop/zuv_native_preview.h"
#include "app/session/app_session.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QSizeF>

#include <functional>
#include <memory>
#include <optional>

namespace zuv {

template<typename Answer>
QCoro::Task<std::optional<Answer>> finShowResizable(QWidget* context, AppSession session, QString geometryId, QSizeF initialSize,
                                                    QSizeF minimumSize,
                                                    std::function<QWidget*(QWidget* parent, std::function<void(std::optional<Answer>)> done)> build)
{
    ZuvResizableDialogConfig config;
    config.session = zuvDesktopSession(session);
    config.geometryId = std::move(geometryId);
    config.initialSize = initialSize;
    config.minimumSize = minimumSize;
    auto answer = std::make_shared<std::optional<Answer>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [=](ZuvDialogSurface* s) {
            QPointer<ZuvDialogSurface> guard(s);
            return new ZuvResizableDialog(s, config, [=](QWidget* parent) {
                return build(parent, [guard, answer](std::optional<Answer> result) {
                    *answer = std::move(result);
                    if (guard)
                        guard->finish(answer->has_value());
                });
            });
        },
        ZuvDialogOptions{.barrierDismissible = false});
    co_await zuvDialogResult(surface);
    co_return *answer;
}

} // namespace zuv
