#include "platform/sql/sqlite_db.h"
#include "app/server/api_client.h"
#include "app/server/server_test_support.h"
#include "testing/fisk_verification_site.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <functional>

using namespace zuv::server;
using zuv::server::test::failureText;

namespace {

// Each test gets a new fixture object and so an empty m_dir, while the server, its databases and
// the page counter live on between tests.
class ToolsApiTest : public test::ServerSuite
{
protected:
    // A new client for each call, so nothing a test sees can come from state kept in an earlier
    // client.
    static ApiClient api() { return ApiClient(s_server->url()); }
    static QString year() { return QStringLiteral("2026"); }

    // Operator 01 opens the demo firm read-only while the guard lives.
    struct ReadOnlyFirm
    {
        // The right is changed straight in the server's central database, for operator 01 alone;
        // requests with s_token keep their write access.
        explicit ReadOnlyFirm(bool on = true) { set(on); }
        // Writes 0 rather than an earlier value. It also runs when a failed ASSERT leaves the
        // test, so later tests do not meet a read-only firm.
        ~ReadOnlyFirm() { set(false); }
        static void set(bool on)
        {
            zuv::sql::Database central(s_server->centralDatabase());
            central.execute(QStringLiteral("UPDATE firm_access SET readonly = ? WHERE oper_id = '01' AND firm_id = ?"),
                            {on ? 1 : 0, firm()});
        }
    };

    // Returns the full path of the new file in m_dir. The QFile is closed as the function ends, so
    // its bytes are on disk before the caller reads or uploads them.
    QString writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(m_dir.filePath(name));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        return f.fileName();
    }

    // Read from the database instead of written here, because a receipt is accepted only if its
    // buyer matches the firm's own number.
    static QString demoFirmPib()
    {
        zuv::sql::Database central(s_server->centralDatabase());
        return central.scalar(QStringLiteral("SELECT pib FROM firms WHERE firm_id = ?"), {firm()});
    }

    // A receipt as the server verifies it: the page of its link, which the stand-in site serves,
    // read, parsed and signed by the server.
    static QJsonObject verifiedReceipt(zuv::test::FiskVerificationSite& site, const QString& pfr, const QString& buyer)
    {
        // The span ids are what the server's parser looks for. The buyer is written as "10:" and
        // the number, and is later split: a stored row has id "10" and the rest as its pib. The
        // amount 1200.00 comes back as iznos.
        const QString html = QStringLiteral("<html><span id=\"invoiceNumberLabel\">%1</span><span id=\"id_kupca\">10:%2</span>"
                                            "<span id=\"fpib\">108200006</span><span id=\"fnaziv\">Agro Bačka d.o.o.</span>"
                                            "<span id=\"za_uplatu\">1200.00</span><span id=\"datum\">20260301</span>"
                                            "<span id=\"tip\">PP</span></html>")
                                 .arg(pfr, buyer);
        // Every receipt gets a page name of its own, so two receipts with the same PFR but
        // different buyers can be on the site at once.
        const QString page = QStringLiteral("alat-") + QString::number(++s_pages);
        EXPECT_TRUE(site.setPage(page, html));
        return api().fiskVerify(site.link(page), QStringLiteral("https://") + site.host() + u'/', s_token).result();
    }
    // Static, since the names must stay distinct across tests and not just within one fixture
    // object.
    static inline int s_pages = 0;

    QTemporaryDir m_dir;
};

// The full form with three parts. A shorter number such as "CD34EF56-55" is refused by the tests
// below.
const QString kPfr = QStringLiteral("AB12CD34-AB12CD34-101");

} // namespace

TEST_F(ToolsApiTest, FiscalReceiptIsStoredListedReadAndDeleted)
{
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    const QJsonObject data = verifiedReceipt(site, kPfr, demoFirmPib());
    // Checked first because the save depends on it: without a signature the server answers that
    // the data is not verified.
    ASSERT_FALSE(data.value(QStringLiteral("signature")).toString().isEmpty());
    const QJsonObject saved = api().fiskSave(data, firm(), year(), s_token).result();
    EXPECT_EQ(saved.value(QStringLiteral("pfr")).toString(), kPfr);
    const QJsonObject row = saved.value(QStringLiteral("row")).toObject();
    EXPECT_EQ(row.value(QStringLiteral("iznos")).toString(), QStringLiteral("1200.00"));
    EXPECT_EQ(row.value(QStringLiteral("pib")).toString(), demoFirmPib());
    EXPECT_EQ(row.value(QStringLiteral("id")).toString(), QStringLiteral("10"));
    EXPECT_EQ(row.value(QStringLiteral("fpib")).toString(), QStringLiteral("108200006"));
    // Its row of the shared e-invoice register: the first two PFR parts and the counter.
    const QJsonArray erac = saved.value(QStringLiteral("erac_rows")).toArray();
    ASSERT_EQ(erac.size(), 1);
    EXPECT_EQ(erac[0].toObject().value(QStringLiteral("id_parent")).toString(), QStringLiteral("AB12CD34-AB12CD34"));
    EXPECT_EQ(erac[0].toObject().value(QStringLiteral("id")).toString(), QStringLiteral("101"));
    EXPECT_EQ(saved.value(QStringLiteral("file_content")).toObject().value(QStringLiteral("type")).toString(), QStringLiteral("json"));

    // With a PFR the list narrows to that receipt; an empty one, as further down, lists the firm's
    // receipts of the year.
    const QList<QJsonObject> one = api().fiskList(firm(), kPfr, year(), s_token).result();
    ASSERT_EQ(one.size(), 1);
    EXPECT_EQ(one[0].value(QStringLiteral("firm_id")).toString(), firm());
    EXPECT_EQ(one[0].value(QStringLiteral("firm_naziv")).toString(), QStringLiteral("Demo Trgovina d.o.o."));
    EXPECT_TRUE(one[0].contains(QStringLiteral("firm_pib")));
    // The demo firm's four receipts (one kept with its XML) and this one.
    EXPECT_EQ(api().fiskList(firm(), {}, year(), s_token).result().size(), 5);

    const QJsonObject file = api().fiskFile(firm(), kPfr, year(), false, s_token).result();
    EXPECT_EQ(file.value(QStringLiteral("type")).toString(), QStringLiteral("json"));
    EXPECT_EQ(file.value(QStringLiteral("data")).toObject().value(QStringLiteral("pfr")).toString(), kPfr);
    const QJsonArray columns = api().fiskSchema(firm(), s_token).result();
    EXPECT_EQ(columns.size(), 18);
    // Both the count and the position are pinned, so a column added or moved in the server's table
    // shows up here.
    EXPECT_EQ(columns[7].toObject().value(QStringLiteral("name")).toString(), QStringLiteral("pfr"));
    const QJsonObject state = api().fiskEracState(firm(), year(), s_token).result();
    EXPECT_TRUE(state.value(QStringLiteral("complete")).isBool());
    // The receipts and their register rows are counted apart. This receipt added one to each, so
    // both stand at 5, and after the delete the register must be back at 4.
    EXPECT_EQ(state.value(QStringLiteral("fisk_rows")).toArray().size(), 5);
    EXPECT_EQ(state.value(QStringLiteral("rows")).toArray().size(), 5);
    EXPECT_TRUE(state.value(QStringLiteral("deleted")).isArray());

    // Sends the very same signed object again. The signature still holds, so the refusal comes
    // from the PFR already being stored.
    EXPECT_EQ(failureText(api().fiskSave(data, firm(), year(), s_token)),
              QStringLiteral("/fisk/save HTTP 409: Fiskalni račun ") + kPfr + QStringLiteral(" je već sačuvan u ovoj firmi."));
    // Besides testing the delete, this returns the shared server to the demo's four receipts, on
    // which the counts above rely.
    api().fiskDelete(firm(), kPfr, year(), s_token).waitForFinished();
    EXPECT_EQ(failureText(api().fiskDelete(firm(), kPfr, year(), s_token)),
              QStringLiteral("/fisk/delete HTTP 404: Fiskalni račun ") + kPfr + QStringLiteral(" ne postoji."));
    EXPECT_EQ(api().fiskEracState(firm(), year(), s_token).result().value(QStringLiteral("rows")).toArray().size(), 4);
}

