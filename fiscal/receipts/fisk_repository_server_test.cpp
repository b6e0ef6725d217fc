/*
 * Runs FiskRepository against a live test server and checks file fetching, refused deletions and
 * the search for a duplicate PFR. Server replies are changed through faults set per method and
 * path, which stay in force until clearFaults, so a test switches between them and clears before
 * it needs real answers again. Failures are compared as text: the failure helper turns a task's
 * exception into its message. File checks depend on an empty store, which SetUp provides before
 * each test.
 */
#include "fiscal/receipts/fisk_repository.h"

#include "app/server/api_client.h"
#include "app/server/server_test_support.h"
#include "platform/app_error.h"
#include "testing/zuv_wait.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace zuv {
namespace {

const QString kPosted = QStringLiteral("X7K2M9P4-X7K2M9P4-1021");
const QString kOpen = QStringLiteral("Q3W8E5R1-Q3W8E5R1-2210");

class FiskRepositoryServer : public server::test::ServerSuite
{
protected:
    // Each call builds the same server, firm, year, user and operator. The file store's folder
    // depends on these, so the folder SetUp removes is the one the tests then fill.
    static FiskRepository repository()
    {
        AppSession s;
        s.workServerUrl = s_server->url();
        s.token = s_token;
        s.storedFirmId = firm();
        s.posGod = QStringLiteral("2026");
        s.userId = zuv::test::ZuvServerProcess::demoUserId();
        s.operId = QStringLiteral("00");
        return FiskRepository(s);
    }
    // The failure's text; caught inside a coroutine, so that waiting sees a plain value.
    template <typename T>
    static QCoro::Task<QString> failureOf(QCoro::Task<T> task)
    {
        try {
            // The task's value is dropped here; a test that needs it awaits the task itself.
            co_await std::move(task);
        } catch (const AppError& e) {
            co_return e.message();
        } catch (const std::exception& e) {
            co_return QString::fromUtf8(e.what());
        }
        // Empty text stands for a task that ended without throwing, which is how a test expects
        // success from failure().
        co_return QString();
    }
    template <typename T>
    static QString failure(QCoro::Task<T> task)
    {
        return ZUV_WAIT(failureOf(std::move(task)));
    }

