// The return's forms as one table: the totals and rates its rows define, read from their labels,
// and the keys a saved return writes its cells under.
#include "vat/workflow/pdv_form_schema.h"

#include "platform/app_error.h"

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// PPP is left out as the usual kind, so a kind shows just where a rule leaves the return: 9.5 ends
// in "P2 4:AMOUNT".
QString cellText(const PdvFormCell& c)
{
    return (c.kind == u"PPP" ? QString() : c.kind + u' ') + c.position + u':' + c.column;
}

// "9.2:AMOUNT = 1.10:P20 + 2.9:P20", a rate rule "1.1:P20 = 20 % 1.1:O20", a rule not below zero
// with " (>= 0)".
QString ruleText(const PdvFormRule& rule)
{
    QString text = cellText(rule.cell) + QStringLiteral(" = ");
    // A rate rule has a single base, so the first term says it all; first() needs the list not to
    // be empty.
    if (rule.kind == PdvFormRule::Kind::Rate)
        return text + QString::number(rule.percent) + QStringLiteral(" % ") + cellText(rule.terms.first().second);
    // The first term shows a sign only when it is taken away, as in 11.2. Terms are written in the
    // rule's own order, so the expected texts check that order too.
    for (qsizetype i = 0; i < rule.terms.size(); ++i)
        text += (i == 0 ? (rule.terms[i].first < 0 ? QStringLiteral("- ") : QString()) : (rule.terms[i].first < 0 ? QStringLiteral(" - ") : QStringLiteral(" + ")))
                + cellText(rule.terms[i].second);
    return text + (rule.notBelowZero ? QStringLiteral(" (>= 0)") : QString());
}

} // namespace

// Compares rules as text, so a failure shows the formula itself. The counts catch a rule too many
// or too few, the listed texts a wrong term, sign or column.
TEST(PdvFormSchema, TheTotalsAreWhatTheLabelsWrite)
{
    QStringList totals;
    QStringList rates;
    for (const PdvFormRule& rule : pdvFormRules(s("PPP")))
        (rule.kind == PdvFormRule::Kind::Rate ? rates : totals).append(ruleText(rule));
    // Sections 1, 2, 6a and 6b in their four columns (the totals of VAT in its two), 7, 9, 10, 11.
    EXPECT_EQ(totals.size(), 35) << totals.join(u'\n').toStdString();
    // The 35 are 24 totals by rate (four positions in four columns, four in two) and 11 single
    // amounts. The first group is sampled here, the second listed in full.
    for (const char* expected : {
             "1.7:O20 = 1.1:O20 + 1.2:O20 + 1.3:O20 + 1.4:O20 + 1.5:O20 - 1.6:O20",
             "1.7:P10 = 1.1:P10 + 1.2:P10 + 1.3:P10 + 1.4:P10 + 1.5:P10 - 1.6:P10",
             "1.10:P20 = 1.7:P20 + 1.8:P20 - 1.9:P20",
             "1.10:P10 = 1.7:P10 + 1.8:P10 - 1.9:P10",
             "2.6:O10 = 2.1:O10 + 2.2:O10 + 2.3:O10 + 2.4:O10 - 2.5:O10",
             "2.9:P20 = 2.6:P20 + 2.7:P20 - 2.8:P20",
             "6a.5:P20 = 6a.1:P20 + 6a.2:P20 + 6a.3:P20 - 6a.4:P20",
             "6a.8:P10 = 6a.5:P10 + 6a.6:P10 - 6a.7:P10",
             "6b.6:O20 = 6b.1:O20 + 6b.2:O20 + 6b.3:O20 + 6b.4:O20 - 6b.5:O20",
             "6b.9:P20 = 6b.6:P20 + 6b.7:P20 - 6b.8:P20",
             "7.3:AMOUNT = 7.1:AMOUNT + 7.2:AMOUNT",
             "9.1:AMOUNT = 1.7:O20",
             "9.2:AMOUNT = 1.10:P20 + 2.9:P20",
             "9.3:AMOUNT = 1.7:O10",
             "9.4:AMOUNT = 1.10:P10 + 2.9:P10",
             "9.5:AMOUNT = 3.1:AMOUNT + 9.1:AMOUNT + 9.3:AMOUNT - P2 4:AMOUNT",
             "9.6:AMOUNT = 3.1:AMOUNT + 4.1:AMOUNT + 9.1:AMOUNT + 9.3:AMOUNT",
             "9.7:AMOUNT = 9.2:AMOUNT + 9.4:AMOUNT",
             "10.9:AMOUNT = 10.1:AMOUNT + 10.2:AMOUNT + 10.3:AMOUNT - 10.4:AMOUNT + 10.5:AMOUNT - 10.6:AMOUNT + 10.7:AMOUNT - 10.8:AMOUNT",
             "11.1:AMOUNT = 9.7:AMOUNT - 10.9:AMOUNT (>= 0)",
             "11.2:AMOUNT = - 9.7:AMOUNT + 10.9:AMOUNT (>= 0)",
         })
        EXPECT_TRUE(totals.contains(s(expected))) << expected;
    EXPECT_FALSE(totals.contains(s("1.10:O20 = 1.7:O20 + 1.8:O20 - 1.9:O20"))) << "the form shades 1.10's bases";
    // Each VAT beside its base in the positions by rate that are no totals, 1.3 and 1.4 (no VAT
    // where the supplier is not the tax debtor) left out.
    EXPECT_EQ(rates.size(), 52);
    // The 52 are 26 plain positions at two rates: six in section 1, seven in 2, six in 6a and
    // seven in 6b.
    EXPECT_TRUE(rates.contains(s("1.1:P20 = 20 % 1.1:O20")));
    EXPECT_TRUE(rates.contains(s("6b.8:P10 = 10 % 6b.8:O10")));
    EXPECT_FALSE(rates.contains(s("1.3:P20 = 20 % 1.3:O20")));
    // 1.7 has both cells, but as a bold row it is checked as a sum and gets no rate rule.
    EXPECT_FALSE(rates.contains(s("1.7:P20 = 20 % 1.7:O20")));

    QStringList appendix;
    for (const PdvFormRule& rule : pdvFormRules(s("P2")))
        appendix.append(ruleText(rule));
    // Compared as a whole list, so an extra rule for Appendix 2 fails as well as a missing one.
    EXPECT_EQ(appendix, QStringList{s("P2 4:AMOUNT = P2 1:AMOUNT + P2 2:AMOUNT + P2 3:AMOUNT")});
    EXPECT_TRUE(pdvFormRules(s("P1")).isEmpty()) << "Appendix 1 has no totals";
    // A near miss of a real kind must not be accepted as a prefix. Only the schema lookup throws;
    // the rules lookup returns an empty list.
    EXPECT_THROW(pdvFormSchema(s("PP")), AppError);
}

