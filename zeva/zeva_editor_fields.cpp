#include "zeva/zeva_editor_fields.h"

#include "zeva/zeva_address_parts.h"

#include <QFormLayout>
#include <QLineEdit>
#include <QWidget>

namespace zuv {

QLineEdit* ZevaEditorFields::add(QWidget* form, const QString& key, const QString& label, const QString& value)
{
    auto* edit = new QLineEdit(value);
    edit->setObjectName(key);
    static_cast<QFormLayout*>(form->layout())->addRow(label, edit);
    m_fields.insert(key, edit);
    return edit;
}

void ZevaEditorFields::insert(const QString& key, QLineEdit* edit)
{
    m_fields.insert(key, edit);
}

QString ZevaEditorFields::value(const QString& key) const
{
    const QLineEdit* e = m_fields.value(key);
    return e ? e->text().trimmed() : QString();
}

void ZevaEditorFields::splitStreetNumber(const QString& streetKey, const QString& numberKey)
{
    if (const auto split = zevaSplitStreetNumber(value(streetKey), value(numberKey))) {
        field(streetKey)->setText(split->first);
        field(numberKey)->setText(split->second);
    }
}

} // namespace zuv
