#pragma once

#include "app/session/app_session.h"
#include "app/session/user_firm.h"
#include "app/session/zuv_device_config.h"
#include "app/session/zuv_remote_support.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>

class QWidget;

namespace zuv {

// What the login screen uses of the parts of the program it does not link: the signed files, the
// local database, the tools, the settings entries of other modules. The program builds one set
// when it starts and hands it to every login screen it makes; each test builds its own.
//
// The services the login's road needs fail loudly when they were not given (ZuvMissingService,
// shown as the screen's failure); the entries of "Podešavanja" and "Alati" that were not given
// stay disabled, as an entry this version does not offer.
struct LoginServices
{
    // The signed files of a login (the common tree, once the firm list is loaded) and of a chosen
    // firm (once its data identity is confirmed at its work server). A failure keeps the login or
    // the firm closed.
    struct LoginAssets
    {
        QStringList allowedFirms;
        QString oper, server, token, user;
    };
    struct FirmAssets
    {
        QString dataIdentity, firmId, oper, registrationId, server, token, user;
    };
    struct Assets
    {
        std::function<QCoro::Task<>(QWidget* context, LoginAssets assets)> login;
        std::function<QCoro::Task<>(QWidget* context, FirmAssets assets)> firm;
    };
    // What runs with the session beside the screens (the e-invoice replication): started, not
    // waited for, once a firm is open; stopped before the device registration is cleared.
    struct Session
    {
        std::function<void(const AppSession& session)> opened;
        std::function<void()> clearing;
    };
    using FirmChoiceTools = std::function<std::function<void()>(std::function<QCoro::Task<>()> beforeTool,
                                                                std::function<QCoro::Task<>()> afterTool)>;
    using ToolsWindow = std::function<QCoro::Task<>(QWidget* context, QString centralUrl, QString token, QString userId)>;
    using SessionAction = std::function<void(QWidget* context, const AppSession& session)>;
    using FirmListAction = std::function<void(QWidget* context, QString serverUrl, QString token, QList<UserFirm> firms)>;

    Assets assets;
    // Waits while the chosen work server upgrades its database structure.
    std::function<QCoro::Task<>(QWidget* context, QString workServerUrl, QString token)> waitForSchema;
    // Opens the session's local database before the application opens; its failure keeps the
    // firm closed.
    std::function<QCoro::Task<>(AppSession session)> openSessionDatabase;
    // Opens the local database of a remote-support session in its own namespace before the
    // customer's chosen firm opens; its failure keeps the firm closed.
    SupportDatabaseOpener openSupportDatabase;
    // Forgets what belongs to the device's registration (local database, code-list memory, asset
    // stores) before another registration becomes the active one.
    std::function<void()> clearRegistrationState;
    // The local databases dialog empties or deletes files: the shared connection lets go first.
    std::function<void()> closeSharedDatabase;
    Session session;
    // The device configuration as each load reads it (the key that signs its asset manifests).
    std::function<void(const ZuvZevaIni& ini)> deviceConfigLoaded;
    // "O programu" shows it.
    QString version;

    // "Alati" of the firm choice and the floating tools bar over it: given the actions run before
    // a tool opens and after it closes, the bar shows and the returned action removes it again.
    ToolsWindow toolsWindow;
    FirmChoiceTools firmChoiceTools;
    // Entries of the firm choice's "Podešavanja" by key ("supervisor", "email", "account",
    // "preview"): those that work on the login's temporary session, and those that work on its
    // server, token and firm list before a firm is open ("storage").
    QHash<QString, SessionAction> sessionActions;
    QHash<QString, FirmListAction> firmListActions;
};

} // namespace zuv
