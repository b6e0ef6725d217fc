#include "reports/host/zuv_local_condition.h"

#include "legacy/interpreter/zuv_error.h"
#include "legacy/interpreter/zuv_helpers.h"
#include "legacy/interpreter/zuv_runtime.h"

namespace zuv {

namespace {

// Enough for any condition a program writes over thousands of rows; not for one that loops.
constexpr std::int64_t kConditionSteps = 10000;
constexpr std::int64_t kConditionExpressions = 2000000;

// What the interpreter and its helpers offer beyond pure values: running programs, changing the
// current record, the work areas, the operator's rights and the code-list lookups of the screens.
// A condition needs none of them.
const char* const kWithheld[] = {"RUNCMD", "_REPL", "A_CLOSE", "CLOSE_SQL", "DBEVAL", "WORKSPACELIST", "ISLICENSE",
                                 "DBSELECTAREA", "SELECT", "CSELECT", "DBGOTO", "DBGOTOP", "DBGOBOTTOM", "DBSKIP",
                                 "GET_PP", "GGS", "SAY_PP", "GET_AOP"};

} // namespace

std::vector<ZuvRecord> zuvRowsMeetingCondition(const std::vector<ZuvRecord>& rows, const QString& condition)
{
    ZuvRuntime sandbox;
    ZuvHelpers(sandbox).registerAll();
    for (const char* name : kWithheld)
        sandbox.unregisterFunction(QString::fromLatin1(name));
    sandbox.configureExecutionLimits(kConditionSteps, kConditionExpressions);
    const QString alias = QStringLiteral("ERAC");
    sandbox.openArea(alias, rows);
    sandbox.select(ZuvValue(alias));
    std::vector<ZuvRecord> kept;
    for (size_t i = 0; i < rows.size(); ++i) {
        sandbox.go(static_cast<std::int64_t>(i) + 1);
        const ZuvValue met = sandbox.expression(condition);
        if (!met.isLogical())
            throw ZuvError(QStringLiteral("Uslov lokalne CMD tabele nije logički"));
        if (met.logical())
            kept.push_back(rows[i]);
    }
    return kept;
}

} // namespace zuv
