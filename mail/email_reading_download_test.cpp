// The download of a period from a real Dovecot, with the device check of a real zuv_server.
#include "mail/email_error_text.h"
#include "mail/email_operation.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/email_reading_store_worker.h"
#include "mail/mail_test_central.h"
#include "mail/mail_test_keyring.h"
#include "mail/mail_test_servers.h"

#include "platform/sql/sqlite_db.h"
#include "platform/zuv_credential_store.h"

#include <QTimer>
#include <QtTest/QTest>

#include <QJsonArray>
#include <QSet>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// Tests one download run at a time against servers that start once for the whole suite. Each test
// gets its own folder, credentials, config, store and worker, so what one test stores is unseen by
// the next. The mailboxes and the grant are shared, so tests that add mail use a folder of their
// own, and a withdrawn grant has to be given back. When a server cannot be used, s_skip holds the
// reason and each test of the fixture is skipped with it.
class EmailDownloadTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_servers = new MailTestServers(true, false);
        s_skip = s_servers->skip;
        s_dovecot = s_servers->dovecot.get();
        // Returning here leaves s_central and s_server null. That is harmless, because SetUp skips
        // before it uses them and deleting a null pointer does nothing.
        if (!s_skip.empty())
            return;
        s_central = new IntakeCentral;
        s_skip = s_central->skip;
        if (!s_skip.empty())
            return;
        s_server = &s_central->server;
        s_token01 = s_central->token01;
        // The same device name stands in the identity that SetUp builds; the two have to agree for
        // the device check to pass.
        s_central->chooseDevices(QJsonArray{"mail-device"});
    }
    static void TearDownTestSuite()
    {
        // s_server points into s_central, so it is only set to null and never deleted by itself.
        delete s_central;
        delete s_servers;
        s_central = nullptr;
        s_server = nullptr;
        s_servers = nullptr;
    }
    // The grant lives on the shared central server, so its state carries over from one test to the
    // next.
    static void grant(bool on) { s_central->grant(on); }
    void SetUp() override
    {
        // A skip in SetUp keeps the test body from running, but TearDown still runs; its resets
        // then meet null pointers, which is allowed.
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
        // Passwords go to a file in the test's own folder instead of the system's store. The
        // override that comes back is kept in the fixture, so it lasts for the whole test.
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.filePath(QStringLiteral("credentials.json"))));
        m_identity = {s_server->url(), QStringLiteral("u"), QStringLiteral("01"), s_token01, QStringLiteral("mail-device")};
        m_store = std::make_unique<EmailReadingStore>(m_identity.masterServerUrl, m_identity.userId, m_identity.operId, m_dir.path());
        const QJsonObject config{{"host", "127.0.0.1"}, {"username", DovecotServer::kUser}, {"port", s_dovecot->port()},
                                 {"folder", "INBOX"}, {"bank", true}, {"fiscal", true}, {"tls", true}};
        m_store->saveConfig(config);
        // The password is no part of the config. It is stored under a key made from the identity
        // and the config, and the tests below change or remove it through that same key.
        ZuvCredentialStore::system().write(emailReadingSecretKey(m_identity, config), QString::fromLatin1(DovecotServer::kPassword));
        m_worker = std::make_unique<EmailReadingStoreWorker>(m_identity.masterServerUrl, m_identity.userId, m_identity.operId, m_dir.path());
    }
    void TearDown() override
    {
        // Reset here and not left to the destructor: m_credentials is declared last, so it would
        // be destroyed first, while the worker still existed. This way the worker and the store
        // are gone before the credential override ends.
        m_worker.reset();
        m_store.reset();
    }

    // Runs one download to its end and returns the number of messages taken; a failure or a stop
    // reaches the caller as an exception. The service is new for each call while the worker stays,
    // so a second call within a test meets what the first one stored. The period starts at
    // midnight on 1 March 2025 and ends at midnight on 1 April.
    int download(bool repeat, EmailOperation& op, std::function<void(const QString&)> progress = {})
    {
        EmailReadingService service(m_identity, *m_worker);
        // The receipt links that the first test expects in the store are on this host.
        service.fiscalHost = QStringLiteral("suf.example");
        return runMailTask(service.download(QDateTime(QDate(2025, 3, 1), QTime(0, 0)), QDateTime(QDate(2025, 4, 1), QTime(0, 0)), op,
                                            std::move(progress), repeat));
    }
    // The run reads folder from now on.
    void readFolder(const QString& folder)
    {
        // Only the folder entry changes and the password is not written again, so the tests that
        // use this rely on it being found for a config with another folder too.
        QJsonObject config = m_store->config();
        config.insert(QStringLiteral("folder"), folder);
        m_store->saveConfig(config);
    }
    // The stored items between the same bounds that download() uses, written as text with
    // milliseconds.
    QList<QVariantMap> march() { return m_store->items(QStringLiteral("2025-03-01T00:00:00.000"), QStringLiteral("2025-04-01T00:00:00.000")); }

    // Declared before the store and the worker, which keep their files in it, so it is removed
    // after them.
    QTemporaryDir m_dir;
    EmailReadingIdentity m_identity;
    std::unique_ptr<EmailReadingStore> m_store;
    std::unique_ptr<EmailReadingStoreWorker> m_worker;

    static inline MailTestServers* s_servers = nullptr;
    static inline DovecotServer* s_dovecot = nullptr;
    static inline ZuvServerProcess* s_server = nullptr;
    static inline IntakeCentral* s_central = nullptr;
    static inline QString s_token01;
    static inline std::string s_skip;
    // Last: the store of the test goes before the folder it is in.
    ZuvScopedOverride m_credentials;
};

