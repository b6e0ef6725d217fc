/*
 * Turns the results of the goods reports, held as JSON, into the bytes of a PDF or a workbook. The
 * operational reports bring their columns along in the result; the commercial ones derive theirs
 * from the parameters through `robCommercialTable`, which both of their outputs share. The PDFs
 * are drawn on a writer from `dejaVuWriter`: a section with its heading is started first, then
 * tables and texts go into it. `countedPages` numbers the sheets, except in the KEP book, which
 * carries page numbers of its own. Both workbooks are handed to `finPartnerExcel`.
 */
#include "goods/reports/rob_analysis_outputs.h"

#include "app/export/zuv_export_font.h"
#include "app/export/zuv_pdf_table_writer.h"
#include "code_lists/common/zuv_work_order_caption.h"
#include "finance/report_output/fin_partner_report_excel.h"
#include "goods/reports/rob_operational_page.h"
#include "goods/reports/rob_report_format.h"
#include "platform/zuv_date_display.h"

#include <QJsonArray>

#include <algorithm>
#include <cmath>
#include <memory>

namespace zuv {

namespace {

const QColor kHeaderGrey(224, 224, 224);

// The operational and the commercial reports keep their period under the same two keys, so this
// one line serves the headings of both.
QString periodLine(const QJsonObject& parameters)
{
    return zuvDateOnly(parameters.value(QStringLiteral("datum_od")).toVariant()) + QStringLiteral(" – ")
           + zuvDateOnly(parameters.value(QStringLiteral("datum_do")).toVariant());
}

// Formats the value as a number with two decimals; quantities, which take three, do not go through
// here.
QString money(const QJsonValue& value)
{
    return commercialValue(value.toVariant(), true, 2);
}

std::unique_ptr<ZuvPdfTableWriter> dejaVuWriter(QSizeF page, qreal margin)
{
    auto writer = std::make_unique<ZuvPdfTableWriter>(zuvExportFace(), page, margin, 8);
    // The bold face is set separately from the regular one passed above; headings, table heads and
    // totals texts ask for it.
    writer->setBoldFace(zuvExportBoldFace());
    writer->setFooterAlignment(ZuvAlign::Center);
    return writer;
}

// "str n/m" over the whole document.
QByteArray countedPages(const std::function<std::unique_ptr<ZuvPdfTableWriter>()>& make,
                        const std::function<void(ZuvPdfTableWriter&)>& write)
{
    // The caller hands over a way to make a writer and a way to fill it, not a finished writer,
    // because the total in "str 2/7" is known only after the whole document has been laid out. A
    // `write` function must therefore give the same content whenever it is run.
    return ZuvPdfTableWriter::withPageTotal(make, write, [](int page, int total) { return QStringLiteral("str %1/%2").arg(page).arg(total); });
}

// The table of a column list over rows, with the totals line when there are totals.
void operationalTable(ZuvPdfTableWriter& w, const QString& report, const QJsonArray& columns, const QJsonArray& rows, const QJsonObject& totals)
{
    const bool kep = report == u"KEP";
    ZuvPdfRowStyle body;
    // KEP and ZLIST get a smaller body type than the rest, and KEP also tighter cells.
    body.size = kep || report == u"ZLIST" ? 7 : 8;
    body.inset = kep ? 3 : 4;
    QList<qreal> weights;
    QStringList titles;
    for (const QJsonValue& v : columns) {
        const QJsonObject c = v.toObject();
        const QString key = c.value(QStringLiteral("key")).toString();
        titles << c.value(QStringLiteral("title")).toString();
        // Weights are shares of the line and not points. In PRO1 a `naziv` and three numeric
        // columns weigh 4 + 3 x 1.05 = 7.15, so the name takes about 56 % of the width. `opis`
        // gets 5 in every report, and a column that matches no case gets 1.5.
        weights << (key == u"opis" ? 5 : key == u"naziv" ? (report == u"PRO1" ? 4 : report == u"ZLIST" || report == u"SKART" ? 3 : 2.2)
                                   : (report == u"PRO1" && c.value(QStringLiteral("numeric")).toBool() ? 1.05 : 1.5));
        body.alignments << (c.value(QStringLiteral("numeric")).toBool() ? ZuvAlign::Right : ZuvAlign::Left);
    }
    body.widths = zuvPdfScaledWidths(weights, w.contentWidth());
    // The head is copied after the widths and alignments are filled in, so its titles stand
    // exactly over their columns. Its size is then set to 8 whatever the body has.
    ZuvPdfRowStyle head = body;
    head.size = 8;
    head.bold = true;
    head.fill = kHeaderGrey;
    w.startTable({{head, titles}}, body);
    for (const QJsonValue& v : rows) {
        const QJsonObject r = v.toObject();
        QStringList cells;
        for (const QJsonValue& c : columns) {
            const QJsonObject col = c.toObject();
            const QString key = col.value(QStringLiteral("key")).toString();
            QString text = robOperationalCell(report, col, r.value(key));
            // The KEP table has no `opis2` column, but its rows still hold the value, and it is
            // printed here as a second line of the description. An empty one adds no line break.
            if (kep && key == u"opis" && !r.value(QStringLiteral("opis2")).toString().isEmpty())
                text += u'\n' + r.value(QStringLiteral("opis2")).toString();
            cells << text;
        }
        w.addRow(cells);
    }
    // An empty totals object means no totals row. Otherwise the row is built from the same
    // columns, in the same order, as the rows above it.
    if (!totals.isEmpty()) {
        QStringList cells;
        for (const QJsonValue& c : columns)
            cells << robOperationalCell(report, c.toObject(), totals.value(c.toObject().value(QStringLiteral("key")).toString()));
        w.addRow(cells);
    }
    w.endTable();
}

// Gives a copy of the columns in their order without those of this key; with no such column the
// copy is complete. The rows are not touched, so a dropped column's value can still be read from
// them.
QJsonArray withoutColumn(const QJsonArray& columns, const QString& key)
{
    QJsonArray kept;
    for (const QJsonValue& c : columns)
        if (c.toObject().value(QStringLiteral("key")).toString() != key)
            kept.append(c);
    return kept;
}

QByteArray kepPdf(const RobOperationalOutput& o)
{
    const QJsonArray pages = o.result.value(QStringLiteral("pages")).toArray();
    const QJsonArray columns = withoutColumn(o.result.value(QStringLiteral("columns")).toArray(), QStringLiteral("opis2"));
    // The total in the KEP footer is the number of the last page of the book, not a count of
    // sheets: with pages numbered 10 to 12 the first footer reads "str 10/12". An empty book
    // counts as page 1.
    const QString lastNumber = pages.isEmpty() ? QStringLiteral("1") : pages.last().toObject().value(QStringLiteral("number")).toVariant().toString();
    QList<ZuvPdfHeaderLine> header{
        {QStringLiteral("Obrazac KEP"), 12, true, false, 0, true},
        {QStringLiteral("TRGOVAC: ") + o.firm.name + QStringLiteral(", (PIB:") + o.firm.pib + u')', 9, false, false, 12},
        {QStringLiteral("OBJEKAT-PRODAJNO MESTO: ") + o.result.value(QStringLiteral("warehouse_caption")).toString(), 9},
        {QStringLiteral("MESTO: ") + o.firm.mesto, 9},
        {QStringLiteral("KNJIGA EVIDENCIJE PROMETA ZA ") + o.businessYear + QStringLiteral("-tu GODINU"), 12, true, true, 12},
        {periodLine(o.parameters), 9},
    };
    auto writer = dejaVuWriter(zuvA4Portrait(), 24);
    QStringList numbers;
    // Holds one number for every book page, at the index of the section that page will become, so
    // the sections below must be started in the same order.
    for (const QJsonValue& p : pages)
        numbers << p.toObject().value(QStringLiteral("number")).toVariant().toString();
    // The function is called while the writer works and so holds its own copies. It ignores its
    // second argument, so every sheet of a section shows the same book number. An index outside
    // the list gives "1", which makes the footer of an empty book "str 1/1".
    writer->setSectionFooter([numbers, lastNumber](int section, int) {
        return QStringLiteral("str ") + numbers.value(section, QStringLiteral("1")) + u'/' + lastNumber;
    });
    // The returns belong to the whole result, so the same line is printed at the foot of every
    // page; the parameter `returns_debit` decides which side of the book it names.
    const QString returns = QStringLiteral("Ukupni povraćaji kupaca dati u ")
                            + (o.parameters.value(QStringLiteral("returns_debit")).toBool() ? QStringLiteral("zaduženju") : QStringLiteral("razduženju"))
                            + QStringLiteral(": ") + money(o.result.value(QStringLiteral("returns")));
    if (pages.isEmpty()) {
        // A book without lines still prints its heading and says so.
        writer->startSection(header);
        writer->addText(QStringLiteral("Nema podataka za izabrane uslove."), 9, 8);
        return writer->finish();
    }
    // Each book page is a section with the full heading and its own rows. No totals are passed, so
    // its table ends without a totals row.
    for (const QJsonValue& p : pages) {
        writer->startSection(header);
        operationalTable(*writer, o.report, columns, p.toObject().value(QStringLiteral("rows")).toArray(), {});
        // The returns and the signature close the page at its foot.
        const QString signature = QStringLiteral("Odgovorno lice __________________");
        // Reserves the height of the returns, a gap of 12, the signature and 14 below it. With
        // texts 10 high that is 10 + 12 + 10 + 14 = 46. The 12 and the 14 are passed to
        // `addTextPair` below as well, so they have to be changed in both places.
        writer->moveToFoot(writer->textHeight(returns, 8) + 12 + writer->textHeight(signature, 8) + 14);
        writer->addText(returns, 8);
        writer->addTextPair(QStringLiteral("M.P."), signature, 8, 12, 14);
    }
    return writer->finish();
}

// The material groups of the products sections, in section order.
QJsonArray materialGroups(const QJsonObject& result)
{
    // Sections of other kinds are passed over. When nothing is found the array is empty, and
    // `robOperationalPdf` then prints the ordinary table instead.
    QJsonArray groups;
    for (const QJsonValue& v : result.value(QStringLiteral("sections")).toArray())
        if (v.toObject().value(QStringLiteral("kind")).toString() == u"products")
            for (const QJsonValue& g : v.toObject().value(QStringLiteral("material_groups")).toArray())
                groups.append(g);
    return groups;
}

// The material use by finished products: per work order its products and its materials.
void materialGroupsBody(ZuvPdfTableWriter& w, const RobOperationalOutput& o, const QJsonArray& groups)
{
    // The groups carry no columns of their own; their tables use those of the main result.
    const QJsonArray columns = o.result.value(QStringLiteral("columns")).toArray();
    for (const QJsonValue& v : groups) {
        const QJsonObject g = v.toObject();
        const QString name = g.value(QStringLiteral("work_order_name")).toString();
        w.addText(QStringLiteral("Radni nalog: ") + zuvWorkOrderCaption(g.value(QStringLiteral("work_order")).toString(), name), 8, 10, 0, true);
        const QJsonArray products = g.value(QStringLiteral("products")).toArray();
        for (const QJsonValue& p : products)
            w.addText(p.toObject().value(QStringLiteral("sifra")).toVariant().toString() + QStringLiteral(", ")
                          + p.toObject().value(QStringLiteral("naziv")).toVariant().toString(),
                      8, 0, 0, true);
        if (g.value(QStringLiteral("shared")).toBool())
            w.addText(QStringLiteral("Zajednički stvarni utrošak radnog naloga"), 8);
        // Materials may be used on a work order that finished no product in the period; this line
        // stands where the products would be.
        if (products.isEmpty())
            w.addText(QStringLiteral("Repromaterijal bez proizvedenog GP u izabranom periodu"), 8);
        const QJsonArray rows = g.value(QStringLiteral("rows")).toArray();
        if (rows.isEmpty()) {
            w.addText(QStringLiteral("Nema evidentiranog utroška repromaterijala."), 8);
            // A group without materials ends with the sentence above, with neither a table nor its
            // totals.
            continue;
        }
        // The materials stand indented under their products.
        QJsonArray indented;
        for (const QJsonValue& r : rows) {
            QJsonObject row = r.toObject();
            // The indent is put into the text of the first columns, in a copy of the row, so the
            // result itself stays as it was. Values that are numbers in the JSON become text here.
            for (const char* key : {"sifra", "naziv"})
                row.insert(QLatin1StringView(key), QStringLiteral("    ") + row.value(QLatin1StringView(key)).toVariant().toString());
            indented.append(row);
        }
        operationalTable(w, o.report, columns, indented, g.value(QStringLiteral("totals")).toObject());
    }
    const QJsonObject totals = o.result.value(QStringLiteral("totals")).toObject();
    // The grand total is taken from `amount` when the totals have that key, whatever its value,
    // and from `iznos` otherwise.
    const QJsonValue amount = totals.contains(QStringLiteral("amount")) ? totals.value(QStringLiteral("amount")) : totals.value(QStringLiteral("iznos"));
    w.addText(QStringLiteral("Ukupno: ") + money(amount), 8, 10, 0, true, ZuvAlign::Right);
}

} // namespace

QByteArray robOperationalPdf(const RobOperationalOutput& o)
{
    // KEP leaves before anything else is prepared, because its heading, paper and page numbers
    // differ from those of the other reports.
    if (o.report == u"KEP")
        return kepPdf(o);
    // A section's run is captioned with its own title; the main one (and a further one titled as
    // a main one) by the page: the list of a search as such, a document's contents by their title.
    const bool search = o.report == u"ROB_SEARCH" || o.report == u"FIN_SEARCH";
    // A section titled "Usluge" in a report titled "Utrošak" gives "Utrošak — Usluge". An empty
    // title, "Glavni pregled" and "Repromaterijal" count as the main one and give the report's
    // title alone. The capitals are used just for a search that still has its general title.
    const auto captionOf = [&](const QString& sectionTitle) {
        if (!sectionTitle.isEmpty() && sectionTitle != u"Glavni pregled" && sectionTitle != u"Repromaterijal")
            return o.title + QStringLiteral(" — ") + sectionTitle;
        return search && o.title == u"Pretraga dokumenata" ? QStringLiteral("PRETRAGA DOKUMENATA") : o.title;
    };
    // The caption must stay the second line of this list: further sections replace the text at
    // index 1. New heading lines belong after it.
    QList<ZuvPdfHeaderLine> header{{o.firm.name, 9}, {captionOf(QString()), 12, true, true, 2}};
    const bool ledger = o.report == u"ZLIST" || o.report == u"SKART";
    const QJsonValue account = o.result.value(QStringLiteral("account_caption"));
    // The account line is left out when the result gives the caption as an empty text, and only
    // ZLIST and SKART have the line.
    if (ledger && !(account.isString() && account.toString().isEmpty()))
        header << ZuvPdfHeaderLine{QStringLiteral("Konto: ") + account.toString(), 9};
    header << ZuvPdfHeaderLine{periodLine(o.parameters), 9};
    const QString workOrder = o.parameters.value(QStringLiteral("work_order")).toString();
    if (!workOrder.trimmed().isEmpty()) {
        // A result may bring the name of the one work order, or a list of names by code. The list
        // is searched by the trimmed code, since the parameter may carry spaces around it.
        const QString name = o.result.contains(QStringLiteral("work_order_name"))
                                 ? o.result.value(QStringLiteral("work_order_name")).toString()
                                 : o.result.value(QStringLiteral("work_order_names")).toObject().value(workOrder.trimmed()).toString();
        header << ZuvPdfHeaderLine{QStringLiteral("Radni nalog: ") + zuvWorkOrderCaption(workOrder, name), 9};
    }
    // The layout by products needs PRO1, the `by_product` parameter and at least one group; if one
    // of these is lacking, the report is printed as plain tables below.
    const QJsonArray groups = o.report == u"PRO1" && o.parameters.value(QStringLiteral("by_product")).toBool() ? materialGroups(o.result) : QJsonArray();
    if (!groups.isEmpty())
        return countedPages([] { return dejaVuWriter(zuvA4Landscape(), 24); },
                            [&](ZuvPdfTableWriter& w) {
                                w.setDocumentTitle(o.title);
                                w.startSection(header);
                                materialGroupsBody(w, o, groups);
                            });
    QJsonArray columns = o.result.value(QStringLiteral("columns")).toArray();
    // ZLIST is printed without its `brojac` column. The further sections bring their own columns,
    // so the same is done for each of them below; the workbook keeps the column.
    if (o.report == u"ZLIST")
        columns = withoutColumn(columns, QStringLiteral("brojac"));
    return countedPages([] { return dejaVuWriter(zuvA4Landscape(), 24); },
                        [&](ZuvPdfTableWriter& w) {
                            w.setDocumentTitle(o.title);
                            w.startSection(header);
                            // The synthetic card is signed under every run.
                            const auto signature = [&] {
                                if (o.report == u"SKART")
                                    w.addText(QStringLiteral("Odgovorno lice ______________________"), 9, 20);
                            };
                            operationalTable(w, o.report, columns, o.result.value(QStringLiteral("rows")).toArray(),
                                             o.result.value(QStringLiteral("totals")).toObject());
                            signature();
                            // Each further section is a run of its own.
                            for (const QJsonValue& v : o.result.value(QStringLiteral("sections")).toArray()) {
                                const QJsonObject section = v.toObject();
                                // Every section starts again from the main heading. Changing one
                                // shared heading would do as well for the caption, but a copy
                                // keeps `header` fit for a second run of this function.
                                QList<ZuvPdfHeaderLine> sectionHeader = header;
                                sectionHeader[1].text = captionOf(section.value(QStringLiteral("title")).toString());
                                w.startSection(sectionHeader);
                                QJsonArray sectionColumns = section.value(QStringLiteral("columns")).toArray();
                                if (o.report == u"ZLIST")
                                    sectionColumns = withoutColumn(sectionColumns, QStringLiteral("brojac"));
                                operationalTable(w, o.report, sectionColumns, section.value(QStringLiteral("rows")).toArray(),
                                                 section.value(QStringLiteral("totals")).toObject());
                                signature();
                            }
                        });
}

QByteArray robOperationalXlsx(const RobOperationalOutput& o)
{
    // The workbook holds the section on screen, the PDF every section.
    const QJsonObject& shown = o.shownSection.isEmpty() ? o.result : o.shownSection;
    // The columns are copied because quantities get three decimals added to their description,
    // while the result on screen must stay as it is. Columns that are not numeric, or hold no
    // quantity, pass through unchanged.
    QJsonArray columns;
    for (const QJsonValue& v : shown.value(QStringLiteral("columns")).toArray()) {
        QJsonObject c = v.toObject();
        if (c.value(QStringLiteral("numeric")).toBool() && robOperationalQuantityKey(c.value(QStringLiteral("key")).toString()))
            c.insert(QStringLiteral("decimals"), 3);
        columns.append(c);
    }
    return finPartnerExcel(o.title, o.firm.name, columns, shown.value(QStringLiteral("rows")).toArray(),
                           shown.value(QStringLiteral("totals")).toObject());
}

// Builds the table that both the PDF and the workbook print, so the two show the same columns,
// rows and totals.
RobCommercialTable robCommercialTable(const RobCommercialOutput& o)
{
    RobCommercialTable t;
    t.columns = robCommercialColumns(o.parameters);
    for (const QJsonValue& v : o.result.value(QStringLiteral("rows")).toArray())
        t.rows << robCommercialDisplayRow(v.toObject(), o.parameters);
    t.totals = robCommercialDisplayRow(o.result.value(QStringLiteral("totals")).toObject(), o.parameters);
    // The label replaces whatever the totals held under `sifra`, and so must be set after the
    // display row is made.
    t.totals.insert(QStringLiteral("sifra"), QStringLiteral("UKUPNO"));
    // Unless the parameters ask for it, the total quantity is taken out altogether; the cell is
    // then blank, not zero.
    if (!o.parameters.value(QStringLiteral("quantity_total")).toBool())
        t.totals.remove(QStringLiteral("kol"));
    return t;
}

QByteArray robCommercialPdf(const RobCommercialOutput& o)
{
    const RobCommercialTable t = robCommercialTable(o);
    const qsizetype count = t.columns.size();
    // Up to 20 columns go on A4 landscape; from 21 on the page is 1190.55 x 841.89 points, which
    // is A3 landscape.
    const QSizeF page = count <= 20 ? zuvA4Landscape() : QSizeF(1190.55, 841.89);
    // A missing or null value gives an empty cell and not a zero. Numbers have two decimals,
    // except under keys beginning with "kol", which have three.
    const auto cell = [](const RobCommercialColumn& c, const QJsonValue& v) {
        if (v.isNull() || v.isUndefined())
            return QString();
        return commercialValue(v.toVariant(), c.numeric, c.key.startsWith(u"kol") ? 3 : 2);
    };
    // The cells are turned into text before the widths are chosen, because the numeric columns are
    // measured by their longest text.
    QList<QStringList> rows;
    for (const QJsonObject& r : t.rows) {
        QStringList cells;
        for (const RobCommercialColumn& c : t.columns)
            cells << cell(c, r.value(c.key));
        rows << cells;
    }
    QStringList totals;
    for (const RobCommercialColumn& c : t.columns)
        totals << (c.key == u"sifra" ? QStringLiteral("UKUPNO") : cell(c, t.totals.value(c.key)));
    // The totals join the rows before the measuring, as their numbers are often the longest in the
    // column.
    rows << totals;
    QList<qreal> weights;
    QStringList titles;
    ZuvPdfRowStyle body;
    body.size = count <= 12 ? 7 : 6;
    body.inset = 2;
    for (qsizetype i = 0; i < count; ++i) {
        const RobCommercialColumn& c = t.columns[i];
        titles << c.title;
        body.alignments << (c.numeric ? ZuvAlign::Right : ZuvAlign::Left);
        if (c.key == u"naziv") {
            weights << (count <= 12 ? 4.5 : 3.2);
        } else if (c.key == u"jm") {
            weights << 0.5;
        } else if (c.key == u"sifra") {
            weights << 1.25;
        } else if (c.numeric) {
            // The weight is the longest text divided by 8, kept between 1.1 and 2.8. A longest
            // text of 16 characters gives 2.0; 5 would give 0.625 and is raised to 1.1; 30 would
            // give 3.75 and is held at 2.8. The title is not measured.
            qsizetype longest = 0;
            for (const QStringList& r : rows)
                longest = std::max(longest, r.value(i).size());
            weights << std::clamp(qreal(longest) / 8, 1.1, 2.8);
        } else {
            weights << 1.1;
        }
    }
    const bool graph = o.parameters.value(QStringLiteral("graph")).toBool();
    ZuvPdfLineChart chart;
    if (graph) {
        static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "Maj", "Jun", "Jul", "Avg", "Sep", "Okt", "Nov", "Dec"};
        // The scale is worked out exactly, so its labels read as the amounts do; only the
        // drawing goes through points.
        ZuvNumber maximum = ZuvNumber::fromInt(1);
        ZuvPdfLineChart::Series amount{{}, QColor::fromRgbF(0.129f, 0.588f, 0.953f)};
        ZuvPdfLineChart::Series ruc{{}, QColor::fromRgbF(1.0f, 0.596f, 0.0f)};
        for (int m = 0; m < 12; ++m) {
            chart.xLabels << QString::fromLatin1(kMonths[m]);
            const ZuvNumber sold = robCommercialGraphValue(o.result, o.parameters, m, QStringLiteral("amount"));
            const ZuvNumber margin = robCommercialGraphValue(o.result, o.parameters, m, QStringLiteral("ruc"));
            amount.values << sold.toDouble();
            ruc.values << margin.toDouble();
            // Absolute values are used because a month may be negative. With a highest sale of 500
            // and a margin of -80 the maximum is 500.
            maximum = std::max({maximum, sold.abs(), margin.abs()});
        }
        // The axis is the same length on both sides of zero, so the zero line runs through the
        // middle of the chart.
        chart.yMin = -maximum.toDouble();
        chart.yMax = maximum.toDouble();
        chart.yTicks = {chart.yMin, 0, chart.yMax};
        // One label for each tick above, in the same order. They come from the exact numbers and
        // not from the doubles that place the ticks.
        chart.yLabels = {(-maximum).toString(), QStringLiteral("0"), maximum.toString()};
        chart.series << amount;
        // The margin is drawn as a second line when the direction is "I"; otherwise the chart has
        // the amounts alone.
        if (o.direction == u"I")
            chart.series << ruc;
    }
    return countedPages([page] { return dejaVuWriter(page, 20); },
                        [&](ZuvPdfTableWriter& w) {
                            w.setDocumentTitle(o.title);
                            w.startSection({{o.firmName, 9}, {o.title, 12, true, true, 2}, {periodLine(o.parameters), 9}});
                            if (graph) {
                                w.addText(QStringLiteral("Mesečni pregled — plavo: iznos, narandžasto: RUC"), 9, 0, 4, true);
                                w.addLineChart(chart);
                                // An empty text, there for the space of 12 that parts the chart
                                // from the table.
                                w.addText(QString(), 1, 0, 12);
                            }
                            // The widths wait until here because they need the writer's content
                            // width, which exists once the writer has been made. The head is
                            // copied from `body` afterwards, so that it has the widths too.
                            body.widths = zuvPdfScaledWidths(weights, w.contentWidth());
                            ZuvPdfRowStyle head = body;
                            head.bold = true;
                            head.fill = kHeaderGrey;
                            w.startTable({{head, titles}}, body);
                            // The last of these rows is the totals, printed in the same style as
                            // the others.
                            for (const QStringList& r : rows)
                                w.addRow(r);
                            w.endTable();
                        });
}

QByteArray robCommercialXlsx(const RobCommercialOutput& o)
{
    const RobCommercialTable t = robCommercialTable(o);
    QJsonArray columns;
    for (const RobCommercialColumn& c : t.columns) {
        QJsonObject column{{"key", c.key}, {"title", c.title}, {"numeric", c.numeric}};
        // The same rule as in the PDF: numeric columns whose key begins with "kol" show three
        // decimals.
        if (c.numeric && c.key.startsWith(u"kol"))
            column.insert(QStringLiteral("decimals"), 3);
        columns.append(column);
    }
    QJsonArray rows;
    for (const QJsonObject& r : t.rows)
        rows.append(r);
    // The rows go in as display objects keyed like the columns, and the totals are passed on their
    // own, not as a last row as in the PDF.
    return finPartnerExcel(o.title, o.firmName, columns, rows, t.totals);
}

} // namespace zuv
