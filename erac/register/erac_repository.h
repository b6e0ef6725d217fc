#pragma once

#include "erac/prepared_xml_name.h"

#include "app/server/http_client.h"
#include "app/session/app_session.h"
#include "erac/register/erac_document_store.h"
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

// One prepared draft that waits to be sent. A draft whose stored name is not a plain ".xml" file
// name is listed as unreadable and nothing is fetched, written or deleted for it.
struct EracPreparedRow
{
    QString fileName;
    QString file; // the local file read: the attachment-free copy (the name and "2") when it exists
    bool readable = false;
    QString error;
    QString number;
    QString partnerName;
    QString pib;
    QString jbkjs;
    QString crf; // "D", "N" or empty (not chosen); always empty without a JBKJS
    QString issueDate;
    std::optional<ZuvDecimal> payableAmount;
    QString currency;
    QString typeCode;     // InvoiceTypeCode, else CreditNoteTypeCode
    QString supplyDate;   // dd.mm.yyyy
    QString place;        // the buyer's postal zone and city
    QString payableText;  // the first PayableAmount as written
    int autoNumber = 0;   // the server's draft record; 0 without one

    // The PIB (":" and the JBKJS of a budget user), then the name; the name alone without a PIB.
    QString partnerDisplay() const;
    // "(380) Račun" and the like; only the code in parentheses for a type without a kind.
    QString subject() const;
};

// SEF took a document: the follow-up runs, and when it fails the reply comes back with
// "SEF je prihvatio dokument. Naknadna lokalna obrada nije završena: " and the failure's text
// added to its "warnings", so that a send is never repeated for a local fault.
QCoro::Task<QJsonObject> completeAcceptedEracSend(QJsonObject reply, std::function<QCoro::Task<void>()> followUp);

// CRF choices: "D" or "N" from any text (trimmed, any case), else empty; their labels.
QString crfValue(const QString& value);
QString crfLabel(const QString& value);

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

    // ---- prepared drafts ----
    // The server's drafts, mirrored in the draft folder: files the server no longer lists are
    // deleted, a draft is downloaded when it is missing, empty or listed with another digest, and
    // its attachment-free copy (the name and "2") is made once per download.
    QCoro::Task<QList<EracPreparedRow>> preparedRows() const;
    // A draft with a server record keeps its CRF choice on the server, any other in the folder's
    // ".erac_drafts.json".
    QCoro::Task<EracPreparedRow> updatePreparedCrf(EracPreparedRow row, QString crf) const;
    // The detail dialog's view of a draft, read from its XML without asking the server.
    QCoro::Task<EracDetail> preparedDetail(EracPreparedRow row) const;
    // The draft's full XML: the folder's file when it is there and not empty, else from the server.
    QCoro::Task<QByteArray> preparedOriginalXmlBytes(EracPreparedRow row) const;
    // The session's draft folder and the firm's folder in it ("00123"), created when missing;
    // fails when the device has no draft folder set.
    QString preparedDraftDirectory() const;
    QString draftFirmFolder() const;
    static constexpr const char* kPreparedStateName = ".erac_drafts.json";
    // The server's reply once SEF took the draft (its "invoice_id" never empty); a failed local
    // follow-up is one more entry of its "warnings", never a failure.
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
    QCoro::Task<void> afterAction(const EracRow& row) const;
    // A sent or deleted draft leaves the draft folder and the CRF state.
    void forgetPreparedLocally(const QString& fileName) const;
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
