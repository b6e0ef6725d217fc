#include "admin/console/supervisor_operator_details_dialog.h"

#include "admin/console/supervisor_activation_code_dialog.h"
#include "admin/console/supervisor_apps_data.h"
#include "admin/console/supervisor_console.h"
#include "app/session/login_http.h"
#include "platform/zuv_date_display.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_button_busy.h"
#include "ui/widgets/zuv_icon.h"

#include <QCheckBox>
#include <QCoro/QCoroFuture>
#include <QDateTime>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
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

QString titleOf(const SupervisorOperRow& row)
{
    const QString name = !row.fullName.trimmed().isEmpty() ? row.fullName.trimmed()
                         : !row.userName.trimmed().isEmpty() ? row.userName.trimmed()
                                                             : QStringLiteral("Operater");
    return row.operId + QStringLiteral(" - ") + name;
}

} // namespace

SupervisorOperatorDetailsDialog::SupervisorOperatorDetailsDialog(server::ApiClient api, QString token, QString userId,
                                                                 SupervisorOperRow* row, ZuvDialogSurface* surface,
                                                                 QWidget* parent)
    : QFrame(parent)
    , m_api(std::move(api))
    , m_token(std::move(token))
    , m_userId(std::move(userId))
    , m_row(row)
    , m_surface(surface)
{
    setObjectName(QStringLiteral("supervisorOperatorDetails"));
    setProperty("zuvDialogCard", true);
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    setFixedWidth(560);
    auto* outer = new QVBoxLayout(this);
    auto* title = new QLabel(titleOf(*row), this);
    title->setObjectName(QStringLiteral("detailsTitle"));
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    outer->addWidget(title);

    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The body scrolls up and down only: its fields and wrapped texts take the width there is.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setFrameShape(QFrame::NoFrame);
    // Tab stops at the fields inside, which the area scrolls into sight; the area itself would be
    // an empty stop after "Sačuvaj".
    scroll->setFocusPolicy(Qt::NoFocus);
    auto* body = new QWidget(scroll);
    auto* layout = new QVBoxLayout(body);
    m_errorLabel = new QLabel(body);
    m_errorLabel->setObjectName(QStringLiteral("detailsError"));
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #b3261e; font-weight: 600;"));
    layout->addWidget(m_errorLabel);
    auto* form = new QFormLayout;
    const auto field = [&](const char* name, const QString& label, const QString& value, bool secret = false) {
        auto* edit = new QLineEdit(value, body);
        edit->setObjectName(QString::fromLatin1(name));
        if (secret) {
            edit->setEchoMode(QLineEdit::Password);
            // Hidden as bullets, as every password of the program.
            edit->setStyleSheet(QStringLiteral("QLineEdit { lineedit-password-character: 8226; }"));
        }
        form->addRow(label, edit);
        return edit;
    };
    m_email = field("detailsEmail", QStringLiteral("eMail"), row->email);
    m_userName = field("detailsUserName", QStringLiteral("Korisničko ime"), row->userName);
    m_fullName = field("detailsFullName", QStringLiteral("Naziv operatera"), row->fullName);
    m_password = field("detailsPassword", QStringLiteral("Nova lozinka (ostavite prazno ako se ne menja)"), {}, true);
    m_passwordConfirm = field("detailsPasswordConfirm", QStringLiteral("Potvrda nove lozinke"), {}, true);
    auto* note = new QLabel(QStringLiteral("Lozinka se ne može ponovo videti. Kada unesete novu lozinku, server će sačuvati samo novu vrednost."), body);
    note->setWordWrap(true);
    QFont small = note->font();
    small.setPointSizeF(small.pointSizeF() * 0.9);
    note->setFont(small);
    // The note spans the form under the passwords; "Level" stands in line with the fields above it.
    form->addRow(note);
    m_level = field("detailsLevel", QStringLiteral("Level"), row->level);
    layout->addLayout(form);
    m_readonly = new QCheckBox(QStringLiteral("READONLY - samo pregled"), body);
    m_readonly->setObjectName(QStringLiteral("detailsReadonly"));
    m_readonly->setChecked(row->readonly);
    layout->addWidget(m_readonly);
    auto* line = new QFrame(body);
    line->setFrameShape(QFrame::HLine);
    layout->addWidget(line);
    m_devices = new QWidget(body);
    m_devicesLayout = new QVBoxLayout(m_devices);
    m_devicesLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_devices);
    m_showCode = new QPushButton(QStringLiteral("Prikaži aktivacioni kod"), body);
    m_showCode->setObjectName(QStringLiteral("detailsShowCode"));
    layout->addWidget(m_showCode);
    connect(m_showCode, &QPushButton::clicked, this, [this] {
        if (m_busy || !m_row)
            return;
        QPointer<SupervisorOperatorDetailsDialog> self(this);
        QCoro::Task<> showing = showSupervisorActivationCode(this, m_api, m_token, m_userId, m_row);
        QCoro::connect(std::move(showing), this, [self] {
            if (self)
                self->rebuildDevices();
        });
    });
    layout->addStretch();
    scroll->setWidget(body);
    QWidget* window = parentWidget() ? parentWidget()->window() : nullptr;
    scroll->setFixedHeight(std::min(680, static_cast<int>((window ? window->height() : 900) * 0.72)));
    outer->addWidget(scroll);

    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(QStringLiteral("Odustani"), this);
    m_save = new QPushButton(QStringLiteral("Sačuvaj"), this);
    m_cancel->setObjectName(QStringLiteral("detailsCancel"));
    m_save->setObjectName(QStringLiteral("detailsSave"));
    m_save->setDefault(true);
    actions->addWidget(m_cancel);
    actions->addWidget(m_save);
    outer->addLayout(actions);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (!m_busy && m_surface)
            m_surface->finish(false);
    });
    connect(m_save, &QPushButton::clicked, this, [this] {
        QCoro::Task<> saving = save();
        Q_UNUSED(saving);
    });
    rebuildDevices();
    updateChrome();
}

