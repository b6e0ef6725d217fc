// The point-of-sale family of zuv_server against its demo firm: a day and a receipt made, lines
// by code and by barcode, stale revisions refused, a repeated request id, payment and the fiscal
// device that signs a receipt once, and the rights.

#include "appserver/goods/rob_operations_test_fixture.h"
#include "pos/pos_repository.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QCryptographicHash>
#include <QDate>
#include <QImage>
#include <QJsonArray>
#include <QRegularExpression>
#include <QScopeGuard>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

// Fixture for the tests below. They drive a running server over HTTP, and a receipt is edited in a
// cycle: read() fetches its view, over() copies the pos_id, revision and snapshot of that view
// into the arguments, and post() sends them. A successful write makes the view outdated, so the
// tests read again before the next one. The server and its demo data are shared by the suite, so a
// test that changes registers, rights, PINs or the channel puts them back.
class PosEndpoints : public zuv::test::ZuvServerSuite
{
protected:
    // Runs before each test, over a database that may already hold the row from an earlier one,
    // hence INSERT OR REPLACE. SELECT DISTINCT gives one price row per shop even when several
    // registers belong to the same shop.
    void SetUp() override
    {
        m_token = login();
        m_token01 = login(QStringLiteral("01"));
        // An article the shops sell at an open price: the cashier types it.
        zuv::test::demoYearDb(*s_server).execute(QStringLiteral("INSERT OR REPLACE INTO pos_prices(sifoj, sifra, cena) "
                                                                "SELECT DISTINCT sifoj, '%1', '0' FROM pos_cash")
                                                     .arg(QLatin1String(kOpenPrice)));
    }

    // The price row for this article is stored as 0, and that makes it open: a line may then carry
    // a typed price within the register's limits. Other articles are held to the shop's price, so
    // tests that need round amounts use this code.
    static constexpr const char* kOpenPrice = "1010";

    QString m_token;
    // Session of operator 01, who has no point of sale. The tests use it to expect 403 with a body
    // that would otherwise be accepted, so that the refusal can only come from the rights.
    QString m_token01;

    // The body is taken by value because a source field is added to it. An empty token stands for
    // the main operator's session, so this helper can't send a request without a login. The fault
    // switches live under another path and are called through firmPost directly.
    ServerAnswer post(const QString& operation, QJsonObject body, const QString& token = {})
    {
        body.insert("source", "SEF");
        return zuv::test::firmPost(s_server->url(), QStringLiteral("/auto-posting/pos/") + operation, body, token.isEmpty() ? m_token : token);
    }

    // EXPECT is used because gtest's ASSERT macros can only return from a void function. If the
    // read fails, the error body is returned, and a later over() finds no document in it, so the
    // first failure reported is the one to look at.
    QJsonObject read(const QString& posId)
    {
        const ServerAnswer a = post("receipt/read", {{"pos_id", posId}});
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a.body;
    }

    // The revision and snapshot of the receipt as last read, with the given arguments.
    static QJsonObject over(const QJsonObject& view, QJsonObject arguments)
    {
        // The three values come from the view handed in, not from the server. Passing a view kept
        // from before a change is therefore how a test makes a stale request. They are inserted
        // last and replace fields of the same name in the arguments.
        arguments.insert("pos_id", view.value("document").toObject().value("pos_id"));
        arguments.insert("revision", view.value("document").toObject().value("revizija"));
        arguments.insert("snapshot", view.value("snapshot"));
        return arguments;
    }

    // Settings writes need the revision current at that moment. Called inside the body of a save,
    // this read completes before the save is sent, so a refusal there is not caused by an old
    // revision.
    QJsonValue settingsRevision() { return post("settings/read", {}).body.value("revision"); }

    // Makes a day order and then a receipt on register 1 under it; transaction 0 is a sale and 1 a
    // refund. The default argument is evaluated at each call, so receipts made without an explicit
    // id get a request id of their own and don't fall under the repeated request rule.
    QString newReceipt(const QString& requestId = pos::posRequestId(), int transaction = 0)
    {
        const ServerAnswer day = post("day/new", {{"date", "2026-02-03"}});
        EXPECT_EQ(day.status, 200) << day.detail().toStdString();
        const ServerAnswer a = post("receipt/new", {{"day_auto", day.body.value("day_auto")}, {"cash_auto", 1}, {"reservations", false},
                                                    {"fisk_tip", 0}, {"trans_tip", transaction}, {"request_id", requestId}});
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
        return a.body.value("pos_id").toString();
    }
};

// Without a day and register the workspace still lists the operator's registers but no receipts.
// With both given it lists that day's receipts, and the reservations flag switches between
// ordinary receipts and reserved ones.
TEST_F(PosEndpoints, TheWorkspaceListsTheOperatorsRegistersAndTheDaysReceipts)
{
    const ServerAnswer first = post("workspace", {{"day_auto", QJsonValue::Null}, {"cash_auto", QJsonValue::Null}, {"reservations", false}});
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();
    // Two is the demo's assignment for the main operator. The settings test raises it to three for
    // a while and must restore it, or this count fails when the tests run in another order.
    EXPECT_EQ(first.body.value("cashes").toArray().size(), 2);
    EXPECT_TRUE(first.body.value("receipts").toArray().isEmpty());
    const ServerAnswer shown = post("workspace", {{"day_auto", 1}, {"cash_auto", 1}, {"reservations", false}});
    QStringList statuses;
    for (const QJsonValue& r : shown.body.value("receipts").toArray())
        statuses.append(r.toObject().value("status").toString());
    // The whole list is compared, so its order counts as well as its content. The reserved receipt
    // of the same day must not appear here; it is the single row of the next request.
    EXPECT_EQ(statuses, (QStringList{"OPEN", "ISSUED", "REVIEW", "CANCELLED"}));
    const ServerAnswer reservations = post("workspace", {{"day_auto", 1}, {"cash_auto", 1}, {"reservations", true}});
    EXPECT_EQ(reservations.body.value("receipts").toArray().size(), 1);
}

TEST_F(PosEndpoints, LinesByCodeAndBarcodeAndAStaleRevisionRefused)
{
    const QString posId = newReceipt();
    // This view is kept while the article lookups run. They change nothing on the receipt, so its
    // revision is still good for the first line added further down.
    QJsonObject view = read(posId);
    EXPECT_EQ(view.value("document").toObject().value("status").toString(), "OPEN");
    EXPECT_EQ(view.value("entry").toObject().value("barcode_enabled"), QJsonValue(true));

    // A POS price of the register's shop wins over the catalogue's.
    const ServerAnswer byCode = post("article", {{"sifra", "1001"}, {"pos_id", posId}, {"by_code", true}});
    ASSERT_EQ(byCode.status, 200) << byCode.detail().toStdString();
    EXPECT_EQ(byCode.body.value("article").toObject().value("cena").toString(), "59.99");
    // The barcode flag tells the caller how the article was found: false for a match on the code,
    // true for a match on a barcode. The scan below finds article 1002 under a longer number and
    // answers true.
    EXPECT_EQ(byCode.body.value("barcode"), QJsonValue(false));

    const ServerAnswer scanned = post("article", {{"sifra", "8600000000024"}, {"pos_id", posId}, {"by_code", false}});
    ASSERT_EQ(scanned.status, 200) << scanned.detail().toStdString();
    EXPECT_EQ(scanned.body.value("article").toObject().value("sifra").toString(), "1002");
    EXPECT_EQ(scanned.body.value("barcode"), QJsonValue(true));

    // "27", article 01003, 01250 thousandths, check digit.
    const ServerAnswer weighed = post("article", {{"sifra", "2701003012507"}, {"pos_id", posId}});
    ASSERT_EQ(weighed.status, 200) << weighed.detail().toStdString();
    // The five article digits 01003 lose their leading zero and become code 1003. The quantity
    // digits 01250 are divided by 1000, giving 1250 / 1000 = 1.25. The request has no by_code
    // field, so the lookup itself recognises the weighed form.
    EXPECT_EQ(weighed.body.value("article").toObject().value("sifra").toString(), "1003");
    EXPECT_EQ(weighed.body.value("quantity").toString(), "1.25");

    const ServerAnswer unknown = post("article", {{"sifra", "99999999"}, {"pos_id", posId}, {"by_code", true}});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.detail(), QStringLiteral("Artikal nije pronađen po šifri."));

    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", "1001"}, {"kolicina", "3"}, {"cena", "59.99"}})).status, 200);
    // A copy of the view from before the line was added. Its revision is now one change behind,
    // which is what the refused request below needs; the total read afterwards is 3 x 59.99 =
    // 179.97.
    const QJsonObject stale = view;
    view = read(posId);
    EXPECT_EQ(view.value("total").toString(), "179.97");

    // The price 10 is not the shop's price for 1002 either, and with a current view that would
    // answer 400. Getting 409 shows that the revision is checked before the figures of the line.
    const ServerAnswer refused = post("receipt/line", over(stale, {{"sifra", "1002"}, {"kolicina", "1"}, {"cena", "10"}}));
    EXPECT_EQ(refused.status, 409);
    EXPECT_EQ(refused.detail(), QStringLiteral("Fiskalni račun je promenjen. Osvežite pregled."));
    // Still the one line from before: the refused request left nothing behind.
    EXPECT_EQ(read(posId).value("lines").toArray().size(), 1);

    const ServerAnswer badQuantity = post("receipt/line", over(view, {{"sifra", "1002"}, {"kolicina", "1,234.5"}, {"cena", "10"}}));
    EXPECT_EQ(badQuantity.status, 400);

    // The same view is used again after the refused quantity. That works because a refused request
    // does not move the receipt's revision.
    ASSERT_EQ(post("receipt/save", over(view, {{"kupac", "Kupac d.o.o."}, {"pib", "101234569"}, {"sto", "Sto 3"}})).status, 200);
    view = read(posId);
    EXPECT_EQ(view.value("header").toObject().value("naziv").toString(), "Kupac d.o.o.");
    EXPECT_EQ(view.value("document").toObject().value("sto").toString(), "Sto 3");

    // A line is addressed by its own auto number, not by its article code, since the same article
    // can stand on several lines. The number is taken from the view read after the save, whose
    // revision the delete also needs.
    const qint64 line = view.value("lines").toArray().first().toObject().value("auto").toInteger();
    ASSERT_EQ(post("receipt/line/delete", over(view, {{"line_auto", line}})).status, 200);
    EXPECT_TRUE(read(posId).value("lines").toArray().isEmpty());
}

