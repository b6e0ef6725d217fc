/*
 * Prints a finished VAT calculation to PDF by running the print program of the chosen book in a
 * local engine. render first picks the program and gathers its variables and rows, then builds the
 * engine, puts the rows in as the table PDV_PRINT, replaces a set of runtime functions and
 * executes the program. Program texts pass through patched as they are read. The step hook and the
 * replaced functions share one PrintState and hold references to it, to the setup or to render's
 * arguments, so they belong to that single call.
 */
#include "vat/engine/pdv_legacy_reports.h"

#include "legacy/data/zuv_dbf.h"
#include "legacy/interpreter/zuv_data_source.h"
#include "legacy/layout/zuv_frp_prepared.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "legacy/reports/zuv_local_engine.h"
#include "vat/engine/pdv_calculation_run.h"
#include "vat/engine/pdv_input.h"
#include "vat/engine/pdv_period.h"

#include <QDir>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>

namespace zuv {

namespace {

// A field the record lacks reads as empty text, so a comparison with a code simply fails.
QString trimmedText(const ZuvRecord& row, const char16_t* field)
{
    const ZuvValue* value = row->find(field);
    return value ? zuvValueText(*value).trimmed() : QString();
}

// Nil is no number either, so a missing amount ends in this error instead of printing as 0.
ZuvNumber numberOf(const ZuvValue& value)
{
    if (!value.isNumber())
        throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + zuvDisplayText(value));
    return value.number();
}

// A print works on PDV_PRINT and what it opens itself: no rows from anywhere else.
class ReportData : public ZuvDataSource
{
public:
    std::vector<ZuvRecord> select(const QString& table, const std::vector<ZuvCondition>&, const QStringList&) override
    {
        throw ZuvError(QStringLiteral("Štampanje PDV-a ne sme pokretati novu SQL obradu (") + table + QStringLiteral(")."));
    }
    // Dictionary rows are refused as well: a program that asks for a table outside its own data
    // stops with the table's name.
    std::vector<ZuvRecord> dictionary(const QString& table) override
    {
        throw ZuvError(QStringLiteral("Nedostaje sačuvani šifarnik izveštaja ") + table);
    }
    ZuvRecord emptyRecord(const QString&) override { return zuvNewRecord(); }
};

// The print context: fixed properties by name, nothing to change or call.
class ReportObject : public ZuvObject
{
public:
    // Keys must be given in upper case: getProperty raises the asked name to upper case, while the
    // constructor stores the keys as they come.
    explicit ReportObject(QHash<QString, ZuvValue> properties)
        : m_properties(std::move(properties))
    {}
    ZuvValue getProperty(const QString& name) override
    {
        const auto it = m_properties.constFind(name.toUpper());
        if (it == m_properties.constEnd())
            throw ZuvError(QStringLiteral("Nedostaje kontekst PDV izveštaja: ") + name);
        return *it;
    }
    void setProperty(const QString&, const ZuvValue&) override { throw ZuvError(QStringLiteral("Kontekst štampe se ne menja.")); }
    ZuvValue call(const QString& name, const ZuvList&) override
    {
        throw ZuvError(QStringLiteral("Nepoznata operacija konteksta štampe: ") + name);
    }

private:
    QHash<QString, ZuvValue> m_properties;
};

// Wraps the caller's sources so that a program read by the engine has already been through
// patched. Resolving a name goes to the inner sources unchanged.
class PrintSources : public ZuvSources
{
public:
    explicit PrintSources(std::shared_ptr<ZuvSources> inner)
        : m_inner(std::move(inner))
    {}
    QString read(const QString& name) override { return PdvLegacyReports::patched(name, m_inner->read(name)); }
    std::optional<QString> resolve(const QString& name) override { return m_inner->resolve(name); }

private:
    std::shared_ptr<ZuvSources> m_inner;
};

// byType limits the rows to those whose TIP equals the book's code. footer asks for the figures of
// the companion INI, without which the book is not printed.
struct Book
{
    QString program;
    bool byType = false;
    bool footer = false;
};

// No book means the POPDV form itself. Codes are matched exactly: IR gives PDV_IR.FRP with its own
// rows and a footer, while POPL gives PDV_POPL.CMD over the rows of all types. An unknown code
// gives nullopt, which printedBook turns into an error. byType is set only where a book was given,
// and printRows relies on that when it dereferences book.
std::optional<Book> bookOf(const std::optional<QString>& book)
{
    if (!book)
        return Book{QStringLiteral("PDV_POPO.FRP")};
    static const QStringList byType = {QStringLiteral("UR"), QStringLiteral("U0"), QStringLiteral("DA"), QStringLiteral("PA"),
                                       QStringLiteral("IO"), QStringLiteral("UV"), QStringLiteral("IZ"), QStringLiteral("PO"),
                                       QStringLiteral("SD"), QStringLiteral("SK"), QStringLiteral("TT")};
    if (byType.contains(*book))
        return Book{QStringLiteral("PDV_") + *book + QStringLiteral(".FRP"), true};
    if (*book == u"IR" || *book == u"MP")
        return Book{QStringLiteral("PDV_") + *book + QStringLiteral(".FRP"), true, true};
    if (*book == u"PP")
        return Book{QStringLiteral("PDV_PP.FRP")};
    if (*book == u"POPL" || *book == u"POPK" || *book == u"POPZ" || *book == u"TUP")
        return Book{QStringLiteral("PDV_") + *book + QStringLiteral(".CMD")};
    return std::nullopt;
}

} // namespace

