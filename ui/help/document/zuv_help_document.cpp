/*
 * Prepares help documents for storing and editing. cleanDelta reduces a list of insert operations
 * to the attributes and embeds the help accepts, and editableDelta regroups such a list so that
 * paragraph attributes sit on the line breaks. imageData turns picture bytes into a PNG data URI,
 * the one picture form that cleanDelta keeps. ZuvDocumentProcessing reports the progress of long
 * work and lets it be stopped between steps.
 */
#include "ui/help/document/zuv_help_document.h"

#include "ui/help/document/zuv_help_layout.h"
#include "ui/help/document/zuv_help_table.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QPointer>
#include <QRegularExpression>
#include <QTimer>

#include <qcoro/qcorotimer.h>

namespace zuv {

namespace {

// A key missing here is dropped by cleanAttributes. "style" passes there unchecked, because its
// validity depends on the embed it belongs to, which cleanDelta knows.
const QStringList& allowedKeys()
{
    static const QStringList keys{"bold",   "italic", "underline", "strike", "font",       "size", "header",
                                  "list",   "indent", "align",     "link",   "color", "background", "style"};
    return keys;
}

const QStringList& fonts()
{
    static const QStringList names{"Arial", "Times New Roman", "Courier New", "Georgia", "Verdana"};
    return names;
}

// These keys describe a whole paragraph, so editableDelta moves them from the text to its line
// break.
bool isParagraphKey(const QString& key)
{
    return key == u"header" || key == u"list" || key == u"indent" || key == u"align";
}

bool keepSize(const ZuvDocValue& value)
{
    static const QStringList named{"10", "12", "14", "16", "20", "24", "small", "large", "huge"};
    const QString text = value.textForm();
    if (named.contains(text))
        return true;
    // Allows one or two digits and one decimal, so "9.5" passes, "12.25" fails here and "5" fails
    // the range below. \z, unlike $, also refuses a trailing line feed.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,2}(?:\\.\\d)?\\z"));
    if (!pattern.match(text).hasMatch())
        return false;
    const double size = text.toDouble();
    return size >= 6 && size <= 96;
}

// Missing or null attributes give an empty map, while anything else that is not a map throws and
// so ends the whole cleanDelta call. A single bad entry is merely dropped.
ZuvDocMap cleanAttributes(const ZuvDocValue* value)
{
    if (!value || value->isNull())
        return {};
    if (!value->isMap())
        throw AppError(QStringLiteral("Atributi dokumenta nisu ispravni."));
    static const QRegularExpression link(QStringLiteral("^(https?://|mailto:)"),
                                         QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression colour(QStringLiteral("^#[0-9a-fA-F]{6}\\z"));
    ZuvDocMap out;
    for (const auto& [key, item] : value->map().entries()) {
        if (!allowedKeys().contains(key))
            continue;
        if (key == u"font" && !(item.isText() && fonts().contains(item.text())))
            continue;
        if (key == u"size" && !keepSize(item))
            continue;
        if (key == u"link" && !link.match(item.textForm()).hasMatch())
            continue;
        if ((key == u"color" || key == u"background") && !colour.match(item.textForm()).hasMatch())
            continue;
        // An unknown list kind becomes a bullet instead of being dropped, so the paragraph remains
        // a list item.
        if (key == u"list" && !(item.isText() && (item.text() == u"ordered" || item.text() == u"bullet"))) {
            out.set(key, QStringLiteral("bullet"));
            continue;
        }
        out.set(key, item);
    }
    return out;
}

} // namespace

// Leaves out the "attributes" key when there are none, so plain text has a single form.
ZuvDocValue ZuvHelpDocument::operation(ZuvDocValue insert, ZuvDocMap attributes)
{
    ZuvDocMap op;
    op.set(QStringLiteral("insert"), std::move(insert));
    if (!attributes.isEmpty())
        op.set(QStringLiteral("attributes"), std::move(attributes));
    return ZuvDocValue(std::move(op));
}

QString ZuvHelpDocument::placeholder()
{
    return QStringLiteral("[Sliku nalepite iz clipboarda ili umetnite iz fajla]");
}

// Elements that are not maps or have no "insert" are skipped. An embed that is neither a table nor
// a PNG data URI is replaced by the placeholder text, which keeps its other attributes.
ZuvDocList ZuvHelpDocument::cleanDelta(const ZuvDocList& operations)
{
    ZuvDocList out;
    out.reserve(operations.size());
    for (const ZuvDocValue& element : operations) {
        if (!element.isMap())
            continue;
        const ZuvDocValue* insert = element.map().find(QStringLiteral("insert"));
        if (!insert)
            continue;
        ZuvDocMap attributes = cleanAttributes(element.map().find(QStringLiteral("attributes")));
        // Points into `attributes`, so it has to be read before the entry is removed or the map is
        // moved into the operation.
        const ZuvDocValue* style = attributes.find(QStringLiteral("style"));
        if (insert->isMap() && insert->map().contains(QStringLiteral("help-table"))) {
            ZuvHelpTable table = ZuvHelpTable::parse(*insert->map().find(QStringLiteral("help-table")));
            // A cell is itself a list of operations and is cleaned by the same rules, tables
            // inside it included.
            for (ZuvHelpTable::Row& row : table.rows)
                for (ZuvHelpTable::Cell& cell : row)
                    cell = cleanDelta(cell);
            if (style && !ZuvHelpImageLayout::valid(*style))
                attributes.remove(QStringLiteral("style"));
            out.push_back(ZuvHelpDocument::operation(table.embed(), std::move(attributes)));
            continue;
        }
        ZuvDocValue kept = *insert;
        bool picture = false;
        if (insert->isMap()) {
            const ZuvDocValue* image = insert->map().find(QStringLiteral("image"));
            picture = image && image->isText() && image->text().startsWith(u"data:image/png;base64,");
            if (!picture)
                kept = placeholder();
        }
        // A layout belongs to a picture kept as one: the text put in place of a broken one has none
        // (no writer could give it back).
        if (style && (!picture || !ZuvHelpImageLayout::valid(*style)))
            attributes.remove(QStringLiteral("style"));
        out.push_back(ZuvHelpDocument::operation(std::move(kept), std::move(attributes)));
    }
    return out;
}

// Gives each line feed an operation of its own with the paragraph attributes, and the text between
// them only character attributes. "Title" with header 1 followed by a plain line feed becomes a
// bare "Title" and a line feed with header 1. Elements and their attributes must be maps, as
// cleanDelta returns them.
ZuvDocList ZuvHelpDocument::editableDelta(const ZuvDocList& operations)
{
    ZuvDocList out;
    // Paragraph attributes seen since the last line break; they outlive the operation because the
    // break may come in a later one.
    ZuvDocMap pending;
    for (const ZuvDocValue& element : operations) {
        const ZuvDocValue* insert = element.map().find(QStringLiteral("insert"));
        // Embeds pass through with their attributes and leave `pending` alone, so a break after a
        // picture still gets what the text before it set.
        if (!insert || !insert->isText()) {
            out.push_back(element);
            continue;
        }
        ZuvDocMap block;
        ZuvDocMap character;
        if (const ZuvDocValue* attributes = element.map().find(QStringLiteral("attributes"))) {
            for (const auto& [key, item] : attributes->map().entries())
                (isParagraphKey(key) ? block : character).set(key, item);
        }
        for (const auto& [key, item] : block.entries())
            pending.set(key, item);
        const QString& text = insert->text();
        qsizetype start = 0;
        while (start < text.size()) {
            const qsizetype end = text.indexOf(u'\n', start);
            if (end == start) {
                out.push_back(ZuvHelpDocument::operation(QStringLiteral("\n"), pending));
                start = end + 1;
                // A break that ends the operation closes its paragraph attributes; one inside it
                // hands the operation's own ones to the next paragraph.
                pending = start < text.size() ? block : ZuvDocMap{};
                continue;
            }
            const qsizetype stop = end < 0 ? text.size() : end;
            out.push_back(ZuvHelpDocument::operation(text.mid(start, stop - start), character));
            // Stops on the line feed itself, if there is one, so the next turn finds it at `start`
            // and writes it with `pending`.
            start = stop;
        }
    }
    return out;
}

QString ZuvHelpDocument::imageData(const QByteArray& bytes)
{
    constexpr qsizetype kLimit = 8388608;
    if (bytes.size() > kLimit)
        throw AppError(QStringLiteral("Slika je veća od 8 MB."));
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is checked before any pixel is decoded, so a small file claiming a huge picture
    // costs nothing.
    const QSize size = reader.size();
    // 8000 by 4000 is exactly 32000000 pixels and passes; 8000 by 4001 does not.
    auto tooLarge = [](QSize s) {
        return s.width() > 8000 || s.height() > 8000 || qint64(s.width()) * s.height() > 32000000;
    };
    if (size.isValid() && tooLarge(size))
        throw AppError(QStringLiteral("Slika ima prevelike dimenzije."));
    // The limit is in megabytes and static in Qt, so it holds for every image reader in the
    // process. 8000 by 4000 at four bytes a pixel needs about 122 and fits.
    reader.setAllocationLimit(256);
    QImage image = reader.read();
    if (image.isNull())
        throw AppError(QStringLiteral("Slika nije prepoznata."));
    // Repeated because some formats give no size before decoding, in which case the first check
    // was skipped.
    if (tooLarge(image.size()))
        throw AppError(QStringLiteral("Slika ima prevelike dimenzije."));
    QByteArray png;
    QBuffer out(&png);
    out.open(QIODevice::WriteOnly);
    image.save(&out, "PNG");
    // Writing as PNG can make a picture larger than its source, a photo for instance, so the
    // result is measured again, before base64 adds a third.
    if (png.size() > kLimit)
        throw AppError(QStringLiteral("PNG slika je veća od 8 MB."));
    return QStringLiteral("data:image/png;base64,") + QString::fromLatin1(png.toBase64());
}

ZuvDocumentProcessing::ZuvDocumentProcessing(QObject* parent)
    : QObject(parent)
    , m_message(QStringLiteral("Priprema dokumenta…"))
{}

// Publishes the state, then waits for one turn of the event loop so that the window can repaint
// and a click on cancel can arrive. Leaving out `done` or `count` keeps its last value.
QCoro::Task<> ZuvDocumentProcessing::update(QString message, std::optional<int> done, std::optional<int> count)
{
    // The object may be deleted during the wait; the guard lives in the coroutine and is tested
    // before any member is touched again.
    QPointer<ZuvDocumentProcessing> self(this);
    m_message = std::move(message);
    if (done)
        m_done = *done;
    if (count)
        m_count = *count;
    emit changed();
    QTimer turn;
    turn.setSingleShot(true);
    // Has to run before the wait, since QCoro does not suspend on an inactive timer.
    turn.start(0);
    co_await turn;
    // A progress released meanwhile counts as a stop: nobody waits for the result any more.
    if (!self || self->m_cancelled)
        throw ZuvDocumentProcessingCancelled();
}

// Only sets the flag; the work goes on until its current or next update resumes from the wait and
// throws.
void ZuvDocumentProcessing::cancel()
{
    m_cancelled = true;
    m_message = QStringLiteral("Prekid obrade…");
    emit changed();
}

} // namespace zuv
