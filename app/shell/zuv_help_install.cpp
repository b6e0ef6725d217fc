#include "app/shell/zuv_help_install.h"

#include "app/assets/zuv_asset_store.h"
#include "app/assets/zuv_asset_sync.h"
#include "app/desktop/zuv_native_preview.h"
#include "app/desktop/zuv_native_windows.h"
#include "app/session/app_session_lifecycle.h"
#include "platform/app_error.h"
#include "ui/help/zuv_help.h"
#include "ui/help/zuv_help_reader.h"

#include <QJsonObject>

namespace zuv {

namespace {

// The help store of the asset sync, as the reader reads it.
class StoreHelpAssets : public ZuvHelpAssets
{
public:
    explicit StoreHelpAssets(std::shared_ptr<assets::ZuvAssetStore> store)
        : m_store(std::move(store))
    {}
    void load() override { m_store->load(); }
    QByteArray readLocal(const QString& path) override { return m_store->readLocal(path); }
    QString localPath(const QString& path) const override { return m_store->localPath(path); }
    QCoro::Task<> refreshFiles(QStringList paths) override
    {
        QCoro::Task<> refreshing = m_store->refreshFiles(paths);
        co_await std::move(refreshing);
    }

private:
    std::shared_ptr<assets::ZuvAssetStore> m_store;
};

// The session of this process, or in a help window the one the main window handed over.
std::optional<AppSession> helpSession()
{
    if (std::optional<AppSession> active = AppSessionLifecycle::activeSession())
        return active;
    return ZuvNativeWindows::childSession();
}

std::shared_ptr<ZuvHelpAssets> sessionAssets()
{
    const std::optional<AppSession> session = helpSession();
    if (!session)
        return nullptr;
    std::shared_ptr<assets::ZuvAssetStore> store = assets::ZuvAssetSync::forHelp(*session);
    return store ? std::make_shared<StoreHelpAssets>(std::move(store)) : nullptr;
}

} // namespace

void installZuvHelp()
{
    ZuvHelpHooks hooks;
    hooks.signedIn = [] { return helpSession().has_value(); };
    hooks.assets = [] { return sessionAssets(); };
    hooks.separateWindows = [] { return ZuvNativePreview::enabled(); };
    hooks.openWindow = [](ZuvHelpTopic topic) -> QCoro::Task<> {
        const std::optional<AppSession> session = helpSession();
        if (!session)
            throw AppError(QStringLiteral("Pomoć je dostupna posle prijave."));
        QVariantMap payload;
        payload.insert(QStringLiteral("kind"), QStringLiteral("help"));
        payload.insert(QStringLiteral("topic"), topic.id());
        payload.insert(QStringLiteral("help_assets"), assets::ZuvAssetSync::helpWindowContext(*session).toVariantMap());
        payload.insert(QStringLiteral("topic_title"), topic.title());
        payload.insert(QStringLiteral("title"), QStringLiteral("Pomoć — ") + topic.title());
        QCoro::Task<> opening = ZuvNativePreview::open(*session, payload, QStringLiteral("help"));
        co_await std::move(opening);
    };
    ZuvHelp::setHooks(std::move(hooks));
}

QWidget* zuvHelpWindowPage(const QVariantMap& payload, QWidget* parent)
{
    const std::optional<AppSession> session = ZuvNativeWindows::childSession();
    if (!session)
        throw AppError(QStringLiteral("Pomoć je dostupna posle prijave."));
    // The help folder of the main window's session, verified again in this process.
    assets::ZuvAssetSync::restoreHelpContext(*session, QJsonObject::fromVariantMap(payload.value(QStringLiteral("help_assets")).toMap()));
    const ZuvHelpTopic topic{payload.value(QStringLiteral("topic")).toString(), payload.value(QStringLiteral("topic_title")).toString()};
    auto repository = std::make_shared<ZuvHelpRepository>([] { return sessionAssets(); });
    auto* reader = new ZuvHelpReader(topic, repository, true, parent);
    reader->onClose = [reader] {
        if (QWidget* window = reader->window())
            window->close();
    };
    return reader;
}

} // namespace zuv
