#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <memory>

namespace zuv {

// The pages of one PDF as the viewer's engine draws them. The engine lives in a module of its own
// (libzuv_pdf_render.so), opened with the first PDF shown or printed, so that its libraries are not
// mapped at every start. One object belongs to the thread that opened it.
class ZuvPdfPages
{
public:
    enum class Status { Ready, Invalid, Password, UnsupportedSecurity };

    virtual ~ZuvPdfPages() = default;

    // The document of these bytes; null only when the module cannot be opened (missingMessage()).
    static std::unique_ptr<ZuvPdfPages> open(const QByteArray& pdf);
    // The text the user gets when the module cannot be opened.
    static QString missingMessage();

    virtual Status status() const = 0;
    virtual int pageCount() const = 0;
    virtual QSizeF pagePointSize(int page) const = 0;
    // The page drawn at that many pixels, its annotations with it when asked; null on failure.
    virtual QImage render(int page, const QSize& pixels, bool annotations) = 0;
};

} // namespace zuv
