/*
 * Tests how a customer server is found, verified and routed, from the plain rules on endpoints,
 * identities and aliases to selections against real server processes. LanRoutingTest starts a
 * central server and a customer server that uses the same data folder and speaks TLS with a
 * certificate made for the test. The public name does not resolve, so a request that reaches the
 * customer server under it shows that a route carried it. The connection code built on the
 * routing, and the extra trust roots that the TLS tests need, are tested here too.
 */
#include "app/server/api_client.h"
#include "app/server/customer_lan_routing.h"
#include "app/server/customer_server_connection.h"
#include "app/server/server_test_support.h"
#include "app/server/sifarnici_api_client.h"
#include "platform/sql/sqlite_db.h"
#include "platform/zuv_async.h"
#include "testing/tls_test_authority.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

using zuv::ZuvScopedOverride;
using namespace zuv::server;
using zuv::server::test::failureText;
using zuv::test::ZuvServerProcess;

namespace {

const char kPublicName[] = "srv.zuv-test.local";
// Has the form publicHttpsAlias() asks for: "u" and five digits before the alias domain, which the
// bridge test sets to "zuv-alias.test".
const char kAliasName[] = "u12345.zuv-alias.test";

// A certificate authority made for the test and a server certificate for the public names.
struct TestCa : zuv::test::TlsTestAuthority
{
    // Only these two names go into the certificate; the test with another host name relies on that
    // to get a TLS failure.
    TestCa()
        : TlsTestAuthority({QStringLiteral("DNS:") + QLatin1StringView(kPublicName), QStringLiteral("DNS:") + QLatin1StringView(kAliasName)})
    {}
};

class LanRoutingTest : public ::testing::Test
{
protected:
    // The order matters: the certificates must exist before the bundle is set and the customer
    // server starts, and the central server must run first because the customer server takes over
    // its data folder.
    static void SetUpTestSuite()
    {
        s_ca = new TestCa();
        ASSERT_TRUE(s_ca->ok()) << "openssl could not make the test certificates";
        HttpClient::setExtraCaBundle(s_ca->path("ca.pem"));
        s_central = new ZuvServerProcess();
        ASSERT_TRUE(s_central->isRunning()) << s_central->error().toStdString();
        ZuvServerProcess::Options options;
        options.dataDir = s_central->dataDir();
        // The identity answer gives this as its server_id, so selections for "cust-1" match and
        // others do not.
        options.serverId = QStringLiteral("cust-1");
        options.tlsCertificate = s_ca->certificate();
        options.tlsKey = s_ca->key();
        s_customer = new ZuvServerProcess(options);
        ASSERT_TRUE(s_customer->isRunning()) << s_customer->error().toStdString();
        s_loopback = CustomerLanRouting::setLoopbackEndpointsAllowedForTests(true);
    }
    static void TearDownTestSuite()
    {
        // The customer server goes before the central one, whose data folder it uses.
        delete s_customer;
        delete s_central;
        delete s_ca;
        // The bundle and the loopback rule are process-wide, so both are put back for the tests
        // that run after this suite.
        HttpClient::setExtraCaBundle({});
        s_loopback.restore();
    }

    // The port is the customer server's real one, so the public origin and the LAN endpoint differ
    // only in the host.
    static QString publicUrl(const char* name = kPublicName)
    {
        return QStringLiteral("https://") + QLatin1StringView(name) + u':' + QString::number(s_customer->port());
    }
    static QJsonArray loopbackEndpoint()
    {
        return {QJsonObject{{"address", "127.0.0.1"}, {"port", s_customer->port()}}};
    }

    static TestCa* s_ca;
    static ZuvServerProcess* s_central;
    static ZuvServerProcess* s_customer;
    // Empty until SetUpTestSuite() fills it. It is static so that it spans the whole suite, unlike
    // m_routes, which is made anew with each test object.
    static inline ZuvScopedOverride s_loopback;
    // Every test starts, and leaves, with no route, bridge or direct address.
    const ZuvScopedOverride m_routes = CustomerLanRouting::freshForTests();
};
TestCa* LanRoutingTest::s_ca = nullptr;
ZuvServerProcess* LanRoutingTest::s_central = nullptr;
ZuvServerProcess* LanRoutingTest::s_customer = nullptr;

} // namespace

