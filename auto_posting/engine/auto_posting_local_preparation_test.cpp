/*
 * Tests the choice of the posting rule, the envelope around a financial proposal and the compact
 * JSON behind the fingerprint. The helpers build an input from an XML fixture with just enough
 * rules and tables for a proposal to the financial ledger. The envelope test drives time through
 * its own clock and has python3 recompute the digest, so it needs that program on the path.
 */
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "testing/auto_posting_test_support.h"

#include <QProcess>
#include <QTemporaryFile>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

// A rule with destination F, so the proposal takes the financial branch and needs no warehouse
// tables. Its three entries debit the base and the tax and credit their sum.
ZuvValue schema(const char* partner, const char* type, const char* id = "7")
{
    return ZuvValue(apMap({{"id", id}, {"scope", "FIRM"}, {"partner", partner}, {"document_type", type},
                           {"destination", "F"}, {"vnal", "50"},
                           {"entries", apList({ZuvValue(apMap({{"account", "5400"}, {"side", "D"}, {"amount", "nOsn"}})),
                                               ZuvValue(apMap({{"account", "2700"}, {"side", "D"}, {"amount", "nPor"}, {"mode", "S"}})),
                                               ZuvValue(apMap({{"account", "4350"}, {"side", "P"}, {"amount", "nIzn + nPor"}}))})}}));
}