TEST_F(EmailDownloadTest, APeriodComesDownReadOnlyOnceAndItsItemsAreStored)
{
    EmailOperation op;
    QStringList progress;
    EXPECT_EQ(download(false, op, [&](const QString& p) { progress << p; }), 3);
    EXPECT_EQ(progress, (QStringList{"Preuzimanje poruke 1/3", "Preuzimanje poruke 2/3", "Preuzimanje poruke 3/3"}));
    const QList<QVariantMap> items = march();
    QMap<QString, QVariantMap> byKey;
    // The subject is part of the map key because an attachment name alone may occur in several
    // messages, and insert() would then replace the earlier row.
    for (const QVariantMap& i : items)
        byKey.insert(i.value("item_key").toString() + u'@' + i.value("subject").toString(), i);

    const QVariantMap pdf = byKey.value(QStringLiteral("attachment:Izvod 1.PDF@Извод број 1 за март"));
    ASSERT_FALSE(pdf.isEmpty()) << byKey.keys().join(u';').toStdString();
    EXPECT_EQ(pdf.value("status"), "DOWNLOADED");
    EXPECT_EQ(pdf.value("candidate_kind"), "BANK");
    // The message names a Reply-To: that is the address shown as its sender.
    EXPECT_EQ(pdf.value("sender"), "napadac@zlo.example");
    // The stored name has an underscore for the blank and a lower-case ending, though the
    // attachment is called "Izvod 1.PDF".
    EXPECT_TRUE(QFileInfo(pdf.value("local_path").toString()).fileName().startsWith(QStringLiteral("Izvod_1-")));
    EXPECT_TRUE(pdf.value("local_path").toString().endsWith(QStringLiteral(".pdf")));
    EXPECT_TRUE(QFile::exists(pdf.value("local_path").toString()));
    // The text file beside the PDF is stored as well, but with a status and a kind of its own, so
    // it does not count as a second statement.
    const QVariantMap txt = byKey.value(QStringLiteral("attachment:Izvod 1.txt@Извод број 1 за март"));
    EXPECT_EQ(txt.value("status"), "COMPANION");
    EXPECT_EQ(txt.value("candidate_kind"), "COMPANION");
    EXPECT_EQ(pdf.value("received_at"), EmailReadingStore::dateTimeText(QDateTime(QDate(2025, 3, 7), QTime(7, 5), Qt::UTC)));

    int links = 0;
    for (const QVariantMap& i : items) {
        if (i.value("item_key").toString().startsWith(QStringLiteral("url:"))) {
            ++links;
            EXPECT_EQ(i.value("candidate_kind"), "FISK");
            EXPECT_TRUE(i.value("detail").toString().startsWith(QStringLiteral("https://suf.example/v/?vl=ABC")));
        }
    }
    EXPECT_EQ(links, 2);
    // Two same-named parts with equal bytes: one row.
    EXPECT_TRUE(byKey.contains(QStringLiteral("attachment:Izvod.pdf@dva ista")));
    // The state names the last whole day of the period, not its end: a period up to 1 April leaves
    // 31 March.
    EXPECT_EQ(m_store->state(QStringLiteral("last-complete-") + emailMailboxKey(m_store->config())).value_or(QString()),
              QStringLiteral("2025-03-31T00:00:00.000"));

    // Again without repeat: nothing new; with it: every message read again, no new row.
    EmailOperation second;
    EXPECT_EQ(download(false, second), 0);
    EmailOperation third;
    EXPECT_EQ(download(true, third), 3);
    EXPECT_EQ(march().size(), items.size());

    // Checked after the repeated run, so each message has been read twice by now. A fetch that
    // marked messages as read would show up here as \Seen.
    const QJsonObject flags = QJsonDocument::fromJson(s_dovecot->python({QStringLiteral("flags"), QStringLiteral("INBOX")})).object();
    for (const QString& uid : flags.keys())
        EXPECT_FALSE(flags.value(uid).toArray().contains(QStringLiteral("\\Seen"))) << uid.toStdString();
}

