// The template library and the stock options of automatic posting against the real zuv_server.

#include "testing/zuv_server_test_call.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

// The tests drive a running server through HTTP calls, so they see only status codes and JSON
// answers. The library test makes one round trip: read, append a template, save, read again, then
// try a stale revision, an incomplete template and an operator without the right to save, and
// finally put the first list back. Its steps depend on one another, because each save must name
// the revision left by the last successful one. The stock test asks first without a warehouse,
// then with the first one listed, and compares the answers.
class AutoPostingTemplateEndpoints : public zuv::test::ZuvServerOperatorsSuite
{
protected:
    static ServerAnswer call(const QString& path, QJsonObject body, const QString& token = s_token)
    {
        // Set here because the template endpoints refuse a body without a known source. The insert
        // replaces a "source" the caller may have put in the body, so the calls in this suite all
        // run as SEF.
        body.insert(QStringLiteral("source"), QStringLiteral("SEF"));
        return post(QStringLiteral("/auto-posting/") + path, body, token);
    }
};

// Builds the smallest rule set the template check accepts: one rule for each of the four document
// types, alike but for the type. The partner is filled in on purpose, so that the test can see it
// missing after the save.
QJsonArray fourRules(const char* amount = "nIzn")
{
    QJsonArray rules;
    for (const char* type : {"380", "381", "383", "386"})
        rules.append(QJsonObject{{"document_type", type}, {"destination", "F"}, {"vnal", "10"}, {"partner", "101"},
                                 {"entries", QJsonArray{QJsonObject{{"mode", "S"}, {"account", "2020"}, {"side", "D"}, {"amount", amount}}}}});
    return rules;
}

} // namespace

TEST_F(AutoPostingTemplateEndpoints, TheLibraryIsSavedWholeOverItsRevisionByWhomMaySaveIt)
{
    const ServerAnswer read = call(QStringLiteral("templates/read"), {});
    ASSERT_EQ(read.status, 200) << read.detail().toStdString();
    EXPECT_TRUE(read.body.value("can_save").toBool());
    QJsonArray templates = read.body.value("templates").toArray();
    // An expression is stored as text; the server never evaluates it.
    templates.append(QJsonObject{{"name", "Test šablon"}, {"rules", fourRules("QUIT()")}});
    const ServerAnswer saved = call(QStringLiteral("templates/save"), {{"templates", templates}, {"revision", read.body.value("revision")}});
    ASSERT_EQ(saved.status, 200) << saved.detail().toStdString();
    const ServerAnswer again = call(QStringLiteral("templates/read"), {});
    // Compared with the size of the list sent, not with a fixed number, since the library may
    // already have held templates before the test.
    ASSERT_EQ(again.body.value("templates").toArray().size(), templates.size());
    const QJsonObject last = again.body.value("templates").toArray().last().toObject();
    EXPECT_EQ(last.value("name"), "Test šablon");
    // Stored in the portable form: no partner.
    EXPECT_FALSE(last.value("rules").toArray().first().toObject().contains("partner"));
    EXPECT_EQ(last.value("rules").toArray().first()["entries"][0]["amount"], "QUIT()");

    // The revision read before is stale now.
    const ServerAnswer stale = call(QStringLiteral("templates/save"), {{"templates", templates}, {"revision", read.body.value("revision")}});
    EXPECT_EQ(stale.status, 409);
    // A template that is not four valid rules is refused with its reason.
    QJsonArray bad = again.body.value("templates").toArray();
    // Only the rule for 380 is given, so three of the four types are missing.
    bad.append(QJsonObject{{"name", "Pola"}, {"rules", QJsonArray{fourRules()[0]}}});
    const ServerAnswer refused = call(QStringLiteral("templates/save"), {{"templates", bad}, {"revision", again.body.value("revision")}});
    EXPECT_EQ(refused.status, 400);
    EXPECT_EQ(refused.detail(), QStringLiteral("Šablon Pola: Šablon mora sadržati ispravne postavke za sva četiri tipa."));
    // An operator who may not write the user's library reads it, and is refused in words.
    const ServerAnswer other = call(QStringLiteral("templates/read"), {}, s_token01);
    // The second operator may lack the letter of the source, in which case the read itself is
    // refused and there is nothing more to check.
    if (other.status == 200) {
        EXPECT_FALSE(other.body.value("can_save").toBool());
        const ServerAnswer denied = call(QStringLiteral("templates/save"), {{"templates", QJsonArray{}}, {"revision", other.body.value("revision")}},
                                         s_token01);
        EXPECT_EQ(denied.status, 403);
        EXPECT_EQ(denied.detail(), QStringLiteral("Šablone USER-a može da snima supervisor."));
    }
    // Leave the library as it was.
    const ServerAnswer restored = call(QStringLiteral("templates/save"),
                                       {{"templates", read.body.value("templates")}, {"revision", again.body.value("revision")}});
    // The save over the revision in `again` also shows that the 409, 400 and 403 answers before it
    // did not advance the revision.
    EXPECT_EQ(restored.status, 200) << restored.detail().toStdString();
}

TEST_F(AutoPostingTemplateEndpoints, StockOptionsNameTheWarehousesAndTheirDocumentKinds)
{
    const ServerAnswer all = call(QStringLiteral("stock/options"), {});
    ASSERT_EQ(all.status, 200) << all.detail().toStdString();
    const QJsonArray warehouses = all.body.value("warehouses").toArray();
    ASSERT_FALSE(warehouses.isEmpty());
    // Document kinds are answered only when the request names a warehouse.
    EXPECT_FALSE(all.body.contains("document_kinds"));
    const QString first = warehouses.first()["sifra"].toString();
    const ServerAnswer kinds = call(QStringLiteral("stock/options"), {{"warehouse", first}});
    ASSERT_EQ(kinds.status, 200) << kinds.detail().toStdString();
    ASSERT_FALSE(kinds.body.value("document_kinds").toArray().isEmpty());
    const QJsonObject kind = kinds.body.value("document_kinds").toArray().first().toObject();
    EXPECT_FALSE(kind.value("vrsta").toString().isEmpty());
    EXPECT_EQ(kind.value("sifra"), kind.value("vrsta"));
    // "****": the numbering program's warehouse, every document kind.
    const ServerAnswer cmd = call(QStringLiteral("stock/options"), {{"warehouse", "****"}});
    ASSERT_EQ(cmd.status, 200);
    EXPECT_GE(cmd.body.value("document_kinds").toArray().size(), kinds.body.value("document_kinds").toArray().size());
    EXPECT_EQ(call(QStringLiteral("stock/options"), {{"warehouse", "ZZZZ"}}).status, 404);
}
