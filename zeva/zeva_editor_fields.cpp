/*
 * Finds the editor's text widgets by payload key, through one hash for single-line fields and
 * another for notes. Reads and writes by key try the single-line hash first, so a key present in
 * both reaches the single-line field. The hashes hold plain pointers and delete nothing; a widget
 * added through a form is owned by that form's widget.
 */
#include "zeva/zeva_editor_fields.h"

#include "zeva/zeva_address_parts.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QWidget>

#include <cmath>

namespace zuv {

QLineEdit* ZevaEditorFields::add(QWidget* form, const QString& key, const QString& label, const QString& value)
{
    auto* edit = new QLineEdit(value);
    edit->setObjectName(key);
    // The cast is unchecked, so the form must already carry a QFormLayout.
    static_cast<QFormLayout*>(form->layout())->addRow(label, edit);
    m_fields.insert(key, edit);
    return edit;
}

QPlainTextEdit* ZevaEditorFields::addNote(QWidget* form, const QString& key, const QString& label, int lines)
{
    auto* edit = new QPlainTextEdit;
    edit->setObjectName(key);
    edit->setTabChangesFocus(true);
    edit->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // As high as its lines, the document's margin and the frame; longer notes scroll inside.
    const qreal margin = edit->document()->documentMargin();
    const int frame = edit->frameWidth();
    // For example, 3 lines at a spacing of 16 with margin 4 and frame 1 give 48 + 8 + 2 = 58
    // pixels.
    edit->setFixedHeight(int(std::ceil(lines * edit->fontMetrics().lineSpacing() + 2 * margin)) + 2 * frame);
    static_cast<QFormLayout*>(form->layout())->addRow(label, edit);
    m_notes.insert(key, edit);
    return edit;
}

void ZevaEditorFields::insert(const QString& key, QLineEdit* edit)
{
    m_fields.insert(key, edit);
}

QWidget* ZevaEditorFields::widget(const QString& key) const
{
    if (QLineEdit* e = m_fields.value(key))
        return e;
    return m_notes.value(key);
}

QString ZevaEditorFields::value(const QString& key) const
{
    if (const QLineEdit* e = m_fields.value(key))
        return e->text().trimmed();
    if (const QPlainTextEdit* n = m_notes.value(key))
        return n->toPlainText().trimmed();
    return {};
}

void ZevaEditorFields::setText(const QString& key, const QString& text)
{
    if (QLineEdit* e = m_fields.value(key))
        e->setText(text);
    else if (QPlainTextEdit* n = m_notes.value(key))
        n->setPlainText(text);
}

QStringList ZevaEditorFields::keys() const
{
    QStringList all = m_fields.keys();
    all.append(m_notes.keys());
    return all;
}

void ZevaEditorFields::splitStreetNumber(const QString& streetKey, const QString& numberKey)
{
    // Both keys must name single-line fields, as field() knows no notes. When no split comes back,
    // both fields stay untouched.
    if (const auto split = zevaSplitStreetNumber(value(streetKey), value(numberKey))) {
        field(streetKey)->setText(split->first);
        field(numberKey)->setText(split->second);
    }
}

} // namespace zuv
