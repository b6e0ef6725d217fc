#pragma once

#include "app/server/api_client.h"
#include "app/server/http_client.h"

#include <QByteArray>
#include <QFuture>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

#include <optional>

namespace zuv::server {

// The central server's external access to firms (`/user/external-links`): the links and offers a
// user owns or is offered. Each call gives the reply as it came, for the caller to read by its
// own rules; the token goes with every call.
class ExternalLinksClient : public ApiClient
{
public:
    // Trailing "/" of the server's address are dropped.
    ExternalLinksClient(QString serverUrl, QString token);

    // The list address: the server without trailing "/", then "/user/external-links".
    static QString listUrl(const QString& serverUrl);

    // The quiet check for offers made to the user (15 s, at most 4 MiB of reply).
    QFuture<HttpResponse> pendingOffers() const;
    // The user's answer to an offer: "accept" or "reject"; the offer's id goes out encoded.
    QFuture<HttpResponse> answerOffer(const QString& offerId, const QString& answer) const;

    // One call of the links' own window (JSON; the status and headers within 40 s, then the whole
    // body within 40 s more): `suffix` follows the list address as it is written ("/lookup",
    // "/offers/ID/cancel"), `query` goes out when given.
    QFuture<HttpResponse> call(const QByteArray& method, const QString& suffix, const QUrlQuery& query = {},
                               const std::optional<QJsonObject>& body = std::nullopt) const;

    static constexpr int kOfferTimeoutMs = 15000;
    static constexpr qint64 kOfferReplyBytes = 4 << 20;
    static constexpr int kWindowHeadersTimeoutMs = 40000;
    static constexpr int kWindowBodyTimeoutMs = 40000;

private:
    HttpRequest offerCall(QByteArray method, const QString& suffix) const;

    QString m_token;
};

} // namespace zuv::server
