/*
 * Runs one report as a job over a channel, either HTTP or a host object, and carries its questions
 * to the user. preview starts the job and polls its status; a question goes through
 * answerQuestion, which shows the fitting dialog and has the answer sent with signal, until the
 * job is done, cancelled or failed. Then the job is released and its PDF, if there is one, shown.
 * m_state.jobId marks a live job: signal, release and abandon do nothing without it. The client
 * can go away during a wait, so a coroutine that uses members afterwards first checks a QPointer
 * to it.
 */
#include "reports/screens/zuv_report_job_client.h"

#include "app/server/http_client.h"
#include "platform/zuv_async.h"
#include "legacy/interpreter/zuv_error.h"
#include "reports/screens/zuv_live_cmd_dialog.h"
#include "reports/screens/zuv_report_parameters.h"
#include "reports/screens/zuv_report_question_dialogs.h"
#include "reports/screens/zuv_report_questions.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_dialog_scope.h"
#include "ui/desktop/zuv_keyboard_state.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_services.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QUrl>
#include <QUrlQuery>

#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotimer.h>

#include <chrono>

namespace zuv {

namespace rq = report_question;
using namespace std::chrono_literals;

namespace {

// A question whose screen this program does not have yet: said plainly, then answered as closed.
constexpr int kStartTimeoutMs = 45000;
constexpr int kStatusTimeoutMs = 30000;
constexpr int kPdfTimeoutMs = 60000;
constexpr int kSignalTimeoutMs = 15000;
// The plain status reader of a live CMD dialog has no time-out of its own; a dead server still
// ends the wait.
constexpr int kUnboundedMs = 600000;

class ServerChannel : public ZuvReportChannel
{
public:
    ZuvReportReply get(const QString& address, const Headers& headers, ZuvReportHost::MenuContexts*, int timeoutMs) override
    {
        return zuvReportHttp("GET", address, headers, {}, timeoutMs);
    }
    ZuvReportReply post(const QString& address, const Headers& headers, const QByteArray& body, int timeoutMs) override
    {
        return zuvReportHttp("POST", address, headers, body, timeoutMs);
    }
};

// Calls the host object directly. The time limit is ignored, while the contexts pointer, which
// ServerChannel drops, is passed through; m_host is shared, so the host lives as long as the
// channel.
class LocalChannel : public ZuvReportChannel
{
public:
    explicit LocalChannel(std::shared_ptr<ZuvReportHost> host)
        : m_host(std::move(host))
    {}
    ZuvReportReply get(const QString& address, const Headers& headers, ZuvReportHost::MenuContexts* contexts, int) override
    {
        return m_host->get(address, headers, contexts);
    }
    ZuvReportReply post(const QString& address, const Headers& headers, const QByteArray& body, int) override
    {
        return m_host->post(address, headers, body);
    }

private:
    std::shared_ptr<ZuvReportHost> m_host;
};

// The reply as a JSON object, or none when it is not one.
std::optional<QJsonObject> objectOf(const ZuvReportReply& reply)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(reply.body, &error);
    // Valid JSON of another kind, such as an array, counts as no object as well.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    return doc.object();
}

QString detailOr(const std::optional<QJsonObject>& object, const QString& fallback)
{
    const QString detail = object ? object->value(QStringLiteral("detail")).toString() : QString();
    return detail.isEmpty() ? fallback : detail;
}

QVariantMap variantOf(const QJsonValue& value)
{
    return value.isObject() ? value.toObject().toVariantMap() : QVariantMap();
}

// The "cancel" signal of a job; it lets the host drop the job.
QString cancelAddress(const QString& base, const QString& jobId, const QString& firmId, const QString& posGod)
{
    // Takes its values as arguments rather than from the client, because preview needs this
    // address after the client is gone.
    return zuvReportAddress(base, report::kJobPrefix + jobId + QStringLiteral("/signal"),
                            {{QStringLiteral("firm_id"), firmId},
                             {QStringLiteral("pos_god"), posGod},
                             {QStringLiteral("action"), report::kCancel},
                             {QStringLiteral("question_id"), QString()},
                             {QStringLiteral("answer"), QStringLiteral("false")}});
}

// Sends "cancel" for a job and forgets any failure: the host may drop the job.
QCoro::Task<void> sendCancel(std::shared_ptr<ZuvReportChannel> channel, QString address, ZuvReportHost::Headers headers)
{
    try {
        const QByteArray none;
        co_await zuvReportPost(channel, address, headers, none, kSignalTimeoutMs);
    } catch (...) {
        // a signal is a hint to the running job: the waits on the job end by their own limits
    }
}

// Answer payloads are built here, outside the coroutines: the compiler does not take brace
// lists inside a coroutine's awaited expression.
QJsonObject one(const QString& key, const QJsonValue& value)
{
    QJsonObject object;
    object.insert(key, value);
    return object;
}

QJsonObject debugAnswer(bool resume, const QJsonArray& watches)
{
    return {{QStringLiteral("command"), resume ? QStringLiteral("continue") : QStringLiteral("stop")},
            {QStringLiteral("watches"), watches},
            {QStringLiteral("breakpoints"), QJsonArray()}};
}

// An answer's payload as the signal's body.
QByteArray bytesOf(const QJsonValue& value)
{
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    // QJsonDocument holds only an object or an array, so a plain value is wrapped and the brackets
    // cut off again: true becomes [true], mid(1) leaves "true]" and chopped(1) leaves "true".
    return QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

QJsonObject keyboardAnswer(Qt::KeyboardModifiers held)
{
    return {{rq::kShift, held.testFlag(Qt::ShiftModifier)}, {rq::kCtrl, held.testFlag(Qt::ControlModifier)}};
}

// A question with two answers that a click beside it does not close: the first gives false, the
// second true; D, N and Esc work as the confirm dialog's keyboard has them.
QPointer<ZuvDialogSurface> showTwoWays(QWidget* context, const QString& title, const QString& text, const QString& no,
                                       const QString& yes, bool yesFocused)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    return showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setKeyboardActions(true);
            dialog->setScrollable(false);
            if (!title.isEmpty())
                dialog->setTitle(title);
            dialog->setText(text);
            // The two focus arguments are opposites, so just one button is marked to have the
            // keyboard.
            dialog->addCloseAction(no, false, ZuvConfirmDialog::ActionStyle::Text, !yesFocused);
            dialog->addCloseAction(yes, true, ZuvConfirmDialog::ActionStyle::Text, yesFocused);
            return dialog;
        },
        options);
}

