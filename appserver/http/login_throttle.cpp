/*
 * Counts failures per key name in one mutex-guarded table and imposes waits: some free attempts,
 * then doubling delays, then a lock. check() reports a wait still running without counting
 * anything, failed() counts an attempt against every key given, and succeeded() clears the keys.
 * admit() combines the first two for requests that count whatever their outcome.
 */
#include "appserver/http/login_throttle.h"

#include "appserver/http/server_settings.h"

#include <QDateTime>

namespace zuv::appserver {

namespace {
qint64 nowMs()
{
    return QDateTime::currentMSecsSinceEpoch();
}
} // namespace

LoginThrottle::LoginThrottle(const ServerSettings& settings)
    : m_settings(settings)
{
}

QString LoginThrottle::Refusal::detail() const
{
    if (locked) {
        // Rounds up, so 61 seconds reads as 2 minutes, not 1.
        const qint64 minutes = (secondsLeft + 59) / 60;
        return QStringLiteral("Prijava je privremeno zaključana zbog previše neuspešnih pokušaja. Pokušajte ponovo za %1 min.")
            .arg(minutes);
    }
    return QStringLiteral("Previše neuspešnih pokušaja. Pokušajte ponovo za %1 s.").arg(qMax<qint64>(1, secondsLeft));
}

QString LoginThrottle::Refusal::codeRequestDetail() const
{
    if (locked)
        return QStringLiteral("Previše zahteva za kod. Pokušajte ponovo za %1 min.").arg((secondsLeft + 59) / 60);
    return QStringLiteral("Previše zahteva za kod. Pokušajte ponovo za %1 s.").arg(qMax<qint64>(1, secondsLeft));
}

std::optional<LoginThrottle::Refusal> LoginThrottle::admit(const QList<Key>& keys)
{
    if (auto refusal = check(keys))
        return refusal;
    // Only admitted requests are counted; a refused one does not lengthen its own wait.
    failed(keys);
    return std::nullopt;
}

std::optional<LoginThrottle::Refusal> LoginThrottle::check(const QList<Key>& keys)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = nowMs();
    std::optional<Refusal> worst;
    for (const Key& key : keys) {
        auto it = m_entries.find(key.name);
        if (it == m_entries.end())
            continue;
        if (it->waitUntilMs <= now) {
            if (it->locked) {
                // A lock that has run out starts the count again.
                m_entries.erase(it);
            }
            continue;
        }
        // Rounds up to whole seconds: 1 ms left still gives 1.
        const Refusal r{it->locked, (it->waitUntilMs - now + 999) / 1000};
        if (!worst || (r.locked && !worst->locked) || r.secondsLeft > worst->secondsLeft)
            worst = r;
    }
    return worst;
}

void LoginThrottle::failed(const QList<Key>& keys)
{
    QMutexLocker lock(&m_mutex);
    const qint64 now = nowMs();
    // Entries nobody has failed for a day are forgotten, so that the table stays small.
    if (m_entries.size() > 10000) {
        // An entry whose wait is still running stays, however old its last failure.
        for (auto it = m_entries.begin(); it != m_entries.end();)
            it = it->lastFailureMs < now - 86'400'000 && it->waitUntilMs < now ? m_entries.erase(it) : std::next(it);
    }
    for (const Key& key : keys) {
        Entry& e = m_entries[key.name];
        // Failures far apart are not a guessing run: a quiet spell as long as a lock starts over.
        if (e.waitUntilMs <= now && now - e.lastFailureMs > qint64(m_settings.throttleLockSeconds) * 1000) {
            e.failures = 0;
            e.locked = false;
        }
        e.lastFailureMs = now;
        ++e.failures;
        // A factor of 3 triples both the free attempts and the lock threshold; anything below 1
        // counts as 1.
        const int factor = qMax(1, key.factor);
        const int free = m_settings.throttleFreeAttempts * factor;
        if (e.failures >= m_settings.throttleLockAfter * factor) {
            e.locked = true;
            e.waitUntilMs = now + qint64(m_settings.throttleLockSeconds) * 1000;
        } else if (e.failures > free) {
            // The first failure past the free ones gives step 0, the plain delay; the next two
            // give twice and four times that, up to the maximum. Capping the steps at 20 bounds
            // the shift however high the count climbs.
            const int steps = qMin(20, e.failures - free - 1);
            const qint64 delay = qMin<qint64>(qint64(m_settings.throttleDelayMs) << steps, m_settings.throttleMaxDelayMs);
            e.waitUntilMs = now + delay;
        }
    }
}

void LoginThrottle::succeeded(const QList<Key>& keys)
{
    QMutexLocker lock(&m_mutex);
    // Removing the entry drops its count, wait and lock together.
    for (const Key& key : keys)
        m_entries.remove(key.name);
}

} // namespace zuv::appserver
