#pragma once

#include "mail/business_email_service.h"
#include "ui/desktop/zuv_desktop_session.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace zuv {
class ZuvBusyIndicator;
}

namespace zuv::mail {

// The operator's effective SMTP account, from the central server.
QFuture<BusinessEmailConfig> loadEffectiveEmailConfig(const ZuvDesktopSession& session);

// "Slanje email-a": the viewer's PDF goes out through the operator's account. True only when sent.
QCoro::Task<bool> showBusinessEmailDialog(QWidget* context, QString fileName, QByteArray pdf, ZuvDesktopSession session, QString subject,
                                          QString recipient);
// The viewer's "Pošalji email" (ZuvPdfServices::email): opens that dialog over the viewer's page.
ZuvPdfDialog::EmailHandler viewerEmailHandler();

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
    ZuvBusyIndicator* m_progress = nullptr;
    QLabel* m_error = nullptr;
    QLineEdit* m_sender = nullptr;
    QLineEdit* m_recipient = nullptr;
    QLineEdit* m_subject = nullptr;
    QPlainTextEdit* m_body = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_send = nullptr;
};

} // namespace zuv::mail