// A day order has no revision in these requests. The date the user saw is sent as previous_date,
// and the change is made only if the order still has that date.
TEST_F(PosEndpoints, ADayOrdersDateChangesOnlyOverTheDateShown)
{
    const ServerAnswer day = post("day/new", {{"date", "2026-02-10"}});
    ASSERT_EQ(day.status, 200) << day.detail().toStdString();
    const QJsonValue id = day.body.value("day_auto");
    const ServerAnswer moved = post("day/update", {{"auto", id}, {"date", "2026-02-11"}, {"previous_date", "2026-02-10"}});
    EXPECT_EQ(moved.status, 200) << moved.detail().toStdString();
    // The order now stands on 2026-02-11, so naming 2026-02-10 as the date seen is a conflict even
    // though the new date is valid.
    const ServerAnswer stale = post("day/update", {{"auto", id}, {"date", "2026-02-12"}, {"previous_date", "2026-02-10"}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Dnevni nalog je u međuvremenu promenjen. Osvežite pregled."));
    // previous_date is correct this time, which leaves the date that does not exist, 31 February,
    // as the only cause of the refusal.
    const ServerAnswer bad = post("day/update", {{"auto", id}, {"date", "2026-02-31"}, {"previous_date", "2026-02-11"}});
    EXPECT_EQ(bad.detail(), QStringLiteral("Unesite ispravan datum."));
}

// A client that lost the answer can repeat receipt/new with the same request id and get the
// receipt already made instead of a second one.
TEST_F(PosEndpoints, ARepeatedRequestIdGivesTheSameReceipt)
{
    const QString requestId = pos::posRequestId();
    const QString first = newReceipt(requestId);
    EXPECT_FALSE(first.isEmpty());
    EXPECT_EQ(newReceipt(requestId), first);
    // The fields left out here, fisk_tip, trans_tip and reservations, are optional: another test
    // makes a receipt without them. The 400 therefore comes from the request id, which must be a
    // UUID.
    const ServerAnswer bad = post("receipt/new", {{"day_auto", 1}, {"cash_auto", 1}, {"request_id", "not-a-uuid"}});
    EXPECT_EQ(bad.status, 400);
}

// Follows one receipt from entry to signature: refused while unpaid, paid, signed, sent again, and
// then closed to changes. The order of the steps matters, because each one depends on the state
// the previous step left.
TEST_F(PosEndpoints, APaidReceiptIsSignedOnceWithItsPfrNumberCounterAndLink)
{
    const QString posId = newReceipt();
    QJsonObject view = read(posId);
    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", kOpenPrice}, {"kolicina", "2"}, {"cena", "50"}})).status, 200);
    view = read(posId);

    // The receipt has a line but no payment yet. The refusal leaves the revision alone, so the
    // same view serves for the payment requests that follow.
    const ServerAnswer unpaid = post("fiscal/send", over(view, {}));
    EXPECT_EQ(unpaid.status, 409);
    EXPECT_EQ(unpaid.detail(), QStringLiteral("Morate naznačiti način plaćanja."));

    const ServerAnswer negative = post("payment/save", over(view, {{"payments", QJsonObject{{"Cash", "-5"}}}, {"advance", ""}}));
    EXPECT_EQ(negative.status, 400);
    EXPECT_EQ(negative.detail(), QStringLiteral("Iznos ne može biti negativan."));

    // A single comma is read as the decimal separator, so "120,00" comes back as "120". The amount
    // may exceed the total: 120 is accepted for 2 x 50 = 100.
    ASSERT_EQ(post("payment/save", over(view, {{"payments", QJsonObject{{"Cash", "120,00"}}}, {"advance", ""}})).status, 200);
    view = read(posId);
    const ServerAnswer payment = post("payment/read", {{"pos_id", posId}});
    EXPECT_EQ(payment.body.value("payments").toObject().value("Cash").toString(), "120");
    EXPECT_EQ(payment.body.value("total").toString(), "100.00");

    // A successful answer carries the signature number, the counter, the verification link and the
    // journal. The journal must quote the same number that the answer returns.
    const ServerAnswer sent = post("fiscal/send", over(view, {}));
    ASSERT_EQ(sent.status, 200) << sent.detail().toStdString();
    const QString pfr = sent.body.value("pfr").toString();
    EXPECT_TRUE(pfr.startsWith("AB12CD34-AB12CD34-"));
    EXPECT_TRUE(sent.body.value("link").toString().startsWith("https://suf.example.invalid/v/?vl="));
    EXPECT_TRUE(sent.body.value("journal").toString().contains(pfr));

    // Sent again (a lost answer): the same signature, no second receipt on the device.
    const ServerAnswer again = post("fiscal/send", over(view, {}));
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_EQ(again.body.value("pfr").toString(), pfr);
    // A second signature would advance the device's counter. Equal number and equal counter
    // together show that the stored result was returned and the device was not asked to sign
    // again.
    EXPECT_EQ(again.body.value("counter"), sent.body.value("counter"));

    view = read(posId);
    EXPECT_EQ(view.value("document").toObject().value("status").toString(), "ISSUED");
    // Sent over a freshly read view, so the revision is current and the 409 can only come from the
    // ISSUED status.
    const ServerAnswer edit = post("receipt/line", over(view, {{"sifra", kOpenPrice}, {"kolicina", "1"}, {"cena", "50"}}));
    EXPECT_EQ(edit.status, 409);

    // An issued or cancelled receipt is not sent.
    const QJsonObject cancelled = read("demo-cancelled");
    EXPECT_EQ(post("fiscal/send", over(cancelled, {})).status, 409);
}

// A refund is signed only over the sale it names, with the refund's own mark and a minus on its
// amount; without the sale's number and date, or over another refund, it is refused.
TEST_F(PosEndpoints, ARefundNamesTheSaleItRefundsAndIsSignedAsARefund)
{
    // Saves a payment of 59.99 with the given reference and returns a new view, because the save
    // makes the old one stale. Empty number and date are accepted at this step; whether a refund
    // may be signed without them is decided later.
    const auto paid = [this](const QString& posId, const QString& number, const QString& date) {
        QJsonObject view = read(posId);
        const ServerAnswer saved = post("payment/save", over(view, {{"payments", QJsonObject{{"Cash", "59.99"}}}, {"advance", ""},
                                                                    {"reference_number", number}, {"reference_date", date}}));
        EXPECT_EQ(saved.status, 200) << saved.detail().toStdString();
        return read(posId);
    };
    // The sale must be signed first: its signature number does not exist before that, and it is
    // what the refund has to name.
    const QString sale = newReceipt();
    QJsonObject view = read(sale);
    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", "1001"}, {"kolicina", "1"}, {"cena", "59.99"}})).status, 200);
    const ServerAnswer sold = post("fiscal/send", over(paid(sale, {}, {}), {}));
    ASSERT_EQ(sold.status, 200) << sold.detail().toStdString();
    // The counter's ending tells the kind of receipt: ПП here for a sale, ПР below for a refund.
    EXPECT_TRUE(sold.body.value("counter").toString().endsWith(QStringLiteral("ПП"))) << sold.body.value("counter").toString().toStdString();
    const QString salePfr = sold.body.value("pfr").toString();

    const QString refund = newReceipt(pos::posRequestId(), 1);
    view = read(refund);
    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", "1001"}, {"kolicina", "1"}, {"cena", "59.99"}})).status, 200);
    // The missing reference does not stop the payment from being saved. payment/read then already
    // reports, in fiscal_message, the sentence that fiscal/send will refuse with, so the cashier
    // can be told before sending.
    view = paid(refund, {}, {});
    const ServerAnswer asked = post("payment/read", {{"pos_id", refund}});
    EXPECT_EQ(asked.body.value("refund"), QJsonValue(true));
    const QString needsReference = QStringLiteral("Refundacija mora da navede račun koji se refundira: unesite broj i datum referentnog računa.");
    EXPECT_EQ(asked.body.value("fiscal_message").toString(), needsReference);
    const ServerAnswer unnamed = post("fiscal/send", over(view, {}));
    EXPECT_EQ(unnamed.status, 409);
    EXPECT_EQ(unnamed.detail(), needsReference);
    view = paid(refund, salePfr, {});
    EXPECT_EQ(post("fiscal/send", over(view, {})).detail(), needsReference) << "a number without its date";

    view = paid(refund, salePfr, QDate::currentDate().toString(Qt::ISODate));
    // When nothing stands in the way of sending, the fiscal_message field is absent altogether,
    // not present and empty. The test therefore checks for the key.
    EXPECT_FALSE(post("payment/read", {{"pos_id", refund}}).body.contains("fiscal_message"));
    const ServerAnswer signedRefund = post("fiscal/send", over(view, {}));
    ASSERT_EQ(signedRefund.status, 200) << signedRefund.detail().toStdString();
    const QString counter = signedRefund.body.value("counter").toString();
    // The back-reference \1 requires both numbers of the counter to be equal, followed by the
    // refund mark. For example 12/12ПР matches, while 12/3ПР and 12/12ПП do not.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^(\\d+)/\\1ПР$")).match(counter).hasMatch()) << counter.toStdString();
    const QString journal = signedRefund.body.value("journal").toString();
    EXPECT_TRUE(journal.contains(QStringLiteral("Референтни рачун: ") + salePfr)) << journal.toStdString();
    // The line was entered with quantity 1 and price 59.99, both positive. The minus appears only
    // in what is signed and in the day's list, and it comes from the receipt being a refund.
    EXPECT_TRUE(journal.contains(QStringLiteral("Укупан износ: -59.99"))) << journal.toStdString();

    // Finds the amount under which the day's list shows a receipt. The workspace lists by day, so
    // the receipt's day is first looked up in the database. The text "not listed" can't equal an
    // amount and makes a missing receipt fail with a readable message.
    const auto listedTotal = [this](const QString& posId) {
        const qint64 day = zuv::test::demoYearDb(*s_server)
                               .scalar(QStringLiteral("SELECT day_auto FROM pos_receipts WHERE pos_id = ?"), {posId})
                               .toLongLong();
        const ServerAnswer listed = post("workspace", {{"day_auto", day}, {"cash_auto", 1}, {"reservations", false}});
        for (const QJsonValue& r : listed.body.value("receipts").toArray())
            if (r.toObject().value("pos_id").toString() == posId)
                return r.toObject().value("ukupno").toString();
        return QStringLiteral("not listed");
    };
    EXPECT_EQ(listedTotal(sale), QStringLiteral("59.99"));
    EXPECT_EQ(listedTotal(refund), QStringLiteral("-59.99"));

    // A refund of a refund gives nothing back.
    const QString second = newReceipt(pos::posRequestId(), 1);
    view = read(second);
    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", "1001"}, {"kolicina", "1"}, {"cena", "59.99"}})).status, 200);
    // The number and the date are both given, so the check for a missing reference passes. What
    // remains is that the number belongs to a receipt that is itself a refund.
    view = paid(second, signedRefund.body.value("pfr").toString(), QDate::currentDate().toString(Qt::ISODate));
    const ServerAnswer overRefund = post("fiscal/send", over(view, {}));
    EXPECT_EQ(overRefund.status, 409);
    EXPECT_EQ(overRefund.detail(), QStringLiteral("Referentni račun je i sam refundacija: navedite račun prodaje koji se refundira."));
}

// The refunded receipt is the server's to find: a number no issued sale of the point of sale
// carries is refused, and the refunds signed over one sale give back at most what it took, the
// remainder named; a refund still open counts for nothing.
TEST_F(PosEndpoints, ARefundIsCheckedAgainstTheSaleItNamesAndGivesBackNoMoreThanItTook)
{
    // Makes a receipt of the given kind with one line of article 1001 at the shop's 59.99 and
    // returns its id. The quantity alone decides its amount, for example 2 gives 119.98.
    const auto receiptOf = [this](int transaction, const char* quantity) {
        const QString posId = newReceipt(pos::posRequestId(), transaction);
        const ServerAnswer line = post("receipt/line", over(read(posId), {{"sifra", "1001"}, {"kolicina", quantity}, {"cena", "59.99"}}));
        EXPECT_EQ(line.status, 200) << line.detail().toStdString();
        return posId;
    };
    // The 500 in cash covers the largest case, 3 x 59.99 = 179.97, so no refusal can come from a
    // payment that is too small. The fixed date satisfies the need for one; the cases below differ
    // only in quantity and number.
    const auto paidOver = [this](const QString& posId, const QString& number) {
        const ServerAnswer saved = post("payment/save", over(read(posId), {{"payments", QJsonObject{{"Cash", "500"}}}, {"advance", ""},
                                                                           {"reference_number", number}, {"reference_date", "2026-02-03"}}));
        EXPECT_EQ(saved.status, 200) << saved.detail().toStdString();
        return read(posId);
    };
    const QString sale = receiptOf(0, "2");
    const ServerAnswer sold = post("fiscal/send", over(paidOver(sale, {}), {}));
    ASSERT_EQ(sold.status, 200) << sold.detail().toStdString();
    const QString salePfr = sold.body.value("pfr").toString();
    // A sale left open has no number a refund could name; the open refund below is not counted.
    const QString openRefund = receiptOf(1, "2");
    // This refund covers the whole sale and has its payment and reference saved, but it is not
    // sent. If it counted against the sale, nothing would be left and the first refund expected to
    // be signed would be refused.
    paidOver(openRefund, salePfr);

    // One refund attempt against the sale above. The cases are not independent: each signed refund
    // lowers what the next one may give back, so their order is part of the test.
    struct Case
    {
        const char* quantity;
        QString number;
        QString refusal; // empty: signed
        QString reason;  // the workstation takes the cashier to the reference on this one
    };
    const QString unknown = QStringLiteral("AB12CD34-AB12CD34-999999");
    // The sale took 2 x 59.99 = 119.98. A refund of 3 asks for 179.97 and is refused with 119.98
    // left; 1 is signed and leaves 59.99; 2 asks for 119.98 and is refused; 1 more is signed and
    // leaves 0.00. After that even 0.001 of the article, about 0.06, is too much. Only the unknown
    // number carries a reason code; in the other rows it stays empty.
    const QList<Case> cases = {
        {"1", unknown, QStringLiteral("Referentni račun %1 nije pronađen među izdatim računima kase.").arg(unknown), "refund_reference"},
        {"3", salePfr, QStringLiteral("Refundacija ne može biti veća od referentnog računa: za refundaciju je preostalo 119.98.")},
        {"1", salePfr, {}},
        {"2", salePfr, QStringLiteral("Refundacija ne može biti veća od referentnog računa: za refundaciju je preostalo 59.99.")},
        {"1", salePfr, {}},
        {"0.001", salePfr, QStringLiteral("Refundacija ne može biti veća od referentnog računa: za refundaciju je preostalo 0.00.")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.quantity) + " over " + c.number.toStdString());
        const QString refund = receiptOf(1, c.quantity);
        const QJsonObject view = paidOver(refund, c.number);
        // Asked before sending, so that the message shown to the cashier can be compared with the
        // refusal the server then gives. For a refund that can be signed the message must be
        // absent.
        const ServerAnswer told = post("payment/read", {{"pos_id", refund}});
        const ServerAnswer sent = post("fiscal/send", over(view, {}));
        if (c.refusal.isEmpty()) {
            EXPECT_FALSE(told.body.contains("fiscal_message")) << told.body.value("fiscal_message").toString().toStdString();
            ASSERT_EQ(sent.status, 200) << sent.detail().toStdString();
            EXPECT_TRUE(sent.body.value("counter").toString().endsWith(QStringLiteral("ПР")));
            EXPECT_TRUE(sent.body.value("journal").toString().contains(QStringLiteral("Референтни рачун: ") + salePfr));
            continue;
        }
        EXPECT_EQ(told.body.value("fiscal_message").toString(), c.refusal);
        EXPECT_EQ(sent.status, 409);
        EXPECT_EQ(sent.detail(), c.refusal);
        EXPECT_EQ(sent.body.value("reason").toString(), c.reason);
        EXPECT_EQ(read(refund).value("document").toObject().value("status").toString(), "OPEN") << "a refused refund stays open";
    }
}

// What the register sends is read by the register's own rules and checked here again: numbers
// beyond its limits, a reference date or time that is no real one, an advance's VAT above the
// advance, and an advance invoice that the receipt's kind does not make.
TEST_F(PosEndpoints, TheFiguresOfALineAndAPaymentAreCheckedByTheServer)
{
    // One receipt and one view serve all the refused lines. That holds only because refused
    // requests change neither the lines nor the revision, and the accepted line after the loop
    // relies on it too.
    const QString posId = newReceipt();
    QJsonObject view = read(posId);
    struct LineCase
    {
        const char* quantity;
        const char* price;
        const char* message;
    };
    // An exponent is not accepted as a number at all, while 1000000000000 and 0.00001 are numbers
    // outside the register's limits. The figures are examined before the shop's price: article
    // 1001 costs 59.99, yet these refusals speak of the figure and not of the wrong price.
    const QList<LineCase> lines = {
        {"1", "1e30", "Neispravan broj: 1e30"},
        {"1", "1000000000000", "Broj je van granica kase: 1000000000000"},
        {"0.00001", "10", "Broj je van granica kase: 0.00001"},
        {"0", "10", "Količina mora biti veća od nule."},
        {"1", "-1", "Cena ne može biti negativna."},
    };
    for (const LineCase& line : lines) {
        const ServerAnswer refused = post("receipt/line", over(view, {{"sifra", "1001"}, {"kolicina", line.quantity}, {"cena", line.price}}));
        EXPECT_EQ(refused.status, 400) << line.price;
        EXPECT_EQ(refused.detail(), QString::fromUtf8(line.message)) << line.price;
    }
    EXPECT_TRUE(read(posId).value("lines").toArray().isEmpty());
    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", kOpenPrice}, {"kolicina", "2"}, {"cena", "50"}})).status, 200);
    view = read(posId);

    struct PaymentCase
    {
        QJsonObject payment;
        const char* message;
    };
    // 31 February does not exist, and 31.01.2024 is a real day but not written year first. The
    // hour 24 and the minute 60 are both one past the last valid value. An advance of 10 can't
    // contain 10.01 of VAT.
    const QList<PaymentCase> payments = {
        {{{"reference_date", "2024-02-31"}}, "Unesite ispravan datum."},
        {{{"reference_date", "31.01.2024"}}, "Unesite ispravan datum."},
        {{{"reference_time", "24:00:00"}}, "Unesite ispravno vreme."},
        {{{"reference_time", "12:60"}}, "Unesite ispravno vreme."},
        {{{"advance", "10"}, {"advance_vat", "10.01"}}, "PDV po avansu ne može biti veći od uplaćenog avansa."},
    };
    // Each case is copied because a valid cash amount is added to it. With the payment itself in
    // order, the refusal can only come from the field under test.
    for (PaymentCase c : payments) {
        c.payment.insert("payments", QJsonObject{{"Cash", "100"}});
        // The fields are sent inside a payment object here, while other tests put them at the top
        // level of the body. The endpoint takes both forms, and payment/read returns them under
        // the same nested name.
        const ServerAnswer refused = post("payment/save", over(view, {{"payment", c.payment}}));
        EXPECT_EQ(refused.status, 400) << c.message;
        EXPECT_EQ(refused.detail(), QString::fromUtf8(c.message));
    }
    // 2024 is a leap year, so 29 February is accepted where 31 February was not. A time without
    // seconds is completed on saving: 12:30 is read back as 12:30:00.
    const ServerAnswer saved = post("payment/save", over(view, {{"payment", QJsonObject{{"payments", QJsonObject{{"Cash", "100"}}},
                                                                                       {"reference_date", "2024-02-29"},
                                                                                       {"reference_time", "12:30"},
                                                                                       {"advance_invoice", true}}}}));
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QJsonObject stored = post("payment/read", {{"pos_id", posId}}).body.value("payment").toObject();
    EXPECT_EQ(stored.value("reference_date").toString(), "2024-02-29");
    EXPECT_EQ(stored.value("reference_time").toString(), "12:30:00");
    // A sale is no advance invoice, whatever the workstation says.
    EXPECT_EQ(stored.value("advance_invoice"), QJsonValue(false));
}

// A line's price is the shop's (typed only for an article sold at an open price) and its figures
// are what the receipt's fields hold: places beyond them refused, not rounded, and no quantity or
// amount past the register's limits.
TEST_F(PosEndpoints, ALinesPriceIsTheShopsAndItsFiguresFitTheReceipt)
{
    // All cases go to this one receipt, so the accepted lines pile up and are checked together at
    // the end.
    const QString posId = newReceipt();
    struct LineCase
    {
        const char* code;
        const char* quantity;
        const char* price;
        const char* refusal; // empty: accepted
    };
    // Trailing zeros don't count as decimals: 59.990 equals the shop's 59.99 and 1.2500 is 1.25,
    // while 10.001 and 1.0001 are one place too long. A line can also fail on its product, 99999 x
    // 99999999999 = 9999899999900001, though both factors pass alone. The last line is refused for
    // the receipt's total, because the amounts accepted before it are added.
    const QList<LineCase> cases = {
        {"1001", "1", "0.01", "Cena artikla 1001 na kasi je 59.99; druga cena se ne prihvata."},
        {"1002", "1", "10", "Cena artikla 1002 na kasi je 56.02; druga cena se ne prihvata."},
        {kOpenPrice, "1", "10.001", "Cena može imati najviše dve decimale: 10.001"},
        {"1001", "1", "59.990", ""},
        {kOpenPrice, "1.0001", "10", "Količina može imati najviše tri decimale: 1.0001"},
        {kOpenPrice, "1.2500", "10.10", ""},
        {kOpenPrice, "99999", "99999999999", "Iznos stavke je van granica kase: 9999899999900001.00"},
        {kOpenPrice, "100000000000", "1", "Količina je van granica kase: 100000000000"},
        {kOpenPrice, "1.125", "10.5", ""},
        {"1001", "2.5", "59.99", ""},
        {kOpenPrice, "1", "999999999999", "Ukupan iznos računa je van granica kase."},
    };
    for (const LineCase& c : cases) {
        // Read anew on each pass, because an accepted line moves the revision and the next case
        // would otherwise be refused as stale.
        const QJsonObject view = read(posId);
        const ServerAnswer a = post("receipt/line", over(view, {{"sifra", c.code}, {"kolicina", c.quantity}, {"cena", c.price}}));
        if (QByteArrayView(c.refusal).isEmpty()) {
            EXPECT_EQ(a.status, 200) << c.price << " " << a.detail().toStdString();
        } else {
            EXPECT_EQ(a.status, 400) << c.price;
            EXPECT_EQ(a.detail().toStdString(), c.refusal) << c.price;
        }
    }
    QStringList lines;
    for (const QJsonValue& l : read(posId).value("lines").toArray())
        lines.append(l.toObject().value("kolicina").toString() + QStringLiteral(" x ") + l.toObject().value("cena").toString());
    // Only the accepted cases are here, in the order they were sent, and the zeros typed at the
    // end of 1.2500 and 10.10 are gone.
    EXPECT_EQ(lines, (QStringList{"1 x 59.99", "1.25 x 10.1", "1.125 x 10.5", "2.5 x 59.99"}));
    // Each line is rounded to two places before adding: 59.99 + 12.63 (from 12.625) + 11.81 (from
    // 11.8125) + 149.98 (from 149.975) = 234.41. Rounding only the final sum of 234.4025 would
    // give 234.40, so this figure fixes the order of the two steps.
    EXPECT_EQ(read(posId).value("total").toString(), "234.41");
}

// A line that holds a price of its own (the demo's reservation, at the catalogue's price) keeps it
// through a change of quantity; another price for it is the shop's or none.
TEST_F(PosEndpoints, ALineKeepsThePriceItHoldsButTakesNoOther)
{
    const QJsonObject view = read(QStringLiteral("demo-reserved"));
    const QJsonObject line = view.value("lines").toArray().first().toObject();
    // The test needs a line whose price differs from the shop's 59.99 for the same article. If the
    // demo data lost that difference, the cases below would prove nothing, so the test stops here.
    ASSERT_EQ(line.value("cena").toString(), "53.01");
    // 50 is neither the line's own price nor the shop's. 53.01 belongs to the line only while it
    // holds article 1001, so changing the article to 1002 gives up that price. The accepted case
    // comes last, so that the refused ones meet the line in its original state.
    const struct
    {
        const char* code;
        const char* price;
        int status;
    } cases[] = {{"1001", "50", 400}, {"1002", "53.01", 400}, {"1001", "53.01", 200}};
    for (const auto& c : cases) {
        const QJsonObject current = read(QStringLiteral("demo-reserved"));
        const ServerAnswer a =
            post("receipt/line", over(current, {{"line_auto", line.value("auto")}, {"sifra", c.code}, {"kolicina", "3"}, {"cena", c.price}}));
        EXPECT_EQ(a.status, c.status) << c.code << " " << c.price << ": " << a.detail().toStdString();
    }
    const QJsonObject after = read(QStringLiteral("demo-reserved")).value("lines").toArray().first().toObject();
    EXPECT_EQ(after.value("kolicina").toString(), "3");
    EXPECT_EQ(after.value("cena").toString(), "53.01");
}

// A receipt is dated on the day it is made and signed, not on its day order's work date, and a
// later change of that work date leaves it as it is.
TEST_F(PosEndpoints, AReceiptIsDatedTodayNotByItsDayOrder)
{
    const QString today = QDate::currentDate().toString(Qt::ISODate);
    const ServerAnswer day = post("day/new", {{"date", "2026-02-05"}});
    ASSERT_EQ(day.status, 200);
    // The receipt is made under a day order dated 2026-02-05. If the order's date were taken over,
    // the comparison with today's date below would fail.
    const QString posId = post("receipt/new", {{"day_auto", day.body.value("day_auto")}, {"cash_auto", 1},
                                               {"request_id", pos::posRequestId()}})
                              .body.value("pos_id")
                              .toString();
    QJsonObject view = read(posId);
    EXPECT_EQ(view.value("document").toObject().value("datum").toString(), today);
    // Moves the work date while the receipt is still open, when a change could most easily reach
    // it. The date is then checked again, and once more after signing.
    ASSERT_EQ(post("day/update", {{"auto", day.body.value("day_auto")}, {"date", "2026-02-06"}, {"previous_date", "2026-02-05"}}).status, 200);
    view = read(posId);
    EXPECT_EQ(view.value("document").toObject().value("datum").toString(), today);
    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", kOpenPrice}, {"kolicina", "1"}, {"cena", "50"}})).status, 200);
    view = read(posId);
    ASSERT_EQ(post("payment/save", over(view, {{"payments", QJsonObject{{"Cash", "50"}}}})).status, 200);
    view = read(posId);
    ASSERT_EQ(post("fiscal/send", over(view, {})).status, 200);
    EXPECT_EQ(read(posId).value("document").toObject().value("datum").toString(), today);
}

// Four outcomes of the device are switched on in turn: it refuses, it signs but the answer is
// lost, it fails before signing, and it signs with a warning. After each one the receipt's state
// and the counter must show whether a signature exists.
TEST_F(PosEndpoints, TheDevicesFaultsLeaveNoReceiptSignedTwice)
{
    // A paid receipt of the second register, ready to send.
    const auto paid = [this]() {
        // The receipts and the faults belong to register 2, so the device of register 1, which
        // newReceipt() uses, is left alone.
        const ServerAnswer day = post("day/new", {{"date", "2026-02-04"}});
        const QString posId = post("receipt/new", {{"day_auto", day.body.value("day_auto")}, {"cash_auto", 2},
                                                   {"request_id", pos::posRequestId()}})
                                  .body.value("pos_id")
                                  .toString();
        QJsonObject view = read(posId);
        EXPECT_EQ(post("receipt/line", over(view, {{"sifra", kOpenPrice}, {"kolicina", "1"}, {"cena", "10"}})).status, 200);
        view = read(posId);
        EXPECT_EQ(post("payment/save", over(view, {{"payments", QJsonObject{{"Card", "10"}}}})).status, 200);
        return read(posId);
    };
    // Arms the device of register 2 for the next send. A fault lasts for one send: after "refuse"
    // the same receipt is sent again and signed without anything being switched off.
    const auto fault = [this](const char* kind) {
        const QJsonObject body{{"cash_auto", 2}, {"fault", kind}};
        EXPECT_EQ(zuv::test::firmPost(s_server->url(), QStringLiteral("/__faults/pos-device"), body, m_token).status, 200);
    };
    // Takes the number in front of the slash, so 12/12ПП gives 12. Differences between these
    // numbers count the signatures made in between.
    const auto counterOf = [](const ServerAnswer& a) { return a.body.value("counter").toString().section(u'/', 0, 0).toInt(); };

    QJsonObject view = paid();
    fault("refuse");
    const ServerAnswer refused = post("fiscal/send", over(view, {}));
    EXPECT_EQ(refused.status, 422);
    EXPECT_EQ(refused.detail(), QStringLiteral("Fiskalni uređaj je odbio račun: neispravna poreska oznaka."));
    // A plain refusal is a definite answer: nothing is pending, so the receipt can be sent again
    // over a new view. The counter of that signature is the starting point for the comparisons
    // below.
    view = read(view.value("document").toObject().value("pos_id").toString());
    EXPECT_EQ(view.value("fiscal_pending"), QJsonValue(false));
    const ServerAnswer first = post("fiscal/send", over(view, {}));
    ASSERT_EQ(first.status, 200) << first.detail().toStdString();

    view = paid();
    const QString lost = view.value("document").toObject().value("pos_id").toString();
    fault("after");
    // The device has signed, but the server gets no answer and can't know it. It reports 502 and
    // keeps the receipt marked as pending, which blocks a plain resend with 409.
    EXPECT_EQ(post("fiscal/send", over(view, {})).status, 502);
    view = read(lost);
    EXPECT_EQ(view.value("fiscal_pending"), QJsonValue(true));
    const ServerAnswer resend = post("fiscal/send", over(view, {}));
    EXPECT_EQ(resend.status, 409);
    EXPECT_EQ(resend.detail(), QStringLiteral("Fiskalizacija računa je u toku. Proverite ishod slanja."));
    // The recovery asks for the outcome of the pending send instead of signing anew. It finds the
    // signature, and the counter stands exactly one above the first, so the lost receipt was
    // signed once.
    const ServerAnswer recovered = post("fiscal/recover", {{"pos_id", lost}});
    ASSERT_EQ(recovered.status, 200) << recovered.detail().toStdString();
    EXPECT_EQ(recovered.body.value("signed"), QJsonValue(true));
    EXPECT_EQ(counterOf(recovered), counterOf(first) + 1);
    EXPECT_EQ(read(lost).value("document").toObject().value("status").toString(), "ISSUED");

    view = paid();
    const QString unsent = view.value("document").toObject().value("pos_id").toString();
    fault("before");
    EXPECT_EQ(post("fiscal/send", over(view, {})).status, 502);
    // This time the failure came before signing, so the recovery finds no signature and releases
    // the receipt. It is OPEN again and may be sent in the ordinary way.
    const ServerAnswer notSigned = post("fiscal/recover", {{"pos_id", unsent}});
    EXPECT_EQ(notSigned.body.value("signed"), QJsonValue(false));
    view = read(unsent);
    EXPECT_EQ(view.value("document").toObject().value("status").toString(), "OPEN");
    fault("warning");
    const ServerAnswer warned = post("fiscal/send", over(view, {}));
    ASSERT_EQ(warned.status, 200) << warned.detail().toStdString();
    // A warning comes together with a valid signature and is passed on in its own field; the send
    // still counts as successful.
    EXPECT_TRUE(warned.body.value("warning").toString().startsWith(QStringLiteral("UPOZORENJE: ")));
    // The device's counter moved once per signed receipt: the lost answer was not signed again.
    EXPECT_EQ(counterOf(warned), counterOf(first) + 2);
}

// Settings share one revision across registers and operators. Each successful save makes the
// earlier revision useless, so the test reads the settings again before every step that should get
// past that check.
TEST_F(PosEndpoints, SettingsAreKeptByTheMainOperatorWithUniquePaddedCashCodes)
{
    ServerAnswer settings = post("settings/read", {});
    ASSERT_EQ(settings.status, 200) << settings.detail().toStdString();
    EXPECT_EQ(settings.body.value("next_cash_code").toString(), "0003");
    const QString revision = settings.body.value("revision").toString();

    const ServerAnswer made = post("cash/save", {{"revision", revision}, {"kasa_id", "7"}, {"naziv", "Kasa 7"}, {"sifoj", "   2"}});
    ASSERT_EQ(made.status, 200) << made.detail().toStdString();
    // Codes are stored with four digits, so the typed 7 becomes 0007. The later attempt with 0007
    // is therefore a duplicate of it.
    EXPECT_EQ(made.body.value("kasa_id").toString(), "0007");

    // The same revision again is stale; with the current one the code is still taken.
    const ServerAnswer stale = post("cash/save", {{"revision", revision}, {"kasa_id", "8"}, {"naziv", "Kasa 8"}, {"sifoj", "   2"}});
    EXPECT_EQ(stale.status, 409);
    EXPECT_EQ(stale.detail(), QStringLiteral("Podešavanja su u međuvremenu promenjena. Osvežite pregled."));
    settings = post("settings/read", {});
    const ServerAnswer duplicate = post("cash/save", {{"revision", settings.body.value("revision")}, {"kasa_id", "0007"},
                                                      {"naziv", "Dupla"}, {"sifoj", "   2"}});
    EXPECT_EQ(duplicate.status, 409);
    EXPECT_EQ(duplicate.detail(), QStringLiteral("Šifra kase 0007 već postoji."));
    // Uses the revision read before the refused duplicate, which still holds because that attempt
    // saved nothing. Zero is below the smallest code, 0001.
    const ServerAnswer zero = post("cash/save", {{"revision", settings.body.value("revision")}, {"kasa_id", "0"}, {"sifoj", "   2"}});
    EXPECT_EQ(zero.detail(), QStringLiteral("Unesite broj od 0001 do 9999."));
    // The proposal follows the highest code in use, 0007 + 1 = 0008. The unused codes 0003 to 0006
    // are not offered.
    EXPECT_EQ(post("settings/read", {}).body.value("next_cash_code").toString(), "0008");

    // The main operator gets the new register; the workspace then lists it.
    settings = post("settings/read", {});
    // The list replaces the operator's registers as a whole, so the two existing ones are named
    // together with the new one. The short form "7" is accepted here as well and finds register
    // 0007.
    const ServerAnswer assigned = post("operator/save", {{"oper_id", "00"}, {"revision", settings.body.value("revision")},
                                                         {"changes", QJsonObject{{"cash_ids", QJsonArray{"0001", "0002", "7"}}}}});
    ASSERT_EQ(assigned.status, 200) << assigned.detail().toStdString();
    EXPECT_EQ(post("workspace", {}).body.value("cashes").toArray().size(), 3);
    // An empty list is refused: an operator's registers can be changed this way but not all taken
    // away.
    const ServerAnswer none = post("operator/save", {{"oper_id", "00"}, {"revision", post("settings/read", {}).body.value("revision")},
                                                     {"changes", QJsonObject{{"cash_ids", QJsonArray{}}}}});
    EXPECT_EQ(none.status, 400);
    // The demo's assignment as it was, for the other tests of the suite.
    EXPECT_EQ(post("operator/save", {{"oper_id", "00"}, {"revision", post("settings/read", {}).body.value("revision")},
                                     {"changes", QJsonObject{{"cash_ids", QJsonArray{"0001", "0002"}}}}})
                  .status,
              200);
}

// Reading, writing and the settings each answer 403 to an operator without the right. The unknown
// operation is called with the main operator's session, so its 404 comes from the name and not
// from the rights.
TEST_F(PosEndpoints, RightsAndUnknownOperations)
{
    // Operator 01 has no point of sale.
    const ServerAnswer reading = post("workspace", {{"day_auto", 1}, {"cash_auto", 1}}, m_token01);
    EXPECT_EQ(reading.status, 403);
    const ServerAnswer writing = post("day/new", {{"date", "2026-02-03"}}, m_token01);
    EXPECT_EQ(writing.status, 403);
    EXPECT_EQ(post("settings/read", {}, m_token01).status, 403);
    const ServerAnswer unknown = post("no-such-operation", {});
    EXPECT_EQ(unknown.status, 404);
}

// Builds a complete save for warehouse 3. The warehouse code is padded with spaces to four
// characters, and the same padded text is the key under which settings/read returns the groups and
// the view.
QJsonObject groupsBody(const QJsonValue& revision, const QJsonArray& groups, const QString& layout = "6x3")
{
    return {{"warehouse", "   3"}, {"revision", revision}, {"groups", groups},
            {"view", QJsonObject{{"shortcut_layout", layout}, {"shortcut_image", "large"}}}};
}

// The server takes exactly ten groups. A test describes only the first one, and the rest are
// filled with empty groups, so the number of groups is not what gets refused.
QJsonArray tenGroups(const QJsonObject& first)
{
    QJsonArray groups{first};
    while (groups.size() < 10)
        groups.append(QJsonObject{{"title", ""}, {"articles", QJsonArray{}}});
    return groups;
}

TEST_F(PosEndpoints, AWarehousesShortcutGroupsAndCardViewAreSavedOverTheCurrentRevision)
{
    const ServerAnswer before = post("settings/read", {});
    ASSERT_EQ(before.status, 200) << before.detail().toStdString();
    EXPECT_EQ(before.body.value("shortcuts").toObject().value("   2").toArray().size(), 10);
    // Warehouse 3 starts with the 4x2 layout. The save sends 6x3, so reading 6x3 afterwards proves
    // that the view was stored along with the groups.
    EXPECT_EQ(before.body.value("shortcut_views").toObject().value("   3").toObject().value("shortcut_layout").toString(), "4x2");

    // The title has spaces around it, which are removed on saving. Article 9099 is not in the
    // catalogue but is still kept in its place between the other two.
    const QJsonArray groups = tenGroups({{"title", "  Pića  "}, {"articles", QJsonArray{"1002", "9099", "1001"}}});
    const ServerAnswer saved = post("shortcuts/save", groupsBody(before.body.value("revision"), groups));
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const ServerAnswer after = post("settings/read", {});
    const QJsonObject first = after.body.value("shortcuts").toObject().value("   3").toArray()[0].toObject();
    EXPECT_EQ(first.value("title").toString(), QStringLiteral("Pića"));
    EXPECT_EQ(first.value("articles").toArray(), (QJsonArray{"1002", "9099", "1001"}));
    EXPECT_EQ(after.body.value("shortcut_views").toObject().value("   3").toObject().value("shortcut_layout").toString(), "6x3");

    struct Refusal
    {
        QJsonObject body;
        int status;
        QString detail;
    };
    // Only the first case uses the revision from before the save. The others carry the current
    // one, so each reaches the check it is meant for: 41 characters against a limit of 40, no
    // groups instead of ten, an unknown layout, and " 1001", which is the same article as "1001"
    // once the space is removed.
    const Refusal refusals[] = {
        {groupsBody(before.body.value("revision"), groups), 409, "Podešavanja su u međuvremenu promenjena. Osvežite pregled."},
        {groupsBody(after.body.value("revision"), tenGroups({{"title", QString(41, u'x')}})), 400, "Najviše 40 znakova."},
        {groupsBody(after.body.value("revision"), QJsonArray{}), 400, "Skraćenica mora biti tačno deset."},
        {groupsBody(after.body.value("revision"), groups, "7x7"), 400, "Neispravan raspored sličica."},
        {groupsBody(after.body.value("revision"), tenGroups({{"title", "A"}, {"articles", QJsonArray{"1001", " 1001"}}})), 400,
         "Artikal 1001 je dva puta u skraćenici A."},
    };
    for (const Refusal& r : refusals) {
        const ServerAnswer a = post("shortcuts/save", r.body);
        EXPECT_EQ(a.status, r.status) << r.detail.toStdString();
        EXPECT_EQ(a.detail(), r.detail);
    }
    EXPECT_EQ(post("shortcuts/save", groupsBody(after.body.value("revision"), groups), m_token01).status, 403);

    // The catalogue answers in the group's order and keeps the code it no longer knows.
    const ServerAnswer catalog = post("shortcuts/catalog", {{"codes", first.value("articles")}, {"include_image_metadata", true}});
    ASSERT_EQ(catalog.status, 200) << catalog.detail().toStdString();
    const QJsonArray rows = catalog.body.value("rows").toArray();
    // ASSERT stops the test before the rows are indexed. There is one row for each requested code,
    // the unknown one included, so a caller can match rows to codes by position.
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[1].toObject().value("sifra").toString(), "9099");
    EXPECT_EQ(rows[1].toObject().value("available"), QJsonValue(false));
    EXPECT_EQ(rows[2].toObject().value("available"), QJsonValue(true));
    // The demo's own picture of 1001, named by its digest.
    EXPECT_EQ(rows[2].toObject().value("slika1").toString().size(), 29);
    EXPECT_EQ(rows[2].toObject().value("image_sha256").toString().size(), 64);
    // Article codes are text. The number 1001 is refused instead of being converted.
    EXPECT_EQ(post("shortcuts/catalog", {{"codes", QJsonArray{1001}}}).status, 400);
}

