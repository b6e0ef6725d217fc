#include "ui/desktop/zuv_printer.h"

#include "platform/zuv_on_demand.h"

#include <QPagedPaintDevice>

namespace zuv {

namespace {

template<class F>
F printing(const char* symbol)
{
    return zuvOwnModule<F>(ZUV_MODULE_FILE, symbol);
}

} // namespace

std::unique_ptr<QPagedPaintDevice> zuvNewPrinter(const QString& documentName, bool a4)
{
    static const auto create = printing<QPagedPaintDevice* (*)(const QString&, bool)>("zuvPrinterNew");
    return std::unique_ptr<QPagedPaintDevice>(create ? create(documentName, a4) : nullptr);
}

QDialog* zuvNewPrintDialog(QPagedPaintDevice* printer, QWidget* parent)
{
    static const auto dialog = printing<QDialog* (*)(QPagedPaintDevice*, QWidget*)>("zuvPrinterDialog");
    return dialog && printer ? dialog(printer, parent) : nullptr;
}

void zuvSetPrintDocumentName(QPagedPaintDevice* printer, const QString& name)
{
    static const auto setName = printing<void (*)(QPagedPaintDevice*, const QString&)>("zuvPrinterSetDocumentName");
    if (setName && printer)
        setName(printer, name);
}

QString zuvPrintPdfFileName(const QPagedPaintDevice* printer)
{
    static const auto fileName = printing<void (*)(const QPagedPaintDevice*, QString&)>("zuvPrinterPdfFileName");
    QString name;
    if (fileName && printer)
        fileName(printer, name);
    return name;
}

bool zuvPrinterPage(const QPagedPaintDevice* printer, QRectF* pageRect, int* resolution)
{
    static const auto page = printing<bool (*)(const QPagedPaintDevice*, QRectF&, int&)>("zuvPrinterPage");
    return page && printer && page(printer, *pageRect, *resolution);
}

QString zuvPrintMissingMessage()
{
    return QStringLiteral("Štampa nije moguća: nedostaje modul %1.").arg(QLatin1String(ZUV_MODULE_FILE));
}

} // namespace zuv
