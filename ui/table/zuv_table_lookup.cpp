/*
 * Runs the choices a user makes on a table: lookups and date picks for a cell, swapping two
 * fields, choice, row and mode menus, and text search. The methods are coroutines that suspend
 * while a popup, a check or a save is pending, so the table may be gone or the cell may have
 * changed when they resume; a QPointer to the table and, for cell edits, a saved cellGeneration
 * detect this. During a row edit, results go into the working row and the editor and are announced
 * through publishWorkingRow, while a lookup from browsing saves through the owner's callback. The
 * flags busy, lookupOpen and m_menuOpen in the shared state keep a second operation from starting
 * meanwhile.
 */
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_private.h"

#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_quantity.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_appearance.h"
#include "ui/table/zuv_table_cell_edit.h"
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

using table_detail::messageOf;
using table_detail::nextFrame;
using table_detail::sameValue;

// ---- lookups ----

QCoro::Task<void> ZuvTable::lookup()
{
    // Needs an open cell. The lookupOpen flag set below blocks a second lookup while this one
    // waits, so the paths on which the table survives have to clear it again.
    if (m_s.editRow < 0 || m_s.editCol < 0 || m_s.busy || m_s.lookupOpen || m_s.choiceOpen)
        co_return;
    // A copy held in the coroutine frame, so the column's callbacks stay usable across the
    // suspensions below.
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    if (!col.lookup && !col.date)
        co_return;
    QPointer<ZuvTable> self(this);
    const quint64 generation = m_s.cellGeneration;
    // True while the table is alive, the generation is the one seen at the start and a cell is
    // still being edited. A result that arrives later than that must not be written into whatever
    // cell is open by then.
    auto sameCell = [&] { return self && self->m_s.cellGeneration == generation && self->m_s.editCol >= 0; };
    m_s.lookupOpen = true;
    const QString text = m_cells->editorText();
    QVariant chosen;
    bool hasChoice = false;
    // The focus change is queued, so it runs after lookup() has placed the new text, and it tests
    // the generation again because a commit or a move may have happened by then. Without
    // advanceAfterLookup the cursor goes to the end of a selection, which also drops it: with
    // characters 1 to 3 of "12345" selected it lands at 3. With no selection, selectionEnd() is -1
    // and the cursor stays put.
    auto refocus = [self, generation, advance = col.advanceAfterLookup] {
        QTimer::singleShot(0, self, [self, generation, advance] {
            if (!self || self->m_s.cellGeneration != generation)
                return;
            self->m_s.editor->setFocus(Qt::OtherFocusReason);
            if (advance)
                self->m_s.editor->selectAll();
            else
                self->m_s.editor->setCursorPosition(self->m_s.editor->selectionEnd() >= 0 ? self->m_s.editor->selectionEnd()
                                                                                       : self->m_s.editor->cursorPosition());
        });
    };
    try {
        if (col.date) {
            // The picker opens on the date in the editor, or on today when the text does not parse
            // as a date.
            const auto initial = zuvParseDateOnly(zuvDateOnly(text));
            auto picking = zuvDatePickerKeyboard(this, initial.value_or(QDate::currentDate()));
            const auto picked = co_await std::move(picking);
            if (!self)
                co_return;
            if (picked) {
                chosen = picked->toString(QStringLiteral("dd.MM.yyyy"));
                hasChoice = true;
            }
        } else {
            QWidget* anchor = col.lookupFromCell && m_s.editor->isVisible() ? static_cast<QWidget*>(m_s.editor) : this;
            // A copy of the row including edits not yet saved, if there are any. It must live
            // until lookupUpdates finishes, because that coroutine takes it by reference.
            ZuvTableRow row = m_s.working ? *m_s.working : m_s.displayedRow(m_s.editRow);
            auto looking = col.lookup(anchor, row, col.key, text);
            const ZuvLookupAnswer answer = co_await std::move(looking);
            if (!self)
                co_return;
            if (answer) {
                if (answer->updates) {
                    // The extra fields are checked as a group before any is written. A refusal
                    // throws to the handler below, leaving the working row and the editor text as
                    // they were.
                    auto updating = lookupUpdates(*answer->updates, row);
                    const ZuvFieldUpdates updates = co_await std::move(updating);
                    // Checks may suspend, so the cell is tested again. If only the cell changed,
                    // lookupOpen is cleared here; otherwise the guard at the top would refuse
                    // later lookups.
                    if (!sameCell()) {
                        if (self)
                            m_s.lookupOpen = false;
                        co_return;
                    }
                    if (m_s.working) {
                        for (const auto& [k, v] : updates)
                            (*m_s.working)[k] = v;
                    }
                    // Only the extra fields are published here; the chosen value itself goes
                    // through the editor text further down.
                    publishWorkingRow();
                }
                chosen = answer->value;
                hasChoice = true;
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setErrorText(messageOf(e));
        m_s.lookupOpen = false;
        if (sameCell())
            refocus();
        co_return;
    }
    // Cleared before the cell test, since returning first would leave the table marked as having a
    // lookup open.
    m_s.lookupOpen = false;
    if (!sameCell())
        co_return;
    refocus();
    // Closing the picker without a choice gives the focus back but keeps the text, the error
    // message and the start value.
    if (!hasChoice)
        co_return;
    setErrorText(QString());
    m_s.startValue = chosen;
    std::optional<QString> t;
    // The column may supply its own editing text for the value; when it has no callback or the
    // callback returns nothing, the plain field text is used.
    if (col.editText)
        t = col.editText(chosen);
    m_s.startText = t ? *t : zuvFieldText(chosen);
    m_cells->setEditorText(m_s.startText);
    if (col.advanceAfterLookup)
        m_s.editor->selectAll();
    else if (col.editText && zuvFieldText(chosen).size() == 1)
        m_s.editor->setCursorPosition(qMin(2, int(m_s.editor->text().size())));
    else
        m_s.editor->end(false);
    // Saving takes precedence over advancing. The row is finished only if the commit succeeds and
    // the table still exists. Date columns do not advance from here.
    if (col.saveAfterLookup) {
        auto committing = m_cells->commit();
        if (co_await std::move(committing) && self) {
            auto finishing = m_rowEditing->finishRow();
            co_await std::move(finishing);
        }
    } else if (!col.date && col.advanceAfterLookup) {
        auto moving = m_cells->nextCell(false, true);
        co_await std::move(moving);
    }
}

QCoro::Task<ZuvFieldUpdates> ZuvTable::lookupUpdates(const ZuvFieldUpdates& updates, const ZuvTableRow& row)
{
    // All updates are applied to the copy first, so the rules of one column see the new values of
    // the others whatever the order. If A and B change together, A's check already sees the new B.
    ZuvTableRow copy = row;
    for (const auto& [k, v] : updates)
        copy[k] = v;
    for (const auto& [key, value] : updates) {
        // Gives -1 for a key that matches no column, which is refused below: a lookup can change
        // only fields the table defines.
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
        const ZuvTableColumn col = m_s.column(c);
        // A missing answer from canEdit or rowEditable counts as permission, and a missing picture
        // as not being ".". These callbacks receive the updated copy, so a new value can itself
        // make a field refuse the change.
        if (!col.editable || (col.picture && col.picture(copy).value_or(QString()) == u".") ||
            (col.canEdit && !col.canEdit(copy).value_or(true)) ||
            (m_s.config.rowEditable && !m_s.config.rowEditable(copy).value_or(true)))
            throw AppError(refusal);
        if (col.onCommit) {
            auto checking = col.onCommit(copy, key, value);
            const auto error = co_await std::move(checking);
            if (error)
                throw AppError(*error);
        }
    }
    // The updates are returned unchanged; this method only validates, and the caller does the
    // writing.
    co_return updates;
}

QCoro::Task<void> ZuvTable::handleF2()
{
    if (m_s.editCol < 0)
        co_return;
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    // Choices come first, then swapping, then lookup. A column with choices therefore never
    // reaches its lookup through this method.
    if (col.hasChoices()) {
        QWidget* const anchor = m_s.editor->isVisible() ? static_cast<QWidget*>(m_s.editor) : this;
        auto opening = m_cells->openActiveChoice(anchor);
        co_await std::move(opening);
        co_return;
    }
    if (m_s.config.swapFields && (col.key == m_s.config.swapFields->first || col.key == m_s.config.swapFields->second)) {
        if (!m_s.busy && m_s.rowEdit && m_s.working) {
            auto swapping = swapFields();
            co_await std::move(swapping);
        }
        // Returns even when the swap could not run, so a swap field does not fall through to a
        // lookup.
        co_return;
    }
    auto looking = lookup();
    co_await std::move(looking);
}

QCoro::Task<void> ZuvTable::swapFields()
{
    // Dereferences swapFields, and later the working row, without testing them; handleF2 checks
    // both, as well as busy and rowEdit, before calling.
    const QString firstKey = m_s.config.swapFields->first;
    const QString secondKey = m_s.config.swapFields->second;
    const int a = m_s.columnIndex(firstKey), b = m_s.columnIndex(secondKey);
    if (a < 0 || b < 0 || !m_s.editable(m_s.editRow, a) || !m_s.editable(m_s.editRow, b))
        co_return;
    QPointer<ZuvTable> self(this);
    const quint64 generation = m_s.cellGeneration;
    setBusy(true);
    setErrorText(QString());
    const ZuvTableColumn edited = m_s.column(m_s.editCol);
    try {
        // The work is done on a copy, so a failed check or an exception leaves the working row
        // untouched.
        ZuvTableRow copy = *m_s.working;
        // The editor may hold text not yet committed, so it is read into the copy before the swap.
        // Text that the column cannot parse, or has no parser for, is kept as a string for
        // onCommit to judge.
        QVariant value = edited.parse ? edited.parse(m_cells->editorText()) : QVariant();
        if (!value.isValid())
            value = m_cells->editorText();
        copy[edited.key] = value;
        std::optional<QString> error;
        if (edited.onCommit) {
            auto checking = edited.onCommit(copy, edited.key, value);
            error = co_await std::move(checking);
        }
        if (!self)
            co_return;
        if (!error) {
            // A missing or null side becomes 0 on the other. With first = 5 and second empty, the
            // result is first = 0 and second = 5.
            const QVariant first = copy.value(firstKey, 0);
            const QVariant second = copy.value(secondKey, 0);
            copy[firstKey] = second.isValid() && !second.isNull() ? second : QVariant(0);
            copy[secondKey] = first.isValid() && !first.isNull() ? first : QVariant(0);
            const ZuvTableColumn secondCol = m_s.column(b), firstCol = m_s.column(a);
            // Both fields are checked after the exchange, so each check sees the swapped pair. The
            // second field goes first, and its error skips the check of the first.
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
        // The outcome is applied only to the edit it started from; if the generation moved on,
        // neither the row nor the error is touched here.
        if (m_s.cellGeneration == generation && m_s.working) {
            if (!error) {
                *m_s.working = copy;
                m_cells->applyPictures();
                // The edited column is one of the two swapped, so its editor must be reloaded from
                // the row; otherwise the old text would remain and a later commit could put it
                // back.
                const QVariant v = m_s.working->value(edited.key);
                m_cells->setEditorText(v.isValid() && !v.isNull() ? zuvFieldText(v) : QStringLiteral("0"));
                m_s.editor->selectAll();
                publishWorkingRow();
                setErrorText(QString());
                m_s.rowInvalid = false;
            } else {
                setErrorText(*error);
                m_s.rowInvalid = true;
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setErrorText(messageOf(e));
        m_s.rowInvalid = true;
    }
    // Reached after success, a refused check and an exception alike, so the table does not stay
    // busy while it exists.
    setBusy(false);
    m_cells->requestCellFocus();
    viewport()->update();
}

QCoro::Task<void> ZuvTable::lookupFromBrowse(int r, int c)
{
    if (m_s.busy || m_s.rowEdit || !m_s.editable(r, c) || !m_s.column(c).browseLookup)
        co_return;
    QPointer<ZuvTable> self(this);
    selectFromPointer(r, false);
    const ZuvTableColumn col = m_s.column(c);
    // Serves as the old row for the save and as the reference for noticing that the row changed
    // while the lookup was open.
    const ZuvTableRow snapshot = m_s.displayedRow(r);
    // Shared ownership keeps the copy memory alive even if the table is destroyed during the save.
    // The configured memory is preferred over the table's own.
    std::shared_ptr<ZuvRowCopyMemory> memoryRef = m_s.config.rowCopyMemory ? m_s.config.rowCopyMemory : m_ownMemory;
    const QVariant dataSet = memoryRef->dataSet();
    setBusy(true);
    setErrorText(QString());
    QPointer<ZuvTableController> controller;
    try {
        auto browseLookupTask = col.browseLookup(this, snapshot, col.key, snapshot.value(col.key));
        const auto chosen = co_await browseLookupTask;
        if (!self)
            co_return;
        if (chosen) {
            // The index r may by now be out of range or belong to another row after a reload. Any
            // difference from the snapshot refuses the choice, so a value picked for one row is
            // not saved into another.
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
            // Choosing the value already present skips the save, although onCommit has run by this
            // point.
            if (!sameValue(*chosen, snapshot.value(col.key))) {
                controller = &effectiveController();
                controller->beginSave(r);
                if (auto save = m_s.params.onSaveRow) {
                    auto saving = save(snapshot, edited);
                    co_await std::move(saving);
                }
                // The saved row is remembered only if the memory still refers to the same data set
                // as before the lookup; a switch in between would attach it to the wrong data.
                if (memoryRef->dataSet() == dataSet)
                    memoryRef->saved(edited);
                // Waiting a frame lets the owner deliver reloaded rows before the selection is
                // worked out from the row count.
                if (self) {
                    auto frame = nextFrame();
                    co_await std::move(frame);
                }
                // The save has finished but the table is gone. The controller can outlive it, so
                // its pending save is cleared through the guarded pointer.
                if (!self) {
                    if (controller)
                        controller->clearPending();
                    co_return;
                }
                const int n = effectiveController().selectionAfterReload(
                    m_s.ownerRowCount(), m_s.params.controller ? m_s.params.selectedIndex : -1);
                // The stored selection never goes below 0, while the callback gets the raw result:
                // for n = -1 the table keeps 0 and the owner is told -1.
                m_s.selected = qMax(0, n);
                if (m_s.params.onSelectionChanged)
                    m_s.params.onSelectionChanged(n);
                if (controller)
                    controller->clearPending();
            }
        }
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setErrorText(messageOf(e));
        // The pointer is set only just before beginSave, so a failure in the lookup or in onCommit
        // has no pending save to clear.
        if (controller)
            controller->clearPending();
    }
    if (!self)
        co_return;
    setBusy(false);
    m_cells->resetHorizontalAfterEdit();
    requestGridFocus();
    viewport()->update();
}

QCoro::Task<void> ZuvTable::chooseCell(int r, int c, QPoint global)
{
    if (m_s.busy || !m_s.editable(r, c))
        co_return;
    QPointer<ZuvTable> self(this);
    // An edit in progress must be committed and its row finished before another row edit starts.
    // If either step fails, the user stays where the problem is and no menu opens.
    if (m_s.rowEdit) {
        if (m_s.editCol >= 0) {
            auto committing = m_cells->commit();
            if (!co_await std::move(committing))
                co_return;
        }
        if (!self)
            co_return;
        auto finishing = m_rowEditing->finishRow();
        if (!co_await std::move(finishing))
            co_return;
    }
    if (!self)
        co_return;
    selectFromPointer(r, false);
    m_rowEditing->startRowEdit(c);
    const ZuvTableColumn col = m_s.column(c);
    QWidget* overlay = window();
    // Leaves 32 pixels of the window's width free: in a window 500 wide, the default 650 is cut to
    // 468.
    const int width = qBound(0, col.choiceWidth.value_or(650), overlay->width() - 32);
    auto* menu = new ZuvTableMenu(overlay);
    menu->setMenuWidth(width);
    menu->setMaxMenuHeight(int(overlay->height() * 0.6));
    menu->setTitle(col.choiceTitle);
    const QString current = m_cells->editorText();
    // Records whether the editor text equals one of the choice keys. If not, the first entry takes
    // the focus in menus confirmed by double tap.
    bool currentIsKey = false;
    for (const auto& choice : col.choices)
        currentIsKey = currentIsKey || choice.first == current;
    for (int i = 0; i < col.choices.size(); ++i) {
        ZuvTableMenuItem::Options o;
        o.value = col.choices[i].first;
        o.text = col.choices[i].second;
        o.order = i;
        if (col.choiceKeyShortcuts) {
            // Every entry carries the shortcuts of all choices, not just its own.
            for (const auto& choice : col.choices)
                o.shortcuts.append({choice.first, choice.first});
        }
        o.confirmOnDoubleTap = col.choiceConfirmOnDoubleTap;
        o.focusOnOpen = col.choiceConfirmOnDoubleTap &&
                        (currentIsKey ? col.choices[i].first == current : i == 0);
        if (col.choiceConfirmOnDoubleTap)
            o.description = col.choices[i].second;
        menu->addItem(o);
    }
    QPoint topLeft = global;
    if (col.choiceConfirmOnDoubleTap) {
        const int n = int(col.choices.size());
        // Centres the menu vertically using an estimated height of 24 per entry plus 16, capped at
        // 60% of the window. Five entries give 136, so in a window 800 high the top is at 332. The
        // horizontal position stays at the given point.
        const double h = qMin(n * 24.0 + 16, overlay->height() * 0.6);
        topLeft.setY(overlay->mapToGlobal(QPoint(0, int((overlay->height() - h) / 2))).y());
    }
    auto choosing = menu->exec(topLeft);
    const auto chosen = co_await std::move(choosing);
    // Dismissing the menu leaves the row edit started above open.
    if (!self || !chosen)
        co_return;
    m_cells->setEditorText(chosen->toString());
    auto moving = m_cells->nextCell();
    co_await std::move(moving);
}

// ---- menus, search and the one-row form ----

namespace {

// The menu a screen's menu button opened: its first enabled entry takes the keyboard focus.
void focusFirstMenuEntry()
{
    if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
        for (QAction* action : menu->actions()) {
            if (!action->isSeparator() && action->isEnabled() && action->isVisible()) {
                menu->setActiveAction(action);
                return;
            }
        }
        // An open QMenu ends the search even if none of its entries can take the focus; the
        // table's own menu is tried only when no QMenu is the active popup.
        return;
    }
    if (ZuvTableMenu* menu = ZuvTableMenu::active()) {
        for (ZuvTableMenuItem* item : menu->items()) {
            if (item->isEntryEnabled() && item->isVisible()) {
                item->setFocus(Qt::PopupFocusReason);
                return;
            }
        }
    }
}

// As a click on the button: a button with a menu opens it (and waits there until it closes); the
// focus moves to its first entry after the menu has shown.
void openMenuButton(QAbstractButton* button)
{
    QPointer<QAbstractButton> guard(button);
    // Queued before the click, because click() may not return until the menu closes. Queued
    // afterwards, it would run when there is no menu left to focus.
    QTimer::singleShot(0, button, [guard] {
        if (guard)
            focusFirstMenuEntry();
    });
    button->click();
}

} // namespace

// Returns true only if a menu button was found and clicked, so a caller can tell that nothing was
// opened.
bool zuvOpenTableMenu(QWidget* grid)
{
    auto isMenuButton = [](QWidget* w) {
        auto* b = qobject_cast<QAbstractButton*>(w);
        if (!b || !b->isEnabled() || !b->isVisible())
            return false;
        const QString tip = b->toolTip();
        return tip == u"Meni (Alt+M)" || tip == u"Meni";
    };
    // Depth-first search below w. Separate windows and stacked widgets are skipped whole, so a
    // button on another page or in another dialog is not picked up. A std::function is used
    // because the lambda calls itself.
    std::function<QAbstractButton*(QWidget*)> search = [&](QWidget* w) -> QAbstractButton* {
        for (QObject* child : w->children()) {
            auto* cw = qobject_cast<QWidget*>(child);
            if (!cw || cw->isWindow() || qobject_cast<QStackedWidget*>(cw))
                continue;
            if (isMenuButton(cw))
                return qobject_cast<QAbstractButton*>(cw);
            if (auto* found = search(cw))
                return found;
        }
        return nullptr;
    };
    // Climbs from the grid outwards, so the button in the closest enclosing container wins. A
    // stacked widget ends the climb without being searched, unless it is itself the window; a
    // window is searched last.
    for (QWidget* w = grid->parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<QStackedWidget*>(w) || w->isWindow()) {
            if (auto* found = w->isWindow() ? search(w) : nullptr) {
                openMenuButton(found);
                return true;
            }
            return false;
        }
        if (auto* found = search(w)) {
            openMenuButton(found);
            return true;
        }
        // Tested after the search, so a button inside the card is found but one outside it is not.
        if (w->property("zuvCard").toBool())
            return false;
    }
    return false;
}

QCoro::Task<void> ZuvTable::showRowMenu(QPoint global, std::optional<int> row, std::optional<QString> columnKey)
{
    if (m_s.editCol >= 0 || m_s.rowEdit || m_s.busy || m_menuOpen)
        co_return;
    QPointer<ZuvTable> self(this);
    if (!row)
        setFocus(Qt::MouseFocusReason);
    else
        selectFromPointer(*row, false);
    // The row as it was when the menu opened. Labels, enabled states and the chosen action all use
    // this copy, even if the table changes while the menu is showing.
    const std::optional<ZuvTableRow> copy = row ? std::optional<ZuvTableRow>(m_s.displayedRow(*row)) : std::nullopt;
    QList<ZuvTableOption> filtered;
    for (const ZuvTableOption& o : m_s.config.options) {
        // An option without columns is offered everywhere; one with columns only when the menu was
        // opened on one of them.
        if (o.columns.isEmpty() || (columnKey && o.columns.contains(*columnKey)))
            filtered.append(o);
    }
    // Without a row, options are disabled, since their actions need one. With a row, a missing
    // callback or a missing answer means enabled.
    auto enabledFor = [&](const ZuvTableOption& o) {
        if (!copy)
            return false;
        return !o.enabled || o.enabled(*copy).value_or(true);
    };
    auto labelOf = [&](const ZuvTableOption& o) {
        if (copy && o.labelFor) {
            if (auto t = o.labelFor(*copy))
                return *t;
        }
        return o.label;
    };
    auto* menu = new ZuvTableMenu(window());
    menu->setMenuWidth(260);
    auto add = [&](const QString& value, const QString& text, bool enabled) {
        ZuvTableMenuItem::Options item;
        item.value = value;
        item.text = text;
        item.enabled = enabled;
        menu->addItem(item);
    };
    for (int i = 0; i < filtered.size(); ++i) {
        // The number in the value is the index into filtered, not the position in the menu, so
        // that list must stay unchanged until the choice is decoded.
        if (!filtered[i].afterStandard && !filtered[i].rowSpecific)
            add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), enabledFor(filtered[i]));
    }
    const auto& actions = m_s.config.rowActions;
    if (actions.contains(ZuvTableRowAction::Add))
        add(QStringLiteral("append"), QStringLiteral("Dodaj"), m_rowEditing->canInsert());
    if (row && actions.contains(ZuvTableRowAction::Edit)) {
        bool enabled = false;
        // When the owner handles editing, the row editor decides whether it can be requested;
        // otherwise one editable grid column in the row is enough.
        if (m_s.params.onEdit) {
            enabled = m_rowEditing->canRequestEdit();
        } else {
            for (int c = 0; c < m_s.gridColumns; ++c)
                enabled = enabled || m_s.editable(*row, c);
        }
        add(QStringLiteral("edit"), QStringLiteral("Izmeni"), enabled);
    }
    if (row && m_s.config.allowInsertBefore && actions.contains(ZuvTableRowAction::Insert))
        add(QStringLiteral("insert"), QStringLiteral("Umetni"), m_rowEditing->canInsert());
    if (row && actions.contains(ZuvTableRowAction::Delete))
        add(QStringLiteral("delete"), QStringLiteral("Obriši"), m_rowEditing->canDelete());
    bool anyAfter = false;
    for (const ZuvTableOption& o : filtered)
        anyAfter = anyAfter || o.afterStandard;
    if (anyAfter)
        menu->addDivider();
    for (int i = 0; i < filtered.size(); ++i) {
        if (filtered[i].afterStandard && !filtered[i].rowSpecific)
            add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), enabledFor(filtered[i]));
    }
    if (m_s.config.verticalAllFields && row) {
        menu->addDivider();
        add(QStringLiteral("details"), QStringLiteral("Ostali podaci"), true);
    }
    if (row) {
        for (int i = 0; i < filtered.size(); ++i) {
            // Options tied to a row are left out when disabled rather than shown greyed, and each
            // gets its own divider.
            if (filtered[i].rowSpecific && enabledFor(filtered[i])) {
                menu->addDivider();
                add(QStringLiteral("business:%1").arg(i), labelOf(filtered[i]), true);
            }
        }
    }
    m_menuOpen = true;
    auto choosing = menu->exec(global);
    const auto chosen = co_await std::move(choosing);
    if (!self)
        co_return;
    m_menuOpen = false;
    if (!chosen)
        co_return;
    const QString value = chosen->toString();
    if (value.startsWith(u"business:")) {
        // Drops the nine characters of "business:", so "business:2" gives index 2. Range and
        // enabled state are tested again before the action runs.
        const int index = value.mid(9).toInt();
        if (copy && index >= 0 && index < filtered.size()) {
            const ZuvTableOption option = filtered[index];
            if ((!option.enabled || option.enabled(*copy).value_or(true)) && option.action) {
                QCoro::Task<void> acting = option.action(*copy);
                co_await acting;
            }
        }
    } else if (value == u"details") {
        auto opening = openVerticalEdit();
        co_await std::move(opening);
    } else if (value == u"edit") {
        m_rowEditing->requestEdit();
    } else if (value == u"append") {
        // Appending starts at the index just past the last row: 5 when five rows are shown.
        // Inserting uses the clicked row's index instead.
        auto starting = m_rowEditing->beginInlineNew(displayedCount(), true);
        co_await std::move(starting);
    } else if (value == u"insert" && row) {
        auto starting = m_rowEditing->beginInlineNew(*row, false);
        co_await std::move(starting);
    } else if (value == u"delete") {
        auto deleting = m_rowEditing->deleteSelected();
        co_await std::move(deleting);
    }
}

