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

QCoro::Task<bool> doneTrue()
{
    co_return true;
}

} // namespace

// ---- cell editing ----

bool ZuvTable::editable(int r, int c) const
{
    if (r < 0 || r >= displayedCount() || c < 0 || c >= m_config.columns.size())
        return false;
    const ZuvTableColumn& col = column(c);
    if (isNumberColumn(c))
        return false;
    const ZuvTableRow row = rowForRead(r);
    if (m_config.rowEditable && !m_config.rowEditable(row).value_or(true))
        return false;
    if (!col.editable)
        return false;
    if (col.picture && col.picture(row).value_or(QString()) == u".")
        return false;
    if (col.canEdit && !col.canEdit(row).value_or(true))
        return false;
    return true;
}

QString ZuvTable::editorText() const
{
    if (m_editCol >= 0 && column(m_editCol).hasChoices())
        return m_choiceCode;
    return m_editor->text();
}

void ZuvTable::setEditorText(const QString& text)
{
    if (m_editCol >= 0 && column(m_editCol).hasChoices()) {
        m_choiceCode = text;
        QString label = text;
        for (const auto& [code, l] : column(m_editCol).choices) {
            if (code == text)
                label = l;
        }
        m_editor->setText(label + QStringLiteral("  ▾"));
        return;
    }
    m_editor->setText(text);
}

void ZuvTable::setErrorText(const QString& text)
{
    if (text == m_errorText)
        return;
    m_errorText = text;
    relayout();
    emit stateChanged();
}

void ZuvTable::setBusy(bool busy)
{
    m_busy = busy;
    const bool choice = m_editCol >= 0 && column(m_editCol).hasChoices();
    m_editor->setReadOnly(busy || choice);
    m_addButton->setEnabled(canInsert());
    m_deleteButton->setEnabled(canDelete());
}

void ZuvTable::requestCellFocus()
{
    if (m_editCol >= 0 && m_editor->isVisible())
        m_editor->setFocus(Qt::OtherFocusReason);
}

void ZuvTable::requestGridFocus()
{
    if (m_params.focusNode && m_params.focusNode->target() == this)
        m_params.focusNode->requestFocus();
    else
        setFocus(Qt::OtherFocusReason);
}

void ZuvTable::startEdit(int r, int c)
{
    if (m_busy || !editable(r, c))
        return;
    const ZuvTableColumn& col = column(c);
    effectiveController().m_editingKey = col.key;
    const ZuvTableRow row = rowForRead(r);
    if (m_config.onCellEntered)
        m_config.onCellEntered(row, col.key);
    m_startValue = row.value(col.key);
    std::optional<QString> text;
    if (col.editText)
        text = col.editText(m_startValue);
    if (!text)
        text = col.date ? zuvDateForField(col.key, m_startValue) : zuvFieldText(m_startValue);
    m_startText = *text;
    ++m_cellGeneration;
    m_selected = r;
    m_editRow = r;
    m_editCol = c;
    m_errorText.clear();
    m_rowInvalid = false;
    // One editor serves every cell: set it up for this column.
    const bool plain = !col.date && !col.logical && !col.hasChoices();
    m_editor->setReplaceOnTyping(plain);
    m_editor->setDateField(col.date);
    QList<ZuvInputFormatter> formatters;
    if (col.picture)
        formatters = zuvTablePictureFormatters(col.picture(row).value_or(QString()));
    formatters += col.inputFormatters;
    m_editor->setFormatters(formatters);
    m_editor->setAlignment(col.align.value_or(Qt::AlignLeft) | Qt::AlignVCenter);
    m_editor->setObjectName(QStringLiteral("zuv-cell-%1-%2").arg(r).arg(c));
    m_editor->blockSignals(true);
    setEditorText(m_startText);
    m_editor->blockSignals(false);
    m_editor->setReadOnly(m_busy || col.hasChoices());
    m_editor->setCursorPosition(0);
    m_editor->deselect();
    m_editor->armReplace();
    relayout();
    ensureRowVisible(r);
    placeEditor();
    m_editor->setFocus(Qt::OtherFocusReason);
    m_editor->armReplace();
    m_editor->setCursorPosition(0);
    if (col.choiceOnEdit) {
        const quint64 generation = m_cellGeneration;
        QPointer<ZuvTable> self(this);
        QTimer::singleShot(0, this, [self, generation] {
            if (!self || self->m_cellGeneration != generation || self->m_editCol < 0)
                return;
            if (self->column(self->m_editCol).hasChoices())
                self->openActiveChoice(self->m_editor);
            else
                self->lookup();
        });
    }
    viewport()->update();
    emit stateChanged();
}

