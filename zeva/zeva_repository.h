#pragma once

#include "app/server/api_client.h"
#include "zeva/zeva_row.h"

#include <QDate>
#include <QFuture>
#include <QMutex>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zuv {

struct AppSession;

// The outcome of one download of the register into the replica.
struct ZevaSyncResult
{
    int received = 0;
    int localCount = 0;
    QString maxDtLast;
};

// A reply as it came, for the editor's calls, which read their failures themselves.
struct ZevaHttpReply
{
    int status = 0;
    QByteArray body;
};

// The filters of one box listing.
struct ZevaListQuery
{
    QString box;
    QString broj;
    std::optional<QDate> dateTo;
    std::optional<QDate> dateFrom;
    QString ei;
    QString eserv;            // empty: the repository's
    bool onlyUnassigned = false;
    QString partner;
    QString pib;
    QString sifoj;
    QString status;
    QStringList statuses;
};

// The register's client of the work server's e-dispatch endpoints and the only writer of the
// local replica zeva_cache. Every read and write of the replica is limited to the firm, the
// business year and the confirmed environment (`eserv`), which the page sets after the server's
// context names it. Operations return at once; their futures fail with AppError carrying the
// text the page shows.
class ZevaRepository : public server::ApiClient
{
public:
    // baseUrl: another server than the session's work server (the central one for drafts).
    explicit ZevaRepository(const AppSession& session, const QString& baseUrl = {});

    // Time-outs, seconds.
    static constexpr int kContextSeconds = 20;
    static constexpr int kDownloadSeconds = 90;
    static constexpr int kSyncSeconds = 600;
    static constexpr int kProgressSeconds = 15;
    static constexpr int kStateSeconds = 45;
    static constexpr int kUpdateSeconds = 30;

    const QString& firmId() const { return m_firmId; }
    const QString& posGod() const { return m_posGod; }
    QString eserv() const;
    void setEserv(const QString& value);

    // The environment the server confirms ("D" or "M"); fails with the environment check's texts.
    QFuture<QString> loadContext() const;
    // The whole register of the environment replaces its replica. Of overlapping downloads the one
    // asked for last wins: an older one that finishes after it stores nothing and reports the
    // replica as the newer one left it.
    QFuture<ZevaSyncResult> syncFromServer() const;
    QFuture<int> getLocalCount() const;
    QFuture<QString> getMaxDtLast() const;
    QFuture<QList<ZevaRow>> loadLocalRows(const ZevaListQuery& query) const;
    QFuture<QVariantMap> syncStatusFromSef(const QDate& from, const QDate& to, bool redownload, const QString& jobId = {}) const;
    QFuture<QVariantMap> getStatusSyncProgress(const QString& jobId) const;
    QFuture<void> cancelStatusSyncJob(const QString& jobId) const;
    QFuture<QVariantMap> getSyncState() const;
    // The server first; the replica only when the server accepted. Empty code: unassigned.
    QFuture<void> updateSifoj(const ZevaRow& row, const QString& sifoj) const;
    QFuture<void> updateServerSifoj(const ZevaRow& row, const QString& sifoj) const;
    QFuture<void> updateLocalSifoj(const ZevaRow& row, const QString& sifoj) const;

    // The editor's calls: the note's form (action "save" or "send", 140 s), the status of a send
    // (20 s), the registration of a company in the state system (35 s).
    QFuture<ZevaHttpReply> sendForm(const QString& action, const QJsonObject& payload) const;
    QFuture<ZevaHttpReply> checkSendStatus(const QString& requestId) const;
    QFuture<ZevaHttpReply> companyStatus(const QString& pibDigits, const QString& jbkjsDigits) const;
    // The prepared drafts of the firm year (list 45 s, file 60 s, delete 45 s).
    QFuture<ZevaHttpReply> listDrafts() const;
    QFuture<ZevaHttpReply> draftFile(const QString& fileName) const;
    QFuture<ZevaHttpReply> deleteDraft(const QString& fileName) const;

    // The business key of the register (first index of table `zeva` without auto); fails with
    // "Nedostaje prvi poslovni ključ ZEVA tabele." when there is none.
    QStringList businessKey() const;
    QVariantMap warehouseKey(const ZevaRow& row) const;
    static QString sourceWarehouse(const ZevaRow& row);
    static QString dateParam(const QDate& date);

private:
    // The checks of a reply: 2xx, else "HTTP <status>: <body>"; a JSON object, else
    // notObjectText.
    static QJsonObject replyObject(const server::HttpResponse& reply, const QString& notObjectText);
    static QJsonObject okObject(const server::HttpResponse& reply, const QString& api);
    QString requireEserv() const;
    void serverSifojNow(const ZevaRow& row, const QString& sifoj) const;
    void localSifojNow(const ZevaRow& row, const QString& sifoj) const;
    server::ApiQuery firmQuery(server::ApiQuery rest = {}) const;

    QString m_firmId;
    QString m_posGod;
    QString m_token;
    std::shared_ptr<QMutex> m_mutex = std::make_shared<QMutex>();
    std::shared_ptr<QString> m_eserv = std::make_shared<QString>();
};

} // namespace zuv
