/*
 * Runs the offer notifications against a real local server process and its SQLite database, with
 * the root view in a visible window. The fixture makes a central token, registers it as the
 * pending login and writes offers straight into the database. A test then starts one check, finds
 * the dialog by its object name, clicks a button and compares the dialog texts and the stored
 * state. The waits spin the event loop, which the coroutines, the network and the timers need in
 * order to advance. Two further tests use the same fixture for the tools box and for the release
 * of a session.
 */
#include "app/shell/zuv_external_offers.h"
#include "app/session/app_session_test_services.h"

#include "app/session/app_session_lifecycle.h"
#include "app/session/zuv_task_wait.h"
#include "app/shell/zuv_root_view.h"
#include "app/shell/zuv_tools_overlay.h"
#include "platform/zuv_credential_store.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_test_support.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_movable_tools_box.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QAbstractButton>
#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace zuv;

namespace {

// Runs one statement through the sqlite3 command-line program and returns its trimmed output. The
// 5 s timeout covers moments when the server holds a lock on the same database. Errors are not
// reported: a failed statement gives an empty text, just like a query without rows.
QString sql(const QString& db, const QString& query)
{
    QProcess p;
    p.start("sqlite3", {"-cmd", ".timeout 5000", db, query});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Token parts use the URL alphabet without "=" padding.
QByteArray base64Url(const QByteArray& bytes)
{
    return bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// A session token in the central server's form (header.payload.signature) for the demo user,
// entered in the running server's session table so that the server accepts it.
QString centralToken(const test::ZuvServerProcess& server, const QString& userId, const QString& operId)
{
    const QString token = QString::fromLatin1(
        base64Url(R"({"alg":"HS256"})") + '.'
        + base64Url(QJsonDocument(QJsonObject{{"user_id", userId}, {"oper_id", operId}}).toJson(QJsonDocument::Compact))
        + '.' + base64Url(QCryptographicHash::hash(userId.toUtf8() + operId.toUtf8(), QCryptographicHash::Sha256)));
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    // The session row holds the hex SHA-256 of the whole token, not the token itself. Its times
    // are in seconds, with expiry an hour ahead.
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
    sql(server.centralDatabase(), QString("INSERT INTO sessions(token_hash, user_id, oper_id, created, expires) "
                                          "VALUES('%1','%2','%3',%4,%5)").arg(hash, userId, operId).arg(now).arg(now + 3600));
    return token;
}

// Blocks by spinning the event loop until the reply is finished, for at most 10 s. A body that is
// not a JSON object gives an empty object, so a caller's check of a field then fails.
QJsonObject get(const QString& url, const QString& token)
{
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(url)};
    request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    QNetworkReply* reply = nam.get(request);
    EXPECT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    const QJsonObject out = QJsonDocument::fromJson(reply->readAll()).object();
    reply->deleteLater();
    return out;
}

class ExternalOffersTest : public ::testing::Test
{
protected:
    ExternalOffersTest()
        : m_local("LOCALAPPDATA", m_dir.path() + "/local")
        , m_appData("APPDATA", m_dir.path() + "/appdata")
        , m_central("ZUV_CENTRAL_SERVER_URL", m_server.url())
    {
        // Credentials go to a file in the temporary folder for as long as this override lives.
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.path() + "/cred.json"));
        m_fresh = AppSessionLifecycle::freshForTests();
        // Operator "00" is the one the offers must name in order to be shown.
        m_token = centralToken(m_server, test::ZuvServerProcess::demoUserId(), "00");
        // The first list makes the server's table of offers.
        EXPECT_TRUE(get(m_server.url() + "/user/external-links", m_token).value("ok").toBool());
        // After the login's firm list, before a firm is open: the pending central token.
        AppSessionLifecycle::registerPendingSessionRelease(QString(), m_server.url() + "//", m_token);
        m_window.resize(900, 700);
        auto* layout = new QVBoxLayout(&m_window);
        layout->setContentsMargins(0, 0, 0, 0);
        m_root = new ZuvRootView(&m_window, zuvTestSessionServices(), nullptr, {false});
        layout->addWidget(m_root);
        m_window.show();
        m_root->showEmptyPage();
    }
    ~ExternalOffersTest() override
    {
        // The window would delete its child only after the members declared below it, the
        // overrides, are undone. Deleting the view here lets it go while they still hold; the
        // window then no longer has it as a child. The tools box switch is global, so it is turned
        // off for the next test.
        delete m_root;
        AlatiGlobalController::hide();
    }

