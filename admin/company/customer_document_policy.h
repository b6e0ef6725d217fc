#pragma once

// "Slanje robnih dokumenata iz eksterne aplikacije": whether the firm's customer API key may send
// goods documents, into which warehouses, with which document marks and order kinds, and whether
// they are made official at once. The box reads what the firm's database offers and hands its
// value to the key panel after every change; the panel sends it with the key's permissions.

#include "admin/company/firm_customer_api.h"

#include <QGroupBox>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::admin {

class CustomerDocumentPolicyBox : public QGroupBox
{
    Q_OBJECT
public:
    // `writePolicy` is the key's stored `write_policy`; `sendingEnabled` whether its scopes hold
    // "slanje-robnih-dokumenata".
    CustomerDocumentPolicyBox(FirmCustomerApiClient client, QString firmId, bool sendingEnabled,
                              const std::optional<QJsonObject>& writePolicy, QWidget* parent = nullptr);

    // Reads the offered choices; `enable` switches sending on when the database is ready for it.
    QCoro::Task<> load(bool enable = false);
    void setHostBusy(bool busy);
    void setSendingEnabled(bool on);

    // {ready, policy: {magacini, vrste_dokumenata, vrste_naloga, automatsko_ozvanicenje}}
    QJsonObject value() const;
    bool loading() const { return m_loading; }
    bool ready() const { return m_ready; }
    QString problem() const { return m_problem; }
    const QStringList& selected(const QString& list) const;

signals:
    void sendingChanged(bool on);
    void loadingChanged(bool loading);
    void valueChanged(const QJsonObject& value);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void emitValue();
    void rebuildLists();
    void redraw();

    FirmCustomerApiClient m_client;
    QString m_firmId;
    bool m_sending = false;
    bool m_hostBusy = false;
    bool m_loading = false;
    bool m_ready = false;
    bool m_auto = false;
    bool m_shownOnce = false;
    QString m_problem;
    QJsonObject m_options;
    QMap<QString, QStringList> m_selected;

    QCheckBox* m_allowed = nullptr;
    QPushButton* m_refresh = nullptr;
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_problemLine = nullptr;
    QWidget* m_lists = nullptr;
    QVBoxLayout* m_listsColumn = nullptr;
    QCheckBox* m_autoSwitch = nullptr;
    QList<QWidget*> m_listControls;
};

} // namespace zuv::admin
