// Sending a PDF and the SMTP test against a real SMTP sink on loopback (implicit TLS, STARTTLS, plain).
#include "mail/business_email_service.h"
#include "mail/mail_test_servers.h"

#include <QCryptographicHash>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// The defaults lean to the strict side: a missing or mistyped "tls" stays on, and the text "true"
// does not count as configured. The port is more lenient: "587" and 587.9 both give 587, while
// "abc" falls back to 465.
TEST(BusinessEmailConfig, ReadsTheReplyByItsRules)
{
    // Malformed JSON gives an empty object here, so a typo in one of the literals would look like
    // the "{}" case rather than an error.
    auto read = [](const char* json) { return BusinessEmailConfig::fromJson(QJsonDocument::fromJson(json).object()); };
    EXPECT_EQ(read("{}").port, 465);
    EXPECT_EQ(read(R"({"port":"587"})").port, 587);
    EXPECT_EQ(read(R"({"port":587.9})").port, 587);
    EXPECT_EQ(read(R"({"port":"abc"})").port, 465);
    EXPECT_TRUE(read("{}").tls);
    EXPECT_TRUE(read(R"({"tls":"false"})").tls);
    EXPECT_FALSE(read(R"({"tls":false})").tls);
    EXPECT_FALSE(read(R"({"configured":"true"})").configured);
    EXPECT_TRUE(read(R"({"configured":true})").configured);
    // Address and name come out trimmed in the label, but the password keeps its blanks, since
    // they may be part of it.
    const BusinessEmailConfig c = read(R"({"sender_email":" a@x.example ","sender_name":" Ana ","password":" p "})");
    EXPECT_EQ(c.senderLabel(), QStringLiteral("Ana <a@x.example>"));
    EXPECT_EQ(c.password, QStringLiteral(" p "));
}

// The servers are started once and shared by the tests of the suite, so the sink may already hold
// messages from an earlier test. Tests therefore compare with a count they took themselves, not
// with fixed numbers.
class SmtpSinkTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_servers = new MailTestServers(false, true);
        s_skip = s_servers->skip;
        // Both this pointer and s_sink borrow from s_servers, which owns the objects; they are
        // good only until TearDownTestSuite deletes it.
        s_certs = &s_servers->certs;
        s_sink = s_servers->sink.get();
    }
    static void TearDownTestSuite()
    {
        delete s_servers;
        s_servers = nullptr;
    }
    void SetUp() override
    {
        // A skip raised here keeps the test body from running, so the bodies can use s_sink
        // without checking it.
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
    }
    // A complete account that the sink accepts; a test spoils one field to reach one check. The
    // letters outside ASCII in the name make the sender header go through encoding.
    static BusinessEmailConfig config(int port, bool tls = true)
    {
        BusinessEmailConfig c;
        c.configured = true;
        c.senderEmail = QStringLiteral("ana@firma.example");
        c.senderName = QStringLiteral("Ana Anić");
        c.host = QStringLiteral("127.0.0.1");
        c.port = port;
        c.tls = tls;
        c.username = QString::fromLatin1(SmtpSink::kUser);
        c.password = QString::fromLatin1(SmtpSink::kPassword);
        return c;
    }
    // Returns an empty string when nothing was thrown, so a send that wrongly succeeds fails the
    // comparison with the expected text. Exceptions other than AppError pass through and fail the
    // test themselves.
    static QString failure(const std::function<void()>& f)
    {
        try {
            f();
        } catch (const AppError& e) {
            return e.message();
        }
        return {};
    }

    static inline MailTestServers* s_servers = nullptr;
    static inline MailCertificates* s_certs = nullptr;
    static inline SmtpSink* s_sink = nullptr;
    static inline std::string s_skip;
};

