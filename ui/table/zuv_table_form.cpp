/*
 * Shows one row of a grid as a dialog with a field per column, and saves it through the grid's
 * owner. open() decides whether and with which fields the form appears, waits for it to close and
 * tidies the grid. Each field keeps its current text and a seed, the text last accepted; m_working
 * gathers the accepted values while m_stored stays as opened. Leaving a field by key goes through
 * acceptField(), and finish() runs the same check over the whole list before saving. The
 * coroutines can outlive the form or the grid, so they hold guarded pointers and test them after
 * waiting.
 */
#include "ui/table/zuv_table_form.h"

#include "platform/app_error.h"
#include "platform/zuv_date_display.h"
#include "ui/table/zuv_date_picker_dialog.h"
#include "ui/table/zuv_edit_input.h"
#include "ui/table/zuv_parameter_scroll_pane.h"
#include "ui/table/zuv_row_copy_memory.h"
#include "ui/table/zuv_table.h"
#include "ui/table/zuv_table_cell_edit.h"
#include "ui/table/zuv_table_choice_field.h"
#include "ui/table/zuv_table_dialogs.h"
#include "ui/table/zuv_table_lookups.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QCoro/QCoroTimer>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// The match is exact and case-sensitive: "T" is true, while "t", "TRUE" and an empty text are
// false.
bool truthText(const QString& text)
{
    return text == u"true" || text == u".T." || text == u"1" || text == u"T";
}

// An AppError brings its own message; other exceptions give only what(), read here as UTF-8.
QString messageOf(const std::exception& e)
{
    if (auto* app = dynamic_cast<const AppError*>(&e))
        return app->message();
    return QString::fromUtf8(e.what());
}

} // namespace

QCoro::Task<void> ZuvTableVerticalForm::open(ZuvTable* grid, bool creating)
{
    if (!grid || grid->m_s.busy || grid->m_s.rowEdit || grid->displayedCount() == 0)
        co_return;
    const ZuvTableConfig& config = grid->m_s.config;
    // When the grid already shows every column, a form without verticalEdit or verticalAllFields
    // would have no field to add, so it does not open for an existing row.
    const bool allInPlace = grid->m_s.gridColumns >= config.columns.size();
    if (!creating && !config.verticalEdit && !config.verticalAllFields && allInPlace)
        co_return;
    // The count was checked above to be more than zero, so the upper bound cannot fall below the
    // lower one.
    const int rowIndex = qBound(0, grid->m_s.selected, grid->displayedCount() - 1);
    const ZuvTableRow row = grid->displayedRow(rowIndex);
    // An empty answer from rowEditable means the row may be edited. A locked row still opens, for
    // reading, when verticalAllFields is set.
    const bool readOnly = !creating && config.rowEditable && !config.rowEditable(row).value_or(true);
    if (readOnly && !config.verticalAllFields)
        co_return;
    QList<ZuvTableColumn> fields;
    // Without a setting that asks for the full row, the form holds only what the grid has no room
    // for: of 8 columns with 5 in the grid, those at indexes 5 to 7.
    const int skip = (creating || config.verticalEdit || config.verticalAllFields) ? 0 : grid->m_s.gridColumns;
    for (int i = skip; i < config.columns.size(); ++i) {
        if (!config.columns[i].cellPainter)
            fields.append(config.columns[i]);
    }
    // verticalOrder selects as well as sorts: a field whose key is not listed is dropped, and a
    // listed key without a field is passed over.
    if (!creating && !config.verticalEdit && config.verticalOrder) {
        QList<ZuvTableColumn> ordered;
        for (const QString& key : *config.verticalOrder) {
            for (const ZuvTableColumn& c : fields) {
                if (c.key == key) {
                    ordered.append(c);
                    break;
                }
            }
        }
        fields = ordered;
    }
    if (fields.isEmpty())
        co_return;
    // The grid can be destroyed while the dialog is open, so only this guarded pointer is used
    // after the wait.
    QPointer<ZuvTable> guard(grid);
    QPointer<ZuvTableVerticalForm> form = new ZuvTableVerticalForm(grid, creating, rowIndex, readOnly, row, fields);
    // The form deletes itself on closing; nothing below may rely on it still being there.
    form->setAttribute(Qt::WA_DeleteOnClose);
    grid->m_form = form;
    auto showing = zuvExecDialog(form, grid);
    co_await std::move(showing);
    if (!guard)
        co_return;
    // A new row that was not saved leaves the grid with the form.
    if (creating && guard->m_s.newRow) {
        // finish() has already cleared newRow after a successful save, so finding it here means
        // the form was left without one.
        guard->m_s.newRow.reset();
        guard->m_s.newRowPos.reset();
        const int rows = guard->m_s.ownerRowCount();
        // The selection returns to a row that exists: a new row at index 3 under 3 owner rows
        // leaves index 2 selected, and an empty grid gets 0.
        guard->m_s.selected = rows > 0 ? qBound(0, rowIndex, rows - 1) : 0;
        guard->invalidateDerived();
    }
    if (!readOnly)
        guard->m_cells->resetHorizontalAfterEdit();
    guard->requestGridFocus();
}