QCoro::Task<bool> ZuvTable::commit()
{
    if (m_editRow < 0 || m_editCol < 0 || m_busy || !m_working)
        co_return false;
    QPointer<ZuvTable> self(this);
    setBusy(true);
    setErrorText(QString());
    const ZuvTableColumn col = column(m_editCol);
    const quint64 generation = m_cellGeneration;
    const QString text = editorText();
    try {
        QVariant value;
        if (col.editText && text == m_startText) {
            value = m_startValue;
        } else if (col.date) {
            value = zuvValidateOrEmptyDate(col.allowEmptyDate, col.key, text);
        } else {
            if (col.parse)
                value = col.parse(text);
            if (!value.isValid())
                value = text;
        }
        ZuvTableRow copy = *m_working;
        copy[col.key] = value;
        std::optional<QString> error;
        if (col.onCommit) {
            auto checking = col.onCommit(copy, col.key, value);
            error = co_await std::move(checking);
        }
        if (!self)
            co_return false;
        if (error) {
            if (!col.lookup || col.showCommitError)
                setErrorText(*error);
            m_rowInvalid = true;
            requestCellFocus();
            if (col.lookup) {
                QTimer::singleShot(0, this, [self, generation] {
                    if (self && self->m_cellGeneration == generation)
                        self->lookup();
                });
            }
            setBusy(false);
            co_return false;
        }
        if (!m_working) {
            setBusy(false);
            co_return false;
        }
        for (auto it = copy.begin(); it != copy.end(); ++it)
            (*m_working)[it.key()] = it.value();
        applyPictures();
        publishWorkingRow();
        setErrorText(QString());
        m_rowInvalid = false;
        m_footerDirty = true;
        viewport()->update();
        setBusy(false);
        co_return true;
    } catch (const std::exception& e) {
        if (!self)
            co_return false;
        setErrorText(messageOf(e));
        m_rowInvalid = true;
        requestCellFocus();
        setBusy(false);
        co_return false;
    }
}

void ZuvTable::applyPictures(ZuvTableRow& row) const
{
    for (int i = 0; i < m_gridColumns; ++i) {
        if (isNumberColumn(i))
            continue;
        const ZuvTableColumn& col = column(i);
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
    if (m_working)
        applyPictures(*m_working);
}

void ZuvTable::publishWorkingRow()
{
    ZuvTableController& c = effectiveController();
    if (!m_working) {
        c.m_editingKey.clear();
        c.m_finishHook = {};
        if (m_params.onWorkingRowChanged)
            m_params.onWorkingRowChanged(std::nullopt);
        return;
    }
    QPointer<ZuvTable> self(this);
    c.m_finishHook = [self]() -> QCoro::Task<bool> {
        if (!self)
            return doneTrue();
        return [](QPointer<ZuvTable> t) -> QCoro::Task<bool> {
            // A row whose save has just ended keeps this hook until its next frame; there is
            // nothing left to finish, so the owner's step goes on.
            if (!t || !t->m_working)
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
    m_footerDirty = true;
    if (m_params.onWorkingRowChanged)
        m_params.onWorkingRowChanged(*m_working);
}

void ZuvTable::resetHorizontalAfterEdit()
{
    QPointer<ZuvTable> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && !self->m_rowEdit)
            self->horizontalScrollBar()->setValue(0);
    });
}

