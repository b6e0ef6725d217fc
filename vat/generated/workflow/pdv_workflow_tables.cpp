/*
 * Sorts the translated routines into two tables by whether their key ends in .CMD, wrapping each
 * routine in a closure that runs it on the given context.
 */
#include "vat/generated/workflow/pdv_workflow_tables.h"

#include "vat/generated/workflow/pdv_workflow_routines.h"

namespace zuv {

namespace {

// The programs are the CMD keys; the support functions have no extension.
PdvWorkflowTable table(PdvNativeContext& context, bool commands)
{
    PdvWorkflowTable out;
    for (const PdvWorkflowRoutine& r : pdvWorkflowRoutines()) {
        if (r.key.endsWith(QLatin1String(".CMD")) != commands)
            continue;
        auto* routine = r.routine;
        out.keys.append(r.key);
        // The context is captured by reference, so it must outlive the table and every copy of its
        // entries.
        out.entries.insert(r.key, [&context, routine](const ZuvList& arguments) { return routine(context, arguments); });
        out.digests.insert(r.key, r.digest);
    }
    return out;
}

} // namespace

PdvWorkflowTable pdvWorkflowCommands(PdvNativeContext& context)
{
    return table(context, true);
}

PdvWorkflowTable pdvWorkflowFunctions(PdvNativeContext& context)
{
    return table(context, false);
}

} // namespace zuv
