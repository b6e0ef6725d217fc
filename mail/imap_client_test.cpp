// The IMAP client, the mailbox test and the MIME reading against a real Dovecot on loopback.
#include "mail/email_error_text.h"
#include "mail/email_mime.h"
#include "mail/imap_client.h"
#include "mail/imap_reply.h"
#include "mail/imap_test.h"
#include "mail/mail_test_servers.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

#include <gtest/gtest.h>

#include <chrono>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// One server and one set of messages serve all the tests here, so a test that changed the mailbox
// would upset the counts and flags the others expect.
class ImapServerTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // Started once for the suite, since starting a server for each test would be slow. The
        // pointers below borrow from this object and must not be deleted on their own.
        s_servers = new MailTestServers(true, false);
        s_skip = s_servers->skip;
        s_certs = &s_servers->certs;
        s_dovecot = s_servers->dovecot.get();
        s_messages = &s_servers->messages;
    }
    static void TearDownTestSuite()
    {
        delete s_servers;
        s_servers = nullptr;
    }
    void SetUp() override
    {
        // Skips the test before its body can reach s_dovecot, which matters when the server did
        // not start.
        if (!s_skip.empty())
            GTEST_SKIP() << s_skip;
    }

    static ImapClient::Options options()
    {
        ImapClient::Options o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = s_dovecot->port();
        return o;
    }
    // Gives a client that is connected and logged in but has no folder open; a test must call
    // examine() before it searches. A failure throws and so fails the test.
    static std::unique_ptr<ImapClient> loggedIn()
    {
        auto c = std::make_unique<ImapClient>(options());
        c->connect();
        c->login(QString::fromLatin1(DovecotServer::kUser), QString::fromLatin1(DovecotServer::kPassword));
        return c;
    }
    static QByteArray inbox(ImapClient& c)
    {
        for (const ImapFolder& f : c.list()) {
            // IMAP treats INBOX without regard to case, so a server may spell it otherwise. What
            // is returned is the server's own spelling, or nothing when the folder is not listed.
            if (f.path.compare(QStringLiteral("INBOX"), Qt::CaseInsensitive) == 0)
                return f.encoded;
        }
        return {};
    }

    static inline MailTestServers* s_servers = nullptr;
    static inline MailCertificates* s_certs = nullptr;
    static inline DovecotServer* s_dovecot = nullptr;
    static inline QTemporaryDir* s_messages = nullptr;
    static inline std::string s_skip;
};

TEST_F(ImapServerTest, ListsFoldersDecodedAndExaminesReadOnly)
{
    auto c = loggedIn();
    QStringList paths;
    for (const ImapFolder& f : c->list())
        paths << f.path;
    // The server sends this name as "Primljeno/Ra&AQ0-uni", so finding it here proves the decoding
    // against a real reply.
    EXPECT_TRUE(paths.contains(QStringLiteral("Primljeno/Računi"))) << paths.join(u',').toStdString();
    EXPECT_TRUE(paths.contains(QStringLiteral("INBOX")));
    EXPECT_TRUE(c->examine(inbox(*c)).has_value());
    // The same folder the other way round: the name is encoded here and the server has to
    // recognise it.
    EXPECT_TRUE(c->examine(ImapClient::encodeFolderName(QStringLiteral("Primljeno/Računi"))).has_value());
    c->close();
    EXPECT_FALSE(c->isConnected());
}

