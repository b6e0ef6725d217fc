/*
 * Lets an operator edit, test and save an SMTP account, or fall back to the user's default
 * account. The form loads its values from the server as soon as it is built, and loading, saving
 * and testing are coroutines that share m_busy, so a save or a TEST does not start while another
 * call runs. Each of them puts its outcome in the status lines and calls refresh(), which derives
 * from the state what is visible and enabled. A successful save emits saved() instead, and the
 * surrounding dialog closes on it.
 */
#include "mail/dialogs/operator_smtp_settings.h"

#include "mail/business_email_service.h"
#include "mail/dialogs/business_email_dialog.h"
#include "mail/dialogs/mail_form_parts.h"
#include "mail/email_error_text.h"
#include "mail/email_reading_access.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QUnhandledException>
#include <QVBoxLayout>

namespace zuv::mail {
namespace {

// Lets a field arrive as a number or as text: 465 and "465" both give "465". A missing value, null
// or a truth value gives an empty string.
QString textOf(const QJsonValue& v)
{
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toString();
}

} // namespace

// Builds the fields, connects them to changed() and starts loading. The buttons arrive later
// through setActions(), so refresh() has to work without them.
OperatorSmtpForm::OperatorSmtpForm(ZuvDesktopSession session)
    : m_session(std::move(session))
{
    auto* layout = new QVBoxLayout(this);
    m_progress = mailBusyBar();
    layout->addWidget(m_progress);
    m_error = mailStatusLine(true);
    layout->addWidget(m_error);
    m_success = mailStatusLine(false);
    layout->addWidget(m_success);
    m_disabledLine = new QLabel(QStringLiteral("Supervizor je onemogućio slanje email-a."));
    layout->addWidget(m_disabledLine);
    m_own = new QCheckBox(QStringLiteral("Sopstveni SMTP nalog"));
    layout->addWidget(m_own);
    auto* ownNote = new QLabel(QStringLiteral("Ako nije uključeno, koristi se podrazumevani nalog korisnika."));
    ownNote->setWordWrap(true);
    layout->addWidget(ownNote);
    auto* form = new QFormLayout;
    auto add = [&](const QString& label, const QString& name, const QString& initial) {
        auto* edit = new QLineEdit(initial);
        // field() finds the inputs by this name.
        edit->setObjectName(name);
        form->addRow(label, edit);
        // textEdited fires only for the user's typing, so the texts set by load() do not count as
        // edits.
        connect(edit, &QLineEdit::textEdited, this, [this] { changed(); });
        return edit;
    };
    m_email = add(QStringLiteral("Email pošiljaoca"), QStringLiteral("email"), {});
    m_host = add(QStringLiteral("SMTP host"), QStringLiteral("host"), {});
    m_user = add(QStringLiteral("Korisničko ime"), QStringLiteral("username"), {});
    m_password = add(QStringLiteral("Lozinka (prazno zadržava postojeću)"), QStringLiteral("password"), {});
    m_password->setEchoMode(QLineEdit::Password);
    m_port = add(QStringLiteral("Port"), QStringLiteral("port"), QStringLiteral("465"));
    m_body = new QPlainTextEdit;
    // Tab moves on to the next input instead of being written into the message.
    m_body->setTabChangesFocus(true);
    const int line = m_body->fontMetrics().lineSpacing();
    // Between three and six lines high, plus 12 pixels: with a line spacing of 16 that is 60 to
    // 108 pixels.
    m_body->setMinimumHeight(3 * line + 12);
    m_body->setMaximumHeight(6 * line + 12);
    // Unlike textEdited, textChanged also fires when load() fills in the text, so changes made
    // while busy are passed over.
    connect(m_body, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_busy)
            changed();
    });
    form->addRow(QStringLiteral("Podrazumevani tekst poruke"), m_body);
    layout->addLayout(form);
    m_tls = new QCheckBox(QStringLiteral("TLS / SSL"));
    m_tls->setChecked(true);
    layout->addWidget(m_tls);
    // Connected after the TLS box has got its preset tick, so that tick does not set off changed()
    // during construction.
    for (QCheckBox* box : {m_own, m_tls})
        connect(box, &QCheckBox::toggled, this, [this] { changed(); });
    setMinimumWidth(560);
    auto running = load();
}

QLineEdit* OperatorSmtpForm::field(const QString& name) const { return findChild<QLineEdit*>(name); }