// Draws a one-coloured picture of the given size and encodes it as PNG in memory. The buffer
// writes into the returned byte array and has to be open for writing before the image is saved to
// it.
QByteArray pngPicture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(200, 40, 40));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The picture passes through three steps: prepare turns the upload into a PNG of limited size,
// save stores exactly those bytes under a name, and the catalogue gives out a digest with which
// the bytes are fetched.
TEST_F(PosEndpoints, AnArticlePictureIsPreparedSavedOverThePreviousOneAndServedByItsDigest)
{
    const ServerAnswer prepared = post("article/picture/prepare", {{"content", QString::fromLatin1(pngPicture(1000, 600).toBase64())}});
    ASSERT_EQ(prepared.status, 200) << prepared.detail().toStdString();
    const QByteArray png = QByteArray::fromBase64(prepared.body.value("image").toString().toLatin1());
    // The longer side is brought down to 512 and the proportions are kept: 600 x 512 / 1000 =
    // 307.2, which becomes 307.
    EXPECT_EQ(QImage::fromData(png).size(), QSize(512, 307));

    // The name of the picture the article has now plays the part of a revision. The save succeeds
    // only if that name is still current, so it is read from the catalogue just before.
    const QString previous = post("shortcuts/catalog", {{"codes", QJsonArray{"1002"}}}).body.value("rows")[0].toObject().value("slika1").toString();
    const QJsonObject save{{"sifra", "1002"}, {"slot", 1}, {"previous", previous}, {"content", prepared.body.value("image")}};
    const ServerAnswer saved = post("article/picture/save", save);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QString name = saved.body.value("name").toString();
    // The name is R, 24 hexadecimal digits and .png, which makes 29 characters, the length checked
    // for the demo's picture of article 1001 in the shortcuts test.
    EXPECT_TRUE(QRegularExpression("^R[0-9a-f]{24}\\.png$").match(name).hasMatch()) << name.toStdString();
    // Saving over the picture it replaced is refused: someone else changed it meanwhile.
    if (previous != name) {
        // Repeats the same body, whose previous name has just been replaced. This is done only
        // when the name really changed: if the article already had this picture, previous would
        // still be the current name and the request would not be stale.
        const ServerAnswer stale = post("article/picture/save", save);
        EXPECT_EQ(stale.status, 409);
        EXPECT_EQ(stale.detail(), QStringLiteral("Slika artikla je u međuvremenu promenjena. Osvežite pregled."));
    }

    const QJsonObject row = post("shortcuts/catalog", {{"codes", QJsonArray{"1002"}}}).body.value("rows")[0].toObject();
    EXPECT_EQ(row.value("slika1").toString(), name);
    // The digest is computed here over the prepared bytes. That it equals the one in the catalogue
    // shows that saving did not encode the picture a second time.
    const QString sha = QString::fromLatin1(QCryptographicHash::hash(png, QCryptographicHash::Sha256).toHex());
    EXPECT_EQ(row.value("image_sha256").toString(), sha);
    const ServerAnswer image = post("shortcuts/catalog/image", {{"sifra", "1002"}, {"sha256", sha}});
    ASSERT_EQ(image.status, 200) << image.detail().toStdString();
    EXPECT_EQ(image.body.value("sha256").toString(), sha);
    EXPECT_EQ(QByteArray::fromBase64(image.body.value("image").toString().toLatin1()), png);
    // Asking with another digest answers 409 and not some picture, so a client holding an old
    // catalogue row learns that it must refresh.
    EXPECT_EQ(post("shortcuts/catalog/image", {{"sifra", "1002"}, {"sha256", QString(64, u'0')}}).status, 409);

    // The cashier's card gets it only through a group of the receipt's warehouse.
    EXPECT_EQ(post("shortcuts/image", {{"pos_id", "demo-open"}, {"group", 0}, {"sifra", "1002"}, {"sha256", sha}}).status, 200);
    // Article 1002 stands in group 0 of the receipt's warehouse but not in group 1. The digest is
    // correct in both requests, so only the group makes the difference.
    const ServerAnswer outside = post("shortcuts/image", {{"pos_id", "demo-open"}, {"group", 1}, {"sifra", "1002"}, {"sha256", sha}});
    EXPECT_EQ(outside.status, 400);
    EXPECT_EQ(outside.detail(), QStringLiteral("Artikal nije u ovoj skraćenici."));

    struct Refusal
    {
        QJsonObject body;
        int status;
        QString detail;
    };
    // The first case is valid base64 whose bytes are no picture, the second is not base64 at all.
    // The third is 8 x 1024 x 1024 + 1 = 8388609 bytes, one over the limit, and travels as
    // 11184812 characters; it gets its own status, 413.
    const Refusal refusals[] = {
        {{{"content", QString::fromLatin1(QByteArray("not a picture").toBase64())}}, 400,
         "Izaberite sliku (jpg, jpeg, png, webp, bmp ili gif)."},
        {{{"content", "%%%"}}, 400, "Slika nije ispravno poslata."},
        {{{"content", QString::fromLatin1(QByteArray(8 * 1024 * 1024 + 1, 'x').toBase64())}}, 413, "Izaberite sliku do 8 MB."},
    };
    for (const Refusal& r : refusals) {
        const ServerAnswer a = post("article/picture/prepare", r.body);
        EXPECT_EQ(a.status, r.status) << r.detail.toStdString();
        EXPECT_EQ(a.detail(), r.detail);
    }
    EXPECT_EQ(post("article/picture/save", {{"sifra", "nema"}, {"slot", 1}, {"previous", ""}, {"content", prepared.body.value("image")}})
                  .detail(),
              QStringLiteral("Artikal nije pronađen po šifri."));
}

