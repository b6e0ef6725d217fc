// The firm's customer API key as its owner's supervisor meets it, by keys against zuv_server:
// issued, copied, shown again, replaced after a question, its limits checked, revoked.

#include "admin/company/firm_customer_api.h"

#include "admin/company/customer_document_policy.h"
#include "app/server/http_client.h"

#include "testing/zuv_server_test_call.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"
#include "testing/zuv_wait.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QJsonArray>
#include <QLabel>
#include <QScopeGuard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTimeZone>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::admin;
using namespace zuv::test;

namespace {

// The client is called here without a server: these are plain string results, so a wrong route or
// header fails in this test before a network test can blur the cause.
TEST(FirmCustomerApiClient, AddressesAndAuthorization)
{
    // Bases with zero, one and three closing slashes must give the same addresses, so trimming one
    // slash would not be enough: the third base would still leave "//" before "admin".
    for (const char* base : {"https://s.example", "https://s.example/", "https://s.example///"}) {
        const FirmCustomerApiClient c(QString::fromLatin1(base), "abc");
        // The firm id is text and keeps its leading zeros; read as a number, "00123" would address
        // firm 123.
        EXPECT_EQ(c.uri("00123", "/izdaj"), "https://s.example/admin/firme/00123/korisnicki-api/izdaj");
        // The documentation hangs directly on the base, outside "/admin" and with no firm id in
        // its path.
        EXPECT_EQ(c.documentation(), "https://s.example/korisnicki-api/docs");
    }
    // A space becomes %20 and a slash %2F, so the id stays one path segment. Left as it is, "a
    // b/c" would split in two and reach a different route. The base "h" has no scheme, which shows
    // that the base is taken as text and not checked as a URL.
    EXPECT_EQ(FirmCustomerApiClient("h", "a b/c").uri("a b/c"), "h/admin/firme/a%20b%2Fc/korisnicki-api");
    EXPECT_EQ(FirmCustomerApiClient("h", "abc").authorizationHeader(), "Bearer abc");
    // A token that already carries the scheme is passed on as written, small letter included; the
    // prefix must not be doubled into "Bearer bearer abc".
    EXPECT_EQ(FirmCustomerApiClient("h", "bearer abc").authorizationHeader(), "bearer abc");
}

// A server on loopback that answers every request with one written reply: the status line and
// headers at once, the body after `bodyDelayMs` (never, when negative). A request whose first line
// holds `unanswered` gets no answer at all.
class CannedHttpServer : public QTcpServer
{
public:
    // Head and body come apart so that the body can be late or missing while the headers have
    // already arrived. The server computes nothing itself: the length stated in `head` has to fit
    // `body`, which is why callers build the head with reply() from the same bytes.
    CannedHttpServer(QByteArray head, QByteArray body, int bodyDelayMs = 0, QByteArray unanswered = {})
        : m_head(std::move(head))
        , m_body(std::move(body))
        , m_bodyDelayMs(bodyDelayMs)
        , m_unanswered(std::move(unanswered))
    {
        // No port is given, so the system picks a free one and several servers can run side by
        // side. Listening already in the constructor means url() is valid as soon as the object
        // exists.
        listen(QHostAddress::LocalHost);
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One signal can stand for several waiting connections, so the queue is drained in a
            // loop. The sockets are children of the server and go with it.
            while (QTcpSocket* socket = nextPendingConnection()) {
                // Every socket gets a buffer of its own, held by the lambda below, because a
                // request may arrive in several pieces.
                auto request = std::make_shared<QByteArray>();
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket, request] {
                    // Whether the blank line had been seen is noted before the new bytes are
                    // added, so the reply goes out once, at the read that completes the headers.
                    // If "...\r\n" comes first and "\r\n" after it, the second read answers, since
                    // the whole buffer is searched. A request body that arrives later finds
                    // `seenEnd` true and changes nothing.
                    const bool seenEnd = request->contains("\r\n\r\n");
                    request->append(socket->readAll());
                    if (seenEnd || !request->contains("\r\n\r\n"))
                        return;
                    // The search covers just the request line, method and path, so the same text
                    // in a header or body does not hold the answer back. The test for an empty
                    // `m_unanswered` is needed because an empty text is found in any line, and
                    // then no request would be answered. The socket stays open, so the client
                    // waits instead of seeing a dropped connection.
                    if (!m_unanswered.isEmpty() && request->left(request->indexOf("\r\n")).contains(m_unanswered))
                        return;
                    socket->write(m_head);
                    // Zero writes the body right behind the headers and a positive delay writes it
                    // later. A negative one matches neither branch: the promised bytes never come
                    // and the connection stays open. The timer has the socket as its context, so
                    // it does not fire for a socket that is already gone.
                    if (m_bodyDelayMs == 0)
                        socket->write(m_body);
                    else if (m_bodyDelayMs > 0)
                        QTimer::singleShot(m_bodyDelayMs, socket, [this, socket] { socket->write(m_body); });
                });
            }
        });
    }
    // The port is known only once listen() has succeeded, so the address is put together at each
    // call and not stored.
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(serverPort()); }

private:
    QByteArray m_head;
    QByteArray m_body;
    int m_bodyDelayMs;
    QByteArray m_unanswered;
};

// Builds the head alone; `body` is passed for its size in bytes, not characters, so {"ok":true}
// gives "Content-Length: 11". "Connection: close" matters too: the server above answers one
// request per socket, and a client that reused the connection would wait in vain for a second
// reply.
QByteArray reply(int status, const QByteArray& body)
{
    return "HTTP/1.1 " + QByteArray::number(status) + " X\r\nContent-Type: application/json\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
}

// The text a call ends with: its failure's, or "(ok)".
template <typename T>
QString outcomeOf(QFuture<T> future)
{
    // The canned server lives in this same thread, so the wait has to turn the event loop;
    // blocking on the future straight away would keep the server from ever answering. EXPECT is
    // used because ASSERT cannot stand in a function that returns a value.
    EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, 60000));
    try {
        // result() throws again what the call failed with, which is how the failure reaches the
        // handlers below.
        future.result();
    } catch (const FirmCustomerApiError& e) {
        return e.text;
    } catch (const server::HttpError& e) {
        // A transport error that reaches the caller untranslated gets a text of its own kind, so
        // it cannot pass for the server's words in a comparison.
        return QStringLiteral("HttpError ") + QString::number(int(e.kind()));
    }
    return QStringLiteral("(ok)");
}

