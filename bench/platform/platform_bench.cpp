// The native channel round trip and the clipboard bitmap conversion at its 8 MiB limit.
#include "platform/zuv_clipboard_image.h"
#include "platform/zuv_method_channel.h"

#include <QtEndian>
#include <benchmark/benchmark.h>

// Times two calls directly in this process: an echo handler that returns its argument through the
// messenger, and the turning of a DIB into a bitmap file.
static void ChannelRoundTrip(benchmark::State& state)
{
    zuv::ZuvChannelMessenger messenger;
    messenger.setHandler(QStringLiteral("bench/echo"),
                         [](const QString&, const QVariant& arg, zuv::ZuvChannelResult& r) { r.success(arg); });
    const QVariantMap argument{{QStringLiteral("pid"), 4242}};
    for (auto _ : state)
        benchmark::DoNotOptimize(messenger.invoke(QStringLiteral("bench/echo"), QStringLiteral("m"), argument));
}
BENCHMARK(ChannelRoundTrip);

static void BitmapFileFromLargestDib(benchmark::State& state)
{
    // Leaves room for the 14-byte file header, so the finished file is exactly at the limit.
    QByteArray dib(zuv::kMaxClipboardImageBytes - 14, '\0');
    // The header states its own size, 40, at offset 0 and 24 bits per pixel at offset 14; the rest
    // stays zero.
    qToLittleEndian<quint32>(40, dib.data());
    qToLittleEndian<quint16>(24, dib.data() + 14);
    for (auto _ : state)
        benchmark::DoNotOptimize(zuv::zuvBitmapFileFromDib(dib));
    state.SetBytesProcessed(state.iterations() * dib.size());
}
BENCHMARK(BitmapFileFromLargestDib);

BENCHMARK_MAIN();
