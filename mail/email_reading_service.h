#pragma once

#include "mail/email_reading_access.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>

namespace zuv::mail {

class EmailOperation;
class EmailReadingStore;

// Who reads: the session's central server, user, own operator, token and device.
struct EmailReadingIdentity
{
    QString masterServerUrl;
    QString userId;
    QString operId;
    QString bearerToken;
    QString deviceId;
};

// The credential-store entry of the mailbox password for this identity and configuration.
QString emailReadingSecretKey(const EmailReadingIdentity& identity, const QJsonObject& config);
// The identity of a mailbox folder: SHA-256 of host|username|folder.
QString emailMailboxKey(const QJsonObject& config);
// 5-Feb-2025.
QByteArray emailImapDate(const QDate& date);
// The name an attachment is saved under: the cleaned base name, "-", 12 digits of its lower-cased
// base name's SHA-256, the extension in lower case.
QString emailStoredAttachmentName(const QString& sentName);

// The download half of the intake engine: one IMAP folder for a period, read-only, into the store.
class EmailReadingService
{
public:
    EmailReadingService(EmailReadingIdentity identity, EmailReadingStore& store);

    QCoro::Task<void> requireDevice(EmailOperation& operation);
    // The number of messages taken; a stop ends it with EmailOperationCancelled.
    QCoro::Task<int> download(QDateTime start, QDateTime end, EmailOperation& operation, std::function<void(const QString&)> progress,
                              bool repeat);

    // The verification site's host (the setting, read when the service is made).
    QString fiscalHost;
    // Test seams: shorter waits.
    int connectTimeoutMs = 20000;
    int commandTimeoutMs = 60000;

private:
    EmailReadingIdentity m_identity;
    EmailReadingStore& m_store;
};

} // namespace zuv::mail
