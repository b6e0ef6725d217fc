/*
 * Writes tables to PDF and Excel, and plain-text processing reports to PDF. Both table exports
 * take the same columns, rows and footer and get their cell texts from pdvExportCellText(). The
 * PDF exports share pdvPagedPdf(), which runs the caller's drawing callback twice to learn the
 * page count. The Excel export also collects the raw numbers beforehand, so that amounts reach the
 * sheet as numbers and not only as text. A report is first parsed into text lines and tables by
 * pdvProcessingSections() and then drawn section by section.
 */
#include "vat/books/pdv_table_export.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_export_rows.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/export/zuv_xlsx_writer.h"
#include "legacy/interpreter/zuv_error.h"
#include "legacy/layout/zuv_display.h"
#include "legacy/layout/zuv_pdf_text.h"

#include <QRegularExpression>
#include <QSizeF>

#include <algorithm>
#include <memory>
#include <utility>

namespace zuv {

namespace {

// A footer made only of empty texts counts as no footer, so callers need not pass an empty list.
bool anyText(const QStringList& footer)
{
    return std::any_of(footer.begin(), footer.end(), [](const QString& t) { return !t.isEmpty(); });
}

// A null record gives a row of empty cells, so the number and position of rows stay the same.
QStringList cells(const std::vector<PdvExportColumn>& columns, const ZuvRecord& row)
{
    QStringList out;
    out.reserve(qsizetype(columns.size()));
    for (const PdvExportColumn& c : columns)
        out.append(pdvExportCellText(c, row ? row->find(c.key) : nullptr));
    return out;
}

QStringList titles(const std::vector<PdvExportColumn>& columns)
{
    QStringList out;
    for (const PdvExportColumn& c : columns)
        out.append(c.title);
    return out;
}

// The footer as long as the columns: missing texts are empty, extra ones are dropped.
QStringList fitted(QStringList footer, size_t columns)
{
    while (footer.size() < qsizetype(columns))
        footer.append(QString());
    return footer.mid(0, qsizetype(columns));
}

// A document of the exports' faces with the title in bold above every page's body, written twice:
// once to count the pages, then with "n / N" on each.
QByteArray pdvPagedPdf(const QString& title, QSizeF page, qreal margin, qreal footerSize,
                       const std::function<void(ZuvPdfTableWriter&)>& body)
{
    const ZuvPdfFace face = zuvExportFace();
    const ZuvPdfFace bold = zuvExportBoldFace();
    // Both passes must use writers set up alike; a difference in face, page or margin could move
    // page breaks and make the total wrong.
    const auto make = [&] {
        auto writer = std::make_unique<ZuvPdfTableWriter>(face, page, margin, footerSize);
        writer->setBoldFace(bold);
        writer->setDocumentTitle(title);
        return writer;
    };
    const auto write = [&](ZuvPdfTableWriter& w) {
        ZuvPdfHeaderLine heading;
        heading.text = title;
        heading.size = 11;
        heading.bold = true;
        w.startSection({heading});
        w.addText(QString(), 1, 0, 9);
        body(w);
    };
    // The body runs once per pass, so it must draw the same thing each time and leave no effect
    // behind. The counting pass has no footer, so the total holds only while a footer does not
    // shift the page breaks.
    int total = 0;
    {
        std::unique_ptr<ZuvPdfTableWriter> counting = make();
        write(*counting);
        counting->finish();
        total = counting->pageCount();
    }
    std::unique_ptr<ZuvPdfTableWriter> writer = make();
    writer->setFooter([total](int n) { return QStringLiteral("%1 / %2").arg(n).arg(total); });
    write(*writer);
    return writer->finish();
}

} // namespace

// The formatter comes first but may decline by returning nothing; then a number shows in full and
// other kinds as their display text. A formatter is not called for a missing or nil value.
QString pdvExportCellText(const PdvExportColumn& column, const ZuvValue* value)
{
    if (!value || value->isNil())
        return {};
    if (column.format)
        if (std::optional<QString> text = column.format(*value))
            return *text;
    if (value->isNumber())
        return value->number().toString();
    return zuvDisplayText(*value);
}

// Ten columns or more go on A3 landscape, measured in points; nine or fewer fit A4 landscape.
QSizeF pdvPdfPageSize(qsizetype columns)
{
    return columns > 9 ? QSizeF(1190.55, 841.89) : zuvA4Landscape();
}

// Divides by 7 and keeps the result within 10 to 50: 62 gives 8.9 and is raised to 10, 115 gives
// about 16.4, and anything above 350 stays at 50.
double pdvExcelColumnWidth(int pixels)
{
    return std::clamp(pixels / 7.0, 10.0, 50.0);
}

QByteArray pdvPdf(const QString& title, const std::vector<PdvExportColumn>& columns, const std::vector<ZuvRecord>& rows,
                  const QStringList& footer)
{
    return pdvPagedPdf(title, pdvPdfPageSize(qsizetype(columns.size())), 22, 7, [&](ZuvPdfTableWriter& w) {
        QList<qreal> weights;
        QList<ZuvAlign> alignments;
        for (const PdvExportColumn& c : columns) {
            // Widths act as shares of the page's content width; the minimum of 1 gives a column of
            // zero width a share too.
            weights.append(qMax(1, c.width));
            alignments.append(c.numeric ? ZuvAlign::Right : ZuvAlign::Left);
        }
        ZuvPdfRowStyle body;
        body.widths = zuvPdfScaledWidths(weights, w.contentWidth());
        body.alignments = alignments;
        body.size = 8;
        body.inset = 3;
        // Copied only after widths and alignments are set, so that headings line up with the cells
        // below them.
        ZuvPdfRowStyle header = body;
        header.bold = true;
        header.fill = QColor::fromRgbF(0.933f, 0.933f, 0.933f);
        w.startTable({{header, titles(columns)}}, body);
        for (const ZuvRecord& row : rows)
            w.addRow(cells(columns, row));
        if (anyText(footer))
            w.addRow(fitted(footer, columns.size()));
        w.endTable();
    });
}

QByteArray pdvExcel(const QString& title, const std::vector<PdvExportColumn>& columns, const std::vector<ZuvRecord>& rows,
                    const QStringList& footer)
{
    // Numbers are checked before anything is written, so a bad value fails the whole export.
    std::vector<std::vector<QString>> numbers(rows.size());
    for (size_t r = 0; r < rows.size(); ++r) {
        // An empty text here means that the cell has no number; missing values and non-numeric
        // columns keep it.
        numbers[r].resize(columns.size());
        for (size_t c = 0; c < columns.size(); ++c) {
            if (!columns[c].numeric)
                continue;
            const ZuvValue* v = rows[r] ? rows[r]->find(columns[c].key) : nullptr;
            if (!v || v->isNil())
                continue;
            // Only a value of the number kind passes. An amount kept as text is refused even if
            // its digits would parse.
            if (!v->isNumber())
                throw ZuvError::argument(QStringLiteral("Očekivan broj, dobijeno ") + zuvDisplayText(*v));
            // This is the value's own number text, while cells() carries what the column's
            // formatter made of it, perhaps rounded.
            numbers[r][c] = v->number().toString();
        }
    }
    const bool withFooter = anyText(footer);
    const QStringList footerCells = fitted(footer, columns.size());
    const qsizetype count = qsizetype(rows.size()) + (withFooter ? 1 : 0);
    // The footer is served as one extra row after the data: with 3 rows the count is 4 and index 3
    // returns the footer. The callbacks here capture locals by reference, so they are valid only
    // until this function returns.
    ZuvExportFunctionRows body(count, [&](qsizetype i) {
        if (i == qsizetype(rows.size()))
            return footerCells;
        return cells(columns, rows[size_t(i)]);
    });
    ZuvXlsxLayout layout;
    layout.sheetName = QStringLiteral("PDV");
    layout.titleRows = {title.trimmed()}; // trimmed as every other text of the sheet
    layout.frozenHeader = true;
    layout.styleSet = ZuvXlsxStyleSet::Plain;
    layout.mergeTitleRows = false;
    for (const PdvExportColumn& c : columns)
        layout.columnWidths.append(pdvExcelColumnWidth(c.width));
    layout.cell = [&](qsizetype row, int column) {
        ZuvXlsxCell cell;
        // The row test must come first, because `numbers` has no entry for the footer row; footer
        // cells therefore remain text.
        if (row < qsizetype(rows.size()) && !numbers[size_t(row)][size_t(column)].isEmpty()) {
            cell.xf = ZuvXlsxPlainXf::Amount;
            cell.number = numbers[size_t(row)][size_t(column)];
        }
        return cell;
    };
    return buildZuvXlsx(titles(columns), body, layout);
}

// Walks the report line by line in two states. A heading line opens a table, matching lines gather
// in `pending`, and the first other line closes the table and becomes a text section.
QList<PdvProcessingSection> pdvProcessingSections(const QString& report)
{
    static const QRegularExpression date(QStringLiteral("\\d{2}\\.\\d{2}\\.\\d{4}"));
    // Splits what stands before the date. "N- 12 3 2040 001" gives "N-", "12", "3", "2040" and
    // "001", and the first two are later joined to "N-12". The last part may be absent.
    static const QRegularExpression before(QStringLiteral("^\\s*(\\S*-)\\s*(\\S+)\\s+(\\d+)\\s+(\\S+)(?:\\s+(.*))?$"));
    static const QRegularExpression wide(QStringLiteral("\\s{2,}"));
    static const QRegularExpression any(QStringLiteral("\\s+"));
    static const QString separatorChars = QStringLiteral("─━═┌┐└┘├┤┬┴┼│╔╗╚╝╠╣╦╩╬+-_=");
    QList<PdvProcessingSection> sections;
    QList<QStringList> pending;
    bool table = false;
    // Emptying `pending` while appending makes repeated calls harmless, and a heading without rows
    // leaves no section.
    const auto close = [&] {
        if (!pending.isEmpty())
            sections.append({std::nullopt, std::exchange(pending, {})});
    };
    QString text = report;
    text.remove(u'\r');
    for (QString line : text.split(u'\n')) {
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        // The heading line itself is dropped, as the PDF draws its own headings. A second heading
        // inside a table ends that table and starts another.
        if (line.contains(QLatin1String("Nalog")) && line.contains(QLatin1String("R.br"))
            && (line.contains(QLatin1String("Duguje")) || line.contains(QLatin1String("Potra")))) {
            close();
            table = true;
            continue;
        }
        // Ruled lines are skipped without ending the table. Blank lines are already trimmed to
        // length 0 and so fail the size test; they go on to become empty text sections.
        if (line.size() >= 5 && std::all_of(line.begin(), line.end(), [](QChar c) { return c.isSpace() || separatorChars.contains(c); }))
            continue;
        if (table) {
            const QRegularExpressionMatch d = date.match(line);
            if (d.hasMatch()) {
                QString head = line.left(d.capturedStart());
                while (!head.isEmpty() && head.back().isSpace())
                    head.chop(1);
                const QRegularExpressionMatch m = before.match(head);
                const QString tail = line.mid(d.capturedEnd()).trimmed();
                // Splitting at two or more spaces first keeps an amount with a single blank inside
                // whole: "1 234.50  0.00" gives two parts. If that does not yield two, any white
                // space separates.
                QStringList amounts = tail.split(wide, Qt::SkipEmptyParts);
                if (amounts.size() != 2)
                    amounts = tail.split(any, Qt::SkipEmptyParts);
                if (m.hasMatch() && amounts.size() == 2) {
                    pending.append({m.captured(1) + m.captured(2), m.captured(3), m.captured(4), m.captured(5), d.captured(), amounts[0], amounts[1]});
                    continue;
                }
            }
        }
        // A line that is no table row ends the table for good: later lines that look like rows
        // stay text until the next heading.
        close();
        sections.append({zuvDisplay(line), {}});
        table = false;
    }
    // Flushes a table that runs to the end of the report.
    close();
    return sections;
}

QByteArray pdvProcessingPdf(const QString& title, const QString& report)
{
    // Parsed once, outside the callback, because the callback is run for both passes.
    const QList<PdvProcessingSection> sections = pdvProcessingSections(report);
    return pdvPagedPdf(title, zuvA4Portrait(), 28, 8, [&](ZuvPdfTableWriter& w) {
        for (const PdvProcessingSection& section : sections) {
            if (section.text) {
                if (section.text->trimmed().isEmpty())
                    w.addText(QString(), 1, 0, 4);
                else
                    w.addText(*section.text, 9, 0, 3);
                continue;
            }
            ZuvPdfRowStyle body;
            // Seven weights and seven alignments match the seven texts that
            // pdvProcessingSections() puts in each row; these and the headings below must change
            // together.
            body.widths = zuvPdfScaledWidths({0.9, 0.5, 0.8, 0.9, 1.0, 1.2, 1.2}, w.contentWidth());
            body.alignments = {ZuvAlign::Left, ZuvAlign::Right, ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Left, ZuvAlign::Right, ZuvAlign::Right};
            body.size = 9;
            body.inset = 3;
            ZuvPdfRowStyle header = body;
            header.bold = true;
            header.fill = QColor::fromRgbF(0.933f, 0.933f, 0.933f);
            w.startTable({{header, {QStringLiteral("Nalog"), QStringLiteral("R.br."), QStringLiteral("Konto"), QStringLiteral("Subanalitika"),
                                    QStringLiteral("Datum"), QStringLiteral("Duguje"), QStringLiteral("Potražuje")}}},
                         body);
            for (const QStringList& row : section.rows)
                w.addRow(row);
            w.endTable();
        }
    });
}

} // namespace zuv
