/*
 * Opens, saves, adds and deletes grid rows, with the shared ZuvTableState holding the row in edit
 * as a pair: stored is the row as it was opened, working is the copy being changed. startRowEdit
 * fills the pair and finishRow compares it, calls the owner's save and then picks the next
 * selection. A new row is put into the state first and goes through the same edit and save, told
 * apart by its create marker. The longer operations are coroutines: the grid may be destroyed
 * while they wait, so they check a QPointer to its area before touching the state again.
 */
#include "ui/table/zuv_table_row_edit.h"

#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_cell_edit.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_table_edit_support.h"
#include "ui/table/zuv_table_host.h"
#include "ui/table/zuv_table_state.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace zuv {

using table_detail::messageOf;
using table_detail::nextFrame;
using table_detail::sameValue;

ZuvTableRowEdit::ZuvTableRowEdit(ZuvTableState& state, ZuvTableHost& host)
    : m_s(state)
    , m_host(host)
{
}

void ZuvTableRowEdit::editSelectedRow()
{
    // A new row, or one still being prepared by the owner, already occupies the edit state, so a
    // second edit is not opened over it.
    if (m_s.rowEdit || m_s.newRow || m_s.preparing)
        return;
    startRowEdit();
}

void ZuvTableRowEdit::startRowEdit(std::optional<int> columnIndex)
{
    if (m_s.busy || m_s.displayedCount() == 0)
        return;
    // The selection may lie past the end after rows went away: selected 7 with 5 rows opens row 4.
    const int i = qBound(0, m_s.selected, m_s.displayedCount() - 1);
    m_s.rowEdit = true;
    m_s.minEditReached = false;
    // The working copy and editRow are set before the search for a cell below, because editable()
    // judges the row through rowForRead, which returns the working copy for editRow. The stored
    // copy stays untouched as the base finishRow compares with.
    m_s.stored = m_s.displayedRow(i);
    m_s.working = m_s.stored;
    m_s.editRow = i;
    m_s.selected = i;
    m_host.cells().applyPictures();
    m_host.publishWorkingRow();
    m_host.area().horizontalScrollBar()->setValue(0);
    if (columnIndex && m_s.editable(i, *columnIndex)) {
        m_host.cells().startEdit(i, *columnIndex);
        return;
    }
    // Without a usable requested column, the edit starts in the first column that allows it.
    for (int c = 0; c < m_s.gridColumns; ++c) {
        if (m_s.editable(i, c)) {
            m_host.cells().startEdit(i, c);
            return;
        }
    }
    // No cell of the row can be edited: the edit state set above is taken back before the
    // read-only message shows, otherwise the grid would stay in an edit without a cell.
    m_s.rowEdit = false;
    m_s.stored.reset();
    m_s.working.reset();
    m_s.editRow = -1;
    m_host.publishWorkingRow();
    m_host.showTransientMessage(m_s.config.readOnlyMessage);
    m_host.notifyStateChanged();
}

