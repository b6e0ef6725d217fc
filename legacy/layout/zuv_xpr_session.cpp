/*
 * Runs the graphic-print statements of a script by turning them into calls on one current report.
 * The constructor hooks the statements and registers functions that create reports, after which
 * command() splits a statement's text into clauses with named(), evaluates the operands through
 * Reader and passes them on in fixed argument positions. m_report is the shared state: a REPORT
 * statement that opens one, newReport() and touch() replace it, and the outgoing report is flushed
 * first. Statements other than REPORT need a report to exist already.
 */
#include "legacy/layout/zuv_xpr_session.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_syntax.h"

namespace zuv {

namespace {

// Words that end the operand before them and open a clause of their own. A word added here can no
// longer stand bare, with blanks around it, inside a printed expression.
const QSet<QString>& clauseKeywords()
{
    static const QSet<QString> kWords = {
        QStringLiteral("LANDSCAPE"), QStringLiteral("PORTRAIT"), QStringLiteral("SILENT"), QStringLiteral("PAPER"),
        QStringLiteral("MARGINE"),   QStringLiteral("FONT"),     QStringLiteral("ROWS"),   QStringLiteral("COLS"),
        QStringLiteral("OBJ"),       QStringLiteral("EXPORT"),   QStringLiteral("FILE"),   QStringLiteral("END"),
        QStringLiteral("SHOW"),      QStringLiteral("START"),    QStringLiteral("ALIGN"),  QStringLiteral("COLOR"),
        QStringLiteral("AT"),        QStringLiteral("WIDTH"),    QStringLiteral("HEIGHT"), QStringLiteral("LINE"),
        QStringLiteral("TO"),        QStringLiteral("PEN"),      QStringLiteral("FILL"),   QStringLiteral("STYLE"),
        QStringLiteral("TEXT"),      QStringLiteral("DATA"),     QStringLiteral("TYPE"),   QStringLiteral("SIZE"),
        QStringLiteral("HEADER"),    QStringLiteral("RADIUS"),   QStringLiteral("ROTATION"), QStringLiteral("ARROW"),
        QStringLiteral("BRUSH"),     QStringLiteral("NOTROWS")};
    return kWords;
}

bool isWordStart(QChar c)
{
    return c.isLetter() || c == QLatin1Char('_');
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('_');
}

// The operand readers of the statements.
class Reader
{
public:
    Reader(ZuvRuntime& rt, const ZuvXprSession::Clauses& clauses)
        : m_rt(rt)
        , m_clauses(clauses)
    {}
    bool has(const char* key) const { return m_clauses.has(QLatin1String(key)); }
    QString raw(const char* key) const { return m_clauses.values.value(QLatin1String(key)); }
    // A clause that is missing or has no operand gives the fallback; anything else is evaluated as
    // script code.
    ZuvValue expression(const char* key, const ZuvValue& fallback = {}) const
    {
        const QString text = raw(key);
        if (!has(key) || text.isEmpty())
            return fallback;
        return m_rt.expression(text);
    }
    // Takes a bare word as it stands, so COLOR red gives the text "red" without looking up a
    // variable; only an operand that opens with a quote is evaluated. A clause present without an
    // operand gives empty text here, not the fallback.
    ZuvValue literal(const char* key, const ZuvValue& fallback = {}) const
    {
        if (!has(key))
            return fallback;
        const QString text = raw(key);
        if (text.startsWith(QLatin1Char('\'')) || text.startsWith(QLatin1Char('"')))
            return m_rt.expression(text);
        return ZuvValue(text);
    }
    // Operands such as #5, $5 or 50% are position notations rather than script expressions, so
    // they pass on as text; the rest is evaluated. Empty text gives nil.
    ZuvValue coordinate(const QString& text) const
    {
        if (text.isEmpty())
            return {};
        if (text.startsWith(QLatin1Char('#')) || text.startsWith(QLatin1Char('$')) || text.endsWith(QLatin1Char('%')))
            return ZuvValue(text);
        return m_rt.expression(text);
    }
    ZuvValue coordinate(const char* key) const { return has(key) ? coordinate(raw(key)) : ZuvValue(); }
    // The vertical position comes first: AT 3,10 gives y = 3 and x = 10. A missing clause gives
    // two nils, while one or three parts raise an error.
    std::pair<ZuvValue, ZuvValue> pair(const char* key) const
    {
        if (!has(key))
            return {};
        const QStringList parts = zuvSplit(raw(key));
        if (parts.size() != 2)
            throw ZuvError(QLatin1String(key) + QStringLiteral(" zahteva y,x"));
        return {coordinate(parts[0]), coordinate(parts[1])};
    }
    // Lets the interpreter parse the list by wrapping it as an array literal: 12,12,8,8 becomes
    // {12,12,8,8}. It doesn't test for the clause, so callers check has() first.
    ZuvValue array(const char* key) const { return m_rt.expression(QLatin1Char('{') + raw(key) + QLatin1Char('}')); }

private:
    // Both members are references, so a Reader must not outlive the clauses it was built on;
    // command() keeps them in a named local for that reason.
    ZuvRuntime& m_rt;
    const ZuvXprSession::Clauses& m_clauses;
};

// The value that XPR_REPORT and T_REP3 return. It creates nothing until NEW is called on it, and
// it refers back to the session, which must outlive it.
class Factory : public ZuvObject
{
public:
    Factory(ZuvXprSession& session, bool legacy)
        : m_session(session)
        , m_legacy(legacy)
    {}
    ZuvValue getProperty(const QString&) override { throw ZuvError::argument(QStringLiteral("Očekivano :New()")); }
    void setProperty(const QString&, const ZuvValue&) override { throw ZuvError::argument(QStringLiteral("Očekivano :New()")); }
    ZuvValue call(const QString& name, const ZuvList& arguments) override
    {
        if (name != QLatin1String("NEW"))
            throw ZuvError::argument(QStringLiteral("Očekivano :New()"));
        return ZuvValue(std::shared_ptr<ZuvObject>(m_session.newReport(arguments, m_legacy)));
    }

private:
    ZuvXprSession& m_session;
    bool m_legacy;
};

ZuvValue objectValue(std::shared_ptr<ZuvObject> object)
{
    return ZuvValue(std::move(object));
}

} // namespace

ZuvXprSession::ZuvXprSession(ZuvRuntime& runtime, OnReport onReport, CallFrp callFrp)
    : m_runtime(runtime)
    , m_onReport(std::move(onReport))
    , m_callFrp(std::move(callFrp))
{
    // The earlier hook is kept and asked about every word that command() declines, so several
    // statement sets can share one runtime. The lambdas capture this, so the session must stay
    // alive at the same address while the runtime can call them.
    auto fallback = runtime.statementHook;
    runtime.statementHook = [this, fallback](const QString& word, const QString& rest) {
        if (command(word, rest))
            return true;
        return fallback ? fallback(word, rest) : false;
    };
    runtime.registerFunction(QStringLiteral("XPR_REPORT"), [this](ZuvRuntime&, const ZuvArgs&) {
        return objectValue(std::make_shared<Factory>(*this, false));
    });
    runtime.registerFunction(QStringLiteral("T_REP3"), [this](ZuvRuntime&, const ZuvArgs&) {
        return objectValue(std::make_shared<Factory>(*this, true));
    });
    runtime.registerFunction(QStringLiteral("START_FRLN"), [this](ZuvRuntime&, const ZuvArgs& args) {
        auto report = newReport({}, true);
        if (args.has(1))
            report->setFont(zuvValueText(args.at(1)));
        return objectValue(report);
    });
    runtime.registerFunction(QStringLiteral("END_FRLN"), [this](ZuvRuntime&, const ZuvArgs&) {
        flush();
        return ZuvValue();
    });
}

std::shared_ptr<ZuvXprReport> ZuvXprSession::newReport(const ZuvList& args, bool legacy)
{
    // Argument 0 is the paper, nil meaning A4; argument 1 must be nil; argument 3 selects
    // landscape only when it is a logical true, so a number there leaves portrait.
    const ZuvValue paper = args.size() > 0 && !args[0].isNil() ? args[0] : ZuvValue("A4");
    if (args.size() > 1 && !args[1].isNil())
        throw ZuvError(QStringLiteral("XPR: podržan je PDF izlaz"));
    const bool landscape = args.size() > 3 && args[3].isLogical() && args[3].logical();
    // The checks above come first, so a refused request leaves the current report unflushed and in
    // place.
    flush();
    m_report = std::make_shared<ZuvXprReport>(*this, paper, landscape, legacy);
    return m_report;
}

std::shared_ptr<ZuvXprReport> ZuvXprSession::currentReport()
{
    if (!m_report)
        newReport({});
    return m_report;
}

// The report stays current after flushing, so later statements still find one.
void ZuvXprSession::flush()
{
    if (m_report)
        m_report->flush();
}

void ZuvXprSession::deliver(const ZuvFrpPrepared& prepared)
{
    if (m_onReport)
        m_onReport(prepared);
}

// Drawing on a report object that isn't current makes it current and flushes the other, so a
// script alternating between two reports flushes at each switch. shared_from_this() needs a report
// already owned by a shared_ptr, which rules out calling this from the report's constructor.
void ZuvXprSession::touch(ZuvXprReport& report)
{
    if (m_report.get() != &report) {
        flush();
        m_report = report.shared_from_this();
    }
    // The limit counts operations over the whole session, not per report.
    if (++m_operations > 100000)
        throw ZuvError(QStringLiteral("Previše grafičkih operacija"));
}

// Splits a statement into a head and its clauses. With total AT 3,10 FONT f the head is "total",
// AT holds "3,10" and FONT holds "f"; keywords are matched in any case and stored in upper case.
ZuvXprSession::Clauses ZuvXprSession::named(const QString& text)
{
    Clauses result;
    struct Hit
    {
        QString keyword;
        qsizetype start, end;
    };
    QList<Hit> hits;
    QChar quote;
    int depth = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!quote.isNull()) {
            if (c == quote) {
                // A doubled quote stands for a quote character inside the string, so the string
                // goes on.
                if (i + 1 < text.size() && text[i + 1] == quote)
                    ++i;
                else
                    quote = QChar();
            }
            continue;
        }
        if (c == QLatin1Char('\'') || c == QLatin1Char('"')) {
            quote = c;
            continue;
        }
        if (c == QLatin1Char('(') || c == QLatin1Char('[') || c == QLatin1Char('{')) {
            ++depth;
            continue;
        }
        if (c == QLatin1Char(')') || c == QLatin1Char(']') || c == QLatin1Char('}')) {
            --depth;
            continue;
        }
        // Keywords count only outside strings and brackets, and only at the start or after white
        // space, so the LINE in obj.LINE stays part of its expression.
        if (depth != 0 || !isWordStart(c) || (i > 0 && !text[i - 1].isSpace()))
            continue;
        qsizetype end = i + 1;
        while (end < text.size() && isWordChar(text[end]))
            ++end;
        const QString word = text.mid(i, end - i).toUpper();
        // A keyword must also be followed by white space or the end, so a call such as SIZE(x)
        // isn't taken for a clause.
        if (clauseKeywords().contains(word) && (end == text.size() || text[end].isSpace()))
            hits.append({word, i, end});
        i = end - 1;
    }
    result.head = (hits.isEmpty() ? text : text.left(hits.first().start)).trimmed();
    for (int k = 0; k < hits.size(); ++k) {
        // Each operand runs up to the next keyword, the last one to the end of the text.
        const qsizetype to = k + 1 < hits.size() ? hits[k + 1].start : text.size();
        if (result.values.contains(hits[k].keyword))
            throw ZuvError(QStringLiteral("Ponovljen parametar ") + hits[k].keyword);
        result.values.insert(hits[k].keyword, text.mid(hits[k].end, to - hits[k].end).trimmed());
    }
    return result;
}

