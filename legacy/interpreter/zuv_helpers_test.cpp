#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_value_helpers.h"
#include "legacy/interpreter/zuv_test_util.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <functional>
#include <vector>

using namespace zuv;
using namespace zuv::test;

namespace {

struct Env
{
    ZuvRuntime rt;
    Env()
    {
        ZuvHelpers(rt).registerAll();
        rt.timeZone = QTimeZone("Europe/Belgrade");
    }
};

// STRZERO calls the STR registered when it runs, however often STR is replaced between calls,
// and a copy of STRZERO put into another runtime calls that runtime's STR.
TEST(ZuvHelpersCalls, StrZeroFollowsTheStrRegisteredNow)
{
    Env env;
    ZuvRuntime& rt = env.rt;
    EXPECT_EQ(eval(rt, "STRZERO(42, 5)"), "C:00042");
    const ZuvFunction str = rt.function(QStringLiteral("STR"));
    rt.registerFunction(QStringLiteral("STR"), [str](ZuvRuntime& r, const ZuvArgs& a) {
        QString s = str(r, a).text();
        return ZuvValue(s.replace(QLatin1Char('4'), QLatin1Char('9')));
    });
    EXPECT_EQ(eval(rt, "STRZERO(42, 5)"), "C:00092");
    EXPECT_EQ(eval(rt, "STR_D(41)"), "C:              91");
    rt.registerFunction(QStringLiteral("STR"), str);
    EXPECT_EQ(eval(rt, "STRZERO(42, 5)"), "C:00042");
    rt.unregisterFunction(QStringLiteral("STR"));
    EXPECT_EQ(eval(rt, "STRZERO(42, 5)"), "ERR:Nepodržana funkcija: STR");

    ZuvRuntime other;
    ZuvHelpers(other).registerAll();
    other.registerFunction(QStringLiteral("STR"), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(u" 7"); });
    other.registerFunction(QStringLiteral("STRZERO"), rt.function(QStringLiteral("STRZERO")));
    EXPECT_EQ(eval(other, "STRZERO(42, 5)"), "C:07");
    rt.registerFunction(QStringLiteral("STR"), str);
    EXPECT_EQ(eval(rt, "STRZERO(42, 5)"), "C:00042");

    // A STR whose text has blanks after its digits too: the digits go to the end, zeros before.
    rt.registerFunction(QStringLiteral("STR"), [](ZuvRuntime&, const ZuvArgs& a) {
        return ZuvValue(QString::fromLatin1(a.integer(0) < 0 ? " -7    " : "  12 "));
    });
    EXPECT_EQ(eval(rt, "STRZERO(-7, 5)"), "C:-000007");
    EXPECT_EQ(eval(rt, "STRZERO(12, 5)"), "C:00012");

    // A STR that gives no text: STRZERO fails in words instead of reading a text that is not there.
    rt.registerFunction(QStringLiteral("STR"), [](ZuvRuntime&, const ZuvArgs&) { return zuvInt(5); });
    EXPECT_EQ(eval(rt, "STRZERO(42, 5)").rfind("ERR:STRZERO: neispravan tip parametra", 0), 0U) << eval(rt, "STRZERO(42, 5)");
    const std::string own = attempt([&] {
        return rt.run(QStringLiteral("P.CMD"), {}, QStringLiteral("RETURN STRZERO(42, 5)\nFUNCTION STR(n, w)\nRETURN .T."));
    });
    EXPECT_EQ(own.rfind("ERR:P.CMD:1: STRZERO: neispravan tip parametra", 0), 0U) << own;
    rt.registerFunction(QStringLiteral("STR"), str);
    EXPECT_EQ(eval(rt, "STRZERO(42, 5)"), "C:00042");