TEST_F(ToolsApiTest, FiscalSaveTrustsOnlyWhatTheServerVerified)
{
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    const QString pfr = QStringLiteral("CD34EF56-CD34EF56-55");
    const QJsonObject good = verifiedReceipt(site, pfr, demoFirmPib());
    // The signature is kept and only the amount changed, so the save must notice that the two no
    // longer belong together.
    QJsonObject altered = good;
    altered.insert(QStringLiteral("za_uplatu"), QStringLiteral("1.00"));
    QJsonObject unsigned_ = good;
    unsigned_.remove(QStringLiteral("signature"));
    // Properly read and signed by the server, but for another buyer. It reaches the check of
    // ownership and gets 403, where the altered and unsigned ones stop at 400.
    const QJsonObject foreign = verifiedReceipt(site, pfr, QStringLiteral("999999999"));
    const QString unverified = QStringLiteral("/fisk/save HTTP 400: Podaci računa nisu potvrđeni na ovom serveru. Ponovo očitajte račun.");
    // The order of checks shows in the last row: an empty object has no signature either, yet the
    // missing PFR is what gets reported. A page with a two-part number ends the same way, although
    // the server itself read it.
    const struct
    {
        QJsonObject data;
        QString expected;
    } cases[] = {
        {altered, unverified},
        {unsigned_, unverified},
        {foreign, QStringLiteral("/fisk/save HTTP 403: Račun ne pripada ovoj firmi. PIB firme: ") + demoFirmPib()
                      + QStringLiteral(", ID kupca/PIB: 999999999")},
        {verifiedReceipt(site, QStringLiteral("CD34EF56-55"), demoFirmPib()), QStringLiteral("/fisk/save HTTP 400: Nedostaje broj fiskalnog računa (pfr).")},
        {{}, QStringLiteral("/fisk/save HTTP 400: Nedostaje broj fiskalnog računa (pfr).")},
    };
    // failureText gives the message of a failed call and "<no failure>" for one that succeeded, so
    // an empty string still means a failure.
    for (const auto& c : cases)
        EXPECT_EQ(failureText(api().fiskSave(c.data, firm(), year(), s_token)), c.expected);
    // None of the refused saves may leave a row behind, not even a partial one.
    EXPECT_EQ(api().fiskList(firm(), pfr, year(), s_token).result().size(), 0);
    // An operator without the receipts application neither saves nor reads them.
    EXPECT_EQ(failureText(api().fiskSave(good, firm(), year(), s_token01)), QStringLiteral("/fisk/save HTTP 403: Nemate pravo na ovu radnju."));
    EXPECT_EQ(failureText(api().fiskList(firm(), pfr, year(), s_token01)), QStringLiteral("/fisk/list HTTP 403: Nemate pravo na fiskalne račune ove firme."));
    // The untouched receipt is accepted at last, which proves that the refusals came from the
    // changes and the operator, not from the receipt.
    EXPECT_EQ(failureText(api().fiskSave(good, firm(), year(), s_token)), QStringLiteral("<no failure>"));
    api().fiskDelete(firm(), pfr, year(), s_token).waitForFinished();
}

TEST_F(ToolsApiTest, PostedFiscalReceiptIsNotDeleted)
{
    // The demo's first receipt is posted.
    EXPECT_EQ(failureText(api().fiskDelete(firm(), QStringLiteral("X7K2M9P4-X7K2M9P4-1021"), year(), s_token)),
              QStringLiteral("/fisk/delete HTTP 409: Račun je proknjižen i ne može se obrisati."));
    // Without its repeated first part the number is refused for its form, before any question of
    // whether such a receipt exists or is posted.
    EXPECT_EQ(failureText(api().fiskDelete(firm(), QStringLiteral("X7K2M9P4-1021"), year(), s_token)),
              QStringLiteral("/fisk/delete HTTP 400: Neispravan puni PFR: X7K2M9P4-1021"));
    // Read again after both refusals, because an error reply alone would not show that the row
    // survived.
    EXPECT_EQ(api().fiskList(firm(), QStringLiteral("X7K2M9P4-X7K2M9P4-1021"), year(), s_token).result().size(), 1);
}

TEST_F(ToolsApiTest, FiscalReceiptRefusals)
{
    const struct
    {
        // Held as a function so that the request is made in the loop below and not while the table
        // is being built. In the first row the data is unsigned too, yet the answer is about the
        // missing right: that check comes first.
        std::function<QString()> call;
        const char* expected;
    } cases[] = {
        {[] { return failureText(api().fiskSave({{"pfr", kPfr}}, firm(), year(), s_token01)); }, "/fisk/save HTTP 403: Nemate pravo na ovu radnju."},
        {[] { return failureText(api().fiskList(firm(), {}, year(), s_token01)); },
         "/fisk/list HTTP 403: Nemate pravo na fiskalne račune ove firme."},
        {[] { return failureText(api().fiskSave({{"pfr", "a/b"}}, firm(), year(), s_token)); },
         "/fisk/save HTTP 400: Broj fiskalnog računa nije ispravan."},
        {[] { return failureText(api().fiskSave({{"iznos", "1"}}, firm(), year(), s_token)); },
         "/fisk/save HTTP 400: Nedostaje broj fiskalnog računa (pfr)."},
        {[] { return failureText(api().fiskFile(firm(), QStringLiteral("XX"), year(), false, s_token)); },
         "/fisk/file HTTP 404: Fiskalni račun XX ne postoji."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), QString::fromUtf8(c.expected));
}

