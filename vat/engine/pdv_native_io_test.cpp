/*
 * Drives PdvNativeIo against a real runtime and a table store in a temporary folder, with printed
 * lines collected in a list. Most tests select an area of their own first, let the IO calls move
 * the selection, and then check that it came back. Where the generated code's calling order
 * matters, as in the DO loop, the test follows that order itself. Errors are compared by their
 * text, since programs see that text.
 */
#include "vat/engine/pdv_native_io.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "vat/engine/pdv_native_context.h"
#include "vat/engine/pdv_test_util.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace zuv;
using zuv::pdv_test::failure;
using zuv::pdv_test::s;

namespace {

ZuvValue array(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

// Builds a definition of four elements, the last fixed at 0; open tells it from a list of
// definitions by its first element being a text.
ZuvValue field(const char* name, const char* type, int width)
{
    return array({ZuvValue(s(name)), ZuvValue(s(type)), ZuvValue(width), ZuvValue(0)});
}

// Members are built in the order declared and depend on it: the runtime first, then its functions,
// the folder, and last the table store and the context that refer to them.
struct NativeIoTest : ::testing::Test
{
    // Returns a value only so that it can initialize a member, which registers the functions
    // before the later members are built.
    static bool helpers(ZuvRuntime& runtime)
    {
        ZuvHelpers(runtime).registerAll();
        pdv_test::registerDtos(runtime);
        return true;
    }
    // The print callback holds the fixture's address, so the object must not outlive the test.
    std::unique_ptr<PdvNativeIo> make(const char* program = "PDV_GET.IO", ZuvList parameters = {})
    {
        return std::make_unique<PdvNativeIo>(s(program), ctx, dbf, std::move(parameters),
                                             [this](const QString& text) { printed.append(text); });
    }
    // The document table of the calculation, two records out of key order.
    void openDocuments(PdvNativeIo& io)
    {
        io.open({ZuvValue(s("ST")), ZuvValue(true), field("TIP", "C", 1), field("DAT_NAL", "D", 8), field("BRDOK", "C", 4),
                 field("RBR", "N", 4)});
        // DAT_NAL is not set in either record, so the two keys differ only in BRDOK.
        io.modify(array({array({ZuvValue(s("TIP")), ZuvValue(s("A"))}), array({ZuvValue(s("BRDOK")), ZuvValue(s("2"))})}), true);
        io.modify(array({array({ZuvValue(s("TIP")), ZuvValue(s("A"))}), array({ZuvValue(s("BRDOK")), ZuvValue(s("1"))})}), true);
    }
    // The address serves for comparison only: the same one means the order was kept, null that it
    // was dropped.
    const void* order(const char* alias) { return dbf.table(s(alias))->cachedOrder.get(); }

    ZuvRuntime rt;
    bool registered = helpers(rt);
    QTemporaryDir dir;
    ZuvDbf dbf{rt, dir.path()};
    PdvNativeContext ctx{rt};
    QStringList printed;
};

} // namespace

TEST_F(NativeIoTest, TheCallSeesItsParametersAndLeavesTheRuntimeAsItFoundIt)
{
    rt.openArea(s("ART"), {zuvNewRecord({{s("N"), ZuvValue(1)}})});
    rt.select(ZuvValue(s("ART")));
    // Set after the select, because selecting an area clears the override.
    const ZuvRecord override = zuvNewRecord({{s("X"), ZuvValue(7)}});
    rt.setCurrentRow(override);
    const size_t frames = rt.context().frames().size();
    auto io = make("PDV_GET.IO", {ZuvValue(s("p")), ZuvValue(2)});
    const ZuvValue result = io->run([&] {
        ctx.line(4);
        EXPECT_EQ(rt.callStack.back().name, s("PDV_GET.IO"));
        io->open({ZuvValue(s("v1")), ZuvValue(true), field("A", "C", 2)});
        EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("V1"));
        // Elements count from 1: the first gives p, the second is 2 and Str makes it one character
        // wide, so the text is p2.
        return rt.expression(s("IZV_PARAM[1] + Str(IZV_PARAM[2], 1)"));
    });
    EXPECT_EQ(result.text(), s("p2"));
    EXPECT_FALSE(rt.hasArea(s("V1")));
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("ART"));
    EXPECT_EQ(rt.currentRow(), override);
    EXPECT_EQ(rt.context().frames().size(), frames);
    EXPECT_TRUE(rt.callStack.empty());
    EXPECT_FALSE(rt.context().contains(s("IZV_PARAM")));
}

