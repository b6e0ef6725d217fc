#pragma once

// The recapitulation's compiled workflow programs, bound to one run's context.
//
//   PdvWorkflowTable commands = pdvWorkflowCommands(context);   // by key, "PDV_PRSM.CMD"
//   PdvWorkflowTable functions = pdvWorkflowFunctions(context); // "X2CCC"
//
// Only the programs whose source is in vat/legacy/workflow (and named in its PROGRAMS.txt) are
// in the tables; every other key runs interpreted. A routine runs only while the run's source of
// the program has `digests[key]` (the workflow runtime's RUNCMD checks it): the digest picks the
// code, it authenticates nothing, so the sources themselves must come from the signed tree.

#include "vat/engine/pdv_native_context.h"

#include <QHash>
#include <QStringList>

#include <functional>

namespace zuv {

using PdvWorkflowEntry = std::function<ZuvValue(const ZuvList& arguments)>;

struct PdvWorkflowTable
{
    QStringList keys; // in the order the table is built
    QHash<QString, PdvWorkflowEntry> entries;
    QHash<QString, QString> digests;
};

// Both only build the maps; neither runs anything.
PdvWorkflowTable pdvWorkflowCommands(PdvNativeContext& context);
PdvWorkflowTable pdvWorkflowFunctions(PdvNativeContext& context);

} // namespace zuv