PdvLegacyReports::PdvLegacyReports(Setup setup)
    : m_setup(std::move(setup))
{}

// Turns the POPDV action into "no book", the form in which bookOf selects PDV_POPO.FRP. Other
// actions already are book codes and pass through.
std::optional<QString> PdvLegacyReports::reviewPrintCode(const QString& action)
{
    if (action == u"POPDV")
        return std::nullopt;
    return action;
}

QMap<QString, ZuvNumber> PdvLegacyReports::savedFooterValues(const QMap<QString, QString>& companions)
{
    // The name must start the path or follow a slash or backslash: OUT/PDV_2401.INI matches,
    // OUT/XPDV_2401.INI does not. Exactly one match is required, because two files would leave
    // open which figures belong to this calculation.
    static const QRegularExpression companion(QStringLiteral("(^|[/\\\\])PDV_([0-9]{4}|RESULT)\\.INI$"),
                                              QRegularExpression::CaseInsensitiveOption);
    QStringList found;
    for (auto it = companions.constBegin(); it != companions.constEnd(); ++it)
        if (companion.match(it.key()).hasMatch())
            found.append(it.value());
    if (found.size() > 1)
        throw ZuvError(QStringLiteral("Više pratećih PDV INI fajlova za isti obračun."));
    if (found.isEmpty())
        throw ZuvError(QStringLiteral("Nedostaje prateći INI obračuna za završne napomene knjige. Preuzmite ceo sačuvani obračun."));
    QString text = found.front();
    text.remove(QLatin1Char('\r'));
    const QStringList lines = text.split(QLatin1Char('\n'));
    // The highest index read below is 38, so at least 39 lines are needed.
    if (lines.size() < 39)
        throw ZuvError(QStringLiteral("Nepotpun prateći PDV INI fajl za završne napomene."));
    // Figures are found by position alone, counted from 0: X57PDV8 at 31 is the 32nd line. A line
    // added or removed ahead of them would shift the values without an error.
    static const std::pair<const char*, int> kLines[] = {{"X57OSN8", 0},    {"X57OSN18", 1},   {"X57PDV8", 31},
                                                         {"X57PDV18", 32},  {"X57MOSN8", 33},  {"X57MOSN18", 34},
                                                         {"X57MPDV8", 35},  {"X57MPDV18", 36}, {"NBEZPRAVA", 37},
                                                         {"NCL_10", 38}};
    QMap<QString, ZuvNumber> values;
    // A blank line counts as 0.
    for (const auto& [name, line] : kLines) {
        const QString value = lines[line].trimmed();
        values.insert(QString::fromLatin1(name), ZuvNumber::parse(value.isEmpty() ? QStringLiteral("0") : value));
    }
    return values;
}