QCoro::Task<void> ZuvTable::chooseInputMode()
{
    if (m_s.editCol < 0 || m_s.busy)
        co_return;
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    if (col.modeKey.isEmpty() || col.modes.isEmpty())
        co_return;
    QPointer<ZuvTable> self(this);
    // The typed value is committed before the mode menu opens. The commit can suspend, so the
    // table, the working row and the editor's visibility are tested again afterwards.
    auto committing = m_cells->commit();
    if (!co_await std::move(committing) || !self || !m_s.working)
        co_return;
    if (!m_s.editor->isVisible())
        co_return;
    const QVariant held = m_s.working->value(col.modeKey);
    // A row with no stored mode is shown in the menu as having the single-space code.
    const QString current = (!held.isValid() || held.isNull()) ? QStringLiteral(" ") : zuvFieldText(held);
    auto* menu = new ZuvInputModeMenu(col.modes, current, window());
    auto choosing = menu->exec(m_s.editor->mapToGlobal(QPoint(0, m_s.editor->height())));
    const auto code = co_await std::move(choosing);
    if (!self || !m_s.working)
        co_return;
    // Dismissing the menu only returns the focus to the cell; the commit made above stands.
    if (!code) {
        m_cells->requestCellFocus();
        co_return;
    }
    (*m_s.working)[col.modeKey] = *code;
    viewport()->update();
    publishWorkingRow();
    auto moving = m_cells->nextCell(false, true);
    co_await std::move(moving);
}

