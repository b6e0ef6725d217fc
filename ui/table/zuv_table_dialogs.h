#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace zuv {

// The dialogs the grid asks its questions through. The desktop's dialog framework installs its
// confirmation dialog and parent anchoring here; tests install their own answers.
struct ZuvTableDialogs
{
    // A Da/Ne question over the parent's window; true only for "Da".
    std::function<QCoro::Task<bool>(QWidget* parent, QString title, QString text)> confirm;
    // Puts a dialog of the grid (the one-row form, the search, the date picker) over its parent.
    std::function<void(QDialog* dialog, QWidget* parent)> place;

    static ZuvTableDialogs& current();
};

// Shows a dialog window-modal and waits until it closes; gives its result code.
QCoro::Task<int> zuvExecDialog(QDialog* dialog, QWidget* parent);

} // namespace zuv