// Adapts the text of particular print programs to the engine and returns other sources unchanged.
// The stored program is not touched, since the work is done on a copy. The edits depend on exact
// spellings; most of them do nothing when the spelling is not found, but the PDV_PP.CMD cut fails
// with an error.
QString PdvLegacyReports::patched(const QString& name, const QString& source)
{
    const QString upper = name.toUpper();
    const QString last = pdvFileName(name);
    auto endsWithAny = [&](std::initializer_list<const char*> names) {
        return std::any_of(names.begin(), names.end(), [&](const char* n) { return upper.endsWith(QLatin1String(n)); });
    };
    QString text = source;
    auto eachLine = [&text](const auto& change) {
        QStringList lines = text.split(QLatin1Char('\n'));
        for (QString& line : lines)
            change(line);
        text = lines.join(QLatin1Char('\n'));
    };
    if (endsWithAny({"PDV_POPL.CMD", "PDV_POPK.CMD", "PDV_POPZ.CMD", "PDV_TUP.CMD"})) {
        static const QRegularExpression bareClose(QStringLiteral("^DBF_CLOSE\\s*$"));
        // A DBF_CLOSE that names no table gets the selected alias as its argument. A line that
        // already has an argument does not match and stays as it is.
        eachLine([](QString& line) {
            if (bareClose.match(line).hasMatch())
                line = QStringLiteral("DBF_CLOSE Alias()");
        });
    }
    if (endsWithAny({"PDV_TUP.CMD"})) {
        text.replace(QStringLiteral("{'DATPDV',cTod('')}"), QStringLiteral("{'DATPDV',''}"));
        text.replace(QStringLiteral("{'DATOBR',cTod('')}"), QStringLiteral("{'DATOBR',''}"));
    }
    if (endsWithAny({"PDV_POPL.CMD", "PDV_POPK.CMD", "PDV_POPZ.CMD"})) {
        // Quotes the index expression so that it is passed as text: DBF_INDEX KTO+DAT becomes
        // DBF_INDEX 'KTO+DAT'. The prefix with its blank is 10 characters long, hence mid(10).
        eachLine([](QString& line) {
            if (line.startsWith(QLatin1String("DBF_INDEX ")))
                line = QStringLiteral("DBF_INDEX '") + line.mid(10).trimmed() + QLatin1Char('\'');
        });
    }
    // Keeps just the stretch from the form's title up to the question about the extended view, and
    // wraps it as a program of its own. What stood before and after is dropped, so oGr is declared
    // as the parameter and lExtended is set to false here.
    if (last == u"PDV_PP.CMD") {
        const QString first = QStringLiteral("oGr:Graph ( 'TEXT',{'PORESKA PRIJAVA");
        const QString second = QStringLiteral("IF !ChoiceYN(\"Prikaz uperednog pregleda");
        const qsizetype from = text.indexOf(first);
        // The end is searched for from the start mark onwards, so to - from cannot be negative. If
        // either mark is missing, to is -1 and the print stops rather than run a wrongly cut
        // program.
        const qsizetype to = from < 0 ? -1 : text.indexOf(second, from);
        if (to < 0)
            throw ZuvError(QStringLiteral("Nepoznata štampana definicija PP PDV obrasca."));
        text = QStringLiteral("PARAM oGr\nlExtended := .F.\n") + text.mid(from, to - from) + QStringLiteral("\nRETURN NIL");
    }
    // Gives str its width and decimals when the argument is _Y alone or _Y plus or minus a number:
    // str(_Y+1.5) becomes str(_Y+1.5,12,4). A call that already has more arguments does not match,
    // because the closing bracket must follow directly.
    if (last == u"PDV_POPO.CMD") {
        static const QRegularExpression str(QStringLiteral("\\bstr\\((_Y(?:\\s*[+-]\\s*(?:[0-9]+(?:\\.[0-9]+)?|\\.[0-9]+))?)\\)"),
                                            QRegularExpression::CaseInsensitiveOption);
        text.replace(str, QStringLiteral("str(\\1,12,4)"));
    }
    return text;
}

