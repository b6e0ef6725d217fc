// The PDF readers' engine, in the module libzuv_pdf_engine.so that zuv_pdf_engine.cpp
// opens: only the module links the engine and the codecs, script and HTML readers it pulls in.

#include "platform/pdf/zuv_pdf_engine.h"

#include <mupdf/fitz.h>
#include <mupdf/pdf.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <tuple>

namespace zuv {

namespace {

// Every allocation of one context counted against its limit. A block carries its size in front so
// that realloc and free can keep the count.
struct MemoryBudget
{
    size_t used = 0;
    size_t limit = 0;
};

constexpr size_t kHeader = 16;

void* budgetMalloc(void* user, size_t size)
{
    auto* budget = static_cast<MemoryBudget*>(user);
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
    budget->used -= size;
    std::free(block);
}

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
    if (size > old && size - old > budget->limit - budget->used)
        return nullptr;
    void* grown = std::realloc(block, size + kHeader);
    if (grown == nullptr)
        return nullptr;
    std::memcpy(grown, &size, sizeof size);
    budget->used = budget->used - old + size;
    return static_cast<char*>(grown) + kHeader;
}

void quiet(void*, const char*) {}

// Ends the engine's work on one page when the caller cancels or the page's time is up: the engine
// looks at the cookie between operators, so a page is stopped inside, not only between pages.
class PageWatch
{
public:
    explicit PageWatch(const ZuvPdfEngineOptions& options)
        : m_options(options)
        , m_deadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(options.pageMillis))
        , m_thread([this] { watch(); })
    {}

    ~PageWatch()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    fz_cookie* cookie() { return &m_cookie; }

    // After the page (whether the engine stopped with an error or quietly): why it was stopped. The
    // flag and the clock are read once more, so a page that ended before the watch looked is
    // judged the same way.
    void throwIfStopped()
    {
        const std::lock_guard lock(m_mutex);
        if (m_cancelled || (m_options.cancel != nullptr && m_options.cancel->load()))
            throw ZuvPdfCancelled();
        if (m_late || std::chrono::steady_clock::now() >= m_deadline)
            throw ZuvPdfError(zuvPdfPageTooSlowMessage(m_options.pageMillis));
    }

private:
    void watch()
    {
        std::unique_lock lock(m_mutex);
        while (!m_done) {
            if (m_options.cancel != nullptr && m_options.cancel->load())
                m_cancelled = true;
            else if (std::chrono::steady_clock::now() >= m_deadline)
                m_late = true;
            if (m_cancelled || m_late) {
                m_cookie.abort = 1;
                return;
            }
            m_wake.wait_for(lock, std::chrono::milliseconds(10));
        }
    }

    const ZuvPdfEngineOptions& m_options;
    const std::chrono::steady_clock::time_point m_deadline;
    fz_cookie m_cookie{};
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_done = false;
    bool m_cancelled = false;
    bool m_late = false;
    std::thread m_thread;
};

// Takes a stream's decompressed length off what the page may still read; false once it is spent.
// Measured before the stream is interpreted, since a run of blanks is read as one token and no
// cookie stops it.
bool spendContent(fz_context* ctx, fz_stream* stream, qint64& left)
{
    const size_t skipped = fz_skip(ctx, stream, size_t(std::max<qint64>(left, 0)) + 1);
    left -= qint64(skipped);
    return left >= 0;
}

[[noreturn]] void engineFailure(fz_context* ctx)
{
    throw ZuvPdfError(QStringLiteral("PDF nije moguće pročitati: %1").arg(QString::fromUtf8(fz_caught_message(ctx))));
}

// What the page's content stream shows, glyph by glyph, in showing order: the character code and
// font that the text device no longer tells. Filled by hooks on the run processor's text operators,
// so the content is interpreted once, exactly as it is drawn.
struct ShownGlyph
{
    fz_font* font = nullptr;
    int gid = 0;
    int ucs = 0;          // what the text device gets as the glyph's character
    uint code = 0;        // the character code in the string shown
    bool mappingFailed = false;
    int fontIndex = -1;   // into ContentTrace::fonts
};

