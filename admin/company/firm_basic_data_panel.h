#pragma once

// "Osnovni podaci" of one firm: its row of nvx_firme loaded once, shown in the master-data form and
// saved whole by "Sačuvaj"; only the firm's owner edits, everyone else reads.

#include "admin/console/supervisor_firm_dialog.h"
#include "app/server/api_client.h"

#include <QFrame>
#include <QJsonObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::admin {

class FirmBasicDataForm;

class FirmBasicDataPanel : public QFrame
{
    Q_OBJECT
public:
    FirmBasicDataPanel(server::ApiClient api, QString token, QString firmId, bool canEdit, bool showErac, bool showZeva,
                       QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> save();

    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    QString error() const { return m_error; }
    FirmBasicDataForm* form() const { return m_form; }

signals:
    // After the screen update that is being drawn, never from inside it.
    void busyChanged(bool busy);
    // The fields written, as texts (the 13 fields and the four switches).
    void saved(const QJsonObject& changes);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void redraw();
    void notifyBusy(bool busy);

    server::ApiClient m_api;
    QString m_token;
    QString m_firmId;
    bool m_canEdit = false;
    bool m_loading = true;
    bool m_saving = false;
    QString m_error;
    std::optional<QJsonObject> m_row;

    FirmBasicDataForm* m_form = nullptr;
    QLabel* m_errorLabel = nullptr;
    QLabel* m_notice = nullptr;
    QLabel* m_savedLabel = nullptr;
    QWidget* m_loadingPage = nullptr;
    ZuvBusyIndicator* m_loadingIndicator = nullptr;
    ZuvBusyIndicator* m_savingBar = nullptr;
    QWidget* m_body = nullptr;
    QPushButton* m_save = nullptr;
};

// The supervisor console's firm dialog tabs "API - za druge aplikacije" (the customer API panel)
// and "Osnovni podaci" (this panel, with the owner's e-invoice and e-dispatch boxes).
SupervisorFirmTabs supervisorFirmTabs();

} // namespace zuv::admin
