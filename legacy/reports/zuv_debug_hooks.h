#pragma once

#include "legacy/interpreter/zuv_syntax.h"

namespace zuv {

// Refuses a watch expression tree that could change data ("Praćenje ne sme menjati podatke") or
// calls anything but the read-only functions a watch may use ("Poziv nije dozvoljen u praćenju").
// The root is checked first, then its children.
void zuvCheckWatch(const ZuvNode& node);

} // namespace zuv
