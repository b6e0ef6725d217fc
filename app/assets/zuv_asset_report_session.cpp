/*
 * Lets report code on its own thread use asset stores that live on the UI thread. The session's
 * store step finds and loads one store for a run, and the returned lambdas share ownership of it,
 * so it outlives the call that found it. Their store calls pass through asRunFailure and
 * onUiThread, which block the caller until a result or an exception comes back.
 * zuvConnectReportHost installs this session in a host together with the database, folder and firm
 * providers.
 */
#include "app/assets/zuv_asset_report_session.h"

#include "app/session/zuv_task_wait.h"
#include "app/session/zuv_device_config.h"
#include "app/session/zuv_firm_identity.h"
#include "app/assets/zuv_asset_sync.h"
#include "app/local_db/zuv_app_local_database.h"
#include "reports/host/zuv_apl_local.h"
#include "legacy/interpreter/zuv_error.h"
#include "reports/host/zuv_run_request.h"

#include <QCoreApplication>
#include <QThread>

#include <future>

namespace zuv {

namespace {

// Runs the step on the UI thread and waits for its result; on the UI thread itself, at once.
template<typename T>
T onUiThread(const std::function<T()>& step)
{
    // Waiting here for a step queued to this same thread would block it for good, so the UI thread
    // calls the step directly.
    if (QCoreApplication::instance() == nullptr || QThread::currentThread() == QCoreApplication::instance()->thread())
        return step();
    std::promise<T> promise;
    std::future<T> result = promise.get_future();
    // The lambda may capture locals by reference because this frame stays blocked in get() until
    // the promise is set. The UI thread's event loop must be running, or the queued step does not
    // start.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            try {
                if constexpr (std::is_void_v<T>) {
                    step();
                    promise.set_value();
                } else {
                    promise.set_value(step());
                }
            } catch (...) {
                // Carries the exception to the waiting thread, where get() throws it again; it
                // must not escape into the event loop.
                promise.set_exception(std::current_exception());
            }
        },
        Qt::QueuedConnection);
    return result.get();
}

// A store failure as the run's failure, with the store's own text.
template<typename T>
T asRunFailure(const std::function<T()>& step)
{
    try {
        return onUiThread(step);
    } catch (const ZuvError&) {
        // Listed before the general handler so that a ZuvError is not rebuilt from its what()
        // text.
        throw;
    } catch (const std::exception& e) {
        throw ZuvError(QString::fromUtf8(e.what()));
    }
}

} // namespace

ZuvReportHost::SignedSession zuvReportSignedSession(std::shared_ptr<assets::ZuvAssetSync> sync)
{
    using assets::ZuvAssetStore;
    using assets::ZuvAssetSync;
    ZuvAssetSync::required(sync);
    ZuvReportHost::SignedSession session;
    session.active = [sync] { return onUiThread<bool>([&] { return sync->signedAssets(); }); };
    session.store = [sync](const QString& firmId, const QString& aplFolder, const QString& base, const QString& authorization,
                       const QString& posGod) -> std::shared_ptr<const ZuvSignedAssets> {
        const std::shared_ptr<ZuvAssetStore> store = asRunFailure<std::shared_ptr<ZuvAssetStore>>([&] {
            std::shared_ptr<ZuvAssetStore> found = sync->forReport(firmId, aplFolder, base, authorization, posGod);
            // Loading here makes a missing manifest or an expired confirmation fail before the
            // first file is asked for.
            found->load();
            return found;
        });
        auto assets = std::make_shared<ZuvSignedAssets>();
        assets->lookupApl = [store](const QString& name) {
            return asRunFailure<std::optional<QString>>([&] { return awaitTask(store->lookupApl(name)); });
        };
        assets->readApl = [store](const QString& name) {
            return asRunFailure<QByteArray>([&] { return awaitTask(store->readApl(name)); });
        };
        assets->resolve = [store](const QString& root, const QString& name) {
            return asRunFailure<std::optional<QString>>([&] { return store->resolve(root, name); });
        };
        assets->read = [store](const QString& root, const QString& name) {
            return asRunFailure<QByteArray>([&] {
                // read() does not search firm and user folders, so resolve() first picks the copy
                // that the manifest lists.
                const std::optional<QString> path = store->resolve(root, name);
                if (!path)
                    throw ZuvError(QStringLiteral("Fajl nije u potpisanom manifestu: ") + root + u'/' + name);
                return awaitTask(store->read(*path));
            });
        };
        return assets;
    };
    session.refresh = [sync](const QString& base, const QString& firmId, const QString& posGod) {
        asRunFailure<void>([&] { awaitTask(sync->refresh(base, firmId, posGod)); });
    };
    return session;
}

void zuvConnectReportHost(ZuvReportHost& host, std::shared_ptr<assets::ZuvAssetSync> sync)
{
    host.setSignedSession(zuvReportSignedSession(std::move(sync)));
    host.setLocalDatabase([]() -> std::shared_ptr<ZuvLocalDatabase> { return std::make_shared<ZuvAppLocalDatabase>(); });
    host.setEditorFolder([] { return zuvAplDirectory(zuvIniFile(ZuvDeviceConfig::activeIniPath())); });
    host.setFirmIdentity([](const QString& authorization, const QString& firmId) { return ZuvFirmIdentity::variables(authorization, firmId); });
}

} // namespace zuv
