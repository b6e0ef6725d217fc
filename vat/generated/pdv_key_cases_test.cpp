// The compiled expressions against the interpreter, key by key: the edge cases of the routines
// with exact values and texts, and every key of the list under an automatic case, with the
// report of keys no case ran.

#include "vat/generated/pdv_differential.h"
#include "vat/translator/pdv_translation.h"

#include "legacy/interpreter/zuv_error.h"
#include "testing/zuv_test_support.h"
#include "vat/engine/pdv_test_util.h"

#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zuv;

namespace {

// A whole number with scale 0, which is why such values print as N:5(0): the digits, then the
// scale in parentheses.
ZuvValue n(std::int64_t v)
{
    return ZuvValue(ZuvNumber::fromInt(v));
}

// An array value. Rows nested in a row make the two-dimensional tables that keys such as
// _aZbir_PDV[p,2] read.
ZuvValue row(std::initializer_list<ZuvValue> items)
{
    return pdvCaseArray(ZuvList(items));
}

// A record for a case's selected row or an opened area, with the fields set in the order given.
ZuvRecord record(std::initializer_list<std::pair<const char*, ZuvValue>> fields)
{
    ZuvRecord r = zuvNewRecord();
    for (const auto& [name, value] : fields)
        r->set(QString::fromLatin1(name), value);
    return r;
}

// One edge case with what the compiled side must show. The agreement with the interpreter is
// checked for every case, whatever is filled in here; these members add exact results on top of
// it.
struct Expected
{
    const char* name;
    PdvKeyCase c;
    // Left empty where a case is about calls or variables; the value is then held to the
    // interpreter's alone.
    QString value;                // compiled value, when not empty
    // Compared even when empty, so a case without an error text also demands that the run does not
    // fail.
    QString error;                // compiled failure, when not empty
    // Matched by prefix, so "ABS(N:-5(0))" pins the argument while "AEVAL(" pins just the
    // function.
    QStringList callsHave;        // calls made, each the start of a logged call
    QStringList callsLack;        // names of functions not called
    // Must equal a whole logged entry, including the scale of a number.
    QStringList variablesHave;    // "NAME=value" after the run
    bool differenceAllowed = false;
};

// The key text keeps its own spelling, while the cases here give variable names in upper case, the
// form in which the results and errors show them.
PdvKeyCase keyCase(const char* text, std::vector<std::pair<QString, ZuvValue>> variables = {})
{
    PdvKeyCase c;
    c.text = QString::fromUtf8(text);
    c.variables = std::move(variables);
    return c;
}

// Reads the key list from the source tree. A file that cannot be opened is reported and gives no
// keys; the size check in the test that uses the list then stops it.
QStringList allKeys()
{
    QFile file(test::sourceDir() + u"/vat/generated/pdv_expression_keys.txt"_qs);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    QString error;
    QStringList out;
    for (const PdvKey& k : pdvReadKeys(QString::fromUtf8(file.readAll()), &error))
        out << k.text;
    return out;
}

} // namespace

