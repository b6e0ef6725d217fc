/*
 * Hands out the code rules of a context, reading them through the given function and keeping them
 * by key. rules() accepts a kept entry only if its change counter is still the current one; that
 * counter is shared, so a change to one firm's variables makes the entries of other contexts stale
 * too. The mutex guards the cache alone and is not held while the read runs.
 */
#include "app/server/zuv_code_rules_source.h"

#include "app/server/zuv_global_variables.h"

#include <QDebug>
#include <QHash>
#include <QMutex>

namespace zuv {

namespace {
// The rules of a context, with the change counter of the global variables they were read at.
struct CachedRules
{
    int counter = -1;
    ZuvCodeRules rules;
};
} // namespace

struct ZuvCodeRulesSource::State
{
    Read read;
    QMutex mutex;
    QHash<QString, CachedRules> cache;
};

ZuvCodeRulesMissing::ZuvCodeRulesMissing(const QString& asker)
    : AppError(QStringLiteral("Pravila šifara nisu dostupna (nedostaje izvor za: ") + asker + QStringLiteral(")."))
    , m_asker(asker)
{}

// An empty function leaves no state, the same as a default-constructed source.
ZuvCodeRulesSource::ZuvCodeRulesSource(Read read)
    : m_state(read ? std::make_shared<State>() : nullptr)
{
    if (m_state)
        m_state->read = std::move(read);
}

ZuvCodeRulesSource ZuvCodeRulesSource::fixed(ZuvCodeRules rules)
{
    return ZuvCodeRulesSource([rules](const QString&, const QString&, const QString&, const QString&) { return rules; });
}

ZuvCodeRules ZuvCodeRulesSource::rules(const QString& token, const QString& serverUrl, const QString& firmId,
                                       const QString& year, const QString& asker) const
{
    if (!m_state) {
        qCritical().noquote() << "Code rules asked without their source by" << asker;
        throw ZuvCodeRulesMissing(asker);
    }
    const QString key = ZuvGlobalVariables::key(token, serverUrl, firmId, year);
    // Taken before the read: if the variables change meanwhile, the entry is kept under the old
    // number and the next call reads again.
    const int counter = ZuvGlobalVariables::changeCounter();
    {
        QMutexLocker lock(&m_state->mutex);
        if (const auto it = m_state->cache.constFind(key); it != m_state->cache.constEnd() && it->counter == counter)
            return it->rules;
    }
    ZuvCodeRules rules = m_state->read(token, serverUrl, firmId, year);
    if (rules.widthsGiven()) {
        QMutexLocker lock(&m_state->mutex);
        m_state->cache.insert(key, {counter, rules});
    }
    return rules;
}

void ZuvCodeRulesSource::clearCache() const
{
    if (!m_state)
        return;
    QMutexLocker lock(&m_state->mutex);
    m_state->cache.clear();
}

} // namespace zuv
