/*
 * Lays out a partner report as one landscape A4 table and returns the PDF's bytes.
 * finPartnerReportPdf turns each column into a weight, a heading and two alignments, then drives
 * the writer in a fixed order: faces and title, section, table, rows, totals, finish. The ageing
 * flag picks the fonts, sizes, weights and alignments, and sends the headings through
 * finPartnerTwoLineDates.
 */
#include "finance/partner_reports/fin_partner_report_pdf.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"

#include <QRegularExpression>

namespace zuv {

QString finPartnerTwoLineDates(const QString& title)
{
    // The blanks around the dash belong to the match, so neither line keeps one; text before or
    // after the range stays in place.
    static const QRegularExpression range(QStringLiteral("(\\d{2}\\.\\d{2}\\.\\d{4})\\s*[-\u2013\u2014]\\s*(\\d{2}\\.\\d{2}\\.\\d{4})"));
    QString text = title;
    text.replace(range, QStringLiteral("\\1\n\\2"));
    return text;
}

namespace {

// The weight of a column in an ageing report: the name widest, the partner's code narrow.
qreal ageingWeight(const QString& key)
{
    if (key == u"naziv")
        return 3.2;
    if (key == u"subanal")
        return 1.1;
    return 1.6;
}

} // namespace

QByteArray finPartnerReportPdf(const FinPartnerPdfInput& in)
{
    // The Noto faces are asked for only when they will be used; an ageing report leaves this pair
    // default-constructed and takes the export faces below.
    const auto [noto, notoBold] = in.ageing ? std::pair<ZuvPdfFace, ZuvPdfFace>{} : zuvNotoSansFaces();
    const ZuvPdfFace regular = in.ageing ? zuvExportFace() : noto;
    const ZuvPdfFace bold = in.ageing ? zuvExportBoldFace() : notoBold;
    ZuvPdfTableWriter writer(regular, zuvA4Landscape(), 24);
    writer.setBoldFace(bold);
    writer.setDocumentTitle(in.title);
    // No footer: the pages carry only their header and the table.
    writer.setFooter([](int) { return QString(); });
    QList<ZuvPdfHeaderLine> header{{in.firm, 9, false, false, 0}, {in.title, 11, true, false, 2}, {in.period, 9, false, false, 2}};
    if (in.ageing)
        header.append({QString(), 8, false, false, 0});
    writer.startSection(header);

    const qsizetype count = in.columns.size();
    QList<qreal> weights;
    QStringList titles;
    ZuvPdfRowStyle head;
    ZuvPdfRowStyle body;
    for (const FinPartnerPdfColumn& c : in.columns) {
        weights << (in.ageing ? ageingWeight(c.key) : 1.0);
        titles << (in.ageing ? finPartnerTwoLineDates(c.title) : c.title);
        const ZuvAlign side = in.ageing && c.numeric ? ZuvAlign::Right : ZuvAlign::Left;
        head.alignments << (in.ageing ? side : ZuvAlign::Center);
        body.alignments << side;
    }
    // Heading and body share one list of widths, so each title stands over its own cells.
    head.widths = zuvPdfScaledWidths(weights, writer.contentWidth());
    body.widths = head.widths;
    if (in.ageing) {
        body.size = count <= 13 ? 7 : 6;
        body.inset = 3;
        head.size = body.size;
        head.inset = body.inset;
        head.bold = true;
        head.fill = QColor(0xEE, 0xEE, 0xEE);
    } else {
        body.size = 8;
        body.inset = 5;
        head.size = 8;
        head.inset = 5;
    }
    writer.startTable({{head, titles}}, body);
    for (const QStringList& row : in.rows)
        writer.addRow(row);
    // The totals' row always ends the table, empty where the reply has no total.
    QStringList totals = in.totals;
    // The row gets exactly one cell per column: three totals for four columns gain an empty
    // fourth, and a longer list is cut by mid below.
    while (totals.size() < count)
        totals << QString();
    writer.addRow(totals.mid(0, count));
    writer.endTable();
    return writer.finish();
}

} // namespace zuv
