#include "ui/table/zuv_table.h"

#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_cell_edit.h"
#include "ui/table/zuv_table_lookups.h"
#include "ui/table/zuv_table_menus.h"
#include "ui/table/zuv_table_row_edit.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_table_form.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/table/zuv_table_navigation.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoro/QCoroTimer>
#include <QDialog>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace zuv {

namespace {

bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

void ZuvTable::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    if (reportFocus().tableBlocked && reportFocus().tableBlocked(this)) {
        if (reportFocus().restoreModal)
            reportFocus().restoreModal();
    } else if (reportFocus().tableFocused && isVisible()) {
        reportFocus().tableFocused(this);
    }
    // A cell in edit keeps the keyboard: a closed list or a focus handle that gives the focus
    // back to the grid, after the cell took it, would otherwise leave Enter and the typing with
    // nobody to take them.
    m_cells->requestCellFocus();
    viewport()->update();
}

void ZuvTable::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    m_search.reset();
    viewport()->update();
}

bool ZuvTable::viewportEvent(QEvent* event)
{
    // Cell tooltips keep their own delay (hoverTooltip); the platform's earlier one is dropped.
    if (event->type() == QEvent::ToolTip)
        return true;
    if (event->type() == QEvent::Leave) {
        m_tipTimer.stop();
        m_tipCell = {-1, -1};
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// ---- selection and pointer ----

void ZuvTable::setSelected(int index, bool notify)
{
    if (index == m_s.selected)
        return;
    m_s.selected = index;
    viewport()->update();
    if (notify && m_s.params.onSelectionChanged)
        m_s.params.onSelectionChanged(index);
}

void ZuvTable::selectRowAndScroll(int index)
{
    setSelected(index, true);
    ensureRowVisible(index);
}

void ZuvTable::ensureRowVisible(int index)
{
    if (index < 0 || !isVisible())
        return;
    updateScrollRanges();
    const int t = index * m_s.rowHeight;
    const int p = verticalScrollBar()->value();
    const int v = bodyHeight();
    int target = p;
    if (t < p)
        target = t;
    else if (t + m_s.rowHeight > p + v)
        target = t + m_s.rowHeight - v;
    if (target != p)
        verticalScrollBar()->setValue(qBound(0, target, verticalScrollBar()->maximum()));
}

void ZuvTable::scrollHorizontallyTo(int x)
{
    horizontalScrollBar()->setValue(x);
}

void ZuvTable::selectFromPointer(int index, bool mark)
{
    if (m_s.rowEdit || m_s.busy)
        return;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    if (mark && index >= 0 && index < m_s.displayedCount() && m_s.params.onMark) {
        if (!(mods & Qt::ShiftModifier) || !m_s.params.onMarkRange) {
            m_s.markAnchor = m_s.displayedRow(index);
            if (mods & Qt::ControlModifier)
                m_s.params.onMark(index);
        } else {
            int anchor = -1;
            if (m_s.markAnchor) {
                for (int i = 0; i < m_s.displayedCount(); ++i) {
                    if (m_s.displayedRow(i) == *m_s.markAnchor) {
                        anchor = i;
                        break;
                    }
                }
            }
            if (anchor < 0)
                anchor = qBound(0, m_s.selected, qMax(0, m_s.displayedCount() - 1));
            m_s.markAnchor = m_s.displayedRow(anchor);
            QList<ZuvTableRow> range;
            for (int i = qMin(anchor, index); i <= qMax(anchor, index); ++i)
                range.append(m_s.displayedRow(i));
            m_s.params.onMarkRange(range);
        }
    }
    m_search.reset();
    setSelected(index, true);
    if (!hasFocus())
        setFocus(Qt::MouseFocusReason);
}

void ZuvTable::mousePressEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = rowAt(pos.y());
    const int c = columnAt(pos.x());
    m_pressRow = r;
    m_pressCol = c < m_s.gridColumns ? c : -1;
    m_lastPressGlobal = event->globalPosition().toPoint();
    m_lastPressPrimary = event->button() == Qt::LeftButton;
    if (event->button() != Qt::LeftButton)
        return;
    if (r == -1) {
        // Below the last row: the body itself.
        if (!m_s.rowEdit && !m_s.busy) {
            m_search.reset();
            setFocus(Qt::MouseFocusReason);
        }
        return;
    }
    if (r >= 0 && m_pressCol >= 0)
        selectFromPointer(r, !m_s.column(m_pressCol).cellPainter);
}

int ZuvTable::s_tooltipDelay = 1500;

void ZuvTable::setTooltipDelay(int milliseconds)
{
    s_tooltipDelay = milliseconds;
}

void ZuvTable::hoverTooltip(const QPoint& pos, const QPoint& global)
{
    const int r = rowAt(pos.y());
    const int c = columnAt(pos.x());
    const QPoint cell(r, c >= 0 && c < m_s.gridColumns ? c : -1);
    if (cell == m_tipCell)
        return;
    m_tipCell = cell;
    m_tipTimer.stop();
    QToolTip::hideText();
    if (r < 0 || cell.y() < 0 || !m_s.column(cell.y()).tooltip)
        return;
    const std::optional<QString> tip = m_s.column(cell.y()).tooltip(m_s.rowForRead(r));
    if (!tip || tip->isEmpty())
        return;
    m_tipText = *tip;
    m_tipGlobal = global;
    m_tipTimer.start(s_tooltipDelay);
}

void ZuvTable::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton)
        hoverTooltip(event->position().toPoint(), event->globalPosition().toPoint());
    // A wrapped row is a drag source: the primary button held beyond the start distance hands
    // the row to the owner's drag. That press then ends as no click.
    if (!(event->buttons() & Qt::LeftButton) || !m_s.params.rowWrapper || m_pressRow < 0 || m_s.rowEdit || m_s.busy)
        return;
    if ((event->globalPosition().toPoint() - m_lastPressGlobal).manhattanLength() < QApplication::startDragDistance())
        return;
    const int r = m_pressRow;
    if (r >= m_s.displayedCount())
        return;
    const ZuvTableRow row = m_s.rowForRead(r);
    const std::optional<ZuvTableRowWrap> wrap = m_s.params.rowWrapper(row);
    if (!wrap || !wrap->startDrag)
        return;
    m_pressRow = -1;
    m_pressCol = -1;
    wrap->startDrag(row, this);
}