TEST_F(ToolsApiTest, FiscalListTakesOnlyACompleteAnswer)
{
    const QString incomplete = QStringLiteral("Nepotpun odgovor fiskalne sinhronizacije. Potreban je usklađen API.");
    // The client compares count with the rows it received: 3 announced and 2 sent is incomplete,
    // as is complete=false with a matching count. In the third row the count fits, but the number
    // 4 is no object, so the whole list fails instead of losing one entry.
    const struct
    {
        const char* body;
        QString expected;
    } cases[] = {
        {R"({"ok":true,"complete":true,"count":3,"rows":[{},{}]})", incomplete},
        {R"({"ok":true,"complete":false,"count":1,"rows":[{}]})", incomplete},
        {R"({"ok":true,"complete":true,"count":3,"rows":[{},{},4]})", QStringLiteral("Neispravan fiskalni zapis.")},
        {R"({"ok":true,"complete":true,"count":1,"rows":[{"PFR":"A"}]})", QStringLiteral("<no failure>")},
    };
    for (const auto& c : cases) {
        test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fisk/list"), 200, c.body);
        EXPECT_EQ(failureText(api().fiskList(firm(), {}, year(), s_token)), c.expected) << c.body;
    }
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fisk/list"), 200,
                   R"({"ok":true,"complete":true,"count":1,"rows":[{"PFR":"A"}]})");
    // The key arrives as "PFR" and is read as "pfr": the client turns the keys of the rows to
    // lower case, while the value "A" keeps its capital.
    EXPECT_EQ(api().fiskList(firm(), {}, year(), s_token).result()[0].value(QStringLiteral("pfr")).toString(), QStringLiteral("A"));
}

TEST_F(ToolsApiTest, FiscalFileIsJsonOnlyForAJsonObjectUnderAJsonType)
{
    // Both conditions must hold. An object under application/xml stays raw, and so does the array
    // [1] under application/json. The type is compared without regard to case, and the charset
    // behind it is ignored.
    const struct
    {
        const char* type;
        const char* body;
        const char* resultType;
    } cases[] = {{"application/xml", R"({"type":"x"})", "raw"},
                 {"APPLICATION/JSON; charset=utf-8", R"({"type":"json"})", "json"},
                 {"application/json", "[1]", "raw"},
                 {"text/plain", "journal", "raw"}};
    for (const auto& c : cases) {
        test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fisk/file"), 200, c.body, c.type);
        const QJsonObject r = api().fiskFile(firm(), kPfr, year(), false, s_token).result();
        EXPECT_EQ(r.value(QStringLiteral("type")).toString(), QString::fromLatin1(c.resultType)) << c.type;
        // A raw result carries the body as text in its own field, so the caller still gets the
        // content when it is not a JSON object.
        if (r.value(QStringLiteral("type")).toString() == u"raw") {
            EXPECT_EQ(r.value(QStringLiteral("raw")).toString(), QString::fromLatin1(c.body));
        }
    }
    // Status 201 is not accepted here even with ok=true. The body has neither detail nor message,
    // so the failure comes with an empty text.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/fisk/schema"), 201, R"({"ok":true,"columns":[]})");
    EXPECT_EQ(failureText(api().fiskSchema(firm(), s_token)), QString());
}

TEST_F(ToolsApiTest, ReceiptVerificationFallsBackOnlyWhenTheTaxSystemIsUnreachable)
{
    // Port 1 is the verification host for this test. A link must begin with this prefix, so the
    // http form of the same host is refused as well.
    const QString prefix = QStringLiteral("https://127.0.0.1:1/");
    // A link that is no verification link, or one of another host or over plain http: refused here.
    for (const QString& link : {QStringLiteral("  nije-link  "), QStringLiteral("https://example.invalid/v/?vl=QUJD"),
                                QStringLiteral("http://127.0.0.1:1/v/?vl=QUJD")}) {
        const QJsonObject bad = api().fiskVerify(link, prefix, s_token).result();
        // A refused link comes back as a normal result with an error field, so callers have to
        // look at that field and cannot rely on an exception.
        EXPECT_EQ(bad.value(QStringLiteral("error")).toString(), QStringLiteral("Link nije ispravan link za proveru fiskalnog računa."))
            << link.toStdString();
    }

    // The stand-in cannot reach the verification site (nothing listens on port 1) and the page
    // cannot be read here: its answer stays.
    const QString announced = zuv::test::FiskVerificationSite::announce(s_server->dataDir(), 1, QString());
    // Takes the announcement away however the test ends; otherwise the shared server would keep
    // looking for the site on port 1 in later tests.
    const auto forget = qScopeGuard([&] { QFile::remove(announced); });
    const QString unreachable = QStringLiteral("https://127.0.0.1:1/v/?vl=QUJD");
    const QJsonObject remembered = api().fiskVerify(unreachable, prefix, s_token).result();
    EXPECT_TRUE(remembered.value(QStringLiteral("error")).toString().contains(QStringLiteral("TaxCore")));

    // The site was reached and knows no such receipt. That is a final answer, returned unchanged
    // with no attempt to read the page here.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/utility/fisk/verify"), 200,
                   R"({"ok":true,"exists":false})");
    EXPECT_EQ(api().fiskVerify(unreachable, prefix, s_token).result(), (QJsonObject{{"ok", true}, {"exists", false}}));

    // Now the server's route fails and the page cannot be read from here either. Only then does
    // the call fail, with one text that covers both ways.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/utility/fisk/verify"), 502, "bad gateway");
    EXPECT_EQ(failureText(api().fiskVerify(unreachable, prefix, s_token)),
              QStringLiteral("TaxCore fiskalni račun trenutno nije moguće pročitati ni preko WEB servera ni direktno sa uređaja."));
    // Without a login neither of the server's routes answers.
    EXPECT_EQ(failureText(api().fiskVerify(unreachable, prefix, QString())),
              QStringLiteral("TaxCore fiskalni račun trenutno nije moguće pročitati ni preko WEB servera ni direktno sa uređaja."));
}

