/*
 * Paints and drives a list of report menu rows, and works out the context a report is opened with.
 * setEntries keeps the entry maps and builds one item for each; the delegate paints from those
 * maps by row number, so items and maps must stay in step. A mouse press only emits a request, and
 * the highlight moves when the owner answers with setSelectedIndex. The free functions at the end
 * keep no state.
 */
#include "reports/screens/zuv_report_menu_list.h"

#include "ui/table/zuv_table_appearance.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>

namespace zuv {
namespace {

// Used both for the divider lines and for the text of disabled rows.
const QColor kOutline = QColor::fromRgba(0xFF74777F);

class MenuRowDelegate : public QStyledItemDelegate
{
public:
    explicit MenuRowDelegate(ZuvReportMenuList* list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {}

    QSize sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const override
    {
        return QSize(0, ZuvReportMenuList::kRowHeight);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // A row past the end of the entries reads as an empty map and paints as a blank, disabled
        // row.
        const QVariantMap entry = m_list->entries().value(index.row()).toMap();
        const QRect r = option.rect;
        painter->save();
        // A divider returns before a background is filled; each way out has to restore the painter
        // saved above.
        if (entry.value(QStringLiteral("separator")).toBool()) {
            painter->setPen(QPen(kOutline, 1));
            const int y = r.center().y();
            painter->drawLine(r.left(), y, r.right(), y);
            painter->restore();
            return;
        }
        const bool selected = index.row() == m_list->selectedIndex();
        const bool enabled = entry.value(QStringLiteral("enabled")).toBool();
        const ZuvTableAppearance& look = ZuvTableAppearance::current();
        const QColor background = selected ? look.selectedMenuColor() : look.menuColor();
        painter->fillRect(r, background);
        // A disabled row stays grey even when selected, whatever its background.
        painter->setPen(enabled ? zuvReadableForeground(background) : kOutline);
        painter->setFont(option.font);
        // The margins take 12 pixels on each side: a row 200 wide leaves 176, and the label is
        // elided to that.
        const QRect text = r.adjusted(12, 0, -12, 0);
        const QString label = option.fontMetrics.elidedText(entry.value(QStringLiteral("label")).toString(), Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, label);
        painter->restore();
    }

private:
    ZuvReportMenuList* m_list;
};

} // namespace

ZuvReportMenuList::ZuvReportMenuList(QWidget* parent)
    : QListWidget(parent)
{
    setFocusPolicy(Qt::NoFocus);
    setSelectionMode(QAbstractItemView::NoSelection);
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setItemDelegate(new MenuRowDelegate(this));
}

// The selected index stays as it was and the new items carry no accessible description, so
// setSelectedIndex has to follow.
void ZuvReportMenuList::setEntries(const QVariantList& entries)
{
    m_entries = entries;
    clear();
    for (const QVariant& e : entries) {
        const QVariantMap entry = e.toMap();
        auto* item = new QListWidgetItem(entry.value(QStringLiteral("label")).toString(), this);
        item->setFlags(entry.value(QStringLiteral("enabled")).toBool() ? Qt::ItemIsEnabled : Qt::NoItemFlags);
        item->setSizeHint(QSize(0, kRowHeight));
    }
}

// An index that matches no row, such as -1, leaves every row unmarked. Qt's own selection is off,
// so the repaint has to be asked for.
void ZuvReportMenuList::setSelectedIndex(int index)
{
    m_selected = index;
    for (int i = 0; i < count(); ++i) {
        const bool selected = i == index;
        QListWidgetItem* row = item(i);
        // What accessibility services read of the row.
        row->setData(Qt::AccessibleDescriptionRole,
                     QString(selected ? QStringLiteral("izabrano") : QString())
                         + (usable(i) || selected ? QString() : QStringLiteral(" nedostupno")));
    }
    viewport()->update();
}

// An index outside the list reads as an empty map and so is not usable.
bool ZuvReportMenuList::usable(int index) const
{
    const QVariantMap entry = m_entries.value(index).toMap();
    return entry.value(QStringLiteral("enabled")).toBool() && !entry.value(QStringLiteral("separator")).toBool();
}

// The base handler is not called, so Qt's own press handling never runs.
void ZuvReportMenuList::mousePressEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0 && usable(row))
        emit(m_singleTap ? activateRequested(row) : selectRequested(row));
    event->accept();
}

// With single taps the first press has already activated the row, so the second one is swallowed.
void ZuvReportMenuList::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int row = indexAt(event->position().toPoint()).row();
    if (row >= 0 && usable(row) && !m_singleTap)
        emit activateRequested(row);
    event->accept();
}

std::optional<int> zuvReportMenuNextIndex(const QVariantList& entries, int current, int step)
{
    const int n = int(entries.size());
    if (n == 0 || step == 0)
        return std::nullopt;
    const int direction = step < 0 ? -1 : 1;
    int index = current;
    for (int moves = 0; moves < n; ++moves) {
        // Adding n keeps the index from going negative: with 5 entries, one step back from 0 gives
        // (-1 % 5 + 5) % 5 = 4. After n moves the search is back at its start, so a sole usable
        // entry finds itself.
        index = ((index + direction) % n + n) % n;
        const QVariantMap entry = entries.at(index).toMap();
        if (entry.value(QStringLiteral("enabled")).toBool() && !entry.value(QStringLiteral("separator")).toBool())
            return index;
    }
    return std::nullopt;
}

ZuvReportContext zuvFinancialReportContext(const std::optional<QVariantMap>& row)
{
    ZuvReportContext context;
    if (!row)
        return context;
    context.account = row->value(QStringLiteral("KONTO")).toString();
    // A SUBANAL that is present but empty still wins over SIFPP.
    context.partner = row->contains(QStringLiteral("SUBANAL")) ? row->value(QStringLiteral("SUBANAL")).toString()
                                                               : row->value(QStringLiteral("SIFPP")).toString();
    return context;
}

ZuvReportContext zuvRobReportContext(const QString& partnerCode, const QString& partnerMode)
{
    ZuvReportContext context;
    // The mode is compared exactly; with any other the partner stays unset.
    if (partnerMode == QLatin1String("P"))
        context.partner = partnerCode.trimmed();
    return context;
}

} // namespace zuv