// The stored and the working row start out equal, and finish() compares them to see whether
// anything changed. The data set of the copy memory is noted now, so that finish() can tell
// whether it was switched while the form was open.
ZuvTableVerticalForm::ZuvTableVerticalForm(ZuvTable* grid, bool creating, int rowIndex, bool readOnly, ZuvTableRow row,
                                           QList<ZuvTableColumn> fields)
    : QDialog(grid)
    , m_grid(grid)
    , m_creating(creating)
    , m_rowIndex(rowIndex)
    , m_readOnly(readOnly)
    , m_stored(row)
    , m_working(row)
    , m_memoryDataSet(grid->memory().dataSet())
{
    setObjectName(QStringLiteral("zuv-table-form"));
    const ZuvTableConfig& config = grid->m_s.config;
    setWindowTitle(creating ? QStringLiteral("Novi zapis")
                            : config.verticalEdit ? QStringLiteral("Izmena podataka") : QStringLiteral("Ostali podaci:"));
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(windowTitle(), this);
    title->setObjectName(QStringLiteral("zuv-dialog-title"));
    QFont bold = title->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.2);
    title->setFont(bold);
    layout->addWidget(title);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("zuv-form-error"));
    m_error->setStyleSheet(QStringLiteral("color: #B3261E;"));
    m_error->setWordWrap(true);
    m_error->hide();
    layout->addWidget(m_error);
    auto* body = new QWidget;
    auto* grid2 = new QGridLayout(body);
    grid2->setContentsMargins(0, 0, 0, 0);
    grid2->setVerticalSpacing(10);
    grid2->setColumnMinimumWidth(0, 145);
    for (const ZuvTableColumn& column : fields) {
        Field f;
        f.column = column;
        // The form starts from the value's edit text, the same text the cell editor shows.
        std::optional<QString> text;
        if (column.editText)
            text = column.editText(row.value(column.key));
        if (!text)
            text = column.date ? zuvDateForField(column.key, row.value(column.key)) : zuvFieldText(row.value(column.key));
        f.text = *text;
        // As long as text and seed are equal, acceptField() treats the field as untouched and does
        // not parse it.
        f.seed = *text;
        // The handlers below capture this position and not a reference to the field, because
        // m_fields may move its elements as it grows. No field is removed later, so the position
        // stays valid.
        const int index = int(m_fields.size());
        f.label = new QLabel(config.verticalLabels.value(column.key, column.title), body);
        f.label->setFixedWidth(145);
        // A long label takes a second line rather than losing its end.
        f.label->setWordWrap(true);
        grid2->addWidget(f.label, index, 0);
        auto* line = new QHBoxLayout;
        if (column.hasChoices()) {
            auto* choice = new ZuvTableChoiceField(column.formLabel.value_or(column.title), column.choices, body);
            choice->setValue(f.text);
            choice->setMenuWidth(column.choiceWidth);
            choice->setMenuTitle(column.choiceTitle);
            choice->setConfirmOnDoubleTap(column.choiceConfirmOnDoubleTap);
            choice->setKeyShortcuts(column.choiceKeyShortcuts);
            f.input = choice;
        } else if (column.logical) {
            auto* box = new QCheckBox(body);
            box->setChecked(truthText(f.text));
            // Connected after setChecked(): the field is not in m_fields yet, so a toggled signal
            // during set-up would reach past the end of the list.
            connect(box, &QCheckBox::toggled, this, [this, index](bool on) {
                m_fields[index].text = on ? QStringLiteral("true") : QStringLiteral("false");
            });
            f.input = box;
        } else {
            auto* edit = new ZuvEditInput(body);
            // In a date field typing does not replace the whole content, so single parts of the
            // date can be corrected.
            edit->setReplaceOnTyping(!column.date);
            edit->setDateField(column.date);
            QList<ZuvInputFormatter> formatters;
            // The picture is read once, from the row as opened; its formatters come before the
            // column's own.
            if (column.picture)
                formatters = zuvTablePictureFormatters(column.picture(row).value_or(QString()));
            formatters += column.inputFormatters;
            edit->setFormatters(formatters);
            if (column.numeric)
                edit->setAlignment(Qt::AlignRight);
            edit->setText(f.text);
            connect(edit, &ZuvEditInput::edited, this, [this, index](const QString& t) {
                m_fields[index].text = t;
                // Without an owner to tell, typing changes only the text, and m_working waits
                // until the field is accepted.
                if (!m_grid || !m_grid->m_s.config.onVerticalChange)
                    return;
                const ZuvTableColumn& c = m_fields[index].column;
                // A column without a parser, or a parser that gives no valid value, leaves the
                // typed text itself as the value.
                QVariant value = c.parse ? c.parse(t) : QVariant();
                if (!value.isValid())
                    value = t;
                // Stored before the call, so the owner sees the row with the new value already in
                // it.
                m_working[c.key] = value;
                const ZuvFieldUpdates updates = zuvCallOwner(m_grid->m_s.config.onVerticalChange, m_working, c.key, value);
                for (const auto& [k, v] : updates) {
                    // Updates reach m_working even for keys without a field in the form. The seeds
                    // stay as they were, so a field whose text was changed this way still goes
                    // through the full check on acceptance.
                    m_working[k] = v;
                    for (int j = 0; j < m_fields.size(); ++j) {
                        if (m_fields[j].column.key == k)
                            setText(j, zuvFieldText(v));
                    }
                }
            });
            f.input = edit;
        }
        if (column.formWidth)
            f.input->setFixedWidth(*column.formWidth);
        f.input->setObjectName(QStringLiteral("zuv-form-") + column.key);
        // The filter lets the form see the keys of every input first, so that Enter, the arrows
        // and the function keys work alike in each kind of field.
        f.input->installEventFilter(this);
        line->addWidget(f.input, column.formWidth ? 0 : 1);
        if (!column.specialMarks.isEmpty()) {
            f.marksButton = new QPushButton(zuvIcon(ZuvIcon::ArrowDropDown), QString(), body);
            f.marksButton->setFixedWidth(30);
            f.marksButton->setToolTip(QStringLiteral("Specijalne oznake"));
            // Without a focus policy the button leaves the focus in the field when it is clicked.
            f.marksButton->setFocusPolicy(Qt::NoFocus);
            connect(f.marksButton, &QPushButton::clicked, this, [this, index] {
                QMenu menu(this);
                for (const auto& [key, label] : m_fields[index].column.specialMarks)
                    menu.addAction(label)->setData(key);
                // exec() blocks until the menu closes and returns null when nothing was chosen.
                // The label is what the menu shows, the key in the action's data is what the field
                // receives.
                if (QAction* chosen = menu.exec(QCursor::pos())) {
                    setText(index, chosen->data().toString());
                    m_working[m_fields[index].column.key] = chosen->data().toString();
                    focusField(index);
                }
            });
            line->addWidget(f.marksButton);
        }
        if (column.date || column.lookup) {
            f.lookupButton = new QPushButton(body);
            f.lookupButton->setIcon(zuvIcon(column.date ? ZuvIcon::Calendar : ZuvIcon::Search));
            f.lookupButton->setFixedWidth(30);
            f.lookupButton->setToolTip(QStringLiteral("Šifarnik (F2)"));
            f.lookupButton->setFocusPolicy(Qt::NoFocus);
            connect(f.lookupButton, &QPushButton::clicked, this, [this, index] { chooseField(index); });
            line->addWidget(f.lookupButton);
        }
        // An input of fixed width needs the stretch behind it to stay at the left; otherwise the
        // input itself takes the free width.
        if (!column.formWidth)
            line->addStretch(0);
        else
            line->addStretch(1);
        grid2->addLayout(line, index, 1);
        m_fields.append(f);
    }
    grid2->setRowStretch(int(m_fields.size()), 1);
    // The fields scroll beside a thin bar that always shows, in a strip of its own at the right.
    auto* pane = new ZuvParameterScrollPane(body, 24, 8, true, this);
    pane->setObjectName(QStringLiteral("zuv-form-fields"));
    m_area = pane->scrollArea();
    // One animation serves every scroll, so a new target replaces the running one instead of
    // competing with it.
    m_scroll = new QPropertyAnimation(m_area->verticalScrollBar(), "value", this);
    m_scroll->setDuration(100);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    layout->addWidget(pane, 1);
    auto* actions = new QHBoxLayout;
    m_leave = new QPushButton(creating ? QStringLiteral("Otkaži (ESC)") : QStringLiteral("Izlaz (ESC)"), this);
    // QDialog presses an auto-default button on Enter, while in this form Enter moves to the next
    // field.
    m_leave->setAutoDefault(false);
    connect(m_leave, &QPushButton::clicked, this, &ZuvTableVerticalForm::reject);
    actions->addWidget(m_leave);
    actions->addStretch();
    // A read-only form has no save button and m_save stays null, which refresh() allows for.
    if (!readOnly) {
        m_save = new QPushButton(creating ? QStringLiteral("Potvrdi (Alt+S)") : QStringLiteral("Sačuvaj (Alt+S)"), this);
        m_save->setAutoDefault(false);
        connect(m_save, &QPushButton::clicked, this, [this] { finish(); });
        actions->addWidget(m_save);
    }
    layout->addLayout(actions);
    const int windowHeight = grid->window()->height();
    setFixedWidth(520);
    // 140 pixels plus 40 per field, up to 70 percent of the window. In a window 1000 high, 8
    // fields give a minimum of 460 and a maximum of 700; 20 fields would need 940, so both limits
    // become 700 and the fields scroll.
    setMinimumHeight(qMin(int(windowHeight * 0.7), 140 + int(m_fields.size()) * 40));
    setMaximumHeight(qMax(minimumHeight(), int(windowHeight * 0.7)));
    refresh();
    // The form opens on its first editable field, whatever its kind (text, mark or drop-down).
    for (int i = 0; i < m_fields.size(); ++i) {
        if (fieldEditable(m_fields[i].column)) {
            // Delayed by one turn of the event loop, so that the dialog can be shown before the
            // field takes the focus. With the form as context the call is dropped if the form is
            // gone by then.
            QTimer::singleShot(0, this, [this, i] { focusField(i); });
            break;
        }
    }
}

