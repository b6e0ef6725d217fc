/*
 * Keeps the last refresh under a mutex, with a revision that grows by one for each announcement,
 * and signals it to listeners.
 */
#include "app/local_db/sifarnik_refresh_notifier.h"

#include <QStringList>

namespace zuv {

SifarnikRefreshNotifier& SifarnikRefreshNotifier::instance()
{
    static SifarnikRefreshNotifier n;
    return n;
}

SifarnikRefreshNotifier::Value SifarnikRefreshNotifier::value() const
{
    QMutexLocker lock(&m_mutex);
    return m_value;
}

void SifarnikRefreshNotifier::announce(const QString& scope, const QString& table)
{
    Value v;
    {
        QMutexLocker lock(&m_mutex);
        m_value = {m_value.revision + 1, scope, table};
        v = m_value;
    }
    // Emitted from a copy after the lock is released, because a directly connected slot that calls
    // value() would otherwise block on the same mutex.
    emit refreshed(v.revision, v.scope, v.table);
}

QString SifarnikRefreshNotifier::scopeOf(const AppSession& s)
{
    return QStringList{s.displayWorkServerUrl(), s.userId, s.effectiveOperId(), s.firmId(), s.displayPosGod()}.join(u'|');
}

void SifarnikRefreshNotifier::announceFor(const AppSession& session, const QString& table)
{
    instance().announce(scopeOf(session), table.toLower());
}

} // namespace zuv
