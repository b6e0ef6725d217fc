#pragma once

// The printers the user prints to and the system's print dialog. Qt's print support lives in a
// module of our own (libzuv_print.so), opened with the first print instead of at every start; a
// printer is handed around as the paged paint device it is.

#include <QRectF>
#include <QString>

#include <memory>

class QDialog;
class QPagedPaintDevice;
class QWidget;

namespace zuv {

// A printer at high resolution for the document of this name, on A4 when asked; null only when
// the module cannot be opened (zuvPrintMissingMessage()).
std::unique_ptr<QPagedPaintDevice> zuvNewPrinter(const QString& documentName, bool a4 = false);

// The system's print dialog for a printer, made on the heap for the caller to show; null when the
// device is no printer.
QDialog* zuvNewPrintDialog(QPagedPaintDevice* printer, QWidget* parent);

// Names the document the printer prints.
void zuvSetPrintDocumentName(QPagedPaintDevice* printer, const QString& name);

// The file the printer writes as PDF; empty when it prints on paper.
QString zuvPrintPdfFileName(const QPagedPaintDevice* printer);

// The printer's page in its own pixels, and its resolution; false when the device is no printer.
bool zuvPrinterPage(const QPagedPaintDevice* printer, QRectF* pageRect, int* resolution);

// What the user is told when the module is missing.
QString zuvPrintMissingMessage();

} // namespace zuv
