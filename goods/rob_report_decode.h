#pragma once

// The stock card's and the stock list's replies read straight from their bytes into records: a
// year of a busy article is a hundred thousand rows, and building a JSON document, lower-casing
// every object's keys and looking each field up again costs several times the card's whole time
// budget. The card's result is that of RobKarticaRow::fromJson over the lower-cased rows of
// "rows", else "data", else "result".

#include "goods/rob_records.h"

#include <QByteArrayView>
#include <QList>

#include <optional>

namespace zuv {

// Nothing when the bytes hold anything this reader leaves to the general JSON reader: a body that
// is no well-formed JSON object, a row value that is itself an object or a list, an escaped key
// of the envelope. The caller then decodes the reply the general way, errors included.
std::optional<QList<RobKarticaRow>> robKarticaRowsFromReply(QByteArrayView body);
// The stock list's reply the same way: RobLagerReport::fromJson of it.
std::optional<RobLagerReport> robLagerReportFromReply(QByteArrayView body);

} // namespace zuv
