#pragma once

// Which document sources an operator last chose to see in the posting window, kept in the
// workstation's preferences store per work server, user and operator.

#include "app/session/app_session.h"

#include <QStringList>

namespace zuv {

class AutoPostingSourcePreferences
{
public:
    explicit AutoPostingSourcePreferences(const AppSession& session);

    // The stored codes that are still available, in stored order (possibly none); the available
    // sources when nothing is stored.
    QStringList read(const QStringList& available) const;
    // Fails with "Izbor izvora nije sačuvan za operatera." when the store cannot be written.
    void save(const QStringList& sources) const;

    QString key() const { return m_key; }

private:
    QString m_key;
};

} // namespace zuv