// Runs each case through the compiled routine and the interpreter, then checks the compiled side
// against exact results. Many cases leave variables undefined on purpose: reading one would fail
// with its name, so a clean value or a different error proves that the part was not evaluated.
TEST(PdvKeyCases, EdgeCasesOfTheRoutinesGiveTheInterpretersResults)
{
    // Two totals rows. The second column holds -4 and 7, so one table serves the negative test,
    // the sum and the subscripts out of range.
    const ZuvValue zbir = row({row({ZuvValue(u"3.10"_qs), n(-4), n(0)}), row({ZuvValue(u"9a.4"_qs), n(7), n(0)})});
    std::vector<Expected> cases;
    // The blanks and the line end around a key must not cost it its routine: the hit count below
    // still has to be 1.
    cases.push_back({"blanks and a line end around a key", keyCase(" .T. \n"), u".T."_qs, {}, {}, {}, {}});
    // The next two keys differ just in letter case. Each has to find a routine, and both read the
    // one variable _DUG_.
    cases.push_back({"one spelling", keyCase("_DUG_ < 0", {{u"_DUG_"_qs, n(-1)}}), u".T."_qs, {}, {}, {}, {}});
    cases.push_back({"the other spelling", keyCase("_Dug_ < 0", {{u"_DUG_"_qs, n(3)}}), u".F."_qs, {}, {}, {}, {}});
    // The compiled side writes 0.50 with one decimal, and the scale is stored with the variable.
    // The interpreter keeps two, as a test further down shows.
    cases.push_back({"a literal with trailing zeros keeps one place", keyCase("_nToler := 0.50"), u"N:0.5(1)"_qs, {}, {}, {},
                     {u"_NTOLER=N:0.5(1)"_qs}});
    // A backslash does not escape the quote after it: the text ends there, and the argument keeps
    // the backslash as its last character.
    cases.push_back({"a backslash ends a text", keyCase("isDir (Path_APL+'User\\')", {{u"PATH_APL"_qs, ZuvValue(u"/apl/"_qs)}}),
                     u"NIL"_qs, {}, {u"ISDIR(C:'/apl/User\\')"_qs}, {}, {}});
    // _aZbir_PDV is not defined in this case, so the plain .F. proves that .and. stopped at p > 0.
    cases.push_back({"no element read when the position is 0", keyCase("p>0 .and. _aZbir_PDV[p,2] < 0", {{u"P"_qs, n(0)}}),
                     u".F."_qs, {}, {}, {}, {}});
    // The table has two rows, so p = 3 passes the first condition and fails at the subscript.
    cases.push_back({"a position past the end", keyCase("p>0 .and. _aZbir_PDV[p,2] < 0", {{u"P"_qs, n(3)}, {u"_AZBIR_PDV"_qs, zbir}}),
                     {}, u"Indeks niza van opsega"_qs, {}, {}, {}});
    cases.push_back({"a negative sum", keyCase("p>0 .and. _aZbir_PDV[p,2] < 0", {{u"P"_qs, n(1)}, {u"_AZBIR_PDV"_qs, zbir}}),
                     u".T."_qs, {}, {}, {}, {}});
    // Subscripts start at 1, so 0 is out of range. The missing ABS call proves that the target
    // element is checked before the right side is computed.
    cases.push_back({"the element is checked before ABS", keyCase("_aZbir_PDV [n8e2,2] += Abs(i)",
                                                                   {{u"N8E2"_qs, n(0)}, {u"I"_qs, n(-5)}, {u"_AZBIR_PDV"_qs, zbir}}),
                     {}, u"Indeks niza van opsega"_qs, {}, {u"ABS"_qs}, {}});
    // Row 2 holds 7, and Abs(-5) adds 5, which gives 12. The value of the assignment is the new
    // element.
    cases.push_back({"a compound assignment to an element", keyCase("_aZbir_PDV [n8e2,2] += Abs(i)",
                                                                    {{u"N8E2"_qs, n(2)}, {u"I"_qs, n(-5)}, {u"_AZBIR_PDV"_qs, zbir}}),
                     u"N:12(0)"_qs, {}, {u"ABS(N:-5(0))"_qs}, {}, {}});
    // Assignment works from the right: _iP gets its value first and passes it on to _i.
    cases.push_back({"a chained assignment", keyCase("_i:=_iP:=0"), u"N:0(0)"_qs, {}, {}, {}, {u"_I=N:0(0)"_qs, u"_IP=N:0(0)"_qs}});
    // The right side could be read (it is 5), but the target has no value to subtract from, so the
    // failure names _I.
    cases.push_back({"a compound assignment to an unknown name", keyCase("_i -= _aKn_[_p,2]",
                                                                         {{u"_P"_qs, n(1)}, {u"_AKN_"_qs, row({row({ZuvValue(u"2700"_qs), n(5)})})}}),
                     {}, u"Nepoznata promenljiva: _I"_qs, {}, {}, {}});
    {
        // NALOG exists twice, as a variable and as a field of the selected row; the field has to
        // win.
        PdvKeyCase c = keyCase("xNal:= NALOG", {{u"NALOG"_qs, ZuvValue(u"variable"_qs)}});
        c.rows = {record({{"NALOG", ZuvValue(u"field"_qs)}})};
        cases.push_back({"a field hides a variable of its name", c, u"C:'field'"_qs, {}, {}, {}, {u"XNAL=C:'field'"_qs}});
    }
    // IF computes just the branch it takes. With c empty, &c is left alone and the default text is
    // stored.
    cases.push_back({"no macro for an empty text", keyCase("c_Opsta   := IF(Empty(c),'   1',&c)", {{u"C"_qs, ZuvValue(QString())}}),
                     u"C:'   1'"_qs, {}, {}, {}, {u"C_OPSTA=C:'   1'"_qs}});
    // The same key takes its other branch: the text in c is itself evaluated, so "2+3" gives 5.
    cases.push_back({"the macro's value", keyCase("c_Opsta   := IF(Empty(c),'   1',&c)", {{u"C"_qs, ZuvValue(u"2+3"_qs)}}),
                     u"N:5(0)"_qs, {}, {}, {}, {}});
    cases.push_back({"a macro of a number", keyCase("c := &c", {{u"C"_qs, n(5)}}), {}, u"Makro mora biti tekst"_qs, {}, {}, {}});
    // An omitted argument keeps its place and arrives as NIL, so the arguments after it do not
    // move.
    cases.push_back({"empty arguments are nothing", keyCase("Add_Rec (_a,,cA_DBF,,.T.)", {{u"_A"_qs, n(1)}, {u"CA_DBF"_qs, ZuvValue(u"R"_qs)}}),
                     {}, {}, {u"ADD_REC(N:1(0), NIL, C:'R', NIL, .T.)"_qs}, {}, {}});
    // _s is undefined, yet nothing fails: with no elements there is no comparison, the scan gives
    // 0, and 0 = 0 is true.
    cases.push_back({"an empty array, no compared value", keyCase("aScan (_aNeg,{|x| x==_s }) = 0", {{u"_ANEG"_qs, pdvCaseArray({})}}),
                     u".T."_qs, {}, {}, {}, {}});
    // The match is at position 2, so "= 0" is false. The compiled side must find it without
    // calling ASCAN.
    cases.push_back({"an equality scan", keyCase("aScan (_aNeg,{|x| x==_s }) = 0",
                                                 {{u"_ANEG"_qs, row({ZuvValue(u"3.10"_qs), ZuvValue(u"8e.6"_qs)})}, {u"_S"_qs, ZuvValue(u"8e.6"_qs)}}),
                     u".F."_qs, {}, {}, {u"ASCAN"_qs}, {}});
    {
        PdvKeyCase c = keyCase("aScan (aMP_Mag,{|x| x==SIFOJ }) > 0", {{u"AMP_MAG"_qs, row({ZuvValue(u"01"_qs)})}});
        // The record has a field X, which hides the block's parameter x: the block compares 9 with
        // '01' and finds nothing. A direct equality scan would find the element, so here the
        // compiled side has to go through ASCAN.
        c.rows = {record({{"X", n(9)}, {"SIFOJ", ZuvValue(u"01"_qs)}})};
        cases.push_back({"a field X: the runtime's ASCAN", c, u".F."_qs, {}, {u"ASCAN("_qs}, {}, {}});
    }
    // The scanned value is checked before the block runs, so the complaint is about ASCAN's
    // parameter and not about the undefined _c.
    cases.push_back({"a scan of a number", keyCase("nStav := aScan (_aZbir_PDV,{|x| x[1]==_c })", {{u"_AZBIR_PDV"_qs, n(5)}}),
                     {}, u"ASCAN: neispravan tip parametra\nSintaksa: AScan(aNiz, xVrednostIliBlok)"_qs, {}, {}, {}});
    // Inside the block, $ is given the number 1 on its left. That failure surfaces with ASCAN's
    // text, not the operator's.
    cases.push_back({"a failure inside a scanned block is the scan's",
                     keyCase("aScan(_aSimb_,{|x| x$BRDOK}) > 0", {{u"_ASIMB_"_qs, row({n(1)})}, {u"BRDOK"_qs, ZuvValue(u"A-1"_qs)}}),
                     {}, u"ASCAN: neispravan tip parametra\nSintaksa: AScan(aNiz, xVrednostIliBlok)"_qs, {}, {}, {}});
    // As an expression, ENDIF is just a name that has no variable.
    cases.push_back({"a statement word", keyCase("ENDIF"), {}, u"Nepoznata promenljiva: ENDIF"_qs, {}, {}, {}});
    // Set_ANSI is not called when the condition is false, and the omitted third argument gives
    // NIL.
    cases.push_back({"a branch not taken", keyCase("IF(Sw_Ansi,Set_ANSI(),)", {{u"SW_ANSI"_qs, ZuvValue(false)}}), u"NIL"_qs, {}, {},
                     {u"SET_ANSI"_qs}, {}});
    cases.push_back({"empty elements", keyCase("{cAlias1,,,'.T.'}", {{u"CALIAS1"_qs, ZuvValue(u"GLK"_qs)}}),
                     u"A{C:'GLK',NIL,NIL,C:'.T.'}"_qs, {}, {}, {}, {}});
    cases.push_back({"one zero for both", keyCase("i_XOsnov18 := i_XOsnov8 := 0"), u"N:0(0)"_qs, {}, {}, {},
                     {u"I_XOSNOV18=N:0(0)"_qs, u"I_XOSNOV8=N:0(0)"_qs}});
    // cDP, c and cSt are undefined, so an error about the subscript proves that the element is
    // checked before the new row is built.
    cases.push_back({"the element before the right side", keyCase("_aSt_Dob [v] := {cDP,c,cSt}", {{u"V"_qs, n(0)}, {u"_AST_DOB"_qs, row({n(1)})}}),
                     {}, u"Indeks niza van opsega"_qs, {}, {}, {}});
    // l_Err is true and nothing else is defined; .or. must stop there.
    cases.push_back({"the shortcut skips INT_MP", keyCase("l_Err .or. ( i_Osnov8 <> 0 .and. Abs(Int_MP(i_Osnov8 * (s8/100)) - i_PDV8)>_nToler )",
                                                          {{u"L_ERR"_qs, ZuvValue(true)}}),
                     u".T."_qs, {}, {}, {u"INT_MP"_qs}, {}});
    // Here l_Err is false, so the inner condition is reached, and the zero base ends it before
    // INT_MP and the undefined s8 and i_PDV8.
    cases.push_back({"a zero base skips INT_MP", keyCase("l_Err .or. ( i_Osnov8 <> 0 .and. Abs(Int_MP(i_Osnov8 * (s8/100)) - i_PDV8)>_nToler )",
                                                         {{u"L_ERR"_qs, ZuvValue(false)}, {u"I_OSNOV8"_qs, n(0)}}),
                     u".F."_qs, {}, {}, {u"INT_MP"_qs}, {}});
    // A preset that nobody set behaves like any other unknown name; the next case sets it and
    // stores it.
    cases.push_back({"an unseeded preset", keyCase("lTestP := NVX_PDV_LTESTP"), {}, u"Nepoznata promenljiva: NVX_PDV_LTESTP"_qs, {}, {}, {}});
    cases.push_back({"a seeded preset", keyCase("lTestP := NVX_PDV_LTESTP", {{u"NVX_PDV_LTESTP"_qs, ZuvValue(true)}}), u".T."_qs, {}, {}, {},
                     {u"LTESTP=.T."_qs}});
    // The block's += changes the variable outside the block, once for each element, so the text
    // collects both quote characters in order.
    cases.push_back({"a block adds to a text", keyCase("aEval(_aSimb_,{|x| _cSimb_ += x })",
                                                       {{u"_ASIMB_"_qs, row({ZuvValue(u"'"_qs), ZuvValue(u"\""_qs)})}, {u"_CSIMB_"_qs, ZuvValue(QString())}}),
                     {}, {}, {u"AEVAL("_qs}, {}, {u"_CSIMB_=C:''\"'"_qs}});

    for (const Expected& e : cases) {
        SCOPED_TRACE(e.name);
        const PdvKeyComparison r = pdvCompareKeyCase(e.c);
        EXPECT_EQ(r.difference, QString()) << r.report().toStdString();
        // One hit proves that the compiled side ran its routine. Without this check a key that
        // fell back to the interpreter would agree with itself and pass.
        EXPECT_EQ(r.compiled.compiledHits, 1) << r.report().toStdString();
        // The other side must not touch a compiled routine, or the comparison would prove nothing.
        EXPECT_EQ(r.interpreted.compiledHits, 0);
        if (!e.value.isEmpty())
            EXPECT_EQ(r.compiled.value, e.value);
        EXPECT_EQ(r.compiled.error, e.error);
        for (const QString& call : e.callsHave)
            EXPECT_TRUE(std::any_of(r.compiled.calls.begin(), r.compiled.calls.end(), [&](const QString& c) { return c.startsWith(call); }))
                << call.toStdString() << " in " << r.compiled.calls.join(u"; "_qs).toStdString();
        // The parenthesis is part of the match, so a function whose name merely begins with this
        // one does not count.
        for (const QString& name : e.callsLack)
            EXPECT_FALSE(std::any_of(r.compiled.calls.begin(), r.compiled.calls.end(), [&](const QString& c) { return c.startsWith(name + u'('); }))
                << name.toStdString();
        for (const QString& variable : e.variablesHave)
            EXPECT_TRUE(r.compiled.variables.contains(variable)) << variable.toStdString() << " in " << r.compiled.variables.join(u"; "_qs).toStdString();
    }
}

