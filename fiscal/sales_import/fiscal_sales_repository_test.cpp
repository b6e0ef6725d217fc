/*
 * Exercises the repository against a running test server and, for the options, against the local
 * preferences alone. The server tests build receipts, plan them into documents and send them
 * through the fixture's helpers, which turn a thrown AppError into text before the blocking wait.
 * Import depends on the revision returned by overlap, so that order is fixed. Each test deletes
 * the documents or preference keys it made, since both stores outlive a single test.
 */
#include "fiscal/sales_import/fiscal_sales_repository.h"

#include "app/server/server_test_support.h"
#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_plan.h"
#include "fiscal/sales/fiscal_sales_test_support.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_preferences.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

namespace zuv {
namespace {

// Goes into the receipts and into the plan, so the two must agree.
const QString kDemoPib = QStringLiteral("101234569");

// Holds the helpers that the server tests share: a session for the demo firm, blocking wrappers
// around the repository's tasks, and builders for receipts and plans. The year 2026 appears in the
// session, the receipt times and the plan, and has to be changed in all three together.
class FiscalSalesRepositoryServer : public server::test::ServerSuite
{
protected:
    static AppSession session()
    {
        AppSession s;
        s.workServerUrl = s_server->url();
        s.token = s_token;
        s.storedFirmId = firm();
        s.posGod = QStringLiteral("2026");
        s.userId = zuv::test::ZuvServerProcess::demoUserId();
        s.operId = QStringLiteral("00");
        return s;
    }
    // An empty result means that the task succeeded, so comparing with an expected message also
    // catches a call that wrongly went through.
    static QCoro::Task<QString> failureOf(QCoro::Task<ZuvJsonMap> task)
    {
        try {
            co_await std::move(task);
        } catch (const AppError& e) {
            co_return e.message();
        }
        co_return QString();
    }
    static QString failure(QCoro::Task<ZuvJsonMap> task) { return ZUV_WAIT(failureOf(std::move(task))); }
    // The reply, or an empty map and a test failure with the server's text: a task that throws
    // must not reach QCoro::waitFor.
    static QCoro::Task<ZuvJsonMap> replyOf(QCoro::Task<ZuvJsonMap> task, QString* error)
    {
        try {
            co_return co_await std::move(task);
        } catch (const AppError& e) {
            *error = e.message();
        }
        co_return ZuvJsonMap();
    }
    // A failure is recorded without stopping the test; the caller goes on with an empty map, so
    // later steps that need a field should assert that it is there.
    static ZuvJsonMap reply(const FiscalSalesRepository& repo, const QString& operation, ZuvJsonMap arguments = {})
    {
        QString error;
        ZuvJsonMap answer = ZUV_WAIT(replyOf(repo.call(operation, std::move(arguments)), &error));
        EXPECT_EQ(error, QString()) << operation.toStdString();
        return answer;
    }

