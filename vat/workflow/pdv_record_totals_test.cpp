// The figures of the VAT records and returns: every amount in dinars and paras, every VAT beside
// its base, every total of its parts as the form defines it, an EPP's deduction within its VAT.
#include "vat/workflow/pdv_record_totals.h"

#include "vat/workflow/pdv_record_totals_test_support.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::pdv_totals_test;

namespace {

// Decodes the literal as UTF-8, so that the letters and signs of the expected sentences ("više",
// "×", "−") reach the comparison whole.
QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The first problem's path and sentence, or "" when the record adds up.
QString firstProblem(const char* kind, const QJsonObject& document)
{
    // No labels are passed, so every figure is named by its path and the sentences expected below
    // carry raw keys such as Vat20. Problems after the first are dropped here; a test that counts
    // them calls pdvRecordProblems itself.
    const QList<PdvRecordProblem> problems = pdvRecordProblems(s(kind), pdvRecordAmounts(document));
    // A problem's text holds at least the ": " put between path and sentence, so an empty string
    // can only come from an empty list.
    return problems.isEmpty() ? QString() : problems.first().path + QStringLiteral(": ") + problems.first().message;
}

// The document is taken by value and only this copy changes, so one demo return can serve as the
// start of many cases without one edit showing in the next.
QJsonObject edited(QJsonObject document, const QJsonObject& changes)
{
    // A key already present gets the new value, another is added. Only top-level keys are reached:
    // to change a figure inside Appendix2, the changes must hold that whole object.
    for (auto it = changes.begin(); it != changes.end(); ++it)
        document.insert(it.key(), it.value());
    return document;
}

} // namespace

// The table the record form and zuv_server are tested with too: each record under its template's
// labels, each return's positions under the labels of its 2027 data.
TEST(PdvRecordTotals, TheRecordsAndReturnsOfTheSharedTable)
{
    const QJsonObject table = cases();
    // A missing "records" key also reads as an empty array, and the loop below would then pass
    // without having checked a record.
    ASSERT_FALSE(table.value(s("records")).toArray().isEmpty());
    for (const QJsonValue& v : table.value(s("records")).toArray()) {
        const QJsonObject c = v.toObject();
        const QString kind = c.value(s("kind")).toString();
        // The kind picks both the rules and the labels, so the sentence is compared as it reads
        // with the template's names, not with paths.
        const QList<PdvRecordProblem> problems =
            pdvRecordProblems(kind, pdvRecordAmounts(c.value(s("document")).toObject()), templateLabels(kind));
        // Only the first problem counts. A case without "refused" reads as an empty string, which
        // is the same as expecting the record to add up.
        EXPECT_EQ(problems.isEmpty() ? QString() : problems.first().message, c.value(s("refused")).toString())
            << c.value(s("name")).toString().toStdString();
    }
    // The returns need a guard of their own, as their loop is as silent on an empty list as that
    // of the records.
    ASSERT_FALSE(table.value(s("returns")).toArray().isEmpty());
    for (const QJsonValue& v : table.value(s("returns")).toArray()) {
        const QJsonObject c = v.toObject();
        const QJsonObject record = demoReturn(c.value(s("id")).toString());
        // Stops the test at an id that yields no figures, naming the id, before positions are
        // built from an empty record.
        ASSERT_FALSE(record.isEmpty()) << c.value(s("id")).toString().toStdString();
        const ReturnPositions positions = returnPositions(record, c.value(s("positions")).toObject());
        const QList<PdvRecordProblem> problems = pdvRecordProblems(s("PPPDV"), positions.amounts, positions.labels);
        // The path is compared apart from the sentence, because the sentence names the figure by
        // its label and so does not show which key was refused.
        EXPECT_EQ(problems.isEmpty() ? QString() : problems.first().path, c.value(s("path")).toString())
            << c.value(s("name")).toString().toStdString();
        EXPECT_EQ(problems.isEmpty() ? QString() : problems.first().message, c.value(s("refused")).toString())
            << c.value(s("name")).toString().toStdString();
    }
}

