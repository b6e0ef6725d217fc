#include "app/server/server_test_support.h"
#include "app/server/sifarnici_api_client.h"
#include "app/server/zuv_code_rules.h"
#include "app/server/zuv_permission_cache.h"

#include <gtest/gtest.h>

#include <QJsonArray>

using namespace zuv::server;
using zuv::test::ZuvServerProcess;
using zuv::server::test::failureText;

namespace {

class SifarniciApiTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_server = new ZuvServerProcess();
        ASSERT_TRUE(s_server->isRunning()) << s_server->error().toStdString();
        s_token = test::login(*s_server);
        s_token01 = test::login(*s_server, QStringLiteral("01"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { zuv::ZuvPermissionCache::clear(); }
    void TearDown() override { test::clearFaults(s_server->url()); }

    static SifarniciApiClient api() { return SifarniciApiClient(s_server->url()); }
    static QString firm() { return ZuvServerProcess::demoFirmId(); }
    static QString year() { return QStringLiteral("2026"); }

    static ZuvServerProcess* s_server;
    static QString s_token;
    static QString s_token01;
};
ZuvServerProcess* SifarniciApiTest::s_server = nullptr;
QString SifarniciApiTest::s_token;
QString SifarniciApiTest::s_token01;

} // namespace

TEST_F(SifarniciApiTest, NewPartnerCodeIsFormattedByTheCodeRules)
{
    api().sifarniciSave(QStringLiteral("PARTNERI"), firm(), year(), {{"sifra", "777"}, {"naziv", "Novi partner d.o.o."}}, s_token)
        .waitForFinished();
    const QJsonObject found = api().sifarniciCheckCode(QStringLiteral("partneri"), firm(), year(), QStringLiteral("777"), s_token).result();
    EXPECT_TRUE(found.value(QStringLiteral("exists")).toBool());
    const QJsonArray rows = api().sifarniciList(QStringLiteral("partneri"), firm(), year(), s_token, {}, QStringLiteral("Novi partner"))
                                .result()
                                .value(QStringLiteral("data"))
                                .toArray();
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].toObject().value(QStringLiteral("sifra")).toString(), QStringLiteral("  777"));
    api().sifarniciDelete(QStringLiteral("partneri"), firm(), {{"sifra", "  777"}}, year(), s_token).waitForFinished();
}

TEST(SifarniciRowToSend, KeyOrPreservedCodeGoesOutUnchanged)
{
    SifarniciApiClient client(QStringLiteral("http://127.0.0.1:1"));
    const QJsonObject row{{"sifra", "7"}};
    EXPECT_EQ(client.rowToSend("partneri", "00123", "2026", row, "t", {}).value("sifra").toString(), QStringLiteral("    7"));
    EXPECT_EQ(client.rowToSend("partneri", "00123", "2026", row, "t", {.key = {{"sifra", "7"}}}).value("sifra").toString(),
              QStringLiteral("7"));
    EXPECT_EQ(client.rowToSend("partneri", "00123", "2026", row, "t", {.preserveSourceCode = true}).value("sifra").toString(),
              QStringLiteral("7"));
    EXPECT_EQ(client.rowToSend("komercijalisti", "00123", "2026", row, "t", {}).value("sifra").toString(), QStringLiteral("7"));
}

TEST_F(SifarniciApiTest, TooLongWarehouseCodeFailsBeforeAnyRequest)
{
    // A request would meet this fault; the code-rule error must come first.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/check-code"), 500, "reached");
    EXPECT_EQ(failureText(api().sifarniciCheckCode(QStringLiteral("magacini"), firm(), year(), QStringLiteral("12345"), s_token)),
              QStringLiteral("Sifra je duza od dozvoljenih 4 znakova."));
}

TEST_F(SifarniciApiTest, SaveAnsweredWithOkFalseIsAFailure)
{
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/sifarnici/save"), 200,
                   R"({"ok":false,"detail":"Šifra je zauzeta."})");
    EXPECT_EQ(failureText(api().sifarniciSave(QStringLiteral("roba"), firm(), year(), {{"naziv", "x"}}, s_token,
                                              {.preserveSourceCode = true})),
              QStringLiteral("Šifra je zauzeta."));
}