// Each row plays one canned reply to one call and compares the text the user would get. The two
// 404 rows for the options show the distinction that counts: the bare detail "Not Found" means
// that the route is missing and becomes the upgrade message, while a 404 with a sentence of its
// own keeps that sentence.
TEST(FirmCustomerApiClient, RepliesAreReadBeforeTheirStatusAndAnOlderServerIsNamed)
{
    const QString upgrade = QStringLiteral("Ova verzija servera ne podržava slanje robnih dokumenata. Potrebna je nadogradnja API-ja.");
    const struct
    {
        const char* call;
        int status;
        QByteArray body;
        // Compared with what outcomeOf() returns, so a success is written "(ok)" and a failure as
        // its message.
        QString expected;
    } cases[] = {
        {"options", 404, R"({"detail":"Not Found"})", upgrade},
        {"options", 404, R"({"detail":"Firma 00123 nema poslovnu godinu."})", QStringLiteral("Firma 00123 nema poslovnu godinu.")},
        // only the sending options' route is one an older server may lack
        {"status", 404, R"({"detail":"Not Found"})", QStringLiteral("Not Found")},
        // an empty body is no answer, a revoke's 204 too
        {"revoke", 204, "", QStringLiteral("Server nije vratio ispravan odgovor (204).")},
        {"status", 200, "", QStringLiteral("Server nije vratio ispravan odgovor (200).")},
        {"revoke", 200, R"({"revoked":true})", QStringLiteral("(ok)")},
    };
    for (const auto& c : cases) {
        // A new server and client per row, so no connection or reply of one case reaches the next.
        // The body is given twice: once to be measured, once to be sent.
        CannedHttpServer server(reply(c.status, c.body), c.body);
        const FirmCustomerApiClient client(server.url(), QStringLiteral("t"));
        const QString call = QString::fromLatin1(c.call);
        // Names other than "options" and "revoke" fall through to status(), so a new kind of call
        // in the table needs a branch here, or it would silently test the status route.
        const QString got = call == u"options" ? outcomeOf(client.documentOptions(QStringLiteral("00123")))
                            : call == u"revoke" ? outcomeOf(client.revoke(QStringLiteral("00123")))
                                                : outcomeOf(client.status(QStringLiteral("00123")));
        EXPECT_EQ(got, c.expected) << c.call << ' ' << c.status;
    }
}

// A streamed reply whose headers came has its own time for the body: it ends as a time-out when
// the body does not come in it, and arrives whole when it does.
TEST(FirmCustomerApiClient, TheBodyOfAReplyHasATimeOfItsOwn)
{
    const QByteArray body = R"({"ok":true})";
    // Two runs: -1 never sends the body and must time out, 100 sends it after a tenth of a second
    // and must not.
    for (const auto& [delay, expected] : {std::pair{-1, true}, std::pair{100, false}}) {
        CannedHttpServer server(reply(200, body), body, delay);
        // The request goes straight to the HTTP client, because the time for the body is a setting
        // of the request and FirmCustomerApiClient has no parameter for it.
        server::HttpRequest r;
        r.url = QUrl(server.url() + QStringLiteral("/x"));
        r.streamed = true;
        r.timeoutMs = 30000;
        // Half a second keeps the failing run short. The run that must succeed has 20 seconds for
        // a body due after 100 ms, so a slow machine does not turn it into a time-out.
        r.bodyTimeoutMs = delay < 0 ? 500 : 20000;
        QFuture<server::HttpResponse> sent = server::HttpClient::send(r);
        ASSERT_TRUE(QTest::qWaitFor([&] { return sent.isFinished(); }, 60000));
        bool timedOut = false;
        try {
            // In the run without a body result() throws before anything is compared and control
            // goes to the handler; the bytes are checked in the other run.
            EXPECT_EQ(sent.result().body, body);
        } catch (const server::HttpError& e) {
            // Another kind of failure leaves `timedOut` false, so a refused or dropped connection
            // does not count as the expected time-out.
            timedOut = e.kind() == server::HttpError::Kind::Timeout;
        }
        EXPECT_EQ(timedOut, expected) << delay;
    }
}

// The functions get `now` as a parameter, so the results do not depend on the day the test runs.
TEST(FirmCustomerApiClient, ExpiryDates)
{
    const QDateTime now(QDate(2026, 12, 29), QTime(12, 0), QTimeZone::utc());
    EXPECT_EQ(firmApiExpiryFromText("31.12.2026", now), "2026-12-31T23:59:59.000Z");
    EXPECT_EQ(firmApiExpiryFromText("29.12.2026.", now), "2026-12-29T23:59:59.000Z") << "today until its end";
    // The four refusals differ in reason: a day that does not exist, a day that ended twelve hours
    // before `now`, a day and month written with one digit, and the blank date mask, which is what
    // the field holds when nothing was typed.
    for (const char* refused : {"31.02.2027", "28.12.2026", "3.1.2027", "  .  .    "})
        EXPECT_FALSE(firmApiExpiryFromText(QString::fromLatin1(refused), now)) << refused;
    // The day is taken as written and not moved to local time: one second before midnight UTC is
    // already 01.01.2027 in a zone ahead of UTC.
    EXPECT_EQ(firmApiDateText(QJsonValue("2026-12-31T23:59:59.000Z")), "31.12.2026");
    EXPECT_EQ(firmApiDateText(QJsonValue()), "—");
    // A time without a zone is the same wall-clock time in UTC, whatever the workstation's zone.
    const std::optional<QDateTime> unzoned = firmApiExpiry(QJsonValue("2027-01-02T10:00:00"));
    ASSERT_TRUE(unzoned && unzoned->isValid());
    // Checked besides the offset, because on a workstation whose own zone is UTC a local time
    // would also have offset 0 and the mistake would go unseen there.
    EXPECT_NE(unzoned->timeSpec(), Qt::LocalTime);
    EXPECT_EQ(unzoned->offsetFromUtc(), 0);
    EXPECT_EQ(*unzoned, QDateTime(QDate(2027, 1, 2), QTime(10, 0), QTimeZone::utc()));
    // A stated zone is honoured: 10:00 at +01:00 is the instant 09:00 UTC.
    EXPECT_EQ(*firmApiExpiry(QJsonValue("2027-01-02T10:00:00+01:00")), QDateTime(QDate(2027, 1, 2), QTime(9, 0), QTimeZone::utc()));
    // No value and a bad value are kept apart: null gives an empty optional, an unreadable text
    // gives a filled one with an invalid time. A caller has to check both before using the date.
    EXPECT_FALSE(firmApiExpiry(QJsonValue(QJsonValue::Null)));
    EXPECT_FALSE(firmApiExpiry(QJsonValue("nije datum"))->isValid());
}

