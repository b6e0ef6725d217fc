/*
 * Builds small invoices, posting schemas and code lists in memory, runs the engine's financial
 * step on them and compares the resulting proposal as text. A test usually passes line() and tax()
 * records through invoice(), combines entry() records with rule(), and hands both to evaluate(),
 * which supplies the standard tables. The body that comes back holds rows, totals, findings and
 * flags, read by path with textAt() or flattened by findings(). No state is shared between tests,
 * since the helpers build new records on each call. A few tests call the expression rewriter, the
 * restricted runtime, the advance prefixes or the side check directly.
 */
#include "auto_posting/engine/auto_posting_local_engine.h"
#include "testing/auto_posting_test_support.h"

#include "legacy/interpreter/zuv_runtime.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;
using Engine = AutoPostingLocalEngine;

namespace {

// Makes one invoice line whose VAT is derived, so base 50.00 at rate 20 gets tax 10.00. The three
// base fields are equal because the discount is zero. The id is "1" on each line made here, so
// tests tell lines apart by amount or description.
ZuvValue line(const char* base, const char* rate, const char* description = "")
{
    const ZuvNumber b = ZuvNumber::parse(QString::fromLatin1(base));
    const ZuvNumber r = ZuvNumber::parse(QString::fromLatin1(rate));
    return ZuvValue(apMap({{"id", "1"}, {"base", b}, {"before_discount", b}, {"discount_base", b},
                           {"tax", (b * r / Engine::hundred()).round(2)}, {"rate", r}, {"rate_text", rate},
                           {"category", "S"}, {"quantity", num("1")}, {"description", description},
                           {"discount", num("0")}}));
}

// Makes one row of the VAT breakdown. The tax is passed in, not computed, so the caller has to
// give the figure that the matching lines add up to.
ZuvValue tax(const char* base, const char* taxAmount, const char* rate)
{
    return ZuvValue(apMap({{"base", num(base)}, {"tax", num(taxAmount)}, {"rate", num(rate)}, {"rate_text", rate},
                           {"category", "S"}, {"reason", ""}}));
}

// An invoice whose totals agree with its lines and VAT breakdown.
ZuvRecord invoice(ZuvList lines, ZuvList taxes, const char* prepaid = "0", ZuvList advances = {})
{
    // Net and VAT are summed from the breakdown, not from the lines, and this has to happen before
    // the lists are moved into the record below.
    ZuvNumber net = Engine::zero();
    ZuvNumber vat = Engine::zero();
    for (const ZuvValue& t : taxes) {
        net = net + Engine::n(apGet(t, u"base"));
        vat = vat + Engine::n(apGet(t, u"tax"));
    }
    // Gross is net plus VAT, and payable is gross less the prepaid amount: a breakdown of 1000 +
    // 200 with 500 prepaid gives gross 1200 and payable 700.
    return apMap({{"number", "UF-1"}, {"date", "2026-03-02"}, {"due_date", ""}, {"payment_reference", ""},
                  {"partner", "101234567"}, {"partner_name", "Dobavljač"}, {"code", "380"}, {"currency", "RSD"},
                  {"net", net}, {"gross", net + vat}, {"prepaid", num(prepaid)},
                  {"payable", net + vat - Engine::n(num(prepaid))}, {"rounding", num("0")},
                  {"taxes", apList(std::move(taxes))}, {"lines", apList(std::move(lines))},
                  {"advances", apList(std::move(advances))}, {"hash", "h"}});
}

// One schema entry. Side "D" posts to debit and "P" to credit; amount and condition are expression
// texts that the engine evaluates. With the default mode "L" an entry is evaluated once for each
// invoice line.
ZuvValue entry(const char* account, const char* side, const char* amount, const char* mode = "L",
               const char* condition = "", const char* description = "")
{
    return ZuvValue(apMap({{"account", account}, {"side", side}, {"amount", amount}, {"condition", condition},
                           {"description", description}, {"mode", mode}}));
}

// The voucher type "50" is the one that tables() lists, so a schema made here raises no finding
// about it unless a test changes the field.
ZuvRecord rule(ZuvList entries, bool noInputVat = false)
{
    return apMap({{"id", 17}, {"scope", "FIRM"}, {"vnal", "50"}, {"no_input_vat", noInputVat},
                  {"entries", apList(std::move(entries))}});
}

// The code lists the engine looks accounts and voucher types up in. An account used by a schema
// but absent from this chart becomes a finding, so a test that needs another account must add it.
ZuvRecord tables(const char* supplierFax = "4")
{
    ZuvList chart;
    // Of these four accounts just 4350 starts with '4', so it alone receives the supplierFax
    // value; the others get an empty FAX.
    for (const char* account : {"5400", "2700", "4350", "2020"})
        chart.emplace_back(apMap({{"SIFRA", account}, {"FAX", account[0] == '4' ? supplierFax : ""}}));
    return apMap({{"S_KP", apList(std::move(chart))}, {"F_VNAL", apList({ZuvValue(apMap({{"VNAL", "50"}}))})}});
}

// Defaults to a received document and a session with financial rights. Cutting apl down to "e" is
// enough to raise the finding about missing rights.
ZuvRecord input(bool readonly = false)
{
    return apMap({{"source", "SEF"}, {"apl", "eFR"}, {"readonly", readonly}});
}

// Keeps the order of the findings, so a test that compares the whole list also pins the order in
// which the engine reports them.
QStringList findings(const ZuvRecord& body)
{
    QStringList out;
    for (const ZuvValue& f : apItems(apGet(body, u"findings")))
        out << f.text();
    return out;
}

// Takes the document first, while the engine takes the session input first. The tables are the
// default ones, so tests that need a changed chart call the engine directly.
ZuvRecord evaluate(const ZuvRecord& doc, const ZuvRecord& r, const ZuvRecord& in = input())
{
    return Engine::financial(in, doc, r, tables());
}

} // namespace

