/*
 * Shows the active registration's server and address on the login screen and passes the user's
 * wishes on through two callbacks. All state enters through setData, which replaces the data and
 * refills the widgets from it. Choosing an entry only calls the callback, so the shown name and
 * address change when setData is called again. Below two registrations a label carries the server
 * name; from two on, the selector does.
 */
#include "app/login/server_registration_panel.h"
#include "ui/widgets/zuv_elided_combo_box.h"
#include "ui/widgets/zuv_elided_label.h"
#include "ui/widgets/zuv_icon.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QStyle>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zuv {
namespace {

// An AppError while judging the address counts as not central, so one such registration does not
// stop the labels of the others from being built. Other exceptions pass through.
bool isCentral(const server::ServerRegistration& r, const QString& centralUrl)
{
    try {
        return r.central(centralUrl);
    } catch (const AppError&) {
        return false;
    }
}

QString nameOf(const server::ServerRegistration& r, const QString& centralUrl)
{
    return isCentral(r, centralUrl) ? QStringLiteral("ZUV WEB") : r.serverName(QString());
}

} // namespace

ServerRegistrationPanel::ServerRegistrationPanel(std::function<void(QString)> select, std::function<void()> manage, QWidget* parent)
    : QWidget(parent)
    , m_onSelect(std::move(select))
    , m_onManage(std::move(manage))
    , m_name(new ZuvElidedLabel(QString(), this))
    , m_selector(new ZuvElidedComboBox(this))
    , m_manage(new QToolButton(this))
    , m_url(new ZuvElidedLabel(QString(), this))
{
    setObjectName(QStringLiteral("serverRegistrationPanel"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* row = new QHBoxLayout;
    // The name and the address: two lines at most, then an ellipsis, the whole text on hover.
    m_name->setObjectName(QStringLiteral("registrationServerName"));
    m_name->setMaximumLines(2);
    QFont bold = m_name->font();
    bold.setBold(true);
    m_name->setFont(bold);
    m_selector->setObjectName(QStringLiteral("registrationSelector"));
    m_selector->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_manage->setObjectName(QStringLiteral("manageRegistrations"));
    m_manage->setToolTip(QStringLiteral("Registracije ovog uređaja"));
    m_manage->setAccessibleName(QStringLiteral("Registracije ovog uređaja"));
    // Name and selector share one place in the row with equal stretch. setData shows only one of
    // them, and that one gets the full width beside the button.
    row->addWidget(m_name, 1);
    row->addWidget(m_selector, 1);
    row->addWidget(m_manage);
    layout->addLayout(row);
    m_url->setObjectName(QStringLiteral("registrationServerUrl"));
    m_url->setMaximumLines(2);
    m_url->setStyleSheet(QStringLiteral("color: grey;"));
    layout->addWidget(m_url);
    // activated comes from the user's choice, not from setCurrentIndex. The index can be used
    // directly on the registrations because setData adds one entry for each, in the same order.
    connect(m_selector, &QComboBox::activated, this, [this](int index) {
        if (m_filling || !m_data.enabled || index < 0 || index >= m_data.registrations.size())
            return;
        // Copied before the callback, which may call setData and replace the list the id came
        // from.
        const QString id = m_data.registrations[index].id();
        if (m_onSelect)
            m_onSelect(id);
    });
    connect(m_manage, &QToolButton::clicked, this, [this] {
        if (m_data.enabled && m_onManage)
            m_onManage();
    });
    // Starts from default data: no registrations, so the name label is shown and the selector
    // hidden, with both controls enabled.
    setData({});
}

void ServerRegistrationPanel::showEvent(QShowEvent* event)
{
    // Read when the panel is first shown: reading the style's image makes Qt load every image
    // plugin, which a start on the device activation form never needs.
    if (m_manage->icon().isNull())
        m_manage->setIcon(zuvIcon(ZuvIcon::List));
    QWidget::showEvent(event);
}

// Collects over the registrations with the same label what differs from R, then appends only those
// parts. R itself is in the list too, but equals itself and sets no flag.
QString ServerRegistrationPanel::optionLabel(const server::ServerRegistration& r, const QList<server::ServerRegistration>& all,
                                             const QString& centralUrl)
{
    QStringList parts{r.label()};
    const bool central = isCentral(r, centralUrl);
    bool centralityDiffers = false;
    bool operatorDiffers = false;
    bool twin = false;
    for (const server::ServerRegistration& other : all) {
        if (other.label() != r.label())
            continue;
        const bool otherCentral = isCentral(other, centralUrl);
        centralityDiffers = centralityDiffers || otherCentral != central;
        operatorDiffers = operatorDiffers || other.operId != r.operId;
        // True when another registration matches in label, centrality and operator, so only the
        // address is left to separate them, as for operator 01 on two local servers.
        twin = twin || (other.id() != r.id() && otherCentral == central && other.operId == r.operId);
    }
    if (centralityDiffers)
        parts.append(central ? QStringLiteral("ZUV WEB") : QStringLiteral("Lokalni server"));
    if (operatorDiffers)
        parts.append(QStringLiteral("Operater ") + r.operId);
    if (twin)
        parts.append(r.serverUrl);
    return parts.join(QStringLiteral(" · "));
}

// The active registration decides the name. Without one, the login server is compared with the
// central one by host only, so scheme, port and path do not matter.
QString ServerRegistrationPanel::shownName() const
{
    for (const server::ServerRegistration& r : m_data.registrations) {
        if (r.id() == m_data.activeId)
            return nameOf(r, m_data.centralUrl);
    }
    const QString loginHost = QUrl(m_data.loginServerUrl).host().toLower();
    const QString centralHost = QUrl(m_data.centralUrl).host().toLower();
    // An address without a host gives an empty string; without this test two such addresses would
    // pass as the central server.
    return !loginHost.isEmpty() && loginHost == centralHost ? QStringLiteral("ZUV WEB") : m_data.fallbackServerName;
}

QString ServerRegistrationPanel::nameText() const
{
    // Uses the same limit of two as setData, so it reads the widget that is shown. The cast holds
    // because the constructor creates that type.
    return m_data.registrations.size() < 2 ? m_name->text() : static_cast<ZuvElidedComboBox*>(m_selector)->closedText();
}

QString ServerRegistrationPanel::urlText() const { return m_url->text(); }

void ServerRegistrationPanel::setData(Data data)
{
    m_data = std::move(data);
    const QString name = QStringLiteral("Server: ") + shownName();
    const bool choice = m_data.registrations.size() >= 2;
    m_name->setVisible(!choice);
    m_selector->setVisible(choice);
    m_name->setText(name);
    // While this is set, the selector's handler ignores activations caused by clearing and
    // refilling.
    m_filling = true;
    m_selector->clear();
    // Stays -1 when no registration has the active id, which leaves the selector without a current
    // entry.
    int current = -1;
    for (const server::ServerRegistration& r : m_data.registrations) {
        const QString option = optionLabel(r, m_data.registrations, m_data.centralUrl);
        m_selector->addItem(option, r.id());
        // The full option is also the entry's hover text, for lists too narrow to show it.
        m_selector->setItemData(m_selector->count() - 1, option, Qt::ToolTipRole);
        if (r.id() == m_data.activeId)
            current = m_selector->count() - 1;
    }
    m_selector->setCurrentIndex(current);
    // The closed selector names the chosen server ("Server: ..."); the open list shows the options.
    static_cast<ZuvElidedComboBox*>(m_selector)->setClosedText(name);
    m_filling = false;
    m_selector->setEnabled(m_data.enabled);
    m_manage->setEnabled(m_data.enabled);
    // The login server's address stands only when no registration is active.
    QString url = m_data.loginServerUrl;
    for (const server::ServerRegistration& r : m_data.registrations) {
        if (r.id() == m_data.activeId)
            url = r.serverUrl;
    }
    m_url->setText(QStringLiteral("URL: ") + url);
}

} // namespace zuv
