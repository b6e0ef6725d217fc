#pragma once

// PdvFormFields: the fields of one SEF record under the headings of its official structure, each a
// labelled text box over the caller's text (one a field); groups in the order of their first
// fields, each collapsible, two fields a row from 750 pixels on.

#include "platform/zuv_ordered_json.h"

#include <QList>
#include <QScrollArea>
#include <QStringList>

class QGridLayout;
class QLineEdit;

namespace zuv {

class PdvFormFields : public QScrollArea
{
public:
    // fields: path (list of keys), label, type ("N", "D", other), readonly; texts: one per field.
    PdvFormFields(const QString& kind, const QList<ZuvJsonMap>& fields, const QStringList& texts, bool readOnly, QWidget* parent = nullptr);

    QStringList texts() const;
    void setEnabledFields(bool enabled);
    const QList<QLineEdit*>& edits() const { return m_edits; }
    // The groups' headings in their order.
    const QStringList& headings() const { return m_headings; }

    static QStringList pathOf(const ZuvJsonMap& field);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutFields();

    QList<QLineEdit*> m_edits;
    QStringList m_headings;
    QList<QList<QWidget*>> m_groupCells;
    QList<QGridLayout*> m_grids;
    bool m_twoColumns = true;
};

} // namespace zuv
