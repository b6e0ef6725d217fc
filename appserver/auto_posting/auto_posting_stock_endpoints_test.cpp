// The goods side of automatic posting against the real zuv_server: an item of a stored received
// e-invoice linked to an article of the firm (a link to another article asked about first), and
// the proposed articles created from the document's lines once.

#include "appserver/goods/rob_operations_test_fixture.h"
#include "testing/zuv_server_test_call.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

class AutoPostingStockEndpoints : public zuv::test::ZuvServerSuite
{
protected:
    static ServerAnswer post(const QString& path, QJsonObject body, const QString& token)
    {
        if (!body.contains(QStringLiteral("source")))
            body.insert(QStringLiteral("source"), QStringLiteral("SEF"));
        body.insert(QStringLiteral("eserv"), QStringLiteral("M"));
        return test::firmPost(s_server->url(), QStringLiteral("/auto-posting/") + path, body, token);
    }
    // The rows of one of the firm's code lists as the server gives them.
    static QJsonArray table(const QString& token, const QString& name)
    {
        return test::firmGet(s_server->url(), QStringLiteral("/sifarnici"), {{"table", name}}, token)
            .body.value(QStringLiteral("data"))
            .toArray();
    }
    // The links these tests make; the demo's goods supplier (partner 2) has links of its own.
    static QJsonArray links(const QString& token)
    {
        QJsonArray made;
        for (const QJsonValue& row : table(token, QStringLiteral("roba_pp")))
            if (row[QStringLiteral("sifpp")].toString().trimmed() != u"2")
                made.append(row);
        return made;
    }
    static QJsonArray goods(const QString& token) { return table(token, QStringLiteral("s_roba")); }
    static QJsonObject linkOf(const QJsonArray& rows, const QString& sellerCode)
    {
        for (const QJsonValue& row : rows) {
            if (row[QStringLiteral("sifra2")].toString().trimmed() == sellerCode)
                return row.toObject();
        }
        return {};
    }
};

} // namespace

TEST_F(AutoPostingStockEndpoints, AnItemIsLinkedOnceAndAnotherArticleOnlyWhenReplaced)
{
    const QString token = login();
    const QJsonObject first{{"invoice_id", "90030002"}, {"index", 1}, {"sifra", "1001"}, {"factor", "2"}};
    const ServerAnswer linked = post(QStringLiteral("stock/link"), first, token);
    ASSERT_EQ(linked.status, 200) << linked.detail().toStdString();
    EXPECT_FALSE(linked.body["replaced"].toBool());
    const QJsonObject stored = linkOf(links(token), QStringLiteral("A1"));
    ASSERT_FALSE(stored.isEmpty());
    EXPECT_EQ(stored["sifra"].toString().trimmed(), QStringLiteral("1001"));
    EXPECT_EQ(stored["pak"].toString(), QStringLiteral("2"));
    // The owner is the document's partner, as s_pp keeps its code.
    EXPECT_EQ(stored["sifpp"].toString().trimmed(), QStringLiteral("1"));

    // The same article again is no conflict; another one is, until the client says replace.
    EXPECT_EQ(post(QStringLiteral("stock/link"), first, token).status, 200);
    QJsonObject other = first;
    other.insert(QStringLiteral("sifra"), QStringLiteral("1002"));
    const ServerAnswer conflict = post(QStringLiteral("stock/link"), other, token);
    EXPECT_EQ(conflict.status, 409);
    EXPECT_EQ(conflict.detail(), QStringLiteral("POSTOJECA_VEZA: Stavka je već povezana sa ZUV šifrom 1001."));
    EXPECT_EQ(linkOf(links(token), QStringLiteral("A1"))["sifra"].toString().trimmed(), QStringLiteral("1001"));
    other.insert(QStringLiteral("replace"), true);
    const ServerAnswer replaced = post(QStringLiteral("stock/link"), other, token);
    ASSERT_EQ(replaced.status, 200) << replaced.detail().toStdString();
    EXPECT_TRUE(replaced.body["replaced"].toBool());
    const QJsonArray after = links(token);
    EXPECT_EQ(linkOf(after, QStringLiteral("A1"))["sifra"].toString().trimmed(), QStringLiteral("1002"));
    EXPECT_EQ(std::count_if(after.begin(), after.end(),
                            [](const QJsonValue& row) { return row[QStringLiteral("sifra2")].toString().trimmed() == u"A1"; }),
              1);
}

