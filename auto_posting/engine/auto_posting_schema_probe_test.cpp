/*
 * Feeds small schemas to the probe and compares the text of its answer. The entry and probe
 * helpers build the rule record, so a case states only what differs from a plain schema for
 * document type 380. The first test goes through the possible verdicts, the second through the
 * size limits, an unreadable rate and schemas with advance entries.
 */
#include "auto_posting/engine/auto_posting_schema_probe.h"
#include "testing/auto_posting_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// By default the entry has mode L, no condition and no category or rate, so it adds no tax
// combination of its own.
ZuvValue entry(const char* account, const char* side, const char* amount, const char* mode = "L", const char* condition = "",
               const char* category = "", const char* rate = "")
{
    return ZuvValue(apMap({{"account", account}, {"side", side}, {"amount", amount}, {"mode", mode},
                           {"condition", condition}, {"category", category}, {"rate", rate}}));
}

QString probe(ZuvList entries, bool noInputVat = false)
{
    return probeAutoPostingSchema(
        apMap({{"document_type", "380"}, {"vnal", "20"}, {"no_input_vat", noInputVat}, {"entries", apList(std::move(entries))}}));
}

// The credit side has to match base plus tax in the runs with a discount as well, so nIzn - nRab
// must come to nOsn there. Several cases below extend this list, which keeps the added entry the
// only cause of a changed answer.
const ZuvList kBalanced{entry("5400", "D", "nOsn"), entry("2700", "D", "nPor", "S"), entry("4350", "P", "nIzn + nPor - nRab")};

} // namespace

TEST(AutoPostingProbeTest, Answers)
{
    EXPECT_EQ(probe(kBalanced), QStringLiteral("Šema je u ravnoteži."));
    EXPECT_EQ(probe({}), QStringLiteral("Nema stavova za proveru."));
    EXPECT_EQ(probe({entry("5400", "X", "nOsn")}), QStringLiteral("Proverite tip, D/P i izraz u svim stavovima."));
    EXPECT_EQ(probe({entry("5400", "D", "")}), QStringLiteral("Proverite tip, D/P i izraz u svim stavovima."));
    // The tax is credited but never debited, which leaves the sides 200 apart for a base of 1000
    // at rate 20.
    EXPECT_EQ(probe({entry("5400", "D", "nOsn"), entry("4350", "P", "nOsn + nPor")}), QStringLiteral("Šema nije u ravnoteži."));
    ZuvList unreached = kBalanced;
    // The probe's base is only ever 1000 or -1000, so this condition never holds and entry 4 stays
    // unreached while the rest balances.
    unreached.push_back(entry("5400", "D", "nOsn", "L", "nOsn > 5000"));
    EXPECT_EQ(probe(unreached), QStringLiteral("Provera nije potpuna: probni podaci nisu aktivirali sve stavove šeme."));
    ZuvList failing = kBalanced;
    failing.push_back(entry("5400", "D", "ROUND(nOsn, 9)"));
    EXPECT_EQ(probe(failing), QStringLiteral("Provera nije moguća."));
    ZuvList context = kBalanced;
    context.push_back(entry("5400", "D", "nAnul"));
    EXPECT_EQ(probe(context), QStringLiteral("Provera nije moguća."));
    // Without input VAT the entries on 27... are left out and never reached.
    EXPECT_EQ(probe({entry("5400", "D", "nOsn"), entry("2700", "D", "nPor", "S"), entry("4350", "P", "nOsn")}, true),
              QStringLiteral("Provera nije potpuna: probni podaci nisu aktivirali sve stavove šeme."));
    // A difference of exactly 0.05 is within the tolerance, 0.06 is not.
    EXPECT_EQ(probe({entry("5400", "D", "nOsn + 0.05"), entry("4350", "P", "nOsn")}), QStringLiteral("Šema je u ravnoteži."));
    EXPECT_EQ(probe({entry("5400", "D", "nOsn + 0.06"), entry("4350", "P", "nOsn")}), QStringLiteral("Šema nije u ravnoteži."));
}

TEST(AutoPostingProbeTest, LimitsAndAdvances)
{
    // 256 entries are still within the limit, so the answer comes from the coverage check: zero
    // amounts reach no entry. One more entry is refused before any calculation.
    ZuvList many(256, entry("5400", "D", "0"));
    EXPECT_EQ(probe(many), QStringLiteral("Provera nije potpuna: probni podaci nisu aktivirali sve stavove šeme."));
    many.push_back(entry("5400", "D", "0"));
    EXPECT_EQ(probe(many), QStringLiteral("Previše stavova za probnu proveru."));
    ZuvList categories = kBalanced;
    // K0 to K20 fill the list to 24 together with the three starting combinations; K21 is the 25th
    // and is refused.
    for (int i = 0; i < 22; ++i)
        categories.push_back(ZuvValue(apMap({{"account", "5400"}, {"side", "D"}, {"amount", "0"}, {"mode", "L"},
                                             {"category", QStringLiteral("K%1").arg(i)}})));
    EXPECT_EQ(probe(categories), QStringLiteral("Previše kombinacija stopa za probnu proveru."));
    // The rate passes the form check as plain text and fails only when the calculation needs it as
    // a number, so it ends in an exception, not in an answer text.
    EXPECT_EQ(failureOf([] { probe({entry("5400", "D", "nOsn", "L", "", "", "osam")}); }), "Neispravan broj: osam");
    // Advance entries: the advance part closes on the supplier, balanced in both variants.
    EXPECT_EQ(probe({entry("5400", "D", "nOsn"), entry("2700", "D", "nPor", "S"), entry("4350", "P", "nIzn + nPor - nRab"),
                     entry("2700", "P", "nPorAv", "A"), entry("4350", "D", "nPorAv", "A")}),
              QStringLiteral("Šema je u ravnoteži."));
}
