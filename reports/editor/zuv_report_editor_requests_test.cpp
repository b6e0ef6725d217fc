// The editor's sender on the real zuv_server: stable operation ids, the 428 that asks the MASTER
// password once and sends again once, the grant on every later request, and the texts of a reply
// that is no JSON and of requests that got no reply.

#include "reports/editor/zuv_report_editor_requests.h"

#include "app/server/server_test_support.h"
#include "platform/app_error.h"
#include "reports/host/zuv_report_protocol.h"
#include "reports/screens/zuv_report_job_client.h"
#include "testing/desktop_server_support.h"
#include "ui/desktop/desktop_test_support.h"

#include <QFile>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace zuv::test;

// Runs the sender against the server and records what it posts and how often it asks. The tests
// mostly judge these records, since the same visible outcome can come from a different number of
// exchanges.
class ReportEditorRequests : public DesktopServerTest
{
protected:
    // The base class comes first, because the login needs its running server. The firm and pos_god
    // of that login go into each request body.
    void SetUp() override
    {
        DesktopServerTest::SetUp();
        const ZuvDesktopSession desktop = loginDesktopSession(*server, QStringLiteral("00"));
        token = desktop.token;
        base = server->url();
        body = {{"firm_id", desktop.firmId}, {"pos_god", desktop.posGod}};
    }
    // A fault left on the server could otherwise answer a later test's request.
    void TearDown() override { server::test::clearFaults(server->url()); }

    // The real transport, every exchange noted.
    ZuvReportEditorRequests::Post post()
    {
        return [this](QString address, QByteArray json, int timeoutMs) {
            // Noted before posting, so an exchange that ends in a timeout or a refused connection
            // is recorded too.
            sent.append({address, QJsonDocument::fromJson(json).object()});
            return zuvReportPost(zuvServerReportChannel(), std::move(address), {{QStringLiteral("Authorization"), QStringLiteral("Bearer ") + token}},
                                 std::move(json), timeoutMs);
        };
    }
    ZuvReportEditorRequests::AskPassword answering(std::optional<QString> password)
    {
        // The count rises when the sender asks, whether or not a password is then given.
        return [this, password]() {
            ++asked;
            return answer(password);
        };
    }
    // A coroutine of its own, because its parameter is copied into the coroutine's frame. A
    // coroutine lambda would reach its captures through the lambda object, which may be gone when
    // it resumes.
    static QCoro::Task<std::optional<QString>> answer(std::optional<QString> password) { co_return password; }

    // The reply, or the failure's text.
    std::pair<QJsonObject, QString> send(ZuvReportEditorRequests& requests, const QString& operation, QJsonObject fields,
                                         std::optional<QString> password = std::nullopt, const QString& at = {})
    {
        // The test's fields are laid over the login's, so a test can replace firm_id or pos_god by
        // naming them.
        QJsonObject all = body;
        for (auto it = fields.begin(); it != fields.end(); ++it)
            all.insert(it.key(), it.value());
        // An exception other than AppError is not turned into text and fails the test, so a
        // failure that send() lets through unchanged cannot pass for a shown message.
        try {
            return {runTask(requests.send(operation, at.isEmpty() ? base : at, all, answering(password), post())), QString()};
        } catch (const AppError& e) {
            return {{}, e.message()};
        }
    }
    // Reads the password from the DEMO.txt in the server's data directory; without a matching line
    // the result is empty.
    QString masterPassword() const
    {
        QFile demo(server->dataDir() + QStringLiteral("/DEMO.txt"));
        demo.open(QIODevice::ReadOnly);
        return QRegularExpression(QStringLiteral("MASTER lozinka centrale \\(izmena zajedničkih izveštaja\\): (\\S+)"))
            .match(QString::fromUtf8(demo.readAll()))
            .captured(1);
    }

    QString token;
    QString base;
    QJsonObject body;
    QList<std::pair<QString, QJsonObject>> sent;
    int asked = 0;
};