// What the browser and the live CMD dialog call: the client may be gone by then.
QCoro::Task<void> answerTo(QPointer<ZuvReportJobClient> client, QString questionId, QByteArray payload)
{
    // The answer itself is in the payload; the plain flag stays false. With the client already
    // gone nothing is sent and the caller sees no error.
    if (client)
        co_await client->signal(report::kAnswer, questionId, false, payload);
}

QCoro::Task<QVariantMap> statusOf(QPointer<ZuvReportJobClient> client, bool checked)
{
    if (!client)
        co_return QVariantMap();
    co_return co_await client->readStatus(checked);
}

} // namespace

// Performs one request and returns when the reply is there; zuvReportGet and zuvReportPost reach
// it through runAsync, so their coroutines wait without blocking.
ZuvReportReply zuvReportHttp(const QByteArray& method, const QString& address, const ZuvReportHost::Headers& headers,
                             const QByteArray& body, int timeoutMs)
{
    server::HttpRequest r;
    r.method = method;
    r.url = QUrl(address);
    r.timeoutMs = timeoutMs;
    // A Content-Type given by the caller wins, whatever its letter case; JSON is added only for a
    // body without one, so a POST without a body, such as the job start, carries none.
    bool typed = false;
    for (auto it = headers.begin(); it != headers.end(); ++it) {
        r.headers.append(qMakePair(it.key().toUtf8(), it.value().toUtf8()));
        typed = typed || it.key().compare(QLatin1String("Content-Type"), Qt::CaseInsensitive) == 0;
    }
    if (!body.isEmpty() && !typed)
        r.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/json")));
    r.body = body;
    const server::HttpResponse reply = server::HttpClient::perform(r);
    return {reply.status, reply.contentType(), reply.body};
}

std::shared_ptr<ZuvReportChannel> zuvServerReportChannel()
{
    return std::make_shared<ServerChannel>();
}

std::shared_ptr<ZuvReportChannel> zuvLocalReportChannel(std::shared_ptr<ZuvReportHost> host)
{
    return std::make_shared<LocalChannel>(std::move(host));
}

