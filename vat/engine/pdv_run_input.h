#pragma once

// The calculation's input made of a downloaded snapshot, as the workstation runs it and as the
// server runs it again on approval: the snapshot's tables, its legacy variables, the business
// year, the firm's VAT period code and opening order, the period, the four options, the firm's
// VAT parameter file, POPDV.INI and PPPDV.INI, and the programs. The caller adds its native
// tables, progress and questions.

#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_input.h"

#include <QDate>
#include <QMap>

#include <memory>

namespace zuv {

struct PdvRunSetup
{
    QDate from;
    QDate to;
    QString posGod;
    // lTestP, lTestUP, lSayNeuPDV, lBrisiPOPDV.
    QMap<QString, bool> options;
    QString configFile;
    QString configText;
    QString popdvIni;
    QString pppdvIni;
    std::shared_ptr<PdvSources> sources;
    // An empty folder the caller made and deletes afterwards.
    QString tempFolder;
};

// The firm's one row of the snapshot's "globals" whose GZ_BR_PPP begins with 1 (monthly) or 3
// (quarterly); ZuvError "U podacima firme nije određen mesečni ili kvartalni PDV period." else.
const ZuvJsonMap& pdvSnapshotFirm(const PdvSnapshot& snapshot);

// ZuvError as pdvSnapshotFirm, or as PdvInput for a malformed snapshot.
PdvCalculationInput pdvSnapshotCalculationInput(const PdvSnapshot& snapshot, const PdvRunSetup& setup);

// A legacy text file: strict UTF-8 without its byte-order mark, else code page 852.
QString pdvLegacyText(const QByteArray& bytes);

} // namespace zuv