    // The built-in STR's texts with zeros, and its failures under STRZERO in STR's own words.
    const std::pair<const char*, const char*> failures[] = {
        {"STRZERO(42, 2000)", "ERR:STR: širina/decimale van opsega\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
        {"STRZERO(1.5, 5, 40)", "ERR:STR: širina/decimale van opsega\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
        {"STRZERO('x', 5)", "ERR:Očekivan broj, dobijeno x\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
        {"STRZERO()", "ERR:STR: nedostaje parametar ili je indeks van opsega\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
        {"STRZERO(-3.25, 8, 1)", "C:-00003.3"},
        {"STRZERO(-7, 2)", "C:-7"},
        {"STRZERO(-7, 1)", "C:*"},
        {"STRZERO(-0.04, 5, 1)", "C:000.0"},
        {"STRZERO(5)", "C:0000000005"},
        {"STRZERO(-2 / 3, 10, 4)", "C:-0000.6667"},
        {"STRZERO(-2 / 3, 6, 4)", "C:******"},
        {"STRZERO(-123456789012345678901234567890.5, 40, 1)", "C:-0000000123456789012345678901234567890.5"},
        {"STRZERO(-12345678901234567.25, 30, 1)", "C:-000000000012345678901234567.3"},
    };
    for (const auto& [text, expected] : failures)
        EXPECT_EQ(eval(rt, text), expected) << text;
}

// Each program run in a runtime of its own, with the value helpers installed, against its answer.
template <size_t N>
void expectPrograms(const ExprCase (&cases)[N])
{
    for (const ExprCase& c : cases) {
        Env env;
        const ZuvValueHelpers valueHelpers(env.rt);
        EXPECT_EQ(attempt([&] { return env.rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(c.text)); }), c.expected)
            << c.text;
    }
}

// A text function given a call's own temporary cuts, pads or changes it in place; the variables,
// array elements, literals and captured values it was given stay as they were.
TEST(ZuvHelpersCalls, TextFunctionsLeaveTheirSourcesAlone)
{
    const ExprCase cases[] = {
        {"x := '  ab  '\ny := ALLTRIM(x)\nRETURN x + '|' + y", "C:  ab  |ab"},
        // Variables lent to constant functions, with names and literals after them.
        {"x := 'abcdef'\nn := 3\nf := '*'\ny := RIGHT(x, n) + LEFT(x, 2) + SUBSTR(x, 2, n) + PADR(x, n) + PADL(x, 8, f)\n"
         "RETURN x + '|' + y + '|' + f + STR(n, 1)",
         "C:abcdef|defabbcdabc**abcdef|*3"},
        {"x := ' a '\nRETURN LTRIM(x) + '|' + RTRIM(x) + '|' + TRIM(x) + '|' + x", "C:a | a| a| a "},
        {"c := 'abcdef'\nDO WHILE LEN(c) > 1\n  c := LEFT(c, LEN(c) - 2) + RIGHT(c, 1)\nENDDO\n"
         "RETURN c + PADL(c, 3, '*') + SUBSTR(UPPER(c + 'xy'), 2, 2) + PADR(IIF(LEN(c) == 1, 'DA', c), 3) + c",
         "C:f**fXYDA f"},
        {"x := 'abc'\nRETURN UPPER(x) + x + UPPER(SUBSTR(x + 'def', 2, 4)) + x + UPPER('čx')", "C:ABCabcBCDEabcČX"},
        {"s := ''\nFOR i := 1 TO 3\n  s := s + PADL(ALLTRIM('  q '), 3, '*') + UPPER('x')\nNEXT\nRETURN s", "C:**qX**qX**qX"},
        {"a := {'  k  ', 'abcdef'}\nb := ALLTRIM(a[1]) + SUBSTR(a[2], 2, 3) + LEFT(a[2], 2) + RIGHT(a[2], 2)\n"
         "RETURN a[1] + '|' + a[2] + '|' + b",
         "C:  k  |abcdef|kbcdabef"},
        {"RETURN PADR(ALLTRIM(STR(42)), 6, '.') + '|' + PADL(LTRIM(STR(7)), 4, '0') + '|' + PADC(ALLTRIM('  ab  '), 6, '-')"
         " + '|' + PADR(STR(12345), 3) + '|' + PADL(RTRIM('xy  '), 1) + '|' + PADR(12.5, 6, '_')",
         "C:42....|0007|--ab--|   |x|12.5__"},
        {"RETURN PADL(ALLTRIM(STR(42)), 6, '*') + '|' + PADC(ALLTRIM(STR(-42)), 8, '-') + '|' + PADL(ALLTRIM(STR(5)), 10)",
         "C:****42|---42---|         5"},
        {"x := STRZERO(-42, 6)\nRETURN x + STRZERO(5, 3) + STRZERO(123, 2) + STRZERO(-1.5, 6, 1)", "C:-00042005**-001.5"},
        {"y := F()\nRETURN ALLTRIM(F()) + '|' + y + '|' + UPPER(F())\n\nFUNCTION F\nLOCAL c := '  z  '\nRETURN c", "C:z|  z  |  Z  "},
        {"x := ' v '\nb := {|| x}\nRETURN ALLTRIM(EVAL(b)) + '|' + x + '|' + PADL(EVAL(b), 5, '*')", "C:v| v |** v "},
        {"RETURN SUBSTR(UPPER('abc'), 4) + '|' + SUBSTR(UPPER('abc'), 1) + '|' + LEFT(LOWER('ABC'), 0) + '|'"
         " + RIGHT(UPPER('abc'), 9) + '|' + SUBSTR(UPPER('abcd'), 2) + '|' + LEFT(UPPER('abc'), 2)",
         "C:|ABC||ABC|BCD|AB"},
        // SUBSTR's one-character parts are shared as CHR's are: a part changed afterwards changes
        // neither its text nor a later part; a letter beyond Latin-1, the whole of a one-letter text,
        // a start before the text and one past its end are parts as before.
        {"x := 'abčd'\ns := ''\nFOR i := 0 TO 5\n  c := SUBSTR(x, i, 1)\n  s := s + c + '.'\n  c += 'z'\nNEXT\n"
         "y := SUBSTR('q', 1, 1)\ny += 'w'\nRETURN x + '|' + s + '|' + SUBSTR(x, 2, 1) + SUBSTR('q', 1, 1) + '|' + y",
         "C:abčd|a.a.b.č.d..|bq|qw"},
        // CHR's one-letter texts are shared: changing a result changes no later one.
        {"s := CHR(97)\ns := s + 'b'\ns += 'c'\nRETURN s + UPPER(CHR(97)) + PADL(CHR(97), 2, '*') + ALLTRIM(CHR(32)) + CHR(97) + CHR(159)",
         "C:abcA*aač"},
    };
    expectPrograms(cases);
}

// UPPER gives Qt's upper case of every text, ASCII four units a step or not, lent to it or its
// own: the letters next to the lower case ones ('`', '{') and beyond ASCII at any place, texts of
// every length up to a few steps; a lent text is left as it was.
TEST(ZuvHelpersCalls, UpperIsTheUpperCaseOfEveryText)
{
    Env env;
    const char16_t alphabet[] = {u'`', u'a', u'm', u'z', u'{', u'@', u'A', u'Z', u'[', 0x7F, u' ', u'0',
                                 0x010D /* č */, 0x00DF /* ß */, 0x0100};
    std::uint32_t seed = 12345;
    const auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
    for (int n = 0; n < 3000; ++n) {
        QString text;
        const int length = int(next() % 14);
        for (int k = 0; k < length; ++k) {
            // Mostly ASCII, as texts mostly are.
            const std::uint32_t pick = next() % 100;
            text.append(QChar(alphabet[pick < 96 ? pick % 12 : 12 + pick % 3]));
        }
        const QString before = text;
        const ZuvValue lent(text);
        const ZuvValue got = env.rt.call(QStringLiteral("UPPER"), ZuvArgs(&lent, 1));
        ASSERT_TRUE(got.isText());
        EXPECT_EQ(got.text(), before.toUpper()) << before.toStdString();
        EXPECT_EQ(lent.text(), before) << before.toStdString();
        ZuvValue own(QString(before.constData(), before.size()));
        const ZuvValue made = env.rt.call(QStringLiteral("UPPER"), ZuvArgs::owned(&own, 1));
        EXPECT_EQ(made.text(), before.toUpper()) << before.toStdString();
    }
}

// ALLTRIM gives what QString::trimmed gives, to the empty text, for texts with and without white
// space (blanks, tabs, a no-break space) at either end, lent to it or its own.
TEST(ZuvHelpersCalls, AllTrimIsTheTrimmedText)
{
    Env env;
    const QString texts[] = {QString(), QStringLiteral(""), QStringLiteral("a"), QStringLiteral("ab"),
                             QStringLiteral(" a"), QStringLiteral("a "), QStringLiteral(" "), QStringLiteral("    "),
                             QStringLiteral("\ta"), QStringLiteral("a\t"), QStringLiteral("a b"),
                             QString::fromUtf8("č"), QString::fromUtf8(" č "), QString::fromUtf8("\u00a0a"),
                             QString::fromUtf8("a\u00a0"), QStringLiteral("      12.50"), QStringLiteral("KONTO     ")};
    for (const QString& text : texts) {
        const ZuvValue lent(text);
        const ZuvValue got = env.rt.call(QStringLiteral("ALLTRIM"), ZuvArgs(&lent, 1));
        EXPECT_EQ(got.text(), text.trimmed()) << text.toStdString();
        EXPECT_EQ(lent.text(), text);
        ZuvValue own(QString(text.constData(), text.size()));
        EXPECT_EQ(env.rt.call(QStringLiteral("ALLTRIM"), ZuvArgs::owned(&own, 1)).text(), text.trimmed())
            << text.toStdString();
    }
}

// VAL's number as it was found before: by the pattern alone.
ZuvNumber valByPattern(const ZuvValue& value)
{
    static const QRegularExpression re(QStringLiteral("^\\s*([+-]?(?:\\d+(?:\\.\\d*)?|\\.\\d+))"));
    const QRegularExpressionMatch m = re.match(zuvDisplayText(value));
    if (!m.hasMatch())
        return ZuvNumber::fromInt(0);
    return ZuvNumber::parse(m.captured(1));
}

// VAL reads the number at the start of a text (or of a value's text) as the pattern found it:
// blanks and other white space before it, signs, points before, between and after digits, what
// follows it, and white space and digits beyond ASCII where the pattern decides alone.
TEST(ZuvHelpersCalls, ValReadsTheNumberThePatternFound)
{
    const QString texts[] = {
        QString(), QStringLiteral(""), QStringLiteral(" "), QStringLiteral("12"), QStringLiteral("  12.50kg"),
        QStringLiteral("-3"), QStringLiteral("+.5"), QStringLiteral(".5"), QStringLiteral("5."), QStringLiteral("."),
        QStringLiteral("-."), QStringLiteral("+"), QStringLiteral("-"), QStringLiteral("abc"), QStringLiteral("\t\n\v\f\r 7"),
        QStringLiteral("1e5"), QStringLiteral("1,5"), QStringLiteral("--1"), QStringLiteral("+-1"), QStringLiteral(" - 1"),
        QStringLiteral("0000123.4500"), QStringLiteral("99999999999999999999999.123456789"), QStringLiteral("12.3.4"),
        QStringLiteral("-0"), QStringLiteral("-0.00"), QStringLiteral("7 8"), QStringLiteral(".x"), QStringLiteral("5.x"),
        QString::fromUtf8("\u00a0 8"), QString::fromUtf8("8\u0663"), QString::fromUtf8("\u0663\u0664"),
        QString::fromUtf8("\u2003-5"), QString::fromUtf8("+\u0663"), QString::fromUtf8(".\u0663"),
        QString::fromUtf8("1.\u0663"), QString::fromUtf8("č5"), QString::fromUtf8("5č"), QString::fromUtf8("\u3000.25"),
        QString::fromUtf8("\uff15"), QString::fromUtf8("\u0085 3"), QStringLiteral("\x1c 3"),
    };
    for (const QString& text : texts) {
        const ZuvNumber expected = valByPattern(ZuvValue(text));
        const ZuvNumber got = ZuvHelpers::val(ZuvValue(text));
        EXPECT_EQ(got.toString(), expected.toString()) << text.toStdString();
        EXPECT_EQ(got.decimals(), expected.decimals()) << text.toStdString();
    }
    const ZuvValue values[] = {ZuvValue(), ZuvValue(ZuvNumber::parse(u"-12.345")), ZuvValue(true),
                               ZuvValue(QDate(2026, 3, 4))};
    for (const ZuvValue& value : values) {
        EXPECT_EQ(ZuvHelpers::val(value).toString(), valByPattern(value).toString()) << zuvDisplayText(value).toStdString();
        EXPECT_EQ(ZuvHelpers::val(value).decimals(), valByPattern(value).decimals());
    }
}

// STRTRAN as it was written before: the text split at the search and joined again.
QString strTranBySplitting(const QString& t, const QString& search, const QString& replace, std::int64_t first,
                           std::optional<std::int64_t> counted)
{
    if (search.isEmpty())
        return t;
    const QStringList pieces = t.split(search);
    const std::int64_t k = pieces.size() - 1;
    const std::int64_t count = counted ? *counted : k + 1;
    QString out = pieces[0];
    for (std::int64_t i = 1; i <= k; ++i) {
        out += (i >= first && i < first + count) ? replace : search;
        out += pieces[static_cast<qsizetype>(i)];
    }
    return out;
}

// STRTRAN gives the text, to the null or empty text, that splitting the text at the search and
// joining it again gave: occurrences at either end and side by side, a search that overlaps
// itself, starts and counts before, within and past the occurrences, an empty replacement.
TEST(ZuvHelpersCalls, StrTranReplacesAsSplittingAndJoiningDid)
{
    Env env;
    struct Case
    {
        QString text, search, replace;
        std::int64_t first;
        std::optional<std::int64_t> count;
    };
    const QString texts[] = {QString(), QStringLiteral(""), QStringLiteral("a"), QStringLiteral("abc"),
                             QStringLiteral("a.b.c"), QStringLiteral(".a..b."), QStringLiteral("aaaaa"),
                             QStringLiteral("čaša.šolja"), QStringLiteral("1.234.567,89")};
    const QString searches[] = {QStringLiteral("."), QStringLiteral("aa"), QStringLiteral("a"), QStringLiteral("x"),
                                QStringLiteral("abc"), QStringLiteral("ša")};
    const QString replaces[] = {QString(), QStringLiteral(""), QStringLiteral("-"), QStringLiteral("<>")};
    const std::int64_t firsts[] = {1, 2, 3, 7};
    const std::optional<std::int64_t> counts[] = {std::nullopt, 0, 1, 2, -1, 100};
    int compared = 0;
    for (const QString& text : texts) {
        for (const QString& search : searches) {
            for (const QString& replace : replaces) {
                for (const std::int64_t first : firsts) {
                    for (const std::optional<std::int64_t>& count : counts) {
                        std::vector<ZuvValue> args{ZuvValue(text), ZuvValue(search), ZuvValue(replace),
                                                   zuvInt(first)};
                        if (count)
                            args.push_back(zuvInt(*count));
                        const ZuvValue got = env.rt.call(QStringLiteral("STRTRAN"), ZuvArgs(args.data(), args.size()));
                        const QString expected = strTranBySplitting(text, search, replace, first, count);
                        ASSERT_TRUE(got.isText());
                        EXPECT_EQ(got.text(), expected) << text.toStdString() << " / " << search.toStdString();
                        EXPECT_EQ(got.text().isNull(), expected.isNull()) << text.toStdString() << " / " << search.toStdString();
                        ++compared;
                    }
                }
            }
        }
    }
    EXPECT_EQ(compared, 9 * 6 * 4 * 4 * 6);
    // The errors and the empty search as before, the count read only where a search is made.
    const ExprCase cases[] = {
        {"RETURN STRTRAN('a.b', '.', '-', 0)", "ERR:P.CMD:1: StrTran: neispravan početak"},
        {"RETURN STRTRAN('a.b', '', '-', 1, 'x') + '|' + STRTRAN('a.b', '.')", "C:a.b|ab"},
        {"RETURN STRTRAN('a.b', 'x', '-', 1, 'x')", "ERR:P.CMD:1: Očekivan broj, dobijeno x"},
    };
    expectPrograms(cases);
}

// LEFT's and RIGHT's one-unit parts of a longer text are shared as SUBSTR's are (a result changed
// afterwards changes neither the text nor a later part), a letter beyond Latin-1 and the whole of a
// one-letter text are parts as before; blanks at the end of a field's text, however many, and
// other white space before them are trimmed from lent and own texts alike.
TEST(ZuvHelpersCalls, OneUnitPartsAndLongBlankTailsAreCutAsBefore)
{
    const ExprCase cases[] = {
        {"x := 'abčd'\na := LEFT(x, 1)\nb := RIGHT(x, 1)\na += 'z'\nb += 'y'\n"
         "RETURN x + '|' + a + '|' + b + '|' + LEFT(x, 1) + RIGHT(x, 1) + '|' + LEFT('č' + x, 1) + RIGHT(x + 'č', 1)"
         " + '|' + LEFT('q', 1) + RIGHT('w', 1) + '|' + LEFT(UPPER('ab'), 1) + RIGHT(UPPER('ab'), 1)"
         " + LEFT(UPPER('a'), 1) + RIGHT(LOWER('XY'), 1)",
         "C:abčd|az|dy|ad|čč|qw|ABAy"},
        {"x := 'ab' + SPACE(21)\ny := ' c' + SPACE(9) + CHR(9) + SPACE(6)\nz := 'ab   c' + SPACE(8)\n"
         "RETURN '[' + ALLTRIM(x) + '|' + ALLTRIM(y) + '|' + ALLTRIM(UPPER(y)) + '|' + ALLTRIM(SPACE(12)) + '|'"
         " + ALLTRIM(z) + '|' + ALLTRIM(UPPER(z)) + '|' + ALLTRIM('  ' + z) + '|' + STR(LEN(x), 2) + STR(LEN(y), 3) + ']'",
         "C:[ab|c|C||ab   c|AB   C|ab   c|23 18]"},
    };
    expectPrograms(cases);
}

// An addition appends to the buffer of its left text when that is its own (a call's result);
// the variables, elements, literals, captured values and shared letters it read stay as they were.
TEST(ZuvHelpersCalls, AdditionsLeaveTheirSourcesAlone)
{
    const ExprCase cases[] = {
        {"x := 'ab'\ny := x + 'c'\nz := x + 'd' + x\nRETURN x + '|' + y + '|' + z", "C:ab|abc|abdab"},
        {"x := 'ab'\ny := F() + 'c'\nz := F() + 'd' + F()\nRETURN x + '|' + y + '|' + z + '|' + F()\n\nFUNCTION F\nRETURN x",
         "C:ab|abc|abdab|ab"},
        {"a := {'k', 'm'}\nb := a[1] + a[2]\nc := UPPER(a[1]) + a[2] + 'n'\nRETURN a[1] + a[2] + '|' + b + '|' + c", "C:km|km|Kmn"},
        {"s := ''\nFOR i := 1 TO 3\n  t := LTRIM(STR(i)) + '-'\n  u := PADR('x', 2) + 'y' + t\n  s := s + t + u\nNEXT\nRETURN s",
         "C:1-x y1-2-x y2-3-x y3-"},
        {"x := ' v '\nb := {|| x}\nRETURN (EVAL(b) + '|') + (EVAL(b) + x + '|') + x", "C: v | v  v | v "},
        {"RETURN CHR(97) + 'b' + '|' + CHR(97) + CHR(97) + '|' + (CHR(97) + CHR(98)) + CHR(97)", "C:ab|aa|aba"},
        {"x := ''\ny := LEFT(x, 0) + ''\nz := LEFT('abc', 0) + x\nRETURN VALTYPE(y) + VALTYPE(z) + STR(LEN(y + z), 1)", "C:CC0"},
        {"x := 'ab'\ny := x + UPPER('c')\nz := x + G()\nRETURN x + '|' + y + '|' + z\n\nFUNCTION G\nx := x + 'q'\nRETURN '!'",
         "C:abq|abC|ab!"},
        {"x := UPPER('a') + 1", "ERR:P.CMD:1: Očekivan broj, dobijeno A"},
    };
    expectPrograms(cases);
}

// A literal argument is the same at every call, whatever the function does with what it was given:
// a handler that takes its text and grows it, a user function that changes its parameter, a call
// whose later argument fails, and a value kept from one call handed to the next.
TEST(ZuvHelpersCalls, LiteralArgumentsStayTheSameAtEveryCall)
{
    Env env;
    ZuvRuntime& rt = env.rt;
    rt.registerFunction(QStringLiteral("GROW"), [](ZuvRuntime&, const ZuvArgs& a) {
        QString text = a.takeText(0);
        text += QLatin1Char('x');
        return ZuvValue(std::move(text));
    });
    int calls = 0;
    rt.registerFunction(QStringLiteral("KEEP"), [&calls, kept = ZuvValue()](ZuvRuntime&, const ZuvArgs& a) mutable {
        ++calls;
        ZuvValue before = kept;
        kept = a.at(0);
        return before.isNil() ? a.at(0) : before;
    });
    const ExprCase cases[] = {
        {"s := ''\nFOR i := 1 TO 3\n  s := s + GROW('ab') + GROW(UPPER('c')) + '|'\nNEXT\nRETURN s", "C:abxCx|abxCx|abxCx|"},
        {"s := ''\nFOR i := 1 TO 3\n  s := s + F('ab', 2) + '|'\nNEXT\nRETURN s\n\nFUNCTION F(p, n)\np += 'x'\nn := n + 1\nRETURN p + STR(n, 1)",
         "C:abx3|abx3|abx3|"},
        {"s := ''\nFOR i := 1 TO 3\n  s := s + KEEP('k' + STR(i, 1)) + KEEP('lit') + '|'\nNEXT\nRETURN s", "C:k1k1|litk2|litk3|"},
        {"FOR i := 1 TO 2\n  x := PADR('ab', 1 / 0)\nNEXT", "ERR:P.CMD:2: Deljenje nulom"},
        {"x := ''\nFOR i := 1 TO 2\n  x := x + GROW('q') + PADR('ab', 3, '.')\nNEXT\nRETURN x + GROW('q')", "C:qxab.qxab.qx"},
    };
    for (const ExprCase& c : cases)
        EXPECT_EQ(attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, QString::fromUtf8(c.text)); }), c.expected) << c.text;
    EXPECT_EQ(calls, 6);
}

