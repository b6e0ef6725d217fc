/*
 * Looks up the engine module's C entry point and hands the raw object it returns to a unique_ptr,
 * which the caller then owns.
 */
#include "platform/pdf/zuv_pdf_engine.h"

#include "platform/zuv_on_demand.h"

namespace zuv {

std::unique_ptr<ZuvPdfEngine> ZuvPdfEngine::open(const QByteArray& bytes, const QString& name,
                                                   const ZuvPdfEngineOptions& options)
{
    Q_UNUSED(name);
    using Open = ZuvPdfEngine* (*)(const QByteArray&, const ZuvPdfEngineOptions&);
    // Initialised once, even with several threads; a null result stays too, so later calls throw
    // without another lookup.
    static const auto open = zuvOwnModule<Open>(ZUV_MODULE_FILE, "zuvPdfEngineOpen");
    if (open == nullptr)
        throw ZuvPdfError(QStringLiteral("PDF nije moguće pročitati: nedostaje modul %1.")
                                  .arg(QLatin1String(ZUV_MODULE_FILE)));
    return std::unique_ptr<ZuvPdfEngine>(open(bytes, options));
}

} // namespace zuv
