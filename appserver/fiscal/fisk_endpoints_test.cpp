// Received fiscal receipts on zuv_server: only a page the server read itself from the verification
// site (a stand-in site of the test here) is parsed and signed, a page a workstation sends is not
// read, and a link to any other host is refused before anything is fetched or saved.

#include "auto_posting/engine/auto_posting_local_engine.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "testing/fisk_verification_site.h"
#include "testing/zuv_server_process.h"
#include "testing/zuv_server_test_call.h"

#include <gtest/gtest.h>

#include <QJsonDocument>
#include <QUrl>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

class FiskEndpoints : public zuv::test::ZuvServerSuite
{
protected:
    void SetUp() override { m_token = login(); }

    ServerAnswer verify(const QString& link)
    {
        return zuv::test::call(s_server->url(), "GET",
                               QStringLiteral("/utility/fisk/verify?url=") + QString::fromLatin1(QUrl::toPercentEncoding(link)), {}, m_token);
    }
    ServerAnswer parseHtml(const QString& link, const QString& html)
    {
        return zuv::test::call(s_server->url(), "POST", QStringLiteral("/utility/fisk/parse-html"),
                               {{"url", link}, {"html", html}, {"include_html", false}}, m_token);
    }
    ServerAnswer save(const QJsonObject& data) { return zuv::test::firmPost(s_server->url(), QStringLiteral("/fisk/save"), {{"data", data}}, m_token); }

    // A page of the firm's own buyer PIB with an invented seller and amount.
    static QString forgedPage(const QString& pfr)
    {
        return QStringLiteral("<html><span id=\"invoiceNumberLabel\">%1</span><span id=\"id_kupca\">10:101234569</span>"
                              "<span id=\"fpib\">999999999</span><span id=\"fnaziv\">Izmišljeni prodavac</span>"
                              "<span id=\"za_uplatu\">9999999.99</span><span id=\"datum\">20260301</span><span id=\"tip\">PP</span></html>")
            .arg(pfr);
    }

    QString m_token;
};

} // namespace

TEST_F(FiskEndpoints, APageTheWorkstationSendsIsNeverSigned)
{
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    const QString forgedPfr = QStringLiteral("ZZ11ZZ11-ZZ11ZZ11-77");

    // The state's site out of reach: nothing is signed, whatever page comes with the link.
    const ServerAnswer offline = parseHtml(QStringLiteral("https://suf.purs.gov.rs/v/?vl=QUJD"), forgedPage(forgedPfr));
    ASSERT_EQ(offline.status, 200);
    EXPECT_FALSE(offline.body.value("exists").toBool());
    EXPECT_TRUE(offline.body.value("signature").toString().isEmpty());
    EXPECT_TRUE(offline.body.value("error").toString().contains(QStringLiteral("TaxCore"))) << offline.body.value("error").toString().toStdString();
    // No reply came from the site at all: the workstation may read the page itself.
    EXPECT_EQ(offline.body.value("reason").toString(), QStringLiteral("site_unreachable"));

    // The site's own link with a forged page: the answer is the site's page, signed, and none of the forgery.
    const ServerAnswer read = parseHtml(site.link(QStringLiteral("pp-demo")), forgedPage(forgedPfr));
    ASSERT_EQ(read.status, 200);
    EXPECT_EQ(read.body.value("pfr").toString(), QStringLiteral("AB12CD34-AB12CD34-3101"));
    EXPECT_EQ(read.body.value("za_uplatu").toString(), QStringLiteral("2350.00"));
    EXPECT_EQ(read.body.value("fpib").toString(), QStringLiteral("108200006"));
    EXPECT_FALSE(read.body.value("signature").toString().isEmpty());

    // The forgery with the signature of a true page is refused and nothing is stored.
    QJsonObject forged = read.body;
    forged.insert("pfr", forgedPfr);
    forged.insert("broj_racuna", forgedPfr);
    forged.insert("za_uplatu", "9999999.99");
    forged.insert("fnaziv", QStringLiteral("Izmišljeni prodavac"));
    const ServerAnswer refused = save(forged);
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Podaci računa nisu potvrđeni na ovom serveru. Ponovo očitajte račun."));
    EXPECT_EQ(zuv::test::firmGet(s_server->url(), QStringLiteral("/fisk/list"), {{"pfr", forgedPfr}}, m_token).body.value("count").toInt(), 0);

    // The true page, read by the server from the site, is saved with its link.
    const ServerAnswer saved = save(read.body);
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    EXPECT_EQ(saved.body.value("row").toObject().value("iznos").toString(), QStringLiteral("2350.00"));
    EXPECT_EQ(saved.body.value("row").toObject().value("url").toString(), site.link(QStringLiteral("pp-demo")));
    EXPECT_EQ(zuv::test::firmPost(s_server->url(), QStringLiteral("/fisk/delete"), {{"pfr", "AB12CD34-AB12CD34-3101"}}, m_token).status, 200);
}

