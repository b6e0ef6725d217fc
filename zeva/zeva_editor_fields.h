#pragma once

#include <QHash>
#include <QString>

class QLineEdit;
class QWidget;

namespace zuv {

// The editor's text fields by their payload key ("broj_otpremnice", "primalac.pib"), whichever
// tab holds them; a field is named by its key.
class ZevaEditorFields
{
public:
    // A field in its form's next row.
    QLineEdit* add(QWidget* form, const QString& key, const QString& label, const QString& value = {});
    // A field placed by its tab, known by its key from now on.
    void insert(const QString& key, QLineEdit* edit);
    QLineEdit* field(const QString& key) const { return m_fields.value(key); }
    // The field's text trimmed, empty for an unknown key.
    QString value(const QString& key) const;
    const QHash<QString, QLineEdit*>& all() const { return m_fields; }
    // A house number at the street field's end moved into the number field, when that is empty.
    void splitStreetNumber(const QString& streetKey, const QString& numberKey);

private:
    QHash<QString, QLineEdit*> m_fields;
};

} // namespace zuv
