/*
 * Keeps a QTextDocument and its delta in step, and lays out and paints the pictures and tables
 * inside it. Content enters through load() or apply(), which write attributes into Qt formats both
 * as looks and as JSON text; delta() reads that JSON back, so the looks are never the source.
 * Edits in the document set m_pending and queue report(), which diffs m_known against delta() and
 * emits `changed`. Form feeds and full sheets become block page-break policies, corrected by
 * markPageBreaks() once heights are known. ZuvEmbedObject measures and draws each embed from the
 * ZuvEmbedData its character format shares.
 */
#include "ui/help/zuv_rich_text.h"

#include "ui/help/document/zuv_editor_pagination.h"
#include "ui/help/document/zuv_help_layout.h"
#include "ui/help/document/zuv_help_table.h"

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextFrame>
#include <QTextLayout>
#include <atomic>
#include <cmath>
#include <limits>

namespace zuv {

namespace {

constexpr QChar kLineFeed(0x000A);
constexpr QChar kFormFeed(0x000C);

// These four keys describe a whole paragraph and travel on the line feed that ends it; other keys
// belong to characters. split() divides a map by this test alone, so a key lands in exactly one of
// its two halves.
bool isParagraphKey(const QString& key)
{
    return key == u"header" || key == u"list" || key == u"indent" || key == u"align";
}

QString jsonText(const ZuvDocValue& value) { return QString::fromUtf8(zuvDocJson(value)); }

// Reads back what jsonText() stored in a format property. A property that was never set gives an
// empty string and so an empty map, as does JSON whose top value is not a map.
ZuvDocMap mapFrom(const QVariant& json)
{
    const QString text = json.toString();
    if (text.isEmpty())
        return {};
    const ZuvDocValue value = zuvParseDocJson(text.toUtf8());
    return value.isMap() ? value.map() : ZuvDocMap();
}

ZuvDocMap split(const ZuvDocMap& attributes, bool paragraph)
{
    ZuvDocMap out;
    for (const auto& [key, value] : attributes.entries())
        if (isParagraphKey(key) == paragraph)
            out.set(key, value);
    return out;
}

// Attributes of `b` over `a`, a null value removing one.
ZuvDocMap over(const ZuvDocMap& a, const ZuvDocMap& b)
{
    // The first loop asks only whether `b` names the key, so a null in `b` drops the value of `a`,
    // and the second loop then leaves the null out. {bold, size} over {bold: null, italic: true}
    // gives {size, italic}.
    ZuvDocMap out;
    for (const auto& [key, value] : a.entries())
        if (!b.contains(key))
            out.set(key, value);
    for (const auto& [key, value] : b.entries())
        if (!value.isNull())
            out.set(key, value);
    return out;
}

// Builds the format from nothing but the attributes. Page-break policy and the kOwnPage and
// kContinues marks are not among them, so a caller that replaces a block's format with this one
// loses those.
QTextBlockFormat blockFormat(const ZuvDocMap& attributes)
{
    QTextBlockFormat format;
    format.setBottomMargin(5);
    Qt::Alignment alignment = Qt::AlignLeft;
    if (const ZuvDocValue* align = attributes.find(QStringLiteral("align"))) {
        const QString text = align->textForm();
        alignment = text == u"center" ? Qt::AlignHCenter
                  : text == u"right"  ? Qt::AlignRight
                  : text == u"justify" ? Qt::AlignJustify
                                       : Qt::AlignLeft;
    }
    format.setAlignment(alignment);
    // A list item sits one step deeper than its own indent: indent 2 with a list gives 3, a list
    // alone gives 1.
    int indent = 0;
    if (const ZuvDocValue* value = attributes.find(QStringLiteral("indent")))
        indent = int(value->number());
    if (attributes.contains(QStringLiteral("list")))
        ++indent;
    format.setIndent(indent);
    // Alignment and indent cannot be turned back into attributes (indent 1 may be a list or an
    // indent), so the exact map goes along for blockAttributes() to read.
    if (!attributes.isEmpty())
        format.setProperty(ZuvRichTextController::kBlockAttributes, jsonText(attributes));
    return format;
}

// Gives a null value for a format that carries no embed data.
ZuvDocValue embedOf(const QTextFormat& format)
{
    const ZuvEmbedRef ref = format.property(ZuvRichTextController::kEmbedJson).value<ZuvEmbedRef>();
    return ref.data ? ref.data->value : ZuvDocValue();
}

ZuvDocMap blockAttributes(const QTextBlockFormat& format)
{
    return mapFrom(format.property(ZuvRichTextController::kBlockAttributes));
}

// The document text of a fragment's characters, an embed each on its own, and the paragraph's end
// unless `withEnd` is false (a form feed's line whose paragraph goes on in the next block).
void appendBlock(ZuvDelta& out, const QTextBlock& block, bool withEnd = true)
{
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid())
            continue;
        const QTextCharFormat format = fragment.charFormat();
        const ZuvDocMap attributes = mapFrom(format.property(ZuvRichTextController::kAttributes));
        if (format.objectType() == ZuvRichTextController::kEmbedObject) {
            const ZuvDocValue embed = embedOf(format);
            // Neighbouring embeds of equal format may share one fragment, whose length is then the
            // number of embeds. Each must count as one item, or the delta's positions would drift
            // from the document's.
            for (int i = 0; i < fragment.length(); ++i)
                out.insertEmbed(embed, attributes);
            continue;
        }
        QString text = fragment.text();
        // One character replaces one, so the delta stays as long as the document text.
        text.replace(QChar::LineSeparator, kLineFeed);
        out.insert(text, attributes);
    }
    if (withEnd)
        out.insert(QString(kLineFeed), blockAttributes(block.blockFormat()));
}

// True for a block that splitFormFeeds() cut off from the paragraph before it. An invalid block,
// as after the last one, gives false, so callers can pass next() unchecked.
bool continues(const QTextBlock& block)
{
    return block.isValid() && block.blockFormat().boolProperty(ZuvRichTextController::kContinues);
}

} // namespace

ZuvRichTextController::ZuvRichTextController(QObject* parent)
    : QObject(parent)
    , m_document(new QTextDocument(this))
{
    // Registered so that a queued connection can carry a ZuvDelta argument of `changed`.
    qRegisterMetaType<ZuvDelta>();
    m_document->setDocumentMargin(0);
    // The help page's type in print points, the same as its pagination.
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(12);
    m_document->setDefaultFont(font);
    ZuvEmbedObject::install(m_document);
    // The arguments are ignored because report() finds the change by comparing whole deltas. This
    // signal also comes for plain format changes, such as page breaks, which then give an empty
    // diff.
    connect(m_document, &QTextDocument::contentsChange, this, [this](int, int, int) { contentsChanged(); });
    // Even an empty document holds one paragraph end, so the known content starts as a single line
    // feed and not as nothing.
    load(ZuvDelta().insert(QString(kLineFeed)));
}

