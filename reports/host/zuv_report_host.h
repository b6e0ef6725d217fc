#pragma once

#include "legacy/interpreter/zuv_value.h"
#include "reports/host/zuv_report_jobs.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>
#include <vector>
#include <optional>

namespace zuv {

class ZuvLocalDatabase;
class ZuvRemoteSources;
class ZuvTimingLog;
struct ZuvReportStart;
struct ZuvSignedAssets;

// The report-job protocol answered inside the client: menus and job starts run the firm's legacy
// programs from the local program folder, the status, PDF and signals of "local-" jobs come from
// the job table, and every other address goes to the server through the plain transport, unchanged.
// The calls block while a menu or a job start asks the server for its report context: callers
// run them off the UI thread.
class ZuvReportHost
{
public:
    using Headers = QHash<QString, QString>;
    // The plain HTTP client: method, address, headers and body in, the server's reply out.
    using Transport = std::function<ZuvReportReply(const QByteArray& method, const QString& address, const Headers& headers,
                                                   const QByteArray& body)>;
    // The local program folder of report runs; ZuvError "Lokalni APL nije podešen" without one.
    using AplFolder = std::function<QString()>;

    ZuvReportHost(Transport transport, AplFolder aplFolder, std::shared_ptr<const ZuvTimingLog> log = {});

    // The signed-asset session of the login: while `active` says so, runs take their programs,
    // SYS and DOC files and BASE_SQL.INI from the firm's signed store, and the report editor's
    // open, save and create go to the server, the local copy refreshed after a save.
    struct SignedSession
    {
        std::function<bool()> active;
        // The firm's store for a run: firm, program folder, server base, authorization, year.
        std::function<std::shared_ptr<const ZuvSignedAssets>(const QString& firmId, const QString& aplFolder, const QString& base,
                                                             const QString& authorization, const QString& posGod)>
            store;
        // Brings the local signed copy of the firm's files in step with the server (base, firm, year).
        std::function<void(const QString& base, const QString& firmId, const QString& posGod)> refresh;
    };
    void setSignedSession(SignedSession session) { m_signed = std::move(session); }
    // The workstation's local database, whose e-invoice and e-dispatch registers a run reads.
    using LocalDatabase = std::function<std::shared_ptr<ZuvLocalDatabase>()>;
    void setLocalDatabase(LocalDatabase database) { m_database = std::move(database); }
    // The shared code lists a run holds (by lower-case table name) for authorization, server base,
    // firm and year; a run without them reads every code list from the server.
    using CodeLists = std::function<QHash<QString, std::vector<ZuvRecord>>(const QString& authorization, const QString& base,
                                                                           const QString& firmId, const QString& posGod)>;
    void setCodeLists(CodeLists codeLists) { m_codeLists = std::move(codeLists); }
    // The open firm's identity as legacy variables (G_FNAME, G_PIB, ...) for authorization and firm.
    using FirmIdentity = std::function<QList<QPair<QString, QString>>(const QString& authorization, const QString& firmId)>;
    void setFirmIdentity(FirmIdentity identity) { m_identity = std::move(identity); }
    // The program folder the report editor works in (zuvAplDirectory without the default): none
    // sends the editor to the server, a ZuvError fails the request. Unset: the folder of the runs.
    using EditorFolder = std::function<std::optional<QString>()>;
    void setEditorFolder(EditorFolder folder) { m_editorFolder = std::move(folder); }
    // A host inside the server: the invoices its runs prepare are built by the job's caller, who
    // is asked for them as a question of the job ("invoice_generate").
    void setAskForInvoices(bool on) { m_askForInvoices = on; }
    static inline const QString kRefreshWarning = QStringLiteral(
        "Serversko snimanje je potvrđeno. Osvežavanje kopije na ovom računaru nije završeno; ponovo otvorite firmu pre pokretanja "
        "izveštaja.");

    ZuvReportReply post(const QString& address, const Headers& headers = {}, const QByteArray& body = {});
    // The menu contexts of one menu session, kept by the caller: a menu asked again with the same
    // server, caller, document and entry takes its context from here instead of the server.
    using MenuContexts = QHash<QString, QJsonObject>;
    ZuvReportReply get(const QString& address, const Headers& headers = {}, MenuContexts* menuContexts = nullptr);

    ZuvReportJobs& jobs() { return m_jobs; }

private:
    // A menu, a job, or with the editor's body the run of an edited program.
    ZuvReportReply start(const QString& address, const Headers& headers, bool menu, MenuContexts* menuContexts = nullptr,
                         const std::optional<QJsonObject>& editorRun = std::nullopt);
    // The steps of a start, in their order.
    struct RunSetup;
    void prepareRequest(RunSetup& s);
    QJsonObject fetchContext(RunSetup& s, MenuContexts* menuContexts);
    void loadContext(RunSetup& s, MenuContexts* menuContexts);
    void loadSignedAssets(RunSetup& s);
    void openPrograms(RunSetup& s);
    static void pointAtEditedProgram(const RunSetup& s, ZuvRemoteSources& sources, ZuvReportStart& start);
    void attachRunData(const RunSetup& s, ZuvReportStart& start);
    ZuvReportStart runStart(const RunSetup& s);
    // Open, save and create of report definitions in the local program folder, with the server's
    // editor access and syntax check.
    bool signedSession() const { return m_signed.active && m_signed.active(); }
    ZuvReportReply signedEditorOperation(const QString& address, const Headers& headers, const QByteArray& body,
                                         const QString& operation);
    ZuvReportReply editorOperation(const QString& address, const Headers& headers, const QByteArray& body,
                                   const QString& operation, const QString& folder);

    Transport m_transport;
    AplFolder m_aplFolder;
    std::shared_ptr<const ZuvTimingLog> m_log;
    ZuvReportJobs m_jobs;
    SignedSession m_signed;
    LocalDatabase m_database;
    CodeLists m_codeLists;
    FirmIdentity m_identity;
    EditorFolder m_editorFolder;
    bool m_askForInvoices = false;
};

// The `Authorization` header, else `authorization`, else the empty text.
QString zuvAuthorizationHeader(const ZuvReportHost::Headers& headers);

} // namespace zuv
