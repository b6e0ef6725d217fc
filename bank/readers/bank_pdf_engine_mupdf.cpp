/*
 * Opens a PDF held in memory through MuPDF and answers for its page count, sizes, rotations,
 * positioned text and rendered images. One engine object owns a private context, the open document
 * and a byte budget that the context's allocation callbacks charge. Text is gathered by running a
 * page through a custom device that collects glyphs, which then become UTF-16 units with parallel
 * boxes. MuPDF signals errors by long jumps, so failures are noted in a flag and acted on after
 * its try macros have ended. The context has no lock callbacks, so two threads must not use one
 * engine at once.
 */
#include "bank/readers/bank_pdf_engine.h"

#include "bank/readers/bank_document.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace zuv {

namespace {

// Every allocation of one context counted against its limit. A block carries its size in front so
// that realloc and free can keep the count.
struct MemoryBudget
{
    // Counts requested bytes without the headers. It never exceeds limit, which keeps limit - used
    // from wrapping round.
    size_t used = 0;
    size_t limit = 0;
};

// Larger than the stored size_t so that the pointer handed out keeps 16-byte alignment where
// malloc gives it.
constexpr size_t kHeader = 16;

// Returns null when the budget or the heap is exhausted; MuPDF takes that as a failed allocation.
void* budgetMalloc(void* user, size_t size)
{
    auto* budget = static_cast<MemoryBudget*>(user);
    // Comparing with the remainder avoids an overflowing sum: with limit 1000 and used 900, a
    // request for 200 exceeds the remaining 100 and is refused.
    if (size > budget->limit - budget->used)
        return nullptr;
    void* block = std::malloc(size + kHeader);
    if (block == nullptr)
        return nullptr;
    std::memcpy(block, &size, sizeof size);
    budget->used += size;
    return static_cast<char*>(block) + kHeader;
}

void budgetFree(void* user, void* pointer)
{
    if (pointer == nullptr)
        return;
    auto* budget = static_cast<MemoryBudget*>(user);
    char* block = static_cast<char*>(pointer) - kHeader;
    size_t size = 0;
    std::memcpy(&size, block, sizeof size);
    // The size read back from the header is the amount charged earlier, so the count returns
    // exactly to its former value.
    budget->used -= size;
    std::free(block);
}

// Follows the realloc contract: a null pointer allocates, size zero frees, and on failure the old
// block and its count stay as they were.
void* budgetRealloc(void* user, void* pointer, size_t size)
{
    if (pointer == nullptr)
        return budgetMalloc(user, size);
    if (size == 0) {
        budgetFree(user, pointer);
        return nullptr;
    }
    auto* budget = static_cast<MemoryBudget*>(user);
    char* block = static_cast<char*>(pointer) - kHeader;
    size_t old = 0;
    std::memcpy(&old, block, sizeof old);
    // Just the growth is checked. Going from 300 to 500 bytes needs 200 free in the budget, and
    // shrinking passes without a check.
    if (size > old && size - old > budget->limit - budget->used)
        return nullptr;
    void* grown = std::realloc(block, size + kHeader);
    if (grown == nullptr)
        return nullptr;
    // realloc carried the old size along in the header; a later free would subtract the wrong
    // amount if it were not overwritten.
    std::memcpy(grown, &size, sizeof size);
    budget->used = budget->used - old + size;
    return static_cast<char*>(grown) + kHeader;
}

void quiet(void*, const char*) {}

// Call it after fz_catch and before further MuPDF calls, because the message is kept in the
// context and a later error replaces it.
[[noreturn]] void engineFailure(fz_context* ctx)
{
    throw BankFormatError(QStringLiteral("PDF nije moguće pročitati: %1").arg(QString::fromUtf8(fz_caught_message(ctx))));
}

// One drawn glyph as the text device sees it.
struct Glyph
{
    int ucs = 0;
    fz_rect box{};
    fz_point origin{};
    fz_point direction{};  // unit vector along the text
    float size = 0;
    float advance = 0;     // along the text, in points
};

struct GlyphCollector
{
    QList<Glyph> glyphs;
    bool fontMetricBoxes = false;
    // Holds a counted reference, which pageText drops once the page has run or failed.
    fz_text* lastText = nullptr;
};

struct TextDevice
{
    // Must stay the first member: the callbacks receive a pointer to it and cast that back to
    // TextDevice.
    fz_device super;
    GlyphCollector* collector;
};

// Flattens the spans of one text object into glyphs in page space, each with its baseline origin,
// direction, size, advance and box.
void collect(fz_context* ctx, fz_device* device, const fz_text* text, fz_matrix ctm)
{
    auto* self = reinterpret_cast<TextDevice*>(device);
    GlyphCollector& out = *self->collector;
    // Fill-and-stroke or fill-and-clip text comes twice as the same object: take it once. The last
    // object is kept alive so that a new one cannot reuse its address.
    if (text == out.lastText)
        return;
    fz_drop_text(ctx, out.lastText);
    out.lastText = fz_keep_text(ctx, text);
    for (const fz_text_span* span = text->head; span != nullptr; span = span->next) {
        for (int i = 0; i < span->len; ++i) {
            const fz_text_item& item = span->items[i];
            // The span matrix carries font size and slant but no position; each item brings its
            // own, which fills the translation part.
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            const fz_matrix m = fz_concat(trm, ctm);
            Glyph glyph;
            glyph.ucs = item.ucs;
            glyph.origin = fz_make_point(m.e, m.f);
            // Length of the transformed x axis, which scales advances from font units of one em to
            // points. A zero length falls back to a horizontal direction instead of dividing by
            // zero.
            const float length = std::sqrt(m.a * m.a + m.b * m.b);
            glyph.direction = length > 0 ? fz_make_point(m.a / length, m.b / length) : fz_make_point(1, 0);
            glyph.size = fz_matrix_expansion(m);
            if (item.gid < 0) {
                // A further character of one glyph (a ligature's letters): the glyph's own box.
                if (!out.glyphs.isEmpty()) {
                    glyph.box = out.glyphs.last().box;
                    glyph.advance = 0;
                }
                out.glyphs.append(glyph);
                continue;
            }
            const float advance = fz_advance_glyph(ctx, span->font, item.gid, span->wmode);
            // At 12 points an advance of 0.5 em becomes 6 points along the text.
            glyph.advance = advance * length;
            if (out.fontMetricBoxes) {
                // A box from baseline metrics has the same height for glyphs of one font and size,
                // while the other branch follows the glyph's outline.
                const fz_rect metric = fz_make_rect(0, fz_font_descender(ctx, span->font), advance,
                                                    fz_font_ascender(ctx, span->font));
                glyph.box = fz_transform_rect(metric, m);
            } else {
                glyph.box = fz_bound_glyph(ctx, span->font, item.gid, m);
            }
            out.glyphs.append(glyph);
        }
    }
}

void fillText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_colorspace*, const float*, float,
              fz_color_params)
{
    collect(ctx, dev, text, ctm);
}

void strokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm,
                fz_colorspace*, const float*, float, fz_color_params)
{
    collect(ctx, dev, text, ctm);
}

// Text used as a clipping path is collected like painted text.
void clipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    collect(ctx, dev, text, ctm);
}

void clipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm, fz_rect)
{
    collect(ctx, dev, text, ctm);
}

// Receives text drawn in an invisible mode, so a hidden text layer is part of the result too.
void ignoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    collect(ctx, dev, text, ctm);
}

bool isBlank(int ucs)
{
    return ucs == ' ' || ucs == '\t' || ucs == 0xA0 || ucs == '\r' || ucs == '\n';
}

// Keeps the text and its five arrays the same length, so one index addresses a UTF-16 unit, its
// box and its generated mark.
void appendUnit(BankPdfRawText& raw, char16_t unit, const fz_rect& box, bool generated)
{
    raw.text.append(QChar(unit));
    raw.left.append(box.x0);
    raw.top.append(box.y0);
    raw.right.append(box.x1);
    raw.bottom.append(box.y1);
    raw.generated.append(generated);
}

// The glyphs in drawing order as text: a blank where two glyphs of a line stand apart without one
// drawn, a line break where the baseline changes; both marked as generated, with empty boxes.
BankPdfRawText textOf(const QList<Glyph>& glyphs, double dx, double dy)
{
    BankPdfRawText raw;
    const Glyph* previous = nullptr;
    for (const Glyph& glyph : glyphs) {
        // A further glyph of a character already given (one character drawn with several glyphs).
        if (glyph.ucs == -1)
            continue;
        fz_rect box = glyph.box;
        // Glyphs without ink, such as a space, have no area; they shrink to a point at their
        // origin so that they still have a position.
        if (fz_is_empty_rect(box))
            box = fz_make_rect(glyph.origin.x, glyph.origin.y, glyph.origin.x, glyph.origin.y);
        // Moves the page's top left corner to zero, whatever origin the page box has.
        box = fz_make_rect(box.x0 - dx, box.y0 - dy, box.x1 - dx, box.y1 - dy);
        // A drawn blank already separates its neighbours, so nothing is generated beside one.
        if (previous != nullptr && !isBlank(previous->ucs) && !isBlank(glyph.ucs)) {
            const float px = glyph.origin.x - previous->origin.x;
            const float py = glyph.origin.y - previous->origin.y;
            const fz_point d = previous->direction;
            // Splits the step between origins into a part along the previous glyph's direction and
            // a part across it, so rotated text is judged like horizontal text. For direction (1,
            // 0) these are simply the x and y differences.
            const float along = px * d.x + py * d.y;
            const float across = -px * d.y + py * d.x;
            // Half the font size, and at least half a point: at size 10 a shift of up to 5 points
            // across, as in a superscript, stays on the line.
            const float tolerance = 0.5f * std::max(previous->size, 1.0f);
            const bool sameDirection = std::abs(d.x - glyph.direction.x) < 0.01f && std::abs(d.y - glyph.direction.y) < 0.01f;
            const fz_rect empty = fz_make_rect(box.x0, box.y0, box.x0, box.y0);
            if (!sameDirection || std::abs(across) > tolerance || along < -tolerance) {
                appendUnit(raw, u'\r', empty, true);
                appendUnit(raw, u'\n', empty, true);
            } else if (along - previous->advance > 0.15f * previous->size) {
                // The gap is measured from the end of the previous advance. At size 10 with
                // advance 5, an origin 7 points on leaves a gap of 2, above the threshold of 1.5.
                appendUnit(raw, u' ', empty, true);
            }
        }
        // Values outside the Unicode range become the replacement character instead of being
        // dropped.
        const int ucs = glyph.ucs < 0 || glyph.ucs > 0x10FFFF ? 0xFFFD : glyph.ucs;
        if (ucs > 0xFFFF) {
            // Both halves of a surrogate pair get the same box, since the arrays run per UTF-16
            // unit and not per character.
            appendUnit(raw, QChar::highSurrogate(char32_t(ucs)), box, false);
            appendUnit(raw, QChar::lowSurrogate(char32_t(ucs)), box, false);
        } else {
            appendUnit(raw, char16_t(ucs), box, false);
        }
        previous = &glyph;
    }
    return raw;
}