QCoro::Task<bool> ZuvTable::nextCell(bool backwards, bool confirmForMinEdit, bool shiftEnter)
{
    if (m_busy)
        co_return false;
    QPointer<ZuvTable> self(this);
    const int current = m_editCol;
    auto committing = commit();
    const bool committed = co_await std::move(committing);
    if (!self || !committed || displayedCount() == 0 || !m_working)
        co_return false;
    if (m_newRow && confirmForMinEdit && !m_config.minEditKey.isEmpty()) {
        const int m = columnIndex(m_config.minEditKey);
        if (m >= 0 && current >= m)
            m_minEditReached = true;
    }
    if (shiftEnter && m_config.balanceShortcut && m_editCol >= 0 &&
        (column(m_editCol).key == u"KONTO" || column(m_editCol).key == u"VK")) {
        const ZuvTableBalanceShortcut shortcut = *m_config.balanceShortcut;
        try {
            if (shortcut.isEmpty(*m_working)) {
                ZuvFieldUpdates amounts;
                const ZuvTableRow before = *m_working;
                if (column(m_editCol).key == u"VK") {
                    setBusy(true);
                    auto balancing = shortcut.cardBalance(*m_working);
                    const QVariant balance = co_await std::move(balancing);
                    if (!self)
                        co_return false;
                    setBusy(false);
                    if (!m_working || *m_working != before)
                        co_return false;
                    amounts = shortcut.amountsForBalance(balance);
                } else {
                    QList<ZuvTableRow> previous;
                    for (int i = 0; i < qBound(0, m_selected, displayedCount()); ++i)
                        previous.append(displayedRow(i));
                    amounts = shortcut.amountsBefore(previous);
                }
                if (m_working && *m_working == before && shortcut.isEmpty(*m_working)) {
                    for (const auto& [k, v] : amounts)
                        (*m_working)[k] = v;
                    publishWorkingRow();
                    viewport()->update();
                }
            }
        } catch (const std::exception& e) {
            if (!self)
                co_return false;
            setBusy(false);
            setErrorText(messageOf(e));
            m_rowInvalid = true;
            requestCellFocus();
            co_return false;
        }
    }
    const int row = qBound(0, m_selected, displayedCount() - 1);
    QList<int> candidates;
    for (int i = 0; i < m_gridColumns; ++i) {
        if (!editable(row, i))
            continue;
        if (i != m_editCol && column(i).bypass && column(i).bypass(*m_working))
            continue;
        candidates.append(i);
    }
    if (candidates.isEmpty()) {
        auto finishing = finishRow();
        co_return co_await std::move(finishing);
    }
    const int p = int(candidates.indexOf(m_editCol));
    if (p == candidates.size() - 1 && !backwards) {
        auto finishing = finishRow();
        co_return co_await std::move(finishing);
    }
    int target = p < 0 ? 0 : qBound(0, backwards ? p - 1 : p + 1, int(candidates.size()) - 1);
    startEdit(row, candidates[target]);
    co_return true;
}

QCoro::Task<void> ZuvTable::moveRow(int step)
{
    auto moving = nextCell(step < 0);
    co_await std::move(moving);
}

void ZuvTable::endRowEdit()
{
    m_newRow.reset();
    m_newRowPos.reset();
    m_editRow = -1;
    m_editCol = -1;
    m_rowEdit = false;
    m_working.reset();
    m_stored.reset();
    m_errorText.clear();
    m_rowInvalid = false;
    m_minEditReached = false;
    ++m_cellGeneration;
    hideEditor();
    invalidateDerived();
    relayout();
    emit stateChanged();
}