namespace {

using Setup = PdvLegacyReports::Setup;
using Variables = std::vector<std::pair<QString, ZuvValue>>;

// What the print's step hook and its functions keep between their calls, for the one print.
struct PrintState
{
    QElapsedTimer stopwatch;
    // In milliseconds of the stopwatch, which watchPrint starts.
    qint64 lastYield = 0;
    // Each area's rows before DBSETFILTER first filtered them (PDV_PRINT's from the start).
    QHash<QString, std::vector<ZuvRecord>> unfilteredRows;
    std::optional<ZuvList> definitions; // POPDV.INI's positions, read at the first ISPOPDV_STAV
    bool menuAsked = false;
    QHash<std::int64_t, std::pair<qsizetype, QStringList>> openFiles; // FOPEN's: the next line and the lines
    std::int64_t lastHandle = 0;
};

// 1. The print program of the book.
Book printedBook(const std::optional<QString>& book)
{
    const std::optional<Book> printed = bookOf(book);
    if (!printed)
        throw ZuvError(QStringLiteral("ZUV štampana definicija ne postoji za knjigu ") + book.value_or(QString()));
    return *printed;
}

// Returns a reference, not a copy, so render passes m_setup.variables, which lasts through the
// print.
const ZuvValue& periodStart(const Variables& variables)
{
    const ZuvValue* from = pdvVariable(variables, QStringLiteral("I_DOD"));
    if (!from || !from->isDate())
        throw ZuvError(QStringLiteral("PDV: početak perioda I_DOD nije datum"));
    return *from;
}

// The PP form's figures, PP_001 to PP_110, each from the one "**" row of its position.
void setPpFigures(Variables& initial, const PdvCalculationResult& result)
{
    for (const char* position :
         {"001", "002", "003", "103", "004", "104", "005", "105", "006", "106", "007", "107", "008", "108", "009", "109", "110"}) {
        const QString code = QString::fromLatin1(position);
        std::vector<ZuvRecord> rows;
        // The rows are scanned once for each position. None or more than one match is an error, so
        // a figure on the form is never a guess between rows or a silent zero.
        for (const ZuvRecord& row : result.rows())
            if (trimmedText(row, u"TIP") == u"**" && trimmedText(row, u"POPDV_STAV") == code)
                rows.push_back(row);
        if (rows.empty())
            throw ZuvError(QStringLiteral("Nedostaje PP PDV stav ") + code);
        if (rows.size() > 1)
            throw ZuvError(QStringLiteral("Više PP PDV stavova ") + code);
        // A row without PDV_STI_1 passes nil on, which numberOf rejects.
        const ZuvValue* amount = rows.front()->find(u"PDV_STI_1");
        pdvSetVariable(initial, QStringLiteral("PP_") + code, ZuvValue(numberOf(amount ? *amount : ZuvValue())));
    }
}

// 4. The variables the print starts with: the caller's, the footer's figures, the PP figures
// (so that a missing one fails before anything is made) and the print's fixed ones.
Variables printVariables(const Variables& variables, const QMap<QString, ZuvNumber>& footer, const PdvCalculationResult& result,
                         bool pp, const ZuvValue& from)
{
    // Works on a copy, so the setup's variables stay as they were for the next print. The print's
    // fixed values are set last, after the caller's and the footer's.
    Variables initial = variables;
    for (auto it = footer.constBegin(); it != footer.constEnd(); ++it)
        pdvSetVariable(initial, it.key(), ZuvValue(it.value()));
    if (pp)
        setPpFigures(initial, result);
    // The fill height flag is true for the PP form alone. PATH_SYS gives the prefix that FOPEN
    // accepts, and POS_GOD is the year of the period's start in four digits.
    const std::pair<const char*, ZuvValue> fixed[] = {
        {"XPR_TABLE_FILL_HEIGHT", ZuvValue(pp)},
        {"CA_DBF", ZuvValue(QStringLiteral("PDV_PRINT"))},
        {"DBNAME", ZuvValue(QStringLiteral("PDV_PRINT"))},
        {"SP_USERNO", ZuvValue(QStringLiteral("A"))},
        {"NCOL_MAX", ZuvValue(ZuvNumber::fromInt(132))},
        {"PATH_SYS", ZuvValue(QStringLiteral("/sys/"))},
        {"LPDV_LAND", ZuvValue(true)},
        {"LPDV_POPST", ZuvValue(true)},
        {"FRP_SILENT", ZuvValue(true)},
        {"POS_GOD", ZuvValue(QStringLiteral("%1").arg(from.date().year(), 4, 10, QLatin1Char('0')))},
    };
    for (const auto& [name, value] : fixed)
        pdvSetVariable(initial, QString::fromLatin1(name), value);
    return initial;
}

// 7. The print rows, in RBR order (none counts as 0); a book by type has its own type's alone.
std::vector<ZuvRecord> printRows(const PdvCalculationResult& result, const Book& printed, const std::optional<QString>& book)
{
    // RBR is converted once per row and kept beside it, so a bad number fails here and not in the
    // middle of sorting. The row goes in as a new record made from the fields, apart from the
    // result's own record.
    std::vector<std::pair<ZuvNumber, ZuvRecord>> ordered;
    for (const ZuvRecord& row : result.rows()) {
        if (printed.byType && trimmedText(row, u"TIP") != *book)
            continue;
        const ZuvValue* rbr = row->find(u"RBR");
        ordered.emplace_back(rbr && !rbr->isNil() ? numberOf(*rbr) : ZuvNumber::fromInt(0), zuvNewRecord(row->fields()));
    }
    // The stable sort keeps rows with equal RBR in the result's order: 2, none, 1, 2 become none,
    // 1, 2, 2.
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto& a, const auto& b) { return a.first.compareTo(b.first) < 0; });
    std::vector<ZuvRecord> rows;
    rows.reserve(ordered.size());
    for (auto& [rbr, row] : ordered)
        rows.push_back(std::move(row));
    return rows;
}

// 6. Cancellation, yields and the budget.
void watchPrint(ZuvRuntime& rt, const Setup& setup, PrintState& state)
{
    state.stopwatch.start();
    // The hook runs on the program's steps, so a cancellation takes effect at the next step and
    // leaves through render's catch. It captures setup and state by reference, and both have to
    // outlive the execution.
    rt.stepHook = [&setup, &state](const QString&, int, const QString&, ZuvRuntime& r) {
        if (setup.isCancelled && setup.isCancelled())
            throw ZuvCancelled();
        // Yields at most about once in 20 ms, which keeps the host responsive without paying for a
        // yield at each step.
        if (state.stopwatch.elapsed() - state.lastYield >= 20) {
            state.lastYield = state.stopwatch.elapsed();
            r.yieldToHost();
        }
    };
    rt.configureExecutionLimits(2000000, 5000000);
}