TEST(CustomerLanEndpointTest, AcceptsOnlyPrivateIpv4AndValidPorts)
{
    struct Case
    {
        QJsonValue value;
        bool accepted;
    };
    const Case cases[] = {
        {QJsonObject{{"address", "172.31.255.254"}, {"port", 443}}, true},
        {QJsonObject{{"address", "10.1.2.3"}, {"port", 1}}, true},
        {QJsonObject{{"address", "172.32.0.1"}, {"port", 443}}, false},
        {QJsonObject{{"address", "192.169.1.1"}, {"port", 443}}, false},
        {QJsonObject{{"address", "fd00::1"}, {"port", 443}}, false},
        {QJsonObject{{"address", "192.168.1.1"}, {"port", 0}}, false},
        {QJsonObject{{"address", "192.168.1.1"}, {"port", 65536}}, false},
        {QJsonObject{{"address", "192.168.1.1"}, {"port", "443"}}, false},
        {QJsonObject{{"address", "127.0.0.1"}, {"port", 443}}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CustomerLanEndpoint::parse(c.value).has_value(), c.accepted) << QJsonDocument(c.value.toObject()).toJson().constData();
}

TEST(CustomerLanRoutingRules, IdentityNeedsAComparison)
{
    const QJsonObject identity{{"server_id", "s1"}, {"user_id", "10001"}};
    // With no server or user to compare, even a well-formed identity proves nothing.
    EXPECT_FALSE(CustomerLanRouting::matchesIdentity(identity, QString()));
    EXPECT_TRUE(CustomerLanRouting::matchesIdentity(identity, QStringLiteral("s1")));
    EXPECT_FALSE(CustomerLanRouting::matchesIdentity(identity, QStringLiteral("s2")));
    EXPECT_TRUE(CustomerLanRouting::matchesIdentity(identity, QString(), QStringLiteral("10001")));
    // A user that is given but empty fails although the server matches; leaving the argument out
    // would skip that comparison.
    EXPECT_FALSE(CustomerLanRouting::matchesIdentity(identity, QStringLiteral("s1"), QString()));
}

TEST(CustomerLanRoutingRules, AliasOnlyForTheAliasPortAndHost)
{
    const ZuvScopedOverride alias = CustomerLanRouting::setAliasDomain(QStringLiteral("zuv-alias.test"));
    EXPECT_EQ(CustomerLanRouting::publicHttpsAlias(QUrl(QStringLiteral("https://u12345.local.zuv-alias.test:18443"))),
              QUrl(QStringLiteral("https://u12345.local.zuv-alias.test")));
    // The first URL has the wrong port, the second has four digits where five are needed.
    EXPECT_FALSE(CustomerLanRouting::publicHttpsAlias(QUrl(QStringLiteral("https://u12345.zuv-alias.test:8443"))));
    EXPECT_FALSE(CustomerLanRouting::publicHttpsAlias(QUrl(QStringLiteral("https://u1234.zuv-alias.test:18443"))));
}

TEST(CustomerLanRoutingRules, DirectAddressMustBeAUsableIpv4)
{
    const QUrl server(QStringLiteral("https://srv.example"));
    // In this order: loopback, link-local, a first octet of 0, multicast, and a scheme other than
    // https.
    for (const char* bad : {"https://127.0.0.1", "https://169.254.1.1", "https://0.1.2.3", "https://224.0.0.1", "http://10.0.0.1"}) {
        CustomerLanRouting::rememberDirect(server, QString::fromLatin1(bad));
        EXPECT_FALSE(CustomerLanRouting::directEndpointFor(server)) << bad;
    }
    // A public address with its own port is taken, though CustomerLanEndpoint::parse() would
    // refuse it as not private.
    CustomerLanRouting::rememberDirect(server, QStringLiteral("https://203.0.113.7:8443"));
    EXPECT_EQ(CustomerLanRouting::directEndpointFor(server)->text(), QStringLiteral("203.0.113.7:8443"));
}

TEST_F(LanRoutingTest, FiveEndpointsAreNotProbed)
{
    QJsonArray five;
    // One such endpoint is enough for a route in the tests below, so finding none here shows that
    // the limit of four refuses the whole list.
    for (int i = 0; i < 5; ++i)
        five.append(loopbackEndpoint().first());
    EXPECT_FALSE(CustomerLanRouting::select(QStringLiteral("cust-1"), QUrl(publicUrl()), five));
    EXPECT_FALSE(CustomerLanRouting::endpointFor(QUrl(publicUrl())));
}

TEST_F(LanRoutingTest, RoutedRequestsReachTheLanAddressWithTlsForThePublicName)
{
    const QUrl url(publicUrl());
    // Without a route the public name does not even resolve here.
    try {
        // waitForFinished() rethrows the exception stored in the future. The lookup failure shows
        // that the later calls owe their connection to the route.
        ApiClient(publicUrl()).firmDatabaseInfo(QStringLiteral("00123"), QStringLiteral("x")).waitForFinished();
        FAIL() << "the public name was reached without a route";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::NameLookup);
    }
    // select() installs the process-wide route besides returning a client, so ApiClient, which is
    // given only the public URL, gets through from here on.
    ASSERT_TRUE(CustomerLanRouting::select(QStringLiteral("cust-1"), url, loopbackEndpoint()));
    EXPECT_EQ(CustomerLanRouting::endpointFor(url)->text(), QStringLiteral("127.0.0.1:%1").arg(s_customer->port()));
    // Once a route exists, the title names the LAN endpoint instead of the public host.
    EXPECT_EQ(CustomerServerConnection::windowTitle(publicUrl()),
              QStringLiteral("ZUV WEB (lokalni server: 127.0.0.1:%1)").arg(s_customer->port()));
    const QString token = zuv::server::test::login(publicUrl(), ZuvServerProcess::demoUserName(), s_customer->demoPassword(),
                                                   QStringLiteral("00"));
    ASSERT_FALSE(token.isEmpty());
    const QJsonObject info = ApiClient(publicUrl()).firmDatabaseInfo(QStringLiteral("00123"), token).result();
    EXPECT_TRUE(info.value(QStringLiteral("ok")).toBool());
}

