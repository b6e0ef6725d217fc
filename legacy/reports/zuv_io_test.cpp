#include "legacy/reports/zuv_io.h"

#include "legacy/data/dbf.h"
#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/layout/zuv_frp_prepared.h"

#include <QFile>
#include <QRegularExpression>

#include <map>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace zuv {
namespace {

using namespace Qt::StringLiterals;

class IoScript : public ::testing::Test
{
protected:
    IoScript()
        : io(
              rt, dbf, [this](const QString& tag, const ZuvList&) { commands.append(tag); },
              [this](const QString& name, const ZuvList&) {
                  called.append(name);
                  return ZuvValue();
              },
              [this](const QString& text) { printed.append(text); })
    {
    }
    static bool registerHelpers(ZuvRuntime& runtime)
    {
        ZuvHelpers(runtime).registerAll();
        return true;
    }
    ZuvValue run(const QString& text) { return io.run(QStringLiteral("T.IO"), text, {}); }
    QString error(const QString& text)
    {
        try {
            run(text);
        } catch (const ZuvError& e) {
            return e.message();
        }
        return QStringLiteral("(no error)");
    }

    ZuvRuntime rt;
    bool helpers = registerHelpers(rt);
    QTemporaryDir dir;
    ZuvDbf dbf{rt, dir.path()};
    QStringList commands, called, printed;
    ZuvIo io;
};

TEST_F(IoScript, WindowsLineEndsReadLikeAnyOther)
{
    const QString script = QStringLiteral("<FN>=x := 1\r\n<PRINT>=\"a\" +\r\n= \"b\";\r\n<RETURN>=x + 1\r\n");
    EXPECT_EQ(run(script).number(), ZuvNumber::fromInt(2));
    // The continuation keeps its leading blank and joins without a separator.
    EXPECT_EQ(printed, QStringList({"ab"}));
}

TEST_F(IoScript, TagLinesWithoutAnEqualsSignAreIgnoredLikeComments)
{
    // "<FN> x := 1" carries no "=" before its value: no statement, so x is never assigned.
    EXPECT_EQ(run(QStringLiteral("<FN> x := 1\n<FN>=y := 2\n  <PRINT> 'b'\n<PRINT>='a'\n<RETURN>=TYPE('x') + STR(y, 1)")).text(),
              QStringLiteral("U2"));
    EXPECT_EQ(printed, QStringList({"a"}));
    // A tag alone on its line still is a statement.
    EXPECT_EQ(run(QStringLiteral("<IF>=.F.\n<PRINT>='c'\n<ENDIF>\n<RETURN>=1")).number(), ZuvNumber::fromInt(1));
    EXPECT_EQ(printed, QStringList({"a"}));
    // Comments and blank lines stay harmless.
    EXPECT_TRUE(run(QStringLiteral("* komentar\n\n== crta\n")).logical());
}

// Each line read as the statement pattern ^\s*<([A-Za-z_]+)>\s*(?:=\s*(.*))?$ reads it: the tag in
// upper case, the value with its trailing blanks and one ';' cut, null without "=".
TEST(IoRead, LinesAreStatementsExactlyAsThePatternTakesThem)
{
    static const QRegularExpression pattern(QStringLiteral("^\\s*<([A-Za-z_]+)>\\s*(?:=\\s*(.*))?$"));
    const QString lines[] = {
        u"<FN>=x := 1"_s, u"  \t<fn> =  x ;  "_s, u"<Print_Yx>"_s, u"<IF>  "_s, u"<IF>="_s, u"<IF>= \t"_s, u"<IF>=;"_s,
        u"\v\f<A>\v=\fb"_s, u"\u00a0<A>=b"_s, u"<A>\u00a0=b"_s, u"<A>=\u00a0b\u00a0"_s, u"\u2003<A>=b"_s, u"<A1>=b"_s,
        u"< A>=b"_s, u"<A >=b"_s, u"<>=b"_s, u"<A>b"_s, u"<A> b"_s, u"<A>=b\rc"_s, u"<A>=b\u2028c"_s, u"<A>=b\u0085c"_s,
        u"<Č>=b"_s, u"<A>==b"_s, u"<A><B>=c"_s, u"x<A>=b"_s, u"<A>=<B>=c"_s, u"\r<A>=b"_s, u"<A>\r"_s,
    };
    for (const QString& line : lines) {
        const std::vector<ZuvIo::Statement> read = ZuvIo::read(line);
        const QRegularExpressionMatch m = pattern.match(line);
        ASSERT_EQ(read.size(), m.hasMatch() ? 1u : 0u) << qPrintable(line);
        if (!m.hasMatch())
            continue;
        QString value = m.captured(2);
        while (!value.isEmpty() && value.back().isSpace())
            value.chop(1);
        if (value.endsWith(u';'))
            value.chop(1);
        EXPECT_EQ(read[0].tag, m.captured(1).toUpper()) << qPrintable(line);
        EXPECT_EQ(read[0].value, value) << qPrintable(line);
        EXPECT_EQ(read[0].value.isNull(), value.isNull()) << qPrintable(line);
        EXPECT_EQ(read[0].line, 1);
    }
}

TEST_F(IoScript, BlocksLoopsAndCalls)
{
    EXPECT_TRUE(run(QStringLiteral("<FN>=n := 0\n<FOR>={'I', 1, 3}\n<IF>=I == 2\n<LOOP>\n<ENDIF>\n<FN>=n := n + I\n<NEXT>\n"
                                   "<PRINT>=n\n<PRINT>={'x', 0}\n<EJECT>=.F.\n<EJECT>\n<CALL_IZV>=DRUGI.IO\n<IZV_END>"))
                    .logical());
    EXPECT_EQ(printed, QStringList({"4", "x", "\f"}));
    EXPECT_EQ(called, QStringList({"DRUGI.IO"}));
    EXPECT_EQ(commands, QStringList({"IZV_END"}));
}

// A loop's text condition is the one its array gives at each entry, with the routine of that
// text: a loop entered again under another condition tests that one, compiled or parsed.
TEST_F(IoScript, ALoopTestsTheConditionGivenAtEachEntry)
{
    int hits = 0;
    rt.registerCompiledExpression(QStringLiteral("J < 3"), [&hits](ZuvRuntime& r) {
        ++hits;
        return ZuvValue(zuvNumber(r.variable(QStringLiteral("J"))).compareTo(ZuvNumber::fromInt(3)) < 0);
    });
    EXPECT_EQ(run(QStringLiteral("<FN>=n := ''\n<FN>=c := {'J < 3', 'J < 2', 'J < 3', 'J < 4'}\n<FOR>={'k', 1, 4}\n"
                                 "<FOR>={'j', 1, 5, c[k]}\n<FN>=n := n + Str(j, 1)\n<NEXT>\n<FN>=n := n + '|'\n<NEXT>\n<RETURN>=n"))
                  .text(),
              QStringLiteral("12|1|12|123|"));
    // Three tests at each entry under "J < 3": before the first pass and after each of two.
    EXPECT_EQ(hits, 6);
}

TEST_F(IoScript, ALoopCountsInTheVariableItNamesAtEachEntry)
{
    // The inner loop names another variable, in lower case, on each pass of the outer one; items
    // past the fourth are passed over.
    EXPECT_EQ(run(QStringLiteral("<FN>=n := ''\n<FN>=a := {'i', 'j'}\n<FOR>={'k', 1, 2}\n<FOR>={a[k], 1, 2, '.T.', 'višak'}\n"
                                 "<FN>=n := n + a[k] + Str(IF(k == 1, I, J), 1)\n<NEXT>\n<NEXT>\n<RETURN>=n + Str(I, 1) + Str(J, 1)"))
                  .text(),
              QStringLiteral("i1i2j1j233"));
    // The body's own assignments to the variable are counted on from.
    EXPECT_EQ(run(QStringLiteral("<FN>=n := ''\n<FOR>={'i', 1, 10}\n<FN>=i := i * 2\n<FN>=n := n + Str(i, 3)\n<NEXT>\n<RETURN>=n + Str(i, 3)"))
                  .text(),
              QStringLiteral("  2  6 14 15"));
    // A loop whose own condition changes its array keeps the end the array held at the entry.
    EXPECT_EQ(run(QStringLiteral("<FN>=b := {'m', 1, 2, '(b[3] := 5) > 0'}\n<FN>=c := 0\n<FOR>=b\n<FN>=c := c + 1\n<NEXT>\n<RETURN>=c")).number(),
              ZuvNumber::fromInt(2));
}


// Each pass of the loop parses more other texts than the runtime keeps parsed; the loop's own
// statements, two of them with the same text, still run as written on every pass.
TEST_F(IoScript, StatementsRunAgainAsWrittenAfterManyOtherTextsWereParsed)
{
    rt.registerFunction(QStringLiteral("OTHERS"), [](ZuvRuntime& r, const ZuvArgs& a) {
        const std::int64_t from = a.integer(0);
        for (std::int64_t n = 0; n < 1500; ++n)
            r.expression(QString::number(from + n) + QStringLiteral(" + 0"));
        return ZuvValue();
    });
    EXPECT_EQ(run(QStringLiteral("<FN>=s := 0 ; t := ''\n<FOR>={'i', 1, 4}\n<FN>=Others(i * 10000) ; s := s + i * 2\n"
                                 "<FN>=t := t + Str(i, 1)\n<FN>=Others(i * 10000 + 5000)\n<FN>=t := t + Str(i, 1)\n<NEXT>\n"
                                 "<RETURN>=t + '|' + Str(s, 2)"))
                  .text(),
              QStringLiteral("11223344|20"));
}
TEST_F(IoScript, RecordLoopsWalkTheArea)
{
    std::vector<ZuvRecord> rows;
    for (int i = 1; i <= 3; ++i)
        rows.push_back(zuvNewRecord({{QStringLiteral("N"), ZuvValue(i)}}));
    rt.openArea(QStringLiteral("ART"), rows);
    rt.openArea(QStringLiteral("PRAZNA"), {});
    rt.select(ZuvValue("PRAZNA"));
    rt.registerFunction(QStringLiteral("DBGOTOP"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.area().recno = 1;
        return ZuvValue();
    });
    rt.registerFunction(QStringLiteral("DBSKIP"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.skip(1);
        return ZuvValue();
    });
    run(QStringLiteral("<DO>={'ART', 0}\n<PRINT>=N\n<ENDDO>\n<DO>={'PRAZNA', 0}\n<PRINT>='nikad'\n<ENDDO>"));
    EXPECT_EQ(printed, QStringList({"1", "2", "3"}));
    EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("PRAZNA"));

