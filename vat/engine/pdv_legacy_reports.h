#pragma once

// PdvLegacyReports: the VAT books, the POPDV form with its lists and the PP PDV form, printed on
// the workstation by the firm's own legacy print programs over the rows of a calculation result.
// One ZuvLocalEngine per print, no server and no data source: the programs work on the table
// PDV_PRINT, the SYS files the caller reads, and a few of them are patched as they are read.
//
//   PdvLegacyReports reports({sources, readSys, variables, choosePosition, isCancelled});
//   QByteArray pdf = reports.render(result, u"IR"_s);     // the input VAT book
//   QByteArray popdv = reports.render(result);            // the POPDV form
//
// render blocks; call it on the print's worker. A failure is the ZuvError of the print (or
// ZuvCancelled); the print's temporary folder is gone either way.

#include "legacy/interpreter/zuv_sources.h"
#include "vat/engine/pdv_calculation_result.h"

#include <QMap>

#include <functional>
#include <memory>
#include <optional>

namespace zuv {

class PdvLegacyReports
{
public:
    struct Setup
    {
        // The firm's programs, with the calculation's option questions left as they are.
        std::shared_ptr<ZuvSources> programSources;
        // A file of the SYS folder by its name; fails when it is not there.
        std::function<QString(const QString& name)> readSystem;
        // I_DOD and I_DDO (dates), G_FNAME, G_PIB, G_ADRESA, G_POSTA.
        std::vector<std::pair<QString, ZuvValue>> variables;
        // One item of a POPDV position menu, from 1; 0 for none.
        std::function<int(const QStringList& items)> choosePosition;
        // True when the print is to stop.
        std::function<bool()> isCancelled;
    };

    explicit PdvLegacyReports(Setup setup);

    // The PDF of the book (none: the POPDV form); `position` picks a POPDV detail list without
    // asking; `inputRows` are the input invoices downloaded from SEF.
    QByteArray render(const PdvCalculationResult& result, const std::optional<QString>& book = std::nullopt,
                      const std::optional<QString>& position = std::nullopt,
                      const std::optional<std::vector<ZuvList>>& inputRows = std::nullopt) const;

    // The end-of-book figures a calculation saved in its companion PDV_nnnn.INI or
    // PDV_RESULT.INI.
    static QMap<QString, ZuvNumber> savedFooterValues(const QMap<QString, QString>& companions);
    // The book of a report action of the VAT page: none for "POPDV", the action otherwise.
    static std::optional<QString> reviewPrintCode(const QString& action);
    // A program text as the print reads it (the patches of a few print programs by name).
    static QString patched(const QString& name, const QString& text);

private:
    Setup m_setup;
};

} // namespace zuv