class BankMupdfEngine final : public BankPdfEngine
{
public:
    BankMupdfEngine(const QByteArray& bytes, const BankPdfEngineOptions& options)
        : m_bytes(bytes)
        , m_options(options)
    {
        // A negative limit becomes zero, under which the context cannot be allocated and the
        // constructor throws.
        m_budget.limit = size_t(std::max<qint64>(options.memoryLimit, 0));
        // The context holds the address of m_budget, so this object must stay in one place while
        // the context lives.
        const fz_alloc_context alloc = {&m_budget, budgetMalloc, budgetRealloc, budgetFree};
        // The store (cached fonts and images) gets a quarter of the limit; the rest is for pages.
        m_ctx = fz_new_context(&alloc, nullptr, m_budget.limit / 4);
        if (m_ctx == nullptr)
            throw BankFormatError(QStringLiteral("PDF nije moguće pročitati: nema dovoljno memorije."));
        // Warnings and errors come back as exceptions with their text; nothing goes to stderr.
        fz_set_warning_callback(m_ctx, quiet, nullptr);
        fz_set_error_callback(m_ctx, quiet, nullptr);
        // Volatile because these change between the setjmp in fz_try and a possible jump back;
        // otherwise their values could be lost in the cleanup.
        fz_stream* volatile stream = nullptr;
        fz_document* volatile document = nullptr;
        volatile bool failed = false;
        fz_try(m_ctx)
        {
            fz_register_document_handlers(m_ctx);
            stream = fz_open_memory(m_ctx, reinterpret_cast<const unsigned char*>(m_bytes.constData()),
                                    size_t(m_bytes.size()));
            document = fz_open_document_with_stream(m_ctx, "application/pdf", stream);
            m_pageCount = fz_count_pages(m_ctx, document);
        }
        fz_always(m_ctx)
        {
            // The document holds its own reference to the stream, so this one is dropped on
            // success and failure alike.
            fz_drop_stream(m_ctx, stream);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        }
        // Stored before the failure check so that release() also drops a document that opened but
        // whose pages could not be counted.
        m_document = document;
        if (failed) {
            // Copied out first, because release() destroys the context that holds the message. The
            // destructor does not run for a constructor that throws, hence the explicit release.
            const QString message = QString::fromUtf8(fz_caught_message(m_ctx));
            release();
            throw BankFormatError(QStringLiteral("PDF nije moguće pročitati: %1").arg(message));
        }
    }