QCoro::Task<void> ZuvTable::escapeEdit()
{
    if (m_busy || !m_rowEdit)
        co_return;
    QPointer<ZuvTable> self(this);
    if (m_newRow && !m_config.minEditKey.isEmpty() && !m_minEditReached) {
        discardNewRow();
        co_return;
    }
    if (m_rowInvalid) {
        const bool creating = m_newRow.has_value();
        const QString question = creating ? QStringLiteral("Odustaješ od dodavanja novog reda?")
                                          : QStringLiteral("Vraćanje na prethodne vrednosti?");
        auto asking = ZuvTableDialogs::current().confirm(this, QStringLiteral("Potvrda"), question);
        const bool yes = co_await std::move(asking);
        if (!self)
            co_return;
        if (yes) {
            int sel = creating ? m_newRowPos.value_or(m_selected) : (m_editRow >= 0 ? m_editRow : m_selected);
            sel = ownerRowCount() > 0 ? qBound(0, sel, ownerRowCount() - 1) : 0;
            endRowEdit();
            m_selected = sel;
            publishWorkingRow();
            resetHorizontalAfterEdit();
            if (ownerRowCount() > 0 && m_params.onSelectionChanged)
                m_params.onSelectionChanged(m_selected);
            requestGridFocus();
        } else {
            QTimer::singleShot(0, this, [self] {
                if (self)
                    self->requestCellFocus();
            });
        }
        co_return;
    }
    if (!m_newRow && m_working && m_stored && !m_stored->contains(kZuvCreateMode)) {
        bool changed = false;
        for (auto it = m_working->begin(); it != m_working->end(); ++it)
            changed = changed || !sameValue(it.value(), m_stored->value(it.key()));
        // A row left as it was has nothing to save: the edit ends at once, so the grid is not busy
        // for the key that follows (an Esc that leaves the page).
        if (!changed) {
            const int editedRow = m_editRow >= 0 ? m_editRow : m_selected;
            endRowEdit();
            m_selected = ownerRowCount() > 0 ? qBound(0, editedRow, ownerRowCount() - 1) : 0;
            publishWorkingRow();
            resetHorizontalAfterEdit();
            if (ownerRowCount() > 0 && m_params.onSelectionChanged)
                m_params.onSelectionChanged(m_selected);
            ensureRowVisible(m_selected);
            requestGridFocus();
            co_return;
        }
    }
    if (m_newRow && m_working && m_stored) {
        bool changed = false;
        for (auto it = m_working->begin(); it != m_working->end(); ++it) {
            if (it.key().startsWith(kZuvMarkerPrefix))
                continue;
            if (zuvFieldText(it.value()) != zuvFieldText(m_stored->value(it.key())))
                changed = true;
        }
        if (!changed) {
            endRowEdit();
            m_selected = qMax(0, ownerRowCount() - 1);
            publishWorkingRow();
            resetHorizontalAfterEdit();
            if (ownerRowCount() > 0 && m_params.onSelectionChanged)
                m_params.onSelectionChanged(m_selected);
            requestGridFocus();
            co_return;
        }
    }
    auto finishing = finishRow();
    co_await std::move(finishing);
}

QCoro::Task<void> ZuvTable::openActiveChoice(QWidget* anchor)
{
    if (m_busy || m_choiceOpen || m_lookupOpen || m_editCol < 0 || !editable(m_editRow, m_editCol))
        co_return;
    QPointer<ZuvTable> self(this);
    const ZuvTableColumn col = column(m_editCol);
    const quint64 generation = m_cellGeneration;
    m_choiceOpen = true;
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
    m_choiceOpen = false;
    if (m_cellGeneration != generation)
        co_return;
    if (code) {
        setEditorText(*code);
        if ((*keyboard && col.letterChoice) || col.choiceOnEdit) {
            auto moving = nextCell(false, true);
            co_await std::move(moving);
            co_return;
        }
    }
    requestCellFocus();
}

QCoro::Task<void> ZuvTable::copyRememberedCell()
{
    if (m_busy || m_editCol < 0)
        co_return;
    const ZuvTableColumn& col = column(m_editCol);
    const auto& remembered = memory().row();
    if (!remembered || !remembered->contains(col.key))
        co_return;
    const QVariant value = remembered->value(col.key);
    setEditorText(col.date ? zuvDateForField(col.key, value) : zuvFieldText(value));
    m_editor->end(false);
    auto moving = nextCell(false, true);
    co_await std::move(moving);
}

