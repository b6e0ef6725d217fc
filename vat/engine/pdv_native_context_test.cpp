/*
 * Checks the native context that generated code uses to read names, store values, index arrays,
 * run commands and call functions, against the runtime it shares with the interpreter. The tests
 * drive ctx and then look at the same state through rt, so what one side stores the other has to
 * find. Results are compared as text: show puts a type letter before the value, as in N:6 or
 * C:red, and attempt turns a failure into ERR: and its message. Many tests run tables of steps in
 * which a step starts from the state the one before it left, so their order is part of the test.
 * Tests that push frames pop them again, and many compare state() from before and after to see
 * that a call left nothing behind.
 */
#include "vat/engine/pdv_native_context_test_fixture.h"

#include "vat/engine/pdv_native_context.h"

#include "legacy/interpreter/zuv_execution_control.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

#include <QDate>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace zuv;
using namespace zuv::pdv_context_test;

namespace {

// A legacy object that remembers what was asked of it.
class RecordingObject : public ZuvObject
{
public:
    // Any name but LSTOP reads as NIL instead of failing, so a property place that asked for the
    // wrong name would show up as a value other than L:false.
    ZuvValue getProperty(const QString& name) override { return name == u"LSTOP" ? stop : ZuvValue(); }
    void setProperty(const QString& name, const ZuvValue& value) override
    {
        // Stores under other names are dropped, so a changed stop proves that the store was made
        // under LSTOP.
        if (name == u"LSTOP")
            stop = value;
    }
    ZuvValue call(const QString& name, const ZuvList& arguments) override
    {
        // Keeps the name and the argument count in one text: SAY with one argument becomes SAY/1,
        // DESTROY with none becomes DESTROY/0. The name also goes back as the result, which lets a
        // test see that the answer of the object reaches the caller.
        calls.push_back(name + QLatin1Char('/') + QString::number(arguments.size()));
        return ZuvValue(name);
    }
    // Starts as logical false rather than NIL, so the first read through the property place can be
    // told from a read of an unknown name.
    ZuvValue stop = false;
    QStringList calls;
};

} // namespace

TEST_F(NativeContextTest, IndexReadsAndWritesTheAddressedElementOnly)
{
    // inner1 and inner2 stay as second handles on the arrays put into outer. An array value is
    // shared and not copied, so a write made through outer has to show in them; with a copy,
    // inner2 would still read [4, 5, 6].
    ZuvValue inner1 = array({1, 2, 3});
    ZuvValue inner2 = array({4, 5, 6});
    ZuvValue outer = array({inner1, inner2});
    // Subscripts count from 1: {2, 3} is the second inner array and its third item, 6. In the C++
    // vector that same item is items[2].
    PdvDestination place = ctx.index(outer, {2, 3});
    EXPECT_EQ(show(place.read()), "N:6");
    // An element has no variable name. That is also why a date stored into one leaves the
    // runtime's set of date variables alone.
    EXPECT_EQ(place.name(), nullptr);
    place.write(60);
    EXPECT_EQ(show(inner2), "A:[4, 5, 60]");
    EXPECT_EQ(show(inner1), "A:[1, 2, 3]");
    // Read when asked, not when the place was made.
    inner2.array()->items[2] = 61;
    EXPECT_EQ(show(place.read()), "N:61");
}

TEST_F(NativeContextTest, IndexFailuresCarryTheInterpretersTexts)
{
    // Two elements, an array of two and a plain number, are enough for the different ways to fail:
    // {3} leaves the outer array, {1, 3} leaves the inner one, and {2, 1} tries to go down into
    // the number 7. All of these share one text with a base that is no array, while a fraction and
    // a text as subscript have texts of their own.
    const ZuvValue outer = array({array({1, 2}), 7});
    struct Case
    {
        ZuvValue base;
        ZuvList indices;
        const char* expected;
    } cases[] = {
        {outer, {}, "ERR:Nedostaje indeks"},
        {outer, {0}, "ERR:Indeks niza van opsega"},
        {outer, {-1}, "ERR:Indeks niza van opsega"},
        {outer, {3}, "ERR:Indeks niza van opsega"},
        {outer, {1, 3}, "ERR:Indeks niza van opsega"},
        {outer, {2, 1}, "ERR:Indeks niza van opsega"},
        {ZuvValue(5), {1}, "ERR:Indeks niza van opsega"},
        {outer, {n("1.5")}, "ERR:Očekivan ceo broj"},
        {outer, {ZuvValue(s("a"))}, "ERR:Očekivan broj, dobijeno a"},
    };
    for (const Case& c : cases) {
        // Making the place and reading it happen inside one attempt, so the test fixes the text of
        // the failure but not which of the two steps raises it.
        EXPECT_EQ(attempt([&] { return ctx.index(c.base, c.indices).read(); }), c.expected)
            << c.indices.size();
    }
}

TEST_F(NativeContextTest, ItemReadsTheElementWhereItIsHeldWithIndexsFailures)
{
    const ZuvValue inner = array({1, 2, 3});
    const ZuvValue outer = array({inner, 7});
    const ZuvValue& found = ctx.item(outer, {1, 3});
    EXPECT_EQ(show(found), "N:3");
    // Comparing addresses shows that item hands out the element itself and not a copy. The
    // reference is good only as long as the array lives, and inner keeps it alive here.
    EXPECT_EQ(&found, &inner.array()->items[2]);
    // The failures of index, case by case.
    const std::pair<std::function<ZuvValue()>, const char*> failures[] = {
        {[&] { return ctx.item(outer, {}); }, "ERR:Nedostaje indeks"},
        {[&] { return ctx.item(outer, {0}); }, "ERR:Indeks niza van opsega"},
        {[&] { return ctx.item(outer, {-1}); }, "ERR:Indeks niza van opsega"},
        {[&] { return ctx.item(outer, {3}); }, "ERR:Indeks niza van opsega"},
        {[&] { return ctx.item(outer, {1, 4}); }, "ERR:Indeks niza van opsega"},
        {[&] { return ctx.item(outer, {2, 1}); }, "ERR:Indeks niza van opsega"},
        {[&] { return ctx.item(ZuvValue(5), {1}); }, "ERR:Indeks niza van opsega"},
        {[&] { return ctx.item(outer, {n("1.5")}); }, "ERR:Očekivan ceo broj"},
        {[&] { return ctx.item(outer, {ZuvValue(s("a"))}); }, "ERR:Očekivan broj, dobijeno a"},
    };
    // The lambdas return a ZuvValue and not a reference, so an element that is found is copied
    // before the call ends. Nothing then refers into the temporary base or subscript list of a
    // case.
    for (const auto& [read, expected] : failures)
        EXPECT_EQ(attempt(read), expected);
}

// Whole-number subscripts given as numbers read the very element item reads, and fail as it fails.
TEST_F(NativeContextTest, ItemAtReadsWhatItemReadsWithItsFailures)
{
    const ZuvValue inner = array({1, 2, 3});
    const ZuvValue outer = array({inner, 7});
    // Equal addresses are a stronger check than equal values: both forms have to end at the same
    // element of the same shared array, with no copy on either way.
    EXPECT_EQ(&ctx.itemAt(outer, {1, 3}), &ctx.item(outer, {1, 3}));
    EXPECT_EQ(&ctx.itemAt(outer, {2}), &outer.array()->items[1]);
    const ZuvValue five(5);
    // Each pair makes the same access with plain numbers and with values. {1} yields a whole inner
    // array, {1, 4} leaves it, and {1, 2, 1} has one subscript more than there are levels: it
    // reaches the number 2 and then tries to subscript it.
    const std::pair<std::function<ZuvValue()>, std::function<ZuvValue()>> cases[] = {
        {[&] { return ctx.itemAt(outer, {1}); }, [&] { return ctx.item(outer, {1}); }},
        {[&] { return ctx.itemAt(outer, {2}); }, [&] { return ctx.item(outer, {2}); }},
        {[&] { return ctx.itemAt(outer, {3}); }, [&] { return ctx.item(outer, {3}); }},
        {[&] { return ctx.itemAt(outer, {0}); }, [&] { return ctx.item(outer, {0}); }},
        {[&] { return ctx.itemAt(outer, {-1}); }, [&] { return ctx.item(outer, {-1}); }},
        {[&] { return ctx.itemAt(outer, {1, 1}); }, [&] { return ctx.item(outer, {1, 1}); }},
        {[&] { return ctx.itemAt(outer, {1, 4}); }, [&] { return ctx.item(outer, {1, 4}); }},
        {[&] { return ctx.itemAt(outer, {2, 1}); }, [&] { return ctx.item(outer, {2, 1}); }},
        {[&] { return ctx.itemAt(outer, {1, 2, 1}); }, [&] { return ctx.item(outer, {1, 2, 1}); }},
        {[&] { return ctx.itemAt(five, {1}); }, [&] { return ctx.item(five, {1}); }},
    };
    for (const auto& [byNumbers, byValues] : cases)
        EXPECT_EQ(attempt(byNumbers), attempt(byValues));
    // The loop compares the two forms with each other, so it would also pass if both gave the same
    // wrong text. This fixes the text itself.
    EXPECT_EQ(attempt([&] { return ctx.itemAt(outer, {3}); }), "ERR:Indeks niza van opsega");
}

TEST_F(NativeContextTest, AssignAppliesCompoundOperatorsAndTracksDatesOnlyForPlainNamedStores)
{
    // N holds a number but is put among the date variables by hand. A compound store that touched
    // the tracking would take it out, and the check after 10 + 5 = 15 would fail. The next store
    // goes on from there: 15 - 4 = 11.
    rt.context().setPublic(s("N"), 10);
    rt.dateVariables.insert(s("N"));
    EXPECT_EQ(show(ctx.assign(ctx.variable(s("N")), 5, u"+=")), "N:15");
    EXPECT_EQ(show(rt.context().get(s("N"))), "N:15");
    EXPECT_TRUE(rt.isDateVariable(s("N"))) << "a compound store leaves the tracking as it was";
    EXPECT_EQ(show(ctx.assign(ctx.variable(s("N")), 4, u"-=")), "N:11");

    // A plain store decides the tracking anew from the type of the value: the date adds D, the
    // number 1 takes it out again.
    ctx.assign(ctx.variable(s("D")), QDate(2025, 3, 31), u":=");
    EXPECT_TRUE(rt.isDateVariable(s("D")));
    ctx.assign(ctx.variable(s("D")), 1, u":=");
    EXPECT_FALSE(rt.isDateVariable(s("D")));

    const ZuvValue list = array({1});
    ctx.assign(ctx.index(list, {1}), QDate(2025, 1, 1), u":=");
    // The object is held by this pointer as well as by the value passed to property, so the test
    // can look at stop after the store.
    auto object = std::make_shared<RecordingObject>();
    ctx.assign(ctx.property(ZuvValue(std::shared_ptr<ZuvObject>(object))), QDate(2025, 1, 1), u":=");
    EXPECT_EQ(show(object->stop), "D:2025-01-01");
    EXPECT_EQ(rt.dateVariables.size(), 1) << "only N: unnamed places track nothing";
}