QCoro::Task<bool> ZuvTableRowEdit::finishRow()
{
    if (m_s.busy || !m_s.stored || !m_s.working)
        co_return false;
    // Grid and controller are watched separately, since either may disappear during a wait. When
    // only the grid is gone, the controller still has its pending save cleared.
    QPointer<QAbstractScrollArea> self(&m_host.area());
    QPointer<ZuvTableController> controller(&m_host.effectiveController());
    // beginInlineNew puts the marker into the row, and startRowEdit copies it into stored, so its
    // presence there means the row is new.
    const bool creating = m_s.stored->contains(kZuvCreateMode);
    const int editedRow = m_s.editRow >= 0 ? m_s.editRow : m_s.selected;
    bool saved = false;
    controller->beginSave(editedRow, m_s.stored->value(kZuvCreateMode).toString() == u"append");
    m_host.setBusy(true);
    // The data set is noted before the first wait and the shared pointer keeps the memory alive.
    // After the save the row is remembered only if the memory still belongs to the same data set.
    const QVariant dataSet = m_host.memory().dataSet();
    std::shared_ptr<ZuvRowCopyMemory> memoryRef = m_host.sharedMemory();
    try {
        // The dates of a new row may come from defaults without the user ever visiting their
        // cells, so the date check and the column's onCommit run here for the filled ones.
        if (creating) {
            const QList<ZuvTableColumn> columns = m_s.config.columns;
            for (const ZuvTableColumn& col : columns) {
                if (!col.date)
                    continue;
                const QString value = zuvFieldText(m_s.working->value(col.key)).trimmed();
                if (value.isEmpty())
                    continue;
                const QString text = zuvValidateOrEmptyDate(col.allowEmptyDate, col.key, value);
                if (col.onCommit) {
                    // The column's check sees a copy with the checked date already in it; the
                    // working row takes the date only once the check has passed.
                    ZuvTableRow copy = *m_s.working;
                    copy[col.key] = text;
                    auto checking = col.onCommit(copy, col.key, text);
                    const auto error = co_await std::move(checking);
                    if (!self)
                        co_return false;
                    // Leaves through the catch below, so a refused date ends like a failed save:
                    // the message shows and the row stays in edit.
                    if (error)
                        throw AppError(*error);
                }
                // The edit may have been ended while the check was awaited, so the working row is
                // looked at again.
                if (m_s.working)
                    (*m_s.working)[col.key] = text;
            }
        }
        bool changed = false;
        for (auto it = m_s.working->begin(); it != m_s.working->end(); ++it) {
            if (!sameValue(it.value(), m_s.stored->value(it.key())))
                changed = true;
        }
        // A new row goes to the owner even when nothing in it was typed over; an existing one only
        // when a field differs.
        if (changed || creating) {
            // Copies, because the state may change while the owner saves, and the same edited row
            // is needed afterwards for the copy memory.
            const ZuvTableRow stored = *m_s.stored;
            const ZuvTableRow edited = *m_s.working;
            // A local copy keeps the owner's callback alive even when the owner rebuilds the grid
            // while it runs.
            saved = true;
            if (auto save = m_s.params.onSaveRow) {
                auto saving = save(stored, edited);
                co_await std::move(saving);
            }
            if (!self) {
                if (controller)
                    controller->clearPending();
                co_return false;
            }
            if (memoryRef->dataSet() == dataSet)
                memoryRef->saved(edited);
        }
    } catch (const std::exception& e) {
        if (!self) {
            if (controller)
                controller->clearPending();
            co_return false;
        }
        // The edit is not ended here: stored and working keep their contents, so the user can
        // correct the row and try again.
        m_host.setErrorText(messageOf(e));
        m_s.rowInvalid = true;
        m_host.cells().requestCellFocus();
        if (controller)
            controller->clearPending();
        m_host.setBusy(false);
        co_return false;
    }
    m_host.cells().endRowEdit();
    // One frame passes before the row count and the owner's index are read, which gives a reload
    // started by the save a chance to reach the grid.
    auto frame = nextFrame();
    co_await std::move(frame);
    if (!self) {
        if (controller)
            controller->clearPending();
        co_return false;
    }
    // The owner's index counts once a save made it reload; a row left unchanged reloads nothing, so
    // its cursor stays where the edit was rather than on the index the grid was last built with.
    const int preferred = !saved ? editedRow : (m_s.params.controller ? m_s.params.selectedIndex : -1);
    const int n = m_host.effectiveController().selectionAfterReload(m_s.ownerRowCount(), preferred);
    // An n below zero means no row: the grid's own cursor falls back to 0, while the owner is told
    // the negative value itself.
    m_s.selected = n < 0 ? 0 : n;
    if (m_s.params.onSelectionChanged)
        zuvCallOwner(m_s.params.onSelectionChanged, n);
    // Scrolling waits for the next turn of the event loop. The area is the timer's context, so the
    // call is dropped if the grid is destroyed first.
    QTimer::singleShot(0, &m_host.area(), [this, self] {
        if (self)
            m_host.ensureRowVisible(m_s.selected);
    });
    m_host.publishWorkingRow();
    m_host.cells().resetHorizontalAfterEdit();
    m_host.requestGridFocus();
    // The pending save is cleared only after selectionAfterReload has made its choice, and busy is
    // lifted last.
    if (controller)
        controller->clearPending();
    m_host.setBusy(false);
    m_host.area().viewport()->update();
    co_return true;
}

