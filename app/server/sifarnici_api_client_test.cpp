/*
 * Exercises the code-list client against a running test server, and the code rules it depends on
 * by themselves. The client tests share one server and its data, so those that add partners or
 * bans remove them again. Where a reply is needed that the server would not give by itself,
 * setFault plants it for one method and path, and failureText takes the message out of the failed
 * future. The last tests cover how rules are formatted, cached and missed when a client has none.
 */
#include "app/server/server_test_support.h"
#include "app/server/sifarnici_api_client.h"
#include "app/server/zuv_code_rules.h"
#include "app/server/zuv_code_rules_source.h"
#include "app/server/zuv_global_variables.h"
#include "app/server/zuv_permission_cache.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QUuid>

using namespace zuv::server;
using zuv::test::ZuvServerProcess;
using zuv::server::test::failureText;

namespace {

// The server, the tokens and the demo firm come from ServerSuite; this class adds the client with
// default rules and the year used throughout.
class SifarniciApiTest : public test::ServerSuite
{
protected:
    // The permission cache is static and outlives a test: rights remembered from an earlier one
    // would answer a call that is meant to reach the server or a planted fault.
    void SetUp() override { zuv::ZuvPermissionCache::clear(); }

    // The rules of a firm whose settings and table definitions are not loaded: the defaults.
    static SifarniciApiClient api() { return SifarniciApiClient(s_server->url(), zuv::ZuvCodeRulesSource::fixed(zuv::ZuvCodeRules())); }
    static QString year() { return QStringLiteral("2026"); }
};

} // namespace

// Follows one code through save, check, list and delete. The entity is written in capitals for the
// save to show that its code kind is found regardless of case.
TEST_F(SifarniciApiTest, NewPartnerCodeIsFormattedByTheCodeRules)
{
    // Waiting also rethrows a failure held by the future, so a refused save ends the test here.
    api().sifarniciSave(QStringLiteral("PARTNERI"), firm(), year(), {{"sifra", "777"}, {"naziv", "Novi partner d.o.o."}}, s_token)
        .waitForFinished();
    // The code is given unpadded; the client pads it, and only so does the server find the saved
    // row.
    const QJsonObject found = api().sifarniciCheckCode(QStringLiteral("partneri"), firm(), year(), QStringLiteral("777"), s_token).result();
    EXPECT_TRUE(found.value(QStringLiteral("exists")).toBool());
    const QJsonArray rows = api().sifarniciList(QStringLiteral("partneri"), firm(), year(), s_token, {}, QStringLiteral("Novi partner"))
                                .result()
                                .value(QStringLiteral("data"))
                                .toArray();
    // Stops the test on an empty list, before rows[0] is read.
    ASSERT_EQ(rows.size(), 1);
    // Default partner codes are five wide and right-aligned: two spaces and "777".
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("sifra")).toString(), QStringLiteral("  777"));
    // The delete needs the padded code, since the key is not formatted. It leaves the shared list
    // as the test found it.
    api().sifarniciDelete(QStringLiteral("partneri"), firm(), {{"sifra", "  777"}}, year(), s_token).waitForFinished();
}

TEST_F(SifarniciApiTest, ASaveRetriedWithItsRequestIdAddsOneRowAndEverySaveHasItsOwnId)
{
    // The server gives each new partner its code: every write would be one more partner.
    const QJsonObject row{{"naziv", "Partner posle izgubljenog odgovora"}};
    // Asks the server anew at each call and searches by a name that only this test uses, so the
    // count covers its own rows.
    const auto partners = [&] {
        return api().sifarniciList(QStringLiteral("partneri"), firm(), year(), s_token, {}, row.value("naziv").toString())
            .result()
            .value(QStringLiteral("data"))
            .toArray();
    };
    // One options object serves both saves below, as a caller would reuse it after losing the
    // first reply.
    const SifarnikSaveOptions retried{.requestId = QUuid::createUuid().toString(QUuid::WithoutBraces)};
    api().sifarniciSave(QStringLiteral("partneri"), firm(), year(), row, s_token, retried).waitForFinished();
    api().sifarniciSave(QStringLiteral("partneri"), firm(), year(), row, s_token, retried).waitForFinished();
    // The second save was answered without adding a row; with separate ids there would be two.
    EXPECT_EQ(partners().size(), 1);
    // Without an id of the caller's, a save is a new request.
    api().sifarniciSave(QStringLiteral("partneri"), firm(), year(), row, s_token).waitForFinished();
    const QJsonArray rows = partners();
    // One row from the retried pair and one from the save without an id.
    EXPECT_EQ(rows.size(), 2);
    // The codes were assigned by the server, so the cleanup takes them from the list, already in
    // stored form.
    for (const QJsonValue& r : rows)
        api().sifarniciDelete(QStringLiteral("partneri"), firm(), {{"sifra", r.toObject().value("sifra")}}, year(), s_token).waitForFinished();
}

