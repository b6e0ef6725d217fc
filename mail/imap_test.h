#pragma once

#include "platform/app_error.h"

#include <QFuture>
#include <QString>

namespace zuv::mail {

// A failure of the mailbox test: one text for the operator.
class ImapTestFailure : public AppError
{
public:
    using AppError::AppError;
};

// Checks the receiving parameters against the server: TLS connection, login and the folder opened
// read-only; saves nothing. The success text, or ImapTestFailure with the text for the step.
QFuture<QString> testImapParameters(const QString& folder, const QString& host, const QString& password, int port, const QString& username);
QString testImapParametersNow(const QString& folder, const QString& host, const QString& password, int port, const QString& username,
                              int stepTimeoutMs = 20000);

} // namespace zuv::mail
