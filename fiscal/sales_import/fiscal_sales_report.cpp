/*
 * Turns fiscal sales documents and receipts into two landscape PDF reports, and fetches the
 * documents of one goods order to show the first of them. Documents are summed into groups by
 * fiscalSalesRecap, whose text rows writeFiscalSalesReport lays out as tables; the articles or
 * receipts report takes its rows and sums from the projection functions instead. Both reports are
 * drawn by a callback handed to numberedReport, which may run it more than once, so a callback has
 * to build its rows afresh on each run. Tables go through ZuvPdfTableWriter from top to bottom,
 * and the gaps passed along allow for the 4 points a finished table leaves below itself.
 */
#include "fiscal/sales_import/fiscal_sales_report.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "fiscal/sales/fiscal_sales_json.h"
#include "fiscal/sales/fiscal_sales_projection.h"
#include "fiscal/sales_import/fiscal_sales_repository.h"
#include "fiscal/sales_money/fiscal_sales_money.h"
#include "platform/app_error.h"
#include "ui/desktop/zuv_pdf_dialog.h"

#include <QDate>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace zuv {
namespace {

// Blank text counts as zero and is not passed to salesNumber, so a missing amount leaves a sum
// unchanged.
ZuvNumber numberOf(const QString& text)
{
    return text.trimmed().isEmpty() ? ZuvNumber() : salesNumber(text);
}

// Sums kept per key in the order their keys first appear.
template <typename Group>
Group& groupOf(QList<Group>& groups, QHash<QString, qsizetype>& index, const QString& key)
{
    // The index holds positions, not pointers, because appending to the list may move its
    // elements. For the same reason the returned reference holds only until the next group is
    // appended to the same list.
    const auto it = index.constFind(key);
    if (it != index.constEnd())
        return groups[*it];
    // The size is read before the append, so it is the position the new group is about to take.
    index.insert(key, groups.size());
    groups.append(Group{});
    return groups.last();
}

// How a titled table of a report is set: its title, the fill and weight of its header row, and
// the room before the title.
struct TableLook
{
    qreal titleSize = 11;
    bool titleBold = false;
    qreal titleAfter = 4;
    QColor headFill = QColor(0xE6, 0xEA, 0xF2);
    bool headBold = false;
};

// The title and the table; the table's end leaves 4 points below it, the caller adds the rest
// as the room above what follows.
void writeTable(ZuvPdfTableWriter& pdf, const QString& title, const QStringList& headers, const QList<QStringList>& rows,
                const QList<qreal>& weights, int rightFrom, qreal size, qreal spaceBefore, const TableLook& look = {})
{
    pdf.addText(title, look.titleSize, spaceBefore, look.titleAfter, look.titleBold);
    ZuvPdfRowStyle body;
    body.widths = zuvPdfScaledWidths(weights, pdf.contentWidth());
    // Columns from rightFrom on are set right, the ones before it left. With 12 headers and
    // rightFrom 10, the last two columns are right-aligned. The weights need one entry per header.
    for (int i = 0; i < headers.size(); ++i)
        body.alignments.append(i >= rightFrom ? ZuvAlign::Right : ZuvAlign::Left);
    body.size = size;
    // The header style is copied once widths, alignments and size are set, so headings stand
    // exactly over their columns; a setting added to the body below this line would miss the
    // header.
    ZuvPdfRowStyle head = body;
    head.fill = look.headFill;
    head.bold = look.headBold;
    pdf.startTable({{head, headers}}, body);
    for (const QStringList& row : rows)
        pdf.addRow(row);
    pdf.endTable();
}

// The room below a table up to the next line: the table's end gives 4 points of it.
constexpr qreal kAfterTable = 4;

// A report whose footers say "page / pages": written once to count its pages, and once more when
// it runs over one page.
QByteArray numberedReport(const ZuvPdfFace& regular, const ZuvPdfFace& bold, const std::function<void(ZuvPdfTableWriter&)>& fill)
{
    // The first pass assumes one page. If it yields 3, the report is written again with a total of
    // 3 and returned when it fits in that many. The total grows with each repeat, so a result is
    // returned as soon as the page count stops growing.
    int total = 1;
    for (;;) {
        ZuvPdfTableWriter pdf(regular, zuvA4Landscape(), 24);
        pdf.setBoldFace(bold);
        // The lambda keeps its own copy of the total for this pass. The maximum matters in a pass
        // that turns out too long, where page 2 would otherwise read "2 / 1"; in the report that
        // is returned no page number exceeds the total.
        pdf.setFooter([total](int page) { return QStringLiteral("%1 / %2").arg(page).arg(std::max(page, total)); });
        fill(pdf);
        const int pages = pdf.pageCount();
        QByteArray bytes = pdf.finish();
        if (pages <= total)
            return bytes;
        total = pages;
    }
}

// Declared ahead because buildFiscalSalesReport calls it before its body appears. The unnamed
// namespace opened again further down is the same one within this source file, so declaration and
// definition match.
void writeFiscalSalesReport(ZuvPdfTableWriter& pdf, const QList<FiscalSalesDocument>& documents, const QString& title, bool includeReceipts);

} // namespace

