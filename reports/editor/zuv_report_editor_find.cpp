// Find, replace and go-to-line of the report editor. They work on the whole text of the file (the
// lines joined with line feeds); a hit is shown by selecting it in the code view.

#include "reports/editor/zuv_report_editor_find.h"

#include "reports/editor/zuv_editor_lines.h"

#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

namespace zuv {

namespace {

// A label over its field, with a line under it for a hint or an error.
QLineEdit* labelledField(QVBoxLayout* layout, const QString& label, const QString& name, const QString& text, QLabel** under = nullptr)
{
    layout->addWidget(new QLabel(label));
    auto* field = new QLineEdit(text);
    field->setObjectName(name);
    layout->addWidget(field);
    // The under-line takes its object name from the field's, so "findText" gets "findTextLine". A
    // caller that passes no pointer gets the label and the field alone.
    if (under) {
        *under = new QLabel;
        (*under)->setObjectName(name + QStringLiteral("Line"));
        (*under)->setWordWrap(true);
        layout->addWidget(*under);
    }
    return field;
}

// The zero timer fires once control is back in the event loop, after the dialog being built has
// been handed over; focus set during the build would go to a field not yet on screen. With the
// field as the timer's context and the QPointer, a field deleted in the meantime is left alone.
void focusSoon(QLineEdit* field)
{
    QTimer::singleShot(0, field, [f = QPointer<QLineEdit>(field)] {
        if (f)
            f->setFocus();
    });
}

// The dialogs lie on the editor's own window, centred in it: opened from a desktop window or a
// dialog, the opener's navigator lies beneath the editor, out of sight.
ZuvDialogOptions overEditor()
{
    ZuvDialogOptions options;
    options.useRootNavigator = true;
    options.constrainToParent = false;
    return options;
}

// One hit gives "mestu", other counts "mesta": 1 reads "Zamenjeno na 1 mestu.", 3 reads "Zamenjeno
// na 3 mesta.". The caller has its own text for a count of 0.
QString placesText(int count)
{
    return QStringLiteral("Zamenjeno na %1 %2.").arg(count).arg(count == 1 ? QStringLiteral("mestu") : QStringLiteral("mesta"));
}

} // namespace

// The search, the check of the current selection and the replacing of all hits take their case
// rule from here, so that they agree on what a hit is.
Qt::CaseSensitivity ZuvReportEditorFind::findCase() const
{
    return m_ignoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
}

ZuvReportEditorFind::ZuvReportEditorFind(QWidget* editor, QPlainTextEdit* code, ZuvEditorLines& lines, ZuvReportEditorState& state,
                                         ZuvEditorFindCalls calls)
    : m_editor(editor)
    , m_code(code)
    , m_lines(lines)
    , m_state(state)
    , m_calls(std::move(calls))
{}

void ZuvReportEditorFind::goToLine(int line)
{
    m_calls.showCodeView();
    if (line < 1 || line > m_code->blockCount())
        return;
    const QTextBlock block = m_code->document()->findBlockByNumber(line - 1);
    // A cursor made from a block stands at its first character with nothing selected, so an
    // earlier hit loses its selection here.
    m_code->setTextCursor(QTextCursor(block));
    // By the least amount: a line already in view does not move the view.
    m_code->ensureCursorVisible();
    // While the find dialog is open the keyboard stays in it.
    if (!m_findOpen)
        m_code->setFocus();
    m_lines.setActiveLine(block.blockNumber());
}

// Looks for m_findQuery from the end of the selection onward, then once more from the top. With
// `replace`, a hit already selected is replaced first and the search moves on to the next one;
// with no hit selected, the first press just finds one. False means an empty query or no hit, also
// when a replacement has just been made.
bool ZuvReportEditorFind::search(bool replace)
{
    m_calls.showCodeView();
    const QString query = m_findQuery;
    if (query.isEmpty())
        return false;
    QTextCursor cursor = m_code->textCursor();
    // The current hit is replaced only when the selection is the query as a whole.
    if (replace && !m_code->isReadOnly() && cursor.hasSelection()
        && QString::compare(cursor.selectedText(), query, findCase()) == 0) {
        // Inserting over a selection replaces it and leaves the cursor behind the new text. The
        // search below starts there, so replacing "a" with "aa" does not hit the inserted text
        // straight away.
        cursor.insertText(m_replacement);
        m_code->setTextCursor(cursor);
    }
    // Read after the replacement, so that the indexes fit the changed document. Line breaks count
    // as one character both here and in the document, which lets an index serve as a cursor
    // position.
    const QString text = m_code->toPlainText();
    // With nothing selected this is the caret. In "ab ab" with the caret at 0, "ab" is found at 0,
    // then from 2 at 3, then from 5 nowhere, and the second pass gives 0 again.
    const int start = m_code->textCursor().selectionEnd();
    qsizetype hit = text.indexOf(query, start, findCase());
    if (hit < 0)
        hit = text.indexOf(query, 0, findCase()); // from the top once more
    if (hit < 0)
        return false;
    QTextCursor shown(m_code->document());
    shown.setPosition(int(hit));
    const QTextBlock block = shown.block();
    // A block's length counts its separator, hence the less one. A line "abcd" at position 10 has
    // length 5 and ends at 14: a hit at 12 of 2 characters fits, one of 3 runs over the line's end
    // and is shown by the caret at its start, unselected.
    const bool oneLine = hit + query.size() <= block.position() + block.length() - 1;
    if (oneLine)
        shown.setPosition(int(hit + query.size()), QTextCursor::KeepAnchor);
    m_code->setTextCursor(shown);
    m_code->ensureCursorVisible();
    m_lines.setActiveLine(block.blockNumber());
    return true;
}

// Works on the text held by m_lines, from its beginning and whatever the caret or selection.
// Returns the number of replacements; on 0 neither the text nor the title is touched.
int ZuvReportEditorFind::replaceAll(const QString& findText, const QString& with)
{
    m_calls.showCodeView();
    // The empty text must be turned away before the count: it is found at every position and has
    // no length to step over, so the loop below would never end.
    if (findText.isEmpty() || m_code->isReadOnly())
        return 0;
    const QString before = m_lines.text();
    // Counted as they are replaced, one after another: "aa" is in "aaa" once, not twice.
    int hits = 0;
    for (qsizetype at = before.indexOf(findText, 0, findCase()); at >= 0; at = before.indexOf(findText, at + findText.size(), findCase()))
        ++hits;
    if (hits == 0)
        return 0;
    QString after = before;
    // Goes left to right without looking into what it has put in, which keeps the count above
    // true: "a" to "aa" turns "aba" into "aabaa" with 2 hits.
    after.replace(findText, with, findCase());
    m_lines.replaceWholeText(after);
    m_calls.showText(m_lines.activeLine(), 0);
    m_calls.updateTitle();
    return hits;
}

// The text stays as the query, so the find dialog opens with it next time. Case is treated as the
// dialog's box was last left.
bool ZuvReportEditorFind::find(const QString& text)
{
    m_findQuery = text;
    return search(false);
}

// Both flags are set before the dialog shows and cleared when it finishes: m_findOpen stops a
// second find dialog and keeps goToLine from taking the focus, dialogOver holds back the
// go-to-line dialog.
void ZuvReportEditorFind::openFind(bool replace)
{
    if (m_state.busy || m_findOpen)
        return;
    m_calls.showCodeView();
    m_findOpen = true;
    m_state.dialogOver = true;
    const QPointer<QWidget> editor(m_editor);
    // Taken once, for the state of the replace buttons; search and replaceAll test the view again
    // themselves.
    const bool readOnly = m_code->isReadOnly();
    // The builder uses this method's locals by reference, so it has to run before the method
    // returns. The handlers connected inside it live on with the dialog and therefore capture by
    // value.
    ZuvDialogSurface* surface = showZuvDialog(
        m_editor,
        [&](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("editorFind"));
            dialog->setTitle(replace ? QStringLiteral("Pronađi i zameni") : QStringLiteral("Pronađi"));
            auto* content = new QWidget;
            content->setFixedWidth(430);
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            QLabel* message = nullptr;
            QLineEdit* what = labelledField(layout, QStringLiteral("Pronađi"), QStringLiteral("findText"), m_findQuery, &message);
            message->setStyleSheet(QStringLiteral("color: #c62828;"));
            message->hide();
            QLineEdit* with = replace ? labelledField(layout, QStringLiteral("Zameni sa"), QStringLiteral("replaceText"), m_replacement) : nullptr;
            auto* ignoreCase = new QCheckBox(QStringLiteral("Ne pravi razliku između malih i velikih slova"));
            ignoreCase->setObjectName(QStringLiteral("findIgnoreCase"));
            ignoreCase->setChecked(m_ignoreCase);
            layout->addWidget(ignoreCase);
            dialog->setContent(content);

            const auto say = [message](const QString& text) {
                message->setText(text);
                message->setVisible(!text.isEmpty());
            };
            // Typing goes into the query at once, so the buttons need not read the field and the
            // text outlasts the dialog. The message belonged to the previous query and is hidden.
            QObject::connect(what, &QLineEdit::textEdited, dialog, [this, say](const QString& text) {
                m_findQuery = text;
                say(QString());
            });
            if (with)
                QObject::connect(with, &QLineEdit::textEdited, dialog, [this](const QString& text) { m_replacement = text; });
            QObject::connect(ignoreCase, &QCheckBox::toggled, dialog, [this](bool on) { m_ignoreCase = on; });
            const auto next = [this, say](bool doReplace) { say(search(doReplace) ? QString() : QStringLiteral("Tekst nije pronađen.")); };

            dialog->addCloseAction(QStringLiteral("Zatvori"), QVariant());
            if (replace) {
                QPushButton* all = dialog->addAction(QStringLiteral("Zameni sve"));
                all->setObjectName(QStringLiteral("findReplaceAll"));
                all->setEnabled(!readOnly);
                QObject::connect(all, &QPushButton::clicked, dialog, [this, say] {
                    // An empty query does nothing here, while the find buttons answer it with
                    // "Tekst nije pronađen.", as search returns false for it.
                    if (m_findQuery.isEmpty())
                        return;
                    const int count = replaceAll(m_findQuery, m_replacement);
                    say(count > 0 ? placesText(count) : QStringLiteral("Tekst nije pronađen."));
                });
                QPushButton* one = dialog->addAction(QStringLiteral("Zameni / dalje"));
                one->setObjectName(QStringLiteral("findReplaceNext"));
                one->setEnabled(!readOnly);
                QObject::connect(one, &QPushButton::clicked, dialog, [next] { next(true); });
            }
            QPushButton* findNext = dialog->addAction(QStringLiteral("Pronađi sledeće"), ZuvConfirmDialog::ActionStyle::Filled);
            findNext->setObjectName(QStringLiteral("findNext"));
            QObject::connect(findNext, &QPushButton::clicked, dialog, [next] { next(false); });
            // Enter in the search field finds the next hit without replacing, in the replace
            // dialog too.
            QObject::connect(what, &QLineEdit::returnPressed, dialog, [next] { next(false); });
            dialog->setKeyboardActions(true);
            dialog->setOnEscape([dialog] { dialog->closeWith(QVariant()); });
            focusSoon(what);
            return dialog;
        },
        overEditor());
    QObject::connect(surface, &ZuvDialogSurface::finished, m_editor, [this, editor] {
        if (!editor)
            return;
        m_findOpen = false;
        m_state.dialogOver = false;
        // The keyboard back in the code, the caret at the start of what the search selected.
        QTextCursor cursor = m_code->textCursor();
        // Moving without keeping the anchor drops the selection. A search made after this starts
        // at the caret, so it gives the same hit first: one at 3 to 5 leaves the caret at 3.
        cursor.setPosition(cursor.selectionStart());
        m_code->setTextCursor(cursor);
        m_editor->activateWindow();
        m_code->setFocus();
    });
}

