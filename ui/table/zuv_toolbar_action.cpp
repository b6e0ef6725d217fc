/*
 * Builds a flat, rounded tool button whose look and enabled state both follow from whether it was
 * given a function to call.
 */
#include "ui/table/zuv_toolbar_action.h"

#include <QPainter>

namespace zuv {

namespace {

constexpr QRgb kDisabledForeground = 0xFF9E9E9E;

// An action left out shows its icon in the same grey as its label.
QIcon greyed(const QIcon& icon, const QSize& size)
{
    QPixmap shape = icon.pixmap(size);
    QPainter painter(&shape);
    // SourceIn keeps the icon's transparency and replaces its colours, so the fill greys the shape
    // and not the square around it.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(shape.rect(), QColor::fromRgba(kDisabledForeground));
    painter.end();
    QIcon grey;
    // The same pixmap serves both modes, so the style doesn't derive a disabled look of its own
    // from the grey one.
    grey.addPixmap(shape, QIcon::Normal);
    grey.addPixmap(shape, QIcon::Disabled);
    return grey;
}

} // namespace

ZuvToolbarAction::ZuvToolbarAction(const QString& label, const QString& tooltip, const QIcon& icon,
                                   std::function<void()> onPressed, QWidget* parent)
    : QToolButton(parent)
{
    setText(label);
    setToolTip(tooltip);
    setIconSize(QSize(28, 28));
    setIcon(onPressed ? icon : greyed(icon, iconSize()));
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
