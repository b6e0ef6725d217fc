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

// What a save does after the server took it: brings the local asset copies in step.
using ZuvIniAssetRefresh = std::function<QCoro::Task<void>(const AppSession& session)>;

// Completes when the dialog is closed. refresh: the asset refresh of a save; when none is given,
// the firm's assets from the master server through the synchronisation of the context's window
// (assets::ZuvAssetSyncService), and a save in a window given none says it is missing.
QCoro::Task<void> showZuvIniEditor(QWidget* context, AppSession session, ZuvIniAssetRefresh refresh = {});

} // namespace zuv::admin