    void offer(const QString& id, const QString& state, const QString& userId, const QString& operId)
    {
        // Writes the row directly, with owner 20002 and the demo firm fixed, so a test varies only
        // id, state and addressee. Unlike the session times, created is in milliseconds.
        sql(m_server.centralDatabase(),
            QString("INSERT INTO external_offers(offer_id, owner_id, owner_oper_id, firm_id, external_user_id, "
                    "external_oper_id, state, created) VALUES('%1','20002','00','%2','%3','%4','%5',%6)")
                .arg(id, test::ZuvServerProcess::demoFirmId(), userId, operId, state)
                .arg(QDateTime::currentMSecsSinceEpoch()));
    }
    // Gives an empty text once the offer's row is gone.
    QString stateOf(const QString& id)
    {
        return sql(m_server.centralDatabase(), QString("SELECT state FROM external_offers WHERE offer_id = '%1'").arg(id));
    }
    // One check as the timer runs it, with the last input long enough ago; done is set at its end.
    void startCheck(bool* done)
    {
        ExternalOfferNotifications* offers = m_root->offers();
        // Ten seconds is well past kQuietMs, so the input rule does not stop this check.
        offers->setLastActivity(QDateTime::currentDateTime().addSecs(-10));
        // The lambda captures nothing: a coroutine's frame copies its parameters, while captures
        // would die with the temporary lambda at the first suspension. The flag belongs to the
        // caller and must outlive the check.
        [](ExternalOfferNotifications* o, bool* flag) -> QCoro::Task<> {
            QCoro::Task<> checking = o->check();
            co_await checking;
            *flag = true;
        }(offers, done);
    }
    // The open dialog of this object name, or none within the wait.
    ZuvConfirmDialog* waitDialog(const QString& name, int ms = 10000)
    {
        ZuvConfirmDialog* found = nullptr;
        (void)QTest::qWaitFor([&] {
            for (ZuvConfirmDialog* d : m_window.findChildren<ZuvConfirmDialog*>(name)) {
                // A dialog already closed can still be a child of the window for a while; without
                // the test of isFinished() it could be taken for the new one of the same name.
                const ZuvDialogSurface* surface = ZuvDialogSurface::of(d);
                if (surface && !surface->isFinished() && d->isVisible())
                    found = d;
            }
            return found != nullptr;
        }, ms);
        // Null after the wait, which a test can also use to show that no dialog opened.
        return found;
    }
    static QString texts(const QWidget* dialog)
    {
        QStringList out;
        for (const QLabel* label : dialog->findChildren<QLabel*>())
            out.append(label->text());
        // The separator keeps a searched phrase from matching across two labels.
        return out.join(QLatin1Char('|'));
    }
    static void press(ZuvConfirmDialog* dialog, const QString& text)
    {
        // Without a button of this text nothing is clicked, and the test fails later at its next
        // wait.
        for (QAbstractButton* b : dialog->actions())
            if (b->text() == text)
                QTest::mouseClick(b, Qt::LeftButton);
    }

    // Members are built in this order: the folder first, because the environment overrides use its
    // path, and the server before the override that carries its address. The server thus starts
    // with the redirected folders already set.
    QTemporaryDir m_dir;
    test::ScopedEnv m_local;
    test::ScopedEnv m_appData;
    test::ZuvServerProcess m_server;
    test::ScopedEnv m_central;
    QString m_token;
    QWidget m_window;
    QPointer<ZuvRootView> m_root;
    // Last, so that they are undone, newest first, before anything above goes.
    ZuvScopedOverride m_credentials;
    ZuvScopedOverride m_fresh;
};

TEST(ExternalOfferClaims, TokenPayloadAndListAddress)
{
    const QString payload = QString::fromLatin1(base64Url(R"({"user_id":10001,"oper_id":"07"})"));
    // A lower-case "bearer" with three blanks must be stripped too. The payload has user_id as a
    // number and oper_id as a string, and the leading zero of "07" has to survive.
    const auto claims = ExternalOfferNotifications::claimsOf("bearer   h." + payload + ".s");
    ASSERT_TRUE(claims.has_value());
    EXPECT_EQ(claims->userId, QString("10001"));
    EXPECT_EQ(claims->operId, QString("07"));
    // The first text has no dots and so no payload part; the second has three parts, but its
    // middle one is not JSON.
    EXPECT_FALSE(ExternalOfferNotifications::claimsOf("bezTacke").has_value());
    EXPECT_FALSE(ExternalOfferNotifications::claimsOf("a.nije-json.c").has_value());
    EXPECT_EQ(ExternalOfferNotifications::listUrl("https://central.example.rs///"),
              QString("https://central.example.rs/user/external-links"));
}

