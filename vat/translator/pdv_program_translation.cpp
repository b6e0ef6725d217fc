#include "vat/translator/pdv_program_translation.h"
#include "vat/translator/pdv_translation.h"

#include "legacy/interpreter/zuv_cp852.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_program.h"
#include "legacy/interpreter/zuv_syntax.h"
#include "legacy/reports/zuv_io_syntax.h"
#include "vat/engine/pdv_sources.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QStringDecoder>

#include <memory>
#include <stdexcept>

namespace zuv {

namespace {

// The statement kinds of the line interpreter, by the keyword its statement cutter gives.
enum class Kind { Other, IoFn, IoDo, IoCommand, Stop, Return, Param, If, Else, EndIf, EndCase, While, EndDo, For, Next, DoCase, Case, Otherwise, Loop, Exit, Refused };

// The interpreter's own kind of the keyword. Declarations, work-area and store statements and
// ELSEIF: none of the VAT programs has them, so they are refused and a new form is seen at build
// time. STOP is the abort: the run ends with "Obrada je prekinuta".
Kind kindOf(const QString& keyword)
{
    switch (zuvStatementKind(keyword)) {
    case ZuvStmt::Return: return Kind::Return;
    case ZuvStmt::Param: return Kind::Param;
    case ZuvStmt::If: return Kind::If;
    case ZuvStmt::Else: return Kind::Else;
    case ZuvStmt::EndIf: return Kind::EndIf;
    case ZuvStmt::EndCase: return Kind::EndCase;
    case ZuvStmt::While: return Kind::While;
    case ZuvStmt::EndDo: return Kind::EndDo;
    case ZuvStmt::For: return Kind::For;
    case ZuvStmt::Next: return Kind::Next;
    case ZuvStmt::DoCase: return Kind::DoCase;
    case ZuvStmt::Case: return Kind::Case;
    case ZuvStmt::Otherwise: return Kind::Otherwise;
    case ZuvStmt::Loop: return Kind::Loop;
    case ZuvStmt::Exit: return Kind::Exit;
    case ZuvStmt::Stop: return Kind::Stop;
    case ZuvStmt::Variable:
    case ZuvStmt::Local:
    case ZuvStmt::Public:
    case ZuvStmt::Default:
    case ZuvStmt::Select:
    case ZuvStmt::ElseIf: return Kind::Refused;
    case ZuvStmt::Other:
    case ZuvStmt::Assign: return Kind::Other;
    }
    return Kind::Other;
}

struct Statement
{
    Kind kind = Kind::Other;
    ZuvIoTag ioTag = ZuvIoTag::Unknown; // of an IO program's statement
    int line = 0;
    QString keyword;
    QString rest;
    QString text;
};

struct Node;
using Block = std::vector<Node>;

struct Branch
{
    int line = 0;
    bool otherwise = false;
    QString condition;
    Block body;
};

struct Node
{
    Kind kind = Kind::Other;
    ZuvIoTag ioTag = ZuvIoTag::Unknown; // an IO program's command statement
    int line = 0;
    QString text;            // the expression: a statement's, a condition, RETURN's value
    QStringList names;       // PARAMETERS; FOR: variable, start, end, step
    Block body;              // IF's then, loops' bodies
    Block otherwise;         // IF's else
    int elseLine = 0;        // IF with ELSE
    int closeLine = 0;       // ENDIF, ENDDO, NEXT, ENDCASE
    std::vector<Branch> branches;
    int loopLabel = 0;       // loops: the label LOOP goes to, 0 when no LOOP does
};

[[noreturn]] void refuse(const QString& program, int line, const QString& what)
{
    throw std::runtime_error(QStringLiteral("%1:%2: %3").arg(program).arg(line).arg(what).toStdString());
}

// A keyword that is a plain name followed by ":=" makes the line an assignment (the interpreter's
// rule: such a line never goes to a statement hook).
bool assignsByName(const QString& keyword, const QString& rest)
{
    qsizetype i = 0;
    const qsizetype n = keyword.size();
    while (i < n && (keyword[i].isLetterOrNumber() || keyword[i] == u'_'))
        ++i;
    if (i == 0 || keyword[0].isDigit())
        return false;
    if (i == n)
        return rest.startsWith(QLatin1StringView(":="));
    return QStringView(keyword).sliced(i).startsWith(QLatin1StringView(":="));
}

class Parser
{
public:
    Parser(const QString& program, std::vector<Statement> statements, bool io)
        : m_program(program)
        , m_statements(std::move(statements))
        , m_io(io)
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
    // Statements until one of the closers (left unread) or the end.
    Block block(std::initializer_list<Kind> closers)
    {
        Block out;
        while (m_at < m_statements.size()) {
            const Statement& s = m_statements[m_at];
            for (Kind k : closers) {
                if (s.kind == k)
                    return out;
            }
            out.push_back(statement());
            // What follows a RETURN outside every structure is never compiled by the line
            // interpreter (the IO interpreter checks the whole text).
            if (!m_io && out.back().kind == Kind::Return && m_depth == 0) {
                m_at = m_statements.size();
                return out;
            }
        }
        if (closers.size() != 0)
            refuse(m_program, m_statements.empty() ? 0 : m_statements.back().line, QStringLiteral("nezatvorena struktura"));
        return out;
    }