// Shows the one tolerated mismatch: the printed values differ in scale, (2) against (1), and the
// comparison still reports no difference because the number is the same.
TEST(PdvKeyCases, ANonCanonicalLiteralIsTheOnlyScaleDifference)
{
    const PdvKeyComparison r = pdvCompareKeyCase(keyCase("_nToler := 0.50"));
    EXPECT_EQ(r.interpreted.value, u"N:0.5(2)"_qs);
    EXPECT_EQ(r.compiled.value, u"N:0.5(1)"_qs);
    EXPECT_EQ(r.difference, QString());
}

TEST(PdvKeyCases, ATextThatIsNoKeyIsParsedAndAgrees)
{
    // Without the blanks the text is no key: the interpreter parses it on both sides.
    const PdvKeyComparison r = pdvCompareKeyCase(keyCase("_DUG_<0", {{u"_DUG_"_qs, n(-1)}}));
    // No hit: the compiled side parsed the text like the interpreter, and still has to give the
    // right value.
    EXPECT_EQ(r.compiled.compiledHits, 0);
    EXPECT_EQ(r.compiled.value, u".T."_qs);
    EXPECT_EQ(r.difference, QString());
    // The match is exact inside the text: `len` in lower case is no key.
    const PdvKeyComparison lower = pdvCompareKeyCase(keyCase("len(_aSt_Dob)>0", {{u"_AST_DOB"_qs, pdvCaseArray({})}}));
    EXPECT_EQ(lower.compiled.compiledHits, 0);
    const PdvKeyComparison padded = pdvCompareKeyCase(keyCase("  Len(_aSt_Dob)>0  ", {{u"_AST_DOB"_qs, pdvCaseArray({})}}));
    // Blanks at the two ends are dropped before the lookup, so this one does hit.
    EXPECT_EQ(padded.compiled.compiledHits, 1);
    EXPECT_EQ(padded.compiled.value, u".F."_qs);
}

TEST(PdvKeyCases, ASynchronousFunctionMissingOrWrongIsNamedAsAVatFunction)
{
    PdvKeyCase c = keyCase("Len(_aSt_Dob)>0", {{u"_AST_DOB"_qs, pdvCaseArray({})}});
    // Takes LEN away before the key runs. The two sides then fail with different texts by design,
    // so each side is run by itself instead of being compared.
    c.prepare = [](ZuvRuntime& rt) { rt.unregisterFunction(u"LEN"_qs); };
    EXPECT_EQ(pdvRunKeyCase(c, true).error, u"Nedostaje PDV funkcija LEN"_qs);
    EXPECT_EQ(pdvRunKeyCase(c, false).error, u"Nepodržana funkcija: LEN"_qs);
}

// Uses a key that stores two variables, so a routine that had started would leave a trace.
TEST(PdvKeyCases, TheLimitAndACancelStopAHitBeforeItsRoutine)
{
    PdvKeyCase c = keyCase("_i:=_iP:=0");
    // Puts the limit at the count already reached, so the very next expression is over it.
    c.prepare = [](ZuvRuntime& rt) { rt.expressionLimit = rt.expressionCount; };
    const PdvKeyOutcome limited = pdvRunKeyCase(c, true);
    EXPECT_EQ(limited.error, u"Prekoračen limit izraza"_qs);
    // _IP is the first variable the key would set; its absence proves that the check comes before
    // the routine.
    EXPECT_FALSE(limited.variables.join(u';').contains(u"_IP="_qs));
    c.prepare = [](ZuvRuntime& rt) { rt.cancelled = true; };
    const PdvKeyOutcome cancelled = pdvRunKeyCase(c, true);
    EXPECT_EQ(cancelled.error, u"ZuvCancelled: Obrada je prekinuta"_qs);
    // A cancelled run must stop before the hit is even counted.
    EXPECT_EQ(cancelled.compiledHits, 0);
}

// Two separate demands: that no key differs, and that each key's routine really ran. The first
// could hold without the second, since a text that finds no routine is parsed on both sides and
// agrees.
TEST(PdvKeyCases, EveryKeyAgreesWithTheInterpreterAndEveryKeyRan)
{
    const QStringList keys = allKeys();
    // The exact size of the key list. It has to change together with the list, and it stops the
    // test when the file could not be read.
    ASSERT_EQ(keys.size(), 1681);
    PdvKeyCoverage coverage;
    QStringList differences;
    for (const QString& key : keys) {
        // The shared coverage map records which routines ran over all the comparisons; unrun()
        // below reads it.
        const PdvKeyComparison r = pdvCompareKeyCase(pdvAutomaticCase(key), coverage.map());
        if (!r.difference.isEmpty())
            differences << key + u": "_qs + r.report();
    }
    // Gives the number of differing keys, but prints at most 15 reports to keep the output
    // readable.
    EXPECT_TRUE(differences.isEmpty()) << differences.size() << " keys differ:\n"
                                       << differences.mid(0, 15).join(u'\n').toStdString();
    const QStringList unrun = coverage.unrun(keys);
    EXPECT_TRUE(unrun.isEmpty()) << "keys no case ran:\n" << unrun.join(u'\n').toStdString();
}

