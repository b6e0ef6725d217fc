/*
 * Runs the editing of one grid cell at a time: it loads a cell into the shared editor, commits its
 * text into the working row, moves on to the next cell and ends or abandons the row. Commit writes
 * to a copy, which reaches the working row once the column's owner accepts it; finishing the row
 * is handed to rowEditing(). State lives in ZuvTableState, and cellGeneration tells delayed work
 * whether its cell is still the current one. The grid can be deleted while a coroutine is
 * suspended, so a QPointer to its area is checked after an await before members are used.
 */
#include "ui/table/zuv_table_cell_edit.h"

#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_controller.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_table_edit_support.h"
#include "ui/table/zuv_table_host.h"
#include "ui/table/zuv_table_lookups.h"
#include "ui/table/zuv_table_row_edit.h"
#include "ui/table/zuv_table_state.h"
#include "ui/widgets/zuv_icon.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

namespace zuv {

using table_detail::messageOf;
using table_detail::nextFrame;
using table_detail::sameValue;

// Both are held by reference and must outlive this object.
ZuvTableCellEdit::ZuvTableCellEdit(ZuvTableState& state, ZuvTableHost& host)
    : m_s(state)
    , m_host(host)
{
}

// For a choice column the editor shows the label, so the code comes from m_choiceCode; reading the
// widget there would commit the label.
QString ZuvTableCellEdit::editorText() const
{
    if (m_s.editCol >= 0 && m_s.column(m_s.editCol).hasChoices())
        return m_choiceCode;
    return m_s.editor->text();
}

// Counterpart of editorText(): a choice column stores the code and displays its label, or the code
// itself when the list has no such entry.
void ZuvTableCellEdit::setEditorText(const QString& text)
{
    if (m_s.editCol >= 0 && m_s.column(m_s.editCol).hasChoices()) {
        m_choiceCode = text;
        QString label = text;
        for (const auto& [code, l] : m_s.column(m_s.editCol).choices) {
            if (code == text)
                label = l;
        }
        m_s.editor->setText(label);
        // A choice shows the drop-down arrow at the field's end.
        if (!m_choiceArrow) {
            m_choiceArrow = m_s.editor->addAction(zuvIcon(ZuvIcon::ArrowDropDown), QLineEdit::TrailingPosition);
            // The mark opens the list as a click on the label does.
            QObject::connect(m_choiceArrow, &QAction::triggered, m_s.editor, [this] {
                // The arrow stays while editing moves between choice columns, so the column is
                // looked up at the click and not captured.
                if (!m_s.busy && m_s.editCol >= 0 && m_s.column(m_s.editCol).hasChoices())
                    openActiveChoice(m_s.editor);
            });
        }
        return;
    }
    if (m_choiceArrow) {
        m_s.editor->removeAction(m_choiceArrow);
        delete m_choiceArrow;
    }
    m_s.editor->setText(text);
}

// Does nothing when no cell is edited or the editor is hidden, so delayed callers may call it
// after the edit has ended.
void ZuvTableCellEdit::requestCellFocus()
{
    if (m_s.editCol >= 0 && m_s.editor->isVisible())
        m_s.editor->setFocus(Qt::OtherFocusReason);
}

// Loads cell (r, c) into the editor and makes it the current one. It neither commits nor checks
// the cell being left, so nextCell() commits first.
void ZuvTableCellEdit::startEdit(int r, int c)
{
    if (m_s.busy || !m_s.editable(r, c))
        return;
    const ZuvTableColumn& col = m_s.column(c);
    m_host.setEditingKey(col.key);
    const ZuvTableRow row = m_s.rowForRead(r);
    if (m_s.config.onCellEntered)
        zuvCallOwner(m_s.config.onCellEntered, row, col.key);
    // The value and its text are kept as they were on entry, so commit() can tell an untouched
    // text and return the original value.
    m_s.startValue = row.value(col.key);
    std::optional<QString> text;
    if (col.editText)
        text = col.editText(m_s.startValue);
    if (!text)
        text = col.date ? zuvDateForField(col.key, m_s.startValue) : zuvFieldText(m_s.startValue);
    m_s.startText = *text;
    // Delayed work queued for the previous cell compares its saved generation with this one and
    // gives up.
    ++m_s.cellGeneration;
    m_s.selected = r;
    m_s.editRow = r;
    m_s.editCol = c;
    m_s.errorText.clear();
    m_s.rowInvalid = false;
    // One editor serves every cell: set it up for this column.
    const bool plain = !col.date && !col.logical && !col.hasChoices();
    // Dates, logical values and choices do not take part in replace-on-typing.
    m_s.editor->setReplaceOnTyping(plain);
    m_s.editor->setDateField(col.date);
    QList<ZuvInputFormatter> formatters;
    if (col.picture)
        formatters = zuvTablePictureFormatters(col.picture(row).value_or(QString()));
    formatters += col.inputFormatters;
    m_s.editor->setFormatters(formatters);
    m_s.editor->setAlignment(col.align.value_or(Qt::AlignLeft) | Qt::AlignVCenter);
    m_s.editor->setObjectName(QStringLiteral("zuv-cell-%1-%2").arg(r).arg(c));
    // Loading the text is not the user's typing, so the editor's signals stay silent meanwhile.
    m_s.editor->blockSignals(true);
    setEditorText(m_s.startText);
    m_s.editor->blockSignals(false);
    // A choice is picked from its list; typing would change the label without changing the stored
    // code.
    m_s.editor->setReadOnly(m_s.busy || col.hasChoices());
    m_s.editor->setCursorPosition(0);
    m_s.editor->deselect();
    m_s.editor->armReplace();
    m_host.relayout();
    m_host.ensureRowVisible(r);
    m_host.placeEditor();
    m_s.editor->setFocus(Qt::OtherFocusReason);
    // Repeated because the focus change above runs the editor's focus handling after the first
    // arming.
    m_s.editor->armReplace();
    m_s.editor->setCursorPosition(0);
    if (col.choiceOnEdit) {
        // The list or lookup opens from the event loop, after this method has finished setting up
        // the cell. If another cell became current by then, the generations differ and nothing
        // opens.
        const quint64 generation = m_s.cellGeneration;
        QPointer<QAbstractScrollArea> self(&m_host.area());
        QTimer::singleShot(0, &m_host.area(), [this, self, generation] {
            if (!self || m_s.cellGeneration != generation || m_s.editCol < 0)
                return;
            if (m_s.column(m_s.editCol).hasChoices())
                openActiveChoice(m_s.editor);
            else
                m_host.lookups().lookup();
        });
    }
    m_host.area().viewport()->update();
    m_host.notifyStateChanged();
}

// Checks the editor's text and merges it into the working row. It returns true when the value was
// accepted; on a refusal the cell stays open with rowInvalid set, which later makes escapeEdit()
// ask before dropping the row.
QCoro::Task<bool> ZuvTableCellEdit::commit()
{
    if (m_s.editRow < 0 || m_s.editCol < 0 || m_s.busy || !m_s.working)
        co_return false;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    // Busy keeps a second commit or a cell change out while the owner's check is awaited. Each
    // return below that still has a grid must clear it, or editing stays blocked.
    m_host.setBusy(true);
    m_host.setErrorText(QString());
    // A copy, since the owner may replace the columns during the await; the copy also keeps the
    // callback and its captures alive while it runs.
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    const quint64 generation = m_s.cellGeneration;
    const QString text = editorText();
    try {
        QVariant value;
        // The text from editText may show less than the value holds, so an untouched text gives
        // back the original value and is not parsed.
        if (col.editText && text == m_s.startText) {
            value = m_s.startValue;
        } else if (col.date) {
            value = zuvValidateOrEmptyDate(col.allowEmptyDate, col.key, text);
        } else {
            if (col.parse)
                value = col.parse(text);
            // An invalid result from parse, or no parse at all, leaves the raw text as the value.
            if (!value.isValid())
                value = text;
        }
        // onCommit receives this copy and may fill other fields too; a refusal drops them all, and
        // the working row stays as it was.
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
            // A lookup column answers a refusal by opening its lookup, so the message is shown
            // there just when showCommitError asks for it.
            if (!col.lookup || col.showCommitError)
                m_host.setErrorText(*error);
            m_s.rowInvalid = true;
            requestCellFocus();
            if (col.lookup) {
                // Queued so that it runs after busy is cleared below, and dropped if the cell has
                // changed by then.
                QTimer::singleShot(0, &m_host.area(), [this, self, generation] {
                    if (self && m_s.cellGeneration == generation)
                        m_host.lookups().lookup();
                });
            }
            m_host.setBusy(false);
            co_return false;
        }
        // The row edit may have ended during the await, leaving nothing to merge into.
        if (!m_s.working) {
            m_host.setBusy(false);
            co_return false;
        }
        // Merged key by key, so a key the callback removed from the copy keeps its value in the
        // working row.
        for (auto it = copy.begin(); it != copy.end(); ++it)
            (*m_s.working)[it.key()] = it.value();
        // The new value can change the picture of other columns, so those are reset before the row
        // is published.
        applyPictures();
        m_host.publishWorkingRow();
        m_host.setErrorText(QString());
        m_s.rowInvalid = false;
        m_host.markTotalsDirty();
        m_host.area().viewport()->update();
        m_host.setBusy(false);
        co_return true;
    } catch (const std::exception& e) {
        // The exception may come from the awaited callback, after the grid has gone.
        if (!self)
            co_return false;
        m_host.setErrorText(messageOf(e));
        m_s.rowInvalid = true;
        requestCellFocus();
        m_host.setBusy(false);
        co_return false;
    }
}