// Gives false only for a word that isn't one of these statements, which lets the constructor's
// hook pass it on; failures are thrown.
bool ZuvXprSession::command(const QString& word, const QString& rest)
{
    static const QSet<QString> kStatements = {QStringLiteral("REPORT"), QStringLiteral("PRINT"), QStringLiteral("?"),
                                              QStringLiteral("??"),     QStringLiteral("GRAPH"), QStringLiteral("FONT"),
                                              QStringLiteral("NEWPAGE")};
    if (!kStatements.contains(word))
        return false;
    ZuvRuntime& rt = m_runtime;
    if (word != QLatin1String("REPORT") && !m_report)
        throw ZuvError(word + QStringLiteral(" zahteva prethodni REPORT"));
    if (word == QLatin1String("GRAPH")) {
        // The shape name is cut off before the clauses are split, because LINE and TEXT are clause
        // keywords too and would otherwise be read as clauses.
        const qsizetype space = rest.indexOf(QLatin1Char(' '));
        const QString kind = (space < 0 ? rest : rest.left(space)).toUpper();
        const Clauses clauses = named(space < 0 ? QString() : rest.mid(space + 1));
        const Reader r(rt, clauses);
        const auto at = r.pair("AT");
        const auto to = r.pair("TO");
        const ZuvValue width = r.coordinate("WIDTH");
        const ZuvValue height = r.coordinate("HEIGHT");
        ZuvXprReport& report = *m_report;
        if (kind == QLatin1String("PIC") || kind == QLatin1String("PICTURE")) {
            report.graph(QStringLiteral("PIC"), {at.first, at.second, width, height, r.expression("FILE")});
        } else if (kind == QLatin1String("BARCODE")) {
            report.graph(kind, {at.first, at.second, width, height, r.expression("TEXT"), r.expression("DATA"),
                                r.literal("TYPE"), r.expression("FONT"), r.literal("COLOR"), r.literal("FILL"),
                                r.literal("ROTATION")});
        } else if (kind == QLatin1String("TEXT")) {
            const ZuvValue spec(zuvNewArray({r.expression("TEXT", ZuvValue(QString())), r.literal("ALIGN", ZuvValue("L")),
                                             r.expression("FONT"), ZuvValue(), r.literal("COLOR")}));
            // text() takes x before y, the reverse of the graph() calls.
            report.text({spec, at.second, at.first, width, height});
        } else if (kind == QLatin1String("TABLE")) {
            const ZuvValue data = r.expression("DATA", ZuvValue(zuvNewArray()));
            if (!data.isArray())
                throw ZuvError(QStringLiteral("TABLE DATA zahteva niz redova"));
            const ZuvValue rows = r.expression("ROWS", ZuvValue(qint64(data.array()->items.size())));
            auto table = std::make_shared<ZuvXprTable>(m_report, ZuvList{at.first, at.second, width, height, rows,
                                                                         r.expression("SIZE"), r.expression("HEADER")});
            std::int64_t index = 0;
            for (const ZuvValue& row : data.array()->items)
                table->setrow(++index, row);
            // With OBJ the table is only stored under the given name, and the script has to show
            // it itself.
            if (r.has("OBJ"))
                rt.context().put(r.raw("OBJ").toUpper(), ZuvValue(std::shared_ptr<ZuvObject>(table)));
            else
                table->show();
        } else if (kind == QLatin1String("LINE")) {
            // A line has ARROW in slot 7 with width and height in 8 and 9; the other shapes below
            // use 7 and 8 for FILL and BRUSH, which moves the sizes to 9 and 10.
            report.graph(kind, {at.first, at.second, to.first, to.second, r.expression("PEN", ZuvValue(1)), r.literal("STYLE"),
                                r.literal("COLOR"), r.literal("ARROW"), width, height},
                         true);
        } else {
            report.graph(kind, {at.first, at.second, to.first, to.second, r.expression("PEN", ZuvValue(1)), r.literal("STYLE"),
                                r.literal("COLOR"), r.literal("FILL"), r.literal("BRUSH"), width, height},
                         true);
        }
        return true;
    }
    const Clauses clauses = named(rest);
    const Reader r(rt, clauses);
    if (word == QLatin1String("REPORT")) {
        if (r.has("FILE")) {
            const ZuvValue file = r.expression("FILE");
            // The current report goes out before the called one, which keeps the output in
            // statement order.
            flush();
            m_callFrp({file});
            return true;
        }
        if (r.has("END") || r.has("SHOW")) {
            flush();
            return true;
        }
        if (!clauses.head.isEmpty())
            throw ZuvError(QStringLiteral("REPORT: nepoznat parametar ") + clauses.head);
        // The paper array is read by position: name, four margins, columns, rows, by default
        // A4,12,12,8,8,80,72. MARGINE must therefore supply four values, or columns and rows
        // shift.
        ZuvList paper{r.literal("PAPER", ZuvValue("A4"))};
        if (r.has("MARGINE")) {
            const ZuvValue margins = r.array("MARGINE");
            for (const ZuvValue& m : margins.array()->items)
                paper.push_back(m);
        } else {
            for (int m : {12, 12, 8, 8})
                paper.push_back(ZuvValue(m));
        }
        paper.push_back(r.expression("COLS", ZuvValue(80)));
        paper.push_back(r.expression("ROWS", ZuvValue(72)));
        // EXPORT lands in the slot that newReport() requires to be nil, so a non-nil value there
        // is refused.
        auto report = newReport({ZuvValue(zuvNewArray(paper)), r.expression("EXPORT"), ZuvValue(), ZuvValue(r.has("LANDSCAPE"))});
        if (r.has("FONT"))
            report->setFont(zuvValueText(r.expression("FONT", ZuvValue(report->font()))));
        if (r.has("OBJ"))
            rt.context().put(r.raw("OBJ").toUpper(), ZuvValue(std::shared_ptr<ZuvObject>(report)));
        return true;
    }
    ZuvXprReport& report = *m_report;
    if (word == QLatin1String("FONT")) {
        report.setFont(zuvValueText(rt.expression(clauses.head)));
        // Without a COLOR clause the colour goes back to nil; the previous one isn't kept.
        report.setColor(r.literal("COLOR"));
        return true;
    }
    if (word == QLatin1String("NEWPAGE")) {
        // A bare NEWPAGE passes no orientation. Any clause passes one: true with LANDSCAPE, false
        // otherwise, as for PORTRAIT.
        if (clauses.values.isEmpty())
            report.newpage();
        else
            report.newpage(ZuvValue(r.has("LANDSCAPE")));
        return true;
    }
    // PRINT, ? and ??
    QStringList parts;
    // The pieces are evaluated one by one and joined with a blank, so "A","B" prints A B; empty
    // pieces add nothing.
    for (const QString& piece : zuvSplit(clauses.head)) {
        if (piece.isEmpty())
            continue;
        parts.append(zuvValueText(rt.expression(piece)));
    }
    const auto at = r.pair("AT");
    ZuvValue y = at.first;
    if (r.has("LINE"))
        y = r.coordinate("LINE");
    const double before = report.line();
    report.printText({ZuvValue(parts.join(QLatin1Char(' '))), r.literal("ALIGN", ZuvValue("L")), r.expression("FONT"),
                      r.literal("COLOR", report.color()), y, at.second, r.coordinate("WIDTH"), r.coordinate("HEIGHT")});
    if (word == QLatin1String("??"))
        report.setLine(before);
    return true;
}

} // namespace zuv