    // A seek key given as text is an expression, evaluated first; any other key goes as it is.
    QStringList sought;
    rt.registerFunction(QStringLiteral("DBSEEK"), [&sought](ZuvRuntime& r, const ZuvArgs& a) {
        sought.append(zuvDisplayText(a.arg(0)));
        r.area().recno = zuvInteger(a.arg(0));
        return ZuvValue(true);
    });
    printed.clear();
    run(QStringLiteral("<DO>={'ART', 0, '1 + 1'}\n<PRINT>=N\n<ENDDO>\n<DO>={'ART', 1, 3}\n<PRINT>=N\n<ENDDO>"));
    EXPECT_EQ(sought, QStringList({"2", "3"}));
    EXPECT_EQ(printed, QStringList({"2", "3", "3"}));
    // A function registered again in the middle of a run is the one the next pass calls.
    rt.registerFunction(QStringLiteral("NANOVO"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.registerFunction(QStringLiteral("DBSKIP"), [](ZuvRuntime& q, const ZuvArgs&) {
            q.skip(2);
            return ZuvValue();
        });
        return ZuvValue();
    });
    printed.clear();
    run(QStringLiteral("<DO>={'ART', 0}\n<PRINT>=N\n<FN>=Nanovo()\n<ENDDO>"));
    EXPECT_EQ(printed, QStringList({"1", "3"}));
}