QCoro::Task<void> ZuvTableRowEdit::beginInlineNew(int position, bool append)
{
    QPointer<QAbstractScrollArea> self(&m_host.area());
    // An owner with its own append does the whole job, and no inline row is made here.
    if (append && m_s.params.onAppend) {
        if (canInsert()) {
            auto operating = externalOperation(m_s.params.onAppend);
            co_await std::move(operating);
        }
        co_return;
    }
    if (!canInsert() || (!append && !m_s.config.allowInsertBefore) || m_s.newRow)
        co_return;
    if (!append) {
        const QString question = QStringLiteral("Umetanje?");
        auto asking = confirmGridOperation(question);
        const bool yes = co_await std::move(asking);
        if (!self || !yes)
            co_return;
    }
    // An appended row goes after the last one; an inserted one takes the given place, kept within
    // 0 and the row count.
    int pos = append ? m_s.displayedCount() : qBound(0, position, m_s.displayedCount());
    ZuvTableRow row;
    // Values are laid down in layers, later ones replacing earlier ones: the column's default or
    // an empty value of its kind, then newRowDefaults, then the owner's row. Keys that match no
    // column are kept too.
    for (const ZuvTableColumn& col : m_s.config.columns) {
        if (col.defaultValue)
            row[col.key] = *col.defaultValue;
        else if (col.numeric)
            row[col.key] = 0;
        else if (col.logical)
            row[col.key] = false;
        else
            row[col.key] = QString();
    }
    if (m_s.config.newRowDefaults) {
        const ZuvTableRow defaults = m_s.config.newRowDefaults();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            row[it.key()] = it.value();
    }
    if (m_s.config.newRowFromOwner) {
        // While the owner prepares the row, this flag makes canInsert and canDelete refuse, so no
        // second insert or delete starts meanwhile.
        m_s.preparing = true;
        m_host.setErrorText(QString());
        m_host.relayout();
        try {
            auto prepare = m_s.config.newRowFromOwner;
            auto preparing = prepare();
            const ZuvTableRow owner = co_await std::move(preparing);
            if (!self)
                co_return;
            for (auto it = owner.begin(); it != owner.end(); ++it)
                row[it.key()] = it.value();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            m_s.preparing = false;
            m_host.setErrorText(messageOf(e));
            m_host.relayout();
            co_return;
        }
        // Cleared before the next check, since canInsert refuses while it is set.
        m_s.preparing = false;
        m_host.relayout();
        if (!canInsert())
            co_return;
        // The rows may have changed during the wait, so the position is worked out again.
        pos = append ? m_s.displayedCount() : qBound(0, position, m_s.displayedCount());
    }
    for (const ZuvTableColumn& col : m_s.config.columns) {
        if (col.date && !zuvFieldText(row.value(col.key)).trimmed().isEmpty())
            row[col.key] = zuvDateOnly(row.value(col.key));
    }
    if (!m_s.config.numberKey.isEmpty()) {
        const QString& key = m_s.config.numberKey;
        // An inserted row takes the number of the row it pushes down, and displayedRow shows the
        // later rows one higher: with 1, 2, 3 and position 1 the new row gets 2 and the grid shows
        // 1, 2, 3, 4. Appended to the same rows it gets 4. A last number that can't be read counts
        // as 0, which gives 1.
        if (pos < m_s.displayedCount()) {
            row[key] = m_s.displayedRow(pos).value(key);
        } else if (m_s.displayedCount() == 0) {
            row[key] = 1;
        } else {
            bool ok = false;
            const qlonglong last = zuvFieldText(m_s.displayedRow(m_s.displayedCount() - 1).value(key)).trimmed().toLongLong(&ok);
            row[key] = (ok ? last : 0) + 1;
        }
    }
    row[kZuvCreateMode] = append ? QStringLiteral("append") : QStringLiteral("insert");
    row[kZuvCreateRbr] = m_s.config.numberKey.isEmpty() ? QVariant() : row.value(m_s.config.numberKey);
    // The new row must be in the state and selected before startRowEdit, which opens whatever row
    // is selected.
    m_s.newRow = row;
    m_s.newRowPos = pos;
    m_s.selected = pos;
    m_host.invalidateDerived();
    if (m_s.config.verticalNewRows) {
        auto opening = m_host.openVerticalEdit(true);
        co_await std::move(opening);
        co_return;
    }
    startRowEdit();
}

