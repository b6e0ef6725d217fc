#pragma once

#include "app/server/server_registration.h"
#include "app/session/login_http.h"
#include "app/session/user_firm.h"
#include "platform/app_error.h"

#include <QJsonObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class QLabel;
class QWidget;

namespace zuv::login {

inline const QString kRememberKey = QStringLiteral("login_remember_user_name");
inline const QString kUserNameKey = QStringLiteral("login_user_name");
inline const QString kServerLabel = QStringLiteral("ZUV-WEB");
inline const QString kWrongCredentials = QStringLiteral("Neispravno ime i/ili lozinka.");

HttpHeaders bearer(const QString& token);
// "HTTP <status>: <body>", the text a refused request shows.
QString httpFailure(const HttpResult& reply);
// The failure of a refused request: httpFailure's text with the reply's status and the server's
// reason, so that callers act on the status, never on the text.
AppError refusal(const HttpResult& reply);
// The reply object of an enrolment request: 2xx, a JSON object, ok true; else the server's text.
QJsonObject acceptedReply(const HttpResult& reply, const QString& refused);
// The reply object of a password-reset request: 2xx, JSON, an object with ok true; a refusal says
// the server's detail or "Zahtev nije uspeo.".
QJsonObject acceptedResetReply(const HttpResult& reply);
bool validEmail(const QString& text);
// A bold title line, `scale` times the font of its parent.
QLabel* heading(const QString& text, QWidget* parent, double scale = 1.8);
// The product logo of the login screens' headers, fitted into `box`, described as "ZUV".
QLabel* logo(QSize box, QWidget* parent);
// The central server's address as registrations compare it.
QString centralRegistrationUrl();
QString registrationName(const server::ServerRegistration& registration);
// A failure's own text, before any cleaning for the screen.
QString failureText(const std::exception_ptr& failure);
// The HTTP status of a server's refusal (AppError::status); 0 for any other failure.
int refusalStatus(const std::exception_ptr& failure);
// A value of the device's record as its line shows it: quoted, "-" when empty.
QString quoted(const QString& value);
QString versionLine(const QString& version);

// The firms of a user at the central server.
QCoro::Task<QList<UserFirm>> loadUserFirms(QString serverUrl, QString token, QString userId);
// The operator's rights (NVX_OPER.APL) when the login reply carried none.
QCoro::Task<QString> loadOperApl(QString operId, QString serverUrl, QString token, QString userId, QString userName);

} // namespace zuv::login