struct ShownFont
{
    pdf_font_desc* desc = nullptr;  // kept while the page is read, so its address stays its own
    QString baseName;               // empty when it cannot be told
    bool embedded = false;
};

struct ContentTrace
{
    pdf_document* doc = nullptr;
    QList<pdf_obj*> resources;      // the page's, then each form's in work
    pdf_font_desc* font = nullptr;  // the font of the graphics state in work
    int fontIndex = -1;
    QList<std::pair<pdf_font_desc*, int>> saved;  // the font at every open q
    QList<ShownGlyph> shown;
    QList<ShownFont> fonts;
    bool anyFailed = false;
    qint64 contentLeft = 0;     // decompressed bytes the page may still read
    bool contentSpent = false;  // a form went over it: the page is refused with its own text

    decltype(pdf_processor::op_q) q = nullptr;
    decltype(pdf_processor::op_Q) Q = nullptr;
    decltype(pdf_processor::op_Tf) Tf = nullptr;
    decltype(pdf_processor::op_Tj) Tj = nullptr;
    decltype(pdf_processor::op_TJ) TJ = nullptr;
    decltype(pdf_processor::op_squote) squote = nullptr;
    decltype(pdf_processor::op_dquote) dquote = nullptr;
    decltype(pdf_processor::op_Do_form) doForm = nullptr;
};

ContentTrace& traceOf(fz_context* ctx)
{
    return *static_cast<ContentTrace*>(fz_user_context(ctx));
}

// The base name of the font the operator named, when the resources in work hold that very font (a
// pattern's or a graphics state's font is not looked up).
QString baseFontName(fz_context* ctx, ContentTrace& trace, const char* name, pdf_font_desc* font)
{
    if (trace.resources.isEmpty())
        return QString();
    pdf_obj* resources = trace.resources.last();
    pdf_obj* dict = pdf_dict_gets(ctx, pdf_dict_get(ctx, resources, PDF_NAME(Font)), name);
    if (dict == nullptr)
        return QString();
    QString baseName;
    pdf_font_desc* volatile loaded = nullptr;
    fz_try(ctx)
    {
        loaded = pdf_load_font(ctx, trace.doc, resources, dict);
        if (loaded == font)
            baseName = QString::fromUtf8(pdf_to_name(ctx, pdf_dict_get(ctx, dict, PDF_NAME(BaseFont))));
    }
    fz_always(ctx)
    {
        pdf_drop_font(ctx, loaded);
    }
    fz_catch(ctx)
    {
        baseName.clear();
    }
    return baseName;
}

void traceTf(fz_context* ctx, pdf_processor* proc, const char* name, pdf_font_desc* font, float size)
{
    ContentTrace& trace = traceOf(ctx);
    trace.font = font;
    trace.fontIndex = -1;
    if (font != nullptr) {
        for (qsizetype i = 0; i < trace.fonts.size(); ++i) {
            if (trace.fonts[i].desc == font)
                trace.fontIndex = int(i);
        }
        if (trace.fontIndex < 0) {
            trace.fonts.append(ShownFont{pdf_keep_font(ctx, font), baseFontName(ctx, trace, name, font), font->is_embedded != 0});
            trace.fontIndex = int(trace.fonts.size() - 1);
        }
    }
    trace.Tf(ctx, proc, name, font, size);
}

