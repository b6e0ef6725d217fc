/*
 * Runs the POPDV rules through RobKontiranjeEngine on a small fixture: one document, one item and
 * three ledger lines, with the rule file given as text. Each test builds a Popdv, may change the
 * header, calls apply and compares the lines' positions and texts or the queued document updates.
 * Rules must be read before they are applied, which the fixture's apply does in that order; the
 * error tests call the two steps apart to show which one throws.
 */
#include "goods/posting/posting_test_support.h"
#include "goods/posting/rob_kontiranje_engine.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::posting_test;

namespace {

// The position starts as "x", so a test can tell a line that was cleared ("") from one that was
// never touched ("x").
ZuvRecord line(const char* account, int debit, int credit, const char* text = "")
{
    return zuvNewRecord({{"KONTO", QString::fromLatin1(account)},
                         {"SUBANAL", QString()},
                         {"SIFOJ", QStringLiteral("01")},
                         {"DUG", debit},
                         {"POT", credit},
                         {"BRDOK", QStringLiteral("U-01/1")},
                         {"DATUM", QDate(2024, 5, 10)},
                         {"VK", QString::fromLatin1(text)},
                         {"POPDV_STAV", QStringLiteral("x")}});
}

struct Popdv
{
    // A null rules pointer leaves the source out altogether, which is the case of a firm without
    // the file. The globals are one JSON object, placed in the FGLOBAL table.
    explicit Popdv(const char* rules, const char* globals = R"({"ID": "*"})")
    {
        RobKontiranjeEngine::Options options;
        if (rules)
            options.sources.insert("SYS/POPDV_RD.INI", QString::fromUtf8(rules));
        // FAX "T020 opšta" is cut to T020, whose only STOPA is 20, so the general rate comes out
        // as 20.
        engine = std::make_unique<RobKontiranjeEngine>(
            tables((QByteArray(R"({"FGLOBAL": [)") + globals + R"(], "S_ROBA": [{"SIFRA": "A1", "FAX": "T020 opšta"}],
                "S_TBR": [{"TIP": "*", "SIFRA": "T020", "SIFOJ": "    ", "DATUM": {"$date": "2024-01-01"}},
                          {"TIP": "P", "SIFRA": "T020", "SIFOJ": "    ", "DATUM": {"$date": "2024-01-01"}, "RBR": 1,
                           "STOPA": 20}]})")
                       .constData()),
            false, options);
        engine->doc = zuvNewRecord({{"VRSTA", QStringLiteral("U")},
                                    {"SIFOJ", QStringLiteral("01")},
                                    {"BROJ", QStringLiteral("1")},
                                    {"DATUM", QDate(2024, 5, 10)},
                                    {"VK", QString()},
                                    {"POPDV_STAV", QString()}});
        // TBR differs from the article's general code, so a rate of 20 shows that the look-up used
        // T020 and not T10.
        engine->item = zuvNewRecord({{"SIFRA", QStringLiteral("A1")}, {"TBR", QStringLiteral("T10")}});
        // One debit and two credits on accounts with different prefixes; the first has no text, so
        // a changed description stands out.
        engine->entries = {line("1000", 5, 0), line("2700", 0, 1, "ulaz"), line("4350", 0, 4, "dob")};
    }

    QStringList positions() const
    {
        QStringList out;
        for (const ZuvRecord& l : engine->entries)
            out << RobKontiranjeEngine::s(*l->find(u"POPDV_STAV"));
        return out;
    }

    QStringList texts() const
    {
        QStringList out;
        for (const ZuvRecord& l : engine->entries)
            out << RobKontiranjeEngine::s(*l->find(u"VK"));
        return out;
    }

    void apply(int start = 0)
    {
        engine->readPopdvRules();
        engine->applyPopdv(start);
    }

    std::unique_ptr<RobKontiranjeEngine> engine;
};

} // namespace

