/*
 * Runs dialogs that are windows of their own and turns what a file chooser ends with into plain
 * paths. The choosers build a QFileDialog on the heap, set its mode and go through
 * zuvExecSeparateDialog, which blocks in a nested event loop in which the owner can be destroyed
 * along with the dialog. The code therefore looks at the dialog after the loop only through a
 * QPointer, and a dialog that is gone counts as a cancel. zuvKeyIsForWindowOf is separate from
 * this path and only reads the current window state.
 */
#include "ui/desktop/zuv_separate_dialog.h"

#include "ui/desktop/zuv_window_fit.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QStandardPaths>
#include <QFileInfo>
#include <QDir>
#include <QPointer>

namespace zuv {

int zuvExecSeparateDialog(QDialog* dialog)
{
    QPointer<QDialog> guard(dialog);
    dialog->setWindowModality(Qt::ApplicationModal);
    ZuvWindowFit::fitToScreen(dialog, dialog->sizeHint());
    // exec() itself returns Rejected when the dialog is deleted under it (its owner closed).
    const int result = dialog->exec();
    // deleteLater leaves the dialog alive until control is back in an event loop, so callers can
    // still read the selected files after this function returns. A plain delete here would empty
    // their guards and every accepted choice would look cancelled.
    if (guard)
        guard->deleteLater();
    return guard ? result : int(QDialog::Rejected);
}

namespace {

QString chosenPath(QFileDialog* dialog)
{
    QPointer<QFileDialog> guard(dialog);
    // The order matters: the guard is tested before it is dereferenced, and the list is tested for
    // emptiness before constFirst, which needs at least one element.
    if (zuvExecSeparateDialog(dialog) != QDialog::Accepted || !guard || guard->selectedFiles().isEmpty())
        return {};
    return guard->selectedFiles().constFirst();
}

} // namespace

QString zuvSuggestedSavePath(const QString& suggested)
{
    // Either slash counts as a folder, so "izvoz/a.xlsx" comes back unchanged while "a.xlsx" goes
    // on to be joined to a folder. Empty text stays empty instead of becoming the folder's own
    // path.
    if (suggested.isEmpty() || QFileInfo(suggested).isAbsolute() || suggested.contains(u'/') || suggested.contains(u'\\'))
        return suggested;
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QDir(folder).filePath(suggested);
}

QString zuvAskSaveFileName(QWidget* owner, const QString& title, const QString& suggested, const QString& filter)
{
    auto* dialog = new QFileDialog(owner, title, zuvSuggestedSavePath(suggested), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    return chosenPath(dialog);
}

QString zuvAskOpenFileName(QWidget* owner, const QString& title, const QString& filter)
{
    auto* dialog = new QFileDialog(owner, title, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    return chosenPath(dialog);
}

QStringList zuvAskOpenFileNames(QWidget* owner, const QString& title, const QString& filter)
{
    auto* dialog = new QFileDialog(owner, title, QString(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFiles);
    // Needs its own guard because chosenPath would keep only the first of the selected files.
    QPointer<QFileDialog> guard(dialog);
    if (zuvExecSeparateDialog(dialog) != QDialog::Accepted || !guard)
        return {};
    return guard->selectedFiles();
}

QString zuvAskExistingFolder(QWidget* owner, const QString& title, const QString& start, const QString& acceptText)
{
    auto* dialog = new QFileDialog(owner, title, start);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    if (!acceptText.isEmpty())
        dialog->setLabelText(QFileDialog::Accept, acceptText);
    return chosenPath(dialog);
}

bool zuvKeyIsForWindowOf(const QObject* watched, const QWidget* owner)
{
    if (!owner || !watched || !watched->isWidgetType())
        return false;
    const QWidget* target = static_cast<const QWidget*>(watched);
    const QWidget* window = owner->window();
    if (target->window() != window)
        return false;
    // A popup is normally a window of its own, so an open menu or drop-down list gives false here
    // even when the key's target lies in the owner's window.
    if (const QWidget* popup = QApplication::activePopupWidget(); popup && popup->window() != window)
        return false;
    // The owner's window may itself be the modal one; only a different modal window takes the key
    // away.
    if (const QWidget* modal = QApplication::activeModalWidget(); modal && modal != window)
        return false;
    return true;
}

} // namespace zuv