// 8. PDV_PRINT, open, its rows kept for DBSETFILTER.
void openPrintTable(ZuvLocalEngine& engine, const PdvCalculationResult& result, std::vector<ZuvRecord> rows, PrintState& state)
{
    // The table has to be in virtualTables before open looks for it by name. The rows are moved
    // in, so the caller's vector is not to be used afterwards.
    engine.dbf().virtualTables.insert(QStringLiteral("PDV_PRINT"), ZuvDbfTable{result.fields(), std::move(rows)});
    engine.dbf().open(ZuvValue(zuvNewArray({ZuvValue(QStringLiteral("PDV_PRINT")), ZuvValue(false)})));
    // Stored under the alias that DBSETFILTER looks up, so the first filter on PDV_PRINT finds its
    // full rows already here.
    state.unfilteredRows.insert(QStringLiteral("PDV_PRINT"), engine.runtime().area(ZuvValue(QStringLiteral("PDV_PRINT"))).rows.toVector());
}

// RUNCMD as the runtime has it, but PDV_TCSV.CMD: the list of input invoices, when it was
// downloaded, through PDV_EPCN.CMD.
void registerProgramCalls(ZuvRuntime& rt, const std::optional<std::vector<ZuvList>>& inputRows)
{
    if (!rt.hasFunction(QStringLiteral("RUNCMD")))
        throw ZuvError(QStringLiteral("PDV: nedostaje funkcija RUNCMD"));
    // Taken before the new function is registered under the same name. The replacement calls it
    // for other programs and for PDV_EPCN.CMD, which would otherwise lead back into itself.
    const ZuvFunction previousRuncmd = rt.function(QStringLiteral("RUNCMD"));
    rt.registerFunction(QStringLiteral("RUNCMD"), [previousRuncmd, &inputRows](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        if (zuvValueText(a.arg(0)).toUpper() != u"PDV_TCSV.CMD")
            return previousRuncmd(r, a);
        // No list is an error, but an empty list is a valid answer and prints without rows.
        if (!inputRows)
            throw ZuvError(QStringLiteral("Lista ulaznih računa nije preuzeta sa SEF-a."));
        // The program receives one argument, an array with one inner array for each invoice.
        ZuvList rows;
        for (const ZuvList& row : *inputRows)
            rows.push_back(ZuvValue(zuvNewArray(row)));
        const ZuvList arguments{ZuvValue(QStringLiteral("PDV_EPCN.CMD")), ZuvValue(zuvNewArray(std::move(rows)))};
        return previousRuncmd(r, ZuvArgs(arguments));
    });
}

// The functions a print answers alone: no message window, no printer to test, no question.
void registerQuietFunctions(ZuvRuntime& rt)
{
    rt.registerFunction(QStringLiteral("ACLONE"), pdvCloneArrays);
    for (const char* name : {"MSG_ON", "MSG_OFF"})
        rt.registerFunction(QString::fromLatin1(name), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(); });
    rt.registerFunction(QStringLiteral("UTF2ASCII"), [](ZuvRuntime&, const ZuvArgs& a) { return ZuvValue(pdvWorkflowAscii(zuvValueText(a.arg(0)))); });
    // A question is answered with yes and the printer test succeeds, so the program runs on
    // without anyone at the screen.
    for (const char* name : {"TESTPRINTER", "CHOICEYN"})
        rt.registerFunction(QString::fromLatin1(name), [](ZuvRuntime&, const ZuvArgs&) { return ZuvValue(true); });
    // A message ends the print: its arguments become the lines of the error, which the caller sees
    // instead of a window.
    rt.registerFunction(QStringLiteral("INFO"), [](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        QStringList lines;
        for (const ZuvValue& value : a)
            lines.append(zuvValueText(value));
        throw ZuvError(lines.join(QLatin1Char('\n')));
    });
}

