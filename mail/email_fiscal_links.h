#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zuv::mail {

// True for an https link of the verification site (host compared in lower case), without user
// information, on no port or 443.
bool isFiscalEmailUrl(const QUrl& url, const QString& host);
// The receipt links in a mail text (HTML or plain), normalised, each once, first found first.
QStringList fiscalEmailUrls(const QString& text, const QString& host);

} // namespace zuv::mail
