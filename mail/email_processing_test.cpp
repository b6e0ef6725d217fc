// Processing of downloaded items against the real zuv_server: statements go into the firm of
// their PIB, with their companions, duplicates, differences, the firm chooser and the failures
// each item keeps.

#include "mail/email_operation.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/mail_test_processing.h"
#include "mail/mail_test_servers.h"
#include "testing/bank/bank_pdf_layouts.h"
#include "testing/bank/bank_pdf_samples.h"
#include "testing/bank/bank_text_samples.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

using namespace zuv;
using namespace zuv::mail;
using namespace zuv::test;

namespace {

const QString kDemoPib = QStringLiteral("101234569");

class EmailProcessingTest : public IntakeProcessingSuite
{
protected:
    static void SetUpTestSuite() { startCentral(); }
    static void TearDownTestSuite() { stopCentral(); }
    static void applications(const QString& apl) { intakeApplications(s_central->server, apl); }

    static AppFirmAccess firm(const QString& id, const QString& name) { return intakeFirm(s_central->server, id, name); }
    static BankSampleStatement sample(const QString& number, const QString& account = QStringLiteral("160000060000012392"))
    {
        return intakeStatement(number, account);
    }

    void process(qint64 id, const AppSession& s = session(), EmailReadingService::ChooseFirm choose = {})
    {
        EmailOperation op;
        EmailReadingService service(s, *m_worker);
        runMailTask(service.process(id, op, std::move(choose)));
    }
};

TEST_F(EmailProcessingTest, AStatementWithItsCompanionGoesIntoTheFirmOfItsPibAndAgainIsADuplicate)
{
    const BankSampleStatement s = sample(QStringLiteral("31"));
    const QByteArray pdf = bankSamplePdf(bankSampleRaiffeisen(s).pages);
    const qint64 statement = item(1, "Izvod 31.pdf", "BANK", write("izvod_31-a.pdf", pdf));
    const QByteArray xml = bankSampleGenericXml(s).toUtf8();
    const qint64 companion = item(1, "Izvod 31.xml", "COMPANION", write("izvod_31-a.xml", xml), "COMPANION");
    process(statement);

    const QVariantMap done = row(statement);
    ASSERT_EQ(done.value("status"), "CONTAINER") << done.value("detail").toString().toStdString();
    EXPECT_TRUE(done.value("detail").toString().startsWith(QStringLiteral("Izvod 31 · 160-0000600000123-92\n")))
        << done.value("detail").toString().toStdString();
    EXPECT_EQ(done.value("firm_id"), ZuvServerProcess::demoFirmId());
    EXPECT_EQ(done.value("kind"), "BANK");
    EXPECT_EQ(done.value("document_number"), "31");
    EXPECT_EQ(done.value("recognized").toInt(), 1);
    const QJsonObject target = QJsonDocument::fromJson(done.value("document_json").toByteArray()).object().value("email_target").toObject();
    EXPECT_EQ(target, (QJsonObject{{"firm_id", ZuvServerProcess::demoFirmId()}, {"year", "2026"}, {"confirmed", true}}));
    const QVariantMap beside = row(companion);
    EXPECT_EQ(beside.value("status"), "COMPANION");
    EXPECT_EQ(beside.value("detail"), "Prateći fajl izvoda 31");
    EXPECT_EQ(beside.value("firm_id"), ZuvServerProcess::demoFirmId());

    // Handed off items stay as they are.
    process(statement);
    EXPECT_EQ(row(statement).value("detail"), done.value("detail"));

    // The same statement in another message: the server already holds it.
    write("b/izvod_31-a.xml", xml);
    const qint64 again = item(2, "Izvod 31.pdf", "BANK", write("b/izvod_31-a.pdf", pdf));
    process(again);
    EXPECT_EQ(row(again).value("status"), "DUPLICATE") << row(again).value("detail").toString().toStdString();
    EXPECT_TRUE(row(again).value("detail").toString().startsWith(QStringLiteral("Izvod 31 · ")));
}

TEST_F(EmailProcessingTest, ACompanionThatDiffersKeepsTheStatementOut)
{
    const BankSampleStatement s = sample(QStringLiteral("32"));
    BankSampleStatement other = s;
    other.openingMinor += 100;
    const qint64 statement = item(3, "Izvod 32.pdf", "BANK", write("izvod_32-c.pdf", bankSamplePdf(bankSampleRaiffeisen(s).pages)));
    const qint64 companion = item(3, "Izvod 32.xml", "COMPANION", write("izvod_32-c.xml", bankSampleGenericXml(other).toUtf8()), "COMPANION");
    process(statement);
    const QString detail = row(statement).value("detail").toString();
    EXPECT_EQ(row(statement).value("status"), "FAILED");
    EXPECT_TRUE(detail.startsWith(QStringLiteral("PDF a prateći fajl se razlikuju. Izvod nije dodat u kontejner.\n"))) << detail.toStdString();
    EXPECT_TRUE(detail.contains(QStringLiteral("Prethodno stanje"))) << detail.toStdString();
    EXPECT_EQ(row(companion).value("status"), "COMPANION");
    EXPECT_EQ(row(companion).value("firm_id"), "");
}

TEST_F(EmailProcessingTest, TwoFirmsWithThePibAskTheChooserOnceAndNoChoiceFailsTheItem)
{
    const AppSession two = session({firm(QStringLiteral("00777"), QStringLiteral("Druga firma"))});
    const qint64 statement = item(4, "Izvod 33.pdf", "BANK", write("izvod_33-d.pdf", bankSamplePdf(bankSampleRaiffeisen(sample("33")).pages)));
    QStringList asked;
    const auto choosing = [&](std::optional<QString> answer) {
        return [&asked, answer](QString pib, QString letter) -> QCoro::Task<std::optional<QString>> {
            asked << pib + u'/' + letter;
            return [](std::optional<QString> a) -> QCoro::Task<std::optional<QString>> { co_return a; }(answer);
        };
    };
    process(statement, two, choosing(std::nullopt));
    EXPECT_EQ(asked, QStringList{kDemoPib + QStringLiteral("/F")});
    EXPECT_EQ(row(statement).value("status"), "FAILED");
    EXPECT_EQ(row(statement).value("detail"), "Odredišna firma nije izabrana.");
    EXPECT_EQ(row(statement).value("is_document").toInt(), 1);

    // Without a chooser the item says why.
    process(statement, two);
    EXPECT_EQ(row(statement).value("detail"), QStringLiteral("Više dostupnih firmi ima PIB %1. Izaberite odredišnu firmu.").arg(kDemoPib));

    process(statement, two, choosing(ZuvServerProcess::demoFirmId()));
    EXPECT_EQ(row(statement).value("status"), "CONTAINER") << row(statement).value("detail").toString().toStdString();
    EXPECT_EQ(row(statement).value("firm_id"), ZuvServerProcess::demoFirmId());

    // A PIB no firm of the user has.
    AppSession none = session();
    none.accessibleFirms.front().pib = QStringLiteral("100000024");
    none.storedFirmPib = QStringLiteral("100000024");
    const qint64 stranger = item(5, "Izvod 34.pdf", "BANK", write("izvod_34-e.pdf", bankSamplePdf(bankSampleRaiffeisen(sample("34")).pages)));
    process(stranger, none);
    EXPECT_EQ(row(stranger).value("detail"),
              QStringLiteral("Dokument sa PIB-om %1 ne pripada odabranoj/dostupnoj firmi sa pravom upisa.").arg(kDemoPib));
}

TEST_F(EmailProcessingTest, DataFilesAndOtherItemsKeepTheirOutcome)
{
    const BankSampleStatement s = sample(QStringLiteral("35"), QStringLiteral("325000080000078977"));
    struct Case
    {
        const char* name;
        const char* candidate;
        QByteArray bytes;
        const char* status;
        QString detail;
        int isDocument;
        QString firm;
    };
    const Case cases[] = {
        // The TXT names no owner: no firm is looked for.
        {"Izvod 35.txt", "BANK_DATA", bankSampleTxt(s).toUtf8(), "FAILED",
         "Prepoznati su podaci izvoda, ali nedostaje pripadajući PDF. Dodajte PDF istog osnovnog imena.", 1, ""},
        {"Izvod 35.xml", "BANK_DATA", bankSampleGenericXml(s).toUtf8(), "FAILED", "Nedostaje pripadajući PDF izvoda.", 1, ZuvServerProcess::demoFirmId()},
        {"beleska.txt", "BANK_DATA", "Samo beleška, bez izvoda.", "UNRECOGNIZED", "Prilog nije prepoznat kao samostalan izvod.", 0, ""},
        {"slika.png", "OTHER", "\x89PNG", "FAILED", "Vrsta dokumenta nije odabrana za očitavanje ili prilog nije samostalan dokument.", 0, ""},
        {"ponuda.pdf", "BANK", "%PDF-1.4\n%%EOF\n", "FAILED", "", 0, ""},
        {"Izvod 36.pdf", "BANK", "%PDF-1.4\n%%EOF\n", "FAILED", "", 1, ""},
    };
    qint64 uid = 10;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString stored = QStringLiteral("%1-%2").arg(uid).arg(QString::fromUtf8(c.name).replace(u' ', u'_'));
        if (QString::fromUtf8(c.name) == u"Izvod 36.pdf")
            write(QString(stored).replace(QStringLiteral(".pdf"), QStringLiteral(".xml")), bankSampleGenericXml(sample("36")).toUtf8());
        const qint64 id = item(uid++, c.name, c.candidate, write(stored, c.bytes));
        process(id);
        const QVariantMap r = row(id);
        EXPECT_EQ(r.value("status"), c.status);
        if (!c.detail.isEmpty())
            EXPECT_EQ(r.value("detail"), c.detail);
        else
            EXPECT_FALSE(r.value("detail").toString().isEmpty());
        EXPECT_EQ(r.value("is_document").toInt(), c.isDocument);
        EXPECT_EQ(r.value("firm_id").toString(), c.firm);
    }
}