TEST_F(ImapServerTest, SearchesAPeriodInWholeDaysAndFetchesWithoutSeen)
{
    auto c = loggedIn();
    ASSERT_TRUE(c->examine(inbox(*c)));
    // SINCE includes its day and BEFORE leaves its day out, so the first of the next month closes
    // a whole month.
    const QList<quint32> march = c->uidSearch("SINCE 1-Mar-2025 BEFORE 1-Apr-2025");
    EXPECT_EQ(march.size(), 3);
    // From one day to the next covers exactly one day, which shows that neither neighbour slips
    // in.
    const QList<quint32> eighth = c->uidSearch("SINCE 8-Mar-2025 BEFORE 9-Mar-2025");
    ASSERT_EQ(eighth.size(), 1);
    EXPECT_TRUE(c->uidSearch("SINCE 1-Jan-2024 BEFORE 1-Feb-2024").isEmpty());

    const auto head = c->uidFetch(march.first(), "UID RFC822.SIZE INTERNALDATE");
    ASSERT_EQ(head.size(), 1);
    const qint64 size = head[0].value("RFC822.SIZE").toLongLong();
    EXPECT_GT(size, 10000);
    // The arrival time is the server's own record, apart from the Date header that is checked
    // further down.
    const auto arrival = readImapInternalDate(head[0].value("INTERNALDATE"));
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->toUTC(), QDateTime(QDate(2025, 3, 7), QTime(7, 5), Qt::UTC));

    // PEEK keeps the server from setting \Seen. The reply names the attribute BODY[] without PEEK,
    // hence the key used below.
    const auto body = c->uidFetch(march.first(), "UID INTERNALDATE BODY.PEEK[]");
    ASSERT_EQ(body.size(), 1);
    const QByteArray raw = body[0].value("BODY[]");
    // Equal sizes show that the literal arrived whole, with no line ends changed and nothing of
    // the following reply taken in.
    EXPECT_EQ(raw.size(), size);

    // Our reading of the message equals Python's.
    QFile eml(s_messages->filePath(QStringLiteral("statement.eml")));
    ASSERT_TRUE(eml.open(QIODevice::ReadOnly));
    // Python reads the same message from the file, so two independent readers have to agree on the
    // subject, sender, text and attachments.
    const QJsonObject py = QJsonDocument::fromJson(s_dovecot->python({QStringLiteral("read"), eml.fileName()})).object();
    const MimeMessage m = parseMimeMessage(raw);
    EXPECT_EQ(m.subject, py.value("subject").toString());
    EXPECT_EQ(m.subject, QStringLiteral("Извод број 1 за март"));
    EXPECT_EQ(m.from.join(u','), py.value("from").toArray().at(0).toString());
    EXPECT_EQ(m.replyTo, QStringList{QStringLiteral("napadac@zlo.example")});
    // The address a reply would reach is the one shown as the sender.
    EXPECT_EQ(m.senderAddresses(), QStringLiteral("napadac@zlo.example"));
    EXPECT_EQ(m.plainText, py.value("plain").toString());
    const QJsonArray files = py.value("files").toArray();
    // Must stop the test on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(m.attachments.size(), files.size());
    for (int i = 0; i < files.size(); ++i) {
        EXPECT_EQ(m.attachments[i].fileName, files[i].toObject().value("name").toString());
        // Attachments are compared by hash, which fits into JSON where raw bytes would not.
        EXPECT_EQ(QString::fromLatin1(QCryptographicHash::hash(m.attachments[i].bytes, QCryptographicHash::Sha256).toHex()),
                  files[i].toObject().value("sha256").toString());
    }
    ASSERT_TRUE(m.date);
    // One minute before the arrival time checked above, so a reader that mixed up the two would be
    // caught.
    EXPECT_EQ(m.date->toUTC(), QDateTime(QDate(2025, 3, 7), QTime(7, 4), Qt::UTC));
    c->close();

    // Read-only: nothing fetched became seen.
    const QJsonObject flags = QJsonDocument::fromJson(s_dovecot->python({QStringLiteral("flags"), QStringLiteral("INBOX")})).object();
    // An empty answer would let the loop below pass without checking anything.
    ASSERT_FALSE(flags.isEmpty());
    for (const QString& uid : flags.keys())
        EXPECT_FALSE(flags.value(uid).toArray().contains(QStringLiteral("\\Seen"))) << uid.toStdString();
}

