#pragma once

// The received fiscal receipts of one session: the workstation's copy in the local tables fisk
// and erac (fiscal rows: eserv "F", box "I"), kept in step with the server.

#include "app/session/app_session.h"
#include "fiscal/receipts/fisk_checks.h"
#include "fiscal/receipts/fisk_file_store.h"
#include "fiscal/receipts/fisk_receipt.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QList>

#include <optional>

namespace zuv {

namespace sql {
class Database;
}

// The identity of a receipt's erac row: eserv, box, id_parent, id.
const QStringList& fiskEracIndexFields();

// Writes server rows into fisk inside the caller's transaction. A row without raw_json takes
// cachedSources' text for its PFR when given, else the local row's; posting_links go into raw_json.
void fiskWriteRows(sql::Database& db, const QString& firmId, const QList<QJsonObject>& rows,
                   const std::optional<QHash<QString, QString>>& cachedSources = std::nullopt);
// Removes one receipt from erac and fisk inside the caller's transaction.
void fiskDeleteLocalReceipt(sql::Database& db, const QString& firmId, const QString& pfr);
// Adds to an existing local fisk table the client columns it lacks (an older server listed fewer),
// keeping its rows, and its unique (firm_id, pfr) index.
void fiskEnsureLocalColumns(sql::Database& db);
// The firm's receipts newest first.
QList<FiskReceipt> fiskLoadLocal(sql::Database& db, const QString& firmId);

// A state reply checked whole before anything is written: complete, its three lists and the
// receipts' identities.
struct FiskServerState
{
    QList<QJsonObject> receipts;
    QList<QJsonObject> eracRows;
    QStringList deleted;

    static FiskServerState read(const QJsonObject& reply, const QString& firmId);
};
// Makes the firm's local receipts and fiscal erac rows exactly the state, in one transaction;
// deletions win. A failure leaves both tables as they were.
void fiskApplyServerState(sql::Database& db, const QString& firmId, const FiskServerState& state);

class FiskRepository
{
public:
    explicit FiskRepository(AppSession session);

    QCoro::Task<void> ensureServerSchema() const;
    QCoro::Task<QList<FiskReceipt>> loadLocal() const;
    QCoro::Task<QList<FiskReceipt>> syncFromServer() const;
    // Deletes an unposted receipt on the server and locally, then sends FiskReceiptSaved.
    QCoro::Task<bool> deleteReceipt(FiskReceipt receipt) const;

    // The server's verification of a receipt link, unchanged: verified when ok and exists.
    QCoro::Task<QJsonObject> verifyUrl(QString link) const;
    // The first firm the user can open with "x" that stored this PFR already, asked one by one;
    // none when no firm has it. A firm that cannot be asked fails the whole check.
    QCoro::Task<std::optional<FiskDuplicateInfo>> findDuplicateByPfr(QString pfr) const;
    FiskSaveDecision saveDecision(const QJsonObject& data) const { return fiskSaveDecision(m_session, data); }
    // Stores verified data for the target firm (none: the open firm) on that firm's server; for the
    // open firm also its row, its erac row and its file locally. Sends FiskReceiptSaved.
    QCoro::Task<FiskReceipt> saveVerified(QJsonObject data, std::optional<AppFirmAccess> targetFirm = std::nullopt) const;

    const AppSession& session() const { return m_session; }

    // The receipt files of this session's server, firm, year, user and operator.
    FiskFileStore fileStore() const;
    // The stored file of a PFR; fetched from the server (and stored) when missing, damaged, asked
    // afresh or wanted as XML. The stored form is returned every time, so that the first showing
    // is the same as every later one.
    QCoro::Task<QJsonObject> getFile(QString pfr, bool preferXml = false, bool refresh = false) const;

    static QString tipText(const QString& code) { return fiskTipText(code); }
    static QString prettyJson(const QJsonValue& value) { return fiskPrettyJson(value); }

private:
    struct Connection
    {
        QString baseUrl;
        QString token;
    };
    QCoro::Task<Connection> connectionForFirm(AppFirmAccess firm) const;
    QCoro::Task<void> enrichDuplicateRow(QJsonObject& row, Connection connection) const;

    AppSession m_session;
};

} // namespace zuv
