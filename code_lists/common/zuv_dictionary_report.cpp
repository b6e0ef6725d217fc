/*
 * Turns the same groups of sections into a PDF or an Excel sheet. The PDF may cut a long section
 * into parts, each starting a new section of the document, while the sheet takes every section
 * whole, line under line. Both report progress group by group through onGroup and call
 * control.check along the way.
 */
#include "code_lists/common/zuv_dictionary_report.h"

#include "app/export/zuv_pdf_table_writer.h"
#include "app/export/zuv_xlsx_writer.h"

namespace zuv {

namespace {

constexpr qreal kMargin = 28;
constexpr qreal kTextSize = 8;
constexpr qreal kInset = 4;
const QColor kHeaderFill(224, 224, 224);

// The title alone marks a work order, which brings an extra header line and, with five columns,
// its own widths and alignments.
bool isWorkOrder(const DictionaryReportSection& section)
{
    return section.title == dictionaryReportWorkOrderTitle();
}

// Given widths win, then the fixed ones of a five-column work order, then widths measured on the
// texts. A column without a given width weighs 1, so 2 given for the first of three columns yields
// 2, 1, 1.
QList<qreal> weightsOf(const ZuvPdfFace& face, const DictionaryReportSection& section)
{
    const int columns = int(section.headers.size());
    if (section.columnWidths) {
        QList<qreal> weights;
        for (int c = 0; c < columns; ++c)
            weights.append(section.columnWidths->value(c, 1));
        return weights;
    }
    if (isWorkOrder(section) && columns == 5)
        return {0.5, 1, 3, 1, 1};
    return zuvPdfMeasuredWeights(face, kTextSize, kInset, section.headers,
                                 [&section](qsizetype i) { return section.rows.at(i); }, section.rows.size());
}

QList<ZuvAlign> alignmentsOf(const DictionaryReportSection& section)
{
    QList<ZuvAlign> alignments(section.headers.size(), ZuvAlign::Left);
    if (section.alignments) {
        for (auto it = section.alignments->cbegin(); it != section.alignments->cend(); ++it) {
            // Entries for columns the section does not have are skipped, as they would write
            // outside the list.
            if (it.key() >= 0 && it.key() < alignments.size())
                alignments[it.key()] = it.value();
        }
    } else if (isWorkOrder(section) && alignments.size() == 5) {
        alignments[3] = ZuvAlign::Right;
        alignments[4] = ZuvAlign::Right;
    }
    return alignments;
}

void writeSection(ZuvPdfTableWriter& pdf, const DictionaryReportSection& section, const QList<qreal>& weights)
{
    if (!section.title.isEmpty())
        pdf.addText(section.title, 9, 4, 3);
    // A section without headers is a title only; its rows are not written.
    if (section.headers.isEmpty())
        return;
    QList<std::pair<ZuvPdfRowStyle, QStringList>> headerRows;
    if (isWorkOrder(section)) {
        ZuvPdfRowStyle quantity;
        // The last cell spans the two final columns of a work order: 0.5 + 1 + 3 + 2 makes 6.5,
        // the same as 0.5 + 1 + 3 + 1 + 1, so the edges line up with the default widths.
        quantity.widths = zuvPdfScaledWidths({0.5, 1, 3, 2}, pdf.contentWidth());
        quantity.alignments = {ZuvAlign::Center, ZuvAlign::Center, ZuvAlign::Center, ZuvAlign::Center};
        quantity.size = kTextSize;
        quantity.inset = kInset;
        quantity.fill = kHeaderFill;
        headerRows.append({quantity, {QString(), QString(), QString(), QStringLiteral("Količina")}});
    }
    ZuvPdfRowStyle body;
    body.widths = zuvPdfScaledWidths(weights, pdf.contentWidth());
    body.alignments = alignmentsOf(section);
    body.size = kTextSize;
    body.inset = kInset;
    // Copied from the body so that headers and rows share widths and alignments; only the fill
    // differs.
    ZuvPdfRowStyle head = body;
    head.fill = kHeaderFill;
    headerRows.append({head, section.headers});
    pdf.startTable(headerRows, body);
    for (const QStringList& row : section.rows)
        pdf.addRow(row);
    pdf.endTable();
    if (section.rows.isEmpty())
        pdf.addText(QStringLiteral("Nema podataka"), kTextSize, 0, 2);
}

} // namespace

// Only a group with a single section and a positive part size is cut: 25 rows by 10 give parts of
// 10, 10 and 5.
QList<QList<DictionaryReportSection>> dictionaryReportParts(const DictionaryReportGroup& group)
{
    QList<QList<DictionaryReportSection>> parts;
    if (group.sections.size() == 1 && group.sections.first().partSize > 0) {
        const DictionaryReportSection& whole = group.sections.first();
        for (qsizetype start = 0; start < whole.rows.size(); start += whole.partSize) {
            DictionaryReportSection part = whole;
            part.rows = whole.rows.mid(start, whole.partSize);
            parts.append({part});
        }
    }
    // A section without rows yields no part above, so the group goes in whole and its headers and
    // the no-data line still appear.
    if (parts.isEmpty())
        parts.append(group.sections);
    return parts;
}

QByteArray buildDictionaryReportPdf(const QString& title, const QList<DictionaryReportGroup>& groups,
                                    const ZuvPdfFace& font, const DictionaryReportOnGroup& onGroup,
                                    const ZuvExportControl& control)
{
    control.check();
    ZuvPdfTableWriter pdf(font, zuvA4Landscape(), kMargin, 8, [&control] { control.check(); });
    for (int i = 0; i < groups.size(); ++i) {
        const DictionaryReportGroup& group = groups[i];
        if (onGroup)
            onGroup(i, group.title);
        QList<ZuvPdfHeaderLine> header{{title, 10}};
        // A group named like the report does not print the same title twice.
        if (group.title != title)
            header.append({group.title, 12});
        const QList<QList<DictionaryReportSection>> parts = dictionaryReportParts(group);
        const int n = int(parts.size());
        // The parts of one cut section share its column widths, measured once on the whole of it.
        QList<QList<qreal>> weights;
        for (const DictionaryReportSection& section : group.sections)
            weights.append(weightsOf(font, section));
        for (int k = 0; k < n; ++k) {
            if (onGroup) {
                // The numbers are filled into the literal before it is joined, so a percent sign
                // in the group's title is left alone.
                onGroup(i, n >= 2 ? group.title + QStringLiteral(" — deo %1/%2").arg(k + 1).arg(n) : group.title);
            }
            control.check();
            pdf.startSection(header);
            // The index picks the weights of the same section. A cut section is at index 0 in
            // every part, so all its parts get equal columns.
            for (qsizetype j = 0; j < parts[k].size(); ++j)
                writeSection(pdf, parts[k][j], weights.value(j));
        }
    }
    // The closing step takes the index after the last group: three groups report 0 to 2, then 3.
    if (onGroup)
        onGroup(int(groups.size()), QStringLiteral("Završna obrada PDF-a"));
    return pdf.finish();
}

QByteArray buildDictionaryReportXlsx(const QList<DictionaryReportGroup>& groups, const DictionaryReportOnGroup& onGroup,
                                     const ZuvExportControl& control)
{
    // The sheet's lines point into the groups instead of copying their rows.
    struct Line
    {
        QString text;                      // a one-cell line (titles), or empty
        const QStringList* cells = nullptr; // a line of cells
        bool workOrderQuantity = false;
    };
    QList<Line> lines;
    // Starts at 1 so that a title has a cell even when no section has headers.
    int width = 1;
    for (int i = 0; i < groups.size(); ++i) {
        const DictionaryReportGroup& group = groups[i];
        if (onGroup)
            onGroup(i, group.title);
        control.check();
        lines.append({group.title});
        for (const DictionaryReportSection& section : group.sections) {
            if (!section.title.isEmpty())
                lines.append({section.title});
            if (isWorkOrder(section))
                lines.append({QString(), nullptr, true});
            lines.append({QString(), &section.headers});
            // The reference matters: the address of a copied row would be dead by the time the
            // sheet is built.
            for (const QStringList& row : section.rows)
                lines.append({QString(), &row});
            lines.append(Line{});
            width = std::max(width, int(section.headers.size()));
        }
    }
    if (onGroup)
        onGroup(int(groups.size()), QStringLiteral("Završna obrada Excel fajla"));
    // Cells are made on demand, when the width is already final. A title in a sheet of five
    // columns becomes the title and four empty cells.
    const ZuvExportFunctionRows rows(lines.size(), [&lines, width](qsizetype index) {
        const Line& line = lines[index];
        QStringList cells;
        if (line.cells)
            cells = line.cells->mid(0, width);
        else if (line.workOrderQuantity)
            cells = {QString(), QString(), QString(), QStringLiteral("Količina"), QString()};
        else
            cells = {line.text};
        while (cells.size() < width)
            cells.append(QString());
        return cells;
    });
    return buildZuvXlsx(QStringList(width, QString()), rows, control);
}

} // namespace zuv