// Puts the panel into a real window and drives it by object names and key presses, as a user at
// the keyboard would. open() builds the panel and waits for its first load, press() and answer()
// work its buttons and dialogs, and shownKey() reads the key from the open dialog. The firm is
// shared by the tests, so a key left behind by one would change where the next one starts.
class CustomerApiPanel : public ZuvServerSuite
{
protected:
    void SetUp() override
    {
        m_window.resize(1100, 900);
        new QVBoxLayout(&m_window);
        // Shown before a panel is added, because a child of a hidden window is not visible and
        // cannot take the focus, and the tests check both.
        m_window.show();
    }
    void TearDown() override
    {
        // Open dialogs are finished before the panel is deleted, since the panel still counts as
        // working while its key dialog is open and should not vanish under it.
        for (ZuvDialogSurface* s : ZuvDialogSurface::openOn(&m_window))
            s->finish();
        // A null pointer is fine here: some tests delete the panel themselves or let its page do
        // so, and the QPointer then reads null.
        delete m_panel;
        QCoreApplication::processEvents();
        // A key issued by the test goes again whatever became of it, for the tests after it.
        if (!m_token.isEmpty())
            call(s_server->url(), "DELETE", keyRoute(), {}, m_token);
    }
    static QString keyRoute() { return "/admin/firme/" + ZuvServerProcess::demoFirmId() + "/korisnicki-api"; }
    // The firm's key for the stock report, issued through the server's own route.
    ::testing::AssertionResult issueKey()
    {
        // Kept before the answer is judged, so TearDown deletes the key also when the test stops
        // at the failed check.
        m_token = login();
        // A plain report key: no end date, 30 calls a minute, 100 rows, and no scope for sending
        // documents, so the policy box starts switched off.
        const ServerAnswer issued = call(s_server->url(), "POST", keyRoute() + "/izdaj",
                                         {{"scopes", QJsonArray{"lager-lista"}}, {"expires_at", QJsonValue::Null},
                                          {"requests_per_minute", 30}, {"max_rows", 100}},
                                         m_token);
        if (issued.status != 200)
            return ::testing::AssertionFailure() << issued.detail().toStdString();
        return ::testing::AssertionSuccess();
    }
    // Waits until loading ends, well or badly, so callers check loaded() next. The panel counts as
    // loading from its construction, so the wait cannot pass before the load has begun. The slash
    // added to the address also takes the client through its trimming.
    FirmCustomerApiPanel* open(bool owner)
    {
        m_panel = new FirmCustomerApiPanel(FirmCustomerApiClient(s_server->url() + "/", login()), ZuvServerProcess::demoFirmId(), owner, &m_window);
        m_window.layout()->addWidget(m_panel);
        m_panel->show(); // shown now, not on the layout's later turn
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_panel->loading(); }, 20000));
        return m_panel;
    }
    // Returns as soon as the key event is handled; what the press starts goes on in the event loop
    // and callers must wait for it. A failed ASSERT leaves this helper alone, hence
    // ASSERT_NO_FATAL_FAILURE around the calls.
    void press(const char* name)
    {
        auto* b = m_panel->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(b, nullptr) << name;
        b->setFocus();
        QTest::keyClick(b, Qt::Key_Space);
    }
    // The open dialog of that name, answered by keys with the button of that text.
    void answer(const QString& dialogName, const QString& text)
    {
        ZuvConfirmDialog* d = nullptr;
        // The lambda assigns `d` while it polls, and visibility is part of the condition because a
        // dialog can exist before it is on screen and ready for keys.
        ASSERT_TRUE(QTest::qWaitFor([&] { return (d = m_window.findChild<ZuvConfirmDialog*>(dialogName)) && d->isVisible(); }, 10000));
        for (QPushButton* b : d->findChildren<QPushButton*>()) {
            if (b->text() == text) {
                b->setFocus();
                // Return is sent once the focus has really arrived, as it may come a little after
                // setFocus().
                ASSERT_TRUE(QTest::qWaitFor([&] { return b->hasFocus(); }, 5000));
                QTest::keyClick(b, Qt::Key_Return);
                // Leaves the loop at once: the press can close the dialog and take the remaining
                // buttons of the list with it.
                return;
            }
        }
        FAIL() << text.toStdString();
    }
    // Finds the first label of that name in the window, so an earlier key dialog must be gone
    // before the next key is read, or the old key would be returned. Gives an empty text when no
    // dialog comes in time, which callers check for.
    QString shownKey()
    {
        QLabel* label = nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return (label = m_window.findChild<QLabel*>("apiKeyText")) != nullptr; }, 10000));
        return label ? label->text() : QString();
    }
    // Needs a panel that exists; the label is read without a null check.
    QString title() const { return m_panel->findChild<QLabel*>("apiKeyTitle")->text(); }

    QWidget m_window;
    // Not the owner in every test: the console's page deletes its own panel, and this pointer then
    // turns null instead of dangling.
    QPointer<FirmCustomerApiPanel> m_panel;
    // Filled by issueKey() alone. A non-empty token tells TearDown that a key may have to be
    // deleted; tests that issue through the panel leave it empty and revoke the key themselves.
    QString m_token;
};