// Follows one name through changes of what it stands for. Each step builds on the state left by
// the one before, so the order matters.
TEST(PdvKeyCases, AVariableReadFollowsFramesAssignmentsAndFields)
{
    ZuvRuntime rt({}, {{u"N"_qs, n(1)}});
    PdvNativeContext c(rt);
    const QString name = QStringLiteral("N");
    EXPECT_EQ(pdvCaseText(c.v(name)), u"N:1(0)"_qs);
    // An assignment is seen at once by a context made earlier.
    rt.context().put(u"N"_qs, n(5));
    EXPECT_EQ(pdvCaseText(c.v(name)), u"N:5(0)"_qs);
    rt.context().pushFrame();
    // The private value hides the outer 5 until the frame is popped; the 5 itself is not changed.
    rt.context().declarePrivate(u"N"_qs, n(2));
    EXPECT_EQ(pdvCaseText(c.v(name)), u"N:2(0)"_qs);
    rt.context().popFrame();
    EXPECT_EQ(pdvCaseText(c.v(name)), u"N:5(0)"_qs);
    // With the area selected, its field N hides the variable; closing the area uncovers the
    // variable again.
    rt.openArea(u"T"_qs, {record({{"N", ZuvValue(u"field"_qs)}})});
    rt.select(ZuvValue(u"T"_qs));
    EXPECT_EQ(pdvCaseText(c.v(name)), u"C:'field'"_qs);
    rt.close(ZuvValue(u"T"_qs));
    EXPECT_EQ(pdvCaseText(c.v(name)), u"N:5(0)"_qs);
    EXPECT_EQ(pdv_test::failure([&] { c.v(QStringLiteral("NEMA")); }), "Nepoznata promenljiva: NEMA");
}

// A site, as the routines read names, reads what the name reads at every step: frames, fields of
// the selected area, the current row, and the error of an unknown name.
TEST(PdvKeyCases, ASiteReadsWhatItsNameReads)
{
    ZuvRuntime rt({}, {{u"N"_qs, n(1)}});
    PdvNativeContext c(rt);
    // The same two sites are read after every step, so anything a site kept from an earlier step
    // would show up as a stale value. The second one checks that a lower-case spelling reaches the
    // same variable.
    static const PdvSite site(QStringLiteral("N"));
    static const PdvSite lower(QStringLiteral("n"));
    const QString name = QStringLiteral("N");
    // The steps run in this order on one runtime, and each changes the state the previous one
    // left. The texts in expected[] match them by position.
    const std::vector<std::pair<const char*, std::function<void()>>> steps = {
        {"start", [] {}},
        {"assigned", [&] { rt.context().put(u"N"_qs, n(5)); }},
        {"private frame", [&] {
             rt.context().pushFrame();
             rt.context().declarePrivate(u"N"_qs, n(2));
         }},
        {"frame left", [&] { rt.context().popFrame(); }},
        {"area selected", [&] {
             rt.openArea(u"T"_qs, {record({{"N", ZuvValue(u"field"_qs)}})});
             rt.select(ZuvValue(u"T"_qs));
         }},
        {"current row", [&] { rt.setCurrentRow(record({{"N", ZuvValue(u"row"_qs)}})); }},
        {"row left", [&] { rt.setCurrentRow({}); }},
        {"area closed", [&] { rt.close(ZuvValue(u"T"_qs)); }},
    };
    // One text for each of the eight steps. The repeated 5 and 'field' entries check that leaving
    // a frame, a row or an area restores exactly what was there before.
    const char* expected[] = {"N:1(0)", "N:5(0)", "N:2(0)", "N:5(0)", "C:'field'", "C:'row'", "C:'field'", "N:5(0)"};
    for (size_t i = 0; i < steps.size(); ++i) {
        SCOPED_TRACE(steps[i].first);
        steps[i].second();
        EXPECT_EQ(pdvCaseText(c.v(site)), QString::fromLatin1(expected[i]));
        EXPECT_EQ(pdvCaseText(c.v(lower)), QString::fromLatin1(expected[i]));
        EXPECT_EQ(pdvCaseText(c.v(name)), QString::fromLatin1(expected[i]));
        EXPECT_EQ(pdvCaseText(c.v(site, c.reads())), QString::fromLatin1(expected[i])) << "through a stretch's view";
        // Taken anew in every round, after the step has run, because the step may have changed
        // what a view covers.
        const PdvReads view = c.reads();
        EXPECT_EQ(pdvCaseText(c.r(lower, view)), QString::fromLatin1(expected[i]));
    }
    static const PdvSite missing(QStringLiteral("NEMA"));
    // An unknown name must fail with the same text with and without a view.
    EXPECT_EQ(pdv_test::failure([&] { c.v(missing); }), "Nepoznata promenljiva: NEMA");
    EXPECT_EQ(pdv_test::failure([&] { c.v(missing, c.reads()); }), "Nepoznata promenljiva: NEMA");
}

// The reads of a routine share one view of the override and the selected record while nothing
// but reads, operators and literals runs: a call, a store or a block ends the stretch, and a view
// made inside a branch is not used after it.
TEST(PdvKeyCases, AStretchOfReadsSharesOneView)
{
    // The number is how many views the generated text takes. In "Len(A) + B" the call ends the
    // first stretch, so B needs a second view; in "aAdd(A, {B, C}) + D" the arguments share one
    // and D, read after the call, takes another.
    const std::pair<const char*, int> cases[] = {
        {"A + B + A", 1},
        {"Len(A) + B", 2},
        {"IF(A, Len(B), C) + D", 3},
        {"A .and. B", 1},
        {"X := A + B", 1},
        {"aAdd(A, {B, C}) + D", 2},
        {"aScan(A, {|x| x == B}) > C", 4}, // the block and the compared value are routines of their own
    };
    for (const auto& [key, views] : cases) {
        SCOPED_TRACE(key);
        const QString text = pdvTranslateKey(QString::fromLatin1(key));
        // Counts the text of the routine, not what happens in a run, so a branch that would not be
        // taken is counted as well.
        EXPECT_EQ(text.count(u"c.reads()"_qs), views) << qPrintable(text);
    }
}

