/*
 * Opens a PDF through an engine that lives in a separate module, and reports a missing module as a
 * BankFormatError.
 */
#include "bank/readers/bank_pdf_engine.h"

#include "bank/readers/bank_document.h"
#include "platform/zuv_on_demand.h"

namespace zuv {

std::unique_ptr<BankPdfEngine> BankPdfEngine::open(const QByteArray& bytes, const QString& name,
                                                   const BankPdfEngineOptions& options)
{
    Q_UNUSED(name);
    using Open = BankPdfEngine* (*)(const QByteArray&, const BankPdfEngineOptions&);
    // Looked up on the first call only; a null result is kept too, so later calls fail without
    // another search.
    static const auto open = zuvOwnModule<Open>(ZUV_MODULE_FILE, "zuvPdfEngineOpen");
    if (open == nullptr)
        throw BankFormatError(QStringLiteral("PDF nije moguće pročitati: nedostaje modul %1.")
                                  .arg(QLatin1String(ZUV_MODULE_FILE)));
    return std::unique_ptr<BankPdfEngine>(open(bytes, options));
}

} // namespace zuv
