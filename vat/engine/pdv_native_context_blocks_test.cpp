#include "vat/engine/pdv_native_context_test_fixture.h"

#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_expressions.h"

#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace zuv;
using namespace zuv::pdv_context_test;

namespace {

// What an element of a scan sees of the frames (how many, and X in the innermost), then the name
// through a program's own frame pushed and popped inside the block.
void noteTheFramesSeen(ZuvRuntime& r, const PdvSite& name, std::vector<std::string>& seen)
{
    PdvNativeContext& c = pdvContextOf(r);
    const ZuvFrame& innermost = *r.context().frames().back();
    const auto x = innermost.vars.find(QStringLiteral("X"));
    seen.push_back(std::to_string(r.context().frames().size()) + " frames, innermost X "
                   + (x == innermost.vars.end() ? std::string("none") : show(x->second)));
    r.context().pushFrame();
    r.context().declarePrivate(name.upper, ZuvValue(QStringLiteral("own")));
    seen.push_back("in a program " + show(c.r(name)));
    r.context().popFrame();
    seen.push_back("back " + show(c.r(name)));
}

} // namespace

TEST_F(NativeContextTest, CompiledBlocksShareTheFramesOfTheirMaking)
{
    rt.context().pushFrame();
    rt.context().declarePrivate(s("BASE"), 10);
    const ZuvValue block = ctx.block({s("A")}, [this](ZuvRuntime&) { return ctx.b(s("+"), ctx.v(s("A")), ctx.v(s("BASE"))); });
    ASSERT_TRUE(block.isBlock());
    ASSERT_NE(block.block()->compiledHandler(), nullptr);
    rt.context().put(s("BASE"), 20);
    rt.context().pushFrame();
    rt.context().declarePrivate(s("BASE"), 1000); // pushed later: not seen by the block
    EXPECT_EQ(show(rt.evalBlock(block, {5})), "N:25");
}

// A block made after another one was let go is a block of its own making: its parameters, its
// frames and none of what the earlier one's calls left; a block still held keeps its own.
TEST_F(NativeContextTest, EachBlockMadeIsItsOwnWhateverWasLetGoBefore)
{
    rt.context().pushFrame();
    rt.context().declarePrivate(s("BASE"), 10);
    const ZuvValue kept = ctx.block({s("A")}, [this](ZuvRuntime&) { return ctx.b(s("+"), ctx.v(s("A")), ctx.v(s("BASE"))); });
    EXPECT_EQ(show(rt.evalBlock(kept, {1})), "N:11");
    rt.context().pushFrame();
    rt.context().declarePrivate(s("BASE"), 100);
    {
        const ZuvValue gone = ctx.block({s("B"), s("C")}, [this](ZuvRuntime&) { return ctx.v(s("BASE")); });
        EXPECT_EQ(show(rt.evalBlock(gone, {1, 2})), "N:100");
        EXPECT_EQ(show(rt.evalBlock(gone, {1, 2})), "N:100");
    }
    rt.context().popFrame();
    for (int round = 0; round < 3; ++round) {
        const ZuvValue made = ctx.block({s("D")}, [this](ZuvRuntime&) { return ctx.b(s("*"), ctx.v(s("D")), ctx.v(s("BASE"))); });
        const ZuvBlock& block = *made.block();
        EXPECT_EQ(block.params, QStringList{s("D")});
        EXPECT_EQ(block.frames, rt.context().frames());
        EXPECT_TRUE(block.body.empty() && block.source.isEmpty());
        EXPECT_EQ(show(rt.evalBlock(made, {3})), "N:30");
    }
    EXPECT_EQ(kept.block()->params, QStringList{s("A")});
    EXPECT_EQ(show(rt.evalBlock(kept, {2})), "N:12");
    rt.context().popFrame();
}

TEST_F(NativeContextTest, ScanRunsTheBlockUntilTheFirstTrueElement)
{
    int runs = 0;
    const ZuvValue seven = ctx.block({s("X")}, [&](ZuvRuntime&) {
        ++runs;
        return ctx.b(s("=="), ctx.v(s("X")), ctx.number(s("7")));
    });
    const size_t frames = rt.context().frames().size();
    EXPECT_EQ(show(ctx.scan(array({}), seven)), "N:0");
    EXPECT_EQ(runs, 0);
    EXPECT_EQ(show(ctx.scan(array({5, 7, 9}), seven)), "N:2");
    EXPECT_EQ(runs, 2);
    EXPECT_EQ(show(ctx.scan(array({5, 9}), seven)), "N:0");
    EXPECT_EQ(rt.context().frames().size(), frames);

    // An interpreted block goes to the runtime's ASCAN.
    EXPECT_EQ(show(ctx.scan(array({5, 7, 9}), rt.expression(s("{|X| X == 9}")))), "N:3");

    // A failing block leaves the frames as they were.
    const ZuvValue failing = ctx.block({s("X")}, [&](ZuvRuntime&) { return ctx.v(s("NEMA")); });
    EXPECT_EQ(attempt([&] { return ctx.scan(array({1}), failing); }), "ERR:Nepoznata promenljiva: NEMA");
    EXPECT_EQ(rt.context().frames().size(), frames);
}

// Each element runs in a parameter frame of its own, as in the interpreter's ASCAN: a name made
// by one element is gone for the next, a block made inside keeps the element it saw, and the
// variables outside see every change.
TEST_F(NativeContextTest, ScanGivesEveryElementItsOwnParameterFrame)
{
    static const PdvSite x(QStringLiteral("X"));
    static const PdvSite made(QStringLiteral("NOVA"));
    static const PdvSite sum(QStringLiteral("ZBIR"));
    static const PdvSite kept(QStringLiteral("ZADRZAN"));
    rt.context().pushFrame();
    rt.context().declarePrivate(s("ZBIR"), 0);
    rt.context().declarePrivate(s("ZADRZAN"), ZuvValue());
    const auto scanWith = [&](ZuvCompiledHandler body, ZuvList items) { return show(ctx.scan(array(std::move(items)), ctx.block({s("X")}, std::move(body)))); };

    EXPECT_EQ(scanWith([&](ZuvRuntime&) {
                  ctx.assign(ctx.variable(sum), ctx.b(s("+"), ctx.v(sum), ctx.v(x)), u":=");
                  return ctx.b(s("=="), ctx.v(x), ctx.number(s("4")));
              },
                       {1, 2, 3, 4, 5}),
              "N:4");
    EXPECT_EQ(show(ctx.v(sum)), "N:10") << "every element's store reached the outer variable";

    std::vector<std::string> seen;
    EXPECT_EQ(scanWith([&](ZuvRuntime&) {
                  if (ctx.t(ctx.b(s("=="), ctx.v(x), ctx.number(s("1")))))
                      ctx.assign(ctx.variable(made), ctx.v(x), u":=");
                  else
                      seen.push_back(attempt([&] { return ctx.v(made); }));
                  return ZuvValue(false);
              },
                       {1, 2, 1, 3}),
              "N:0");
    EXPECT_EQ(seen, std::vector<std::string>(2, "ERR:Nepoznata promenljiva: NOVA"));
    EXPECT_FALSE(rt.context().contains(s("NOVA")));

    EXPECT_EQ(scanWith([&](ZuvRuntime&) {
                  if (ctx.t(ctx.b(s("=="), ctx.v(x), ctx.number(s("1")))))
                      ctx.assign(ctx.variable(kept), ctx.block({}, [&](ZuvRuntime&) { return ctx.v(x); }), u":=");
                  return ZuvValue(false);
              },
                       {1, 2, 3}),
              "N:0");
    EXPECT_EQ(show(rt.evalBlock(ctx.v(kept), {})), "N:1") << "the kept block's frame is its element's";
    EXPECT_EQ(attempt([&] { return ctx.v(x); }), "ERR:Nepoznata promenljiva: X");

    // A store to a parameter lasts only for its element; a second parameter starts empty each time.
    static const PdvSite second(QStringLiteral("Y"));
    seen.clear();
    EXPECT_EQ(show(ctx.scan(array({1, 2, 3}), ctx.block({s("X"), s("Y")}, [&](ZuvRuntime&) {
                  seen.push_back(show(ctx.v(x)) + "/" + show(ctx.v(second)));
                  ctx.assign(ctx.variable(x), ctx.number(s("0")), u":=");
                  ctx.assign(ctx.variable(second), ctx.number(s("9")), u":=");
                  return ZuvValue(false);
              }))),
              "N:0");
    EXPECT_EQ(seen, (std::vector<std::string>{"N:1/U:null", "N:2/U:null", "N:3/U:null"}));

    // An element that makes a name, between elements that do not: only its own element sees it.
    seen.clear();
    EXPECT_EQ(scanWith([&](ZuvRuntime&) {
                  seen.push_back(attempt([&] { return ctx.v(made); }));
                  if (ctx.t(ctx.b(s("=="), ctx.v(x), ctx.number(s("2")))))
                      ctx.assign(ctx.variable(made), ctx.v(x), u":=");
                  return ZuvValue(false);
              },
                       {1, 2, 3, 4}),
              "N:0");
    EXPECT_EQ(seen, (std::vector<std::string>{"ERR:Nepoznata promenljiva: NOVA", "ERR:Nepoznata promenljiva: NOVA",
                                              "ERR:Nepoznata promenljiva: NOVA", "ERR:Nepoznata promenljiva: NOVA"}));
    rt.context().popFrame();
}