TEST_F(ExternalOffersTest, APendingOfferIsShownOverThePagesAndAcceptedOnTheServer)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    // Each of the first three offers breaks exactly one condition of the choice: already accepted,
    // another operator, state in lower case. Only o4 meets them all.
    offer("o1", "ACCEPTED", test::ZuvServerProcess::demoUserId(), "00");
    offer("o2", "PENDING", test::ZuvServerProcess::demoUserId(), "01"); // another operator
    offer("o3", "pending", test::ZuvServerProcess::demoUserId(), "00"); // not exactly PENDING
    offer("o4", "PENDING", test::ZuvServerProcess::demoUserId(), "00");
    // Must be stored before the check starts, because the owner's name arrives in the server's
    // reply to the listing.
    sql(m_server.centralDatabase(), "INSERT INTO users(user_id, naziv) VALUES('20002', '<b>Vlasnik</b> d.o.o.')");
    bool done = false;
    startCheck(&done);
    ZuvConfirmDialog* dialog = waitDialog("externalOfferDialog");
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(texts(dialog).contains("Ponuda za pristup firmi"));
    EXPECT_TRUE(texts(dialog).contains(QString("Korisnik 20002 <b>Vlasnik</b> d.o.o. nudi vam pristup firmi %1 ")
                                           .arg(test::ZuvServerProcess::demoFirmId())))
        << texts(dialog).toStdString();
    for (const QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text().contains("<b>")) {
            EXPECT_EQ(label->textFormat(), Qt::PlainText); // the server's name is not read as markup
        }
    }
    EXPECT_TRUE(texts(dialog).contains(" kao eksternom operateru.\n\nDa li prihvatate pristup?"));
    QStringList buttons;
    for (QAbstractButton* b : dialog->actions())
        buttons.append(b->text());
    // Also fixes the order, which is the order in which the actions were added.
    EXPECT_EQ(buttons, (QStringList{"Kasnije", "Ne", "Da"}));
    test::saveScreenshot(&m_window, "root_view_external_offer");
    press(dialog, "Da");
    ZuvConfirmDialog* result = waitDialog("externalOfferResult");
    ASSERT_NE(result, nullptr);
    EXPECT_TRUE(texts(result).contains("Pristup prihvaćen"));
    EXPECT_TRUE(texts(result).contains("Oznaka u firmi: 50. Za ulazak osvežite izbor firmi ili se ponovo prijavite."))
        << texts(result).toStdString();
    // check() waits for this dialog as well, so done stays false until it is closed.
    press(result, "U redu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(stateOf("o4"), QString("ACCEPTED"));
    // The answer changes only the offer it names.
    EXPECT_EQ(stateOf("o2"), QString("PENDING"));
    EXPECT_FALSE(m_root->offers()->busy());
}

TEST_F(ExternalOffersTest, AnOfferWithdrawnWhileShownReportsTheRefusalAndLaterSendsNothing)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    offer("o5", "PENDING", test::ZuvServerProcess::demoUserId(), "00");
    bool done = false;
    startCheck(&done);
    ZuvConfirmDialog* dialog = waitDialog("externalOfferDialog");
    ASSERT_NE(dialog, nullptr);
    // Removed after the dialog opened, so the listing still had the offer but the answer meets a
    // 404.
    sql(m_server.centralDatabase(), "DELETE FROM external_offers WHERE offer_id = 'o5'");
    press(dialog, "Ne");
    ZuvConfirmDialog* failure = waitDialog("externalOfferResult");
    ASSERT_NE(failure, nullptr);
    EXPECT_TRUE(texts(failure).contains("Izbor nije potvrđen"));
    // The first line is the AppError text from offersRequest(), the second is added by check().
    EXPECT_TRUE(texts(failure).contains("Server je vratio 404. Ponuda možda više nije na čekanju.\nProverite ponudu u Eksterni pristupi."))
        << texts(failure).toStdString();
    press(failure, "U redu");
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));

    // "Kasnije": the offer is not shown again under the same token.
    offer("o6", "PENDING", test::ZuvServerProcess::demoUserId(), "00");
    // A new object is needed: the view's own one made a request moments ago and would end its
    // check at once because of the 15 s spacing. This one starts with no spacing and no offers
    // marked as shown.
    ExternalOfferNotifications offers(m_root);
    offers.setLastActivity(QDateTime::currentDateTime().addSecs(-10));
    bool later = false;
    [](ExternalOfferNotifications* o, bool* flag) -> QCoro::Task<> {
        QCoro::Task<> checking = o->check();
        co_await checking;
        *flag = true;
    }(&offers, &later);
    ZuvConfirmDialog* again = waitDialog("externalOfferDialog");
    ASSERT_NE(again, nullptr);
    press(again, "Kasnije");
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 15000));
    // "Kasnije" sends no answer, so the server still has the offer open.
    EXPECT_EQ(stateOf("o6"), QString("PENDING"));
}

