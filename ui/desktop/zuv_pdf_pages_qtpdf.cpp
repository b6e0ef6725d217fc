// The viewer's PDF engine (Qt Pdf), in the module libzuv_pdf_render.so that zuv_pdf_pages.cpp opens.

#include "ui/desktop/zuv_pdf_pages.h"

#include <QBuffer>
#include <QPdfDocument>

namespace {

class QtPdfPages final : public zuv::ZuvPdfPages
{
public:
    explicit QtPdfPages(const QByteArray& pdf)
        : m_pdf(pdf)
        , m_buffer(&m_pdf)
    {
        // The document reads through this device, so it is opened before load.
        m_buffer.open(QIODevice::ReadOnly);
        m_document.load(&m_buffer);
    }

    Status status() const override
    {
        switch (m_document.error()) {
        case QPdfDocument::Error::None:
            // The absence of an error is not enough: a document in a status other than Ready is
            // reported as Invalid.
            return m_document.status() == QPdfDocument::Status::Ready ? Status::Ready : Status::Invalid;
        case QPdfDocument::Error::IncorrectPassword: return Status::Password;
        case QPdfDocument::Error::UnsupportedSecurityScheme: return Status::UnsupportedSecurity;
        default: return Status::Invalid;
        }
    }

    int pageCount() const override { return m_document.pageCount(); }

    QSizeF pagePointSize(int page) const override { return m_document.pagePointSize(page); }

    QImage render(int page, const QSize& pixels, bool annotations) override
    {
        QPdfDocumentRenderOptions options;
        if (annotations)
            options.setRenderFlags(QPdfDocumentRenderOptions::RenderFlag::Annotations);
        return m_document.render(page, pixels, options);
    }

private:
    // The engine reads from these bytes for as long as the document is open.
    QByteArray m_pdf;
    QBuffer m_buffer;
    // Declared last so that it is destroyed first, while the buffer and the bytes it reads from
    // still exist.
    QPdfDocument m_document;
};

} // namespace

// C linkage keeps the symbol name unmangled, so the lookup by the string "zuvPdfPagesOpen" can
// find it. The caller owns the result; bytes that do not load still give an object, whose status()
// tells why.
extern "C" __attribute__((visibility("default"))) zuv::ZuvPdfPages* zuvPdfPagesOpen(const QByteArray& pdf)
{
    return new QtPdfPages(pdf);
}
