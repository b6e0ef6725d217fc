#include "ui/desktop/pdf_render_worker.h"

#include "platform/pdf/zuv_pdf_engine.h"
#include "ui/desktop/zuv_pdf_pages.h"

namespace zuv {

ZuvPdfRenderWorker::ZuvPdfRenderWorker(QByteArray pdf)
    : m_pdf(std::move(pdf))
{}

ZuvPdfRenderWorker::~ZuvPdfRenderWorker() = default;

QString ZuvPdfRenderWorker::refusal(int page)
{
    if (const auto known = m_refusals.constFind(page); known != m_refusals.cend())
        return *known;
    // The page's content is measured by the reading engine of the bank statements, whose memory,
    // decompressed content and time a page are capped, before the viewer's engine draws it
    // without caps: a few kilobytes may unpack into gigabytes of blanks.
    QString why;
    try {
        m_checker->pageText(page);
    } catch (const AppError& e) {
        why = e.message();
    }
    m_refusals.insert(page, why);
    return why;
}

QImage ZuvPdfRenderWorker::renderPage(int page, int dpi)
{
    if (!refusal(page).isEmpty())
        return {};
    const QSizeF points = m_document->pagePointSize(page);
    const QSize pixels = (points * (dpi / 72.0)).toSize();
    if (pixels.isEmpty())
        return {};
    return m_document->render(page, pixels, true);
}

void ZuvPdfRenderWorker::load(int generation, int dpi)
{
    m_document = ZuvPdfPages::open(m_pdf);
    if (!m_document) {
        emit firstPage(generation, {}, {}, ZuvPdfPages::missingMessage());
        return;
    }
    if (const ZuvPdfPages::Status status = m_document->status(); status != ZuvPdfPages::Status::Ready) {
        QString reason;
        switch (status) {
        case ZuvPdfPages::Status::Password: reason = QStringLiteral("dokument je zaštićen lozinkom"); break;
        case ZuvPdfPages::Status::UnsupportedSecurity: reason = QStringLiteral("nepodržana zaštita dokumenta"); break;
        default: reason = QStringLiteral("neispravan PDF dokument"); break;
        }
        m_document.reset();
        emit firstPage(generation, {}, {}, reason);
        return;
    }
    try {
        m_checker = ZuvPdfEngine::open(m_pdf, QStringLiteral("PDF"));
    } catch (const AppError& e) {
        emit firstPage(generation, {}, {}, e.message());
        return;
    }
    if (m_document->pageCount() == 0) {
        emit firstPage(generation, {}, {}, QString());
        emit pageSizes(generation, {});
        return;
    }
    // The first page before anything else, so that even a long document shows content at once.
    if (const QString why = refusal(0); !why.isEmpty()) {
        emit firstPage(generation, {}, {}, why);
        return;
    }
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
    // Nothing is drawn of a document that did not open, nor unchecked.
    if (!m_document || !m_checker || page < 0 || page >= m_document->pageCount()) {
        emit rendered(generation, page, {});
        return;
    }
    emit rendered(generation, page, renderPage(page, dpi));
}

} // namespace zuv