TEST_F(ToolsApiTest, UnreachableTaxSystemMakesTheClientReadThePageAndTheServerParseIt)
{
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    const QString prefix = QStringLiteral("https://") + site.host() + u'/';
    const QString link = site.link(QStringLiteral("pp-demo"));
    const QJsonObject parsed = api().fiskVerify(link, prefix, s_token).result();
    EXPECT_TRUE(parsed.value(QStringLiteral("exists")).toBool()) << QJsonDocument(parsed).toJson().toStdString();
    EXPECT_EQ(parsed.value(QStringLiteral("pfr")).toString(), QStringLiteral("AB12CD34-AB12CD34-3101"));
    EXPECT_EQ(parsed.value(QStringLiteral("za_uplatu")).toString(), QStringLiteral("2350.00"));
    // The result carries the link just as it was given, not the address of whichever side read the
    // page.
    EXPECT_EQ(parsed.value(QStringLiteral("url")).toString(), link);
    // Even when the client fetched the page, the signature is the server's, so the receipt can be
    // saved like any other.
    EXPECT_FALSE(parsed.value(QStringLiteral("signature")).toString().isEmpty());

    // A link the site does not know: its page holds no receipt.
    const QJsonObject empty = api().fiskVerify(site.link(QStringLiteral("nema-ga")), prefix, s_token).result();
    // The page could be read but holds no receipt, so this is an answer with exists=false and not
    // a failed call.
    EXPECT_FALSE(empty.value(QStringLiteral("exists")).toBool());
    EXPECT_EQ(empty.value(QStringLiteral("error")).toString(), QStringLiteral("Stranica ne sadrži podatke fiskalnog računa."));

    // A server that plays the state's site itself answers the site's own links without the page
    // being read here.
    const QString siteToken = test::login(site.server().url(), zuv::test::ZuvServerProcess::demoUserName(), s_server->demoPassword(),
                                          QStringLiteral("00"));
    const QString stateLink = QStringLiteral("https://suf.purs.gov.rs/v/?vl=pp-demo");
    const QJsonObject played = ApiClient(site.server().url()).fiskVerify(stateLink, QStringLiteral("https://suf.purs.gov.rs/"), siteToken).result();
    EXPECT_TRUE(played.value(QStringLiteral("exists")).toBool()) << QJsonDocument(played).toJson().toStdString();
    EXPECT_EQ(played.value(QStringLiteral("pfr")).toString(), QStringLiteral("AB12CD34-AB12CD34-3101"));
    EXPECT_EQ(played.value(QStringLiteral("url")).toString(), stateLink);
    EXPECT_FALSE(played.value(QStringLiteral("signature")).toString().isEmpty());

    // The site out of reach from here as well: the server's own answer is what is left.
    test::setFault(site.server().url(), QStringLiteral("GET"), QStringLiteral("/v/"), 503, "down", "text/plain", 0, 5);
    // The same link gave a receipt at the start of the test, so the planted 503 on the page is the
    // only difference.
    EXPECT_TRUE(api().fiskVerify(link, prefix, s_token).result().value(QStringLiteral("error")).toString().contains(QStringLiteral("TaxCore")));
}

// The workstation reads the page itself by the reason the server gives, never by the wording of
// its text: the same "TaxCore" text without the reason, or with English words of a time-out,
// leaves the server's answer as it is.
TEST_F(ToolsApiTest, TheClientReadsThePageItselfOnlyWhenTheServerSaysTheSiteGaveNoReply)
{
    // The site is up and knows the link, so a client that tries to read the page will succeed.
    // This makes exists a reliable sign of whether it tried.
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    const QString prefix = QStringLiteral("https://") + site.host() + u'/';
    const QString link = site.link(QStringLiteral("pp-demo"));
    struct Case
    {
        const char* answer;
        bool readHere;
    };
    // The first two texts both begin with "TaxCore sistem nije dostupan" and differ in reason:
    // only site_unreachable sends the client to the page. The third has no reason at all, and its
    // English wording must change nothing.
    const Case cases[] = {
        {R"({"ok":false,"exists":false,"error":"TaxCore sistem nije dostupan (Server nije odgovorio na vreme).","reason":"site_unreachable"})", true},
        {R"({"ok":false,"exists":false,"error":"TaxCore sistem nije dostupan (HTTP 502).","reason":"site_refused"})", false},
        {R"({"ok":false,"exists":false,"error":"TaxCore connection timed out"})", false},
    };
    for (const Case& c : cases) {
        test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/utility/fisk/verify"), 200, c.answer);
        const QJsonObject answer = api().fiskVerify(link, prefix, s_token).result();
        // Each planted answer says exists=false, so true can only come from the page that was read
        // afterwards.
        EXPECT_EQ(answer.value(QStringLiteral("exists")).toBool(), c.readHere) << c.answer;
        if (c.readHere) {
            EXPECT_EQ(answer.value(QStringLiteral("pfr")).toString(), QStringLiteral("AB12CD34-AB12CD34-3101"));
            EXPECT_FALSE(answer.value(QStringLiteral("signature")).toString().isEmpty());
        } else {
            // The whole object is compared: the answer passes through with its reason and with
            // ok=false, which on this route does not turn into a failure.
            EXPECT_EQ(answer, QJsonDocument::fromJson(c.answer).object());
        }
    }
}

TEST_F(ToolsApiTest, ReceiptEinvoiceStateIsJudgedAsAJsonPost)
{
    const struct
    {
        int status;
        const char* body;
        // The rules differ from those of the GET routes above. Status 204 counts as a failure and
        // is named with the path, while a message from the body stands alone without path or
        // status. An empty detail is kept as an empty text.
        const char* expected;
    } cases[] = {{204, "", "/fisk/erac-state HTTP 204"},
                 {500, R"({"message":"m"})", "m"},
                 {200, R"({"ok":false,"detail":""})", ""},
                 {200, R"({"ok":true,"complete":true})", "<no failure>"}};
    for (const auto& c : cases) {
        test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/fisk/erac-state"), c.status, c.body);
        EXPECT_EQ(failureText(api().fiskEracState(firm(), year(), s_token)), QString::fromUtf8(c.expected)) << c.body;
    }
}

