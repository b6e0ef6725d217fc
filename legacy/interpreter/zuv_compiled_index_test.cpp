#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

using namespace zuv;
using namespace zuv::test;

namespace {

std::shared_ptr<const ZuvCompiledIndex::Map> mapOf(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    auto map = std::make_shared<ZuvCompiledIndex::Map>();
    for (const auto& [key, value] : entries) {
        const QString result = QString::fromUtf8(value);
        map->insert(QString::fromUtf8(key), [result](ZuvRuntime&) { return ZuvValue(result); });
    }
    return map;
}

// What ZuvRuntime::expression gives for a text, and whether it ran a routine.
std::string evaluated(ZuvRuntime& rt, const QString& text)
{
    const std::int64_t hits = rt.compiledExpressionCount;
    const std::string value = attempt([&] { return rt.expression(text); });
    return (rt.compiledExpressionCount > hits ? "hit " : "parsed ") + value;
}

// The text is trimmed of any white space (blanks, tabs, line ends, no-break and other Unicode
// spaces) and then matched exactly: case, inner blanks and quotes count.
TEST(ZuvCompiledIndexTest, FindsTheTrimmedTextExactly)
{
    ZuvRuntime rt({}, {{QStringLiteral("A"), ZuvValue(1)}, {QStringLiteral("B"), ZuvValue(2)}});
    rt.compiledExpressions = mapOf({{"a + b", "plus"}, {"A+B", "tight"}, {"'č' + a", "non-ascii"}, {"Čudo", "letter"}});
    const struct
    {
        const char16_t* text;
        const char* expected;
    } cases[] = {
        {u"a + b", "hit C:plus"},
        {u"  a + b\t", "hit C:plus"},
        {u"a + b\r\n", "hit C:plus"},
        {u"\u00a0a + b\u2003", "hit C:plus"},
        {u"A+B", "hit C:tight"},
        {u"a+b", "parsed N:3"},
        {u"A + B", "parsed N:3"},
        {u"a  + b", "parsed N:3"},
        {u"'č' + a ", "hit C:non-ascii"},
        {u"Čudo", "hit C:letter"},
        {u" Čudo", "hit C:letter"},
        {u"a + b + 0", "parsed N:3"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(evaluated(rt, text), c.expected);
    }
}

// A map installed after the first lookup, by registration or by assignment, is the one looked in.
TEST(ZuvCompiledIndexTest, FollowsTheInstalledMap)
{
    ZuvRuntime rt({}, {{QStringLiteral("X"), ZuvValue(7)}});
    EXPECT_EQ(evaluated(rt, QStringLiteral("X")), "parsed N:7");
    rt.registerCompiledExpression(QStringLiteral("X"), [](ZuvRuntime&) { return ZuvValue(QStringLiteral("first")); });
    EXPECT_EQ(evaluated(rt, QStringLiteral("X")), "hit C:first");
    rt.registerCompiledExpression(QStringLiteral(" X + 1 "), [](ZuvRuntime&) { return ZuvValue(QStringLiteral("second")); });
    EXPECT_EQ(evaluated(rt, QStringLiteral("X")), "hit C:first");
    EXPECT_EQ(evaluated(rt, QStringLiteral("X + 1")), "hit C:second");
    rt.compiledExpressions = mapOf({{"X + 1", "other"}});
    EXPECT_EQ(evaluated(rt, QStringLiteral("X")), "parsed N:7");
    EXPECT_EQ(evaluated(rt, QStringLiteral("X + 1")), "hit C:other");
    rt.compiledExpressions = std::make_shared<ZuvCompiledIndex::Map>();
    EXPECT_EQ(evaluated(rt, QStringLiteral("X + 1")), "parsed N:8");
    rt.compiledExpressions.reset();
    EXPECT_EQ(evaluated(rt, QStringLiteral("X + 1")), "parsed N:8");
}

// Thousands of keys, many alike: every one finds its own routine and texts one character off find
// none, whatever the keys' hashes share.
TEST(ZuvCompiledIndexTest, EveryKeyOfALargeMapFindsItsOwnRoutine)
{
    auto map = std::make_shared<ZuvCompiledIndex::Map>();
    QStringList keys;
    for (int i = 0; i < 3000; ++i) {
        keys.append(QStringLiteral("_a[%1] := _b[%2]").arg(i).arg(i % 7));
        const int own = i;
        map->insert(keys.back(), [own](ZuvRuntime&) { return ZuvValue(own); });
    }
    ZuvCompiledIndex index;
    for (int i = 0; i < keys.size(); ++i) {
        const ZuvCompiledHandler* found = index.find(map, keys[i]);
        ASSERT_NE(found, nullptr) << keys[i].toStdString();
        EXPECT_EQ(found, &map->constFind(keys[i]).value());
        QString near = keys[i];
        near[near.size() - 2] = QLatin1Char('9');
        if (!map->contains(near))
            EXPECT_EQ(index.find(map, near), nullptr) << near.toStdString();
        EXPECT_EQ(index.find(map, keys[i] + QLatin1Char(';')), nullptr);
    }
    EXPECT_EQ(index.find(map, QString()), nullptr);
}

// Long keys (past the hash's 32-byte steps) that differ in one character anywhere, the same text
// asked again and again, a text changed in place after it was asked, and a map installed between
// two asks of the very same string: each finds the routine its characters and the map name.
TEST(ZuvCompiledIndexTest, LongKeysAndTheTextAskedAgain)
{
    const QString base = QStringLiteral("!__utKnown[__utI] .and. __utBooked[__utI]!=0 .and. __utRates[__utI]>0");
    auto map = std::make_shared<ZuvCompiledIndex::Map>();
    QStringList keys;
    for (qsizetype at = 0; at < base.size(); ++at) {
        QString key = base;
        key[at] = QLatin1Char('#');
        keys.append(key);
        const int own = int(at);
        map->insert(key, [own](ZuvRuntime&) { return ZuvValue(own); });
    }
    ZuvCompiledIndex index;
    for (const QString& key : keys) {
        EXPECT_EQ(index.find(map, key), &map->constFind(key).value()) << key.toStdString();
        EXPECT_EQ(index.find(map, key), &map->constFind(key).value()) << key.toStdString();
    }
    EXPECT_EQ(index.find(map, base), nullptr);
    EXPECT_EQ(index.find(map, base), nullptr);

    QString text = keys.front();
    EXPECT_EQ(index.find(map, text), &map->constFind(keys.front()).value());
    text[0] = QLatin1Char('!');
    EXPECT_EQ(index.find(map, text), nullptr);
    text[1] = QLatin1Char('#');
    EXPECT_EQ(index.find(map, text), &map->constFind(keys[1]).value());

    auto other = std::make_shared<ZuvCompiledIndex::Map>(*map);
    other->remove(keys[1]);
    EXPECT_EQ(index.find(other, text), nullptr);
    EXPECT_EQ(index.find(map, text), &map->constFind(keys[1]).value());
}

} // namespace

// A routine looked up once and given back with its text runs as expression(text) runs it: the same
// value, the hit and the expression counted; without one the text is parsed.
TEST(ZuvCompiledIndexTest, AKeptRoutineRunsAsTheLookupWould)
{
    ZuvRuntime rt({}, {{QStringLiteral("X"), ZuvValue(7)}});
    EXPECT_EQ(rt.compiledRoutine(QStringLiteral("X + 1")), nullptr);
    rt.compiledExpressions = mapOf({{"X + 1", "kept"}});
    const ZuvCompiledHandler* routine = rt.compiledRoutine(QStringLiteral(" X + 1 "));
    ASSERT_NE(routine, nullptr);
    EXPECT_EQ(rt.compiledRoutine(QStringLiteral("X + 2")), nullptr);
    const std::int64_t hits = rt.compiledExpressionCount;
    const std::int64_t counted = rt.expressionCount;
    EXPECT_EQ(attempt([&] { return rt.expressionWith(QStringLiteral("X + 1"), routine); }),
              attempt([&] { return rt.expression(QStringLiteral("X + 1")); }));
    EXPECT_EQ(rt.compiledExpressionCount - hits, 2);
    EXPECT_EQ(rt.expressionCount - counted, 2);
    EXPECT_EQ(attempt([&] { return rt.expressionWith(QStringLiteral("X + 2"), nullptr); }), "N:9");
    EXPECT_EQ(rt.compiledExpressionCount - hits, 2);
}

// A kept routine is held to the expression budget as a looked-up one is, with the same error at the
// first expression past it, and the arrays it makes belong to the runtime: a cycle among them is
// freed when the runtime ends.
TEST(ZuvCompiledIndexTest, AKeptRoutineCountsAgainstTheBudgetAndItsArraysEndWithTheRuntime)
{
    const std::int64_t before = ZuvArrayData::liveCount();
    {
        ZuvRuntime rt;
        auto map = std::make_shared<ZuvCompiledIndex::Map>();
        map->insert(QStringLiteral("CYCLE()"), [](ZuvRuntime&) {
            const ZuvArray a = zuvNewArray();
            a->items.push_back(ZuvValue(a));
            return ZuvValue(a);
        });
        rt.compiledExpressions = map;
        rt.configureExecutionLimits(1000, 3);
        const ZuvCompiledHandler* routine = rt.compiledRoutine(QStringLiteral("CYCLE()"));
        ASSERT_NE(routine, nullptr);
        std::vector<std::string> results;
        for (int k = 0; k < 4; ++k)
            results.push_back(attempt([&] { return ZuvValue(zuvType(rt.expressionWith(QStringLiteral("CYCLE()"), routine))); }));
        EXPECT_EQ(results, (std::vector<std::string>{"C:A", "C:A", "C:A", "ERR:Prekoračen limit izraza"}));
        EXPECT_EQ(rt.expressionCount, 4);
        EXPECT_EQ(rt.compiledExpressionCount, 3);
        EXPECT_EQ(ZuvArrayData::liveCount(), before + 3);
    }
    EXPECT_EQ(ZuvArrayData::liveCount(), before);
}
