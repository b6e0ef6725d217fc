/*
 * Holds the process-wide registration state and finds, remembers and installs the server route for
 * a PIB and email. registrationServer() takes a remembered route that still passes its check, or
 * else asks the central server and records the answer in the credential store. savedRoute() later
 * finds such a record by server address, and applySavedRoute() hands it to the LAN routing,
 * directly or through selectSavedRoute() on another thread. The pending path and the
 * new-registration flag are shared between threads under one mutex.
 */
#include "app/session/zuv_device_registrations.h"

#include "app/server/customer_lan_routing.h"
#include "app/server/customer_server_connection.h"
#include "app/session/app_session.h"
#include "platform/zuv_async.h"
#include "platform/zuv_credential_store.h"
#include "platform/zuv_json_number.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QUrl>

namespace zuv {
namespace {

// The mutex guards both fields; each accessor takes it for a single read or write, so setting the
// two together is not one atomic step.
struct State
{
    QMutex mutex;
    QString pendingIniPath;
    bool newRegistration = false;
};

// A local static is built at first use, and the language makes that safe when several threads
// arrive at once.
State& state()
{
    static State s;
    return s;
}

std::optional<QString> readEntry(const QString& key) { return ZuvCredentialStore::system().read(key); }

// An address that cannot be normalised becomes empty text, so callers must treat empty as no
// match, never as equal to another empty result.
QString normalised(const QString& url)
{
    try {
        return server::registrationServerUrl(url);
    } catch (const AppError&) {
        return {};
    }
}

// Lists the key endings to try, the requested target first and without repeats: local gives
// :local, :auto and the bare key, while auto gives :auto, :local and the bare key.
QStringList suffixesFor(const QString& target)
{
    QStringList out;
    for (const QString& s : {QStringLiteral(":") + target, QStringLiteral(":local"), QStringLiteral(":auto"), QString()}) {
        if (!out.contains(s))
            out.append(s);
    }
    return out;
}

} // namespace

server::ServerRegistrationStore& ZuvDeviceRegistrations::store()
{
    // The store always goes to the current system credential store, so a replaced store (tests)
    // is seen at the next load.
    static server::ServerRegistrationStore s(
        [](const QString& key) { return readEntry(key); },
        [](const QString& key, const QString& value) { ZuvCredentialStore::system().write(key, value); },
        [](const QString& key) { ZuvCredentialStore::system().remove(key); });
    return s;
}

// Reads the entries again at each call and returns the one shared object, so a reference held from
// an earlier call sees the reloaded contents too.
server::ServerRegistrationStore& ZuvDeviceRegistrations::loaded()
{
    store().load();
    return store();
}

QString ZuvDeviceRegistrations::pendingIniPath()
{
    QMutexLocker lock(&state().mutex);
    return state().pendingIniPath;
}

void ZuvDeviceRegistrations::setPendingIniPath(const QString& path)
{
    QMutexLocker lock(&state().mutex);
    state().pendingIniPath = path;
}

bool ZuvDeviceRegistrations::newRegistration()
{
    QMutexLocker lock(&state().mutex);
    return state().newRegistration;
}

void ZuvDeviceRegistrations::setNewRegistration(bool value)
{
    QMutexLocker lock(&state().mutex);
    state().newRegistration = value;
}

// Trimming and lower-casing the email make differently typed input meet at one entry. The target
// may come with or without its colon: PIB 100 with local or :local both end in :local, and an
// empty target adds nothing.
QString ZuvDeviceRegistrations::routeKey(const QString& pib, const QString& email, const QString& target)
{
    QString key = QStringLiteral("confirmed_work_server:") + pib.trimmed() + QLatin1Char(':') + email.trimmed().toLower();
    if (!target.isEmpty())
        key += (target.startsWith(QLatin1Char(':')) ? QString() : QStringLiteral(":")) + target;
    return key;
}

// Remembered routes are tried in order of suffix, and the first that passes the check is returned
// without asking the central server. The target central skips them all and always asks.
QString ZuvDeviceRegistrations::registrationServer(const QString& pib, const QString& email, const QString& target)
{
    ZuvCredentialStore& secure = ZuvCredentialStore::system();
    const QString own = routeKey(pib, email, target);
    if (target != QLatin1String("central")) {
        for (const QString& suffix : suffixesFor(target)) {
            const QString key = routeKey(pib, email, suffix);
            const std::optional<QString> text = secure.read(key);
            if (!text)
                continue;
            const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8());
            if (!doc.isObject())
                continue;
            std::optional<QJsonObject> confirmed;
            try {
                confirmed = server::CustomerServerConnection::cachedRegistrationRoute(doc.object());
            } catch (const server::RegistrationFormatError&) {
                continue; // a route the re-check cannot even read is no route
            }
            if (!confirmed)
                continue;
            const QString json = QString::fromUtf8(QJsonDocument(*confirmed).toJson(QJsonDocument::Compact));
            // Stores the checked form in place of the text that was read, and also under the
            // requested target's own key, so that the next lookup finds it at the first try.
            secure.write(key, json);
            if (key != own)
                secure.write(own, json);
            return confirmed->value(QStringLiteral("server_url")).toString();
        }
    }
    QJsonObject route;
    const QString answer = server::CustomerServerConnection::registrationServer(email.trimmed(), pib.trimmed(), target,
                                                                                centralServerUrl(), &route);
    // An answer without a route removes this target's entry, so an outdated route is not found
    // under it again; entries of other targets are not touched.
    if (route.isEmpty())
        secure.remove(own);
    else
        secure.write(own, QString::fromUtf8(QJsonDocument(route).toJson(QJsonDocument::Compact)));
    return answer;
}

