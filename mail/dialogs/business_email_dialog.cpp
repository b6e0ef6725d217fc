/*
 * Lets the user send one PDF by e-mail from a dialog without blocking the window. The form fetches
 * the sender's account as soon as it is built, and send() then passes the fields and that account
 * to BusinessEmailService. Both steps are coroutines that may outlive the form, so they check a
 * guarded pointer after waiting before touching it. Loading state, sending state and account are
 * held in members, and refresh() derives what the widgets show from them. A finished send closes
 * the dialog with true, while a failure stays on screen for another try.
 */
#include "mail/dialogs/business_email_dialog.h"

#include "app/server/api_client.h"
#include "mail/email_error_text.h"
#include "mail/mail_error.h"
#include "platform/zuv_awaited.h"
#include "ui/desktop/zuv_confirm_dialog.h"
#include "ui/desktop/zuv_parent_dialog.h"
#include "ui/desktop/zuv_pdf_dialog.h"
#include "ui/widgets/zuv_busy_indicator.h"
#include "ui/widgets/zuv_icon.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QUnhandledException>
#include <QPushButton>
#include <QVBoxLayout>

namespace zuv::mail {
namespace {

const QString kDefaultBody = QStringLiteral("Poštovani,\n\nu prilogu Vam dostavljamo dokument.\n\nSrdačan pozdrav.");

} // namespace

// If the request fails, the conversion is skipped and the exception travels on in the returned
// future, to be caught by whoever awaits it, such as load().
QFuture<BusinessEmailConfig> loadEffectiveEmailConfig(const ZuvDesktopSession& session)
{
    const server::ApiClient api(session.masterServerUrl);
    return api.emailEffectiveSettings(session.token).then([](const QJsonObject& reply) { return BusinessEmailConfig::fromJson(reply); });
}

BusinessEmailForm::BusinessEmailForm(QString fileName, QByteArray pdf, ZuvDesktopSession session, const QString& subject,
                                     const QString& recipient)
    : m_fileName(std::move(fileName))
    , m_pdf(std::move(pdf))
    , m_session(std::move(session))
{
    auto* layout = new QVBoxLayout(this);
    m_progress = new ZuvBusyIndicator(ZuvBusyIndicator::Shape::Bar, this);
    m_progress->setIndicatorSize(4);
    layout->addWidget(m_progress);
    m_error = new QLabel;
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    m_error->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_error);
    auto* form = new QFormLayout;
    m_sender = new QLineEdit;
    m_sender->setReadOnly(true);
    // Without focus the read-only field is passed over by Tab, as is the attachment field below.
    m_sender->setFocusPolicy(Qt::NoFocus);
    form->addRow(QStringLiteral("Šalje"), m_sender);
    m_recipient = new QLineEdit(recipient);
    m_recipient->setObjectName(QStringLiteral("email-recipient"));
    form->addRow(QStringLiteral("Prima"), m_recipient);
    m_subject = new QLineEdit(subject);
    form->addRow(QStringLiteral("Predmet"), m_subject);
    m_body = new QPlainTextEdit;
    // Tab moves on to the next field instead of putting a tab character into the message.
    m_body->setTabChangesFocus(true);
    // The body is between 6 and 12 lines high, plus 12 pixels: at a line spacing of 16 that is 108
    // to 204 pixels.
    const int line = m_body->fontMetrics().lineSpacing();
    m_body->setMinimumHeight(6 * line + 12);
    m_body->setMaximumHeight(12 * line + 12);
    form->addRow(QStringLiteral("Tekst poruke"), m_body);
    auto* attachment = new QLineEdit(m_fileName);
    attachment->setReadOnly(true);
    attachment->setFocusPolicy(Qt::NoFocus);
    form->addRow(QStringLiteral("Prilog"), attachment);
    layout->addLayout(form);
    m_status = new QLabel;
    m_status->setWordWrap(true);
    m_status->setStyleSheet(QStringLiteral("color: #c62828; font-weight: bold;"));
    layout->addWidget(m_status);
    setMinimumWidth(560);
    // Comes last because load() starts running at once and uses the widgets made above. Dropping
    // the returned task does not cancel it. The send button is not there yet, which refresh()
    // allows for.
    auto running = load();
}