// The elements of a scan run one after another in the same view of the names, so what a call
// found stays found for the next element; every change of where a name lies is seen at once: a
// private made by a program the block calls, a field of a table opened meanwhile, a public made
// or released, a name the block makes in its parameter frame.
TEST_F(NativeContextTest, ScanElementsSeeEveryChangeOfWhereANameLies)
{
    static const PdvSite x(QStringLiteral("X"));
    static const PdvSite v(QStringLiteral("V"));
    static const PdvSite w(QStringLiteral("W"));
    rt.context().pushFrame();
    rt.context().declarePrivate(s("V"), 1);
    std::vector<std::string> seen;
    std::vector<std::uint64_t> versions;
    const ZuvValue block = ctx.block({s("X")}, [&](ZuvRuntime&) {
        versions.push_back(rt.context().version());
        const std::string step = show(ctx.r(x));
        seen.push_back(step + " V=" + show(ctx.r(v)));
        if (step == "N:2") {
            // A called program's private of the same name, seen only while it runs.
            rt.context().pushFrame();
            rt.context().declareIn(*rt.context().frames().back(), s("V"), 100);
            seen.push_back("inner V=" + show(ctx.r(v)));
            rt.context().popFrame();
            seen.push_back("after V=" + show(ctx.r(v)));
        } else if (step == "N:4") {
            rt.openArea(s("T"), {zuv::test::row({{"V", s("polje")}})});
            rt.select(s("T"));
            seen.push_back("field V=" + show(ctx.r(v)));
            rt.close(s("T"));
        } else if (step == "N:5") {
            rt.context().setPublic(s("W"), 7);
        } else if (step == "N:7") {
            rt.context().removePublic(s("W"));
        } else if (step == "N:9") {
            ctx.assign(ctx.variable(v), ctx.number(s("9")), u":="); // the outer V, no new name
        }
        seen.push_back("W=" + attempt([&] { return ctx.r(w); }));
        return ZuvValue(false);
    });
    EXPECT_EQ(show(ctx.scan(array({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), block)), "N:0");
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "N:1 V=N:1", "W=ERR:Nepoznata promenljiva: W",
                        "N:2 V=N:1", "inner V=N:100", "after V=N:1", "W=ERR:Nepoznata promenljiva: W",
                        "N:3 V=N:1", "W=ERR:Nepoznata promenljiva: W",
                        "N:4 V=N:1", "field V=C:polje", "W=ERR:Nepoznata promenljiva: W",
                        "N:5 V=N:1", "W=N:7",
                        "N:6 V=N:1", "W=N:7",
                        "N:7 V=N:1", "W=ERR:Nepoznata promenljiva: W",
                        "N:8 V=N:1", "W=ERR:Nepoznata promenljiva: W",
                        "N:9 V=N:1", "W=ERR:Nepoznata promenljiva: W",
                        "N:10 V=N:9", "W=ERR:Nepoznata promenljiva: W"}));
    // Elements that changed no name keep the view (and its lookups) of the one before.
    ASSERT_EQ(versions.size(), 10u);
    EXPECT_EQ(versions[1], versions[0]);
    EXPECT_EQ(versions[2], versions[1]) << "a called program's frame came and went";
    EXPECT_EQ(versions[9], versions[8]) << "a store to a name that was there";
    EXPECT_NE(versions[5], versions[4]) << "a public was made";
    EXPECT_EQ(show(ctx.r(v)), "N:9");
    rt.context().popFrame();
}

