#pragma once

#include "app/server/http_client.h"
#include "app/session/app_session.h"
#include "erac/register/erac_document_store.h"
#include "erac/register/erac_prepared_row.h"
#include "erac/register/erac_row.h"
#include "erac/register/erac_ubl.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QDate>
#include <QFuture>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <utility>

namespace zuv {

// Everything the detail dialog shows of one e-invoice.
struct EracDetail
{
    EracRow row;
    QJsonObject remote;
    QList<QJsonObject> events;
    QList<QPair<QString, QString>> references;
    QList<EracAdvance> advances;
    EracAmounts amounts;
    QString partnerAddress;
    bool hasEmbeddedAttachments = false;
    QList<EracLine> lines;
};

// The only client of the server's e-invoice API and the owner of the local `erac` table. Made per
// use from the session; holds nothing open. Every failure is an AppError with the user's text.
class EracRepository
{
public:
    explicit EracRepository(AppSession session);

    const AppSession& session() const { return m_session; }
    bool canAcceptReject() const { return m_canAcceptReject; }
    bool canStorno() const { return m_canStorno; }
    bool canPoveziArtikle() const { return m_canPoveziArtikle; }

    // ---- request operations shared by every e-invoice endpoint ----
    using Query = QList<std::pair<QString, QString>>;
    QUrl uri(const QString& path, const Query& query = {}) const;
    QCoro::Task<QJsonObject> getJson(QString path, Query query = {}) const;
    QCoro::Task<QJsonObject> postJson(QString path, QJsonObject body, Query query = {}) const;
    // The body of a 2xx reply (documents); any other status fails with the reply's detail.
    QCoro::Task<QByteArray> getBytes(QString path, Query query, int timeoutMs) const;
    static QString httpError(int status, const QByteArray& body);

    // ---- the local register ----
    // The local rows of a direction, newest first, with the commercialist filter.
    QCoro::Task<QList<EracRow>> list(QString direction, bool includeBothSefEnvironments = false) const;
    // Rows changed on the server since the greatest local change, written locally in one transaction.
    QCoro::Task<QList<EracRow>> pullChanges(QString direction, QString eserv = {}) const;
    // A listed row whose partner, address, amount or payment reference is missing, filled in from
    // its XML2 in the store (read only, never downloaded); otherwise the row as it is.
    static EracRow withLocalXmlSummary(const EracRow& row, const EracDocumentStore& store, const QString& storeEnvironment);
    // Every row of the direction in the server's environment, replacing the local ones.
    QCoro::Task<QList<EracRow>> replaceLocalFromServer(QString direction) const;

    // ---- SEF at the server ----
    QCoro::Task<QJsonObject> startSyncJob(QDate from, QDate to) const;
    QCoro::Task<QJsonObject> syncJobStatus(QString jobId) const;
    QCoro::Task<QJsonObject> stopSyncJob(QString jobId) const;
    QCoro::Task<QJsonObject> syncPeriodSuggestion() const;
    QCoro::Task<void> checkSyncAccess() const;
    QCoro::Task<QJsonObject> rebuildDay(QDate day) const;
    QCoro::Task<void> storno(EracRow row, QString comment, QString stornoNumber) const;
    QCoro::Task<void> cancel(EracRow row, QString comment) const;
    QCoro::Task<void> acceptReject(EracRow row, bool accepted, QString comment) const;
    QCoro::Task<QJsonObject> permissionSnapshot() const;

    // ---- prepared drafts (EracPreparedDrafts over this repository) ----
    // The server's drafts mirrored in the draft folder (EracPreparedDrafts::rows).
    QCoro::Task<QList<EracPreparedRow>> preparedRows() const;
    QCoro::Task<EracPreparedRow> updatePreparedCrf(EracPreparedRow row, QString crf) const;
    QCoro::Task<EracDetail> preparedDetail(EracPreparedRow row) const;
    QCoro::Task<QByteArray> preparedOriginalXmlBytes(EracPreparedRow row) const;
    QString preparedDraftDirectory() const;
    QString draftFirmFolder() const;
    static constexpr const char* kPreparedStateName = ".erac_drafts.json";
    QCoro::Task<QJsonObject> sendPrepared(EracPreparedRow row) const;
    QCoro::Task<void> deletePrepared(EracPreparedRow row) const;
    QCoro::Task<bool> preparedSendingEnabled() const;