TEST_F(SmtpSinkTest, APdfReachesTheSinkOverImplicitTlsAndStarttls)
{
    // 9 header bytes and 3000 more make 3009. They run through all 256 byte values, NUL, CR and LF
    // among them, so an attachment treated as text anywhere on the way would change the hash.
    QByteArray pdf("%PDF-1.4\n");
    for (int i = 0; i < 3000; ++i)
        pdf += char(i % 256);
    const QString name = QStringLiteral("Račun 12/2024 (kopija).pdf");
    // Taken before the first send: with 4 messages already there, the two passes of the loop ask
    // for messages 5 and 6.
    int n = s_sink->count();
    // Implicit TLS belongs to port 465 alone; on another port the service would choose STARTTLS
    // and the first pass would not test what it claims.
    if (s_sink->port("smtps") != 465)
        GTEST_SKIP() << "port 465 is taken or needs root here: implicit TLS cannot be tried";
    for (const int port : {s_sink->port("smtps"), s_sink->port("starttls")}) {
        // Recipient and subject carry outer blanks on purpose; the sink must see both trimmed.
        BusinessEmailService::sendPdfNow(QStringLiteral("  kupac@kupac.example "), QStringLiteral(" Račun 12 "),
                                         QStringLiteral("Poštovani,\n\nu prilogu."), name, pdf, config(port));
        const QJsonObject got = s_sink->received(++n);
        // Stops the test at once, because every later check would only repeat that the message is
        // missing.
        ASSERT_FALSE(got.isEmpty()) << port;
        EXPECT_EQ(got.value("from_name").toString(), QStringLiteral("Ana Anić"));
        EXPECT_EQ(got.value("from_addr").toString(), QStringLiteral("ana@firma.example"));
        EXPECT_EQ(got.value("rcpt_tos").toArray(), QJsonArray{QStringLiteral("kupac@kupac.example")});
        EXPECT_EQ(got.value("subject").toString(), QStringLiteral("Račun 12"));
        // Mail lines end in CR LF and the body may gain a final line end, so both are evened out
        // before comparing.
        EXPECT_EQ(got.value("body").toString().replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed(),
                  QStringLiteral("Poštovani,\n\nu prilogu."));
        // The sink tells a STARTTLS session apart; an implicit one is TLS by its port.
        if (port == s_sink->port("starttls"))
            EXPECT_TRUE(got.value("tls").toBool());
        const QJsonArray files = got.value("files").toArray();
        ASSERT_EQ(files.size(), 1);
        EXPECT_EQ(files[0].toObject().value("name").toString(), name);
        EXPECT_EQ(files[0].toObject().value("type").toString(), QStringLiteral("application/pdf"));
        EXPECT_EQ(files[0].toObject().value("sha256").toString(),
                  QString::fromLatin1(QCryptographicHash::hash(pdf, QCryptographicHash::Sha256).toHex()));
    }
}

// The first three cases are refused for their input, each with its own text. The last has valid
// input and fails on the connection rule.
TEST_F(SmtpSinkTest, SendingChecksComeFirstAndNoPasswordGoesOutInClear)
{
    BusinessEmailConfig off = config(s_sink->port("smtps"));
    off.disabled = true;
    EXPECT_EQ(failure([&] { BusinessEmailService::sendPdfNow(QStringLiteral("a@b"), {}, {}, QStringLiteral("a.pdf"), "x", off); }),
              QStringLiteral("Operater nema pravo slanja emaila."));
    BusinessEmailConfig none = config(s_sink->port("smtps"));
    none.configured = false;
    EXPECT_EQ(failure([&] { BusinessEmailService::sendPdfNow(QStringLiteral("a@b"), {}, {}, QStringLiteral("a.pdf"), "x", none); }),
              QStringLiteral("Email slanje nije podešeno za korisnika/operatera."));
    // A recipient of blanks only counts as missing, as it is trimmed before the check.
    EXPECT_EQ(failure([&] { BusinessEmailService::sendPdfNow(QStringLiteral("  "), {}, {}, QStringLiteral("a.pdf"), "x", config(465)); }),
              QStringLiteral("Email primaoca nije unet."));
    // Taken just before the plain attempt, so the final comparison shows that this attempt
    // delivered nothing.
    const int before = s_sink->count();
    EXPECT_EQ(failure([&] {
                  // TLS is off but the account has a user name and a password, and a login in
                  // clear is not allowed. The send must fail although the server itself is
                  // reachable.
                  BusinessEmailService::sendPdfNow(QStringLiteral("a@b.example"), {}, {}, QStringLiteral("a.pdf"), "x",
                                                   config(s_sink->port("plain"), false));
              }),
              QStringLiteral("SMTP server nije uspostavio zahtevanu TLS zaštitu. Proverite port i TLS / SSL. (server: ")
                  + config(s_sink->port("plain"), false).host + u':' + QString::number(s_sink->port("plain")) + u')');
    EXPECT_EQ(s_sink->count(), before);
}