TEST_F(LanRoutingTest, CertificateOfAnotherNameIsNeverAccepted)
{
    // The endpoint and the server id are the same as in a selection that works; only the host name
    // is not in the certificate.
    const QUrl other(QStringLiteral("https://other.zuv-test.local:%1").arg(s_customer->port()));
    EXPECT_FALSE(CustomerLanRouting::select(QStringLiteral("cust-1"), other, loopbackEndpoint()));
    // select() reports just none, so the direct client is used as well to see the reason, a TLS
    // failure.
    DirectLanClient direct{HttpClient::origin(other), {QStringLiteral("127.0.0.1"), s_customer->port()}};
    HttpRequest r;
    r.url = QUrl(other.toString() + QStringLiteral("/customer-server/identity"));
    try {
        direct.perform(r);
        FAIL() << "a certificate for another name was accepted";
    } catch (const HttpError& e) {
        EXPECT_EQ(e.kind(), HttpError::Kind::Tls);
    }
}

TEST_F(LanRoutingTest, DirectClientRefusesAnotherOrigin)
{
    DirectLanClient direct{HttpClient::origin(QUrl(publicUrl())), {QStringLiteral("127.0.0.1"), s_customer->port()}};
    HttpRequest r;
    // perform() compares origins before it connects, so this host is never looked up.
    r.url = QUrl(QStringLiteral("https://elsewhere.zuv-test.local/x"));
    // On a ready future then() runs the lambda at once, which puts the exception into a future,
    // the form that failureText() is given.
    EXPECT_EQ(failureText(QtFuture::makeReadyFuture().then([&] { direct.perform(r); })), QStringLiteral("LAN zahtev je promenio server."));
}

