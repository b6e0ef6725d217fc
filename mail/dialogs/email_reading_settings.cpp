/*
 * Builds the form for the IMAP reading settings, loads its values, tests the typed account and
 * saves it. Loading joins the server's reply on permission and devices with the locally stored
 * config. Saving goes through the password store, then the server's device list, then the local
 * config. These jobs are coroutines on the form's thread, with keyring and config work handed to
 * workers, so the form can be closed during a wait and a QPointer is checked before members are
 * touched again. m_busy keeps test and save from overlapping, and refresh() turns the state flags
 * into what is shown and enabled.
 */
#include "mail/dialogs/email_reading_settings.h"

#include "app/desktop/zuv_native_preview.h"

#include "mail/dialogs/email_reading_dialog.h"
#include "mail/dialogs/mail_form_parts.h"
#include "mail/email_error_text.h"
#include "mail/email_reading_access.h"
#include "mail/email_reading_service.h"
#include "mail/email_reading_store.h"
#include "mail/email_reading_store_worker.h"
#include "mail/imap_test.h"
#include "platform/zuv_awaited.h"
#include "platform/zuv_credential_store.h"
#include "platform/zuv_standard_paths.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/widgets/zuv_icon.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <QVBoxLayout>

namespace zuv::mail {
namespace {

// save() and test() both derive the password's key from this identity, so what one stores the
// other can look up.
EmailReadingIdentity identityOf(const ZuvDesktopSession& s)
{
    return {s.masterServerUrl, s.userId, s.operId, s.token, s.deviceId};
}

// The desktop's keyring may hold a call while it asks the user to unlock it, for as long as the
// user takes: the calls run on a worker thread, so that the settings keep drawing meanwhile.
template <typename Call>
auto onKeyringThread(Call call)
{
    return QtConcurrent::run(std::move(call));
}

// Returns 0 for text that is no int, so callers need a single range check: " 993 " gives 993,
// while "", "abc" and "99999999999" give 0. A parsed number is not limited here: "70000" comes
// back as 70000 and is refused in save().
int portOf(const QString& text)
{
    bool ok = false;
    const int port = text.trimmed().toInt(&ok);
    return ok ? port : 0;
}

} // namespace

QString emailReadingBaseDir() { return paths::localAppData() + QStringLiteral("/ZUVWEB"); }

EmailReadingSettingsForm::EmailReadingSettingsForm(ZuvDesktopSession session, QString baseDir)
    : m_session(std::move(session))
    , m_store(std::make_unique<EmailReadingStoreWorker>(m_session.masterServerUrl, m_session.userId, m_session.operId, std::move(baseDir)))
{
    auto* layout = new QVBoxLayout(this);
    m_progress = mailBusyBar();
    layout->addWidget(m_progress);
    m_keyringLine = new QLabel(QStringLiteral("Čeka se sistemsko skladište lozinki. Odgovorite na njegov upit ili zatvorite podešavanja."));
    m_keyringLine->setObjectName(QStringLiteral("emailReadingKeyringWait"));
    m_keyringLine->setWordWrap(true);
    m_keyringLine->setVisible(false);
    layout->addWidget(m_keyringLine);
    m_error = mailStatusLine(true);
    layout->addWidget(m_error);
    m_success = mailStatusLine(false);
    layout->addWidget(m_success);
    m_notAllowed = new QLabel(QStringLiteral("Supervizor nije odobrio email očitavanje."));
    layout->addWidget(m_notAllowed);
    m_bank = new QCheckBox(QStringLiteral("Izvodi"));
    m_bank->setChecked(true);
    m_fiscal = new QCheckBox(QStringLiteral("Fiskalni računi"));
    m_fiscal->setChecked(true);
    layout->addWidget(m_bank);
    layout->addWidget(m_fiscal);
    auto* form = new QFormLayout;
    // The object name given here is what field() searches for. textEdited fires for the user's
    // typing but not for setText(), so the values filled in by load() do not run this handler; a
    // keystroke does, and drops a success message that belonged to the earlier values.
    auto add = [&](const QString& label, const QString& name, const QString& initial) {
        auto* edit = new QLineEdit(initial);
        edit->setObjectName(name);
        form->addRow(label, edit);
        connect(edit, &QLineEdit::textEdited, this, [this] { m_success->clear(); refresh(); });
        return edit;
    };
    m_host = add(QStringLiteral("IMAP host"), QStringLiteral("host"), {});
    m_port = add(QStringLiteral("Port (TLS)"), QStringLiteral("port"), QStringLiteral("993"));
    m_user = add(QStringLiteral("Korisničko ime"), QStringLiteral("username"), {});
    m_password = add(QStringLiteral("Lozinka (prazno zadržava postojeću)"), QStringLiteral("password"), {});
    m_password->setEchoMode(QLineEdit::Password);
    QAction* eye = m_password->addAction(zuvIcon(ZuvIcon::Visibility), QLineEdit::TrailingPosition);
    eye->setToolTip(QStringLiteral("Prikaži lozinku"));
    // The echo mode itself holds the shown or hidden state, so no extra flag has to be kept in
    // step with it. A click during a running job is ignored.
    connect(eye, &QAction::triggered, this, [this, eye] {
        if (m_busy)
            return;
        const bool show = m_password->echoMode() == QLineEdit::Password;
        m_password->setEchoMode(show ? QLineEdit::Normal : QLineEdit::Password);
        eye->setToolTip(show ? QStringLiteral("Sakrij lozinku") : QStringLiteral("Prikaži lozinku"));
    });
    m_folder = add(QStringLiteral("Folder"), QStringLiteral("folder"), QStringLiteral("INBOX"));
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("Dozvoljeni registrovani uređaji")));
    m_devices = new QVBoxLayout;
    layout->addLayout(m_devices);
    auto* note = new QLabel(QStringLiteral("Na svakom odabranom uređaju posebno unesite lokalne parametre naloga i lozinku."));
    note->setWordWrap(true);
    layout->addWidget(note);
    // A taller panel leaves its room under the lines, not between them.
    layout->addStretch(1);
    setMinimumWidth(620);
    // Comes last because the coroutine runs at once up to its first wait and later fills the
    // widgets built above. Letting go of the task handle does not stop it.
    auto running = load();
}