// However the dialog goes away, a send still running is told to stop.
BusinessEmailForm::~BusinessEmailForm() { stop(); }

// Call this once: a second call would connect the click again. The refresh gives the button its
// text and state straight away, whether or not the account has arrived by then.
void BusinessEmailForm::setSendButton(QPushButton* button)
{
    m_send = button;
    connect(m_send, &QPushButton::clicked, this, [this] { auto running = send(); });
    refresh();
}

// Only raises the flag and does not wait; outside a send there is no flag and nothing happens. The
// sending side holds its own share of it, so the flag outlives the form.
void BusinessEmailForm::stop()
{
    // A send under way ends at once and leaves nothing behind (the PDF is never written to disk).
    if (m_abort)
        m_abort->store(true);
}

QCoro::Task<void> BusinessEmailForm::load()
{
    // Becomes null if the form is destroyed during the wait. Until it has been checked, the code
    // after the wait may use local variables only.
    QPointer<BusinessEmailForm> guard(this);
    QFuture<BusinessEmailConfig> loading = loadEffectiveEmailConfig(m_session);
    QString failure;
    std::optional<BusinessEmailConfig> config;
    try {
        QCoro::Task<BusinessEmailConfig> waiting = zuvAwaited(loading);
        config = co_await std::move(waiting);
    } catch (const std::exception& e) {
        failure = emailErrorText(e);
    }
    if (!guard)
        co_return;
    // Cleared after a failure too, so the progress bar stops. The account then stays empty, which
    // keeps sending off; load() runs only once per form.
    m_loading = false;
    if (config) {
        m_config = config;
        // A default text of blanks only counts as none and gives way to the built-in one; any
        // other text is used as it came, untrimmed.
        m_body->setPlainText(config->defaultMessageText.trimmed().isEmpty() ? kDefaultBody : config->defaultMessageText);
    } else {
        m_error->setText(failure);
    }
    refresh();
}

QCoro::Task<void> BusinessEmailForm::send()
{
    // The same conditions that switch the button off, tested again here so that no other call can
    // start a second send or one without a usable account.
    if (!m_config || !m_config->configured || m_config->disabled || m_sending || m_loading)
        co_return;
    QPointer<BusinessEmailForm> guard(this);
    m_sending = true;
    m_error->clear();
    refresh();
    // Each attempt gets a fresh flag, since a raised one is never lowered and would end the next
    // send at once.
    m_abort = std::make_shared<std::atomic_bool>(false);
    QFuture<void> sending =
        BusinessEmailService::sendPdf(m_recipient->text(), m_subject->text(), m_body->toPlainText(), m_fileName, m_pdf, *m_config, m_abort);
    QString failure;
    try {
        QCoro::Task<void> waiting = zuvAwaited(sending);
        co_await std::move(waiting);
    } catch (const QUnhandledException& wrapped) {
        // Qt wraps exceptions from a worker that are not its own kind. The original is thrown
        // again to get at its text, and an empty wrapper gets a general one. This handler must
        // stand before the std::exception one, which would catch the wrapper too.
        try {
            if (wrapped.exception())
                std::rethrow_exception(wrapped.exception());
            failure = QStringLiteral("Slanje nije uspelo.");
        } catch (const std::exception& e) {
            failure = sendFailureText(e);
        }
    } catch (const std::exception& e) {
        failure = sendFailureText(e);
    }
    if (!guard)
        co_return;
    m_sending = false;
    m_abort.reset();
    // An empty text is the only sign of success, so every handler above has to leave one.
    if (failure.isEmpty()) {
        // Must be the last step: the receiver closes the dialog, and the form may go with it.
        emit sent();
        co_return;
    }
    m_error->setText(failure);
    // Has to run before the focus is set, because it switches the send button on again and a
    // disabled button cannot take the focus.
    refresh();
    // The send button had the keys and was off while sending: they come back to it, inside the
    // dialog, so that Esc closes it and Enter tries again.
    if (m_send && m_send->isEnabled())
        m_send->setFocus(Qt::OtherFocusReason);
    else
        m_recipient->setFocus(Qt::OtherFocusReason);
}

