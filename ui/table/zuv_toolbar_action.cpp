#include "ui/table/zuv_toolbar_action.h"

namespace zuv {

ZuvToolbarAction::ZuvToolbarAction(const QString& label, const QString& tooltip, const QIcon& icon,
                                   std::function<void()> onPressed, QWidget* parent)
    : QToolButton(parent)
{
    setText(label);
    setToolTip(tooltip);
    setIcon(icon);
    setIconSize(QSize(28, 28));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setMinimumHeight(44);
    setAutoRaise(true);
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 22px; background: transparent; "
                                 "padding: 0 12px; } QToolButton:disabled { color: #9E9E9E; }"));
    setEnabled(bool(onPressed));
    if (onPressed)
        connect(this, &QToolButton::clicked, this, [onPressed] { onPressed(); });
}

} // namespace zuv
