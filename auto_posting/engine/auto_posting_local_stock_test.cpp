/*
 * Pins down how a source document becomes a goods proposal. Small hand-built tables, a rule and an
 * invoice read from a fixture go into the prepare step, and the resulting map is then read back by
 * path and compared as text. The tests cover tying lines to articles for received and sent
 * invoices, the messages for input that cannot be used, and the choice of a tariff rate by date
 * and warehouse. One test goes through the general preparation instead, to show that a goods rule
 * leads to the same proposal. The helpers build their maps anew on each call, so a test may change
 * its own tables, rule or invoice without touching another's.
 */
#include "auto_posting/engine/auto_posting_local_stock.h"
#include "auto_posting/engine/auto_posting_local_preparation.h"
#include "testing/auto_posting_test_support.h"

#include <QDate>

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;
using Stock = AutoPostingLocalStock;

namespace {

// Wraps a map as a value, because the table lists hold values and not records.
ZuvValue row(std::initializer_list<std::pair<const char*, ZuvValue>> fields)
{
    return ZuvValue(apMap(fields));
}

// The smallest set of tables with which both lines of the fixture invoice can be posted. PAP can
// be found by its barcode, while KAF has an empty one and so depends on its name, a choice or a
// link. T20 and T10 each need a "*" header as well as a "P" row with the rate, both valid from 1
// January 2024. Tests reach articles by position, PAP at 0 and KAF at 1, so new articles belong at
// the end.
ZuvRecord goodsTables()
{
    return apMap({
        {"S_PP", apList({row({{"SIFRA", "    7"}, {"PIB", "101234567"}, {"JBKJS", "22222"}, {"KONTO_K", "DB"}})})},
        {"S_ROBA", apList({row({{"SIFRA", "PAP"}, {"NAZIV", "Papir A4"}, {"MATBR", "8600000000017"}, {"FAX", "T20"},
                                {"TEL", "KOM"}, {"POSTA", "0"}}),
                           row({{"SIFRA", "KAF"}, {"NAZIV", "KAFA"}, {"MATBR", ""}, {"FAX", "T10"}, {"TEL", "KG"}})})},
        {"S_ROBA_PP", apList()},
        {"S_MAG", apList({row({{"SIFRA", "01"}, {"RVG", ""}})})},
        {"S_MAG_D", apList({row({{"TIP", "D"}, {"SIFRA", "01U"}, {"FAX", "U  P     N"},
                                 // VAT on top of the purchase value (position 13).
                                 {"TEL", "            1"}})})},
        {"S_TBR", apList({row({{"TIP", "*"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}}),
                          row({{"TIP", "*"}, {"SIFRA", "T10"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}}),
                          row({{"TIP", "P"}, {"SIFRA", "T20"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}, {"STOPA", 20}}),
                          row({{"TIP", "P"}, {"SIFRA", "T10"}, {"SIFOJ", ""}, {"DATUM", QDate(2024, 1, 1)}, {"STOPA", 10}})})},
        // The firm's tax formula: VAT on the purchase value.
        {"S_PO", apList({row({{"TIP", "P"}, {"STATUS", ""}, {"DATUM", QDate(2024, 1, 1)}}),
                         row({{"TIP", "P"}, {"STATUS", "*"}, {"DATUM", QDate(2024, 1, 1)}, {"RBR", 1}, {"NAZIV", ""},
                              {"ADRESA", "I_CENA1"}, {"POSTA", ""}})})},
        {"FGLOBAL", apList({row({{"ID", "*"}, {"GSW_BARKOD", "T"}, {"GSW_NUM_RO", "F"}})})},
    });
}

// The warehouse and the document kind together make the key "01U" of the S_MAG_D row above. Keep
// stock_sign as the last field: the credit note test removes it by dropping the last one.
ZuvRecord goodsRule()
{
    return apMap({{"destination", "R"}, {"vnal", "KAL"}, {"warehouse", "01"}, {"document_kind", "U"}, {"stock_sign", "1"}});
}

// Matching by name is on unless the caller passes settings of its own. These replace the default
// whole, so an empty map turns name matching off.
ZuvRecord goodsInput(ZuvRecord settings = apMap({{"match_goods_name", true}}))
{
    return apMap({{"source", "SEF"}, {"apl", "eFR"}, {"readonly", false}, {"stock_settings", settings}});
}

// Parsed again on each call, so a test can overwrite the partner, code or lines of its copy.
ZuvRecord invoice()
{
    return AutoPostingLocalEngine::parse(xmlInput(fixtureBytes(QStringLiteral("invoice_380.xml"))));
}

} // namespace