// Gives the text as it stands in the field, accepted or not, and an empty one for an unknown key.
QString ZuvTableVerticalForm::fieldText(const QString& key) const
{
    for (const Field& f : m_fields) {
        if (f.column.key == key)
            return f.text;
    }
    return QString();
}

QWidget* ZuvTableVerticalForm::fieldWidget(const QString& key) const
{
    for (const Field& f : m_fields) {
        if (f.column.key == key)
            return f.input;
    }
    return nullptr;
}

QStringList ZuvTableVerticalForm::fieldKeys() const
{
    QStringList keys;
    for (const Field& f : m_fields)
        keys.append(f.column.key);
    return keys;
}

QString ZuvTableVerticalForm::errorText() const
{
    // isVisible() also asks whether the form itself is on screen, so a hidden form reports no
    // error.
    return m_error->isVisible() ? m_error->text() : QString();
}

// Tells whether the column's own rules open the field, leaving the read-only state aside. The
// rules look at m_working, so the answer for one field can change when another is accepted. A
// picture of "." closes the field, and an empty answer from canEdit leaves it open.
bool ZuvTableVerticalForm::passesRule(const ZuvTableColumn& column) const
{
    if (!column.editable)
        return false;
    if (column.picture && column.picture(m_working).value_or(QString()) == u".")
        return false;
    if (column.canEdit && !column.canEdit(m_working).value_or(true))
        return false;
    return true;
}

