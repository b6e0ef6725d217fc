/*
 * Decides whether posting is offered to a session, and builds the map that the posting window
 * receives for one receipt.
 */
#include "fiscal/receipts/fisk_document_posting.h"

namespace zuv {

bool FiskDocumentPosting::offers(const AppSession& session) const
{
    // An empty std::function tests as false; allowed has to be tested before it is called, since
    // calling an empty one throws.
    return window && allowed && session.hasYearDatabase && allowed(session);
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