// Records the glyphs of one string as the run processor will show them: codes decoded by the
// font's encoding, each mapped to its glyph and character the same way.
void traceString(fz_context* ctx, const char* bytes, size_t length)
{
    ContentTrace& trace = traceOf(ctx);
    pdf_font_desc* font = trace.font;
    if (font == nullptr || font->encoding == nullptr || bytes == nullptr)
        return;
    auto* at = reinterpret_cast<unsigned char*>(const_cast<char*>(bytes));
    unsigned char* end = at + length;
    while (at < end) {
        unsigned int code = 0;
        const int width = pdf_decode_cmap(font->encoding, at, end, &code);
        at += std::max(width, 1);
        const int cid = pdf_lookup_cmap(font->encoding, code);
        if (cid < 0)
            continue;
        int ucs[PDF_MRANGE_CAP];
        int count = font->to_unicode != nullptr ? pdf_lookup_cmap_full(font->to_unicode, unsigned(cid), ucs) : 0;
        if (count == 0 && size_t(cid) < font->cid_to_ucs_len) {
            ucs[0] = font->cid_to_ucs[cid];
            count = 1;
        }
        ShownGlyph glyph;
        glyph.font = font->font;
        glyph.gid = pdf_font_cid_to_gid(ctx, font, cid);
        glyph.code = code;
        glyph.fontIndex = trace.fontIndex;
        glyph.mappingFailed = count == 0 || (count == 1 && ucs[0] == 0);
        glyph.ucs = glyph.mappingFailed ? int(FZ_REPLACEMENT_CHARACTER) : ucs[0];
        trace.anyFailed = trace.anyFailed || glyph.mappingFailed;
        trace.shown.append(glyph);
    }
}

void traceq(fz_context* ctx, pdf_processor* proc)
{
    ContentTrace& trace = traceOf(ctx);
    trace.saved.append({trace.font, trace.fontIndex});
    trace.q(ctx, proc);
}

void traceQ(fz_context* ctx, pdf_processor* proc)
{
    ContentTrace& trace = traceOf(ctx);
    if (!trace.saved.isEmpty())
        std::tie(trace.font, trace.fontIndex) = trace.saved.takeLast();
    trace.Q(ctx, proc);
}

void traceTj(fz_context* ctx, pdf_processor* proc, char* bytes, size_t length)
{
    traceString(ctx, bytes, length);
    traceOf(ctx).Tj(ctx, proc, bytes, length);
}

void traceSquote(fz_context* ctx, pdf_processor* proc, char* bytes, size_t length)
{
    traceString(ctx, bytes, length);
    traceOf(ctx).squote(ctx, proc, bytes, length);
}

void traceDquote(fz_context* ctx, pdf_processor* proc, float aw, float ac, char* bytes, size_t length)
{
    traceString(ctx, bytes, length);
    traceOf(ctx).dquote(ctx, proc, aw, ac, bytes, length);
}

void traceTJ(fz_context* ctx, pdf_processor* proc, pdf_obj* array)
{
    const int n = pdf_array_len(ctx, array);
    for (int i = 0; i < n; ++i) {
        pdf_obj* item = pdf_array_get(ctx, array, i);
        if (pdf_is_string(ctx, item))
            traceString(ctx, pdf_to_str_buf(ctx, item), pdf_to_str_len(ctx, item));
    }
    traceOf(ctx).TJ(ctx, proc, array);
}

void traceDoForm(fz_context* ctx, pdf_processor* proc, const char* name, pdf_obj* form, pdf_obj* pageResources)
{
    ContentTrace& trace = traceOf(ctx);
    // The form draws in its own resources (the page's when it has none) and leaves the caller's
    // graphics state as it found it.
    pdf_obj* resources = pdf_xobject_resources(ctx, form);
    trace.resources.append(resources != nullptr ? resources : pageResources);
    const auto font = std::make_pair(trace.font, trace.fontIndex);
    const qsizetype depth = trace.saved.size();
    fz_stream* volatile measured = nullptr;
    fz_try(ctx)
    {
        measured = pdf_open_stream(ctx, form);
        if (!spendContent(ctx, measured, trace.contentLeft)) {
            trace.contentSpent = true;
            fz_throw(ctx, FZ_ERROR_GENERIC, "page content over its limit");
        }
        fz_drop_stream(ctx, measured);
        measured = nullptr;
        trace.doForm(ctx, proc, name, form, pageResources);
    }
    fz_always(ctx)
    {
        fz_drop_stream(ctx, measured);
        trace.resources.removeLast();
        std::tie(trace.font, trace.fontIndex) = font;
        trace.saved.resize(std::min(depth, trace.saved.size()));
    }
    fz_catch(ctx)
    {
        fz_rethrow(ctx);
    }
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
    int shown = -1;        // what the content stream showed for it, when that could be matched
    bool further = false;  // a further character of the glyph before (one glyph, several letters)
};