// ISPOPDV_STAV: a POPDV position's definition of the SYS file POPDV.INI.
void registerPositionDefinitions(ZuvRuntime& rt, const Setup& setup, PrintState& state)
{
    rt.registerFunction(QStringLiteral("ISPOPDV_STAV"), [&setup, &state](ZuvRuntime& r, const ZuvArgs& a) -> ZuvValue {
        std::optional<ZuvList>& definitions = state.definitions;
        if (!definitions) {
            // Lines that start with = are evaluated as expressions and others are skipped. The
            // list is stored once complete, so a failure midway leaves definitions unset and the
            // next call reads the file again.
            ZuvList loaded;
            for (const QString& line : setup.readSystem(QStringLiteral("POPDV.INI")).split(QLatin1Char('\n'))) {
                const QString text = line.trimmed();
                if (text.startsWith(QLatin1Char('=')))
                    loaded.push_back(r.expression(text.mid(1)));
            }
            definitions = std::move(loaded);
        }
        const QString code = zuvValueText(a.arg(0)).trimmed();
        ZuvArray found;
        // The first definition whose first element equals the code wins. Entries that are no
        // array, or an empty one, are passed over.
        for (const ZuvValue& definition : *definitions) {
            if (definition.isArray() && !definition.array()->items.empty() && zuvValueText(definition.array()->items[0]).trimmed() == code) {
                found = definition.array();
                break;
            }
        }
        const ZuvValue request = a.arg(1);
        // An unknown code or a short definition gives empty text, so OPIS and PP never fail on a
        // missing element.
        auto element = [&](size_t i) { return found && found->items.size() > i ? found->items[i] : ZuvValue(QString()); };
        // Without a request the answer is whether the position exists at all.
        if (request.isNil())
            return ZuvValue(bool(found));
        const QString asked = zuvValueText(request);
        if (asked == u"OPIS")
            return element(1);
        if (asked == u"PP")
            return element(2);
        // An unknown code gets an array of the usual shape, three empty texts and an empty array,
        // so that the program can index it as it would a real one.
        if (asked == u"ALL")
            return found ? ZuvValue(found)
                         : ZuvValue(zuvNewArray({ZuvValue(QString()), ZuvValue(QString()), ZuvValue(QString()), ZuvValue(zuvNewArray())}));
        throw ZuvError(QStringLiteral("Nepoznat zahtev za opis POPDV stava."));
    });
}

// VMENU, the POPDV position menu, asked once: `position` picks the item without asking.
void registerPositionMenu(ZuvLocalEngine& engine, const Setup& setup, const std::optional<QString>& position, PrintState& state)
{
    engine.runtime().registerFunction(QStringLiteral("VMENU"), [&setup, &state, &position, &engine](ZuvRuntime&, const ZuvArgs& a) -> ZuvValue {
        // A later call gets 0, the same value as no choice, so a program that shows the menu again
        // after a detail is told that nothing more was picked.
        if (state.menuAsked)
            return ZuvValue(ZuvNumber::fromInt(0));
        state.menuAsked = true;
        QStringList items;
        // The items are the fifth argument. If it is no array the list stays empty, and a given
        // position then fails as not found.
        if (a.arg(4).isArray())
            for (const ZuvValue& item : a.arg(4).array()->items)
                items.append(zuvValueText(item));
        int choice = 0;
        if (position) {
            const auto it = std::find_if(items.cbegin(), items.cend(), [&](const QString& item) {
                // Leading blanks are skipped and a blank must follow the code: position 3 finds "
                // 3 Promet", but not "3a Promet" or "31 Promet".
                const qsizetype first = std::find_if(item.cbegin(), item.cend(), [](QChar c) { return !c.isSpace(); }) - item.cbegin();
                return item.mid(first).startsWith(*position + QLatin1Char(' '));
            });
            if (it == items.cend())
                throw ZuvError(QStringLiteral("Nema detalja za POPDV stav ") + *position);
            // Choices count from 1, because 0 means none; the first item gives 1.
            choice = int(it - items.cbegin()) + 1;
        } else {
            choice = setup.choosePosition ? setup.choosePosition(items) : 0;
            // The chooser may return 0 up to the number of items. Without a chooser the choice is
            // 0.
            if (choice < 0 || choice > items.size())
                throw ZuvError(QStringLiteral("Neispravan izbor POPDV stava."));
        }
        engine.recordMenuChoice(choice);
        return ZuvValue(ZuvNumber::fromInt(choice));
    });
}

