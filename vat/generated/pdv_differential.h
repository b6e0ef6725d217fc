#pragma once

// The differential harness of the compiled VAT expressions: a legacy expression evaluated by a
// fresh runtime twice, once parsed by the interpreter and once through the compiled-expression
// map, and everything the two runs leave compared: the value (with a number's scale), the
// variables, the calls of functions with their arguments, and the error text. Tests of the
// generated code (the map here, compiled programs later) state their cases with it.
//
//   PdvKeyCase c;
//   c.text = u"_aZbir_PDV [n8e2,2] += Abs(i)"_s;
//   c.variables = {{u"N8E2"_s, 0}, {u"I"_s, -5}, {u"_AZBIR_PDV"_s, pdvCaseArray({...})}};
//   PdvKeyComparison r = pdvCompareKeyCase(c);
//   EXPECT_EQ(r.difference, QString()) << r.report();
//
// Functions the runtime's libraries do not have are answered by a recording table: each call is
// logged and answered by the case's answer for that name, else nothing.

#include "vat/engine/pdv_calculation.h"
#include "vat/engine/pdv_native_expressions.h"

#include <QSet>
#include <QStringList>

#include <functional>
#include <vector>

namespace zuv {

struct PdvKeyCase
{
    QString text;
    // Public variables before the run (upper-case names); arrays are copied for each run.
    std::vector<std::pair<QString, ZuvValue>> variables;
    // Rows of a work area "T", selected at its first row, when not empty.
    std::vector<ZuvRecord> rows;
    // Answers of the recording functions by upper-case name (a function of the runtime's
    // libraries is replaced by its answer too when listed here).
    QHash<QString, ZuvValue> answers;
    // Called on the runtime before the run: further functions or settings.
    std::function<void(ZuvRuntime&)> prepare;
};

// What one run left.
struct PdvKeyOutcome
{
    QString value;          // type letter and text, numbers with their scale, arrays element by element
    QString error;          // the failure's text, empty when none
    QStringList variables;  // every public variable after the run, "NAME=value", by name
    QStringList calls;      // "NAME(arg, ...)" in call order
    std::int64_t compiledHits = 0;
};

struct PdvKeyComparison
{
    PdvKeyOutcome interpreted;
    PdvKeyOutcome compiled;
    // The first difference beyond the allowed ones, empty when the two runs agree.
    QString difference;
    QString report() const;
};

// Runs the case on one side: compiled with the map installed (`map`, the generated one when null).
PdvKeyOutcome pdvRunKeyCase(const PdvKeyCase& c, bool compiled,
                            std::shared_ptr<const PdvExpressionMap> map = {});

// Runs both sides and compares them. Allowed differences: the expression count, the scale of a
// number literal that the key writes with trailing zeros ("0.50"), a failure whose other
// subscripts the compiled side evaluated first, and the "Sintaksa:" line the interpreter adds to
// a synchronous function's argument error.
PdvKeyComparison pdvCompareKeyCase(const PdvKeyCase& c, std::shared_ptr<const PdvExpressionMap> map = {});

// The value as the outcome writes it.
QString pdvCaseText(const ZuvValue& value);

// A legacy array of the values (nested lists for rows).
ZuvValue pdvCaseArray(const ZuvList& items);

// A case for any key: its unknown names defined one by one, by their legacy prefix (a..: an
// array, c..: a text, l..: a logical, others a number), until the interpreted run no longer
// stops at an unknown name.
PdvKeyCase pdvAutomaticCase(const QString& key);

// What a whole calculation left: the result table's rows, the diagnostics without their
// timings and counts, the companion files (the result INI) and the ledger's marks.
struct PdvCalculationOutcome
{
    QString failure;
    QStringList rows;        // every field of every row, in the table's order
    QStringList diagnostics;
    QStringList companions;  // "NAME:" and the text
    QStringList ledger;      // IOS_DUG, POPDV_STAV, OSN_POR, OSN_PORP and SEF of every ledger row
    std::int64_t compiledHits = 0;
};

struct PdvCalculationComparison
{
    PdvCalculationOutcome interpreted;
    PdvCalculationOutcome compiled;
    QString difference;
};

// The rows of book `tip` ("**" the POPDV totals), each as its "NAME=value" fields.
QStringList pdvBookRows(const PdvCalculationOutcome& outcome, const QString& tip);

// Runs the calculation that `input` makes (a new input for every call: the ledger rows change in
// place), with every expression parsed or with the generated map.
PdvCalculationOutcome pdvRunCalculationCase(const std::function<PdvCalculationInput()>& input, bool compiled);
PdvCalculationComparison pdvCompareCalculations(const std::function<PdvCalculationInput()>& input);

// The same calculation with the generated CMD programs native (where their sources are the ones
// they were generated from) against all of it interpreted, both with the compiled map: besides
// the calculation's outcome, the statements and expressions counted, each program's calls,
// statements and expressions, and how many native calls ran.
struct PdvNativeOutcome
{
    PdvCalculationOutcome calculation;
    std::int64_t steps = 0;
    std::int64_t expressions = 0;
    QStringList programs;    // "PATH: calls c, statements s, expressions e", by path
    int nativeCalls = 0;
    int depthAfter = 0;      // nested programs still counted after the run (0)
};

struct PdvNativeComparison
{
    PdvNativeOutcome interpreted;
    PdvNativeOutcome native;
    QString difference;
};

// `tables` changes the native tables before the run (none: the generated programs).
PdvNativeOutcome pdvRunNativeCase(const std::function<PdvCalculationInput()>& input, bool native,
                                  const std::function<void(PdvNativeTables&)>& tables = {});
PdvNativeComparison pdvCompareNative(const std::function<PdvCalculationInput()>& input,
                                     const std::function<void(PdvNativeTables&)>& tables = {});

// Keys of the generated map that ran compiled, through a map whose routines note their key.
class PdvKeyCoverage
{
public:
    PdvKeyCoverage();
    std::shared_ptr<const PdvExpressionMap> map() const { return m_map; }
    const QSet<QString>& ran() const { return *m_ran; }
    // The keys of the generated map no case ran, in key order of the list given.
    QStringList unrun(const QStringList& keys) const;

private:
    std::shared_ptr<QSet<QString>> m_ran;
    std::shared_ptr<const PdvExpressionMap> m_map;
};

} // namespace zuv
