#pragma once

#include "platform/app_error.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QSizeF>
#include <QString>
#include <atomic>
#include <memory>

namespace zuv {

// A PDF the engine cannot read (malformed, too large for its limits, its module missing): the
// message is the Serbian text the caller shows unchanged.
class ZuvPdfError : public AppError
{
public:
    using AppError::AppError;
};

// A reading stopped from outside (the caller's cancel flag).
class ZuvPdfCancelled : public AppError
{
public:
    ZuvPdfCancelled() : AppError(QStringLiteral("Čitanje PDF-a je prekinuto.")) {}
};

// What the PDF engine opens: an untrusted file, so its memory is capped as well as its size.
struct ZuvPdfEngineOptions
{
    // Everything the engine allocates for one document (its store of fonts and images included).
    qint64 memoryLimit = qint64(768) << 20;
    // Boxes from the font's ascent, descent and advance instead of the glyph's own outline.
    bool fontMetricBoxes = false;
    // The decompressed bytes one page's content may have, each drawing of a form counted again: a
    // real statement page has a few dozen kilobytes, a hostile one gigabytes of blanks.
    qint64 pageContentLimit = qint64(16) << 20;
    // How long reading or drawing one page may take.
    int pageMillis = 3000;
    // Watched while a page is read or drawn; when set, the page ends with ZuvPdfCancelled.
    const std::atomic_bool* cancel = nullptr;
};

// The texts of a page refused for its content (here, so that the engine's module has them too).
inline QString zuvPdfPageTooLargeMessage(qint64 limit)
{
    return QStringLiteral("Strana PDF-a ima previše sadržaja (najviše %1 MB).").arg(limit >> 20);
}

inline QString zuvPdfPageTooSlowMessage(int millis)
{
    return QStringLiteral("Strana PDF-a se čita predugo (najviše %1 ms).").arg(millis);
}

// What the PDF engine tells of one character of a page's text layer.
struct ZuvPdfCharInfo
{
    bool mappingFailed = false;  // the engine found no Unicode for it
    bool generated = false;      // the engine added it (a blank or line break), not the page
    bool hasFont = false;        // it belongs to a text object with a font
    QString fontName;            // the font's base name
    bool embedded = false;       // the PDF embeds the font
    uint rawCode = 0;            // the character code the page draws it with
};

// The text layer of one page: one box per UTF-16 unit of `text`, in the displayed page's
// coordinates (points from the top-left, y downward: the page rotation already applied).
// `generated[i]` marks a blank or line break that the engine added between drawn glyphs.
struct ZuvPdfRawText
{
    QString text;
    QList<double> left, top, right, bottom;
    QList<bool> generated;
    // What the engine knows of each unit, given only for a page on which some glyph has no Unicode
    // mapping (empty otherwise). Such a glyph's unit in `text` then holds its character code, as
    // a reader's glyph repair expects it.
    QList<ZuvPdfCharInfo> characters;

    qsizetype size() const { return text.size(); }
    bool consistent() const
    {
        const qsizetype n = text.size();
        return left.size() == n && top.size() == n && right.size() == n && bottom.size() == n
            && generated.size() == n && (characters.isEmpty() || characters.size() == n);
    }
};

// The operations the PDF readers (the statements', the viewer's check) need of a PDF engine, on one
// open document. Every failure of the engine is a ZuvPdfError carrying the engine's own text.
class ZuvPdfEngine
{
public:
    virtual ~ZuvPdfEngine() = default;

    // Opens the document from the file's bytes; `name` only names it in messages. The engine is a
    // module of its own, opened on the first document.
    static std::unique_ptr<ZuvPdfEngine> open(const QByteArray& bytes, const QString& name,
                                               const ZuvPdfEngineOptions& options = {});

    virtual int pageCount() const = 0;
    // Width and height in points as displayed (after the rotation).
    virtual QSizeF pageSize(int page) const = 0;
    // The page's rotation in quarter turns clockwise, 0 to 3.
    virtual int pageRotation(int page) const = 0;
    // The page's text layer; an empty text for a page without one.
    virtual ZuvPdfRawText pageText(int page) const = 0;
    // The page drawn over the background at that many pixels: Format_ARGB32_Premultiplied, so the
    // bytes of a pixel are blue, green, red, alpha, rows from the top without gaps; a null image on
    // failure.
    virtual QImage render(int page, int width, int height, const QColor& background) const = 0;
};

} // namespace zuv
