#pragma once

#include "legacy/interpreter/zuv_value.h"
#include "reports/host/zuv_report_host.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QMutex>

#include <QHash>

#include <functional>
#include <memory>
#include <optional>

namespace zuv {

class ZuvAplLocal;
class ZuvCmdLocalTables;

// The firm's signed asset store as a report run sees it, in a signed-asset session only: the
// verified program files, and the verified files of the SYS and DOC roots.
struct ZuvSignedAssets
{
    // A program name ("APL/" + name in the manifest): the verified local file, or none.
    std::function<std::optional<QString>(const QString& name)> lookupApl;
    std::function<QByteArray(const QString& name)> readApl;
    // A name in the root "SYS" or "DOC": the verified local file, or none when the manifest lacks it.
    std::function<std::optional<QString>(const QString& root, const QString& name)> resolve;
    // Its bytes, checked against the manifest.
    std::function<QByteArray(const QString& root, const QString& name)> read;
};

// The timing log of report runs: one line per write, the local time in ISO form, a blank and the
// run's timing record as JSON. It lies in the user's own data folder (never a fixed name in the
// shared temporary folder), is created owner-only, is never opened through a link, and is emptied
// once it has grown beyond 1 MiB. Failures are ignored.
class ZuvTimingLog
{
public:
    static constexpr qint64 kLimit = 1048576;
    // <LOCALAPPDATA, else the application data folder>/ZUVWEB/logs/zuv_report_timing.log
    static QString defaultPath();

    explicit ZuvTimingLog(QString path = defaultPath());
    void append(const QJsonObject& record) const;
    const QString& path() const { return m_path; }

private:
    QString m_path;
};

// The timing record of one menu or job start: the server calls, the phases and the questions.
class ZuvRunTiming
{
public:
    ZuvRunTiming(QString operation, std::shared_ptr<const ZuvTimingLog> log);

    qint64 elapsed() const { return m_clock.elapsed(); }
    void mark(const QString& field);
    void set(const QString& field, const QJsonValue& value);
    void addRequest(const QJsonObject& entry);
    // The question hook: one question phase, and the record written.
    void questionAsked(const QString& kind);
    // The answer hook: the next phase counts from now.
    void answered();
    void write();
    QJsonObject record() const;

private:
    mutable QMutex m_mutex;
    QElapsedTimer m_clock;
    QJsonObject m_record;
    QJsonArray m_requests;
    QJsonArray m_phases;
    qint64 m_activeStart = 0;
    std::shared_ptr<const ZuvTimingLog> m_log;
};

// The document transport: the body as JSON when it is at most 64 KiB, else as a multipart form
// whose file part "payload" ("document-request.json") holds the JSON; the scope then also travels
// in the query, so that the server can check it before it reads the form.
ZuvReportReply zuvPostDocumentRequest(const ZuvReportHost::Transport& transport, const QString& url,
                                      ZuvReportHost::Headers headers, const QJsonObject& body);
constexpr qsizetype kZuvDocumentJsonLimit = 65536;

// The one way of a local run to the server: POST <base>/rob/reports/local/<route> with the run's
// common body and the call's fields, every call measured into the timing record. A refusal fails
// with the server's `detail` (else "HTTP <status>"), a reply that is not a JSON object with the
// "API zahtev" text.
class ZuvRunRequest
{
public:
    ZuvRunRequest(ZuvReportHost::Transport transport, QString base, ZuvReportHost::Headers headers, QJsonObject common,
                  std::shared_ptr<ZuvRunTiming> timing);

    QJsonObject operator()(const QString& route, const QJsonObject& fields) const;

    // The document's own rows ("UNOS", "UNOS_S", "UNOS_Z" of the context): a "data" select of one
    // of them by the document's VRSTA, SIFOJ and BROJ is answered from them without the server.
    void setLocalAreas(QHash<QString, QJsonArray> areas) { m_areas = std::move(areas); }
    // The run's local program folder: it answers "source", "source-resolve" and the "file"
    // operations on the names it owns. A read-only firm writes none of them; any other firm only
    // its variable files (USER/<name>.VAR). Settings files directly under USER/ and the B_V and
    // ERAC settings files stay the server's.
    void setProgramFolder(std::shared_ptr<ZuvAplLocal> folder, bool readOnly);
    // The signed store's SYS and DOC files answer the run's reads of PATH_SYS/ and PATH_DOC/ names;
    // they cannot be written.
    void setSignedAssets(std::shared_ptr<const ZuvSignedAssets> assets) { m_assets = std::move(assets); }
    // The workstation's own e-invoice and e-dispatch registers: they answer "local-data".
    void setLocalTables(std::shared_ptr<ZuvCmdLocalTables> tables) { m_tables = std::move(tables); }
    // The e-invoice document services' reading of the document tables ZEVA, ERAC and S_GR: set
    // once the run's services exist, and shared by every copy of this function.
    using DocumentTables = std::function<ZuvValue(const QString& table, const ZuvValue& where, const ZuvValue& order)>;
    const std::shared_ptr<DocumentTables>& documentTables() const { return m_documentTables; }

private:
    std::optional<QJsonObject> programFolder(const QString& route, QJsonObject& fields) const;
    std::optional<QJsonObject> signedFile(const QString& route, const QJsonObject& fields) const;
    std::optional<QJsonObject> localTables(const QString& route, const QJsonObject& fields) const;
    std::optional<QJsonObject> documentTable(const QString& route, const QJsonObject& fields) const;
    static std::optional<QJsonObject> workstationFile(const QString& route, const QJsonObject& fields);
    std::optional<QJsonObject> localRows(const QString& route, const QJsonObject& fields) const;
    QJsonObject send(const QString& route, const QJsonObject& fields) const;

    ZuvReportHost::Transport m_transport;
    QString m_base;
    ZuvReportHost::Headers m_headers;
    QJsonObject m_common;
    std::shared_ptr<ZuvRunTiming> m_timing;
    QHash<QString, QJsonArray> m_areas;
    std::shared_ptr<ZuvAplLocal> m_folder;
    std::shared_ptr<const ZuvSignedAssets> m_assets;
    std::shared_ptr<ZuvCmdLocalTables> m_tables;
    std::shared_ptr<DocumentTables> m_documentTables = std::make_shared<DocumentTables>();
    bool m_readOnly = true;
};

} // namespace zuv
