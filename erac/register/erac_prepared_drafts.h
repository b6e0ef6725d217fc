#pragma once

#include "erac/register/erac_prepared_row.h"
#include "erac/register/erac_repository.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

namespace zuv {

// SEF took a document: the follow-up runs, and when it fails the reply comes back with
// "SEF je prihvatio dokument. Naknadna lokalna obrada nije završena: " and the failure's text
// added to its "warnings", so that a send is never repeated for a local fault.
QCoro::Task<QJsonObject> completeAcceptedEracSend(QJsonObject reply, std::function<QCoro::Task<void>()> followUp);

// The prepared drafts of the repository's session: the device's draft folder mirrored from the
// server, the CRF choices, a draft's detail, its sending and deletion. Made per use from the
// repository whose requests it makes; holds nothing open. EracRepository's draft operations are
// these.
class EracPreparedDrafts
{
public:
    explicit EracPreparedDrafts(EracRepository repository);

    // The server's drafts, mirrored in the draft folder: files the server no longer lists are
    // deleted, a draft is downloaded when it is missing, empty or listed with another digest, and
    // its attachment-free copy (the name and "2") is made once per download.
    QCoro::Task<QList<EracPreparedRow>> rows() const;
    // A draft with a server record keeps its CRF choice on the server, any other in the folder's
    // ".erac_drafts.json".
    QCoro::Task<EracPreparedRow> updateCrf(EracPreparedRow row, QString crf) const;
    // The detail dialog's view of a draft, read from its XML without asking the server.
    QCoro::Task<EracDetail> detail(EracPreparedRow row) const;
    // The draft's full XML: the folder's file when it is there and not empty, else from the server.
    QCoro::Task<QByteArray> originalXmlBytes(EracPreparedRow row) const;
    // The session's draft folder and the firm's folder in it ("00123"), created when missing;
    // fails when the device has no draft folder set.
    QString directory() const;
    QString firmFolder() const;
    // The server's reply once SEF took the draft (its "invoice_id" never empty); a failed local
    // follow-up is one more entry of its "warnings", never a failure.
    QCoro::Task<QJsonObject> send(EracPreparedRow row) const;
    QCoro::Task<void> remove(EracPreparedRow row) const;
    QCoro::Task<bool> sendingEnabled() const;

private:
    // The draft's file as the server holds it (any status; the caller names the failure).
    QCoro::Task<server::HttpResponse> fetchFile(QString fileName) const;
    // A listed draft on disk made current: downloaded when stale, its attachment-free copy made.
    QCoro::Task<void> refresh(QString xmlPath, QString fileName, QString sha256) const;
    // Why the local partner list cannot name a draft's buyer; empty when it can.
    QString foreignDatabase() const;
    // A sent or deleted draft leaves the draft folder and the CRF state.
    void forgetLocally(const QString& fileName) const;
    QString stateFile(const QString& folder) const;

    EracRepository m_repository;
};

} // namespace zuv
