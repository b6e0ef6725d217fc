#pragma once

#include <QStringList>

namespace zuv::host {

// The process arguments for the application's entry: without the program path, in order, each as
// UTF-8 text; an argument that is not valid text becomes an empty text.
QStringList hostArguments(int argc, char** argv);

} // namespace zuv::host
