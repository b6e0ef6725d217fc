#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace zuv {

// The workflow actions an e-dispatch detail may offer, each already gated by the firm's write
// access and by a detail the server confirmed in this opening.
struct ZevaWorkflowActions
{
    bool startDrive = false;
    bool cancelDespatch = false;
    bool physicalReceive = false;
    bool createReceipt = false;
    bool acceptReceipt = false;
    bool rejectReceipt = false;
    bool copyDespatch = false;
    bool outgoingReceiptReturn = false;
    bool internalReturn = false;

    bool operator==(const ZevaWorkflowActions&) const = default;
};

// What the detail of one e-dispatch document says about its status, the workflow steps already
// taken and the actions allowed. Pure: reads only the detail map as the server sent it and the
// status of the register row that opened it; asks nothing and stores nothing, so it is simply
// built again after every change of the detail.
//
// Every reader is lenient: a missing, empty or malformed value reads as empty text or false, a
// `workflow` or `zeva` that is not a map reads as an empty map, entries of the wrong kind are
// skipped.
class ZevaWorkflowRules
{
public:
    explicit ZevaWorkflowRules(QVariantMap detail, QString listStatusRaw = {}, QString listStatusText = {},
                               bool loading = false);

    // Value readers shared by the detail screens.
    static QString text(const QVariant& value);
    static bool truth(const QVariant& value);
    static QString normalizeStatusText(const QString& text);
    // A typed or stored quantity: "1,5" and "1.5" both read 1.5; where both separators occur the
    // last one is the decimal separator ("1.234,5", "1,234.5"); a separator that repeats groups
    // thousands ("1.000.000"). Text that is no number reads 0.
    static double quantity(const QString& text);
    // A quantity written back with a decimal point: a whole number without one, else at most six
    // decimals without trailing zeros (6.5 stays 6.5, 3.00000000001 gives 3).
    static QString formatQuantity(double value);
    static QVariantMap asMap(const QVariant& value);
    static QVariantList asList(const QVariant& value);
    // The status code of a status text ("1".."9" or the digits themselves), empty when unknown.
    static QString statusCodeFromText(const QString& text);
    // The text a status is shown with: the known codes by name, the physical receipt, else as is.
    static QString statusDisplay(const QString& text);
    static bool looksLikePhysicalReceive(const QString& text);
    static bool prilogLooksLikePhysicalReceive(const QVariantMap& attachment);

    const QVariantMap& detail() const { return m_detail; }
    const QVariantMap& workflow() const { return m_workflow; }
    const QVariantMap& registerRecord() const { return m_zeva; }
    QString boxCode() const;
    bool isReceiptDocument() const;
    bool isDespatchDocument() const { return !isReceiptDocument(); }
    QVariantList attachments() const;
    QVariantList goods() const;

    QString workflowText(const QStringList& keys) const;
    std::optional<int> workflowInt(const QStringList& keys) const;
    bool workflowBool(const QString& key) const;
    std::optional<bool> workflowBoolOrNull(const QString& key) const;
    std::optional<bool> dataBoolOrNull(const QString& key) const;
    // The register record's value under key, found in any letter case.
    QString registerText(const QString& key) const;

    QString listStatusForWorkflow() const;
    QString statusTextForWorkflow() const;
    QString displayStatusText() const;
    QString receiptStatusCode() const;
    bool isSentStatus() const;
    bool isReceiptFinalStatus() const;
    bool isPhysicalReceiveStatus() const;

    bool hasStartDriveDocument() const;
    bool physicalReceiveConfirmed() const;
    bool hasPhysicalReceiveHistory() const;
    bool hasPhysicalReceiveDocument() const;
    bool hasLinkedReceiptDocument() const;
    bool hasReturnedReceiptItems() const;
    std::optional<int> physicalReceivePrilogIndex() const;
    std::optional<QVariantMap> physicalReceivePrilog() const;
    QString physicalReceivePdfName() const;

    bool apiAllowsReceiptResponse() const;
    bool apiAllowsAcceptReceipt() const;
    bool apiAllowsRejectReceipt() const;

    bool canStartDrive() const;
    bool canCancelDespatch() const;
    bool canPhysicalReceive() const;
    bool canCreateReceipt() const;
    bool canRespondReceipt() const;
    bool canAcceptReceipt() const;
    bool canRejectReceipt() const;
    bool canCopyDespatch() const;
    bool canCreateOutgoingReceiptReturn() const;
    bool canCreateInternalReturn() const;

    // The actions bar: every rule, and none at all for a read-only firm or an offline copy.
    ZevaWorkflowActions actions(bool firmReadOnly, bool fresh) const;

    // The returned quantity of a goods item (first non-blank of the returned-quantity keys).
    static double returnedQuantity(const QVariantMap& item);

private:
    bool cancelled() const { return workflowBool(QStringLiteral("cancelled")); }
    QString detailText(const QString& key) const { return text(m_detail.value(key)); }

    QVariantMap m_detail;
    QVariantMap m_workflow;
    QVariantMap m_zeva;
    QString m_listStatusRaw;
    QString m_listStatusText;
    bool m_loading = false;
};

} // namespace zuv
