/*
 * Checks the rule helpers and the numbering command from the outside: partner keys, the order kind
 * per application, the rules made from the outgoing setup, and the warehouse and number a command
 * returns. The commands are short programs really run by the interpreter, so the sandbox and the
 * step limit are tested along with the checks on the answer. Failures are compared by their
 * message text.
 */
#include "auto_posting/engine/auto_posting_numbering.h"
#include "testing/auto_posting_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

TEST(AutoPostingRulesTest, PartnerKeys)
{
    // The cases mark the edges of the prefix rule: nine digits against eight, upper against lower
    // case, with and without the part after ":", and nil, which gives an empty key.
    const std::pair<ZuvValue, const char*> cases[] = {
        {ZuvValue("RS101234567"), "101234567"},
        {ZuvValue("RS101234567:12345"), "101234567:12345"},
        {ZuvValue("RS10123456"), "RS10123456"},
        {ZuvValue("rs101234567"), "rs101234567"},
        {ZuvValue("101234567:12345"), "101234567:12345"},
        {ZuvValue(), ""},
    };
    for (const auto& [value, key] : cases)
        EXPECT_EQ(postingPartnerKey(value).toStdString(), key) << key;
}

TEST(AutoPostingRulesTest, RuleForApplication)
{
    // The rule has only `vnal`, which belongs to its destination F. Asked for R it must fail
    // rather than lend "50" to the other application.
    const ZuvRecord financial = apMap({{"destination", "F"}, {"vnal", "50"}});
    EXPECT_EQ(failureOf([&] { postingRuleForApplication(financial, QStringLiteral("R")); }),
              "U šemi nije izabrana vrsta naloga za odabranu aplikaciju.");
    EXPECT_EQ(textAt(postingRuleForApplication(financial, QStringLiteral("F")), "vnal"), "50");
    EXPECT_EQ(textAt(postingRuleForApplication(financial), "destination"), "F");
    ZuvRecord both = apCopy(financial);
    both->set(QStringLiteral("stock_vnal"), QStringLiteral("20"));
    const ZuvRecord goods = postingRuleForApplication(both, QStringLiteral("R"));
    EXPECT_EQ(textAt(goods, "destination"), "R");
    EXPECT_EQ(textAt(goods, "vnal"), "20");
    EXPECT_EQ(failureOf([&] { postingRuleForApplication(apMap({{"destination", "X"}})); }), "Izaberite aplikaciju knjiženja.");
    // `vnal` still holds "50", but the empty `financial_vnal` is present and hides it.
    both->set(QStringLiteral("financial_vnal"), QString());
    EXPECT_EQ(failureOf([&] { postingRuleForApplication(both, QStringLiteral("F")); }),
              "U šemi nije izabrana vrsta naloga za odabranu aplikaciju.");
}

TEST(AutoPostingRulesTest, OutgoingSetupRules)
{
    // Each type takes another path: 380 gets the default destination, 381 is a goods rule that
    // takes the common warehouse, and 383 has entries only. 386 is not mentioned and gets no rule,
    // hence three.
    const ZuvRecord setup = apMap({{"380_vnal", "30"},
                                   {"381_destination", "R"},
                                   {"381_stock_vnal", "61"},
                                   {"warehouse", "MP01"},
                                   {"entries_383", apList({ZuvValue(apMap({{"ledger", "2040"}, {"side", "D"}}))})}});
    const ZuvList rules = outgoingSetupRules({}, setup, ZuvValue("109876543"));
    ASSERT_EQ(rules.size(), 3u);
    EXPECT_EQ(textAt(rules[0], QStringLiteral("id")), "OUT_SETUP_380");
    EXPECT_EQ(textAt(rules[0], QStringLiteral("destination")), "F");
    EXPECT_EQ(textAt(rules[0], QStringLiteral("vnal")), "30");
    EXPECT_EQ(textAt(rules[0], QStringLiteral("financial_vnal")), "30");
    EXPECT_EQ(textAt(rules[0], QStringLiteral("stock_vnal")), "");
    EXPECT_EQ(textAt(rules[0], QStringLiteral("stock_sign")), "1");
    EXPECT_EQ(textAt(rules[1], QStringLiteral("vnal")), "61");
    EXPECT_EQ(textAt(rules[1], QStringLiteral("warehouse")), "MP01");
    EXPECT_EQ(textAt(rules[2], QStringLiteral("entries/0/account")), "2040");
    // The key is renamed, not doubled: `ledger` is gone from the entry.
    EXPECT_EQ(textAt(rules[2], QStringLiteral("entries/0/ledger")), "<none>");
    // Applying it twice adds nothing; an explicit rule keeps the setup from adding its own.
    EXPECT_EQ(outgoingSetupRules(rules, setup, ZuvValue("109876543")).size(), 3u);
    // The explicit rule writes the partner with "RS", the call without it, and they still match.
    // It stays first in the list and the setup adds 380 and 383 behind it.
    const ZuvList withExplicit = outgoingSetupRules(
        {ZuvValue(apMap({{"partner", "RS109876543"}, {"document_type", "381"}}))}, setup, ZuvValue("109876543"));
    // ASSERT ends the test on a wrong size, before the indexes below could read past the end.
    ASSERT_EQ(withExplicit.size(), 3u);
    EXPECT_EQ(textAt(withExplicit[1], QStringLiteral("id")), "OUT_SETUP_380");
    EXPECT_EQ(textAt(withExplicit[2], QStringLiteral("id")), "OUT_SETUP_383");
}