TEST(AutoPostingFinancialTest, RowsOfOneAccountMerge)
{
    const ZuvRecord body = evaluate(invoice({line("100.00", "20"), line("50.00", "20")}, {tax("150.00", "30.00", "20")}),
                                    rule({entry("5400", "D", "nOsn")}));
    EXPECT_EQ(textAt(body, "rows/0/account"), "5400");
    EXPECT_EQ(textAt(body, "rows/0/debit"), "150");
    EXPECT_EQ(textAt(body, "rows/0/credit"), "0");
    EXPECT_EQ(textAt(body, "rows/0/source_base"), "150");
    EXPECT_EQ(textAt(body, "rows/0/source_rows/1/debit"), "50");
    EXPECT_EQ(textAt(body, "rows/0/source_rows/2"), "<none>");
    EXPECT_EQ(textAt(body, "rows/0/rule_line"), "1");
    EXPECT_EQ(textAt(body, "rows/1"), "<none>");
}

// The sums are 1000 + 100 = 1100 for cost, 200 + 10 = 210 for VAT and 1100 + 210 = 1310 for the
// supplier, so debit and credit meet at 1310 and no finding is raised.
TEST(AutoPostingFinancialTest, BalancedThreeEntrySchema)
{
    const ZuvRecord doc = invoice({line("1000.00", "20"), line("100.00", "10")},
                                  {tax("1000.00", "200.00", "20"), tax("100.00", "10.00", "10")});
    const ZuvRecord body = evaluate(doc, rule({entry("5400", "D", "nOsn"), entry("2700", "D", "nPor", "S"),
                                               entry("4350", "P", "nIzn + nPor")}));
    EXPECT_EQ(findings(body), QStringList());
    EXPECT_TRUE(apGet(body, u"balanced").logical());
    EXPECT_TRUE(apGet(body, u"can_post").logical());
    // The two flags are independent: a balanced proposal without findings gets can_post, yet
    // posting_enabled stays false.
    EXPECT_FALSE(apGet(body, u"posting_enabled").logical());
    EXPECT_EQ(textAt(body, "debit"), "1310");
    EXPECT_EQ(textAt(body, "credit"), "1310");
    EXPECT_EQ(textAt(body, "document/gross"), "1310");
    EXPECT_EQ(textAt(body, "rule_id"), "17");
    EXPECT_EQ(textAt(body, "rows/1/account"), "2700");
    EXPECT_EQ(textAt(body, "rows/1/debit"), "210");
    EXPECT_EQ(textAt(body, "rows/2/credit"), "1310");
    EXPECT_EQ(textAt(body, "rows/2/posting_document"), "UF-1");
    // Pins the names and the order of the body's fields, so adding, renaming or moving a field in
    // the engine has to be matched here.
    QStringList keys;
    for (const auto& [key, value] : body->fields())
        keys << key;
    EXPECT_EQ(keys.join(u','), QStringLiteral("ok,destination,document,rule_id,scope,vnal,rows,debit,credit,findings,"
                                              "missing_accounts,balanced,ready_for_review,can_post,posting_enabled"));

    // A read-only session cannot post even without findings.
    EXPECT_FALSE(apGet(evaluate(doc, rule({entry("5400", "D", "nOsn"), entry("2700", "D", "nPor", "S"),
                                           entry("4350", "P", "nIzn + nPor")}),
                                input(true)),
                       u"can_post")
                     .logical());
}