TEST(ZuvHelpersCalls, SuffixesOfAVariableStayTheirOwnWhenEitherChanges)
{
    // RIGHT, SUBSTR to the end and a padded or trimmed text of a variable may share its buffer: a
    // later change of the variable, or of the result, changes only the one changed.
    const ExprCase cases[] = {
        {"c := '12345'\nr := RIGHT(c, 3)\nc := c + '9'\nRETURN r + '|' + c", "C:345|123459"},
        {"c := '12345'\nr := RIGHT(c, 3)\nr := r + 'x'\nr += 'y'\nRETURN r + '|' + c", "C:345xy|12345"},
        {"c := 'abcdef'\nr := SUBSTR(c, 3)\nc := 'z'\nRETURN r + '|' + c + '|' + STR(LEN(r), 1)", "C:cdef|z|4"},
        {"c := 'abcdef'\nr := SUBSTR(c, 4, 3)\nc += '!'\nRETURN r + '|' + c", "C:def|abcdef!"},
        {"c := 'ab'\nr := PADL(RIGHT(c, 1), 3, '*')\nq := PADR(SUBSTR(c, 2), 3)\nRETURN r + '|' + q + '|' + c",
         "C:**b|b  |ab"},
        {"c := REPLICATE('x', 100) + 'yz'\nr := RIGHT(c, 2)\nc := ''\nRETURN r + STR(LEN(r), 2)", "C:yz 2"},
        {"a := {'klm'}\nr := RIGHT(a[1], 2)\na[1] := UPPER(a[1])\nRETURN r + '|' + a[1] + '|' + UPPER(r)", "C:lm|KLM|LM"},
        {"s := ''\nFOR i := 1 TO 3\n  s := s + RIGHT('abc', i) + '.'\nNEXT\nRETURN s + RIGHT('abc', 0) + RIGHT('abc', 9)",
         "C:c.bc.abc.abc"},
        {"c := '  ab'\nr := LTRIM(c)\nc := c + 'q'\nRETURN r + '|' + c", "C:ab|  abq"},
    };
    expectPrograms(cases);
}