// Defined where EmailReadingStoreWorker is a complete type, as the unique_ptr needs to delete it.
EmailReadingSettingsForm::~EmailReadingSettingsForm() = default;

int EmailReadingSettingsForm::heightForWidth(int width) const
{
    // The devices' list is filled after the dialog opened: the panel keeps its height for them
    // from the start, and more of them scroll.
    return std::max(QWidget::heightForWidth(width), m_panelHeight);
}

// Keeps the same minimum as heightForWidth(), so both ways a layout can ask for the height agree.
// A panel height of 0 leaves the layout's own size.
QSize EmailReadingSettingsForm::sizeHint() const
{
    const QSize laidOut = QWidget::sizeHint();
    return {laidOut.width(), std::max(laidOut.height(), m_panelHeight)};
}

// Returns null when no line edit carries the name.
QLineEdit* EmailReadingSettingsForm::field(const QString& name) const { return findChild<QLineEdit*>(name); }

// The buttons come from outside and arrive after construction; until then refresh() skips them.
// All three must be given together, because refresh() checks m_test alone before using the others.
void EmailReadingSettingsForm::setActions(QPushButton* test, QPushButton* close, QPushButton* save)
{
    m_test = test;
    m_close = close;
    m_save = save;
    connect(m_test, &QPushButton::clicked, this, [this] { auto running = this->test(); });
    connect(m_save, &QPushButton::clicked, this, [this] { auto running = this->save(); });
    refresh();
}

