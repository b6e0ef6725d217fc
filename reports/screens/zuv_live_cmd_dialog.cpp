/*
 * Shows one dialog question of a job and keeps the dialog in step with the job.
 * showZuvLiveCmdDialog opens the dialog, attaches a LiveSession to its surface and waits for the
 * surface's result. The session sorts the dialog's answers: a cancel or a plain answer finishes
 * the surface, while a live event goes to follow(), which sends it and polls the status until a
 * new question, the job's end or a failure. The question last shown is shared by these steps, and
 * its id labels both the event sent and the result.
 */
#include "reports/screens/zuv_live_cmd_dialog.h"

#include "legacy/interpreter/zuv_error.h"
#include "reports/screens/zuv_cmd_dialog.h"
#include "reports/screens/zuv_report_questions.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>
#include <optional>

#include <qcoro/qcorotimer.h>

namespace zuv {

namespace rq = report_question;

namespace {

// A button's answer names none of these events, so it is not live and ends the dialog.
bool liveEvent(const QString& event)
{
    return event == QLatin1String("change") || event == QLatin1String("tab") || event == QLatin1String("table_mark")
           || event == QLatin1String("table_select") || event == QLatin1String("table_remove");
}

// One open live dialog: the window it shows, the question last shown, and the job's two ways.
class LiveSession : public QObject
{
public:
    LiveSession(ZuvDialogSurface* surface, ZuvCmdDialog* dialog, QWidget* context, QVariantMap question,
                ZuvCmdSendEvent send, ZuvCmdFetchStatus fetch, std::chrono::milliseconds poll)
        : QObject(surface)
        , m_surface(surface)
        , m_dialog(dialog)
        , m_context(context)
        , m_question(std::move(question))
        , m_windowId(m_question.value(rq::kWindow).toMap().value(rq::kId).toString())
        , m_send(std::move(send))
        , m_fetch(std::move(fetch))
        , m_poll(poll)
    {
        connect(dialog, &ZuvCmdDialog::answered, this, [this](const QVariantMap& answer) { onAnswer(answer); });
    }

private:
    // The id is taken from m_question at this moment: after a redraw from local-4 to local-5 a
    // button's answer goes out under local-5.
    void finish(QVariantMap result)
    {
        result.insert(rq::kQuestionId, m_question.value(rq::kId).toString());
        if (m_surface)
            m_surface->finish(result);
    }

    void onAnswer(const QVariantMap& answer)
    {
        // While an event is being followed, other answers are dropped, a cancel included, so only
        // one follow() runs at a time and m_question does not change under it.
        if (m_following)
            return;
        if (answer.value(rq::kCancel).toBool()) {
            finish(QVariantMap{{rq::kCancel, true}});
            return;
        }
        if (liveEvent(answer.value(rq::kEvent).toString())) {
            // The task is not awaited: it starts at once and goes on by itself after this call
            // returns.
            follow(answer);
            return;
        }
        finish(answer);
    }