// One chain through the key's states: none, issued, shown again, replaced, revoked. Each part
// relies on what the one before left, and the first title check requires that the firm starts
// without a key.
TEST_F(CustomerApiPanel, TheOwnerIssuesCopiesShowsReplacesAndRevokesTheKey)
{
    FirmCustomerApiPanel* panel = open(true);
    ASSERT_TRUE(panel->loaded()) << panel->message().toStdString();
    EXPECT_EQ(title(), "API ključ nije izdat");
    // Compares the drawn pixels, so a mark that kept the same picture in both states would be
    // noticed even if its "working" property changed.
    const auto statusMark = [&] { return panel->findChild<QLabel*>("apiKeyStatusIcon")->pixmap().toImage(); };
    const QImage noKeyMark = statusMark();
    EXPECT_FALSE(noKeyMark.isNull());
    EXPECT_FALSE(panel->findChild<QLabel*>("apiKeyStatusIcon")->property("working").toBool());
    EXPECT_TRUE(panel->findChild<QCheckBox*>("apiScope_lager-lista")->isChecked());
    EXPECT_EQ(panel->findChild<QLineEdit*>("apiPerMinute")->text(), "30");
    EXPECT_EQ(panel->findChild<QLineEdit*>("apiMaxRows")->text(), "10000");

    // Limits out of range are refused before anything is sent.
    QLineEdit* perMinute = panel->findChild<QLineEdit*>("apiPerMinute");
    // The old "30" is selected first, so the typed digits replace it and are not added to it.
    perMinute->setFocus();
    perMinute->selectAll();
    // One above the upper limit of 120, the nearest value that must be refused.
    QTest::keyClicks(perMinute, "121");
    ASSERT_NO_FATAL_FAILURE(press("apiKeyIssue"));
    EXPECT_EQ(panel->message(), "Izaberite bar jednu API funkciju. Limit poziva je 1–120, a redova 1–50000.");
    perMinute->selectAll();
    // The limit is put right before the date is tried, so the next refusal can come from the date
    // alone.
    QTest::keyClicks(perMinute, "60");
    QLineEdit* until = panel->findChild<QLineEdit*>("apiValidUntil");
    until->setFocus();
    // The form and the year are fine, but February has no 31st, so the date has to be checked
    // against the calendar and not just by its shape.
    QTest::keyClicks(until, "31.02.2099");
    ASSERT_NO_FATAL_FAILURE(press("apiKeyIssue"));
    EXPECT_EQ(panel->message(), "Unesite budući datum isteka u obliku dd.mm.gggg.");
    until->selectAll();
    QTest::keyClicks(until, "31.12.2099");

    // There is no key to replace yet, so no question comes first and the key dialog opens
    // directly.
    ASSERT_NO_FATAL_FAILURE(press("apiKeyIssue"));
    const QString key = shownKey();
    ASSERT_FALSE(key.isEmpty());
    ZuvConfirmDialog* keyDialog = m_window.findChild<ZuvConfirmDialog*>("apiKeyDialog");
    for (QPushButton* b : keyDialog->findChildren<QPushButton*>()) {
        if (b->text() == "Kopiraj") {
            EXPECT_EQ(b->icon().pixmap(QSize(16, 16)).toImage(), zuvIcon(ZuvIcon::Copy).pixmap(QSize(16, 16)).toImage());
            b->click();
        }
    }
    EXPECT_EQ(QApplication::clipboard()->text(), key);
    ASSERT_NO_FATAL_FAILURE(answer("apiKeyDialog", "Zatvori"));
    // The issue counts as working until the dialog is closed and the panel shows the new state, so
    // the title can be read right after this wait.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->working(); }, 10000));
    EXPECT_EQ(title(), "API ključ je uključen");
    // The working key shows its shield, not the crossed-out key.
    EXPECT_TRUE(panel->findChild<QLabel*>("apiKeyStatusIcon")->property("working").toBool());
    EXPECT_NE(statusMark(), noKeyMark);
    // The end is stored as 23:59:59 UTC of the chosen day, and the panel must show that same day
    // again, wherever the workstation stands.
    EXPECT_TRUE(panel->findChild<QLabel*>("apiKeyDates")->text().endsWith("Važi do: 31.12.2099"));
    EXPECT_EQ(panel->findChild<QLineEdit*>("apiPerMinute")->text(), "60");
    saveScreenshot(panel, "customer_api_key_panel");

    // Showing the key again must bring back the same text as at its issue; a different one would
    // mean that a new key had been made.
    ASSERT_NO_FATAL_FAILURE(press("apiKeyReveal"));
    EXPECT_EQ(shownKey(), key);
    ASSERT_NO_FATAL_FAILURE(answer("apiKeyDialog", "Zatvori"));
    // Both conditions are needed: with the old dialog still in the window, the next shownKey()
    // would read the first key and the comparison with the replaced one would fail.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->working() && !m_window.findChild<ZuvConfirmDialog*>("apiKeyDialog"); }, 10000));

    // Replacing asks first; the old key ends.
    ASSERT_NO_FATAL_FAILURE(press("apiKeyIssue"));
    ASSERT_NO_FATAL_FAILURE(answer("apiKeyQuestion", "Potvrdi"));
    const QString replaced = shownKey();
    EXPECT_FALSE(replaced.isEmpty());
    EXPECT_NE(replaced, key);
    ASSERT_NO_FATAL_FAILURE(answer("apiKeyDialog", "Zatvori"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->working() && !m_window.findChild<ZuvConfirmDialog*>("apiKeyDialog"); }, 10000));

    ASSERT_NO_FATAL_FAILURE(press("apiKeyRevoke"));
    ASSERT_NO_FATAL_FAILURE(answer("apiKeyQuestion", "Potvrdi"));
    // Back at the title the test began with, so the firm is again without a key for the tests that
    // follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->working() && title() == "API ključ nije izdat"; }, 10000)) << title().toStdString();
}