// A scan that starts from the view the last one started from, over the same frames, takes up the
// lookups that scan made; any change of names since, anywhere, and a kept program's privates that
// its next call has not made yet, are seen as if every scan looked its names up anew.
TEST_F(NativeContextTest, AScanAfterAScanOverTheSameViewTakesUpItsLookups)
{
    static const PdvSite x(QStringLiteral("X"));
    static const PdvSite v(QStringLiteral("V"));
    static const PdvSite w(QStringLiteral("W"));
    static const PdvSite own(QStringLiteral("SVOJA"));
    rt.context().pushFrame();
    rt.context().declarePrivate(s("V"), 1);
    std::vector<std::string> seen;
    std::vector<std::uint64_t> versions;
    const auto body = [&](ZuvRuntime&) {
        versions.push_back(rt.context().version());
        seen.push_back(show(ctx.r(x)) + " V=" + show(ctx.r(v)) + " W=" + attempt([&] { return ctx.r(w); }) + " SVOJA="
                       + attempt([&] { return ctx.r(own); }));
        return ZuvValue(false);
    };
    const auto scan = [&](int element) { return show(ctx.scan(array({element}), ctx.block({s("X")}, body))); };

    EXPECT_EQ(scan(1), "N:0");
    EXPECT_EQ(scan(2), "N:0");
    ASSERT_EQ(versions.size(), 2u);
    EXPECT_EQ(versions[1], versions[0]) << "the same view over the same frames";
    ctx.assign(v, ctx.number(s("2")), u":="); // a store to a name that was there
    EXPECT_EQ(scan(3), "N:0");
    EXPECT_EQ(versions[2], versions[0]);
    rt.context().setPublic(s("W"), 7);
    EXPECT_EQ(scan(4), "N:0");
    EXPECT_NE(versions[3], versions[0]) << "a public was made";
    rt.context().removePublic(s("W"));
    EXPECT_EQ(scan(5), "N:0");
    // A frame pushed over the caller's: its private hides the outer one.
    rt.context().pushFrame();
    rt.context().declarePrivate(s("V"), 100);
    EXPECT_EQ(scan(6), "N:0");
    rt.context().popFrame();
    EXPECT_EQ(scan(7), "N:0");

    // A kept program's private, made by its first call before the scan and by its second after.
    for (int call = 1; call <= 2; ++call) {
        ctx.runCommand(QStringLiteral("SKEN.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("A")}, {ZuvValue(call)});
            if (call == 1)
                ctx.assign(own, ctx.number(s("5")), u":=");
            scan(10 + call);
            scan(20 + call);
            if (call == 2)
                ctx.assign(own, ctx.number(s("6")), u":=");
            return ZuvValue();
        });
    }
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "N:1 V=N:1 W=ERR:Nepoznata promenljiva: W SVOJA=ERR:Nepoznata promenljiva: SVOJA",
                        "N:2 V=N:1 W=ERR:Nepoznata promenljiva: W SVOJA=ERR:Nepoznata promenljiva: SVOJA",
                        "N:3 V=N:2 W=ERR:Nepoznata promenljiva: W SVOJA=ERR:Nepoznata promenljiva: SVOJA",
                        "N:4 V=N:2 W=N:7 SVOJA=ERR:Nepoznata promenljiva: SVOJA",
                        "N:5 V=N:2 W=ERR:Nepoznata promenljiva: W SVOJA=ERR:Nepoznata promenljiva: SVOJA",
                        "N:6 V=N:100 W=ERR:Nepoznata promenljiva: W SVOJA=ERR:Nepoznata promenljiva: SVOJA",
                        "N:7 V=N:2 W=ERR:Nepoznata promenljiva: W SVOJA=ERR:Nepoznata promenljiva: SVOJA",
                        "N:11 V=N:2 W=ERR:Nepoznata promenljiva: W SVOJA=N:5",
                        "N:21 V=N:2 W=ERR:Nepoznata promenljiva: W SVOJA=N:5",
                        "N:12 V=N:2 W=ERR:Nepoznata promenljiva: W SVOJA=ERR:Nepoznata promenljiva: SVOJA",
                        "N:22 V=N:2 W=ERR:Nepoznata promenljiva: W SVOJA=ERR:Nepoznata promenljiva: SVOJA"}));
    EXPECT_EQ(versions[8], versions[7]) << "two scans of one call";
    EXPECT_FALSE(rt.context().contains(s("SVOJA")));
    rt.context().popFrame();
}

TEST_F(NativeContextTest, CancelDuringScanStopsAtTheNextElement)
{
    int runs = 0;
    const ZuvValue block = ctx.block({s("X")}, [&](ZuvRuntime& r) {
        if (++runs == 3)
            r.cancelled = true;
        return ZuvValue(false);
    });
    EXPECT_EQ(attempt([&] { return ctx.scan(array({1, 2, 3, 4, 5, 6}), block); }), "ERR:Obrada je prekinuta");
    EXPECT_EQ(runs, 3);
    EXPECT_EQ(attempt([&] { ctx.line(1); return ZuvValue(); }), "ERR:Obrada je prekinuta");
    EXPECT_EQ(attempt([&] { ctx.yieldFrame(); return ZuvValue(); }), "ERR:Obrada je prekinuta");
    EXPECT_EQ(attempt([&] { return ctx.equalScan(array({1}), [] { return ZuvValue(1); }, block); }),
              "ERR:Obrada je prekinuta");
}

TEST_F(NativeContextTest, EqualScanComparesDirectlyUnlessAFieldXShadowsTheParameter)
{
    const ZuvValue letters = array({s("A"), s("B")});
    const ZuvValue isB = ctx.block({s("X")}, [&](ZuvRuntime&) { return ctx.b(s("=="), ctx.v(s("X")), s("B")); });
    int valueRuns = 0;
    auto value = [&](const char* text) {
        return [&valueRuns, text] {
            ++valueRuns;
            return ZuvValue(QString::fromUtf8(text));
        };
    };
    EXPECT_EQ(show(ctx.equalScan(letters, value("B"), isB)), "N:2");
    EXPECT_EQ(show(ctx.equalScan(letters, value("C"), isB)), "N:0");
    EXPECT_EQ(show(ctx.equalScan(array({n("1.50")}), [] { return ZuvValue(n("1.5")); }, isB)), "N:1");
    EXPECT_EQ(valueRuns, 2);
    EXPECT_EQ(show(ctx.equalScan(array({}), value("B"), isB)), "N:0");
    EXPECT_EQ(valueRuns, 2) << "an empty array never computes the value";

    // A field X of the selected area's record: every element meets X == "B" in the interpreter.
    rt.openArea(s("T"), {zuv::test::row({{"X", s("B")}})});
    rt.select(s("T"));
    EXPECT_EQ(show(ctx.equalScan(letters, value("B"), isB)), "N:1");
    rt.close(s("T"));
    rt.setCurrentRow(zuv::test::row({{"X", s("B")}}));
    EXPECT_EQ(show(ctx.equalScan(letters, value("B"), isB)), "N:1");
}