TEST(PdvRecordTotals, EachFigureIsItsBaseTimesTheRateAndEachTotalItsParts)
{
    // Both totals equal the invoice's figures, so the sums hold and only the rate is broken:
    // 5000.00 × 20 % is 1000.00, not 10.00. Total_Vat is off by as much, but keys are read in
    // sorted order, so Invoice is rated before Total and is the one named.
    const QJsonObject turnover{{"TurnoverExceptForTransferOfTheRight",
        QJsonObject{{"TurnoverAtRateOf20Percent", QJsonObject{{"Invoice_Base", "5000.00"}, {"Invoice_Vat", "10.00"},
                                                         {"Total_Base", "5000.00"}, {"Total_Vat", "10.00"}}}}}};
    const QJsonObject ppp1017 = demoReturn(s("1017"));
    ASSERT_FALSE(ppp1017.isEmpty());
    // One record and the exact text of its first problem, path included; an empty text means that
    // it adds up.
    struct Case
    {
        const char* name;
        const char* kind;
        QJsonObject document;
        const char* problem;
    };
    // A VAT may be less than one dinar away from base × rate: on 1000.00, 200.40 is 0.40 from
    // 200.00 and passes, while 300.00 is 100.00 away and is refused. Totals have no such room and
    // must match to the cent. A part that is not stated counts as zero but is still named: 6a.5 is
    // compared with 100.00 + 0 + 0 − 0. In a PE every amount is read before any rule runs, so too
    // many decimals are reported ahead of a wrong rate or total.
    const Case cases[] = {
        {"PE of 300.00 VAT on 1000.00", "PE",
            QJsonObject{{"BaseAmount20", "1000.00"}, {"Vat20", "300.00"}, {"TotalCalculatedVat", "300.00"}},
            "Vat20: Vat20 iznosi 300.00, a BaseAmount20 1000.00 × 20 % daje 200.00."},
        {"PE of 1000.00 with 200.40 VAT of its documents", "PE",
            QJsonObject{{"BaseAmount20", "1000.00"}, {"Vat20", "200.40"}, {"TotalCalculatedVat", "200.40"}}, ""},
        {"PE of a JSON number with three decimals", "PE",
            QJsonObject{{"BaseAmount20", 1000.005}, {"Vat20", "200.00"}, {"TotalCalculatedVat", "200.00"}},
            "BaseAmount20: Iznos u polju BaseAmount20 ima više decimala nego što polje prima (najviše 2): 1000.005"},
        {"PE whose number of a document is no amount", "PE",
            QJsonObject{{"DocumentNumber", "13.001"}, {"BaseAmount20", "1000.00"}, {"Vat20", "200.00"}, {"TotalCalculatedVat", "200.00"}}, ""},
        {"ZE with cents", "ZE", QJsonObject{{"baseAmount20", "3932126.05"}, {"calculatedVat20", "786425.21"}}, ""},
        {"EPP of 10.00 VAT on 5000.00", "EPP", QJsonObject{{"TurnoverAsSupplier", turnover}},
            "TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.Invoice_Vat: "
            "TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.Invoice_Vat iznosi 10.00, a "
            "TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.Invoice_Base 5000.00 × 20 % daje 1000.00."},
        {"EPP import total not its parts", "EPP", QJsonObject{{"VatForImport", QJsonObject{{"PaidVatRate20", "40.00"}, {"TotalPaidVat", "50.00"}}}},
            "VatForImport.TotalPaidVat: VatForImport.TotalPaidVat iznosi 50.00, a VatForImport.PaidVatRate20 daje 40.00."},
        {"EPP paid to a farmer in three decimals", "EPP", QJsonObject{{"VatPaidToFarmer", QJsonObject{{"TotalVatPaidToFarmer", "10.125"}}}},
            "VatPaidToFarmer.TotalVatPaidToFarmer: Iznos u polju VatPaidToFarmer.TotalVatPaidToFarmer ima više decimala nego što polje prima "
            "(najviše 2): 10.125"},
        {"return 1017 as the demo has it", "PPPDV", ppp1017, ""},
        {"return 1017 with 1.2 changed to 4,000,000.00", "PPPDV", edited(ppp1017, {{"_1_2_TaxableAmount20", "4000000.00"}}),
            "_1_2_Vat20: _1_2_Vat20 iznosi 786425.21, a _1_2_TaxableAmount20 4000000.00 × 20 % daje 800000.00."},
        {"return whose 1.10 is not 1.7 + 1.8 - 1.9", "PPPDV", edited(ppp1017, {{"_1_10_Vat20", "0.00"}}),
            "_1_10_Vat20: _1_10_Vat20 iznosi 0.00, a _1_7_Vat20 + _1_8_Vat20 − _1_9_Vat20 daje 786425.21."},
        // 9.5 of return 1017, which the 2027 data do not have: its Appendix 2 is taken away.
        {"a saved return's 9.5 less its Appendix 2", "PPP", edited(ppp1017, {{"_9_5_Amount", "3932126.05"}}),
            "_9_5_Amount: _9_5_Amount iznosi 3932126.05, a _3_1_Amount + _9_1_Amount + _9_3_Amount − Appendix2.TotalAmount daje 3917126.05."},
        {"a saved return's 9.5 and 9.6", "PPP", edited(ppp1017, {{"_9_5_Amount", "3917126.05"}, {"_9_6_Amount", "3933626.05"}}), ""},
        // The form shades the VAT of 1.3 and 1.4: no VAT of their bases, 1.7 of their bases still.
        {"a transfer whose supplier is not the tax debtor", "PPPDV",
            QJsonObject{{"_1_3_TaxableAmount20", "1000.00"}, {"_1_3_Vat20", "0.00"}, {"_1_7_TaxableAmount20", "1000.00"}, {"_1_7_Vat20", "0.00"}}, ""},
        {"9.4 at the special rate", "PPPDV",
            QJsonObject{{"_1_2_TaxableAmount10", "300.00"}, {"_1_2_Vat10", "30.00"}, {"_1_7_TaxableAmount10", "300.00"}, {"_1_7_Vat10", "30.00"},
                        {"_1_10_Vat10", "30.00"}, {"_2_3_TaxableAmount10", "50.00"}, {"_2_3_Vat10", "5.00"}, {"_2_6_TaxableAmount10", "50.00"},
                        {"_2_6_Vat10", "5.00"}, {"_2_9_Vat10", "5.00"}, {"_9_4_Amount", "30.00"}},
            "_9_4_Amount: _9_4_Amount iznosi 30.00, a _1_10_Vat10 + _2_9_Vat10 daje 35.00."},
        {"9.3 of 1.7's base at the special rate", "PPPDV",
            QJsonObject{{"_1_7_TaxableAmount10", "100.00"}, {"_1_7_Vat10", "10.00"}, {"_1_2_TaxableAmount10", "100.00"}, {"_1_2_Vat10", "10.00"},
                        {"_9_3_Amount", "10.00"}},
            "_9_3_Amount: _9_3_Amount iznosi 10.00, a _1_7_TaxableAmount10 daje 100.00."},
        {"6a.5 not its parts", "PPPDV", QJsonObject{{"_6a_1_TaxableAmount20", "100.00"}, {"_6a_1_Vat20", "20.00"}, {"_6a_5_TaxableAmount20", "90.00"}},
            "_6a_5_TaxableAmount20: _6a_5_TaxableAmount20 iznosi 90.00, a _6a_1_TaxableAmount20 + _6a_2_TaxableAmount20 + _6a_3_TaxableAmount20 − "
            "_6a_4_TaxableAmount20 daje 100.00."},
        {"6b.9 not 6b.6, 6b.7 and 6b.8", "PPPDV",
            QJsonObject{{"_6b_3_TaxableAmount20", "100.00"}, {"_6b_3_Vat20", "20.00"}, {"_6b_6_TaxableAmount20", "100.00"}, {"_6b_6_Vat20", "20.00"},
                        {"_6b_9_Vat20", "10.00"}},
            "_6b_9_Vat20: _6b_9_Vat20 iznosi 10.00, a _6b_6_Vat20 + _6b_7_Vat20 − _6b_8_Vat20 daje 20.00."},
        {"keys in another letter case and Amount8", "PPPDV",
            QJsonObject{{"_7_1_AMOUNT", "40.00"}, {"Amount7_2", "10.00"}, {"_7_3_amount", "50.00"}}, ""},
    };
    // Both sides are compared as UTF-8 bytes, and a failed case does not stop those after it.
    for (const Case& c : cases)
        EXPECT_EQ(firstProblem(c.kind, c.document).toStdString(), c.problem) << c.name;

    // 1.2 alone changed breaks its VAT and the sum of 1.7 as well, and nothing after them.
    const QList<PdvRecordProblem> both =
        pdvRecordProblems(s("PPPDV"), pdvRecordAmounts(edited(ppp1017, {{"_1_2_TaxableAmount20", "4000000.00"}})));
    // The error does not spread further, since later rules read 1.7 as stated and not as
    // recomputed. The size is asserted because the next line reads the second element.
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[1].path, s("_1_7_TaxableAmount20"));
    // A label names the figure where the form has one.
    const QList<PdvRecordProblem> named = pdvRecordProblems(s("ZE"), {{s("baseAmount20"), s("1000")}, {s("calculatedVat20"), s("300")}},
        {{s("baseAmount20"), s("Osnovica 20%")}, {s("calculatedVat20"), s("PDV 20%")}});
    // The ZE rules hold rates but no total, so the wrong VAT is reported once.
    ASSERT_EQ(named.size(), 1);
    // The base was given as "1000" and is written as 1000.00, since the sentences print amounts
    // with two decimals.
    EXPECT_EQ(named[0].message, s("PDV 20% iznosi 300.00, a Osnovica 20% 1000.00 × 20 % daje 200.00."));
    // A figure of too many places is named once, however many rules read it.
    const QList<PdvRecordProblem> once = pdvRecordProblems(
        s("PE"), {{s("BaseAmount20"), s("1000.00")}, {s("Vat20"), s("200.001")}, {s("TotalCalculatedVat"), s("200.00")}});
    // Vat20 is read three times: among the amounts, by its rate and by the total. The checker
    // remembers the paths already reported. 200.001 breaks nothing else: it is within a dinar of
    // 200.00 and equals the total once both are written in two decimals.
    ASSERT_EQ(once.size(), 1);
    EXPECT_EQ(once[0].path, s("Vat20"));
}