// The replies are ignored here: the ids are compared in what was sent, whatever the server
// answered.
TEST_F(ReportEditorRequests, ASaveKeepsItsOperationIdAChangedOneGetsANewOneAndACheckHasNone)
{
    auto requests = std::make_shared<ZuvReportEditorRequests>();
    const QJsonObject save{{"file", "NEMA71.CMD"}, {"text", "x := 1\n"}, {"scope", "firm"}};
    send(*requests, QStringLiteral("save"), save);
    send(*requests, QStringLiteral("save"), save);
    // One changed character of the text gives another key, and so another id.
    QJsonObject changed = save;
    changed.insert(QStringLiteral("text"), QStringLiteral("x := 2\n"));
    send(*requests, QStringLiteral("save"), changed);
    send(*requests, QStringLiteral("check"), {{"file", "NEMA71.CMD"}, {"text", "x := 1\n"}});
    ASSERT_EQ(sent.size(), 4);
    const auto id = [&](int n) { return sent[n].second.value(QStringLiteral("operation_id")).toString(); };
    // 16 bytes as hex make 32 characters.
    EXPECT_EQ(id(0).size(), 32);
    EXPECT_EQ(id(0), id(1));
    EXPECT_NE(id(2), id(0));
    EXPECT_FALSE(sent[3].second.contains(QStringLiteral("operation_id")));
    // No request here led to a 428, so the password was never needed.
    EXPECT_EQ(asked, 0);
}