TEST_F(AutoPostingStockEndpoints, BadLinksAreRefusedWithTheirReason)
{
    const QString token = login();
    const struct
    {
        QJsonObject body;
        int status;
        const char* detail;
    } cases[] = {
        {{{"invoice_id", "90030002"}, {"index", 2}, {"sifra", "99999"}}, 409, "Roba 99999 ne postoji u šifarniku firme."},
        {{{"invoice_id", "90030002"}, {"index", 9}, {"sifra", "1001"}}, 400, "Stavka 9 ne postoji u dokumentu."},
        {{{"invoice_id", "90030002"}, {"index", 0}, {"sifra", "1001"}}, 400, "Neispravan redni broj stavke."},
        {{{"invoice_id", "90030002"}, {"index", 2}, {"sifra", "1001"}, {"factor", "0"}}, 400, "Faktor mora biti veći od nule."},
        {{{"invoice_id", "90030002"}, {"index", 2}, {"sifra", ""}}, 400, "Izaberite robu."},
        {{{"invoice_id", "77777777"}, {"index", 1}, {"sifra", "1001"}}, 404, "Nepoznat dokument."},
        {{{"invoice_id", "90030002"}, {"index", 2}, {"sifra", "1001"}, {"source", "BANK"}},
         400,
         "Robni predlog postoji samo za primljene e-fakture i fiskalne račune."},
    };
    for (const auto& c : cases) {
        const ServerAnswer answer = post(QStringLiteral("stock/link"), c.body, token);
        EXPECT_EQ(answer.status, c.status) << c.detail;
        EXPECT_EQ(answer.detail(), QString::fromUtf8(c.detail));
    }
    // The seller the firm has no partner for.
    const ServerAnswer unknown = post(QStringLiteral("stock/link"), {{"invoice_id", "90030004"}, {"index", 1}, {"sifra", "1001"}}, token);
    EXPECT_EQ(unknown.status, 409);
    EXPECT_TRUE(unknown.detail().startsWith(QStringLiteral("Partner ne postoji u šifarniku firme: "))) << unknown.detail().toStdString();
    // The warehouse operator has the goods application but not the e-invoices.
    const ServerAnswer warehouse = post(QStringLiteral("stock/link"), {{"invoice_id", "90030002"}, {"index", 2}, {"sifra", "1001"}},
                                        login(QStringLiteral("01")));
    EXPECT_EQ(warehouse.status, 403);
    EXPECT_TRUE(linkOf(links(token), QStringLiteral("A2")).isEmpty());
}

TEST_F(AutoPostingStockEndpoints, ProposedArticlesAreCreatedFromTheStoredLinesOnce)
{
    const QString token = login();
    const qsizetype before = goods(token).size();
    const QJsonObject request{{"invoice_id", "90030001"}, {"indexes", QJsonArray{2, 3}}};
    const ServerAnswer created = post(QStringLiteral("stock/create-goods"), request, token);
    ASSERT_EQ(created.status, 200) << created.detail().toStdString();
    const QJsonArray made = created.body["created"].toArray();
    ASSERT_EQ(made.size(), 2);
    EXPECT_EQ(made[0]["index"].toInt(), 2);
    EXPECT_EQ(made[0]["naziv"].toString(), QStringLiteral("Hleb beli 500 g"));
    const QJsonArray articles = goods(token);
    EXPECT_EQ(articles.size(), before + 2);
    const auto article = [&](const QString& code) {
        for (const QJsonValue& row : articles) {
            if (row[QStringLiteral("sifra")].toString().trimmed() == code)
                return row.toObject();
        }
        return QJsonObject();
    };
    const QJsonObject bread = article(made[0]["sifra"].toString());
    EXPECT_EQ(bread["naziv"].toString().trimmed(), QStringLiteral("Hleb beli 500 g"));
    EXPECT_EQ(bread["jm"].toString().trimmed(), QStringLiteral("H87"));
    // The line's 10 % is the demo firm's tariff 2.
    EXPECT_EQ(bread["fax"].toString().trimmed(), QStringLiteral("2"));
    EXPECT_EQ(linkOf(links(token), QStringLiteral("A2"))["sifra"].toString().trimmed(), made[0]["sifra"].toString());

    // A repeat creates none and names the articles made the first time.
    const ServerAnswer again = post(QStringLiteral("stock/create-goods"), request, token);
    ASSERT_EQ(again.status, 200) << again.detail().toStdString();
    EXPECT_TRUE(again.body["created"].toArray().isEmpty());
    ASSERT_EQ(again.body["existing"].toArray().size(), 2);
    EXPECT_EQ(again.body["existing"][1]["sifra"], made[1]["sifra"]);
    EXPECT_EQ(goods(token).size(), before + 2);

    // The warehouse operator (no e-invoices, no articles to add) makes nothing.
    const ServerAnswer refused = post(QStringLiteral("stock/create-goods"), {{"invoice_id", "90030001"}, {"indexes", QJsonArray{1}}},
                                      login(QStringLiteral("01")));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(post(QStringLiteral("stock/create-goods"), {{"invoice_id", "90030001"}, {"indexes", QJsonArray{}}}, token).status, 400);
    EXPECT_EQ(goods(token).size(), before + 2);
}