QCoro::Task<ZuvReportReply> zuvReportGet(std::shared_ptr<ZuvReportChannel> channel, QString address, ZuvReportHost::Headers headers,
                                         std::shared_ptr<ZuvReportHost::MenuContexts> contexts, int timeoutMs)
{
    // The closure owns copies of everything, so the call does not depend on the caller's objects.
    // get receives a raw contexts pointer, which stays valid because the closure holds the shared
    // one; it may be null.
    QFuture<ZuvReportReply> call = runAsync([channel, address, headers, contexts, timeoutMs] {
        return channel->get(address, headers, contexts.get(), timeoutMs);
    });
    co_return co_await call;
}

QCoro::Task<ZuvReportReply> zuvReportPost(std::shared_ptr<ZuvReportChannel> channel, QString address, ZuvReportHost::Headers headers,
                                          QByteArray body, int timeoutMs)
{
    QFuture<ZuvReportReply> call = runAsync(
        [channel, address, headers, body, timeoutMs] { return channel->post(address, headers, body, timeoutMs); });
    co_return co_await call;
}

// Keys and values are percent-encoded one by one, so a separator within them cannot split the
// query: {"a b", "1&2"} becomes ?a%20b=1%262. The path is appended as it is, and without pairs
// there is no question mark.
QString zuvReportAddress(const QString& base, const QString& path, const ZuvReportQuery& query)
{
    QString address = zuvWithoutTrailingSlashes(base) + path;
    QStringList pairs;
    for (const auto& [key, value] : query)
        pairs.append(QString::fromLatin1(QUrl::toPercentEncoding(key)) + u'=' + QString::fromLatin1(QUrl::toPercentEncoding(value)));
    if (!pairs.isEmpty())
        address += u'?' + pairs.join(u'&');
    return address;
}

// firm_id and pos_god come first and exactly once: the request's own values win over the
// session's, and the loop leaves the two keys out. The rest follow in key order, as QMap sorts
// them.
ZuvReportQuery zuvReportQuery(const AppSession& session, const ZuvReportRequest& request)
{
    const QMap<QString, QString> arguments = request.arguments();
    ZuvReportQuery query{{QStringLiteral("firm_id"), arguments.value(QStringLiteral("firm_id"), session.firmId())},
                         {QStringLiteral("pos_god"), arguments.value(QStringLiteral("pos_god"), session.posGod)}};
    for (auto it = arguments.begin(); it != arguments.end(); ++it)
        if (it.key() != u"firm_id" && it.key() != u"pos_god")
            query.append({it.key(), it.value()});
    return query;
}

ZuvReportHost::Headers zuvReportHeaders(const AppSession& session)
{
    // A token that already starts with "bearer " in any letter case is used as it is; "abc"
    // becomes "Bearer abc".
    const QString token = session.token.trimmed();
    const QString bearer = token.startsWith(QLatin1String("bearer "), Qt::CaseInsensitive) ? token : QStringLiteral("Bearer ") + token;
    return {{QStringLiteral("Authorization"), bearer}};
}

QString zuvReportChoicesText(const QList<qint64>& path)
{
    QJsonArray ids;
    for (qint64 id : path)
        ids.append(id);
    return QString::fromUtf8(QJsonDocument(ids).toJson(QJsonDocument::Compact));
}

ZuvReportJobClient::ZuvReportJobClient(ZuvReportJobOwner owner, AppSession session, ZuvReportRequest request,
                                       std::shared_ptr<ZuvReportChannel> channel, QObject* parent)
    : QObject(parent)
    , m_owner(std::move(owner))
    , m_session(std::move(session))
    , m_request(std::move(request))
    , m_channel(std::move(channel))
{}

// Decides whether the user can still be shown anything: the owner's dialog must exist and, if the
// owner supplied a shown function, that must agree. Without the function the dialog alone decides.
bool ZuvReportJobClient::shown() const
{
    return m_owner.dialog && (!m_owner.shown || m_owner.shown());
}

void ZuvReportJobClient::focusBack()
{
    if (shown() && m_owner.takeFocus)
        m_owner.takeFocus();
}

// Reads the job id at the time of the call, so build the address before the id is reset; without
// one the path has no job in it. extra follows the two session values.
QString ZuvReportJobClient::jobAddress(const QString& suffix, ZuvReportQuery extra) const
{
    ZuvReportQuery query{{QStringLiteral("firm_id"), m_session.firmId()}, {QStringLiteral("pos_god"), m_session.posGod}};
    query.append(extra);
    return zuvReportAddress(m_session.workServerUrl, report::kJobPrefix + m_state.jobId.value_or(QString()) + suffix, query);
}

