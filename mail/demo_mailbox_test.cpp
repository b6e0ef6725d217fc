// The demo's mailbox (mail/demo/demo_mailbox.py) in a real Dovecot, downloaded and checked against
// a real zuv_server with the demo firm: every kind of row the intake list shows comes out of it.
#include "mail/email_messages.h"
#include "mail/email_operation.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/mail_test_processing.h"
#include "mail/mail_test_servers.h"

#include "platform/zuv_credential_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

#include <gtest/gtest.h>

#include <algorithm>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// The suite shares one central server and one filled Dovecot, while each test gets its own store,
// session and credentials. A setup step that fails leaves its reason in s_skip.
class DemoMailboxTest : public IntakeProcessingSuite
{
protected:
    static void SetUpTestSuite()
    {
        // Operator 01 takes statements (F) and the shop's sales (R) like the demo's main operator.
        startCentral();
        // Each step needs the one before it, so setup ends at the first failure and s_skip keeps
        // that reason.
        if (!s_skip.empty())
            return;
        s_certs = new MailCertificates;
        if (!s_certs->ok()) {
            s_skip = "openssl could not make the test certificates";
            return;
        }
        // Trust has to be in place before the client opens its TLS connection to Dovecot, whose
        // certificate comes from the same set.
        s_certs->trust();
        s_dovecot = new DovecotServer(*s_certs);
        if (!s_dovecot->ok()) {
            s_skip = s_dovecot->error().toStdString();
            return;
        }
        // The date is passed in instead of being read from the clock: the periods and statement
        // numbers below are fixed and would not match mail dated from today.
        QProcess fill;
        fill.start(QStringLiteral("python3"), {sourceFile(QStringLiteral("mail/demo/demo_mailbox.py")), QString::number(s_dovecot->port()),
                                               s_certs->path("ca.pem"), QString::fromLatin1(DovecotServer::kUser),
                                               QString::fromLatin1(DovecotServer::kPassword), QStringLiteral("2026-05-20")});
        // The wait also returns false when python3 cannot be started, and the exit code is looked
        // at only after the script has ended.
        if (!fill.waitForFinished(60000) || fill.exitCode() != 0)
            s_skip = "demo_mailbox.py failed: " + fill.readAllStandardError().toStdString();
    }
    static void TearDownTestSuite()
    {
        // Dovecot was built on s_certs, so it goes first, and the CA bundle is withdrawn before
        // its certificates are deleted. After a setup that stopped early some pointers are still
        // null, which delete accepts.
        delete s_dovecot;
        server::HttpClient::setExtraCaBundle({});
        delete s_certs;
        s_dovecot = nullptr;
        s_certs = nullptr;
        stopCentral();
    }
    void SetUp() override
    {
        IntakeProcessingSuite::SetUp();
        // A skip in the base SetUp leaves only that function. Without this check the code below
        // would go on with a store and a session that may not exist.
        if (IsSkipped())
            return;
        // Credentials go to a file in the test's own directory instead of the system's store. This
        // must come before the password is written below.
        m_credentials = ZuvCredentialStore::setSystem(std::make_unique<ZuvFileCredentialStore>(m_dir.filePath(QStringLiteral("credentials.json"))));
        m_session = session();
        // The reading account without its password, which is kept apart in the credential store.
        const QJsonObject config{{"host", "127.0.0.1"}, {"username", DovecotServer::kUser}, {"port", s_dovecot->port()},
                                 {"folder", "INBOX"}, {"bank", true}, {"fiscal", true}, {"tls", true}};
        m_store->saveConfig(config);
        const EmailReadingIdentity identity{m_session.masterServerUrl, m_session.userId, m_session.operId, m_session.bearerToken(),
                                            m_session.deviceId};
        // The key is derived from the identity and the config together, so both must be the values
        // the reading service will work with; with another folder or user, for example, the
        // password might not be found.
        ZuvCredentialStore::system().write(emailReadingSecretKey(identity, config), QString::fromLatin1(DovecotServer::kPassword));
    }
    void TearDown() override
    {
        IntakeProcessingSuite::TearDown();
    }

    // The bounds are the same as those of the downloads below, from 15 April to midnight at the
    // start of 21 May, so what was downloaded and what is listed can be compared.
    QList<QVariantMap> period()
    {
        return m_store->items(QStringLiteral("2026-04-15T00:00:00.000"), QStringLiteral("2026-05-21T00:00:00.000"));
    }

    AppSession m_session;

    static inline MailCertificates* s_certs = nullptr;
    static inline DovecotServer* s_dovecot = nullptr;
    ZuvScopedOverride m_credentials;
};

