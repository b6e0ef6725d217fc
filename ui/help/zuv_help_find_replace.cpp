#include "ui/help/zuv_help_find_replace.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/help/zuv_help_editor_host.h"
#include "ui/help/zuv_help_inline_table.h"
#include "ui/help/zuv_help_table_editing.h"
#include "ui/help/zuv_rich_text.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTextCursor>
#include <QTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>
#include <optional>

namespace zuv {

ZuvHelpFindReplace::ZuvHelpFindReplace(ZuvHelpEditorHost& host, QObject* parent)
    : QObject(parent)
    , m_host(host)
{
}

ZuvHelpEditor& ZuvHelpFindReplace::editor() const { return m_host.editor(); }

void ZuvHelpFindReplace::selectHit(const ZuvHelpSearchHit& hit)
{
    QTextCursor cursor(editor().controller()->document());
    cursor.setPosition(int(hit.offset));
    if (!hit.inCell())
        cursor.setPosition(int(hit.offset + hit.length), QTextCursor::KeepAnchor);
    editor().body()->setTextCursor(cursor);
    // The hit stands in the middle of the view.
    QScrollBar* bar = editor().body()->verticalScrollBar();
    const int top = editor().body()->cursorRect(cursor).top() + bar->value();
    bar->setValue(std::clamp(top - editor().body()->viewport()->height() / 2, 0, bar->maximum()));
}

QCoro::Task<void> ZuvHelpFindReplace::find(bool replace)
{
    if (!m_host.loaded() || editor().saving() || m_findOpen)
        co_return;
    QPointer<ZuvHelpFindReplace> self(this);
    m_findOpen = true;
    ZuvHelpSearchHit start{editor().body()->textCursor().position(), 0, 0, std::nullopt, std::nullopt};
    // Worked in a table cell: the cell is stored first and the search starts at its caret.
    if (const std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(editor().body())) {
        if (target->store)
            target->store();
        const auto* cell = qobject_cast<QTextEdit*>(target->controller.data());
        start = {target->offset, 0, cell ? cell->textCursor().position() : 0, target->row, target->column};
    }
    auto last = std::make_shared<std::optional<ZuvHelpSearchHit>>();
    auto anchor = std::make_shared<ZuvHelpSearchHit>(start);
    const bool editable = !m_host.settings().readOnly;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.useRootNavigator = true;
    options.constrainToParent = false;
    options.showHelp = false;
    QPointer<QLineEdit> queryField;
    QPointer<QLineEdit> replacementField;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        &editor(),
        [&](ZuvDialogSurface* parent) {
            auto* dialog = new ZuvConfirmDialog(parent);
            dialog->setObjectName(QStringLiteral("zuvHelpFindDialog"));
            dialog->setTitle(replace ? QStringLiteral("Zameni tekst") : QStringLiteral("Pronađi tekst"));
            auto* content = new QWidget(dialog);
            auto* layout = new QVBoxLayout(content);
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
            QPointer<ZuvHelpFindReplace> guard(this);
            // The hit "Zameni" acts on: the one the last search found, until the query or a choice changes.
            auto current = std::make_shared<bool>(false);
            auto restart = [guard, last, anchor, start, current] {
                *anchor = last->value_or(start);
                *current = false;
            };
            connect(query, &QLineEdit::textChanged, dialog, [this, guard, restart](const QString& text) {
                if (guard)
                    m_find.query = text;
                restart();
            });
            if (replacement)
                connect(replacement, &QLineEdit::textChanged, dialog, [this, guard](const QString& text) {
                    if (guard)
                        m_find.replacement = text;
                });
            connect(caseBox, &QCheckBox::toggled, dialog, [this, guard, restart](bool on) {
                if (guard)
                    m_find.caseSensitive = on;
                restart();
            });
            connect(wrapBox, &QCheckBox::toggled, dialog, [this, guard](bool on) {
                if (guard)
                    m_find.wrap = on;
            });
            connect(down, &QRadioButton::toggled, dialog, [this, guard, restart](bool on) {
                if (guard)
                    m_find.forward = on;
                restart();
            });
            auto next = [this, guard, last, anchor, status, current] {
                if (!guard)
                    return;
                const auto hits = ZuvHelpSearch::matches(editor().controller()->delta(), m_find.query, m_find.caseSensitive);
                const auto hit = ZuvHelpSearch::next(hits, *anchor, m_find.forward, m_find.wrap);
                *current = hit.has_value();
                if (!hit) {
                    status->setText(QStringLiteral("Tekst nije pronađen u izabranom smeru."));
                    return;
                }
                const auto index = std::find(hits.begin(), hits.end(), *hit) - hits.begin();
                QString text = QStringLiteral("Pronađeno: %1/%2").arg(index + 1).arg(hits.size());
                if (hit->inCell())
                    text += QStringLiteral(" — red %1, kolona %2").arg(*hit->row + 1).arg(*hit->column + 1);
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
                auto replaceOne = [this, guard, last, anchor, next, current] {
                    if (!guard || m_host.settings().readOnly || m_find.query.isEmpty())
                        return;
                    if (!*current)
                        next();
                    if (!*current || !*last)
                        return;
                    const ZuvDelta document = editor().controller()->delta();
                    const auto hits = ZuvHelpSearch::matches(document, m_find.query, m_find.caseSensitive);
                    if (std::find(hits.begin(), hits.end(), **last) != hits.end()) {
                        editor().controller()->apply(ZuvHelpSearch::replaceAll(document, {**last}, m_find.replacement));
                        *anchor = m_find.forward ? (*last)->after(m_find.replacement.size()) : **last;
                        editor().reloadTable();
                    }
                    *current = false;
                    next();
                };
                connect(one, &QPushButton::clicked, dialog, replaceOne);
                connect(replacement, &QLineEdit::returnPressed, dialog, replaceOne);
                connect(all, &QPushButton::clicked, dialog, [this, guard, status] {
                    if (!guard)
                        return;
                    const ZuvDelta document = editor().controller()->delta();
                    const auto hits = ZuvHelpSearch::matches(document, m_find.query, m_find.caseSensitive);
                    if (!hits.empty()) {
                        editor().controller()->apply(ZuvHelpSearch::replaceAll(document, hits, m_find.replacement));
                        editor().reloadTable();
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
    if (queryField)
        QTimer::singleShot(0, queryField, [queryField] {
            if (queryField) {
                queryField->setFocus();
                queryField->selectAll();
            }
        });
    QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
    co_await std::move(waiting);
    if (!self)
        co_return;
    m_findOpen = false;
    // A hit in a table cell: the cell opens with the hit selected and the caret in it.
    if (*last && (*last)->inCell() && !m_host.settings().readOnly) {
        const ZuvHelpSearchHit& hit = **last;
        ZuvInlineHelpTable* open = m_host.inlineTable();
        const bool shown = (open && open->offset() == hit.offset) || editor().startTable(hit.offset);
        if (shown && m_host.inlineTable()->openCell(*hit.row, *hit.column, hit.cellOffset, hit.cellOffset + hit.length))
            co_return;
    }
    if (*last)
        selectHit(**last);
    else
        selectHit(start);
    editor().body()->setFocus();
}
} // namespace zuv
