#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace zuv {

class SefInvoiceSerializer;
class ZuvInvoicePayload;

struct ZuvInvoiceDraft
{
    QString target;
    QByteArray xml; // UTF-8
};

// The answer to a server's "invoice_generate" question: the UBL XML of the invoice in Base64 with
// its SHA-256, or {ok: false, error: "XML nije pripremljen: …"}. A request that is not a valid
// preparation request at all is not answered: ZuvInvoiceFormatError reaches the caller.
namespace ZuvInvoiceGeneration {
QJsonObject handle(const QJsonObject& request);
} // namespace ZuvInvoiceGeneration

// The invoice model of one request; `rsdPayload` is the RSD request a foreign-currency invoice was
// projected from (null for an RSD invoice).
SefInvoiceSerializer resolveZuvInvoice(const QJsonObject& request, const ZuvInvoicePayload& payload,
    const ZuvInvoicePayload* rsdPayload);
ZuvInvoiceDraft prepareZuvInvoiceDraft(const QJsonObject& request, const ZuvInvoicePayload* rsdPayload = nullptr);

} // namespace zuv