// Returns the first remembered route whose normalised address equals the wanted one. Text that is
// not JSON throws instead of being skipped, even if a later entry would match; valid JSON lacking
// an address or id is passed over.
std::optional<QJsonObject> ZuvDeviceRegistrations::savedRoute(const QString& pib, const QString& email, const QString& serverUrl)
{
    const QString wanted = normalised(serverUrl);
    for (const QString& suffix : {QStringLiteral(":local"), QStringLiteral(":auto"), QString()}) {
        const std::optional<QString> text = ZuvCredentialStore::system().read(routeKey(pib, email, suffix));
        if (!text)
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(text->toUtf8(), &error);
        if (error.error != QJsonParseError::NoError)
            throw server::RegistrationFormatError(QStringLiteral("Sačuvana adresa servera nije čitljiva."));
        if (!doc.isObject())
            continue;
        const QJsonObject route = doc.object();
        const QJsonValue url = route.value(QStringLiteral("server_url"));
        const QJsonValue id = route.value(QStringLiteral("server_id"));
        // The server id may be stored as text or as a number; both become text, and any other type
        // counts as missing.
        const QString idText = id.isString() ? id.toString() : id.isDouble() ? zuvJsonNumberText(id.toDouble()) : QString();
        if (!url.isString() || idText.trimmed().isEmpty())
            continue;
        // The check for empty matters because two unusable addresses both normalise to empty and
        // would otherwise match.
        if (!wanted.isEmpty() && normalised(url.toString()) == wanted)
            return route;
    }
    return std::nullopt;
}

// Returns the identity reported during selection, or nothing if no endpoint was verified. The
// direct address is recorded before selection starts.
std::optional<QJsonObject> ZuvDeviceRegistrations::applySavedRoute(const QJsonObject& route, const QString& serverUrl,
                                                                  const QString& expectedUserId, std::function<bool()> isCurrent)
{
    const QUrl url(serverUrl);
    server::CustomerLanRouting::rememberDirect(url, route.value(QStringLiteral("work_server_direct_url")));
    const QJsonValue endpoints = route.value(QStringLiteral("lan_endpoints"));
    const QJsonValue id = route.value(QStringLiteral("server_id"));
    const QString serverId = id.isString() ? id.toString() : id.isDouble() ? zuvJsonNumberText(id.toDouble()) : QString();
    std::optional<QJsonObject> verified;
    server::LanSelectOptions options;
    options.expectedUserId = expectedUserId;
    options.discoverOnComputer = true;
    options.isCurrent = std::move(isCurrent);
    // The callback writes to a local variable by reference, so it may run only before select()
    // returns.
    options.onVerified = [&verified](const QJsonObject& identity) { verified = identity; };
    // The direct client is not used here; the installed route serves every later request.
    server::CustomerLanRouting::select(serverId, url, endpoints.isArray() ? endpoints.toArray() : QJsonArray(), options);
    return verified;
}

// The inputs are captured by value because the task can outlive the caller's arguments; isCurrent
// must therefore be callable from another thread. The endpoint is read after the selection in the
// same task, so it reflects the route just installed.
QFuture<SavedRouteSelection> ZuvDeviceRegistrations::selectSavedRoute(const QJsonObject& route, const QString& serverUrl,
                                                                      const QString& expectedUserId, std::function<bool()> isCurrent)
{
    return runAsync([route, serverUrl, expectedUserId, isCurrent = std::move(isCurrent)] {
        SavedRouteSelection selection;
        selection.verified = applySavedRoute(route, serverUrl, expectedUserId, isCurrent);
        selection.endpoint = server::CustomerLanRouting::endpointFor(QUrl(serverUrl));
        return selection;
    });
}

} // namespace zuv