TEST_F(NativeContextTest, PlainStoresTrackDatesThroughChangesTheRuntimeMakesBetweenThem)
{
    // Sites as generated code makes them; the runtime's own tracking (the interpreter's stores,
    // a date parameter) changes the set between the sites' stores.
    static const PdvSite a(QStringLiteral("A"));
    // Sites are static, as one site is meant to serve many runs of the code that holds it.
    // Whatever it keeps from one use must therefore still be right, or be noticed as stale, at the
    // next.
    static const PdvSite b(QStringLiteral("B"));
    // The set has no fixed order, so the names are sorted before they are joined; otherwise A,B
    // could come out as B,A from run to run.
    const auto dates = [&] {
        QStringList names(rt.dateVariables.begin(), rt.dateVariables.end());
        names.sort();
        return names.join(u',');
    };
    struct Step
    {
        std::function<void()> act;
        const char* after;
    };
    // Stores through the sites alternate with changes made directly in the runtime. Counting from
    // 0, step 8 takes A out behind the site's back, and step 9 stores a date again and must put it
    // back, although the last store of that site was a date too. Step 15 shows that NIL ends the
    // tracking, and step 18 that a QDate without a valid day still counts as a date.
    const Step steps[] = {
        {[&] { ctx.set(a, ZuvValue(1)); }, ""},
        {[&] { ctx.set(a, ZuvValue(QDate(2025, 1, 1))); }, "A"},
        {[&] { ctx.set(a, ZuvValue(QDate(2025, 1, 2))); }, "A"},
        {[&] { ctx.set(b, ZuvValue(2)); }, "A"},
        {[&] { rt.trackAssignmentType(s("B"), ZuvValue(QDate(2025, 2, 1))); }, "A,B"},
        {[&] { ctx.set(b, ZuvValue(3)); }, "A"},
        {[&] { rt.trackAssignmentType(s("A"), ZuvValue(4)); }, ""},
        {[&] { ctx.set(a, ZuvValue(QDate(2025, 1, 3))); }, "A"},
        {[&] { rt.dateVariables.remove(s("A")); }, ""},
        {[&] { ctx.assign(a, ZuvValue(QDate(2025, 1, 4)), u":="); }, "A"},
        {[&] { rt.dateVariables.insert(s("B")); }, "A,B"},
        {[&] { ctx.set(b, ZuvValue(5)); }, "A"},
        {[&] { rt.dateVariables.clear(); }, ""},
        {[&] { ctx.set(a, ZuvValue(QDate(2025, 1, 5))); }, "A"},
        {[&] { ctx.set(b, ZuvValue(QDate(2025, 1, 6))); }, "A,B"},
        {[&] { ctx.set(a, ZuvValue()); }, "B"},
        {[&] { rt.dateVariables = QSet<QString>{s("A")}; }, "A"},
        {[&] { ctx.set(a, ZuvValue(6)); }, ""},
        {[&] { ctx.set(b, ZuvValue(QDate())); }, "B"},
    };
    int n = 0;
    for (const Step& step : steps) {
        step.act();
        // The number of the step is printed because many steps expect the same text. One failed
        // step does not stop the loop, so later ones may fail just because of it; the first
        // failure is the one to look at.
        EXPECT_EQ(dates(), QString::fromLatin1(step.after)) << "after step " << n;
        ++n;
    }
}

TEST_F(NativeContextTest, StoresReachTheVariableVisibleAtEachStore)
{
    // Generated code names its places with literals, as here.
    const QString name = QStringLiteral("W");
    rt.context().setPublic(name, 1);
    // The place is made anew inside each call, so the name is looked up at the time of that store.
    // A place made once outside the lambda would not test this.
    const auto store = [&](int value) { ctx.assign(ctx.variable(name), value, u":="); };
    store(2);
    EXPECT_EQ(show(ctx.v(name)), "N:2");
    // The private is declared as 0 in the new frame, so the 3 stored next has to land there. The
    // public keeps the 2 from the store before, which the check on publics() reads without going
    // through the lookup.
    rt.context().pushFrame();
    rt.context().declarePrivate(name, 0);
    store(3);
    EXPECT_EQ(show(rt.context().get(name)), "N:3") << "the private hides the public";
    EXPECT_EQ(show(rt.context().publics().at(name)), "N:2");
    rt.context().popFrame();
    store(4);
    EXPECT_EQ(show(rt.context().get(name)), "N:4");
    rt.context().pushFrame();
    // No variable of this name exists yet, so the plain store makes one in the innermost frame.
    // The compound store then finds it: 5 + 6 = 11. After the frame is popped the name is unknown,
    // and the last plain store makes it once more with 7.
    const QString fresh = QStringLiteral("NOVA");
    ctx.assign(ctx.variable(fresh), 5, u":=");
    ctx.assign(ctx.variable(fresh), 6, u"+=");
    EXPECT_EQ(show(ctx.v(fresh)), "N:11") << "a new name is private to the innermost frame";
    rt.context().popFrame();
    EXPECT_FALSE(rt.context().contains(fresh)) << "it went with its frame";
    ctx.assign(ctx.variable(fresh), 7, u":=");
    EXPECT_EQ(show(rt.context().get(fresh)), "N:7");
}

TEST_F(NativeContextTest, SiteStoresReachTheVariableVisibleAtEachStore)
{
    static const PdvSite name(QStringLiteral("W"));
    static const PdvSite fresh(QStringLiteral("NOVA"));
    static const PdvSite date(QStringLiteral("D"));
    // The context is addressed with the upper-case text of the site, the form under which
    // variables are kept. The site itself is passed only to ctx.
    rt.context().setPublic(name.upper, 1);
    // This has the same steps as the test with plain names, but here one static site goes through
    // all of them. A slot remembered from the first store would send 3 to the public instead of
    // the private, or send 4 to a private whose frame is gone.
    const auto store = [&](int value) { ctx.assign(ctx.variable(name), value, u":="); };
    store(2);
    EXPECT_EQ(show(ctx.v(name)), "N:2");
    rt.context().pushFrame();
    rt.context().declarePrivate(name.upper, 0);
    store(3);
    EXPECT_EQ(show(rt.context().get(name.upper)), "N:3") << "the private hides the public";
    EXPECT_EQ(show(rt.context().publics().at(name.upper)), "N:2");
    rt.context().popFrame();
    store(4);
    EXPECT_EQ(show(rt.context().get(name.upper)), "N:4");
    rt.context().pushFrame();
    ctx.assign(ctx.variable(fresh), 5, u":=");
    ctx.assign(ctx.variable(fresh), 6, u"+=");
    EXPECT_EQ(show(ctx.v(fresh)), "N:11") << "a new name is private to the innermost frame";
    rt.context().popFrame();
    EXPECT_FALSE(rt.context().contains(fresh.upper)) << "it went with its frame";
    ctx.assign(ctx.variable(fresh), 7, u":=");
    EXPECT_EQ(show(rt.context().get(fresh.upper)), "N:7");

    // D becomes tracked with a date and stays tracked when += 1 moves it on, as a compound store
    // does not judge the type. Only the plain store of 1 ends it, and the value read back is then
    // that number.
    ctx.assign(ctx.variable(date), QDate(2025, 3, 31), u":=");
    EXPECT_TRUE(rt.isDateVariable(date.upper));
    ctx.assign(ctx.variable(date), 1, u"+=");
    EXPECT_TRUE(rt.isDateVariable(date.upper)) << "a compound store leaves the tracking as it was";
    ctx.assign(ctx.variable(date), 1, u":=");
    EXPECT_FALSE(rt.isDateVariable(date.upper));
    EXPECT_EQ(show(ctx.variable(date).read()), "N:1");
}

TEST_F(NativeContextTest, CompoundSiteStoresReadTheVariableTheInterpreterReads)
{
    static const PdvSite sum(QStringLiteral("ZBIR"));
    static const PdvSite text(QStringLiteral("TEKST"));
    static const PdvSite unknown(QStringLiteral("NEPOZNATA"));
    rt.context().setPublic(sum.upper, 1);
    // The two trailing blanks make the difference between -= and += on texts visible in the cases
    // below.
    rt.context().setPublic(text.upper, s("ab  "));
    // A field of the name does not hide the variable from a compound store, as in ZuvContext::get.
    rt.openArea(s("POLJA"), {zuv::test::row({{"ZBIR", 100}})});
    rt.select(s("POLJA"));
    // The cases run in order on the same two variables. ZBIR goes 1 + 2 = 3, 3 * 4 = 12, 12 - 5 =
    // 7, 7 / 2 = 3.5, and the rest of 3.5 by 2 is 1.5. On text, -= moves the trailing blanks
    // behind the added part, so "ab  " and "c" give "abc  ", while += simply appends and gives
    // "abc  d". That text is no number, so adding 1 to it fails.
    const std::vector<std::pair<std::function<ZuvValue()>, const char*>> cases = {
        {[&] { return ctx.assign(ctx.variable(sum), 2, u"+="); }, "N:3"},
        {[&] { return ctx.assign(ctx.variable(sum), 4, u"*="); }, "N:12"},
        {[&] { return ctx.assign(ctx.variable(sum), 5, u"-="); }, "N:7"},
        {[&] { return ctx.assign(ctx.variable(sum), 2, u"/="); }, "N:3.5"},
        {[&] { return ctx.assign(ctx.variable(sum), 2, u"%="); }, "N:1.5"},
        {[&] { return ctx.assign(ctx.variable(text), ZuvValue(s("c")), u"-="); }, "C:abc  "},
        {[&] { return ctx.assign(ctx.variable(text), ZuvValue(s("d")), u"+="); }, "C:abc  d"},
        {[&] { return ctx.assign(ctx.variable(text), 1, u"+="); }, "ERR:Očekivan broj, dobijeno abc  d"},
        {[&] { return ctx.assign(ctx.variable(sum), 2, u"^="); }, "ERR:Nepodržan operator ^"},
        {[&] { return ctx.assign(ctx.variable(unknown), 1, u"+="); }, "ERR:Nepoznata promenljiva: NEPOZNATA"},
    };
    for (const auto& [store, expected] : cases)
        EXPECT_EQ(attempt(store), expected);
    // The failed ^= came after the remainder, so 1.5 here shows that a store with an unsupported
    // operator leaves the variable as it was.
    EXPECT_EQ(show(rt.context().get(sum.upper)), "N:1.5");
    EXPECT_EQ(show(rt.area().currentRecord()->fields().front().second), "N:100") << "the field is not written";
    EXPECT_FALSE(rt.context().contains(unknown.upper)) << "a failed store makes no variable";

    // The variable the name finds at each store: a private declared since hides the public.
    rt.context().pushFrame();
    // The private takes 10 + 1 = 11 and goes with its frame. The public then gives 1.5 + 1 = 2.5,
    // which it could not do if the 11 had been written into it.
    rt.context().declarePrivate(sum.upper, 10);
    EXPECT_EQ(show(ctx.assign(ctx.variable(sum), 1, u"+=")), "N:11");
    rt.context().popFrame();
    EXPECT_EQ(show(ctx.assign(ctx.variable(sum), 1, u"+=")), "N:2.5");
}

TEST_F(NativeContextTest, SetStoresAsAPlainAssignDoes)
{
    static const PdvSite name(QStringLiteral("W"));
    static const PdvSite date(QStringLiteral("D"));
    rt.context().setPublic(name.upper, 1);
    rt.context().pushFrame();
    rt.context().declarePrivate(name.upper, 0);
    ctx.set(name, ZuvValue(3));
    EXPECT_EQ(show(rt.context().get(name.upper)), "N:3") << "the private hides the public";
    EXPECT_EQ(show(rt.context().publics().at(name.upper)), "N:1");
    // A const named value cannot be moved from, so set has to copy it. The check after the store
    // sees that the text is still in place at the source.
    const ZuvValue kept(s("drugi"));
    ctx.set(name, kept);
    EXPECT_EQ(show(kept), "C:drugi") << "a value that is not a temporary is copied";
    // r gives a reference to the value held by the variable, so source and target of this store
    // are the same object. A store that cleared the target first would lose the text.
    ctx.set(name, ctx.r(name));
    EXPECT_EQ(show(ctx.v(name)), "C:drugi") << "its own value stored again";
    // An element or a field of what the variable alone holds, stored into the variable: the value
    // outlives the array or record it came from.
    ctx.set(name, ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue(s("unutra"))})), ZuvValue(7)})));
    // The argument refers into the array that the variable alone keeps alive, and storing it lets
    // that array go. The element must be taken over before the old value is released. The value
    // goes from [["unutra"], 7] to ["unutra"] and then to "unutra".
    ctx.set(name, ctx.itemAt(ctx.r(name), {1}));
    ctx.set(name, ctx.itemAt(ctx.r(name), {1}));
    EXPECT_EQ(show(ctx.v(name)), "C:unutra");
    ctx.set(name, ZuvValue(zuvNewRecord({{s("POLJE"), ZuvValue(s("iz zapisa"))}})));
    // The same hazard with a record: the field belongs to the record that this very store
    // replaces.
    ctx.set(name, ctx.r(name).record()->fields()[0].second);
    EXPECT_EQ(show(ctx.v(name)), "C:iz zapisa");
    ctx.set(date, ZuvValue(QDate(2025, 3, 31)));
    EXPECT_TRUE(rt.isDateVariable(date.upper));
    // The empty date is a date for the tracking, so D stays in the set although it names no day.
    // The number stored next takes it out.
    ctx.set(date, ZuvValue(kZuvEmptyDate));
    EXPECT_TRUE(rt.isDateVariable(date.upper));
    ctx.set(date, ZuvValue(1));
    EXPECT_FALSE(rt.isDateVariable(date.upper));
    EXPECT_EQ(show(ctx.variable(date).read()), "N:1");
    rt.context().popFrame();
    EXPECT_EQ(show(rt.context().get(name.upper)), "N:1");
    EXPECT_FALSE(rt.context().contains(date.upper)) << "a new name is private to the innermost frame";
}