void ZuvTable::mouseReleaseEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = rowAt(pos.y());
    int c = columnAt(pos.x());
    if (c >= m_s.gridColumns)
        c = -1;
    if (event->button() == Qt::RightButton) {
        if (r == -2)
            return;
        m_menus->showRowMenu(event->globalPosition().toPoint(), r >= 0 ? std::optional<int>(r) : std::nullopt,
                    c >= 0 ? std::optional<QString>(m_s.column(c).key) : std::nullopt);
        return;
    }
    if (event->button() != Qt::LeftButton || r < 0 || c < 0 || r != m_pressRow || c != m_pressCol)
        return;
    const ZuvTableColumn& col = m_s.column(c);
    if (col.clickEdits && m_s.editable(r, c) && !m_s.busy) {
        if (m_s.editCol < 0) {
            setSelected(r, true);
            m_rowEditing->startRowEdit(c);
        }
        return;
    }
    if (!m_lastPressPrimary)
        selectFromPointer(r, !col.cellPainter);
    if (m_s.busy || m_s.rowEdit)
        return;
    if (m_s.params.onMark && (QApplication::keyboardModifiers() & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    const ZuvTableRow row = m_s.displayedRow(r);
    if (col.onTap)
        col.onTap(row);
    else if (m_s.params.onRowTap)
        m_s.params.onRowTap(row);
}

void ZuvTable::mouseDoubleClickEvent(QMouseEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int r = rowAt(pos.y());
    int c = columnAt(pos.x());
    if (r < 0 || c < 0 || c >= m_s.gridColumns || event->button() != Qt::LeftButton)
        return;
    const ZuvTableColumn& col = m_s.column(c);
    if (m_s.rowEdit || col.onTap || col.clickEdits || (m_s.params.onRowTap && !m_s.params.onActivate))
        return;
    const Qt::KeyboardModifiers mods = QApplication::keyboardModifiers();
    const ZuvTableRow row = m_s.displayedRow(r);
    if (m_s.params.onMark && (mods & (Qt::ControlModifier | Qt::ShiftModifier)))
        return;
    if (col.onDoubleTap && !m_s.busy) {
        setSelected(r, true);
        col.onDoubleTap(row);
        return;
    }
    if (m_s.params.onCellDoubleTap && !m_s.busy) {
        setSelected(r, true);
        m_s.params.onCellDoubleTap(row, col.key);
        return;
    }
    if (col.hasChoices() && col.choiceConfirmOnDoubleTap) {
        m_lookups->chooseCell(r, c, event->globalPosition().toPoint());
        return;
    }
    if (!m_s.busy && col.browseLookup && m_s.editable(r, c)) {
        m_lookups->lookupFromBrowse(r, c);
        return;
    }
    if (!m_s.busy && col.lookupOnDoubleClick && m_s.editable(r, c)) {
        setSelected(r, true);
        m_rowEditing->startRowEdit(c);
        m_lookups->lookup();
        return;
    }
    if (col.doubleClickEdits && !m_s.busy && m_s.editable(r, c)) {
        setSelected(r, true);
        m_rowEditing->startRowEdit(c);
        return;
    }
    if (m_s.config.verticalEdit && !m_s.busy) {
        setSelected(r, true);
        openVerticalEdit();
        return;
    }
    if (m_s.params.onActivate && !m_s.busy) {
        setSelected(r, true);
        m_s.params.onActivate(r);
        return;
    }
    if (m_s.params.onOpenDocument && col.key == u"BRDOK" && m_s.editCol < 0) {
        m_s.params.onOpenDocument(zuvFieldText(row.value(QStringLiteral("BRDOK"))).trimmed());
        return;
    }
}

bool ZuvTable::focusFirstAfterBackgroundClick(QWidget* stack, const QPoint& globalPosition, QWidget* root, bool checkOnly)
{
    QWidget* start = root ? root : stack;
    if (!start)
        return false;
    QList<ZuvTable*> grids;
    ZuvTable* hit = nullptr;
    bool controlHit = false;
    auto inside = [&](QWidget* w) {
        return w->isVisible() && w->rect().contains(w->mapFromGlobal(globalPosition));
    };
    std::function<void(QWidget*, bool)> walk = [&](QWidget* w, bool inGrid) {
        if (!w->isVisible())
            return;
        // A page of a stack that is not on top is off stage.
        if (auto* s = qobject_cast<QStackedWidget*>(w->parentWidget()); s && s->currentWidget() != w)
            return;
        auto* grid = qobject_cast<ZuvTable*>(w);
        if (grid) {
            grids.append(grid);
            if (inside(grid))
                hit = grid;
            if (grid->m_gutter->isVisible() && inside(grid->m_gutter))
                controlHit = true;
        }
        if (!grid && inside(w)) {
            if (qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractSlider*>(w) ||
                qobject_cast<QComboBox*>(w) || qobject_cast<ZuvScrollGutter*>(w))
                controlHit = true;
        }
        for (QObject* child : w->children()) {
            if (auto* cw = qobject_cast<QWidget*>(child); cw && !cw->isWindow())
                walk(cw, inGrid || grid);
        }
    };
    walk(start, false);
    if (controlHit || grids.isEmpty())
        return false;
    for (ZuvTable* g : grids) {
        if (g->m_s.busy)
            return false;
    }
    if (checkOnly)
        return true;
    ZuvTable* chosen = nullptr;
    for (ZuvTable* g : grids) {
        if (g->m_s.editCol >= 0) {
            chosen = g;
            break;
        }
    }
    if (!chosen)
        chosen = hit ? hit : grids.first();
    if (chosen->m_s.editCol >= 0)
        chosen->m_s.editor->setFocus(Qt::OtherFocusReason);
    else
        chosen->setFocus(Qt::OtherFocusReason);
    chosen->ensureRowVisible(chosen->m_s.selected);
    return true;
}

// ---- keys ----

bool ZuvTable::event(QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            m_search.reset();
    }
    if (event->type() == QEvent::ShortcutOverride) {
        // The grid's own keys win over window shortcuts while it has the focus.
        auto* key = static_cast<QKeyEvent*>(event);
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) && key->key() != Qt::Key_Escape) {
            event->accept();
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void ZuvTable::keyPressEvent(QKeyEvent* event)
{
    browseKey(event);
}

void ZuvTable::browseKey(QKeyEvent* e)
{
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier, shift = mods & Qt::ShiftModifier,
               meta = mods & Qt::MetaModifier;
    const bool repeat = e->isAutoRepeat();
    const bool cellInEdit = m_s.editCol >= 0;
    e->accept();
    if (!cellInEdit && m_s.config.scanKeyHandler && m_s.config.scanKeyHandler(e))
        return;
    if (reportFocus().tableBlocked && reportFocus().tableBlocked(this)) {
        if (reportFocus().restoreModal)
            reportFocus().restoreModal();
        return;
    }
    const bool none = !ctrl && !alt && !shift && !meta;
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && none && m_s.params.arrowsScroll && !m_s.rowEdit && !cellInEdit &&
        !m_s.busy) {
        const int step = key == Qt::Key_Left ? -100 : 100;
        horizontalScrollBar()->setValue(qBound(0, horizontalScrollBar()->value() + step, horizontalScrollBar()->maximum()));
        return;
    }
    if (key == Qt::Key_P && alt && !cellInEdit && !m_s.busy) {
        if (!repeat)
            m_menus->requestSearch();
        return;
    }
    if (key == Qt::Key_M && alt && !ctrl && !repeat && !cellInEdit && !m_s.busy) {
        if (zuvOpenTableMenu(this))
            return;
    }
    if (key == Qt::Key_Escape && m_s.rowEdit) {
        m_cells->escapeEdit();
        return;
    }
    if (key == Qt::Key_Escape && !m_s.busy && !cellInEdit) {
        if (m_s.params.onKey) {
            if (auto answer = m_s.params.onKey(e); answer && *answer)
                return;
        }
        e->ignore();
        return;
    }
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !ctrl && !alt && !shift && m_s.params.arrowsNavigate &&
        m_s.params.onHorizontalArrow && !cellInEdit && !m_s.busy) {
        m_s.params.onHorizontalArrow(key == Qt::Key_Left ? -1 : 1);
        return;
    }
    if (key == Qt::Key_Insert && !shift && !repeat && !cellInEdit && !m_s.busy && m_s.displayedCount() == 0) {
        if (m_rowEditing->canInsert())
            m_rowEditing->beginInlineNew(0, true);
        return;
    }
    if ((ctrl || alt) && !cellInEdit && !m_s.busy && m_s.params.onKey) {
        if (auto answer = m_s.params.onKey(e); answer && *answer)
            return;
    }
    if (m_s.busy)
        return; // swallowed while an owner operation runs
    if (cellInEdit || m_s.displayedCount() == 0) {
        e->ignore();
        return;
    }
    const int count = m_s.displayedCount();
    const int selected = qBound(0, m_s.selected, count - 1);
    if (key == Qt::Key_Space && m_s.params.onMark) {
        if (!repeat) {
            m_s.markAnchor = m_s.displayedRow(selected);
            m_s.params.onMark(selected);
        }
        return;
    }
    if (key == Qt::Key_F3) {
        if (!repeat)
            memory().remember(m_s.displayedRow(selected));
        return;
    }
    if (!ctrl && !alt && !meta) {
        if (zuvHandleTableSearch(
                e, m_search, [this](int index) { selectRowAndScroll(index); }, searchValues(), searchFallbackValues(),
                m_s.config.searchWidth, true))
            return;
    } else if (zuvIsSearchResetKey(key)) {
        m_search.reset();
    }
    switch (key) {
    case Qt::Key_Home:
        selectRowAndScroll(0);
        return;
    case Qt::Key_End:
        selectRowAndScroll(count - 1);
        return;
    case Qt::Key_Insert:
        if (!repeat) {
            if (shift) {
                if (m_rowEditing->canInsert() && m_s.config.allowInsertBefore)
                    m_rowEditing->beginInlineNew(selected, false);
            } else if (m_rowEditing->canInsert()) {
                m_rowEditing->beginInlineNew(count, true);
            }
        }
        return;
    case Qt::Key_Delete:
        if (!repeat && m_rowEditing->canDelete())
            m_rowEditing->deleteSelected();
        else if (!repeat && m_rowEditing->deleteRefusedAsReadOnly())
            showTransientMessage(m_s.config.readOnlyMessage);
        return;
    case Qt::Key_Down:
        if (selected == count - 1 && m_rowEditing->canInsert()) {
            if (!repeat)
                m_rowEditing->beginInlineNew(count, true);
            return;
        }
        selectRowAndScroll(qMin(count - 1, selected + 1));
        return;
    case Qt::Key_Up:
        selectRowAndScroll(qMax(0, selected - 1));
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ctrl)
            selectRowAndScroll(key == Qt::Key_PageUp ? 0 : count - 1);
        else
            selectRowAndScroll(qBound(0, selected + (key == Qt::Key_PageUp ? -pageRows() : pageRows()), count - 1));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (key == Qt::Key_Right && (m_s.gridColumns < m_s.config.columns.size() || m_s.config.verticalAllFields)) {
            openVerticalEdit();
            return;
        }
        if (m_s.params.onHorizontalArrow)
            m_s.params.onHorizontalArrow(key == Qt::Key_Left ? -1 : 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (repeat)
            return;
        if (ctrl && m_s.params.onOpenDocument) {
            m_s.params.onOpenDocument(zuvFieldText(m_s.displayedRow(selected).value(QStringLiteral("BRDOK"))));
            return;
        }
        if (!shift && m_s.config.enterEditsRow) {
            m_rowEditing->startRowEdit();
            return;
        }
        if (shift || m_s.config.enterRequestsEdit) {
            m_rowEditing->requestEdit();
            return;
        }
        if (m_s.config.verticalEdit) {
            openVerticalEdit();
            return;
        }
        if (m_s.params.onActivate)
            m_s.params.onActivate(selected);
        return;
    default:
        e->ignore();
        return;
    }
}