TEST_F(NativeIoTest, AFailureClosesBothTablesAndNamesTheProgramAndTheLastMarkedLine)
{
    rt.openArea(s("ART"), {});
    rt.select(ZuvValue(s("ART")));
    auto io = make();
    // The first 14 characters are the program's name (10) and the line mark with its colons and
    // blank (4); the expression's own message after them is left out.
    EXPECT_EQ(failure([&] {
                  io->run([&] {
                      ctx.line(3);
                      io->open({ZuvValue(s("V1")), ZuvValue(true), field("A", "C", 2)});
                      ctx.line(5);
                      io->open({ZuvValue(s("V2")), ZuvValue(true), field("A", "C", 2)});
                      ctx.line(9);
                      return rt.expression(s("1 + 'a'"));
                  });
              }).substr(0, 14),
              "PDV_GET.IO:9: ");
    EXPECT_FALSE(rt.hasArea(s("V1")));
    EXPECT_FALSE(rt.hasArea(s("V2")));
    EXPECT_TRUE(dbf.tables().empty());
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("ART"));
    EXPECT_TRUE(rt.callStack.empty());
    EXPECT_EQ(rt.compiledDepth, 0);
    // The shared nesting limit holds for compiled IO calls as for CMD calls.
    rt.runDepth = 16;
    // At a depth of 16 the next call is refused before its body, which would otherwise return
    // normally.
    EXPECT_EQ(failure([&] { make()->run([] { return ZuvValue(); }); }), "Previše ugnježdenih CMD poziva");
    // Put back so that the next call gets as far as its body and the cancel is what comes out.
    rt.runDepth = 0;
    // A cancel passes unchanged.
    EXPECT_THROW(make()->run([&]() -> ZuvValue { throw ZuvCancelled(); }), ZuvCancelled);
}

TEST_F(NativeIoTest, DefinitionsInOneArrayOrAsSeparateArgumentsOpenTheSameTable)
{
    auto io = make();
    io->run([&] {
        // One argument with both definitions inside, against two separate arguments in the next
        // call; the lower-case name also shows the change to upper case.
        io->open({ZuvValue(s("a1")), ZuvValue(true), array({field("SIFRA", "C", 4), field("IZNOS", "N", 10)})});
        io->open({ZuvValue(s("A2")), ZuvValue(true), field("SIFRA", "C", 4), field("IZNOS", "N", 10)});
        EXPECT_EQ(io->opened(), QStringList({"A1", "A2"}));
        // The table opened last is the one that index and modify work on, while both stay listed
        // for closing.
        EXPECT_EQ(io->virtualTable().value_or(QString()), s("A2"));
        const QList<ZuvField>& one = dbf.table(s("A1"))->fields;
        const QList<ZuvField>& two = dbf.table(s("A2"))->fields;
        EXPECT_EQ(one.size(), 2);
        EXPECT_EQ(one.size(), two.size());
        for (qsizetype i = 0; i < one.size(); ++i) {
            EXPECT_EQ(one[i].name(), two[i].name());
            EXPECT_EQ(one[i].length(), two[i].length());
        }
        return ZuvValue();
    });
    const char* refused = "PDV OPEN_BASE zahteva lokalnu strukturu";
    // Two arguments are one too few, and in the next line the second one is false. Both stop at
    // the first check, before a table is touched, so no run is needed around them.
    EXPECT_EQ(failure([&] { io->open({ZuvValue(s("B")), ZuvValue(true)}); }), refused);
    EXPECT_EQ(failure([&] { io->open({ZuvValue(s("B")), ZuvValue(false), field("A", "C", 1)}); }), refused);
    // A new object has opened nothing, which is what brings out this error and the one below.
    EXPECT_EQ(failure([&] { make()->modify(array({ZuvValue(s("A")), ZuvValue(1)}), true); }), "PDV: upis bez virtuelne tabele");
    EXPECT_EQ(failure([&] { make()->index(); }), "DBF: alias nije otvoren");
}

TEST_F(NativeIoTest, OnlyARenumberingReplaceKeepsTheIndexedOrder)
{
    rt.openArea(s("ART"), {});
    rt.select(ZuvValue(s("ART")));
    auto io = make();
    io->run([&] {
        openDocuments(*io);
        // Another area is selected on purpose: index and modify must reach ST without it and leave
        // ART selected.
        rt.select(ZuvValue(s("ART")));
        io->index();
        EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("ART"));
        const void* built = order("ST");
        EXPECT_NE(built, nullptr);
        // The first record in the new order is BRDOK 1, the second appended.
        EXPECT_EQ(rt.area(ZuvValue(s("ST"))).recno, 2);
        // RBR is not part of the index key, so the order stays valid. This is the flat form, one
        // name and its value; the next call nests the pair in an array and writes the name in
        // mixed case.
        io->modify(array({ZuvValue(s("RBR")), ZuvValue(5)}), false);
        EXPECT_EQ(order("ST"), built);
        EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("ART"));
        io->modify(array({array({ZuvValue(s("Rbr")), ZuvValue(6)})}), false);
        EXPECT_EQ(order("ST"), built);
        // BRDOK is part of the key, so the record's place may change and the order is dropped.
        io->modify(array({ZuvValue(s("BRDOK")), ZuvValue(s("3"))}), false);
        EXPECT_EQ(order("ST"), nullptr);
        // Built again so that the append below has an order to drop: a new record ends it even
        // when RBR is the only field given.
        io->index();
        EXPECT_NE(order("ST"), nullptr);
        io->modify(array({ZuvValue(s("RBR")), ZuvValue(1)}), true);
        EXPECT_EQ(order("ST"), nullptr);
        return ZuvValue();
    });
}

