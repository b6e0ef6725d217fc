#pragma once

#include <qcoro/qcorotask.h>

class QWidget;

namespace zuv {

struct ZuvDesktopSession;

// "Pregled dokumenata": whether documents open inside the application or in a window of their own,
// for this operator on this computer. Completes when the dialog has closed.
QCoro::Task<void> showDocumentPreviewSettings(QWidget* context, ZuvDesktopSession session);

} // namespace zuv
