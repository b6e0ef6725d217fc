#pragma once

#include "mail/mail_error.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <memory>

namespace zuv::mail {

// The operator's effective SMTP account as the central server gives it.
struct BusinessEmailConfig
{
    bool configured = false;
    bool disabled = false;
    QString source;
    QString senderEmail;
    QString senderName;
    QString host;
    QString username;
    QString password;
    int port = 465;
    bool tls = true;
    QString defaultMessageText;

    static BusinessEmailConfig fromJson(const QJsonObject& reply);
    QString senderLabel() const;
};

// How one SMTP connection is made: implicit TLS on 465 with TLS on, else STARTTLS required before
// any login; plain only with TLS off, and then never with a login (no password goes out in clear).
struct SmtpConnection
{
    QString host;
    int port = 465;
    bool tls = true;
    QString username;
    QString password;
    int connectTimeoutMs = 20000;
    int stallTimeoutMs = 60000; // no byte moving for this long ends a send
};

// A failure of the SMTP test: one text for the operator.
class SmtpTestFailure : public AppError
{
public:
    using AppError::AppError;
};

// Set from any thread to stop a send in progress ("Odustani").
using SmtpAbort = std::shared_ptr<std::atomic_bool>;

class BusinessEmailService
{
public:
    // Sends one message with the PDF attached straight from memory; completes when the server
    // accepted it. Fails with the texts of the checks or a MailError.
    static QFuture<void> sendPdf(const QString& recipient, const QString& subject, const QString& body, const QString& fileName,
                                 const QByteArray& pdf, const BusinessEmailConfig& config, SmtpAbort abort = {});
    // The same, blocking, for a worker thread.
    static void sendPdfNow(const QString& recipient, const QString& subject, const QString& body, const QString& fileName,
                           const QByteArray& pdf, const BusinessEmailConfig& config, const SmtpAbort& abort = {});
    // The connection rule of both sending and the test.
    static SmtpConnection connectionOf(const BusinessEmailConfig& config);
};

// Connects, secures, logs in when both a user name and a password are given, sends NOOP and
// closes; nothing is sent. The success text, or SmtpTestFailure with the text for its kind.
QFuture<QString> testSmtpParameters(const QString& host, const QString& password, int port, bool tls, const QString& username);
QString testSmtpParametersNow(const QString& host, const QString& password, int port, bool tls, const QString& username,
                              int connectTimeoutMs = 20000);

} // namespace zuv::mail
