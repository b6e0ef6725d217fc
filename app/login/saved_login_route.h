#pragma once

#include "app/session/zuv_device_registrations.h"

#include <QFuture>
#include <QJsonObject>
#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

namespace zuv {

// The LAN route of a saved registration, chosen off the UI thread while the login window shows;
// the login's route phase waits for it. It ends with the verified route stored.
class SavedLoginRoute : public QObject
{
    Q_OBJECT
public:
    // The server and user a route is for.
    struct Target
    {
        QString serverUrl, userId, pib, email;
        bool operator==(const Target&) const = default;
    };

    // `current` gives the registration the screen shows now: a selection that ends for another
    // one remembers nothing.
    SavedLoginRoute(std::function<Target()> current, QObject* parent);
    ~SavedLoginRoute() override;

    // Starts the selection for `target`, or gives the one still running for it; a finished future
    // when there is nothing to select (the central server, no user yet, a damaged saved route).
    QFuture<void> start(const Target& target);
    // Whether the newest selection is still wanted (read on the pool's thread).
    std::shared_ptr<std::atomic<bool>> wanted() const { return m_wanted; }
    // A stopped login, or a screen gone: a selection still probing installs and stores nothing.
    void stop();

signals:
    // The selection for the server the screen shows has ended (the window's title is its own).
    void finished(const QString& serverUrl);

private:
    void finish(const Target& target, const QJsonObject& route, const SavedRouteSelection& selection, bool wanted);

    std::function<Target()> m_current;
    QFuture<void> m_selection;
    Target m_for;
    std::shared_ptr<std::atomic<bool>> m_wanted;
};

} // namespace zuv