// Turns a map into looks and keeps the map itself as JSON. Paragraph keys are normally split off
// by the caller; only headings pass `header` in, to get its size, and then put the characters' own
// JSON back.
QTextCharFormat ZuvRichTextController::charFormat(const ZuvDocMap& attributes)
{
    QTextCharFormat format;
    const auto flag = [&](const char* key) {
        const ZuvDocValue* value = attributes.find(QString::fromLatin1(key));
        return value && value->isTrue();
    };
    format.setFontWeight(flag("bold") ? QFont::Bold : QFont::Normal);
    format.setFontItalic(flag("italic"));
    format.setFontUnderline(flag("underline"));
    format.setFontStrikeOut(flag("strike"));
    format.setFontFamilies(QStringList{attributes.contains(QStringLiteral("font"))
                                           ? attributes.find(QStringLiteral("font"))->textForm()
                                           : QStringLiteral("Arial")});
    // Named sizes become 10, 18 and 24 points and any other text is read as a number. Text that is
    // no number reads as 0 and, like a negative size, falls back to 12.
    double size = 12;
    if (const ZuvDocValue* value = attributes.find(QStringLiteral("size"))) {
        const QString text = value->textForm();
        size = text == u"small" ? 10 : text == u"large" ? 18 : text == u"huge" ? 24 : text.toDouble();
        if (size <= 0)
            size = 12;
    }
    // Header 1 gives 19 points, header 2 gives 16 and header 3 gives 13; header 4 would give 10,
    // so the 12 of plain text wins. A larger size of the characters' own also wins: 24 inside
    // header 1 stays 24.
    if (const ZuvDocValue* header = attributes.find(QStringLiteral("header")))
        size = std::max(size, 22.0 - 3 * header->number());
    format.setFontPointSize(size);
    // A colour name Qt cannot read is not shown, yet it stays in the stored JSON and so survives a
    // round trip through delta().
    if (const ZuvDocValue* colour = attributes.find(QStringLiteral("color")); colour && QColor(colour->textForm()).isValid())
        format.setForeground(QColor(colour->textForm()));
    if (const ZuvDocValue* background = attributes.find(QStringLiteral("background"));
        background && QColor(background->textForm()).isValid())
        format.setBackground(QColor(background->textForm()));
    if (const ZuvDocValue* link = attributes.find(QStringLiteral("link"))) {
        format.setAnchor(true);
        format.setAnchorHref(link->textForm());
    }
    if (!attributes.isEmpty())
        format.setProperty(kAttributes, jsonText(attributes));
    return format;
}

ZuvDocMap ZuvRichTextController::blockAttributesOf(const QTextBlock& block)
{
    return blockAttributes(block.blockFormat());
}

ZuvDocMap ZuvRichTextController::charAttributes(const QTextCharFormat& format)
{
    return mapFrom(format.property(kAttributes));
}

// Parses on the first call and remembers the outcome, failure included, so a value that does not
// parse is tried once and gives null from then on. The pointer lives as long as this object.
const ZuvHelpTable* ZuvEmbedData::parsedTable() const
{
    if (!parsed) {
        parsed = true;
        const ZuvDocValue* data = value.isMap() ? value.map().find(QStringLiteral("help-table")) : nullptr;
        // `parsed` is already set here, so an AppError from the parser ends as "no table" and is
        // not met again at each paint.
        try {
            if (data)
                table = ZuvHelpTable::parse(*data);
        } catch (const AppError&) {
            table.reset();
        }
    }
    return table ? &*table : nullptr;
}

// Swaps the embed at `offset` for one holding `table`, keeping its attributes, as one undo step or
// as part of the previous one. It brings m_known up to date itself, so this write does not come
// out through `changed`.
void ZuvRichTextController::writeTable(qsizetype offset, const ZuvHelpTable& table, bool joinHistory)
{
    // An unreported edit would leave m_known behind the document, and `offset` would then point at
    // the wrong item in it.
    if (m_pending)
        report();
    // Nothing is written unless exactly this position holds an embed.
    const ZuvDelta old = m_known.slice(offset, offset + 1);
    if (old.isEmpty() || !old.ops().front().isEmbed())
        return;
    QTextCursor cursor(m_document);
    cursor.setPosition(int(offset));
    cursor.setPosition(int(offset + 1), QTextCursor::KeepAnchor);
    // The rows this write leaves as they were keep their JSON text and their measured heights: a
    // keystroke in one cell of a large table encodes and measures one row again, not all of them.
    const auto before = cursor.charFormat().property(kEmbedJson).value<ZuvEmbedRef>().data;
    // Rows can be compared by index only if both tables have equally many, and heights carry over
    // only with equal column widths. `before->table` is empty while the old value has not been
    // parsed, and then every row counts as changed.
    const bool sameShape = before && before->table && before->table->widths == table.widths
                           && before->table->rows.size() == table.rows.size();
    const size_t count = table.rows.size();
    std::vector<QByteArray> rowTexts(count);
    std::vector<bool> changed(count, true);
    for (size_t r = 0; r < count; ++r) {
        if (sameShape && before->table->rows[r] == table.rows[r]) {
            changed[r] = false;
            // The old data has row texts only if an earlier call of this method made it. After a
            // load the list is empty, so the first write encodes all rows and later ones reuse
            // them.
            if (before->rowJson.size() == count)
                rowTexts[r] = before->rowJson[r];
        }
        if (rowTexts[r].isNull())
            rowTexts[r] = table.rowJson(r);
    }
    ZuvDocMap value;
    value.set(QStringLiteral("help-table"), QString::fromUtf8(table.encodeRows(rowTexts)));
    const ZuvDocValue embed(std::move(value));
    QTextCharFormat format = embedFormat(embed, old.ops().front().attributes, &table);
    const auto after = format.property(kEmbedJson).value<ZuvEmbedRef>().data;
    // The texts go into the new data object. The old one is left alone, because undo brings back
    // the format that points to it.
    after->rowJson = std::move(rowTexts);
    // Heights hold for one table width, so that width is copied with them. The changed rows get
    // NaN, which tableRowHeights() takes as not yet measured.
    if (sameShape && before->rowsWidth > 0 && before->rowHeights.size() == count) {
        after->rowsWidth = before->rowsWidth;
        after->rowHeights = before->rowHeights;
        for (size_t r = 0; r < count; ++r)
            if (changed[r])
                after->rowHeights[r] = std::numeric_limits<double>::quiet_NaN();
    }
    if (joinHistory)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    // The cursor still selects the old object character, so this replaces it and the document
    // keeps its length.
    cursor.insertText(QString(QChar::ObjectReplacementCharacter), format);
    cursor.endEditBlock();
    // The same step in delta form: the new embed goes in before the old one, which is then
    // removed. The edit above has raised m_pending through contentsChange; clearing it makes the
    // queued report() return at once.
    m_known = m_known.compose(ZuvDelta().retain(offset).insertEmbed(embed, old.ops().front().attributes).remove(1));
    m_pending = false;
}

// `parsed` spares the parse when the caller already holds the table that `embed` encodes. Without
// it the table is read from the value when parsedTable() is first called.
QTextCharFormat ZuvRichTextController::embedFormat(const ZuvDocValue& embed, const ZuvDocMap& attributes,
                                                   const ZuvHelpTable* parsed)
{
    QTextCharFormat format;
    format.setObjectType(kEmbedObject);
    // The value itself, not its JSON: a large table is neither written nor read again per edit.
    static std::atomic<quint64> next{0};
    auto data = std::make_shared<ZuvEmbedData>();
    data->value = embed;
    if (parsed) {
        data->table = *parsed;
        data->parsed = true;
    }
    // The counter gives each format made here a number of its own, even for equal values.
    format.setProperty(kEmbedJson, QVariant::fromValue(ZuvEmbedRef{std::move(data), ++next}));
    if (!attributes.isEmpty())
        format.setProperty(kAttributes, jsonText(attributes));
    return format;
}