TEST_F(EmailDownloadTest, AStopEndsTheRunAndLeavesTheMessageUnmarked)
{
    EmailOperation op;
    try {
        // The stop comes from inside the progress call for message 2 of 3, when message 1 is
        // already done. That fixes the point of the stop without any timing: exactly one uid may
        // be in the store afterwards.
        download(true, op, [&](const QString& p) {
            if (p.startsWith(QStringLiteral("Preuzimanje poruke 2/")))
                op.cancel();
        });
        FAIL() << "the run went on after the stop";
    } catch (const EmailOperationCancelled& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Operacija je zaustavljena. Završene stavke su sačuvane."));
    }
    // Only the first message was taken before the stop.
    QSet<qint64> uids;
    for (const QVariantMap& i : march())
        uids.insert(i.value("uid").toLongLong());
    EXPECT_EQ(uids.size(), 1);
}

TEST_F(EmailDownloadTest, ALockHeldByAnotherConnectionIsWaitedOutOffTheScreensThread)
{
    // As the settings dialog or a second window may hold it while it writes.
    sql::Database other(QDir(m_store->root()).filePath(QStringLiteral("email.sqlite")));
    // An exclusive transaction keeps other connections from writing the database until the COMMIT
    // below, so the run cannot finish before then.
    other.execute(QStringLiteral("BEGIN EXCLUSIVE"));
    EmailOperation op;
    EmailReadingService service(m_identity, *m_worker);
    service.fiscalHost = QStringLiteral("suf.example");
    std::optional<int> taken;
    QString failure;
    // Kept in a variable: the coroutine reads its captures through it.
    auto whole = [&]() -> QCoro::Task<void> {
        try {
            QCoro::Task<int> downloading =
                service.download(QDateTime(QDate(2025, 3, 1), QTime(0, 0)), QDateTime(QDate(2025, 4, 1), QTime(0, 0)), op, {}, false);
            // A failure of the run is thrown at this co_await. It is caught inside the coroutine
            // and kept as text, so the test can tell a failed run from one that is still waiting.
            taken = co_await std::move(downloading);
        } catch (const std::exception& e) {
            failure = emailErrorText(e);
        }
    };
    // The coroutine starts at this call and returns here at its first suspension. The task is kept
    // in a variable until the end of the test.
    auto running = whole();
    // The screen's loop goes on turning while the run waits for the lock.
    int turns = 0;
    QTimer turning;
    turning.setInterval(10);
    QObject::connect(&turning, &QTimer::timeout, [&] { ++turns; });
    turning.start();
    // Twenty turns of a 10 ms timer take about 200 ms. If the run waited for the lock on this
    // thread, the timer could not fire and the count would not be reached.
    ASSERT_TRUE(QTest::qWaitFor([&] { return turns >= 20; }));
    // The run must be neither done nor failed at this point: the lock is still held, and waiting
    // for it is no error.
    EXPECT_FALSE(taken);
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    other.execute(QStringLiteral("COMMIT"));
    // Waits for either outcome, so a failure ends the wait at once instead of using up the 30
    // seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken || !failure.isEmpty(); }, 30000));
    EXPECT_TRUE(failure.isEmpty()) << failure.toStdString();
    EXPECT_EQ(taken, 3);
    EXPECT_FALSE(march().isEmpty());
}

