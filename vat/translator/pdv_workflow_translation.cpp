/*
 * Turns the text of legacy workflow programs into C++ source for native routines. Control enters
 * at pdvTranslateWorkflows, which takes the programs in order: statementsOf cuts a text into
 * numbered statements, Parser nests them into a tree, and Emitter writes the tree out as C++.
 * Legacy line numbers travel through all three steps, because the emitted code marks them as it
 * runs. One PdvBlockRoutines collects the code block routines of a unit's programs and is replaced
 * when the unit is closed. A construct that is not translated stops the run with
 * std::runtime_error.
 */
#include "vat/translator/pdv_workflow_translation.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_program.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "vat/translator/pdv_translation.h"

#include <QHash>
#include <QRegularExpression>

#include <stdexcept>

namespace zuv {

namespace {

// Shared by Statement and Node. The closing and branching kinds steer Parser and end up as line
// numbers inside the opener's node, so they are not nodes of their own.
enum class Kind { Other, Param, Local, If, ElseIf, Else, EndIf, While, EndDo, For, Next, Loop, Exit, Return, DoCase, Case, Otherwise, EndCase, Refused };

// The interpreter's own kind of the keyword. What no workflow program holds is refused, so that a
// new form is seen at build time.
Kind kindOf(const QString& keyword)
{
    // The switch has no default label, so a compiler that warns about unhandled enumerators points
    // here when ZuvStmt grows.
    switch (zuvStatementKind(keyword)) {
    case ZuvStmt::Param: return Kind::Param;
    case ZuvStmt::Local: return Kind::Local;
    case ZuvStmt::If: return Kind::If;
    case ZuvStmt::ElseIf: return Kind::ElseIf;
    case ZuvStmt::Else: return Kind::Else;
    case ZuvStmt::EndIf: return Kind::EndIf;
    case ZuvStmt::While: return Kind::While;
    case ZuvStmt::EndDo: return Kind::EndDo;
    case ZuvStmt::For: return Kind::For;
    case ZuvStmt::Next: return Kind::Next;
    case ZuvStmt::Loop: return Kind::Loop;
    case ZuvStmt::Exit: return Kind::Exit;
    case ZuvStmt::Return: return Kind::Return;
    case ZuvStmt::DoCase: return Kind::DoCase;
    case ZuvStmt::Case: return Kind::Case;
    case ZuvStmt::Otherwise: return Kind::Otherwise;
    case ZuvStmt::EndCase: return Kind::EndCase;
    case ZuvStmt::Public:
    case ZuvStmt::Default:
    case ZuvStmt::Select:
    case ZuvStmt::Stop:
    case ZuvStmt::Variable: return Kind::Refused;
    // Both kinds become Other here. Parser::statement tells an assignment from a bare expression
    // by its text, not by its keyword.
    case ZuvStmt::Other:
    case ZuvStmt::Assign: return Kind::Other;
    }
    return Kind::Other;
}

// One legacy statement. The text is kept whole beside its keyword and rest, since an expression or
// assignment needs the full text while the structured statements need what follows the keyword.
struct Statement
{
    Kind kind = Kind::Other;
    int line = 0;
    QString keyword;
    QString rest;
    QString text;
};

// Declared ahead because a Node holds blocks of further Nodes; std::vector may name an incomplete
// element type as long as it is complete before the vector's members are used.
struct Node;
using Block = std::vector<Node>;

// One type serves every statement, and the kind decides which fields carry meaning. Fields a kind
// does not use keep their defaults.
struct Node
{
    Kind kind = Kind::Other;
    int line = 0;
    QString text;                 // the statement's expression, a condition, RETURN's value
    QStringList names;            // PARAMETERS, PRIVATE (with `values`); FOR: variable, start, end, step
    QStringList values;           // PRIVATE's initial values ("" for none)
    Block body;                   // IF's first branch, a loop's body
    // IF: the ELSEIF branches (line, condition, body), then ELSE (elseLine, otherwise);
    // DO CASE: the CASE branches, then OTHERWISE, alike.
    struct Branch
    {
        int line = 0;
        QString condition;
        Block body;
    };
    std::vector<Branch> elseIfs;
    Block otherwise;
    // Zero stands for no ELSE or OTHERWISE. The emitter tests this number rather than the block,
    // so an ELSE with an empty body is still written and still marks its closing line.
    int elseLine = 0;
    // The line of ENDIF, ENDCASE, ENDDO or NEXT, marked when the structure's last body runs to its
    // end.
    int closeLine = 0;
    // On a loop, the number of the label before its closing line, or 0 when no LOOP belongs to it.
    // On a LOOP, the number of the innermost loop around it.
    int loopLabel = 0;
};

// Every refusal goes through here, so messages share the form program:line: reason. Being
// noreturn, it may end a function that returns a value, as in Parser::statement.
[[noreturn]] void refuse(const QString& program, int line, const QString& what)
{
    throw std::runtime_error(QStringLiteral("%1:%2: %3").arg(program).arg(line).arg(what).toStdString());
}

// Recursive descent over the flat statement list: block and statement call each other and share
// the cursor m_at. The list is not changed during the parse, so references into it stay valid
// across nested calls. An object serves for one call of program.
class Parser
{
public:
    Parser(const QString& program, std::vector<Statement> statements)
        : m_program(program)
        , m_statements(std::move(statements))
    {
    }