bool ZuvTableVerticalForm::fieldEditable(const ZuvTableColumn& column) const
{
    return !m_readOnly && passesRule(column);
}

// Gives the text the form would show for a value, by the same choices the constructor makes, so
// chooseField() can tell which fields were changed.
QString ZuvTableVerticalForm::shownText(const ZuvTableColumn& column, const ZuvTableRow& row) const
{
    if (column.editText) {
        if (auto t = column.editText(row.value(column.key)))
            return *t;
    }
    return column.date ? zuvDateForField(column.key, row.value(column.key)) : zuvFieldText(row.value(column.key));
}

// Keeps the field's text and its input in step, but leaves the seed and m_working to the caller. A
// check box that changes state reports it and so rewrites the text: "1" set on an empty box ends
// as "true".
void ZuvTableVerticalForm::setText(int index, const QString& text)
{
    Field& f = m_fields[index];
    f.text = text;
    if (auto* edit = qobject_cast<ZuvEditInput*>(f.input))
        edit->setText(text);
    else if (auto* box = qobject_cast<QCheckBox*>(f.input))
        box->setChecked(truthText(text));
    else if (auto* choice = qobject_cast<ZuvTableChoiceField*>(f.input))
        choice->setValue(text);
}

// Applies the rules and the busy state to the inputs and buttons. It must run again whenever
// m_busy changes, as finish() does.
void ZuvTableVerticalForm::refresh()
{
    for (int i = 0; i < m_fields.size(); ++i) {
        Field& f = m_fields[i];
        const bool editable = fieldEditable(f.column) && !m_busy;
        if (auto* choice = qobject_cast<ZuvTableChoiceField*>(f.input)) {
            if (editable) {
                // The code goes into the text and the working row at once; the column's onCommit
                // still runs when the field is accepted.
                choice->setOnChanged([this, i](const QString& code) {
                    m_fields[i].text = code;
                    m_working[m_fields[i].column.key] = code;
                });
                if (f.column.choiceKeyShortcuts)
                    choice->setAfterKeyboardConfirm([this, i] { moveVertical(i, 1); });
            } else {
                // A choice field is not disabled like the others; it loses its change handler
                // instead.
                choice->setOnChanged({});
            }
        } else {
            f.input->setEnabled(editable);
        }
        // Visibility follows the rules and not the busy state, so the buttons are only disabled
        // during a save and the fields do not change their width.
        if (f.lookupButton)
            f.lookupButton->setVisible(fieldEditable(f.column));
        if (f.marksButton)
            f.marksButton->setVisible(fieldEditable(f.column));
        if (f.lookupButton)
            f.lookupButton->setEnabled(!m_busy);
        if (f.marksButton)
            f.marksButton->setEnabled(!m_busy);
    }
    m_leave->setEnabled(!m_busy);
    if (m_save)
        m_save->setEnabled(!m_busy);
}

