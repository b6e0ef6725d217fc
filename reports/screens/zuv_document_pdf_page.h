#pragma once

#include "app/session/app_session.h"
#include "reports/screens/zuv_reports_menu.h"

#include <QByteArray>
#include <QString>
#include <QWidget>
#include <functional>

#include <qcoro/qcorotask.h>

namespace zuv {

class ZuvPdfPage;

// Opens a finished document PDF in the shared viewer in document style: file name title + ".pdf",
// the session's archive and e-mail, suggestedEmail offered as the recipient. It does not wait for
// the viewer: a separate window or an inner window returns at once (a dialog returns when closed).
// AppError("PDF dokument je prazan.") for empty bytes, before anything shows.
QCoro::Task<void> showZuvDocumentPdf(QWidget* context, AppSession session, QByteArray pdf, QString title,
                                     QString suggestedEmail = {});

// The file name of a document page: every character but a digit, an ASCII letter, a Serbian
// letter, ".", "_" or "-" becomes "_", and ".pdf" follows.
QString zuvDocumentPdfFileName(const QString& title);

// The page of a document window: the PDF viewer embedded with the compact toolbar, offering the
// recipient that the request's emailRecipient gives for the session (empty text when it has none).
class ZuvDocumentPdf : public QWidget
{
    Q_OBJECT

public:
    ZuvDocumentPdf(QByteArray pdf, QString title, AppSession session, ZuvReportRequest request, QWidget* parent = nullptr);

    ZuvPdfPage* viewer() const { return m_page; }
    QString title() const { return m_title; }
    const ZuvReportRequest& request() const { return m_request; }
    // The address offered when the PDF is sent by e-mail.
    QString emailRecipient() const { return m_recipient; }

private:
    QCoro::Task<void> resolveRecipient();

    QString m_title;
    AppSession m_session;
    ZuvReportRequest m_request;
    QString m_recipient;
    ZuvPdfPage* m_page = nullptr;
};

// The page a child window of kind "document" shows: its PDF, title and e-mail address.
ZuvDocumentPdf* zuvDocumentPdfPage(const AppSession& session, QByteArray pdf, const QString& title, const QString& email,
                                   QWidget* parent = nullptr);

// The same from a window payload: `pdf` (Base64), `title` and `email` (empty when missing).
// AppError("PDF dokument nije ispravno predat prozoru.") when the PDF is not Base64 text.
ZuvDocumentPdf* zuvDocumentPdfPage(const AppSession& session, const QVariantMap& payload, QWidget* parent = nullptr);

} // namespace zuv
