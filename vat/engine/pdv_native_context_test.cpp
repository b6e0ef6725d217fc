#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_native_expressions.h"

#include "legacy/interpreter/zuv_execution_control.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_test_util.h"
#include "vat/engine/pdv_test_util.h"

#include <gtest/gtest.h>

#include <QDate>

#include <functional>

using namespace zuv;
using zuv::pdv_test::s;
using zuv::test::attempt;
using zuv::test::n;
using zuv::test::show;

namespace {

ZuvValue array(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

// A legacy object that remembers what was asked of it.
class RecordingObject : public ZuvObject
{
public:
    ZuvValue getProperty(const QString& name) override { return name == u"LSTOP" ? stop : ZuvValue(); }
    void setProperty(const QString& name, const ZuvValue& value) override
    {
        if (name == u"LSTOP")
            stop = value;
    }
    ZuvValue call(const QString& name, const ZuvList& arguments) override
    {
        calls.push_back(name + QLatin1Char('/') + QString::number(arguments.size()));
        return ZuvValue(name);
    }
    ZuvValue stop = false;
    QStringList calls;
};

struct NativeContextTest : ::testing::Test
{
    ZuvRuntime rt;
    PdvNativeContext ctx{rt};

    // The runtime's own call state, which a compiled program must leave as it found it.
    struct CallState
    {
        size_t stack;
        size_t frames;
        int compiled;
        bool operator==(const CallState&) const = default;
    };
    CallState state() const { return {rt.callStack.size(), rt.context().frames().size(), rt.compiledDepth}; }
};

} // namespace

TEST_F(NativeContextTest, IndexReadsAndWritesTheAddressedElementOnly)
{
    ZuvValue inner1 = array({1, 2, 3});
    ZuvValue inner2 = array({4, 5, 6});
    ZuvValue outer = array({inner1, inner2});
    PdvDestination place = ctx.index(outer, {2, 3});
    EXPECT_EQ(show(place.read()), "N:6");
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
    for (const auto& [read, expected] : failures)
        EXPECT_EQ(attempt(read), expected);
}

TEST_F(NativeContextTest, AssignAppliesCompoundOperatorsAndTracksDatesOnlyForPlainNamedStores)
{
    rt.context().setPublic(s("N"), 10);
    rt.dateVariables.insert(s("N"));
    EXPECT_EQ(show(ctx.assign(ctx.variable(s("N")), 5, u"+=")), "N:15");
    EXPECT_EQ(show(rt.context().get(s("N"))), "N:15");
    EXPECT_TRUE(rt.isDateVariable(s("N"))) << "a compound store leaves the tracking as it was";
    EXPECT_EQ(show(ctx.assign(ctx.variable(s("N")), 4, u"-=")), "N:11");

    ctx.assign(ctx.variable(s("D")), QDate(2025, 3, 31), u":=");
    EXPECT_TRUE(rt.isDateVariable(s("D")));
    ctx.assign(ctx.variable(s("D")), 1, u":=");
    EXPECT_FALSE(rt.isDateVariable(s("D")));

    const ZuvValue list = array({1});
    ctx.assign(ctx.index(list, {1}), QDate(2025, 1, 1), u":=");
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
    static const PdvSite b(QStringLiteral("B"));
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
        EXPECT_EQ(dates(), QString::fromLatin1(step.after)) << "after step " << n;
        ++n;
    }
}

