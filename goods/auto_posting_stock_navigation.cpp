/*
 * Keeps the latest stock-navigation request in one process-wide object and tells listeners when it
 * is replaced, while matches() compares a request's stored scope with the one computed from a
 * given session.
 */
#include "goods/auto_posting_stock_navigation.h"

#include "app/desktop/zuv_native_preview.h"
#include "ui/desktop/zuv_posting_refresh.h"

namespace zuv {

bool AutoPostingStockRequest::matches(const AppSession& session) const
{
    return scope == AutoPostingStockNavigation::scope(session);
}

AutoPostingStockNavigation& AutoPostingStockNavigation::instance()
{
    static AutoPostingStockNavigation navigation;
    return navigation;
}

QString AutoPostingStockNavigation::scope(const AppSession& session)
{
    // The same key tags the posting events, so both travel within one session context.
    return zuvPostingScope(zuvDesktopSession(session));
}

void AutoPostingStockNavigation::open(const AppSession& session, const QVariantMap& target)
{
    AutoPostingStockNavigation& self = instance();
    // Stored before the signal, so a slot that calls current() already gets this request.
    self.m_current = std::make_shared<const AutoPostingStockRequest>(AutoPostingStockRequest{scope(session), target});
    emit self.changes();
}

} // namespace zuv