// Downloads the period, processes the statement files one by one, then reads the rows again and
// compares them by message subject and by file. A repeated download at the end must change
// nothing.
TEST_F(DemoMailboxTest, TheMonthsMailGivesStatementsTheirRepeatADifferingPairAnInvoiceADataFileTheShopsSalesReceiptsAndOtherMail)
{
    EmailOperation op;
    EmailReadingService service(m_session, *m_worker);
    // 14 is the number of messages, one for each subject checked below; their rows come to 21, as
    // a statement brings a PDF and an XML.
    EXPECT_EQ(runMailTask(service.download(QDateTime(QDate(2026, 4, 15), QTime(0, 0)), QDateTime(QDate(2026, 5, 21), QTime(0, 0)), op, {}, false)),
              14);

    // Checked as the intake's check takes them: statements first, receipts last. Receipt links are
    // read from the state's verification site, which a test does not reach: they stay downloaded.
    QList<QVariantMap> items = period();
    // The stable sort keeps this reversed order within each rank. The order matters for statement
    // 133, which came twice: the original is expected in the container and the repeat as the
    // duplicate.
    std::reverse(items.begin(), items.end());
    std::stable_sort(items.begin(), items.end(), [](const QVariantMap& a, const QVariantMap& b) {
        // There are only two ranks: BANK goes first, and everything else follows in the order it
        // had.
        const auto rank = [](const QVariantMap& item) { return item.value("candidate_kind").toString() == u"BANK" ? 0 : 1; };
        return rank(a) < rank(b);
    });
    for (const QVariantMap& item : items) {
        const QString kind = item.value("candidate_kind").toString();
        if (QStringList{"BANK", "BANK_DATA", "COMPANION"}.contains(kind)) {
            EmailReadingService checking(m_session, *m_worker);
            runMailTask(checking.process(item.value("id").toLongLong(), op));
        }
    }

    QMap<QString, QString> statuses; // subject → "file status" of each row, sorted, joined by "; "
    QMap<QString, QString> messageStatus;
    // Read anew, because the rows in items still carry the statuses from before processing.
    QList<QVariantMap> rows = period();
    for (QVariantMap& row : rows)
        row.insert("business_year", emailBusinessYear(row, QStringLiteral("2026")));
    for (const QVariantMap& message : emailMessages(rows)) {
        messageStatus.insert(message.value("subject").toString(), message.value("status").toString());
        QStringList files;
        // A row without a file name gives text that starts with a blank, which is why the message
        // without an attachment is expected as " UNRECOGNIZED".
        for (const QVariant& child : message.value("children").toList())
            files.append(child.toMap().value("filename").toString() + u' ' + child.toMap().value("status").toString());
        // Sorting makes the joined text independent of the order of the children, so the PDF
        // always stands before the XML of the same name.
        files.sort();
        statuses.insert(message.value("subject").toString(), files.join(QStringLiteral("; ")));
    }
    const QString account = QStringLiteral("160-0000600000123-92");
    // The statements of 22 and 29 April and of 6 and 13 May (numbered by the day of the year).
    for (const char* number : {"112", "119", "126", "133"}) {
        // Number 112, for example, is 22 April 2026: 31 + 28 + 31 + 22 days.
        const QString subject = QStringLiteral("Izvod broj %1 za račun %2").arg(QLatin1StringView(number), account);
        EXPECT_EQ(statuses.value(subject).toStdString(), QStringLiteral("Izvod %1.pdf CONTAINER; Izvod %1.xml COMPANION").arg(QLatin1StringView(number)).toStdString())
            << subject.toStdString() << " among " << statuses.keys().join(u';').toStdString();
        // The message takes the status of its PDF; the COMPANION status of the XML beside it does
        // not show.
        EXPECT_EQ(messageStatus.value(subject), "CONTAINER");
    }
    // The repeat has the same file names under another subject, and only its PDF is marked as the
    // duplicate.
    EXPECT_EQ(statuses.value("Ponovljeno slanje: izvod broj 133").toStdString(), "Izvod 133.pdf DUPLICATE; Izvod 133.xml COMPANION");
    EXPECT_EQ(statuses.value(QStringLiteral("Izvod broj 138 za račun ") + account).toStdString(), "Izvod 138.pdf FAILED; Izvod 138.xml COMPANION");
    EXPECT_EQ(messageStatus.value(QStringLiteral("Izvod broj 138 za račun ") + account), "FAILED");
    EXPECT_EQ(statuses.value("Faktura 17/2026").toStdString(), "Faktura_17.pdf FAILED; Faktura_17.xml COMPANION");
    // The same kind of bank data that is a companion beside its PDF fails when it arrives alone.
    EXPECT_EQ(statuses.value("Podaci izvoda 129").toStdString(), "podaci_129.xml FAILED");
    EXPECT_EQ(messageStatus.value("Podaci izvoda 129"), "FAILED");
    EXPECT_EQ(statuses.value("Izvoz fiskalnih računa sa poreskog portala").toStdString(), "fiskalni_racuni.xml CONTAINER");
    EXPECT_EQ(statuses.value("Fiskalni račun").toStdString(), "Fiskalni link DOWNLOADED");
    EXPECT_EQ(statuses.value("Račun za servis").toStdString(), "Fiskalni link DOWNLOADED");
    EXPECT_EQ(statuses.value("Refundacija").toStdString(), "Fiskalni link DOWNLOADED");
    EXPECT_EQ(statuses.value("Skenirana otpremnica").toStdString(), "otpremnica.png UNRECOGNIZED");
    EXPECT_EQ(statuses.value("Sastanak u četvrtak").toStdString(), " UNRECOGNIZED");

    // What the list says of each kind: the statement into the demo firm and its year, the shop's
    // sales staged there for RI-ZUZ with their six receipts, the data file's known firm.
    for (const QVariantMap& row : rows) {
        const QString file = row.value("filename").toString();
        if (file == u"Izvod 112.pdf") {
            EXPECT_EQ(row.value("kind"), "BANK");
            EXPECT_EQ(row.value("firm_id").toString(), ZuvServerProcess::demoFirmId());
            EXPECT_EQ(row.value("business_year"), "2026 (u kontejneru)");
            EXPECT_EQ(row.value("detail"), QStringLiteral("Izvod 112 · ") + account);
        } else if (file == u"fiskalni_racuni.xml") {
            EXPECT_EQ(row.value("kind"), "RIZUZ");
            EXPECT_EQ(row.value("firm_id").toString(), ZuvServerProcess::demoFirmId());
            EXPECT_EQ(row.value("detail"), "Fiskalna prodaja: 6 računa. Otvorite RI-ZUZ u kontejneru za povezivanje kasa i pripremu robnih dokumenata.");
            // The staged document is JSON text inside the row; text that does not parse would give
            // an empty object and fail both checks below.
            const QJsonObject staged = QJsonDocument::fromJson(row.value("document_json").toString().toUtf8()).object();
            EXPECT_EQ(staged.value("year").toString(), "2026");
            EXPECT_EQ(staged.value("pib").toString(), "101234569");
        } else if (file == u"Izvod 138.pdf") {
            // The bank's XML does not confirm the PDF: nothing is imported, the statement wants attention.
            EXPECT_EQ(row.value("detail"), "Stanja/promet iz pratećeg fajla nisu potvrđeni u PDF-u.");
            // Statement 138 and the invoice both end as FAILED; this flag is what tells a
            // statement needing attention from a file that never was one.
            EXPECT_EQ(row.value("is_document").toInt(), 1);
        } else if (file == u"Faktura_17.pdf") {
            // An invoice is no statement: it fails without counting as one.
            EXPECT_EQ(row.value("is_document").toInt(), 0);
            EXPECT_FALSE(row.value("detail").toString().isEmpty());
        } else if (file == u"podaci_129.xml") {
            EXPECT_EQ(row.value("detail"), "Nedostaje pripadajući PDF izvoda.");
            // The firm is recognised from the data file itself, even though processing failed for
            // lack of the PDF.
            EXPECT_EQ(row.value("firm_id").toString(), ZuvServerProcess::demoFirmId());
        } else if (file == u"Fiskalni link") {
            // Only the start of the link is compared, as the rest differs from receipt to receipt.
            EXPECT_TRUE(row.value("detail").toString().startsWith(QStringLiteral("https://suf.purs.gov.rs/v/?vl=p"))) << row.value("detail").toString().toStdString();
        }
    }

    // A second download of the same period brings nothing new.
    EmailReadingService again(m_session, *m_worker);
    // A new service object is used, so the messages must be recognised from what is stored, not
    // from anything the first object remembered.
    EXPECT_EQ(runMailTask(again.download(QDateTime(QDate(2026, 4, 15), QTime(0, 0)), QDateTime(QDate(2026, 5, 21), QTime(0, 0)), op, {}, false)), 0);
    EXPECT_EQ(period().size(), rows.size());
}

} // namespace