// The login selects on the pool: the probes still get threads when the pool has no other, and the
// route and identity are those a selection on the caller's thread gives.
TEST_F(LanRoutingTest, SelectionOnAOneThreadPoolInstallsTheSameRoute)
{
    QThreadPool* pool = QThreadPool::globalInstance();
    const int threads = pool->maxThreadCount();
    // With one thread the selection fills the whole pool. This is the case PoolWait in probeAll()
    // is for: without releaseThread() the probes would wait for the thread that waits for them.
    pool->setMaxThreadCount(1);
    const QUrl url(publicUrl());
    QFuture<std::optional<QJsonObject>> selecting = zuv::runAsync([url] {
        std::optional<QJsonObject> verified;
        LanSelectOptions options;
        options.discoverOnComputer = true;
        // select() calls this on its own thread before it returns, so the reference to the local
        // variable holds.
        options.onVerified = [&verified](const QJsonObject& identity) { verified = identity; };
        CustomerLanRouting::select(QStringLiteral("cust-1"), url, loopbackEndpoint(), options);
        return verified;
    });
    // The time limit turns a deadlock into a failed test instead of a run that never ends.
    const bool finished = QTest::qWaitFor([&] { return selecting.isFinished(); }, 30000);
    pool->setMaxThreadCount(threads); // also frees a selection that waits for its probes' thread
    ASSERT_TRUE(finished) << "the selection waited for probes that had no thread";
    const std::optional<QJsonObject> verified = selecting.result();
    ASSERT_TRUE(verified);
    EXPECT_EQ(verified->value(QStringLiteral("server_id")).toString(), QStringLiteral("cust-1"));
    ASSERT_TRUE(CustomerLanRouting::endpointFor(url));
    EXPECT_EQ(CustomerLanRouting::endpointFor(url)->text(), QStringLiteral("127.0.0.1:%1").arg(s_customer->port()));
}

// A login stopped while its selection probes drops it: a verified endpoint is neither routed nor
// reported.
TEST_F(LanRoutingTest, SelectionNoLongerWantedInstallsNothing)
{
    bool reported = false;
    LanSelectOptions options;
    // The probe itself still runs and succeeds; select() asks this afterwards and then drops what
    // it found.
    options.isCurrent = [] { return false; };
    options.onVerified = [&reported](const QJsonObject&) { reported = true; };
    EXPECT_FALSE(zuv::runAsync([&options] {
                     return CustomerLanRouting::select(QStringLiteral("cust-1"), QUrl(publicUrl()), loopbackEndpoint(), options);
                 }).result());
    EXPECT_FALSE(CustomerLanRouting::endpointFor(QUrl(publicUrl())));
    EXPECT_FALSE(reported);
}

TEST_F(LanRoutingTest, WrongServerIdentityLeavesNoRoute)
{
    // The server answers and its certificate fits, but it calls itself "cust-1", so
    // matchesIdentity() refuses it.
    EXPECT_FALSE(CustomerLanRouting::select(QStringLiteral("someone-else"), QUrl(publicUrl()), loopbackEndpoint()));
    EXPECT_FALSE(CustomerLanRouting::endpointFor(QUrl(publicUrl())));
}

// The login expects its user: a server that the central registry names as that user's own is
// verified on its LAN address before any session exists, one named for another user is not.
TEST_F(LanRoutingTest, LoginSelectionVerifiesTheUsersOwnServer)
{
    struct Case
    {
        QString owner;
        bool routed;
    };
    // No owner, the expected user, and another user. The server id matches in all three cases, so
    // the user id alone decides.
    const Case cases[] = {{QString(), false}, {ZuvServerProcess::demoUserId(), true}, {QStringLiteral("10002"), false}};
    for (const Case& c : cases) {
        // Empties the tables for each case, so the route of the second cannot be mistaken for a
        // result of the third.
        const ZuvScopedOverride noRoutes = CustomerLanRouting::freshForTests();
        {
            zuv::sql::Database central(s_central->centralDatabase());
            central.execute(QStringLiteral("CREATE TABLE IF NOT EXISTS registry_local_servers(user_id TEXT PRIMARY KEY, server_id "
                                           "TEXT NOT NULL, server_url TEXT NOT NULL)"));
            // The old row goes first, so the server has one owner at most, and none in the first
            // case. The customer server shares this data folder, which is how the row reaches its
            // identity answer.
            central.execute(QStringLiteral("DELETE FROM registry_local_servers WHERE server_id = 'cust-1'"));
            if (!c.owner.isEmpty())
                central.execute(QStringLiteral("INSERT INTO registry_local_servers VALUES(?, 'cust-1', ?)"), {c.owner, publicUrl()});
        }
        const QUrl url(publicUrl());
        std::optional<QJsonObject> verified;
        LanSelectOptions options;
        options.expectedUserId = ZuvServerProcess::demoUserId();
        options.discoverOnComputer = true;
        options.onVerified = [&verified](const QJsonObject& identity) { verified = identity; };
        const bool direct = zuv::runAsync([&] {
                                return CustomerLanRouting::select(QStringLiteral("cust-1"), url, loopbackEndpoint(), options).has_value();
                            }).result();
        EXPECT_EQ(direct, c.routed) << c.owner.toStdString();
        EXPECT_EQ(verified.has_value(), c.routed) << c.owner.toStdString();
        if (c.routed) {
            EXPECT_EQ(verified->value(QStringLiteral("user_id")).toString(), ZuvServerProcess::demoUserId());
            ASSERT_TRUE(CustomerLanRouting::endpointFor(url));
            EXPECT_EQ(CustomerLanRouting::endpointFor(url)->text(), QStringLiteral("127.0.0.1:%1").arg(s_customer->port()));
        } else {
            EXPECT_FALSE(CustomerLanRouting::endpointFor(url)) << c.owner.toStdString();
        }
    }
    // The central server and its database serve the whole suite, so the row must not stay for the
    // tests that follow.
    zuv::sql::Database central(s_central->centralDatabase());
    central.execute(QStringLiteral("DELETE FROM registry_local_servers WHERE server_id = 'cust-1'"));
}

