#pragma once

#include <QColor>
#include <optional>

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

// "Izbor boje": a preview strip and the sliders "Crvena", "Zelena" and "Plava" from 0 to 255; the
// chosen opaque colour, or none for "Odustani".
QCoro::Task<std::optional<QColor>> showZuvColorPicker(QWidget* context, QColor initial);

} // namespace zuv