TEST_F(NativeIoTest, ADoLoopWalksInIndexOrderSeeksItsKeyAndChecksItsOrder)
{
    int seeks = 0;
    // Taken before the name is registered again, so the counting function can pass its call on to
    // the real seek.
    const ZuvFunction seek = rt.function(s("DBSEEK"));
    rt.registerFunction(s("DBSEEK"), [&](ZuvRuntime& r, const ZuvArgs& a) {
        ++seeks;
        return seek(r, a);
    });
    rt.openArea(s("ART"), {});
    auto io = make();
    io->run([&] {
        openDocuments(*io);
        io->index();
        rt.select(ZuvValue(s("ART")));
        // The calling protocol of the generated DO loop.
        auto loop = [&](const ZuvValue& key) {
            // Read before beginLoop, which selects ST; restore needs the alias from before the
            // loop.
            const std::optional<QString> saved = rt.selectedAlias();
            QStringList walked;
            io->beginLoop(ZuvValue(s("ST")), ZuvValue(1), key);
            while (!rt.area().eof()) {
                walked.append(rt.expression(s("Trim(BRDOK)")).text());
                io->next();
            }
            io->restore(saved);
            EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("ART"));
            return walked;
        };
        // A key of blanks counts as empty, so the count stays at 0. Record 2 was appended first,
        // and the walk giving 1 before 2 shows the index order.
        EXPECT_EQ(loop(ZuvValue(s("  "))), QStringList({"1", "2"}));
        EXPECT_EQ(seeks, 0);
        EXPECT_EQ(loop(ZuvValue()), QStringList({"1", "2"}));
        EXPECT_EQ(seeks, 0);
        // The key is TIP (A), eight blanks for the unset date, then the start of BRDOK. The seek
        // lands on the last record in order, so only 2 is walked.
        EXPECT_EQ(loop(ZuvValue(s("A        2"))), QStringList({"2"}));
        EXPECT_EQ(seeks, 1);
        EXPECT_EQ(failure([&] { io->beginLoop(ZuvValue(s("ST")), ZuvValue(2), {}); }), "IO DO: indeks nije dostupan");
        // A nil alias leaves the selection alone, so only the order is tested: a text is refused
        // even when it reads as a number, and 0.5 because it is not whole.
        EXPECT_EQ(failure([&] { io->beginLoop({}, ZuvValue(s("1")), {}); }), "Očekivan broj, dobijeno 1");
        EXPECT_EQ(failure([&] { io->beginLoop({}, ZuvValue(ZuvNumber::parse(s("0.5"))), {}); }), "Očekivan ceo broj");
        return ZuvValue();
    });
}

TEST_F(NativeIoTest, RestoreFallsBackToTheFirstOpenAreaAndKeepsTheOverride)
{
    rt.openArea(s("PRVA"), {});
    rt.openArea(s("DRUGA"), {});
    rt.select(ZuvValue(s("DRUGA")));
    const ZuvRecord override = zuvNewRecord({{s("X"), ZuvValue(1)}});
    rt.setCurrentRow(override);
    auto io = make();
    // No area has this name, so the first one opened is taken, not DRUGA, which was selected until
    // now.
    io->restore(s("NEMA"));
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("PRVA"));
    EXPECT_EQ(rt.currentRow(), override);
    io->restore(s("DRUGA"));
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("DRUGA"));
    // No alias at all takes the same way as an unknown one.
    io->restore(std::nullopt);
    EXPECT_EQ(rt.selectedAlias().value_or(QString()), s("PRVA"));
}

TEST_F(NativeIoTest, PrintValueTakesTheFirstElementWhateverFollows)
{
    auto io = make();
    io->printValue(array({ZuvValue(s("naslov")), ZuvValue(2)}));
    // The number is printed as the runtime writes it, without the closing zero: 12.50 gives 12.5.
    io->printValue(ZuvValue(ZuvNumber::parse(s("12.50"))));
    io->printValue(ZuvValue(s("\f")));
    EXPECT_EQ(printed, QStringList({"naslov", "12.5", "\f"}));
}
