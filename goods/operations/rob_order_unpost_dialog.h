#pragma once

// The question before an officialized goods order goes back to the unofficial state: unpost the
// order with its financial order, and, where the server allows it, all its documents too.

#include <QString>

#include <qcoro/qcorotask.h>

#include <optional>

class QWidget;

namespace zuv {

// Answers whether the documents go too once the operator confirms with the first box on; nothing
// for "Odustani", Escape, or a confirmation with the first box off. `documentReason` is shown when
// the documents may not follow.
QCoro::Task<std::optional<bool>> showRobOrderUnpostDialog(QWidget* context, QString vnal, QString nalog, QString documentReason,
                                                          bool canDocuments);

} // namespace zuv