// FOPEN, FEOF, FREADLINE and FCLOSE over the files of the SYS folder, read whole at FOPEN.
void registerSystemFiles(ZuvRuntime& rt, const Setup& setup, PrintState& state)
{
    // Backslashes are turned first, so \SYS\POPDV.INI passes the prefix test and mid(5) leaves
    // POPDV.INI. The prefix is compared without regard to case, which lets the /sys/ of PATH_SYS
    // through.
    rt.registerFunction(QStringLiteral("FOPEN"), [&setup, &state](ZuvRuntime&, const ZuvArgs& a) {
        const QString given = zuvValueText(a.arg(0));
        QString path = given;
        path.replace(QLatin1Char('\\'), QLatin1Char('/'));
        if (!path.startsWith(QLatin1String("/SYS/"), Qt::CaseInsensitive))
            throw ZuvError(QStringLiteral("PDV izveštaj: nepoznata sistemska putanja ") + given);
        const QString name = path.mid(5);
        // What remains must be a plain file name, with no subfolder and no step upwards.
        if (name.contains(QLatin1Char('/')) || name.contains(QLatin1String("..")))
            throw ZuvError(QStringLiteral("PDV izveštaj: neispravan naziv sistemskog fajla."));
        QString text = setup.readSystem(name);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        state.openFiles.insert(++state.lastHandle, {0, text.split(QLatin1Char('\n'))});
        return ZuvValue(ZuvNumber::fromInt(state.lastHandle));
    });
    // Returns a reference into the table, so the step FREADLINE makes in the position is kept for
    // the next call. An unknown or closed handle is an error.
    auto openFile = [&openFiles = state.openFiles](const ZuvValue& handle) -> std::pair<qsizetype, QStringList>& {
        const auto it = openFiles.find(ZuvRuntime::integer(handle));
        if (it == openFiles.end())
            throw ZuvError(QStringLiteral("PDV izveštaj: nepoznat fajl"));
        return *it;
    };
    rt.registerFunction(QStringLiteral("FEOF"), [openFile](ZuvRuntime&, const ZuvArgs& a) {
        const auto& [at, lines] = openFile(a.arg(0));
        // A final newline leaves one empty line after it: "a\nb\n" takes three reads before this
        // is true.
        return ZuvValue(at >= lines.size());
    });
    rt.registerFunction(QStringLiteral("FREADLINE"), [openFile](ZuvRuntime&, const ZuvArgs& a) {
        auto& [at, lines] = openFile(a.arg(0));
        // The position moves on even past the end, where the text returned is empty.
        const qsizetype line = at++;
        return ZuvValue(line < lines.size() ? lines[line] : QString());
    });
    rt.registerFunction(QStringLiteral("FCLOSE"), [&openFiles = state.openFiles](ZuvRuntime&, const ZuvArgs& a) {
        // Closing a handle that is not open does nothing and still returns true.
        openFiles.remove(ZuvRuntime::integer(a.arg(0)));
        return ZuvValue(true);
    });
}

// BROJAC, the print row's number; DBSETFILTER as a filter of the rows in memory (each area's
// unfiltered rows kept at its first filter); ASORT over a range of elements.
void registerRowFunctions(ZuvLocalEngine& engine, PrintState& state)
{
    ZuvRuntime& rt = engine.runtime();
    rt.registerFunction(QStringLiteral("BROJAC"), [](ZuvRuntime& r, const ZuvArgs&) {
        // Takes the record number of PDV_PRINT by name, so it holds while another area is
        // selected.
        return ZuvValue(ZuvNumber::fromInt(r.area(ZuvValue(QStringLiteral("PDV_PRINT"))).recno));
    });
    // A filter always starts from the kept full rows, so a second one replaces the first instead
    // of narrowing it. A filter on type A followed by one on type B leaves the B rows, not an
    // empty table. A nil block brings the kept rows back.
    rt.registerFunction(QStringLiteral("DBSETFILTER"), [&unfilteredRows = state.unfilteredRows, &engine](ZuvRuntime& r, const ZuvArgs& a) {
        const QString alias = r.selectedAlias().value_or(QString());
        ZuvArea& area = r.area();
        if (!unfilteredRows.contains(alias))
            unfilteredRows.insert(alias, area.rows.toVector());
        const ZuvValue block = a.arg(0);
        std::vector<ZuvRecord> kept;
        // The block reads its fields from the current row, so each row is made current in turn.
        // The earlier one is put back on both ways out, also when the block throws.
        const ZuvRecord saved = r.currentRow();
        try {
            for (const ZuvRecord& row : unfilteredRows.value(alias)) {
                r.setCurrentRow(row);
                if (block.isNil() || ZuvRuntime::truth(r.evalBlock(block)))
                    kept.push_back(row);
            }
        } catch (...) {
            r.setCurrentRow(saved);
            throw;
        }
        r.setCurrentRow(saved);
        area.rows = std::move(kept);
        // The old position may lie beyond the shorter list, so the area returns to its first
        // record. The cached walk order belongs to the previous rows and is dropped for the same
        // reason.
        area.recno = 1;
        if (ZuvDbf::Meta* meta = engine.dbf().table(alias))
            meta->dropOrder();
        return ZuvValue(true);
    });
    rt.registerFunction(QStringLiteral("ASORT"), pdvSortRange);
}

