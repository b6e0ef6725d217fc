/*
 * Declares the dialog in which an operator picks and tests a sending account, and the form widget
 * inside it. The form holds the session and the input fields, while its buttons are handed in
 * through setActions(). The busy flag gates the check for unsaved changes, which compares the
 * current values with a baseline.
 */
#pragma once

#include "ui/desktop/zuv_desktop_session.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QStringList>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::mail {

// "Slanje email-a — SMTP": the operator's choice between the user's account and an own SMTP
// account, kept on the central server, with its test.
QCoro::Task<void> showOperatorSmtpSettings(QWidget* context, ZuvDesktopSession session);

class OperatorSmtpForm : public QWidget
{
    Q_OBJECT
public:
    explicit OperatorSmtpForm(ZuvDesktopSession session);

    void setActions(QPushButton* test, QPushButton* close, QPushButton* save);
    bool isBusy() const { return m_busy; }
    QLabel* errorLabel() const { return m_error; }
    QLabel* successLabel() const { return m_success; }
    QLabel* disabledLabel() const { return m_disabledLine; }
    QCheckBox* ownBox() const { return m_own; }
    QCheckBox* tlsBox() const { return m_tls; }
    // Looks a line edit up by a short name such as "host", "port" or "password".
    QLineEdit* field(const QString& name) const;
    QPlainTextEdit* bodyField() const { return m_body; }
    // Something was typed or switched since the settings were read.
    bool hasUnsavedChanges() const { return !m_busy && values() != m_baseline; }

signals:
    void saved();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<void> test();
    void changed();
    void refresh();
    QStringList values() const;

    ZuvDesktopSession m_session;
    // Starts true, so hasUnsavedChanges() answers false until the flag is cleared.
    bool m_busy = true;
    bool m_disabled = false;
    // Compared with values() as a whole list, so both must hold the fields in the same order.
    QStringList m_baseline;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLabel* m_success = nullptr;
    QLabel* m_disabledLine = nullptr;
    QCheckBox* m_own = nullptr;
    QCheckBox* m_tls = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_port = nullptr;
    QPlainTextEdit* m_body = nullptr;
    // The buttons are null at construction.
    QPushButton* m_test = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace zuv::mail
