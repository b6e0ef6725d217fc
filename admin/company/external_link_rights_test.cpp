// The external link's rights as "Privilegije" edits them, by tables: what a save sends and what
// it leaves out, the defaults of the code lists and the business scope per database.

#include "admin/company/external_link_rights.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

using namespace zuv::admin;

namespace {

// A failed begin() marks the test as failed but does not stop it: the caller goes on with empty
// rights. That fallback is built on each call, since value_or() takes its argument ready made, and
// empty rights with no options pass begin().
ExternalLinkRights begun(const QJsonObject& rights, const QJsonObject& options = {})
{
    QString why;
    const std::optional<ExternalLinkRights> r = ExternalLinkRights::begin(rights, options, &why);
    EXPECT_TRUE(r) << why.toStdString();
    return r.value_or(*ExternalLinkRights::begin({}, {}, nullptr));
}

TEST(ExternalLinkRights, ASaveSendsOnlyWhatDiffers)
{
    // The stored text must be in exactly the form codeListRightsText() writes; otherwise sif_prava
    // would differ in every case, also where nothing was touched.
    const ExternalLinkRights fresh = begun({{"apl", "R"}, {"komer", ""}, {"rob_dok", ""}});
    const QString written = fresh.codeListRightsText();
    const QJsonObject stored{{"apl", "R"}, {"komer", ""}, {"rob_dok", ""}, {"readonly", 0}, {"sif_prava", written}};
    const struct
    {
        const char* name;
        std::function<void(ExternalLinkRights&)> change;
        QStringList sent;
    } cases[] = {
        {"nothing touched", [](ExternalLinkRights&) {}, {}},
        {"a switch on and off again", [](ExternalLinkRights& r) { r.setFlag("readonly", true); r.setFlag("readonly", false); }, {}},
        {"a switch", [](ExternalLinkRights& r) { r.setFlag("erac_storno", true); }, {"erac_storno"}},
        {"a mode picked", [](ExternalLinkRights& r) { r.setMode("rob_unpost_mode", "O"); }, {"rob_unpost_mode"}},
        {"a code list", [](ExternalLinkRights& r) { r.setCodeList("s_kp", "active", true); }, {"sif_prava"}},
        {"a warehouse", [](ExternalLinkRights& r) { r.setInScope("00123_2026", "warehouses", "1", true); }, {"sif_prava"}},
    };
    for (const auto& c : cases) {
        ExternalLinkRights r = begun(stored);
        c.change(r);
        // The three texts are passed as stored, so they add nothing of their own; keys() comes
        // back sorted, hence the sort of the expected names.
        QStringList keys = r.changes("R", "", "").keys();
        QStringList expected = c.sent;
        expected.sort();
        EXPECT_EQ(keys, expected) << c.name;
    }
    // The texts the rights lack go as empty texts, and a missing mode shows "N" without being sent.
    const ExternalLinkRights bare = begun({{"sif_prava", written}});
    EXPECT_EQ(bare.mode("fin_unpost_mode"), "N");
    EXPECT_EQ(bare.changes("", "", "").keys(), (QStringList{"apl", "komer", "rob_dok"}));
}

TEST(ExternalLinkRights, CodeListsDefaultFromTheFlagsAndTheStoredOrderStays)
{
    // x_ostalo is no known list, and s_roba is stored with two of its four rights.
    ExternalLinkRights r = begun({{"sif_dodavanje", 1}, {"sif_izmena", 0}, {"sif_brisanje", 1},
                                  {"sif_prava", R"({"x_ostalo": [1, 2], "s_roba": {"active": true, "add": false}})"}});
    EXPECT_FALSE(r.codeList("s_kp", "active"));
    EXPECT_TRUE(r.codeList("s_mag", "active"));
    EXPECT_TRUE(r.codeList("s_mag", "add"));
    EXPECT_FALSE(r.codeList("s_mag", "edit"));
    EXPECT_TRUE(r.codeList("s_mag", "delete"));
    // The stored entry outweighs sif_dodavanje 1.
    EXPECT_FALSE(r.codeList("s_roba", "add"));
    const QString text = r.codeListRightsText();
    // The unknown member keeps the first place, s_roba follows with its missing rights written as
    // false, and s_mag comes next as the first list that was not stored.
    EXPECT_TRUE(text.startsWith(R"({"x_ostalo":[1,2],"s_roba":{"active":true,"add":false,"edit":false,"delete":false},"s_mag":)"))
        << text.toStdString();
    // No scope was stored, so an empty one is added at the end.
    EXPECT_TRUE(text.endsWith(R"("__external_scopes":{}})")) << text.toStdString();
}

TEST(ExternalLinkRights, TheScopeTakesTheEffectiveOneAndKeepsDatabasesNotOffered)
{
    // The 2024 database is stored but not offered; 2026 is offered and has its scope from the
    // effective reply.
    const QJsonObject stored{{"sif_prava", R"({"__external_scopes":{"00123_2024":{"warehouses":["9"]}}})"}};
    const QJsonObject options{
        {"scopes", QJsonObject{{"00123_2026", QJsonObject{{"warehouses", QJsonArray{"1", 2}}, {"rob_types", QJsonArray{"U"}}}}}},
        {"effective_scopes", QJsonObject{{"00123_2026", QJsonObject{{"warehouses", QJsonArray{"1"}}}}}}};
    ExternalLinkRights r = begun(stored, options);
    EXPECT_EQ(r.databases(), QStringList{"00123_2026"});
    EXPECT_EQ(r.offered("00123_2026", "warehouses"), (QStringList{"1", "2"}));
    EXPECT_TRUE(r.inScope("00123_2026", "warehouses", "1"));
    // From the effective ["1"], adding 2 and removing 1 leaves ["2"]; fin_types was absent and is
    // created by the first code put into it.
    r.setInScope("00123_2026", "warehouses", "2", true);
    r.setInScope("00123_2026", "warehouses", "1", false);
    r.setInScope("00123_2026", "fin_types", "10", true);
    // Read back from the text, since that is what a save sends.
    const QJsonObject scopes =
        QJsonDocument::fromJson(r.codeListRightsText().toUtf8()).object().value("__external_scopes").toObject();
    EXPECT_EQ(scopes.value("00123_2026").toObject().value("warehouses").toArray(), QJsonArray{"2"});
    EXPECT_EQ(scopes.value("00123_2026").toObject().value("fin_types").toArray(), QJsonArray{"10"});
    // Changing 2026 leaves the scope of 2024 as stored, although that database is not offered.
    EXPECT_EQ(scopes.value("00123_2024").toObject().value("warehouses").toArray(), QJsonArray{"9"});
    EXPECT_EQ(externalDatabaseTitle("00123_2026"), "Poslovna godina 2026");
    EXPECT_EQ(externalDatabaseTitle("00123"), "Poslovna godina 0123") << "four digits at its end";
    EXPECT_EQ(externalDatabaseTitle("baza"), "Baza bez poslovne godine");
}

TEST(ExternalLinkRights, WhatIsNoObjectStopsTheEditor)
{
    QString why;
    // Three different members each stop begin(): sif_prava holding an array, scopes that is an
    // array, and a stored scope that is an array.
    EXPECT_FALSE(ExternalLinkRights::begin({{"sif_prava", "[1]"}}, {}, &why));
    EXPECT_EQ(why, "Prava šifarnika nisu ispravna.");
    EXPECT_FALSE(ExternalLinkRights::begin({}, {{"scopes", QJsonArray{}}}, &why));
    EXPECT_FALSE(ExternalLinkRights::begin({{"sif_prava", R"({"__external_scopes":[]})"}}, {}, &why));
}

} // namespace
