/*
 * Compares a saved-receipt notice with a listener's session, and hands every new notice to one
 * process-wide notifier that keeps the latest and signals it.
 */
#include "fiscal/receipts/fisk_receipt_saved.h"

namespace zuv {

bool FiskReceiptSaved::matches(const AppSession& other) const
{
    return session.token == other.token && firmId == other.firmId() && serverUrl == other.workServerUrl
           && session.posGod == other.posGod;
}

void FiskReceiptSaved::announce(const AppSession& session, const QString& firmId, const QString& serverUrl)
{
    FiskReceiptSavedNotifier& n = FiskReceiptSavedNotifier::changes();
    // Stored before the signal, so that a slot calling latest() already gets this notice.
    n.m_latest = std::make_shared<const FiskReceiptSaved>(FiskReceiptSaved{session, firmId, serverUrl});
    emit n.changed(n.m_latest);
}

FiskReceiptSavedNotifier& FiskReceiptSavedNotifier::changes()
{
    static FiskReceiptSavedNotifier notifier;
    return notifier;
}

} // namespace zuv
