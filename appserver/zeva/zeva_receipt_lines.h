#pragma once

#include <QJsonArray>

namespace zuv::appserver {

// Holds a receipt advice's goods to the note it answers, each refusal (HttpError 400) naming its
// line: every line is one of the note's and is there once, the note's quantity is the one sent,
// received is at most what was sent and what arrived, and returned is what arrived and was not
// received (max(0, arrived − received), an empty field counting as nothing, as the receipt editor
// reckons it), so received and returned together never pass what arrived. Quantities must already
// read as figures.
void zevaCheckReceiptAgainstNote(const QJsonArray& goods, const QJsonArray& noteGoods);

} // namespace zuv::appserver