struct GlyphCollector
{
    QList<Glyph> glyphs;
    bool fontMetricBoxes = false;
    fz_text* lastText = nullptr;
    const ContentTrace* trace = nullptr;
    qsizetype nextShown = 0;
};

// The content stream's glyph that the device's glyph is: the next one shown with the same font,
// glyph and character. Glyphs the device never gets (hidden, or drawn directly) are passed over,
// within a short reach so that foreign glyphs (annotations) cannot swallow the rest.
int matchShown(GlyphCollector& out, fz_font* font, const fz_text_item& item)
{
    if (out.trace == nullptr)
        return -1;
    const QList<ShownGlyph>& shown = out.trace->shown;
    const qsizetype reach = std::min(shown.size(), out.nextShown + 64);
    for (qsizetype i = out.nextShown; i < reach; ++i) {
        const ShownGlyph& glyph = shown[i];
        if (glyph.font == font && glyph.gid == item.gid && glyph.ucs == item.ucs) {
            out.nextShown = i + 1;
            return int(i);
        }
    }
    return -1;
}

struct TextDevice
{
    fz_device super;
    GlyphCollector* collector;
};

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
            fz_matrix trm = span->trm;
            trm.e = item.x;
            trm.f = item.y;
            const fz_matrix m = fz_concat(trm, ctm);
            Glyph glyph;
            glyph.ucs = item.ucs;
            glyph.origin = fz_make_point(m.e, m.f);
            const float length = std::sqrt(m.a * m.a + m.b * m.b);
            glyph.direction = length > 0 ? fz_make_point(m.a / length, m.b / length) : fz_make_point(1, 0);
            glyph.size = fz_matrix_expansion(m);
            if (item.gid < 0) {
                // A further character of one glyph (a ligature's letters): the glyph's own box.
                if (!out.glyphs.isEmpty()) {
                    glyph.box = out.glyphs.last().box;
                    glyph.advance = 0;
                    glyph.shown = out.glyphs.last().shown;
                }
                glyph.further = true;
                out.glyphs.append(glyph);
                continue;
            }
            glyph.shown = matchShown(out, span->font, item);
            const float advance = fz_advance_glyph(ctx, span->font, item.gid, span->wmode);
            glyph.advance = advance * length;
            if (out.fontMetricBoxes) {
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

void clipText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm, fz_rect)
{
    collect(ctx, dev, text, ctm);
}

void clipStrokeText(fz_context* ctx, fz_device* dev, const fz_text* text, const fz_stroke_state*, fz_matrix ctm, fz_rect)
{
    collect(ctx, dev, text, ctm);
}

void ignoreText(fz_context* ctx, fz_device* dev, const fz_text* text, fz_matrix ctm)
{
    collect(ctx, dev, text, ctm);
}

bool isBlank(int ucs)
{
    return ucs == ' ' || ucs == '\t' || ucs == 0xA0 || ucs == '\r' || ucs == '\n';
}

// The units of a page's text with, for each, the content stream's glyph it was drawn as.
struct UnitSink
{
    ZuvPdfRawText raw;
    QList<int> shown;       // -1 for a generated unit or one that could not be matched
    QList<bool> mapped;     // the unit is a further character of a glyph's mapping