TEST_F(LanRoutingTest, AliasBridgeCarriesThePublicAliasPort)
{
    const ZuvScopedOverride aliasDomain = CustomerLanRouting::setAliasDomain(QStringLiteral("zuv-alias.test"));
    // Without a target the hook sends bridged connections to port 443 of the alias host; here they
    // must reach the customer server's own port.
    const ZuvScopedOverride bridge = CustomerLanRouting::setAliasBridgeTargetForTests(QStringLiteral("127.0.0.1:%1").arg(s_customer->port()));
    const QUrl alias(QStringLiteral("https://%1:18443").arg(QLatin1StringView(kAliasName)));
    // The alias probe reaches the server through the bridge target given to the test.
    const auto probe = [](const QUrl& url) -> std::optional<QJsonObject> {
        // select() calls this with the alias, from which port 18443 is already gone. The origin
        // comes from that same URL, so perform() accepts the request.
        DirectLanClient direct{HttpClient::origin(url), {QStringLiteral("127.0.0.1"), s_customer->port()}};
        HttpRequest r;
        r.url = QUrl(url.toString() + QStringLiteral("/customer-server/identity"));
        try {
            return QJsonDocument::fromJson(direct.perform(r).body).object();
        } catch (const std::exception&) {
            return std::nullopt;
        }
    };
    // None is the expected result even though the probe succeeds: a verified alias installs a
    // bridge and gives no LAN client. No endpoints are passed, so nothing is verified before the
    // alias is tried.
    EXPECT_FALSE(CustomerLanRouting::select(QStringLiteral("cust-1"), alias, {}, {.probeTunnel = probe}));
    // The login is the real proof of the bridge: its URL still names port 18443, and the hook has
    // to lead it to the server.
    const QString token = zuv::server::test::login(alias.toString(), ZuvServerProcess::demoUserName(), s_customer->demoPassword(),
                                                   QStringLiteral("00"));
    EXPECT_FALSE(token.isEmpty()) << "the alias port was not carried to the server";
}

TEST_F(LanRoutingTest, OwnerFirmResolvesThroughTicketLanAndExchange)
{
    {
        zuv::sql::Database central(s_central->centralDatabase());
        // This route, stored in the central database, names the LAN endpoints; the one passed to
        // resolve() below does not.
        const QJsonObject route{{"source", "owner"}, {"effective_url", publicUrl()}, {"work_server_id", "cust-1"},
                                {"lan_endpoints", loopbackEndpoint()}};
        central.execute(QStringLiteral("UPDATE firms SET route = ? WHERE firm_id = '00123'"),
                        {QString::fromUtf8(QJsonDocument(route).toJson(QJsonDocument::Compact))});
    }
    const QString centralToken = zuv::server::test::login(*s_central);
    const QJsonObject route{{"source", "owner"}, {"effective_url", publicUrl()}, {"work_server_id", "cust-1"}};
    const CustomerServerConnection c = zuv::runAsync([&] {
                                           return CustomerServerConnection::resolve(QStringLiteral("00123"), QString(), centralToken,
                                                                                    s_central->url(), route, s_central->url());
                                       }).result();
    EXPECT_EQ(c.baseUrl, publicUrl());
    EXPECT_EQ(c.apl, QStringLiteral("RFKZrfeox"));
    EXPECT_EQ(c.readonly, false);
    // A token other than the central one shows that the exchange took place.
    EXPECT_NE(c.token, centralToken);
    // Uses the result as a caller would. The base is the public URL, so the request also needs the
    // route that resolve() left behind.
    const QJsonObject rights = SifarniciApiClient(c.baseUrl).fetchSifarniciPermissions(QStringLiteral("00123"), QStringLiteral("2026"),
                                                                                       c.token)
                                   .result();
    EXPECT_TRUE(rights.value(QStringLiteral("can_open")).toBool());
    {
        zuv::sql::Database central(s_central->centralDatabase());
        // Empties the route again, as the other tests of the suite use the same central database.
        central.execute(QStringLiteral("UPDATE firms SET route = '' WHERE firm_id = '00123'"));
    }
}

