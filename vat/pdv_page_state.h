#pragma once

// What the VAT page and its parts (workbench, prints, approval, SEF link) know of the calculation
// on screen. One value owned by the page; each part reads and changes it on the screen's thread.

#include "app/session/app_session.h"
#include "platform/zuv_ordered_json.h"
#include "vat/engine/pdv_calculation_result.h"
#include "vat/engine/pdv_input.h"
#include "vat/books/pdv_books.h"
#include "vat/pdv_page_environment.h"

#include <QMap>
#include <QString>

#include <memory>
#include <optional>

namespace zuv {

class PdvWorkflowRuntime;

struct PdvPageState
{
    AppSession session;
    PdvPageEnvironment environment;

    // A step runs: the page's controls wait and the main button stops it.
    bool busy = false;
    QString status;
    QString processingReport;
    bool reportFailed = false;
    QString checkError;
    // The firm's VAT period in months (0: not a payer), a free period chosen, the firm as the
    // server's settings name it for the prints.
    int periodMonths = 0;
    bool customPeriod = false;
    ZuvJsonMap reportIdentity;

    // The calculation on screen, what it was made of and what it ran with.
    std::optional<PdvSnapshot> snapshot;
    std::shared_ptr<const PdvCalculationResult> result;
    std::unique_ptr<PdvBooks> books;
    QMap<QString, QString> sourceHashes;
    std::optional<QString> resultContextKey;
    QMap<QString, bool> runOptions;
    ZuvJsonList runAnswers;
    std::shared_ptr<PdvWorkflowRuntime> workflow;

    // The sealed side: shown approved, its record, the sealed one a correction replaces, the
    // archive chosen in the list, an approval whose answer is awaited.
    bool approved = false;
    std::optional<ZuvJsonMap> approvedArchive;
    std::optional<QString> supersedes;
    std::optional<QString> selectedArchiveId;
    QString pendingApprovalId;
};

} // namespace zuv