// The chart holds just the accounts that schema() names, and F_VNAL its order type 50; a new entry
// account there needs a row here too.
ZuvRecord preparedInput(ZuvList rules)
{
    ZuvRecord input = xmlInput(fixtureBytes(QStringLiteral("invoice_380.xml")));
    input->set(QStringLiteral("invoice_id"), 4711);
    input->set(QStringLiteral("eserv"), QStringLiteral("M"));
    input->set(QStringLiteral("rules"), apList(std::move(rules)));
    input->set(QStringLiteral("rules_revision"), ZuvValue(apMap({{"USER", "u1"}, {"FIRM", "f3"}})));
    input->set(QStringLiteral("apl"), QStringLiteral("eF"));
    input->set(QStringLiteral("readonly"), false);
    ZuvList chart;
    // Only the account that begins with 4 gets a FAX value; the other two have it blank.
    for (const char* account : {"5400", "2700", "4350"})
        chart.emplace_back(apMap({{"SIFRA", account}, {"FAX", account[0] == '4' ? "4" : ""}}));
    input->set(QStringLiteral("tables"),
               ZuvValue(apMap({{"S_KP", apList(std::move(chart))}, {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", "50"}}))})}})));
    return input;
}

// Gives the message of a selection failure, or "OK" when a proposal was made. `noMatch` is written
// only on failure, so after "OK" it keeps its earlier value.
std::string selectionFailure(const ZuvRecord& input, bool* noMatch)
{
    try {
        prepareAutoPostingLocally(input, apMap());
        return "OK";
    } catch (const AutoPostingSchemaSelectionError& e) {
        *noMatch = e.noMatch();
        return e.message().toStdString();
    }
}

} // namespace

TEST(AutoPostingPreparationTest, ChoosesExactlyOneSchema)
{
    bool noMatch = false;
    EXPECT_EQ(selectionFailure(preparedInput({schema("101234567:22222", "381")}), &noMatch),
              "Nema šeme knjiženja za 101234567:22222 / 380.");
    EXPECT_TRUE(noMatch);
    // The two rules differ in the RS prefix and the id only. They count as the same partner, which
    // makes the choice ambiguous.
    EXPECT_EQ(selectionFailure(preparedInput({schema("101234567:22222", "380"), schema("RS101234567:22222", "380", "8")}),
                               &noMatch),
              "Pronađeno je više šema knjiženja za 101234567:22222 / 380.");
    // The flag was left true by the first case, so this also proves that the second failure wrote
    // it.
    EXPECT_FALSE(noMatch);
}

TEST(AutoPostingPreparationTest, ProposalCarriesItsEnvelopeAndFingerprint)
{
    qint64 tick = 1000;
    // Each reading moves the time by 3: the start reads 1003, the end 1006, and the proposal must
    // report 3. A further clock reading in the code under test would break this.
    const AutoPostingClock clock = [&] { return tick += 3; };
    const ZuvRecord proposal = prepareAutoPostingLocally(preparedInput({schema("RS101234567:22222", "380")}), apMap(), clock);
    // nOsn is the line's base before its discount (1100) and the 100 of the second line.
    EXPECT_EQ(textAt(proposal, "debit"), "1410");
    EXPECT_TRUE(apGet(proposal, u"balanced").logical());
    // The payment reference replaced the supplier row's description.
    EXPECT_EQ(textAt(proposal, "rows/2/description"), "97 12-345");
    EXPECT_EQ(textAt(proposal, "source"), "SEF");
    EXPECT_EQ(textAt(proposal, "invoice_id"), "4711");
    EXPECT_EQ(textAt(proposal, "rules_revision/FIRM"), "f3");
    EXPECT_EQ(textAt(proposal, "mode"), "LOCAL_PREVIEW");
    EXPECT_EQ(textAt(proposal, "preparation_ms"), "3");
    // Collected in record order, because the order of the envelope keys is part of the hashed
    // text.
    QStringList keys;
    for (const auto& [key, value] : proposal->fields())
        keys << key;
    EXPECT_EQ(keys.mid(keys.indexOf(QStringLiteral("posting_enabled"))).join(u','),
              QStringLiteral("posting_enabled,source,invoice_id,eserv,rules_revision,local_preparation,mode,"
                             "preparation_ms,proposal_revision"));

    // python3 gets the same digest from the same map: json.dumps compact, non-ASCII as it is.
    ZuvRecord unsigned_ = apCopy(proposal);
    // Takes off proposal_revision, the last key, since the fingerprint was computed before it was
    // added.
    unsigned_->editFields().pop_back();
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    file.write(autoPostingCompactJson(ZuvValue(unsigned_)));
    // Closing writes out the buffered text before python opens the file by name; the file itself
    // is kept until the QTemporaryFile object goes.
    file.close();
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys,json,hashlib,collections; d=json.load(open(sys.argv[1],encoding='utf-8'),"
                                 "object_pairs_hook=collections.OrderedDict); "
                                 "print(hashlib.sha256(json.dumps(d,separators=(',',':'),ensure_ascii=False)"
                                 ".encode('utf-8')).hexdigest())"),
                  file.fileName()});
    ASSERT_TRUE(python.waitForFinished(30000));
    EXPECT_EQ(QString::fromLatin1(python.readAllStandardOutput()).trimmed().toStdString(),
              textAt(proposal, "proposal_revision"));

    // A second preparation of the same document differs only in its time, and so in its revision.
    const ZuvRecord again = prepareAutoPostingLocally(preparedInput({schema("RS101234567:22222", "380")}), apMap(),
                                                      [&] { return tick += 5; });
    // The second clock moves by 5 per reading. The starting value of tick does not matter, as only
    // the difference is stored.
    EXPECT_EQ(textAt(again, "preparation_ms"), "5");
    EXPECT_NE(textAt(again, "proposal_revision"), textAt(proposal, "proposal_revision"));
}

TEST(AutoPostingPreparationTest, CompactJsonEscapesOnlyWhatJsonNeeds)
{
    // Covers a two-byte letter, the quotation mark, the backslash, a line feed, a control
    // character without a short escape, and a slash, which must stay bare. The number 1.50 must
    // lose its trailing zero.
    const ZuvRecord value = apMap({{"t", "Đ\"\\\n\x01/"}, {"n", num("1.50")}, {"b", false}, {"z", ZuvValue()},
                                   {"l", apList({ZuvValue(1), ZuvValue("x")})}});
    EXPECT_EQ(autoPostingCompactJson(ZuvValue(value)).toStdString(),
              "{\"t\":\"Đ\\\"\\\\\\n\\u0001/\",\"n\":1.5,\"b\":false,\"z\":null,\"l\":[1,\"x\"]}");
}
