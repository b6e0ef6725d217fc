#pragma once

#include "ui/widgets/zuv_icon.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <optional>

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
// true only for `yes`, which carries `yesIcon` when one is given.
QCoro::Task<bool> zevaAsk(QWidget* context, QString title, QString text, QString no, QString yes,
                          std::optional<ZuvIcon> yesIcon = std::nullopt);

} // namespace zuv
