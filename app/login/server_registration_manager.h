#pragma once

#include "app/server/server_registration.h"

#include <QFrame>
#include <QHash>
#include <QList>
#include <QMetaType>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace zuv {
class ZuvBusyIndicator;

class ZuvDialogSurface;

enum class RegistrationManagerAction { Select, Register };

// What the registrations dialog closes with; "Zatvori" gives none.
struct RegistrationManagerResult
{
    RegistrationManagerAction action = RegistrationManagerAction::Select;
    std::optional<server::ServerRegistration> registration;

    QVariant toVariant() const;
    static std::optional<RegistrationManagerResult> fromVariant(const QVariant& value);
};

// "Registracije ovog uređaja": every registration of the device with its details; per registration
// choose it, ask the central server which server it now assigns, start a new registration from it,
// or unregister this device from its server. The dialog touches neither the store nor the network:
// the login screen supplies the data and the actions.
class ServerRegistrationManager : public QFrame
{
    Q_OBJECT
public:
    struct Functions
    {
        std::function<QList<server::ServerRegistration>()> registrations;
        std::function<QString()> activeId;
        std::function<QCoro::Task<QString>(server::ServerRegistration)> checkServer;
        std::function<QCoro::Task<>(server::ServerRegistration, QString userName, QString password)> unregister;
    };

    ServerRegistrationManager(Functions functions, QString centralUrl, ZuvDialogSurface* surface, QWidget* parent = nullptr);

    bool busy() const { return m_busy; }
    QString error() const { return m_error; }
    QString checkResult(const QString& id) const { return m_checks.value(id); }
    QString confirmingId() const { return m_confirming; }
    QLineEdit* userNameField() const { return m_userName; }
    QLineEdit* passwordField() const { return m_password; }

    QCoro::Task<> checkServer(QString id);
    void beginUnregister(const QString& id);
    void cancelUnregister();
    QCoro::Task<> confirmUnregister();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();
    void setBusy(bool busy);
    std::optional<server::ServerRegistration> find(const QString& id) const;
    QWidget* buildCard(const server::ServerRegistration& r, const QString& activeId);

    Functions m_functions;
    QString m_centralUrl;
    ZuvDialogSurface* m_surface;
    QHash<QString, QString> m_checks;
    QString m_confirming;
    QString m_error;
    bool m_busy = false;

    QScrollArea* m_scroll = nullptr;
    int m_maxScrollHeight = 400;
    QVBoxLayout* m_cards = nullptr;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    ZuvBusyIndicator* m_progress;
    QLabel* m_errorLabel;
    QPushButton* m_close;
    QPushButton* m_add;
};

} // namespace zuv

Q_DECLARE_METATYPE(zuv::RegistrationManagerResult)
