#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

class QDialog;
class QWidget;

namespace zuv {

// The question the grid asks before it deletes, inserts or drops changes. It is the program's Da/Ne
// confirmation dialog; tests install their own answers.
struct ZuvTableDialogs
{
    // A Da/Ne question over the grid's inner window or dialog; true only for "Da".
    std::function<QCoro::Task<bool>(QWidget* parent, QString title, QString text)> confirm;

    static ZuvTableDialogs& current();
};

// Shows a dialog of the grid (the one-row form, the search, the date picker) anchored to the
// parent's inner window or dialog, and waits until it closes; gives its result code.
QCoro::Task<int> zuvExecDialog(QDialog* dialog, QWidget* parent);

} // namespace zuv
