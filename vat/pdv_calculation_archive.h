#pragma once

// The calculation archive "obracun.zip" of a period: built from the calculation (its DBF, the
// source fingerprints, the snapshot, the companion texts and the period's prepared reports of
// this very calculation, with their side files), and restored: verified against the calculation
// it claims to belong to, unpacked into the period's "verzije/<digest>" through a temporary
// folder renamed into place, and kept as the period's "obracun.zip". Every book with rows but "XX"
// is kept under "knjige/" as the firm's print and as a workbook titled by the book and the period,
// and the forms as "POPDV.pdf", "PP.pdf", "POPK.pdf", "POPZ.pdf" and one "POPL_<position>.pdf" per
// position of the detail list with the list's menu rows ("POPL.json"), so a sealed period prints
// them and offers them as the print did, without a new calculation.
//
// The period's preliminary returns are kept as their forms and the Appendix 1 analytics under
// "prijava_<id>/", the XML files of the calculation folder under "XML/".

#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_input.h"

#include <QDate>
#include <QMap>

#include <functional>
#include <optional>

namespace zuv {

struct PdvArchiveInput
{
    QString firmId;
    QString pib;
    QDate from;
    QDate to;
    const PdvCalculationResult* result = nullptr;
    std::optional<PdvSnapshot> snapshot;
    QMap<QString, QString> sourceHashes;
    bool requireRecap = true;
    // The firm's print of a book or form (none: the POPDV form), of one position of the detail list
    // "POPL" when one is given; called on the archive's worker. Without it nothing is printed.
    std::function<QByteArray(const std::optional<QString>& code, const std::optional<QString>& position)> print;
    // The rows of the detail list's position menu ("001 - ..."); none: no position is printed.
    std::function<QStringList()> popdvPositions;
    // The period's saved SEF documents and what is made of them ("SEF/...", "prijava_<id>/...").
    PdvBundleEntries sefFiles;
    // The archive's prints made beforehand (pdvCalculationPrints); none: made while it is built.
    std::optional<PdvBundleEntries> prints;
};

// The prints the archive keeps, in its order, made by `print` (none without it): each book with
// rows but "XX" as "knjige/<code>.pdf" and its workbook, the forms, the detail lists and their menu.
// A print's failure passes as `print` gave it (the VAT page's names the print), so that a caller
// learns which print cannot be made before anything is sent.
PdvBundleEntries pdvCalculationPrints(const PdvArchiveInput& input);

// ZuvError "Pre zaključavanja pripremite REKAPITULACIJU ovog obračuna. Arhiviranje je ne obračunava
// ponovo." without a valid "Rekapitulacija.pdf" of this calculation when one is required; the
// archive is restored at once, which proves it.
QByteArray pdvBuildCalculationArchive(const PdvArchiveInput& input);

// ZuvError with the archive's texts ("Arhiva nema manifest.", "Arhiva pripada drugom obračunu.",
// "Arhiva ima neočekivane fajlove.", "Neispravna putanja u arhivi.", "Otisak fajla se ne slaže: "
// + name). Nothing is unpacked before every entry passed.
void pdvRestoreCalculationArchive(const QString& firmId, const QString& pib, QDate from, QDate to, const QByteArray& zip,
                                  const QString& calculationSha256);

// One entry of the period's "obracun.zip": ZuvError "Ovaj zaključani obračun nema lokalno
// preuzetu PDF arhivu. Preuzmite sačuvani obračun.", "Arhiva pripada drugoj verziji obračuna.",
// "Izveštaj nije pripremljen pre zaključavanja: " + entry, "Otisak izveštaja nije ispravan.".
QByteArray pdvReadArchivedReport(const QString& firmId, const QString& pib, QDate from, QDate to, const QString& calculationSha256,
                                 const QString& entry);

// A print of a sealed calculation: the entry, else the same print prepared before the approval
// ("pripremljeni/" + its file name); the failure names the entry asked for.
QByteArray pdvReadArchivedPrint(const QString& firmId, const QString& pib, QDate from, QDate to, const QString& calculationSha256,
                                const QString& entry);

// The detail lists the sealed archive keeps ("POPL_<position>.pdf") as the rows of the print's menu
// ("001 - ..."), in the menu's order; a position whose menu row the archive lacks (one made
// before the archive kept the menu) as the bare position, after them.
QStringList pdvArchivedPositions(const QString& firmId, const QString& pib, QDate from, QDate to, const QString& calculationSha256);

} // namespace zuv
