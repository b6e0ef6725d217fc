/*
 * Builds the PDF and workbook bytes of the stock card and the stock list. For the card, one pair
 * of functions gives the titles and cell texts to both documents; for the list, the typed values
 * of `robLagerValues` are turned into text for the PDF and kept as numbers for the workbook. Both
 * PDFs are drawn through `twoPass`, and both workbooks start from `sheetLayout`. Alignment, number
 * styles and some widths go by column position, so a change in the column order must be carried
 * through titles, cells and those index tests together.
 */
#include "goods/reports/rob_report_outputs.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "app/export/zuv_xlsx_writer.h"
#include "app/session/app_session.h"
#include "goods/reports/rob_lager_lista_page.h"
#include "goods/reports/rob_report_format.h"
#include "platform/zuv_date_display.h"

#include <memory>

namespace zuv {

namespace {

const QColor kHeaderGrey(224, 224, 224);

// The caller's `gap` goes to the title line only; the name and address lines have none. The
// address stays at size 7 whatever sizes are passed.
QList<ZuvPdfHeaderLine> firmLines(const RobFirmHeader& firm, qreal nameSize, qreal gap, const QString& title, qreal titleSize)
{
    ZuvPdfHeaderLine name{firm.name, nameSize, true, false, 0};
    ZuvPdfHeaderLine address{QStringLiteral("PIB: ") + firm.pib + QStringLiteral("   ") + firm.adresa + u' ' + firm.mesto, 7, false, false, 0};
    ZuvPdfHeaderLine heading{title, titleSize, true, true, gap};
    return {name, address, heading};
}

// Written twice: once to count the pages, then with "Strana n/m" and the
// time the document was made.
QByteArray twoPass(qreal margin, const QDateTime& madeAt, const std::function<void(ZuvPdfTableWriter&)>& write)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    const QString made = QStringLiteral("Datum izrade: ") + robOutputDateTime(madeAt);
    // Each pass needs its own writer and the same content from `write`, or the counted total would
    // not fit the pages. The two faces are structured bindings, hence their named captures.
    return ZuvPdfTableWriter::withPageTotal(
        [&, regular = regular, bold = bold] {
            auto writer = std::make_unique<ZuvPdfTableWriter>(regular, zuvA4Landscape(), margin, 7);
            writer->setBoldFace(bold);
            writer->setFooterLeft([made](int) { return made; });
            return writer;
        },
        write, [](int page, int total) { return QStringLiteral("Strana %1/%2").arg(page).arg(total); });
}

// A number cell of the exact value, or its text when it is none.
ZuvXlsxCell numberCell(const ZuvNumber& value, int xf)
{
    ZuvXlsxCell cell;
    // The decimal text goes in as it is, with no detour through a double that could change digits.
    cell.number = value.toString();
    cell.xf = xf;
    return cell;
}

// Two bold title rows merged over the columns, row 3 empty, the bold header in row 4.
ZuvXlsxLayout sheetLayout(const QString& sheetName, const QStringList& titles, QList<double> widths)
{
    ZuvXlsxLayout layout;
    layout.sheetName = sheetName;
    layout.titleRows = titles;
    layout.styleSet = ZuvXlsxStyleSet::Numbers;
    layout.titleXfs = {ZuvXlsxXf::Bold, ZuvXlsxXf::Bold};
    layout.headerXf = ZuvXlsxXf::Bold;
    layout.blankRowAfterTitles = true;
    layout.keepBlanks = true;
    layout.columnWidths = std::move(widths);
    return layout;
}

} // namespace

RobFirmHeader RobFirmHeader::of(const AppSession& session)
{
    return {session.displayFirmName(), session.firmPib(), session.firmAdresa(), session.firmMesto()};
}

QString robOutputDateTime(const QDateTime& moment)
{
    return moment.toString(QStringLiteral("dd.MM.yyyy HH:mm"));
}

QString robFormatDtLast(const QString& text)
{
    // Separators are skipped, so 20240209134501 and 2024-02-09 13:45:01 both give 09.02.2024, a
    // line break and 13:45:01; digits after the fourteenth are ignored.
    QString digits;
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            digits += c;
    if (digits.size() < 14)
        return text;
    return digits.mid(6, 2) + u'.' + digits.mid(4, 2) + u'.' + digits.left(4) + u'\n' + digits.mid(8, 2) + u':' + digits.mid(10, 2) + u':'
           + digits.mid(12, 2);
}