TEST(ZuvHelpersCalls, TextsMadeInTheBuffersOfTextsLetGoAreTheirOwn)
{
    // Short texts are made in the buffers of short texts let go: an element, a copy, a LOCAL
    // returned or a part still held keeps its own, whatever is made after it; a join copies parts
    // of every length whole.
    const ExprCase cases[] = {
        {"a := {}\nFOR i := 1 TO 40\n  c := PADR(LTRIM(STR(i)), 20, '.')\n  AADD(a, c)\n  c := ''\nNEXT\ns := ''\n"
         "FOR i := 1 TO 40 STEP 13\n  s := s + a[i] + '|'\nNEXT\nRETURN s",
         "C:1...................|14..................|27..................|40..................|"},
        {"x := 'ab' + STR(1, 20)\ny := x\nx := PADL('q', 25)\nz := x\nx := LEFT(y, 4) + RIGHT(z, 2)\nRETURN y + '|' + z + '|' + x",
         "C:ab                   1|                        q|ab   q"},
        {"s := ''\nFOR i := 1 TO 30\n  t := STR(i, 3) + PADL('x', 4)\n  s := s + t\nNEXT\nRETURN RIGHT(s, 14) + STR(LEN(s), 4)",
         "C: 29   x 30   x 210"},
        {"k := {}\nFOR i := 1 TO 20\n  AADD(k, F(i))\nNEXT\nRETURN k[1] + '|' + k[7] + '|' + k[20]\n\nFUNCTION F(n)\n"
         "LOCAL c := PADR(STR(n, 5), 24, '-'), d := LEFT(c, 5) + '#', e := RIGHT(c, 3)\nc := STR(n * 2, 4)\nRETURN d + c + e",
         "C:    1#   2---|    7#  14---|   20#  40---"},
        {"s := ''\nt := ''\nFOR i := 0 TO 12\n  s := s + '<' + LEFT('abcdefghijklm', i) + '>'\n"
         "  t := t + ('[' + RIGHT('čćžšđabcdefgh', i) + STR(i, 2) + ']')\nNEXT\nRETURN s + '|' + t",
         "C:<><a><ab><abc><abcd><abcde><abcdef><abcdefg><abcdefgh><abcdefghi><abcdefghij><abcdefghijk><abcdefghijkl>|"
         "[ 0][h 1][gh 2][fgh 3][efgh 4][defgh 5][cdefgh 6][bcdefgh 7][abcdefgh 8][đabcdefgh 9][šđabcdefgh10]"
         "[žšđabcdefgh11][ćžšđabcdefgh12]"},
        {"s := ''\nFOR i := 1 TO 25 STEP 8\n  w := REPLICATE('ab', i * 6)\n  v := UPPER(SUBSTR(w, 2, i * 5)) + ALLTRIM(STR(i / 7, 12, 4))\n"
         "  s := s + LEFT(v, 3) + RIGHT(v, 6) + ';'\nNEXT\nRETURN s",
         "C:BAB0.1429;BAB1.2857;BAB2.4286;BAB3.5714;"},
    };
    expectPrograms(cases);
}

TEST(ZuvHelpersCalls, PartsAndPaddingsOfSharedTextsAreCopiesOfTheirOwn)
{
    // LEFT, SUBSTR and the paddings of a text something else holds write a new text: every unit
    // of it, its end, and no change of it or of the source reaching the other.
    const ExprCase cases[] = {
        {"c := 'abcdef'\nl := LEFT(c, 4)\nm := SUBSTR(c, 2, 3)\nl += 'x'\nm := m + 'y'\nc := c + 'z'\n"
         "RETURN l + '|' + m + '|' + c + '|' + STR(LEN(l), 1) + STR(LEN(m), 1)",
         "C:abcdx|bcdy|abcdefz|54"},
        {"c := 'čćžšđ'\nRETURN LEFT(c, 2) + '|' + SUBSTR(c, 3, 2) + '|' + UPPER(LEFT(c, 3)) + '|' + c", "C:čć|žš|ČĆŽ|čćžšđ"},
        {"c := 'ab'\nl := PADL(c, 5, '*')\nr := PADR(c, 4, 'ž')\nm := PADC(c, 5, '-')\nl += '!'\n"
         "RETURN l + '|' + r + '|' + m + '|' + c + '|' + STR(LEN(l), 1) + STR(LEN(r), 1) + STR(LEN(m), 1)",
         "C:***ab!|abžž|-ab--|ab|645"},
        {"c := ''\nRETURN PADL(c, 3, '.') + '|' + PADR(c, 2) + '|' + PADC(c, 1, 'q') + '|' + PADR('x', 1) + '|' + PADL(c, 0) + '|'",
         "C:...|  |q|x||"},
        {"a := {'klmno'}\nb := LEFT(a[1], 2) + PADL(a[1], 7) + SUBSTR(a[1], 4)\nRETURN b + '|' + a[1]", "C:kl  klmnono|klmno"},
        {"s := ''\nw := 'DA'\nFOR i := 1 TO 3\n  s := s + PADR(w, 3) + PADR(IIF(i % 2 == 0, 'DA', 'NE'), 3) + LEFT(w, i)\nNEXT\nRETURN s + '|' + w",
         "C:DA NE DDA DA DADA NE DA|DA"},
    };
    expectPrograms(cases);
}

TEST(ZuvHelpersCalls, AnOwnedTextIsPaddedInItsRoomOrCopiedOutOfIt)
{
    // A call's own text padded: in its buffer when that has the room, else written into a new one
    // (a literal IIF gives, a join of a few units padded wide, a trimmed number, a centred join);
    // the literal, the variables and the texts they hold stay as they were.
    const ExprCase cases[] = {
        {"s := ''\nFOR i := 1 TO 4\n  s := s + PADR(IIF(i % 2 == 0, 'DA', 'NE'), 4, '*') + PADL(IIF(i > 2, 'x', 'yz'), 3)\nNEXT\n"
         "RETURN s + '|' + IIF(.T., 'DA', 'NE')",
         "C:NE** yzDA** yzNE**  xDA**  x|DA"},
        {"c := 'Artikal '\nFOR i := 9 TO 11\n  x := PADR(c + LTRIM(STR(i)), 30, '.')\n  y := PADL(c + LTRIM(STR(i)), 12)\nNEXT\n"
         "RETURN x + '|' + y + '|' + c + STR(LEN(x), 3) + STR(LEN(y), 3)",
         "C:Artikal 11....................|  Artikal 11|Artikal  30 12"},
        {"n := 7\nRETURN PADC(ALLTRIM(STR(n / 3, 12, 3)), 9, '-') + '|' + PADL(ALLTRIM(STR(n)), 4, '0') + '|' + PADR(LTRIM(STR(-n)), 40, '=')",
         "C:--2.333--|0007|-7======================================"},
        {"c := 'ab'\nd := 'cd'\nx := PADC(c + d, 41, '.') + PADC(c + d + 'e', 6) + PADL(c + d, 4) + PADR(c + d, 2)\n"
         "RETURN x + '|' + c + d + STR(LEN(x), 4)",
         "C:..................abcd...................abcde abcdab|abcd  53"},
        {"x := PADR(UPPER('ab'), 3, '?')\ny := PADL(UPPER('ab'), 1)\nRETURN x + '|' + y + '|' + UPPER('ab')", "C:AB?|A|AB"},
    };
    expectPrograms(cases);
}

TEST(ZuvHelpersCalls, OneCharacterPartsAreTheirOwnTextsWhateverChangesAfter)
{
    // A part of one character below 256 is a text every such part shares: a change of one, of
    // another or of the source reaches none of the others; a character above stays a part as before.
    const ExprCase cases[] = {
        {"c := 'abcab'\np := SUBSTR(c, 2, 1)\nq := LEFT('bz', 1)\nr := RIGHT(c, 1)\np += 'x'\nq := q + 'y'\n"
         "c := 'zzz'\nRETURN p + '|' + q + '|' + r + '|' + SUBSTR('abcab', 5, 1) + '|' + c",
         "C:bx|by|b|b|zzz"},
        {"s := ''\nw := 'ažb '\nFOR i := 1 TO 5\n  s := s + '<' + SUBSTR(w, i, 1) + '>'\nNEXT\n"
         "RETURN s + STR(LEN(SUBSTR(w, 4, 1)), 2) + '|' + UPPER(SUBSTR(w, 2, 1)) + UPPER(LEFT(w, 1)) + RIGHT(w, 2)",
         "C:<a><ž><b>< ><> 1|ŽAb "},
        {"a := {}\nFOR i := 1 TO 3\n  AADD(a, SUBSTR('xyx', i, 1))\nNEXT\na[1] += '1'\na[2] := PADL(a[2], 3)\n"
         "RETURN a[1] + '|' + a[2] + '|' + a[3] + '|' + LOWER(UPPER(a[3]))",
         "C:x1|  y|x|x"},
    };
    expectPrograms(cases);
}

TEST(ZuvHelpersCalls, OneCharacterPartsShareOneBuffer)
{
    const QString first = ZuvHelpers::part(QStringLiteral("abc"), 1, 1);
    const QString second = ZuvHelpers::part(QString(QStringLiteral("qbq")).append(u'!'), 1, 1);
    EXPECT_EQ(first, u"b");
    EXPECT_EQ(first.constData(), second.constData());
    EXPECT_EQ(ZuvHelpers::part(QStringLiteral("ač"), 1, 1), u"č");
}

TEST(ZuvHelpersCalls, NumberTextsJoinInTheirOwnRoomOnlyWhenNothingElseHoldsThem)
{
    // STR's text has room past its end for a short addition: used by the addition to a call's own
    // result, never by one to a variable, an element or a copy that still holds the text.
    const ExprCase cases[] = {
        {"x := STR(5, 3)\ny := x + 'ab'\nz := x + 'cd'\nRETURN x + '|' + y + '|' + z", "C:  5|  5ab|  5cd"},
        {"a := {STR(7, 2)}\nb := a[1] + 'q'\nc := a[1]\nc += 'r'\nRETURN a[1] + '|' + b + '|' + c", "C: 7| 7q| 7r"},
        {"s := ''\nFOR i := 8 TO 11\n  s := s + (STR(i, 2) + '.') + PADR(ALLTRIM(STR(i)), 3) + 'x'\nNEXT\nRETURN s",
         "C: 8.8  x 9.9  x10.10 x11.11 x"},
        {"x := STR(1, 2) + REPLICATE('y', 20) + STR(2, 2)\nRETURN x + STR(LEN(x), 3)", "C: 1yyyyyyyyyyyyyyyyyyyy 2 24"},
        {"x := STR(3, 1)\ny := {|| x + '!'}\nRETURN EVAL(y) + EVAL(y) + x", "C:3!3!3"},
    };
    expectPrograms(cases);
}

