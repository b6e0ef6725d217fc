#pragma once

// Where the VAT page's calculation and prints find the firm's programs and SYS files.

#include "app/session/app_session.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace zuv {

class ZuvSources;
struct ZuvSignedAssets;

// Where a calculation finds the firm's programs and the SYS files; each called on a worker.
struct PdvPageEnvironment
{
    std::function<std::shared_ptr<ZuvSources>(const AppSession&)> programs;
    std::function<QByteArray(const AppSession&, const QString& name)> readSystem;
    // The recapitulation's program folder, SYS folder and signed store (none: the folders).
    std::function<QString()> aplFolder;
    std::function<QString()> sysFolder;
    std::function<std::shared_ptr<const ZuvSignedAssets>(const AppSession&)> assets;
    // Empty: <user data>/ZUVWEB/pdv_drafts.
    QString draftFolder;
};

} // namespace zuv
