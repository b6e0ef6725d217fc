/*
 * Compiles program lines in two passes. compileProgram first cuts the lines at each FUNCTION
 * header, so the lines before the first header form the main program and each procedure keeps only
 * an index range. The main lines then go through zuvStatementParts and zuvStatementKind to become
 * statements, and scanBlocks links them by their positions in the vector. Those positions are the
 * jump targets, so statements must not be inserted or reordered after the scan. Structure errors
 * are stored in the program, not thrown.
 */
#include "legacy/interpreter/zuv_program.h"

#include <QRegularExpression>

// A program text made into its statements: keywords and kinds, the blocks matched, the jump
// targets filled, the FUNCTION lines found.

namespace zuv {

namespace {

const QRegularExpression& reFunction()
{
    // "FUNCTION Sum(a, b)" captures "Sum" and "a, b"; without parentheses the second capture is
    // empty.
    static const QRegularExpression re(QStringLiteral("^FUNCTION\\s+(\\w+)(?:\\s*\\((.*?)\\))?\\s*$"),
                                       QRegularExpression::CaseInsensitiveOption);
    return re;
}

QString openerName(ZuvStmt kind)
{
    // Only the four kinds that scanBlocks puts on its stack have a name here.
    switch (kind) {
    case ZuvStmt::For: return QStringLiteral("FOR");
    case ZuvStmt::If: return QStringLiteral("IF");
    case ZuvStmt::While: return QStringLiteral("WHILE");
    case ZuvStmt::DoCase: return QStringLiteral("DO CASE");
    default: return {};
    }
}

// Block matching over the statements that run; fills the jump tables or returns the error.
std::optional<QString> scanBlocks(std::vector<ZuvStatement>& statements, bool lenientEndif)
{
    // Positions of the blocks still open, innermost last.
    std::vector<int> stack;
    for (size_t pos = 0; pos < statements.size(); ++pos) {
        ZuvStatement& s = statements[pos];
        const int p = static_cast<int>(pos);
        switch (s.kind) {
        case ZuvStmt::For:
        case ZuvStmt::If:
        case ZuvStmt::While:
        case ZuvStmt::DoCase:
            stack.push_back(p);
            break;
        case ZuvStmt::Case:
        case ZuvStmt::Otherwise:
            // Only the innermost open block counts: a CASE inside an IF still open within a DO
            // CASE is refused.
            if (stack.empty() || statements[static_cast<size_t>(stack.back())].kind != ZuvStmt::DoCase)
                return s.keyword + QStringLiteral(" bez DO CASE");
            statements[static_cast<size_t>(stack.back())].branches.push_back(p);
            break;
        case ZuvStmt::Else:
        case ZuvStmt::ElseIf: {
            // Both stand only between an IF and its ELSE.
            const QString error = s.kind == ZuvStmt::Else ? QStringLiteral("Neispravan ELSE") : QStringLiteral("Neispravan ELSEIF");
            if (stack.empty())
                return error;
            ZuvStatement& opener = statements[static_cast<size_t>(stack.back())];
            // An opener whose pair is already set has had its ELSE, so a second ELSE or a later
            // ELSEIF is refused.
            if (opener.kind != ZuvStmt::If || opener.pair >= 0)
                return error;
            if (s.kind == ZuvStmt::Else)
                opener.pair = p;
            else
                opener.branches.push_back(p);
            break;
        }
        case ZuvStmt::Loop:
        case ZuvStmt::Exit: {
            // Searches outwards past IF and DO CASE blocks, so an EXIT inside an IF inside a FOR
            // gets that FOR.
            for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                const ZuvStmt k = statements[static_cast<size_t>(*it)].kind;
                if (k == ZuvStmt::For || k == ZuvStmt::While) {
                    s.loop = *it;
                    break;
                }
            }
            if (s.loop < 0)
                return s.keyword + QStringLiteral(" van petlje");
            break;
        }
        case ZuvStmt::Next:
        case ZuvStmt::EndIf:
        case ZuvStmt::EndDo:
        case ZuvStmt::EndCase: {
            const ZuvStmt expected = s.kind == ZuvStmt::Next   ? ZuvStmt::For
                                   : s.kind == ZuvStmt::EndIf ? ZuvStmt::If
                                   : s.kind == ZuvStmt::EndDo ? ZuvStmt::While
                                                              : ZuvStmt::DoCase;
            // The leniency covers only an ENDIF with no block open at all; one that meets an open
            // FOR is still an error.
            if (s.kind == ZuvStmt::EndIf && lenientEndif && stack.empty()) {
                s.ignored = true;
                break;
            }
            // Blocks must close in reverse order of opening: a NEXT while an IF inside the FOR is
            // open is reported as having no FOR.
            if (stack.empty() || statements[static_cast<size_t>(stack.back())].kind != expected)
                return s.keyword + QStringLiteral(" bez ") + openerName(expected);
            const int openerPos = stack.back();
            stack.pop_back();
            ZuvStatement& opener = statements[static_cast<size_t>(openerPos)];
            // With IF at 0, ELSE at 2 and ENDIF at 4, IF pairs with 2, ELSE with 4 and ENDIF with
            // 0. Without the ELSE, IF pairs with 4 directly.
            if (opener.kind == ZuvStmt::If && opener.pair >= 0)
                statements[static_cast<size_t>(opener.pair)].pair = p; // ELSE -> ENDIF
            else
                opener.pair = p;
            s.pair = openerPos;
            if (opener.kind == ZuvStmt::DoCase || opener.kind == ZuvStmt::If) {
                // The end is known only now, so the branches collected on the way get it here:
                // CASE lines at 1 and 3 closed at 5 both receive 5.
                for (int branch : opener.branches)
                    statements[static_cast<size_t>(branch)].branchEnd = p;
            }
            break;
        }
        case ZuvStmt::Return:
            // A RETURN outside every block ends the program: the statements after it are dropped
            // unchecked, so an unclosed block there gives no error. A RETURN inside a block drops
            // nothing.
            if (stack.empty()) {
                statements.resize(pos + 1);
                return std::nullopt;
            }
            break;
        default:
            break;
        }
    }
    if (!stack.empty())
        return QStringLiteral("Nezatvoren ") + openerName(statements[static_cast<size_t>(stack.back())].kind);
    return std::nullopt;
}

// A keyword that is a plain name followed by ":=" (in the keyword or at the start of the rest)
// makes the line an assignment; no command is written that way.
bool assignsByName(const QString& keyword, const QString& rest)
{
    // "x := 5" arrives as "X" and ":= 5", but "x:=5" as "X:=5" with an empty rest, so both shapes
    // are tested. "X[1]" stops at the bracket and is not a plain name.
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

// Takes the half-open range from..to, where to must not be below from. Jump fields keep their -1
// until scanBlocks runs.
std::vector<ZuvStatement> makeStatements(const QList<ZuvLine>& lines, qsizetype from, qsizetype to)
{
    std::vector<ZuvStatement> statements;
    statements.reserve(static_cast<size_t>(to - from));
    for (qsizetype i = from; i < to; ++i) {
        ZuvStatement s;
        s.line = lines[i].line;
        s.text = lines[i].text;
        auto [keyword, rest] = zuvStatementParts(s.text);
        s.keyword = keyword;
        s.rest = rest;
        s.kind = zuvStatementKind(keyword);
        // A line whose first word is in the keyword table is never marked, even when ":=" follows
        // it.
        s.assignsByName = s.kind == ZuvStmt::Other && assignsByName(s.keyword, s.rest);
        statements.push_back(std::move(s));
    }
    return statements;
}

} // namespace

// The lookup is exact, so the keyword must come in upper case, as zuvStatementParts gives it. Its
// made-up keyword "EXPRESSION" is not in the table and therefore yields Other.
ZuvStmt zuvStatementKind(const QString& keyword)
{
    static const QHash<QString, ZuvStmt> kinds = {
        {QStringLiteral("VARIABLE"), ZuvStmt::Variable}, {QStringLiteral("VARIJABLE"), ZuvStmt::Variable},
        {QStringLiteral("STOP"), ZuvStmt::Stop},         {QStringLiteral("RETURN"), ZuvStmt::Return},
        {QStringLiteral("PARAM"), ZuvStmt::Param},       {QStringLiteral("PARAMETERS"), ZuvStmt::Param},
        {QStringLiteral("LOCAL"), ZuvStmt::Local},       {QStringLiteral("PRIVATE"), ZuvStmt::Local},
        {QStringLiteral("PUBLIC"), ZuvStmt::Public},     {QStringLiteral("DEFAULT"), ZuvStmt::Default},
        {QStringLiteral("SELECT"), ZuvStmt::Select},     {QStringLiteral("IF"), ZuvStmt::If},
        {QStringLiteral("ELSE"), ZuvStmt::Else},         {QStringLiteral("ENDIF"), ZuvStmt::EndIf},
        {QStringLiteral("ENDCASE"), ZuvStmt::EndCase},   {QStringLiteral("WHILE"), ZuvStmt::While},
        {QStringLiteral("ENDDO"), ZuvStmt::EndDo},       {QStringLiteral("FOR"), ZuvStmt::For},
        {QStringLiteral("NEXT"), ZuvStmt::Next},         {QStringLiteral("DO CASE"), ZuvStmt::DoCase},
        {QStringLiteral("CASE"), ZuvStmt::Case},         {QStringLiteral("OTHERWISE"), ZuvStmt::Otherwise},
        {QStringLiteral("LOOP"), ZuvStmt::Loop},         {QStringLiteral("EXIT"), ZuvStmt::Exit},
        {QStringLiteral("ELSEIF"), ZuvStmt::ElseIf},
    };
    return kinds.value(keyword, ZuvStmt::Other);
}

// Tries the special forms first and splits at the first whitespace only when none applies. The
// keyword comes back in upper case, so anything glued to it loses its case; the statement's text
// keeps the original.
std::pair<QString, QString> zuvStatementParts(const QString& line)
{
    static const QRegularExpression doCase(QStringLiteral("^DO\\s+CASE$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression doWhile(QStringLiteral("^DO\\s+WHILE\\b"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ifParen(QStringLiteral("^IF\\s*\\("), QRegularExpression::CaseInsensitiveOption);
    // The word boundary splits "CASE(x)" without a space, yet leaves a name such as "IFX" whole.
    static const QRegularExpression control(QStringLiteral("^(IF|ELSEIF|WHILE|CASE|RETURN)\\b(.*)$"),
                                            QRegularExpression::CaseInsensitiveOption
                                                | QRegularExpression::DotMatchesEverythingOption);
    // Each expression is asked only of a line that begins with one of its words, so a process
    // compiles only those its programs' lines can match (an assignment needs none of them).
    const auto begins = [](const QString& text, const char* word) {
        return text.startsWith(QLatin1String(word), Qt::CaseInsensitive);
    };
    const bool startsDo = begins(line, "DO");
    // Spacing and case are folded into the one spelling the keyword table holds.
    if (startsDo && doCase.match(line).hasMatch())
        return {QStringLiteral("DO CASE"), QString()};
    QString text = line;
    if (startsDo) {
        // "DO WHILE n < 3" becomes "WHILE n < 3", so both spellings take the same path below.
        const QRegularExpressionMatch w = doWhile.match(text);
        if (w.hasMatch())
            text = QStringLiteral("WHILE") + text.mid(w.capturedLength());
    }
    const bool startsIf = begins(text, "IF");
    if (startsIf && ifParen.match(text).hasMatch()) {
        try {
            ZuvNodePtr node = ZuvParser(text).parse();
            // "IF(a, b, c)" is a function call used as a statement, while "IF(a)" has one child
            // and stays a block opener. A tree that is not a call also stays an IF.
            if (node->kind == ZuvNodeKind::Call && node->children.size() != 1)
                return {QStringLiteral("EXPRESSION"), text};
        } catch (const ZuvError&) {
            // a line that does not parse as an expression is an IF statement
        }
    }
    if (startsIf || begins(text, "ELSEIF") || begins(text, "WHILE") || begins(text, "CASE") || begins(text, "RETURN")) {
        const QRegularExpressionMatch m = control.match(text);
        if (m.hasMatch())
            return {m.captured(1).toUpper(), m.captured(2).trimmed()};
    }
    qsizetype space = 0;
    while (space < text.size() && !text[space].isSpace())
        ++space;
    return {text.left(space).toUpper(), text.mid(space).trimmed()};
}

// Procedure bodies are not compiled here. With 10 lines and headers at 4 and 7, the main program
// is 0..4, the first body 5..7 and the second 8..10, ends excluded.
std::shared_ptr<ZuvProgram> ZuvRuntime::compileProgram(const QString& text, const QList<ZuvLine>& lines)
{
    auto program = std::make_shared<ZuvProgram>();
    program->text = text;
    program->lines = lines;
    qsizetype firstFunction = lines.size();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only a line that begins with the word can match: a program without functions never
        // compiles the expression (a process's start paid for it at its first line).
        if (!lines[i].text.startsWith(QLatin1String("FUNCTION"), Qt::CaseInsensitive))
            continue;
        const QRegularExpressionMatch m = reFunction().match(lines[i].text);
        if (!m.hasMatch())
            continue;
        // lines.size() stands for "no header yet", so only the first header sets it, and a program
        // without functions is compiled whole.
        if (firstFunction == lines.size())
            firstFunction = i;
        const QString name = m.captured(1).toUpper();
        // Names are compared in upper case. The first duplicate sets the error, but the procedure
        // is still added so that the ranges stay complete.
        for (const ZuvProcedure& existing : program->procedures) {
            if (existing.name == name && !program->structureError)
                program->structureError = QStringLiteral("Ponovljena FUNCTION ") + name;
        }
        // Each body provisionally runs to the last line; the next header cuts it short.
        if (!program->procedures.empty())
            program->procedures.back().end = i;
        ZuvProcedure procedure;
        procedure.name = name;
        procedure.params = m.captured(2).trimmed();
        procedure.line = lines[i].line;
        procedure.first = i + 1;
        procedure.end = lines.size();
        program->procedures.push_back(procedure);
    }
    program->statements = makeStatements(lines, 0, firstFunction);
    // Counts only the unbroken run at the top. The scan cannot cut into it, since it truncates
    // only after a RETURN, which ends the run.
    while (program->declarationsEnd < program->statements.size()
           && (program->statements[program->declarationsEnd].kind == ZuvStmt::Param
               || program->statements[program->declarationsEnd].kind == ZuvStmt::Local))
        ++program->declarationsEnd;
    // After a duplicate name the scan is skipped, so jump targets stay unset and nothing after a
    // RETURN is dropped; check structureError before using them.
    if (!program->structureError)
        program->structureError = scanBlocks(program->statements, lenientEndif);
    // A run keeps a loop state for each FOR line only, not for every line of a long program.
    for (ZuvStatement& s : program->statements) {
        // Numbered after the scan, so FOR lines dropped behind a final RETURN take no slot. Slots
        // run from 0 to forCount - 1.
        if (s.kind == ZuvStmt::For)
            s.forSlot = static_cast<int>(program->forCount++);
    }
    return program;
}

} // namespace zuv