// The 0.004 entry rounds to 0.00 and leaves no row, which is why row 0 is already 4350. The amount
// -12.345 rounds away from zero to -12.35 and stays on credit as a negative instead of moving to
// debit.
TEST(AutoPostingFinancialTest, AmountsRoundToCentsOnTheirSide)
{
    const ZuvRecord doc = invoice({line("100.00", "20")}, {tax("100.00", "20.00", "20")});
    const ZuvRecord body = evaluate(doc, rule({entry("5400", "D", "0.004"), entry("4350", "P", "-12.345"),
                                               entry("2020", "X", "5")}));
    EXPECT_EQ(textAt(body, "rows/0/account"), "4350");
    EXPECT_EQ(textAt(body, "rows/0/credit"), "-12.35");
    // Another side posts 0 on both.
    EXPECT_EQ(textAt(body, "rows/1/debit"), "0");
    EXPECT_EQ(textAt(body, "rows/1/credit"), "0");
    // Debit is 0 and credit is -12.35, so the proposal has to be reported as out of balance.
    EXPECT_TRUE(findings(body).contains(QStringLiteral("Predlog nije u ravnoteži D/P.")));
}

// Schemas may spell the logical words as and, or, not, True and False; these are rewritten to the
// dotted operators before evaluation.
TEST(AutoPostingFinancialTest, ConditionsUseTheSchemaWords)
{
    // The word inside the quoted text must survive, otherwise the comparison with the description
    // would look for a different string.
    EXPECT_EQ(Engine::rewriteExpression(QStringLiteral("nOsn > 60 and not cOpis == 'x and y' or True")),
              QStringLiteral("nOsn > 60 .AND. .NOT. cOpis == 'x and y' .OR. .T."));
    // Upper-case AND and an operator already in dotted form are left as they are. The backslash
    // keeps the quoted text open past the inner quote, so its "or" is not rewritten while the
    // False after it is.
    EXPECT_EQ(Engine::rewriteExpression(QStringLiteral("a AND b .and. \"q\\\" or\" False")),
              QStringLiteral("a AND b .and. \"q\\\" or\" .F."));
    const ZuvRecord doc = invoice({line("100.00", "20", "a and b"), line("50.00", "20", "a")},
                                  {tax("150.00", "30.00", "20")});
    // The first line meets both parts of the condition, and the second fails at 50 > 60, so 100 is
    // posted and not 150.
    const ZuvRecord body =
        evaluate(doc, rule({entry("5400", "D", "nOsn", "L", "nOsn > 60 and cOpis == 'a and b'")}));
    EXPECT_EQ(textAt(body, "rows/0/debit"), "100");
}

