// The list rules every code-list screen shares, worked on small rows made here.

#include "code_lists/common/goods_tariffs.h"
#include "code_lists/partner_register.h"
#include "code_lists/sifarnik_list_rules.h"

#include "app/session/app_session.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;
using namespace zuv::SifarnikListRules;

// Covers an alias, a table's own list and mixed case. Salespeople have no local table, so their
// result is empty, and the warehouse table is not among those searched in every column.
TEST(SifarnikListRules, LocalTablesOfEntitiesIgnoreCase)
{
    EXPECT_EQ(cachedTable("Partneri"), "s_pp");
    EXPECT_EQ(cachedTable("kontni_plan"), "s_kp");
    EXPECT_EQ(cachedTable("ROBA"), "s_roba");
    EXPECT_EQ(cachedTable("magacini_d"), "s_mag_d");
    EXPECT_EQ(cachedTable("komercijalisti"), "");
    EXPECT_TRUE(visibleColumnSearch("s_pp"));
    EXPECT_FALSE(visibleColumnSearch("s_mag"));
}

TEST(SifarnikListRules, RowsOrderByLowerCasedSortFieldThenByCodeAsText)
{
    // The names differ only in the case of Č, so this pair also shows that lowering reaches
    // letters outside ASCII.
    const QVariantMap ten{{"sifra", "10"}, {"naziv", "Čačak"}};
    const QVariantMap nine{{"sifra", "9"}, {"naziv", "čačak"}};
    EXPECT_LT(compareRows("sifra", ten, nine), 0); // text order: 10 before 9
    EXPECT_LT(compareRows("naziv", ten, nine), 0); // same lower-cased name: by code
    // Neither row has a code; the names alone decide, with "b" after "a".
    EXPECT_GT(compareRows("naziv", QVariantMap{{"naziv", "b"}}, QVariantMap{{"naziv", "A"}}), 0);
}

TEST(SifarnikListRules, IdentitiesAndKeysFollowTheRecordNotItsPosition)
{
    // "auto" wins although the row has a code as well.
    EXPECT_EQ(rowIdentity("roba", "", {{"auto", 7}, {"sifra", "1001"}}), "auto:7");
    // The row has no "sifpp", so the parent code is used, with its leading blanks intact. In the
    // next case the double colon is the prefix's own colon followed by the parent ":1".
    EXPECT_EQ(rowIdentity("poslovnice", "  12", {{"sifra", "1"}}), "poslovnice:  12|1");
    EXPECT_EQ(rowIdentity("roba_pp", ":1", {{"sifra", "5"}, {"sifra2", "K1"}}), "roba_pp::1|5|K1");
    EXPECT_EQ(rowIdentity("partneri", "", {{"sifra", "    3"}}), "partneri:    3");
    // The key must hold the number 7; the string "7" would not compare equal.
    EXPECT_EQ(serverKey("roba", "", {{"auto", 7}}), (QJsonObject{{"auto", 7}}));
    EXPECT_EQ(serverKey("poslovnice", "12", {{"sifra", "1"}}), (QJsonObject{{"sifpp", "12"}, {"sifra", "1"}}));
    // An empty row still yields the "sifra" key, with an empty string rather than null.
    EXPECT_EQ(serverKey("partneri", "", {}), (QJsonObject{{"sifra", ""}}));
}

TEST(SifarnikListRules, ShownTextsTrimAllButCodesAndShowTheFinishedProductFlag)
{
    // One row serves both lists, so the last check shows that the flag is translated for goods
    // alone: partners keep "d" as it is.
    const QVariantMap row{{"sifra", "  7"}, {"naziv", "  Mleko "}, {"zirorac", "d"}};
    EXPECT_EQ(displayValue("roba", row, "sifra"), "  7");
    // A goods code padded on the right to the firm's width shows without the padding in its
    // right-aligned column.
    EXPECT_EQ(displayValue("roba", QVariantMap{{"sifra", "1001         "}}, "sifra"), "1001");
    // Removing the right-hand padding applies to goods only; a partner code keeps its trailing
    // blanks.
    EXPECT_EQ(displayValue("partneri", QVariantMap{{"sifra", "1001  "}}, "sifra"), "1001  ");
    EXPECT_EQ(displayValue("roba", row, "naziv"), "Mleko");
    EXPECT_EQ(displayValue("roba", row, "zirorac"), "Da");
    EXPECT_EQ(displayValue("partneri", row, "zirorac"), "d");
}

