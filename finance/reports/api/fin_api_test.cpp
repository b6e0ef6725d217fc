// The finance report client: its addresses and headers, the coercions of reply values (the comma
// rule among them), the failure texts, and a round trip of the start data and a trial balance
// against the running server.

#include "finance/reports/api/fin_api.h"

#include "app/session/zuv_task_wait.h"
#include "platform/app_error.h"
#include "testing/zuv_session_test_support.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;

namespace {

// Gives back the message of the AppError the call throws, or a marker text when nothing is thrown,
// so a call that wrongly succeeds shows up as a text mismatch. An exception of another kind passes
// through and fails the test by itself.
QString failure(const std::function<void()>& call)
{
    try {
        call();
    } catch (const AppError& e) {
        return e.message();
    }
    return QStringLiteral("(no failure)");
}

// Malformed JSON gives an empty object here, not an error, so a typing slip in a literal would
// look like missing keys.
QJsonObject row(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(FinApi, AddressesAndHeaders)
{
    // Covers three rules at once: one trailing slash of the base goes, the slash inside a value
    // becomes %2F so that it cannot split the address, and the empty search leaves no "search="
    // behind.
    EXPECT_EQ(FinApi(QStringLiteral("https://w.example/")).uri(QStringLiteral("/fin/init"), {{"firm_id", QStringLiteral("01/2")}, {"search", QString()}}),
              QStringLiteral("https://w.example/fin/init?firm_id=01%2F2"));
    // Of two trailing slashes just one is taken off, so the other stays in the address.
    EXPECT_EQ(FinApi(QStringLiteral("https://w.example//")).uri(QStringLiteral("/fin/init")), QStringLiteral("https://w.example//fin/init"));
    // Reads the last header of the list, so headers() has to keep the authorization at its end.
    const auto bearer = [](const QString& token) { return FinApi::headers(token, false).last().second; };
    EXPECT_EQ(bearer(QStringLiteral("abc")), QByteArray("Bearer abc"));
    // A token that already carries the scheme, in whatever case, goes out unchanged instead of
    // getting a second "Bearer".
    EXPECT_EQ(bearer(QStringLiteral("BEARER abc")), QByteArray("BEARER abc"));
    EXPECT_EQ(FinApi::headers(QStringLiteral("t"), true).size(), 3);
}

TEST(FinApi, ValuesAreCoercedForgivingly)
{
    // With a comma present the dots are thousands marks, so "1.234,56" is 1234.56; without one the
    // dot is the decimal point, so "7.9" stays 7.9.
    const QJsonObject r = row(R"({"a":"1234,56","b":"1.234,56","c":5,"d":7.9,"e":"7","f":"7.9","g":true,"h":1,"i":" TRUE ","j":"1","k":"yes","l":false,"m":"true"})");
    // Number and text part ways here: the number 7.9 truncates to 7 while the text "7.9" is no
    // whole number and gives 0, and the number 1 is true while the text "1" is not. The key "x" is
    // absent from the row and stands for the defaults.
    const struct
    {
        const char* key;
        const char* amount;
        qint64 integer;
        bool truth;
    } cases[] = {{"a", "1234.56", 0, false}, {"b", "1234.56", 0, false}, {"c", "5", 5, false}, {"d", "7.9", 7, false},
                 {"e", "7", 7, false},       {"f", "7.9", 0, false},     {"g", "0", 0, true},  {"h", "1", 1, true},
                 {"i", "0", 0, true},        {"j", "1", 1, false},       {"k", "0", 0, false}, {"x", "0", 0, false}};
    for (const auto& c : cases) {
        EXPECT_EQ(fin_coerce::amount(r, c.key).compareTo(ZuvDecimal::parse(QString::fromLatin1(c.amount))), 0) << c.key;
        EXPECT_EQ(fin_coerce::integer(r, c.key), c.integer) << c.key;
        EXPECT_EQ(fin_coerce::truth(r, c.key), c.truth) << c.key;
    }
    EXPECT_TRUE(fin_coerce::shownUnlessFalse(r, "x"));
    EXPECT_FALSE(fin_coerce::shownUnlessFalse(r, "l"));
    // "m" holds the text "true", which truth() would accept; here a value that is present must be
    // the boolean itself, or the figures are hidden.
    EXPECT_FALSE(fin_coerce::shownUnlessFalse(r, "m"));
    EXPECT_FALSE(fin_coerce::strict(r, "h"));

    // Mixes upper-case keys, a bare 5 among the rows and a blank warning: the 5 is skipped as a
    // row, yet as a warning it is kept as text.
    const QJsonObject reply = row(R"({"rows":[{"KONTO":"2040","DUG":"1,5"},5,{"konto":" 6 ","naziv":" Prihodi "}],"warnings":[" a ","",5]})");
    const QList<QJsonObject> rows = finReplyRows(reply);
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(FinBrutoBilansRow::fromJson(rows[0]).konto, QStringLiteral("2040"));
    // The account code keeps its spaces because keyText() does not trim, while the name beside it
    // is trimmed.
    EXPECT_EQ(FinBrutoBilansRow::fromJson(rows[1]).konto, QStringLiteral(" 6 "));
    EXPECT_EQ(FinBrutoBilansRow::fromJson(rows[1]).naziv, QStringLiteral("Prihodi"));
    EXPECT_EQ(finReplyWarnings(reply), (QStringList{QStringLiteral("a"), QStringLiteral("5")}));

    FinAnalitickaKarticaRow k;
    k.vnal = QStringLiteral("PS");
    k.nalog = QStringLiteral("12");
    k.rbr = 3;
    EXPECT_EQ(k.nalogText(), QStringLiteral("PS-12/3"));
    // A kind of spaces counts as none, and the whole text is then empty although the number and
    // the item are still set.
    k.vnal = QStringLiteral("  ");
    EXPECT_EQ(k.nalogText(), QString());
    EXPECT_EQ((FinCode{QStringLiteral("2040"), QString(), {}}).displayText(), QStringLiteral("2040"));
    EXPECT_EQ((FinCode{QStringLiteral("20"), QStringLiteral("Opšti"), {}}).displayText(), QStringLiteral("20  —  Opšti"));
}

TEST(FinApi, FailuresAreWordedByTheirKind)
{
    EXPECT_EQ(failure([] { FinApi::reportReply(500, R"({"detail":" x "})", true); }), QStringLiteral("/fin/izvestaj HTTP 500: x"));
    // An empty detail, with no message beside it, falls back to the raw body, so the user still
    // sees what came.
    EXPECT_EQ(failure([] { FinApi::reportReply(500, R"({"detail":""})", true); }), QStringLiteral("/fin/izvestaj HTTP 500: {\"detail\":\"\"}"));
    // The same reply is worded differently by the last argument: the trial balance names the wrong
    // shape, the other reports just say ok=false.
    EXPECT_EQ(failure([] { FinApi::reportReply(200, "[1]", true); }), QStringLiteral("/fin/izvestaj nije vratio JSON objekat."));
    EXPECT_EQ(failure([] { FinApi::reportReply(200, "[1]", false); }), QStringLiteral("/fin/izvestaj ok=false"));
    EXPECT_EQ(failure([] { FinApi::reportReply(200, R"({"ok":"true"})", false); }), QStringLiteral("/fin/izvestaj ok=false"));
    // The number 1 does not pass for ok even in the trial balance, and the server's own message
    // then replaces the standard wording.
    EXPECT_EQ(failure([] { FinApi::reportReply(200, R"({"ok":1,"message":"m"})", true); }), QStringLiteral("m"));
    EXPECT_EQ(failure([] { FinApi::lookupReply(QStringLiteral("/fin/init"), 403, R"({"detail":"Nemate pravo."})"); }),
              QStringLiteral("/fin/init HTTP 403: Nemate pravo."));
    EXPECT_EQ(failure([] { FinApi::lookupReply(QStringLiteral("/fin/init"), 200, "[]"); }), QStringLiteral("/fin/init nije vratio JSON objekat."));
    EXPECT_EQ(failure([] { FinApi::lookupReply(QStringLiteral("/fin/init"), 200, "{}"); }), QStringLiteral("/fin/init ok=false"));
}

// A client made without the code rules fails its reports with their kind, before any request; its
// look-ups need none.
TEST(FinApi, AReportWithoutCodeRulesFailsWithTheirKind)
{
    // Nothing is expected to answer at this address, so a request that did go out would end in
    // another failure than the one caught below.
    const FinApi bare(QStringLiteral("http://127.0.0.1:1"));
    const server::JsonFields request{{"izvestaj", "BRUTO_BILANS"}, {"firm_id", "1"}, {"pos_god", "2026"}, {"subanal", "7"}};
    try {
        awaitTask(bare.brutoBilans(request, QStringLiteral("t")));
        ADD_FAILURE() << "the report went out without the code rules";
    } catch (const ZuvCodeRulesMissing& e) {
        EXPECT_EQ(e.asker(), QStringLiteral("/fin/izvestaj"));
    }
}

// Has a suite name of its own because GoogleTest does not let TEST and TEST_F share one, and
// FinApi is already used with TEST.
class FinApiServer : public zuv::test::DemoServerSuite
{
};

TEST_F(FinApiServer, StartDataAndATrialBalanceComeFromTheServer)
{
    const AppSession s = demoSession();
    // A firm whose settings are not loaded: the default code rules.
    const FinApi api(s.workServerUrl, ZuvCodeRulesSource::fixed(ZuvCodeRules()));
    const FinInitInfo info = awaitTask(api.initInfo(s.firmId(), s.posGod, s.token));
    EXPECT_EQ(info.glkPsnal, QStringLiteral("90"));
    EXPECT_FALSE(info.restrictedByKomer);
    // The range starts and ends at the same account and asks for no totals, so exactly one row is
    // expected.
    const FinBrutoBilansResult result = awaitTask(api.brutoBilans(
        {{"izvestaj", "BRUTO_BILANS"}, {"firm_id", s.firmId()}, {"pos_god", s.posGod}, {"konto_od", "2410"}, {"konto_do", "2410"},
         {"datum_od", "01.01.2026"}, {"datum_do", "31.12.2026"}},
        s.token));
    ASSERT_EQ(result.rows.size(), 1);
    EXPECT_EQ(zuvAmountText(result.rows[0].psDug), QStringLiteral("250.000,00"));
    EXPECT_TRUE(result.rows[0].isAccount());
    const QList<FinCode> kinds = awaitTask(api.vrsteNaloga(s.firmId(), s.posGod, s.token));
    EXPECT_GE(kinds.size(), 4);
    // The client does not check the date itself: "x" travels to the server, and its refusal comes
    // back with path, status and detail.
    const QString refused = failure([&] {
        awaitTask(api.brutoBilans({{"izvestaj", "BRUTO_BILANS"}, {"firm_id", s.firmId()}, {"pos_god", s.posGod}, {"datum_od", "x"}, {"datum_do", "31.12.2026"}},
                                  s.token));
    });
    EXPECT_EQ(refused, QStringLiteral("/fin/izvestaj HTTP 400: Neispravan datum od: \"x\"."));
}