// The status load hides the panel's controls and a save greys them; afterwards the keys are back
// on the button the user pressed, not on whatever took them meanwhile.
TEST_F(CustomerApiPanel, TheKeysStayOnTheButtonPressedThroughTheReloadAndTheSave)
{
    // The loop presses Save, which changes the permissions of an existing key, so one has to be
    // there first.
    ASSERT_TRUE(issueKey());
    FirmCustomerApiPanel* panel = open(true);
    ASSERT_TRUE(panel->loaded()) << panel->message().toStdString();
    for (const char* name : {"apiKeyReload", "apiKeySave"}) {
        SCOPED_TRACE(name);
        auto* button = panel->findChild<QPushButton*>(QString::fromLatin1(name));
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isVisible());
        button->setFocus();
        // Without real focus on the button there would be nothing for the panel to remember and
        // give back.
        ASSERT_TRUE(QTest::qWaitFor([&] { return button->hasFocus(); }, 5000));
        QTest::keyClick(button, Qt::Key_Space);
        // Asked before the event loop turns again. If the press had started nothing, the wait
        // below would pass at once and the focus check would prove nothing.
        ASSERT_TRUE(panel->loading() || panel->working()) << "the press started nothing";
        ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->loading() && !panel->working(); }, 20000));
        EXPECT_TRUE(panel->message().isEmpty()) << panel->message().toStdString();
        // Asks the application who holds the keys, so a failure can name the widget that took
        // them.
        EXPECT_EQ(QApplication::focusWidget(), button)
            << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "nothing");
    }
}

// Sending goods documents is switched on only when the database is ready, the warehouses are
// chosen from what the firm has, and a stored code the firm no longer has is named until removed.
TEST_F(CustomerApiPanel, TheDocumentPolicyGoesWithTheKeyAndNamesStaleChoices)
{
    ASSERT_TRUE(issueKey());
    const QString token = m_token;
    const QString base = keyRoute();
    FirmCustomerApiPanel* panel = open(true);
    ASSERT_TRUE(panel->loaded()) << panel->message().toStdString();
    // Valid until the next status read, which puts a new box in place of this one; after the
    // reload further down it has to be looked up again.
    auto* box = panel->findChild<CustomerDocumentPolicyBox*>();
    ASSERT_NE(box, nullptr);
    EXPECT_FALSE(box->loading()) << "no call while the key may not send";
    auto* sending = box->findChild<QCheckBox*>("policySending");
    EXPECT_FALSE(sending->isChecked());
    sending->setFocus();
    QTest::keyClick(sending, Qt::Key_Space);
    // The tick starts a call for the firm's choices, so the test waits for its end as well as for
    // the tick itself.
    ASSERT_TRUE(QTest::qWaitFor([&] { return sending->isChecked() && !box->loading(); }, 20000)) << box->problem().toStdString();
    EXPECT_TRUE(box->ready());
    auto* warehouses = box->findChild<QToolButton*>("policyListToggle_magacini");
    ASSERT_NE(warehouses, nullptr);
    EXPECT_EQ(warehouses->text(), "Magacini");
    EXPECT_TRUE(warehouses->font().bold());
    auto* count = box->findChild<QLabel*>("policyListCount_magacini");
    ASSERT_NE(count, nullptr);
    // Just the beginning is compared, because the total after the slash depends on the firm's
    // data.
    EXPECT_TRUE(count->text().startsWith("Izabrano: 0 / ")) << count->text().toStdString();
    EXPECT_FALSE(count->font().bold());
    ASSERT_TRUE(QTest::qWaitFor([&] { return count->isVisible(); }, 5000));
    // Both middles are measured in the box's coordinates, since label and button need not share a
    // parent; two pixels are left for rounding and differing heights.
    EXPECT_NEAR(count->mapTo(box, QPoint()).y() + count->height() / 2, warehouses->mapTo(box, QPoint()).y() + warehouses->height() / 2, 2);
    // The first choice of a list, ticked by keys; its code.
    const auto tickFirst = [&](const QString& list) {
        auto* toggle = box->findChild<QToolButton*>("policyListToggle_" + list);
        if (!toggle)
            return QString();
        toggle->setFocus();
        QTest::keyClick(toggle, Qt::Key_Space);
        QList<QCheckBox*> choices;
        for (QCheckBox* c : box->findChildren<QCheckBox*>()) {
            if (c->objectName().startsWith("policyChoice_" + list + "_"))
                choices.append(c);
        }
        if (choices.isEmpty())
            return QString();
        // The code is what follows the prefix in the object name: for "magacini" 13 + 8 + 1 = 22
        // characters are cut, so "policyChoice_magacini_01" gives "01". Cutting by length also
        // works for list names with an underscore of their own, such as "vrste_dokumenata".
        const QString code = choices.first()->objectName().mid(QStringLiteral("policyChoice_").size() + list.size() + 1);
        choices.first()->setFocus();
        QTest::keyClick(choices.first(), Qt::Key_Space);
        // The list must hold exactly this one code, so the helper expects a list with nothing
        // chosen yet. An empty result stands for every failure, and callers assert against it.
        return QTest::qWaitFor([&] { return box->selected(list) == QStringList{code}; }, 5000) ? code : QString();
    };
    const QString code = tickFirst("magacini");
    ASSERT_FALSE(code.isEmpty());
    // A warehouse alone does not yet say what the key may send.
    ASSERT_NO_FATAL_FAILURE(press("apiKeySave"));
    // The policy needs a choice from each of the three lists, so one warehouse is refused and the
    // message names everything required.
    EXPECT_EQ(panel->message(), "Učitajte izbore i označite bar jedan magacin, oznaku dokumenta i vrstu naloga.");
    ASSERT_FALSE(tickFirst("vrste_dokumenata").isEmpty());
    ASSERT_FALSE(tickFirst("vrste_naloga").isEmpty());
    ASSERT_NO_FATAL_FAILURE(press("apiKeySave"));
    auto* notice = panel->findChild<QLabel*>("apiKeyNotice");
    ASSERT_NE(notice, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->working() && notice->isVisible(); }, 20000)) << panel->message().toStdString();
    // The notice of a save stands in the text's own colour, not in the error line's.
    EXPECT_EQ(notice->text(), "Dozvole su sačuvane. API ključ nije promenjen.");
    EXPECT_TRUE(panel->message().isEmpty()) << panel->message().toStdString();
    EXPECT_FALSE(panel->findChild<QLabel*>("apiKeyError")->isVisible());
    // Read back from the server by a call of its own, so the check is on what was stored and not
    // on what the panel believes.
    const QJsonObject stored = call(s_server->url(), "GET", base, {}, token).body;
    EXPECT_TRUE(stored.value("scopes").toArray().contains(QJsonValue("slanje-robnih-dokumenata")));
    EXPECT_EQ(stored.value("write_policy").toObject().value("magacini").toArray(), QJsonArray{code});

    // A warehouse the firm does not have, stored meanwhile.
    ASSERT_EQ(call(s_server->url(), "PUT", base + "/dozvole",
                   {{"scopes", QJsonArray{"lager-lista", "slanje-robnih-dokumenata"}}, {"expires_at", QJsonValue::Null},
                    {"requests_per_minute", 30}, {"max_rows", 100},
                    {"write_policy", QJsonObject{{"magacini", QJsonArray{code, "ZZ9"}}, {"vrste_dokumenata", stored.value("write_policy").toObject().value("vrste_dokumenata")},
                                                 {"vrste_naloga", stored.value("write_policy").toObject().value("vrste_naloga")}, {"automatsko_ozvanicenje", false}}}},
                   token)
                  .status,
              200);
    // The policy was changed behind the panel's back, so it takes a new status read to bring it
    // in; that read also replaces the box.
    ZUV_WAIT(panel->load());
    box = panel->findChild<CustomerDocumentPolicyBox*>();
    // A missing code can be recognised only after the firm's choices are read, so the wait covers
    // the end of that call and the line it leads to.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box && box->ready() && !box->loading() && box->findChild<QLabel*>("policyStale_magacini"); }, 20000));
    EXPECT_EQ(box->findChild<QLabel*>("policyStale_magacini")->text(), "Izbor više ne postoji: ZZ9. Očistite izbor.");
    // The lists opened before stay open in the new box, their rows in sight.
    QLabel* staleLine = box->findChild<QLabel*>("policyStale_magacini");
    ASSERT_TRUE(QTest::qWaitFor([&] { return staleLine->isVisible() && staleLine->height() > 0; }, 10000));
    saveScreenshot(panel, "customer_document_policy");
    auto* clean = box->findChild<QPushButton*>("policyClean_magacini");
    clean->setFocus();
    QTest::keyClick(clean, Qt::Key_Space);
    // Cleaning drops the codes the firm lacks and keeps the rest: {code, ZZ9} becomes {code}.
    ASSERT_TRUE(QTest::qWaitFor([&] { return box->selected("magacini") == QStringList{code}; }, 5000));
    // The value to be sent is checked besides the selection, so the stale code cannot remain in
    // what a save would send.
    EXPECT_EQ(box->value().value("policy").toObject().value("magacini").toArray(), QJsonArray{code});
    // Sending off again needs no call.
    sending = box->findChild<QCheckBox*>("policySending");
    sending->setFocus();
    QTest::keyClick(sending, Qt::Key_Space);
    EXPECT_FALSE(sending->isChecked());
    // Checked with no turn of the event loop since the key press, so a call started by switching
    // off would still be running and be seen here.
    EXPECT_FALSE(box->loading());
}

