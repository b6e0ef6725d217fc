#include "ui/table/zuv_button_focus.h"

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>

namespace zuv {

ZuvButtonFocus::ZuvButtonFocus(QWidget* content, QWidget* parent)
    : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    connect(qApp, &QApplication::focusChanged, this, &ZuvButtonFocus::focusChanged);
}

ZuvButtonFocus::~ZuvButtonFocus()
{
    // The buttons go after this object's members; their focus changes must not reach it.
    disconnect(qApp, nullptr, this, nullptr);
}

void ZuvButtonFocus::restore()
{
    if (m_styled)
        m_styled->setPalette(m_inherited);
    m_styled = nullptr;
}

void ZuvButtonFocus::focusChanged(QWidget*, QWidget* now)
{
    restore();
    auto* button = qobject_cast<QAbstractButton*>(now);
    // A disabled button keeps its own colours even while it holds the focus.
    if (!button || !isAncestorOf(button) || !button->isEnabled())
        return;
    m_styled = button;
    m_inherited = button->palette();
    QPalette focused = m_inherited;
    focused.setColor(QPalette::Button, focusedBackground());
    focused.setColor(QPalette::ButtonText, focusedForeground());
    button->setPalette(focused);
    button->setAutoFillBackground(true);
}

} // namespace zuv
