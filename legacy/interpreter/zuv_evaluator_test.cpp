#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace zuv;
using namespace zuv::test;

namespace {

class ZuvEvaluatorTest : public ::testing::TestWithParam<ExprCase>
{};

TEST_P(ZuvEvaluatorTest, Evaluates)
{
    ZuvRuntime rt({}, {{QStringLiteral("A3"), ZuvValue(zuvNewArray({n("1"), n("2"), n("3")}))},
                       {QStringLiteral("NESTED"), ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({n("10"), n("20")}))}))},
                       {QStringLiteral("X"), n("5")},
                       {QStringLiteral("CALIAS"), ZuvValue(u"ART")}});
    rt.openArea(QStringLiteral("ART"), {row({{"NAZIV", ZuvValue(u"Šraf")}})}, row({{"NAZIV", ZuvValue(u"")}}));
    rt.openArea(QStringLiteral("CALIAS"), {row({{"NAZIV", ZuvValue(u"other")}})});
    EXPECT_EQ(eval(rt, GetParam().text), GetParam().expected) << GetParam().text;
}

const ExprCase kCases[] = {
    {"1 + 2 * 3", "N:7"},
    {"0.1 + 0.2 == 0.3", "L:true"},
    {"IIF(.T., 1, UNDEFINED_NAME)", "N:1"},
    {"IIF(.T., 1)", "ERR:IF očekuje 3 argumenta"},
    {"IF(.F., 1, 2)", "N:2"},
    {"TYPE('UNDEFINED_NAME')", "C:U"},
    {"TYPE('1 +')", "ERR:Neočekivan token: null"},
    {"TYPE('{1}')", "C:A"},
    {".F. .AND. NOSUCH()", "L:false"},
    {".T. .OR. NOSUCH()", "L:true"},
    {"A3[0]", "ERR:Indeks niza van opsega"},
    {"A3[4]", "ERR:Indeks niza van opsega"},
    {"X[1]", "ERR:Indeks niza van opsega"},
    {"A3[1.5]", "ERR:Očekivan ceo broj"},
    {"NESTED[1, 2]", "N:20"},
    {"A3[2] := 9", "N:9"},
    {"&'x'", "N:5"},
    {"&5", "ERR:Makro mora biti tekst"},
    {"(&'y') := 1", "N:1"},
    {"&cAlias->NAZIV", "C:Šraf"},
    {"cAlias->NAZIV", "C:other"},
    {"ART->MISSING", "ERR:Nedostaje polje ART->MISSING"},
    {"NOALIAS->X", "ERR:Radna oblast nije otvorena: NOALIAS"},
    {"UNKNOWN", "ERR:Nepoznata promenljiva: UNKNOWN"},
    {"NAZIV", "C:Šraf"},
    {"x++", "N:5"},
    {"++x", "N:6"},
    {"x += 2", "N:7"},
    {"-x", "N:-5"},
    {"!.T.", "L:false"},
    {".NOT. 0", "L:true"},
    {"(1, 2)", "N:2"},
    {"{1, 'a'}", "A:[1, a]"},
    {"Eval({|a, b| a + b}, 2, 3)", "N:5"},
    {"Eval({|a| a}, )", "U:null"},
    {"Eval(5)", "ERR:Eval: očekivan blok koda\nSintaksa: Eval(bBlok, [xParametar1, ...])"},
    {"1 := 2", "ERR:Dodela zahteva promenljivu, svojstvo ili niz"},
    {"NOSUCH(1)", "ERR:Nepodržana funkcija: NOSUCH"},
    {"o:name", "ERR:Nepoznata promenljiva: O"},
    {"x:name", "ERR:Nepodržan objekat"},
    {"x:run(NOSUCH())", "ERR:Nepodržan objekat"},
    {"5 % 0", "ERR:Deljenje nulom"},
    {"5 / 0", "ERR:Deljenje nulom"},
    // X *= e, X /= e and X %= e store X's value and e's by the operator, the whole right side first.
    {"(X *= 2 + 1, X)", "N:15"},
    {"(X /= 2, X)", "N:2.5"},
    {"(X %= 3, X)", "N:2"},
    {"X *= 0.5", "N:2.5"},
    {"A3[2] *= 4", "N:8"},
    {"(A3[3] /= 4, A3[3])", "N:0.75"},
    {"X /= 0", "ERR:Deljenje nulom"},
    {"X %= 0", "ERR:Deljenje nulom"},
    {"NOSUCH *= 2", "ERR:Nepoznata promenljiva: NOSUCH"},
    {"CALIAS *= 2", "ERR:Očekivan broj, dobijeno ART"},
    {"A3[4] *= 2", "ERR:Indeks niza van opsega"},
};

INSTANTIATE_TEST_SUITE_P(Expressions, ZuvEvaluatorTest, ::testing::ValuesIn(kCases));

// TYPE gives "U" for a name that does not exist, decided by the failure's kind: a failure that only
// says those words, or an unknown name deeper in a program that already has its place, goes on.
TEST(ZuvEvaluatorTest, TypeTakesAnUnknownNameByItsKind)
{
    const struct
    {
        const char* what;
        ZuvError failure;
        const char* expected;
    } cases[] = {
        {"an unknown name", ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: X")), "C:U"},
        {"the words alone", ZuvError(QStringLiteral("Nepoznata promenljiva: X")), "ERR:Nepoznata promenljiva: X"},
        {"an unknown name with its place", ZuvError::unknownName(QStringLiteral("Nepoznata promenljiva: X")).withPlace(QStringLiteral("P.CMD:3: ")),
         "ERR:P.CMD:3: Nepoznata promenljiva: X"},
    };
    for (const auto& c : cases) {
        ZuvRuntime rt;
        const ZuvError failure = c.failure;
        rt.registerFunction(QStringLiteral("FAILIT"), [failure](ZuvRuntime&, const ZuvArgs&) -> ZuvValue { throw failure; });
        EXPECT_EQ(eval(rt, "TYPE('FAILIT()')"), c.expected) << c.what;
    }
}

TEST(ZuvEvaluatorTest, DateAssignmentsAreTrackedForReferences)
{
    ZuvRuntime rt;
    rt.expression(QStringLiteral("d := CTOD_TEST := 1"));
    rt.registerFunction(QStringLiteral("TODAY"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(QDate(2024, 5, 1)); });
    rt.expression(QStringLiteral("x := TODAY()"));
    EXPECT_TRUE(rt.dateVariables.contains(QStringLiteral("X")));
    ZuvValue ref = rt.expression(QStringLiteral("@x"));
    ASSERT_TRUE(ref.isReference());
    EXPECT_EQ(ref.reference()->typeHint, QStringLiteral("date"));
    ref.reference()->setter(n("3"));
    EXPECT_EQ(eval(rt, "x"), "N:3");
    rt.expression(QStringLiteral("x := 1"));
    EXPECT_FALSE(rt.dateVariables.contains(QStringLiteral("X")));
}

// A copy of the set stays shared while assignments leave its names as they are: whoever keeps
// one sees a change at once by its data no longer being shared.
TEST(ZuvEvaluatorTest, AssignmentsThatKeepTheDateVariablesLeaveTheSetShared)
{
    ZuvRuntime rt;
    rt.registerFunction(QStringLiteral("TODAY"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(QDate(2024, 5, 1)); });
    rt.expression(QStringLiteral("d := TODAY()"));
    const QSet<QString> kept = rt.dateVariables;
    for (const char* text : {"d := TODAY()", "n := 1", "n += 2", "t := 'a'", "t := t + 'b' + 'c'", "(n := 3, d := TODAY())"}) {
        rt.expression(QString::fromLatin1(text));
        EXPECT_FALSE(rt.dateVariables.isDetached()) << text;
    }
    rt.expression(QStringLiteral("d := 1"));
    EXPECT_TRUE(rt.dateVariables.isEmpty());
    EXPECT_EQ(kept, QSet<QString>{QStringLiteral("D")});
}

TEST(ZuvEvaluatorTest, RemovedPublicIsUnknownEvenWhereALookupWasCached)
{
    ZuvRuntime rt;
    rt.context().setPublic(QStringLiteral("I_DATUM"), n("7"));
    EXPECT_EQ(eval(rt, "I_DATUM + 1"), "N:8");
    EXPECT_TRUE(rt.context().removePublic(QStringLiteral("I_DATUM")));
    EXPECT_FALSE(rt.context().removePublic(QStringLiteral("I_DATUM")));
    EXPECT_EQ(eval(rt, "I_DATUM + 1"), "ERR:Nepoznata promenljiva: I_DATUM");
}

// A procedure's kept frame waits with its entries hidden: an assignment makes the name again in
// its hidden entry (the same place, the others still hidden), unless the name is visible further
// out; a name the frame never had gets a new entry.
TEST(ZuvEvaluatorTest, AssignmentTakesAKeptFramesHiddenEntryOnlyWhereNothingElseIsVisible)
{
    ZuvRuntime rt;
    ZuvContext& c = rt.context();
    c.pushFrame();
    for (const char* name : {"PRVA", "DRUGA", "TRECA"})
        c.declarePrivate(QString::fromLatin1(name), n("1"));
    const ZuvValue* prva = &c.frames().back()->vars.at(QStringLiteral("PRVA"));
    ZuvFramePtr kept = c.popFrameKept();
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->hidden.size(), 3u);
    c.setPublic(QStringLiteral("DRUGA"), n("7")); // a caller's name of the same text
    c.pushFrame(kept);
    EXPECT_EQ(eval(rt, "PRVA"), "ERR:Nepoznata promenljiva: PRVA");
    EXPECT_EQ(eval(rt, "PRVA := 2"), "N:2");
    EXPECT_EQ(c.find(QStringLiteral("PRVA")), prva);
    EXPECT_FALSE(kept->isHidden(prva));
    EXPECT_EQ(eval(rt, "DRUGA := DRUGA + 1"), "N:8");
    EXPECT_TRUE(kept->isHidden(&kept->vars.at(QStringLiteral("DRUGA"))));
    EXPECT_EQ(eval(rt, "CETVRTA := PRVA"), "N:2");
    EXPECT_FALSE(kept->isHidden(&kept->vars.at(QStringLiteral("CETVRTA"))));
    EXPECT_EQ(kept->hidden.size(), 2u); // DRUGA and TRECA
    EXPECT_EQ(eval(rt, "TRECA"), "ERR:Nepoznata promenljiva: TRECA");
    c.popFrame();
    EXPECT_EQ(eval(rt, "DRUGA"), "N:8");
    EXPECT_EQ(eval(rt, "PRVA"), "ERR:Nepoznata promenljiva: PRVA");
}