// Replaces the whole content without emitting `changed`: m_loading makes contentsChanged() return
// early, and m_known is set from the finished document.
void ZuvRichTextController::load(const ZuvDelta& document)
{
    m_loading = true;
    m_document->clear();
    // Switching undo off, and on again at the end, empties the history, so the user cannot undo
    // back past a load.
    m_document->setUndoRedoEnabled(false);
    QTextCursor cursor(m_document);
    ZuvDelta content = document;
    // A document's last paragraph has to end in a line feed, whose attributes are needed below; an
    // empty delta becomes one bare line feed here.
    if (!content.plainText().endsWith(kLineFeed))
        content.insert(QString(kLineFeed));
    const qsizetype length = content.length();
    const ZuvDelta last = content.slice(length - 1, length);
    // The last line feed is held back because the cleared document already has one paragraph end.
    // For "a\nb\n" the text "a\nb" makes both blocks, and the held-back line feed only gives its
    // format to the block of "b".
    insertPiece(cursor, content.slice(0, length - 1));
    QTextCursor end(m_document);
    end.movePosition(QTextCursor::End);
    end.setBlockFormat(blockFormat(split(last.ops().front().attributes, true)));
    showHeading(end.block());
    // Splitting comes first, since it makes the paragraphs that end in a form feed and that
    // fixPageBreaks() then gives their policy.
    if (m_pageBreaks) {
        splitFormFeeds();
        fixPageBreaks(0, m_document->characterCount());
    }
    m_document->setUndoRedoEnabled(true);
    m_document->setModified(false);
    // Read back instead of taken from the argument, because a closing line feed or blocks split at
    // form feeds may have been added.
    m_known = delta();
    m_loading = false;
}

// Enlarges the characters of a heading. It does nothing for other paragraphs, so it cannot take a
// heading's size away again; format() does that itself.
void ZuvRichTextController::showHeading(const QTextBlock& block)
{
    const ZuvDocMap paragraph = blockAttributes(block.blockFormat());
    if (!paragraph.contains(QStringLiteral("header")))
        return;
    // A heading's size shows on its characters; their own attributes stay what the delta says.
    QTextCursor cursor(m_document);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment fragment = it.fragment();
        if (!fragment.isValid() || fragment.charFormat().objectType() == kEmbedObject)
            continue;
        // The paragraph's keys are laid over the characters' own, only to compute the look. The
        // line after puts the old JSON back, or `header` would turn up as a character attribute in
        // delta().
        QTextCharFormat shown = charFormat(over(charAttributes(fragment.charFormat()), split(paragraph, true)));
        shown.setProperty(kAttributes, fragment.charFormat().property(kAttributes));
        cursor.setPosition(fragment.position());
        cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
        cursor.setCharFormat(shown);
    }
}

// Inserts the text and embeds of `piece` at the cursor and leaves the cursor behind them.
// Operations other than inserts are skipped.
void ZuvRichTextController::insertPiece(QTextCursor& cursor, const ZuvDelta& piece)
{
    for (const ZuvDeltaOp& op : piece.ops()) {
        if (op.kind != ZuvDeltaOp::Kind::Insert)
            continue;
        if (op.isEmbed()) {
            cursor.insertText(QString(QChar::ObjectReplacementCharacter), embedFormat(op.embed, op.attributes));
            continue;
        }
        const QTextCharFormat format = charFormat(split(op.attributes, false));
        const QStringList lines = op.text.split(kLineFeed);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (!lines[i].isEmpty())
                cursor.insertText(lines[i], format);
            if (i + 1 < lines.size()) {
                // The break ends the paragraph before it; the rest keeps its own paragraph format.
                const QTextBlockFormat rest = cursor.blockFormat();
                // Inserting "x\ny" between the letters of the paragraph "ab" gives "ax" and "yb".
                // "yb" keeps the old paragraph's format, passed as `rest`, while "ax" gets the
                // format that came with the inserted line feed.
                cursor.insertBlock(rest, format);
                QTextCursor ended(cursor.block().previous());
                ended.setBlockFormat(blockFormat(split(op.attributes, true)));
                showHeading(ended.block());
            }
        }
    }
}

// One item per document character, paragraph ends included, so an offset in this delta is also a
// cursor position. The blocks cut at form feeds therefore count as paragraphs here; content()
// joins them again.
ZuvDelta ZuvRichTextController::delta() const
{
    ZuvDelta out;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        appendBlock(out, block);
    return out;
}

// Like delta(), but without the line feeds that exist only because splitFormFeeds() cut a
// paragraph. Offsets after such a cut are smaller than document positions, by one for each cut.
ZuvDelta ZuvRichTextController::content() const
{
    ZuvDelta out;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next())
        appendBlock(out, block, !continues(block.next()));
    return out;
}

// True if `position` is a paragraph end that content() leaves out. A block's length includes its
// end, so the end of a block at 10 with length 5 is at 14.
bool ZuvRichTextController::continuesAfter(qsizetype position) const
{
    const QTextBlock block = m_document->findBlock(int(position));
    return block.isValid() && block.position() + block.length() - 1 == position && continues(block.next());
}

// Gives the text after a form feed a block of its own, as a page break can only be set on a block.
// Returns whether there was anything to split or unmark. The caller decides how the edits enter
// the undo history.
bool ZuvRichTextController::splitFormFeeds()
{
    // Only a look first: most documents have no form feed inside a paragraph.
    bool wanted = false;
    for (QTextBlock block = m_document->begin(); block.isValid() && !wanted; block = block.next()) {
        const QString text = block.text();
        // The search starts at index 1 because a leading form feed breaks before its paragraph and
        // needs no cut. A feed as the last character needs none either: "a\f" stays whole, "a\fb"
        // is cut into "a\f" and "b".
        const qsizetype feed = text.indexOf(kFormFeed, 1);
        wanted = (feed >= 0 && feed + 1 < text.size()) || (continues(block) && !block.previous().text().endsWith(kFormFeed));
    }
    if (!wanted)
        return false;
    QTextCursor cursor(m_document);
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        // A new paragraph made inside a continued one (Enter) takes its format along: it is a
        // paragraph of its own unless it still follows a form feed.
        if (continues(block) && !block.previous().text().endsWith(kFormFeed)) {
            QTextBlockFormat format = block.blockFormat();
            format.clearProperty(kContinues);
            cursor.setPosition(block.position());
            cursor.setBlockFormat(format);
        }
        // One at the paragraph's start is an office suite's break before it.
        const QString text = block.text();
        const qsizetype feed = text.indexOf(kFormFeed, 1);
        if (feed < 0 || feed + 1 >= text.size())
            continue;
        // The rest of the paragraph goes on in a block of its own, which the form feed's page
        // break puts on the next sheet.
        cursor.setPosition(block.position() + int(feed) + 1);
        cursor.insertBlock();
        QTextBlockFormat format = cursor.blockFormat();
        format.setProperty(kContinues, true);
        // The new block inherited the first one's format, and with it a page break meant for the
        // start of the paragraph. Left in place, that could open one more sheet.
        format.clearProperty(kOwnPage);
        format.setPageBreakPolicy(QTextFormat::PageBreak_Auto);
        cursor.setBlockFormat(format);
        // Steps back to the block just shortened, so the loop goes on with the new one and finds
        // further feeds in it: "a\fb\fc" ends as three blocks.
        block = cursor.block().previous();
    }
    return true;
}

// Counts the final paragraph end, so an empty document has length 1 and the last cursor position
// is length() - 1.
qsizetype ZuvRichTextController::length() const { return m_document->characterCount(); }

