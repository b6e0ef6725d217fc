#include "finance/partner_reports/fin_partner_page_parts.h"

#include <QComboBox>
#include <QDialog>
#include <QFont>
#include <QHeaderView>
#include <QMouseEvent>
#include <QPainter>
#include <QPolygonF>
#include <QStyleOptionHeader>
#include <QLabel>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTableView>
#include <QVBoxLayout>

#include <qcoro/qcorosignal.h>

namespace zuv {

QCoro::Task<void> finShowModal(QPointer<QDialog> dialog, QWidget* focus)
{
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    focus->setFocus();
    co_await qCoro(dialog.data(), &QDialog::finished);
    if (dialog)
        dialog->deleteLater();
}

QWidget* finLabelled(const QString& label, QWidget* field, QWidget* parent)
{
    auto* box = new QWidget(parent);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new QLabel(label, box));
    column->addWidget(field);
    return box;
}

bool finFillKomercijalisti(QComboBox* box, const QList<FinCode>& komercijalisti, const FinInitInfo& info)
{
    const QString own = info.operatorKomer.trimmed();
    const bool locked = info.restrictedByKomer && !own.isEmpty();
    const QSignalBlocker block(box);
    box->clear();
    box->addItem(QStringLiteral("Svi komercijalisti"), QString());
    for (const FinCode& k : komercijalisti)
        box->addItem(k.displayText(), k.sifra.trimmed());
    box->setCurrentIndex(locked ? std::max(0, box->findData(own)) : 0);
    box->setEnabled(!locked);
    return locked;
}

void finFillKonta(QComboBox* box, const QList<FinCode>& konta, const QString& chosen)
{
    const QSignalBlocker block(box);
    box->clear();
    for (const FinCode& k : konta)
        box->addItem(k.displayText(), k.sifra.trimmed());
    box->setCurrentIndex(box->findData(chosen));
}

QTableView* finFooterTable(QWidget* parent, QTableView* table, FinTableModel** model)
{
    auto* footer = new QTableView(parent);
    footer->horizontalHeader()->hide();
    footer->verticalHeader()->hide();
    footer->verticalHeader()->setDefaultSectionSize(36);
    footer->setFixedHeight(38);
    footer->setFocusPolicy(Qt::NoFocus);
    footer->setSelectionMode(QAbstractItemView::NoSelection);
    footer->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    footer->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    *model = new FinTableModel(footer);
    footer->setModel(*model);
    QObject::connect(table->horizontalScrollBar(), &QScrollBar::valueChanged, footer->horizontalScrollBar(), &QScrollBar::setValue);
    return footer;
}

void finShowFooter(QTableView* footer, FinTableModel* model, const QList<FinTableModel::Column>& columns, const QStringList& totals, bool shown)
{
    model->reset(
        columns, shown ? 1 : 0, [totals](int, int column) { return totals.value(column); },
        [footer](int, int role) -> QVariant {
            if (role != Qt::FontRole)
                return {};
            QFont f = footer->font();
            f.setBold(true);
            return f;
        });
    for (int i = 0; i < columns.size(); ++i)
        footer->setColumnWidth(i, columns[i].width);
    footer->setVisible(shown);
}

FinGroupedHeader::FinGroupedHeader(QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

void FinGroupedHeader::setGroups(QList<std::pair<QString, int>> groups)
{
    m_groups = std::move(groups);
    updateGeometry();
    viewport()->update();
}

QString FinGroupedHeader::groupOf(int section) const
{
    int first = 0;
    for (const auto& [title, span] : m_groups) {
        if (section >= first && section < first + span)
            return title;
        first += span;
    }
    return {};
}

QSize FinGroupedHeader::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    bool grouped = false;
    for (const auto& group : m_groups)
        grouped = grouped || !group.first.isEmpty();
    if (grouped)
        size.setHeight(std::max(size.height(), 54) + kGroupHeight);
    return size;
}

void FinGroupedHeader::setSortable(QSet<int> sections)
{
    m_sortable = std::move(sections);
    setMouseTracking(true);
    viewport()->update();
}

FinGroupedHeader::SortMark FinGroupedHeader::sortMark(int section) const
{
    if (!m_sortable.contains(section))
        return SortMark::None;
    if (isSortIndicatorShown() && sortIndicatorSection() == section)
        return sortIndicatorOrder() == Qt::AscendingOrder ? SortMark::Ascending : SortMark::Descending;
    return SortMark::Neutral;
}

void FinGroupedHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    const QRect cell = groupOf(logicalIndex).isEmpty() ? rect : rect.adjusted(0, kGroupHeight, 0, 0);
    QHeaderView::paintSection(painter, cell, logicalIndex);
    if (sortMark(logicalIndex) != SortMark::Neutral)
        return;
    // The neutral mark: a small up and down arrow in a 16-pixel box at the cell's right.
    const QRect box(cell.right() - 20, cell.center().y() - 8, 16, 16);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette().color(QPalette::Disabled, QPalette::Text));
    const QPointF c = QRectF(box).center();
    painter->drawPolygon(QPolygonF{{c.x() - 4, c.y() - 1}, {c.x() + 4, c.y() - 1}, {c.x(), c.y() - 6}});
    painter->drawPolygon(QPolygonF{{c.x() - 4, c.y() + 1}, {c.x() + 4, c.y() + 1}, {c.x(), c.y() + 6}});
    painter->restore();
}

void FinGroupedHeader::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint at = event->position().toPoint();
    const bool sorts = !inGroupCell(at) && m_sortable.contains(logicalIndexAt(at));
    viewport()->setCursor(sorts ? Qt::PointingHandCursor : Qt::ArrowCursor);
    QHeaderView::mouseMoveEvent(event);
}

void FinGroupedHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    int first = 0;
    for (const auto& [title, span] : m_groups) {
        if (!title.isEmpty() && span > 0 && first + span <= count()) {
            int width = 0;
            for (int i = first; i < first + span; ++i)
                width += sectionSize(i);
            QStyleOptionHeader option;
            initStyleOption(&option);
            option.rect = QRect(sectionViewportPosition(first), 0, width, kGroupHeight);
            option.text = title;
            option.textAlignment = Qt::AlignCenter;
            option.section = first;
            option.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &option, &painter, this);
        }
        first += span;
    }
}

bool FinGroupedHeader::inGroupCell(const QPoint& at) const
{
    return at.y() < kGroupHeight && !groupOf(logicalIndexAt(at)).isEmpty();
}

void FinGroupedHeader::mousePressEvent(QMouseEvent* event)
{
    // A group's cell sorts nothing.
    if (inGroupCell(event->position().toPoint()))
        return event->accept();
    QHeaderView::mousePressEvent(event);
}

void FinGroupedHeader::mouseReleaseEvent(QMouseEvent* event)
{
    if (inGroupCell(event->position().toPoint()))
        return event->accept();
    QHeaderView::mouseReleaseEvent(event);
}

} // namespace zuv
