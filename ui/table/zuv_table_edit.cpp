/*
 * Drives editing in the grid: one shared editor widget moves from cell to cell, while the row's
 * new values gather in a working copy kept beside the stored one. startRowEdit takes both copies,
 * startEdit opens a cell, nextCell commits it and goes on, and finishRow hands both copies to the
 * owner's save callback before endRowEdit clears the state. Slow steps are coroutines: the busy
 * flag turns away overlapping commands, and code that touches the grid after a wait first checks a
 * QPointer to it. The cell generation counter, raised when a cell opens or a row edit ends, lets
 * deferred work notice that its cell is gone.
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
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_table_footer.h"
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

namespace {

// Gives the finish hook an already completed answer when its grid no longer exists, so the step
// waiting on it can go on.
QCoro::Task<bool> doneTrue()
{
    co_return true;
}

} // namespace

// ---- cell editing ----

QString ZuvTable::editorText() const
{
    // In a choice column the editor shows a label and an arrow, so the value to commit is the code
    // kept apart in choiceCode.
    if (m_s.editCol >= 0 && m_s.column(m_s.editCol).hasChoices())
        return m_s.choiceCode;
    return m_s.editor->text();
}

// In a choice column the text is a code, and the editor gets its label instead. With the choice
// ("1", "Da"), setting "1" keeps "1" as the code and shows "Da  ▾"; a code that is not in the list
// is shown as itself. The loop does not stop at a match, so with duplicate codes the last label
// wins.
void ZuvTable::setEditorText(const QString& text)
{
    if (m_s.editCol >= 0 && m_s.column(m_s.editCol).hasChoices()) {
        m_s.choiceCode = text;
        QString label = text;
        for (const auto& [code, l] : m_s.column(m_s.editCol).choices) {
            if (code == text)
                label = l;
        }
        m_s.editor->setText(label + QStringLiteral("  ▾"));
        return;
    }
    m_s.editor->setText(text);
}

// An unchanged text returns early, which spares a relayout and a stateChanged signal when commit
// or finishRow clears an error that is already empty.
void ZuvTable::setErrorText(const QString& text)
{
    if (text == m_s.errorText)
        return;
    m_s.errorText = text;
    relayout();
    emit stateChanged();
}

// The flag is a plain bool, not a counter, so the first setBusy(false) ends the busy time whoever
// began it. It is set before the buttons are refreshed because canInsert and canDelete read it.
void ZuvTable::setBusy(bool busy)
{
    m_s.busy = busy;
    // A choice column stays read-only even when the grid is idle, since its value comes from the
    // list and not from typing.
    const bool choice = m_s.editCol >= 0 && m_s.column(m_s.editCol).hasChoices();
    m_s.editor->setReadOnly(busy || choice);
    m_addButton->setEnabled(canInsert());
    m_deleteButton->setEnabled(canDelete());
}

void ZuvTable::requestCellFocus()
{
    if (m_s.editCol >= 0 && m_s.editor->isVisible())
        m_s.editor->setFocus(Qt::OtherFocusReason);
}

void ZuvTable::requestGridFocus()
{
    if (m_s.params.focusNode && m_s.params.focusNode->target() == this)
        m_s.params.focusNode->requestFocus();
    else
        setFocus(Qt::OtherFocusReason);
}

// Points the shared editor at one cell. It does not take the stored and working copies:
// startRowEdit must have done that, or commit will refuse the cell for want of a working row.
void ZuvTable::startEdit(int r, int c)
{
    if (m_s.busy || !m_s.editable(r, c))
        return;
    const ZuvTableColumn& col = m_s.column(c);
    effectiveController().m_editingKey = col.key;
    const ZuvTableRow row = m_s.rowForRead(r);
    if (m_s.config.onCellEntered)
        m_s.config.onCellEntered(row, col.key);
    m_s.startValue = row.value(col.key);
    std::optional<QString> text;
    // The column's own editText may decline by returning no value, and then the date or general
    // text form is used.
    if (col.editText)
        text = col.editText(m_s.startValue);
    if (!text)
        text = col.date ? zuvDateForField(col.key, m_s.startValue) : zuvFieldText(m_s.startValue);
    m_s.startText = *text;
    // From here on, timers and lists opened for the previous cell see a different generation and
    // drop their result.
    ++m_s.cellGeneration;
    m_s.selected = r;
    m_s.editRow = r;
    m_s.editCol = c;
    m_s.errorText.clear();
    m_s.rowInvalid = false;
    // One editor serves every cell: set it up for this column.
    const bool plain = !col.date && !col.logical && !col.hasChoices();
    m_s.editor->setReplaceOnTyping(plain);
    m_s.editor->setDateField(col.date);
    QList<ZuvInputFormatter> formatters;
    // The picture is asked for this very row, so the same column can get different formatters in
    // different rows.
    if (col.picture)
        formatters = zuvTablePictureFormatters(col.picture(row).value_or(QString()));
    formatters += col.inputFormatters;
    m_s.editor->setFormatters(formatters);
    m_s.editor->setAlignment(col.align.value_or(Qt::AlignLeft) | Qt::AlignVCenter);
    m_s.editor->setObjectName(QStringLiteral("zuv-cell-%1-%2").arg(r).arg(c));
    // QLineEdit reports setText through textChanged, so signals are held back to keep the initial
    // text from passing for a change made by the user.
    m_s.editor->blockSignals(true);
    setEditorText(m_s.startText);
    m_s.editor->blockSignals(false);
    m_s.editor->setReadOnly(m_s.busy || col.hasChoices());
    m_s.editor->setCursorPosition(0);
    m_s.editor->deselect();
    m_s.editor->armReplace();
    // The editor is placed last because both the relayout and the scrolling can move the cell it
    // has to cover.
    relayout();
    ensureRowVisible(r);
    placeEditor();
    m_s.editor->setFocus(Qt::OtherFocusReason);
    // Repeated after the focus change, so that the first key still replaces the text and the
    // cursor still stands at the start, whatever taking focus did to them.
    m_s.editor->armReplace();
    m_s.editor->setCursorPosition(0);
    if (col.choiceOnEdit) {
        const quint64 generation = m_s.cellGeneration;
        QPointer<ZuvTable> self(this);
        // The list or lookup opens on the next pass of the event loop, once this cell is fully set
        // up. If another cell was opened or the edit ended by then, the generation differs and
        // nothing opens.
        QTimer::singleShot(0, this, [self, generation] {
            if (!self || self->m_s.cellGeneration != generation || self->m_s.editCol < 0)
                return;
            if (self->m_s.column(self->m_s.editCol).hasChoices())
                self->openActiveChoice(self->m_s.editor);
            else
                self->lookup();
        });
    }
    viewport()->update();
    emit stateChanged();
}

// Checks the open cell and moves its value into the working row; nothing is saved to the owner
// here. True means the working row now holds the value. On a refused value the row is marked
// invalid and the cell stays open, and escapeEdit later asks before throwing such a row away.
QCoro::Task<bool> ZuvTable::commit()
{
    if (m_s.editRow < 0 || m_s.editCol < 0 || m_s.busy || !m_s.working)
        co_return false;
    QPointer<ZuvTable> self(this);
    setBusy(true);
    setErrorText(QString());
    // A copy, so the column's description stays usable across the wait for onCommit even if the
    // grid's columns are replaced meanwhile.
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    const quint64 generation = m_s.cellGeneration;
    const QString text = editorText();
    try {
        QVariant value;
        // An untouched text gives back the original value rather than a parsed one, because
        // editText may show less than the value holds. If 12.345 is shown as "12.35" and left
        // alone, 12.345 is kept.
        if (col.editText && text == m_s.startText) {
            value = m_s.startValue;
        } else if (col.date) {
            value = zuvValidateOrEmptyDate(col.allowEmptyDate, col.key, text);
        } else {
            if (col.parse)
                value = col.parse(text);
            if (!value.isValid())
                value = text;
        }
        // The check is run against a copy that already has the new value, and the copy is merged
        // only on success, so a refused value never reaches the working row.
        ZuvTableRow copy = *m_s.working;
        copy[col.key] = value;
        std::optional<QString> error;
        if (col.onCommit) {
            auto checking = col.onCommit(copy, col.key, value);
            error = co_await std::move(checking);
        }
        if (!self)
            co_return false;
        if (error) {
            // A lookup column normally answers a refused value by opening its lookup, so the
            // message is shown there only when the column asks for it.
            if (!col.lookup || col.showCommitError)
                setErrorText(*error);
            m_s.rowInvalid = true;
            requestCellFocus();
            if (col.lookup) {
                // Deferred so that the lookup starts after setBusy(false) below and after this
                // coroutine has returned.
                QTimer::singleShot(0, this, [self, generation] {
                    if (self && self->m_s.cellGeneration == generation)
                        self->lookup();
                });
            }
            setBusy(false);
            co_return false;
        }
        // The row edit may have ended while the check was awaited, and then there is no row left
        // to merge into.
        if (!m_s.working) {
            setBusy(false);
            co_return false;
        }
        for (auto it = copy.begin(); it != copy.end(); ++it)
            (*m_s.working)[it.key()] = it.value();
        // Runs after the merge because a picture depends on the whole row, so the new value can
        // change the picture of other columns.
        applyPictures();
        publishWorkingRow();
        setErrorText(QString());
        m_s.rowInvalid = false;
        m_footer->markDirty();
        viewport()->update();
        setBusy(false);
        co_return true;
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        setErrorText(messageOf(e));
        m_s.rowInvalid = true;
        requestCellFocus();
        setBusy(false);
        co_return false;
    }
}

// Where the picture is exactly "." for this row, the column's value is replaced by its default, or
// else by 0 for a number and an empty text for the rest: 250 becomes 0 and "ABC" becomes "". A
// value entered before the picture changed is thus not carried into the save. Number columns are
// left alone.
void ZuvTable::applyPictures(ZuvTableRow& row) const
{
    for (int i = 0; i < m_s.gridColumns; ++i) {
        if (m_s.isNumberColumn(i))
            continue;
        const ZuvTableColumn& col = m_s.column(i);
        if (col.picture && col.picture(row).value_or(QString()) == u".") {
            if (col.defaultValue)
                row[col.key] = *col.defaultValue;
            else
                row[col.key] = zuvIsNumberVariant(row.value(col.key)) ? QVariant(0) : QVariant(QString());
        }
    }
}

void ZuvTable::applyPictures()
{
    if (m_s.working)
        applyPictures(*m_s.working);
}

// Keeps the controller's finish hook and the owner's view in step with the working row, so it has
// to be called after the row is changed, created or dropped. With no working row the hook is
// removed and the owner is told nullopt.
void ZuvTable::publishWorkingRow()
{
    ZuvTableController& c = effectiveController();
    if (!m_s.working) {
        c.m_editingKey.clear();
        c.m_finishHook = {};
        if (m_s.params.onWorkingRowChanged)
            m_s.params.onWorkingRowChanged(std::nullopt);
        return;
    }
    QPointer<ZuvTable> self(this);
    c.m_finishHook = [self]() -> QCoro::Task<bool> {
        if (!self)
            return doneTrue();
        // The grid is passed as a parameter and not captured: a coroutine copies its parameters
        // into its own frame, while captures live in the lambda object, which is gone by the time
        // the coroutine resumes.
        return [](QPointer<ZuvTable> t) -> QCoro::Task<bool> {
            // A row whose save has just ended keeps this hook until its next frame; there is
            // nothing left to finish, so the owner's step goes on.
            if (!t || !t->m_s.working)
                co_return true;
            auto committing = t->commit();
            if (!co_await std::move(committing))
                co_return false;
            if (!t)
                co_return false;
            auto finishing = t->finishRow();
            co_return co_await std::move(finishing);
        }(self);
    };
    m_footer->markDirty();
    if (m_s.params.onWorkingRowChanged)
        m_s.params.onWorkingRowChanged(*m_s.working);
}

// Waits for the next pass of the event loop and does nothing if a new row edit has begun by then,
// so that edit's scroll position is not disturbed.
void ZuvTable::resetHorizontalAfterEdit()
{
    QPointer<ZuvTable> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_s.rowEdit)
            self->horizontalScrollBar()->setValue(0);
    });
}

// Commits the open cell and opens the next editable one, or finishes the row when moving forward
// from the last. False means that the commit, a balance step or the row's save did not go through;
// the user then normally stays in the same cell.
QCoro::Task<bool> ZuvTable::nextCell(bool backwards, bool confirmForMinEdit, bool shiftEnter)
{
    if (m_s.busy)
        co_return false;
    QPointer<ZuvTable> self(this);
    const int current = m_s.editCol;
    auto committing = commit();
    const bool committed = co_await std::move(committing);
    if (!self || !committed || displayedCount() == 0 || !m_s.working)
        co_return false;
    // Once a new row has been committed at or past the minEditKey column, escapeEdit no longer
    // discards it unasked. With that key at column 2, committing column 1 changes nothing, while
    // committing column 2 or 3 sets the flag.
    if (m_s.newRow && confirmForMinEdit && !m_s.config.minEditKey.isEmpty()) {
        const int m = m_s.columnIndex(m_s.config.minEditKey);
        if (m >= 0 && current >= m)
            m_s.minEditReached = true;
    }
    // Shift+Enter on KONTO or VK fills in amounts, provided the shortcut regards the row as empty.
    // VK waits for a balance from the owner's callback; KONTO works from the rows above at once.
    if (shiftEnter && m_s.config.balanceShortcut && m_s.editCol >= 0 &&
        (m_s.column(m_s.editCol).key == u"KONTO" || m_s.column(m_s.editCol).key == u"VK")) {
        const ZuvTableBalanceShortcut shortcut = *m_s.config.balanceShortcut;
        try {
            if (shortcut.isEmpty(*m_s.working)) {
                ZuvFieldUpdates amounts;
                // Compared again after the wait: if the row was changed or dropped meanwhile, the
                // amounts no longer belong to it and are not written.
                const ZuvTableRow before = *m_s.working;
                if (m_s.column(m_s.editCol).key == u"VK") {
                    setBusy(true);
                    auto balancing = shortcut.cardBalance(*m_s.working);
                    const QVariant balance = co_await std::move(balancing);
                    if (!self)
                        co_return false;
                    setBusy(false);
                    if (!m_s.working || *m_s.working != before)
                        co_return false;
                    amounts = shortcut.amountsForBalance(balance);
                } else {
                    QList<ZuvTableRow> previous;
                    // Only rows above the current one count: with row 3 selected, rows 0, 1 and 2
                    // are passed.
                    for (int i = 0; i < qBound(0, m_s.selected, displayedCount()); ++i)
                        previous.append(displayedRow(i));
                    amounts = shortcut.amountsBefore(previous);
                }
                if (m_s.working && *m_s.working == before && shortcut.isEmpty(*m_s.working)) {
                    for (const auto& [k, v] : amounts)
                        (*m_s.working)[k] = v;
                    publishWorkingRow();
                    viewport()->update();
                }
            }
        } catch (const std::exception& e) {
            if (!self)
                co_return false;
            setBusy(false);
            setErrorText(messageOf(e));
            m_s.rowInvalid = true;
            requestCellFocus();
            co_return false;
        }
    }
    const int row = qBound(0, m_s.selected, displayedCount() - 1);
    QList<int> candidates;
    for (int i = 0; i < m_s.gridColumns; ++i) {
        if (!m_s.editable(row, i))
            continue;
        // The current column stays a candidate even when its bypass now applies. Otherwise it
        // would not be found below, and the move would restart from the first candidate.
        if (i != m_s.editCol && m_s.column(i).bypass && m_s.column(i).bypass(*m_s.working))
            continue;
        candidates.append(i);
    }
    if (candidates.isEmpty()) {
        auto finishing = finishRow();
        co_return co_await std::move(finishing);
    }
    const int p = int(candidates.indexOf(m_s.editCol));
    if (p == candidates.size() - 1 && !backwards) {
        auto finishing = finishRow();
        co_return co_await std::move(finishing);
    }
    // With candidates 0, 2 and 5 and column 2 open, p is 1: forward opens column 5 and backward
    // column 0. Going back from the first candidate reopens it, and a column that is not among
    // them leads to the first.
    int target = p < 0 ? 0 : qBound(0, backwards ? p - 1 : p + 1, int(candidates.size()) - 1);
    startEdit(row, candidates[target]);
    co_return true;
}

// Only the sign of step matters: a negative one goes a single cell back, zero or more a single
// cell forward, with the usual commit first.
QCoro::Task<void> ZuvTable::moveRow(int step)
{
    auto moving = nextCell(step < 0);
    co_await std::move(moving);
}

// Drops the edit without saving. It neither corrects the selection, which may still point at the
// removed new row, nor tells the owner; callers do both afterwards through m_s.selected and
// publishWorkingRow.
void ZuvTable::endRowEdit()
{
    m_s.newRow.reset();
    m_s.newRowPos.reset();
    m_s.editRow = -1;
    m_s.editCol = -1;
    m_s.rowEdit = false;
    m_s.working.reset();
    m_s.stored.reset();
    m_s.errorText.clear();
    m_s.rowInvalid = false;
    m_s.minEditReached = false;
    ++m_s.cellGeneration;
    hideEditor();
    invalidateDerived();
    relayout();
    emit stateChanged();
}

// Esc does not always cancel. A new row short of its minimum column is discarded, an invalid row
// is given up after a question, an unchanged row just closes, and a changed valid row is saved
// through finishRow. Text typed in the open cell but not committed is not taken into account.
QCoro::Task<void> ZuvTable::escapeEdit()
{
    if (m_s.busy || !m_s.rowEdit)
        co_return;
    QPointer<ZuvTable> self(this);
    if (m_s.newRow && !m_s.config.minEditKey.isEmpty() && !m_s.minEditReached) {
        discardNewRow();
        co_return;
    }
    if (m_s.rowInvalid) {
        const bool creating = m_s.newRow.has_value();
        const QString question = creating ? QStringLiteral("Odustaješ od dodavanja novog reda?")
                                          : QStringLiteral("Vraćanje na prethodne vrednosti?");
        auto asking = ZuvTableDialogs::current().confirm(this, QStringLiteral("Potvrda"), question);
        const bool yes = co_await std::move(asking);
        if (!self)
            co_return;
        if (yes) {
            int sel = creating ? m_s.newRowPos.value_or(m_s.selected) : (m_s.editRow >= 0 ? m_s.editRow : m_s.selected);
            // The new row is not among the owner's rows, so its position can lie one past their
            // end. A row appended at position 5 after five rows leaves the selection on row 4.
            sel = m_s.ownerRowCount() > 0 ? qBound(0, sel, m_s.ownerRowCount() - 1) : 0;
            endRowEdit();
            m_s.selected = sel;
            publishWorkingRow();
            resetHorizontalAfterEdit();
            if (m_s.ownerRowCount() > 0 && m_s.params.onSelectionChanged)
                m_s.params.onSelectionChanged(m_s.selected);
            requestGridFocus();
        } else {
            // The user keeps the row, so focus returns to the cell, on the next event loop pass
            // and thus after the dialog's own closing.
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->requestCellFocus();
            });
        }
        co_return;
    }
    if (!m_s.newRow && m_s.working && m_s.stored && !m_s.stored->contains(kZuvCreateMode)) {
        bool changed = false;
        for (auto it = m_s.working->begin(); it != m_s.working->end(); ++it)
            changed = changed || !sameValue(it.value(), m_s.stored->value(it.key()));
        // A row left as it was has nothing to save: the edit ends at once, so the grid is not busy
        // for the key that follows (an Esc that leaves the page).
        if (!changed) {
            const int editedRow = m_s.editRow >= 0 ? m_s.editRow : m_s.selected;
            endRowEdit();
            m_s.selected = m_s.ownerRowCount() > 0 ? qBound(0, editedRow, m_s.ownerRowCount() - 1) : 0;
            publishWorkingRow();
            resetHorizontalAfterEdit();
            if (m_s.ownerRowCount() > 0 && m_s.params.onSelectionChanged)
                m_s.params.onSelectionChanged(m_s.selected);
            ensureRowVisible(m_s.selected);
            requestGridFocus();
            co_return;
        }
    }
    // Marker keys are bookkeeping and not user input, so they are skipped. Values are compared by
    // their field text, so one that changed its type but reads the same is no change, and an
    // untouched new row is dropped unsaved.
    if (m_s.newRow && m_s.working && m_s.stored) {
        bool changed = false;
        for (auto it = m_s.working->begin(); it != m_s.working->end(); ++it) {
            if (it.key().startsWith(kZuvMarkerPrefix))
                continue;
            if (zuvFieldText(it.value()) != zuvFieldText(m_s.stored->value(it.key())))
                changed = true;
        }
        if (!changed) {
            endRowEdit();
            m_s.selected = qMax(0, m_s.ownerRowCount() - 1);
            publishWorkingRow();
            resetHorizontalAfterEdit();
            if (m_s.ownerRowCount() > 0 && m_s.params.onSelectionChanged)
                m_s.params.onSelectionChanged(m_s.selected);
            requestGridFocus();
            co_return;
        }
    }
    auto finishing = finishRow();
    co_await std::move(finishing);
}

// Shows the column's list and puts the picked code into the cell. choiceOpen keeps a second list
// from opening during the wait, and it is cleared even when the list fails to open.
QCoro::Task<void> ZuvTable::openActiveChoice(QWidget* anchor)
{
    if (m_s.busy || m_s.choiceOpen || m_s.lookupOpen || m_s.editCol < 0 || !m_s.editable(m_s.editRow, m_s.editCol))
        co_return;
    QPointer<ZuvTable> self(this);
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    const quint64 generation = m_s.cellGeneration;
    m_s.choiceOpen = true;
    // Shared with the callback, so the flag stays valid for as long as the list holds on to it.
    auto keyboard = std::make_shared<bool>(false);
    std::optional<QString> code;
    const QString current = editorText();
    const QList<QPair<QString, QString>> noAliases;
    const std::function<void()> onKeyboard = [keyboard] { *keyboard = true; };
    try {
        QWidget* const context = anchor ? anchor : this;
        auto picking = ZuvTableChoiceField::pick(context, col.choices, col.choiceWidth.value_or(480), current,
                                                 col.choiceConfirmOnDoubleTap, noAliases, col.choiceKeyShortcuts, onKeyboard,
                                                 col.choiceTitle);
        code = co_await std::move(picking);
    } catch (...) {
        // Nothing of the list is taken when it fails to open.
    }
    if (!self)
        co_return;
    m_s.choiceOpen = false;
    // The user may have left the cell while the list was open; the pick is then dropped instead of
    // landing in another cell.
    if (m_s.cellGeneration != generation)
        co_return;
    if (code) {
        setEditorText(*code);
        // A pick made by key in a letterChoice column, or by whatever means in a choiceOnEdit
        // column, is committed and the edit moves on. Other picks only fill the cell and wait for
        // the user.
        if ((*keyboard && col.letterChoice) || col.choiceOnEdit) {
            auto moving = nextCell(false, true);
            co_await std::move(moving);
            co_return;
        }
    }
    requestCellFocus();
}

// Fills the cell from the same column of the remembered row, then goes through nextCell, so the
// value meets the same checks as a typed one. Nothing happens when no row is remembered or it
// lacks this column.
QCoro::Task<void> ZuvTable::copyRememberedCell()
{
    if (m_s.busy || m_s.editCol < 0)
        co_return;
    const ZuvTableColumn& col = m_s.column(m_s.editCol);
    const auto& remembered = memory().row();
    if (!remembered || !remembered->contains(col.key))
        co_return;
    const QVariant value = remembered->value(col.key);
    setEditorText(col.date ? zuvDateForField(col.key, value) : zuvFieldText(value));
    m_s.editor->end(false);
    auto moving = nextCell(false, true);
    co_await std::move(moving);
}

// ---- rows ----

void ZuvTable::editSelectedRow()
{
    // startRowEdit replaces the stored and working copies without asking, so an edit or a new row
    // already under way has to be stopped here.
    if (m_s.rowEdit || m_s.newRow || m_s.preparing)
        return;
    startRowEdit();
}

// Takes the selected row into the two copies and opens the wanted column if it is editable, or
// else the first editable one.
void ZuvTable::startRowEdit(std::optional<int> columnIndex)
{
    if (m_s.busy || displayedCount() == 0)
        return;
    const int i = qBound(0, m_s.selected, displayedCount() - 1);
    m_s.rowEdit = true;
    m_s.minEditReached = false;
    m_s.stored = displayedRow(i);
    m_s.working = m_s.stored;
    m_s.editRow = i;
    m_s.selected = i;
    // Applied to the working copy only. A value reset here therefore differs from the stored row,
    // and finishRow counts it as a change.
    applyPictures();
    publishWorkingRow();
    horizontalScrollBar()->setValue(0);
    if (columnIndex && m_s.editable(i, *columnIndex)) {
        startEdit(i, *columnIndex);
        return;
    }
    for (int c = 0; c < m_s.gridColumns; ++c) {
        if (m_s.editable(i, c)) {
            startEdit(i, c);
            return;
        }
    }
    // No column of this row can be edited, so the copies are dropped again, the owner is told
    // through publishWorkingRow, and the user is shown why.
    m_s.rowEdit = false;
    m_s.stored.reset();
    m_s.working.reset();
    m_s.editRow = -1;
    publishWorkingRow();
    showTransientMessage(m_s.config.readOnlyMessage);
    emit stateChanged();
}

void ZuvTable::showTransientMessage(const QString& text)
{
    m_transientText = text;
    if (m_transient)
        m_transient->deleteLater();
    QWidget* host = window();
    auto* label = new QLabel(text, host);
    label->setObjectName(QStringLiteral("zuv-transient-message"));
    label->setStyleSheet(QStringLiteral("background:#323232;color:white;padding:8px;border-radius:4px;"));
    label->adjustSize();
    // Centred, 16 pixels above the window's bottom edge: in an 800 by 600 window, a label of 200
    // by 30 goes to x 300 and y 554.
    label->move((host->width() - label->width()) / 2, host->height() - label->height() - 16);
    label->show();
    label->raise();
    m_transient = label;
    QPointer<ZuvTable> self(this);
    QPointer<QLabel> guard(label);
    QTimer::singleShot(2000, label, [self, guard] {
        if (guard)
            guard->deleteLater();
        // The text is cleared only if this label is still the current one, so an older label's
        // timer cannot wipe a newer message.
        if (self && self->m_transient == guard)
            self->m_transientText.clear();
    });
}

// Saves the working row if it is new or differs from the stored one, then ends the edit and
// restores the selection. It does not read the open cell: whoever wants that text kept must commit
// first. On an error the edit stays open with the message shown.
QCoro::Task<bool> ZuvTable::finishRow()
{
    if (m_s.busy || !m_s.stored || !m_s.working)
        co_return false;
    QPointer<ZuvTable> self(this);
    QPointer<ZuvTableController> controller(&effectiveController());
    const bool creating = m_s.stored->contains(kZuvCreateMode);
    const int editedRow = m_s.editRow >= 0 ? m_s.editRow : m_s.selected;
    bool saved = false;
    // Announced before the save, because the owner may reload its rows during it and
    // selectionAfterReload is asked only afterwards.
    controller->beginSave(editedRow, m_s.stored->value(kZuvCreateMode).toString() == u"append");
    setBusy(true);
    // Noted now and compared after the save, so the row is not remembered if the memory has moved
    // on to another data set meanwhile.
    const QVariant dataSet = memory().dataSet();
    std::shared_ptr<ZuvRowCopyMemory> memoryRef = m_s.config.rowCopyMemory ? m_s.config.rowCopyMemory : m_ownMemory;
    try {
        // Dates of a new row can come from defaults in cells the user never opened, so they have
        // not been through commit and are checked here.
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
                    ZuvTableRow copy = *m_s.working;
                    copy[col.key] = text;
                    auto checking = col.onCommit(copy, col.key, text);
                    const auto error = co_await std::move(checking);
                    if (!self)
                        co_return false;
                    // Thrown so that a refused date takes the same path as a failed save: message,
                    // invalid row, focus back in the cell.
                    if (error)
                        throw AppError(*error);
                }
                if (m_s.working)
                    (*m_s.working)[col.key] = text;
            }
        }
        bool changed = false;
        for (auto it = m_s.working->begin(); it != m_s.working->end(); ++it) {
            if (!sameValue(it.value(), m_s.stored->value(it.key())))
                changed = true;
        }
        if (changed || creating) {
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
        setErrorText(messageOf(e));
        m_s.rowInvalid = true;
        requestCellFocus();
        if (controller)
            controller->clearPending();
        setBusy(false);
        co_return false;
    }
    // The edit ends while the grid is still busy, so no new edit can start during the frame
    // awaited below. That frame gives a reload by the owner time to arrive before its rows are
    // counted.
    endRowEdit();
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
    const int n = effectiveController().selectionAfterReload(m_s.ownerRowCount(), preferred);
    // A negative n means there is no row to select: the grid keeps 0 as its own index, while the
    // owner still receives the negative number.
    m_s.selected = n < 0 ? 0 : n;
    if (m_s.params.onSelectionChanged)
        m_s.params.onSelectionChanged(n);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->ensureRowVisible(self->m_s.selected);
    });
    publishWorkingRow();
    resetHorizontalAfterEdit();
    requestGridFocus();
    if (controller)
        controller->clearPending();
    setBusy(false);
    viewport()->update();
    co_return true;
}

// Builds a new row in layers, each overriding the one before: column defaults, newRowDefaults,
// then what newRowFromOwner delivers. With an onAppend callback, appending is left wholly to the
// owner and no row is made here.
QCoro::Task<void> ZuvTable::beginInlineNew(int position, bool append)
{
    QPointer<ZuvTable> self(this);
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
    int pos = append ? displayedCount() : qBound(0, position, displayedCount());
    ZuvTableRow row;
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
        // Blocks inserting and deleting while the owner prepares the values, without making the
        // whole grid busy. It must be cleared before canInsert is asked again below, since that
        // refuses while it is set.
        m_s.preparing = true;
        setErrorText(QString());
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
            setErrorText(messageOf(e));
            co_return;
        }
        m_s.preparing = false;
        if (!canInsert())
            co_return;
        // Rows may have come or gone during the wait, so the position is worked out afresh.
        pos = append ? displayedCount() : qBound(0, position, displayedCount());
    }
    for (const ZuvTableColumn& col : m_s.config.columns) {
        if (col.date && !zuvFieldText(row.value(col.key)).trimmed().isEmpty())
            row[col.key] = zuvDateOnly(row.value(col.key));
    }
    // An inserted row takes the number of the row it pushes down, and an appended one the last
    // number plus one. With rows 1, 2 and 3, inserting at position 1 gives 2 and appending gives
    // 4. An empty grid starts at 1, as does a last number that cannot be read. Other rows are not
    // renumbered here.
    if (!m_s.config.numberKey.isEmpty()) {
        const QString& key = m_s.config.numberKey;
        if (pos < displayedCount()) {
            row[key] = displayedRow(pos).value(key);
        } else if (displayedCount() == 0) {
            row[key] = 1;
        } else {
            bool ok = false;
            const qlonglong last = zuvFieldText(displayedRow(displayedCount() - 1).value(key)).trimmed().toLongLong(&ok);
            row[key] = (ok ? last : 0) + 1;
        }
    }
    // The marker travels with the row into the stored copy, where finishRow and escapeEdit
    // recognise a new row by it.
    row[kZuvCreateMode] = append ? QStringLiteral("append") : QStringLiteral("insert");
    row[kZuvCreateRbr] = m_s.config.numberKey.isEmpty() ? QVariant() : row.value(m_s.config.numberKey);
    m_s.newRow = row;
    m_s.newRowPos = pos;
    m_s.selected = pos;
    // Has to come before startRowEdit, which reads the new row back through displayedRow.
    invalidateDerived();
    if (m_s.config.verticalNewRows) {
        auto opening = openVerticalEdit(true);
        co_await std::move(opening);
        co_return;
    }
    startRowEdit();
}

// Drops the new row without a question and puts the selection on the nearest row the owner has.
// The row edit is ended first, so publishWorkingRow finds no working row and reports that.
void ZuvTable::discardNewRow()
{
    int sel = m_s.newRowPos.value_or(m_s.selected);
    sel = m_s.ownerRowCount() > 0 ? qBound(0, sel, m_s.ownerRowCount() - 1) : 0;
    endRowEdit();
    m_s.selected = sel;
    publishWorkingRow();
    resetHorizontalAfterEdit();
    if (m_s.ownerRowCount() > 0 && m_s.params.onSelectionChanged)
        m_s.params.onSelectionChanged(m_s.selected);
    requestGridFocus();
}

// The vertical form takes precedence; after it, an owner's onEdit replaces editing in the grid.
void ZuvTable::requestEdit()
{
    if (m_s.config.verticalEdit) {
        openVerticalEdit();
        return;
    }
    if (!m_s.params.onEdit) {
        startRowEdit();
        return;
    }
    if (canRequestEdit())
        externalOperation(m_s.params.onEdit);
}

bool ZuvTable::canRequestEdit() const
{
    if (!m_s.params.onEdit || !m_s.params.editable || m_s.busy || displayedCount() == 0)
        return false;
    const ZuvTableRow row = displayedRow(qBound(0, m_s.selected, displayedCount() - 1));
    // Only an explicit false from rowEditable refuses the row; no answer counts as editable.
    return !m_s.config.rowEditable || m_s.config.rowEditable(row).value_or(true);
}

bool ZuvTable::canInsert() const
{
    return m_s.config.allowInsert && (m_s.params.onAdd || m_s.params.onAppend) && !m_s.busy && !m_s.preparing && !m_s.newRow;
}

bool ZuvTable::deleteRefusedAsReadOnly() const
{
    // A grid that deletes rows, refusing this one because it may not be changed (an official
    // order): the user is told why, as an edit refused for the same reason is.
    if (!(m_s.params.onDeleteRow || m_s.params.onDelete) || displayedCount() == 0 || m_s.busy || m_s.preparing || m_s.newRow
        || !m_s.config.rowEditable || m_s.config.readOnlyMessage.isEmpty())
        return false;
    const ZuvTableRow row = displayedRow(qBound(0, m_s.selected, displayedCount() - 1));
    return !m_s.config.rowEditable(row).value_or(true);
}

bool ZuvTable::canDelete() const
{
    if (!m_s.config.allowDelete || !(m_s.params.onDeleteRow || m_s.params.onDelete) || displayedCount() == 0 || m_s.busy ||
        m_s.preparing || m_s.newRow)
        return false;
    const ZuvTableRow row = displayedRow(qBound(0, m_s.selected, displayedCount() - 1));
    if (m_s.config.rowEditable && !m_s.config.rowEditable(row).value_or(true))
        return false;
    // Both row checks must agree: a row that may not be edited cannot be deleted either, whatever
    // rowDeletable says.
    if (m_s.config.rowDeletable && !m_s.config.rowDeletable(row).value_or(true))
        return false;
    return true;
}

// With onDelete the owner runs the whole operation, including any question. Otherwise an open edit
// is committed and saved first, and if either step fails the row is not deleted.
QCoro::Task<void> ZuvTable::deleteSelected()
{
    if (!canDelete())
        co_return;
    QPointer<ZuvTable> self(this);
    if (m_s.params.onDelete) {
        auto operating = externalOperation(m_s.params.onDelete);
        co_await std::move(operating);
        co_return;
    }
    if (m_s.editCol >= 0) {
        auto committing = commit();
        if (!co_await std::move(committing) || !self)
            co_return;
        auto finishing = finishRow();
        if (!co_await std::move(finishing) || !self)
            co_return;
    }
    const QString question = QStringLiteral("Brisanje?");
    auto asking = confirmGridOperation(question);
    const bool yes = co_await std::move(asking);
    // Asked again because rows, permissions or the busy state may have changed while the question
    // was open.
    if (!self || !yes || !canDelete())
        co_return;
    const int index = qBound(0, m_s.selected, displayedCount() - 1);
    const ZuvTableRow row = displayedRow(index);
    QPointer<ZuvTableController> controller(&effectiveController());
    controller->beginDelete(index);
    setBusy(true);
    setErrorText(QString());
    bool failed = false;
    try {
        auto remove = m_s.params.onDeleteRow;
        auto removing = remove(row);
        co_await std::move(removing);
    } catch (const std::exception& e) {
        failed = true;
        if (self)
            setErrorText(messageOf(e));
    }
    // Awaited outside the handler, since C++ does not allow co_await inside a catch block. A
    // failed deletion waits for the frame too, but then keeps its selection.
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
        const int n = effectiveController().selectionAfterReload(m_s.ownerRowCount());
        m_s.selected = n < 0 ? 0 : n;
        if (m_s.params.onSelectionChanged)
            m_s.params.onSelectionChanged(n);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->ensureRowVisible(self->m_s.selected);
        });
        requestGridFocus();
    }
    if (controller)
        controller->clearPending();
    setBusy(false);
    viewport()->update();
}

// Focus returns to the grid whatever the answer. The answer is passed on even if the grid has gone
// meanwhile, so callers must check their own pointer before acting on it.
QCoro::Task<bool> ZuvTable::confirmGridOperation(const QString& question)
{
    QPointer<ZuvTable> self(this);
    auto asking = ZuvTableDialogs::current().confirm(this, question, QString());
    const bool yes = co_await std::move(asking);
    if (self)
        requestGridFocus();
    co_return yes;
}

// Runs an owner's callback with the grid busy. The callback is taken by value, so it lives in the
// coroutine's frame even if the owner replaces its own. An exception ends up as the error text and
// is not passed on, so the caller cannot tell failure from success.
QCoro::Task<void> ZuvTable::externalOperation(ZuvAsyncOp operation)
{
    if (m_s.busy || !operation)
        co_return;
    QPointer<ZuvTable> self(this);
    setBusy(true);
    setErrorText(QString());
    try {
        auto operating = operation();
        co_await std::move(operating);
    } catch (const std::exception& e) {
        if (self)
            setErrorText(messageOf(e));
    }
    if (!self)
        co_return;
    setBusy(false);
    requestGridFocus();
}

// Lays the given values over the row being edited, after starting an appended row if asked to.
// They go straight into the working row without the columns' onCommit checks.
QCoro::Task<void> ZuvTable::editDraft(ZuvTableRow values, bool insert)
{
    QPointer<ZuvTable> self(this);
    if (insert) {
        auto starting = beginInlineNew(displayedCount(), true);
        co_await std::move(starting);
    }
    // If the insert was refused or handed to onAppend, no row edit is open here and the values are
    // dropped.
    if (!self || !isVisible() || m_s.busy || !m_s.rowEdit || !m_s.working)
        co_return;
    for (auto it = values.begin(); it != values.end(); ++it)
        (*m_s.working)[it.key()] = it.value();
    publishWorkingRow();
    const int kolicina = m_s.columnIndex(QStringLiteral("kolicina"));
    if (kolicina >= 0)
        startEdit(m_s.editRow, kolicina);
    viewport()->update();
}

} // namespace zuv
