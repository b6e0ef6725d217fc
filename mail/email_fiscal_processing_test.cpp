// Receipt links and fiscal-sales exports from mail against the real zuv_server and a stand-in of
// the verification site: a receipt saved into the buyer's firm, one held for review and accepted,
// the refusals of a decision, a link off the site, an export staged and its refusals.

#include "app/local_db/local_db.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "mail/email_error_text.h"
#include "mail/email_fiscal_links.h"
#include "mail/email_operation.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/mail_test_processing.h"
#include "mail/mail_test_servers.h"
#include "testing/fisk_verification_site.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

// A receipt page as the verification site shows it, with the buyer and the date given.
QString receiptPage(const QString& pfr, const QString& buyer, const QString& day)
{
    // The day goes in as yyyyMMdd, the form emailReceiptMoment reads from datum. The time is fixed
    // at 09:30:00, which the acceptance test finds again in original_date.
    return QStringLiteral("<!DOCTYPE html><html><body><table>"
                          "<tr><td><span id=\"invoiceNumberLabel\">%1</span></td></tr>"
                          "<tr><td><span id=\"id_kupca\">%2</span></td></tr>"
                          "<tr><td><span id=\"fpib\">108200006</span></td></tr>"
                          "<tr><td><span id=\"fnaziv\">Agro Bačka d.o.o.</span></td></tr>"
                          "<tr><td><span id=\"tip\">PP</span></td></tr>"
                          "<tr><td><span id=\"za_uplatu\">990.00</span></td></tr>"
                          "<tr><td><span id=\"datum\">%3</span></td></tr>"
                          "<tr><td><span id=\"vreme\">09:30:00</span></td></tr>"
                          "</table></body></html>")
        .arg(pfr, buyer, day);
}

// The central server and the site are started once for the whole suite, so no test may count on a
// server without receipts; the receipt numbers saved by different tests do not overlap.
class EmailFiscalProcessingTest : public IntakeProcessingSuite
{
protected:
    static void SetUpTestSuite()
    {
        startCentral();
        if (!s_skip.empty())
            return;
        // Built on the central server's data directory, so it can only come after startCentral has
        // succeeded. On an early return above, s_site stays null, which the teardown's delete
        // accepts.
        s_site = new FiskVerificationSite(s_central->server.dataDir());
        if (!s_site->ok()) {
            s_skip = "verification site did not start: " + s_site->error().toStdString();
            return;
        }
        // Receipts are saved with the open firm's local database open.
        AppSession s = session();
        s.hasYearDatabase = true;
        // Whatever database and schemas were open before go first. The firm's schema has to be
        // remembered before initForSession runs, and each future is waited for so that the steps
        // do not overlap.
        LocalDb::instance().close().waitForFinished();
        LocalDb::instance().clearServerSchemas();
        QFile ini(sourceDir() + QStringLiteral("/appserver/resources/BASE_SQL.INI"));
        if (ini.open(QIODevice::ReadOnly))
            LocalDb::instance().rememberServerSchema(s.firmId(), QString::fromUtf8(ini.readAll()));
        LocalDb::instance().initForSession(s).waitForFinished();
    }
    static void TearDownTestSuite()
    {
        // Taken down in the reverse order of the start: the local database, then the site that
        // uses the server's data directory, then the server.
        LocalDb::instance().close().waitForFinished();
        delete s_site;
        s_site = nullptr;
        stopCentral();
    }

    // A receipt link as the download leaves it: its link file and its item.
    qint64 link(qint64 uid, const QString& url)
    {
        // The uid stands for the mail message: items made with the same uid, such as 80 further
        // down, belong together. It is also part of the name, so these items are called "Fiskalni
        // link 80" and never plain "Fiskalni link".
        return item(uid, QStringLiteral("Fiskalni link %1").arg(uid), QStringLiteral("FISK"),
                    write(QStringLiteral("%1/fiscal-link.url").arg(uid), url.toUtf8()));
    }