TEST_F(CustomerApiPanel, TheHelpOfTheCustomerApiIsShownAndClosedByKeys)
{
    FirmCustomerApiPanel* panel = open(true);
    ASSERT_TRUE(panel->loaded()) << panel->message().toStdString();
    ASSERT_NO_FATAL_FAILURE(press("apiHelp"));
    QPlainTextEdit* text = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (text = m_window.findChild<QPlainTextEdit*>("customerApiHelpText")) != nullptr; }, 5000));
    const QString shown = text->toPlainText();
    // Headings from the beginning, middle and end, a route and the header's name stand for the
    // whole text. They are read as UTF-8 because of letters such as Č and the long dash.
    for (const char* heading : {"KORISNIČKI API — IZVEŠTAJI I SLANJE ROBNIH DOKUMENATA", "POVEZIVANJE I ZAJEDNIČKA PRAVILA", "1. OSNOVNI PODACI FIRME",
                                "7. ANALITIČKA KARTICA KONTA", "ODGOVORI IZVEŠTAJA I IZVOZ", "DOZVOLE ZA SLANJE", "8. SLANJE ROBNIH DOKUMENATA",
                                "BROJ NALOGA", "OZVANIČENJE", "PONOVLJENI POZIVI I GREŠKE", "GET /korisnicki-api/v1/lager-lista", "X-API-Key"})
        EXPECT_TRUE(shown.contains(QString::fromUtf8(heading))) << heading;
    EXPECT_TRUE(text->isReadOnly());
    EXPECT_EQ(text->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    QWidget* help = m_window.findChild<QWidget*>("customerApiHelp");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return text->isVisible() && help->height() > text->height(); }, 5000));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !text->horizontalScrollBar()->isVisible(); }, 5000)) << "a line runs out sideways";
    saveScreenshot(help, "customer_api_help");
    // Escape goes to the widget that holds the focus in the help's window, as a real key press
    // would, and to the text itself when none does.
    QTest::keyClick(text->window()->focusWidget() ? text->window()->focusWidget() : text, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !m_window.findChild<QPlainTextEdit*>("customerApiHelpText"); }, 5000));
}

TEST_F(CustomerApiPanel, TheStatusLoadShowsACentredIndicatorUntilItEnds)
{
    // A server that sends the status line and never the body: the load waits.
    CannedHttpServer silent(reply(200, "{}"), "{}", -1);
    // Built by hand because open() waits for the load to end, which does not happen here. The
    // token still comes from the real server; only the panel talks to the silent one.
    m_panel = new FirmCustomerApiPanel(FirmCustomerApiClient(silent.url() + "/", login()), ZuvServerProcess::demoFirmId(), true, &m_window);
    m_window.layout()->addWidget(m_panel);
    m_panel->show();
    auto* indicator = m_panel->findChild<ZuvBusyIndicator*>("apiKeyLoading");
    ASSERT_NE(indicator, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return indicator->isVisible() && indicator->isAnimating(); }, 10000));
    EXPECT_TRUE(m_panel->loading());
    EXPECT_EQ(indicator->shape(), ZuvBusyIndicator::Shape::Circle);
    // One pixel is allowed because halving whole-number widths rounds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return std::abs(indicator->geometry().center().x() - indicator->parentWidget()->width() / 2) <= 1; }, 10000));
    saveScreenshot(m_panel, "customer_api_key_loading");
    // Deleted while `silent` still exists: the local server goes at the end of this body, before
    // TearDown, and a living panel would then meet a dropped connection.
    delete m_panel; // the late reply is dropped with the panel
}

