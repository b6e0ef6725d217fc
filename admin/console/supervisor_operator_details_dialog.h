#pragma once

// "Podaci operatera": the main operator edits one operator's e-mail, names, password, level and
// read-only flag, and signs his registered devices off. Works on the console's row in place.

#include "admin/console/supervisor_apps_data.h"
#include "app/server/api_client.h"

#include <QFrame>
#include <QFuture>
#include <QPointer>

#include <QCoro/QCoroTask>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace zuv {
class ZuvDialogSurface;
}

namespace zuv::admin {

class SupervisorOperatorDetailsDialog : public QFrame
{
    Q_OBJECT
public:
    SupervisorOperatorDetailsDialog(server::ApiClient api, QString token, QString userId, SupervisorOperRow* row,
                                    ZuvDialogSurface* surface, QWidget* parent = nullptr);

    // Writes the fields; closes the dialog with true when the server took them.
    QCoro::Task<> save();
    // Asks, then frees one registered slot ("DEVICE1".."DEVICE3", "Sync").
    QCoro::Task<> unregisterDevice(QString slot);

    bool busy() const { return m_busy; }
    QString error() const { return m_error; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuildDevices();
    void updateChrome();

    server::ApiClient m_api;
    QString m_token;
    QString m_userId;
    QPointer<SupervisorOperRow> m_row;
    QPointer<ZuvDialogSurface> m_surface;
    bool m_busy = false;
    QString m_error;

    QLabel* m_errorLabel = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_fullName = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_passwordConfirm = nullptr;
    QLineEdit* m_level = nullptr;
    QCheckBox* m_readonly = nullptr;
    QWidget* m_devices = nullptr;
    QVBoxLayout* m_devicesLayout = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_save = nullptr;
    QPushButton* m_showCode = nullptr;
    QList<QPushButton*> m_signOffs;
};

// The write that signs one slot off: Sync in the user's row; a DEVICE slot, with the pending
// activation code, in the operator's row.
QFuture<QJsonObject> supervisorDeviceSignOff(const server::ApiClient& api, const QString& token, const QString& userId,
                                             const QString& operId, const SupervisorRegisteredDevice& device);

// Shows the dialog for the row; true after a successful save, false from "Odustani".
QCoro::Task<bool> showSupervisorOperatorDetails(QWidget* context, server::ApiClient api, QString token, QString userId,
                                                SupervisorOperRow* row);

} // namespace zuv::admin