    // Without a decision this is the automatic run; with one it is the user's answer to a receipt
    // held for review. Each call builds a new service, so only what the store and the servers hold
    // carries over from one call to the next.
    void process(qint64 id, const AppSession& s = session(), std::optional<EmailReadingService::FiscalDecision> decision = std::nullopt)
    {
        EmailOperation op;
        EmailReadingService service(s, *m_worker);
        service.fiscalHost = s_site->host();
        // op and service are locals that the task refers to, so it has to be run to its end before
        // they go out of scope.
        runMailTask(service.process(id, op, {}, decision));
    }
    // Text that is not a JSON object gives an empty object, so a check on a missing field fails
    // normally instead of breaking the test.
    static QJsonObject json(const QVariant& text) { return QJsonDocument::fromJson(text.toString().toUtf8()).object(); }

    static inline FiskVerificationSite* s_site = nullptr;
};

TEST_F(EmailFiscalProcessingTest, AReceiptOfTheFirmIsSavedOnceAndASecondSaveKeepsTheServersRefusal)
{
    const qint64 receipt = link(1, s_site->link(QStringLiteral("pp-demo")));
    process(receipt);
    const QVariantMap done = row(receipt);
    // The checks that follow read fields of a finished receipt, so the test stops here if it was
    // not saved and prints the reason kept on the item.
    ASSERT_EQ(done.value("status"), "CONTAINER") << done.value("detail").toString().toStdString();
    EXPECT_EQ(done.value("detail"), "Fiskalni račun AB12CD34-AB12CD34-3101 • PIB/ID kupca: 10:101234569 • Godina prijema: 2026");
    EXPECT_EQ(done.value("firm_id"), ZuvServerProcess::demoFirmId());
    EXPECT_EQ(done.value("kind"), "FISK");
    EXPECT_EQ(done.value("document_number"), "AB12CD34-AB12CD34-3101");
    EXPECT_EQ(done.value("fiscal_type"), "PROMET PRODAJA");
    const QJsonObject data = json(done.value("document_json"));
    // Compares the whole object, so an additional key in email_target fails as well as a wrong
    // value.
    EXPECT_EQ(data.value("email_target").toObject(), (QJsonObject{{"firm_id", ZuvServerProcess::demoFirmId()}, {"year", "2026"}, {"confirmed", true}}));
    // The buyer "10:101234569" is split at the colon: id holds the type code, pib the nine digits.
    EXPECT_EQ(data.value("id"), "10");
    EXPECT_EQ(data.value("pib"), "101234569");
    // The page is kept for the preview and beside the handed-off receipt.
    EXPECT_TRUE(done.value("preview_path").toString().contains(QStringLiteral("/fiscal-cache/")));
    EXPECT_TRUE(QFileInfo::exists(done.value("preview_path").toString()));
    // The path is made of the kind, the firm and the posting year; the page and its data lie there
    // under the receipt number.
    const QDir kept(QDir(m_store->root()).filePath(QStringLiteral("FISK/%1/2026").arg(ZuvServerProcess::demoFirmId())));
    EXPECT_TRUE(kept.exists(QStringLiteral("AB12CD34-AB12CD34-3101.html")));
    EXPECT_TRUE(kept.exists(QStringLiteral("AB12CD34-AB12CD34-3101.json")));
    // This buyer has no JBKJS and the receipt needed no acceptance, so both of those parts are
    // left out of the line.
    EXPECT_EQ(emailFiscalContext(done), "ID kupca: 10:101234569 • PIB: 101234569 • Datum računa: 05.03.2026.");

    // The same receipt in another message: the server holds it already.
    const qint64 again = link(2, s_site->link(QStringLiteral("pp-demo")));
    process(again);
    EXPECT_EQ(row(again).value("status"), "FAILED");
    // Looks only for the telling words of the refusal and prints the whole detail when they are
    // missing.
    EXPECT_TRUE(row(again).value("detail").toString().contains(QStringLiteral("je već sačuvan"))) << row(again).value("detail").toString().toStdString();
}

