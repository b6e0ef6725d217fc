#pragma once

#include "app/server/server_registration.h"
#include "app/session/login_http.h"
#include "app/session/zuv_device_config.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

namespace zuv {

// A confirmed enrolment: the registration saved and what the device's record now says.
struct DeviceActivation
{
    server::ServerRegistration registration;
    ZuvDeviceIdentity device;
    // The server that confirmed the code, as it was asked.
    QString server;
    QString token, userId, operId, userName, pib, email;
};

// The device's enrolment at a server by a code sent to the user's e-mail, and the requests the
// registrations dialog makes of the servers. No widgets: the login screen shows what they return.
class DeviceEnrolment
{
public:
    // The server that enrols this PIB and e-mail: the central one or a remembered route names it
    // ("auto", "central" or "local" as the user chose).
    static QCoro::Task<QString> chooseServer(QString pib, QString email, QString target);

    struct CodeSent
    {
        // Empty when the reply does not name them.
        QString userId, operId;
        // What the screen says of the code.
        QString message;
    };
    static QCoro::Task<CodeSent> requestCode(QString server, QString pib, QString email, ZuvDeviceIdentity device);

    // The reply to a confirmed code, as it came.
    static QCoro::Task<HttpResult> sendConfirmation(QString server, QString pib, QString email, QString code,
                                                    ZuvDeviceIdentity device);
    // Checks the confirmation's reply and saves the registration with its device file; a failed
    // save puts the previous file back and keeps the registrations as they were.
    static DeviceActivation saveActivation(const HttpResult& reply, const QString& server, const QString& pib, const QString& email,
                                     const ZuvDeviceIdentity& device);

    // POST of a JSON body (60 s); a status outside 2xx fails with the server's own text.
    static QCoro::Task<QJsonObject> registrationRequest(QString base, QString path, QJsonObject body);
    static QCoro::Task<QString> checkRegistrationServer(server::ServerRegistration registration);
    static QCoro::Task<> unregister(server::ServerRegistration registration, QString userName, QString password);
};

} // namespace zuv
