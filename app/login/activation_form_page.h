#pragma once

#include "app/session/login_connection_error.h"

#include <QWidget>

#include <memory>
#include <optional>

class QBoxLayout;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zuv {

class LoginMessagePanels;

// "Aktivacija aplikacije": the device's enrolment by a code sent to the user's e-mail, on the
// server the PIB belongs to or the one chosen.
class ActivationFormPage : public QWidget
{
    Q_OBJECT
public:
    struct View
    {
        QString version, message, error;
        std::optional<LoginConnectionError> connectionError;
        bool busy = false;
        bool codeRequested = false;
        // The device has saved registrations to go back to.
        bool savedServers = false;
    };

    ActivationFormPage(const QString& pib, const QString& email, QWidget* parent);
    ~ActivationFormPage() override;

    void show(const View& view);
    void closeDetails();

    QString pib() const;
    QString email() const;
    QString code() const;
    void setFields(const QString& pib, const QString& email);
    // A new enrolment: the first server choice and empty fields.
    void clearForNewEnrolment();
    void clearCode();
    // "auto", "central" or "local".
    QString target() const;
    QLineEdit* codeField() const { return m_codeField; }
    // The mailed code once it is asked for, else the first field still empty.
    QWidget* focusField(bool codeRequested) const;

signals:
    void codeRequested();
    void confirmRequested();
    // "Vrati se na sačuvane servere" or Esc.
    void backRequested();

private:
    void buildHeader(QBoxLayout* layout);
    void buildTarget(QBoxLayout* layout);
    void buildFields(QBoxLayout* layout);

    std::unique_ptr<LoginMessagePanels> m_panels;
    QLabel* m_version = nullptr;
    QPushButton* m_backToSaved = nullptr;
    QComboBox* m_target = nullptr;
    QLineEdit* m_pibField = nullptr;
    QLineEdit* m_emailField = nullptr;
    QLineEdit* m_codeField = nullptr;
    QPushButton* m_requestButton = nullptr;
    QPushButton* m_confirmButton = nullptr;
};

} // namespace zuv