TEST(ZuvHelpersCalls, TrimmedAsQStringTrimsBothInPlaceAndShared)
{
    // ALLTRIM's text is QString::trimmed's, for a text nothing else shares (cut in its own buffer)
    // and for a shared one (left as it was).
    const QString texts[] = {QString(),
                             QStringLiteral(""),
                             QStringLiteral("ab"),
                             QStringLiteral("   "),
                             QStringLiteral("  ab"),
                             QStringLiteral("ab  "),
                             QStringLiteral(" a b "),
                             QStringLiteral("\t\r\n ab\f\v"),
                             QString::fromUtf16(u"\u00a0\u2003čž\u3000"),
                             QString::fromUtf16(u"\u0085x"),
                             QStringLiteral("         7"),
                             QStringLiteral("    \t    x"),
                             QStringLiteral("        \t        abcdefghijklmnopq r  "),
                             QStringLiteral("            33333.333")};
    for (const QString& text : texts) {
        const QString expected = text.trimmed();
        const QString source = text;
        const QString shared = ZuvHelpers::trimmed(source);
        EXPECT_EQ(shared, expected) << text.toStdString();
        EXPECT_EQ(shared.isNull(), expected.isNull()) << text.toStdString();
        EXPECT_EQ(source, text);
        QString own(text.constData(), text.size());
        if (text.isNull())
            own = QString();
        const QString trimmed = ZuvHelpers::trimmed(std::move(own));
        EXPECT_EQ(trimmed, expected) << text.toStdString();
        EXPECT_EQ(trimmed.isNull(), expected.isNull()) << text.toStdString();
        EXPECT_EQ(trimmed.utf16()[trimmed.size()], 0) << text.toStdString();
    }
    // LTRIM: the same blanks, of a variable's text (shared) and of a call's own.
    const ExprCase leftTrims[] = {
        {"x := '   '\ny := LTRIM(x)\nRETURN '[' + y + ']' + STR(LEN(y), 1) + '[' + LTRIM(SPACE(3)) + ']' + x + '|'", "C:[]0[]   |"},
        {"x := CHR(9) + ' a b '\nRETURN '[' + LTRIM(x) + '][' + LTRIM(UPPER(x)) + '][' + LTRIM('') + ']' + STR(LEN(x), 1)",
         "C:[a b ][A B ][]6"},
        {"x := STR(42)\ny := LTRIM(x)\ny += '!'\nRETURN y + '|' + x + '|' + LTRIM(STR(-7, 5)) + 'q'", "C:42!|        42|-7q"},
    };
    expectPrograms(leftTrims);
    // A trimmed number keeps the room of its buffer for the padding after it.
    Env env;
    EXPECT_EQ(eval(env.rt, "PADR(ALLTRIM(STR(7)), 10) + SUBSTR('abcdef', 2, 3) + '|' + PADL(ALLTRIM(STR(-12.5, 9, 2)), 8, '*')"),
              "C:7         bcd|**-12.50");
    // ALLTRIM of a call's own text: blanks in front only, at both ends, none, all, and other spaces.
    const ExprCase ownTrims[] = {
        {"RETURN '[' + ALLTRIM(STR(5)) + '][' + ALLTRIM(STR(123456789, 9)) + '][' + ALLTRIM(SPACE(3) + 'x' + SPACE(2))"
         " + '][' + ALLTRIM(CHR(9) + ' a') + '][' + ALLTRIM(SPACE(4)) + '][' + ALLTRIM(STR(1 / 3, 30, 20)) + ']'",
         "C:[5][123456789][x][a][][0.33333333333333333333]"},
    };
    expectPrograms(ownTrims);
}

TEST(ZuvHelpersCalls, PaddingsAreTheFillAroundTheTextInPlaceAndShared)
{
    // Every length a text is moved by (none, one, a few, up to sixteen, more) and every length of
    // fill (none, fewer than four, four, more), padded in its own buffer with room to spare, in one
    // without the room, and shared; too long a text is cut to the width.
    const QChar fills[] = {u' ', u'*', QChar(u'ž')};
    for (int size = 0; size <= 21; ++size) {
        QString text;
        for (int i = 0; i < size; ++i)
            text.append(QChar(u'a' + i));
        for (qsizetype width = 0; width <= 26; ++width) {
            for (const QChar fill : fills) {
                for (int side = 0; side < 3; ++side) {
                    const bool left = side == 0;
                    const bool center = side == 2;
                    const qsizetype missing = std::max<qsizetype>(width - size, 0);
                    const qsizetype before = center ? missing / 2 : left ? missing : 0;
                    const QString expected = size >= width ? text.left(width)
                                                           : QString(before, fill) + text + QString(missing - before, fill);
                    const QString shared = text;
                    EXPECT_EQ(ZuvHelpers::padText(shared, width, fill, left, center), expected) << size << ' ' << width;
                    EXPECT_EQ(shared, text);
                    QString roomy;
                    roomy.reserve(40);
                    roomy.append(text);
                    const QString padded = ZuvHelpers::padText(std::move(roomy), width, fill, left, center);
                    EXPECT_EQ(padded, expected) << size << ' ' << width << ' ' << side;
                    EXPECT_EQ(padded.utf16()[padded.size()], 0);
                    QString exact(text.constData(), text.size());
                    EXPECT_EQ(ZuvHelpers::padText(std::move(exact), width, fill, left, center), expected) << size << ' ' << width;
                }
            }
        }
    }
}

TEST(ZuvHelpersCalls, CutsOfACallsOwnTextAreTheCutsOfACopy)
{
    // LEFT, RIGHT and SUBSTR of a text no one else holds cut it in its own buffer: the same parts,
    // whole, empty, one unit, from the start and to the end, as of a variable's text, and a text
    // joined to a cut ends where the cut ends.
    const ExprCase cases[] = {
        {"x := 'abcdefgh'\ns := ''\nFOR n := 0 TO 9\n  s := s + '[' + LEFT(UPPER(x), n) + '|' + LEFT(x, n) + ']'\nNEXT\nRETURN s",
         "C:[|][A|a][AB|ab][ABC|abc][ABCD|abcd][ABCDE|abcde][ABCDEF|abcdef][ABCDEFG|abcdefg][ABCDEFGH|abcdefgh]"
         "[ABCDEFGH|abcdefgh]"},
        {"x := 'abcdef'\ns := ''\nFOR n := 0 TO 7\n  s := s + '[' + RIGHT(UPPER(x), n) + '|' + SUBSTR(UPPER(x), 2, n) + ']'\nNEXT\nRETURN s",
         "C:[|][F|B][EF|BC][DEF|BCD][CDEF|BCDE][BCDEF|BCDEF][ABCDEF|BCDEF][ABCDEF|BCDEF]"},
        {"RETURN LEFT(STR(12345, 10), 7) + 'x' + SUBSTR(STR(-12.5, 8, 2), 3, 4) + 'y' + LEFT(PADR('ab', 6, '.'), 3) + 'z'",
         "C:     12x-12.yab.z"},
    };
    expectPrograms(cases);
}

