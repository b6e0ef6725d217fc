/*
 * Exercises acceptManifest end to end with freshly generated keys, and zuvAssetServerMatches on
 * its own. The fixture holds an identity, a central and a local key pair and one state; tests
 * build a manifest, sign it, alter one thing and compare the message that acceptError returns.
 * Because the message is compared and not just the failure, a test also pins down which group of
 * checks refused the input. Tables of cases cover scope, certificate times, entry paths and server
 * addresses. Calls within one test share the state, so the order of those calls matters.
 */
#include "app/assets/zuv_asset_manifest.h"

#include "app/assets/zuv_asset_test_signer.h"
#include "app/assets/zuv_asset_trust.h"
#include "platform/app_error.h"

#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zuv::assets;
using namespace zuv::assets::test;

namespace {

// A fixed clock handed to acceptManifest, so that the limits can be tested to the second.
constexpr qint64 kNow = 1'800'000'000;
const QString kLocalServer = QStringLiteral("https://u12345.local.srv.zuvweb.rs:18443");

// GoogleTest builds a new fixture for each test, so state starts out empty and no accepted
// manifest carries over to the next one.
class AssetManifestTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        central = TestKeyPair::generate();
        local = TestKeyPair::generate();
        // The central key is held outside the fixture, where acceptManifest fetches it, which is
        // why TearDown has to clear it again.
        setCentralAssetKey(central.publicKey);
        identity.server = QStringLiteral("https://api.example.test");
        // Tests with a local server replace this address first; otherwise the certificate would be
        // refused as belonging to another server.
        identity.user = QStringLiteral("7");
        identity.oper = QStringLiteral("01");
        identity.firm = QStringLiteral("12");
    }
    void TearDown() override { setCentralAssetKey({}); }

    QJsonObject manifest(const QJsonArray& files, const QString& distribution = {}) const
    {
        // "00007" and "00012" are the padded forms of the fixture's user "7" and firm "12", so
        // this scope passes unless a test changes one side.
        return manifestObject("00007", "01", QJsonArray{"00012"}, files, distribution);
    }

    // A certificate payload that is valid in all but its times, which each test chooses. Its
    // user_id names the server's owner record and need not equal identity.user: it is compared
    // only with the server object in the manifest.
    QJsonObject authority(qint64 issued, qint64 expires) const
    {
        return QJsonObject{{"format", "nvx-asset-authority-v1"}, {"server_url", kLocalServer}, {"user_id", "12345"},
                           {"server_id", "srv-1"}, {"issued", issued}, {"expires", expires},
                           {"public_key", QString::fromLatin1(local.publicKey.toBase64())}};
    }

    QJsonObject localManifest(qint64 issued, const QJsonArray& files = {}) const
    {
        QJsonObject m = manifest(files);
        m.insert("issued", issued);
        // Repeats the three values from authority() exactly, since checkLocalServer compares them
        // one by one.
        m.insert("server", QJsonObject{{"user_id", "12345"}, {"server_id", "srv-1"}, {"server_url", kLocalServer}});
        return m;
    }

    // An empty result means the envelope was accepted, so comparing with QString() asserts
    // success. An exception other than AppError is not caught and fails the test.
    QString acceptError(const QJsonObject& envelope)
    {
        try {
            acceptManifest(identity, state, envelope, kNow);
        } catch (const zuv::AppError& e) {
            return e.message();
        }
        return {};
    }

    TestKeyPair central;
    TestKeyPair local;
    ZuvAssetIdentity identity;
    ZuvAssetManifestState state;
};

TEST_F(AssetManifestTest, AcceptsCentralManifestAndKeysEntriesByUpperCasePath)
{
    // The backslashes are turned into "/" for the key only; the stored entry keeps the path as it
    // was sent.
    const QJsonObject envelope = signEnvelope(central, manifest({fileEntry("DOC\\Help\\x.pdf", "pdf")}));
    ASSERT_EQ(acceptError(envelope), QString());
    ASSERT_TRUE(state.files.contains("DOC/HELP/X.PDF"));
    EXPECT_EQ(state.files["DOC/HELP/X.PDF"]["path"].toString(), QString("DOC\\Help\\x.pdf"));
    EXPECT_FALSE(state.expiry.has_value());
    // The id is the hash of the decoded payload bytes, not of their Base64 text.
    EXPECT_EQ(state.manifestId, sha256Hex(QByteArray::fromBase64(envelope["payload"].toString().toLatin1())));
}