TEST_F(IoScript, StructureAndRunErrors)
{
    const struct { const char* script; const char16_t* message; } cases[] = {
        {"=x", u"IO nastavak bez naredbe"},
        {"<IF>=.T.\n<ELSE>\n<ELSE>\n<ENDIF>", u"IO ELSE bez IF"},
        {"<FOR>={'I',1,2}\n<ENDDO>", u"IO ENDDO bez DO"},
        {"<IF>=.T.", u"IO: nedostaje kraj bloka"},
        {"<FOR>={'I'}\n<NEXT>", u"T.IO:1: FOR zahteva niz"},
        {"<LOOP>", u"T.IO:1: LOOP van petlje"},
        {"<XYZ>=1", u"T.IO:1: Nepodržana IO naredba: XYZ"},
        {"<PRINT>={'a', 1}", u"T.IO:1: IO PRINT: font indeks nije podržan"},
        {"<DO>={'X', 0}\n<ENDDO>", u"T.IO:1: Radna oblast nije otvorena: X"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error(QString::fromUtf8(c.script)), QString::fromUtf16(c.message)) << c.script;
    EXPECT_THROW(run(QStringLiteral("<STOP>")), ZuvCancelled);
    EXPECT_TRUE(run(QStringLiteral("<STOP>=.F.")).logical());
}

TEST_F(IoScript, EndlessLoopsStopAtTheStatementLimit)
{
    rt.expressionLimit = 100000000;
    EXPECT_EQ(error(QStringLiteral("<FOR>={'I', 1, 2}\n<FN>=I := 1\n<NEXT>")), QStringLiteral("T.IO:3: IO: prekoračen limit naredbi"));
}

// A statement keeps the compiled routine of each of its expressions while the map it was found in
// stays installed: a map put in its place in the middle of a run (or none) rules from the next
// expression on, and every hit is counted, budgeted and cancelled as one.
TEST_F(IoScript, CompiledRoutinesFollowTheMapInstalledAtEachExpression)
{
    int total = 0;
    auto adding = [&total](int amount) {
        return ZuvCompiledHandler([&total, amount](ZuvRuntime&) {
            total += amount;
            return ZuvValue(true);
        });
    };
    rt.registerFunction(QStringLiteral("TICK"), [&total](ZuvRuntime&, const ZuvArgs&) {
        total += 1;
        return ZuvValue(true);
    });
    rt.registerCompiledExpression(QStringLiteral("Tick()"), adding(10));
    const std::shared_ptr<const ZuvCompiledIndex::Map> first = rt.compiledExpressions;
    // Swap has no routine: parsed, it installs another map (1), none (2) or the first again.
    rt.registerFunction(QStringLiteral("SWAP"), [&](ZuvRuntime& r, const ZuvArgs& a) {
        const std::int64_t how = zuvInteger(a.arg(0));
        if (how == 1)
            r.registerCompiledExpression(QStringLiteral("Tick()"), adding(100));
        else
            r.compiledExpressions = how == 2 ? nullptr : first;
        return ZuvValue();
    });
    const std::int64_t hits = rt.compiledExpressionCount;
    run(QStringLiteral("<FOR>={'I', 1, 4}\n<FN>=Tick() ; Swap(I) ; Tick()\n<NEXT>"));
    // 10 + 100, 100 + 1, 1 + 10, 10 + 10.
    EXPECT_EQ(total, 242);
    EXPECT_EQ(rt.compiledExpressionCount - hits, 6);

    // The budget: the hit past it fails with the statement's line, the ones before it ran.
    rt.compiledExpressions = first;
    rt.registerFunction(QStringLiteral("LIMIT"), [](ZuvRuntime& r, const ZuvArgs&) {
        r.expressionLimit = r.expressionCount + 2;
        return ZuvValue();
    });
    total = 0;
    EXPECT_EQ(error(QStringLiteral("<FN>=1\n<FN>=Limit() ; Tick() ; Tick() ; Tick()")), QStringLiteral("T.IO:2: Prekoračen limit izraza"));
    EXPECT_EQ(total, 20);
    rt.expressionLimit = 1000000;

    // A stop asked for by a routine comes before the next routine runs.
    rt.registerCompiledExpression(QStringLiteral("Halt()"), [](ZuvRuntime& r) {
        r.cancelled = true;
        return ZuvValue();
    });
    total = 0;
    EXPECT_THROW(run(QStringLiteral("<FN>=Tick() ; Halt() ; Tick()")), ZuvCancelled);
    EXPECT_EQ(total, 10);
    rt.cancelled = false;
    rt.compiledExpressions = nullptr;
}

TEST_F(IoScript, TheStepHookSeesEachStatementAsWritten)
{
    QStringList seen;
    rt.stepHook = [&seen](const QString& program, int line, const QString& text, ZuvRuntime&) {
        seen.append(QStringLiteral("%1:%2 %3").arg(program).arg(line).arg(text));
    };
    run(QStringLiteral("<FOR>={'I', 1, 2}\n<FN>=  x := I ;y := 2;\n<NEXT>"));
    rt.stepHook = {};
    EXPECT_EQ(seen, QStringList({"T.IO:1 <FOR> {'I', 1, 2}", "T.IO:2 <FN> x := I ;y := 2", "T.IO:3 <NEXT> ",
                                 "T.IO:2 <FN> x := I ;y := 2", "T.IO:3 <NEXT> "}));
}

// Temporary tables filled from a real DBF file in the run's folder.
class IoTables : public IoScript
{
protected:
    IoTables()
    {
        const QList<ZuvField> fields = {ZuvField::from(QStringLiteral("SIFRA"), QStringLiteral("C"), 4, 0),
                                        ZuvField::from(QStringLiteral("NAZIV"), QStringLiteral("C"), 12, 0),
                                        ZuvField::from(QStringLiteral("CENA"), QStringLiteral("N"), 8, 2)};
        std::vector<ZuvRecord> rows;
        const char* names[] = {"Šljiva", "Jabuka", "Kruška"};
        for (int i = 0; i < 3; ++i)
            rows.push_back(zuvNewRecord({{QStringLiteral("SIFRA"), ZuvValue(QStringLiteral("A%1").arg(i + 1))},
                                         {QStringLiteral("NAZIV"), ZuvValue(QString::fromUtf8(names[i]))},
                                         {QStringLiteral("CENA"), ZuvValue(ZuvNumber::fromInt(12525 * (i + 1), 2))}}));
        QFile file(dir.path() + QStringLiteral("/ARTIKLI.DBF"));
        file.open(QIODevice::WriteOnly);
        file.write(ZuvDbfFile::encode(fields, rows));
        file.close();
        dbf.open(ZuvValue(QStringLiteral("ARTIKLI.DBF")));
    }
    QStringList names(const QString& alias, const QString& field = QStringLiteral("NAZIV"))
    {
        QStringList list;
        for (const ZuvRecord& row : rt.area(ZuvValue(alias)).rows)
            list.append(zuvValueText(*row->find(field)).trimmed());
        return list;
    }
    static constexpr const char* kOpen = "<OPEN_BASE>={'TMP', .T., {{'NAZIV','C',12,0}, {'CENA','N',10,2}}}\n";
};

TEST_F(IoTables, RecordLoopFillsATemporaryTableThatOutlivesTheScript)
{
    run(QString::fromUtf8(kOpen) + QStringLiteral("<DO>={'ARTIKLI', 0}\n<ADD_REC>={{'NAZIV', NAZIV}, {'cena', CENA * 2}}\n"
                                                  "<ENDDO>\n<INDEX>=NAZIV\n<DBF_NAME>=ime\n<DO>={'TMP', 0}\n<PRINT>=Trim(NAZIV)\n"
                                                  "<ENDDO>\n<ADD_REC>\n<REPL>={'NAZIV', 'Zadnji'}\n<PRINT>=ime"));
    // The loop walks every article although each pass fills the other table; INDEX orders the walk.
    EXPECT_EQ(printed, QStringList({"Jabuka", "Kruška", "Šljiva", "TMP"}));
    // The script ends with its tables closed and the selection it began with.
    EXPECT_EQ(dbf.tables().size(), 1u);
    EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("ARTIKLI"));
    // A later program of the run gets the records back by name.
    dbf.open(zuvNewArray({ZuvValue("TMP"), ZuvValue(false)}));
    EXPECT_EQ(names(QStringLiteral("TMP")), QStringList({"Šljiva", "Jabuka", "Kruška", "Zadnji"}));
    EXPECT_EQ(zuvValueText(*rt.area(ZuvValue("TMP")).rows[0]->find(QStringLiteral("CENA"))), QStringLiteral("250.5"));
}