    Block program()
    {
        Block top = block({});
        if (m_at < m_statements.size())
            refuse(m_program, m_statements[m_at].line, m_statements[m_at].keyword + QStringLiteral(" bez otvaranja"));
        return top;
    }

private:
    // Reads statements up to one of the closers and leaves the closer unread, so that the caller
    // can see which one ended the block. An empty list of closers means the program's top level,
    // which ends with the text.
    Block block(std::initializer_list<Kind> closers)
    {
        Block out;
        while (m_at < m_statements.size()) {
            const Statement& s = m_statements[m_at];
            // The closers are tested before statement is called, because statement refuses any
            // closing or branching keyword it meets. That is also how an ELSEIF after ELSE fails:
            // only ENDIF closes that block.
            for (Kind k : closers) {
                if (s.kind == k)
                    return out;
            }
            out.push_back(statement());
            // The line interpreter compiles nothing after a RETURN outside every structure.
            if (out.back().kind == Kind::Return && m_depth == 0) {
                // Moving the cursor to the end drops the remaining statements unparsed, so a
                // keyword of kind Refused there does not stop the translation. A RETURN inside an
                // IF has m_depth of at least 1 and does not come here.
                m_at = m_statements.size();
                return out;
            }
        }
        // The text ended inside a structure. The line reported is the last statement's, not the
        // opener's.
        if (closers.size() != 0)
            refuse(m_program, m_statements.empty() ? 0 : m_statements.back().line, QStringLiteral("nezatvorena struktura"));
        return out;
    }

    // Consumes the closer and returns its line for closeLine. A failure names the opener's line,
    // for example when DO CASE is the last statement and no block call has looked for ENDCASE.
    int close(Kind closer, const Statement& opener)
    {
        if (m_at >= m_statements.size() || m_statements[m_at].kind != closer)
            refuse(m_program, opener.line, QStringLiteral("nezatvoren ") + opener.keyword);
        return m_statements[m_at++].line;
    }