TEST(ZuvHelpersCalls, IntCutsTowardZeroWhateverTheMantissa)
{
    // Small mantissas of every scale, quotients held in place, big mantissas and failures.
    Env env;
    const std::pair<const char*, const char*> cases[] = {
        {"STR(INT(7.9), 5) + STR(INT(-7.9), 5) + STR(INT(-0.5), 3) + STR(INT(0.5), 3)", "C:    7   -7  0  0"},
        {"STR(INT(1 / 3), 3) + STR(INT(-22 / 7), 3) + STR(INT(5), 3)", "C:  0 -3  5"},
        {"STR(INT(-9.99999999999999999), 3) + STR(INT(0.999999999999999999), 3)", "C: -9  0"},
        {"STR(INT(12345678901234567890.5), 25)", "C:     12345678901234567890"},
        {"STR(INT(-999999999999999999.9), 22, 1)", "C: -999999999999999999.0"},
        {"INT(2.5) == 2", "L:true"},
        {"INT('x')", "ERR:Očekivan broj, dobijeno x"},
        {"INT()", "ERR:INT: nedostaje parametar ili je indeks van opsega"},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(eval(env.rt, text), expected) << text;
}

class ZuvHelpersTest : public ::testing::TestWithParam<ExprCase>
{};

TEST_P(ZuvHelpersTest, Answers)
{
    Env env;
    EXPECT_EQ(eval(env.rt, GetParam().text), GetParam().expected) << GetParam().text;
}

const ExprCase kCases[] = {
    // texts and numbers
    {"PADL('abc', 5)", "C:  abc"},
    {"PADL('abcdef', 3)", "C:abc"},
    {"PADC('ab', 5, '*')", "C:*ab**"},
    {"PADR(12.50, 6)", "C:12.5  "},
    {"PADR('a', 3, '**')", "ERR:PAD: širina ili znak popune nisu ispravni"},
    {"PADR('a', 10001)", "ERR:PAD: širina ili znak popune nisu ispravni"},
    {"PADR('', 3)", "C:   "},
    {"PADL('', 0)", "C:"},
    {"PADR('abc', 0)", "C:"},
    {"PADR('abc', 3)", "C:abc"},
    {"PADR('čćšžđ', 7, '.')", "C:čćšžđ.."},
    {"PADL('čćšžđ', 3)", "C:čćš"},
    {"PADC('čš', 5, 'ž')", "C:žčšžž"},
    {"PADC('abcdef', 3)", "C:abc"},
    {"PADC('', 2)", "C:  "},
    {"PADR(-1.50, 6)", "C:-1.5  "},
    {"PADL(.T., 6)", "C:  true"},
    {"PADR('a', -1)", "ERR:PAD: širina ili znak popune nisu ispravni"},
    {"PADR('a', 3, '')", "ERR:PAD: širina ili znak popune nisu ispravni"},
    {"SUBSTR('', 1, 2)", "C:"},
    {"SUBSTR('abc', 2, 0)", "C:"},
    {"SUBSTR('abc', 2, -1)", "C:"},
    {"SUBSTR('abc', 1, 9)", "C:abc"},
    {"SUBSTR('čćšžđ', 2, 3)", "C:ćšž"},
    {"SUBSTR('abcdef', 0, 2)", "C:ab"},
    {"SUBSTR('abcdef', 5)", "C:ef"},
    {"SUBSTR('abc', 9)", "C:"},
    {"SUBSTR('abc', 1, -1)", "C:"},
    {"RIGHT('abc', 5)", "C:abc"},
    {"LEFT('abc', -1)", "C:"},
    {"AT('b', 'abcb')", "N:2"},
    {"AT('', 'abc')", "N:1"},
    {"RAT('b', 'abcb')", "N:4"},
    {"RAT('', 'abc')", "N:4"},
    {"STRTRAN('a.b.c.d', '.', '-', 2, 1)", "C:a.b-c.d"},
    {"STRTRAN('aaa', 'aa', 'x')", "C:xa"},
    {"STRTRAN('abc', '', 'x')", "C:abc"},
    {"STRTRAN('abc', 'b', 'x', 0)", "ERR:StrTran: neispravan početak"},
    {"VAL('  -12.50kg')", "N:-12.5"},
    {"STR(VAL('-12.50'), 6, 2)", "C:-12.50"},
    {"VAL('.')", "N:0"},
    {"VAL(NIL)", "N:0"},
    {"VAL('1,5')", "N:1"},
    {"VAL('-.5')", "N:-0.5"},
    {"INT(-2.7)", "N:-2"},
    {"ABS(-2.5)", "N:2.5"},
    {"INT_MP(2.345)", "N:2.35"},
    {"INT_MP(1234, -2)", "N:1200"},
    {"INT_MP(1, 11)", "ERR:Int_MP: decimale van opsega"},
    {"J_CENAK(0, 0)", "N:0"},
    {"J_CENAK(10, 3)", "N:3.33"},
    {"J_CENAK(1, 0)", "ERR:Deljenje nulom"},
    {"ADDNAVOD(\"it's\")", "C:\"it's\""},
    {"ADDNAVOD('ab')", "C:'ab'"},
    {"_TABLE('unos_2')", "C:UNOS"},
    {"_TABLE('S_S2')", "C:S_S2"},
    {"_TABLE('S_PP12')", "C:S_PP"},
    {"_TABLE('GLK_')", "C:GLK"},
    {"MILLISEC(70000)", "ERR:MilliSec: 0–60000 ms"},
    {"MILLISEC(1)", "U:null"},
    // arrays and blocks
    {"ARRAY(2, 3)", "A:[[null, null, null], [null, null, null]]"},
    {"ARRAY(101, 100)", "ERR:ARRAY: preveliki niz"},
    {"LEN(ARRAY(0, 100000))", "N:0"},
    {"ARRAY()", "ERR:ARRAY: nedostaje dimenzija"},
    {"ARRAY(-1)", "ERR:ARRAY: negativna dimenzija"},
    {"AINS({1, 2, 3}, 1)", "A:[null, 1, 2]"},
    {"ADEL({1, 2, 3}, 3)", "A:[1, 2, null]"},
    {"ADEL({}, 1)", "ERR:ADel: indeks van opsega"},
    {"AINS({1}, 2)", "ERR:AIns: indeks van opsega"},
    {"ASIZE({1, 2}, 0)", "A:[]"},
    {"ASIZE({1}, 3)", "A:[1, null, null]"},
    {"ASIZE({1}, 10001)", "ERR:ASize: dužina van opsega"},
    {"AFILL({1, 2, 3}, 0, 3, 100)", "A:[1, 2, 0]"},
    {"CBEVAL('1+1')", "N:2"},
    {"CBEVAL(5)", "N:5"},
    {"CBEVAL({|a| a * 2}, 4)", "N:8"},
    // dates
    {"CTOD('31.12.2023')", "D:2023-12-31"},
    {"CTOD('31.02.2024')", "D:  .  .    "},
    {"CTOD('2024-02-30')", "D:  .  .    "},
    {"CTOD('abc')", "D:  .  .    "},
    {"CTOD('  .  .    ')", "D:  .  .    "},
    {"CTOD('2024-01-15T10:30:00')", "D:2024-01-15"},
    {"CTOD('20240230')", "D:2024-03-01"},
    {"CTOD(5)", "ERR:CTOD očekuje tekst datuma"},
    {"DTOC(CTOD('05.03.2024'))", "C:05.03.2024"},
    {"DTOC(CTOD(''))", "C:  .  .    "},
    {"DTOC('01.01.1900')", "C:  .  .    "},
    {"DTOC('01.01.1901')", "C:"},
    {"D2C(CTOD(''), .T.)", "C:          "},
    {"DTOC('31.02.2024')", "ERR:Neispravan datum: 31.02.2024"},
    {"YEAR(CTOD(''))", "N:0"},
    {"MONTH('15.07.2024')", "N:7"},
    {"DAY('2024-07-15')", "N:15"},
    {"DOY('01.06.2024')", "N:366"},
    {"DOY('01.06.2023')", "N:365"},
    {"EOM('10.02.2024')", "D:2024-02-29"},
    {"LASTDAYOM('10.02.2024')", "N:29"},
    {"EOM('31.12.2024')", "D:2024-12-31"},
    {"EOY(CTOD(''))", "D:  .  .    "},
    {"EMPTYD('02.01.1990')", "L:true"},
    {"EMPTYD('03.01.1990')", "L:false"},
    {"EMPTYD('  .  .    ')", "L:true"},
    {"EMPTYD('1.1.2024')", "ERR:Neispravan datum: 1.1.2024"},
    {"EMPTY2(CTOD('01.01.1990'))", "L:true"},
    {"EMPTY2(CTOD('02.01.1990'))", "L:false"},
    {"EMPTY2('aÿ')", "L:true"},
    {"EMPTY2(0)", "L:true"},
    {"EMPTY2('abc')", "L:false"},
    {"EMPTY2('01.01.1990')", "L:false"},
    {"VALTYPE(DATE())", "C:D"},
    {"LEN(TIME())", "N:5"},
    // a zoned time stamp gives its local date, not the UTC one
    {"DTOC('2024-05-10T23:30:00Z')", "C:11.05.2024"},
    {"DTOC('2024-01-10T23:30:00+00:00')", "C:11.01.2024"},
    {"DTOC('2024-05-11T01:30:00+02:00')", "C:11.05.2024"},
    {"CTOD('2024-05-10T23:30:00Z')", "D:2024-05-11"},
    // number formats
    {"STR_Z(1234567.891)", "C:    1.234.567,89"},
    {"STR_Z(-0.004)", "C:            0,00"},
    {"STR_Z(1234.5, 6)", "C:1234,5"},
    {"STR_Z(5.001, , , , .T.)", "C:               5"},
    {"STR_Z(4.999, , , , .T.)", "C:            5,00"},
    {"STR_Z(0, , .T.)", "C:                "},
    {"STR_Z('12')", "C:                "},
    {"STR_Z(5, , , , , .F.)", "C:                "},
    {"STR_Z(12345678901.5)", "C:  12345678901.50"},
    {"STR_Z(12, , , , , , .T.)", "C:          =12,00"},
    {"STR_Z(1, 0)", "ERR:Str_z: širina/decimale van opsega"},
    {"STR_K(12)", "C:    12    "},
    {"STR_K(12.5)", "C:    12.500"},
    {"STR_K(12.5, , 2)", "C:     12.50"},
    {"STR_K(7.0001)", "C:         7"},
    {"STR_K(1, 4, , 3)", "ERR:Str_k: širina/decimale van opsega"},
    {"STR_0(123.5, 4)", "C: 124"},
    {"STR_0(0, 8)", "C:        "},
    {"STR_0(1.5)", "C:            1.50"},
    {"STRZERO(42, 5)", "C:00042"},
    {"STRZERO(-42, 5)", "C:-0042"},
    {"STRZERO(0, 3)", "C:000"},
    {"STRZERO(7)", "C:0000000007"},
    {"STRZERO(20000, 13)", "C:0000000020000"},
    {"STRZERO(-1234, 9)", "C:-00001234"},
    {"STRZERO(1234, 4)", "C:1234"},
    {"STRZERO(12345, 8)", "C:00012345"},
    {"STRZERO(-7, 2)", "C:-7"},
    {"STRZERO(-7, 1)", "C:*"},
    {"STRZERO(2.5, 4)", "C:0003"},
    {"STRZERO(-2.5, 4)", "C:-003"},
    {"STRZERO(-1.234, 8, 2)", "C:-0001.23"},
    {"STRZERO(1.5, 8, 4)", "C:001.5000"},
    {"STRZERO(-0.001, 6, 2)", "C:000.00"},
    {"STRZERO(12345678901234567890123, 25)", "C:0012345678901234567890123"},
    {"STRZERO(1, 0)", "ERR:STR: širina/decimale van opsega\nSintaksa: Str(nBroj, [nSirina], [nDecimale])"},
    {"STRZERO(123456, 5)", "C:*****"},
    {"STR_D(100)", "C:             100"},
    {"STR_D(2.5)", "C:               3"},
    // AOP without an S_AOP area
    {"GET_AOP('0012')", "C:0012"},
    {"GET_AOP('$:0012')", "C:"},
};

INSTANTIATE_TEST_SUITE_P(Functions, ZuvHelpersTest, ::testing::ValuesIn(kCases));

TEST(ZuvHelpersSettingsTest, SettingsChangeDefaults)
{
    Env env;
    env.rt.context().setPublic(QStringLiteral("FIX_DEC"), n("0"));
    EXPECT_EQ(eval(env.rt, "STR_Z(1234.56, , , 2)"), "C:           1.235");
    EXPECT_EQ(eval(env.rt, "STR_Z(1234.56, , , 2, , , , .F.)"), "C:        1.234,56");
    env.rt.context().setPublic(QStringLiteral("__CSEP"), ZuvValue(QString()));
    EXPECT_EQ(eval(env.rt, "STR_Z(1234567, , , , , , , .F.)"), "C:      1234567,00");
    env.rt.context().setPublic(QStringLiteral("__CSEP"), n("1"));
    EXPECT_EQ(eval(env.rt, "STR_Z(1)"), "ERR:STR_Z: neispravan tip parametra");
    env.rt.context().setPublic(QStringLiteral("SW_INTMPDEC"), n("1"));
    EXPECT_EQ(eval(env.rt, "INT_MP(2.345)"), "N:2.3");
    env.rt.context().setPublic(QStringLiteral("CSERVER"), ZuvValue(u"MSSQL"));
    EXPECT_EQ(eval(env.rt, "_TABLE('unos_2')"), "C:unos");
    env.rt.context().setPublic(QStringLiteral("_LCALLFRP"), ZuvValue(true));
    EXPECT_EQ(eval(env.rt, "STR_K(12)"), "C:       12    ");
}

// A setting found nowhere is not looked up again while nothing changed, but every way a variable
// of its name comes to be seen is seen at the next use: a public made, a private of a new level,
// an assignment making a private, a new name in the innermost frame of a block's frames (which
// shadows nothing), a program's entry of the name taken again; and when the name is gone again,
// the default is back.
TEST(ZuvHelpersSettingsTest, AnUndefinedSettingIsSeenTheMomentAVariableOfItsNameIs)
{
    const QString name = QStringLiteral("SW_INTMPDEC");
    std::vector<ZuvFramePtr> saved; // the frames a block's frames stand in for
    const struct
    {
        const char* what;
        std::function<void(ZuvRuntime&)> make;
        std::function<void(ZuvRuntime&)> undo;
    } cases[] = {
        {"a public", [&](ZuvRuntime& rt) { rt.context().setPublic(name, n("1")); },
         [&](ZuvRuntime& rt) { rt.context().removePublic(name); }},
        {"a private of a new level",
         [&](ZuvRuntime& rt) {
             rt.context().pushFrame();
             rt.context().declarePrivate(name, n("1"));
         },
         [](ZuvRuntime& rt) { rt.context().popFrame(); }},
        {"an assignment", [&](ZuvRuntime& rt) { rt.context().put(name, n("1")); },
         [&](ZuvRuntime& rt) {
             rt.context().frames().back()->vars.erase(name);
             rt.context().invalidateLookups();
         }},
        {"a new name in a block's innermost frame",
         [&](ZuvRuntime& rt) {
             std::vector<ZuvFramePtr> frames = rt.context().frames();
             frames.push_back(std::make_shared<ZuvFrame>());
             ZuvFrame& innermost = *frames.back();
             saved = rt.context().enterFrames(std::move(frames));
             EXPECT_EQ(eval(rt, "INT_MP(2.345)"), "N:2.35");
             EXPECT_EQ(rt.context().declareIn(innermost, name, n("1")), ZuvContext::Declared::Added);
         },
         [&](ZuvRuntime& rt) { rt.context().leaveFrames(std::move(saved)); }},
        {"a program's entry taken again",
         [&](ZuvRuntime& rt) {
             ZuvContext& context = rt.context();
             context.pushFrame();
             ZuvContext::Place place;
             context.declareAt(*context.frames().back(), name, n("7"), place);
             ZuvFramePtr kept = context.popFrameKept();
             context.pushKeptFrame(kept);
             EXPECT_EQ(eval(rt, "INT_MP(2.345)"), "N:2.35") << "hidden";
             EXPECT_EQ(eval(rt, "INT_MP(2.345)"), "N:2.35") << "hidden";
             EXPECT_EQ(context.declareAt(*context.frames().back(), name, n("1"), place), ZuvContext::Declared::Reused);
         },
         [](ZuvRuntime& rt) { rt.context().popFrame(); }},
    };
    for (const auto& c : cases) {
        Env env;
        EXPECT_EQ(eval(env.rt, "INT_MP(2.345)"), "N:2.35") << c.what;
        EXPECT_EQ(eval(env.rt, "INT_MP(2.345)"), "N:2.35") << c.what;
        c.make(env.rt);
        EXPECT_EQ(eval(env.rt, "INT_MP(2.345)"), "N:2.3") << c.what;
        c.undo(env.rt);
        EXPECT_EQ(eval(env.rt, "INT_MP(2.345)"), "N:2.35") << c.what;
        EXPECT_EQ(eval(env.rt, "INT_MP(2.345)"), "N:2.35") << c.what;
    }
}

TEST(ZuvHelpersSettingsTest, BusinessYearDates)
{
    Env env;
    EXPECT_EQ(eval(env.rt, "DATYEARFIRST()"), "ERR:Nepoznata promenljiva: POS_GOD");
    env.rt.context().setPublic(QStringLiteral("POS_GOD"), n("2025"));
    EXPECT_EQ(eval(env.rt, "DATYEARFIRST()"), "D:2025-01-01");
    env.rt.context().setPublic(QStringLiteral("POS_GOD"), ZuvValue(u"2025"));
    EXPECT_EQ(eval(env.rt, "DATYEARLAST()"), "D:2025-12-31");
}

TEST(ZuvHelpersArrayTest, AevalPassesElementAndPosition)
{
    Env env;
    EXPECT_EQ(eval(env.rt, "(s := {}, AEVAL({10, 20, 30}, {|x, i| AADD(s, {x, i})}, 2), s)"), "A:[[20, 2], [30, 3]]");
    EXPECT_EQ(eval(env.rt, "ARRAY(2, 3)[1] == ARRAY(2, 3)[2]"), "L:false");
}

TEST(ZuvHelpersAreaTest, IsFieldAndRacunAll)
{
    Env env;
    env.rt.openArea(QStringLiteral("T"), {row({{"NAZIV", ZuvValue(u"a")}, {"N", n("1")}}), row({{"NAZIV", ZuvValue(u"b")}, {"N", n("2")}})},
                    row({{"PRAZNO", ZuvValue(u"")}}));
    EXPECT_EQ(eval(env.rt, "ISFIELD('naziv')"), "L:true");
    env.rt.go(3);
    EXPECT_EQ(eval(env.rt, "ISFIELD('naziv')"), "L:false");
    EXPECT_EQ(eval(env.rt, "ISFIELD('prazno')"), "L:true");
    env.rt.go(2);
    EXPECT_EQ(eval(env.rt, "(s := 0, RACUNALL({|| s := s + N}), {s, RECNO()})"), "A:[3, 2]");
    EXPECT_EQ(eval(env.rt, "(s := 0, RACUNALL('s := s + N'), s)"), "N:3");
    env.rt.registerFunction(QStringLiteral("TESTPRINTER"), [](ZuvRuntime& rt, const ZuvArgs&) {
        return ZuvValue(rt.area().recno < 2);
    });
    EXPECT_EQ(eval(env.rt, "(s := 0, RACUNALL({|| s := s + N}), s)"), "N:1");
}

TEST(ZuvHelpersAopTest, PositionsOfTheStatement)
{
    Env env;
    env.rt.context().setPublic(QStringLiteral("I_AOP"), ZuvValue(u"BS"));
    env.rt.openArea(QStringLiteral("S_AOP"),
                    {row({{"TIP", ZuvValue(u"*")}, {"SIFRA", ZuvValue(u"BS0012- ")}, {"CENA1", n("1234.4")},
                          {"CENAP", n("0")}, {"CENA2", n("0")}, {"NAZIV", ZuvValue(u" Zalihe ")}}),
                     row({{"TIP", ZuvValue(u"*")}, {"SIFRA", ZuvValue(u"BU0012-")}, {"CENA1", n("1")}, {"CENAP", n("0")},
                          {"CENA2", n("0")}, {"NAZIV", ZuvValue(u" Prihodi  ")}}),
                     row({{"TIP", ZuvValue(u"*")}, {"SIFRA", ZuvValue(u"BS12  -   ")}, {"CENA1", n("0")}, {"CENAP", n("0")},
                          {"CENA2", n("7.5")}, {"NAZIV", ZuvValue(u"x")}})});
    EXPECT_EQ(eval(env.rt, "GET_AOP('$:0012')"), "C:1234");
    EXPECT_EQ(eval(env.rt, "GET_AOP('$.0012')"), "C:");
    EXPECT_EQ(eval(env.rt, "GET_AOP('$.0012', 0, .T.)"), "C:0");
    EXPECT_EQ(eval(env.rt, "GET_AOP('$%12', 1)"), "C:7.5");
    EXPECT_EQ(eval(env.rt, "GET_AOP('BU:$#0012')"), "C:Prihodi");
    EXPECT_EQ(eval(env.rt, "I_AOP"), "C:BU");
    env.rt.context().put(QStringLiteral("I_AOP"), ZuvValue(u"##"));
    EXPECT_EQ(eval(env.rt, "GET_AOP('$#0012')"), "C:Zalihe");
}

TEST(ZuvHelpersLookupTest, PartnerNamesThroughSrchFld)
{
    Env env;
    QStringList calls;
    env.rt.registerFunction(QStringLiteral("SRCH_FLD"), [&](ZuvRuntime&, const ZuvArgs& a) {
        calls.append(zuvDisplayText(a[0]) + QLatin1Char('|') + zuvDisplayText(a[1]) + QLatin1Char('|') + zuvDisplayText(a[2]));
        if (zuvDisplayText(a[2]) == u"AMG")
            return ZuvValue(u"12");
        return ZuvValue(u"Partner d.o.o.   ");
    });
    env.rt.context().setPublic(QStringLiteral("A_PP_SIF"), ZuvValue(u"S_PP"));
    env.rt.context().setPublic(QStringLiteral("A_SUB_SIF"), ZuvValue(u"S_SUB"));
    env.rt.context().setPublic(QStringLiteral("A_K_SIF"), ZuvValue(u"S_KP"));
    EXPECT_EQ(eval(env.rt, "SAY_PP(20, '', , '2020')"), "C:                    ");
    EXPECT_EQ(eval(env.rt, "SAY_PP(0, '00123', , '2020', 1)"), "C:00123, Partner d.o.o.");
    EXPECT_EQ(calls, (QStringList{"S_KP|K 2020|AMG", "S_SUB|[[TIP, 12], [SIFRA, 00123]]|NAZIV"}));
    EXPECT_EQ(eval(env.rt, "I_GS"), "C:12");
    EXPECT_EQ(eval(env.rt, "GGS('')"), "C: ");
    EXPECT_EQ(eval(env.rt, "I_GS"), "C: ");
    EXPECT_EQ(eval(env.rt, "GET_PP()"), "C:Partner d.o.o.   ");
    EXPECT_EQ(calls.last(), "S_PP|[[SIFRA,      ]]|NAZIV");
}

} // namespace