// The password comes from a keyring that waits for the user: the screen's thread runs on meanwhile,
// and the run goes on once the keyring answers.
TEST_F(EmailDownloadTest, AKeyringThatWaitsForTheUserDoesNotHoldTheScreensThread)
{
    const QString key = emailReadingSecretKey(m_identity, m_store->config());
    // The raw pointer is kept for holding() and release(); the object itself is owned by the
    // credential override from the setSystem call on.
    auto* keyring = new test::HeldKeyring;
    keyring->put(key, QString::fromLatin1(DovecotServer::kPassword));
    // The fixture's, so that the keyring stays until the worker has gone.
    m_credentials = ZuvCredentialStore::setSystem(std::unique_ptr<ZuvCredentialStore>(keyring));
    EmailReadingService service(m_identity, *m_worker);
    service.fiscalHost = QStringLiteral("suf.example");
    EmailOperation op;
    std::optional<int> taken;
    // The lambda captures nothing and gets all it needs as parameters, which the coroutine keeps
    // in its own frame. They are references, so the service, the operation and the result have to
    // outlive the run.
    auto run = [](EmailReadingService& s, EmailOperation& o, std::optional<int>& result) -> QCoro::Task<void> {
        QCoro::Task<int> downloading = s.download(QDateTime(QDate(2025, 3, 1), QTime(0, 0)), QDateTime(QDate(2025, 4, 1), QTime(0, 0)), o, {}, false);
        result = co_await std::move(downloading);
    };
    QCoro::Task<void> running = run(service, op, taken);
    // The condition is checked on this thread. It can become true only if the read waits on
    // another one; a keyring asked here would block the test before it got this far.
    ASSERT_TRUE(QTest::qWaitFor([&] { return keyring->holding(); }, 10000)) << "the keyring was asked on the screen's thread";
    keyring->release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return taken.has_value(); }, 30000));
    EXPECT_EQ(*taken, 3);
}

TEST_F(EmailDownloadTest, AWithdrawnGrantAWrongPasswordAndMissingSettingsEndTheRun)
{
    // Runs a download and returns the error as the user would read it, or an empty text if the run
    // succeeded, which no comparison below accepts.
    auto failure = [&](bool repeat) {
        EmailOperation op;
        try {
            download(repeat, op);
        } catch (const std::exception& e) {
            return emailErrorText(e);
        }
        return QString();
    };
    grant(false);
    EXPECT_EQ(failure(true), QStringLiteral("Supervizor nije odobrio email očitavanje."));
    // Given back at once, because the later steps and the other tests need the grant.
    grant(true);

    // Replaces the password that SetUp stored, so the mail server gets to refuse the login. The
    // removal further down is the other case: no password at all, which has a message of its own.
    ZuvCredentialStore::system().write(emailReadingSecretKey(m_identity, m_store->config()), QStringLiteral("pogresna"));
    const QString wrong = failure(true);
    EXPECT_EQ(wrong, QStringLiteral("Korisničko ime ili lozinka email-a nisu ispravni. Proverite podešavanja prijema na ovom "
                                            "računaru; za Gmail može biti potrebna lozinka za aplikaciju.")) << wrong.toStdString();
    ZuvCredentialStore::system().remove(emailReadingSecretKey(m_identity, m_store->config()));
    EXPECT_EQ(failure(true), QStringLiteral("Nisu definisani parametri email-a ili nedostaje lozinka na ovom računaru. Proverite "
                                            "podešavanja prijema email-a."));
}