TEST_F(ToolsApiTest, SharedDocumentsAreUploadedListedFetchedRenamedAndDeleted)
{
    const QList<QJsonObject> firms = api().containerFirms(s_token).result();
    ASSERT_FALSE(firms.isEmpty());
    EXPECT_EQ(firms[0].value(QStringLiteral("firm_id")).toString(), firm());

    // Asks the server anew on each call, so the lists taken before and after a change can be
    // compared.
    const auto names = [] {
        QStringList out;
        for (const QJsonObject& entry : api().containerList(firm(), s_token).result())
            out.append(entry.value(QStringLiteral("name")).toString());
        return out;
    };
    // The demo firm's own documents stay beside the new one, in their order.
    const QStringList demo = names();
    EXPECT_TRUE(demo.contains(QStringLiteral("Ugovor o zakupu magacina.txt"))) << demo.join(u", ").toStdString();
    EXPECT_FALSE(demo.contains(QStringLiteral("ugovor.txt")));

    const QByteArray bytes("Ugovor o zakupu\nčlan 1.\n");
    const QString path = writeFile(QStringLiteral("ugovor.txt"), bytes);
    // The size is counted in bytes: the "č" in the text takes two in UTF-8, so a count of
    // characters would come out smaller.
    EXPECT_EQ(api().containerUpload(path, firm(), s_token).result().value(QStringLiteral("size")).toInt(), bytes.size());
    // The stored name is the file name of the path, so sending the same path again collides
    // instead of replacing the first document.
    EXPECT_EQ(failureText(api().containerUpload(path, firm(), s_token)),
              QStringLiteral("/container/upload HTTP 409: Dokument ugovor.txt već postoji."));
    QStringList withUpload = names();
    // removeAll must take out exactly one entry. What remains is then compared with the earlier
    // list, which checks the order of the old documents as well.
    EXPECT_EQ(withUpload.removeAll(QStringLiteral("ugovor.txt")), 1);
    EXPECT_EQ(withUpload, demo);
    EXPECT_EQ(api().containerDownload(firm(), QStringLiteral("ugovor.txt"), s_token).result(), bytes);

    // The new name comes before the old one in the arguments. Swapping them would look for a
    // document that does not exist yet.
    api().containerRename(firm(), QStringLiteral("ugovor 2026.txt"), QStringLiteral("ugovor.txt"), s_token).waitForFinished();
    EXPECT_EQ(failureText(api().containerDownload(firm(), QStringLiteral("ugovor.txt"), s_token)),
              QStringLiteral("/container/file HTTP 404: Dokument ugovor.txt ne postoji."));
    // The refusal concerns the new name, which may not lead out of the folder. The document keeps
    // its old name, as the delete that follows relies on.
    EXPECT_EQ(failureText(api().containerRename(firm(), QStringLiteral("../x.txt"), QStringLiteral("ugovor 2026.txt"), s_token)),
              QStringLiteral("/container/rename HTTP 400: Naziv fajla nije ispravan."));
    api().containerDelete(firm(), QStringLiteral("ugovor 2026.txt"), s_token).waitForFinished();
    // Download and delete share one path, so the error text adds the word DELETE to tell them
    // apart.
    EXPECT_EQ(failureText(api().containerDelete(firm(), QStringLiteral("ugovor 2026.txt"), s_token)),
              QStringLiteral("/container/file DELETE HTTP 404: Dokument ugovor 2026.txt ne postoji."));
    // The folder is back to the demo's own documents, in the same order, for the tests that come
    // after.
    EXPECT_EQ(names(), demo);
    EXPECT_EQ(failureText(api().containerList(QStringLiteral("99999"), s_token)),
              QStringLiteral("/container/list HTTP 403: Nemate pristup firmi 99999."));
}

