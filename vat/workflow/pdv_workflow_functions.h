#pragma once

// PdvWorkflowFunctions: the legacy functions a recapitulation run adds or replaces, over the run's
// state: program routing (compiled, answered by the run, or the interpreter's), progress and
// messages to the owner, the private view of PDV_FLOW, SYS text files, the data reads of the run
// and the screen and printer functions that do nothing here.

#include "legacy/interpreter/zuv_runtime.h"
#include "vat/engine/pdv_calculation.h"
#include "vat/workflow/pdv_workflow_runtime.h"

#include <array>
#include <functional>

namespace zuv {

class PdvWorkflowFunctions
{
public:
    using State = PdvWorkflowRuntime::State;
    // The functions of the run whose state this is (it outlives them: it owns the runtime).
    explicit PdvWorkflowFunctions(State& state);
    PdvWorkflowFunctions(const PdvWorkflowFunctions&) = delete;
    PdvWorkflowFunctions& operator=(const PdvWorkflowFunctions&) = delete;

    // Registers the run's functions in its runtime; the legacy handlers they fall back on are in
    // the state already (RUNCMD, DBGOTOP, DBGOBOTTOM, DBSKIP), the file ones are kept here.
    void install();
    // RUNCMD of the run (routing to compiled, native answers or the interpreter).
    ZuvValue route(ZuvRuntime& r, const ZuvArgs& a);
    // A compiled program called straight, the caller's work area and record put back as route does.
    ZuvValue runCompiled(ZuvRuntime& r, const PdvNativeTables::Command& command, const ZuvList& arguments);
    // The same for a routine of the run's own table, given RUNCMD's arguments (the program's
    // follow the name): counted as a compiled workflow call.
    using Routine = std::function<ZuvValue(const ZuvList& arguments)>;
    ZuvValue runCompiled(ZuvRuntime& r, const Routine& routine, const ZuvArgs& runcmd);
    // The context object's reads of the service ("EGETBY", "AGET"); any other is refused.
    ZuvValue serviceRead(const QString& method, const ZuvList& arguments);

private:
    ZuvValue accountBalance(const ZuvList& arguments);
    ZuvValue xmlTree(const QString& name);
    // The steps of install, in their order.
    void installCommands();
    void installKeyIndex();
    void installServiceTexts();
    void installFlowFields();
    void installFilters();
    void installArraysAndMessages();
    void installDataReads();
    void installSystemFiles();

    State& m_state;
    // The argument lists of the compiled calls now running, one per nesting level, kept with their
    // room for the next call at that level (a list is made for each call otherwise).
    std::array<ZuvList, 20> m_argumentLists;
};

} // namespace zuv