bool ZuvTable::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_s.editor && event->type() == QEvent::KeyPress)
        return editorKey(static_cast<QKeyEvent*>(event));
    if (watched == m_s.editor && event->type() == QEvent::MouseButtonPress && m_s.editCol >= 0 &&
        m_s.column(m_s.editCol).hasChoices()) {
        if (!m_s.busy)
            m_cells->openActiveChoice(m_s.editor);
        return true;
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

bool ZuvTable::editorKey(QKeyEvent* e)
{
    if (m_s.config.scanKeyHandler && m_s.config.scanKeyHandler(e))
        return true;
    if (e->isAutoRepeat())
        return false;
    if (m_s.editCol < 0)
        return false;
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const ZuvTableColumn& col = m_s.column(m_s.editCol);
    if (key == Qt::Key_F3) {
        m_cells->copyRememberedCell();
        return true;
    }
    if (col.letterChoice && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && e->text().size() == 1 && !m_s.busy) {
        const QString typed = e->text().toUpper();
        for (const auto& [code, label] : col.choices) {
            if (code.toUpper() == typed) {
                m_cells->setEditorText(code);
                m_cells->nextCell(false, true);
                return true;
            }
        }
    }
    if (isEnterKey(key)) {
        if (m_s.config.onEnterInCell && m_s.config.onEnterInCell(col.key, m_cells->editorText()))
            return true;
        if (shift && !col.modeKey.isEmpty()) {
            m_menus->chooseInputMode();
            return true;
        }
        m_cells->nextCell(false, true, shift);
        return true;
    }
    switch (key) {
    case Qt::Key_Tab:
        m_cells->nextCell(false);
        return true;
    case Qt::Key_Backtab:
        m_cells->nextCell(true);
        return true;
    case Qt::Key_Down:
        m_cells->moveRow(1);
        return true;
    case Qt::Key_Up:
        m_cells->moveRow(-1);
        return true;
    case Qt::Key_F2:
        m_lookups->handleF2();
        return true;
    case Qt::Key_Escape:
        m_cells->escapeEdit();
        return true;
    case Qt::Key_F1:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F6:
    case Qt::Key_F7:
    case Qt::Key_F8:
    case Qt::Key_F9:
    case Qt::Key_F10:
    case Qt::Key_F11:
    case Qt::Key_F12:
        return false;
    default:
        break;
    }
    if (col.hasChoices() && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && !e->text().isEmpty())
        return true; // a choice cell takes its code from the list, not from typing
    return false;
}

} // namespace zuv