TEST_F(EmailProcessingTest, SwitchedOffKindsAndAWithdrawnGrantWriteNothing)
{
    const qint64 statement = item(20, "Izvod 37.pdf", "BANK", write("izvod_37-f.pdf", bankSamplePdf(bankSampleRaiffeisen(sample("37")).pages)));
    m_store->saveConfig(QJsonObject{{"host", "127.0.0.1"}, {"bank", false}, {"fiscal", true}});
    process(statement);
    EXPECT_EQ(row(statement).value("status"), "DOWNLOADED");

    m_store->saveConfig(QJsonObject{{"host", "127.0.0.1"}});
    s_central->grant(false);
    EXPECT_THROW(process(statement), AppError);
    s_central->grant(true);
    EXPECT_EQ(row(statement).value("status"), "DOWNLOADED");

    // Without the switches both kinds are read.
    process(statement);
    EXPECT_EQ(row(statement).value("status"), "CONTAINER") << row(statement).value("detail").toString().toStdString();

    EXPECT_THROW(process(99999), AppError);

    // The server refuses an operator without the finance application; the item keeps its text.
    applications(QStringLiteral("Rr"));
    const qint64 refused = item(21, "Izvod 38.pdf", "BANK", write("izvod_38-g.pdf", bankSamplePdf(bankSampleRaiffeisen(sample("38")).pages)));
    process(refused);
    applications(QStringLiteral("RrFx"));
    EXPECT_EQ(row(refused).value("status"), "FAILED");
    EXPECT_EQ(row(refused).value("detail"), "Nemate pravo na ovu radnju.");
    EXPECT_EQ(row(refused).value("is_document").toInt(), 1);
}