TEST(PopdvRecordsTest, WithoutRuleFileTheHeaderPositionGoesToEveryLine)
{
    Popdv p(nullptr);
    p.apply();
    EXPECT_TRUE(p.engine->popdvRules().empty());
    EXPECT_EQ(p.positions(), (QStringList{"", "", ""}));

    // A position in the header is copied to the lines, and as nothing was chosen, no update is
    // queued.
    Popdv given(nullptr);
    given.engine->doc->set("POPDV_STAV", QStringLiteral("8.1"));
    given.apply();
    EXPECT_EQ(given.positions(), (QStringList{"8.1", "8.1", "8.1"}));
    EXPECT_TRUE(given.engine->documentUpdates.empty());
}

TEST(PopdvRecordsTest, TheLastRuleThatHoldsChoosesAndUpdatesTheDocument)
{
    // Three of the five lines are rules: the comment and the line starting with "nije" are
    // skipped, while blanks before "=" and a CRLF ending are accepted. The first two rules hold
    // and '7' does not, so the later '8.1' wins over '3.2'.
    Popdv p("; pravila\n=  {'3.2', 'VRSTA == \"U\"'}\r\n\t={'8.1', '.T.'}\nnije = {'9', '.T.'}\n={'7', '.F.'}\n");
    p.apply();
    ASSERT_EQ(p.engine->popdvRules().size(), 3u);
    EXPECT_EQ(p.positions(), (QStringList{"8.1", "8.1", "8.1"}));
    EXPECT_EQ(RobKontiranjeEngine::s(*p.engine->doc->find(u"POPDV_STAV")), QStringLiteral("8.1"));
    ASSERT_EQ(p.engine->documentUpdates.size(), 1u);
    EXPECT_EQ(RobKontiranjeEngine::s(*p.engine->documentUpdates[0]->find(u"POPDV_STAV")), QStringLiteral("8.1"));
    EXPECT_EQ(RobKontiranjeEngine::s(*p.engine->documentUpdates[0]->find(u"BROJ")), QStringLiteral("1"));
    EXPECT_EQ(p.engine->rt().context().get("CPOPDV_STAV"), ZuvValue("8.1"));
}

TEST(PopdvRecordsTest, RulesSeeTheDocumentItsLinesAndTheGeneralTariff)
{
    // The second line is 2700 with credit 1, hence side "P" and amount 1. The rate is visible both
    // as the number 20 and as the text "20".
    Popdv p("={'3.2', '_PST_ == 20 .AND. _CPST_ == \"20\" .AND. LEN(AK_GLK) == 3 .AND. AK_GLK[2][5] == \"P\" "
            ".AND. AK_GLK[2][4] == 1 .AND. SIFOJ == \"01\"'}\n");
    p.apply();
    EXPECT_EQ(p.positions(), (QStringList{"3.2", "3.2", "3.2"}));
    // The item's own tariff was only lent to the look-up.
    EXPECT_EQ(RobKontiranjeEngine::s(*p.engine->item->find(u"TBR")), QStringLiteral("T10"));
}

TEST(PopdvRecordsTest, AccountPrefixesRestrictTheLinesAndPrefixTheirText)
{
    // Only 2700 begins with 27, so it alone gets the position and the prefix: "ulaz" becomes
    // "POPDV 3.2: ulaz".
    Popdv p("={'3.2', '.T.', '27', '.T.', '\"POPDV 3.2:\"'}\n");
    p.apply();
    EXPECT_EQ(p.positions(), (QStringList{"", "3.2", ""}));
    EXPECT_EQ(p.texts(), (QStringList{"", "POPDV 3.2: ulaz", "dob"}));

    Popdv list("={'3.2', '.T.', {'10', '43'}}\n");
    list.apply();
    EXPECT_EQ(list.positions(), (QStringList{"3.2", "", "3.2"}));

    // An empty list matches no account, yet the document itself still receives the position.
    Popdv none("={'3.2', '.T.', {}}\n");
    none.apply();
    EXPECT_EQ(none.positions(), (QStringList{"", "", ""}));
    EXPECT_EQ(RobKontiranjeEngine::s(*none.engine->doc->find(u"POPDV_STAV")), QStringLiteral("3.2"));
}