void ZuvTableRowEdit::discardNewRow()
{
    int sel = m_s.newRowPos.value_or(m_s.selected);
    // The new row's place may not exist among the owner's rows: one appended at position 3 after
    // three rows leaves the selection on 2. With no rows it is 0, and the owner is not told of a
    // selection.
    sel = m_s.ownerRowCount() > 0 ? qBound(0, sel, m_s.ownerRowCount() - 1) : 0;
    m_host.cells().endRowEdit();
    m_s.selected = sel;
    m_host.publishWorkingRow();
    m_host.cells().resetHorizontalAfterEdit();
    if (m_s.ownerRowCount() > 0 && m_s.params.onSelectionChanged)
        zuvCallOwner(m_s.params.onSelectionChanged, m_s.selected);
    m_host.requestGridFocus();
}

void ZuvTableRowEdit::requestEdit()
{
    // The vertical form comes first, then the owner's own edit, and the inline edit when the owner
    // has none.
    if (m_s.config.verticalEdit) {
        m_host.openVerticalEdit();
        return;
    }
    if (!m_s.params.onEdit) {
        startRowEdit();
        return;
    }
    // Not awaited: a QCoro task starts running at once, and externalOperation shows a failure in
    // the grid itself.
    if (canRequestEdit())
        externalOperation(m_s.params.onEdit);
}

bool ZuvTableRowEdit::canRequestEdit() const
{
    if (!m_s.params.onEdit || !m_s.params.editable || m_s.busy || m_s.displayedCount() == 0)
        return false;
    const ZuvTableRow row = m_s.displayedRow(qBound(0, m_s.selected, m_s.displayedCount() - 1));
    // A rule that is not set, or gives no answer, allows the edit.
    return !m_s.config.rowEditable || m_s.config.rowEditable(row).value_or(true);
}

bool ZuvTableRowEdit::canInsert() const
{
    return m_s.config.allowInsert && (m_s.params.onAdd || m_s.params.onAppend) && !m_s.busy && !m_s.preparing && !m_s.newRow;
}

bool ZuvTableRowEdit::deleteRefusedAsReadOnly() const
{
    // A grid that deletes rows, refusing this one because it may not be changed (an official
    // order): the user is told why, as an edit refused for the same reason is.
    if (!(m_s.params.onDeleteRow || m_s.params.onDelete) || m_s.displayedCount() == 0 || m_s.busy || m_s.preparing || m_s.newRow
        || !m_s.config.rowEditable || m_s.config.readOnlyMessage.isEmpty())
        return false;
    const ZuvTableRow row = m_s.displayedRow(qBound(0, m_s.selected, m_s.displayedCount() - 1));
    return !m_s.config.rowEditable(row).value_or(true);
}

bool ZuvTableRowEdit::canDelete() const
{
    if (!m_s.config.allowDelete || !(m_s.params.onDeleteRow || m_s.params.onDelete) || m_s.displayedCount() == 0 || m_s.busy ||
        m_s.preparing || m_s.newRow)
        return false;
    const ZuvTableRow row = m_s.displayedRow(qBound(0, m_s.selected, m_s.displayedCount() - 1));
    if (m_s.config.rowEditable && !m_s.config.rowEditable(row).value_or(true))
        return false;
    if (m_s.config.rowDeletable && !m_s.config.rowDeletable(row).value_or(true))
        return false;
    return true;
}