// A failing expression must not abort the evaluation. It turns into a finding that carries the
// entry's position, counted from 1, and the remaining entries are still posted.
TEST(AutoPostingFinancialTest, FailuresOfOneEntryBecomeFindingsPerRow)
{
    // There are two lines but one breakdown row, so the expected count of two findings shows that
    // the entry was tried once for each line.
    const ZuvRecord doc = invoice({line("100.00", "20"), line("50.00", "20")}, {tax("150.00", "30.00", "20")});
    struct Case
    {
        const char* amount;
        const char* message;
    } cases[] = {
        {"ROUND(nOsn, 7)", "Neispravni argumenti ROUND."},
        {"RUNCMD('APL/X.CMD')", "Spoljni kod nije dozvoljen."},
        {"MEMOREAD('/etc/passwd')", "Nepodržana funkcija: MEMOREAD"},
        {"'abc'", "Neispravan broj: abc"},
        // An expression past its step budget.
        {"ASCAN(ARRAY(10000), {|x| LEN(STR(nOsn)) + LEN(STR(nPor)) < 0})", "Prekoračen limit izraza"},
    };
    // The broken amount is always the second entry, hence the "Stav 2: " prefix, and the good
    // entry before it posts the VAT of both lines, 20 + 10 = 30.
    for (const Case& c : cases) {
        const ZuvRecord body = evaluate(doc, rule({entry("2020", "D", "nPor"), entry("5400", "D", c.amount)}));
        const QStringList f = findings(body);
        EXPECT_EQ(f.count(QStringLiteral("Stav 2: ") + QString::fromUtf8(c.message)), 2) << c.amount << " "
                                                                                          << f.join(u'|').toStdString();
        // The other entry still made its row.
        EXPECT_EQ(textAt(body, "rows/0/debit"), "30") << c.amount;
    }
    // The lines give 37.31 and 20.71, together 58.02. INT_MP(1.005) has to be 1.01, which needs
    // decimal arithmetic: the nearest binary double lies just under 1.005 and would round to 1.00.
    const ZuvRecord rounded = evaluate(doc, rule({entry("5400", "D", "ROUND(nOsn / 3, 1) + INT_MP(1.005) + "
                                                                     "ABS(-1) + MIN(1, 2) + MAX(0, 1)")}));
    EXPECT_EQ(textAt(rounded, "rows/0/debit"), "58.02"); // 33.3 + 1.01 + 3 and 16.7 + 1.01 + 3
}

// Checks both sides of the restriction: functions that reach files, tables or dynamic code are
// gone, while text, number and date functions still work.
TEST(AutoPostingFinancialTest, SandboxKeepsOnlyPureFunctions)
{
    ZuvRuntime rt;
    apRestrictRuntime(rt, QStringLiteral("Spoljni kod nije dozvoljen."));
    for (const char* name : {"MEMOREAD", "FOPEN", "DBSKIP", "FIELD", "SELECT", "EVAL", "_REPL", "GET_PP"})
        EXPECT_FALSE(rt.hasFunction(QString::fromLatin1(name))) << name;
    // RUNCMD stays registered on purpose of its message: calling it reports that external code is
    // not allowed, whereas a removed function such as MEMOREAD is reported as unsupported.
    for (const char* name : {"SUBSTR", "STR", "VAL", "PADL", "CTOD", "RUNCMD"})
        EXPECT_TRUE(rt.hasFunction(QString::fromLatin1(name))) << name;
    // Running a command file directly is refused with the same text that was handed to
    // apRestrictRuntime.
    EXPECT_EQ(failureOf([&] { rt.run(QStringLiteral("APL/X.CMD")); }), "Spoljni kod nije dozvoljen.");
    EXPECT_EQ(rt.expression(QStringLiteral("IIF(1 > 0, SUBSTR('abc', 2, 1), 'n')")), ZuvValue("b"));
}