TEST_F(AutoPostingStockEndpoints, TheGoodsTablesOfALocalProposalAreTheServersWarehouseDefinitions)
{
    const ServerAnswer answer = post(QStringLiteral("stock/tables"), {}, login());
    ASSERT_EQ(answer.status, 200) << answer.detail().toStdString();
    const QJsonObject tables = answer.body["tables"].toObject();
    // The document definitions of the posting, not the list of a warehouse's document kinds.
    const QJsonArray definitions = tables["S_MAG_D"].toArray();
    ASSERT_FALSE(definitions.isEmpty());
    const auto documentDefinition = std::find_if(definitions.begin(), definitions.end(), [](const QJsonValue& row) {
        return row["TIP"].toString() == u"D" && !row["FAX"].toString().isEmpty();
    });
    EXPECT_NE(documentDefinition, definitions.end());
    EXPECT_TRUE(tables["S_PO"].isArray());
    EXPECT_TRUE(tables["S_SS"].isArray());
    // The tariffs with the validity dates and rate items of the tariff code list, dates typed.
    QStringList dated;
    for (const QJsonValue& v : tables["S_TBR"].toArray()) {
        const QJsonObject r = v.toObject();
        if (r["TIP"].toString() == u"*" || r["TIP"].toString() == u"P")
            dated << r["TIP"].toString() + u' ' + r["SIFRA"].toString().trimmed() + u' ' + r["DATUM"].toObject()["$date"].toString();
    }
    dated.sort();
    EXPECT_EQ(dated, (QStringList{"* 1 2025-01-01", "* 2 2025-01-01", "P 1 2025-01-01", "P 2 2025-01-01"}));

    // An operator without the goods application reads none of them.
    EXPECT_EQ(post(QStringLiteral("stock/tables"), {}, login(QStringLiteral("05"))).status, 403);
}

namespace {

// Each invoice on a server of its own: the tariffs are changed, and the articles made are linked
// to the supplier's codes, which both invoices share.
class AutoPostingStockTariffDates : public AutoPostingStockEndpoints
{
protected:
    static void SetUpTestSuite() { }
    static void TearDownTestSuite() { stopServer(); }
};

} // namespace

// The general rate is kept by dates: 20 % from 2025 and 10 % from 01.04.2026, while tariff 9 keeps
// 20 % without dates. A new article takes the tariff whose rate on the invoice's day is its line's:
// on 05.03.2026 the lines of 20 % and 10 % get tariffs 1 and 2; on 01.08.2026 the line of 20 %
// gets tariff 9 and the one of 10 % tariff 1, the lower of the two at 10 % then.
TEST_F(AutoPostingStockTariffDates, ANewArticleTakesTheTariffOfItsRateOnTheInvoicesDay)
{
    const struct
    {
        const char* invoice;
        const char* general;
        const char* special;
    } cases[] = {{"90030002", "1", "2"}, {"90030001", "9", "1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.invoice);
        stopServer();
        ASSERT_NO_FATAL_FAILURE(startServer());
        const QString token = login();
        ASSERT_EQ(test::addDemoTariffDate(s_server->url(), token, QStringLiteral("1"), QStringLiteral("2026-04-01"),
                                          QStringLiteral("Opšta stopa od aprila"), QStringLiteral("10.00"), QStringLiteral("2700"),
                                          QStringLiteral("4700")),
                  QString());
        // A goods tariff as older data keep it: one rate, no dates.
        test::demoYearDb(*s_server).execute(QStringLiteral("INSERT INTO s_tbr(sifra, naziv, stopa, _rev) VALUES('9', 'Opšta stopa bez datuma', "
                                                           "'20.00', 1)"));

        const ServerAnswer created = post(QStringLiteral("stock/create-goods"), {{"invoice_id", c.invoice}, {"indexes", QJsonArray{1, 2}}}, token);
        ASSERT_EQ(created.status, 200) << created.detail().toStdString();
        const QJsonArray made = created.body["created"].toArray();
        ASSERT_EQ(made.size(), 2);
        QStringList tariffs;
        for (const QJsonValue& m : made) {
            for (const QJsonValue& row : goods(token)) {
                if (row[QStringLiteral("sifra")].toString().trimmed() == m[QStringLiteral("sifra")].toString())
                    tariffs << row[QStringLiteral("fax")].toString().trimmed() + u' ' + row[QStringLiteral("porez")].toString().trimmed();
            }
        }
        EXPECT_EQ(tariffs, (QStringList{QString::fromLatin1(c.general) + QStringLiteral(" 20"), QString::fromLatin1(c.special) + QStringLiteral(" 10")}));
    }
}
