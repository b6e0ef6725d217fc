/*
 * Builds an .xlsx workbook in memory from plain texts and returns its bytes. Five of the six
 * package parts are fixed string constants; just the sheet is put together at run time, cell by
 * cell, then row by row, then wrapped in its worksheet element. The finished parts go to libzip,
 * which writes the archive into a memory buffer that is read back after the close. The parts refer
 * to one another by path, relationship id and style index, so a change in one constant can need a
 * matching change in another. A libzip failure ends in an AppError.
 */
#include "finance/report_output/fin_simple_xlsx.h"

#include "app/export/zuv_xlsx_writer.h"
#include "platform/app_error.h"

#include <zip.h>

#include <memory>

namespace zuv {

namespace {

// These have to be string literals: adjacent literals are joined at compile time, and a constexpr
// array could not be pasted into the middle of another one.
#define FIN_XML "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"
#define FIN_SHEET_NS "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
#define FIN_REL_NS "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
#define FIN_PACKAGE_RELS_NS "http://schemas.openxmlformats.org/package/2006/relationships"

// The relationship parts are covered by their extension; the workbook, sheet and styles parts have
// an Override with their own type. The part names must equal the entry names passed to zipped(),
// with a leading slash.
constexpr char kContentTypes[] =
    FIN_XML "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/xl/workbook.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
            "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
            "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
            "<Override PartName=\"/xl/styles.xml\" ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
            "</Types>";

constexpr char kRootRels[] = FIN_XML "<Relationships xmlns=\"" FIN_PACKAGE_RELS_NS "\">"
                                     "<Relationship Id=\"rId1\" Type=\"" FIN_REL_NS "/officeDocument\" Target=\"xl/workbook.xml\"/>"
                                     "</Relationships>";

// The sheet's r:id is looked up in kWorkbookRels, where rId1 has to stay the worksheet. The sheet
// name holds a non-ASCII letter, so this literal must reach the archive as UTF-8, the encoding the
// XML declaration states.
constexpr char kWorkbook[] = FIN_XML "<workbook xmlns=\"" FIN_SHEET_NS "\" xmlns:r=\"" FIN_REL_NS "\">"
                                     "<sheets><sheet name=\"Izveštaj\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";

// Targets are relative to the xl folder: worksheets/sheet1.xml means the entry
// xl/worksheets/sheet1.xml.
constexpr char kWorkbookRels[] = FIN_XML "<Relationships xmlns=\"" FIN_PACKAGE_RELS_NS "\">"
                                         "<Relationship Id=\"rId1\" Type=\"" FIN_REL_NS "/worksheet\" Target=\"worksheets/sheet1.xml\"/>"
                                         "<Relationship Id=\"rId2\" Type=\"" FIN_REL_NS "/styles\" Target=\"styles.xml\"/>"
                                         "</Relationships>";

// A cell's s attribute is a 0-based position in cellXfs, so the order of its three entries gives
// styles 0, 1 and 2 their look. Entry 1 takes fontId 1, the bold font. Entry 2 looks like entry 0
// but must stay, since the subtitle cell refers to it. The count attributes have to follow the
// number of elements.
constexpr char kStyles[] =
    FIN_XML "<styleSheet xmlns=\"" FIN_SHEET_NS "\">"
            "<fonts count=\"2\"><font><sz val=\"10\"/><name val=\"Arial\"/></font><font><b/><sz val=\"10\"/><name val=\"Arial\"/></font></fonts>"
            "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill patternType=\"gray125\"/></fill></fills>"
            "<borders count=\"1\"><border/></borders>"
            "<cellStyleXfs count=\"1\"><xf/></cellStyleXfs>"
            "<cellXfs count=\"3\"><xf xfId=\"0\"/><xf xfId=\"0\" fontId=\"1\" applyFont=\"1\"/><xf xfId=\"0\"/></cellXfs>"
            "</styleSheet>";

// Characters XML 1.0 cannot carry would make the file unreadable: they are left out.
QString xmlCharacters(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        const char16_t u = c.unicode();
        // Tab, line feed and carriage return are the characters below 0x20 that XML 1.0 allows, so
        // they stay.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF)
            continue;
        out.append(c);
    }
    return out;
}

QByteArray row(int number, const QList<QByteArray>& cells)
{
    QByteArray out = "<row r=\"" + QByteArray::number(number) + "\">";
    for (const QByteArray& c : cells)
        out += c;
    return out + "</row>";
}

// The position in texts is the column: texts 0 and 1 of row 5 become A5 and B5. An empty text
// still gets a cell.
QByteArray rowOf(int number, const QStringList& texts, int style)
{
    QList<QByteArray> cells;
    for (int i = 0; i < texts.size(); ++i)
        cells.append(finSimpleXlsxCell(i, number, texts.at(i), style));
    return row(number, cells);
}

// The message is copied into the exception before the stack unwinds, so the error may belong to an
// archive that its guard then discards.
[[noreturn]] void fail(zip_error_t* error)
{
    throw AppError(QStringLiteral("Excel fajl nije napravljen: ") + QString::fromUtf8(zip_error_strerror(error)));
}

struct ArchiveDiscard
{
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The parts zipped in the order given, each deflated.
QByteArray zipped(const QList<std::pair<const char*, QByteArray>>& parts)
{
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* target = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!target)
        fail(&error);
    // The archive is written into `target`, kept to read its bytes after the close.
    zip_source_keep(target);
    // From here target has two references: the guard gives back the kept one, and the archive
    // takes over the other once it has opened. If opening fails, that other one is still ours,
    // hence the explicit free below.
    std::unique_ptr<zip_source_t, void (*)(zip_source_t*)> targetGuard(target, zip_source_free);
    std::unique_ptr<zip_t, ArchiveDiscard> archive(zip_open_from_source(target, ZIP_CREATE | ZIP_TRUNCATE, &error));
    if (!archive) {
        zip_source_free(target);
        fail(&error);
    }
    for (const auto& [name, bytes] : parts) {
        // The last argument 0 leaves the bytes with the caller. libzip reads them as late as
        // zip_close, so parts has to outlive the close.
        zip_source_t* source = zip_source_buffer(archive.get(), bytes.constData(), zip_uint64_t(bytes.size()), 0);
        const zip_int64_t index = source ? zip_file_add(archive.get(), name, source, ZIP_FL_ENC_UTF_8) : -1;
        // A successful zip_file_add takes over the source; after a failure it must be freed here.
        // A null source also arrives here as -1, and zip_source_free accepts null.
        if (index < 0) {
            zip_source_free(source);
            fail(zip_get_error(archive.get()));
        }
        zip_set_file_compression(archive.get(), zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    if (zip_close(archive.get()) < 0)
        fail(zip_get_error(archive.get()));
    // A successful zip_close has already freed the archive, so the guard must let go of it. After
    // a failed close the guard still discards it.
    archive.release();
    zip_stat_t st;
    if (zip_source_stat(target, &st) < 0 || zip_source_open(target) < 0)
        fail(zip_source_error(target));
    QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
    const zip_int64_t got = zip_source_read(target, bytes.data(), st.size);
    zip_source_close(target);
    // The buffer started uninitialized, so a short read must not be returned as if it were the
    // whole file.
    if (got != zip_int64_t(st.size))
        fail(zip_source_error(target));
    return bytes;
}

} // namespace

QString finXlsxEscape(const QString& text)
{
    QString out = text;
    // The ampersand has to go first: replaced after "<", it would turn the fresh "&lt;" into
    // "&amp;lt;".
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    out.replace(u'"', QStringLiteral("&quot;"));
    out.replace(u'\'', QStringLiteral("&apos;"));
    return out;
}

QByteArray finSimpleXlsxCell(int column, int row, const QString& text, int style)
{
    QByteArray out = "<c r=\"" + zuvXlsxColumnName(column).toLatin1() + QByteArray::number(row) + "\" t=\"inlineStr\"";
    if (style != 0)
        out += " s=\"" + QByteArray::number(style) + '"';
    return out + "><is><t>" + finXlsxEscape(xmlCharacters(text)).toUtf8() + "</t></is></c>";
}

QByteArray finSimpleXlsx(const QStringList& headers, const QList<QStringList>& rows, const QString& subtitle, const QString& title)
{
    // Row 3 is not written and shows as an empty line, because rows carry their own numbers.
    QByteArray data = row(1, {finSimpleXlsxCell(0, 1, title, 1)}) + row(2, {finSimpleXlsxCell(0, 2, subtitle, 2)}) + rowOf(4, headers, 1);
    for (int i = 0; i < rows.size(); ++i)
        data += rowOf(5 + i, rows.at(i), 0);
    // A sheet without headers has no column element at all: an empty list is not allowed.
    QByteArray cols;
    // The min and max attributes are 1-based while i is 0-based, so i == 1 is column B.
    for (int i = 0; i < headers.size(); ++i)
        cols += "<col min=\"" + QByteArray::number(i + 1) + "\" max=\"" + QByteArray::number(i + 1) + "\" width=\"" + (i == 1 ? "30" : "18")
                + "\" customWidth=\"1\"/>";
    if (!cols.isEmpty())
        cols = "<cols>" + cols + "</cols>";
    // The worksheet schema fixes the order of these elements: views, format, column widths, then
    // the data.
    const QByteArray sheet = FIN_XML "<worksheet xmlns=\"" FIN_SHEET_NS "\"><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                                     "<sheetFormatPr defaultRowHeight=\"15\"/>"
                             + cols + "<sheetData>" + data + "</sheetData></worksheet>";
    return zipped({{"[Content_Types].xml", QByteArray(kContentTypes)},
                   {"_rels/.rels", QByteArray(kRootRels)},
                   {"xl/workbook.xml", QByteArray(kWorkbook)},
                   {"xl/_rels/workbook.xml.rels", QByteArray(kWorkbookRels)},
                   {"xl/worksheets/sheet1.xml", sheet},
                   {"xl/styles.xml", QByteArray(kStyles)}});
}

} // namespace zuv
