#pragma once

#include <QString>

class QDialog;
class QObject;
class QWidget;

namespace zuv {

// The Qt dialogs that open as windows of their own (print, file choosers) beside the program's
// overlay dialogs.

// Runs a separate dialog made on the heap with its owner as parent. The dialog ends before the
// caller goes on and is deleted once, whether it ends by itself or its owner goes while it is
// open (then the result is Rejected). The dialog is fitted to the screen its owner is on.
int zuvExecSeparateDialog(QDialog* dialog);

// The save-file chooser run the same way; empty when the user cancelled or the owner went.
QString zuvAskSaveFileName(QWidget* owner, const QString& title, const QString& suggested, const QString& filter);

// An application-wide key filter of `owner` acts on a key only when the key is for the owner's
// window: its target lies in that window and no other window of the program (a separate dialog,
// a popup, a modal window) is above it.
bool zuvKeyIsForWindowOf(const QObject* watched, const QWidget* owner);

} // namespace zuv