TEST(AutoPostingRulesTest, NumberingCommand)
{
    EXPECT_TRUE(outgoingUsesCmd(ZuvValue()));
    EXPECT_TRUE(outgoingUsesCmd(ZuvValue("   ")));
    EXPECT_TRUE(outgoingUsesCmd(ZuvValue("****")));
    EXPECT_FALSE(outgoingUsesCmd(ZuvValue("MP01")));
    // Only absent or text values can hand the warehouse to the command; a number counts as given.
    EXPECT_FALSE(outgoingUsesCmd(ZuvValue(5)));

    // Wraps a body into a numbering record. The invoice number arrives as the parameter `cBroj`,
    // and `cPref` is there to show that the variables of the record reach the command.
    auto command = [](const char* body) {
        return apMap({{"exists", true}, {"file", "USER/IR_BRDOK_00001.CMD"},
                      {"text", QStringLiteral("PARAMETERS cBroj\n") + QString::fromUtf8(body) + u'\n'},
                      {"variables", ZuvValue(apMap({{"cPref", "MP"}}))}, {"revision", "r1"}});
    };
    // 'MP' and two blanks make the four characters allowed; the blanks must survive. NIL as the
    // second item leaves the number unset.
    const OutgoingNumbering automatic = runOutgoingNumbering(QStringLiteral("1/26"), command("RETURN {cPref + '  ', NIL}"));
    EXPECT_EQ(automatic.warehouse, QStringLiteral("MP  "));
    EXPECT_FALSE(automatic.number.has_value());
    // A blank, the invoice number "7" and '2 ' give " 72 ": four characters, digits inside blanks,
    // returned untrimmed.
    EXPECT_EQ(runOutgoingNumbering(QStringLiteral("7"), command("RETURN {'M1', ' ' + cBroj + '2 '}")).number,
              QStringLiteral(" 72 "));
    // 'MP001' is one character too long for a warehouse and '123456' one too long for a number.
    // The entries for MEMOREAD and the endless loop give only the common start of the message,
    // since the rest is the interpreter's own text.
    const std::pair<const char*, const char*> failures[] = {
        {"RETURN {'MP001', NIL}", "CMD nije vratio ispravnu šifru magacina."},
        {"RETURN {'    ', NIL}", "CMD nije vratio ispravnu šifru magacina."},
        {"RETURN {'M1', '123456'}", "CMD broj dokumenta mora biti tekst do 5 znakova sa ciframa, ili NIL za automatski broj."},
        {"RETURN {'M1', 'A1'}", "CMD broj dokumenta mora biti tekst do 5 znakova sa ciframa, ili NIL za automatski broj."},
        {"RETURN 'M1'", "CMD mora vratiti niz {magacin, broj dokumenta}."},
        {"RETURN RUNCMD('USER/DRUGI.CMD')", "Greška CMD pravila numerisanja: Pravilo numerisanja nema sporedne CMD pozive: USER/DRUGI.CMD"},
        {"RETURN MEMOREAD('/etc/passwd')", "Greška CMD pravila numerisanja: "},
        {"DO WHILE .T.\nENDDO", "Greška CMD pravila numerisanja: "},
    };
    for (const auto& [body, message] : failures) {
        const std::string failure = failureOf([&] { runOutgoingNumbering(QStringLiteral("7"), command(body)); });
        // Compares just as many characters as the expected text has, so the shortened entries
        // match; the whole failure is printed when they don't.
        EXPECT_EQ(failure.substr(0, std::strlen(message)), message) << body << " -> " << failure;
    }
    // With no `file` key the message names the general pattern of the file instead.
    EXPECT_EQ(failureOf([] { runOutgoingNumbering(QStringLiteral("7"), apMap({{"exists", false}})); }),
              "Nije definisano pravilo definisanja magacina i broja dokumenta iz broja računa. Nedostaje "
              "USER/IR_BRDOK_#####.CMD.");

    const ZuvRecord rule = apMap({{"destination", "R"}, {"warehouse", "****"}});
    const ZuvRecord settings = apMap({{"_numbering", ZuvValue(command("RETURN {'M1', NIL}"))}});
    // "****" sends the rule to the command, and its 'M1' occurs once in the list, so it replaces
    // the mark.
    const OutgoingTarget target =
        outgoingTarget(rule, settings, QStringLiteral("7"), {ZuvValue(apMap({{"SIFRA", "M1"}}))});
    EXPECT_EQ(textAt(target.rule, "warehouse"), "M1");
    // The same command against an empty list: no match is refused like an ambiguous one.
    EXPECT_EQ(failureOf([&] { outgoingTarget(rule, settings, QStringLiteral("7"), {}); }),
              "Magacin koji je vratio CMD ne postoji jednoznačno u šifarniku.");
    // A given warehouse comes back unchanged even with an empty list, because neither the command
    // nor the list is used for it.
    EXPECT_EQ(textAt(outgoingTarget(apMap({{"warehouse", "MP01"}}), settings, QStringLiteral("7"), {}).rule, "warehouse"),
              "MP01");
}
