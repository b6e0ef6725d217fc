/*
 * Turns a grid's mouse events into selection, owner callbacks, editing, look-ups, row menus, row
 * drags and delayed tooltips. A press records its row and column; a left-button release counts as
 * a click only when it lands on that same cell, and starting a drag clears the record. A double
 * click runs down a chain of cases in which the first match wins. Selecting can call the owner, so
 * what follows a selection first checks that the grid and the cell still exist.
 */
#include "ui/table/zuv_table_pointer.h"

#include "ui/table/zuv_table_host.h"
#include "ui/table/zuv_table_lookups.h"
#include "ui/table/zuv_table_menus.h"
#include "ui/table/zuv_table_row_edit.h"
#include "ui/table/zuv_table_state.h"
#include "ui/widgets/zuv_tool_tips.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>

namespace zuv {

// Milliseconds, shared by all grids; used only for a grid that has no tooltip timing of its own.
int ZuvTablePointer::s_tooltipDelay = 1500;

ZuvTablePointer::ZuvTablePointer(ZuvTableState& state, ZuvTableHost& host)
    : m_s(state)
    , m_host(host)
{
    m_tipTimer.setSingleShot(true);
    QObject::connect(&m_tipTimer, &QTimer::timeout, &m_host.area(), [this] {
        // The rows may have changed while the timer ran, so the remembered row is checked again.
        // In m_tipCell, x is the row and y the column.
        if (m_tipCell.x() < 0 || m_tipCell.x() >= m_s.displayedCount() || !m_host.area().isVisible())
            return;
        // A grid given a timing of its own shows its cells' tooltips by it; others stay 15 s.
        const bool ownTiming = ZuvToolTips::widgetTimingFor(&m_host.area()).has_value();
        ZuvToolTips::showText(m_tipGlobal, m_tipText, m_host.area().viewport(), ownTiming ? 0 : 15000);
    });
}

ZuvScopedOverride ZuvTablePointer::setTooltipDelay(int milliseconds)
{
    // A tooltip already waiting keeps the delay its timer was started with; the new value counts
    // from the next cell entered.
    return ZuvScopedOverride::replace(s_tooltipDelay, milliseconds);
}

bool ZuvTablePointer::viewportEvent(QEvent* event)
{
    // Cell tooltips keep their own delay (hoverTooltip); the platform's earlier one is dropped.
    if (event->type() == QEvent::ToolTip)
        return true;
    if (event->type() == QEvent::Leave) {
        m_tipTimer.stop();
        // Forgetting the cell lets the pointer come back to it and start the wait again;
        // hoverTooltip ignores a cell equal to the remembered one.
        m_tipCell = {-1, -1};
    }
    return false;
}

void ZuvTablePointer::hoverTooltip(const QPoint& pos, const QPoint& global)
{
    const int r = m_host.rowAt(pos.y());
    const int c = m_host.columnAt(pos.x());
    // A column past the grid's own becomes -1: with 5 grid columns, row 3 and column 7 give (3,
    // -1), which has no tooltip.
    const QPoint cell(r, c >= 0 && c < m_s.gridColumns ? c : -1);
    if (cell == m_tipCell)
        return;
    // Remembered before the checks below, so a cell without a tooltip is asked once on entry and
    // not on each mouse move. Moves within a cell do not restart the delay either.
    m_tipCell = cell;
    m_tipTimer.stop();
    ZuvToolTips::hideText();
    if (r < 0 || cell.y() < 0 || !m_s.column(cell.y()).tooltip)
        return;
    const std::optional<QString> tip = m_s.column(cell.y()).tooltip(m_s.rowForRead(r));
    if (!tip || tip->isEmpty())
        return;
    m_tipText = *tip;
    m_tipGlobal = global;
    const std::optional<ZuvToolTipTiming> own = ZuvToolTips::widgetTimingFor(&m_host.area());
    m_tipTimer.start(own ? own->wakeUpMs : s_tooltipDelay);
}

void ZuvTablePointer::press(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = m_host.rowAt(pos.y());
    const int c = m_host.columnAt(pos.x());
    // Recorded for any button, before the left-button test, because release compares against these
    // values and needs to know which button went down last.
    m_pressRow = r;
    m_pressCol = c < m_s.gridColumns ? c : -1;
    m_lastPressGlobal = event->globalPosition().toPoint();
    m_lastPressPrimary = event->button() == Qt::LeftButton;
    if (event->button() != Qt::LeftButton)
        return;
    if (r == -1) {
        // Below the last row: the body itself.
        if (!m_s.rowEdit && !m_s.busy) {
            m_host.resetSearch();
            m_host.area().setFocus(Qt::MouseFocusReason);
        }
        return;
    }
    // Other negative rows, such as -2, select nothing. The flag is false for cells that paint
    // themselves.
    if (r >= 0 && m_pressCol >= 0)
        m_host.selectFromPointer(r, !m_s.column(m_pressCol).cellPainter);
}

void ZuvTablePointer::move(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton)
        hoverTooltip(event->position().toPoint(), event->globalPosition().toPoint());
    // A wrapped row is a drag source: the primary button held beyond the start distance hands
    // the row to the owner's drag. That press then ends as no click.
    if (!(event->buttons() & Qt::LeftButton) || !m_s.params.rowWrapper || m_pressRow < 0 || m_s.rowEdit || m_s.busy)
        return;
    // The distance is the sum of both axes: with a start distance of 10, 6 across and 4 down
    // starts the drag, 5 and 4 does not.
    if ((event->globalPosition().toPoint() - m_lastPressGlobal).manhattanLength() < QApplication::startDragDistance())
        return;
    const int r = m_pressRow;
    if (r >= m_s.displayedCount())
        return;
    const ZuvTableRow row = m_s.rowForRead(r);
    const std::optional<ZuvTableRowWrap> wrap = m_s.params.rowWrapper(row);
    if (!wrap || !wrap->startDrag)
        return;
    // Cleared before the drag starts, so a later move starts no second one and the release matches
    // no pressed cell.
    m_pressRow = -1;
    m_pressCol = -1;
    wrap->startDrag(row, &m_host.area());
}