// Every record and return of the demo firm adds up, the draft return 1009 with its tax credit
// included.
TEST(PdvRecordTotals, TheDemoRecordsAddUp)
{
    // The returns are checked twice, as PPP with the rules of Appendix 2 and as PPPDV without
    // them. The first pair is spelled out to give the list its element type.
    for (const auto& [file, kind] : {std::pair{"pe.json", "PE"}, {"ze.json", "ZE"}, {"epp.json", "EPP"}, {"ppp.json", "PPP"}, {"ppp.json", "PPPDV"}}) {
        const QJsonArray records = jsonFile(QStringLiteral("appserver/resources/sef/vat/") + s(file)).array();
        // An empty list would let the file pass unchecked.
        ASSERT_FALSE(records.isEmpty()) << file;
        for (const QJsonValue& r : records) {
            // The figures lie under "record" in each entry. Paths must start inside it, as the
            // rules match keys such as _1_1_ from their first character.
            const QJsonObject record = r.toObject().value(QStringLiteral("record")).toObject();
            // The first 80 bytes of the compact JSON are enough to tell which record failed
            // without printing all of it.
            EXPECT_EQ(firstProblem(kind, record).toStdString(), "") << file << " " << QJsonDocument(record).toJson(QJsonDocument::Compact).left(80).toStdString();
        }
    }
}