TEST_F(SifarniciApiTest, DeleteAnsweredWithOkFalseIsAFailure)
{
    test::setFault(s_server->url(), QStringLiteral("DELETE"), QStringLiteral("/sifarnici/delete"), 200, R"({"ok":false})");
    EXPECT_EQ(failureText(api().sifarniciDelete(QStringLiteral("roba"), firm(), {{"auto", 1}}, year(), s_token)),
              QStringLiteral("/sifarnici/delete: server nije potvrdio izmenu (ok=false)."));
}

TEST_F(SifarniciApiTest, DeleteOfAMissingRowCarriesTheServersDetail)
{
    EXPECT_EQ(failureText(api().sifarniciDelete(QStringLiteral("roba"), firm(), {{"auto", 999999}}, year(), s_token)),
              QStringLiteral("/sifarnici/delete HTTP 404: Zapis za brisanje nije pronađen."));
}

TEST_F(SifarniciApiTest, NextCodeProposesTheFollowingPartnerCode)
{
    const QJsonObject reply = api().sifarniciNextCode(QStringLiteral("partneri"), firm(), year(), s_token).result();
    EXPECT_EQ(reply.value(QStringLiteral("sifra")).toString(), QStringLiteral("  301"));
}

TEST_F(SifarniciApiTest, OperatorWithFewerRightsIsRefusedByTheServer)
{
    EXPECT_EQ(failureText(api().sifarniciList(QStringLiteral("konta"), firm(), year(), s_token01)),
              QStringLiteral("/sifarnici/list HTTP 403: Nemate pravo pristupa šifarniku s_kp."));
    EXPECT_EQ(failureText(api().sifarniciDelete(QStringLiteral("partneri"), firm(), {{"sifra", "    1"}}, year(), s_token01)),
              QStringLiteral("/sifarnici/delete HTTP 403: Nemate pravo izmene šifarnika."));
    const QJsonObject rights = api().sifarniciPermissions(firm(), year(), s_token01).result();
    EXPECT_FALSE(rights.value("sif_prava").toObject().value("s_kp").toObject().value("active").toBool());
}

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
    auto first = api().sifarniciPermissions(firm(), year(), s_token);
    auto second = api().sifarniciPermissions(firm(), year(), s_token);
    EXPECT_EQ(first.result().value(QStringLiteral("marker")).toInt(), 1);
    EXPECT_EQ(second.result().value(QStringLiteral("marker")).toInt(), 1);
}

TEST_F(SifarniciApiTest, FailedPermissionCallIsNotRemembered)
{
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/sifarnici/permissions"), 500, R"({"detail":"x"})");
    EXPECT_EQ(failureText(api().sifarniciPermissions(firm(), year(), s_token)),
              QStringLiteral("/sifarnici/permissions HTTP 500: x"));
    EXPECT_TRUE(api().sifarniciPermissions(firm(), year(), s_token).result().value(QStringLiteral("can_open")).toBool());
}

TEST(ZuvCodeRulesTest, FormatsByKindAndWidth)
{
    const zuv::ZuvCodeRules rules({{"GSW_NUM_RO", "F"}, {"GSW_M11_OJ", "F"}});
    EXPECT_EQ(rules.format(zuv::ZuvCodeKind::partner, QStringLiteral("7")), QStringLiteral("    7"));
    EXPECT_EQ(rules.format(zuv::ZuvCodeKind::roba, QStringLiteral("A1"), 4), QStringLiteral("A1  "));
    EXPECT_EQ(rules.format(zuv::ZuvCodeKind::partner, QStringLiteral("   ")), QString());
    EXPECT_THROW(rules.format(zuv::ZuvCodeKind::magacin, QStringLiteral("12345")), zuv::ZuvCodeFormatError);
    EXPECT_THROW(zuv::ZuvCodeRules({{"GSW_M11_PP", "D"}}).format(zuv::ZuvCodeKind::partner, QStringLiteral("123")),
                 zuv::ZuvCodeFormatError);
}