// The keys' comparisons (<, >, <=, >=, =, ==, !=) and $ go through pdvIs, which gives the flag:
// two numbers compared where they stand, or with a number literal through pdvIsNumber, which
// compares with the parsed literal itself; a condition tests the flag with no value made of it.
TEST(PdvKeyCases, AComparisonGoesThroughPdvCompare)
{
    // The literal form is for a number on the right. "0 < A" has its literal on the left and goes
    // through the general pdvIs.
    const std::pair<const char*, const char*> cases[] = {
        {"A[I] > 0", "pdvIsNumber<ZuvOp::Gt>("},
        {"A[I, J] == B", "pdvIs<ZuvOp::ExactEq>("},
        {"!K[I] .and. B[I]!=0 .and. R[I]<=0", "pdvIsNumber<ZuvOp::Le>("},
        {"A[1] != 0", "pdvIsNumber<ZuvOp::Ne>("},
        {"A[I + 1] < B", "pdvIs<ZuvOp::Lt>("},
        {"A >= 1", "pdvIsNumber<ZuvOp::Ge>("},
        {"0 < A", "pdvIs<ZuvOp::Lt>("},
        {"A[I] = B", "pdvIs<ZuvOp::Eq>("},
        {"A $ B", "pdvIs<ZuvOp::Contains>("},
    };
    // A comparison as a condition is its flag: no logical is made of it to be tested.
    const QString condition = pdvTranslateKey(u"A $ B .or. !(C < 1) .and. D = E"_qs);
    // The key mixes $, a negated < and = under .or. and .and., so one of them turned into a
    // logical and tested again would show here.
    EXPECT_FALSE(condition.contains(u"pdvTruth"_qs)) << qPrintable(condition);
    for (const auto& [key, shown] : cases) {
        SCOPED_TRACE(key);
        const QString text = pdvTranslateKey(QString::fromLatin1(key));
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << qPrintable(text);
    }
    // And a key of that form gives the interpreter's values, true and false.
    for (const auto& [i, shown] : {std::pair{1, u".T."_qs}, std::pair{2, u".F."_qs}}) {
        // At i = 1 the three parts are !.F., 40 != 0 and 20 > 0, which gives .T.; at i = 2 the
        // first part is already false.
        const PdvKeyComparison r = pdvCompareKeyCase(keyCase("!__utKnown[__utI] .and. __utBooked[__utI]!=0 .and. __utRates[__utI]>0",
                                                             {{u"__UTKNOWN"_qs, row({ZuvValue(false), ZuvValue(true)})},
                                                              {u"__UTBOOKED"_qs, row({n(40), n(0)})},
                                                              {u"__UTRATES"_qs, row({n(20), n(10)})},
                                                              {u"__UTI"_qs, n(i)}}));
        EXPECT_EQ(r.compiled.compiledHits, 1);
        EXPECT_EQ(r.compiled.value, shown);
        EXPECT_EQ(r.difference, QString()) << r.report().toStdString();
    }
    // Against a number literal, an operand of another type gives what the interpreter gives:
    // unequal for != (a text, nothing, a logical), the operator's error for >.
    const std::pair<ZuvValue, ZuvValue> others[] = {
        {ZuvValue(u"40"_qs), n(20)},   {ZuvValue(), n(20)},   {ZuvValue(true), n(20)},
        {n(40), ZuvValue(u"20"_qs)},   {n(40), ZuvValue()},   {ZuvValue(u"x"_qs), ZuvValue(u"y"_qs)},
    };
    // No expected values are listed: both sides may fail, as long as they fail alike. The pairs
    // vary first the operand of != and then the operand of >, so each operator meets a text and an
    // empty value.
    for (size_t k = 0; k < std::size(others); ++k) {
        SCOPED_TRACE(k);
        const auto& [booked, rate] = others[k];
        const PdvKeyComparison r = pdvCompareKeyCase(keyCase("!__utKnown[__utI] .and. __utBooked[__utI]!=0 .and. __utRates[__utI]>0",
                                                             {{u"__UTKNOWN"_qs, row({ZuvValue(false)})},
                                                              {u"__UTBOOKED"_qs, row({booked})},
                                                              {u"__UTRATES"_qs, row({rate})},
                                                              {u"__UTI"_qs, n(1)}}));
        EXPECT_EQ(r.difference, QString()) << r.report().toStdString();
    }
}

// A CMD statement that only stores into a variable runs as a store: the value computed as the
// key's routine computes it, put in through the context's set, nothing given back. Any other key
// runs its routine.
TEST(PdvKeyCases, AStatementThatOnlyStoresRunsAsAStore)
{
    // The flag says whether the statement has a store form. A compound assignment, an element as
    // the target, a bare call and a scan with a block have none.
    const std::pair<const char*, bool> cases[] = {
        {"X := A + B", true},
        {"X := Y := 1", true},
        {"cPOPDV_Stav := _aKn_[p,6]", true},
        {"X += 1", false},
        {"A[1] := 2", false},
        {"aAdd(A, 1)", false},
        {"X := aScan(A, {|y| y > 1})", false},
    };
    for (const auto& [key, stores] : cases) {
        SCOPED_TRACE(key);
        const QString body = pdvTranslateStore(QString::fromLatin1(key));
        // An empty body is how pdvTranslateStore says that the key must run its routine.
        EXPECT_EQ(!body.isEmpty(), stores) << qPrintable(body);
        if (!stores)
            continue;
        // Holds for "X := Y := 1" too: of its two assignments, just one may appear as c.set.
        EXPECT_EQ(body.count(u"c.set("_qs), 1) << qPrintable(body);
        // A store gives back an empty value, so its result must not be taken for the value stored.
        EXPECT_TRUE(body.endsWith(u"return ZuvValue();\n"_qs)) << qPrintable(body);
    }
}

// A unit makes what its routines name once, at namespace scope: one site a name, one value a
// literal (a negated number its own), shared by every routine of the unit, no static left in a
// routine; a text literal that reads like a temporary's name is written as it is, and a copy of a
// literal is the literal itself.
TEST(PdvKeyCases, AUnitMakesEachSiteAndLiteralOnceForItsRoutines)
{
    // The keys overlap on purpose: A, B and the literal 1 recur, and two texts are spelled like
    // the generator's own temporaries, which a careless renaming inside quotes would damage.
    const std::vector<PdvKey> keys = {
        {0, u"A + 1"_qs}, {1, u"A + B - 1"_qs}, {2, u"A == \"s1\" .or. B == \"t2 site1\""_qs}, {3, u"{\"X\", -1, {A}}"_qs},
        {4, u"\"s1\" + A"_qs}, {5, u"Len(A) + 1"_qs}, {6, u"Left(A, 1)"_qs}, {7, u"Left(A, B)"_qs},
    };
    const PdvTranslation made = pdvTranslate(keys, 1);
    // The checks below count over one text, so all the keys have to land in a single unit.
    ASSERT_EQ(made.units.size(), 1u);
    const QString& unit = made.units.front();
    EXPECT_EQ(unit.count(u"pdvSite(QStringLiteral(\"A\"))"_qs), 1) << qPrintable(unit);
    EXPECT_EQ(unit.count(u"pdvSite(QStringLiteral(\"B\"))"_qs), 1) << qPrintable(unit);
    // Several of the keys use the literal 1, and one uses it negated; the parsed number may still
    // appear once.
    EXPECT_EQ(unit.count(u"ZuvNumber::parse(QStringLiteral(\"1\"))"_qs), 1) << qPrintable(unit);
    EXPECT_EQ(unit.count(u"QStringLiteral(\"s1\")"_qs), 1) << qPrintable(unit);
    EXPECT_EQ(unit.count(u"QStringLiteral(\"t2 site1\")"_qs), 1) << qPrintable(unit);
    // The negated literal is its own value, made from the parsed number instead of from a second
    // parse.
    EXPECT_EQ(unit.count(u"ZuvValue(-number"_qs), 1) << qPrintable(unit);
    EXPECT_FALSE(unit.contains(u"static "_qs)) << qPrintable(unit);
    // The search text is put together from pieces: four blanks, then the constructor. The indent
    // is what tells a literal made inside a routine from one made at namespace scope.
    EXPECT_FALSE(unit.contains(u"ZuvValue(QStringLiteral"_qs.prepend(u"    "_qs))) << qPrintable(unit);
    EXPECT_FALSE(unit.contains(u"const ZuvValue t"_qs.append(u"1 = value"_qs))) << qPrintable(unit);
    EXPECT_TRUE(unit.contains(u"PdvArrayMaker "_qs)) << qPrintable(unit);
    EXPECT_TRUE(unit.contains(u"ZuvArgs(&c.r("_qs)) << qPrintable(unit);
    // A call's list of one read and constants is made out of line; two reads are each copied into
    // the list before the next is read.
    EXPECT_TRUE(unit.contains(QRegularExpression(uR"(c\.fast\(site\d+, PdvArgs\{c\.r\(site\d+, w\d+\), value\d+\}\))"_qs))) << qPrintable(unit);
    // The patterns accept any digits after site, w and value, so a different numbering does not
    // break the test; what is fixed is the form of the argument list.
    EXPECT_TRUE(unit.contains(QRegularExpression(uR"(c\.fast\(site\d+, \{c\.r\(site\d+, w\d+\), c\.r\(site\d+, w\d+\)\}\))"_qs))) << qPrintable(unit);
    // The keys' own routines are written as before.
    EXPECT_TRUE(pdvTranslateKey(u"A + 1"_qs).contains(u"static const PdvSite& s1 = pdvSite(QStringLiteral(\"A\"));"_qs));
    // And such keys give the interpreter's values.
    const PdvKeyCase cases[] = {
        keyCase("x := {'','','','',Left(KONTO,1)=='5'}", {{u"KONTO"_qs, ZuvValue(u"5100"_qs)}}),
        keyCase("x := {'','','','',Left(KONTO,1)=='5'}", {{u"KONTO"_qs, n(5)}}),
        keyCase("__uTax47 := {i_PDV18,i_PDV8}", {{u"I_PDV18"_qs, n(20)}, {u"I_PDV8"_qs, ZuvValue(u"8"_qs)}}),
        keyCase("_a:= {{'VNAL',xVNal},{'NALOG',xNal},{'BRDOK',xVD}}", {{u"XVNAL"_qs, n(1)}, {u"XNAL"_qs, ZuvValue(u"N"_qs)}, {u"XVD"_qs, ZuvValue()}}),
        keyCase("Empty(c_DP)", {{u"C_DP"_qs, ZuvValue(u"  "_qs)}}),
        keyCase("Empty(c_DP)", {{u"C_DP"_qs, n(2)}}),
        keyCase("Len(_aK)", {{u"_AK"_qs, row({n(1), n(2)})}}),
        keyCase("Len(_aK)", {{u"_AK"_qs, n(2)}}),
    };
    // A generated text can look right and compute wrongly, so these cases also run. Each key is
    // tried with more than one kind of value where its routine has a quick path.
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const PdvKeyComparison r = pdvCompareKeyCase(cases[k]);
        EXPECT_EQ(r.compiled.compiledHits, 1);
        EXPECT_EQ(r.difference, QString()) << r.report().toStdString();
    }
}

