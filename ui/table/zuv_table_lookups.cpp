/*
 * Runs the table's look-ups as coroutines: they await the owner's list, a date picker or a menu,
 * then carry the answer into the cell in edit or save it straight from the browsed row. handleF2
 * decides which of the paths applies to the active column, while lookupFromBrowse and chooseCell
 * start from a row and column given to them. The table can change or disappear during an await, so
 * the code holds a QPointer to its area and, for a cell in edit, the cell generation, and compares
 * them afterwards. The lookupOpen and busy flags in the shared state keep a second operation from
 * starting meanwhile.
 */
#include "ui/table/zuv_table_lookups.h"

#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_cell_edit.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_edit_support.h"
#include "ui/table/zuv_table_host.h"
#include "ui/table/zuv_table_menu_item.h"
#include "ui/table/zuv_table_row_edit.h"
#include "ui/table/zuv_table_state.h"

#include <QAbstractScrollArea>
#include <QPointer>
#include <QTimer>

namespace zuv {

using table_detail::messageOf;
using table_detail::nextFrame;
using table_detail::sameValue;

ZuvTableLookups::ZuvTableLookups(ZuvTableState& state, ZuvTableHost& host)
    : m_s(state)
    , m_host(host)
{
}

// Opens the date picker or the owner's list for the active cell and puts the answer in its editor.
// An answer may also fill other fields, which must pass lookupUpdates before the working row
// changes. Without an answer the text stays as it was and the editor just gets the focus back.
QCoro::Task<void> ZuvTableLookups::lookup()
{
    if (m_s.editRow < 0 || m_s.editCol < 0 || m_s.busy || m_s.lookupOpen || m_s.choiceOpen)
        co_return;
    // The column is copied, so its callbacks and flags stay usable across the awaits below.
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    if (!col.lookup && !col.date)
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    const quint64 generation = m_s.cellGeneration;
    // The generation tells whether the edit that asked is still the current one. If the user has
    // moved to another cell meanwhile, the answer must not land there.
    auto sameCell = [&] { return self && m_s.cellGeneration == generation && m_s.editCol >= 0; };
    m_s.lookupOpen = true;
    const QString text = m_host.cells().editorText();
    QVariant chosen;
    bool hasChoice = false;
    // Focus returns on the next turn of the event loop, and by then the cell may have changed, so
    // the generation is compared again inside the timer. The lambda holds copies because it can
    // run after this coroutine's frame is gone. A column that advances gets its text selected;
    // otherwise the cursor goes to the end of the selection, or stays put when selectionEnd gives
    // -1 for no selection.
    auto refocus = [this, self, generation, advance = col.advanceAfterLookup] {
        QTimer::singleShot(0, self, [this, self, generation, advance] {
            if (!self || m_s.cellGeneration != generation)
                return;
            m_s.editor->setFocus(Qt::OtherFocusReason);
            if (advance)
                m_s.editor->selectAll();
            else
                m_s.editor->setCursorPosition(m_s.editor->selectionEnd() >= 0 ? m_s.editor->selectionEnd()
                                                                                       : m_s.editor->cursorPosition());
        });
    };
    try {
        if (col.date) {
            // Text that does not parse as a date opens the picker on today.
            const auto initial = zuvParseDateOnly(zuvDateOnly(text));
            auto picking = zuvDatePickerKeyboard(&m_host.area(), initial.value_or(QDate::currentDate()));
            const auto picked = co_await std::move(picking);
            if (!self)
                co_return;
            if (picked) {
                chosen = picked->toString(QStringLiteral("dd.MM.yyyy"));
                hasChoice = true;
            }
        } else {
            QWidget* anchor = col.lookupFromCell && m_s.editor->isVisible() ? static_cast<QWidget*>(m_s.editor) : &m_host.area();
            // The row is copied for the owner's callback. The working row comes first, since it
            // holds changes of this edit that the displayed row may lack.
            ZuvTableRow row = m_s.working ? *m_s.working : m_s.displayedRow(m_s.editRow);
            auto looking = col.lookup(anchor, row, col.key, text);
            const ZuvLookupAnswer answer = co_await std::move(looking);
            if (!self)
                co_return;
            if (answer) {
                if (answer->updates) {
                    // The checks may suspend too, so the cell is compared again before the working
                    // row is written. A refusal throws to the handler below with none of the
                    // updates applied.
                    auto updating = lookupUpdates(*answer->updates, row);
                    const ZuvFieldUpdates updates = co_await std::move(updating);
                    if (!sameCell()) {
                        if (self)
                            m_s.lookupOpen = false;
                        co_return;
                    }
                    if (m_s.working) {
                        for (const auto& [k, v] : updates)
                            (*m_s.working)[k] = v;
                    }
                    m_host.publishWorkingRow();
                }
                chosen = answer->value;
                hasChoice = true;
            }
        }
    } catch (const std::exception& e) {
        // With the area gone there is nowhere to show the error, so this test has to come before
        // the host is used.
        if (!self)
            co_return;
        m_host.setErrorText(messageOf(e));
        m_s.lookupOpen = false;
        if (sameCell())
            refocus();
        co_return;
    }
    // Cleared before the cell is compared: even an answer that comes too late must let the next
    // look-up open.
    m_s.lookupOpen = false;
    if (!sameCell())
        co_return;
    refocus();
    if (!hasChoice)
        co_return;
    m_host.setErrorText(QString());
    // The choice becomes the cell's starting value and text, as if the edit had begun with it. A
    // column's editText may word it differently from zuvFieldText; without a result from it the
    // plain field text is used.
    m_s.startValue = chosen;
    std::optional<QString> t;
    if (col.editText)
        t = col.editText(chosen);
    m_s.startText = t ? *t : zuvFieldText(chosen);
    m_host.cells().setEditorText(m_s.startText);
    if (col.advanceAfterLookup)
        m_s.editor->selectAll();
    else if (col.editText && zuvFieldText(chosen).size() == 1)
        m_s.editor->setCursorPosition(qMin(2, int(m_s.editor->text().size())));
    else
        m_s.editor->end(false);
    // The row is finished only when the commit succeeded and the table still exists. Saving takes
    // precedence over advancing, and a date does not advance.
    if (col.saveAfterLookup) {
        auto committing = m_host.cells().commit();
        if (co_await std::move(committing) && self) {
            auto finishing = m_host.rowEditing().finishRow();
            co_await std::move(finishing);
        }
    } else if (!col.date && col.advanceAfterLookup) {
        auto moving = m_host.cells().nextCell(false, true);
        co_await std::move(moving);
    }
}

// Checks every update against a copy of the row that already holds all of them, so a rule on one
// field sees the new values of the others. The first refusal throws, and the caller writes nothing
// until the whole set has come back.
QCoro::Task<ZuvFieldUpdates> ZuvTableLookups::lookupUpdates(ZuvFieldUpdates updates, ZuvTableRow row)
{
    ZuvTableRow copy = row;
    for (const auto& [k, v] : updates)
        copy[k] = v;
    for (const auto& [key, value] : updates) {
        const int c = [&] {
            for (int i = 0; i < m_s.config.columns.size(); ++i) {
                if (m_s.config.columns[i].key == key)
                    return i;
            }
            return -1;
        }();
        const QString refusal = QStringLiteral("Izbor ne može promeniti polje ") + key + u'.';
        if (c < 0)
            throw AppError(refusal);
        // A field is refused when its column is not editable, when its picture for the updated row
        // is a single dot, or when the column or row rule says no. A rule that gives no answer
        // counts as consent.
        const ZuvTableColumn col = m_s.column(c);
        if (!col.editable || (col.picture && col.picture(copy).value_or(QString()) == u".") ||
            (col.canEdit && !col.canEdit(copy).value_or(true)) ||
            (m_s.config.rowEditable && !m_s.config.rowEditable(copy).value_or(true)))
            throw AppError(refusal);
        // The column's own commit check runs as well, and its message replaces the general
        // refusal.
        if (col.onCommit) {
            auto checking = col.onCommit(copy, key, value);
            const auto error = co_await std::move(checking);
            if (error)
                throw AppError(*error);
        }
    }
    co_return updates;
}

// Tries three meanings of the key in a fixed order: a column with choices opens them, one of the
// two swap fields swaps, and anything else goes to lookup. A swap field ends here even when the
// swap can't run, so its own look-up is not reached by this key.
QCoro::Task<void> ZuvTableLookups::handleF2()
{
    if (m_s.editCol < 0)
        co_return;
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    if (col.hasChoices()) {
        QWidget* const anchor = m_s.editor->isVisible() ? static_cast<QWidget*>(m_s.editor) : &m_host.area();
        auto opening = m_host.cells().openActiveChoice(anchor);
        co_await std::move(opening);
        co_return;
    }
    if (m_s.config.swapFields && (col.key == m_s.config.swapFields->first || col.key == m_s.config.swapFields->second)) {
        if (!m_s.busy && m_s.rowEdit && m_s.working) {
            auto swapping = swapFields();
            co_await std::move(swapping);
        }
        co_return;
    }
    auto looking = lookup();
    co_await std::move(looking);
}

// Exchanges the two configured fields within the row in edit. It relies on handleF2 having checked
// that swapFields and the working row are set. The work is done on a copy that replaces the
// working row only after the checks accept it, so a refusal leaves both fields as they were.
QCoro::Task<void> ZuvTableLookups::swapFields()
{
    const QString firstKey = m_s.config.swapFields->first;
    const QString secondKey = m_s.config.swapFields->second;
    const int a = m_s.columnIndex(firstKey), b = m_s.columnIndex(secondKey);
    if (a < 0 || b < 0 || !m_s.editable(m_s.editRow, a) || !m_s.editable(m_s.editRow, b))
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    const quint64 generation = m_s.cellGeneration;
    m_host.setBusy(true);
    m_host.setErrorText(QString());
    const ZuvTableColumn edited = m_s.column(m_s.editCol);
    try {
        ZuvTableRow copy = *m_s.working;
        // The editor's uncommitted text takes part in the swap. When there is no parser, or it
        // returns an invalid value, the raw text is used.
        QVariant value = edited.parse ? edited.parse(m_host.cells().editorText()) : QVariant();
        if (!value.isValid())
            value = m_host.cells().editorText();
        copy[edited.key] = value;
        std::optional<QString> error;
        if (edited.onCommit) {
            auto checking = edited.onCommit(copy, edited.key, value);
            error = co_await std::move(checking);
        }
        if (!self)
            co_return;
        if (!error) {
            // An absent or null side counts as 0: with 5 in the first field and null in the
            // second, the first becomes 0 and the second 5.
            const QVariant first = copy.value(firstKey, 0);
            const QVariant second = copy.value(secondKey, 0);
            copy[firstKey] = second.isValid() && !second.isNull() ? second : QVariant(0);
            copy[secondKey] = first.isValid() && !first.isNull() ? first : QVariant(0);
            // Both checks see the row already swapped, the second field before the first, and the
            // first is skipped once there is an error.
            const ZuvTableColumn secondCol = m_s.column(b), firstCol = m_s.column(a);
            if (secondCol.onCommit) {
                auto onCommitTask = secondCol.onCommit(copy, secondKey, copy.value(secondKey));
                error = co_await onCommitTask;
            }
            if (!self)
                co_return;
            if (!error && firstCol.onCommit) {
                auto onCommitTask = firstCol.onCommit(copy, firstKey, copy.value(firstKey));
                error = co_await onCommitTask;
            }
            if (!self)
                co_return;
        }
        // If another cell has become active meanwhile, the result is dropped, but the busy state
        // below is still lifted.
        if (m_s.cellGeneration == generation && m_s.working) {
            if (!error) {
                *m_s.working = copy;
                m_host.cells().applyPictures();
                const QVariant v = m_s.working->value(edited.key);
                // The editor must show the edited column's new value, or its old text would still
                // stand there after the swap.
                m_host.cells().setEditorText(v.isValid() && !v.isNull() ? zuvFieldText(v) : QStringLiteral("0"));
                m_s.editor->selectAll();
                m_host.publishWorkingRow();
                m_host.setErrorText(QString());
                m_s.rowInvalid = false;
            } else {
                m_host.setErrorText(*error);
                m_s.rowInvalid = true;
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_host.setErrorText(messageOf(e));
        m_s.rowInvalid = true;
    }
    m_host.setBusy(false);
    m_host.cells().requestCellFocus();
    m_host.area().viewport()->update();
}

// Lets the user change one field of a row that is not in edit and saves the row at once. The
// chosen value goes through the column's onCommit and is then handed to the owner's onSaveRow with
// the row before and after.
QCoro::Task<void> ZuvTableLookups::lookupFromBrowse(int r, int c)
{
    if (m_s.busy || m_s.rowEdit || !m_s.editable(r, c) || !m_s.column(c).browseLookup)
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    m_host.selectFromPointer(r, false);
    const ZuvTableColumn col = m_s.column(c);
    const ZuvTableRow snapshot = m_s.displayedRow(r);
    // Sharing ownership keeps the memory alive through the awaits. The data set is noted now so
    // that a row saved after the table has switched to another set is not remembered there.
    std::shared_ptr<ZuvRowCopyMemory> memoryRef = m_host.sharedMemory();
    const QVariant dataSet = memoryRef->dataSet();
    m_host.setBusy(true);
    m_host.setErrorText(QString());
    // Stays empty until a save begins, so the error path clears a pending save only if there is
    // one.
    QPointer<ZuvTableController> controller;
    try {
        auto browseLookupTask = col.browseLookup(&m_host.area(), snapshot, col.key, snapshot.value(col.key));
        const auto chosen = co_await browseLookupTask;
        if (!self)
            co_return;
        if (chosen) {
            // The list may have been open for a while: the row must still exist, be editable and
            // equal the snapshot, or the save would overwrite someone's newer values.
            if (r >= m_s.displayedCount() || !m_s.editable(r, c) || m_s.displayedRow(r) != snapshot)
                throw AppError(QStringLiteral("Red je u međuvremenu promenjen. Ponovite izbor."));
            ZuvTableRow edited = snapshot;
            edited[col.key] = *chosen;
            if (col.onCommit) {
                auto checking = col.onCommit(edited, col.key, *chosen);
                const auto error = co_await std::move(checking);
                if (!self)
                    co_return;
                if (error)
                    throw AppError(*error);
            }
            // Choosing the value the field already has saves nothing.
            if (!sameValue(*chosen, snapshot.value(col.key))) {
                controller = &m_host.effectiveController();
                controller->beginSave(r);
                // The handler is copied into a local, which keeps it alive during the save even if
                // the parameters are replaced.
                if (auto save = m_s.params.onSaveRow) {
                    auto saving = save(snapshot, edited);
                    co_await std::move(saving);
                }
                if (memoryRef->dataSet() == dataSet)
                    memoryRef->saved(edited);
                // A frame passes before the row count is read, since the new selection is worked
                // out from the rows present after the save.
                if (self) {
                    auto frame = nextFrame();
                    co_await std::move(frame);
                }
                if (!self) {
                    if (controller)
                        controller->clearPending();
                    co_return;
                }
                // The owner's selected index counts only when the owner supplied the controller;
                // otherwise -1 is passed. The table's own selection is held at 0 or above, while
                // the owner is told n itself: for -1 the table keeps 0.
                const int n = m_host.effectiveController().selectionAfterReload(
                    m_s.ownerRowCount(), m_s.params.controller ? m_s.params.selectedIndex : -1);
                m_s.selected = qMax(0, n);
                if (m_s.params.onSelectionChanged)
                    zuvCallOwner(m_s.params.onSelectionChanged, n);
                if (controller)
                    controller->clearPending();
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        m_host.setErrorText(messageOf(e));
        if (controller)
            controller->clearPending();
    }
    if (!self)
        co_return;
    m_host.setBusy(false);
    m_host.cells().resetHorizontalAfterEdit();
    m_host.requestGridFocus();
    m_host.area().viewport()->update();
}

// Opens a menu of the column's choices for the given cell and puts the chosen key in its editor. A
// row already in edit must first commit its cell and finish; if either fails, the menu does not
// open and that edit stays.
QCoro::Task<void> ZuvTableLookups::chooseCell(int r, int c, QPoint global)
{
    if (m_s.busy || !m_s.editable(r, c))
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    if (m_s.rowEdit) {
        if (m_s.editCol >= 0) {
            auto committing = m_host.cells().commit();
            if (!co_await std::move(committing))
                co_return;
        }
        if (!self)
            co_return;
        auto finishing = m_host.rowEditing().finishRow();
        if (!co_await std::move(finishing))
            co_return;
    }
    if (!self)
        co_return;
    m_host.selectFromPointer(r, false);
    m_host.rowEditing().startRowEdit(c);
    const ZuvTableColumn col = m_s.column(c);
    QWidget* overlay = m_host.area().window();
    // At most 650 unless the column sets a width, and 32 less than the window: a window 500 wide
    // gives 468.
    const int width = qBound(0, col.choiceWidth.value_or(650), overlay->width() - 32);
    auto* menu = new ZuvTableMenu(overlay);
    menu->setMenuWidth(width);
    menu->setMaxMenuHeight(int(overlay->height() * 0.6));
    menu->setTitle(col.choiceTitle);
    // Read after startRowEdit, so this is the text of the cell being chosen for, not of the one
    // edited before.
    const QString current = m_host.cells().editorText();
    bool currentIsKey = false;
    for (const auto& choice : col.choices)
        currentIsKey = currentIsKey || choice.first == current;
    for (int i = 0; i < col.choices.size(); ++i) {
        ZuvTableMenuItem::Options o;
        o.value = col.choices[i].first;
        o.text = col.choices[i].second;
        o.order = i;
        if (col.choiceKeyShortcuts) {
            // Every entry carries the shortcuts of all choices, because a key press arrives at
            // whichever entry has the focus.
            for (const auto& choice : col.choices)
                o.shortcuts.append({choice.first, choice.first});
        }
        o.confirmOnDoubleTap = col.choiceConfirmOnDoubleTap;
        // The entry for the current key gets the focus, or the first one when the editor's text is
        // not among the keys.
        o.focusOnOpen = col.choiceConfirmOnDoubleTap &&
                        (currentIsKey ? col.choices[i].first == current : i == 0);
        if (col.choiceConfirmOnDoubleTap)
            o.description = col.choices[i].second;
        menu->addItem(o);
    }
    QPoint topLeft = global;
    if (col.choiceConfirmOnDoubleTap) {
        const int n = int(col.choices.size());
        // Centres the menu in the window by height, with 24 for each entry and 16 for the menu's
        // margins. Ten choices in a window 600 high need 256, under the limit of 360, so the top
        // lies 172 down.
        const double h = qMin(n * 24.0 + 16, overlay->height() * 0.6);
        topLeft.setY(overlay->mapToGlobal(QPoint(0, int((overlay->height() - h) / 2))).y());
    }
    auto choosing = menu->exec(topLeft);
    const auto chosen = co_await std::move(choosing);
    // Dismissing the menu leaves the row in edit with its text unchanged.
    if (!self || !chosen)
        co_return;
    m_host.cells().setEditorText(chosen->toString());
    auto moving = m_host.cells().nextCell();
    co_await std::move(moving);
}

} // namespace zuv
