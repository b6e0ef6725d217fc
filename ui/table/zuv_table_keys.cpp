/*
 * Turns key, mouse and focus events into calls on the table's host, reading the shared
 * ZuvTableState to choose between them. browseKey serves the grid itself: takenBeforeRows gets
 * first refusal, and what it lets through reaches rowKey with at least one displayed row.
 * editorEvent serves the cell editor and hands its key presses to editorKey. The typed search
 * reads cached column values, which rowsChanged must mark stale after the rows change. Owner
 * callbacks run in the middle of this handling, so the order of the tests decides who gets a key.
 */
#include "ui/table/zuv_table_keys.h"

#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_cell_edit.h"
#include "ui/table/zuv_table_host.h"
#include "ui/table/zuv_table_lookups.h"
#include "ui/table/zuv_table_menus.h"
#include "ui/table/zuv_table_navigation.h"
#include "ui/table/zuv_table_row_edit.h"
#include "ui/table/zuv_table_state.h"

#include <QAbstractScrollArea>
#include <QKeyEvent>
#include <QPointer>
#include <QScrollBar>

namespace zuv {

namespace {

// Covers both the main Return key and the keypad's Enter, which Qt reports as different keys.
bool isEnterKey(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Both arguments are kept as references, so the state and the host must outlive this object.
ZuvTableKeys::ZuvTableKeys(ZuvTableState& state, ZuvTableHost& host)
    : m_s(state)
    , m_host(host)
{
}

void ZuvTableKeys::focusIn()
{
    const ZuvTable::ReportFocus& focus = ZuvTable::reportFocus();
    // A blocked grid does not report itself as focused; it calls restoreModal instead, and a
    // hidden grid reports nothing.
    if (focus.tableBlocked && focus.tableBlocked(&m_host.area())) {
        if (focus.restoreModal)
            focus.restoreModal();
    } else if (focus.tableFocused && m_host.area().isVisible()) {
        focus.tableFocused(&m_host.area());
    }
    // A cell in edit keeps the keyboard: a closed list or a focus handle that gives the focus
    // back to the grid, after the cell took it, would otherwise leave Enter and the typing with
    // nobody to take them.
    m_host.cells().requestCellFocus();
    m_host.area().viewport()->update();
}

void ZuvTableKeys::focusOut()
{
    // Letters typed before the focus left must not join those typed after it returns. The repaint
    // is needed because the chosen row has a different colour without the focus.
    m_search.reset();
    m_host.area().viewport()->update();
}

// Tab and Backtab end the typed search but still return false, so the key press goes on to its
// normal handling.
bool ZuvTableKeys::takesEvent(QEvent* event)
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
            // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead
            // of firing a shortcut. Ctrl and Alt combinations and Escape are left out, so window
            // shortcuts on them keep working.
            event->accept();
            return true;
        }
    }
    return false;
}

std::optional<bool> ZuvTableKeys::editorEvent(QEvent* event)
{
    if (event->type() == QEvent::KeyPress)
        return editorKey(static_cast<QKeyEvent*>(event));
    if (event->type() == QEvent::MouseButtonPress && m_s.editCol >= 0 && m_s.column(m_s.editCol).hasChoices()) {
        // While an owner operation runs the list stays closed, yet the click is still taken, so it
        // does not reach the editor of a choice cell.
        if (!m_s.busy)
            m_host.cells().openActiveChoice(m_s.editor);
        return true;
    }
    return std::nullopt;
}

void ZuvTableKeys::rowsChanged()
{
    // The lists are not rebuilt here. The next key that reaches the typed search does it, so
    // several changes in a row cost one reading.
    m_searchDirty = true;
    m_fallbackDirty = true;
}

void ZuvTableKeys::browseKey(QKeyEvent* e)
{
    const Qt::KeyboardModifiers mods = e->modifiers();
    const Press press{e->key(), bool(mods & Qt::ControlModifier), bool(mods & Qt::AltModifier),
                      bool(mods & Qt::ShiftModifier), bool(mods & Qt::MetaModifier), e->isAutoRepeat()};
    // Accepted up front, so a branch that returns without more ado consumes the key. Branches that
    // want the parent widget to have it must call ignore().
    e->accept();
    if (takenBeforeRows(e, press))
        return;
    rowKey(e, press);
}

