#pragma once

// The last of the pre-posting checks: the items of the group's statements that the service cannot
// settle alone, answered by the operator in the reconciliation dialog at once. The answers are kept
// per statement (row key, then item sequence) and travel with its preparation and its write.

#include "auto_posting/auto_posting_host.h"

#include <QCoro/QCoroTask>

#include <functional>

namespace zuv {

// Every statement of rows without a recorded problem is asked for its prerequisites with its
// identity (`identity`: the identity the window sends about a row); a failure becomes the row's
// problem. With open items the dialog opens; its answers go into the state's bank choices, and a
// change of the rules in it starts the questions over with none. True with nothing open or all
// answered; false when the dialog was left or the window went.
QCoro::Task<bool> answerStatementQuestions(AutoPostingHost& host, AutoPostingState& state, QList<QVariantMap> rows,
                                           std::function<ZuvRecord(const QVariantMap&)> identity);

} // namespace zuv