// Loading may already be under way at this point; the closing refresh() brings the new buttons to
// the current state.
void OperatorSmtpForm::setActions(QPushButton* test, QPushButton* close, QPushButton* save)
{
    m_test = test;
    m_close = close;
    m_save = save;
    connect(m_test, &QPushButton::clicked, this, [this] { auto running = this->test(); });
    connect(m_save, &QPushButton::clicked, this, [this] { auto running = this->save(); });
    refresh();
}

// A passed TEST speaks for the values it was run with, so an edit removes the message. An error
// stays until the next save or TEST.
void OperatorSmtpForm::changed()
{
    m_success->clear();
    refresh();
}

// Fills the form from the server's reply. After a failure the inputs keep their initial values and
// the error line tells why.
QCoro::Task<void> OperatorSmtpForm::load()
{
    QPointer<OperatorSmtpForm> guard(this);
    const EmailReadingAccess access(m_session.masterServerUrl, m_session.token);
    QFuture<QJsonObject> asking = access.call(QStringLiteral("smtp/read"), {});
    try {
        QCoro::Task<QJsonObject> waiting = awaitedPlain(asking);
        const QJsonObject reply = co_await std::move(waiting);
        if (!guard)
            co_return;
        m_email->setText(textOf(reply.value("email")));
        m_host->setText(textOf(reply.value("email_host")));
        m_user->setText(textOf(reply.value("email_user")));
        // Port 465 stands in only when the reply has no port at all.
        m_port->setText(reply.contains("email_port") ? textOf(reply.value("email_port")) : QStringLiteral("465"));
        m_body->setPlainText(textOf(reply.value("email_text")));
        // Only the JSON truth values count: a text "true" leaves the own account off.
        m_own->setChecked(reply.value("own") == QJsonValue(true));
        // The reverse of the own-account rule: TLS stays on unless the reply says exactly false.
        m_tls->setChecked(reply.value("tls") != QJsonValue(false));
        m_disabled = reply.value("disabled") == QJsonValue(true);
    } catch (const std::exception& e) {
        if (!guard)
            co_return;
        m_error->setText(emailErrorText(e));
    }
    m_busy = false;
    // Taken after the fields are filled, so the loaded values themselves are the starting point
    // for finding changes.
    m_baseline = values();
    refresh();
}

// Gives the inputs in a fixed order, with the boxes as "0" or "1", so two lists can be compared
// entry by entry. The password is included, so typing one makes a difference.
QStringList OperatorSmtpForm::values() const
{
    QStringList all;
    for (const QLineEdit* edit : {m_email, m_host, m_user, m_password, m_port})
        all.append(edit->text());
    all << m_body->toPlainText() << QString::number(m_own->isChecked()) << QString::number(m_tls->isChecked());
    return all;
}

// Checks the port before anything is sent, then keeps the form locked until the server answers.
QCoro::Task<void> OperatorSmtpForm::save()
{
    if (m_busy || m_disabled)
        co_return;
    bool ok = false;
    const int port = m_port->text().trimmed().toInt(&ok);
    // Empty text and "abc" fail the conversion, while 0 and 65536 fail the range; 1 and 65535 are
    // still accepted.
    if (!ok || port < 1 || port > 65535) {
        m_error->setText(QStringLiteral("Neispravan SMTP port."));
        // The error line is shown only by refresh(), which therefore must run before the line is
        // scrolled into view.
        refresh();
        bringStatusLineIntoView(m_error);
        co_return;
    }
    QPointer<OperatorSmtpForm> guard(this);
    m_busy = true;
    m_error->clear();
    refresh();
    // The password goes out exactly as typed, without trimming, because spaces may belong to it.
    // An empty one is sent too.
    const QJsonObject body{{"email", m_email->text().trimmed()}, {"host", m_host->text().trimmed()},
                           {"username", m_user->text().trimmed()}, {"password", m_password->text()},
                           {"port", port},                         {"tls", m_tls->isChecked()},
                           {"body", m_body->toPlainText()},        {"own", m_own->isChecked()}};
    const EmailReadingAccess access(m_session.masterServerUrl, m_session.token);
    QFuture<QJsonObject> saving = access.call(QStringLiteral("smtp/save"), body);
    QString failure;
    try {
        QCoro::Task<QJsonObject> waiting = awaitedPlain(saving);
        co_await std::move(waiting);
    } catch (const std::exception& e) {
        failure = emailErrorText(e);
    }
    // The form may have been destroyed during the wait; from here on its members are used only if
    // it still exists.
    if (!guard)
        co_return;
    m_busy = false;
    if (failure.isEmpty()) {
        // Ends here because the surrounding dialog finishes on this signal, and the form has
        // nothing more to show.
        emit saved();
        co_return;
    }
    m_error->setText(failure);
    refresh();
    bringStatusLineIntoView(m_error);
}