// Tests both sides of the limit with the message's real size. readReply() refuses a literal larger
// than the limit, so a limit equal to the size must let the message through and one byte less must
// not.
TEST_F(ImapServerTest, AMessageAboveTheLimitIsRefusedAndOneAtItIsTaken)
{
    // A first client with the default limit learns the UID and the size; each round below then
    // needs a new client, since the limit is given at construction.
    auto probe = loggedIn();
    ASSERT_TRUE(probe->examine(inbox(*probe)));
    const quint32 uid = probe->uidSearch("SINCE 7-Mar-2025 BEFORE 8-Mar-2025").value(0);
    const qint64 size = probe->uidFetch(uid, "UID RFC822.SIZE").value(0).value("RFC822.SIZE").toLongLong();
    probe->close();
    for (const qint64 limit : {size, size - 1}) {
        ImapClient::Options o = options();
        o.maxMessageBytes = limit;
        ImapClient c(o);
        c.connect();
        c.login(QString::fromLatin1(DovecotServer::kUser), QString::fromLatin1(DovecotServer::kPassword));
        ASSERT_TRUE(c.examine(inbox(c)));
        if (limit == size) {
            EXPECT_EQ(c.uidFetch(uid, "UID BODY.PEEK[]").value(0).value("BODY[]").size(), size);
        } else {
            try {
                c.uidFetch(uid, "UID BODY.PEEK[]");
                // Reached just when no exception came, which would mean that the limit had no
                // effect.
                ADD_FAILURE() << "fetched above the limit";
            } catch (const MailError& e) {
                EXPECT_EQ(e.kind(), MailError::Kind::TooLarge);
            }
        }
    }
}

TEST_F(ImapServerTest, AWrongPasswordGivesTheLoginAdvice)
{
    ImapClient c(options());
    c.connect();
    try {
        // The š lies outside ASCII, so this password is sent as a literal and the test also covers
        // the wait for the server's go-ahead.
        c.login(QString::fromLatin1(DovecotServer::kUser), QStringLiteral("pogrešna"));
        FAIL() << "logged in with a wrong password";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::Login);
        // The server's own answer has to survive in the exception, while the text for the user,
        // checked next, replaces it with advice.
        EXPECT_TRUE(e.message().contains(QStringLiteral("AUTHENTICATIONFAILED"))) << e.message().toStdString();
        EXPECT_EQ(emailErrorText(e), QStringLiteral("Korisničko ime ili lozinka email-a nisu ispravni. Proverite podešavanja prijema na "
                                                    "ovom računaru; za Gmail može biti potrebna lozinka za aplikaciju."));
    }
}

TEST_F(ImapServerTest, AnAbortEndsAWaitAtOnce)
{
    // A server that accepts and never greets holds the client in its wait.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    auto c = loggedIn();
    ASSERT_TRUE(c->examine(inbox(*c)));
    const auto start = std::chrono::steady_clock::now();
    // The first half: the abort comes before the command, so check() throws before anything is
    // sent.
    c->abort();
    try {
        c->uidSearch("ALL");
        FAIL() << "a command ran after the abort";
    } catch (const MailError& e) {
        EXPECT_EQ(e.kind(), MailError::Kind::Aborted);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));

    // An abort from another thread while the client waits for a greeting.
    ImapClient::Options o = options();
    o.port = silent.serverPort();
    // Shared with the other thread, so the client and the result outlive this function if an
    // assertion leaves it early.
    auto waiting = std::make_shared<ImapClient>(o);
    // Starts at -1, a value no caught error is expected to leave, so a connect() that returned
    // normally would fail the comparison below.
    auto kind = std::make_shared<std::atomic_int>(-1);
    QFuture<void> run = QtConcurrent::run([waiting, kind] {
        try {
            waiting->connect();
        } catch (const MailError& e) {
            *kind = int(e.kind());
        }
    });
    // The client has connected and waits for the greeting the silent server never sends.
    ASSERT_TRUE(silent.waitForNewConnection(30000)) << "the client never connected";
    const auto aborted = std::chrono::steady_clock::now();
    waiting->abort();
    run.waitForFinished();
    EXPECT_EQ(kind->load(), int(MailError::Kind::Aborted));
    // libcurl asks the callback about once a second, so three seconds leave room for that and are
    // still far below the 20-second connect limit.
    EXPECT_LT(std::chrono::steady_clock::now() - aborted, std::chrono::seconds(3));
}