TEST_F(EmailFiscalProcessingTest, AReceiptOfAnotherYearWaitsForReviewAndIsSavedOnlyAsAccepted)
{
    // The buyer is the demo firm and only the date is out of place: 30.12.2025 against the
    // business year 2026. The year alone is therefore what holds the receipt back.
    ASSERT_TRUE(s_site->setPage(QStringLiteral("prosla"), receiptPage(QStringLiteral("PR12AB34-PR12AB34-5001"), QStringLiteral("10:101234569"),
                                                                         QStringLiteral("20251230"))));
    const qint64 receipt = link(10, s_site->link(QStringLiteral("prosla")));
    process(receipt);
    QVariantMap held = row(receipt);
    ASSERT_EQ(held.value("status"), "REVIEW") << held.value("detail").toString().toStdString();
    EXPECT_EQ(held.value("detail"), "Datum računa 30.12.2025. je van tekuće poslovne godine 2026.");
    // The firm is known from the PIB even while the receipt waits, so the review has one to offer.
    EXPECT_EQ(held.value("firm_id"), ZuvServerProcess::demoFirmId());

    struct Refusal
    {
        EmailReadingService::FiscalDecision decision;
        QString detail;
    };
    // Each row breaks one condition: not accepted, a firm that doesn't fit the buyer, and a year
    // other than the current one. The last is refused although 2025 is the receipt's own year.
    const Refusal refusals[] = {
        {{false, ZuvServerProcess::demoFirmId(), "2026"}, "Račun nije prihvaćen."},
        {{true, "00777", "2026"}, "Izabrana firma nema pravo upisa ili ne odgovara PIB-u kupca: 10:101234569."},
        {{true, ZuvServerProcess::demoFirmId(), "2025"}, "Prihvatanje je dozvoljeno samo u tekuću poslovnu godinu 2026."},
    };
    // The same item goes through all the refusals and is FAILED after each; the acceptance further
    // down shows that a failed item can still be decided again.
    for (const Refusal& r : refusals) {
        process(receipt, session(), r.decision);
        EXPECT_EQ(row(receipt).value("status"), "FAILED");
        EXPECT_EQ(row(receipt).value("detail"), r.detail);
    }
    // A refused decision must not leave an acceptance in the store; the same key is expected to
    // exist once the receipt is accepted.
    EXPECT_FALSE(m_store->state(QStringLiteral("fiscal_acceptance:%1").arg(receipt)));

    process(receipt, session(), EmailReadingService::FiscalDecision{true, ZuvServerProcess::demoFirmId(), "2026"});
    const QVariantMap done = row(receipt);
    ASSERT_EQ(done.value("status"), "CONTAINER") << done.value("detail").toString().toStdString();
    // The acceptance records the chosen firm and posting year beside the original buyer and date,
    // so the 2025 date is not overwritten by posting into 2026.
    const QJsonObject acceptance = json(done.value("document_json")).value("email_acceptance").toObject();
    EXPECT_EQ(acceptance.value("firm_id"), ZuvServerProcess::demoFirmId());
    EXPECT_EQ(acceptance.value("posting_year"), "2026");
    EXPECT_EQ(acceptance.value("original_buyer_id"), "10:101234569");
    EXPECT_EQ(acceptance.value("operator_id"), "01");
    // Checks up to the seconds and leaves open what follows them, such as milliseconds or a zone.
    EXPECT_TRUE(acceptance.value("original_date").toString().startsWith(QStringLiteral("2025-12-30T09:30:00")));
    EXPECT_TRUE(m_store->state(QStringLiteral("fiscal_acceptance:%1").arg(receipt)));
    // endsWith, because emailFiscalContext adds the acceptance as its last part.
    EXPECT_TRUE(emailFiscalContext(done).endsWith(QStringLiteral(" • Prihvaćeno za firmu %1, godinu 2026").arg(ZuvServerProcess::demoFirmId())));
}

