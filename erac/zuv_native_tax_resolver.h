#pragma once

#include "erac/sef_invoice_model.h"

#include <QHash>

namespace zuv {

// SEF tax categories of the lines and of the recapitulation rows of one preparation, from the
// recapitulation, the zero-rate note, the tariffs the run resolved ("APORKAT") and the run's
// reason catalogue ("_ARES_").
class ZuvNativeTaxResolver
{
public:
    struct Tariff
    {
        QString category;
        QString description;
        QString key;
    };
    struct Reason
    {
        QString reasonId;
        QString key;
        QString law;
        QString text;
        QString category;
        QString activeFrom; // empty for none
        QString activeTo;
    };

    static QHash<QString, Tariff> nativeTariffs(const ZuvInvoiceValue& rows);
    static QList<Reason> nativeReasons(const ZuvInvoiceValue& rows);

    ZuvNativeTaxResolver(QList<Reason> reasons, QHash<QString, Tariff> tariffs);

    // An AROBA row (isLine) or an APOREZ row.
    SefTaxCategory operator()(const ZuvInvoicePayload& payload, const QList<ZuvInvoiceValue>& row, bool isLine) const;

private:
    SefTaxCategory recapitulation(const ZuvInvoicePayload& payload, const QList<ZuvInvoiceValue>& row) const;
    SefTaxCategory line(const ZuvInvoicePayload& payload, const QList<ZuvInvoiceValue>& row) const;

    QList<Reason> m_reasons;
    QHash<QString, Tariff> m_tariffs;
};

} // namespace zuv
