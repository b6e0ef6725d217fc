// The desktop background: drawing the twenty texture tiles the first time (what opening the
// picker costs at most), painting a full-HD desktop over a tiled texture with the logo, and taking
// the key colour out of a customer picture.
#include "ui/desktop/zuv_desktop_background.h"
#include "ui/desktop/zuv_desktop_images.h"
#include "ui/desktop/zuv_desktop_textures.h"

#include <QBuffer>
#include <QImage>
#include <QPixmap>
#include <benchmark/benchmark.h>

namespace {

void DrawEveryTextureOnce(benchmark::State& state)
{
    for (auto _ : state) {
        for (const auto& [id, label] : zuv::DesktopBackgroundSettings::textures())
            benchmark::DoNotOptimize(zuv::desktopTextureImage(id));
    }
}
// The tiles are kept once drawn: one pass is the cold cost.
BENCHMARK(DrawEveryTextureOnce)->Unit(benchmark::kMillisecond)->Iterations(1);

void PaintFullHdDesktop(benchmark::State& state)
{
    zuv::DesktopBackgroundPreview preview(168);
    preview.resize(1920, 1080);
    zuv::DesktopBackgroundSettings settings;
    settings.texture = QStringLiteral("marble019");
    preview.setBackground(settings);
    preview.grab(); // tile and logo drawn once
    for (auto _ : state)
        benchmark::DoNotOptimize(preview.grab());
}
BENCHMARK(PaintFullHdDesktop)->Unit(benchmark::kMillisecond);

void TakeOutTheKeyColour(benchmark::State& state)
{
    QImage logo(1200, 600, QImage::Format_ARGB32);
    logo.fill(Qt::white);
    for (int y = 100; y < 500; ++y)
        for (int x = 200; x < 1000; ++x)
            logo.setPixel(x, y, qRgb(x % 256, y % 256, 90));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    logo.save(&buffer, "PNG");
    for (auto _ : state)
        benchmark::DoNotOptimize(zuv::transparentCustomerImage(png, 0xFFFFFFFF, 20));
}
BENCHMARK(TakeOutTheKeyColour)->Unit(benchmark::kMillisecond);

} // namespace