    ~BankMupdfEngine() override { release(); }

    int pageCount() const override { return m_pageCount; }

    QSizeF pageSize(int page) const override
    {
        const fz_rect bounds = pageInfo(page).bounds;
        return QSizeF(bounds.x1 - bounds.x0, bounds.y1 - bounds.y0);
    }

    int pageRotation(int page) const override
    {
        // Only multiples of 90 are valid; others are taken as the engine takes them, rounded down.
        const int rotate = pageInfo(page).rotate;
        // Gives quarter turns from 0 to 3, also for negative or large angles: -90 becomes 270 and
        // then 3, and 450 becomes 90 and then 1.
        return ((rotate % 360 + 360) % 360) / 90;
    }

    BankPdfRawText pageText(int page) const override
    {
        GlyphCollector collector;
        collector.fontMetricBoxes = m_options.fontMetricBoxes;
        fz_page* volatile loaded = nullptr;
        fz_device* volatile device = nullptr;
        // Needs no volatile: it is read just on the path where no jump took place.
        fz_rect bounds{};
        volatile bool failed = false;
        fz_try(m_ctx)
        {
            loaded = fz_load_page(m_ctx, m_document, page);
            bounds = fz_bound_page(m_ctx, loaded);
            // The engine allocates and zeroes the whole structure, so callbacks left unset stay
            // null and drawing other than text is skipped. No constructor or destructor runs for
            // it.
            auto* text = reinterpret_cast<TextDevice*>(fz_new_device_of_size(m_ctx, int(sizeof(TextDevice))));
            text->collector = &collector;
            text->super.fill_text = fillText;
            text->super.stroke_text = strokeText;
            text->super.clip_text = clipText;
            text->super.clip_stroke_text = clipStrokeText;
            text->super.ignore_text = ignoreText;
            device = &text->super;
            fz_run_page(m_ctx, loaded, device, fz_identity, nullptr);
            // Closing can raise an error of its own, so it belongs inside the try block; dropping
            // the device comes afterwards in any case.
            fz_close_device(m_ctx, device);
        }
        fz_always(m_ctx)
        {
            fz_drop_device(m_ctx, device);
            fz_drop_text(m_ctx, collector.lastText);
            fz_drop_page(m_ctx, loaded);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        }
        if (failed)
            engineFailure(m_ctx);
        return textOf(collector.glyphs, bounds.x0, bounds.y0);
    }