    // Consumes one statement together with everything nested in it, through its closing keyword.
    Node statement()
    {
        const Statement& s = m_statements[m_at++];
        Node n;
        n.kind = s.kind;
        n.line = s.line;
        switch (s.kind) {
        case Kind::Refused:
            refuse(m_program, s.line, QStringLiteral("naredba ") + s.keyword);
        case Kind::Other: {
            // A single equals sign after a leading name is an assignment in a statement, so "N = N
            // + 1" becomes "N := N + 1" before the expression parser sees it. The lookahead leaves
            // "N == 1" alone, and "N := 1" does not match because a colon follows the name.
            static const QRegularExpression assignment(QStringLiteral("^(\\w+)\\s*=(?!=)"));
            const QRegularExpressionMatch m = assignment.match(s.text);
            n.text = m.hasMatch() ? m.captured(1) + QStringLiteral(" :=") + s.text.mid(m.capturedLength()) : s.text;
            return n;
        }
        case Kind::Param:
            for (const QString& piece : zuvSplit(s.rest))
                n.names.append(piece.toUpper());
            return n;
        case Kind::Local: {
            // "N := 5" gives the name N and the value "5"; a bare "N" gives an empty value. The
            // dot also matches line breaks, so an initial value may run over several lines.
            static const QRegularExpression item(QStringLiteral("^(\\w+)(?:\\s*:=\\s*(.*))?$"),
                                                 QRegularExpression::DotMatchesEverythingOption);
            for (const QString& piece : zuvSplit(s.rest)) {
                const QRegularExpressionMatch m = item.match(piece);
                if (!m.hasMatch())
                    refuse(m_program, s.line, QStringLiteral("Neispravna deklaracija"));
                // One name and one value are appended per piece, so both lists have the same
                // length and the emitter can index them together.
                n.names.append(m.captured(1).toUpper());
                n.values.append(m.captured(2).trimmed());
            }
            return n;
        }
        case Kind::Return:
            n.text = s.rest;
            return n;
        case Kind::Exit:
        case Kind::Loop:
            // Nothing to leave or repeat outside a loop. The check also guarantees that
            // m_loopLabels has an element when back is read for LOOP below.
            if (m_loops == 0)
                refuse(m_program, s.line, s.keyword + QStringLiteral(" van petlje"));
            if (!s.rest.trimmed().isEmpty())
                refuse(m_program, s.line, s.keyword + QStringLiteral(" sa uslovom"));
            // The first LOOP of a loop takes the next free number and later ones in the same loop
            // reuse it. Two LOOPs in one loop both get 1, say, and a LOOP in the loop after it
            // gets 2.
            if (s.kind == Kind::Loop)
                n.loopLabel = m_loopLabels.back() = m_loopLabels.back() ? m_loopLabels.back() : ++m_labels;
            return n;
        case Kind::If: {
            n.text = s.rest;
            // Raised before the body is parsed, so that a RETURN in a branch does not count as the
            // end of the program.
            ++m_depth;
            n.body = block({Kind::ElseIf, Kind::Else, Kind::EndIf});
            while (m_at < m_statements.size() && m_statements[m_at].kind == Kind::ElseIf) {
                const Statement& e = m_statements[m_at++];
                // The branch keeps its ELSEIF line because that line is the closing line of the
                // branch before it and the place named when its condition fails.
                Node::Branch branch{e.line, e.rest, {}};
                branch.body = block({Kind::ElseIf, Kind::Else, Kind::EndIf});
                n.elseIfs.push_back(std::move(branch));
            }
            if (m_at < m_statements.size() && m_statements[m_at].kind == Kind::Else) {
                n.elseLine = m_statements[m_at++].line;
                n.otherwise = block({Kind::EndIf});
            }
            n.closeLine = close(Kind::EndIf, s);
            --m_depth;
            return n;
        }
        case Kind::DoCase: {
            ++m_depth;
            // A statement here would belong to no branch. The three kinds let through are a first
            // CASE, an OTHERWISE without any CASE, and an ENDCASE that closes an empty structure.
            if (m_at < m_statements.size() && m_statements[m_at].kind != Kind::Case && m_statements[m_at].kind != Kind::Otherwise
                && m_statements[m_at].kind != Kind::EndCase)
                refuse(m_program, m_statements[m_at].line, QStringLiteral("naredba pre prvog CASE"));
            while (m_at < m_statements.size() && m_statements[m_at].kind == Kind::Case) {
                const Statement& e = m_statements[m_at++];
                Node::Branch branch{e.line, e.rest, {}};
                branch.body = block({Kind::Case, Kind::Otherwise, Kind::EndCase});
                n.elseIfs.push_back(std::move(branch));
            }
            if (m_at < m_statements.size() && m_statements[m_at].kind == Kind::Otherwise) {
                n.elseLine = m_statements[m_at++].line;
                n.otherwise = block({Kind::EndCase});
            }
            n.closeLine = close(Kind::EndCase, s);
            --m_depth;
            return n;
        }
        case Kind::While:
        case Kind::For: {
            if (s.kind == Kind::For) {
                // "I = 1 TO 10 STEP 2" yields I, 1, 10 and 2. The end value is matched lazily; a
                // greedy match would swallow "STEP 2" into it. Without STEP the fourth capture is
                // empty.
                static const QRegularExpression forRe(QStringLiteral("^(\\w+)\\s*:?=\\s*(.+?)\\s+TO\\s+(.+?)(?:\\s+STEP\\s+(.+))?$"),
                                                      QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch m = forRe.match(s.rest);
                if (!m.hasMatch())
                    refuse(m_program, s.line, QStringLiteral("Neispravan FOR"));
                // The list has four entries in a fixed order, which the emitter reads by index. An
                // empty last entry means a step of one.
                n.names = {m.captured(1).toUpper(), m.captured(2), m.captured(3), m.captured(4)};
            } else {
                n.text = s.rest;
            }
            ++m_depth;
            ++m_loops;
            // Zero means that no LOOP has asked for a label yet. The stack grows and shrinks
            // together with m_loops, so its last element belongs to the innermost open loop.
            m_loopLabels.push_back(0);
            n.body = block({s.kind == Kind::For ? Kind::Next : Kind::EndDo});
            n.closeLine = close(s.kind == Kind::For ? Kind::Next : Kind::EndDo, s);
            // Read only after the body has been parsed, since a LOOP in the body is what sets the
            // number, and before the entry is popped.
            n.loopLabel = m_loopLabels.back();
            m_loopLabels.pop_back();
            --m_loops;
            --m_depth;
            return n;
        }
        case Kind::ElseIf:
        case Kind::Else:
        case Kind::EndIf:
        case Kind::EndDo:
        case Kind::Next:
        case Kind::Case:
        case Kind::Otherwise:
        case Kind::EndCase:
            break;
        }
        // A closing or branching keyword that no open structure was waiting for, such as ENDIF
        // without IF or NEXT inside a WHILE.
        refuse(m_program, s.line, s.keyword + QStringLiteral(" bez otvaranja"));
    }

    QString m_program;
    std::vector<Statement> m_statements;
    size_t m_at = 0;
    // Open structures of every sort; zero means top level, where RETURN ends the program.
    int m_depth = 0;
    int m_loops = 0;
    // Not reset between loops. A C++ label has function scope and a program becomes one lambda
    // body, so its label numbers must differ.
    int m_labels = 0;
    std::vector<int> m_loopLabels;
};

QString cppText(const QString& text)
{
    return pdvCppText(text);
}

// After these three, control does not reach the end of the block. An IF whose branches all return
// is not recognised; the mark then written after it is merely unreachable.
bool terminates(const Node& n)
{
    return n.kind == Kind::Return || n.kind == Kind::Exit || n.kind == Kind::Loop;
}

// Walks the tree and appends C++ text to body. A statement writes the mark of its legacy line
// before its own work, WHILE inside its endless loop. Text order matters, since writing an
// expression may append helper statements to body before the expression itself is returned.
class Emitter
{
public:
    Emitter(const QString& program, PdvBlockRoutines& blocks)
        : m_program(program)
        , m_blocks(blocks)
    {
        m_form.synchronous = pdvWorkflowSynchronous();
        m_form.literalText = true;
        m_form.objects = true;
        m_form.inPlace = true;
        m_form.comparisons = true;
        m_form.plainCalls = true;
    }