QCoro::Task<void> ZuvTable::requestSearch()
{
    QPointer<ZuvTable> self(this);
    // A search supplied by the owner replaces the built-in dialog completely.
    if (auto search = m_s.params.onSearch) {
        auto searching = search();
        co_await std::move(searching);
        co_return;
    }
    auto* dialog = new QDialog(this);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setObjectName(QStringLiteral("zuv-table-search"));
    dialog->setWindowTitle(QStringLiteral("Pretraga"));
    auto* layout = new QVBoxLayout(dialog);
    auto* title = new QLabel(QStringLiteral("Pretraga"), dialog);
    title->setObjectName(QStringLiteral("zuv-dialog-title"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("Šifra ili tekst"), dialog));
    auto* field = new QLineEdit(dialog);
    field->setObjectName(QStringLiteral("zuv-table-search-text"));
    layout->addWidget(field);
    auto* error = new QLabel(dialog);
    error->setObjectName(QStringLiteral("zuv-table-search-error"));
    error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    error->hide();
    layout->addWidget(error);
    auto* buttons = new QDialogButtonBox(dialog);
    auto* cancel = buttons->addButton(QStringLiteral("Otkaži"), QDialogButtonBox::RejectRole);
    auto* find = buttons->addButton(QStringLiteral("Pronađi"), QDialogButtonBox::AcceptRole);
    find->setDefault(true);
    Q_UNUSED(cancel);
    layout->addWidget(buttons);
    // The dialog deletes itself on closing, so the result lives in shared storage that can be read
    // afterwards. It starts at -1 because 0 is a valid row.
    auto found = std::make_shared<int>(-1);
    auto runSearch = [this, self, dialog, field, error, found] {
        if (!self)
            return;
        // Both sides are lowercased and compared as substrings, row by row from the top, and the
        // first match wins. An empty field matches the first row, as any text contains the empty
        // string.
        const QString needle = field->text().toLower();
        for (int r = 0; r < m_s.displayedCount(); ++r) {
            const ZuvTableRow row = m_s.displayedRow(r);
            for (const ZuvTableColumn& col : m_s.config.columns) {
                if (zuvFieldText(row.value(col.key)).toLower().contains(needle)) {
                    *found = r;
                    dialog->accept();
                    return;
                }
            }
        }
        // A miss keeps the dialog open, so the text can be corrected and tried again.
        error->setText(QStringLiteral("Nema odgovarajućeg reda."));
        error->show();
    };
    connect(buttons, &QDialogButtonBox::accepted, dialog, runSearch);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    dialog->setMinimumWidth(360);
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
    auto showing = zuvExecDialog(dialog, this);
    co_await std::move(showing);
    if (!self)
        co_return;
    if (*found >= 0)
        selectRowAndScroll(*found);
    requestGridFocus();
}

QCoro::Task<void> ZuvTable::openVerticalEdit(bool creating)
{
    QPointer<ZuvTable> self(this);
    // Nothing touches the table after this wait, so it may disappear while the form is open.
    auto opening = ZuvTableVerticalForm::open(this, creating);
    co_await std::move(opening);
    Q_UNUSED(self);
}

} // namespace zuv