// PRVA, DRUGA and TRECA of a frame popped for its procedure's next call and pushed again: every
// entry empty and hidden.
ZuvFramePtr pushKeptFrame(ZuvContext& c)
{
    c.pushFrame();
    for (const char* name : {"PRVA", "DRUGA", "TRECA"})
        c.declarePrivate(QString::fromLatin1(name), n("1"));
    ZuvFramePtr kept = c.popFrameKept();
    if (kept)
        c.pushFrame(kept);
    return kept;
}

ZuvContext::Place placeIn(const ZuvFramePtr& frame, const char* name)
{
    auto it = frame->vars.find(QString::fromLatin1(name));
    return ZuvContext::Place{frame.get(), &it->second, &it->first};
}

// A hidden entry taken again by its place: only while it is hidden in that frame and holds the
// name; where it was last found is looked at first, and a stale or outside hint only costs the
// search. A refused place leaves the value to the caller.
TEST(ZuvEvaluatorTest, RetakingAHiddenEntryByItsPlaceChecksTheFrameTheEntryAndTheName)
{
    ZuvRuntime rt;
    ZuvContext& c = rt.context();
    const ZuvFramePtr kept = pushKeptFrame(c);
    ASSERT_TRUE(kept);
    const auto placeOf = [&](const char* name) { return placeIn(kept, name); };
    const ZuvContext::Place prva = placeOf("PRVA");
    const ZuvContext::Place druga = placeOf("DRUGA");
    ZuvValue value = n("5");
    EXPECT_FALSE(c.retakeAt(*kept, QStringLiteral("DRUGA"), std::move(value), prva)) << "another name's entry";
    EXPECT_EQ(show(value), "N:5") << "a refused place leaves the value";
    size_t at = 99; // outside the hidden
    EXPECT_TRUE(c.retakeAt(*kept, QStringLiteral("PRVA"), std::move(value), prva, &at));
    EXPECT_EQ(show(*prva.slot), "N:5");
    EXPECT_EQ(eval(rt, "PRVA"), "N:5");
    ASSERT_LT(at, 3u);
    ZuvValue again = n("6");
    EXPECT_FALSE(c.retakeAt(*kept, QStringLiteral("PRVA"), std::move(again), prva, &at)) << "no longer hidden";
    EXPECT_EQ(show(again), "N:6");
    size_t stale = 0;
    while (stale < kept->hidden.size() && kept->hidden[stale] == druga.slot)
        ++stale;
    ASSERT_LT(stale, kept->hidden.size());
    EXPECT_TRUE(c.retakeAt(*kept, QStringLiteral("DRUGA"), std::move(again), druga, &stale));
    EXPECT_EQ(kept->hidden.size(), 1u);
    EXPECT_EQ(eval(rt, "DRUGA"), "N:6");
    EXPECT_EQ(eval(rt, "TRECA"), "ERR:Nepoznata promenljiva: TRECA");
    ZuvFrame other;
    EXPECT_FALSE(c.retakeAt(other, QStringLiteral("TRECA"), ZuvValue(), placeOf("TRECA"))) << "another frame";
    c.popFrame();
}

// Taking hidden entries quietly, then counting them together, leaves the names as retakeAt one at a
// time does: the same entries visible, the structure counted once an entry and a fresh version.
// A place not hidden exactly where it is asked for, of another name or frame, is refused unchanged.
TEST(ZuvEvaluatorTest, HiddenEntriesTakenQuietlyAreCountedAsRetakeAtCountsThem)
{
    ZuvRuntime rt;
    ZuvContext& c = rt.context();
    const ZuvFramePtr kept = pushKeptFrame(c);
    ASSERT_TRUE(kept);
    const auto hiddenAt = [&](const ZuvContext::Place& place) {
        return size_t(std::find(kept->hidden.begin(), kept->hidden.end(), place.slot) - kept->hidden.begin());
    };
    const ZuvContext::Place prva = placeIn(kept, "PRVA");
    const ZuvContext::Place druga = placeIn(kept, "DRUGA");
    ZuvFrame other;
    EXPECT_FALSE(c.retakeQuietly(*kept, QStringLiteral("DRUGA"), prva, hiddenAt(prva))) << "another name";
    EXPECT_FALSE(c.retakeQuietly(*kept, QStringLiteral("PRVA"), prva, hiddenAt(druga))) << "another entry's position";
    EXPECT_FALSE(c.retakeQuietly(*kept, QStringLiteral("PRVA"), prva, kept->hidden.size())) << "past the hidden";
    EXPECT_FALSE(c.retakeQuietly(other, QStringLiteral("PRVA"), prva, 0)) << "another frame";
    EXPECT_EQ(kept->hidden.size(), 3u);

    const std::uint64_t structure = c.structure();
    const std::uint64_t changes = c.changes();
    const std::uint64_t version = c.version();
    ZuvValue* first = c.retakeQuietly(*kept, QStringLiteral("PRVA"), prva, hiddenAt(prva));
    ASSERT_EQ(first, prva.slot);
    *first = n("1");
    ZuvValue* second = c.retakeQuietly(*kept, QStringLiteral("DRUGA"), druga, hiddenAt(druga));
    ASSERT_EQ(second, druga.slot);
    *second = n("2");
    EXPECT_EQ(c.version(), version) << "nothing counted before retook";
    c.retook(*kept, 2);
    EXPECT_EQ(c.structure(), structure + 2);
    EXPECT_EQ(c.changes(), changes) << "inside the frame's own scope";
    EXPECT_NE(c.version(), version);
    EXPECT_EQ(kept->hidden.size(), 1u);
    EXPECT_EQ(eval(rt, "PRVA + DRUGA"), "N:3");
    EXPECT_EQ(eval(rt, "TRECA"), "ERR:Nepoznata promenljiva: TRECA");
    c.retook(*kept, 0);
    EXPECT_EQ(c.structure(), structure + 2) << "none taken, nothing counted";
    c.popFrame();
}

