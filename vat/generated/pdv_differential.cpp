#include "vat/generated/pdv_differential.h"
#include "vat/generated/pdv_native_programs.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_result.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/interpreter/zuv_value_helpers.h"

#include <QRegularExpression>

#include <algorithm>

namespace zuv {

namespace {

// Functions of the libraries whose result depends on their arguments alone and which touch
// nothing outside the run: these run for real, every other one is answered by the recorder.
const QSet<QString>& pureFunctions()
{
    static const QSet<QString> names = {
        u"ABS"_qs, u"ALIAS"_qs, u"ALLTRIM"_qs, u"AT"_qs, u"DTOC"_qs, u"DTOS"_qs, u"EMPTY"_qs, u"EOF"_qs,
        u"INT"_qs, u"LEFT"_qs, u"LEN"_qs, u"LOWER"_qs, u"LTRIM"_qs, u"PADR"_qs, u"PADL"_qs, u"PADC"_qs,
        u"RECCOUNT"_qs, u"RECNO"_qs, u"RIGHT"_qs, u"ROUND"_qs, u"RTRIM"_qs, u"TRIM"_qs, u"STR"_qs,
        u"STRTRAN"_qs, u"SUBSTR"_qs, u"UPPER"_qs, u"VAL"_qs, u"AADD"_qs, u"ACLONE"_qs, u"ASCAN"_qs,
        u"AEVAL"_qs, u"ASORT"_qs, u"ARRAY"_qs, u"AFILL"_qs, u"ASC"_qs, u"CHR"_qs, u"MAX"_qs, u"MIN"_qs,
        u"VALTYPE"_qs, u"SPACE"_qs, u"REPLICATE"_qs, u"ISFIELD"_qs, u"ADEL"_qs, u"ASIZE"_qs, u"AINS"_qs,
    };
    return names;
}

// Names whose argument errors may differ by the interpreter's syntax line. pdvCompareKeyCase looks
// up the part of the compiled error before its first colon here, so the entries have to match the
// spelling in that message.
const QStringList& synchronous()
{
    static const QStringList names = {
        u"ABS"_qs, u"ALIAS"_qs, u"ALLTRIM"_qs, u"AT"_qs, u"DTOC"_qs, u"DTOS"_qs, u"EMPTY"_qs, u"EOF"_qs,
        u"INT"_qs, u"LEFT"_qs, u"LEN"_qs, u"LOWER"_qs, u"LTRIM"_qs, u"PADR"_qs, u"RECCOUNT"_qs, u"RECNO"_qs,
        u"RIGHT"_qs, u"ROUND"_qs, u"RTRIM"_qs, u"STR"_qs, u"STRTRAN"_qs, u"SUBSTR"_qs, u"UPPER"_qs, u"VAL"_qs,
    };
    return names;
}

// Walks the whole tree, so a call nested in the arguments of another call is found as well. The
// set keeps a name once, however often the text calls it.
void calledNames(const ZuvNode& node, QSet<QString>& names)
{
    if (node.kind == ZuvNodeKind::Call)
        names.insert(node.name);
    for (const ZuvNodePtr& child : node.children)
        calledNames(*child, names);
}

// Copying a value that holds an array would leave both copies on the same items, so arrays are
// rebuilt level by level. Other values are returned as they are.
ZuvValue deepCopy(const ZuvValue& value)
{
    if (!value.isArray())
        return value;
    ZuvList items;
    for (const ZuvValue& item : value.array()->items)
        items.push_back(deepCopy(item));
    return ZuvValue(zuvNewArray(std::move(items)));
}

// Writes the type along with the content, so that the number 1, the text '1' and .T. can't compare
// equal. The number's decimals follow in brackets, which makes a difference in scale visible even
// where the digits agree.
QString text(const ZuvValue& v, int depth)
{
    // Levels 0 to 8 are written out and anything deeper becomes "...". This also ends the
    // recursion for an array that contains itself; differences below that depth don't show in a
    // comparison.
    if (depth > 8)
        return u"..."_qs;
    if (v.isNil())
        return u"NIL"_qs;
    if (v.isLogical())
        return v.logical() ? u".T."_qs : u".F."_qs;
    if (v.isNumber())
        return u"N:"_qs + v.number().toString() + u'(' + QString::number(v.number().decimals()) + u')';
    if (v.isText())
        return u"C:'"_qs + v.text() + u'\'';
    if (v.isArray()) {
        QStringList items;
        for (const ZuvValue& item : v.array()->items)
            items << text(item, depth + 1);
        return u"A{"_qs + items.join(u',') + u'}';
    }
    return zuvType(v) + u':' + zuvDisplayText(v);
}

// Numbers of the outcome without trailing zeros after the point.
QString withoutScale(QString s)
{
    // Only the bracketed decimal count is dropped: "N:0.5(2)" and "N:0.5(1)" both become "N:0.5".
    // The digits stay untouched, so a different value is still found.
    static const QRegularExpression scale(u"(N:-?[0-9.]+)\\([0-9]+\\)"_qs);
    s.replace(scale, u"\\1"_qs);
    return s;
}

// Whether the key writes a number literal otherwise than its canonical text ("0.50", ".5").
bool hasNonCanonicalLiteral(const QString& key)
{
    // Holds the quote character that opened the current text, or null outside one. Digits inside a
    // text such as '3.10' are not number literals and must not loosen the comparison.
    QChar quote;
    for (qsizetype i = 0; i < key.size(); ++i) {
        const QChar c = key[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        // A digit right after a letter, digit or underscore belongs to a name, as the 8 in n8e2. A
        // point counts only with a digit behind it, which keeps .T. out.
        const bool startsNumber = (c.isDigit() || (c == u'.' && i + 1 < key.size() && key[i + 1].isDigit()))
            && (i == 0 || !(key[i - 1].isLetterOrNumber() || key[i - 1] == u'_'));
        if (!startsNumber)
            continue;
        qsizetype j = i;
        while (j < key.size() && (key[j].isDigit() || key[j] == u'.'))
            ++j;
        const QString literal = key.mid(i, j - i);
        // ".5" fails on its first character, "0.50" on its last zero and "1." on its last point.
        // "10" ends in a zero too but has no point, so it passes as canonical.
        if (literal.startsWith(u'.') || (literal.contains(u'.') && (literal.endsWith(u'0') || literal.endsWith(u'.'))))
            return true;
        // The loop's own increment then lands on j, the first character after the literal. At
        // least one character was consumed, so i never moves back.
        i = j - 1;
    }
    return false;
}

// The first two messages are matched at the end, which allows any text before them. The third goes
// on with what was found instead of a number, so it is searched for anywhere.
bool isSubscriptFailure(const QString& error)
{
    return error.endsWith(u"Indeks niza van opsega") || error.endsWith(u"Očekivan ceo broj")
        || error.contains(u"Očekivan broj, dobijeno ");
}

// Picks a value by the spelling of the name, and the prefix letters are compared in lower case. An
// all upper-case name therefore matches no letter prefix and gets a number unless it starts with
// one of the list names.
ZuvValue guess(const QString& spelled)
{
    QString name = spelled;
    // Leading underscores are skipped before the prefix is read: "_aSt_Dob" becomes "aSt_Dob",
    // where a before a capital S means an array.
    while (name.startsWith(u'_'))
        name.remove(0, 1);
    const auto prefixed = [&](QChar letter) {
        // The second character must be a capital, an underscore or a digit, so that an ordinary
        // lower-case word beginning with a, c or l is not taken for a prefixed name.
        return name.size() > 1 && name[0] == letter && (name[1].isUpper() || name[1] == u'_' || name[1].isDigit());
    };
    static const QStringList lists = {u"Dob_"_qs, u"Kup_"_qs, u"PDV_"_qs, u"PP_IO"_qs, u"Kn_"_qs};
    if (prefixed(u'a') || std::any_of(lists.begin(), lists.end(), [&](const QString& p) { return name.startsWith(p, Qt::CaseInsensitive); })) {
        ZuvList rows;
        // Two rows of ten elements each: a text code followed by the numbers 1 to 9. Keys that
        // subscript a row and a column, and keys that compare the first column with a text, both
        // find something to work on.
        for (const char* code : {"270", "3.10"}) {
            ZuvList row{ZuvValue(QString::fromLatin1(code))};
            for (int k = 1; k <= 9; ++k)
                row.push_back(ZuvValue(ZuvNumber::fromInt(k)));
            rows.push_back(ZuvValue(zuvNewArray(std::move(row))));
        }
        return ZuvValue(zuvNewArray(std::move(rows)));
    }
    if (prefixed(u'c'))
        return ZuvValue(u"1"_qs);
    if (prefixed(u'l'))
        return ZuvValue(true);
    // One rather than zero, so that a key dividing by the unknown name does not fail on the guess
    // itself.
    return ZuvValue(ZuvNumber::fromInt(1));
}

} // namespace

QString pdvCaseText(const ZuvValue& value)
{
    return text(value, 0);
}

ZuvValue pdvCaseArray(const ZuvList& items)
{
    return ZuvValue(zuvNewArray(items));
}

// Everything is built anew for each call, because a key may assign variables or change arrays. The
// steps before the evaluation depend on their order: recorders first, then the case's own
// preparation, then the logging around whatever is registered by that point.
PdvKeyOutcome pdvRunKeyCase(const PdvKeyCase& c, bool compiled, std::shared_ptr<const PdvExpressionMap> map)
{
    std::vector<std::pair<QString, ZuvValue>> variables;
    // The case is const, but its arrays are reached through pointers. Without the copy, an element
    // changed by the interpreted run would be the starting value of the compiled one.
    for (const auto& [name, value] : c.variables)
        variables.emplace_back(name, deepCopy(value));
    ZuvRuntime rt({}, variables);
    ZuvValueHelpers helpers(rt);
    rt.configureExecutionLimits(1000000, 1000000);
    PdvKeyOutcome out;

    // The recording table: every function the text calls that is not pure, and every answered one.
    QSet<QString> names;
    try {
        calledNames(*ZuvParser(c.text).parse(), names);
    } catch (const ZuvError&) {
        // a text that does not parse records only its answered calls
    }
    for (auto it = c.answers.constBegin(); it != c.answers.constEnd(); ++it)
        names.insert(it.key());
    // The logging functions keep this plain pointer, so they may be called only while `out` is
    // alive.
    QStringList* log = &out.calls;
    for (const QString& name : names) {
        // An answer in the case wins even over a pure function. A pure name that the runtime
        // doesn't have still gets a recorder, since there is nothing real to run.
        const bool answered = c.answers.contains(name);
        if (!answered && pureFunctions().contains(name) && rt.hasFunction(name))
            continue;
        const ZuvValue answer = c.answers.value(name);
        // Each call gets its own copy, so that a key changing a returned array does not alter the
        // answer to the next call. A name without an answer returns a default-constructed value.
        rt.registerFunction(name, [answer](ZuvRuntime&, const ZuvArgs&) { return deepCopy(answer); });
    }
    // Placed after the recorders, so that a function registered here replaces the recorder of the
    // same name, and before the wrapping below, so that its calls are logged too.
    if (c.prepare)
        c.prepare(rt);
    // Every call logged, through either path.
    for (const QString& name : rt.functionNames()) {
        // The current function is taken out before its name is registered again; the wrapper then
        // calls this copy and not itself.
        ZuvFunction inner = rt.function(name);
        rt.registerFunction(name, [inner, name, log](ZuvRuntime& r, const ZuvArgs& args) {
            QStringList shown;
            for (size_t i = 0; i < args.size(); ++i)
                shown << pdvCaseText(args.arg(i));
            // Logged before the function runs: the arguments appear as they were passed, even if
            // the call changes an array, and a call that throws is still in the list.
            log->append(name + u'(' + shown.join(u", "_qs) + u')');
            return inner(r, args);
        });
    }
    if (!c.rows.empty()) {
        rt.openArea(u"T"_qs, c.rows);
        rt.select(ZuvValue(u"T"_qs));
    }

    // Declared outside the branch because the expressions are made from a reference to it, so it
    // has to live through the evaluation below.
    std::unique_ptr<PdvNativeContext> context;
    if (compiled) {
        context = std::make_unique<PdvNativeContext>(rt);
        rt.compiledExpressions = map ? map : pdvNativeExpressions(*context);
    }
    // A failure leaves the value empty and does not end the function: variables changed and calls
    // made before it are still collected and compared. The prefixes keep a cancellation and a host
    // exception distinct from a legacy error with the same message.
    try {
        out.value = pdvCaseText(rt.expression(c.text));
    } catch (const ZuvCancelled& e) {
        out.error = u"ZuvCancelled: "_qs + e.message();
    } catch (const ZuvError& e) {
        out.error = e.message();
    } catch (const std::exception& e) {
        out.error = u"host failure: "_qs + QString::fromUtf8(e.what());
    }
    std::vector<QString> publics;
    for (const auto& [name, value] : rt.context().publics())
        publics.push_back(name + u'=' + pdvCaseText(value));
    // Variables of frames still present after the run are listed with the publics. A name held in
    // two places gives two lines.
    for (const ZuvFramePtr& frame : rt.context().frames()) {
        for (const auto& [name, value] : frame->vars)
            publics.push_back(name + u'=' + pdvCaseText(value));
    }
    // Sorting by the whole line makes the list independent of the order in which the containers
    // and frames are walked.
    std::sort(publics.begin(), publics.end());
    for (const QString& line : publics)
        out.variables << line;
    // Not part of the comparison. A test that wants proof that a compiled routine ran has to check
    // this count itself.
    out.compiledHits = rt.compiledExpressionCount;
    return out;
}

QString PdvKeyComparison::report() const
{
    const auto side = [](const char* name, const PdvKeyOutcome& o) {
        return QString::fromLatin1(name) + u": value "_qs + o.value + u", error \""_qs + o.error + u"\", calls "_qs
            + o.calls.join(u"; "_qs) + u", variables "_qs + o.variables.join(u"; "_qs) + u'\n';
    };
    return difference + u'\n' + side("interpreted", interpreted) + side("compiled", compiled);
}

PdvKeyComparison pdvCompareKeyCase(const PdvKeyCase& c, std::shared_ptr<const PdvExpressionMap> map)
{
    PdvKeyComparison r;
    r.interpreted = pdvRunKeyCase(c, false);
    r.compiled = pdvRunKeyCase(c, true, std::move(map));
    PdvKeyOutcome a = r.interpreted;
    PdvKeyOutcome b = r.compiled;
    // One such literal in the key lifts the scale check for every number in the value, variables
    // and calls of both sides, because the literal's scale can carry into results computed from
    // it.
    if (hasNonCanonicalLiteral(c.text)) {
        a.value = withoutScale(a.value);
        b.value = withoutScale(b.value);
        for (QString& line : a.variables)
            line = withoutScale(line);
        for (QString& line : b.variables)
            line = withoutScale(line);
        for (QString& line : a.calls)
            line = withoutScale(line);
        for (QString& line : b.calls)
            line = withoutScale(line);
    }
    // A synchronous function's argument error, named without the syntax line.
    const qsizetype syntax = a.error.indexOf(u"\nSintaksa: "_qs);
    // With "ABS: m\nSintaksa: t" interpreted and "ABS: m" compiled, the part before the line break
    // equals the compiled error and ABS is in the list, so the two count as equal. For other
    // functions the extra line remains a difference.
    if (syntax > 0 && a.error.left(syntax) == b.error && synchronous().contains(b.error.section(u':', 0, 0)))
        a.error = b.error;
    // A compiled scan runs its block itself where the interpreter calls ASCAN.
    const auto withoutScans = [](QStringList& calls) {
        calls.removeIf([](const QString& call) { return call.startsWith(u"ASCAN("); });
    };
    withoutScans(a.calls);
    withoutScans(b.calls);
    bool subscriptsFirst = false;
    // Both sides failed on a subscript but on different ones. The error is accepted, and so is a
    // different call list, since the calls made before the failure depend on which subscript came
    // first. Variables must still agree.
    if (a.error != b.error && isSubscriptFailure(a.error) && isSubscriptFailure(b.error)) {
        a.error = b.error;
        subscriptsFirst = true;
    }
    // The tests use the adjusted copies while the messages quote the raw outcomes, so a shown
    // value may also differ in a scale that was allowed. Only the first mismatch is named.
    if (a.error != b.error)
        r.difference = u"error: \""_qs + r.interpreted.error + u"\" against \""_qs + r.compiled.error + u'"';
    else if (a.value != b.value)
        r.difference = u"value: "_qs + r.interpreted.value + u" against "_qs + r.compiled.value;
    else if (a.variables != b.variables)
        r.difference = u"variables differ"_qs;
    else if (a.calls != b.calls && !subscriptsFirst)
        r.difference = u"calls differ"_qs;
    return r;
}

// Each round runs the interpreter from the start with the names found so far and adds at most one
// variable. A key that fails for another reason ends the search, and the case is returned with
// that failure still in it.
PdvKeyCase pdvAutomaticCase(const QString& key)
{
    PdvKeyCase c;
    c.text = key;
    static const QString unknown = u"Nepoznata promenljiva: "_qs;
    for (int attempt = 0; attempt < 80; ++attempt) {
        const PdvKeyOutcome o = pdvRunKeyCase(c, false);
        const qsizetype at = o.error.indexOf(unknown);
        if (at < 0)
            break;
        // The name runs from the message to the end of its line, so a syntax line after it is cut
        // off.
        const QString name = o.error.mid(at + unknown.size()).section(u'\n', 0, 0).trimmed();
        // A name that is already defined but still reported as unknown can't be helped by defining
        // it again; stopping here avoids repeating the same run until the limit.
        const bool known = std::any_of(c.variables.begin(), c.variables.end(), [&](const auto& v) { return v.first == name; });
        if (name.isEmpty() || known)
            break;
        // The name as the key spells it decides its kind.
        const QRegularExpression spelled(u"(?<![A-Za-z0-9_])"_qs + QRegularExpression::escape(name) + u"(?![A-Za-z0-9_])"_qs,
                                         QRegularExpression::CaseInsensitiveOption);
        const QRegularExpressionMatch m = spelled.match(key);
        c.variables.emplace_back(name, guess(m.hasMatch() ? m.captured(0) : name));
    }
    return c;
}

namespace {

// Declared ahead because both runners below call it before its definition.
PdvCalculationOutcome outcomeOf(PdvCalculation& calculation, const std::vector<ZuvRecord>& glk);

} // namespace

PdvCalculationOutcome pdvRunCalculationCase(const std::function<PdvCalculationInput()>& input, bool compiled)
{
    PdvCalculationInput in = input();
    in.native.parseEveryExpression = !compiled;
    // Taken before the input is moved into the calculation. The run changes the ledger rows in
    // place, so outcomeOf can read the marks from these records afterwards. Without a GLK table
    // the list is empty.
    const std::vector<ZuvRecord> glk = in.tables.value(u"GLK"_qs);
    PdvCalculation calculation(std::move(in));
    return outcomeOf(calculation, glk);
}

PdvNativeOutcome pdvRunNativeCase(const std::function<PdvCalculationInput()>& input, bool native,
                                  const std::function<void(PdvNativeTables&)>& tables)
{
    PdvCalculationInput in = input();
    // Off for both sides, so expressions take the compiled path in either run and a difference
    // points at the programs.
    in.native.parseEveryExpression = false;
    // Shared, because the wrappers that count are moved into the calculation with the input while
    // the total is read here after the run.
    auto calls = std::make_shared<int>(0);
    if (native) {
        pdvInstallNativePrograms(in.native);
        // Runs after the generated programs are installed and before the wrapping, so that
        // programs replaced or added here are counted as well. It is ignored on the interpreted
        // side.
        if (tables)
            tables(in.native);
        for (auto it = in.native.commands.begin(); it != in.native.commands.end(); ++it) {
            // Copied out before the entry is overwritten, otherwise the wrapper would end up
            // calling itself. The count goes up on entry, so a program that throws is included.
            PdvNativeTables::Command command = it.value();
            it.value() = [command, calls](PdvNativeContext& context, const ZuvList& arguments) {
                ++*calls;
                return command(context, arguments);
            };
        }
        for (auto it = in.native.io.begin(); it != in.native.io.end(); ++it) {
            PdvNativeTables::IoProgram program = it.value();
            it.value() = [program, calls](PdvNativeContext& context, PdvNativeIo& io) {
                ++*calls;
                return program(context, io);
            };
        }
    }
    const std::vector<ZuvRecord> glk = in.tables.value(u"GLK"_qs);
    PdvCalculation calculation(std::move(in));
    PdvNativeOutcome out;
    // Must come first: this performs the run, and the counters and statistics below are read from
    // what it leaves.
    out.calculation = outcomeOf(calculation, glk);
    const ZuvRuntime& rt = calculation.engine().runtime();
    out.steps = rt.stepCount;
    out.expressions = rt.expressionCount;
    out.depthAfter = rt.runDepth + rt.compiledDepth;
    for (auto it = calculation.programStats().constBegin(); it != calculation.programStats().constEnd(); ++it)
        out.programs << it.key() + u": calls "_qs + QString::number(it->calls) + u", statements "_qs + QString::number(it->commands)
                            + u", expressions "_qs + QString::number(it->expressions);
    // The comparison goes position by position, so both lists need the same order.
    out.programs.sort();
    out.nativeCalls = *calls;
    return out;
}

// Results are compared before the counters, so a difference in counts is named only when the
// output agrees. The number of native calls is not compared: agreement alone does not show that a
// native program ran.
PdvNativeComparison pdvCompareNative(const std::function<PdvCalculationInput()>& input,
                                     const std::function<void(PdvNativeTables&)>& tables)
{
    PdvNativeComparison r;
    r.interpreted = pdvRunNativeCase(input, false);
    r.native = pdvRunNativeCase(input, true, tables);
    const PdvCalculationOutcome& a = r.interpreted.calculation;
    const PdvCalculationOutcome& b = r.native.calculation;
    const auto first = [](const QStringList& x, const QStringList& y) {
        // Runs to the longer list's end, so a missing entry is a difference too: {"a", "b"} and
        // {"a"} give "#1: b against (none)".
        for (qsizetype i = 0; i < std::max(x.size(), y.size()); ++i) {
            const QString p = i < x.size() ? x[i] : u"(none)"_qs;
            const QString q = i < y.size() ? y[i] : u"(none)"_qs;
            if (p != q)
                return u"#"_qs + QString::number(i) + u": "_qs + p + u" against "_qs + q;
        }
        return QString();
    };
    if (a.failure != b.failure)
        r.difference = u"failure: \""_qs + a.failure + u"\" against \""_qs + b.failure + u'"';
    else if (const QString d = first(a.rows, b.rows); !d.isEmpty())
        r.difference = u"row "_qs + d;
    else if (const QString d2 = first(a.diagnostics, b.diagnostics); !d2.isEmpty())
        r.difference = u"diagnostic "_qs + d2;
    else if (const QString d3 = first(a.companions, b.companions); !d3.isEmpty())
        r.difference = u"file "_qs + d3;
    else if (const QString d4 = first(a.ledger, b.ledger); !d4.isEmpty())
        r.difference = u"ledger "_qs + d4;
    else if (const QString d5 = first(r.interpreted.programs, r.native.programs); !d5.isEmpty())
        r.difference = u"program "_qs + d5;
    else if (r.interpreted.steps != r.native.steps)
        r.difference = u"statements: "_qs + QString::number(r.interpreted.steps) + u" against "_qs + QString::number(r.native.steps);
    else if (r.interpreted.expressions != r.native.expressions)
        r.difference = u"expressions: "_qs + QString::number(r.interpreted.expressions) + u" against "_qs
                     + QString::number(r.native.expressions);
    else if (r.native.depthAfter != 0 || r.interpreted.depthAfter != 0)
        r.difference = u"programs still nested after the run"_qs;
    return r;
}

namespace {

PdvCalculationOutcome outcomeOf(PdvCalculation& calculation, const std::vector<ZuvRecord>& glk)
{
    PdvCalculationOutcome out;
    // Stays empty when the run throws. Rows and companions are then missing, but the diagnostics
    // and ledger marks up to the failure are still collected. Exceptions other than the two caught
    // here pass on to the caller.
    std::optional<PdvCalculationResult> result;
    try {
        result.emplace(calculation.run());
    } catch (const ZuvCancelled& e) {
        out.failure = u"ZuvCancelled: "_qs + e.message();
    } catch (const ZuvError& e) {
        out.failure = e.message();
    }
    // Timings and the count of compiled expressions differ by nature.
    static const QRegularExpression counts(u"^Prevedeni izrazi: \\d+; "_qs);
    for (const QString& line : calculation.diagnostics()) {
        if (line.startsWith(u"PDV lokalno: ") || line.contains(u" poziva, "))
            continue;
        QString kept = line;
        // Only the leading count is masked, so the rest of the line is still compared: "Prevedeni
        // izrazi: 12; x" becomes "Prevedeni izrazi: *; x".
        kept.replace(counts, u"Prevedeni izrazi: *; "_qs);
        out.diagnostics << kept;
    }
    if (result) {
        for (const ZuvRecord& row : result->rows()) {
            QStringList fields;
            for (const auto& [name, value] : row->fields())
                fields << name + u'=' + pdvCaseText(value);
            out.rows << fields.join(u'|');
        }
        for (auto it = result->companions().constBegin(); it != result->companions().constEnd(); ++it)
            out.companions << it.key() + u":\n"_qs + it.value();
    }
    for (const ZuvRecord& row : glk) {
        QStringList marks;
        for (const char16_t* name : {u"IOS_DUG", u"POPDV_STAV", u"OSN_POR", u"OSN_PORP", u"SEF"}) {
            const ZuvValue* value = row->find(QStringView(name));
            // A field the row doesn't have gives "-", which keeps it apart from a field that is
            // present and holds NIL.
            marks << (value ? pdvCaseText(*value) : u"-"_qs);
        }
        out.ledger << marks.join(u'|');
    }
    out.compiledHits = calculation.engine().runtime().compiledExpressionCount;
    return out;
}

} // namespace

QStringList pdvBookRows(const PdvCalculationOutcome& outcome, const QString& tip)
{
    QStringList out;
    // Relies on TIP being the first field of a row. The closing quote is part of the prefix, so
    // tip "1" does not pick up rows of "10".
    for (const QString& row : outcome.rows)
        if (row.startsWith(u"TIP=C:'"_qs + tip + u'\''))
            out << row;
    return out;
}

PdvCalculationComparison pdvCompareCalculations(const std::function<PdvCalculationInput()>& input)
{
    PdvCalculationComparison r;
    r.interpreted = pdvRunCalculationCase(input, false);
    r.compiled = pdvRunCalculationCase(input, true);
    const auto first = [](const QStringList& a, const QStringList& b) {
        for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
            const QString x = i < a.size() ? a[i] : u"(none)"_qs;
            const QString y = i < b.size() ? b[i] : u"(none)"_qs;
            if (x != y)
                return u"#"_qs + QString::number(i) + u": "_qs + x + u" against "_qs + y;
        }
        return QString();
    };
    if (r.interpreted.failure != r.compiled.failure)
        r.difference = u"failure: \""_qs + r.interpreted.failure + u"\" against \""_qs + r.compiled.failure + u'"';
    else if (const QString d = first(r.interpreted.rows, r.compiled.rows); !d.isEmpty())
        r.difference = u"row "_qs + d;
    else if (const QString d2 = first(r.interpreted.diagnostics, r.compiled.diagnostics); !d2.isEmpty())
        r.difference = u"diagnostic "_qs + d2;
    else if (const QString d3 = first(r.interpreted.companions, r.compiled.companions); !d3.isEmpty())
        r.difference = u"file "_qs + d3;
    else if (const QString d4 = first(r.interpreted.ledger, r.compiled.ledger); !d4.isEmpty())
        r.difference = u"ledger "_qs + d4;
    return r;
}

// Each wrapper holds the set of run keys by shared pointer, so the map stays usable after this
// object is gone. Keys are noted only in runs that are given this map.
PdvKeyCoverage::PdvKeyCoverage()
    : m_ran(std::make_shared<QSet<QString>>())
{
    auto noted = std::make_shared<PdvExpressionMap>();
    const std::shared_ptr<const PdvExpressionMap> generated = pdvGeneratedExpressions();
    noted->reserve(generated->size());
    for (auto it = generated->constBegin(); it != generated->constEnd(); ++it) {
        ZuvCompiledHandler routine = it.value();
        const QString key = it.key();
        std::shared_ptr<QSet<QString>> ran = m_ran;
        noted->insert(key, [routine, key, ran](ZuvRuntime& rt) {
            // Noted before the routine runs, so a key whose routine throws counts as run.
            ran->insert(key);
            return routine(rt);
        });
    }
    m_map = std::move(noted);
}

// Looks only at the set of run keys: a key in the list that the generated map doesn't hold is
// returned as well.
QStringList PdvKeyCoverage::unrun(const QStringList& keys) const
{
    QStringList out;
    for (const QString& key : keys) {
        if (!m_ran->contains(key))
            out << key;
    }
    return out;
}

} // namespace zuv
