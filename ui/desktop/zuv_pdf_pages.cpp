/*
 * Turns PDF bytes into a page object through a factory function looked up in a separate module,
 * and gives null when that lookup fails.
 */
#include "ui/desktop/zuv_pdf_pages.h"

#include "platform/zuv_on_demand.h"

namespace zuv {

namespace {

using Open = ZuvPdfPages* (*)(const QByteArray&);

Open opener()
{
    // Looked up once per process; a null result is kept too, so later calls do not retry.
    static const auto open = zuvOwnModule<Open>(ZUV_MODULE_FILE, "zuvPdfPagesOpen");
    return open;
}

} // namespace

std::unique_ptr<ZuvPdfPages> ZuvPdfPages::open(const QByteArray& pdf)
{
    const Open open = opener();
    return std::unique_ptr<ZuvPdfPages>(open ? open(pdf) : nullptr);
}

QString ZuvPdfPages::missingMessage()
{
    return QStringLiteral("PDF nije moguće prikazati: nedostaje modul %1.").arg(QLatin1String(ZUV_MODULE_FILE));
}

} // namespace zuv