void ZuvReportEditorFind::openGoToLine()
{
    if (m_state.busy || m_state.dialogOver)
        return;
    m_calls.showCodeView();
    // The count at opening serves both the hint and the check of the number; goToLine checks the
    // line again against the text as it is then.
    const int lines = m_code->blockCount();
    m_state.dialogOver = true;
    const QPointer<QWidget> editor(m_editor);
    ZuvDialogSurface* surface = showZuvDialog(
        m_editor,
        [&](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("editorGoToLine"));
            dialog->setTitle(QStringLiteral("Skok na liniju"));
            auto* content = new QWidget;
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            QLabel* hint = nullptr;
            QLineEdit* number = labelledField(layout, QStringLiteral("Broj linije"), QStringLiteral("goToLine"), QString(), &hint);
            hint->setText(QStringLiteral("1 – %1").arg(lines));
            dialog->setContent(content);
            dialog->addCloseAction(QStringLiteral("Odustani"), QVariant());
            QPushButton* go = dialog->addAction(QStringLiteral("Idi"), ZuvConfirmDialog::ActionStyle::Filled);
            // Anything but a line of the file leaves the dialog open as it is.
            const auto tryGo = [dialog, number, lines] {
                bool ok = false;
                const int line = number->text().trimmed().toInt(&ok);
                if (ok && line >= 1 && line <= lines)
                    dialog->closeWith(line);
            };
            QObject::connect(go, &QPushButton::clicked, dialog, tryGo);
            QObject::connect(number, &QLineEdit::returnPressed, dialog, tryGo);
            dialog->setKeyboardActions(true);
            dialog->setOnEscape([dialog] { dialog->closeWith(QVariant()); });
            focusSoon(number);
            return dialog;
        },
        overEditor());
    // A valid value is the line chosen, and goToLine sees to the focus. Cancel and Esc close with
    // an empty value, and the caret stays where it was.
    QObject::connect(surface, &ZuvDialogSurface::finished, m_editor, [this, editor](const QVariant& line) {
        if (!editor)
            return;
        m_state.dialogOver = false;
        m_editor->activateWindow();
        if (line.isValid())
            goToLine(line.toInt());
        else
            m_code->setFocus();
    });
}

} // namespace zuv
