/*
 * Sends a file through OcrClient to a running zuv_server and checks the status and body that come
 * back. The suite setup adds an internal user to the central database and keeps its token for the
 * form test, while the other tests use the ordinary token from ServerSuite. Before each test a new
 * temporary folder gets its own file to send.
 */
#include "app/server/ocr_client.h"
#include "app/server/server_test_support.h"
#include "platform/sql/sqlite_db.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>

using namespace zuv::server;

namespace {

class OcrClientTest : public test::ServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        // Starts the server and fetches the ordinary tokens; the lines below need s_server, so
        // this call has to come first.
        ServerSuite::SetUpTestSuite();
        // An internal user (00000 to 00009), who may have pictures read, with the demo's password.
        zuv::sql::Database central(s_server->centralDatabase());
        central.execute(QStringLiteral("INSERT OR IGNORE INTO users(user_id, user_name, naziv, pib) VALUES('00007', 'interni7', 'Interni', '')"));
        // The hash is copied from the demo user's operator 00, so the login below works with
        // demoPassword(). If that row were absent, the SELECT would insert nothing and s_internal
        // would stay empty.
        central.execute(QStringLiteral("INSERT OR IGNORE INTO operators(user_id, oper_id, user_name, fullname, email, apl, password_hash) "
                                       "SELECT '00007', '00', 'ocr-interni', 'Interni', '', 'x', password_hash FROM operators "
                                       "WHERE user_id = ? AND oper_id = '00'"),
                        {zuv::test::ZuvServerProcess::demoUserId()});
        s_internal = test::login(s_server->url(), QStringLiteral("ocr-interni"), s_server->demoPassword(), QStringLiteral("00"));
    }
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        QFile file(picture());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // Plain text under a .png name, so the upload itself succeeds and only the server's look
        // at the content can refuse it.
        file.write("not a picture");
    }
    QString picture() const { return m_dir.filePath(QStringLiteral("strana.png")); }
    static QString url() { return s_server->url() + QStringLiteral("/utility/ocr/recognize-file"); }
    static QString detail(const HttpResponse& reply)
    {
        return QJsonDocument::fromJson(reply.body).object().value(QStringLiteral("detail")).toString();
    }
    QTemporaryDir m_dir;
    static inline QString s_internal;
};

// The key goes out as a bearer: without one the server does not know the caller, with an ordinary
// user's it names why recognition is not his.
TEST_F(OcrClientTest, TheKeyNamesTheCaller)
{
    // Two spaces trim to an empty key, so no bearer is sent and the answer is 401, not 403.
    EXPECT_EQ(OcrClient::recognize(url(), QStringLiteral("  "), picture(), 1, QStringLiteral("srp_latn")).result().status, 401);
    const HttpResponse refused
        = OcrClient::recognize(url(), u' ' + s_token + u' ', picture(), 1, QStringLiteral("srp_latn")).result();
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(detail(refused), QStringLiteral("Prepoznavanje teksta nije dostupno ovom korisniku."));
}

// The form carries the language and the picture: the server reads the language asked for and
// answers for the file it got.
TEST_F(OcrClientTest, TheFormCarriesTheLanguageAndThePicture)
{
    // A failed login in the suite setup shows up here, not as a puzzling status further down.
    ASSERT_FALSE(s_internal.isEmpty());
    const HttpResponse unknown = OcrClient::recognize(url(), s_internal, picture(), 1, QStringLiteral("eng")).result();
    EXPECT_EQ(unknown.status, 400);
    EXPECT_EQ(detail(unknown), QStringLiteral("Nepoznat jezik prepoznavanja: eng"));
    const HttpResponse notAPicture = OcrClient::recognize(url(), s_internal, picture(), 1, QStringLiteral("srp")).result();
    // An unreadable picture is not an HTTP failure: the status is 200 and the reason stands in the
    // body's "error".
    ASSERT_EQ(notAPicture.status, 200);
    EXPECT_EQ(QJsonDocument::fromJson(notAPicture.body).object().value(QStringLiteral("error")).toString(),
              QStringLiteral("Fajl nije slika (PNG, JPEG, TIFF, BMP ili GIF)."));
}

TEST_F(OcrClientTest, AMissingPictureFailsBeforeAnythingIsSent)
{
    try {
        // result() rethrows the failure held by the future, so FAIL() is reached only when the
        // call succeeded.
        OcrClient::recognize(url(), s_token, m_dir.filePath(QStringLiteral("nema.png")), 1, QStringLiteral("srp")).result();
        FAIL() << "a missing picture was sent";
    } catch (const HttpError& error) {
        EXPECT_EQ(error.kind(), HttpError::Kind::LocalFile);
    }
}

} // namespace
