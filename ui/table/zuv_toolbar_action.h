#pragma once

#include <QToolButton>
#include <functional>

namespace zuv {

// The small toolbar button of module screens: an icon with a short label, a tooltip and an action;
// without an action it shows grey and does nothing, its tooltip still shown.
class ZuvToolbarAction : public QToolButton
{
    Q_OBJECT
public:
    ZuvToolbarAction(const QString& label, const QString& tooltip, const QIcon& icon,
                     std::function<void()> onPressed = {}, QWidget* parent = nullptr);
};

} // namespace zuv