// ---- rows ----

void ZuvTable::editSelectedRow()
{
    if (m_rowEdit || m_newRow || m_preparing)
        return;
    startRowEdit();
}

void ZuvTable::startRowEdit(std::optional<int> columnIndex)
{
    if (m_busy || displayedCount() == 0)
        return;
    const int i = qBound(0, m_selected, displayedCount() - 1);
    m_rowEdit = true;
    m_minEditReached = false;
    m_stored = displayedRow(i);
    m_working = m_stored;
    m_editRow = i;
    m_selected = i;
    applyPictures();
    publishWorkingRow();
    horizontalScrollBar()->setValue(0);
    if (columnIndex && editable(i, *columnIndex)) {
        startEdit(i, *columnIndex);
        return;
    }
    for (int c = 0; c < m_gridColumns; ++c) {
        if (editable(i, c)) {
            startEdit(i, c);
            return;
        }
    }
    m_rowEdit = false;
    m_stored.reset();
    m_working.reset();
    m_editRow = -1;
    publishWorkingRow();
    showTransientMessage(m_config.readOnlyMessage);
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
    label->move((host->width() - label->width()) / 2, host->height() - label->height() - 16);
    label->show();
    label->raise();
    m_transient = label;
    QPointer<ZuvTable> self(this);
    QPointer<QLabel> guard(label);
    QTimer::singleShot(2000, label, [self, guard] {
        if (guard)
            guard->deleteLater();
        if (self && self->m_transient == guard)
            self->m_transientText.clear();
    });
}