// Asks the server first and the local store second, and fills the form once both have answered. If
// either fails, m_enabled and the device list stay as they were and the error is shown.
QCoro::Task<void> EmailReadingSettingsForm::load()
{
    QPointer<EmailReadingSettingsForm> guard(this);
    const EmailReadingAccess access(m_session.masterServerUrl, m_session.token);
    QFuture<QJsonObject> asking = access.call(QStringLiteral("access"), {{"device_id", m_session.deviceId}});
    try {
        QCoro::Task<QJsonObject> waiting = awaitedPlain(asking);
        const QJsonObject reply = co_await std::move(waiting);
        if (!guard)
            co_return;
        QCoro::Task<QJsonObject> reading = awaitedPlain(m_store->run([](EmailReadingStore& store) { return store.config(); }));
        const QJsonObject config = co_await std::move(reading);
        if (!guard)
            co_return;
        m_host->setText(config.value(QStringLiteral("host")).toString());
        m_user->setText(config.value(QStringLiteral("username")).toString());
        if (config.contains(QStringLiteral("folder")))
            m_folder->setText(config.value(QStringLiteral("folder")).toString());
        if (config.contains(QStringLiteral("port")))
            m_port->setText(QString::number(config.value(QStringLiteral("port")).toInt()));
        // Only a stored false clears the box. A config without the key, as before the first save,
        // leaves it ticked.
        m_bank->setChecked(config.value(QStringLiteral("bank")) != QJsonValue(false));
        m_fiscal->setChecked(config.value(QStringLiteral("fiscal")) != QJsonValue(false));
        // Strict comparison: a missing value, 1 or "true" does not count as permission.
        m_enabled = reply.value(QStringLiteral("enabled")) == QJsonValue(true);
        // An allowed id that has no entry in "devices" gets no checkbox but stays in m_allowed, so
        // save() sends it back unchanged.
        for (const QJsonValue& id : reply.value(QStringLiteral("device_ids")).toArray())
            m_allowed.insert(id.toString());
        for (const QJsonValue& v : reply.value(QStringLiteral("devices")).toArray()) {
            const QJsonObject d = v.toObject();
            const QString id = d.value(QStringLiteral("device_id")).toString();
            auto* box = new QCheckBox(d.value(QStringLiteral("device_name")).toString() + u'\n' + d.value(QStringLiteral("device_platform")).toString());
            // Ticked before the signal is connected, so the initial state does not pass through
            // the handler.
            box->setChecked(m_allowed.contains(id));
            connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                if (on)
                    m_allowed.insert(id);
                else
                    m_allowed.remove(id);
            });
            m_devices->addWidget(box);
            m_deviceBoxes.append(box);
        }
    } catch (const std::exception& e) {
        // The failure can arrive after the form was closed, so the guard is needed here too.
        if (!guard)
            co_return;
        m_error->setText(emailErrorText(e));
    }
    m_busy = false;
    refresh();
}

// The part of the form that is stored as config. The password is left out, since it goes to the
// credential store; the folder is kept exactly as typed, while host and user are trimmed.
QJsonObject EmailReadingSettingsForm::typedConfig(int port) const
{
    return {{"host", m_host->text().trimmed()}, {"username", m_user->text().trimmed()}, {"port", port}, {"folder", m_folder->text()},
            {"bank", m_bank->isChecked()}, {"fiscal", m_fiscal->isChecked()}, {"tls", true}};
}