    void append(char16_t unit, const fz_rect& box, bool generated, int glyph = -1, bool further = false)
    {
        raw.text.append(QChar(unit));
        raw.left.append(box.x0);
        raw.top.append(box.y0);
        raw.right.append(box.x1);
        raw.bottom.append(box.y1);
        raw.generated.append(generated);
        shown.append(glyph);
        mapped.append(further);
    }
};

// Where some glyph of the page had no Unicode mapping: what is known of every unit, and the
// character code in place of each such glyph's unit.
void describeCharacters(UnitSink& sink, const ContentTrace& trace)
{
    if (!trace.anyFailed)
        return;
    ZuvPdfRawText& raw = sink.raw;
    QList<ZuvPdfCharInfo> characters(raw.size());
    bool failed = false;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        ZuvPdfCharInfo& info = characters[i];
        info.generated = raw.generated[i];
        if (sink.shown[i] < 0)
            continue;
        const ShownGlyph& glyph = trace.shown[sink.shown[i]];
        info.rawCode = glyph.code;
        info.mappingFailed = glyph.mappingFailed && !sink.mapped[i];
        if (glyph.fontIndex >= 0) {
            const ShownFont& font = trace.fonts[glyph.fontIndex];
            info.hasFont = true;
            info.fontName = font.baseName;
            info.embedded = font.embedded;
        }
        if (info.mappingFailed) {
            failed = true;
            if (glyph.code <= 0xFFFF && !QChar::isSurrogate(glyph.code))
                raw.text[i] = QChar(char16_t(glyph.code));
        }
    }
    if (failed)
        raw.characters = std::move(characters);
}

// The glyphs in drawing order as text: a blank where two glyphs of a line stand apart without one
// drawn, a line break where the baseline changes; both marked as generated, with empty boxes.
ZuvPdfRawText textOf(const QList<Glyph>& glyphs, double dx, double dy, const ContentTrace& trace)
{
    UnitSink sink;
    const Glyph* previous = nullptr;
    for (const Glyph& glyph : glyphs) {
        // A further glyph of a character already given (one character drawn with several glyphs).
        if (glyph.ucs == -1)
            continue;
        fz_rect box = glyph.box;
        if (fz_is_empty_rect(box))
            box = fz_make_rect(glyph.origin.x, glyph.origin.y, glyph.origin.x, glyph.origin.y);
        box = fz_make_rect(box.x0 - dx, box.y0 - dy, box.x1 - dx, box.y1 - dy);
        if (previous != nullptr && !isBlank(previous->ucs) && !isBlank(glyph.ucs)) {
            const float px = glyph.origin.x - previous->origin.x;
            const float py = glyph.origin.y - previous->origin.y;
            const fz_point d = previous->direction;
            const float along = px * d.x + py * d.y;
            const float across = -px * d.y + py * d.x;
            const float tolerance = 0.5f * std::max(previous->size, 1.0f);
            const bool sameDirection = std::abs(d.x - glyph.direction.x) < 0.01f && std::abs(d.y - glyph.direction.y) < 0.01f;
            const fz_rect empty = fz_make_rect(box.x0, box.y0, box.x0, box.y0);
            if (!sameDirection || std::abs(across) > tolerance || along < -tolerance) {
                sink.append(u'\r', empty, true);
                sink.append(u'\n', empty, true);
            } else if (along - previous->advance > 0.15f * previous->size) {
                sink.append(u' ', empty, true);
            }
        }
        const int ucs = glyph.ucs < 0 || glyph.ucs > 0x10FFFF ? 0xFFFD : glyph.ucs;
        if (ucs > 0xFFFF) {
            sink.append(QChar::highSurrogate(char32_t(ucs)), box, false, glyph.shown, glyph.further);
            sink.append(QChar::lowSurrogate(char32_t(ucs)), box, false, glyph.shown, glyph.further);
        } else {
            sink.append(char16_t(ucs), box, false, glyph.shown, glyph.further);
        }
        previous = &glyph;
    }
    describeCharacters(sink, trace);
    return std::move(sink.raw);
}