// A text is found only as a text of the very same code units: not as a number of its digits, nor
// with another case or a trailing blank, and at its first place.
TEST_F(NativeContextTest, EqualScanFindsATextOnlyAsTheSameText)
{
    const ZuvValue isX = ctx.block({s("X")}, [&](ZuvRuntime&) { return ZuvValue(false); });
    const ZuvValue items = array({n("5"), s("a "), s("A"), ZuvValue(), s(""), s("a"), s("a"), s("Ša")});
    const struct
    {
        ZuvValue wanted;
        const char* position;
    } cases[] = {
        {s("5"), "N:0"}, {s("a"), "N:6"}, {s("a "), "N:2"}, {s("A"), "N:3"},
        {s(""), "N:5"},  {s("b"), "N:0"}, {ZuvValue(QString::fromUtf8("Ša")), "N:8"}, {n("5"), "N:1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(show(ctx.equalScan(items, [&] { return c.wanted; }, isX)), c.position) << show(c.wanted);
}

// Keys of one length that differ first, in the middle or last are told apart, and the position
// follows every change of the array made between two scans: an element replaced, one added, one
// taken out, a text sharing the wanted text's data.
TEST_F(NativeContextTest, EqualScanFollowsTheArrayBetweenScans)
{
    const ZuvValue isX = ctx.block({s("X")}, [&](ZuvRuntime&) { return ZuvValue(false); });
    const QString wanted = s("UF00012    7");
    const ZuvValue keys = array({s("UF00012    8"), s("UF00013    7"), s("VF00012    7"), s("UF00012   17"), s("UF00012    7")});
    const auto find = [&](const QString& text) { return show(ctx.equalScan(keys, [&] { return ZuvValue(text); }, isX)); };
    EXPECT_EQ(find(wanted), "N:5");
    EXPECT_EQ(find(s("UF00012   17")), "N:4");
    EXPECT_EQ(find(s("UF00012    9")), "N:0");
    ZuvList& items = keys.array()->items;
    items[1] = ZuvValue(wanted);
    EXPECT_EQ(find(wanted), "N:2") << "an element replaced in place";
    items.erase(items.begin());
    EXPECT_EQ(find(wanted), "N:1") << "an element taken out";
    items[0] = ZuvValue(s("UF00012    6"));
    EXPECT_EQ(find(wanted), "N:4");
    items.push_back(ZuvValue(s("UF00012    9")));
    EXPECT_EQ(find(s("UF00012    9")), "N:5") << "an element added";
    items[0] = ZuvValue(s("UF00012    9"));
    EXPECT_EQ(find(s("UF00012    9")), "N:1");
    items[2] = ZuvValue(n("7"));
    items[3] = ZuvValue(s("UF00012    "));
    EXPECT_EQ(find(wanted), "N:0") << "no text of the same code units left";
}
// A long list searched again and again gives the first position of the text as it stands at each
// search, whatever was written to the list in between: elements replaced (by another text, by the
// same text, by a number), changed in place, added (the list moving to a larger buffer), taken
// out, inserted at the front, swapped, and the list emptied and refilled.
TEST_F(NativeContextTest, EqualScanOfALongListFollowsEveryWriteBetweenScans)
{
    const ZuvValue isX = ctx.block({s("X")}, [&](ZuvRuntime&) { return ZuvValue(false); });
    const auto key = [](int k) { return QStringLiteral("UF%1%2").arg(k % 7, 5, 10, QLatin1Char('0')).arg(k, 5); };
    ZuvList start;
    for (int k = 0; k < 100; ++k)
        start.push_back(ZuvValue(key(k)));
    const ZuvValue keys = array(std::move(start));
    ZuvList& items = keys.array()->items;
    // The position as a plain reading of the list finds it.
    const auto expected = [&](const QString& text) {
        for (size_t i = 0; i < items.size(); ++i) {
            if (items[i] == ZuvValue(text))
                return "N:" + std::to_string(i + 1);
        }
        return std::string("N:0");
    };
    int searches = 0;
    const auto check = [&](const char* after) {
        for (const QString& text : {key(0), key(5), key(50), key(99), key(100), key(150), key(-1), QStringLiteral("x")}) {
            ++searches;
            EXPECT_EQ(show(ctx.equalScan(keys, [&] { return ZuvValue(text); }, isX)), expected(text))
                << after << ": " << text.toStdString();
        }
    };
    check("the first searches");
    check("no change");
    items[50] = ZuvValue(key(5));
    check("an element replaced by an earlier one's text");
    items[5] = ZuvValue(items[7]);
    check("an element replaced by the same text as another");
    items[7] = ZuvValue(7);
    check("an element replaced by a number");
    items[99].mutableText()[0] = u'V';
    check("a text changed in place");
    for (int k = 100; k < 300; ++k) {
        items.push_back(ZuvValue(key(k)));
        if (k % 40 == 0)
            check("elements added");
    }
    check("elements added");
    items.erase(items.begin() + 3);
    check("an element taken out");
    items.insert(items.begin(), ZuvValue(key(150)));
    check("an element inserted at the front");
    std::swap(items[10], items[60]);
    check("two elements swapped");
    items[20] = ZuvValue(20);
    check("an element replaced by a number");
    std::swap(items[20], items[21]);
    check("a number and the text after it swapped");
    const QString moved = items[20].text();
    EXPECT_EQ(show(ctx.equalScan(keys, [&] { return ZuvValue(moved); }, isX)), expected(moved))
        << "the text moved one place ahead";
    for (int round = 0; round < 12; ++round) {
        items[size_t(round)] = ZuvValue(key(200 + round));
        check("a change every search");
    }
    items.clear();
    check("the list emptied");
    for (int k = 0; k < 80; ++k)
        items.push_back(ZuvValue(key(99 - k)));
    check("the list filled again");
    EXPECT_GT(searches, 100);
}

// A block written in the scan's call is scanned without being made: the same positions, element
// views, stores, kept blocks, failures, nesting and frames afterwards as the scan of the block
// made first, and the runtime's ASCAN (with a block made then) for anything but an array.
TEST_F(NativeContextTest, AScanOfABlockWrittenInTheCallIsTheScanOfThatBlockMade)
{
    static std::vector<std::string> seen;
    // Bodies as generated code writes them: plain routines reaching the context through the runtime.
    const PdvBlockRoutine isSeven = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite x(QStringLiteral("X"));
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)));
        return ZuvRuntime::binary(ZuvOp::ExactEq, c.r(x), ZuvValue(ZuvNumber::fromInt(7)));
    };
    const PdvBlockRoutine sumsAndKeeps = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite x(QStringLiteral("X"));
        static const PdvSite y(QStringLiteral("Y"));
        static const PdvSite sum(QStringLiteral("ZBIR"));
        static const PdvSite kept(QStringLiteral("ZADRZAN"));
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)) + "/" + show(c.r(y)));
        c.set(sum, ZuvRuntime::binary(ZuvOp::Add, c.r(sum), c.r(x)));
        c.set(y, ZuvValue(9));
        if (show(c.r(x)) == "N:2")
            c.set(kept, c.block({}, [](ZuvRuntime& inner) { return pdvContextOf(inner).v(x); }));
        return ZuvValue(false);
    };
    const PdvBlockRoutine nested = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite x(QStringLiteral("X"));
        PdvNativeContext& c = pdvContextOf(r);
        static const QStringList inner{QStringLiteral("Z")};
        const ZuvValue found = c.scan(ZuvValue(zuvNewArray({c.r(x), ZuvValue(7)})), inner, [](ZuvRuntime& ir) -> ZuvValue {
            static const PdvSite z(QStringLiteral("Z"));
            static const PdvSite outer(QStringLiteral("X"));
            PdvNativeContext& ic = pdvContextOf(ir);
            seen.push_back("inner " + show(ic.r(z)) + " in " + show(ic.r(outer)));
            return ZuvRuntime::binary(ZuvOp::ExactEq, ic.r(z), ic.r(outer));
        });
        seen.push_back("found " + show(found));
        return ZuvValue(false);
    };
    const PdvBlockRoutine failing = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite missing(QStringLiteral("NEMA"));
        return pdvContextOf(r).r(missing);
    };
    // The frames each element sees, a program's own frame pushed and popped inside, and a scan
    // inside whose block fails.
    const PdvBlockRoutine framesSeen = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite x(QStringLiteral("X"));
        noteTheFramesSeen(r, x, seen);
        return ZuvValue(false);
    };
    const PdvBlockRoutine failingInside = [](ZuvRuntime& r) -> ZuvValue {
        static const QStringList inner{QStringLiteral("Z")};
        return pdvContextOf(r).scan(ZuvValue(zuvNewArray({ZuvValue(1)})), inner, [](ZuvRuntime& ir) -> ZuvValue {
            static const PdvSite missing(QStringLiteral("NEMA"));
            return pdvContextOf(ir).r(missing);
        });
    };
    const QStringList x{QStringLiteral("X")};
    const QStringList xy{QStringLiteral("X"), QStringLiteral("Y")};
    const struct
    {
        const char* what;
        ZuvValue items;
        const QStringList& parameters;
        PdvBlockRoutine routine;
    } cases[] = {
        {"empty", array({}), x, isSeven},
        {"found", array({5, 7, 9}), x, isSeven},
        {"not found", array({5, 9}), x, isSeven},
        {"stores and a kept block", array({1, 2, 3}), xy, sumsAndKeeps},
        {"a scan inside", array({3, 7, 8}), x, nested},
        {"failing", array({1}), x, failing},
        {"the frames seen", array({4, 5}), x, framesSeen},
        {"failing in a scan inside", array({1, 2}), x, failingInside},
        {"no array", ZuvValue(5), x, isSeven},
        {"a text", ZuvValue(s("abc")), x, isSeven},
    };
    for (const auto& c : cases) {
        std::string outcome[2];
        for (int made = 0; made < 2; ++made) {
            rt.context().pushFrame();
            rt.context().declarePrivate(s("ZBIR"), 0);
            rt.context().declarePrivate(s("ZADRZAN"), ZuvValue());
            const CallState before = state();
            seen.clear();
            outcome[made] = attempt([&] {
                return made ? ctx.scan(c.items, ctx.block(c.parameters, c.routine)) : ctx.scan(c.items, c.parameters, c.routine);
            });
            for (const std::string& step : seen)
                outcome[made] += " | " + step;
            outcome[made] += " | ZBIR=" + show(rt.context().get(s("ZBIR")));
            const ZuvValue kept = rt.context().get(s("ZADRZAN"));
            if (kept.isBlock())
                outcome[made] += " | kept sees " + show(rt.evalBlock(kept, {}));
            outcome[made] += " | X " + attempt([&] { return ctx.v(s("X")); });
            EXPECT_TRUE(state() == before) << c.what;
            rt.context().popFrame();
        }
        EXPECT_EQ(outcome[0], outcome[1]) << c.what;
    }

    // The equality scan's block, made only for the runtime's ASCAN: with a field X shadowing the
    // parameter every element meets X == "B".
    static const QStringList parameter{QStringLiteral("X")};
    const PdvBlockRoutine isB = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite x(QStringLiteral("X"));
        return ZuvRuntime::binary(ZuvOp::ExactEq, pdvContextOf(r).r(x), ZuvValue(QStringLiteral("B")));
    };
    const ZuvValue letters = array({s("A"), s("B")});
    const auto b = [] { return ZuvValue(QStringLiteral("B")); };
    EXPECT_EQ(show(ctx.equalScan(letters, b, parameter, isB)), "N:2");
    EXPECT_EQ(attempt([&] { return ctx.equalScan(ZuvValue(5), b, parameter, isB); }),
              attempt([&] { return ctx.equalScan(ZuvValue(5), b, ctx.block(parameter, isB)); }));
    rt.setCurrentRow(zuv::test::row({{"X", s("B")}}));
    EXPECT_EQ(show(ctx.equalScan(letters, b, parameter, isB)), "N:1");
    rt.setCurrentRow({});
}

