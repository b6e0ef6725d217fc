#pragma once

#include <QString>
#include <QVariantMap>
#include <chrono>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

class ZuvCmdDialog;

// How a live CMD dialog reaches its job: one delivers an event under a question id, the other reads
// the job's status object.
using ZuvCmdSendEvent = std::function<QCoro::Task<void>(QString questionId, QVariantMap event)>;
using ZuvCmdFetchStatus = std::function<QCoro::Task<QVariantMap>()>;

// The text a failure of a job's request shows: the message of a ZuvError or AppError, else what().
QString zuvFailureText(const std::exception& e);

// Whether a job shows a question other than the one just answered: a status keeps showing the
// answered question until the run has taken the answer, so only another id is a new question.
bool zuvIsNewQuestion(const QVariant& question, const QString& answeredId);

// Shows a "cmd_dialog" question whose every radio, tab and table event goes to the job at once; the
// dialog follows the job to its next question about the same window. The question just answered
// is never taken for the next one, however long the status still shows it: only a new question id
// ends the wait. The result carries the dialog's own answer (a button), {"cancel": true} when it was
// closed, or {"handled": true} when the job went elsewhere (another question, its end, or the
// caller's dialog closed); always with `question_id`, the id of the last question shown.
// The status is read again every `poll` while the dialog waits.
// ZuvError "Neispravan CMD dijalog" for a question without a window, before anything shows.
QCoro::Task<QVariantMap> showZuvLiveCmdDialog(QWidget* context, QVariantMap question, ZuvCmdSendEvent sendEvent,
                                              ZuvCmdFetchStatus fetchStatus,
                                              std::chrono::milliseconds poll = std::chrono::milliseconds(30));

// The open live dialog over a window, when there is one (for the keyboard and tests).
ZuvCmdDialog* zuvOpenLiveCmdDialog(const QWidget* navigator);

} // namespace zuv