// Every kind of value stored over every kind the variable held, by a temporary and by a copy: the
// variable holds the value stored, what it held before is let go, and a copy leaves its source
// holding the value as it was.
TEST_F(NativeContextTest, StoresOfEveryKindOverEveryKindHoldTheNewValueAndLetTheOldGo)
{
    static const PdvSite site(QStringLiteral("SVAKA"));
    struct Kind
    {
        const char* name;
        std::function<ZuvValue()> make;
    };
    // The list covers the ways a value can be held. The large number has thirty digits before the
    // point and does not fit a 64-bit integer. One text is built at run time and the other comes
    // from QStringLiteral, whose characters lie in static data, so both kinds of string storage
    // are stored and replaced.
    const std::vector<Kind> kinds = {
        {"nil", [] { return ZuvValue(); }},
        {"logical", [] { return ZuvValue(true); }},
        {"number", [] { return n("12.50"); }},
        {"large number", [] { return n("123456789012345678901234567890.25"); }},
        {"text", [] { return ZuvValue(QString::fromLatin1("tekst") + QString::number(7)); }},
        {"literal text", [] { return ZuvValue(QStringLiteral("doslovno")); }},
        {"date", [] { return ZuvValue(QDate(2025, 6, 30)); }},
        {"empty date", [] { return ZuvValue(kZuvEmptyDate); }},
        {"array", [] { return array({ZuvValue(1), ZuvValue(s("a"))}); }},
        {"record", [] { return ZuvValue(zuvNewRecord({{s("POLJE"), ZuvValue(2)}})); }},
    };
    // What a value holds by a shared pointer, to see it let go.
    const auto heldBy = [](const ZuvValue& value) -> std::weak_ptr<const void> {
        // For arrays and records this gives a weak pointer, which does not itself keep the value
        // alive. For other kinds it is empty and counts as expired from the start, so the check
        // further down says something only when the old value was an array or a record.
        if (value.isArray())
            return value.array();
        if (value.isRecord())
            return value.record();
        return {};
    };
    rt.context().pushFrame();
    // Ten kinds over ten kinds, each with a temporary and with a copy, make 200 stores through one
    // site. The variable is made by the first of them and overwritten by the rest.
    for (const Kind& before : kinds) {
        for (const Kind& after : kinds) {
            for (const bool copied : {false, true}) {
                const std::string label = std::string(before.name) + " -> " + after.name + (copied ? " (copy)" : "");
                ctx.set(site, before.make());
                // Taken while the variable is the only holder, since the value came from a
                // temporary. If it has not expired after the next store, something still holds on
                // to the old value.
                const std::weak_ptr<const void> old = heldBy(ctx.r(site));
                const ZuvValue source = after.make();
                const std::string expected = show(source);
                // The second branch passes a temporary copy of source instead of moving source
                // itself. So source can be compared in both branches afterwards, and the array or
                // record it holds is the one the variable must end up with.
                if (copied)
                    ctx.set(site, source);
                else
                    ctx.set(site, ZuvValue(source));
                EXPECT_EQ(show(ctx.r(site)), expected) << label;
                EXPECT_EQ(show(rt.context().get(site.upper)), expected) << label;
                EXPECT_EQ(show(source), expected) << label;
                // Equal text alone would also pass for a deep copy. Comparing the held pointers
                // shows that the variable refers to the same array or record; for other kinds both
                // pointers are null and thus equal.
                if (heldBy(source).lock() != heldBy(ctx.r(site)).lock())
                    ADD_FAILURE() << label << ": the variable holds another instance than the one stored";
                // Copies of a QString share their characters until one of them is changed, so
                // equal data pointers mean that the store did not duplicate the text.
                if (source.isText())
                    EXPECT_EQ(ctx.r(site).text().constData(), source.text().constData()) << label << ": the text is shared";
                // Both names come from the same list, so comparing the pointers is enough to tell
                // whether the kinds are the same. The check is made only for stores that change
                // the kind.
                if (before.name != after.name)
                    EXPECT_TRUE(old.expired()) << label << ": what the variable held before is let go";
            }
        }
    }
    rt.context().popFrame();
    EXPECT_FALSE(rt.context().contains(site.upper));
}

// A kept program that makes its privates one after another and reads a caller's variable and every
// private made so far after each: the reads of one name fall at as many versions as privates come
// before them, fewer or more than a site keeps, in the order made or its reverse, the order changed
// from one call to the next, and the caller's variable hidden by another between calls.
TEST_F(NativeContextTest, ReadsAtEveryVersionOfAKeptProgramsPrivatesFindTheVisibleVariable)
{
    static const PdvSite siteG(QStringLiteral("POZIVAOC"));
    static const PdvSite siteA(QStringLiteral("A"));
    std::vector<const PdvSite*> sites;
    // Forty shared sites, VERZIJA0 to VERZIJA39, serve all five programs; each program uses the
    // first count of them. The same site is thus read at many different points and under different
    // program names.
    for (int k = 0; k < 40; ++k)
        sites.push_back(&pdvSite(QStringLiteral("VERZIJA%1").arg(k)));
    // Literal names, as generated code gives them: only such a program keeps its frame.
    const std::pair<size_t, QString> programs[] = {{2, QStringLiteral("VERZIJE2.CMD")},
                                                   {7, QStringLiteral("VERZIJE7.CMD")},
                                                   {8, QStringLiteral("VERZIJE8.CMD")},
                                                   {12, QStringLiteral("VERZIJE12.CMD")},
                                                   {40, QStringLiteral("VERZIJE40.CMD")}};
    for (const auto& [count, programName] : programs) {
        auto program = [&](const ZuvList& a) {
            return ctx.runCommand(programName, [&]() -> ZuvValue {
                ctx.declareParameters({QStringLiteral("A")}, a);
                // The argument also picks the order: with r the privates are made from the last
                // site to the first and read back in the order made, otherwise they are made from
                // the first up and read newest first.
                const bool reversed = ctx.r(siteA).text() == u"r";
                QString out;
                std::vector<size_t> made;
                for (size_t i = 0; i < count; ++i) {
                    const size_t k = reversed ? count - 1 - i : i;
                    // Even steps store a fresh text with the number of the site, odd steps copy
                    // the argument out of another variable's slot. Both ways of storing are thus
                    // used to make a new private.
                    if (i % 2 == 0)
                        ctx.set(*sites[k], ZuvValue(QString::number(k)));
                    else
                        ctx.set(*sites[k], ctx.r(siteA));
                    made.push_back(k);
                    out += ctx.r(siteG).text();
                    // Reads all privates made so far after each new one, so forty privates give
                    // 820 such reads. With two privates, argument n and the caller's g, the first
                    // step yields "g0 " and the second "gn0 ". With argument r they are "g1 " and
                    // "g1r ".
                    for (size_t j = 0; j < made.size(); ++j)
                        out += ctx.r(*sites[reversed ? made[j] : made[made.size() - 1 - j]]).text();
                    out += QLatin1Char(' ');
                }
                return ZuvValue(out);
            });
        };
        // Works out the same text without the context. The place of a site in the order made
        // decides its value: an even place holds the number of the site, an odd place holds the
        // argument.
        const auto expected = [&](const char* g, const char* a) {
            const bool reversed = std::string(a) == "r";
            std::string out;
            std::vector<size_t> made;
            for (size_t i = 0; i < count; ++i) {
                const size_t k = reversed ? count - 1 - i : i;
                made.push_back(k);
                out += g;
                for (size_t j = 0; j < made.size(); ++j) {
                    const size_t m = reversed ? made[j] : made[made.size() - 1 - j];
                    const size_t at = size_t(std::find(made.begin(), made.end(), m) - made.begin());
                    out += at % 2 == 0 ? std::to_string(m) : std::string(a);
                }
                out += ' ';
            }
            return "C:" + out;
        };
        const CallState before = state();
        rt.context().pushFrame();
        rt.context().declarePrivate(siteG.upper, ZuvValue(s("g")));
        // The order of calls matters: the same way twice, then a change, a change back, another
        // change and a repeat. A program that trusted the lookups of its last call without
        // checking would give the values of the other order at one of the changes.
        for (const char* a : {"n", "n", "r", "n", "r", "r"})
            EXPECT_EQ(show(program({ZuvValue(s(a))})), expected("g", a)) << count << " " << a;
        rt.context().pushFrame();
        // The frame pushed here hides the caller's g with h, between two calls of the same kept
        // program. When it is popped, the next call has to find g again.
        rt.context().declarePrivate(siteG.upper, ZuvValue(s("h")));
        for (const char* a : {"n", "r", "n"})
            EXPECT_EQ(show(program({ZuvValue(s(a))})), expected("h", a)) << count << " " << a << " hidden";
        rt.context().popFrame();
        EXPECT_EQ(show(program({ZuvValue(s("n"))})), expected("g", "n")) << count << " shown again";
        // The privates of the program may stay in its kept frame, but no lookup from the caller
        // may find them once the call has returned.
        for (const PdvSite* site : sites)
            EXPECT_FALSE(rt.context().contains(site->upper));
        rt.context().popFrame();
        EXPECT_EQ(state(), before);
    }
}

// A loop of a kept program that makes a private half-way through its body reads the names before
// it at the version before the private (first pass) and after it (the other passes), call after
// call: every read is of the variable visible then, also once a caller's variable of the same
// name hides the one read before.
TEST_F(NativeContextTest, SiteReadsAroundAPrivateMadeMidLoopFollowTheVisibleVariable)
{
    static const PdvSite siteA(QStringLiteral("A"));
    static const PdvSite siteG(QStringLiteral("G"));
    static const PdvSite siteX(QStringLiteral("SREDINA"));
    auto program = [&](const ZuvList& a) {
        return ctx.runCommand(QStringLiteral("SREDINA.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("A")}, a);
            QString out;
            for (int pass = 0; pass < 3; ++pass) {
                out += ctx.r(siteG).text() + ctx.r(siteA).text();
                // In the first pass this store makes the private, in the later ones it only
                // overwrites it. The reads above it therefore run once before the name exists and
                // twice after. For the argument a the call gives "ga0 ga1 ga2 ".
                ctx.set(siteX, ZuvValue(QString::number(pass)));
                out += ctx.r(siteX).text() + QLatin1Char(' ');
            }
            return ZuvValue(out);
        });
    };
    const CallState before = state();
    rt.context().pushFrame();
    rt.context().declarePrivate(s("G"), ZuvValue(s("g")));
    for (const char* a : {"a", "b", "c"})
        EXPECT_EQ(show(program({ZuvValue(s(a))})), "C:g" + std::string(a) + "0 g" + a + "1 g" + a + "2 ");
    rt.context().pushFrame();
    // The caller's G is now hidden by h, so the two calls that follow have to read h in all three
    // passes. After the pop the last call reads g once more.
    rt.context().declarePrivate(s("G"), ZuvValue(s("h")));
    EXPECT_EQ(show(program({ZuvValue(s("d"))})), "C:hd0 hd1 hd2 ");
    EXPECT_EQ(show(program({ZuvValue(s("e"))})), "C:he0 he1 he2 ");
    rt.context().popFrame();
    EXPECT_EQ(show(program({ZuvValue(s("f"))})), "C:gf0 gf1 gf2 ");
    EXPECT_FALSE(rt.context().contains(siteX.upper));
    rt.context().popFrame();
    EXPECT_EQ(state(), before);
}