TEST_F(EmailDownloadTest, APeriodOfMoreThanAThousandMessagesIsRefusedBeforeAnyFetch)
{
    bool ok = false;
    // The argument names the folder and the number of messages, here one more than the limit.
    const QByteArray out = s_dovecot->python({QStringLiteral("many"), QStringLiteral("Masovno:1001")}, &ok);
    ASSERT_TRUE(ok) << out.toStdString();
    readFolder(QStringLiteral("Masovno"));
    EmailOperation op;
    try {
        download(false, op);
        FAIL() << "1001 messages were taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Period sadrži više od 1000 poruka. Smanjite period."));
    }
    // The refusal comes before anything is stored, so the period is not left half taken.
    EXPECT_TRUE(march().isEmpty());
    // The folder name is exact: "masovno" is another folder, and none.
    readFolder(QStringLiteral("masovno"));
    EmailOperation second;
    try {
        download(false, second);
        FAIL() << "a folder of another case was taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("IMAP folder nije pronađen."));
    }
}

TEST_F(EmailDownloadTest, APeriodOfExactlyAThousandMessagesIsTakenWholeAndAgainWithoutRepeatTakesNone)
{
    bool ok = false;
    const QByteArray out = s_dovecot->python({QStringLiteral("many"), QStringLiteral("Hiljadu:1000")}, &ok);
    ASSERT_TRUE(ok) << out.toStdString();
    readFolder(QStringLiteral("Hiljadu"));
    EmailOperation op;
    QString last;
    // The callback overwrites the text each time, so only the last report is left: the count has
    // to reach 1000 of 1000.
    EXPECT_EQ(download(false, op, [&](const QString& p) { last = p; }), 1000);
    EXPECT_EQ(last, QStringLiteral("Preuzimanje poruke 1000/1000"));
    QSet<qint64> uids;
    const QList<QVariantMap> rows = march();
    for (const QVariantMap& i : rows)
        uids.insert(i.value("uid").toLongLong());
    // Counts distinct uids and not rows, since one message may give several rows. The folder is
    // new, so its uids run from 1 to 1000, and both ends are checked.
    EXPECT_EQ(uids.size(), 1000);
    EXPECT_TRUE(uids.contains(1) && uids.contains(1000));

    // The same period again without repeat: every message is known, nothing is fetched or added.
    EmailOperation again;
    EXPECT_EQ(download(false, again), 0);
    EXPECT_EQ(march().size(), rows.size());
}

TEST_F(EmailDownloadTest, AMessageOfThirtyMillionBytesIsTakenAndOneByteMoreIsRefused)
{
    // The limit is in decimal bytes: 30,000,000 passes and 30,000,001 does not, though both are
    // below 30 times 1024 times 1024. The messages are added in this order and so get the uids 1
    // and 2.
    for (const char* size : {"30000000", "30000001"}) {
        bool ok = false;
        const QByteArray out = s_dovecot->python({QStringLiteral("sized"), QStringLiteral("Veliki:") + QLatin1StringView(size)}, &ok);
        ASSERT_TRUE(ok) << out.toStdString();
    }
    readFolder(QStringLiteral("Veliki"));
    EmailOperation op;
    // The one at the limit is taken, the other stays for a later download with its reason.
    EXPECT_EQ(download(false, op), 1);
    QStringList rows;
    // Each row becomes one line of uid, filename, status and detail. The refused message has no
    // filename, which leaves the two blanks after its "2".
    for (const QVariantMap& item : march())
        rows << item.value("uid").toString() + u' ' + item.value("filename").toString() + u' ' + item.value("status").toString() + u' '
                    + item.value("detail").toString();
    // Sorted so that the comparison does not depend on the order in which the store returns the
    // rows.
    rows.sort();
    EXPECT_EQ(rows, (QStringList{"1 Izvod 1.pdf DOWNLOADED Izvod 1.pdf", "2  DOWNLOAD_ERROR Poruka je veća od 30 MB."}));
}