// Sums are kept as numbers in the three local group types and turned into text after the last
// document, so nothing is added up from formatted strings.
FiscalSalesRecap fiscalSalesRecap(const QList<FiscalSalesDocument>& documents)
{
    struct Summary
    {
        QString date, warehouse, kind;
        int documents = 0;
        int receipts = 0;
        ZuvNumber gross;
    };
    struct Tax
    {
        QString kind, category, rate;
        ZuvNumber tax;
    };
    struct Payment
    {
        QString kind, type;
        ZuvNumber amount;
    };
    QList<Summary> summaries;
    QList<Tax> taxes;
    QList<Payment> payments;
    QHash<QString, qsizetype> si, ti, pi;
    for (const FiscalSalesDocument& d : documents) {
        // The ending of the kind alone decides whether a document is a refund. The sign derived
        // from it applies to the turnover and the taxes; payments are handled separately below.
        const bool refund = d.kind.endsWith(QLatin1String("REFUNDACIJA"));
        const ZuvNumber sign = refund ? ZuvNumber::parse(u"-1") : ZuvNumber::parse(u"1");
        // The reference stays valid through the loops below because they append to the tax and
        // payment lists, not to the summaries. A groupOf call on summaries inside them could leave
        // it dangling.
        Summary& s = groupOf(summaries, si, d.date + u'|' + d.warehouse + u'|' + d.kind);
        s.date = d.date;
        s.warehouse = d.warehouse;
        s.kind = d.kind;
        s.documents += 1;
        s.receipts += int(d.receipts.size());
        // Two sales of 120.00 and 240.00 in one group give 360.00, while a refund of 60.00 stands
        // in its own group as -60.00.
        s.gross = s.gross + numberOf(d.gross) * sign;
        for (const FiscalReceipt& r : d.receipts) {
            for (const FiscalTax& t : r.taxes) {
                // The kind is part of the key, so refund taxes form negative rows of their own and
                // are not netted against sales at the same rate. The date is not part of it:
                // refunds with taxes of 10.00 and 5.00 on two days give one row of -15.00.
                Tax& g = groupOf(taxes, ti, d.kind + u'|' + t.category + u'|' + t.rate);
                g.kind = d.kind;
                g.category = t.category;
                g.rate = t.rate;
                g.tax = g.tax + numberOf(t.tax) * sign;
            }
            for (const FiscalPayment& p : r.payments) {
                Payment& g = groupOf(payments, pi, d.kind + u'|' + p.type);
                g.kind = d.kind;
                g.type = p.type;
                // Multiplying by the sign, as done for the taxes, would turn an already negative
                // refund payment positive. Refund payments of -60.00 and 30.00 therefore add up to
                // -90.00.
                ZuvNumber amount = numberOf(p.amount);
                // A refund's positive amounts go out; a negative one is already negative.
                if (refund && amount.sign() > 0)
                    amount = ZuvNumber() - amount;
                g.amount = g.amount + amount;
            }
        }
    }
    // The rows are positional: writeFiscalSalesReport picks the cells by index, so a column added
    // or moved here has to be followed there.
    FiscalSalesRecap recap;
    // Cutting the date to ten characters drops any time part before the ISO parse: "2026-01-16"
    // becomes "16.01.2026". Text that is not a date leaves the cell empty.
    for (const Summary& s : summaries)
        recap.summary.append({QDate::fromString(s.date.left(10), Qt::ISODate).toString(QStringLiteral("dd.MM.yyyy")), s.warehouse, s.kind,
                              QString::number(s.documents), QString::number(s.receipts), salesMoney(s.gross)});
    for (const Tax& t : taxes)
        recap.taxes.append({t.kind, t.category, t.rate, salesMoney(t.tax)});
    for (const Payment& p : payments)
        recap.payments.append({p.kind, p.type, salesMoney(p.amount)});
    return recap;
}

