#pragma once

// What every finance, partner, stock and analysis report page shares to hand a report out: its
// stored yes/no options, the responsive scale, the default e-mail text and PDF stamp, saving a
// file, a private e-mail attachment, the e-mail form, and a ledger report laid out once as rows
// and written as a PDF (header band on every page, stamp on the first, "Strana x/y") or as an
// XLSX workbook (merged title rows, amounts as numbers in format 164, bold totals). No page code.

#include "app/session/app_session.h"
#include "finance/reports/api/fin_api.h"
#include "platform/decimal/zuv_decimal.h"

#include <QByteArray>
#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QAbstractButton;
class QWidget;

namespace zuv {

// Yes/no options stored per firm under "arven.fin." + firm (every "/" made "_") + "." + option.
class FinReportPreferences
{
public:
    static QString key(const QString& firmId, const QString& option);
    static bool getBool(const QString& firmId, const QString& option, bool fallback);
    // False when the store did not take it.
    static bool setBool(const QString& firmId, const QString& option, bool value);
};

// The window width divided by 1180, kept within 0.86 and 1.
double finReportScaleFor(const QSize& window);
// A report page follows its window's width at that scale: its text and its buttons' icons shrink
// with a narrow window and come back with a wide one; applied again on every resize.
void finScaleWithWindow(QWidget* page);
// A clickable header line (a fold's "Parametri izveštaja", "Dodatne opcije") is no button to the
// scale: its icon follows it, but it keeps its own height and room.
void finScaleAsHeaderLine(QAbstractButton* header);

enum class FinReportFileFormat { Excel, Pdf };
QString finReportExtension(FinReportFileFormat format);

struct FinEmailDraft
{
    FinReportFileFormat format = FinReportFileFormat::Pdf;
    QString to;
    QString subject;
    QString body;
};

QString finReportDefaultBody(const AppSession& session, const QString& reportTitle);
// "Izrađeno: dd.MM.yyyy  HH:mm" at the moment of the call.
QString finPdfGeneratedAt();

// Builds a report's bytes on a worker, so that a large PDF or workbook never stalls the screen.
QCoro::Task<QByteArray> finBuildOnWorker(std::function<QByteArray()> build);

// The path as saved: trimmed, the extension added unless it ends with it in any case; empty for a
// path of blanks.
QString finReportSavePath(const QString& chosen, FinReportFileFormat format);
// Asks where to save (FinReportFiles of the context's window; the platform dialog without one), then
// builds and writes; the path written, nothing when cancelled. Failures pass on.
QCoro::Task<std::optional<QString>> saveFinReportFile(QWidget* context, std::function<QByteArray()> buildBytes, FinReportFileFormat format,
                                                      QString baseName);
using FinSaveLocationProvider = std::function<QString(const QString& suggestedName, FinReportFileFormat format)>;
// Where a report file is saved without the platform's save dialog: a window whose ZuvServices hold
// one (a test's, a benchmark's) answers with the path, or an empty text for a cancel.
struct FinReportFiles
{
    FinSaveLocationProvider saveLocation;
};

// The e-mail form ("Pošalji email — " + title); nothing when cancelled.
QCoro::Task<std::optional<FinEmailDraft>> showFinEmailDialog(QWidget* context, QString body, QString subject, QString to, QString title);
// The attachment written into the tools' private folder, then the e-mail client started and the
// file shown.
QCoro::Task<QString> sendFinReportByEmail(QString baseName, QByteArray bytes, FinEmailDraft draft);
inline QString finEmailDoneText()
{
    return QStringLiteral("Otvoren je email klijent, a prilog je označen u folderu.");
}

// "Filter prema vrsti naloga": one order kind chosen from the server's list (searched by code or
// name on Enter), or none for all kinds ("Sve vrste naloga", "Odustani", Esc). Its size and place
// are remembered under `geometryId` (each page that opens it keeps its own).
QCoro::Task<std::optional<FinCode>> showFinVrstaNalogaLookup(QWidget* context, FinApi api, AppSession session,
                                                             QString geometryId = QStringLiteral("fin.vnal.picker"));

// A ledger report as printed and exported: titled, with its columns and its rows.
struct FinLedgerColumn
{
    QString title;
    double width = 100; // screen pixels; PDF and XLSX widths follow them
    bool amount = false; // right-aligned; an exact decimal in XLSX
};

struct FinLedgerRow
{
    QStringList cells;            // as shown (amounts "1.234,56")
    QList<std::optional<ZuvDecimal>> amounts; // per cell, for the amount columns
    bool bold = false;
    bool italic = false;
    bool total = false; // the grand total: styled as total
};

// The layout the ledger pages (trial balance and the two cards) print and export in: the firm's
// name, "PIB: " and "Adresa: " at the left of the header band under a centred title, a parameter
// line over the table, small cells, the stamp at the left of the first page's footer; a sheet of
// its own name with the title and the parameters in rows 1 and 2, row 3 empty and the column
// titles in row 4, printed landscape one page wide.
struct FinLedgerLayout
{
    QString firmName, firmPib, firmAddress;
    QStringList parameterLines;
    qreal parameterSpace = 8; // points under the parameter lines
    qreal tableSize = 6;      // points of the table's text
    bool boldTotals = false;  // the total row bold on grey
    QList<qreal> widthFactors; // per column; the columns' widths when missing
    QList<qreal> fixedWidths;  // points, as they are (the table need not fill the page); none: scaled
    std::optional<QColor> lineColor; // the table's lines; thin in the text's colour when unset
    qreal lineWidth = 0.4;
    bool centredAmountHeadings = false;
    qreal bodyInset = 3;       // points inside the body cells
    // Per header row from the top: its text size and its height (one line); none: the table's.
    QList<std::pair<qreal, qreal>> headerRowLooks;
    QString sheetName;
    QString sheetParameters; // row 2 of the sheet
    bool boldSheetParameters = false;
    QList<double> sheetColumnWidths; // characters; measured when empty
};

struct FinLedgerReport
{
    QString title;
    // Set by the ledger pages: their own header, footer and sheet (the headerLines then go unused).
    std::optional<FinLedgerLayout> ledger;
    QStringList headerLines; // firm, period, account... under the title
    QList<FinLedgerColumn> columns;
    QList<FinLedgerRow> rows;
    // Titles over groups of columns (title, number of columns), in order; none: one header row.
    QList<std::pair<QString, int>> columnGroups;
};

QByteArray finLedgerPdf(const FinLedgerReport& report);
QByteArray finLedgerXlsx(const FinLedgerReport& report);

} // namespace zuv
