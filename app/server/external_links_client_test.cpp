/*
 * Drives the external-links client against the suite's running server, with s_token for the firm's
 * owner and a second login for the operator who gets the offer. The main test follows one offer
 * from lookup to its second, refused answer. The last two tests plant a reply with setFault() to
 * reach the size limit and the header time limit, and the last one takes about 40 seconds to run.
 */
#include "app/server/external_links_client.h"
#include "app/server/server_test_support.h"
#include "appserver/demo/demo_data.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QUuid>

using namespace zuv::server;

namespace {

class ExternalLinksClientTest : public test::ServerSuite
{
protected:
    // The second demo user's operator, to whom the demo firm's owner makes offers.
    static QString partnerLogin(const QString& operId)
    {
        // The login is read from the demo data's text file, from a line such as "spoljni 01:
        // korisničko ime X, lozinka Y", where X and Y are the two captures. Without a match both
        // are empty and the login is tried with empty values. EXPECT is used because a fatal
        // ASSERT needs a function that returns void.
        QFile demo(s_server->dataDir() + QStringLiteral("/DEMO.txt"));
        EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
        const auto m = QRegularExpression(QStringLiteral("spoljni ") + operId + QStringLiteral(": korisničko ime (\\S+), lozinka (\\S+)"))
                           .match(QString::fromUtf8(demo.readAll()));
        return test::login(s_server->url(), m.captured(1), m.captured(2), operId);
    }
    // A body that is not a JSON object gives an empty object, so a bad reply shows up as a failed
    // comparison.
    static QJsonObject object(const HttpResponse& reply) { return QJsonDocument::fromJson(reply.body).object(); }
    static const QString partner() { return QString::fromLatin1(zuv::appserver::kDemoPartnerUserId); }
};

TEST(ExternalLinksAddressTest, TheListFollowsTheServerWithoutItsTrailingSlashes)
{
    EXPECT_EQ(ExternalLinksClient::listUrl(QStringLiteral("https://central.example.rs///")),
              QStringLiteral("https://central.example.rs/user/external-links"));
}

// The owner's window looks the operator up, makes the offer; the operator's quiet check finds it
// pending and his answer is taken once.
TEST_F(ExternalLinksClientTest, AnOfferIsMadeFoundAndAnsweredOnce)
{
    // The added slashes check that the constructor trims the address before paths are joined to
    // it.
    const ExternalLinksClient owner(s_server->url() + QStringLiteral("//"), s_token);
    QUrlQuery who;
    who.addQueryItem(QStringLiteral("firm_id"), firm());
    who.addQueryItem(QStringLiteral("user_id"), partner());
    who.addQueryItem(QStringLiteral("oper_id"), QStringLiteral("01"));
    const HttpResponse found = owner.call("GET", QStringLiteral("/lookup"), who).result();
    // Fatal, with the server's body in the output, since the steps below build on this reply.
    ASSERT_EQ(found.status, 200) << found.body.toStdString();
    EXPECT_FALSE(object(found).value(QStringLiteral("operator_name")).toString().isEmpty());

    // The empty query leaves the address bare and the fields travel as JSON. A new UUID gives each
    // run its own idempotency key.
    const HttpResponse made = owner.call("POST", QStringLiteral("/offers"), {},
                                         QJsonObject{{"firm_id", firm()}, {"user_id", partner()}, {"oper_id", "01"},
                                                     {"idempotency_key", QUuid::createUuid().toString(QUuid::WithoutBraces)}})
                                  .result();
    ASSERT_EQ(made.status, 200) << made.body.toStdString();
    const QString offerId = object(made).value(QStringLiteral("offer_id")).toString();

    const ExternalLinksClient operatorSide(s_server->url(), partnerLogin(QStringLiteral("01")));
    const HttpResponse listed = operatorSide.pendingOffers().result();
    ASSERT_EQ(listed.status, 200) << listed.body.toStdString();
    bool pending = false;
    // The list may hold other offers too, so the one just made is looked for by its id and must
    // also be pending.
    for (const QJsonValue& offer : object(listed).value(QStringLiteral("offers")).toArray())
        pending = pending
                  || (offer.toObject().value(QStringLiteral("offer_id")).toString() == offerId
                      && offer.toObject().value(QStringLiteral("state")).toString() == u"PENDING");
    EXPECT_TRUE(pending);

    // The first answer settles the offer. The opposite one then gets 409 with the server's reason,
    // and it arrives as a normal reply, not as an HttpError.
    EXPECT_EQ(operatorSide.answerOffer(offerId, QStringLiteral("reject")).result().status, 200);
    const HttpResponse again = operatorSide.answerOffer(offerId, QStringLiteral("accept")).result();
    EXPECT_EQ(again.status, 409);
    EXPECT_EQ(object(again).value(QStringLiteral("detail")).toString(), QStringLiteral("Ponuda više nije na čekanju."));
}

TEST_F(ExternalLinksClientTest, EveryCallCarriesTheToken)
{
    const ExternalLinksClient anonymous(s_server->url(), QString());
    EXPECT_EQ(anonymous.pendingOffers().result().status, 401);
    EXPECT_EQ(anonymous.call("GET", QString()).result().status, 401);
    // The same call with a token gives 200, which ties the 401 above to the missing token.
    EXPECT_EQ(ExternalLinksClient(s_server->url(), s_token).call("GET", QString()).result().status, 200);
}

// The quiet check reads no more than its limit of a reply.
TEST_F(ExternalLinksClientTest, TheOffersCheckRefusesAnOversizedReply)
{
    // The body is 4194304 + 16 bytes, just over the limit, so the client has to stop while reading
    // it.
    test::setFault(s_server->url(), "GET", "/user/external-links", 200, QByteArray(ExternalLinksClient::kOfferReplyBytes + 16, ' '));
    try {
        // The error is thrown on the worker and comes out of result(); FAIL() is reached only if
        // the reply was accepted.
        ExternalLinksClient(s_server->url(), s_token).pendingOffers().result();
        FAIL() << "an oversized reply was taken";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::TooLarge);
    }
}

// The window's calls give up when the status has not come within 40 s, rather than waiting the
// whole minute and more of a hanging server.
TEST_F(ExternalLinksClientTest, AWindowCallGivesUpWhenTheServerDoesNotAnswerIn40Seconds)
{
    // The reply is held for 42000 ms against a limit of 40000, which leaves two seconds for the
    // limit to be noticed first.
    test::setFault(s_server->url(), "GET", "/user/external-links", 200, QByteArray("{}"), "application/json",
                   ExternalLinksClient::kWindowHeadersTimeoutMs + 2000);
    try {
        const HttpResponse reply = ExternalLinksClient(s_server->url(), s_token).call("GET", QString()).result();
        FAIL() << "a reply that came after the limit was taken: " << reply.status;
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::Timeout) << error.message().toStdString();
    }
}

} // namespace
