#pragma once

// "Aktivacioni kod — operater NN": the operator's pending activation code as the server holds it,
// checked again every 3 seconds, with its request time, address and validity, and a copy button.

#include "admin/console/supervisor_apps_data.h"
#include "app/server/api_client.h"

#include <QFrame>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroTask>

class QLabel;
class QPushButton;

namespace zuv {
class ZuvDialogSurface;
}

namespace zuv::admin {

class SupervisorActivationCodeDialog : public QFrame
{
    Q_OBJECT
public:
    SupervisorActivationCodeDialog(server::ApiClient api, QString token, QString userId, SupervisorOperRow* row,
                                   ZuvDialogSurface* surface, QWidget* parent = nullptr);

    // Reads the operator's row again; a refresh while one runs is dropped.
    QCoro::Task<> refresh();
    void copyCode();
    bool refreshing() const { return m_refreshing; }
    QString code() const { return m_code; }
    QString validityText() const;
    QString error() const { return m_error; }
    QString notice() const { return m_notice; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();

    server::ApiClient m_api;
    QString m_token;
    QString m_userId;
    QPointer<SupervisorOperRow> m_row;
    QPointer<ZuvDialogSurface> m_surface;
    QString m_operId;
    QTimer m_timer;
    bool m_refreshing = false;
    QString m_error;
    QString m_notice;
    QString m_code;
    QString m_requested;
    QString m_address;

    QLabel* m_codeLabel = nullptr;
    QLabel* m_requestedLabel = nullptr;
    QLabel* m_addressLabel = nullptr;
    QLabel* m_validityLabel = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_noticeLabel = nullptr;
    QPushButton* m_copy = nullptr;
    QPushButton* m_check = nullptr;
};

QCoro::Task<> showSupervisorActivationCode(QWidget* context, server::ApiClient api, QString token, QString userId,
                                           SupervisorOperRow* row);

} // namespace zuv::admin