QByteArray buildFiscalSalesReport(const QList<FiscalSalesDocument>& documents, const QString& title, bool includeReceipts)
{
    const auto [regular, bold] = zuvNotoSansFaces();
    // Capturing by reference is fine here because numberedReport has finished with the callback by
    // the time it returns.
    return numberedReport(regular, bold, [&](ZuvPdfTableWriter& pdf) { writeFiscalSalesReport(pdf, documents, title, includeReceipts); });
}

namespace {

void writeFiscalSalesReport(ZuvPdfTableWriter& pdf, const QList<FiscalSalesDocument>& documents, const QString& title, bool includeReceipts)
{
    // The page header leaves 8 points under the title; the report wants 10. Its tables stand 14 apart.
    constexpr qreal kBelowHeader = 2;
    // The 10 points passed on and the 4 left by the previous table make up the 14.
    constexpr qreal kBetweenTables = 14 - kAfterTable;
    pdf.startSection({{title, 16, true}});
    if (includeReceipts) {
        QList<QStringList> rows;
        // Both sums take the receipts' amounts as they stand, without a refund sign, so with
        // refunds they can differ from the recapitulation further down. The note printed below
        // them tells the reader so.
        ZuvNumber gross;
        ZuvNumber tax;
        for (const FiscalSalesDocument& d : documents) {
            for (const FiscalReceipt& r : d.receipts) {
                // A receipt with several tax rates stays one table row: its taxes are joined with
                // line breaks inside the last cell.
                QStringList taxLines;
                for (const FiscalTax& t : r.taxes) {
                    taxLines << salesDisplayNumber(t.rate) + QStringLiteral("% / ") + salesDisplayMoney(t.tax);
                    tax = tax + numberOf(t.tax);
                }
                // A receipt without an amount adds zero here, while its cell in the row below is
                // left blank and not shown as zero.
                gross = gross + numberOf(r.gross);
                rows.append({r.pfr, r.time, r.invoiceType, r.transactionType, r.buyerId, r.cashier, r.counter, r.posNumber, r.tin,
                             r.location, r.gross.isEmpty() ? QString() : salesDisplayMoney(r.gross), taxLines.join(u'\n')});
            }
        }
        writeTable(pdf, QStringLiteral("Svi fiskalni računi — izvorni podaci"),
                   {QStringLiteral("PFR"), QStringLiteral("Vreme"), QStringLiteral("Vrsta"), QStringLiteral("Transakcija"),
                    QStringLiteral("ID kupca"), QStringLiteral("Kasir"), QStringLiteral("Brojač"), QStringLiteral("POS broj"),
                    QStringLiteral("PIB"), QStringLiteral("Lokacija"), QStringLiteral("Iznos"), QStringLiteral("Porezi (stopa / iznos)")},
                   rows, {3, 2, 1.2, 1.4, 1.6, 1, 1.2, 1, 1.2, 1.8, 1.2, 1.8}, 10, 6, kBelowHeader);
        pdf.addText(QStringLiteral("Izvorni zbir iznosa: ") + salesDisplayMoney(gross), 9, 10 - kAfterTable);
        pdf.addText(QStringLiteral("Izvorni zbir poreza: ") + salesDisplayMoney(tax), 9);
        pdf.addText(QStringLiteral("U sledećoj rekapitulaciji refundacije umanjuju promet i porez."), 9, 0, 14);
    }
    // The recapitulation covers the same documents whether or not the receipts were listed, and
    // this time refunds lower the figures.
    const FiscalSalesRecap recap = fiscalSalesRecap(documents);
    QList<QStringList> summary;
    for (const QStringList& row : recap.summary)
        summary.append({row[0], row[1], row[2], row[3], row[4], salesDisplayMoney(row[5])});
    // With the receipts listed, the note above already leaves 14 points below itself, so nothing
    // is added; without them this table follows the page header directly and needs the 2 points.
    writeTable(pdf, QStringLiteral("Rekapitulacija dokumenata"),
               {QStringLiteral("Datum"), QStringLiteral("Magacin"), QStringLiteral("Vrsta"), QStringLiteral("Dokumenata"),
                QStringLiteral("Paragona"), QStringLiteral("Promet RSD")},
               summary, {1, 1, 2, 1, 1, 1.4}, 3, 9, includeReceipts ? 0 : kBelowHeader);
    QList<QStringList> taxes;
    for (const QStringList& row : recap.taxes)
        taxes.append({row[0], row[1], salesDisplayNumber(row[2]), salesDisplayMoney(row[3])});
    writeTable(pdf, QStringLiteral("Porezi iz izvornih fiskalnih računa"),
               {QStringLiteral("Vrsta"), QStringLiteral("Kategorija"), QStringLiteral("Stopa %"), QStringLiteral("Porez RSD")}, taxes,
               {2, 3, 1, 1.4}, 2, 9, kBetweenTables);
    QList<QStringList> payments;
    for (const QStringList& row : recap.payments)
        payments.append({row[0], row[1], salesDisplayMoney(row[2])});
    writeTable(pdf, QStringLiteral("Načini plaćanja"), {QStringLiteral("Vrsta"), QStringLiteral("Plaćanje"), QStringLiteral("Iznos RSD")},
               payments, {2, 3, 1.4}, 2, 9, kBetweenTables);
    // This table is not grouped: it has one row per document, with its cash prefixes joined in one
    // cell.
    QList<QStringList> list;
    for (const FiscalSalesDocument& d : documents)
        list.append({d.number, d.id, d.cashPrefixes.join(QStringLiteral("; ")), QString::number(d.receipts.size())});
    writeTable(pdf, QStringLiteral("Dokumenti sačuvani uz nalog"),
               {QStringLiteral("Dokument"), QStringLiteral("JSON identitet"), QStringLiteral("Kasa / bezbednosni element"),
                QStringLiteral("Računa")},
               list, {2, 2, 3, 1}, 3, 8, kBetweenTables);
}

} // namespace