TEST(CustomerServerConnectionRules, RouteWithErrorAndPlainFirmUrl)
{
    EXPECT_EQ(failureText(zuv::runAsync([] {
                  CustomerServerConnection::resolve("1", "", "t", "https://c", {{"source", "x"}, {"error", "bad"}}, "https://c");
              })),
              QStringLiteral("Podesavanja servera firme nisu ispravna."));
    // No server is started for these addresses, so the answer has to come from the arguments
    // alone; both trailing slashes are cut.
    const auto c = CustomerServerConnection::resolve("1", "https://firm.example//", "t", "https://c", {{"source", "owner"}}, "https://c");
    EXPECT_EQ(c.baseUrl, QStringLiteral("https://firm.example"));
    EXPECT_FALSE(c.apl);
}

TEST(CustomerServerConnectionRules, PublicUrlMustBePort443OfTheSameHost)
{
    // The host is right but port 8443 is not 443, so the address is refused.
    EXPECT_THROW(CustomerServerConnection::transportUrl({{"server_url", "https://a.example"}, {"public_url", "https://a.example:8443"}}),
                 ApiRequestError);
    // The public URL replaces the server URL and its port 9000; only the host has to be the same.
    EXPECT_EQ(CustomerServerConnection::transportUrl({{"server_url", "https://a.example:9000"}, {"public_url", "https://a.example"}}),
              QStringLiteral("https://a.example"));
}

TEST(CustomerServerConnectionRules, WindowTitleShowsOnlyANonDefaultPort)
{
    // An IPv6 host keeps its brackets, without which its last group and the port would run
    // together. Port 443 is left out as the default, and a text that gives no host leaves the bare
    // program name.
    EXPECT_EQ(CustomerServerConnection::windowTitle(QStringLiteral("https://[fd00::1]:8443")), QStringLiteral("ZUV WEB (server: [fd00::1]:8443)"));
    EXPECT_EQ(CustomerServerConnection::windowTitle(QStringLiteral("https://srv.example:443")), QStringLiteral("ZUV WEB (server: srv.example)"));
    EXPECT_EQ(CustomerServerConnection::windowTitle(QStringLiteral("nothing")), QStringLiteral("ZUV WEB"));
}

TEST_F(LanRoutingTest, SavedRegistrationRouteFallsBackToTheLan)
{
    const QJsonObject route{{"server_id", "cust-1"}, {"server_url", publicUrl()}, {"lan_endpoints", loopbackEndpoint()}};
    // There is no route yet and the public name does not resolve, so only the LAN endpoints can
    // confirm this server.
    const auto checked = CustomerServerConnection::cachedRegistrationRoute(route);
    ASSERT_TRUE(checked);
    EXPECT_EQ(checked->value(QStringLiteral("server_url")).toString(), publicUrl());
    EXPECT_TRUE(CustomerLanRouting::endpointFor(QUrl(publicUrl())));
    // Drops the route that the first check installed, so that the calls below cannot lean on it.
    const ZuvScopedOverride forgotten = CustomerLanRouting::freshForTests();
    EXPECT_FALSE(CustomerServerConnection::cachedRegistrationRoute(
        {{"server_id", "someone-else"}, {"server_url", publicUrl()}, {"lan_endpoints", loopbackEndpoint()}}));
    EXPECT_FALSE(CustomerServerConnection::cachedRegistrationRoute({{"server_url", publicUrl()}}));
}

