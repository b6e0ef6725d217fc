#pragma once

#include "app/desktop/zuv_native_preview.h"
#include "app/session/app_session.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_size.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QScrollArea>
#include <QSizeF>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>

namespace zuv {

// A content that scrolls what it must itself (tables, tabs) and keeps its own buttons in view:
// the frame's scroll around it stays off, else a stale scrollbar would cut the bottom row.
inline void zevaFitContent(ZuvResizableAlertDialog* dialog)
{
    if (auto* scroll = dialog->findChild<QScrollArea*>(QStringLiteral("zuvAlertContentScroll"))) {
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

// How a picker's frame is shown: its title, the id its size and place are remembered under, and
// the size of its content at first.
struct ZevaPickerFrame
{
    QString title;
    QString geometryId;
    QSizeF contentSize;
};

// A picker of the editor shown in its movable, resizable frame; the picker ends it through its
// onFinished with a result or none, which the task completes with.
template <typename Result, typename Picker>
QCoro::Task<std::optional<Result>> zevaShowPicker(QWidget* context, AppSession session, ZevaPickerFrame frame, std::function<Picker*()> make)
{
    auto chosen = std::make_shared<std::optional<Result>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [session, frame, make, chosen](ZuvDialogSurface* parent) -> QWidget* {
        Picker* picker = make();
        QPointer<ZuvDialogSurface> owner(parent);
        picker->onFinished = [owner, chosen](std::optional<Result> result) {
            *chosen = std::move(result);
            if (owner)
                owner->finish(chosen->has_value());
        };
        ZuvResizableAlertConfig config;
        config.session = zuvDesktopSession(session);
        config.geometryId = frame.geometryId;
        config.title = frame.title;
        // A frame without a height takes the content's own, its buttons included: it adds no
        // row of actions, which would stand empty above them.
        QSizeF content = frame.contentSize;
        const bool ownHeight = content.height() <= 0;
        if (ownHeight)
            content.setHeight(picker->sizeHint().height());
        config.size = content + zuvAlertFrameAllowance(!ownHeight);
        auto* dialog = new ZuvResizableAlertDialog(parent, config, picker);
        zevaFitContent(dialog);
        return dialog;
    });
    co_await zuvDialogResult(surface);
    co_return *chosen;
}

// The same in the plain dialog, for the fiscal receipt's scanner and lists, which keep no geometry:
// the dialog `size` large (the responsive size on small screens), and in a smaller window no larger
// than the surface leaves (40 on each side); the picker fills it.
template <typename Result, typename Picker>
QCoro::Task<std::optional<Result>> zevaShowPicker(QWidget* context, QString title, std::function<Picker*()> make, QSize size)
{
    const QWidget* window = context ? context->window() : nullptr;
    const QSize room = window ? window->size() - QSize(80, 80) : size;
    const QSize shown(std::min(int(responsiveDialogWidth(context, size.width())), room.width()),
                      std::min(int(responsiveDialogHeight(context, size.height())), room.height()));
    auto chosen = std::make_shared<std::optional<Result>>();
    QPointer<ZuvDialogSurface> surface = showZuvDialog(context, [title, make, chosen, shown](ZuvDialogSurface*) -> QWidget* {
        Picker* picker = make();
        auto* dialog = new ZuvConfirmDialog();
        dialog->setTitle(title);
        dialog->setContent(picker);
        dialog->setMaximumDialogWidth(shown.width());
        dialog->setFixedSize(shown);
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
