#pragma once

// The setup dialog's field controls, made from the section's schema: a check box, a choice, or
// an edit whose code comes from a code list (F2 or its button opens the list, Enter checks the
// code); each change goes into the draft.

#include "auto_posting/engine/auto_posting_setup_schema.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>

class QLineEdit;
class QWidget;

namespace zuv {

class AutoPostingSetupState;

class AutoPostingSetupFields : public QObject
{
    Q_OBJECT

public:
    // The code lists open over the owner.
    AutoPostingSetupFields(AutoPostingSetupState& state, QWidget* owner);

    // The field's control, made inside the page so that Tab follows the order they are made in.
    QWidget* control(const AutoPostingSetupField& field, QWidget* page);
    // The control with its caption before it (a check box has its own), under another label when given.
    QWidget* withLabel(const AutoPostingSetupField& field, QWidget* parent, const QString& label = {});
    // The edits die with the body.
    void forgetEdits();
    // The replacement goods codes of SEF, FISK and OUT; the message that stops a save, else empty.
    QCoro::Task<QString> replacementGoodsProblem();

private:
    QCoro::Task<void> lookup(QString key);
    QCoro::Task<void> validateCode(QString key);

    AutoPostingSetupState& m_state;
    QWidget* m_owner = nullptr;
    QHash<QString, QLineEdit*> m_edits;
};

} // namespace zuv
