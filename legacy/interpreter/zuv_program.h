#pragma once

// The compiled form of a program, private to the interpreter: statements with their jump targets,
// parsed once per program text and runtime.

#include "legacy/interpreter/zuv_runtime.h"
#include "legacy/interpreter/zuv_syntax.h"

#include <optional>
#include <vector>

namespace zuv {

struct ZuvProgram;

enum class ZuvStmt : std::uint8_t {
    Variable, Stop, Return, Param, Local, Public, Default, Select, If, Else, EndIf, EndCase,
    While, EndDo, For, Next, DoCase, Case, Otherwise, Loop, Exit, Other, ElseIf,
    // An Other statement "NAME := value" once its tree is made: dispatched to the store at once.
    Assign
};

struct ZuvStatement
{
    // What the statement loop reads of every statement comes first, within one cache line or two.
    ZuvStmt kind = ZuvStmt::Other;
    // The expression statement is "a[i] := value" (see ZuvRuntime::assignElementInPlace).
    bool assignsElement = false;
    int line = 0;
    int pair = -1;      // IF -> ELSE or ENDIF, ELSE -> ENDIF, loops -> closer, closers -> opener
    int branchEnd = -1; // CASE, OTHERWISE -> ENDCASE; ELSEIF -> ENDIF
    int loop = -1;      // LOOP, EXIT -> the loop's opening line
    int forSlot = -1;   // FOR: its place among the program's FOR lines (their loop states)
    bool ignored = false;      // a lone ENDIF under lenientEndif
    bool assignsByName = false; // "NAME := ...": always an assignment, never a hooked command
    // Filled on first execution; a statement whose text fails keeps failing the same way.
    bool prepared = false;
    // The value is a + b, a - b or a * b of names and literals (see ZuvRuntime::assignArithmetic).
    bool assignsArithmetic = false;
    // An expression statement "NAME := expr" runs without building its result value.
    const ZuvNode* assignTarget = nullptr;
    const ZuvNode* assignValue = nullptr;
    ZuvNodePtr expr;
    std::uint64_t slotVersion = 0;
    void* slot = nullptr;
    QString rest;
    QString keyword;
    QString text;
    std::vector<int> branches; // DO CASE -> its CASE and OTHERWISE lines; IF -> its ELSEIF lines
    QString evalText;
    ZuvNodePtr expr2;
    ZuvNodePtr expr3;
    QString name;
    QStringList names;
    std::vector<std::pair<QString, ZuvNodePtr>> decls;
    std::vector<QString> declTexts;
    std::vector<ZuvContext::Place> places; // PARAM and LOCAL names in a procedure's kept frame
    // The compiled routines of the statement's expression texts (by their tree slot; null: not in
    // the map), found once for the map they were looked up in rather than at every execution.
    std::shared_ptr<const QHash<QString, ZuvCompiledHandler>> compiledIn;
    std::vector<std::pair<const ZuvNodePtr*, const ZuvCompiledHandler*>> compiled;
    // The map (compiledIn's) in which `expr`'s text was found to have no routine: under it the
    // statement runs its tree as it does without a map.
    const void* parsedUnder = nullptr;
    // `expr`'s routine in the map (compiledIn's) it was found in, run without the search above.
    const void* routineUnder = nullptr;
    const ZuvCompiledHandler* routine = nullptr;
};

struct ZuvProcedure
{
    QString name;
    QString params;
    int line = 0;
    qsizetype first = 0; // index into the program's lines of the first body line
    qsizetype end = 0;
    std::shared_ptr<ZuvProgram> body;
    ZuvFrameCache frames;
};

struct ZuvProgram
{
    QString text;
    QList<ZuvLine> lines;
    std::vector<ZuvStatement> statements;
    size_t declarationsEnd = 0; // the statements before it are PARAM and LOCAL lines
    size_t forCount = 0;        // FOR lines, each with a loop state while a run is inside it
    std::vector<ZuvProcedure> procedures;
    std::optional<QString> structureError;
};

// Keyword and rest of a statement line.
std::pair<QString, QString> zuvStatementParts(const QString& line);
// The kind of statement a keyword begins (Other for an expression statement); the translators of
// programs to native code read the lines by the same table.
ZuvStmt zuvStatementKind(const QString& keyword);

} // namespace zuv