QCoro::Task<void> ZuvTableRowEdit::deleteSelected()
{
    // Checked here and again after the question, as the state can change while the user decides.
    if (!canDelete())
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    // The owner's onDelete takes precedence over onDeleteRow and runs without the question asked
    // below.
    if (m_s.params.onDelete) {
        auto operating = externalOperation(m_s.params.onDelete);
        co_await std::move(operating);
        co_return;
    }
    // An open cell is committed and its row saved first; if either fails, nothing is deleted and
    // the edit stays for correction.
    if (m_s.editCol >= 0) {
        auto committing = m_host.cells().commit();
        if (!co_await std::move(committing) || !self)
            co_return;
        auto finishing = finishRow();
        if (!co_await std::move(finishing) || !self)
            co_return;
    }
    const QString question = QStringLiteral("Brisanje?");
    auto asking = confirmGridOperation(question);
    const bool yes = co_await std::move(asking);
    if (!self || !yes || !canDelete())
        co_return;
    // The row is read only after the answer, so it is the one selected now.
    const int index = qBound(0, m_s.selected, m_s.displayedCount() - 1);
    const ZuvTableRow row = m_s.displayedRow(index);
    QPointer<ZuvTableController> controller(&m_host.effectiveController());
    // The controller learns of the delete before the owner runs, so that selectionAfterReload can
    // later place the selection by it.
    controller->beginDelete(index);
    m_host.setBusy(true);
    m_host.setErrorText(QString());
    bool failed = false;
    try {
        auto remove = m_s.params.onDeleteRow;
        auto removing = remove(row);
        co_await std::move(removing);
    } catch (const std::exception& e) {
        // A failed delete keeps the selection where it was and leaves the message showing; only
        // the pending and busy states are undone.
        failed = true;
        if (self)
            m_host.setErrorText(messageOf(e));
    }
    if (self) {
        auto frame = nextFrame();
        co_await std::move(frame);
    }
    if (!self) {
        if (controller)
            controller->clearPending();
        co_return;
    }
    if (!failed) {
        // An owner that placed its own choice while it reloaded (and so ended the pending delete)
        // is followed, as after a save; else the row now at the deleted one's place is chosen.
        const int preferred = m_s.params.controller ? m_s.params.selectedIndex : -1;
        const int n = m_host.effectiveController().selectionAfterReload(m_s.ownerRowCount(), preferred);
        m_s.selected = n < 0 ? 0 : n;
        if (m_s.params.onSelectionChanged)
            zuvCallOwner(m_s.params.onSelectionChanged, n);
        QTimer::singleShot(0, &m_host.area(), [this, self] {
            if (self)
                m_host.ensureRowVisible(m_s.selected);
        });
        m_host.requestGridFocus();
    }
    if (controller)
        controller->clearPending();
    m_host.setBusy(false);
    m_host.area().viewport()->update();
}

QCoro::Task<bool> ZuvTableRowEdit::confirmGridOperation(QString question)
{
    QPointer<QAbstractScrollArea> self(&m_host.area());
    auto asking = ZuvTableDialogs::current().confirm(&m_host.area(), question, QString());
    const bool yes = co_await std::move(asking);
    // The answer is returned even when the grid has gone meanwhile, so callers must check their
    // own pointer before acting on it.
    if (self)
        m_host.requestGridFocus();
    co_return yes;
}

// The operation is taken by value: the coroutine holds its own copy, which stays valid even if the
// owner replaces its callbacks while it runs. Failures end as the grid's error text and are not
// passed on to the caller.
QCoro::Task<void> ZuvTableRowEdit::externalOperation(ZuvAsyncOp operation)
{
    if (m_s.busy || !operation)
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    m_host.setBusy(true);
    m_host.setErrorText(QString());
    try {
        auto operating = operation();
        co_await std::move(operating);
    } catch (const std::exception& e) {
        if (self)
            m_host.setErrorText(messageOf(e));
    }
    if (!self)
        co_return;
    m_host.setBusy(false);
    m_host.requestGridFocus();
}

QCoro::Task<void> ZuvTableRowEdit::editDraft(ZuvTableRow values, bool insert)
{
    QPointer<QAbstractScrollArea> self(&m_host.area());
    if (insert) {
        auto starting = beginInlineNew(m_s.displayedCount(), true);
        co_await std::move(starting);
    }
    // Starting a new row may end without an inline edit: the insert was refused, the owner did its
    // own append, or the vertical form was used. The values then have no working row to go to and
    // are dropped.
    if (!self || !m_host.area().isVisible() || m_s.busy || !m_s.rowEdit || !m_s.working)
        co_return;
    // Only the working row changes, so finishRow sees these values as differences from stored and
    // saves them.
    for (auto it = values.begin(); it != values.end(); ++it)
        (*m_s.working)[it.key()] = it.value();
    m_host.publishWorkingRow();
    const int kolicina = m_s.columnIndex(QStringLiteral("kolicina"));
    // A grid without this column keeps the cell that is already in edit.
    if (kolicina >= 0)
        m_host.cells().startEdit(m_s.editRow, kolicina);
    m_host.area().viewport()->update();
}

} // namespace zuv