TEST(SifarnikListRules, WarehousesAreNeverAddedOrDeletedAndFlagsMustBeTrue)
{
    // All rights are on, so a refusal below can come only from the entity.
    const QJsonObject all{{"can_add", true}, {"can_edit", true}, {"can_delete", true}, {"direct_zuv", true}};
    EXPECT_TRUE(canAdd("partneri", all));
    EXPECT_FALSE(canAdd("magacini", all));
    EXPECT_FALSE(canDelete("magacini", all));
    EXPECT_TRUE(canEdit(all));
    QJsonObject textual = all;
    // The string "true" replaces the boolean, and that alone must take the right away.
    textual.insert("direct_zuv", "true");
    EXPECT_FALSE(canEdit(textual));
}

TEST(SifarnikListRules, SortOptionsAndColumnsFollowTheListAndItsRights)
{
    // Accounts name their code column "Konto"; the other tables use "Šifra".
    EXPECT_EQ(sortOptions("s_kp", {}).first().second, "Konto");
    EXPECT_EQ(sortOptions("s_pp", {}).last().first, "pib");
    // Without the barcode right goods have just the code and the name to sort by.
    EXPECT_EQ(sortOptions("s_roba", {}).size(), 2);
    EXPECT_EQ(sortOptions("s_roba", QJsonObject{{"gsw_barkod", true}}).last().first, "matbr");
    // With the barcode column and no price the widths are 140 + 510 + 45 + 45 + 40 + 170 = 950,
    // and the 60 added below makes 1010. Changing a goods column width breaks this check.
    double width = 0;
    for (const SifarnikGridColumn& c : columns("roba", "", true))
        width += c.width;
    EXPECT_EQ(width + 60, 1010);
    // The leading ':' in the parent code picks the three-column layout, a plain partner code the
    // five-column one.
    EXPECT_EQ(columns("roba_pp", ":1").size(), 3);
    EXPECT_EQ(columns("roba_pp", "12").size(), 5);
    // This list has a local table but no grid columns, so having the one does not imply the other.
    EXPECT_TRUE(columns("magacini_d", "").isEmpty());
}

TEST(SifarnikListRules, ExportValuesAndFileNames)
{
    EXPECT_EQ(exportValue("roba", {{"zirorac", "d"}}, "zirorac"), "Da");
    EXPECT_EQ(exportValue("roba", {{"zirorac", "N "}}, "zirorac"), "Ne");
    // A flag other than D or N exports as empty, not as its raw letter.
    EXPECT_EQ(exportValue("roba", {{"zirorac", "X"}}, "zirorac"), "");
    EXPECT_EQ(exportValue("partneri", {}, "pib"), "");
    EXPECT_EQ(exportBaseName("Roba / materijal"), "Roba_materijal");
    EXPECT_EQ(exportBaseName("Poslovni partneri"), "Poslovni_partneri");
    EXPECT_TRUE(exportBaseName("Šifre").startsWith('_'));
    // No grid columns are passed in, which shows that the partner export has its own fixed set.
    // Business units, below, have none and take field and heading from the grid.
    EXPECT_EQ(exportFields("partneri", {}).size(), 18);
    EXPECT_EQ(exportFields("poslovnice", columns("poslovnice", "1")).first(), (SifarnikExportField{"sifra", "Šifra"}));
}

TEST(SifarnikListRules, CleanedErrorsLoseTheirFirstExceptionWord)
{
    // The blanks on both sides go too, including the one left behind the removed word.
    EXPECT_EQ(cleanError("  Exception: Server je pao  "), "Server je pao");
    EXPECT_EQ(cleanError("Exception: a Exception: b"), "a Exception: b");
}

