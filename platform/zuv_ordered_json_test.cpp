#include "platform/zuv_ordered_json.h"
#include "testing/zuv_test_support.h"

#include <gtest/gtest.h>
#include <type_traits>
#include <utility>

using namespace zuv;

TEST(OrderedJsonMap, ManyKeysKeepTheirOrderAndAreSetAndFoundQuickly)
{
    // Setting 200,000 keys once scanned every earlier key: minutes for one hostile element.
    constexpr int kKeys = 200000;
    const test::CostProbe probe;
    ZuvJsonMap map;
    for (int i = 0; i < kKeys; ++i)
        map.set(QString::number(i), i);
    // A key set again keeps its first place and takes the last value, past the indexed size too.
    map.set(QStringLiteral("7"), QStringLiteral("seven"));
    map.set(QString::number(kKeys - 1), -1);
    EXPECT_LT(probe.elapsedMs(), 1000);
    ASSERT_EQ(map.size(), kKeys);
    EXPECT_EQ(map.entries()[7].key, "7");
    EXPECT_EQ(map.find(QStringLiteral("7"))->text(), "seven");
    EXPECT_EQ(map.find(QString::number(kKeys - 1))->toInteger(), -1);
    EXPECT_EQ(map.find(QStringLiteral("12345"))->toInteger(), 12345);
    EXPECT_EQ(map.find(QStringLiteral("x")), nullptr);
    EXPECT_EQ(map.keys().constLast(), QString::number(kKeys - 1));
}

TEST(OrderedJsonMap, CopiesAndSmallMapsFindTheSameKeys)
{
    for (const int count : {3, 16, 17, 40}) {
        ZuvJsonMap map;
        for (int i = 0; i < count; ++i)
            map.set(QStringLiteral("k%1").arg(i), i);
        ZuvJsonMap copy = map;
        copy.set(QStringLiteral("k0"), 100);
        copy.set(QStringLiteral("new"), 1);
        EXPECT_EQ(map.find(QStringLiteral("k0"))->toInteger(), 0) << count;
        EXPECT_EQ(copy.find(QStringLiteral("k0"))->toInteger(), 100) << count;
        EXPECT_EQ(map.find(QStringLiteral("new")), nullptr) << count;
        EXPECT_EQ(copy.size(), count + 1) << count;
        EXPECT_EQ(copy.entries().back().key, "new") << count;
        EXPECT_TRUE(copy.contains(QStringLiteral("k%1").arg(count - 1))) << count;
    }
    // A document read back with a repeated key among many.
    QByteArray json = "{";
    for (int i = 0; i < 30; ++i)
        json += "\"k" + QByteArray::number(i) + "\":" + QByteArray::number(i) + ",";
    json += "\"k3\":99}";
    const ZuvJsonMap read = zuvParseJson(json).map();
    EXPECT_EQ(read.size(), 30);
    EXPECT_EQ(read.entries()[3].value.toInteger(), 99);
    EXPECT_EQ(read.find(QStringLiteral("k3"))->toInteger(), 99);
}

// A pointer found in a map that is about to go would dangle: a temporary map offers no find, and a
// temporary value hands its map or list over whole instead of a reference into itself.
template <typename Map>
concept FindableIn = requires(Map&& map) { std::forward<Map>(map).find(QString()); };
static_assert(FindableIn<ZuvJsonMap&> && FindableIn<const ZuvJsonMap&>);
static_assert(!FindableIn<ZuvJsonMap> && !FindableIn<const ZuvJsonMap&&>);
static_assert(std::is_same_v<decltype(ZuvJsonValue().map()), ZuvJsonMap>);
static_assert(std::is_same_v<decltype(ZuvJsonValue().list()), ZuvJsonList>);

TEST(OrderedJsonMap, ATemporaryValueHandsItsMapAndListOverWhole)
{
    const ZuvJsonMap& map = zuvParseJson(R"({"status":"absent","rows":[1,2,3]})").map();
    ASSERT_NE(map.find(QStringLiteral("status")), nullptr);
    EXPECT_EQ(map.find(QStringLiteral("status"))->text(), "absent");
    EXPECT_EQ(map.keys(), (QStringList{QStringLiteral("status"), QStringLiteral("rows")}));
    const ZuvJsonList& rows = zuvParseJson("[1,2,3]").list();
    ASSERT_EQ(rows.size(), 3U);
    EXPECT_EQ(rows[2].toInteger(), 3);
    EXPECT_TRUE(zuvParseJson("[1]").map().isEmpty()) << "a list has no map";
    EXPECT_TRUE(zuvParseJson("{}").list().empty()) << "a map has no list";
    const ZuvJsonValue kept = zuvParseJson(R"({"a":1})");
    EXPECT_EQ(kept.map().size(), 1) << "a kept value still lends its map";
    EXPECT_EQ(kept.map().find(QStringLiteral("a"))->toInteger(), 1);
}

TEST(OrderedJsonText, KeepsAByteOrderMarkAtTheStartOfEveryRun)
{
    // A text run once began with a fresh decoder that took U+FEFF for a file's mark and dropped it,
    // so a statement written and read back had another digest.
    const QString feff(QChar(0xFEFF));
    for (const QString& text : {feff, feff + "Preduzeće", "a\n" + feff + "b", feff + feff, "\"" + feff + "\\"}) {
        const ZuvJsonMap map = ZuvJsonMap().set(text, text);
        const QByteArray json = zuvCompactJson(map);
        const ZuvJsonMap read = zuvParseJson(json).map();
        ASSERT_EQ(read.size(), 1);
        EXPECT_EQ(read.entries()[0].key, text);
        EXPECT_EQ(read.entries()[0].value.text(), text);
        EXPECT_EQ(zuvCompactJson(read), json);
    }
}

// A text written straight is escaped as in a whole document, whether its first special unit is in
// its first block of units or far into a long plain run.
TEST(OrderedJsonText, ATextWrittenStraightIsEscapedAsInADocument)
{
    const QString longPlain(600, u'x');
    const struct
    {
        QString text;
        QByteArray json;
    } cases[] = {
        {QString(), R"("")"},
        {QStringLiteral("PFR-12/2026 ~\x7f"), "\"PFR-12/2026 ~\x7f\""},
        {QStringLiteral("a\"b\\c"), R"("a\"b\\c")"},
        {QStringLiteral("\b\f\n\r\t\x01\x1f"), R"("\b\f\n\r\t\u0001\u001f")"},
        {QStringLiteral("Preduzeće Šabac"), "\"Preduze\xc4\x87" "e \xc5\xa0" "abac\""},
        {QString(QChar(0xD800)) + u'a', R"("\ud800a")"},
        {longPlain, '"' + QByteArray(600, 'x') + '"'},
        {longPlain + u'\n', '"' + QByteArray(600, 'x') + "\\n\""},
    };
    for (const auto& c : cases) {
        QByteArray out("[");
        zuvAppendJsonText(out, c.text);
        EXPECT_EQ(out, "[" + c.json) << c.text.left(40).toStdString();
        EXPECT_EQ(zuvCompactJson(ZuvJsonValue(c.text)), c.json) << c.text.left(40).toStdString();
    }
}