// The short way of taking a hidden entry again refuses, changing nothing, every case but an empty
// entry of the name hidden exactly where it is asked for, in the innermost frame inside that frame's
// own scope; it counts the structure and leaves the version to its caller.
TEST(ZuvEvaluatorTest, RetakingAnInnermostHiddenEntryRefusesEveryOtherCase)
{
    ZuvRuntime rt;
    ZuvContext& c = rt.context();
    const ZuvFramePtr kept = pushKeptFrame(c);
    ASSERT_TRUE(kept);
    const auto placeOf = [&](const char* name) { return placeIn(kept, name); };
    const auto hiddenAt = [&](const ZuvContext::Place& place) {
        return size_t(std::find(kept->hidden.begin(), kept->hidden.end(), place.slot) - kept->hidden.begin());
    };
    const ZuvContext::Place prva = placeOf("PRVA");
    const ZuvContext::Place druga = placeOf("DRUGA");
    ZuvFrame other;
    const ZuvContext::Place elsewhere{&other, prva.slot, prva.key};
    struct Case
    {
        const char* what;
        std::function<bool()> retake;
    };
    const std::vector<Case> refused = {
        {"another entry's place among the hidden", [&] { return c.retakeInnermost(*kept, QStringLiteral("PRVA"), prva, hiddenAt(druga)); }},
        {"a place past the hidden", [&] { return c.retakeInnermost(*kept, QStringLiteral("PRVA"), prva, kept->hidden.size()); }},
        {"another name's entry", [&] { return c.retakeInnermost(*kept, QStringLiteral("DRUGA"), prva, hiddenAt(prva)); }},
        {"a place of another frame", [&] { return c.retakeInnermost(*kept, QStringLiteral("PRVA"), elsewhere, hiddenAt(prva)); }},
        {"a frame that is not the innermost",
         [&] {
             c.pushFrame();
             const bool taken = c.retakeInnermost(*kept, QStringLiteral("PRVA"), prva, hiddenAt(prva));
             c.popFrame();
             return taken;
         }},
        {"an entry that is not empty",
         [&] {
             *prva.slot = n("7");
             const bool taken = c.retakeInnermost(*kept, QStringLiteral("PRVA"), prva, hiddenAt(prva));
             *prva.slot = ZuvValue();
             return taken;
         }},
    };
    for (const Case& one : refused) {
        const std::uint64_t structure = c.structure();
        EXPECT_FALSE(one.retake()) << one.what;
        EXPECT_EQ(kept->hidden.size(), 3u) << one.what;
        EXPECT_TRUE(kept->isHidden(prva.slot)) << one.what;
        EXPECT_EQ(c.structure(), structure) << one.what;
    }
    const std::uint64_t structure = c.structure();
    const std::uint64_t version = c.version();
    EXPECT_TRUE(c.retakeInnermost(*kept, QStringLiteral("PRVA"), prva, hiddenAt(prva)));
    EXPECT_FALSE(kept->isHidden(prva.slot));
    EXPECT_EQ(kept->hidden.size(), 2u);
    EXPECT_EQ(c.structure(), structure + 1);
    EXPECT_EQ(c.version(), version) << "the caller makes its version current";
    c.resumeVersion(zuvNextVersion());
    EXPECT_EQ(eval(rt, "PRVA"), "U:null");
    EXPECT_EQ(eval(rt, "DRUGA"), "ERR:Nepoznata promenljiva: DRUGA");
    c.popFrame();
}

TEST(ZuvEvaluatorTest, ExpressionBudgetStopsTheMillionAndFirstNode)
{
    ZuvRuntime rt;
    rt.configureExecutionLimits(1000000, 10);
    rt.expression(QStringLiteral("1 + 2 + 3 + 4 + 5")); // 9 nodes
    EXPECT_EQ(eval(rt, "1 + 1"), "ERR:Prekoračen limit izraza");
    rt.executionControl = std::make_shared<ZuvExecutionControl>();
    EXPECT_EQ(eval(rt, "1 + 1"), "N:2");
}

TEST(ZuvEvaluatorTest, BlockKeepsVariablesOnlyWhenAsked)
{
    ZuvRuntime rt;
    ZuvValue block = rt.expression(QStringLiteral("{|a| b := a}"));
    rt.evalBlock(block, {n("1")});
    EXPECT_EQ(eval(rt, "b"), "ERR:Nepoznata promenljiva: B");
    rt.evalBlock(block, {n("2")}, true);
    EXPECT_EQ(eval(rt, "b"), "N:2");
    ZuvValue noParams = rt.expression(QStringLiteral("{|| c := 7}"));
    rt.evalBlock(noParams);
    EXPECT_EQ(eval(rt, "c"), "N:7");
}

TEST(ZuvEvaluatorTest, BlockSeesLaterChangesOfCapturedFrames)
{
    ZuvRuntime rt;
    rt.expression(QStringLiteral("v := 1"));
    ZuvValue block = rt.expression(QStringLiteral("{|| v}"));
    rt.expression(QStringLiteral("v := 2"));
    EXPECT_EQ(show(rt.evalBlock(block)), "N:2");
}

TEST(ZuvEvaluatorTest, CompiledExpressionRunsInsteadOfParsing)
{
    ZuvRuntime rt;
    int runs = 0;
    rt.registerCompiledExpression(QStringLiteral(" 1 +"), [&](ZuvRuntime&) {
        ++runs;
        return n("42");
    });
    EXPECT_EQ(eval(rt, "1 +  "), "N:42");
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(rt.compiledExpressionCount, 1);
}

TEST(ZuvEvaluatorTest, LiteralPairsAreRecognisedTheSameEveryTimeTheTextIsGiven)
{
    // A DBF_ADDREC in a loop hands the same text again and again: the values are evaluated anew
    // each time, and a list that is not all {literal, value} pairs stays refused.
    struct Case
    {
        const char* text;
        int pairs; // -1: not a list of literal pairs
    };
    const Case cases[] = {
        {"{{'A', X}, {'B', X * 2}}", 2},
        {"{{'A', X}, {X, 1}}", -1},
        {"{{'A', X}, {'B'}}", -1},
        {"{{'A', X}, 3}", -1},
        {"{}", -1},
        {"X", -1},
    };
    for (const Case& c : cases) {
        ZuvRuntime rt({}, {{QStringLiteral("X"), n("1")}});
        const QString text = QString::fromUtf8(c.text);
        for (int round = 1; round <= 2; ++round) {
            rt.expression(QStringLiteral("X := %1").arg(round));
            std::vector<ZuvValue> values;
            const ZuvNodePtr node = rt.literalPairs(text, values);
            ASSERT_EQ(node != nullptr, c.pairs >= 0) << c.text << " round " << round;
            if (!node) {
                EXPECT_TRUE(values.empty()) << c.text;
                continue;
            }
            ASSERT_EQ(values.size(), size_t(c.pairs)) << c.text;
            EXPECT_EQ(show(values[0]), "N:" + std::to_string(round)) << c.text;
            EXPECT_EQ(show(values[1]), "N:" + std::to_string(2 * round)) << c.text;
        }
    }
}

// Rows of a table read a field at a time, as a table file's are: the values are "<field><row>".
class FieldByFieldRows : public ZuvRowSource
{
public:
    explicit FieldByFieldRows(QStringList names) : m_names(std::move(names)) {}
    std::vector<std::pair<QString, ZuvValue>> read(std::int64_t index) override
    {
        std::vector<std::pair<QString, ZuvValue>> fields;
        for (int f = 0; f < m_names.size(); ++f)
            fields.emplace_back(m_names[f], readField(index, f));
        return fields;
    }
    bool hasField(QStringView key) const override { return fieldIndex(key) >= 0; }
    bool readsFieldByField() const override { return true; }
    int fieldIndex(QStringView key) const override { return int(m_names.indexOf(key)); }
    ZuvValue readField(std::int64_t index, int field) override
    {
        return ZuvValue(m_names[field] + QString::number(index + 1));
    }

private:
    QStringList m_names;
};

void openFieldByField(ZuvRuntime& rt, const QString& alias, const QStringList& names, size_t rows)
{
    rt.openArea(alias, {});
    ZuvArea& area = rt.area(ZuvValue(alias));
    area.rows.setSource(std::make_shared<FieldByFieldRows>(names));
    area.rows.appendUnmade(rows);
    area.recno = 1;
    area.bof = false;
    rt.select(ZuvValue(alias));
}

