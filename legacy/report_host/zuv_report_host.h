#pragma once

#include "legacy/report_host/zuv_report_jobs.h"

#include <QHash>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

namespace zuv {

class ZuvTimingLog;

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

    ZuvReportReply post(const QString& address, const Headers& headers = {}, const QByteArray& body = {});
    // The menu contexts of one menu session, kept by the caller: a menu asked again with the same
    // server, caller, document and entry takes its context from here instead of the server.
    using MenuContexts = QHash<QString, QJsonObject>;
    ZuvReportReply get(const QString& address, const Headers& headers = {}, MenuContexts* menuContexts = nullptr);

    ZuvReportJobs& jobs() { return m_jobs; }

private:
    ZuvReportReply start(const QString& address, const Headers& headers, bool menu, MenuContexts* menuContexts = nullptr);
    // Open, save and create of report definitions in the local program folder, with the server's
    // editor access and syntax check.
    ZuvReportReply editorOperation(const QString& address, const Headers& headers, const QByteArray& body,
                                   const QString& operation, const QString& folder);

    Transport m_transport;
    AplFolder m_aplFolder;
    std::shared_ptr<const ZuvTimingLog> m_log;
    ZuvReportJobs m_jobs;
};

// The `Authorization` header, else `authorization`, else the empty text.
QString zuvAuthorizationHeader(const ZuvReportHost::Headers& headers);

} // namespace zuv