    // The number makes the pfr unique: receipt(1) ends in "-1" and receipt(2) in "-2".
    static zuv::testing::ReceiptSpec receipt(int number)
    {
        zuv::testing::ReceiptSpec r;
        r.pfr = QStringLiteral("RP11RP11-EF56GH78-") + QString::number(number);
        r.tin = kDemoPib;
        r.time = QStringLiteral("16.01.2026. 10:00:00");
        return r;
    }
    static ZuvJsonList groups(const FiscalSalesPlan& plan)
    {
        ZuvJsonList list;
        for (const FiscalSalesDocument& d : plan.groups)
            list.push_back(d.toJson());
        return list;
    }
    static FiscalSalesPlan plan(const QString& xml, const FiscalSalesOptions& options = {})
    {
        // The map's key RP11RP11 is the first part of each test receipt's pfr; a change to one
        // needs the other.
        return FiscalSalesPlan::build(FiscalSalesExport::readReviewed(xml), {{"RP11RP11", "   2"}}, options, kDemoPib,
                                      std::nullopt, {}, std::nullopt, QStringLiteral("2026"));
    }
};

TEST_F(FiscalSalesRepositoryServer, ADocumentPlannedHereIsImportedWithTheIdTheServerRecomputes)
{
    const FiscalSalesRepository repo(session());
    // Options whose keys are not in sorted order: a sorted body would change every document's id.
    FiscalSalesOptions options;
    options.set(QStringLiteral("zz_local_note"), QStringLiteral("tekst"));
    // With this option the two receipts become two documents, which the size check below and the
    // single receipt read back later both rely on.
    options.set(QStringLiteral("by_receipt"), true);
    const QString xml = zuv::testing::exportXml({receipt(1), receipt(2)});
    const FiscalSalesPlan p = plan(xml, options);
    ASSERT_EQ(p.groups.size(), 2);

    // Yields the revision that import has to send back; groups(p) is serialized the same way for
    // both calls.
    const ZuvJsonMap overlap = reply(repo, QStringLiteral("overlap"), ZuvJsonMap().set("xml", xml).set("groups", groups(p)));
    const QString revision = fiscal_json::textOf(overlap, "revision");
    ASSERT_FALSE(revision.isEmpty());
    reply(repo, QStringLiteral("import"), ZuvJsonMap().set("xml", xml).set("groups", groups(p)).set("overlap_revision", revision));

    const ZuvJsonMap read = reply(repo, QStringLiteral("read"), ZuvJsonMap().set("id", p.groups[0].id));
    ASSERT_TRUE(read.find("document"));
    EXPECT_EQ(fiscal_json::listOf(read.find("document")->map(), "receipts").size(), 1u);
    // The first document was checked by reading it; the second is looked for in the listing, so
    // both are known to be stored.
    bool listed = false;
    const ZuvJsonMap documents = reply(repo, QStringLiteral("documents"));
    for (const ZuvJsonValue& d : fiscal_json::listOf(documents, "documents"))
        listed = listed || fiscal_json::textOf(d.map(), "id") == p.groups[1].id;
    EXPECT_TRUE(listed);

    // The server's own text reaches the caller unchanged: the same import again is stale.
    EXPECT_EQ(failure(repo.call(QStringLiteral("import"), ZuvJsonMap().set("xml", xml).set("groups", groups(p)).set("overlap_revision", revision))),
              QStringLiteral("Raniji uvozi su se u međuvremenu promenili. Ponovo predložite dokumenta."));
    // Removes both documents, so a later run on the same server does not find them as earlier
    // imports.
    for (const FiscalSalesDocument& d : p.groups)
        reply(repo, QStringLiteral("delete"), ZuvJsonMap().set("id", d.id).set("confirmed", true));
}

TEST_F(FiscalSalesRepositoryServer, ALargeExportIsStagedGzippedAndReadBackWhole)
{
    std::vector<zuv::testing::ReceiptSpec> many;
    // Numbers run from 1000 to 1599, giving 600 distinct receipts.
    for (int i = 0; i < 600; ++i)
        many.push_back(receipt(1000 + i));
    const QString xml = zuv::testing::exportXml(many);
    // Guards the premise of the test: should the builder start writing shorter receipts, it stops
    // here and does not pass on a small export.
    ASSERT_GT(xml.toUtf8().size(), 256'000);
    const FiscalSalesRepository repo(session());
    const ZuvJsonMap staged = reply(repo, QStringLiteral("stage"), ZuvJsonMap().set("xml", xml));
    const QString id = fiscal_json::textOf(staged, "id");
    ASSERT_FALSE(id.isEmpty());
    const ZuvJsonMap read = reply(repo, QStringLiteral("read"), ZuvJsonMap().set("id", id));
    // Compares the whole text, so a cut or altered character anywhere in the round trip fails.
    EXPECT_EQ(fiscal_json::textOf(read, "xml"), xml);
    reply(repo, QStringLiteral("delete"), ZuvJsonMap().set("id", id).set("confirmed", true));
}

// Needs no server, because options are read and written only in the preferences; the address
// serves just as part of the key.
TEST(FiscalSalesRepositoryOptions, AreKeptPerFirmAndYearAndFallBackToTheOperatorsKey)
{
    AppSession s;
    s.workServerUrl = QStringLiteral("http://127.0.0.1:1");
    s.userId = QStringLiteral("u7");
    s.operId = QStringLiteral("03");
    s.storedFirmId = QStringLiteral("41");
    s.posGod = QStringLiteral("2026");
    const FiscalSalesRepository repo(s);
    EXPECT_EQ(repo.optionsKey(), QStringLiteral("rizuz.options.http://127.0.0.1:1.u7.03"));
    EXPECT_EQ(repo.firmOptionsKey(), QStringLiteral("rizuz.options.http://127.0.0.1:1.u7.03.41.2026"));
    // Preferences persist between runs, so leftovers must go before the defaults can be checked.
    ASSERT_TRUE(ZuvPreferences::remove({repo.optionsKey(), repo.firmOptionsKey()}));

    // Neither key exists yet, so this reads the built-in default.
    EXPECT_TRUE(repo.options().flag(QStringLiteral("by_tax_rate")));
    // The operator's older options are read while the firm has none of its own.
    ASSERT_TRUE(ZuvPreferences::setValue(repo.optionsKey(), QStringLiteral(R"({"by_tax_rate":false,"always_by_name":false})")));
    // The stored text says false for this key and the flag is still expected to be true, so the
    // stored value alone does not decide it.
    EXPECT_TRUE(repo.options().flag(QStringLiteral("always_by_name")));
    FiscalSalesOptions changed = repo.options();
    changed.set(QStringLiteral("goods_prefix"), QStringLiteral("RI"));
    repo.saveOptions(changed);
    EXPECT_EQ(repo.options().text(QStringLiteral("goods_prefix")), QStringLiteral("RI"));
    // Saving went to the firm's key; the operator's text must be unchanged to the character.
    EXPECT_EQ(ZuvPreferences::value(repo.optionsKey()).toString(), QStringLiteral(R"({"by_tax_rate":false,"always_by_name":false})"));

    // Another year of the firm starts from the operator's options again.
    AppSession next = s;
    // The firm key now ends in .41.2027, which was never saved, so the lookup falls to the
    // operator's text, and that has no goods_prefix.
    next.posGod = QStringLiteral("2027");
    EXPECT_EQ(FiscalSalesRepository(next).options().text(QStringLiteral("goods_prefix")), QString());

    // Valid JSON of the wrong kind, placed under the key that is read first, so the operator's
    // good text cannot hide the failure.
    ASSERT_TRUE(ZuvPreferences::setValue(repo.firmOptionsKey(), QStringLiteral("[1,2]")));
    try {
        (void)repo.options();
        ADD_FAILURE() << "a stored list must fail";
    } catch (const AppError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Sačuvana podešavanja uvoza nisu JSON objekat."));
    }
    ASSERT_TRUE(ZuvPreferences::remove({repo.optionsKey(), repo.firmOptionsKey()}));
}

} // namespace
} // namespace zuv