class ZuvMupdfEngine final : public ZuvPdfEngine
{
public:
    ZuvMupdfEngine(const QByteArray& bytes, const ZuvPdfEngineOptions& options)
        : m_bytes(bytes)
        , m_options(options)
    {
        m_budget.limit = size_t(std::max<qint64>(options.memoryLimit, 0));
        const fz_alloc_context alloc = {&m_budget, budgetMalloc, budgetRealloc, budgetFree};
        // The store (cached fonts and images) gets a quarter of the limit; the rest is for pages.
        m_ctx = fz_new_context(&alloc, nullptr, m_budget.limit / 4);
        if (m_ctx == nullptr)
            throw ZuvPdfError(QStringLiteral("PDF nije moguće pročitati: nema dovoljno memorije."));
        // Warnings and errors come back as exceptions with their text; nothing goes to stderr.
        fz_set_warning_callback(m_ctx, quiet, nullptr);
        fz_set_error_callback(m_ctx, quiet, nullptr);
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
            fz_drop_stream(m_ctx, stream);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        }
        m_document = document;
        if (failed) {
            const QString message = QString::fromUtf8(fz_caught_message(m_ctx));
            release();
            throw ZuvPdfError(QStringLiteral("PDF nije moguće pročitati: %1").arg(message));
        }
    }

    ~ZuvMupdfEngine() override { release(); }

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
        return ((rotate % 360 + 360) % 360) / 90;
    }

    ZuvPdfRawText pageText(int page) const override
    {
        ContentTrace trace;
        trace.contentLeft = m_options.pageContentLimit;
        GlyphCollector collector;
        collector.fontMetricBoxes = m_options.fontMetricBoxes;
        collector.trace = &trace;
        PageWatch watch(m_options);
        fz_page* volatile loaded = nullptr;
        fz_device* volatile device = nullptr;
        fz_rect bounds{};
        volatile bool failed = false;
        fz_try(m_ctx)
        {
            loaded = fz_load_page(m_ctx, m_document, page);
            bounds = fz_bound_page(m_ctx, loaded);
            auto* text = reinterpret_cast<TextDevice*>(fz_new_device_of_size(m_ctx, int(sizeof(TextDevice))));
            text->collector = &collector;
            text->super.fill_text = fillText;
            text->super.stroke_text = strokeText;
            text->super.clip_text = clipText;
            text->super.clip_stroke_text = clipStrokeText;
            text->super.ignore_text = ignoreText;
            device = &text->super;
            if (pdf_page* pdfPage = pdf_page_from_fz_page(m_ctx, loaded)) {
                // The page's own content with its codes traced, then what the page draws on top.
                runTraced(pdfPage, device, trace, watch.cookie());
                pdf_run_page_annots(m_ctx, pdfPage, device, fz_identity, watch.cookie());
                pdf_run_page_widgets(m_ctx, pdfPage, device, fz_identity, watch.cookie());
            } else {
                fz_run_page(m_ctx, loaded, device, fz_identity, watch.cookie());
            }
            fz_close_device(m_ctx, device);
        }
        fz_always(m_ctx)
        {
            fz_drop_device(m_ctx, device);
            fz_drop_text(m_ctx, collector.lastText);
            fz_drop_page(m_ctx, loaded);
            for (const ShownFont& font : trace.fonts)
                pdf_drop_font(m_ctx, font.desc);
        }
        fz_catch(m_ctx)
        {
            failed = true;
        }
        watch.throwIfStopped();
        if (trace.contentSpent)
            throw ZuvPdfError(zuvPdfPageTooLargeMessage(m_options.pageContentLimit));
        if (failed)
            engineFailure(m_ctx);
        return textOf(collector.glyphs, bounds.x0, bounds.y0, trace);
    }

    QImage render(int page, int width, int height, const QColor& background) const override
    {
        if (width <= 0 || height <= 0)
            return QImage();
        QImage image;
        PageWatch watch(m_options);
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
            const fz_matrix ctm = fz_concat(fz_translate(-bounds.x0, -bounds.y0),
                                            fz_scale(float(width) / pageWidth, float(height) / pageHeight));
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
            fz_run_page(m_ctx, loaded, device, ctm, watch.cookie());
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
        if (!failed && watch.cookie()->abort == 0) {
            image = QImage(width, height, QImage::Format_ARGB32_Premultiplied);
            const unsigned char* samples = fz_pixmap_samples(m_ctx, pixmap);
            const ptrdiff_t stride = fz_pixmap_stride(m_ctx, pixmap);
            for (int y = 0; y < height; ++y)
                std::memcpy(image.scanLine(y), samples + y * stride, size_t(width) * 4);
        }
        fz_drop_pixmap(m_ctx, pixmap);
        watch.throwIfStopped();
        return image;
    }