namespace {

// A scan that finds its answer without its block, against the scan of the block: KONTO as a case
// gives it (NIL: no variable KONTO), in a frame of its own while the scans run.
struct ScanCase
{
    const char* what;
    ZuvValue konto;
    ZuvValue items;
    const char* position; // null: whatever the block's scan gives
    bool blockRuns;       // whether the quick scan runs the block
};

using ScanOf = std::function<ZuvValue(const ZuvValue&)>;

std::string scannedWith(ZuvRuntime& rt, const ZuvValue& konto, const ZuvValue& items, const ScanOf& scan)
{
    rt.context().pushFrame();
    if (!konto.isNil())
        rt.context().declarePrivate(QStringLiteral("KONTO"), konto);
    const std::string outcome = attempt([&] { return scan(items); });
    rt.context().popFrame();
    return outcome;
}

void expectTheBlocksOutcomes(ZuvRuntime& rt, const std::vector<ScanCase>& cases, int& runs, const ScanOf& quick, const ScanOf& plain)
{
    for (const ScanCase& c : cases) {
        runs = 0;
        const std::string expected = scannedWith(rt, c.konto, c.items, plain);
        runs = 0;
        const std::string outcome = scannedWith(rt, c.konto, c.items, quick);
        EXPECT_EQ(outcome, expected) << c.what;
        if (c.position)
            EXPECT_EQ(outcome, c.position) << c.what;
        EXPECT_EQ(runs > 0, c.blockRuns) << c.what;
    }
}

// The cases every scan of rows by their first item shares, KONTO the text given: none at all, and
// those the block answers itself (a row no array, an empty one, a number first, KONTO no text or
// none, no array at all).
std::vector<ScanCase> firstItemCases(const ZuvValue& konto, const std::function<ZuvValue(ZuvValue)>& row)
{
    return {
        {"empty array", konto, array({}), "N:0", false},
        {"an element no array", konto, array({row(s("5")), konto}), nullptr, true},
        {"an empty element", konto, array({array({}), row(konto)}), nullptr, true},
        {"a number first", konto, array({row(ZuvValue(43))}), nullptr, true},
        {"KONTO a number", ZuvValue(43), array({row(s("43"))}), nullptr, true},
        {"no KONTO", ZuvValue(), array({row(s("43"))}), nullptr, true},
        {"no array", konto, ZuvValue(5), nullptr, false},
    };
}

// The quick scan's answer and how often it ran the block, then the block's scan's answer.
std::string bothScans(ZuvRuntime& rt, const ZuvValue& konto, const ZuvValue& items, int& runs, const ScanOf& quick, const ScanOf& plain)
{
    runs = 0;
    std::string found = scannedWith(rt, konto, items, quick);
    found += " runs " + std::to_string(runs);
    return found + " / " + scannedWith(rt, konto, items, plain);
}

} // namespace

// {|X| Left(KONTO, Len(X)) == X} found without its block gives what the scan of the block gives:
// the same positions, failures and the runtime's own ASCAN for anything but an array, and the
// block itself wherever something would make it differ (an element or KONTO no text, a field X,
// a LEN of the program's own).
TEST_F(NativeContextTest, PrefixScanIsTheScanOfItsBlock)
{
    ZuvHelpers(rt).registerAll();
    static int runs = 0;
    const PdvBlockRoutine startsWith = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite konto(QStringLiteral("KONTO"));
        static const PdvSite x(QStringLiteral("X"));
        static const PdvSite len(QStringLiteral("LEN"));
        static const PdvSite left(QStringLiteral("LEFT"));
        PdvNativeContext& c = pdvContextOf(r);
        ++runs;
        const ZuvValue text = c.v(konto);
        const ZuvValue length = c.fast(len, {c.r(x)});
        const ZuvValue head = c.fast(left, {text, length});
        return ZuvRuntime::binary(ZuvOp::ExactEq, head, c.r(x));
    };
    static const PdvSite konto(QStringLiteral("KONTO"));
    static const PdvSite x(QStringLiteral("X"));
    static const QStringList parameters{QStringLiteral("X")};
    const ScanOf quick = [&](const ZuvValue& items) { return ctx.prefixScan(items, konto, x, parameters, startsWith); };
    const ScanOf plain = [&](const ZuvValue& items) { return ctx.scan(items, parameters, startsWith); };
    const ZuvValue none;
    expectTheBlocksOutcomes(rt,
                            {
                                {"the first that heads it", s("4350"), array({s("43"), s("4350"), s("4")}), "N:1", false},
                                {"the whole text", s("4350"), array({s("5"), s("4351"), s("4350")}), "N:3", false},
                                {"longer or other", s("4350"), array({s("43501"), s("4351"), s("3")}), "N:0", false},
                                {"an empty element", s("4350"), array({s("5"), s("")}), "N:2", false},
                                {"an empty text", ZuvValue(QString()), array({s("4"), s("")}), "N:2", false},
                                {"code units", ZuvValue(QString::fromUtf8("Šab")), array({s("S"), s("š"), ZuvValue(QString::fromUtf8("Ša"))}),
                                 "N:3", false},
                                {"empty array", s("4350"), array({}), "N:0", false},
                                {"a number element", s("4350"), array({s("5"), ZuvValue(43)}), nullptr, true},
                                {"KONTO a number", ZuvValue(4350), array({s("43")}), nullptr, true},
                                {"no KONTO", none, array({s("43")}), nullptr, true},
                                {"no array", s("4350"), ZuvValue(5), nullptr, false},
                            },
                            runs, quick, plain);

    const ZuvValue accounts = array({s("5"), s("4350")});
    const auto both = [&] { return bothScans(rt, s("4350"), accounts, runs, quick, plain); };
    EXPECT_EQ(both(), "N:2 runs 0 / N:2");
    // A field X of the current row is what the block compares, for every element.
    rt.setCurrentRow(zuv::test::row({{"X", s("5")}}));
    EXPECT_EQ(both(), "N:0 runs 2 / N:0");
    rt.setCurrentRow(zuv::test::row({{"X", s("43")}}));
    EXPECT_EQ(both(), "N:1 runs 1 / N:1");
    rt.setCurrentRow({});
    // A LEN of the program's own is called as it is.
    rt.registerFunction(s("LEN"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(1); });
    EXPECT_EQ(both(), "N:0 runs 2 / N:0");
}

