#pragma once

#include "erac/zuv_invoice_payload.h"
#include "platform/decimal/zuv_decimal.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace zuv {

// The outgoing SEF document as the UBL writer needs it. Every constructor checks its own rules and
// fails with ZuvInvoiceFormatError; an object that exists is valid.

class SefTaxCategory
{
public:
    SefTaxCategory(const QString& id, const ZuvDecimal& percent, const QString& reasonCode = {},
        const QString& reason = {});

    const QString& id() const { return m_id; }
    const ZuvDecimal& percent() const { return m_percent; }
    const QString& reasonCode() const { return m_reasonCode; }
    const QString& reason() const { return m_reason; }
    // ID, "|", percent with `places` decimals, "|", reason code.
    QString key(int places) const;
    // Exempt, zero-rated, reverse-charge and out-of-scope supplies: no rate and no VAT of their own.
    static bool carriesNoVat(const QString& id);
    // 20 or 10: the only rates category S may carry.
    static bool isVatRate(const ZuvDecimal& percent);

private:
    QString m_id;
    ZuvDecimal m_percent;
    QString m_reasonCode;
    QString m_reason;
};

struct SefTaxSubtotal
{
    ZuvDecimal taxableAmount;
    ZuvDecimal taxAmount;
    SefTaxCategory category;
};

class SefInvoiceLine
{
public:
    // One AROBA row at a 1-based position.
    static SefInvoiceLine fromZuv(const QList<ZuvInvoiceValue>& row, const SefTaxCategory& category, int position);
    // "Nerazrešena jedinica mere: …", with " (stavka N)" when the line is named.
    static QString unit(const QString& legacyUnit, const QString& lineId = {});

    QString id;
    QString sellerItemId;
    QString name;
    QString unitCode;
    QString standardItemId;
    QString buyerItemId;
    ZuvDecimal quantity; // written at its own scale, so 2.500 stays 2.500
    ZuvDecimal grossAmount;
    ZuvDecimal vatAmount;
    ZuvDecimal discountPercent;
    ZuvDecimal discountAmount;
    ZuvDecimal discountBase;
    SefTaxCategory category{QStringLiteral("S"), ZuvDecimal::fromInteger(20)};

    ZuvDecimal netAmount() const { return grossAmount - discountAmount; }
    // The discount a percent of a base gives (rounded to 2 decimals) when the stated amount is
    // more than a cent away from it; none when it holds or no percent is given.
    static std::optional<ZuvDecimal> discountApart(const ZuvDecimal& percent, const ZuvDecimal& amount, const ZuvDecimal& base);
};

struct SefContact
{
    QString name;
    QString telephone;
    QString email;

    // AACCCONTACT / ASALERCONTACT: none when missing or nil.
    static std::optional<SefContact> fromNative(const ZuvInvoicePayload& payload, const QString& field);
    bool isEmpty() const { return isBlank(name) && isBlank(telephone) && isBlank(email); }
};

struct SefParty
{
    QString endpointId;
    QString endpointScheme;
    QString name;
    QString companyId;
    QString countryCode;
    QString vatId;
    QString partyIdentification;
    QString street;
    QString city;
    QString postalZone;
    QString gln;
    QString contactName;
    QString contactPhone;
    QString contactEmail;

    static SefParty domestic(const ZuvInvoicePayload& payload, const QString& registrationNumber, bool supplier);
};

class SefCurrencyTotals
{
public:
    SefCurrencyTotals(const QString& currencyId, const ZuvDecimal& taxAmount,
        const std::optional<QString>& taxCurrencyId = {}, const std::optional<ZuvDecimal>& taxCurrencyTaxAmount = {});

    const QString& currencyId() const { return m_currencyId; }
    const ZuvDecimal& taxAmount() const { return m_taxAmount; }
    const std::optional<QString>& taxCurrencyId() const { return m_taxCurrencyId; }
    const std::optional<ZuvDecimal>& taxCurrencyTaxAmount() const { return m_taxCurrencyTaxAmount; }

private:
    QString m_currencyId;
    ZuvDecimal m_taxAmount;
    std::optional<QString> m_taxCurrencyId;
    std::optional<ZuvDecimal> m_taxCurrencyTaxAmount;
};

struct SefDocumentTotals
{
    ZuvDecimal lineExtension;
    ZuvDecimal taxAmount;
    ZuvDecimal taxInclusive;
    ZuvDecimal prepaid;
    ZuvDecimal payable;

    static SefDocumentTotals fromZuv(const ZuvInvoicePayload& payload, const QList<SefInvoiceLine>& lines,
        const QList<SefTaxSubtotal>& subtotals);
};

class SefAdvance
{
public:
    SefAdvance(const QString& number, const QList<SefTaxSubtotal>& subtotals);
    const QString& number() const { return m_number; }
    const QList<SefTaxSubtotal>& subtotals() const { return m_subtotals; }

private:
    QString m_number;
    QList<SefTaxSubtotal> m_subtotals;
};

class SefAdvanceExtension
{
public:
    SefAdvanceExtension(const QList<SefAdvance>& advances, const ZuvDecimal& netAmount,
        const QList<SefTaxSubtotal>& remainingSubtotals, const ZuvDecimal& payableRemaining,
        const ZuvDecimal& grossRemaining);

    const QList<SefAdvance>& advances() const { return m_advances; }
    const ZuvDecimal& netAmount() const { return m_netAmount; }
    const QList<SefTaxSubtotal>& remainingSubtotals() const { return m_remainingSubtotals; }
    const ZuvDecimal& payableRemaining() const { return m_payableRemaining; }
    const ZuvDecimal& grossRemaining() const { return m_grossRemaining; }

private:
    QList<SefAdvance> m_advances;
    ZuvDecimal m_netAmount;
    QList<SefTaxSubtotal> m_remainingSubtotals;
    ZuvDecimal m_payableRemaining;
    ZuvDecimal m_grossRemaining;
};

class SefAttachment
{
public:
    static constexpr qsizetype kMaxBytes = 20971520;

    SefAttachment(const QByteArray& bytes, const QString& filename, const QString& id, const QString& mimeCode);
    const QString& id() const { return m_id; }
    const QString& filename() const { return m_filename; }
    const QString& mimeCode() const { return m_mimeCode; }
    const QByteArray& bytes() const { return m_bytes; }

private:
    QByteArray m_bytes;
    QString m_filename;
    QString m_id;
    QString m_mimeCode;
};

// Header values read from the request on demand.
class SefInvoiceHeader
{
public:
    explicit SefInvoiceHeader(const ZuvInvoicePayload& payload)
        : m_payload(payload)
    {}

    QString code() const; // 380, 381, 383 or 386
    QString rootName() const { return code() == QLatin1String("381") ? QStringLiteral("CreditNote") : QStringLiteral("Invoice"); }
    QString text(const QString& field) const; // "Očekivan tekst zaglavlja: …"
    std::optional<QString> date(const QString& field) const; // "Očekivan datum zaglavlja: …"

private:
    const ZuvInvoicePayload& m_payload;
};

} // namespace zuv