    QString body;
    // Compared by address in statement, so the tree it points into must stay in place and
    // unchanged while emitting.
    const Node* leadingParameters = nullptr; // the program's first statement when it is PARAMETERS

    void block(const Block& statements)
    {
        for (const Node& n : statements)
            statement(n);
    }

private:
    void line(const QString& text) { body += QString(m_indent * 4, QLatin1Char(' ')) + text + QLatin1Char('\n'); }
    // The mark of a legacy line: the step, cancellation and the line, then the yield test.
    void mark(int n) { line(QStringLiteral("PDV_WORKFLOW_MARK(%1);").arg(n)); }
    // The text must end with an opening brace, and one call of close must answer it, or the
    // emitted braces and indentation drift apart.
    void open(const QString& text)
    {
        line(text);
        ++m_indent;
    }
    // With "} else {" this lowers the indentation but does not raise it again for the new block,
    // so callers add one themselves afterwards.
    void close(const QString& text = QStringLiteral("}"))
    {
        --m_indent;
        line(text);
    }
    // The condition's truth: a logical the expression made of a C++ flag is the flag itself.
    static QString truth(const QString& value)
    {
        // "ZuvValue(b3)" is written as b3, while anything else, such as "ZuvValue(n3)", is wrapped
        // as pdvTruth(ZuvValue(n3)).
        static const QRegularExpression flag(QStringLiteral(R"(^ZuvValue\((b\d+)\)$)"));
        const QRegularExpressionMatch m = flag.match(value);
        return m.hasMatch() ? m.captured(1) : QStringLiteral("pdvTruth(%1)").arg(value);
    }
    // The statements computing the text's value, then the C++ expression of the value.
    QString value(const QString& text, int at)
    {
        // Has a side effect: the helper statements land in body at the moment of the call. It must
        // therefore be called where they should stand, and before the line using the result is
        // written.
        ZuvNodePtr tree;
        try {
            tree = ZuvParser(text.trimmed()).parse();
        } catch (const ZuvError& e) {
            // Both an unreadable expression and one that cannot be written are turned into a
            // refusal that carries the program and the legacy line.
            refuse(m_program, at, QStringLiteral("izraz se ne čita: ") + e.message());
        }
        try {
            return pdvWriteExpression(*tree, m_form, m_blocks, m_counter, m_indent, body);
        } catch (const std::exception& e) {
            refuse(m_program, at, QString::fromStdString(e.what()));
        }
    }
    // The statements of a line that is an expression, its value dropped.
    void expressionStatement(const QString& text, int at)
    {
        ZuvNodePtr tree;
        try {
            tree = ZuvParser(text.trimmed()).parse();
        } catch (const ZuvError& e) {
            refuse(m_program, at, QStringLiteral("izraz se ne čita: ") + e.message());
        }
        try {
            pdvWriteStatement(*tree, m_form, m_blocks, m_counter, m_indent, body);
        } catch (const std::exception& e) {
            refuse(m_program, at, QString::fromStdString(e.what()));
        }
    }
    // A body, then the keyword line the interpreter executes when the body runs to its end.
    void branch(const Block& statements, int closingLine)
    {
        open(QStringLiteral("{"));
        block(statements);
        close();
        // The empty test comes first because back on an empty vector is undefined. A body ending
        // in RETURN, EXIT or LOOP gets no mark, as control has already left.
        if (statements.empty() || !terminates(statements.back()))
            mark(closingLine);
    }

