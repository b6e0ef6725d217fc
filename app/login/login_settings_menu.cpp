/*
 * Builds the settings card of the firm choice and runs its list of registered devices. The
 * constructor first completes the action table, then makes the entries from it, and rebuild()
 * draws everything that changes later: the device rows, the error text and the state of the close
 * button. loadDevices() replaces the rows from the server, and logoutDevice() asks, frees a slot
 * and either closes the menu or loads the list again. These share m_devices, m_error and m_busy,
 * none of which redraws by itself, so a change to one shows only after rebuild(). While m_busy is
 * set, the entries, the close button and Escape do nothing.
 */
#include "app/login/login_settings_menu.h"

#include "app/server/api_client.h"
#include "app/session/login_http.h"
#include "app/login/zuv_dialog_wait.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "platform/zuv_date_display.h"
#include "ui/widgets/zuv_icon.h"

#include <QDate>
#include <QDateTime>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <QCoro/QCoroFuture>

namespace zuv {
namespace {

// Turns a server time into local display text. Blank input gives "-", and a text that does not
// parse is handed on as it came, so an unusual value is still shown.
QString timeText(const QString& iso)
{
    if (iso.trimmed().isEmpty())
        return QStringLiteral("-");
    // A time with a zone is moved to local time: "2024-05-01T10:00:00Z" becomes 12:00 on a
    // computer two hours ahead of UTC.
    const QDateTime at = QDateTime::fromString(iso.trimmed(), Qt::ISODate);
    const QString shown = zuvDateTimeDisplay(at.isValid() ? QVariant(at.toLocalTime()) : QVariant(iso));
    return shown.isEmpty() ? iso : shown;
}

QFrame* divider(QWidget* parent)
{
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

LoginRegisteredDeviceInfo LoginRegisteredDeviceInfo::fromJson(const QJsonObject& json)
{
    // The slot must be a JSON number: 2 passes, while "2" as text, null or a missing key throws.
    // The text fields are lenient and become empty, and an empty device_id is what marks the slot
    // as free.
    if (!json.value(QStringLiteral("slot")).isDouble())
        throw AppError(QStringLiteral("Server nije vratio listu uređaja."));
    LoginRegisteredDeviceInfo d;
    d.slot = json.value(QStringLiteral("slot")).toInt();
    d.deviceId = json.value(QStringLiteral("device_id")).toString();
    d.deviceName = json.value(QStringLiteral("device_name")).toString();
    d.devicePlatform = json.value(QStringLiteral("device_platform")).toString();
    d.registeredAt = json.value(QStringLiteral("device_registered_at")).toString();
    d.lastSeenAt = json.value(QStringLiteral("device_last_seen_at")).toString();
    return d;
}

// Ids are always printed, names only when not blank, so operator 01 without a name reads
// "Operater: 01" with no trailing dash. User and operator share the second line.
QStringList LoginSettingsMenu::loginLines(const Login& login)
{
    QString user = QStringLiteral("Korisnik: ") + login.userId;
    if (!login.userName.trimmed().isEmpty())
        user += QStringLiteral(" - ") + login.userName.trimmed();
    user += QStringLiteral("   Operater: ") + login.operId;
    if (!login.operName.trimmed().isEmpty())
        user += QStringLiteral(" - ") + login.operName.trimmed();
    return {QStringLiteral("Server: ") + login.serverLabel, user,
            QStringLiteral("Uređaj: ") + (login.deviceName.trimmed().isEmpty() ? QStringLiteral("-") : login.deviceName.trimmed())};
}

// Fields not set here keep the defaults of AppSession, which is how the session stays without a
// firm.
AppSession LoginSettingsMenu::temporarySession(const Login& login)
{
    AppSession s;
    s.userName = login.userName;
    s.userId = login.userId;
    s.operId = login.operId;
    s.token = login.token;
    s.deviceId = login.deviceId;
    s.deviceName = login.deviceName;
    s.devicePlatform = login.devicePlatform;
    s.operNaziv = login.operName;
    s.firmReadOnly = false;
    s.eracCanAcceptReject = s.eracCanStorno = s.eracCanPoveziArtikle = s.eracCanKontiraj = true;
    s.eracCanKnjiziRobno = s.eracCanUlazniPdv = s.eracCanSaglasnostUmanjenje = true;
    // One address serves as both master and work server, because no firm has been chosen that
    // could name another one.
    s.masterServerUrl = s.workServerUrl = login.serverUrl;
    s.serverName = login.serverName;
    s.iniUserName = login.iniUserName;
    s.zevaAutoSyncSeconds = 300;
    s.sifSyncSeconds = 5;
    s.posGod = QString::number(QDate::currentDate().year());
    s.hasYearDatabase = false;
    return s;
}

// The session actions must be merged before the first call of entry(), which looks its action up
// once, while the button is being made.
LoginSettingsMenu::LoginSettingsMenu(Login login, Actions actions, SessionActions sessionActions, ZuvDialogSurface* surface,
                                     QWidget* parent)
    : QFrame(parent)
    , m_login(std::move(login))
    , m_actions(std::move(actions))
    , m_surface(surface)
{
    // Entries that need a session take the temporary one of this login.
    for (auto it = sessionActions.constBegin(); it != sessionActions.constEnd(); ++it) {
        // The menu's own action wins. value() gives an empty function for an absent key, so a key
        // stored with an empty action counts as absent too and is filled from the session actions.
        if (m_actions.value(it.key()) || !it.value())
            continue;
        const SessionAction action = it.value();
        // The session is made now and captured by value, so the action does not depend on m_login
        // later and each click passes the same session.
        const AppSession session = temporarySession(m_login);
        m_actions.insert(it.key(), [action, session](QWidget* context) { action(context, session); });
    }
    setObjectName(QStringLiteral("loginSettingsMenu"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* layout = new QVBoxLayout(this);
    auto* title = new QLabel(QStringLiteral("Podešavanja"), this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.3);
    title->setFont(font);
    layout->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    scroll->setFixedSize(650, 570);
    auto* list = new QWidget(scroll);
    auto* column = new QVBoxLayout(list);
    // Only operator "00" gets the supervisor entry; for others the button is not created at all,
    // rather than shown without an action.
    if (m_login.operId.trimmed() == QLatin1String("00")) {
        column->addWidget(entry(QStringLiteral("Supervizor"), QStringLiteral("Lista firmi, privilegije operatera, ostalo.."), "supervisor", true));
        column->addWidget(divider(list));
    }
    column->addWidget(entry(QStringLiteral("EMail"), QString(), "email"));
    column->addWidget(divider(list));
    column->addWidget(entry(QStringLiteral("Moj nalog"), QStringLiteral("Promena naziva operatera i lozinke"), "account"));
    column->addWidget(divider(list));
    // The null key makes this entry plain information: it gets no object name and no click
    // handler.
    column->addWidget(entry(QStringLiteral("Trenutna prijava i server"), loginLines(m_login).join(QLatin1Char('\n')), nullptr));
    column->addWidget(divider(list));
    auto* heading = new QLabel(QStringLiteral("Registrovani uređaji"), list);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    // The error sits above the device rows inside the scrolled list, and rebuild() hides it
    // whenever m_error is empty.
    m_errorLabel = new QLabel(list);
    m_errorLabel->setObjectName(QStringLiteral("devicesError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #c62828;"));
    column->addWidget(m_errorLabel);
    // Kept as a member because rebuild() empties and refills only this part of the column, leaving
    // the entries around it untouched.
    m_devicesLayout = new QVBoxLayout;
    column->addLayout(m_devicesLayout);
    column->addWidget(divider(list));
    column->addWidget(entry(QStringLiteral("Pregled dokumenata"), QStringLiteral("Unutar ZUVWEB-a ili u zasebnom Windows prozoru"), "preview"));
    column->addWidget(divider(list));
    column->addWidget(entry(QStringLiteral("Automatska odjava"), QStringLiteral("Odjava posle neaktivnosti korisnika"), "autoLogout"));
    column->addWidget(divider(list));
    column->addWidget(entry(QStringLiteral("Zauzeće prostora"), QStringLiteral("Zauzeće eRačuna, eOtpremnica i ostale dokumentacije"), "storage"));
    column->addWidget(divider(list));
    column->addWidget(entry(QStringLiteral("Interna baza"), QStringLiteral("Pregled i brisanje lokalnih SQLite baza po firmi i godini"), "localDatabases"));
    column->addStretch();
    scroll->setWidget(list);
    layout->addWidget(scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    m_close = new QPushButton(QStringLiteral("Zatvori"), this);
    m_close->setObjectName(QStringLiteral("closeSettings"));
    connect(m_close, &QPushButton::clicked, this, [this] {
        // The surface may be null, as when the menu is shown without a dialog around it; closing
        // then does nothing.
        if (!m_busy && m_surface)
            m_surface->finish();
    });
    buttons->addWidget(m_close);
    layout->addLayout(buttons);
    // Has to come last: rebuild() uses the device layout, the error label and the close button.
    // With no devices yet, it only hides the empty error and enables closing.
    rebuild();
}

// Makes one flat button with the title and, below it, the optional subtitle. The key does double
// duty: it finds the action in m_actions and names the button, so "email" becomes
// "settings_email".
QWidget* LoginSettingsMenu::entry(const QString& title, const QString& subtitle, const char* key, bool highlighted)
{
    auto* button = new QPushButton;
    button->setFlat(true);
    button->setText(subtitle.isEmpty() ? title : title + QLatin1Char('\n') + subtitle);
    const QString name = key ? QString::fromLatin1(key) : QString();
    const bool offered = key && m_actions.value(name);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px;")
                          + (highlighted ? QStringLiteral(" font-weight: bold;") : QString())
                          + (highlighted && offered ? QStringLiteral(" color: #0d47a1;") : QString()));
    if (!key)
        return button; // information only
    button->setObjectName(QStringLiteral("settings_") + name);
    // The button holds its own copy of the action, so an action put into m_actions later would not
    // reach a button already made.
    const Action action = m_actions.value(name);
    if (!action)
        button->setToolTip(kNotAvailableText);
    // An entry this version cannot open still answers when chosen, so it never seems to do nothing.
    connect(button, &QPushButton::clicked, this, [this, action, title] {
        // Checked at the click, because the entries stay enabled while a device is being logged
        // out.
        if (m_busy)
            return;
        if (action)
            action(this);
        else
            showNotAvailable(this, title);
    });
    return button;
}

// Draws the device part anew from m_devices, m_error and m_busy. It makes no request, so it can be
// called after any change of these.
void LoginSettingsMenu::rebuild()
{
    // takeAt() hands the layout item over to the caller but not its widget, so the two are
    // disposed of separately.
    while (QLayoutItem* item = m_devicesLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // The old row leaves the view at once, while deleteLater() keeps it and its button
            // alive until control is back in the event loop, whatever handler the rebuild runs in.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (const LoginRegisteredDeviceInfo& d : m_devices) {
        auto* row = new QWidget;
        row->setObjectName(QStringLiteral("deviceSlot"));
        row->setProperty("slot", d.slot);
        auto* h = new QHBoxLayout(row);
        const bool current = d.isCurrent(m_login.deviceId);
        auto* icon = new QLabel(row);
        icon->setPixmap(zuvIcon(current ? ZuvIcon::Display : ZuvIcon::Network).pixmap(24, 24));
        h->addWidget(icon);
        // A registered slot 2 without a name is titled "Uređaj 2", and a free slot 3 "DEVICE3:
        // slobodan slot". Free slots get no logout button.
        const QString title = d.isRegistered() ? (d.deviceName.trimmed().isEmpty() ? QStringLiteral("Uređaj ") + QString::number(d.slot) : d.deviceName)
                                               : QStringLiteral("DEVICE") + QString::number(d.slot) + QStringLiteral(": slobodan slot");
        auto* text = new QLabel(title + QStringLiteral("\nPlatforma: ") + (d.devicePlatform.trimmed().isEmpty() ? QStringLiteral("-") : d.devicePlatform)
                                    + QStringLiteral("\nRegistrovan: ") + timeText(d.registeredAt) + QStringLiteral("\nPoslednja aktivnost: ")
                                    + timeText(d.lastSeenAt),
                                row);
        text->setObjectName(QStringLiteral("deviceText"));
        h->addWidget(text, 1);
        if (d.isRegistered()) {
            auto* logout = new QPushButton(current ? QStringLiteral("Odjavi ovaj uređaj") : QStringLiteral("Odjavi"), row);
            logout->setObjectName(QStringLiteral("logoutDevice"));
            // The state is fixed when the row is made, so each change of m_busy needs a rebuild()
            // to reach these buttons.
            logout->setEnabled(!m_busy);
            // The handler keeps the slot number and not a reference to the entry, since m_devices
            // is replaced by every load.
            const int slot = d.slot;
            connect(logout, &QPushButton::clicked, this, [this, slot] { logoutDevice(slot); });
            h->addWidget(logout);
        }
        m_devicesLayout->addWidget(row);
        // The menu may already be on screen when rows are added, so the row is shown explicitly.
        row->show();
    }
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_close->setEnabled(!m_busy);
}

// Rows are first gathered in a local list, so a failed request or one bad row leaves the shown
// devices as they were. The exception goes to whoever awaits the task; this method does not put it
// into m_error.
QCoro::Task<> LoginSettingsMenu::loadDevices()
{
    // The menu can be destroyed during the wait, so its members are touched afterwards only if
    // this pointer is still set.
    QPointer<LoginSettingsMenu> self(this);
    QList<LoginRegisteredDeviceInfo> devices;
    server::ApiClient api(m_login.serverUrl);
    QFuture<QList<QJsonObject>> reading = api.ownRegisteredDevices(m_login.token);
    const QList<QJsonObject> rows = co_await reading;
    for (const QJsonObject& row : rows)
        devices.append(LoginRegisteredDeviceInfo::fromJson(row));
    if (self) {
        m_devices = devices;
        rebuild();
    }
}

// Frees the given slot after a confirmation. A slot that is not in the list or is already free
// ends the call without a question. A failure is not thrown on but shown as the error of the
// device list.
QCoro::Task<> LoginSettingsMenu::logoutDevice(int slot)
{
    if (m_busy)
        co_return;
    const auto found = std::find_if(m_devices.cbegin(), m_devices.cend(), [slot](const auto& d) { return d.slot == slot; });
    if (found == m_devices.cend() || !found->isRegistered())
        co_return;
    // A copy, because the iterator would not survive a reload of m_devices while the question is
    // open.
    const LoginRegisteredDeviceInfo device = *found;
    QPointer<LoginSettingsMenu> self(this);
    const QString name = device.deviceName.trimmed().isEmpty() ? QStringLiteral("uređaj ") + QString::number(slot) : device.deviceName;
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    ZuvDialogSurface* question = showZuvDialog(
        this,
        [name](ZuvDialogSurface*) {
            auto* dialog = new ZuvConfirmDialog;
            dialog->setObjectName(QStringLiteral("deviceLogoutQuestion"));
            dialog->setTitle(QStringLiteral("Odjava uređaja"));
            dialog->setText(QStringLiteral("Odjaviti ") + name + QStringLiteral("?"));
            // The second argument is the answer awaited below: false here, true for the other
            // button. A question closed without a value reads as false as well, so only the
            // explicit yes goes on.
            dialog->addCloseAction(QStringLiteral("Ne"), false);
            dialog->addCloseAction(QStringLiteral("Da, odjavi"), true, ZuvConfirmDialog::ActionStyle::Filled);
            return dialog;
        },
        options);
    QCoro::Task<QVariant> answering = awaitDialog(question);
    const QVariant answer = co_await answering;
    if (!self || !answer.toBool())
        co_return;
    // From here to the end of the request the menu must stay open. The rebuild() disables closing
    // and the logout buttons and removes the error of an earlier attempt.
    m_busy = true;
    m_error.clear();
    rebuild();
    std::exception_ptr failure;
    try {
        server::ApiClient api(m_login.serverUrl);
        QFuture<void> freeing = api.unregisterOwnDevice(device.deviceId, slot, m_login.token);
        co_await freeing;
        // For this device the list is not loaded again. The flags are set before the signal and
        // the closing, so whoever reacts to either finds thisDeviceLoggedOut() true and busy()
        // false.
        if (self && device.isCurrent(m_login.deviceId)) {
            m_loggedOut = true;
            m_busy = false;
            emit thisDeviceFreed();
            if (m_surface)
                m_surface->finish();
            co_return;
        }
        // The reload is inside the try, so a slot that was freed but whose list then fails to load
        // also ends with an error text. The rows it draws are still disabled, as m_busy is cleared
        // only at the end.
        if (self) {
            QCoro::Task<> reloading = loadDevices();
            co_await reloading;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Checked before the failure is used, because the error text has no place to go once the menu
    // is gone.
    if (!self)
        co_return;
    if (failure)
        m_error = cleanErrorMessage(failure);
    // Reached after success and failure alike, so the menu never stays locked; the last rebuild()
    // enables the buttons again.
    m_busy = false;
    rebuild();
}

// For the caller of loadDevices(), which reports its failure by throwing. A later successful load
// does not clear the text by itself; an empty text here or the next confirmed logout does.
void LoginSettingsMenu::showDevicesError(const QString& text)
{
    m_error = text;
    rebuild();
}

void LoginSettingsMenu::keyPressEvent(QKeyEvent* event)
{
    // Escape is consumed even when it may not close the menu, so it is not passed on to the base
    // class while a logout is running.
    if (event->key() == Qt::Key_Escape) {
        if (!m_busy && m_surface)
            m_surface->finish();
        return;
    }
    QFrame::keyPressEvent(event);
}

} // namespace zuv
