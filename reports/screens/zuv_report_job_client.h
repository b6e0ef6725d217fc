#pragma once

#include "app/desktop/zuv_app_desktop_session.h"
#include "app/session/app_session.h"
#include "reports/host/zuv_report_host.h"
#include "reports/screens/zuv_reports_menu.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

class ZuvWorkspaceScope;

// Where report requests go: the local report host (menus and "local-" jobs answered in-process,
// everything else passed to the server) or the server itself. The calls block; the async helpers
// below run them off the UI thread.
class ZuvReportChannel
{
public:
    using Headers = ZuvReportHost::Headers;
    virtual ~ZuvReportChannel() = default;
    virtual ZuvReportReply get(const QString& address, const Headers& headers, ZuvReportHost::MenuContexts* contexts,
                               int timeoutMs) = 0;
    virtual ZuvReportReply post(const QString& address, const Headers& headers, const QByteArray& body, int timeoutMs) = 0;
};

// What the desktop's dialogs read of the session.

// The plain HTTP client: a reply whatever its status; a request that got none throws AppError.
ZuvReportReply zuvReportHttp(const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers,
                             const QByteArray& body, int timeoutMs);
std::shared_ptr<ZuvReportChannel> zuvServerReportChannel();
std::shared_ptr<ZuvReportChannel> zuvLocalReportChannel(std::shared_ptr<ZuvReportHost> host);

// One call off the UI thread. The cache of menu contexts is shared with the call, so a dialog that
// closes meanwhile leaves nothing dangling.
QCoro::Task<ZuvReportReply> zuvReportGet(std::shared_ptr<ZuvReportChannel> channel, QString address,
                                         ZuvReportHost::Headers headers,
                                         std::shared_ptr<ZuvReportHost::MenuContexts> contexts, int timeoutMs);
QCoro::Task<ZuvReportReply> zuvReportPost(std::shared_ptr<ZuvReportChannel> channel, QString address,
                                          ZuvReportHost::Headers headers, QByteArray body, int timeoutMs);

using ZuvReportQuery = QList<QPair<QString, QString>>;
// base + path + "?" + the query, every value percent-encoded.
QString zuvReportAddress(const QString& base, const QString& path, const ZuvReportQuery& query);
// firm_id and pos_god of the session, then the request's arguments (its own firm_id or pos_god win).
ZuvReportQuery zuvReportQuery(const AppSession& session, const ZuvReportRequest& request);
// {"Authorization": "Bearer " + token}, the token unchanged when it already starts with "bearer ".
ZuvReportHost::Headers zuvReportHeaders(const AppSession& session);
// A menu path as the `choices` query reads it: "[]", "[3,1]".
QString zuvReportChoicesText(const QList<qint64>& path);

// What the menu dialog shows of the job that runs.
struct ZuvReportJobState
{
    std::optional<QString> jobId;
    bool questionOpen = false;
    bool breakConfirmOpen = false;
    bool breakRequested = false;
    std::optional<QVariantMap> progress;
    QString runMessage;
    int completedRuns = 0;
    bool closeAfterRun = false;
    bool preparingChoice = false;
};

// The side of the menu dialog the job client works on.
struct ZuvReportJobOwner
{
    // The dialog: question dialogs open over it, and its focus takes the keyboard back.
    QPointer<QWidget> dialog;
    // False once the dialog was closed (also while it is still on its way out).
    std::function<bool()> shown;
    std::function<void()> redraw;
    std::function<void()> takeFocus;
    // Shows an error of a break request the way the menu shows its errors.
    std::function<void(const QString&)> showError;
    // A PDF went to a window of its own: the opener must not take the focus back.
    std::function<void()> handedOver;
    QPointer<ZuvWorkspaceScope> ownerWorkspace;
};

// Runs the report chosen in the reports menu as a job: starts it, follows its status, answers
// each question with the dialog of its kind, breaks it on request, fetches its PDF and
// shows it. One job at a time; every run that got a job id ends by sending "cancel".
class ZuvReportJobClient : public QObject
{
    Q_OBJECT

public:
    ZuvReportJobClient(ZuvReportJobOwner owner, AppSession session, ZuvReportRequest request,
                       std::shared_ptr<ZuvReportChannel> channel, QObject* parent = nullptr);

    ZuvReportJobState& state() { return m_state; }
    const ZuvReportJobState& state() const { return m_state; }

    // Runs the node at the menu path; completes when the job is over or the dialog closed, throws
    // AppError with the text the menu shows when the run failed.
    QCoro::Task<void> preview(QList<qint64> path);
    // One signal for the current job; nothing without one. A payload (JSON text) goes as the body.
    QCoro::Task<void> signal(QString action, QString questionId = {}, bool answer = false, QByteArray payload = {});
    // Asks "Prekinuti obradu?" and breaks the job on "Da".
    QCoro::Task<void> requestBreak();
    bool canBreak() const;
    void setQuestionOpen(bool open);
    QCoro::Task<void> showPdf(ZuvReportReply reply);
    // Sends "cancel" for a job still known, without waiting (the dialog goes away).
    void abandon();

    // The status of the current job as an object whatever its status code; with `checked`, a
    // status other than 200 throws its `detail`, else "Greška pregleda".
    QCoro::Task<QVariantMap> readStatus(bool checked);

private:
    bool shown() const;
    void focusBack();
    QString jobAddress(const QString& suffix, ZuvReportQuery extra = {}) const;
    QCoro::Task<void> release();
    // Answers one question; returns the id to take as the last one handled.
    QCoro::Task<QString> answerQuestion(QVariantMap question, bool& closeAfter, bool& waitAfter);
    QCoro::Task<bool> askYesNo(QString title, QString text, bool defaultYes);
    QCoro::Task<void> answerDebugStop(QVariantMap question);

    ZuvReportJobOwner m_owner;
    AppSession m_session;
    ZuvReportRequest m_request;
    std::shared_ptr<ZuvReportChannel> m_channel;
    ZuvReportJobState m_state;
};

} // namespace zuv