TEST_F(CustomerApiPanel, OnANarrowPanelTheFieldsAndButtonsWrapAndTheBarWaitsBehindTheKey)
{
    FirmCustomerApiPanel* panel = open(true);
    ASSERT_TRUE(panel->loaded()) << panel->message().toStdString();
    auto* bar = panel->findChild<ZuvBusyIndicator*>("apiKeyWorking");
    ASSERT_NE(bar, nullptr);
    EXPECT_FALSE(bar->isVisible()) << "idle";
    QLineEdit* until = panel->findChild<QLineEdit*>("apiValidUntil");
    QLineEdit* rows = panel->findChild<QLineEdit*>("apiMaxRows");
    auto* issue = panel->findChild<QPushButton*>("apiKeyIssue");
    auto* swagger = panel->findChild<QPushButton*>("apiSwagger");
    // At the window's starting width of 1100 the two fields share a row, so the wrapping below is
    // a change caused by the resize.
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->mapTo(panel, QPoint()).y() == until->mapTo(panel, QPoint()).y(); }, 10000));
    EXPECT_EQ(issue->mapTo(panel, QPoint()).y(), swagger->mapTo(panel, QPoint()).y());
    m_window.resize(300, 900);
    ASSERT_TRUE(QTest::qWaitFor([&] { return rows->mapTo(panel, QPoint()).y() > until->mapTo(panel, QPoint()).y(); }, 10000));
    // The buttons stay whole in their row, the help among them no more (it stands at the top).
    ASSERT_TRUE(QTest::qWaitFor([&] { return swagger->isVisible(); }, 10000));
    // The right edge is in the parent's coordinates, so this says that the button is not cut off
    // at 300 pixels.
    EXPECT_LE(swagger->geometry().right(), swagger->parentWidget()->width());
    saveScreenshot(panel, "customer_api_key_narrow");

    // While the new key's dialog is open the issue still counts as working, but the bar stays hidden.
    ASSERT_NO_FATAL_FAILURE(press("apiKeyIssue"));
    ASSERT_FALSE(shownKey().isEmpty());
    EXPECT_TRUE(panel->working());
    EXPECT_FALSE(bar->isVisible());
    ASSERT_NO_FATAL_FAILURE(answer("apiKeyDialog", "Zatvori"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !panel->working() && !m_window.findChild<ZuvConfirmDialog*>("apiKeyDialog"); }, 10000));
    EXPECT_FALSE(bar->isVisible());
    // Revoked again for the other tests.
    call(s_server->url(), "DELETE", "/admin/firme/" + ZuvServerProcess::demoFirmId() + "/korisnicki-api", {}, login());
}

// "Help — korisnički API" stands at the panel's top right whatever the panel shows: the loaded key,
// a failed load with its "Pokušaj ponovo" (a refresh icon), or the note for another owner's supervisor.
TEST_F(CustomerApiPanel, TheHelpStandsAtTheTopRightInEveryView)
{
    // An ASSERT in a lambda ends the lambda alone, so the test goes on to the next view even when
    // one fails.
    const auto atTopRight = [](FirmCustomerApiPanel* panel) {
        auto* help = panel->findChild<QPushButton*>("apiHelp");
        ASSERT_NE(help, nullptr);
        ASSERT_TRUE(QTest::qWaitFor([&] { return help->isVisible(); }, 10000));
        EXPECT_EQ(help->text(), "Help — korisnički API");
        // Not narrower than the button's own wish, so its text is not squeezed.
        EXPECT_GE(help->width(), help->sizeHint().width());
        EXPECT_LT(help->mapTo(panel, QPoint()).y(), 30);
        EXPECT_GT(help->mapTo(panel, QPoint(help->width(), 0)).x(), panel->width() - 30);
    };
    FirmCustomerApiPanel* panel = open(true);
    ASSERT_TRUE(panel->loaded()) << panel->message().toStdString();
    atTopRight(panel);
    // Removed before the next panel is added, or both would share the window's layout and the help
    // would no longer stand where it is measured.
    delete m_panel;

    CannedHttpServer failing(reply(500, R"({"detail":"Server ne radi."})"), R"({"detail":"Server ne radi."})");
    m_panel = new FirmCustomerApiPanel(FirmCustomerApiClient(failing.url() + "/", login()), ZuvServerProcess::demoFirmId(), true, &m_window);
    m_window.layout()->addWidget(m_panel);
    m_panel->show();
    // Found at once, as the panel has its views from the start; what has to be waited for is that
    // the failure view is shown.
    auto* retry = m_panel->findChild<QPushButton*>("apiKeyRetry");
    ASSERT_TRUE(QTest::qWaitFor([&] { return retry->isVisible(); }, 10000)) << m_panel->message().toStdString();
    EXPECT_EQ(retry->icon().pixmap(QSize(16, 16)).toImage(), zuvIcon(ZuvIcon::Refresh).pixmap(QSize(16, 16)).toImage());
    atTopRight(m_panel);
    saveScreenshot(m_panel, "customer_api_key_failed");
    delete m_panel;

    // The third view needs no canned server: a panel for a supervisor who is not the owner shows
    // the note instead of a key.
    atTopRight(open(false));
}