// Carries out a delta as one undo step, or as part of the previous step with `joinHistory`. A
// quiet change updates m_known at once and emits nothing; any other leaves the queued report() to
// find and emit it.
void ZuvRichTextController::apply(const ZuvDelta& change, bool quiet, bool joinHistory)
{
    if (change.isEmpty())
        return;
    // What the user did before is reported with its own content first.
    if (m_pending)
        report();
    // Put back at the end, so a call made within another leaves the outer one's setting as it was.
    const bool wasQuiet = m_quiet;
    m_quiet = quiet;
    QTextCursor cursor(m_document);
    if (joinHistory)
        cursor.joinPreviousEditBlock();
    else
        cursor.beginEditBlock();
    qsizetype position = 0;
    // Start of the first operation that changes something. It stays -1 for a delta of plain
    // retains, and the page-break pass is then skipped. Both `first` and `position` count in the
    // document as already changed.
    qsizetype first = -1;
    for (const ZuvDeltaOp& op : change.ops()) {
        if (first < 0 && (op.kind != ZuvDeltaOp::Kind::Retain || !op.attributes.isEmpty()))
            first = position;
        switch (op.kind) {
        case ZuvDeltaOp::Kind::Retain:
            if (!op.attributes.isEmpty())
                format(position, position + op.count, op.attributes);
            position += op.count;
            break;
        case ZuvDeltaOp::Kind::Delete: {
            // The final paragraph end cannot be removed, so the range stops before it.
            const qsizetype end = std::min<qsizetype>(position + op.count, length() - 1);
            // The paragraph whose end survives keeps its format.
            const QTextBlockFormat surviving = m_document->findBlock(int(end)).blockFormat();
            // In "ab\ncd\n", deleting 3 from position 1 removes "b\nc" and leaves "ad". The line
            // feed that remains is the one after "cd", so the joined paragraph must take that
            // one's format, which was read before the removal.
            const bool joins = m_document->findBlock(int(position)) != m_document->findBlock(int(end));
            cursor.setPosition(int(position));
            cursor.setPosition(int(end), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            if (joins)
                cursor.setBlockFormat(surviving);
            // `position` stays put: what followed the deleted text now begins here.
            break;
        }
        case ZuvDeltaOp::Kind::Insert: {
            // A cursor cannot stand behind the final paragraph end, so an insert beyond it lands
            // just before it.
            cursor.setPosition(int(std::min<qsizetype>(position, length() - 1)));
            ZuvDelta piece;
            piece.push(op);
            insertPiece(cursor, piece);
            position += op.length();
            break;
        }
        }
    }
    if (m_pageBreaks && first >= 0)
        fixPageBreaks(first, position);
    cursor.endEditBlock();
    if (quiet) {
        // The change itself brings the known content up to date: no read-back of a large embed.
        m_known = m_known.compose(change);
        // The edit raised this flag through contentsChange. With it down again, the report()
        // already queued finds nothing to do.
        m_pending = false;
    }
    m_quiet = wasQuiet;
}

// The new piece goes in at `from` and pushes the old range to the right, where the remove then
// takes exactly `to - from` items.
void ZuvRichTextController::replace(qsizetype from, qsizetype to, const ZuvDelta& piece)
{
    ZuvDelta change;
    change.retain(from);
    for (const ZuvDeltaOp& op : piece.ops())
        change.push(op);
    change.remove(to - from);
    apply(change);
}

// Lays `attributes` over what the range [from, to) has, a null value removing one. Character keys
// go to the characters inside the range, paragraph keys to paragraphs whose end is inside it: in
// "ab\ncd\n", 0 to 3 reaches the first paragraph's end at 2, while 0 to 2 does not.
void ZuvRichTextController::format(qsizetype from, qsizetype to, const ZuvDocMap& attributes)
{
    const ZuvDocMap characters = split(attributes, false);
    const ZuvDocMap paragraph = split(attributes, true);
    QTextCursor cursor(m_document);
    cursor.beginEditBlock();
    for (QTextBlock block = m_document->findBlock(int(from)); block.isValid() && block.position() < to;
         block = block.next()) {
        if (!characters.isEmpty()) {
            for (auto it = block.begin(); !it.atEnd(); ++it) {
                const QTextFragment fragment = it.fragment();
                // A fragment may stick out of the range on both sides; only the overlap is
                // changed, and an empty overlap is skipped.
                const qsizetype start = std::max<qsizetype>(from, fragment.position());
                const qsizetype end = std::min<qsizetype>(to, fragment.position() + fragment.length());
                if (start >= end)
                    continue;
                const QTextCharFormat old = fragment.charFormat();
                const ZuvDocMap merged = over(charAttributes(old), characters);
                cursor.setPosition(int(start));
                cursor.setPosition(int(end), QTextCursor::KeepAnchor);
                // An embed's look comes from its value, so it is wrapped again with the merged
                // attributes. charFormat() would drop its object type and turn it into an ordinary
                // character.
                if (old.objectType() == kEmbedObject)
                    cursor.setCharFormat(embedFormat(embedOf(old), merged));
                else
                    cursor.setCharFormat(charFormat(merged));
            }
        }
        // A paragraph takes paragraph attributes when its end lies in the range.
        const qsizetype end = block.position() + block.length() - 1;
        if (!paragraph.isEmpty() && end >= from && end < to) {
            QTextCursor at(block);
            const ZuvDocMap merged = over(blockAttributes(block.blockFormat()), paragraph);
            at.setBlockFormat(blockFormat(merged));
            // A heading's size shows on its characters.
            if (paragraph.contains(QStringLiteral("header"))) {
                // Asked of the new keys and not of the merged ones, so that removing a header runs
                // this too: `merged` then has none and the characters fall back to their own size.
                for (auto it = block.begin(); !it.atEnd(); ++it) {
                    const QTextFragment fragment = it.fragment();
                    if (fragment.charFormat().objectType() == kEmbedObject)
                        continue;
                    QTextCharFormat shown = charFormat(over(charAttributes(fragment.charFormat()), split(merged, true)));
                    shown.setProperty(kAttributes, fragment.charFormat().property(kAttributes));
                    cursor.setPosition(fragment.position());
                    cursor.setPosition(fragment.position() + fragment.length(), QTextCursor::KeepAnchor);
                    cursor.setCharFormat(shown);
                }
            }
        }
    }
    // A new paragraph format has no page break of its own.
    if (m_pageBreaks)
        fixPageBreaks(from, to);
    cursor.endEditBlock();
}

// Only sets the switch. Content already in the document keeps its breaks until the next load, edit
// or markPageBreaks().
void ZuvRichTextController::setPageBreaks(bool on)
{
    m_pageBreaks = on;
}

namespace {

// A form feed ends its page: a paragraph ending in one breaks the page after it, one beginning
// with one (an office suite's break before a paragraph) before it, unless it is the first.
QTextFormat::PageBreakFlags textBreaksOf(const QTextBlock& block)
{
    const QString text = block.text();
    QTextFormat::PageBreakFlags flags = QTextFormat::PageBreak_Auto;
    if (text.endsWith(QChar(0x000C)))
        flags |= QTextFormat::PageBreak_AlwaysAfter;
    // A paragraph that is nothing but a form feed already breaks after itself; the size test keeps
    // it from breaking before itself as well.
    if (text.size() > 1 && text.front() == QChar(0x000C) && block.previous().isValid())
        flags |= QTextFormat::PageBreak_AlwaysBefore;
    return flags;
}

// Within an edit the layout is not current: a paragraph keeps the sheet of its own it was given
// as laid out.
QTextFormat::PageBreakFlags pageBreaksOf(const QTextBlock& block)
{
    QTextFormat::PageBreakFlags flags = textBreaksOf(block);
    if (block.blockFormat().boolProperty(ZuvRichTextController::kOwnPage))
        flags |= QTextFormat::PageBreak_AlwaysBefore;
    return flags;
}

} // namespace

// Sets the page-break policy of the paragraphs around a range to what their text and kOwnPage mark
// ask for, without using the layout. Returns whether any policy changed.
bool ZuvRichTextController::fixPageBreaks(qsizetype from, qsizetype to)
{
    bool fixed = false;
    const qsizetype last = std::clamp<qsizetype>(to, 0, length() - 1);
    // From the paragraph before: what starts a paragraph can end the one before it.
    QTextBlock block = m_document->findBlock(int(std::clamp<qsizetype>(from, 0, last)));
    if (block.previous().isValid())
        block = block.previous();
    // The bound of last + 1 takes in the paragraph after the range too, since its policy depends
    // on there being one before it.
    for (; block.isValid() && block.position() <= last + 1; block = block.next()) {
        const QTextFormat::PageBreakFlags wanted = pageBreaksOf(block);
        // Writing an equal policy would still be an edit, with its own signal and entry in the
        // history.
        if (block.blockFormat().pageBreakPolicy() == wanted)
            continue;
        QTextBlockFormat policy;
        policy.setPageBreakPolicy(wanted);
        // Merging changes the policy alone; the paragraph's attributes and marks stay.
        QTextCursor(block).mergeBlockFormat(policy);
        fixed = true;
    }
    return fixed;
}

// Gives one text position for each sheet, the first being 0, by walking all laid-out lines and
// noting where the sheet number goes up. Without a page height there is a single sheet.
std::vector<qsizetype> ZuvRichTextController::pageStarts(const QTextDocument* document)
{
    std::vector<qsizetype> starts{0};
    const double height = document->pageSize().height();
    if (height <= 0)
        return starts;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    int current = 0;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        layout->blockBoundingRect(block); // laid out up to here
        const QTextLayout* lines = block.layout();
        if (!lines)
            continue;
        for (int i = 0; i < lines->lineCount(); ++i) {
            const QTextLine line = lines->lineAt(i);
            // The half unit absorbs rounding at a sheet's edge: with sheets 842 high, a line at
            // 841.7 counts as the top of sheet 1 instead of the foot of sheet 0.
            const int page = int((lines->position().y() + line.y() + 0.5) / height);
            if (page <= current)
                continue;
            // A sheet left empty between two breaks ("\f", line feed, "\f" after a full page) holds
            // the line feed and the second form feed.
            for (; current + 1 < page; ++current)
                starts.push_back(std::max(starts.back(), qsizetype(block.position()) - 1));
            current = page;
            // Where a form feed made the break, the start moves by one. A paragraph "\fabc" at 10
            // opens its sheet at 11; a paragraph at 10 with a form feed at 8 opens it at 9, the
            // end of the form feed's paragraph.
            qsizetype start = block.position() + line.textStart();
            if (line.textStart() == 0 && block.length() > 2 && document->characterAt(int(start)) == QChar(0x000C))
                ++start; // the form feed before the paragraph ends the page before
            else if (line.textStart() == 0 && start >= 2 && document->characterAt(int(start - 2)) == QChar(0x000C))
                --start; // the form feed's paragraph end opens the page
            starts.push_back(start);
        }
    }
    return starts;
}