// Covers a prepaid amount without advance data, an advance invoice, and an advance whose figures
// differ from the prepaid amount.
TEST(AutoPostingFinancialTest, AdvanceFindings)
{
    const ZuvList lines{line("1000.00", "20")};
    const ZuvList taxes{tax("1000.00", "200.00", "20")};
    // 500 is prepaid but no advance rows are given and the schema has no advance entry, so both
    // are reported. The third finding comes from the single debit entry, which has no credit
    // against it.
    EXPECT_EQ(findings(evaluate(invoice(lines, taxes, "500.00"), rule({entry("5400", "D", "nOsn")}))),
              (QStringList{QStringLiteral("Nedostaju istorijski poreski podaci avansa."),
                           QStringLiteral("Šema nema stavove avansa."), QStringLiteral("Predlog nije u ravnoteži D/P.")}));
    ZuvRecord advanceInvoice = invoice(lines, taxes, "500.00");
    // Code 386 marks the document itself as an advance invoice, so its schema is not expected to
    // contain entries that close advances.
    advanceInvoice->set(QStringLiteral("code"), QStringLiteral("386"));
    EXPECT_FALSE(findings(evaluate(advanceInvoice, rule({entry("5400", "D", "nOsn")})))
                     .contains(QStringLiteral("Šema nema stavove avansa.")));

    // An advance has the shape of a breakdown row plus its own number and date. Here it is worth
    // 400 + 80 = 480 against 500 prepaid, and the test expects the mismatch to be reported.
    ZuvRecord advanceRow = apCopy(tax("400.00", "80.00", "20").record());
    advanceRow->set(QStringLiteral("advance_id"), QStringLiteral("AV-9"));
    advanceRow->set(QStringLiteral("advance_date"), QStringLiteral("2026-02-01"));
    const ZuvRecord doc = invoice(lines, taxes, "500.00", {ZuvValue(advanceRow)});
    const ZuvRecord body = evaluate(doc, rule({entry("2700", "D", "nPorAv", "L", "", "Avans"),
                                               entry("4350", "P", "nIznAv + nPorAv")}));
    EXPECT_TRUE(findings(body).contains(QStringLiteral("Avansi nisu usaglašeni.")));
    // The VAT row is posted on the advance's own number, and the invoice number moves into the
    // description in brackets so that the link between them is kept.
    EXPECT_EQ(textAt(body, "rows/0/advance_id"), "AV-9");
    EXPECT_EQ(textAt(body, "rows/0/posting_document"), "AV-9");
    EXPECT_EQ(textAt(body, "rows/0/description"), "[UF-1] Avans");
    EXPECT_EQ(textAt(body, "rows/0/debit"), "80");
    // Closing prefix "4": the supplier side posts on the invoice itself.
    EXPECT_EQ(textAt(body, "rows/1/advance_id"), "");
    EXPECT_EQ(textAt(body, "rows/1/posting_document"), "UF-1");
    // The supplier amount is the advance's base plus its VAT, 400 + 80.
    EXPECT_EQ(textAt(body, "rows/1/credit"), "480");
    // A prefix is the first digit of the account. The leading space in " 4700" is skipped, and the
    // prefixes keep the order of the entries.
    EXPECT_EQ(Engine::advanceClosingPrefixes(apItems(apGet(rule({entry(" 4700", "P", "nPorAv"), entry("2700", "D", "nIznAv")}),
                                                           u"entries"))),
              (QStringList{QStringLiteral("4"), QStringLiteral("2")}));
}

