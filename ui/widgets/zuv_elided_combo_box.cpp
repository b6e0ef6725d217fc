#include "ui/widgets/zuv_elided_combo_box.h"

#include <QStyleOptionComboBox>
#include <QStylePainter>

namespace zuv {

ZuvElidedComboBox::ZuvElidedComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void ZuvElidedComboBox::setClosedText(const QString& text)
{
    m_closedText = text;
    update();
}

void ZuvElidedComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    if (!m_closedText.isEmpty()) {
        option.currentText = m_closedText;
        option.currentIcon = QIcon();
    }
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    option.currentText = fontMetrics().elidedText(option.currentText, Qt::ElideRight, field.width() - 2);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

} // namespace zuv
