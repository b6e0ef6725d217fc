#pragma once

// "Moj nalog": the logged-in operator changes his own full name and, optionally, his password.
// User name and e-mail are shown only: the main operator changes them.

#include "app/server/api_client.h"

#include <QFrame>
#include <QPointer>

#include <QCoro/QCoroTask>

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace zuv {
class ZuvBusyIndicator;
class ZuvDialogSurface;
}

namespace zuv::admin {

class OperatorProfileDialog : public QFrame
{
    Q_OBJECT
public:
    OperatorProfileDialog(QString serverUrl, QString token, QString userId, QString operId, ZuvDialogSurface* surface,
                          QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> save();
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateChrome();

    server::ApiClient m_api;
    QString m_token;
    QString m_userId;
    QString m_operId;
    QPointer<ZuvDialogSurface> m_surface;
    bool m_loading = true;
    bool m_saving = false;
    QString m_error;

    QStackedWidget* m_pages = nullptr;
    ZuvBusyIndicator* m_loadingIndicator = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLineEdit* m_userName = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_fullName = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_passwordConfirm = nullptr;
    QPushButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
};

// Shows "Moj nalog" (a press beside it does not close it); true after a successful save.
QCoro::Task<bool> showOperatorProfileDialog(QWidget* context, QString serverUrl, QString token, QString userId, QString operId);

} // namespace zuv::admin