// The complete good case: the first line is tied by its barcode and the second by its name, where
// the invoice's "Kafa" finds the article "KAFA", so letter case does not matter.
TEST(AutoPostingStockTest, LinesAreTiedToArticlesAndCalculatedAsTheGoodsLedgerWill)
{
    const ZuvRecord body = Stock::prepare(goodsInput(), invoice(), goodsRule(), goodsTables(), apMap());
    const std::pair<const char*, const char*> expected[] = {
        {"destination", "R"},
        {"partner_code", "    7"},
        {"rows/0/sifra", "PAP"},
        {"rows/0/match", "Barkod robe"},
        {"rows/0/unit", "KOM"},
        {"rows/0/quantity", "10"},
        {"rows/0/base", "1000"},
        {"rows/0/before_discount", "1100"},
        {"rows/0/calculated_tax", "200"},
        {"rows/1/sifra", "KAF"},
        {"rows/1/match", "Naziv robe"},
        {"rows/1/calculated_tax", "10"},
        {"sign", "1"},
        {"findings/0", "<none>"},
        {"can_post", "true"},
    };
    // A failure prints the whole proposal, since one wrong match usually changes several of the
    // listed values at once.
    for (const auto& [path, value] : expected)
        EXPECT_EQ(textAt(body, path), value) << path << "\n" << autoPostingCompactJson(ZuvValue(body)).toStdString();
}

