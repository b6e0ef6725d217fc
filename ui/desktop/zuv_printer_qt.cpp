// Qt's printers and print dialog, in the module libzuv_print.so that zuv_printer.cpp opens.

#include <QPageSize>
#include <QPrintDialog>
#include <QPrinter>

#define ZUV_PRINT_EXPORT extern "C" __attribute__((visibility("default")))

ZUV_PRINT_EXPORT QPagedPaintDevice* zuvPrinterNew(const QString& documentName, bool a4)
{
    auto* printer = new QPrinter(QPrinter::HighResolution);
    printer->setDocName(documentName);
    if (a4)
        printer->setPageSize(QPageSize(QPageSize::A4));
    return printer;
}

ZUV_PRINT_EXPORT QDialog* zuvPrinterDialog(QPagedPaintDevice* device, QWidget* parent)
{
    auto* printer = dynamic_cast<QPrinter*>(device);
    return printer ? new QPrintDialog(printer, parent) : nullptr;
}

ZUV_PRINT_EXPORT void zuvPrinterSetDocumentName(QPagedPaintDevice* device, const QString& name)
{
    if (auto* printer = dynamic_cast<QPrinter*>(device))
        printer->setDocName(name);
}

ZUV_PRINT_EXPORT void zuvPrinterPdfFileName(const QPagedPaintDevice* device, QString& fileName)
{
    const auto* printer = dynamic_cast<const QPrinter*>(device);
    fileName = printer && printer->outputFormat() == QPrinter::PdfFormat ? printer->outputFileName() : QString();
}

ZUV_PRINT_EXPORT bool zuvPrinterPage(const QPagedPaintDevice* device, QRectF& pageRect, int& resolution)
{
    const auto* printer = dynamic_cast<const QPrinter*>(device);
    if (printer == nullptr)
        return false;
    pageRect = printer->pageRect(QPrinter::DevicePixel);
    resolution = printer->resolution();
    return true;
}
