/*
 * Carries out the enrolment of a device against the server and the later work with saved
 * registrations. An enrolment goes through chooseServer, requestCode, sendConfirmation and
 * saveActivation, where the first three use the network or a worker and the last one writes the
 * device file and the registration store. checkRegistrationServer and unregister work on a
 * registration already saved and share registrationRequest. Failures travel as exceptions, so a
 * caller that gets a result knows the step succeeded.
 */
#include "app/login/device_enrolment.h"

#include "app/login/login_requests.h"
#include "app/session/app_session.h"
#include "app/session/zuv_device_registrations.h"
#include "platform/zuv_async.h"
#include "platform/zuv_json_number.h"

#include <QFile>

#include <QCoro/QCoroFuture>

namespace zuv {

using namespace std::chrono_literals;

// The coroutines here take their arguments by value, because a reference could dangle by the time
// a suspended coroutine resumes. The lookup runs through runAsync, and the closing slash is cut
// off because the later steps append paths such as "/activation/request".
QCoro::Task<QString> DeviceEnrolment::chooseServer(QString pib, QString email, QString target)
{
    QFuture<QString> choosing = runAsync([pib, email, target] {
        return ZuvDeviceRegistrations::registrationServer(pib, email, target);
    });
    co_return trimRightSlash(co_await choosing);
}

QCoro::Task<DeviceEnrolment::CodeSent> DeviceEnrolment::requestCode(QString server, QString pib, QString email,
                                                                    ZuvDeviceIdentity device)
{
    QJsonObject body;
    body.insert(QStringLiteral("pib"), pib);
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("server_name"), login::kServerLabel);
    body.insert(QStringLiteral("platform"), ZuvDeviceConfig::platformName());
    body.insert(QStringLiteral("device_id"), device.id);
    body.insert(QStringLiteral("device_name"), device.name);
    body.insert(QStringLiteral("device_platform"), device.platform);
    const QString url = server + QStringLiteral("/activation/request");
    QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
    const HttpResult reply = co_await sending;
    const QJsonObject object = login::acceptedReply(reply, QStringLiteral("Slanje aktivacionog koda nije uspelo."));
    CodeSent sent;
    sent.userId = replyText(object, {"user_id"});
    sent.operId = replyText(object, {"oper_id"});
    // Only an explicit false means that no mail went out. If the key is missing, the value is
    // undefined and not equal to false, so the reply counts as sent.
    if (object.value(QLatin1String("email_sent")) == QJsonValue(false))
        sent.message = QStringLiteral("Email nije poslat. Zatražite kod od MASTER-a u podešavanjima ZUVWEB Servera i unesite ga ovde. Kod važi 5 minuta.");
    else if (!replyText(object, {"message"}).isEmpty())
        sent.message = replyText(object, {"message"});
    else
        sent.message = QStringLiteral("Kod je poslat na email. Važi 5 minuta.");
    co_return sent;
}

// Returns the reply unjudged, even when the server refused; saveActivation is the one that checks
// it.
QCoro::Task<HttpResult> DeviceEnrolment::sendConfirmation(QString server, QString pib, QString email, QString code,
                                                          ZuvDeviceIdentity device)
{
    QJsonObject body;
    body.insert(QStringLiteral("pib"), pib);
    body.insert(QStringLiteral("email"), email);
    body.insert(QStringLiteral("code"), code);
    body.insert(QStringLiteral("device_id"), device.id);
    body.insert(QStringLiteral("device_name"), device.name);
    body.insert(QStringLiteral("device_platform"), device.platform);
    const QString url = server + QStringLiteral("/activation/confirm");
    QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body);
    co_return co_await sending;
}