TEST(ZuvEvaluatorTest, FieldsOfRowsReadFieldByFieldAreFoundForEachTableTheNameMeets)
{
    // The same texts (and so the same parsed names) are read from one table, from another one
    // opened in its place with the fields in another order, and from two tables in turn.
    ZuvRuntime rt({}, {{QStringLiteral("A"), ZuvValue(u"variable A")}, {QStringLiteral("X"), n("7")}});
    const auto read = [&](const char* text) { return eval(rt, text); };

    openFieldByField(rt, QStringLiteral("T"), {QStringLiteral("A"), QStringLiteral("B")}, 3);
    EXPECT_EQ(read("A"), "C:A1"); // the field wins over the variable of its name
    EXPECT_EQ(read("B"), "C:B1");
    EXPECT_EQ(read("X"), "N:7"); // a name the table has no field of is the variable
    rt.skip();
    EXPECT_EQ(read("B"), "C:B2");
    EXPECT_EQ(read("A"), "C:A2");
    EXPECT_EQ(read("A"), "C:A2"); // read again on the row: the row made from the table

    rt.close(ZuvValue(u"T"));
    EXPECT_EQ(read("A"), "C:variable A");
    openFieldByField(rt, QStringLiteral("T"), {QStringLiteral("C"), QStringLiteral("X"), QStringLiteral("A")}, 2);
    EXPECT_EQ(read("A"), "C:A1");
    EXPECT_EQ(read("X"), "C:X1"); // now a field, hiding the variable
    EXPECT_EQ(read("B"), "ERR:Nepoznata promenljiva: B");

    openFieldByField(rt, QStringLiteral("U"), {QStringLiteral("B"), QStringLiteral("A")}, 2);
    for (int turn = 0; turn < 2; ++turn) {
        rt.select(ZuvValue(u"T"));
        EXPECT_EQ(read("A"), turn == 0 ? "C:A1" : "C:A2");
        EXPECT_EQ(read("C"), turn == 0 ? "C:C1" : "C:C2");
        rt.skip();
        rt.select(ZuvValue(u"U"));
        EXPECT_EQ(read("A"), turn == 0 ? "C:A1" : "C:A2");
        EXPECT_EQ(read("B"), turn == 0 ? "C:B1" : "C:B2");
        rt.skip();
    }
}

// A field of a waiting row that cannot be read fails where it is read, each time; the other fields
// read as before until the row is made, and the next row reads its own.
TEST(ZuvEvaluatorTest, AWaitingFieldThatCannotBeReadFailsEachTimeItIsRead)
{
    class FailingRows : public FieldByFieldRows
    {
    public:
        using FieldByFieldRows::FieldByFieldRows;
        ZuvValue readField(std::int64_t index, int field) override
        {
            if (field == fieldIndex(u"BAD"))
                throw ZuvError(QStringLiteral("DBF: neispravan broj"));
            return FieldByFieldRows::readField(index, field);
        }
    };
    ZuvRuntime rt;
    rt.openArea(QStringLiteral("T"), {});
    ZuvArea& area = rt.area(ZuvValue(u"T"));
    area.rows.setSource(std::make_shared<FailingRows>(QStringList{QStringLiteral("A"), QStringLiteral("BAD")}));
    area.rows.appendUnmade(2);
    area.recno = 1;
    area.bof = false;
    rt.select(ZuvValue(u"T"));
    EXPECT_EQ(eval(rt, "BAD"), "ERR:DBF: neispravan broj");
    EXPECT_EQ(eval(rt, "A"), "C:A1");
    EXPECT_EQ(eval(rt, "BAD"), "ERR:DBF: neispravan broj");
    EXPECT_EQ(eval(rt, "A"), "ERR:DBF: neispravan broj"); // read again: the row is made, bad field and all
    rt.skip();
    EXPECT_EQ(eval(rt, "A"), "C:A2");
}

TEST(ZuvEvaluatorTest, ExpressionCacheHoldsAtMost4096Texts)
{
    ZuvRuntime rt;
    for (int i = 0; i < 5000; ++i)
        rt.expression(QString::number(i));
    EXPECT_EQ(eval(rt, "4999"), "N:4999");
}

struct BinaryCase
{
    const char* left;
    const char* op;
    const char* right;
    const char* expected;
};

class ZuvBinaryTest : public ::testing::TestWithParam<BinaryCase>
{};

TEST_P(ZuvBinaryTest, Combines)
{
    ZuvRuntime rt({}, {{QStringLiteral("D1"), ZuvValue(QDate(2024, 10, 26))},
                       {QStringLiteral("D0"), ZuvValue(QDate(2024, 10, 23))},
                       {QStringLiteral("E"), ZuvValue(kZuvEmptyDate)}});
    const ZuvValue l = rt.expression(QString::fromUtf8(GetParam().left));
    const ZuvValue r = rt.expression(QString::fromUtf8(GetParam().right));
    EXPECT_EQ(attempt([&] { return ZuvRuntime::binary(QString::fromUtf8(GetParam().op), l, r); }), GetParam().expected)
        << GetParam().left << " " << GetParam().op << " " << GetParam().right;
}

const BinaryCase kBinary[] = {
    {"'ABC'", "=", "'AB'", "L:true"},
    {"'AB'", "=", "'ABC'", "L:false"},
    {"'AB '", "=", "'AB'", "L:true"},
    {"'AB'", "=", "'AB '", "L:false"},
    {"'ABC'", "=", "''", "L:true"},
    {"'ABC'", "==", "'AB'", "L:false"},
    {"'ABC'", "<>", "'AB'", "L:true"},
    {"'abc '", "-", "'de'", "C:abcde "},
    {"'a'", "+", "'b'", "C:ab"},
    {"'b'", "$", "'abc'", "L:true"},
    {"'B'", "$", "'abc'", "L:false"},
    {"1", "$", "'abc'", "TYPE"},
    {"D1", "+", "1", "D:2024-10-27"},
    {"D1", "-", "D0", "N:3"},
    {"D1", "+", "1.5", "ERR:Očekivan ceo broj"},
    {"E", "<", "D0", "L:true"},
    {"E", "<=", "E", "L:true"},
    {"E", ">=", "E", "L:true"},
    {"E", "==", "D0", "L:false"},
    {"E", "<", "1", "ERR:Očekivan broj, dobijeno   .  .    "},
    {"1", "<", "'2'", "ERR:Očekivan broj, dobijeno 2"},
    {"'1'", "<", "2", "TYPE"},
    {"'ABC'", "=", "5", "L:false"},
    {".T.", "=", ".T.", "L:true"},
    {"NIL", "==", "NIL", "L:true"},
    {"{1}", "==", "{1}", "L:false"},
    {"'ABC'", "<", "'ABD'", "L:true"},
    {"'AB'", "<", "'ABC'", "L:true"},
    {"'a'", "<", "'B'", "L:false"},
    {"'Č'", ">", "'Z'", "L:true"},
    {"5", "%", "0", "ERR:Deljenje nulom"},
    {"5", "/", "0", "ERR:Deljenje nulom"},
    {"2", "*", "1.50", "N:3"},
    {"D1", "-", "E", "ERR:Očekivan broj, dobijeno 2024-10-26 00:00:00.000"},
    {"E", "+", "1", "ERR:Očekivan broj, dobijeno   .  .    "},
    {"D1", "<", "1", "TYPE"},
    {"1", "^", "1", "ERR:Nepodržan operator ^"},
};

INSTANTIATE_TEST_SUITE_P(Operators, ZuvBinaryTest, ::testing::ValuesIn(kBinary));