namespace {

// A paragraph as the sheets lay it out, in points: its lines as the layout stacks them and the
// spacing below it, and whether it holds a picture or a table (never cut between lines).
struct LaidParagraph
{
    std::vector<double> lines;
    double spacing = 0;
    bool embeds = false;
    double height() const
    {
        double sum = spacing;
        for (double line : lines)
            sum += line;
        return sum;
    }
};

// Measures a block in points whatever the layout's resolution, so the result can be compared with
// a page. A block without a layout yields its spacing only.
LaidParagraph laidParagraph(const QTextBlock& block, double dpi)
{
    LaidParagraph laid;
    const double points = 72 / dpi;
    laid.spacing = block.blockFormat().bottomMargin() * dpi / ZuvRichTextController::formatDpi() * points;
    if (const QTextLayout* lines = block.layout())
        for (int i = 0; i < lines->lineCount(); ++i)
            laid.lines.push_back(std::ceil(lines->lineAt(i).height()) * points);
    laid.embeds = block.text().contains(QChar::ObjectReplacementCharacter);
    return laid;
}

} // namespace

// Needs a page size and a layout device; without them only the form feeds are split. Finds which
// paragraphs must open a sheet, marks them with kOwnPage, and returns whether it changed the
// document.
bool ZuvRichTextController::markPageBreaks()
{
    // After an undo nothing is out of line, and a joined step would cost the redo.
    if (!m_pageBreaks || m_document->isRedoAvailable())
        return false;
    bool changed = false;
    // With no step to join, the split is made with history off, so undo never offers it. Switching
    // history off empties it, which loses nothing here: there is no undo step, and a pending redo
    // has already returned above.
    if (m_document->availableUndoSteps() == 0) {
        m_document->setUndoRedoEnabled(false);
        changed = splitFormFeeds();
        m_document->setUndoRedoEnabled(true);
    } else {
        QTextCursor joined(m_document);
        joined.joinPreviousEditBlock();
        changed = splitFormFeeds();
        joined.endEditBlock();
    }
    QAbstractTextDocumentLayout* layout = m_document->documentLayout();
    const QPaintDevice* device = layout->paintDevice();
    if (m_document->pageSize().height() <= 0 || !device)
        return changed;
    // The layout works in portions, and blocks it has not reached have no lines to measure. Asking
    // for the last block makes it finish.
    layout->blockBoundingRect(m_document->lastBlock()); // laid out to the end
    const double dpi = device->logicalDpiY();
    struct Wanted
    {
        QTextBlock block;
        QTextFormat::PageBreakFlags flags;
        bool ownPage;
    };
    // Only a look first: the sheets filled as the headless pages fill theirs, from the heights the
    // layout gave each paragraph (which its place on a sheet does not change).
    ZuvEditorPagination::Fill fill;
    std::vector<Wanted> changes;
    for (QTextBlock block = m_document->begin(); block.isValid(); block = block.next()) {
        QTextFormat::PageBreakFlags flags = textBreaksOf(block);
        bool own = false;
        if (flags & QTextFormat::PageBreak_AlwaysBefore)
            fill.newPage();
        // A lone form feed takes up no height; it only ends the sheet below.
        if (block.text() != QString(QChar(0x000C))) {
            const LaidParagraph laid = laidParagraph(block, dpi);
            const double height = laid.height();
            // A paragraph that no longer fits starts the next sheet whole; plain text taller than
            // a page starts one and the text view cuts it between its lines as the pages do.
            own = fill.opensNextPage(height);
            if (own)
                fill.newPage();
            // Placed line by line, a very tall paragraph can run over several sheets, with its
            // spacing added after the last line. One with an embed is placed as a single height.
            if (!laid.embeds && ZuvEditorPagination::tallerThanAPage(height)) {
                for (double line : laid.lines)
                    fill.place(line);
                fill.add(laid.spacing);
            } else {
                fill.place(height);
            }
        }
        if (flags & QTextFormat::PageBreak_AlwaysAfter)
            fill.newPage();
        if (own)
            flags |= QTextFormat::PageBreak_AlwaysBefore;
        const QTextBlockFormat format = block.blockFormat();
        // Only blocks that differ are collected, so a second call on a settled document makes no
        // edit at all.
        if (format.pageBreakPolicy() != flags || format.boolProperty(kOwnPage) != own)
            changes.push_back({block, flags, own});
    }
    if (changes.empty())
        return changed;
    auto apply = [&](QTextCursor& cursor) {
        // Each block's whole format is written back because a merge can add a property but not
        // remove one, and kOwnPage must go when a paragraph fits again. Only formats change, so
        // the collected blocks remain valid.
        for (const Wanted& change : changes) {
            QTextBlockFormat format = change.block.blockFormat();
            format.setPageBreakPolicy(change.flags);
            if (change.ownPage)
                format.setProperty(kOwnPage, true);
            else
                format.clearProperty(kOwnPage);
            cursor.setPosition(change.block.position());
            cursor.setBlockFormat(format);
        }
    };
    QTextCursor cursor(m_document);
    if (m_document->availableUndoSteps() == 0) {
        // Right after a load: the breaks belong to the content as loaded, not to a step of the user's.
        m_document->setUndoRedoEnabled(false);
        apply(cursor);
        m_document->setUndoRedoEnabled(true);
        return true;
    }
    cursor.joinPreviousEditBlock();
    apply(cursor);
    cursor.endEditBlock();
    return true;
}