void ZuvTablePointer::release(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = m_host.rowAt(pos.y());
    int c = m_host.columnAt(pos.x());
    if (c >= m_s.gridColumns)
        c = -1;
    if (event->button() == Qt::RightButton) {
        if (r == -2)
            return;
        // Below the last row the menu opens without a row, and outside the grid's columns without
        // a column key.
        m_host.menus().showRowMenu(event->globalPosition().toPoint(), r >= 0 ? std::optional<int>(r) : std::nullopt,
                    c >= 0 ? std::optional<QString>(m_s.column(c).key) : std::nullopt);
        return;
    }
    if (event->button() != Qt::LeftButton || r < 0 || c < 0 || r != m_pressRow || c != m_pressCol ||
        r >= m_s.displayedCount())
        return;
    // Copies, and the grid watched: the owner's callbacks below may rebuild the rows and columns or
    // let the grid go.
    const ZuvTableColumn col = m_s.column(c);
    QPointer<QAbstractScrollArea> self(&m_host.area());
    // The grid is tested first, so the state is not read once the grid has gone.
    const auto rowStays = [&] { return self && r < m_s.displayedCount() && c < m_s.gridColumns; };
    // Such a cell uses up the click even while another cell is being edited: no tap callback runs.
    if (col.clickEdits && m_s.editable(r, c) && !m_s.busy) {
        if (m_s.editCol < 0) {
            m_host.setSelected(r, true);
            if (rowStays())
                m_host.rowEditing().startRowEdit(c);
        }
        return;
    }
    // A press of another button came last and selected nothing, so the row is selected here.
    if (!m_lastPressPrimary)
        m_host.selectFromPointer(r, !col.cellPainter);
    if (!rowStays() || m_s.busy || m_s.rowEdit)
        return;
    if (m_s.params.onMark && (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    // Read after the selection, so the callback gets the row now shown at this place. The column's
    // own tap wins over the row's.
    const ZuvTableRow row = m_s.displayedRow(r);
    if (col.onTap)
        col.onTap(row);
    else if (m_s.params.onRowTap)
        zuvCallOwner(m_s.params.onRowTap, row);
}

void ZuvTablePointer::doubleClick(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = m_host.rowAt(pos.y());
    int c = m_host.columnAt(pos.x());
    if (r < 0 || c < 0 || c >= m_s.gridColumns || event->button() != Qt::LeftButton)
        return;
    // Copies, and the grid watched: the owner's selection callback may rebuild the rows and
    // columns or let the grid go before the double click's own callback runs.
    const ZuvTableColumn col = m_s.column(c);
    // Where a single click already acts, a double click adds nothing; a row tap gives way only
    // when onActivate is set too.
    if (m_s.rowEdit || col.onTap || col.clickEdits || (m_s.params.onRowTap && !m_s.params.onActivate))
        return;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    // Taken before any selection, so the callbacks below get the row that was double-clicked even
    // if selecting rebuilds the list.
    const ZuvTableRow row = m_s.displayedRow(r);
    QPointer<QAbstractScrollArea> self(&m_host.area());
    // Selects the row, then tells whether the grid, row and column are still there; a caller goes
    // on only when it returns true.
    const auto selectStays = [&] {
        m_host.setSelected(r, true);
        return self && r < m_s.displayedCount() && c < m_s.gridColumns;
    };
    if (m_s.params.onMark && (mods & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    if (col.onDoubleTap && !m_s.busy) {
        if (selectStays())
            col.onDoubleTap(row);
        return;
    }
    if (m_s.params.onCellDoubleTap && !m_s.busy) {
        if (selectStays())
            zuvCallOwner(m_s.params.onCellDoubleTap, row, col.key);
        return;
    }
    // Tested before the editing cases, so a column with choices confirmed this way opens them
    // instead of the cell's editor.
    if (col.hasChoices() && col.choiceConfirmOnDoubleTap) {
        m_host.lookups().chooseCell(r, c, event->globalPosition().toPoint());
        return;
    }
    if (!m_s.busy && col.browseLookup && m_s.editable(r, c)) {
        m_host.lookups().lookupFromBrowse(r, c);
        return;
    }
    if (!m_s.busy && col.lookupOnDoubleClick && m_s.editable(r, c)) {
        if (!selectStays())
            return;
        // The edit has to be open on this column before handleF2 is called.
        m_host.rowEditing().startRowEdit(c);
        // What F2 would open in the cell: its choice list, or its look-up.
        m_host.lookups().handleF2();
        return;
    }
    if (col.doubleClickEdits && !m_s.busy && m_s.editable(r, c)) {
        if (selectStays())
            m_host.rowEditing().startRowEdit(c);
        return;
    }
    if (m_s.config.verticalEdit && !m_s.busy) {
        if (selectStays())
            m_host.openVerticalEdit();
        return;
    }
    if (m_s.params.onActivate && !m_s.busy) {
        // The owner gets the row's index here, not the row's copy as in the cases above.
        if (selectStays())
            zuvCallOwner(m_s.params.onActivate, r);
        return;
    }
    if (m_s.params.onOpenDocument && col.key == u"BRDOK" && m_s.editCol < 0) {
        zuvCallOwner(m_s.params.onOpenDocument, zuvFieldText(row.value(QStringLiteral("BRDOK"))).trimmed());
        return;
    }
}

} // namespace zuv