    void statement(const Node& n)
    {
        switch (n.kind) {
        case Kind::Other:
            mark(n.line);
            // The braces end the scope of whatever the expression's statements declare, so it does
            // not reach the next statement.
            open(QStringLiteral("{"));
            expressionStatement(n.text, n.line);
            close();
            return;
        case Kind::Param:
            mark(n.line);
            // The program's leading PARAMETERS take its frame of the previous call again, so the
            // variables it found then are not looked up anew.
            if (&n == leadingParameters) {
                QStringList names;
                for (const QString& name : n.names)
                    names << cppText(name);
                line(QStringLiteral("c.declareParameters({%1}, a);").arg(names.join(QStringLiteral(", "))));
                return;
            }
            // Parameters without a matching argument start as an empty ZuvValue. With one argument
            // passed, the second parameter tests a.size() > 1, which is false.
            for (qsizetype i = 0; i < n.names.size(); ++i)
                line(QStringLiteral("c.runtime.context().declarePrivate(%1, a.size() > %2 ? a[%2] : ZuvValue());").arg(cppText(n.names[i])).arg(i));
            return;
        case Kind::Local:
            mark(n.line);
            // Each variable is declared before the next initial value is computed, so a later
            // value in the same statement can read an earlier variable.
            for (qsizetype i = 0; i < n.names.size(); ++i) {
                open(QStringLiteral("{"));
                const QString initial = n.values[i].isEmpty() ? QStringLiteral("ZuvValue()") : value(n.values[i], n.line);
                line(QStringLiteral("c.runtime.context().declarePrivate(%1, %2);").arg(cppText(n.names[i]), initial));
                close();
            }
            return;
        case Kind::Return:
            mark(n.line);
            open(QStringLiteral("{"));
            // The conditional calls value only when there is an expression, so a bare RETURN
            // leaves no helper statements behind.
            line(n.text.trimmed().isEmpty() ? QStringLiteral("return ZuvValue();") : QStringLiteral("return %1;").arg(value(n.text, n.line)));
            close();
            return;
        case Kind::Exit:
            mark(n.line);
            // Works for EXIT inside IF and DO CASE because both are emitted as if blocks. Writing
            // either as a C++ switch would make this break leave the switch instead of the loop.
            line(QStringLiteral("break;"));
            return;
        case Kind::Loop:
            mark(n.line);
            // A continue would go straight to the top of the endless loop and skip the closing
            // line's mark and, in a FOR, the step of the counter.
            line(QStringLiteral("goto loop%1;").arg(n.loopLabel));
            return;
        case Kind::If: {
            mark(n.line);
            // The line each branch closes with: the next ELSEIF, ELSE or ENDIF.
            std::vector<int> closers;
            for (const Node::Branch& b : n.elseIfs)
                closers.push_back(b.line);
            // With IF on 10, ELSEIF on 12, ELSE on 15 and ENDIF on 18 the list is 12, 15: the IF
            // body closes on 12, the ELSEIF body on 15. The ELSE body uses closeLine, 18.
            closers.push_back(n.elseLine ? n.elseLine : n.closeLine);
            open(QStringLiteral("{"));
            // The argument is evaluated before open writes, so the condition's helper statements
            // stand in front of the if, inside the outer braces.
            open(QStringLiteral("if (%1) {").arg(truth(value(n.text, n.line))));
            branch(n.body, closers[0]);
            // A false condition goes on to the next ELSEIF's condition without marking its line.
            // Its line is still the frame's place while it is evaluated, without a step, so a
            // failing condition names the ELSEIF line as the interpreter does.
            for (size_t i = 0; i < n.elseIfs.size(); ++i) {
                // An ELSEIF becomes an if nested in the else block. A C++ else-if would leave no
                // room for the helper statements of its condition, which must run only after the
                // earlier conditions failed.
                close(QStringLiteral("} else {"));
                ++m_indent;
                line(QStringLiteral("if (!c.runtime.callStack.empty()) c.runtime.callStack.back().line = %1;").arg(n.elseIfs[i].line));
                open(QStringLiteral("if (%1) {").arg(truth(value(n.elseIfs[i].condition, n.elseIfs[i].line))));
                branch(n.elseIfs[i].body, i + 1 < n.elseIfs.size() ? n.elseIfs[i + 1].line : closers.back());
            }
            if (n.elseLine) {
                close(QStringLiteral("} else {"));
                ++m_indent;
                branch(n.otherwise, n.closeLine);
            }
            close();
            // Each ELSEIF left one else block open. With two of them, the innermost block is
            // closed above, these two follow, and the last close ends the outer braces.
            for (size_t i = 0; i < n.elseIfs.size(); ++i)
                close();
            close();
            return;
        }
        case Kind::DoCase: {
            // The line interpreter runs DO CASE as one statement: each CASE condition in turn with
            // its line in the frame (a failure is DO CASE's), the chosen branch's first statement
            // next, no mark of the CASE line. A branch run to its end executes the next CASE or
            // OTHERWISE line (a jump past ENDCASE) or, as the last, ENDCASE: that line is marked.
            mark(n.line);
            // Kept in a local because bodies emitted below may hold further DO CASE statements
            // that raise m_cases. The number gives nested structures different flag names.
            const int id = ++m_cases;
            const QString chosen = QStringLiteral("chosen%1").arg(id);
            open(QStringLiteral("{"));
            line(QStringLiteral("bool %1 = false;").arg(chosen));
            for (size_t i = 0; i < n.elseIfs.size(); ++i) {
                const Node::Branch& b = n.elseIfs[i];
                // With CASE on 21 and 24, OTHERWISE on 27 and ENDCASE on 30, the two CASE bodies
                // close on 24 and 27, and the OTHERWISE body on 30.
                const int closing = i + 1 < n.elseIfs.size() ? n.elseIfs[i + 1].line : (n.elseLine ? n.elseLine : n.closeLine);
                // The branches stand side by side, not nested, so the flag keeps later conditions
                // from being evaluated once a branch was taken.
                open(QStringLiteral("if (!%1) {").arg(chosen));
                line(QStringLiteral("c.runtime.callStack.back().line = %1;").arg(b.line));
                // Declared outside the try so that the result can still be read after it. The
                // condition's helper statements are written inside the try, where their failures
                // are caught too.
                line(QStringLiteral("bool holds%1 = false;").arg(id));
                open(QStringLiteral("try {"));
                line(QStringLiteral("holds%1 = %2;").arg(id).arg(truth(value(b.condition, b.line))));
                close(QStringLiteral("} catch (...) {"));
                ++m_indent;
                line(QStringLiteral("c.runtime.callStack.back().line = %1;").arg(n.line));
                line(QStringLiteral("throw;"));
                close();
                // Restores the DO CASE line after a condition that did not throw, as the catch
                // does for one that did, before a body or the next condition starts.
                line(QStringLiteral("c.runtime.callStack.back().line = %1;").arg(n.line));
                open(QStringLiteral("if (holds%1) {").arg(id));
                line(QStringLiteral("%1 = true;").arg(chosen));
                branch(b.body, closing);
                close();
                close();
            }
            if (n.elseLine) {
                open(QStringLiteral("if (!%1) {").arg(chosen));
                branch(n.otherwise, n.closeLine);
                close();
            }
            close();
            return;
        }
        case Kind::While:
            // The mark and the condition sit inside an endless loop because both must run again on
            // every pass, helper statements included. The inner braces hold those helpers; the
            // break still leaves the loop.
            open(QStringLiteral("for (;;) {"));
            mark(n.line);
            open(QStringLiteral("{"));
            line(QStringLiteral("if (!(%1))").arg(truth(value(n.text, n.line))));
            line(QStringLiteral("    break;"));
            close();
            loopBody(n);
            close();
            return;
        case Kind::For: {
            // Marked once, outside the loop, and start, end and step are also computed once here,
            // so changes the body makes to their variables do not alter the bounds.
            mark(n.line);
            open(QStringLiteral("{"));
            line(QStringLiteral("const ZuvNumber from = pdvForNumber(%1);").arg(value(n.names[1], n.line)));
            line(QStringLiteral("const ZuvNumber to = pdvForNumber(%1);").arg(value(n.names[2], n.line)));
            if (n.names[3].isEmpty()) {
                line(QStringLiteral("const ZuvNumber step = ZuvNumber::fromInt(1);"));
            } else {
                line(QStringLiteral("const ZuvNumber step = pdvForNumber(%1);").arg(value(n.names[3], n.line)));
                line(QStringLiteral("pdvForStep(step);"));
            }
            line(QStringLiteral("static const PdvSite counter(%1);").arg(cppText(n.names[0])));
            // Constructed before pdvForRuns is asked, so this happens with the start value even
            // when the body does not run at all.
            line(QStringLiteral("PdvForCounter place(c, counter, from);"));
            open(QStringLiteral("if (pdvForRuns(from, to, step)) {"));
            open(QStringLiteral("for (;;) {"));
            loopBody(n);
            // Follows the closing mark written by loopBody, so a pass cut short by LOOP also
            // reaches it. The choice of function matches the step written above.
            line(n.names[3].isEmpty() ? QStringLiteral("if (!pdvForNextByOne(place, to, step))")
                                      : QStringLiteral("if (!pdvForNext(place, to, step))"));
            line(QStringLiteral("    break;"));
            close();
            close();
            close();
            return;
        }
        case Kind::ElseIf:
        case Kind::Else:
        case Kind::EndIf:
        case Kind::EndDo:
        case Kind::Next:
        case Kind::Case:
        case Kind::Otherwise:
        case Kind::EndCase:
        case Kind::Refused:
            break;
        }
        // Parser puts none of these kinds into a tree, so reaching this point means the two
        // classes no longer agree on the set of kinds.
        refuse(m_program, n.line, QStringLiteral("neočekivana naredba"));
    }