TEST(AutoPostingStockTest, FindingsAndFailures)
{
    // A goods rate other than the source rate is the row's error.
    ZuvRecord tables = goodsTables();
    // Moves KAF from T10 to T20, so the goods rate becomes 20 while the invoice line still says
    // 10.
    apItems(apGet(tables, u"S_ROBA"))[1].record()->set(QStringLiteral("FAX"), QStringLiteral("T20"));
    ZuvRecord body = Stock::prepare(goodsInput(), invoice(), goodsRule(), tables, apMap());
    EXPECT_EQ(textAt(body, "rows/1/errors/0"), "Greška: ZUV šifra KAF: stopa robe 20.00%, stopa izvora 10.00%.");
    // A row with a rate error is not calculated at all, and its error alone is enough to block
    // posting of the whole document.
    EXPECT_EQ(textAt(body, "rows/1/calculated_base"), "<none>");
    EXPECT_FALSE(apGet(body, u"can_post").logical());

    // Without name matching the second line stays unlinked.
    body = Stock::prepare(goodsInput(apMap()), invoice(), goodsRule(), goodsTables(), apMap());
    // KAF has no barcode and the partner has no comparative links, so with name matching off
    // nothing is left to tie the line.
    EXPECT_EQ(textAt(body, "rows/1/errors/0"), "Roba nije povezana. Izaberite je iz šifarnika.");
    // A manual choice ties it, with its packaging factor.
    body = Stock::prepare(goodsInput(apMap()), invoice(), goodsRule(), goodsTables(),
                          apMap({{"2", ZuvValue(apMap({{"sifra", "KAF"}, {"factor", "2"}}))}}));
    // Choices are keyed by the line's number counted from 1, so key "2" belongs to rows/1.
    EXPECT_EQ(textAt(body, "rows/1/match"), "Ručni izbor");
    EXPECT_EQ(textAt(body, "rows/1/quantity"), "5");

    ZuvRecord badSign = goodsRule();
    // The sign is checked before any line can be posted: a value such as 2 fails the whole call
    // and does not become a finding.
    badSign->set(QStringLiteral("stock_sign"), QStringLiteral("2"));
    EXPECT_EQ(failureOf([&] { Stock::prepare(goodsInput(), invoice(), badSign, goodsTables(), apMap()); }),
              "Neispravan znak robne količine.");
    // A key must be a line number exactly as written from 1 upwards. "0" is below the first line,
    // "3" is past the two lines of the invoice, and "01" is refused although it would read as 1.
    for (const char* key : {"0", "01", "3"})
        EXPECT_EQ(failureOf([&] {
                      Stock::prepare(goodsInput(), invoice(), goodsRule(), goodsTables(),
                                     apMap({{key, ZuvValue(apMap({{"sifra", "KAF"}}))}}));
                  }),
                  "Izbor ne pripada izvornoj stavci.")
            << key;
    // The key is a real line here, but the choice names no article, so it is the content that is
    // refused.
    EXPECT_EQ(failureOf([&] {
                  Stock::prepare(goodsInput(), invoice(), goodsRule(), goodsTables(), apMap({{"1", ZuvValue(apMap({{"x", 1}}))}}));
              }),
              "Neispravan ručni izbor.");
    ZuvRecord noDefinition = goodsRule();
    // With kind X the definition looked for would be that of warehouse 01 and kind X, and the
    // tables hold one for "01U" alone.
    noDefinition->set(QStringLiteral("document_kind"), QStringLiteral("X"));
    EXPECT_EQ(failureOf([&] { Stock::prepare(goodsInput(), invoice(), noDefinition, goodsTables(), apMap()); }),
              "Nedostaje lokalna robna definicija.");
    ZuvRecord otherPartner = invoice();
    // The partner is written as PIB and JBKJS joined by a colon. The PIB still matches the only
    // partner, so this shows that a differing JBKJS is enough to rule it out.
    otherPartner->set(QStringLiteral("partner"), QStringLiteral("101234567:33333"));
    EXPECT_EQ(failureOf([&] { Stock::prepare(goodsInput(), otherPartner, goodsRule(), goodsTables(), apMap()); }),
              "Partner nije jednoznačan u lokalnom šifarniku.");

    // A credit note without a sign on its rule asks for one.
    ZuvRecord credit = invoice();
    credit->set(QStringLiteral("code"), QStringLiteral("381"));
    ZuvRecord unsignedRule = goodsRule();
    // Drops stock_sign, the last field of the rule. Adding a field after it in goodsRule() would
    // make this remove the wrong one.
    unsignedRule->editFields().pop_back();
    body = Stock::prepare(goodsInput(), credit, unsignedRule, goodsTables(), apMap());
    // Checked first, so that an empty list shows up as such. A missing sign is a finding the
    // operator can settle, unlike the wrong sign above, which throws.
    EXPECT_TRUE(apItems(apGet(body, u"findings")).size() >= 1);
    EXPECT_EQ(textAt(body, "findings/0"), "Izaberite znak robne količine.");
}