TEST_F(ReportEditorRequests, A428AsksThePasswordOnceAndSendsAgainOnce)
{
    const QJsonObject shared{{"file", "ZAJED71R.CMD"}, {"text", "x := 1\n"}, {"scope", "shared"}};
    struct Case
    {
        const char* name;
        std::optional<QString> password;
        bool faulted428; // the save answers 428 also to its re-send
        const char* failure; // the start of the text shown; empty: saved
        // 1 is the save alone, 2 adds the authorize, and 3 adds the re-sent save.
        int exchanges;
    };
    const Case cases[] = {
        {"not given", std::nullopt, false, "Snimanje nije potvrđeno. Tekst ostaje u editoru.", 1},
        {"wrong", QStringLiteral("pogresna"), false, "MASTER lozinka nije ispravna.", 2},
        {"428 again to the re-send", masterPassword(), true, "Ponovo traži", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sent.clear();
        asked = 0;
        // The fault of one case must not answer the next one's save.
        server::test::clearFaults(server->url());
        if (c.faulted428)
            // The save and its re-send both answered 428; the authorize between them is the server's.
            server::test::setFault(server->url(), "POST", QStringLiteral("/rob/reports/editor/save"), 428,
                                   R"({"detail":"Ponovo traži MASTER lozinku."})", "application/json", 0, 2);
        // A new sender for each case, since a grant or an operation id kept from the case before
        // would change what is sent.
        auto requests = std::make_shared<ZuvReportEditorRequests>();
        const auto [reply, failure] = send(*requests, QStringLiteral("save"), shared, c.password);
        EXPECT_TRUE(failure.startsWith(QString::fromUtf8(c.failure))) << failure.toStdString();
        // Also 1 where the re-send gets 428 again: the second refusal is shown, not asked about.
        EXPECT_EQ(asked, 1);
        ASSERT_EQ(sent.size(), c.exchanges);
        if (c.exchanges >= 2) {
            EXPECT_TRUE(sent[1].first.endsWith(u"/rob/reports/editor/authorize"));
            // The authorize body is built apart from the save's, so it carries neither the grant
            // nor the id.
            EXPECT_FALSE(sent[1].second.contains(QStringLiteral("master_grant")));
            EXPECT_FALSE(sent[1].second.contains(QStringLiteral("operation_id")));
        }
        if (c.exchanges == 3) {
            // The re-send is the same operation with the grant added, so the server can recognise
            // it.
            EXPECT_EQ(sent[2].second.value(QStringLiteral("operation_id")), sent[0].second.value(QStringLiteral("operation_id")));
            EXPECT_TRUE(sent[2].second.value(QStringLiteral("master_grant")).isObject());
        }
    }
}

TEST_F(ReportEditorRequests, TheGrantGoesWithEveryLaterRequestButAuthorize)
{
    auto requests = std::make_shared<ZuvReportEditorRequests>();
    const auto [saved, failure] = send(*requests, QStringLiteral("save"), {{"file", "ZAJED71G.CMD"}, {"text", "x := 1\n"}, {"scope", "shared"}},
                                       masterPassword());
    // Whatever the save itself answers, the grant is kept once the password was confirmed.
    ASSERT_TRUE(requests->masterGrant().has_value()) << failure.toStdString();
    // Leaves only the requests made after the grant was obtained.
    sent.clear();
    send(*requests, QStringLiteral("check"), {{"file", "ZAJED71G.CMD"}, {"text", "x := 1\n"}});
    send(*requests, QStringLiteral("open"), {{"file", "ZAJED71G.CMD"}});
    ASSERT_EQ(sent.size(), 2);
    for (const auto& [address, payload] : sent)
        EXPECT_EQ(payload.value(QStringLiteral("master_grant")).toObject(), *requests->masterGrant()) << address.toStdString();
    // Still the one question of the save; check and open went out with the stored grant and did
    // not ask again.
    EXPECT_EQ(asked, 1);
}

TEST_F(ReportEditorRequests, RepliesThatAreNoJsonAndRequestsWithoutAReplyHaveTheirTexts)
{
    auto requests = std::make_shared<ZuvReportEditorRequests>();
    // The same fields serve for the save below, because no server receives that one.
    const QJsonObject check{{"file", "X.CMD"}, {"text", "x := 1\n"}};
    // A trailing "/" of the address changes nothing.
    send(*requests, QStringLiteral("check"), check, std::nullopt, base + QStringLiteral("//"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].first, base + QStringLiteral("/rob/reports/editor/check"));

    // The body is examined before the status, so the HTML page gives this text and not the plain
    // "HTTP 502" of a JSON reply without a detail.
    server::test::setFault(server->url(), "POST", QStringLiteral("/rob/reports/editor/check"), 502, "<html>Bad gateway</html>", "text/html");
    EXPECT_EQ(send(*requests, QStringLiteral("check"), check).second, QStringLiteral("Server nije vratio odgovor editora (HTTP 502)."));

    // Listening and closing again yields a port number where nobody answers, so the connection is
    // refused.
    QTcpServer closed;
    ASSERT_TRUE(closed.listen(QHostAddress::LocalHost));
    const QString nobody = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    EXPECT_EQ(send(*requests, QStringLiteral("save"), check, std::nullopt, nobody).second,
              QStringLiteral("Server nije dostupan. Proverite mrežu i pokretanje servera. Nije dobijena potvrda snimanja; tekst ostaje u "
                             "editoru. Adresa: ")
                  + nobody);

    // The answer is held back for 3000 ms while the sender waits 500 ms, so the timeout comes
    // first.
    server::test::setFault(server->url(), "POST", QStringLiteral("/rob/reports/editor/check"), 200, "{}", "application/json", 3000);
    requests->setTimeout(500);
    EXPECT_EQ(send(*requests, QStringLiteral("check"), check).second,
              QStringLiteral("Server nije odgovorio na vreme. Ishod snimanja još nije potvrđen. Ponovite Zapamti; tekst ostaje u editoru. "
                             "Adresa: ")
                  + base);
    // The short limit was for the delayed answer; the TLS exchange below gets the usual time, so
    // it can fail by its handshake.
    requests->setTimeout(ZuvReportEditorRequests::kTimeoutMs);

    // A peer that answers a TLS greeting with plain HTTP.
    QTcpServer plain;
    ASSERT_TRUE(plain.listen(QHostAddress::LocalHost));
    QObject::connect(&plain, &QTcpServer::newConnection, &plain, [&plain] {
        // One signal may stand for several waiting connections, so all are taken.
        // disconnectFromHost() closes after the written bytes have gone out.
        while (QTcpSocket* socket = plain.nextPendingConnection()) {
            socket->write("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
            socket->disconnectFromHost();
        }
    });
    const QString secure = QStringLiteral("https://127.0.0.1:%1").arg(plain.serverPort());
    EXPECT_EQ(send(*requests, QStringLiteral("check"), check, std::nullopt, secure).second,
              QStringLiteral("Bezbedna veza sa serverom nije uspostavljena. Nije dobijena potvrda snimanja. Tekst ostaje u editoru; "
                             "ponovite kada server bude dostupan. Adresa: ")
                  + secure);
}

} // namespace
} // namespace zuv