TEST_F(IoTables, AChangeGivesTheSelectionBackToTheAreaSelectedBefore)
{
    auto pair = [](const char* field, const char* value) { return ZuvValue(zuvNewArray({ZuvValue(field), ZuvValue(value)})); };
    dbf.open(ZuvValue(zuvNewArray({ZuvValue("TMP"), ZuvValue(true),
                                   ZuvValue(zuvNewArray({ZuvValue(zuvNewArray({ZuvValue("NAZIV"), ZuvValue("C"), ZuvValue(6), ZuvValue(0)}))}))})));
    rt.openArea(QStringLiteral("SPOLJA"), {});
    for (const bool keep : {false, true}) {
        // An area of the runtime's own, not the driver's, is selected again by the runtime.
        rt.select(ZuvValue("SPOLJA"));
        ZuvIo::changeRecords(rt, dbf, QStringLiteral("tmp"), pair("NAZIV", "novi"), true, keep);
        EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("SPOLJA"));
        EXPECT_EQ(*dbf.selected, QStringLiteral("TMP"));
        // After a failed change only when asked.
        EXPECT_THROW(ZuvIo::changeRecords(rt, dbf, QStringLiteral("TMP"), pair("NEMA", "x"), true, keep), ZuvError);
        EXPECT_EQ(*rt.selectedAlias(), keep ? QStringLiteral("SPOLJA") : QStringLiteral("TMP"));
        // The driver's own table through the driver, which then works on it again.
        dbf.select(QStringLiteral("artikli"));
        ZuvIo::changeRecords(rt, dbf, QStringLiteral("TMP"), pair("NAZIV", "drugi"), false, keep);
        EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("ARTIKLI"));
        EXPECT_EQ(*dbf.selected, QStringLiteral("ARTIKLI"));
    }
    EXPECT_EQ(names(QStringLiteral("TMP")), QStringList({"drugi", "drugi"}));
    // A table the driver does not hold is refused before anything changes.
    try {
        ZuvIo::changeRecords(rt, dbf, QStringLiteral("SPOLJA"), pair("NAZIV", "x"), true, true);
        ADD_FAILURE() << "changed an area that is no table";
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("DBF: alias nije otvoren"));
    }
    EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("ARTIKLI"));
}

