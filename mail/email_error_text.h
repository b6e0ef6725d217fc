#pragma once

#include <QString>

#include <exception>

namespace zuv::mail {

// The one red line a screen shows for a failure of the e-mail intake, a statement import, a fiscal
// sales import or an e-dispatch call: a bad login, missing settings, no network and a time-out get
// their advice; anything else its own text without a leading error-kind word.
QString emailErrorText(const std::exception& error);
// The same for a failure known only by its text.
QString emailErrorText(const QString& text);

} // namespace zuv::mail
