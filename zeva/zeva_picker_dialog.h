#pragma once

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace zuv {

// A picker of the editor shown in the program's dialog under a title; the picker ends it through
// its onFinished with a result or none, which the task completes with.
template <typename Result, typename Picker>
QCoro::Task<std::optional<Result>> zevaShowPicker(QWidget* context, QString title, std::function<Picker*()> make)
{
    auto chosen = std::make_shared<std::optional<Result>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [title, make, chosen](ZuvDialogSurface*) -> QWidget* {
        Picker* picker = make();
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        dialog->setContent(picker);
        dialog->setMaximumDialogWidth(1100);
        picker->onFinished = [dialog, chosen](std::optional<Result> result) {
            *chosen = std::move(result);
            dialog->closeWith(chosen->has_value());
        };
        return dialog;
    });
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

} // namespace zuv
