/*
 * Checks the pure rules on hand-built rights objects: opening a list, write flags per table,
 * partner codes and field limits. No server or session is involved.
 */
#include "app/local_db/sifarnik_rights.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {
// Builds a full reply in which only the sif_prava entries and can_open vary. can_delete is fixed
// at false, which lets a test show that an entry cannot raise it.
QJsonObject rights(const QJsonObject& prava, bool canOpen = true)
{
    return {{"can_open", canOpen}, {"apl", "Rr"}, {"can_add", true}, {"can_edit", true}, {"can_delete", false},
            {"sif_prava", prava}};
}
} // namespace

TEST(SifarnikRightsTest, OpeningNeedsAnActiveEntry)
{
    // One active and one inactive entry, with "s_roba" left out, cover the three outcomes for
    // entities that have a key.
    const QJsonObject r = rights({{"s_pp", QJsonObject{{"active", true}}}, {"s_kp", QJsonObject{{"active", false}}}});
    EXPECT_TRUE(SifarnikRights::canOpen(r, QStringLiteral("partneri")));
    EXPECT_FALSE(SifarnikRights::canOpen(r, QStringLiteral("konta")));
    EXPECT_FALSE(SifarnikRights::canOpen(r, QStringLiteral("roba"))) << "no entry: refused";
    EXPECT_TRUE(SifarnikRights::canOpen(r, QStringLiteral("roba_pp"))) << "no right key: always open";
    EXPECT_TRUE(SifarnikRights::canOpen(r, QStringLiteral("cenovnik")));
    // apl still contains R here, so the refusal can only come from can_open.
    EXPECT_FALSE(SifarnikRights::canOpen(rights({}, false), QStringLiteral("cenovnik")));
    EXPECT_FALSE(SifarnikRights::canOpen(rights({{"s_pp", QJsonObject{{"active", "true"}}}}), QStringLiteral("partneri")))
        << "only the boolean true counts";
}

TEST(SifarnikRightsTest, WriteRightsOfOneTable)
{
    // "s_pp" mixes its flags to show they are read one by one; "s_kp" grants every action but is
    // inactive, which must outweigh them.
    const QJsonObject r = rights({{"s_pp", QJsonObject{{"active", true}, {"add", true}, {"edit", false}, {"delete", true}}},
                                  {"s_kp", QJsonObject{{"active", false}, {"add", true}, {"edit", true}, {"delete", true}}}});
    const QJsonObject pp = SifarnikRights::forTable(r, QStringLiteral("s_pp"));
    EXPECT_TRUE(pp.value("can_add").toBool());
    EXPECT_FALSE(pp.value("can_edit").toBool());
    EXPECT_FALSE(pp.value("can_delete").toBool()) << "the general right is false";
    const QJsonObject kp = SifarnikRights::forTable(r, QStringLiteral("s_kp"));
    EXPECT_FALSE(kp.value("can_add").toBool());
    // "s_roba" has no entry, so add and edit follow the general flags, both true.
    const QJsonObject none = SifarnikRights::forTable(r, QStringLiteral("s_roba"));
    EXPECT_TRUE(none.value("can_add").toBool()) << "no entry: the general rights";
    EXPECT_TRUE(none.value("can_edit").toBool());
}

TEST(SifarnikRightsTest, PartnerCodesAndFieldLimits)
{
    // Trimming comes first: two digits remain and three spaces are put in front.
    EXPECT_EQ(SifarnikRights::normalizeCode(QStringLiteral("partneri"), QStringLiteral(" 42 ")), QStringLiteral("   42"));
    EXPECT_EQ(SifarnikRights::normalizeCode(QStringLiteral("partneri"), QStringLiteral("A1")), QStringLiteral("A1"));
    EXPECT_EQ(SifarnikRights::normalizeCode(QStringLiteral("roba"), QStringLiteral(" 7 ")), QStringLiteral(" 7 "));
    // An invalid variant gives empty text, not five spaces.
    EXPECT_EQ(SifarnikRights::normalizeCode(QStringLiteral("partneri"), QVariant()), QString());
    // "roba" has its own table without "porez", so there is no limit.
    EXPECT_FALSE(SifarnikRights::fieldLimit(QStringLiteral("roba"), QStringLiteral("porez")));
    // "partneri" has no table of its own and takes 200 from the common one.
    EXPECT_EQ(SifarnikRights::fieldLimit(QStringLiteral("partneri"), QStringLiteral("naziv")), 200);
    EXPECT_EQ(SifarnikRights::fieldLimit(QStringLiteral("konta"), QStringLiteral("sifra")), 8);
}
