#include "ui/widgets/zuv_button_style.h"

#include <QAbstractButton>

namespace zuv {

namespace {

QString bodyOf(ZuvActionLook style)
{
    switch (style) {
    case ZuvActionLook::Filled:
        return QStringLiteral("background: #1f5fa8; color: white; border: 2px solid #1f5fa8;");
    case ZuvActionLook::Outlined:
        return QStringLiteral("background: transparent; color: #1f5fa8; border: 2px solid #1f5fa8;");
    case ZuvActionLook::Text:
        return QStringLiteral("background: transparent; color: #1f5fa8; border: 2px solid transparent;");
    }
    return {};
}

// Without a focus mark the button still shows where the keys are: the sheet takes the platform's
// focus frame away.
QString ownFocusOf(ZuvActionLook style)
{
    if (style == ZuvActionLook::Text)
        return QStringLiteral("QPushButton:focus { background: rgba(31, 95, 168, 0.14); border: 2px solid #1f5fa8; }");
    return QStringLiteral("QPushButton:focus { border: 2px solid #0b2f5c; }");
}

} // namespace

QColor zuvButtonPrimaryColor()
{
    return QColor(0x1f, 0x5f, 0xa8);
}

void zuvStyleButton(QAbstractButton* button, ZuvActionLook style, const std::optional<ZuvButtonFocusMark>& focusMark,
                    int minimumTextWidth)
{
    const QString minimum = minimumTextWidth > 0 ? QStringLiteral(" min-width: %1px;").arg(minimumTextWidth) : QString();
    QString sheet = QStringLiteral("QPushButton { border-radius: 8px; padding: 6px 16px;%1 %2 }"
                                   "QPushButton:disabled { color: #9aa0a6; }")
                        .arg(minimum, bodyOf(style));
    if (style == ZuvActionLook::Outlined)
        sheet += QStringLiteral("QPushButton:disabled { border-color: #c4c7cc; }");
    if (focusMark) {
        sheet += QStringLiteral("QPushButton:focus { background: %1; border: 2px solid %1; color: %2; }")
                     .arg(focusMark->fill.name(QColor::HexArgb), focusMark->text.name(QColor::HexArgb));
    } else {
        sheet += ownFocusOf(style);
    }
    button->setStyleSheet(sheet);
}

} // namespace zuv
