#include "ui/desktop/pdf_render_worker.h"

#include <QBuffer>
#include <QPdfDocument>

namespace zuv {

ZuvPdfRenderWorker::ZuvPdfRenderWorker(QByteArray pdf)
    : m_pdf(std::move(pdf))
{}

ZuvPdfRenderWorker::~ZuvPdfRenderWorker() = default;

QImage ZuvPdfRenderWorker::renderPage(int page, int dpi)
{
    const QSizeF points = m_document->pagePointSize(page);
    const QSize pixels = (points * (dpi / 72.0)).toSize();
    if (pixels.isEmpty())
        return {};
    QPdfDocumentRenderOptions options;
    options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
    return m_document->render(page, pixels, options);
}

void ZuvPdfRenderWorker::load(int generation, int dpi)
{
    m_buffer = std::make_unique<QBuffer>(&m_pdf);
    m_buffer->open(QIODevice::ReadOnly);
    m_document = std::make_unique<QPdfDocument>();
    m_document->load(m_buffer.get());
    if (m_document->status() != QPdfDocument::Status::Ready || m_document->error() != QPdfDocument::Error::None) {
        QString reason;
        switch (m_document->error()) {
        case QPdfDocument::Error::IncorrectPassword: reason = QStringLiteral("dokument je zaštićen lozinkom"); break;
        case QPdfDocument::Error::UnsupportedSecurityScheme: reason = QStringLiteral("nepodržana zaštita dokumenta"); break;
        default: reason = QStringLiteral("neispravan PDF dokument"); break;
        }
        emit firstPage(generation, {}, {}, reason);
        return;
    }
    if (m_document->pageCount() == 0) {
        emit firstPage(generation, {}, {}, QString());
        emit pageSizes(generation, {});
        return;
    }
    // The first page before anything else, so that even a long document shows content at once.
    const QImage first = renderPage(0, dpi);
    emit firstPage(generation, first, m_document->pagePointSize(0), QString());
    QList<QSizeF> sizes;
    sizes.reserve(m_document->pageCount());
    for (int i = 0; i < m_document->pageCount(); ++i)
        sizes.append(m_document->pagePointSize(i));
    emit pageSizes(generation, sizes);
}

void ZuvPdfRenderWorker::render(int generation, int page, int dpi)
{
    if (!m_document || page < 0 || page >= m_document->pageCount()) {
        emit rendered(generation, page, {});
        return;
    }
    emit rendered(generation, page, renderPage(page, dpi));
}

} // namespace zuv
