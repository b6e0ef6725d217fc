/*
 * Pins the matching rules and the prerequisites report with small hand-built code lists. The first
 * three tests call the helpers directly, covering blanks, prefixes and ambiguous codes. The last
 * one runs the whole inspection on an invoice fixture, changing the same working copy step by
 * step, so its later expectations depend on the earlier settings and the order of its blocks
 * matters.
 */
#include "auto_posting/engine/auto_posting_prerequisites.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "testing/auto_posting_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

ZuvValue row(std::initializer_list<std::pair<const char*, ZuvValue>> fields)
{
    return ZuvValue(apMap(fields));
}

} // namespace

TEST(AutoPostingPrerequisitesTest, PartnerMatching)
{
    // The stored PIB has the RS prefix and the ID a trailing blank; neither may prevent the match.
    const ZuvList partners{row({{"SIFRA", "1"}, {"PIB", "RS123456789"}, {"ID", "12345 "}})};
    EXPECT_EQ(matchingPostingPartners(partners, ZuvValue("123456789:12345")).size(), 1u);
    const ZuvList other{row({{"SIFRA", "1"}, {"PIB", "RS123456789"}, {"ID", "12346"}})};
    EXPECT_TRUE(matchingPostingPartners(other, ZuvValue("123456789:12345")).empty());
    // The same row that failed on its JBKJS is found once the JBKJS is ignored, and again when the
    // key has none.
    EXPECT_EQ(matchingPostingPartners(other, ZuvValue("123456789:12345"), true).size(), 1u);
    EXPECT_EQ(matchingPostingPartners(other, ZuvValue("123456789")).size(), 1u);
    // Lower-case rows of the local database.
    EXPECT_EQ(matchingPostingPartners({row({{"pib", "123456789"}, {"jbkjs", "12345"}})}, ZuvValue("RS123456789:12345")).size(), 1u);
    // Neither row matches 12345 in full. The first has a blank ID and can take the JBKJS; the
    // second already holds 99999 and must be left out.
    const ZuvList withoutIds{row({{"SIFRA", "1"}, {"PIB", "123456789"}, {"ID", " "}}),
                             row({{"SIFRA", "2"}, {"PIB", "123456789"}, {"ID", "99999"}})};
    const ZuvList candidates = postingPartnerCompletionCandidates(withoutIds, ZuvValue("123456789:12345"));
    ASSERT_EQ(candidates.size(), 1u);
    EXPECT_EQ(textAt(candidates[0], QStringLiteral("SIFRA")), "1");
    EXPECT_TRUE(postingPartnerCompletionCandidates(withoutIds, ZuvValue("123456789")).empty());
    EXPECT_TRUE(postingCharEquals(ZuvValue("204 "), ZuvValue("204")));
    // A null value compares like an empty text, which padding makes equal to any run of blanks.
    EXPECT_TRUE(postingCharEquals(ZuvValue(), ZuvValue("   ")));
    EXPECT_FALSE(postingCharEquals(ZuvValue(" 204"), ZuvValue("204")));
}

TEST(AutoPostingPrerequisitesTest, MissingAccounts)
{
    const ZuvList chart{row({{"SIFRA", "204"}, {"NAZIV", "Kupci"}}), row({{"SIFRA", "20"}, {"NAZIV", "Potraživanja"}})};
    EXPECT_EQ(textAt(missingPostingAccount(QStringLiteral("20410"), chart), "parent"), "204");
    EXPECT_EQ(textAt(missingPostingAccount(QStringLiteral("20410"), chart), "naziv"), "Kupci");
    EXPECT_EQ(textAt(missingPostingAccount(QStringLiteral("20410"), chart), "fax"), "1");
    // " 204" and "204" both read as the digits 204, so the three-digit prefix of 2041 is
    // ambiguous. The expected parent is blank even though the single row 20 would fit at the next
    // length.
    const ZuvList twice{row({{"SIFRA", "204"}}), row({{"SIFRA", " 204"}}), row({{"SIFRA", "20"}, {"NAZIV", "x"}})};
    EXPECT_EQ(textAt(missingPostingAccount(QStringLiteral("2041"), twice), "parent"), "");
    EXPECT_EQ(textAt(missingPostingAccount(QStringLiteral("20A1"), chart), "parent"), "");
    EXPECT_EQ(textAt(missingPostingAccount(QStringLiteral("2"), chart), "parent"), "");
    // The account itself is in the chart, yet its own code cannot be its parent, so the search
    // moves on to 20.
    EXPECT_EQ(textAt(missingPostingAccount(QStringLiteral("204"), chart), "parent"), "20");
}

