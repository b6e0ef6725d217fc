#pragma once

// The recapitulation a sealed period keeps is the server's own: the firm's REKAPITULACIJA of the
// served tree (its PDV_RKUP, PDV_REK and PDV_EVSG and the rules PDV_REKS.VAR, as the workstation's
// recapitulation runs them) run here over the server's own calculation result, the period's report
// context and input invoices as this server gives them, with the display options and the chosen
// return the workstation's run took, which its side file names (the return bound from this
// server's own record of it). The print the workstation filed
// must read line for line as the server's; the server's is sealed in its place.

#include "appserver/vat/fin_pdv_support.h"
#include "vat/engine/pdv_bundle.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/workflow/pdv_workflow_models.h"

#include <QByteArray>
#include <QDate>
#include <QJsonObject>
#include <QString>

#include <memory>
#include <optional>

namespace zuv::appserver::pdv {

struct RecapSetup
{
    // The served tree (with APL and SYS) and the firm's and user's ids in it.
    QString assets;
    QString firmId;
    QString userId;
    QDate from;
    QDate to;
    // The period's report context (reportContext) and, for a whole month or quarter, its SEF
    // input invoices (inputInvoices).
    QJsonObject context;
    std::optional<QJsonObject> inputs;
    // The saved return the workstation's run had bound (chosenReturn), if any.
    std::optional<PdvReturnBinding> chosen;
};

// The archive's recapitulation entry.
inline constexpr const char* kRecapEntry = "pripremljeni/Rekapitulacija.pdf";

// What the filed recapitulation ran with, from its side file: {"options": seven booleans,
// "return_id": null or the bound return's id}. Throws HttpError 409 "<file> ne navodi izbore sa
// kojima je REKAPITULACIJA pripremljena. Ponovite REKAPITULACIJU." when it names none or not so.
QJsonObject recapChoices(const PdvBundleEntries& entries);

// The return the choices name, bound from what this server keeps: its record among the firm's
// saved returns of exactly this period and its Appendix 1 analytics; none when none is named.
// Throws HttpError 409 naming the return when it keeps no such return or no analytics of it, or
// the analytics cannot be read.
std::optional<PdvReturnBinding> chosenReturn(RequestContext& ctx, const Period& period, const QJsonObject& choices);

// The recapitulation's PDF as this server makes it. Throws HttpError 409 "Server nije mogao da
// odštampa pripremljeni/Rekapitulacija.pdf: " and the run's own failure.
QByteArray serverRecapitulation(const RecapSetup& setup, std::shared_ptr<const PdvCalculationResult> result, const QJsonObject& choices);

// The first line where the sent print reads otherwise than the server's (its lines as a reader
// shows them, blanks run together), as "<file> ne prikazuje obračun koji se zaključava: " and
// "red <n> glasi \"<sent>\", REKAPITULACIJA servera \"<server's>\".", "nedostaje red <n>,
// REKAPITULACIJA servera \"<server's>\"." or "red <n> glasi \"<sent>\", a REKAPITULACIJA servera
// nema tog reda."; none when every line agrees. A sent print that cannot be read: "<file> se ne
// može pročitati: " and why.
std::optional<QString> recapLineDifference(const QByteArray& made, const QByteArray& sent);

// The archive with the server's recapitulation in place of the sent one and its side file naming it.
PdvBundleEntries withServerRecapitulation(const PdvBundleEntries& entries, const QByteArray& made);

} // namespace zuv::appserver::pdv