// rowToSend makes no request of its own and the rules are fixed, so this test runs without a
// server.
TEST(SifarniciRowToSend, KeyOrPreservedCodeGoesOutUnchanged)
{
    SifarniciApiClient client(QStringLiteral("http://127.0.0.1:1"), zuv::ZuvCodeRulesSource::fixed(zuv::ZuvCodeRules()));
    const QJsonObject row{{"sifra", "7"}};
    // The only case of the four that is formatted: a new row, a string code and an entity with a
    // code kind. "7" gets four leading spaces.
    EXPECT_EQ(client.rowToSend("partneri", "00123", "2026", row, "t", {}).value("sifra").toString(), QStringLiteral("    7"));
    // A key that is not empty marks a known row, whose code must stay as it is.
    EXPECT_EQ(client.rowToSend("partneri", "00123", "2026", row, "t", {.key = {{"sifra", "7"}}}).value("sifra").toString(),
              QStringLiteral("7"));
    // The row is new, but the option alone is enough to keep the code.
    EXPECT_EQ(client.rowToSend("partneri", "00123", "2026", row, "t", {.preserveSourceCode = true}).value("sifra").toString(),
              QStringLiteral("7"));
    // This entity has no code kind, so the rules are not consulted.
    EXPECT_EQ(client.rowToSend("komercijalisti", "00123", "2026", row, "t", {}).value("sifra").toString(), QStringLiteral("7"));
}

TEST_F(SifarniciApiTest, TooLongWarehouseCodeFailsBeforeAnyRequest)
{
    // A request would meet this fault; the code-rule error must come first.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/check-code"), 500, "reached");
    // Five characters against a width of four. The text is that of the code rules, without path or
    // status; a request would have failed with HTTP 500.
    EXPECT_EQ(failureText(api().sifarniciCheckCode(QStringLiteral("magacini"), firm(), year(), QStringLiteral("12345"), s_token)),
              QStringLiteral("Sifra je duza od dozvoljenih 4 znakova."));
}

TEST_F(SifarniciApiTest, SaveAnsweredWithOkFalseIsAFailure)
{
    // With status 200 the status check passes, so only the look at `ok` in writeCheck can produce
    // the failure.
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/sifarnici/save"), 200,
                   R"({"ok":false,"detail":"Šifra je zauzeta."})");
    EXPECT_EQ(failureText(api().sifarniciSave(QStringLiteral("roba"), firm(), year(), {{"naziv", "x"}}, s_token,
                                              {.preserveSourceCode = true})),
              QStringLiteral("Šifra je zauzeta."));
}

TEST_F(SifarniciApiTest, DeleteAnsweredWithOkFalseIsAFailure)
{
    // Neither `detail` nor `message` is given, which leads to the text built from the label.
    test::setFault(s_server->url(), QStringLiteral("DELETE"), QStringLiteral("/sifarnici/delete"), 200, R"({"ok":false})");
    EXPECT_EQ(failureText(api().sifarniciDelete(QStringLiteral("roba"), firm(), {{"auto", 1}}, year(), s_token)),
              QStringLiteral("/sifarnici/delete: server nije potvrdio izmenu (ok=false)."));
}

// A refusal by status has another form than one by `ok`: path and status number stand before the
// server's detail.
TEST_F(SifarniciApiTest, DeleteOfAMissingRowCarriesTheServersDetail)
{
    EXPECT_EQ(failureText(api().sifarniciDelete(QStringLiteral("roba"), firm(), {{"auto", 999999}}, year(), s_token)),
              QStringLiteral("/sifarnici/delete HTTP 404: Zapis za brisanje nije pronađen."));
}

// The reply carries a code already padded to the partner width. The number depends on the partners
// in the list, one reason why the other tests delete theirs.
TEST_F(SifarniciApiTest, NextCodeProposesTheFollowingPartnerCode)
{
    const QJsonObject reply = api().sifarniciNextCode(QStringLiteral("partneri"), firm(), year(), s_token).result();
    EXPECT_EQ(reply.value(QStringLiteral("sifra")).toString(), QStringLiteral("  301"));
}

