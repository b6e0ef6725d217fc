#include "vat/pdv_sef_records.h"

#include "ui/desktop/zuv_preferences.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

QString s(const char* text)
{
    return QString::fromUtf8(text);
}

ZuvJsonMap json(const char* text)
{
    return zuvParseJson(QByteArray(text)).map();
}

TEST(PdvSefRecordsTest, RecordIdsByKind)
{
    const ZuvJsonMap row = json(R"({"individualvatid": " 12 ", "GroupVatId": 7, "ID": "99"})");
    EXPECT_EQ(pdvRecordId(s("PE"), row), s("12"));
    EXPECT_EQ(pdvRecordId(s("ZE"), row), s("7"));
    EXPECT_EQ(pdvRecordId(s("EPP"), row), s("99"));
    EXPECT_EQ(pdvRecordId(s("PPP"), json("{}")), s(""));
}

TEST(PdvSefRecordsTest, StatusTexts)
{
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"Draft", "ZE", "Nacrt"},      {"New", "PPP", "Nacrt"},         {"Recorded", "EPP", "Važeća"},
        {"Recorded", "PE", "Snimljen"}, {"Replaced", "ZE", "Zamenjena"}, {"Corrected", "EPP", "Korigovana"},
        {"20", "PPP", "Zamenjen"},     {"Cancelled", "ZE", "Poništena"}, {"3", "PE", "3"},
        {"1", "PE", "1"},              {"Other", "ZE", "Other"},
    };
    for (const auto& [status, kind, expected] : cases)
        EXPECT_EQ(pdvSefStatus(s(status), s(kind)), s(expected)) << status << " " << kind;
}

TEST(PdvSefRecordsTest, SavedValueByPath)
{
    const ZuvJsonMap record = json(R"({"Appendix1": {"Amount1": "10.00", "Twice": 1, "twice": 2}, "Id": 5})");
    EXPECT_EQ(pdvSavedValue(record, {s("appendix1"), s("AMOUNT1")})->text(), s("10.00"));
    EXPECT_FALSE(pdvSavedValue(record, {s("Appendix1"), s("Twice")}).has_value());
    EXPECT_FALSE(pdvSavedValue(record, {s("Id"), s("x")}).has_value());
    EXPECT_FALSE(pdvSavedValue(record, {s("None")}).has_value());
    EXPECT_TRUE(pdvSavedValue(record, {})->isMap());
}

TEST(PdvSefRecordsTest, PreliminaryReturnToPreselect)
{
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    const ZuvJsonMap scope = json(R"({"database": "db", "firm": "7", "from": "2026-03-01", "service": "M"})");
    EXPECT_EQ(PdvPreliminaryBinding::restore(scope, {s("9"), s("17"), s("x1"), s("17")}), s("17"));
    EXPECT_EQ(PdvPreliminaryBinding::restore(scope, {s("100"), s("99")}), s("100"));
    EXPECT_FALSE(PdvPreliminaryBinding::restore(scope, {s("x1")}).has_value());
    ASSERT_TRUE(PdvPreliminaryBinding::remember(scope, s("9")));
    EXPECT_EQ(PdvPreliminaryBinding::restore(scope, {s("9"), s("17")}), s("9"));
    EXPECT_EQ(PdvPreliminaryBinding::restore(scope, {s("17")}), s("17"));
    qunsetenv("APPDATA");
}

TEST(PdvSefRecords, AnIndividualRecordIsPeOrSOnceTrimmed)
{
    for (const char* yes : {"PE", " pe ", "S", "s  "})
        EXPECT_TRUE(pdvIsIndividualRecord(s(yes))) << yes;
    for (const char* no : {"", "P", "E", "SE", "PES", "I"})
        EXPECT_FALSE(pdvIsIndividualRecord(s(no))) << no;
}

} // namespace

TEST(PdvSefRecords, TheEvidenceTabsNeedAWholeMonthOrQuarter)
{
    const struct
    {
        const char* from;
        const char* to;
        bool whole;
    } cases[] = {
        {"01.04.2026", "30.06.2026", true},  {"01.04.2026", "31.05.2026", false}, {"02.04.2026", "30.04.2026", false},
        {"01.02.2026", "28.02.2026", true},  {"01.02.2026", "27.02.2026", false}, {"01.02.2028", "29.02.2028", true},
        {"01.05.2026", "31.07.2026", false}, {"01.12.2026", "31.01.2027", false}, {"1.4.2026", "30.04.2026", false},
        {"", "30.04.2026", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pdvEvidencePeriod(QString::fromLatin1(c.from), QString::fromLatin1(c.to)), c.whole) << c.from << " " << c.to;
}

TEST(PdvSefRecords, ThePreliminaryReturnFromTwentyTwentySevenOrByEarlyAccess)
{
    QTemporaryDir home;
    qputenv("APPDATA", home.path().toUtf8());
    EXPECT_TRUE(pdvPreliminaryTabVisible(QStringLiteral("100000001"), QStringLiteral("2027")));
    EXPECT_FALSE(pdvPreliminaryTabVisible(QStringLiteral("100000001"), QStringLiteral("2026")));
    EXPECT_FALSE(pdvPreliminaryTabVisible(QStringLiteral("100000001"), QStringLiteral("godina")));
    ASSERT_TRUE(ZuvPreferences::setValue(QStringLiteral("pdv-preliminary-early-access"), QStringLiteral("200000002, 100000001")));
    EXPECT_TRUE(pdvPreliminaryTabVisible(QStringLiteral(" 100000001 "), QStringLiteral("2026")));
    EXPECT_FALSE(pdvPreliminaryTabVisible(QStringLiteral("10000000"), QStringLiteral("2026")));
    EXPECT_FALSE(pdvPreliminaryTabVisible(QString(), QStringLiteral("2026")));
    qunsetenv("APPDATA");
}
