// The point-of-sale client over the gateway against the real zuv_server and its demo firm.

#include "app/server/server_test_support.h"
#include "pos/pos_http_transport.h"
#include "pos/pos_receipt_state.h"
#include "pos/pos_test_support.h"
#include "pos/pos_workspace_state.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_wait.h"

#include <gtest/gtest.h>

#include <QJsonArray>

namespace zuv::pos {
namespace {

// Starts one server process and logs in once for the whole suite, as both are shared through
// statics; the transport and repository are built anew for each test. What a test writes on the
// server therefore stays there for the tests after it.
class PosServer : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new zuv::test::ZuvServerProcess();
        // A fatal assertion returns from this function, so no login is tried against a process
        // that did not start.
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        s_token = zuv::server::test::login(*s_server);
        ASSERT_FALSE(s_token.isEmpty());
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }

    // Built after SetUpTestSuite has run, so the server and token are already there. The transport
    // must be declared before the repository, which is constructed from it.
    PosHttpTransport transport{s_server->url(), s_token};
    PosRepository repository{transport, zuv::test::ZuvServerProcess::demoFirmId(), QStringLiteral("2026")};

    static inline zuv::test::ZuvServerProcess* s_server = nullptr;
    static inline QString s_token;
};

TEST_F(PosServer, TheWorkspaceSelectsTheDemoDayAndARegisterAndANewReceiptIsMade)
{
    PosWorkspaceState workspace(repository);
    ZUV_WAIT(workspace.refresh());
    ASSERT_FALSE(workspace.error()) << workspace.error()->toStdString();
    ASSERT_TRUE(workspace.dayAuto());
    EXPECT_EQ(workspace.cashAuto(), 1);
    EXPECT_FALSE(posRows(workspace.workspace().value(QStringLiteral("receipts"))).isEmpty());

    // The new receipt starts from what the workspace selected by itself; the keys added below
    // complete the request.
    QJsonObject arguments = workspace.selection();
    arguments.insert(QStringLiteral("fisk_tip"), 0);
    arguments.insert(QStringLiteral("trans_tip"), 0);
    arguments.insert(QStringLiteral("request_id"), posRequestId());
    const QJsonObject made = ZUV_WAIT(repository.call(QStringLiteral("receipt/new"), arguments));
    const QString posId = made.value(QStringLiteral("pos_id")).toString();
    // Fatal, because the rest of the test works on this receipt.
    ASSERT_FALSE(posId.isEmpty());

    PosReceiptState receipt(repository, posId, true);
    ZUV_WAIT(receipt.load(true));
    ASSERT_FALSE(receipt.error()) << receipt.error()->toStdString();
    EXPECT_TRUE(receipt.editable());
    EXPECT_EQ(receipt.documentType(), QStringLiteral("Promet — prodaja"));

    // Buyer data saved through the flush, then the receipt read again.
    PosBuyerValues header = receipt.header();
    // The buyer is written under "kupac" but comes back in the receipt's header under "naziv",
    // which is where the check below looks.
    header[QStringLiteral("kupac")] = QStringLiteral("Kupac d.o.o.");
    receipt.setHeader(header);
    EXPECT_TRUE(ZUV_WAIT(receipt.flush()));
    EXPECT_EQ(receipt.receipt()->value(QStringLiteral("header")).toObject().value(QStringLiteral("naziv")).toString(),
              QStringLiteral("Kupac d.o.o."));

    // A second dialog on the same receipt still holds the old revision.
    PosReceiptState other(repository, posId, true);
    // Must load before the next save through `receipt`: that save moves the server's revision on,
    // and `other` is left with the one it read here.
    ZUV_WAIT(other.load(true));
    header[QStringLiteral("kupac")] = QStringLiteral("Drugi");
    ZUV_WAIT(receipt.saveValues(header));
    // Both dialogs send the same header, so the refusal comes from the outdated revision and not
    // from the values.
    EXPECT_EQ(testing::failureOf(other.saveValues(header)), QStringLiteral("Fiskalni račun je promenjen. Osvežite pregled."));
}

TEST_F(PosServer, MissingRoutesAndUnknownBarcodesReachTheCallerAsTheyShould)
{
    // A route the server lacks gives the general missing-function text, whereas the unknown
    // article code below must keep the server's own message.
    EXPECT_EQ(testing::failureOf(repository.call(QStringLiteral("shortcuts/none"))), posMissingFunctionText());
    EXPECT_EQ(testing::failureOf(repository.call(QStringLiteral("article"), {{"sifra", "99999999"},
                                                                               {"pos_id", "demo-open"},
                                                                               {"by_code", true}})),
              QStringLiteral("Artikal nije pronađen po šifri."));
    // The same operation with "by_code" off finds the article by its barcode, and the reply says
    // so in "barcode".
    const QJsonObject found = ZUV_WAIT(
        repository.call(QStringLiteral("article"), {{"sifra", "8600000000017"}, {"pos_id", "demo-open"}, {"by_code", false}}));
    EXPECT_EQ(found.value(QStringLiteral("barcode")), QJsonValue(true));
}

// A cashier in a business year the firm does not have is told so, not to restart the server.
TEST_F(PosServer, AYearTheFirmDoesNotHaveIsNamedAsTheServerSaysIt)
{
    // Shares the transport and login of the other tests; only the business year differs.
    const PosRepository elsewhen(transport, zuv::test::ZuvServerProcess::demoFirmId(), QStringLiteral("2031"));
    // Both operations get the same arguments, as the expected answer depends on the year alone.
    for (const char* operation : {"workspace", "article"}) {
        const QString text = testing::failureOf(elsewhen.call(QString::fromLatin1(operation), {{"sifra", "1"}, {"pos_id", "x"}}));
        EXPECT_NE(text, posMissingFunctionText()) << operation;
        // Only the start is compared, which leaves open how the server names the firm.
        EXPECT_TRUE(text.startsWith(QStringLiteral("Poslovna godina 2031 ne postoji za firmu "))) << text.toStdString();
    }
}

} // namespace
} // namespace zuv::pos
