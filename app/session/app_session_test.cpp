/*
 * Checks how a session derives what it shows and permits from its stored fields, how it travels to
 * another window as JSON, and how firm identity overrides and firm lists are read. Most tests
 * start from sample() and change a field or two. Its firm 00012 has no URL and so counts as being
 * on the central server, while 00013 sits on a server of its own with local number 004. Identity
 * rows are static and keyed by token and firm, so the tests that write them use tokens of their
 * own.
 */
#include "app/session/app_session.h"

#include "app/session/user_firm.h"
#include "app/session/zuv_firm_identity.h"
#include "platform/app_error.h"

#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using zuv::AppFirmAccess;
using zuv::AppSession;

namespace {

// Without a local number the key is left out of serverRoute altogether, instead of being stored
// empty. The owner is the same for all firms made here.
AppFirmAccess firm(const QString& id, const QString& url, const QString& local = {})
{
    AppFirmAccess a;
    a.firmId = id;
    a.url = url;
    a.naziv = QStringLiteral("Firma ") + id;
    a.apl = QStringLiteral("RFe");
    a.ownerId = QStringLiteral("00007");
    if (!local.isEmpty())
        a.serverRoute.insert(QStringLiteral("local_number"), local);
    return a;
}

// The work server equals the central one, so the open firm 00012 is found through its empty URL.
// Kafa has an empty packaging list on purpose, so the round trip through JSON also covers a key
// without values.
AppSession sample()
{
    AppSession s;
    s.registrationId = QString(64, 'a');
    s.userName = "korisnik";
    s.userId = "00007";
    s.operId = "01";
    s.token = "abc.def.ghi";
    s.masterToken = "master";
    s.masterServerUrl = "https://api.zuvweb.rs";
    s.workServerUrl = "https://api.zuvweb.rs";
    s.operApl = "RFKrefox";
    s.storedFirmId = "00012";
    s.storedFirmName = "Prva firma";
    s.storedFirmPib = "100200300";
    s.posGod = "2026";
    s.hasYearDatabase = true;
    s.availableYears = {"2025", "2026"};
    s.zevaJediniceMere = {"kom", "kg"};
    s.zevaAkcizneKategorije = {"Duvan", "Kafa"};
    s.zevaTipoviPakovanjaByAkciza = {{"Duvan", {"Paleta", "Box"}}, {"Kafa", {}}};
    s.zevaAkcizeSaSifromRobneMarke = {"Duvan"};
    s.accessibleFirms = {firm("00012", ""), firm("00013", "https://u00007.srv.zuvweb.rs", "004")};
    return s;
}

// The prefix is recognised in any letter case, but its space belongs to it: "Bearerabc" is taken
// as a bare token and gets the prefix, while "BEARER abc" is left as it is.
TEST(AppSession, BearerTokenAddsThePrefixOnlyWhenMissing)
{
    AppSession s;
    const QList<QPair<QString, QString>> cases = {
        {"abc", "Bearer abc"}, {"bearer abc", "bearer abc"}, {"BEARER abc", "BEARER abc"}, {"Bearerabc", "Bearer Bearerabc"}};
    for (const auto& [token, expected] : cases) {
        s.token = token;
        EXPECT_EQ(s.bearerToken(), expected) << token.toStdString();
    }
}

// Blanks count as empty: with both addresses blank the dash appears, and the central address is
// shown without its surrounding spaces.
TEST(AppSession, DisplayWorkServerFallsBackToCentralThenDash)
{
    AppSession s;
    s.workServerUrl = "   ";
    EXPECT_EQ(s.displayWorkServerUrl(), QString("-"));
    s.workServerUrl = "";
    s.masterServerUrl = "  https://api.zuvweb.rs  ";
    EXPECT_EQ(s.displayWorkServerUrl(), QString("https://api.zuvweb.rs"));
}

TEST(AppSession, DisplayYearTrimsOrShowsTheCurrentYear)
{
    AppSession s;
    EXPECT_EQ(s.displayPosGod(), QString::number(QDate::currentDate().year()));
    s.posGod = " 2024 ";
    EXPECT_EQ(s.displayPosGod(), QString("2024"));
}

// Two trailing slashes are ignored, so 00013 is found and its local number 004 is shown. A capital
// U in the host is enough for no match.
TEST(AppSession, CurrentFirmMatchesTrailingSlashesButNotLetterCase)
{
    AppSession s = sample();
    s.storedFirmId = "00013";
    s.workServerUrl = "https://u00007.srv.zuvweb.rs//";
    ASSERT_TRUE(s.currentFirmAccess().has_value());
    EXPECT_EQ(s.shownFirmId(), QString("004"));
    s.workServerUrl = "https://U00007.srv.zuvweb.rs";
    EXPECT_FALSE(s.currentFirmAccess().has_value());
}

// The local number 009 is passed over: on the central server the firm's own id 00012 is what the
// user sees.
TEST(AppSession, FirmWithoutUrlIsCurrentOnCentralButKeepsItsOwnShownId)
{
    AppSession s = sample();
    s.accessibleFirms = {firm("00012", "", "009")};
    ASSERT_TRUE(s.currentFirmAccess().has_value());
    EXPECT_EQ(s.shownFirmId(), QString("00012"));
}

// Finding the current firm takes both id and server, so the second entry, with its empty URL,
// supplies operator 05. The list goes by id alone and keeps the first of the two.
TEST(AppSession, SameFirmOnTwoServersPicksTheWorkServerAndListsTheFirstOnly)
{
    AppSession s = sample();
    s.accessibleFirms = {firm("00012", "https://other.example"), firm("00012", "")};
    s.accessibleFirms[1].effectiveOperId = "05";
    EXPECT_EQ(s.effectiveOperId(), QString("05"));
    const auto list = s.accessibleFirmsWithCurrent();
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].url, QString("https://other.example"));
}

