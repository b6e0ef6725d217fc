#pragma once

// The reader of the state verification site's receipt page, on its own so that a fuzzing harness
// can feed it without the server.

#include <QJsonObject>
#include <QString>

namespace zuv::appserver {

// The page's ids and texts under "data", the receipt's number ("pfr") and whether the page shows
// a receipt ("exists"), with the members every reader of verified data knows; an "error" text
// when it shows none. One pass over the page, whatever it holds.
QJsonObject parseVerificationPage(const QString& html);

} // namespace zuv::appserver
