#pragma once

#include <QHash>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <optional>

namespace zuv::appserver {

struct ServerSettings;

// Failed logins and activation codes, counted per key (a user name, a device, an address). After
// a few free attempts each failure makes the key wait twice as long as the last one; after
// lockAfter failures the key is locked. A success clears the keys it names; failures further
// apart than the lock time start the count again. Safe from any thread;
// nothing here sleeps: a caller that must wait is refused at once with the time left.
class LoginThrottle
{
public:
    explicit LoginThrottle(const ServerSettings& settings);

    struct Key
    {
        QString name;
        int factor = 1; // an address key allows this many times the attempts of a name
    };

    struct Refusal
    {
        bool locked = false; // locked, not only delayed
        qint64 secondsLeft = 0;
        QString detail() const;
        // The same for requests of a new code (activation, password reset).
        QString codeRequestDetail() const;
    };

    // The refusal of the first key that must still wait, if any.
    std::optional<Refusal> check(const QList<Key>& keys);
    void failed(const QList<Key>& keys);
    void succeeded(const QList<Key>& keys);
    // Requests that are limited whatever their outcome (a code sent by e-mail): the refusal if a key
    // must still wait, else the request is counted as an attempt of every key.
    std::optional<Refusal> admit(const QList<Key>& keys);

private:
    struct Entry
    {
        int failures = 0;
        qint64 waitUntilMs = 0;
        bool locked = false;
        qint64 lastFailureMs = 0;
    };

    const ServerSettings& m_settings;
    QMutex m_mutex;
    QHash<QString, Entry> m_entries;
};

} // namespace zuv::appserver