// {|X| Left(X[1], Len(KONTO)) == KONTO} found without its block gives what the scan of the block
// gives: the same positions and failures, and the block itself wherever something would make it
// differ (an element no array or without a text first, KONTO no text, a field X, a LEFT of the
// program's own).
TEST_F(NativeContextTest, HeadScanIsTheScanOfItsBlock)
{
    ZuvHelpers(rt).registerAll();
    static int runs = 0;
    const PdvBlockRoutine headed = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite konto(QStringLiteral("KONTO"));
        static const PdvSite x(QStringLiteral("X"));
        static const PdvSite len(QStringLiteral("LEN"));
        static const PdvSite left(QStringLiteral("LEFT"));
        PdvNativeContext& c = pdvContextOf(r);
        ++runs;
        const ZuvValue first = c.item(c.r(x), {ZuvValue(1)});
        const ZuvValue length = c.fast(len, {c.r(konto)});
        const ZuvValue head = c.fast(left, {first, length});
        return ZuvRuntime::binary(ZuvOp::ExactEq, head, c.r(konto));
    };
    static const PdvSite konto(QStringLiteral("KONTO"));
    static const PdvSite x(QStringLiteral("X"));
    static const QStringList parameters{QStringLiteral("X")};
    const ScanOf quick = [&](const ZuvValue& items) { return ctx.headScan(items, konto, x, parameters, headed); };
    const ScanOf plain = [&](const ZuvValue& items) { return ctx.scan(items, parameters, headed); };
    const auto row = [](ZuvValue first) { return array({first, 10}); };
    expectTheBlocksOutcomes(rt,
                            {
                                {"the first it heads", s("43"), array({row(s("5")), row(s("4350")), row(s("43"))}), "N:2", false},
                                {"the whole text", s("4350"), array({row(s("435")), row(s("4350"))}), "N:2", false},
                                {"shorter or other", s("4350"), array({row(s("435")), row(s("4351")), row(s("3"))}), "N:0", false},
                                {"an empty KONTO", ZuvValue(QString()), array({row(s("4")), row(s(""))}), "N:1", false},
                                {"code units", ZuvValue(QString::fromUtf8("Ša")),
                                 array({row(s("Sab")), row(s("šab")), row(ZuvValue(QString::fromUtf8("Šab")))}), "N:3", false},
                            },
                            runs, quick, plain);
    expectTheBlocksOutcomes(rt, firstItemCases(s("43"), row), runs, quick, plain);

    const ZuvValue accounts = array({row(s("5")), row(s("4350"))});
    const auto both = [&] { return bothScans(rt, s("43"), accounts, runs, quick, plain); };
    EXPECT_EQ(both(), "N:2 runs 0 / N:2");
    // A field X of the current row is what the block reads, for every element.
    rt.setCurrentRow(zuv::test::row({{"X", array({s("43")})}}));
    EXPECT_EQ(both(), "N:1 runs 1 / N:1");
    rt.setCurrentRow({});
    // A LEFT of the program's own is called as it is.
    rt.registerFunction(s("LEFT"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(s("43")); });
    EXPECT_EQ(both(), "N:1 runs 1 / N:1");
}

// {|X| AllTrim(X[1]) == AllTrim(KONTO)} found without its block gives what the scan of the block
// gives: the same positions and failures, and the block itself wherever something would make it
// differ (an element no array or without a text first, KONTO no text, a field X, an ALLTRIM of
// the program's own).
TEST_F(NativeContextTest, TrimScanIsTheScanOfItsBlock)
{
    ZuvHelpers(rt).registerAll();
    static int runs = 0;
    const PdvBlockRoutine trimmedEqual = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite konto(QStringLiteral("KONTO"));
        static const PdvSite x(QStringLiteral("X"));
        static const PdvSite allTrim(QStringLiteral("ALLTRIM"));
        PdvNativeContext& c = pdvContextOf(r);
        ++runs;
        const ZuvValue first = c.fast(allTrim, {c.item(c.r(x), {ZuvValue(1)})});
        const ZuvValue wanted = c.fast(allTrim, {c.r(konto)});
        return ZuvRuntime::binary(ZuvOp::ExactEq, first, wanted);
    };
    static const PdvSite konto(QStringLiteral("KONTO"));
    static const PdvSite x(QStringLiteral("X"));
    static const QStringList parameters{QStringLiteral("X")};
    const ScanOf quick = [&](const ZuvValue& items) { return ctx.trimScan(items, konto, x, parameters, trimmedEqual); };
    const ScanOf plain = [&](const ZuvValue& items) { return ctx.scan(items, parameters, trimmedEqual); };
    const auto row = [](ZuvValue first) { return array({first, 0}); };
    expectTheBlocksOutcomes(rt,
                            {
                                {"the first trimmed alike", s(" 8a.2 "), array({row(s("3.2")), row(s("8a.2   ")), row(s("8a.2"))}), "N:2",
                                 false},
                                {"none alike", s("8a.2"), array({row(s("8a.21")), row(s("8a. 2")), row(s("3"))}), "N:0", false},
                                {"other blanks", s("8a.2"), array({row(s("\t8a.2\n"))}), nullptr, false},
                                {"an empty KONTO", ZuvValue(QString()), array({row(s("4")), row(s("   "))}), "N:2", false},
                                {"code units", ZuvValue(QString::fromUtf8("Ša")), array({row(s("ša")), row(ZuvValue(QString::fromUtf8(" Ša")))}),
                                 "N:2", false},
                            },
                            runs, quick, plain);
    expectTheBlocksOutcomes(rt, firstItemCases(s("8a.2"), row), runs, quick, plain);

    const ZuvValue positions = array({row(s("3.2")), row(s("8a.2 "))});
    const auto both = [&] { return bothScans(rt, s("8a.2"), positions, runs, quick, plain); };
    EXPECT_EQ(both(), "N:2 runs 0 / N:2");
    // A field X of the current row is what the block reads, for every element.
    rt.setCurrentRow(zuv::test::row({{"X", array({s("8a.2")})}}));
    EXPECT_EQ(both(), "N:1 runs 1 / N:1");
    rt.setCurrentRow({});
    // An ALLTRIM of the program's own is called as it is.
    rt.registerFunction(s("ALLTRIM"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(s("x")); });
    EXPECT_EQ(both(), "N:1 runs 1 / N:1");
}