// The day kept between calls is exact at its edges: the last millisecond before local midnight,
// midnight itself, a day of 23 hours (summer time begins), a clock set back and another zone.
TEST(ZuvLocalDayTest, KeptDayEndsAtLocalMidnight)
{
    const QTimeZone belgrade = zuvFirmTimeZone();
    const QTimeZone utc = QTimeZone::utc();
    auto ms = [](const char* iso) { return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODateWithMs).toMSecsSinceEpoch(); };
    struct Case
    {
        const char* utcMoment;
        const QTimeZone* zone;
        const char* localDate;
    };
    const Case cases[] = {
        {"2026-03-28T12:00:00.000Z", &belgrade, "2026-03-28"},
        {"2026-03-28T22:59:59.999Z", &belgrade, "2026-03-28"}, // 23:59:59.999 local, winter time
        {"2026-03-28T23:00:00.000Z", &belgrade, "2026-03-29"}, // midnight
        {"2026-03-29T01:30:00.000Z", &belgrade, "2026-03-29"}, // summer time began at 01:00 UTC
        {"2026-03-29T21:59:59.999Z", &belgrade, "2026-03-29"}, // the day had 23 hours
        {"2026-03-29T22:00:00.000Z", &belgrade, "2026-03-30"},
        {"2026-03-29T21:00:00.000Z", &belgrade, "2026-03-29"}, // the clock went back
        {"2026-03-29T23:30:00.000Z", &utc, "2026-03-29"},      // the same moment elsewhere
        {"2026-03-29T23:30:00.000Z", &belgrade, "2026-03-30"},
    };
    ZuvLocalDay day;
    for (const Case& c : cases)
        EXPECT_EQ(day.at(ms(c.utcMoment), *c.zone).toString(Qt::ISODate), QString::fromLatin1(c.localDate)) << c.utcMoment;
}