// Each step runs only if the one before it succeeded. A server refusal therefore leaves the local
// config unwritten, though a newly typed password is already in the credential store by then.
QCoro::Task<void> EmailReadingSettingsForm::save()
{
    if (m_busy || !m_enabled)
        co_return;
    const int port = portOf(m_port->text());
    // Checked before m_busy is set, so these early returns have no state to undo. Unreadable port
    // text arrives as 0 and fails the lower bound.
    if (m_host->text().trimmed().isEmpty() || m_user->text().trimmed().isEmpty() || port < 1 || port > 65535 || m_folder->text().isEmpty()) {
        m_error->setText(QStringLiteral("Unesite host, korisnika, ispravan port i folder."));
        refresh();
        bringStatusLineIntoView(m_error);
        co_return;
    }
    if (!m_bank->isChecked() && !m_fiscal->isChecked()) {
        m_error->setText(QStringLiteral("Izaberite izvode ili fiskalne račune."));
        refresh();
        bringStatusLineIntoView(m_error);
        co_return;
    }
    QPointer<EmailReadingSettingsForm> guard(this);
    // Set before the first wait, so a second click during it returns at the top.
    m_busy = true;
    m_error->clear();
    refresh();
    const QJsonObject config = typedConfig(port);
    const QString key = emailReadingSecretKey(identityOf(m_session), config);
    QString failure;
    try {
        const QString typed = m_password->text();
        setKeyringWait(true);
        // Key and password are captured by value because the lambda runs on another thread and may
        // outlive the form. An empty field reads the stored password, a filled one replaces it;
        // both return the password now in force.
        QCoro::Task<std::optional<QString>> keeping = awaitedPlain(onKeyringThread([key, typed]() -> std::optional<QString> {
            if (typed.isEmpty())
                return ZuvCredentialStore::system().read(key);
            ZuvCredentialStore::system().writeVerified(key, typed);
            return typed;
        }));
        const std::optional<QString> stored = co_await std::move(keeping);
        if (!guard)
            co_return;
        setKeyringWait(false);
        // Reached with an empty field and no stored password, for example on a first save. Nothing
        // has been sent to the server or written to the config yet.
        if (!stored || stored->isEmpty())
            throw AppError(QStringLiteral("Unesite lozinku email naloga."));
        QStringList allowed(m_allowed.begin(), m_allowed.end());
        // The set has no fixed order; sorting makes the same selection give the same request.
        allowed.sort();
        const EmailReadingAccess access(m_session.masterServerUrl, m_session.token);
        QFuture<QJsonObject> saving = access.call(QStringLiteral("devices"), {{"device_ids", QJsonArray::fromStringList(allowed)}});
        QCoro::Task<QJsonObject> waiting = awaitedPlain(saving);
        co_await std::move(waiting);
        if (!guard)
            co_return;
        QCoro::Task<void> storing = awaitedPlain(m_store->run([config](EmailReadingStore& store) { store.saveConfig(config); }));
        co_await std::move(storing);
        if (!guard)
            co_return;
    } catch (const std::exception& e) {
        failure = emailErrorText(e);
    }
    if (!guard)
        co_return;
    // An exception from the keyring call skips the reset inside the try, so the wait line is
    // cleared here as well.
    setKeyringWait(false);
    m_busy = false;
    if (failure.isEmpty()) {
        // Nothing touches the form after this signal, so a receiver may close it.
        emit saved();
        co_return;
    }
    m_error->setText(failure);
    refresh();
    bringStatusLineIntoView(m_error);
}