// Takes each key to its cell and back. Accepted variants must return in the one written form, so
// _6a_8_VAT10 comes back as _6a_8_Vat10.
TEST(PdvFormSchema, TheKeysOfAReturnsCells)
{
    const struct
    {
        const char* key;
        const char* cell; // "" for none
        // What pdvReturnKey must give for the cell; not read for keys that yield none.
        const char* written;
    } cases[] = {
        {"_1_2_TaxableAmount20", "1.2:O20", "_1_2_TaxableAmount20"},
        {"_1_10_Vat20", "1.10:P20", "_1_10_Vat20"},
        {"_6b_7_TaxableAmount10", "6b.7:O10", "_6b_7_TaxableAmount10"},
        {"_6a_8_VAT10", "6a.8:P10", "_6a_8_Vat10"},
        {"_9_1_Amount", "9.1:AMOUNT", "_9_1_Amount"},
        {"_6v_Amount", "6v:AMOUNT", "_6v_Amount"},
        {"Amount8", "8:AMOUNT", "_8_Amount"},
        {"_5_4_Fee", "5.4:AMOUNT", "_5_4_Amount"},
        {"Appendix2.TotalAmount", "P2 4:AMOUNT", "Appendix2.TotalAmount"},
        {"Appendix2.equipmentamount", "P2 1:AMOUNT", "Appendix2.EquipmentAmount"},
        {"Appendix2.Note", "", ""},
        {"Appendix1._1_1_Vat20", "", ""},
        {"_1_2_Note", "", ""},
        {"VatPeriodStart", "", ""},
    };
    for (const auto& c : cases) {
        const std::optional<PdvFormCell> cell = pdvReturnCell(s(c.key));
        // A missing cell is compared as an empty text, so a key that should be turned away but
        // yields a cell fails here.
        EXPECT_EQ(cell ? cellText(*cell) : QString(), s(c.cell)) << c.key;
        // Rejected keys stop at the comparison above; going on would dereference an empty
        // optional.
        if (cell)
            EXPECT_EQ(pdvReturnKey(*cell), s(c.written)) << c.key;
    }
}