// The main operator is the operator "00": the five-digit user id never matched "00", so the
// salesperson of a partner could not be changed by anyone.
TEST(SifarnikListRules, MainOperatorIsTheOperatorNotTheUser)
{
    AppSession s;
    s.userId = "10001";
    s.operId = "00";
    EXPECT_TRUE(isMainOperator(s));
    s.operId = "01";
    EXPECT_FALSE(isMainOperator(s));
    // The operator is still "01" here, so a user id of "00" must make no difference.
    s.userId = "00";
    EXPECT_FALSE(isMainOperator(s));
}

TEST(GoodsTariffs, FirstTableChoicesAndTypedCodes)
{
    // Five rows give two choices. Code 3 has the type "M" and is left out, while a type of one
    // blank does not exclude code 2. The fourth row repeats code 1 under upper-case keys, and its
    // name is the one shown. The last row has only blanks for a code and is dropped.
    const QList<QVariantMap> rows{{{"sifra", "1"}, {"naziv", "Opšta"}},
                                  {{"sifra", "2"}, {"naziv", "Posebna"}, {"tip", " "}},
                                  {{"sifra", "3"}, {"naziv", "Stopa za magacin"}, {"tip", "M"}},
                                  {{"SIFRA", "1"}, {"NAZIV", "Opšta stopa"}},
                                  {{"sifra", "  "}, {"naziv", "prazno"}}};
    const ZuvOrderedTexts choices = zuvGoodsTariffChoices(rows);
    ASSERT_EQ(choices.size(), 2);
    EXPECT_EQ(choices[0], (QPair<QString, QString>("1", "1 — Opšta stopa")));
    // A typed code may carry a leading blank or a leading zero. Code 3 exists in the rows but not
    // among the choices, so it resolves to nothing.
    EXPECT_EQ(zuvResolveTariff(choices, " 2"), "2");
    EXPECT_EQ(zuvResolveTariff(choices, "01"), "1");
    EXPECT_EQ(zuvResolveTariff(choices, "3"), std::nullopt);
    // N is stored as empty text and D in upper case.
    EXPECT_EQ(zuvGoodsGpValue(" n "), "");
    EXPECT_EQ(zuvGoodsGpValue("d"), "D");
    EXPECT_EQ(zuvGoodsUnitCode("KOM"), "H87");
    EXPECT_EQ(zuvGoodsUnitCode("xyz"), "");
}

namespace {

// Builds a reply in the shape fromReply reads: the company under "firma" and its bank accounts
// under "racuni".
QJsonObject registerReply(const QJsonObject& firma, const QJsonArray& accounts)
{
    return {{"firma", firma}, {"racuni", accounts}};
}

} // namespace

TEST(PartnerRegister, ValuesTakeTheFirstThreeAccountsAndTypedNumbersWhereTheRegisterHasNone)
{
    QJsonArray accounts;
    // Five accounts, "160-1" to "160-5", are offered so that the limit of three shows: the last
    // one kept is "160-3".
    for (int i = 1; i <= 5; ++i)
        accounts.append(QJsonObject{{"racun", QString("160-%1").arg(i)}});
    const PartnerRegisterValues v = PartnerRegister::fromReply(
        registerReply({{"naziv", "Agro"}, {"adresa", "Ulica 1"}, {"mesto", "Novi Sad"}, {"status", "Aktivan"}}, accounts),
        " 108200006 ", "");
    // The company has no tax number of its own in this reply, so the typed one is used, without
    // its blanks.
    EXPECT_EQ(v.value("pib"), "108200006");
    EXPECT_EQ(v.value("zirorac3"), "160-3");
    // Nine values are held, but the preview below prints seven lines, so not every value appears
    // there.
    EXPECT_EQ(v.values.size(), 9);
    EXPECT_TRUE(v.active);
    // Under the partner dialog's labels; the name, address and place keep their keys.
    EXPECT_EQ(PartnerRegister::preview(v), "naziv: Agro\nPIB: 108200006\nadresa: Ulica 1\nposta: Novi Sad\n1. račun banke: 160-1\n"
                                           "2. račun banke: 160-2\n3. račun banke: 160-3");
}