// Arithmetic in a key works two numbers out where it stands and leaves any other pair to the
// runtime's operator: texts, a date and a number, dates, and the failures name the same operator.
TEST(PdvKeyCases, ArithmeticGivesTheInterpretersValuesAndErrors)
{
    // Checks that the subtraction is written in place; the cases below check what it gives.
    EXPECT_TRUE(pdvTranslateKey(u"x_Osn18 := x2-_x"_qs).contains(u"pdvArithmetic<ZuvOp::Sub>("_qs));
    const ZuvValue day(QDate(2026, 3, 31));
    // One key is run with many pairs of kinds, so both the path for two numbers and the path for
    // other pairs are taken by the same routine. The last case divides by s8/100 with s8 at 0.
    // Expected values are not listed: the interpreter's result or error is the measure.
    const PdvKeyCase cases[] = {
        keyCase("x_Osn18 := x2-_x", {{u"X2"_qs, n(120)}, {u"_X"_qs, n(20)}}),
        keyCase("x_Osn18 := x2-_x", {{u"X2"_qs, ZuvValue(u"ab  "_qs)}, {u"_X"_qs, ZuvValue(u"c"_qs)}}),
        keyCase("x_Osn18 := x2-_x", {{u"X2"_qs, day}, {u"_X"_qs, n(31)}}),
        keyCase("x_Osn18 := x2-_x", {{u"X2"_qs, day}, {u"_X"_qs, ZuvValue(QDate(2026, 1, 1))}}),
        keyCase("x_Osn18 := x2-_x", {{u"X2"_qs, n(1)}, {u"_X"_qs, ZuvValue(u"c"_qs)}}),
        keyCase("x_Osn18 := x2-_x", {{u"X2"_qs, ZuvValue()}, {u"_X"_qs, n(1)}}),
        keyCase("x2 := OSN_POR + __oP", {{u"OSN_POR"_qs, ZuvValue(u"12"_qs)}, {u"__OP"_qs, ZuvValue(u"3"_qs)}}),
        keyCase("x2 := OSN_POR + __oP", {{u"OSN_POR"_qs, day}, {u"__OP"_qs, n(1)}}),
        keyCase("i_NE18 := i_NE18 + OSN_POR*s18/100", {{u"I_NE18"_qs, n(5)}, {u"OSN_POR"_qs, n(1000)}, {u"S18"_qs, n(20)}}),
        keyCase("i_NE18 := i_NE18 + OSN_POR*s18/100", {{u"I_NE18"_qs, n(5)}, {u"OSN_POR"_qs, ZuvValue(u"x"_qs)}, {u"S18"_qs, n(20)}}),
        keyCase("i_NE18 := i_NE18 + OSN_POR*s18/100", {{u"I_NE18"_qs, n(5)}, {u"OSN_POR"_qs, n(7)}, {u"S18"_qs, ZuvValue(true)}}),
        keyCase("x_Izn2 := x_Izn2 + i_XOsnov18 * (1+s18/100)", {{u"X_IZN2"_qs, n(1)}, {u"I_XOSNOV18"_qs, n(3)}, {u"S18"_qs, n(20)}}),
        keyCase("_x := Int_MP(i_PDV_27N / (s8/100))", {{u"I_PDV_27N"_qs, n(5)}, {u"S8"_qs, n(0)}}),
    };
    // The index is put into the trace because several cases share a key text.
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const PdvKeyComparison r = pdvCompareKeyCase(cases[k]);
        EXPECT_EQ(r.compiled.compiledHits, 1);
        EXPECT_EQ(r.difference, QString()) << r.report().toStdString();
    }
}