QCoro::Task<bool> ZuvTable::finishRow()
{
    if (m_busy || !m_stored || !m_working)
        co_return false;
    QPointer<ZuvTable> self(this);
    QPointer<ZuvTableController> controller(&effectiveController());
    const bool creating = m_stored->contains(kZuvCreateMode);
    const int editedRow = m_editRow >= 0 ? m_editRow : m_selected;
    bool saved = false;
    controller->beginSave(editedRow, m_stored->value(kZuvCreateMode).toString() == u"append");
    setBusy(true);
    const QVariant dataSet = memory().dataSet();
    std::shared_ptr<ZuvRowCopyMemory> memoryRef = m_config.rowCopyMemory ? m_config.rowCopyMemory : m_ownMemory;
    try {
        if (creating) {
            const QList<ZuvTableColumn> columns = m_config.columns;
            for (const ZuvTableColumn& col : columns) {
                if (!col.date)
                    continue;
                const QString value = zuvFieldText(m_working->value(col.key)).trimmed();
                if (value.isEmpty())
                    continue;
                const QString text = zuvValidateOrEmptyDate(col.allowEmptyDate, col.key, value);
                if (col.onCommit) {
                    ZuvTableRow copy = *m_working;
                    copy[col.key] = text;
                    auto checking = col.onCommit(copy, col.key, text);
                    const auto error = co_await std::move(checking);
                    if (!self)
                        co_return false;
                    if (error)
                        throw AppError(*error);
                }
                if (m_working)
                    (*m_working)[col.key] = text;
            }
        }
        bool changed = false;
        for (auto it = m_working->begin(); it != m_working->end(); ++it) {
            if (!sameValue(it.value(), m_stored->value(it.key())))
                changed = true;
        }
        if (changed || creating) {
            const ZuvTableRow stored = *m_stored;
            const ZuvTableRow edited = *m_working;
            // A local copy keeps the owner's callback alive even when the owner rebuilds the grid
            // while it runs.
            saved = true;
            if (auto save = m_params.onSaveRow) {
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
        m_rowInvalid = true;
        requestCellFocus();
        if (controller)
            controller->clearPending();
        setBusy(false);
        co_return false;
    }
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
    const int preferred = !saved ? editedRow : (m_params.controller ? m_params.selectedIndex : -1);
    const int n = effectiveController().selectionAfterReload(ownerRowCount(), preferred);
    m_selected = n < 0 ? 0 : n;
    if (m_params.onSelectionChanged)
        m_params.onSelectionChanged(n);
    QTimer::singleShot(0, this, [self] {
        if (self)
            self->ensureRowVisible(self->m_selected);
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

QCoro::Task<void> ZuvTable::beginInlineNew(int position, bool append)
{
    QPointer<ZuvTable> self(this);
    if (append && m_params.onAppend) {
        if (canInsert()) {
            auto operating = externalOperation(m_params.onAppend);
            co_await std::move(operating);
        }
        co_return;
    }
    if (!canInsert() || (!append && !m_config.allowInsertBefore) || m_newRow)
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
    for (const ZuvTableColumn& col : m_config.columns) {
        if (col.defaultValue)
            row[col.key] = *col.defaultValue;
        else if (col.numeric)
            row[col.key] = 0;
        else if (col.logical)
            row[col.key] = false;
        else
            row[col.key] = QString();
    }
    if (m_config.newRowDefaults) {
        const ZuvTableRow defaults = m_config.newRowDefaults();
        for (auto it = defaults.begin(); it != defaults.end(); ++it)
            row[it.key()] = it.value();
    }
    if (m_config.newRowFromOwner) {
        m_preparing = true;
        setErrorText(QString());
        try {
            auto prepare = m_config.newRowFromOwner;
            auto preparing = prepare();
            const ZuvTableRow owner = co_await std::move(preparing);
            if (!self)
                co_return;
            for (auto it = owner.begin(); it != owner.end(); ++it)
                row[it.key()] = it.value();
        } catch (const std::exception& e) {
            if (!self)
                co_return;
            m_preparing = false;
            setErrorText(messageOf(e));
            co_return;
        }
        m_preparing = false;
        if (!canInsert())
            co_return;
        pos = append ? displayedCount() : qBound(0, position, displayedCount());
    }
    for (const ZuvTableColumn& col : m_config.columns) {
        if (col.date && !zuvFieldText(row.value(col.key)).trimmed().isEmpty())
            row[col.key] = zuvDateOnly(row.value(col.key));
    }
    if (!m_config.numberKey.isEmpty()) {
        const QString& key = m_config.numberKey;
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
    row[kZuvCreateMode] = append ? QStringLiteral("append") : QStringLiteral("insert");
    row[kZuvCreateRbr] = m_config.numberKey.isEmpty() ? QVariant() : row.value(m_config.numberKey);
    m_newRow = row;
    m_newRowPos = pos;
    m_selected = pos;
    invalidateDerived();
    if (m_config.verticalNewRows) {
        auto opening = openVerticalEdit(true);
        co_await std::move(opening);
        co_return;
    }
    startRowEdit();
}

void ZuvTable::discardNewRow()
{
    int sel = m_newRowPos.value_or(m_selected);
    sel = ownerRowCount() > 0 ? qBound(0, sel, ownerRowCount() - 1) : 0;
    endRowEdit();
    m_selected = sel;
    publishWorkingRow();
    resetHorizontalAfterEdit();
    if (ownerRowCount() > 0 && m_params.onSelectionChanged)
        m_params.onSelectionChanged(m_selected);
    requestGridFocus();
}

void ZuvTable::requestEdit()
{
    if (m_config.verticalEdit) {
        openVerticalEdit();
        return;
    }
    if (!m_params.onEdit) {
        startRowEdit();
        return;
    }
    if (canRequestEdit())
        externalOperation(m_params.onEdit);
}

bool ZuvTable::canRequestEdit() const
{
    if (!m_params.onEdit || !m_params.editable || m_busy || displayedCount() == 0)
        return false;
    const ZuvTableRow row = displayedRow(qBound(0, m_selected, displayedCount() - 1));
    return !m_config.rowEditable || m_config.rowEditable(row).value_or(true);
}

bool ZuvTable::canInsert() const
{
    return m_config.allowInsert && (m_params.onAdd || m_params.onAppend) && !m_busy && !m_preparing && !m_newRow;
}

bool ZuvTable::deleteRefusedAsReadOnly() const
{
    // A grid that deletes rows, refusing this one because it may not be changed (an official
    // order): the user is told why, as an edit refused for the same reason is.
    if (!(m_params.onDeleteRow || m_params.onDelete) || displayedCount() == 0 || m_busy || m_preparing || m_newRow
        || !m_config.rowEditable || m_config.readOnlyMessage.isEmpty())
        return false;
    const ZuvTableRow row = displayedRow(qBound(0, m_selected, displayedCount() - 1));
    return !m_config.rowEditable(row).value_or(true);
}

bool ZuvTable::canDelete() const
{
    if (!m_config.allowDelete || !(m_params.onDeleteRow || m_params.onDelete) || displayedCount() == 0 || m_busy ||
        m_preparing || m_newRow)
        return false;
    const ZuvTableRow row = displayedRow(qBound(0, m_selected, displayedCount() - 1));
    if (m_config.rowEditable && !m_config.rowEditable(row).value_or(true))
        return false;
    if (m_config.rowDeletable && !m_config.rowDeletable(row).value_or(true))
        return false;
    return true;
}

QCoro::Task<void> ZuvTable::deleteSelected()
{
    if (!canDelete())
        co_return;
    QPointer<ZuvTable> self(this);
    if (m_params.onDelete) {
        auto operating = externalOperation(m_params.onDelete);
        co_await std::move(operating);
        co_return;
    }
    if (m_editCol >= 0) {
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
    if (!self || !yes || !canDelete())
        co_return;
    const int index = qBound(0, m_selected, displayedCount() - 1);
    const ZuvTableRow row = displayedRow(index);
    QPointer<ZuvTableController> controller(&effectiveController());
    controller->beginDelete(index);
    setBusy(true);
    setErrorText(QString());
    bool failed = false;
    try {
        auto remove = m_params.onDeleteRow;
        auto removing = remove(row);
        co_await std::move(removing);
    } catch (const std::exception& e) {
        failed = true;
        if (self)
            setErrorText(messageOf(e));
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
        const int n = effectiveController().selectionAfterReload(ownerRowCount());
        m_selected = n < 0 ? 0 : n;
        if (m_params.onSelectionChanged)
            m_params.onSelectionChanged(n);
        QTimer::singleShot(0, this, [self] {
            if (self)
                self->ensureRowVisible(self->m_selected);
        });
        requestGridFocus();
    }
    if (controller)
        controller->clearPending();
    setBusy(false);
    viewport()->update();
}

QCoro::Task<bool> ZuvTable::confirmGridOperation(const QString& question)
{
    QPointer<ZuvTable> self(this);
    auto asking = ZuvTableDialogs::current().confirm(this, question, QString());
    const bool yes = co_await std::move(asking);
    if (self)
        requestGridFocus();
    co_return yes;
}

QCoro::Task<void> ZuvTable::externalOperation(ZuvAsyncOp operation)
{
    if (m_busy || !operation)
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

QCoro::Task<void> ZuvTable::editDraft(ZuvTableRow values, bool insert)
{
    QPointer<ZuvTable> self(this);
    if (insert) {
        auto starting = beginInlineNew(displayedCount(), true);
        co_await std::move(starting);
    }
    if (!self || !isVisible() || m_busy || !m_rowEdit || !m_working)
        co_return;
    for (auto it = values.begin(); it != values.end(); ++it)
        (*m_working)[it.key()] = it.value();
    publishWorkingRow();
    const int kolicina = columnIndex(QStringLiteral("kolicina"));
    if (kolicina >= 0)
        startEdit(m_editRow, kolicina);
    viewport()->update();
}

} // namespace zuv
