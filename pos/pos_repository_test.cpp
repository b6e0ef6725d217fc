/*
 * Tests the repository and its value helpers, the former against a scripted transport that records
 * each call's path, body and waiting time. Failures run as one parameterized test, where a row
 * gives the refusal and whether the server's text or the missing-function text must come out. The
 * helper tests need no transport: they feed table rows or small JSON values and compare the
 * result.
 */
#include "pos/pos_repository.h"
#include "pos/pos_test_support.h"
#include "testing/zuv_wait.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace zuv::pos {
namespace {

using testing::FakePosTransport;
using testing::failureOf;

TEST(PosRepository, SendsTheOperationWithTheSessionKeysAndItsWait)
{
    FakePosTransport transport;
    transport.reply(QStringLiteral("pos/receipt/read"), {{QStringLiteral("total"), QStringLiteral("10.00")}});
    transport.reply(QStringLiteral("pos/fiscal/send"), {});
    const PosRepository repository(transport, QStringLiteral("F7"), QStringLiteral("2026"));

    // Arguments and session keys end up in one flat body, and the path gains the "pos/" prefix
    // under which the reply is registered.
    const QJsonObject reply =
        ZUV_WAIT(repository.call(QStringLiteral("receipt/read"), {{QStringLiteral("pos_id"), QStringLiteral("P1")}}));
    ZUV_WAIT(repository.call(QStringLiteral("fiscal/send")));

    EXPECT_EQ(reply.value(QStringLiteral("total")).toString(), QStringLiteral("10.00"));
    ASSERT_EQ(transport.calls.size(), 2);
    const QJsonObject body = transport.calls[0].body;
    EXPECT_EQ(body.value(QStringLiteral("source")).toString(), QStringLiteral("SEF"));
    EXPECT_EQ(body.value(QStringLiteral("firm_id")).toString(), QStringLiteral("F7"));
    EXPECT_EQ(body.value(QStringLiteral("pos_god")).toString(), QStringLiteral("2026"));
    EXPECT_EQ(body.value(QStringLiteral("pos_id")).toString(), QStringLiteral("P1"));
    EXPECT_EQ(transport.calls[0].timeout, std::chrono::seconds(60));
    EXPECT_EQ(transport.calls[1].timeout, std::chrono::seconds(660));
}

// One refusal and what the user must see. With missingFunction false the expected text is detail
// itself; reason comes last and has a default, so a row can leave it out.
struct FailureCase
{
    const char* operation;
    int status;
    const char* detail;
    bool missingFunction;
    const char* reason = "";
};

class PosRepositoryFailure : public ::testing::TestWithParam<FailureCase>
{};

TEST_P(PosRepositoryFailure, OnlyAMissingRouteBecomesTheMissingFunctionText)
{
    const FailureCase c = GetParam();
    FakePosTransport transport;
    transport.refuse(QStringLiteral("pos/") + QLatin1String(c.operation), c.status, QString::fromUtf8(c.detail),
                     QString::fromLatin1(c.reason));
    const PosRepository repository(transport, QStringLiteral("F"), QStringLiteral("2026"));
    const QString text = failureOf(repository.call(QString::fromLatin1(c.operation)));
    EXPECT_EQ(text, c.missingFunction ? posMissingFunctionText() : QString::fromUtf8(c.detail));
}

// With status 404 an "article" row keeps its text when a reason is given and loses it when none
// is. The 409 and 400 rows hold "404" and "Not Found" in their text and keep it, as only the
// numeric status is compared.
INSTANTIATE_TEST_SUITE_P(
    Cases, PosRepositoryFailure,
    ::testing::Values(FailureCase{"article", 404, "Barkod nije pronađen", false, "barcode_not_found"},
                      FailureCase{"article/resolve", 404, "Artikal nije pronađen po šifri.", false, "article_not_found"},
                      // the server's reason decides, not the words: a 404 of an article route
                      // without it is a route the server lacks
                      FailureCase{"article", 404, "Artikal nije pronađen po šifri.", true},
                      FailureCase{"workspace", 404, "Not Found", true},
                      // a 404 whose body was no JSON: the gateway's own text
                      FailureCase{"workspace", 404, "Greška servera (HTTP 404) pri zahtevu.", true},
                      FailureCase{"receipt/read", 404, "Barkod nije pronađen", true},
                      // a year the firm does not have is the server's own refusal, for any route
                      FailureCase{"workspace", 404, "Poslovna godina 2031 ne postoji za firmu 00123.", false,
                                  "no_business_year"},
                      FailureCase{"article", 404, "Poslovna godina 2031 ne postoji za firmu 00123.", false,
                                  "no_business_year"},
                      // a refusal that mentions 404 is still the server's own answer
                      FailureCase{"receipt/save", 409, "Račun 404 je promenjen. Osvežite pregled.", false},
                      FailureCase{"receipt/line", 400, "Not Found in the price list", false}));

TEST(PosRepository, RequestIdsAreFreshVersionFourUuids)
{
    // The third group starts with 4, the UUID version, and the fourth with 8, 9, a or b, the
    // variant bits 10. Capitals would not match, so lower case is checked too.
    static const QRegularExpression form(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    QSet<QString> seen;
    for (int i = 0; i < 50; ++i) {
        const QString id = posRequestId();
        EXPECT_TRUE(form.match(id).hasMatch()) << id.toStdString();
        seen.insert(id);
    }
    // A set drops repeats, so 50 entries mean that no id came twice.
    EXPECT_EQ(seen.size(), 50);
}

TEST(PosDocumentType, LabelsOfTheKinds)
{
    struct Case
    {
        QJsonObject document;
        const char* label;
    };
    // The text "3" and the number 3 are read alike, but "3.0" as text, 3.5 and "x" count as 0 and
    // give "Promet". 9 is a whole number outside 0 to 4 and gives "Dokument". For trans_tip only 1
    // is a refund, so 2 stays a sale.
    const Case cases[] = {
        {{}, "Promet — prodaja"},
        {{{"fisk_tip", "2"}, {"trans_tip", 1}}, "Kopija — refundacija"},
        {{{"fisk_tip", 9}}, "Dokument — prodaja"},
        {{{"trans_tip", 2}}, "Promet — prodaja"},
        {{{"fisk_tip", 4}, {"trans_tip", 1}}, "Avans — refundacija"},
        {{{"fisk_tip", "3.0"}}, "Promet — prodaja"},
        {{{"fisk_tip", 3.5}}, "Promet — prodaja"},
        {{{"fisk_tip", "x"}, {"trans_tip", "1"}}, "Promet — refundacija"},
        {{{"fisk_tip", 1}}, "Predračun — prodaja"},
        {{{"fisk_tip", "3"}}, "Obuka — prodaja"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(posDocumentType(c.document), QString::fromUtf8(c.label));
}

TEST(PosRows, CopiesMapsAndRefusesAnythingElse)
{
    EXPECT_TRUE(posRows(QJsonValue()).isEmpty());
    EXPECT_TRUE(posRows(QJsonValue(QJsonValue::Null)).isEmpty());
    const QJsonArray list{QJsonObject{{"auto", 7}}, QJsonObject{{"auto", 9}}};
    const QList<QJsonObject> rows = posRows(list);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[1].value(QStringLiteral("auto")).toInt(), 9);
    // Text in place of a list and a list of numbers fail at different checks: the first on the
    // value itself, the second on its first element, 1.
    EXPECT_THROW(posRows(QJsonValue(QStringLiteral("days"))), AppError);
    EXPECT_THROW(posRows(QJsonArray{1, 2}), AppError);
}

} // namespace
} // namespace zuv::pos
