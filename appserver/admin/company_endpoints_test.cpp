// The firm's settings on the real zuv_server: the firm row saved only by the owner's main operator
// over the revision it was read at, its service keys never in the clear; the customer API key; the
// offers and links of external access, answered only by the identity of the token.

#include "appserver/demo/demo_data.h"
#include "platform/sql/sqlite_db.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUuid>

using namespace zuv;
using namespace zuv::test;

namespace {

// Drives the server that the base suite starts, through HTTP calls, with four tokens taken once
// for the whole suite: operators 00 and 01 of the demo user who owns the firm, and 00 and 01 of a
// second user, the partner. Helpers read and save the firm row, make offers, turn an accepted
// offer into a link and read the raw bytes of the central database. The tests share one server and
// its data, so what one test saves, offers or links is still there for the next; that is why tests
// restore switches, withdraw offers and revoke links before they end.
class CompanyServer : public ZuvServerSuite
{
protected:
    static void SetUpTestSuite()
    {
        ZuvServerSuite::SetUpTestSuite();
        // A fatal assertion in the base setup returns from that function alone, so its failure has
        // to be asked for here; going on would log in to a server that may not be running.
        if (HasFatalFailure())
            return;
        s_00 = login();
        s_01 = login(QStringLiteral("01"));
        // The owner's tokens come from the default login, while the partner's credentials have to
        // be read from the data directory first, so the server must have written its demo data
        // before this point.
        s_p00 = partnerLogin(QStringLiteral("00"));
        s_p01 = partnerLogin(QStringLiteral("01"));
        ASSERT_FALSE(s_p00.isEmpty());
        ASSERT_FALSE(s_p01.isEmpty());
    }
    // The second demo user's operators, whose passwords DEMO.txt names.
    static QString partnerLogin(const QString& operId)
    {
        // EXPECT is used in this helper because the ASSERT macros need a function returning void.
        // If the file can't be opened or the line isn't found, the captures are empty, the login
        // is still tried with them, and the failure is already recorded.
        QFile demo(s_server->dataDir() + QStringLiteral("/DEMO.txt"));
        EXPECT_TRUE(demo.open(QIODevice::ReadOnly));
        // The operator code is part of the pattern, so "00" and "01" pick different lines. The
        // first \S+ also swallows the comma after the user name and gives it back when ", lozinka"
        // has to match, so the captured name ends before the comma.
        const auto m = QRegularExpression(QStringLiteral("spoljni ") + operId + QStringLiteral(": korisničko ime (\\S+), lozinka (\\S+)"))
                           .match(QString::fromUtf8(demo.readAll()));
        EXPECT_TRUE(m.hasMatch());
        return server::test::login(s_server->url(), m.captured(1), m.captured(2), operId);
    }
    static QString url() { return s_server->url(); }
    static QString firm() { return ZuvServerProcess::demoFirmId(); }
    // Takes the first row of the listing. A refused or empty answer has no rows, at(0) is then
    // undefined and the result is an empty object, so callers notice a failure through missing
    // fields and not through a status.
    static QJsonObject firmRow(const QString& token)
    {
        const ServerAnswer a = call(url(), "GET", "/admin/table/list?table=nvx_firme&firm_id=" + firm(), {}, token);
        return a.body.value("rows").toArray().at(0).toObject();
    }
    // The row goes out exactly as given, without filling in unsent fields or the revision, so a
    // test can leave out _rev or send a single field. A different firmId changes the key alone,
    // which lets a refusal case aim at a firm the caller has no access to.
    static ServerAnswer saveFirm(const QString& token, const QJsonObject& row, const QString& firmId = firm())
    {
        return call(url(), "POST", "/admin/table/save",
                    {{"db", "zuvweb"}, {"table", "nvx_firme"}, {"key", QJsonObject{{"firm_id", firmId}}}, {"row", row}}, token);
    }
    // The default argument is evaluated at each call, so two calls without a key are two separate
    // offers, while passing the same key twice repeats one and the same offer.
    static ServerAnswer offer(const QString& token, const QString& oper, const QString& key = QUuid::createUuid().toString(QUuid::WithoutBraces))
    {
        return call(url(), "POST", "/user/external-links/offers",
                    {{"firm_id", firm()}, {"user_id", QString::fromLatin1(appserver::kDemoPartnerUserId)}, {"oper_id", oper},
                     {"idempotency_key", key}},
                    token);
    }
    // SQLite in WAL mode may hold freshly committed pages in the -wal file until a checkpoint, so
    // searching central.db alone could miss a key that was just written in the clear. A file that
    // can't be opened is skipped, as the -wal file need not exist.
    static QByteArray centralBytes()
    {
        QByteArray all;
        for (const char* name : {"/central.db", "/central.db-wal"}) {
            QFile f(s_server->dataDir() + QString::fromLatin1(name));
            if (f.open(QIODevice::ReadOnly))
                all += f.readAll();
        }
        return all;
    }
    // The partner's main operator gets into the firm through an accepted offer: he works there
    // but does not own it. Once per server, whichever test needs it first.
    static void letThePartnerIn()
    {
        // The flag is set only after both the offer and the acceptance succeeded, so a failed
        // attempt is tried again by the next test that needs it. A fatal failure in here leaves
        // the caller running, which is why callers check HasFatalFailure() right after the call.
        if (s_partnerIn)
            return;
        const ServerAnswer made = offer(s_00, "00");
        ASSERT_EQ(made.status, 200) << made.detail().toStdString();
        ASSERT_EQ(call(url(), "POST", "/user/external-links/offers/" + made.body.value("offer_id").toString() + "/accept", {}, s_p00).status,
                  200);
        s_partnerIn = true;
    }
    // The partner's operator 01 accepts an offer of the firm; the path of the active link.
    static void linkPartner01To(const QString& firmId, QString& linkPath)
    {
        // The offer is written out here because offer() is tied to the demo firm, while this
        // helper takes the firm as a parameter. The path comes back through a reference since the
        // ASSERT macros need a void function.
        const ServerAnswer made = call(url(), "POST", "/user/external-links/offers",
                                       {{"firm_id", firmId}, {"user_id", QString::fromLatin1(appserver::kDemoPartnerUserId)},
                                        {"oper_id", "01"}, {"idempotency_key", QUuid::createUuid().toString(QUuid::WithoutBraces)}},
                                       s_00);
        ASSERT_EQ(made.status, 200) << made.detail().toStdString();
        ASSERT_EQ(call(url(), "POST", "/user/external-links/offers/" + made.body.value("offer_id").toString() + "/accept", {}, s_p01).status,
                  200);
        for (const QJsonValue& l : call(url(), "GET", "/user/external-links", {}, s_00).body.value("links").toArray()) {
            // The list covers other firms and may also hold closed links, whose active_slot is
            // null. Matching both the firm and a filled slot finds the link just accepted, and not
            // one that an earlier test revoked in the same firm.
            if (l.toObject().value("firm_id").toString() == firmId && !l.toObject().value("active_slot").isNull())
                linkPath = "/user/external-links/links/" + l.toObject().value("link_id").toString();
        }
        // Without this check an unmatched link would leave the path empty, and the callers would
        // send their requests to "/rights" or "/revoke" with nothing in front.
        ASSERT_FALSE(linkPath.isEmpty());
    }
    static inline QString s_00, s_01, s_p00, s_p01;
    static inline bool s_partnerIn = false;
};

TEST_F(CompanyServer, FirmRowCarriesEveryFieldAndTheKeysOnlyForTheOwnersMainOperator)
{
    const QJsonObject row = firmRow(s_00);
    // Only the presence of each field is checked, so a field without a value passes as long as the
    // server sends it. _rev has to be among them, because a save without it is refused.
    for (const char* key : {"mb", "jbkjs", "naziv", "adresa", "mesto", "tel", "kontakt", "email", "web", "api_erac", "api_erac_demo",
                            "api_zeva", "api_zeva_demo", "pib", "erac_demo", "zeva_demo", "erac_auto_povezivanje",
                            "erac_prema_barkodu", "vlasnik_id", "_rev"})
        EXPECT_TRUE(row.contains(key)) << key;
    EXPECT_EQ(row.value("vlasnik_id").toString(), ZuvServerProcess::demoUserId());
    const QJsonObject seenBy01 = firmRow(s_01);
    EXPECT_EQ(seenBy01.value("naziv"), row.value("naziv"));
    // For operator 01 the key fields must be absent, not just empty. An empty value could be taken
    // for "no key is set" and sent back with the next save.
    for (const char* key : {"api_erac", "api_erac_demo", "api_zeva", "api_zeva_demo"})
        EXPECT_FALSE(seenBy01.contains(key)) << key;
}

TEST_F(CompanyServer, FirmSaveKeepsTextsAsTypedSealsTheKeysAndCountsTheRevision)
{
    const QJsonObject before = firmRow(s_00);
    // A new random key for each run makes the later search of the database bytes meaningful: a hit
    // can only come from this save, and reading the same value back proves that this save stored
    // it.
    const QString key = QStringLiteral("sef-kljuc-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    // Sends an unchanged pib along with the edited fields, which is accepted: the rule is that the
    // pib may not change, not that it may not be sent. The answer "da" is stored as "D", whereas
    // the spaces around the contact name stay.
    const ServerAnswer saved = saveFirm(s_00, {{"kontakt", " Petar Petrović "}, {"api_erac", key}, {"erac_demo", "1"},
                                               {"erac_auto_povezivanje", "da"}, {"pib", before.value("pib")}, {"_rev", before.value("_rev")}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const QJsonObject after = firmRow(s_00);
    EXPECT_EQ(after.value("kontakt").toString(), " Petar Petrović ");
    EXPECT_EQ(after.value("api_erac").toString(), key);
    EXPECT_EQ(after.value("erac_demo").toString(), "1");
    EXPECT_EQ(after.value("erac_auto_povezivanje").toString(), "D");
    // One save raises the revision by exactly one, however many fields it carries: five fields
    // besides _rev are sent above and the number still moves by 1. The save that puts erac_demo
    // back must therefore use the new revision, as the old one would be out of date.
    EXPECT_EQ(after.value("_rev").toInteger(), before.value("_rev").toInteger() + 1);
    EXPECT_FALSE(centralBytes().contains(key.toUtf8())) << "a state service key is kept sealed";
    // The demo switch is the SEF environment of the firm's years too.
    const ServerAnswer env = call(url(), "GET", "/settings/get?" + demoFirmQuery({{"apl", "erac"}, {"kljuc", "erac_demo"}}), {}, s_00);
    EXPECT_EQ(env.body.value("vrednost").toString(), "1") << QJsonDocument(env.body).toJson().toStdString();
    // Put back for the other tests.
    EXPECT_EQ(saveFirm(s_00, {{"erac_demo", "0"}, {"_rev", after.value("_rev")}}).status, 200);
}

TEST_F(CompanyServer, FirmSaveRefusals)
{
    // The partner has to have access to the firm first, so that his refusal below is about
    // ownership and not about a firm he can't reach at all.
    letThePartnerIn();
    if (HasFatalFailure())
        return;
    const QJsonObject row = firmRow(s_00);
    // One revision serves the whole table. That works because none of the cases may save: a single
    // accepted one would raise the revision, and the cases after it would be refused for a stale
    // revision instead of their own reason.
    const QJsonValue rev = row.value("_rev");
    // Each case breaks one rule and is otherwise a valid save, so the expected text shows which
    // check answered. A blank pib counts as a change and is refused like a different one; a
    // missing _rev is a 400, while one that is a step behind is a 409; a name of two spaces counts
    // as empty.
    const struct
    {
        QString token;
        QString firmId;
        QJsonObject row;
        int status;
        const char* detail;
    } cases[] = {
        {s_01, firm(), {{"tel", "1"}, {"_rev", rev}}, 403, "Samo glavni operater (00) sme ovu radnju."},
        {s_00, "99999", {{"tel", "1"}, {"_rev", rev}}, 403, "Nemate pristup firmi 99999."},
        {s_p00, firm(), {{"tel", "1"}, {"_rev", rev}}, 403, "Podatke firme menja samo glavni operater vlasnika firme."},
        {s_00, firm(), {{"pib", "101234567"}, {"_rev", rev}}, 400, "PIB firme se ne menja."},
        {s_00, firm(), {{"pib", ""}, {"_rev", rev}}, 400, "PIB firme se ne menja."},
        {s_00, firm(), {{"tel", "1"}}, 400, "Nedostaje revizija podataka firme; učitajte ih ponovo."},
        {s_00, firm(), {{"tel", "1"}, {"_rev", rev.toInteger() - 1}}, 409,
         "Podatke firme je u međuvremenu izmenio neko drugi. Učitajte ih ponovo."},
        {s_00, firm(), {{"naziv", "  "}, {"_rev", rev}}, 400, "Naziv firme je obavezan."},
    };
    for (const auto& c : cases) {
        const ServerAnswer a = saveFirm(c.token, c.row, c.firmId);
        EXPECT_EQ(a.status, c.status) << c.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(c.detail));
    }
    // Nor may he link his own operators to the firm he was let into.
    const ServerAnswer linked = call(url(), "POST", "/admin/table/save",
                                     {{"db", "zuvweb"}, {"table", "nvx_olink"}, {"key", QJsonObject{}},
                                      {"row", QJsonObject{{"oper_id", "01"}, {"firm_id", firm()}, {"apl", "F"}}}},
                                     s_p00);
    EXPECT_EQ(linked.status, 403);
    EXPECT_EQ(linked.detail(), "Operatere firme povezuje samo glavni operater vlasnika firme.");
    const QJsonObject unchanged = firmRow(s_00);
    // An equal revision shows that no refused save was partly carried out, since a successful one
    // adds 1. The phone and pib are compared as well because those are the values most cases tried
    // to write.
    EXPECT_EQ(unchanged.value("_rev"), rev);
    EXPECT_EQ(unchanged.value("tel"), row.value("tel"));
    EXPECT_EQ(unchanged.value("pib"), row.value("pib"));
}

TEST_F(CompanyServer, CustomerApiKeyIsIssuedShownReplacedAndRevokedByTheOwnerOnly)
{
    const QString base = "/admin/firme/" + firm() + "/korisnicki-api";
    // The same permissions are used for the first issue and for the replacement later on. The
    // scopes are listed out of order on purpose of the check below: sent as kartica-robe, firma,
    // they must be read back as firma, kartica-robe.
    const QJsonObject permissions{{"scopes", QJsonArray{"kartica-robe", "firma"}}, {"expires_at", "2099-12-31T23:59:59.000Z"},
                                  {"requests_per_minute", 60}, {"max_rows", 5000}};
    // The steps of this test build on each other, beginning with a firm that has no key. It ends
    // with the key revoked, so the firm is left as it was found.
    EXPECT_FALSE(call(url(), "GET", base, {}, s_00).body.value("has_key").toBool());
    const ServerAnswer issued = call(url(), "POST", base + "/izdaj", permissions, s_00);
    ASSERT_EQ(issued.status, 200) << issued.detail().toStdString();
    const QString key = issued.body.value("key").toString();
    ASSERT_FALSE(key.isEmpty());
    EXPECT_TRUE(issued.body.value("recoverable").toBool());
    // The search is for the key in plain UTF-8. Showing the key again later still works, so the
    // server must hold something it can turn back into the key, not a hash alone.
    EXPECT_FALSE(centralBytes().contains(key.toUtf8())) << "the key is kept as a hash and a sealed copy";

    const QJsonObject status = call(url(), "GET", base, {}, s_00).body;
    EXPECT_TRUE(status.value("has_key").toBool());
    EXPECT_TRUE(status.value("enabled").toBool());
    // QJsonArray compares element by element in order, so this fails if the server returns the
    // scopes as they were sent.
    EXPECT_EQ(status.value("scopes").toArray(), (QJsonArray{"firma", "kartica-robe"})) << "kept in the fixed order";
    EXPECT_EQ(status.value("expires_at").toString(), "2099-12-31T23:59:59.000Z");
    EXPECT_EQ(call(url(), "POST", base + "/prikazi", {}, s_00).body.value("key").toString(), key);

    QJsonObject sending = permissions;
    sending.insert("scopes", QJsonArray{"slanje-robnih-dokumenata"});
    // Two of the three lists are filled and the document marks are left empty, so the refusal can
    // be due to that one list. The next attempt adds the mark "F", changes nothing else and is
    // accepted.
    sending.insert("write_policy", QJsonObject{{"magacini", QJsonArray{"0001"}}, {"vrste_dokumenata", QJsonArray{}},
                                               {"vrste_naloga", QJsonArray{"10"}}, {"automatsko_ozvanicenje", true}});
    // Sending needs a warehouse, a document mark and an order kind: none of the three lists empty.
    const ServerAnswer incomplete = call(url(), "PUT", base + "/dozvole", sending, s_00);
    EXPECT_EQ(incomplete.status, 400);
    EXPECT_EQ(incomplete.detail(), "Učitajte izbore i označite bar jedan magacin, oznaku dokumenta i vrstu naloga.");
    sending.insert("write_policy", QJsonObject{{"magacini", QJsonArray{"0001"}}, {"vrste_dokumenata", QJsonArray{"F"}},
                                               {"vrste_naloga", QJsonArray{"10"}}, {"automatsko_ozvanicenje", true}});
    EXPECT_EQ(call(url(), "PUT", base + "/dozvole", sending, s_00).status, 200);
    // Changing permissions must not issue a new key, otherwise programs that already use the old
    // one would stop working whenever the owner edits a limit.
    EXPECT_EQ(call(url(), "POST", base + "/prikazi", {}, s_00).body.value("key").toString(), key) << "permissions keep the key";
    EXPECT_EQ(call(url(), "GET", base, {}, s_00).body.value("write_policy").toObject().value("magacini").toArray(), QJsonArray{"0001"});

    // Gives the partner access before the table, so that his main operator is refused for not
    // owning the firm. His operator 01 is stopped by the rule about the main operator instead,
    // which is why the two rows expect different texts.
    letThePartnerIn();
    if (HasFatalFailure())
        return;
    const struct
    {
        QString method;
        QString path;
        QJsonObject body;
        QString token;
        int status;
        const char* detail;
    } refused[] = {
        {"GET", base, {}, s_01, 403, "Samo glavni operater (00) sme ovu radnju."},
        {"POST", base + "/prikazi", {}, s_p00, 403, "Ključ korisničkog API-ja izdaje samo glavni operater vlasnika firme."},
        {"POST", base + "/prikazi", {}, s_p01, 403, "Samo glavni operater (00) sme ovu radnju."},
        {"GET", "/admin/firme/99999/korisnicki-api", {}, s_00, 403, "Nemate pristup firmi 99999."},
        {"POST", base + "/izdaj", QJsonObject{{"scopes", QJsonArray{"sve"}}, {"requests_per_minute", 1}, {"max_rows", 1}}, s_00, 400,
         "Nepoznata dozvola: sve"},
        {"PUT", base + "/dozvole", QJsonObject{{"scopes", QJsonArray{}}, {"requests_per_minute", 121}, {"max_rows", 1}}, s_00, 400,
         "requests_per_minute mora biti ceo broj od 1 do 120."},
        {"PUT", base + "/dozvole", QJsonObject{{"scopes", QJsonArray{}}, {"requests_per_minute", 1}, {"max_rows", 50001}}, s_00, 400,
         "max_rows mora biti ceo broj od 1 do 50000."},
    };
    // The limits are tried one step outside the range: 121 requests where 120 is the highest,
    // 50001 rows where 50000 is. In each of those bodies the other members are valid, so the
    // message can name the one that is wrong.
    for (const auto& r : refused) {
        const ServerAnswer a = call(url(), r.method.toLatin1(), r.path, r.body, r.token);
        EXPECT_EQ(a.status, r.status) << r.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(r.detail));
    }

    // Issuing again while a key exists replaces it, with no need to revoke first. After that,
    // showing the key must give the new one, so the old value can no longer be read back.
    const QString replaced = call(url(), "POST", base + "/izdaj", permissions, s_00).body.value("key").toString();
    EXPECT_NE(replaced, key);
    EXPECT_EQ(call(url(), "POST", base + "/prikazi", {}, s_00).body.value("key").toString(), replaced);
    const ServerAnswer revoked = call(url(), "DELETE", base, {}, s_00);
    EXPECT_EQ(revoked.status, 200);
    EXPECT_TRUE(revoked.body.value("revoked").toBool());
    EXPECT_FALSE(call(url(), "GET", base, {}, s_00).body.value("has_key").toBool());
    // After revoking, has_key is false and there is no key left to show, so the request that
    // returned it before now answers 404.
    EXPECT_EQ(call(url(), "POST", base + "/prikazi", {}, s_00).status, 404);
    EXPECT_TRUE(send(url(), "GET", "/korisnicki-api/docs").body.contains("X-API-Key"));
}

TEST_F(CompanyServer, OfferIsAnsweredOnlyByTheOperatorItIsAddressedTo)
{
    // The same idempotency key is used for the two refused attempts and then for the real offer. A
    // refusal must not use the key up, or the owner's offer below could not be made with it.
    const QString key = QUuid::createUuid().toString(QUuid::WithoutBraces);
    EXPECT_EQ(offer(s_01, "01", key).detail(), "Spoljni pristup firmi daje samo glavni operater vlasnika firme.");
    EXPECT_EQ(offer(s_p00, "01", key).detail(), "Spoljni pristup firmi daje samo glavni operater vlasnika firme.");
    const ServerAnswer made = offer(s_00, "01", key);
    ASSERT_EQ(made.status, 200) << made.detail().toStdString();
    EXPECT_EQ(made.body.value("state").toString(), "PENDING");
    const QString id = made.body.value("offer_id").toString();
    EXPECT_EQ(offer(s_00, "01", key).body.value("offer_id").toString(), id) << "a repeated offer is the same offer";
    // This call gets a fresh key, so it counts as a second offer and not as a repeat. It is
    // refused because the first one is still pending: one operator can have one open offer from
    // the firm at a time.
    EXPECT_EQ(offer(s_00, "01").detail(), "Ponuda ovom operateru već čeka odgovor.");

    const QString accept = "/user/external-links/offers/" + id + "/accept";
    // Even the owner who made the offer and the partner's own main operator get 404 here. The
    // answer is the same as for an offer that doesn't exist, so it doesn't give away that the id
    // is real.
    for (const QString& other : {s_00, s_01, s_p00}) {
        const ServerAnswer a = call(url(), "POST", accept, {}, other);
        EXPECT_EQ(a.status, 404);
        EXPECT_EQ(a.detail(), "Ponuda ne postoji.");
    }
    // Claims in the body change nothing: the token says who answers.
    EXPECT_EQ(call(url(), "POST", accept, {{"user_id", "10002"}, {"oper_id", "01"}}, s_p00).status, 404);
    const ServerAnswer accepted = call(url(), "POST", accept, {}, s_p01);
    ASSERT_EQ(accepted.status, 200) << accepted.detail().toStdString();
    // The partner's operator gets a two-character operator code for his work in the firm, returned
    // by the acceptance, apart from the code he has with his own user.
    EXPECT_EQ(accepted.body.value("effective_oper_id").toString().size(), 2);
    // An answered offer is final. The right operator asks this time, so the refusal is about the
    // state of the offer and not about who is asking.
    EXPECT_EQ(call(url(), "POST", "/user/external-links/offers/" + id + "/reject", {}, s_p01).detail(), "Ponuda više nije na čekanju.");

    const QJsonObject list = call(url(), "GET", "/user/external-links", {}, s_00).body;
    QJsonObject link;
    for (const QJsonValue& l : list.value("links").toArray()) {
        // The firm may also have a link with the partner's operator 00, made by letThePartnerIn(),
        // so the links are told apart by the external operator's code. If several match, the last
        // one in the list is kept.
        if (l.toObject().value("external_oper_id").toString() == "01")
            link = l.toObject();
    }
    ASSERT_FALSE(link.isEmpty());
    EXPECT_FALSE(link.value("active_slot").isNull());
    EXPECT_EQ(link.value("external_user_name").toString(), "Knjigovodstvo Partner");
    const QString linkPath = "/user/external-links/links/" + link.value("link_id").toString();

    // The rights: only the owner, only known members, only letters he has in the firm.
    const struct
    {
        QJsonObject body;
        QString token;
        int status;
        const char* detail;
    } patches[] = {
        {{{"apl", "RQ"}}, s_00, 403, "Operater ne može dobiti aplikaciju Q koju nemate u firmi."},
        {{{"readonly", 2}}, s_00, 400, "Pravo readonly je 1 ili 0."},
        {{{"fin_unpost_mode", "a"}}, s_00, 400, "Pravo fin_unpost_mode je A, O ili N."},
        {{{"can_open", true}}, s_00, 400, "Nepoznato pravo: can_open"},
        {{{"readonly", 0}}, s_p01, 404, "Veza ne postoji."},
        {{{"readonly", 0}}, s_01, 404, "Veza ne postoji."},
    };
    // Every patch here must leave the rights as they were. In "RQ" the letter R is acceptable and
    // the message names just Q; the lower-case "a" is refused, not raised to A. The linked
    // operator himself and the owner's operator 01 get 404, as if the link didn't exist.
    for (const auto& p : patches) {
        const ServerAnswer a = call(url(), "PATCH", linkPath + "/rights", p.body, p.token);
        EXPECT_EQ(a.status, p.status) << p.detail;
        EXPECT_EQ(a.detail(), QString::fromUtf8(p.detail));
    }
    const ServerAnswer patched = call(url(), "PATCH", linkPath + "/rights", {{"apl", "F"}, {"readonly", 1}}, s_00);
    ASSERT_EQ(patched.status, 200) << patched.detail().toStdString();
    EXPECT_EQ(patched.body.value("rights").toObject().value("apl").toString(), "F");
    EXPECT_TRUE(call(url(), "GET", linkPath + "/scope-options", {}, s_00).body.value("scopes").toObject().contains(firm() + "_2026"));

    // The external operator can't end the link himself through this request. The owner's main
    // operator then revokes it, and a second attempt is answered with a refusal text instead of
    // passing silently.
    EXPECT_EQ(call(url(), "POST", linkPath + "/revoke", {}, s_p01).status, 404);
    EXPECT_EQ(call(url(), "POST", linkPath + "/revoke", {}, s_00).status, 200);
    EXPECT_EQ(call(url(), "POST", linkPath + "/revoke", {}, s_00).detail(), "Veza je opozvana.");

    // The history, newest first, paged by `before`, seen by both users.
    const QJsonObject history = call(url(), "GET", "/user/external-links/history?oper_id=01", {}, s_p00).body;
    QStringList types;
    for (const QJsonValue& e : history.value("events").toArray())
        types.append(e.toObject().value("event_type").toString());
    // Only the four newest events are compared, as older ones for an operator 01 may follow from
    // other offers. The refused patches and the refused revoke must leave no event: a single
    // RIGHTS_CHANGED stands between ACCEPTED and REVOKED.
    EXPECT_EQ(types.mid(0, 4), (QStringList{"REVOKED", "RIGHTS_CHANGED", "ACCEPTED", "OFFERED"}));
    // Index 1 is the rights change in the newest-first list checked above. Its actor is the
    // owner's operator 00, though the history is filtered by the external operator's code and read
    // with the partner's token.
    const QJsonObject changed = history.value("events").toArray().at(1).toObject();
    EXPECT_EQ(changed.value("new_rights").toObject().value("apl").toString(), "F");
    EXPECT_EQ(changed.value("actor_oper_id").toString(), "00");
}

// What the owner gives a link is what the server lets the external operator do in the firm: the
// code lists and switches the link holds, no more than the owner's own, and nothing at all to
// write while the link is read-only.
TEST_F(CompanyServer, AnExternalOperatorWorksWithinTheRightsOfHisLink)
{
    const QString second = QString::fromLatin1(appserver::kDemoSecondFirmId);
    QString linkPath;
    // The helper's own assertions end just the helper. This wrapper ends the test as well, so
    // nothing below runs with an empty link path.
    ASSERT_NO_FATAL_FAILURE(linkPartner01To(second, linkPath));
    const QString firmQuery = "?firm_id=" + second + "&pos_god=2026";
    // Saves as the external operator, with a new random name each time so that rows of separate
    // calls don't share one. Without a key the request adds a row; with a key it edits the row
    // that the key names.
    const auto save = [&](const char* entity, const QJsonObject& key = {}) {
        QJsonObject body{{"entity", entity}, {"row", QJsonObject{{"naziv", "Spoljni unos " + QUuid::createUuid().toString(QUuid::Id128).left(8)}}}};
        if (!key.isEmpty())
            body.insert("key", key);
        return call(url(), "POST", "/sifarnici/save" + firmQuery, body, s_p01);
    };
    const auto patch = [&](const QJsonObject& body) {
        const ServerAnswer a = call(url(), "PATCH", linkPath + "/rights", body, s_00);
        EXPECT_EQ(a.status, 200) << a.detail().toStdString();
    };

    // Before the owner gives anything, the link writes no code list.
    EXPECT_EQ(save("partneri").status, 403);

    // s_pp may be added to and edited, s_roba may be viewed but not written, and the chart of
    // accounts isn't mentioned at all. The three cases are told apart below by a 200, a 403 on
    // writing and a 403 on listing.
    const QJsonObject granted{{"s_pp", QJsonObject{{"active", true}, {"add", true}, {"edit", true}, {"delete", false}}},
                              {"s_roba", QJsonObject{{"active", true}, {"add", false}, {"edit", false}, {"delete", false}}}};
    // The rights by code list travel as JSON text inside a string, not as a nested object. The
    // general switches sif_dodavanje and sif_izmena are set beside them, and the goods list still
    // stays closed to writing, so a general switch doesn't override a list's own "false".
    patch({{"sif_prava", QString::fromUtf8(QJsonDocument(granted).toJson(QJsonDocument::Compact))}, {"sif_dodavanje", 1},
           {"sif_izmena", 1}, {"erac_storno", 1}, {"komer", " 2"}});
    const ServerAnswer added = save("partneri");
    ASSERT_EQ(added.status, 200) << added.detail().toStdString();
    const ServerAnswer goods = save("roba");
    EXPECT_EQ(goods.status, 403);
    EXPECT_EQ(goods.detail(), "Nemate pravo izmene šifarnika s_roba.");
    const ServerAnswer accounts = call(url(), "GET", "/sifarnici/list" + firmQuery + "&entity=konta", {}, s_p01);
    EXPECT_EQ(accounts.status, 403) << accounts.detail().toStdString();
    const QJsonObject held = call(url(), "GET", "/sifarnici/permissions" + firmQuery, {}, s_p01).body;
    EXPECT_TRUE(held.value("can_add").toBool());
    EXPECT_FALSE(held.value("can_delete").toBool());
    EXPECT_TRUE(held.value("erac_storno").toBool());
    EXPECT_EQ(held.value("komer").toString(), " 2");
    // Comparing with QJsonValue(false) requires the member to be there. toBool() would also give
    // false for a missing one and hide that the server had dropped it.
    EXPECT_EQ(held.value("sif_prava").toObject().value("s_pp").toObject().value("delete"), QJsonValue(false));

    // A posting mode goes no further than the owner's own.
    const QJsonObject ownerLink{{"user_id", ZuvServerProcess::demoUserId()}, {"oper_id", "00"}, {"firm_id", second}};
    // Changes the mode on the owner's own link in the second firm, which is the ceiling for what
    // he can hand on. The assertion inside returns from the lambda alone.
    const auto ownerMode = [&](const char* mode) {
        const ServerAnswer a = call(url(), "POST", "/admin/table/save",
                                    {{"db", "zuvweb"}, {"table", "nvx_olink"}, {"key", ownerLink}, {"row", QJsonObject{{"fin_unpost_mode", mode}}}},
                                    s_00);
        ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    };
    ownerMode("O");
    // With the owner at O, granting A is refused while granting O, the same as his own, is
    // accepted. The bound is therefore inclusive, and A counts as more than O.
    const ServerAnswer tooFar = call(url(), "PATCH", linkPath + "/rights", {{"fin_unpost_mode", "A"}}, s_00);
    EXPECT_EQ(tooFar.status, 403);
    EXPECT_EQ(tooFar.detail(), "Operater ne može dobiti pravo fin_unpost_mode koje nemate u firmi.");
    patch({{"fin_unpost_mode", "O"}});
    EXPECT_EQ(call(url(), "GET", "/sifarnici/permissions" + firmQuery, {}, s_p01).body.value("fin_unpost_mode").toString(), "O");
    // Lifts the owner's mode back up to A, so that the tests after this one aren't limited by the
    // O set above. The external link keeps the O it was given.
    ownerMode("A");

    // A read-only link writes nothing, not even what its code-list rights allow.
    patch({{"readonly", 1}});
    // The code of the partner added earlier, taken from that save's answer. If the answer carries
    // none, a fixed code is used below, so the edit is still sent with a key and doesn't turn into
    // a second add.
    const QString code = added.body.value("row").toObject().value("sifra").toString();
    // The requests are sent while this array is being initialized, not in the loop after it. It
    // must therefore stay below the patch that makes the link read-only; placed higher, the writes
    // would go through.
    const struct
    {
        const char* what;
        ServerAnswer answer;
    } writes[] = {
        {"new partner", save("partneri")},
        {"edited partner", save("partneri", QJsonObject{{"sifra", code.isEmpty() ? QStringLiteral("    1") : code}})},
        {"setting", call(url(), "POST", "/settings/set" + firmQuery, {{"apl", "rob"}, {"kljuc", "spoljni"}, {"vrednost", "1"}}, s_p01)},
    };
    for (const auto& w : writes) {
        EXPECT_EQ(w.answer.status, 403) << w.what;
        // The text is about the firm being open for viewing, not about a missing code-list right.
        // Adding and editing partners is still granted on the link, so it is the read-only switch
        // that must stop them.
        EXPECT_EQ(w.answer.detail(), "Firma je otvorena samo za pregled.") << w.what;
    }
    // Ends the link so that the next test, which links the same operator to the same firm, starts
    // from a new offer and a link without these rights.
    EXPECT_EQ(call(url(), "POST", linkPath + "/revoke", {}, s_00).status, 200);
}

// The second firm's main operator may not delete rows, sees no chart of accounts and adds only
// partners: a link to it gets no more, and its business scope names only what the firm offers.
TEST_F(CompanyServer, ExternalCodeListRightsStayWithinTheOwnersAndTheFirmsOffer)
{
    const QString second = QString::fromLatin1(appserver::kDemoSecondFirmId);
    QString linkPath;
    ASSERT_NO_FATAL_FAILURE(linkPartner01To(second, linkPath));
    const QJsonObject options = call(url(), "GET", linkPath + "/scope-options", {}, s_00).body;
    const QString db = second + "_2026";
    ASSERT_TRUE(options.value("scopes").toObject().contains(db));

    // Builds the scope of one database with its three lists. The goods document types stay empty
    // in each case, so a refusal can only concern the database name, a warehouse or a kind of
    // financial order.
    const auto scope = [](const QString& database, const QJsonArray& warehouses, const QJsonArray& finTypes = {}) {
        return QJsonObject{{database, QJsonObject{{"warehouses", warehouses}, {"rob_types", QJsonArray()}, {"fin_types", finTypes}}}};
    };
    // Each row fills either sifPrava or extra. Well-formed rights beyond the owner's, or outside
    // the firm, give 403; malformed ones give 400: a text where a boolean belongs, a number or an
    // array where an object belongs, an unknown list name such as "magacini", or a warehouse given
    // as the number 1 instead of a text.
    const struct
    {
        const char* sifPrava;
        QJsonObject extra;
        int status;
        QString detail;
    } patches[] = {
        {R"({"s_roba":{"active":true,"add":true,"edit":false,"delete":false}})", {}, 403,
         "Operater ne može dobiti pravo Dodavanje na šifarniku s_roba koje nemate u firmi."},
        {R"({"s_pp":{"active":true,"add":true,"edit":true,"delete":true}})", {}, 403,
         "Operater ne može dobiti pravo Brisanje na šifarniku s_pp koje nemate u firmi."},
        {R"({"s_kp":{"active":true,"add":false,"edit":false,"delete":false}})", {}, 403,
         "Operater ne može dobiti pravo Aktivan na šifarniku s_kp koje nemate u firmi."},
        {R"({"s_pp":{"active":"da"}})", {}, 400, "Prava šifarnika s_pp nisu ispravna."},
        {R"({"verzija":2})", {}, 400, "Prava šifarnika verzija nisu ispravna."},
        {R"({"__external_scopes":[]})", {}, 400, "Poslovni opseg veze nije ispravan."},
        {nullptr, scope("00124_2026", {}), 403, "Baza 00124_2026 nije baza ove firme."},
        {nullptr, scope(db, {"ZZ9"}), 403, "Magacin ZZ9 ne postoji u bazi " + db + "."},
        {nullptr, scope(db, {}, {"Q9"}), 403, "Vrsta finansijskog naloga Q9 ne postoji u bazi " + db + "."},
        {nullptr, QJsonObject{{db, QJsonObject{{"magacini", QJsonArray{"1"}}}}}, 400, "Poslovni opseg baze " + db + " nije ispravan."},
        {nullptr, QJsonObject{{db, QJsonObject{{"warehouses", QJsonArray{1}}}}}, 400, "Poslovni opseg baze " + db + " nije ispravan."},
    };
    for (const auto& p : patches) {
        // Where sifPrava is null, the scope is wrapped under "__external_scopes" and sent through
        // the same sif_prava text. Scopes and code-list rights thus share one field, and the
        // server has to tell the special member from a code list.
        const QString text = p.sifPrava ? QString::fromUtf8(p.sifPrava)
                                        : QString::fromUtf8(QJsonDocument(QJsonObject{{"__external_scopes", p.extra}}).toJson(QJsonDocument::Compact));
        const ServerAnswer a = call(url(), "PATCH", linkPath + "/rights", {{"sif_prava", text}}, s_00);
        EXPECT_EQ(a.status, p.status) << text.toStdString();
        EXPECT_EQ(a.detail(), p.detail) << text.toStdString();
    }
    // Deleting is refused because the owner lacks it in this firm, while adding is granted.
    // Setting readonly takes rights away rather than giving them, so it is accepted, and the owner
    // can still edit the rights of a link that is read-only.
    const struct
    {
        const char* flag;
        int status;
    } flags[] = {{"sif_brisanje", 403}, {"sif_dodavanje", 200}, {"readonly", 200}};
    for (const auto& f : flags)
        EXPECT_EQ(call(url(), "PATCH", linkPath + "/rights", {{QString::fromLatin1(f.flag), 1}}, s_00).status, f.status) << f.flag;
    EXPECT_EQ(call(url(), "PATCH", linkPath + "/rights", {{"sif_brisanje", 1}}, s_00).detail(),
              "Operater ne može dobiti pravo sif_brisanje koje nemate u firmi.");

    // What the owner has and the firm offers is saved, with members the editor does not own.
    QJsonArray offered;
    const QJsonObject choices = options.value("scopes").toObject().value(db).toObject();
    // Which lists hold anything depends on the demo data, so the first value of a list that isn't
    // empty is taken, the last such list winning. With a single warehouse "1" and nothing else,
    // offered becomes ["warehouses", "1"]; with no values it stays empty and the scope is saved
    // with three empty lists.
    for (const char* kind : {"warehouses", "rob_types", "fin_types"}) {
        if (!choices.value(QLatin1StringView(kind)).toArray().isEmpty())
            offered = QJsonArray{QLatin1StringView(kind), choices.value(QLatin1StringView(kind)).toArray().at(0)};
    }
    // s_kp is accepted here although granting it was refused above, because every right in it is
    // false and asks for nothing the owner lacks. s_nov is a list the server needn't know; it must
    // be kept and not dropped.
    QJsonObject granted{{"s_pp", QJsonObject{{"active", true}, {"add", true}, {"edit", true}, {"delete", false}}},
                        {"s_kp", QJsonObject{{"active", false}, {"add", false}, {"edit", false}, {"delete", false}}},
                        {"s_nov", QJsonObject{{"active", true}}}};
    QJsonObject dbScope{{"warehouses", QJsonArray()}, {"rob_types", QJsonArray()}, {"fin_types", QJsonArray()}};
    // insert() replaces the empty array already stored under that name, so the scope still has
    // exactly its three members.
    if (!offered.isEmpty())
        dbScope.insert(offered.at(0).toString(), QJsonArray{offered.at(1)});
    granted.insert("__external_scopes", QJsonObject{{db, dbScope}});
    const QString grantedText = QString::fromUtf8(QJsonDocument(granted).toJson(QJsonDocument::Compact));
    const ServerAnswer saved = call(url(), "PATCH", linkPath + "/rights", {{"sif_prava", grantedText}}, s_00);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    // The text must come back identical, including s_nov and the scopes. A server that kept just
    // the members it recognizes would lose part of it with each save.
    EXPECT_EQ(saved.body.value("rights").toObject().value("sif_prava").toString(), grantedText);
    // The scope that is in force is read through a second request, which shows that the text was
    // also understood and applied, not merely stored and echoed.
    EXPECT_EQ(call(url(), "GET", linkPath + "/scope-options", {}, s_00).body.value("effective_scopes").toObject().value(db).toObject(),
              dbScope);
    EXPECT_EQ(call(url(), "POST", linkPath + "/revoke", {}, s_00).status, 200);
}

TEST_F(CompanyServer, OfferIsWithdrawnOnlyByItsOwner)
{
    const ServerAnswer made = offer(s_00, "01");
    ASSERT_EQ(made.status, 200) << made.detail().toStdString();
    const QString withdraw = "/user/external-links/offers/" + made.body.value("offer_id").toString() + "/withdraw";
    // Neither the operator the offer is addressed to nor the owner's operator 01 can withdraw it,
    // and both see a 404. The offer must survive these attempts, as the owner's withdrawal right
    // after them has to succeed.
    EXPECT_EQ(call(url(), "POST", withdraw, {}, s_p01).status, 404);
    EXPECT_EQ(call(url(), "POST", withdraw, {}, s_01).status, 404);
    EXPECT_EQ(call(url(), "POST", withdraw, {}, s_00).body.value("state").toString(), "WITHDRAWN");
    // A withdrawn offer gives the addressee the same answer as one that has already been accepted.
    // Withdrawing also frees the operator for later offers, since a pending one would block them.
    EXPECT_EQ(call(url(), "POST", "/user/external-links/offers/" + made.body.value("offer_id").toString() + "/accept", {}, s_p01).detail(),
              "Ponuda više nije na čekanju.");
    // With the cursor at 1 there is nothing older to return: the page is empty and next_before is
    // null, which tells a client to stop paging.
    const ServerAnswer page = call(url(), "GET", "/user/external-links/history?event_type=OFFERED&before=1", {}, s_00);
    EXPECT_EQ(page.body.value("events").toArray().size(), 0);
    EXPECT_TRUE(page.body.value("next_before").isNull());
}

TEST_F(CompanyServer, OperatorLinksAreWrittenOnlyByTheOwnerWithinHisLetters)
{
    // Addresses one link by user, operator and firm, always within the owner's own user, so that
    // the cases differ just in who is asking, whose link it is and what is written.
    const auto saveLink = [&](const QString& token, const QString& operId, const QJsonObject& row) {
        return call(url(), "POST", "/admin/table/save",
                    {{"db", "zuvweb"}, {"table", "nvx_olink"},
                     {"key", QJsonObject{{"user_id", ZuvServerProcess::demoUserId()}, {"oper_id", operId}, {"firm_id", firm()}}}, {"row", row}},
                    token);
    };
    // The code-list rights come back byte for byte as the workstation wrote them, in its order
    // and with members the server does not know.
    QProcess python;
    // Python's json.dumps keeps members in the order they are written, while QJsonObject sorts
    // them by name. Here "edit" comes before "delete", so a server that parsed the text and wrote
    // it out again through QJsonObject would swap the two and fail the comparison. The empty end
    // keeps a newline out of the expected text.
    python.start("python3", {"-c", "import json; print(json.dumps({'s_mag': {'active': True, 'add': False, 'edit': False, 'delete': False}, "
                                   "'s_roba': {'active': True, 'add': True, 'edit': True, 'delete': False}, 'x_novo': 1}, "
                                   "separators=(',', ':'), ensure_ascii=False), end='')"});
    // waitForFinished() also returns false when python3 could not be started. A script that starts
    // but fails prints nothing to standard output, which the check for an empty text catches.
    ASSERT_TRUE(python.waitForFinished(20000));
    const QString sifPrava = QString::fromUtf8(python.readAllStandardOutput());
    ASSERT_FALSE(sifPrava.isEmpty());
    ASSERT_EQ(saveLink(s_00, "01", {{"sif_prava", sifPrava}}).status, 200);
    QString listed;
    for (const QJsonValue& l : call(url(), "GET", "/admin/table/list?table=nvx_olink&firm_id=" + firm(), {}, s_00).body.value("rows").toArray()) {
        if (l.toObject().value("oper_id").toString() == "01")
            listed = l.toObject().value("sif_prava").toString();
    }
    EXPECT_EQ(listed, sifPrava);

    // The owner's user holds only R and F for a while.
    {
        // The letters are changed directly in the database, as setup and not as part of what is
        // tested. The block closes this second connection before the server is asked to write to
        // the same file.
        sql::Database central(s_server->centralDatabase());
        central.execute("UPDATE users SET apl = 'RFr' WHERE user_id = ?", {ZuvServerProcess::demoUserId()});
    }
    // The answer is kept and judged only after the user's letters are back, so a failed check
    // can't leave the owner with the short set for the tests that follow. Of the requested "RK", R
    // is within "RFr" and K is not, so the message names K.
    const ServerAnswer beyond = saveLink(s_00, "01", {{"apl", "RK"}});
    {
        sql::Database central(s_server->centralDatabase());
        central.execute("UPDATE users SET apl = 'RFKZrfeox' WHERE user_id = ?", {ZuvServerProcess::demoUserId()});
    }
    EXPECT_EQ(beyond.status, 403);
    EXPECT_EQ(beyond.detail(), "Operater ne može dobiti aplikaciju K koju vlasnik firme nema.");
    // The letter R is one the owner holds, so this refusal comes from the caller being operator
    // 01, even though the link he tries to write is his own.
    EXPECT_EQ(saveLink(s_01, "01", {{"apl", "R"}}).detail(), "Samo glavni operater (00) sme ovu radnju.");
}

} // namespace

namespace {

// The posting modes copied to the operator's other links land on those links, listed with what they
// held before, and only in firms of the caller's own user; a mode is A, O or N as written.
TEST_F(CompanyServer, PostingModesAreCopiedOntoTheOperatorsLinksInOwnFirmsOnly)
{
    const QString user = ZuvServerProcess::demoUserId();
    {
        sql::Database central(s_server->centralDatabase());
        // Two firms that differ in their owner alone: 00987 belongs to the demo user and 00988 to
        // the partner. Both get the same links and rights below, so if one is a target and the
        // other isn't, ownership is what decided it.
        central.execute("INSERT INTO firms(firm_id, naziv, pib, vlasnik_id) VALUES('00987', 'Vlastita druga', '', ?)", {user});
        central.execute("INSERT INTO firms(firm_id, naziv, pib, vlasnik_id) VALUES('00988', 'Tuđa firma', '', ?)",
                        {QString::fromLatin1(appserver::kDemoPartnerUserId)});
        for (const char* firmId : {"00987", "00988"}) {
            // The link of operator 00 gives the caller his own access in the firm, and the link of
            // 01 is the one the modes are copied to. can_open stands for a right outside the
            // copied modes, to show that the copy leaves it alone.
            for (const char* oper : {"00", "01"})
                central.execute("INSERT INTO firm_access(user_id, oper_id, firm_id, apl, readonly, rights) "
                                "VALUES(?, ?, ?, 'RF', 0, '{\"fin_unpost_mode\":\"N\",\"can_open\":true}')",
                                {user, QString::fromLatin1(oper), QString::fromLatin1(firmId)});
        }
    }
    const QJsonObject modes{{"fin_unpost_mode", "A"}, {"rob_unpost_mode", "O"}, {"rob_post_gl_mode", "N"}};
    // Without a snapshot the request is a preview, with one it is an apply that hands back what
    // the preview returned. An empty snapshot would quietly turn the second call into another
    // preview; the modes read from the link afterwards would reveal that.
    const auto copy = [&](const QJsonObject& rights, const QString& snapshot = {}) {
        QJsonObject body{{"user_id", user}, {"oper_id", "01"}, {"source_firm_id", firm()}, {"rights", rights},
                         {"action", snapshot.isEmpty() ? "preview" : "apply"}};
        if (!snapshot.isEmpty())
            body.insert("snapshot", snapshot);
        return call(url(), "POST", "/admin/document-rights/copy", body, s_00);
    };
    const ServerAnswer preview = copy(modes);
    ASSERT_EQ(preview.status, 200) << preview.detail().toStdString();
    QStringList firms;
    for (const QJsonValue& t : preview.body.value("targets").toArray())
        firms.append(t.toObject().value("firm_id").toString());
    EXPECT_TRUE(firms.contains("00987"));
    EXPECT_FALSE(firms.contains("00988")) << "another user's firm is no target";
    // The position in firms matches the position in targets, since the list was filled in the same
    // order. If 00987 were missing, indexOf() would give -1, at() an undefined value, and the
    // checks below would fail without a crash.
    const QJsonObject target = preview.body.value("targets").toArray().at(int(firms.indexOf("00987"))).toObject();
    EXPECT_EQ(target.value("before").toObject().value("fin_unpost_mode").toString(), "N");
    // The stored rights name only fin_unpost_mode, so a mode that was never set reads as empty,
    // not as one of A, O or N.
    EXPECT_EQ(target.value("before").toObject().value("rob_unpost_mode").toString(), "");

    ASSERT_EQ(copy(modes, preview.body.value("snapshot").toString()).status, 200);
    QJsonObject link;
    for (const QJsonValue& l : call(url(), "GET", "/admin/table/list?table=nvx_olink&firm_id=00987", {}, s_00).body.value("rows").toArray()) {
        if (l.toObject().value("oper_id").toString() == "01")
            link = l.toObject();
    }
    EXPECT_EQ(link.value("fin_unpost_mode").toString(), "A");
    EXPECT_EQ(link.value("rob_unpost_mode").toString(), "O");
    EXPECT_EQ(link.value("rob_post_gl_mode").toString(), "N");
    {
        // The stored text is read straight from the database because it shows members that the
        // table listing needn't return. The rights column must be merged with the new modes, not
        // overwritten by them.
        sql::Database central(s_server->centralDatabase());
        EXPECT_TRUE(central.scalar("SELECT rights FROM firm_access WHERE user_id = ? AND oper_id = '01' AND firm_id = '00987'", {user})
                        .contains("\"can_open\":true"))
            << "the link's other rights stay";
        // Compared as a whole string: in a firm of another user not even the formatting of the
        // rights may change.
        EXPECT_EQ(central.scalar("SELECT rights FROM firm_access WHERE user_id = ? AND oper_id = '01' AND firm_id = '00988'", {user}),
                  "{\"fin_unpost_mode\":\"N\",\"can_open\":true}");
    }

    // Modes are A, O or N as written, in the copy and in a link's save alike.
    EXPECT_EQ(copy({{"fin_unpost_mode", "a"}}).detail(), "Pravo fin_unpost_mode je A, O ili N.");
    // The same rule is checked on the ordinary save of a link, so a value that the copy refuses
    // can't get in the other way.
    const ServerAnswer saved = call(url(), "POST", "/admin/table/save",
                                    {{"db", "zuvweb"}, {"table", "nvx_olink"},
                                     {"key", QJsonObject{{"user_id", user}, {"oper_id", "01"}, {"firm_id", firm()}}},
                                     {"row", QJsonObject{{"rob_unpost_mode", "X"}}}},
                                    s_00);
    EXPECT_EQ(saved.status, 400);
    EXPECT_EQ(saved.detail(), "Pravo rob_unpost_mode je A, O ili N.");
}

} // namespace

// The partner's "00" works in the firm he was let into as one of its operators: none of the main
// operator's firm rights come with his own operator code.
TEST_F(CompanyServer, ExternalMainOperatorHasNoMainOperatorRightsInTheLinkedFirm)
{
    letThePartnerIn();
    if (HasFatalFailure())
        return;
    // The owner asks first and may edit, which gives the partner's answer something to be measured
    // against. Both requests answer 200, so the difference is in the readonly flag and not in the
    // status.
    const ServerAnswer mine = call(url(), "POST", "/rob/reports/local/editor-access?" + demoFirmQuery(), {}, s_00);
    ASSERT_EQ(mine.status, 200) << mine.detail().toStdString();
    EXPECT_FALSE(mine.body.value("readonly").toBool());
    const ServerAnswer his = call(url(), "POST", "/rob/reports/local/editor-access?" + demoFirmQuery(), {}, s_p00);
    ASSERT_EQ(his.status, 200) << his.detail().toStdString();
    EXPECT_TRUE(his.body.value("readonly").toBool());
    // His token carries the operator code 00, yet he gets the refusal meant for operators who are
    // not the main one. A check that compared the code alone, without asking whose firm it is,
    // would let him through.
    const ServerAnswer privileges = call(url(), "GET", "/fin/nalozi/privilegije?" + demoFirmQuery(), {}, s_p00);
    EXPECT_EQ(privileges.status, 403);
    EXPECT_EQ(privileges.detail(), "Samo glavni operater (00) sme ovu radnju.");
    // The same request succeeds for the owner, so the 403 above is due to the caller and not to
    // the path or the query.
    EXPECT_EQ(call(url(), "GET", "/fin/nalozi/privilegije?" + demoFirmQuery(), {}, s_00).status, 200);
}
