#pragma once

#include "app/assets/zuv_asset_manifest.h"

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace zuv::assets {

struct AssetReply
{
    int status = 0;
    QByteArray body;
};

// One scope of the local asset tree (APL, SYS, DOC, TRANSFER, TEMPLATE) as far as a verified manifest
// lists it. A file is handed out only when its bytes have the listed size and SHA-256; a missing or
// damaged file comes back from the verified content cache or from the server, checked, and is
// installed by an atomic replace.
class ZuvAssetStore
{
public:
    struct Config
    {
        ZuvAssetIdentity identity;
        QString token;
        QString aplRoot;
        QMap<QString, QString> roots; // SYS, DOC, TRANSFER, TEMPLATE; absent: beside the APL root
        QString supportFolder;        // where zuv_manifests and zuv_asset_content live
        QString year;                 // business year, may be empty; only picks stores
        std::shared_ptr<ZuvAssetStore> fallback; // consulted for paths this manifest does not list
    };
    // Sends one POST of /rob/reports/local/assets/<operation>.
    using Transport = std::function<QCoro::Task<AssetReply>(QString operation, QJsonObject body)>;
    using Status = std::function<void(const QString& message, const QString& path, int done, int total)>;
    using Clock = std::function<qint64()>; // UTC seconds

    explicit ZuvAssetStore(Config config, Transport transport = {});

    // The HTTP transport to the store's server with its bearer token.
    static Transport httpTransport(const QString& server, const QString& token);

    void load();
    QCoro::Task<QByteArray> read(QString path);
    // read of "APL/" + name.
    QCoro::Task<QByteArray> readApl(QString name);
    // The local file of "APL/" + name once it is valid; none when neither this manifest nor the
    // fallback's lists it.
    QCoro::Task<std::optional<QString>> lookupApl(QString name);
    // Fetches a fresh manifest and reads the given files again (after they were saved on the server).
    QCoro::Task<> refreshFiles(QStringList paths);
    QCoro::Task<> synchronize(Status status = {});
    std::optional<QString> canonical(const QString& path);
    std::optional<QString> resolve(const QString& area, const QString& name, const QString& firmId = {});
    QByteArray readLocal(const QString& path);
    QString localPath(const QString& path) const;

    QString id() const;
    const Config& config() const { return m_config; }
    const ZuvAssetManifestState& state() const { return m_state; }
    const QList<QPair<QString, qint64>>& statistics() const { return m_stats; }
    void setClock(Clock clock) { m_clock = std::move(clock); }

private:
    QString manifestFile() const;
    QString contentFile(const QString& sha) const;
    QString localFile(const QString& safePath) const;
    bool valid(const QByteArray& bytes, const QJsonObject& entry) const;
    std::optional<QByteArray> cached(const QJsonObject& entry) const;
    void putCache(const QByteArray& bytes, const QJsonObject& entry);
    void install(const QByteArray& bytes, const QJsonObject& entry);
    bool matches(const QJsonObject& entry);
    bool listedOnlyInFallback(const QString& path);
    QCoro::Task<QByteArray> readEntry(QJsonObject entry, bool mayRefresh);
    QCoro::Task<QByteArray> sharedRead(QString key, QJsonObject entry);
    QJsonObject requestBody() const;
    void loadInventory();
    void writeInventory();
    void stat(const QString& name, qint64 value);
    void appendLog();

    Config m_config;
    Transport m_transport;
    Clock m_clock;
    ZuvAssetManifestState m_state;
    QHash<QString, QPair<QString, QString>> m_inventory; // manifest path -> stamp, sha256
    bool m_inventoryLoaded = false;
    QList<QPair<QString, qint64>> m_stats;
    mutable QSet<QString> m_checkedFolders;
    bool m_scanning = false;
    struct PendingRead;
    QHash<QString, std::shared_ptr<PendingRead>> m_pending; // upper-cased path -> read in progress
};

// Atomic replace: temporary file beside the target, flushed, renamed over it.
void replaceAssetFile(const QString& path, const QByteArray& bytes);

} // namespace zuv::assets