namespace {

// What the confirmation's reply says of the user and the device, under whichever keys it uses.
DeviceActivation activationOf(const QJsonObject& object, const QString& pib, const QString& email,
                                         const ZuvDeviceIdentity& device)
{
    DeviceActivation a;
    a.token = replyText(object, {"user_token", "api_nvx", "key_nvx", "KEY_NVX", "API_NVX"});
    a.userId = replyText(object, {"user_id", "USER_ID", "id"});
    a.operId = replyText(object, {"oper_id", "OPER_ID"});
    a.userName = replyText(object, {"user_name", "USER_NAME", "user_naziv", "USER_NAZIV", "naziv", "NAZIV"});
    a.pib = replyText(object, {"pib", "PIB", "user_pib", "USER_PIB"});
    a.email = replyText(object, {"email", "EMAIL"});
    // The reply may leave out PIB and e-mail; what the user typed is used then.
    if (a.pib.isEmpty())
        a.pib = pib;
    if (a.email.isEmpty())
        a.email = email;
    // Nothing can be saved without the token and oper_id, so the activation stops here, before any
    // file is touched.
    if (a.token.isEmpty())
        throw AppError(QStringLiteral("Server nije vratio user_token/API_NVX."));
    if (a.operId.isEmpty())
        throw AppError(QStringLiteral("Server nije vratio oper_id."));
    // Starts from the identity that was sent and replaces only the parts the server names, so an
    // omitted field does not erase a known one.
    a.device = device;
    if (!replyText(object, {"device_id"}).isEmpty())
        a.device.id = replyText(object, {"device_id"});
    if (!replyText(object, {"device_name"}).isEmpty())
        a.device.name = replyText(object, {"device_name"});
    if (!replyText(object, {"device_platform"}).isEmpty())
        a.device.platform = replyText(object, {"device_platform"});
    return a;
}

// The registration decides where its device file lives: the folder of a saved registration with
// the same id, else a new folder named by the id.
QString deviceFileOf(const server::ServerRegistrationStore& registrations, const QString& id)
{
    QString path;
    for (const server::ServerRegistration& r : registrations.items()) {
        if (r.id() == id)
            path = r.iniPath;
    }
    // A saved registration whose iniPath is empty is treated like an unknown one and gets the path
    // made from the id.
    return path.isEmpty() ? server::ServerRegistrationStore::iniFile(id) : path;
}

// No value means that the file could not be opened, for instance because it does not exist. An
// existing empty file gives an empty array, and saveActivation tells the two apart when it
// restores.
std::optional<QByteArray> fileText(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    return f.readAll();
}

} // namespace

// Turns the confirmed reply into a device file and a stored registration, as nearly one step as
// two stores allow. Everything that can be checked is checked before the first write; after that,
// a failure puts the earlier file text back and passes the exception on. The returned activation
// carries the registration with its path filled in.
DeviceActivation DeviceEnrolment::saveActivation(const HttpResult& reply, const QString& server, const QString& pib,
                                                            const QString& email, const ZuvDeviceIdentity& device)
{
    const QJsonObject object = login::acceptedReply(reply, QStringLiteral("Potvrda aktivacije nije uspela."));
    DeviceActivation a = activationOf(object, pib, email, device);
    a.server = server;
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
    a.registration = server::ServerRegistration{server::registrationServerUrl(server), a.userId, a.operId, a.userName, a.pib,
                                                a.email, a.device.id, QStringLiteral("pending")};
    // The result is dropped on purpose: the call is made for the exception it throws on an
    // incomplete identity, while nothing has been written yet.
    server::ServerRegistration::fromJson(a.registration.toJson()); // "Nedostaje identitet sačuvane registracije."
    const QString path = deviceFileOf(registrations, a.registration.id());
    // Read before writeActivated replaces the content, since the catch block needs the old text.
    const std::optional<QByteArray> previousText = fileText(path);
    // In force only while the activation is being written; both ways out, success and exception,
    // clear it again.
    ZuvDeviceRegistrations::setPendingIniPath(path);
    try {
        ZuvDeviceConfig::writeActivated(a.device, a.email, a.operId, a.pib, login::registrationName(a.registration), server,
                                        a.userId, a.userName, replyText(object, {"asset_authority_key"}));
        // The file is written first and the registration saved after it, so a saved registration
        // points to a file that has been written.
        a.registration.iniPath = path;
        registrations.save(a.registration, a.token);
    } catch (...) {
        // Renewing a known registration overwrites a working device file, so its former bytes are
        // written back before the exception goes on.
        if (previousText) {
            QFile f(path);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
                f.write(*previousText);
                f.flush();
            }
        }
        ZuvDeviceRegistrations::setPendingIniPath({});
        throw;
    }
    ZuvDeviceRegistrations::setPendingIniPath({});
    // Reached only on success: after a failure the mark of a new registration stays as it was, and
    // the user can try again.
    ZuvDeviceRegistrations::setNewRegistration(false);
    return a;
}

// The common POST for both requests about saved registrations, with a limit of 60 seconds. An HTTP
// failure and a body that is not a JSON object both end in an AppError, so callers receive an
// object, though not necessarily the fields they need.
QCoro::Task<QJsonObject> DeviceEnrolment::registrationRequest(QString base, QString path, QJsonObject body)
{
    const QString url = trimRightSlash(base) + path;
    QCoro::Task<HttpResult> sending = postJsonWithDiagnostics(url, body, 60s);
    const HttpResult reply = co_await sending;
    if (!reply.ok())
        throw AppError(cleanErrorMessage(login::httpFailure(reply)));
    const auto object = reply.object();
    if (!object)
        throw AppError(QStringLiteral("Server nije vratio ispravan odgovor."));
    co_return *object;
}

