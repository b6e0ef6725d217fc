#pragma once

#include "legacy/data/zuv_route.h"
#include "legacy/interpreter/zuv_value.h"
#include "reports/host/zuv_report_jobs.h"

#include <QJsonObject>
#include <QList>
#include <QVariantMap>
#include <QString>

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace zuv {

class ZuvDataSource;
class ZuvRunTiming;
class ZuvSources;

// What one report menu or job start needs, whichever side runs it: the program sources, the data
// source, the report context (its `entry`, `variables`, areas, `parameter_defaults`,
// `report_args`, `operator`, `application_rights`), the menu choices and the run's own folder.
struct ZuvReportStart
{
    std::shared_ptr<ZuvSources> sources;
    std::shared_ptr<ZuvDataSource> data;
    QJsonObject context;
    QList<qint64> choices;
    // NVX_UI_OPERATOR_NAME, _EMAIL and _CODE.
    QString operatorName;
    QString operatorEmail;
    QString operatorCode;
    QString folder;
    // The start's timing record, written after each phase; none on the server.
    std::shared_ptr<ZuvRunTiming> timing;
    // The run's request function and the user's folder: with them a job gets the runtime host
    // (work files, legacy file functions, CHOICEFILE, EXEC_WINCMD, NVX_ATTACHMENT_PDF).
    ZuvRouteRequest request;
    QString userFolder;
    // The program an editor run executes in place of the navigation's choice; such a run may end
    // without output.
    std::optional<QString> programFile;
    // Where the run's request function reads the document tables through the document services.
    std::shared_ptr<std::function<ZuvValue(const QString& table, const ZuvValue& where, const ZuvValue& order)>> documentTables;
    // The debugger settings of an editor's debug run: the run stops where they say, and at its end.
    std::optional<QVariantMap> debug;
    // The workstation's local tables for USE_LSQL, and which tables they may answer.
    std::shared_ptr<ZuvDataSource> localSql;
    std::function<bool(const QString& table)> localSqlTable;
    // The run's e-invoices are built by the job's caller (ZuvReportDocumentServices::askForInvoices).
    bool askForInvoices = false;
};

// The code lists a run holds, as the operator may see them: without a list of allowed warehouses
// the warehouse tables go (s_mag, s_mag_d), with one only the allowed warehouses stay (a sub-warehouse
// by its first four characters).
void zuvReportSnapshot(QHash<QString, std::vector<ZuvRecord>>& tables, const QJsonValue& allowedWarehouses);

// The menu reply or report reply of the navigation from the context's entry along the choices.
QJsonObject zuvReportMenu(const ZuvReportStart& start);

// Builds the run of a report job over the job's control: navigates along the choices (ZuvError
// "Nije izabran izveštaj" when they end on a menu) and gives the run to hand to the job table.
ZuvReportJobs::Run zuvPrepareReportRun(const ZuvReportStart& start, ZuvReportJob& job);

// Starts a menu (answered at once, its folder removed) or a job (registered under the id and
// started) in a new "zuv-report-" folder of the system temporary folder. A failure answers 422 with
// its text and leaves neither a job nor a folder behind.
ZuvReportReply zuvStartReport(ZuvReportJobs& jobs, ZuvReportStart start, bool menu, const QString& id,
                              const ZuvReportOwner& owner);

// The entry program of the context: the first of `entry_candidates` (or the named entry alone)
// that the sources know; ZuvError with the start's texts otherwise.
QString zuvReportEntry(ZuvSources& sources, const QJsonObject& context, const QString& namedEntry,
                       const QString& folderName);

// A legacy value as plain JSON: numbers as numbers, dates as ISO texts, records as objects.
QJsonValue zuvPlainJson(const ZuvValue& value);

} // namespace zuv