    void SetUp() override { QDir(repository().fileStore().folder()).removeRecursively(); }
};

TEST_F(FiskRepositoryServer, AFileIsFetchedOnceAndADamagedOneAgain)
{
    const FiskRepository repo = repository();
    const QJsonObject first = ZUV_WAIT(repo.getFile(kOpen));
    EXPECT_EQ(first.value(QStringLiteral("type")).toString(), QStringLiteral("json"));
    EXPECT_EQ(first.value(QStringLiteral("data")).toObject().value(QStringLiteral("pfr")).toString(), kOpen);
    // Served from the store while the server would refuse.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fisk/file"), 500, R"({"detail":"ne"})");
    // The fault would turn a second request into an HTTP 500, so an equal result shows both that
    // the store answered and that the first call already returned the stored form.
    EXPECT_EQ(ZUV_WAIT(repo.getFile(kOpen)), first);

    QFile content(QDir(repo.fileStore().folder()).filePath(FiskFileStore::key(kOpen) + QStringLiteral(".json")));
    ASSERT_TRUE(content.open(QIODevice::ReadWrite));
    // Overwrites one byte in place. The file keeps its length, so a check of size alone would not
    // notice the damage.
    content.seek(3);
    content.write("#");
    // Closing flushes the changed byte before getFile reads the file again.
    content.close();
    // A damaged file is a miss: the server is asked again.
    EXPECT_EQ(failure(repo.getFile(kOpen)), QStringLiteral("/fisk/file HTTP 500: ne"));
    server::test::clearFaults(s_server->url());
    EXPECT_EQ(ZUV_WAIT(repo.getFile(kOpen)), first);
}

TEST_F(FiskRepositoryServer, DeletionIsRefusedBeforeTheServerIsAsked)
{
    const FiskRepository repo = repository();
    const QJsonObject links{{"posting_links", QJsonArray{QJsonObject{{"app", "R"}, {"vnal", "40"}, {"nalog", "3"}}}}};
    EXPECT_EQ(failure(repo.deleteReceipt(FiskReceipt({{"pfr", ""}}))), QStringLiteral("PFR broj računa je prazan."));
    // The refusal text is built from the link: app R gives "Robno", and vnal 40 with nalog 3 gives
    // "40/3".
    EXPECT_EQ(failure(repo.deleteReceipt(FiskReceipt({{"pfr", kPosted}, {"raw_json", QString::fromUtf8(QJsonDocument(links).toJson())}}))),
              QStringLiteral("Račun je proknjižen: Robno · Nalog: 40/3"));
    // This PFR has two parts where kOpen has three, so it is not a full one and is refused.
    EXPECT_EQ(failure(repo.deleteReceipt(FiskReceipt({{"pfr", "Q3W8E5R1-2210"}}))), QStringLiteral("Neispravan puni PFR za lokalno brisanje."));
    // Nothing reached the server.
    EXPECT_EQ(server::ApiClient(s_server->url()).fiskList(firm(), kOpen, QStringLiteral("2026"), s_token).result().size(), 1);
}

TEST_F(FiskRepositoryServer, TheDuplicateSearchAsksOnlyFirmsWithReceiptsInOrderAndStopsAtAFailure)
{
    AppSession s;
    s.workServerUrl = s_server->url();
    s.masterServerUrl = s_server->url();
    s.token = s_token;
    s.storedFirmId = firm();
    s.storedFirmPib = QStringLiteral("101234569");
    s.posGod = QStringLiteral("2026");
    s.userId = zuv::test::ZuvServerProcess::demoUserId();
    s.operId = QStringLiteral("00");
    AppFirmAccess own;
    own.firmId = firm();
    own.naziv = QStringLiteral("Demo Trgovina d.o.o.");
    own.pib = s.storedFirmPib;
    own.url = s.workServerUrl;
    own.apl = QStringLiteral("x");
    // A firm without the receipts application on a server that does not answer: never asked.
    AppFirmAccess without;
    without.firmId = QStringLiteral("00777");
    without.url = QStringLiteral("http://127.0.0.1:1");
    without.apl = QStringLiteral("RF");
    // The unreachable firm comes first on purpose: if the search asked it, the whole check would
    // fail before reaching the firm that holds the receipt.
    s.accessibleFirms = {without, own};
    const FiskRepository repo(s);
    // The leading blanks must not prevent the match.
    const std::optional<FiskDuplicateInfo> found = ZUV_WAIT(repo.findDuplicateByPfr(QStringLiteral("  ") + kOpen));
    ASSERT_TRUE(found);
    EXPECT_EQ(found->firmId(), firm());
    EXPECT_EQ(found->firmNaziv(), QStringLiteral("Demo Trgovina d.o.o."));
    EXPECT_EQ(found->userId(), QStringLiteral("demo"));
    EXPECT_FALSE(ZUV_WAIT(repo.findDuplicateByPfr(QStringLiteral("NEMA0000-NEMA0000-1"))));
    // A PFR of blanks alone gives no duplicate rather than an error.
    EXPECT_FALSE(ZUV_WAIT(repo.findDuplicateByPfr(QStringLiteral("   "))));

    // A firm that does not have the business year holds none of its receipts: it is passed over.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fisk/list"), 404,
                           R"({"detail":"Poslovna godina 2026 ne postoji za firmu 00123.","reason":"no_business_year"})");
    // Only the absence of a failure is checked here; the 404 carries the reason no_business_year,
    // so the search goes on.
    EXPECT_EQ(failure(repo.findDuplicateByPfr(kOpen)), QString());
    server::test::clearFaults(s_server->url());
    // The server's reason decides, not its words: the same text without it fails the check.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fisk/list"), 404,
                           R"({"detail":"Poslovna godina 2026 ne postoji za firmu 00123."})");
    EXPECT_EQ(failure(repo.findDuplicateByPfr(kOpen)), QStringLiteral("/fisk/list HTTP 404: Poslovna godina 2026 ne postoji za firmu 00123."));
    server::test::clearFaults(s_server->url());

    // A firm with receipts whose server cannot be asked makes the whole check fail.
    server::test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fisk/list"), 503, R"({"detail":"Zauzeto."})");
    // Passing over this firm would report "no duplicate" although nobody had looked there.
    EXPECT_EQ(failure(repo.findDuplicateByPfr(kOpen)), QStringLiteral("/fisk/list HTTP 503: Zauzeto."));
    server::test::clearFaults(s_server->url());
}

} // namespace
} // namespace zuv