    // Sends the event and waits for the job's next question: the same window redraws, anything else
    // closes the dialog as handled.
    QCoro::Task<void> follow(QVariantMap event)
    {
        // The surface can take this session with it during any wait, so `self` is checked after a
        // wait before a member is touched.
        QPointer<LiveSession> self(this);
        m_following = true;
        const QString answeredId = m_question.value(rq::kId).toString();
        std::optional<QVariantMap> next;
        try {
            co_await m_send(answeredId, event);
            for (;;) {
                if (!self)
                    co_return;
                // With the caller's widget gone there is nobody to show the next question to, so
                // the wait ends as handled.
                if (!m_context) {
                    m_following = false;
                    finish(QVariantMap{{rq::kHandled, true}});
                    co_return;
                }
                const QVariantMap status = co_await m_fetch();
                if (!self)
                    co_return;
                const QString state = status.value(rq::kState).toString();
                const QVariant question = status.value(rq::kQuestion);
                // After answering local-4, a status still showing local-4 keeps the loop waiting;
                // one showing local-5 ends it.
                if (state == QLatin1String("question") && zuvIsNewQuestion(question, answeredId)) {
                    next = question.toMap();
                    break;
                }
                // The job's end leaves `next` empty, which leads to the handled result below.
                if (state == QLatin1String("done") || state == QLatin1String("error") || state == QLatin1String("cancelled"))
                    break;
                co_await QCoro::sleepFor(m_poll);
            }
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            // The dialog stays open with the reason; the user may try again or close it.
            m_following = false;
            // The error goes into a copy only. m_question keeps its id, so a second try is sent
            // under the same question id.
            QVariantMap shown = m_question;
            shown.insert(rq::kError, zuvFailureText(e));
            if (m_dialog)
                m_dialog->setQuestion(shown);
            co_return;
        }
        if (!self)
            co_return;
        m_following = false;
        if (next && next->value(rq::kKind).toString() == rq::kCmdDialog
            && next->value(rq::kWindow).toMap().value(rq::kId).toString() == m_windowId) {
            // Stored before the redraw so that the next answer already carries the new id.
            m_question = *next;
            if (m_dialog)
                m_dialog->setQuestion(m_question);
            co_return;
        }
        finish(QVariantMap{{rq::kHandled, true}});
    }

    // These widgets can be destroyed while a request is awaited; the pointers then read null.
    QPointer<ZuvDialogSurface> m_surface;
    QPointer<ZuvCmdDialog> m_dialog;
    QPointer<QWidget> m_context;
    // Must stay declared before m_windowId, which the constructor reads from this member after the
    // parameter has been moved into it.
    QVariantMap m_question;
    QString m_windowId;
    ZuvCmdSendEvent m_send;
    ZuvCmdFetchStatus m_fetch;
    std::chrono::milliseconds m_poll;
    bool m_following = false;
};

} // namespace

QString zuvFailureText(const std::exception& e)
{
    if (const auto* z = dynamic_cast<const ZuvError*>(&e))
        return z->message();
    if (const auto* a = dynamic_cast<const AppError*>(&e))
        return a->message();
    return QString::fromUtf8(e.what());
}

bool zuvIsNewQuestion(const QVariant& question, const QString& answeredId)
{
    // A null or non-map value is no question. A map without an id reads as an empty id and counts
    // as new against a non-empty one.
    return question.typeId() == QMetaType::QVariantMap && question.toMap().value(rq::kId).toString() != answeredId;
}

QCoro::Task<QVariantMap> showZuvLiveCmdDialog(QWidget* context, QVariantMap question, ZuvCmdSendEvent sendEvent,
                                              ZuvCmdFetchStatus fetchStatus, std::chrono::milliseconds poll)
{
    // Inside a coroutine the exception reaches the caller when the task is awaited, not at the
    // call itself.
    if (question.value(rq::kWindow).typeId() != QMetaType::QVariantMap)
        throw ZuvError(QStringLiteral("Neispravan CMD dijalog"));
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvCmdDialog* dialog = nullptr;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [&](ZuvDialogSurface* parent) {
            dialog = new ZuvCmdDialog(question, parent);
            return dialog;
        },
        options);
    // Nothing holds the session here because the surface is its parent and deletes it.
    if (surface && dialog)
        new LiveSession(surface, dialog, context, question, std::move(sendEvent), std::move(fetchStatus), poll);
    const QVariant result = co_await zuvDialogResult(surface);
    if (result.isValid())
        co_return result.toMap();
    co_return QVariantMap{{rq::kCancel, true}, {rq::kQuestionId, question.value(rq::kId).toString()}};
}

ZuvCmdDialog* zuvOpenLiveCmdDialog(const QWidget* navigator)
{
    ZuvDialogSurface* surface = ZuvDialogSurface::topmost(navigator);
    // The cast gives null when the topmost dialog is of another kind, even if a live dialog lies
    // under it.
    return surface ? qobject_cast<ZuvCmdDialog*>(surface->ownContent()) : nullptr;
}

} // namespace zuv