// A break can be asked for only while a job is held, no question or break confirmation is open and
// no break was sent before.
bool ZuvReportJobClient::canBreak() const
{
    return m_state.jobId && !m_state.questionOpen && !m_state.breakConfirmOpen && !m_state.breakRequested;
}

void ZuvReportJobClient::setQuestionOpen(bool open)
{
    if (!shown())
        return;
    m_state.questionOpen = open;
    if (m_owner.redraw)
        m_owner.redraw();
}

// Ends the job for callers that do not wait. A QCoro task starts at once and runs on after its
// object is dropped; sendCancel owns its arguments, so the client may be destroyed right after.
// Resetting the id keeps a second call, or release, from cancelling twice.
void ZuvReportJobClient::abandon()
{
    if (!m_state.jobId)
        return;
    auto cancel = sendCancel(m_channel, cancelAddress(m_session.workServerUrl, *m_state.jobId, m_session.firmId(), m_session.posGod),
                             zuvReportHeaders(m_session));
    m_state.jobId.reset();
}

QCoro::Task<void> ZuvReportJobClient::signal(QString action, QString questionId, bool answer, QByteArray payload)
{
    // A job already released takes no signal, so a late answer from a dialog ends here quietly.
    if (!m_state.jobId)
        co_return;
    ZuvReportHost::Headers headers = zuvReportHeaders(m_session);
    if (!payload.isEmpty())
        headers.insert(QStringLiteral("Content-Type"), QStringLiteral("application/json"));
    const QString address = jobAddress(QStringLiteral("/signal"), {{QStringLiteral("action"), action},
                                                                   {QStringLiteral("question_id"), questionId},
                                                                   {QStringLiteral("answer"), answer ? QStringLiteral("true") : QStringLiteral("false")}});
    const ZuvReportReply reply = co_await zuvReportPost(m_channel, address, headers, payload, kSignalTimeoutMs);
    // Unlike sendCancel this reports a failure: in preview the exception ends the run, and
    // requestBreak shows it through showError.
    if (reply.status != 200)
        throw AppError(QStringLiteral("Greška odgovora serveru: HTTP %1").arg(reply.status));
}

// With checked, a status other than 200 raises the server's detail and the limit is 30 s. Without
// it a failed reply gives whatever object it holds, or an empty map, and the limit is ten minutes.
QCoro::Task<QVariantMap> ZuvReportJobClient::readStatus(bool checked)
{
    const QString address = jobAddress({});
    const ZuvReportHost::Headers headers = zuvReportHeaders(m_session);
    const std::shared_ptr<ZuvReportHost::MenuContexts> none;
    const int timeoutMs = checked ? kStatusTimeoutMs : kUnboundedMs;
    const ZuvReportReply reply = co_await zuvReportGet(m_channel, address, headers, none, timeoutMs);
    const std::optional<QJsonObject> object = objectOf(reply);
    if (checked && reply.status != 200)
        throw AppError(detailOr(object, QStringLiteral("Greška pregleda")));
    co_return object ? object->toVariantMap() : QVariantMap();
}

QCoro::Task<void> ZuvReportJobClient::release()
{
    if (!m_state.jobId)
        co_return;
    // The address needs the id, so it is made before the reset; the reset comes before the wait,
    // so an abandon or a second release during it finds no job and sends nothing.
    const QString address = cancelAddress(m_session.workServerUrl, *m_state.jobId, m_session.firmId(), m_session.posGod);
    m_state.jobId.reset();
    const ZuvReportHost::Headers headers = zuvReportHeaders(m_session);
    co_await sendCancel(m_channel, address, headers);
}