// While the policy box reads the firm's choices nothing that starts or feeds a call can be used,
// the bar runs and the host is held; the help and the documentation stay at hand.
TEST_F(CustomerApiPanel, WhileThePolicyBoxReadsItsChoicesThePanelWaitsAndHoldsItsHost)
{
    // The scopes include sending, so the policy box asks for its choices by itself as soon as the
    // status is in, without a tick by the user.
    const QByteArray status = R"({"has_key":true,"enabled":true,"recoverable":true,"scopes":["lager-lista","slanje-robnih-dokumenata"],)"
                              R"("requests_per_minute":30,"max_rows":100,"created_at":"2027-01-01T08:00:00Z","expires_at":null})";
    // Status calls are answered at once while the choices' route stays silent, which holds the
    // panel in the state under test for as long as needed.
    CannedHttpServer server(reply(200, status), status, 0, "/slanje-opcije");
    m_panel = new FirmCustomerApiPanel(FirmCustomerApiClient(server.url() + "/", login()), ZuvServerProcess::demoFirmId(), true, &m_window);
    QList<bool> told;
    QObject::connect(m_panel, &FirmCustomerApiPanel::busyChanged, m_panel, [&](bool busy) { told.append(busy); });
    m_window.layout()->addWidget(m_panel);
    m_panel->show();
    auto* box = m_panel->findChild<CustomerDocumentPolicyBox*>();
    ASSERT_TRUE(QTest::qWaitFor([&] { return (box = m_panel->findChild<CustomerDocumentPolicyBox*>()) && box->loading(); }, 20000))
        << m_panel->message().toStdString();
    auto* bar = m_panel->findChild<ZuvBusyIndicator*>("apiKeyWorking");
    ASSERT_TRUE(QTest::qWaitFor([&] { return bar->isVisible(); }, 10000));
    // Exactly one `true`: the host hears of changes only, and the step from the status load to the
    // box's load must not tell it in between that the panel is free.
    EXPECT_EQ(told, QList<bool>{true});
    for (const char* name : {"apiKeyReload", "apiKeyReveal", "apiKeySave", "apiKeyIssue", "apiKeyRevoke"})
        EXPECT_FALSE(m_panel->findChild<QPushButton*>(name)->isEnabled()) << name;
    for (const char* name : {"apiScopesAll", "apiScope_lager-lista", "apiScope_firma"})
        EXPECT_FALSE(m_panel->findChild<QCheckBox*>(name)->isEnabled()) << name;
    for (const char* name : {"apiValidUntil", "apiPerMinute", "apiMaxRows"})
        EXPECT_FALSE(m_panel->findChild<QLineEdit*>(name)->isEnabled()) << name;
    for (const char* name : {"apiHelp", "apiSwagger"})
        EXPECT_TRUE(m_panel->findChild<QPushButton*>(name)->isEnabled()) << name;
    // Showing the key again waits too, also when asked by program.
    QCoro::Task<> revealing = m_panel->reveal();
    EXPECT_FALSE(m_panel->working());
    saveScreenshot(m_panel, "customer_api_key_policy_loading");
}

// "Izaberi sve" stands over a divider above the seven reports; the last day takes the date mask.
TEST_F(CustomerApiPanel, TheReportsHaveTheirDividerAndTheLastDayItsMask)
{
    FirmCustomerApiPanel* panel = open(true);
    ASSERT_TRUE(panel->loaded()) << panel->message().toStdString();
    auto* all = panel->findChild<QCheckBox*>("apiScopesAll");
    auto* divider = panel->findChild<QFrame*>("apiScopesDivider");
    auto* first = panel->findChild<QCheckBox*>("apiScope_firma");
    ASSERT_NE(divider, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return divider->isVisible() && divider->height() > 0; }, 10000));
    EXPECT_EQ(divider->frameShape(), QFrame::HLine);
    // Strictly below the one and above the other, so the line touches neither box.
    EXPECT_GT(divider->y(), all->geometry().bottom());
    EXPECT_LT(divider->geometry().bottom(), first->y());
    QLineEdit* until = panel->findChild<QLineEdit*>("apiValidUntil");
    until->setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return until->hasFocus(); }, 5000));
    // Four digits fill day and month; the field sets the dots itself and keeps four blanks for the
    // year.
    QTest::keyClicks(until, "3112");
    EXPECT_EQ(until->text(), "31.12.    ");
    // The year completes the date and the letter after it is dropped by the mask.
    QTest::keyClicks(until, "2099x");
    EXPECT_EQ(until->text(), "31.12.2099");
    m_window.resize(640, 900);
    auto* swagger = panel->findChild<QPushButton*>("apiSwagger");
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel->width() <= 640 && swagger->mapTo(panel, QPoint(swagger->width(), 0)).x() <= panel->width(); }, 10000));
    saveScreenshot(panel, "customer_api_key_640");
}

TEST_F(CustomerApiPanel, ASupervisorWhoDoesNotOwnTheFirmSeesOnlyWhoManagesIt)
{
    FirmCustomerApiPanel* panel = open(false);
    // The load ends without a status for this supervisor, so there is no key data for the panel to
    // show.
    EXPECT_TRUE(panel->status().isEmpty());
    bool shown = false;
    // Visibility is asked relative to the panel, so the sentence does not count when it sits in a
    // view that is not on show.
    for (QLabel* l : panel->findChildren<QLabel*>())
        shown = shown || (l->isVisibleTo(panel) && l->text() == "API ključem upravlja supervizor vlasnika firme.");
    EXPECT_TRUE(shown);
}

TEST_F(CustomerApiPanel, TheConsolesPageCannotCloseWhileTheKeyIsShown)
{
    // The task is kept for the whole test and its result is not read; the page itself runs in the
    // event loop that the waits below turn.
    std::optional<QCoro::Task<bool>> running;
    running.emplace(showFirmCustomerApiDialog(&m_window, s_server->url(), login(), ZuvServerProcess::demoFirmId(), true));
    FirmCustomerApiPanel* panel = nullptr;
    ASSERT_TRUE(QTest::qWaitFor([&] { return (panel = m_window.findChild<FirmCustomerApiPanel*>()) && panel->loaded(); }, 20000));
    // Lets press() and title() work on the page's own panel. The page deletes it on closing, and
    // the QPointer keeps TearDown from deleting it again.
    m_panel = panel;
    auto* close = m_window.findChild<QPushButton*>("firmCustomerApiClose");
    ASSERT_NO_FATAL_FAILURE(press("apiKeyIssue"));
    ASSERT_FALSE(shownKey().isEmpty());
    // The panel is busy until the key dialog is answered and the page follows it, so the page
    // cannot be closed over a key that is still on show.
    EXPECT_FALSE(close->isEnabled());
    ASSERT_NO_FATAL_FAILURE(answer("apiKeyDialog", "Zatvori"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return close->isEnabled(); }, 10000));
    close->click();
    // The panel must be gone from the window, not merely hidden, as findChild() also finds hidden
    // widgets.
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_window.findChild<FirmCustomerApiPanel*>() == nullptr; }, 10000));
    // Revoked again for the other tests.
    call(s_server->url(), "DELETE", "/admin/firme/" + ZuvServerProcess::demoFirmId() + "/korisnicki-api", {}, login());
}

} // namespace