    Node statement()
    {
        const Statement& s = m_statements[m_at++];
        Node n;
        n.kind = s.kind;
        n.line = s.line;
        switch (s.kind) {
        case Kind::Refused:
            refuse(m_program, s.line, QStringLiteral("naredba ") + s.keyword);
        case Kind::IoFn:
            for (const QString& piece : zuvSplit(s.rest, QLatin1Char(';')))
                if (!piece.trimmed().isEmpty())
                    n.names.append(piece);
            return n;
        case Kind::IoCommand:
            n.text = s.rest;
            n.ioTag = s.ioTag;
            return n;
        case Kind::IoDo: {
            n.text = s.rest;
            ++m_depth;
            ++m_loops;
            m_loopLabels.push_back(0);
            n.body = block({Kind::EndDo});
            n.closeLine = close(Kind::EndDo, s);
            m_loopLabels.pop_back();
            --m_loops;
            --m_depth;
            return n;
        }
        case Kind::Stop:
            // The line interpreter's STOP ends the run whatever follows it; the IO one may hold
            // a condition.
            n.text = m_io ? s.rest : QString();
            return n;
        case Kind::Other: {
            // The statement words the calculation's hooks take before an expression would run.
            static const QSet<QString> hooked = {QStringLiteral("REPORT"), QStringLiteral("PRINT"), QStringLiteral("?"),
                                                 QStringLiteral("??"), QStringLiteral("GRAPH"), QStringLiteral("FONT"),
                                                 QStringLiteral("NEWPAGE")};
            if (s.keyword.startsWith(QLatin1String("DBF_"), Qt::CaseInsensitive) || hooked.contains(s.keyword))
                refuse(m_program, s.line, QStringLiteral("naredba ") + s.keyword);
            static const QRegularExpression assignment(QStringLiteral("^(\\w+)\\s*=(?!=)"));
            const QRegularExpressionMatch m = assignment.match(s.text);
            static const QRegularExpression bareWord(QStringLiteral("^[A-Za-z_][A-Za-z0-9_]*$"));
            // A bare word with more after it is a command a statement hook may take.
            if (!assignsByName(s.keyword, s.rest) && !m.hasMatch() && bareWord.match(s.keyword).hasMatch() && !s.rest.isEmpty()
                && !QStringLiteral("([+-*/:=!<>$.").contains(s.rest.front()))
                refuse(m_program, s.line, QStringLiteral("naredba ") + s.keyword);
            n.text = m.hasMatch() ? m.captured(1) + QStringLiteral(" :=") + s.text.mid(m.capturedLength()) : s.text;
            return n;
        }
        case Kind::Return:
            n.text = s.rest;
            return n;
        case Kind::Exit:
        case Kind::Loop:
            if (m_loops == 0)
                refuse(m_program, s.line, s.keyword + QStringLiteral(" van petlje"));
            n.text = s.rest;
            if (s.kind == Kind::Loop)
                n.loopLabel = m_loopLabels.back() = m_loopLabels.back() ? m_loopLabels.back() : ++m_labels;
            return n;
        case Kind::EndIf:
            // A lone ENDIF outside every structure: the calculation's interpreter passes over it
            // (and counts it).
            if (m_depth == 0 && !m_io)
                return n;
            refuse(m_program, s.line, QStringLiteral("ENDIF bez IF"));
        case Kind::Param:
            for (const QString& piece : zuvSplit(s.rest))
                n.names.append(piece.toUpper());
            return n;
        case Kind::If: {
            n.text = s.rest;
            ++m_depth;
            n.body = block({Kind::Else, Kind::EndIf});
            if (m_at < m_statements.size() && m_statements[m_at].kind == Kind::Else) {
                n.elseLine = m_statements[m_at++].line;
                n.otherwise = block({Kind::EndIf});
            }
            n.closeLine = close(Kind::EndIf, s);
            --m_depth;
            return n;
        }
        case Kind::While:
        case Kind::For: {
            if (s.kind == Kind::For && m_io) {
                n.text = s.rest;
            } else if (s.kind == Kind::For) {
                static const QRegularExpression forRe(QStringLiteral("^(\\w+)\\s*:?=\\s*(.+?)\\s+TO\\s+(.+?)(?:\\s+STEP\\s+(.+))?$"),
                                                      QRegularExpression::CaseInsensitiveOption);
                const QRegularExpressionMatch m = forRe.match(s.rest);
                if (!m.hasMatch())
                    refuse(m_program, s.line, QStringLiteral("Neispravan FOR"));
                n.names = {m.captured(1).toUpper(), m.captured(2), m.captured(3), m.captured(4)};
            } else {
                n.text = s.rest;
            }
            ++m_depth;
            ++m_loops;
            m_loopLabels.push_back(0);
            n.body = block({s.kind == Kind::For ? Kind::Next : Kind::EndDo});
            n.closeLine = close(s.kind == Kind::For ? Kind::Next : Kind::EndDo, s);
            n.loopLabel = m_loopLabels.back();
            m_loopLabels.pop_back();
            --m_loops;
            --m_depth;
            return n;
        }
        case Kind::DoCase: {
            ++m_depth;
            if (m_at < m_statements.size() && m_statements[m_at].kind != Kind::Case && m_statements[m_at].kind != Kind::Otherwise
                && m_statements[m_at].kind != Kind::EndCase)
                refuse(m_program, m_statements[m_at].line, QStringLiteral("naredba pre prvog CASE"));
            while (m_at < m_statements.size()
                   && (m_statements[m_at].kind == Kind::Case || m_statements[m_at].kind == Kind::Otherwise)) {
                const Statement& b = m_statements[m_at++];
                Branch branch;
                branch.line = b.line;
                branch.otherwise = b.kind == Kind::Otherwise;
                branch.condition = b.rest;
                branch.body = block({Kind::Case, Kind::Otherwise, Kind::EndCase});
                n.branches.push_back(std::move(branch));
                if (n.branches.back().otherwise && m_at < m_statements.size() && m_statements[m_at].kind != Kind::EndCase)
                    refuse(m_program, m_statements[m_at].line, QStringLiteral("CASE posle OTHERWISE"));
            }
            n.closeLine = close(Kind::EndCase, s);
            --m_depth;
            return n;
        }
        case Kind::Else:
        case Kind::EndCase:
        case Kind::EndDo:
        case Kind::Next:
        case Kind::Case:
        case Kind::Otherwise:
            break;
        }
        refuse(m_program, s.line, s.keyword + QStringLiteral(" bez otvaranja"));
    }

