#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

class ZuvCmdDialog;

// How a live CMD dialog reaches its job: one delivers an event under a question id, the other reads
// the job's status object.
using ZuvCmdSendEvent = std::function<QCoro::Task<void>(QString questionId, QVariantMap event)>;
using ZuvCmdFetchStatus = std::function<QCoro::Task<QVariantMap>()>;

// Shows a "cmd_dialog" question whose every radio, tab and table event goes to the job at once; the
// dialog follows the job to its next question about the same window. The question just answered
// is never taken for the next one, however long the status still shows it: only a new question id
// ends the wait. The result carries the dialog's own answer (a button), {"cancel": true} when it was
// closed, or {"handled": true} when the job went elsewhere (another question, its end, or the
// caller's dialog closed); always with `question_id`, the id of the last question shown.
// ZuvError "Neispravan CMD dijalog" for a question without a window, before anything shows.
QCoro::Task<QVariantMap> showZuvLiveCmdDialog(QWidget* context, QVariantMap question, ZuvCmdSendEvent sendEvent,
                                              ZuvCmdFetchStatus fetchStatus);

// The open live dialog over a window, when there is one (for the keyboard and tests).
ZuvCmdDialog* zuvOpenLiveCmdDialog(const QWidget* navigator);

} // namespace zuv
