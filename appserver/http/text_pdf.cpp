#include "appserver/http/endpoint_support.h"

#include "app/export/zuv_export_font.h"
#include "legacy/layout/zuv_report_fonts.h"
#include "platform/app_error.h"

#include <QBuffer>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace zuv::appserver::support {

namespace {

// Noto Sans where the program or the system has it; else the report engine's own face, which the
// program always carries, so a document is never drawn without its letters.
ZuvPdfFace textFace()
{
    try {
        return zuvNotoSansFaces().first;
    } catch (const AppError&) {
        static const ZuvPdfFace fallback = ZuvPdfFace::fromBytes(zuvReportFontBytes(QStringLiteral("arial")), false, false);
        return fallback;
    }
}

} // namespace

QByteArray onePageTextPdf(const QStringList& lines)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    writer.setCreator(QStringLiteral("zuv_server"));
    QPainter painter(&writer);
    painter.setFont(textFace().font(12));
    const int step = 16;
    int baseline = 52;
    for (const QString& line : lines) {
        painter.drawText(50, baseline, line);
        baseline += step;
    }
    painter.end();
    return bytes;
}

} // namespace zuv::appserver::support
