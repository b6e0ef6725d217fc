#pragma once

// The translation of the recapitulation's workflow programs (vat/legacy/workflow) into native
// routines. Unlike the calculation's programs their expressions are no keys of a list: each is
// written where it stands, its literal numbers through the context's cache under their own text,
// its functions at once or through the runtime's call by the workflow's own list, and every
// program runs as one PdvNativeContext::runCommand, which puts "KEY:line: " in front of any
// failure at every compiled level.

#include "vat/translator/pdv_program_translation.h"
#include "vat/translator/pdv_translation.h"

#include <QString>

#include <vector>

namespace zuv {

struct PdvWorkflowProgram
{
    QString key;      // "PDV_PRSM.CMD", or "X2CCC" for the support function
    QString received; // pdvReceivedForm of the file
};

// The workflow's functions that always answer at once (called through the context's `fast`).
const QSet<QString>& pdvWorkflowSynchronous();

// The C++ routine of one program, named `function`, its code block routines added to `blocks`.
// Throws std::runtime_error naming the program and line of what the routines do not translate.
QString pdvTranslateWorkflow(const PdvWorkflowProgram& program, const QString& function, PdvBlockRoutines& blocks);

struct PdvWorkflowTranslation
{
    std::vector<QString> units; // pdv_workflow_NN.cpp: `maxUnits` of them, the last ones empty
    QString table;              // pdv_workflow_table.cpp: every routine with its key and digest
};

// The programs packed in order into units of about 100 routines (a program's body and its code
// blocks count one each), never more than `maxUnits`.
PdvWorkflowTranslation pdvTranslateWorkflows(const std::vector<PdvWorkflowProgram>& programs, int maxUnits);

} // namespace zuv