TEST_F(AssetManifestTest, RejectsManifestWithBadSignature)
{
    QJsonObject envelope = signEnvelope(central, manifest({}));
    QByteArray payload = QByteArray::fromBase64(envelope["payload"].toString().toLatin1());
    // Swaps the operator for one of the same length, so the payload remains valid JSON. checkScope
    // would refuse it too, but with another message, so this also shows that the signature is
    // tested first.
    payload.replace("\"01\"", "\"02\"");
    envelope["payload"] = QString::fromLatin1(payload.toBase64());
    EXPECT_EQ(acceptError(envelope), QString("Potpis manifesta nije ispravan"));
}

TEST_F(AssetManifestTest, RejectsManifestSignedWithWrongKey)
{
    const TestKeyPair stranger = TestKeyPair::generate();
    EXPECT_EQ(acceptError(signEnvelope(stranger, manifest({}))), QString("Potpis manifesta nije ispravan"));
}

TEST_F(AssetManifestTest, RejectsEverythingWhenNoCentralKeyIsConfigured)
{
    setCentralAssetKey({});
    EXPECT_EQ(acceptError(signEnvelope(central, manifest({}))), QString("Potpis manifesta nije ispravan"));
}

TEST_F(AssetManifestTest, FailedVerificationKeepsPreviousFileList)
{
    ASSERT_EQ(acceptError(signEnvelope(central, manifest({fileEntry("APL/A.CMD", "a")}))), QString());
    const TestKeyPair stranger = TestKeyPair::generate();
    // The refused manifest has an empty list, so the file checked next would be gone if any of it
    // had reached the state.
    EXPECT_NE(acceptError(signEnvelope(stranger, manifest({}))), QString());
    EXPECT_TRUE(state.files.contains("APL/A.CMD"));
}

// One row holds the manifest's side (user, oper, firms, distribution) and the identity's side
// (allowed, firm). The identity's user, operator and distribution stay as the fixture has them.
struct ScopeCase
{
    const char* name;
    QString user;
    QString oper;
    QJsonArray firms;
    QStringList allowed;
    QString firm;
    QString distribution;
    bool accepted;
};

class AssetScopeTest : public AssetManifestTest, public ::testing::WithParamInterface<ScopeCase>
{};

TEST_P(AssetScopeTest, ChecksUserOperatorFirmsAndDistribution)
{
    const ScopeCase& c = GetParam();
    identity.allowedFirms = c.allowed;
    identity.firm = c.firm;
    const QJsonObject m = manifestObject(c.user, c.oper, c.firms, {}, c.distribution);
    const QString error = acceptError(signEnvelope(central, m));
    // All refusals by checkScope share this text, so a row should differ from an accepted one in a
    // single respect; otherwise it would not show which rule refused it.
    EXPECT_EQ(error, c.accepted ? QString() : QString("Manifest ne pripada prijavljenom korisniku i dostupnim firmama"));
}