TEST_F(ToolsApiTest, UploadStreamsALargeFileWholeAndAMissingFileFailsBeforeSending)
{
    // The 17 extra bytes keep the length from being a multiple of the usual buffer sizes, so a
    // lost last piece would be noticed.
    QByteArray big(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    // The pattern repeats after 251 bytes, a prime, so it does not line up with blocks of a power
    // of two: a block that is skipped or sent twice changes the content. Byte 9, for example, is
    // 279 % 251 = 28.
    for (qsizetype i = 0; i < big.size(); ++i)
        big[i] = char(i * 31 % 251);
    const QString path = writeFile(QStringLiteral("skeniran ugovor.pdf"), big);
    api().containerUpload(path, firm(), s_token).waitForFinished();
    EXPECT_EQ(api().containerDownload(firm(), QStringLiteral("skeniran ugovor.pdf"), s_token).result(), big);
    api().containerDelete(firm(), QStringLiteral("skeniran ugovor.pdf"), s_token).waitForFinished();

    const QString missing = m_dir.filePath(QStringLiteral("nema.pdf"));
    // The text has no route and no HTTP status, since the file is found unreadable on this side.
    EXPECT_EQ(failureText(api().containerUpload(missing, firm(), s_token)), QStringLiteral("Fajl nije moguće pročitati: ") + missing);
}

// A document larger than anything the upload accepts, put straight into the firm's folder.
TEST_F(ToolsApiTest, ADownloadGoesToItsFileWholeAndAStoppedOneLeavesNothing)
{
    // Writing into the server's data directory goes around the upload and its size limit, while
    // the download still takes the normal route.
    const QString folder = QDir(s_server->dataDir()).filePath(QStringLiteral("container/") + firm());
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString name = QStringLiteral("arhiva skeniranih ugovora.pdf");
    // The hash is built while the file is written, so the contents can be compared later without
    // holding 60 MB twice in memory.
    QCryptographicHash sent(QCryptographicHash::Sha256);
    {
        // The inner block closes the file before the server is asked for it, so no bytes are left
        // in a buffer.
        QFile big(QDir(folder).filePath(name));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        for (int m = 0; m < 60; ++m) {
            // The term m * 7 shifts the pattern for each megabyte: the first byte is 0 in block 0,
            // 7 in block 1 and 252 % 251 = 1 in block 36. No two of the 60 blocks are equal, so a
            // swapped or repeated one changes the hash.
            for (qsizetype i = 0; i < block.size(); ++i)
                block[i] = char((i * 31 + m * 7) % 251);
            sent.addData(block);
            ASSERT_EQ(big.write(block), block.size());
        }
        sent.addData(QByteArray("kraj"));
        ASSERT_EQ(big.write("kraj"), 4);
    }
    // Runs also when an ASSERT ends the test early, so that the large file does not stay in the
    // shared server's folder and its lists.
    const auto removeBig = qScopeGuard([&] { QFile::remove(QDir(folder).filePath(name)); });
    // The four bytes are the closing "kraj": 62,914,560 + 4 = 62,914,564, so the last piece is not
    // a full block.
    constexpr qint64 kSize = 60LL * 1024 * 1024 + 4;

    QTemporaryDir target;
    const QString path = target.filePath(QStringLiteral("kopija.pdf"));
    writeFile(QStringLiteral("stara.pdf"), "stari sadržaj");
    // A short older file already lies at the target, so the download has to replace it and not
    // only create a new one.
    ASSERT_TRUE(QFile::copy(m_dir.filePath(QStringLiteral("stara.pdf")), path));
    qint64 heard = 0;
    EXPECT_EQ(api().containerDownloadToFile(firm(), name, s_token, path, {}, [&](qint64 n) { heard = n; }).result(), kSize);
    // The callback gets the running total and not the size of each piece; otherwise its last value
    // would be far below kSize.
    EXPECT_EQ(heard, kSize);
    QFile got(path);
    ASSERT_TRUE(got.open(QIODevice::ReadOnly));
    EXPECT_EQ(got.size(), kSize);
    QCryptographicHash received(QCryptographicHash::Sha256);
    ASSERT_TRUE(received.addData(&got));
    EXPECT_EQ(received.result(), sent.result());
    // Closed before the next download aims at the same path, because some systems do not let an
    // open file be replaced.
    got.close();

    // Stopped after its first megabyte: the earlier copy stays as it was and no piece is left beside it.
    const QString fresh = target.filePath(QStringLiteral("nova.pdf"));
    auto abort = std::make_shared<std::atomic_bool>(false);
    qint64 atStop = 0;
    const QString stopped = failureText(api().containerDownloadToFile(firm(), name, s_token, path, abort, [&](qint64 n) {
        // The second condition keeps the value of the first stop, even if the callback is called
        // again before the transfer has ended.
        if (n >= 1024 * 1024 && !abort->load()) {
            atStop = n;
            abort->store(true);
        }
    }));
    EXPECT_NE(stopped, QStringLiteral("<no failure>"));
    // Shows that the transfer really ended midway and not after the last byte.
    EXPECT_LT(atStop, kSize);
    EXPECT_EQ(QFileInfo(path).size(), kSize) << "the complete earlier copy is kept";
    // A new flag is needed: the old one is still raised and would end this request before it
    // received anything.
    abort = std::make_shared<std::atomic_bool>(false);
    const QString stoppedFresh = failureText(api().containerDownloadToFile(firm(), name, s_token, fresh, abort, [&](qint64 n) {
        if (n >= 1024 * 1024)
            abort->store(true);
    }));
    EXPECT_NE(stoppedFresh, QStringLiteral("<no failure>"));
    // Here the target did not exist before, so after the stop there must be no file of that name
    // at all.
    EXPECT_FALSE(QFileInfo::exists(fresh));
    // Hidden files are listed too, so a temporary file with a leading dot would also be found.
    EXPECT_EQ(QDir(target.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("kopija.pdf")});

    // A refusal is told with the server's text and writes nothing.
    EXPECT_EQ(failureText(api().containerDownloadToFile(firm(), QStringLiteral("nema.pdf"), s_token, fresh)),
              QStringLiteral("/container/file HTTP 404: Dokument nema.pdf ne postoji."));
    EXPECT_FALSE(QFileInfo::exists(fresh));
    EXPECT_EQ(failureText(api().containerDownloadToFile(QStringLiteral("99999"), name, s_token, fresh)),
              QStringLiteral("/container/file HTTP 403: Nemate pristup firmi 99999."));
    EXPECT_FALSE(QFileInfo::exists(fresh));
}

TEST_F(ToolsApiTest, TheFirmListNamesTheDocumentsStorage)
{
    const QList<QJsonObject> firms = api().containerFirms(s_token).result();
    // Without this an empty list would skip the loop and the test would pass without checking
    // anything.
    ASSERT_FALSE(firms.isEmpty());
    for (const QJsonObject& f : firms)
        EXPECT_EQ(f.value(QStringLiteral("storage_type")).toString(), QStringLiteral("WEB"));
}

TEST_F(ToolsApiTest, SharedDocumentReplyChecks)
{
    // With ok=false the server's detail is used if there is one, otherwise a fixed text. A reply
    // that is no object gets a different fixed text.
    const struct
    {
        const char* body;
        const char* expected;
    } cases[] = {{R"({"ok":false})", "Neuspešno čitanje kontejnera."},
                 {R"({"ok":false,"detail":"d"})", "d"},
                 {"[]", "Neispravan odgovor servera."}};
    for (const auto& c : cases) {
        test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/container/list"), 200, c.body);
        EXPECT_EQ(failureText(api().containerList(firm(), s_token)), QString::fromUtf8(c.expected)) << c.body;
    }
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/container/list"), 200,
                   R"({"ok":true,"rows":[{"NAME":"A.PDF"},7]})");
    // Keys become lower case and values stay as sent. The entry 7 is no object and is dropped
    // quietly, unlike in the receipt list, where one such entry fails the whole call.
    EXPECT_EQ(api().containerList(firm(), s_token).result(), (QList<QJsonObject>{QJsonObject{{"name", "A.PDF"}}}));
}

TEST_F(ToolsApiTest, DispatchColumnSettingIsSavedWithARevision)
{
    const QJsonObject before = api().getSetting(firm(), year(), s_token).result();
    // Nothing was saved before, so the value is null, yet the read succeeds and the later revision
    // is counted from this answer.
    EXPECT_TRUE(before.value(QStringLiteral("vrednost")).isNull());
    const QJsonObject columns{{"kolone", QJsonArray{"lot", "rok_trajanja"}}};
    const QJsonObject saved = api().setSetting(firm(), year(), s_token, columns).result();
    // Compared with the revision read before and not with a fixed number: each save moves it on by
    // one.
    EXPECT_EQ(saved.value(QStringLiteral("revizija")).toInt(), before.value(QStringLiteral("revizija")).toInt() + 1);
    // Read with the other operator's token, which shows that the setting belongs to the firm and
    // the year and not to whoever saved it.
    const QJsonObject after = api().getSetting(firm(), year(), s_token01).result();
    EXPECT_EQ(after.value(QStringLiteral("vrednost")).toObject(), columns);
    EXPECT_EQ(after.value(QStringLiteral("opis")).toString(), QStringLiteral("Dodatne kolone stavki eOtpremnice"));

    // This route takes only detail from the body: the message "m" is passed over for the fixed
    // text.
    const struct
    {
        const char* body;
        const char* getText;
    } cases[] = {{R"({"ok":false,"message":"m"})", "Čitanje podešavanja nije uspelo."},
                 {R"({"ok":false,"detail":"d"})", "d"},
                 {"[]", "/settings/get nije vratio JSON objekat."}};
    for (const auto& c : cases) {
        test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/settings/get"), 200, c.body);
        EXPECT_EQ(failureText(api().getSetting(firm(), year(), s_token)), QString::fromUtf8(c.getText)) << c.body;
    }
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/settings/set"), 200, R"({"ok":false})");
    // The value may be a plain number as well as an object; here it does not matter, because the
    // reply is planted.
    EXPECT_EQ(failureText(api().setSetting(firm(), year(), s_token, 1)), QStringLiteral("Snimanje podešavanja nije uspelo."));
}

