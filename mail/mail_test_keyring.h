#pragma once

// For the mail tests: a credential store that behaves as a desktop keyring waiting for the user.

#include "platform/zuv_credential_store.h"

#include <QDeadlineTimer>
#include <QHash>
#include <QMutex>
#include <QStringList>
#include <QWaitCondition>

namespace zuv::test {

// A keyring that keeps each call until the test lets it go, as one that waits for the user to
// unlock it; after 15 s it answers anyway, so that a screen which waits on it fails, not hangs.
class HeldKeyring : public ZuvCredentialStore
{
public:
    std::optional<QString> read(const QString& key) override
    {
        hold();
        QMutexLocker lock(&m_mutex);
        return m_entries.contains(key) ? std::optional<QString>(m_entries.value(key)) : std::nullopt;
    }
    void write(const QString& key, const QString& value) override
    {
        hold();
        QMutexLocker lock(&m_mutex);
        m_entries.insert(key, value);
    }
    void remove(const QString& key) override
    {
        QMutexLocker lock(&m_mutex);
        m_entries.remove(key);
    }
    // An entry put in without waiting, as the keyring held it before.
    void put(const QString& key, const QString& value)
    {
        QMutexLocker lock(&m_mutex);
        m_entries.insert(key, value);
    }
    // A call is being kept now.
    bool holding()
    {
        QMutexLocker lock(&m_mutex);
        return m_holding;
    }
    void release()
    {
        QMutexLocker lock(&m_mutex);
        m_released = true;
        m_wake.wakeAll();
    }
    QStringList values()
    {
        QMutexLocker lock(&m_mutex);
        return m_entries.values();
    }

private:
    void hold()
    {
        QMutexLocker lock(&m_mutex);
        QDeadlineTimer deadline(15000);
        m_holding = true;
        while (!m_released && !deadline.hasExpired())
            m_wake.wait(&m_mutex, deadline);
        m_holding = false;
    }

    QMutex m_mutex;
    QWaitCondition m_wake;
    bool m_released = false;
    bool m_holding = false;
    QHash<QString, QString> m_entries;
};

} // namespace zuv::test