// A column whose picture for this row is "." holds no value of its own: it gets its default, or
// else 0 for a number and an empty text for the rest. Columns go left to right, so a later picture
// function sees the fields already reset.
void ZuvTableCellEdit::applyPictures(ZuvTableRow& row) const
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

void ZuvTableCellEdit::applyPictures()
{
    if (m_s.working)
        applyPictures(*m_s.working);
}

// Waits for the event loop so that the layout after the edit has settled, and leaves the scroll
// position alone if another row edit has begun meanwhile.
void ZuvTableCellEdit::resetHorizontalAfterEdit()
{
    QPointer<QAbstractScrollArea> self(&m_host.area());
    QTimer::singleShot(0, &m_host.area(), [this, self] {
        if (self && !m_s.rowEdit)
            m_host.area().horizontalScrollBar()->setValue(0);
    });
}

// Commits the current cell and enters the next or previous one, or finishes the row after the
// last. False means that the move stopped: the grid was busy, the commit was refused, or the row
// or grid went away.
QCoro::Task<bool> ZuvTableCellEdit::nextCell(bool backwards, bool confirmForMinEdit, bool shiftEnter)
{
    if (m_s.busy)
        co_return false;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    const int current = m_s.editCol;
    auto committing = commit();
    const bool committed = co_await std::move(committing);
    if (!self || !committed || m_s.displayedCount() == 0 || !m_s.working)
        co_return false;
    // Once a new row is confirmed at or past the minEditKey column, Esc no longer discards it
    // outright. With that column at index 2, committing column 1 leaves the flag alone and
    // committing column 2 sets it.
    if (m_s.newRow && confirmForMinEdit && !m_s.config.minEditKey.isEmpty()) {
        const int m = m_s.columnIndex(m_s.config.minEditKey);
        if (m >= 0 && current >= m)
            m_s.minEditReached = true;
    }
    if (shiftEnter && m_s.config.balanceShortcut && m_s.editCol >= 0 &&
        (m_s.column(m_s.editCol).key == u"KONTO" || m_s.column(m_s.editCol).key == u"VK")) {
        const ZuvTableBalanceShortcut shortcut = *m_s.config.balanceShortcut;
        try {
            // Amounts already entered are left alone; the shortcut fills a row whose debit and
            // credit are both zero.
            if (shortcut.isEmpty(*m_s.working)) {
                ZuvFieldUpdates amounts;
                // Snapshot to compare with after the await: if the row changed meanwhile, the
                // balance no longer belongs to it.
                const ZuvTableRow before = *m_s.working;
                if (m_s.column(m_s.editCol).key == u"VK") {
                    m_host.setBusy(true);
                    auto balancing = shortcut.cardBalance(*m_s.working);
                    const QVariant balance = co_await std::move(balancing);
                    if (!self)
                        co_return false;
                    m_host.setBusy(false);
                    if (!m_s.working || *m_s.working != before)
                        co_return false;
                    amounts = shortcut.amountsForBalance(balance);
                } else {
                    QList<ZuvTableRow> previous;
                    // Rows above the selected one count, the row itself does not: with row 2
                    // selected, rows 0 and 1 are summed.
                    for (int i = 0; i < qBound(0, m_s.selected, m_s.displayedCount()); ++i)
                        previous.append(m_s.displayedRow(i));
                    amounts = shortcut.amountsBefore(previous);
                }
                if (m_s.working && *m_s.working == before && shortcut.isEmpty(*m_s.working)) {
                    for (const auto& [k, v] : amounts)
                        (*m_s.working)[k] = v;
                    m_host.publishWorkingRow();
                    m_host.area().viewport()->update();
                }
            }
        } catch (const std::exception& e) {
            // Unreadable amounts and a failed balance query both end here, and the cursor stays in
            // the cell with the message shown.
            if (!self)
                co_return false;
            m_host.setBusy(false);
            m_host.setErrorText(messageOf(e));
            m_s.rowInvalid = true;
            requestCellFocus();
            co_return false;
        }
    }
    const int row = qBound(0, m_s.selected, m_s.displayedCount() - 1);
    QList<int> candidates;
    for (int i = 0; i < m_s.gridColumns; ++i) {
        if (!m_s.editable(row, i))
            continue;
        // The current column is kept even if its bypass now applies, so that its position can
        // still be found below.
        if (i != m_s.editCol && m_s.column(i).bypass && m_s.column(i).bypass(*m_s.working))
            continue;
        candidates.append(i);
    }
    if (candidates.isEmpty()) {
        auto finishing = m_host.rowEditing().finishRow();
        co_return co_await std::move(finishing);
    }
    // With candidates 1, 3 and 4, going forward from 3 enters 4, going back enters 1, and going
    // forward from 4 finishes the row.
    const int p = int(candidates.indexOf(m_s.editCol));
    if (p == candidates.size() - 1 && !backwards) {
        auto finishing = m_host.rowEditing().finishRow();
        co_return co_await std::move(finishing);
    }
    // A current column that is no longer a candidate has p = -1 and leads to the first one. Going
    // back from the first candidate enters the same cell again.
    int target = p < 0 ? 0 : qBound(0, backwards ? p - 1 : p + 1, int(candidates.size()) - 1);
    startEdit(row, candidates[target]);
    co_return true;
}

