/*
 * Runs a report layout, given as text or as an array, and produces settings, section texts, row
 * cells and totals. program feeds the lines, with loops unrolled, to Compilation::line, which
 * splits them and passes them on through statement to setting. Lines take effect as they are read,
 * so a later line sees the variables and settings of earlier ones. After that the columns are
 * checked, the rows gathered and each row evaluated with itself as the runtime's current row. Both
 * parts work through one runtime, whose selection and current row are put back before the result
 * is finished.
 */
#include "legacy/layout/zuv_frp.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"

#include <QRegularExpression>
#include <atomic>

namespace zuv {

namespace {

const QString kFn = QStringLiteral("FN");

// A text of blanks does not count as empty. As a TRANS entry it therefore does not fall back to
// the field, and columnValue refuses it.
bool isEmptyText(const ZuvValue& v)
{
    return v.isNil() || (v.isText() && v.text().isEmpty());
}

// One leading and one trailing quote mark (single or double) removed.
QString unquote(QString text)
{
    // The two ends are treated separately and need not match, so 'Arial without a closing quote
    // also becomes Arial. The second emptiness test covers a text that was a single quote mark.
    if (!text.isEmpty() && (text.front() == QLatin1Char('\'') || text.front() == QLatin1Char('"')))
        text.remove(0, 1);
    if (!text.isEmpty() && (text.back() == QLatin1Char('\'') || text.back() == QLatin1Char('"')))
        text.chop(1);
    return text;
}

ZuvValue arrayOf(ZuvList items)
{
    return ZuvValue(zuvNewArray(std::move(items)));
}

ZuvNumber asNumber(const ZuvValue& v)
{
    // Host numbers are legacy numbers already; anything else is the runtime's own error.
    return zuvNumber(v);
}

// The error of a line, with the report's name and the line in front; a stop passes unchanged.
template <typename F>
auto located(const QString& name, int line, F&& action) -> decltype(action())
{
    // Cancellation has its own handler ahead of the others, so a stop requested by the user is not
    // dressed up as an error of this line.
    try {
        return action();
    } catch (const ZuvCancelled&) {
        throw;
    } catch (const ZuvError& e) {
        throw e.withPlace(QStringLiteral("%1:%2: ").arg(name).arg(line));
    } catch (const ZuvNumberError& e) {
        throw ZuvError::placed(QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(e.message()));
    } catch (const ZuvTypeFailure& e) {
        // A value of the wrong type or a missing position: the layout's error, not the interpreter's.
        throw ZuvError::placed(QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(QString::fromUtf8(e.what())));
    } catch (const ZuvRangeFailure& e) {
        throw ZuvError::placed(QStringLiteral("%1:%2: %3").arg(name).arg(line).arg(QString::fromUtf8(e.what())));
    }
}

// Shared by all instances; fetch_add gives each caller a different number even when several
// threads prepare reports at once.
std::atomic<std::int64_t> g_blockCounter{0};

// A keyword from this list opens a section, and the same words are the keys of result.sections and
// the endings of the HIDE_ settings.
const QStringList kSections = {QStringLiteral("TITLE"), QStringLiteral("HEADER"), QStringLiteral("FOOTER"),
                               QStringLiteral("BFOOTER")};

} // namespace

ZuvFrp::ZuvFrp(ZuvRuntime& runtime, DbfOrder dbfOrder)
    : m_runtime(runtime)
    , m_dbfOrder(std::move(dbfOrder))
{}

// Writes a value as expression source, so that a value from a layout array can travel through the
// same text lines as a written layout and be evaluated again there.
QString ZuvFrp::literal(const ZuvValue& value)
{
    switch (value.kind()) {
    case ZuvKind::EmptyDate:
        return QStringLiteral("CTOD('')");
    case ZuvKind::Nil:
        return QStringLiteral("NIL");
    case ZuvKind::Logical:
        return value.logical() ? QStringLiteral(".T.") : QStringLiteral(".F.");
    // Inner quotes are doubled: O'K becomes 'O''K'.
    case ZuvKind::Text: {
        QString t = value.text();
        t.replace(QLatin1Char('\''), QStringLiteral("''"));
        return QLatin1Char('\'') + t + QLatin1Char('\'');
    }
    case ZuvKind::Array: {
        QStringList parts;
        for (const ZuvValue& item : value.array()->items)
            parts.append(literal(item));
        return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
    }
    // 5 March 2024 becomes CTOD('05.03.2024').
    case ZuvKind::Date: {
        const QDate d = value.date();
        return QStringLiteral("CTOD('%1.%2.%3')")
            .arg(d.day(), 2, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'))
            .arg(d.year());
    }
    // A block has no source text to write, so it is parked in a public variable and the variable's
    // name stands for it. The variable is left in place, since the line that names it is evaluated
    // later.
    case ZuvKind::Block: {
        // A counter of the process, so that no two blocks ever share a name, also when public
        // variables were released in between.
        QString name;
        do {
            name = QStringLiteral("__FRP_BLOCK_") + QString::number(g_blockCounter.fetch_add(1));
        } while (m_runtime.context().publics().count(name) != 0);
        m_runtime.context().setPublic(name, value);
        return name;
    }
    default:
        return zuvValueText(value);
    }
}

// One evaluation step: a text whose expression yields a block returns that block without running
// it.
ZuvValue ZuvFrp::invoke(const ZuvValue& value)
{
    if (value.isBlock())
        return m_runtime.evalBlock(value);
    if (value.isText())
        return m_runtime.expression(value.text());
    return value;
}

QList<ZuvLine> ZuvFrp::sourceLines(const ZuvValue& source)
{
    if (source.isText())
        return zuvLines(source.text());
    if (!source.isArray())
        throw ZuvError::argument(QStringLiteral("FRP: očekivan tekst ili niz"));
    // For these commands a text value is written as it is, because it is code or plain text for
    // the reader. For others it is quoted: {"ALIAS","KUPCI"} becomes ALIAS='KUPCI', while
    // {"FN","X:=1"} becomes FN=X:=1.
    static const QSet<QString> kRaw = {QStringLiteral("FN"), QStringLiteral("@"), QStringLiteral("STYLE"),
                                       QStringLiteral("TOTAL_TITLE"), QStringLiteral("TOTAL_TYPE"),
                                       QStringLiteral("NEXT_REP"), QStringLiteral("NEXT_IZV"), QStringLiteral("BODY")};
    QList<ZuvLine> lines;
    // Array elements have no line numbers, so their position, counted from 1, takes that role in
    // error messages.
    int position = 0;
    for (const ZuvValue& element : source.array()->items) {
        ++position;
        if (element.isText()) {
            lines.append({position, element.text()});
            continue;
        }
        if (!element.isArray() || element.array()->items.empty() || element.array()->items.size() > 2)
            throw ZuvError::argument(QStringLiteral("FRP niz: očekivano {naredba,vrednost}"));
        const ZuvList& pair = element.array()->items;
        const QString command = zuvValueText(pair[0]).toUpper();
        // A pair with one element and a pair with NIL both end up as "COMMAND=", a statement
        // without a value.
        const ZuvValue value = pair.size() > 1 ? pair[1] : ZuvValue();
        QString text;
        if (value.isNil())
            text = QString();
        else if (kRaw.contains(command) && value.isText())
            text = value.text();
        else
            text = literal(value);
        lines.append({position, command + QLatin1Char('=') + text});
    }
    return lines;
}

// Steps through the lines, handles FOR and NEXT itself and hands the rest to consume. ifStack is
// the caller's own vector, which consume changes on IF and ENDIF, so it has to be read afresh at
// each FOR.
void ZuvFrp::program(const ZuvValue& source, const std::vector<bool>& ifStack,
                     const std::function<void(const ZuvLine&)>& consume)
{
    const QList<ZuvLine> lines = sourceLines(source);
    static const QRegularExpression kFor(QStringLiteral("^FOR\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression kNext(QStringLiteral("^NEXT(?:\\s+\\w+)?$"), QRegularExpression::CaseInsensitiveOption);
    // "FOR I:=1 TO 10 STEP 2" gives I, 1, 10 and 2; without STEP the fourth part is empty.
    static const QRegularExpression kForParts(
        QStringLiteral("^FOR\\s+(\\w+)\\s*:?=\\s*(.*?)\\s+TO\\s+(.*?)(?:\\s+STEP\\s+(.*))?$"),
        QRegularExpression::CaseInsensitiveOption);
    // Pair every FOR with its NEXT before any line runs.
    QHash<int, int> partner;
    // Works as a stack, so a NEXT closes the nearest open FOR. The pair is stored both ways: a FOR
    // on index 2 and its NEXT on 5 give 2→5 and 5→2. A variable written after NEXT is not compared
    // with the one in FOR. Lines under a false IF are paired as well.
    std::vector<int> open;
    for (int i = 0; i < lines.size(); ++i) {
        const QString text = lines[i].text.trimmed();
        if (kFor.match(text).hasMatch()) {
            open.push_back(i);
        } else if (kNext.match(text).hasMatch()) {
            if (open.empty())
                throw ZuvError(QStringLiteral("FRP NEXT bez FOR"));
            partner.insert(open.back(), i);
            partner.insert(i, open.back());
            open.pop_back();
        }
    }
    if (!open.empty())
        throw ZuvError(QStringLiteral("FRP FOR bez NEXT"));

    struct Loop
    {
        ZuvNumber end;
        QString variable;
        int forLine;
        ZuvNumber step;
    };
    std::vector<Loop> loops;
    std::int64_t steps = 0;
    auto allTrue = [&ifStack] {
        for (bool b : ifStack)
            if (!b)
                return false;
        return true;
    };
    int i = 0;
    while (i < lines.size()) {
        m_runtime.throwIfCancelled();
        // Counts each pass through the loop, FOR and NEXT lines included, and so ends a layout
        // whose loop would not finish by itself.
        if (++steps > 1000000)
            throw ZuvError::budget(QStringLiteral("FRP: prekoračen broj koraka"));
        if ((steps & 255) == 0)
            m_runtime.yieldToHost();
        const QString text = lines[i].text.trimmed();
        if (partner.contains(i) && kFor.match(text).hasMatch()) {
            // Under a false IF the whole loop is jumped over before its bounds are evaluated,
            // since they may use variables that were not set.
            if (!allTrue()) {
                i = partner.value(i) + 1;
                continue;
            }
            const auto m = kForParts.match(text);
            if (!m.hasMatch())
                throw ZuvError(QStringLiteral("FRP neispravan FOR"));
            // The bounds and the step are worked out once, on entry; changes the body makes to
            // variables used in them do not alter the loop.
            const ZuvNumber start = asNumber(m_runtime.expression(m.captured(2)));
            const ZuvNumber end = asNumber(m_runtime.expression(m.captured(3)));
            const ZuvNumber step = m.capturedLength(4) > 0 ? asNumber(m_runtime.expression(m.captured(4)))
                                                           : ZuvNumber::fromInt(1);
            if (step.isZero())
                throw ZuvError(QStringLiteral("FRP STEP ne može biti nula"));
            const QString variable = m.captured(1).toUpper();
            m_runtime.context().put(variable, ZuvValue(start));
            // The sign of the step turns the comparison round: 10 TO 1 STEP -1 runs, 5 TO 1 with
            // step 1 is skipped, and equal bounds run once. The variable has been set in either
            // case.
            if (step.sign() * start.compareTo(end) <= 0) {
                loops.push_back({end, variable, i, step});
                ++i;
            } else {
                i = partner.value(i) + 1;
            }
            continue;
        }
        if (partner.contains(i)) {
            // NEXT of the innermost loop.
            Loop& loop = loops.back();
            // Read back from the context, so a body that assigns the loop variable moves the loop.
            // The stack cannot be empty here: a loop that was not entered was jumped over together
            // with its NEXT.
            const ZuvValue current = m_runtime.context().get(loop.variable);
            const ZuvNumber next = asNumber(current) + loop.step;
            m_runtime.context().put(loop.variable, ZuvValue(next));
            // With 1 TO 3 the body sees 1, 2 and 3, and the variable is left at 4.
            if (loop.step.sign() * next.compareTo(loop.end) > 0) {
                loops.pop_back();
                ++i;
            } else {
                // Returns to the line after FOR, not to FOR itself, which would start the count
                // again.
                i = loop.forLine + 1;
            }
            continue;
        }
        consume(lines[i]);
        ++i;
    }
}

namespace {

// FN and @ need their own split because the code after them may contain "=": "FN X:=1" cut at the
// first "=" would give the keyword "FN X:". The lookahead keeps longer words that begin with FN
// from matching.
const QRegularExpression kFnLine(QStringLiteral("^(FN|@)(?=\\s|=|$)\\s*(?:=\\s*)?(.*)$"),
                                 QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
// Statements that still mean something without a value; any other without one is passed over.
const QSet<QString> kEmptyAllowed = {QStringLiteral("LANDSCAPE"), QStringLiteral("BODY"), QStringLiteral("BSTYLE"),
                                     QStringLiteral("XTEXT"), QStringLiteral("NEWLINE"), QStringLiteral("NEW"),
                                     QStringLiteral("IF"), QStringLiteral("ENDIF"), QStringLiteral("TITLE"),
                                     QStringLiteral("HEADER"), QStringLiteral("FOOTER"), QStringLiteral("BFOOTER")};
// Settings whose value is an expression, and those whose value is a text.
const QSet<QString> kExpressions = {
    QStringLiteral("COLUMNS"), QStringLiteral("COLUMNS2"), QStringLiteral("FIELDS"), QStringLiteral("TRANS"),
    QStringLiteral("ALIGN"), QStringLiteral("AALIGN"), QStringLiteral("SIZE"), QStringLiteral("FONT_TABLE"),
    QStringLiteral("FONT_COLUMNS"), QStringLiteral("ROWHEIGHT"), QStringLiteral("LINE_SPACING"), QStringLiteral("ROW2"),
    QStringLiteral("ROW2HEIGHT"), QStringLiteral("ROW2LINE"), QStringLiteral("PROPER"),
    QStringLiteral("BOTTOM_LINE_TABLE"), QStringLiteral("BOTTOM_LINE_PAGE"), QStringLiteral("TAB_HEADER_ALIGN"),
    QStringLiteral("TOTAL"), QStringLiteral("FONTS"), QStringLiteral("FONTMAXCOL"), QStringLiteral("DATA"),
    QStringLiteral("ALIAS"), QStringLiteral("SQL")};
const QSet<QString> kTexts = {QStringLiteral("WIDTH_LINE"), QStringLiteral("STYLE"),
                              QStringLiteral("TAB_HEADER_COLOR"), QStringLiteral("TAB_HEADER2_COLOR"),
                              QStringLiteral("COLOR"), QStringLiteral("TOTAL_TITLE"), QStringLiteral("TOTAL_TYPE")};

} // namespace

// One prepare: the layout's lines read into settings and sections, the layout checked, the rows
// of its data source compiled into cells and totals, and the selection and current row given
// back afterwards, however it ends.
struct ZuvFrp::Compilation
{
    // position is the record number counted from 1, or 0 for rows built from DATA, which belong to
    // no area.
    struct DataRow
    {
        ZuvRecord record;
        std::int64_t position;
    };

    Compilation(ZuvFrp& frp, const QString& name);

    void readLayout(const ZuvValue& source);
    void line(const ZuvLine& line);
    void statement(const QString& keyword, const QString& value, const ZuvLine& line);
    void setting(const QString& keyword, const QString& value);
    void declareVariables(const QString& value);
    ZuvValue textEntry(const QString& value);
    QString textForm(const QString& value);
    ZuvValue hookForm(const QString& value);
    ZuvValue evaluate(const QString& text) { return rt.expression(text); }

    // COLUMNS, FIELDS, TRANS present and alike in number; the forms of ROW2, PROPER and
    // TOTAL_TYPE no drawing supports refused.
    void checkColumns();
    const ZuvList& required(const char* key);
    void checkProper();
    void readTotals();
    void collectRows();
    // A hook's evaluation located at the line that set it, after the step hook was told.
    template <typename F>
    auto at(const QString& key, const F& action)
    {
        const int line = lineMap.value(key, 1);
        if (rt.stepHook)
            rt.stepHook(name, line, key, rt);
        return located(name, line, action);
    }
    void runStartHook();
    void compileRows();
    // The row's cells, or nothing when FILTER or ROW_IF leaves it out.
    std::optional<QStringList> compileRow(const DataRow& row);
    ZuvValue columnValue(size_t c);
    void addTotals();
    void resolveSectionTexts();
    void restore();
    ZuvFrpPrepared finish();

    ZuvFrp& frp;
    ZuvRuntime& rt;
    const QString& name;
    ZuvFrpPrepared result;
    // Another name for result.settings. finish moves result away, so settings must not be read
    // after it.
    QMap<QString, ZuvValue>& settings;

    // Reading the layout.
    std::vector<bool> ifStack;
    QHash<QString, int> lineMap; // the line each statement was last given on
    // ROW_FN is evaluated once while reading and its value is invoked for each row, whereas ROW_IF
    // is kept as source and evaluated anew for each row.
    std::optional<ZuvValue> rowFn;
    std::optional<QString> rowIf;
    // The section that TEXT and NEWLINE currently add to; unset until the first section keyword.
    std::optional<QString> section;
    ZuvList graph;
    bool hasData = false;
    int lineCount = 0;

    // The columns.
    ZuvList fields;
    ZuvList trans;
    size_t n = 0;
    bool automatic = false; // AALIGN worked out from the values
    QStringList autoAlign;
    ZuvValue row2;
    // Parallel with sums and indexed by column. An empty entry means the column has no total; the
    // vectors stay empty when the layout has no TOTAL.
    std::vector<std::optional<QString>> totalExpr, totalFormat;
    std::vector<std::optional<ZuvNumber>> sums;
    QStringList fieldNames, exprs;
    std::vector<bool> isField, strExpr;

    // The data source, its row hooks, and what is given back afterwards.
    std::vector<DataRow> rows;
    ZuvValue filter;
    ZuvList row2Items;
    // Set together with dataArea and savedRecno, and just when the rows come from the selected
    // area. With DATA they stay unset, and neither compileRow nor restore moves a record pointer.
    std::optional<QString> dataAlias;
    std::int64_t savedRecno = 0;
    ZuvArea* dataArea = nullptr;
    ZuvRecord savedRow;
};

// Fills in the defaults before a line is read, so statements simply overwrite them. Each section
// gets an empty list, so a layout that does not mention it still has the key in the result.
ZuvFrp::Compilation::Compilation(ZuvFrp& frp, const QString& name)
    : frp(frp)
    , rt(frp.m_runtime)
    , name(name)
    , settings(result.settings)
{
    ZuvList fonts, maxCols;
    for (int i = 0; i < 10; ++i) {
        fonts.emplace_back("12.Arial");
        maxCols.emplace_back(100);
    }
    settings.insert(QStringLiteral("LANDSCAPE"), ZuvValue(false));
    settings.insert(QStringLiteral("FONT"), ZuvValue(0));
    settings.insert(QStringLiteral("FONTS"), arrayOf(std::move(fonts)));
    settings.insert(QStringLiteral("FONTMAXCOL"), arrayOf(std::move(maxCols)));
    settings.insert(QStringLiteral("FONT_TABLE"), ZuvValue());
    settings.insert(QStringLiteral("BOTTOM_LINE_PAGE"), ZuvValue(false));
    settings.insert(QStringLiteral("BOTTOM_LINE_TABLE"), ZuvValue(true));
    settings.insert(QStringLiteral("WIDTH_LINE"), ZuvValue("0,5"));
    settings.insert(QStringLiteral("HLINE"), ZuvValue(false));
    settings.insert(QStringLiteral("VLINE"), ZuvValue(false));
    for (const QString& s : kSections)
        result.sections.insert(s, {});
}

void ZuvFrp::Compilation::readLayout(const ZuvValue& source)
{
    frp.program(source, ifStack, [this](const ZuvLine& l) { line(l); });
    // An IF left open has no single line to blame, so the error carries just the report's name.
    if (!ifStack.empty())
        throw ZuvError(name + QStringLiteral(": nedostaje ENDIF"));
}

void ZuvFrp::Compilation::line(const ZuvLine& line)
{
    // Counts executed lines, so a loop body counts again on each pass.
    if (++lineCount % 256 == 0)
        rt.yieldToHost();
    const QString text = line.text.trimmed();
    if (text.startsWith(QLatin1Char('#')))
        return;
    QString keyword, value;
    const auto fn = kFnLine.match(text);
    if (fn.hasMatch()) {
        keyword = fn.captured(1).toUpper();
        value = fn.captured(2).trimmed();
    } else {
        // Cuts at the first "=" and leaves later ones in the value: "IF=A=1" gives the keyword IF
        // and the condition A=1.
        const qsizetype eq = text.indexOf(QLatin1Char('='));
        keyword = (eq < 0 ? text : text.left(eq)).trimmed().toUpper();
        value = eq < 0 ? QString() : text.mid(eq + 1).trimmed();
    }
    // Recorded before the statement runs, because hooks evaluated later look up their place here.
    lineMap.insert(keyword, line.line);
    located(name, line.line, [&] { statement(keyword, value, line); });
}

void ZuvFrp::Compilation::statement(const QString& keyword, const QString& value, const ZuvLine& line)
{
    // ENDIF and IF come before the test of active; otherwise an IF nested in a passed-over branch
    // would lose its ENDIF and the stack would go out of step.
    if (keyword == QLatin1String("ENDIF")) {
        if (ifStack.empty())
            throw ZuvError(QStringLiteral("ENDIF bez IF"));
        ifStack.pop_back();
        return;
    }
    const bool active = std::all_of(ifStack.begin(), ifStack.end(), [](bool b) { return b; });
    if (keyword == QLatin1String("IF")) {
        // In a passed-over branch the condition is not evaluated, since && stops first, but an
        // entry is still pushed for the matching ENDIF to remove.
        ifStack.push_back(active && ZuvRuntime::truth(evaluate(value)));
        return;
    }
    if (!active)
        return;
    if (rt.stepHook)
        rt.stepHook(name, line.line, line.text, rt);
    if (kSections.contains(keyword)) {
        if (!value.isEmpty() && value.compare(QLatin1String("NONE"), Qt::CaseInsensitive) != 0)
            throw ZuvError(QStringLiteral("Nepodržana opcija sekcije: ") + value);
        // The sole value that gets this far is NONE. The section is opened all the same, so that
        // its TEXT lines have somewhere to go; finish empties it.
        if (!value.isEmpty())
            settings.insert(QStringLiteral("HIDE_") + keyword, ZuvValue(true));
        section = keyword;
        return;
    }
    if (value.isEmpty() && !kEmptyAllowed.contains(keyword))
        return;
    setting(keyword, value);
}

void ZuvFrp::Compilation::setting(const QString& keyword, const QString& value)
{
    if (keyword == QLatin1String("TEXT")) {
        if (!section)
            throw ZuvError(QStringLiteral("TEXT van tekstualne sekcije"));
        result.sections[*section].push_back(textEntry(value));
    } else if (keyword == QLatin1String("NEWLINE") || keyword == QLatin1String("NEW")) {
        if (!section)
            throw ZuvError(QStringLiteral("NEWLINE van tekstualne sekcije"));
        // A nil entry marks the line break; resolveSectionTexts passes over it because it is not
        // an array.
        result.sections[*section].push_back(ZuvValue());
    } else if (kExpressions.contains(keyword)) {
        settings.insert(keyword, evaluate(value));
        // Noted separately from the value, as collectRows then takes its rows from DATA and
        // ignores the selected area.
        if (keyword == QLatin1String("DATA"))
            hasData = true;
    } else if (kTexts.contains(keyword)) {
        settings.insert(keyword, ZuvValue(textForm(value)));
    } else if (keyword == QLatin1String("BODY")) {
        settings.insert(keyword, ZuvValue(value));
        // Both flags are set on each BODY, so a later BODY without HLINE turns off what an earlier
        // one turned on.
        const QString upper = value.toUpper();
        settings.insert(QStringLiteral("VLINE"), ZuvValue(upper.contains(QLatin1String("VLINE"))));
        settings.insert(QStringLiteral("HLINE"), ZuvValue(upper.contains(QLatin1String("HLINE"))));
    } else if (keyword == QLatin1String("PAPER")) {
        // A leading brace or quote marks an expression; a bare word such as a4 is stored as A4.
        if (value.startsWith(QLatin1Char('{')) || value.startsWith(QLatin1Char('\'')) || value.startsWith(QLatin1Char('"')))
            settings.insert(keyword, evaluate(value));
        else
            settings.insert(keyword, ZuvValue(value.toUpper()));
    } else if (keyword == QLatin1String("LANDSCAPE")) {
        if (value.isEmpty() || value.compare(QLatin1String("CHOICE"), Qt::CaseInsensitive) == 0)
            settings.insert(keyword, ZuvValue(true));
        else
            settings.insert(keyword, evaluate(value));
    } else if (keyword == QLatin1String("FONT")) {
        // Whether the value is an expression or a font name is found out by trying. A cancellation
        // must pass through, or a stop would be taken for a font name.
        const QString code = value.startsWith(QLatin1Char('&')) ? value.mid(1) : value;
        try {
            settings.insert(keyword, evaluate(code));
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError&) {
            // A font written as a plain name rather than an expression.
            settings.insert(keyword, ZuvValue(unquote(value)));
        }
    } else if (keyword == QLatin1String("NEXT_REP") || keyword == QLatin1String("NEXT_IZV")) {
        settings.insert(keyword, ZuvValue(unquote(value)));
        // Both keywords also write this common key, so the last one given wins.
        settings.insert(QStringLiteral("_NEXT"), ZuvValue(unquote(value)));
    } else if (keyword == QLatin1String("GRAPH")) {
        graph.push_back(evaluate(value));
    } else if (keyword == kFn || keyword == QLatin1String("@")) {
        // One line may hold several expressions separated by semicolons; they run in order, and a
        // piece that yields a block has the block run as well.
        for (const QString& piece : zuvSplit(value, QLatin1Char(';'))) {
            const ZuvValue v = evaluate(piece);
            if (v.isBlock())
                rt.evalBlock(v);
        }
    } else if (keyword == QLatin1String("VAR") || keyword == QLatin1String("VARIABLE")) {
        declareVariables(value);
    } else if (keyword == QLatin1String("START_FN")) {
        const ZuvValue v = evaluate(value);
        settings.insert(keyword, v);
        // Runs at once, while the layout is still being read. It receives the ROW_FN and ROW_IF
        // known so far, so those lines must stand above START_FN to be passed; otherwise it gets
        // NIL in their place.
        if (v.isBlock())
            rt.evalBlock(v, {rowFn.value_or(ZuvValue()), rowIf ? ZuvValue(*rowIf) : ZuvValue()}, true);
    } else if (keyword == QLatin1String("ROW_FN")) {
        rowFn = evaluate(value);
    } else if (keyword == QLatin1String("ROW_IF")) {
        rowIf = value;
    } else if (keyword == QLatin1String("START2_FN") || keyword == QLatin1String("FILTER")) {
        settings.insert(keyword, hookForm(value));
    } else if (keyword == QLatin1String("BSTYLE") || keyword == QLatin1String("XTEXT")) {
        // Accepted without effect, so layouts that contain them do not end in the error below.
        return;
    } else {
        throw ZuvError(QStringLiteral("Nepodržana FRP naredba: ") + keyword);
    }
}

// Takes the elements in order: a block is run, a {name,value} pair becomes a variable under its
// upper-case name. If the value is a block, its result is stored and not the block. A block can
// thus use variables assigned by elements before it.
void ZuvFrp::Compilation::declareVariables(const QString& value)
{
    const ZuvValue v = evaluate(value);
    if (!v.isArray())
        throw ZuvError(QStringLiteral("FRP VAR zahteva niz"));
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z_]\\w*$"));
    for (const ZuvValue& element : v.array()->items) {
        if (element.isBlock()) {
            rt.evalBlock(element);
            continue;
        }
        if (element.isArray() && element.array()->items.size() == 2
            && kName.match(zuvValueText(element.array()->items[0])).hasMatch()) {
            ZuvValue assigned = element.array()->items[1];
            if (assigned.isBlock())
                assigned = rt.evalBlock(assigned);
            rt.context().put(zuvValueText(element.array()->items[0]).toUpper(), assigned);
            continue;
        }
        throw ZuvError::argument(QStringLiteral("FRP VAR: očekivano {naziv,vrednost}"));
    }
}

// A leading & means the rest is an expression whose text is wanted; otherwise the value is the
// text itself, with or without quotes.
QString ZuvFrp::Compilation::textForm(const QString& value)
{
    if (value.startsWith(QLatin1Char('&')))
        return zuvValueText(evaluate(value.mid(1)));
    return unquote(value);
}

// With & or an opening brace the value is evaluated now and the result is the hook, usually a
// block. Other text is stored as source and evaluated when the hook runs.
ZuvValue ZuvFrp::Compilation::hookForm(const QString& value)
{
    if (value.startsWith(QLatin1Char('&')))
        return evaluate(value.mid(1));
    if (value.startsWith(QLatin1Char('{')))
        return evaluate(value);
    return ZuvValue(value);
}

// Brings both ways of writing a TEXT to one array of ten slots: 0 text, 1 alignment, 2 font, 4
// colour, 5 X, 6 W and 9 Y. Slots not given stay nil, and slots 3, 7 and 8 can be filled through
// the array form alone.
ZuvValue ZuvFrp::Compilation::textEntry(const QString& value)
{
    ZuvList entry(10);
    if (value.startsWith(QLatin1Char('{'))) {
        const ZuvValue v = evaluate(value);
        if (!v.isArray() || v.array()->items.empty() || v.array()->items.size() > 10)
            throw ZuvError::argument(QStringLiteral("TEXT očekuje niz sa 1 do 10 elemenata"));
        const ZuvList& items = v.array()->items;
        for (size_t k = 0; k < items.size(); ++k)
            entry[k] = items[k];
    } else {
        QString text = value;
        static const QRegularExpression kLeft(QStringLiteral("#LEFT"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression kRight(QStringLiteral("#RIGHT"), QRegularExpression::CaseInsensitiveOption);
        static const QRegularExpression kCenter(QStringLiteral("#CENTER"), QRegularExpression::CaseInsensitiveOption);
        // The alignment words must be taken out before the colour is looked for: "#CENTER Ukupno:"
        // also fits the pattern for #C up to a colon. They are removed even when another one takes
        // precedence.
        const bool center = text.contains(kCenter);
        text.remove(kCenter);
        const bool right = text.contains(kRight);
        text.remove(kRight);
        const bool left = text.contains(kLeft);
        text.remove(kLeft);
        if (center)
            entry[1] = ZuvValue("C");
        else if (right)
            entry[1] = ZuvValue("R");
        else if (left)
            entry[1] = ZuvValue("L");
        static const QRegularExpression kPercent(QStringLiteral("#[XWYF]%"), QRegularExpression::CaseInsensitiveOption);
        if (text.contains(kPercent))
            throw ZuvError(QStringLiteral("TEXT: procentualne koordinate nisu podržane"));
        const struct { const char* tag; size_t slot; } kTags[] = {{"X", 5}, {"W", 6}, {"Y", 9}, {"F", 2}};
        // "#X12.5Iznos" puts 12.5 into slot 5 and leaves "Iznos". Just the first occurrence of
        // each tag is read; a repeated one stays in the text.
        for (const auto& tag : kTags) {
            const QRegularExpression re(QStringLiteral("#%1(\\d+(?:\\.\\d+)?)").arg(QLatin1String(tag.tag)),
                                        QRegularExpression::CaseInsensitiveOption);
            const auto m = re.match(text);
            if (m.hasMatch()) {
                entry[tag.slot] = ZuvValue(ZuvNumber::parse(m.captured(1)));
                text.remove(m.capturedStart(), m.capturedLength());
            }
        }
        static const QRegularExpression kColor(QStringLiteral("#C([^:]*):"), QRegularExpression::CaseInsensitiveOption);
        // "#CRED:Ukupno" puts RED into slot 4 and leaves "Ukupno".
        const auto c = kColor.match(text);
        if (c.hasMatch()) {
            entry[4] = ZuvValue(c.captured(1));
            text.remove(c.capturedStart(), c.capturedLength());
        }
        entry[0] = ZuvValue(text);
    }
    // Takes the FONT in force at this line; a FONT given further down does not reach back to texts
    // already read.
    if (entry[2].isNil())
        entry[2] = zuvSetting(settings, QStringLiteral("FONT"));
    return arrayOf(std::move(entry));
}

// Returns a reference into settings, which holds until that setting is replaced; checkColumns
// copies the lists it goes on using.
const ZuvList& ZuvFrp::Compilation::required(const char* key)
{
    const ZuvValue v = zuvSetting(settings, QLatin1String(key));
    if (!v.isArray() || v.array()->items.empty())
        throw ZuvError(name + QStringLiteral(": nedostaje ") + QLatin1String(key));
    return settings[QLatin1String(key)].array()->items;
}

void ZuvFrp::Compilation::checkColumns()
{
    required("COLUMNS");
    fields = required("FIELDS");
    trans = required("TRANS");
    if (!graph.empty())
        settings.insert(QStringLiteral("GRAPH"), arrayOf(graph));

    // ALIGN takes precedence and is stored as AALIGN, so later code has one key to read. With
    // neither given, columns start as "L" and compileRow switches them to "R" as numbers turn up.
    const ZuvValue align = zuvSetting(settings, QStringLiteral("ALIGN"));
    ZuvValue aalign = !align.isNil() ? align : zuvSetting(settings, QStringLiteral("AALIGN"));
    settings.insert(QStringLiteral("AALIGN"), aalign);
    automatic = aalign.isNil();
    if (automatic)
        for (size_t i = 0; i < fields.size(); ++i)
            autoAlign.append(QStringLiteral("L"));
    if (fields.size() != trans.size())
        throw ZuvError(QStringLiteral("Broj FIELDS i TRANS kolona se razlikuje"));
    n = trans.size();
    row2 = zuvSetting(settings, QStringLiteral("ROW2"));
    if (row2.isArray()) {
        bool any = false;
        for (size_t c = 0; c < n && c < row2.array()->items.size(); ++c)
            any = any || !ZuvRuntime::empty(row2.array()->items[c]);
        const ZuvValue row2Line = zuvSetting(settings, QStringLiteral("ROW2LINE"));
        // A filled ROW2 needs ROW2LINE to be explicitly .F.; leaving it out is refused too.
        // Entries beyond the number of columns are not considered.
        if (any && !(row2Line.isLogical() && !row2Line.logical()))
            throw ZuvError(QStringLiteral("ROW2LINE=.T. još nije podržan"));
    }
    checkProper();
    if (zuvValueText(zuvSetting(settings, QStringLiteral("TOTAL_TYPE"))).toUpper().contains(QLatin1String("PAGE")))
        throw ZuvError(QStringLiteral("TOTAL_TYPE=PAGE nije podržan"));
}

// Accepts, for each column, NIL or six elements of which the first four are NIL, the fifth is NIL,
// T, C or B in upper case and the sixth is NIL or logical. {NIL,NIL,NIL,NIL,'C',.T.} passes.
void ZuvFrp::Compilation::checkProper()
{
    const ZuvValue proper = zuvSetting(settings, QStringLiteral("PROPER"));
    if (proper.isNil())
        return;
    const QString message = QStringLiteral("PROPER: podržani su vertikalno poravnanje i prelom teksta");
    if (!proper.isArray())
        throw ZuvError(message);
    for (const ZuvValue& e : proper.array()->items) {
        if (e.isNil())
            continue;
        if (!e.isArray() || e.array()->items.size() != 6)
            throw ZuvError(message);
        const ZuvList& p = e.array()->items;
        for (int k = 0; k < 4; ++k)
            if (!p[size_t(k)].isNil())
                throw ZuvError(message);
        const bool vOk = p[4].isNil() || (p[4].isText() && (p[4].text() == QLatin1String("T") || p[4].text() == QLatin1String("C")
                                                             || p[4].text() == QLatin1String("B")));
        if (!vOk || !(p[5].isNil() || p[5].isLogical()))
            throw ZuvError(message);
    }
}

// Needs n from checkColumns. Splits each TOTAL entry into expression and format, and fills the
// parallel lists one entry per column.
void ZuvFrp::Compilation::readTotals()
{
    const ZuvValue total = zuvSetting(settings, QStringLiteral("TOTAL"));
    if (total.isArray() && !total.array()->items.empty()) {
        if (total.array()->items.size() != n)
            throw ZuvError(QStringLiteral("TOTAL mora imati po jedan element za kolonu"));
        static const QRegularExpression kFormat(QStringLiteral("^(?:n%)?\\d+\\.\\d+[nf]$"));
        for (const ZuvValue& e : total.array()->items) {
            if (isEmptyText(e)) {
                totalExpr.emplace_back();
                totalFormat.emplace_back();
                continue;
            }
            if (!e.isText())
                throw ZuvError::argument(QStringLiteral("TOTAL: očekivan tekst izraza"));
            QString t = e.text();
            if (t.startsWith(QLatin1String("&&")))
                t = t.mid(2);
            // "&&IZNOS#n%12.3n" gives the expression IZNOS and the format n%12.3n; without # the
            // format is n%2.2n. The expression itself therefore cannot contain a #.
            const QStringList parts = t.split(QLatin1Char('#'));
            const QString format = parts.size() > 1 ? parts[1] : QStringLiteral("n%2.2n");
            if (!kFormat.match(format).hasMatch())
                throw ZuvError(QStringLiteral("TOTAL: nepodržan format ") + format);
            totalExpr.emplace_back(parts[0].trimmed());
            totalFormat.emplace_back(format);
        }
    }
    sums.resize(totalExpr.size());
    // Starting from zero gives a totalled column a 0 when no row is kept, while columns without a
    // total stay unset.
    for (size_t k = 0; k < totalExpr.size(); ++k)
        if (totalExpr[k])
            sums[k] = ZuvNumber::fromInt(0);
}

// The order counts: SQL is run first, then ALIAS selects, and the area selected after both
// supplies the rows. What restore needs is noted before a row is made current.
void ZuvFrp::Compilation::collectRows()
{
    const ZuvValue sql = zuvSetting(settings, QStringLiteral("SQL"));
    if (!sql.isNil() && !ZuvRuntime::empty(sql))
        rt.call(QStringLiteral("USE_SQL"), {sql});
    const ZuvValue alias = zuvSetting(settings, QStringLiteral("ALIAS"));
    if (!alias.isNil())
        rt.selectAsync(alias);
    if (rt.selectedNeedsLoading())
        rt.ensureArea();
    if (!hasData && rt.selectedAlias()) {
        dataAlias = *rt.selectedAlias();
        dataArea = &rt.area(ZuvValue(*dataAlias));
        savedRecno = dataArea->recno;
    }
    savedRow = rt.currentRow();
    const ZuvValue graphSetting = zuvSetting(settings, QStringLiteral("GRAPH"));
    // A layout with a GRAPH and one column whose field and expression are both empty draws no
    // table, so no rows are read.
    const bool graphicOnly = graphSetting.isArray() && !graphSetting.array()->items.empty() && fields.size() == 1
                             && trans.size() == 1 && ZuvRuntime::empty(fields[0]) && ZuvRuntime::empty(trans[0]);
    if (graphicOnly)
        return;
    if (hasData) {
        const ZuvValue data = zuvSetting(settings, QStringLiteral("DATA"));
        if (!data.isArray())
            throw ZuvError(QStringLiteral("FRP DATA zahteva niz"));
        // Each DATA element becomes a record whose field names are the upper-case FIELDS entries,
        // so column expressions find the values by name as they do in a table's row.
        QStringList names;
        for (const ZuvValue& f : fields)
            names.append(zuvValueText(f).toUpper());
        for (const ZuvValue& element : data.array()->items) {
            if (!element.isArray() || element.array()->items.size() != fields.size())
                throw ZuvError(QStringLiteral("FRP DATA: broj polja se razlikuje"));
            std::vector<ZuvRecordData::Field> values;
            for (size_t f = 0; f < fields.size(); ++f)
                values.emplace_back(names[int(f)], element.array()->items[f]);
            rows.push_back({zuvNewRecord(std::move(values)), 0});
        }
        return;
    }
    ZuvArea& area = rt.area();
    std::optional<std::vector<std::int64_t>> order;
    if (frp.m_dbfOrder && dataAlias)
        order = frp.m_dbfOrder(*dataAlias);
    if (order) {
        // Record numbers count from 1 and the vector from 0, so record 3 is rows[2]. Numbers
        // outside the area are passed over.
        for (std::int64_t recno : *order)
            if (recno >= 1 && recno <= area.rowCount())
                rows.push_back({area.rows[size_t(recno - 1)], recno});
    } else {
        for (std::int64_t k = 0; k < area.rowCount(); ++k)
            rows.push_back({area.rows[size_t(k)], k + 1});
    }
}

// Runs after the rows were gathered and before the first one is compiled, so it can prepare
// variables for the columns but does not change which rows are on the list.
void ZuvFrp::Compilation::runStartHook()
{
    const ZuvValue start2 = zuvSetting(settings, QStringLiteral("START2_FN"));
    if (start2.isNil())
        return;
    at(QStringLiteral("START2_FN"), [&] {
        ZuvValue v = start2.isText() ? evaluate(start2.text()) : start2;
        if (v.isBlock())
            rt.evalBlock(v, {}, true);
        return 0;
    });
}

void ZuvFrp::Compilation::compileRows()
{
    filter = zuvSetting(settings, QStringLiteral("FILTER"));
    static const QRegularExpression kStr(QStringLiteral("^\\s*(?:STR_Z|STR)\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    // Works out once per column what each row needs. With an empty TRANS entry the FIELDS entry is
    // the expression and the value gets the field formatting.
    for (size_t c = 0; c < n; ++c) {
        fieldNames.append(zuvValueText(fields[c]).toUpper());
        const bool fieldColumn = isEmptyText(trans[c]);
        isField.push_back(fieldColumn);
        const ZuvValue expr = fieldColumn ? fields[c] : trans[c];
        // An expression that is not text is left empty here; columnValue reports it when the first
        // row is compiled.
        exprs.append(expr.isText() ? expr.text() : QString());
        strExpr.push_back(expr.isText() && kStr.match(expr.text()).hasMatch());
    }
    if (row2.isArray())
        row2Items = row2.array()->items;
    for (size_t j = 0; j < rows.size(); ++j) {
        rt.throwIfCancelled();
        if (j % 128 == 0)
            rt.yieldToHost();
        if (std::optional<QStringList> cells = compileRow(rows[j]))
            result.rows.append(std::move(*cells));
    }
    // Stored after the last row, since a number in one row is enough to align the whole column
    // right.
    if (automatic) {
        ZuvList list;
        for (const QString& a : autoAlign)
            list.emplace_back(a);
        settings.insert(QStringLiteral("AALIGN"), arrayOf(std::move(list)));
    }
}

// FILTER decides first, ROW_FN runs for the rows that pass, and ROW_IF then sees what ROW_FN
// changed. A row dropped by ROW_IF has thus had its ROW_FN run, but adds nothing to the cells or
// totals.
std::optional<QStringList> ZuvFrp::Compilation::compileRow(const DataRow& row)
{
    if (dataArea) {
        // Selected again for each row, because a hook or expression of the row before may have
        // selected another area.
        rt.select(ZuvValue(*dataAlias));
        rt.area(ZuvValue(*dataAlias)).recno = row.position;
    }
    rt.setCurrentRow(row.record);
    if (!filter.isNil() && !ZuvRuntime::truth(at(QStringLiteral("FILTER"), [&] { return frp.invoke(filter); })))
        return std::nullopt;
    if (rowFn)
        at(QStringLiteral("ROW_FN"), [&] { return frp.invoke(*rowFn); });
    if (rowIf) {
        const ZuvValue keep = at(QStringLiteral("ROW_IF"), [&] {
            ZuvValue v = evaluate(*rowIf);
            return v.isBlock() ? rt.evalBlock(v) : v;
        });
        if (!ZuvRuntime::truth(keep))
            return std::nullopt;
    }
    QStringList cells;
    cells.reserve(int(n));
    for (size_t c = 0; c < n; ++c) {
        const ZuvValue value = columnValue(c);
        ZuvValue shown = value;
        // Plain fields get a display form: dates go through D2C and logicals become Y or N.
        // Results of TRANS expressions are written as they come.
        if (isField[c]) {
            if (value.isDateOrEmpty())
                shown = rt.call(QStringLiteral("D2C"), {value});
            else if (value.isLogical())
                shown = ZuvValue(value.logical() ? "Y" : "N");
        }
        if (automatic && autoAlign[int(c)] != QLatin1String("R")) {
            // The record's own field counts too, so a numeric field that TRANS turns into text
            // still aligns right. Once a column is "R" the test is skipped.
            const ZuvValue* own = row.record ? row.record->find(fieldNames[int(c)]) : nullptr;
            if ((own && own->isNumber()) || value.isNumber() || strExpr[c])
                autoAlign[int(c)] = QStringLiteral("R");
        }
        cells.append(zuvValueText(shown));
    }
    // Comes after the columns, so a TOTAL expression sees the variables their expressions set.
    addTotals();
    for (size_t c = 0; c < size_t(cells.size()) && c < row2Items.size(); ++c) {
        const ZuvValue& e = row2Items[c];
        if (!ZuvRuntime::truth(e) || (e.isText() && e.text().trimmed().isEmpty()))
            continue;
        const ZuvValue second = at(QStringLiteral("ROW2"), [&] { return evaluate(zuvValueText(e)); });
        // The second line shares the cell, parted by a line break: "12" with "kom" becomes two
        // lines of one cell.
        cells[int(c)] += QLatin1Char('\n') + zuvValueText(second);
    }
    return cells;
}

// Puts the column number, counted from 1, the field and the expression in front of the message; at
// then adds the report name and the line of TRANS. Without this a failing column could not be told
// from its neighbours, as they share that line.
ZuvValue ZuvFrp::Compilation::columnValue(size_t c)
{
    return at(QStringLiteral("TRANS"), [&] {
        const auto column = [&](const QString& message) {
            return ZuvError(QStringLiteral("TRANS kolona %1, FIELD=%2, izraz=%3: %4")
                                .arg(c + 1)
                                .arg(zuvValueText(fields[c]), frp.literal(isField[c] ? fields[c] : trans[c]), message));
        };
        try {
            const ZuvValue expr = isField[c] ? fields[c] : trans[c];
            if (!expr.isText() || expr.text().trimmed().isEmpty())
                throw ZuvError::argument(QStringLiteral("Očekivan neprazan tekst izraza"));
            return evaluate(exprs[int(c)]);
        } catch (const ZuvCancelled&) {
            throw;
        } catch (const ZuvError& e) {
            throw column(e.message());
        } catch (const ZuvTypeFailure& e) {
            throw column(QString::fromUtf8(e.what()));
        }
    });
}

void ZuvFrp::Compilation::addTotals()
{
    for (size_t k = 0; k < totalExpr.size(); ++k) {
        if (!totalExpr[k])
            continue;
        const ZuvNumber add = at(QStringLiteral("TOTAL"), [&] {
            ZuvValue v = evaluate(*totalExpr[k]);
            if (v.isBlock())
                v = rt.evalBlock(v);
            // Formatted numbers come as text with commas between thousands: "1,234.50" loses its
            // comma and VAL then reads 1234.50.
            if (v.isText()) {
                QString t = v.text();
                t.remove(QLatin1Char(','));
                v = rt.call(QStringLiteral("VAL"), {ZuvValue(t)});
            }
            return zuvNumber(v);
        });
        *sums[k] = *sums[k] + add;
    }
}

// Texts starting with && wait until the rows are done, so they can show values that hooks and
// columns gathered on the way. It must run before restore for the same reason.
void ZuvFrp::Compilation::resolveSectionTexts()
{
    static const QRegularExpression kFile(QStringLiteral("FILE:([^,]+)"));
    for (const QString& s : kSections) {
        ZuvList& entries = result.sections[s];
        for (ZuvValue& entry : entries) {
            if (!entry.isArray() || entry.array()->items.empty() || !entry.array()->items[0].isText())
                continue;
            ZuvList items = entry.array()->items;
            QString text = items[0].text();
            if (text.startsWith(QLatin1String("&&")))
                text = zuvValueText(evaluate(text.mid(2)));
            if (text.startsWith(QLatin1String("#PIC:"))) {
                const auto m = kFile.match(text);
                // In "#PIC:FILE:#cSlika,..." the part after the second # is an expression; its
                // value replaces the name up to the comma and the rest of the text stays.
                if (m.hasMatch() && m.captured(1).startsWith(QLatin1Char('#'))) {
                    const QString file = zuvValueText(evaluate(m.captured(1).mid(1)));
                    text.replace(m.capturedStart(), m.capturedLength(), QStringLiteral("FILE:") + file);
                }
            }
            items[0] = ZuvValue(text);
            entry = arrayOf(std::move(items));
        }
    }
}

void ZuvFrp::Compilation::restore()
{
    rt.setCurrentRow(savedRow);
    // A hook may have closed the area, in which case there is nothing to move back. The saved row
    // is set again after select, so it ends up current whatever select does to it.
    if (dataAlias && rt.hasArea(*dataAlias)) {
        rt.select(ZuvValue(*dataAlias));
        rt.setCurrentRow(savedRow);
        rt.area(ZuvValue(*dataAlias)).recno = savedRecno;
    }
}

ZuvFrpPrepared ZuvFrp::Compilation::finish()
{
    for (const QString& s : kSections)
        if (zuvTruth(zuvSetting(settings, QStringLiteral("HIDE_") + s)))
            result.sections[s].clear();
    // totalTexts gets one entry per column even without TOTAL, so it can be indexed by column; the
    // entries of columns without a total stay empty.
    for (size_t c = 0; c < n; ++c)
        result.totalTexts.append(QString());
    for (size_t k = 0; k < sums.size(); ++k) {
        if (!sums[k]) {
            result.totals.emplace_back();
            continue;
        }
        result.totals.emplace_back(*sums[k]);
        const QString& format = *totalFormat[k];
        static const QRegularExpression kDecimals(QStringLiteral("\\.(\\d+)"));
        // "n%12.2n" gives 2: the digits after the dot.
        const int d = kDecimals.match(format).captured(1).toInt();
        if (d > 10)
            throw ZuvError(QStringLiteral("TOTAL: previše decimala"));
        // Formats ending in n go through STR_Z with a width of 40 and are then trimmed; those
        // ending in f are written with a fixed number of decimals.
        if (format.endsWith(QLatin1Char('n'))) {
            const ZuvValue formatted = rt.call(QStringLiteral("STR_Z"), {ZuvValue(*sums[k]), ZuvValue(40), ZuvValue(false), ZuvValue(d),
                                                                         ZuvValue(), ZuvValue(), ZuvValue(), ZuvValue(false)});
            result.totalTexts[int(k)] = zuvValueText(formatted).trimmed();
        } else {
            result.totalTexts[int(k)] = sums[k]->fixed(d);
        }
    }
    // The move is written out because result is a member, which a return would otherwise copy. The
    // object is spent after this.
    return std::move(result);
}

// The order is fixed: readTotals needs the column count, and the rows need the checked columns.
// From the start hook on, user code may move the selection, so restore runs on success and on
// failure alike, a cancellation included.
ZuvFrpPrepared ZuvFrp::prepare(const ZuvValue& source, const QString& name)
{
    Compilation compilation(*this, name);
    compilation.readLayout(source);
    compilation.checkColumns();
    compilation.readTotals();
    compilation.collectRows();
    try {
        compilation.runStartHook();
        compilation.compileRows();
        compilation.resolveSectionTexts();
    } catch (...) {
        compilation.restore();
        throw;
    }
    compilation.restore();
    return compilation.finish();
}

} // namespace zuv
