#pragma once

// The VAT return of a period as the tax portal's XML document ("ns1:EPPPDV"): the submitter's
// data, the amounts of the PP return and the POPDV positions of a calculation's form rows.
//
//   PdvXmlParameters p = ...;                       // from showPdvXmlParameters
//   QString xml = pdvTaxXml(books.formRows, p);     // ZuvError with the user's text on a fault
//
// Amounts are rounded to whole units, half away from zero; a zero amount is left out unless the
// row's "PDV_YES0" mask asks for it (and "Iznos_110" is always written).

#include "legacy/interpreter/zuv_value.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace zuv {

struct PdvXmlParameters
{
    QString name;
    QString pib;
    QString address;
    QString city;
    QString branch;
    QString municipality;
    QString person;
    QString email;
    QString submitter;  // "1" or "2"
    QString replacedId; // "0" for a new return
    QDate from;
    QDate to;
    QDate filed;
    int periodMonths = 0; // 1 monthly, 3 quarterly, 0 not a VAT payer
    bool refund = false;
};

// The namespace the tax administration gives the return's root element.
extern const QString kPdvTaxXmlNamespace;

// The PP return's positions, in the order they are written.
const QStringList& pdvTaxXmlReturnPositions();

// Failures (ZuvError): "Popunite sve podatke podnosioca XML prijave.", "Neispravan period ili tip
// podnosioca.", "Nedostaje sačuvan PP PDV stav <p>.", "Nepoznat POPDV stav <p> u XML izvozu.",
// "Očekivan broj, dobijeno <value>".
QString pdvTaxXml(const std::vector<ZuvRecord>& formRows, const PdvXmlParameters& parameters);

} // namespace zuv