// a $ b and AT(a, b) answer as a search of the whole text does, for every place the part may be,
// parts that begin again inside a near match, letters outside ASCII, and texts either side of the
// length past which the general search is taken.
TEST(ZuvEvaluatorTest, ContainsAndAtFindAPartWhereverItIs)
{
    const QString longText = QString(64, QLatin1Char('a')) + QStringLiteral("b");
    const QString texts[] = {QString(), QStringLiteral("a"), QStringLiteral("ab"), QStringLiteral("aab"),
                             QStringLiteral("aaab"), QStringLiteral("abcabd"), QStringLiteral("PDV20"),
                             QStringLiteral("ČĆŽ"), QStringLiteral("A B"), QString(63, QLatin1Char('a')) + QStringLiteral("b"),
                             longText, longText + QStringLiteral("c")};
    const QString parts[] = {QString(), QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("ab"),
                             QStringLiteral("aab"), QStringLiteral("abd"), QStringLiteral("abc"), QStringLiteral("ba"),
                             QStringLiteral("20"), QStringLiteral("Ž"), QStringLiteral("ĆŽ"), QStringLiteral(" "),
                             QStringLiteral("A"), QStringLiteral("aaab"), QString(64, QLatin1Char('a')) + QStringLiteral("b"),
                             longText + QStringLiteral("c")};
    for (const QString& text : texts) {
        for (const QString& part : parts) {
            ZuvRuntime rt({}, {{QStringLiteral("T"), ZuvValue(text)}, {QStringLiteral("P"), ZuvValue(part)}});
            ZuvHelpers(rt).registerAll();
            const std::string expected = text.contains(part) ? "L:true" : "L:false";
            EXPECT_EQ(eval(rt, "P $ T"), expected) << part.toStdString() << " in " << text.toStdString();
            const qsizetype at = part.isEmpty() ? 1 : text.indexOf(part) + 1;
            EXPECT_EQ(eval(rt, "AT(P, T)"), "N:" + std::to_string(at)) << part.toStdString() << " in " << text.toStdString();
        }
    }
}

} // namespace

struct CountedCase
{
    const char* program;
    const char* expected;
    std::int64_t expressions; // counted by the run, as a tree walk counts them
};

class ZuvCountedRunTest : public ::testing::TestWithParam<CountedCase>
{};

// Each program answers, fails and counts its evaluated nodes as a walk of its trees would: texts
// added together (literals and the last name of a chain read where they lie, a literal on the left
// of a call's result joined without being held), a call's literal and variable arguments, and
// operations on two calls' results.
TEST_P(ZuvCountedRunTest, AnswersAndCountsAsATreeWalk)
{
    ZuvRuntime rt;
    rt.openArea(QStringLiteral("A"), {row({{"NAZIV", ZuvValue(u"polje")}})});
    EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(GetParam().program)); }),
              GetParam().expected)
        << GetParam().program;
    EXPECT_EQ(rt.expressionCount, GetParam().expressions) << GetParam().program;
}

const CountedCase kAdditions[] = {
    {"s := 'a'\nt := 'b'\nRETURN s + 'x' + t", "C:axb", 9},
    {"s := 'ab'\ns := s + '-' + s\nRETURN s", "C:ab-ab", 9},
    {"s := 'a'\nFOR i := 1 TO 3\n  s := s + s\nNEXT\nRETURN s", "C:aaaaaaaa", 17},
    {"s := 'ab'\nt := s\ns := s + '.' + t + t\nRETURN s + '|' + t", "C:ab.abab|ab", 17},
    {"x := 'ab'\ny := 'q' + G() + x\nRETURN y + '|' + x\n\nFUNCTION G\nx := 'zz'\nRETURN '!'", "C:q!zz|zz", 16},
    {"x := 'ab'\ny := x + G() + '.'\nRETURN y + '|' + x\n\nFUNCTION G\nx := 'zz'\nRETURN '!'", "C:ab!.|zz", 16},
    {"x := 1\nRETURN 'a' + 'b' + x", "ERR:P.CMD:2: Očekivan broj, dobijeno ab", 7},
    {"x := 1\nRETURN 'a' + F() + x\n\nFUNCTION F\nRETURN 'b'", "ERR:P.CMD:2: Očekivan broj, dobijeno ab", 8},
    {"RETURN 'a' + 'b' + nosuch", "ERR:P.CMD:1: Nepoznata promenljiva: NOSUCH", 5},
    {"RETURN 'a' + F() + nosuch\n\nFUNCTION F\nRETURN 'b'", "ERR:P.CMD:1: Nepoznata promenljiva: NOSUCH", 6},
    {"x := 2\nRETURN x + 1 + x", "N:5", 7},
    // A first name or literal read where it lies while no part can change it.
    {"s := 'ab'\nt := 'cd'\nRETURN s + '-' + t + UPPER('!')", "C:ab-cd!", 12},
    {"s := ''\nt := ''\nx := s + t + ''\nRETURN VALTYPE(x) + x + '|'", "C:C|", 16},
    {"NAZIV := 'var'\nSELECT a\nRETURN NAZIV + '-' + 'x'", "C:polje-x", 7},
    {"RETURN 'ab' + F() + 'd' + F()\n\nFUNCTION F\nRETURN 'c'", "C:abcdc", 9},
    {"x := '' + F()\ny := '' + ''\nRETURN VALTYPE(x) + VALTYPE(y) + x + y + '|'\n\nFUNCTION F\nRETURN ''", "C:CC|", 20},
    {"RETURN 'x' + F(1) + '-' + F(2)\n\nFUNCTION F(n)\nRETURN IIF(n == 1, 'a', 'b')", "C:xa-b", 19},
    {"NAZIV := 'var'\nSELECT a\nRETURN 'x' + '-' + NAZIV", "C:x-polje", 7},
    {"NAZIV := 'var'\nSELECT a\ns := 'x'\ns := s + '-' + NAZIV\nRETURN s", "C:x-polje", 11},
    {"x := 7\ny := 0\nRETURN {x / 2, 1 / 3, x / y}", "ERR:P.CMD:3: Deljenje nulom", 14},
    {"x := 7\nRETURN {x / 2, 1 / 3 * 3, 'a' / 2}", "ERR:P.CMD:2: Očekivan broj, dobijeno a", 14},
    // Longer than one chain holds: the first sixteen additions joined, the rest a chain of its own.
    {"x := 'k'\nRETURN 'a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + 'j' + 'k' + 'l' + 'm' + 'n' + 'o' + 'p' + 'q' + 'r' + F() + x\n\nFUNCTION F\nRETURN '!'",
     "C:abcdefghijklmnopqr!k", 42},
    {"x := 1\nRETURN x + x + x + x + x + x + x + x + x + x + x + x + x + x + x + x + x + x",
     "N:18", 37},
    {"RETURN 'a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + 'j' + 'k' + 'l' + 'm' + 'n' + 'o' + 'p' + 'q' + 1",
     "ERR:P.CMD:1: Očekivan broj, dobijeno abcdefghijklmnopq", 35},
    {"s := 'x'\ns := s + 'a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + 'j' + 'k' + 'l' + 'm' + 'n' + 'o' + 'p' + 'q' + 'r'\nRETURN s",
     "C:xabcdefghijklmnopqr", 41},
    {"s := 'x'\nFOR i := 1 TO 2\n  s := s + STR(i, 1) + 'a' + 'b' + 'c' + 'd' + 'e' + 'f' + 'g' + 'h' + 'i' + 'j' + 'k' + 'l' + 'm' + 'n' + 'o' + 'p' + 'q'\nNEXT\nRETURN s",
     "C:x1abcdefghijklmnopq2abcdefghijklmnopq", 85},
    // Appends of parts that change no variable (names, the variable itself, kept constant calls).
    {"s := 'ab'\nFOR i := 1 TO 2\n  s := s + UPPER('x') + s\nNEXT\nRETURN s", "C:abXabXabXab", 19},
    {"s := 'ab'\nt := 'cd'\nFOR i := 1 TO 3\n  s := s + t + UPPER('k') + SPACE(1)\nNEXT\nRETURN LEN(s)", "N:14", 38},
    {"s := 'ab'\nt := 'cd'\nFOR i := 1 TO 3\n  s := s + t + LEN('abc') + CHR(13)\nNEXT\nRETURN s",
     "ERR:P.CMD:4: Očekivan broj, dobijeno abcd", 14},
    {"s := 'ab'\nFOR i := 1 TO 3\n  s := s + UPPER('q') + s + LEN('ab')\nNEXT\nRETURN s", "ERR:P.CMD:3: Očekivan broj, dobijeno abQab", 14},
    // Names and kept constant calls before parts that change nothing, read where they lie; not
    // before a part that may change them, nor the variable being appended to.
    {"x := 'ab'\ny := 'q' + x + G()\nRETURN y + '|' + x\n\nFUNCTION G\nx := 'zz'\nRETURN '!'", "C:qab!|zz", 16},
    {"x := 'k'\nRETURN 'a' + UPPER('a') + x + UPPER('b') + x + '.'", "C:aAkBk.", 15},
    {"s := 'ab'\nFOR i := 1 TO 2\n  s := s + s + '-'\nNEXT\nRETURN s", "C:abab-abab--", 17},
    {"s := 'x'\nt := 'y'\nFOR i := 1 TO 3\n  s := s + t + UPPER('c') + t + UPPER('d')\nNEXT\nRETURN LEN(s)", "N:13", 44},
    {"a := 'u'\nb := 'v'\nc := a + b + a + UPPER('w') + b\nRETURN c", "C:uvuWv", 16},
    {"x := 'ab'\nn := 1\nRETURN 'q' + x + n", "ERR:P.CMD:3: Očekivan broj, dobijeno qab", 9},
    // A part that is no text after texts held: those joined first, then added to it.
    {"RETURN 'a' + F() + N() + 'z'\n\nFUNCTION F\nRETURN 'b'\n\nFUNCTION N\nRETURN 1", "ERR:P.CMD:1: Očekivan broj, dobijeno ab", 8},
    {"RETURN 'a' + F() + STR(2, 1) + {1}\n\nFUNCTION F\nRETURN 'b'", "ERR:P.CMD:1: Očekivan broj, dobijeno ab2", 11},
    // Calls made in the chain's own frame (plain calls, STR's trimmed text, calls of another form,
    // a first part that is a call) and a first name that no part can change, text or not.
    {"n := 5\nt := 'a'\nRETURN LTRIM(STR(n)) + '-' + ALLTRIM(STR(n * 2)) + UPPER(t) + IIF(n > 1, 'x', 'y')", "C:5-10Ax", 24},
    {"s := 'abc'\nRETURN LEN(s) + 1 + LEN(s)", "N:7", 9},
    {"c := '1'\nr := '.234'\nd := '00'\nRETURN LTRIM(c + r + ',' + d) + '|' + c", "C:1.234,00|1", 18},
    {"s := ''\nt := 'ab'\nFOR i := 1 TO 2\n  s := s + t + UPPER('k') + SPACE(1)\nNEXT\nRETURN LEN(s)", "N:8", 28},
    {"RETURN nosuch + 'a' + 'b'", "ERR:P.CMD:1: Nepoznata promenljiva: NOSUCH", 3},
    {"n := 1\nRETURN n + 2 + LEN('ab')", "N:5", 8},
    {"t := 'x'\nn := 2\nRETURN n + t + 'a'", "ERR:P.CMD:3: Očekivan broj, dobijeno x", 8},
    {"RETURN F() + 'a' + F()\n\nFUNCTION F\nRETURN 'b'", "C:bab", 7},
    {"i := 7\nRETURN UPPER('artikal ' + LTRIM(STR(i))) + '|' + STR(i, 3)", "C:ARTIKAL 7|  7", 14},
    {"x := 'ab'\nRETURN x + G() + x\n\nFUNCTION G\nx := 'zz'\nRETURN '!'", "C:ab!zz", 10},
    // Parts of no units, and parts of every length after a first call's text, sized as one join.
    {"s := ''\nt := ''\nFOR i := 1 TO 2\n  s := s + t + E() + ''\nNEXT\nRETURN VALTYPE(s) + STR(LEN(s), 1) + '|' + s\n\nFUNCTION E\nRETURN ''",
     "C:C0|", 35},
    {"t := 'tttttttttttttttttttt'\nRETURN F() + '' + t + F() + SPACE(9) + E() + '.'\n\nFUNCTION F\nRETURN 'bcd'\n\nFUNCTION E\nRETURN ''",
     "C:bcdttttttttttttttttttttbcd         .", 19},
    // Parts of every form: a call of more arguments than a plain call takes, a call of another
    // form, a field, a bracketed addition, a literal that is no text, each in a chain and an append.
    {"RETURN 'a' + F(1, 2, 3, 4, 5, 6, 7, 8, 9) + IIF(.T., 'b', 'c') + A->NAZIV + ('d' + 'e') + 'z'\n\n"
     "FUNCTION F(a, b, c, d, e, f, g, h, i)\nRETURN STR(a + i, 2)",
     "C:a10bpoljedez", 29},
    {"s := 'x'\nFOR i := 1 TO 2\n  s := s + F(1, 2, 3, 4, 5, 6, 7, 8, i) + IIF(i > 1, 'b', 'c') + A->NAZIV + ('d' + s)\nNEXT\nRETURN s\n\n"
     "FUNCTION F(a, b, c, d, e, f, g, h, i)\nRETURN STR(a + i, 1)",
     "C:x2cpoljedx3bpoljedx2cpoljedx", 65},
    {"s := 'x'\nRETURN s + F(1, 2, 3, 4, 5, 6, 7, 8, 9) + 2\n\nFUNCTION F(a, b, c, d, e, f, g, h, i)\nRETURN 'q'",
     "ERR:P.CMD:2: Očekivan broj, dobijeno xq", 17},
    // Chains in trees parsed while the program runs: a macro's text, a block's body.
    {"t := 'b'\nm := \"'a' + t + '-' + t\"\nRETURN &m + '|' + &m", "C:ab-b|ab-b", 25},
    {"s := 'x'\nm := 's + \"a\" + s'\nFOR i := 1 TO 2\n  s := &m + '.'\nNEXT\nRETURN s", "C:xax.axax..", 27},
    {"b := {|x, y| x + y + x + '.'}\nRETURN EVAL(b, 'q', 'r') + EVAL(b, 'k', '') + '|'", "C:qrq.kk.|", 27},
    {"b := {|x| x + 1 + x}\nRETURN EVAL(b, 'q')",
     "ERR:P.CMD:2: Očekivan broj, dobijeno q\nSintaksa: Eval(bBlok, [xParametar1, ...])", 9},
    {"s := 'x'\nm := 's := s + \"-\" + \"z\"'\nFOR i := 1 TO 2\n  x := &m\nNEXT\nRETURN s + '|' + x", "C:x-z-z|x-z-z", 29},
};

