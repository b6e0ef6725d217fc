#pragma once

// "Podešavanje ZUV.INI": the database owner's ZUV.INI settings, shared by all his firms, edited
// on the work server (ZuvIniRepository): one field per entry by its type, the table of document
// names and their one-character codes, reload, reset to the base values and save. An operator
// without the write right sees it read-only.

#include "app/session/app_session.h"

#include <QWidget>

#include <qcoro/qcorotask.h>

#include <functional>

namespace zuv::admin {

// Completes when the dialog is closed.
QCoro::Task<void> showZuvIniEditor(QWidget* context, AppSession session);

// What a save does after the server took it: brings the local asset copies in step (the shell's
// asset refresh unless a test puts its own).
using ZuvIniAssetRefresh = std::function<QCoro::Task<void>(const AppSession& session)>;
void setZuvIniAssetRefresh(ZuvIniAssetRefresh refresh);

} // namespace zuv::admin
