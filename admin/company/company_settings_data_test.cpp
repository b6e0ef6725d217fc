// The firm settings' value rules, by tables of cases.

#include "admin/company/company_settings_data.h"

#include <gtest/gtest.h>

using namespace zuv::admin;

TEST(CompanySettingsData, TruthValues)
{
    // Covers padding, letter case and values that are not strings, since a row may carry a switch
    // as text, number or truth value.
    for (const QJsonValue& v : {QJsonValue("D"), QJsonValue(" Da "), QJsonValue("TRUE"), QJsonValue("1"), QJsonValue(1), QJsonValue(true)})
        EXPECT_TRUE(firmAsBool(v)) << firmRawText(v).toStdString();
    // Null and undefined count as false here, while firmAsBoolDefaultTrue below takes undefined
    // for true.
    for (const QJsonValue& v : {QJsonValue("N"), QJsonValue("0"), QJsonValue(""), QJsonValue("no"), QJsonValue(), QJsonValue(QJsonValue::Undefined)})
        EXPECT_FALSE(firmAsBool(v)) << firmRawText(v).toStdString();
    EXPECT_TRUE(firmAsBoolDefaultTrue(QJsonValue(QJsonValue::Undefined)));
    EXPECT_TRUE(firmAsBoolDefaultTrue(QJsonValue("  ")));
    EXPECT_FALSE(firmAsBoolDefaultTrue(QJsonValue("0")));
}

TEST(CompanySettingsData, LettersKeepTheirOrderAndCase)
{
    const struct
    {
        const char* letters;
        const char* allowed;
        const char* expected;
    } cases[] = {{"xeRRk?", "RFKZrfeox", "Rex"}, {"RFe", "Re", "Re"}, {"frRKxF", "RFKZrfeox", "RFKrfx"}, {"xRFq", "RFKZrfeox", "RFx"}};
    for (const auto& c : cases)
        EXPECT_EQ(firmNormalizeApl(c.letters, c.allowed), QString::fromLatin1(c.expected)) << c.letters;
}

TEST(CompanySettingsData, CleanErrorAndLegacyFolder)
{
    EXPECT_EQ(firmCleanError("Exception: Error: Ne može"), "Ne može");
    EXPECT_EQ(firmSuggestedEracFolder("D:\\Arhiva\\", "12", "2026", false), "D:\\Arhiva\\F_012\\2026\\Inbox\\SEF\\XML");
    // A forward slash inside the given path stays; the trailing one is dropped and the added parts
    // are joined with backslashes.
    EXPECT_EQ(firmSuggestedEracFolder("D:/Arhiva/", "F1234", "2026", true), "D:/Arhiva\\F_234\\2026\\Inbox\\SEFD\\XML");
    EXPECT_EQ(firmSuggestedEracFolder("", "7", "2026", false), "");
}

TEST(CompanySettingsData, ASaveSendsOnlyWhatChangedWithTheRevision)
{
    const QList<QPair<QString, QString>> none = firmBasicChanges({}, {});
    // 13 texts and 4 switches make 17 pairs, so index 13 is the first switch and index 16 the
    // last.
    ASSERT_EQ(none.size(), 17);
    EXPECT_EQ(none[13], (QPair<QString, QString>{"erac_demo", "0"}));
    EXPECT_EQ(none[16], (QPair<QString, QString>{"erac_prema_barkodu", "N"}));
    // zeva_demo, erac_prema_barkodu and several texts are left out on purpose of the comparison:
    // missing members must equal the form's "0", "N" and empty texts.
    const QJsonObject loaded{{"naziv", "Firma"}, {"tel", "1"}, {"erac_demo", "1"}, {"erac_auto_povezivanje", "da"}, {"api_erac", "k"},
                             {"_rev", 7}};
    QMap<QString, QString> texts{{"naziv", "Firma"}, {"tel", " 2 "}, {"api_erac", "k"}};
    const QMap<QString, bool> flags{{"erac_demo", true}, {"erac_auto_povezivanje", true}};
    const QJsonObject sent = firmChangedFields(loaded, firmBasicChanges(texts, flags));
    EXPECT_EQ(sent, (QJsonObject{{"tel", " 2 "}, {"_rev", 7}})) << "texts as typed; a stored \"da\" unchanged is not sent; the key untouched";
    // With the old number back nothing differs, and the result must be empty, without even the
    // revision.
    texts["tel"] = "1";
    EXPECT_TRUE(firmChangedFields(loaded, firmBasicChanges(texts, flags)).isEmpty());
}