// Just the sign of step matters: a negative step goes back one cell, any other goes forward one,
// whatever its size.
QCoro::Task<void> ZuvTableCellEdit::moveRow(int step)
{
    auto moving = nextCell(step < 0);
    co_await std::move(moving);
}

// Clears the edit without saving. Callers that need editRow or newRowPos afterwards must read them
// first, because both are reset here.
void ZuvTableCellEdit::endRowEdit()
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
    // Cancels a lookup or choice list still queued for the closed cell.
    ++m_s.cellGeneration;
    m_host.hideEditor();
    m_host.invalidateDerived();
    m_host.relayout();
    m_host.notifyStateChanged();
}

// Leaves the row edit by the first case that fits: discard a new row not yet past its minimum
// column, ask about an invalid row, end an unchanged one quietly, or finish the row as leaving its
// last cell would.
QCoro::Task<void> ZuvTableCellEdit::escapeEdit()
{
    if (m_s.busy || !m_s.rowEdit)
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    if (m_s.newRow && !m_s.config.minEditKey.isEmpty() && !m_s.minEditReached) {
        m_host.rowEditing().discardNewRow();
        co_return;
    }
    if (m_s.rowInvalid) {
        const bool creating = m_s.newRow.has_value();
        const QString question = creating ? QStringLiteral("Odustaješ od dodavanja novog reda?")
                                          : QStringLiteral("Vraćanje na prethodne vrednosti?");
        auto asking = ZuvTableDialogs::current().confirm(&m_host.area(), QStringLiteral("Potvrda"), question);
        const bool yes = co_await std::move(asking);
        if (!self)
            co_return;
        if (yes) {
            // Worked out before endRowEdit() clears the positions. The new row is not among the
            // owner's rows, so a new row at position 5 after five rows selects row 4.
            int sel = creating ? m_s.newRowPos.value_or(m_s.selected) : (m_s.editRow >= 0 ? m_s.editRow : m_s.selected);
            sel = m_s.ownerRowCount() > 0 ? qBound(0, sel, m_s.ownerRowCount() - 1) : 0;
            endRowEdit();
            m_s.selected = sel;
            m_host.publishWorkingRow();
            resetHorizontalAfterEdit();
            if (m_s.ownerRowCount() > 0 && m_s.params.onSelectionChanged)
                zuvCallOwner(m_s.params.onSelectionChanged, m_s.selected);
            m_host.requestGridFocus();
        } else {
            // After a "no" the focus returns to the cell from the event loop, once the dialog has
            // closed.
            QTimer::singleShot(0, &m_host.area(), [this, self] {
                if (self)
                    requestCellFocus();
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
            m_host.publishWorkingRow();
            resetHorizontalAfterEdit();
            if (m_s.ownerRowCount() > 0 && m_s.params.onSelectionChanged)
                zuvCallOwner(m_s.params.onSelectionChanged, m_s.selected);
            m_host.ensureRowVisible(m_s.selected);
            m_host.requestGridFocus();
            co_return;
        }
    }
    if (m_s.newRow && m_s.working && m_s.stored) {
        bool changed = false;
        for (auto it = m_s.working->begin(); it != m_s.working->end(); ++it) {
            // Marker keys are the grid's own bookkeeping and do not count as the user's input.
            if (it.key().startsWith(kZuvMarkerPrefix))
                continue;
            // Compared as field texts, so a value that changed its type but reads the same is no
            // change.
            if (zuvFieldText(it.value()) != zuvFieldText(m_s.stored->value(it.key())))
                changed = true;
        }
        if (!changed) {
            endRowEdit();
            // The abandoned row is gone, so the owner's last row is selected, or 0 when there is
            // none.
            m_s.selected = qMax(0, m_s.ownerRowCount() - 1);
            m_host.publishWorkingRow();
            resetHorizontalAfterEdit();
            if (m_s.ownerRowCount() > 0 && m_s.params.onSelectionChanged)
                zuvCallOwner(m_s.params.onSelectionChanged, m_s.selected);
            m_host.requestGridFocus();
            co_return;
        }
    }
    auto finishing = m_host.rowEditing().finishRow();
    co_await std::move(finishing);
}

// Opens the list of the current choice column and puts the picked code in the editor. The flags
// tested first keep a second list or a lookup from opening on top of it.
QCoro::Task<void> ZuvTableCellEdit::openActiveChoice(QWidget* anchor)
{
    if (m_s.busy || m_s.choiceOpen || m_s.lookupOpen || m_s.editCol < 0 || !m_s.editable(m_s.editRow, m_s.editCol))
        co_return;
    QPointer<QAbstractScrollArea> self(&m_host.area());
    // Copied because the list stays open across an await, during which the columns may be
    // replaced.
    const ZuvTableColumn col = m_s.column(m_s.editCol);
    const quint64 generation = m_s.cellGeneration;
    m_s.choiceOpen = true;
    // Shared with the callback given to the list, so that either side may outlive the other.
    auto keyboard = std::make_shared<bool>(false);
    std::optional<QString> code;
    const QString current = editorText();
    const QList<QPair<QString, QString>> noAliases;
    const std::function<void()> onKeyboard = [keyboard] { *keyboard = true; };
    try {
        QWidget* const context = anchor ? anchor : &m_host.area();
        auto picking = ZuvTableChoiceField::pick(context, col.choices, col.choiceWidth.value_or(480), current,
                                                 col.choiceConfirmOnDoubleTap, noAliases, col.choiceKeyShortcuts, onKeyboard,
                                                 col.choiceTitle);
        code = co_await std::move(picking);
    } catch (...) {
        // Nothing of the list is taken when it fails to open.
    }
    if (!self)
        co_return;
    // Cleared before the generation check; returning first would leave the flag set and block
    // every later list.
    m_s.choiceOpen = false;
    if (m_s.cellGeneration != generation)
        co_return;
    if (code) {
        setEditorText(*code);
        // A pick by keyboard in a letterChoice column, or any pick in a choiceOnEdit column, moves
        // on at once; otherwise the cell keeps the focus for the user to confirm.
        if ((*keyboard && col.letterChoice) || col.choiceOnEdit) {
            auto moving = nextCell(false, true);
            co_await std::move(moving);
            co_return;
        }
    }
    requestCellFocus();
}

// Fills the current cell from the remembered row and moves on, so the copied value passes the same
// commit checks as typed text. Nothing happens when no row is remembered or it lacks this column.
QCoro::Task<void> ZuvTableCellEdit::copyRememberedCell()
{
    if (m_s.busy || m_s.editCol < 0)
        co_return;
    const ZuvTableColumn& col = m_s.column(m_s.editCol);
    const auto& remembered = m_host.memory().row();
    if (!remembered || !remembered->contains(col.key))
        co_return;
    const QVariant value = remembered->value(col.key);
    setEditorText(col.date ? zuvDateForField(col.key, value) : zuvFieldText(value));
    m_s.editor->end(false);
    auto moving = nextCell(false, true);
    co_await std::move(moving);
}

} // namespace zuv
