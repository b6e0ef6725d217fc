#pragma once

#include "app/session/app_session.h"
#include "app/assets/zuv_asset_store.h"
#include "platform/app_error.h"

#include <QHash>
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

// The program asked for the asset synchronisation where none was handed over: a fault in how the
// process (or a test) was put together, never in the operator's data.
class ZuvAssetSyncMissing : public AppError
{
public:
    ZuvAssetSyncMissing();
};

// Which asset stores exist in the process and for whom: the common store of a login, the firm
// store of an opened firm (falling back to the common one), and the stores that legacy readers,
// report runs and help windows take. The program builds one at start with the workstation's
// environment and hands it to whoever reads signed files; each test builds its own. All of it
// lives on the UI thread.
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
    explicit ZuvAssetSync(Environment environment);
    ZuvAssetSync(const ZuvAssetSync&) = delete;
    ZuvAssetSync& operator=(const ZuvAssetSync&) = delete;

    // The synchronisation handed over; throws ZuvAssetSyncMissing (and logs it) when none was.
    static ZuvAssetSync& required(const std::shared_ptr<ZuvAssetSync>& given);

    struct StoreValues
    {
        QString server, token, user, oper, firm, year;
        ZuvAssetRoots roots;
        QStringList allowedFirms;
        QString distribution = QStringLiteral("all");
        std::shared_ptr<ZuvAssetStore> fallback;
    };
    // The cached store for these values, made when missing.
    std::shared_ptr<ZuvAssetStore> store(const StoreValues& values);

    QCoro::Task<> prepareLogin(QWidget* screen, QStringList allowedFirms, QString oper, QString server, QString token,
                               QString user);
    QCoro::Task<> prepareFirm(QWidget* screen, QString dataIdentity, QString firmId, QString oper, QString registrationId,
                              QString server, QString token, QString user);
    bool preparedFor(const QString& server, const QString& token, const QString& firmId) const;
    QCoro::Task<> activateFirm(QString server, QString token, QString firmId);
    static QCoro::Task<> activateSchema(std::shared_ptr<ZuvAssetStore> store, QString firmId);
    QCoro::Task<QStringList> checkLocalDatabases(std::shared_ptr<ZuvAssetStore> store, QStringList firmIds,
                                                 QMap<QString, QString> dataIdentities,
                                                 std::function<void(const QString&)> progress, QString registrationId);

    std::shared_ptr<ZuvAssetStore> forSession(const AppSession& session);
    std::shared_ptr<ZuvAssetStore> forReport(const QString& firmId, const QString& aplRoot, const QString& server,
                                             const QString& token, const QString& year);
    std::shared_ptr<ZuvAssetStore> forHelp(const AppSession& session) const;
    QJsonObject helpWindowContext(const AppSession& session) const;
    std::shared_ptr<ZuvAssetStore> restoreHelpContext(const AppSession& session, const QJsonObject& context);
    QCoro::Task<> refresh(QString server, QString firmId, QString year);
    void clearSession();

    // Whether legacy readers take their files through the signed stores.
    bool signedAssets() const;
    std::shared_ptr<ZuvAssetStore> commonStore() const;

    // The token without a leading "Bearer " (any case).
    static QString rawToken(const QString& token);
    static QString firmKey(const QString& token, const QString& firmId);
    static QString helpKey(const AppSession& session);

private:
    void forgetStores();
    ZuvAssetRoots installationRoots() const;
    std::optional<ZuvAssetRoots> optionalRoots() const;
    std::shared_ptr<ZuvAssetStore> makeStore(const StoreValues& values) const;
    std::unique_ptr<ZuvAssetCheckDialog> openDialog(QWidget* screen, const QString& title) const;
    void writeCheckFile(const QStringList& lines) const;

    const Environment m_environment;
    QHash<QString, std::shared_ptr<ZuvAssetStore>> m_stores;      // store cache key
    QHash<QString, QString> m_loginServers;                      // raw token -> login server
    QHash<QString, std::shared_ptr<ZuvAssetStore>> m_loginAssets; // raw token -> common store
    QHash<QString, std::shared_ptr<ZuvAssetStore>> m_firmAssets;  // firm key -> firm store
    QHash<QString, std::shared_ptr<ZuvAssetStore>> m_helpAssets;  // help key -> help store
    std::shared_ptr<ZuvAssetStore> m_common;
    std::shared_ptr<ZuvAssetStore> m_help;
    bool m_signedAssets = false;
};

// The window service (ZuvServices) through which the screens of a window reach the program's one
// synchronisation.
struct ZuvAssetSyncService
{
    std::shared_ptr<ZuvAssetSync> sync;
};

} // namespace zuv::assets