TEST_F(IoTables, BothShapesOfTheStructureAreAccepted)
{
    run(QStringLiteral("<OPEN_BASE>={'prvi', .T., {'A','C',2,0}, {'B','N',3,0}}\n<ADD_REC>={'B', 7}\n<CLOSE_BASE>\n"
                       "<OPEN_BASE>={'DRUGI', .T., {{'A','C',2,0}}}\n<ADD_REC>={'A', 'x'}"));
    ASSERT_TRUE(dbf.virtualTables.contains(QStringLiteral("PRVI")));
    EXPECT_EQ(dbf.virtualTables[QStringLiteral("PRVI")].fields.size(), 2);
    EXPECT_EQ(dbf.virtualTables[QStringLiteral("PRVI")].rows.size(), 1u);
    EXPECT_EQ(dbf.virtualTables[QStringLiteral("DRUGI")].rows.size(), 1u);
}

// ADD_REC and REPL written as a literal list of pairs change the table, fail and count their
// expressions exactly as the same list given as a value does.
TEST_F(IoTables, ALiteralListOfPairsChangesAsTheSameListGivenAsAValue)
{
    const char* const lists[] = {
        "{{'NAZIV', 'a' + 'b'}, {'CENA', 2 * 3}}",
        "{{'cena', CENA + 1}}",
        "{{'NAZIV', 'prvi'}, {'NAZIV', 'drugi'}}",
        "{{'NAZIV', 'a'}, {'NEMA', 1}}",
        "{{'NAZIV', nema}}",
        "{{1, 'a'}}",
        "{{'CENA', 'tekst'}}",
        "{{'NAZIV', {1, 2}}}",
    };
    for (const char* list : lists) {
        for (const char* change : {"ADD_REC", "REPL"}) {
            const QString text = QString::fromUtf8(list);
            const QString open = QString::fromUtf8(kOpen) + QStringLiteral("<ADD_REC>={{'NAZIV', 'x'}, {'CENA', 5}}\n");
            const QString tag = QStringLiteral("<%1>=").arg(QString::fromUtf8(change));
            // What a script leaves: its table's rows, or its error, and the expressions it counted.
            auto outcome = [&](const QString& script) {
                const std::int64_t before = rt.expressionCount;
                const QString failure = error(script + QStringLiteral("<DBF_NAME>=ime\n<RETURN>=1"));
                dbf.open(zuvNewArray({ZuvValue("TMP"), ZuvValue(false)}));
                const QString rows = names(QStringLiteral("TMP")).join(u',') + u'|' + names(QStringLiteral("TMP"), QStringLiteral("CENA")).join(u',');
                dbf.close(ZuvValue("TMP"));
                // A value that fails, fails at the line that evaluates it.
                static const QRegularExpression line(QStringLiteral("^T\\.IO:\\d+: "));
                return std::make_pair((QString(failure).remove(line) + u'|' + rows).toStdString(), rt.expressionCount - before);
            };
            const auto written = outcome(open + QStringLiteral("<FN>=p := 0\n") + tag + text + u'\n');
            const auto given = outcome(open + QStringLiteral("<FN>=p := ") + text + u'\n' + tag + QStringLiteral("p\n"));
            EXPECT_EQ(written.first, given.first) << list << " " << change;
            if (written.first.rfind("(no error)", 0) != 0)
                continue;
            // As many as the list evaluated as a statement of its own.
            const auto listAlone = outcome(open + QStringLiteral("<FN>=p := 0\n<FN>=") + text + u'\n');
            EXPECT_EQ(written.second, listAlone.second) << list << " " << change;
        }
    }
}

