// The PDF viewer over a 500-page document: time until the first page is visible, rendering while
// scrolling through it (only the pages near the view), and the memory the process holds meanwhile.
#include "ui/desktop/pdf_zoom_viewer.h"

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPdfWriter>
#include <benchmark/benchmark.h>
#include <memory>

namespace {

QByteArray fiveHundredPages()
{
    static const QByteArray bytes = [] {
        QByteArray pdf;
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setResolution(72);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        for (int i = 0; i < 500; ++i) {
            if (i > 0)
                writer.newPage();
            painter.drawText(QRectF(40, 40, 500, 40), QStringLiteral("Strana %1 od 500").arg(i + 1));
            for (int line = 0; line < 40; ++line)
                painter.drawText(QPointF(40, 100 + line * 16),
                                 QStringLiteral("%1  Artikal %2  kom  12,00  1.234,56  14.814,72").arg(line + 1).arg(i * 40 + line));
        }
        painter.end();
        return pdf;
    }();
    return bytes;
}

// Resident memory of the process in MiB, from the kernel's own count.
double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return 0;
}

std::unique_ptr<zuv::ZuvPdfZoomViewer> shownViewer()
{
    auto viewer = std::make_unique<zuv::ZuvPdfZoomViewer>(fiveHundredPages());
    viewer->resize(1000, 800);
    viewer->show();
    return viewer;
}

void FirstPageVisible(benchmark::State& state)
{
    fiveHundredPages();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto viewer = shownViewer();
        while (!viewer->renderedPages().contains(0))
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
}
BENCHMARK(FirstPageVisible)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void ScrollThroughDocument(benchmark::State& state)
{
    auto viewer = shownViewer();
    while (!viewer->idle())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    int maxHeld = 0;
    double maxMiB = 0;
    int steps = 0;
    for (auto _ : state) {
        // A page down at a time through the first 100 pages, waiting for each view to be drawn.
        viewer->scrollTo(0);
        for (int i = 0; i < 200; ++i) {
            viewer->scrollTo(viewer->offset().y() + 600);
            while (!viewer->idle())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
            maxHeld = std::max<int>(maxHeld, int(viewer->renderedPages().size()));
            maxMiB = std::max(maxMiB, residentMiB());
            ++steps;
        }
    }
    state.counters["pages_held_max"] = maxHeld;
    state.counters["rss_MiB_max"] = maxMiB;
    state.counters["views"] = steps;
}
BENCHMARK(ScrollThroughDocument)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