// A site's kept slot serves only while the name still means that variable: a private made after
// the site first ran, a field of a table opened since, the private's release at return and the
// public's removal each change what the site reads (as the interpreter reads the name) and where
// its store lands (a field is never stored into).
TEST_F(NativeContextTest, SiteReadsAndStoresFollowWhatTheNameMeansAtEachUse)
{
    static const PdvSite site(QStringLiteral("W"));
    const QString name = s("W");
    // Reads the public store directly and not through a lookup, so it can tell a store that
    // changed the public from one that landed in a private hiding it.
    const auto publicValue = [&]() -> std::string {
        const auto found = rt.context().publics().find(name);
        return found == rt.context().publics().end() ? "none" : show(found->second);
    };
    struct Step
    {
        const char* what;
        std::function<void()> change;
        const char* read;      // through the site, before its store
        const char* variable;  // the visible variable after the store of the step's number
        const char* publicOne; // the public W after it
    };
    // The site reads first and then stores the number of the step. In the third step it reads the
    // private's 10 and stores 3 there, so the public stays at 2. In the fourth it reads the field,
    // yet the 4 goes to the private behind it. After the frame is popped the site reads the
    // public's 2 and stores 6 there. With the public removed the read fails, while the store of 7
    // makes a private.
    const Step steps[] = {
        {"the public", [&] { rt.context().setPublic(name, 0); }, "N:0", "N:1", "N:1"},
        {"the public again", [] {}, "N:1", "N:2", "N:2"},
        {"a private made after the site ran",
         [&] {
             rt.context().pushFrame();
             rt.context().declarePrivate(name, 10);
         },
         "N:10", "N:3", "N:2"},
        {"a field of an opened table",
         [&] {
             rt.openArea(s("POLJA"), {zuv::test::row({{"W", s("polje")}})});
             rt.select(s("POLJA"));
         },
         "C:polje", "N:4", "N:2"},
        {"a table without the field",
         [&] {
             rt.openArea(s("DRUGA"), {zuv::test::row({{"X", 1}})});
             rt.select(s("DRUGA"));
         },
         "N:4", "N:5", "N:2"},
        {"the private released at return", [&] { rt.context().popFrame(); }, "N:2", "N:6", "N:6"},
        {"the public removed", [&] { ASSERT_TRUE(rt.context().removePublic(name)); }, "ERR:Nepoznata promenljiva: W", "N:7",
         "none"},
        {"the private the store made", [] {}, "N:7", "N:8", "none"},
    };
    int number = 0;
    for (const Step& step : steps) {
        step.change();
        EXPECT_EQ(attempt([&] { return ctx.v(site); }), step.read) << step.what;
        // The interpreter resolves the name afresh from its text, so it serves as the measure for
        // what the site read a moment before.
        EXPECT_EQ(attempt([&] { return rt.expression(name); }), step.read) << step.what << ": the interpreter's read";
        ++number;
        // The read comes before this store on purpose: the site has just looked the name up in one
        // meaning, which for a field is not the place where the store may go.
        EXPECT_EQ(show(ctx.assign(site, ZuvValue(number), u":=")), "N:" + std::to_string(number)) << step.what;
        EXPECT_EQ(show(rt.context().get(name)), step.variable) << step.what;
        EXPECT_EQ(publicValue(), step.publicOne) << step.what;
    }
    EXPECT_EQ(attempt([&] { return rt.expression(s("POLJA->W")); }), "C:polje") << "the field kept its value";
}

TEST_F(NativeContextTest, ANamesSharedSiteServesEveryRoutineThatNamesIt)
{
    // A site is found by the name as written, so equal spelling yields the same object while Zajed
    // and ZAJED yield two. Both carry the same upper-case name and thus mean the same variable.
    const PdvSite& site = pdvSite(s("Zajed"));
    EXPECT_EQ(&pdvSite(s("Zajed")), &site) << "one site for the name as written";
    EXPECT_NE(&pdvSite(s("ZAJED")), &site) << "another writing names it in its own texts";
    EXPECT_EQ(site.name, s("Zajed"));
    EXPECT_EQ(site.upper, s("ZAJED"));
    EXPECT_EQ(pdvSite(s("ZAJED")).upper, site.upper);

    // Two routines over the one site: the first stores, the second reads, across changes of what
    // the name means between and inside them.
    const PdvSite& other = pdvSite(s("ZAJED"));
    // Stores through one site must be seen through the other: 2 from the first, then the private's
    // 10 and the 11 that replaces it, then 2 again after the pop, and at last 2 + 3 = 5 written
    // through the second.
    rt.context().setPublic(site.upper, 1);
    EXPECT_EQ(show(ctx.r(site)), "N:1");
    ctx.set(site, ZuvValue(2));
    EXPECT_EQ(show(ctx.r(other)), "N:2");
    rt.context().pushFrame();
    EXPECT_EQ(show(ctx.r(site)), "N:2") << "the public seen from a called program";
    rt.context().declarePrivate(site.upper, 10);
    EXPECT_EQ(show(ctx.r(other)), "N:10");
    ctx.set(site, ZuvValue(11));
    EXPECT_EQ(show(ctx.r(site)), "N:11");
    EXPECT_EQ(show(ctx.r(other)), "N:11");
    rt.context().popFrame();
    EXPECT_EQ(show(ctx.r(site)), "N:2") << "the private went with its frame";
    EXPECT_EQ(show(ctx.assign(other, ZuvValue(3), u"+=")), "N:5");
    EXPECT_EQ(show(ctx.r(site)), "N:5");
    EXPECT_EQ(show(rt.context().publics().at(site.upper)), "N:5");
}

TEST_F(NativeContextTest, LiteralNumbersAreParsedOnceAndShared)
{
    // Holds a reference over the parsing of another literal. The addresses compared below require
    // that numbers already handed out stay where they are when new ones are added.
    const ZuvNumber& first = ctx.number(s("0.5"));
    EXPECT_EQ(&first, &ctx.number(s("0.5")));
    EXPECT_EQ(first.toString(), s("0.5"));
    EXPECT_NE(&first, &ctx.number(s("12")));
    EXPECT_EQ(&first, &ctx.number(s("0.5"))) << "a new literal does not move the earlier ones";
}

TEST_F(NativeContextTest, VariableReadsFollowTheInterpretersOrder)
{
    rt.context().setPublic(s("NAZIV"), s("javna"));
    EXPECT_EQ(show(ctx.v(s("NAZIV"))), "C:javna");
    rt.openArea(s("ART"), {zuv::test::row({{"NAZIV", s("polje")}})});
    rt.select(s("ART"));
    EXPECT_EQ(show(ctx.v(s("NAZIV"))), "C:polje");
    // The name now exists three times: as a public, as a field of the selected record and as a
    // field of the current row. The current row comes first, then the area, then the variable, as
    // the three reads show.
    rt.setCurrentRow(zuv::test::row({{"NAZIV", s("red")}}));
    EXPECT_EQ(show(ctx.v(s("NAZIV"))), "C:red");
    EXPECT_EQ(attempt([&] { return ctx.v(s("NEMA")); }), "ERR:Nepoznata promenljiva: NEMA");
    EXPECT_EQ(attempt([&] { return ctx.variable(s("NEMA")).read(); }), "ERR:Nepoznata promenljiva: NEMA");
}

TEST_F(NativeContextTest, SiteReadsFollowEachRowWhateverShapeItHas)
{
    static const PdvSite site(QStringLiteral("KONTO"));
    rt.context().setPublic(s("KONTO"), s("promenljiva"));
    const auto shape = [](std::vector<QString> names) { return std::make_shared<const ZuvRecordShape>(std::move(names)); };
    // Builds a record whose field names come from a shared shape and whose values lie in an array
    // of their own, one for each name of the shape. Several rows can so have the very same shape
    // object, unlike the rows made by the test helper, which hold their own pairs.
    const auto row = [](const std::shared_ptr<const ZuvRecordShape>& of, ZuvList values) {
        auto held = std::make_unique<ZuvValue[]>(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            held[i] = values[i];
        return std::make_shared<ZuvRecordData>(of, std::move(held));
    };
    // KONTO is at the first place in one shape, at the second in another, and missing from the
    // third. A site that kept the place from the row before would read an amount instead of an
    // account.
    const auto first = shape({s("KONTO"), s("IZNOS")});
    const auto second = shape({s("IZNOS"), s("KONTO")});
    const auto without = shape({s("IZNOS")});
    // The current-row override, row after row: the same shape, another one, one without the
    // field, a record of its own pairs.
    const std::vector<std::pair<ZuvRecord, const char*>> rows = {
        {row(first, {s("4350"), 1}), "C:4350"},   {row(first, {s("2700"), 2}), "C:2700"},
        {row(second, {3, s("4320")}), "C:4320"},  {row(without, {4}), "C:promenljiva"},
        {row(first, {s("0200"), 5}), "C:0200"},   {zuv::test::row({{"KONTO", s("svoj")}}), "C:svoj"},
        {zuv::test::row({{"IZNOS", 6}}), "C:promenljiva"},
    };
    // The row without the field comes between rows that have it, so the site must fall back to the
    // public for that row and then return to reading the field.
    for (const auto& [current, expected] : rows) {
        rt.setCurrentRow(current);
        EXPECT_EQ(show(ctx.v(site)), expected);
    }
    // A row that gains a field becomes a record of its own: the field is read where it is now.
    const ZuvRecord grown = row(without, {7});
    rt.setCurrentRow(grown);
    EXPECT_EQ(show(ctx.v(site)), "C:promenljiva");
    grown->set(s("KONTO"), s("dodato"));
    EXPECT_EQ(show(ctx.v(site)), "C:dodato");
    // The selected area under a current row without the field, record after record.
    rt.setCurrentRow(row(without, {8}));
    // KONTO is last, absent and first in these three records, and the current row has no such
    // field, so each read passes over the row and then asks the area.
    rt.openArea(s("GLK"), {row(second, {9, s("5000")}), row(without, {10}), row(first, {s("6000"), 11})});
    rt.select(s("GLK"));
    EXPECT_EQ(show(ctx.v(site)), "C:5000");
    rt.skip();
    EXPECT_EQ(show(ctx.v(site)), "C:promenljiva");
    rt.skip();
    EXPECT_EQ(show(ctx.v(site)), "C:6000");
    rt.setCurrentRow(row(second, {12, s("red")}));
    EXPECT_EQ(show(ctx.v(site)), "C:red") << "the current row comes before the area";
    // Records of three shapes in turn, then two in turn, read through the area alone.
    rt.setCurrentRow({});
    const std::vector<std::pair<ZuvRecord, const char*>> records = {
        {row(first, {s("1"), 0}), "C:1"}, {row(second, {0, s("2")}), "C:2"}, {row(without, {0}), "C:promenljiva"},
        {row(first, {s("3"), 0}), "C:3"}, {row(second, {0, s("4")}), "C:4"}, {row(without, {0}), "C:promenljiva"},
        {row(second, {0, s("5")}), "C:5"}, {row(first, {s("6"), 0}), "C:6"}, {row(second, {0, s("7")}), "C:7"},
        {row(first, {s("8"), 0}), "C:8"}, {row(without, {0}), "C:promenljiva"}, {row(first, {s("9"), 0}), "C:9"},
    };
    std::vector<ZuvRecord> table;
    for (const auto& [record, expected] : records)
        table.push_back(record);
    rt.openArea(s("MIX"), table);
    rt.select(s("MIX"));
    for (const auto& [record, expected] : records) {
        // Both forms of the read must agree, the plain one and the one given ctx.reads(). They run
        // before the skip, so both see the same record. The skip after the last record leaves the
        // table, and nothing is read after that.
        EXPECT_EQ(show(ctx.r(site)), expected);
        EXPECT_EQ(show(ctx.r(site, ctx.reads())), expected);
        rt.skip();
    }
}

// Under a selected record without the field, a read takes the variable of the view it is made
// in: a private made and dropped, frames pushed and popped, a public added and removed, the
// records' shape changing in between.
TEST_F(NativeContextTest, SiteReadsUnderARecordWithoutTheFieldTakeTheVariableOfEachView)
{
    static const PdvSite site(QStringLiteral("SALDO"));
    const auto shape = [](std::vector<QString> names) { return std::make_shared<const ZuvRecordShape>(std::move(names)); };
    const auto row = [](const std::shared_ptr<const ZuvRecordShape>& of, ZuvValue value) {
        auto held = std::make_unique<ZuvValue[]>(1);
        held[0] = std::move(value);
        return std::make_shared<ZuvRecordData>(of, std::move(held));
    };
    const auto one = shape({s("IZNOS")});
    const auto other = shape({s("KONTO")});
    const auto with = shape({s("SALDO")});
    // The four records have one field each, and only the third has SALDO. Moving through them
    // changes the shape under the site without any change to the variables.
    rt.openArea(s("GLK"), {row(one, 1), row(other, 2), row(with, s("polje")), row(one, 3)});
    rt.select(s("GLK"));
    ZuvContext& variables = rt.context();
    // Reads with both forms in the same state and returns the plain result, so each step of the
    // table checks their agreement as well as the value.
    const auto read = [&] {
        const std::string plain = show(ctx.r(site));
        EXPECT_EQ(show(ctx.r(site, ctx.reads())), plain);
        return plain;
    };
    EXPECT_EQ(attempt([&] { return ctx.r(site); }), "ERR:Nepoznata promenljiva: SALDO");
    variables.setPublic(s("SALDO"), 10);
    // After the skip to the third record the field hides the private 30, and the frame with that
    // private is popped while the field is being read. The skip to the fourth record must then
    // find the public's 11, although the last variable the site saw was in the popped frame.
    const std::vector<std::pair<std::function<void()>, const char*>> steps = {
        {[] {}, "N:10"},
        {[&] { variables.pushFrame(); }, "N:10"},
        {[&] { variables.declarePrivate(s("SALDO"), 20); }, "N:20"},
        {[&] { rt.skip(); }, "N:20"},
        {[&] { variables.popFrame(); }, "N:10"},
        {[&] { variables.put(s("SALDO"), 11); }, "N:11"},
        {[&] { variables.pushFrame(); variables.declarePrivate(s("SALDO"), 30); }, "N:30"},
        {[&] { rt.skip(); }, "C:polje"},
        {[&] { variables.popFrame(); }, "C:polje"},
        {[&] { rt.skip(); }, "N:11"},
        {[&] { variables.pushFrame(); variables.declarePrivate(s("SALDO"), 40); }, "N:40"},
        {[&] { variables.popFrame(); }, "N:11"},
        {[&] { ASSERT_TRUE(variables.removePublic(s("SALDO"))); }, "ERR"},
    };
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(i);
        steps[i].first();
        // The marked step expects a failure and cannot use read(), since the error would leave the
        // test instead of being turned into text.
        if (std::string(steps[i].second) == "ERR")
            EXPECT_EQ(attempt([&] { return ctx.r(site); }), "ERR:Nepoznata promenljiva: SALDO");
        else
            EXPECT_EQ(read(), steps[i].second);
    }
}