// When input VAT may not be deducted, the cost entry takes base and VAT together, 100 + 20 = 120,
// and the 2700 entry leaves no row. The supplier is therefore row 1 and is still credited with the
// full 120.
TEST(AutoPostingFinancialTest, NoInputVatTurnsVatIntoCost)
{
    const ZuvRecord doc = invoice({line("100", "20")}, {tax("100", "20", "20")});
    const ZuvRecord body = evaluate(doc, rule({entry("5400", "D", "nOsn"), entry("2700", "D", "nPor"),
                                               entry("4350", "P", "nIzn + nPor")},
                                              true));
    EXPECT_EQ(textAt(body, "rows/0/debit"), "120");
    EXPECT_EQ(textAt(body, "rows/1/account"), "4350");
    EXPECT_EQ(textAt(body, "rows/1/credit"), "120");
    // The base of 100 is noted on the supplier row alone; the cost row has no such field.
    EXPECT_EQ(textAt(body, "rows/1/osn_por"), "100");
    EXPECT_EQ(textAt(body, "rows/1/osn_porp"), "0");
    EXPECT_EQ(textAt(body, "rows/0/osn_por"), "<none>");
    EXPECT_EQ(textAt(body, "rows/2"), "<none>");
}

// A payment reference takes the place of the description on the partner row if it fits. The two
// samples stand on either side of the limit, 25 and 26 characters.
TEST(AutoPostingFinancialTest, PaymentReferenceOnPartnerRows)
{
    for (const auto& [reference, replaced] : {std::pair{"1234567890123456789012345", true},
                                              std::pair{"12345678901234567890123456", false}}) {
        ZuvRecord doc = invoice({line("100", "20")}, {tax("100", "20", "20")});
        doc->set(QStringLiteral("payment_reference"), QString::fromLatin1(reference));
        const ZuvRecord body = evaluate(doc, rule({entry("5400", "D", "nIzn + nPor", "L", "", "Trošak"),
                                                   entry("4350", "P", "nIzn + nPor", "L", "", "Dobavljač")}));
        EXPECT_EQ(textAt(body, "rows/0/description"), "Trošak");
        // The longer reference is not cut: the row keeps the schema's description, and a finding
        // tells the user why.
        EXPECT_EQ(textAt(body, "rows/1/description"), replaced ? reference : "Dobavljač");
        EXPECT_EQ(textAt(body, "rows/1/reference_in_vk"), replaced ? "true" : "<none>");
        EXPECT_EQ(findings(body).contains(QStringLiteral("Poziv na broj ima više od 25 znakova i ne staje u GLK.VK.")),
                  !replaced);
    }
}

// Several problems are raised at once to show that the engine collects them all, in a fixed order,
// instead of stopping at the first.
TEST(AutoPostingFinancialTest, CodeListAndRightsFindings)
{
    const ZuvRecord doc = invoice({line("100", "20")}, {tax("100", "20", "20")});
    // Account 4399 is absent from the chart and used by two entries, yet the expected list names
    // it once.
    ZuvRecord r = rule({entry("5400", "D", "nIzn + nPor"), entry("4399", "P", "nIzn + nPor", "L", "", "#ANUL"),
                        entry("4399", "P", "nIzn + nPor + nAnul")});
    r->set(QStringLiteral("vnal"), QStringLiteral("99"));
    ZuvRecord in = input();
    in->set(QStringLiteral("apl"), QStringLiteral("e"));
    const ZuvRecord body = Engine::financial(in, doc, r, tables());
    EXPECT_EQ(findings(body), (QStringList{QStringLiteral("Posebno anuliranje nije podržano."),
                                           QStringLiteral("Šema zahteva nepodržan dodatni kontekst."),
                                           QStringLiteral("Konto ne postoji u lokalnom šifarniku: 4399"),
                                           QStringLiteral("Finansijska vrsta naloga 99 ne postoji u lokalnom šifarniku firme."),
                                           QStringLiteral("Nema prava Finansijskog poslovanja.")}));
    EXPECT_EQ(textAt(body, "missing_accounts/0"), "4399");
    EXPECT_FALSE(apGet(body, u"ready_for_review").logical());
    // A zero amount leaves no row, so an otherwise valid schema ends with the finding that nothing
    // was produced.
    EXPECT_EQ(findings(evaluate(doc, rule({entry("5400", "D", "0")}))).last(), QStringLiteral("Šema nije proizvela stavove."));
    // A tolerance outside 0 to 1 is an error that ends the evaluation, not a finding in the body.
    EXPECT_EQ(failureOf([&] { evaluate(doc, rule({entry("5400", "D", "nOsn")}), apMap({{"tolerance", "2"}})); }),
              "Tolerancija mora biti od 0 do 1.");
}