INSTANTIATE_TEST_SUITE_P(Chains, ZuvCountedRunTest, ::testing::ValuesIn(kAdditions));

const CountedCase kArguments[] = {
    {"x := 'q'\nRETURN F(x, 2, 'w') + x\n\nFUNCTION F(a, b, c)\nRETURN a + c", "C:qwq", 11},
    {"RETURN F(1, nosuch)\n\nFUNCTION F(a, b)\nRETURN a", "ERR:P.CMD:1: Nepoznata promenljiva: NOSUCH", 3},
    {"RETURN F(nosuch, G())\n\nFUNCTION F(a, b)\nRETURN a\n\nFUNCTION G\nRETURN 1", "ERR:P.CMD:1: Nepoznata promenljiva: NOSUCH", 2},
    {"x := 1\nRETURN F(x, G(), x)\n\nFUNCTION F(a, b, c)\nRETURN {a, b, c}\n\nFUNCTION G\nx := 5\nRETURN 2", "A:[1, 2, 5]", 13},
    {"NAZIV := 'var'\nSELECT a\nRETURN F(NAZIV, 'k')\n\nFUNCTION F(a, b)\nRETURN a + b", "C:poljek", 8},
    {"x := {1, 2}\nRETURN F(x, x, 3)[1]\n\nFUNCTION F(a, b, c)\nb[1] := c\nRETURN a", "N:3", 15},
    {"RETURN F(1, 2, 3, 4, 5, 6, 7, 8, 9, 'x')\n\nFUNCTION F(a, b, c, d, e, f, g, h, i, j)\nRETURN a + i + LEN(j)", "N:11", 17},
    // A built-in's argument failing after one made for the call.
    {"x := 'abc'\nRETURN PADR(UPPER(x), nosuch)", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 6},
    // STR's text without its blanks, also where the nesting runs out and where STR fails.
    {"RETURN F(1)\n\nFUNCTION F(n)\nRETURN LTRIM(STR(n)) + F(n + 1)", "ERR:P.CMD::F:4: Previše ugnježdenih CMD poziva", 122},
    {"x := 'k'\nRETURN ALLTRIM(STR(x))", "ERR:P.CMD:2: Očekivan broj, dobijeno k\nSintaksa: Str(nBroj, [nSirina], [nDecimale])", 5},
};

INSTANTIATE_TEST_SUITE_P(CallArguments, ZuvCountedRunTest, ::testing::ValuesIn(kArguments));