    int close(Kind closer, const Statement& opener)
    {
        if (m_at >= m_statements.size() || m_statements[m_at].kind != closer)
            refuse(m_program, opener.line, QStringLiteral("nezatvoren ") + opener.keyword);
        return m_statements[m_at++].line;
    }

    QString m_program;
    std::vector<Statement> m_statements;
    bool m_io = false;
    size_t m_at = 0;
    int m_depth = 0;
    int m_loops = 0;
    int m_labels = 0;
    std::vector<int> m_loopLabels;
};

// A C++ string literal of the text, for QStringLiteral: ASCII as it is, the rest as \u escapes.
QString cppText(const QString& text)
{
    QString out = QStringLiteral("QStringLiteral(\"");
    for (QChar ch : text) {
        const char16_t u = ch.unicode();
        if (u == u'\\' || u == u'"') {
            out += QLatin1Char('\\');
            out += ch;
        } else if (u == u'?') {
            out += QStringLiteral("\\?");
        } else if (u < 0x20 || u == 0x7f) {
            out += QStringLiteral("\\%1").arg(u, 3, 8, QLatin1Char('0'));
        } else if (u < 0x80) {
            out += ch;
        } else {
            out += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
        }
    }
    out += QStringLiteral("\")");
    return out;
}

// The text for a line comment: one line, no escapes of its own.
QString commentText(QString text)
{
    for (QChar& ch : text) {
        if (ch.unicode() < 0x20 || ch == u'\\')
            ch = u' ';
    }
    return text;
}

bool terminates(const Node& n)
{
    return (n.kind == Kind::Return || n.kind == Kind::Exit || n.kind == Kind::Loop) && (n.kind == Kind::Return || n.text.trimmed().isEmpty());
}

// The code blocks of a program as routines of its own unit: every statement that makes a block
// runs a routine of the unit (not of the expression map), and that routine makes the block at the
// statement from one routine per distinct block body, numbered in the order the program first
// makes them.
class PdvProgramBlocks
{
public:
    explicit PdvProgramBlocks(PdvUnitConstants& constants)
        : m_constants(constants)
    {
    }
    // The statement routine of the key, the key's routine number `k` in the program.
    void statement(const QString& key, int k)
    {
        QString text = pdvTranslateKey(key);
        // The key's own block routines come first, each "ZuvValue blockN(ZuvRuntime&...)" up to a
        // closing brace at the line's start; the statement's body follows them.
        static const QRegularExpression routine(QStringLiteral("^ZuvValue (block\\d+)\\(ZuvRuntime&( rt)?\\)\\n\\{\\n(.*?)^\\}\\n\\n"),
                                                QRegularExpression::MultilineOption | QRegularExpression::DotMatchesEverythingOption);
        QHash<QString, QString> renamed;
        for (;;) {
            const QRegularExpressionMatch m = routine.match(text);
            if (!m.hasMatch() || m.capturedStart(0) != 0)
                break;
            QString body = m.captured(3);
            for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
                body.replace(QStringLiteral("&%1)").arg(it.key()), QStringLiteral("&%1)").arg(it.value()));
            auto found = m_byBody.constFind(body);
            if (found == m_byBody.constEnd()) {
                const QString name = QStringLiteral("pdvBlock%1").arg(m_byBody.size() + 1, 2, 10, QLatin1Char('0'));
                found = m_byBody.insert(body, name);
                m_text += QStringLiteral("ZuvValue %1(ZuvRuntime&%2)\n{\n%3}\n\n").arg(name, m.captured(2), m_constants.hoist(body));
            }
            renamed.insert(m.captured(1), found.value());
            text = text.mid(m.capturedLength(0));
        }
        // A routine left in a form not read above would be defined twice in the unit.
        if (text.startsWith(QLatin1String("ZuvValue ")) || text.contains(QLatin1String("\nZuvValue ")))
            throw std::runtime_error(("unread block routine in the translation of " + key).toStdString());
        for (auto it = renamed.cbegin(); it != renamed.cend(); ++it)
            text.replace(QStringLiteral("&%1)").arg(it.key()), QStringLiteral("&%1)").arg(it.value()));
        m_statements.insert(k);
        m_text += QStringLiteral("ZuvValue pdvStatement%1(ZuvRuntime& rt)\n{\n    [[maybe_unused]] PdvNativeContext& c = pdvContextOf(rt);\n%2}\n\n")
                      .arg(k)
                      .arg(m_constants.hoist(text));
    }
    bool local(int k) const { return m_statements.contains(k); }
    // The routines, blocks before the statements that make them.
    const QString& text() const { return m_text; }

private:
    PdvUnitConstants& m_constants;
    QHash<QString, QString> m_byBody;
    QSet<int> m_statements;
    QString m_text;
};

// The routine numbers of a program that calls none: one that outlives every emitter, as an emitter
// keeps a reference to the numbers it is given (a temporary would be gone after the constructor).
const QHash<QString, int>& noRoutineNumbers()
{
    static const QHash<QString, int> none;
    return none;
}

class Emitter
{
public:
    Emitter(const QString& program, const QSet<QString>& keys, bool io, const QHash<QString, int>& numbers = noRoutineNumbers())
        : m_program(program)
        , m_keys(keys)
        , m_numbers(numbers)
        , m_io(io)
    {
    }

    QString body;
    bool returns = false; // an IO RETURN jumps to the program's end
    QStringList routines; // the keys, by routine number
    QStringList stores;   // the keys run as stores, by store number
    QString storeText;    // their routines
    PdvUnitConstants constants; // what the unit's routines make once
    QList<int> called;    // the numbers of the expression routines called by name, in first use

