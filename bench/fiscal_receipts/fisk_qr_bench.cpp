// A receipt's QR code read from a whole 3840 x 2160 screenshot: the code small in one corner and
// turned by 270°, so that the first three orientations find nothing, and a screenshot without
// any code, which makes all eight attempts.
#include "fiscal/receipts_ui/fisk_qr_decode.h"
#include "fiscal/receipts_ui/fisk_receipt_print.h"

#include <QImage>
#include <QPainter>
#include <QTransform>
#include <benchmark/benchmark.h>

namespace {

const QString kLink = QStringLiteral("https://suf.purs.gov.rs/v/?vl=A0FCMTJDRDM0QUIxMkNEMzRqDAAAJg8AAEB8AQAAAAAAAAABkhQ");

QImage screenshot(bool withCode)
{
    QImage page(3840, 2160, QImage::Format_RGB32);
    page.fill(QColor(236, 236, 236));
    QPainter p(&page);
    // Some of what a screen shows around the code: text and frames.
    for (int y = 40; y < 2160; y += 48)
        p.drawText(40, y, QStringLiteral("Fiskalni račun · stavka %1 · 1 234.50 RSD").arg(y));
    if (withCode) {
        const QImage qr = zuv::fiskQrImageFromUrl(kLink).scaled(220, 220).transformed(QTransform().rotate(270));
        p.drawImage(3400, 1800, qr);
    }
    return page;
}

void BM_DecodeSmallTurnedQr(benchmark::State& state)
{
    const QImage page = screenshot(true);
    for (auto _ : state)
        if (zuv::fiskDecodeVerificationLink(page) != kLink)
            state.SkipWithError("the code was not read");
}
BENCHMARK(BM_DecodeSmallTurnedQr)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DecodeScreenshotWithoutCode(benchmark::State& state)
{
    const QImage page = screenshot(false);
    for (auto _ : state)
        benchmark::DoNotOptimize(zuv::fiskDecodeVerificationLink(page));
}
BENCHMARK(BM_DecodeScreenshotWithoutCode)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