void ZuvTableVerticalForm::setError(const QString& text)
{
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Gives -1 for an object that is not an input of this form, which eventFilter() takes as a key it
// should not handle.
int ZuvTableVerticalForm::indexOf(QObject* input) const
{
    for (int i = 0; i < m_fields.size(); ++i) {
        if (m_fields[i].input == input)
            return i;
    }
    return -1;
}

void ZuvTableVerticalForm::focusField(int index)
{
    if (index < 0 || index >= m_fields.size())
        return;
    m_fields[index].input->setFocus(Qt::TabFocusReason);
    m_area->ensureWidgetVisible(m_fields[index].input);
}

void ZuvTableVerticalForm::scrollTo(int position)
{
    QScrollBar* bar = m_area->verticalScrollBar();
    // The animation starts from where the bar is now, so a scroll that is cut short goes on
    // without a jump. The target is kept within the bar's range.
    m_scroll->stop();
    m_scroll->setStartValue(bar->value());
    m_scroll->setEndValue(qBound(bar->minimum(), position, bar->maximum()));
    m_scroll->start();
}

void ZuvTableVerticalForm::reject()
{
    // Leaving is refused during a save, so the form is still there to show an error from it.
    if (m_busy)
        return;
    // The dialog is deleted some time after it closes. Until then a guarded pointer still finds
    // it, so resumed coroutines look at this flag as well.
    m_closed = true;
    QDialog::reject();
}

void ZuvTableVerticalForm::keyPressEvent(QKeyEvent* event)
{
    const bool alt = event->modifiers() & Qt::AltModifier;
    if (event->key() == Qt::Key_Escape || (alt && event->key() == Qt::Key_I)) {
        if (!m_busy)
            reject();
        return;
    }
    if (alt && event->key() == Qt::Key_S) {
        if (!m_busy)
            finish();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Handles the keys of the inputs before the inputs do. The order of the tests matters: leaving and
// saving come first, then the shortcuts of a drop-down, then the function keys, and the plain
// movement keys last.
bool ZuvTableVerticalForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int index = indexOf(watched);
    if (index < 0)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const Qt::KeyboardModifiers mods = key->modifiers();
    const bool ctrl = mods & Qt::ControlModifier, alt = mods & Qt::AltModifier;
    const Field& f = m_fields[index];
    const ZuvTableColumn& col = f.column;
    const bool editable = fieldEditable(col) && !m_busy;
    if (key->key() == Qt::Key_Escape || (alt && (key->key() == Qt::Key_I || key->key() == Qt::Key_S))) {
        keyPressEvent(key);
        return true;
    }
    // Picks a choice by typing its code in either case: with the codes "D" and "N", typing n
    // selects "N" and moves on. One key is compared with the whole code, so longer codes cannot be
    // reached this way.
    if (!ctrl && !alt && key->text().size() == 1 && key->text()[0].isPrint() && editable && col.choiceKeyShortcuts) {
        const QString typed = key->text().toUpper();
        for (const auto& [code, label] : col.choices) {
            if (code.toUpper() == typed) {
                setText(index, code);
                m_working[col.key] = code;
                moveVertical(index, 1);
                return true;
            }
        }
    }
    // F2 and Alt+Down open a drop-down's list; Enter and Down move on from it as from any field.
    if ((key->key() == Qt::Key_F2 || (alt && key->key() == Qt::Key_Down)) && editable && col.hasChoices()) {
        pickChoice(index);
        return true;
    }
    // F3 takes over the value of the same column from the remembered row. Moving on then accepts
    // it as if it had been typed. The key is consumed even when there is nothing to copy.
    if (key->key() == Qt::Key_F3 && !m_readOnly) {
        const auto& remembered = m_grid ? m_grid->memory().row() : std::nullopt;
        if (editable && remembered && remembered->contains(col.key)) {
            const QVariant v = remembered->value(col.key);
            setText(index, col.date ? zuvDateForField(col.key, v) : zuvFieldText(v));
            moveVertical(index, 1);
        }
        return true;
    }
    // Drop-downs have taken F2 above, so this serves the date picker and the lookups.
    if (key->key() == Qt::Key_F2 && editable && (col.date || col.lookup)) {
        chooseField(index);
        return true;
    }
    // An enabled choice field opens its list with Space and F4 itself.
    if (qobject_cast<ZuvTableChoiceField*>(f.input) && editable &&
        (key->key() == Qt::Key_Space || key->key() == Qt::Key_F4))
        return false;
    switch (key->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        moveVertical(index, 1);
        return true;
    case Qt::Key_Up:
        moveVertical(index, -1);
        return true;
    case Qt::Key_PageDown:
    case Qt::Key_PageUp:
        if (ctrl) {
            // The last or first field that can hold the focus: a read-only one at the end of the
            // list would leave the focus where it was.
            const bool down = key->key() == Qt::Key_PageDown;
            for (int i = down ? int(m_fields.size()) - 1 : 0; i >= 0 && i < m_fields.size(); i += down ? -1 : 1) {
                if (m_fields[i].input->isEnabled()) {
                    focusField(i);
                    break;
                }
            }
            scrollTo(down ? m_area->verticalScrollBar()->maximum() : 0);
        } else {
            // During a running scroll the step counts from its target and not from the passing
            // position: two quick presses of PageDown from 0 aim at 500, if the range allows it.
            const int from = m_scroll->state() == QAbstractAnimation::Running ? m_scroll->endValue().toInt()
                                                                               : m_area->verticalScrollBar()->value();
            scrollTo(from + (key->key() == Qt::Key_PageDown ? 250 : -250));
        }
        return true;
    default:
        break;
    }
    return QDialog::eventFilter(watched, event);
}

// Checks one field and moves its value into m_working. True means the caller may go on; false
// means the value was refused and the error is shown, or the form is gone or closed.
QCoro::Task<bool> ZuvTableVerticalForm::acceptField(int index)
{
    QPointer<ZuvTableVerticalForm> self(this);
    // A copy, because the coroutine may still need the column after a wait in which the form was
    // destroyed.
    const ZuvTableColumn col = m_fields[index].column;
    // A field closed by its picture takes its default, or else 0 in place of a number and an empty
    // text otherwise. This keeps a value entered before the field was closed from being saved.
    if (col.picture && col.picture(m_working).value_or(QString()) == u".") {
        if (col.defaultValue)
            m_working[col.key] = *col.defaultValue;
        else
            m_working[col.key] = zuvIsNumberVariant(m_working.value(col.key)) ? QVariant(0) : QVariant(QString());
        co_return true;
    }
    // A field the user may not edit is accepted as it stands, so it cannot stop a save.
    if (!passesRule(col))
        co_return true;
    if (auto* edit = qobject_cast<ZuvEditInput*>(m_fields[index].input))
        m_fields[index].text = edit->text();
    try {
        const QString text = m_fields[index].text;
        QVariant value;
        if (text == m_fields[index].seed) {
            // An untouched field keeps its value as it is: nothing to parse, nothing changed.
            value = m_working.value(col.key);
        } else if (col.logical) {
            value = truthText(text);
        } else if (col.date) {
            value = zuvValidateOrEmptyDate(col.allowEmptyDate, col.key, text);
        } else if (col.editText && col.editText(m_working.value(col.key)) == text) {
            // The typed text is just what the present value looks like, so the value is kept and
            // loses nothing the text does not show.
            value = m_working.value(col.key);
        } else {
            if (col.parse)
                value = col.parse(text);
            if (!value.isValid())
                value = text;
        }
        // The owner checks a copy, so a refused value leaves m_working as it was.
        ZuvTableRow copy = m_working;
        copy[col.key] = value;
        std::optional<QString> error;
        // This runs for an untouched field too, so finish() has the owner check each editable
        // field again, against the row as it is by then.
        if (col.onCommit) {
            auto checking = col.onCommit(copy, col.key, value);
            error = co_await std::move(checking);
        }
        if (!self)
            co_return false;
        if (error) {
            setError(*error);
            co_return false;
        }
        // The whole copy is taken over, so any other key changed in it comes along.
        for (auto it = copy.begin(); it != copy.end(); ++it)
            m_working[it.key()] = it.value();
        const QString plain = zuvFieldText(m_working.value(col.key));
        // The field now shows the accepted value in its usual form. A check box needs no
        // rewriting, and neither does a date whose text already equals the plain value.
        if (col.date || col.logical || plain != m_fields[index].text) {
            if (!col.logical && !(col.date && m_fields[index].text == plain))
                setText(index, col.date ? zuvDateForField(col.key, m_working.value(col.key)) : plain);
        }
        // From here on the field counts as untouched, so a second acceptance does not parse the
        // same text again.
        m_fields[index].seed = m_fields[index].text;
        // A follow-up step that comes only after the value was accepted; it may take its time, so
        // the form can be closed meanwhile.
        if (col.onFormAccept) {
            auto onFormAcceptTask = col.onFormAccept(this, m_working, m_working.value(col.key));
            const auto updates = co_await onFormAcceptTask;
            if (!self || m_closed)
                co_return false;
            if (updates) {
                for (const auto& [k, v] : *updates) {
                    m_working[k] = v;
                    for (int j = 0; j < m_fields.size(); ++j) {
                        if (m_fields[j].column.key == k) {
                            setText(j, zuvFieldText(v));
                            // A field filled by the owner counts as accepted, and its text is not
                            // parsed again unless the user changes it.
                            m_fields[j].seed = m_fields[j].text;
                        }
                    }
                }
            }
        }
        setError(QString());
        co_return true;
    } catch (const std::exception& e) {
        // The exception may come after a wait, when the form and its error label no longer exist.
        if (self)
            setError(messageOf(e));
        co_return false;
    }
}

// Accepts the field and then puts the focus on the next open one in the direction of step. With
// field 3 closed, a step of 1 from field 2 leads to field 4. After a refusal, or with no open
// field left, the focus returns to where it was.
QCoro::Task<void> ZuvTableVerticalForm::moveVertical(int index, int step)
{
    QPointer<ZuvTableVerticalForm> self(this);
    auto accepting = acceptField(index);
    const bool accepted = co_await std::move(accepting);
    if (!self)
        co_return;
    int target = index;
    if (accepted) {
        for (int i = index + step; i >= 0 && i < m_fields.size(); i += step) {
            // Asked only after the acceptance, because the value just stored can open or close the
            // fields that follow.
            if (passesRule(m_fields[i].column)) {
                target = i;
                break;
            }
        }
    }
    focusField(target);
}

QCoro::Task<void> ZuvTableVerticalForm::pickChoice(int index)
{
    QPointer<ZuvTableVerticalForm> self(this);
    const ZuvTableColumn col = m_fields[index].column;
    // The flag is shared between this coroutine and the callback, so it stays valid for whichever
    // of the two lasts longer.
    auto keyboard = std::make_shared<bool>(false);
    std::function<void()> onKeyboard;
    if (col.choiceKeyShortcuts)
        onKeyboard = [keyboard] { *keyboard = true; };
    const QList<QPair<QString, QString>> noAliases; // named: see the choice list in zuv_table.cpp
    auto picking = ZuvTableChoiceField::pick(m_fields[index].input, col.choices, col.choiceWidth, m_fields[index].text,
                                             col.choiceConfirmOnDoubleTap, noAliases, col.choiceKeyShortcuts, onKeyboard,
                                             col.choiceTitle);
    const auto code = co_await std::move(picking);
    // No code means the list was closed without a choice, and the field keeps its value.
    if (!self || m_closed || !code)
        co_return;
    setText(index, *code);
    m_working[col.key] = *code;
    // Only a choice confirmed by keyboard moves on; after a mouse click the form stays at this
    // field.
    if (*keyboard && col.choiceKeyShortcuts) {
        auto moving = moveVertical(index, 1);
        co_await std::move(moving);
    }
}

// Opens the date picker or the column's lookup for a field and takes over the answer. The button
// beside the field and F2 both lead here.
QCoro::Task<void> ZuvTableVerticalForm::chooseField(int index)
{
    if (m_readOnly || m_busy)
        co_return;
    QPointer<ZuvTableVerticalForm> self(this);
    const ZuvTableColumn col = m_fields[index].column;
    ZuvTableRow copy = m_working;
    try {
        for (const Field& f : m_fields) {
            // The lookup gets a row with the texts now on screen, including those not accepted
            // yet. They go into a copy without the owner's check, so m_working is not touched if
            // the lookup is cancelled.
            if (f.text == shownText(f.column, m_working))
                continue;
            QVariant v;
            if (f.column.date)
                v = zuvDateOnly(f.text);
            else if (f.column.logical)
                v = truthText(f.text);
            else {
                if (f.column.parse)
                    v = f.column.parse(f.text);
                if (!v.isValid())
                    v = f.text;
            }
            copy[f.column.key] = v;
        }
        QVariant chosen;
        std::optional<ZuvFieldUpdates> updates;
        bool has = false;
        if (col.date) {
            // An empty or unreadable date opens the picker on today.
            const auto initial = zuvParseDateOnly(zuvDateOnly(m_fields[index].text));
            auto picking = zuvDatePickerKeyboard(this, initial.value_or(QDate::currentDate()));
            const auto picked = co_await std::move(picking);
            if (!self || m_closed)
                co_return;
            if (picked) {
                chosen = picked->toString(QStringLiteral("dd.MM.yyyy"));
                has = true;
            }
        } else if (col.lookup) {
            auto looking = col.lookup(this, copy, col.key, m_fields[index].text);
            const auto answer = co_await std::move(looking);
            if (!self || m_closed)
                co_return;
            if (answer) {
                chosen = answer->value;
                has = true;
                // The answer's updates are worked out by the grid's lookups, which takes a second
                // wait, so without the grid they are left out.
                if (answer->updates && m_grid) {
                    auto updating = m_grid->m_lookups->lookupUpdates(*answer->updates, copy);
                    updates = co_await std::move(updating);
                }
                if (!self || m_closed)
                    co_return;
            }
        }
        // Nothing was chosen: the values stay and only the focus goes back to the field.
        if (!has) {
            focusField(index);
            co_return;
        }
        // The updates go into the row first and the fields are redrawn afterwards, because
        // shownText() reads the finished row.
        if (updates) {
            for (const auto& [k, v] : *updates)
                m_working[k] = v;
            for (const auto& [k, v] : *updates) {
                for (int j = 0; j < m_fields.size(); ++j) {
                    if (m_fields[j].column.key == k)
                        setText(j, shownText(m_fields[j].column, m_working));
                }
            }
        }
        // Stored after the updates, so the chosen value wins if they name the same column.
        m_working[col.key] = chosen;
        std::optional<QString> t;
        if (col.editText)
            t = col.editText(chosen);
        // The seed is left alone, so a new value still goes through the full check when the field
        // is accepted.
        setText(index, t ? *t : zuvFieldText(chosen));
        setError(QString());
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        setError(messageOf(e));
    }
    if (self)
        focusField(index);
}

// Accepts the fields in order, saves the row if needed and closes the form. A refused field or a
// failed save leaves the form open with what was entered.
QCoro::Task<void> ZuvTableVerticalForm::finish()
{
    if (m_busy || m_readOnly)
        co_return;
    QPointer<ZuvTableVerticalForm> self(this);
    // Set before the first wait, so a second Alt+S or an Esc in the meantime does nothing.
    m_busy = true;
    refresh();
    for (int i = 0; i < m_fields.size(); ++i) {
        auto accepting = acceptField(i);
        const bool ok = co_await std::move(accepting);
        if (!self)
            co_return;
        if (!ok) {
            m_busy = false;
            refresh();
            co_return;
        }
    }
    bool changed = false;
    // Compared as text, so a value that changed only its type and reads the same is no change.
    // Walking m_working is enough, as keys are added to it but not removed.
    for (auto it = m_working.begin(); it != m_working.end(); ++it) {
        if (zuvFieldText(it.value()) != zuvFieldText(m_stored.value(it.key())))
            changed = true;
    }
    // A copy of its own, because the member goes away with the form while the save may still be
    // running.
    QPointer<ZuvTable> grid = m_grid;
    try {
        // An unchanged existing row closes the form without a save; a new row is saved even when
        // nothing was typed.
        if ((changed || m_creating) && grid) {
            QPointer<ZuvTableController> controller(&grid->effectiveController());
            // The controller learns of the save before it starts. clearPending() ends that state
            // when the save throws and once the selection is settled.
            controller->beginSave(m_rowIndex,
                                  m_creating && m_stored.value(kZuvCreateMode).toString() == u"append");
            try {
                const auto& params = grid->m_s.params;
                // The handler is copied, because the owner may give the grid new parameters while
                // the save is awaited. An existing row prefers onSaveFormRow and falls back to
                // onSaveRow.
                auto save = (!m_creating && params.onSaveFormRow) ? params.onSaveFormRow : params.onSaveRow;
                if (save) {
                    auto saving = save(m_stored, m_working);
                    co_await std::move(saving);
                }
            } catch (...) {
                // The pending state is cleared here, and the outer handler then shows the message.
                if (controller)
                    controller->clearPending();
                throw;
            }
            if (m_creating && grid) {
                grid->m_s.newRow.reset();
                grid->m_s.newRowPos.reset();
                grid->invalidateDerived();
                // One turn of the event loop lets events that are already waiting run before the
                // selection is worked out from the row count.
                auto pausing = QCoro::sleepFor(std::chrono::milliseconds(0));
                co_await std::move(pausing);
                if (!grid) {
                    if (controller)
                        controller->clearPending();
                    if (self)
                        m_busy = false;
                    co_return;
                }
                const int n = grid->effectiveController().selectionAfterReload(grid->m_s.ownerRowCount(),
                                                                               grid->m_s.params.selectedIndex);
                // The grid needs a row index of at least 0, while the owner is told n as it is:
                // for -1 the grid selects 0 and the owner hears -1.
                grid->m_s.selected = qMax(0, n);
                if (grid->m_s.params.onSelectionChanged)
                    zuvCallOwner(grid->m_s.params.onSelectionChanged, n);
                QTimer::singleShot(0, grid, [grid] {
                    if (grid)
                        grid->ensureRowVisible(grid->m_s.selected);
                });
            }
            if (controller)
                controller->clearPending();
            if (grid) {
                // A memory from the configuration takes precedence over the grid's own.
                std::shared_ptr<ZuvRowCopyMemory> memory =
                    grid->m_s.config.rowCopyMemory ? grid->m_s.config.rowCopyMemory : grid->m_ownMemory;
                // If the memory has moved to another data set since the form opened, the saved row
                // does not belong there and is not remembered.
                if (memory->dataSet() == m_memoryDataSet)
                    memory->saved(m_working);
            }
        }
        if (!self)
            co_return;
        m_busy = false;
        // Set before accept(), so a coroutine that resumes before the form is deleted stops at its
        // check.
        m_closed = true;
        QDialog::accept();
        if (grid)
            grid->publishWorkingRow();
    } catch (const std::exception& e) {
        if (!self)
            co_return;
        // The busy state is lifted after a failed save, so the user can correct the entry and try
        // again.
        setError(messageOf(e));
        m_busy = false;
        refresh();
    }
}

} // namespace zuv
