#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace zuv {

class ZevaDetailHost;

// The receipt advice of a received note sent to the state system: after its question the
// request goes out with its attachments, then its outcome is asked for until the register holds
// it. A sending whose outcome stayed open is asked about again, never sent twice.
class ZevaReceiptSending : public QObject
{
public:
    explicit ZevaReceiptSending(ZevaDetailHost& host, QObject* parent = nullptr);

    // The receipt advice's request, as the editor's rows give it.
    static QJsonObject request(const QString& number, const QString& note, const QVariantList& rows);
    // True once the state system took it and the register holds it.
    QCoro::Task<bool> send(QString number, QString note, QVariantList rows, QStringList attachmentPaths);
    // The request id of the receipt advice sent last whose outcome is open, empty when none.
    QString openRequestId() const { return m_open.id; }

private:
    // The receipt advice sent last whose outcome is still open.
    struct OpenReceipt
    {
        QString id;
        QString number;
        QString xmlFile;
    };
    // The request of a receipt advice the state system took, whose outcome is asked for.
    struct SentRequest
    {
        QString requestId;
        QString xmlFile;
    };

    // False when the number is missing, the operator says no or the document is not fresh.
    QCoro::Task<bool> confirmSending(QString number);
    // Empty when the screen went away meanwhile; a refusal is thrown.
    QCoro::Task<std::optional<SentRequest>> createReceipt(QString number, QString note, QVariantList rows, QStringList attachmentPaths);
    // The last status record, once it is final or the wait is over; empty when the screen went away.
    QCoro::Task<std::optional<QVariantMap>> pollOutcome(QString number, QString requestId);
    void settleOpenReceipt(const QVariantMap& record);
    void recordReceipt(const QVariantMap& record, const QString& number, const SentRequest& sent);

    ZevaDetailHost& m_host;
    OpenReceipt m_open;
};

} // namespace zuv
