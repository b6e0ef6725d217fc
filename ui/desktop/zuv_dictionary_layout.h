#pragma once

#include <QSize>
#include <QString>

namespace zuv {

// The default size (logical pixels) of the window or picker of a code-list entity, used when no
// size is remembered for it; entities are matched exactly, letter case included.
QSize zuvDictionaryInitialSize(const QString& entity);

} // namespace zuv
