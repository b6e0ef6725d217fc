#pragma once

#include "app/session/app_session.h"
#include "app/assets/zuv_asset_store.h"

#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace zuv::assets {

// The folders of the legacy installation on this workstation.
struct ZuvAssetRoots
{
    QString apl;
    QString sys;
    QString doc;
    QString transfer;
    QString templ;
};

// A check dialog of the two preparations: phases run in order under one title, and a phase that
// fails shows its failure in the dialog itself.
class ZuvAssetCheckDialog
{
public:
    virtual ~ZuvAssetCheckDialog() = default;
    virtual void setMessage(const QString& message, std::optional<double> fraction) = 0;
    // Runs step as one phase; false when it failed.
    virtual QCoro::Task<bool> phase(QString title, std::function<QCoro::Task<>()> step) = 0;
};

// Which asset stores exist in the process and for whom: the common store of a login, the firm
// store of an opened firm (falling back to the common one), and the stores that legacy readers,
// report runs and help windows take. All of it lives on the UI thread.
class ZuvAssetSync
{
public:
    struct Environment
    {
        // The installation's folders (missing folders allowed, the default used); none when there is
        // no APL folder at all.
        std::function<std::optional<ZuvAssetRoots>()> installation;
        QString supportFolder; // manifests, content cache and local_database_check.json
        // The transport of a new store; empty: HTTP to the store's server.
        std::function<ZuvAssetStore::Transport(const QString& server, const QString& token)> transport;
        // The check dialog over a screen; empty: phases run without a dialog and a failure reaches
        // the caller with its own text.
        std::function<std::unique_ptr<ZuvAssetCheckDialog>(QWidget* screen, const QString& title)> dialog;
    };
    static void setEnvironment(Environment environment);

    struct StoreValues
    {
        QString server, token, user, oper, firm, year;
        ZuvAssetRoots roots;
        QStringList allowedFirms;
        QString distribution = QStringLiteral("all");
        std::shared_ptr<ZuvAssetStore> fallback;
    };
    // The cached store for these values, made when missing.
    static std::shared_ptr<ZuvAssetStore> store(const StoreValues& values);

    static QCoro::Task<> prepareLogin(QWidget* screen, QStringList allowedFirms, QString oper, QString server, QString token,
                                      QString user);
    static QCoro::Task<> prepareFirm(QWidget* screen, QString dataIdentity, QString firmId, QString oper,
                                     QString registrationId, QString server, QString token, QString user);
    static bool preparedFor(const QString& server, const QString& token, const QString& firmId);
    static QCoro::Task<> activateFirm(QString server, QString token, QString firmId);
    static QCoro::Task<> activateSchema(std::shared_ptr<ZuvAssetStore> store, QString firmId);
    static QCoro::Task<QStringList> checkLocalDatabases(std::shared_ptr<ZuvAssetStore> store, QStringList firmIds,
                                                        QMap<QString, QString> dataIdentities,
                                                        std::function<void(const QString&)> progress, QString registrationId);

    static std::shared_ptr<ZuvAssetStore> forSession(const AppSession& session);
    static std::shared_ptr<ZuvAssetStore> forReport(const QString& firmId, const QString& aplRoot, const QString& server,
                                                    const QString& token, const QString& year);
    static std::shared_ptr<ZuvAssetStore> forHelp(const AppSession& session);
    // In a child window: the help key of the session it was started with.
    static void setChildBootHelpKey(const QString& helpKey);
    static QJsonObject helpWindowContext(const AppSession& session);
    static std::shared_ptr<ZuvAssetStore> restoreHelpContext(const AppSession& session, const QJsonObject& context);
    static QCoro::Task<> refresh(QString server, QString firmId, QString year);
    static void clearSession();

    // Whether legacy readers take their files through the signed stores.
    static bool signedAssets();
    static std::shared_ptr<ZuvAssetStore> commonStore();

    // The token without a leading "Bearer " (any case).
    static QString rawToken(const QString& token);
    static QString firmKey(const QString& token, const QString& firmId);
    static QString helpKey(const AppSession& session);
};

} // namespace zuv::assets
