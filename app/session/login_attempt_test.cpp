/*
 * Exercises the login's time budget and the way its requests report failure. The attempt tests
 * drive a phase through a replaced clock or a shortened phase timer and read the resulting error
 * text. The request tests use local ports that are silent or closed, so real socket failures pass
 * through the conversion to connection errors. The remaining tests feed fixed causes and texts to
 * the error class and the text helpers, and check that a token in the query never reaches the
 * details.
 */
#include "app/session/login_attempt.h"

#include "app/server/http_client.h"
#include "app/session/login_connection_error.h"
#include "app/session/login_http.h"
#include "app/session/zuv_task_wait.h"
#include "testing/zuv_test_support.h"

#include <QCoreApplication>
#include <cerrno>
#include <QCoro/QCoroSignal>
#include <QTcpServer>
#include <QTest>
#include <gtest/gtest.h>

using namespace zuv;
using namespace std::chrono_literals;

namespace {

// A task that finishes without suspending, for tests in which the phase's work itself does not
// matter.
QCoro::Task<int> immediate(int value)
{
    co_return value;
}

// Runs the call and returns the message of the AppError it throws. An empty string means that
// nothing was thrown; an exception of another type passes through and fails the test.
template<typename F>
QString failureText(F&& f)
{
    try {
        f();
    } catch (const AppError& e) {
        return e.message();
    }
    return {};
}

TEST(LoginAttempt, PhaseGetsOnlyTheRemainderOfTheBudget)
{
    qint64 now = 0;
    QStringList phases;
    LoginAttempt attempt([&](const QString& p) { phases << p; });
    attempt.setClock([&] { return now; });
    // The budget started at 0 when the clock was set, so 45 000 - 40 000 leaves 5000 ms, less than
    // the 15 s asked for; the timer must get the smaller of the two.
    now = 40'000;
    bool ran = false;
    auto task = attempt.run<int>("Provera prijave", 15s, [&]() -> QCoro::Task<int> {
        ran = true;
        EXPECT_EQ(attempt.phaseTimer()->interval(), 5000);
        co_return 1;
    });
    EXPECT_EQ(awaitTask(std::move(task)), 1);
    EXPECT_TRUE(ran);
    EXPECT_EQ(phases, QStringList{"Provera prijave"});
}

TEST(LoginAttempt, PhaseAfterTheBudgetFailsAtOnceWithoutShowingIt)
{
    qint64 now = 0;
    QStringList phases;
    LoginAttempt attempt([&](const QString& p) { phases << p; });
    attempt.setClock([&] { return now; });
    // Exactly at the limit the remainder is 0, which already counts as used up. The phase callback
    // comes after that test in startPhase, so the list of shown phases stays empty.
    now = 45'000;
    const QString text = failureText([&] { awaitTask(attempt.run<int>("Učitavanje firmi", 10s, [] { return immediate(1); })); });
    EXPECT_EQ(text, QString("Prijava nije završena na vreme: Učitavanje firmi. Pokušajte ponovo."));
    EXPECT_TRUE(phases.isEmpty());
}

TEST(LoginAttempt, TimeoutAbortsTrackedWorkAndFailsWithThePhase)
{
    LoginAttempt attempt({});
    bool aborted = false;
    const QString text = failureText([&] {
        awaitTask(attempt.run<int>("Provera prijave", 15s, [&]() -> QCoro::Task<int> {
            attempt.track([&] { aborted = true; });
            // Rearms the timer that startPhase has just set to 15 s, so that it fires on the next
            // turn of the event loop.
            attempt.phaseTimer()->start(0);
            // The attempt connected its own handler to this signal in its constructor, and Qt
            // calls slots in the order of connection. The attempt is therefore stopped before this
            // coroutine resumes, and the value 2 returned below is dropped: run checks the attempt
            // after the action and throws the time-out.
            co_await qCoro(attempt.phaseTimer(), &QTimer::timeout);
            co_return 2;
        }));
    });
    EXPECT_TRUE(aborted);
    EXPECT_EQ(text, QString("Prijava nije završena na vreme: Provera prijave. Pokušajte ponovo."));
}

TEST(LoginAttempt, TimeoutDuringARequestAbortsItAndFailsWithThePhase)
{
    // A server that takes the connection and never answers.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost));
    const QString url = QString("http://127.0.0.1:%1/login").arg(silent.serverPort());
    LoginAttempt attempt({});
    const QString text = failureText([&] {
        awaitTask(attempt.run<HttpResult>("Provera prijave", 15s, [&]() -> QCoro::Task<HttpResult> {
            // Replaces the 15 s with 200 ms and has to come before the request, which suspends
            // this coroutine until the transfer ends.
            attempt.phaseTimer()->start(200);
            QCoro::Task<HttpResult> sending = getWithDiagnostics(url, {});
            const HttpResult reply = co_await sending;
            co_return reply;
        }));
    });
    // The abort itself ends the request with a LoginConnectionError. That one is only kept as the
    // phase's failure: run calls check() before rethrowing it, so the time-out with the phase name
    // wins.
    EXPECT_EQ(text, QString("Prijava nije završena na vreme: Provera prijave. Pokušajte ponovo."));
    EXPECT_FALSE(attempt.active());
    // The aborted request's client goes with the next turn of the event loop, not inside the abort.
    QCoreApplication::processEvents();
}

TEST(LoginAttempt, CancelledAttemptFailsEveryLaterCheck)
{
    LoginAttempt attempt({});
    // No phase has started yet, so there is neither a timer running nor an action to call; the
    // stored error alone makes the checks fail. In run the check at the head of startPhase throws
    // before the action is called.
    attempt.cancel();
    EXPECT_THROW(attempt.check(), LoginAttemptCancelled);
    EXPECT_THROW(awaitTask(attempt.run<int>("x", 1s, [] { return immediate(1); })), LoginAttemptCancelled);
}

TEST(LoginHttp, RefusedConnectionBecomesConnectionError)
{
    // Listening on a port chosen by the system and closing it again gives a port number on which
    // nothing answers, so the connection is refused at once.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    try {
        awaitTask(getWithDiagnostics(QString("http://127.0.0.1:%1/x?token=secret").arg(port), {}));
        FAIL();
    } catch (const LoginConnectionError& e) {
        EXPECT_EQ(e.kind(), LoginConnectionFailure::Connection);
        EXPECT_FALSE(e.details().contains("secret"));
        EXPECT_TRUE(e.details().contains(QString("URL: http://127.0.0.1:%1/x").arg(port)));
        // The address comes from the requested URL, because the network layer gives none on this
        // path.
        EXPECT_TRUE(e.details().contains(QString("\nAdresa: 127.0.0.1:%1").arg(port))) << e.details().toStdString();
    }
}