TEST_F(NativeContextTest, StoresReachTheVariableVisibleAtEachStore)
{
    // Generated code names its places with literals, as here.
    const QString name = QStringLiteral("W");
    rt.context().setPublic(name, 1);
    const auto store = [&](int value) { ctx.assign(ctx.variable(name), value, u":="); };
    store(2);
    EXPECT_EQ(show(ctx.v(name)), "N:2");
    rt.context().pushFrame();
    rt.context().declarePrivate(name, 0);
    store(3);
    EXPECT_EQ(show(rt.context().get(name)), "N:3") << "the private hides the public";
    EXPECT_EQ(show(rt.context().publics().at(name)), "N:2");
    rt.context().popFrame();
    store(4);
    EXPECT_EQ(show(rt.context().get(name)), "N:4");
    rt.context().pushFrame();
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
    rt.context().setPublic(name.upper, 1);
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

    ctx.assign(ctx.variable(date), QDate(2025, 3, 31), u":=");
    EXPECT_TRUE(rt.isDateVariable(date.upper));
    ctx.assign(ctx.variable(date), 1, u"+=");
    EXPECT_TRUE(rt.isDateVariable(date.upper)) << "a compound store leaves the tracking as it was";
    ctx.assign(ctx.variable(date), 1, u":=");
    EXPECT_FALSE(rt.isDateVariable(date.upper));
    EXPECT_EQ(show(ctx.variable(date).read()), "N:1");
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
    const ZuvValue kept(s("drugi"));
    ctx.set(name, kept);
    EXPECT_EQ(show(kept), "C:drugi") << "a value that is not a temporary is copied";
    ctx.set(name, ctx.r(name));
    EXPECT_EQ(show(ctx.v(name)), "C:drugi") << "its own value stored again";
    ctx.set(date, ZuvValue(QDate(2025, 3, 31)));
    EXPECT_TRUE(rt.isDateVariable(date.upper));
    ctx.set(date, ZuvValue(kZuvEmptyDate));
    EXPECT_TRUE(rt.isDateVariable(date.upper));
    ctx.set(date, ZuvValue(1));
    EXPECT_FALSE(rt.isDateVariable(date.upper));
    EXPECT_EQ(show(ctx.variable(date).read()), "N:1");
    rt.context().popFrame();
    EXPECT_EQ(show(rt.context().get(name.upper)), "N:1");
    EXPECT_FALSE(rt.context().contains(date.upper)) << "a new name is private to the innermost frame";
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
        EXPECT_EQ(attempt([&] { return rt.expression(name); }), step.read) << step.what << ": the interpreter's read";
        ++number;
        EXPECT_EQ(show(ctx.assign(site, ZuvValue(number), u":=")), "N:" + std::to_string(number)) << step.what;
        EXPECT_EQ(show(rt.context().get(name)), step.variable) << step.what;
        EXPECT_EQ(publicValue(), step.publicOne) << step.what;
    }
    EXPECT_EQ(attempt([&] { return rt.expression(s("POLJA->W")); }), "C:polje") << "the field kept its value";
}

TEST_F(NativeContextTest, ANamesSharedSiteServesEveryRoutineThatNamesIt)
{
    const PdvSite& site = pdvSite(s("Zajed"));
    EXPECT_EQ(&pdvSite(s("Zajed")), &site) << "one site for the name as written";
    EXPECT_NE(&pdvSite(s("ZAJED")), &site) << "another writing names it in its own texts";
    EXPECT_EQ(site.name, s("Zajed"));
    EXPECT_EQ(site.upper, s("ZAJED"));
    EXPECT_EQ(pdvSite(s("ZAJED")).upper, site.upper);

    // Two routines over the one site: the first stores, the second reads, across changes of what
    // the name means between and inside them.
    const PdvSite& other = pdvSite(s("ZAJED"));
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
    const auto row = [](const std::shared_ptr<const ZuvRecordShape>& of, ZuvList values) {
        auto held = std::make_unique<ZuvValue[]>(values.size());
        for (size_t i = 0; i < values.size(); ++i)
            held[i] = values[i];
        return std::make_shared<ZuvRecordData>(of, std::move(held));
    };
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
        EXPECT_EQ(show(ctx.r(site)), expected);
        EXPECT_EQ(show(ctx.r(site, ctx.reads())), expected);
        rt.skip();
    }
}