TEST_F(EmailFiscalProcessingTest, BuyerProblemsAndLinksOffTheSiteGiveTheirTexts)
{
    struct Case
    {
        const char* page;
        QString buyer;
        const char* status;
        QString detail;
        QString firm;
    };
    // The first three rows have an unusable identity: a JBKJS of four digits instead of five, no
    // buyer, and type 11, which is not accepted even with nine digits. They keep the demo firm.
    // The last buyer is a proper PIB with no firm behind it, so its firm stays empty.
    const Case cases[] = {
        {"jbkjs4", "12:101234569:1234", "REVIEW", "Neispravan JBKJS „1234“; PIB: 101234569.", ZuvServerProcess::demoFirmId()},
        {"bez-kupca", "", "REVIEW", "Nedostaje identifikacija kupca — nema PIB-a.", ZuvServerProcess::demoFirmId()},
        {"tip11", "11:101234569", "REVIEW", "Identifikacija kupca „11:101234569“ nije PIB od 9 cifara.", ZuvServerProcess::demoFirmId()},
        {"strani", "10:105555557", "REVIEW", "PIB kupca: 105555557. Nema dostupne firme sa tim PIB-om i pravom upisa.", ""},
    };
    qint64 uid = 20;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        // Gives the endings 601 to 604, a new receipt for each row, so that no row can meet the
        // receipt of another.
        const QString pfr = QStringLiteral("TS12AB34-TS12AB34-60%1").arg(++n);
        // A page without the buyer's line has no buyer at all.
        QString page = receiptPage(pfr, c.buyer, QStringLiteral("20260310"));
        // The removed text must equal the row in receiptPage letter for letter. If the two drift
        // apart nothing is removed, and the case runs with an empty buyer field instead of none.
        if (c.buyer.isEmpty())
            page.remove(QStringLiteral("<tr><td><span id=\"id_kupca\"></span></td></tr>"));
        ASSERT_TRUE(s_site->setPage(QString::fromLatin1(c.page), page));
        const qint64 id = link(uid++, s_site->link(QString::fromLatin1(c.page)));
        process(id);
        EXPECT_EQ(row(id).value("status"), c.status);
        EXPECT_EQ(row(id).value("detail"), c.detail);
        EXPECT_EQ(row(id).value("firm_id").toString(), c.firm);
    }

    // Same machine and a plausible path, but port 1 is not the site's, so the link is refused as
    // not belonging to it.
    const qint64 elsewhere = link(40, QStringLiteral("https://127.0.0.1:1/v/?vl=pp-demo"));
    process(elsewhere);
    EXPECT_EQ(row(elsewhere).value("status"), "FAILED");
    EXPECT_EQ(row(elsewhere).value("detail"), "Neispravan fiskalni link.");

    // The site has no such receipt: the server's text stays on the item, nothing is cached.
    const qint64 missing = link(41, s_site->link(QStringLiteral("nema-ga")));
    process(missing);
    EXPECT_EQ(row(missing).value("status"), "FAILED");
    EXPECT_EQ(row(missing).value("detail"), "Stranica ne sadrži podatke fiskalnog računa.");
    // Each cached page should have its data file beside it; equal counts show that the failed
    // receipt left no half of a pair behind.
    EXPECT_EQ(QDir(QDir(m_store->root()).filePath("fiscal-cache")).entryList({"*.json"}).size(),
              QDir(QDir(m_store->root()).filePath("fiscal-cache")).entryList({"*.html"}).size());

    // With the fiscal switch off a receipt is left as it came.
    m_store->saveConfig(QJsonObject{{"host", "127.0.0.1"}, {"bank", true}, {"fiscal", false}});
    const qint64 off = link(42, s_site->link(QStringLiteral("pp-demo-2")));
    process(off);
    EXPECT_EQ(row(off).value("status"), "DOWNLOADED");
}