TEST(AutoPostingPrerequisitesTest, OrderKindProblems)
{
    const QString firm = QStringLiteral("00123");
    EXPECT_EQ(postingOrderProblem(QStringLiteral("F"), QStringLiteral(" "), {}, firm, QStringLiteral("2026")),
              QStringLiteral("Finansijska vrsta naloga nije izabrana."));
    EXPECT_EQ(postingOrderProblem(QStringLiteral("F"), QStringLiteral("20"), {QStringLiteral("20 ")}, firm, {}), std::nullopt);
    // The exact "20" decides here, although the padded comparison alone would count two matches.
    EXPECT_EQ(postingOrderProblem(QStringLiteral("F"), QStringLiteral("20"), {QStringLiteral("20"), QStringLiteral("20 ")}, firm, {}),
              std::nullopt);
    // Neither code is exactly "20" and both equal it after padding, so the answer is the ambiguity
    // message, with firm and year added.
    EXPECT_EQ(postingOrderProblem(QStringLiteral("R"), QStringLiteral("20"), {QStringLiteral("20 "), QStringLiteral("20  ")}, firm,
                                  QStringLiteral("2026")),
              QStringLiteral("Robna vrsta naloga 20 nije jednoznačna u šifarniku (firma 00123, godina 2026)."));
    EXPECT_EQ(postingOrderProblem(QStringLiteral("F"), QStringLiteral("20"), {}, {}, {}),
              QStringLiteral("Finansijska vrsta naloga 20 ne postoji u šifarniku izabrane firme i godine."));
}

TEST(AutoPostingPrerequisitesTest, Report)
{
    ZuvRecord copy = xmlInput(fixtureBytes(QStringLiteral("invoice_380.xml")));
    // The entries cover each path of the account check: 5400 is in the chart, 43501 is missing and
    // occurs twice, and the number 7 is not text.
    auto schema = [](const char* destination) {
        return row({{"partner", "101234567:22222"}, {"document_type", "380"}, {"destination", destination},
                    {"entries", apList({row({{"account", "5400"}}), row({{"account", "43501"}}), row({{"account", "43501"}}),
                                        row({{"account", 7}})})}});
    };
    copy->set(QStringLiteral("rules"), apList({schema("F")}));
    // One partner row carries the identity in ID and the other in JBKJS. Both match, which has to
    // produce the partner error.
    copy->set(QStringLiteral("tables"),
              ZuvValue(apMap({{"S_KP", apList({row({{"SIFRA", "5400"}}), row({{"SIFRA", "435"}, {"NAZIV", "Dobavljači"}})})},
                              {"S_PP", apList({row({{"SIFRA", "1"}, {"PIB", "101234567"}, {"ID", "22222"}}),
                                               row({{"SIFRA", "2"}, {"PIB", "101234567"}, {"JBKJS", "22222"}})})}})));
    ZuvRecord report = inspectPostingPrerequisites(copy);
    // The repeated 43501 appears once and takes its name from the prefix 435; the next slot must
    // be empty.
    EXPECT_EQ(textAt(report, "accounts/0/sifra"), "43501");
    EXPECT_EQ(textAt(report, "accounts/0/naziv"), "Dobavljači");
    EXPECT_EQ(textAt(report, "accounts/1"), "<none>");
    EXPECT_EQ(textAt(report, "partners/0"), "<none>");
    EXPECT_EQ(textAt(report, "partner_matches/1/SIFRA"), "2");
    EXPECT_EQ(textAt(report, "partner_error"), "Više partnera ima PIB/JBKJS 101234567:22222. Razrešite poklapanje u S_PP.");
    EXPECT_EQ(textAt(report, "ask_add_partner"), "true");

    // With a destination other than F the accounts are not checked, so 43501 is no longer reported
    // although the chart still lacks it.
    copy->set(QStringLiteral("rules"), apList({schema("R")}));
    copy->set(QStringLiteral("source"), QStringLiteral("OUT"));
    // The false value has effect only together with the source OUT set just above.
    copy->set(QStringLiteral("stock_settings"), ZuvValue(apMap({{"ask_add_partner", false}})));
    // Emptying S_PP forces a proposed partner, whose name and VAT mark must come from the parsed
    // invoice.
    apGet(copy, u"tables").record()->set(QStringLiteral("S_PP"), apList());
    copy->set(QStringLiteral("_parsed"), ZuvValue(AutoPostingLocalEngine::parse(xmlInput(fixtureBytes(QStringLiteral("invoice_380.xml"))))));
    report = inspectPostingPrerequisites(copy);
    EXPECT_EQ(textAt(report, "accounts/0"), "<none>");
    EXPECT_EQ(textAt(report, "partners/0/pib"), "101234567");
    EXPECT_EQ(textAt(report, "partners/0/id"), "22222");
    EXPECT_EQ(textAt(report, "partners/0/naziv"), "Dobavljač d.o.o. Beograd");
    EXPECT_EQ(textAt(report, "partners/0/pdv"), "D");
    EXPECT_EQ(textAt(report, "ask_add_partner"), "false");

    // Two identical schemas must be refused rather than the first one taken, and the exception has
    // to say that this is not the no-match case.
    copy->set(QStringLiteral("rules"), apList({schema("F"), schema("F")}));
    try {
        inspectPostingPrerequisites(copy);
        ADD_FAILURE() << "two schemas";
    } catch (const AutoPostingSchemaSelectionError& e) {
        EXPECT_FALSE(e.noMatch());
        EXPECT_EQ(e.message(), QStringLiteral("Više šema knjiženja za 101234567:22222 / 380."));
    }
}