// Thirteen columns at least, eighteen at most: the officialization time goes in at index 2 and
// shifts the rest by one, and the four `rucRabat` columns come last. The alignment in
// `robKarticaPdf` counts on both.
QStringList robKarticaOutputHeaders(bool kolonaDatumaPromene, bool rucRabat)
{
    QStringList titles{QStringLiteral("Dokument"), QStringLiteral("Datum")};
    if (kolonaDatumaPromene)
        titles << QStringLiteral("Ozvaničenje");
    titles << QStringLiteral("Ulaz") << QStringLiteral("Izlaz") << QStringLiteral("Stanje") << QStringLiteral("Cena") << QStringLiteral("Duguje")
           << QStringLiteral("Potražuje") << QStringLiteral("Saldo") << QStringLiteral("Broj dok.") << QStringLiteral("Partner")
           << QStringLiteral("Nalog") << QStringLiteral("eRačun");
    if (rucRabat)
        titles << QStringLiteral("RUC U") << QStringLiteral("RUC I") << QStringLiteral("Rabat U") << QStringLiteral("Rabat I");
    return titles;
}

// Needs the same two flags as the call to `robKarticaOutputHeaders`; with different ones the texts
// would stand under the wrong titles.
QStringList robKarticaOutputCells(const RobKarticaRow& r, bool kolonaDatumaPromene, bool rucRabat)
{
    QStringList cells{r.dokument, zuvD2c(r.datum)};
    // The line break between date and time becomes a space, giving one line such as 09.02.2024
    // 13:45:01.
    if (kolonaDatumaPromene)
        cells << robFormatDtLast(r.dtLast).replace(u'\n', u' ');
    cells << robNumberText(r.ulaz, 3) << robNumberText(r.izlaz, 3) << robNumberText(r.stanje, 3) << robNumberText(r.cena, 2)
          << robNumberText(r.duguje, 2) << robNumberText(r.potrazuje, 2) << robNumberText(r.saldo, 2) << r.brojDok << r.partner << r.nalog
          << (r.hasErac() ? QStringLiteral("PDF") : QString());
    if (rucRabat)
        cells << robNumberText(r.rucUlaz, 2) << robNumberText(r.rucIzlaz, 2) << robNumberText(r.rabatUlaz, 2) << robNumberText(r.rabatIzlaz, 2);
    return cells;
}

QString robKarticaBaseName(const QString& sifra, const QString& posGod)
{
    return QStringLiteral("Kartica_robe_") + sifra + u'_' + posGod;
}

QByteArray robKarticaPdf(const RobKarticaOutput& card)
{
    const QStringList headers = robKarticaOutputHeaders(card.kolonaDatumaPromene, card.rucRabat);
    const auto cells = [&](qsizetype i) { return robKarticaOutputCells(card.rows.at(i), card.kolonaDatumaPromene, card.rucRabat); };
    QString article = QStringLiteral("Artikal: ") + card.sifra + u' ';
    if (!card.naziv.isEmpty())
        article += QStringLiteral("— ") + card.naziv;
    article += QStringLiteral("   J.M.: ") + card.jm;
    return twoPass(16, card.madeAt, [&](ZuvPdfTableWriter& w) {
        w.setDocumentTitle(QStringLiteral("Kartica robe"));
        w.startSection(firmLines(card.firm, 9, 3, QStringLiteral("KARTICA ROBE"), 14));
        w.addText(article, 8);
        w.addText(card.context, 8, 0, 6);
        ZuvPdfRowStyle body;
        body.size = 5.2;
        body.inset = 2;
        // Sized by what the columns hold, measured over the first rows.
        const QList<qreal> weights = zuvPdfMeasuredWeights(w.face(), body.size, body.inset, headers, cells, std::min<qsizetype>(card.rows.size(), 300));
        // At most 300 rows are measured, which bounds the work on a long card; a wider text
        // further down does not widen its column.
        body.widths = zuvPdfScaledWidths(weights, w.contentWidth());
        for (qsizetype c = 0; c < headers.size(); ++c) {
            // The seven numbers from Ulaz to Saldo sit at 2 to 8, or at 3 to 9 when the
            // officialization column is there; the last four columns are numbers too when
            // `rucRabat` is set.
            const bool number = c >= (card.kolonaDatumaPromene ? 3 : 2) && c < (card.kolonaDatumaPromene ? 10 : 9);
            body.alignments << (number || (card.rucRabat && c >= headers.size() - 4) ? ZuvAlign::Right : ZuvAlign::Left);
        }
        // Copied only after widths and alignments are filled in, so the titles line up with the
        // cells below them.
        ZuvPdfRowStyle head = body;
        head.size = 5.5;
        head.bold = true;
        head.fill = kHeaderGrey;
        w.startTable({{head, headers}}, body);
        for (qsizetype i = 0; i < card.rows.size(); ++i)
            w.addRow(cells(i));
        w.endTable();
    });
}