    void block(const Block& statements)
    {
        for (const Node& n : statements)
            statement(n);
    }

private:
    void line(const QString& text) { body += QString(m_indent * 4, QLatin1Char(' ')) + text + QLatin1Char('\n'); }
    void mark(int n) { line((m_io ? QStringLiteral("PDV_IO_MARK(%1);") : QStringLiteral("PDV_MARK(%1);")).arg(n)); }
    // The value of the expression text through its compiled routine.
    QString value(const QString& text, int at)
    {
        const QString key = text.trimmed();
        // The IO program's texts that the calculation's form rewrote are no keys: they are
        // evaluated as the interpreter evaluates them.
        if (!m_keys.contains(key) && m_io && m_fallback)
            return QStringLiteral("p.e(%1)").arg(cppText(text));
        if (!m_keys.contains(key))
            refuse(m_program, at, QStringLiteral("izraz van liste kljuceva: ") + key);
        qsizetype k = routines.indexOf(key);
        if (k < 0) {
            k = routines.size();
            routines.append(key);
            if (m_blocks && key.contains(QLatin1String("{|")))
                m_blocks->statement(key, static_cast<int>(k));
        }
        return QStringLiteral("p.x(r.e%1)").arg(k);
    }
    // A CMD program's value after its statement's mark: the routine the expression units name
    // called directly, else as value() gives it.
    QString markedValue(const QString& text, int at)
    {
        if (const QString routine = named(text); !routine.isEmpty())
            return QStringLiteral("pdvValue<%1>(p)").arg(routine);
        return value(text, at);
    }
    // A statement's expression, its value dropped: a plain store to a variable runs a routine
    // of the program's unit that stores without giving the value back, counted as the key's is.
    QString store(const QString& text, int at)
    {
        const QString key = text.trimmed();
        if (!m_keys.contains(key))
            return value(text, at);
        qsizetype k = stores.indexOf(key);
        if (k < 0) {
            const QString body = pdvTranslateStore(key);
            if (body.isEmpty())
                return value(text, at);
            k = stores.size();
            stores.append(key);
            if (m_io) {
                storeText += QStringLiteral("ZuvValue pdvStore%1(ZuvRuntime& rt)\n{\n    [[maybe_unused]] PdvNativeContext& c = "
                                            "pdvContextOf(rt);\n%2}\n\n")
                                 .arg(k)
                                 .arg(constants.hoist(body));
            } else {
                // A CMD program's store is its statement: the mark and the checks first, then
                // the store itself, whose value given back is known to be nothing to drop.
                storeText += QStringLiteral("[[gnu::always_inline]] inline ZuvValue pdvStore%1([[maybe_unused]] ZuvRuntime& rt, "
                                            "[[maybe_unused]] PdvNativeContext& c)\n{\n%2}\n\n"
                                            "[[gnu::noinline]] void pdvStoreAt%1(PdvNativeCommand& p, int line)\n{\n"
                                            "    p.go(line);\n    pdvStore%1(p.runtime(), p.context());\n}\n\n")
                                 .arg(k)
                                 .arg(constants.hoist(body));
            }
        }
        return m_io ? QStringLiteral("p.x(r.st%1)").arg(k) : QStringLiteral("pdvStoreAt%1").arg(k);
    }
    // The routine of a key the expression units name (rN), declared for the program's unit.
    QString named(const QString& text)
    {
        const auto it = m_numbers.constFind(text.trimmed());
        if (m_io || it == m_numbers.constEnd())
            return {};
        if (!called.contains(it.value()))
            called.append(it.value());
        return QStringLiteral("&r%1").arg(it.value());
    }
    // A CMD program's statement at line `line`, its mark included: its own store, the routine
    // the expression units name called directly, else the command's shared helper calls the
    // routine it holds.
    QString markedStatement(const QString& text, int line)
    {
        const QString key = text.trimmed();
        const bool plainStore = stores.contains(key) || (m_keys.contains(key) && !pdvTranslateStore(key).isEmpty());
        if (const QString routine = plainStore ? QString() : named(key); !routine.isEmpty())
            return QStringLiteral("pdvRun<%1>(p, %2)").arg(routine).arg(line);
        const QString run = store(text, line);
        if (run.startsWith(u"pdvStoreAt"))
            return QStringLiteral("%1(p, %2)").arg(run).arg(line);
        return QStringLiteral("pdvRun(p, %1, %2)").arg(line).arg(run.mid(4).chopped(1));
    }
    // A CMD program's condition at line `line`, its mark included.
    QString markedTruth(const QString& text, int line)
    {
        if (const QString routine = named(text); !routine.isEmpty())
            return QStringLiteral("pdvTest<%1>(p, %2)").arg(routine).arg(line);
        return QStringLiteral("pdvTest(p, %1, %2)").arg(line).arg(value(text, line).mid(4).chopped(1));
    }
    // A condition whose line is noted already: an IO program's as written.
    QString truth(const QString& text, int at)
    {
        if (const QString routine = named(text); !routine.isEmpty())
            return QStringLiteral("pdvTest<%1>(p)").arg(routine);
        const QString run = value(text, at);
        return !m_io && run.startsWith(u"p.x(") ? QStringLiteral("p.t(") + run.mid(4) : QStringLiteral("pdvTruth(%1)").arg(run);
    }
    // A statement's condition after its mark: in a CMD program one call for both.
    QString truthMarked(const QString& text, int line)
    {
        if (m_io) {
            mark(line);
            return truth(text, line);
        }
        return markedTruth(text, line);
    }
    void open(const QString& text)
    {
        line(text);
        ++m_indent;
    }
    void close(const QString& text = QStringLiteral("}"))
    {
        --m_indent;
        line(text);
    }
    // A body, then the keyword line the interpreter executes when the body runs to its end.
    void branch(const Block& statements, int closingLine)
    {
        block(statements);
        if (statements.empty() || !terminates(statements.back()))
            mark(closingLine);
    }