bool ZuvTableKeys::takenBeforeRows(QKeyEvent* e, const Press& press)
{
    const auto [key, ctrl, alt, shift, meta, repeat] = press;
    const bool cellInEdit = m_s.editCol >= 0;
    // Asked ahead of the blocked and busy tests, so scanner input is seen in those states too.
    // With a cell in edit the handler is skipped here because editorKey asks it.
    if (!cellInEdit && m_s.config.scanKeyHandler && zuvCallOwner(m_s.config.scanKeyHandler, e))
        return true;
    if (ZuvTable::reportFocus().tableBlocked && ZuvTable::reportFocus().tableBlocked(&m_host.area())) {
        if (ZuvTable::reportFocus().restoreModal)
            ZuvTable::reportFocus().restoreModal();
        return true;
    }
    const bool none = !ctrl && !alt && !shift && !meta;
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && none && m_s.params.arrowsScroll && !m_s.rowEdit && !cellInEdit &&
        !m_s.busy) {
        const int step = key == Qt::Key_Left ? -100 : 100;
        QScrollBar* bar = m_host.area().horizontalScrollBar();
        // Moves 100 per press within the bar's range: from 60, Left gives 0 rather than -40; with
        // a maximum of 300, Right from 250 gives 300.
        bar->setValue(qBound(0, bar->value() + step, bar->maximum()));
        return true;
    }
    // The search dialog would move the selection away from a row still in edit.
    if (key == Qt::Key_P && alt && !cellInEdit && !m_s.rowEdit && !m_s.busy) {
        if (!repeat)
            m_host.menus().requestSearch();
        return true;
    }
    if (key == Qt::Key_M && alt && !ctrl && !repeat && !cellInEdit && !m_s.busy) {
        // When no menu opens, the Alt key goes on and can still reach the owner's onKey below.
        if (zuvOpenTableMenu(&m_host.area()))
            return true;
    }
    if (key == Qt::Key_Escape && m_s.rowEdit) {
        m_host.cells().escapeEdit();
        return true;
    }
    if (key == Qt::Key_Escape && !m_s.busy && !cellInEdit) {
        // The owner may claim Escape first. Otherwise it is ignored, so that a parent such as a
        // dialog can act on it.
        if (m_s.params.onKey) {
            if (auto answer = zuvCallOwner(m_s.params.onKey, e); answer && *answer)
                return true;
        }
        e->ignore();
        return true;
    }
    // Stands after the scrolling test, so with both arrowsScroll and arrowsNavigate set a plain
    // arrow scrolls. It comes before the empty-grid test, so the owner hears the arrows even
    // without rows.
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !ctrl && !alt && !shift && m_s.params.arrowsNavigate &&
        m_s.params.onHorizontalArrow && !cellInEdit && !m_s.busy) {
        zuvCallOwner(m_s.params.onHorizontalArrow, key == Qt::Key_Left ? -1 : 1);
        return true;
    }
    // An empty grid has to be served here, since the test for no rows below keeps the key from
    // rowKey. The new row goes in at index 0.
    if (key == Qt::Key_Insert && !shift && !repeat && !cellInEdit && !m_s.busy && m_s.displayedCount() == 0) {
        if (m_host.rowEditing().canInsert())
            m_host.rowEditing().beginInlineNew(0, true);
        return true;
    }
    if ((ctrl || alt) && !cellInEdit && !m_s.busy && m_s.params.onKey) {
        // The callback may destroy the grid, so self is tested before any member is touched again.
        // Returning true also makes browseKey stop without using this object.
        QPointer<QAbstractScrollArea> self(&m_host.area());
        // An owner that lets the grid go from its key has taken the key with it.
        if (auto answer = zuvCallOwner(m_s.params.onKey, e); !self || (answer && *answer))
            return true;
    }
    if (m_s.busy)
        return true; // swallowed while an owner operation runs
    // Turning the empty grid away here is what lets rowKey clamp to count - 1 and read the
    // selected row.
    if (cellInEdit || m_s.displayedCount() == 0) {
        e->ignore();
        return true;
    }
    return false;
}