// The second token belongs to an operator with fewer rights: reading one list and changing another
// are refused separately, each with its own text.
TEST_F(SifarniciApiTest, OperatorWithFewerRightsIsRefusedByTheServer)
{
    EXPECT_EQ(failureText(api().sifarniciList(QStringLiteral("konta"), firm(), year(), s_token01)),
              QStringLiteral("/sifarnici/list HTTP 403: Nemate pravo pristupa šifarniku s_kp."));
    EXPECT_EQ(failureText(api().sifarniciDelete(QStringLiteral("partneri"), firm(), {{"sifra", "    1"}}, year(), s_token01)),
              QStringLiteral("/sifarnici/delete HTTP 403: Nemate pravo izmene šifarnika."));
    // The rights themselves can still be read with this token, and they agree with the refusal of
    // `s_kp` above.
    const QJsonObject rights = api().sifarniciPermissions(firm(), year(), s_token01).result();
    EXPECT_FALSE(rights.value("sif_prava").toObject().value("s_kp").toObject().value("active").toBool());
}

// The token is valid, so the refusal concerns the firm alone: 403, not 401.
TEST_F(SifarniciApiTest, FirmOfAnotherUserIsRefused)
{
    EXPECT_EQ(failureText(api().sifarniciList(QStringLiteral("roba"), QStringLiteral("00999"), year(), s_token)),
              QStringLiteral("/sifarnici/list HTTP 403: Nemate pristup firmi 00999."));
}

TEST_F(SifarniciApiTest, TwoSimultaneousPermissionCallsShareOneRequest)
{
    // Only the first request meets the marked reply; a second request would get the real one.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 200,
                   R"({"ok":true,"marker":1})", "application/json", 300);
    // Both calls are made before either result is read, so the second finds the first still under
    // way.
    auto first = api().sifarniciPermissions(firm(), year(), s_token);
    auto second = api().sifarniciPermissions(firm(), year(), s_token);
    EXPECT_EQ(first.result().value(QStringLiteral("marker")).toInt(), 1);
    // The mark in the second result shows that it came from the first call's request.
    EXPECT_EQ(second.result().value(QStringLiteral("marker")).toInt(), 1);
}

TEST_F(SifarniciApiTest, FailedPermissionCallIsNotRemembered)
{
    // The planted error answers the first request only; the next one reaches the server's real
    // reply.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 500, R"({"detail":"x"})");
    EXPECT_EQ(failureText(api().sifarniciPermissions(firm(), year(), s_token)),
              QStringLiteral("/sifarnici/permissions HTTP 500: x"));
    // A remembered failure would be thrown again here instead of giving the rights.
    EXPECT_TRUE(api().sifarniciPermissions(firm(), year(), s_token).result().value(QStringLiteral("can_open")).toBool());
}