// In allowedEqual, "3", "12" and "0012" shrink to two padded ids, the same two the manifest lists
// in another order. allowedSubset fails with one firm against two, allowedExtra with two against
// one. noFirmButListed shows that an identity without any firm takes no manifest that names one.
// distributionDiffers sets "common" against the identity's default "all".
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetScopeTest,
    ::testing::Values(ScopeCase{"match", "00007", "01", {"00012"}, {}, "12", {}, true},
                      ScopeCase{"otherUser", "00008", "01", {"00012"}, {}, "12", {}, false},
                      ScopeCase{"otherOperator", "00007", "02", {"00012"}, {}, "12", {}, false},
                      ScopeCase{"firmMissing", "00007", "01", {"00013"}, {}, "12", {}, false},
                      ScopeCase{"noFirmEmptyList", "00007", "01", {}, {}, "", {}, true},
                      ScopeCase{"noFirmButListed", "00007", "01", {"00012"}, {}, "", {}, false},
                      ScopeCase{"allowedEqual", "00007", "01", {"00012", "00003"}, {"3", "12", "0012"}, "", {}, true},
                      ScopeCase{"allowedSubset", "00007", "01", {"00012"}, {"3", "12"}, "", {}, false},
                      ScopeCase{"allowedExtra", "00007", "01", {"00012", "00004"}, {"12"}, "", {}, false},
                      ScopeCase{"distributionDiffers", "00007", "01", {"00012"}, {}, "12", "common", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetManifestTest, RejectsWrongProtocol)
{
    QJsonObject m = manifest({});
    m["protocol"] = 2;
    // The protocol number is checked together with the scope and so gives the scope message.
    EXPECT_EQ(acceptError(signEnvelope(central, m)), QString("Manifest ne pripada prijavljenom korisniku i dostupnim firmama"));
}

TEST_F(AssetManifestTest, AcceptsLocalServerCertifiedByCentral)
{
    identity.server = kLocalServer;
    const QJsonObject envelope = signLocalEnvelope(central, local, authority(kNow - 100, kNow + 1000), localManifest(kNow));
    ASSERT_EQ(acceptError(envelope), QString());
    // The expiry comes from the certificate, not from the manifest.
    EXPECT_EQ(state.expiry, kNow + 1000);
}

TEST_F(AssetManifestTest, AcceptsLocalServerOnTheOtherPortOfTheSameHost)
{
    // The certificate names port 18443 while the identity uses the default https port; both count
    // as the same server.
    identity.server = QStringLiteral("https://u12345.local.srv.zuvweb.rs");
    EXPECT_EQ(acceptError(signLocalEnvelope(central, local, authority(kNow - 100, kNow + 1000), localManifest(kNow))), QString());
}

TEST_F(AssetManifestTest, RejectsAuthorityNotSignedByCentral)
{
    identity.server = kLocalServer;
    const TestKeyPair stranger = TestKeyPair::generate();
    // The stranger signs the certificate here, in place of the central key, so the check stops
    // before the manifest's own signature is looked at.
    EXPECT_EQ(acceptError(signLocalEnvelope(stranger, local, authority(kNow - 100, kNow + 1000), localManifest(kNow))),
              QString("Centrala nije potvrdila ključ lokalnog servera."));
}

TEST_F(AssetManifestTest, RejectsManifestSignedByAnotherKeyThanTheCertifiedOne)
{
    identity.server = kLocalServer;
    const TestKeyPair other = TestKeyPair::generate();
    QJsonObject envelope = signLocalEnvelope(central, local, authority(kNow - 100, kNow + 1000), localManifest(kNow));
    // Puts a signature from a third key into an envelope whose certificate is in order. Only the
    // key named in that certificate may sign the manifest.
    const QJsonObject resigned = signEnvelope(other, localManifest(kNow));
    envelope["signature"] = resigned["signature"];
    EXPECT_EQ(acceptError(envelope), QString("Potpis manifesta nije ispravan"));
}

struct AuthorityCase
{
    const char* name;
    qint64 issued;
    qint64 expires;
    bool offline;
    bool accepted;
};

class AssetAuthorityTimeTest : public AssetManifestTest, public ::testing::WithParamInterface<AuthorityCase>
{};

TEST_P(AssetAuthorityTimeTest, ChecksCertificateTimes)
{
    const AuthorityCase& c = GetParam();
    identity.server = kLocalServer;
    QJsonObject a = authority(c.issued, c.expires);
    if (c.offline)
        a.insert("offline_identity", true);
    // The manifest is never issued before its certificate, and at the latest 61 seconds ahead
    // along with it. That way checkLocalServer has no reason to refuse a row that the certificate
    // check lets through.
    const QString error = acceptError(signLocalEnvelope(central, local, a, localManifest(std::max(c.issued, kNow - 10))));
    EXPECT_EQ(error, c.accepted ? QString() : QString("Potvrda ključa ne pripada ovom serveru ili je istekla."));
}

// The rows sit on either side of each limit: 31,536,000 seconds pass and one more does not, 60
// seconds ahead pass and 61 do not. A certificate whose expires equals now has already run out.
// expiresBeforeIssued is offline so that the comparison with now is lifted and only the order of
// the two times can refuse it.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetAuthorityTimeTest,
    ::testing::Values(AuthorityCase{"fullYear", kNow - 1000, kNow - 1000 + 31'536'000, false, true},
                      AuthorityCase{"yearAndOneSecond", kNow - 1000, kNow - 1000 + 31'536'001, false, false},
                      AuthorityCase{"expired", kNow - 1000, kNow, false, false},
                      AuthorityCase{"expiredOffline", kNow - 1000, kNow - 10, true, true},
                      AuthorityCase{"issuedSixtyAhead", kNow + 60, kNow + 1000, false, true},
                      AuthorityCase{"issuedSixtyOneAhead", kNow + 61, kNow + 1000, false, false},
                      AuthorityCase{"expiresBeforeIssued", kNow - 10, kNow - 20, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetManifestTest, OfflineIdentityHasNoExpiry)
{
    identity.server = kLocalServer;
    QJsonObject a = authority(kNow - 1000, kNow - 10);
    a.insert("offline_identity", true);
    // Both the manifest and the end of the certificate lie in the past. That is accepted offline,
    // provided the manifest is not older than the certificate.
    ASSERT_EQ(acceptError(signLocalEnvelope(central, local, a, localManifest(kNow - 500))), QString());
    EXPECT_FALSE(state.expiry.has_value());
}

TEST_F(AssetManifestTest, AuthorityUserIdAsNumberPassesAndFourDigitsFail)
{
    identity.server = kLocalServer;
    QJsonObject a = authority(kNow - 100, kNow + 1000);
    a["user_id"] = 12345;
    QJsonObject m = localManifest(kNow);
    QJsonObject server = m["server"].toObject();
    // Has to become a number as well, because the server object is compared with the certificate
    // by JSON type too.
    server["user_id"] = 12345;
    m["server"] = server;
    EXPECT_EQ(acceptError(signLocalEnvelope(central, local, a, m)), QString());
    a["user_id"] = "1234";
    server["user_id"] = "1234";
    m["server"] = server;
    // Both sides agree on "1234", so it is the five-digit rule for the certificate that refuses
    // it.
    EXPECT_EQ(acceptError(signLocalEnvelope(central, local, a, m)), QString("Potvrda ključa ne pripada ovom serveru ili je istekla."));
}

TEST_F(AssetManifestTest, RejectsAuthorityForAnotherServer)
{
    identity.server = QStringLiteral("https://u54321.srv.zuvweb.rs");
    EXPECT_EQ(acceptError(signLocalEnvelope(central, local, authority(kNow - 100, kNow + 1000), localManifest(kNow))),
              QString("Potvrda ključa ne pripada ovom serveru ili je istekla."));
}

TEST_F(AssetManifestTest, RejectsKeyOfWrongLengthOrUpperCaseKeyId)
{
    identity.server = kLocalServer;
    // One byte below and one above the required 32.
    for (int size : {31, 33}) {
        QJsonObject a = authority(kNow - 100, kNow + 1000);
        a["public_key"] = QString::fromLatin1(QByteArray(size, 'k').toBase64());
        EXPECT_EQ(acceptError(signLocalEnvelope(central, local, a, localManifest(kNow))),
                  QString("Ključ manifesta se razlikuje od potvrđenog ključa."));
    }
    QJsonObject envelope = signLocalEnvelope(central, local, authority(kNow - 100, kNow + 1000), localManifest(kNow));
    // key_id is compared letter by letter with the computed hash, so the same value in upper case
    // does not count.
    envelope["key_id"] = envelope["key_id"].toString().toUpper();
    EXPECT_EQ(acceptError(envelope), QString("Ključ manifesta se razlikuje od potvrđenog ključa."));
}

TEST_F(AssetManifestTest, RejectsLocalManifestNotMatchingItsCertificate)
{
    identity.server = kLocalServer;
    const QJsonObject a = authority(kNow - 100, kNow + 1000);
    QJsonObject otherServer = localManifest(kNow);
    otherServer["server"] = QJsonObject{{"user_id", "12345"}, {"server_id", "srv-2"}, {"server_url", kLocalServer}};
    QJsonObject noServer = localManifest(kNow);
    noServer.remove("server");
    // The manifest issued at kNow - 101 is one second older than its certificate, and the one at
    // kNow + 61 is one second beyond the allowed clock difference.
    for (const QJsonObject& m : {otherServer, noServer, localManifest(kNow - 101), localManifest(kNow + 61)})
        EXPECT_EQ(acceptError(signLocalEnvelope(central, local, a, m)), QString("Manifest ne pripada potvrđenom lokalnom serveru."));
    EXPECT_EQ(acceptError(signLocalEnvelope(central, local, a, localManifest(kNow + 60))), QString());
}

TEST_F(AssetManifestTest, AcceptsUnchangedReplyOnlyForTheSameRevisionNonceAndTime)
{
    const QString revision(64, 'a');
    QJsonObject full = manifest({fileEntry("APL/A.CMD", "a")});
    full["revision"] = revision;
    ASSERT_EQ(acceptError(signEnvelope(central, full)), QString());
    // Set after the full manifest was accepted, as a caller would do before asking again.
    state.requestNonce = "nonce-1";
    auto unchanged = [&](const QString& rev, const QString& nonce, qint64 issued) {
        QJsonObject m = manifest({});
        // An unchanged reply is settled before the files are looked at, so it needs no list.
        m.remove("files");
        m["unchanged"] = true;
        m["revision"] = rev;
        m["request_nonce"] = nonce;
        m["issued"] = issued;
        return signEnvelope(central, m);
    };
    const QString bad("Potvrda revizije ne odgovara ovom zahtevu. Ponovite prijavu.");
    // The three refusals change one thing each: the revision, the nonce, then the time by one
    // second too many. None of them touches state, so the valid reply further down still finds
    // what it needs.
    EXPECT_EQ(acceptError(unchanged(QString(64, 'b'), "nonce-1", kNow)), bad);
    EXPECT_EQ(acceptError(unchanged(revision, "nonce-2", kNow)), bad);
    EXPECT_EQ(acceptError(unchanged(revision, "nonce-1", kNow - 121)), bad);
    EXPECT_FALSE(state.unchanged);
    EXPECT_EQ(acceptError(unchanged(revision, "nonce-1", kNow - 120)), QString());
    EXPECT_TRUE(state.unchanged);
    // The list from the full manifest is still there, although the reply carried none.
    EXPECT_TRUE(state.files.contains("APL/A.CMD"));
}

TEST_F(AssetManifestTest, RejectsUnchangedReplyWithoutEarlierAcceptance)
{
    // Nonce and time are right, so what is lacking is a stored revision and envelope to confirm.
    state.requestNonce = "n";
    QJsonObject m = manifest({});
    m["unchanged"] = true;
    m["revision"] = QString(64, 'a');
    m["request_nonce"] = "n";
    m["issued"] = kNow;
    EXPECT_EQ(acceptError(signEnvelope(central, m)), QString("Potvrda revizije ne odgovara ovom zahtevu. Ponovite prijavu."));
}

// An empty error means that the manifest is accepted with all the paths in the row.
struct EntryCase
{
    const char* name;
    QString distribution;
    QStringList paths;
    QString error;
};

class AssetEntryTest : public AssetManifestTest, public ::testing::WithParamInterface<EntryCase>
{};

TEST_P(AssetEntryTest, ChecksEntries)
{
    const EntryCase& c = GetParam();
    identity.distribution = c.distribution;
    QJsonArray files;
    for (const QString& p : c.paths)
        files.append(fileEntry(p, "x"));
    // Identity and manifest get the same distribution, so checkScope passes and the entries
    // themselves decide. "all" is passed as an empty string to go through the default.
    EXPECT_EQ(acceptError(signEnvelope(central, manifest(files, c.distribution == "all" ? QString() : c.distribution))), c.error);
}

// The messages are written out again because the originals are local to the manifest code; a
// change of wording there has to be repeated here.
const QString kOutside("Manifest sadrži fajl izvan traženog obima sinhronizacije");
const QString kEntry("Neispravan zapis manifesta");
const QString kPath("Neispravna putanja manifesta");

// firmDocArea is refused although the folder is the firm's own, since "firm" covers only APL and
// SYS. "common" bars firm folders but lets the user's folder through. In caseDuplicate both paths
// become the key APL/A.CMD. In absolute the first segment is empty and so is no known area.
// foreignFirm is judged against the scope, which lists 00012 alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetEntryTest,
    ::testing::Values(EntryCase{"firmTwoSegments", "firm", {"SYS/BASE_SQL.INI"}, kOutside},
                      EntryCase{"firmOwnFolder", "firm", {"SYS/FIRMA_00012/BASE_SQL.INI"}, {}},
                      EntryCase{"firmUserFolder", "firm", {"APL/USER_00007/X.CMD"}, {}},
                      EntryCase{"firmDocArea", "firm", {"DOC/FIRMA_00012/X.PDF"}, kOutside},
                      EntryCase{"commonUserFolder", "common", {"APL/USER_00007/X.CMD"}, {}},
                      EntryCase{"commonFirmFolder", "common", {"APL/FIRMA_00012/X.CMD"}, kOutside},
                      EntryCase{"caseDuplicate", "all", {"APL/A.CMD", "APL/a.cmd"}, kEntry},
                      EntryCase{"lowerCaseArea", "all", {"apl/A.CMD"}, kPath},
                      EntryCase{"emptySegment", "all", {"DOC//x.pdf"}, kPath},
                      EntryCase{"dotDot", "all", {"DOC/../x"}, kPath},
                      EntryCase{"colon", "all", {"DOC/c:x"}, kPath},
                      EntryCase{"bareArea", "all", {"APL"}, kPath},
                      EntryCase{"absolute", "all", {"/etc/passwd"}, kPath},
                      EntryCase{"templateSubfolder", "all", {"TEMPLATE/a/b.txt"}, QString("TEMPLATE nema podfoldere")},
                      EntryCase{"foreignFirm", "all", {"APL/FIRMA_00013/X.CMD"}, QString("Manifest sadrži tuđu firmu/korisnika")},
                      EntryCase{"foreignUser", "all", {"APL/USER_00008/X.CMD"}, QString("Manifest sadrži tuđu firmu/korisnika")},
                      EntryCase{"ownOperator", "all", {"APL/OPER_01/X.CMD"}, {}},
                      EntryCase{"foreignOperator", "all", {"APL/OPER_02/X.CMD"}, QString("Manifest sadrži tuđeg operatera")}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AssetManifestTest, RejectsMalformedEntryFields)
{
    QJsonObject badHash = fileEntry("APL/A.CMD", "a");
    badHash["sha256"] = badHash["sha256"].toString().toUpper();
    QJsonObject negative = fileEntry("APL/B.CMD", "b");
    negative["size"] = -1;
    QJsonObject badDate = fileEntry("APL/C.CMD", "c");
    badDate["modified"] = "yesterday";
    // Each broken entry gets a manifest of its own, as the first bad one would otherwise hide the
    // rest.
    for (const QJsonObject& e : {badHash, negative, badDate})
        EXPECT_EQ(acceptError(signEnvelope(central, manifest({e}))), QString("Neispravan zapis manifesta"));
}

TEST_F(AssetManifestTest, OperatorFolderFollowsTheFirmsOperatorMap)
{
    QJsonObject m = manifest({fileEntry("APL/FIRMA_00012/OPER_03/X.CMD", "x")});
    QJsonObject scope = m["scope"].toObject();
    // For firm 00012 the operator is now "03", while the identity's own operator stays "01".
    scope["operators"] = QJsonObject{{"00012", "03"}};
    m["scope"] = scope;
    EXPECT_EQ(acceptError(signEnvelope(central, m)), QString());
    // The scope with its map stays in place, so inside this firm's folder even the identity's own
    // operator is foreign.
    m["files"] = QJsonArray{fileEntry("APL/FIRMA_00012/OPER_01/X.CMD", "x")};
    EXPECT_EQ(acceptError(signEnvelope(central, m)), QString("Manifest sadrži tuđeg operatera"));
}

struct ServerCase
{
    const char* name;
    QString value;
    QString base;
    bool matches;
};

class AssetServerMatchTest : public ::testing::TestWithParam<ServerCase>
{};

TEST_P(AssetServerMatchTest, MatchesOnlyTheTwoPortsOfOneCustomerHost)
{
    EXPECT_EQ(zuvAssetServerMatches(GetParam().value, GetParam().base), GetParam().matches);
}

// Different ports match only as 443 and 18443, over https, without a path and on the same host;
// otherDomain shows that the domain counts as well. In the first row value and base are identical,
// and plain http with another port is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, AssetServerMatchTest,
    ::testing::Values(ServerCase{"same", "http://127.0.0.1:8000", "http://127.0.0.1:8000", true},
                      ServerCase{"ports443and18443", "https://u12345.local.srv.zuvweb.rs", "https://u12345.local.srv.zuvweb.rs:18443", true},
                      ServerCase{"http", "http://u12345.local.srv.zuvweb.rs", "http://u12345.local.srv.zuvweb.rs:18443", false},
                      ServerCase{"path", "https://u12345.srv.zuvweb.rs/api", "https://u12345.srv.zuvweb.rs:18443", false},
                      ServerCase{"ports443and8443", "https://u12345.srv.zuvweb.rs", "https://u12345.srv.zuvweb.rs:8443", false},
                      ServerCase{"otherDomain", "https://u12345.example.com", "https://u12345.example.com:18443", false},
                      ServerCase{"otherHost", "https://u12345.srv.zuvweb.rs", "https://u12346.srv.zuvweb.rs:18443", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AssetServerMatch, NonTextNeverMatches)
{
    // The number 5 would equal the base if it were turned into text first.
    EXPECT_FALSE(zuvAssetServerMatches(QJsonValue(5), "5"));
}

} // namespace
