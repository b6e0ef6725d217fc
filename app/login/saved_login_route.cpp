/*
 * Looks for a local route to a saved registration's server in the background and stores it once
 * verified. start() reads the remembered route, launches the selection with a shared flag and
 * continues in finish() on this object's thread. That flag and the m_current callback decide
 * whether a result may still be stored: stop(), a newer start() or a changed registration rules it
 * out.
 */
#include "app/login/saved_login_route.h"

#include "app/login/login_requests.h"
#include "app/server/server_registration.h"
#include "platform/zuv_credential_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace zuv {

SavedLoginRoute::SavedLoginRoute(std::function<Target()> current, QObject* parent)
    : QObject(parent)
    , m_current(std::move(current))
{
}

SavedLoginRoute::~SavedLoginRoute() { stop(); }

void SavedLoginRoute::stop()
{
    // Only the flag changes; the future is not cancelled and its continuation can still run.
    if (m_wanted)
        m_wanted->store(false);
}

QFuture<void> SavedLoginRoute::start(const Target& target)
{
    if (target.serverUrl.isEmpty() || target.serverUrl == login::centralRegistrationUrl() || target.userId.isEmpty())
        return {};
    // A running selection is shared only while it is wanted. After stop() the same target starts
    // afresh, since the old one would store nothing.
    if (target == m_for && !m_selection.isFinished() && m_wanted && m_wanted->load())
        return m_selection;
    std::optional<QJsonObject> saved;
    try {
        saved = ZuvDeviceRegistrations::savedRoute(target.pib, target.email, target.serverUrl);
    } catch (const server::RegistrationFormatError&) {
        return {}; // a damaged remembered route is no route
    }
    const QJsonObject route = saved.value_or(QJsonObject());
    QPointer<SavedLoginRoute> self(this);
    stop(); // only the newest selection is wanted
    // Each selection gets its own flag. Setting the old one back to true would revive the
    // selection that was just stopped.
    auto wanted = std::make_shared<std::atomic<bool>>(true);
    m_for = target;
    m_wanted = wanted;
    // m_selection is the future of the continuation, so whoever waits for it also waits for
    // finish() and the storing.
    m_selection = ZuvDeviceRegistrations::selectSavedRoute(route, target.serverUrl, target.userId, [wanted] { return wanted->load(); })
                      .then(this, [self, target, route, wanted](QFuture<SavedRouteSelection> done) {
                          SavedRouteSelection selection;
                          try {
                              // result() rethrows a failed selection; finish() is then called with
                              // the default one.
                              selection = done.result();
                          } catch (...) {
                              // No LAN route: the login goes on over the public address.
                          }
                          if (self)
                              self->finish(target, route, selection, wanted->load());
                      });
    return m_selection;
}

void SavedLoginRoute::finish(const Target& target, const QJsonObject& route, const SavedRouteSelection& selection, bool wanted)
{
    // Asked only now, because the screen may have moved to another registration during the
    // probing.
    const Target now = m_current();
    // A stopped login, or a registration changed meanwhile, remembers nothing.
    if (wanted && target == now && selection.endpoint && selection.verified) {
        // Starting from the remembered route keeps its other keys; the three below are replaced.
        QJsonObject confirmed = route;
        confirmed.insert(QStringLiteral("server_url"), target.serverUrl);
        confirmed.insert(QStringLiteral("server_id"), selection.verified->value(QStringLiteral("server_id")));
        confirmed.insert(QStringLiteral("lan_endpoints"),
                         QJsonArray{QJsonObject{{"address", selection.endpoint->address}, {"port", selection.endpoint->port}}});
        try {
            ZuvCredentialStore::system().writeVerified(ZuvDeviceRegistrations::routeKey(target.pib, target.email, QStringLiteral("local")),
                                                       QString::fromUtf8(QJsonDocument(confirmed).toJson(QJsonDocument::Compact)));
        } catch (const AppError&) {
            // The store kept its previous route; this login goes on over the route it just verified.
        }
    }
    // Only the server is compared: with the same server but another user nothing is stored, yet
    // the signal is still sent.
    if (target.serverUrl == now.serverUrl) // another registration chosen meanwhile has its own title
        emit finished(target.serverUrl);
}

} // namespace zuv
