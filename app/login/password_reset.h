#pragma once

#include <QString>

#include <QCoro/QCoroTask>

class QWidget;

namespace zuv {

// "zaboravio sam lozinku": a code to the user's e-mail, then the code and the new password in
// their dialog.
class PasswordReset
{
public:
    // Who asks, through the device's registration token.
    struct Request
    {
        QString serverUrl, pib, userId, userName, token, deviceId;
    };
    struct Sent
    {
        QString maskedEmail, requestId;
    };

    static QCoro::Task<Sent> request(Request asked);
    static QCoro::Task<> confirm(Request asked, QString requestId, QString code, QString password);
    // The whole road over `context`: true once the password has been changed, false when the user
    // stopped or `context` went away; a refused request fails with the server's text.
    static QCoro::Task<bool> run(QWidget* context, Request asked);
};

} // namespace zuv