TEST(PopdvRecordsTest, HeaderTextOrPositionKeepsItsOwn)
{
    // The header has a text of its own, so the description rule holds but 2700 keeps "ulaz".
    Popdv text("={'3.2', '.T.', '27', '.T.', '\"POPDV\"'}\n");
    text.engine->doc->set("VK", QStringLiteral("Ulaz robe"));
    text.apply();
    EXPECT_EQ(text.texts(), (QStringList{"", "ulaz", "dob"}));

    // A header with a position: no rule chooses, the first rule of that position restricts.
    Popdv given("={'8.1', '.T.', '10'}\n={'3.2', '.T.', '43'}\n={'3.2', '.T.', '27'}\n");
    given.engine->doc->set("POPDV_STAV", QStringLiteral("3.2"));
    // The first rule for 3.2 limits the position to 43, so 4350 gets it. The later one for 27 is
    // not reached, and the 8.1 rule belongs to another position.
    given.apply();
    EXPECT_EQ(given.positions(), (QStringList{"", "", "3.2"}));
    EXPECT_TRUE(given.engine->documentUpdates.empty());
}

TEST(PopdvRecordsTest, FirmSwitchClearsLinePositionsButTheDocumentIsStillUpdated)
{
    // The switch acts on the lines only, so the update for the document is still expected.
    Popdv p("={'3.2', '.T.'}\n", R"({"ID": "*", "NO_R_POPDV": "D"})");
    p.apply();
    EXPECT_EQ(p.positions(), (QStringList{"", "", ""}));
    ASSERT_EQ(p.engine->documentUpdates.size(), 1u);
}

TEST(PopdvRecordsTest, OnlyTheDocumentsOwnLinesAreTouched)
{
    Popdv p("={'3.2', '.T.'}\n");
    p.apply(2);
    EXPECT_EQ(p.positions(), (QStringList{"x", "x", "3.2"}));
    Popdv empty("={'3.2', '.T.'}\n");
    // Three equals the number of lines, so apply returns before it chooses a position, and the
    // document has no update.
    empty.apply(3);
    EXPECT_EQ(empty.positions(), (QStringList{"x", "x", "x"}));
    EXPECT_TRUE(empty.engine->documentUpdates.empty());
}

TEST(PopdvRecordsTest, RuleFileErrors)
{
    // In turn: no array, no condition, four elements, a position that is a number, and a condition
    // written as a logical value instead of text.
    for (const char* rules : {"='3.2'\n", "={'3.2'}\n", "={'3.2', '.T.', '27', '.T.'}\n", "={1, '.T.'}\n",
                              "={'3.2', .T.}\n"}) {
        Popdv p(rules);
        EXPECT_EQ(errorOf([&] { p.engine->readPopdvRules(); }), QStringLiteral("POPDV_RD.INI: neispravna definicija pravila."))
            << rules;
    }
    // An expression that cannot be evaluated reports its own text instead of the general rule
    // message.
    Popdv bad("={'3.2', \n");
    EXPECT_TRUE(errorOf([&] { bad.engine->readPopdvRules(); }).startsWith(QStringLiteral("Izraz \"{'3.2', \": ")));

    // Reading checks only the size and the first two elements, so a wrong account or description
    // type shows up when the rule is applied.
    Popdv account("={'3.2', '.T.', 27}\n");
    EXPECT_EQ(errorOf([&] { account.apply(); }), QStringLiteral("POPDV_RD.INI: ocekuje se konto ili niz konta."));
    Popdv accounts("={'3.2', '.T.', {'27', 4}}\n");
    EXPECT_EQ(errorOf([&] { accounts.apply(); }), QStringLiteral("POPDV_RD.INI: ocekuje se konto ili niz konta."));
    // The quoted 5 is evaluated as an expression and yields a number, not a text.
    Popdv text("={'3.2', '.T.', '27', '.T.', '5'}\n");
    EXPECT_EQ(errorOf([&] { text.apply(); }), QStringLiteral("POPDV_RD.INI: opis mora biti tekst."));

    Popdv cancelled("={'3.2', '.T.'}\n");
    cancelled.engine->readPopdvRules();
    // Set after the rules are read, so the error comes from apply, which checks for cancellation
    // at each rule.
    cancelled.engine->rt().cancelled = true;
    EXPECT_EQ(errorOf([&] { cancelled.engine->applyPopdv(0); }), QStringLiteral("Obrada je prekinuta"));
}