// 00012 is open but not among the accessible firms; the added entry is built from the session's
// stored name and application letters and goes to the end.
TEST(AppSession, FirmsWithCurrentAppendsTheOpenFirmWhenMissing)
{
    AppSession s = sample();
    s.accessibleFirms = {firm("00013", "x")};
    const auto list = s.accessibleFirmsWithCurrent();
    ASSERT_EQ(list.size(), 2);
    EXPECT_EQ(list[1].firmId, QString("00012"));
    EXPECT_EQ(list[1].naziv, QString("Prva firma"));
    EXPECT_EQ(list[1].apl, s.operApl);
}

TEST(AppSession, ApplicationLettersAreCaseSensitiveAndYearBound)
{
    AppSession s = sample();
    s.operApl = "Xe";
    // X stands in operApl and is still refused, so being listed there is not sufficient. The next
    // check shows that the letter asked for is not trimmed.
    EXPECT_FALSE(s.allowsApplication("X"));
    EXPECT_FALSE(s.allowsApplication("e "));
    // Without a year database the letters Re still open the e-invoices, but not canUseRobnoApp.
    s.hasYearDatabase = false;
    s.operApl = "Re";
    EXPECT_TRUE(s.canUseEracuni());
    EXPECT_FALSE(s.canUseRobnoApp());
}

TEST(AppSession, ReadOnlyFirmRemovesEveryWriteRight)
{
    AppSession s = sample();
    s.eracCanAcceptReject = s.eracCanStorno = s.eracCanPoveziArtikle = s.eracCanKontiraj = true;
    s.eracCanKnjiziRobno = s.eracCanUlazniPdv = s.eracCanSaglasnostUmanjenje = true;
    // Shows that the rights were really granted, so that the refusals below come from firmReadOnly
    // and not from a flag left unset.
    EXPECT_TRUE(s.canStornoErac());
    EXPECT_TRUE(s.canWriteApplication());
    s.firmReadOnly = true;
    for (bool right : {s.canAcceptRejectErac(), s.canStornoErac(), s.canPoveziArtikleErac(), s.canKontirajErac(),
                       s.canKnjiziRobnoErac(), s.canObracunUlazniPdvErac(), s.canSaglasnostUmanjenjeErac(),
                       s.canWriteApplication()})
        EXPECT_FALSE(right);
}