QString BusinessEmailForm::sendFailureText(const std::exception& error) const
{
    const QString text = emailErrorText(error);
    // A connection that failed names the mail server it tried and the account sending.
    if (m_config && text == emailErrorText(MailError(MailError::Kind::Connection, QString())))
        return QStringLiteral("Nije moguće povezivanje sa serverom email-a ") + m_config->host + u':' + QString::number(m_config->port)
               + QStringLiteral(" (") + m_config->senderEmail + QStringLiteral("). Proverite internet vezu i adresu servera.");
    return text;
}

// Computes everything from the current state, so it can be called at any time and in any order. It
// has to be called after each change of the loading or sending state, the account or the error
// text.
void BusinessEmailForm::refresh()
{
    m_progress->setRunning(m_loading);
    m_error->setVisible(!m_error->text().isEmpty());
    if (m_loading || !m_config)
        m_sender->clear();
    else if (m_config->disabled)
        m_sender->setText(QStringLiteral("Slanje emaila nije dozvoljeno"));
    else
        m_sender->setText(m_config->senderLabel() + QStringLiteral(" (")
                          + (m_config->source == u"oper" ? QStringLiteral("email operatera") : QStringLiteral("email korisnika")) + u')');
    // Disabled is asked before not configured, so an account that is both shows only the first
    // text. While loading, or without an account, there is no status.
    QString status;
    if (!m_loading && m_config && m_config->disabled)
        status = QStringLiteral("Operater nema pravo slanja emaila.");
    else if (!m_loading && m_config && !m_config->configured)
        status = QStringLiteral("Email slanje nije podešeno. Obratite se supervizoru.");
    m_status->setText(status);
    m_status->setVisible(!status.isEmpty());
    if (m_send) {
        m_send->setText(m_sending ? QStringLiteral("Slanje...") : QStringLiteral("Pošalji"));
        m_send->setEnabled(!m_sending && !m_loading && m_config && !m_config->disabled && m_config->configured);
    }
}

// The parameters are taken by value because the coroutine goes on after its caller has returned,
// when references to the caller's data could be gone.
QCoro::Task<bool> showBusinessEmailDialog(QWidget* context, QString fileName, QByteArray pdf, ZuvDesktopSession session, QString subject,
                                          QString recipient)
{
    ZuvDialogOptions options;
    options.barrierDismissible = false;
    QPointer<ZuvDialogSurface> surface = showZuvDialog(
        context,
        [=](ZuvDialogSurface* surface) -> QWidget* {
            auto* dialog = new ZuvConfirmDialog();
            dialog->setTitle(QStringLiteral("Slanje email-a"));
            auto* form = new BusinessEmailForm(fileName, pdf, session, subject, recipient);
            dialog->setContent(form);
            dialog->setKeyboardActions(true);
            // "Odustani" works while sending too: it stops the send and closes.
            QPushButton* cancel = dialog->addAction(QStringLiteral("Odustani"));
            // The form is the context of the connection, so the handler cannot run once the form
            // is gone. The send is stopped first, then the dialog ends with false.
            QObject::connect(cancel, &QPushButton::clicked, form, [form, surface] {
                form->stop();
                surface->finish(false);
            });
            QPushButton* send = dialog->addAction(QStringLiteral("Pošalji"), ZuvConfirmDialog::ActionStyle::Filled);
            send->setIcon(zuvIcon(ZuvIcon::Send));
            form->setSendButton(send);
            QObject::connect(form, &BusinessEmailForm::sent, surface, [surface] { surface->finish(true); });
            form->recipientField()->setFocus();
            return dialog;
        },
        options);
    // A dialog that ends without a value gives an empty result, which reads as false: true means
    // that the mail was sent.
    const QVariant result = co_await zuvDialogResult(surface);
    co_return result.toBool();
}

// The handler returns at once and drops the outcome, so the viewer does not learn whether the mail
// went out. Its reference arguments are copied into the coroutine, which runs on by itself.
ZuvPdfDialog::EmailHandler viewerEmailHandler()
{
    return [](QWidget* page, const ZuvDesktopSession& session, const QString& fileName, const QByteArray& pdf, const QString& subject,
              const QString& recipient) {
        auto running = showBusinessEmailDialog(page, fileName, pdf, session, subject, recipient);
    };
}

} // namespace zuv::mail
