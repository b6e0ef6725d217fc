#pragma once

#include "mail/email_reading_service.h"

namespace zuv::mail {

// Where receipt links are read: the verification site's host and the waits on it and on the
// central server's reading of its page.
struct EmailFiscalSite
{
    QString host;
    int pauseMs = 30000;
    int parseMs = 45000;
};

// The processing of downloaded items: each is recognised, checked and handed to the firm it
// belongs to, and its outcome is written back to it. Made for a call of the intake and used
// within it: it holds the intake's identity, session and store, which outlive the call.
class EmailItemProcessing
{
public:
    using ChooseFirm = EmailReadingService::ChooseFirm;
    using FiscalDecision = EmailReadingService::FiscalDecision;
    using FiscalReading = EmailReadingService::FiscalReading;

    EmailItemProcessing(const EmailReadingIdentity& identity, const std::optional<AppSession>& session, EmailReadingStoreWorker& store,
                        EmailFiscalSite site);

    // Checks one item and hands it to its firm; the outcome is stored on the item. Raises only what
    // ends a whole run: a stop, a refused device, a missing item, a failure of the store.
    QCoro::Task<void> process(qint64 id, EmailOperation& operation, ChooseFirm chooseFirm = {},
                              std::optional<FiscalDecision> fiscalDecision = std::nullopt);
    // A receipt link's page from the verification site (at most three redirects, each on the site).
    QCoro::Task<QString> fetchFiscalHtml(QString link, EmailOperation& operation);
    // The receipt data and its page for a link: from "fiscal-cache", else fetched and read by the
    // central server, then cached.
    QCoro::Task<FiscalReading> readFiscalReceipt(QString link, EmailOperation& operation);

private:
    QCoro::Task<void> processStatement(QVariantMap item, EmailOperation& operation, ChooseFirm chooseFirm);
    QCoro::Task<void> processStatementData(QVariantMap item, EmailOperation& operation, ChooseFirm chooseFirm);
    QCoro::Task<AppFirmAccess> target(QString pib, QString letter, EmailOperation& operation, ChooseFirm chooseFirm);
    QCoro::Task<bool> isStatementDocument(QString path, EmailOperation& operation);
    // A tax-portal export of the firm's own fiscal invoices; false when the file is none.
    QCoro::Task<bool> processFiscalSales(QVariantMap item, bool fiscal, EmailOperation& operation, ChooseFirm chooseFirm);
    QCoro::Task<void> processFiscal(QVariantMap item, EmailOperation& operation, std::optional<FiscalDecision> decision);
    QCoro::Task<void> processTextLinks(QVariantMap item, QString content, EmailOperation& operation, ChooseFirm chooseFirm);
    const AppSession& session() const;
    AppSession sessionFor(const AppFirmAccess& firm, const QString& year) const;

    // work(store) on the store's thread, awaited to its end: a stop waits for a write under way.
    template <typename Work>
    auto onStore(Work work)
    {
        return awaitedPlain(m_store.run(std::move(work)));
    }
    QCoro::Task<void> storeResult(qint64 id, QString status, QString detail, QVariantMap further = {},
                                  std::optional<QString> firmId = std::nullopt);
    QCoro::Task<QJsonObject> storedConfig();
    QCoro::Task<QList<QVariantMap>> storedMessageItems(QString mailboxKey, QString uidValidity, qint64 uid);
    // The store's folder, the store opened first.
    QCoro::Task<QString> storeRoot();

    const EmailReadingIdentity& m_identity;
    const std::optional<AppSession>& m_session;
    EmailReadingStoreWorker& m_store;
    EmailFiscalSite m_site;
};

} // namespace zuv::mail