TEST(AutoPostingStockTest, TariffRates)
{
    const ZuvRecord article = apMap({{"FAX", "1"}});
    auto tables = [](ZuvList tariffs, const char* rvg = "") {
        return apMap({{"S_TBR", apList(std::move(tariffs))}, {"S_MAG", apList({row({{"SIFRA", "01"}, {"RVG", rvg}})})}});
    };
    // One tariff row, by default a "P" component with a rate. The "*" headers in the cases below
    // carry a rate of 0, as they serve to mark a date from which components count.
    auto p = [](const char* sifra, const char* sifoj, QDate day, int rate, const char* tip = "P") {
        return row({{"TIP", tip}, {"SIFRA", sifra}, {"SIFOJ", sifoj}, {"DATUM", day}, {"STOPA", rate}});
    };
    const QDate july15(2026, 7, 15);
    // Blanks count in front of a tariff number but not behind it: "1   " is the article's tariff 1
    // and gives 20, while " 1" is a different one and its 10 is not used.
    EXPECT_EQ(Stock::tariff(article, QStringLiteral("01"), july15,
                            tables({p("1   ", "", QDate(2026, 1, 1), 20), p(" 1", "", QDate(2026, 1, 1), 10)})),
              ZuvNumber::fromInt(20));
    // "2" and "2 " both equal the article's tariff once trailing blanks are gone, yet they are two
    // keys with different rates. The call fails here and does not pick one of them.
    EXPECT_EQ(failureOf([&] {
                  Stock::tariff(apMap({{"FAX", "2"}}), QStringLiteral("01"), july15,
                                tables({p("2", "", QDate(2026, 1, 1), 20), p("2 ", "", QDate(2026, 1, 1), 10)}));
              }),
              "Tarifni broj ima više različitih ključeva. Izaberite tačan tarifni broj.");
    // Headers of 01.01 and 01.07: on 15.07 the components of 01.07 count; two of 10 give 20.
    EXPECT_EQ(Stock::tariff(article, QStringLiteral("01"), july15,
                            tables({p("1", "", QDate(2026, 1, 1), 0, "*"), p("1", "", QDate(2026, 7, 1), 0, "*"),
                                    p("1", "", QDate(2026, 1, 1), 20), p("1", "", QDate(2026, 7, 1), 10),
                                    p("1", "", QDate(2026, 7, 1), 10), p("1", "", QDate(2026, 8, 1), 5)})),
              ZuvNumber::fromInt(20));
    // Rows of the warehouse win over newer firm-wide ones.
    EXPECT_EQ(Stock::tariff(article, QStringLiteral("01"), july15,
                            tables({p("1", "01", QDate(2026, 1, 1), 10), p("1", "", QDate(2026, 7, 1), 20)})),
              ZuvNumber::fromInt(10));
    // A warehouse adjustment of plus one turns 3 into 4; a blank-filling one makes 17.
    EXPECT_EQ(Stock::tariff(apMap({{"FAX", "3"}}), QStringLiteral("01"), july15,
                            tables({p("4", "", QDate(2026, 1, 1), 10), p("3", "", QDate(2026, 1, 1), 20)}, "+1")),
              ZuvNumber::fromInt(10));
    // The blank in " 7" keeps the article's 1 in first place and the 7 takes the second, so tariff
    // 17 applies with its 10, not tariff 1 with 20.
    EXPECT_EQ(Stock::tariff(article, QStringLiteral("01"), july15,
                            tables({p("17", "", QDate(2026, 1, 1), 10), p("1", "", QDate(2026, 1, 1), 20)}, " 7")),
              ZuvNumber::fromInt(10));
    // An article without a tariff has rate zero, and the empty map shows that neither table is
    // needed to find that out.
    EXPECT_TRUE(Stock::tariff(apMap({{"FAX", ""}}), QStringLiteral("01"), july15, apMap()).isZero());
}

TEST(AutoPostingStockTest, PreparationBuildsTheGoodsProposalForAGoodsSchema)
{
    ZuvRecord input = xmlInput(fixtureBytes(QStringLiteral("invoice_380.xml")));
    input->set(QStringLiteral("apl"), QStringLiteral("eFR"));
    input->set(QStringLiteral("stock_settings"), ZuvValue(apMap({{"match_goods_name", true}})));
    ZuvRecord rule = goodsRule();
    // The general preparation takes a list of rules, not one rule, so this one also carries the
    // partner and document type of the fixture invoice.
    rule->set(QStringLiteral("partner"), QStringLiteral("101234567:22222"));
    rule->set(QStringLiteral("document_type"), QStringLiteral("380"));
    input->set(QStringLiteral("rules"), apList({ZuvValue(rule)}));
    input->set(QStringLiteral("tables"), ZuvValue(goodsTables()));
    const ZuvRecord proposal = prepareAutoPostingLocally(input, apMap(), [] { return qint64(0); });
    EXPECT_EQ(textAt(proposal, "destination"), "R");
    EXPECT_EQ(textAt(proposal, "rows/1/sifra"), "KAF");
    EXPECT_EQ(textAt(proposal, "can_post"), "true");
    // Looks at the length alone, so the test does not have to change whenever the contents of the
    // proposal do.
    EXPECT_EQ(textAt(proposal, "proposal_revision").size(), 64u);
    // The operator's choice travels into the proposal.
    const ZuvRecord chosen =
        prepareAutoPostingLocally(input, apMap({{"1", ZuvValue(apMap({{"sifra", "PAP"}, {"factor", "2"}}))}}), [] { return qint64(0); });
    // The factor multiplies the source quantity: 10 on the invoice with factor 2 gives 20.
    EXPECT_EQ(textAt(chosen, "rows/0/quantity"), "20");
}

