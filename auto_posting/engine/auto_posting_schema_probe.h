#pragma once

// A dry run of one posting schema before it is saved: synthetic documents over every tax category
// and rate the schema names, both signs, with and without a line discount and, for schemas with
// advance entries, with and without an advance. The answer is one Serbian text for the operator.

#include "auto_posting/engine/auto_posting_local_engine.h"

namespace zuv {

QString probeAutoPostingSchema(const ZuvRecord& rule);

} // namespace zuv