    void statement(const Node& n)
    {
        switch (n.kind) {
        case Kind::Other:
            line(QStringLiteral("%1;").arg(markedStatement(n.text, n.line)));
            return;
        case Kind::EndIf: // a lone one
            mark(n.line);
            return;
        case Kind::IoDo:
            ioLoop(n, QStringLiteral("doBegin"));
            return;
        case Kind::IoCommand: {
            mark(n.line);
            switch (n.ioTag) {
            case ZuvIoTag::OpenBase:
                line(QStringLiteral("p.openBase(%1);").arg(value(n.text, n.line)));
                break;
            case ZuvIoTag::CloseBase:
                line(QStringLiteral("p.closeBase();"));
                break;
            case ZuvIoTag::AddRec:
            case ZuvIoTag::Repl:
                line(QStringLiteral("p.change(%1, %2);")
                         .arg(cppText(n.text), n.ioTag == ZuvIoTag::AddRec ? QStringLiteral("true") : QStringLiteral("false")));
                break;
            case ZuvIoTag::Index:
                line(QStringLiteral("p.index(%1);").arg(cppText(n.text)));
                break;
            case ZuvIoTag::DbfName:
                line(QStringLiteral("p.dbfName(%1);").arg(cppText(n.text)));
                break;
            case ZuvIoTag::Print:
                line(QStringLiteral("p.print(%1);").arg(value(n.text, n.line)));
                break;
            case ZuvIoTag::Eject:
                line(QStringLiteral("p.eject(%1);").arg(cppText(n.text)));
                break;
            default: // PRINT_YX, IZV_END: the host's statements
                line(QStringLiteral("p.hostCommand(%1);").arg(cppText(n.text)));
                break;
            }
            return;
        }
        case Kind::IoFn:
            mark(n.line);
            if (m_variant0.contains(n.line)) {
                // The line that differs between the variants: variant ":0"'s value first.
                open(QStringLiteral("if (variant == 0) {"));
                for (const QString& piece : zuvSplit(m_variant0.value(n.line), QLatin1Char(';')))
                    if (!piece.trimmed().isEmpty())
                        line(QStringLiteral("%1;").arg(store(piece, n.line)));
                close(QStringLiteral("} else {"));
                ++m_indent;
            }
            for (const QString& piece : n.names)
                line(QStringLiteral("%1;").arg(store(piece, n.line)));
            if (m_variant0.contains(n.line))
                close();
            return;
        case Kind::Stop:
            if (n.text.trimmed().isEmpty()) {
                mark(n.line);
                line(QStringLiteral("throw ZuvCancelled();"));
            } else {
                line(QStringLiteral("if (%1)").arg(truthMarked(n.text, n.line)));
                line(QStringLiteral("    throw ZuvCancelled();"));
            }
            return;
        case Kind::Param: {
            mark(n.line);
            QStringList names;
            for (const QString& name : n.names)
                names << cppText(name);
            // The program's leading PARAMETERS take its frame of the previous call again, so the
            // variables it found then are not looked up anew.
            if (&n == m_leadingParameters)
                line(QStringLiteral("c.declareParameters({%1}, a);").arg(names.join(QStringLiteral(", "))));
            else
                line(QStringLiteral("p.parameters(a, {%1});").arg(names.join(QStringLiteral(", "))));
            return;
        }
        case Kind::Return:
            mark(n.line);
            if (m_io) {
                // The program's result; its tables are closed after the statements.
                line(n.text.trimmed().isEmpty() ? QStringLiteral("result = ZuvValue();") : QStringLiteral("result = %1;").arg(value(n.text, n.line)));
                line(QStringLiteral("goto finished;"));
                returns = true;
                return;
            }
            line(n.text.isEmpty() ? QStringLiteral("return ZuvValue();") : QStringLiteral("return %1;").arg(markedValue(n.text, n.line)));
            return;
        case Kind::Exit:
        case Kind::Loop: {
            if (m_io || n.text.isEmpty())
                mark(n.line);
            if (m_io) {
                // The IO interpreter moves the loop on at LOOP itself, without its closer.
                const QString jump = n.kind == Kind::Exit ? QStringLiteral("p.exitLoop();\nbreak;") : QStringLiteral("if (p.again())\n    continue;\nbreak;");
                const bool conditional = !n.text.trimmed().isEmpty();
                // A condition that is a key runs its routine, as the interpreter's look-up of the
                // text would (a block in it then made at the statement); any other is evaluated
                // as the interpreter evaluates it.
                if (conditional && m_keys.contains(n.text.trimmed()))
                    open(QStringLiteral("if (%1) {").arg(truth(n.text, n.line)));
                else if (conditional)
                    open(QStringLiteral("if (p.optional(%1)) {").arg(cppText(n.text)));
                for (const QString& part : jump.split(u'\n'))
                    line(part);
                if (conditional)
                    close();
                return;
            }
            const QString jump = n.kind == Kind::Exit ? QStringLiteral("break;") : QStringLiteral("goto loop%1;").arg(n.loopLabel);
            if (n.text.isEmpty()) {
                line(jump);
            } else {
                open(QStringLiteral("if (%1) {").arg(markedTruth(n.text, n.line)));
                line(jump);
                close();
            }
            return;
        }
        case Kind::If:
            open(QStringLiteral("if (%1) {").arg(truthMarked(n.text, n.line)));
            branch(n.body, n.elseLine ? n.elseLine : n.closeLine);
            if (n.elseLine) {
                close(QStringLiteral("} else {"));
                ++m_indent;
                branch(n.otherwise, n.closeLine);
            }
            close();
            return;
        case Kind::DoCase: {
            mark(n.line);
            int nested = 0;
            for (size_t i = 0; i < n.branches.size(); ++i) {
                const Branch& b = n.branches[i];
                const int closing = i + 1 < n.branches.size() ? n.branches[i + 1].line : n.closeLine;
                if (b.otherwise) {
                    branch(b.body, closing);
                    continue;
                }
                // Each condition is evaluated with its CASE line in the frame and its failure
                // located at DO CASE, as the interpreter does.
                line(QStringLiteral("c.runtime.callStack.back().line = %1;").arg(b.line));
                open(QStringLiteral("if (%1) {").arg(truth(b.condition, n.line)));
                branch(b.body, closing);
                if (i + 1 < n.branches.size()) {
                    close(QStringLiteral("} else {"));
                    ++m_indent;
                    ++nested;
                } else {
                    close();
                }
            }
            for (int j = 0; j < nested; ++j)
                close();
            return;
        }
        case Kind::While:
            open(QStringLiteral("for (;;) {"));
            line(QStringLiteral("if (!%1)").arg(truthMarked(n.text, n.line)));
            line(QStringLiteral("    break;"));
            loopBody(n);
            close();
            return;
        case Kind::For: {
            if (m_io) {
                ioLoop(n, QStringLiteral("forBegin"));
                return;
            }
            mark(n.line);
            open(QStringLiteral("{"));
            line(QStringLiteral("const ZuvNumber from = pdvForNumber(%1);").arg(markedValue(n.names[1], n.line)));
            line(QStringLiteral("const ZuvNumber to = pdvForNumber(%1);").arg(markedValue(n.names[2], n.line)));
            if (n.names[3].isEmpty()) {
                line(QStringLiteral("const ZuvNumber step = ZuvNumber::fromInt(1);"));
            } else {
                line(QStringLiteral("const ZuvNumber step = pdvForNumber(%1);").arg(markedValue(n.names[3], n.line)));
                line(QStringLiteral("pdvForStep(step);"));
            }
            // The counter's site: its store and every NEXT take the slots the site keeps.
            line(QStringLiteral("static const PdvSite& counter = pdvSite(%1);").arg(cppText(n.names[0])));
            line(QStringLiteral("PdvForCounter place(c, counter, from);"));
            open(QStringLiteral("if (pdvForRuns(from, to, step)) {"));
            open(QStringLiteral("for (;;) {"));
            loopBody(n);
            line(QStringLiteral("if (!pdvForNext(place, to, step))"));
            line(QStringLiteral("    break;"));
            close();
            close();
            close();
            return;
        }
        case Kind::Else:
        case Kind::EndCase:
        case Kind::EndDo:
        case Kind::Next:
        case Kind::Case:
        case Kind::Otherwise:
        case Kind::Refused:
            break;
        }
        refuse(m_program, n.line, QStringLiteral("neočekivana naredba"));
    }

