#pragma once

#include "app/session/app_session.h"

#include <QMutex>
#include <QObject>
#include <QString>

namespace zuv {

// The last refreshed code list, announced to open screens.
class SifarnikRefreshNotifier : public QObject
{
    Q_OBJECT
public:
    static SifarnikRefreshNotifier& instance();
    struct Value
    {
        int revision = 0;
        QString scope;
        QString table;
    };
    Value value() const;
    void announce(const QString& scope, const QString& table);

    // The scope a session's refreshes are announced in (work server, user, acting operator, firm,
    // year) and the announcement of one of its tables.
    static QString scopeOf(const AppSession& session);
    static void announceFor(const AppSession& session, const QString& table);

signals:
    void refreshed(int revision, const QString& scope, const QString& table);

private:
    mutable QMutex m_mutex;
    Value m_value;
};

} // namespace zuv
