#include "ui/widgets/zuv_elided_combo_box.h"

#include <QAbstractItemView>
#include <QListView>
#include <QStyleOptionComboBox>
#include <QStyledItemDelegate>
#include <QStylePainter>

namespace zuv {
namespace {

// An item of the open list no wider than the list, so that its text is cut at its end where the
// list ends (the style's own items cut a long text in its middle).
class FieldWidthItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
            size.setWidth(qMin(size.width(), view->viewport()->width()));
        return size;
    }
};

} // namespace

ZuvElidedComboBox::ZuvElidedComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void ZuvElidedComboBox::setClosedText(const QString& text)
{
    m_closedText = text;
    update();
}

void ZuvElidedComboBox::setListAtFieldWidth(bool on)
{
    m_listAtFieldWidth = on;
    if (on) {
        setItemDelegate(new FieldWidthItemDelegate(this));
        view()->setTextElideMode(Qt::ElideRight);
        if (auto* list = qobject_cast<QListView*>(view()))
            list->setResizeMode(QListView::Adjust);
        view()->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
}

void ZuvElidedComboBox::showPopup()
{
    QComboBox::showPopup();
    if (!m_listAtFieldWidth)
        return;
    // The style widens the list to its longest item; here it stays under the field.
    QWidget* list = view()->window();
    if (list->width() > width())
        list->setGeometry(mapToGlobal(QPoint(0, 0)).x(), list->y(), width(), list->height());
}

void ZuvElidedComboBox::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // As QComboBox does: with no current item the hint stands in the field, in the hint's colour.
    if (currentIndex() < 0 && !placeholderText().isEmpty()) {
        option.palette.setBrush(QPalette::ButtonText, option.palette.placeholderText());
        option.currentText = placeholderText();
    }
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
