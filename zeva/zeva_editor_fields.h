#pragma once

#include <QHash>
#include <QString>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace zuv {

// The editor's text fields by their payload key ("broj_otpremnice", "primalac.pib"), whichever
// tab holds them; a field is named by its key. Most hold one line; a note holds several, its
// line breaks kept in what is saved.
class ZevaEditorFields
{
public:
    // A field in its form's next row.
    QLineEdit* add(QWidget* form, const QString& key, const QString& label, const QString& value = {});
    // A text of several lines in its form's next row, `lines` rows high; Tab leaves it.
    QPlainTextEdit* addNote(QWidget* form, const QString& key, const QString& label, int lines);
    // A field placed by its tab, known by its key from now on.
    void insert(const QString& key, QLineEdit* edit);
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    QPlainTextEdit* note(const QString& key) const { return m_notes.value(key); }
    // The field of either kind, none for an unknown key.
    QWidget* widget(const QString& key) const;
    // The field's text trimmed, empty for an unknown key.
    QString value(const QString& key) const;
    // Writes the text into the field of either kind; an unknown key writes nothing.
    void setText(const QString& key, const QString& text);
    // The keys of every field of both kinds.
    QStringList keys() const;
    const QHash<QString, QLineEdit*>& all() const { return m_fields; }
    // A house number at the street field's end moved into the number field, when that is empty.
    void splitStreetNumber(const QString& streetKey, const QString& numberKey);

private:
    QHash<QString, QLineEdit*> m_fields;
    QHash<QString, QPlainTextEdit*> m_notes;
};

} // namespace zuv
