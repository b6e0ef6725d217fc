#pragma once

#include "ui/desktop/zuv_resizable_dialog.h"

#include <QString>

#include <functional>
#include <optional>

class QDialog;

namespace zuv {

class ZuvDialogSurface;

// A window of the report editor (a QDialog made by `build` inside the frame's box) in the movable,
// resizable frame over the whole program window, whichever dialog or inner window it was opened
// from. The window keeps its own close: the frame's close runs the window's reject (Esc), which may
// ask or stop a job first, and the frame finishes once the window has finished. The window takes
// exactly the size the frame gives it. Answers the frame's surface, or none.
ZuvDialogSurface* showZuvReportWindowFrame(QWidget* context, const ZuvResizableDialogConfig& config,
                                           const std::optional<QString>& helpId,
                                           const std::function<QDialog*(QWidget* box)>& build);

} // namespace zuv