TEST_F(ToolsApiTest, ReadOnlyFirmRefusesEveryWrite)
{
    const QString path = writeFile(QStringLiteral("a.txt"), "a");
    // Named, so that it lives to the end of the test. An unnamed object would be destroyed at once
    // and would open the firm for writing again.
    const ReadOnlyFirm readOnly;
    const QString refused = QStringLiteral("HTTP 403: Firma je otvorena samo za pregled.");
    // The delete and the rename name a document that this test never uploaded, and still get 403
    // instead of 404: the read-only check comes before the search for the document. The price list
    // call reports the same refusal without route and status.
    const struct
    {
        std::function<QString()> call;
        QString expected;
    } cases[] = {
        {[] { return failureText(api().setSetting(firm(), year(), s_token01, 1)); }, "/settings/set " + refused},
        {[&] { return failureText(api().containerUpload(path, firm(), s_token01)); }, "/container/upload " + refused},
        {[] { return failureText(api().containerDelete(firm(), "a.txt", s_token01)); }, "/container/file DELETE " + refused},
        {[] { return failureText(api().containerRename(firm(), "b.txt", "a.txt", s_token01)); }, "/container/rename " + refused},
        {[] { return failureText(api().cenovnikRequest("definition", firm(), year(), s_token01, {{"code", "M"}, {"data", QJsonObject{}}})); },
         QStringLiteral("Firma je otvorena samo za pregled.")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.call(), c.expected);
    // Reading stays allowed.
    EXPECT_EQ(failureText(api().getSetting(firm(), year(), s_token01)), QStringLiteral("<no failure>"));
}

TEST_F(ToolsApiTest, EffectiveMailSettingsAreTheOperatorsOwn)
{
    EXPECT_EQ(api().emailEffectiveSettings(s_token01).result().value(QStringLiteral("email")).toString(),
              QStringLiteral("magacin@example.invalid"));
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/email/effective-settings"), 500, R"({"message":"m"})");
    // This route reports the raw body of a failed reply, so the message is not taken out of its
    // JSON.
    EXPECT_EQ(failureText(api().emailEffectiveSettings(s_token)), QStringLiteral(R"({"message":"m"})"));
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/email/effective-settings"), 200, R"({"ok":false})");
    EXPECT_EQ(failureText(api().emailEffectiveSettings(s_token)), QStringLiteral("Email podešavanja nisu dostupna."));
}

TEST_F(ToolsApiTest, CompanyRegisterAnswersFoundClosedRenamedAndMissing)
{
    // One register entry is found by its tax number, its registration number or an account, with
    // or without outer spaces. The failures differ: a well-formed number that nobody has gives
    // 404, while one that is not valid gives 400. The accounts ending in 97 and 98 show this, as
    // they differ only in the last two digits.
    const struct
    {
        NbsCompanyQuery query;
        const char* naziv;   // expected name, or empty for a failure
        const char* status;  // expected register status, or the failure text
        const char* extraKey;
    } cases[] = {
        {{.pib = "108200006"}, "Agro Bačka d.o.o.", "Aktivan", "delatnost"},
        {{.maticniBroj = "21000000"}, "Agro Bačka d.o.o.", "Aktivan", "mesto"},
        {{.racun = "160-100000-97"}, "Agro Bačka d.o.o.", "Aktivan", "adresa"},
        {{.pib = " 108200006 ", .preserveSourceValues = true}, "Agro Bačka d.o.o.", "Aktivan", "pib"},
        {{.pib = "108516765"}, "Pekara Đurić preduzetnik", "Brisan iz registra", "datum_brisanja"},
        {{.pib = "109862993"}, "Poljoprivredna zadruga Sloga z.z.", "U likvidaciji", "pib"},
        {{.pib = "109071099"}, "IT Rešenja d.o.o.", "Aktivan", "prethodni_naziv"},
        {{.pib = "109999996"}, "", "/tools/nbs-company HTTP 404: Firma nije pronađena u registru NBS.", ""},
        {{.pib = "101234567"}, "", "/tools/nbs-company HTTP 400: PIB 101234567 nije ispravan.", ""},
        {{.racun = "160-100000-98"}, "", "/tools/nbs-company HTTP 400: Račun 160-100000-98 nije ispravan.", ""},
        {{.pib = "   "}, "", "/tools/nbs-company HTTP 400: Unesite PIB, matični broj ili račun banke.", ""},
    };
    for (const auto& c : cases) {
        const auto reply = api().nbsCompany(s_token, c.query);
        // An empty name marks a row that must fail; its status column then holds the expected text
        // and the checks of the company are skipped.
        if (*c.naziv == 0) {
            EXPECT_EQ(failureText(reply), QString::fromUtf8(c.status)) << c.query.pib.toStdString();
            continue;
        }
        const QJsonObject o = reply.result();
        const QJsonObject company = o.value(QStringLiteral("firma")).toObject();
        EXPECT_EQ(company.value(QStringLiteral("naziv")).toString(), QString::fromUtf8(c.naziv));
        EXPECT_EQ(company.value(QStringLiteral("status")).toString(), QString::fromUtf8(c.status));
        // Only the presence of the key is checked: fields such as the deletion date or the former
        // name belong to certain firms.
        EXPECT_TRUE(company.contains(QString::fromLatin1(c.extraKey))) << c.extraKey;
        EXPECT_FALSE(o.value(QStringLiteral("racuni")).toArray().isEmpty());
    }
    // An array in place of an object and ok=false without detail lead to two different fixed
    // texts.
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/tools/nbs-company"), 200, "[]");
    EXPECT_EQ(failureText(api().nbsCompany(s_token, {.pib = "108200006"})),
              QStringLiteral("NBS provera nije vratila ispravan odgovor."));
    test::setFault(s_server->url(), QStringLiteral("GET"), QStringLiteral("/tools/nbs-company"), 200, R"({"ok":false})");
    EXPECT_EQ(failureText(api().nbsCompany(s_token, {.pib = "108200006"})), QStringLiteral("NBS provera nije uspela."));
}

TEST_F(ToolsApiTest, AccountsCarryTheirOpeningAndClosingDates)
{
    const QJsonArray accounts = api().nbsCompany(s_token, {.pib = "108200006"}).result().value(QStringLiteral("racuni")).toArray();
    ASSERT_FALSE(accounts.isEmpty());
    for (const QJsonValue& v : accounts) {
        const QJsonObject a = v.toObject();
        // A missing or malformed date parses to an invalid QDate, so this covers both presence and
        // format.
        EXPECT_TRUE(QDate::fromString(a.value(QStringLiteral("datum_otvaranja")).toString(), Qt::ISODate).isValid());
        // An open account carries the register's blank closing date.
        EXPECT_EQ(a.value(QStringLiteral("datum_gasenja")).toString(), QStringLiteral("1901-01-01"));
    }
    // A closed account is found by its number and has its real closing date.
    const QJsonObject closed = api().nbsCompany(s_token, {.racun = "265-12345-26"}).result();
    // Guards the loop below: if the account were missing from the reply, its checks would never
    // run and the test would pass.
    bool found = false;
    for (const QJsonValue& v : closed.value(QStringLiteral("racuni")).toArray()) {
        const QJsonObject a = v.toObject();
        // The query used the short form 265-12345-26. The register returns the middle part padded
        // with zeros to 13 digits, so the comparison needs the long form.
        if (a.value(QStringLiteral("racun")).toString() != QStringLiteral("265-0000000012345-26"))
            continue;
        found = true;
        EXPECT_EQ(a.value(QStringLiteral("status")).toString(), QStringLiteral("Ugašen"));
        EXPECT_EQ(a.value(QStringLiteral("datum_otvaranja")).toString(), QStringLiteral("2010-03-01"));
        EXPECT_EQ(a.value(QStringLiteral("datum_gasenja")).toString(), QStringLiteral("2019-06-30"));
    }
    EXPECT_TRUE(found);
}

TEST_F(ToolsApiTest, EveryRegisterFirmIsFoundByItsPibItsNumberAndEachAccount)
{
    // Reads the register from the source tree through a path fixed at build time, so the expected
    // firms come from the data itself and not from a copy in this test.
    QFile file(QStringLiteral(QT_TESTCASE_SOURCEDIR "/../../appserver/resources/nbs_register.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonArray firms = QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("firms")).toArray();
    // A lower bound, so the register may grow, while an empty or unreadable file cannot let the
    // loop pass without a check.
    EXPECT_GE(firms.size(), 30);
    for (const QJsonValue& v : firms) {
        const QJsonObject firm = v.toObject();
        const QString pib = firm.value(QStringLiteral("pib")).toString();
        // One query for the tax number, one for the registration number and one more for each
        // account: a firm with three accounts is looked up five times.
        QList<NbsCompanyQuery> queries{{.pib = pib}, {.maticniBroj = firm.value(QStringLiteral("maticni_broj")).toString()}};
        for (const QJsonValue& account : firm.value(QStringLiteral("racuni")).toArray())
            queries.append({.racun = account.toObject().value(QStringLiteral("racun")).toString()});
        for (const NbsCompanyQuery& q : queries) {
            const auto reply = api().nbsCompany(s_token, q);
            EXPECT_EQ(failureText(reply), QStringLiteral("<no failure>")) << pib.toStdString();
            // Every way of asking must lead back to the same firm. An account listed under two
            // firms would fail here for one of them.
            EXPECT_EQ(reply.result().value(QStringLiteral("firma")).toObject().value(QStringLiteral("pib")).toString(), pib);
        }
    }
}

TEST_F(ToolsApiTest, PriceListReadsExactPricesAndRefusesAStaleSave)
{
    const QJsonObject read = api().cenovnikRequest("read", firm(), year(), s_token, {{"code", "M"}}).result();
    EXPECT_EQ(read.value(QStringLiteral("rows")).toArray().size(), 300);
    EXPECT_TRUE(read.value(QStringLiteral("price_permissions")).toObject().value(QStringLiteral("edit")).toBool());
    const QJsonObject first = read.value(QStringLiteral("rows")).toArray().at(0).toObject();
    const QJsonObject def = read.value(QStringLiteral("definitions")).toArray().at(1).toObject();
    // The definition is taken by position, so its code is checked before its revision is used in
    // the save.
    ASSERT_EQ(def.value(QStringLiteral("SIFRA")).toString(), QStringLiteral("M"));
    // The save carries the revisions of both the definition and the row as they were read, and the
    // key names the row. The price travels as text, so its 15 digits do not pass through a binary
    // floating-point number.
    const JsonFields save{{"code", "M"},
                          {"definition_revision", def.value(QStringLiteral("_revision"))},
                          {"revision", first.value(QStringLiteral("_revision"))},
                          {"new", false},
                          {"key", QJsonObject{{"SIFRA", first.value(QStringLiteral("SIFRA"))}}},
                          {"data", QJsonObject{{"CENA2", "1234567890123.45"}}}};
    EXPECT_EQ(failureText(api().cenovnikRequest("price", firm(), year(), s_token, save)), QStringLiteral("<no failure>"));
    // The same fields once more: the first save moved the row's revision on, so the one held here
    // is out of date and the price is not written again.
    EXPECT_EQ(failureText(api().cenovnikRequest("price", firm(), year(), s_token, save)),
              QStringLiteral("Cenu je u međuvremenu izmenio drugi korisnik. Osvežite prikaz i ponovite izmenu."));
    // Searching for the code of the changed row brings it to the front, and the price must come
    // back digit for digit.
    const QJsonObject again = api().cenovnikRequest("read", firm(), year(), s_token, {{"code", "M"}, {"search", first.value("SIFRA")}}).result();
    EXPECT_EQ(again.value(QStringLiteral("rows")).toArray().at(0).toObject().value(QStringLiteral("CENA2")).toString(),
              QStringLiteral("1234567890123.45"));
    // A field of the same name replaces the year: 1999 is no year of the firm.
    EXPECT_EQ(failureText(api().cenovnikRequest("read", firm(), year(), s_token, {{"pos_god", "1999"}})),
              QStringLiteral("Poslovna godina 1999 ne postoji za firmu 00123."));

    try {
        // The action is checked against the known ones on this side and fails with an error type
        // of its own, which carries no route or HTTP status.
        api().cenovnikRequest("delete", firm(), year(), s_token).waitForFinished();
        FAIL() << "an unknown action was sent";
    } catch (const ApiInvalidArgument& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Nepoznata radnja cenovnika"));
    }
    // A refusal in a reply with status 200 shows the server's detail, and without one the fixed
    // text of the price list.
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/cenovnik/read"), 200, R"({"ok":false,"detail":"d"})");
    EXPECT_EQ(failureText(api().cenovnikRequest("read", firm(), year(), s_token)), QStringLiteral("d"));
    test::setFault(s_server->url(), QStringLiteral("POST"), QStringLiteral("/cenovnik/read"), 200, R"({"ok":false})");
    EXPECT_EQ(failureText(api().cenovnikRequest("read", firm(), year(), s_token)), QStringLiteral("Neispravan odgovor cenovnika."));
}
