// The demo firm's fixed assets against the real zuv_server: an open goods order's depreciation
// over them is the workstation's own calculation, and a stock list of them alone comes in the
// fixed-asset layout.

#include "goods/reports/engine/rob_amortization_engine.h"
#include "testing/zuv_server_test_call.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace zuv;
using zuv::test::ServerAnswer;

namespace {

class DemoFixedAssets : public zuv::test::ZuvServerOperatorsSuite
{
};

TEST_F(DemoFixedAssets, AnOpenOrdersDepreciationCoversTheFirmsAssets)
{
    const QJsonObject parameters{{"vnal", "KAL"},          {"nalog", "5"},        {"date", "2026-06-30"},      {"basis", "purchase"},
                                 {"group", "amg"},         {"daily", false},      {"deduct_previous", true},   {"include_zero", false},
                                 {"year_days", 365},       {"warehouse", ""},     {"sifra_od", "1287"},        {"sifra_do", "1295"},
                                 {"activation_from", ""},  {"activation_to", ""}};
    const ServerAnswer a = post(QStringLiteral("/rob/amortization/preview"), {{"parameters", parameters}});
    ASSERT_EQ(a.status, 200) << a.detail().toStdString();
    const QJsonArray rows = a.body["rows"].toArray();
    const QJsonArray inputs = a.body["inputs"].toArray();
    QStringList amounts;
    for (const QJsonValue& r : rows)
        amounts << r.toObject()["sifra"].toString() + u'=' + r.toObject()["amount"].toString();
    // Half a year of each: the buildings at 2.5 %, the vehicles at 15.5 % of the purchase value,
    // less a residual value where there is one.
    EXPECT_EQ(amounts, (QStringList{"1287=75000.00", "1288=186000.00", "1291=217000.00", "1292=118750.00", "1295=131750.00"}));
    ASSERT_EQ(inputs.size(), rows.size());
    for (qsizetype i = 0; i < inputs.size(); ++i) {
        const auto local = robAmortizationRow(inputs[i].toObject(), a.body["parameters"].toObject());
        ASSERT_TRUE(local);
        EXPECT_EQ(*local, rows[i].toObject());
    }

    // The assets on their own: the list in the fixed-asset layout, with their dates and rates.
    const ServerAnswer list = post(QStringLiteral("/rob/izvestaj"), {{"izvestaj", "LAGER_LISTA"}, {"magacini", QJsonArray{"1"}},
                                                                     {"sifra_od", "1287"}, {"sifra_do", "1288"}, {"datum_od", "2026-01-01"},
                                                                     {"datum_do", "2026-12-31"}, {"sort", "S"}, {"vrsta_artikla", ""}});
    ASSERT_EQ(list.status, 200) << list.detail().toStdString();
    EXPECT_EQ(list.body["layout"].toString(), QStringLiteral("assets"));
    const QJsonArray assets = list.body["rows"].toArray();
    ASSERT_EQ(assets.size(), 2);
    EXPECT_EQ(assets[0].toObject()["naziv"].toString(), QStringLiteral("Poslovni prostor Novi Sad"));
    EXPECT_EQ(assets[0].toObject()["activation_date"].toString().left(10), QStringLiteral("2018-04-01"));
}

} // namespace
