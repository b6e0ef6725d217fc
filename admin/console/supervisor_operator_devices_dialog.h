/*
 * Declares a frame that shows one operator's devices and can unregister them, plus a coroutine
 * that opens it and yields a bool. The outcome of unregisterDevice is not returned by its task,
 * which carries no value; busy(), changed() and error() expose the state kept for it.
 */
#pragma once

// "Uređaji — NN / name": one operator's registered devices, any of which the main operator signs off.

#include "admin/console/supervisor_apps_data.h"
#include "app/server/api_client.h"

#include <QFrame>
#include <QPointer>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zuv {
class ZuvDialogSurface;
}

namespace zuv::admin {

class SupervisorOperatorDevicesDialog : public QFrame
{
    Q_OBJECT
public:
    SupervisorOperatorDevicesDialog(server::ApiClient api, QString token, QString userId, SupervisorOperRow* row,
                                    ZuvDialogSurface* surface, QWidget* parent = nullptr);

    QCoro::Task<> unregisterDevice(QString slot);
    bool busy() const { return m_busy; }
    bool changed() const { return m_changed; }
    QString error() const { return m_error; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void rebuild();

    server::ApiClient m_api;
    QString m_token;
    QString m_userId;
    // The row and the surface are held through QPointer, so each reads as null once its object is
    // destroyed, which can happen while a coroutine is suspended.
    QPointer<SupervisorOperRow> m_row;
    QPointer<ZuvDialogSurface> m_surface;
    bool m_busy = false;
    bool m_changed = false;
    QString m_error;
    QLabel* m_errorLabel = nullptr;
    QWidget* m_cards = nullptr;
    QVBoxLayout* m_cardsLayout = nullptr;
    QPushButton* m_exit = nullptr;
};

// True when a device was signed off.
QCoro::Task<bool> showSupervisorOperatorDevices(QWidget* context, server::ApiClient api, QString token, QString userId,
                                                SupervisorOperRow* row);

} // namespace zuv::admin