// The resolution by which margins and spacings are scaled to a layout device: 96 if the
// application asks for it, else that of the primary screen, or 100 without a screen.
double ZuvRichTextController::formatDpi()
{
    if (QCoreApplication::testAttribute(Qt::AA_Use96Dpi))
        return 96;
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? std::round(screen->logicalDotsPerInchY()) : 100;
}

// The format is that of the character before `position`, or of the one after it at the start of a
// paragraph with text. Positions outside the document are moved to its nearest end.
ZuvDocMap ZuvRichTextController::attributesAt(qsizetype position) const
{
    QTextCursor cursor(m_document);
    cursor.setPosition(int(std::clamp<qsizetype>(position, 0, length() - 1)));
    return charAttributes(cursor.charFormat());
}

ZuvDocMap ZuvRichTextController::paragraphAttributes(qsizetype position) const
{
    return blockAttributes(m_document->findBlock(int(std::clamp<qsizetype>(position, 0, length() - 1))).blockFormat());
}

void ZuvRichTextController::setReadOnly(bool readOnly) { m_readOnly = readOnly; }

// Many edits before control returns to the event loop queue a single report(), which then emits
// them as one change.
void ZuvRichTextController::contentsChanged()
{
    if (m_loading || m_pending)
        return;
    m_pending = true;
    QMetaObject::invokeMethod(this, &ZuvRichTextController::report, Qt::QueuedConnection);
}

// Delivers the waiting change now instead of from the event loop. It loops because a receiver of
// `changed` may edit the document again, which raises m_pending anew.
void ZuvRichTextController::flushChanges()
{
    while (m_pending)
        report();
}

void ZuvRichTextController::report()
{
    if (!m_pending)
        return;
    // The flag and m_known are both settled before the signal goes out, so a receiver may call
    // apply() or read the content and meets a consistent state.
    m_pending = false;
    const ZuvDelta after = delta();
    const ZuvDelta change = m_known.diff(after);
    const ZuvDelta before = m_known;
    m_known = after;
    if (!change.isEmpty() && !m_quiet)
        emit changed(change, before);
}

// A cursor of its own is used, so the view's caret and selection do not move. The rectangle is in
// the coordinates of the view's viewport.
QRectF ZuvRichTextController::caretRect(QTextEdit* view, qsizetype position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(int(position));
    return view->cursorRect(cursor);
}

// Start and end position of the visual line holding `position`, which in a wrapped paragraph is
// only part of it. A block with no usable layout gives its whole text, without the paragraph end.
std::pair<qsizetype, qsizetype> ZuvRichTextController::lineRange(QTextEdit* view, qsizetype position)
{
    const QTextBlock block = view->document()->findBlock(int(position));
    const QTextLayout* layout = block.layout();
    if (!layout || layout->lineCount() == 0)
        return {block.position(), block.position() + block.length() - 1};
    const QTextLine line = layout->lineForTextPosition(int(position - block.position()));
    if (!line.isValid())
        return {block.position(), block.position() + block.length() - 1};
    return {block.position() + line.textStart(), block.position() + line.textStart() + line.textLength()};
}

// The cast is there because QTextCursor takes only a non-const document; the cursor selects and
// edits nothing.
std::pair<qsizetype, qsizetype> ZuvRichTextController::wordAt(const QTextDocument* document, qsizetype position)
{
    QTextCursor cursor(const_cast<QTextDocument*>(document));
    cursor.setPosition(int(position));
    cursor.select(QTextCursor::WordUnderCursor);
    return {cursor.selectionStart(), cursor.selectionEnd()};
}

qsizetype ZuvRichTextController::positionAbove(QTextEdit* view, qsizetype position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(int(position));
    cursor.movePosition(QTextCursor::Up);
    return cursor.position();
}

qsizetype ZuvRichTextController::positionBelow(QTextEdit* view, qsizetype position)
{
    QTextCursor cursor(view->document());
    cursor.setPosition(int(position));
    cursor.movePosition(QTextCursor::Down);
    return cursor.position();
}

namespace {

struct EmbedView
{
    QImage image;
    // Embedded picture data that does not decode: its box says so.
    bool undecodable = false;
    double aspectRatio = 1;
    // Null for pictures and for a table value that does not parse.
    const ZuvHelpTable* table = nullptr;
    ZuvHelpImageLayout layout;
    std::shared_ptr<const ZuvEmbedData> data; // keeps `table` alive
};

// Gathers what measuring and drawing need to know about one embed, so that both decide by the same
// facts. For an empty or unknown value the view holds neither picture nor table.
EmbedView viewOf(const QTextFormat& format)
{
    static QHash<QString, QImage> images;
    EmbedView view;
    view.data = format.property(ZuvRichTextController::kEmbedJson).value<ZuvEmbedRef>().data;
    const ZuvDocValue embed = view.data ? view.data->value : ZuvDocValue();
    const ZuvDocMap attributes = mapFrom(format.property(ZuvRichTextController::kAttributes));
    const ZuvDocValue* style = attributes.find(QStringLiteral("style"));
    view.layout = ZuvHelpImageLayout::parse(style ? *style : ZuvDocValue());
    if (!embed.isMap())
        return view;
    if (const ZuvDocValue* image = embed.map().find(QStringLiteral("image")); image && image->isText()) {
        const QString source = image->text();
        auto it = images.find(source);
        if (it == images.end()) {
            // Decoded pictures are kept by source text, since an embed is looked up at each
            // measure and paint. The 65th still goes in; the next new one empties the cache and
            // becomes its only entry.
            if (images.size() > 64)
                images.clear();
            it = images.insert(source, QImage::fromData(ZuvHelpImageLayout::bytes(source)));
        }
        view.image = *it;
        // Only inline PNG data that fails to decode counts as undecodable; any other source
        // without a picture gets the "not embedded" box in drawObject().
        view.undecodable = view.image.isNull() && source.startsWith(u"data:image/png;base64,");
        if (view.undecodable)
            view.aspectRatio = ZuvHelpImageLayout::aspectRatio(source);
    } else if (embed.map().contains(QStringLiteral("help-table")) && view.data) {
        view.table = view.data->parsedTable();
        if (view.table)
            view.layout = zuvTableLayout(*view.table, style ? *style : ZuvDocValue());
    }
    return view;
}

// The width of the text column: the document's less its root frame's side margins as laid out
// (scaled on a layout device of its own resolution, the sheets').
double textWidth(QTextDocument* document)
{
    // A document with no text width set yet is treated as 500 wide, so embeds still get a usable
    // size.
    const double width = document->textWidth();
    if (width <= 0)
        return 500;
    const QTextFrameFormat root = document->rootFrame()->frameFormat();
    const QPaintDevice* device = document->documentLayout()->paintDevice();
    // Margins are given at formatDpi(): a margin of 10 at 96 dpi takes 12.5 on a device of 120
    // dpi.
    const double factor = device ? device->logicalDpiX() / ZuvRichTextController::formatDpi() : 1;
    return width - (root.leftMargin() + root.rightMargin()) * factor;
}

} // namespace

void ZuvEmbedObject::install(QTextDocument* document)
{
    auto* object = new ZuvEmbedObject(document);
    document->documentLayout()->registerHandler(ZuvRichTextController::kEmbedObject, object);
}

// Pictures, tables and side texts are all sized from this width; a document without a text width
// gives 496.
double ZuvEmbedObject::availableWidth(QTextDocument* document) { return textWidth(document) - 4; }

