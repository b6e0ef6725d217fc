// Find and replace in the help editor, in the text and inside table cells.
#include "ui/help/zuv_help_editor.h"
#include "platform/zuv_method_channel.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/desktop/zuv_resizable_dialog.h"
#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_document.h"
#include "ui/help/document/zuv_help_pdf.h"
#include "ui/help/document/zuv_help_table.h"
#include "ui/help/zuv_help_body.h"
#include "ui/help/zuv_help_editor_parts.h"
#include "ui/help/zuv_help_image.h"
#include "ui/help/zuv_help_inline_table.h"
#include "ui/help/zuv_help_rtf_files.h"
#include "ui/help/zuv_help_table_editing.h"
#include "ui/help/zuv_rich_text.h"
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDropEvent>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QGuiApplication>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyledItemDelegate>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <limits>
#include <cmath>
#include <qcoro/qcorotimer.h>
#include "ui/help/zuv_help_body.h"
#include "ui/help/zuv_help_editor_parts.h"

namespace zuv {

using namespace help_editor;

// Searching and replacing work on the controller's delta, which is read afresh for each search or
// replacement, so offsets match the text as it stands. The dialog's handlers share three values:
// the last hit, the anchor from which the next search sets out, and whether the last hit is still
// current. Each search moves these on and shows its hit in the body through selectHit; a
// replacement applies a new delta and then searches again. Once the dialog closes, the waiting
// coroutine uses the last hit, or the starting caret if nothing was found, to place the caret in
// the text or in an opened table cell.
void ZuvHelpEditor::selectHit(const ZuvHelpSearchHit& hit)
{
    QTextCursor cursor(m_controller->document());
    cursor.setPosition(int(hit.offset));
    // A cell hit has its own offset inside the cell, so in the body only the caret is placed, at
    // the table's offset. Selecting hit.length characters from there would cover text behind the
    // table instead.
    if (!hit.inCell())
        cursor.setPosition(int(hit.offset + hit.length), QTextCursor::KeepAnchor);
    m_body->setTextCursor(cursor);
    // The hit stands in the middle of the view.
    QScrollBar* bar = m_body->verticalScrollBar();
    // cursorRect is relative to the viewport, so the scroll value is added to get a position in
    // the whole content. Both are read after setTextCursor, which may itself scroll.
    const int top = m_body->cursorRect(cursor).top() + bar->value();
    // With a viewport 400 high, a hit at 1000 scrolls to 800, while one at 100 would give -100 and
    // is held at 0.
    bar->setValue(std::clamp(top - m_body->viewport()->height() / 2, 0, bar->maximum()));
}

// The coroutine lives as long as the dialog. Both modes share it: replace only adds the second
// field and the two replace buttons, and finding works the same in either.
QCoro::Task<void> ZuvHelpEditor::find(bool replace)
{
    // m_findOpen stays set until the dialog has closed, so a second call meanwhile returns at once
    // instead of opening another dialog.
    if (!m_loaded || m_saving || m_findOpen)
        co_return;
    // The editor can be destroyed while the coroutine waits for the dialog, so this pointer is
    // tested before members are touched again.
    QPointer<ZuvHelpEditor> self(this);
    m_findOpen = true;
    // The values are the offset in the document, the length, the offset inside a cell, the row and
    // the column. Without a row and column the hit stands in the text.
    ZuvHelpSearchHit start{m_body->textCursor().position(), 0, 0, std::nullopt, std::nullopt};
    // Worked in a table cell: the cell is stored first and the search starts at its caret.
    if (const std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(m_body)) {
        // The search reads the controller's delta, so text still being typed in the cell has to be
        // stored there first to be found.
        if (target->store)
            target->store();
        // If the target has no live text editor, the search starts at the beginning of the cell.
        const auto* cell = qobject_cast<QTextEdit*>(target->controller.data());
        start = {target->offset, 0, cell ? cell->textCursor().position() : 0, target->row, target->column};
    }
    // Held through shared pointers because the handlers copy them and run after the builder has
    // returned; the coroutine reads the same last hit after the dialog closes.
    auto last = std::make_shared<std::optional<ZuvHelpSearchHit>>();
    auto anchor = std::make_shared<ZuvHelpSearchHit>(start);
    // A read-only document can still be searched from the replace dialog; only the replacing is
    // barred.
    const bool editable = !m_settings.readOnly;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.useRootNavigator = true;
    options.constrainToParent = false;
    options.showHelp = false;
    QPointer<QLineEdit> queryField;
    QPointer<QLineEdit> replacementField;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        this,
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("zuvHelpFindDialog"));
            dialog->setTitle(replace ? QStringLiteral("Zameni tekst") : QStringLiteral("Pronađi tekst"));
            auto* content = new QWidget(dialog);
            auto* layout = new QVBoxLayout(content);
            // The fields and choices are filled from m_find and write back to it on each change,
            // so the next opening starts with the same query and settings.
            auto* query = new QLineEdit(m_find.query, content);
            query->setObjectName(QStringLiteral("zuvHelpFindQuery"));
            query->setPlaceholderText(QStringLiteral("Pronađi"));
            query->selectAll();
            queryField = query;
            layout->addWidget(new QLabel(QStringLiteral("Pronađi"), content));
            layout->addWidget(query);
            QLineEdit* replacement = nullptr;
            if (replace) {
                replacement = new QLineEdit(m_find.replacement, content);
                replacement->setObjectName(QStringLiteral("zuvHelpFindReplacement"));
                replacementField = replacement;
                layout->addWidget(new QLabel(QStringLiteral("Zameni sa"), content));
                layout->addWidget(replacement);
            }
            auto* caseBox = new QCheckBox(QStringLiteral("Razlikuj velika i mala slova"), content);
            caseBox->setChecked(m_find.caseSensitive);
            auto* wrapBox = new QCheckBox(QStringLiteral("Nastavi od početka / kraja dokumenta"), content);
            wrapBox->setChecked(m_find.wrap);
            auto* direction = new QHBoxLayout;
            direction->addWidget(new QLabel(QStringLiteral("Smer: "), content));
            // Radio buttons with the same parent exclude each other, so checking one unchecks the
            // other.
            auto* down = new QRadioButton(QStringLiteral("Nadole"), content);
            auto* up = new QRadioButton(QStringLiteral("Nagore"), content);
            (m_find.forward ? down : up)->setChecked(true);
            direction->addWidget(down);
            direction->addWidget(up);
            direction->addStretch(1);
            layout->addWidget(caseBox);
            layout->addWidget(wrapBox);
            layout->addLayout(direction);
            auto* status = new QLabel(content);
            status->setObjectName(QStringLiteral("zuvHelpFindStatus"));
            layout->addWidget(status);
            if (replace && !editable)
                status->setText(QStringLiteral("Dokument je samo za čitanje."));
            dialog->setContent(content);
            QPointer<ZuvHelpEditor> editor(this);
            // The hit "Zameni" acts on: the one the last search found, until the query or a choice changes.
            auto current = std::make_shared<bool>(false);
            auto restart = [editor, last, anchor, start, current] {
                *anchor = last->value_or(start);
                *current = false;
            };
            // Connected after the initial values are set, so filling in the dialog does not count
            // as a change. A changed query searches again from the last hit itself, not from
            // behind it: after "a" is found at 10, typing on to "ab" can still match at 10.
            connect(query, &QLineEdit::textChanged, dialog, [this, editor, restart](const QString& text) {
                if (editor)
                    m_find.query = text;
                restart();
            });
            if (replacement)
                connect(replacement, &QLineEdit::textChanged, dialog, [this, editor](const QString& text) {
                    if (editor)
                        m_find.replacement = text;
                });
            connect(caseBox, &QCheckBox::toggled, dialog, [this, editor, restart](bool on) {
                if (editor)
                    m_find.caseSensitive = on;
                restart();
            });
            // Wrapping does not alter what matches, so the hit stays current and "Zameni" still
            // acts on it.
            connect(wrapBox, &QCheckBox::toggled, dialog, [this, editor](bool on) {
                if (editor)
                    m_find.wrap = on;
            });
            // One connection serves both directions, since choosing "Nagore" toggles this button
            // off. The restart takes the anchor back from behind the last hit to the hit itself
            // before the search turns round.
            connect(down, &QRadioButton::toggled, dialog, [this, editor, restart](bool on) {
                if (editor)
                    m_find.forward = on;
                restart();
            });
            auto next = [this, editor, last, anchor, status, current] {
                if (!editor)
                    return;
                const auto hits = ZuvHelpSearch::matches(m_controller->delta(), m_find.query, m_find.caseSensitive);
                const auto hit = ZuvHelpSearch::next(hits, *anchor, m_find.forward, m_find.wrap);
                *current = hit.has_value();
                // A failed search clears only the current flag. The last hit and the anchor stay,
                // so closing the dialog still returns to the last place found.
                if (!hit) {
                    status->setText(QStringLiteral("Tekst nije pronađen u izabranom smeru."));
                    return;
                }
                // The hit was picked from this list, so its index is valid. Index, row and column
                // count from zero and are shown from one: index 2 of 7 hits reads "3/7".
                const auto index = std::find(hits.begin(), hits.end(), *hit) - hits.begin();
                QString text = QStringLiteral("Pronađeno: %1/%2").arg(index + 1).arg(hits.size());
                if (hit->inCell())
                    text += QStringLiteral(" — red %1, kolona %2").arg(*hit->row + 1).arg(*hit->column + 1);
                // Going down, the anchor then moves past the hit by its length, 3 for a hit of
                // three characters, and by at least 1 so that the search always advances. Going
                // up, the hit itself is the anchor.
                status->setText(text);
                *last = *hit;
                *anchor = m_find.forward ? hit->after(std::max<qsizetype>(1, hit->length)) : *hit;
                selectHit(*hit);
            };
            connect(query, &QLineEdit::returnPressed, dialog, next);
            QPushButton* findNext = dialog->addAction(QStringLiteral("Pronađi sledeće"), ZuvConfirmDialog::ActionStyle::Filled);
            connect(findNext, &QPushButton::clicked, dialog, next);
            if (replace) {
                QPushButton* one = dialog->addAction(QStringLiteral("Zameni"));
                QPushButton* all = dialog->addAction(QStringLiteral("Zameni sve"));
                one->setEnabled(editable);
                all->setEnabled(editable);
                // With no current hit the next one is found and replaced at once; then the one after
                // it is shown. A hit in a table cell is replaced as one in the text is.
                auto replaceOne = [this, editor, last, anchor, next, current] {
                    // Enter in the replacement field also leads here, past the disabled button, so
                    // read-only is tested again.
                    if (!editor || m_settings.readOnly || m_find.query.isEmpty())
                        return;
                    if (!*current)
                        next();
                    // The search just made found nothing; its message stays in the status line.
                    if (!*current || !*last)
                        return;
                    const ZuvDelta document = m_controller->delta();
                    const auto hits = ZuvHelpSearch::matches(document, m_find.query, m_find.caseSensitive);
                    // The last hit comes from an earlier reading of the document. "Zameni sve",
                    // for one, leaves it marked current although its text may be gone, so it is
                    // replaced only if it is still among the matches.
                    if (std::find(hits.begin(), hits.end(), **last) != hits.end()) {
                        // A list of one hit goes through the same routine as "Zameni sve". Going
                        // down, the anchor then passes the inserted text: with "a" replaced by
                        // "aa", the search goes on behind both letters rather than inside them.
                        m_controller->apply(ZuvHelpSearch::replaceAll(document, {**last}, m_find.replacement));
                        *anchor = m_find.forward ? (*last)->after(m_find.replacement.size()) : **last;
                        reloadTable();
                    }
                    *current = false;
                    // The following hit becomes the current one, so pressing "Zameni" repeatedly
                    // works through the document hit by hit.
                    next();
                };
                connect(one, &QPushButton::clicked, dialog, replaceOne);
                connect(replacement, &QLineEdit::returnPressed, dialog, replaceOne);
                connect(all, &QPushButton::clicked, dialog, [this, editor, status] {
                    if (!editor)
                        return;
                    // The hits are offsets into this very delta, so the search and the replacement
                    // must use the same copy. The count shown is taken before replacing; with no
                    // hits nothing is applied and it reads 0.
                    const ZuvDelta document = m_controller->delta();
                    const auto hits = ZuvHelpSearch::matches(document, m_find.query, m_find.caseSensitive);
                    if (!hits.empty()) {
                        m_controller->apply(ZuvHelpSearch::replaceAll(document, hits, m_find.replacement));
                        reloadTable();
                    }
                    status->setText(QStringLiteral("Zamenjeno pojavljivanja: %1").arg(hits.size()));
                });
            }
            dialog->addCloseAction(QStringLiteral("Zatvori"), true);
            // Esc closes the dialog also while a field has the focus.
            dialog->setOnEscape([dialog] { dialog->closeWith(true); });
            query->setFocus();
            return dialog;
        },
        options);
    // The focus is set once more from the event loop, after the dialog has been shown. The field
    // is the timer's context, so nothing runs if the dialog is already gone.
    if (queryField)
        QTimer::singleShot(0, queryField, [queryField] {
            if (queryField) {
                queryField->setFocus();
                queryField->selectAll();
            }
        });
    // Execution stops here until the dialog closes. The result is not used, as each way of closing
    // leads to the same steps below.
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
    if (!self)
        co_return;
    m_findOpen = false;
    // A hit in a table cell: the cell opens with the hit selected and the caret in it.
    if (*last && (*last)->inCell() && !m_settings.readOnly) {
        const ZuvHelpSearchHit& hit = **last;
        // A table already open at this offset is used as it is; otherwise it is opened first.
        // m_table is used below only when one of the two succeeded.
        const bool shown = (m_table && m_table->offset() == hit.offset) || startTable(hit.offset);
        // A hit at 4 with length 3 selects 4 to 7 in the cell. On success the return leaves the
        // focus in the cell; on failure the caret goes to the table's place in the body.
        if (shown && m_table->openCell(*hit.row, *hit.column, hit.cellOffset, hit.cellOffset + hit.length))
            co_return;
    }
    // With nothing found the view returns to where the search began. That start has no length, so
    // nothing is selected, and a start in a cell puts the caret at its table.
    if (*last)
        selectHit(**last);
    else
        selectHit(start);
    m_body->setFocus();
}

} // namespace zuv