TEST_F(NativeContextTest, OperatorsAndTruthAreTheRuntimes)
{
    EXPECT_EQ(show(ctx.b(s("+"), n("1.25"), n("2"))), "N:3.25");
    // The operator $ asks whether the left text occurs in the right one: B occurs in ABC.
    EXPECT_EQ(show(ctx.b(s("$"), s("B"), s("ABC"))), "L:true");
    EXPECT_EQ(attempt([&] { return ctx.b(s("?"), 1, 2); }), "ERR:Nepodržan operator ?");
    // Truth depends on the kind of value: a text of one blank is true, a number equal to zero is
    // false however many decimals it was written with, and the empty date is false.
    EXPECT_TRUE(ctx.t(s(" ")));
    EXPECT_FALSE(ctx.t(n("0.00")));
    EXPECT_FALSE(ctx.t(ZuvEmptyDate{}));
}

TEST_F(NativeContextTest, FastCallsTheRegisteredHandlerDirectly)
{
    // Taking the function away first shows that fast does not fall back to some other LEN. The
    // handler registered next counts its calls, so the test also sees that one use runs it once.
    rt.unregisterFunction(s("LEN"));
    EXPECT_EQ(attempt([&] { return ctx.fast(s("LEN"), {s("abc")}); }), "ERR:Nedostaje PDV funkcija LEN");
    int calls = 0;
    rt.registerFunction(s("LEN"), [&calls](ZuvRuntime&, const ZuvArgs& a) {
        ++calls;
        return zuvInt(a.text(0).size());
    });
    EXPECT_EQ(show(ctx.fast(s("LEN"), {s("abc")})), "N:3");
    EXPECT_EQ(calls, 1);
    // The handler asks for a text and gets a number, or asks for an argument that is not there.
    // Neither error is raised by the test's own handler; fast reports both under the name of the
    // function.
    EXPECT_EQ(attempt([&] { return ctx.fast(s("LEN"), {5}); }), "ERR:LEN: neispravan tip parametra");
    EXPECT_EQ(attempt([&] { return ctx.fast(s("LEN"), ZuvList{}); }),
              "ERR:LEN: nedostaje parametar ili je indeks van opsega");
}

// A site's handler is the one registered under its name at each call: a plain function, one
// replaced by another, one with state of its own, none.
TEST_F(NativeContextTest, FastOfASiteCallsTheHandlerRegisteredAtEachCall)
{
    static const PdvSite length(QStringLiteral("LEN"));
    EXPECT_EQ(show(ctx.fast(length, {s("abc")})), "N:3");
    EXPECT_EQ(attempt([&] { return ctx.fast(length, {5}); }), "ERR:LEN: neispravan tip parametra");
    // Registering again under the same name replaces the handler. The site has already called the
    // one before, so a handler remembered from that call would give 3 here instead of 7.
    rt.registerFunction(s("LEN"), [](ZuvRuntime&, const ZuvArgs&) { return zuvInt(7); });
    EXPECT_EQ(show(ctx.fast(length, {s("abc")})), "N:7");
    int calls = 0;
    // This handler captures a counter and so cannot be a plain function pointer like the one
    // before it. It doubles the length, hence 6 for a text of three, and its own range failure
    // comes out with the text of a missing argument.
    rt.registerFunction(s("LEN"), [&calls](ZuvRuntime&, const ZuvArgs& a) {
        ++calls;
        if (!a.has(0))
            throw ZuvRangeFailure();
        return zuvInt(a.text(0).size() * 2);
    });
    EXPECT_EQ(show(ctx.fast(length, {s("abc")})), "N:6");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(attempt([&] { return ctx.fast(length, ZuvList{}); }), "ERR:LEN: nedostaje parametar ili je indeks van opsega");
    rt.unregisterFunction(s("LEN"));
    EXPECT_EQ(attempt([&] { return ctx.fast(length, {s("abc")}); }), "ERR:Nedostaje PDV funkcija LEN");
    // The counter rises before the handler throws, so the call without arguments counts as the
    // second. The call after the function was taken away does not reach the handler.
    EXPECT_EQ(calls, 2);
}

TEST_F(NativeContextTest, StatementMarksCountStepsAndNoteTheLine)
{
    // The first number is the step limit. Three marks use it up exactly and still pass; the
    // fourth, made after the program returned, is the one that is refused.
    rt.configureExecutionLimits(3, 1000);
    ctx.runCommand(s("P.CMD"), [&] {
        ctx.line(4);
        EXPECT_EQ(rt.callStack.back().line, 4);
        ctx.line(5);
        ctx.line(6);
        return ZuvValue();
    });
    EXPECT_EQ(rt.stepCount, 3);
    EXPECT_EQ(attempt([&] { ctx.line(7); return ZuvValue(); }), "ERR:Prekoračen limit koraka");
    ASSERT_TRUE(rt.limitDiagnostic.has_value());
    EXPECT_TRUE(rt.limitDiagnostic->contains(s("kompajlirane komande"))) << rt.limitDiagnostic->toStdString();
    // An attached execution control lifts the limit; outside a program no line is noted; a stop
    // ends the next mark before it counts.
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
    ctx.line(8);
    // The refused mark was counted too: 3 from the program, 4 with the refused one, 5 with this
    // one.
    EXPECT_EQ(rt.stepCount, 5);
    EXPECT_TRUE(rt.callStack.empty());
    rt.cancelled = true;
    EXPECT_THROW(ctx.line(9), ZuvCancelled);
    EXPECT_EQ(rt.stepCount, 5);
    rt.cancelled = false;
    rt.executionControl.reset();
}

TEST_F(NativeContextTest, CompiledCommandFailuresNameProgramAndLineFromTheOutermostInwards)
{
    const CallState before = state();
    // The error thrown inside carries only X. runCommand puts the name of the program and the last
    // noted line in front, which gives P1.CMD:12: X.
    auto p1 = [&] {
        return ctx.runCommand(s("P1.CMD"), [&]() -> ZuvValue {
            ctx.line(12);
            throw ZuvError(s("X"));
        });
    };
    EXPECT_EQ(attempt(p1), "ERR:P1.CMD:12: X");
    EXPECT_EQ(state(), before);
    EXPECT_EQ(attempt([&] {
                  // The inner call has already added its own part when the error passes through
                  // here, so the outer program is put before it and the text reads from the
                  // outside in.
                  return ctx.runCommand(s("P0.CMD"), [&] {
                      ctx.line(40);
                      return p1();
                  });
              }),
              "ERR:P0.CMD:40: P1.CMD:12: X");
    // A call that ends with an error has to undo its frame, call stack entry and depth just like
    // one that returns, or the next call would start from the wrong state.
    EXPECT_EQ(state(), before);
}

TEST_F(NativeContextTest, CompiledCommandKeepsItsOwnFrameAndPassesCancellationUnchanged)
{
    const CallState before = state();
    rt.context().setPublic(s("JAVNA"), 1);
    const ZuvValue result = ctx.runCommand(s("P.CMD"), [&] {
        EXPECT_EQ(rt.callStack.back().file, s("P.CMD"));
        EXPECT_EQ(rt.compiledDepth, 1);
        // Puts a value straight into the frame of the command, without a store through ctx. The
        // result 7 + 2 = 9 shows that lookups find it there.
        rt.context().frames().back()->entry(s("ARG")) = ZuvValue(7);
        ctx.assign(ctx.variable(s("NOVA")), 2, u":=");
        // JAVNA already exists as a public, so this store changes it and makes no private. That is
        // why the 3 outlasts the call while NOVA is gone.
        ctx.assign(ctx.variable(s("JAVNA")), 3, u":=");
        EXPECT_TRUE(rt.context().frames().back()->vars.count(s("NOVA")));
        return ctx.b(s("+"), ctx.v(s("ARG")), ctx.v(s("NOVA")));
    });
    EXPECT_EQ(show(result), "N:9");
    EXPECT_EQ(state(), before);
    EXPECT_FALSE(rt.context().contains(s("NOVA")));
    EXPECT_EQ(show(rt.context().get(s("JAVNA"))), "N:3");

    bool cancelled = false;
    try {
        ctx.runCommand(s("P.CMD"), [&]() -> ZuvValue {
            ctx.line(3);
            throw ZuvCancelled();
        });
    } catch (const ZuvCancelled& e) {
        // The message is compared whole: had runCommand treated the stop as an ordinary error, the
        // name and line of the program would stand before it.
        cancelled = e.message() == u"Obrada je prekinuta";
    }
    EXPECT_TRUE(cancelled);
    EXPECT_EQ(state(), before);
}

TEST_F(NativeContextTest, CompiledAndInterpretedCallsShareTheNestingLimit)
{
    // Fifteen interpreted CMD calls are open.
    rt.runDepth = 15;
    const ZuvValue inner = ctx.runCommand(s("P.CMD"), [&] {
        // The refusal is caught inside P.CMD and returned as a text, so the outer command ends
        // normally. That is also why the result starts with C:ERR: and not with ERR: alone.
        return ZuvValue(s(attempt([&] { return ctx.runCommand(s("Q.CMD"), [] { return ZuvValue(1); }); })
                              .c_str()));
    });
    EXPECT_EQ(show(inner), "C:ERR:Previše ugnježdenih CMD poziva");
    // Both the call that ran and the one that was refused must leave the counter where it was; a
    // leftover would lower the limit for later calls.
    EXPECT_EQ(rt.compiledDepth, 0);

    // Sixteen compiled ones nest; a seventeenth is refused.
    rt.runDepth = 0;
    // Each level runs a command that calls the next, and level 17 would return a value if it were
    // let in. With fifteen interpreted calls open the limit was met at one compiled call; with
    // none open it takes sixteen.
    std::function<ZuvValue(int)> nest = [&](int depth) -> ZuvValue {
        return ctx.runCommand(s("N.CMD"), [&, depth] { return depth == 17 ? ZuvValue(depth) : nest(depth + 1); });
    };
    // The refusal passes through the sixteen open commands, each of which adds its name and line
    // in front. So the test looks at the start of the text and then for the message anywhere in
    // it, not for the whole.
    EXPECT_EQ(attempt([&] { return nest(1); }).substr(0, 4), "ERR:");
    EXPECT_NE(attempt([&] { return nest(1); }).find("Previše ugnježdenih CMD poziva"), std::string::npos);
    std::function<ZuvValue(int)> sixteen = [&](int depth) -> ZuvValue {
        return ctx.runCommand(s("N.CMD"), [&, depth] { return depth == 16 ? ZuvValue(depth) : sixteen(depth + 1); });
    };
    EXPECT_EQ(show(sixteen(1)), "N:16");
}

