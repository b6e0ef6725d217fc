#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>

namespace zuv {

class EditFormNavigation;

// Lets a form's owner run the form's own move from code (on Tab, after a look-up filled a field).
class EditFormNavigationController : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~EditFormNavigationController() override;

    // Moves from the handle (+1 forward, -1 back); nothing when no form is attached.
    QCoro::Task<> moveFrom(QWidget* handle, int step, bool validate = true);
    EditFormNavigation* attached() const { return m_form; }

private:
    friend class EditFormNavigation;
    QPointer<EditFormNavigation> m_form;
};

// Walks an edit form's fields with the keyboard the way the legacy screens did: Enter (also the
// keypad's) and Down go to the next field, Up to the previous one, each after the form's own
// validation of the field being left. Only keys the focused control declined reach it; multi-line
// editors keep Enter and the arrows. There is no wrap-around and Enter never submits from here.
class EditFormNavigation : public QObject
{
    Q_OBJECT
public:
    // Answers whether the focus may leave the editor; may answer later.
    using FieldValidator = std::function<QCoro::Task<bool>(QWidget* editor)>;

    explicit EditFormNavigation(QWidget* form, EditFormNavigationController* controller = nullptr,
                                QList<QWidget*> focusOrder = {}, FieldValidator validator = {});
    ~EditFormNavigation() override;

    void setController(EditFormNavigationController* controller);
    void setFocusOrder(QList<QWidget*> focusOrder);
    void setFieldValidator(FieldValidator validator) { m_validator = std::move(validator); }

    // The move itself; the handle none means the widget that holds the focus.
    QCoro::Task<> move(QWidget* handle, int step, bool validate);
    bool moving() const { return m_moving; }

    // The fields the sorted walk visits: editable text fields and text areas in reading order.
    QList<QWidget*> candidates() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QList<QWidget*> focusOrderAlive() const;

    QPointer<QWidget> m_form;
    QPointer<EditFormNavigationController> m_controller;
    QList<QPointer<QWidget>> m_focusOrder;
    FieldValidator m_validator;
    bool m_moving = false;
};

} // namespace zuv