// A key's comparisons and $ give the interpreter's truth for every pair of kinds: texts by the
// left one starting with the right (an empty right one, trailing blanks), texts inside texts,
// numbers, dates, nothing and logicals, and the same operator's failure for a pair of the wrong
// kinds.
TEST(PdvKeyCases, ComparisonsGiveTheInterpretersValuesAndErrors)
{
    // One date shared by the cases that mix a date with a number or compare it with itself.
    const ZuvValue day(QDate(2026, 3, 31));
    const ZuvValue text = ZuvValue(u"13"_qs);
    // Shortens the text operands below.
    const auto s = [](const char16_t* t) { return ZuvValue(QString::fromUtf16(t)); };
    // Each key returns with different kinds of operands. In the IF key the comparison also picks
    // the operand: c_DP of "D " starts with 'D', so DUG is tested and 5 <> 0 is true; an empty
    // c_DP picks POT, and 0 <> 0 is false. In the i_PDV keys a text or a date is placed where the
    // earlier conditions let the evaluation reach it.
    const PdvKeyCase cases[] = {
        keyCase("'3' $ cPOPDV_Stav", {{u"CPOPDV_STAV"_qs, s(u"123")}}),
        keyCase("'3' $ cPOPDV_Stav", {{u"CPOPDV_STAV"_qs, s(u"45 ")}}),
        keyCase("'3' $ cPOPDV_Stav", {{u"CPOPDV_STAV"_qs, s(u"")}}),
        keyCase("'3' $ cPOPDV_Stav", {{u"CPOPDV_STAV"_qs, n(3)}}),
        keyCase("'3' $ cPOPDV_Stav", {{u"CPOPDV_STAV"_qs, ZuvValue()}}),
        keyCase("!(G_BrPPP $ \"13\")", {{u"G_BRPPP"_qs, s(u"1")}}),
        keyCase("!(G_BrPPP $ \"13\")", {{u"G_BRPPP"_qs, s(u"")}}),
        keyCase("!(G_BrPPP $ \"13\")", {{u"G_BRPPP"_qs, s(u"4")}}),
        keyCase("!(G_BrPPP $ \"13\")", {{u"G_BRPPP"_qs, s(u"13 ")}}),
        keyCase("!(G_BrPPP $ \"13\")", {{u"G_BRPPP"_qs, ZuvValue(true)}}),
        keyCase("IF(c_DP='D',DUG,POT)<>0", {{u"C_DP"_qs, s(u"D ")}, {u"DUG"_qs, n(5)}, {u"POT"_qs, n(0)}}),
        keyCase("IF(c_DP='D',DUG,POT)<>0", {{u"C_DP"_qs, s(u"")}, {u"DUG"_qs, n(5)}, {u"POT"_qs, n(0)}}),
        keyCase("IF(c_DP='D',DUG,POT)<>0", {{u"C_DP"_qs, s(u"d")}, {u"DUG"_qs, n(5)}, {u"POT"_qs, n(2)}}),
        keyCase("IF(c_DP='D',DUG,POT)<>0", {{u"C_DP"_qs, ZuvValue()}, {u"DUG"_qs, n(5)}, {u"POT"_qs, n(2)}}),
        keyCase("IF(c_DP='D',DUG,POT)<>0", {{u"C_DP"_qs, n(1)}, {u"DUG"_qs, n(5)}, {u"POT"_qs, s(u"x")}}),
        keyCase("IF(c_DP='D',DUG,POT)<>0", {{u"C_DP"_qs, s(u"D")}, {u"DUG"_qs, day}, {u"POT"_qs, n(2)}}),
        keyCase("ValType(_i_)='C'", {{u"_I_"_qs, text}}),
        keyCase("ValType(_i_)='C'", {{u"_I_"_qs, n(1)}}),
        keyCase("(i_PDV_27N<>0 .or. i_PDV_47N<>0) .and. (i_PDV_27V=0 .and. i_PDV_47V=0)",
                {{u"I_PDV_27N"_qs, n(1)}, {u"I_PDV_47N"_qs, n(0)}, {u"I_PDV_27V"_qs, n(0)}, {u"I_PDV_47V"_qs, n(0)}}),
        keyCase("(i_PDV_27N<>0 .or. i_PDV_47N<>0) .and. (i_PDV_27V=0 .and. i_PDV_47V=0)",
                {{u"I_PDV_27N"_qs, n(0)}, {u"I_PDV_47N"_qs, s(u"0")}, {u"I_PDV_27V"_qs, n(0)}, {u"I_PDV_47V"_qs, n(0)}}),
        keyCase("(i_PDV_27N<>0 .or. i_PDV_47N<>0) .and. (i_PDV_27V=0 .and. i_PDV_47V=0)",
                {{u"I_PDV_27N"_qs, n(2)}, {u"I_PDV_47N"_qs, n(0)}, {u"I_PDV_27V"_qs, s(u"")}, {u"I_PDV_47V"_qs, n(0)}}),
        keyCase("(i_PDV_27N<>0 .or. i_PDV_47N<>0) .and. (i_PDV_27V=0 .and. i_PDV_47V=0)",
                {{u"I_PDV_27N"_qs, n(2)}, {u"I_PDV_47N"_qs, n(0)}, {u"I_PDV_27V"_qs, n(0)}, {u"I_PDV_47V"_qs, day}}),
        keyCase("pp1>0 .and. pp2>pp1", {{u"PP1"_qs, n(1)}, {u"PP2"_qs, n(2)}}),
        keyCase("pp1>0 .and. pp2>pp1", {{u"PP1"_qs, n(3)}, {u"PP2"_qs, n(2)}}),
        keyCase("pp1>0 .and. pp2>pp1", {{u"PP1"_qs, n(1)}, {u"PP2"_qs, text}}),
        keyCase("pp1>0 .and. pp2>pp1", {{u"PP1"_qs, n(1)}, {u"PP2"_qs, day}}),
        keyCase("pp1>0 .and. pp2>pp1", {{u"PP1"_qs, n(1)}, {u"PP2"_qs, ZuvValue()}}),
        keyCase("pp1>0 .and. pp2>pp1", {{u"PP1"_qs, text}, {u"PP2"_qs, n(2)}}),
        keyCase("pp1>0 .and. pp2>pp1", {{u"PP1"_qs, day}, {u"PP2"_qs, day}}),
        keyCase("pp1>0 .and. pp2>pp1", {{u"PP1"_qs, ZuvValue(true)}, {u"PP2"_qs, n(2)}}),
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        // The difference covers errors as well as values, so a pair that fails has to fail with
        // the interpreter's text.
        const PdvKeyComparison r = pdvCompareKeyCase(cases[k]);
        EXPECT_EQ(r.compiled.compiledHits, 1);
        EXPECT_EQ(r.difference, QString()) << r.report().toStdString();
    }
}

// A call's arguments computed by a routine of their own (not plain reads or literals) go into its
// list without a second copy: the last made in the list itself, each one before it moved in from
// its temporary; each is still computed before the next, and the call gives the interpreter's
// values and texts.
TEST(PdvKeyCases, ACallsComputedArgumentsGoIntoItsListWithoutACopy)
{
    // Pieces of generated text to look for. They include the numbers of sites and views, so a
    // change in how the translator numbers them changes these strings too.
    const std::pair<const char*, const char*> texts[] = {
        // An element of literal subscripts is read straight into the list, with no temporary.
        {"AllTrim(X[1])", "c.fast(s3, {c.itemAt(c.r(s1, w2), {1})})"},
        {"Left(_aK[_k],1)", "{std::move(t"},
        {"substr(_c_,_p_+1)", ", pdvArithmetic<ZuvOp::Add>("},
        {"RunCMD(A[1], B[1])", "c.call(s4, {c.itemAt(c.r(s1, w2), {1}), c.itemAt(c.r(s3, w2), {1})})"},
    };
    for (const auto& [key, shown] : texts) {
        SCOPED_TRACE(key);
        const QString text = pdvTranslateKey(QString::fromLatin1(key));
        EXPECT_TRUE(text.contains(QString::fromLatin1(shown))) << qPrintable(text);
    }
    // A conditional's branches make its value in place, and a store takes the value moved.
    const QString store = pdvTranslateStore(u"X := IF(A, B[1], 0)"_qs);
    // The two checks together show that no copy is made on the way: the branch writes its element
    // straight into the temporary, and the store then moves that temporary out.
    EXPECT_TRUE(store.contains(u" = c.itemAt(c.r(s"_qs)) << qPrintable(store);
    EXPECT_TRUE(store.contains(u"c.set(s1, std::move(t"_qs)) << qPrintable(store);
    // Covers results and failures alike. With _c_ as "3.1:25" and _p_ as 4 the text from position
    // 5 on is "25". Others give substr a number instead of a text, use subscript 3 in an array of
    // one element, or add 1 to a text.
    const PdvKeyCase cases[] = {
        keyCase("__oP := IF(isField('OSN_PORP'),OSN_PORP,0)", {{u"OSN_PORP"_qs, n(12)}}),
        keyCase("_DP := Left(_aK[_k],1)", {{u"_AK"_qs, row({ZuvValue(u"+2700"_qs), ZuvValue(u"-43"_qs)})}, {u"_K"_qs, n(2)}}),
        keyCase("_cK := substr(_aK[_k],2)", {{u"_AK"_qs, row({ZuvValue(u"+2700"_qs)})}, {u"_K"_qs, n(1)}}),
        keyCase("_cK := substr(_aK[_k],2)", {{u"_AK"_qs, row({n(5)})}, {u"_K"_qs, n(1)}}),
        keyCase("_cK := substr(_aK[_k],2)", {{u"_AK"_qs, row({ZuvValue(u"+27"_qs)})}, {u"_K"_qs, n(3)}}),
        keyCase("_z_ := Val(substr(_c_,_p_+1))", {{u"_C_"_qs, ZuvValue(u"3.1:25"_qs)}, {u"_P_"_qs, n(4)}}),
        keyCase("_z_ := Val(substr(_c_,_p_+1))", {{u"_C_"_qs, ZuvValue(u"3.1:25"_qs)}, {u"_P_"_qs, ZuvValue(u"4"_qs)}}),
    };
    for (size_t k = 0; k < std::size(cases); ++k) {
        SCOPED_TRACE(k);
        const PdvKeyComparison r = pdvCompareKeyCase(cases[k]);
        EXPECT_EQ(r.compiled.compiledHits, 1);
        EXPECT_EQ(r.difference, QString()) << r.report().toStdString();
    }
}

