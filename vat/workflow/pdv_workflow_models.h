#pragma once

// PdvWorkflowModels: what the recapitulation dialog's reviews compute over one run. It keeps no
// state of its own: everything that lasts lives in the run (its file space, recapDone, recapPdf).
// Call it on the run's worker, like the run itself.
//
//   PdvWorkflowModels models(*run);
//   std::vector<ZuvRecord> links = models.linkCheck();          // one row per linked book row
//   PdvLocalForecast f = models.forecast(false, {});
//   QByteArray pdf = models.forecastPdf(f, ZuvNumber(), true, false);
//
// The firm's programs decide the rules (PDV_LNKV, PDV_EDTR, PDV_LPCAL, PDV_RKBN ...); this fixes
// what they are given and what is read back. Failures are ZuvError with the texts below.

#include "legacy/interpreter/zuv_value.h"
#include "platform/zuv_ordered_json.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace zuv {

class PdvWorkflowRuntime;

// The local proposal of Appendix 1: the model (1 form model, 2 rows, 3 notes), its findings and
// the source it names.
struct PdvLocalForecast
{
    ZuvArray model;
    ZuvArray findings;
    QString sourceLabel;
};

// The chosen saved return as the forecast's exclusion needs it, bound into the run by whoever
// gives it: its id, its Appendix 1 rows and its analytics rows.
struct PdvSelectedRows
{
    QString id;
    ZuvList appendix;
    ZuvList analytics;
};

// The chosen saved return as the run binds it: its id and SEF service as the server named them,
// its Appendix 1 object as JSON (none when the record has none) and its analytics (header names,
// rows of cells "C0", "C1", ...).
struct PdvReturnBinding
{
    QString id;
    QString service;
    std::optional<QByteArray> appendixJson;
    QStringList header;
    std::vector<QHash<QString, QString>> rows;
};

// The analytics as the firm's PDV_PRCSV.CMD reads them: every value quoted (a quote doubled),
// "," between values, CR LF between lines, none after the last.
QString pdvAnalyticsCsv(const QStringList& header, const std::vector<QHash<QString, QString>>& rows);

class PdvWorkflowModels
{
public:
    explicit PdvWorkflowModels(PdvWorkflowRuntime& job);

    // "Kontrola SEF veza": BOOK, DOCUMENT, JOURNAL, ROW, STATE, SOURCE, REASON (texts) for every
    // book row of UR, U0, IR, IO, DA and PA without an F in its OZNDOK.
    std::vector<ZuvRecord> linkCheck();
    // The members of the recapitulation's ZE or EPP proposal (PDV_EDTR.CMD) as rows C0, C1, ...;
    // "Najpre pokrenite REKAPITULACIJU." without one.
    std::vector<ZuvRecord> proposalMembers(const QString& kind);
    // The local proposal of Appendix 1 from the books, saved in the run (PDV_LPSAV.CMD). With
    // ignoreConfirmedMissing, the chosen return's confirmed missing documents left out;
    // `selected` binds the chosen return and gives its rows (none: "Izaberite sačuvanu SEF
    // prijavu.").
    PdvLocalForecast forecast(bool ignoreConfirmedMissing, const std::function<std::optional<PdvSelectedRows>()>& selected);
    // The proposal printed by PDV_RKPRP.CMD: its rows in the catalogue's order, the document
    // sources made readable; the PPP return itself with ppp.
    QByteArray forecastPdf(const PdvLocalForecast& forecast, const ZuvNumber& appendix2Turnover, bool showDocumentAnalysis,
                           bool ppp);
    // PDV_RKBN.CMD's judgement of the period's records of a kind ("ZE" or "EPP") against the
    // recapitulation: action code, button label, ready, record id, message.
    ZuvArray evidenceState(const QString& kind, const ZuvJsonList& records);
    // The record of a kind ("ZE" or "EPP") that the recapitulation proposes, as compact JSON: each
    // field of the firm's catalogue (PDV_RKSF.CMD) at its path, its amount taken from the proposal
    // table as decimal text ("0.00" for a position the table lacks, P20 + P10 for column 5). Needs a
    // recapitulation that ended "READY" ("Predlog nije potpun. Pregledajte nalaze REKAPITULACIJE.").
    QByteArray proposalDocument(const QString& kind);
    // No return chosen: the run's selection record emptied, and with it the recapitulation made
    // for the earlier binding.
    void clearSelectedBinding();
    // The chosen return bound into the run's file space: "/pdv/PDV_period_PPP_<service>_..." with
    // its Appendix 1 JSON, its analytics CSV and the two records the firm's programs read. A binding
    // that changed drops the recapitulation made for the earlier one. "Prijava pripada drugom
    // servisu.", "Nedostaje sačuvan Prilog 1." before anything is written.
    void bindSelected(const PdvReturnBinding& selected);
    // Bound, then read by the firm's PDV_PRPL.CMD and PDV_PRCSV.CMD: its Appendix 1 rows and
    // analytics rows ("Prilog 1 ili njegova analitika nisu potpuni.").
    PdvSelectedRows selectedRows(const PdvReturnBinding& selected);
    // The local Appendix 1 proposal against the chosen return (PDV_LPCAL, PDV_LPCMP, PDV_LPMIS when
    // confirmed missing documents are left out, PDV_LPMEF): the rows for the print, only the "ZBIR"
    // rows without the document analysis, and the title naming the proposal, return and period.
    std::pair<ZuvList, QString> compare(const PdvReturnBinding& selected, bool showDocumentAnalysis,
                                        bool ignoreConfirmedMissing);
    // The comparison printed by the firm's PDV_LPCSM.CMD.
    QByteArray comparePdf(const ZuvList& rows, const QString& title);

private:
    PdvWorkflowRuntime& m_job;
};

// A proposal row's document source ("number, folder/file" of its e-invoice) with the file replaced
// by the document's one journal place ("number, journal, Rbr n"); the number alone when the place
// is not unique, the label unchanged without its e-invoice.
QString pdvDocumentSourceLabel(const QString& label, const std::vector<ZuvRecord>& einvoices,
                               const std::vector<ZuvRecord>& books);

// The firm's interactive PDV_TPP.CMD made to run without its parameter window: the options from
// "/pdv/tpp_options.VAR" and NVX_TPP_PIB_FILTER, NVX_TPP_NAME_FILTER and NVX_TPP_STATUS, its
// control rows completed by NVX_TPP_PAD. "PDV_TPP: ..." for a source whose landmarks differ.
QString pdvInputComparisonProgram(QString source);

} // namespace zuv
