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

namespace {

ZuvDialogOptions findDialogOptions()
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    options.useRootNavigator = true;
    options.constrainToParent = false;
    return options;
}

// After the frame in which a hit was shown the keys go back to the query, so that the next Enter
// searches on from there; not once the dialog closes or another one lies over it.
void focusQuerySoon(QLineEdit* query)
{
    QPointer<QLineEdit> field(query);
    QTimer::singleShot(0, query, [field] {
        const ZuvDialogSurface* surface = field ? ZuvDialogSurface::of(field) : nullptr;
        if (surface && !surface->isFinished() && surface->isCurrent())
            field->setFocus();
    });
}

} // namespace

// What one find dialog shares between its fields and buttons: where the search goes on from, the
// hit it found last, and whether "Zameni" acts on that hit.
struct ZuvHelpFindReplace::FindSession
{
    bool replace = false;
    bool editable = false;
    ZuvHelpSearchHit start;
    std::shared_ptr<std::optional<ZuvHelpSearchHit>> last = std::make_shared<std::optional<ZuvHelpSearchHit>>();
    std::shared_ptr<ZuvHelpSearchHit> anchor;
    QPointer<QLineEdit> queryField;
};

// The fields of the find dialog, in the order they take the focus.
struct ZuvHelpFindReplace::FindFields
{
    QLineEdit* query = nullptr;
    QLineEdit* replacement = nullptr;
    QCheckBox* caseBox = nullptr;
    QCheckBox* wrapBox = nullptr;
    QRadioButton* down = nullptr;
    QLabel* status = nullptr;
};

// The caret of the body, or in a table cell the caret of the cell, stored first.
ZuvHelpSearchHit ZuvHelpFindReplace::searchStart()
{
    ZuvHelpSearchHit start{editor().body()->textCursor().position(), 0, 0, std::nullopt, std::nullopt};
    // Worked in a table cell: the cell is stored first and the search starts at its caret.
    if (const std::optional<ZuvHelpCellTarget> target = ZuvHelpTableEditing::targetFor(editor().body())) {
        if (target->store)
            target->store();
        const auto* cell = qobject_cast<QTextEdit*>(target->controller.data());
        start = {target->offset, 0, cell ? cell->textCursor().position() : 0, target->row, target->column};
    }
    return start;
}

ZuvHelpFindReplace::FindFields ZuvHelpFindReplace::addFindFields(ZuvConfirmDialog* dialog, FindSession& session)
{
    FindFields fields;
    auto* content = new QWidget(dialog);
    auto* layout = new QVBoxLayout(content);
    auto* query = new QLineEdit(m_find.query, content);
    query->setObjectName(QStringLiteral("help-find-query"));
    query->setPlaceholderText(QStringLiteral("Pronađi"));
    query->selectAll();
    session.queryField = query;
    fields.query = query;
    layout->addWidget(new QLabel(QStringLiteral("Pronađi"), content));
    layout->addWidget(query);
    if (session.replace) {
        fields.replacement = new QLineEdit(m_find.replacement, content);
        fields.replacement->setObjectName(QStringLiteral("help-find-replacement"));
        fields.replacement->setEnabled(session.editable);
        layout->addWidget(new QLabel(QStringLiteral("Zameni sa"), content));
        layout->addWidget(fields.replacement);
    }
    fields.caseBox = new QCheckBox(QStringLiteral("Razlikuj velika i mala slova"), content);
    fields.caseBox->setChecked(m_find.caseSensitive);
    fields.wrapBox = new QCheckBox(QStringLiteral("Nastavi od početka / kraja dokumenta"), content);
    fields.wrapBox->setChecked(m_find.wrap);
    auto* direction = new QHBoxLayout;
    direction->addWidget(new QLabel(QStringLiteral("Smer: "), content));
    fields.down = new QRadioButton(QStringLiteral("Nadole"), content);
    auto* up = new QRadioButton(QStringLiteral("Nagore"), content);
    (m_find.forward ? fields.down : up)->setChecked(true);
    direction->addWidget(fields.down);
    direction->addWidget(up);
    direction->addStretch(1);
    layout->addWidget(fields.caseBox);
    layout->addWidget(fields.wrapBox);
    layout->addLayout(direction);
    // A line of its own, above the status line that every search rewrites.
    if (session.replace && !session.editable)
        layout->addWidget(new QLabel(QStringLiteral("Dokument je samo za čitanje."), content));
    fields.status = new QLabel(content);
    fields.status->setObjectName(QStringLiteral("help-find-status"));
    layout->addWidget(fields.status);
    dialog->setContent(content);
    return fields;
}