// Built-ins of one to four arguments: texts made for the call before and after lent names and
// literals, and an argument failing at each place, with the ones made before it ended.
const CountedCase kBuiltInArguments[] = {
    {"RETURN UPPER(nosuch)", "ERR:P.CMD:1: Nepoznata promenljiva: NOSUCH", 2},
    {"x := 'ab'\nRETURN UPPER(x + 'c') + LOWER(UPPER(x))", "C:ABCab", 10},
    {"x := 'ab'\nRETURN MAX(LEN(UPPER(x)), nosuch)", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 7},
    {"x := 'ab'\nRETURN MIN(nosuch, LEN(x))", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 4},
    {"x := 'ab'\nRETURN STR(LEN(x), LEN(x) + 2) + '|' + UPPER(x) + '|'", "C:   2|AB|", 16},
    {"x := 'abc'\nRETURN STR(LEN(UPPER(x)), 2, nosuch)", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 8},
    {"x := 'abc'\nRETURN STR(LEN(x), nosuch, LEN(UPPER(x)))", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 6},
    {"x := 'ab'\nRETURN STR(MAX(LEN(x), 1) * 1.5, LEN(x) + 4, MIN(LEN(UPPER(x)), 1))", "C:   3.0", 18},
    {"n := 2\nRETURN STR(n, IIF(n > 1, 3, 4), IIF(n > 1, 1, 0)) + STR(n, IIF(n > 1, n, 1))", "C:2.0 2", 22},
    {"RETURN STR('a', 2, 1)", "ERR:P.CMD:1: Očekivan broj, dobijeno a\nSintaksa: Str(nBroj, [nSirina], [nDecimale])", 4},
    {"x := 'ab'\nRETURN MAX(UPPER(x), LEN(x), 1, nosuch)", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 9},
};

INSTANTIATE_TEST_SUITE_P(BuiltInArguments, ZuvCountedRunTest, ::testing::ValuesIn(kBuiltInArguments));

const CountedCase kOwnOperands[] = {
    {"RETURN {F(2) * F(3), F(7) / F(2), F(7) % F(4), F(1) < F(2), F(2) == F(2), F(1) != F(2), F(1) = F(1), F(3) >= F(4),"
     " F(2) - F(5), F(2) + F(5), F(1) > F(0), F(2) <= F(2), F(1) <> F(1)}\n\nFUNCTION F(n)\nRETURN n",
     "A:[6, 3.5, 3, true, true, true, true, false, -3, 7, true, true, false]", 92},
    {"RETURN F(7) / F(0)\n\nFUNCTION F(n)\nRETURN n", "ERR:P.CMD:1: Deljenje nulom", 7},
    {"RETURN F(7) * G()\n\nFUNCTION F(n)\nRETURN n\n\nFUNCTION G\nRETURN 'x'", "ERR:P.CMD:1: Očekivan broj, dobijeno x", 6},
    {"RETURN G() + F(1)\n\nFUNCTION F(n)\nRETURN n\n\nFUNCTION G\nRETURN 'x'", "ERR:P.CMD:1: Očekivan broj, dobijeno x", 6},
    {"RETURN G() - G() + '|' + (G() $ G())\n\nFUNCTION G\nRETURN 'x '", "ERR:P.CMD:1: Očekivan broj, dobijeno xx  |", 13},
    // A name's number read before the call on the right changes it.
    {"n := 1\nRETURN {n + G(), n * G(), n - G(), n % G()}\n\nFUNCTION G\nn := n + 100\nRETURN 5", "A:[6, 505, 196, 1]", 35},
};

INSTANTIATE_TEST_SUITE_P(OwnOperands, ZuvCountedRunTest, ::testing::ValuesIn(kOwnOperands));

// A name operated on with an operation on names and literals: the name read where it lies, unless
// the operation on the right is not one of those (an assignment in it changes the name first).
const CountedCase kNameAndOperation[] = {
    {"t := 1.5\ni := 4\nRETURN t + i * 1.17", "N:6.18", 9},
    {"x := 2\nRETURN x * x - x / 4", "N:3.5", 9},
    {"n := 5\nRETURN n - n % 3 == 3", "L:true", 9},
    {"i := 3\nIF i < i * 2\n  RETURN 'da'\nENDIF\nRETURN 'ne'", "C:da", 8},
    {"a := 1\nRETURN a + (a := 10)", "N:11", 6},
    {"a := 1\nRETURN a + (a := 10) * 1", "N:11", 8},
    {"s := 'x'\nn := 2\nRETURN s + n * 3", "ERR:P.CMD:3: Očekivan broj, dobijeno x", 9},
    {"i := 1\nRETURN nosuch + i * 2", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 4},
};

INSTANTIATE_TEST_SUITE_P(NameAndOperation, ZuvCountedRunTest, ::testing::ValuesIn(kNameAndOperation));

// Conditions comparing a call's or an operation's value with a literal.
const CountedCase kConditions[] = {
    {"n := 0\nFOR i := 1 TO 6\n  IF i % 3 == 0\n    n := n + 1\n  ENDIF\nNEXT\nRETURN n", "N:2", 43},
    {"k := 0\nDO WHILE LEN(SPACE(7 - k)) > 3\n  k := k + 1\nENDDO\nRETURN k", "N:4", 54},
    {"RETURN IIF(UPPER('a') == 'A', 1, 2)", "N:1", 6},
    {"IF LEN('ab') > 'x'\nENDIF", "ERR:P.CMD:1: Očekivan broj, dobijeno x", 4},
    // LEN of a name against a number: LEN made a program's own function, a field of the name.
    {"c := 'abcd'\nIF LEN(c) > 3\n  RETURN 'y'\nENDIF\nRETURN 'n'\n\nFUNCTION LEN(v)\nRETURN 0", "C:n", 8},
    {"NAZIV := 'ab'\nIF LEN(NAZIV) > 3\n  RETURN 'y'\nENDIF\nRETURN 'n'", "C:y", 7},
};

INSTANTIATE_TEST_SUITE_P(Conditions, ZuvCountedRunTest, ::testing::ValuesIn(kConditions));

// Conditions comparing an operation on names and literals with a number: worked out and compared
// as the operation's value would be, its failures and other kinds included.
const CountedCase kOperationConditions[] = {
    {"n := 0\nFOR i := 1 TO 7\n  IF i % 3 == 1\n    n := n + i\n  ENDIF\nNEXT\nRETURN n", "N:12", 52},
    {"x := 3\nRETURN IIF(x * 2 - 1 == 5, 'da', 'ne') + IIF(x - 1 >= 2.5, '+', '-') + IIF(2 / x < 0.7, '<', '>')",
     "C:da-<", 27},
    {"x := 7\ny := 0\nIF x / y > 1\nENDIF", "ERR:P.CMD:3: Deljenje nulom", 8},
    {"s := 'a'\nIF s + 'b' == 1\nENDIF", "U:null", 7},
    {"s := 'ab'\nIF s - 'c' != 3\nENDIF\nRETURN 1", "N:1", 8},
    {"IF nosuch * 2 > 1\nENDIF", "ERR:P.CMD:1: Nepoznata promenljiva: NOSUCH", 3},
    {"x := 7\nRETURN IIF(x * 3 == 21.0, 'a', 'b') + IIF(x * 99999999999 < 99999999999999999999, 'c', 'd')"
     " + IIF(x % 4 <> 3, 'e', 'f') + IIF(x % 4 >= -1, 'g', 'h')",
     "C:acfg", 34},
    // A literal on the left of the operation, a name holding no number, a field of the name.
    {"i := 4\nRETURN IIF(10 - i > 5, 'a', 'b') + IIF(3 * i == 12.0, 'c', 'd')", "C:ac", 17},
    {"s := 'ab'\nIF s % 2 == 0\nENDIF", "ERR:P.CMD:2: Očekivan broj, dobijeno ab", 6},
    {"NAZIV := 2\nIF NAZIV % 2 == 0\nENDIF", "ERR:P.CMD:2: Očekivan broj, dobijeno polje", 6},
    // Operations past 64 bits, of other decimals than the literal's, and a remainder of zero.
    {"x := 99999999999\nRETURN IIF(x * 99999999999 > 1, 'a', 'b') + IIF(x % 0 == 1, 'c', 'd')", "ERR:P.CMD:2: Deljenje nulom", 15},
    {"t := 1\nRETURN IIF(t + 0.5 > 1, 'a', 'b') + IIF(t * 1.5 == 1.50, 'c', 'd') + IIF(t - 1 < 0.1, 'e', 'f')", "C:ace", 25},
};