    // Stretches the page to exactly width by height, without keeping its proportions. A failure
    // gives a null image here, whereas pageText throws.
    QImage render(int page, int width, int height, const QColor& background) const override
    {
        if (width <= 0 || height <= 0)
            return QImage();
        QImage image;
        fz_page* volatile loaded = nullptr;
        fz_pixmap* volatile pixmap = nullptr;
        fz_device* volatile device = nullptr;
        volatile bool failed = false;
        fz_try(m_ctx)
        {
            loaded = fz_load_page(m_ctx, m_document, page);
            const fz_rect bounds = fz_bound_page(m_ctx, loaded);
            const float pageWidth = bounds.x1 - bounds.x0;
            const float pageHeight = bounds.y1 - bounds.y0;
            // Moves the page corner to zero first and scales second. A page of 600 by 800 points
            // drawn at 1200 by 1600 pixels gets a factor of 2 on both axes.
            const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                                            fz_scale(float(width) / pageWidth, float(height) / pageHeight));
            // Blue, green, red and alpha bytes match the memory order of Qt's premultiplied ARGB32
            // on little-endian machines, so rows can be copied unchanged.
            pixmap = fz_new_pixmap(m_ctx, fz_device_bgr(m_ctx), width, height, nullptr, 1);
            // The background, premultiplied as the pixmap holds it.
            const int alpha = background.alpha();
            const unsigned char pixel[4] = {
                static_cast<unsigned char>(background.blue() * alpha / 255),
                static_cast<unsigned char>(background.green() * alpha / 255),
                static_cast<unsigned char>(background.red() * alpha / 255), static_cast<unsigned char>(alpha)};
            unsigned char* samples = fz_pixmap_samples(m_ctx, pixmap);
            const ptrdiff_t stride = fz_pixmap_stride(m_ctx, pixmap);
            for (int y = 0; y < height; ++y) {
                unsigned char* row = samples + y * stride;
                for (int x = 0; x < width; ++x)
                    std::memcpy(row + 4 * x, pixel, 4);
            }
            device = fz_new_draw_device(m_ctx, fz_identity, pixmap);
            fz_run_page(m_ctx, loaded, device, ctm, nullptr);
            fz_close_device(m_ctx, device);
        }
        fz_always(m_ctx)
        {
            fz_drop_device(m_ctx, device);
            fz_drop_page(m_ctx, loaded);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        }
        if (!failed) {
            image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            const unsigned char* samples = fz_pixmap_samples(m_ctx, pixmap);
            const ptrdiff_t stride = fz_pixmap_stride(m_ctx, pixmap);
            // Copied row by row because the two buffers may have different strides.
            for (int y = 0; y < height; ++y)
                std::memcpy(image.scanLine(y), samples + y * stride, size_t(width) * 4);
        }
        // Dropped here and not in fz_always, since the samples are still needed for the copy
        // above.
        fz_drop_pixmap(m_ctx, pixmap);
        return image;
    }

private:
    struct PageInfo
    {
        fz_rect bounds{};
        int rotate = 0;
    };

    // Loads the page anew on each call; nothing is cached between pageSize and pageRotation.
    PageInfo pageInfo(int page) const
    {
        PageInfo info;
        fz_page* volatile loaded = nullptr;
        volatile bool failed = false;
        fz_try(m_ctx)
        {
            loaded = fz_load_page(m_ctx, m_document, page);
            info.bounds = fz_bound_page(m_ctx, loaded);
            pdf_page* pdfPage = pdf_page_from_fz_page(m_ctx, loaded);
            // The angle may be set on a parent node of the page tree, hence the inheritable
            // lookup; a missing entry reads as 0.
            if (pdfPage != nullptr)
                info.rotate = pdf_to_int(m_ctx, pdf_dict_get_inheritable(m_ctx, pdfPage->obj, PDF_NAME(Rotate)));
        }
        fz_always(m_ctx)
        {
            fz_drop_page(m_ctx, loaded);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        }
        if (failed)
            engineFailure(m_ctx);
        return info;
    }

    // The document goes before the context it was allocated from. Clearing the pointers makes a
    // second call do nothing.
    void release()
    {
        if (m_ctx != nullptr) {
            fz_drop_document(m_ctx, m_document);
            fz_drop_context(m_ctx);
        }
        m_document = nullptr;
        m_ctx = nullptr;
    }

    // The engine reads from these bytes for as long as the document is open.
    const QByteArray m_bytes;
    const BankPdfEngineOptions m_options;
    // Must outlive the context; the destructor body calls release() before members are destroyed.
    MemoryBudget m_budget;
    fz_context* m_ctx = nullptr;
    fz_document* m_document = nullptr;
    int m_pageCount = 0;
};

} // namespace

std::unique_ptr<BankPdfEngine> BankPdfEngine::open(const QByteArray& bytes, const QString& name,
                                                   const BankPdfEngineOptions& options)
{
    Q_UNUSED(name);
    return std::make_unique<BankMupdfEngine>(bytes, options);
}

} // namespace zuv
