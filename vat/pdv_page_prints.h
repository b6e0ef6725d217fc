#pragma once

// The VAT page's prints: the report list's actions, the firm's prints in its own layout (a sealed
// calculation's from its archive), the whole calculation's archive, the tax portal's XML, the SEF
// tab's reports and the recapitulation.

#include "app/session/app_session.h"
#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/pdv_page_environment.h"

#include <QDate>
#include <QObject>
#include <QStringList>

#include <qcoro/qcorotask.h>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <vector>

namespace zuv {

class PdvApi;
class PdvPageHost;
class ZuvConfirmDialog;
struct PdvArchiveInput;
struct PdvPageState;

// What a print in the firm's layout needs, taken on the screen and rendered on a worker: the firm's
// data for the heading (none: asked of the server's settings), the programs and the print's stop.
// "Obrada u toku" beside a turning circle, the dialog over the screen while a print renders; no
// action, and Esc does not close it (the print closes it when it ends).
ZuvConfirmDialog* pdvProgressDialog();

struct PdvLegacyPrint
{
    ZuvJsonMap identity;
    AppSession session;
    PdvPageEnvironment environment;
    std::shared_ptr<PdvApi> api;
    std::shared_ptr<std::atomic<bool>> stop;
    QDate from;
    QDate to;

    QByteArray render(const PdvCalculationResult& result, const std::optional<QString>& code,
                      const std::optional<QString>& position, const std::function<int(const QStringList&)>& chooser,
                      const std::optional<std::vector<ZuvList>>& inputRows = std::nullopt);
};

class PdvPagePrints : public QObject
{
public:
    PdvPagePrints(PdvPageState& state, PdvPageHost& host, QObject* parent);

    // The codes of the report list's entries, in order ("XML" only up to the business year 2026);
    // an entry's title (empty: none).
    static QStringList reportActions(const AppSession& session);
    static QString reportTitle(const QString& code);

    QCoro::Task<void> reportAction(QString code);
    // A print in the firm's layout (none: the POPDV form), filed among the prepared reports; a
    // sealed calculation's copy from its archive.
    // `inputRows`: the input invoices downloaded from SEF, for the input list "TUP".
    QCoro::Task<QByteArray> legacyPdf(std::optional<QString> code, std::optional<QString> position,
                                      std::optional<std::vector<ZuvList>> inputRows = std::nullopt);
    // The archive keeps every book as the firm's print and as a workbook.
    void withBookPrints(PdvArchiveInput& input, std::shared_ptr<const PdvCalculationResult> result, QDate from, QDate to);
    // A report asked for by the SEF tab.
    QCoro::Task<void> sefReport(QString code);
    // "REKAPITULACIJA": with the SEF tab's review code first, or compared at once with a saved return.
    QCoro::Task<void> openRecapitulation(std::optional<QString> initialAction = std::nullopt,
                                         std::optional<QString> selectedId = std::nullopt, bool compareInitially = false);
    // A print running on its worker ends at its next check.
    void stop();

private:
    PdvLegacyPrint legacyPrint(QDate from, QDate to);
    QCoro::Task<void> taxXml();
    QCoro::Task<void> exportCalculation();
    QCoro::Task<void> choosePosition(QStringList items, std::shared_ptr<std::promise<int>> answer);

    PdvPageState& m_state;
    PdvPageHost& m_host;
    std::shared_ptr<std::atomic<bool>> m_printStop = std::make_shared<std::atomic<bool>>(false);
};

} // namespace zuv