// 10. to 12. The period, the print context (TUP's argument) and the month names.
std::shared_ptr<ReportObject> setPrintContext(ZuvRuntime& rt, const ZuvValue& from, const Variables& variables)
{
    // Without a date in I_DDO the start date serves as the end of the period too.
    const ZuvValue* to = pdvVariable(variables, QStringLiteral("I_DDO"));
    const QString period = pdvPeriodCode(from.date(), to && to->isDate() ? to->date() : from.date());
    // The period can be read directly from the context or through its OESERV object, so both carry
    // it. The keys are in upper case, as ReportObject requires.
    auto context = std::make_shared<ReportObject>(QHash<QString, ZuvValue>{
        {QStringLiteral("OESERV"),
         ZuvValue(std::shared_ptr<ZuvObject>(std::make_shared<ReportObject>(QHash<QString, ZuvValue>{{QStringLiteral("CPER"), ZuvValue(period)}})))},
        {QStringLiteral("CPORPER"), ZuvValue(period)},
        {QStringLiteral("CPER"), ZuvValue(period)}});
    ZuvList months;
    for (const char* month : {"Januar", "Februar", "Mart", "April", "Maj", "Jun", "Jul", "Avgust", "Septembar", "Oktobar", "Novembar", "Decembar"})
        months.push_back(ZuvValue(QString::fromLatin1(month)));
    rt.context().setPublic(QStringLiteral("AMESECI"), ZuvValue(zuvNewArray(std::move(months))));
    return context;
}

} // namespace

// Checks what can be refused early, such as an unknown book, missing footer figures or a missing
// PP position, before it makes a folder or an engine. After that the order matters: the table is
// opened and the functions are replaced before the program runs, and the tables are closed whether
// it succeeds or fails. Nothing is kept in the object between calls.
QByteArray PdvLegacyReports::render(const PdvCalculationResult& result, const std::optional<QString>& book,
                                    const std::optional<QString>& position, const std::optional<std::vector<ZuvList>>& inputRows) const
{
    // 1. and 2. The book, and the figures saved for its footer.
    const Book printed = printedBook(book);
    const QMap<QString, ZuvNumber> footer = printed.footer ? savedFooterValues(result.companions()) : QMap<QString, ZuvNumber>{};
    const ZuvValue& from = periodStart(m_setup.variables);
    const Variables initial = printVariables(m_setup.variables, footer, result, book && *book == u"PP", from);
    std::vector<ZuvRecord> rows = printRows(result, printed, book);

    // 3. and 5. The renderer, the print's own folder and the engine.
    QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/pdv-print-XXXXXX"));
    if (!folder.isValid())
        throw ZuvError(QStringLiteral("PDV izveštaj: privremena fascikla nije napravljena"));
    PrintSources sources(m_setup.programSources);
    // The engine's own menu callback is an error here, because the position menu is answered by
    // the replaced VMENU. sources is declared before the engine and therefore outlives it.
    ZuvLocalEngine engine([](const QString&, const QStringList&) -> int { throw ZuvError::argument(QStringLiteral("Neočekivan meni u štampanom PDV izveštaju")); },
                          std::make_shared<ReportData>(), folder.path(), createZuvReportPdf(), sources, initial);
    ZuvRuntime& rt = engine.runtime();
    auto closeAll = [&] {
        try {
            engine.dbf().close();
        } catch (const ZuvError&) {
            // The print's own outcome counts; its tables die with its folder.
        }
    };
    // Declared in render because the step hook and several of the functions below refer to it
    // until execute returns.
    PrintState state;
    watchPrint(rt, m_setup, state);
    openPrintTable(engine, result, std::move(rows), state);
    // 9. The print's functions.
    registerProgramCalls(rt, inputRows);
    registerQuietFunctions(rt);
    registerPositionDefinitions(rt, m_setup, state);
    registerPositionMenu(engine, m_setup, position, state);
    registerSystemFiles(rt, m_setup, state);
    registerRowFunctions(engine, state);

    try {
        const std::shared_ptr<ReportObject> context = setPrintContext(rt, from, m_setup.variables);
        // 13. The program.
        ZuvList arguments;
        // TUP alone is started with the context object as its argument; the other programs get an
        // empty list.
        if (book && *book == u"TUP")
            arguments.push_back(ZuvValue(std::shared_ptr<ZuvObject>(context)));
        const QByteArray pdf = engine.execute(printed.program, arguments);
        closeAll();
        return pdf;
    } catch (...) {
        // Covers every kind of failure, cancellation included. closeAll swallows a ZuvError from
        // closing, so the error passed on is the one that stopped the print.
        closeAll();
        throw;
    }
}

} // namespace zuv
