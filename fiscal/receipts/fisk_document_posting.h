#pragma once

// "eKnjiženje" of one received receipt: the automatic posting window in its single-document mode,
// which the posting module makes and the program gives the receipts page's window as one of its
// services (the receipts do not depend on it). A window put together without it offers no
// posting.

#include "app/session/app_session.h"
#include "fiscal/receipts/fisk_receipt.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>

#include <functional>

class QWidget;

namespace zuv {

struct FiskDocumentPosting
{
    // Shows the receipt over the given context ("Pregled fiskalnog računa" in the window's header).
    using Preview = std::function<QCoro::Task<void>(QWidget* context)>;
    // Opens the window for the document; true when it was posted.
    using Window = std::function<QCoro::Task<bool>(QWidget* context, QVariantMap document, Preview preview, AppSession session)>;
    // Whether the session may post at all (the finance or the goods application).
    using Allowed = std::function<bool(const AppSession& session)>;

    Window window;
    Allowed allowed;

    // Both given, the business year's database exists and the session may post.
    bool offers(const AppSession& session) const;

    // The document the window is given for a receipt: its row, its PFR number as id and document,
    // the seller as partner, and 381 (credit note) for a refund typed exactly "PR", else 380.
    static QVariantMap document(const FiskReceipt& receipt);
};

} // namespace zuv
