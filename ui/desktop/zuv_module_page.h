#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QString>
#include <functional>

class QWidget;

namespace zuv {

// Opens a module's page (a report list, a card) from another screen: inside the desktop as another
// inner window placed relative to the caller's window, outside it as a large resizable dialog
// anchored to the caller. `id` is the page id (the dialog's geometry id); `workspaceId` the inner
// window's id when it differs. onClosed runs after the page has closed.
struct ZuvModulePageOptions
{
    std::function<void()> onClosed;
    QString title;
    QString workspaceId;
};

void showZuvModulePage(QWidget* context, std::function<QWidget*(QWidget* parent)> page, const QString& id,
                       const ZuvDesktopSession& session, const ZuvModulePageOptions& options = {});

} // namespace zuv