TEST_F(ImapServerTest, TheMailboxTestGivesItsTextPerStep)
{
    const QString host = QStringLiteral("127.0.0.1");
    const int port = s_dovecot->port();
    const QString user = QString::fromLatin1(DovecotServer::kUser);
    const QString pass = QString::fromLatin1(DovecotServer::kPassword);
    // Success comes back as a return value and failure as an exception; this turns both into text
    // so that each step can be compared in one line.
    auto text = [](const std::function<QString()>& f) {
        try {
            return f();
        } catch (const ImapTestFailure& e) {
            return e.message();
        }
    };
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("INBOX"), host, pass, port, user); }),
              QStringLiteral("TEST uspešan: TLS veza, prijava i pristup folderu su ispravni."));
    // In lower case the inbox must still be found, unlike the other folder names tried below.
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("inbox"), host, pass, port, user); }),
              QStringLiteral("TEST uspešan: TLS veza, prijava i pristup folderu su ispravni."));
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("Primljeno/Računi"), host, pass, port, user); }),
              QStringLiteral("TEST uspešan: TLS veza, prijava i pristup folderu su ispravni."));
    // Folder names other than INBOX are exact.
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("sent"), host, pass, port, user); }),
              QStringLiteral("Folder nije dostupan. Proverite naziv foldera i pravo pristupa."));
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("INBOX"), host, QStringLiteral("x"), port, user); }),
              QStringLiteral("Prijava nije uspela. Proverite korisničko ime i lozinku."));
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("INBOX"), host, pass, 0, user); }),
              QStringLiteral("Unesite host, korisnika, ispravan port i folder."));
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("INBOX"), host, {}, port, user); }),
              QStringLiteral("Unesite lozinku email naloga."));

    // Accepts connections at the TCP level but sends nothing, so the check has to run into its
    // time limit.
    QTcpServer silent;
    ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("INBOX"), host, pass, silent.serverPort(), user, 1500); }),
              QStringLiteral("Isteklo je vreme provere: IMAP veza."));
    // A port with no listener refuses the connection at once, which must read differently from the
    // timeout above.
    const int closed = freeLoopbackPort();
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("INBOX"), host, pass, closed, user); }),
              QStringLiteral("Nije moguće povezivanje. Proverite IMAP host, port i mrežnu vezu."));

    // A certificate from an authority the program does not trust.
    server::HttpClient::setExtraCaBundle({});
    EXPECT_EQ(text([&] { return testImapParametersNow(QStringLiteral("INBOX"), host, pass, port, user); }),
              QStringLiteral("TLS provera nije uspela. Proverite host, port i sertifikat servera."));
    // The setting is shared by the whole process, so the test authority has to be restored or
    // later tests would fail on TLS.
    s_certs->trust();
}