void SupervisorOperatorDetailsDialog::rebuildDevices()
{
    qDeleteAll(m_devices->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    m_signOffs.clear();
    const QList<SupervisorRegisteredDevice> devices = m_row ? m_row->registeredDevices() : QList<SupervisorRegisteredDevice>();
    auto* box = new QFrame(m_devices);
    box->setObjectName(QStringLiteral("detailsDevices"));
    auto* layout = new QVBoxLayout(box);
    if (devices.isEmpty()) {
        box->setStyleSheet(QStringLiteral("#detailsDevices { border: 1px solid #2e7d32; }"));
        auto* none = new QLabel(QStringLiteral("Nema registrovanih uređaja. eMail, korisničko ime i lozinka mogu se promeniti."), box);
        none->setWordWrap(true);
        layout->addWidget(none);
    } else {
        box->setStyleSheet(QStringLiteral("#detailsDevices { border: 1px solid #ef6c00; }"));
        auto* head = new QLabel(QStringLiteral("Registrovani uređaji"), box);
        QFont bold = head->font();
        bold.setBold(true);
        head->setFont(bold);
        layout->addWidget(head);
        for (const SupervisorRegisteredDevice& d : devices) {
            auto* row = new QHBoxLayout;
            // The device's name stands out; where and when it was registered follows in small type.
            auto* texts = new QVBoxLayout;
            auto* name = new QLabel(d.slot + QStringLiteral(": ") + d.displayName(), box);
            QFont semiBold = name->font();
            semiBold.setWeight(QFont::DemiBold);
            name->setFont(semiBold);
            QString when = (d.platform.isEmpty() ? QStringLiteral("-") : d.platform) + QStringLiteral(" | registrovan: ")
                           + shownTime(d.registeredAt);
            if (!d.lastSeenAt.isEmpty())
                when += QStringLiteral("\nZadnji pristup: ") + shownTime(d.lastSeenAt);
            auto* info = new QLabel(when, box);
            QFont small = info->font();
            small.setPointSizeF(small.pointSizeF() * 0.9);
            info->setFont(small);
            texts->addWidget(name);
            texts->addWidget(info);
            row->addLayout(texts, 1);
            auto* off = new QPushButton(zuvIcon(ZuvIcon::Logout), QStringLiteral("Odjavi"), box);
            off->setObjectName(QStringLiteral("detailsSignOff") + d.slot);
            off->setToolTip(QStringLiteral("Odjavi ") + d.slot + QStringLiteral(": ") + d.displayName());
            const QString slot = d.slot;
            connect(off, &QPushButton::clicked, this, [this, slot] {
                QCoro::Task<> freeing = unregisterDevice(slot);
                Q_UNUSED(freeing);
            });
            m_signOffs.append(off);
            row->addWidget(off);
            layout->addLayout(row);
        }
        auto* warn = new QLabel(QStringLiteral("eMail se ne može menjati dok postoji registrovan uređaj. Korisničko ime i lozinka mogu se "
                                               "promeniti bez odjave uređaja. Supervizor može odjaviti svaki uređaj kada je izgubljen "
                                               "ili je potrebna nova registracija."),
                                box);
        warn->setWordWrap(true);
        warn->setObjectName(QStringLiteral("detailsDevicesNote"));
        QFont smallNote = warn->font();
        smallNote.setPointSizeF(smallNote.pointSizeF() * 0.9);
        warn->setFont(smallNote);
        warn->setStyleSheet(QStringLiteral("background: #fff3e0; font-weight: 600;"));
        layout->addWidget(warn);
    }
    m_devicesLayout->addWidget(box);
    // The buttons made here come last in the focus chain; Tab reaches them where they stand, between
    // the read-only box and "Prikaži aktivacioni kod".
    QWidget* previous = m_readonly;
    for (QWidget* next : QList<QWidget*>(m_signOffs.begin(), m_signOffs.end()) + QList<QWidget*>{m_showCode, m_cancel, m_save}) {
        if (next) {
            setTabOrder(previous, next);
            previous = next;
        }
    }
}

void SupervisorOperatorDetailsDialog::updateChrome()
{
    m_errorLabel->setText(m_error);
    m_errorLabel->setVisible(!m_error.isEmpty());
    m_cancel->setEnabled(!m_busy);
    // The ring first: it gives back the enabled state it found, which the next line then sets.
    ZuvButtonBusy::set(m_save, m_busy, ZuvButtonBusy::Label::Hidden);
    m_save->setEnabled(!m_busy);
    m_readonly->setEnabled(!m_busy);
    m_showCode->setEnabled(!m_busy);
    for (QPushButton* b : m_signOffs)
        b->setEnabled(!m_busy);
}

QCoro::Task<> SupervisorOperatorDetailsDialog::save()
{
    if (m_busy || !m_row)
        co_return;
    QPointer<SupervisorOperatorDetailsDialog> self(this);
    QPointer<SupervisorOperRow> row = m_row;
    const QString email = m_email->text().trimmed();
    const QString userName = m_userName->text().trimmed();
    const QString fullName = m_fullName->text().trimmed();
    const QString password = m_password->text();
    const QString confirm = m_passwordConfirm->text();
    const QString level = m_level->text().trimmed();
    const bool readonly = m_readonly->isChecked();
    if (email.isEmpty() || userName.isEmpty() || fullName.isEmpty()) {
        m_error = QStringLiteral("Email, korisničko ime i naziv operatera su obavezni.");
        updateChrome();
        co_return;
    }
    if (!password.isEmpty() && password != confirm) {
        m_error = QStringLiteral("Nova lozinka i potvrda lozinke nisu iste.");
        updateChrome();
        co_return;
    }
    if (email.toLower() != row->email.trimmed().toLower() && !row->registeredDevices().isEmpty()) {
        m_error = QStringLiteral("Pre izmene eMail-a morate odjaviti sve registrovane uređaje. Korisničko ime i lozinka mogu se menjati bez odjave uređaja.");
        updateChrome();
        co_return;
    }
    m_busy = true;
    m_error.clear();
    updateChrome();
    QJsonObject values{{"email", email}, {"user_name", userName}, {"fullname", fullName}, {"level", level},
                       {"readonly", readonly ? QStringLiteral("1") : QStringLiteral("0")}};
    if (!password.isEmpty())
        values.insert(QStringLiteral("user_pass"), password);
    QCoro::Task<QString> calling = supervisorCall(m_api.adminTableSave(QJsonObject{{"user_id", m_userId}, {"oper_id", row->operId}}, values,
                                                            QStringLiteral("nvx_oper"), m_token));
    const QString failure = co_await calling;
    if (failure.isEmpty() && row) {
        row->userName = userName;
        row->fullName = fullName;
        row->email = email;
        row->level = level;
        row->readonly = readonly;
        row->markDetailsSaved();
    }
    if (!self)
        co_return;
    m_busy = false;
    if (!failure.isEmpty()) {
        m_error = failure;
        updateChrome();
        co_return;
    }
    updateChrome();
    if (m_surface)
        m_surface->finish(true);
}

QCoro::Task<> SupervisorOperatorDetailsDialog::unregisterDevice(QString slot)
{
    if (m_busy || !m_row)
        co_return;
    QPointer<SupervisorOperatorDetailsDialog> self(this);
    QPointer<SupervisorOperRow> row = m_row;
    const auto found = std::find_if(row->devices.cbegin(), row->devices.cend(), [&](const auto& d) { return d.slot == slot; });
    if (found == row->devices.cend() || !found->isRegistered())
        co_return;
    const SupervisorRegisteredDevice device = *found;
    QString text = QStringLiteral("Da li sigurno želite da odjavite uređaj:\n\n") + device.slot + QStringLiteral(": ") + device.displayName();
    if (!device.platform.trimmed().isEmpty())
        text += QStringLiteral("\nPlatforma: ") + device.platform.trimmed();
    text += QStringLiteral("\n\nZa naredno korišćenje tog uređaja biće potrebna nova registracija.");
    QCoro::Task<bool> asking = supervisorConfirm(this, QStringLiteral("deviceSignOffQuestion"), QStringLiteral("Odjava ") + device.slot, text,
                                                 QStringLiteral("Ne"), QStringLiteral("Da, odjavi"), true, false);
    const bool yes = co_await asking;
    if (!self || !row || !yes)
        co_return;
    m_busy = true;
    m_error.clear();
    updateChrome();
    QCoro::Task<QString> calling = supervisorCall(supervisorDeviceSignOff(m_api, m_token, m_userId, row->operId, device));
    const QString failure = co_await calling;
    if (failure.isEmpty() && row)
        row->forgetDevice(device.slot, false);
    if (!self)
        co_return;
    m_busy = false;
    m_error = failure;
    rebuildDevices();
    updateChrome();
}

void SupervisorOperatorDetailsDialog::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && !m_busy && m_surface) {
        m_surface->finish(false);
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !m_busy) {
        // Enter presses the focused button; from a field it saves.
        if (auto* button = qobject_cast<QPushButton*>(focusWidget())) {
            button->click();
            return;
        }
        QCoro::Task<> saving = save();
        Q_UNUSED(saving);
        return;
    }
    QFrame::keyPressEvent(event);
}