// A refused connection of the program's HTTP client names where it was tried and what the system
// said, with its error number; a TLS failure names the system's error without the number.
TEST(LoginHttp, ASocketFailureNamesItsAddressAndTheSystemsError)
{
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const quint16 port = probe.serverPort();
    probe.close();
    server::HttpRequest request;
    request.url = QUrl(QString("http://127.0.0.1:%1/login?token=tajna").arg(port));
    try {
        // Calls the HTTP client directly, without the login's own request functions, so the
        // failure arrives as an HttpError and has to go through asLoginConnectionError. Unlike the
        // test above, this path also carries the system's error number.
        server::HttpClient::perform(request);
        FAIL() << "the closed port answered";
    } catch (...) {
        try {
            std::rethrow_exception(asLoginConnectionError(std::current_exception()));
        } catch (const LoginConnectionError& e) {
            const QString details = e.details();
            EXPECT_TRUE(details.contains(QString("\nAdresa: 127.0.0.1:%1").arg(port))) << details.toStdString();
            EXPECT_TRUE(details.contains(QStringLiteral("\nSistemska greška: ") + qt_error_string(ECONNREFUSED)
                                         + QString(" (%1)").arg(ECONNREFUSED)))
                << details.toStdString();
            EXPECT_FALSE(details.contains("tajna"));
        }
    }
    // An address is passed in as well, but details() prints one only for the Socket cause.
    // Matching the end of the text shows both that no address line stands between the message and
    // the system error and that no number follows it.
    const LoginConnectionError tls(QUrl("https://srv.example/login"), LoginConnectionError::Cause::Tls, "TlsError", "handshake",
                                   {QStringLiteral("10.0.0.1:443"), ECONNRESET});
    EXPECT_TRUE(tls.details().endsWith(QStringLiteral("Poruka: handshake\nSistemska greška: ") + qt_error_string(ECONNRESET)))
        << tls.details().toStdString();
}