TEST_F(LanRoutingTest, DemoDevicesRegisterOnTheCentralServer)
{
    // The mode decides: "auto" settles for the central server when no local one is confirmed,
    // while "local" fails below for the same device.
    EXPECT_EQ(zuv::runAsync([] { return CustomerServerConnection::registrationServer("a@example.invalid", "101234569", "auto", s_central->url()); })
                  .result(),
              s_central->url());
    EXPECT_EQ(failureText(zuv::runAsync([] {
                  CustomerServerConnection::registrationServer("a@example.invalid", "101234569", "local", s_central->url());
              })),
              QStringLiteral("Centrala nije potvrdila lokalni server za registraciju."));
}

// Extra trust roots are handed to the connections without a copy on disk: a process that sets
// them, uses them and replaces them leaves nothing in the temporary folder, and clearing them
// ends the trust at once.
TEST(ExtraCaBundleTest, LeavesNothingInTheTemporaryFolder)
{
    // This test stands outside LanRoutingTest and makes its own authority. It needs a start
    // without extra trust roots, which TearDownTestSuite() leaves behind.
    TestCa ca;
    ASSERT_TRUE(ca.ok()) << "openssl could not make the test certificates";
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray savedTemp = qgetenv("TMPDIR");
    // Set only after the authority exists, so the authority's own files are not in the folder that
    // is counted.
    qputenv("TMPDIR", QFile::encodeName(temp.path()));
    // Makes sure that Qt follows the variable; otherwise the checks would watch a folder that
    // nobody writes to. The canonical path resolves symbolic links in the folder's name.
    ASSERT_EQ(QDir::tempPath(), QDir(temp.path()).canonicalPath());
    // Qt's own runtime folder (made there when XDG_RUNTIME_DIR is unset) is not ours to count.
    const auto leftOver = [&temp] {
        QStringList entries = QDir(temp.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        entries.removeAll(QStringLiteral("runtime-root"));
        return entries.join(u' ').toStdString();
    };
    {
        ZuvServerProcess::Options options;
        options.serverId = QStringLiteral("cust-ca");
        options.tlsCertificate = ca.certificate();
        options.tlsKey = ca.key();
        ZuvServerProcess customer(options);
        ASSERT_TRUE(customer.isRunning()) << customer.error().toStdString();
        // Whatever the running server keeps here is taken as the starting state, so a later
        // difference comes from the trust roots.
        const std::string serverFiles = leftOver();
        HttpRequest r;
        r.url = QUrl(QStringLiteral("https://%1:%2/customer-server/identity").arg(QLatin1StringView(kPublicName)).arg(customer.port()));
        // Names the address by hand, as the connect hook would do for a route, so the test needs
        // no routing tables.
        r.connectTo = QStringLiteral("127.0.0.1:%1").arg(customer.port());
        // Gives none when the request succeeds, so success cannot pass for one of the expected
        // failures.
        const auto kind = [&r]() -> std::optional<HttpError::Kind> {
            try {
                HttpClient::perform(r);
                return std::nullopt;
            } catch (const HttpError& e) {
                return e.kind();
            }
        };
        EXPECT_EQ(kind(), HttpError::Kind::Tls) << "the test CA was trusted before it was set";
        HttpClient::setExtraCaBundle(ca.path("ca.pem"));
        EXPECT_FALSE(HttpClient::caBundle().isEmpty());
        // A request started with the bundle still ends well while the bundle is set again.
        QFuture<HttpResponse> running = HttpClient::send(r);
        HttpClient::setExtraCaBundle(ca.path("ca.pem"));
        EXPECT_EQ(running.result().status, 200);
        EXPECT_EQ(HttpClient::perform(r).status, 200);
        EXPECT_EQ(leftOver(), serverFiles);
        HttpClient::setExtraCaBundle({});
        EXPECT_TRUE(HttpClient::caBundle().isEmpty());
        // The same request worked a moment ago, so this failure shows that a connection made after
        // the clearing no longer uses the old roots.
        EXPECT_EQ(kind(), HttpError::Kind::Tls) << "the test CA was still trusted after it was cleared";
    }
    // The server object is gone by now, and its files with it, so the folder has to be empty.
    EXPECT_EQ(leftOver(), "");
    // A null value means that TMPDIR was not set before, and then it must be removed, not set to
    // an empty text.
    if (savedTemp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTemp);
}