QByteArray robKarticaXlsx(const RobKarticaOutput& card)
{
    const QStringList headers = robKarticaOutputHeaders(card.kolonaDatumaPromene, card.rucRabat);
    ZuvXlsxLayout layout = sheetLayout(QStringLiteral("Kartica robe"),
                                       {QStringLiteral("KARTICA ROBE"), card.sifra + QStringLiteral(" — ") + card.naziv + QStringLiteral(" | ")
                                                                            + card.datumOd.toString(QStringLiteral("dd.MM.yyyy")) + QStringLiteral(" - ")
                                                                            + card.datumDo.toString(QStringLiteral("dd.MM.yyyy"))},
                                       {});
    // Texts only, so the two text styles; the document and date columns wider than the rest.
    layout.styleSet = ZuvXlsxStyleSet::TextBold;
    // Style numbers belong to a style set, so once the set is exchanged the ones that
    // `sheetLayout` chose have to be replaced as well.
    layout.titleXfs = {ZuvXlsxTextBoldXf::Bold, ZuvXlsxTextBoldXf::Bold};
    layout.headerXf = ZuvXlsxTextBoldXf::Bold;
    // Columns count from 1 here: the first two get width 18, the third to the last 14.
    layout.columnSpans = {{1, 2, 18}, {3, int(headers.size()), 14}};
    // The card's cells are the screen's texts.
    layout.cell = [](qsizetype, int) { return ZuvXlsxCell{ZuvXlsxStyle::Text, QString(), ZuvXlsxTextBoldXf::Text}; };
    // The row function refers to `card` instead of copying it, so `rows` must not outlive this
    // call.
    const ZuvExportFunctionRows rows(card.rows.size(), [&](qsizetype i) {
        return robKarticaOutputCells(card.rows.at(i), card.kolonaDatumaPromene, card.rucRabat);
    });
    return buildZuvXlsx(headers, rows, layout);
}

QString robLagerTitle(bool assets)
{
    return assets ? QStringLiteral("LISTA OSNOVNIH SREDSTAVA") : QStringLiteral("LAGER LISTA");
}

QString robLagerBaseName(const QString& posGod)
{
    return QStringLiteral("Lager_lista_") + posGod;
}

QList<QStringList> robLagerPdfRows(const RobLagerOutput& list)
{
    QList<QStringList> out;
    out.reserve(list.rows.size() + 1);
    for (const RobLagerRow& r : list.rows) {
        const QVariantList values = robLagerValues(r, list.assets, list.counter);
        QStringList texts;
        for (int c = 0; c < values.size(); ++c)
            texts << robLagerValueText(values[c], list.assets, c);
        out << texts;
    }
    QStringList totals;
    // Totals do not go through `robLagerValueText`: each exact number gets two places whatever its
    // column, and an invalid value, whose text is empty, leaves a blank cell.
    for (const QVariant& v : robLagerTotals(list.rows, list.assets, list.counter))
        totals << (v.userType() == qMetaTypeId<ZuvNumber>() ? robNumberText(v.value<ZuvNumber>(), 2) : v.toString());
    out << totals;
    return out;
}