// ASCAN and AEVAL keep a block's frames in place from one element to the next: every call must
// still see its own element, also where a call keeps its frame, changes the array, fails, adds a
// variable or runs the same block again inside.
// A search block that compares one column of each row with a name or a literal finds what its
// body finds, counts the same expressions and meets a limit at the same count as a block the search
// cannot read so (a second parameter it does not use).
TEST(ZuvHelpersArrays, ASearchBlockOfOneColumnFindsAsItsBodyWould)
{
    const QString rows = QStringLiteral(
        "a := {}\nFOR i := 1 TO 3000\n  AADD(a, {'K' + STRZERO(i, 5), i / 2, i % 7})\nNEXT\n");
    const QList<std::pair<const char*, const char*>> cases = {
        {"k := 'K02500'\nRETURN ASCAN(a, {|r| r[1] == k})", "N:2500"},
        {"k := 'K99999'\nRETURN ASCAN(a, {|r| r[1] == k})", "N:0"},
        {"k := 'K012'\nRETURN ASCAN(a, {|r| r[1] = k})", "N:120"},           // = of texts: the start
        {"RETURN ASCAN(a, {|r| r[2] == 1250.50})", "N:2501"},                 // 1250.5 by value
        {"RETURN ASCAN(a, {|r| r[3] = 6})", "N:6"},
        {"k := 5\nRETURN ASCAN(a, {|r| r[1] == k})", "N:0"},                  // a text is no number
        {"a[1700] := {'x'}\nRETURN ASCAN(a, {|r| r[2] == -1})", "Indeks niza van opsega"},
        {"a[1700] := 'x'\nRETURN ASCAN(a, {|r| r[2] == -1})", "Indeks niza van opsega"},
        {"RETURN ASCAN(a, {|r| r[2] == nema})", "Nepoznata promenljiva: NEMA"},
        {"r := 'K00003'\nRETURN ASCAN(a, {|r| r[1] == r})", "N:0"},             // the parameter on both sides
    };
    auto run = [&](ZuvRuntime& rt, QString program) {
        return attempt([&] { return rt.run(QStringLiteral("P.CMD"), {}, rows + program); });
    };
    for (const auto& [text, expected] : cases) {
        const QString program = QString::fromUtf8(text);
        Env one;
        Env two;
        one.rt.executionControl = std::make_shared<ZuvExecutionControl>();
        two.rt.executionControl = std::make_shared<ZuvExecutionControl>();
        const std::string found = run(one.rt, program);
        EXPECT_NE(found.find(expected), std::string::npos) << text << " " << found;
        EXPECT_EQ(run(two.rt, QString(program).replace(QStringLiteral("{|r|"), QStringLiteral("{|r, z|"))), found) << text;
        EXPECT_EQ(one.rt.expressionCount, two.rt.expressionCount) << text;
    }
    // The expression limit falls inside the search at the same count.
    Env whole;
    whole.rt.executionControl = std::make_shared<ZuvExecutionControl>();
    ASSERT_EQ(run(whole.rt, QStringLiteral("k := 'K02500'\nRETURN ASCAN(a, {|r| r[1] == k})")), "N:2500");
    for (const char* block : {"{|r| r[1] == k}", "{|r, z| r[1] == k}"}) {
        Env env;
        env.rt.expressionLimit = whole.rt.expressionCount - 3001;
        EXPECT_EQ(run(env.rt, QStringLiteral("k := 'K02500'\nRETURN ASCAN(a, %1)").arg(QString::fromUtf8(block))),
                  "ERR:P.CMD:6: Prekoračen limit izraza")
            << block;
        EXPECT_EQ(env.rt.expressionCount, whole.rt.expressionCount - 3000) << block;
    }
    // With a table selected a field of the name is read instead of the variable, as by the body.
    for (const char* block : {"{|r| r[1] == k}", "{|r, z| r[1] == k}"}) {
        Env env;
        env.rt.executionControl = std::make_shared<ZuvExecutionControl>();
        env.rt.openArea(QStringLiteral("T"), {row({{"K", ZuvValue(u"K00007")}})});
        EXPECT_EQ(run(env.rt, QStringLiteral("k := 'K00005'\nRETURN ASCAN(a, %1)").arg(QString::fromUtf8(block))), "N:7")
            << block;
    }
}

TEST(ZuvHelpersArrays, ABlockCalledOverAnArrayActsAsCallsOneByOne)
{
    const QList<std::pair<const char*, const char*>> cases = {
        {"(b := {}, AEVAL({1, 2, 3}, {|x| AADD(b, {|| x * 10})}), EVAL(b[1]) + EVAL(b[2]) * 100 + EVAL(b[3]) * 10000)",
         "N:302010"},
        {"(b := {}, ASCAN({1, 2, 3}, {|x| AADD(b, {|| x}), .F.}), EVAL(b[1]) + EVAL(b[3]) * 10)", "N:31"},
        {"(a := {1, 2}, ASCAN(a, {|x| IF(LEN(a) < 5, AADD(a, x + 10), NIL), x == 12}))", "N:4"},
        {"(a := {1, 2, 3}, ASCAN(a, {|x| ASIZE(a, 1), x == 3}))", "N:0"},
        {"(f := {|x| IF(VALTYPE(x) == 'A', ASCAN(x, f) > 0 .AND. VALTYPE(x) == 'A', x == 3)}, ASCAN({1, {2, 3}, 3}, f))",
         "N:2"},
        {"(s := 0, AEVAL({5, 6, 7}, {|x, i| s := s + x * i}, 2), s)", "N:33"},
        {"LEN(AEVAL({}, 5))", "N:0"},
        {"AEVAL({1}, 5)", "ERR:Eval: očekivan blok koda"},
        {"(g := {|x| x + 1 > 10}, ASCAN({1, 'a', 30}, g))",
         "ERR:Očekivan broj, dobijeno a\nSintaksa: AScan(aNiz, xVrednostIliBlok)"},
    };
    for (const auto& [text, expected] : cases) {
        Env env;
        EXPECT_EQ(eval(env.rt, text), expected) << text;
    }
    // A variable the block makes: as with the very same block called one by one.
    {
        Env each;
        Env oneByOne;
        EXPECT_EQ(eval(each.rt, "(g := {|x| z := x * 3}, AEVAL({1, 2}, g), z)"),
                  eval(oneByOne.rt, "(g := {|x| z := x * 3}, EVAL(g, 1), EVAL(g, 2), z)"));
    }
    // After a failed call the block and its frames are whole again.
    Env env;
    EXPECT_EQ(eval(env.rt, "(g := {|x| x + 1 > 10}, ASCAN({1, 'a'}, g))").rfind("ERR:", 0), 0u);
    EXPECT_EQ(eval(env.rt, "ASCAN({1, 2, 30}, g)"), "N:3");
    EXPECT_EQ(eval(env.rt, "(x := 'vani', ASCAN({1, 2}, g), x)"), "C:vani");
}
