#pragma once

// PdvFormFields: the fields of one SEF record under the headings of its official structure, each a
// labelled text box over the caller's text (one a field); groups (PdvFormGroup) in the order of
// their first fields, each collapsible, two fields a row from 750 pixels of room in a group on.

#include "platform/zuv_ordered_json.h"

#include <QHash>
#include <QList>
#include <QScrollArea>
#include <QStringList>

#include <memory>

class QLineEdit;

namespace zuv {

// Which record groups the operator folded, under kind + ":" + heading (true open). The page that
// opens records keeps one and hands it to every form it shows, so a group folded in one record is
// folded in the next of its kind for as long as the page lives.
struct PdvFormGroupStates
{
    QHash<QString, bool> open;
};

class PdvFormGroup;

class PdvFormFields : public QScrollArea
{
    Q_OBJECT

public:
    // fields: path (list of keys), label, type ("N", "D", other), readonly; texts: one per field.
    // states: where the groups' open or closed state is kept; none keeps it in this form alone.
    PdvFormFields(const QString& kind, const QList<ZuvJsonMap>& fields, const QStringList& texts, bool readOnly, QWidget* parent = nullptr,
                  std::shared_ptr<PdvFormGroupStates> states = nullptr);

    QStringList texts() const;
    void setEnabledFields(bool enabled);
    const QList<QLineEdit*>& edits() const { return m_edits; }
    // The groups' headings in their order.
    const QStringList& headings() const { return m_headings; }
    const QList<PdvFormGroup*>& groups() const { return m_groups; }

    static QStringList pathOf(const ZuvJsonMap& field);
    // The key a group's open or closed state is kept under.
    static QString groupKey(const QString& kind, const QString& heading) { return kind + u':' + heading; }

private:
    QList<QLineEdit*> m_edits;
    QStringList m_headings;
    QList<PdvFormGroup*> m_groups;
    std::shared_ptr<PdvFormGroupStates> m_states;
};

} // namespace zuv