TEST_F(EmailFiscalProcessingTest, AFiscalSalesExportIsStagedForTheSellersFirmAndItsRefusalsStayOnTheItem)
{
    using zuv::testing::ReceiptSpec;
    // The hour is written with one digit, "7:05:09", so the export reader has to take that form
    // too. The second receipt differs only in its number, which keeps both with one seller and in
    // one year.
    ReceiptSpec first;
    first.pfr = QStringLiteral("RZ12AB34-RZ12AB34-101");
    first.tin = QStringLiteral("101234569");
    first.time = QStringLiteral("05.03.2026. 7:05:09");
    ReceiptSpec second = first;
    second.pfr = QStringLiteral("RZ12AB34-RZ12AB34-102");
    const QString xml = zuv::testing::exportXml({first, second});
    // Also a data file beside a statement is read as an export first.
    const qint64 staged = item(50, "rizuz.xml", "BANK_DATA", write("50/rizuz.xml", xml.toUtf8()));
    process(staged);
    const QVariantMap done = row(staged);
    ASSERT_EQ(done.value("status"), "CONTAINER") << done.value("detail").toString().toStdString();
    EXPECT_EQ(done.value("detail"), "Fiskalna prodaja: 2 računa. Otvorite RI-ZUZ u kontejneru za povezivanje kasa i pripremu robnih dokumenata.");
    EXPECT_EQ(done.value("kind"), "RIZUZ");
    EXPECT_EQ(done.value("candidate_kind"), "RIZUZ");
    EXPECT_EQ(done.value("fiscal_type"), "Fiskalna prodaja — XML");
    EXPECT_EQ(done.value("firm_id"), ZuvServerProcess::demoFirmId());
    // The rest of the number is made during staging and can't be known here; the last check of
    // this part ties it to the id in the stored document.
    EXPECT_TRUE(done.value("document_number").toString().startsWith(QStringLiteral("staged-")));
    const QJsonObject document = json(done.value("document_json"));
    EXPECT_EQ(document.value("year"), "2026");
    EXPECT_EQ(document.value("pib"), "101234569");
    EXPECT_EQ(document.value("count").toInt(), 2);
    EXPECT_EQ(document.value("id"), done.value("document_number").toString());

    // A second seller's PIB in the same export is enough to refuse all of it. The other export
    // holds nothing but a copy, and ends in the business-year refusal even though its date lies in
    // 2026.
    ReceiptSpec foreign = first;
    foreign.tin = QStringLiteral("108200006");
    foreign.pfr = QStringLiteral("RZ12AB34-RZ12AB34-103");
    ReceiptSpec copy = first;
    copy.invoiceType = QStringLiteral("Copy");
    struct Case
    {
        const char* name;
        QString xml;
        QString detail;
    };
    const Case cases[] = {
        {"dva.xml", zuv::testing::exportXml({first, foreign}), "XML fiskalne prodaje sadrži više PIB-ova prodavca."},
        {"kopije.xml", zuv::testing::exportXml({copy}), "XML fiskalne prodaje mora pripadati jednoj poslovnoj godini."},
    };
    qint64 uid = 51;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Goes in as OTHER. The kind is RIZUZ afterwards even though the import failed, so
        // recognising an export does not depend on its being accepted.
        const qint64 id = item(uid, c.name, "OTHER", write(QStringLiteral("%1/%2").arg(uid).arg(c.name), c.xml.toUtf8()));
        ++uid;
        process(id);
        EXPECT_EQ(row(id).value("status"), "FAILED");
        EXPECT_EQ(row(id).value("detail").toString(), c.detail);
        EXPECT_EQ(row(id).value("kind").toString(), "RIZUZ");
    }

    // With the fiscal switch off the export is left alone, and not tried as a statement.
    m_store->saveConfig(QJsonObject{{"host", "127.0.0.1"}, {"bank", true}, {"fiscal", false}});
    const qint64 off = item(60, "rizuz2.xml", "BANK_DATA", write("60/rizuz2.xml", xml.toUtf8()));
    process(off);
    // Bank reading is still switched on in this configuration, so an untouched item really shows
    // that the export was not passed on to it.
    EXPECT_EQ(row(off).value("status"), "DOWNLOADED");
}