// A credit note is posted on the sides opposite to its invoice's, received or sent, whether its
// schema copies the invoice's sides (as the standard rows and the demo's do) or is written for the
// credit note; an invoice keeps the sides its schema gives.
TEST(AutoPostingFinancialTest, ACreditNoteTurnsTheInvoicesSides)
{
    // Builds the purchase schema in either orientation; true swaps cost and VAT with the supplier.
    // With no discount on the line, nRab adds nothing and the amounts are 250, 50 and 300.
    const auto received = [](bool creditNoteSides) {
        const char* cost = creditNoteSides ? "P" : "D";
        const char* supplier = creditNoteSides ? "D" : "P";
        return rule({entry("5400", cost, "nIzn - nRab"), entry("2700", cost, "nPor", "S"), entry("4350", supplier, "nIzn - nRab + nPor")});
    };
    // The sales counterpart: the customer carries the full 300 against 250 of revenue and 50 of
    // VAT.
    const auto sent = [](bool creditNoteSides) {
        const char* customer = creditNoteSides ? "P" : "D";
        const char* sale = creditNoteSides ? "D" : "P";
        return rule({entry("2020", customer, "nIzn - nRab + nPor"), entry("6040", sale, "nIzn - nRab"), entry("4700", sale, "nPor", "S")});
    };
    const struct
    {
        const char* what;
        const char* source;
        const char* code;
        ZuvRecord schema;
        // account:debit:credit of each row, in order
        QStringList rows;
    } cases[] = {
        {"received invoice", "SEF", "380", received(false), {"5400:250:0", "2700:50:0", "4350:0:300"}},
        {"received credit note, the invoice's schema", "SEF", "381", received(false), {"5400:0:250", "2700:0:50", "4350:300:0"}},
        {"received credit note, its own schema", "SEF", "381", received(true), {"5400:0:250", "2700:0:50", "4350:300:0"}},
        {"refunded receipt, the invoice's schema", "FISK", "381", received(false), {"5400:0:250", "2700:0:50", "4350:300:0"}},
        {"sent invoice", "OUT", "380", sent(false), {"2020:300:0", "6040:0:250", "4700:0:50"}},
        {"sent credit note, the invoice's schema", "OUT", "381", sent(false), {"2020:0:300", "6040:250:0", "4700:50:0"}},
        {"sent credit note, its own schema", "OUT", "381", sent(true), {"2020:0:300", "6040:250:0", "4700:50:0"}},
    };
    // Both orientations of a credit note schema must end in the same rows, which shows that a
    // schema already written for a credit note is not turned a second time.
    for (const auto& c : cases) {
        ZuvRecord doc = invoice({line("250.00", "20")}, {tax("250.00", "50.00", "20")});
        doc->set(QStringLiteral("code"), QString::fromLatin1(c.code));
        ZuvRecord in = input();
        in->set(QStringLiteral("source"), QString::fromLatin1(c.source));
        // The standard chart lacks 6040 and 4700, and without them the sent cases would report
        // missing accounts. Each tables() call builds a new chart, so the additions do not reach
        // other cases.
        ZuvRecord chart = tables();
        for (const char* account : {"6040", "4700"})
            apGet(chart, u"S_KP").array()->items.emplace_back(apMap({{"SIFRA", account}, {"FAX", ""}}));
        const ZuvRecord body = Engine::financial(in, doc, c.schema, chart);
        QStringList rows;
        for (const ZuvValue& row : apItems(apGet(body, u"rows"))) {
            rows << Engine::s(apGet(row, u"account")) + u':' + Engine::s(apGet(row, u"debit")) + u':' + Engine::s(apGet(row, u"credit"));
            // The members of a merged row are on the same sides as the row.
            for (const ZuvValue& member : apItems(apGet(row, u"source_rows")))
                EXPECT_EQ(Engine::s(apGet(member, u"debit")) == u"0", Engine::s(apGet(row, u"debit")) == u"0") << c.what;
        }
        EXPECT_EQ(rows, c.rows) << c.what;
        EXPECT_EQ(findings(body), QStringList()) << c.what;
        EXPECT_EQ(textAt(body, "debit"), "300") << c.what;
        EXPECT_EQ(textAt(body, "credit"), "300") << c.what;
    }
}