TEST(PartnerRegister, ClosedCompanyLeadsThePreviewWithItsStatus)
{
    // This reply has no "racuni" key at all, so reading it must not depend on the accounts being
    // present.
    const PartnerRegisterValues v =
        PartnerRegister::fromReply({{"firma", QJsonObject{{"naziv", "Cvećara"}, {"status", "Brisan iz registra"}, {"aktivan", false}}}});
    EXPECT_FALSE(v.active);
    // Takes only the first line of the preview, because the status has to come before the
    // company's data.
    EXPECT_EQ(PartnerRegister::preview(v).section('\n', 0, 0), "Status u registru: Brisan iz registra");
}

// An empty register value used to blank the partner's own value in the proposed edit.
TEST(PartnerRegister, ProposedEditKeepsWhatTheRegisterLeavesEmptyAndTheCode)
{
    // Each field stands for one case: the name is replaced, the address meets an empty register
    // value, and the phone and code are not in the reply. The tax number is missing here and must
    // be added from it.
    const QVariantMap existing{{"sifra", "    3"}, {"naziv", "Stari naziv"}, {"adresa", "Stara 5"}, {"tel", "011"}};
    const PartnerRegisterValues v =
        PartnerRegister::fromReply(registerReply({{"naziv", "Novi naziv"}, {"adresa", ""}, {"pib", "1"}}, {}));
    const QVariantMap proposed = PartnerRegister::proposedEdit(existing, v);
    EXPECT_EQ(proposed.value("naziv"), "Novi naziv");
    EXPECT_EQ(proposed.value("adresa"), "Stara 5");
    EXPECT_EQ(proposed.value("tel"), "011");
    EXPECT_EQ(proposed.value("sifra"), "    3");
    EXPECT_EQ(proposed.value("pib"), "1");
}

TEST(PartnerRegister, FillEmptyLeavesBlanksThatHoldSpacesAndWritesTrimmedValues)
{
    // Three states of a field: filled, blanks only and empty. Only the empty one may be written;
    // an address of three blanks counts as the partner's own value.
    QVariantMap partner{{"naziv", "Moj"}, {"adresa", "   "}, {"posta", ""}};
    const PartnerRegisterValues v = PartnerRegister::fromReply(
        registerReply({{"naziv", "Registar"}, {"adresa", "Ulica"}, {"mesto", "  Niš "}}, {}));
    // Changes the partner in place and returns the names of the fields it filled.
    const QStringList filled = PartnerRegister::fillEmpty(partner, v);
    EXPECT_EQ(partner.value("naziv"), "Moj");
    EXPECT_EQ(partner.value("adresa"), "   ");
    EXPECT_EQ(partner.value("posta"), "Niš");
    EXPECT_TRUE(filled.contains("posta"));
}

// The register's postal number goes before the place, once; a place without one stays as it is.
TEST(PartnerRegister, ThePlaceTakesThePostalNumberInFront)
{
    // In order: number and place are joined, a place that already starts with its number does not
    // get it twice, a place without a number stays as it is, and a number without a place stands
    // alone.
    const struct
    {
        QJsonObject firma;
        const char* posta;
    } cases[] = {{{{"mesto", "Novi Sad"}, {"postanski_broj", "21000"}}, "21000 Novi Sad"},
                 {{{"mesto", "21000 Novi Sad"}, {"postanski_broj", "21000"}}, "21000 Novi Sad"},
                 {{{"mesto", "Niš"}}, "Niš"},
                 {{{"postanski_broj", "18000"}}, "18000"}};
    // The company's JSON is printed on failure, since the cases share one check and would
    // otherwise be hard to tell apart.
    for (const auto& c : cases)
        EXPECT_EQ(PartnerRegister::fromReply(registerReply(c.firma, {})).value("posta"), QString::fromUtf8(c.posta))
            << QJsonDocument(c.firma).toJson().toStdString();
}