TEST_F(IoTables, CloseBaseLeavesEarlierTablesOpenButOutOfReach)
{
    EXPECT_EQ(error(QStringLiteral("<OPEN_BASE>={'T1', .T., {{'A','C',2,0}}}\n<OPEN_BASE>={'T2', .T., {{'A','C',2,0}}}\n"
                                   "<CLOSE_BASE>\n<DBF_NAME>=ime\n<FN>=x := 1\n<ADD_REC>")),
                    QStringLiteral("T.IO:6: ADD_REC/REPL zahteva OPEN_BASE"));
    EXPECT_EQ(dbf.tables().size(), 1u);
    EXPECT_TRUE(dbf.virtualTables.contains(QStringLiteral("T1")));
    EXPECT_TRUE(dbf.virtualTables.contains(QStringLiteral("T2")));
    EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("ARTIKLI"));
}

TEST_F(IoTables, FailureAfterOpenBaseClosesTheTableAndKeepsItsRecords)
{
    rt.area(ZuvValue("ARTIKLI")).recno = 2;
    EXPECT_EQ(error(QString::fromUtf8(kOpen) + QStringLiteral("<ADD_REC>={'NAZIV', 'Prvi'}\n<FN>=1 + 'a'")).left(7),
              QStringLiteral("T.IO:3:"));
    EXPECT_EQ(dbf.tables().size(), 1u);
    EXPECT_EQ(*rt.selectedAlias(), QStringLiteral("ARTIKLI"));
    EXPECT_EQ(rt.area().recno, 2);
    EXPECT_EQ(dbf.virtualTables[QStringLiteral("TMP")].rows.size(), 1u);
}

TEST_F(IoTables, ZapEmptiesOnlyWhenItsConditionHolds)
{
    run(QString::fromUtf8(kOpen) + QStringLiteral("<ADD_REC>\n<ADD_REC>\n<ZAP>=.F.\n<FN>=posle_f := RecCount()\n"
                                                  "<ZAP>=.T.\n<PRINT>=posle_f\n<PRINT>=RecCount()\n<ADD_REC>={'NAZIV','Novi'}"));
    EXPECT_EQ(printed, QStringList({"2", "0"}));
    EXPECT_EQ(dbf.virtualTables[QStringLiteral("TMP")].rows.size(), 1u);
}

