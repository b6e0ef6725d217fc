/*
 * Builds a one-sheet xlsx package in memory with libzip and returns its bytes. Both buildZuvXlsx
 * overloads end in buildPackage, which adds the fixed XML parts from memory and registers a
 * SheetStream as the source of the worksheet. When the archive is closed, libzip calls back into
 * that stream, which renders head, rows and tail in batches, so the uncompressed sheet need not be
 * held whole. Exceptions raised while rows are rendered are stored in the stream and thrown again
 * after the close. The style numbers written into cells are positions in the style sheet chosen
 * for the layout, so the two must change together.
 */
#include "app/export/zuv_xlsx_writer.h"

#include <zip.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <vector>

namespace zuv {

namespace {

// Being macros, these join the string literals next to them at compile time, which a named
// constant could not do.
#define ZUV_XML_DECLARATION "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
#define ZUV_SHEET_NS "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define ZUV_REL_NS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

// Names the content type of the workbook, sheet and style parts by their path in the package. The
// paths must match the entry names used in buildPackage, so a part that is renamed or added has to
// be changed in both places.
constexpr char kContentTypes[] =
    ZUV_XML_DECLARATION
    "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
    "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
    "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
    "<Override PartName=\"/xl/workbook.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
    "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
    "<Override PartName=\"/xl/styles.xml\" "
    "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
    "</Types>";

constexpr char kRootRels[] =
    ZUV_XML_DECLARATION
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" ZUV_REL_NS "/officeDocument\" Target=\"xl/workbook.xml\"/>"
    "</Relationships>";

// Used only without a layout; otherwise buildPackage writes its own workbook part to carry the
// sheet name. The r:id here must exist in kWorkbookRels, which serves both.
constexpr char kWorkbook[] =
    ZUV_XML_DECLARATION
    "<workbook xmlns=\"" ZUV_SHEET_NS "\" xmlns:r=\"" ZUV_REL_NS "\">"
    "<sheets><sheet name=\"Browse\" sheetId=\"1\" r:id=\"rId1\"/></sheets>"
    "</workbook>";

// Targets are relative to the xl folder, where the workbook lies. rId1 is what the sheet element
// refers to; the style sheet is found by its relationship type, so nothing else mentions rId2.
constexpr char kWorkbookRels[] =
    ZUV_XML_DECLARATION
    "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
    "<Relationship Id=\"rId1\" Type=\"" ZUV_REL_NS "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
    "<Relationship Id=\"rId2\" Type=\"" ZUV_REL_NS "/styles\" Target=\"styles.xml\"/>"
    "</Relationships>";

// Cells refer to cellXfs by position: appendRow writes '0' for body text and '1' for the header.
// The first two fills are reserved by the format for none and gray125, which is why the header's
// colour is fill 2.
constexpr char kStyles[] =
    ZUV_XML_DECLARATION
    "<styleSheet xmlns=\"" ZUV_SHEET_NS "\">"
    "<fonts count=\"2\"><font><sz val=\"10\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"10\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFD9E2F3\"/></patternFill></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
    "<cellXfs count=\"2\"><xf/><xf fontId=\"1\" fillId=\"2\" applyFont=\"1\" applyFill=\"1\"/></cellXfs>"
    "</styleSheet>";

// The report layout's styles: text, header, title, amount (format 164), bold text, bold amount.
constexpr char kLayoutStyles[] =
    ZUV_XML_DECLARATION
    "<styleSheet xmlns=\"" ZUV_SHEET_NS "\">"
    "<numFmts count=\"1\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00\"/></numFmts>"
    "<fonts count=\"3\"><font><sz val=\"10\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"10\"/><name val=\"Calibri\"/></font>"
    "<font><b/><sz val=\"13\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill>"
    "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFD9E2F3\"/></patternFill></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
    "<cellXfs count=\"6\"><xf/><xf fontId=\"1\" fillId=\"2\" applyFont=\"1\" applyFill=\"1\"/>"
    "<xf fontId=\"2\" applyFont=\"1\"/><xf numFmtId=\"164\" applyNumberFormat=\"1\"/>"
    "<xf fontId=\"1\" applyFont=\"1\"/><xf numFmtId=\"164\" fontId=\"1\" applyNumberFormat=\"1\" applyFont=\"1\"/></cellXfs>"
    "</styleSheet>";

// The Plain style set: one font (Calibri 11) and two cell formats, text and the built-in number
// format 4 ("#,##0.00"), as a plain table of figures asks for no more.
constexpr char kPlainStyles[] =
    ZUV_XML_DECLARATION
    "<styleSheet xmlns=\"" ZUV_SHEET_NS "\">"
    "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
    "<cellXfs count=\"2\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
    "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/></cellXfs>"
    "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
    "</styleSheet>";

// The TextBold style set: a regular and a bold font of 11 points, and the cell formats text (0)
// and bold text (1); nothing else a sheet of texts would use.
constexpr char kTextBoldStyles[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<styleSheet xmlns=\"" ZUV_SHEET_NS "\">"
    "<fonts count=\"2\"><font><sz val=\"11\"/></font><font><b/><sz val=\"11\"/></font></fonts>"
    "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
    "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
    "<borders count=\"1\"><border/></borders>"
    "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
    "<cellXfs count=\"2\"><xf/><xf fontId=\"1\" applyFont=\"1\"/></cellXfs>"
    "</styleSheet>";

// The Numbers style set: the formats of ZuvXlsxXf, each plain (0 to 12) and bold (13 to 24),
// then the rate (25).
const QByteArray& numbersStyles()
{
    // Built once and kept for the life of the program. buildPackage passes its raw bytes to libzip
    // without a copy, so they must not move or disappear before the archive is closed.
    static const QByteArray styles = [] {
        QByteArray s = ZUV_XML_DECLARATION "<styleSheet xmlns=\"" ZUV_SHEET_NS "\">";
        // The count is the amount format, ten decimal formats and the rate: 1 + 10 + 1 = 12. Ids
        // below 164 belong to built-in formats, so custom ones begin there.
        s.append("<numFmts count=\"12\"><numFmt numFmtId=\"164\" formatCode=\"#,##0.00;[Red]-#,##0.00\"/>");
        for (int d = 0; d <= 9; ++d) {
            // The id follows from the decimals: d = 3 gives id 168 and the format #,##0.000.
            s.append("<numFmt numFmtId=\"").append(QByteArray::number(165 + d)).append("\" formatCode=\"#,##0");
            // Without decimals the point is left out as well, or whole numbers would be shown with
            // a trailing point.
            if (d > 0)
                s.append('.').append(QByteArray(d, '0'));
            s.append("\"/>");
        }
        // The percent sign stands inside quotes and is therefore plain text: 12.5 is shown as
        // "12.50 %" and not multiplied by 100.
        s.append("<numFmt numFmtId=\"175\" formatCode=\"0.00&quot; %&quot;\"/>");
        s.append("</numFmts>");
        s.append("<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"Calibri\"/></font>"
                 "<font><b/><sz val=\"11\"/><name val=\"Calibri\"/></font></fonts>"
                 "<fills count=\"3\"><fill><patternFill patternType=\"none\"/></fill>"
                 "<fill><patternFill patternType=\"gray125\"/></fill>"
                 "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FFD9E2F3\"/><bgColor indexed=\"64\"/></patternFill></fill></fills>"
                 "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
                 "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
                 "<cellXfs count=\"26\">");
        // Appends one cell format; its index is simply the order of the calls. The apply flags are
        // written only for parts that differ from entry 0.
        auto xf = [&s](int format, int font, int fill) {
            s.append("<xf numFmtId=\"").append(QByteArray::number(format)).append("\" fontId=\"").append(QByteArray::number(font));
            s.append("\" fillId=\"").append(QByteArray::number(fill)).append("\" borderId=\"0\" xfId=\"0\"");
            if (font)
                s.append(" applyFont=\"1\"");
            if (fill)
                s.append(" applyFill=\"1\"");
            if (format)
                s.append(" applyNumberFormat=\"1\"");
            s.append("/>");
        };
        // The order of these calls fixes the numbers cells use, so a new format may only go at the
        // end, and the count of 26 above must grow with it: 2 first entries, 11 plain, 12 bold and
        // the rate. Decimals d lands at 3 + d plain and 15 + d bold, and zuvXlsxDecimalsXf relies
        // on each ten lying side by side.
        xf(0, 0, 0);
        xf(0, 1, 2);
        for (int bold = 0; bold <= 1; ++bold) {
            if (bold)
                xf(0, 1, 0);
            xf(164, bold, 0);
            for (int d = 0; d <= 9; ++d)
                xf(165 + d, bold, 0);
        }
        xf(175, 0, 0);
        s.append("</cellXfs></styleSheet>");
        return s;
    }();
    return styles;
}

// Opens the sheet without a layout and freezes its first row, the header. The text stops before
// the columns because the schema wants sheetViews, cols and sheetData in that order.
constexpr char kSheetHead[] =
    ZUV_XML_DECLARATION
    "<worksheet xmlns=\"" ZUV_SHEET_NS "\">"
    "<sheetViews><sheetView workbookViewId=\"0\">"
    "<pane ySplit=\"1\" topLeftCell=\"A2\" activePane=\"bottomLeft\" state=\"frozen\"/>"
    "</sheetView></sheetViews>";

// Deflate level of the sheet: the fastest level keeps large exports quick; the fixed parts are tiny.
constexpr zip_uint32_t kSheetLevel = 1;
// Rows between two progress reports and cancellation checks.
constexpr qsizetype kCheckEvery = 256;
// Rows the column widths are measured over.
constexpr qsizetype kWidthRows = 200;

// Copies stretches of unchanged bytes in one go and breaks them only where a character is replaced
// or dropped. For "a&b" it copies "a", appends the entity, then copies "b". Looking at single
// bytes is enough, since every byte of a multi-byte UTF-8 character is 0x80 or above and cannot be
// mistaken for markup.
void appendEscaped(QByteArray& out, const QString& text, bool attribute = false)
{
    const QByteArray utf8 = text.toUtf8();
    const char* p = utf8.constData();
    const char* end = p + utf8.size();
    const char* run = p;
    auto flush = [&](const char* upTo) {
        if (upTo > run)
            out.append(run, upTo - run);
    };
    for (; p < end; ++p) {
        // The cast matters where char is signed: bytes from 0x80 up would be negative, compare
        // below 0x20 and be dropped as control characters.
        const unsigned char c = static_cast<unsigned char>(*p);
        // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters either.
        if (c == 0xEF && end - p >= 3 && static_cast<unsigned char>(p[1]) == 0xBF
            && (static_cast<unsigned char>(p[2]) == 0xBE || static_cast<unsigned char>(p[2]) == 0xBF)) {
            flush(p);
            // Together with the loop's own step this passes all three bytes, and the next stretch
            // begins after them.
            p += 2;
            run = p + 1;
            continue;
        }
        if (c >= 0x20 && c != '&' && c != '<' && c != '>' && (c != '"' || !attribute))
            continue;
        // The three control characters XML allows stay part of the current stretch.
        if (c == '\t' || c == '\n' || c == '\r')
            continue;
        flush(p);
        // The stretch restarts after this byte before the replacement is chosen, so a byte that
        // matches no branch below simply disappears.
        run = p + 1;
        if (c == '&')
            out.append("&amp;");
        else if (c == '<')
            out.append("&lt;");
        else if (c == '>')
            out.append("&gt;");
        else if (c == '"')
            out.append("&quot;");
        // Every other byte below 0x20 is a control character XML cannot carry: left out.
    }
    flush(end);
}

// The worksheet, produced piece by piece while libzip reads it.
class SheetStream
{
public:
    // Only references and a pointer are kept, so headers, rows, control and layout must outlive
    // the stream; in buildPackage they are the caller's arguments. Column letters are worked out
    // once here because every cell reference needs them.
    SheetStream(const QStringList& headers, const ZuvExportRows& rows, const ZuvExportControl& control,
                const ZuvXlsxLayout* layout = nullptr)
        : m_headers(headers)
        , m_rows(rows)
        , m_control(control)
        , m_layout(layout)
    {
        for (int i = 0; i < headers.size(); ++i)
            m_columns.push_back(zuvXlsxColumnName(i).toLatin1());
        zip_error_init(&m_error);
    }
    ~SheetStream() { zip_error_fini(&m_error); }

    // Exceptions must not unwind through libzip's C code, so read() parks them here and
    // buildPackage throws them again once zip_close has returned.
    std::exception_ptr failure;

    // libzip takes a plain function pointer, so the object travels as the state argument and is
    // cast back here.
    static zip_int64_t callback(void* state, void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        return static_cast<SheetStream*>(state)->handle(data, length, command);
    }

private:
    // Answers libzip's source commands. Seeking is not offered, so the only way back to the start
    // is another open, which resets the position and the buffer.
    zip_int64_t handle(void* data, zip_uint64_t length, zip_source_cmd_t command)
    {
        switch (command) {
        case ZIP_SOURCE_OPEN:
            // Opened again when libzip reads the sheet a second time: start over.
            m_next = -2;
            m_buffer.clear();
            m_offset = 0;
            return 0;
        case ZIP_SOURCE_READ:
            return read(static_cast<char*>(data), length);
        case ZIP_SOURCE_CLOSE:
            return 0;
        // Leaves every field of the stat unset: the size is unknown until all rows have been
        // rendered. The return value is the size of the structure, as libzip expects.
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&m_error, data, length);
        // Nothing to release, as the stream is a local of buildPackage and not owned by libzip.
        case ZIP_SOURCE_FREE:
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return ZIP_SOURCE_SUPPORTS_READABLE;
        default:
            zip_error_set(&m_error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    // Fills the caller's block from the buffer and calls refill() whenever the buffer is used up,
    // so one read may span several batches. With 8192 bytes wanted and 3000 left, it copies 3000,
    // refills and goes on with the remaining 5192. At the end it returns a short count, and 0 on
    // the next call.
    zip_int64_t read(char* data, zip_uint64_t length)
    {
        zip_uint64_t written = 0;
        try {
            while (written < length) {
                if (m_offset >= m_buffer.size()) {
                    m_buffer.clear();
                    m_offset = 0;
                    if (!refill())
                        break;
                }
                const zip_uint64_t take = std::min<zip_uint64_t>(length - written, m_buffer.size() - m_offset);
                memcpy(data + written, m_buffer.constData() + m_offset, take);
                written += take;
                m_offset += qsizetype(take);
            }
        } catch (...) {
            // Catches everything, including what the row source, the cell callback or the progress
            // callback may throw. The error code only makes libzip give up; the real cause is in
            // `failure`.
            failure = std::current_exception();
            zip_error_set(&m_error, ZIP_ER_CANCELLED, 0);
            return -1;
        }
        return zip_int64_t(written);
    }

    void appendRow(qsizetype number, const QStringList& texts, char style) { appendRow(number, texts, QByteArray(1, style)); }
    // Writes one cell for each header column whatever the length of the row: missing texts become
    // empty cells and surplus ones are ignored.
    void appendRow(qsizetype number, const QStringList& texts, const QByteArray& style)
    {
        const QByteArray rowNumber = QByteArray::number(number);
        m_buffer.append("<row r=\"").append(rowNumber).append("\">");
        for (size_t i = 0; i < m_columns.size(); ++i) {
            m_buffer.append("<c r=\"").append(m_columns[i]).append(rowNumber).append("\" t=\"inlineStr\" s=\"");
            m_buffer.append(style);
            m_buffer.append("\"><is><t xml:space=\"preserve\">");
            // Codes kept padded to their stored width ("   12") are shown as the operator types them.
            if (qsizetype(i) < texts.size())
                appendEscaped(m_buffer, cellText(texts.at(qsizetype(i))));
            m_buffer.append("</t></is></c>");
        }
        m_buffer.append("</row>");
    }

    // A body row of the report layout: each cell in its own style, numbers as numbers.
    void appendLayoutRow(qsizetype number, qsizetype index, const QStringList& texts)
    {
        const QByteArray rowNumber = QByteArray::number(number);
        m_buffer.append("<row r=\"").append(rowNumber).append("\">");
        for (size_t i = 0; i < m_columns.size(); ++i) {
            // A layout without a cell callback gets default cells, so each value falls through to
            // the text of its row.
            const ZuvXlsxCell cell = m_layout->cell ? m_layout->cell(index, int(i)) : ZuvXlsxCell{};
            m_buffer.append("<c r=\"").append(m_columns[i]).append(rowNumber).append("\" s=\"");
            // Two ways to name a format: a set with numbered formats takes `xf`, which can have
            // two digits and is raised to 0 if negative, while the report set takes `style`, whose
            // value is already the digit to write.
            if (xfSet())
                m_buffer.append(QByteArray::number(std::max(cell.xf, 0)));
            else
                m_buffer.append(char(cell.style));
            // Only a strict decimal becomes a number: "1,5", "NaN" or "0x10" stay the texts they are.
            const QString number = cell.number.isEmpty() ? QString() : zuvXlsxStrictDecimal(cell.number);
            // The row's text is not written once the number is accepted. A strict decimal holds
            // only ASCII, so it needs no escaping.
            if (!number.isEmpty()) {
                m_buffer.append("\"><v>");
                m_buffer.append(number.toLatin1());
                m_buffer.append("</v></c>");
                continue;
            }
            m_buffer.append("\" t=\"inlineStr\"><is><t xml:space=\"preserve\">");
            if (qsizetype(i) < texts.size())
                appendEscaped(m_buffer, cellText(texts.at(qsizetype(i))));
            m_buffer.append("</t></is></c>");
        }
        m_buffer.append("</row>");
    }

    void appendTitle(qsizetype number, const QString& text, char style) { appendTitle(number, text, QByteArray(1, style)); }
    // Only column A gets a cell; a wider title comes from the merges written after the rows.
    // Unlike body cells, the text is not trimmed.
    void appendTitle(qsizetype number, const QString& text, const QByteArray& style)
    {
        const QByteArray rowNumber = QByteArray::number(number);
        m_buffer.append("<row r=\"").append(rowNumber).append("\"><c r=\"A").append(rowNumber).append("\" t=\"inlineStr\" s=\"");
        m_buffer.append(style).append("\"><is><t xml:space=\"preserve\">");
        appendEscaped(m_buffer, text);
        m_buffer.append("</t></is></c></row>");
    }

    // Gives 0 without a layout, which lets headerRow() be asked in both cases.
    qsizetype titleCount() const { return m_layout ? m_layout->titleRows.size() : 0; }
    bool numbersSet() const { return m_layout && m_layout->styleSet == ZuvXlsxStyleSet::Numbers; }
    bool plainSet() const { return m_layout && m_layout->styleSet == ZuvXlsxStyleSet::Plain; }
    // Cells name their format by `xf` (Numbers, Plain) rather than by the report's style letter.
    bool xfSet() const { return numbersSet() || plainSet() || (m_layout && m_layout->styleSet == ZuvXlsxStyleSet::TextBold); }
    QString cellText(const QString& text) const { return m_layout && m_layout->keepBlanks ? text : text.trimmed(); }
    // An explicit entry in titleXfs wins, and titles beyond that list fall back to the default of
    // the set. With two entries and three titles, only the third uses the default. Called only
    // when there is a layout.
    QByteArray titleStyle(qsizetype t) const
    {
        if (t < m_layout->titleXfs.size())
            return QByteArray::number(m_layout->titleXfs.at(t));
        if (plainSet())
            return QByteArray(1, '0');
        if (numbersSet())
            return QByteArray::number(t == 0 ? ZuvXlsxXf::Header : ZuvXlsxXf::Plain);
        return QByteArray(1, t == 0 ? '2' : '0');
    }
    QByteArray headerStyle() const
    {
        // A negative headerXf means the default of the set. The Plain set uses 0 because its
        // format 1 is a number format and not a header.
        if (m_layout->headerXf >= 0)
            return QByteArray::number(m_layout->headerXf);
        return QByteArray(1, plainSet() ? '0' : '1');
    }
    // The header's row: below the titles, and below an empty row when the layout asks for one.
    qsizetype headerRow() const
    {
        // Two titles put the header on row 3, or on row 4 with the empty row. Without titles the
        // empty row is ignored and the header stays on row 1.
        return titleCount() + (m_layout && m_layout->blankRowAfterTitles && titleCount() > 0 ? 2 : 1);
    }

    // Each column as wide as its longest text in the header and the first rows, in characters,
    // within bounds: a spreadsheet opens with its codes, names and amounts readable.
    void appendColumns()
    {
        // Spans replace both the measured and the given widths. Their first and last columns go
        // out unchanged, so they count from 1, unlike the indexes used elsewhere here.
        if (m_layout && !m_layout->columnSpans.isEmpty()) {
            m_buffer.append("<cols>");
            for (const ZuvXlsxColumnSpan& span : m_layout->columnSpans) {
                m_buffer.append("<col min=\"").append(QByteArray::number(span.first)).append("\" max=\"").append(QByteArray::number(span.last));
                m_buffer.append("\" width=\"").append(QByteArray::number(span.width, 'g', 10)).append("\" customWidth=\"1\"/>");
            }
            m_buffer.append("</cols>");
            return;
        }
        std::vector<qsizetype> chars(m_columns.size(), 0);
        for (size_t i = 0; i < chars.size() && qsizetype(i) < m_headers.size(); ++i)
            chars[i] = m_headers.at(qsizetype(i)).trimmed().size();
        // The sampled rows are fetched here and again when they are written, so the row source
        // must be able to give the same row more than once.
        const qsizetype sample = std::min<qsizetype>(m_rows.size(), kWidthRows);
        for (qsizetype r = 0; r < sample; ++r) {
            const QStringList row = m_rows.row(r);
            for (size_t i = 0; i < chars.size() && qsizetype(i) < row.size(); ++i)
                chars[i] = std::max(chars[i], row.at(qsizetype(i)).trimmed().size());
        }
        // A width above 0 is set, 0 keeps the measured one, below 0 leaves the column's default.
        std::vector<bool> keepDefault(chars.size(), false);
        if (m_layout && !m_layout->columnWidths.isEmpty()) {
            for (size_t i = 0; i < chars.size() && qsizetype(i) < m_layout->columnWidths.size(); ++i) {
                const double width = m_layout->columnWidths.at(qsizetype(i));
                // Takes off the margin of 2 that is added back on output, so 12 is written as 12.
                // The limits still apply outside the Plain set: 4 becomes 6 and 80 becomes 60.
                if (width > 0)
                    chars[i] = qsizetype(width) - 2;
                keepDefault[i] = width < 0;
            }
        }
        // Every column left at its default: no `cols` at all, which may not be empty.
        if (std::all_of(keepDefault.begin(), keepDefault.end(), [](bool keep) { return keep; }))
            return;
        m_buffer.append("<cols>");
        for (size_t i = 0; i < chars.size(); ++i) {
            // Columns may be missing from the list; those simply open at the program's default
            // width.
            if (keepDefault[i])
                continue;
            const QByteArray n = QByteArray::number(qsizetype(i) + 1);
            m_buffer.append("<col min=\"").append(n).append("\" max=\"").append(n).append("\" width=\"");
            // The plain set writes a set width as the decimal it was given (14.2857 for 100 px).
            const double given = plainSet() && qsizetype(i) < m_layout->columnWidths.size() ? m_layout->columnWidths.at(qsizetype(i)) : 0;
            // A given width in the Plain set skips the limits of 6 to 60 as well as the rounding
            // to whole characters.
            if (given > 0)
                m_buffer.append(QByteArray::number(given, 'g', 10));
            else
                m_buffer.append(QByteArray::number(std::clamp<qsizetype>(chars[i] + 2, 6, 60)));
            m_buffer.append("\" customWidth=\"1\"/>");
        }
        m_buffer.append("</cols>");
    }

    // Adds the next pieces to the buffer; false at the end of the sheet.
    bool refill()
    {
        // The size is asked again on each call and must not change during the export: the tail is
        // written only when m_next meets it exactly, so a shrinking source would end the sheet
        // without its closing tags.
        const qsizetype count = m_rows.size();
        if (m_next == -2 && m_layout) {
            m_buffer.append(ZUV_XML_DECLARATION "<worksheet xmlns=\"" ZUV_SHEET_NS "\">");
            // A sheet fitted to the page says so first, as the schema orders it.
            if (m_layout->a4LandscapeFitToWidth)
                m_buffer.append("<sheetPr><pageSetUpPr fitToPage=\"1\"/></sheetPr>");
            // Freezes the titles along with the header. With one title the header is on row 2, so
            // the split is 2 and scrolling starts at A3.
            if (m_layout->frozenHeader) {
                const QByteArray below = QByteArray::number(headerRow() + 1);
                m_buffer.append("<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"").append(QByteArray::number(headerRow()));
                m_buffer.append("\" topLeftCell=\"A").append(below).append("\" activePane=\"bottomLeft\" state=\"frozen\"/></sheetView></sheetViews>");
            }
            appendColumns();
            m_buffer.append("<sheetData>");
            // Title t stands on row t + 1. An empty row below the titles is not written at all;
            // the header's row number just leaves a gap.
            for (qsizetype t = 0; t < titleCount(); ++t)
                appendTitle(t + 1, m_layout->titleRows.at(t), titleStyle(t));
            appendRow(headerRow(), m_headers, headerStyle());
            // Continues with body row 0. For an empty table that already equals the count, so the
            // next call writes the tail.
            m_next = 0;
            return true;
        }
        if (m_next == -2) {
            m_buffer.append(kSheetHead);
            appendColumns();
            m_buffer.append("<sheetData>");
            appendRow(1, m_headers, '1');
            m_next = 0;
            return true;
        }
        if (m_next < count) {
            // A batch of rows per refill keeps the buffer near 64 KiB.
            const qsizetype stop = std::min(count, m_next + 64);
            for (; m_next < stop; ++m_next) {
                // Falls on rows 0, 256, 512 and so on, so even a short export is checked once. An
                // exception from either call leaves through refill() and is caught in read().
                if (m_next % kCheckEvery == 0) {
                    m_control.check();
                    if (m_control.progress)
                        m_control.progress(m_next, count);
                }
                // Row numbers count from 1 and follow the header: with the header on row 3, body
                // row 0 goes to row 4. The callback still gets the body index.
                if (m_layout)
                    appendLayoutRow(m_next + 1 + headerRow(), m_next, m_rows.row(m_next));
                else
                    appendRow(m_next + 2, m_rows.row(m_next), '0');
            }
            return true;
        }
        // The schema fixes the order after the rows: autoFilter, mergeCells, pageMargins,
        // pageSetup. A spreadsheet program may refuse the sheet if they are swapped.
        if (m_next == count && m_layout) {
            m_buffer.append("</sheetData>");
            if (m_layout->autoFilter) {
                // The range runs from the header to the last body row: a header on row 3 with two
                // rows below ends at row 5.
                m_buffer.append("<autoFilter ref=\"A").append(QByteArray::number(headerRow())).append(":");
                m_buffer.append(m_columns.back()).append(QByteArray::number(count + headerRow())).append("\"/>");
            }
            const qsizetype titleMerges = m_layout->mergeTitleRows ? titleCount() : 0;
            // The element is left out when there is nothing to merge, since the schema wants at
            // least one mergeCell in it. The count covers title merges and explicit merges
            // together.
            if (titleMerges + m_layout->merges.size() > 0) {
                m_buffer.append("<mergeCells count=\"").append(QByteArray::number(titleMerges + m_layout->merges.size())).append("\">");
                for (qsizetype t = 1; t <= titleMerges; ++t) {
                    const QByteArray n = QByteArray::number(t);
                    m_buffer.append("<mergeCell ref=\"A").append(n).append(':').append(m_columns.back()).append(n).append("\"/>");
                }
                // Merges hold zero-based sheet positions that include titles and header, hence the
                // + 1 on rows. They are not shifted by the number of titles.
                for (const ZuvXlsxMerge& m : m_layout->merges) {
                    m_buffer.append("<mergeCell ref=\"").append(zuvXlsxColumnName(m.firstColumn).toLatin1());
                    m_buffer.append(QByteArray::number(m.firstRow + 1)).append(':').append(zuvXlsxColumnName(m.lastColumn).toLatin1());
                    m_buffer.append(QByteArray::number(m.lastRow + 1)).append("\"/>");
                }
                m_buffer.append("</mergeCells>");
            }
            if (m_layout->a4LandscapeFitToWidth) {
                // Takes effect together with fitToPage in the head. A height of 0 leaves the
                // number of pages downwards open, so only the width is squeezed onto one page.
                m_buffer.append("<pageMargins left=\"0.3\" right=\"0.3\" top=\"0.5\" bottom=\"0.5\" header=\"0.2\" footer=\"0.2\"/>");
                m_buffer.append("<pageSetup paperSize=\"9\" orientation=\"landscape\" fitToWidth=\"1\" fitToHeight=\"0\"/>");
            }
            m_buffer.append("</worksheet>");
            if (m_control.progress)
                m_control.progress(count, count);
            // Moves past the count, so that the next call matches no branch and reports the end.
            ++m_next;
            return true;
        }
        if (m_next == count) {
            // Without a layout the filter is always written, from the header on row 1 to row count
            // + 1.
            m_buffer.append("</sheetData><autoFilter ref=\"A1:");
            m_buffer.append(m_columns.back()).append(QByteArray::number(count + 1)).append("\"/></worksheet>");
            if (m_control.progress)
                m_control.progress(count, count);
            ++m_next;
            return true;
        }
        return false;
    }

    const QStringList& m_headers;
    const ZuvExportRows& m_rows;
    const ZuvExportControl& m_control;
    const ZuvXlsxLayout* m_layout = nullptr;
    std::vector<QByteArray> m_columns;
    zip_error_t m_error;
    // Position in the sheet: -2 before the head, then the next body row, the row count when the
    // tail is due, and one more when all is written.
    qsizetype m_next = -2;
    QByteArray m_buffer;
    // Bytes of m_buffer already handed to libzip; the buffer is refilled only once this reaches
    // its size.
    qsizetype m_offset = 0;
};

// Copies libzip's message before throwing, because the error may belong to an archive or source
// that is destroyed as the exception unwinds.
[[noreturn]] void fail(zip_error_t* error)
{
    const QString text = QString::fromUtf8(zip_error_strerror(error));
    throw AppError(QStringLiteral("Excel fajl nije napravljen: ") + text);
}

// Drops an archive without writing it, for every path that leaves before a successful zip_close.
struct ArchiveCloser
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

} // namespace

// Escapes for element text, not for attributes: double quotes stay as they are.
QString zuvXlsxEscape(const QString& text)
{
    QByteArray out;
    appendEscaped(out, text);
    return QString::fromUtf8(out);
}

// Accepts an optional minus, at least one digit and, if there is a point, at least one digit after
// it. Returns the trimmed text itself, never a converted value, so no precision is lost; an empty
// result means refused.
QString zuvXlsxStrictDecimal(const QString& text)
{
    const QString t = text.trimmed();
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    const qsizetype intStart = i;
    while (i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9')
        ++i;
    // Refuses texts with no digit before the point, such as "-", ".5" and the empty text.
    if (i == intStart)
        return {};
    if (i < t.size() && t.at(i) == u'.') {
        const qsizetype fracStart = ++i;
        while (i < t.size() && t.at(i) >= u'0' && t.at(i) <= u'9')
            ++i;
        if (i == fracStart)
            return {};
    }
    // Anything left over refuses the whole text: "1.2.3" stops at the second point, at position 3
    // of 5.
    return i == t.size() ? t : QString();
}

// Adds the decimals to the first format of the plain or bold group. Values outside 0 to 9 are
// clamped, as a larger sum would run into the formats that follow.
int zuvXlsxDecimalsXf(int decimals, bool bold)
{
    return (bold ? ZuvXlsxXf::BoldDecimals0 : ZuvXlsxXf::Decimals0) + std::clamp(decimals, 0, 9);
}

// Letters count from 1 and have no zero, hence the n - 1 in both steps. Index 27 gives n = 28,
// letter B, then n = 1, letter A: "AB". Index 25 is "Z" and 26 is "AA"; a negative index gives an
// empty name.
QString zuvXlsxColumnName(int index)
{
    QString name;
    for (int n = index + 1; n >= 1; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

namespace {

QByteArray buildPackage(const QStringList& headers, const ZuvExportRows& rows, const ZuvExportControl& control, const ZuvXlsxLayout* layout)
{
    // The stream takes the last column's letters for filters and merges, so at least one column
    // must exist.
    if (headers.isEmpty())
        throw AppError(QStringLiteral("Neispravan pregled za izvoz"));
    control.check();
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        fail(&error);
    // The archive is written into `target`; kept so that its bytes can be read after the close.
    zip_source_keep(target);
    // Holds the extra reference just taken. It is declared before the archive and therefore
    // released after it.
    std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> targetGuard(target, zip_source_free);
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(target); // not taken over by the archive that failed to open
        fail(&error);
    }

    // Must live until zip_close has returned, because libzip keeps only its address.
    SheetStream sheet(headers, rows, control, layout);
    // Declared outside the branch because libzip is given a pointer to its bytes and reads them
    // only when the archive is closed.
    QByteArray workbook;
    if (layout) {
        workbook = ZUV_XML_DECLARATION "<workbook xmlns=\"" ZUV_SHEET_NS "\" xmlns:r=\"" ZUV_REL_NS "\"><sheets><sheet name=\"";
        // A sheet name holds at most 31 characters and none of : \\ / ? * [ ].
        QString name = layout->sheetName;
        for (QChar& c : name)
            if (QStringLiteral(":\\/?*[]").contains(c))
                c = u'_';
        // The name is cut before escaping, so a character such as & counts as one and no entity is
        // cut in half. The attribute form is needed because the name stands between double quotes.
        appendEscaped(workbook, name.left(31), true);
        workbook.append("\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>");
    }
    struct Part
    {
        const char* name;
        const char* text;
    };
    // The style sheet picked here has to agree with the numbers SheetStream writes for the same
    // styleSet; without a layout only styles 0 and 1 are used.
    const Part fixed[] = {{"[Content_Types].xml", kContentTypes},
                          {"_rels/.rels", kRootRels},
                          {"xl/workbook.xml", layout ? workbook.constData() : kWorkbook},
                          {"xl/_rels/workbook.xml.rels", kWorkbookRels},
                          {"xl/styles.xml", !layout ? kStyles
                                            : layout->styleSet == ZuvXlsxStyleSet::Numbers ? numbersStyles().constData()
                                            : layout->styleSet == ZuvXlsxStyleSet::Plain   ? kPlainStyles
                                            : layout->styleSet == ZuvXlsxStyleSet::TextBold ? kTextBoldStyles
                                                                                            : kLayoutStyles}};
    for (const Part& part : fixed) {
        zip_source_t* source = zip_source_buffer(archive.get(), part.text, strlen(part.text), 0);
        // A successful add hands the source over to the archive. After a failed one it is still
        // ours and has to be freed before the error is thrown.
        if (!source || zip_file_add(archive.get(), part.name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            fail(zip_get_error(archive.get()));
        }
    }
    zip_source_t* sheetSource = zip_source_function(archive.get(), &SheetStream::callback, &sheet);
    const zip_int64_t sheetIndex =
        sheetSource ? zip_file_add(archive.get(), "xl/worksheets/sheet1.xml", sheetSource, ZIP_FL_ENC_UTF_8) : -1;
    if (sheetIndex < 0) {
        zip_source_free(sheetSource);
        fail(zip_get_error(archive.get()));
    }
    zip_set_file_compression(archive.get(), zip_uint64_t(sheetIndex), ZIP_CM_DEFLATE, kSheetLevel);

    // The sheet is generated here, while the archive is written.
    if (zip_close(archive.get()) < 0) {
        // The stored exception comes first, so a cancelled export reaches the caller as the
        // exception its check threw and not as a general zip error.
        if (sheet.failure)
            std::rethrow_exception(sheet.failure);
        fail(zip_get_error(archive.get()));
    }
    // A successful zip_close has already freed the archive; without the release the guard would
    // discard it a second time.
    archive.release();

    zip_stat_t st;
    // Only after the close does the kept source hold the finished package, so its size and bytes
    // are read here.
    if (zip_source_stat(target, &st) < 0 || zip_source_open(target) < 0)
        fail(zip_source_error(target));
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(target, bytes.data(), st.size);
    zip_source_close(target);
    // The byte array starts uninitialized, so a short read must fail here instead of returning
    // leftover memory at its end.
    if (got != zip_int64_t(st.size))
        fail(zip_source_error(target));
    return bytes;
}

} // namespace

QByteArray buildZuvXlsx(const QStringList& headers, const ZuvExportRows& rows, const ZuvExportControl& control)
{
    return buildPackage(headers, rows, control, nullptr);
}

// Passing the address is enough, because the whole package is built before this call returns.
QByteArray buildZuvXlsx(const QStringList& headers, const ZuvExportRows& rows, const ZuvXlsxLayout& layout, const ZuvExportControl& control)
{
    return buildPackage(headers, rows, control, &layout);
}

} // namespace zuv
