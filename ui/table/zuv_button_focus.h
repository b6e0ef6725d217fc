#pragma once

#include <QPalette>
#include <QPointer>
#include <QWidget>

class QAbstractButton;
class QStyle;

namespace zuv {

// Wraps a part of a screen (as a rule a whole dialog) so that the button holding the keyboard
// focus stands out: light blue with dark navy text while it is focused and enabled.
class ZuvButtonFocus : public QWidget
{
    Q_OBJECT
public:
    explicit ZuvButtonFocus(QWidget* content, QWidget* parent = nullptr);
    ~ZuvButtonFocus() override;

    static QColor focusedBackground() { return QColor::fromRgba(0xFF90CAF9); }
    static QColor focusedForeground() { return QColor::fromRgba(0xFF102A43); }

private:
    void focusChanged(QWidget* old, QWidget* now);
    void restore();

    QPointer<QAbstractButton> m_styled;
    QPalette m_inherited;
    bool m_inheritedAutoFill = false;
    QPointer<QStyle> m_inheritedStyle; // none: the button followed the application's style
    QStyle* m_focusedStyle = nullptr;  // child of this object
};

} // namespace zuv
