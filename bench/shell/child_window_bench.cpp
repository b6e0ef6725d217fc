// A child window from spawn to "ready" with a 20 MB PDF: the real zuv_web started in child mode,
// coupled over loopback, booted with the document and showing its page.
#include "app/session/zuv_task_wait.h"
#include "app/desktop/zuv_native_windows.h"

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QTest>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

// A PDF of at least 20 MB: pages with pictures of noise, which compression cannot make much smaller.
QByteArray largePdf()
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(300);
    QPainter painter(&writer);
    QImage noise(2600, 2000, QImage::Format_RGB888);
    for (int page = 0; page < 12; ++page) {
        if (page > 0)
            writer.newPage();
        for (int y = 0; y < noise.height(); ++y) {
            auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
            QRandomGenerator::global()->fillRange(line, noise.bytesPerLine() / 4);
        }
        painter.drawImage(QRect(0, 0, 2400, 1850), noise);
        painter.drawText(QPointF(100, 2000), QStringLiteral("Otpremnica, strana %1").arg(page + 1));
        if (bytes.size() >= 20 * 1024 * 1024)
            break;
    }
    painter.end();
    return bytes;
}

AppSession session()
{
    AppSession s;
    s.userId = QStringLiteral("10001");
    s.operId = QStringLiteral("00");
    s.deviceId = QStringLiteral("bench");
    s.token = QStringLiteral("bench.token.x");
    s.masterServerUrl = QStringLiteral("http://127.0.0.1:9");
    return s;
}

} // namespace

static void ChildWindowSpawnToReadyWith20MbPdf(benchmark::State& state)
{
    const QString zuvWeb = QCoreApplication::applicationDirPath() + QStringLiteral("/../../host/zuv_web");
    if (!QFileInfo::exists(zuvWeb)) {
        state.SkipWithError("zuv_web is not built");
        return;
    }
    const ZuvScopedOverride child = ZuvNativeWindows::setChildProgram(zuvWeb);
    ZuvChildWindowsServices services;
    services.activity = [] {};
    services.busy = [](bool) {};
    services.iniPath = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
    const ZuvChildWindowsParent parent(std::move(services));
    const QByteArray pdf = largePdf();
    const QVariantMap payload{{"kind", "pdf"},
                              {"pdf", QString::fromLatin1(pdf.toBase64())},
                              {"title", "Otpremnica"},
                              {"fileName", "otpremnica.pdf"}};
    state.counters["pdf_mb"] = double(pdf.size()) / (1024 * 1024);
    for (auto _ : state) {
        ZuvChildWindowCallbacks callbacks;
        callbacks.activate = [](qint64) -> QCoro::Task<bool> { co_return true; };
        awaitTask(ZuvNativeWindows::open(session(), payload, QStringLiteral("reports"), callbacks));
        state.PauseTiming();
        awaitTask(ZuvNativeWindows::closeAll());
        state.ResumeTiming();
    }
    // The windows log their timings in the temporary folder under this process's number.
    QFile::remove(zuvPreviewTimingPath());
}
BENCHMARK(ChildWindowSpawnToReadyWith20MbPdf)->Unit(benchmark::kMillisecond)->Iterations(5);