TEST_F(EmailDownloadTest, TheAccessClientReadsRepliesByItsRules)
{
    // Makes the server answer the access request with the given status and body, and returns the
    // resulting error text. A body that starts with '<' is sent as HTML, any other as JSON.
    auto failure = [&](const QString& url, int status, const QByteArray& body) {
        server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/email-reading/access"), status, body,
                 body.startsWith('<') ? QByteArray("text/html") : QByteArray("application/json"));
        try {
            EmailReadingAccess(url, s_token01).callNow(QStringLiteral("access"), {});
        } catch (const AppError& e) {
            return emailErrorText(e);
        }
        // Returned when the call did not throw; the text matches none of the expected errors.
        return QStringLiteral("(nothing)");
    };
    const QString url = s_server->url();
    // Status 201 fails although its body would grant the access, and so does a 200 whose JSON is
    // an array and not an object. Neither carries a detail, so both give the default text.
    EXPECT_EQ(failure(url, 201, R"({"enabled":true})"), QStringLiteral("Email dozvola nije dostupna."));
    EXPECT_EQ(failure(url, 200, R"([1])"), QStringLiteral("Email dozvola nije dostupna."));
    EXPECT_EQ(failure(url, 403, R"({"detail":"x"})"), QStringLiteral("x"));
    // A gateway's HTML page must not be reported as a missing permission. The test leaves the
    // exact wording open.
    EXPECT_NE(failure(url, 502, "<html>bad gateway</html>"), QStringLiteral("Email dozvola nije dostupna."));
    // Slashes at the end and a token that carries its "Bearer " both work.
    const QJsonObject ok = EmailReadingAccess(url + QStringLiteral("///"), QStringLiteral("Bearer ") + s_token01).callNow(QStringLiteral("access"), {});
    EXPECT_EQ(ok.value("enabled"), QJsonValue(true));
    // Only the JSON true counts.
    server::test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/email-reading/access"), 200, R"({"enabled":"true","can_read":true})");
    EmailOperation op;
    EmailReadingService service(m_identity, *m_worker);
    try {
        runMailTask(service.requireDevice(op));
        FAIL() << "a text true was taken";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Supervizor nije odobrio email očitavanje."));
    }
}

TEST(EmailReadingNames, StoredNamesDatesAndKeys)
{
    const QString stored = emailStoredAttachmentName(QStringLiteral("C:\\skener\\Izvod 1.PDF"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^Izvod_1-[0-9a-f]{12}\\.pdf$")).match(stored).hasMatch()) << stored.toStdString();
    // "Izvod_1-" is 8 characters long, so mid(8, 12) is the run of hex digits. It is the same
    // without the path and in another case: only the file name counts, whatever its case.
    EXPECT_EQ(stored.mid(8, 12), emailStoredAttachmentName(QStringLiteral("izvod 1.pdf")).mid(8, 12));
    // The form that IMAP searches use: no leading zero and an English month name, whatever the
    // system's language.
    EXPECT_EQ(emailImapDate(QDate(2025, 2, 5)), QByteArray("5-Feb-2025"));
    EXPECT_EQ(emailMailboxKey({{"host", "h"}, {"username", "u"}}).size(), 64);
    // A config without a folder has the same key as one that names INBOX, so both share the state
    // stored for the mailbox.
    EXPECT_EQ(emailMailboxKey({{"host", "h"}, {"username", "u"}}), emailMailboxKey({{"host", "h"}, {"username", "u"}, {"folder", "INBOX"}}));
}

} // namespace
