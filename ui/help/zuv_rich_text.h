#pragma once

#include "ui/help/document/zuv_delta.h"
#include "ui/help/document/zuv_help_layout.h"
#include "ui/help/document/zuv_help_table.h"

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRectF>
#include <QTextCharFormat>
#include <QTextObjectInterface>
#include <functional>
#include <memory>
#include <vector>

class QTextBlock;
class QTextDocument;
class QTextCursor;
class QTextEdit;

namespace zuv {

// An embed's value on its character. Formats compare and hash embeds by this id, so a large table
// is neither compared nor copied when the document looks its format up.
struct ZuvEmbedData
{
    ZuvDocValue value;
    // A help table's parsed form, made once per embed (given when the caller has it).
    mutable std::optional<ZuvHelpTable> table;
    mutable bool parsed = false;
    const ZuvHelpTable* parsedTable() const;
    // A table's row heights as drawn at `rowsWidth` pixels; NaN for a row not measured yet. A
    // write of the table keeps the heights of the rows it did not change.
    mutable double rowsWidth = -1;
    mutable std::vector<double> rowHeights;
    // The JSON text of each row of `table` as `value` holds it, when a write made it; the next
    // write encodes only the rows it changed.
    mutable std::vector<QByteArray> rowJson;
};

struct ZuvEmbedRef
{
    std::shared_ptr<const ZuvEmbedData> data;
    quint64 id = 0;
    bool operator==(const ZuvEmbedRef& other) const { return id == other.id; }
};

// A rich document held in a QTextDocument and read and written as a delta. Positions are the
// same in both: one per UTF-16 unit, one per embed (an object replacement character whose format
// carries the embed), one per paragraph end. Changes are reported after the edit, queued to the
// next turn of the event loop, with the content from before it.
class ZuvRichTextController : public QObject
{
    Q_OBJECT
public:
    static constexpr int kEmbedObject = QTextFormat::UserObject + 51;
    // The embed's value on its character; the operation's attributes (JSON) on every character and
    // on every paragraph, which the visible format follows.
    // `kContinues` marks a block whose paragraph began in the block before, which ends with a form
    // feed: on A4 sheets a form feed inside a paragraph ends its line, and the rest of the paragraph
    // goes on in a block of its own on the next sheet; the paragraph end between them is not stored.
    enum Property { kEmbedJson = QTextFormat::UserProperty + 510, kAttributes, kBlockAttributes, kOwnPage, kContinues };

    explicit ZuvRichTextController(QObject* parent = nullptr);

    QTextDocument* document() const { return m_document; }

    // Replaces the content; the history starts empty and no change is reported.
    void load(const ZuvDelta& document);
    // The content as a delta (the editor's layout: paragraph attributes on the line break), at the
    // document's positions.
    ZuvDelta delta() const;
    // The content as it is stored: a paragraph the sheets continue after a form feed is one again.
    ZuvDelta content() const;
    // `position` is the end of a form feed's line whose paragraph goes on in the next block.
    bool continuesAfter(qsizetype position) const;
    qsizetype length() const;

    // Reports at once an edit whose report still waits for the next turn of the event loop (and
    // what its handlers changed in turn), so that a save or a close about to read the state counts it.
    void flushChanges();
    // Applies a change as one undo step. `quiet` reports no change (a layout written back by an
    // embed); `joinHistory` merges it into the previous undo step instead of adding one.
    void apply(const ZuvDelta& change, bool quiet = false, bool joinHistory = false);
    // Replaces [from, to) with a document piece as one undo step, caret after it.
    void replace(qsizetype from, qsizetype to, const ZuvDelta& piece);
    // Character attributes (null removes) over [from, to) as one undo step.
    void format(qsizetype from, qsizetype to, const ZuvDocMap& attributes);
    // Attributes of the character before `position` (of the one at it at the start of a line).
    ZuvDocMap attributesAt(qsizetype position) const;
    // The attributes of the paragraph holding `position`.
    ZuvDocMap paragraphAttributes(qsizetype position) const;

    // Called before a paste or an import is inserted: cleans what came from outside.
    std::function<ZuvDelta(const ZuvDelta&)> replacementHook;

    bool readOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly);

    // On A4 sheets a paragraph ending in a form feed ends its sheet: such paragraphs carry the
    // layout's page break after them, set within the edit that made them, so undo keeps it.
    void setPageBreaks(bool on);
    bool pageBreaks() const { return m_pageBreaks; }
    // The first position of every page of a document laid out on pages (its page size has a
    // height), from the lines as laid out; the paragraph end after a form feed opens the next page.
    static std::vector<qsizetype> pageStarts(const QTextDocument* document);
    // Brings the page breaks in line after an edit the text view made itself, joined to that
    // edit's undo step (outside the history while it is still empty, right after a load): the
    // sheets are filled as the headless pages are (`ZuvEditorPagination::Fill`), so a paragraph
    // that no longer fits on its sheet opens the next one whole, and plain text taller than a
    // page opens one and goes on between its lines (a break before it marked `kOwnPage`).
    // False when nothing needed it; never after an undo, whose step brought its breaks back.
    bool markPageBreaks();
    // The resolution at which the text layout reads the lengths of the formats (margins, indents):
    // on a device of another resolution it scales them by device ÷ this.
    static double formatDpi();