TEST_F(IoTables, TableStatementErrors)
{
    const struct { const char* script; const char16_t* message; } cases[] = {
        {"<OPEN_BASE>={'TMP.DBF', .T., {'A','C',1,0}}", u"T.IO:1: IO OPEN_BASE zahteva virtuelni naziv"},
        {"<OPEN_BASE>={'C:TMP', .T., {'A','C',1,0}}", u"T.IO:1: IO OPEN_BASE zahteva virtuelni naziv"},
        {"<OPEN_BASE>={'TMP', .T.}", u"T.IO:1: OPEN_BASE zahteva .T. i strukturu"},
        {"<OPEN_BASE>={'TMP', .F., {'A','C',1,0}}", u"T.IO:1: OPEN_BASE zahteva .T. i strukturu"},
        {"<OPEN_BASE>='TMP'", u"T.IO:1: OPEN_BASE zahteva .T. i strukturu"},
        {"<OPEN_BASE>={'TMP', .T., {'A','X',1,0}}", u"T.IO:1: DBF: neispravno polje A"},
        {"<OPEN_BASE>={'ARTIKLI', .T., {'A','C',1,0}}", u"T.IO:1: DBF: neispravan ili zauzet alias"},
        {"<ADD_REC>={'A', 1}", u"T.IO:1: ADD_REC/REPL zahteva OPEN_BASE"},
        {"<OPEN_BASE>={'TMP', .T., {'A','C',1,0}}\n<CLOSE_BASE>\n<REPL>={'A', 'x'}", u"T.IO:3: ADD_REC/REPL zahteva OPEN_BASE"},
        {"<OPEN_BASE>={'TMP', .T., {'A','C',1,0}}\n<ADD_REC>={'B', 1}", u"T.IO:2: DBF: nepoznato polje B"},
        {"<ZAP>=.T.", u"T.IO:1: ZAP zahteva privremenu tabelu"},
        {"<INDEX>=A", u"T.IO:1: INDEX zahteva privremenu tabelu"},
        {"<ORDER>=2", u"T.IO:1: Podržan je jedan INDEX"},
        {"<ORDER>=0.5", u"T.IO:1: Očekivan ceo broj"},
        {"<ORDER>='1'", u"T.IO:1: Očekivan ceo broj"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error(QString::fromUtf8(c.script)), QString::fromUtf16(c.message)) << c.script;
    // Every failed script left nothing of its own open.
    EXPECT_EQ(dbf.tables().size(), 1u);
    EXPECT_TRUE(run(QStringLiteral("<ORDER>=1\n<ORDER>=0\n<DBF_NAME>= ime \n<RETURN>=ime == NIL")).logical());
}

TEST_F(IoTables, ZapWithoutAConditionIsAnExpressionError)
{
    const QString message = error(QString::fromUtf8(kOpen) + QStringLiteral("<ADD_REC>\n<ZAP>"));
    EXPECT_TRUE(message.startsWith(QStringLiteral("T.IO:3: "))) << message.toStdString();
    EXPECT_EQ(dbf.virtualTables[QStringLiteral("TMP")].rows.size(), 1u);
}

TEST_F(IoScript, PrintTurnsValuesIntoTextAndChecksTheFont)
{
    run(QStringLiteral("<PRINT>=12.50\n<PRINT>={'a', 0}\n<PRINT>={'b', NIL}\n<EJECT>=1 > 2\n<EJECT>=.T.\n<PRINT_YX>={'c', 0, 1, 2}\n"
                       "<PRINT_YX>\n<IZV_START>\n<IZV_END>=1"));
    EXPECT_EQ(printed, QStringList({"12.5", "a", "b", "\f"}));
    EXPECT_EQ(commands, QStringList({"PRINT_YX", "PRINT_YX", "IZV_START", "IZV_END"}));
}

// A caller's own limits and record handling; the defaults above are the report engine's.
class IoOptions : public IoScript
{
protected:
    IoOptions()
    {
        // The key of the document order reads the date as the calculations' own DTOS gives it.
        rt.registerFunction(QStringLiteral("DTOS"), [](ZuvRuntime&, const ZuvArgs& a) {
            return ZuvValue(a.arg(0).isDate() ? a.arg(0).date().toString(QStringLiteral("yyyyMMdd")) : QStringLiteral("        "));
        });
    }
    ZuvIo with(ZuvIo::Options options)
    {
        return ZuvIo(
            rt, dbf, [](const QString&, const ZuvList&) {}, [](const QString&, const ZuvList&) { return ZuvValue(); },
            [this](const QString& text) { printed.append(text); }, options);
    }
    // Notes the walk order the table R holds as each statement of a script starts.
    void watchOrder()
    {
        seen.clear();
        rt.stepHook = [this](const QString&, int line, const QString&, ZuvRuntime&) {
            const ZuvDbf::Meta* meta = dbf.table(QStringLiteral("R"));
            seen[line] = meta ? meta->cachedOrder.get() : nullptr;
        };
    }
    std::map<int, const void*> seen;
    static constexpr const char* kNumbered =
        "<OPEN_BASE>={'R', .T., {'TIP','C',1,0}, {'DAT_NAL','D',8,0}, {'BRDOK','C',4,0}, {'RBR','N',4,0}}\n"
        "<ADD_REC>={{'TIP','A'}, {'BRDOK','2'}}\n"
        "<ADD_REC>={{'TIP','A'}, {'BRDOK','1'}}\n"
        "<INDEX>=TIP + dTos( DAT_NAL ) + BRDOK\n";
};

TEST_F(IoOptions, TheStatementLimitIsTheCallers)
{
    ZuvIo io3 = with({.statementLimit = 3});
    EXPECT_TRUE(io3.run(QStringLiteral("L.IO"), QStringLiteral("<FN>=a := 1\n<FN>=b := 2\n\n<FN>=c := 3"), {}).logical());
    try {
        io3.run(QStringLiteral("L.IO"), QStringLiteral("<FN>=a := 1\n<FN>=b := 2\n<FN>=c := 3\n\n<FN>=d := 4"), {});
        ADD_FAILURE() << "no limit";
    } catch (const ZuvError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("L.IO:5: IO: prekoračen limit naredbi"));
    }
    // Each run counts afresh.
    EXPECT_TRUE(io3.run(QStringLiteral("L.IO"), QStringLiteral("<FN>=a := 1\n<FN>=b := 2\n<FN>=c := 3"), {}).logical());
}

struct CountingHost : ZuvHost
{
    void yieldPoint(ZuvRuntime&) override { ++yields; }
    ZuvValue askUi(ZuvRuntime&, const std::function<ZuvValue()>& request) override { return request(); }
    int yields = 0;
};

TEST_F(IoOptions, WithCompiledExpressionsTheScriptYieldsByTime)
{
    CountingHost host;
    rt.host = &host;
    rt.registerFunction(QStringLiteral("NAP"), [](ZuvRuntime&, const ZuvArgs&) {
        QThread::msleep(3); // a fixed time on purpose: a call that takes longer than the slice
        return ZuvValue();
    });
    const QString sleepy = QStringLiteral("<FN>=Nap()\n<FN>=Nap()\n<FN>=Nap()\n<FN>=Nap()");
    ZuvIo timed = with({.compiledSliceMs = 1});
    auto yields = [&](ZuvIo& runner) {
        host.yields = 0;
        runner.run(QStringLiteral("Y.IO"), sleepy, {});
        return host.yields;
    };
    // Without compiled expressions the count rules: four statements are far from the 256th, and
    // four calls far from the 1024th expression.
    const int counted = yields(timed);
    EXPECT_EQ(counted, 0);
    // By time, each statement after a 3 ms call starts a new slice, however long the machine
    // makes the calls: at least the three statements after the first yield. (Without the IO's own
    // slice the runtime's 12 ms expression slice may yield too when calls run long, so that run
    // has no fixed count to compare with.)
    rt.compiledExpressions = std::make_shared<QHash<QString, ZuvCompiledHandler>>();
    const int byTime = yields(timed);
    EXPECT_GE(byTime, 3);
    rt.host = nullptr;
}