// Gives the font a pixel size worked out for the layout's device: 12 points at 96 dpi become 16
// pixels. A font set in pixels has no point size and is returned as it is, as is any font when
// there is no device.
QFont ZuvEmbedObject::shownFont(const QTextDocument* document, const QFont& font)
{
    const QPaintDevice* device = document->documentLayout()->paintDevice();
    if (!device || font.pointSizeF() <= 0)
        return font;
    QFont shown = font;
    shown.setPixelSize(std::max(1, int(std::lround(font.pointSizeF() * device->logicalDpiY() / 72.0))));
    return shown;
}

// Places a picture and the texts beside it in a box whose top left is 0, 0; offsets and width are
// percentages of the available width. With 500 available, offset 10, width 40 and an aspect ratio
// of 2, the picture is at x 50, 200 by 100, the left text ends at 38 and the right one starts at
// 262.
ZuvEmbedObject::ImageBox ZuvEmbedObject::imageBox(const ZuvHelpImageLayout& layout, double aspectRatio, double available,
                                                  const QFont& font, std::optional<double> width)
{
    constexpr double kGap = 12;
    const double W = available > 0 ? available : 520;
    // A width passed in goes before the layout's own; both are held between 10 and 100 percent.
    const double w = std::clamp(width.value_or(layout.width), 10.0, 100.0);
    ImageBox box;
    const double top = layout.y * W / 100;
    const double pictureWidth = W * w / 100;
    const double x = layout.resolvedX() * W / 100;
    box.picture = QRectF(x, top, pictureWidth, pictureWidth / (aspectRatio > 0 ? aspectRatio : 1));
    const QFontMetricsF metrics(font);
    // A side column is at least three lines high, even with little text in it.
    const double minimum = metrics.lineSpacing() * 3 + 8;
    double height = box.picture.bottom();
    // A side column never gets a negative width, however wide the picture or its offset.
    auto column = [&](double left, double right, const QString& text) {
        const double columnWidth = std::max(0.0, right - left);
        // The text wraps 8 narrower than its column, which leaves the 4 on each side that
        // drawObject() takes off when it paints. The huge height only means that there is no
        // limit.
        const double textHeight = metrics.boundingRect(QRectF(0, 0, std::max(1.0, columnWidth - 8), 1e6), Qt::TextWordWrap, text).height() + 8;
        const QRectF rect(left, top, columnWidth, std::max(minimum, textHeight));
        height = std::max(height, rect.bottom());
        return rect;
    };
    if (layout.hasLeft())
        box.left = column(0, std::max(0.0, x - kGap), layout.left);
    if (layout.hasRight()) {
        const double rightWidth = std::clamp(W - pictureWidth - x, 0.0, W);
        box.right = column(std::min(W, box.picture.right() + kGap), std::min(W, box.picture.right() + rightWidth), layout.right);
    }
    box.height = height;
    return box;
}