// A record of its own pairs read through a site, with its fields changed between the reads: each
// read finds the field where it is then, or the variable when the record has none of the name.
TEST_F(NativeContextTest, SiteReadsFollowEveryChangeOfARecordsOwnFields)
{
    static const PdvSite konto(QStringLiteral("KONTO"));
    static const PdvSite iznos(QStringLiteral("IZNOS"));
    rt.context().setPublic(s("KONTO"), s("promenljiva"));
    rt.context().setPublic(s("IZNOS"), 0);
    const ZuvRecord own = zuv::test::row({{"A", 1}, {"KONTO", s("4350")}});
    rt.setCurrentRow(own);
    const auto read = [&] { return show(ctx.v(konto)) + ' ' + show(ctx.v(iznos)); };
    // The second change only replaces a value, the third adds IZNOS as the last field. Swapping
    // the first and third fields then gives IZNOS, KONTO, A. A second KONTO put in front wins
    // while it is there, since the first field of the name is taken. Renaming the remaining one to
    // KONTO2 uncovers the public, and clearing the record uncovers the public IZNOS, which is 0.
    const std::vector<std::pair<std::function<void()>, const char*>> steps = {
        {[] {}, "C:4350 N:0"},
        {[&] { own->set(s("KONTO"), s("2700")); }, "C:2700 N:0"},
        {[&] { own->set(s("IZNOS"), 7); }, "C:2700 N:7"},
        {[&] { std::swap(own->editFields()[0], own->editFields()[2]); }, "C:2700 N:7"},
        {[&] { own->editFields().insert(own->editFields().begin(), {s("KONTO"), s("prvi")}); }, "C:prvi N:7"},
        {[&] { own->editFields().erase(own->editFields().begin()); }, "C:2700 N:7"},
        {[&] { own->editFields()[1].first = s("KONTO2"); }, "C:promenljiva N:7"},
        {[&] { own->editFields().clear(); }, "C:promenljiva N:0"},
    };
    for (const auto& [change, expected] : steps) {
        // The edits reach into the fields of the record without telling the site, so the site has
        // to notice at the next read that a remembered place no longer fits. The second read
        // checks what the first one may have kept.
        change();
        EXPECT_EQ(read(), expected);
        EXPECT_EQ(read(), expected) << "read again";
    }
    // Another record in its place, then the selected area's records under no current row.
    rt.setCurrentRow(zuv::test::row({{"KONTO", s("drugi")}}));
    EXPECT_EQ(read(), "C:drugi N:0");
    rt.setCurrentRow({});
    // The two records differ in where KONTO is: second in the first, missing in the other. Setting
    // it on the other adds it there, and the next read has to see it.
    rt.openArea(s("GLK"), {zuv::test::row({{"IZNOS", 1}, {"KONTO", s("5000")}}), zuv::test::row({{"IZNOS", 2}})});
    rt.select(s("GLK"));
    EXPECT_EQ(read(), "C:5000 N:1");
    rt.skip();
    EXPECT_EQ(read(), "C:promenljiva N:2");
    rt.area().currentRecord()->set(s("KONTO"), s("novo"));
    EXPECT_EQ(read(), "C:novo N:2");
}

TEST_F(NativeContextTest, ObjectsAnswerMethodsAndLstopOthersAreRefused)
{
    auto object = std::make_shared<RecordingObject>();
    const ZuvValue target{std::shared_ptr<ZuvObject>(object)};
    EXPECT_EQ(show(ctx.method(target, s("SAY"), {s("red 1")})), "C:SAY");
    ctx.method(target, s("DESTROY"), {});
    EXPECT_EQ(object->calls, QStringList({s("SAY/1"), s("DESTROY/0")}));
    PdvDestination stop = ctx.property(target);
    EXPECT_EQ(show(stop.read()), "L:false");
    // Storing through the place ends in setProperty of the object, so stop itself changes. The
    // place made before the store is the same one that was read above.
    ctx.assign(stop, true, u":=");
    EXPECT_EQ(show(object->stop), "L:true");

    EXPECT_EQ(attempt([&] { return ctx.method(5, s("SAY"), {}); }), "ERR:Nepodržan objekat");
    EXPECT_EQ(attempt([&] { return ctx.property(s("x")).read(); }), "ERR:Nepodržan objekat");
}

TEST_F(NativeContextTest, YieldNowTurnsTrueAfterTheSliceAndYieldFrameStartsANewOne)
{
    ctx.yieldFrame();
    EXPECT_FALSE(ctx.yieldNow());
    QElapsedTimer waited;
    waited.start();
    // Spins until the slice is used up. The bound of five seconds turns a yieldNow that stays
    // false into a failed test instead of an endless loop.
    while (!ctx.yieldNow())
        ASSERT_LT(waited.elapsed(), 5000);
    // The timer starts a moment after the slice does, so it may show slightly less than the slice
    // when yieldNow turns true. The margin of one millisecond allows for that.
    EXPECT_GT(waited.elapsed(), PdvNativeContext::kSliceMs - 1);
    ctx.yieldFrame();
    EXPECT_FALSE(ctx.yieldNow());
}

TEST_F(NativeContextTest, ProgramsDeclaringTheirParametersKeepTheirFrameAndTheCallersLookups)
{
    const CallState before = state();
    rt.context().pushFrame();
    // This private belongs to the frame around the calls, so the program has to reach past its own
    // frame to read it. It starts each result, as in pozivaocaxy.
    rt.context().declarePrivate(s("IZVAN"), s("pozivaoca"));
    static const PdvSite siteA(QStringLiteral("A"));
    static const PdvSite siteB(QStringLiteral("B"));
    static const PdvSite siteNova(QStringLiteral("NOVA"));
    static const PdvSite siteIzvan(QStringLiteral("IZVAN"));
    std::vector<std::uint64_t> bodyVersions;
    std::vector<QStringList> namesAtStart;
    ZuvValue kept;
    auto program = [&](const ZuvList& a) {
        return ctx.runCommand(QStringLiteral("KEPT.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("A"), QStringLiteral("B")}, a);
            bodyVersions.push_back(rt.context().version());
            QStringList names;
            // The names a lookup can see: entries of the previous call wait hidden.
            const ZuvFrame& own = *rt.context().frames().back();
            // The entry must be bound by reference: isHidden judges by the address of the value in
            // the frame, and a copy would have another address.
            for (const auto& [name, value] : own.vars) {
                if (!own.isHidden(&value))
                    names << name;
            }
            names.sort();
            namesAtStart.push_back(names);
            const ZuvValue seen = ctx.v(siteIzvan);
            // Makes a private in the body, so that the kept frame holds a name which the next call
            // must not see before it makes it itself. For x and y it becomes xy.
            ctx.assign(ctx.variable(QStringLiteral("NOVA")), ctx.b(s("+"), ctx.v(siteA), ctx.v(siteB)), u":=");
            // A third argument makes the call create a code block. The block reads A later, after
            // the program has returned, so it needs the variables of this call and no other.
            if (a.size() > 2)
                kept = ctx.block({}, [this](ZuvRuntime&) { return ctx.v(siteA); });
            return ctx.b(s("+"), seen, ctx.v(siteNova));
        });
    };
    const std::uint64_t callerVersion = rt.context().version();
    EXPECT_EQ(show(program({ZuvValue(s("x")), ZuvValue(s("y"))})), "C:pozivaocaxy");
    // The program's declarations are seen only inside it: the caller's lookups hold after the call.
    EXPECT_EQ(rt.context().version(), callerVersion);
    EXPECT_EQ(show(program({ZuvValue(s("p")), ZuvValue(s("q"))})), "C:pozivaocapq");
    EXPECT_EQ(rt.context().version(), callerVersion);
    // The second call takes up the lookups of the first: same names at the same places.
    ASSERT_EQ(bodyVersions.size(), 2u);
    // Equal versions are what lets a site use in the second call the slot it found in the first. A
    // new version for each call would still give right values but would lose that.
    EXPECT_EQ(bodyVersions[1], bodyVersions[0]);
    // The NOVA of the previous call is not there when the next one starts.
    EXPECT_EQ(namesAtStart[1], (QStringList{s("A"), s("B")}));
    EXPECT_FALSE(rt.context().contains(s("NOVA")));

    // A missing argument is NIL; a code block made in a call keeps that call's frame.
    EXPECT_EQ(attempt([&] { return program({ZuvValue(s("k")), ZuvValue(s("l")), ZuvValue(true)}); }), "C:pozivaocakl");
    EXPECT_EQ(show(program({ZuvValue(s("m")), ZuvValue(s("n"))})), "C:pozivaocamn");
    // Another call ran in between with m as its A. The block still reads k, so that call must not
    // have taken over the frame held by the block.
    EXPECT_EQ(show(rt.evalBlock(kept, {})), "C:k");
    // The missing second argument is NIL, and adding it to the text z fails. The line in the
    // message is 0 because the body noted none before the error.
    EXPECT_EQ(attempt([&] { return program({ZuvValue(s("z"))}); }), "ERR:KEPT.CMD:0: Očekivan broj, dobijeno z");
    EXPECT_EQ(show(program({ZuvValue(s("r")), ZuvValue(s("s"))})), "C:pozivaocars");
    EXPECT_EQ(namesAtStart.back(), (QStringList{s("A"), s("B")}));

    // Called again from inside itself, the inner call has a frame of its own.
    const ZuvValue nested = ctx.runCommand(QStringLiteral("KEPT.CMD"), [&]() -> ZuvValue {
        ctx.declareParameters({QStringLiteral("A")}, {ZuvValue(s("spolja"))});
        const ZuvValue inner = program({ZuvValue(s("u")), ZuvValue(s("v"))});
        return ctx.b(s("+"), inner, ctx.v(siteA));
    });
    EXPECT_EQ(show(nested), "C:pozivaocauvspolja");
    EXPECT_EQ(show(program({ZuvValue(s("g")), ZuvValue(s("h"))})), "C:pozivaocagh");
    rt.context().popFrame();
    EXPECT_EQ(state(), before);
}

// A kept program declares the names it is given at every call, each in upper case: the very same
// texts again, another text in the same place, the same letters in another case.
TEST_F(NativeContextTest, AKeptProgramDeclaresTheNamesItIsGivenAtEveryCall)
{
    const CallState before = state();
    rt.context().pushFrame();
    auto program = [&](const QString& a, const QString& b, const ZuvList& values) {
        return ctx.runCommand(QStringLiteral("NAMES.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({a, b}, values);
            QStringList names;
            const ZuvFrame& own = *rt.context().frames().back();
            // Lists the visible names with their values, so a name left over from the previous
            // call would appear as a third entry.
            for (const auto& [name, value] : own.vars) {
                if (!own.isHidden(&value))
                    names << name + QLatin1Char('=') + QString::fromStdString(show(value));
            }
            names.sort();
            return ZuvValue(names.join(QLatin1Char(' ')));
        });
    };
    // The texts are built at run time and kept in variables, so a later call can be given the very
    // same string objects again as well as different ones with the same letters.
    const QString first = QString::fromLatin1("prvi");
    const QString second = QString::fromLatin1("Drugi");
    const QString third = QString::fromLatin1("treci");
    EXPECT_EQ(show(program(first, second, {ZuvValue(1), ZuvValue(2)})), "C:DRUGI=N:2 PRVI=N:1");
    EXPECT_EQ(show(program(first, second, {ZuvValue(3), ZuvValue(4)})), "C:DRUGI=N:4 PRVI=N:3");
    EXPECT_EQ(show(program(third, second, {ZuvValue(5), ZuvValue(6)})), "C:DRUGI=N:6 TRECI=N:5");
    // Different spelling, same upper-case names: PRVI and DRUGI again, now with 7 and 8. The next
    // call swaps the two texts, and each value has to follow its position: 9 goes to DRUGI, which
    // is now declared first.
    EXPECT_EQ(show(program(QString::fromLatin1("PRVI"), QString::fromLatin1("dRUGI"), {ZuvValue(7), ZuvValue(8)})),
              "C:DRUGI=N:8 PRVI=N:7");
    EXPECT_EQ(show(program(second, first, {ZuvValue(9), ZuvValue(10)})), "C:DRUGI=N:9 PRVI=N:10");
    EXPECT_EQ(show(program(first, second, {ZuvValue(11), ZuvValue(12)})), "C:DRUGI=N:12 PRVI=N:11");
    rt.context().popFrame();
    EXPECT_EQ(state(), before);
}

// A step hook that only stops or yields (the calculation's, the workflow's) leaves the programs
// their kept frames; one that lists the frames (a debugger's) sees each call start in a frame of
// its own, without the emptied entries of the previous call.
TEST_F(NativeContextTest, OnlyAStepHookThatListsFramesTurnsFrameKeepingOff)
{
    static const PdvSite siteA(QStringLiteral("A"));
    struct Seen
    {
        size_t entriesAtStart;
        std::uint64_t bodyVersion;
    };
    std::vector<Seen> seen;
    auto program = [&](const ZuvList& a) {
        return ctx.runCommand(QStringLiteral("HOOKED.CMD"), [&]() -> ZuvValue {
            ctx.line(1);
            // Counted before the parameters are declared, so it shows what the frame held at the
            // start: nothing in a new one, the emptied entries in a kept one.
            const size_t entries = rt.context().frames().back()->vars.size();
            ctx.declareParameters({QStringLiteral("A")}, a);
            seen.push_back({entries, rt.context().version()});
            ctx.assign(ctx.variable(QStringLiteral("POMOCNA")), ctx.v(siteA), u":=");
            return ctx.v(siteA);
        });
    };
    const CallState before = state();
    rt.context().pushFrame();
    // Installs a hook that does nothing but look for a stop. The frames must still be kept, as the
    // counts 0 and then 2 show.
    rt.stepHook = [](const QString&, int, const QString&, ZuvRuntime& r) { r.throwIfCancelled(); };
    for (const char* value : {"a", "b", "c"})
        EXPECT_EQ(show(program({ZuvValue(s(value))})), std::string("C:") + value);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].entriesAtStart, 0u);
    EXPECT_EQ(seen[1].entriesAtStart, 2u); // A and POMOCNA, emptied and hidden
    EXPECT_EQ(seen[2].bodyVersion, seen[1].bodyVersion);

    seen.clear();
    // Now the hook counts as one that lists frames, and both calls have to start with no entries,
    // although a kept frame with two of them was at hand.
    rt.stepHookListsFrames = true;
    for (const char* value : {"d", "e"})
        EXPECT_EQ(show(program({ZuvValue(s(value))})), std::string("C:") + value);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].entriesAtStart, 0u);
    EXPECT_EQ(seen[1].entriesAtStart, 0u);
    EXPECT_FALSE(rt.context().contains(s("POMOCNA")));

    // The flag alone, without a hook, lists nothing: the frames are kept again.
    seen.clear();
    rt.stepHook = {};
    for (const char* value : {"f", "g"})
        EXPECT_EQ(show(program({ZuvValue(s(value))})), std::string("C:") + value);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].entriesAtStart, 2u);
    rt.stepHookListsFrames = false;
    rt.context().popFrame();
    EXPECT_EQ(state(), before);
}