TEST_F(NativeContextTest, OperatorsAndTruthAreTheRuntimes)
{
    EXPECT_EQ(show(ctx.b(s("+"), n("1.25"), n("2"))), "N:3.25");
    EXPECT_EQ(show(ctx.b(s("$"), s("B"), s("ABC"))), "L:true");
    EXPECT_EQ(attempt([&] { return ctx.b(s("?"), 1, 2); }), "ERR:Nepodržan operator ?");
    EXPECT_TRUE(ctx.t(s(" ")));
    EXPECT_FALSE(ctx.t(n("0.00")));
    EXPECT_FALSE(ctx.t(ZuvEmptyDate{}));
}

TEST_F(NativeContextTest, FastCallsTheRegisteredHandlerDirectly)
{
    rt.unregisterFunction(s("LEN"));
    EXPECT_EQ(attempt([&] { return ctx.fast(s("LEN"), {s("abc")}); }), "ERR:Nedostaje PDV funkcija LEN");
    int calls = 0;
    rt.registerFunction(s("LEN"), [&calls](ZuvRuntime&, const ZuvArgs& a) {
        ++calls;
        return zuvInt(a.text(0).size());
    });
    EXPECT_EQ(show(ctx.fast(s("LEN"), {s("abc")})), "N:3");
    EXPECT_EQ(calls, 1);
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
    rt.registerFunction(s("LEN"), [](ZuvRuntime&, const ZuvArgs&) { return zuvInt(7); });
    EXPECT_EQ(show(ctx.fast(length, {s("abc")})), "N:7");
    int calls = 0;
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
    EXPECT_EQ(calls, 2);
}

TEST_F(NativeContextTest, StatementMarksCountStepsAndNoteTheLine)
{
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
    auto p1 = [&] {
        return ctx.runCommand(s("P1.CMD"), [&]() -> ZuvValue {
            ctx.line(12);
            throw ZuvError(s("X"));
        });
    };
    EXPECT_EQ(attempt(p1), "ERR:P1.CMD:12: X");
    EXPECT_EQ(state(), before);
    EXPECT_EQ(attempt([&] {
                  return ctx.runCommand(s("P0.CMD"), [&] {
                      ctx.line(40);
                      return p1();
                  });
              }),
              "ERR:P0.CMD:40: P1.CMD:12: X");
    EXPECT_EQ(state(), before);
}

