#pragma once

#include "mail/business_email_service.h"
#include "ui/desktop/zuv_desktop_session.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace zuv::mail {

// The operator's effective SMTP account, from the central server.
QFuture<BusinessEmailConfig> loadEffectiveEmailConfig(const ZuvDesktopSession& session);

// "Slanje email-a": the viewer's PDF goes out through the operator's account. True only when sent.
QCoro::Task<bool> showBusinessEmailDialog(QWidget* context, QString fileName, QByteArray pdf, ZuvDesktopSession session, QString subject,
                                          QString recipient);
// Makes the viewer's "Pošalji email" open that dialog. Done when the program's library loads; a
// caller that must be sure of it (another hook of the viewer's e-mail may be loaded too) calls it.
void installViewerEmail();

// The dialog's form: what it shows and does between loading and sending.
class BusinessEmailForm : public QWidget
{
    Q_OBJECT
public:
    BusinessEmailForm(QString fileName, QByteArray pdf, ZuvDesktopSession session, const QString& subject, const QString& recipient);
    ~BusinessEmailForm() override;

    QPushButton* sendButton() const { return m_send; }
    QLabel* errorLabel() const { return m_error; }
    QLineEdit* senderField() const { return m_sender; }
    QLineEdit* recipientField() const { return m_recipient; }
    bool isLoading() const { return m_loading; }
    bool isSending() const { return m_sending; }
    // Stops a send in progress ("Odustani").
    void stop();

    void setSendButton(QPushButton* button);

signals:
    void sent();

private:
    QCoro::Task<void> load();
    QCoro::Task<void> send();
    // The failure of a send as the dialog says it.
    QString sendFailureText(const std::exception& error) const;
    void refresh();

    QString m_fileName;
    QByteArray m_pdf;
    ZuvDesktopSession m_session;
    std::optional<BusinessEmailConfig> m_config;
    bool m_loading = true;
    bool m_sending = false;
    SmtpAbort m_abort;
    QProgressBar* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLineEdit* m_sender = nullptr;
    QLineEdit* m_recipient = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace zuv::mail
