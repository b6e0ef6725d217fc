#pragma once

#include <QFrame>

#include <QCoro/QCoroTask>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class ZuvDialogSurface;

// "Unesite kod i novu lozinku": the e-mailed code and the new password twice. Submitting sends the
// change; a refusal stays in the dialog so the operator can correct what was typed.
class PasswordResetConfirmDialog : public QFrame
{
    Q_OBJECT
public:
    using Submit = std::function<QCoro::Task<>(QString code, QString password)>;
    PasswordResetConfirmDialog(Submit submit, ZuvDialogSurface* surface, QWidget* parent = nullptr);

    QCoro::Task<> confirm();
    QString error() const;
    QLineEdit* codeField() const { return m_code; }
    QLineEdit* passwordField() const { return m_password; }
    QLineEdit* repeatField() const { return m_repeat; }
    QPushButton* confirmButton() const { return m_confirm; }

protected:
    // Esc leaves like "Odustani" (not while the change is being sent).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void setBusy(bool busy);
    void setError(const QString& text);

    Submit m_submit;
    ZuvDialogSurface* m_surface;
    QLineEdit* m_code;
    QLineEdit* m_password;
    QLineEdit* m_repeat;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_confirm;
};

} // namespace zuv
