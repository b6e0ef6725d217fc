/*
 * Offers the two e-mail settings, sending and receiving, as buttons that open their own dialogs.
 * The group is built with the receiving entry hidden and at once asks the server whether the
 * intake is enabled; only a clear yes reveals the entry. The session given at construction decides
 * which sending dialog opens and is handed on to the dialogs. A static initialiser adds the group
 * to the program's settings actions.
 */
#include "mail/dialogs/email_settings_group.h"

#include "app/desktop/zuv_module_settings.h"
#include "app/desktop/zuv_native_preview.h"
#include "mail/dialogs/email_reading_settings.h"
#include "mail/dialogs/mail_form_parts.h"
#include "mail/dialogs/operator_smtp_settings.h"
#include "mail/dialogs/supervisor_email_settings.h"
#include "mail/email_reading_access.h"
#include "ui/widgets/zuv_icon.h"

#include <QJsonObject>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace zuv::mail {
namespace {

// Title and subtitle become two lines of one button. The button has no parent yet; adding it to
// the group's layout gives it one.
QPushButton* entry(ZuvIcon icon, const QString& title, const QString& subtitle)
{
    auto* button = new QPushButton(zuvIcon(icon), title + u'\n' + subtitle);
    button->setToolTip(subtitle);
    button->setStyleSheet(QStringLiteral("text-align: left; padding: 6px 10px;"));
    return button;
}

} // namespace

EmailSettingsGroup::EmailSettingsGroup(ZuvDesktopSession session)
    : m_session(std::move(session))
{
    auto* layout = new QVBoxLayout(this);
    // Operator 00 is the supervisor. The comparison is made on text after trimming, so " 00 "
    // matches and "0" does not.
    const bool supervisor = m_session.operId.trimmed() == u"00";
    m_sending = entry(ZuvIcon::Send, QStringLiteral("Slanje — SMTP"),
                      supervisor ? QStringLiteral("SMTP nalog korisnika i posebna podešavanja operatera") : QStringLiteral("Slanje izveštaja i dokumenata"));
    m_sending->setObjectName(QStringLiteral("emailSendingEntry"));
    m_receiving = entry(ZuvIcon::MarkUnread, QStringLiteral("Prijem — očitavanje (IMAP)"),
                        QStringLiteral("Izvodi i fiskalni računi · nalog i dozvoljeni uređaji"));
    m_receiving->setObjectName(QStringLiteral("emailReceivingEntry"));
    layout->addWidget(m_sending);
    layout->addWidget(m_receiving);
    // Hidden before the question is sent, so the entry does not flash up for an operator without
    // the intake.
    m_receiving->hide();
    // The dialog task starts at once and continues after the local handle is gone, so the click
    // handler returns without waiting for the dialog.
    connect(m_sending, &QPushButton::clicked, this, [this, supervisor] {
        if (supervisor) {
            auto running = showSupervisorEmailSettingsDialog(this, m_session.masterServerUrl, m_session.token, m_session.userId);
        } else {
            auto running = showOperatorSmtpSettings(this, m_session);
        }
    });
    connect(m_receiving, &QPushButton::clicked, this, [this] { auto running = showEmailReadingSettings(this, m_session); });
    setMinimumWidth(420);
    // Comes last because the coroutine begins running inside the constructor and later works on
    // the button made above.
    auto asking = askAccess();
}

// Return and Enter go to the focused button first; other keys, or Enter with no usable button in
// focus, take the normal path.
void EmailSettingsGroup::keyPressEvent(QKeyEvent* event)
{
    if (!pressFocusedButton(this, event))
        QWidget::keyPressEvent(event);
}

QCoro::Task<void> EmailSettingsGroup::askAccess()
{
    // The group can be closed while the answer is under way, so members are touched after the wait
    // only if this pointer still holds.
    QPointer<EmailSettingsGroup> guard(this);
    const EmailReadingAccess access(m_session.masterServerUrl, m_session.token);
    QFuture<QJsonObject> asking = access.call(QStringLiteral("access"), {});
    bool enabled = false;
    try {
        QCoro::Task<QJsonObject> waiting = awaitedPlain(asking);
        const QJsonObject reply = co_await std::move(waiting);
        // Only the JSON value true counts; a missing field, the number 1 or the text "true" keeps
        // the entry hidden.
        enabled = reply.value(QStringLiteral("enabled")) == QJsonValue(true);
    } catch (...) {
        // No answer: the entry stays away.
    }
    if (!guard)
        co_return;
    // Cleared after a failure as well, so isAsking() does not stay true when the server gives no
    // answer.
    m_asking = false;
    m_receiving->setVisible(enabled);
}

QCoro::Task<void> showEmailSettingsGroup(QWidget* context, ZuvDesktopSession session)
{
    // The content function holds its own copy of the session, since the group is made only when
    // the dialog is built.
    QCoro::Task<void> showing = showMailCloseDialog(context, QStringLiteral("EMail"), [session] { return new EmailSettingsGroup(session); });
    co_await std::move(showing);
}

namespace {

// The module menu's "Osnovni podaci" opens the group with the desktop's session (the login's
// settings entry "EMail" is handed to the login by the program).
[[maybe_unused]] const bool kRegistered = [] {
    // Runs while the program's statics are initialised; the constant exists only to trigger this
    // call.
    addZuvSettingsDialogAction({QStringLiteral("global"), QStringLiteral("EMail"), [](QWidget* context, const ZuvDesktopSession& session) {
                                    auto running = showEmailSettingsGroup(context, session);
                                }});
    return true;
}();

} // namespace

} // namespace zuv::mail