TEST_F(EmailProcessingTest, AStopEndsTheCallAndKeepsWhatWasWritten)
{
    const AppSession two = session({firm(QStringLiteral("00777"), QStringLiteral("Druga firma"))});
    const qint64 statement = item(30, "Izvod 39.pdf", "BANK", write("izvod_39-h.pdf", bankSamplePdf(bankSampleRaiffeisen(sample("39")).pages)));
    {
        EmailOperation stopped;
        stopped.cancel();
        EmailReadingService service(two, *m_worker);
        EXPECT_THROW(runMailTask(service.process(statement, stopped)), EmailOperationCancelled);
        EXPECT_EQ(row(statement).value("status"), "DOWNLOADED");
    }
    // Stopped while the user chooses the firm: the statement stays checked, nothing is imported.
    EmailOperation op;
    EmailReadingService service(two, *m_worker);
    EmailReadingService::ChooseFirm choose = [&op](QString, QString) -> QCoro::Task<std::optional<QString>> {
        op.cancel();
        return []() -> QCoro::Task<std::optional<QString>> { co_return ZuvServerProcess::demoFirmId(); }();
    };
    EXPECT_THROW(runMailTask(service.process(statement, op, choose)), EmailOperationCancelled);
    EXPECT_EQ(row(statement).value("status"), "CHECKED");
    EXPECT_EQ(row(statement).value("detail"), "Prepoznat izvod 39");
    EXPECT_EQ(row(statement).value("firm_id").toString(), "");
}

} // namespace