TEST(LoginHttp, PlainHttpToAnotherHostIsRefused)
{
    // The refusal is thrown before a client is opened, so this test sends nothing over the
    // network.
    EXPECT_EQ(failureText([] { awaitTask(getWithDiagnostics("http://example.com/login", {})); }),
              QString("Nebezbedna adresa servera (http) je dozvoljena samo za ovaj računar: example.com"));
}

// A session without a server address asks "-/..." or "/...": the request fails as a connection
// error of its own and the event loop goes on safely afterwards.
TEST(LoginHttp, AddressWithoutServerFailsAndLeavesNothingQueued)
{
    // None of these has the scheme http, so the check for plain http lets them through and the
    // failure has to come from the network client.
    for (const QString& url : {QStringLiteral(""), QStringLiteral("-/database-schema/ready"), QStringLiteral("/x")}) {
        const QString text = failureText([&] { awaitTask(getWithDiagnostics(url, {})); });
        EXPECT_FALSE(text.isEmpty()) << url.toStdString();
        QTest::qWait(50); // a fixed time on purpose: whatever the failed request left queued runs safely within it
    }
}

TEST(LoginConnectionError, KindsGuidanceAndTimeoutDetails)
{
    // The Socket cause alone would mean Connection; the phrase "failed host lookup" in the text,
    // compared in lower case, makes it Dns. The host is not the central one, hence the advice
    // about the local server.
    const LoginConnectionError dns(QUrl("https://u1.example/x"), LoginConnectionError::Cause::Socket, "HostNotFoundError",
                                   "Failed host lookup: u1.example");
    EXPECT_EQ(dns.kind(), LoginConnectionFailure::Dns);
    EXPECT_EQ(dns.explanation(), QString("Adresa servera trenutno ne može da se pronađe."));
    EXPECT_EQ(dns.guidance(), QString("Proverite da li je lokalni server pokrenut i da li postoji mrežna veza."));
    // The Client cause says nothing about TLS either, so the kind is read from the text. The
    // capitals in the host must not keep it from matching the central server.
    const LoginConnectionError tls(QUrl("https://API.zuvweb.rs"), LoginConnectionError::Cause::Client, "X",
                                   "CERTIFICATE_VERIFY_FAILED");
    EXPECT_EQ(tls.kind(), LoginConnectionFailure::Tls);
    EXPECT_EQ(tls.guidance(), QString("Proverite internet vezu i pokušajte ponovo."));
    // The cause text is empty here and is not used: for a time-out the details carry a fixed
    // sentence instead.
    const LoginConnectionError timeout(QUrl("http://127.0.0.1:1/login"), LoginConnectionError::Cause::Timeout, "TimeoutError", "");
    EXPECT_TRUE(timeout.details().endsWith("Poruka: isteklo je vreme čekanja odgovora servera."));
}

// A central server on this machine (as ./run starts it) is not reached over the internet: the
// guidance names the server itself; the details name the system the program really runs on.
TEST(LoginConnectionError, LoopbackCentralServerAsksWhetherTheServerRuns)
{
    const struct
    {
        QString central;
        QString url;
        QString guidance;
    } cases[] = {
        {"http://127.0.0.1:8710", "http://127.0.0.1:8710/login", "Proverite da li je lokalni server pokrenut i da li postoji mrežna veza."},
        {"http://localhost:8710", "http://LOCALHOST:8710/login", "Proverite da li je lokalni server pokrenut i da li postoji mrežna veza."},
        {"https://api.zuvweb.rs", "https://api.zuvweb.rs/login", "Proverite internet vezu i pokušajte ponovo."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url.toStdString());
        // Has to be set before the error is built, because the constructor already writes the
        // guidance into the message. It must also still hold when guidance() is called, which
        // looks up the central address anew.
        const test::ScopedEnv central("ZUV_CENTRAL_SERVER_URL", c.central);
        const LoginConnectionError e(QUrl(c.url), LoginConnectionError::Cause::Socket, "SocketError", "Connection refused");
        EXPECT_EQ(e.guidance(), c.guidance);
        EXPECT_TRUE(e.message().contains(c.guidance)) << e.message().toStdString();
#ifdef Q_OS_WIN
        EXPECT_TRUE(e.details().contains("\nPlatforma: windows\n"));
#else
        EXPECT_TRUE(e.details().contains("\nPlatforma: linux\n")) << e.details().toStdString();
#endif
    }
}