// A sent invoice names the buyer as its partner and the firm's own codes on its lines: line 1
// "Papir A4" with seller code "PAP-A4" and barcode 8600000000017 (20 %), line 2 "Kafa" without a
// seller code (10 %).
TEST(AutoPostingStockTest, SentInvoiceLinesFollowTheOutgoingMatchingChain)
{
    const ZuvRecord sent = AutoPostingLocalEngine::parse(xmlInput(fixtureBytes(QStringLiteral("invoice_380.xml")), QStringLiteral("OUT")));
    // Builds the tables of one case: the buyer as a second partner in the given group, an extra
    // article if the list is not empty, and, if asked, the buyer's link from code PAP-A4 to KAF.
    const auto tablesWith = [](const char* group, std::initializer_list<std::pair<const char*, ZuvValue>> article, bool link) {
        ZuvRecord tables = goodsTables();
        const auto add = [&](const char* table, ZuvValue value) {
            // Takes the table's rows, adds one at the end and puts the list back, so PAP and KAF
            // keep their positions.
            ZuvList rows = apItems(apGet(tables, QString::fromLatin1(table)));
            rows.push_back(std::move(value));
            tables->set(QString::fromLatin1(table), apList(std::move(rows)));
        };
        add("S_PP", row({{"SIFRA", "    9"}, {"PIB", "109876543"}, {"KONTO_K", group}}));
        if (article.size() > 0)
            add("S_ROBA", row(article));
        if (link)
            add("S_ROBA_PP", row({{"SIFPP", "    9"}, {"SIFRA", "KAF"}, {"SIFRA2", "PAP-A4"}, {"BARKOD", ""}, {"PAK", ""}}));
        return tables;
    };
    const auto own = std::initializer_list<std::pair<const char*, ZuvValue>>{
        {"SIFRA", "PAP-A4"}, {"NAZIV", "Papir A4 (sopstvena šifra)"}, {"MATBR", ""}, {"FAX", "T20"}, {"TEL", "KOM"}};
    struct Case
    {
        const char* what;
        ZuvRecord settings;
        ZuvRecord tables;
        const char* firstCode; // line 1's article, or its error
        const char* firstMatch;
        const char* second;    // line 2's article, or its error
    };
    const Case cases[] = {
        {"nothing to go by", apMap(), tablesWith("", {}, false), "Roba nije povezana. Izaberite je iz šifarnika.", "",
         "Nije definisana zamenska šifra robe za stopu 10%."},
        {"the buyer's comparative link, and a replacement article for a line without a code",
         apMap({{"goods_10", "KAF"}}), tablesWith("", {}, true), "KAF", "Šifra dobavljača", "KAF"},
        {"the line's barcode as an article's", apMap({{"use_xml_barcode", true}}), tablesWith("", own, false), "PAP",
         "Barkod iz XML-a", "Nije definisana zamenska šifra robe za stopu 10%."},
        {"the seller code as the firm's article code", apMap({{"use_xml_barcode", true}, {"xml_code_is_barcode", false}}),
         [&] {
             ZuvRecord tables = tablesWith("", own, false);
             apItems(apGet(tables, u"S_ROBA"))[0].record()->set(QStringLiteral("MATBR"), QString()); // the barcode matches nothing
             return tables;
         }(),
         "PAP-A4", "Šifra robe iz XML-a", "Nije definisana zamenska šifra robe za stopu 10%."},
        {"the buyer's group without a prefix", apMap(), tablesWith("#", own, false), "PAP-A4", "Grupa partnera",
         "Nije definisana zamenska šifra robe za stopu 10%."},
        {"a replacement code that is no article", apMap({{"goods_10", "NEMA"}}), tablesWith("", {}, false),
         "Roba nije povezana. Izaberite je iz šifarnika.", "", "Zamenska šifra ne postoji jednoznačno u šifarniku robe."},
    };
    for (const Case& c : cases) {
        ZuvRecord input = goodsInput(c.settings);
        input->set(QStringLiteral("source"), QStringLiteral("OUT"));
        // The parsed invoice is shared by the cases, so each works on a copy.
        const ZuvRecord body = Stock::prepare(input, apCopy(sent), goodsRule(), c.tables, apMap());
        const auto articleOrError = [&](int line) {
            const QString base = QStringLiteral("rows/%1/").arg(line);
            const std::string code = textAt(ZuvValue(body), base + QStringLiteral("sifra"));
            return code.empty() || code == "<none>" ? textAt(ZuvValue(body), base + QStringLiteral("errors/0")) : code;
        };
        EXPECT_EQ(textAt(body, "partner_code"), "    9") << c.what << ": the buyer is the partner";
        EXPECT_EQ(articleOrError(0), c.firstCode) << c.what;
        if (*c.firstMatch) {
            EXPECT_EQ(textAt(body, "rows/0/match"), c.firstMatch) << c.what;
        }
        EXPECT_EQ(articleOrError(1), c.second) << c.what;
    }
}