TEST(AppSession, WindowJsonRoundTripKeepsEveryField)
{
    const AppSession s = sample();
    // QJsonObject keeps its keys sorted, so equal content gives equal bytes and one comparison
    // covers the whole object.
    const QByteArray once = QJsonDocument(s.toWindowJson()).toJson();
    const AppSession back = AppSession::fromWindowJson(s.toWindowJson());
    EXPECT_EQ(QJsonDocument(back.toWindowJson()).toJson(), once);
    EXPECT_EQ(back.masterToken, s.masterToken);
    EXPECT_EQ(back.zevaTipoviPakovanjaByAkciza, s.zevaTipoviPakovanjaByAkciza);
}

TEST(AppSession, WindowJsonCarriesIdentityOverridesAsPlainValues)
{
    AppSession s = sample();
    s.token = "override-token";
    // The row's key must match the session's token and stored firm id, otherwise the override
    // would not apply to it.
    zuv::ZuvFirmIdentity::update("override-token", "00012", {{"naziv", "Novi naziv"}});
    const AppSession back = AppSession::fromWindowJson(s.toWindowJson());
    // The JSON holds the overridden name in place of "Prva firma", so the receiver can read it as
    // a plain field without having the override row.
    EXPECT_EQ(back.storedFirmName, QString("Novi naziv"));
}

TEST(AppSession, WindowJsonDefaultsOnlyRegistrationFirmWebAndMasterToken)
{
    QJsonObject json = sample().toWindowJson();
    json.remove("registrationId");
    json.remove("firmWeb");
    // An explicit null reads as no master token, not as an empty one.
    json["masterToken"] = QJsonValue::Null;
    const AppSession s = AppSession::fromWindowJson(json);
    EXPECT_EQ(s.registrationId, QString());
    EXPECT_FALSE(s.masterToken.has_value());

    // Fields without a default fail when absent, and a value of the wrong type is not converted:
    // the text "true" is no boolean.
    QJsonObject missing = sample().toWindowJson();
    missing.remove("availableYears");
    EXPECT_THROW(AppSession::fromWindowJson(missing), zuv::AppError);
    QJsonObject mistyped = sample().toWindowJson();
    mistyped["hasYearDatabase"] = "true";
    EXPECT_THROW(AppSession::fromWindowJson(mistyped), zuv::AppError);
    // A number no int can hold is refused, not cast.
    for (const double outside : {1e10, -1e19, 1e300, 2.5}) {
        QJsonObject huge = sample().toWindowJson();
        // 1e10 is above the largest 32-bit int, 2147483647, and the next two exceed 64 bits as
        // well; 2.5 is within range but not whole. Casting a double outside the range of int is
        // undefined behaviour in C++, so the check has to come before the cast.
        huge["sifSyncSeconds"] = outside;
        EXPECT_THROW(AppSession::fromWindowJson(huge), zuv::AppError) << outside;
    }
}

TEST(AppSession, CopyWithYearKeepsFirmRightsAndLists)
{
    const AppSession s = sample();
    // The year is the one thing replaced; hasYearDatabase is carried over, not worked out anew for
    // 2025.
    const AppSession c = s.copyWith("2025");
    EXPECT_EQ(c.posGod, QString("2025"));
    EXPECT_EQ(c.firmId(), s.firmId());
    EXPECT_EQ(c.operApl, s.operApl);
    EXPECT_EQ(c.availableYears, s.availableYears);
    EXPECT_EQ(c.hasYearDatabase, s.hasYearDatabase);
    EXPECT_EQ(c.accessibleFirms.size(), s.accessibleFirms.size());
}

TEST(AppSession, SupportPermissionOperatorComesFromTheToken)
{
    AppSession s = sample();
    s.userId = "00000";
    s.accessibleFirms = {firm("00012", "")};
    // Makes the open firm a support access, which is what sends permissionOperId to the token.
    s.accessibleFirms[0].externalLinkId = "support:9";
    const QByteArray payload = QJsonDocument(QJsonObject{{"support_grantor_oper_id", "03"}}).toJson(QJsonDocument::Compact);
    // Built like a JWT: the middle of three parts separated by dots is base64url JSON. The parts h
    // and s are fillers, and the Bearer prefix does not disturb the reading.
    s.token = "Bearer h." + QString::fromLatin1(payload.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals)) + ".s";
    ASSERT_TRUE(s.supportAccess());
    EXPECT_EQ(s.permissionOperId(), QString("03"));
    // A token without parts, or below one whose payload lacks the key, falls back to the session's
    // own operId 01 instead of failing.
    s.token = "nodots";
    EXPECT_EQ(s.permissionOperId(), QString("01"));
    s.token = "h." + QString::fromLatin1(QByteArray("{}").toBase64(QByteArray::Base64UrlEncoding)) + ".s";
    EXPECT_EQ(s.permissionOperId(), QString("01"));
}

