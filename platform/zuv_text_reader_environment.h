#pragma once

#include <QProcessEnvironment>

namespace zuv {

// The environment to start the text-recognition program in: one thread of its own, unless the
// administrator set a limit. Its thread team only spins against the work beside it (other pages,
// other requests): fifteen pages at once took over 60 s each with it, 23 s in all without.
QProcessEnvironment zuvTextReaderEnvironment();

} // namespace zuv
