// The legacy transfer of 3,000 small e-dispatch XML files to the real zuv_server on loopback, one
// upload after another as the dialog sends them, then the job followed to its end. The limit is
// 20 ms a file; the uploads run beside the UI thread, which stays free meanwhile.

#include "../server/zuv_server_bench_support.h"
#include "app/server/api_client.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

constexpr int kFiles = 3000;

void BM_LegacyImportOf3000Files(benchmark::State& state)
{
    test::ZuvServerProcess server;
    if (!server.isRunning()) {
        state.SkipWithError("zuv_server did not start");
        return;
    }
    const QString token = bench::demoLogin(server);
    const QString firm = test::ZuvServerProcess::demoFirmId();
    const server::ApiClient api(server.url());
    QTemporaryDir dir;
    QStringList files;
    for (int i = 0; i < kFiles; ++i) {
        const QString path = dir.filePath(QStringLiteral("SEF/2026/OTP-%1.xml").arg(i));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("<Despatch><ID>OTP-%1</ID><Note>%2</Note></Despatch>").arg(i).arg(QString(200, u'x')).toUtf8());
        files.append(path);
    }
    int round = 0;
    for (auto _ : state) {
        ++round;
        QElapsedTimer clock;
        clock.start();
        for (const QString& path : files)
            api.zuvImportFile(path, firm, QStringLiteral("ZEVA"), QStringLiteral("2026"), token,
                              QStringLiteral("R%1/").arg(round) + QFileInfo(path).fileName())
                .waitForFinished();
        const QString job = api.zuvImportStart(true, false, firm, QStringLiteral("2026"), token).result().value("job_id").toString();
        QJsonObject progress;
        while (!progress.value(QStringLiteral("done")).toBool()) {
            progress = api.zuvImportProgress(job, token).result();
            if (!progress.value(QStringLiteral("done")).toBool())
                QThread::msleep(20);
        }
        if (!progress.value(QStringLiteral("error")).isNull())
            state.SkipWithError(progress.value(QStringLiteral("error")).toString().toUtf8().constData());
        state.counters["ms_per_file"] = double(clock.elapsed()) / kFiles;
    }
    state.SetLabel("3,000 files of 250 bytes, loopback; limit 20 ms a file");
}

BENCHMARK(BM_LegacyImportOf3000Files)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
