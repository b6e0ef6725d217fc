/*
 * Shows a finished PDF either through the shared viewer dialog or as a page embedded in a document
 * window. The window route starts from a payload map: its Base64 text is decoded, the e-mail
 * address is wrapped in a request, and the page built from these asks that request for the
 * recipient. A saved zoom is applied last, once the page and its viewer exist.
 */
#include "reports/screens/zuv_document_pdf_page.h"

#include "app/desktop/zuv_native_preview.h"
#include "platform/app_error.h"
#include "ui/desktop/pdf_zoom_viewer.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <cmath>

#include <QPointer>
#include <QVBoxLayout>

namespace zuv {

QCoro::Task<void> showZuvDocumentPdf(QWidget* context, AppSession session, QByteArray pdf, QString title,
                                     QString suggestedEmail)
{
    ZuvPdfOpenOptions options;
    options.session = zuvDesktopSession(session);
    options.suggestedEmail = std::move(suggestedEmail);
    options.documentStyle = true;
    // Built before the call below because title is moved there, and the order in which arguments
    // are evaluated is not fixed.
    const QString fileName = title + QStringLiteral(".pdf");
    co_await ZuvPdfDialog::open(std::move(pdf), context, fileName, std::move(title), std::move(options));
}

QString zuvDocumentPdfFileName(const QString& title)
{
    static const QString serbian = QStringLiteral("ČĆŽŠĐčćžšđ");
    QString name = title;
    // Works on UTF-16 units in place, so the length stays the same: "a/b" gives "a_b", while a
    // character stored as a surrogate pair gives two underscores.
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool kept = (u >= u'0' && u <= u'9') || (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || u == u'.'
                          || u == u'_' || u == u'-' || serbian.contains(c);
        if (!kept)
            c = QLatin1Char('_');
    }
    return name + QStringLiteral(".pdf");
}

ZuvDocumentPdf::ZuvDocumentPdf(QByteArray pdf, QString title, AppSession session, ZuvReportRequest request, QWidget* parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_session(std::move(session))
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("zuvDocumentPdf"));
    ZuvPdfPageOptions options;
    options.embedded = true;
    options.compactToolbar = true;
    // Reads the recipient when it is called, so an address that arrives after construction is
    // still offered.
    options.emailRecipient = [this] { return this->emailRecipient(); };
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_page = new ZuvPdfPage(std::move(pdf), zuvDocumentPdfFileName(m_title), zuvDesktopSession(m_session), m_title, options, this);
    layout->addWidget(m_page);
    setFocusProxy(m_page);
    // Started last, when the page is complete. A QCoro task begins running at once and goes on
    // after this local handle is gone.
    auto resolving = resolveRecipient();
}

QCoro::Task<void> ZuvDocumentPdf::resolveRecipient()
{
    if (!m_request.emailRecipient)
        co_return;
    // The page may be deleted while the request is awaited; the guarded pointer then turns null
    // and the member is not written.
    QPointer<ZuvDocumentPdf> self(this);
    const QString recipient = co_await m_request.emailRecipient(m_session);
    if (self)
        m_recipient = recipient;
}

ZuvDocumentPdf* zuvDocumentPdfPage(const AppSession& session, QByteArray pdf, const QString& title, const QString& email,
                                   QWidget* parent)
{
    ZuvReportRequest request;
    request.title = title;
    // This coroutine never suspends, so the recipient is already set when the constructor returns.
    request.emailRecipient = [email](AppSession) -> QCoro::Task<QString> { co_return email; };
    return new ZuvDocumentPdf(std::move(pdf), title, session, std::move(request), parent);
}

ZuvDocumentPdf* zuvDocumentPdfPage(const AppSession& session, const QVariantMap& payload, QWidget* parent)
{
    const AppError malformed(QStringLiteral("PDF dokument nije ispravno predat prozoru."));
    const QVariant encoded = payload.value(QStringLiteral("pdf"));
    // The type must be exactly text. A missing value is refused, and so is the number 7, which
    // toString() would otherwise turn into "7".
    if (encoded.typeId() != QMetaType::QString)
        throw malformed;
    // Without the abort option Qt skips characters outside the Base64 alphabet and would return
    // bytes from damaged text.
    const auto decoded = QByteArray::fromBase64Encoding(encoded.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw malformed;
    ZuvDocumentPdf* page = zuvDocumentPdfPage(session, *decoded, payload.value(QStringLiteral("title")).toString(),
                                              payload.value(QStringLiteral("email")).toString(), parent);
    // The window opens with the zoom the last document window of its kind was closed with.
    const QVariantMap view = payload.value(QStringLiteral("pdf_view")).toMap();
    // A missing or non-numeric zoom reads as 0, which is outside 1 to 5, so the viewer keeps its
    // own scale.
    const double zoom = view.value(QStringLiteral("zoom")).toDouble();
    if (std::isfinite(zoom) && zoom >= 1 && zoom <= 5)
        page->viewer()->viewer()->setScale(zoom);
    if (view.value(QStringLiteral("fitWholePage")).toBool())
        page->viewer()->viewer()->toggleFit();
    return page;
}

} // namespace zuv