TEST(LoginHttp, UnreachableServerOfTheProgramsHttpClientBecomesConnectionError)
{
    using Kind = server::HttpError::Kind;
    const QUrl url("https://srv.example:8443/customer-server/local-admin/state?token=tajna");
    // The name lookup with an empty detail is the special case: without a phrase to recognise, the
    // kind would fall back to Connection, so the conversion supplies one. The last row has no
    // matching cause and must come back as the same HttpError.
    const struct
    {
        Kind kind;
        QString detail;
        std::optional<LoginConnectionFailure> shown; // none: the failure stays as it was
    } cases[] = {
        {Kind::Connection, "Failed to connect to srv.example port 8443", LoginConnectionFailure::Connection},
        {Kind::NameLookup, "Could not resolve host: srv.example", LoginConnectionFailure::Dns},
        {Kind::NameLookup, "", LoginConnectionFailure::Dns},
        {Kind::Timeout, "Operation timed out", LoginConnectionFailure::Timeout},
        {Kind::Tls, "SSL certificate problem", LoginConnectionFailure::Tls},
        {Kind::Other, "HTTP/2 stream error", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.detail.toStdString());
        const std::exception_ptr shown =
            asLoginConnectionError(std::make_exception_ptr(server::HttpError(c.kind, "Poruka klijenta.", url, c.detail)));
        // The type that is caught tells whether a conversion took place; each handler then checks
        // that the table expected it.
        try {
            std::rethrow_exception(shown);
        } catch (const LoginConnectionError& e) {
            ASSERT_TRUE(c.shown.has_value());
            EXPECT_EQ(e.kind(), *c.shown);
            // The error keeps the full URL, query included; only the details are reduced.
            EXPECT_EQ(e.url(), url);
            EXPECT_FALSE(e.details().contains("tajna"));
        } catch (const server::HttpError& e) {
            EXPECT_FALSE(c.shown.has_value());
            EXPECT_EQ(e.message(), QString("Poruka klijenta."));
        }
    }
    // Failures that are not the HTTP client's pass unchanged.
    try {
        // LoginConnectionError derives from AppError, so its handler has to stand first, or a
        // wrong conversion would be caught as a plain AppError.
        std::rethrow_exception(asLoginConnectionError(std::make_exception_ptr(AppError("Druga greška."))));
    } catch (const LoginConnectionError&) {
        ADD_FAILURE() << "became a connection error";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QString("Druga greška."));
    }
}

// An input and its expected result, shared by the two table tests below.
struct CleanCase
{
    QString in;
    QString out;
};

TEST(LoginText, CleanErrorMessage)
{
    // The first row passes through each stage: the "Exception:" prefix goes, then the JSON after
    // "HTTP 500:" is parsed and its message is taken. The second has no JSON, so the text after
    // the colon remains.
    const QList<CleanCase> cases = {
        {"Exception: HTTP 500: {\"message\":\"Pao server\"}", "Pao server"},
        {"HTTP 502: Bad gateway", "Bad gateway"},
        {"  obična greška ", "obična greška"},
        {"HTTP 409: {\"detail\":\"Uređaj je već prijavljen.\"}", "Uređaj je već prijavljen."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(cleanErrorMessage(c.in), c.out) << c.in.toStdString();
}

TEST(LoginText, TrimRightSlash)
{
    // Without a scheme, a loopback host gets http and another host https. A scheme with a single
    // slash is repaired, backslashes count as slashes, and an address left without a host becomes
    // empty.
    const QList<CleanCase> cases = {
        {"127.0.0.1:8710", "http://127.0.0.1:8710"},
        {"api.zuvweb.rs", "https://api.zuvweb.rs"},
        {"https:/api.zuvweb.rs//", "https://api.zuvweb.rs"},
        {"http://", ""},
        {"http:\\\\localhost:1\\", "http://localhost:1"},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(trimRightSlash(c.in), c.out) << c.in.toStdString();
}

TEST(LoginText, ApplicationLettersFromAnyKeyCase)
{
    // No key matches exactly, so the search that ignores case finds the value, and its spaces are
    // trimmed.
    EXPECT_EQ(jsonText(QJsonObject{{"Oper_Apl", " RF "}}), QString("RF"));
    // An empty value does not end the search: the empty "oper_apl" is passed over and "apl"
    // supplies the letter.
    EXPECT_EQ(jsonText(QJsonObject{{"oper_apl", ""}, {"apl", "e"}}), QString("e"));
    EXPECT_EQ(jsonText(QJsonObject{}), QString());
}

} // namespace