    // Geometry helpers over a view of this document.
    static QRectF caretRect(QTextEdit* view, qsizetype position);
    static std::pair<qsizetype, qsizetype> lineRange(QTextEdit* view, qsizetype position);
    static std::pair<qsizetype, qsizetype> wordAt(const QTextDocument* document, qsizetype position);
    static qsizetype positionAbove(QTextEdit* view, qsizetype position);
    static qsizetype positionBelow(QTextEdit* view, qsizetype position);

    // The formats one operation is written with.
    static QTextCharFormat charFormat(const ZuvDocMap& attributes);
    static ZuvDocMap charAttributes(const QTextCharFormat& format);
    // A paragraph's own attributes (header, list, indent, align).
    static ZuvDocMap blockAttributesOf(const QTextBlock& block);
    static QTextCharFormat embedFormat(const ZuvDocValue& embed, const ZuvDocMap& attributes,
                                       const ZuvHelpTable* parsed = nullptr);
    // Writes a help table over the embed at `offset`, quietly and into the last undo step when
    // `joinHistory` (a table's own editing writes back on every keystroke).
    void writeTable(qsizetype offset, const ZuvHelpTable& table, bool joinHistory);

signals:
    // After an edit: the change and the document before it. Queued: one per event-loop turn.
    void changed(const zuv::ZuvDelta& change, const zuv::ZuvDelta& before);

private:
    void contentsChanged();
    void report();
    void insertPiece(QTextCursor& cursor, const ZuvDelta& piece);
    void showHeading(const QTextBlock& block);
    bool fixPageBreaks(qsizetype from, qsizetype to);
    // On A4 sheets a form feed inside a paragraph ends its line: the rest goes on in a block of its
    // own (`kContinues`), and a continued block whose form feed went becomes a paragraph of its own.
    bool splitFormFeeds();

    QTextDocument* m_document;
    ZuvDelta m_known;
    bool m_pending = false;
    bool m_loading = false;
    bool m_quiet = false;
    bool m_readOnly = false;
    bool m_pageBreaks = false;
};

// Draws embeds in place: a picture at its layout's width, a help table as its grid with each
// cell's text. A live editor widget can lie over the box it reserves.
class ZuvEmbedObject : public QObject, public QTextObjectInterface
{
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    explicit ZuvEmbedObject(QObject* parent = nullptr) : QObject(parent) {}
    // Registers the drawing of embeds on the document's layout.
    static void install(QTextDocument* document);

    // Where a picture and its side texts lie in the box of a line `available` pixels wide (picture
    // moved down by y and across by x, the side columns beside it, 12 pixels off it); the box is
    // as high as the taller of the picture and the side texts. `width` overrides the layout's
    // width while a corner handle is dragged.
    struct ImageBox
    {
        QRectF picture;
        QRectF left;  // empty when no text stands left
        QRectF right; // empty when no text stands right
        double height = 0;
    };
    static ImageBox imageBox(const ZuvHelpImageLayout& layout, double aspectRatio, double available,
                             const QFont& font, std::optional<double> width = std::nullopt);
    // A font as the document's layout shows it: at the layout's own resolution (the paged
    // sheets' scale) as a pixel size, so a painter on the screen draws it at that size too.
    static QFont shownFont(const QTextDocument* document, const QFont& font);
    // The width a picture of this document is laid out in.
    static double availableWidth(QTextDocument* document);
    // The heights of a table embed's rows as drawn (each the tallest of its cells' styled texts
    // laid out at the column's width, at least a line), measured once per row and width.
    static std::vector<double> tableRowHeights(QTextDocument* document, const QTextFormat& format);
    // A cell's text as the document draws it, each run in its own format, inside the cell's box
    // (its padding kept); the box's background and frame are the caller's.
    static void drawTableCell(QPainter* painter, QTextDocument* document, const QRectF& cell, const ZuvHelpTable::Cell& content);
    // The texts beside a table embed (its layout's text mode "left", "right" or "both"), in its
    // box: the left one from the box's edge to 10 pixels before the table, the right one from 10
    // pixels after it to the text width; each at least three lines high. Empty rectangles for a
    // side without text.
    struct TableSides
    {
        QRectF left;
        QRectF right;
        QString leftText;
        QString rightText;
    };
    static TableSides tableSides(QTextDocument* document, const QTextFormat& format);
    // The area a table embed takes in its box, which belongs to the table for a click: the grid
    // alone, or with text beside it the line from the box's edge across the texts and the grid.
    // Null for an embed that is no table.
    static QRectF tableBlock(QTextDocument* document, const QTextFormat& format);
    // A table embed's own width (its columns' share of the text width), in pixels.
    static double tableWidth(QTextDocument* document, const ZuvHelpTable& table);
    // How far a table embed is moved across and down its line (its layout's x and y), in pixels.
    static QPointF tableOffset(QTextDocument* document, const QTextFormat& format);
    QSizeF intrinsicSize(QTextDocument* document, int position, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
                    const QTextFormat& format) override;
};

} // namespace zuv

Q_DECLARE_METATYPE(zuv::ZuvDelta)
Q_DECLARE_METATYPE(zuv::ZuvEmbedRef)