private:
    struct PageInfo
    {
        fz_rect bounds{};
        int rotate = 0;
    };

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

    // Runs the page's content stream as the engine draws it, with its text operators hooked so that
    // the trace learns each glyph's character code and font.
    void runTraced(pdf_page* page, fz_device* device, ContentTrace& trace, fz_cookie* cookie) const
    {
        pdf_processor* volatile processor = nullptr;
        fz_stream* volatile measured = nullptr;
        fz_try(m_ctx)
        {
            fz_rect mediabox{};
            fz_matrix ctm{};
            pdf_page_transform(m_ctx, page, &mediabox, &ctm);
            pdf_obj* resources = pdf_page_resources(m_ctx, page);
            pdf_obj* contents = pdf_page_contents(m_ctx, page);
            measured = pdf_open_contents_stream(m_ctx, page->doc, contents);
            if (!spendContent(m_ctx, measured, trace.contentLeft)) {
                trace.contentSpent = true;
                fz_throw(m_ctx, FZ_ERROR_GENERIC, "page content over its limit");
            }
            trace.doc = page->doc;
            trace.resources = {resources};
            processor = pdf_new_run_processor(m_ctx, device, ctm, "View", nullptr, nullptr, nullptr);
            pdf_processor* p = processor;
            const auto hook = [](auto& original, auto& slot, auto replacement) {
                original = slot;
                if (slot != nullptr)
                    slot = replacement;
            };
            hook(trace.q, p->op_q, traceq);
            hook(trace.Q, p->op_Q, traceQ);
            hook(trace.Tf, p->op_Tf, traceTf);
            hook(trace.Tj, p->op_Tj, traceTj);
            hook(trace.TJ, p->op_TJ, traceTJ);
            hook(trace.squote, p->op_squote, traceSquote);
            hook(trace.dquote, p->op_dquote, traceDquote);
            hook(trace.doForm, p->op_Do_form, traceDoForm);
            fz_set_user_context(m_ctx, &trace);
            pdf_process_contents(m_ctx, processor, page->doc, resources, contents, cookie);
            pdf_close_processor(m_ctx, processor);
        }
        fz_always(m_ctx)
        {
            fz_drop_stream(m_ctx, measured);
            fz_set_user_context(m_ctx, nullptr);
            pdf_drop_processor(m_ctx, processor);
        }
        fz_catch(m_ctx)
        {
            fz_rethrow(m_ctx);
        }
    }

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
    const ZuvPdfEngineOptions m_options;
    MemoryBudget m_budget;
    fz_context* m_ctx = nullptr;
    fz_document* m_document = nullptr;
    int m_pageCount = 0;
};

} // namespace

} // namespace zuv

// What libzuv_app.so takes from the module (zuv_pdf_engine.cpp); failures are thrown as the
// engine throws them.
extern "C" __attribute__((visibility("default"))) zuv::ZuvPdfEngine*
zuvPdfEngineOpen(const QByteArray& bytes, const zuv::ZuvPdfEngineOptions& options)
{
    return new zuv::ZuvMupdfEngine(bytes, options);
}