TEST_F(NativeContextTest, CompiledCommandKeepsItsOwnFrameAndPassesCancellationUnchanged)
{
    const CallState before = state();
    rt.context().setPublic(s("JAVNA"), 1);
    const ZuvValue result = ctx.runCommand(s("P.CMD"), [&] {
        EXPECT_EQ(rt.callStack.back().file, s("P.CMD"));
        EXPECT_EQ(rt.compiledDepth, 1);
        rt.context().frames().back()->entry(s("ARG")) = ZuvValue(7);
        ctx.assign(ctx.variable(s("NOVA")), 2, u":=");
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
        return ZuvValue(s(attempt([&] { return ctx.runCommand(s("Q.CMD"), [] { return ZuvValue(1); }); })
                              .c_str()));
    });
    EXPECT_EQ(show(inner), "C:ERR:Previše ugnježdenih CMD poziva");
    EXPECT_EQ(rt.compiledDepth, 0);

    // Sixteen compiled ones nest; a seventeenth is refused.
    rt.runDepth = 0;
    std::function<ZuvValue(int)> nest = [&](int depth) -> ZuvValue {
        return ctx.runCommand(s("N.CMD"), [&, depth] { return depth == 17 ? ZuvValue(depth) : nest(depth + 1); });
    };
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
        change();
        EXPECT_EQ(read(), expected);
        EXPECT_EQ(read(), expected) << "read again";
    }
    // Another record in its place, then the selected area's records under no current row.
    rt.setCurrentRow(zuv::test::row({{"KONTO", s("drugi")}}));
    EXPECT_EQ(read(), "C:drugi N:0");
    rt.setCurrentRow({});
    rt.openArea(s("GLK"), {zuv::test::row({{"IZNOS", 1}, {"KONTO", s("5000")}}), zuv::test::row({{"IZNOS", 2}})});
    rt.select(s("GLK"));
    EXPECT_EQ(read(), "C:5000 N:1");
    rt.skip();
    EXPECT_EQ(read(), "C:promenljiva N:2");
    rt.area().currentRecord()->set(s("KONTO"), s("novo"));
    EXPECT_EQ(read(), "C:novo N:2");
}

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
        EXPECT_TRUE(block.body.empty() && block.source.isEmpty() && block.spareFrames.empty() && !block.spareParameters);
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
    const ZuvValue none;
    const struct
    {
        const char* what;
        ZuvValue konto; // NIL: no variable KONTO
        ZuvValue items;
        const char* position;
        bool blockRuns;
    } cases[] = {
        {"the first that heads it", s("4350"), array({s("43"), s("4350"), s("4")}), "N:1", false},
        {"the whole text", s("4350"), array({s("5"), s("4351"), s("4350")}), "N:3", false},
        {"longer or other", s("4350"), array({s("43501"), s("4351"), s("3")}), "N:0", false},
        {"an empty element", s("4350"), array({s("5"), s("")}), "N:2", false},
        {"an empty text", ZuvValue(QString()), array({s("4"), s("")}), "N:2", false},
        {"code units", ZuvValue(QString::fromUtf8("Šab")), array({s("S"), s("š"), ZuvValue(QString::fromUtf8("Ša"))}), "N:3", false},
        {"empty array", s("4350"), array({}), "N:0", false},
        {"a number element", s("4350"), array({s("5"), ZuvValue(43)}), nullptr, true},
        {"KONTO a number", ZuvValue(4350), array({s("43")}), nullptr, true},
        {"no KONTO", none, array({s("43")}), nullptr, true},
        {"no array", s("4350"), ZuvValue(5), nullptr, false},
    };
    for (const auto& c : cases) {
        std::string outcome[2];
        int blockRuns[2] = {0, 0};
        for (int prefix = 0; prefix < 2; ++prefix) {
            rt.context().pushFrame();
            if (!c.konto.isNil())
                rt.context().declarePrivate(s("KONTO"), c.konto);
            runs = 0;
            outcome[prefix] = attempt([&] {
                return prefix ? ctx.prefixScan(c.items, konto, x, parameters, startsWith) : ctx.scan(c.items, parameters, startsWith);
            });
            blockRuns[prefix] = runs;
            rt.context().popFrame();
        }
        EXPECT_EQ(outcome[1], outcome[0]) << c.what;
        if (c.position)
            EXPECT_EQ(outcome[1], c.position) << c.what;
        EXPECT_EQ(blockRuns[1] > 0, c.blockRuns) << c.what;
    }

    const ZuvValue accounts = array({s("5"), s("4350")});
    const auto both = [&] {
        rt.context().pushFrame();
        rt.context().declarePrivate(s("KONTO"), s("4350"));
        runs = 0;
        std::string found = attempt([&] { return ctx.prefixScan(accounts, konto, x, parameters, startsWith); });
        found += " runs " + std::to_string(runs);
        found += " / " + attempt([&] { return ctx.scan(accounts, parameters, startsWith); });
        rt.context().popFrame();
        return found;
    };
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

TEST_F(NativeContextTest, ObjectsAnswerMethodsAndLstopOthersAreRefused)
{
    auto object = std::make_shared<RecordingObject>();
    const ZuvValue target{std::shared_ptr<ZuvObject>(object)};
    EXPECT_EQ(show(ctx.method(target, s("SAY"), {s("red 1")})), "C:SAY");
    ctx.method(target, s("DESTROY"), {});
    EXPECT_EQ(object->calls, QStringList({s("SAY/1"), s("DESTROY/0")}));
    PdvDestination stop = ctx.property(target);
    EXPECT_EQ(show(stop.read()), "L:false");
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
    while (!ctx.yieldNow())
        ASSERT_LT(waited.elapsed(), 5000);
    EXPECT_GT(waited.elapsed(), PdvNativeContext::kSliceMs - 1);
    ctx.yieldFrame();
    EXPECT_FALSE(ctx.yieldNow());
}

