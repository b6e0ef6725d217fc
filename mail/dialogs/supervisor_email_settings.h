#pragma once

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QWidget>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::mail {

// "Email podešavanja" of the supervisor: the user's default SMTP account and, per operator, whether
// it sends with that account, an own one or not at all; kept in the central admin tables.
QCoro::Task<void> showSupervisorEmailSettingsDialog(QWidget* context, QString serverUrl, QString token, QString userId);

// The truth rule of the stored e-mail switches: 1, true, t, da, yes in any case.
bool emailStoredTruth(const QJsonValue& value);
// "disabled" before "own" before "user".
QString emailOperatorMode(const QJsonObject& operatorRow);

class SupervisorEmailForm : public QWidget
{
    Q_OBJECT
public:
    SupervisorEmailForm(QString serverUrl, QString token, QString userId);
    // The inputs and the messages scroll in a pane of their own; the selector and the mode
    // buttons above them stay in view.
    static constexpr bool kScrollsItsFields = true;

    void setActions(QPushButton* test, QPushButton* copy, QPushButton* close, QPushButton* save);
    bool isBusy() const { return m_loading || m_saving || m_testing; }
    // Typed over what the selected user or operator has stored (or was last saved).
    bool hasUnsavedChanges() const { return !isBusy() && smtpValues() != m_baseline; }
    QComboBox* selector() const { return m_selector; }
    QPushButton* modeButton(const QString& mode) const;
    QLabel* errorLabel() const { return m_error; }
    QLabel* successLabel() const { return m_success; }
    QLabel* modeLabel() const { return m_modeText; }
    QLineEdit* field(const QString& column) const;
    QCheckBox* tlsBox() const { return m_tls; }

private:
    QCoro::Task<void> load();
    QCoro::Task<void> save();
    QCoro::Task<void> copyToOthers();
    QCoro::Task<void> test();
    void showSelected();
    QJsonObject current() const;
    QJsonObject smtpValues() const;
    QString selectedOperator() const;
    QString mode() const;
    void changed();
    void refresh();

    QString m_url;
    QString m_token;
    QString m_userId;
    std::optional<QJsonObject> m_userRow;
    QJsonObject m_baseline;
    QList<QJsonObject> m_operators;
    QString m_selection = QStringLiteral("user");
    bool m_loading = true;
    bool m_saving = false;
    bool m_testing = false;
    bool m_filling = false;
    ZuvBusyIndicator* m_progress = nullptr;
    QComboBox* m_selector = nullptr;
    QWidget* m_modes = nullptr;
    QButtonGroup* m_modeGroup = nullptr;
    QLabel* m_modeText = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_host = nullptr;
    QLineEdit* m_user = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_port = nullptr;
    QCheckBox* m_tls = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLabel* m_success = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_test = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
};

} // namespace zuv::mail