// Tests the typed account when the own account is on, otherwise the account that is in effect for
// this operator. It stores nothing.
QCoro::Task<void> OperatorSmtpForm::test()
{
    if (m_busy || m_disabled)
        co_return;
    QPointer<OperatorSmtpForm> guard(this);
    m_busy = true;
    m_error->clear();
    m_success->clear();
    refresh();
    QString host = m_host->text();
    // With no user name typed, the sender's address serves as the login.
    QString username = m_user->text().isEmpty() ? m_email->text() : m_user->text();
    QString password = m_password->text();
    bool ok = false;
    int port = m_port->text().trimmed().toInt(&ok);
    // An unreadable port becomes 0 and is passed on to the test, where save() would have stopped
    // with a message.
    if (!ok)
        port = 0;
    bool tls = m_tls->isChecked();
    const bool own = m_own->isChecked();
    QString error;
    QString success;
    try {
        // The effective settings are fetched when the own account is off or its password is blank.
        // With the own account on and a password typed, the test runs without asking for them.
        if (!own || password.isEmpty()) {
            QFuture<BusinessEmailConfig> loading = loadEffectiveEmailConfig(m_session);
            QCoro::Task<BusinessEmailConfig> waiting = awaitedPlain(loading);
            const BusinessEmailConfig effective = co_await std::move(waiting);
            if (!guard)
                co_return;
            // The block may have been set since the form was loaded. Thrown as SmtpTestFailure,
            // its text reaches the operator unchanged; other exceptions get the general message
            // below.
            if (effective.disabled)
                throw SmtpTestFailure(QStringLiteral("Supervizor je onemogućio slanje email-a."));
            if (own) {
                // The stored password is used only for the very account it belongs to.
                if (effective.source == u"oper" && host == effective.host && username == effective.username)
                    password = effective.password;
            } else {
                // With the own account off, all five values come from the effective account and
                // whatever stands in the fields is ignored.
                host = effective.host;
                tls = effective.tls;
                port = effective.port;
                password = effective.password;
                username = effective.username;
            }
        }
        QFuture<QString> testing = testSmtpParameters(host, password, port, tls, username);
        QCoro::Task<QString> tested = awaitedPlain(testing);
        success = co_await std::move(tested);
    } catch (const SmtpTestFailure& e) {
        error = e.message();
    } catch (const std::exception&) {
        error = QStringLiteral("TEST SMTP nije uspeo. Nije moguće učitati podešavanja naloga.");
    }
    if (!guard)
        co_return;
    m_busy = false;
    m_error->setText(error);
    m_success->setText(success);
    refresh();
    // An empty line returns at once from this helper, so only the line that got a text is scrolled
    // to.
    bringStatusLineIntoView(m_error);
    bringStatusLineIntoView(m_success);
}

// The one place where busy, disabled and own-account state turn into what is shown and enabled;
// call it after changing any of them or a status text.
void OperatorSmtpForm::refresh()
{
    m_progress->setRunning(m_busy);
    m_error->setVisible(!m_error->text().isEmpty());
    m_success->setVisible(!m_success->text().isEmpty());
    m_disabledLine->setVisible(m_disabled);
    const bool usable = !m_busy && !m_disabled;
    m_own->setEnabled(usable);
    // With the own account off the fields are locked, but TEST and Sačuvaj stay usable, so the
    // choice itself can be tested and saved.
    const bool editable = usable && m_own->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{m_email, m_host, m_user, m_password, m_port, m_body, m_tls})
        w->setEnabled(editable);
    // The buttons are null until setActions() has run, and m_test stands for all three.
    if (m_test) {
        m_test->setEnabled(usable);
        m_save->setEnabled(usable);
        // Zatvori depends only on the running call, so a form disabled by the supervisor can still
        // be left.
        m_close->setEnabled(!m_busy);
    }
}

QCoro::Task<void> showOperatorSmtpSettings(QWidget* context, ZuvDesktopSession session)
{
    // The dialog helper supplies the buttons and links saved() to closing; the session is copied
    // into the function that makes the form.
    QCoro::Task<void> showing = showMailSettingsForm<OperatorSmtpForm>(context, QStringLiteral("Slanje email-a — SMTP"), QStringLiteral("TEST SMTP"),
                                                                       [session] { return new OperatorSmtpForm(session); });
    co_await std::move(showing);
}

} // namespace zuv::mail