TEST_F(EmailFiscalProcessingTest, LinksInATextAttachmentBecomeItemsAndOnlyTheNewOnesAreProcessed)
{
    ASSERT_TRUE(s_site->setPage(QStringLiteral("iz-teksta"), receiptPage(QStringLiteral("TX12AB34-TX12AB34-7001"), QStringLiteral("10:101234569"),
                                                                            QStringLiteral("20260310"))));
    const QString known = s_site->link(QStringLiteral("pp-demo-3"));
    const QString fresh = s_site->link(QStringLiteral("iz-teksta"));
    // The message had the first link already, from its own text.
    const qint64 had = link(80, known);
    {
        // Gives the item the key by which a link is known within its message: "url:" and the
        // SHA-256 of the link in hex. The hash covers the exact text, so one different character
        // would make it a new link.
        m_store->database().execute(QStringLiteral("UPDATE mail_items SET item_key = ? WHERE id = ?"),
                                    {QStringLiteral("url:") + QString::fromLatin1(QCryptographicHash::hash(known.toUtf8(), QCryptographicHash::Sha256).toHex()),
                                     had});
    }
    // The links are followed directly by ";" and ")." to show that sentence punctuation does not
    // become part of them. With it, the first would have another hash and no longer count as
    // known.
    const qint64 note = item(80, "racuni.txt", "BANK_DATA",
                             write("80/racuni.txt", (QStringLiteral("Računi: ") + known + QStringLiteral("; i ") + fresh + QStringLiteral(").")).toUtf8()));
    process(note);
    // The text itself is no statement and ends as such, yet its links have been taken out. The
    // link known before is not touched and keeps its status.
    EXPECT_EQ(row(note).value("status").toString(), "UNRECOGNIZED");
    EXPECT_EQ(row(had).value("status").toString(), "DOWNLOADED");
    QStringList links;
    // An exact comparison, so only items created from the attachment are counted; the earlier one
    // is named "Fiskalni link 80".
    for (const QVariantMap& r : m_store->messageItems("mb", "9", 80))
        if (r.value("filename").toString() == u"Fiskalni link")
            links << r.value("document_number").toString() + u':' + r.value("status").toString();
    EXPECT_EQ(links, (QStringList{QStringLiteral("TX12AB34-TX12AB34-7001:CONTAINER")})) << links.join(u',').toStdString();

    // A text beside a recognised statement PDF of its name is the statement's: no link is taken.
    const qint64 pdf = item(81, "Izvod 5.pdf", "BANK", write("81/izvod_5.pdf", "%PDF"));
    m_store->result(pdf, QStringLiteral("CONTAINER"), QStringLiteral("Izvod 5"), {{"kind", "BANK"}, {"recognized", 1}});
    // Carries a link that was good enough to become an item in message 80, so its absence here can
    // only come from the statement with the same base name.
    const qint64 beside = item(81, "Izvod 5.txt", "BANK_DATA", write("81/izvod_5.txt", fresh.toUtf8()));
    process(beside);
    for (const QVariantMap& r : m_store->messageItems("mb", "9", 81))
        EXPECT_NE(r.value("filename").toString(), "Fiskalni link");
}

// The verification site of mail/testdata/fiscal_site.py: redirects, sizes, statuses, a stall.
class FetchSite
{
public:
    // Starts the script with the certificate and key of the running site and waits for a line such
    // as "ready 4711". If the start fails or the line never comes, the port stays 0, which the
    // tests check before going on.
    explicit FetchSite(FiskVerificationSite& site)
    {
        m_process.start(QStringLiteral("python3"), {sourceDir() + QStringLiteral("/mail/testdata/fiscal_site.py"), site.certificate(), site.key(),
                                                    QString::number(site.server().port())});
        if (!m_process.waitForStarted(10000))
            return;
        // Counts rounds of at most 100 ms, 150 of them, so the wait ends after about 15 seconds at
        // the latest.
        for (int waited = 0; waited < 15000 && !m_process.canReadLine(); waited += 100)
            m_process.waitForReadyRead(100);
        const QString line = QString::fromUtf8(m_process.readLine()).trimmed();
        if (line.startsWith(QStringLiteral("ready ")))
            m_port = line.mid(6).toInt();
    }
    ~FetchSite()
    {
        // Closing the input tells the script to end. It is killed if it is still there after three
        // seconds, and the last wait collects it so that the QProcess is not destroyed while
        // running.
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
        m_process.waitForFinished(3000);
    }
    int port() const { return m_port; }
    QString host() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // The path has to begin with a slash, because the host part ends in the port number.
    QString link(const QString& path) const { return QStringLiteral("https://%1%2").arg(host(), path); }

private:
    QProcess m_process;
    int m_port = 0;
};