// AEVAL of a block written in the call runs the block's routine itself: it must leave what the
// runtime's AEVAL of that block made leaves, whatever the block does to its array or to the frames.
TEST_F(NativeContextTest, AnEachOfABlockWrittenInTheCallIsTheRuntimesEachOfThatBlockMade)
{
    ZuvHelpers(rt).registerAll();
    static std::vector<std::string> seen;
    static const PdvSite x(QStringLiteral("X"));
    static const PdvSite p(QStringLiteral("P"));
    static const PdvSite q(QStringLiteral("Q"));
    static const PdvSite sum(QStringLiteral("ZBIR"));
    static const PdvSite list(QStringLiteral("NIZ"));
    static const PdvSite kept(QStringLiteral("ZADRZAN"));
    const PdvBlockRoutine sums = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)) + "/" + show(c.r(p)));
        c.set(sum, ZuvRuntime::binary(ZuvOp::Add, c.r(sum), c.r(x)));
        return ZuvValue(true);
    };
    const PdvBlockRoutine oneParameter = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)) + " P " + attempt([&] { return c.v(p); }));
        return ZuvValue();
    };
    const PdvBlockRoutine threeParameters = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)) + "/" + show(c.r(p)) + "/" + show(c.r(q)));
        c.set(q, ZuvValue(7));
        return ZuvValue(false);
    };
    const PdvBlockRoutine changesNext = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)));
        ZuvList& all = c.r(list).array()->items;
        const size_t at = size_t(c.r(p).number().toInt());
        if (at < all.size())
            all[at] = ZuvValue(100 + int(at));
        return ZuvValue();
    };
    const PdvBlockRoutine grows = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)));
        c.r(list).array()->items.push_back(ZuvValue(9));
        return ZuvValue();
    };
    const PdvBlockRoutine shrinks = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)));
        c.r(list).array()->items.pop_back();
        return ZuvValue();
    };
    const PdvBlockRoutine keeps = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)) + "/" + show(c.r(p)));
        if (show(c.r(p)) == "N:2")
            c.set(kept, c.block({}, [](ZuvRuntime& inner) { return pdvContextOf(inner).v(x); }));
        return ZuvValue();
    };
    const PdvBlockRoutine failsAtTwo = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite missing(QStringLiteral("NEMA"));
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)));
        if (show(c.r(p)) == "N:2")
            return c.r(missing);
        return ZuvValue();
    };
    const PdvBlockRoutine wrongType = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        return ZuvRuntime::binary(ZuvOp::Add, c.r(x), ZuvValue(QStringLiteral("a")));
    };
    const PdvBlockRoutine nested = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        static const QStringList inner{QStringLiteral("X"), QStringLiteral("P")};
        c.each(ZuvValue(zuvNewArray({c.r(x), ZuvValue(5)})), inner, [](ZuvRuntime& ir) -> ZuvValue {
            PdvNativeContext& ic = pdvContextOf(ir);
            seen.push_back("inner " + show(ic.r(x)) + "/" + show(ic.r(p)));
            return ZuvValue();
        });
        seen.push_back("outer " + show(c.r(x)) + "/" + show(c.r(p)));
        return ZuvValue();
    };
    // A new name in the block lands in its parameter frame, beside the parameters.
    const PdvBlockRoutine makesOwn = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite made(QStringLiteral("NOVI"));
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back(show(c.r(x)) + " NOVI " + attempt([&] { return c.v(made); }));
        c.set(made, c.r(x));
        return ZuvValue();
    };
    // The frames each element sees, and a program's own frame pushed and popped inside.
    const PdvBlockRoutine framesSeen = [](ZuvRuntime& r) -> ZuvValue {
        noteTheFramesSeen(r, p, seen);
        return ZuvValue();
    };
    const QStringList xp{QStringLiteral("X"), QStringLiteral("P")};
    const QStringList xOnly{QStringLiteral("X")};
    const QStringList xpq{QStringLiteral("X"), QStringLiteral("P"), QStringLiteral("Q")};
    const QStringList xpAgain{QStringLiteral("X"), QStringLiteral("P")};
    const struct
    {
        const char* what;
        std::function<ZuvValue()> items;
        const QStringList& parameters;
        PdvBlockRoutine routine;
    } cases[] = {
        {"empty", [] { return array({}); }, xp, sums},
        {"sums", [] { return array({1, 2, 3}); }, xp, sums},
        {"one parameter", [] { return array({4, 5}); }, xOnly, oneParameter},
        {"three parameters", [] { return array({4, 5}); }, xpq, threeParameters},
        {"changes the next element", [] { return array({1, 2, 3}); }, xp, changesNext},
        {"grows the array", [] { return array({1, 2}); }, xp, grows},
        {"shrinks the array", [] { return array({1, 2, 3, 4}); }, xp, shrinks},
        {"keeps a block", [] { return array({1, 2, 3}); }, xp, keeps},
        {"fails at the second", [] { return array({1, 2, 3}); }, xp, failsAtTwo},
        {"wrong type", [] { return array({1}); }, xp, wrongType},
        {"an each inside", [] { return array({1, 2}); }, xp, nested},
        {"no array", [] { return ZuvValue(5); }, xp, sums},
        {"a text", [] { return ZuvValue(s("abc")); }, xp, sums},
        {"nil", [] { return ZuvValue(); }, xp, sums},
        // Each after the one before with the very same list of names, a list of the same names
        // made apart, and after a block that put a name of its own beside the parameters.
        {"the same list again", [] { return array({6, 7}); }, xp, sums},
        {"makes a variable of its own", [] { return array({1, 2, 3}); }, xp, makesOwn},
        {"sums after it", [] { return array({1, 2}); }, xp, sums},
        {"the same names in another list", [] { return array({3, 4}); }, xpAgain, oneParameter},
        {"the first list again", [] { return array({5}); }, xp, sums},
        {"the frames seen", [] { return array({4, 5}); }, xp, framesSeen},
    };
    static const PdvSite each(QStringLiteral("AEVAL"));
    const auto run = [&](const auto& c, bool native) {
        rt.context().pushFrame();
        rt.context().declarePrivate(s("ZBIR"), 0);
        rt.context().declarePrivate(s("ZADRZAN"), ZuvValue());
        const ZuvValue given = c.items();
        rt.context().declarePrivate(s("NIZ"), given);
        const CallState before = state();
        seen.clear();
        std::string outcome = attempt([&] {
            const ZuvValue result = native ? ctx.each(given, c.parameters, c.routine)
                                           : ctx.call(each, {given, ctx.block(c.parameters, c.routine)});
            // AEVAL gives its very array back.
            return ZuvValue(result.isArray() && given.isArray() && result.array() == given.array());
        });
        for (const std::string& step : seen)
            outcome += " | " + step;
        outcome += " | ZBIR=" + show(rt.context().get(s("ZBIR"))) + " | NIZ=" + show(given);
        const ZuvValue held = rt.context().get(s("ZADRZAN"));
        if (held.isBlock())
            outcome += " | kept sees " + show(rt.evalBlock(held, {}));
        outcome += " | X " + attempt([&] { return ctx.v(s("X")); });
        EXPECT_TRUE(state() == before) << c.what;
        rt.context().popFrame();
        return outcome;
    };
    for (const auto& c : cases) {
        const std::string runtimes = run(c, false);
        EXPECT_EQ(run(c, true), runtimes) << c.what;
    }
    // Spot checks that the table compares what it should.
    EXPECT_EQ(run(cases[1], true), "L:true | N:1/N:1 | N:2/N:2 | N:3/N:3 | ZBIR=N:6 | NIZ=" + show(array({1, 2, 3}))
                                       + " | X ERR:Nepoznata promenljiva: X");
    EXPECT_EQ(run(cases[8], true).substr(0, 36), "ERR:Nepoznata promenljiva: NEMA | N:");
    EXPECT_EQ(run(cases[5], true), "L:true | N:1 | N:2 | ZBIR=N:0 | NIZ=" + show(array({1, 2, 9, 9})) + " | X ERR:Nepoznata promenljiva: X");

    // A debugger's step hook that lists the frames, and an AEVAL of the program's own, get the
    // runtime's call.
    rt.stepHookListsFrames = true;
    rt.stepHook = [](const QString&, int, const QString&, ZuvRuntime&) {};
    EXPECT_EQ(run(cases[7], true), run(cases[7], false));
    rt.stepHook = nullptr;
    rt.stepHookListsFrames = false;
    rt.registerFunction(s("AEVAL"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(s("svoj")); });
    EXPECT_EQ(attempt([&] { return ctx.each(array({1}), xp, sums); }), "C:svoj");
}