TEST(AutoPostingStockTest, AGoodsTariffWithABlankTipGivesItsRateAsDatedRows)
{
    // The local list keeps goods tariffs with TIP blank (or without TIP), the rates by date as "*" and "P".
    const ZuvValue dated = Stock::datedTariffs(ZuvValue(apList({row({{"TIP", ""}, {"SIFRA", "1"}, {"STOPA", 20}}),
                                                                row({{"SIFRA", "2"}, {"STOPA", 10}}),
                                                                row({{"TIP", "P"}, {"SIFRA", "3"}, {"STOPA", 8}})})));
    // Writes each row as TIP:SIFRA, so one comparison covers both the number of rows and their
    // order. The two rows made from an undated one stand in its place, header first, and the dated
    // row of tariff 3 passes through unchanged.
    QStringList shape;
    for (const ZuvValue& r : apItems(dated))
        shape << zuvDisplayText(apGet(r.record(), u"TIP")) + u':' + zuvDisplayText(apGet(r.record(), u"SIFRA"));
    EXPECT_EQ(shape, (QStringList{"*:1", "P:1", "*:2", "P:2", "P:3"}));
    // The expanded rows must also be usable: tariff() finds the 20 for a date in 2026, although
    // the source row had no date. The warehouse row here has no RVG field, which means no
    // adjustment.
    EXPECT_EQ(Stock::tariff(apMap({{"FAX", "1"}}), QStringLiteral("01"), QDate(2026, 7, 15),
                            apMap({{"S_TBR", dated}, {"S_MAG", apList({row({{"SIFRA", "01"}})})}})),
              ZuvNumber::fromInt(20));
}

// A tariff kept by dates takes its rate from the date valid on the document's day, not from its
// plain row (the rate the code list shows today); before its first date it has none, as in the
// goods ledger. A tariff without dates keeps its plain row's rate.
TEST(AutoPostingStockTest, ATariffKeptByDatesReadsItsDatesNotItsPlainRow)
{
    // Tariff 2 has a plain row and two dates, tariff 3 a plain row with an empty rate, and tariff
    // 4 a plain row alone. Rates appear both as text and as numbers, and both have to be read.
    const ZuvValue dated = Stock::datedTariffs(ZuvValue(apList({row({{"SIFRA", "2"}, {"STOPA", "12.00"}}),
                                                                row({{"TIP", "*"}, {"SIFRA", "2"}, {"SIFOJ", ""}, {"DATUM", QDate(2025, 1, 1)}}),
                                                                row({{"TIP", "P"}, {"SIFRA", "2"}, {"SIFOJ", ""}, {"DATUM", QDate(2025, 1, 1)},
                                                                     {"STOPA", ZuvNumber::fromInt(10)}}),
                                                                row({{"TIP", "*"}, {"SIFRA", "2"}, {"SIFOJ", ""}, {"DATUM", QDate(2026, 7, 1)}}),
                                                                row({{"TIP", "P"}, {"SIFRA", "2"}, {"SIFOJ", ""}, {"DATUM", QDate(2026, 7, 1)},
                                                                     {"STOPA", ZuvNumber::fromInt(12)}}),
                                                                row({{"SIFRA", "3"}, {"STOPA", ""}}), row({{"SIFRA", "4"}, {"STOPA", "8"}})})));
    const ZuvRecord tables = apMap({{"S_TBR", dated}, {"S_MAG", apList({row({{"SIFRA", "01"}})})}});
    // For tariff 2, 31 December 2024 lies before its first date and gives 0, not the plain row's
    // 12. On 30 June 2026 the date of 1 January 2025 still holds and gives 10, and 1 July 2026
    // already gives 12, as a date counts from its own day. Tariff 3 gives 0 for its empty rate,
    // and tariff 4 keeps its 8.
    const struct
    {
        const char* tariff;
        QDate date;
        int rate;
    } cases[] = {{"2", QDate(2024, 12, 31), 0}, {"2", QDate(2026, 6, 30), 10}, {"2", QDate(2026, 7, 1), 12},
                 {"3", QDate(2026, 7, 1), 0},   {"4", QDate(2026, 6, 30), 8}};
    for (const auto& c : cases)
        EXPECT_EQ(Stock::tariff(apMap({{"FAX", c.tariff}}), QStringLiteral("01"), c.date, tables), ZuvNumber::fromInt(c.rate))
            << c.tariff << " " << c.date.toString(Qt::ISODate).toStdString();
}

