// The figures of the VAT records and returns: every VAT beside its base, every total of its parts.
#include "vat/workflow/pdv_record_totals.h"

#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

// The first problem's path and sentence, or "" when the record adds up.
QString firstProblem(const char* kind, const QJsonObject& document)
{
    const QList<PdvRecordProblem> problems = pdvRecordProblems(s(kind), pdvRecordAmounts(document));
    return problems.isEmpty() ? QString() : problems.first().path + QStringLiteral(": ") + problems.first().message;
}

QJsonObject demoRecord(const char* file, int index)
{
    QFile f(test::sourceDir() + QStringLiteral("/appserver/resources/sef/vat/") + s(file));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).array().at(index).toObject().value(QStringLiteral("record")).toObject();
}

QJsonObject edited(QJsonObject document, const QString& key, const QJsonValue& value)
{
    document.insert(key, value);
    return document;
}

} // namespace

TEST(PdvRecordTotals, EachFigureIsItsBaseTimesTheRateAndEachTotalItsParts)
{
    const QJsonObject turnover{{"TurnoverExceptForTransferOfTheRight",
        QJsonObject{{"TurnoverAtRateOf20Percent", QJsonObject{{"Invoice_Base", "5000.00"}, {"Invoice_Vat", "10.00"},
                                                         {"Total_Base", "5000.00"}, {"Total_Vat", "10.00"}}}}}};
    const QJsonObject ppp1017 = demoRecord("ppp.json", 0);
    ASSERT_FALSE(ppp1017.isEmpty());
    struct Case
    {
        const char* name;
        const char* kind;
        QJsonObject document;
        const char* problem;
    };
    const Case cases[] = {
        {"PE of 300.00 VAT on 1000.00", "PE",
            QJsonObject{{"BaseAmount20", "1000.00"}, {"Vat20", "300.00"}, {"TotalCalculatedVat", "300.00"}},
            "Vat20: Vat20 iznosi 300.00, a BaseAmount20 1000.00 × 20 % daje 200.00."},
        {"PE whose total is not its VAT", "PE",
            QJsonObject{{"BaseAmount20", 1000}, {"Vat20", 200}, {"BaseAmount10", "100"}, {"Vat10", "10.00"}, {"TotalCalculatedVat", "300.00"}},
            "TotalCalculatedVat: TotalCalculatedVat iznosi 300.00, a Vat20 + Vat10 daje 210.00."},
        {"PE of 1000.00 with 200.40 VAT of its documents", "PE",
            QJsonObject{{"BaseAmount20", "1000.00"}, {"Vat20", "200.40"}, {"TotalCalculatedVat", "200.40"}}, ""},
        {"ZE of 300.00 VAT on 1000.00", "ZE", QJsonObject{{"baseAmount20", "1000.00"}, {"calculatedVat20", "300.00"}},
            "calculatedVat20: calculatedVat20 iznosi 300.00, a baseAmount20 1000.00 × 20 % daje 200.00."},
        {"ZE with cents", "ZE", QJsonObject{{"baseAmount20", "3932126.05"}, {"calculatedVat20", "786425.21"}}, ""},
        {"EPP of 10.00 VAT on 5000.00", "EPP", QJsonObject{{"TurnoverAsSupplier", turnover}},
            "TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.Invoice_Vat: "
            "TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.Invoice_Vat iznosi 10.00, a "
            "TurnoverAsSupplier.TurnoverExceptForTransferOfTheRight.TurnoverAtRateOf20Percent.Invoice_Base 5000.00 × 20 % daje 1000.00."},
        {"EPP import total not its parts", "EPP", QJsonObject{{"VatForImport", QJsonObject{{"PaidVatRate20", "40.00"}, {"TotalPaidVat", "50.00"}}}},
            "VatForImport.TotalPaidVat: VatForImport.TotalPaidVat iznosi 50.00, a VatForImport.PaidVatRate20 daje 40.00."},
        {"PPP Appendix 2 of 99,999.99 over 15,000.00", "PPP",
            QJsonObject{{"Appendix2", QJsonObject{{"EquipmentAmount", "12000.00"}, {"BuildingsAmount", "0.00"},
                                          {"InvestmentInBuildingsAmount", "3000.00"}, {"TotalAmount", "99999.99"}}}},
            "Appendix2.TotalAmount: Appendix2.TotalAmount iznosi 99999.99, a Appendix2.BuildingsAmount + Appendix2.EquipmentAmount + "
            "Appendix2.InvestmentInBuildingsAmount daje 15000.00."},
        {"return 1017 as the demo has it", "PPPDV", ppp1017, ""},
        {"return 1017 with 1.2 changed to 4,000,000.00", "PPPDV", edited(ppp1017, s("_1_2_TaxableAmount20"), "4000000.00"),
            "_1_2_Vat20: _1_2_Vat20 iznosi 786425.21, a _1_2_TaxableAmount20 4000000.00 × 20 % daje 800000.00."},
        {"return whose 1.10 is not 1.7 to 1.9", "PPPDV", edited(ppp1017, s("_1_10_Vat20"), "0.00"),
            "_1_10_Vat20: _1_10_Vat20 iznosi 0.00, a _1_7_Vat20 + _1_8_Vat20 + _1_9_Vat20 daje 786425.21."},
    };
    for (const Case& c : cases)
        EXPECT_EQ(firstProblem(c.kind, c.document).toStdString(), c.problem) << c.name;

    // 1.2 alone changed breaks its VAT and the sum of 1.7 as well.
    const QList<PdvRecordProblem> both =
        pdvRecordProblems(s("PPPDV"), pdvRecordAmounts(edited(ppp1017, s("_1_2_TaxableAmount20"), "4000000.00")));
    ASSERT_EQ(both.size(), 2);
    EXPECT_EQ(both[1].path, s("_1_7_TaxableAmount20"));
    // A label names the figure where the form has one.
    const QList<PdvRecordProblem> named = pdvRecordProblems(s("ZE"), {{s("baseAmount20"), s("1000")}, {s("calculatedVat20"), s("300")}},
        {{s("baseAmount20"), s("Osnovica 20%")}, {s("calculatedVat20"), s("PDV 20%")}});
    ASSERT_EQ(named.size(), 1);
    EXPECT_EQ(named[0].message, s("PDV 20% iznosi 300.00, a Osnovica 20% 1000.00 × 20 % daje 200.00."));
}

// Every record and return of the demo firm adds up, the draft return 1009 included.
TEST(PdvRecordTotals, TheDemoRecordsAddUp)
{
    for (const auto& [file, kind] : {std::pair{"pe.json", "PE"}, {"ze.json", "ZE"}, {"epp.json", "EPP"}, {"ppp.json", "PPPDV"}}) {
        QFile f(test::sourceDir() + QStringLiteral("/appserver/resources/sef/vat/") + s(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << file;
        const QJsonArray records = QJsonDocument::fromJson(f.readAll()).array();
        ASSERT_FALSE(records.isEmpty()) << file;
        for (const QJsonValue& r : records) {
            const QJsonObject record = r.toObject().value(QStringLiteral("record")).toObject();
            EXPECT_EQ(firstProblem(kind, record).toStdString(), "") << file << " " << QJsonDocument(record).toJson(QJsonDocument::Compact).left(80).toStdString();
        }
    }
}
