#pragma once

// The translation of legacy expression keys into C++ routines over PdvNativeContext (see
// pdv_translator.cpp). A library of its own so that tests read the key list as the tool does.

#include <QSet>
#include <QString>

#include <map>
#include <memory>
#include <vector>

namespace zuv {

struct PdvKey
{
    int number = 0;
    QString text;
};

// "number<TAB>key" per line, numbers 0, 1, 2 ... in order, keys unique and trimmed; anything
// else sets *error and gives what was read before it.
std::vector<PdvKey> pdvReadKeys(const QString& text, QString* error);

struct ZuvNode;

// Block routines of one unit, shared where their bodies are equal; `prefix` keeps their names
// apart from another collection's in the same unit.
struct PdvBlockRoutines
{
    std::map<QString, QString> byBody;
    QString text;
    QString prefix;
};

// How expressions are written where they are not keys (the workflow programs): the functions
// called at once through the context's `fast` (every other one through the runtime's call),
// and numeric literals through the context's cache under their own text.
struct PdvExpressionForm
{
    QSet<QString> synchronous;
    bool literalText = false;
    // A legacy object's LSTOP and its methods (SAY, DESTROY): the workflow's progress window.
    bool objects = false;
    // Element reads through the context's item (no place made), and a call's arguments that are
    // all variables and literals read in place inside its list: the workflow's routines.
    bool inPlace = false;
    // Comparisons (<, >, <=, >=, ==, !=) through the routines' pdvCompare, which compares two
    // numbers where it stands and leaves everything else to ZuvRuntime::binary.
    bool comparisons = false;
    // The functions called at once through the routines' pdvFast with a call site of the thread's
    // own, which calls a plain built-in where the runtime holds it; a lone variable argument is
    // passed where it is held.
    bool plainCalls = false;
    // The reads of a stretch that runs nothing else (no call, store or block) go through one view
    // of the current-row override and the selected record, taken at its first read.
    bool readsOnce = false;
    // Array literals built through the routines' PdvArrayMaker (the list's work out of line),
    // arithmetic through pdvArithmetic (two numbers worked out without the operator's dispatch),
    // and a function called at once with one variable argument given it where the variable holds
    // it (the handler only reads its arguments): the keys' routines.
    bool compact = false;
};

// The statements that compute the tree's value, appended to `body` at `indent` levels of four
// blanks, and the C++ expression of the value; the names of temporaries and sites numbered on
// from `counter`. Throws std::runtime_error for a form the routines do not translate.
QString pdvWriteExpression(const ZuvNode& tree, const PdvExpressionForm& form, PdvBlockRoutines& blocks, int& counter, int indent,
                           QString& body);

// The statements of the tree as a statement of its own, its value dropped (a plain ":=" to a
// variable stores through the context's set), appended to `body` as pdvWriteExpression appends.
void pdvWriteStatement(const ZuvNode& tree, const PdvExpressionForm& form, PdvBlockRoutines& blocks, int& counter, int indent,
                       QString& body);

// The text as a C++ QStringLiteral (ASCII as it is, the rest as \u escapes).
QString pdvCppText(const QString& text);

// The C++ text of one key's routine body (for tests and the tool). Throws std::runtime_error for
// a form the routines do not translate.
QString pdvTranslateKey(const QString& key);
// The body of a routine that runs the key as a statement whose value nothing reads: a plain ":="
// to a variable stores through the context's set, without the copy of the value given back.
// Empty when the key is no such store or holds a code block.
QString pdvTranslateStore(const QString& key);

// What the routines of one unit make once, at the unit's namespace scope: each site, parsed
// number, block parameter list and literal value a routine would keep in a static of its own (a
// guard checked at every use) becomes one constant shared by every routine of the unit.
class PdvUnitConstants
{
public:
    PdvUnitConstants();
    ~PdvUnitConstants();
    PdvUnitConstants(const PdvUnitConstants&) = delete;
    PdvUnitConstants& operator=(const PdvUnitConstants&) = delete;
    // The routine's text with its statics taken out and its uses renamed to the unit's constants.
    QString hoist(const QString& routine);
    // The constants' definitions, to stand before the unit's first routine.
    const QString& text() const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

struct PdvTranslation
{
    std::vector<QString> units; // pdv_expressions_NN.cpp
    QString table;              // pdv_expressions_table.cpp
    int routines = 0;           // distinct routines after sharing
    std::vector<int> routineOf; // per key, the number of its routine (rN)
};

// The keys spread over `units` files of routines, in key order. Throws std::runtime_error naming
// the first key that does not parse or uses a form the routines do not translate.
PdvTranslation pdvTranslate(const std::vector<PdvKey>& keys, int units);

} // namespace zuv