namespace {

// Ids may arrive as a JSON string or as a number, and both become text for comparison. A missing,
// null or boolean value gives empty text.
QString idText(const QJsonValue& v)
{
    return v.isString() ? v.toString() : v.isDouble() ? zuvJsonNumberText(v.toDouble()) : QString();
}

// The server the central one assigns to the registration's PIB and e-mail, over HTTPS only.
QString assignedServer(const QJsonObject& reply, const QString& central)
{
    const QJsonValue local = reply.value(QStringLiteral("local"));
    // The answer must be a real JSON boolean. A missing key or the text "true" is refused and not
    // read as a choice of the central server.
    if (!local.isBool())
        throw AppError(QStringLiteral("Centrala nije potvrdila server registracije."));
    const QString unsafe = QStringLiteral("Centrala nije potvrdila bezbednu adresu servera.");
    QString assigned = central;
    // With local false the central address stands; with true it comes from server_url. An address
    // that cannot be parsed gets the same message as one without HTTPS.
    if (local.toBool()) {
        try {
            assigned = server::registrationServerUrl(reply.value(QStringLiteral("server_url")).toString());
        } catch (const AppError&) {
            throw AppError(unsafe);
        }
    }
    const QString serverId = idText(reply.value(QStringLiteral("server_id"))).trimmed();
    // Applies to the central address as well. A local server must also come with a server_id: an
    // https address alone, with local true and no id, is refused.
    if (!assigned.startsWith(QLatin1String("https://")) || (local.toBool() && serverId.isEmpty()))
        throw AppError(unsafe);
    return assigned;
}

} // namespace

// Only asks and reports: the saved registration is not changed, even when the central server now
// names another address.
QCoro::Task<QString> DeviceEnrolment::checkRegistrationServer(server::ServerRegistration registration)
{
    const QString central = login::centralRegistrationUrl();
    const QJsonObject body{{"pib", registration.pib}, {"email", registration.email}};
    const QString path = QStringLiteral("/customer-server/registration-route");
    QCoro::Task<QJsonObject> asking = registrationRequest(central, path, body);
    const QJsonObject reply = co_await asking;
    const QString assigned = assignedServer(reply, central);
    QString stored;
    try {
        // Brought to the same form as the assigned address, so that a mere difference in spelling
        // does not count as another server. If the stored address cannot be parsed it is compared
        // as it stands.
        stored = server::registrationServerUrl(registration.serverUrl);
    } catch (const AppError&) {
        stored = registration.serverUrl;
    }
    co_return QStringLiteral("Trenutno dodeljen server: ") + assigned
        + (assigned == stored ? QStringLiteral(". Adresa se poklapa sa registracijom.")
                              : QStringLiteral(". Sačuvana registracija koristi drugu adresu. Možete napraviti novu registraciju."));
}

// Removes the registration on the server first and locally only after a matching confirmation. Any
// exception on the way leaves the local registration and its token in place, so the user can
// repeat the request.
QCoro::Task<> DeviceEnrolment::unregister(server::ServerRegistration registration, QString userName, QString password)
{
    server::ServerRegistrationStore& registrations = ZuvDeviceRegistrations::loaded();
    const QString id = registration.id();
    const QString token = registrations.token(id).trimmed();
    // Checked before the network is used, because the request identifies the registration by its
    // token too.
    if (token.isEmpty())
        throw AppError(QStringLiteral("Nedostaje token izabrane registracije. Registracija nije uklonjena."));
    const QJsonObject body{{"pib", registration.pib},         {"email", registration.email},   {"user_id", registration.userId},
                           {"oper_id", registration.operId},  {"user_name", userName.trimmed()}, {"password", password},
                           {"device_id", registration.deviceId}, {"user_token", token}};
    const QString path = QStringLiteral("/activation/unregister-device");
    QCoro::Task<QJsonObject> sending = registrationRequest(registration.serverUrl, path, body);
    const QJsonObject reply = co_await sending;
    // A successful HTTP status is not enough: ok must be the boolean true and all three ids must
    // equal those of the chosen registration. A reply for user 7 when user 8 was sent, or one
    // without device_id, keeps the local data.
    if (reply.value(QStringLiteral("ok")) != QJsonValue(true) || idText(reply.value(QLatin1String("user_id"))) != registration.userId
        || idText(reply.value(QLatin1String("oper_id"))) != registration.operId
        || idText(reply.value(QLatin1String("device_id"))) != registration.deviceId)
        throw AppError(QStringLiteral("Server nije potvrdio odjavu izabrane registracije. Lokalni podaci su sačuvani."));
    // The store is fetched again after the wait, and the entry is found by the id taken before the
    // request was sent.
    ZuvDeviceRegistrations::loaded().remove(id);
}

} // namespace zuv
