#pragma once

#include "ui/desktop/zuv_parent_dialog.h"

#include <QPointer>
#include <QString>

class QWidget;

namespace zuv {

class ZuvDocumentProcessing;

// The dialog over a whole-document action of an editor, centred in the whole window: the action's
// message and progress, and "Prekini", the only way to stop it (Esc does not). Opens at once; the
// caller finishes it when the action ended.
QPointer<ZuvDialogSurface> showZuvDocumentProcessingDialog(QWidget* context, const QString& title, ZuvDocumentProcessing* p);

} // namespace zuv
