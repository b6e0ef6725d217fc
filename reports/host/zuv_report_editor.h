#pragma once

#include "reports/host/zuv_apl_local.h"

#include <QJsonObject>
#include <functional>

namespace zuv {

// A call of the server's editor API: a route ("check") and fields, the reply object out.
using ZuvEditorCall = std::function<QJsonObject(const QString& route, const QJsonObject& fields)>;

// The report editor's open, save and create over the local program folder: files found firm,
// user, shared; saves checked by the server, guarded by the revisions the editor opened, by a lock
// and by a second look under it; the previous content kept as a backup (the newest ten per
// program) and the new one written through a temporary file renamed over the old one.
QJsonObject zuvReportEditor(ZuvAplLocal& apl, const QString& action, const QJsonObject& body, const ZuvEditorCall& server,
                            const QJsonObject& access);

// Backups kept per program file.
constexpr int kZuvEditorBackups = 10;

} // namespace zuv