TEST(AppSession, LocalDatabaseIdentityIsTheFirmOnCentralAndOwnerWithNumberElsewhere)
{
    AppSession s = sample();
    EXPECT_EQ(s.localDatabaseIdentity(), QString("00012"));
    s.storedFirmId = "00013";
    s.workServerUrl = "https://u00007.srv.zuvweb.rs";
    // Away from the central server the identity joins the owner 00007 and the local number 004
    // with an underscore.
    EXPECT_EQ(s.localDatabaseIdentity(), QString("00007_004"));
    // Replaces the 004 of firm 00013. 000 does not count as a local number, and the call throws
    // rather than return 00007_000.
    s.accessibleFirms[1].serverRoute.insert("local_number", "000");
    try {
        s.localDatabaseIdentity();
        FAIL();
    } catch (const zuv::AppError& e) {
        EXPECT_EQ(e.message(), QString("Server nije potvrdio vlasnika i lokalnu oznaku firme."));
    }
}

TEST(FirmIdentity, UpdateWithNullEmptiesOnlyThatKey)
{
    // Written with the Bearer prefix and read without it: both forms lead to the same row. Firm
    // ids are compared as text, so 12 and 00012 are different firms.
    zuv::ZuvFirmIdentity::update("Bearer t1", "12", {{"naziv", "A"}, {"pib", "1"}});
    zuv::ZuvFirmIdentity::update("t1", "12", {{"pib", QVariant()}});
    const auto row = zuv::ZuvFirmIdentity::row("t1", "12");
    EXPECT_EQ(row.value("naziv"), QString("A"));
    EXPECT_EQ(row.value("pib"), QString());
    EXPECT_TRUE(zuv::ZuvFirmIdentity::row("t1", "00012").isEmpty());
}

// Two keys are held, so two fields come back. The same values go under different names in the two
// lists: naziv is GNAZIV as a field and G_FNAME as a variable.
TEST(FirmIdentity, FieldsAndVariablesCarryOnlyHeldKeys)
{
    zuv::ZuvFirmIdentity::update("t2", "1", {{"naziv", "N"}, {"pib", "P"}});
    const auto fields = zuv::ZuvFirmIdentity::fields("t2", "1");
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0].first, QString("GNAZIV"));
    EXPECT_EQ(fields[1].first, QString("GPIB"));
    const auto vars = zuv::ZuvFirmIdentity::variables("t2", "1");
    EXPECT_EQ(vars[0].first, QString("G_FNAME"));
    EXPECT_EQ(vars[1].first, QString("G_PIB"));
}

TEST(UserFirm, NumbersOutsideTheIntegerRangeKeepTheirOwnText)
{
    // 1e19 exceeds the largest signed 64-bit integer, about 9.22e18, and keeps its floating-point
    // text, while 12 becomes plain "12" without a decimal part or leading zeros.
    const QList<zuv::UserFirm> firms = zuv::parseFirmList(R"([{"firm_id":1e19,"naziv":"Velika"},{"firm_id":12}])");
    ASSERT_EQ(firms.size(), 2);
    EXPECT_EQ(firms[0].firmId, QString("1e+19"));
    EXPECT_EQ(firms[1].firmId, QString("12"));
    try {
        // An object with ok false is a refusal, not a list; its detail becomes the error message,
        // under the same number rule.
        zuv::parseFirmList(R"({"ok":false,"detail":-1e19})");
        FAIL() << "a refusal must fail";
    } catch (const zuv::AppError& e) {
        EXPECT_EQ(e.message(), QString("-1e+19"));
    }
}

} // namespace