namespace {

constexpr double kCellPadding = 4;

// Column widths are shares of this sum, whatever their unit: widths 1 and 3 in a table 400 wide
// give 100 and 300. A sum of 0 becomes 1 so the division holds.
double columnsSum(const ZuvHelpTable& table)
{
    double sum = 0;
    for (double width : table.widths)
        sum += width;
    return sum > 0 ? sum : 1;
}

// A cell's styled text laid out at a width; its line breaks break lines.
void layOutCell(QTextLayout& layout, const ZuvHelpTable::Cell& cell, const QFont& font, double width)
{
    ZuvHelpCellText shown = zuvHelpCellSpan(cell);
    shown.text.replace(u'\n', QChar::LineSeparator);
    layout.setText(shown.text);
    layout.setFont(font);
    layout.setFormats(shown.formats);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    double y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // A column narrower than its padding would ask for a line of zero or negative width.
        line.setLineWidth(std::max(1.0, width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
}

// The cells' type at the layout's resolution, so their own point sizes follow it as well.
QFont cellFont(const QTextDocument* document)
{
    QPaintDevice* device = document->documentLayout()->paintDevice();
    return device ? QFont(document->defaultFont(), device) : document->defaultFont();
}

double tableWidthIn(QTextDocument* document, const ZuvHelpTable& table)
{
    return std::max(40.0, ZuvEmbedObject::availableWidth(document) * table.widthFraction());
}

} // namespace

// Gives the height of each row, measuring only those whose cached height is NaN; the result is
// empty for anything but a table. Measuring and drawing both come here, so the cache saves laying
// out each cell twice.
std::vector<double> ZuvEmbedObject::tableRowHeights(QTextDocument* document, const QTextFormat& format)
{
    const EmbedView view = viewOf(format);
    if (!view.table || !view.data)
        return {};
    const ZuvHelpTable& table = *view.table;
    const double width = tableWidthIn(document, table);
    const ZuvEmbedData& data = *view.data;
    // Heights depend on where the text wraps, so a new table width, or a list of another length,
    // voids them all. After writeTable() only the changed rows are NaN.
    if (data.rowsWidth != width || data.rowHeights.size() != table.rows.size()) {
        data.rowsWidth = width;
        data.rowHeights.assign(table.rows.size(), std::numeric_limits<double>::quiet_NaN());
    }
    const QFont font = cellFont(document);
    const double minimum = QFontMetricsF(font).height() + 10;
    const double sum = columnsSum(table);
    QTextLayout layout;
    for (size_t r = 0; r < table.rows.size(); ++r) {
        if (!std::isnan(data.rowHeights[r]))
            continue;
        double tallest = minimum;
        // A row may have fewer cells than there are columns, or more; only the pairs that exist
        // are measured, the same ones that drawObject() paints.
        for (int c = 0; c < table.widths.size() && c < int(table.rows[r].size()); ++c) {
            // The text gets the column less its padding on both sides, as in drawTableCell(). If
            // the two widths differed, text would wrap otherwise than it was measured and be
            // clipped.
            layOutCell(layout, table.rows[r][c], font, width * table.widths[c] / sum - 2 * kCellPadding);
            tallest = std::max(tallest, layout.boundingRect().height() + 2 * kCellPadding + 2);
        }
        data.rowHeights[r] = std::ceil(tallest);
    }
    return data.rowHeights;
}

void ZuvEmbedObject::drawTableCell(QPainter* painter, QTextDocument* document, const QRectF& cell, const ZuvHelpTable::Cell& content)
{
    QTextLayout layout;
    layOutCell(layout, content, cellFont(document), cell.width() - 2 * kCellPadding);
    painter->save();
    painter->setPen(Qt::black);
    // Intersected with the painter's clip, so text neither runs into the next cell nor escapes the
    // area being repainted.
    painter->setClipRect(cell, Qt::IntersectClip);
    layout.draw(painter, cell.topLeft() + QPointF(kCellPadding, kCellPadding));
    painter->restore();
}

double ZuvEmbedObject::tableWidth(QTextDocument* document, const ZuvHelpTable& table) { return tableWidthIn(document, table); }

// The table together with its side texts, relative to the embed's top left. With any side text it
// reaches from the left edge, otherwise it is just the cells.
QRectF ZuvEmbedObject::tableBlock(QTextDocument* document, const QTextFormat& format)
{
    const EmbedView view = viewOf(format);
    if (!view.table)
        return {};
    double rows = 0;
    for (double row : tableRowHeights(document, format))
        rows += row;
    const QPointF offset = tableOffset(document, format);
    QRectF block(offset, QSizeF(tableWidthIn(document, *view.table), std::max(1.0, rows)));
    const TableSides sides = tableSides(document, format);
    if (sides.left.isNull() && sides.right.isNull())
        return block;
    block.setLeft(0);
    for (const QRectF& side : {sides.left, sides.right})
        if (!side.isNull())
            block = block.united(side);
    return block;
}

// Rectangles for the texts left and right of a table, level with its top. A side without text
// keeps a null rectangle, which the callers test for; the minimum height means one with text is
// never null.
ZuvEmbedObject::TableSides ZuvEmbedObject::tableSides(QTextDocument* document, const QTextFormat& format)
{
    constexpr double kGap = 10;
    TableSides sides;
    const EmbedView view = viewOf(format);
    if (!view.table || (!view.layout.hasLeft() && !view.layout.hasRight()))
        return sides;
    const double W = std::max(1.0, availableWidth(document));
    const QPointF offset = tableOffset(document, format);
    const double T = tableWidthIn(document, *view.table);
    const QFontMetricsF metrics(shownFont(document, document->defaultFont()));
    const double minimum = metrics.lineSpacing() * 3 + 8;
    auto column = [&](double left, double right, const QString& text) {
        const double width = std::max(0.0, right - left);
        const double height = metrics.boundingRect(QRectF(0, 0, std::max(1.0, width - 8), 1e6), Qt::TextWordWrap, text).height() + 8;
        return QRectF(left, offset.y(), width, std::max(minimum, height));
    };
    if (view.layout.hasLeft()) {
        sides.left = column(0, std::max(0.0, offset.x() - kGap), view.layout.left);
        sides.leftText = view.layout.left;
    }
    if (view.layout.hasRight()) {
        // With 500 available, a table 300 wide at offset 50 leaves 360 to 500. The two bounds meet
        // at the available width, so a table that reaches the edge cannot give a negative column.
        sides.right = column(std::min(W, offset.x() + T + kGap), std::max(W, offset.x() + T + kGap), view.layout.right);
        sides.rightText = view.layout.right;
    }
    return sides;
}

// The box the text flow reserves, which drawObject() later gets back as its `rect`. Offsets and
// side texts have to be counted in here, or they would be painted over neighbouring text.
QSizeF ZuvEmbedObject::intrinsicSize(QTextDocument* document, int, const QTextFormat& format)
{
    const EmbedView view = viewOf(format);
    const double available = availableWidth(document);
    const double width = std::max(40.0, available * view.layout.width / 100);
    if (view.table) {
        double height = 0;
        for (double row : tableRowHeights(document, format))
            height += row;
        // A table without rows still takes up the height of one.
        if (height <= 0)
            height = QFontMetricsF(shownFont(document, document->defaultFont())).height() + 10;
        // Moved across and down its line, the table's box reaches its offsets, and the texts beside it.
        const QPointF offset = tableOffset(document, format);
        QSizeF size(offset.x() + tableWidthIn(document, *view.table), offset.y() + height);
        const TableSides sides = tableSides(document, format);
        for (const QRectF& side : {sides.left, sides.right})
            if (!side.isNull())
                size = size.expandedTo(QSizeF(side.right(), side.bottom()));
        return size;
    }
    // Without a picture or readable table the box is 40 high, enough for the one-line notice.
    if (view.image.isNull() && !view.undecodable)
        return {width, 40};
    // A picture takes its whole line: its offsets and side texts are part of its box.
    const double ratio = view.undecodable ? view.aspectRatio : double(view.image.width()) / std::max(1, view.image.height());
    const ImageBox box = imageBox(view.layout, ratio, available, shownFont(document, document->defaultFont()));
    return {std::max(1.0, available), std::max(1.0, box.height)};
}

QPointF ZuvEmbedObject::tableOffset(QTextDocument* document, const QTextFormat& format)
{
    const EmbedView view = viewOf(format);
    if (!view.table)
        return {};
    const double available = std::max(1.0, availableWidth(document));
    return {view.layout.resolvedX() * available / 100, view.layout.y * available / 100};
}

// Paints the embed into the box intrinsicSize() asked for, with the same offsets, heights and
// fonts as in the measuring. The painter's state is saved first and restored at the end.
void ZuvEmbedObject::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int, const QTextFormat& format)
{
    const EmbedView view = viewOf(format);
    painter->save();
    if (view.table) {
        const ZuvHelpTable& table = *view.table;
        const QPointF offset = tableOffset(document, format);
        // `rect` includes the table's offset, so the cells begin that much further in and their
        // height loses it.
        const QRectF cells(rect.topLeft() + offset, QSizeF(tableWidthIn(document, table), rect.height() - offset.y()));
        const double sum = columnsSum(table);
        const std::vector<double> heights = tableRowHeights(document, format);
        // Only the rows in sight are laid out and drawn.
        const QRectF visible = painter->hasClipping() ? painter->clipBoundingRect() : cells;
        double y = cells.top();
        for (size_t row = 0; row < table.rows.size() && row < heights.size(); ++row) {
            const double rowHeight = heights[row];
            // Rows only go downwards, so none after this one can be in sight.
            if (y > visible.bottom())
                break;
            if (y + rowHeight >= visible.top()) {
                double x = cells.left();
                for (int column = 0; column < table.widths.size() && column < int(table.rows[row].size()); ++column) {
                    const double width = cells.width() * table.widths[column] / sum;
                    const QRectF cell(x, y, width, rowHeight);
                    if (const auto background = table.cellBackground(int(row), column))
                        painter->fillRect(cell, QColor(*background));
                    painter->setPen(QColor(0x9e, 0x9e, 0x9e));
                    painter->drawRect(cell);
                    drawTableCell(painter, document, cell, table.rows[row][column]);
                    x += width;
                }
            }
            // Rows above the visible part are not drawn, but their heights must count or those
            // below would move up.
            y += rowHeight;
        }
        const TableSides sides = tableSides(document, format);
        painter->setFont(shownFont(document, document->defaultFont()));
        painter->setPen(Qt::black);
        if (!sides.left.isNull())
            painter->drawText(sides.left.translated(rect.topLeft()).adjusted(4, 4, -4, -4), Qt::TextWordWrap, sides.leftText);
        if (!sides.right.isNull())
            painter->drawText(sides.right.translated(rect.topLeft()).adjusted(4, 4, -4, -4), Qt::TextWordWrap, sides.rightText);
    } else if (!view.image.isNull()) {
        // The box is worked out again from the rectangle's width, which is the available width
        // intrinsicSize() returned, so the picture lands where it was measured.
        const ImageBox box = imageBox(view.layout, double(view.image.width()) / std::max(1, view.image.height()), rect.width(),
                                      shownFont(document, document->defaultFont()));
        painter->drawImage(box.picture.translated(rect.topLeft()), view.image);
        painter->setFont(shownFont(document, document->defaultFont()));
        painter->setPen(Qt::black);
        if (!box.left.isEmpty())
            painter->drawText(box.left.translated(rect.topLeft()).adjusted(4, 4, -4, -4), Qt::TextWordWrap, view.layout.left);
        if (!box.right.isEmpty())
            painter->drawText(box.right.translated(rect.topLeft()).adjusted(4, 4, -4, -4), Qt::TextWordWrap, view.layout.right);
    } else if (view.undecodable) {
        const ImageBox box = imageBox(view.layout, view.aspectRatio, rect.width(), shownFont(document, document->defaultFont()));
        const QRectF picture = box.picture.translated(rect.topLeft());
        painter->setPen(QColor(0xc6, 0x28, 0x28));
        painter->drawRect(picture);
        painter->drawText(picture, Qt::AlignCenter | Qt::TextWordWrap, QStringLiteral("Slika nije ispravna."));
    } else {
        // Also reached by a table value that does not parse, since its view has neither table nor
        // picture.
        painter->setPen(QColor(0xc6, 0x28, 0x28));
        painter->drawRect(rect);
        painter->drawText(rect, Qt::AlignCenter, QStringLiteral("Slika nije ugrađena."));
    }
    painter->restore();
}

} // namespace zuv