// A slice longer than the cheap clock's resolution: the statement after each long call still
// yields, however little the cheap clock has moved within the slice before it.
TEST_F(IoOptions, ASliceOfSeveralMillisecondsEndsAtTheFirstStatementPastIt)
{
    CountingHost host;
    rt.host = &host;
    rt.registerFunction(QStringLiteral("NAP"), [](ZuvRuntime&, const ZuvArgs& a) {
        QThread::msleep(static_cast<unsigned long>(zuvInteger(a.arg(0)))); // a fixed time on purpose: a call of that length
        return ZuvValue();
    });
    rt.compiledExpressions = std::make_shared<QHash<QString, ZuvCompiledHandler>>();
    ZuvIo timed = with({.compiledSliceMs = 8});
    // Four calls of 12 ms: each statement after one starts a new slice.
    timed.run(QStringLiteral("Y.IO"), QStringLiteral("<FN>=Nap(12)\n<FN>=Nap(12)\n<FN>=Nap(12)\n<FN>=Nap(12)\n<FN>=1"), {});
    EXPECT_GE(host.yields, 4);
    // Short statements alone stay within one slice.
    host.yields = 0;
    timed.run(QStringLiteral("Y.IO"), QStringLiteral("<FN>=1\n<FN>=2\n<FN>=3"), {});
    EXPECT_LE(host.yields, 1);
    rt.compiledExpressions = nullptr;
    rt.host = nullptr;
}

TEST_F(IoOptions, ARenumberingReplaceKeepsTheWalkOrderOnlyWhenAsked)
{
    const QString script = QString::fromUtf8(kNumbered)
                           + QStringLiteral("<REPL>={'RBR', 5}\n<FN>=1\n<REPL>={{'rbr', 6}}\n<FN>=2\n<REPL>={'BRDOK', '3'}\n<FN>=3\n"
                                            "<ORDER>=1\n<RETURN>=1");
    ZuvIo kept = with({.keepNumberingOrder = true});
    watchOrder();
    kept.run(QStringLiteral("R.IO"), script, {});
    ASSERT_NE(seen.at(5), nullptr);
    EXPECT_EQ(seen.at(6), seen.at(5));
    EXPECT_EQ(seen.at(8), seen.at(5));
    EXPECT_EQ(seen.at(10), nullptr); // BRDOK is part of the key

    // The report engine's runner keeps it too, as the driver keeps an order whose key reads none
    // of the fields replaced, and builds it again after a change of one the key reads.
    watchOrder();
    io.run(QStringLiteral("R.IO"), script, {});
    ASSERT_NE(seen.at(5), nullptr);
    EXPECT_EQ(seen.at(6), seen.at(5));
    EXPECT_EQ(seen.at(8), seen.at(5));
    EXPECT_EQ(seen.at(10), nullptr);

    // An append never keeps it.
    watchOrder();
    kept.run(QStringLiteral("R.IO"), QString::fromUtf8(kNumbered) + QStringLiteral("<ADD_REC>={'RBR', 1}\n<FN>=1"), {});
    ASSERT_NE(seen.at(5), nullptr);
    EXPECT_EQ(seen.at(6), nullptr);

    // A key that goes on past the document key (here reading RBR itself) is another key.
    watchOrder();
    QString longer = QString::fromUtf8(kNumbered);
    longer.replace(QStringLiteral("+ BRDOK\n"), QStringLiteral("+ BRDOK + STR(RBR, 4)\n"));
    kept.run(QStringLiteral("R.IO"), longer + QStringLiteral("<REPL>={'RBR', 5}\n<FN>=1"), {});
    ASSERT_NE(seen.at(5), nullptr);
    EXPECT_EQ(seen.at(6), nullptr);

    // RBR in any case, alone; a list that also names another field changes more than the numbering.
    const struct { const char* repl; bool kept; } cases[] = {
        {"{'Rbr', 5}", true}, {"{{'rBR', 5}, {'RBR', 6}}", true}, {"{{'RBR', 5}, {'TIP', 'A'}}", false}, {"{'TIP', 'A'}", false},
    };
    for (const auto& c : cases) {
        watchOrder();
        kept.run(QStringLiteral("R.IO"), QString::fromUtf8(kNumbered) + QStringLiteral("<REPL>=") + QString::fromUtf8(c.repl) + QStringLiteral("\n<FN>=1"), {});
        ASSERT_NE(seen.at(5), nullptr) << c.repl;
        EXPECT_EQ(seen.at(6) == seen.at(5), c.kept) << c.repl;
    }
    rt.stepHook = {};
}

} // namespace
} // namespace zuv
