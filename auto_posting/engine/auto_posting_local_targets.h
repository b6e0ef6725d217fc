#pragma once

// The target order of every document of a batch: an order that exists ("append") or one the batch
// creates ("new"), resolved from the order headers in document order, so that documents of one
// batch share the orders earlier ones created. The workstation runs it on its local copy of the
// headers and the server on its own ("post/preview"): one set of rules, one answer.

#include "auto_posting/engine/auto_posting_local_engine.h"

#include <QHash>

namespace zuv {

// One order header: `vnal`, `nalog`, `datum`, `status` (blank while open) and `filled` (it has
// items).
struct PostingOrderHeader
{
    QString vnal;
    QString nalog;
    QString datum;
    QString status;
    bool filled = false;
};

// The value as "YYYY-MM-DD" when it is an ISO date or date-time or a day.month.year date, else as
// it is.
QString postingDay(const ZuvValue& value);

// One entry per document: {ok: true, target: {destination, vnal, nalog, datum, operation}} or
// {ok: false, error}. `headers` holds the order headers by destination ("F" or "R").
ZuvList localPostingTargets(const ZuvList& documents, const QHash<QString, std::vector<PostingOrderHeader>>& headers);

// "Novi" for every target that goes into an order the batch creates, "Dopuna" for the others,
// empty text where a document has no target.
QStringList postingOrderDisplayOperations(const ZuvList& targets);

// The largest order number the numbering of five characters allows.
inline constexpr int kMaxPostingOrderNumber = 99999;

} // namespace zuv
