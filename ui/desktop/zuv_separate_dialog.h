#pragma once

#include <QString>
#include <QStringList>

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

// The file and folder choosers, run the same way: every module asks through these, never through
// QFileDialog's static functions, whose dialog lives on the stack and is freed a second time when
// its owner closes under it. Each gives an empty text when the user cancelled or the owner went,
// so a caller that sees one touches nothing of the owner.
QString zuvAskSaveFileName(QWidget* owner, const QString& title, const QString& suggested, const QString& filter);
// Where a save chooser starts: a bare file name goes into the user's documents folder (else home),
// never into the program's working folder; a name with a folder stays as it is.
QString zuvSuggestedSavePath(const QString& suggested);
QString zuvAskOpenFileName(QWidget* owner, const QString& title, const QString& filter = {});
// Several existing files at once, in the order the chooser gives them; none when cancelled.
QStringList zuvAskOpenFileNames(QWidget* owner, const QString& title, const QString& filter = {});
// A folder, the chooser opening in `start` (where the platform puts it when empty); `acceptText`,
// when given, names its confirm button.
QString zuvAskExistingFolder(QWidget* owner, const QString& title, const QString& start = {}, const QString& acceptText = {});

// An application-wide key filter of `owner` acts on a key only when the key is for the owner's
// window: its target lies in that window and no other window of the program (a separate dialog,
// a popup, a modal window) is above it.
bool zuvKeyIsForWindowOf(const QObject* watched, const QWidget* owner);

} // namespace zuv