TEST_F(EmailFiscalProcessingTest, TheReceiptPageIsFetchedOnlyFromTheSiteWithinItsLimits)
{
    FetchSite fetch(*s_site);
    ASSERT_GT(fetch.port(), 0) << "fiscal_site.py did not start";
    EmailReadingService service(session(), *m_worker);
    service.fiscalHost = fetch.host();
    // Shortens the allowed pause to 1.5 seconds so that the /slow row reaches its time-out
    // quickly.
    service.fiscalPauseMs = 1500;
    const auto outcome = [&](const QString& path) {
        EmailOperation op;
        // Turns both endings, a page or an exception, into one string for the table. The coroutine
        // reads its captures from the lambda object, so that object is a named local which
        // outlives the run, not a temporary.
        auto attempt = [&]() -> QCoro::Task<QString> {
            try {
                const QString page = co_await service.fetchFiscalHtml(fetch.link(path), op);
                co_return QStringLiteral("ok:%1").arg(page.size());
            } catch (const std::exception& e) {
                // Goes through emailErrorText, so the /slow row expects the line a user sees; the
                // service's own texts in the other rows come through unchanged.
                co_return emailErrorText(e);
            }
        };
        return runMailTask(attempt());
    };
    struct Case
    {
        const char* path;
        QString outcome;
    };
    // The limits are tested from both sides: three redirects pass and four do not, 10000000 passes
    // and 10000001 does not.
    const Case cases[] = {
        {"/hop/3", "ok:17"},
        {"/hop/4", "Previše preusmeravanja fiskalnog linka."},
        {"/away", "Neispravan fiskalni link."},
        {"/nowhere", "Neispravno preusmeravanje fiskalnog linka."},
        {"/size/10000000", "ok:10000000"},
        {"/size/10000001", "Fiskalni odgovor je prevelik."},
        {"/status/500", "Fiskalni sajt je vratio HTTP 500."},
        {"/bad-utf8", "Stranica fiskalnog računa nije ispravan UTF-8 tekst."},
        {"/slow", "Server nije odgovorio na vreme. Proverite vezu i pokušajte ponovo."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(outcome(QString::fromLatin1(c.path)), c.outcome) << c.path;
}

TEST_F(EmailFiscalProcessingTest, AStopDuringTheFetchEndsTheRunAtOnceAndLeavesTheItem)
{
    FetchSite fetch(*s_site);
    ASSERT_GT(fetch.port(), 0) << "fiscal_site.py did not start";
    // The link and fiscalHost both name the stalling site, so the run gets past the address check
    // and is waiting for the page when the stop arrives.
    const qint64 id = link(70, fetch.link(QStringLiteral("/slow")));
    EmailOperation op;
    EmailReadingService service(session(), *m_worker);
    service.fiscalHost = fetch.host();
    // op is the timer's context object, so the timer can't fire into an operation that is already
    // gone. It runs from the event loop while runMailTask waits.
    QTimer::singleShot(300, &op, [&op] { op.cancel(); });
    QElapsedTimer clock;
    clock.start();
    // A stop leaves process as an exception and is not written to the item as a failure, so the
    // receipt can be processed again later.
    EXPECT_THROW(runMailTask(service.process(id, op)), EmailOperationCancelled);
    // A wide bound that only tells an immediate end from waiting out the stall.
    EXPECT_LT(clock.elapsed(), 10000);
    EXPECT_EQ(row(id).value("status").toString(), "DOWNLOADED");
}

} // namespace

// A PIB or JBKJS is exactly its digits: a line break after them is no PIB.
TEST(EmailFiscalBuyer, APibOrJbkjsWithATrailingLineBreakIsRefused)
{
    // isPib and problem are separate columns because they can both be true: in the last row the
    // PIB is good and only the JBKJS, with its line break, is refused.
    const struct
    {
        const char* pib;
        const char* jbkjs;
        bool isPib;
        bool problem;
    } cases[] = {
        {"101234567", "", true, false},
        {"101234567\n", "", false, true},
        {"101234567", "12345", true, false},
        {"101234567", "12345\n", true, true},
    };
    for (const auto& c : cases) {
        FiscalBuyerIdentity identity;
        // Must not be empty, or emailBuyerProblem would stop at the missing identity before
        // looking at the digits. The type code is left unset, which counts as untyped and is
        // allowed.
        identity.raw = QString::fromLatin1(c.pib);
        identity.pib = QString::fromLatin1(c.pib);
        identity.jbkjs = QString::fromLatin1(c.jbkjs);
        EXPECT_EQ(emailBuyerIsPib(identity), c.isPib) << c.pib << '|' << c.jbkjs;
        EXPECT_EQ(!emailBuyerProblem(identity).isEmpty(), c.problem) << c.pib << '|' << c.jbkjs;
    }
}
