#pragma once

// The documents of the operational page (the KEP book, the closing sheet, the synthetic card) and
// of the commercial analyses: a PDF of the shown result with "str n/m" centred at the foot, and a
// one-sheet workbook of its columns, rows and totals. Pure work on copies, for a worker thread.

#include "goods/reports/rob_commercial_page.h"
#include "goods/reports/rob_report_outputs.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

namespace zuv {

struct RobOperationalOutput
{
    RobFirmHeader firm;
    QString businessYear;
    QString report; // "KEP", "ZLIST", "SKART", a search or a production code
    QString title;  // the page's title
    QJsonObject result;
    QJsonObject parameters; // of the shown result
    // The section on screen ("columns", "rows", "totals"); empty: the result's main one.
    QJsonObject shownSection;
};

// KEP: an upright page per page of the book (a page with a notice when the book has none); PRO1
// asked by finished products: one landscape run of its material groups; else a landscape run per
// section with its totals. A work order asked for heads every page but KEP's.
QByteArray robOperationalPdf(const RobOperationalOutput& output);
// The shown section as the partner reports' workbook; quantities with three decimals.
QByteArray robOperationalXlsx(const RobOperationalOutput& output);

struct RobCommercialOutput
{
    QString firmName;
    QString title;
    QString direction; // "I" sales, "U" purchases
    QJsonObject result;
    QJsonObject parameters; // of the shown result, "Prikaz" included
};

// The shown columns, the rows and the totals row as the screen shows them.
struct RobCommercialTable
{
    QList<RobCommercialColumn> columns;
    QList<QJsonObject> rows;
    QJsonObject totals;
};
RobCommercialTable robCommercialTable(const RobCommercialOutput& output);

// Landscape A4, A3 above 20 columns; the monthly line chart first when the graph is asked for.
QByteArray robCommercialPdf(const RobCommercialOutput& output);
QByteArray robCommercialXlsx(const RobCommercialOutput& output);

} // namespace zuv
