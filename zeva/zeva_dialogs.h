#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

class QTabWidget;
class QWidget;

namespace zuv {

// The questions the register's screens ask; tests answer them without dialogs.
struct ZevaQuestions
{
    std::function<QCoro::Task<bool>(QWidget*, QString title, QString text, QString no, QString yes)> confirm;
    std::function<QCoro::Task<std::optional<QString>>(QWidget*, QString current, QList<QPair<QString, QString>> items)> pickWarehouse;
};
ZevaQuestions& zevaQuestions();

// A question with two answers in the program's alert dialog, not closable by a click beside it;
// true only for `yes`.
QCoro::Task<bool> zevaAsk(QWidget* context, QString title, QString text, QString no, QString yes);

// Ctrl+Tab and Ctrl+PgDn show the next tab, Ctrl+Shift+Tab and Ctrl+PgUp the previous one, from
// wherever the keyboard is inside the tabs (widgets added later too); a list inside would
// otherwise take Ctrl+PgDn for its last row. afterStep runs once the tab changed.
void zevaInstallTabKeys(QTabWidget* tabs, std::function<void()> afterStep = {});

} // namespace zuv