QCoro::Task<void> ZuvReportJobClient::preview(QList<qint64> path)
{
    // What the cancel after a lost client needs is copied to locals before the first wait, since
    // m_session and m_channel go with the client.
    QPointer<ZuvReportJobClient> self(this);
    const std::shared_ptr<ZuvReportChannel> channel = m_channel;
    const ZuvReportHost::Headers headers = zuvReportHeaders(m_session);
    ZuvReportQuery query = zuvReportQuery(m_session, m_request);
    query.append({QStringLiteral("choices"), zuvReportChoicesText(path)});
    query.append({QStringLiteral("ui_operator_name"), m_session.operNaziv});
    query.append({QStringLiteral("ui_operator_email"), m_session.operEmail});
    query.append({QStringLiteral("ui_operator_code"), m_session.operId});
    const QString base = m_session.workServerUrl;
    const QString firmId = m_session.firmId();
    const QString posGod = m_session.posGod;

    const QString startAddress = zuvReportAddress(base, m_request.jobsPath, query);
    const QByteArray noBody;
    const std::shared_ptr<ZuvReportHost::MenuContexts> noContexts;
    const ZuvReportReply started = co_await zuvReportPost(channel, startAddress, headers, noBody, kStartTimeoutMs);
    const std::optional<QJsonObject> start = objectOf(started);
    if (started.status != 200)
        throw AppError(detailOr(start, QStringLiteral("Greška pokretanja izveštaja")));
    // Going through QVariant accepts an id sent as a number as well as one sent as text: 12 and
    // "12" both give "12".
    const QString jobId = start ? start->value(QStringLiteral("job_id")).toVariant().toString() : QString();
    if (!self) {
        // The dialog went away while the job started: nobody follows it any more.
        const QString cancel = cancelAddress(base, jobId, firmId, posGod);
        co_await sendCancel(channel, cancel, headers);
        co_return;
    }
    m_state.jobId = jobId;
    if (!shown()) {
        // The menu closed while the job was starting, so the job is dropped before a question can
        // come up.
        co_await release();
        co_return;
    }
    focusBack();

    // The id of the last question answered; the status can still report it until the run has taken
    // the answer.
    std::optional<QString> lastHandled;
    // Set by answerQuestion for two of the prompt kinds and kept over later questions; it reaches
    // m_state when the run ends without a PDF.
    bool closeAfter = false;
    // C++ allows no co_await in a catch handler, so the exception is kept, the job released after
    // the handler, and the exception thrown on from there.
    std::exception_ptr failure;
    std::optional<ZuvReportReply> pdf;
    try {
        while (self && shown()) {
            const QString statusAddress = jobAddress({});
            const ZuvReportReply reply = co_await zuvReportGet(channel, statusAddress, headers, noContexts, kStatusTimeoutMs);
            if (!self)
                co_return; // the dialog's dispose already sent "cancel"
            const std::optional<QJsonObject> status = objectOf(reply);
            // A 200 without a JSON object is an error of its own; after these two checks status
            // holds a value.
            if (!status && reply.status == 200)
                throw AppError(QStringLiteral("Server je vratio neispravan odgovor."));
            if (reply.status != 200)
                throw AppError(detailOr(status, QStringLiteral("Greška provere obrade")));
            const QJsonValue progress = status->value(rq::kProgress);
            m_state.progress = progress.isObject() ? std::optional<QVariantMap>(progress.toObject().toVariantMap()) : std::nullopt;
            if (m_owner.redraw)
                m_owner.redraw();
            // While the break confirmation is open, progress is still drawn but the state is not
            // acted on, so no question opens over it and the run does not end under it; the state
            // is read again 150 ms later.
            if (m_state.breakConfirmOpen) {
                co_await QCoro::sleepFor(150ms);
                continue;
            }
            const QString state = status->value(rq::kState).toString();
            if (state == report::kError)
                throw AppError(status->value(rq::kError).toString());
            if (state == report::kDone) {
                if (!shown())
                    break;
                // A missing has_pdf counts as no PDF. Such a run is counted as completed here; a
                // run with one is counted by showPdf after it has opened.
                if (status->value(QStringLiteral("has_pdf")) != QJsonValue(true)) {
                    ++m_state.completedRuns;
                    m_state.closeAfterRun = closeAfter;
                    break;
                }
                // The PDF is fetched while the job is still held: release below sends "cancel",
                // after which the host may drop it.
                const QString pdfAddress = jobAddress(QStringLiteral("/pdf"));
                pdf = co_await zuvReportGet(channel, pdfAddress, headers, noContexts, kPdfTimeoutMs);
                if (!self)
                    co_return;
                break;
            }
            if (state == report::kCancelled) {
                // Every status carries `error`, empty for a plain break: that reads as the break itself.
                const QString error = status->value(rq::kError).toString();
                if (shown())
                    m_state.runMessage = error.isEmpty() ? QStringLiteral("Obrada je prekinuta.") : error;
                break;
            }
            if (state == report::kQuestion) {
                if (!shown())
                    break;
                const QVariantMap question = variantOf(status->value(rq::kQuestion));
                const QString id = question.value(rq::kId).toString();
                // Without this check the same question would open its dialog twice: question 7 is
                // answered, the next status still says 7, so the loop waits 150 ms and reads the
                // status again.
                if (lastHandled && *lastHandled == id) {
                    co_await QCoro::sleepFor(150ms);
                    continue;
                }
                bool waitAfter = false;
                // The id that comes back may differ from the one asked, since the browser and the
                // live CMD dialog return an id of their own; that one is then remembered.
                const QString handled = co_await answerQuestion(question, closeAfter, waitAfter);
                if (!self)
                    co_return;
                lastHandled = handled;
                if (waitAfter)
                    co_await QCoro::sleepFor(300ms);
                continue;
            }
            co_await QCoro::sleepFor(300ms);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    // Release runs on each way out of the loop that leaves the client alive, also after an error,
    // and before the PDF opens, whose bytes are already here.
    co_await release();
    if (failure)
        std::rethrow_exception(failure);
    if (pdf && self)
        co_await showPdf(*pdf);
}

QCoro::Task<bool> ZuvReportJobClient::askYesNo(QString title, QString text, bool defaultYes)
{
    QPointer<ZuvDialogSurface> surface = showTwoWays(m_owner.dialog, title, text, QStringLiteral("Ne"), QStringLiteral("Da"), defaultYes);
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.isValid() && result.toBool();
}

// A stop of the run in the debugger: the run waits at its next statement until the operator lets it
// go on ("Nastavi", with the run's watches and breakpoints unchanged) or breaks it off ("Prekini").
QCoro::Task<void> ZuvReportJobClient::answerDebugStop(QVariantMap question)
{
    const QVariantMap location = question.value(QStringLiteral("location")).toMap();
    QString text = question.value(QStringLiteral("finished")).toBool() ? QStringLiteral("Program je završio rad.")
                                                                       : QStringLiteral("Program čeka na sledećoj naredbi.");
    if (!location.value(rq::kFile).toString().isEmpty())
        text += QStringLiteral("\n%1, red %2").arg(location.value(rq::kFile).toString(), location.value(rq::kLine).toString());
    if (!question.value(rq::kError).toString().isEmpty())
        text += u'\n' + question.value(rq::kError).toString();
    QPointer<ZuvDialogSurface> surface = showTwoWays(m_owner.dialog, QStringLiteral("Obrada je zaustavljena"), text,
                                                     QStringLiteral("Prekini"), QStringLiteral("Nastavi"), true);
    QPointer<ZuvReportJobClient> self(this);
    const QVariant result = co_await zuvDialogResult(surface);
    if (!self || !shown())
        co_return;
    QJsonArray watches;
    for (const QVariant& watch : question.value(QStringLiteral("watches")).toList())
        watches.append(watch.toMap().value(QStringLiteral("expression")).toString());
    // A dialog closed without a button counts as "Prekini" and stops the run.
    const bool resume = result.isValid() && result.toBool();
    const QString id = question.value(rq::kId).toString();
    const QByteArray payload = bytesOf(debugAnswer(resume, watches));
    co_await signal(report::kAnswer, id, false, payload);
}

// Answers one question and returns the id to remember as handled. A branch shows its dialog and
// fills payload, yes and send; the answer goes out in one place at the end, apart from the kinds
// that send their own. closeAfter and waitAfter belong to preview, which awaits this call and so
// keeps them alive.
QCoro::Task<QString> ZuvReportJobClient::answerQuestion(QVariantMap question, bool& closeAfter, bool& waitAfter)
{
    // Arguments of awaited calls are built in named variables first: the compiler mishandles
    // temporaries that live across a suspension.
    QPointer<ZuvReportJobClient> self(this);
    QWidget* context = m_owner.dialog;
    const QString id = question.value(rq::kId).toString();
    const QString kind = question.value(rq::kKind).toString();
    // The held keys are read and sent with no dialog, so the menu is neither hidden nor redrawn.
    if (kind == rq::kKeyboard) {
        const QByteArray held = bytesOf(keyboardAnswer(ZuvKeyboardState::modifiers()));
        co_await signal(report::kAnswer, id, false, held);
        co_return id;
    }

    // Every other kind opens a dialog: the menu hides meanwhile and takes the keyboard back after.
    setQuestionOpen(true);
    // The destructor clears the flag on every way out, also an early co_return or an exception;
    // otherwise canBreak would stay false. The client is watched because it may be gone by then.
    struct Closing
    {
        QPointer<ZuvReportJobClient> client;
        ~Closing()
        {
            if (client)
                client->setQuestionOpen(false);
        }
    } closing{self};
    // What the dialog gave is not sent when the menu closed meanwhile.
    auto gone = [&] { return !self || !shown(); };
    QString handled = id;
    // Cleared by the kinds after which the menu does not take the keyboard back.
    bool focus = true;
    QByteArray payload;
    bool send = false;
    bool yes = false;

    if (kind == rq::kBrowse) {
        const auto* browser = ZuvServices::find<ZuvReportBrowseServices>(context);
        if (browser && browser->browse) {
            const auto browse = browser->browse;
            // The browser sends its answers through this while it is open, so send stays false.
            // self is captured, not this, as the calls may come after the client has gone.
            const ZuvReportBrowseServices::Answer answer = [self](QString questionId, QJsonValue value) {
                return answerTo(self, questionId, bytesOf(value));
            };
            const ZuvReportBrowseServices::StatusReader status = [self] { return statusOf(self, true); };
            QCoro::Task<QString> browsing = browse(context, question, answer, status);
            handled = co_await browsing;
        } else {
            // Without a browser the page is closed, and the user is told what is missing.
            const ZuvMissingService missing = ZuvServices::missing(context, QStringLiteral("ZuvReportBrowseServices.browse"));
            QCoro::Task<void> telling = ZuvConfirmDialog::inform(context, missing.message());
            co_await telling;
            payload = bytesOf(one(QStringLiteral("close"), true));
            send = !gone();
        }
    } else if (kind == rq::kInfo) {
        co_await showZuvReportInfo(context, question);
        send = !gone();
        yes = true;
    } else if (kind == rq::kBreak) {
        yes = co_await showZuvReportBreak(context, question);
        send = !gone();
    } else if (kind == rq::kPdfPreview) {
        focus = false;
        // The recipient is looked up before the preview opens, and the preview gets a function
        // returning that ready value.
        QString recipient;
        if (m_request.emailRecipient)
            recipient = co_await m_request.emailRecipient(m_session);
        if (gone())
            co_return id;
        const std::function<QString()> recipientOf = [recipient] { return recipient; };
        const std::optional<ZuvDesktopSession> desktop = zuvReportDesktopSession(m_session);
        co_await showZuvReportPreview(context, question, recipientOf, desktop);
        send = !gone();
        yes = true;
    } else if (kind == rq::kDebugCommand) {
        const QString command = co_await showZuvReportDebugCommand(context, question);
        payload = bytesOf(one(rq::kAction, command));
        send = !gone();
    } else if (kind == rq::kChoiceFile || kind == rq::kEracReady || kind == rq::kEracPrepared) {
        focus = false;
        // For the two erac kinds closeAfter goes up and stays up; without a result they answer
        // with the action "close", while a file choice answers with a cancel.
        const bool erac = kind != rq::kChoiceFile;
        closeAfter = closeAfter || erac;
        const std::optional<QVariant> result = co_await showZuvCmdPrompt(context, question, m_session);
        payload = result ? bytesOf(QJsonValue::fromVariant(*result))
                         : bytesOf(erac ? one(rq::kAction, QStringLiteral("close")) : one(rq::kCancel, true));
        send = !gone();
    } else if (kind == rq::kAttachmentEditor) {
        focus = false;
        QCoro::Task<std::optional<QByteArray>> editing = zuvEditReportAttachment(context, question);
        const std::optional<QByteArray> edited = co_await editing;
        // JSON has no byte type, so the edited bytes go as base64 text; no edit is sent as a
        // cancel.
        payload = bytesOf(edited ? one(QStringLiteral("bytes"), QString::fromLatin1(edited->toBase64())) : one(rq::kCancel, true));
        send = !gone();
    } else if (kind == rq::kCmdDialog) {
        focus = false;
        const ZuvCmdSendEvent sendEvent = [self](QString questionId, QVariantMap event) {
            return answerTo(self, questionId, bytesOf(QJsonObject::fromVariantMap(event)));
        };
        const ZuvCmdFetchStatus fetch = [self] { return statusOf(self, false); };
        const QVariantMap result = co_await showZuvLiveCmdDialog(context, question, sendEvent, fetch);
        handled = result.value(rq::kQuestionId).toString();
        // A result marked as handled needs no further answer. Otherwise it is sent here under the
        // id the dialog returned, not the id of the question that opened it, and send stays false
        // so the end of the method does not answer again.
        if (!gone() && !result.value(rq::kHandled).toBool()) {
            payload = bytesOf(QJsonObject::fromVariantMap(result));
            co_await signal(report::kAnswer, handled, false, payload);
        }
    } else if (kind == rq::kVmenu || kind == rq::kChoiceOptions) {
        // One awaited task, not a wait in each arm of a conditional.
        QCoro::Task<int> choosing = kind == rq::kVmenu ? showZuvReportMenu(context, question) : showZuvReportChoices(context, question);
        const int selected = co_await choosing;
        if (gone())
            co_return id;
        // Zero or less picks no entry and is still sent as the answer, leaving preparingChoice as
        // it was.
        if (selected > 0)
            m_state.preparingChoice = false;
        payload = bytesOf(one(rq::kSelected, selected));
        send = true;
    } else if (kind == rq::kParameters) {
        // The answer still goes to the run when the menu closed meanwhile: the run ends by itself.
        const ZuvDesktopSession desktop = zuvReportDesktopSession(m_session);
        const std::optional<QVariantMap> values = co_await showZuvReportParameters(context, question, desktop);
        payload = bytesOf(values ? one(rq::kValues, QJsonObject::fromVariantMap(*values)) : one(rq::kCancel, true));
        send = bool(self);
    } else if (kind == rq::kDebug) {
        // Sends its own answer, so send stays false.
        co_await answerDebugStop(question);
    } else {
        // A kind not listed above is asked as a plain yes or no with the question's default
        // focused, and preview then waits 300 ms before the next status. As with parameters, the
        // answer goes out even if the menu closed, as long as the client lives.
        const QString message = question.value(rq::kMessage).toString();
        const QString noTitle;
        yes = co_await askYesNo(noTitle, message, question.value(rq::kDefault).toBool());
        send = bool(self);
        waitAfter = true;
    }
    if (send && self)
        co_await signal(report::kAnswer, id, yes, payload);
    if (focus && self)
        focusBack();
    co_return handled;
}

QCoro::Task<void> ZuvReportJobClient::requestBreak()
{
    if (!canBreak())
        co_return;
    QPointer<ZuvReportJobClient> self(this);
    // Makes preview hold back the job's state while the confirmation is open, and canBreak refuse
    // a second one.
    m_state.breakConfirmOpen = true;
    if (m_owner.redraw)
        m_owner.redraw();
    try {
        const QString title = QStringLiteral("Prekid obrade");
        const QString text = QStringLiteral("Prekinuti obradu?");
        const bool yes = co_await askYesNo(title, text, false);
        if (yes && self) {
            const QString action = report::kBreak;
            co_await signal(action);
            // Set only after the signal went through: if it fails, the flag stays false and the
            // user can ask again.
            if (self && shown())
                m_state.breakRequested = true;
        }
    } catch (const AppError& e) {
        if (self && m_owner.showError)
            m_owner.showError(e.message());
    } catch (const ZuvError& e) {
        if (self && m_owner.showError)
            m_owner.showError(e.message());
    }
    if (!self || !shown())
        co_return;
    m_state.breakConfirmOpen = false;
    if (m_owner.redraw)
        m_owner.redraw();
    focusBack();
}

QCoro::Task<void> ZuvReportJobClient::showPdf(ZuvReportReply reply)
{
    // If a failed PDF request brings a JSON object, its detail becomes the message; without one
    // the status number is shown.
    if (reply.status != 200) {
        throw AppError(detailOr(objectOf(reply), QStringLiteral("HTTP %1").arg(reply.status)));
    }
    // A 200 reply is not enough: the body must start with the five bytes %PDF-, otherwise some
    // other content would be opened as a document.
    if (reply.body.size() < 5 || !reply.body.startsWith("%PDF-"))
        throw AppError(QStringLiteral("Server nije vratio PDF dokument."));
    if (!shown())
        co_return;
    QPointer<ZuvReportJobClient> self(this);
    QString recipient;
    if (m_request.emailRecipient)
        recipient = co_await m_request.emailRecipient(m_session);
    if (!self || !shown())
        co_return;
    ZuvPdfOpenOptions options;
    options.session = zuvReportDesktopSession(m_session);
    options.ownerWorkspace = m_owner.ownerWorkspace;
    options.documentStyle = true;
    options.emailRecipient = [recipient] { return recipient; };
    options.onDetached = m_owner.handedOver;
    const QString fileName = m_request.title + QStringLiteral(".pdf");
    co_await ZuvPdfDialog::open(reply.body, m_owner.dialog, fileName, m_request.title, options);
    if (self)
        ++m_state.completedRuns;
}

} // namespace zuv