    // An IO loop: its start decides the first pass, its closer each further one.
    void ioLoop(const Node& n, const QString& begin)
    {
        mark(n.line);
        open(QStringLiteral("if (p.%1(%2)) {").arg(begin, value(n.text, n.line)));
        open(QStringLiteral("for (;;) {"));
        open(QStringLiteral("{"));
        block(n.body);
        close();
        mark(n.closeLine);
        line(QStringLiteral("if (!p.again())"));
        line(QStringLiteral("    break;"));
        close();
        close();
    }

    // A loop's body in its own scope (so LOOP's jump skips no declaration), then its closer.
    void loopBody(const Node& n)
    {
        open(QStringLiteral("{"));
        block(n.body);
        close();
        if (n.loopLabel)
            line(QStringLiteral("loop%1:").arg(n.loopLabel));
        mark(n.closeLine);
    }

    QString m_program;
    const QSet<QString>& m_keys;
    const QHash<QString, int>& m_numbers; // a key's routine number in the expression units
    bool m_io = false;
    int m_indent = 2;

public:
    bool m_fallback = false;
    const Node* m_leadingParameters = nullptr; // a CMD program's first statement when it is PARAMETERS
    // Where the statements holding code blocks get their routines made in the program's own unit.
    PdvProgramBlocks* m_blocks = nullptr;
    QHash<int, QString> m_variant0; // IO lines whose value variant ":0" has otherwise
};

std::vector<Statement> statementsOf(const QString& text)
{
    std::vector<Statement> out;
    for (const ZuvLine& l : zuvLines(text)) {
        Statement s;
        s.line = l.line;
        s.text = l.text;
        auto [keyword, rest] = zuvStatementParts(s.text);
        s.keyword = keyword;
        s.rest = rest;
        s.kind = kindOf(keyword);
        out.push_back(std::move(s));
    }
    return out;
}

// The translator's kind of an IO statement. STATUS, MONITOR, CALL_IZV, ZAP, ORDER and IZV_START:
// neither IO program has them, so they are refused and a new form is seen at build time.
Kind ioKindOf(ZuvIoTag tag)
{
    switch (tag) {
    case ZuvIoTag::Fn: return Kind::IoFn;
    case ZuvIoTag::If: return Kind::If;
    case ZuvIoTag::Else: return Kind::Else;
    case ZuvIoTag::EndIf: return Kind::EndIf;
    case ZuvIoTag::Return: return Kind::Return;
    case ZuvIoTag::Stop: return Kind::Stop;
    case ZuvIoTag::For: return Kind::For;
    case ZuvIoTag::Next: return Kind::Next;
    case ZuvIoTag::Do: return Kind::IoDo;
    case ZuvIoTag::EndDo: return Kind::EndDo;
    case ZuvIoTag::Loop: return Kind::Loop;
    case ZuvIoTag::Exit: return Kind::Exit;
    case ZuvIoTag::OpenBase:
    case ZuvIoTag::CloseBase:
    case ZuvIoTag::AddRec:
    case ZuvIoTag::Repl:
    case ZuvIoTag::Index:
    case ZuvIoTag::DbfName:
    case ZuvIoTag::Print:
    case ZuvIoTag::Eject:
    case ZuvIoTag::PrintYx:
    case ZuvIoTag::IzvEnd: return Kind::IoCommand;
    case ZuvIoTag::Status:
    case ZuvIoTag::Monitor:
    case ZuvIoTag::CallIzv:
    case ZuvIoTag::Zap:
    case ZuvIoTag::Order:
    case ZuvIoTag::IzvStart:
    case ZuvIoTag::Unknown: return Kind::Refused;
    }
    return Kind::Refused;
}

// The statements of an IO program as the IO interpreter reads them, by its own reader and table.
std::vector<Statement> ioStatementsOf(const QString& program, const QString& text)
{
    std::vector<ZuvIoStatement> read;
    try {
        read = zuvIoStatements(text);
    } catch (const ZuvError& e) {
        refuse(program, 0, e.message());
    }
    std::vector<Statement> out;
    out.reserve(read.size());
    for (ZuvIoStatement& from : read) {
        Statement s;
        s.keyword = std::move(from.tag);
        s.ioTag = zuvIoTag(s.keyword);
        s.kind = ioKindOf(s.ioTag);
        s.line = from.line;
        s.rest = std::move(from.value);
        out.push_back(std::move(s));
    }
    return out;
}

QString header()
{
    return QStringLiteral(
        "// Written by zuv_pdv_translator from the programs in vat/legacy: edit the programs or the\n"
        "// translator, never this file.\n\n"
        "#include \"vat/generated/pdv_native_programs.h\"\n\n");
}

QString functionName(const QString& program)
{
    QString name = QStringLiteral("command_");
    for (QChar c : program)
        name += c.isLetterOrNumber() ? c.toLower() : QLatin1Char('_');
    return name;
}

} // namespace

QString pdvReceivedForm(const QByteArray& bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = decode852(bytes);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

QString pdvFormDigest(const QString& text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex());
}

namespace {

// The text as the calculation's program reader hands it to the interpreter.
QString preparedText(const PdvProgramFile& program, bool presetOptions = true)
{
    try {
        return PdvProgramSources(nullptr, presetOptions).prepare(program.name, program.received);
    } catch (const ZuvError& e) {
        refuse(program.name, 0, e.message());
    }
}

// The struct of the routine's expression routines, found once per process; those of the
// statements that make code blocks are the unit's own.
QString routinesOf(const PdvProgramFile& program, const QString& function, const QStringList& keys,
                   const PdvUnitConstants& constants, const PdvProgramBlocks* blocks = nullptr, const QStringList& stores = {},
                   const QString& storeText = {})
{
    QString routines;
    for (qsizetype k = 0; k < stores.size(); ++k)
        routines += QStringLiteral("    const ZuvCompiledRoutine st%1 = &pdvStore%1; // %2\n").arg(k).arg(commentText(stores[k]));
    for (qsizetype k = 0; k < keys.size(); ++k) {
        if (blocks && blocks->local(static_cast<int>(k)))
            routines += QStringLiteral("    const ZuvCompiledRoutine e%1 = &pdvStatement%1; // %2\n").arg(k).arg(commentText(keys[k]));
        else
            routines += QStringLiteral("    const ZuvCompiledRoutine e%1 = pdvKeyRoutine(%2);\n").arg(k).arg(cppText(keys[k]));
    }
    QString out;
    if (!constants.text().isEmpty())
        out = QStringLiteral("namespace {\n\n") + constants.text() + QStringLiteral("\n} // namespace\n\n");
    if (blocks && !blocks->text().isEmpty())
        out += QStringLiteral("namespace {\n\n") + blocks->text() + QStringLiteral("} // namespace\n\n");
    if (!storeText.isEmpty())
        out += QStringLiteral("namespace {\n\n") + storeText + QStringLiteral("} // namespace\n\n");
    return out + QStringLiteral("// The expression routines of %1, found once per process.\nstruct %2Routines\n{\n%3};\n\n")
                     .arg(program.name, function, routines);
}

} // namespace

QString pdvTranslateCommand(const PdvProgramFile& program, const QString& function, const QSet<QString>& keys,
                            const QHash<QString, int>& numbers)
{
    const QString prepared = preparedText(program);
    static const QRegularExpression procedure(QStringLiteral("^FUNCTION\\s+(\\w+)"), QRegularExpression::CaseInsensitiveOption);
    const std::vector<Statement> statements = statementsOf(prepared);
    for (const Statement& s : statements) {
        if (procedure.match(s.text).hasMatch())
            refuse(program.name, s.line, QStringLiteral("FUNCTION u programu"));
    }
    const Block tree = Parser(program.name, statements, false).program();
    Emitter emitter(program.name, keys, false, numbers);
    if (!tree.empty() && tree.front().kind == Kind::Param)
        emitter.m_leadingParameters = &tree.front();
    emitter.block(tree);
    // The routines of the expression units its statements call by name.
    QString out;
    for (const int number : std::as_const(emitter.called))
        out += QStringLiteral("ZuvValue r%1(ZuvRuntime& rt);\n").arg(number);
    if (!out.isEmpty())
        out += QLatin1Char('\n');
    out += routinesOf(program, function, emitter.routines, emitter.constants, nullptr, {}, emitter.storeText);
    out += QStringLiteral("ZuvValue %1(PdvNativeContext& c, [[maybe_unused]] const ZuvList& a)\n{\n").arg(function);
    out += QStringLiteral("    [[maybe_unused]] static const %1Routines r;\n").arg(function);
    out += QStringLiteral("    PdvNativeCommand p(c, %1);\n").arg(cppText(program.name));
    out += QStringLiteral("    try {\n");
    out += emitter.body;
    out += QStringLiteral("    } catch (...) {\n        p.fail();\n    }\n    return ZuvValue();\n}\n");
    return out;
}

QString pdvTranslateIo(const PdvProgramFile& program, const QString& function, const QSet<QString>& keys)
{
    // Variant ":1" is the text as the calculation prepares it (its options preset); variant ":0"
    // the same statements with the options asked, which differ in the values of a few FN lines.
    const std::vector<Statement> statements = ioStatementsOf(program.name, preparedText(program, true));
    const std::vector<Statement> asked = ioStatementsOf(program.name, preparedText(program, false));
    QHash<int, QString> variant0;
    if (asked.size() != statements.size())
        refuse(program.name, 0, QStringLiteral("varijante se razlikuju u naredbama"));
    for (size_t i = 0; i < statements.size(); ++i) {
        if (asked[i].line != statements[i].line || asked[i].keyword != statements[i].keyword
            || (asked[i].rest != statements[i].rest && statements[i].kind != Kind::IoFn))
            refuse(program.name, statements[i].line, QStringLiteral("varijante se razlikuju u naredbi"));
        if (asked[i].rest != statements[i].rest)
            variant0.insert(statements[i].line, asked[i].rest);
    }
    const Block tree = Parser(program.name, statements, true).program();
    Emitter emitter(program.name, keys, true);
    emitter.m_fallback = program.name == u"PDV_OBR.IO";
    PdvProgramBlocks blocks(emitter.constants);
    if (emitter.m_fallback)
        emitter.m_blocks = &blocks;
    emitter.m_variant0 = variant0;
    emitter.block(tree);
    QString out = routinesOf(program, function, emitter.routines, emitter.constants, &blocks, emitter.stores, emitter.storeText);
    out += QStringLiteral("ZuvValue %1(PdvNativeContext& c, PdvNativeIo& io, [[maybe_unused]] int variant)\n{\n").arg(function);
    out += QStringLiteral("    static const %1Routines r;\n").arg(function);
    out += QStringLiteral("    PdvNativeIoCall p(c, io);\n");
    out += QStringLiteral("    ZuvValue result(true);\n    int at = 0;\n    try {\n");
    out += emitter.body;
    out += QStringLiteral("    } catch (...) {\n        p.fail(at);\n    }\n");
    if (emitter.returns)
        out += QStringLiteral("finished:\n");
    out += QStringLiteral("    return p.finish(std::move(result));\n}\n");
    for (const char* variant : {"0", "1"})
        out += QStringLiteral("\nZuvValue %1_%2(PdvNativeContext& c, PdvNativeIo& io)\n{\n    return %1(c, io, %2);\n}\n")
                   .arg(function, QLatin1String(variant));
    return out;
}

PdvProgramTranslation pdvTranslatePrograms(const std::vector<PdvProgramFile>& programs, const QSet<QString>& keys,
                                           const QHash<QString, int>& numbers)
{
    PdvProgramTranslation out;
    QString declarations;
    QString inserts;
    QString digests;
    QString ioInserts;
    for (const PdvProgramFile& program : programs) {
        const QString function = functionName(program.name);
        if (program.name.endsWith(QLatin1String(".IO"))) {
            out.units.push_back(header() + QStringLiteral("// The statement mark of an IO program: cancellation, the line and the statement counted\n"
                                                          "// against the call's budget, then the yield test.\n"
                                                          "#define PDV_IO_MARK(n) \\\n"
                                                          "    do { \\\n        at = 0; \\\n        c.runtime.throwIfCancelled(); \\\n"
                                                          "        at = (n); \\\n        p.count(); \\\n        if (c.yieldNow()) \\\n            c.yieldFrame(); \\\n"
                                                          "    } while (false)\n\nnamespace zuv::pdv_generated {\n\n")
                                + pdvTranslateIo(program, function, keys) + QStringLiteral("\n} // namespace zuv::pdv_generated\n"));
            // Both variants of the program from its one text.
            for (const char* variant : {"0", "1"}) {
                declarations += QStringLiteral("ZuvValue %1_%2(PdvNativeContext& c, PdvNativeIo& io);\n").arg(function, QLatin1String(variant));
                ioInserts += QStringLiteral("    programs.insert(%1, &pdv_generated::%2_%3);\n")
                                 .arg(cppText(program.name + QLatin1Char(':') + QLatin1String(variant)), function, QLatin1String(variant));
            }
            digests += QStringLiteral("    digests.insert(%1, QStringLiteral(\"%2\"));\n").arg(cppText(program.name), pdvFormDigest(program.received));
            continue;
        }
        // The statement mark: the step, cancellation and the line (a failure of the mark itself is
        // not this program's to locate), then the yield test, all in the command's one copy.
        out.units.push_back(header() + QStringLiteral("#define PDV_MARK(n) p.mark(n)\n\n"
                                                      "namespace zuv::pdv_generated {\n\n")
                            + pdvTranslateCommand(program, function, keys, numbers) + QStringLiteral("\n} // namespace zuv::pdv_generated\n"));
        declarations += QStringLiteral("ZuvValue %1(PdvNativeContext& c, const ZuvList& a);\n").arg(function);
        inserts += QStringLiteral("    commands.insert(%1, &pdv_generated::%2);\n").arg(cppText(program.name), function);
        digests += QStringLiteral("    digests.insert(%1, QStringLiteral(\"%2\"));\n").arg(cppText(program.name), pdvFormDigest(program.received));
    }
    out.table = header() + QStringLiteral("namespace zuv::pdv_generated {\n\n") + declarations
              + QStringLiteral("\n} // namespace zuv::pdv_generated\n\nnamespace zuv {\n\n"
                               "QHash<QString, PdvNativeTables::Command> pdvNativeCommands()\n{\n"
                               "    QHash<QString, PdvNativeTables::Command> commands;\n")
              + inserts
              + QStringLiteral("    return commands;\n}\n\nQHash<QString, PdvNativeTables::IoProgram> pdvNativeIo()\n{\n"
                               "    QHash<QString, PdvNativeTables::IoProgram> programs;\n")
              + ioInserts
              + QStringLiteral("    return programs;\n}\n\nQHash<QString, QString> pdvNativeDigests()\n{\n    QHash<QString, QString> digests;\n")
              + digests + QStringLiteral("    return digests;\n}\n\n} // namespace zuv\n");
    return out;
}

} // namespace zuv