QByteArray buildFiscalSalesTablesReport(bool articles, const QString& firmName, const QString& period, const QList<FiscalReceipt>& receipts)
{
    // Rows, totals and tax groups are all taken from this filtered list. Using the unfiltered
    // receipts for one of them would make the two tables disagree.
    QList<FiscalReceipt> kept;
    for (const FiscalReceipt& r : receipts)
        if (r.invoiceType != u"KOPIJA" && r.invoiceType != u"OBUKA")
            kept.append(r);
    return numberedReport(zuvExportFace(), zuvExportBoldFace(), [&](ZuvPdfTableWriter& pdf) {
        pdf.startSection({{firmName, 11},
                          {articles ? QStringLiteral("RI-ZUZ — Artikli") : QStringLiteral("RI-ZUZ — Izvorni računi"), 16, true},
                          {period, 9}});
        // Both branches must give rows of eight cells with base, tax and gross in the last three,
        // because the total row, the widths and the alignments below are shared by the two
        // layouts.
        QList<QStringList> rows;
        FiscalAmountTotals totals;
        if (articles) {
            const QList<FiscalArticleRow> list = fiscalSalesArticles(kept);
            for (const FiscalArticleRow& a : list)
                rows.append({a.name, a.ean, a.unit, a.rate, salesDisplayNumber(a.quantity), salesDisplayMoney(a.base),
                             salesDisplayMoney(a.tax), salesDisplayMoney(a.gross)});
            totals = fiscalSalesAmountTotals(list);
        } else {
            const QList<FiscalReceiptRow> list = fiscalSalesReceiptRows(kept);
            for (const FiscalReceiptRow& r : list)
                rows.append({r.receipt.pfr, r.receipt.time, r.receipt.invoiceType, r.receipt.transactionType, r.receipt.buyerId,
                             salesDisplayMoney(r.base), salesDisplayMoney(r.tax), salesDisplayMoney(r.gross)});
            totals = fiscalSalesAmountTotals(list);
        }
        // Counted before the total row is appended, so the "Redova" line at the end gives the
        // articles or receipts alone: one receipt prints 1, not 2.
        const int count = int(rows.size());
        rows.append({QStringLiteral("UKUPNO:"), QString(), QString(), QString(), QString(), salesDisplayMoney(totals.base),
                     salesDisplayMoney(totals.tax), salesDisplayMoney(totals.gross)});
        ZuvPdfRowStyle body;
        body.widths = zuvPdfScaledWidths(articles ? QList<qreal>{3.0, 1.3, 0.5, 0.7, 0.9, 1.2, 1.1, 1.2}
                                                  : QList<qreal>{2.8, 1.8, 1.2, 1.2, 1.4, 1.2, 1.1, 1.2},
                                         pdf.contentWidth());
        // Articles have figures from the rate column on, receipts only in the three amount
        // columns.
        const int rightFrom = articles ? 3 : 5;
        for (int i = 0; i < 8; ++i)
            body.alignments.append(i >= rightFrom ? ZuvAlign::Right : ZuvAlign::Left);
        // Copied after the alignments are filled, so the header shares them.
        ZuvPdfRowStyle head = body;
        head.fill = QColor(0xEE, 0xEE, 0xEE);
        head.bold = true;
        const QStringList headers = articles
            ? QStringList{QStringLiteral("Naziv"),    QStringLiteral("EAN"),      QStringLiteral("JM"),  QStringLiteral("Stopa %"),
                          QStringLiteral("Količina"), QStringLiteral("Osnovica"), QStringLiteral("PDV"), QStringLiteral("Ukupno")}
            : QStringList{QStringLiteral("PFR broj"), QStringLiteral("Vreme"),    QStringLiteral("Vrsta"), QStringLiteral("Transakcija"),
                          QStringLiteral("ID kupca"), QStringLiteral("Osnovica"), QStringLiteral("PDV"),   QStringLiteral("Ukupno")};
        pdf.startTable({{head, headers}}, body);
        for (const QStringList& row : rows)
            pdf.addRow(row);
        pdf.endTable();
        QList<QStringList> groups;
        for (const FiscalTaxSummaryRow& t : fiscalSalesTaxSummary(kept))
            groups.append({t.category, t.label, t.rate, salesDisplayMoney(t.base), salesDisplayMoney(t.tax), salesDisplayMoney(t.gross)});
        // The closing row repeats the totals of the first table and does not add up the group
        // rows, so both tables end on the same figures.
        groups.append({QStringLiteral("UKUPNO:"), QString(), QString(), salesDisplayMoney(totals.base), salesDisplayMoney(totals.tax),
                       salesDisplayMoney(totals.gross)});
        TableLook groupsLook;
        groupsLook.titleBold = true;
        groupsLook.titleAfter = 6;
        groupsLook.headFill = QColor(0xEE, 0xEE, 0xEE);
        groupsLook.headBold = true;
        // The gap is 12 points in all, of which the table above has already left 4.
        writeTable(pdf, QStringLiteral("Rekapitulacija po poreskim grupama"),
                   {QStringLiteral("Poreska grupa"), QStringLiteral("Oznaka"), QStringLiteral("Stopa %"), QStringLiteral("Osnovica"),
                    QStringLiteral("PDV"), QStringLiteral("Ukupno")},
                   groups, {2, 1, 1, 1.2, 1.1, 1.2}, 2, 8, 12 - kAfterTable, groupsLook);
        pdf.addText(QStringLiteral("Redova: ") + QString::number(count), 9, 8 - kAfterTable);
    });
}