// An incoming line that matches no article: a fiscal one falls back to the replacement article of
// its rate, and asking to add the article fails for a rate the goods ledger has no article for.
TEST(AutoPostingStockTest, AnUnmatchedIncomingLineFallsBackByItsRateOrCannotBeAdded)
{
    // The last field is read in two ways: as the kind of match when an article is expected, and as
    // the row's first error when article is empty.
    struct Case
    {
        const char* what;
        const char* source;
        int rate;
        ZuvRecord settings;
        const char* article; // the second line's article, or "" when it has none
        const char* matchOrError;
    };
    // The settings leave out match_goods_name. The first case has a replacement article for 10 %,
    // while the second asks for a new article at 18 %.
    const Case cases[] = {
        {"a fiscal line at 10 % takes the rate's replacement article", "FISK", 10, apMap({{"goods_10", "KAF"}}), "KAF",
         "Zamenska šifra po stopi"},
        {"an e-invoice line at 18 % cannot be added", "SEF", 18, apMap({{"auto_add_goods", true}}), "",
         "Automatsko dodavanje nije podržano za ovu stopu."},
    };
    for (const Case& c : cases) {
        ZuvRecord document = invoice();
        ZuvList lines = apItems(apGet(document, u"lines"));
        ASSERT_GE(lines.size(), 2U) << c.what;
        // The second line keeps no code, barcode or name that could tie it to an article.
        ZuvRecord line = lines[1].record();
        // The rate decides the outcome in both cases, so it is set here and not left to the
        // fixture.
        line->set(QStringLiteral("rate"), ZuvValue(c.rate));
        // Each field gets its own unknown text, so that no code, barcode or name in the tables can
        // match by chance.
        for (const char* key : {"seller_code", "barcode", "description"})
            line->set(QString::fromLatin1(key), QStringLiteral("NEPOZNATO-%1").arg(QLatin1String(key)));
        document->set(QStringLiteral("lines"), apList(std::move(lines)));
        ZuvRecord input = goodsInput(c.settings);
        input->set(QStringLiteral("source"), QString::fromLatin1(c.source));
        const ZuvRecord body = Stock::prepare(input, document, goodsRule(), goodsTables(), apMap());
        const std::string json = autoPostingCompactJson(ZuvValue(body)).toStdString();
        // Checks either the article with its kind of match or the error, depending on what the
        // case expects.
        if (*c.article) {
            EXPECT_EQ(textAt(body, "rows/1/sifra"), c.article) << c.what << "\n" << json;
            EXPECT_EQ(textAt(body, "rows/1/match"), c.matchOrError) << c.what << "\n" << json;
        } else {
            EXPECT_EQ(textAt(body, "rows/1/errors/0"), c.matchOrError) << c.what << "\n" << json;
        }
    }
}