void ZuvTableKeys::rowKey(QKeyEvent* e, const Press& press)
{
    const auto [key, ctrl, alt, shift, meta, repeat] = press;
    const int count = m_s.displayedCount();
    // The stored selection may lie outside the rows: with 4 rows, -1 becomes 0 and 9 becomes 3.
    const int selected = qBound(0, m_s.selected, count - 1);
    if (key == Qt::Key_Space && m_s.params.onMark) {
        if (!repeat) {
            // The anchor holds the row rather than its index, and is set before the owner is
            // called. Taking Space here also keeps it out of the typed search when onMark is set.
            m_s.markAnchor = m_s.displayedRow(selected);
            zuvCallOwner(m_s.params.onMark, selected);
        }
        return;
    }
    if (key == Qt::Key_F3) {
        if (!repeat)
            m_host.memory().remember(m_s.displayedRow(selected));
        return;
    }
    if (!ctrl && !alt && !meta) {
        // Runs before the switch, so a key the search uses does not move the selection a second
        // time; a refused key carries on below. Both value lists are fetched on each such key,
        // which the caches keep cheap.
        if (zuvHandleTableSearch(
                e, m_search, [this](int index) { m_host.selectRowAndScroll(index); }, searchValues(), searchFallbackValues(),
                m_s.config.searchWidth, true))
            return;
    } else if (zuvIsSearchResetKey(key)) {
        // With Ctrl, Alt or Meta held the search is bypassed, but a key that resets it must still
        // clear the typed text before doing its own work.
        m_search.reset();
    }
    switch (key) {
    case Qt::Key_Home:
        m_host.selectRowAndScroll(0);
        return;
    case Qt::Key_End:
        m_host.selectRowAndScroll(count - 1);
        return;
    case Qt::Key_Insert:
        if (!repeat) {
            // With 5 rows and index 2 selected, Shift+Insert begins a new row with (2, false) and
            // plain Insert with (5, true), at the end.
            if (shift) {
                if (m_host.rowEditing().canInsert() && m_s.config.allowInsertBefore)
                    m_host.rowEditing().beginInlineNew(selected, false);
            } else if (m_host.rowEditing().canInsert()) {
                m_host.rowEditing().beginInlineNew(count, true);
            }
        }
        return;
    case Qt::Key_Delete:
        // A refusal is explained when it comes from read-only data; in other cases where deletion
        // is not possible the key does nothing.
        if (!repeat && m_host.rowEditing().canDelete())
            m_host.rowEditing().deleteSelected();
        else if (!repeat && m_host.rowEditing().deleteRefusedAsReadOnly())
            m_host.showTransientMessage(m_s.config.deleteRefusedMessage.isEmpty() ? m_s.config.readOnlyMessage
                                                                                  : m_s.config.deleteRefusedMessage);
        return;
    case Qt::Key_Down:
        // Down on the last row begins a new one after it. A held key stops here instead, so
        // running down the list does not start a row by accident.
        if (selected == count - 1 && m_host.rowEditing().canInsert()) {
            if (!repeat)
                m_host.rowEditing().beginInlineNew(count, true);
            return;
        }
        m_host.selectRowAndScroll(qMin(count - 1, selected + 1));
        return;
    case Qt::Key_Up:
        m_host.selectRowAndScroll(qMax(0, selected - 1));
        return;
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        if (ctrl)
            m_host.selectRowAndScroll(key == Qt::Key_PageUp ? 0 : count - 1);
        else
            m_host.selectRowAndScroll(qBound(0, selected + (key == Qt::Key_PageUp ? -m_host.pageRows() : m_host.pageRows()), count - 1));
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
        // Right opens the vertical edit when the grid shows fewer columns than are configured, for
        // example 5 of 8, or when verticalAllFields asks for it. Otherwise it goes to the owner
        // like Left.
        if (key == Qt::Key_Right && (m_s.gridColumns < m_s.config.columns.size() || m_s.config.verticalAllFields)) {
            m_host.openVerticalEdit();
            return;
        }
        if (m_s.params.onHorizontalArrow)
            zuvCallOwner(m_s.params.onHorizontalArrow, key == Qt::Key_Left ? -1 : 1);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (repeat)
            return;
        // The order ranks the meanings of Enter. With both enterEditsRow and enterRequestsEdit
        // set, Enter starts the row edit and Shift+Enter requests the edit. Ctrl+Enter without
        // onOpenDocument falls through to the same tests.
        if (ctrl && m_s.params.onOpenDocument) {
            zuvCallOwner(m_s.params.onOpenDocument, zuvFieldText(m_s.displayedRow(selected).value(QStringLiteral("BRDOK"))));
            return;
        }
        if (!shift && m_s.config.enterEditsRow) {
            m_host.rowEditing().startRowEdit();
            return;
        }
        if (shift || m_s.config.enterRequestsEdit) {
            m_host.rowEditing().requestEdit();
            return;
        }
        if (m_s.config.verticalEdit) {
            m_host.openVerticalEdit();
            return;
        }
        if (m_s.params.onActivate)
            zuvCallOwner(m_s.params.onActivate, selected);
        return;
    default:
        e->ignore();
        return;
    }
}

