/*
 * Checks the receipt rules on hand-built views, then the state object against a scripted
 * transport, with no server involved. One view builder feeds both parts, and the rules run as a
 * table of flags against expected results. The fixture tests wait for each coroutine and read the
 * outcome from the state and the transport's recorded calls, whose paths carry the "pos/" prefix
 * that the repository adds. Each of them begins with a first read, without which nothing is
 * editable.
 */
#include "pos/pos_receipt_state.h"
#include "pos/pos_test_support.h"
#include "testing/zuv_wait.h"

#include <QJsonArray>

#include <gtest/gtest.h>

namespace zuv::pos {
namespace {

using testing::FakePosTransport;

// Leaves out "adresa" and "buyer_opt" and gives "pib" as a number, so that tests can see missing
// values turn into empty text and 100200300 into "100200300".
QJsonObject receiptView(const char* status, bool pending = false, bool robSource = false)
{
    return {{"document",
             QJsonObject{{"pos_id", "P1"},
                         {"status", status},
                         {"revizija", 4},
                         {"sto", "Sto 3"},
                         {"buyer_id", "10:123456789"},
                         {"opis", "napomena"},
                         {"source_document", robSource}}},
            {"header", QJsonObject{{"sifpp", "0042"}, {"naziv", "Kupac d.o.o."}, {"posta", "Beograd"}, {"pib", 100200300}}},
            {"lines", QJsonArray()},
            {"snapshot", "s-4"},
            {"total", "0.00"},
            {"fiscal_pending", pending}};
}

TEST(PosReceiptRules, EditingAndPayment)
{
    struct Case
    {
        const char* status;
        bool pending;
        bool robSource;
        bool writable;
        bool editable;
        bool payment;
    };
    // In the row OPEN with pending true, editing stops at the pending check, while payment returns
    // true at its own. REVIEW is in no list: it passes both refusals of the payment rule and then
    // fails as neither editable nor a goods preparation. The last row differs from the first only
    // in writable, which turns both results off.
    const Case cases[] = {
        {"OPEN", false, false, true, true, true},
        {"RESERVED", false, false, true, true, false},
        {"ISSUED", false, false, true, false, false},
        {"CANCELLED", false, false, true, false, false},
        {"REVIEW", false, false, true, false, false},
        {"OPEN", true, false, true, false, true},
        {"ISSUED", true, false, true, false, true},
        {"OPEN", false, true, true, false, true},
        // a goods preparation already issued or cancelled has nothing left to pay
        {"ISSUED", false, true, true, false, false},
        {"CANCELLED", false, true, true, false, false},
        {"OPEN", false, false, false, false, false},
    };
    for (const Case& c : cases) {
        const QJsonObject view = receiptView(c.status, c.pending, c.robSource);
        EXPECT_EQ(posReceiptEditable(view, c.writable), c.editable) << c.status << c.pending << c.robSource;
        EXPECT_EQ(posPaymentAllowed(view, c.writable), c.payment) << c.status << c.pending << c.robSource;
    }
}

TEST(PosReceiptRules, BuyerValuesAndSaveArguments)
{
    const QJsonObject view = receiptView("OPEN");
    const PosBuyerValues values = posBuyerValues(view);
    EXPECT_EQ(values.value(QStringLiteral("kupac")), QStringLiteral("Kupac d.o.o."));
    EXPECT_EQ(values.value(QStringLiteral("mesto")), QStringLiteral("Beograd"));
    EXPECT_EQ(values.value(QStringLiteral("pib")), QStringLiteral("100200300"));
    EXPECT_EQ(values.value(QStringLiteral("adresa")), QString());
    EXPECT_EQ(values.value(QStringLiteral("opis")), QStringLiteral("napomena"));
    EXPECT_EQ(values.size(), 7);

    // Only kupac is given, so sto comes from the document as "Sto 3", and buyer_opt, which the
    // document lacks, is sent as empty text.
    const QJsonObject arguments = posReceiptSaveArguments(view, QStringLiteral("P1"), {{"kupac", "Novi"}});
    EXPECT_EQ(arguments.value(QStringLiteral("revision")).toInt(), 4);
    EXPECT_EQ(arguments.value(QStringLiteral("snapshot")).toString(), QStringLiteral("s-4"));
    EXPECT_EQ(arguments.value(QStringLiteral("kupac")).toString(), QStringLiteral("Novi"));
    EXPECT_EQ(arguments.value(QStringLiteral("sto")).toString(), QStringLiteral("Sto 3"));
    EXPECT_EQ(arguments.value(QStringLiteral("buyer_opt")).toString(), QString());

    // The buyer dialog's own sto and buyer ids win over the document's.
    const QJsonObject edited = posReceiptSaveArguments(view, QStringLiteral("P1"), {{"sto", "Sto 5"}});
    EXPECT_EQ(edited.value(QStringLiteral("sto")).toString(), QStringLiteral("Sto 5"));
}

// The order of the members matters: each is built from the one before it, and destruction runs in
// reverse, so the transport outlives its users.
struct Receipt : ::testing::Test
{
    FakePosTransport transport;
    PosRepository repository{transport, QStringLiteral("F"), QStringLiteral("2026")};
    PosReceiptState state{repository, QStringLiteral("P1"), true};
};

TEST_F(Receipt, FirstReadFillsTheBufferAndAFlushSavesOnlyChanges)
{
    transport.reply(QStringLiteral("pos/receipt/read"), receiptView("OPEN"));
    transport.reply(QStringLiteral("pos/receipt/save"), {});
    ZUV_WAIT(state.load(true));
    EXPECT_FALSE(state.loading());
    EXPECT_TRUE(state.editable());
    EXPECT_EQ(state.documentType(), QStringLiteral("Promet — prodaja"));

    // Right after a first read the buffer equals the saved copy, so the count stays at the one
    // read.
    EXPECT_TRUE(ZUV_WAIT(state.flush()));
    EXPECT_EQ(transport.calls.size(), 1);

    PosBuyerValues header = state.header();
    header[QStringLiteral("kupac")] = QStringLiteral("Petar");
    state.setHeader(header);
    EXPECT_TRUE(ZUV_WAIT(state.flush()));
    // The first read, the save and the read that follows it make three calls. Buffer and saved
    // copy agree at the end because saveValues puts the sent values into both and its reload
    // leaves them alone.
    ASSERT_EQ(transport.calls.size(), 3);
    EXPECT_EQ(transport.calls[1].path, QStringLiteral("pos/receipt/save"));
    EXPECT_EQ(transport.calls[1].body.value(QStringLiteral("kupac")).toString(), QStringLiteral("Petar"));
    EXPECT_EQ(transport.calls[2].path, QStringLiteral("pos/receipt/read"));
    EXPECT_EQ(state.saved(), state.header());
}

TEST_F(Receipt, AStaleRevisionIsRefusedWithTheServersTextAndTheBufferStays)
{
    transport.reply(QStringLiteral("pos/receipt/read"), receiptView("OPEN"));
    ZUV_WAIT(state.load(true));
    const PosBuyerValues saved = state.saved();
    transport.refuse(QStringLiteral("pos/receipt/save"), 409,
                     QStringLiteral("Fiskalni račun je promenjen. Osvežite pregled."));
    // The edited values go straight to saveValues, not through setHeader. The 409 is raised before
    // the lines that update the buffers, so saved() is unchanged.
    PosBuyerValues header = state.header();
    header[QStringLiteral("pib")] = QStringLiteral("1");
    EXPECT_EQ(testing::failureOf(state.saveValues(header)), QStringLiteral("Fiskalni račun je promenjen. Osvežite pregled."));
    EXPECT_EQ(state.saved(), saved);
}

TEST_F(Receipt, AFailingLineSaveKeepsTheDialogAndAFailingReadShowsTheMessage)
{
    transport.reply(QStringLiteral("pos/receipt/read"), receiptView("OPEN"));
    ZUV_WAIT(state.load(true));
    EXPECT_FALSE(ZUV_WAIT(state.flush([]() -> QCoro::Task<bool> { co_return false; })));

    // A second state over the same transport, with nothing read yet: its failed read must end
    // loading and leave no receipt, which keeps payment off. The refusal carries no reason, so the
    // 404 turns into the missing-function text.
    PosReceiptState missing(repository, QStringLiteral("P9"), true);
    transport.refuse(QStringLiteral("pos/receipt/read"), 404, QStringLiteral("Not Found"));
    ZUV_WAIT(missing.load(true));
    EXPECT_EQ(missing.error(), posMissingFunctionText());
    EXPECT_FALSE(missing.receipt());
    EXPECT_FALSE(missing.loading());
    EXPECT_FALSE(missing.paymentEnabled());
}

TEST_F(Receipt, NavigationReadsTheOtherReceiptAsAFirstRead)
{
    // The reply is built from the request, with the asked pos_id as the buyer's name, so "kupac"
    // shows which receipt the buffer came from.
    transport.answer(QStringLiteral("pos/receipt/read"), [](const QJsonObject& body) {
        QJsonObject view = receiptView("OPEN");
        QJsonObject header = view.value(QStringLiteral("header")).toObject();
        header.insert(QStringLiteral("naziv"), body.value(QStringLiteral("pos_id")));
        view.insert(QStringLiteral("header"), header);
        return view;
    });
    ZUV_WAIT(state.load(true));
    ZUV_WAIT(state.navigate(QStringLiteral("P2")));
    EXPECT_EQ(state.posId(), QStringLiteral("P2"));
    EXPECT_EQ(state.header().value(QStringLiteral("kupac")), QStringLiteral("P2"));
    EXPECT_FALSE(state.busy());
}

} // namespace
} // namespace zuv::pos
