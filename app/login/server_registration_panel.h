#pragma once

#include "app/server/server_registration.h"

#include <QList>
#include <QWidget>

#include <functional>

class QComboBox;
class QToolButton;

namespace zuv {

class ZuvElidedLabel;

// The login screen's view of the device's registrations: the active registration's server, a
// selector when there are two or more, the registrations dialog, and the server address.
class ServerRegistrationPanel : public QWidget
{
    Q_OBJECT
public:
    struct Data
    {
        QList<server::ServerRegistration> registrations;
        QString activeId;
        QString fallbackServerName;
        QString loginServerUrl;
        QString centralUrl;
        bool enabled = true;
    };

    explicit ServerRegistrationPanel(std::function<void(QString)> select, std::function<void()> manage, QWidget* parent = nullptr);

    void setData(Data data);
    const Data& data() const { return m_data; }

    QString nameText() const;
    QString urlText() const;
    QComboBox* selector() const { return m_selector; }
    QToolButton* manageButton() const { return m_manage; }

    // The selector's text for R among all: its label and what tells it apart from registrations
    // with the same label (central or not, operator, server address), joined with " · ".
    static QString optionLabel(const server::ServerRegistration& r, const QList<server::ServerRegistration>& all,
                               const QString& centralUrl);

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString shownName() const;

    std::function<void(QString)> m_onSelect;
    std::function<void()> m_onManage;
    Data m_data;
    bool m_filling = false;
    ZuvElidedLabel* m_name;
    QComboBox* m_selector;
    QToolButton* m_manage;
    ZuvElidedLabel* m_url;
};

} // namespace zuv
