#pragma once

#include "app/session/app_session.h"
#include "mail/email_operation.h"
#include "mail/email_reading_access.h"
#include "mail/email_reading_store_worker.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace zuv::mail {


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

// The firms of the session (the open one included) that may take a document of application
// `letter`: the letter in their applications, not read-only, and with the PIB when one is given
// (compared without a leading "RS" and white space). One entry per firm id, first found first.
QList<AppFirmAccess> emailTargetFirms(const AppSession& session, const QString& letter, const std::optional<QString>& pib);

class EmailItemProcessing;

// The device check of requireDevice() for an identity.
QCoro::Task<void> emailRequireDevice(EmailReadingIdentity identity, EmailOperation& operation);

// The intake engine: the download of one IMAP folder for a period, read-only, into the store, and
// the processing of a downloaded item into the firm it belongs to (EmailItemProcessing). Every read
// and write of the store, and the saving of the attachments, goes through the store's own thread,
// so a lock held by another connection is waited out there while the screen stays live.
class EmailReadingService
{
public:
    EmailReadingService(EmailReadingIdentity identity, EmailReadingStoreWorker& store);
    // With the intake's session: the open firm and year read and check; documents go to their firm.
    EmailReadingService(AppSession session, EmailReadingStoreWorker& store);
    EmailReadingService(EmailReadingIdentity identity, AppSession session, EmailReadingStoreWorker& store);

    // The user's word on a receipt from the fiscal review: accepted, into which firm and year.
    struct FiscalDecision
    {
        bool accepted = false;
        QString firmId;
        QString year;
    };

    // Asked only when several firms fit a document; the chosen firm id, or none.
    using ChooseFirm = std::function<QCoro::Task<std::optional<QString>>(QString pib, QString letter)>;

    QCoro::Task<void> requireDevice(EmailOperation& operation);
    // The number of messages taken; a stop ends it with EmailOperationCancelled.
    QCoro::Task<int> download(QDateTime start, QDateTime end, EmailOperation& operation, std::function<void(const QString&)> progress,
                              bool repeat);

    // Checks one item and hands it to its firm; the outcome is stored on the item. Raises only what
    // ends a whole run: a stop, a refused device, a missing item, a failure of the store.
    QCoro::Task<void> process(qint64 id, EmailOperation& operation, ChooseFirm chooseFirm = {},
                              std::optional<FiscalDecision> fiscalDecision = std::nullopt);

    // A receipt link's page from the verification site (at most three redirects, each on the site).
    QCoro::Task<QString> fetchFiscalHtml(QString link, EmailOperation& operation);
    // The receipt data and its page for a link: from "fiscal-cache", else fetched and read by the
    // central server, then cached.
    struct FiscalReading
    {
        QJsonObject receipt;
        QString html;
        QString htmlPath;
    };
    QCoro::Task<FiscalReading> readFiscalReceipt(QString link, EmailOperation& operation);

    // The verification site's host (the setting, read when the service is made).
    QString fiscalHost;
    // Test seams: shorter waits.
    int connectTimeoutMs = 20000;
    int commandTimeoutMs = 60000;
    int fiscalPauseMs = 30000;
    int fiscalParseMs = 45000;

private:
    // The processing of items for one call, with this intake's identity, session, store and site.
    EmailItemProcessing processing() const;

    // work(store) on the store's thread, awaited to its end: a stop waits for a write under way.
    template <typename Work>
    auto onStore(Work work)
    {
        return awaitedPlain(m_store.run(std::move(work)));
    }
    QCoro::Task<QJsonObject> storedConfig();

    EmailReadingIdentity m_identity;
    std::optional<AppSession> m_session;
    EmailReadingStoreWorker& m_store;
};

} // namespace zuv::mail