INSTANTIATE_TEST_SUITE_P(OperationConditions, ZuvCountedRunTest, ::testing::ValuesIn(kOperationConditions));

// Operations on two names or literals as arguments and operands: worked out, failing and counted
// as evalBinary works them out, whatever the operands hold (numbers, texts, dates, nil, nothing
// of that name) and with a field of the name in the selected area.
const CountedCase kLeafOperations[] = {
    {"i := 7\nRETURN STR(i * 1.17, 8, 2) + STR(i % 4, 3) + STR(i / 3, 9, 3) + STR(i - 10, 4) + STR(2 + i, 3)", "C:    8.19  3    2.333  -3  9", 33},
    {"a := 'ab '\nb := 'cd'\nRETURN LEN(a + b) + LEN(a - b) + LEN(a + 'x') + LEN('y' - b)", "N:17", 23},
    {"a := 'ab '\nb := 'cd'\nRETURN UPPER(a - b) + '|' + UPPER('x ' + a)", "C:ABCD |X AB ", 15},
    {"i := 4\nRETURN STR(i / 0)", "ERR:P.CMD:2: Deljenje nulom", 6},
    {"i := 4\nRETURN STR(i % 0, 3)", "ERR:P.CMD:2: Deljenje nulom", 6},
    {"i := 4\nRETURN MAX(1, i * nosuch)", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 7},
    {"i := 4\nRETURN MAX(1, nosuch + i)", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 6},
    {"i := NIL\nRETURN STR(i * 2)", "ERR:P.CMD:2: Očekivan broj, dobijeno null", 6},
    {"s := 'a'\nRETURN STR(s * 2)", "ERR:P.CMD:2: Očekivan broj, dobijeno a", 6},
    {"s := 'a'\nRETURN VALTYPE(s + 2) + VALTYPE(2 - s)", "ERR:P.CMD:2: Očekivan broj, dobijeno a", 7},
    {"l := .T.\nRETURN MAX(l + 1, 2)", "ERR:P.CMD:2: Očekivan broj, dobijeno true", 6},
    {"NAZIV := 'var'\nSELECT a\nRETURN UPPER(NAZIV + '!') + LOWER('?' + NAZIV)", "C:POLJE!?polje", 11},
    {"NAZIV := 2\nRETURN STR(NAZIV * 3, 2) + STR(NAZIV + 0.5, 4, 1)", "ERR:P.CMD:2: Očekivan broj, dobijeno polje", 7},
    {"t := 0\nFOR i := 1 TO 3\n  t := t + i * 1.5\nNEXT\nRETURN STR(t, 6, 2) + STR(t + i * 2, 6, 2)", "C:  9.00 17.00", 35},
    {"x := 99999999999\nRETURN STR(x * x * 3, 30) + STR(x * 100000000, 25) + STR(-x - x, 14)", "C:       29999999999400000000003      9999999999900000000 -199999999998", 22},
    {"x := 2\nRETURN MAX(x * 3, x + 1) + MAX(x / 4, 0.25) + LEN(SPACE(x * 2))", "N:10.5", 21},
    {"x := 99999999999\nRETURN STR(x * 99999999999, 25) + STR(x + 0.5, 15, 1) + STR(x % 7, 2)", "C:   9999999999800000000001  99999999999.5 4", 20},
    // LEN of a name on the left: a text, an array, a number and nothing of that name, and LEN
    // made a program's own function.
    {"c := 'abcdef'\nn := 2\nRETURN STR(LEN(c) - 3, 3) + STR(LEN(c) * n, 3) + STR(LEN(c) / 4, 6, 2) + STR(LEN(c) % n, 2)", "C:  3 12  1.50 0", 32},
    {"c := {1, 2, 3}\nRETURN STR(LEN(c) + 1, 2)", "C: 4", 11},
    {"c := 5\nRETURN STR(LEN(c) + 1, 2)", "ERR:P.CMD:2: LEN: neispravan tip parametra\nSintaksa: Len(cTekstIliNiz)", 6},
    {"RETURN STR(LEN(nosuch) + 1, 2)", "ERR:P.CMD:1: Nepoznata promenljiva: NOSUCH", 4},
    {"c := 'ab'\nRETURN STR(LEN(c) + nosuch, 2)", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 7},
    {"c := 'ab'\nRETURN STR(LEN(c) / 0, 2)", "ERR:P.CMD:2: Deljenje nulom", 7},
    {"c := 'ab'\ns := 'x'\nRETURN STR(LEN(c) + s, 2)", "ERR:P.CMD:3: Očekivan broj, dobijeno x", 9},
    {"c := 'abc'\nRETURN STR(LEN(c) - 1, 2)\nFUNCTION LEN(v)\nRETURN 7", "C: 6", 9},
    {"NAZIV := 'abcd'\nc := 'xy'\nSELECT a\nRETURN STR(LEN(NAZIV) - 1, 2) + STR(LEN(c) + 1, 2)", "C: 4 3", 17},
};

INSTANTIATE_TEST_SUITE_P(LeafOperations, ZuvCountedRunTest, ::testing::ValuesIn(kLeafOperations));

// A name or a literal operated on with an operation on two of those (nTot + i * 1.17): worked out,
// failing and counted as the two operations one after the other.
const CountedCase kNameAndLeafOperation[] = {
    {"t := 1.25\ni := 4\nRETURN {t + i * 1.5, t - i / 8, 7 - i % 3, i - t * 2, 3 * (i + t)}", "A:[7.25, 0.75, 6, 1.5, 15.75]", 30},
    {"t := 1\ni := 0\nRETURN t + 5 / i", "ERR:P.CMD:3: Deljenje nulom", 9},
    {"t := 1\ni := 2\nRETURN t / (i - 2)", "ERR:P.CMD:3: Deljenje nulom", 9},
    {"t := 'x'\ni := 2\nRETURN t + i * 2", "ERR:P.CMD:3: Očekivan broj, dobijeno x", 9},
    {"t := 2\ns := 'y'\nRETURN t + s * 2", "ERR:P.CMD:3: Očekivan broj, dobijeno y", 9},
    {"t := 1\nRETURN t + nosuch * 2", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 6},
    {"i := 2\nRETURN nosuch + i * 2", "ERR:P.CMD:2: Nepoznata promenljiva: NOSUCH", 4},
    {"t := 1\ni := 3\nRETURN t + (i := 5) * 2 + i", "N:16", 12},
    {"NAZIV := 2\ni := 3\nRETURN NAZIV + i * 2", "ERR:P.CMD:3: Očekivan broj, dobijeno polje", 9},
    {"x := 99999999999\nRETURN STR(x + x * x, 30) + STR(x - x / 7, 30, 4)", "C:        9999999999900000000000              85714285713.4286", 18},
    {"t := 0\nFOR i := 1 TO 4\n  t := t + i * 1.17\nNEXT\nRETURN STR(t, 8, 2)", "C:   11.70", 32},
    // Of the same decimals throughout, and past 64 bits in the outer operation only.
    {"t := 1.50\ni := 3\nRETURN {t + i * 0.25, t - i % 2, 10 * (i - 1), t * (i * 2)}", "A:[2.25, 0.5, 20, 9]", 25},
    {"x := 9000000000000000000\nRETURN STR(x + x * 1, 20)", "C:18000000000000000000", 9},
};

INSTANTIATE_TEST_SUITE_P(NameAndLeafOperation, ZuvCountedRunTest, ::testing::ValuesIn(kNameAndLeafOperation));

// Lookup caches tell states apart by their versions alone: no two versions handed out anywhere in
// the process are the same, on one thread past its block of them or on several threads at once.
TEST(ZuvVersionTest, VersionsAreUniqueAcrossThreadsAndBlocks)
{
    constexpr size_t kEach = 150000; // more than a thread's block
    std::vector<std::uint64_t> taken[3];
    std::vector<std::thread> threads;
    for (auto& list : taken)
        threads.emplace_back([&list] {
            list.reserve(kEach);
            for (size_t i = 0; i < kEach; ++i)
                list.push_back(zuvNextVersion());
        });
    for (std::thread& thread : threads)
        thread.join();
    std::unordered_set<std::uint64_t> all;
    for (const auto& list : taken) {
        for (const std::uint64_t version : list) {
            EXPECT_NE(version, 0u);
            all.insert(version);
        }
    }
    EXPECT_EQ(all.size(), 3 * kEach);
}