bool ZuvTableKeys::editorKey(QKeyEvent* e)
{
    if (m_s.config.scanKeyHandler && zuvCallOwner(m_s.config.scanKeyHandler, e))
        return true;
    // Held keys are not claimed, so one long press of Enter or Tab moves a single cell from here.
    if (e->isAutoRepeat())
        return false;
    if (m_s.editCol < 0)
        return false;
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const ZuvTableColumn& col = m_s.column(m_s.editCol);
    if (key == Qt::Key_F3) {
        m_host.cells().copyRememberedCell();
        return true;
    }
    // The typed letter is compared without regard to case, but the code is stored as configured:
    // "d" matching "D" writes "D" and moves on. A letter that matches nothing continues to the
    // tests below.
    if (col.letterChoice && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && e->text().size() == 1 && !m_s.busy) {
        const QString typed = e->text().toUpper();
        for (const auto& [code, label] : col.choices) {
            if (code.toUpper() == typed) {
                m_host.cells().setEditorText(code);
                m_host.cells().nextCell(false, true);
                return true;
            }
        }
    }
    if (isEnterKey(key)) {
        // The owner sees the column key and the current text before the cell is left, and a true
        // answer keeps the move from happening.
        if (m_s.config.onEnterInCell && zuvCallOwner(m_s.config.onEnterInCell, col.key, m_host.cells().editorText()))
            return true;
        // Shift+Enter chooses the input mode where the column has a modeKey; elsewhere the shift
        // is passed on to nextCell.
        if (shift && !col.modeKey.isEmpty()) {
            m_host.menus().chooseInputMode();
            return true;
        }
        m_host.cells().nextCell(false, true, shift);
        return true;
    }
    switch (key) {
    case Qt::Key_Tab:
        m_host.cells().nextCell(false);
        return true;
    case Qt::Key_Backtab:
        m_host.cells().nextCell(true);
        return true;
    case Qt::Key_Down:
        m_host.cells().moveRow(1);
        return true;
    case Qt::Key_Up:
        m_host.cells().moveRow(-1);
        return true;
    case Qt::Key_F2:
        m_host.lookups().handleF2();
        return true;
    case Qt::Key_Escape:
        m_host.cells().escapeEdit();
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
        // These function keys are left unclaimed; F2 and F3 have already been taken above.
        return false;
    default:
        break;
    }
    // Ctrl and Alt combinations and keys without text, such as Left and Right, still pass to the
    // editor.
    if (col.hasChoices() && !(mods & (Qt::ControlModifier | Qt::AltModifier)) && !e->text().isEmpty())
        return true; // a choice cell takes its code from the list, not from typing
    return false;
}
// Returns the upper-cased texts of one column, taken from searchKey, else numberKey, else the
// first column. A changed key setting takes effect after the next rowsChanged.
const QStringList& ZuvTableKeys::searchValues() const
{
    if (!m_searchDirty)
        return m_searchValues;
    m_searchDirty = false;
    QString key = m_s.config.searchKey;
    if (key.isEmpty())
        key = m_s.config.numberKey;
    if (key.isEmpty() && !m_s.config.columns.isEmpty())
        key = m_s.config.columns.first().key;
    m_searchValues.clear();
    m_searchValues.reserve(m_s.displayedCount());
    for (int i = 0; i < m_s.displayedCount(); ++i)
        m_searchValues.append(zuvFieldText(m_s.newRow ? m_s.displayedRow(i).value(key) : m_s.rows[i].value(key)).toUpper());
    return m_searchValues;
}

// No value means that no fallback column is configured, while an empty list means there are no
// rows. Unlike searchValues, these texts keep their case.
const std::optional<QStringList>& ZuvTableKeys::searchFallbackValues() const
{
    if (!m_fallbackDirty)
        return m_fallbackValues;
    m_fallbackDirty = false;
    // Cleared before the key is tested, so an old list does not survive once the fallback key is
    // gone.
    m_fallbackValues.reset();
    const QString& key = m_s.config.searchFallbackKey;
    if (key.isEmpty())
        return m_fallbackValues;
    QStringList values;
    values.reserve(m_s.displayedCount());
    for (int i = 0; i < m_s.displayedCount(); ++i)
        values.append(zuvFieldText(m_s.newRow ? m_s.displayedRow(i).value(key) : m_s.rows[i].value(key)));
    m_fallbackValues = std::move(values);
    return m_fallbackValues;
}

} // namespace zuv