// The privates a kept program makes in its body take the lookups of its previous call again when
// it makes them at the same point over the same caller; before it makes them they are unknown, and
// a caller that changed its names gets new lookups.
TEST_F(NativeContextTest, AKeptProgramsNewPrivatesTakeTheLookupsOfItsPreviousCall)
{
    static const PdvSite siteA(QStringLiteral("A"));
    static const PdvSite siteX(QStringLiteral("PRVA"));
    static const PdvSite siteY(QStringLiteral("DRUGA"));
    struct Seen
    {
        std::string before; // PRVA read before it is made
        std::uint64_t afterX = 0;
        std::uint64_t afterY = 0;
    };
    std::vector<Seen> seen;
    auto program = [&](const ZuvList& a) {
        return ctx.runCommand(QStringLiteral("NOVE.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("A")}, a);
            Seen now;
            // Reads PRVA before the body makes it. An entry kept from the previous call must not
            // answer here, even though the store below will use it again.
            now.before = attempt([&] { return ctx.v(siteX); });
            ctx.assign(siteX, ctx.v(siteA), u":=");
            now.afterX = rt.context().version();
            ctx.assign(siteY, ctx.b(s("+"), ctx.v(siteX), ctx.v(siteA)), u":=");
            // The two versions are taken after each new private. With a as argument PRVA is a,
            // DRUGA is aa, and the result is aa + a = aaa.
            now.afterY = rt.context().version();
            seen.push_back(now);
            return ctx.b(s("+"), ctx.v(siteY), ctx.v(siteX));
        });
    };
    const CallState before = state();
    rt.context().pushFrame();
    EXPECT_EQ(show(program({ZuvValue(s("a"))})), "C:aaa");
    EXPECT_EQ(show(program({ZuvValue(s("b"))})), "C:bbb");
    EXPECT_EQ(show(program({ZuvValue(s("c"))})), "C:ccc");
    ASSERT_EQ(seen.size(), 3u);
    for (const Seen& call : seen)
        EXPECT_EQ(call.before, "ERR:Nepoznata promenljiva: PRVA");
    // The third call is compared with the second and not with the first, so the test makes no
    // claim about lookups being taken up already by the second.
    EXPECT_EQ(seen[2].afterX, seen[1].afterX);
    EXPECT_EQ(seen[2].afterY, seen[1].afterY);
    EXPECT_FALSE(rt.context().contains(s("PRVA")));

    // A caller's PRVA is the one the program then assigns: no lookup of the last call serves.
    rt.context().declarePrivate(s("PRVA"), ZuvValue(s("pozivaoca")));
    EXPECT_EQ(show(program({ZuvValue(s("d"))})), "C:ddd");
    EXPECT_EQ(show(rt.context().get(s("PRVA"))), "C:d");
    EXPECT_NE(seen[3].afterY, seen[2].afterY);
    EXPECT_FALSE(rt.context().contains(s("DRUGA")));
    rt.context().popFrame();
    EXPECT_EQ(state(), before);
}

// A kept program whose calls go different ways through its body makes different privates in a
// different order: each call sees only the names it has made so far, whichever way the call
// before went, and a call that goes the way of an earlier one (not the previous) takes the lookups
// that call made.
TEST_F(NativeContextTest, AKeptProgramsCallsGoingOtherWaysSeeOnlyTheirOwnPrivates)
{
    static const PdvSite siteA(QStringLiteral("A"));
    static const PdvSite siteX(QStringLiteral("PRVA"));
    static const PdvSite siteY(QStringLiteral("DRUGA"));
    static const PdvSite siteZ(QStringLiteral("TRECA"));
    struct Seen
    {
        std::string way;
        std::string x, y, z; // each name read before the call's last store
        std::uint64_t after = 0;
        const ZuvValue* slotY = nullptr;
    };
    std::vector<Seen> seen;
    auto program = [&](const ZuvList& a) {
        return ctx.runCommand(QStringLiteral("PUTEVI.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("A")}, a);
            Seen now;
            now.way = show(ctx.v(siteA));
            // Three ways through the body. For x, PRVA becomes x1 and DRUGA x12; for z, DRUGA
            // becomes z3 and TRECA z34; otherwise only TRECA is made, with the argument. DRUGA is
            // so the second private on one way, the first on another and missing on the third.
            if (ctx.v(siteA).text() == s("x")) {
                ctx.set(siteX, ctx.b(s("+"), ctx.v(siteA), ZuvValue(s("1"))));
                ctx.assign(siteY, ctx.b(s("+"), ctx.v(siteX), ZuvValue(s("2"))), u":=");
            } else if (ctx.v(siteA).text() == s("z")) {
                ctx.assign(siteY, ctx.b(s("+"), ctx.v(siteA), ZuvValue(s("3"))), u":=");
                ctx.set(siteZ, ctx.b(s("+"), ctx.v(siteY), ZuvValue(s("4"))));
            } else {
                ctx.set(siteZ, ctx.v(siteA));
            }
            now.x = attempt([&] { return ctx.v(siteX); });
            now.y = attempt([&] { return ctx.v(siteY); });
            now.z = attempt([&] { return rt.expression(s("TRECA")); });
            now.after = rt.context().version();
            // Keeps the address of the entry, or null when the name is not visible. Equal
            // addresses in two calls mean that the entry was taken up again and not made anew.
            now.slotY = rt.context().find(s("DRUGA"));
            // Overwrites the parameter at the end. The next call has to declare it again with its
            // own argument, or it would find kraj in A and take the last way.
            ctx.set(siteA, ZuvValue(s("kraj")));
            seen.push_back(now);
            return ctx.v(siteA);
        });
    };
    const CallState before = state();
    rt.context().pushFrame();
    // The order holds the cases of interest: x again after z has come between, z after x and y,
    // the same way twice in a row, and y for a second time four calls later.
    const char* ways[] = {"x", "z", "x", "y", "z", "z", "x", "y"};
    for (const char* way : ways)
        EXPECT_EQ(show(program({ZuvValue(s(way))})), "C:kraj") << way;
    ASSERT_EQ(seen.size(), std::size(ways));
    const std::string unknown = "ERR:Nepoznata promenljiva: ";
    for (size_t i = 0; i < seen.size(); ++i) {
        const Seen& call = seen[i];
        const std::string way = ways[i];
        EXPECT_EQ(call.x, way == "x" ? "C:x1" : unknown + "PRVA") << i;
        EXPECT_EQ(call.y, way == "x" ? "C:x12" : way == "z" ? "C:z3" : unknown + "DRUGA") << i;
        EXPECT_EQ(call.z, way == "z" ? "C:z34" : way == "y" ? "C:y" : unknown + "TRECA") << i;
        EXPECT_EQ(call.slotY != nullptr, way != "y") << i;
    }
    // The way of the call two before: the same entry, and the versions of that call.
    EXPECT_EQ(seen[2].after, seen[0].after);
    EXPECT_EQ(seen[2].slotY, seen[0].slotY);
    EXPECT_EQ(seen[4].after, seen[1].after);
    EXPECT_EQ(seen[6].after, seen[2].after);
    EXPECT_EQ(seen[7].after, seen[3].after);
    EXPECT_FALSE(rt.context().contains(s("PRVA")));
    EXPECT_FALSE(rt.context().contains(s("DRUGA")));
    EXPECT_FALSE(rt.context().contains(s("TRECA")));

    // A caller's DRUGA is the one the program then assigns, whichever way it goes.
    rt.context().declarePrivate(s("DRUGA"), ZuvValue(s("pozivaoca")));
    // The caller's DRUGA exists before the call, so the z way stores z3 into it and makes only
    // TRECA. The x way does the same with x12. Neither may use the entry for DRUGA left in the
    // kept frame, as the caller's variable would then stay unchanged.
    EXPECT_EQ(show(program({ZuvValue(s("z"))})), "C:kraj");
    EXPECT_EQ(seen.back().z, "C:z34");
    EXPECT_EQ(show(rt.context().get(s("DRUGA"))), "C:z3");
    EXPECT_EQ(show(program({ZuvValue(s("x"))})), "C:kraj");
    EXPECT_EQ(seen.back().y, "C:x12");
    EXPECT_EQ(show(rt.context().get(s("DRUGA"))), "C:x12");
    EXPECT_NE(seen.back().after, seen[6].after);
    EXPECT_FALSE(rt.context().contains(s("PRVA")));
    EXPECT_FALSE(rt.context().contains(s("TRECA")));
    rt.context().popFrame();
    EXPECT_EQ(state(), before);
}

// A private the previous call made, taken again at the same point, is the same entry made visible:
// a macro reads it there, a macro that made the name first is the one assigned, a caller's name of
// the same text is the one assigned once the caller has it, and at return it is gone again.
TEST_F(NativeContextTest, AKeptProgramsPrivateTakenAgainIsVisibleToMacrosAndGoneAtReturn)
{
    static const PdvSite siteA(QStringLiteral("A"));
    static const PdvSite siteX(QStringLiteral("PRVA"));
    struct Seen
    {
        std::string macroBefore, macroAfter;
        const ZuvValue* slot = nullptr;
        std::uint64_t afterX = 0;
    };
    std::vector<Seen> seen;
    bool macroFirst = false;
    auto program = [&](const ZuvList& a) {
        return ctx.runCommand(QStringLiteral("OTKRIVA.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("A")}, a);
            Seen now;
            // The macro resolves its name from text at run time, apart from the sites. It so sees
            // an entry that is visible too early even if the sites would not.
            now.macroBefore = attempt([&] { return rt.expression(s("PRVA")); });
            // When set, the interpreter makes PRVA before the generated store does. The store must
            // then find that variable and overwrite makro instead of making a second one.
            if (macroFirst)
                rt.expression(s("PRVA := 'makro'"));
            ctx.assign(siteX, ctx.b(s("+"), ctx.v(siteA), ctx.v(siteA)), u":=");
            now.afterX = rt.context().version();
            now.slot = rt.context().find(s("PRVA"));
            now.macroAfter = attempt([&] { return rt.expression(s("PRVA + '!'")); });
            seen.push_back(now);
            return ctx.v(siteX);
        });
    };
    const CallState before = state();
    rt.context().pushFrame();
    for (const char* value : {"a", "b", "c"})
        EXPECT_EQ(show(program({ZuvValue(s(value))})), std::string("C:") + value + value);
    ASSERT_EQ(seen.size(), 3u);
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].macroBefore, "ERR:Nepoznata promenljiva: PRVA") << i;
        // The three arguments are a, b and c and PRVA holds the argument twice, so the macro's
        // results are aa!, bb! and cc!.
        EXPECT_EQ(seen[i].macroAfter, std::string("C:") + std::string(2, char('a' + i)) + "!") << i;
    }
    EXPECT_EQ(seen[2].slot, seen[1].slot) << "the same entry, revealed";
    EXPECT_EQ(seen[2].afterX, seen[1].afterX) << "the lookups of the previous call hold";
    EXPECT_FALSE(rt.context().contains(s("PRVA")));

    macroFirst = true;
    EXPECT_EQ(show(program({ZuvValue(s("d"))})), "C:dd");
    EXPECT_EQ(seen.back().slot, seen[2].slot) << "the macro revealed it; the assignment found it";
    EXPECT_EQ(seen.back().macroAfter, "C:dd!");
    macroFirst = false;
    // Two ordinary calls after the one in which the macro came first: the other way of making the
    // name must not change how later calls make it.
    EXPECT_EQ(show(program({ZuvValue(s("e"))})), "C:ee");
    EXPECT_EQ(show(program({ZuvValue(s("f"))})), "C:ff");
    EXPECT_FALSE(rt.context().contains(s("PRVA")));

    // From here on PRVA exists outside the program. The macro sees the caller's value before the
    // store, and the gg stored by the body stays there after the return.
    rt.context().declarePrivate(s("PRVA"), ZuvValue(s("pozivaoca")));
    EXPECT_EQ(seen.back().macroBefore, "ERR:Nepoznata promenljiva: PRVA");
    EXPECT_EQ(show(program({ZuvValue(s("g"))})), "C:gg");
    EXPECT_EQ(seen.back().macroBefore, "C:pozivaoca");
    EXPECT_EQ(show(rt.context().get(s("PRVA"))), "C:gg") << "the caller's PRVA is the one assigned";
    rt.context().popFrame();
    EXPECT_FALSE(rt.context().contains(s("PRVA")));
    EXPECT_EQ(state(), before);
}