// Scans of one site again and again remember what the last scan found (its parameter frame and
// entries, the lookups its block made): whatever changed between them, or inside them, each scan
// sees what the runtime's scan of the block made sees.
TEST_F(NativeContextTest, ScansOfOneSiteSeeWhatChangedBetweenThemAsTheBlocksMadeDo)
{
    ZuvHelpers(rt).registerAll();
    static std::vector<std::string> seen;
    static const PdvSite x(QStringLiteral("X"));
    static const PdvSite y(QStringLiteral("Y"));
    static const PdvSite v(QStringLiteral("V"));
    static const PdvSite w(QStringLiteral("W"));
    const PdvBlockRoutine seesV = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back("X " + show(c.r(x)) + " V " + show(c.r(v)));
        return ZuvValue(false);
    };
    const PdvBlockRoutine declaresW = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        c.set(w, c.r(x));
        seen.push_back("W " + show(c.r(w)));
        return ZuvValue(false);
    };
    const PdvBlockRoutine seesW = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back("W " + attempt([&] { return c.v(w); }) + " X " + show(c.r(x)));
        return ZuvValue(false);
    };
    const PdvBlockRoutine seesXAsY = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back("Y " + show(c.r(y)) + " X " + show(c.r(x)));
        return ZuvValue(false);
    };
    const PdvBlockRoutine seesPosition = [](ZuvRuntime& r) -> ZuvValue {
        static const PdvSite position(QStringLiteral("P"));
        PdvNativeContext& c = pdvContextOf(r);
        seen.push_back("X " + show(c.r(x)) + " P " + show(c.r(position)));
        return ZuvValue(false);
    };
    static const QStringList inner{QStringLiteral("Y")};
    const PdvBlockRoutine scansInside = [](ZuvRuntime& r) -> ZuvValue {
        PdvNativeContext& c = pdvContextOf(r);
        c.scan(ZuvValue(zuvNewArray({ZuvValue(40), ZuvValue(41)})), inner, [](ZuvRuntime& ir) -> ZuvValue {
            PdvNativeContext& ic = pdvContextOf(ir);
            seen.push_back("inner Y " + show(ic.r(y)) + " X " + show(ic.r(x)) + " V " + show(ic.r(v)));
            return ZuvValue(false);
        });
        seen.push_back("outer X " + show(c.r(x)) + " V " + show(c.r(v)));
        return ZuvValue(false);
    };
    // One site's names, another site's equal names, and other names of the same count.
    const QStringList site{QStringLiteral("X")};
    const QStringList sameNames{QStringLiteral("X")};
    const QStringList otherNames{QStringLiteral("Y")};
    const QStringList withPosition{QStringLiteral("X"), QStringLiteral("P")};
    std::string outcome[2];
    for (int made = 0; made < 2; ++made) {
        const auto scan = [&](const QStringList& names, PdvBlockRoutine routine, ZuvList items) {
            const ZuvValue list = array(std::move(items));
            outcome[made] += " | " + attempt([&] {
                return made ? ctx.scan(list, ctx.block(names, routine)) : ctx.scan(list, names, routine);
            });
        };
        const auto each = [&](const QStringList& names, PdvBlockRoutine routine, ZuvList items) {
            const ZuvValue list = array(std::move(items));
            outcome[made] += " | " + attempt([&] {
                return made ? ctx.call(pdvSite(QStringLiteral("AEVAL")), {list, ctx.block(names, routine)})
                            : ctx.each(list, names, routine);
            });
        };
        const CallState before = state();
        seen.clear();
        rt.context().pushFrame();
        rt.context().declarePrivate(s("V"), s("caller"));
        rt.context().declarePrivate(s("X"), s("caller X"));
        scan(site, seesV, {1});
        scan(site, seesV, {2, 3});
        // A frame pushed and popped between two scans, one declaring V, one not; the frame let go
        // is the one taken again by the next push.
        rt.context().pushFrame();
        rt.context().declarePrivate(s("V"), s("own"));
        scan(site, seesV, {4});
        rt.context().popFrame();
        scan(site, seesV, {5});
        rt.context().pushFrame();
        scan(site, seesV, {6});
        rt.context().popFrame();
        rt.context().pushFrame();
        rt.context().declarePrivate(s("V"), s("again"));
        scan(site, seesV, {7});
        rt.context().popFrame();
        scan(site, seesV, {8});
        // A variable declared inside the block: it is gone with the scan's frame.
        scan(site, declaresW, {9, 10});
        scan(site, seesW, {11});
        each(site, declaresW, {12});
        each(site, seesW, {13});
        // A scan inside a scan, then each of them alone again.
        scan(site, scansInside, {20, 21});
        scan(inner, seesXAsY, {30});
        scan(site, scansInside, {22});
        scan(site, seesV, {23});
        // Equal names of another site, then other names of as many: X is the caller's again.
        scan(sameNames, seesV, {50});
        scan(site, seesV, {51});
        scan(otherNames, seesXAsY, {52});
        scan(site, seesV, {53});
        each(otherNames, seesXAsY, {54});
        each(sameNames, seesV, {55});
        // Elements of every kind after one another, each in the entry the last one left, and
        // AEVAL's position beside them.
        scan(site, seesV, {s("tekst"), array({1}), ZuvValue(), ZuvValue(true), 60, s("opet")});
        each(withPosition, seesPosition, {s("tekst"), 61, array({}), ZuvValue()});
        // A variable of the caller declared between two scans.
        rt.context().declarePrivate(s("W"), s("declared"));
        scan(site, seesW, {56});
        rt.context().popFrame();
        EXPECT_TRUE(state() == before);
        for (const std::string& step : seen)
            outcome[made] += " | " + step;
    }
    EXPECT_EQ(outcome[0], outcome[1]);
    for (const char* expected : {"X N:4 V C:own", "X N:5 V C:caller", "X N:6 V C:caller", "X N:7 V C:again", "X N:8 V C:caller",
                                 "W ERR:Nepoznata promenljiva: W X N:11", "W ERR:Nepoznata promenljiva: W X N:13",
                                 "inner Y N:40 X N:20 V C:caller", "Y N:30 X C:caller X", "Y N:52 X C:caller X",
                                 "Y N:54 X C:caller X", "X N:55 V C:caller", "X C:tekst V", "X N:60 V",
                                 "X C:opet V", "X N:61 P N:2", "W C:declared X N:56"})
        EXPECT_NE(outcome[0].find(expected), std::string::npos) << expected << " in " << outcome[0];
}