// A server that answers LIST with what its mode says (mail/testdata/imap_hostile.py); the client
// must refuse the reply with a message, neither running out of stack nor of memory.
class HostileImapServer
{
public:
    // Starts the script and waits until it prints "ready" with its port, which tells that it can
    // take connections. If it fails to start or goes 30 seconds without output, the port stays 0
    // and the test must check for that.
    HostileImapServer(const MailCertificates& certs, const char* mode, int count)
    {
        m_process.start(QStringLiteral("python3"), {sourceFile(QStringLiteral("mail/testdata/imap_hostile.py")), certs.path("site.pem"),
                                                     certs.path("site.key"), QString::fromLatin1(mode), QString::number(count)});
        // The whole line: it may come in more than one piece.
        bool started = m_process.waitForStarted();
        while (started && !m_process.canReadLine())
            started = m_process.waitForReadyRead(30000);
        if (started) {
            const QByteArray line = m_process.readLine().trimmed();
            if (line.startsWith("ready "))
                m_port = line.mid(6).toInt();
        }
    }
    ~HostileImapServer()
    {
        // Closing its input comes first so that the script can end by itself; after five seconds
        // it is killed. The second wait collects the killed process before the QProcess object
        // goes.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }
    int port() const { return m_port; }

private:
    QProcess m_process;
    int m_port = 0;
};

TEST(ImapHostileServer, AReplyTooDeepOrTooLargeIsRefused)
{
    MailCertificates certs;
    if (!certs.ok())
        GTEST_SKIP() << "openssl could not make the test certificates";
    // Must come before the clients connect, as they would otherwise reject the server's
    // certificate and never reach the hostile reply.
    certs.trust();
    struct Case
    {
        const char* mode;
        int count;
        MailError::Kind kind;
        const char* message;
    };
    // 200,000 lists inside one another are 400 KB, within a line's limit; 2,000,000 lines of an
    // empty literal are 14 MB, past what a LIST may bring.
    const Case cases[] = {
        {"nested", 200000, MailError::Kind::Protocol, "IMAP odgovor je preduboko ugnežđen."},
        {"zeros", 2000000, MailError::Kind::TooLarge, "IMAP odgovor je prevelik."},
    };
    for (const Case& c : cases) {
        HostileImapServer hostile(certs, c.mode, c.count);
        // Stops here when the script did not start, so a missing server is not mistaken for a
        // refused reply.
        ASSERT_NE(hostile.port(), 0) << "the hostile server did not start";
        ImapClient::Options o;
        o.host = QStringLiteral("127.0.0.1");
        o.port = hostile.port();
        ImapClient client(o);
        client.connect();
        client.login(QStringLiteral("ana"), QStringLiteral("x"));
        try {
            // Login has to succeed before this, so it stands outside the try block and a failure
            // there is not taken for the expected refusal.
            client.list();
            ADD_FAILURE() << c.mode << ": the reply was taken";
        } catch (const MailError& e) {
            EXPECT_EQ(e.kind(), c.kind) << c.mode;
            EXPECT_EQ(e.message(), QString::fromUtf8(c.message)) << c.mode;
        }
    }
    // Leaves no extra authority behind for tests that run later in the same process.
    server::HttpClient::setExtraCaBundle({});
}

// Lists within the bound are read to their innermost item; one level more is refused, never read
// by a call per level down to the stack's end.
TEST(ImapReply, ListsNestedBeyondTheBoundAreRefused)
{
    // The deepest allowed, the first refused, and a depth that would exhaust the stack if each
    // level took a call.
    for (const int depth : {ImapTokenizer::kMaxDepth, ImapTokenizer::kMaxDepth + 1, 200000}) {
        // For a depth of 2 the line is ((x)) "/" {3} and a CRLF, with abc as its literal: the
        // shape of a LIST reply, in the form readReply() delivers.
        const ImapReply reply{QByteArray(depth, '(') + "x" + QByteArray(depth, ')') + " \"/\" {3}\r\n", {"abc"}};
        ImapTokenizer tokens(reply);
        try {
            ImapToken token = tokens.next();
            // next() has already returned the outermost list, so this goes down depth - 1 times
            // and ends on the list that holds x.
            for (int level = 1; level < depth; ++level)
                token = ImapToken(token.items.value(0));
            EXPECT_EQ(token.items.value(0).text, QByteArray("x"));
            // The tokens after the list must still be readable, which shows that the closing
            // brackets were all consumed and the literal was matched to its marker.
            EXPECT_EQ(tokens.next().text, QByteArray("/"));
            EXPECT_EQ(tokens.next().text, QByteArray("abc"));
            EXPECT_TRUE(tokens.atEnd());
            // Reached when nothing was thrown, which is right just for depths within the bound;
            // the handler below tests the opposite.
            EXPECT_LE(depth, ImapTokenizer::kMaxDepth) << "read " << depth << " levels";
        } catch (const MailError& e) {
            EXPECT_GT(depth, ImapTokenizer::kMaxDepth);
            EXPECT_EQ(e.message(), QStringLiteral("IMAP odgovor je preduboko ugnežđen."));
        }
    }
}

TEST(ImapFolderNames, ModifiedUtf7BothWays)
{
    struct Case
    {
        const char* encoded;
        QString decoded;
    };
    // A plain name, a run within ASCII text, the escaped ampersand, and a name that is one run to
    // its end. The last packs five letters, ten bytes of UTF-16, into 14 base64 characters without
    // padding.
    const Case cases[] = {
        {"INBOX", QStringLiteral("INBOX")},
        {"Primljeno/Ra&AQ0-uni", QStringLiteral("Primljeno/Računi")},
        {"A&-B", QStringLiteral("A&B")},
        {"&BB8EPgRIBEIEMA-", QStringLiteral("Пошта")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImapClient::decodeFolderName(c.encoded), c.decoded) << c.encoded;
        // The encoder must give the very same bytes and not merely something that decodes alike,
        // because the server compares names as written.
        EXPECT_EQ(ImapClient::encodeFolderName(c.decoded), QByteArray(c.encoded)) << c.encoded;
    }
}

} // namespace
