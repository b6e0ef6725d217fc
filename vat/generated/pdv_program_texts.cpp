/*
 * Turns the source of legacy programs into lists of expression texts, judging reachability from
 * the wording alone and evaluating nothing. One reader for IO lines and one for CMD lines decide
 * which texts a statement gives. The full lists join those texts as they come, while the never-run
 * list first pairs each statement with a reachability flag and then filters. Both ways go through
 * the same readers, so a text is spelled identically in either list and can be compared as a
 * string. Apart from constant static patterns and tables, all state is local to a call.
 */
#include "vat/generated/pdv_program_texts.h"

#include "legacy/interpreter/zuv_syntax.h"

#include <QRegularExpression>
#include <QSet>

namespace zuv {

namespace {

// Matches only a bare name at the start followed by a single "=". The lookahead leaves "x == 1"
// alone, and "a[1] = 2" or "x := 1" do not match either.
const QRegularExpression& plainAssignment()
{
    static const QRegularExpression re(QStringLiteral("^([A-Za-z_][A-Za-z0-9_]*)(\\s*)=(?!=)"));
    return re;
}

// An IO line: its tag and its value, when it is a statement.
struct IoStatement
{
    QString tag;
    QString value;
};

std::optional<IoStatement> ioStatement(const QString& line)
{
    // Anchored at "<", so a line with leading blanks is no statement unless the caller trims it. A
    // tag without "=" gives an empty value, and other text after the tag gives no match.
    static const QRegularExpression statement(QStringLiteral("^<([A-Z_]+)>\\s*(?:=(.*))?$"));
    const QRegularExpressionMatch m = statement.match(line);
    if (!m.hasMatch())
        return std::nullopt;
    return IoStatement{m.captured(1), m.captured(2)};
}

// The values of an IO statement (also the conditions of LOOP, EXIT and EJECT, the key of INDEX
// and the values of the host's statements such as PRINT_YX), an FN statement's parts split at ";".
QStringList ioLineExpressions(const QString& line)
{
    static const QStringList valued = {QStringLiteral("FN"),      QStringLiteral("IF"),       QStringLiteral("RETURN"),
                                       QStringLiteral("DO"),      QStringLiteral("FOR"),      QStringLiteral("OPEN_BASE"),
                                       QStringLiteral("ADD_REC"), QStringLiteral("REPL"),     QStringLiteral("PRINT"),
                                       QStringLiteral("ORDER"),   QStringLiteral("ZAP"),      QStringLiteral("STOP"),
                                       QStringLiteral("LOOP"),    QStringLiteral("EXIT"),     QStringLiteral("EJECT"),
                                       QStringLiteral("MONITOR"), QStringLiteral("PRINT_YX"), QStringLiteral("STATUS"),
                                       QStringLiteral("INDEX"),   QStringLiteral("CALL_IZV")};
    const std::optional<IoStatement> s = ioStatement(line);
    if (!s || !valued.contains(s->tag) || s->value.trimmed().isEmpty())
        return {};
    const bool fn = s->tag == u"FN";
    const QStringList parts = fn ? zuvSplit(s->value, u';') : QStringList{s->value};
    QStringList out;
    for (QString part : parts) {
        part = part.trimmed();
        if (part.isEmpty())
            continue;
        // Only FN parts are assignments; in an IF value, "x = 1" is a comparison and has to keep
        // its "=". For example "a = 1; ;b == 2" gives "a := 1" and "b == 2", the blank part being
        // dropped.
        if (fn)
            part.replace(plainAssignment(), QStringLiteral("\\1 :="));
        out << part;
    }
    return out;
}

// A CMD statement's texts: conditions of IF, ELSEIF, CASE and DO WHILE, RETURN values, the parts
// of FOR, and every other statement whole; declarations carry none.
QStringList cmdStatementExpressions(const QString& text)
{
    static const QStringList declarations = {QStringLiteral("PARAMETERS"), QStringLiteral("PRIVATE"), QStringLiteral("PUBLIC"),
                                             QStringLiteral("LOCAL")};
    static const QStringList conditions = {QStringLiteral("IF"), QStringLiteral("ELSEIF"), QStringLiteral("CASE"),
                                           QStringLiteral("WHILE"), QStringLiteral("RETURN")};
    static const QRegularExpression loop(QStringLiteral("^FOR\\s+(\\w+)\\s*:?=\\s*(.+?)\\s+TO\\s+(.+?)(?:\\s+STEP\\s+(.+))?$"),
                                         QRegularExpression::CaseInsensitiveOption);
    const QString statement = text.trimmed();
    const QString word = statement.section(u' ', 0, 0).toUpper();
    if (statement.isEmpty() || declarations.contains(word) || statement.compare(u"DO CASE", Qt::CaseInsensitive) == 0)
        return {};
    QStringList out;
    // The counter name in group 1 is not returned: "FOR i = 1 TO 10 STEP 2" gives "1", "10" and
    // "2". Without STEP, group 4 is empty and is skipped.
    if (const QRegularExpressionMatch m = loop.match(statement); m.hasMatch()) {
        for (int part = 2; part <= 4; ++part)
            if (!m.captured(part).isEmpty())
                out << m.captured(part).trimmed();
    } else if (word == u"DO" && statement.section(u' ', 1, 1).toUpper() == u"WHILE") {
        out << statement.section(u' ', 2).trimmed();
    } else if (conditions.contains(word)) {
        // A bare RETURN has no value and so gives no text.
        if (!statement.section(u' ', 1).trimmed().isEmpty())
            out << statement.section(u' ', 1).trimmed();
    } else {
        // Block words such as ELSE, ENDIF and NEXT also come through here and are returned whole.
        QString whole = statement;
        whole.replace(plainAssignment(), QStringLiteral("\\1 :="));
        out << whole;
    }
    return out;
}

// Recognises a condition only when it begins with the literal: ".F." and ".f. .AND. x" match, "x
// .and. .F." and ".F. .or. x" do not.
bool falseByText(const QString& condition)
{
    static const QRegularExpression re(QStringLiteral("^\\.F\\.(\\s+\\.and\\..*)?$"), QRegularExpression::CaseInsensitiveOption);
    return re.match(condition.trimmed()).hasMatch();
}

// Statements of a program with whether a run can reach them, in source order.
using Reached = std::vector<std::pair<QStringList, bool>>;

Reached ioReached(const QString& text)
{
    Reached out;
    // Per open IF: whether its current branch is dead by its own condition.
    std::vector<bool> dead;
    // Equals the number of true entries in dead, so a line is reachable only at 0. With a live IF
    // nested in a dead one, both inner branches stay dead until the outer ELSE or ENDIF lowers the
    // count.
    int deadDepth = 0;
    for (const QString& line : text.split(u'\n')) {
        const std::optional<IoStatement> s = ioStatement(line.trimmed());
        const QStringList texts = ioLineExpressions(line);
        // The condition itself runs whenever the IF is reached.
        out.emplace_back(texts, deadDepth == 0);
        if (!s)
            continue;
        if (s->tag == u"IF") {
            const bool isDead = falseByText(s->value);
            dead.push_back(isDead);
            deadDepth += isDead ? 1 : 0;
        } else if ((s->tag == u"ELSE" || s->tag == u"ELSEIF") && !dead.empty() && dead.back()) {
            // The entry stays on the stack as live, so a further ELSE of the same IF does not
            // lower the count twice. The condition of an ELSEIF is not tested, so the branch it
            // opens counts as live.
            dead.back() = false;
            --deadDepth;
        } else if (s->tag == u"ENDIF" && !dead.empty()) {
            deadDepth -= dead.back() ? 1 : 0;
            dead.pop_back();
        }
    }
    return out;
}

Reached cmdReached(const QString& text)
{
    Reached out;
    std::vector<bool> dead;
    int deadDepth = 0;
    // Counts every kind of open block, whereas dead has entries for IF alone; it serves to tell a
    // RETURN at the outer level from one inside a block.
    int depth = 0;
    bool afterFinalReturn = false;
    for (const ZuvLine& line : zuvLines(text)) {
        const QString statement = line.text.trimmed();
        const QString word = statement.section(u' ', 0, 0).toUpper();
        const QString second = statement.section(u' ', 1, 1).toUpper();
        // Recorded before the state changes below, so the final RETURN and the condition of a dead
        // IF still count by the state they were met in.
        out.emplace_back(cmdStatementExpressions(statement), deadDepth == 0 && !afterFinalReturn);
        if (word == u"IF") {
            const bool isDead = falseByText(statement.section(u' ', 1));
            dead.push_back(isDead);
            deadDepth += isDead ? 1 : 0;
            ++depth;
        } else if ((word == u"ELSE" || word == u"ELSEIF") && !dead.empty() && dead.back()) {
            dead.back() = false;
            --deadDepth;
        } else if (word == u"ENDIF" && !dead.empty()) {
            deadDepth -= dead.back() ? 1 : 0;
            dead.pop_back();
            --depth;
        } else if (word == u"FOR" || (word == u"DO" && (second == u"WHILE" || second == u"CASE"))) {
            ++depth;
        } else if (word == u"NEXT" || word == u"ENDDO" || word == u"ENDCASE") {
            // An indented RETURN does not end the program here, even at depth 0. Calling front()
            // needs a non-empty line, which the match on RETURN earlier in the condition ensures.
            --depth;
        } else if (word == u"RETURN" && depth == 0 && !line.text.front().isSpace()) {
            // Never reset, so all later statements are marked unreachable.
            afterFinalReturn = true;
        }
    }
    return out;
}

QStringList flatten(const Reached& statements)
{
    QStringList out;
    for (const auto& [texts, reached] : statements)
        out << texts;
    return out;
}

} // namespace

QStringList pdvIoExpressions(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(u'\n'))
        out << ioLineExpressions(line);
    return out;
}

// Repeated texts are kept, as in the IO list; lines come from zuvLines instead of a plain split at
// line breaks.
QStringList pdvCmdExpressions(const QString& text)
{
    QStringList out;
    for (const ZuvLine& line : zuvLines(text))
        out << cmdStatementExpressions(line.text);
    return out;
}

QStringList pdvNeverRunExpressions(const QString& name, const QString& text)
{
    // The ending is compared without regard to case, and any name not ending in ".CMD" is read as
    // IO.
    const Reached statements = name.toUpper().endsWith(u".CMD") ? cmdReached(text) : ioReached(text);
    // Collected over the whole program before filtering, because a text in a dead branch may also
    // stand in a reachable place further down. If "a := 1" occurs in both, it is not reported.
    QSet<QString> live;
    for (const auto& [texts, reached] : statements)
        if (reached)
            for (const QString& t : texts)
                live.insert(t);
    QStringList out;
    for (const QString& t : flatten(statements))
        if (!live.contains(t) && !out.contains(t))
            out << t;
    return out;
}

} // namespace zuv