TEST_F(FiskEndpoints, ALinkToAnotherHostIsRefused)
{
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    const QString otherPort = QStringLiteral("https://127.0.0.1:") + QString::number(site.server().port() == 1 ? 2 : 1)
                              + QStringLiteral("/v/?vl=pp-demo");
    const struct
    {
        QString link;
        QString host;
    } cases[] = {
        {QStringLiteral("https://suf.purs.gov.rs.example.invalid/v/?vl=pp-demo"), QStringLiteral("suf.purs.gov.rs.example.invalid")},
        {QStringLiteral("https://suf.purs.gov.rs:8443/v/?vl=pp-demo"), QStringLiteral("suf.purs.gov.rs:8443")},
        {otherPort, QUrl(otherPort).host() + u':' + QString::number(QUrl(otherPort).port())},
    };
    for (const auto& c : cases) {
        const QString expected = QStringLiteral("Link ne vodi na sajt za proveru fiskalnih računa (") + c.host + QStringLiteral(").");
        const ServerAnswer verified = verify(c.link);
        EXPECT_EQ(verified.body.value("error").toString(), expected) << c.link.toStdString();
        EXPECT_TRUE(verified.body.value("signature").toString().isEmpty());
        const ServerAnswer parsed = parseHtml(c.link, forgedPage(QStringLiteral("ZZ11ZZ11-ZZ11ZZ11-78")));
        EXPECT_EQ(parsed.body.value("error").toString(), expected) << c.link.toStdString();
        EXPECT_TRUE(parsed.body.value("signature").toString().isEmpty());
    }
    // The site's own link is read and signed.
    const ServerAnswer own = verify(site.link(QStringLiteral("pp-demo")));
    EXPECT_TRUE(own.body.value("exists").toBool()) << QJsonDocument(own.body).toJson().toStdString();
    EXPECT_FALSE(own.body.value("signature").toString().isEmpty());
}