QCoro::Task<void> showFiscalSalesOrderReport(QWidget* context, AppSession session, QString vnal, QString nalog)
{
    // Reading the order suspends this coroutine, and the window may be closed meanwhile; the guard
    // shows that afterwards.
    QPointer<QWidget> guard(context);
    const FiscalSalesRepository repository(session);
    const QString operation = QStringLiteral("order");
    ZuvJsonMap arguments;
    arguments.set(QStringLiteral("vnal"), vnal);
    arguments.set(QStringLiteral("nalog"), nalog);
    const ZuvJsonMap reply = co_await repository.call(operation, arguments);
    QList<FiscalSalesDocument> documents;
    // Entries that are not JSON objects are passed over. If none is left, the check below treats
    // the order as having no documents at all.
    for (const ZuvJsonValue& d : fiscal_json::listOf(reply, "documents"))
        if (d.isMap())
            documents.append(FiscalSalesDocument::fromJson(d.map()));
    // The error leaves through the awaited task; fiscalSalesOrderRecap catches it and shows its
    // message over the goods window.
    if (documents.isEmpty())
        throw AppError(QStringLiteral("Nalog nema povezane RI-ZUZ specifikacije."));
    const QString title = QStringLiteral("RI-ZUZ — ") + session.displayFirmName() + QStringLiteral(" · nalog ") + vnal + u'/' + nalog;
    const QByteArray pdf = buildFiscalSalesReport(documents, title);
    // The window is looked up again after the wait. If it is gone, the finished report is dropped
    // without an error.
    QWidget* shownOver = guard.data();
    if (!shownOver)
        co_return;
    // Order type and number are joined with a dash here, not with the slash of the title, which
    // would read as a folder separator in a file name.
    const QString fileName = QStringLiteral("RI-ZUZ-") + vnal + u'-' + nalog + QStringLiteral(".pdf");
    co_await ZuvPdfDialog::open(pdf, shownOver, fileName, title);
}

} // namespace zuv