TEST_F(SmtpSinkTest, EachKindOfTestFailureGetsItsText)
{
    const QString host = QStringLiteral("127.0.0.1");
    const QString user = QString::fromLatin1(SmtpSink::kUser);
    const QString pass = QString::fromLatin1(SmtpSink::kPassword);
    // Gives the success text or the failure text alike, so one comparison also catches a test that
    // passed when it should have failed.
    auto text = [&](const QString& h, const QString& p, int port, bool tls, const QString& u, int timeout = 20000) {
        try {
            return testSmtpParametersNow(h, p, port, tls, u, timeout);
        } catch (const SmtpTestFailure& e) {
            return e.message();
        }
    };
    const QString ok = QStringLiteral("TEST SMTP uspešan: veza i prijava su proverene. Poruka nije poslata.");
    if (s_sink->port("smtps") != 465)
        GTEST_SKIP() << "port 465 is taken or needs root here: implicit TLS cannot be tried";
    EXPECT_EQ(text(host, pass, s_sink->port("smtps"), true, user), ok);
    EXPECT_EQ(text(host, pass, s_sink->port("starttls"), true, user), ok);
    // Plain works here only because user name and password are both empty: there is no login to
    // protect.
    EXPECT_EQ(text(host, {}, s_sink->port("plain"), false, {}), ok);
    // A failure names the server it tried.
    const auto at = [&host](int port) { return QStringLiteral(" (server: ") + host + u':' + QString::number(port) + u')'; };
    EXPECT_EQ(text(host, QStringLiteral("x"), s_sink->port("smtps"), true, user),
              QStringLiteral("SMTP prijava nije uspela. Proverite korisničko ime i lozinku / App Password.") + at(s_sink->port("smtps")));
    // A server without STARTTLS is refused when TLS is asked for.
    EXPECT_EQ(text(host, pass, s_sink->port("plain"), true, user),
              QStringLiteral("SMTP server nije uspostavio zahtevanu TLS zaštitu. Proverite port i TLS / SSL.") + at(s_sink->port("plain")));
    // With no listener on the port the connection is refused, which has to be told apart from the
    // timeout below.
    const int unused = freeLoopbackPort();
    EXPECT_EQ(text(host, pass, unused, true, user), QStringLiteral("SMTP server nije dostupan. Proverite host, port i mrežnu vezu.") + at(unused));
    // The system completes the TCP connection for a listening socket, but no greeting ever comes.
    // The client waits until its limit, cut here from 20000 to 1500 ms to keep the test short.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(text(host, pass, silent.serverPort(), true, user, 1500),
              QStringLiteral("Isteklo je vreme povezivanja sa SMTP serverom.") + at(silent.serverPort()));
    // Bad input is refused before connecting, so these texts name no server. 65536 is the first
    // number above the valid range.
    EXPECT_EQ(text(QStringLiteral(" "), pass, 465, true, user), QStringLiteral("Unesite SMTP host i ispravan port (1–65535)."));
    EXPECT_EQ(text(host, pass, 65536, true, user), QStringLiteral("Unesite SMTP host i ispravan port (1–65535)."));
    EXPECT_EQ(text(host, {}, 465, true, user), QStringLiteral("Unesite lozinku SMTP naloga."));
    // Host, port and login are those that succeeded above; only the trust in the test certificates
    // is taken away, so the failure can come from nothing else.
    server::HttpClient::setExtraCaBundle({});
    EXPECT_EQ(text(host, pass, s_sink->port("smtps"), true, user),
              QStringLiteral("TLS provera SMTP servera nije uspela. Proverite host, port i sertifikat.") + at(s_sink->port("smtps")));
    // The bundle is a setting shared by the whole process, so it is put back for the tests that
    // run after this one.
    s_certs->trust();
}

} // namespace