// Tries the typed values without storing any of them. Permission and registration are asked from
// the server again rather than taken from load().
QCoro::Task<void> EmailReadingSettingsForm::test()
{
    if (m_busy || !m_enabled)
        co_return;
    QPointer<EmailReadingSettingsForm> guard(this);
    m_busy = true;
    m_error->clear();
    m_success->clear();
    refresh();
    QString error;
    QString success;
    try {
        const EmailReadingAccess access(m_session.masterServerUrl, m_session.token);
        QFuture<QJsonObject> asking = access.call(QStringLiteral("access"), {{"device_id", m_session.deviceId}});
        QCoro::Task<QJsonObject> waiting = awaitedPlain(asking);
        const QJsonObject reply = co_await std::move(waiting);
        if (!guard)
            co_return;
        if (reply.value(QStringLiteral("enabled")) != QJsonValue(true))
            throw ImapTestFailure(QStringLiteral("Supervizor nije odobrio email očitavanje."));
        bool listed = false;
        for (const QJsonValue& d : reply.value(QStringLiteral("devices")).toArray())
            listed = listed || d.toObject().value(QStringLiteral("device_id")).toString() == m_session.deviceId;
        // The device must be registered on the server and ticked in the form. The tick counts as
        // it stands now, even if not saved yet.
        if (!listed || !m_allowed.contains(m_session.deviceId))
            throw ImapTestFailure(QStringLiteral("Izaberite ovaj uređaj u dozvoljenim uređajima za TEST."));
        QString password = m_password->text();
        if (password.isEmpty()) {
            // save() builds its key with the real port and this one passes 0, so both reach the
            // same entry only as long as the key does not depend on the port.
            const QString key = emailReadingSecretKey(identityOf(m_session), typedConfig(0));
            setKeyringWait(true);
            QCoro::Task<std::optional<QString>> reading =
                awaitedPlain(onKeyringThread([key] { return ZuvCredentialStore::system().read(key); }));
            // No stored entry becomes an empty password, and the test still runs with it.
            password = (co_await std::move(reading)).value_or(QString());
            if (!guard)
                co_return;
            setKeyringWait(false);
        }
        QFuture<QString> testing = testImapParameters(m_folder->text(), m_host->text(), password, portOf(m_port->text()), m_user->text());
        QCoro::Task<QString> tested = awaitedPlain(testing);
        success = co_await std::move(tested);
    } catch (const ImapTestFailure& e) {
        error = e.message();
    } catch (const std::exception&) {
        error = QStringLiteral("TEST nije uspeo. Proverite dozvole i lokalni pristup sačuvanoj lozinci.");
    }
    if (!guard)
        co_return;
    setKeyringWait(false);
    m_busy = false;
    m_error->setText(error);
    m_success->setText(success);
    // Shows the line that has text before it is scrolled to.
    refresh();
    bringStatusLineIntoView(m_error);
    bringStatusLineIntoView(m_success);
}

void EmailReadingSettingsForm::setKeyringWait(bool waiting)
{
    m_keyringWait = waiting;
    refresh();
}

// Derives the whole visible state from the flags and texts, so it can be called repeatedly and
// must follow every change to them.
void EmailReadingSettingsForm::refresh()
{
    m_progress->setRunning(m_busy);
    m_keyringLine->setVisible(m_keyringWait);
    m_error->setVisible(!m_error->text().isEmpty());
    m_success->setVisible(!m_success->text().isEmpty());
    // Hidden during a job, because while loading the permission is not known yet.
    m_notAllowed->setVisible(!m_enabled && !m_busy);
    const bool usable = m_enabled && !m_busy;
    for (QWidget* w : std::initializer_list<QWidget*>{m_bank, m_fiscal, m_host, m_port, m_user, m_password, m_folder})
        w->setEnabled(usable);
    for (QCheckBox* box : m_deviceBoxes)
        box->setEnabled(usable);
    if (m_test) {
        m_test->setEnabled(usable);
        m_save->setEnabled(usable);
        // While the keyring asks, "Zatvori" stays the way out: its answer is then dropped.
        m_close->setEnabled(!m_busy || m_keyringWait);
    }
}

QCoro::Task<void> showEmailReadingSettings(QWidget* context, ZuvDesktopSession session)
{
    // The settings stand in 65 % of the window's height, whatever the devices' list adds later.
    const int height = context && context->window() ? context->window()->height() * 65 / 100 : 0;
    QCoro::Task<void> showing = showMailSettingsForm<EmailReadingSettingsForm>(
        context, QStringLiteral("Prijem — IMAP · sve dostupne firme"), QStringLiteral("TEST"),
        [session, height] {
            auto* form = new EmailReadingSettingsForm(session, emailReadingBaseDir());
            // Set before the form is handed over, so its first size request already counts it: a
            // 1000 pixel window gives 650. Without a context the height is 0 and the layout
            // decides.
            form->setPanelHeight(height);
            return form;
        },
        {}, emailReadingHelpTopic());
    co_await std::move(showing);
}

} // namespace zuv::mail
