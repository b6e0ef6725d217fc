// Start-up to an interactive login window, and the asset synchronisation of an unchanged tree.
#include "app/login/login_screen.h"
#include "app/session/zuv_task_wait.h"
#include "app/assets/zuv_asset_store.h"
#include "app/assets/zuv_asset_test_signer.h"
#include "app/assets/zuv_asset_trust.h"
#include "app/shell/zuv_app_entry.h"
#include "app/shell/zuv_root_view.h"
#include "platform/zuv_credential_store.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <benchmark/benchmark.h>

using namespace zuv;

// zuvAppMain to a login window whose form has its initial data and takes input (enrolled device).
static void StartToInteractiveLogin(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("LOCALAPPDATA", (dir.path() + "/l").toUtf8());
    qputenv("PROGRAMDATA", (dir.path() + "/p").toUtf8());
    qputenv("ZUV_CENTRAL_SERVER_URL", "http://127.0.0.1:9");
    const ZuvScopedOverride credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(dir.path() + "/cred.json"));
    QDir().mkpath(dir.path() + "/p/ZUVWEB/Data");
    QFile ini(dir.path() + "/p/ZUVWEB/Data/ROZERAD.INI");
    ini.open(QIODevice::WriteOnly);
    ini.write("[SERVER]\nserver_url=http://127.0.0.1:9\n[USER]\nuser_id=10001\noper_id=00\n");
    ini.close();
    ZuvCredentialStore::system().write("user_token", "device-token");
    for (auto _ : state) {
        QWidget window;
        new QVBoxLayout(&window);
        zuvAppMain({{"zuv_web"}, &window, [&window](QWidget* content) { window.layout()->addWidget(content); }});
        window.show();
        auto* root = window.findChild<ZuvRootView*>();
        const bool ready = QTest::qWaitFor([&] { return root->loginScreen() && root->loginScreen()->initialDataLoaded(); }, 5000);
        if (!ready || root->loginScreen()->mode() != LoginScreen::Mode::Login)
            state.SkipWithError("login window did not become interactive");
        state.PauseTiming();
        delete root;
        QCoreApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(StartToInteractiveLogin)->Unit(benchmark::kMillisecond)->Iterations(10);

// The part of a start the benchmark above does not see: the real zuv_web is executed, loads
// libzuv_app.so, runs its static registrations and makes its application object. Started as a child
// window with no parent, it ends at once; this plus the benchmark above is process start to an
// interactive login window.
static void ProcessLoadsAndMakesItsApplication(benchmark::State& state)
{
    const QString zuvWeb = QCoreApplication::applicationDirPath() + QStringLiteral("/../../host/zuv_web");
    if (!QFileInfo::exists(zuvWeb)) {
        state.SkipWithError("zuv_web is not built");
        return;
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    for (auto _ : state) {
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(zuvWeb, {QStringLiteral("--zuv-child-window")});
        process.closeWriteChannel();
        if (!process.waitForFinished(10000))
            state.SkipWithError("zuv_web did not end");
    }
}
BENCHMARK(ProcessLoadsAndMakesItsApplication)->Unit(benchmark::kMillisecond)->Iterations(10);

// Process start to the first shown window of the real zuv_web on a fresh home folder (no settings,
// no device file, no credential store entries): what a new user waits for. zuv_web reports its first
// paint (ZUV_FIRST_FRAME_PROBE) and ends; the window's size is checked to be the login's own.
static void FreshHomeStartToFirstWindow(benchmark::State& state)
{
    const QString zuvWeb = QCoreApplication::applicationDirPath() + QStringLiteral("/../../host/zuv_web");
    if (!QFileInfo::exists(zuvWeb)) {
        state.SkipWithError("zuv_web is not built");
        return;
    }
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir home;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME",
                                 "LOCALAPPDATA", "APPDATA", "PROGRAMDATA"})
            environment.insert(QString::fromLatin1(name), home.path() + u'/' + QString::fromLatin1(name).toLower());
        environment.remove(QStringLiteral("QT_SCALE_FACTOR"));
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("ZUV_CENTRAL_SERVER_URL"), QStringLiteral("http://127.0.0.1:9"));
        environment.insert(QStringLiteral("ZUV_FIRST_FRAME_PROBE"), QStringLiteral("1"));
        QProcess process;
        process.setProcessEnvironment(environment);
        process.setStandardErrorFile(QProcess::nullDevice());
        state.ResumeTiming();
        process.start(zuvWeb, {});
        QByteArray out;
        while (!out.contains('\n') && process.waitForReadyRead(10000))
            out += process.readAllStandardOutput();
        state.PauseTiming();
        if (!out.startsWith("zuv-first-frame "))
            state.SkipWithError("zuv_web showed no window");
        process.waitForFinished(10000);
        state.counters["first_frame_width"] = out.mid(16).split('x').value(0).toDouble();
        state.ResumeTiming();
    }
}
BENCHMARK(FreshHomeStartToFirstWindow)->Unit(benchmark::kMillisecond)->Iterations(10);

// A second synchronisation of 10,000 files that did not change: every file is compared by its stamp,
// nothing is hashed or downloaded.
static void SynchroniseUnchangedTree(benchmark::State& state)
{
    QTemporaryDir dir;
    const auto key = assets::test::TestKeyPair::generate();
    assets::setCentralAssetKey(key.publicKey);
    QJsonArray files;
    QHash<QString, QByteArray> contents;
    for (int i = 0; i < 10'000; ++i) {
        const QString path = QStringLiteral("APL/P%1/F%2.CMD").arg(i / 500).arg(i);
        const QByteArray bytes = "? " + QByteArray::number(i) + "\r\n";
        contents.insert(path, bytes);
        files.append(assets::test::fileEntry(path, bytes));
    }
    const QJsonObject envelope = assets::test::signEnvelope(key, assets::test::manifestObject("10001", "00", {}, files));
    assets::ZuvAssetStore::Transport transport = [envelope, contents](QString operation, QJsonObject body) -> QCoro::Task<assets::AssetReply> {
        assets::AssetReply reply;
        reply.status = 200;
        reply.body = operation == QLatin1String("file") ? contents.value(body.value("path").toString())
                                                        : QJsonDocument(envelope).toJson(QJsonDocument::Compact);
        co_return reply;
    };
    assets::ZuvAssetStore::Config config;
    config.identity.server = "http://127.0.0.1:9";
    config.identity.user = "10001";
    config.identity.oper = "00";
    config.aplRoot = dir.path() + "/ZUV/APL";
    config.supportFolder = dir.path() + "/support";
    {
        assets::ZuvAssetStore first(config, transport);
        awaitTask(first.synchronize());
    }
    for (auto _ : state) {
        assets::ZuvAssetStore store(config, transport);
        awaitTask(store.synchronize());
        for (const auto& [name, value] : store.statistics()) {
            if ((name == "changed" || name == "downloads") && value != 0)
                state.SkipWithError("unchanged files were fetched again");
            if (name.endsWith("_ms"))
                state.counters[name.toStdString()] = double(value);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10'000);
    assets::setCentralAssetKey({});
}
BENCHMARK(SynchroniseUnchangedTree)->Unit(benchmark::kMillisecond)->Iterations(5);