TEST_F(PosEndpoints, ARegistersBarcodeSettingsAreCheckedAndSaved)
{
    // Valid settings that serve as the base for every refusal below. The quantity "1.500" and the
    // prefix "#29" also check that the values are stored as written, since the whole object is
    // compared after reading it back.
    const QJsonObject good{{"threshold", 12}, {"suggested_quantity", "1.500"}, {"prefixes", QJsonArray{"27", "28", "#29"}},
                           {"quantity_digits", 5}, {"decimals", 3}};
    const ServerAnswer saved = post("barcode/save", {{"cash_auto", 2}, {"revision", settingsRevision()}, {"barcode", good}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(post("settings/read", {}).body.value("barcodes").toObject().value("0002").toObject(), good);

    // Copies the valid settings and replaces one field, so that each refusal has a single cause
    // and the expected message can be tied to it.
    const auto with = [&good](const char* key, const QJsonValue& value) {
        QJsonObject b = good;
        b.insert(QLatin1String(key), value);
        return b;
    };
    // The numeric cases lie one past their upper limits: 81 against 80, 13 against 12 and 6
    // against 5. The quantity 1.0005 has four decimals where three are allowed, and "##2" has two
    // marks where one may stand in front of the digits.
    const std::pair<QJsonObject, QString> refusals[] = {
        {with("threshold", 81), "Prag barkoda: Dozvoljeno: 0–80."},
        {with("quantity_digits", 13), "Broj cifara količine: Dozvoljeno: 1–12."},
        {with("decimals", 6), "Broj decimala količine: Dozvoljeno: 0–5."},
        {with("suggested_quantity", "1.0005"), "Unesite pozitivnu količinu, najviše tri decimale."},
        {with("prefixes", QJsonArray{"##2"}), "Unesite prefikse kao cifre; opciono # na početku."},
    };
    for (const auto& [barcode, detail] : refusals) {
        const ServerAnswer a = post("barcode/save", {{"cash_auto", 2}, {"revision", settingsRevision()}, {"barcode", barcode}});
        EXPECT_EQ(a.status, 400) << detail.toStdString();
        EXPECT_EQ(a.detail(), detail);
    }
    EXPECT_EQ(post("barcode/save", {{"cash_auto", 2}, {"revision", settingsRevision()}, {"barcode", good}}, m_token01).status, 403);
}

// The same barcode is looked up with the operator's barcode_rob right on and then off. A code
// still identifies the article by itself; the right decides only whether a barcode may do so.
TEST_F(PosEndpoints, AnOperatorsBarcodeRightsDecideWhetherTheGoodsApplicationResolvesBarcodes)
{
    const ServerAnswer read = post("operator/read", {{"oper_id", "00"}});
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    EXPECT_EQ(read.body.value("barcode_rob"), QJsonValue(true));

    const ServerAnswer byCode = post("article/resolve", {{"application", "R"}, {"sifra", "1001"}});
    ASSERT_EQ(byCode.status, 200) << byCode.detail().toStdString();
    EXPECT_EQ(byCode.body.value("barcode"), QJsonValue(false));
    const ServerAnswer byBarcode = post("article/resolve", {{"application", "R"}, {"sifra", "8600000000017"}});
    EXPECT_EQ(byBarcode.body.value("article").toObject().value("sifra").toString(), "1001");
    EXPECT_EQ(byBarcode.body.value("barcode"), QJsonValue(true));

    // Saves only the two barcode flags, and only barcode_rob varies. The registers are not
    // mentioned in the changes, and the workspace count below checks that a field left out keeps
    // its value.
    const auto rights = [this](bool rob) {
        return post("operator/save", {{"oper_id", "00"}, {"revision", settingsRevision()},
                                      {"changes", QJsonObject{{"barcode_rob", rob}, {"barcode_pos", true}}}});
    };
    ASSERT_EQ(rights(false).status, 200);
    EXPECT_EQ(post("operator/read", {{"oper_id", "00"}}).body.value("barcode_rob"), QJsonValue(false));
    // Without the right a barcode gets the same answer as an unknown code, so the caller needs no
    // separate case for it.
    const ServerAnswer refused = post("article/resolve", {{"application", "R"}, {"sifra", "8600000000017"}});
    EXPECT_EQ(refused.status, 404);
    EXPECT_EQ(refused.detail(), QStringLiteral("Artikal nije pronađen po šifri."));
    // Changing the rights leaves the registers as they were.
    EXPECT_EQ(post("workspace", {}).body.value("cashes").toArray().size(), 2);
    // Turns the right on again, which this test expects to find at its start and which other tests
    // share. The next request then fails only because of the unknown application.
    ASSERT_EQ(rights(true).status, 200);
    EXPECT_EQ(post("article/resolve", {{"application", "X"}, {"sifra", "1001"}}).status, 400);
    EXPECT_EQ(post("operator/read", {{"oper_id", "00"}}, m_token01).status, 403);
}

TEST_F(PosEndpoints, AFiscalConfigurationKeepsItsPinSealedAndItsFoldersInsideTheRegistersWorkFolder)
{
    const ServerAnswer read = post("fiscal/cash/read", {{"cash_auto", 2}});
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    EXPECT_EQ(read.body.value("cash_id").toString(), "0002");
    const QJsonObject config = read.body.value("config").toObject();
    EXPECT_EQ(config.value("timeout").toInt(), 20);
    EXPECT_EQ(config.value("expected_uid").toString(), "EF56GH78");
    EXPECT_EQ(config.value("pin_set"), QJsonValue(false));

    // Reads the current revision, fills in a complete valid configuration and then lays the
    // changes over it. Because the changes come last they can replace any field, the revision
    // included, which is how the stale case is made.
    const auto save = [&](QJsonObject changes, const QString& token = {}) {
        QJsonObject body{{"cash_auto", 2}, {"revision", post("fiscal/cash/read", {{"cash_auto", 2}}).body.value("revision")},
                         {"input_folder", "fisk/IN"}, {"output_folder", "fisk/OUT"}, {"expected_uid", "EF56GH78"},
                         {"timeout", 30}, {"auto_pin", true}, {"always_check_pin", false}, {"pin", "4321"},
                         {"zuv_exclusive", true}, {"clear_pin", false}};
        for (auto it = changes.begin(); it != changes.end(); ++it)
            body.insert(it.key(), it.value());
        return post("fiscal/cash/save", body, token);
    };
    // The timeouts 121 and 14 lie just outside the range 15 to 120. The folders fail for leaving
    // the work folder, for a leading slash and for a drive letter. The last row replaces the
    // freshly read revision with an outdated one.
    const std::pair<QJsonObject, QString> refusals[] = {
        {{{"timeout", 121}}, "Timeout uređaja: Dozvoljeno: 15–120."},
        {{{"timeout", 14}}, "Timeout uređaja: Dozvoljeno: 15–120."},
        {{{"input_folder", "../../etc"}}, "Ulazni i izlazni folder su putanje unutar radnog foldera kase (bez diska, „..“ i početne kose crte)."},
        {{{"output_folder", "/tmp/out"}}, "Ulazni i izlazni folder su putanje unutar radnog foldera kase (bez diska, „..“ i početne kose crte)."},
        {{{"output_folder", "C:\\fisk"}}, "Ulazni i izlazni folder su putanje unutar radnog foldera kase (bez diska, „..“ i početne kose crte)."},
        {{{"pin", "12a4"}}, "Unesite PIN od četiri cifre."},
        {{{"revision", "0"}}, "Fiskalna podešavanja kase su u međuvremenu promenjena. Osvežite pregled."},
    };
    for (const auto& [changes, detail] : refusals) {
        const ServerAnswer a = save(changes);
        // The refusals do not share one status, since a stale revision differs from a bad value.
        // The loop therefore accepts 400 or above and relies on the exact message.
        EXPECT_GE(a.status, 400) << detail.toStdString();
        EXPECT_EQ(a.detail(), detail);
    }
    EXPECT_EQ(save({}, m_token01).status, 403);
    const ServerAnswer saved = save({});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QJsonObject after = post("fiscal/cash/read", {{"cash_auto", 2}}).body.value("config").toObject();
    EXPECT_EQ(after.value("input_folder").toString(), "fisk/IN");
    // The configuration tells only whether a PIN is stored. The PIN itself must not be in this
    // answer; a separate operation reveals it.
    EXPECT_EQ(after.value("pin_set"), QJsonValue(true));
    EXPECT_FALSE(after.contains("pin"));

    // The stored PIN is sealed in the firm's database and opened only for "00".
    sql::Database db = zuv::test::demoYearDb(*s_server);
    const QString stored = db.scalar(QStringLiteral("SELECT value FROM pos_settings WHERE key = 'fiscal_pin:2'"));
    EXPECT_FALSE(stored.isEmpty());
    EXPECT_FALSE(stored.contains("4321"));
    // The stored text is also decoded from base64 before the search, because a PIN that was merely
    // encoded would pass the plain text check above.
    EXPECT_FALSE(QByteArray::fromBase64(stored.toLatin1()).contains("4321"));
    EXPECT_EQ(post("fiscal/cash/pin/reveal", {{"cash_auto", 2}}).body.value("pin").toString(), "4321");
    EXPECT_EQ(post("fiscal/cash/pin/reveal", {{"cash_auto", 2}}, m_token01).status, 403);

    // The PIN test against the device; the stored PIN stands in for an empty one.
    ASSERT_EQ(zuv::test::firmPost(s_server->url(), "/__faults/pos-device-pin", {{"cash_auto", 2}, {"pin", "4321"}}, m_token).status, 200);
    const ServerAnswer good = post("fiscal/cash/pin/test", {{"cash_auto", 2}, {"pin", ""}});
    EXPECT_EQ(good.body.value("ok"), QJsonValue(true)) << good.detail().toStdString();
    EXPECT_EQ(good.body.value("uid").toString(), "EF56GH78");
    // A wrong PIN is a normal result of the test operation: it is reported through ok and message
    // in the body, unlike the unblocking below, where it is an error status.
    const ServerAnswer wrong = post("fiscal/cash/pin/test", {{"cash_auto", 2}, {"pin", "1111"}});
    EXPECT_EQ(wrong.body.value("ok"), QJsonValue(false));
    EXPECT_EQ(wrong.body.value("message").toString(), QStringLiteral("PIN bezbednosnog elementa nije ispravan."));

    const ServerAnswer parameters = post("fiscal/cash/parameters", {{"cash_auto", 2}});
    ASSERT_EQ(parameters.status, 200) << parameters.detail().toStdString();
    EXPECT_EQ(parameters.body.value("parameters").toObject().value("uid").toString(), "EF56GH78");
    EXPECT_EQ(parameters.body.value("tax_rates").toArray().size(), 4);

    // A channel held for review opens after the cause is confirmed removed.
    ASSERT_EQ(zuv::test::firmPost(s_server->url(), "/__faults/pos-channel-block", {{"cash_auto", 2}}, m_token).status, 200);
    EXPECT_EQ(post("fiscal/cash/read", {{"cash_auto", 2}}).body.value("review_blocked"), QJsonValue(true));
    // The two refused attempts come first, while the channel is still blocked: one without the
    // confirmation, one with a wrong PIN. The empty PIN in the last attempt stands for the stored
    // 4321, which the device accepts.
    EXPECT_EQ(post("fiscal/channel/unblock", {{"cash_auto", 2}, {"verified", false}}).status, 400);
    EXPECT_EQ(post("fiscal/channel/unblock", {{"cash_auto", 2}, {"verified", true}, {"pin", "1111"}}).status, 422);
    EXPECT_EQ(post("fiscal/channel/unblock", {{"cash_auto", 2}, {"verified", true}, {"pin", ""}}).status, 200);
    EXPECT_EQ(post("fiscal/cash/read", {{"cash_auto", 2}}).body.value("review_blocked"), QJsonValue(false));

    // The PIN cleared; the device as it was for the other tests.
    EXPECT_EQ(save({{"pin", ""}, {"clear_pin", true}}).status, 200);
    EXPECT_EQ(post("fiscal/cash/read", {{"cash_auto", 2}}).body.value("config").toObject().value("pin_set"), QJsonValue(false));
    zuv::test::firmPost(s_server->url(), "/__faults/pos-device-pin", {{"cash_auto", 2}, {"pin", ""}}, m_token);
}

// The receipt is made, filled and paid before the block is set, so that the block is the only
// thing standing between it and a signature.
TEST_F(PosEndpoints, ARegisterHeldForReviewSignsNothingUntilUnblocked)
{
    const QString posId = newReceipt();
    QJsonObject view = read(posId);
    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", kOpenPrice}, {"kolicina", "1"}, {"cena", "50"}})).status, 200);
    view = read(posId);
    ASSERT_EQ(post("payment/save", over(view, {{"payments", QJsonObject{{"Cash", "50"}}}, {"advance", ""}})).status, 200);
    view = read(posId);
    // The counter is read straight from the register's row, before the block. Comparing it after
    // the refused send shows that the device was not used, which the status in the answer alone
    // would not prove.
    const QString counterBefore = zuv::test::demoYearDb(*s_server).scalar(QStringLiteral("SELECT counter FROM pos_cash WHERE auto = 1"));

    ASSERT_EQ(zuv::test::firmPost(s_server->url(), "/__faults/pos-channel-block", {{"cash_auto", 1}}, m_token).status, 200);
    // A failed ASSERT returns from the test at once. The guard runs on that path too and frees
    // register 1, on which the other tests make their receipts. On the normal path it repeats an
    // unblocking already done, and its answer is not checked.
    auto unblock = qScopeGuard([this] { post("fiscal/channel/unblock", {{"cash_auto", 1}, {"verified", true}, {"pin", ""}}); });
    const ServerAnswer blocked = post("fiscal/send", over(view, {}));
    EXPECT_EQ(blocked.status, 409);
    EXPECT_EQ(blocked.detail(),
              QStringLiteral("Fiskalni kanal kase je blokiran radi provere KOPIJA/OBUKA. Odblokirajte ga u fiskalnim podešavanjima kase."));
    // Nothing signed, the device's counter where it was, the receipt still open.
    EXPECT_EQ(read(posId).value("document").toObject().value("status").toString(), "OPEN");
    EXPECT_EQ(zuv::test::demoYearDb(*s_server).scalar(QStringLiteral("SELECT counter FROM pos_cash WHERE auto = 1")), counterBefore);
    // A null result means that no row was found, so no signature was recorded for this receipt.
    EXPECT_TRUE(zuv::test::demoYearDb(*s_server).scalar(QStringLiteral("SELECT 1 FROM pos_signed WHERE pos_id = ?"), {posId}).isNull());

    ASSERT_EQ(post("fiscal/channel/unblock", {{"cash_auto", 1}, {"verified", true}, {"pin", ""}}).status, 200);
    const ServerAnswer sent = post("fiscal/send", over(read(posId), {}));
    ASSERT_EQ(sent.status, 200) << sent.detail().toStdString();
    EXPECT_FALSE(sent.body.value("pfr").toString().isEmpty());
}

// With a PIN set on the device, the register either prompts the cashier for it or supplies the
// stored one itself. The test switches from the first to the second and then signs without sending
// a PIN.
TEST_F(PosEndpoints, AKeptPinAnswersTheDeviceOnItsOwnWhenTheRegisterIsSetSo)
{
    const auto fault = [this](const char* path, QJsonObject body) {
        body.insert("cash_auto", 1);
        return zuv::test::firmPost(s_server->url(), QString::fromLatin1(path), body, m_token).status;
    };
    // The configuration just read is sent back as the body, with only the PIN fields and the
    // revision set on top. The folders, the timeout and the expected device therefore stay as they
    // were.
    const auto configure = [this](bool automatic, const QString& pin, bool clear) {
        const ServerAnswer read = post("fiscal/cash/read", {{"cash_auto", 1}});
        QJsonObject body = read.body.value("config").toObject();
        body.insert("cash_auto", 1);
        body.insert("revision", read.body.value("revision"));
        body.insert("auto_pin", automatic);
        body.insert("pin", pin);
        body.insert("clear_pin", clear);
        return post("fiscal/cash/save", body).status;
    };
    ASSERT_EQ(fault("/__faults/pos-device-pin", {{"pin", "2468"}}), 200);
    // Declared after the two lambdas it holds by reference, so it is destroyed before them and can
    // still call them. It clears the stored PIN and the device's PIN even when an ASSERT below
    // ends the test early.
    const auto restore = qScopeGuard([&] {
        configure(false, "", true);
        fault("/__faults/pos-device-pin", {{"pin", ""}});
    });
    const QString posId = newReceipt();
    QJsonObject view = read(posId);
    ASSERT_EQ(post("receipt/line", over(view, {{"sifra", kOpenPrice}, {"kolicina", "1"}, {"cena", "10"}})).status, 200);
    view = read(posId);
    ASSERT_EQ(post("payment/save", over(view, {{"payments", QJsonObject{{"Cash", "10"}}}, {"advance", ""}})).status, 200);
    EXPECT_EQ(post("payment/read", {{"pos_id", posId}}).body.value("pin_prompt"), QJsonValue(true));

    ASSERT_EQ(configure(true, "2468", false), 200);
    // The prompt depends on the register's settings and not on the receipt: the same receipt,
    // unchanged, no longer asks once a PIN is stored and answered automatically.
    EXPECT_EQ(post("payment/read", {{"pos_id", posId}}).body.value("pin_prompt"), QJsonValue(false));
    view = read(posId);
    // The request contains no PIN although the device demands one. Success therefore means that
    // the stored PIN was used.
    const ServerAnswer sent = post("fiscal/send", over(view, {}));
    ASSERT_EQ(sent.status, 200) << sent.detail().toStdString();
    EXPECT_FALSE(sent.body.value("pfr").toString().isEmpty());
}

} // namespace