// The options are kept between searches; a change of the query or of a choice starts the search
// again from the last hit, and the status of the search before no longer stands.
void ZuvHelpFindReplace::connectFindOptions(ZuvConfirmDialog* dialog, const FindFields& fields, const FindSession& session,
                                            const std::shared_ptr<bool>& current)
{
    QPointer<ZuvHelpFindReplace> guard(this);
    auto restart = [last = session.last, anchor = session.anchor, start = session.start, current, status = fields.status] {
        *anchor = last->value_or(start);
        *current = false;
        status->clear();
    };
    connect(fields.query, &QLineEdit::textChanged, dialog, [this, guard, restart](const QString& text) {
        if (guard)
            m_find.query = text;
        restart();
    });
    if (fields.replacement)
        connect(fields.replacement, &QLineEdit::textChanged, dialog, [this, guard](const QString& text) {
            if (guard)
                m_find.replacement = text;
        });
    connect(fields.caseBox, &QCheckBox::toggled, dialog, [this, guard, restart](bool on) {
        if (guard)
            m_find.caseSensitive = on;
        restart();
    });
    connect(fields.wrapBox, &QCheckBox::toggled, dialog, [this, guard, restart](bool on) {
        if (guard)
            m_find.wrap = on;
        restart();
    });
    connect(fields.down, &QRadioButton::toggled, dialog, [this, guard, restart](bool on) {
        if (guard)
            m_find.forward = on;
        restart();
    });
}