// Looks up a partner known from the list, first by one number and then by the other, and compares
// the codes found.
TEST_F(SifarniciApiTest, PartnerExistsFindsThePartnerByPibAndPrefersTheGivenAccount)
{
    const QJsonArray rows = api().sifarniciList(QStringLiteral("partneri"), firm(), year(), s_token).result().value("data").toArray();
    // Makes sure that the fifth row, taken next, exists.
    ASSERT_GT(rows.size(), 5);
    const QJsonObject known = rows[4].toObject();
    // The spaces around the number are trimmed by the client before the request; the other two
    // numbers stay empty.
    const QJsonObject reply = api().sifarniciPartnerExists(firm(), QString(), u' ' + known.value("pib").toString() + u' ', year(),
                                                           QString(), s_token)
                                  .result();
    EXPECT_TRUE(reply.value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(reply.value(QStringLiteral("partner")).toObject().value(QStringLiteral("sifra")), known.value("sifra"));
    // A blank `pib` is trimmed to empty, so the partner must be found by `matbr` alone.
    const QJsonObject byMatbr = api().sifarniciPartnerExists(firm(), known.value("matbr").toString(), QStringLiteral("   "),
                                                             year(), QString(), s_token)
                                    .result();
    EXPECT_EQ(byMatbr.value(QStringLiteral("partner")).toObject().value(QStringLiteral("sifra")), known.value("sifra"));
}

TEST_F(SifarniciApiTest, PartnerExistsAnswersFalseForUnknownNumbersAndRefusesNoNumbers)
{
    // The default true makes a reply without `exists` fail the check, where a plain toBool() would
    // read it as false.
    EXPECT_FALSE(api().sifarniciPartnerExists(firm(), QString(), QStringLiteral("999999999"), year(), QString(), s_token)
                     .result()
                     .value(QStringLiteral("exists"))
                     .toBool(true));
    // Two blank numbers and an empty account leave nothing to search by, which the server answers
    // with 400 rather than with "not found".
    EXPECT_EQ(failureText(api().sifarniciPartnerExists(firm(), QStringLiteral(" "), QStringLiteral(" "), year(), QString(), s_token)),
              QStringLiteral("/sifarnici/partner-exists HTTP 400: Nedostaje PIB, matični broj ili račun partnera."));
}

// Saves, reads and clears the bans of operator 01, and reads those of operator 00 in between to
// see that they are kept apart.
TEST_F(SifarniciApiTest, ForbiddenOrderKindsAndWarehousesAreSavedPerOperator)
{
    // The order and the repeated "20" are deliberate: the read below gives each code once, in the
    // order of the firm's list.
    api().vrsteNalogaZabraneSave(firm(), QStringLiteral("01"), year(), s_token, {"20", "10", "20"}).waitForFinished();
    api().magaciniZabraneSave(firm(), QStringLiteral("01"), year(), s_token, {"4"}).waitForFinished();
    // The firm's whole list comes back, each entry with the operator's flag.
    const auto forbidden = [](const QJsonObject& reply, const char* code) {
        QJsonArray codes;
        qsizetype all = 0;
        for (const QJsonValue& entry : reply.value("data").toArray()) {
            ++all;
            if (entry.toObject().value("zabranjen").toBool())
                codes.append(entry.toObject().value(QLatin1String(code)));
        }
        return all > 1 ? codes : QJsonArray{"<the firm's list is missing>"};
    };
    EXPECT_EQ(forbidden(api().vrsteNalogaZabraneList(firm(), QStringLiteral("01"), year(), s_token).result(), "vnal"),
              QJsonArray({"10", "20"}));
    // Warehouse codes are kept in the code list's own right-aligned form.
    EXPECT_EQ(forbidden(api().magaciniZabraneList(firm(), QStringLiteral("01"), year(), s_token01).result(), "sifra"),
              QJsonArray({"   4"}));
    // The bans saved for operator 01 do not show for operator 00.
    EXPECT_EQ(forbidden(api().vrsteNalogaZabraneList(firm(), QStringLiteral("00"), year(), s_token).result(), "vnal"), QJsonArray());
    // An empty array removes the bans, which also restores the shared data for the tests that
    // follow.
    api().vrsteNalogaZabraneSave(firm(), QStringLiteral("01"), year(), s_token, {}).waitForFinished();
    api().magaciniZabraneSave(firm(), QStringLiteral("01"), year(), s_token, {}).waitForFinished();
    EXPECT_EQ(forbidden(api().magaciniZabraneList(firm(), QStringLiteral("01"), year(), s_token).result(), "sifra"), QJsonArray());
}

// Each call must be refused with a text of its own: an unknown code, an unknown operator, or a
// token without the right.
TEST_F(SifarniciApiTest, ForbiddenListsRefuseUnknownCodesOperatorsAndLesserOperators)
{
    struct Case
    {
        // The calls are started while the array is built and may overlap; since each is refused,
        // their order makes no difference.
        QFuture<void> call;
        const char* text;
    };
    Case cases[] = {
        {api().vrsteNalogaZabraneSave(firm(), QStringLiteral("01"), year(), s_token, {"99"}),
         "/sifarnici/vrste-naloga-zabrane HTTP 400: Nepoznata vrsta naloga: 99"},
        {api().magaciniZabraneSave(firm(), QStringLiteral("01"), year(), s_token, {"77"}),
         "/sifarnici/magacini-zabrane HTTP 400: Nepoznat magacin: 77"},
        {api().magaciniZabraneSave(firm(), QStringLiteral("42"), year(), s_token, {}),
         "/sifarnici/magacini-zabrane HTTP 404: Operater nije pronađen."},
        {api().magaciniZabraneSave(firm(), QStringLiteral("01"), year(), s_token01, {}),
         "/sifarnici/magacini-zabrane HTTP 403: Samo glavni operater (00) sme ovu radnju."},
    };
    // The texts hold letters outside ASCII, hence fromUtf8 for the comparison.
    for (Case& c : cases)
        EXPECT_EQ(failureText(c.call), QString::fromUtf8(c.text));
    // Operator 01 may read the list kept for 01, as the test above does, but not the one for 00.
    EXPECT_EQ(failureText(api().vrsteNalogaZabraneList(firm(), QStringLiteral("00"), year(), s_token01)),
              QStringLiteral("/sifarnici/vrste-naloga-zabrane HTTP 403: Samo glavni operater (00) sme ovu radnju."));
}

TEST_F(SifarniciApiTest, ForbiddenListAnsweredWithoutOkFailsWithTheFixedText)
{
    // The status and the data look like success; only `ok` is missing, and that alone makes the
    // read fail.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/magacini-zabrane"), 200, R"({"data":[]})");
    EXPECT_EQ(failureText(api().magaciniZabraneList(firm(), QStringLiteral("01"), year(), s_token)),
              QStringLiteral("Učitavanje zabrana magacina nije uspelo."));
}

// Reads an article, saves changes with the revision just read, then repeats the same save to see
// the old revision refused.
TEST_F(SifarniciApiTest, GoodsDetailsAreReadAndSavedWithTheirRevision)
{
    const QString code = QStringLiteral("1290");
    // The read comes first because its `revision` has to go back with the changes.
    const QJsonObject before = api().goodsDetails(code, firm(), year(), s_token).result();
    EXPECT_EQ(before.value("row").toObject().value("sifra").toString(), code);
    // The article starts without any `normativ` row, so the one row found after the save is the
    // one sent.
    EXPECT_EQ(before.value("normativ").toArray(), QJsonArray());
    const QJsonObject changes{{"code", "1001"}, // the article code of the call wins
                              {"row", QJsonObject{{"jm", "lit"}}},
                              {"normativ", QJsonArray{QJsonObject{{"rbr", 1}, {"naziv", "1002"}, {"kolicina", "2"}}}},
                              {"regbr", "RB-7"},
                              {"revision", before.value("revision")}};
    // The reply to a save holds the details as they now stand, in the same shape as a read.
    const QJsonObject saved = api().goodsDetails(code, firm(), year(), s_token, changes).result();
    EXPECT_EQ(saved.value("row").toObject().value("jm").toString(), QStringLiteral("lit"));
    EXPECT_EQ(saved.value("regbr").toString(), QStringLiteral("RB-7"));
    EXPECT_EQ(saved.value("normativ").toArray().size(), 1);
    // Each accepted save raises the revision, which is what makes the repeated save below
    // outdated.
    EXPECT_GT(saved.value("revision").toInteger(), before.value("revision").toInteger());
    // Article 1001, named inside the changes, has no `regbr`: the code in the call replaced the
    // one in the body.
    EXPECT_EQ(api().goodsDetails(QStringLiteral("1001"), firm(), year(), s_token).result().value("regbr").toString(), QString());
    // A dialog still holding the old revision may not overwrite the change.
    EXPECT_EQ(failureText(api().goodsDetails(code, firm(), year(), s_token, changes)),
              QStringLiteral("Artikal je u međuvremenu izmenjen. Učitajte ga ponovo."));
}

// goodsDetails puts no path or status before the server's text, unlike the calls judged by
// fixedTextCheck.
TEST_F(SifarniciApiTest, GoodsDetailsFailuresCarryTheServersTextAlone)
{
    EXPECT_EQ(failureText(api().goodsDetails(QStringLiteral("NEMA"), firm(), year(), s_token)),
              QStringLiteral("Artikal nije pronađen: NEMA"));
    // Passing changes turns the call into a save, for which the second token lacks the right.
    EXPECT_EQ(failureText(api().goodsDetails(QStringLiteral("1001"), firm(), year(), s_token01, QJsonObject{{"regbr", "x"}})),
              QStringLiteral("Nemate pravo izmene šifarnika s_roba."));
    // Here the status is good and the reply unconfirmed, so the client's own fixed text appears.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/roba/details"), 200, R"({"ok":false})");
    EXPECT_EQ(failureText(api().goodsDetails(QStringLiteral("1001"), firm(), year(), s_token)),
              QStringLiteral("Podaci artikla nisu potvrđeni."));
}

TEST_F(SifarniciApiTest, StorageListsAFolderOfTheFirmAndItsUsage)
{
    // The file is put straight into the server's data folder, laid out as firm, then group, then
    // path; the client has no upload to do it with.
    const QString root = s_server->dataDir() + QStringLiteral("/storage/") + firm();
    ASSERT_TRUE(QDir().mkpath(root + QStringLiteral("/dokumenti/2026")));
    QFile file(root + QStringLiteral("/dokumenti/2026/faktura.pdf"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(1234, 'x'));
    // Closing writes out the buffered bytes, so the server sees the full 1234 when it reads the
    // size.
    file.close();
    // An empty path asks for the top of the group, which holds just the folder "2026".
    const QJsonArray top = api().storageList(firm(), QStringLiteral("dokumenti"), QString(), s_token).result().value("rows").toArray();
    ASSERT_EQ(top.size(), 1);
    EXPECT_EQ(top[0].toObject().value("name").toString(), QStringLiteral("2026"));
    EXPECT_TRUE(top[0].toObject().value("is_dir").toBool());
    const QJsonArray inner =
        api().storageList(firm(), QStringLiteral("dokumenti"), QStringLiteral("2026"), s_token).result().value("rows").toArray();
    ASSERT_EQ(inner.size(), 1);
    EXPECT_EQ(inner[0].toObject().value("size_bytes").toInteger(), 1234);
    EXPECT_FALSE(inner[0].toObject().value("modified_at").toString().isEmpty());
    const QJsonObject usage = api().storageUsage(firm(), s_token).result();
    // The total takes in the firm's other files, so it is only bounded from below, while the group
    // checked next holds this one file and must match exactly.
    EXPECT_GE(usage.value("used_bytes").toInteger(), 1234) << "with the demo firm's own stored files";
    EXPECT_EQ(usage.value("groups").toObject().value("dokumenti").toInteger(), 1234);
}

TEST_F(SifarniciApiTest, StoragePathsThatLeaveTheFirmFolderAreRefused)
{
    // Four ways to a bad path: straight up, up to a named file, down and then further up, and a
    // backslash as separator.
    for (const char* path : {"..", "../../central.db", "a/../..", "x\\y"})
        EXPECT_EQ(failureText(api().storageList(firm(), QStringLiteral("dokumenti"), QString::fromUtf8(path), s_token)),
                  QStringLiteral("/storage/list HTTP 400: Putanja storage foldera nije ispravna."))
            << path;
    // The group is checked apart from the path and has its own text.
    EXPECT_EQ(failureText(api().storageList(firm(), QStringLiteral("../firms"), QString(), s_token)),
              QStringLiteral("/storage/list HTTP 400: Grupa storage-a nije ispravna."));
    EXPECT_EQ(failureText(api().storageList(QStringLiteral("00999"), QString(), QString(), s_token)),
              QStringLiteral("/storage/list HTTP 403: Nemate pristup firmi 00999."));
}

TEST(SifarniciUnlinkFirmAccess, MainOperatorRemovesTheUsersLinkToTheFirm)
{
    // Its own server: the link it removes is the one every other test needs.
    ZuvServerProcess server;
    ASSERT_TRUE(server.isRunning()) << server.error().toStdString();
    // A client made from the address alone is enough, as neither unlinking nor listing formats a
    // code.
    const SifarniciApiClient api(server.url());
    const QString firm = ZuvServerProcess::demoFirmId();
    // The refused attempt comes first, while the link still exists, so the count below also shows
    // that it removed nothing.
    EXPECT_EQ(failureText(api.unlinkFirmAccess(firm, test::login(server, QStringLiteral("01")))),
              QStringLiteral("Samo glavni operater (00) sme ovu radnju."));
    const QString token = test::login(server);
    // The spaces are trimmed by the client; the server gets the plain firm id.
    const QJsonObject reply = api.unlinkFirmAccess(QStringLiteral(" ") + firm + QStringLiteral(" "), token).result();
    EXPECT_EQ(reply.value(QStringLiteral("removed")).toInt(), 6); // 00, 01, the view-only 04, the cashier 05, the sales representative 06, the bookkeeper 08
    // The token is still accepted after the removal, but the firm is no longer open to it: 403
    // instead of a list.
    EXPECT_EQ(failureText(api.sifarniciList(QStringLiteral("roba"), firm, QStringLiteral("2026"), token)),
              QStringLiteral("/sifarnici/list HTTP 403: Nemate pristup firmi 00123."));
}

// Checks format() directly: padding, an explicit width, blank input and the codes it refuses.
TEST(ZuvCodeRulesTest, FormatsByKindAndWidth)
{
    const zuv::ZuvCodeRules rules({{"GSW_NUM_RO", "F"}, {"GSW_M11_OJ", "F"}});
    EXPECT_EQ(rules.format(zuv::ZuvCodeKind::partner, QStringLiteral("7")), QStringLiteral("    7"));
    // The third argument sets the width for this call; "A1" is filled with two spaces on the right
    // to reach four.
    EXPECT_EQ(rules.format(zuv::ZuvCodeKind::roba, QStringLiteral("A1"), 4), QStringLiteral("A1  "));
    // A blank code becomes an empty string, not five spaces, so it cannot pass for a code.
    EXPECT_EQ(rules.format(zuv::ZuvCodeKind::partner, QStringLiteral("   ")), QString());
    // format() never shortens: five characters in a warehouse width of four throw.
    EXPECT_THROW(rules.format(zuv::ZuvCodeKind::magacin, QStringLiteral("12345")), zuv::ZuvCodeFormatError);
    // Three characters are accepted for a partner under the default rules, as "777" is above; with
    // this setting the same length throws.
    EXPECT_THROW(zuv::ZuvCodeRules({{"GSW_M11_PP", "D"}}).format(zuv::ZuvCodeKind::partner, QStringLiteral("123")),
                 zuv::ZuvCodeFormatError);
}

// report() copies a request and formats the fields it knows as codes. The cases cover what is
// formatted, what stays, and how an account changes the reading of the partner fields.
TEST(ZuvCodeRulesTest, AReportRequestCarriesItsCodesInStoredForm)
{
    using zuv::ZuvCodeKind;
    // The third argument lists codes known to exist for a kind; "AB" is one, and so stays unpadded
    // below.
    const zuv::ZuvCodeRules rules({}, {}, {{ZuvCodeKind::partner, {QStringLiteral("AB")}}});
    // One request gathers a typed code, a listed one, a goods code, a blank, a bare number, a
    // list, and a field that is no code though it holds the same "7".
    const QJsonObject request{{"partner", "7"}, {"sifpp", "AB"}, {"sifra", "12"}, {"magacin", " "}, {"partner_od", 7},
                              {"magacini", QJsonArray{1, "2"}}, {"naziv", "7"}};
    const QJsonObject finance = rules.report(request);
    EXPECT_EQ(finance.value(QStringLiteral("partner")).toString(), QStringLiteral("    7"));
    EXPECT_EQ(finance.value(QStringLiteral("sifpp")).toString(), QStringLiteral("AB")) << "a code the list holds stays";
    EXPECT_EQ(finance.value(QStringLiteral("sifra")).toString(), QStringLiteral("12")) << "goods codes only for goods reports";
    EXPECT_EQ(finance.value(QStringLiteral("magacin")).toString(), QString()) << "a blank code becomes empty";
    EXPECT_EQ(finance.value(QStringLiteral("partner_od")), QJsonValue(7)) << "a number stays as it is";
    // Inside a list even the number 1 becomes a padded string, unlike the single number above.
    EXPECT_EQ(finance.value(QStringLiteral("magacini")).toArray(), (QJsonArray{"   1", "   2"}));
    EXPECT_EQ(finance.value(QStringLiteral("naziv")).toString(), QStringLiteral("7"));
    EXPECT_EQ(request.value(QStringLiteral("partner")).toString(), QStringLiteral("7")) << "the request itself is not changed";
    // The second argument marks a goods report, and only then is `sifra` padded as a goods code.
    EXPECT_EQ(rules.report(request, true).value(QStringLiteral("sifra")).toString(), QStringLiteral("           12"));

    // With an account the partner fields are the account's analytics and stay as typed.
    QJsonObject withAccount = request;
    withAccount.insert(QStringLiteral("konto"), QStringLiteral("2020"));
    EXPECT_EQ(rules.report(withAccount).value(QStringLiteral("partner")).toString(), QStringLiteral("7"));
    // A blank account counts as none, so the partner is padded again.
    withAccount.insert(QStringLiteral("konto"), QStringLiteral("  "));
    EXPECT_EQ(rules.report(withAccount).value(QStringLiteral("partner")).toString(), QStringLiteral("    7"));
    // An account given as a number does not count either; only a string that is not blank does.
    withAccount.insert(QStringLiteral("konto"), 2020);
    EXPECT_EQ(rules.report(withAccount).value(QStringLiteral("partner")).toString(), QStringLiteral("    7"));

    // A code that is too long makes the whole call throw instead of leaving out the field.
    EXPECT_THROW(rules.report({{"magacin", "12345"}}), zuv::ZuvCodeFormatError);
    // The typed "12" matches the stored "   12" because it is compared in its padded form too;
    // "13" against "12" fails either way.
    EXPECT_TRUE(rules.matches(ZuvCodeKind::partner, QStringLiteral("   12"), QStringLiteral("12")));
    EXPECT_TRUE(rules.matches(ZuvCodeKind::partner, QStringLiteral("x"), QStringLiteral("x")));
    EXPECT_FALSE(rules.matches(ZuvCodeKind::partner, QStringLiteral("   13"), QStringLiteral("12")));
}

TEST(ZuvCodeRulesTest, TheRulesOfAContextAreKeptUntilTheGlobalVariablesChange)
{
    using zuv::ZuvCodeKind;
    // Counts how often the source has to call its function, which is the only visible sign of
    // whether the cache answered.
    int asked = 0;
    bool definitions = false;
    const zuv::ZuvCodeRulesSource source([&](const QString&, const QString&, const QString&, const QString&) {
        ++asked;
        // With a definition the partner width is 6, without one the default 5, so the width tells
        // which rules came back.
        return definitions ? zuv::ZuvCodeRules({}, {{ZuvCodeKind::partner, 6}}) : zuv::ZuvCodeRules();
    });
    const auto rules = [&] {
        return source.rules(QStringLiteral("t"), QStringLiteral("http://s/"), QStringLiteral("1"), QStringLiteral("2026"),
                            QStringLiteral("test"));
    };
    // Without the firm's table definitions the rules are read anew each time.
    EXPECT_EQ(rules().width(ZuvCodeKind::partner), 5);
    EXPECT_EQ(rules().width(ZuvCodeKind::partner), 5);
    // Both calls reached the function: rules without definitions are not kept, so definitions that
    // arrive later are noticed at once.
    EXPECT_EQ(asked, 2);
    definitions = true;
    EXPECT_EQ(rules().width(ZuvCodeKind::partner), 6);
    EXPECT_EQ(rules().width(ZuvCodeKind::partner), 6);
    // The first call after the change stored its rules and the second was answered from the cache,
    // adding one to the count and not two.
    EXPECT_EQ(asked, 3);
    // A copy of the source shares its cache.
    const zuv::ZuvCodeRulesSource copy = source;
    EXPECT_EQ(copy.rules(QStringLiteral("t"), QStringLiteral("http://s/"), QStringLiteral("1"), QStringLiteral("2026"),
                         QStringLiteral("test"))
                  .width(ZuvCodeKind::partner),
              6);
    EXPECT_EQ(asked, 3);
    zuv::ZuvGlobalVariables::replace(zuv::ZuvGlobalVariables::key(QStringLiteral("t"), QStringLiteral("http://s"), QStringLiteral("1"), QStringLiteral("2026")),
                                     {{"ID", "*"}});
    EXPECT_EQ(rules().width(ZuvCodeKind::partner), 6);
    // One more read, although the width is the same as before.
    EXPECT_EQ(asked, 4);
    source.clearCache();
    rules();
    EXPECT_EQ(asked, 5);
    // The global variables are static and would otherwise stay for later tests.
    zuv::ZuvGlobalVariables::clear();
}

// A client made without the code rules fails, with their kind and before any request, exactly
// where it would need them; where a code goes out as given it needs none.
TEST_F(SifarniciApiTest, AClientWithoutCodeRulesFailsWhereItNeedsThem)
{
    // Every request that goes out meets a fault, so that none changes the firm's lists.
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/sifarnici/save"), 500, "reached", "application/json", 0, 100);
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/check-code"), 500, "reached", "application/json", 0,
                   100);
    // Built by the inherited constructor, without any rules source.
    const SifarniciApiClient bare(s_server->url());
    const QJsonObject row{{"sifra", "7"}, {"naziv", "x"}};
    // needsRules tells which of two errors is expected: the missing rules, or the planted fault
    // that proves a request went out.
    struct Case
    {
        const char* name;
        std::function<void()> call;
        bool needsRules;
    };
    // The inner lambda outlives this call and therefore copies the entity pointer; the client is
    // held by reference and lives until the test ends.
    const auto check = [&](const char* entity) {
        return [&bare, entity] {
            bare.sifarniciCheckCode(QString::fromLatin1(entity), firm(), year(), QStringLiteral("7"), s_token).waitForFinished();
        };
    };
    // The options are copied for the same reason: the parameter is gone by the time the case runs.
    const auto save = [&](const char* entity, SifarnikSaveOptions options) {
        return [&bare, &row, entity, options] {
            bare.sifarniciSave(QString::fromLatin1(entity), firm(), year(), row, s_token, options).waitForFinished();
        };
    };
    const Case cases[] = {
        {"save of a new partner", save("partneri", {}), true},
        {"save of a new warehouse", save("MAGACINI", {}), true},
        {"save of a new article", save("roba", {}), true},
        {"check of a partner code", check("partneri"), true},
        {"check of a warehouse code", check("magacini"), true},
        {"check of an article code", check("s_roba"), true},
        {"save of a known partner", save("partneri", {.key = {{"sifra", "7"}}}), false},
        {"save of a partner with the source's code", save("partneri", {.preserveSourceCode = true}), false},
        {"save of a branch", save("poslovnice", {}), false},
        {"check of an account code", check("konta"), false},
    };
    for (const Case& c : cases) {
        try {
            // Whatever goes out meets a fault, so a case that returns normally has met neither
            // expected error.
            c.call();
            ADD_FAILURE() << c.name << ": the fault of the request was not reached";
        } catch (const zuv::ZuvCodeRulesMissing& e) {
            // Handlers are tried in order, so this one has to stand before the general AppError,
            // which then receives the errors of requests that were sent.
            EXPECT_TRUE(c.needsRules) << c.name << ": " << e.message().toStdString();
            EXPECT_TRUE(e.asker().startsWith(QStringLiteral("/sifarnici/"))) << c.name;
        } catch (const zuv::AppError& e) {
            EXPECT_FALSE(c.needsRules) << c.name << ": " << e.message().toStdString();
        }
    }
}