TEST_F(ExternalOffersTest, NothingIsAskedWhileTheUserTypesOrIsTheSupportUser)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    offer("o7", "PENDING", test::ZuvServerProcess::demoUserId(), "00");
    ExternalOfferNotifications* offers = m_root->offers();
    offers->setLastActivity(QDateTime::currentDateTime().addSecs(-10));
    EXPECT_TRUE(offers->safe());
    auto* field = new QLineEdit(m_root->currentPage());
    field->show();
    field->setFocus();
    // A widget gets the keyboard focus only in an active window, and activation may take some
    // time, hence the wait below.
    QApplication::setActiveWindow(&m_window);
    ASSERT_TRUE(QTest::qWaitFor([&] { return field->hasFocus(); }, 15000));
    EXPECT_FALSE(offers->safe()); // a text field has the focus
    field->clearFocus();
    // The focus is gone by now, so only the time of this key can make safe() false. The key goes
    // to the top-level window, which counts because it is the content's window.
    QTest::keyClick(&m_window, Qt::Key_Shift);
    EXPECT_FALSE(offers->safe()); // a key within the last 3 s
    offers->setLastActivity(QDateTime::currentDateTime().addSecs(-10));
    EXPECT_TRUE(offers->safe());

    // A remote-support token (user 00000) never asks, even with an offer waiting for that user.
    const QString support = centralToken(m_server, "00000", "99");
    offer("o8", "PENDING", "00000", "99");
    // Replaces the pending token. The change clears the spacing and the shown offers, so neither
    // of them can be what stops the next check.
    AppSessionLifecycle::registerPendingSessionRelease(QString(), m_server.url(), support);
    bool done = false;
    startCheck(&done);
    // Had the offer been shown, the check would be waiting in its dialog and done would stay
    // false. The short wait below therefore only confirms it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 15000));
    EXPECT_EQ(waitDialog("externalOfferDialog", 300), nullptr);
}

TEST_F(ExternalOffersTest, ToolsBoxFloatsOverThePagesWhileTheSelectorOffersIt)
{
    ASSERT_NE(m_root->tools(), nullptr);
    ZuvMovableToolsBox* box = m_root->tools()->box();
    ASSERT_NE(box, nullptr);
    // The box exists from the start but stays hidden until the global controller turns it on.
    EXPECT_FALSE(box->isVisible());
    AlatiGlobalController::show();
    EXPECT_TRUE(box->isVisible());
    EXPECT_EQ(box->parentWidget(), m_root.data());
    // The box spans the full width of the view, which is why the mask compared below matters.
    EXPECT_EQ(box->width(), m_root->width());
    EXPECT_NE(box->findChild<QLabel*>("alatiClock"), nullptr);
    EXPECT_NE(box->findChild<QToolButton*>("alatiDisplay"), nullptr);
    EXPECT_NE(box->findChild<QToolButton*>("alatiSupport"), nullptr);
    // Only the tools take the pointer: the rest of the strip belongs to the page below.
    EXPECT_EQ(box->mask().boundingRect(), box->content()->geometry());
    // The login turns it off.
    m_root->showLogin();
    EXPECT_FALSE(box->isVisible());
}

TEST_F(ExternalOffersTest, DetachingTheApplicationReleasesTheLoginsSessionWithoutWaiting)
{
    ASSERT_TRUE(m_server.isRunning()) << m_server.error().toStdString();
    // Logs in over HTTP so that the server itself creates the session whose release is watched.
    QNetworkAccessManager nam;
    QNetworkRequest request{QUrl(m_server.url() + "/login")};
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    QNetworkReply* reply = nam.post(request, QJsonDocument(QJsonObject{{"user_name", test::ZuvServerProcess::demoUserName()},
                                                                       {"password", m_server.demoPassword()},
                                                                       {"device_id", "dev-1"}})
                                                 .toJson());
    ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10000));
    const QString token = QJsonDocument::fromJson(reply->readAll()).object().value("token").toString();
    reply->deleteLater();
    ASSERT_FALSE(token.isEmpty());
    // Uses the device id given at the login, as the session is registered together with its
    // device.
    AppSessionLifecycle::registerPendingSessionRelease("dev-1", m_server.url(), token);
    const QString hash = QString::fromLatin1(QCryptographicHash::hash(token.toUtf8(), QCryptographicHash::Sha256).toHex());
    const QString released = QString("SELECT released FROM sessions WHERE token_hash = '%1'").arg(hash);
    // Read before the detach, to prove that the later "1" comes from the release.
    EXPECT_EQ(sql(m_server.centralDatabase(), released), QString("0"));
    m_root->releaseOnDetach();
    // releaseOnDetach() does not wait for the server, so the row is polled for up to 10 s while
    // the event loop keeps running.
    EXPECT_TRUE(QTest::qWaitFor([&] { return sql(m_server.centralDatabase(), released) == "1"; }, 10000));
}

} // namespace