TEST_F(NativeContextTest, ProgramsDeclaringTheirParametersKeepTheirFrameAndTheCallersLookups)
{
    const CallState before = state();
    rt.context().pushFrame();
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
            for (const auto& [name, value] : own.vars) {
                if (!own.isHidden(&value))
                    names << name;
            }
            names.sort();
            namesAtStart.push_back(names);
            const ZuvValue seen = ctx.v(siteIzvan);
            ctx.assign(ctx.variable(QStringLiteral("NOVA")), ctx.b(s("+"), ctx.v(siteA), ctx.v(siteB)), u":=");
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
    EXPECT_EQ(bodyVersions[1], bodyVersions[0]);
    // The NOVA of the previous call is not there when the next one starts.
    EXPECT_EQ(namesAtStart[1], (QStringList{s("A"), s("B")}));
    EXPECT_FALSE(rt.context().contains(s("NOVA")));

    // A missing argument is NIL; a code block made in a call keeps that call's frame.
    EXPECT_EQ(attempt([&] { return program({ZuvValue(s("k")), ZuvValue(s("l")), ZuvValue(true)}); }), "C:pozivaocakl");
    EXPECT_EQ(show(program({ZuvValue(s("m")), ZuvValue(s("n"))})), "C:pozivaocamn");
    EXPECT_EQ(show(rt.evalBlock(kept, {})), "C:k");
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
            const size_t entries = rt.context().frames().back()->vars.size();
            ctx.declareParameters({QStringLiteral("A")}, a);
            seen.push_back({entries, rt.context().version()});
            ctx.assign(ctx.variable(QStringLiteral("POMOCNA")), ctx.v(siteA), u":=");
            return ctx.v(siteA);
        });
    };
    const CallState before = state();
    rt.context().pushFrame();
    rt.stepHook = [](const QString&, int, const QString&, ZuvRuntime& r) { r.throwIfCancelled(); };
    for (const char* value : {"a", "b", "c"})
        EXPECT_EQ(show(program({ZuvValue(s(value))})), std::string("C:") + value);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].entriesAtStart, 0u);
    EXPECT_EQ(seen[1].entriesAtStart, 2u); // A and POMOCNA, emptied and hidden
    EXPECT_EQ(seen[2].bodyVersion, seen[1].bodyVersion);

    seen.clear();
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
            now.before = attempt([&] { return ctx.v(siteX); });
            ctx.assign(siteX, ctx.v(siteA), u":=");
            now.afterX = rt.context().version();
            ctx.assign(siteY, ctx.b(s("+"), ctx.v(siteX), ctx.v(siteA)), u":=");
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
            now.macroBefore = attempt([&] { return rt.expression(s("PRVA")); });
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
    EXPECT_EQ(show(program({ZuvValue(s("e"))})), "C:ee");
    EXPECT_EQ(show(program({ZuvValue(s("f"))})), "C:ff");
    EXPECT_FALSE(rt.context().contains(s("PRVA")));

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
            QString out = QString::fromStdString(attempt([&] { return ctx.v(siteX); })) + QLatin1Char(' ');
            ctx.set(siteX, ctx.v(siteA));
            for (int k = 0; k < made; ++k) {
                rt.expression(QStringLiteral("NOVA%1 := %1").arg(k));
                ctx.set(siteX, ctx.b(s("+"), ctx.v(siteX), ZuvValue(QString::number(k))));
            }
            out += ctx.r(siteX).text();
            ctx.set(siteN, ZuvValue(s("n")));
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
        const std::string sum = [&] {
            std::string digits;
            for (int k = 0; k < made; ++k)
                digits += std::to_string(k);
            return digits;
        }();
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