// A receipt saved from its link is kept as the XML its journal gives (items with their labels,
// the tax recapitulation), which the posting engine reads; a journal without labels keeps the
// verified data alone.
TEST_F(FiskEndpoints, AReceiptSavedFromItsLinkKeepsTheXmlItsJournalGives)
{
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    const QString journal = QStringLiteral(
        "============ ФИСКАЛНИ РАЧУН ============\n108200006\nAgro Bačka d.o.o.\nКаса 1\nИД купца: 10:101234569\n"
        "-------------ПРОМЕТ ПРОДАЈА-------------\nАртикли\n========================================\n"
        "Назив   Цена         Кол.         Укупно\nCement PC 20M (Ђ)\n          680,00          8      5.440,00\n"
        "Hleb & so (Е)      55,00     2     110,00\n----------------------------------------\n"
        "Укупан износ:                   5.550,00\nГотовина:                       5.550,00\n"
        "========================================\nОзнака       Име      Стопа        Порез\n"
        "Ђ           О-ПДВ   20,00%        906,67\nЕ           П-ПДВ   10,00%         10,00\n"
        "----------------------------------------\nУкупан износ пореза:              916,67\n"
        "========================================\n======== КРАЈ ФИСКАЛНОГ РАЧУНА =========");
    const QString page = QStringLiteral("<html><span id=\"invoiceNumberLabel\">CD34EF56-CD34EF56-4101</span>"
                                        "<span id=\"id_kupca\">10:101234569</span><span id=\"fpib\">108200006</span>"
                                        "<span id=\"fnaziv\">Agro Bačka d.o.o.</span><span id=\"tip\">PP</span>"
                                        "<span id=\"za_uplatu\">5550.00</span><span id=\"datum\">20260306</span>"
                                        "<span id=\"vreme\">11:00:00</span><span id=\"brojac\">4101/4101PP</span><pre id=\"journal\">")
                         + journal.toHtmlEscaped() + QStringLiteral("</pre></html>");
    ASSERT_TRUE(site.setPage(QStringLiteral("pp-journal"), page));
    // The same receipt's journal without its tax recapitulation, under another number.
    QString unlabelled = page;
    unlabelled.replace(QStringLiteral("4101"), QStringLiteral("4102"));
    const QString recap = QStringLiteral("Ознака       Име      Стопа        Порез\n").toHtmlEscaped();
    unlabelled.replace(unlabelled.indexOf(recap), unlabelled.indexOf(QStringLiteral("Укупан износ пореза")) - unlabelled.indexOf(recap), QString());
    ASSERT_TRUE(site.setPage(QStringLiteral("pp-no-recap"), unlabelled));
    const struct
    {
        const char* vl;
        const char* pfr;
        const char* type;
    } cases[] = {{"pp-journal", "CD34EF56-CD34EF56-4101", "xml"}, {"pp-no-recap", "CD34EF56-CD34EF56-4102", "json"}};
    for (const auto& c : cases) {
        const ServerAnswer read = verify(site.link(QString::fromLatin1(c.vl)));
        ASSERT_TRUE(read.body.value("exists").toBool()) << c.vl;
        const ServerAnswer saved = save(read.body);
        ASSERT_EQ(saved.status, 200) << c.vl << saved.detail().toStdString();
        const QJsonObject file = saved.body.value("file_content").toObject();
        EXPECT_EQ(file.value("type").toString(), QString::fromLatin1(c.type)) << c.vl;
        if (file.value("type").toString() == u"xml") {
            // The engine reads it against the stored row as a posting does.
            const QJsonObject row = saved.body.value("row").toObject();
            ZuvRecord fiscalRow = apMap();
            for (const char* key : {"pfr", "firm_id", "fpib", "tip", "datum", "pib", "jbkjs", "iznos"})
                fiscalRow->set(QString::fromLatin1(key), row.value(QLatin1StringView(key)).toString());
            const ZuvRecord input = apMap({{"xml_base64", QString::fromLatin1(file.value("raw").toString().toUtf8().toBase64())},
                                           {"source", "FISK"}, {"fiscal_row", ZuvValue(fiscalRow)}});
            ZuvRecord parsed;
            try {
                parsed = AutoPostingLocalEngine::parse(input);
            } catch (const AppError& e) {
                FAIL() << e.message().toStdString() << "\n" << file.value("raw").toString().toStdString();
            }
            const ZuvList lines = AutoPostingLocalEngine::maps(apGet(parsed, u"lines"));
            ASSERT_EQ(lines.size(), 2u);
            EXPECT_EQ(AutoPostingLocalEngine::s(apGet(lines[0], u"description")), QStringLiteral("Cement PC 20M"));
            EXPECT_EQ(AutoPostingLocalEngine::n(apGet(lines[0], u"tax")), ZuvNumber::parse(QStringLiteral("906.67")));
            EXPECT_EQ(AutoPostingLocalEngine::s(apGet(lines[1], u"description")), QStringLiteral("Hleb & so"));
            EXPECT_EQ(AutoPostingLocalEngine::n(apGet(lines[1], u"quantity")), ZuvNumber::fromInt(2));
            EXPECT_EQ(AutoPostingLocalEngine::n(apGet(lines[1], u"base")), ZuvNumber::fromInt(100));
        }
        EXPECT_EQ(zuv::test::firmPost(s_server->url(), QStringLiteral("/fisk/delete"), {{"pfr", QString::fromLatin1(c.pfr)}}, m_token).status,
                  200);
    }
}

// The stand-in verification pages the demo's links open carry the tax table a real page carries,
// so a receipt the firm reads by its link is kept with its XML and can be posted.
TEST_F(FiskEndpoints, EveryStandInPageOfTheFirmGivesAReceiptWithItsXml)
{
    zuv::test::FiskVerificationSite site(s_server->dataDir());
    ASSERT_TRUE(site.ok()) << site.error().toStdString();
    for (const char* vl : {"pp-demo", "pp-demo-2", "pp-demo-3", "pr-demo", "ap-demo", "pp-jbkjs", "pp-dobavljac"}) {
        const ServerAnswer read = verify(site.link(QString::fromLatin1(vl)));
        ASSERT_TRUE(read.body.value("exists").toBool()) << vl << QJsonDocument(read.body).toJson().toStdString();
        const ServerAnswer saved = save(read.body);
        ASSERT_EQ(saved.status, 200) << vl << saved.detail().toStdString();
        EXPECT_EQ(saved.body.value("file_content").toObject().value("type").toString(), QStringLiteral("xml")) << vl;
        EXPECT_EQ(zuv::test::firmPost(s_server->url(), QStringLiteral("/fisk/delete"), {{"pfr", saved.body.value("pfr")}}, m_token).status, 200)
            << vl;
    }
}