// A private of a kept program's own frame is read and stored through the slot it was found at
// while that frame is innermost, whatever names the body makes after it: a frame pushed over it
// that makes the name again shadows it, popping that frame shows it again, a nested program's
// private of the name is that program's own, and in the next call the entry is hidden again
// until the body makes it.
TEST_F(NativeContextTest, AKeptProgramsOwnPrivateIsReadWhereItIsUntilSomethingShadowsIt)
{
    static const PdvSite siteA(QStringLiteral("A"));
    static const PdvSite siteX(QStringLiteral("VLASTITA"));
    static const PdvSite siteN(QStringLiteral("NOVA"));
    int made = 0; // names the body makes after VLASTITA, each a new lookup version
    // Declares a parameter of the same name as the outer program's private and changes it through
    // the same site. The outer value must be untouched when this returns, as the read after the
    // call checks.
    auto inner = [&] {
        return ctx.runCommand(QStringLiteral("UNUTRA.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("VLASTITA")}, {ZuvValue(s("unutra"))});
            ctx.set(siteX, ctx.b(s("+"), ctx.v(siteX), ZuvValue(s("!"))));
            return ctx.v(siteX);
        });
    };
    auto program = [&](const ZuvList& a) {
        return ctx.runCommand(QStringLiteral("VLASTITA.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("A")}, a);
            // The first read comes before the name is made, in each call. In the second call with
            // the same number of names the entry from the call before is in the kept frame and
            // must stay hidden.
            QString out = QString::fromStdString(attempt([&] { return ctx.v(siteX); })) + QLatin1Char(' ');
            ctx.set(siteX, ctx.v(siteA));
            for (int k = 0; k < made; ++k) {
                // arg fills both places in the text, so for k = 0 the macro is NOVA0 := 0. The
                // name is made by the interpreter between two uses of the site, which still has to
                // find its variable. With two names and the argument a the value goes a, a0, a01.
                rt.expression(QStringLiteral("NOVA%1 := %1").arg(k));
                ctx.set(siteX, ctx.b(s("+"), ctx.v(siteX), ZuvValue(QString::number(k))));
            }
            out += ctx.r(siteX).text();
            ctx.set(siteN, ZuvValue(s("n")));
            // The empty frame pushed first changes which frame is innermost but not what the name
            // means. Only the private declared in it hides the value, so the reads give a01, then
            // gore, then gore2 and, after the pop, a01 again.
            rt.context().pushFrame();
            out += QLatin1Char(' ') + ctx.r(siteX).text();
            rt.context().declarePrivate(s("VLASTITA"), ZuvValue(s("gore")));
            out += QLatin1Char(' ') + ctx.r(siteX).text();
            ctx.set(siteX, ZuvValue(s("gore2")));
            out += QLatin1Char(' ') + ctx.r(siteX).text();
            rt.context().popFrame();
            out += QLatin1Char(' ') + ctx.r(siteX).text();
            out += QLatin1Char(' ') + inner().text();
            out += QLatin1Char(' ') + ctx.r(siteX).text();
            ctx.set(siteX, ctx.b(s("+"), ctx.v(siteX), ctx.v(siteN)));
            out += QLatin1Char(' ') + ctx.v(siteX).text();
            return ZuvValue(out);
        });
    };
    const CallState before = state();
    rt.context().pushFrame();
    for (made = 0; made < 4; ++made) {
        // The digits appended by the loop in the body: nothing for 0 names, 012 for three.
        const std::string sum = [&] {
            std::string digits;
            for (int k = 0; k < made; ++k)
                digits += std::to_string(k);
            return digits;
        }();
        // Two calls for each number of names: the first after a call that made a different number,
        // the second after one that went the same way.
        for (const char* a : {"a", "b"}) {
            EXPECT_EQ(show(program({ZuvValue(s(a))})), "C:ERR:Nepoznata promenljiva: VLASTITA " + std::string(a) + sum + " "
                          + a + sum + " gore gore2 " + a + sum + " unutra! " + a + sum + " " + a + sum + "n")
                << made << a;
        }
    }
    EXPECT_FALSE(rt.context().contains(siteX.upper));
    EXPECT_FALSE(rt.context().contains(siteN.upper));
    rt.context().popFrame();
    EXPECT_EQ(state(), before);
}

// A kept program's next call takes the entries and the lookups of its previous one again: every
// change between two calls that moves what a name means must reach the call after it (the values
// it reads, where its stores go, which of its entries a lookup sees), and the caller must find its
// own names as it left them.
TEST_F(NativeContextTest, AKeptProgramsNextCallSeesEveryChangeMadeBetweenTwoCalls)
{
    static const PdvSite siteA(QStringLiteral("A"));
    static const PdvSite siteB(QStringLiteral("B"));
    static const PdvSite siteC(QStringLiteral("C"));
    static const PdvSite siteD(QStringLiteral("D"));
    static const PdvSite siteE(QStringLiteral("E"));
    static const PdvSite siteIzvan(QStringLiteral("IZVAN"));
    static const PdvSite siteNova(QStringLiteral("NOVA"));
    static const PdvSite siteDruga(QStringLiteral("DRUGA"));
    ZuvValue held;
    bool keepBlock = false;
    // Gives NIL a text of its own, so missing arguments can be seen in the result instead of
    // making the concatenation fail.
    auto text = [](const ZuvValue& value) { return value.isNil() ? s("NIL") : value.text(); };
    auto program = [&](const ZuvList& a) {
        return ctx.runCommand(QStringLiteral("IZMENE.CMD"), [&]() -> ZuvValue {
            ctx.declareParameters({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D"),
                                   QStringLiteral("E")},
                                  a);
            const ZuvFrame& own = *rt.context().frames().back();
            // Counts the visible entries right after the parameters are declared. It must be 5
            // however many arguments were passed; NOVA and DRUGA from the call before would make
            // it 7.
            qsizetype visible = 0;
            for (const auto& [name, value] : own.vars)
                visible += own.isHidden(&value) ? 0 : 1;
            QString out = QString::number(visible) + QLatin1Char(' ');
            out += QString::fromStdString(attempt([&] { return ctx.v(siteIzvan); })) + QLatin1Char(' ');
            // NOVA is A with E and DRUGA is NOVA with B. For the arguments a to e they are ae and
            // aeb, so a result shows at once if one of the names came from another call.
            ctx.set(siteNova, ZuvValue(text(ctx.v(siteA)) + text(ctx.v(siteE))));
            ctx.set(siteDruga, ZuvValue(text(ctx.v(siteNova)) + text(ctx.v(siteB))));
            for (const PdvSite* site : {&siteC, &siteD})
                out += text(ctx.v(*site));
            if (keepBlock)
                held = ctx.block({}, [&](ZuvRuntime&) { return ctx.v(siteDruga); });
            return ZuvValue(out + QLatin1Char(' ') + text(ctx.v(siteDruga)));
        });
    };
    const ZuvList five{ZuvValue(s("a")), ZuvValue(s("b")), ZuvValue(s("c")), ZuvValue(s("d")), ZuvValue(s("e"))};
    struct Case
    {
        const char* name;
        std::function<void()> between; // run between the second call and the third
        ZuvList arguments;             // of the third call
        std::string expected;          // the third call's result
        std::function<std::string()> callerSees; // what the caller finds after the third call
        std::string callerExpected;
    };
    auto callerNova = [&] { return attempt([&] { return rt.context().get(s("NOVA")); }); };
    const std::string unknownNova = "ERR:Nepoznata promenljiva: NOVA";
    // With two arguments the last three parameters are NIL, which gives xNILy; a sixth argument
    // has no parameter and is left out. A public or a caller's private with a name the program
    // makes takes the store, so the caller then finds ae or aeb. A caller's private with the name
    // of a parameter is only hidden during the call and keeps moja.
    const std::vector<Case> cases = {
        {"nothing changed", [] {}, five, "C:5 C:spolja cd aeb", callerNova, unknownNova},
        {"the caller's value of a read name", [&] { rt.context().put(s("IZVAN"), ZuvValue(s("drugo"))); }, five,
         "C:5 C:drugo cd aeb", callerNova, unknownNova},
        {"a read name shadowed by a frame pushed between",
         [&] {
             rt.context().pushFrame();
             rt.context().declarePrivate(s("IZVAN"), ZuvValue(s("gore")));
         },
         five, "C:5 C:gore cd aeb", callerNova, unknownNova},
        {"a public of a name the program makes", [&] { rt.context().setPublic(s("NOVA"), ZuvValue(s("javna"))); },
         five, "C:5 C:spolja cd aeb", callerNova, "C:ae"},
        {"a caller's private of a parameter's name", [&] { rt.context().declarePrivate(s("A"), ZuvValue(s("moja"))); },
         five, "C:5 C:spolja cd aeb",
         [&] { return attempt([&] { return rt.context().get(s("A")); }); }, "C:moja"},
        {"a caller's private of a name the program makes",
         [&] { rt.context().declarePrivate(s("DRUGA"), ZuvValue(s("moja"))); }, five, "C:5 C:spolja cd aeb",
         [&] { return attempt([&] { return rt.context().get(s("DRUGA")); }); }, "C:aeb"},
        {"the read name gone", [&] { rt.context().removePublic(s("IZVAN")); }, five,
         "C:5 ERR:Nepoznata promenljiva: IZVAN cd aeb", callerNova, unknownNova},
        {"fewer arguments", [] {}, {ZuvValue(s("x")), ZuvValue(s("y"))}, "C:5 C:spolja NILNIL xNILy", callerNova,
         unknownNova},
        {"more arguments", [] {}, {five[0], five[1], five[2], five[3], five[4], ZuvValue(s("f"))},
         "C:5 C:spolja cd aeb", callerNova, unknownNova},
        {"a block holding the previous call's frame", [&] { keepBlock = false; }, five, "C:5 C:spolja cd aeb",
         [&] { return show(rt.evalBlock(held, {})); }, "C:pqb"},
    };
    for (const Case& c : cases) {
        const CallState before = state();
        const bool heldFrame = std::string(c.name).starts_with("a block");
        rt.context().setPublic(s("IZVAN"), ZuvValue(s("spolja")));
        rt.context().pushFrame();
        // The depth with this frame counted. The loop at the end pops down to below it, and so
        // also removes a frame that the change between the calls pushed.
        const size_t depth = rt.context().frames().size();
        EXPECT_EQ(show(program(five)), "C:5 C:spolja cd aeb") << c.name;
        // Only the second call of the last case makes a block. The change after it turns this off
        // again, so the third call does not replace the block that still holds the frame with pqb.
        keepBlock = heldFrame;
        // The second call has its own first and last argument, p and q. A value that stayed from
        // it would show as pqb in the third call, which expects other texts.
        EXPECT_EQ(show(program({ZuvValue(s("p")), ZuvValue(s("b")), ZuvValue(s("c")), ZuvValue(s("d")),
                                ZuvValue(s("q"))})),
                  "C:5 C:spolja cd pqb")
            << c.name;
        c.between();
        EXPECT_EQ(show(program(c.arguments)), c.expected) << c.name;
        EXPECT_EQ(c.callerSees(), c.callerExpected) << c.name;
        // The call after it, with nothing changed, sees the same.
        EXPECT_EQ(show(program(c.arguments)), c.expected) << c.name << " (again)";
        // The parameters belong to the frame of the program, and none of them may turn up in the
        // frame of its caller.
        EXPECT_FALSE(rt.context().frames().back()->vars.contains(s("E"))) << c.name;
        while (rt.context().frames().size() >= depth)
            rt.context().popFrame();
        // Publics do not go with a frame, so those made here have to be removed by hand before the
        // next case, as does the block, which would otherwise keep the frame of its call alive.
        rt.context().removePublic(s("NOVA"));
        rt.context().removePublic(s("IZVAN"));
        held = ZuvValue();
        EXPECT_EQ(state(), before) << c.name;
    }
}
