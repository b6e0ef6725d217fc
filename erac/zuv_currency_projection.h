#pragma once

#include "erac/zuv_invoice_payload.h"
#include "platform/decimal/zuv_decimal.h"

#include <QJsonObject>

namespace zuv {

// A foreign-currency invoice made from the RSD preparation: every amount of the lines divided by
// the rate and rounded to 2 decimals, the cents that rounding leaves spread over the lines of each
// rate so that they add up to their converted sum, the recapitulation and the totals summed from
// those lines, so that the projected invoice adds up as SEF checks it.
class ZuvCurrencyProjection
{
public:
    static ZuvCurrencyProjection fromRsd(const QJsonObject& request, const QString& currency, const ZuvDecimal& rate);

    const QJsonObject& request() const { return m_request; }
    const ZuvInvoicePayload& rsdPayload() const { return m_rsdPayload; }
    const QJsonObject& summary() const { return m_summary; }

private:
    ZuvCurrencyProjection(QJsonObject request, ZuvInvoicePayload rsdPayload, QJsonObject summary)
        : m_request(std::move(request))
        , m_rsdPayload(std::move(rsdPayload))
        , m_summary(std::move(summary))
    {}

    QJsonObject m_request;
    ZuvInvoicePayload m_rsdPayload;
    QJsonObject m_summary;
};

} // namespace zuv
