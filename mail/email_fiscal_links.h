#pragma once

#include "fiscal/buyer_identity/fiscal_buyer_identity.h"

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>

#include <optional>

namespace zuv::mail {

// True for an https link of the verification site (host compared in lower case), without user
// information, on no port or 443. A setting that names a port ("host:port", a test's stand-in of
// the site) takes links on exactly that port.
bool isFiscalEmailUrl(const QUrl& url, const QString& host);
// The receipt links in a mail text (HTML or plain), normalised, each once, first found first.
QStringList fiscalEmailUrls(const QString& text, const QString& host);
// The links each once, first found first (a mail's text and its attachments name the same receipt).
QStringList fiscalEmailLinksOnce(const QStringList& links);
// The steps taken in this thread, since it began, to tell a link from those kept before it: one per
// link looked up, so that a test can hold a hostile mail's hundred thousand links to as many steps.
qint64 fiscalEmailLinkSteps();

// A buyer identity usable as a firm's PIB: nine digits, typed 10 or 12 or untyped.
bool emailBuyerIsPib(const FiscalBuyerIdentity& identity);
// What keeps a receipt's buyer from being a firm of ours; empty when nothing does.
QString emailBuyerProblem(const FiscalBuyerIdentity& identity);

// The receipt's date and time: its pfr_vreme.iso, else the verification page's datum (yyyyMMdd)
// and vreme; none when neither is a date.
std::optional<QDateTime> emailReceiptMoment(const QJsonObject& receipt);
// One line on a "FISK" item's buyer, date and acceptance; empty for any other item.
QString emailFiscalContext(const QVariantMap& item);

} // namespace zuv::mail
