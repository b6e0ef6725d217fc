// One tick of the external-offer watcher while the program is not quiet (input a moment ago):
// what every page pays every 3 s. It decides from memory alone and sends nothing. The limit is 1 ms.

#include "app/session/app_session_lifecycle.h"
#include "app/shell/zuv_external_offers.h"
#include "testing/zuv_wait.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <benchmark/benchmark.h>

using namespace zuv;

namespace {

void BM_OfferWatcherTickWhileNotQuiet(benchmark::State& state)
{
    // A signed-in user before a firm is open: the watcher has a token and a server to ask.
    AppSessionLifecycle::registerPendingSessionRelease(QStringLiteral("bench"), QStringLiteral("http://127.0.0.1:9"),
                                                       QStringLiteral("Bearer bench-token"));
    QWidget content;
    ExternalOfferNotifications watcher(&content);
    for (auto _ : state) {
        watcher.setLastActivity(QDateTime::currentDateTimeUtc());
        QCoro::Task<> tick = watcher.check();
        // A tick that sent a request would still be waiting for its answer here.
        const bool asked = !tick.isReady() || watcher.busy();
        if (asked)
            state.SkipWithError("the tick asked the server while the program was not quiet");
        // The tick is let end either way: its frame must not go while it waits.
        try {
            ZUV_WAIT(tick);
        } catch (const std::exception& e) {
            if (!asked)
                state.SkipWithError(e.what());
            break;
        }
        if (asked)
            break;
    }
    state.SetLabel("not quiet: nothing sent; limit 1 ms");
}

BENCHMARK(BM_OfferWatcherTickWhileNotQuiet)->Unit(benchmark::kMicrosecond);

} // namespace