QFuture<QJsonObject> supervisorDeviceSignOff(const server::ApiClient& api, const QString& token, const QString& userId,
                                             const QString& operId, const SupervisorRegisteredDevice& device)
{
    QJsonObject empty;
    if (device.slot == u"Sync") {
        for (const char* suffix : {"id", "name", "platform", "registered_at", "last_seen_at"})
            empty.insert(QStringLiteral("sync_device_") + QLatin1StringView(suffix), QString());
        return api.adminTableSave(QJsonObject{{"user_id", userId}}, empty, QStringLiteral("nvx_user"), token);
    }
    bool ok = false;
    int number = QString(device.slot).remove(0, device.slot.indexOf(QStringLiteral("DEVICE")) + 6).toInt(&ok);
    if (!ok)
        number = 1;
    const QString prefix = QStringLiteral("device%1_").arg(number);
    for (const char* suffix : {"id", "name", "platform", "registered_at", "last_seen_at"})
        empty.insert(prefix + QLatin1StringView(suffix), QString());
    for (const char* key : {"check_code", "check_ip", "check_dt"})
        empty.insert(QLatin1StringView(key), QString());
    // The device shown, so that a list grown stale frees no other one.
    empty.insert(prefix + QStringLiteral("was"), device.id);
    return api.adminTableSave(QJsonObject{{"user_id", userId}, {"oper_id", operId}}, empty, QStringLiteral("nvx_oper"), token);
}

QCoro::Task<bool> showSupervisorOperatorDetails(QWidget* context, server::ApiClient api, QString token, QString userId,
                                                SupervisorOperRow* row)
{
    ZuvDialogSurface* surface = showSupervisorDialog(
        context,
        [api, token, userId, row](ZuvDialogSurface* s) { return new SupervisorOperatorDetailsDialog(api, token, userId, row, s, s); },
        false, QStringLiteral("table.operator_details"));
    QCoro::Task<QVariant> closed = zuvDialogResult(surface);
    const QVariant result = co_await closed;
    co_return result.toBool();
}

} // namespace zuv::admin