    // ---- documents ----
    QCoro::Task<QByteArray> xmlBytes(EracRow row) const;         // the reduced XML2
    QCoro::Task<QByteArray> originalXmlBytes(EracRow row) const; // the full XML with attachments
    QCoro::Task<QByteArray> pdfBytes(EracRow row) const;         // SEF's PDF
    QCoro::Task<QByteArray> attachmentBytes(EracRow row, EracAttachment attachment) const;
    QCoro::Task<EracDetail> detail(bool force, EracRow row) const;

    // SEF's unit codes to their short labels (held for the day; never fails, the built-in list
    // is the last resort).
    QFuture<QMap<QString, QString>> unitMeasureLabels(bool refresh = false) const;

    // ---- the local document store ----
    std::shared_ptr<EracDocumentStore> documentStore() const;
    QCoro::Task<QJsonObject> xml2Manifest(QString direction, QString invoiceId = {}, int limit = 250, int offset = 0) const;
    // The verified XML2 of one manifest item, downloaded into the store when it is not there.
    QCoro::Task<QByteArray> downloadXml2Replica(QJsonObject item, std::shared_ptr<EracDocumentStore> store) const;
    // Whether the row's XML2 is in the store intact, and where; neither asks the server.
    bool hasLocalXml2(const EracRow& row) const;
    QString xmlLocalPath(const EracRow& row) const;
    // The row's file in the firm's legacy e-invoice folder, read by its legacy programs; empty
    // without such a folder or without an invoice id.
    QString localXmlFile(const EracRow& row, bool createFolder = true, bool reduced = true) const;
    // "F_" and the last three digits of the firm id.
    QString firmFolder() const;

    // ---- article links ----
    // The firm's goods codes of a received invoice's lines, as the server keeps them per supplier.
    QCoro::Task<QList<EracLine>> resolveZuvMappings(EracRow row, QList<EracLine> lines) const;
    QCoro::Task<void> saveZuvMapping(QString code, EracLine line, EracRow row) const;
    // False without the right, or when the server says so; a failed question leaves linking off.
    QCoro::Task<bool> currentCanPoveziArtikle() const;

    static QString isoDate(const QDate& date);
    static QString boxWhere(const QString& direction);

private:
    // The drafts make their file requests with the repository's headers, ask whether the local
    // database is the session's and write the legacy copy of a sent draft where the others go.
    friend class EracPreparedDrafts;

    QFuture<QJsonObject> fetchFuture(const QString& path, const Query& query) const;
    server::HttpHeaderList headers(bool post) const;
    struct Fetched
    {
        QString eserv;
        QList<QJsonObject> items;
    };
    QCoro::Task<Fetched> fetchReplicaRows(QString direction, QString eserv, QString since) const;
    // Writes fetched rows in one transaction (replacing the environment's rows of replaceBox first).
    QCoro::Task<void> writeFetched(Fetched fetched, quint64 generation, QString replaceBox) const;
    QCoro::Task<void> afterAction(EracRow row) const;
    QCoro::Task<QString> cacheEnvironment(EracRow row, std::shared_ptr<EracDocumentStore> store) const;
    QCoro::Task<QByteArray> storedXml(EracRow row, bool original) const;
    static QCoro::Task<QByteArray> remoteDocumentBytes(EracRepository self, EracRow row);
    static QCoro::Task<QByteArray> remoteBytes(EracRepository self, QString path, Query query, bool detailError);
    // The legacy e-invoice folder below its base, "\"-joined, and the file name of a row there.
    QString legacyFile(bool sent, bool demo, const QString& invoiceId, const QString& extension, bool createFolder) const;
    QCoro::Task<QString> operatorKomer() const;
    // The rows an operator with a commercialist code may see: its partners' only.
    static QList<EracRow> filterByKomer(QList<EracRow> rows, const QString& komer, const QList<std::pair<QString, QString>>& partners);
    void requireLocal() const;

    AppSession m_session;
    QString m_baseUrl;
    QString m_firmId;
    QString m_posGod;
    QString m_authorization;
    bool m_canAcceptReject = true;
    bool m_canStorno = true;
    bool m_canPoveziArtikle = true;
};

} // namespace zuv
