#pragma once

#include "erac/sef_invoice_model.h"

#include <QJsonValue>

#include <optional>

namespace zuv {

// One used advance invoice of AAVANS.
struct ZuvAdvanceData
{
    QString reference;
    QList<SefTaxSubtotal> subtotals;

    static QList<ZuvAdvanceData> fromModel(const ZuvInvoicePayload& payload);
    SefAdvance resolve() const { return SefAdvance(reference, subtotals); }
};

// What remains of the invoice's recapitulation after its advances; none without advances.
std::optional<SefAdvanceExtension> zuvAdvanceExtension(
    const ZuvInvoicePayload& payload, const QList<SefTaxSubtotal>& invoiceSubtotals, bool foreign);

// The staged attachments of the request, each checked against its size and SHA-256.
QList<SefAttachment> resolveZuvInvoiceArtifacts(const ZuvInvoicePayload& payload, const QJsonValue& artifacts);

inline constexpr int kMaxInvoiceAttachments = 64;
inline constexpr qsizetype kMaxAttachmentBase64 = 12582912;
inline constexpr qsizetype kMaxAttachmentBytes = 8388608;
inline constexpr qsizetype kMaxAttachmentsTotal = 16777216;

} // namespace zuv