// A site calls the handler registered now, with the texts of a call by name.
TEST(PdvKeyCases, ASiteCallsTheHandlerNowRegistered)
{
    ZuvRuntime rt;
    PdvNativeContext c(rt);
    // Two sites with the same name, one for each way of calling, so neither test leans on what the
    // other site has already looked up.
    static const PdvSite fastSite(QStringLiteral("LEN_F"));
    static const PdvSite callSite(QStringLiteral("LEN_F"));
    // Registers a handler under the one name again and again; each registration takes the place of
    // the one before. The value is captured by copy because the handler outlives this call.
    const auto answer = [&](std::int64_t value) {
        rt.registerFunction(u"LEN_F"_qs, [value](ZuvRuntime&, const ZuvArgs& args) {
            // Refuses any count but one, so that the failure path can be compared as well.
            if (args.size() != 1)
                throw ZuvRangeFailure();
            return n(value);
        });
    };
    answer(1);
    EXPECT_EQ(pdvCaseText(c.fast(fastSite, {n(0)})), u"N:1(0)"_qs);
    EXPECT_EQ(pdvCaseText(c.call(callSite, {n(0)})), u"N:1(0)"_qs);
    // The same two sites are used again after this: had a site kept the handler of its first call,
    // it would still answer 1.
    answer(2);
    EXPECT_EQ(pdvCaseText(c.fast(fastSite, {n(0)})), u"N:2(0)"_qs);
    EXPECT_EQ(pdvCaseText(c.call(callSite, {n(0)})), u"N:2(0)"_qs);
    // Wrong arguments and a missing handler fail as the calls by name fail.
    EXPECT_EQ(pdv_test::failure([&] { c.fast(fastSite, ZuvArgs(nullptr, 0)); }),
              pdv_test::failure([&] { c.fast(u"LEN_F"_qs, ZuvArgs(nullptr, 0)); }));
    // The expected text is taken from a call by name instead of being written out, so the test
    // holds the two ways together whatever the wording is.
    EXPECT_EQ(pdv_test::failure([&] { c.call(callSite, ZuvArgs(nullptr, 0)); }),
              pdv_test::failure([&] { c.runtime.call(u"LEN_F"_qs, ZuvArgs(nullptr, 0)); }));
    rt.unregisterFunction(u"LEN_F"_qs);
    // After the handler is gone, the two ways fail with their own texts: the fast one names a
    // missing PDV function, the other gives the runtime's general message.
    EXPECT_EQ(pdv_test::failure([&] { c.fast(fastSite, {n(0)}); }), "Nedostaje PDV funkcija LEN_F");
    EXPECT_EQ(pdv_test::failure([&] { c.call(callSite, {n(0)}); }), "Nepodržana funkcija: LEN_F");
}

// Covers two shapes of handler: one without captured state, and one that holds a captured text and
// replaces itself while it is running.
TEST(PdvKeyCases, AFastCallRunsAPlainHandlerAndOneThatReplacesItself)
{
    ZuvRuntime rt;
    PdvNativeContext c(rt);
    static const PdvSite plainSite(QStringLiteral("PLAIN_F"));
    static const PdvSite selfSite(QStringLiteral("SELF_F"));
    rt.registerFunction(u"PLAIN_F"_qs, [](ZuvRuntime&, const ZuvArgs& args) {
        if (args.size() != 1)
            throw ZuvTypeFailure();
        return n(7);
    });
    EXPECT_EQ(pdvCaseText(c.fast(plainSite, {n(0)})), u"N:7(0)"_qs);
    // The handler throws a failure without any text; the function's name is put in front of the
    // message outside it.
    EXPECT_EQ(pdv_test::failure([&] { c.fast(plainSite, ZuvArgs(nullptr, 0)); }), "PLAIN_F: neispravan tip parametra");
    // A handler of its own state that registers another under its name still ends its call.
    const QString mark = u"prvi"_qs;
    // The captured text is read after the new registration, so the call has to keep the running
    // handler alive until it returns; otherwise `mark` would already be gone.
    rt.registerFunction(u"SELF_F"_qs, [mark](ZuvRuntime& r, const ZuvArgs&) {
        r.registerFunction(u"SELF_F"_qs, [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(u"drugi"_qs); });
        return ZuvValue(QString(mark));
    });
    EXPECT_EQ(c.fast(selfSite, {n(0)}).text(), u"prvi"_qs);
    // The replacement made during the first call takes effect from the next one.
    EXPECT_EQ(c.fast(selfSite, {n(0)}).text(), u"drugi"_qs);
}

// One map of compiled expressions serves two runtimes, so a routine has to find its context
// through the runtime that called it.
TEST(PdvKeyCases, EachRuntimesRoutinesRunInItsOwnContext)
{
    const std::shared_ptr<const PdvExpressionMap> map = pdvGeneratedExpressions();
    ZuvRuntime first({}, {{u"_I"_qs, n(1)}});
    ZuvRuntime second({}, {{u"_I"_qs, n(2)}});
    // Both runtimes point at the same map; nothing belonging to one runtime may be kept in it.
    first.compiledExpressions = map;
    second.compiledExpressions = map;
    // No context made over the runtime yet.
    EXPECT_EQ(pdv_test::failure([&] { first.expression(u"_i -= _aKn_[_p,2]"_qs); }), "PDV: izrazi bez PDV konteksta");
    {
        // A context ties itself to its runtime when it is made and lets go at the end of the
        // block.
        PdvNativeContext a(first);
        PdvNativeContext b(second);
        // Alternates between the runtimes for several rounds, so a context remembered from the
        // previous call would be caught.
        for (int round = 0; round < 3; ++round) {
            EXPECT_EQ(pdvCaseText(first.expression(u"_i:=_iP:=0"_qs)), u"N:0(0)"_qs);
            EXPECT_EQ(pdvCaseText(second.expression(u"i := 0"_qs)), u"N:0(0)"_qs);
            // Compares addresses: it must be this very context, not an equal one.
            EXPECT_EQ(&pdvContextOf(first), &a);
            EXPECT_EQ(&pdvContextOf(second), &b);
        }
    }
    // Both contexts have been destroyed by now, so the runtime is back to failing as it did before
    // they were made.
    EXPECT_EQ(pdv_test::failure([&] { second.expression(u"i := 0"_qs); }), "PDV: izrazi bez PDV konteksta");
}