// "Pronađi sledeće": the next hit in the chosen direction, selected, with its place among all hits.
std::function<void()> ZuvHelpFindReplace::findNextAction(QLabel* status, const FindSession& session, const std::shared_ptr<bool>& current)
{
    QPointer<ZuvHelpFindReplace> guard(this);
    return [this, guard, last = session.last, anchor = session.anchor, status, current, query = session.queryField] {
        if (!guard)
            return;
        const auto hits = ZuvHelpSearch::matches(editor().controller()->delta(), m_find.query, m_find.caseSensitive);
        const auto hit = ZuvHelpSearch::next(hits, *anchor, m_find.forward, m_find.wrap);
        *current = hit.has_value();
        if (!hit) {
            status->setText(QStringLiteral("Tekst nije pronađen u izabranom smeru."));
            if (query)
                query->setFocus();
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
        if (query)
            focusQuerySoon(query);
    };
}

void ZuvHelpFindReplace::addReplaceActions(ZuvConfirmDialog* dialog, const FindFields& fields, const FindSession& session,
                                           const std::shared_ptr<bool>& current, const std::function<void()>& next)
{
    QPointer<ZuvHelpFindReplace> guard(this);
    QPushButton* one = dialog->addAction(QStringLiteral("Zameni"));
    QPushButton* all = dialog->addAction(QStringLiteral("Zameni sve"));
    one->setEnabled(session.editable);
    all->setEnabled(session.editable);
    // With no current hit the next one is found and replaced at once; then the one after
    // it is shown. A hit in a table cell is replaced as one in the text is.
    auto replaceOne = [this, guard, last = session.last, anchor = session.anchor, next, current] {
        if (!guard || m_host.settings().readOnly || m_find.query.isEmpty())
            return;
        if (!*current)
            next();
        if (!*current || !*last)
            return;
        const ZuvDelta document = editor().controller()->delta();
        const auto hits = ZuvHelpSearch::matches(document, m_find.query, m_find.caseSensitive);
        if (std::find(hits.begin(), hits.end(), **last) != hits.end()) {
            const ZuvHelpSearchHit replaced = **last;
            editor().controller()->apply(ZuvHelpSearch::replaceAll(document, {replaced}, m_find.replacement));
            *anchor = m_find.forward ? replaced.after(m_find.replacement.size()) : replaced;
            editor().reloadTable();
            // The replaced stretch is what was shown last, should no hit follow it.
            *last = replaced.withLength(m_find.replacement.size());
            selectHit(**last);
        }
        *current = false;
        next();
    };
    connect(one, &QPushButton::clicked, dialog, replaceOne);
    connect(fields.replacement, &QLineEdit::returnPressed, dialog, replaceOne);
    // Every hit of the whole document, whatever the direction; the first replaced stretch is shown.
    connect(all, &QPushButton::clicked, dialog, [this, guard, status = fields.status, last = session.last, current,
                                                 query = session.queryField] {
        if (!guard || m_host.settings().readOnly || m_find.query.isEmpty())
            return;
        const ZuvDelta document = editor().controller()->delta();
        const auto hits = ZuvHelpSearch::matches(document, m_find.query, m_find.caseSensitive);
        if (!hits.empty()) {
            editor().controller()->apply(ZuvHelpSearch::replaceAll(document, hits, m_find.replacement));
            editor().reloadTable();
        }
        *current = false;
        status->setText(QStringLiteral("Zamenjeno pojavljivanja: %1").arg(hits.size()));
        if (!hits.empty()) {
            *last = hits.front().withLength(m_find.replacement.size());
            selectHit(**last);
            if (query)
                focusQuerySoon(query);
        }
    });
}

ZuvConfirmDialog* ZuvHelpFindReplace::buildFindDialog(ZuvDialogSurface* parent, FindSession& session)
{
    auto* dialog = new ZuvConfirmDialog(parent);
    dialog->setObjectName(QStringLiteral("zuvHelpFindDialog"));
    dialog->setTitle(session.replace ? QStringLiteral("Zameni tekst") : QStringLiteral("Pronađi tekst"));
    // 450 wide in both modes: replace mode's four buttons go onto a second line rather than
    // widening the dialog or cutting a label.
    dialog->setFixedWidth(450);
    dialog->setActionsWrap(true);
    // Enter presses the focused button, the arrows go from one to the next; the fields keep their keys.
    dialog->setKeyboardActions(true);
    const FindFields fields = addFindFields(dialog, session);
    // The hit "Zameni" acts on: the one the last search found, until the query or a choice changes.
    auto current = std::make_shared<bool>(false);
    connectFindOptions(dialog, fields, session, current);
    const std::function<void()> next = findNextAction(fields.status, session, current);
    connect(fields.query, &QLineEdit::returnPressed, dialog, next);
    QPushButton* findNext = dialog->addAction(QStringLiteral("Pronađi sledeće"), ZuvConfirmDialog::ActionStyle::Filled);
    connect(findNext, &QPushButton::clicked, dialog, next);
    if (session.replace)
        addReplaceActions(dialog, fields, session, current, next);
    dialog->addCloseAction(QStringLiteral("Zatvori"), true);
    // Esc closes the dialog also while a field has the focus.
    dialog->setOnEscape([dialog] { dialog->closeWith(true); });
    fields.query->setFocus();
    return dialog;
}

// A hit in a table cell: the cell opens with the hit selected and the caret in it; any other hit,
// or the place the search started from, is selected in the body.
void ZuvHelpFindReplace::showFoundHit(const FindSession& session)
{
    const std::optional<ZuvHelpSearchHit>& last = *session.last;
    if (last && last->inCell() && !m_host.settings().readOnly) {
        const ZuvHelpSearchHit& hit = *last;
        ZuvInlineHelpTable* open = m_host.inlineTable();
        const bool shown = (open && open->offset() == hit.offset) || editor().startTable(hit.offset);
        if (shown && m_host.inlineTable()->openCell(*hit.row, *hit.column, hit.cellOffset, hit.cellOffset + hit.length))
            return;
    }
    if (last)
        selectHit(*last);
    else
        selectHit(session.start);
    editor().body()->setFocus();
}

QCoro::Task<void> ZuvHelpFindReplace::find(bool replace)
{
    if (!m_host.loaded() || editor().saving() || m_findOpen)
        co_return;
    QPointer<ZuvHelpFindReplace> self(this);
    m_findOpen = true;
    FindSession session;
    session.replace = replace;
    session.start = searchStart();
    session.anchor = std::make_shared<ZuvHelpSearchHit>(session.start);
    session.editable = !m_host.settings().readOnly;
    const ZuvDialogOptions options = findDialogOptions();
    try {
        QPointer<ZuvDialogSurface> surface = showZuvDialog(
            &editor(), [this, &session](ZuvDialogSurface* parent) { return buildFindDialog(parent, session); }, options);
        if (QPointer<QLineEdit> queryField = session.queryField)
            QTimer::singleShot(0, queryField, [queryField] {
                if (queryField) {
                    queryField->setFocus();
                    queryField->selectAll();
                }
            });
        QCoro::Task<QVariant> waiting = zuvDialogResult(surface);
        co_await std::move(waiting);
    } catch (...) {
        // A failed dialog must not leave find shut for the rest of the editor's life.
        if (self)
            m_findOpen = false;
        throw;
    }
    if (!self)
        co_return;
    m_findOpen = false;
    showFoundHit(session);
}
} // namespace zuv
