/*
 * Exports a browse, meaning headers and rows of text, as an XLSX or PDF and writes the bytes to
 * disk. The XLSX side only passes its input on, while the PDF side splits wide tables into column
 * groups and prints all rows once for each group. The builders return bytes and touch no target
 * file; naming, extension and saving are separate steps for the caller. Invalid input and failed
 * saving are reported as AppError.
 */
#include "app/export/zuv_browse_export.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/export/zuv_xlsx_writer.h"

#include <QSaveFile>
#include <cmath>

namespace zuv {

namespace {

// Columns in a group besides the key column, which is repeated in each group.
constexpr int kGroupColumns = 6;
constexpr qreal kMargin = 24;
constexpr qreal kHeaderSize = 8;
constexpr qreal kCellSize = 7;
constexpr qreal kCellHeight = 16;
constexpr qreal kInset = 3;

} // namespace

QByteArray buildZuvBrowseXlsx(const QStringList& headers, const QList<QStringList>& rows)
{
    return buildZuvXlsx(headers, ZuvExportListRows(rows));
}

QByteArray buildZuvBrowseXlsx(const QStringList& headers, const ZuvExportRows& rows, const ZuvExportControl& control)
{
    return buildZuvXlsx(headers, rows, control);
}

// Column 0 leads each group so that rows can be recognised on every part. With 14 headers the
// groups are 0 with 1–6, 0 with 7–12 and 0 with 13.
QList<QList<int>> zuvBrowsePdfColumnGroups(int headerCount)
{
    QList<QList<int>> groups;
    if (headerCount <= 1) {
        groups.append(QList<int>{0});
        return groups;
    }
    for (int start = 1; start < headerCount; start += kGroupColumns) {
        // The end is exclusive and cut at the header count: a start of 13 with 14 headers gives
        // 14, not 19.
        const int end = std::clamp(start + kGroupColumns, 1, headerCount);
        QList<int> group{0};
        for (int c = start; c < end; ++c)
            group.append(c);
        groups.append(group);
    }
    return groups;
}

// The numbers are column indexes with the key as 0, so the group 0, 7 to 12 is titled "kolone
// 7–12".
QString zuvBrowsePdfGroupTitle(const QString& title, const QList<int>& group)
{
    // A browse of its key column alone is headed with that column (0–0), not an empty range.
    const int first = group.size() > 1 ? group[1] : group[0];
    const int last = group.last();
    return title + QStringLiteral(" — kolone ") + QString::number(first) + QStringLiteral("–") + QString::number(last);
}

QByteArray buildZuvBrowsePdf(const QString& title, const QStringList& headers, const ZuvExportRows& rows,
                             const std::optional<QList<qreal>>& columnWidths, const ZuvExportControl& control)
{
    if (headers.isEmpty())
        throw AppError(QStringLiteral("Neispravan pregled za izvoz"));
    // Given widths need one finite, positive entry per header. They serve as relative weights and
    // are fitted to the page later, so their unit does not matter.
    if (columnWidths) {
        bool valid = columnWidths->size() == headers.size();
        for (qreal w : *columnWidths)
            valid = valid && std::isfinite(w) && w > 0;
        if (!valid)
            throw AppError(QStringLiteral("Neispravne širine kolona"));
    }
    control.check();
    // Set in Noto Sans Regular, the face of the program's printed lists.
    const ZuvPdfFace face = zuvNotoSansFaces().first;
    // The writer gets the same check to call during its own work. The lambda refers to control,
    // which outlives the writer.
    ZuvPdfTableWriter pdf(face, zuvA4Landscape(), kMargin, 8, [&control] { control.check(); });
    pdf.setDocumentTitle(title);

    // Rows are fetched by index in several passes, for measuring, for the minima and again for
    // each group, so the source must give the same row each time.
    const qsizetype count = rows.size();
    QList<qreal> weights;
    if (columnWidths)
        weights = *columnWidths;
    else
        weights = zuvPdfMeasuredWeights(face, kCellSize, kInset, headers, [&rows](qsizetype i) { return rows.row(i); },
                                        count);

    // A number or a code (a PIB, a registration number) is never broken across lines.
    const QList<qreal> minima = zuvPdfWordMinima(face, kCellSize, kInset, [&rows](qsizetype i) { return rows.row(i); }, count,
                                                 headers.size());
    const QList<QList<int>> groups = zuvBrowsePdfColumnGroups(int(headers.size()));
    // Progress counts a row once per group: 1000 rows in 3 groups make 3000 steps, and done runs
    // on from group to group.
    const qsizetype total = count * groups.size();
    qsizetype done = 0;
    for (const QList<int>& group : groups) {
        pdf.startSection({{zuvBrowsePdfGroupTitle(title, group), 10}});
        QList<qreal> groupWeights, groupMinima;
        QStringList groupHeaders;
        for (int c : group) {
            groupWeights.append(weights[c]);
            groupMinima.append(minima[c]);
            groupHeaders.append(headers[c]);
        }
        ZuvPdfRowStyle head;
        head.widths = zuvPdfFittedWidths(groupWeights, groupMinima, pdf.contentWidth());
        head.size = kHeaderSize;
        head.inset = kInset;
        head.fixedHeight = kCellHeight;
        head.fill = QColor(224, 224, 224);
        // The body starts as a copy of the header style, so both share the fitted widths and the
        // columns line up. Only the text size and the fill differ.
        ZuvPdfRowStyle body = head;
        body.size = kCellSize;
        body.fill.reset();
        pdf.startTable({{head, groupHeaders}}, body);
        QStringList cells;
        for (qsizetype r = 0; r < count; ++r, ++done) {
            // Reported on the first row of each group and every 256 rows after it. The call after
            // the loops brings the count to the total.
            if (control.progress && r % 256 == 0)
                control.progress(done, total);
            const QStringList row = rows.row(r);
            cells.clear();
            // A row shorter than the headers is filled with empty cells; cells beyond the last
            // header are not printed.
            for (int c : group)
                cells.append(c < row.size() ? row[c] : QString());
            pdf.addRow(cells);
        }
        pdf.endTable();
    }
    if (control.progress)
        control.progress(total, total);
    return pdf.finish();
}

// Everything but ASCII letters, digits, "_" and "-" becomes "_", so "Promet 7/2026" gives
// Promet_7_2026.xlsx. An empty title leaves just the extension.
QString zuvExportSuggestedName(const QString& title, bool xlsx)
{
    QString name = title;
    for (QChar& c : name) {
        const char16_t u = c.unicode();
        const bool keep = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '_' ||
                          u == '-';
        if (!keep)
            c = u'_';
    }
    return name + (xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".pdf"));
}

// The extension is compared without regard to case, so Lista.PDF is kept for a PDF. For XLSX,
// lista.pdf becomes lista.pdf.xlsx.
QString zuvExportTargetPath(const QString& chosen, bool xlsx)
{
    const QString extension = xlsx ? QStringLiteral(".xlsx") : QStringLiteral(".pdf");
    return chosen.toLower().endsWith(extension) ? chosen : chosen + extension;
}

void writeZuvExportFile(const QString& path, const QByteArray& bytes)
{
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw AppError(QStringLiteral("Fajl nije sačuvan: ") + path + QStringLiteral(" (") + file.errorString() +
                       QStringLiteral(")"));
}

} // namespace zuv
