#pragma once

// The prints a sealed period keeps in its archive are the server's own: the firm's print programs
// of the served tree run here over the server's own calculation result, with the firm's identity
// from the snapshot the server made, exactly as the workstation prints them (PdvLegacyReports).
// The workstation's copies of those prints are never sealed: each is put back by the server's
// print, and one the server's run does not make (a book it has no rows of, a position its detail
// list does not offer) refuses the approval naming the file.
//
// The prints the server makes: "knjige/<code>.pdf" and the book's workbook "knjige/<code>.xlsx"
// (vat/books, the workstation's own writer) for every book with rows but "XX", "POPDV.pdf",
// "PP.pdf", "POPK.pdf", "POPZ.pdf", one "POPL_<position>.pdf" for each position the detail list
// offers and its menu "POPL.json"; and among the prepared reports ("pripremljeni/") every print
// of a book or form the workstation viewed before the approval, whose side file then names the
// server's print.

#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_legacy_reports.h"

#include <QDate>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zuv::appserver::pdv {

struct PrintSetup
{
    // The served tree (with APL and SYS) and the firm's and user's ids in it.
    QString assets;
    QString firmId;
    QString userId;
    QDate from;
    QDate to;
    // The snapshot's "legacy_variables": G_FNAME, G_PIB, G_ADRESA, G_POSTA.
    QJsonObject identity;
};

class SealedPrints
{
public:
    SealedPrints(PrintSetup setup, std::shared_ptr<const PdvCalculationResult> result);

    // The archive's prints made here, in the order the workstation writes them. Throws HttpError
    // 409 "Server nije mogao da odštampa " + the file and the print's own failure.
    PdvBundleEntries archivePrints() const;

    // The sent archive with every print of the server's put in place of the sent one (and the
    // side file of a prepared print naming the server's), the rest as sent. Throws HttpError 409
    // "<file> ne prikazuje obračun koji se zaključava: " and what the server's run lacks.
    PdvBundleEntries sealed(const PdvBundleEntries& sent) const;

private:
    PdvLegacyReports reports(std::function<int(const QStringList&)> choosePosition) const;
    QByteArray render(const std::optional<QString>& code, const std::optional<QString>& position, const QString& file) const;
    QStringList positionMenu() const;

    PrintSetup m_setup;
    std::shared_ptr<const PdvCalculationResult> m_result;
};

} // namespace zuv::appserver::pdv