// An invoice whose schema books the partner as a credit note would is held back with the reason.
TEST(AutoPostingFinancialTest, AnInvoiceOnACreditNotesSidesIsAFinding)
{
    ZuvRecord doc = invoice({line("250.00", "20")}, {tax("250.00", "50.00", "20")});
    // The proposal balances at 300 on both sides, so the one finding can come only from the
    // supplier standing on debit.
    const ZuvRecord body = evaluate(doc, rule({entry("5400", "P", "nOsn"), entry("2700", "P", "nPor", "S"), entry("4350", "D", "nIzn + nPor")}));
    EXPECT_EQ(findings(body), QStringList{QStringLiteral("Strane predloga ne odgovaraju vrsti dokumenta 380 (Račun): dobavljač se knjiži na potražuje.")});
    EXPECT_FALSE(apGet(body, u"can_post").logical());

    // The check on its own, as the server runs it on a proposal: rows that do not show the
    // partner (no partner account, or none of the four types) are not judged.
    const auto rows = [](const char* account, const char* debit, const char* credit) {
        // One row is enough, because the check looks at the partner's account and which side holds
        // the amount.
        return ZuvList{ZuvValue(apMap({{"account", account}, {"debit", debit}, {"credit", credit}}))};
    };
    // A credit note sent to a customer should credit 2020, so a debit of 300 yields the problem
    // text. An empty string means that nothing was objected to.
    EXPECT_EQ(Engine::sidesProblem(QStringLiteral("OUT"), QStringLiteral("381"), rows("2020", "300", "0")),
              QStringLiteral("Strane predloga ne odgovaraju vrsti dokumenta 381 (Knjižno odobrenje): kupac se knjiži na potražuje."));
    // The account is recognised in spite of its leading space, and a supplier credited on a
    // received credit note is the mirror case.
    EXPECT_EQ(Engine::sidesProblem(QStringLiteral("SEF"), QStringLiteral("381"), rows(" 4350", "0", "300")),
              QStringLiteral("Strane predloga ne odgovaraju vrsti dokumenta 381 (Knjižno odobrenje): dobavljač se knjiži na duguje."));
    EXPECT_EQ(Engine::sidesProblem(QStringLiteral("SEF"), QStringLiteral("381"), rows("4700", "0", "300")), QString()) << "VAT, not the supplier";
    EXPECT_EQ(Engine::sidesProblem(QStringLiteral("SEF"), QStringLiteral("381"), rows("2430", "0", "300")), QString()) << "paid at the till";
    EXPECT_EQ(Engine::sidesProblem(QStringLiteral("SEF"), QStringLiteral("999"), rows("4350", "300", "0")), QString());
    // An advance invoice sent to a customer debits the customer as an ordinary invoice does, so
    // this row is accepted.
    EXPECT_EQ(Engine::sidesProblem(QStringLiteral("OUT"), QStringLiteral("386"), rows("2020", "300", "0")), QString());
}
