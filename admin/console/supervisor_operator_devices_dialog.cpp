#include "admin/console/supervisor_operator_devices_dialog.h"

#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_console.h"
#include "admin/console/supervisor_operator_details_dialog.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_icon.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zuv::admin {

namespace {

QString shownTime(const QString& iso)
{
    if (iso.trimmed().isEmpty())
        return QStringLiteral("-");
    const QDateTime at = QDateTime::fromString(iso.trimmed(), Qt::ISODate);
    const QString shown = zuvDateTimeDisplay(at.isValid() ? QVariant(at.toLocalTime()) : QVariant(iso));
    return shown.isEmpty() ? iso : shown;
}

} // namespace

SupervisorOperatorDevicesDialog::SupervisorOperatorDevicesDialog(server::ApiClient api, QString token, QString userId,
                                                                 SupervisorOperRow* row, ZuvDialogSurface* surface, QWidget* parent)
    : QFrame(parent)
    , m_api(std::move(api))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_row(row)
    , m_surface(surface)
{
    setObjectName(QStringLiteral("supervisorOperatorDevices"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(560);
    auto* layout = new QVBoxLayout(this);
    const QString name = row->fullName.isEmpty() ? row->userName : row->fullName;
    auto* title = new QLabel(QStringLiteral("Uređaji — ") + row->operId + (name.isEmpty() ? QString() : QStringLiteral(" / ") + name), this);
    title->setObjectName(QStringLiteral("devicesTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QStringLiteral("eMail: ") + (row->email.trimmed().isEmpty() ? QStringLiteral("-") : row->email.trimmed()), this));
    m_errorLabel = new QLabel(this);
    m_errorLabel->setObjectName(QStringLiteral("devicesError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: 600;"));
    layout->addWidget(m_errorLabel);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    m_cards = new QWidget(scroll);
    m_cardsLayout = new QVBoxLayout(m_cards);
    scroll->setWidget(m_cards);
    scroll->setMinimumHeight(220);
    layout->addWidget(scroll);
    auto* note = new QLabel(QStringLiteral("Odjava briše samo izabrani slot uređaja. Operater zatim može ponovo da aktivira aplikaciju novim kodom."), this);
    note->setWordWrap(true);
    QFont italic = note->font();
    italic.setItalic(true);
    italic.setPointSizeF(italic.pointSizeF() * 0.9);
    note->setFont(italic);
    layout->addWidget(note);
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_exit = new QPushButton(QStringLiteral("Izlaz"), this);
    m_exit->setObjectName(QStringLiteral("devicesExit"));
    actions->addWidget(m_exit);
    layout->addLayout(actions);
    connect(m_exit, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_surface)
            m_surface->finish(m_changed);
    });
    rebuild();
}

void SupervisorOperatorDevicesDialog::rebuild()
{
    qDeleteAll(m_cards->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    const QList<SupervisorRegisteredDevice> devices = m_row ? m_row->registeredDevices() : QList<SupervisorRegisteredDevice>();
    if (devices.isEmpty())
        m_cardsLayout->addWidget(new QLabel(QStringLiteral("Kod ovog operatera nema prijavljenih uređaja."), m_cards));
    for (const SupervisorRegisteredDevice& d : devices) {
        auto* card = new QFrame(m_cards);
        card->setObjectName(QStringLiteral("deviceCard") + d.slot);
        card->setStyleSheet(QStringLiteral("#deviceCard%1 { border: 1px solid #ef6c00; }").arg(d.slot));
        auto* row = new QHBoxLayout(card);
        // The slot and the device's name head the card in bold, the details under them.
        auto* lines = new QVBoxLayout;
        lines->setSpacing(0);
        auto* heading = new QLabel(d.slot + QStringLiteral(": ") + d.displayName(), card);
        heading->setObjectName(QStringLiteral("deviceCardTitle") + d.slot);
        QFont bold = heading->font();
        bold.setBold(true);
        heading->setFont(bold);
        lines->addWidget(heading);
        auto* text = new QLabel(QStringLiteral("Platforma: ") + (d.platform.isEmpty() ? QStringLiteral("-") : d.platform)
                                    + QStringLiteral("\nRegistrovan: ") + shownTime(d.registeredAt) + QStringLiteral("\nZadnji pristup: ")
                                    + shownTime(d.lastSeenAt),
                                card);
        lines->addWidget(text);
        row->addLayout(lines, 1);
        auto* off = new QPushButton(zuvIcon(ZuvIcon::Logout), QStringLiteral("Odjavi uređaj"), card);
        off->setObjectName(QStringLiteral("devicesSignOff") + d.slot);
        off->setEnabled(!m_busy);
        const QString slot = d.slot;
        connect(off, &QPushButton::clicked, this, [this, slot] {
            QCoro::Task<> freeing = unregisterDevice(slot);
            Q_UNUSED(freeing);
        });
        row->addWidget(off);
        m_cardsLayout->addWidget(card);
    }
    m_cardsLayout->addStretch();
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_exit->setEnabled(!m_busy);
}

QCoro::Task<> SupervisorOperatorDevicesDialog::unregisterDevice(QString slot)
{
    if (m_busy || !m_row)
        co_return;
    QPointer<SupervisorOperatorDevicesDialog> self(this);
    QPointer<SupervisorOperRow> row = m_row;
    const auto found = std::find_if(row->devices.cbegin(), row->devices.cend(), [&](const auto& d) { return d.slot == slot; });
    if (found == row->devices.cend() || !found->isRegistered())
        co_return;
    const SupervisorRegisteredDevice device = *found;
    QString text = device.slot + QStringLiteral(": ") + device.displayName();
    if (!device.platform.trimmed().isEmpty())
        text += QStringLiteral("\nPlatforma: ") + device.platform.trimmed();
    if (!device.lastSeenAt.trimmed().isEmpty())
        text += QStringLiteral("\nZadnji pristup: ") + shownTime(device.lastSeenAt);
    text += QStringLiteral("\n\nDa li sigurno želite da odjavite ovaj uređaj? Za njegov naredni pristup biće potrebna nova registracija.");
    QCoro::Task<bool> asking = supervisorConfirm(this, QStringLiteral("devicesSignOffQuestion"), QStringLiteral("Odjava uređaja"), text,
                                                 QStringLiteral("Ne"), QStringLiteral("Da, odjavi"), true, false, ZuvIcon::Logout);
    const bool yes = co_await asking;
    if (!self || !row || !yes)
        co_return;
    m_busy = true;
    m_error.clear();
    rebuild();
    QCoro::Task<QString> calling = supervisorCall(supervisorDeviceSignOff(m_api, m_token, m_userId, row->operId, device));
    const QString failure = co_await calling;
    // The devices dialog also forgets the pending code that a DEVICE sign-off withdrew.
    if (failure.isEmpty() && row)
        row->forgetDevice(device.slot, true);
    if (!self)
        co_return;
    m_busy = false;
    m_error = failure;
    if (failure.isEmpty())
        m_changed = true;
    rebuild();
}

void SupervisorOperatorDevicesDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !m_busy && m_surface) {
        m_surface->finish(m_changed);
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (auto* button = qobject_cast<QPushButton*>(focusWidget()))
            button->click();
        return;
    }
    QFrame::keyPressEvent(event);
}

QCoro::Task<bool> showSupervisorOperatorDevices(QWidget* context, server::ApiClient api, QString token, QString userId, SupervisorOperRow* row)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context, [=](ZuvDialogSurface* s) { return new SupervisorOperatorDevicesDialog(api, token, userId, row, s, s); }, false,
        QStringLiteral("table.operator_devices"));
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    co_return result.toBool();
}

} // namespace zuv::admin
