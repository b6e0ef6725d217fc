/*
 * Holds the parts of one invoice by value from construction on and hands them out through const
 * references. There is no setter, so other figures need a new object, and generateDraft is const
 * and leaves the parts as they were.
 */
#pragma once

#include "erac/sef_invoice_model.h"

#include <optional>

namespace zuv {

// One SEF invoice or credit note, checked as a whole and written as UBL 2.1 text.
class SefInvoiceSerializer
{
public:
    // 50 * 1024 * 1024 bytes.
    static constexpr qsizetype kMaxXmlBytes = 52428800;

    SefInvoiceSerializer(ZuvInvoicePayload payload, SefParty supplier, SefParty customer,
        SefCurrencyTotals currencyTotals, QList<SefInvoiceLine> lines, QList<SefTaxSubtotal> taxSubtotals,
        QList<SefTaxSubtotal> taxCurrencySubtotals, QList<SefAttachment> attachments,
        std::optional<SefAdvanceExtension> advanceExtension);

    // The XML text in UTF-8 (declaration, two-space indent); fails with ZuvInvoiceFormatError.
    QByteArray generateDraft() const;

    // These references point into this object, so they are valid no longer than the serializer
    // itself; copy what must outlive it.
    const ZuvInvoicePayload& payload() const { return m_payload; }
    const SefParty& supplier() const { return m_supplier; }
    const SefParty& customer() const { return m_customer; }
    const QList<SefInvoiceLine>& lines() const { return m_lines; }
    const QList<SefTaxSubtotal>& taxSubtotals() const { return m_taxSubtotals; }
    const QList<SefTaxSubtotal>& taxCurrencySubtotals() const { return m_taxCurrencySubtotals; }
    const SefCurrencyTotals& currencyTotals() const { return m_currencyTotals; }
    const std::optional<SefAdvanceExtension>& advanceExtension() const { return m_advanceExtension; }
    const QList<SefAttachment>& attachments() const { return m_attachments; }

private:
    ZuvInvoicePayload m_payload;
    SefParty m_supplier;
    SefParty m_customer;
    SefCurrencyTotals m_currencyTotals;
    QList<SefInvoiceLine> m_lines;
    QList<SefTaxSubtotal> m_taxSubtotals;
    QList<SefTaxSubtotal> m_taxCurrencySubtotals;
    QList<SefAttachment> m_attachments;
    // May hold no value, so a reader tests it before taking anything from it.
    std::optional<SefAdvanceExtension> m_advanceExtension;
};

} // namespace zuv
