// A server that offers HTTPS beside its plain loopback port, as ./run starts it: both listeners
// serve one state, so the support session that DEMO.txt names starts over HTTPS while the
// workstation's plain address goes on working.

#include "appserver/demo/demo_support_test_support.h"
#include "app/server/http_client.h"
#include "app/server/server_test_support.h"
#include "testing/tls_test_authority.h"
#include "testing/zuv_server_process.h"

#include <gtest/gtest.h>

#include <QScopeGuard>

namespace zuv::test {
namespace {

TEST(ZuvServerTls, TheDemoSupportSessionStartsOverHttpsBesideThePlainLoopbackPort)
{
    const TlsTestAuthority authority;
    ASSERT_TRUE(authority.ok()) << "openssl could not make the test certificates";
    ZuvServerProcess::Options options;
    options.tlsCertificate = authority.certificate();
    options.tlsKey = authority.key();
    options.tlsBesidePlain = true;
    ZuvServerProcess server(options);
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    ASSERT_NE(server.tlsPort(), 0);
    ASSERT_NE(server.tlsPort(), server.port());
    EXPECT_TRUE(server.url().startsWith(QStringLiteral("http://")));
    const QString secure = QStringLiteral("https://127.0.0.1:") + QString::number(server.tlsPort());

    // Without the server's own authority the certificate is refused: checks stay on.
    ASSERT_TRUE(zuv::server::HttpClient::caBundle().isEmpty()) << "the program trusts extra roots already";
    try {
        call(secure, "POST", QStringLiteral("/login"));
        ADD_FAILURE() << "a certificate of an unknown authority was taken";
    } catch (const zuv::server::HttpError& e) {
        EXPECT_EQ(e.kind(), zuv::server::HttpError::Kind::Tls);
    }

    zuv::server::HttpClient::setExtraCaBundle(authority.caFile());
    const auto untrust = qScopeGuard([] { zuv::server::HttpClient::setExtraCaBundle({}); });
    const QString token = zuv::server::test::login(server);
    ASSERT_FALSE(token.isEmpty()) << "the plain loopback port signs in";
    SupportSession support = demoSupportSession(server, ZuvServerProcess::demoFirmId());
    ASSERT_FALSE(support.id.isEmpty()) << "DEMO.txt names the support session";
    support.businessToken.clear();
    chooseSupportFirm(secure, support, ZuvServerProcess::demoFirmId());
    EXPECT_FALSE(support.businessToken.isEmpty()) << "the support picks the firm over HTTPS";
    // One state behind both: the plain port's sign-in reads the same partners over HTTPS.
    const ServerAnswer plain = firmGet(server.url(), QStringLiteral("/sifarnici/list"), {{"entity", "partneri"}}, token);
    const ServerAnswer overTls = firmGet(secure, QStringLiteral("/sifarnici/list"), {{"entity", "partneri"}}, token);
    ASSERT_EQ(plain.status, 200);
    EXPECT_EQ(overTls.status, 200);
    EXPECT_EQ(plain.body, overTls.body);
    EXPECT_TRUE(endSupport(secure, support));
}

} // namespace
} // namespace zuv::test
