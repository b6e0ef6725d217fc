#include "fiscal/receipts/fisk_document_posting.h"

namespace zuv {
namespace {

struct Registration
{
    FiskDocumentPosting::Window window;
    FiskDocumentPosting::Allowed allowed;
};

// Set once while the program's libraries start, read on the UI thread afterwards.
Registration& registration()
{
    static Registration r;
    return r;
}

} // namespace

void FiskDocumentPosting::registerWindow(Window window, Allowed allowed)
{
    registration() = Registration{std::move(window), std::move(allowed)};
}

bool FiskDocumentPosting::available(const AppSession& session)
{
    const Registration& r = registration();
    return r.window && r.allowed && session.hasYearDatabase && r.allowed(session);
}

QCoro::Task<bool> FiskDocumentPosting::open(QWidget* context, QVariantMap document, Preview preview, AppSession session)
{
    const Window window = registration().window;
    if (!window)
        co_return false;
    const bool posted = co_await window(context, std::move(document), std::move(preview), std::move(session));
    co_return posted;
}

QVariantMap FiskDocumentPosting::document(const FiskReceipt& receipt)
{
    const QString pfr = receipt.pfr();
    return {{QStringLiteral("raw"), receipt.row().toVariantMap()},
            {QStringLiteral("id"), pfr},
            {QStringLiteral("eserv"), QStringLiteral("UF")},
            {QStringLiteral("document"), pfr},
            {QStringLiteral("pib"), receipt.fpib()},
            {QStringLiteral("partner"), receipt.fnaziv()},
            {QStringLiteral("document_type"), receipt.tip() == u"PR" ? QStringLiteral("381") : QStringLiteral("380")}};
}

} // namespace zuv