    // A loop's body in its own scope (LOOP's jump skips no declaration), then its closing line,
    // which LOOP goes to as the line interpreter does.
    void loopBody(const Node& n)
    {
        open(QStringLiteral("{"));
        block(n.body);
        close();
        // Written only for a loop that has a LOOP, which avoids unused labels. The mark below
        // supplies the statement the label stands before.
        if (n.loopLabel)
            line(QStringLiteral("loop%1:").arg(n.loopLabel));
        mark(n.closeLine);
    }

    QString m_program;
    // Owned by the caller and shared by the programs of a unit, so it must outlive the emitter.
    PdvBlockRoutines& m_blocks;
    PdvExpressionForm m_form;
    int m_counter = 0;
    int m_cases = 0;
    // The body is placed inside the routine's function and the lambda within it, hence two levels
    // at the start.
    int m_indent = 2;
};

std::vector<Statement> statementsOf(const QString& program, const QString& text)
{
    std::vector<Statement> out;
    QList<ZuvLine> lines;
    try {
        lines = zuvLines(text);
    } catch (const ZuvError& e) {
        refuse(program, 0, e.message());
    }
    for (const ZuvLine& l : lines) {
        Statement s;
        s.line = l.line;
        s.text = l.text;
        auto [keyword, rest] = zuvStatementParts(s.text);
        s.keyword = keyword;
        s.rest = rest;
        s.kind = kindOf(keyword);
        static const QRegularExpression procedure(QStringLiteral("^(FUNCTION|PROCEDURE)\\s+\\w+"), QRegularExpression::CaseInsensitiveOption);
        // Checked while splitting, so a definition is refused even after a top-level RETURN, where
        // the parser would not look. A word must follow the keyword; "FUNCTION = 1" does not
        // match.
        if (procedure.match(s.text).hasMatch())
            refuse(program, s.line, QStringLiteral("FUNCTION u programu"));
        out.push_back(std::move(s));
    }
    return out;
}

// "PDV_PRSM.CMD" becomes workflow_pdv_prsm_cmd. Keys must still differ after this folding, since
// A.B and a_b would give the same function name.
QString functionName(const QString& key)
{
    QString name = QStringLiteral("workflow_");
    for (QChar c : key)
        name += c.isLetterOrNumber() ? c.toLower() : QLatin1Char('_');
    return name;
}

QString header()
{
    return QStringLiteral(
        "// Written by zuv_pdv_translator from the programs in vat/legacy/workflow: edit the programs or\n"
        "// the translator, never this file.\n\n"
        "#include \"vat/generated/workflow/pdv_workflow_routines.h\"\n\n");
}

int blockCount(const PdvBlockRoutines& blocks)
{
    return int(blocks.byBody.size());
}

// The number literals of a unit's routines and blocks, each parsed once for the process: the
// context's cache finds a literal by hashing its text at every use, the innermost loops included.
// A literal keeps its exact text (the parse is the cache's own), and one that does not parse
// fails where it is first used, as before. Returns the unit's accessors for them.
QString hoistLiterals(std::initializer_list<QString*> texts)
{
    // Matches a context call with a plain string literal; text holding a backslash is left as it
    // stands. The raw string needs its own delimiter because the pattern contains a closing
    // parenthesis followed by a quote.
    static const QRegularExpression use(QStringLiteral(R"re(\bc\.number\(QStringLiteral\("([^"\\]*)"\)\))re"));
    // Shared by all the texts passed in, so a literal used in both a code block and a routine gets
    // one accessor.
    QHash<QString, QString> names;
    QString accessors;
    for (QString* text : texts) {
        QString out;
        out.reserve(text->size());
        qsizetype at = 0;
        for (QRegularExpressionMatchIterator it = use.globalMatch(*text); it.hasNext();) {
            const QRegularExpressionMatch m = it.next();
            // The lookup inserts an empty name for a new literal, so names.size() already counts
            // it and the first accessor is literal1.
            QString& name = names[m.captured(1)];
            if (name.isEmpty()) {
                name = QStringLiteral("literal%1").arg(names.size());
                accessors += QStringLiteral("const ZuvNumber& %1()\n{\n    static const ZuvNumber n = ZuvNumber::parse(%2);\n    return n;\n}\n\n")
                                 .arg(name, cppText(m.captured(1)));
            }
            out += QStringView(*text).mid(at, m.capturedStart() - at);
            out += name + QStringLiteral("()");
            at = m.capturedEnd();
        }
        out += QStringView(*text).mid(at);
        *text = std::move(out);
    }
    return accessors;
}

} // namespace

const QSet<QString>& pdvWorkflowSynchronous()
{
    // ROUND and SPACE answer at once; CHR and VALTYPE go through the runtime's call, so that their
    // failures carry the syntax line the interpreter adds.
    static const QSet<QString> names = {
        QStringLiteral("ABS"),   QStringLiteral("ALLTRIM"), QStringLiteral("AT"),      QStringLiteral("EMPTY"),
        QStringLiteral("LEFT"),  QStringLiteral("LEN"),     QStringLiteral("LOWER"),   QStringLiteral("LTRIM"),
        QStringLiteral("RIGHT"), QStringLiteral("ROUND"),   QStringLiteral("RTRIM"),   QStringLiteral("SPACE"),
        QStringLiteral("STR"),   QStringLiteral("STRTRAN"), QStringLiteral("SUBSTR"),  QStringLiteral("UPPER"),
        QStringLiteral("VAL"),
    };
    return names;
}

QString pdvTranslateWorkflow(const PdvWorkflowProgram& program, const QString& function, PdvBlockRoutines& blocks)
{
    const Block tree = Parser(program.key, statementsOf(program.key, program.received)).program();
    Emitter emitter(program.key, blocks);
    // Only a PARAMETERS in first place qualifies; one further down is emitted as separate
    // declarations.
    if (!tree.empty() && tree.front().kind == Kind::Param)
        emitter.leadingParameters = &tree.front();
    emitter.block(tree);
    QString out = QStringLiteral("ZuvValue %1(PdvNativeContext& c, [[maybe_unused]] const ZuvList& a)\n{\n").arg(function);
    out += QStringLiteral("    return c.runCommand(%1, [&]() -> ZuvValue {\n").arg(cppText(program.key));
    // A type or range failure keeps its own text ("Neispravan tip operanda za $"), as the line
    // interpreter writes it after the program's place.
    out += QStringLiteral("      try {\n");
    out += emitter.body;
    // The plain return serves programs that run off their end without RETURN.
    out += QStringLiteral("        return ZuvValue();\n"
                          "      } catch (const ZuvTypeFailure& e) {\n"
                          "        throw ZuvError(QString::fromUtf8(e.what()));\n"
                          "      } catch (const ZuvRangeFailure& e) {\n"
                          "        throw ZuvError(QString::fromUtf8(e.what()));\n"
                          "      }\n    });\n}\n");
    return out;
}

PdvWorkflowTranslation pdvTranslateWorkflows(const std::vector<PdvWorkflowProgram>& programs, int maxUnits)
{
    // The last unit must take whatever the earlier ones did not, so at least one has to be
    // allowed.
    if (maxUnits < 1)
        throw std::runtime_error("at least one unit");
    PdvWorkflowTranslation out;
    QString declarations;
    QString entries;
    QString unitText;
    PdvBlockRoutines blocks;
    int routines = 0;
    int unit = 0;
    // Closes the current unit. With no routine text it does nothing, so the final call adds no
    // unit when the last program has just closed one.
    auto finish = [&] {
        if (unitText.isEmpty())
            return;
        // Must run before the texts are joined, because it rewrites both in place. The accessors
        // then go first, as blocks and routines call them. The unnamed namespace lets different
        // units each have their own literal1.
        const QString literals = hoistLiterals({&blocks.text, &unitText});
        out.units.push_back(header() + QStringLiteral("namespace zuv::pdv_workflow {\n\nnamespace {\n\n") + literals + blocks.text
                            + QStringLiteral("} // namespace\n\n") + unitText + QStringLiteral("} // namespace zuv::pdv_workflow\n"));
        unitText.clear();
        blocks = PdvBlockRoutines();
        // The first unit keeps the default prefix; the second gets u1_, the third u2_.
        blocks.prefix = QStringLiteral("u%1_").arg(++unit);
        routines = 0;
    };
    for (const PdvWorkflowProgram& program : programs) {
        const QString function = functionName(program.key);
        // Taken before the translation adds to blocks. A program that brings three new code blocks
        // thus counts as four routines.
        const int before = blockCount(blocks);
        const QString routine = pdvTranslateWorkflow(program, function, blocks);
        unitText += routine + QLatin1Char('\n');
        routines += 1 + blockCount(blocks) - before;
        declarations += QStringLiteral("ZuvValue %1(PdvNativeContext& c, const ZuvList& a);\n").arg(function);
        entries += QStringLiteral("        {%1, &pdv_workflow::%2, QStringLiteral(\"%3\")},\n")
                       .arg(cppText(program.key), function, pdvFormDigest(program.received));
        // About 100 routines a unit, and no unit much over 150 KB of text: a long program's routine
        // is large, and units compiled side by side keep the build short.
        if ((routines >= 100 || unitText.size() + blocks.text.size() >= 150'000) && int(out.units.size()) + 1 < maxUnits)
            finish();
    }
    // Once maxUnits - 1 units are closed, the loop stops splitting, so this last unit may exceed
    // the size limits.
    finish();
    if (int(out.units.size()) > maxUnits)
        throw std::runtime_error("more units than the build lists");
    // Fills up to exactly maxUnits, so the number of units does not depend on how many programs
    // there are.
    while (int(out.units.size()) < maxUnits)
        out.units.push_back(header() + QStringLiteral("// No routines in this unit.\n"));
    // The declarations come before the table because its entries take the routines' addresses.
    out.table = header() + QStringLiteral("namespace zuv::pdv_workflow {\n\n") + declarations
              + QStringLiteral("\n} // namespace zuv::pdv_workflow\n\nnamespace zuv {\n\n"
                               "const std::vector<PdvWorkflowRoutine>& pdvWorkflowRoutines()\n{\n"
                               "    static const std::vector<PdvWorkflowRoutine> routines = {\n")
              + entries + QStringLiteral("    };\n    return routines;\n}\n\n} // namespace zuv\n");
    return out;
}

} // namespace zuv