QByteArray robLagerPdf(const RobLagerOutput& list)
{
    const QStringList headers = robLagerHeaders(list.assets, list.counter);
    // Built once outside the callback, so both passes draw the same finished texts.
    const QList<QStringList> rows = robLagerPdfRows(list);
    return twoPass(18, list.madeAt, [&](ZuvPdfTableWriter& w) {
        w.setDocumentTitle(robLagerTitle(list.assets));
        w.startSection(firmLines(list.firm, 10, 4, robLagerTitle(list.assets), 15));
        w.addText(list.context, 8, 0, 8);
        ZuvPdfRowStyle body;
        body.size = 6;
        body.inset = 3;
        QList<qreal> weights;
        for (double width : robLagerWidths(list.assets, list.counter))
            weights << width;
        body.widths = zuvPdfScaledWidths(weights, w.contentWidth());
        for (qsizetype c = 0; c < headers.size(); ++c)
            body.alignments << (c < 3 ? ZuvAlign::Left : ZuvAlign::Right);
        ZuvPdfRowStyle head = body;
        head.bold = true;
        head.fill = kHeaderGrey;
        w.startTable({{head, headers}}, body);
        for (const QStringList& row : rows)
            w.addRow(row);
        w.endTable();
    });
}

QByteArray robLagerXlsx(bool assets, bool counter, const QString& firmName, const QString& periodText, const QList<RobLagerRow>& rows)
{
    const QStringList headers = robLagerHeaders(assets, counter);
    // The loaded rows, then the totals row; the values kept for the number cells.
    QList<QVariantList> values;
    values.reserve(rows.size() + 1);
    for (const RobLagerRow& r : rows)
        values << robLagerValues(r, assets, counter);
    // The totals take index `rows.size()`, and they follow even when no rows are loaded.
    values << robLagerTotals(rows, assets, counter);
    QList<double> widths;
    for (qsizetype c = 0; c < headers.size(); ++c)
        widths << (c == 0 ? 16 : c == 1 ? 45 : 14);
    ZuvXlsxLayout layout = sheetLayout(assets ? QStringLiteral("Osnovna sredstva") : QStringLiteral("Lager lista"),
                                       {robLagerTitle(assets), firmName + QStringLiteral(" | ") + periodText}, widths);
    // Picks the cell kind by the variant's type: exact and whole numbers become number cells,
    // everything else a text cell. `row` indexes `values`, and `texts` below uses the same index,
    // so cell and text belong together. Both lambdas refer to the local list, which lives until
    // the workbook is built.
    layout.cell = [&values, assets](qsizetype row, int column) {
        const QVariant& v = values.at(row).at(column);
        if (v.userType() == qMetaTypeId<ZuvNumber>()) {
            // Three places for quantities: column 7 of the asset list, columns 3 to 5 of the stock
            // list. Other exact numbers are amounts, except asset columns 5 and 6, which leave
            // through the rate branch first.
            const bool quantity = assets ? column == 7 : column >= 3 && column <= 5;
            // The asset list's two rates read "12.50 %" in the sheet as on screen.
            if (assets && (column == 5 || column == 6))
                return numberCell(v.value<ZuvNumber>(), ZuvXlsxXf::Rate);
            return numberCell(v.value<ZuvNumber>(), quantity ? zuvXlsxDecimalsXf(3) : ZuvXlsxXf::Amount);
        }
        if (v.userType() == QMetaType::LongLong)
            return numberCell(ZuvNumber::fromInt(v.toLongLong()), zuvXlsxDecimalsXf(0));
        return ZuvXlsxCell{ZuvXlsxStyle::Text, QString(), ZuvXlsxXf::Plain};
    };
    const ZuvExportFunctionRows texts(values.size(), [&](qsizetype i) {
        QStringList cells;
        const QVariantList& row = values.at(i);
        // An invalid value gives an empty text instead of going to `robLagerValueText`; one text
        // is still added, so later cells keep their column.
        for (int c = 0; c < row.size(); ++c)
            cells << (row[c].isValid() ? robLagerValueText(row[c], assets, c) : QString());
        return cells;
    });
    return buildZuvXlsx(headers, texts, layout);
}

} // namespace zuv
